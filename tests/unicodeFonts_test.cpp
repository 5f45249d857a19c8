// Embedded fonts for Unicode text: which face draws a character, the codes handed out, the table
// of characters shown, and the font objects written after the last page. On the fonts the
// project installs: Liberation, DejaVu, WenQuanYi Micro Hei and Noto.
#include "pdfCmd/unicodeFonts.h"

#include <hb.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pdfCmd/outputFile.h"
#include "pdfCmd/settings.h"
#include "pdfCmd/unicodeText.h"
#include "inflated.h"
#include "testSupport.h"

using namespace pdfCmd;
namespace uf = pdfCmd::unicodeFonts;

namespace {

constexpr const char* dejaVuSerifFile = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Reads the objects writeFonts put into the memory output.
class WrittenFonts {
public:
    WrittenFonts(std::string pdf, std::string entries) : pdf_(std::move(pdf)), resources_(std::move(entries)) {
        // " /U1 12 0 R /U2 15 0 R": each font's number and its object.
        for (std::size_t at = resources_.find("/U"); at != std::string::npos; at = resources_.find("/U", at + 1)) {
            const std::size_t number = std::stoul(resources_.substr(at + 2));
            fonts_[number] = std::stoul(resources_.substr(resources_.find(' ', at) + 1));
        }
    }

    std::size_t count() const { return fonts_.size(); }
    const std::string& resources() const { return resources_; }

    /// The object's text, from its dictionary to "endobj"; empty when it is not there.
    std::string object(std::size_t number) const {
        const std::string header = std::to_string(number) + " 0 obj";
        std::size_t at = 0;
        if (pdf_.compare(0, header.size(), header) != 0) {
            at = pdf_.find("\r" + header);
            if (at == std::string::npos) return {};
            ++at;
        }
        return pdf_.substr(at + header.size(), pdf_.find("endobj", at) - at - header.size());
    }

    /// The number after a key ("/ToUnicode 14 0 R" gives 14), 0 when the key is not there.
    static std::size_t numberAfter(const std::string& text, const std::string& key) {
        const std::size_t at = text.find(key + " ");
        return at == std::string::npos ? 0 : std::stoul(text.substr(at + key.size() + 1));
    }

    /// A stream's data, inflated.
    std::string stream(std::size_t number) const {
        const std::string body = object(number);
        const std::size_t start = body.find("stream\r\n");
        if (start == std::string::npos) return {};
        const std::size_t length = std::stoul(object(numberAfter(body, "/Length")).substr(1));
        return inflated(std::string_view(body).substr(start + 8, length));
    }

    std::string type0(std::size_t font) const { return object(fonts_.at(font)); }
    std::string cidFont(std::size_t font) const {
        const std::string t = type0(font);
        return object(numberAfter(t, "/DescendantFonts ["));
    }

    /// The font's PostScript name, without the subset's tag.
    std::string faceName(std::size_t font) const {
        const std::string t = type0(font);
        const std::size_t plus = t.find('+', t.find("/BaseFont/"));
        return t.substr(plus + 1, t.find('/', plus) - plus - 1);
    }

    /// The ToUnicode map's entries, "<0001> <4E2D>" each.
    std::string toUnicode(std::size_t font) const { return stream(numberAfter(type0(font), "/ToUnicode")); }

    /// The subset glyph of each code (from code 0).
    std::vector<unsigned> glyphsOfCodes(std::size_t font) const {
        const std::string map = stream(numberAfter(cidFont(font), "/CIDToGIDMap"));
        std::vector<unsigned> glyphs;
        for (std::size_t k = 0; k + 1 < map.size(); k += 2) {
            glyphs.push_back(static_cast<unsigned char>(map[k]) << 8 | static_cast<unsigned char>(map[k + 1]));
        }
        return glyphs;
    }

    /// The subset font program.
    std::string program(std::size_t font) const {
        const std::string descriptor = object(numberAfter(cidFont(font), "/FontDescriptor"));
        return stream(numberAfter(descriptor, "/FontFile2"));
    }

private:
    std::string pdf_;
    std::string resources_;
    std::map<std::size_t, std::size_t> fonts_;  // font number: its Type0 object
};

class Fonts : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        openMemoryOutput();
        extraOptions.utf8 = 1;
    }

    static WrittenFonts written() {
        const std::string resources = uf::writeFonts();
        return WrittenFonts(memoryOutput(), resources);
    }

    // Back to the start-up state with these fonts asked for.
    static void restart(const std::string& baseFont, const std::string& asked) {
        prestal::resetProgramState();
        openMemoryOutput();
        extraOptions.utf8 = 1;
        fontName = baseFont;
        unicodeFontName = asked;
    }
};

