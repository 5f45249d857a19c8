// Word wrap end to end: where the pieces of a long line land on the page at every font size,
// and what a cut does to markup.
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

// The words of the document's pages, page by page.
std::vector<std::vector<PlacedWord>> placedWords(const Conversion& run) {
    std::string xml;
    EXPECT_EQ(shell("pdftotext -bbox '" + outPath(run) + "' -", xml), 0) << xml;
    std::vector<std::vector<PlacedWord>> pages;
    static const std::regex item(R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (!m[1].matched) {
            pages.emplace_back();
        } else if (!pages.empty()) {
            pages.back().push_back({std::stod(m[1]), std::stod(m[3]), std::stod(m[2]), m[4]});
        }
    }
    return pages;
}

// Prose of short words in lines of 240 characters or fewer (a compact line holds 255), each
// beginning with the word "Start" and far wider than any cell.
std::string prose(int lines) {
    static const char* const pool[] = {"alpha", "be", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa", "lambda", "mu"};
    std::string text;
    int k = 0;
    for (int n = 0; n < lines; ++n) {
        std::string line = "Start";
        for (;; ++k) {
            const std::string word = pool[(k * 7 + k / 3) % 12];
            if (line.size() + 1 + word.size() > 240) break;
            line += ' ' + word;
        }
        text += line + "\n";
    }
    return text;
}

struct Cell {
    double left, right;
};

struct SizeCase {
    std::vector<std::string> options;
    double size;              // the size the text is shown at
    std::vector<Cell> cells;  // the cells of a row, left to right
    bool fullOnly = false;
};

}  // namespace

// Every glyph lands inside its cell, and a piece ends only where the next word would not fit the
// cell at 11.5 characters per inch of Courier 10, scaled to the size.
TEST(WordWrap, PiecesFitTheCellAtEveryFontSize) {
    const std::vector<Cell> letter = {{18, 594}};
    const std::vector<Cell> twoColumns = {{21, 299}, {309, 587}};
    const SizeCase cases[] = {
        {{"/WW", "/S6"}, 6, letter},
        {{"/WW", "/S8"}, 8, letter},
        {{"/WW", "/S14"}, 14, letter},
        {{"/WW", "/S24"}, 24, letter},
        {{"/WW", "/S14", "/C2"}, 14, twoColumns},
        {{"/WW", "/S14", "/NUM"}, 14, letter, true},
        // 120 lines of a cell 721 points high: a leading of 6, and the font shrinks to it.
        {{"/WW", "/L120"}, 6, letter, true},
    };
    const std::string text = prose(12);
    for (const SizeCase& c : cases) {
        if (c.fullOnly && compact) continue;
        for (const char* font : {"/FCourier", "/FHelvetica"}) {
            std::vector<std::string> options = c.options;
            options.push_back(font);
            SCOPED_TRACE(testing::PrintToString(options));
            const Conversion run = convert(text, options);
            ASSERT_EQ(run.status, 0) << run.console;
            const double advance = 0.6 * c.size;  // a Courier character
            std::size_t lines = 0;
            for (const std::vector<PlacedWord>& page : placedWords(run)) {
                for (const PlacedWord& w : page) {
                    bool inside = false;
                    for (const Cell& cell : c.cells) inside |= w.xMin >= cell.left - 0.01 && w.xMax <= cell.right + 0.01;
                    EXPECT_TRUE(inside) << w.text << " at " << w.xMin << ".." << w.xMax;
                }
                if (std::string(font) != "/FCourier") {
                    lines += page.empty() ? 0 : 1;
                    continue;
                }
                // Lines in reading order: the next line's first word would not have fitted.
                std::map<std::pair<double, double>, std::vector<const PlacedWord*>> byLine;
                for (const PlacedWord& w : page) {
                    double cellLeft = 0;
                    for (const Cell& cell : c.cells) {
                        if (w.xMin >= cell.left - 0.01) cellLeft = cell.left;
                    }
                    byLine[{cellLeft, w.yMin}].push_back(&w);  // yMin grows down the page
                }
                const std::vector<const PlacedWord*>* previous = nullptr;
                const Cell* previousCell = nullptr;
                for (const auto& [key, words] : byLine) {
                    const Cell& cell = *std::find_if(c.cells.begin(), c.cells.end(), [&](const Cell& e) { return e.left == key.first; });
                    // A new input line (its number in front with /NUM): the line before ended the one before.
                    const bool lineBegins = words.front()->text == "Start" || (words.size() > 1 && words[1]->text == "Start");
                    if (previous != nullptr && !lineBegins) {
                        const PlacedWord& next = *words.front();
                        const double width = previousCell->right - previousCell->left + 1;
                        // The wrap may keep up to 11.5 characters per inch of Courier 10, scaled.
                        const double room = width * 11.5 / 72 * 10 / c.size * advance;
                        const double used = previous->back()->xMax - previousCell->left;
                        EXPECT_GT(used + advance + (next.xMax - next.xMin), room - advance)
                            << "a line ends before " << next.text << " at " << previous->back()->xMax;
                    }
                    previous = &words;
                    previousCell = &cell;
                    ++lines;
                }
            }
            EXPECT_GT(lines, 0u);
        }
    }
}

// Courier and Helvetica are cut at the same characters: the wrap counts characters, not the
// font's widths, at every size.
TEST(WordWrap, TheCutCountsCharactersWhateverTheFont) {
    const std::string text = prose(6);
    for (const char* size : {"/S8", "/S14"}) {
        SCOPED_TRACE(size);
        const Conversion courier = convert(text, {"/WW", size});
        const Conversion helvetica = convert(text, {"/WW", size, "/FHelvetica"});
        EXPECT_EQ(pageStrings(courier.pdf), pageStrings(helvetica.pdf));
        EXPECT_GT(pageStrings(courier.pdf).size(), 3u);
    }
}

