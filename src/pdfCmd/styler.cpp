#include "styler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "../_StrNum_.h"
#include "../byteSearch.h"
#include "../pdfSign.h"
#include "backgrounds.h"
#include "docWriter.h"
#include "settings.h"
#include "terminalText.h"
#include "unicodeFonts.h"
#include "unicodeText.h"

namespace pdfCmd {

uint16_t fontStyle = 0;

namespace {

// The bytes the scan must look at one by one; every other byte is copied in runs.
const byteSearch::ByteSet styledSpecials{'\t', '\n', '\f', '(', ')', '\\', '<'};
// With /ANSI: escape sequences and backspaces too (a piece never holds a line feed, which the set
// of both has no room for).
const byteSearch::ByteSet terminalSpecials{'\t', '\n', '\f', '(', ')', '\\', escapeByte, backspaceByte};
const byteSearch::ByteSet styledTerminalSpecials{'\t', '\f', '(', ')', '\\', '<', escapeByte, backspaceByte};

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
        afterGlyphs_ = line.afterGlyphs;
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
        const std::size_t n = endItem(to);
        anyItem_ = true;
        afterGlyphs_ = false;
        copyShort(to + n, s.data(), s.size());
        out_.commit(n + s.size());
    }

    // Glyphs of an embedded font: the font's select (when it changes), then its codes in a
    // string, all in one reservation; the line moves down for them as for text.
    // `then`: operators to follow at once (the base font's select, going back to it). The codes
    // are copied sixteen bytes at a time: up to 16 bytes past their end must be readable.
    // A glyph item is written without the blanks that no delimiter needs: text of other scripts
    // changes fonts every few words, and each change costs the document these bytes.
    // `scale`: glyphs wider than their columns, narrowed to them by a horizontal scale set for
    // the item alone ("60 Tz" before it, "100 Tz" after).
    void glyphs(std::string_view select, std::string_view codes, bool overPrevious, uint8_t scale,
                std::string_view then = {}) {
        if (!hasText_ && !fresh_) operators("T*");
        char* to = out_.room(select.size() + codes.size() + then.size() + 56).data();
        std::size_t n = 0;
        if (runOpen_) {
            std::memcpy(to, ")Tj", 3);
            n = 3;
            runOpen_ = false;
            stringBytes_ = 0;
        } else if (anyItem_ && !afterGlyphs_) {
            to[n++] = ' ';
        }
        if (scale != 0) {
            if (n == 3 || (n == 0 && anyItem_)) to[n++] = ' ';
            if (scale >= 10) to[n++] = static_cast<char>('0' + scale / 10);
            to[n++] = static_cast<char>('0' + scale % 10);
            std::memcpy(to + n, " Tz", 3);
            n += 3;
        }
        copyShort(to + n, select.data(), select.size());
        n += select.size();
        if (overPrevious) {
            std::memcpy(to + n, "[500(", 5);
            n += 5;
        } else {
            to[n++] = '(';
        }
        for (std::size_t k = 0; k < codes.size(); k += 16) std::memcpy(to + n + k, codes.data() + k, 16);
        n += codes.size();
        if (overPrevious) {
            std::memcpy(to + n, ")-500]TJ", 8);
            n += 8;
        } else {
            std::memcpy(to + n, ")Tj", 3);
            n += 3;
        }
        if (scale != 0) {
            std::memcpy(to + n, " 100 Tz", 7);
            n += 7;
        }
        copyShort(to + n, then.data(), then.size());
        n += then.size();
        out_.commit(n);
        anyItem_ = hasText_ = afterGlyphs_ = true;
    }

    // True while the line shows no text yet.
    bool noTextYet() const { return !hasText_; }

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
        line_ = last ? pdf_openLineType{} : pdf_openLineType{true, hasText_, runOpen_, stringBytes_, anyItem_, afterGlyphs_};
    }

private:
    // Before a new item at `to`: ") Tj " closing an open run, or the separating blank; how many
    // bytes that took.
    std::size_t endItem(char* to) {
        if (runOpen_) {
            std::memcpy(to, ") Tj ", 5);
            runOpen_ = false;
            stringBytes_ = 0;
            return 5;
        }
        if (!anyItem_) return 0;
        to[0] = ' ';
        return 1;
    }

    std::size_t openRun(char* to) {
        std::size_t n = 0;
        if (anyItem_ && !afterGlyphs_) to[n++] = ' ';
        afterGlyphs_ = false;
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
    bool afterGlyphs_ = false;  // the last item is a glyph item: text after it needs no blank
    std::size_t stringBytes_ = 0;  // in the open run's string
};

