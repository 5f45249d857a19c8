#include "pageFurniture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../_StrNum_.h"
#include "../byteSearch.h"
#include "contentLine.h"
#include "fontWidths.h"
#include "glyphRuns.h"
#include "inputInfo.h"
#include "objects.h"
#include "runningHeader.h"
#include "settings.h"
#include "unicodeFonts.h"
#include "unicodeText.h"

namespace pdfCmd {

namespace {

using StrNum::appendNumber;

uint16_t u16(uint64_t value) { return static_cast<uint16_t>(value); }

// A decoration line: pattern text, a blank and the coordinates, with leading blanks removed so
// that pattern 0 starts with the first number.
void writeDecoration(std::string_view pattern, const std::string& coordinates) {
    std::string line(pattern);
    line += ' ';
    line += coordinates;
    writeLine(StrNum::fitted(StrNum::trimLeft(line)));
}

// A closed box from (x1, ya) along ya to x2, to yb and back, stroked.
std::string boxPath(uint16_t x1, uint16_t ya, uint16_t x2, uint16_t yb) {
    std::string path;
    const std::pair<uint16_t, uint16_t> corners[] = {{x1, ya}, {x2, ya}, {x2, yb}, {x1, yb}, {x1, ya}};
    bool first = true;
    for (const auto& [x, y] : corners) {
        if (!first) path += ' ';
        appendNumber(path, x);
        path += ' ';
        appendNumber(path, y);
        path += first ? " m" : " l";
        first = false;
    }
    path += " S";
    return path;
}

std::string lineTo(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    std::string path;
    appendNumber(path, x1);
    path += ' ';
    appendNumber(path, y1);
    path += " m ";
    appendNumber(path, x2);
    path += ' ';
    appendNumber(path, y2);
    path += " l S";
    return path;
}

// A page title in the base font, centred by its bytes.
std::string plainTitleLine(std::string_view title, uint16_t width) {
    std::string shown = escapeText(StrNum::trimRight(StrNum::centreText(title, width, "")));
    // A compact line holds 255 characters: the title is cut between whole characters so that
    // its string closes within them.
    if constexpr (StrNum::compactBuild) shown.resize(StrNum::wholeEscapedPrefix(shown, StrNum::compactTextLimit - 3));
    return "(" + shown + ")'";
}

// Unicode text (/UTF8) into a content line, shown as the body shows its text: what the base
// font's encoding holds in its strings, the rest as glyph runs of the embedded fonts, in `style`
// (1 bold) at `size`.
void showUnicodeText(ContentLine& line, std::string_view text, std::string_view baseSelect, uint16_t size,
                     uint16_t style) {
    const auto shownByGlyphs = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 || byteSearch::isPicturedControl(b);
    };
    for (std::size_t at = 0; at < text.size();) {
        if (!shownByGlyphs(text[at])) {
            std::size_t run = at;
            while (run < text.size() && !shownByGlyphs(text[run])) ++run;
            line.toBase(baseSelect);
            line.text(escapeText(text.substr(at, run - at)));
            at = run;
            continue;
        }
        const pdf_shapedTextType& shaped = shapeText(text, at, style, size, encodingKind == 1, false);
        for (const pdf_glyphRunType& run : shaped.runs) line.glyphRun(run, baseSelect);
        at = shaped.end;
    }
    line.toBase(baseSelect);
}

// A page title of Unicode text (/UTF8): centred by the columns its characters take (the odd
// blank in front; a title wider than the line loses its end), in the title's size.
std::string unicodeTitleLine(std::string_view title, std::size_t width, uint16_t size) {
    std::size_t columns = 0;
    std::size_t end = 0;
    for (std::size_t at = 0; at < title.size();) {
        std::size_t next = at;
        const unsigned take = charColumns(decodeChar(title, next));
        if (columns + take > width) break;
        columns += take;
        at = end = next;
    }
    title = StrNum::trimRight(title.substr(0, end));
    const std::size_t total = width > columns ? width - columns : 0;
    static PieceText text;
    pdf_openLineType open;
    ContentLine line(text, open);
    line.text(std::string(total - total / 2, ' '));
    showUnicodeText(line, title, "/F1 " + StrNum::numberText(size) + " Tf", size, 0);
    line.finish(true);
    return std::string(text.view());
}

// The running header: the header stream of each page of the input being read, waiting for the
// input's page count (and with {sheets} every input's, for the document's).
struct pdf_headerInputType {
    uint64_t firstPage = 0;
    uint64_t pages = 0;
    std::string parts[3];  // with the input's fields filled in
};
AscendingList headerObjects;
uint64_t headerPagesInInput = 0;
std::vector<pdf_headerInputType> headerInputs;  // with {sheets}: until the document ends

bool headersWaitForDocument() {
    return holdsSheets(headerParts[0]) || holdsSheets(headerParts[1]) || holdsSheets(headerParts[2]);
}

// The advance of a text in the header's font, in thousandths of the font size: by the widths of
// the standard fonts' families (Courier's 600 for the rest), an embedded glyph at the columns it
// takes on the monospace grid.
uint64_t headerTextWidth(std::string_view text, const uint16_t* widths) {
    const auto advance = [&](unsigned char b) -> uint64_t { return widths != nullptr ? widths[b] : 600; };
    uint64_t total = 0;
    if (extraOptions.utf8 != 0 && !isAscii(text)) {
        for (std::size_t at = 0; at < text.size();) {
            const uint32_t cp = decodeChar(text, at);
            const int b = baseEncodingByte(cp, encodingKind == 1);
            total += b >= 0 ? advance(static_cast<unsigned char>(b)) : 600u * charColumns(cp);
        }
        return total;
    }
    for (const char c : text) total += advance(static_cast<unsigned char>(c));
    return total;
}

// How the header is drawn, the same on every page: its font, the widths of that font's family
// (none for Courier and the rest), its baseline.
struct pdf_headerLookType {
    uint16_t font = 1;
    uint16_t size = 10;
    const uint16_t* widths = nullptr;
    std::string select;
    uint64_t y = 0;
};

pdf_headerLookType headerLook() {
    const pdf_pageLayoutType& layout = pageLayout;
    pdf_headerLookType look;
    look.font = headerFontIndex();
    look.size = layout.titleFontSize;
    look.widths = fontWidths(look.font == 2 ? boldFaceOfBase() : fontName);
    look.select = "/F" + StrNum::numberText(look.font) + " " + StrNum::numberText(look.size) + " Tf";
    // It stands where a title would stand without it; a title goes one band lower.
    const int band = std::max(0, layout.paperHeight - layout.marginTop) - layout.areaTop;
    look.y = static_cast<uint64_t>(
        std::max(0, layout.areaTop + 2 * layout.rowGap + 6 + (pageTitle.empty() ? 0 : std::max(0, band))));
    return look;
}

// One part of the header as its stream shows it, before it is placed: the operators that show
// its text and its advance in points (nothing for an empty part).
struct pdf_headerPartType {
    std::string shown;
    int width = 0;
};

pdf_headerPartType headerPart(std::string_view text, const pdf_headerLookType& look) {
    pdf_headerPartType part;
    if (text.empty()) return part;
    part.width = static_cast<int>((headerTextWidth(text, look.widths) * look.size + 500) / 1000);
    if (extraOptions.utf8 != 0 && !isAscii(text)) {
        static PieceText shown;
        pdf_openLineType open;
        ContentLine content(shown, open);
        showUnicodeText(content, text, look.select, look.size, look.font == 2 ? 1 : 0);
        content.finish(true);
        part.shown = shown.view();
    } else {
        part.shown = "(" + escapeText(text) + ") Tj";
    }
    return part;
}

// The three parts on one baseline: the left one at the text area's left edge, the centre one in
// its middle, the right one ending at its right edge. A part that would run into the one before
// it (a long name) moves right to a blank's width past it, so that no text prints over other.
void appendHeaderLine(std::string& content, const pdf_headerPartType* const (&parts)[3], const pdf_headerLookType& look) {
    const pdf_pageLayoutType& layout = pageLayout;
    const int gap = (look.size * 600 + 500) / 1000;
    int end = -1;
    for (int k = 0; k < 3; ++k) {
        const pdf_headerPartType& part = *parts[k];
        if (part.shown.empty()) continue;
        int x = k == 0   ? layout.areaLeft
                : k == 1 ? (layout.areaLeft + layout.areaRight - part.width) / 2
                         : layout.areaRight - part.width;
        if (end >= 0) x = std::max(x, end + gap);
        x = std::max(0, x);
        content += "1 0 0 1 ";
        StrNum::appendNumber(content, static_cast<uint64_t>(x));
        content += ' ';
        StrNum::appendNumber(content, look.y);
        content += " Tm ";
        content += part.shown;
        content += '\r';
        end = x + part.width;
    }
}

// Writes the header streams of an input's pages, whose object numbers `objects` gives in order.
// Drawn before the page's contents, a stream leaves them only its font and leading, which they
// set before any text. A part without a page's field is put together once for the input.
void writeInputHeaders(const pdf_headerInputType& input, AscendingList::Reader& objects, uint64_t sheets) {
    const pdf_headerLookType look = headerLook();
    pdf_headerPartType fixed[3];
    pdf_headerPartType ofPage[3];
    const pdf_headerPartType* parts[3];
    bool perPage[3];
    for (int k = 0; k < 3; ++k) {
        perPage[k] = holdsPageFields(input.parts[k]);
        if (!perPage[k]) fixed[k] = headerPart(input.parts[k], look);
        parts[k] = perPage[k] ? &ofPage[k] : &fixed[k];
    }
    const std::string begin = "BT " + look.select + " 0 TL\r";
    std::string content;
    for (uint64_t page = 1; page <= input.pages; ++page) {
        for (int k = 0; k < 3; ++k) {
            if (perPage[k]) ofPage[k] = headerPart(pageFields(input.parts[k], page, input.firstPage + page - 1, sheets), look);
        }
        content = begin;
        appendHeaderLine(content, parts, look);
        content += "ET\r";
        writeStreamObject(objects.next(), "", content, extraOptions.compression, false);
    }
}

}  // namespace

