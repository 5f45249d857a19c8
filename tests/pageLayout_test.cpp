/*
 * Checks the arithmetic that places text on a page and the PDF lines written from it. The small
 * functions for leading, characters per line, wrap columns and dash patterns are called directly.
 * The geometry tests set options in the shared program state, call computePageGeometry and read
 * the results back from pageLayout and its cells. The page tests also collect the output in memory
 * and compare it line by line. There the order matters: state is reset and the output opened
 * first, then options are set, the geometry computed and the page begun.
 */
#include "pdfCmd/pageLayout.h"

#include "pdfCmd/docWriter.h"
#include "pdfCmd/objects.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/pageFurniture.h"
#include "testSupport.h"

using namespace pdfCmd;

TEST(LeadingFor, RoundsHalvesByBuild) {
    // The values fit size * 29 / 24 rounded to the nearest whole number, so 10 gives 12.08 and
    // then 12. Size 0 gets the leading of size 10.
    const std::pair<uint16_t, uint16_t> cases[] = {{1, 1},   {4, 5},   {6, 7},   {8, 10},  {9, 11},  {10, 12},
                                                   {11, 13}, {14, 17}, {16, 19}, {18, 22}, {20, 24}, {24, 29},
                                                   {36, 44}, {72, 87}, {0, 12}};
    for (const auto& [size, leading] : cases) EXPECT_EQ(leadingFor(size), leading) << size;
    // Sizes 12 and 60 fall exactly on a half, 14.5 and 72.5. The compact build rounds them up, the
    // other to the even neighbour. Size 36 gives 43.5, which is 44 either way.
    EXPECT_EQ(leadingFor(12), compact ? 15 : 14);
    EXPECT_EQ(leadingFor(60), compact ? 73 : 72);
    // The result 79188 does not fit in 16 bits, so what is expected is its remainder, 79188 -
    // 65536 = 13652.
    EXPECT_EQ(leadingFor(65535), static_cast<uint16_t>(79188));
}

TEST(CharsPerLineFor, ElevenAndAHalfPerInch) {
    // Widths are in points, 72 to the inch, and fractions are dropped: 577 * 11.5 / 72 is 92.16,
    // and 279 gives 44.56, which becomes 44.
    EXPECT_EQ(charsPerLineFor(577), 92);
    EXPECT_EQ(charsPerLineFor(279), 44);
    EXPECT_EQ(charsPerLineFor(578), 92);
    EXPECT_EQ(charsPerLineFor(0), 0);
    EXPECT_EQ(charsPerLineFor(65535), 10467);
}

TEST(WrapColumnsFor, SizeTenKeepsTheCountOtherSizesScaleIt) {
    struct Case {
        uint16_t chars, size, columns;
    };
    // The count is chars * 10 / size with the fraction dropped: 920 / 14 gives 65. Size 0 counts
    // as 10, and 104670 is held at 65535, the largest value that fits.
    const Case cases[] = {{92, 10, 92}, {92, 0, 92}, {92, 14, 65}, {92, 8, 115}, {92, 24, 38}, {44, 6, 73}, {0, 6, 0},
                          {10467, 1, 65535}};
    for (const Case& c : cases) EXPECT_EQ(wrapColumnsFor(c.chars, c.size), c.columns) << c.chars << " at " << c.size;
}

class Geometry : public StartUpState {};

TEST_F(Geometry, WrapWidthFollowsTheShrunkFont) {
    // 120 lines in 721 points: a leading of 6, and the font of 14 shrinks to it.
    pageLayout.fontSize = 14;
    extraOptions.linesPerCell = 120;
    computePageGeometry();
    EXPECT_EQ(pageLayout.fontSize, 6);
    EXPECT_EQ(pageLayout.cells[1][1].charsPerLine, 153);
    // computePageGeometry has written the shrunken size 6 back into pageLayout, so the second
    // layout starts from it, not from 14: 44 * 10 / 6 gives 73.
    extraOptions.linesPerCell = 0;
    pageLayout.columns = 2;
    computePageGeometry();
    EXPECT_EQ(pageLayout.cells[2][1].charsPerLine, 73);  // 44 at size 10
}

