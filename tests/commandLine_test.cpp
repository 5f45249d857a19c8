/*
 * Feeds argument lists to the command line reader and checks the settings it leaves behind. The
 * reader returns nothing that is looked at here: its results land in program-wide variables, so
 * each check reads those after the call, and the state has to be put back before the next list is
 * read. Where the two builds differ, the expected value is chosen by the compact flag. The last
 * test asks a separate question, whether a single argument looks like an option at all.
 */
#include <functional>

#include "pdfCmd/pageLayout.h"
#include "pdfCmd/settings.h"
#include "testSupport.h"

using namespace pdfCmd;

namespace {

// One row of the option table: the arguments in the order given, and the expectations, kept as a
// function so that they run only after those arguments have been read.
struct OptionCase {
    std::vector<std::string> options;
    std::function<void()> check;
};

// The first two places belong to the file names and are not read as options, so both are filled
// here and the options under test start at the third.
void readOptions(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"in.txt", "out.pdf"};
    args.insert(args.end(), options.begin(), options.end());
    prestal::readCommandLine(args);
}

class CommandLine : public StartUpState {};

}  // namespace

// The baseline for the table below: a row that expects 612, Courier or one column shows that its
// options left that setting alone.
TEST_F(CommandLine, DefaultsWithoutOptions) {
    readOptions({});
    EXPECT_EQ(pageLayout.paperWidth, 612);
    EXPECT_EQ(pageLayout.paperHeight, 792);
    EXPECT_EQ(fontName, "Courier");
    EXPECT_EQ(fontKind, 0);
    EXPECT_EQ(encodingKind, 0);
    EXPECT_EQ(pageLayout.fontSize, 10);
    EXPECT_EQ(textOptions.formFeed, 1);
    EXPECT_EQ(textOptions.wordWrap, 0);
    EXPECT_EQ(textOptions.tabSize, 8);
    EXPECT_TRUE(pageTitle.empty());
    EXPECT_EQ(viewerFlags, 0);
    EXPECT_EQ(pageMode, 0);
}