// A cut never falls inside a tag or a directive: the piece ends before it, and the tag does its
// work on the next line.
TEST(WordWrap, TagsAndDirectivesStayWhole) {
    // The blanks inside "<FONT COLOR=" and the outline's title lie within the cell's 92
    // characters, the ends of both past them.
    const std::string words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor inc ";
    ASSERT_EQ(words.size(), 81u);
    const std::string text = words + "<FONT COLOR=RED>red</FONT> <B>bold</B>\n" + std::string(74, 'x') +
                             " <!!OUTLINE=Part two>rest\n";
    const Conversion run = convert(text, {"/S", "/WW", "/OUTL"});
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string shown = textOf(outPath(run));
    for (const char* part : {"FONT", "OUTLINE", "two>"}) EXPECT_EQ(shown.find(part), std::string::npos) << shown;
    const std::vector<std::string> stream = firstPageStream(run.pdf);
    const auto has = [&](const std::string& item) {
        return std::any_of(stream.begin(), stream.end(), [&](const std::string& l) { return l.find(item) != std::string::npos; });
    };
    EXPECT_TRUE(has("1 0 0 rg (red) Tj")) << testing::PrintToString(stream);
    EXPECT_TRUE(has("/F2 10 Tf (bold) Tj"));
    std::string outline;
    ASSERT_EQ(shell("qpdf --json --json-key=outlines '" + outPath(run) + "'", outline), 0) << outline;
    EXPECT_NE(outline.find("\"title\": \"Part two\""), std::string::npos) << outline;
}

// With tab stops (/HT) tags take no columns, for the wrap as for the tab stops: a line that shows
// 90 characters is one line of the cell, however many tags it holds, and a tab after a tag
// stops where it would without it.
TEST(WordWrap, WithTabStopsTagsTakeNoColumns) {
    if (compact) GTEST_SKIP() << "a full build option";
    std::string line;
    for (int k = 0; k < 30; ++k) line += "<B>ab</B> ";
    line += "\n";
    const Conversion shown = convert(line, {"/S", "/WW", "/HT"});
    const Conversion raw = convert(line, {"/S", "/WW"});
    EXPECT_EQ(pageStrings(shown.pdf).size(), 60u);  // one string between each two tags
    std::string text = textOf(outPath(shown));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;  // one line and the page's end
    text = textOf(outPath(raw));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
    // The tab after a coloured word stops where it would after the word alone.
    const Conversion tabbed = convert("<FONT COLOR=RED>ab</FONT>\tx\n", {"/S", "/HT"});
    EXPECT_EQ(pageStrings(tabbed.pdf), (std::vector<std::string>{"ab", "      x"}));
}

// Proportional fonts are counted by their characters' advances too: a line of wide letters ends
// where its next word would pass the cell's edge, and never past it.
TEST(WordWrap, WideLettersOfProportionalFontsStayInTheCell) {
    struct Case {
        std::vector<std::string> options;
        std::string word;  // repeated with blanks into lines wider than the cell
        bool fills = true;  // false: its tags are counted as characters, and lines end sooner
        bool fullOnly = false;
    };
    const Case cases[] = {
        {{"/FHelvetica"}, "WWWW"},
        {{"/FHelvetica", "/S14"}, "@@@"},
        {{"/FTimes-Roman", "/S8"}, "MWMW"},
        {{"/FHelvetica-Bold", "/S", "/S6"}, "<B>WMW</B>", false},
        {{"/FHelvetica", "/S", "/S12"}, "<!!S.Star>MM", false},
        {{"/FHelvetica", "/S", "/HT", "/S12"}, "<!!S.Star>M<B>M</B>", true, true},
        {{"/FTimes-Roman", "/NUM", "/S9"}, "WWW", true, true},
        {{"/FHelvetica", "/UTF8"}, "\xC3\x86\xC3\x86\xC3\x86", true, true},
        {{"/FHelvetica", "/ANSI", "/S14"}, "\x1b[1mWW\x1b[0mM\bM", true, true},
    };
    for (const Case& c : cases) {
        if (c.fullOnly && compact) continue;
        std::vector<std::string> options = c.options;
        options.push_back("/WW");
        SCOPED_TRACE(testing::PrintToString(options));
        std::string line;
        while (line.size() < 200) line += c.word + " ";
        const Conversion run = convert(line + "\n" + line + "\n", options);
        ASSERT_EQ(run.status, 0) << run.console;
        std::size_t words = 0;
        std::map<double, double> lineEnds;  // each line's right end, by its place down the page
        for (const std::vector<PlacedWord>& page : placedWords(run)) {
            for (const PlacedWord& w : page) {
                EXPECT_GE(w.xMin, 17.99) << w.text;
                EXPECT_LE(w.xMax, 594.01) << w.text << " at " << w.xMin;
                lineEnds[w.yMin] = std::max(lineEnds[w.yMin], w.xMax);
                ++words;
            }
        }
        EXPECT_GT(words, 10u);
        // Every line but each input line's last comes within a word of the edge.
        std::size_t full = 0;
        for (const auto& [y, right] : lineEnds) full += right > 594 * 0.8 ? 1 : 0;
        if (c.fills) {
            EXPECT_GE(full + 2, lineEnds.size());
        }
    }
}
