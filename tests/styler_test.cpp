/*
 * Feeds renderLine one piece of text at a time and compares the PDF operators it writes, from
 * plain escaping through style, colour and symbol tags to the splitting of long lines. The Render
 * fixture sends output to memory and keeps the result of the last call. Style and saved colours
 * carry over from piece to piece, so tests that run independent tagged cases reset both before
 * each one. Two helpers parse written lines back into their strings, which lets a long text be
 * compared whole wherever it was cut. Other tests call the escape, symbol and colour functions
 * directly.
 */
#include <cctype>

#include "pdfCmd/lineRender.h"
#include "pdfCmd/colours.h"
#include "pdfCmd/styler.h"
#include "pdfCmd/docWriter.h"
#include "pdfCmd/outputBuffer.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/settings.h"
#include "pdfSign.h"
#include "pdfcheck.h"
#include "testSupport.h"

using namespace pdfCmd;

namespace {

class Render : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        // Copied after the base SetUp, so the tests render with whatever that left in textOptions.
        // Tests change formFeed and tabSize in the active copy only.
        activeTextOptions = textOptions;
        openMemoryOutput();
    }
    void styled() {
        stylerEnabled = 1;
        symbolsEnabled = 1;
    }
    // The line renderLine writes, without its line end.
    std::string render(std::string_view piece) {
        // The output grows over a test's calls, so the size before the call marks where this line
        // starts. bytesWritten is checked against the whole output, not just this line.
        const std::size_t before = memoryOutput().size();
        last = renderLine(piece);
        const std::string& written = memoryOutput();
        EXPECT_EQ(written.back(), '\r');
        EXPECT_EQ(bytesWritten, written.size());
        return written.substr(before, written.size() - before - 1);
    }
    // Tells whether a form feed ended the last piece and, if so, at which offset the unread rest
    // begins.
    RenderResult last;
};

struct RenderCase {
    const char* piece;
    const char* line;
};

}  // namespace

// The styler is off here, so tags are ordinary text. A piece with nothing to show, even one of
// line feeds only, still has to move down a line, which the ' operator does with an empty string.
TEST_F(Render, PlainPieces) {
    const RenderCase cases[] = {
        {"Hello", "T* (Hello) Tj"},
        {"", "()'"},
        {"Total (net):\t5", "T* (Total \\(net\\):        5) Tj"},
        {"C:\\DOS\\TOOLS", "T* (C:\\\\DOS\\\\TOOLS) Tj"},
        {"printf(", "T* (printf\\() Tj"},
        {"ends\\", "T* (ends\\\\) Tj"},
        {"   ", "T* (   ) Tj"},
        {"\n\n", "()'"},
        {"a Tj Tj ' b", "T* (a Tj Tj ' b) Tj"},
        {"<B>x</B>", "T* (<B>x</B>) Tj"},
        {"\x80\xff\x01", "T* (\x80\xff\x01) Tj"},
    };
    for (const RenderCase& c : cases) EXPECT_EQ(render(c.piece), c.line) << c.piece;
}

TEST_F(Render, FormFeedEndsThePieceWhenHonoured) {
    EXPECT_EQ(render("abc\fdef"), "T* (abc) Tj");
    EXPECT_TRUE(last.formFeedSeen);
    // The offset is the one after the form feed: it stands at index 3, so the rest starts at 4. In
    // "a\f\fb" below only the first is consumed, and the rest begins with the second.
    EXPECT_EQ(last.restOffset, 4u);
    EXPECT_EQ(render("\f"), "()'");
    EXPECT_TRUE(last.formFeedSeen);
    EXPECT_EQ(render("a\f\fb"), "T* (a) Tj");
    EXPECT_EQ(last.restOffset, 2u);

    // When not honoured, the form feed is dropped and the text on both sides joins up.
    activeTextOptions.formFeed = 0;
    EXPECT_EQ(render("abc\fdef"), "T* (abcdef) Tj");
    EXPECT_FALSE(last.formFeedSeen);
}

