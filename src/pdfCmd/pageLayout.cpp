#include "pageLayout.h"

#include <algorithm>
#include <string>
#include <utility>

#include "textShow.h"
#include "unicodeFonts.h"
#include "unicodeText.h"

namespace pdfCmd {

AscendingList pageObjects;
PageObjects currentPage;

namespace {

using StrNum::appendNumber;

// num / den rounded to the nearest integer; an exact half goes to the even integer (the compact
// build takes it away from zero).
uint64_t roundedQuotient(uint64_t num, uint64_t den) {
    uint64_t q = num / den;
    const uint64_t twiceRest = (num % den) * 2;
    if (twiceRest > den || (twiceRest == den && (StrNum::compactBuild || q % 2 == 1))) ++q;
    return q;
}

uint16_t u16(uint64_t value) { return static_cast<uint16_t>(value); }

// A difference of lengths, never below zero: a degenerate layout shrinks to nothing instead of
// wrapping round to a huge size.
uint16_t clampedDifference(int64_t a, int64_t b) { return a > b ? u16(static_cast<uint64_t>(a - b)) : 0; }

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

// With /L<n>: the leading that puts n lines in a cell (every cell has the same height), and a
// font no larger than the leading.
void fitLinesPerCell() {
    pdf_pageLayoutType& layout = pageLayout;
    const uint16_t n = extraOptions.linesPerCell;
    if (n == 0) return;
    const pdf_cellType& c = layout.cells[1][1];
    const uint16_t height = clampedDifference(c.top, c.bottom);
    layout.leading = std::max<uint16_t>(1, static_cast<uint16_t>(height / n));
    if (layout.leading < layout.fontSize) layout.fontSize = layout.leading;
}

// The word-wrap width of every cell, for the font size the text is shown at (after /L<n>). The
// cell stays 16 bytes, as the reading loop looks it up for every line.
void fitWrapColumns() {
    pdf_pageLayoutType& layout = pageLayout;
    for (unsigned i = 1; i <= layout.columns; ++i) {
        for (unsigned j = 1; j <= layout.rows; ++j) {
            pdf_cellType& c = layout.cells[i][j];
            c.charsPerLine = wrapColumnsFor(c.charsPerLine, layout.fontSize);
        }
    }
}

// A page title of Unicode text (/UTF8): centred by the columns its characters take (the odd
// blank in front; a title wider than the line loses its end), what the base font's encoding
// holds in its strings, the rest as glyphs of the embedded fonts.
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
    std::string line = "T* (" + std::string(total - total / 2, ' ');
    bool inString = true;
    uint16_t font = 0;  // the embedded font in force, 0: the base font
    uint8_t scale = 0;  // the horizontal scale in force, 0: none
    const std::string baseSelect = "/F1 " + StrNum::numberText(size) + " Tf";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::size_t at = 0; at < title.size();) {
        const uint32_t cp = decodeChar(title, at);
        const int b = baseEncodingByte(cp, encodingKind == 1);
        const unicodeFonts::Glyph glyph = b >= 0 ? unicodeFonts::Glyph{} : unicodeFonts::glyphFor(cp, 0, charColumns(cp));
        if (glyph.font == 0) {
            if (!inString) {
                line += scale != 0 ? "> Tj 100 Tz" : "> Tj";
                scale = 0;
                line += (font != 0 ? " " + baseSelect : std::string()) + " (";
            }
            if (font != 0) font = 0;
            inString = true;
            const char c = b >= 0 ? static_cast<char>(b) : '?';
            if (c == '(' || c == ')' || c == '\\') line += '\\';
            line += c;
            continue;
        }
        if (inString || glyph.font != font || glyph.scale != scale) {
            line += inString ? ") Tj" : "> Tj";
            // A glyph wider than its columns is narrowed to them, as in the text.
            if (glyph.scale != scale) {
                line += " " + StrNum::numberText(glyph.scale != 0 ? glyph.scale : 100) + " Tz";
                scale = glyph.scale;
            }
            if (glyph.font != font) line += " /U" + StrNum::numberText(glyph.font) + " " + StrNum::numberText(size) + " Tf";
            line += " <";
            font = glyph.font;
            inString = false;
        }
        for (int shift = 12; shift >= 0; shift -= 4) line += hex[(glyph.id >> shift) & 15];
    }
    line += inString ? ") Tj" : "> Tj";
    if (scale != 0) line += " 100 Tz";
    if (font != 0) line += " " + baseSelect;
    return line;
}

