// Runs of characters past ASCII on the one-pass path of Unicode text (/UTF8, full build): shown
// as the styler's renderer shows them, a short run looked up among the runs shown before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pdfCmd {

/// The one-pass path's place in a line of Unicode text (/UTF8): in the base font's open string,
/// or in the open string of an embedded font's glyphs.
struct UnicodeLineState {
    uint16_t glyphFont = 0;  // the embedded font whose glyph string is open; 0: the base font's
    std::size_t glyphStart = 0;  // where that string's codes begin in the room
    // What ends a glyph string before base text: ")Tj", the base font's select and "(".
    std::string_view leave;
    // The first embedded fonts' selects, asked for once.
    std::array<std::string_view, 8> glyphSelects{};
    uint32_t runGeneration = 0;  // of the short runs shown, those that hold for these lines
};

/// Readies `state` for lines of Unicode text shown with the base font's select `baseSelect`, in
/// the styler's style and the page's size as they are now.
void beginUnicodeLines(UnicodeLineState& state, std::string_view baseSelect);

/// What showUnicodeRun did.
struct UnicodeRunShown {
    std::size_t pos = 0;       // after what it put
    bool glyphsEnded = false;  // it ended a glyph string: with the line's end, no string is open
};

/// With /UTF8 on the one-pass path: the characters past ASCII text[at..end), before an ASCII
/// byte (a line end with `lineEnds`), rendered into `room` from `pos` as the styler's renderer
/// renders them: a character of the base font's encoding into the base font's string (opened
/// again after glyphs), any other as a glyph code in the string of its font, after that font's
/// select. A glyph string left open at the run's end is ended with the base font's select and,
/// unless the line ends, a new base string. With `lineStart` the line shows nothing yet, and the
/// "(" just before pos gives way to a first glyph's select. Gives nothing when the line is to go
/// to the general loop instead (the room runs out, a glyph string grows near the longest string,
/// a mark is drawn over the character before it, or a glyph is narrowed to its columns). `readable` bytes may be read from
/// text.data(): a short run is looked up whole among the runs shown before.
std::optional<UnicodeRunShown> showUnicodeRun(std::string_view text, std::size_t readable, std::size_t at,
                                              std::size_t end, std::span<char> room, std::size_t pos, bool lineStart,
                                              bool lineEnds, UnicodeLineState& state);

/// Forgets the runs shown (the start-up state): they name the embedded fonts' glyphs.
void resetShownRuns();

}  // namespace pdfCmd
