#include "styler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "../_StrNum_.h"
#include "../byteSearch.h"
#include "../pdfSign.h"
#include "docWriter.h"
#include "settings.h"

namespace pdfCmd {

uint16_t fontStyle = 0;

namespace {

// The bytes the scan must look at one by one; every other byte is copied in runs.
const byteSearch::ByteSet plainSpecials{'\t', '\n', '\f', '(', ')', '\\'};
const byteSearch::ByteSet styledSpecials{'\t', '\n', '\f', '(', ')', '\\', '<'};

// Copies n bytes: the short texts of a styled line (tag operators, runs between tags) in two
// overlapping moves each, without a call.
inline void copyShort(char* to, const char* from, std::size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
    } else if (n >= 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
    }
}

// Collects the items of one content-stream line: "T* " in front when any text run exists,
// runs as "(text) Tj", operator groups as they are, all separated by single blanks. A run longer
// than a PDF string may be is shown as several strings in a row. The line may be one part of a
// longer one: it then goes on from where the part before left it (`line`).
class LineItems {
public:
    LineItems(PieceText& out, pdf_openLineType& line) : out_(out), line_(line) {
        if (!line.open) {
            out_.assign("T* ");
            fresh_ = true;
            return;
        }
        out_.clear();
        anyItem_ = line.anyItem;
        runOpen_ = line.stringOpen;
        hasText_ = line.textShown;
        stringBytes_ = line.stringBytes;
    }

    // Text that may be cut anywhere between strings.
    void text(std::string_view s) {
        if (s.empty()) return;
        if (stringBytes_ + s.size() > longestString) return textInStrings(s);
        // One reservation for the separator, the bracket and the text.
        char* to = out_.room(s.size() + 8).data();
        const std::size_t n = runOpen_ ? 0 : openRun(to);
        copyShort(to + n, s.data(), s.size());
        out_.commit(n + s.size());
        stringBytes_ += s.size();
    }

    // Text that stays in one string (an escaped character).
    void unit(std::string_view s) {
        if (stringBytes_ + s.size() > longestString) closeRun();
        text(s);
    }

    void repeated(std::size_t count, char c) {
        while (count > 0) {
            if (stringBytes_ == longestString) closeRun();
            if (!runOpen_) {
                text(std::string_view(&c, 1));
                --count;
                continue;
            }
            const std::size_t k = std::min(count, longestString - stringBytes_);
            out_.append(k, c);
            stringBytes_ += k;
            count -= k;
        }
    }

    void operators(std::string_view s) {
        // ") Tj" closing an open run, the separator and the operators, in one reservation.
        char* to = out_.room(s.size() + 5).data();
        std::size_t n = 0;
        if (runOpen_) {
            std::memcpy(to, ") Tj ", 5);
            n = 5;
            runOpen_ = false;
            stringBytes_ = 0;
        } else if (anyItem_) {
            to[n++] = ' ';
        }
        anyItem_ = true;
        copyShort(to + n, s.data(), s.size());
        out_.commit(n + s.size());
    }

    // The line's text so far, ready to be written. With `last` the line is complete: the run is
    // closed, and a line of no item at all is "()'"; otherwise the state is kept for the next part.
    void finish(bool last) {
        if (last) closeRun();
        if (last && !anyItem_) {
            out_.assign("()'");
        } else if (!hasText_ && fresh_) {
            // Operators only so far: "T*" comes with the first text, if any comes.
            out_.eraseFront(3);
        }
        line_ = last ? pdf_openLineType{} : pdf_openLineType{true, hasText_, runOpen_, stringBytes_, anyItem_};
    }

private:
    std::size_t openRun(char* to) {
        std::size_t n = 0;
        if (anyItem_) to[n++] = ' ';
        if (!hasText_ && !fresh_) {
            // The parts before showed no text: the line moves down here.
            std::memcpy(to + n, "T* ", 3);
            n += 3;
        }
        to[n++] = '(';
        anyItem_ = runOpen_ = hasText_ = true;
        stringBytes_ = 0;
        return n;
    }

    [[gnu::noinline]] void textInStrings(std::string_view s) {
        while (!s.empty()) {
            if (stringBytes_ == longestString) closeRun();
            const std::size_t k = std::min(s.size(), longestString - stringBytes_);
            text(s.substr(0, k));
            s.remove_prefix(k);
        }
    }

    void closeRun() {
        if (!runOpen_) return;
        out_.append(") Tj");
        runOpen_ = false;
        stringBytes_ = 0;
    }

