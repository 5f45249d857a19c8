// Background colours of terminal text (/ANSI): the stretches of a content line shown on a
// background, drawn as filled rectangles behind the line's text. The rectangles lie on the grid
// of columns (600 thousandths of the font size each, as Courier and the embedded glyphs advance)
// and are one leading high, from a quarter leading below the baseline: the descenders of the line
// are covered and the lines above and below are not.
#pragma once

#include <cstddef>
#include <string_view>

#include "colours.h"
#include "contentLine.h"

namespace pdfCmd::backgrounds {

/// Begins the stretches of a piece (or part of one) whose text starts at `column` of its line. A
/// new page starts with no background drawn, as it starts in black. Tells whether one is drawn.
bool beginPiece(std::size_t column);

/// From `column` on the background drawn is `colour` (none when !drawn); true when that differs
/// from the one drawn before.
bool setBackground(std::size_t column, bool drawn, const pdf_colourType& colour);

/// True when no text colour of terminal text was written on this page yet: text on a background
/// then gets its colour written, the page having started in black.
bool colourDue();

/// A text colour of terminal text was written on this page.
void colourWritten();

/// Ends the piece at `column` and gives the drawing of its stretches, to be written in front of
/// its text (empty when there is none; valid until the next beginPiece). `before`: the content
/// line as it stood before the piece, whose text position the drawing gives back after it.
std::string_view endPiece(std::size_t column, const pdf_openLineType& before);

/// Forgets the background drawn and the page it was drawn on.
void reset();

}  // namespace pdfCmd::backgrounds
