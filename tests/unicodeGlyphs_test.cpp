// Embedded glyphs (/UTF8, full build): each drawn within its own columns, each character read
// back as itself by poppler and mupdf (wide ones without blanks between), every font a small
// compressed subset, and a subset that cannot be made ending the run.
#include <algorithm>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

std::string command(const std::string& line) {
    std::string output;
    EXPECT_EQ(shell(line, output), 0) << output;
    return output;
}

// The first line of a text with its blanks at both ends taken off, and the marks of
// right-to-left embedding that pdftotext puts around Hebrew.
std::string firstLine(std::string text) {
    for (const std::string mark : {"\xE2\x80\xAB", "\xE2\x80\xAC"}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.erase(at, mark.size());
    }
    const std::size_t start = text.find_first_not_of(" \n\f");
    if (start == std::string::npos) return {};
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// Renders the first page and gives the left and right edges, in points, of its ink (-1 when it
// has none). Four pixels a point.
std::pair<double, double> inkColumns(const Conversion& run) {
    const GreyPage page = greyPage(outPath(run), 288);
    long left = static_cast<long>(page.width);
    long right = -1;
    for (std::size_t y = 0; y < page.height; ++y) {
        for (std::size_t x = 0; x < page.width; ++x) {
            if (page.at(x, y) < 160) {
                left = std::min(left, static_cast<long>(x));
                right = std::max(right, static_cast<long>(x) + 1);
            }
        }
    }
    if (right < 0) return {-1, -1};
    return {left / 4.0, right / 4.0};
}

std::string mutoolText(const Conversion& run) { return mutoolTextOf(outPath(run)); }

}  // namespace

// One character two columns in from the left margin (18 pt, 6 pt a column of Courier 10): its
// ink stays in its columns, and both readers give it back.
TEST(UnicodeGlyphs, EachGlyphDrawnInItsColumnsAndReadBack) {
    if (compact) GTEST_SKIP() << "a full build option";
    struct Case {
        const char* what;
        std::string character;
        int columns;
    };
    const std::vector<Case> cases = {
        {"braille spinner, wider than a column", "\xE2\xA0\xB9", 1},
        {"ambiguous much less-than, wide in its face", "\xE2\x89\xAA", 2},
        {"very much less-than, wider than two columns in its face", "\xE2\x8B\x98", 1},
        {"ambiguous roman numeral three, full-width in its face", "\xE2\x85\xA2", 2},
        {"ambiguous reference mark, full-width in its face", "\xE2\x80\xBB", 2},
        {"CJK ideograph in two columns", "\xE6\xBC\xA2", 2},
        {"box drawing, as wide as its column", "\xE2\x94\x80", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Conversion run = convert("  " + c.character + "  \n", {"/UTF8"});
        ASSERT_EQ(run.status, 0) << run.console;
        const auto [left, right] = inkColumns(run);
        ASSERT_GE(left, 0) << "no ink";
        EXPECT_GE(left, 30 - 0.5);
        EXPECT_LE(right, 30 + 6 * c.columns + 0.5);
        EXPECT_GT(right - left, 1.5);
        EXPECT_EQ(firstLine(textOf(outPath(run))), c.character);
        EXPECT_EQ(firstLine(mutoolText(run)), c.character);
    }
}

// East Asian ambiguous characters take the columns of the glyphs that draw them, in the tab
// stops as on the page: WenQuanYi's roman numerals two each, DejaVu Sans Mono's box drawing and
// Greek one.
TEST(UnicodeGlyphs, AmbiguousCharactersTakeTheColumnsOfTheirFace) {
    if (compact) GTEST_SKIP() << "a full build option";
    const Conversion run =
        convert("\xE2\x85\xA0\xE2\x85\xA1\xE2\x85\xA2\xE2\x85\xA3\tx\n\xE2\x94\x80\xCE\xB1\ty\n", {"/UTF8", "/HT"});
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string html = command("pdftotext -bbox '" + outPath(run) + "' -");
    const auto leftOf = [&](const std::string& word) {
        const std::size_t at = html.find(">" + word + "</word>");
        if (at == std::string::npos) return -1.0;
        return std::stod(html.substr(html.rfind("xMin=\"", at) + 6));
    };
    EXPECT_NEAR(leftOf("x"), 18 + 6 * 16, 0.1) << html;
    EXPECT_NEAR(leftOf("y"), 18 + 6 * 8, 0.1) << html;
}

// Runs of glyphs read back whole: wide characters without blanks between, full-width numerals
// one each, two characters that one glyph draws (a compatibility ideograph and its own
// ideograph) each as itself, narrowed glyphs among glyphs of their full width.
TEST(UnicodeGlyphs, RunsReadBackExactly) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::vector<std::string> lines = {
        "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\xE6\xB5\x8B\xE8\xAF\x95",
        "\xE2\x85\xA0\xE2\x85\xA1\xE2\x85\xA2\xE2\x85\xA3",
        "\xEF\xA4\x81\xE6\x9B\xB4 \xE6\x9B\xB4\xEF\xA4\x81",
        "\xE2\xA0\x8B\xE2\xA0\x99 \xE2\x94\x80\xE2\x94\x80 \xE2\x89\xAA\xE2\x8A\xA8\xE2\x8B\x98 \xE3\x81\x8B\xE2\x85\xA0",
        "\xD0\x94\xE2\x89\xAA\xD0\x94 \xE6\xBC\xA2\xE2\xA0\x8B\xE6\xBC\xA2",
    };
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    // A page title with narrowed glyphs too: it sets and ends its horizontal scale on its own.
    const std::string title = "\xE2\x8B\x98\xE2\xA0\x8B title \xE6\xBC\xA2";
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"/UTF8"}, std::vector<std::string>{"/UTF8", "/WW"}, {"/UTF8", "/Z"},
          {"/UTF8", "/PT" + title}}) {
        SCOPED_TRACE(options.back());
        const Conversion run = convert(input, options);
        ASSERT_EQ(run.status, 0) << run.console;
        const std::string poppler = textOf(outPath(run));
        const std::string mupdf = mutoolText(run);
        if (options.back().starts_with("/PT")) {
            EXPECT_NE(poppler.find(title + "\n"), std::string::npos) << poppler;
            EXPECT_NE(mupdf.find(title + "\n"), std::string::npos) << mupdf;
        }
        for (const std::string& line : lines) {
            EXPECT_NE(poppler.find(line + "\n"), std::string::npos) << line << "\n" << poppler;
            EXPECT_NE(mupdf.find(line + "\n"), std::string::npos) << line << "\n" << mupdf;
        }
    }
}