    PieceText& out_;
    pdf_openLineType& line_;
    bool fresh_ = false;  // the line starts in this part ("T* " stands in front of the buffer)
    bool anyItem_ = false;
    bool runOpen_ = false;
    bool hasText_ = false;
    std::size_t stringBytes_ = 0;  // in the open run's string
};

std::string_view upTo(std::string_view text, char stop, bool& found) {
    const std::size_t at = text.find(stop);
    found = at != std::string_view::npos;
    return found ? text.substr(0, at) : text;
}

// At a "<" of a styled piece: consumes a tag and adds its items, giving the tag's length, or 0
// when no tag starts here and the "<" is ordinary text.
std::size_t takeTag(std::string_view rest, LineItems& items) {
    if (rest.size() < 3) return 0;
    const char second = StrNum::upperChar(rest[1]);
    const char third = StrNum::upperChar(rest[2]);
    // Style tags: "<", an optional "/", one or both of B and I (each once), ">".
    if (second == 'B' || second == 'I' || second == '/') {
        const bool clear = second == '/';
        std::size_t k = clear ? 2 : 1;
        uint16_t bits = 0;
        while (k < rest.size() && k < (clear ? 4u : 3u)) {
            const char c = StrNum::upperChar(rest[k]);
            const uint16_t bit = c == 'B' ? 1 : c == 'I' ? 2 : 0;
            if (bit == 0 || (bits & bit) != 0) break;
            bits = static_cast<uint16_t>(bits | bit);
            ++k;
        }
        if (bits != 0 && k < rest.size() && rest[k] == '>') {
            items.operators(clear ? clearFontStyle(bits) : setFontStyle(bits));
            return k + 1;
        }
    }
    static constexpr byteSearch::UpperPrefix colourOpen{"<FONT COLOR="};
    if (second == 'F' && colourOpen.begins(rest)) {
        bool closed = false;
        const std::string_view value = upTo(rest.substr(colourOpen.size()), '>', closed);
        items.operators(pushColour(value));
        return colourOpen.size() + value.size() + (closed ? 1 : 0);
    }
    static constexpr byteSearch::UpperPrefix colourClose{"</FONT>"};
    if (second == '/' && third == 'F' && colourClose.begins(rest)) {
        const std::string& colour = popColour();
        if (colour.empty()) return 0;
        items.operators(colour);
        return colourClose.size();
    }
    static constexpr byteSearch::UpperPrefix symbolOpen{"<!!S."};
    if (second == '!' && symbolsEnabled != 0 && symbolOpen.begins(rest)) {
        bool closed = false;
        const std::string_view name = upTo(rest.substr(symbolOpen.size()), '>', closed);
        const std::string glyph = symbolGlyph(name);
        if (glyph.empty()) return 0;
        items.operators(symbolFontSelect());
        const char escaped[2] = {'\\', glyph[0]};
        const bool special = glyph[0] == '(' || glyph[0] == ')' || glyph[0] == '\\';
        items.unit(special ? std::string_view(escaped, 2) : std::string_view(escaped + 1, 1));
        items.operators(fontSelect());
        return symbolOpen.size() + name.size() + (closed ? 1 : 0);
    }
    return 0;
}

}  // namespace

namespace {

// The styled line being put together; it only grows, so that a long input costs no allocation
// per line.
PieceText lineBuffer;

// The document's output buffer as a place for rendered lines.
struct DocumentSink {
    static std::span<char> room(std::size_t atLeast) { return outputRoom(atLeast); }
    static void commit(std::size_t n) { commitBytes(n); }
    static void line(std::string_view text) { writeLine(text); }
    static void bytes(std::string_view text) { writeBytes(text); }
};

// Bytes of one plain line, put straight into the sink's room.
template <typename Sink>
class LineOutput {
public:
    explicit LineOutput(Sink& sink) : sink_(sink), room_(sink.room(4096)) {}
    ~LineOutput() { sink_.commit(used_); }

    // A run of text from a piece that can be read for `readable` bytes from its start: a short run
    // is copied in whole 16-byte steps, which is cheaper than a call; the extra bytes are
    // overwritten by what follows.
    void putRun(const char* p, std::size_t n, std::size_t readable) {
        const std::size_t whole = (n + 15) & ~std::size_t{15};
        if (n <= 128 && whole <= readable && room_.size() - used_ >= whole) {
            for (std::size_t k = 0; k < whole; k += 16) std::memcpy(room_.data() + used_ + k, p + k, 16);
            used_ += n;
            return;
        }
        put(p, n);
    }

    // The line end.
    void endLine() {
        if (used_ == room_.size()) refill();
        room_[used_++] = '\r';
    }