TEST_F(Geometry, SingleCellLetter) {
    computePageGeometry();
    const pdf_pageLayoutType& L = pageLayout;
    EXPECT_EQ(L.leading, 12);
    EXPECT_EQ(L.areaTop, 756);
    // Both edges belong to the area, so sizes are one more than the difference: 594 - 18 + 1 = 577
    // wide and 756 - 36 + 1 = 721 high.
    EXPECT_EQ(L.areaWidth, 577);
    EXPECT_EQ(L.areaHeight, 721);
    EXPECT_EQ(L.areaCharsPerLine, 92);
    const pdf_cellType& c = L.cells[1][1];
    EXPECT_EQ(c.bottom, 36);
    EXPECT_EQ(c.top, 756);
    EXPECT_EQ(c.left, 18);
    EXPECT_EQ(c.right, 594);
    EXPECT_EQ(c.charsPerLine, 92);
}

TEST_F(Geometry, TitleTakesRoomAtTheBottom) {
    // A title of one space is not empty, so it still takes its 18 points and moves the bottom from
    // 36 to 54.
    pageTitle = " ";
    computePageGeometry();
    EXPECT_EQ(pageLayout.areaBottom, 54);
    EXPECT_EQ(pageLayout.areaHeight, 703);
}

TEST_F(Geometry, TwoByTwoGridRowOneOnTop) {
    pageLayout.columns = 2;
    pageLayout.rows = 2;
    computePageGeometry();
    struct Expected {
        int i, j;
        uint16_t bottom, top, left, right;
    };
    // The first index is the column and the second the row, counted from the top. Neighbouring
    // cells lie 10 points apart, as from 299 to 309.
    const Expected cells[] = {{1, 1, 399, 749, 21, 299}, {2, 1, 399, 749, 309, 587},
                              {1, 2, 39, 389, 21, 299},  {2, 2, 39, 389, 309, 587}};
    for (const Expected& e : cells) {
        const pdf_cellType& c = pageLayout.cells[e.i][e.j];
        EXPECT_EQ(c.bottom, e.bottom);
        EXPECT_EQ(c.top, e.top);
        EXPECT_EQ(c.left, e.left);
        EXPECT_EQ(c.right, e.right);
        EXPECT_EQ(c.width, 279);
        EXPECT_EQ(c.height, 351);
        EXPECT_EQ(c.charsPerLine, 44);
    }
}

TEST_F(Geometry, ClampsAndDegenerateLayouts) {
    pageLayout.columns = 9;
    pageLayout.rows = 0;
    pageLayout.fontSize = 0;
    computePageGeometry();
    EXPECT_EQ(pageLayout.columns, 8);
    EXPECT_EQ(pageLayout.rows, 1);
    EXPECT_EQ(pageLayout.fontSize, 10);
    EXPECT_EQ(pageLayout.cells[1][1].top, 757);  // one row: areaTop + 1

    // The reset keeps the clamped values above from carrying over into the next layout.
    prestal::resetProgramState();
    pageLayout.paperWidth = 72;
    pageLayout.paperHeight = 72;
    pageLayout.columns = 8;
    pageLayout.rows = 4;
    pageTitle = "T";
    computePageGeometry();
    EXPECT_EQ(pageLayout.areaHeight, 0);  // the title is higher than the paper: no room, no wrap
    for (int i = 1; i <= 8; ++i) {
        for (int j = 1; j <= 4; ++j) {
            EXPECT_LE(pageLayout.cells[i][j].width, 1) << i << "," << j;
            EXPECT_EQ(pageLayout.cells[i][j].charsPerLine, 0);
        }
    }

    prestal::resetProgramState();
    pageLayout.paperWidth = 792;
    pageLayout.paperHeight = 612;
    computePageGeometry();
    EXPECT_EQ(pageLayout.areaTop, 576);
    EXPECT_EQ(pageLayout.areaRight, 774);
    EXPECT_EQ(pageLayout.areaWidth, 757);
    EXPECT_EQ(pageLayout.areaHeight, 541);
}

