// The names of the sixty ZapfDingbats symbols that the styler can show.
#pragma once

#include <array>
#include <string_view>

namespace pdfSign {

/// Number of symbol names.
inline constexpr int symbolCount = 60;

/// The symbol names, numbered 1 to 60 (entry 0 is unused).
extern const std::array<std::string_view, symbolCount + 1> symbolNames;

/// The glyph of symbol n is character n of this text (counted from 1), a ZapfDingbats character code.
extern const std::string_view symbolGlyphs;

/// The number 1 to 60 of a symbol name (trimmed, letter case ignored), or 0 when it is not in the list.
int findSymbol(std::string_view name);

}  // namespace pdfSign