    // A few bytes of a size known here, copied without a call.
    template <std::size_t N>
    void putFixed(const char* p) {
        if (room_.size() - used_ >= N) {
            std::memcpy(room_.data() + used_, p, N);
            used_ += N;
            return;
        }
        put(p, N);
    }

    // A backslash and the character: two stores (a pair put together on the stack and then
    // copied would be read back before it is fully written, which stalls).
    void putEscaped(char c) {
        if (room_.size() - used_ >= 2) {
            room_[used_] = '\\';
            room_[used_ + 1] = c;
            used_ += 2;
            return;
        }
        const char escaped[2] = {'\\', c};
        put(escaped, 2);
    }

    void put(const char* p, std::size_t n) {
        inPieces(n, [&](char* to, std::size_t done, std::size_t k) { std::memcpy(to, p + done, k); });
    }

    void fill(char c, std::size_t n) {
        inPieces(n, [&](char* to, std::size_t, std::size_t k) { std::memset(to, c, k); });
    }

private:
    // Writes n bytes in pieces that fit the room, `write(to, done, k)` storing k of them after
    // the first `done`.
    template <typename Write>
    void inPieces(std::size_t n, Write write) {
        for (std::size_t done = 0; done < n;) {
            if (used_ == room_.size()) refill();
            const std::size_t k = std::min(n - done, room_.size() - used_);
            write(room_.data() + used_, done, k);
            used_ += k;
            done += k;
        }
    }

    void refill() {
        sink_.commit(used_);
        used_ = 0;
        room_ = sink_.room(4096);
    }

