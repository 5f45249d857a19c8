// Wrap marks (/WM): a line the word wrap cuts ends with an arrow of the symbol font at the right
// edge of its cell, and the wrap leaves room there for it.
#pragma once

#include <cstdint>

#include "settings.h"

namespace pdfCmd {

/// The room the mark takes at a cell's right edge, a little space before the arrow included, in
/// thousandths of an em at the text's size.
inline constexpr uint64_t wrapMarkRoom = 1000;

/// The word-wrap columns of a fixed-width font (Courier's 600 thousandths of an em) that leave
/// the mark its room in a cell `width` points wide: `columns` when they already do, never below 1.
uint16_t columnsBesideMark(uint16_t columns, uint16_t width, uint16_t fontSize);

/// Writes the mark as a content line after the line of a piece the wrap cut in `cell`: the
/// arrow at the cell's right edge, then the line's start and the base font in its style as they
/// were, so that the next line's T* goes on from there. The symbol font must be declared.
void writeWrapMark(const pdf_cellType& cell);

}  // namespace pdfCmd
