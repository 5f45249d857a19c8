#include "pdfCmd/terminalText.h"

#include <gtest/gtest.h>

#include <string>

#include "pdfCmd/linePrep.h"
#include "pdfCmd/styler.h"
#include "testSupport.h"

using namespace pdfCmd;

namespace {

class TerminalText : public StartUpState {};

TEST_F(TerminalText, SgrSetsStyleAndColour) {
    struct Case {
        const char* parameters;
        uint16_t style;
        pdf_colourType colour;
    };
    // Each case starts from bold italic red.
    const Case cases[] = {
        {"", 0, {0, 0, 0}},
        {"0", 0, {0, 0, 0}},
        {"22", 2, {205, 0, 0}},
        {"2", 2, {205, 0, 0}},
        {"23;32", 1, {0, 205, 0}},
        {"94", 3, {92, 92, 255}},
        {"39", 3, {0, 0, 0}},
        {"38;5;196", 3, {255, 0, 0}},
        {"38;5;244", 3, {128, 128, 128}},
        {"38;2;1;2;300", 3, {1, 2, 255}},
        {"48;5;21;4;5;41", 3, {205, 0, 0}},    // background, underline, blink: the text colour stays
        {"38;5", 3, {205, 0, 0}},              // cut short: nothing after it is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        setStyle(3);
        setColour({205, 0, 0});
        bool styleChanged = false;
        bool colourChanged = false;
        applySgr(c.parameters, styleChanged, colourChanged);
        EXPECT_EQ(currentStyle(), c.style);
        EXPECT_EQ(currentColour(), c.colour);
        EXPECT_EQ(styleChanged, c.style != 3);
        EXPECT_EQ(colourChanged, !(c.colour == pdf_colourType{205, 0, 0}));
    }
}

TEST_F(TerminalText, BackgroundAndReverseDecideWhatIsShown) {
    struct Case {
        const char* parameters;
        pdf_colourType text;
        bool drawn;
        pdf_colourType background;
    };
    const pdf_colourType white{255, 255, 255};
    const pdf_colourType darkGrey{89, 89, 89};
    const Case cases[] = {
        {"31", {205, 0, 0}, false, {}},
        {"37", darkGrey, false, {}},                          // white on paper prints darker
        {"97", darkGrey, false, {}},
        {"93", {96, 96, 0}, false, {}},                       // bright yellow too, its hue kept
        {"33", {205, 205, 0}, false, {}},                     // yellow is dark enough
        {"38;5;252", darkGrey, false, {}},                    // a light grey of the 256
        {"38;5;250", {188, 188, 188}, false, {}},             // luminance 0.74: as it is
        {"38;2;255;200;200", {108, 84, 84}, false, {}},       // a light true colour
        {"37;41", {229, 229, 229}, true, {205, 0, 0}},        // on a background: as the terminal shows it
        {"97;48;5;21", white, true, {0, 0, 255}},
        {"48;2;1;2;3", {0, 0, 0}, true, {1, 2, 3}},
        {"41;49", {0, 0, 0}, false, {}},
        {"7", white, true, {0, 0, 0}},                        // reverse video of the defaults
        {"31;47;7", {229, 229, 229}, true, {205, 0, 0}},
        {"31;47;7;27", {205, 0, 0}, true, {229, 229, 229}},
        {"31;104;7;0", {0, 0, 0}, false, {}},                 // 0 ends all of it
        {"48;5", {0, 0, 0}, false, {}},                       // cut short: no background
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        resetTerminalColours();
        setColour({});
        bool styleChanged = false;
        bool colourChanged = false;
        applySgr(c.parameters, styleChanged, colourChanged);
        const pdf_shownColoursType shown = shownColours();
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.backgroundDrawn, c.drawn);
        if (c.drawn) {
            EXPECT_EQ(shown.background, c.background);
        }
        EXPECT_EQ(colourChanged, !(c.text == pdf_colourType{}));
    }
}

