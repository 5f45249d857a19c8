#include "lineRender.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "../_StrNum_.h"
#include "../byteSearch.h"
#include "backgrounds.h"
#include "complexText.h"
#include "fontWidths.h"
#include "glyphRuns.h"
#include "pageLayout.h"
#include "styler.h"
#include "terminalText.h"
#include "unicodeFonts.h"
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
// A line of complex text with its tabs and dropped bytes taken out; the columns of its parts,
// and where each is drawn (by its place in the text).
std::string laidOutText;
std::vector<std::size_t> partColumns;
struct PartPlace {
    std::size_t begin;
    std::size_t index;
    std::size_t x;
    std::size_t end;
    // By their place in the text; a blank of no text before the word it stands for.
    bool operator<(const PartPlace& other) const { return begin != other.begin ? begin < other.begin : end < other.end; }
};
std::vector<PartPlace> partPlaces;
// A run of shaped words put together.
std::vector<pdf_glyphType> mergedGlyphs;
std::vector<pdf_glyphPlaceType> mergedPlaces;


// The width most of the glyphs have (of a few kinds at most: a face's letters and its marks).
int32_t commonestWidth(std::span<const pdf_glyphPlaceType> places) {
    std::array<std::pair<int32_t, std::size_t>, 8> counts{};
    std::size_t used = 0;
    for (const pdf_glyphPlaceType& place : places) {
        std::size_t k = 0;
        while (k < used && counts[k].first != place.width) ++k;
        if (k == used) {
            if (used == counts.size()) continue;
            counts[used++] = {place.width, 0};
        }
        ++counts[k].second;
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < used; ++k) {
        if (counts[k].second > counts[best].second) best = k;
    }
    return used == 0 ? 0 : counts[best].first;
}

// One rich piece being rendered into the content line: the piece read a byte set at a time, the
// columns it shows (terminal text counts them for its backgrounds), the base font's select in
// the style in force, and an overstrike in force.
class RichPiece {
public:
    RichPiece(std::string_view piece, std::string_view lead, const pdf_textOptionsType& options, pdf_openLineType& line)
        : piece_(piece), options_(options), line_(line), before_(line), items_(lineBuffer, line),
          tags_(stylerEnabled != 0), terminal_(extraOptions.terminalText != 0), utf8_(extraOptions.utf8 != 0),
          macRoman_(encodingKind == 1), complex_(utf8_ && needsComplexLayout(piece)),
          column_(before_.column + lead.size()) {
        items_.text(lead);
        // Whether a background is drawn, or was in the piece: only then can the drawn one change
        // without the terminal's state showing one.
        anyBackground_ = terminal_ && backgrounds::beginPiece(column_);
    }

    RenderResult render(bool last, std::string_view& rendered);

private:
    RenderResult renderLaidOut(bool last, std::string_view& rendered);
    void showLaidOut(std::string_view text, bool wholeLine);
    void showPart(std::string_view text);
    std::string_view currentBaseSelect() {
        if (baseSelectStyle_ != currentStyle()) {
            baseSelect_ = fontSelect();
            baseSelectStyle_ = currentStyle();
        }
        return baseSelect_;
    }

    // Back to the base font: the test in the line, so that text already in it costs no call.
    void toBase() {
        if (!items_.inBaseFont()) items_.toBase(currentBaseSelect());
    }

    // Text between the bytes the scan stops at: with /UTF8 what the base font's encoding has goes
    // into its strings, other characters are glyph runs of embedded fonts.
    void showText(std::string_view run);
    void showChar(char c) {
        toBase();
        items_.escapedByte(c);
        ++column_;
    }
    void endOverstrike() {
        if (overstrike_ == 0) return;
        toBase();
        overstrike_ = 0;
        setStyle(styleBefore_);
        items_.operators(fontSelect());
    }
    std::size_t takeBackspaces(std::size_t from, std::size_t at);
    void showStruck(uint16_t bits, std::string_view shown);
    std::string_view charAt(std::size_t p) const;
    std::size_t charBefore(std::size_t low, std::size_t end) const;
    bool strikable(std::size_t p) const { return strikableByte(piece_[p], tags_); }
    std::size_t takeEscape(std::size_t i);
    std::size_t takeMarkup(std::size_t i);

