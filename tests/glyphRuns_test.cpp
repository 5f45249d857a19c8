// Glyph runs: UTF-8 text in a style becomes runs of one font and scale each, with the character
// every glyph stands for; and the content line they are written into.
#include "pdfCmd/glyphRuns.h"

#include <string>
#include <string_view>
#include <vector>

#include "pdfCmd/lineRender.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/settings.h"
#include "pdfCmd/unicodeText.h"
#include "testSupport.h"

using namespace pdfCmd;
using namespace std::string_literals;

namespace {

class GlyphRuns : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        openMemoryOutput();
        extraOptions.utf8 = 1;
    }
};

// The runs as "B2" (two bytes of the base font), "U1x3" (three glyphs of the embedded font /U1)
// and "M2x1" (a mark of /U2 drawn over the character before it), separated by blanks.
std::string described(const pdf_shapedTextType& shaped) {
    std::string text;
    for (const pdf_glyphRunType& run : shaped.runs) {
        if (!text.empty()) text += ' ';
        text += run.font == 0 ? "B" : (run.overPrevious ? "M" : "U") + std::to_string(run.font) + "x";
        text += std::to_string(run.glyphs.size());
    }
    return text;
}

}  // namespace

TEST_F(GlyphRuns, ScriptsStylesAndBytesBecomeRunsOfOneFont) {
    struct Case {
        const char* text;
        uint16_t style;
        bool macRoman;
        const char* runs;
        std::size_t end;      // where shaping stops
        std::size_t columns;
    };
    const Case cases[] = {
        {"caf\xC3\xA9", 0, false, "B1", 5, 1},                         // é is WinAnsi's
        {"\xC3\xA9\xC3\xA0", 0, true, "B2", 4, 2},                     // and MacRoman's
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 0, false, "U1x3", 9, 6},  // wide characters
        {"\xD0\x9F\xD1\x80\xD0\xB8", 2, false, "U2x3", 6, 3},           // Cyrillic, italic
        {"\xC3\xA9\xE6\x97\xA5\xC3\xA9", 1, false, "B1 U1x1 B1", 7, 4},  // bold, from the face that has no bold; a run ends at every change of font
        {"\xFF\xFE", 0, false, "B2", 2, 2},                            // invalid UTF-8: Windows-1252
        {"\xC2\xAD", 0, false, "", 2, 0},                              // the soft hyphen shows nothing
        {"\xE6\x97\xA5\xC2\xAD\xE6\x9C\xAC", 0, false, "U1x2", 8, 4},    // nor breaks a run
        {"\xE6\x97\xA5 x", 0, false, "U1x1", 3, 2},                      // shaping stops at ASCII text
        {"\x01\xE2\x94\x80", 0, false, "U3x1 U4x1", 4, 2},                    // a control character as its picture
    };
    for (const Case& c : cases) {
        const std::string_view text = c.text;
        const std::size_t from = text.starts_with("caf") ? 3 : 0;
        const pdf_shapedTextType& shaped = shapeText(text, from, c.style, 10, c.macRoman, true);
        EXPECT_EQ(described(shaped), c.runs) << c.text;
        EXPECT_EQ(shaped.end, c.end) << c.text;
        EXPECT_EQ(shaped.columns, c.columns) << c.text;
    }
}

TEST_F(GlyphRuns, EveryGlyphNamesItsCharacterAndTheBaseBytesAreTheEncodings) {
    const std::string text = "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xC3\xBC\xCE\xB1";  // é 日 😀 ü α
    const pdf_shapedTextType& shaped = shapeText(text, 0, 0, 10, false, false);
    std::vector<uint32_t> clusters;
    for (const pdf_glyphRunType& run : shaped.runs) {
        for (const pdf_glyphType& glyph : run.glyphs) {
            clusters.push_back(glyph.cluster);
            if (run.font == 0) {
                std::size_t at = glyph.cluster;
                EXPECT_EQ(glyph.code.size, 1u);
                EXPECT_EQ(static_cast<unsigned char>(glyph.code.code[0]), baseEncodingByte(decodeChar(text, at), false));
            } else {
                EXPECT_GE(glyph.code.size, 2u);
                EXPECT_FALSE(run.select.empty());
            }
        }
    }
    EXPECT_EQ(clusters, (std::vector<uint32_t>{0, 2, 5, 9, 11}));
    EXPECT_EQ(described(shaped), "B1 U1x1 U2x1 B1 U3x1");  // an emoji and Greek from faces of their own
}

TEST_F(GlyphRuns, BoldGlyphsComeFromAnotherFaceThanRegularOnes) {
    const std::string text = "\xD0\x9F";  // a Cyrillic letter: DejaVu Sans Mono has it bold
    const uint16_t regular = shapeText(text, 0, 0, 10, false, false).runs[0].font;
    const uint16_t bold = shapeText(text, 0, 1, 10, false, false).runs[0].font;
    EXPECT_NE(regular, 0);
    EXPECT_NE(bold, 0);
    EXPECT_NE(regular, bold);
}

// The line written for a piece of Unicode text, without its line end.
std::string renderedUnicode(std::string_view piece) {
    openMemoryOutput();
    renderLine(piece);
    std::string line = memoryOutput();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

TEST_F(GlyphRuns, GlyphStringsSitBetweenTheBaseFontsStrings) {
    // The first embedded font used is /U1, and its first glyphs take the codes 1, 2, ...
    EXPECT_EQ(renderedUnicode("a\xE6\x97\xA5\xE6\x9C\xAC" "b"),
              "T* (a)Tj/U1 10 Tf(\0\1\0\2)Tj/F1 10 Tf(b) Tj"s);
    // A mark that opens the line stands on a blank of its own; the word it begins is shaped.
    prestal::resetProgramState();
    extraOptions.utf8 = 1;
    EXPECT_EQ(renderedUnicode("\xCC\x81x"), "T* ( )Tj/U1 10 Tf(\0\1\0\2)Tj/F1 10 Tf"s);
}
