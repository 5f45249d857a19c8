#include "styler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "../_StrNum_.h"
#include "../pdfSign.h"
#include "docWriter.h"
#include "settings.h"

namespace pdfCmd {

thread_local uint16_t fontStyle = 0;
thread_local pdf_colourType currentColour;
thread_local std::vector<pdf_colourType> colourStack;

namespace {

struct NamedColour {
    std::string_view name;
    pdf_colourType colour;
};

constexpr std::array<NamedColour, 14> namedColours = {{
    {"RED", {255, 0, 0}},
    {"GREEN", {0, 255, 0}},
    {"BLUE", {0, 0, 255}},
    {"BLACK", {0, 0, 0}},
    {"WHITE", {255, 255, 255}},
    {"YELLOW", {255, 255, 0}},
    {"CYAN", {0, 255, 255}},
    {"GRAY", {128, 128, 128}},
    {"BROWN", {128, 0, 0}},
    {"LTRED", {255, 64, 64}},
    {"LTGREEN", {128, 255, 128}},
    {"LTBLUE", {64, 64, 255}},
    {"MAGENTA", {255, 0, 255}},
    {"ORANGE", {255, 128, 0}},
}};

// The bytes the scan must look at one by one; every other byte is copied in runs.
const StrNum::ByteSet plainSpecials{'\t', '\n', '\f', '(', ')', '\\'};
const StrNum::ByteSet styledSpecials{'\t', '\n', '\f', '(', ')', '\\', '<'};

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
// runs as "(text) Tj", operator groups as they are, all separated by single blanks.
class LineItems {
public:
    explicit LineItems(PieceText& out) : out_(out) {
        out_.assign("T* ");
    }

    void text(std::string_view s) {
        if (s.empty()) return;
        if constexpr (!StrNum::compactBuild) {
            // One reservation for the separator, the bracket and the text.
            char* to = out_.room(s.size() + 2).data();
            std::size_t n = 0;
            if (!runOpen_) {
                if (anyItem_) to[n++] = ' ';
                to[n++] = '(';
                anyItem_ = runOpen_ = hasText_ = true;
            }
            copyShort(to + n, s.data(), s.size());
            out_.commit(n + s.size());
            return;
        }
        if (!runOpen_) {
            separate();
            add("(");
            runOpen_ = true;
            hasText_ = true;
        }
        add(s);
    }

    void repeated(std::size_t count, char c) {
        if (count == 0) return;
        text(std::string_view(&c, 1));
        if constexpr (StrNum::compactBuild) {
            const std::size_t room = out_.size() < limit ? limit - out_.size() : 0;
            if (count - 1 > room) count = room + 1;
        }
        out_.append(count - 1, c);
    }

    void operators(std::string_view s) {
        if constexpr (!StrNum::compactBuild) {
            // ") Tj" closing an open run, the separator and the operators, in one reservation.
            char* to = out_.room(s.size() + 5).data();
            std::size_t n = 0;
            if (runOpen_) {
                std::memcpy(to, ") Tj ", 5);
                n = 5;
                runOpen_ = false;
            } else if (anyItem_) {
                to[n++] = ' ';
            }
            anyItem_ = true;
            copyShort(to + n, s.data(), s.size());
            out_.commit(n + s.size());
            return;
        }
        closeRun();
        separate();
        add(s);
    }

    void finish() {
        closeRun();
        if (!anyItem_) {
            out_.assign("()'");
        } else if (!hasText_) {
            out_.eraseFront(3);
        }
        if constexpr (StrNum::compactBuild) out_.cutTo(StrNum::compactTextLimit);
    }

private:
    // A compact line holds 255 characters; the three in front may still be dropped.
    static constexpr std::size_t limit = StrNum::compactTextLimit + 3;

    void add(std::string_view s) {
        if constexpr (StrNum::compactBuild) {
            const std::size_t room = out_.size() < limit ? limit - out_.size() : 0;
            if (s.size() > room) s = s.substr(0, room);
        }
        out_.append(s);
    }

    void separate() {
        if (anyItem_) add(" ");
        anyItem_ = true;
    }

    void closeRun() {
        if (!runOpen_) return;
        add(") Tj");
        runOpen_ = false;
    }

