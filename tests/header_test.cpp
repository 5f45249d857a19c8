// The running header (/H, /HL, /HC, /HR, full build): what each sheet's header line says, where
// it stands beside the title and the text, its font, and the fields refused.
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

// Numbered lines "1" to "n".
std::string numberedLines(int n) {
    std::string text;
    for (int k = 1; k <= n; ++k) text += std::to_string(k) + "\n";
    return text;
}

// The time 2026-12-25 14:03:30 of this machine's zone, as the header shows it in local time.
std::time_t christmasAfternoon() {
    std::tm parts{};
    parts.tm_year = 2026 - 1900;
    parts.tm_mon = 11;
    parts.tm_mday = 25;
    parts.tm_hour = 14;
    parts.tm_min = 3;
    parts.tm_sec = 30;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

// An input file of a given name in a folder of its own, modified at `modified`; gives its path.
std::string inputFile(const std::string& name, const std::string& text, std::time_t modified) {
    const std::string path = scratchFolder() + "/" + name;
    writeFile(path, text);
    const struct utimbuf times = {modified, modified};
    EXPECT_EQ(::utime(path.c_str(), &times), 0);
    return path;
}

// A run on an input file (its path first, out.pdf in the run's folder), expected to succeed.
Conversion convertFile(const std::string& path, std::vector<std::string> options) {
    options.insert(options.begin(), {path, "out.pdf"});
    const Conversion run = convertWith(nullptr, options);
    EXPECT_EQ(run.status, 0) << run.console;
    return run;
}

// The lines of a page as pdftotext -layout reads them, runs of blanks made one, empty lines left out.
std::vector<std::string> pageLines(const Conversion& run, int page) {
    std::string text;
    EXPECT_EQ(shell("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                        outPath(run) + "' -",
                    text),
              0)
        << text;
    std::vector<std::string> lines;
    static const std::regex blanks(" +");
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = std::regex_replace(text.substr(start, end - start), blanks, " ");
        while (!line.empty() && (line.front() == ' ' || line.front() == '\f')) line.erase(0, 1);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<PlacedWord> firstPageWords(const Conversion& run) { return placedWordsOf(outPath(run)); }

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(Header, NamesTheInputItsTimeAndPageNofMOnEverySheet) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::string path = inputFile("listing.c", numberedLines(130), christmasAfternoon());
    const Conversion run = convertFile(path, {"/H"});
    ASSERT_EQ(infoOf(outPath(run), "Pages"), "3");
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const std::vector<std::string> lines = pageLines(run, page);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], path + " 2026-12-25 14:03 Page " + std::to_string(page) + " of 3");
    }
    // The text area loses the header's line: 58 lines to a page, as with a title.
    const std::vector<std::string> first = pageLines(run, 1);
    EXPECT_EQ(first.size(), 1u + 58u);
    EXPECT_EQ(first.back(), "58");
    EXPECT_EQ(pageLines(run, 2)[1], "59");
}

TEST(Header, FieldsFillTheThreeParts) {
    if (compact) GTEST_SKIP() << "a full build option";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string secondPageHeader;  // "@" stands for the input's path as given
    };
    const Case cases[] = {
        {"each part set", {"/HL{base}", "/HC{page}/{pages}", "/HR{sheet} of {sheets} at {time} on {date}"},
         "a{page}.txt 2/3 2 of 3 at 14:03 on 2026-12-25"},
        {"one part set, the others as /H gives them", {"/HR[{file}]"}, "@ 2026-12-25 14:03 [@]"},
        {"a part emptied", {"/H", "/HC", "/HLleft"}, "left Page 2 of 3"},
        {"braces that make no field are text", {"/HL{base", "/HC}{", "/HR"}, "{base }{"},
        {"with page numbers and compression", {"/HC{sheets}", "/PN", "/Z"}, "@ 3 Page 2 of 3"},
        // Parts too long for their places follow one another, a blank apart, and do not overlap.
        {"long parts", {"/HC{base}{base}", "/HRend"}, "@ a{page}.txta{page}.txt end"},
    };
    // A name holding a field's text is shown as it is.
    const std::string path = inputFile("a{page}.txt", numberedLines(130), christmasAfternoon());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion run = convertFile(path, c.options);
        std::string expected = c.secondPageHeader;
        for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@', at + path.size())) {
            expected.replace(at, 1, path);
        }
        const std::vector<std::string> lines = pageLines(run, 2);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], expected);
    }
}

TEST(Header, AnUnknownFieldIsRefusedBeforeAnythingIsWritten) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::string input = "text\n";
    for (const char* option : {"/HL{name}", "/HC{Page}", "/HR{page} {x y}", "/hl{sheets}{pagex}"}) {
        SCOPED_TRACE(option);
        const Conversion run = convertWith(&input, {"in.txt", "out.pdf", option});
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(run.pdfExists);
        const std::string typed = option;
        const std::string field = typed.substr(typed.rfind('{'));
        EXPECT_NE(run.console.find(typed + ": "), std::string::npos) << run.console;
        EXPECT_NE(run.console.find("not " + field + "."), std::string::npos) << run.console;
    }
}

