#include "pdfCmd/linePrep.h"

#include "pdfCmd/pageLayout.h"
#include "pdfCmd/fontWidths.h"
#include "testSupport.h"

using namespace pdfCmd;

struct SplitCase {
    const char* line;
    uint16_t width;
    const char* piece;
};

TEST(SplitWrappedLine, BreaksAfterTheLastBlankOrParenthesis) {
    const SplitCase cases[] = {
        {"short line", 10, "short line"},
        {"hello world again", 10, "hello "},
        {"abcdefghijklmn", 10, "abcdefghij"},
        {"call(arguments)", 10, "call("},
        {"abc  defghijk", 4, "abc "},
        {"abc", 0, "a"},  // a width of 0 still makes progress
        {"", 5, ""},
    };
    for (const SplitCase& c : cases) {
        const std::string_view line = c.line;
        EXPECT_EQ(line.substr(0, splitWrappedLine(line, c.width)), c.piece) << c.line;
    }
}

TEST(SplitMarkedLine, NeverCutsInsideMarkup) {
    struct Case {
        const char* line;
        uint16_t width;
        bool styler;
        bool shown;  // markup takes the columns it shows
        const char* piece;
    };
    const Case cases[] = {
        // The blank inside the colour tag is no place to cut; the one before it is.
        {"hello <FONT COLOR=RED>world", 12, true, false, "hello "},
        // No blank before: the piece ends before the tag.
        {"abc<FONT COLOR=RED>x", 8, true, false, "abc"},
        {"ab<!!PAGEBREAK>cd", 8, false, false, "ab"},
        {"ab</B>cd", 4, true, false, "ab"},
        // A "<<" stays one.
        {"ab<<cd", 3, true, false, "ab"},
        // A tag wider than the cell at the piece's start goes in whole with the text after it.
        {"<FONT COLOR=RED>redtext more", 8, true, false, "<FONT COLOR=RED>redtext "},
        // Without the styler tags are text, cut as any; so is what is no tag or directive.
        {"ab<B>cdefg", 4, false, false, "ab<B"},
        {"ab<U>cdefg", 4, true, false, "ab<U"},
        {"ab<<!!PAGEBREAK>", 8, false, false, "ab<<!!PA"},
        {"ab<!!NOTE>cdefg", 6, false, false, "ab<!!N"},
        {"ab<FONT COLOR=RED", 8, true, false, "ab<FONT "},
        // Markup that shows nothing takes no column, a symbol or "<<" one.
        {"<B>bold</B> text more", 10, true, true, "<B>bold</B> text "},
        {"<B>bold</B> text more", 9, true, false, "<B>bold"},
        {"<!!S.Yes>abcd<!!PAGEBREAK> e", 6, true, true, "<!!S.Yes>abcd<!!PAGEBREAK> "},
        {"a<<bcd efg", 6, true, true, "a<<bcd "},
    };
    for (const Case& c : cases) {
        pdf_splitRulesType rules;
        rules.styler = c.styler;
        rules.symbols = c.styler;
        rules.markupShown = c.shown;
        const std::string_view line = c.line;
        EXPECT_EQ(line.substr(0, splitMarkedLine(line, c.width, rules)), c.piece) << c.line << " in " << c.width;
    }
}

TEST(SplitMarkedLine, CutsPlainTextAsTheByteSplit) {
    const char* const lines[] = {"hello world again", "abcdefghijklmn", "call(arguments)", "abc  defghijk", "short"};
    for (const char* text : lines) {
        for (uint16_t width = 0; width < 12; ++width) {
            EXPECT_EQ(splitMarkedLine(text, width, pdf_splitRulesType{}), splitWrappedLine(text, width)) << text << width;
        }
    }
}