    PieceText& out_;
    bool anyItem_ = false;
    bool runOpen_ = false;
    bool hasText_ = false;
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
    static constexpr StrNum::UpperPrefix colourOpen{"<FONT COLOR="};
    if (second == 'F' && colourOpen.begins(rest)) {
        bool closed = false;
        const std::string_view value = upTo(rest.substr(colourOpen.size()), '>', closed);
        items.operators(pushColour(value));
        return colourOpen.size() + value.size() + (closed ? 1 : 0);
    }
    static constexpr StrNum::UpperPrefix colourClose{"</FONT>"};
    if (second == '/' && third == 'F' && colourClose.begins(rest)) {
        const std::string& colour = popColour();
        if (colour.empty()) return 0;
        items.operators(colour);
        return colourClose.size();
    }
    static constexpr StrNum::UpperPrefix symbolOpen{"<!!S."};
    if (second == '!' && symbolsEnabled != 0 && symbolOpen.begins(rest)) {
        bool closed = false;
        const std::string_view name = upTo(rest.substr(symbolOpen.size()), '>', closed);
        const std::string glyph = symbolGlyph(name);
        if (glyph.empty()) return 0;
        items.operators(symbolFontSelect());
        const char escaped[2] = {'\\', glyph[0]};
        const bool special = glyph[0] == '(' || glyph[0] == ')' || glyph[0] == '\\';
        items.text(special ? std::string_view(escaped, 2) : std::string_view(escaped + 1, 1));
        items.operators(fontSelect());
        return symbolOpen.size() + name.size() + (closed ? 1 : 0);
    }
    return 0;
}

}  // namespace

namespace {

// The styled line being put together; it only grows, so that a long input costs no allocation
// per line.
thread_local PieceText lineBuffer;

// The document's output buffer as a place for rendered lines.
struct DocumentSink {
    static std::span<char> room(std::size_t atLeast) { return outputRoom(atLeast); }
    static void commit(std::size_t n) { commitBytes(n); }
    static void line(std::string_view text) { writeLine(text); }
};

// Bytes of one plain line, put straight into the sink's room (in the compact build never more
// than 255 of them).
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
        if (n <= 128 && whole <= readable && room_.size() - used_ >= whole &&
            (!StrNum::compactBuild || n <= limit_)) {
            if constexpr (StrNum::compactBuild) limit_ -= n;
            for (std::size_t k = 0; k < whole; k += 16) std::memcpy(room_.data() + used_ + k, p + k, 16);
            used_ += n;
            return;
        }
        put(p, n);
    }

    // The line end, which the compact limit does not count.
    void endLine() {
        if (used_ == room_.size()) refill();
        room_[used_++] = '\r';
    }

    // A few bytes of a size known here, copied without a call.
    template <std::size_t N>
    void putFixed(const char* p) {
        if (room_.size() - used_ >= N && (!StrNum::compactBuild || limit_ >= N)) {
            if constexpr (StrNum::compactBuild) limit_ -= N;
            std::memcpy(room_.data() + used_, p, N);
            used_ += N;
            return;
        }
        put(p, N);
    }

