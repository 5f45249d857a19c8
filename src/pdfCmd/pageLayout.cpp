#include "pageLayout.h"

#include <string>
#include <utility>

#include "docWriter.h"
#include "styler.h"

namespace pdfCmd {

std::vector<uint64_t> pageObjects(1, 0);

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

void writeFontSelect(uint16_t size) { DirectLine().text("/F1 ").num(size).text(" Tf").end(); }

void writePageStartDecorations() {
    const pdf_pageLayoutType& L = pageLayout;
    const bool titleDue = !pageTitle.empty();
    const bool singleCell = L.columns == 1 && L.rows == 1;
    const bool borderDue = L.borderMode == 2 && (L.columnBorder == 0 || singleCell);
    if (!titleDue && !borderDue) return;

    uint16_t titleLeft = u16(L.areaLeft - 2u);
    uint16_t titleRight = u16(L.areaRight + 2u);
    if (L.columnBorder != 0) {
        titleLeft = u16(L.cells[1][1].left - 2u);
        titleRight = u16(L.cells[L.columns][L.rows].right + 2u);
    }
    if (titleDue) writeFontSelect(L.titleFontSize);
    DirectLine()
        .text("1 0 0 1 ")
        .num(L.areaLeft)
        .ch(' ')
        .num(u16(L.areaTop + 2u * L.rowGap + L.titleLeading + 6u))
        .text(" Tm")
        .end();
    if (titleDue) {
        writeLine(StrNum::numberText(L.titleLeading) + " TL");
        const std::string centred = StrNum::centreText(pageTitle, L.areaCharsPerLine, "");
        std::string title = "(";
        std::string shown = escapeText(StrNum::trimRight(centred));
        // A compact line holds 255 characters: the title is cut between whole characters so that
        // its string closes within them.
        if constexpr (StrNum::compactBuild) shown.resize(StrNum::wholeEscapedPrefix(shown, StrNum::compactTextLimit - 3));
        title += shown;
        title += ")'";
        writeLine(title);
        const uint16_t y1 = u16(L.areaTop + 4u + L.rowGap);
        const uint16_t y2 = u16(L.areaTop + 2u * L.rowGap + 6u + L.titleFontSize);
        writeLine(boxPath(titleLeft, y1, titleRight, y2));
    }
    if (borderDue) {
        writeDecoration(dashPatternText(L.dashPattern),
                        boxPath(u16(L.areaLeft - 2u), u16(L.areaTop + 2u), u16(L.areaRight + 2u),
                                u16(L.areaBottom - 2u)));
    }
}

void writeCellDecorations(const pdf_cellType& c) {
    const pdf_pageLayoutType& L = pageLayout;
    if (L.columnBorder != 0) {
        writeDecoration(dashPatternText(L.dashPattern),
                        boxPath(u16(c.left - L.insetLeft), u16(c.top + L.insetTop), u16(c.right + L.insetRight),
                                u16(c.bottom - L.insetBottom)));
    } else if (L.borderMode == 1) {
        // Splitters always use the same dash, whatever pattern is chosen for borders.
        const std::string_view splitterDash = dashPatternText(2);
        const uint16_t x = u16(c.right + L.insetRight + L.columnGap / 2u);
        const uint16_t y = u16(c.bottom - L.insetBottom - L.rowGap / 2u);
        writeDecoration(splitterDash, lineTo(x, u16(c.top + L.insetTop + L.rowGap / 2u), x, y));
        if (L.cellRow < L.rows) {
            writeDecoration(splitterDash, lineTo(u16(c.left - L.insetLeft - L.columnGap / 2u), y, x, y));
        }
    }
}

}  // namespace

uint16_t leadingFor(uint16_t size) {
    const uint64_t s = size == 0 ? 10 : size;
    return u16(roundedQuotient(s * 29, 24));  // 14.5 / 12 = 29 / 24
}

uint16_t charsPerLineFor(uint16_t width) { return u16(roundedQuotient(uint64_t{width} * 23, 2) / 72); }

