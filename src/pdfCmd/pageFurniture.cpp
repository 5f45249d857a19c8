#include "pageFurniture.h"

#include <algorithm>
#include <string>
#include <utility>

#include "../_StrNum_.h"
#include "../byteSearch.h"
#include "contentLine.h"
#include "glyphRuns.h"
#include "objects.h"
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

// A page title of Unicode text (/UTF8): centred by the columns its characters take (the odd
// blank in front; a title wider than the line loses its end), shown as the body shows its text:
// what the base font's encoding holds in its strings, the rest as glyph runs of the embedded
// fonts, in the title's size.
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
    const std::string baseSelect = "/F1 " + StrNum::numberText(size) + " Tf";
    const auto shownByGlyphs = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 || byteSearch::isPicturedControl(b);
    };
    for (std::size_t at = 0; at < title.size();) {
        if (!shownByGlyphs(title[at])) {
            std::size_t run = at;
            while (run < title.size() && !shownByGlyphs(title[run])) ++run;
            line.toBase(baseSelect);
            line.text(escapeText(title.substr(at, run - at)));
            at = run;
            continue;
        }
        const pdf_shapedTextType& shaped = shapeText(title, at, 0, size, encodingKind == 1, false);
        for (const pdf_glyphRunType& run : shaped.runs) line.glyphRun(run, baseSelect);
        at = shaped.end;
    }
    line.toBase(baseSelect);
    line.finish(true);
    return std::string(text.view());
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

void beginInputFurniture() {}

void endInputFurniture() {}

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