namespace {

class PageWriting : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        openMemoryOutput();
        // Five objects count as already made, so the page becomes object 6, its contents 7 and the
        // length object 8. No file header is written, which is why object 6 starts at offset 0.
        objectCount = 5;
        pagesObject = 3;
        resourcesObject = 5;
    }
    std::vector<std::string> pageLines() {
        computePageGeometry();
        beginPage();
        endPageObject();
        return splitLines(memoryOutput());
    }
};

}  // namespace

TEST_F(PageWriting, PlainPage) {
    // Lines are split at '\r', so the '\n' that ends "stream\r\n" stands before BT. The length of
    // 40 is the five lines from BT to ET with their line ends: 3 + 10 + 18 + 6 + 3.
    const std::vector<std::string> expected = {
        "6 0 obj <<", "/Type/Page", "/Parent 3 0 R", "/Resources 5 0 R", "/Contents 7 0 R", ">> endobj",
        "7 0 obj <<", "/Length 8 0 R", ">>", "stream", "\nBT", "/F1 10 Tf", "1 0 0 1 18 756 Tm", "12 TL", "ET",
        "endstream", "endobj", "8 0 obj", "40", "endobj"};
    EXPECT_EQ(pageLines(), expected);
    EXPECT_EQ(objectOffsets.offsetOf(6), 0u);
    EXPECT_EQ(objectCount, 8u);
    EXPECT_EQ(pagePlace.cellColumn, 0);
}

TEST_F(PageWriting, TitleAndDashedBorder) {
    // The title is centred in the 92 characters of the line: (92 - 6) / 2 gives 43 spaces.
    pageTitle = "Report";
    pageLayout.borderMode = 2;
    pageLayout.dashPattern = 2;
    const std::vector<std::string> lines = pageLines();
    const std::vector<std::string> expected = {
        "stream", "\nBT", "/F1 10 Tf", "1 0 0 1 18 782 Tm", "12 TL", "(" + std::string(43, ' ') + "Report)'",
        "16 764 m 596 764 l 596 780 l 16 780 l 16 764 l S", "[3] 0 d 16 758 m 596 758 l 596 52 l 16 52 l 16 758 l S",
        "/F1 10 Tf", "1 0 0 1 18 756 Tm", "12 TL", "ET"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.begin() + 21), expected);
}

TEST_F(PageWriting, TitleIsEscapedAndBlankTitleStillDrawn) {
    pageTitle = "a(b\\";
    std::vector<std::string> lines = pageLines();
    // Centring counts the four characters of the title itself, not the added backslashes: (92 - 4)
    // / 2 = 44.
    EXPECT_EQ(lines[14], "(" + std::string(44, ' ') + "a\\(b\\\\)'");
    SetUp();
    pageTitle = "   ";
    lines = pageLines();
    EXPECT_EQ(lines[14], "()'");
}