std::string utf16Hex(uint32_t cp) {
    std::string text;
    appendUtf16Hex(text, cp);
    return text;
}

}  // namespace

TEST_F(Fonts, FacesAreTakenInTheirOrder) {
    struct Case {
        const char* baseFont;
        const char* asked;  // /UF
        uint16_t style;
        uint32_t cp;
        const char* face;
    };
    const std::vector<Case> cases = {
        // The face drawn like the base font first, in the text's style and the base font's own.
        {"Courier", "", 0, 0x103, "LiberationMono"},
        {"Courier", "", 1, 0x103, "LiberationMono-Bold"},
        {"Courier", "", 2, 0x103, "LiberationMono-Italic"},
        {"Courier", "", 3, 0x103, "LiberationMono-BoldItalic"},
        {"Courier-Bold", "", 0, 0x103, "LiberationMono-Bold"},
        {"Courier-Oblique", "", 1, 0x416, "LiberationMono-BoldItalic"},
        {"Times-Roman", "", 0, 0x103, "LiberationSerif"},
        {"Times-Italic", "", 0, 0x103, "LiberationSerif-Italic"},
        {"Helvetica", "", 0, 0x103, "LiberationSans"},
        {"Arial", "", 0, 0x103, "LiberationSans"},
        // Then DejaVu Sans Mono, then WenQuanYi Micro Hei Mono, whatever the base font.
        {"Courier", "", 0, 0x2200, "DejaVuSansMono"},
        {"Courier", "", 1, 0x2200, "DejaVuSansMono-Bold"},
        {"Times-Roman", "", 0, 0x2654, "DejaVuSansMono"},
        {"Courier", "", 0, 0x4E2D, "WenQuanYiMicroHeiMono"},
        {"Helvetica", "", 0, 0x2160, "WenQuanYiMicroHeiMono"},
        // A base font without a face like it goes straight to DejaVu Sans Mono.
        {"Symbol", "", 0, 0x103, "DejaVuSansMono"},
        // The font asked for comes before all, by family or by file; one the machine does not
        // have is passed over, and so is one without the character.
        {"Courier", "DejaVu Serif", 0, 0x103, "DejaVuSerif"},
        {"Courier", "DejaVu Serif", 1, 0x103, "DejaVuSerif-Bold"},
        {"Courier", dejaVuSerifFile, 0, 0x103, "DejaVuSerif"},
        {"Courier", dejaVuSerifFile, 1, 0x103, "DejaVuSerif"},  // a file is one face
        {"Courier", "No Such Family Anywhere", 0, 0x103, "LiberationMono"},
        {"Courier", "DejaVu Serif", 0, 0x4E2D, "WenQuanYiMicroHeiMono"},
        // A face counts only where its glyph has ink: WenQuanYi's U+01CE is blank.
        {"Courier", "WenQuanYi Micro Hei Mono", 0, 0x103, "WenQuanYiMicroHeiMono"},
        {"Courier", "WenQuanYi Micro Hei Mono", 0, 0x1CE, "LiberationMono"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.baseFont) + " /UF " + c.asked + " style " + std::to_string(c.style) + " U+" +
                     utf16Hex(c.cp));
        restart(c.baseFont, c.asked);
        const uf::Glyph glyph = uf::glyphFor(c.cp, c.style, charColumns(c.cp));
        EXPECT_EQ(glyph.font, 1);
        EXPECT_EQ(glyph.id, 1);
        EXPECT_EQ(written().faceName(1), c.face);
    }
}

TEST_F(Fonts, CharactersTheFirstFacesLackComeFromAnyTrueTypeFont) {
    // Devanagari and Ethiopic: only Noto has them in TrueType (Unifont's are CFF).
    for (const uint32_t cp : {0x915u, 0x1200u}) {
        restart("Courier", "");
        const uf::Glyph glyph = uf::glyphFor(cp, 0, 1);
        ASSERT_EQ(glyph.font, 1);
        const std::string face = written().faceName(1);
        EXPECT_EQ(face.rfind("Noto", 0), 0u) << face;
        EXPECT_EQ(uf::charactersWithoutFont(), 0u);
    }
}