// A tab does not fill up to a column: after one letter it still gives three blanks, not two.
TEST_F(Render, TabIsAlwaysTabSizeBlanks) {
    activeTextOptions.tabSize = 3;
    EXPECT_EQ(render("a\tb\t"), "T* (a   b   ) Tj");
}

// F1 to F4 are the plain, bold, italic and bold italic text fonts, F5 the symbols. After a symbol
// the font of the current style is selected again. A doubled < stands for one literal <, so "<<B>"
// shows the tag's text, while "<<<B>x" shows < and then turns bold. A piece that holds only tags
// writes no T*, and a tag that is not recognised is shown as it stands.
TEST_F(Render, StylerExamples) {
    styled();
    const RenderCase cases[] = {
        {"Price: <B>10</B> <FONT COLOR=RED>(net)</FONT> <!!S.Yes>",
         "T* (Price: ) Tj /F2 10 Tf (10) Tj /F1 10 Tf ( ) Tj 1 0 0 rg (\\(net\\)) Tj 0 0 0 rg ( ) Tj /F5 10 Tf (3) Tj "
         "/F1 10 Tf"},
        {"<b>Bold <i>both</b> italic</i>",
         "T* /F2 10 Tf (Bold ) Tj /F4 10 Tf (both) Tj /F3 10 Tf ( italic) Tj /F1 10 Tf"},
        {"<B><I>x</I></B>", "T* /F2 10 Tf /F4 10 Tf (x) Tj /F2 10 Tf /F1 10 Tf"},
        {"5 << 3 <U>", "T* (5 < 3 <U>) Tj"},
        {"</FONT>x", "T* (</FONT>x) Tj"},
        {"<B>", "/F2 10 Tf"},
        {"<B>bold</B> text", "T* /F2 10 Tf (bold) Tj /F1 10 Tf ( text) Tj"},
        {"<<B>", "T* (<B>) Tj"},
        {"<<<B>x", "T* (<) Tj /F2 10 Tf (x) Tj"},
        {"< B><B ><FONT  COLOR=RED><B", "T* (< B><B ><FONT  COLOR=RED><B) Tj"},
        {"<B>>", "T* /F2 10 Tf (>) Tj"},
        {"\\<B>x", "T* (\\\\) Tj /F2 10 Tf (x) Tj"},
        // Only the eight style tags, in any letter case: each letter once, no other character.
        {"<iB>a</Ib>b", "T* /F4 10 Tf (a) Tj /F1 10 Tf (b) Tj"},
        {"<BB><II></BB><BIB></BIB></><>", "T* (<BB><II></BB><BIB></BIB></><>) Tj"},
        {"<BX><B/></B", "T* (<BX><B/></B) Tj"},
        {"<!!S.Airplane><!!S.Mail><!!S.DriveCircle>",
         "T* /F5 10 Tf (\\() Tj /F1 10 Tf /F5 10 Tf (\\)) Tj /F1 10 Tf /F5 10 Tf (') Tj /F1 10 Tf"},
        {"<!!S.>", "T* (<!!S.>) Tj"},
        {"<!!S.Zebra><!!S.-><!!S.  YES  ><!!S.Yes-->",
         "T* /F5 10 Tf (Z) Tj /F1 10 Tf /F5 10 Tf (-) Tj /F1 10 Tf /F5 10 Tf (3) Tj /F1 10 Tf /F5 10 Tf (3) Tj "
         "/F1 10 Tf"},
    };
    for (const RenderCase& c : cases) {
        // A case such as "<B>" leaves its style on, which would otherwise change the operators of
        // the next case.
        resetStyler();
        resetColours();
        EXPECT_EQ(render(c.piece), c.line) << c.piece;
    }
}

