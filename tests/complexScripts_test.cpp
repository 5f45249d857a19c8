// Text of the scripts that are shaped or run right to left (/UTF8, full build): what readers read
// back is the text in its own order, the faces are embedded as subsets with a map back to the
// text, a right-to-left line stands at the right of its cell, and the word wrap keeps words whole.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

// The text without blanks, line ends, the direction marks poppler puts around right-to-left
// text (U+202A to U+202E) and the replacement character mupdf gives a glyph that stands for no
// character (the second part of a two-part vowel sign).
std::string bare(const std::string& text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if (b <= ' ') continue;
        if (text.compare(k, 2, "\xE2\x80") == 0 && k + 2 < text.size() &&
            static_cast<unsigned char>(text[k + 2]) >= 0xAA && static_cast<unsigned char>(text[k + 2]) <= 0xAE) {
            k += 2;
            continue;
        }
        if (text.compare(k, 3, "\xEF\xBF\xBD") == 0) {
            k += 2;
            continue;
        }
        out += text[k];
    }
    return out;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

TEST(ComplexScripts, ReadersReadTheTextInItsOwnOrderFromEmbeddedSubsets) {
    if (compact) GTEST_SKIP() << "a full build option";
    struct Case {
        const char* what;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"Arabic with a number", "\xD9\x84\xD8\xAF\xD9\x8A \x33 \xD9\x83\xD8\xAA\xD8\xA8 \xD9\x81\xD9\x8A \xD8\xA7\xD9\x84\xD8\xA8\xD9\x8A\xD8\xAA"},
        {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D"},
        {"English with an Arabic word", "the word \xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8 means book"},
        {"Hindi", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 \xE0\xA4\xA6\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA4\xBF\xE0\xA4\xAF\xE0\xA4\xBE"},
        {"Bengali", "\xE0\xA6\xAC\xE0\xA6\xBE\xE0\xA6\x82\xE0\xA6\xB2\xE0\xA6\xBE \xE0\xA6\xAD\xE0\xA6\xBE\xE0\xA6\xB7\xE0\xA6\xBE"},
        {"Tamil", "\xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF\xE0\xAE\xB4\xE0\xAF\x8D \xE0\xAE\xAE\xE0\xAF\x8A\xE0\xAE\xB4\xE0\xAE\xBF"},
        {"Thai", "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A"},
        {"Khmer", "\xE1\x9E\x81\xE1\x9F\x92\xE1\x9E\x98\xE1\x9F\x82\xE1\x9E\x9A"},
        {"Latin with combining marks", "Cafe\xCC\x81 n\xCC\x83o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Conversion run = convert(c.line + "\n", {"/UTF8"});
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(bare(textOf(outPath(run))), bare(c.line));
        EXPECT_EQ(bare(mutoolTextOf(outPath(run))), bare(c.line));
        // Every embedded face is a subset with a map back to the text.
        std::string fonts;
        ASSERT_EQ(shell("pdffonts '" + outPath(run) + "'", fonts), 0);
        std::istringstream rows(fonts);
        int embedded = 0;
        for (std::string row; std::getline(rows, row);) {
            if (row.find("CID TrueType") == std::string::npos) continue;
            ++embedded;
            EXPECT_NE(row.find("yes yes yes"), std::string::npos) << row;
        }
        EXPECT_GE(embedded, 1) << fonts;
    }
}

TEST(ComplexScripts, ARightToLeftLineStandsAtTheRightOfItsCell) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    const Conversion run = convert("left\n" + hebrew + "\n", {"/UTF8"});
    ASSERT_EQ(run.status, 0) << run.console;
    const std::vector<PlacedWord> words = placedWordsOf(outPath(run));
    ASSERT_FALSE(words.empty());
    // Letter paper, the text area's 18-point margins: the Hebrew word (which pdftotext may take
    // letter by letter, as it is written in its own order) ends near the right one, the English
    // one begins at the left one.
    double right = 0;
    double hebrewLeft = 612;
    for (const PlacedWord& w : words) {
        if (w.text == "left") continue;
        right = std::max(right, w.xMax);
        hebrewLeft = std::min(hebrewLeft, w.xMin);
    }
    EXPECT_GT(right, 540);
    EXPECT_LT(right, 612 - 18 + 0.5);
    EXPECT_GT(hebrewLeft, 500);
    EXPECT_NEAR(words.front().xMin, 18, 1);
}

TEST(ComplexScripts, TheWordWrapKeepsShapedWordsWhole) {
    if (compact) GTEST_SKIP() << "a full build option";
    std::string line;
    const std::vector<std::string> vocabulary = {
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "\xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",
        "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
        "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBF\xE0\xA4\xAF"};
    for (int k = 0; k < 60; ++k) line += vocabulary[k % 2 + (k / 30) * 2] + " ";
    const Conversion run = convert(line + "\n", {"/UTF8", "/WW"});
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string text = mutoolTextOf(outPath(run));
    // More than one line, and every word read back is a whole word of the input.
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 2) << text;
    const std::vector<std::string> words = wordsOf(text);
    EXPECT_EQ(words.size(), 60u) << text;
    for (const std::string& word : words) {
        EXPECT_NE(std::find(vocabulary.begin(), vocabulary.end(), word), vocabulary.end()) << word;
    }
}

TEST(ComplexScripts, TabStopsCountTheColumnsAShapedWordTakes) {
    if (compact) GTEST_SKIP() << "a full build option";
    // A conjunct-heavy Hindi word shaped into fewer columns than it has characters.
    const std::string word = "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBF\xE0\xA4\xAF";
    const Conversion run = convert(word + "\t|\nabc\t|\n", {"/UTF8", "/HT", "/T8"});
    ASSERT_EQ(run.status, 0) << run.console;
    std::vector<double> bars;
    for (const PlacedWord& w : placedWordsOf(outPath(run))) {
        if (w.text == "|") bars.push_back(w.xMin);
    }
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_NEAR(bars[0], bars[1], 0.5);
}