void writePageStartFurniture() {
    const pdf_pageLayoutType& layout = pageLayout;
    const bool titleDue = !pageTitle.empty();
    const bool singleCell = layout.columns == 1 && layout.rows == 1;
    const bool borderDue = layout.borderMode == 2 && (layout.columnBorder == 0 || singleCell);
    if (!titleDue && !borderDue) return;

    uint16_t titleLeft = u16(layout.areaLeft - 2u);
    uint16_t titleRight = u16(layout.areaRight + 2u);
    if (layout.columnBorder != 0) {
        titleLeft = u16(layout.cells[1][1].left - 2u);
        titleRight = u16(layout.cells[layout.columns][layout.rows].right + 2u);
    }
    if (titleDue) DirectLine().text("/F1 ").num(layout.titleFontSize).text(" Tf").end();
    DirectLine()
        .text("1 0 0 1 ")
        .num(layout.areaLeft)
        .ch(' ')
        .num(u16(layout.areaTop + 2u * layout.rowGap + layout.titleLeading + 6u))
        .text(" Tm")
        .end();
    if (titleDue) {
        writeLine(StrNum::numberText(layout.titleLeading) + " TL");
        if (extraOptions.utf8 != 0 && !isAscii(pageTitle)) {
            writeLine(unicodeTitleLine(pageTitle, layout.areaCharsPerLine, layout.titleFontSize));
        } else {
            writeLine(plainTitleLine(pageTitle, layout.areaCharsPerLine));
        }
        const uint16_t y1 = u16(layout.areaTop + 4u + layout.rowGap);
        const uint16_t y2 = u16(layout.areaTop + 2u * layout.rowGap + 6u + layout.titleFontSize);
        writeLine(boxPath(titleLeft, y1, titleRight, y2));
    }
    if (borderDue) {
        writeDecoration(dashPatternText(layout.dashPattern),
                        boxPath(u16(layout.areaLeft - 2u), u16(layout.areaTop + 2u), u16(layout.areaRight + 2u),
                                u16(layout.areaBottom - 2u)));
    }
}