    const std::string_view piece_;
    const pdf_textOptionsType& options_;
    pdf_openLineType& line_;
    const pdf_openLineType before_;  // the content line as it stood before the piece
    ContentLine items_;
    const bool tags_;
    const bool terminal_;
    const bool utf8_;
    const bool macRoman_;
    const bool complex_;  // some of the piece's text takes the complex layout
    bool layingOut_ = false;
    std::size_t column_;
    bool anyBackground_ = false;
    uint16_t baseSelectStyle_ = ~uint16_t{0};
    std::string_view baseSelect_;
    uint16_t overstrike_ = 0;   // the style bits of the overstrike in force, 0: none
    uint16_t styleBefore_ = 0;  // the style it was struck over
};

void RichPiece::showText(std::string_view run) {
    if (!utf8_) {
        items_.text(run);
        column_ += run.size();
        return;
    }
    if (complex_ && !layingOut_ && needsComplexLayout(run)) return showLaidOut(run, false);
    std::size_t k = 0;
    while (k < run.size()) {
        const std::size_t ascii = byteSearch::firstHighOrControlByte(run, k);
        if (ascii > k) {
            toBase();
            items_.text(run.substr(k, ascii - k));
            column_ += ascii - k;
            k = ascii;
            continue;
        }
        // Characters past ASCII (and control characters, shown as their pictures), as glyph
        // runs while they last.
        const pdf_shapedTextType& shaped = shapeText(run, k, currentStyle(), pageLayout.fontSize, macRoman_, terminal_);
        column_ += shaped.columns;
        k = shaped.end;
        for (const pdf_glyphRunType& glyphs : shaped.runs) {
            items_.glyphRun(glyphs, items_.inBaseFont() ? std::string_view() : currentBaseSelect());
        }
    }
}

