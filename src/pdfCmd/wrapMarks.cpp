#include "wrapMarks.h"

#include <algorithm>
#include <string>

#include "../_StrNum_.h"
#include "outputBuffer.h"
#include "styler.h"

namespace pdfCmd {

namespace {

// ZapfDingbats' rightwards arrow (a161) and its advance.
constexpr std::string_view markString = "(\\325) Tj";
constexpr uint64_t markAdvance = 838;

uint64_t sizeOf(uint16_t fontSize) { return fontSize == 0 ? 10 : fontSize; }

// The mark's line being put together: it only grows, so that a cut line costs no allocation.
std::string line;

}  // namespace

uint16_t columnsBesideMark(uint16_t columns, uint16_t width, uint16_t fontSize) {
    const uint64_t room = width > 1 ? uint64_t{width - 1u} * 1000 / sizeOf(fontSize) : 0;
    const uint64_t fit = room > wrapMarkRoom ? (room - wrapMarkRoom) / 600 : 0;
    return static_cast<uint16_t>(std::min<uint64_t>(columns, std::max<uint64_t>(fit, 1)));
}

void writeWrapMark(const pdf_cellType& cell) {
    // The line matrix stands at the cell's left edge; the arrow ends at its right one, and the
    // move back puts the line's start where T* expects it.
    const uint64_t size = sizeOf(pageLayout.fontSize);
    const uint64_t right = uint64_t{cell.width > 0 ? cell.width - 1u : 0u} * 1000;
    const uint64_t offset = right > markAdvance * size ? right - markAdvance * size : 0;
    const std::string x = StrNum::oneDecimalText(static_cast<uint32_t>(offset), 1000);
    line = symbolFontSelect();
    line += ' ';
    line += x;
    line += " 0 Td ";
    line += markString;
    line += ' ';
    if (x != "0") line += '-';
    line += x;
    line += " 0 Td ";
    line += fontSelect();
    writeLine(line);
}

}  // namespace pdfCmd