// The first line leaves italic on. <BI> makes it bold italic, </B> takes only the bold away, and
// <B> in the third line makes it both again, which is style 3. Closing a style that is not on, as
// </B> does in the first line, still writes the font.
TEST_F(Render, StyleCarriesOverBetweenLines) {
    styled();
    EXPECT_EQ(render("<I>x</B>y"), "T* /F3 10 Tf (x) Tj /F3 10 Tf (y) Tj");
    EXPECT_EQ(render("<BI>a</B>b"), "T* /F4 10 Tf (a) Tj /F3 10 Tf (b) Tj");
    EXPECT_EQ(render("<B><!!S.Yes>"), "T* /F4 10 Tf /F5 10 Tf (3) Tj /F4 10 Tf");
    EXPECT_EQ(currentStyle(), 3);
}

// Without symbolsEnabled the symbol tag is plain text, even while the styler is on.
TEST_F(Render, SymbolTagsNeedSymbols) {
    stylerEnabled = 1;
    EXPECT_EQ(render("<!!S.Yes>"), "T* (<!!S.Yes>) Tj");
}

TEST_F(Render, UnterminatedTagsTakeTheRestOfThePiece) {
    styled();
    EXPECT_EQ(render("a<FONT COLOR=RED"), "T* (a) Tj 1 0 0 rg");
    EXPECT_EQ(render("<FONT COLOR=BLUE text"), "1 0 0 rg");  // no such colour: red stays in force
    // The unknown colour was saved as well, so each opening tag keeps a closing tag of its own to
    // match.
    EXPECT_EQ(savedColours(), 2u);
    EXPECT_EQ(render("x<!!S.Yes"), "T* (x) Tj /F5 10 Tf (3) Tj /F1 10 Tf");
}

// The third </FONT> has no saved colour left to bring back and is therefore shown as text.
TEST_F(Render, ColoursNestAndComeBackInOrder) {
    styled();
    EXPECT_EQ(render("<FONT COLOR=BLUE>a<FONT COLOR=RED>b</FONT>c</FONT></FONT>"),
              "T* 0 0 1 rg (a) Tj 1 0 0 rg (b) Tj 0 0 1 rg (c) Tj 0 0 0 rg (</FONT>) Tj");
}

TEST_F(Render, DeepColourNestingRestoresEveryColour) {
    styled();
    std::string open;
    // Even levels are black and odd ones red, so a close that returned to the wrong neighbour
    // would show in the operator. Going back from level 5 must give level 4's black, from level 4
    // level 3's red.
    for (int k = 0; k < 40; ++k) open += "<FONT COLOR=#" + std::string(k % 2 ? "FF" : "00") + "0000>";
    render(open);
    EXPECT_EQ(savedColours(), 40u);
    // Each close brings back the colour of the tag opened before it: red after odd tags.
    for (int k = 39; k >= 0; --k) {
        EXPECT_EQ(render("</FONT>"), k == 0 ? "0 0 0 rg" : (k % 2 ? "0 0 0 rg" : "1 0 0 rg")) << k;
    }
    EXPECT_TRUE(savedColours() == 0);
}

// The full build writes a colour share with up to 15 digits, the compact build with one decimal.
struct ColourCase {
    const char* value;
    const char* full;
    const char* compactText;
};

// Each pair of hex digits is divided by 255: 80 is 128/255 = .50196, or .5 in the compact build.
// Missing digits leave their components at 0, and a lone F counts as 15, so "#F" is a faint red of
// 15/255 = .0588. Names may stand in quotes and in any letter case.
TEST_F(Render, ColourValues) {
    const ColourCase cases[] = {
        {"#FF8000", "1 .501960784313725 0 rg", "1 .5 0 rg"},
        {"#ff8000", "1 .501960784313725 0 rg", "1 .5 0 rg"},
        {"\"BLUE\"", "0 0 1 rg", "0 0 1 rg"},
        {"blue", "0 0 1 rg", "0 0 1 rg"},
        {"#F", ".0588235294117647 0 0 rg", ".1 0 0 rg"},
        {"#FF", "1 0 0 rg", "1 0 0 rg"},
        {"#", "0 0 0 rg", "0 0 0 rg"},
        {"MAGENTA", "1 0 1 rg", "1 0 1 rg"},
        {"GRAY", ".501960784313725 .501960784313725 .501960784313725 rg", ".5 .5 .5 rg"},
        {"LtBlue", ".250980392156863 .250980392156863 1 rg", ".3 .3 1 rg"},
    };
    for (const ColourCase& c : cases) {
        resetStyler();
        resetColours();
        EXPECT_EQ(pushColour(c.value), compact ? c.compactText : c.full) << c.value;
    }
    resetStyler();
    resetColours();
    pushColour("RED");
    EXPECT_EQ(pushColour("Red "), "1 0 0 rg");  // a blank makes it no name: the colour stays
    // Both pushes count, although the second changed nothing, so it takes two pops to get back to
    // black.
    EXPECT_EQ(savedColours(), 2u);
    EXPECT_EQ(popColour(), "1 0 0 rg");
    EXPECT_EQ(popColour(), "0 0 0 rg");
    EXPECT_EQ(popColour(), "");
}

