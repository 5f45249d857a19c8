// The advances of the standard fonts' characters, for the word wrap to keep a line in its cell.
#pragma once

#include <cstdint>
#include <string_view>

namespace pdfCmd {

/// Every byte's advance, in thousandths of an em, in the proportional standard font named (the
/// widest of its family's styles), or nullptr for Courier and for a font of unknown metrics.
const uint16_t* fontWidths(std::string_view fontName);

/// The widest advance in a table of fontWidths.
uint16_t widestOf(const uint16_t* widths);

}  // namespace pdfCmd