TEST_F(TerminalText, CarriageReturnsOverwriteFromTheLinesStart) {
    struct Case {
        std::string line;
        bool utf8;
        std::string shown;
    };
    const Case cases[] = {
        {"no return", false, ""},
        {"50%\r100%", false, "100%"},
        {"abcdef\rXY", false, "XYcdef"},
        {"abcdef\r\x1b[1mXY\x1b[0m", false, "\x1b[1mXY\x1b[0mcdef"},
        {"\x1b[1mabcdef\x1b[0m\rXY", false, "\x1b[1m\x1b[0mXY\x1b[0;1mcdef\x1b[0m"},  // each in its own style
        {"\x1b[31mab\rc\x1b[32m", false, "\x1b[31mc\x1b[32m\x1b[0;38;2;205;0;0mb\x1b[0;38;2;0;205;0m"},
        {"a\b\bbc\rX", false, "Xc"},                      // a backspace takes a column back
        {"\xE6\xBC\xA2\xE5\xAD\x97\rx", true, "x \xE5\xAD\x97"},  // half a wide character is blank
        {"abc\r", false, "abc"},
        {"aaaaaaaa\rbbbb\rcc", false, "ccbbaaaa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string out = "untouched";
        EXPECT_EQ(overwriteCarriageReturns(c.line, c.utf8, out), !c.shown.empty());
        EXPECT_EQ(out, c.shown.empty() ? "untouched" : c.shown);
        EXPECT_EQ(currentColour(), pdf_colourType{});  // the state in force is left as it was
    }
}

TEST_F(TerminalText, SequencesEndWhereTheirKindEnds) {
    struct Case {
        std::string text;
        std::size_t length;
        bool ended;
    };
    const Case cases[] = {
        {"\x1b[1;31mtext", 7, true}, {"\x1b[2Kx", 4, true},     {"\x1b]0;title\x07x", 10, true},
        {"\x1b]0;t\x1b\\x", 7, true}, {"\x1b(Bx", 3, true},      {"\x1b" "7x", 2, true},
        {"\x1b[1;3", 5, false},      {"\x1b", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool ended = false;
        EXPECT_EQ(sequenceLength(c.text, ended), c.length);
        EXPECT_EQ(ended, c.ended);
    }
}

TEST_F(TerminalText, TheSplitCountsWhatTheTextShows) {
    struct Case {
        std::string line;
        uint16_t width;
        std::size_t piece;
    };
    const Case cases[] = {
        {"\x1b[31mhello\x1b[0m world", 5, 14},       // the sequence after the word goes with it
        {"\x1b[31mhello\x1b[0m world", 6, 15},       // cut after the blank
        {"N\bNA\bAM\bME\bE more", 5, 13},            // overstruck letters take a column each
        {"abcdefgh", 3, 3},                          // a hard cut
        {"ab\x1b[1mcdef", 4, 8},                     // never inside a sequence
        {"short \x1b[0m", 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        pdf_splitRulesType rules;
        rules.terminal = true;
        EXPECT_EQ(splitMarkedLine(c.line, c.width, rules), c.piece);
    }
}

TEST_F(TerminalText, TabStopsSkipWhatTakesNoColumn) {
    struct Case {
        std::string text;
        bool terminal;
        std::string expanded;
    };
    const Case cases[] = {
        {"a\tbc\td", false, "a   bc  d"},
        {"\x1b[1ma\x1b[0m\tb", true, "\x1b[1ma\x1b[0m   b"},
        {"X\bX\tb", true, "X\bX   b"},
        {"\x1b[1ma\tb", false, "\x1b[1ma   b"},  // without /ANSI every byte is a column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        pdf_tabColumnsType at;
        // In two halves, as a line read in parts: the columns carry over.
        const std::size_t half = c.text.size() / 2;
        EXPECT_EQ(appendWithTabStops(out, c.text.substr(0, half), 4, c.terminal, 1000, at), half);
        EXPECT_EQ(appendWithTabStops(out, c.text.substr(half), 4, c.terminal, 1000, at), c.text.size() - half);
        EXPECT_EQ(out, c.expanded);
    }
}

}  // namespace