void writeFontSelect(uint16_t size) { DirectLine().text("/F1 ").num(size).text(" Tf").end(); }

void writePageStartDecorations() {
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
    if (titleDue) writeFontSelect(layout.titleFontSize);
    DirectLine()
        .text("1 0 0 1 ")
        .num(layout.areaLeft)
        .ch(' ')
        .num(u16(layout.areaTop + 2u * layout.rowGap + layout.titleLeading + 6u))
        .text(" Tm")
        .end();
    if (titleDue && extraOptions.utf8 != 0 && !isAscii(pageTitle)) {
        writeLine(StrNum::numberText(layout.titleLeading) + " TL");
        writeLine(unicodeTitleLine(pageTitle, layout.areaCharsPerLine, layout.titleFontSize));
        const uint16_t y1 = u16(layout.areaTop + 4u + layout.rowGap);
        const uint16_t y2 = u16(layout.areaTop + 2u * layout.rowGap + 6u + layout.titleFontSize);
        writeLine(boxPath(titleLeft, y1, titleRight, y2));
    } else if (titleDue) {
        writeLine(StrNum::numberText(layout.titleLeading) + " TL");
        const std::string centred = StrNum::centreText(pageTitle, layout.areaCharsPerLine, "");
        std::string title = "(";
        std::string shown = escapeText(StrNum::trimRight(centred));
        // A compact line holds 255 characters: the title is cut between whole characters so that
        // its string closes within them.
        if constexpr (StrNum::compactBuild) shown.resize(StrNum::wholeEscapedPrefix(shown, StrNum::compactTextLimit - 3));
        title += shown;
        title += ")'";
        writeLine(title);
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

void writeCellDecorations(const pdf_cellType& c) {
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
        if (layout.cellRow < layout.rows) {
            writeDecoration(splitterDash, lineTo(u16(c.left - layout.insetLeft - layout.columnGap / 2u), y, x, y));
        }
    }
}

}  // namespace

uint16_t leadingFor(uint16_t size) {
    const uint64_t s = size == 0 ? 10 : size;
    return u16(roundedQuotient(s * 29, 24));  // 14.5 / 12 = 29 / 24
}

uint16_t charsPerLineFor(uint16_t width) { return u16(roundedQuotient(uint64_t{width} * 23, 2) / 72); }

uint16_t wrapColumnsFor(uint16_t charsPerLine, uint16_t fontSize) {
    // 11.5 characters per inch is Courier 10 with room to spare; the characters grow with the
    // size, so the count shrinks by the same ratio and the room stays.
    const uint64_t size = fontSize == 0 ? 10 : fontSize;
    return static_cast<uint16_t>(std::min<uint64_t>(uint64_t{charsPerLine} * 10 / size, 65535));
}

