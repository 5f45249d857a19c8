// Line numbers drawn as paths (/NUMX): the page shows them where /NUM puts them, and a reader's
// text (what a copy takes) holds the code lines alone, whole and in order.
#include <regex>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

// Code-like lines without a digit, so that any digit a reader gives came from the gutter; one
// line wide enough to be wrapped in two columns, and an empty one.
const std::string code =
    "int main(void) {\n"
    "    const char *name = \"prestal\";\n"
    "\n"
    "    if (name) { puts(name); puts(name); puts(name); puts(name); puts(name); puts(name); }\n"
    "    return EXIT_SUCCESS;\n"
    "}\n";

// The words of a text, in order, whatever the blanks and line ends between them.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string w; in >> w;) all.push_back(w);
    return all;
}

std::string joined(const std::vector<std::string>& words) {
    std::string all;
    for (const std::string& w : words) all += w;
    return all;
}

TEST(DrawnLineNumbers, ReadersGiveTheCodeAloneWholeAndInOrder) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::vector<std::vector<std::string>> optionSets = {
        {"/NUMX"},
        {"/NUMX", "/WW", "/C2"},
        {"/NUMX", "/UTF8"},
        {"/NUMX", "/S"},
        {"/NUMX", "/FHelvetica", "/WW", "/Z"},
    };
    const std::vector<std::string> expected = words(code);
    for (const std::vector<std::string>& options : optionSets) {
        SCOPED_TRACE(options.size() > 1 ? options[1] : options[0]);
        const Conversion run = convert(code, options);
        ASSERT_EQ(run.status, 0) << run.console;
        for (const std::string& text : {textOf(outPath(run)), mutoolTextOf(outPath(run))}) {
            EXPECT_EQ(text.find_first_of("0123456789"), std::string::npos) << text;
            // A wrapped line's pieces may part a word.
            EXPECT_EQ(joined(words(text)), joined(expected)) << text;
        }
    }
}

// Where pdftotext puts each word of page `page` of a PDF file: the word and its left and top edges.
std::vector<std::string> wordPlaces(const std::string& pdfPath, int page) {
    std::string xml;
    const std::string p = std::to_string(page);
    EXPECT_EQ(shell("pdftotext -bbox -f " + p + " -l " + p + " '" + pdfPath + "' -", xml), 0) << xml;
    std::vector<std::string> places;
    static const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator(); ++it) {
        places.push_back((*it)[3].str() + " at " + (*it)[1].str() + "," + (*it)[2].str());
    }
    return places;
}

// The words of a numbered page that are not its numbers.
std::vector<std::string> textWordsOf(const std::vector<std::string>& places) {
    std::vector<std::string> text;
    for (const std::string& w : places) {
        if (w.find_first_not_of("0123456789") != w.find(" at ")) text.push_back(w);
    }
    return text;
}

TEST(DrawnLineNumbers, TextStandsWhereNumberedTextStands) {
    if (compact) GTEST_SKIP() << "a full build option";
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"/C2", "/WW"}, std::vector<std::string>{"/S7"}}) {
        std::vector<std::string> drawnOptions = options, numberedOptions = options;
        drawnOptions.push_back("/NUMX");
        numberedOptions.push_back("/NUM");
        const Conversion drawn = convert(code, drawnOptions);
        const Conversion numbered = convert(code, numberedOptions);
        ASSERT_EQ(drawn.status, 0) << drawn.console;
        ASSERT_EQ(numbered.status, 0) << numbered.console;
        const std::vector<std::string> textWords = textWordsOf(wordPlaces(outPath(numbered), 1));
        ASSERT_FALSE(textWords.empty());
        EXPECT_EQ(wordPlaces(outPath(drawn), 1), textWords);
    }
}

