// A line of complex text laid out: its parts, read in the order they are seen (a right-to-left
// word's characters from the right), give the line in the visual order ICU itself gives the
// whole line, whatever mix of directions, numbers, brackets and direction controls it holds.
#include "pdfCmd/complexText.h"

#include <unicode/ubidi.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pdfCmd/outputFile.h"
#include "pdfCmd/settings.h"
#include "pdfCmd/unicodeText.h"
#include "testSupport.h"

using namespace pdfCmd;

namespace {

class ComplexText : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        openMemoryOutput();
        extraOptions.utf8 = 1;
    }
};

std::u32string decoded(std::string_view text) {
    std::u32string chars;
    for (std::size_t at = 0; at < text.size();) chars += static_cast<char32_t>(decodeChar(text, at));
    return chars;
}

std::u16string utf16Of(std::u32string_view chars) {
    std::u16string units;
    for (const char32_t cp : chars) {
        if (cp < 0x10000) {
            units += static_cast<char16_t>(cp);
        } else {
            units += static_cast<char16_t>(0xD7C0 + (cp >> 10));
            units += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
    }
    return units;
}

// The characters as the layout shows them, left to right.
std::u32string seenInLayout(std::string_view text, const pdf_lineLayoutType& layout) {
    std::u32string seen;
    for (const pdf_layoutPartType& part : layout.parts) {
        std::u32string chars = decoded(text.substr(part.begin, part.end - part.begin));
        if (part.rightToLeft) std::reverse(chars.begin(), chars.end());
        seen += chars;
    }
    return seen;
}

// The characters as ICU orders the whole line, left to right, and the paragraph's direction.
std::u32string seenByIcu(std::string_view text, bool& rightToLeft) {
    const std::u16string units = utf16Of(decoded(text));
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), UBIDI_DEFAULT_LTR,
                  nullptr, &status);
    std::u16string visual(units.size() + 1, u'\0');
    const int32_t length = ubidi_writeReordered(bidi, reinterpret_cast<UChar*>(visual.data()), static_cast<int32_t>(visual.size()),
                                                0, &status);
    rightToLeft = (ubidi_getParaLevel(bidi) & 1) != 0;
    ubidi_close(bidi);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    visual.resize(static_cast<std::size_t>(std::max(length, 0)));
    std::u32string chars;
    for (std::size_t k = 0; k < visual.size(); ++k) {
        const char32_t unit = visual[k];
        if (unit >= 0xD800 && unit < 0xDC00 && k + 1 < visual.size()) {
            chars += 0x10000 + ((unit - 0xD800) << 10) + (visual[++k] - 0xDC00);
        } else {
            chars += unit;
        }
    }
    return chars;
}

std::string utf8Of(std::u32string_view chars) {
    std::string text;
    for (const char32_t cp : chars) {
        if (cp < 0x80) {
            text += static_cast<char>(cp);
        } else if (cp < 0x800) {
            text += {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
        } else if (cp < 0x10000) {
            text += {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            text += {static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
                     static_cast<char>(0x80 | (cp >> 6 & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        }
    }
    return text;
}

void expectIcuOrder(const std::string& line) {
    SCOPED_TRACE(line);
    bool rightToLeft = false;
    const std::u32string expected = seenByIcu(line, rightToLeft);
    const pdf_lineLayoutType& layout = layOutLine(line, 0, 10);
    EXPECT_EQ(layout.rightToLeft, rightToLeft);
    EXPECT_EQ(utf8Of(seenInLayout(line, layout)), utf8Of(expected));
}

TEST_F(ComplexText, LinesAreSeenInTheOrderOfTheBidirectionalAlgorithm) {
    // Letters of both directions in runs, numbers of both kinds with their separators, brackets,
    // blanks at the end, embeddings, overrides and isolates left open, marks, and letters beyond
    // the first plane (whose two units ICU reads with an ignorable one).
    for (const char* line : {
             "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 2026 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",
             "hello \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D world",
             "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D (abc) 3.14   ",
             "a\xF0\x9D\x90\x80\xD9\xA1",
             "b\xF0\x9D\x90\x80 \xD9\xA1\xD9\xA2",
             "\xE2\x80\xAE" "abc \xD7\x90 \xE2\x80\xAC" "def",
             "\xE2\x81\xA7\xD8\xA8\xD8\xA7 x",
             "x \xE2\x81\xA6 \xD7\x90\xD7\x91 [1] \xE2\x80\xAB y",
         }) {
        expectIcuOrder(line);
    }
    const char* const pool[] = {
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "\xD8\xA8", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\x90", "hello", "Z",
        "2026", "3.14", "-5", "$12", "%", "#", "\xD9\xA1\xD9\xA2", "\xDB\xB0", "(", ")", "[", "]", "\xC2\xAB", "\xC2\xBB", ".",
        ",", ":", "/", "+", "!", "\"", "\xC2\xA0", " ", "  ", "\xE2\x80\x8F", "\xE2\x80\x8E", "\xE2\x80\xAA", "\xE2\x80\xAB",
        "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9",
        "\xD8\x9C", "\xD9\x8B", "x\xCC\x88", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
        "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2", "\xF0\x9D\x90\x80", "\xF0\x90\xA0\x80"};
    std::mt19937 random(28);
    for (int lines = 0; lines < 2000; ++lines) {
        std::string line;
        const std::size_t words = 1 + random() % 14;
        for (std::size_t k = 0; k < words; ++k) {
            line += pool[random() % std::size(pool)];
            if (random() % 3 != 0) line += ' ';
        }
        expectIcuOrder(line);
    }
}

}  // namespace
