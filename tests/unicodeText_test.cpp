// Unicode text: UTF-8 read with a Windows-1252 fallback, the columns of characters, the base
// font's encodings and UTF-16 text strings.
#include "pdfCmd/unicodeText.h"

#include <cstdint>
#include <string>
#include <vector>

#include "testSupport.h"

using namespace pdfCmd;

namespace {

// Every character of the text, read with the given decoder from the first byte on.
template <typename Decoder>
std::vector<uint32_t> decodeAll(std::string_view text, Decoder decode) {
    std::vector<uint32_t> chars;
    // The loop has no step of its own: the decoder moves `at` past the bytes it has used, so the
    // next call starts where the last character ended.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t before = at;
        chars.push_back(decode(text, at));
        // A decoder that leaves `at` where it was would keep this loop running forever, filling
        // the vector. ADD_FAILURE only records the failure and lets the function go on, so the
        // break is what ends the loop; the characters read so far are still returned.
        if (at <= before || at > text.size()) {
            ADD_FAILURE() << "the decoder stood still or ran past the end at " << before;
            break;
        }
    }
    return chars;
}

std::vector<uint32_t> decodeAllQuick(std::string_view text) {
    return decodeAll(text, [](std::string_view t, std::size_t& at) { return decodeCharQuick(t, at); });
}

std::vector<uint32_t> decodeAllFull(std::string_view text) {
    return decodeAll(text, [](std::string_view t, std::size_t& at) { return decodeChar(t, at); });
}

// Makes failure messages readable for texts that are not valid UTF-8: "\xC3\xA9" gives "C3 A9 ",
// with a blank after the last byte too.
std::string hexBytes(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative, and shifting it without this cast
        // would index in front of the table.
        const auto b = static_cast<unsigned char>(c);
        out += hex[b >> 4];
        out += hex[b & 15];
        out += ' ';
    }
    return out;
}

}  // namespace

