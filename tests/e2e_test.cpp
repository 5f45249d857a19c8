// End-to-end tests: the built binary (full or compact, one table of cases for both) on small
// fixtures. Every PDF a successful run writes is checked structurally and by qpdf --check.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "e2eSupport.h"
#include "pdfcheck.h"

using namespace e2e;

namespace {

// Each line carries its number, from 1: a count of 2 gives "line1" and "line2", each ended by CR
// LF.
std::string repeatLines(int count, const std::string& text = "line") {
    std::string input;
    for (int k = 1; k <= count; ++k) input += text + std::to_string(k) + "\r\n";
    return input;
}

// Compares whole lines, so a test must spell out everything between two carriage returns.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// As whole lines are compared, counting "/Type/Page" gives the pages and leaves out a line such as
// "/Type/Pages".
std::size_t countLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

// The words of a text, separated by single blanks: what a reader shows, layout aside.
std::string words(const std::string& text) {
    std::string result;
    // A blank is only remembered here and written when the next word starts, so runs shrink to one
    // and blanks at either end vanish: "\n a  b\f" gives "a b".
    bool gap = false;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\f' || c == '\t') {
            gap = !result.empty();
        } else {
            if (gap) result += ' ';
            gap = false;
            result += c;
        }
    }
    return result;
}

}  // namespace

// Checks the same document three ways: its lines against the golden file, its text through a
// reader, and its Producer entry as pdfinfo prints it in UTF-8. A successful run also has to stay
// silent on the console.
TEST(Document, PlainConversionByteForByte) {
    const Conversion run = convert("Hello, World (1)\r\n\tTabbed \\ line\r\n");
    expectGolden("plain", run.pdf);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(words(textOf(outPath(run))), "Hello, World (1) Tabbed \\ line");
    EXPECT_EQ(infoOf(outPath(run), "Producer"), "prestal v0.940 \xc2\xa9 prestal@example.org");
}

// Small conversions whose every line is the contract, kept as files under tests/golden/.
TEST(Document, GoldenDocuments) {
    struct GoldenCase {
        const char* name;
        std::string input;
        std::vector<std::string> options;
    };
    // One text for the three option sets, mixing tags, directives, a form feed, a tab, parentheses
    // and a line long enough to wrap, so that the golden files differ through the options alone.
    const std::string markup =
        "<B>Bold</B> and <I>italic</I>, <FONT COLOR=RED>red <FONT COLOR=#0080FF>blue</FONT></FONT> "
        "<!!S.Yes> <<kept\r\n<!!OUTLINE=Chapter one>\r\n\tTabbed (text) \\ here\fafter the feed\r\n"
        "a long line that word wrap cuts into pieces at blanks and (parentheses) before the cell ends\r\n"
        "<!!PAGEBREAK>\r\n<!!OUTLINE=Chapter two>last\r\n";
    const GoldenCase cases[] = {
        {"styled-grid", markup, {"/S", "/C2", "/R2", "/PB", "/CB", "/BDP2", "/OUTL", "/PTTitle (1)"}},
        {"wrapped-styled", markup, {"/S", "/WW", "/R3", "/PBS", "/FF0", "/FTimes-Roman"}},
        {"plain-options", markup, {"/WW", "/L", "/A4", "/S9", "/T3", "/TT", "/EW", "/DTDoc", "/DAMe", "/THUM"}},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion run = convert(c.input, c.options);
        // Stops before expectGolden: with PRESTAL_UPDATE_GOLDEN set, a failed run would otherwise
        // overwrite a good golden file.
        ASSERT_EQ(run.status, 0);
        expectGolden(c.name, run.pdf);
    }
}

TEST(Document, SixtyLinesFillAPage) {
    struct Case {
        int lines;
        const char* pages;
    };
    // Each pair sits on both sides of a page boundary: 60 lines still fit one page and 61 need a
    // second, and the same again at 120 and 121.
    for (const Case c : {Case{60, "1"}, Case{61, "2"}, Case{120, "2"}, Case{121, "3"}}) {
        const Conversion run = convert(repeatLines(c.lines));
        EXPECT_EQ(infoOf(outPath(run), "Pages"), c.pages) << c.lines;
    }
    // The title costs the page two of its 60 lines, so 59 lines are one too many.
    const Conversion titled = convert(repeatLines(59), {"/PTTitle"});
    EXPECT_EQ(infoOf(outPath(titled), "Pages"), "2");  // 58 lines with a page title
}

