// Terminal colours on paper (/ANSI, full build): backgrounds and reverse video drawn behind their
// text, light colours printed darker, escape sequences kept whole across the parts of a long
// line, and carriage-return lines showing what a terminal would show last. The pages are looked
// at as a reader draws them.
#include <cstdio>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

struct Rgb {
    int r = -1;
    int g = -1;
    int b = -1;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << ' ' << c.g << ' ' << c.b; }

// The colour pdftoppm draws, at 72 dots an inch (a dot a point), below the baseline of text line
// `line` (from 1) of a Letter page's single cell, in the middle of column `column` (from 0):
// where a background lies and letters without descenders leave no ink.
Rgb pixelAt(const Conversion& run, int page, int line, int column) {
    std::string output;
    const std::string image = run.folder + "/page";
    const std::string command = "pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                " -singlefile '" + outPath(run) + "' '" + image + "'";
    if (shell(command, output) != 0) return {};
    std::string ppm;
    if (!readFile(image + ".ppm", ppm)) return {};
    int width = 0;
    int height = 0;
    int depth = 0;
    int header = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &depth, &header) != 3) return {};
    const int x = 18 + 6 * column + 3;
    const int y = 792 - (756 - 12 * line) + 1;
    const std::size_t at = static_cast<std::size_t>(header + 1) + 3 * (static_cast<std::size_t>(y) * width + x);
    if (at + 3 > ppm.size()) return {};
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(ppm[at + k]); };
    return {byte(0), byte(1), byte(2)};
}

const Rgb paper{255, 255, 255};

}  // namespace

