// Which face draws each character of Unicode text (/UTF8, full build): every visible character
// leaves ink in its own columns and reads back as itself, the faces beside the base font look
// like it, and a font that cannot be had ends the run.
#include <algorithm>
#include <filesystem>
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

// The first line of a text, without its end and the blanks in front (a leading mark stands on one).
std::string firstLine(const std::string& text) {
    const std::string line = text.substr(0, text.find_first_of("\r\n"));
    return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

// At 144 dots an inch, Courier 10 on the default page: the first line's text starts 18 points
// from the left and each column is 6 points wide.
constexpr int dotsPerInch = 144;
constexpr double dotsPerPoint = dotsPerInch / 72.0;
constexpr double firstColumn = 18 * dotsPerPoint;
constexpr double columnWidth = 6 * dotsPerPoint;

// For each dot across the first page, whether any dot down it is dark (pdftoppm's grey map).
std::vector<bool> inkAcross(const Conversion& run) {
    const GreyPage page = greyPage(outPath(run), dotsPerInch);
    std::vector<bool> ink(page.width, false);
    for (std::size_t y = 0; y < page.height; ++y) {
        for (std::size_t x = 0; x < page.width; ++x) {
            if (page.at(x, y) < 128) ink[x] = true;
        }
    }
    return ink;
}

// Whether any ink lies from column `first` for `count` columns, trimmed by a dot at each side.
bool inkIn(const std::vector<bool>& ink, double first, double count) {
    const auto from = static_cast<std::size_t>(firstColumn + first * columnWidth + 1);
    const auto to = static_cast<std::size_t>(firstColumn + (first + count) * columnWidth - 1);
    for (std::size_t x = from; x < to && x < ink.size(); ++x) {
        if (ink[x]) return true;
    }
    return false;
}

// Whether any ink lies left of the first column (in the margin) or past the first `count`
// columns and one more: a glyph wider than its columns is the writer's to scale.
bool inkOutside(const std::vector<bool>& ink, double count) {
    for (std::size_t x = 0; x < ink.size(); ++x) {
        const double left = firstColumn - 2;
        const double right = firstColumn + (count + 1) * columnWidth;
        if (ink[x] && (x < left || x > right)) return true;
    }
    return false;
}

// The first and last dots of ink, in columns from the first.
std::string inkSpan(const std::vector<bool>& ink) {
    std::size_t first = ink.size();
    std::size_t last = 0;
    for (std::size_t x = 0; x < ink.size(); ++x) {
        if (!ink[x]) continue;
        first = std::min(first, x);
        last = x;
    }
    return "ink from column " + std::to_string((first - firstColumn) / columnWidth) + " to " +
           std::to_string((last + 1 - firstColumn) / columnWidth);
}

// What mutool reads, its first line.
std::string mutoolText(const Conversion& run) { return firstLine(mutoolTextOf(outPath(run))); }

}  // namespace