void writeCellFurniture(const pdf_cellType& c, uint16_t row) {
    const pdf_pageLayoutType& layout = pageLayout;
    if (layout.columnBorder != 0) {
        writeDecoration(dashPatternText(layout.dashPattern),
                        boxPath(u16(c.left - layout.insetLeft), u16(c.top + layout.insetTop), u16(c.right + layout.insetRight),
                                u16(c.bottom - layout.insetBottom)));
    } else if (layout.borderMode == 1) {
        // Splitters always use the same dash, whatever pattern is chosen for borders.
        const std::string_view splitterDash = dashPatternText(2);
        const uint16_t x = u16(c.right + layout.insetRight + layout.columnGap / 2u);
        const uint16_t y = u16(c.bottom - layout.insetBottom - layout.rowGap / 2u);
        writeDecoration(splitterDash, lineTo(x, u16(c.top + layout.insetTop + layout.rowGap / 2u), x, y));
        if (row < layout.rows) {
            writeDecoration(splitterDash, lineTo(u16(c.left - layout.insetLeft - layout.columnGap / 2u), y, x, y));
        }
    }
}

void headerLineDue(uint64_t object) {
    headerObjects.push(object);
    ++headerPagesInInput;
}

void beginInputFurniture() { headerPagesInInput = 0; }

