// Complex text (/UTF8, full build): a line in the visual order of the Unicode bidirectional
// algorithm (ICU), and the words of the scripts that need shaping (Arabic, Hebrew, the Indic
// scripts, Thai and their neighbours, and marks a face places) shaped by HarfBuzz, each word on
// whole columns of the grid. Everything else in such a line is shown as in any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "contentLine.h"

namespace pdfCmd {

/// True for a character that takes the complex layout: of a script that is shaped or runs right
/// to left, a direction mark, embedding or isolate, or a combining mark.
inline bool isComplexChar(uint32_t cp) {
    const auto in = [cp](uint32_t first, uint32_t last) { return cp >= first && cp <= last; };
    // Latin, Greek and Cyrillic letters, and the blocks from letterlike symbols to CJK, first.
    if (cp < 0x300 || in(0x2100, 0xFB1C)) return false;
    if (cp < 0x1000) {
        // Combining marks; Hebrew, Arabic, Syriac, Thaana, NKo and their neighbours; the Indic
        // scripts, Thai, Lao and Tibetan.
        return cp < 0x370 || cp >= 0x591;
    }
    if (cp < 0x2000) return in(0x1000, 0x109F) || in(0x1780, 0x17FF) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF);
    if (cp < 0x2100) return in(0x200E, 0x200F) || in(0x202A, 0x202E) || in(0x2066, 0x2069) || in(0x20D0, 0x20FF);
    if (cp < 0x10000) return in(0xFB1D, 0xFDFF) || in(0xFE20, 0xFE2F) || in(0xFE70, 0xFEFE);
    return in(0x10800, 0x10FFF) || in(0x1E800, 0x1EFFF);
}

/// True when some character of the text takes the complex layout; always false in the compact
/// build.
bool needsComplexLayout(std::string_view text);

/// One part of a line laid out: text shown as any other (left to right), or a shaped word; a part
/// of no text is a blank, for a mark that opens the line to stand on.
struct pdf_layoutPartType {
    std::size_t begin = 0;  // its bytes in the text: [begin, end)
    std::size_t end = 0;
    bool shaped = false;
    bool rightToLeft = false;  // a shaped word's glyphs come in the order of the text, right to left
    pdf_glyphRunType run;    // a shaped word's glyphs, each in its place
    std::size_t columns = 0;  // the whole columns a shaped word takes
};

/// A line laid out, valid until the next layOutLine.
struct pdf_lineLayoutType {
    std::span<const pdf_layoutPartType> parts;  // in visual order, left to right
    bool rightToLeft = false;                   // the paragraph's direction, by its first strong character
    bool reordered = false;                     // some part runs right to left
};

/// Lays out a line of text (no tab, form feed or line end in it) shown in `style` (1 bold, 2
/// italic) at the font size `size`. Blanks and control characters are parts of their own; a word
/// of a shaped or right-to-left script is shaped as a whole, in parts where its characters need
/// different faces.
const pdf_lineLayoutType& layOutLine(std::string_view text, uint16_t style, uint16_t size);

/// The columns a word with complex text takes when laid out in the regular style: for the word
/// wrap and the tab stops.
std::size_t complexWordColumns(std::string_view word);

/// Forgets the faces and buffers of the shaper (the start-up state).
void resetComplexText();

}  // namespace pdfCmd