TEST(Document, LineEndsAndEndOfInputMark) {
    // Covers CR LF, a lone CR, a lone LF and a last line with no end at all; each must give
    // exactly one line of text.
    const Conversion run = convert("a\r\nb\rc\nd");
    const std::vector<std::string> stream = firstPageStream(run.pdf);
    // The first four stream lines are set-up (BT, font, position, leading), so the comparison
    // starts at the fifth.
    EXPECT_EQ(std::vector<std::string>(stream.begin() + 4, stream.end()),
              (std::vector<std::string>{"T* (a) Tj", "T* (b) Tj", "T* (c) Tj", "T* (d) Tj", "ET"}));

    // The byte 0x1a ends the input: "two" before it is still shown, "three" after it is not.
    const Conversion stopped = convert("one\r\ntwo\x1athree\r\n");
    EXPECT_EQ(words(textOf(outPath(stopped))), "one two");

    // Nothing to show still gives one page, drawn like any other: readers refuse a document of
    // none.
    for (const std::string& input : {std::string(), std::string("\x1a" "text")}) {
        const Conversion empty = convert(input, {"/PTEmpty log", "/PB"});
        const std::vector<std::string> lines = pdfLines(empty.pdf);
        EXPECT_TRUE(hasLine(lines, "/Count 1"));
        // In a document without an outline the first page is object 6, and with a single page it
        // is the only kid.
        EXPECT_TRUE(hasLine(lines, "/Kids [ 6 0 R ]"));
        EXPECT_EQ(countLines(lines, "/Type/Page"), 1u);
        EXPECT_TRUE(hasLine(lines, "1 0 0 1 18 756 Tm"));
        std::string output;
        EXPECT_EQ(shell("pdfinfo '" + outPath(empty) + "' && mutool draw -o /dev/null '" + outPath(empty) + "'",
                        output), 0) << output;
        // Leaving out the first letter matches "Error" and "error" alike, so a reader that
        // complains but still exits with 0 is noticed.
        EXPECT_EQ(output.find("rror"), std::string::npos) << output;
        EXPECT_EQ(words(textOf(outPath(empty))), "Empty log");
    }
}

TEST(Document, EveryByteValuePassesThrough) {
    std::string input;
    for (int c = 0; c < 256; ++c) {
        // CR, LF and 26 are left out because they end a line or the input. The break after 127
        // splits the rest into two lines, which the expected text mirrors at 128.
        if (c != '\r' && c != '\n' && c != 26) input += static_cast<char>(c);
        if (c == 127) input += "\r\n";
    }
    // With /FF0 the form feed among the bytes is dropped; otherwise it would end the cell in the
    // middle of the line.
    const Conversion run = convert(input, {"/FF0"});
    std::string expectedText;
    for (int c = 0; c < 256; ++c) {
        if (c == 128) expectedText += ") Tj\rT* (";
        // The tab comes after the nine bytes 0 to 8 and still gives eight blanks, so it is
        // replaced by a fixed number and does not move to a multiple of eight.
        if (c == '\t') {
            expectedText += "        ";
        } else if (c == '(' || c == ')' || c == '\\') {
            // Parentheses and the backslash are special inside a PDF string and come out with a
            // backslash in front; the other bytes stay as they are.
            expectedText += '\\';
            expectedText += static_cast<char>(c);
        } else if (c != '\r' && c != '\n' && c != 26 && c != '\f') {
            expectedText += static_cast<char>(c);
        }
    }
    EXPECT_NE(run.pdf.find("T* (" + expectedText + ") Tj\rET\r"), std::string::npos);
}

TEST(Document, NoLimitOnPagesOrObjects) {
    std::string input;
    // The form feed ends the page, and the line end right behind it must not add an empty line or
    // page of its own.
    for (int k = 0; k < 25000; ++k) input += "page\f\r\n";
    const Conversion run = convert(input);
    EXPECT_EQ(infoOf(outPath(run), "Pages"), "25000");  // 75,005 objects: past any 16-bit number
    // Three objects a page and five others make 25,000 * 3 + 5 = 75,005. /Size counts one more, as
    // object 0 belongs to the table too.
    EXPECT_NE(run.pdf.find("\r/Size 75006\r"), std::string::npos);
}

TEST(Document, ExistingLongerOutputIsReplacedEntirely) {
    const std::string folder = scratchFolder();
    const std::string input = "short\r\n";
    writeFile(folder + "/in.txt", input);
    // The old file is far longer than the new document, so any part of it that survived would
    // break the size limit or the ending checked below.
    writeFile(folder + "/out.pdf", std::string(100000, 'x'));
    std::string console;
    ASSERT_EQ(shell("cd '" + folder + "' && '" PRESTAL_BINARY "' in.txt out.pdf", console), 0) << console;
    std::string pdf;
    ASSERT_TRUE(readFile(folder + "/out.pdf", pdf));
    EXPECT_LT(pdf.size(), 2000u);
    // Ending in the end-of-file mark shows that nothing of the old content follows the new
    // document.
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\r");
}

TEST(Document, LongLinesAndLargeStreams) {
    std::string words;
    while (words.size() < 300000) words += "word (x) \\ ";
    // Without /WW a line is never folded, so 300,000 characters still take one line on one page.
    const Conversion plain = convert(words);
    EXPECT_EQ(infoOf(outPath(plain), "Pages"), "1");

    const Conversion wrapped = convert(words, {"/WW"});
    const std::vector<std::string> stream = firstPageStream(wrapped.pdf);
    // Skips the four set-up lines and the closing ET, leaving only the lines that draw text.
    for (std::size_t k = 4; k + 1 < stream.size(); ++k) {
        // The escapes add characters; the raw piece is at most 92.
        EXPECT_LE(stream[k].size(), 92u + 92u + 7u) << stream[k];
    }
    const std::string text = textOf(outPath(wrapped));
    // One repetition is 11 characters, so 22 cover two of them. The reader must give back
    // parentheses and backslashes without the escapes.
    EXPECT_EQ(text.substr(0, 22), "word (x) \\ word (x) \\ ");

    if (!compact) {
        // A line of several mebibytes read across many input blocks comes out whole, between
        // its neighbours.
        std::string huge;
        // Numbered words make a block that is lost, doubled or out of order visible when the text
        // is compared.
        for (std::size_t k = 0; huge.size() < 3'500'000; ++k) huge += "block" + std::to_string(k) + ' ';
        const Conversion across = convert("before\n" + huge + "\nafter\n");
        const std::vector<std::string> stream = firstPageStream(across.pdf);
        // Four set-up lines, the three text lines and ET. The huge line stays a single stream
        // line, even if it is shown as several strings.
        ASSERT_EQ(stream.size(), 8u);
        EXPECT_EQ(stream[4], "T* (before) Tj");
        EXPECT_EQ(stream[6], "T* (after) Tj");
        std::string shown;
        // Joined without separators, so the result does not depend on where the long line was cut
        // into strings. The text has no characters that need escaping and can be compared
        // directly.
        for (const std::string& s : pageStrings(across.pdf)) shown += s;
        EXPECT_EQ(shown, "before" + huge + "after");
    }

    std::string lines;
    for (int k = 0; k < 20000; ++k) lines += "a much longer line that fills the stream\r\n";
    // 8 columns by 4 rows give 32 cells, and 32 * 14 = 448 lines a sheet: 20,000 / 448 is 44.6, so
    // the last of the 45 sheets is partly filled.
    const Conversion big = convert(lines, {"/C8", "/R4"});
    EXPECT_EQ(infoOf(outPath(big), "Pages"), "45");  // 32 cells of 14 lines each per sheet
}