void computePageGeometry() {
    pdf_pageLayoutType& layout = pageLayout;
    if (layout.titleFontSize == 0) layout.titleFontSize = 10;
    layout.titleLeading = leadingFor(layout.titleFontSize);
    if (layout.fontSize == 0) layout.fontSize = 10;
    layout.leading = leadingFor(layout.fontSize);

    layout.areaBottom = layout.marginBottom;
    if (!pageTitle.empty()) layout.areaBottom = u16(layout.areaBottom + roundedQuotient(uint64_t{layout.titleLeading} * 3, 2));
    layout.areaTop = clampedDifference(layout.paperHeight, layout.marginTop);
    layout.areaLeft = layout.marginLeft;
    layout.areaRight = clampedDifference(layout.paperWidth, layout.marginRight);
    layout.areaHeight = clampedDifference(int64_t{layout.areaTop} + 1, layout.areaBottom);
    layout.areaWidth = clampedDifference(int64_t{layout.areaRight} + 1, layout.areaLeft);
    layout.areaCharsPerLine = charsPerLineFor(layout.areaWidth);

    if (layout.columns == 0) layout.columns = 1;
    if (layout.columns > maxColumns) layout.columns = maxColumns;
    if (layout.rows == 0) layout.rows = 1;
    if (layout.rows > maxRows) layout.rows = maxRows;

    if (layout.columns == 1 && layout.rows == 1) {
        pdf_cellType& c = layout.cells[1][1];
        c.bottom = layout.areaBottom;
        c.top = layout.areaTop;
        c.left = layout.areaLeft;
        c.right = layout.areaRight;
        c.width = layout.areaWidth;
        c.height = layout.areaHeight;
        c.charsPerLine = layout.areaCharsPerLine;
        fitLinesPerCell();
        fitWrapColumns();
        return;
    }

    const uint16_t cellWidth =
        layout.columns > 1 ? clampedDifference(layout.areaWidth / layout.columns, layout.insetLeft + layout.insetRight + layout.columnGap)
                      : layout.areaWidth;
    const uint16_t cellHeight =
        layout.rows > 1 ? clampedDifference(layout.areaHeight / layout.rows, layout.insetBottom + layout.insetTop + layout.rowGap) : layout.areaHeight;
    const uint16_t x0 = u16(layout.areaLeft + (layout.columns > 1 ? layout.insetLeft : 0u));
    const uint16_t y0 = u16(layout.areaBottom + (layout.rows > 1 ? layout.insetBottom : 0u));
    const uint16_t stepX = u16(cellWidth + layout.insetRight + layout.columnGap + layout.insetLeft);
    const uint16_t stepY = u16(cellHeight + layout.insetTop + layout.rowGap + layout.insetBottom);

    for (unsigned j = 1; j <= layout.rows; ++j) {
        for (unsigned i = 1; i <= layout.columns; ++i) {
            pdf_cellType& c = layout.cells[i][j];
            c.bottom = u16(y0 + (j - 1) * stepY);
            c.top = u16(c.bottom + cellHeight);
            c.left = u16(x0 + (i - 1) * stepX);
            c.right = u16(c.left + cellWidth);
            c.width = u16(c.right - c.left + 1u);
            c.height = u16(c.top - c.bottom + 1u);
            c.charsPerLine = charsPerLineFor(c.width);
        }
    }
    // Row 1 becomes the top row: the text runs along the top row first.
    for (unsigned j = 1; j <= layout.rows / 2u; ++j) {
        for (unsigned i = 1; i <= layout.columns; ++i) std::swap(layout.cells[i][j], layout.cells[i][layout.rows - j + 1]);
    }
    fitLinesPerCell();
    fitWrapColumns();
}

void beginPage() {
    pdf_pageLayoutType& layout = pageLayout;
    ++layout.pageCount;
    layout.cellColumn = 0;
    layout.cellRow = 0;
    const bool numberLine = extraOptions.pageNumbers != 0;
    currentPage.page = reserveObjects(PageObjects::countFor(numberLine));
    pageObjects.push(currentPage.page);
    recordOffset(currentPage.page);
    DirectLine()
        .num(currentPage.page)
        .text(" 0 obj <<\r/Type/Page\r/Parent ")
        .ref(pagesObject)
        .text("\r/Resources ")
        .ref(resourcesObject)
        .text("\r/Contents ")
        .end(false);
    if (numberLine) {
        // The page's number line is a stream of its own, written once the page count is known.
        DirectLine().text("[ ").ref(currentPage.contents()).ch(' ').ref(currentPage.numberLine()).text(" ]\r>> endobj").end();
    } else {
        DirectLine().ref(currentPage.contents()).text("\r>> endobj").end();
    }
    beginStreamObject(currentPage.contents(), extraOptions.compression);
    writeLine("BT");
    writePageStartDecorations();
    writeFontSelect(layout.fontSize);
    nextCell();
    DirectLine().num(layout.leading).text(" TL").end();
}

