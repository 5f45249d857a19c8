// Listings and logs as people print them (full build): tab stops, page and line numbers,
// terminal text, and what the usage screen promises. The compact build ignores these options.
#include <algorithm>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

// pdftotext, pdffonts and the infoOf calls read the document from disk through this path, while
// the checks on content lines use the bytes held in run.pdf.
std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

// The text pdftotext reads from one page.
std::string pageText(const Conversion& run, int page) {
    std::string text;
    const std::string p = std::to_string(page);
    // Equal -f and -l values limit the output to one page, and "-" sends it to standard output.
    // The path stands in single quotes, so blanks in it are harmless but a single quote would end
    // it early. A failed run is recorded and the test goes on.
    EXPECT_EQ(shell("pdftotext -f " + p + " -l " + p + " '" + outPath(run) + "' -", text), 0) << text;
    return text;
}

// The content lines of every page that show text, in order ("T* " and the items).
std::vector<std::string> shownLines(const std::string& pdf) {
    std::vector<std::string> lines;
    for (const std::string& line : pdfLines(pdf)) {
        // A line with nothing to show may be written as "()'" instead of "T* " and items, so both
        // forms count; otherwise an empty line would vanish from the comparison.
        if (line.rfind("T* ", 0) == 0 || line == "()'") lines.push_back(line);
    }
    return lines;
}

// Each test asks this first, because GTEST_SKIP returns from the test before anything is
// converted.
bool fullBuild() { return !compact; }

}  // namespace

TEST(Printout, TabStopsAlignColumns) {
    if (!fullBuild()) GTEST_SKIP() << "a full build option";
    const std::string input = "a\tb\tc\nabcdefgh\tx\n\tlead\nab\t\tcd\n(\t)\n";
    struct TabCase {
        std::vector<std::string> options;
        std::vector<std::string> strings;
    };
    // A tab fills up to the next multiple of the stop, 8 by default: "a" gets 7 blanks, while
    // "abcdefgh" already stands on a stop and gets 8 more. An escaped parenthesis counts as one
    // column although it takes two bytes, so "(" also gets 7 blanks, or 3 with /T4.
    const TabCase cases[] = {
        {{"/HT"}, {"a       b       c", "abcdefgh        x", "        lead", "ab              cd", "\\(       \\)"}},
        {{"/HT", "/T4"}, {"a   b   c", "abcdefgh    x", "    lead", "ab      cd", "\\(   \\)"}},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.options.back());
        const Conversion run = convert(input, c.options);
        EXPECT_EQ(pageStrings(run.pdf), c.strings);
    }
}

TEST(Printout, TabbedLinesWrapWithinTheCell) {
    if (!fullBuild()) GTEST_SKIP() << "a full build option";
    // Tabs first, then word wrap: every piece fits the cell (53 characters in two columns), and
    // together the pieces hold the whole line, blanks and all. Long enough to come in parts.
    std::string line;
    for (int k = 0; k < 4000; ++k) line += "w" + std::to_string(k) + "\t";
    const Conversion run = convert(line + "\n", {"/HT", "/WW", "/C2"});
    std::string expanded;
    for (int k = 0; k < 4000; ++k) {
        const std::string word = "w" + std::to_string(k);
        // Every word with its blanks fills exactly 8 columns ("w0" takes 6 blanks, "w3999" takes
        // 3), so each word starts on a stop and its padding depends on its own length alone.
        expanded += word + std::string(8 - word.size() % 8, ' ');
    }
    std::string joined;
    std::size_t widest = 0;
    for (const std::string& shown : shownLines(run.pdf)) {
        // The words hold no parentheses or backslashes, so the body's size is its width in
        // columns. An empty line written as "()'" would be too short for this substr, which would
        // throw.
        const std::string body = shown.substr(4, shown.size() - 4 - 4);  // "T* (" ... ") Tj"
        widest = std::max(widest, body.size());
        joined += body;
    }
    EXPECT_EQ(joined, expanded);
    EXPECT_LE(widest, 53u);
}