    Sink& sink_;
    std::span<char> room_;
    std::size_t used_ = 0;
};

// Without the styler a line is at most one text run: "T* (" and the escaped text and ") Tj", or
// "()'" when the piece shows nothing; a run longer than a string may be goes on in a new string
// on the same text line. It goes straight to the output, with its line end when `last`.
template <typename Sink>
RenderResult renderPlain(std::string_view piece, Sink& sink, const pdf_textOptionsType& options,
                         pdf_openLineType& line, bool last) {
    RenderResult result;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    const std::size_t tab = options.tabSize == 0 ? 1 : options.tabSize;
    {
        LineOutput<Sink> out(sink);
        bool started = line.textShown;
        std::size_t stringBytes = line.stringBytes;
        const auto start = [&] {
            if (!started) out.template putFixed<4>("T* (");
            started = true;
        };
        // Before k more bytes of the string: a full string is closed and the next one opened.
        const auto makeRoom = [&](std::size_t k) {
            if (stringBytes + k > longestString) {
                out.template putFixed<6>(") Tj (");
                stringBytes = 0;
            }
            stringBytes += k;
        };
        // Bytes that may be cut anywhere between strings: runs and tab blanks.
        const auto putSplit = [&](const char* from, std::size_t n, bool blanks) {
            while (n > 0) {
                if (stringBytes == longestString) {
                    out.template putFixed<6>(") Tj (");
                    stringBytes = 0;
                }
                const std::size_t k = std::min(n, longestString - stringBytes);
                blanks ? out.fill(' ', k) : out.put(from, k);
                stringBytes += k;
                from += k;
                n -= k;
            }
        };
        byteSearch::ByteScan specials(plainSpecials, piece);
        while (p != end) {
            const char* run = piece.data() + specials.next(static_cast<std::size_t>(p - piece.data()));
            if (run != p) {
                start();
                const auto n = static_cast<std::size_t>(run - p);
                if (stringBytes + n <= longestString) {
                    stringBytes += n;
                    out.putRun(p, n, static_cast<std::size_t>(end - p));
                } else {
                    putSplit(p, n, false);
                }
            }
            if (run == end) break;
            p = run + 1;
            const char c = *run;
            if (c == '\t') {
                start();
                if (stringBytes + tab <= longestString) {
                    stringBytes += tab;
                    out.fill(' ', tab);
                } else {
                    putSplit(nullptr, tab, true);
                }
            } else if (c == '\f') {
                if (options.formFeed != 0) {
                    result.formFeedSeen = true;
                    result.restOffset = static_cast<std::size_t>(p - piece.data());
                    last = true;  // the piece ends here
                    break;
                }
            } else if (c != '\n') {  // ( ) and backslash
                start();
                makeRoom(2);
                out.putEscaped(c);
            }
        }
        if (last) {
            if (started) {
                out.template putFixed<4>(") Tj");
            } else {
                out.template putFixed<3>("()'");
            }
            out.endLine();
            line = {};
        } else {
            line = {true, started, started, stringBytes, started};
        }
    }
    return result;
}

template <typename Sink>
RenderResult renderStyled(std::string_view piece, Sink& sink, const pdf_textOptionsType& options,
                          pdf_openLineType& line, bool last) {
    RenderResult result;
    PieceText& out = lineBuffer;
    LineItems items(out, line);
    byteSearch::ByteScan specials(styledSpecials, piece);
    std::size_t i = 0;
    const std::size_t n = piece.size();
    while (i < n) {
        const std::size_t runEnd = specials.next(i);
        if (runEnd > i) {
            items.text(piece.substr(i, runEnd - i));
            i = runEnd;
            if (i == n) break;
        }
        const char c = piece[i];
        switch (c) {
            case '\t':
                items.repeated(options.tabSize == 0 ? 1 : options.tabSize, ' ');
                ++i;
                break;
            case '\n':
                ++i;
                break;
            case '\f':
                if (options.formFeed != 0) {
                    result.formFeedSeen = true;
                    result.restOffset = i + 1;
                    items.finish(true);
                    sink.line(out.view());
                    return result;
                }
                ++i;
                break;
            case '(':
            case ')':
            case '\\': {
                const char escaped[2] = {'\\', c};
                items.unit(std::string_view(escaped, 2));
                ++i;
                break;
            }
            default: {  // "<" with the styler on
                if (i + 1 < n && piece[i + 1] == '<') {
                    items.text("<");
                    i += 2;
                    break;
                }
                const std::size_t tagLength = takeTag(piece.substr(i), items);
                if (tagLength == 0) {
                    items.text("<");
                    ++i;
                } else {
                    i += tagLength;
                }
                break;
            }
        }
    }
    items.finish(last);
    if (last) {
        sink.line(out.view());
    } else {
        sink.bytes(out.view());
    }
    return result;
}

template <typename Sink>
RenderResult renderInto(std::string_view piece, Sink& sink, const pdf_textOptionsType& options,
                        pdf_openLineType& line, bool last) {
    if (stylerEnabled == 0) return renderPlain(piece, sink, options, line, last);
    return renderStyled(piece, sink, options, line, last);
}

// A compact content line holds 255 characters: a longer rendered line is written as several,
// each of whole operators, a long string cut (between whole characters) into several strings.
// The text position runs on from string to string, so the text reads as one line.
PieceText compactLine;

template <typename Sink>
void writeCompactLines(std::string_view rendered, Sink& sink) {
    constexpr std::size_t most = StrNum::compactTextLimit;
    if (rendered.size() <= most) {
        sink.line(rendered);
        return;
    }
    std::string current;
    const auto flush = [&] {
        if (!current.empty()) sink.line(current);
        current.clear();
    };
    const auto add = [&](std::string_view group) {
        if (!current.empty() && current.size() + 1 + group.size() > most) flush();
        if (!current.empty()) current += ' ';
        current += group;
    };
    std::size_t i = 0;
    std::string group;
    while (i < rendered.size()) {
        if (rendered[i] == ' ') {
            ++i;
            continue;
        }
        if (rendered[i] == '(') {
            // A string and its show operator.
            std::size_t j = i + 1;
            while (j < rendered.size() && rendered[j] != ')') j += rendered[j] == '\\' ? 2 : 1;
            std::string_view body = rendered.substr(i + 1, std::min(j, rendered.size()) - i - 1);
            std::size_t k = j + 1;
            if (k < rendered.size() && rendered[k] == ' ') ++k;
            std::size_t opEnd = k;
            while (opEnd < rendered.size() && rendered[opEnd] != ' ') ++opEnd;
            const std::string_view op = rendered.substr(std::min(k, rendered.size()), opEnd - std::min(k, rendered.size()));
            i = opEnd;
            const std::string close = op == "'" ? ")'" : ") " + std::string(op);
            // Whole where it fits the line being filled, or where it cannot be cut at all.
            const std::size_t whole = body.size() + 1 + close.size();
            if ((current.empty() ? whole : current.size() + 1 + whole) <= most || body.empty()) {
                add("(" + std::string(body) + close);
                continue;
            }
            while (!body.empty()) {
                // Room for at least an escaped character, or a new line.
                std::size_t used = current.empty() ? 0 : current.size() + 1;
                if (used + 1 + 2 + close.size() > most) {
                    flush();
                    used = 0;
                }
                const std::size_t take = StrNum::wholeEscapedPrefix(body, most - used - 1 - close.size());
                add("(" + std::string(body.substr(0, take)) + close);
                body.remove_prefix(take);
            }
            continue;
        }
        // Operands up to their operator: names, numbers, then the operator itself.
        group.clear();
        for (;;) {
            std::size_t j = i;
            while (j < rendered.size() && rendered[j] != ' ') ++j;
            const std::string_view token = rendered.substr(i, j - i);
            if (!group.empty()) group += ' ';
            group += token;
            i = j;
            const char lead = token.empty() ? ' ' : token.front();
            const bool operand = lead == '/' || lead == '.' || lead == '-' || (lead >= '0' && lead <= '9');
            if (!operand || i >= rendered.size()) break;
            ++i;
        }
        add(group);
    }
    flush();
}

// Renders into the sink, a compact line through the split.
template <typename Sink>
RenderResult renderAndWrite(std::string_view piece, Sink& sink, const pdf_textOptionsType& options,
                            pdf_openLineType& line, bool last) {
    if constexpr (StrNum::compactBuild) {
        compactLine.clear();
        const RenderResult result = renderInto(piece, compactLine, options, line, true);
        std::string_view rendered = compactLine.view();
        rendered.remove_suffix(1);  // the CR the renderer ended it with
        writeCompactLines(rendered, sink);
        (void)last;  // a compact line, at most 255 characters read, is never laid out in parts
        return result;
    } else {
        return renderInto(piece, sink, options, line, last);
    }
}

}  // namespace