void nextCell() {
    pdf_pageLayoutType& layout = pageLayout;
    ++layout.cellColumn;
    if (layout.cellColumn > layout.columns) {
        layout.cellColumn = 1;
        ++layout.cellRow;
        if (layout.cellRow > layout.rows) {
            endPageObject();
            return;
        }
    }
    if (layout.cellRow == 0) layout.cellRow = 1;
    pdf_cellType& c = layout.cells[layout.cellColumn][layout.cellRow];
    c.lineY = c.bottom;
    DirectLine().text("1 0 0 1 ").num(c.left).ch(' ').num(c.top).text(" Tm").end();
    writeCellDecorations(c);
}

void endPageObject() {
    writeLine("ET");
    endStreamObject();
    pageLayout.cellColumn = 0;
    pageLayout.cellRow = 0;
}

pdf_cellType& lineCell() {
    pdf_pageLayoutType& layout = pageLayout;
    if (layout.cellColumn == 0) beginPage();
    return layout.cells[layout.cellColumn][layout.cellRow];
}

bool advanceLine(pdf_cellType& cell) {
    const pdf_pageLayoutType& layout = pageLayout;
    cell.lineY = static_cast<uint16_t>(cell.lineY + layout.leading);
    // With /L<n> a cell holds n lines, however many more its height would take.
    if (extraOptions.linesPerCell != 0 && (cell.lineY - cell.bottom) / layout.leading >= extraOptions.linesPerCell) {
        return false;
    }
    // The full build compares without wrap-around; the compact build's sum is 16-bit.
    const uint32_t next = StrNum::compactBuild ? static_cast<uint16_t>(cell.lineY + layout.leading)
                                               : uint32_t{cell.lineY} + layout.leading;
    return next <= cell.top;
}

void finishPages() {
    // A document of no pages is refused by most readers: an empty input gives one blank page.
    if (pageLayout.pageCount == 0) beginPage();
    if (pageLayout.cellColumn >= 1) endPageObject();
    writeWaitingLengths();
}

void writePageNumbers() {
    if (extraOptions.pageNumbers == 0) return;
    const pdf_pageLayoutType& layout = pageLayout;
    // Centred in the bottom margin as the title is centred at the top: by characters, in the
    // base font at the title size, from the text area's left edge.
    const uint16_t y = u16(std::max(2, layout.marginBottom / 2 - layout.titleFontSize / 3));
    const std::string total = StrNum::numberText(layout.pageCount);
    AscendingList::Reader pages(pageObjects);
    for (uint64_t k = 1; k <= layout.pageCount; ++k) {
        const std::string label = "Page " + StrNum::numberText(k) + " of " + total;
        // Black, whatever colour the page's text ended in; a line of its own.
        const std::string content = "BT /F1 " + StrNum::numberText(layout.titleFontSize) + " Tf 0 0 0 rg 1 0 0 1 " +
                              StrNum::numberText(layout.areaLeft) + " " + StrNum::numberText(y) + " Tm (" +
                              escapeText(StrNum::trimRight(StrNum::centreText(label, layout.areaCharsPerLine, ""))) +
                              ") Tj ET\r";
        writeStreamObject(PageObjects{pages.next()}.numberLine(), "", content, extraOptions.compression, false);
    }
}

std::string_view dashPatternText(uint8_t pattern) {
    static constexpr std::string_view patterns[] = {"", "[] 0 d", "[3] 0 d", "[2] 0 d", "[2 1] 0 d", "[3 5] 6 d",
                                                    "[2 3] 11 d"};
    return pattern < 7 ? patterns[pattern] : patterns[0];
}

void resetPages() {
    pageObjects.clear();
    currentPage = PageObjects{};
}

}  // namespace pdfCmd
