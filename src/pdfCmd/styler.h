// The styler: markup in the text (style, colour and symbol tags) read as it is rendered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colours.h"
#include "settings.h"
#include "textShow.h"

namespace pdfCmd {

/// The current style: 1 bold, 2 italic; carried across lines, cells and pages.
extern uint16_t fontStyle;

/// Renders a styled piece (its markup read as tags), plain text `lead` in front of it, into the styler's own line and gives it in
/// `rendered`, valid until the next call: "T* " and the items, with "()'" for a line of no item.
/// With `last`, or when an honoured form feed ends the piece, the line is complete (its CR is
/// the caller's); otherwise it goes on from and into `line`.
RenderResult renderStyled(std::string_view piece, std::string_view lead, const pdf_textOptionsType& options,
                          pdf_openLineType& line, bool last, std::string_view& rendered);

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

/// Puts the style back to start-up.
void resetStyler();

}  // namespace pdfCmd