void endInputFurniture() {
    if (extraOptions.runningHeader == 0) return;
    pdf_headerInputType input;
    input.firstPage = currentInput.firstPage;
    input.pages = headerPagesInInput;
    for (int part = 0; part < 3; ++part) input.parts[part] = inputFields(headerParts[part], currentInput, input.pages);
    headerPagesInInput = 0;
    if (headersWaitForDocument()) {
        headerInputs.push_back(std::move(input));
        return;
    }
    AscendingList::Reader objects(headerObjects);
    writeInputHeaders(input, objects, 0);
    headerObjects.clear();
}

void writeWaitingHeaders(uint64_t sheets) {
    if (headerInputs.empty()) return;
    AscendingList::Reader objects(headerObjects);
    for (const pdf_headerInputType& input : headerInputs) writeInputHeaders(input, objects, sheets);
    headerInputs.clear();
    headerObjects.clear();
}

void resetHeaders() {
    headerObjects.clear();
    headerPagesInInput = 0;
    headerInputs.clear();
}

void writePageNumbers(const AscendingList& pages, uint64_t pageCount) {
    if (extraOptions.pageNumbers == 0) return;
    const pdf_pageLayoutType& layout = pageLayout;
    // Centred in the bottom margin as the title is centred at the top: by characters, in the
    // base font at the title size, from the text area's left edge.
    const uint16_t y = u16(std::max(2, layout.marginBottom / 2 - layout.titleFontSize / 3));
    const std::string total = StrNum::numberText(pageCount);
    AscendingList::Reader page(pages);
    for (uint64_t k = 1; k <= pageCount; ++k) {
        const std::string label = "Page " + StrNum::numberText(k) + " of " + total;
        // Black, whatever colour the page's text ended in; a line of its own.
        const std::string content = "BT /F1 " + StrNum::numberText(layout.titleFontSize) + " Tf 0 0 0 rg 1 0 0 1 " +
                              StrNum::numberText(layout.areaLeft) + " " + StrNum::numberText(y) + " Tm (" +
                              escapeText(StrNum::trimRight(StrNum::centreText(label, layout.areaCharsPerLine, ""))) +
                              ") Tj ET\r";
        writeStreamObject(PageObjects{page.next()}.numberLine(), "", content, extraOptions.compression, false);
    }
}

std::string_view dashPatternText(uint8_t pattern) {
    static constexpr std::string_view patterns[] = {"", "[] 0 d", "[3] 0 d", "[2] 0 d", "[2 1] 0 d", "[3 5] 6 d",
                                                    "[2 3] 11 d"};
    return pattern < 7 ? patterns[pattern] : patterns[0];
}

}  // namespace pdfCmd