// Used with whole-line matching, so an entry of lines must be the complete line the document
// holds. options must not be empty, as its first entry names the case.
struct OptionCase {
    std::vector<std::string> options;
    std::vector<std::string> lines;  // each must appear in the document
};

TEST(Document, OptionsReachTheDocument) {
    // The cases also fix some rules of the options. Names work in either case while values keep
    // theirs ("/daMe" gives Me); /S0 falls back to 10 points; /DT without a text takes the input's
    // name. Font names write blanks and parentheses as # and two hexadecimal digits, titles escape
    // them with a backslash. /L swaps width and height, so A4 becomes 842 by 595.
    const OptionCase cases[] = {
        {{"/A4", "/L"}, {"/MediaBox [ 0 0 842 595 ]"}},
        {{"/X500", "/Y300", "/l"}, {"/MediaBox [ 0 0 300 500 ]"}},
        {{"/legal"}, {"/MediaBox [ 0 0 612 1008 ]"}},
        {{"/TT", "/EM"}, {"/Type/Font/Subtype/TrueType/Name/F1/BaseFont/Courier", "/Encoding/MacRomanEncoding"}},
        {{"/ASC"}, {"/FirstChar 0 /LastChar 255"}},
        {{"/fTimes-Roman", "/S"}, {"/Type/Font/Subtype/Type1/Name/F1/BaseFont/Times-Roman",
                                   "/Type/Font/Subtype/Type1/Name/F2/BaseFont/Times-Bold",
                                   "/Type/Font/Subtype/Type1/Name/F3/BaseFont/Times-Italic",
                                   "/Type/Font/Subtype/Type1/Name/F4/BaseFont/Times-BoldItalic",
                                   "/Type/Font/Subtype/Type1/Name/F5/BaseFont/ZapfDingbats"}},
        {{"/fTimes-Roman", "/S", "/TT"}, {"/Type/Font/Subtype/TrueType/Name/F2/BaseFont/Times-Roman,Bold"}},
        {{"/fHelvetica", "/S"}, {"/Type/Font/Subtype/Type1/Name/F3/BaseFont/Helvetica-Oblique"}},
        {{"/FMy Font(1)"}, {"/Type/Font/Subtype/Type1/Name/F1/BaseFont/My#20Font#281#29"}},
        {{"/FITW"}, {"/Pages 3 0 R/ViewerPreferences << /FitWindow true >>"}},
        {{"/THUM"}, {"/PageMode/UseThumbs"}},
        {{"/OUTL", "/CWIN"}, {"/Outlines 4 0 R", "/PageMode/UseOutlines/ViewerPreferences << /CenterWindow true >>",
                              "/Count 0"}},
        {{"/S24"}, {"/F1 24 Tf", "29 TL"}},
        {{"/S12"}, {"/F1 12 Tf", compact ? "15 TL" : "14 TL"}},
        {{"/S0"}, {"/F1 10 Tf", "12 TL"}},
        {{"/dtA (title) \\", "/DSsubject", "/daMe", "/DKk"},
         {"/Title(A \\(title\\) \\\\)", "/Subject(subject)", "/Author(Me)", "/Keywords(k)"}},
        {{"/DT"}, {"/Title(in.txt)"}},
        {{"/C2", "/R2"}, {"1 0 0 1 21 749 Tm"}},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.options.front());
        // The document's content does not matter here; a single line is enough to get a complete
        // file with the entries the options set.
        const Conversion run = convert("text (1)\r\n", c.options);
        const std::vector<std::string> lines = pdfLines(run.pdf);
        for (const std::string& line : c.lines) EXPECT_TRUE(hasLine(lines, line)) << line;
    }
}

