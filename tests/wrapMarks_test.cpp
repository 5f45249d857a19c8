// Wrap marks (/WM) end to end: an arrow at the right edge of exactly the lines the word wrap
// cuts, "+" in the line-number gutter of their further pieces, and what readers make of both.
#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

const std::string arrow = "\xE2\x86\x92";  // what pdftotext reads for the mark: U+2192

std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

std::string rightTrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The document's lines as pdftotext -layout reads them, the blanks before a mark as one and
// form feeds and empty lines dropped.
std::vector<std::string> layoutLines(const Conversion& run) {
    std::string text;
    EXPECT_EQ(shell("pdftotext -layout '" + outPath(run) + "' -", text), 0) << text;
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
        line = rightTrimmed(line);
        if (line.size() >= arrow.size() && line.compare(line.size() - arrow.size(), arrow.size(), arrow) == 0) {
            line = rightTrimmed(line.substr(0, line.size() - arrow.size())) + " " + arrow;
        }
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<PlacedWord> placedWords(const Conversion& run) { return placedWordsOf(outPath(run)); }

std::string repeated(char c, std::size_t n) { return std::string(n, c); }

}  // namespace

// Letter paper, Courier 10: 92 columns, 85 after the gutter of /NUM.
TEST(WrapMarks, OnExactlyTheLinesTheWrapCuts) {
    if (compact) GTEST_SKIP() << "a full-build option";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        std::vector<std::string> lines;
    };
    const std::string b200 = repeated('b', 200);
    const Case cases[] = {
        {"a line as wide as the cell is not cut; a long one is, but not its last piece",
         {"/WW", "/WM"},
         "short\n" + repeated('a', 92) + "\n" + b200 + "\nend\n",
         {"short", repeated('a', 92), repeated('b', 92) + " " + arrow, repeated('b', 92) + " " + arrow, repeated('b', 16),
          "end"}},
        {"a piece that ends at a form feed is not marked",
         {"/WW", "/WM"},
         repeated('c', 50) + "\f" + repeated('d', 100) + "\n",
         {repeated('c', 50), repeated('d', 92) + " " + arrow, repeated('d', 8)}},
        {"numbered: + in the gutter of the pieces after a cut",
         {"/WW", "/WM", "/NUM"},
         "short\n" + b200 + "\n\nlast\n",
         {"1 short", "2 " + repeated('b', 85) + " " + arrow, "+ " + repeated('b', 85) + " " + arrow, "+ " + repeated('b', 30),
          "3", "4 last"}},
        {"the gutter after a form feed stays blank",
         {"/WW", "/WM", "/NUM"},
         repeated('c', 50) + "\f" + repeated('d', 100) + "\n",
         {"1 " + repeated('c', 50), "  " + repeated('d', 85) + " " + arrow, "+ " + repeated('d', 15)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion run = convert(c.input, c.options);
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(layoutLines(run), c.lines);
    }
}

// The mark stands at the right edge of its cell, clear of the text, at every layout; the line
// after it starts where its cell's lines start, and the style in force goes on after it.
TEST(WrapMarks, AtTheCellsRightEdgeClearOfTheText) {
    if (compact) GTEST_SKIP() << "a full-build option";
    std::string input;
    for (int k = 0; k < 30; ++k) {
        input += "Start " + repeated('w', k * 7) + " lorem ipsum dolor sit amet, consectetur " + repeated('m', 160) + "\n";
    }
    struct Layout {
        std::vector<std::string> options;
        std::size_t columns;
    };
    const Layout layouts[] = {{{}, 1},
                              {{"/FHelvetica"}, 1},
                              {{"/FTimes-Roman"}, 1},
                              {{"/C3"}, 3},
                              {{"/C2", "/FHelvetica", "/S14"}, 2},
                              {{"/S", "/NUM"}, 1},
                              {{"/S20", "/C2", "/CB"}, 2}};
    for (const Layout& layout : layouts) {
        std::vector<std::string> options = {"/WW", "/WM"};
        options.insert(options.end(), layout.options.begin(), layout.options.end());
        SCOPED_TRACE(::testing::PrintToString(options));
        const Conversion run = convert(input, options);
        ASSERT_EQ(run.status, 0) << run.console;
        const std::vector<PlacedWord> words = placedWords(run);
        std::vector<double> lineStarts;
        std::size_t marks = 0;
        for (std::size_t k = 0; k < words.size(); ++k) {
            const PlacedWord& w = words[k];
            if (w.text != arrow) {
                if (k == 0 || words[k - 1].text == arrow || words[k - 1].yMin != w.yMin || words[k - 1].xMax > w.xMin) {
                    lineStarts.push_back(w.xMin);
                }
                continue;
            }
            ++marks;
            EXPECT_LE(w.xMax, 612 - 18 + 0.5);
            for (const PlacedWord& other : words) {
                if (&other == &w || std::abs(other.yMin - w.yMin) > 3) continue;
                EXPECT_TRUE(other.xMax <= w.xMin || other.xMin >= w.xMax)
                    << other.text << " [" << other.xMin << ", " << other.xMax << "] under the mark [" << w.xMin << ", " << w.xMax << "]";
            }
        }
        EXPECT_GT(marks, 30u);
        // Lines start at their column's left edge, give or take a blank or a digit that begins
        // them: a line start moved by the mark would stand far to the right of it.
        std::sort(lineStarts.begin(), lineStarts.end());
        std::size_t edges = lineStarts.empty() ? 0 : 1;
        for (std::size_t k = 1; k < lineStarts.size(); ++k) edges += lineStarts[k] - lineStarts[k - 1] > 30 ? 1 : 0;
        EXPECT_EQ(edges, layout.columns) << ::testing::PrintToString(lineStarts);
    }
}

TEST(WrapMarks, TheStyleInForceGoesOnAfterTheMark) {
    if (compact) GTEST_SKIP() << "a full-build option";
    const Conversion run = convert("<B>" + repeated('b', 150) + "</B> " + repeated('p', 100) + "\n", {"/WW", "/WM", "/S"});
    ASSERT_EQ(run.status, 0) << run.console;
    std::vector<std::string> markLines;
    for (const std::string& line : firstPageStream(run.pdf)) {
        if (line.find("(\\325) Tj") != std::string::npos) markLines.push_back(line);
    }
    // Bold (/F2) goes on after the first cut, the regular face after the others (the cut at the
    // blank after "</B>", and in the p's); the symbol font follows the styler's four.
    ASSERT_EQ(markLines.size(), 3u);
    EXPECT_EQ(markLines[0].substr(0, 10), "/F5 10 Tf ");
    EXPECT_EQ(markLines[0].substr(markLines[0].size() - 10), " /F2 10 Tf");
    EXPECT_EQ(markLines[1].substr(markLines[1].size() - 10), " /F1 10 Tf");
    EXPECT_EQ(markLines[2].substr(markLines[2].size() - 10), " /F1 10 Tf");
    std::string fonts;
    ASSERT_EQ(shell("pdffonts '" + outPath(run) + "'", fonts), 0) << fonts;
    EXPECT_NE(fonts.find("ZapfDingbats"), std::string::npos) << fonts;
}

// The symbol font is declared for the marks (it is embedded nowhere); pdftotext reads each mark
// as U+2192 after the page's text, mutool as "¡" (the glyph name a161 read as a code) on a line
// of its own after the line it ends; both keep the text's lines in order.
TEST(WrapMarks, WhatTheReadersExtract) {
    if (compact) GTEST_SKIP() << "a full-build option";
    const Conversion run = convert("first " + repeated('f', 100) + "\nsecond\n", {"/WW", "/WM"});
    ASSERT_EQ(run.status, 0) << run.console;
    std::string fonts;
    ASSERT_EQ(shell("pdffonts '" + outPath(run) + "'", fonts), 0) << fonts;
    EXPECT_NE(fonts.find("ZapfDingbats"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" yes "), std::string::npos) << fonts;  // nothing embedded
    // Cut after "first " and in the f's.
    EXPECT_EQ(textOf(outPath(run)),
              "first\n" + repeated('f', 92) + "\n" + repeated('f', 8) + "\nsecond\n\n" + arrow + "\n" + arrow + "\n\n\f");
    const std::string mutool = mutoolTextOf(outPath(run));
    EXPECT_NE(mutool.find("first \n\xC2\xA1\n" + repeated('f', 92) + "\n\xC2\xA1\n" + repeated('f', 8) + "\nsecond\n"),
              std::string::npos)
        << mutool;
}

TEST(WrapMarks, RefusedWithoutWordWrap) {
    const std::string input = "text\n";
    const Conversion run = convertWith(&input, {"in.txt", "out.pdf", "/WM"});
    if (compact) {
        // Not an option of the compact build: ignored, as any argument it does not know.
        EXPECT_EQ(run.status, 0) << run.console;
        return;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, "prestal: /WM: /WM marks the lines the word wrap cuts, and needs /WW.\r\n");
    EXPECT_FALSE(run.pdfExists);
}
