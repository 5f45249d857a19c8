// The styler: markup in the text (style, colour and symbol tags) read as it is rendered. It owns
// the style in force, which terminal text changes through its calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contentLine.h"

namespace pdfCmd {

namespace detail {
extern uint16_t fontStyle;  // read and set only through the calls below
}

/// The current style: 1 bold, 2 italic; carried across lines, cells and pages.
inline uint16_t currentStyle() { return detail::fontStyle; }

/// Sets the whole style (terminal text's SGR sequences, a line's overstrike ending).
inline void setStyle(uint16_t bits) { detail::fontStyle = bits; }

/// At a "<" of a styled piece: consumes a style, colour or symbol tag and adds its operators
/// (and a symbol's glyph) to the line, giving the tag's length; 0 when no tag starts here and
/// the "<" is ordinary text.
std::size_t takeTag(std::string_view rest, ContentLine& items);

// The operator texts below are kept by the styler (tags come on every line of some inputs, and
// they are not put together again each time); a returned text stays valid until the next call
// of the same group (font or colour).

/// Sets style bits and gives the font select text.
const std::string& setFontStyle(uint16_t bits);

/// Clears style bits and gives the font select text.
const std::string& clearFontStyle(uint16_t bits);

/// "/Fn <fontSize> Tf" for the current style.
const std::string& fontSelect();

/// "/Fn <fontSize> Tf" for the symbol font.
const std::string& symbolFontSelect();

/// The glyph character for a symbol name, or an empty text.
std::string symbolGlyph(std::string_view name);

/// The length of the style, colour or symbol tag that `rest` begins with (at its "<"), 0 when none
/// does; `closeAt` is where the first ">" of `rest` is (npos: none near enough). Reads the text
/// only: a colour tag with no colour to bring back is still a tag here.
std::size_t tagLength(std::string_view rest, std::size_t closeAt, bool symbols);

/// Puts the style back to start-up (it lasts for the document).
void resetStyler();

}  // namespace pdfCmd
