// With /NUMX: the line numbers' gutter drawn as paths after a page's text, so that a reader's
// text extraction (and a copy) finds no numbers, while the page shows them where /NUM would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings.h"

namespace pdfCmd {

/// True when the line numbers are drawn as paths (/NUMX).
bool gutterMarksOn();

/// Before the document's resources: the ten digit drawings as form objects, and the resource
/// entry naming them ("/XObject << ... >>", led by a blank); empty without /NUMX.
std::string writeDigitForms();

/// The gutter's width now takes `columns` digit columns; inside an open cell (`inCell`) the
/// text's line start moves by the difference.
void setGutterColumns(std::size_t columns, bool inCell);

/// The offset, in points, of the text's line start from a cell's left edge: the gutter's width.
std::string gutterShiftText(uint16_t left);

/// The gutter `gutter` (blank-filled digits) of the line about to be shown in the open cell
/// `cell`, whose lines so far fill it up to `lineY`, kept to be drawn when the page's text ends.
void markGutter(std::string_view gutter, const pdf_cellType& cell, uint16_t lineY);

/// After the page's text object (ET): the gutters kept for it, drawn and forgotten.
void writeGutterMarks();

/// Back to the state before any document.
void resetGutterMarks();

}  // namespace pdfCmd