// Every face embedded as a subset with its text map; a one-character document stays small
// because the subset holds that glyph alone, compressed.
TEST(UnicodeGlyphs, SmallSubsetsWithTextMaps) {
    if (compact) GTEST_SKIP() << "a full build option";
    const Conversion one = convert("\xE6\xBC\xA2\n", {"/UTF8"});
    ASSERT_EQ(one.status, 0) << one.console;
    EXPECT_LT(one.pdf.size(), 12u * 1024) << "a single CJK character";
    const Conversion many = convert("\xE6\xBC\xA2 \xE2\x89\xAA \xD7\xA9 \xE2\xA0\x8B \xD0\x94 \xE2\x85\xA0\n", {"/UTF8"});
    ASSERT_EQ(many.status, 0) << many.console;
    EXPECT_LT(many.pdf.size(), 20u * 1024);
    const std::string fonts = command("pdffonts '" + outPath(many) + "'");
    int embedded = 0;
    for (std::size_t at = fonts.find("CID TrueType"); at != std::string::npos; at = fonts.find("CID TrueType", at + 1)) {
        const std::string row = fonts.substr(at, fonts.find('\n', at) - at);
        EXPECT_NE(row.find("Identity-H       yes yes yes"), std::string::npos) << row;
        ++embedded;
    }
    EXPECT_GE(embedded, 3) << fonts;
    EXPECT_NE(many.pdf.find("/CIDToGIDMap"), std::string::npos);
}

// Memory running out while the faces are found, loaded or subset: every run either fails naming
// the step, leaving no output, or gives a whole document that reads back. (A damaged file never
// gets this far: a face whose tables cannot be read is refused when it is loaded.)
TEST(UnicodeGlyphs, AFailedSubsetEndsTheRun) {
    if (compact) GTEST_SKIP() << "a full build option";
    if (PRESTAL_SANITIZED) GTEST_SKIP() << "the sanitizers take far more address space";
    const std::string text = "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6 \xD0\x94";
    const std::size_t start = addressSpaceToStart();
    ASSERT_NE(start, 0u);
    bool subsetFailed = false;
    bool succeeded = false;
    for (std::size_t limit = start; limit <= start + 16000000; limit += 250000) {
        SCOPED_TRACE(limit);
        RunOptions options;
        options.addressSpaceLimit = limit;
        // fontconfig short of memory must not write the machine's cache.
        options.asNobody = nobodyCanRunTheBinary();
        const std::string folder = scratchFolder();
        writeFile(folder + "/in.txt", text + "\n");
        const Conversion run = convertWith(nullptr, {folder + "/in.txt", "out.pdf", "/UTF8"}, options);
        ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << " " << run.console;
        if (run.status == 1) {
            EXPECT_FALSE(run.pdfExists);
            EXPECT_EQ(run.console.find("prestal: input/output error in "), 0u) << run.console;
            if (run.console.find("in writeFonts") != std::string::npos) subsetFailed = true;
            continue;
        }
        succeeded = true;  // the document was checked whole as it came
        EXPECT_EQ(textOf(outPath(run)).substr(0, text.size()), text);
    }
    EXPECT_TRUE(subsetFailed);
    EXPECT_TRUE(succeeded);
}
