// Unicode text (/UTF8, full build): every character on the page, read back as it was written,
// on the column grid, from the base font where its encoding holds the character and from
// embedded subsets otherwise.
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line == "\f" || line.empty()) continue;
        lines.push_back(line);
    }
    return lines;
}

std::string command(const std::string& line) {
    std::string output;
    EXPECT_EQ(shell(line, output), 0) << output;
    return output;
}

// The left edges of the words pdftotext -bbox finds on the first page, in order.
std::vector<double> wordLefts(const Conversion& run) {
    const std::string html = command("pdftotext -bbox -f 1 -l 1 '" + outPath(run) + "' -");
    std::vector<double> lefts;
    for (std::size_t at = html.find("<word xMin=\""); at != std::string::npos; at = html.find("<word xMin=\"", at + 1)) {
        lefts.push_back(std::stod(html.substr(at + 12)));
    }
    return lefts;
}

const std::string mixed =
    "Latin: caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94 \xE2\x82\xAC 5, it's `code`\n"
    "Greek: \xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC\n"
    "Cyrillic: \xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9\n"
    "Box: \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 \xE2\x94\x94\xE2\x94\x80\xE2\x94\x98\n"
    "CJK: \xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA Hangul: \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\n"
    "Marks: e\xCC\x81 a\xCC\x88\n";

}  // namespace

TEST(Unicode, EveryScriptReadsBackAsWritten) {
    if (compact) GTEST_SKIP() << "a full build option";
    // A byte-order mark in front, and bytes that are no UTF-8: their Windows-1252 characters.
    const Conversion run = convert("\xEF\xBB\xBF" + mixed + "Bytes: \xFF \x80 \x81 \xC3(\n", {"/UTF8"});
    std::vector<std::string> expected = linesOf(mixed);
    expected.push_back("Bytes: \xC3\xBF \xE2\x82\xAC \xEF\xBF\xBD \xC3\x83(");
    EXPECT_EQ(linesOf(textOf(outPath(run))), expected);
    // The base font, and three embedded subsets (a tag in front of the name), each with a text
    // map: the face drawn like Courier first, the CJK face, and DejaVu Sans Mono for U+FFFD.
    const std::vector<std::string> fonts = linesOf(command("pdffonts '" + outPath(run) + "'"));
    ASSERT_EQ(fonts.size(), 6u);
    EXPECT_EQ(fonts[2].substr(0, 62), "Courier                              Type 1            WinAnsi");
    for (const std::size_t k : {3u, 4u, 5u}) {
        EXPECT_EQ(fonts[k][6], '+') << fonts[k];
        EXPECT_NE(fonts[k].find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << fonts[k];
    }
    EXPECT_NE(fonts[3].find("LiberationMono"), std::string::npos);
    EXPECT_NE(fonts[4].find("WenQuanYiMicroHeiMono"), std::string::npos);
    EXPECT_NE(fonts[5].find("DejaVuSansMono"), std::string::npos);
    // Both readers draw every page.
    command("pdftoppm -r 30 '" + outPath(run) + "' '" + run.folder + "/page'");
    command("mutool draw -q -o '" + run.folder + "/mu%d.png' -r 30 '" + outPath(run) + "'");
}

// A font change costs each few words of other scripts: it is written without the blanks that no
// delimiter needs, the same by the one-pass path (the first two lines) as by the general loop
// (the third, for its "<"), at a line's start, between words and at its end.
TEST(Unicode, FontChangesTakeNoBlanksTheyNeedNot) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::string greek = "\xCE\xB1\xCE\xB2";
    const Conversion run = convert(greek + " x " + greek + "\nx " + greek + "\n" + greek + " <x " + greek + "\n", {"/UTF8"});
    const std::string glyphs = R"(\((?:[^\\)]|\\.)*\))";
    const std::regex first("T\\* /U1 10 Tf" + glyphs + "Tj/F1 10 Tf\\( x \\)Tj/U1 10 Tf" + glyphs + "Tj/F1 10 Tf\r");
    const std::regex second("T\\* \\(x \\)Tj/U1 10 Tf" + glyphs + "Tj/F1 10 Tf\r");
    const std::regex third("T\\* /U1 10 Tf" + glyphs + "Tj/F1 10 Tf\\( <x \\)Tj/U1 10 Tf" + glyphs + "Tj/F1 10 Tf\r");
    std::smatch found;
    for (const std::regex* line : {&first, &second, &third}) EXPECT_TRUE(std::regex_search(run.pdf, found, *line));
    EXPECT_EQ(linesOf(textOf(outPath(run))),
              (std::vector<std::string>{greek + " x " + greek, "x " + greek, greek + " <x " + greek}));
}