TEST(Document, FormFeedsEndCellsNotPages) {
    // Two columns by two rows are four cells: a, an empty one, b, and c with an empty line after
    // it. The form feed on its own line then ends the fourth cell, so d opens a second page.
    const Conversion grid = convert("a\f\r\n\f\r\nb\fc\r\n\f\r\nd\r\n", {"/C2", "/R2"});
    const std::vector<std::string> lines = pdfLines(grid.pdf);
    EXPECT_EQ(countLines(lines, "/Type/Page"), 2u);
    const std::vector<std::string> stream = firstPageStream(grid.pdf);
    // Cells run across first and then down: the columns start 288 points apart (21 and 309), the
    // rows 360 (749 and 389). An empty line is drawn as ()', so the second cell is not skipped.
    const std::vector<std::string> expected = {
        "BT", "/F1 10 Tf", "1 0 0 1 21 749 Tm", "12 TL", "T* (a) Tj", "1 0 0 1 309 749 Tm", "()'",
        "1 0 0 1 21 389 Tm", "T* (b) Tj", "1 0 0 1 309 389 Tm", "T* (c) Tj", "()'", "ET"};
    EXPECT_EQ(stream, expected);

    // With /FF0 the form feed disappears without even leaving a blank, so its neighbours join to
    // "ab".
    const Conversion ignored = convert("a\fb\r\n", {"/FF0"});
    EXPECT_TRUE(hasLine(pdfLines(ignored.pdf), "T* (ab) Tj"));
}

TEST(Document, DirectivesBreakAndOutline) {
    // Directives are taken in either case and may close with "-->". The last line has one "<" too
    // many in front and must stay text, so only one break acts and there are two pages.
    const std::string input =
        "<!!OUTLINE=Intro>\r\n"
        "first page\r\n"
        "Chapter end <!!pagebreak--> next\r\n"
        "<!!OUTLINE=  Part (2)  -->second page\r\n"
        "<<!!PAGEBREAK>\r\n";
    const Conversion run = convert(input, {"/OUTL"});
    const std::vector<std::string> lines = pdfLines(run.pdf);
    EXPECT_EQ(countLines(lines, "/Type/Page"), 2u);
    // A break in the middle of a line splits it: the part before stays on the old page, the rest
    // starts the new one, and both keep their blanks.
    EXPECT_TRUE(hasLine(lines, "T* (Chapter end ) Tj"));
    EXPECT_TRUE(hasLine(lines, "T* ( next) Tj"));
    EXPECT_TRUE(hasLine(lines, "T* (second page) Tj"));
    EXPECT_TRUE(hasLine(lines, "T* (<<!!PAGEBREAK>) Tj"));
    EXPECT_TRUE(hasLine(lines, "/Count 2"));
    // The outline's own object, number 4, moves the first page to 7. Two pages of three objects
    // then fill 7 to 12, so the first entry is 13.
    EXPECT_TRUE(hasLine(lines, "/First 13 0 R"));
    EXPECT_TRUE(hasLine(lines, "/Title (Intro) /Dest [ 7 0 R /XYZ null null null ] /Parent 4 0 R /Next 14 0 R"));
    // The blanks around the title are trimmed and its parentheses escaped. The destination is
    // object 10, the second page, because the entry follows the break.
    EXPECT_TRUE(hasLine(lines,
                        "/Title (Part \\(2\\)) /Dest [ 10 0 R /XYZ null null null ] /Parent 4 0 R /Prev 13 0 R"));
    std::string outline;
    ASSERT_EQ(shell("qpdf --json --json-key=outlines '" + outPath(run) + "'", outline), 0) << outline;
    EXPECT_NE(outline.find("\"title\": \"Part (2)\""), std::string::npos) << outline;
    // mupdf repairs an outline whose backward links it cannot read, and says so.
    ASSERT_EQ(shell("mutool show '" + outPath(run) + "' outline", outline), 0) << outline;
    EXPECT_EQ(outline.find("repairing"), std::string::npos) << outline;
    EXPECT_NE(outline.find("Part (2)"), std::string::npos) << outline;

    // The same directives without /OUTL must leave no trace of an outline in the document.
    const Conversion withoutMode = convert(input);
    EXPECT_FALSE(hasLine(pdfLines(withoutMode.pdf), "/First 13 0 R"));
    EXPECT_EQ(withoutMode.pdf.find("/Outlines"), std::string::npos);
}

TEST(Document, StylerMarkup) {
    // The second line closes bold before italic, so the tags overlap. Each style has to be
    // followed on its own: bold, both, then italic alone.
    const std::string input =
        "Price: <B>10</B> <FONT COLOR=RED>(net)</FONT> <!!S.Yes>\r\n"
        "<b>Bold <i>both</b> italic</i> <FONT COLOR=#FF8000>orange</FONT>\r\n";
    const Conversion run = convert(input, {"/S"});
    const std::vector<std::string> lines = pdfLines(run.pdf);
    // F2 is the bold font and F5 the symbol font, from which the S.Yes mark is drawn as the
    // character 3. After each styled part the regular font or black comes back.
    EXPECT_TRUE(hasLine(lines,
                        "T* (Price: ) Tj /F2 10 Tf (10) Tj /F1 10 Tf ( ) Tj 1 0 0 rg (\\(net\\)) Tj 0 0 0 rg ( ) Tj "
                        "/F5 10 Tf (3) Tj /F1 10 Tf"));
    // Colour parts are the hexadecimal value over 255: 80 is 128 / 255 = .50196 and so on. The
    // compact build writes it rounded to .5.
    EXPECT_TRUE(hasLine(lines, compact ? "T* /F2 10 Tf (Bold ) Tj /F4 10 Tf (both) Tj /F3 10 Tf ( italic) Tj /F1 10 "
                                         "Tf ( ) Tj 1 .5 0 rg (orange) Tj 0 0 0 rg"
                                       : "T* /F2 10 Tf (Bold ) Tj /F4 10 Tf (both) Tj /F3 10 Tf ( italic) Tj /F1 10 "
                                         "Tf ( ) Tj 1 .501960784313725 0 rg (orange) Tj 0 0 0 rg"));
    // A reader must see running text without tags, although the line is shown in many separate
    // strings.
    const std::string text = textOf(outPath(run));
    EXPECT_NE(text.find("Price: 10 (net)"), std::string::npos) << text;
    EXPECT_NE(text.find("Bold both italic orange"), std::string::npos) << text;
    EXPECT_EQ(text.find("<B>"), std::string::npos) << text;
}

