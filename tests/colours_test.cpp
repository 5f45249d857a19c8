/*
 * Compares the text of a colour byte, taken as a fraction of 255, with a value found by integer
 * arithmetic alone, so that no floating-point rounding enters the expected side; the compact build
 * is held to one decimal instead.
 */
#include "pdfCmd/colours.h"

#include <gtest/gtest.h>

#include <string>

#include "testSupport.h"

using namespace pdfCmd;

// An independent computation: k/255 scaled to 15 significant digits with 128-bit integers.
__extension__ typedef unsigned __int128 Wide;

// Needs k from 1 to 254: 0 would never leave the first loop, and 255 would lose its leading 1. For
// k = 1, both 10 and 100 stay below 255, so two zeros are counted and 17 digits made, 15 of them
// significant.
static std::string referenceComponent(unsigned k) {
    unsigned leadingZeros = 0;
    for (unsigned scaled = k * 10; scaled < 255; scaled *= 10) ++leadingZeros;
    Wide scale = 1;
    for (unsigned d = 0; d < 15 + leadingZeros; ++d) scale *= 10;
    Wide value = (scale * k * 2 + 255) / (255 * 2);  // rounded to nearest
    std::string digits;
    for (unsigned d = 0; d < 15 + leadingZeros; ++d) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<unsigned>(value % 10)));
        value /= 10;
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return "." + digits;
}

TEST(ComponentText, EveryComponentMatchesAnExactComputation) {
    EXPECT_EQ(componentText(0), "0");
    EXPECT_EQ(componentText(255), "1");
    for (unsigned k = 1; k < 255; ++k) {
        if (compact) {
            // Tenths rounded to nearest: k = 12 gives 495 / 510 = 0, k = 13 gives 515 / 510 = 1,
            // and from k = 243 on the result is 10, which is written as a whole 1.
            const unsigned tenths = (k * 20 + 255) / 510;
            std::string expected = ".";
            expected += std::to_string(tenths);
            if (tenths == 0) expected = "0";
            if (tenths == 10) expected = "1";
            EXPECT_EQ(componentText(static_cast<uint8_t>(k)), expected) << k;
        } else {
            EXPECT_EQ(componentText(static_cast<uint8_t>(k)), referenceComponent(k)) << k;
        }
    }
    if (!compact) {
        EXPECT_EQ(componentText(1), ".00392156862745098");
        EXPECT_EQ(componentText(51), ".2");
        EXPECT_EQ(componentText(178), ".698039215686275");
        EXPECT_EQ(componentText(180), ".705882352941176");
        EXPECT_EQ(componentText(227), ".890196078431373");
        EXPECT_EQ(componentText(230), ".901960784313725");
        EXPECT_EQ(componentText(85), ".333333333333333");
        EXPECT_EQ(componentText(170), ".666666666666667");
    }
}