TEST_F(CommandLine, EveryOptionTestInOrder) {
    // Paper sizes are checked as width * 10000 + height, so 5950842 is 595 by 842. Later options
    // override earlier ones, but /L also turns sizes that follow it: /X500 and /Y300 end as 300 by
    // 500. Widths wrap at 16 bits (70000 - 65536 = 4464), and 50 is raised to 72. A dash pattern
    // takes one digit, so 25 gives 2, while 7, 0 and no digit leave the earlier 4 in place.
    const OptionCase cases[] = {
        {{"/FF0"}, [] { EXPECT_EQ(textOptions.formFeed, 0); }},
        {{"/FF0", "/ff"}, [] { EXPECT_EQ(textOptions.formFeed, 1); }},
        {{"/TT"}, [] { EXPECT_EQ(fontKind, 1); }},
        {{"/TT", "/PS1"}, [] { EXPECT_EQ(fontKind, 0); }},
        {{"/EW"}, [] { EXPECT_EQ(encodingKind, 2); }},
        {{"/em"}, [] { EXPECT_EQ(encodingKind, 1); }},
        {{"/EM", "/EN"}, [] { EXPECT_EQ(encodingKind, 0); }},
        {{"/ww"}, [] { EXPECT_EQ(textOptions.wordWrap, 1); }},
        {{"/S"}, [] { EXPECT_EQ(stylerEnabled + symbolsEnabled, 2); }},
        {{"/A4"}, [] { EXPECT_EQ(pageLayout.paperWidth * 10000 + pageLayout.paperHeight, 5950842); }},
        {{"/8x11"}, [] { EXPECT_EQ(pageLayout.paperWidth * 10000 + pageLayout.paperHeight, 5950792); }},
        {{"/A4", "/A3"}, [] { EXPECT_EQ(pageLayout.paperWidth * 10000 + pageLayout.paperHeight, 8421190); }},
        {{"/legal"}, [] { EXPECT_EQ(pageLayout.paperHeight, 1008); }},
        {{"/B5"}, [] { EXPECT_EQ(pageLayout.paperWidth * 10000 + pageLayout.paperHeight, 4990708); }},
        {{"/C5"}, [] {
             // C5 is a paper size although /C also begins the columns option, so the column count
             // must stay 1; the next row needs the leading zero to ask for five columns.
             EXPECT_EQ(pageLayout.paperWidth * 10000 + pageLayout.paperHeight, 4590649);
             EXPECT_EQ(pageLayout.columns, 1);
         }},
        {{"/C05"}, [] { EXPECT_EQ(pageLayout.columns, 5); }},
        {{"/PB"}, [] { EXPECT_EQ(pageLayout.borderMode, 2); }},
        {{"/PB", "/PBS"}, [] { EXPECT_EQ(pageLayout.borderMode, 1); }},
        {{"/CB"}, [] { EXPECT_EQ(pageLayout.columnBorder, 1); }},
        {{"/bdp3"}, [] { EXPECT_EQ(pageLayout.dashPattern, 3); }},
        {{"/BDP25"}, [] { EXPECT_EQ(pageLayout.dashPattern, 2); }},
        {{"/BDP4", "/BDP7", "/BDP0", "/BDP"}, [] { EXPECT_EQ(pageLayout.dashPattern, 4); }},
        {{"/ASCII"}, [] { EXPECT_EQ(declareAllChars, 1); }},
        {{"/FITW", "/CWIN"}, [] { EXPECT_EQ(viewerFlags, 16); }},
        {{"/CWIN", "/FITW"}, [] { EXPECT_EQ(viewerFlags, 8); }},
        {{"/CW"}, [] { EXPECT_EQ(pageLayout.columns, 0); }},
        {{"/R3"}, [] { EXPECT_EQ(pageLayout.rows, 3); }},
        {{"/X50"}, [] { EXPECT_EQ(pageLayout.paperWidth, 72); }},
        {{"/X-1"}, [] { EXPECT_EQ(pageLayout.paperWidth, 65535); }},
        {{"/X70000"}, [] { EXPECT_EQ(pageLayout.paperWidth, 4464); }},
        {{"/Y100"}, [] { EXPECT_EQ(pageLayout.paperHeight, 100); }},
        {{"/X600", "/A4"}, [] { EXPECT_EQ(pageLayout.paperWidth, 595); }},
        {{"/L", "/X500", "/Y300"}, [] { EXPECT_EQ(pageLayout.paperWidth * 10000 + pageLayout.paperHeight, 3000500); }},
        {{"/L", "/A4"}, [] { EXPECT_EQ(pageLayout.paperWidth * 10000 + pageLayout.paperHeight, 8420595); }},
        {{"/L60"}, [] { EXPECT_EQ(pageLayout.paperWidth, 612); }},
        {{"/OUTL"}, [] { EXPECT_EQ(pageMode, 1); }},
        {{"/THUMBS"}, [] { EXPECT_EQ(pageMode, 2); }},
        {{"/fHelvetica"}, [] { EXPECT_EQ(fontName, "Helvetica"); }},
        // The full build's own options come first; the compact build knows none of them.
        {{"/FWIN"}, [] {
             // The full build takes this as a page mode before /F can match; the compact build
             // reads it as /F with the font name WIN.
             EXPECT_EQ(fontName, compact ? "WIN" : "Courier");
             EXPECT_EQ(pageMode, compact ? 0 : 3);
         }},
        {{"/ht", "/PN", "/num", "/Ansi"}, [] {
             const pdf_extraOptionsType& x = extraOptions;
             EXPECT_EQ(x.tabStops + x.pageNumbers + x.lineNumbers + x.terminalText, compact ? 0 : 4);
         }},
        {{"/L12"}, [] {
             // With a number, /L does not turn the page in either build: a turned default page
             // would be 792 wide.
             EXPECT_EQ(extraOptions.linesPerCell, compact ? 0 : 12);
             EXPECT_EQ(pageLayout.paperWidth, 612);
         }},
        {{"/L12", "/L0"}, [] { EXPECT_EQ(extraOptions.linesPerCell, 0); }},
        {{"/L65535"}, [] { EXPECT_EQ(extraOptions.linesPerCell, compact ? 0 : 65535); }},
        {{"/z", "/Z7"}, [] { EXPECT_EQ(extraOptions.compression, compact ? 0 : 7); }},
        {{"/F"}, [] { EXPECT_EQ(fontName, ""); }},
        {{"/S12"}, [] { EXPECT_EQ(pageLayout.fontSize, 12); }},
        {{"/S0"}, [] { EXPECT_EQ(pageLayout.fontSize, 0); }},
        {{"/Sx"}, [] { EXPECT_EQ(pageLayout.fontSize, 0); }},
        {{"/T4"}, [] { EXPECT_EQ(textOptions.tabSize, 4); }},
        {{"/T0"}, [] { EXPECT_EQ(textOptions.tabSize, 1); }},
        {{"/T"}, [] { EXPECT_EQ(textOptions.tabSize, 1); }},
        {{"/Tx"}, [] { EXPECT_EQ(textOptions.tabSize, 1); }},
        {{"/dtMy Report"}, [] { EXPECT_EQ(docInfo.title, "My Report"); }},
        {{"/DSsub", "/daMe", "/DKk1 k2"}, [] {
             // Letter case is ignored in the option itself but kept in its value, as are blanks
             // inside the value.
             EXPECT_EQ(docInfo.subject, "sub");
             EXPECT_EQ(docInfo.author, "Me");
             EXPECT_EQ(docInfo.keywords, "k1 k2");
         }},
        {{"/ptPage (1)"}, [] { EXPECT_EQ(pageTitle, "Page (1)"); }},
        {{"/DCx", "/DPy", "/Q", "readme.txt"}, [] {
             EXPECT_EQ(docInfo.creator, compact ? "" : "x");
             EXPECT_EQ(docInfo.producer, compact ? "" : "y");
             EXPECT_EQ(extraOptions.creatorGiven && extraOptions.producerGiven, !compact);
             EXPECT_EQ(fontName, "Courier");
         }},
    };
    for (const OptionCase& c : cases) {
        // Without this, settings would leak from row to row: /L with /A4 leaves a width of 842,
        // and the row after it expects the default 612.
        prestal::resetProgramState();
        readOptions(c.options);
        SCOPED_TRACE(c.options.front());
        c.check();
    }
}