// One line of each kind of character that showed nothing or stood outside its columns: the
// face a character needs found among the wide ones, a face whose glyph is empty passed over, a
// character no face holds drawn as a box, control characters as their pictures, a mark that
// opens the line on a column of its own, a soft hyphen that is not broken at taking none.
TEST(UnicodeFaces, EveryCharacterLeavesInkInItsColumnsAndReadsBack) {
    if (compact) GTEST_SKIP() << "a full build option";
    struct Case {
        const char* name;
        std::string line;
        double columns;       // the line's
        std::string readBack;  // what both readers read
        const char* face;      // a face that must be embedded ("" for none)
        const char* notFace;   // one that must not be
    };
    const std::vector<Case> cases = {
        {"Myanmar", "\xE1\x80\x80\xE1\x80\x81", 2, "\xE1\x80\x80\xE1\x80\x81", "NotoSansMyanmar", ""},
        {"Ethiopic", "\xE1\x88\x80", 1, "\xE1\x88\x80", "NotoSansEthiopic", ""},
        {"emoji", "\xF0\x9F\x98\x80", 2, "\xF0\x9F\x98\x80", "", ""},
        {"flag", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", 2, "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", "Symbola", ""},
        // WenQuanYi maps the degree Celsius sign to an empty glyph.
        {"empty glyph", "\xE2\x84\x83", 1, "\xE2\x84\x83", "", "WenQuanYi"},
        // A private-use character of plane 15: no font has it.
        {"no face", "\xF3\xB0\x80\x80", 1, "\xF3\xB0\x80\x80", "LiberationMono", ""},
        {"controls", "\x16\x18\x1B", 3, "\xE2\x90\x96\xE2\x90\x98\xE2\x90\x9B", "", ""},
        {"leading mark", "\xCC\x81" "e", 2, "\xCC\x81" "e", "", ""},
        {"soft hyphen", "a\xC2\xAD" "b", 2, "ab", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion run = convert(c.line + "\n", {"/UTF8"});
        const std::vector<bool> ink = inkAcross(run);
        for (int column = 0; column < static_cast<int>(c.columns); ++column) {
            // A character of two columns may stand in the middle of both.
            const bool wide = c.columns == 2 && c.line.size() == 4;
            EXPECT_TRUE(wide ? inkIn(ink, 0, 2) : inkIn(ink, column, 1)) << "column " << column;
        }
        EXPECT_FALSE(inkOutside(ink, c.columns)) << inkSpan(ink);
        EXPECT_EQ(firstLine(textOf(outPath(run))), c.readBack);
        EXPECT_EQ(mutoolText(run), c.readBack);
        // Every face embedded as a subset with a text map.
        const std::string fonts = command("pdffonts '" + outPath(run) + "'");
        std::istringstream rows(fonts);
        for (std::string row; std::getline(rows, row);) {
            if (row.find("CID TrueType") == std::string::npos) continue;
            EXPECT_EQ(row[6], '+') << row;
            EXPECT_NE(row.find("Identity-H       yes yes yes"), std::string::npos) << row;
        }
        if (*c.face != '\0') {
            EXPECT_NE(fonts.find(c.face), std::string::npos) << fonts;
        }
        if (*c.notFace != '\0') {
            EXPECT_EQ(fonts.find(c.notFace), std::string::npos) << fonts;
        }
    }
}

// A soft hyphen where word wrap breaks the line shows as a hyphen at the line's end.
TEST(UnicodeFaces, ASoftHyphenShowsWhereWordWrapBreaksAfterIt) {
    if (compact) GTEST_SKIP() << "a full build option";
    // 88 columns, a blank and "re-": the cell's 92.
    const Conversion run = convert(std::string(88, 'x') + " re\xC2\xAD" "mark\xC2\xAD" "able\n", {"/UTF8", "/WW"});
    // As written: pdftotext would join the hyphenated lines.
    EXPECT_EQ(pageStrings(run.pdf), (std::vector<std::string>{std::string(88, 'x') + " re-", "markable"}));
}

// Greek and Cyrillic beside the base font come from the face drawn like it, in its style.
TEST(UnicodeFaces, FacesLikeTheBaseFontComeFirst) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::string text = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xD0\xA0\xD1\x83\xD1\x81\n";
    struct Case {
        const char* font;
        const char* face;
    };
    for (const Case& c : std::vector<Case>{{"/FCourier", "+LiberationMono "},
                                           {"/FCourier-BoldOblique", "+LiberationMono-BoldItalic "},
                                           {"/FHelvetica", "+LiberationSans "},
                                           {"/FTimes-Roman", "+LiberationSerif "},
                                           {"/FSymbol", "+DejaVuSansMono "}}) {
        SCOPED_TRACE(c.font);
        const Conversion run = convert(text, {"/UTF8", c.font});
        const std::string fonts = command("pdffonts '" + outPath(run) + "'");
        EXPECT_NE(fonts.find(c.face), std::string::npos) << fonts;
        EXPECT_EQ(firstLine(textOf(outPath(run))), firstLine(text));
    }
}

// Characters no font holds: the run succeeds and says on standard error how many there were;
// text every font holds says nothing.
TEST(UnicodeFaces, CharactersWithoutAFontAreCountedOnStandardError) {
    if (compact) GTEST_SKIP() << "a full build option";
    struct Case {
        std::string text;
        std::string notice;
    };
    for (const Case& c : std::vector<Case>{
             {"\xF3\xB0\x80\x80 \xF3\xB0\x80\x81 \xF3\xB0\x80\x80\n",
              "prestal: 2 different characters are in no font of the machine, drawn as a box\n"},
             {"\xF3\xB0\x80\x80\n", "prestal: 1 character is in no font of the machine, drawn as a box\n"},
             {"\xCE\xB1\n", ""}}) {
        const std::string folder = scratchFolder();
        writeFile(folder + "/in.txt", c.text);
        std::string output;
        EXPECT_EQ(shell("(cd '" + folder + "' && " PRESTAL_BINARY " in.txt out.pdf /UTF8 2>err.txt >/dev/null)", output), 0)
            << output;
        std::string notice;
        readFile(folder + "/err.txt", notice);
        EXPECT_EQ(notice, c.notice);
    }
}

// The same font with one table's bytes zeroed in place: its directory still lists the table.
std::string withTableZeroed(std::string font, std::string_view tag) {
    const auto number = [&](std::size_t at, int bytes) {
        uint32_t value = 0;
        for (int k = 0; k < bytes; ++k) value = value << 8 | static_cast<unsigned char>(font[at + k]);
        return value;
    };
    for (uint32_t k = 0; k < number(4, 2); ++k) {
        const std::size_t entry = 12 + 16 * std::size_t{k};
        if (font.compare(entry, 4, tag) == 0) font.replace(number(entry + 8, 4), number(entry + 12, 4), number(entry + 12, 4), '\0');
    }
    return font;
}

// A /UF file that is no TrueType font is refused before anything is written: what its table
// directory shows with the other bad values of the command line, damage deeper in it when the
// face is loaded.
TEST(UnicodeFaces, ADamagedFontFileIsRefused) {
    if (compact) GTEST_SKIP() << "a full build option";
    std::string font;
    ASSERT_TRUE(readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font));
    struct Case {
        const char* name;
        std::string bytes;
        bool seenByItsDirectory;
    };
    for (const Case& c : std::vector<Case>{{"truncated", font.substr(0, font.size() / 2), true},
                                           {"table directory only", font.substr(0, 400), true},
                                           {"zeroed", std::string(font.size(), '\0'), true},
                                           {"not a font", "just some text\n", true},
                                           {"empty", "", true},
                                           {"character map zeroed", withTableZeroed(font, "cmap"), false}}) {
        SCOPED_TRACE(c.name);
        const std::string folder = scratchFolder();
        const std::string file = folder + "/bad.ttf";
        writeFile(file, c.bytes);
        writeFile(folder + "/in.txt", "\xCE\xB1\n");
        const Conversion run = convertWith(nullptr, {folder + "/in.txt", "out.pdf", "/UTF8", "/UF" + file});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console,
                  c.seenByItsDirectory
                      ? "prestal: /UF" + file + ": /UF takes a TrueType font file or a font family of this machine.\r\n"
                      : "prestal: input/output error in loadFont\r\nNot a usable TrueType font.\r\n" + file + "\r\n");
        EXPECT_FALSE(run.pdfExists);
    }
}

