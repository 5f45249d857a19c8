/*
 * Picks a standard font's width table by the start of its name, whatever the case, and finds the
 * largest entry of such a table.
 */
#include "fontWidths.h"

#include <algorithm>

#include "../_StrNum_.h"

namespace pdfCmd {

namespace {

#include "fontWidths.inc"

// Only `name` is raised to capitals, so `upper` must already be in them.
bool beginsWith(std::string_view name, std::string_view upper) {
    if (name.size() < upper.size()) return false;
    for (std::size_t k = 0; k < upper.size(); ++k) {
        if (StrNum::upperChar(name[k]) != upper[k]) return false;
    }
    return true;
}

}  // namespace

const uint16_t* fontWidths(std::string_view name) {
    // The style names the styler makes (-Bold, ,Italic, ...) keep the family's prefix.
    if (beginsWith(name, "HELVETICA")) return helveticaWidths;
    if (beginsWith(name, "TIMES")) return timesWidths;
    if (beginsWith(name, "SYMBOL")) return symbolWidths;
    if (beginsWith(name, "ZAPFDINGBATS")) return zapfDingbatsWidths;
    return nullptr;
}

// Reads 256 entries unchecked, so a nullptr from fontWidths must not be passed on.
uint16_t widestOf(const uint16_t* widths) { return *std::max_element(widths, widths + 256); }

}  // namespace pdfCmd
