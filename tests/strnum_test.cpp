/*
 * Value tests for the StrNum text and number helpers, each with its own inputs and no shared
 * state. Where the compact build gives another result, compactBuild picks the expected value, so
 * the same tests hold for both builds. Between them they pin padding, trimming, rounding, the
 * compact limit of 255 characters and what unreadable input turns into.
 */
#include "_StrNum_.h"

#include <gtest/gtest.h>

using namespace StrNum;

// The count is a number of copies with a floor of one, so a caller that wants no text must not
// call this.
TEST(RepeatText, CountZeroStillGivesTheTextOnce) {
    EXPECT_EQ(repeatText(" ", 0), " ");
    EXPECT_EQ(repeatText(" ", 8), "        ");
    EXPECT_EQ(repeatText("ab", 3), "ababab");
}

// The second argument is a minimum width filled with blanks. The last value is beyond 32 bits and
// must survive whole.
TEST(NumberText, PadsButNeverCuts) {
    EXPECT_EQ(numberText(0), "0");
    EXPECT_EQ(numberText(65535), "65535");
    EXPECT_EQ(numberText(7, 3), "  7");
    EXPECT_EQ(numberText(12345, 3), "12345");
    EXPECT_EQ(numberText(4294967296ULL * 3), "12884901888");
}

TEST(ZeroFilledNumber, FillsWithZerosInFront) {
    EXPECT_EQ(zeroFilledNumber(5, 2), "05");
    EXPECT_EQ(zeroFilledNumber(1999, 4), "1999");
    EXPECT_EQ(zeroFilledNumber(9, 10), "0000000009");
    EXPECT_EQ(zeroFilledNumber(123, 2), "123");
}

// The builds disagree on hex written with an x: 0x1f and X10 are 31 and 16 in the full build, 0 in
// the compact one.
struct NumberCase {
    const char* text;
    int32_t full;
    int32_t compactValue;
};

// Blanks in front are skipped, blanks behind refuse the text. A refusal returns 0, which a caller
// cannot tell from a real zero; $FFFFFFFF is refused too, not wrapped to -1.
TEST(TextToNumber, ReadsOnlyWholeNumbers) {
    const NumberCase cases[] = {
        {"12", 12, 12},       {"  12", 12, 12},   {"12 ", 0, 0},         {"+5", 5, 5},
        {"-5", -5, -5},       {"$1F", 31, 31},    {"", 0, 0},            {"12a", 0, 0},
        {"2147483648", 0, 0}, {"2147483647", 2147483647, 2147483647},   {"-2147483648", INT32_MIN, INT32_MIN},
        {"0x1f", 31, 0},      {"X10", 16, 0},     {"x", 0, 0},           {"-$10", -16, -16},
        {"+", 0, 0},          {"$", 0, 0},        {"1 2", 0, 0},         {"$FFFFFFFF", 0, 0},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(textToNumber(c.text), compactBuild ? c.compactValue : c.full) << "text: '" << c.text << "'";
    }
}

// Characters that are no hex digits still count: G follows F as 16, and the inner blank of "0 1"
// counts as 240, giving 240 * 16 + 1 = 3841. Digits after the fourth are ignored.
TEST(HexValue, ReadsFourDigitsWithoutValidation) {
    EXPECT_EQ(hexValue(""), 0);
    EXPECT_EQ(hexValue("A"), 10);
    EXPECT_EQ(hexValue("FF"), 255);
    EXPECT_EQ(hexValue("ff"), 255);
    EXPECT_EQ(hexValue("1234"), 4660);
    EXPECT_EQ(hexValue("12345"), 4660);
    EXPECT_EQ(hexValue("G"), 16);
    EXPECT_EQ(hexValue("0 1"), 3841);
    EXPECT_EQ(hexValue("  f  "), 15);
}

TEST(CentreText, OddFillGoesInFront) {
    EXPECT_EQ(centreText("AB", 6, ""), "  AB  ");
    EXPECT_EQ(centreText("AB", 5, ""), "  AB ");
    EXPECT_EQ(centreText("ABCDEF", 4, ""), "ABCD");
    EXPECT_EQ(centreText("AB", 5, "-="), "-=AB-");
    EXPECT_EQ(centreText("anything", 0, ""), "");
}

TEST(CentreText, CompactFieldStopsAt255) {
    const std::string centred = centreText("Report", 300, "");
    if (compactBuild) {
        ASSERT_EQ(centred.size(), 255u);
        EXPECT_EQ(centred.find("Report"), 125u);  // 249 blanks: 125 in front, 124 behind
    } else {
        // 300 - 6 leaves 294 blanks, 147 on each side.
        ASSERT_EQ(centred.size(), 300u);
        EXPECT_EQ(centred.find("Report"), 147u);
    }
}

TEST(Trim, RemovesBlanksAndControlsAtTheEnds) {
    EXPECT_EQ(trimText(" \t a b \t "), "a b");
    EXPECT_EQ(trimLeft("  a "), "a ");
    EXPECT_EQ(trimRight("  a "), "  a");
    EXPECT_EQ(trimText("   "), "");
    // The compact build's trims know only blanks and tabs.
    EXPECT_EQ(trimText("a\f"), compactBuild ? "a\f" : "a");
    // The literal is in two pieces because \x01a would be read as one hex escape.
    EXPECT_EQ(trimText("\x01" "a"), compactBuild ? "\x01" "a" : "a");
}

// Bytes above 127 pass unchanged, whatever letter they stand for in an encoding.
TEST(UpperCaseText, ChangesOnlyAsciiLetters) {
    EXPECT_EQ(upperCaseText("abz AZ 09 /?-"), "ABZ AZ 09 /?-");
    EXPECT_EQ(upperCaseText("\xe9\xe0"), "\xe9\xe0");
}

TEST(FitText, CutsOnlyInTheCompactBuild) {
    std::string text(300, 'x');
    fitText(text);
    EXPECT_EQ(text.size(), compactBuild ? 255u : 300u);
    std::string grown(250, 'y');
    appendFitted(grown, std::string(10, 'z'));
    EXPECT_EQ(grown.size(), compactBuild ? 255u : 260u);
}

// The quotient is rounded, not cut: 12/255 is 0.047 and gives 0, 13/255 is 0.051 and gives 0.1,
// 243/255 is 0.953 and gives 1.
TEST(OneDecimalText, DropsTrailingZerosAndPoint) {
    EXPECT_EQ(oneDecimalText(0, 255), "0");
    EXPECT_EQ(oneDecimalText(1, 2), "0.5");
    EXPECT_EQ(oneDecimalText(255, 255), "1");
    EXPECT_EQ(oneDecimalText(12, 255), "0");
    EXPECT_EQ(oneDecimalText(13, 255), "0.1");
    EXPECT_EQ(oneDecimalText(243, 255), "1");
}