// What a backspace may strike over, and be struck over with: a character that shows ("<" with
// tags read begins one).
bool strikableByte(char c, bool tags) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (b >= ' ' && b != 0x7F && !(tags && b == '<'));
}

std::string_view upTo(std::string_view text, char stop, bool& found) {
    const std::size_t at = text.find(stop);
    found = at != std::string_view::npos;
    return found ? text.substr(0, at) : text;
}

// A style tag at the start of `rest` (at least 3 bytes): "<", an optional "/", one or both of B
// and I (each once), ">"; its bits (0: none there) and its length.
struct StyleTag {
    uint16_t bits = 0;
    bool clear = false;
    std::size_t length = 0;
};
StyleTag styleTagAt(std::string_view rest) {
    StyleTag tag;
    const char second = StrNum::upperChar(rest[1]);
    if (second != 'B' && second != 'I' && second != '/') return tag;
    tag.clear = second == '/';
    std::size_t k = tag.clear ? 2 : 1;
    uint16_t bits = 0;
    while (k < rest.size() && k < (tag.clear ? 4u : 3u)) {
        const char c = StrNum::upperChar(rest[k]);
        const uint16_t bit = c == 'B' ? 1 : c == 'I' ? 2 : 0;
        if (bit == 0 || (bits & bit) != 0) break;
        bits = static_cast<uint16_t>(bits | bit);
        ++k;
    }
    if (bits != 0 && k < rest.size() && rest[k] == '>') {
        tag.bits = bits;
        tag.length = k + 1;
    }
    return tag;
}