TEST(SplitMarkedLine, WithWidthsWhatIsShownFitsTheRoom) {
    struct Case {
        const char* line;
        uint64_t room;  // thousandths of an em; Helvetica's W takes 944, a blank 278
        const char* piece;
    };
    const Case cases[] = {
        {"WWWW WWWW", 5000, "WWWW "},
        {"WWWWWWWW", 5000, "WWWWW"},
        {"WWWWWWWW", 500, "W"},  // at least one character
        {"<B>WW</B>WWW", 5000, "<B>WW</B>WWW"},  // tags show nothing
        {"<!!S.Yes>WWWW", 4000, "<!!S.Yes>WWW"},  // a symbol at ZapfDingbats' widest
        {"\xC3\x86\xC3\x86\xC3\x86", 2500, "\xC3\x86\xC3\x86"},  // past ASCII: an em a column
    };
    ASSERT_EQ(fontWidths("Courier"), nullptr);
    for (const Case& c : cases) {
        pdf_splitRulesType rules;
        rules.styler = rules.symbols = true;
        rules.utf8 = true;
        rules.widths = fontWidths("Helvetica");
        rules.room = c.room;
        const std::string_view line = c.line;
        EXPECT_EQ(line.substr(0, splitMarkedLine(line, 92, rules)), c.piece) << c.line;
    }
}

TEST(AppendWithTabStops, MarkupTakesTheColumnsItShows) {
    struct Case {
        std::string text;
        bool styler;
        bool terminal;
        bool utf8;
        std::string expanded;
    };
    const Case cases[] = {
        {"<B>a</B>\tb", true, false, false, "<B>a</B>   b"},
        {"<B>a</B>\tb", false, false, false, "<B>a</B>    b"},  // without the styler a tag is text
        {"<FONT COLOR=RED>ab</FONT>\tb", true, false, false, "<FONT COLOR=RED>ab</FONT>  b"},
        {"<<\tb", true, false, false, "<<   b"},
        {"<!!S.Yes>\tb", true, false, false, "<!!S.Yes>   b"},
        {"x<!!PAGEBREAK>\tb", false, false, false, "x<!!PAGEBREAK>   b"},
        {"<<!!PAGEBREAK>\tb", false, false, false, "<<!!PAGEBREAK>  b"},  // no directive
        {"<U>\tb", true, false, false, "<U> b"},
        {"<B\tb>\tc", true, false, false, "<B  b>  c"},  // a tab ends what may be a tag
        {"\xC3\xA9<B>\tb", true, false, true, "\xC3\xA9<B>   b"},
        {"\x1b[1m<B>a\tb", true, true, false, "\x1b[1m<B>a   b"},
    };
    for (const Case& c : cases) {
        pdf_splitRulesType rules;
        rules.styler = rules.symbols = c.styler;
        // Read in two parts at every place: what is open carries over.
        for (std::size_t half = 0; half <= c.text.size(); ++half) {
            SCOPED_TRACE(c.text + " cut at " + std::to_string(half));
            std::string out;
            pdf_tabColumnsType at;
            appendWithTabStops(out, c.text.substr(0, half), 4, c.terminal, 1000, at, c.utf8, &rules);
            appendWithTabStops(out, c.text.substr(half), 4, c.terminal, 1000, at, c.utf8, &rules);
            EXPECT_EQ(out, c.expanded);
        }
    }
}

TEST(UndecidedMarkupTail, WaitsForWhatMayStillBeATag) {
    EXPECT_EQ(undecidedMarkupTail("text <FONT COL"), 9u);
    EXPECT_EQ(undecidedMarkupTail("a <B> b < c"), 3u);
    EXPECT_EQ(undecidedMarkupTail("a <B> b"), 0u);
    EXPECT_EQ(undecidedMarkupTail("<" + std::string(longestMarkup, 'x')), 0u);
}

namespace {

class Directive : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        currentPage.page = 6;  // a page open
    }
    // Checks the whole text as one piece; gives the piece afterwards.
    std::string check(std::string text, bool expectedSkip = false) {
        startDirectiveLine();
        std::size_t begin = 0;
        const bool skip = checkDirective(text, begin, text.size());
        EXPECT_EQ(skip, expectedSkip) << text;
        return text.substr(begin);
    }
};

struct DirectiveCase {
    const char* piece;
    bool skip;
    const char* after;
};

}  // namespace