TEST(Header, StandsAboveTheTitleBoxAndSpansTheTextArea) {
    if (compact) GTEST_SKIP() << "a full build option";
    for (const std::string font : {"/FCourier", "/FHelvetica"}) {
        SCOPED_TRACE(font);
        const std::string path = inputFile("in.txt", numberedLines(10), christmasAfternoon());
        const Conversion run = convertFile(path, {"/H", "/PTThe title", "/HLleft", "/HCcentre", "/HRright", font});
        const std::vector<PlacedWord> words = firstPageWords(run);
        const auto find = [&](const std::string& text) {
            for (const PlacedWord& w : words) {
                if (w.text == text) return w;
            }
            ADD_FAILURE() << text << " not on the page";
            return PlacedWord{};
        };
        const PlacedWord left = find("left"), centre = find("centre"), right = find("right"), title = find("title");
        // Letter with 18-point margins: the text area runs from 18 to 594, its middle at 306.
        EXPECT_NEAR(left.xMin, 18, 1);
        EXPECT_NEAR((centre.xMin + centre.xMax) / 2, 306, 2);
        EXPECT_NEAR(right.xMax, 594, 2);
        // Top down: the header, the title, the text; the header on one baseline.
        EXPECT_NEAR(left.yMin, right.yMin, 0.5);
        EXPECT_LT(left.yMin + 10, title.yMin);
        EXPECT_LT(title.yMin + 10, find("1").yMin);
    }
    // With a title as well the text area loses both lines: 57 to a page.
    const std::string path = inputFile("in.txt", numberedLines(60), christmasAfternoon());
    const Conversion run = convertFile(path, {"/H", "/PTThe title"});
    EXPECT_EQ(pageLines(run, 1).back(), "57");
}

TEST(Header, OncePerSheetOfAGrid) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::string path = inputFile("grid.txt", numberedLines(150), christmasAfternoon());
    const Conversion run = convertFile(path, {"/H", "/C2", "/R2", "/CB", "/HR{sheet}/{sheets}"});
    const std::string pages = infoOf(outPath(run), "Pages");
    ASSERT_EQ(pages, "2");
    const std::string text = textOf(outPath(run));
    EXPECT_EQ(count(text, "1/2"), 1u);
    EXPECT_EQ(count(text, "2/2"), 1u);
    EXPECT_EQ(count(text, "grid.txt"), 2u);
}

TEST(Header, ShowsInTheBoldFaceOfTheBaseFont) {
    if (compact) GTEST_SKIP() << "a full build option";
    struct Case {
        std::vector<std::string> options;
        const char* boldFace;  // nullptr: the base font shows it
    };
    const Case cases[] = {
        {{}, "/BaseFont/Courier-Bold"},
        {{"/FTimes-Roman"}, "/BaseFont/Times-Bold"},
        {{"/FHelvetica", "/TT"}, "/BaseFont/Helvetica,Bold"},
        {{"/S"}, "/BaseFont/Courier-Bold"},  // the styler's bold, declared once
        {{"/FCourier-Bold"}, nullptr},
        {{"/FSymbol"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? std::string("Courier") : c.options[0]);
        std::vector<std::string> options = c.options;
        options.push_back("/H");
        const Conversion run = convert("text\n", options);
        if (c.boldFace != nullptr) {
            EXPECT_EQ(count(run.pdf, std::string(c.boldFace) + "\r"), 1u);
            EXPECT_EQ(count(run.pdf, "BT /F2 10 Tf 0 TL"), 1u);
        } else {
            EXPECT_EQ(count(run.pdf, "BT /F1 10 Tf 0 TL"), 1u);
            EXPECT_EQ(count(run.pdf, "/F2 "), 0u);
        }
    }
}

TEST(Header, AUnicodeNameShowsWithUtf8) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::string name = "caf\xC3\xA9-\xE6\xBC\xA2\xE5\xAD\x97.txt";  // café-漢字.txt
    const std::string path = inputFile(name, "text\n", christmasAfternoon());
    const Conversion run = convertFile(path, {"/H", "/UTF8", "/HL{base}", "/HR{base}"});
    const std::vector<std::string> lines = pageLines(run, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], name + " 2026-12-25 14:03 " + name);
    // The right part ends at the text area's edge, its wide characters counted at two columns.
    const std::vector<PlacedWord> words = firstPageWords(run);
    ASSERT_FALSE(words.empty());
    double rightmost = 0;
    for (const PlacedWord& w : words) rightmost = std::max(rightmost, w.xMax);
    EXPECT_NEAR(rightmost, 594, 3);
}

TEST(Header, StandardInputShowsTheTimeOfTheRun) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::string folder = scratchFolder();
    writeFile(folder + "/in.txt", "from a pipe\n");
    const auto today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        localtime_r(&now, &parts);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
        return std::string(text);
    };
    const std::string before = today();
    std::string console;
    ASSERT_EQ(shell("cd '" + folder + "' && " PRESTAL_BINARY " - out.pdf /H /HR{date} < in.txt", console), 0) << console;
    const std::string after = today();
    Conversion run;
    run.folder = folder;
    const std::vector<std::string> lines = pageLines(run, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].rfind("- " + before + " ", 0) == 0 || lines[0].rfind("- " + after + " ", 0) == 0) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 10), lines[0].substr(2, 10));
}

TEST(Header, TheCompactBuildIgnoresIt) {
    if (!compact) GTEST_SKIP() << "the compact build's behaviour";
    const std::string text = numberedLines(70);
    const Conversion plain = convert(text);
    const Conversion headed = convert(text, {"/H", "/HL{nope}", "/HRright"});
    EXPECT_EQ(pdfLines(headed.pdf), pdfLines(plain.pdf));
}
