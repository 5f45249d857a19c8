// Embedded fonts for the characters the base font's encoding has no place for (/UTF8, full
// build): TrueType fonts of the machine, found through fontconfig, each written after the last
// page as a subset of only the glyphs used (HarfBuzz's subsetter) under a Type0 font with
// Identity-H encoding, its widths on the monospace grid and a map back to the text, all three
// streams Flate compressed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct hb_font_t;

namespace pdfCmd::unicodeFonts {

/// The embedded font and glyph that show a character.
struct Glyph {
    uint16_t font = 0;  // the font's resource number n of /Un, from 1
    uint16_t id = 0;    // the character code in the content: the font's characters numbered from 1 in first use
    bool overPrevious = false;  // a zero-width mark whose glyph stands in a cell of its own
    uint8_t scale = 0;  // the horizontal scale (Tz, percent) that fits a wider glyph in its columns; 0: none
};

/// The glyph for a character in a style (1 bold, 2 italic): from the font named by /UF, then the
/// face drawn like the base font (Liberation Mono for Courier, Sans for Helvetica, Serif for
/// Times), DejaVu Sans Mono, WenQuanYi Micro Hei Mono, then any TrueType font of the machine; a
/// face counts only where its glyph has ink (or the character shows none). Records the character
/// as used, `columns` wide, under a code of its own in that font (so two characters one glyph
/// draws read back each as itself). A character no font holds is the missing-glyph box of the
/// last of the first faces, under a code of its own that reads back as the character. A font
/// that cannot be found or loaded ends the run.
Glyph glyphFor(uint32_t cp, uint16_t style, unsigned columns);

// Shaped text takes its faces by number (from 1; 0: none), valid until reset.

/// The face that draws a character in a style, as glyphFor chooses it; 0 when none does.
uint16_t faceFor(uint32_t cp, uint16_t style);

/// Whether the face draws the character (with ink, where it has any).
bool faceDraws(uint16_t face, uint32_t cp);

/// The face's HarfBuzz font, at its units per em, for the shaper.
hb_font_t* faceFont(uint16_t face);

/// Whether the face positions glyphs (has a GPOS table): marks are then placed by it.
bool facePositions(uint16_t face);

/// The code of a glyph of shaped text in the face: it stands for the characters `text` (those
/// of its cluster, none for the cluster's further glyphs) and is `width` thousandths of the size
/// wide. A glyph and text shown before keep their code; no glyph once the face has handed out
/// every code there is.
Glyph clusterGlyph(uint16_t face, uint32_t glyph, std::u32string_view text, uint32_t width);

/// The code of the blank of the embedded font /U`resource` as shaped text, and its width in
/// thousandths of the size; no glyph when the face has no blank.
Glyph blankGlyph(uint16_t resource, uint32_t& width);

/// How many different characters no font holds (each drawn as a box).
std::size_t charactersWithoutFont();

/// Loads the font /UF names, when it is a file: ends the run when it holds no TrueType face.
void checkAskedFont();

/// How a character is shown: a byte of the base font's encoding (WinAnsi, or MacRoman), or a
/// glyph of an embedded font. The last ones asked for are kept in a small table.
inline constexpr int hiddenChar = -2;  // ShownChar::baseByte of a character that shows nothing
struct ShownChar {
    uint32_t key = ~uint32_t{0};  // character and style
    int baseByte = -1;  // -1: a glyph (or "?" when no font at all is there); hiddenChar: nothing
    Glyph glyph;
    // The glyph's two-byte code as it goes into a string: only what would end or break the
    // string escaped (a CR would be read as a line feed), so at most four bytes.
    std::array<char, 4> code{};
    uint8_t codeSize = 0;
};
namespace detail {
// The table of the characters last shown, for shownChar: looked up where it is called (once or
// more for each character of other scripts), filled on a miss.
extern std::array<ShownChar, 4096> shownChars;
extern bool shownCharsMacRoman;
const ShownChar& shownCharMissed(uint32_t cp, uint16_t style, bool macRoman);
const ShownChar* shownCharMissedIfCoded(uint32_t cp, uint16_t style, bool macRoman);
}  // namespace detail

inline const ShownChar& shownChar(uint32_t cp, uint16_t style, bool macRoman) {
    const uint32_t key = cp << 2 | (style & 3u);
    const ShownChar& place = detail::shownChars[(key * 2654435761u) >> 20];
    if (place.key == key && macRoman == detail::shownCharsMacRoman) return place;
    return detail::shownCharMissed(cp, style, macRoman);
}

/// shownChar for a character that needs no new code: nothing when showing it would give a
/// glyph a code of its own for the first time (which is then left to the line's general loop,
/// where codes are given in the order the characters come).
inline const ShownChar* shownCharIfCoded(uint32_t cp, uint16_t style, bool macRoman) {
    const uint32_t key = cp << 2 | (style & 3u);
    const ShownChar& place = detail::shownChars[(key * 2654435761u) >> 20];
    if (place.key == key && macRoman == detail::shownCharsMacRoman) return &place;
    return detail::shownCharMissedIfCoded(cp, style, macRoman);
}

/// "/Un <size> Tf", made once for each font and size; it stays in place until reset.
const std::string& fontSelect(uint16_t font, uint16_t size);

/// After the last page: writes every font used, its subset, widths and text map, and gives the
/// resources' entries for them (" /U1 12 0 R" and so on; empty when none was used).
std::string writeFonts();

/// Whether a name given with /UF is a font the text can take glyphs from: a file with TrueType
/// outlines, or a family fontconfig finds in such a file.
bool usableFont(const std::string& name);

/// Forgets every font and glyph (the start-up state).
void reset();

}  // namespace pdfCmd::unicodeFonts