TEST(Document, PageDecorations) {
    const Conversion titled = convert("text\r\n", {"/PTReport", "/PB", "/BDP2"});
    const std::vector<std::string> stream = firstPageStream(titled.pdf);
    // The title is centred with blanks: a line holds 92 characters, so (92 - 6) / 2 = 43 stand
    // before "Report". The title and both frames come before the text, and font, position and
    // leading are set again after them, as the drawing left the text position elsewhere.
    const std::vector<std::string> expected = {
        "BT", "/F1 10 Tf", "1 0 0 1 18 782 Tm", "12 TL", "(" + std::string(43, ' ') + "Report)'",
        "16 764 m 596 764 l 596 780 l 16 780 l 16 764 l S", "[3] 0 d 16 758 m 596 758 l 596 52 l 16 52 l 16 758 l S",
        "/F1 10 Tf", "1 0 0 1 18 756 Tm", "12 TL", "T* (text) Tj", "ET"};
    EXPECT_EQ(stream, expected);
    EXPECT_NE(textOf(outPath(titled)).find("Report"), std::string::npos);

    const std::vector<std::vector<std::string>> combinations = {
        {"/CB", "/C2", "/R2", "/PT(odd) \\ title"}, {"/PBS", "/C3", "/R3", "/BDP6"}, {"/PB", "/CB", "/BDP5"},
        {"/PB", "/CB", "/C8", "/R4", "/PTx"},       {"/PBS", "/CB"},                {"/PT "}};
    for (const auto& options : combinations) {
        SCOPED_TRACE(options.front());
        // The result is not looked at because convert already expects status 0 and checks the
        // PDF's structure. With 150 lines, more than one sheet or cell gets decorated.
        convert(repeatLines(150), options);
    }
}

TEST(Document, DegenerateLayoutsStillConvert) {
    // Extremes of page, cell and font size. The first case puts 32 cells and a title on a page of
    // 72 by 72 points, an inch square, where hardly any room is left for text.
    const std::vector<std::vector<std::string>> layouts = {
        {"/X72", "/Y72", "/C8", "/R4", "/PTtitle", "/WW"},
        {"/X72", "/Y72", "/PTtitle", "/PB", "/CB"},
        {"/S65535", "/WW"},
        {"/S54237"},  // a leading that wraps to 0: every line stays in the first cell
        {"/X65535", "/Y65535", "/PTwide", "/PBS", "/C8", "/R4"},
    };
    for (const auto& options : layouts) {
        SCOPED_TRACE(options.front());
        const Conversion run = convert(repeatLines(40, "some words (here) "), options);
        EXPECT_TRUE(run.pdfExists);
    }
}

TEST(Usage, ShownWithoutTwoFileNames) {
    // No in.txt is written, so the case with one file name also shows that the usage screen comes
    // before any attempt to open the input.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"in.txt"}, std::vector<std::string>{"/?"}}) {
        const Conversion run = convertWith(nullptr, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(run.pdfExists);
        // The full build lists its own options after the 28 lines of the screen.
        EXPECT_EQ(std::count(run.console.begin(), run.console.end(), '\n'), compact ? 28 : 43);
        // The screen begins with an empty line and, as the check at the end shows, closes with one
        // too.
        EXPECT_EQ(run.console.substr(0, 2), "\r\n");
        EXPECT_NE(run.console.find("\r\nprestal v0.940 - text to PDF converter, Ombrel v0.940 by Corvale\r\n"),
                  std::string::npos);
        EXPECT_NE(run.console.find("\r\nSyntax: PRESTAL.EXE [input_file] [pdf_filehandle] [options]  \r\n"),
                  std::string::npos);
        EXPECT_NE(run.console.find("(default 10)\r\n"), std::string::npos);
        EXPECT_EQ(run.console.substr(run.console.size() - 4), "\r\n\r\n");
    }
    const std::string input = "x";
    // Options are taken in order up to /?: the screen names 12 as the default size because /S12
    // came before it, while /S14 behind it has no effect.
    const Conversion late = convertWith(&input, {"in.txt", "out.pdf", "/S12", "/?", "/S14"});
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.console.find("  /S<size>   use font at given pointsize (default 12)\r\n"), std::string::npos);
    EXPECT_FALSE(late.pdfExists);
}

// One row serves both builds: location is the place the full build names, compactLocation the one
// the compact build prints. code is the compact build's exit status and also picks the reason text
// for the full build.
struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    const char* location;
    int code;
    const char* compactLocation;
    bool compactOnly = false;  // the full build reads it
};