// Control characters and bytes above 127 pass through as they are, the carriage return included.
TEST(EscapeText, EscapesOnlyParenthesesAndBackslash) {
    EXPECT_EQ(escapeText("a(b)c\\d\r\x80"), "a\\(b\\)c\\\\d\r\x80");
}

// Dashes at the end are dropped before the name is looked up. An unknown name gives its own first
// character, so "Zebra" shows Z and " x" a blank.
TEST(SymbolGlyph, TrailingDashesAndUnknownNames) {
    EXPECT_EQ(symbolGlyph("Yes--"), "3");
    EXPECT_EQ(symbolGlyph("-"), "-");
    EXPECT_EQ(symbolGlyph("Zebra"), "Z");
    EXPECT_EQ(symbolGlyph(" x"), " ");
    EXPECT_EQ(symbolGlyph(""), "");
    EXPECT_EQ(symbolGlyph("wait"), "@");
    EXPECT_EQ(symbolGlyph("BLACKCUTTER"), "\"");
}

TEST(FindSymbol, EveryNameInAnyCaseAndNothingElse) {
    // Symbols are numbered from 1 because findSymbol returns 0 for a name it does not know. Blanks
    // and tabs around a name are ignored, but one extra letter at either end must make it unknown.
    for (int n = 1; n <= pdfSign::symbolCount; ++n) {
        const std::string name(pdfSign::symbolNames[static_cast<std::size_t>(n)]);
        std::string upper = name;
        std::string lower = name;
        // The cast to unsigned char is needed because toupper and tolower are undefined for
        // negative char values.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(pdfSign::findSymbol(name), n) << name;
        EXPECT_EQ(pdfSign::findSymbol(upper), n) << upper;
        EXPECT_EQ(pdfSign::findSymbol(" " + lower + "\t"), n) << lower;
        EXPECT_EQ(pdfSign::findSymbol(name + "x"), 0) << name;
        EXPECT_EQ(pdfSign::findSymbol("x" + name), 0) << name;
    }
    EXPECT_EQ(pdfSign::findSymbol(std::string(40, 'A')), 0);
}

// The strings of rendered content lines, each line parsed on its own: a string must close on
// its line and be followed by its show operator.
std::vector<std::string> stringsOf(const std::vector<std::string>& lines) {
    std::vector<std::string> strings;
    for (const std::string& line : lines) {
        for (pdfcheck::LiteralString& s : pdfcheck::literalStrings(line)) {
            EXPECT_LT(s.close, line.size()) << "string left open: " << line;
            // The position is that of the closing parenthesis, so the comparison covers it
            // together with the operator, either Tj or '.
            EXPECT_TRUE(line.compare(s.close, 4, ") Tj") == 0 || line.compare(s.close, 2, ")'") == 0) << line;
            strings.push_back(std::move(s.body));
        }
    }
    return strings;
}

// Nothing is put between the bodies, so the result does not depend on where the renderer cut the
// text.
std::string joined(const std::vector<std::string>& strings) {
    std::string all;
    for (const std::string& s : strings) all += s;
    return all;
}