// Read as options, the first name would match /T and set the tab size to 1, and the second would
// match /C and change the columns. Only the third argument may take effect.
TEST_F(CommandLine, FileNamesAreNeverOptions) {
    prestal::readCommandLine({"/tmp/in.txt", "/Cx.pdf", "/S12"});
    EXPECT_EQ(textOptions.tabSize, 8);
    EXPECT_EQ(pageLayout.columns, 1);
    EXPECT_EQ(pageLayout.fontSize, 12);
}

// The compact build keeps 255 characters of an argument, its prefix included: 255 - 3 leaves 252
// for the title and 255 - 2 leaves 253 for the font name.
TEST_F(CommandLine, LongArgumentsAreCutInTheCompactBuild) {
    readOptions({"/DT" + std::string(300, 't'), "/F" + std::string(300, 'f')});
    EXPECT_EQ(docInfo.title.size(), compact ? 252u : 300u);
    EXPECT_EQ(fontName.size(), compact ? 253u : 300u);
}

// The answer goes by form, not by whether the value is accepted: /Z10 counts although its level is
// out of range. Options that take free text count only when bare, as /F and /DT do, since
// /Fonts.pdf and /data.pdf may well be paths. The list is the same for both builds.
TEST(CommandLineNames, OptionsAreNoFileNames) {
    for (const char* option : {"/WW", "/ww", "/?", "/S", "/S12", "/A4", "/8x11", "/legal", "/C", "/C05", "/BDP3", "/L",
                               "/L60", "/X500", "/T", "/F", "/DT", "/pt", "/DC", "/FWIN", "/Z", "/Z9", "/Z10", "/UTF8",
                               "/UF", "/ANSI"}) {
        EXPECT_TRUE(prestal::namesAnOption(option)) << option;
    }
    // Paths past the root, names that only begin with an option or carry a text value, the rest.
    for (const char* name : {"/tmp/x.pdf", "/WW/x.pdf", "/A4.pdf", "/Fonts.pdf", "/data.pdf", "/S12x", "/X-1", "/Q",
                             "/", "-", "out.pdf", "WW", ""}) {
        // A number has to run to the end in digits, so /S12x and /X-1 are names here, even though
        // the reader itself accepts /X-1 as a width.
        EXPECT_FALSE(prestal::namesAnOption(name)) << name;
    }
}