TEST(DecodeChar, BothDecodersReadEachFormAlike) {
    struct Case {
        std::string bytes;
        std::vector<uint32_t> chars;
    };
    // A form that fails gives up only its first byte, and decoding resumes at the next one: E2 82
    // at the end gives U+00E2 and then byte 82 as U+201A. A valid form joins its payload bits: E2
    // 82 AC is 2<<12 | 2<<6 | 0x2C = 0x20AC. Literals such as "\xC3" "A" are split because a hex
    // escape would take the A as another digit, and the zero byte is built by length because a
    // literal would end at it.
    const std::vector<Case> cases = {
        {"A", {0x41}},
        {std::string(1, '\0'), {0}},
        {"\x7F", {0x7F}},
        // The shortest and longest of each length.
        {"\xC2\x80", {0x80}},
        {"\xC3\xA9", {0xE9}},
        {"\xDF\xBF", {0x7FF}},
        {"\xE0\xA0\x80", {0x800}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xED\x9F\xBF", {0xD7FF}},
        {"\xEE\x80\x80", {0xE000}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xF0\x90\x80\x80", {0x10000}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        // Overlong forms: every byte its Windows-1252 character.
        {"\xC0\x80", {0xC0, 0x20AC}},
        {"\xC1\xBF", {0xC1, 0xBF}},
        {"\xE0\x80\x80", {0xE0, 0x20AC, 0x20AC}},
        {"\xE0\x9F\xBF", {0xE0, 0x178, 0xBF}},
        {"\xF0\x80\x80\x80", {0xF0, 0x20AC, 0x20AC, 0x20AC}},
        {"\xF0\x8F\xBF\xBF", {0xF0, 0xFFFD, 0xBF, 0xBF}},
        // Surrogates, and past U+10FFFF.
        {"\xED\xA0\x80", {0xED, 0xA0, 0x20AC}},
        {"\xED\xBF\xBF", {0xED, 0xBF, 0xBF}},
        {"\xF4\x90\x80\x80", {0xF4, 0xFFFD, 0x20AC, 0x20AC}},
        {"\xF5\x80\x80\x80", {0xF5, 0x20AC, 0x20AC, 0x20AC}},
        {"\xFF\xFE", {0xFF, 0xFE}},
        // Cut short, at the end or by a byte that does not continue.
        {"\xC3", {0xC3}},
        {"\xE2\x82", {0xE2, 0x201A}},
        {"\xF0\x9F\x98", {0xF0, 0x178, 0x2DC}},
        {"\xC3" "A", {0xC3, 0x41}},
        {"\xE2\x82" "A", {0xE2, 0x201A, 0x41}},
        {"\xE2\xC3\xA9", {0xE2, 0xE9}},
        {"\xF0\x9F\x98" "A", {0xF0, 0x178, 0x2DC, 0x41}},
        // Lone continuation bytes, and the five bytes Windows-1252 leaves undefined.
        {"\x80", {0x20AC}},
        {"\xBF", {0xBF}},
        {"a\x9F" "b", {0x61, 0x178, 0x62}},
        {"\x81\x8D\x8F\x90\x9D", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        // Mixed: each character found where the one before ends.
        {"x\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\x80y", {0x78, 0xE9, 0x4E2D, 0x1F600, 0x20AC, 0x79}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hexBytes(c.bytes));
        // Both decoders are held to the written list and not just to each other, so a mistake they
        // share fails as well.
        EXPECT_EQ(decodeAllFull(c.bytes), c.chars);
        EXPECT_EQ(decodeAllQuick(c.bytes), c.chars);
    }
}

TEST(DecodeChar, QuickAgreesWithFullOnEveryShortSequence) {
    // Every two-byte text, and every three-byte one led by a byte of a multi-byte form, also cut
    // short by the text's end: the quick paths must give what the full decoder gives.
    std::string text(3, '\0');
    // The end positions are compared along with the characters: a decoder that returned the right
    // character but used a different number of bytes would misread all that follows.
    const auto agree = [](std::string_view t) {
        std::size_t quickAt = 0;
        std::size_t fullAt = 0;
        const uint32_t quick = decodeCharQuick(t, quickAt);
        const uint32_t full = decodeChar(t, fullAt);
        return quick == full && quickAt == fullAt;
    };
    // Differences are counted and checked once at the end, since the loops run through 65,536
    // two-byte texts and 51 * 65,536 three-byte ones.
    std::size_t disagreements = 0;
    for (unsigned lead = 0; lead < 256; ++lead) {
        text[0] = static_cast<char>(lead);
        for (unsigned second = 0; second < 256; ++second) {
            text[1] = static_cast<char>(second);
            // The view hides the third byte, which still holds a value from an earlier round, so a
            // lead byte of a three-byte form is seen cut short by the end of the text.
            if (!agree(std::string_view(text).substr(0, 2))) ++disagreements;
            if (lead < 0xC2 || lead > 0xF4) continue;
            for (unsigned third = 0; third < 256; ++third) {
                text[2] = static_cast<char>(third);
                // For leads F0 to F4 even three bytes are a cut-short form, so complete four-byte
                // characters are covered by the table in the test above and not here.
                if (!agree(text)) ++disagreements;
            }
        }
    }
    EXPECT_EQ(disagreements, 0u);
}

TEST(Windows1252, SingleBytesAreTheirCharacters) {
    for (unsigned b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        std::size_t at = 0;
        // A byte from 0x80 up cannot form a character alone, so decodeChar has to fall back to the
        // Windows-1252 table for it.
        EXPECT_EQ(decodeChar(one, at), windows1252Char(static_cast<unsigned char>(b))) << b;
        // Only 0x80 to 0x9F differ from the code point of the same number; the table below samples
        // that range.
        if (b < 0x80 || b >= 0xA0) {
            EXPECT_EQ(windows1252Char(static_cast<unsigned char>(b)), b);
        }
    }
    struct Case {
        unsigned char byte;
        uint32_t cp;
    };
    for (const Case& c : {Case{0x80, 0x20AC}, Case{0x81, 0xFFFD}, Case{0x82, 0x201A}, Case{0x8A, 0x160},
                          Case{0x8D, 0xFFFD}, Case{0x8E, 0x17D}, Case{0x8F, 0xFFFD}, Case{0x90, 0xFFFD},
                          Case{0x99, 0x2122}, Case{0x9D, 0xFFFD}, Case{0x9F, 0x178}}) {
        // Without the cast the stream would print the byte as a character instead of its number.
        EXPECT_EQ(windows1252Char(c.byte), c.cp) << static_cast<unsigned>(c.byte);
    }
}

TEST(IncompleteUtf8Tail, CountsOnlyACharacterStillToBeCompleted) {
    struct Case {
        std::string text;
        std::size_t tail;
    };
    // The result is how many bytes at the end may yet become a character when more text arrives.
    // In "\xE2\x82\xAC\xE2" the first three bytes are complete, so only the last E2 counts. In
    // "\xE2\x82\x82\x82" the character is complete after three bytes, so the fourth is a stray
    // byte and nothing is waiting.
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 0},
        {"\xC3", 1},
        {"a\xC3", 1},
        {"\xC3\xA9", 0},
        {"\xE2", 1},
        {"\xE2\x82", 2},
        {"\xE2\x82\xAC", 0},
        {"\xF0", 1},
        {"\xF0\x9F", 2},
        {"\xF0\x9F\x98", 3},
        {"\xF0\x9F\x98\x80", 0},
        {"\xE2\x82\xAC\xE2", 1},
        // Never the start of a character: left for the decoder to read as Windows-1252.
        {"\x80", 0},
        {"\x80\x80\x80", 0},
        {"\x80\x80\x80\x80", 0},
        {"\xC0", 0},
        {"\xC1", 0},
        {"\xF5", 0},
        {"\xFF", 0},
        {"\xC3\x80\x80", 0},
        {"\xE2\x82\x82\x82", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(incompleteUtf8Tail(c.text), c.tail) << hexBytes(c.text);
}

TEST(IncompleteUtf8Tail, CutsValidTextOnlyBetweenCharacters) {
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z\xCC\x81\xEF\xBF\xBF";
    // Tries every place the text could be split. With end = 8 the prefix stops after F0 9F, the
    // tail is 2 and the cut moves back to 6, where the four-byte character starts.
    for (std::size_t end = 0; end <= text.size(); ++end) {
        const std::size_t cut = end - incompleteUtf8Tail(std::string_view(text).substr(0, end));
        // The part before the cut is whole characters, the part after starts one.
        EXPECT_TRUE(cut == text.size() || (static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) << end;
        // The text has 7 characters. A cut inside one would leave both parts with broken forms,
        // read byte by byte as Windows-1252, and the sum would exceed 7.
        EXPECT_EQ(decodeAllFull(text.substr(0, cut)).size() + decodeAllFull(text.substr(cut)).size(),
                  decodeAllFull(text).size())
            << end;
    }
}

TEST(CharColumns, WideZeroAndOne) {
    struct Case {
        uint32_t cp;
        unsigned columns;
        bool combining;
    };
    // Many entries sit on either side of a range's edge, such as 0x2FF and 0x300, or 0xFF60 and
    // 0xFF61. Zero columns does not imply a combining mark: the soft hyphen and U+200B take no
    // column, yet isCombiningMark is false for them.
    const std::vector<Case> cases = {
        {0x41, 1, false},     {0x09, 1, false},    {0xA0, 1, false},    {softHyphen, 0, false},
        {0x2FF, 1, false},    {0x300, 0, true},    {0x301, 0, true},    {0x36F, 0, true},
        {0x370, 1, false},    {0x0E31, 0, true},   {0x200B, 0, false},  {0x200D, 0, false},
        {0x2060, 0, false},   {0xFE0F, 0, false},  {0xFEFF, 0, false},  {0xE0100, 0, false},
        {0x1100, 2, false},   {0x115F, 2, false},  {0x3000, 2, false},  {0x4E2D, 2, false},
        {0xAC00, 2, false},   {0xFF01, 2, false},  {0xFF60, 2, false},  {0xFF61, 1, false},
        {0x1F600, 2, false},  {0x20000, 2, false}, {0x30000, 2, false}, {0x10FFFF, 1, false},
        {0x103, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charColumns(c.cp), c.columns) << std::hex << c.cp;
        EXPECT_EQ(isCombiningMark(c.cp), c.combining) << std::hex << c.cp;
    }
    EXPECT_EQ(textColumns(""), 0u);
    // 1 for the a, 2 for the wide character, 1 for the e, and 0 each for the combining accent and
    // the soft hyphen.
    EXPECT_EQ(textColumns("a\xE4\xB8\xAD" "e\xCC\x81\xC2\xAD"), 4u);
    EXPECT_EQ(textColumns("\xE2\x82"), 2u);  // two Windows-1252 characters
}

namespace {

// The hook is a plain function pointer and can carry no state, so the characters it is asked about
// are recorded here, in call order. SetUp empties the list before each test.
std::vector<uint32_t> asked;

// Two differs from the one column used without a hook, so a result of 2 shows that the answer came
// from here.
unsigned askedTwoColumns(uint32_t cp) {
    asked.push_back(cp);
    return 2;
}

// Installs a hook for the ambiguous characters' columns and puts back the one before.
class AmbiguousColumns : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = ambiguousCharColumns;
        // Answers are kept between calls, so any left from earlier tests must go, or the hook
        // under test might not be asked.
        forgetAmbiguousColumns();
        asked.clear();
    }
    void TearDown() override {
        ambiguousCharColumns = saved_;
        // Drops the answers given under this test's hook; otherwise later tests would still see
        // two columns for those characters.
        forgetAmbiguousColumns();
    }

private:
    unsigned (*saved_)(uint32_t) = nullptr;
};

}  // namespace

TEST_F(AmbiguousColumns, OneWithoutAHook) {
    ambiguousCharColumns = nullptr;
    for (const uint32_t cp : {0x391u, 0x3B1u, 0x416u, 0x2010u, 0x203Bu, 0x2160u, 0x1F100u}) {
        EXPECT_EQ(charColumns(cp), 1u) << std::hex << cp;
    }
}

TEST_F(AmbiguousColumns, TheHookDecidesAndIsAskedOnceForEachCharacter) {
    ambiguousCharColumns = askedTwoColumns;
    // Ambiguous ones past U+02FF ask; those below, and the wide and narrow ones, do not.
    for (const uint32_t cp : {0x3B1u, 0x2160u, 0x203Bu, 0x1F100u}) EXPECT_EQ(charColumns(cp), 2u) << std::hex << cp;
    // The results are of no interest here; the comparison of `asked` below shows that none of
    // these reached the hook.
    for (const uint32_t cp : {0x41u, 0x4E2Du, 0x103u, 0x300u}) charColumns(cp);
    EXPECT_EQ(charColumns(0xB0), 1u);  // ambiguous, but below U+0300
    EXPECT_EQ(asked, (std::vector<uint32_t>{0x3B1, 0x2160, 0x203B, 0x1F100}));
    // Two alphas at two columns each, both answered from the kept value, so the list stays at four
    // entries.
    EXPECT_EQ(textColumns("\xCE\xB1\xCE\xB1"), 4u);
    EXPECT_EQ(asked.size(), 4u) << "the answer for U+03B1 is kept";
    forgetAmbiguousColumns();
    EXPECT_EQ(charColumns(0x3B1), 2u);
    EXPECT_EQ(asked.size(), 5u) << "forgotten, it is asked again";
}

TEST(BaseEncodingByte, WinAnsiAndMacRoman) {
    struct Case {
        uint32_t cp;
        int winAnsi;
        int macRoman;
    };
    // -1 means the encoding has no byte for the character. The input is a code point, not a byte:
    // 0x9F is a control character and has no place in WinAnsi, while byte 0x9F belongs to U+0178.
    const std::vector<Case> cases = {
        {0x00, 0x00, 0x00},   {0x0A, 0x0A, 0x0A},   {0x41, 0x41, 0x41},   {0x7F, 0x7F, 0x7F},
        {0x81, -1, -1},       {0x9F, -1, -1},       {0xA0, 0xA0, 0xCA},   {0xA4, 0xA4, 0xDB},
        {0xAD, 0xAD, -1},     {0xE9, 0xE9, 0x8E},   {0xFF, 0xFF, 0xD8},   {0x131, -1, 0xF5},
        {0x152, 0x8C, 0xCE},  {0x178, 0x9F, 0xD9},  {0x192, 0x83, 0xC4},  {0x2C6, 0x88, 0xF6},
        {0x2C7, -1, 0xFF},    {0x2DC, 0x98, 0xF7},  {0x2013, 0x96, 0xD0}, {0x2044, -1, 0xDA},
        {0x20AC, 0x80, -1},   {0x2122, 0x99, 0xAA}, {0x416, -1, -1},      {0x2200, -1, -1},
        {0xFB01, -1, 0xDE},   {0xFB02, -1, 0xDF},   {0xFFFD, -1, -1},     {0x1F600, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(baseEncodingByte(c.cp, false), c.winAnsi) << std::hex << c.cp;
        EXPECT_EQ(baseEncodingByte(c.cp, true), c.macRoman) << std::hex << c.cp;
    }
    // Every character Windows-1252 defines goes back to its own byte.
    for (unsigned b = 0x80; b < 0x100; ++b) {
        const uint32_t cp = windows1252Char(static_cast<unsigned char>(b));
        // The undefined bytes all read as U+FFFD, which has no byte to go back to.
        if (cp != 0xFFFD) {
            EXPECT_EQ(baseEncodingByte(cp, false), static_cast<int>(b)) << b;
        }
    }
}

TEST(Utf16, TextStringsEscapeAllButPrintableAscii) {
    struct Case {
        std::string text;
        std::string body;
    };
    // Each body starts with the byte-order mark FE FF, followed by two bytes per unit, high byte
    // first. U+20AC is 20 AC: 20 is a blank and stays as it is, AC becomes \254. U+1F600 is the
    // pair D83D DE00, written \330, "=", \336, \000. Parentheses and the backslash are printable
    // but are escaped too, as they have a meaning in a PDF string.
    const std::vector<Case> cases = {
        {"", "\\376\\377"},
        {"Ab", "\\376\\377\\000A\\000b"},
        {"(a)\\", "\\376\\377\\000\\050\\000a\\000\\051\\000\\134"},
        {"\t\x7F", "\\376\\377\\000\\011\\000\\177"},
        {"\xC3\xA9", "\\376\\377\\000\\351"},
        {"\xE2\x82\xAC", "\\376\\377 \\254"},
        {"\xE4\xB8\xAD", "\\376\\377N-"},
        {"\xF0\x9F\x98\x80", "\\376\\377\\330=\\336\\000"},
        {"\xF4\x8F\xBF\xBF", "\\376\\377\\333\\377\\337\\377"},
        {"\x80\x81", "\\376\\377 \\254\\377\\375"},  // Windows-1252: the euro sign and U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(utf16TextString(c.text), c.body) << hexBytes(c.text);
}

TEST(Utf16, HexUnitsWithSurrogatePairsPastTheBasicPlane) {
    struct Case {
        uint32_t cp;
        const char* hex;
    };
    std::string all = "<";
    std::string expected = "<";
    // Past U+FFFF, 0x10000 is taken off and the rest split into ten high and ten low bits: 0x1F600
    // leaves 0xF600, giving D800 + 3D and DC00 + 200, so D83DDE00.
    for (const Case& c : {Case{0x0, "0000"}, Case{0x41, "0041"}, Case{0x4E2D, "4E2D"}, Case{0xFFFF, "FFFF"},
                          Case{0x10000, "D800DC00"}, Case{0x1F600, "D83DDE00"}, Case{0x10FFFF, "DBFFDFFF"}}) {
        std::string one;
        appendUtf16Hex(one, c.cp);
        EXPECT_EQ(one, c.hex) << std::hex << c.cp;
        // `all` already holds "<" and grows with each case, so a function that overwrote its
        // target would fail the last check.
        appendUtf16Hex(all, c.cp);
        expected += c.hex;
    }
    EXPECT_EQ(all, expected) << "appended after what was there";
}

TEST(IsAscii, OnlyBytesBelow128) {
    EXPECT_TRUE(isAscii(""));
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end; the 0x7F after it is the highest byte that still counts as ASCII.
    EXPECT_TRUE(isAscii(std::string("a\0\x7F", 3)));
    // The only high byte comes last, so a check that stopped early would miss it.
    EXPECT_FALSE(isAscii("abc\x80"));
    EXPECT_FALSE(isAscii("\xC3\xA9"));
}