TEST_F(Render, CompactLinesSplitAt255) {
    if (!compact) GTEST_SKIP() << "only the compact build holds lines to 255 characters";
    struct Case {
        std::string piece;
        std::string shown;     // the strings' bodies, together
        std::string lastLine;  // how the last content line ends
        bool styledCase = false;
    };
    std::string parentheses;
    for (int k = 0; k < 200; ++k) parentheses += "\\(";
    // The first case is just one character too long: "T* (" and ") Tj" add 8 to the 248 letters,
    // which makes 256. In the second and third the growth comes from rendering: 200 parentheses
    // become 400 characters, 34 tabs 272 blanks.
    const Case cases[] = {
        {std::string(248, 'a'), std::string(248, 'a'), ") Tj"},
        {std::string(200, '('), parentheses, ") Tj"},
        {std::string(34, '\t'), std::string(34 * 8, ' '), ") Tj"},
        {std::string(40, '\t') + "<B>", std::string(40 * 8, ' '), "/F2 10 Tf", true},
        {"<B>" + std::string(120, 'x') + "</B><FONT COLOR=RED>" + std::string(120, 'y') + "</FONT>",
         std::string(120, 'x') + std::string(120, 'y'), "0 0 0 rg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        resetStyler();
        resetColours();
        // styled() only switches on, so the switch is cleared before each case makes its own
        // choice.
        stylerEnabled = 0;
        if (c.styledCase) styled();
        const std::vector<std::string> lines = splitLines(render(c.piece));
        ASSERT_GE(lines.size(), 2u);
        for (const std::string& line : lines) EXPECT_LE(line.size(), 255u) << line;
        EXPECT_EQ(lines.front().substr(0, 3), c.styledCase && c.piece[0] == '<' ? "T* " : "T* ");
        // T* moves to the next text line, so a continuation that repeated it would break one line
        // of text into two on the page.
        for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_NE(lines[k].substr(0, 2), "T*") << lines[k];
        EXPECT_EQ(joined(stringsOf(lines)), c.shown);
        const std::string& last = lines.back();
        EXPECT_EQ(last.substr(last.size() - c.lastLine.size()), c.lastLine);
    }
}

TEST_F(Render, LongLinesArriveWholeInStringsReadersTake) {
    std::string piece;
    // The piece holds no tags, so the plain and the styled pass must show the same text. Each
    // round renders to 31 characters: 11 of escaped text and 20 blanks for the tab, 1,550,000 in
    // all.
    for (int k = 0; k < 50000; ++k) piece += "a(b)\tc\\d ";
    activeTextOptions.tabSize = 20;
    std::string expected;
    for (int k = 0; k < 50000; ++k) expected += "a\\(b\\)" + std::string(20, ' ') + "c\\\\d ";
    for (const bool styledCase : {false, true}) {
        SCOPED_TRACE(styledCase ? "styled" : "plain");
        if (styledCase) styled();
        const std::vector<std::string> lines = splitLines(render(piece));
        EXPECT_EQ(lines.front().substr(0, 4), "T* (");
        const std::vector<std::string> strings = stringsOf(lines);
        // The compact build's text is only compared as far as it goes; the full build's must be
        // complete.
        EXPECT_EQ(joined(strings), compact ? expected.substr(0, joined(strings).size()) : expected);
        for (const std::string& s : strings) EXPECT_LE(s.size(), 65535u);
        if (compact) {
            for (const std::string& line : lines) EXPECT_LE(line.size(), 255u);
        } else {
            // A text line of strings in a row, each as full as its escapes let it be.
            EXPECT_EQ(lines.size(), 1u);
            // 1,550,000 / 65535 is 23 and a remainder, hence 24 strings.
            EXPECT_EQ(strings.size(), expected.size() / 65535 + 1);
            // An escape is two characters and must not be split between strings, so a full string
            // may end one short of 65535. The last string holds the remainder and is left out.
            for (std::size_t k = 0; k + 1 < strings.size(); ++k) EXPECT_GE(strings[k].size(), 65534u);
        }
    }
}