TEST(Failure, EndsWithMessageAndStatus) {
    const FailureCase cases[] = {
        {"missing input", {"missing.txt", "out.pdf"}, "openInputFile", 2, "0004:0010"},
        {"input is a folder", {".", "out.pdf"}, "openInputFile", 5, "0004:0010", true},
        {"output folder missing", {"in.txt", "no/such/out.pdf"}, "openOutputFile", 2, "0006:0010"},
        {"output is a folder", {"in.txt", "."}, "openOutputFile", 5, "0006:0010"},
        {"disk full", {"in.txt", "/dev/full"}, "writeBytes", 101, "0006:0020"},
        {"output is the input", {"in.txt", "./in.txt"}, "openOutputFile", 5, "0006:0010"},
        {"read fails", {"/proc/self/mem", "out.pdf"}, "readInput", 5, "0004:0020"},  // EIO
    };
    for (const FailureCase& c : cases) {
        if (c.compactOnly && !compact) continue;
        SCOPED_TRACE(c.name);
        const std::string input = "some text\r\n";
        const Conversion run = convertWith(&input, c.args);
        // Code 5 has two texts: a read that fails midway is reported as an I/O error, while the
        // refusals to open with the same code say that access was denied.
        const std::string reason = c.code == 2     ? "File not found"
                                   : c.code == 101 ? "Disk full"
                                   : std::string(c.location) == "readInput" ? "I/O error 5"
                                                                             : "File access denied";
        if (compact) {
            EXPECT_EQ(run.status, c.code);
            char expected[64];
            // The code is padded to three digits, so 2 appears as 002, although the exit status is
            // the plain number.
            std::snprintf(expected, sizeof expected, "Runtime error %03d at %s.\r\n", c.code, c.compactLocation);
            EXPECT_EQ(run.console, expected);
        } else {
            EXPECT_EQ(run.status, 1);
            const std::string binary = std::filesystem::path(PRESTAL_BINARY).filename().string();
            // The full build ends with status 1 whatever the cause, so only the message tells the
            // failures apart. It starts with the binary's file name without its folder.
            EXPECT_EQ(run.console, binary + ": input/output error in " + c.location + "\r\n" + reason + ".\r\n");
        }
        // The output is opened after the input, so a run that cannot open its input must not have
        // created a file.
        if (std::string(c.location) == "openInputFile") {
            EXPECT_FALSE(run.pdfExists);
        }
        std::string inputAfter;  // a failed run never harms its input
        // Matters most for "./in.txt", the input under another spelling: the refusal has to come
        // before the file is emptied for writing.
        EXPECT_TRUE(readFile(run.folder + "/in.txt", inputAfter) && inputAfter == input);
    }
}

TEST(Failure, NoAccessToTheInputOrTheOutputFolder) {
    const std::string folder = scratchFolder();
    writeFile(folder + "/in.txt", "text");
    std::filesystem::create_directory(folder + "/locked");
    // Read and pass-through are granted but write is not, neither to the owner nor to others, so
    // creating out.pdf fails whichever of the two the run is.
    std::filesystem::permissions(folder + "/locked", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec |
                                                         std::filesystem::perms::others_read |
                                                         std::filesystem::perms::others_exec);
    std::string console;
    // Root is not held back by permission bits, so under root the binary is started as user 65534;
    // any other user is tested as is.
    const std::string asNobody = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const int status = shell("cd '" + folder + "' && " + asNobody + "'" PRESTAL_BINARY "' in.txt locked/out.pdf",
                             console);
    EXPECT_EQ(status, compact ? 5 : 1);
    EXPECT_NE(console.find(compact ? "Runtime error 005 at 0006:0010." : "File access denied."), std::string::npos)
        << console;

    // An input the user may not read ends the run before any output exists.
    writeFile(folder + "/secret.txt", "text");
    std::filesystem::permissions(folder + "/secret.txt", std::filesystem::perms::owner_read);
    // The output is aimed at /tmp, where the run could create a file, so its absence below comes
    // from the order of opening and not from a lack of rights. The process number keeps parallel
    // test runs apart.
    const int unreadable = shell("cd '" + folder + "' && " + asNobody + "'" PRESTAL_BINARY "' secret.txt /tmp/prestal-unreadable-" +
                                     std::to_string(::getpid()) + ".pdf",
                                 console);
    EXPECT_EQ(unreadable, compact ? 5 : 1);
    EXPECT_NE(console.find(compact ? "Runtime error 005 at 0004:0010." : "in openInputFile\r\nFile access denied."),
              std::string::npos)
        << console;
    EXPECT_FALSE(std::filesystem::exists("/tmp/prestal-unreadable-" + std::to_string(::getpid()) + ".pdf"));
}

TEST(Compact, LongTextsAreCut) {
    if (!compact) GTEST_SKIP() << "the full build keeps texts whole";
    // A read line keeps its first 255 characters; the rest of that input line is skipped.
    const Conversion run = convert(std::string(300, 'a') + "\r\nnext\r\n", {"/WW"});
    const std::vector<std::string> lines = pdfLines(run.pdf);
    EXPECT_TRUE(hasLine(lines, "T* (" + std::string(92, 'a') + ") Tj"));
    // 255 characters wrap into pieces of 92, 92 and 71. The last piece checked here is 255 - 184 =
    // 71 characters long; the other 45 of the 300 are gone.
    EXPECT_TRUE(hasLine(lines, "T* (" + std::string(255 - 2 * 92, 'a') + ") Tj"));
    EXPECT_TRUE(hasLine(lines, "T* (next) Tj"));
}