TEST(TerminalColours, BackgroundsLieBehindTheirRuns) {
    if (compact) GTEST_SKIP() << "a full build option";
    std::string pageTurn = "\x1b[41mA\n";
    for (int k = 0; k < 60; ++k) pageTurn += "B\n";
    pageTurn += "\x1b[1mC\n";
    struct Spot {
        int page;
        int line;
        int column;
        Rgb colour;
    };
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> options;
        std::vector<Spot> spots;
    };
    const Case cases[] = {
        {"white on red", "\x1b[37;41mFAIL\x1b[0m ok\n", {"/ANSI"},
         {{1, 1, 0, {205, 0, 0}}, {1, 1, 3, {205, 0, 0}}, {1, 1, 4, paper}, {1, 2, 0, paper}}},
        {"reverse video", "on \x1b[7mREVERSED\x1b[27m off\n", {"/ANSI"},
         {{1, 1, 1, paper}, {1, 1, 3, {0, 0, 0}}, {1, 1, 10, {0, 0, 0}}, {1, 1, 11, paper}}},
        {"256 and true colours", "\x1b[48;5;21mAB\x1b[48;2;0;128;0mCD\x1b[49mEF\n", {"/ANSI"},
         {{1, 1, 1, {0, 0, 255}}, {1, 1, 2, {0, 128, 0}}, {1, 1, 4, paper}}},
        {"carried to the next line", "\x1b[44mONE\nTWO\x1b[0m THREE\n", {"/ANSI"},
         {{1, 1, 2, {0, 0, 238}}, {1, 2, 0, {0, 0, 238}}, {1, 2, 2, {0, 0, 238}}, {1, 2, 4, paper}}},
        {"wide characters take two columns", "\x1b[41m\xE6\xBC\xA2\xE5\xAD\x97\x1b[0m|\n", {"/ANSI", "/UTF8"},
         {{1, 1, 0, {205, 0, 0}}, {1, 1, 3, {205, 0, 0}}, {1, 1, 5, paper}}},
        // 92 columns to a line: the run is cut hard after 92 of its letters.
        {"a rectangle for each piece of a wrapped run",
         "\x1b[42m" + std::string(100, 'W') + " " + std::string(20, 'X') + "\x1b[0m tail\n", {"/ANSI", "/WW"},
         {{1, 1, 50, {0, 205, 0}}, {1, 1, 91, {0, 205, 0}}, {1, 2, 28, {0, 205, 0}}, {1, 2, 30, paper}}},
        {"with line numbers the gutter stays clear", "\x1b[41mNUMBERED\n", {"/ANSI", "/NUM"},
         {{1, 1, 2, paper}, {1, 1, 8, {205, 0, 0}}}},
        {"a new page starts on white until the next sequence", pageTurn, {"/ANSI"},
         {{1, 1, 0, {205, 0, 0}}, {1, 60, 0, {205, 0, 0}}, {2, 1, 0, paper}, {2, 2, 0, {205, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion run = convert(c.input, c.options);
        ASSERT_EQ(run.status, 0) << run.console;
        for (const Spot& spot : c.spots) {
            EXPECT_EQ(pixelAt(run, spot.page, spot.line, spot.column), spot.colour)
                << "page " << spot.page << " line " << spot.line << " column " << spot.column;
        }
    }
}

TEST(TerminalColours, TheTextStaysOnTopAndReadsBack) {
    if (compact) GTEST_SKIP() << "a full build option";
    const Conversion run = convert("\x1b[37;41mFAIL\x1b[0m: 2 tests, \x1b[7mreverse\x1b[0m\n", {"/ANSI"});
    const std::vector<std::string> stream = firstPageStream(run.pdf);
    // The rectangles first, in a text object's pause, then the line's text.
    ASSERT_GE(stream.size(), 2u);
    const std::string& drawing = stream[stream.size() - 3];
    EXPECT_EQ(drawing,
              "ET q .803921568627451 0 0 rg 18 741 24 12 re f 0 0 0 rg 108 741 42 12 re f Q BT 1 0 0 1 18 756 Tm");
    EXPECT_EQ(stream[stream.size() - 2],
              "T* .898039215686275 .898039215686275 .898039215686275 rg (FAIL) Tj 0 0 0 rg (: 2 tests, ) Tj 1 1 1 rg "
              "(reverse) Tj 0 0 0 rg");
    EXPECT_EQ(textOf(outPath(run)), "FAIL: 2 tests, reverse\n\n\f");
}

TEST(TerminalColours, LightColoursOfAHighlighterPrintDarker) {
    if (compact) GTEST_SKIP() << "a full build option";
    // Pygments' monokai style is made for dark terminals: most of its text is white or light grey.
    const std::string source = "int main(void) {\n    return 42; /* done */\n}\n";
    const std::string folder = scratchFolder();
    writeFile(folder + "/t.c", source);
    std::string highlighted;
    ASSERT_EQ(shell("pygmentize -f terminal256 -O style=monokai '" + folder + "/t.c'", highlighted), 0) << highlighted;
    ASSERT_NE(highlighted.find("\x1b[38;5;"), std::string::npos);
    const Conversion run = convert(highlighted, {"/ANSI"});
    EXPECT_EQ(textOf(outPath(run)), textOf(outPath(convert(source))));
    // Every text colour is readable on paper: luminance at most 0.8 (and some were lighter).
    std::size_t colours = 0;
    for (const std::string& line : firstPageStream(run.pdf)) {
        for (std::size_t at = line.find(" rg"); at != std::string::npos; at = line.find(" rg", at + 1)) {
            double rgb[3] = {};
            const std::size_t start = line.rfind(' ', line.rfind(' ', line.rfind(' ', at - 1) - 1) - 1);
            ASSERT_EQ(std::sscanf(line.c_str() + (start == std::string::npos ? 0 : start), "%lf %lf %lf", &rgb[0], &rgb[1],
                                  &rgb[2]),
                      3)
                << line;
            EXPECT_LE(0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2], 0.8) << line;
            ++colours;
        }
    }
    EXPECT_GT(colours, 3u);
    EXPECT_NE(run.pdf.find(".349019607843137 .349019607843137 .349019607843137 rg"), std::string::npos);
}

TEST(TerminalColours, SequencesStayWholeAcrossTheLinesParts) {
    if (compact) GTEST_SKIP() << "a full build option";
    // A line shown in parts of 64 KiB: a sequence, or an overstrike, where the first part ends.
    for (const std::size_t before : {65530, 65533, 65534, 65535}) {
        SCOPED_TRACE(before);
        const std::string tail = " tail" + std::string(70000, 'b') + "\n";
        const Conversion run = convert(std::string(before, 'a') + "\x1b[31;43mRED\x1b[0m" + tail, {"/ANSI"});
        ASSERT_EQ(run.status, 0) << run.console;
        const std::string text = wholeTextOf(outPath(run));
        EXPECT_EQ(text.find("31"), std::string::npos);
        EXPECT_NE(text.find("aRED tailb"), std::string::npos);
        EXPECT_NE(run.pdf.find(".803921568627451 0 0 rg (RED) Tj"), std::string::npos);
        // The background of the part after the cut: its rectangle, and the text position given back.
        const std::string x = std::to_string(18 + 6 * before);
        EXPECT_NE(run.pdf.find("ET q .803921568627451 .803921568627451 0 rg " + x + " 741 18 12 re f Q BT 1 0 0 1 18 744 Tm"),
                  std::string::npos);

        const Conversion struck = convert(std::string(before, 'a') + "B\bB" + tail, {"/ANSI"});
        ASSERT_EQ(struck.status, 0) << struck.console;
        EXPECT_NE(wholeTextOf(outPath(struck)).find("aB tailb"), std::string::npos);
        EXPECT_NE(struck.pdf.find("/F2 10 Tf (B) Tj /F1 10 Tf"), std::string::npos);
        EXPECT_EQ(struck.pdf.find('\b'), std::string::npos);
    }
}

TEST(TerminalColours, CarriageReturnsShowWhatATerminalShowsLast) {
    if (compact) GTEST_SKIP() << "a full build option";
    // A carriage return ending the input's first block of 256 KiB, before a LF or a text.
    const std::string first = "first\n";
    const std::string filler(256 * 1024 - first.size() - 1, 'a');
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> options;
        std::string text;  // as pdftotext reads it
    };
    const Case cases[] = {
        {"progress", "Downloading  10%\rDownloading  50%\rDownloading 100%\nnext\n", {}, "Downloading 100%\nnext\n"},
        {"a shorter text overwrites the start", "abcdef\rXY\n", {}, "XYcdef\n"},
        {"the stretches left show from the latest", "aaaaaaaa\rbbbb\rcc\n", {}, "ccbbaaaa\n"},
        {"a line that starts with one", "\rstart\r\nend\r", {}, "start\nend\n"},
        {"CR LF across the blocks", first + filler + "\r\nnext\n", {}, first + filler + "\nnext\n"},
        {"a CR across the blocks", first + filler + "\rXY\n", {}, first + "XY" + filler.substr(2) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.push_back("/ANSI");
        const Conversion run = convert(c.input, options);
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(wholeTextOf(outPath(run)), c.text + "\f");
    }
    // Each character keeps the colour it was written in, and the colours after the line are
    // those the whole line left.
    const Conversion coloured = convert("\x1b[31mred\r\x1b[42mGR\x1b[34m\nafter\n", {"/ANSI"});
    const std::vector<std::string> stream = firstPageStream(coloured.pdf);
    ASSERT_GE(stream.size(), 5u);
    const std::vector<std::string> last(stream.end() - 5, stream.end() - 1);
    const std::vector<std::string> expected = {
        "ET q 0 .803921568627451 0 rg 18 741 12 12 re f Q BT 1 0 0 1 18 756 Tm",
        "T* .803921568627451 0 0 rg (GR) Tj 0 0 .933333333333333 rg .803921568627451 0 0 rg (d) Tj 0 0 .933333333333333 rg",
        "ET q 0 .803921568627451 0 rg 18 729 30 12 re f Q BT 1 0 0 1 18 744 Tm",
        "T* (after) Tj",
    };
    EXPECT_EQ(last, expected);
    // Tab stops count from the line's start again after a carriage return.
    const Conversion tabbed = convert("abcdefghij\rX\tY\n", {"/ANSI", "/HT"});
    EXPECT_EQ(pageStrings(tabbed.pdf), std::vector<std::string>{"X       Yj"});
}
