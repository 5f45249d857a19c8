#include "lineRender.h"

#include <algorithm>
#include <cstring>

#include "../_StrNum_.h"
#include "../byteSearch.h"
#include "backgrounds.h"
#include "glyphRuns.h"
#include "styler.h"
#include "terminalText.h"
#include "unicodeText.h"

namespace pdfCmd {

namespace {

// The bytes the scan must look at one by one; every other byte is copied in runs.
const byteSearch::ByteSet styledSpecials{'\t', '\n', '\f', '(', ')', '\\', '<'};
// With /ANSI: escape sequences and backspaces too (a piece never holds a line feed, which the set
// of both has no room for).
const byteSearch::ByteSet terminalSpecials{'\t', '\n', '\f', '(', ')', '\\', escapeByte, backspaceByte};
const byteSearch::ByteSet styledTerminalSpecials{'\t', '\f', '(', ')', '\\', '<', escapeByte, backspaceByte};

// What a backspace may strike over, and be struck over with: a character that shows ("<" with
// tags read begins one).
bool strikableByte(char c, bool tags) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (b >= ' ' && b != 0x7F && !(tags && b == '<'));
}

// The rich line being put together; it only grows, so that a long input costs no allocation
// per line.
PieceText lineBuffer;

}  // namespace

RenderResult renderRich(std::string_view piece, std::string_view lead, const pdf_textOptionsType& options,
                        pdf_openLineType& line, bool last, std::string_view& rendered) {
    RenderResult result;
    PieceText& out = lineBuffer;
    const pdf_openLineType before = line;
    ContentLine items(out, line);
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
    uint16_t baseSelectStyle = ~uint16_t{0};
    std::string_view baseSelect;
    const auto currentBaseSelect = [&] {
        if (baseSelectStyle != currentStyle()) {
            baseSelect = fontSelect();
            baseSelectStyle = currentStyle();
        }
        return baseSelect;
    };
    // Back to the base font: the test in the line, so that text already in it costs no call.
    const auto toBase = [&] {
        if (!items.inBaseFont()) items.toBase(currentBaseSelect());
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
            // Characters past ASCII (and control characters, shown as their pictures), as glyph
            // runs while they last.
            const pdf_shapedTextType& shaped = shapeText(run, k, currentStyle(), pageLayout.fontSize, macRoman, terminal);
            column += shaped.columns;
            k = shaped.end;
            for (const pdf_glyphRunType& glyphs : shaped.runs) {
                items.glyphRun(glyphs, items.inBaseFont() ? std::string_view() : currentBaseSelect());
            }
        }
    };
    uint16_t overstrike = 0;
    uint16_t styleBefore = 0;
    const auto endOverstrike = [&] {
        if (overstrike == 0) return;
        toBase();
        overstrike = 0;
        setStyle(styleBefore);
        items.operators(fontSelect());
    };
    const auto showChar = [&](char c) {
        toBase();
        items.escapedByte(c);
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
            const uint16_t base = overstrike != 0 ? styleBefore : currentStyle();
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

RenderResult renderInto(std::string_view piece, std::string_view lead, const pdf_lineTargetType& target,
                        pdf_openLineType& line, bool last) {
    if (!richText()) return renderPlain(piece, lead, target, activeTextOptions, line, last);
    std::string_view rendered;
    const RenderResult result = renderRich(piece, lead, activeTextOptions, line, last, rendered);
    if (!result.background.empty()) target.bytes(result.background);
    target.bytes(rendered);
    if (last || result.formFeedSeen) target.bytes("\r");
    return result;
}

// A compact line is rendered apart first, to be split into lines of at most 255 characters.
PieceText compactLine;

// Renders into the document, a compact line through the split.
RenderResult renderAndWrite(std::string_view piece, std::string_view lead, pdf_openLineType& line, bool last) {
    if constexpr (StrNum::compactBuild) {
        compactLine.clear();
        const RenderResult result = renderInto(piece, lead, pdf_lineTargetType{&compactLine}, line, true);
        std::string_view rendered = compactLine.view();
        rendered.remove_suffix(1);  // the CR the renderer ended it with
        writeCompactLines(rendered);
        (void)last;  // a compact line, at most 255 characters read, is never laid out in parts
        return result;
    } else {
        return renderInto(piece, lead, pdf_lineTargetType{}, line, last);
    }
}

}  // namespace

RenderResult renderLine(std::string_view piece, std::string_view lead) {
    pdf_openLineType line;
    return renderAndWrite(piece, lead, line, true);
}

RenderResult renderPart(std::string_view piece, pdf_openLineType& line, bool last, std::string_view lead) {
    return renderAndWrite(piece, lead, line, last);
}

}  // namespace pdfCmd