TEST(DrawnLineNumbers, ProportionalTextStartsInOneColumn) {
    if (compact) GTEST_SKIP() << "a full build option";
    // The gutter is six digits and a blank wide, as the wrap reserves it (/NUM's own gutter is
    // as wide as its blanks and digits show in the font, which varies from line to line).
    const Conversion run = convert("a\nbb\nccc\n", {"/FTimes-Roman", "/NUMX"});
    ASSERT_EQ(run.status, 0) << run.console;
    const std::vector<std::string> places = wordPlaces(outPath(run), 1);
    ASSERT_EQ(places.size(), 3u);
    for (const std::string& place : places) EXPECT_NE(place.find(" at 53.0"), std::string::npos) << place;
}

TEST(DrawnLineNumbers, TextMovesRightWhenTheGutterGrows) {
    if (compact) GTEST_SKIP() << "a full build option";
    // Past line 999,999 the gutter takes a seventh digit column, and the text moves with it. The
    // documents are large: run here, and only their last page checked.
    const std::string folder = scratchFolder();
    std::string many;
    for (int k = 0; k < 1000005; ++k) many += "x\n";
    writeFile(folder + "/in.txt", many);
    std::string output;
    const std::string run = "cd '" + folder + "' && '" + std::string(PRESTAL_BINARY) + "' in.txt ";
    ASSERT_EQ(shell(run + "drawn.pdf /NUMX /Z", output), 0) << output;
    ASSERT_EQ(shell(run + "numbered.pdf /NUM /Z", output), 0) << output;
    const std::string pages = infoOf(folder + "/numbered.pdf", "Pages");
    ASSERT_EQ(infoOf(folder + "/drawn.pdf", "Pages"), pages);
    const int last = std::stoi(pages);
    const std::vector<std::string> textWords = textWordsOf(wordPlaces(folder + "/numbered.pdf", last));
    ASSERT_FALSE(textWords.empty());
    EXPECT_EQ(wordPlaces(folder + "/drawn.pdf", last), textWords);
    ASSERT_EQ(shell("cd '" + folder + "' && pdfseparate -f " + pages + " -l " + pages +
                        " drawn.pdf last.pdf && qpdf --check last.pdf",
                    output),
              0)
        << output;
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
}

TEST(DrawnLineNumbers, GutterShowsInkOnTheNumberedRowsOnly) {
    if (compact) GTEST_SKIP() << "a full build option";
    const Conversion drawn = convert(code, {"/NUMX"});
    const Conversion numbered = convert(code, {"/NUM"});
    ASSERT_EQ(drawn.status, 0) << drawn.console;
    const GreyPage a = greyPage(outPath(drawn), 144);
    const GreyPage b = greyPage(outPath(numbered), 144);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // The gutter is the left margin's 18 points and six digit columns (36 points). The drawn digits
    // are not the font's, so their dots differ, but the bands of inked rows match one to one.
    const auto inkedBands = [](const GreyPage& page) {
        std::vector<std::pair<std::size_t, std::size_t>> bands;
        bool inBand = false;
        for (std::size_t y = 0; y < page.height; ++y) {
            bool ink = false;
            for (std::size_t x = 36; x < 36 + 72; ++x) ink = ink || page.at(x, y) < 160;
            // A digit's thin stroke may leave a row or two blank inside its band.
            if (ink && (!inBand || y > bands.back().second + 3)) bands.emplace_back(y, y);
            if (ink) bands.back().second = y;
            inBand = inBand || ink;
        }
        return bands;
    };
    const auto drawnBands = inkedBands(a);
    const auto numberedBands = inkedBands(b);
    ASSERT_EQ(drawnBands.size(), numberedBands.size());
    // One band for each of the six input lines, the empty one too.
    EXPECT_EQ(drawnBands.size(), 6u);
    for (std::size_t k = 0; k < drawnBands.size(); ++k) {
        EXPECT_LE(drawnBands[k].first, numberedBands[k].second) << "band " << k;
        EXPECT_LE(numberedBands[k].first, drawnBands[k].second) << "band " << k;
    }
}

}  // namespace