// Text with characters of the complex layout, in the order it is seen in: shaped words as their
// glyphs, the rest as any other text. A right-to-left line shown whole stands at the right of its
// cell, ending at its last column.
void RichPiece::showLaidOut(std::string_view text, bool wholeLine) {
    layingOut_ = true;
    const pdf_lineLayoutType& layout = layOutLine(text, currentStyle(), pageLayout.fontSize);
    const std::span<const pdf_layoutPartType> parts = layout.parts;
    partColumns.clear();
    std::size_t columns = 0;
    for (const pdf_layoutPartType& part : parts) {
        partColumns.push_back(part.shaped              ? part.columns
                              : part.begin == part.end ? 1
                                                       : textColumns(text.substr(part.begin, part.end - part.begin)));
        columns += partColumns.back();
    }
    std::size_t pad = 0;
    if (wholeLine && layout.rightToLeft) {
        const std::size_t cell = currentCell().charsPerLine;
        if (column_ + columns < cell) pad = cell - column_ - columns;
    }
    const auto show = [&](const pdf_layoutPartType& part) {
        if (part.begin == part.end && !part.shaped) return showChar(' ');
        if (!part.shaped) return showPart(text.substr(part.begin, part.end - part.begin));
        if (part.run.font == 0) {
            toBase();
            items_.shift(static_cast<int32_t>(part.columns * 600));
        } else {
            items_.glyphRun(part.run, items_.inBaseFont() ? std::string_view() : currentBaseSelect());
        }
    };
    const auto shiftColumns = [&](std::ptrdiff_t by) {
        if (by == 0) return;
        toBase();
        items_.shift(static_cast<int32_t>(by * 600));
    };
    const std::size_t start = column_;
    if (fontWidths(fontName) != nullptr) {
        // A proportional base font's text takes no whole columns to place it by: in the order
        // seen, one part after the other.
        shiftColumns(static_cast<std::ptrdiff_t>(pad));
        for (const pdf_layoutPartType& part : parts) show(part);
        column_ = start + pad + columns;
        layingOut_ = false;
        return;
    }
    // Where each part stands, in columns from the line's place; and the order the parts are
    // written in: the order seen, or, where some run right to left, the order of the text, each
    // part moved to its place (readers that take text in the order it comes then read it in its
    // own order).
    partPlaces.clear();
    std::size_t x = pad;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        partPlaces.push_back({parts[k].begin, k, x, parts[k].end});
        x += partColumns[k];
    }
    if (layout.reordered) {
        // A line that runs right to left throughout has its parts the other way round: turning
        // them is the sort.
        const bool backwards = std::adjacent_find(partPlaces.begin(), partPlaces.end(), [](const PartPlace& a, const PartPlace& b) {
                                   return a.begin <= b.begin;
                               }) == partPlaces.end();
        if (backwards) {
            std::reverse(partPlaces.begin(), partPlaces.end());
        } else {
            std::sort(partPlaces.begin(), partPlaces.end());
        }
    }
    const auto blankPart = [&](const pdf_layoutPartType& part) {
        return !part.shaped && part.begin != part.end &&
               text.find_first_not_of(' ', part.begin) >= part.end;
    };
    std::size_t pen = 0;
    for (std::size_t k = 0; k < partPlaces.size();) {
        const PartPlace& place = partPlaces[k];
        const pdf_layoutPartType& part = parts[place.index];
        if (!part.shaped || part.run.font == 0) {
            shiftColumns(static_cast<std::ptrdiff_t>(place.x) - static_cast<std::ptrdiff_t>(pen));
            show(part);
            pen = place.x + partColumns[place.index];
            ++k;
            continue;
        }
        // Shaped words of one face and direction with blanks between them are one run, the
        // blanks gaps in it.
        mergedGlyphs.clear();
        mergedPlaces.clear();
        std::size_t last = k;
        const auto add = [&](const PartPlace& word) {
            const pdf_glyphRunType& run = parts[word.index].run;
            const int32_t offset = static_cast<int32_t>((static_cast<std::ptrdiff_t>(word.x) - static_cast<std::ptrdiff_t>(place.x)) * 600);
            mergedGlyphs.insert(mergedGlyphs.end(), run.glyphs.begin(), run.glyphs.end());
            for (pdf_glyphPlaceType p : run.places) {
                p.at += offset;
                mergedPlaces.push_back(p);
            }
        };
        add(place);
        uint32_t blankWidth = 0;
        unicodeFonts::Glyph blank;
        while (last + 2 < partPlaces.size()) {
            const PartPlace& gapPlace = partPlaces[last + 1];
            const pdf_layoutPartType& gap = parts[gapPlace.index];
            const pdf_layoutPartType& next = parts[partPlaces[last + 2].index];
            if (!blankPart(gap) || !next.shaped || next.run.font != part.run.font || next.rightToLeft != part.rightToLeft) break;
            if (blank.font == 0) blank = unicodeFonts::blankGlyph(part.run.font, blankWidth);
            if (blank.font == 0) break;
            // The blanks as the face's own, each at the start of its column: readers take them
            // for blanks (a gap alone they may not).
            pdf_glyphType shown;
            shown.code = glyphCodeOf(blank.id);
            shown.cluster = static_cast<uint32_t>(gap.begin);
            for (std::size_t b = 0; b < partColumns[gapPlace.index]; ++b) {
                const std::size_t column = gapPlace.x + (part.rightToLeft ? partColumns[gapPlace.index] - 1 - b : b);
                mergedGlyphs.push_back(shown);
                mergedPlaces.push_back({static_cast<int32_t>((static_cast<std::ptrdiff_t>(column) - static_cast<std::ptrdiff_t>(place.x)) * 600),
                                        static_cast<int32_t>(blankWidth), 0});
            }
            add(partPlaces[last + 2]);
            last += 2;
        }
        const PartPlace& end = partPlaces[last];
        pdf_glyphRunType run = part.run;
        run.glyphs = mergedGlyphs;
        run.places = mergedPlaces;
        run.end = static_cast<int32_t>((static_cast<std::ptrdiff_t>(end.x + partColumns[end.index]) - static_cast<std::ptrdiff_t>(place.x)) * 600);
        if (part.rightToLeft && mergedPlaces.size() > 1) {
            // Glyphs written right to left step back by two of their commonest width.
            run.spacing = -2 * commonestWidth(mergedPlaces);
            run.spacingPoints = run.spacing * (pageLayout.fontSize == 0 ? 10 : pageLayout.fontSize);
        }
        shiftColumns(static_cast<std::ptrdiff_t>(place.x) - static_cast<std::ptrdiff_t>(pen));
        items_.glyphRun(run, items_.inBaseFont() ? std::string_view() : currentBaseSelect());
        pen = end.x + partColumns[end.index];
        k = last + 1;
    }
    shiftColumns(static_cast<std::ptrdiff_t>(x) - static_cast<std::ptrdiff_t>(pen));
    column_ = start + pad + columns;
    layingOut_ = false;
}