    // A backslash and the character: two stores (a pair put together on the stack and then
    // copied would be read back before it is fully written, which stalls).
    void putEscaped(char c) {
        if (room_.size() - used_ >= 2 && (!StrNum::compactBuild || limit_ >= 2)) {
            if constexpr (StrNum::compactBuild) limit_ -= 2;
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
    // Writes n bytes (fewer where the compact limit stops them) in pieces that fit the room,
    // `write(to, done, k)` storing k of them after the first `done`.
    template <typename Write>
    void inPieces(std::size_t n, Write write) {
        if constexpr (StrNum::compactBuild) {
            n = std::min(n, limit_);
            limit_ -= n;
        }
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
    std::size_t limit_ = StrNum::compactTextLimit;
};

// Without the styler a line is at most one text run: "T* (" and the escaped text and ") Tj", or
// "()'" when the piece shows nothing. It goes straight to the output, with its line end.
template <typename Sink>
RenderResult renderPlain(std::string_view piece, Sink& sink, const pdf_textOptionsType& options) {
    RenderResult result;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    const std::size_t tab = options.tabSize == 0 ? 1 : options.tabSize;
    {
        LineOutput<Sink> out(sink);
        bool started = false;
        const auto start = [&] {
            if (!started) out.template putFixed<4>("T* (");
            started = true;
        };
        StrNum::ByteScan specials(plainSpecials, piece);
        while (p != end) {
            const char* run = piece.data() + specials.next(static_cast<std::size_t>(p - piece.data()));
            if (run != p) {
                start();
                out.putRun(p, static_cast<std::size_t>(run - p), static_cast<std::size_t>(end - p));
            }
            if (run == end) break;
            p = run + 1;
            const char c = *run;
            if (c == '\t') {
                start();
                out.fill(' ', tab);
            } else if (c == '\f') {
                if (options.formFeed != 0) {
                    result.formFeedSeen = true;
                    result.restOffset = static_cast<std::size_t>(p - piece.data());
                    break;
                }
            } else if (c != '\n') {  // ( ) and backslash
                start();
                out.putEscaped(c);
            }
        }
        if (started) {
            out.template putFixed<4>(") Tj");
        } else {
            out.template putFixed<3>("()'");
        }
        out.endLine();
    }
    return result;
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

namespace {

template <typename Sink>
RenderResult renderStyled(std::string_view piece, Sink& sink, const pdf_textOptionsType& options) {
    RenderResult result;
    PieceText& out = lineBuffer;
    LineItems items(out);
    StrNum::ByteScan specials(styledSpecials, piece);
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
                    items.finish();
                    sink.line(out.view());
                    return result;
                }
                ++i;
                break;
            case '(':
            case ')':
            case '\\': {
                const char escaped[2] = {'\\', c};
                items.text(std::string_view(escaped, 2));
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
    items.finish();
    sink.line(out.view());
    return result;
}

}  // namespace

RenderResult renderLine(std::string_view piece) {
    DocumentSink document;
    if (stylerEnabled == 0) return renderPlain(piece, document, activeTextOptions);
    return renderStyled(piece, document, activeTextOptions);
}

RenderResult renderLineInto(std::string_view piece, PieceText& out, const pdf_textOptionsType& options) {
    if (stylerEnabled == 0) return renderPlain(piece, out, options);
    return renderStyled(piece, out, options);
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

thread_local FontSelectTexts styleFonts;
thread_local FontSelectTexts symbolFont;
const std::string noText;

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

namespace {

std::string computeComponentText(uint8_t k) {
    if (k == 0) return "0";
    if (k == 255) return "1";
    if constexpr (StrNum::compactBuild) {
        std::string text = StrNum::oneDecimalText(k, 255);
        if (text.size() > 1 && text[0] == '0') text.erase(0, 1);
        return text;
    } else {
        // Long division of k by 255 up to the 16th significant digit, then rounded to 15: exact,
        // and independent of floating point and locale.
        std::string digits;
        std::size_t firstSignificant = std::string::npos;
        unsigned rest = k;
        while (firstSignificant == std::string::npos || digits.size() - firstSignificant < 16) {
            rest *= 10;
            const unsigned digit = rest / 255;
            rest %= 255;
            if (firstSignificant == std::string::npos && digit != 0) firstSignificant = digits.size();
            digits += static_cast<char>('0' + digit);
        }
        const bool roundUp = digits.back() >= '5';
        digits.pop_back();
        for (std::size_t at = digits.size(); roundUp && at-- > 0;) {
            if (digits[at] != '9') {
                ++digits[at];
                break;
            }
            digits[at] = '0';
        }
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        return "." + digits;
    }
}

}  // namespace

const std::string& componentText(uint8_t k) {
    // 256 texts, worked out once: colour tags come on every line of some inputs.
    static const std::array<std::string, 256> texts = [] {
        std::array<std::string, 256> all;
        for (unsigned k = 0; k < all.size(); ++k) all[k] = computeComponentText(static_cast<uint8_t>(k));
        return all;
    }();
    return texts[k];
}

const std::string& colourText() {
    // The last colours used, each in its place of a small table: a document uses few colours,
    // and their texts are put together once.
    struct Kept {
        uint32_t key = 0xFFFFFFFF;
        std::string text;
    };
    thread_local std::array<Kept, 64> kept;
    const pdf_colourType& c = currentColour;
    const uint32_t key = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
    Kept& place = kept[(key * 2654435761u) >> 26];
    if (place.key != key) {
        place.key = key;
        std::string& text = place.text;
        text = componentText(c.r);
        text += ' ';
        text += componentText(c.g);
        text += ' ';
        text += componentText(c.b);
        text += " rg";
    }
    return place.text;
}

const std::string& pushColour(std::string_view value) {
    colourStack.push_back(currentColour);
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (!value.empty() && value.front() == '#') {
        const auto component = [&](std::size_t at) {
            return static_cast<uint8_t>(StrNum::hexValue(at < value.size() ? value.substr(at, 2) : std::string_view()));
        };
        currentColour = {component(1), component(3), component(5)};
    } else {
        const char first = value.empty() ? '\0' : StrNum::upperChar(value.front());
        for (const NamedColour& named : namedColours) {
            if (named.name.front() == first && StrNum::equalsUpper(value, named.name)) {
                currentColour = named.colour;
                break;
            }
        }
    }
    return colourText();
}

const std::string& popColour() {
    if (colourStack.empty()) return noText;
    currentColour = colourStack.back();
    colourStack.pop_back();
    return colourText();
}

std::string symbolGlyph(std::string_view name) {
    while (name.size() >= 2 && name.back() == '-') name.remove_suffix(1);
    const int n = pdfSign::findSymbol(name);
    if (n >= 1) return std::string(1, pdfSign::symbolGlyphs[static_cast<std::size_t>(n - 1)]);
    if (name.empty()) return std::string();
    return std::string(1, name.front());
}

pdf_stylerStateType stylerState() { return {fontStyle, currentColour, colourStack}; }

void setStylerState(const pdf_stylerStateType& state) {
    fontStyle = state.fontStyle;
    currentColour = state.colour;
    colourStack = state.stack;
}

void resetStyler() {
    fontStyle = 0;
    currentColour = {};
    colourStack.clear();
    colourStack.shrink_to_fit();
}

}  // namespace pdfCmd