TEST(Printout, EverySheetShowsItsPageNumber) {
    if (!fullBuild()) GTEST_SKIP() << "a full build option";
    std::string input;
    for (int k = 1; k <= 150; ++k) input += "line " + std::to_string(k) + "\n";
    struct PageCase {
        std::vector<std::string> options;
        int pages;
        const char* lastLine;  // the last text line of the first sheet: the cells lose no line
    };
    // One cell holds 60 lines, so 150 lines need 3 sheets. The second case has four cells of 28
    // lines, 112 on the first sheet, and leaves 38 for the second.
    const PageCase cases[] = {
        {{"/PN"}, 3, "line 60"},
        {{"/PN", "/C2", "/R2", "/PB", "/PTListing"}, 2, "line 112"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.options.size());
        const Conversion run = convert(input, c.options);
        // A wrong page count stops the test here, before pages that may not exist are read.
        ASSERT_EQ(infoOf(outPath(run), "Pages"), std::to_string(c.pages));
        for (int page = 1; page <= c.pages; ++page) {
            const std::string text = pageText(run, page);
            EXPECT_NE(text.find("Page " + std::to_string(page) + " of " + std::to_string(c.pages)), std::string::npos)
                << text;
        }
        EXPECT_NE(pageText(run, 1).find(c.lastLine), std::string::npos);
    }
}

TEST(Printout, LinesAreNumberedInAGutter) {
    if (!fullBuild()) GTEST_SKIP() << "a full build option";
    const std::string input =
        "first line\n\nthird line is long enough to be wrapped by word wrap in a narrow cell\n"
        "a form\ffeed\n\tTabbed\n";
    const Conversion run = convert(input, {"/NUM", "/WW", "/C3", "/HT"});
    // The gutter is 7 columns: the number right-aligned in 6, then a blank. An empty line still
    // gets its number, while wrapped pieces and the text after a form feed get 7 blanks instead.
    // Tab stops count from the text's start, so "Tabbed" follows the gutter by 8 blanks.
    const std::vector<std::string> expected = {
        "T* (     1 first line) Tj",      "T* (     2 ) Tj",
        "T* (     3 third line is long ) Tj", "T* (       enough to be wrapped ) Tj",
        "T* (       by word wrap in a ) Tj",  "T* (       narrow cell) Tj",
        "T* (     4 a form) Tj",          "T* (       feed) Tj",
        "T* (     5         Tabbed) Tj",
    };
    EXPECT_EQ(shownLines(run.pdf), expected);
    // A cell of 35 columns keeps 28 for the text.
    for (const std::string& line : shownLines(run.pdf)) EXPECT_LE(line.size() - 8, 35u) << line;
}

TEST(Printout, TerminalTextBecomesStyleAndColour) {
    if (!fullBuild()) GTEST_SKIP() << "a full build option";
    // The literal is split after \x07 because the "a" of "after" would otherwise be read as
    // another hex digit. A letter struck over itself means bold, one struck over an underscore
    // means underlined.
    const std::string log =
        "\x1b[1;31mERROR\x1b[0m: build failed\n"
        "\x1b[32mok\x1b[39m \x1b[38;5;208morange\x1b[m \x1b[38;2;10;20;30mrgb\x1b[0m \x1b[44mon blue\x1b[49m\n"
        "\x1b]0;a title\x07" "after a command \x1b[2Kand a cleared line\x1b(B\n"
        "N\bNA\bAM\bME\bE and _\bu_\bn_\bd_\be_\br\n"
        "<B>no tag</B>\n";
    const Conversion run = convert(log, {"/ANSI"});
    // Colours are divided by 255: 205 gives .8039. Palette entry 208 is 16 + 5*36 + 2*6, that is
    // 255, 135, 0, hence 1 .5294 0. The background change does not split "( on blue)", and each
    // line returns to /F1 and black before it ends.
    const std::vector<std::string> expected = {
        "T* /F2 10 Tf .803921568627451 0 0 rg (ERROR) Tj /F1 10 Tf 0 0 0 rg (: build failed) Tj",
        "T* 0 .803921568627451 0 rg (ok) Tj 0 0 0 rg ( ) Tj 1 .529411764705882 0 rg (orange) Tj 0 0 0 rg ( ) Tj "
        ".0392156862745098 .0784313725490196 .117647058823529 rg (rgb) Tj 0 0 0 rg ( on blue) Tj",
        "T* (after a command and a cleared line) Tj",
        "T* /F2 10 Tf (NAME) Tj /F1 10 Tf ( and ) Tj /F3 10 Tf (under) Tj /F1 10 Tf",
        "T* (<B>no tag</B>) Tj",
    };
    EXPECT_EQ(shownLines(run.pdf), expected);
    // The whole document is searched, so a control byte left outside the shown strings fails too.
    EXPECT_EQ(run.pdf.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.pdf.find('\b'), std::string::npos);
    std::string fonts;
    EXPECT_EQ(shell("pdffonts '" + outPath(run) + "'", fonts), 0);
    EXPECT_NE(fonts.find("Courier-Bold"), std::string::npos) << fonts;
    // With /S as well, tags are read too.
    const Conversion both = convert("\x1b[31mred\x1b[0m <B>bold</B>\n", {"/ANSI", "/S"});
    EXPECT_EQ(shownLines(both.pdf),
              std::vector<std::string>{"T* .803921568627451 0 0 rg (red) Tj 0 0 0 rg ( ) Tj /F2 10 Tf (bold) Tj /F1 10 Tf"});
}