// A compact content line holds 255 characters: a line that renders longer is written as several
// lines of whole operators, and readers show its whole text, with the next line as it should be.
TEST(Compact, LongRenderedLinesAreSplitWhole) {
    if (!compact) GTEST_SKIP() << "the full build has no line limit";
    struct Case {
        const char* name;
        std::string line;
        std::vector<std::string> options;
        std::string shown;  // what a reader reads of the line
    };
    std::string styled;
    // Within the 255 characters a compact line reads, rendering to more than 400.
    for (int k = 0; k < 6; ++k) styled += "<B>bold" + std::to_string(k) + "</B> <FONT COLOR=RED>red</FONT> ";
    // The same text without tags and with single blanks, as words gives it back.
    std::string styledShown;
    for (int k = 0; k < 6; ++k) styledShown += "bold" + std::to_string(k) + " red ";
    // The first case is just too long: "T* (" and ") Tj" add 8 characters, so 248 make 256, one
    // over the limit. The 124 parentheses reach the same 248 once escaped, and four tabs of 64
    // give 256 blanks from a short input.
    const Case cases[] = {
        {"248 plain characters", std::string(248, 'p'), {}, std::string(248, 'p')},
        {"251 plain characters", std::string(251, 'q'), {}, std::string(251, 'q')},
        {"124 parentheses", std::string(124, '('), {}, std::string(124, '(')},
        {"a few tabs", "a\tb\tc\td\te", {"/T64"}, "a" + std::string(64, ' ') + "b" + std::string(64, ' ') + "c" +
                                                    std::string(64, ' ') + "d" + std::string(64, ' ') + "e"},
        {"styled", styled + "<B>open", {"/S"}, styledShown + "open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion run = convert(c.line + "\r\nnext line\r\n", c.options);
        const std::vector<std::string> stream = firstPageStream(run.pdf);
        for (const std::string& line : stream) EXPECT_LE(line.size(), 255u) << line;
        // Uses wholeTextOf because these lines run past the edge of the paper, and words on both
        // sides so that the layout's blanks do not count.
        EXPECT_EQ(words(wholeTextOf(outPath(run))), words(c.shown + " next line"));
        // The next line keeps its own font: bold left open shows bold, else the regular font.
        const bool boldOpen = c.line.size() >= 4 && c.line.substr(c.line.size() - 7) == "<B>open";
        std::string before;
        for (const std::string& line : stream) {
            if (line == "T* (next line) Tj") break;
            // Keeps the last font set before the next line; searching backwards finds the latest
            // of several on one line. "/F1 10 Tf" is 9 characters long.
            if (line.find(" Tf") != std::string::npos) before = line.substr(line.rfind("/F"), 9);
        }
        EXPECT_EQ(before, boldOpen ? "/F2 10 Tf" : "/F1 10 Tf");
        EXPECT_TRUE(hasLine(stream, "T* (next line) Tj"));
    }
}

// Document information and page titles near the compact limit are cut between whole characters,
// so that their strings close within the line's 255.
TEST(Compact, LongInformationAndTitlesStayReadable) {
    if (!compact) GTEST_SKIP() << "the full build keeps texts whole";
    const std::string title(250, 't');
    // Escaping doubles these to 360 characters, so a cut that ignored pairs could leave a lone
    // backslash that swallows the closing parenthesis.
    const std::string parentheses(180, '(');
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string titleStart;  // what pdfinfo's Title begins with
    };
    // The second case gives no /DT, so the title must still be the input's name next to the three
    // long entries. The third has a page title and a document title made of parentheses.
    const Case cases[] = {
        {"document title", {"/DT" + title}, std::string(240, 't')},
        {"subject, author, keywords", {"/DS" + title, "/DA" + std::string(200, ')'), "/DK" + title}, "in.txt"},
        {"page title of parentheses", {"/PT" + parentheses, "/A3", "/L", "/DT" + parentheses}, "((((((((((((("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion run = convert("body text\r\n", c.options);
        for (const std::string& line : pdfLines(run.pdf)) EXPECT_LE(line.size(), 255u) << line;
        const std::string path = outPath(run);
        // pdfinfo shows the string with its escapes resolved, so plain parentheses are expected.
        // Only the start is compared, as the rest may have been cut.
        EXPECT_EQ(infoOf(path, "Title").substr(0, c.titleStart.size()), c.titleStart);
        EXPECT_EQ(infoOf(path, "Producer"), "prestal v0.940 \xc2\xa9 prestal@example.org");
        EXPECT_NE(textOf(path).find("body text"), std::string::npos);
    }
    // The default title is the input's name as typed, however long.
    const std::string folder = scratchFolder();
    // Folder, slash and file name come to 120 + 1 + 130 + 4 = 255 characters, while each part
    // stays within what a file system usually allows for one name.
    const std::string name = std::string(120, 'n') + "/" + std::string(130, 'm') + ".txt";
    std::filesystem::create_directories(folder + "/" + std::string(120, 'n'));
    writeFile(folder + "/" + name, "text\r\n");
    std::string console;
    ASSERT_EQ(shell("cd '" + folder + "' && '" PRESTAL_BINARY "' " + name + " out.pdf && qpdf --check out.pdf", console),
              0)
        << console;
    EXPECT_EQ(infoOf(folder + "/out.pdf", "Producer"), "prestal v0.940 \xc2\xa9 prestal@example.org");
    // Compares the folder part only, since the end of so long a name may be cut from the title.
    EXPECT_EQ(infoOf(folder + "/out.pdf", "Title").substr(0, 120), std::string(120, 'n'));
}

// PDF strings hold at most 65,535 bytes (Ghostscript drops longer ones): a longer line is shown
// as strings in a row on one text line, and every reader shows all of it.
TEST(Full, LinesPastTheStringLimitAreShownWhole) {
    if (compact) GTEST_SKIP() << "the compact build reads 255 characters of a line";
    std::string line;
    // Going on to 70,000 characters takes the line beyond a single string. The numbered words show
    // losses, and LASTWORD proves that the end has arrived.
    for (int k = 0; line.size() < 70000; ++k) line += "w" + std::to_string(k) + " (x) ";
    line += "LASTWORD";
    // Between other lines, within one input block, as the one-pass path takes them.
    const Conversion run = convert("first\r\n" + line + "\r\nnext\r\n");
    std::string shown;
    for (const std::string& s : pageStrings(run.pdf)) {
        EXPECT_LE(s.size(), 65535u);
        shown += s;
    }
    std::string escaped;
    // pageStrings returns the strings as written, so the expected text needs the same backslashes
    // before it can be compared.
    for (const char c : line) {
        if (c == '(' || c == ')') escaped += '\\';
        escaped += c;
    }
    EXPECT_EQ(shown, "first" + escaped + "next");
    EXPECT_NE(wholeTextOf(outPath(run)).find("LASTWORD"), std::string::npos);
    std::string ghostscript;
    ASSERT_EQ(shell("gs -q -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=- '" + outPath(run) + "'", ghostscript), 0)
        << ghostscript;
    // The end of the line must be there, and the next check looks at its start, so losing either
    // the first or the last string is noticed.
    EXPECT_NE(ghostscript.find("LASTWORD"), std::string::npos);
    EXPECT_NE(ghostscript.find("w0 (x) w1"), std::string::npos);
}

TEST(Full, NoTextLimits) {
    if (compact) GTEST_SKIP() << "the compact build cuts texts at 255 characters";
    // Both lengths lie above 255. As whole lines are compared below, a single missing character
    // fails the test.
    const Conversion run = convert(std::string(300, 'a') + "\r\n", {"/DT" + std::string(400, 't')});
    const std::vector<std::string> lines = pdfLines(run.pdf);
    EXPECT_TRUE(hasLine(lines, "T* (" + std::string(300, 'a') + ") Tj"));
    EXPECT_TRUE(hasLine(lines, "/Title(" + std::string(400, 't') + ")"));
}

// "-" reads standard input and writes standard output; the messages then go to standard error.
TEST(Pipes, StandardInputAndOutput) {
    const std::string input = "piped (text)\r\nsecond line\n\ttabbed\r\n";
    // The title is given in both runs, because one taken from the input's name would differ
    // between "in.txt" and "-".
    const Conversion file = convert(input, {"/DTtitle"});
    const std::string folder = file.folder;
    const std::string binary = "'" PRESTAL_BINARY "'";
    std::string console;
    // The parentheses matter: shell appends its own redirection of standard error, which here
    // applies to the group. Without them it would override "2> err.txt" and send messages into
    // piped.pdf.
    ASSERT_EQ(shell("(cd '" + folder + "' && cat in.txt | " + binary + " - - /DTtitle > piped.pdf 2> err.txt)", console), 0)
        << console;
    std::string piped;
    ASSERT_TRUE(readFile(folder + "/piped.pdf", piped));
    EXPECT_EQ(pdfLines(piped), pdfLines(file.pdf));  // the same document, byte for byte but the date
    // This PDF was not written through convert, so the structural check and qpdf are run on it
    // here.
    EXPECT_TRUE(pdfcheck::structuralProblems(piped).empty());
    EXPECT_EQ(shell("qpdf --check '" + folder + "/piped.pdf'", console), 0) << console;
    std::string errors;
    EXPECT_TRUE(readFile(folder + "/err.txt", errors) && errors.empty()) << errors;

    // A failure with the PDF on standard output says so on standard error only.
    const int status = shell("(cd '" + folder + "' && " + binary + " missing.txt - > out2.pdf 2> err2.txt)", console);
    EXPECT_EQ(status, compact ? 2 : 1);
    std::string out2;
    // The shell creates out2.pdf before the binary starts, so the file exists in any case; it has
    // to stay empty.
    EXPECT_TRUE(readFile(folder + "/out2.pdf", out2) && out2.empty());
    EXPECT_TRUE(readFile(folder + "/err2.txt", errors));
    EXPECT_EQ(errors, compact ? "Runtime error 002 at 0004:0010.\r\n"
                              : std::filesystem::path(PRESTAL_BINARY).filename().string() +
                                    ": input/output error in openInputFile\r\nFile not found.\r\n");

    // Standard input from a file, the PDF into a file; and stdin redirected from the output is refused.
    EXPECT_EQ(shell("cd '" + folder + "' && " + binary + " - fromstdin.pdf < in.txt", console), 0) << console;
    // Here the two arguments, "-" and "in.txt", do not show that they mean the same file, yet the
    // run has to refuse and leave the input whole.
    EXPECT_NE(shell("cd '" + folder + "' && " + binary + " - in.txt < in.txt", console), 0);
    std::string inputAfter;
    EXPECT_TRUE(readFile(folder + "/in.txt", inputAfter) && inputAfter == input);
}