TEST_F(PageWriting, CellBordersAndSplitters) {
    pageLayout.columns = 2;
    pageLayout.rows = 2;
    pageLayout.columnBorder = 1;
    computePageGeometry();
    beginPage();
    // beginPage opens the first cell of the grid, so three more calls reach all four.
    for (int k = 0; k < 3; ++k) nextCell();
    endPageObject();
    std::vector<std::string> lines = splitLines(memoryOutput());
    // The box lies 3 points outside the cell on each side: 21 to 299 becomes 18 to 302.
    EXPECT_EQ(lines[13], "18 752 m 302 752 l 302 396 l 18 396 l 18 752 l S");

    SetUp();
    pageLayout.columns = 2;
    pageLayout.rows = 2;
    pageLayout.borderMode = 1;
    pageLayout.dashPattern = 5;  // splitters ignore the pattern
    computePageGeometry();
    beginPage();
    for (int k = 0; k < 3; ++k) nextCell();
    endPageObject();
    lines = splitLines(memoryOutput());
    // Splitters lie 5 points outside the cell, so 299 gives 304 and 399 gives 394. Each cell has a
    // line on its right, but only the upper row has one below, which makes six for this grid.
    const std::vector<std::string> expected = {
        "1 0 0 1 21 749 Tm",
        "[3] 0 d 304 754 m 304 394 l S",
        "[3] 0 d 16 394 m 304 394 l S",
        "12 TL",
        "1 0 0 1 309 749 Tm",
        "[3] 0 d 592 754 m 592 394 l S",
        "[3] 0 d 304 394 m 592 394 l S",
        "1 0 0 1 21 389 Tm",
        "[3] 0 d 304 394 m 304 34 l S",
        "1 0 0 1 309 389 Tm",
        "[3] 0 d 592 394 m 592 34 l S",
        "ET"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 12, lines.begin() + 24), expected);
}

TEST_F(PageWriting, PatternZeroBorderStartsWithItsNumber) {
    pageLayout.borderMode = 2;
    pageLayout.columnBorder = 1;
    const std::vector<std::string> lines = pageLines();
    EXPECT_EQ(lines[12], "16 758 m 596 758 l 596 34 l 16 34 l 16 758 l S");
    EXPECT_EQ(lines[15], "15 759 m 597 759 l 597 33 l 15 33 l 15 759 l S");
}

TEST_F(PageWriting, SingleCellSplitterIsOneVerticalLine) {
    pageLayout.borderMode = 1;
    const std::vector<std::string> lines = pageLines();
    EXPECT_EQ(lines[13], "[3] 0 d 599 761 m 599 31 l S");
    EXPECT_EQ(lines[14], "12 TL");
}

TEST(DashPatternText, SixPatterns) {
    const char* expected[] = {"", "[] 0 d", "[3] 0 d", "[2] 0 d", "[2 1] 0 d", "[3 5] 6 d", "[2 3] 11 d"};
    for (uint8_t n = 0; n < 7; ++n) EXPECT_EQ(dashPatternText(n), expected[n]);
}

TEST_F(PageWriting, OptionCombinations) {
    struct Case {
        const char* name;
        uint8_t borderMode, columnBorder;
        uint16_t grid;  // columns = rows = grid
        bool title;
        int boxes, splitters;
    };
    // Cell borders take the place of splitters, and in a grid of the page border too. With a
    // single cell both boxes are drawn. The title adds a box of its own.
    const Case cases[] = {
        {"/PB", 2, 0, 2, false, 1, 0},       {"/PBS", 1, 0, 2, false, 0, 6},     {"/CB", 0, 1, 2, false, 4, 0},
        {"/PB /CB grid", 2, 1, 2, false, 4, 0}, {"/PB /CB single", 2, 1, 1, false, 2, 0},
        {"/PBS /CB", 1, 1, 2, false, 4, 0},  {"/PT", 0, 0, 2, true, 1, 0},       {"/PT /PBS", 1, 0, 2, true, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        pageLayout.borderMode = c.borderMode;
        pageLayout.columnBorder = c.columnBorder;
        pageLayout.columns = pageLayout.rows = c.grid;
        if (c.title) pageTitle = "T";
        computePageGeometry();
        beginPage();
        while (pagePlace.cellColumn != 0) nextCell();
        int boxes = 0, splitters = 0;
        for (const std::string& line : splitLines(memoryOutput())) {
            if (line.size() < 4 || line.compare(line.size() - 4, 4, " l S") != 0) continue;
            int segments = 0;
            // A closed box has four " l " segments and a splitter one, so this count tells them
            // apart.
            for (std::size_t at = line.find(" l "); at != std::string::npos; at = line.find(" l ", at + 1)) ++segments;
            if (segments == 4) ++boxes;
            if (segments == 1 && line.rfind("[3] 0 d ", 0) == 0) ++splitters;
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(splitters, c.splitters);
    }
}