// Text of a line laid out that is shown as any other: the bytes a string escapes one by one.
void RichPiece::showPart(std::string_view text) {
    std::size_t k = 0;
    while (k < text.size()) {
        std::size_t end = k;
        while (end < text.size() && !needsEscape(text[end])) ++end;
        if (end > k) showText(text.substr(k, end - k));
        if (end < text.size()) showChar(text[end]);
        k = end + 1;
    }
}

// A piece with complex text and neither tags nor escape sequences: laid out whole, up to an
// honoured form feed (other form feeds and line feeds dropped, tabs as their blanks).
RenderResult RichPiece::renderLaidOut(bool last, std::string_view& rendered) {
    RenderResult result;
    std::size_t end = piece_.size();
    if (options_.formFeed != 0) {
        if (const std::size_t feed = piece_.find('\f'); feed != std::string_view::npos) {
            end = feed;
            result.formFeedSeen = true;
            result.restOffset = feed + 1;
            last = true;
        }
    }
    std::string_view text = piece_.substr(0, end);
    if (std::any_of(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\f'; })) {
        laidOutText.clear();
        const std::size_t tab = options_.tabSize == 0 ? 1 : options_.tabSize;
        for (const char c : text) {
            if (c == '\t') {
                laidOutText.append(tab, ' ');
            } else if (c != '\n' && c != '\f') {
                laidOutText += c;
            }
        }
        text = laidOutText;
    }
    showLaidOut(text, !before_.open && last);
    toBase();
    items_.finish(last);
    line_.column = last ? 0 : column_;
    rendered = lineBuffer.view();
    return result;
}

// A character of the piece: with /UTF8 all the bytes of one, otherwise one byte.
std::string_view RichPiece::charAt(std::size_t p) const {
    std::size_t next = p + 1;
    if (utf8_ && static_cast<unsigned char>(piece_[p]) >= 0x80) {
        next = p;
        decodeChar(piece_, next);
    }
    return piece_.substr(p, next - p);
}

// Where the character that ends at `end` begins (not before `low`).
std::size_t RichPiece::charBefore(std::size_t low, std::size_t end) const {
    if (utf8_ && static_cast<unsigned char>(piece_[end - 1]) >= 0x80) {
        for (std::size_t back = 2; back <= 4 && back <= end - low; ++back) {
            if ((static_cast<unsigned char>(piece_[end - back + 1]) & 0xC0) != 0x80) break;
            if (charAt(end - back).size() == back) return end - back;
        }
    }
    return end - 1;
}

// Overstruck characters in a row share one font change: the style they were struck over.
void RichPiece::showStruck(uint16_t bits, std::string_view shown) {
    const uint16_t base = overstrike_ != 0 ? styleBefore_ : currentStyle();
    if (overstrike_ != bits) {
        endOverstrike();
        if (bits != 0) {
            toBase();
            styleBefore_ = base;
            overstrike_ = bits;
            items_.operators(setFontStyle(bits));
        }
    }
    if (shown.size() == 1 && (!utf8_ || static_cast<unsigned char>(shown[0]) < 0x80)) {
        showChar(shown[0]);
    } else {
        showText(shown);
    }
}

// "X\bX" is a bold X, "_\bX" (or "X\b_") an italic X; anything else struck over shows the
// last character. A backspace takes back one character, however many bytes it has, and several
// in a row take back as many ("__\b\bab" is an italic "ab"); those with nothing to take back
// are dropped. The characters [from, at) lie before the backspaces at `at`; gives where the text
// after what they strike over goes on.
std::size_t RichPiece::takeBackspaces(std::size_t from, std::size_t at) {
    const std::size_t n = piece_.size();
    std::size_t backspaces = 0;
    while (at + backspaces < n && piece_[at + backspaces] == backspaceByte) ++backspaces;
    std::size_t groupStart = at;
    std::size_t count = 0;
    while (count < backspaces && groupStart > from && strikable(charBefore(from, groupStart))) {
        groupStart = charBefore(from, groupStart);
        ++count;
    }
    if (groupStart > from) {
        endOverstrike();
        showText(piece_.substr(from, groupStart - from));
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
        } while (count == 1 && k + 1 < n && piece_[k] == backspaceByte && strikable(k + 1) && ++k);
        showStruck(bits, shown);
    }
    return k;
}