TEST(Unicode, WideCharactersTakeTwoColumns) {
    if (compact) GTEST_SKIP() << "a full build option";
    // Courier 10: a column is 6 points.
    const Conversion run = convert("\xE6\xBC\xA2\xE5\xAD\x97 a\nab b\n", {"/UTF8"});
    const std::vector<double> lefts = wordLefts(run);
    ASSERT_EQ(lefts.size(), 4u);
    EXPECT_NEAR(lefts[1] - lefts[0], 30, 0.5);  // two wide characters and a blank
    EXPECT_NEAR(lefts[3] - lefts[2], 18, 0.5);  // two narrow characters and a blank
}

TEST(Unicode, WordWrapCountsColumns) {
    if (compact) GTEST_SKIP() << "a full build option";
    // 100 wide characters in a cell of 92 columns: 46 to a line.
    std::string line;
    for (int k = 0; k < 100; ++k) line += "\xE6\xBC\xA2";
    const Conversion run = convert(line + "\n", {"/UTF8", "/WW"});
    const std::vector<std::string> lines = linesOf(textOf(outPath(run)));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 46u * 3);
    EXPECT_EQ(lines[1].size(), 46u * 3);
    EXPECT_EQ(lines[2].size(), 8u * 3);
}

TEST(Unicode, TitlesInformationAndOutlinesInUnicode) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::string chapter = "\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0 1 \xE2\x80\x94 \xE6\xBC\xA2\xE5\xAD\x97";
    const std::string title = "\xD0\x97\xD0\xB0\xD0\xB3\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xBA";
    const Conversion run = convert("<!!OUTLINE=" + chapter + ">\ntext\n",
                                   {"/UTF8", "/OUTL", "/PT" + title, "/DT" + chapter, "/DA\xC3\x89mile"});
    EXPECT_EQ(infoOf(outPath(run), "Title"), chapter);
    EXPECT_EQ(infoOf(outPath(run), "Author"), "\xC3\x89mile");
    EXPECT_NE(command("mutool show '" + outPath(run) + "' outline").find("\"" + chapter + "\""), std::string::npos);
    EXPECT_EQ(linesOf(textOf(outPath(run))), (std::vector<std::string>{title, "text"}));
}

TEST(Unicode, TheCompactBuildIgnoresIt) {
    if (!compact) GTEST_SKIP() << "the compact build";
    const Conversion plain = convert(mixed);
    const Conversion ignored = convert(mixed, {"/UTF8", "/UFDejaVu Sans"});
    EXPECT_EQ(pdfLines(ignored.pdf), pdfLines(plain.pdf));
}

TEST(Unicode, StylesAndTheFontAskedForPickTheirFaces) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::string greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";
    {
        // Bold and italic markup: the matching faces of Liberation Mono, drawn like Courier.
        const Conversion run = convert(greek + " <B>" + greek + "</B> <I>" + greek + "</I>\n", {"/UTF8", "/S"});
        const std::string fonts = command("pdffonts '" + outPath(run) + "'");
        for (const char* face : {"+LiberationMono ", "+LiberationMono-Bold ", "+LiberationMono-Italic "}) {
            EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;
        }
        EXPECT_EQ(linesOf(textOf(outPath(run))), std::vector<std::string>{greek + " " + greek + " " + greek});
    }
    {
        // /UF: a font file, tried before the monospace fonts.
        const Conversion run = convert(greek + "\n", {"/UTF8", "/UF/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
        const std::string fonts = command("pdffonts '" + outPath(run) + "'");
        EXPECT_NE(fonts.find("+DejaVuSans "), std::string::npos) << fonts;
        EXPECT_EQ(linesOf(textOf(outPath(run))), std::vector<std::string>{greek});
    }
}