void computePageGeometry() {
    pdf_pageLayoutType& L = pageLayout;
    if (L.titleFontSize == 0) L.titleFontSize = 10;
    L.titleLeading = leadingFor(L.titleFontSize);
    if (L.fontSize == 0) L.fontSize = 10;
    L.leading = leadingFor(L.fontSize);

    L.areaBottom = L.marginBottom;
    if (!pageTitle.empty()) L.areaBottom = u16(L.areaBottom + roundedQuotient(uint64_t{L.titleLeading} * 3, 2));
    L.areaTop = clampedDifference(L.paperHeight, L.marginTop);
    L.areaLeft = L.marginLeft;
    L.areaRight = clampedDifference(L.paperWidth, L.marginRight);
    L.areaHeight = clampedDifference(int64_t{L.areaTop} + 1, L.areaBottom);
    L.areaWidth = clampedDifference(int64_t{L.areaRight} + 1, L.areaLeft);
    L.areaCharsPerLine = charsPerLineFor(L.areaWidth);

    if (L.columns == 0) L.columns = 1;
    if (L.columns > maxColumns) L.columns = maxColumns;
    if (L.rows == 0) L.rows = 1;
    if (L.rows > maxRows) L.rows = maxRows;

    if (L.columns == 1 && L.rows == 1) {
        pdf_cellType& c = L.cells[1][1];
        c.bottom = L.areaBottom;
        c.top = L.areaTop;
        c.left = L.areaLeft;
        c.right = L.areaRight;
        c.width = L.areaWidth;
        c.height = L.areaHeight;
        c.charsPerLine = L.areaCharsPerLine;
        return;
    }

    const uint16_t cellWidth =
        L.columns > 1 ? clampedDifference(L.areaWidth / L.columns, L.insetLeft + L.insetRight + L.columnGap)
                      : L.areaWidth;
    const uint16_t cellHeight =
        L.rows > 1 ? clampedDifference(L.areaHeight / L.rows, L.insetBottom + L.insetTop + L.rowGap) : L.areaHeight;
    const uint16_t x0 = u16(L.areaLeft + (L.columns > 1 ? L.insetLeft : 0u));
    const uint16_t y0 = u16(L.areaBottom + (L.rows > 1 ? L.insetBottom : 0u));
    const uint16_t stepX = u16(cellWidth + L.insetRight + L.columnGap + L.insetLeft);
    const uint16_t stepY = u16(cellHeight + L.insetTop + L.rowGap + L.insetBottom);

    for (unsigned j = 1; j <= L.rows; ++j) {
        for (unsigned i = 1; i <= L.columns; ++i) {
            pdf_cellType& c = L.cells[i][j];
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
    for (unsigned j = 1; j <= L.rows / 2u; ++j) {
        for (unsigned i = 1; i <= L.columns; ++i) std::swap(L.cells[i][j], L.cells[i][L.rows - j + 1]);
    }
}

namespace {

uint64_t streamStart = 0;  // the open page's content stream begins at this byte

}  // namespace

void beginPage() {
    pdf_pageLayoutType& L = pageLayout;
    ++L.pageCount;
    L.cellColumn = 0;
    L.cellRow = 0;
    newObject();
    const uint64_t page = objectCount;
    if (pageObjects.size() <= L.pageCount) pageObjects.resize(L.pageCount + 1, 0);
    pageObjects[L.pageCount] = page;
    DirectLine()
        .text("/Type/Page\r/Parent ")
        .ref(pagesObject)
        .text("\r/Resources ")
        .ref(resourcesObject)
        .text("\r/Contents ")
        .ref(page + 1)
        .text("\r>> endobj")
        .end();
    newObject();
    // PDF wants the "stream" keyword ended by CR LF (a lone CR is not allowed there).
    DirectLine().text("/Length ").ref(page + 2).text("\r>>\rstream\r\n").end(false);
    streamStart = bytesWritten;
    writeLine("BT");
    writePageStartDecorations();
    writeFontSelect(L.fontSize);
    nextCell();
    DirectLine().num(L.leading).text(" TL").end();
}

void nextCell() {
    pdf_pageLayoutType& L = pageLayout;
    ++L.cellColumn;
    if (L.cellColumn > L.columns) {
        L.cellColumn = 1;
        ++L.cellRow;
        if (L.cellRow > L.rows) {
            endPageObject();
            return;
        }
    }
    if (L.cellRow == 0) L.cellRow = 1;
    pdf_cellType& c = L.cells[L.cellColumn][L.cellRow];
    c.lineY = c.bottom;
    DirectLine().text("1 0 0 1 ").num(c.left).ch(' ').num(c.top).text(" Tm").end();
    writeCellDecorations(c);
}

void endPageObject() {
    writeLine("ET");
    const uint64_t length = bytesWritten - streamStart;
    writeLine("endstream\rendobj");
    ++objectCount;
    recordOffset(objectCount);
    DirectLine().num(objectCount).text(" 0 obj\r").num(length).text("\rendobj").end();
    pageLayout.cellColumn = 0;
    pageLayout.cellRow = 0;
}

pdf_cellType& lineCell() {
    pdf_pageLayoutType& L = pageLayout;
    if (L.cellColumn == 0) beginPage();
    return L.cells[L.cellColumn][L.cellRow];
}

bool advanceLine(pdf_cellType& cell) {
    const pdf_pageLayoutType& L = pageLayout;
    cell.lineY = static_cast<uint16_t>(cell.lineY + L.leading);
    // The full build compares without wrap-around; the compact build's sum is 16-bit.
    const uint32_t next = StrNum::compactBuild ? static_cast<uint16_t>(cell.lineY + L.leading)
                                               : uint32_t{cell.lineY} + L.leading;
    return next <= cell.top;
}

void finishPages() {
    // A document of no pages is refused by most readers: an empty input gives one blank page.
    if (pageLayout.pageCount == 0) beginPage();
    if (pageLayout.cellColumn >= 1) endPageObject();
}

std::string_view dashPatternText(uint8_t pattern) {
    static constexpr std::string_view patterns[] = {"", "[] 0 d", "[3] 0 d", "[2] 0 d", "[2 1] 0 d", "[3 5] 6 d",
                                                    "[2 3] 11 d"};
    return pattern < 7 ? patterns[pattern] : patterns[0];
}

void resetPages() {
    pageObjects.assign(1, 0);
    streamStart = 0;
}

}  // namespace pdfCmd
