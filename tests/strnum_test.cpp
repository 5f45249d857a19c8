#include "_StrNum_.h"

#include <gtest/gtest.h>

using namespace StrNum;

TEST(RepeatText, CountZeroStillGivesTheTextOnce) {
    EXPECT_EQ(repeatText(" ", 0), " ");
    EXPECT_EQ(repeatText(" ", 8), "        ");
    EXPECT_EQ(repeatText("ab", 3), "ababab");
}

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

struct NumberCase {
    const char* text;
    int32_t full;
    int32_t compactValue;
};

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
    EXPECT_EQ(trimText("\x01" "a"), compactBuild ? "\x01" "a" : "a");
}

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

TEST(OneDecimalText, DropsTrailingZerosAndPoint) {
    EXPECT_EQ(oneDecimalText(0, 255), "0");
    EXPECT_EQ(oneDecimalText(1, 2), "0.5");
    EXPECT_EQ(oneDecimalText(255, 255), "1");
    EXPECT_EQ(oneDecimalText(12, 255), "0");
    EXPECT_EQ(oneDecimalText(13, 255), "0.1");
    EXPECT_EQ(oneDecimalText(243, 255), "1");
}

// The block searches (16 and 32 bytes, the overlapped last block) against a byte-by-byte search,
// for every length up to a few blocks and a hit at every place, with small and large sets.
TEST(ByteSet, FindsTheFirstMemberWhereverItLies) {
    // Sets of every size the searches treat apart (up to 4, 6 and 8 members), each member in turn
    // as the byte to find, at every place of short and long ranges.
    const std::string members = "\r\n\t\f()\\<";
    const StrNum::ByteSet sets[] = {
        {'\r'},
        {'\r', '\n'},
        {'\r', '\n', '\t'},
        {'\r', '\n', '\t', '\f'},
        {'\r', '\n', '\t', '\f', '('},
        {'\r', '\n', '\t', '\f', '(', ')'},
        {'\r', '\n', '\t', '\f', '(', ')', '\\'},
        {'\r', '\n', '\t', '\f', '(', ')', '\\', '<'},
    };
    for (std::size_t size = 1; size <= members.size(); ++size) {
        const StrNum::ByteSet& set = sets[size - 1];
        for (std::size_t m = 0; m < size; ++m) {
            const char member = members[m];
            for (std::size_t length = 0; length <= 100; ++length) {
                for (std::size_t hit = 0; hit <= length; ++hit) {
                    std::string text(length + 40, 'x');  // bytes after the range are members: never seen
                    for (std::size_t i = length; i < text.size(); ++i) text[i] = member;
                    if (hit < length) text[hit] = member;
                    const char* begin = text.data() + 3 * (hit % 2);  // odd starts, too
                    const char* end = text.data() + length;
                    if (begin > end) continue;
                    const char* expected = begin;
                    while (expected != end && !set.contains(static_cast<unsigned char>(*expected))) ++expected;
                    ASSERT_EQ(set.find(begin, end), expected)
                        << "set of " << size << ", member " << m << ", length " << length << ", hit " << hit;
                }
            }
        }
    }
}

// The scan answers every position of a walk as a byte-by-byte search would, whether the walk
// steps from hit to hit or jumps ahead over hits and blocks, near the text's end (the last
// block overlaps the one before) and in texts shorter than a block.
TEST(ByteScan, FindsEachNextMemberAsASearchByteByByteWould) {
    const StrNum::ByteSet sets[] = {{'<'}, {'\t', '\n', '\f', '(', ')', '\\'}, {'\t', '\n', '\f', '(', ')', '\\', '<', 'z'}};
    const std::string members = "<\t\n\f()\\z";
    uint32_t seed = 7;
    const auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const StrNum::ByteSet& set : sets) {
        for (std::size_t length = 0; length <= 130; ++length) {
            for (int round = 0; round < 8; ++round) {
                // Two other bytes and then members after the text: never seen.
                std::string text(length + 40, '<');
                text[length] = text[length + 1] = 'q';
                for (std::size_t i = 0; i < length; ++i) {
                    text[i] = random() % 5 == 0 ? members[random() % members.size()] : static_cast<char>('a' + random() % 20);
                }
                const std::string_view view(text.data(), length);
                StrNum::ByteScan scan(set, view);
                std::size_t at = 0;
                while (true) {
                    std::size_t expected = std::min(at, length);
                    while (expected < length && !set.contains(static_cast<unsigned char>(view[expected]))) ++expected;
                    const std::size_t found = scan.next(at);
                    ASSERT_EQ(found, expected) << "length " << length << ", round " << round << ", from " << at;
                    if (found >= length) break;
                    // On to the next byte, or a jump of up to 40 past it.
                    at = found + 1 + (round % 2 == 0 ? 0 : random() % 40);
                }
            }
        }
    }
}

TEST(UpperPrefix, AgreesWithTheCaseBlindComparison) {
    static constexpr StrNum::UpperPrefix colour{"<FONT COLOR="};
    static constexpr StrNum::UpperPrefix outline{"OUTLINE="};
    static constexpr StrNum::UpperPrefix full{"0123456789ABCDEF"};
    struct Case {
        std::string_view text;
        bool colour, outline, full;
    };
    const Case cases[] = {
        {"<font color=RED>", true, false, false},
        {"<FoNt CoLoR=#FF0000> and more text after it", true, false, false},
        {"<FONT COLOR", false, false, false},               // shorter than the prefix
        {"<FONT\x1C" "COLOR=x", false, false, false},       // byte 28 is no blank, whatever bit 5 does
        {"<FONT COLOR\x1Dx", false, false, false},          // nor 29 an equals sign
        {"<F\xCFNT COLOR=x", false, false, false},          // a byte above 127 is no letter
        {"outline=", false, true, false},
        {"OUTLINE=Chapter", false, true, false},
        {"OUTLINE", false, false, false},
        {"0utline=", false, false, false},
        {"0123456789abcdef", false, false, true},
        {"0123456789abcdeF and on", false, false, true},
        {"0123456789abcde", false, false, false},
        {"0123456789abcdeg", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colour.begins(c.text), c.colour) << c.text;
        EXPECT_EQ(outline.begins(c.text), c.outline) << c.text;
        EXPECT_EQ(full.begins(c.text), c.full) << c.text;
        EXPECT_EQ(StrNum::startsWithUpper(c.text, "OUTLINE="), c.outline) << c.text;
    }
}