TEST_F(Fonts, CodesAreNumberedInFirstUseAndReadBackAsTheirCharacters) {
    // U+4E0D and the compatibility ideograph U+F967 share a glyph in WenQuanYi: each keeps a
    // code of its own.
    struct Use {
        uint32_t cp;
        uint16_t style;
        uint16_t font;
        uint16_t id;
    };
    const std::vector<Use> uses = {
        {0x103, 0, 1, 1},  {0x416, 0, 1, 2},   {0x103, 0, 1, 1},  {0x4E0D, 0, 2, 1},
        {0xF967, 0, 2, 2}, {0x2200, 0, 3, 1},  {0x103, 1, 4, 1},  {0x4E2D, 0, 2, 3},
        {0x416, 0, 1, 2},  {0x1F600, 0, 5, 1}, {0x2200, 0, 3, 1}, {0xF967, 0, 2, 2},
    };
    for (const Use& u : uses) {
        const uf::Glyph glyph = uf::glyphFor(u.cp, u.style, charColumns(u.cp));
        EXPECT_EQ(glyph.font, u.font) << std::hex << u.cp;
        EXPECT_EQ(glyph.id, u.id) << std::hex << u.cp;
    }
    const WrittenFonts fonts = written();
    ASSERT_EQ(fonts.count(), 5u);
    EXPECT_TRUE(std::regex_match(fonts.resources(), std::regex("( /U[1-5] [1-9][0-9]* 0 R){5}"))) << fonts.resources();
    EXPECT_EQ(fonts.faceName(1), "LiberationMono");
    EXPECT_EQ(fonts.faceName(2), "WenQuanYiMicroHeiMono");
    EXPECT_EQ(fonts.faceName(3), "DejaVuSansMono");
    EXPECT_EQ(fonts.faceName(4), "LiberationMono-Bold");

    EXPECT_NE(fonts.toUnicode(1).find("2 beginbfchar\n<0001> <0103>\n<0002> <0416>\nendbfchar"), std::string::npos)
        << fonts.toUnicode(1);
    EXPECT_NE(fonts.toUnicode(2).find("3 beginbfchar\n<0001> <4E0D>\n<0002> <F967>\n<0003> <4E2D>\nendbfchar"),
              std::string::npos)
        << fonts.toUnicode(2);
    EXPECT_NE(fonts.toUnicode(5).find("<0001> <D83DDE00>"), std::string::npos) << "astral characters as surrogate pairs";

    // The subset keeps the missing glyph and the two glyphs the three codes use.
    const std::vector<unsigned> glyphs = fonts.glyphsOfCodes(2);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0], 0u);
    EXPECT_NE(glyphs[1], 0u);
    EXPECT_EQ(glyphs[1], glyphs[2]);
    EXPECT_NE(glyphs[1], glyphs[3]);
    EXPECT_NE(glyphs[3], 0u);
    const std::string program = fonts.program(2);
    hb_blob_t* blob = hb_blob_create(program.data(), static_cast<unsigned>(program.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    EXPECT_EQ(hb_face_get_glyph_count(face), 3u);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

TEST_F(Fonts, WidthsFitEachCodeToItsColumns) {
    // A CJK character is two columns (1200 thousandths); given one, its glyph is narrowed to fit.
    // A mark of no advance is drawn over the character before it; one with a monospace cell of
    // its own (DejaVu Sans Mono's, first with the Symbol font) is to be put back over it.
    struct Case {
        const char* baseFont;
        uint32_t cp;
        unsigned columns;
        uint8_t scale;
        bool overPrevious;
        const char* widths;  // the CIDFont's /W entries
    };
    const std::vector<Case> cases = {
        {"Courier", 0x4E2D, 2, 0, false, "/W [ 1 1 1200 ]"},
        {"Courier", 0x4E2D, 1, 60, false, "/W [ 1 1 1000 ]"},
        {"Courier", 0x103, 1, 0, false, "/W [ ]"},
        {"Courier", 0x301, 0, 0, false, "/W [ 1 1 0 ]"},
        {"Symbol", 0x301, 0, 0, true, "/W [ 1 1 0 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.baseFont) + " U+" + utf16Hex(c.cp) + " in " + std::to_string(c.columns) + " columns");
        restart(c.baseFont, "");
        const uf::Glyph glyph = uf::glyphFor(c.cp, 0, c.columns);
        EXPECT_EQ(glyph.scale, c.scale);
        EXPECT_EQ(glyph.overPrevious, c.overPrevious);
        const std::string cid = written().cidFont(1);
        EXPECT_NE(cid.find(c.widths), std::string::npos) << cid;
    }
}

TEST_F(Fonts, ACharacterNoFontHoldsIsABoxOfItsOwn) {
    const uf::Glyph first = uf::glyphFor(0x10FFFD, 0, 1);
    const uf::Glyph again = uf::glyphFor(0x10FFFD, 0, 1);
    const uf::Glyph second = uf::glyphFor(0xFFFFD, 0, 1);
    const uf::Glyph drawn = uf::glyphFor(0x103, 0, 1);
    EXPECT_EQ(uf::charactersWithoutFont(), 2u);
    // In the first face that draws a white square, each under a code that reads back as itself.
    EXPECT_EQ(first.font, 1);
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(again.id, 1);
    EXPECT_EQ(second.font, 1);
    EXPECT_EQ(second.id, 2);
    EXPECT_EQ(drawn.font, 1);
    EXPECT_EQ(drawn.id, 3);
    const WrittenFonts fonts = written();
    EXPECT_EQ(fonts.faceName(1), "LiberationMono");
    EXPECT_NE(fonts.toUnicode(1).find("<0001> <DBFFDFFD>\n<0002> <DBBFDFFD>\n<0003> <0103>"), std::string::npos);
    // The square's glyph, not the missing glyph (which readers leave out).
    const std::vector<unsigned> glyphs = fonts.glyphsOfCodes(1);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_NE(glyphs[1], 0u);
    EXPECT_EQ(glyphs[1], glyphs[2]);
    EXPECT_NE(glyphs[1], glyphs[3]);
}

TEST_F(Fonts, ShownCharsAgreeWithTheBaseEncodingAndGlyphFor) {
    struct Case {
        uint32_t cp;
        uint16_t style;
        bool macRoman;
        int baseByte;  // -1: a glyph, the one glyphFor gives
        uint32_t drawn;  // the character whose glyph it is
    };
    const std::vector<Case> cases = {
        {'A', 0, false, 'A', 0},
        {0xE9, 0, false, 0xE9, 0},
        {0xE9, 0, true, 0x8E, 0},
        {0x20AC, 0, false, 0x80, 0},
        {0x20AC, 0, true, -1, 0x20AC},  // MacRoman has no euro sign
        {0xFB01, 0, true, 0xDE, 0},
        {0xFB01, 2, false, -1, 0xFB01},
        {softHyphen, 0, false, uf::hiddenChar, 0},
        {softHyphen, 1, true, uf::hiddenChar, 0},
        {0x4E2D, 0, false, -1, 0x4E2D},
        {0x4E2D, 1, false, -1, 0x4E2D},
        {0x416, 3, true, -1, 0x416},
        {0x10FFFD, 0, false, -1, 0x10FFFD},
        // Control characters show as their pictures; tab, line and page ends and backspace do not.
        {0x01, 0, false, -1, 0x2401},
        {0x1B, 1, false, -1, 0x241B},
        {'\t', 0, false, '\t', 0},
        {'\b', 0, true, '\b', 0},
    };
    for (const bool twice : {false, true}) {  // the second time from the table
        for (const Case& c : cases) {
            SCOPED_TRACE("U+" + utf16Hex(c.cp) + " style " + std::to_string(c.style) + (c.macRoman ? " MacRoman" : "") +
                         (twice ? ", again" : ""));
            const uf::ShownChar& shown = uf::shownChar(c.cp, c.style, c.macRoman);
            EXPECT_EQ(shown.baseByte, c.baseByte);
            if (c.baseByte != -1) {
                EXPECT_EQ(shown.glyph.font, 0);
                continue;
            }
            const unsigned columns = c.drawn >= 0x2400 && c.drawn < 0x2420 ? 1 : charColumns(c.drawn);
            const uf::Glyph glyph = uf::glyphFor(c.drawn, c.style, columns);
            EXPECT_EQ(shown.glyph.font, glyph.font);
            EXPECT_EQ(shown.glyph.id, glyph.id);
            EXPECT_EQ(shown.glyph.scale, glyph.scale);
            EXPECT_NE(shown.glyph.font, 0);
            EXPECT_EQ(std::string(shown.code.data(), shown.codeSize),
                      (std::string{static_cast<char>(glyph.id >> 8), static_cast<char>(glyph.id & 0xFF)}));
        }
    }
}

TEST_F(Fonts, ShownCodesEscapeOnlyWhatWouldBreakAString) {
    // 96 Cyrillic letters, all in Liberation Mono: codes 1 to 96 in order.
    struct Case {
        uint16_t id;
        std::string code;
    };
    const std::vector<Case> cases = {
        {1, std::string("\0\x01", 2)},   {10, std::string("\0\n", 2)},     {13, std::string("\0\\r", 3)},
        {40, std::string("\0\\(", 3)},   {41, std::string("\0\\)", 3)},    {92, std::string("\0\\\\", 3)},
        {96, std::string("\0\x60", 2)},
    };
    for (uint32_t cp = 0x400; cp < 0x460; ++cp) ASSERT_EQ(uf::shownChar(cp, 0, false).glyph.id, cp - 0x3FF);
    for (const Case& c : cases) {
        const uf::ShownChar& shown = uf::shownChar(0x3FF + c.id, 0, false);
        EXPECT_EQ(std::string(shown.code.data(), shown.codeSize), c.code) << c.id;
    }
}

TEST_F(Fonts, WriteFontsWritesNothingWhenNoneWasUsed) {
    EXPECT_EQ(uf::writeFonts(), "");
    EXPECT_EQ(memoryOutput(), "");
}

TEST_F(Fonts, FontSelectsAreMadeOnceForEachSize) {
    const std::string& first = uf::fontSelect(1, 10);
    EXPECT_EQ(first, "/U1 10 Tf");
    EXPECT_EQ(uf::fontSelect(7, 10), "/U7 10 Tf");
    EXPECT_EQ(&uf::fontSelect(1, 10), &first) << "it stays in place while others are added";
    EXPECT_EQ(uf::fontSelect(2, 12), "/U2 12 Tf");
    EXPECT_EQ(uf::fontSelect(1, 12), "/U1 12 Tf");
    EXPECT_EQ(&uf::fontSelect(1, 10), &first) << "a select of another size leaves it in place";
}

TEST_F(Fonts, ResetForgetsEveryFontAndGlyph) {
    uf::glyphFor(0x103, 0, 1);
    uf::glyphFor(0x4E2D, 0, 2);
    uf::glyphFor(0x10FFFD, 0, 1);
    EXPECT_EQ(charColumns(0x2160), 2u) << "WenQuanYi's roman numeral is full width";
    EXPECT_EQ(uf::shownChar(0x416, 0, false).glyph.font, 1);
    EXPECT_EQ(uf::charactersWithoutFont(), 1u);

    uf::reset();
    unicodeFontName = "DejaVu Sans";
    EXPECT_EQ(uf::charactersWithoutFont(), 0u);
    EXPECT_EQ(uf::writeFonts(), "") << "no font is used any more";
    // Numbered afresh, from the faces asked now.
    const uf::Glyph glyph = uf::glyphFor(0x2160, 0, 1);
    EXPECT_EQ(glyph.font, 1);
    EXPECT_EQ(glyph.id, 1);
    EXPECT_EQ(charColumns(0x2160), 1u) << "DejaVu Sans draws it narrow";
    EXPECT_EQ(uf::shownChar(0x416, 0, false).glyph.id, 2);
    EXPECT_EQ(written().faceName(1), "DejaVuSans");
}

TEST_F(Fonts, UsableFontsAreTrueTypeFilesAndFamilies) {
    struct Case {
        const char* name;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"DejaVu Serif", true},
        {"dejavu serif", true},
        {"WenQuanYi Micro Hei Mono", true},
        {dejaVuSerifFile, true},
        {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", true},
        {"No Such Family Anywhere", false},
        {"Nimbus Sans", false},  // only CFF and Type 1 faces
        {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", false},
        {"/usr/share/fonts", false},
        {__FILE__, false},
    };
    for (const Case& c : cases) EXPECT_EQ(uf::usableFont(c.name), c.usable) << c.name;
}

TEST_F(Fonts, AnAskedFileWithoutATrueTypeFaceEndsTheRun) {
    for (const char* name : {__FILE__, "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
                             "/usr/share/fonts"}) {
        restart("Courier", name);
        try {
            uf::checkAskedFont();
            ADD_FAILURE() << name << " was taken";
        } catch (const RunFailure& failure) {
            EXPECT_EQ(failure.code, errNotAFont) << name;
        }
    }
    restart("Courier", dejaVuSerifFile);
    EXPECT_NO_THROW(uf::checkAskedFont());
}
