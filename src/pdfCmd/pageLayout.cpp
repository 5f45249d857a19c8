#include "pageLayout.h"

#include <algorithm>
#include <utility>

#include "gutterMarks.h"
#include "inputInfo.h"
#include "outputBuffer.h"
#include "pageFurniture.h"
#include "wrapMarks.h"

namespace pdfCmd {

AscendingList pageObjects;
PageObjects currentPage;
pdf_pagePlaceType pagePlace;

namespace {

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

// The word-wrap width of every cell, for the font size the text is shown at (after /L<n>), with
// room for the wrap marks when they are drawn. The cell stays 16 bytes, as the reading loop
// looks it up for every line.
void fitWrapColumns() {
    pdf_pageLayoutType& layout = pageLayout;
    for (unsigned i = 1; i <= layout.columns; ++i) {
        for (unsigned j = 1; j <= layout.rows; ++j) {
            pdf_cellType& c = layout.cells[i][j];
            c.charsPerLine = wrapColumnsFor(c.charsPerLine, layout.fontSize);
            if (extraOptions.wrapMarks != 0) c.charsPerLine = columnsBesideMark(c.charsPerLine, c.width, layout.fontSize);
        }
    }
}

// The room a title or the running header takes: its leading and a half, rounded.
uint16_t headerBand() { return u16(roundedQuotient(uint64_t{pageLayout.titleLeading} * 3, 2)); }

void writeFontSelect(uint16_t size) { DirectLine().text("/F1 ").num(size).text(" Tf").end(); }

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
    if (!pageTitle.empty()) layout.areaBottom = u16(layout.areaBottom + headerBand());
    layout.areaTop = clampedDifference(layout.paperHeight, layout.marginTop);
    // The running header takes a title line and a half at the top; a title box goes below it.
    if (extraOptions.runningHeader != 0) layout.areaTop = clampedDifference(layout.areaTop, headerBand());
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
    const pdf_pageLayoutType& layout = pageLayout;
    ++pagePlace.pageCount;
    pagePlace.cellColumn = 0;
    pagePlace.cellRow = 0;
    const bool numberLine = extraOptions.pageNumbers != 0;
    const bool headerLine = extraOptions.runningHeader != 0;
    currentPage.page = reserveObjects(PageObjects::countFor(numberLine, headerLine));
    if (currentInput.firstPage == 0) {
        currentInput.firstPage = pagePlace.pageCount;
        currentInput.firstPageObject = currentPage.page;
    }
    pageObjects.push(currentPage.page);
    if (headerLine) headerLineDue(currentPage.headerLine(numberLine));
    recordOffset(currentPage.page);
    DirectLine()
        .num(currentPage.page)
        .text(" 0 obj <<\r/Type/Page\r/Parent ")
        .ref(pagesObject)
        .text("\r/Resources ")
        .ref(resourcesObject)
        .text("\r/Contents ")
        .end(false);
    if (headerLine) {
        // The header is a stream of its own, written once its input's page count is known; drawn
        // first, so that the page's own colours and styles never carry into it.
        DirectLine().text("[ ").ref(currentPage.headerLine(numberLine)).ch(' ').ref(currentPage.contents()).end(false);
        if (numberLine) DirectLine().ch(' ').ref(currentPage.numberLine()).end(false);
        DirectLine().text(" ]\r>> endobj").end();
    } else if (numberLine) {
        // The page's number line is a stream of its own, written once the page count is known.
        DirectLine().text("[ ").ref(currentPage.contents()).ch(' ').ref(currentPage.numberLine()).text(" ]\r>> endobj").end();
    } else {
        DirectLine().ref(currentPage.contents()).text("\r>> endobj").end();
    }
    beginStreamObject(currentPage.contents(), extraOptions.compression);
    writeLine("BT");
    writePageStartFurniture();
    writeFontSelect(layout.fontSize);
    nextCell();
    DirectLine().num(layout.leading).text(" TL").end();
}

void nextCell() {
    const pdf_pageLayoutType& layout = pageLayout;
    pdf_pagePlaceType& place = pagePlace;
    ++place.cellColumn;
    if (place.cellColumn > layout.columns) {
        place.cellColumn = 1;
        ++place.cellRow;
        if (place.cellRow > layout.rows) {
            endPageObject();
            return;
        }
    }
    if (place.cellRow == 0) place.cellRow = 1;
    const pdf_cellType& c = currentCell();
    place.lineY = c.bottom;
    if (gutterMarksOn()) [[unlikely]] {
        // The drawn gutter leaves the text: its lines start after the gutter's width.
        DirectLine().text("1 0 0 1 ").text(gutterShiftText(c.left)).ch(' ').num(c.top).text(" Tm").end();
    } else {
        DirectLine().text("1 0 0 1 ").num(c.left).ch(' ').num(c.top).text(" Tm").end();
    }
    writeCellFurniture(c, place.cellRow);
}

void endPageObject() {
    writeLine("ET");
    writeGutterMarks();
    endStreamObject();
    pagePlace.cellColumn = 0;
    pagePlace.cellRow = 0;
}

pdf_cellType& lineCell() {
    if (pagePlace.cellColumn == 0) beginPage();
    return currentCell();
}

bool advanceLine(const pdf_cellType& cell) {
    const pdf_pageLayoutType& layout = pageLayout;
    const uint16_t lineY = pagePlace.lineY = static_cast<uint16_t>(pagePlace.lineY + layout.leading);
    // With /L<n> a cell holds n lines, however many more its height would take.
    if (extraOptions.linesPerCell != 0 && (lineY - cell.bottom) / layout.leading >= extraOptions.linesPerCell) {
        return false;
    }
    // The full build compares without wrap-around; the compact build's sum is 16-bit.
    const uint32_t next = StrNum::compactBuild ? static_cast<uint16_t>(lineY + layout.leading)
                                               : uint32_t{lineY} + layout.leading;
    return next <= cell.top;
}

void finishPages() {
    // A document of no pages is refused by most readers, and an input's outline entry needs a
    // page to lead to: an empty input gives one blank page.
    if (currentInput.firstPage == 0) beginPage();
    if (pagePlace.cellColumn >= 1) endPageObject();
    writeWaitingLengths();
}

void resetPages() {
    pageObjects.clear();
    currentPage = PageObjects{};
    pagePlace = {};
}

}  // namespace pdfCmd