// At a "<" of a styled piece: consumes a tag and adds its items, giving the tag's length, or 0
// when no tag starts here and the "<" is ordinary text.
std::size_t takeTag(std::string_view rest, LineItems& items) {
    if (rest.size() < 3) return 0;
    const char second = StrNum::upperChar(rest[1]);
    const char third = StrNum::upperChar(rest[2]);
    if (const StyleTag tag = styleTagAt(rest); tag.bits != 0) {
        items.operators(tag.clear ? clearFontStyle(tag.bits) : setFontStyle(tag.bits));
        return tag.length;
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

std::size_t tagLength(std::string_view rest, std::size_t closeAt, bool symbols) {
    if (rest.size() < 3 || rest[0] != '<') return 0;
    const char second = StrNum::upperChar(rest[1]);
    if (const StyleTag tag = styleTagAt(rest); tag.bits != 0) return tag.length;
    if (closeAt == std::string_view::npos) return 0;
    static constexpr byteSearch::UpperPrefix colourOpen{"<FONT COLOR="};
    static constexpr byteSearch::UpperPrefix colourClose{"</FONT>"};
    static constexpr byteSearch::UpperPrefix symbolOpen{"<!!S."};
    if (second == 'F' && closeAt >= colourOpen.size() && colourOpen.begins(rest)) return closeAt + 1;
    if (second == '/' && colourClose.begins(rest)) return colourClose.size();
    // A symbol needs a name.
    if (second == '!' && symbols && closeAt > symbolOpen.size() && symbolOpen.begins(rest)) return closeAt + 1;
    return 0;
}

namespace {

// The styled line being put together; it only grows, so that a long input costs no allocation
// per line.
PieceText lineBuffer;
// The glyph codes waiting to be shown: filled in place up to `longestString`, never shrunk.
std::array<char, longestString + 8> glyphCodes;


}  // namespace

RenderResult renderStyled(std::string_view piece, std::string_view lead, const pdf_textOptionsType& options,
                          pdf_openLineType& line, bool last, std::string_view& rendered) {
    RenderResult result;
    PieceText& out = lineBuffer;
    const pdf_openLineType before = line;
    LineItems items(out, line);
    items.text(lead);
    const bool tags = stylerEnabled != 0;
    const bool terminal = extraOptions.terminalText != 0;
    // Terminal text counts the columns it shows, where background colours begin and end.
    std::size_t column = before.column + lead.size();
    // Whether a background is drawn, or was in the piece: only then can the drawn one change
    // without the terminal's state showing one.
    bool anyBackground = terminal && backgrounds::beginPiece(column);
    const auto endPiece = [&] {
        if (anyBackground) result.background = backgrounds::endPiece(column, before);
        items.finish(true);
    };
    byteSearch::ByteScan specials(terminal ? (tags ? styledTerminalSpecials : terminalSpecials)
                                           : (tags ? styledSpecials : plainPieceStops),
                                  piece);
    std::size_t i = 0;
    const std::size_t n = piece.size();
    // With /UTF8: what the base font's encoding has goes into its strings; other characters are
    // glyphs of embedded fonts, shown in strings of two-byte codes.
    const bool utf8 = extraOptions.utf8 != 0;
    const bool macRoman = encodingKind == 1;
    uint16_t embeddedFont = 0;  // the embedded font selected in the line, 0: the base font
    uint16_t glyphsFont = 0;    // the font of the glyphs waiting in glyphCodes
    uint8_t glyphsScale = 0;    // and their horizontal scale
    char* const glyphs = glyphCodes.data();
    std::size_t glyphBytes = 0;
    // `overPrevious`: a mark drawn back over the character before it, and the text position
    // forward again after it. Five sixths of a column: text readers then still take the mark
    // after its character (a whole column back, they put it first).
    // The selects of the embedded fonts and of the base font in its style now, asked for once
    // in the line (the base font's again when the style changed).
    std::array<std::string_view, 8> embeddedSelects{};
    const auto embeddedSelect = [&](uint16_t font) {
        if (font >= embeddedSelects.size()) return std::string_view(unicodeFonts::fontSelect(font, pageLayout.fontSize));
        if (embeddedSelects[font].empty()) embeddedSelects[font] = unicodeFonts::fontSelect(font, pageLayout.fontSize);
        return embeddedSelects[font];
    };
    uint16_t baseSelectStyle = ~uint16_t{0};
    std::string_view baseSelect;
    const auto currentBaseSelect = [&] {
        if (baseSelectStyle != fontStyle) {
            baseSelect = fontSelect();
            baseSelectStyle = fontStyle;
        }
        return baseSelect;
    };
    const auto flushGlyphs = [&](bool overPrevious = false) {
        if (glyphBytes == 0) return;
        std::string_view select;
        if (embeddedFont != glyphsFont) {
            select = embeddedSelect(glyphsFont);
            embeddedFont = glyphsFont;
        }
        items.glyphs(select, std::string_view(glyphs, glyphBytes), overPrevious, glyphsScale);
        glyphBytes = 0;
    };
    const auto leaveGlyphs = [&] {
        if (glyphBytes != 0) {
            // The glyphs and the base font's select in one item.
            std::string_view select;
            if (embeddedFont != glyphsFont) select = embeddedSelect(glyphsFont);
            items.glyphs(select, std::string_view(glyphs, glyphBytes), false, glyphsScale, currentBaseSelect());
            glyphBytes = 0;
        } else if (embeddedFont != 0) {
            items.operators(currentBaseSelect());
        }
        embeddedFont = 0;
    };
    // Back to the base font: the test here, so that text already in it costs no call.
    const auto toBase = [&] {
        if (glyphBytes != 0 || embeddedFont != 0) leaveGlyphs();
    };
    const auto showText = [&](std::string_view run) {
        if (!utf8) {
            items.text(run);
            column += run.size();
            return;
        }
        std::size_t k = 0;
        while (k < run.size()) {
            const std::size_t ascii = byteSearch::firstHighOrControlByte(run, k);
            if (ascii > k) {
                toBase();
                items.text(run.substr(k, ascii - k));
                column += ascii - k;
                k = ascii;
                continue;
            }
            // Characters past ASCII (and control characters, shown as their pictures), one after
            // another while they last.
            do {
                const uint32_t cp = decodeCharQuick(run, k);
                if (terminal) column += charColumns(cp);
                const unicodeFonts::ShownChar& shown = unicodeFonts::shownChar(cp, fontStyle, macRoman);
                if (shown.baseByte >= 0) {
                    toBase();
                    const char byte = static_cast<char>(shown.baseByte);
                    items.text(std::string_view(&byte, 1));
                    continue;
                }
                const unicodeFonts::Glyph glyph = shown.glyph;
                if (glyph.font == 0) {  // nothing to show, or no font on the machine at all
                    if (shown.baseByte == unicodeFonts::hiddenChar) continue;
                    toBase();
                    items.text("?");
                    continue;
                }
                // A mark that opens the line stands on a blank of its own, not in the margin.
                if (glyphBytes == 0 && items.noTextYet() && isCombiningMark(cp)) {
                    toBase();
                    items.text(" ");
                }
                if (glyph.font != glyphsFont || glyph.scale != glyphsScale || glyphBytes >= longestString - 8 ||
                    glyph.overPrevious) {
                    flushGlyphs();
                }
                glyphsFont = glyph.font;
                glyphsScale = glyph.scale;
                std::memcpy(glyphs + glyphBytes, shown.code.data(), 4);
                glyphBytes += shown.codeSize;
                if (glyph.overPrevious) flushGlyphs(true);
            } while (k < run.size() && (static_cast<unsigned char>(run[k]) >= 0x80 ||
                                        byteSearch::isPicturedControl(static_cast<unsigned char>(run[k]))));
        }
    };
    uint16_t overstrike = 0;
    uint16_t styleBefore = 0;
    const auto endOverstrike = [&] {
        if (overstrike == 0) return;
        toBase();
        overstrike = 0;
        fontStyle = styleBefore;
        items.operators(fontSelect());
    };
    const auto showChar = [&](char c) {
        const char escaped[2] = {'\\', c};
        const bool special = c == '(' || c == ')' || c == '\\';
        toBase();
        items.unit(special ? std::string_view(escaped, 2) : std::string_view(escaped + 1, 1));
        ++column;
    };
    // "X\bX" is a bold X, "_\bX" (or "X\b_") an italic X; anything else struck over shows the
    // last character. A backspace takes back one character, however many bytes it has, and
    // several in a row take back as many ("__\b\bab" is an italic "ab"); those with nothing to
    // take back are dropped. The characters [from, at) lie before the backspaces at `at`; gives
    // where the text after what they strike over goes on.
    // (Its helpers are made here, where a backspace came: most lines have none.)
    const auto takeBackspaces = [&](std::size_t from, std::size_t at) {
        // A character of the piece: with /UTF8 all the bytes of one, otherwise one byte.
        const auto charAt = [&](std::size_t p) {
            std::size_t next = p + 1;
            if (utf8 && static_cast<unsigned char>(piece[p]) >= 0x80) {
                next = p;
                decodeChar(piece, next);
            }
            return piece.substr(p, next - p);
        };
        // Where the character that ends at `end` begins (not before `low`).
        const auto charBefore = [&](std::size_t low, std::size_t end) {
            if (utf8 && static_cast<unsigned char>(piece[end - 1]) >= 0x80) {
                for (std::size_t back = 2; back <= 4 && back <= end - low; ++back) {
                    if ((static_cast<unsigned char>(piece[end - back + 1]) & 0xC0) != 0x80) break;
                    if (charAt(end - back).size() == back) return end - back;
                }
            }
            return end - 1;
        };
        const auto strikable = [&](std::size_t p) { return strikableByte(piece[p], tags); };
        const auto showShown = [&](std::string_view shown) {
            if (shown.size() == 1 && (!utf8 || static_cast<unsigned char>(shown[0]) < 0x80)) {
                showChar(shown[0]);
            } else {
                showText(shown);
            }
        };
        // Overstruck characters in a row share one font change: the style they were struck over.
        const auto showStruck = [&](uint16_t bits, std::string_view shown) {
            const uint16_t base = overstrike != 0 ? styleBefore : fontStyle;
            if (overstrike != bits) {
                endOverstrike();
                if (bits != 0) {
                    toBase();
                    styleBefore = base;
                    overstrike = bits;
                    items.operators(setFontStyle(bits));
                }
            }
            showShown(shown);
        };
        std::size_t backspaces = 0;
        while (at + backspaces < n && piece[at + backspaces] == backspaceByte) ++backspaces;
        std::size_t groupStart = at;
        std::size_t count = 0;
        while (count < backspaces && groupStart > from && strikable(charBefore(from, groupStart))) {
            groupStart = charBefore(from, groupStart);
            ++count;
        }
        if (groupStart > from) {
            endOverstrike();
            showText(piece.substr(from, groupStart - from));
        }
        std::size_t k = at + backspaces;  // the characters struck over them
        std::size_t under = groupStart;
        for (std::size_t c = 0; c < count; ++c) {
            std::string_view shown = charAt(under);
            under += shown.size();
            if (k >= n || !strikable(k)) {
                showStruck(0, shown);
                continue;
            }
            uint16_t bits = 0;
            // One character struck over again and again ("_\bX\bX") adds up its styles.
            do {
                const std::string_view over = charAt(k);
                if (over == shown) {
                    bits |= 1;
                } else if (shown == "_") {
                    bits |= 2;
                    shown = over;
                } else if (over == "_") {
                    bits |= 2;
                } else {
                    shown = over;
                }
                k += over.size();
            } while (count == 1 && k + 1 < n && piece[k] == backspaceByte && strikable(k + 1) && ++k);
            showStruck(bits, shown);
        }
        return k;
    };
    while (i < n) {
        const std::size_t runEnd = specials.next(i);
        if (terminal && runEnd < n) {
            // Backspaces, or a special character ("(", "\\") struck over: one place takes them.
            std::size_t at = runEnd;
            if (at + 1 < n && piece[at + 1] == backspaceByte && piece[at] != backspaceByte && strikableByte(piece[at], tags)) ++at;
            if (piece[at] == backspaceByte) {
                i = takeBackspaces(i, at);
                continue;
            }
        }
        if (runEnd > i) {
            endOverstrike();
            // Plain bytes straight to the line: the commonest case, kept free of the call.
            if (!utf8) {
                items.text(piece.substr(i, runEnd - i));
                column += runEnd - i;
            } else {
                showText(piece.substr(i, runEnd - i));
            }
            i = runEnd;
            if (i == n) break;
        }
        const char c = piece[i];
        switch (c) {
            case '\t':
                endOverstrike();
                toBase();
                items.repeated(options.tabSize == 0 ? 1 : options.tabSize, ' ');
                column += options.tabSize == 0 ? 1 : options.tabSize;
                ++i;
                break;
            case '\n':
                ++i;
                break;
            case '\f':
                if (options.formFeed != 0) {
                    endOverstrike();
                    toBase();
                    result.formFeedSeen = true;
                    result.restOffset = i + 1;
                    endPiece();
                    rendered = out.view();
                    return result;
                }
                ++i;
                break;
            case '(':
            case ')':
            case '\\': {
                endOverstrike();
                showChar(c);
                ++i;
                break;
            }
            case escapeByte: {
                endOverstrike();
                toBase();
                bool ended = false;
                const std::size_t length = sequenceLength(piece.substr(i), ended);
                if (ended && length >= 3 && piece[i + 1] == '[' && piece[i + length - 1] == 'm') {
                    bool styleChanged = false;
                    bool colourChanged = false;
                    applySgr(piece.substr(i + 2, length - 3), styleChanged, colourChanged);
                    const pdf_shownColoursType shown = shownColours();
                    if (shown.backgroundDrawn || anyBackground) {
                        backgrounds::setBackground(column, shown.backgroundDrawn, shown.background);
                        anyBackground = true;
                        // Text on a background gets its colour also where a new page left it black.
                        if (shown.backgroundDrawn && backgrounds::colourDue()) colourChanged = true;
                    }
                    if (styleChanged) items.operators(fontSelect());
                    if (colourChanged) {
                        items.operators(colourText(shown.text));
                        backgrounds::colourWritten();
                    }
                }
                i += length;
                break;
            }
            case backspaceByte:  // with nothing to strike over
                ++i;
                break;
            default: {  // "<" with the styler on
                endOverstrike();
                toBase();
                if (i + 1 < n && piece[i + 1] == '<') {
                    items.text("<");
                    ++column;
                    i += 2;
                    break;
                }
                const std::size_t tagLength = takeTag(piece.substr(i), items);
                if (tagLength == 0) {
                    items.text("<");
                    ++column;
                    ++i;
                } else {
                    if (piece[i + 1] == '!') ++column;  // a symbol
                    i += tagLength;
                }
                break;
            }
        }
    }
    endOverstrike();
    toBase();
    if (anyBackground) result.background = backgrounds::endPiece(column, before);
    items.finish(last);
    line.column = last ? 0 : column;
    rendered = out.view();
    return result;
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