TEST_F(Directive, PageBreaksAndOutlines) {
    const DirectiveCase cases[] = {
        {"<!!PAGEBREAK>", false, "\f"},
        {"  <!!pagebreak-->  ", false, "\f"},
        {"Chapter end <!!pagebreak--> next", false, "Chapter end \f next"},
        {"<!!PAGEBREAKNOW>", false, "\f"},
        {"<<!!PAGEBREAK>", false, "<<!!PAGEBREAK>"},
        {"<!!S.Yes> <!!PAGEBREAK>", false, "<!!S.Yes> <!!PAGEBREAK>"},
        {"<!!OUTLINE=Chapter 1>", true, ""},
        {"<!!OUTLINE=  Intro  -->Welcome", false, "Welcome"},
        {"<!!OUTLINE=Introduction", true, ""},
        {"<!!OUTLINE=a><!!OUTLINE=b>", false, "<!!OUTLINE=b>"},
        {"no directive at all", false, "no directive at all"},
        {"<!!PAGEBREAK><!!OUTLINE=Part 2>", false, "\f<!!OUTLINE=Part 2>"},
        // Blanks may come before the name; other bytes make it no directive.
        {"<!!   PageBreak>", false, "\f"},
        {"<!!-PAGEBREAK>", false, "<!!-PAGEBREAK>"},
        {"<!!!PAGEBREAK>", false, "<!!!PAGEBREAK>"},
        {"<!!  >", false, "<!!  >"},
        {"<!!", false, "<!!"},
        {"Stop! !<!!PAGEBREAK>", false, "Stop! !\f"},
    };
    for (const DirectiveCase& c : cases) {
        const std::string after = check(c.piece, c.skip);
        if (!c.skip) {
            EXPECT_EQ(after, c.after) << c.piece;
        }
    }
    ASSERT_EQ(outlineEntries.size(), 4u);
    EXPECT_EQ(outlineEntries[0].title, "Chapter 1");
    EXPECT_EQ(outlineEntries[0].targetObject, 6u);
    EXPECT_EQ(outlineEntries[1].title, "Intro");
    EXPECT_EQ(outlineEntries[2].title, "Introduction");
    EXPECT_EQ(outlineEntries[3].title, "a");
}

TEST_F(Directive, OutlineTitlesAndTableLimit) {
    check("<!!OUTLINE=>", true);
    check("<!!OUTLINE=" + std::string(70, 'x') + ">", true);
    ASSERT_EQ(outlineEntries.size(), 2u);
    EXPECT_EQ(outlineEntries[0].title, "");
    EXPECT_EQ(outlineEntries[1].title, std::string(60, 'x'));
    for (int k = 0; k < 200; ++k) check("<!!OUTLINE=more>", true);
    EXPECT_EQ(outlineEntries.size(), maxOutlineEntries);
}

TEST_F(Directive, LaterPiecesOfTheSameLineAreCheckedAgain) {
    // Once a directive is taken out, the text before and after it meet and may form a new one,
    // which the next piece of the line (after the form feed) must find.
    std::string line = "\f<!<!!OUTLINE=x>!OUTLINE=y>";
    startDirectiveLine();
    std::size_t begin = 0;
    EXPECT_FALSE(checkDirective(line, begin, line.size()));
    ASSERT_EQ(line.substr(begin), "\f<!!OUTLINE=y>");
    begin += 1;
    EXPECT_TRUE(checkDirective(line, begin, line.size()));
    ASSERT_EQ(outlineEntries.size(), 2u);
    EXPECT_EQ(outlineEntries[1].title, "y");
}

// The tight loop for plain text in a proportional font cuts where the general split cuts, at any
// width and room, zero-width bytes and breaks included.
TEST(SplitAdvancedLine, CutsAsTheGeneralSplit) {
    const uint16_t* const widths = fontWidths("Helvetica");
    ASSERT_NE(widths, nullptr);
    uint32_t seed = 7;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 2000; ++round) {
        std::string line;
        const std::size_t length = next() % 40;
        for (std::size_t k = 0; k < length; ++k) {
            static constexpr char bytes[] = "WMi l()x\x01\xE9 ";
            line += bytes[next() % (sizeof bytes - 1)];
        }
        pdf_splitRulesType rules;
        rules.widths = widths;
        rules.room = next() % 20000;
        const auto width = static_cast<uint16_t>(next() % 30);
        EXPECT_EQ(splitAdvancedLine(line, width, widths, rules.room), splitMarkedLine(line, width, rules))
            << line << " " << width << " " << rules.room;
    }
}