std::span<char> PieceText::room(std::size_t atLeast) {
    makeRoom(atLeast);
    return {bytes_.get() + used_, capacity_ - used_};
}

void PieceText::eraseFront(std::size_t n) {
    n = std::min(n, used_);
    std::memmove(bytes_.get(), bytes_.get() + n, used_ - n);
    used_ -= n;
}

void PieceText::reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto bigger = std::make_unique_for_overwrite<char[]>(n);
    if (used_ != 0) std::memcpy(bigger.get(), bytes_.get(), used_);
    bytes_ = std::move(bigger);
    capacity_ = n;
}

void PieceText::line(std::string_view text) {
    char* to = room(text.size() + 1).data();
    std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\r';
    commit(text.size() + 1);
}

RenderResult renderLine(std::string_view piece) {
    DocumentSink document;
    pdf_openLineType line;
    return renderAndWrite(piece, document, activeTextOptions, line, true);
}

RenderResult renderPart(std::string_view piece, pdf_openLineType& line, bool last) {
    DocumentSink document;
    return renderAndWrite(piece, document, activeTextOptions, line, last);
}

std::string escapeText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

namespace {

std::string fontSelectText(uint64_t n, uint16_t size) {
    std::string text = "/F";
    StrNum::appendNumber(text, n);
    text += ' ';
    StrNum::appendNumber(text, size);
    text += " Tf";
    return text;
}

// "/Fn <size> Tf" for n = first .. first + count - 1, made again when the size or the font
// numbering changes (a new run, or a test).
class FontSelectTexts {
public:
    const std::string& get(uint32_t n, uint16_t first, uint16_t count) {
        if (size_ != pageLayout.fontSize || first_ != first || texts_.size() != count) {
            size_ = pageLayout.fontSize;
            first_ = first;
            texts_.clear();
            for (uint16_t k = 0; k < count; ++k) texts_.push_back(fontSelectText(uint64_t{first} + k, size_));
        }
        if (n < first || n - first >= count) {  // no style gives such a number; made as asked all the same
            spare_ = fontSelectText(n, size_);
            return spare_;
        }
        return texts_[n - first];
    }

private:
    std::string spare_;
    uint16_t size_ = 0;
    uint16_t first_ = 0;
    std::vector<std::string> texts_;
};

FontSelectTexts styleFonts;
FontSelectTexts symbolFont;

}  // namespace

const std::string& fontSelect() { return styleFonts.get(uint32_t{fontStyle} + 1, 1, 4); }

const std::string& symbolFontSelect() { return symbolFont.get(symbolFontIndex, symbolFontIndex, 1); }

const std::string& setFontStyle(uint16_t bits) {
    fontStyle = static_cast<uint16_t>(fontStyle | bits);
    return fontSelect();
}

const std::string& clearFontStyle(uint16_t bits) {
    fontStyle = static_cast<uint16_t>(fontStyle & ~bits);
    return fontSelect();
}

std::string symbolGlyph(std::string_view name) {
    while (name.size() >= 2 && name.back() == '-') name.remove_suffix(1);
    const int n = pdfSign::findSymbol(name);
    if (n >= 1) return std::string(1, pdfSign::symbolGlyphs[static_cast<std::size_t>(n - 1)]);
    if (name.empty()) return std::string();
    return std::string(1, name.front());
}

void resetStyler() {
    fontStyle = 0;
}

}  // namespace pdfCmd