TEST(Printout, WhatTheUsageScreenPromises) {
    if (!fullBuild()) GTEST_SKIP() << "a full build option";
    const std::string input = "one\ntwo\nthree\nfour\nfive\nsix\nseven\n";
    {
        const Conversion run = convert(input, {"/FWIN"});
        const std::vector<std::string> lines = pdfLines(run.pdf);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "/PageMode/FullScreen"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "/Type/Font/Subtype/Type1/Name/F1/BaseFont/Courier"), lines.end());
    }
    {
        // Three lines a cell: the leading fills the cell's 721 points, the font stays 10.
        const Conversion run = convert(input, {"/L3"});
        // Seven lines at three a cell make pages of 3, 3 and 1.
        EXPECT_EQ(infoOf(outPath(run), "Pages"), "3");
        const std::vector<std::string> lines = pdfLines(run.pdf);
        // 721 / 3 is 240.33, cut to whole points.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "240 TL"), lines.end());
        // Position 0 means that page 2 begins with the fourth line, with nothing before it.
        EXPECT_EQ(pageText(run, 2).find("four"), 0u);
        // So many lines that the leading is smaller than the font: the font shrinks to it.
        const Conversion dense = convert(input, {"/L200", "/S12"});
        const std::vector<std::string> denseLines = pdfLines(dense.pdf);
        // 721 / 200 is 3.6, cut to 3, which also overrides the 12 points asked for with /S12.
        EXPECT_NE(std::find(denseLines.begin(), denseLines.end(), "3 TL"), denseLines.end());
        EXPECT_NE(std::find(denseLines.begin(), denseLines.end(), "/F1 3 Tf"), denseLines.end());
    }
    {
        const Conversion run = convert(input, {"/DCmy (own) tool", "/DPsome producer"});
        // Parentheses delimit strings in a PDF, so this shows that those inside a value survive
        // being written and read back.
        EXPECT_EQ(infoOf(outPath(run), "Creator"), "my (own) tool");
        EXPECT_EQ(infoOf(outPath(run), "Producer"), "some producer");
    }
}

TEST(Printout, TheCompactBuildIgnoresTheOptions) {
    if (fullBuild()) GTEST_SKIP() << "the compact build";
    const std::string input = "a\tb\n\x1b[1mbold\x1b[0m\n";
    const Conversion plain = convert(input);
    const Conversion ignored = convert(input, {"/HT", "/PN", "/NUM", "/ANSI", "/L3", "/DCx", "/DPy"});
    // The comparison is with a plain run instead of fixed text: whatever this build makes of the
    // tab and escape bytes, the options must not change it.
    EXPECT_EQ(pdfLines(ignored.pdf), pdfLines(plain.pdf));
}