// An escape sequence at piece[i]: an SGR sequence sets the style and colours (and the background
// drawn); every other is dropped. Gives where the text after it goes on.
std::size_t RichPiece::takeEscape(std::size_t i) {
    endOverstrike();
    toBase();
    bool ended = false;
    const std::size_t length = sequenceLength(piece_.substr(i), ended);
    if (ended && length >= 3 && piece_[i + 1] == '[' && piece_[i + length - 1] == 'm') {
        bool styleChanged = false;
        bool colourChanged = false;
        applySgr(piece_.substr(i + 2, length - 3), styleChanged, colourChanged);
        const pdf_shownColoursType shown = shownColours();
        if (shown.backgroundDrawn || anyBackground_) {
            backgrounds::setBackground(column_, shown.backgroundDrawn, shown.background);
            anyBackground_ = true;
            // Text on a background gets its colour also where a new page left it black.
            if (shown.backgroundDrawn && backgrounds::colourDue()) colourChanged = true;
        }
        if (styleChanged) items_.operators(fontSelect());
        if (colourChanged) {
            items_.operators(colourText(shown.text));
            backgrounds::colourWritten();
        }
    }
    return i + length;
}

// A "<" at piece[i] with the styler on: "<<" shows one "<", a tag becomes its operators, any
// other "<" is text. Gives where the text after it goes on.
std::size_t RichPiece::takeMarkup(std::size_t i) {
    endOverstrike();
    toBase();
    if (i + 1 < piece_.size() && piece_[i + 1] == '<') {
        items_.text("<");
        ++column_;
        return i + 2;
    }
    const std::size_t tagLength = takeTag(piece_.substr(i), items_);
    if (tagLength == 0) {
        items_.text("<");
        ++column_;
        return i + 1;
    }
    if (piece_[i + 1] == '!') ++column_;  // a symbol
    return i + tagLength;
}

RenderResult RichPiece::render(bool last, std::string_view& rendered) {
    if (complex_ && !tags_ && !terminal_) return renderLaidOut(last, rendered);
    RenderResult result;
    byteSearch::ByteScan specials(terminal_ ? (tags_ ? styledTerminalSpecials : terminalSpecials)
                                            : (tags_ ? styledSpecials : plainPieceStops),
                                  piece_);
    std::size_t i = 0;
    const std::size_t n = piece_.size();
    while (i < n) {
        const std::size_t runEnd = specials.next(i);
        if (terminal_ && runEnd < n) {
            // Backspaces, or a special character ("(", "\\") struck over: one place takes them.
            std::size_t at = runEnd;
            if (at + 1 < n && piece_[at + 1] == backspaceByte && piece_[at] != backspaceByte && strikable(at)) ++at;
            if (piece_[at] == backspaceByte) {
                i = takeBackspaces(i, at);
                continue;
            }
        }
        if (runEnd > i) {
            endOverstrike();
            // Plain bytes straight to the line: the commonest case, kept free of the call.
            if (!utf8_) {
                items_.text(piece_.substr(i, runEnd - i));
                column_ += runEnd - i;
            } else {
                showText(piece_.substr(i, runEnd - i));
            }
            i = runEnd;
            if (i == n) break;
        }
        const char c = piece_[i];
        switch (c) {
            case '\t': {
                endOverstrike();
                toBase();
                const std::size_t tab = options_.tabSize == 0 ? 1 : options_.tabSize;
                items_.repeated(tab, ' ');
                column_ += tab;
                ++i;
                break;
            }
            case '\n':
                ++i;
                break;
            case '\f':
                if (options_.formFeed != 0) {
                    // The piece ends here, and its line with it.
                    endOverstrike();
                    toBase();
                    result.formFeedSeen = true;
                    result.restOffset = i + 1;
                    last = true;
                    i = n;
                    break;
                }
                ++i;
                break;
            case '(':
            case ')':
            case '\\':
                endOverstrike();
                showChar(c);
                ++i;
                break;
            case escapeByte:
                i = takeEscape(i);
                break;
            case backspaceByte:  // with nothing to strike over
                ++i;
                break;
            default:  // "<" with the styler on
                i = takeMarkup(i);
                break;
        }
    }
    endOverstrike();
    toBase();
    if (anyBackground_) result.background = backgrounds::endPiece(column_, before_);
    items_.finish(last);
    line_.column = last ? 0 : column_;
    rendered = lineBuffer.view();
    return result;
}

}  // namespace

RenderResult renderRich(std::string_view piece, std::string_view lead, const pdf_textOptionsType& options,
                        pdf_openLineType& line, bool last, std::string_view& rendered) {
    return RichPiece(piece, lead, options, line).render(last, rendered);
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
