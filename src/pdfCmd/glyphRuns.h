// Glyph runs: a run of UTF-8 text in a style becomes runs of glyphs, each of one font and scale
// (the base font's encoding, or an embedded font), with the characters each glyph stands for.
// Every way of showing Unicode text (/UTF8) takes its glyphs from here; the runs shown last on
// the one-pass path are kept in a table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "contentLine.h"

namespace pdfCmd {

/// The glyph runs of a text, valid until the next shapeText.
struct pdf_shapedTextType {
    std::span<const pdf_glyphRunType> runs;
    std::size_t end = 0;      // where the text shaped ends
    std::size_t columns = 0;  // the columns its characters take (when asked for)
    bool complex = false;     // some character takes the complex layout (or, stopping, has no code yet)
};

/// Shapes the characters of `text` from `at` (at least one; then on while the bytes are past
/// ASCII or pictured control characters) in `style` (1 bold, 2 italic) at the font size
/// `size`: what the base font's encoding (MacRoman with `macRoman`, else WinAnsi) holds as its
/// bytes, "?" where no font has a character, the rest as glyphs of the embedded fonts;
/// characters that show nothing give no glyph. With `countColumns` the columns are counted. With
/// `stopAtComplex` (the one-pass path) it stops, marking the text complex, at a character of
/// the complex layout or at one whose glyph has no code yet, before giving it one.
const pdf_shapedTextType& shapeText(std::string_view text, std::size_t at, uint16_t style, uint16_t size, bool macRoman,
                                    bool countColumns, bool stopAtComplex = false);

/// The one-pass path's place in a line of Unicode text (/UTF8).
struct UnicodeLineState {
    pdf_roomLineType line;
    uint32_t runGeneration = 0;  // of the short runs shown, those that hold for these lines
};

/// Readies `state` for lines of Unicode text shown with the base font's select `baseSelect`, in
/// `style` at the font size `size`.
void beginUnicodeLines(UnicodeLineState& state, std::string_view baseSelect, uint16_t style, uint16_t size);

/// What showUnicodeRun did.
struct UnicodeRunShown {
    std::size_t pos = 0;       // after what it put
    bool glyphsEnded = false;  // it ended a glyph string: with the line's end, no string is open
};

/// With /UTF8 on the one-pass path: the characters past ASCII text[at..end), before an ASCII
/// byte (a line end with `lineEnds`), shaped and put into `room` from `pos` by putGlyphRuns,
/// in the style and size beginUnicodeLines was given. A glyph string left open at the run's end
/// is ended with the base font's select and, unless the line ends, a new base string. Gives
/// nothing when the line is to go to the general loop instead. `readable` bytes may be read
/// from text.data(): a short run is looked up whole among the runs shown before.
std::optional<UnicodeRunShown> showUnicodeRun(std::string_view text, std::size_t readable, std::size_t at,
                                              std::size_t end, std::span<char> room, std::size_t pos, bool lineStart,
                                              bool lineEnds, UnicodeLineState& state);

/// Forgets the runs shown and the selects made (the start-up state): they name the embedded
/// fonts' glyphs.
void resetGlyphRuns();

}  // namespace pdfCmd
