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
        {"48;5;21;4;5;7;41", 3, {205, 0, 0}},  // background, underline, blink, inverse: dropped
        {"38;5", 3, {205, 0, 0}},              // cut short: nothing after it is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        fontStyle = 3;
        currentColour = {205, 0, 0};
        bool styleChanged = false;
        bool colourChanged = false;
        applySgr(c.parameters, styleChanged, colourChanged);
        EXPECT_EQ(fontStyle, c.style);
        EXPECT_EQ(currentColour, c.colour);
        EXPECT_EQ(styleChanged, c.style != 3);
        EXPECT_EQ(colourChanged, !(c.colour == pdf_colourType{205, 0, 0}));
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