// The libraries of Unicode text and compression are loaded only by the runs that need them:
// with every one of them unloadable (a file of that name that is no library, found first), a
// plain run succeeds, and a run with /UTF8 or /Z fails naming the library, leaving no output.
TEST(UnicodeFaces, OnlyTheRunsThatNeedALibraryLoadIt) {
    if (compact) GTEST_SKIP() << "a full build option";
    const std::string broken = scratchFolder();
    const std::string names = PRESTAL_LOADED_LIBRARIES;
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = std::min(names.find(':', start), names.size());
        writeFile(broken + "/" + names.substr(start, end - start), "not a library\n");
        start = end + 1;
    }
    RunOptions options;
    options.libraryPath = broken;
    const std::string text = "plain text \xCE\xB1\xCE\xB2 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\n";
    const Conversion plain = convertWith(&text, {"in.txt", "out.pdf"}, options);
    EXPECT_EQ(plain.status, 0) << plain.console;
    EXPECT_TRUE(plain.pdfExists);
    for (const char* option : {"/UTF8", "/Z"}) {
        SCOPED_TRACE(option);
        const Conversion run = convertWith(&text, {"in.txt", "out.pdf", option}, options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console.find("prestal: input/output error in loadLibrary\r\nLibrary not loaded.\r\n" + broken + "/lib"), 0u)
            << run.console;
        EXPECT_FALSE(run.pdfExists);
    }
}

// Under a tight memory limit, wherever memory runs out (fontconfig starting, a face loading) the
// run either succeeds or ends with a message naming the step, leaving no output.
TEST(UnicodeFaces, RunningOutOfMemoryForFontsFailsTheRun) {
    if (compact) GTEST_SKIP() << "a full build option";
    if (PRESTAL_SANITIZED) GTEST_SKIP() << "the sanitizers take far more address space";
    const std::string text = "\xCE\xB1\xCE\xB2 \xE6\xBC\xA2\xE5\xAD\x97 \xE1\x80\x80\n";
    const std::size_t start = addressSpaceToStart();
    ASSERT_NE(start, 0u);
    int failed = 0;
    for (const bool compressed : {false, true}) {
        for (std::size_t limit = start; limit <= start + 18000000; limit += 1000000) {
            SCOPED_TRACE(std::to_string(limit) + (compressed ? " with /Z" : ""));
            RunOptions options;
            options.addressSpaceLimit = limit;
            // fontconfig short of memory may write an empty cache of a font folder it finds out of
            // date: as root that would be the machine's cache, which every later run then reads
            // (where nobody may run the binary, the run stays root's).
            options.asNobody = nobodyCanRunTheBinary();
            std::vector<std::string> args = {"/UTF8"};
            if (compressed) args.push_back("/Z");
            const std::string folder = scratchFolder();
            writeFile(folder + "/in.txt", text);
            args.insert(args.begin(), {folder + "/in.txt", "out.pdf"});
            const Conversion run = convertWith(nullptr, args, options);
            ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << " " << run.console;
            if (run.status == 0) continue;
            ++failed;
            EXPECT_FALSE(run.pdfExists);
            EXPECT_EQ(run.console.find("prestal: input/output error in "), 0u) << run.console;
            EXPECT_NE(run.console.find("I/O error 12."), std::string::npos) << run.console;
        }
    }
    // The lowest limits leave too little for the faces.
    EXPECT_GT(failed, 0);
}
