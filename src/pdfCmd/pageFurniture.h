// Page furniture: what a page shows besides its text (the title and its box, borders,
// splitters, and with /PN the page numbers), placed by the page geometry of the settings.
#pragma once

#include <cstdint>
#include <string_view>

#include "compactTables.h"
#include "settings.h"

namespace pdfCmd {

/// At the start of a page's contents (inside BT): the title with its box and the border round
/// the text area, where the settings ask for them.
void writePageStartFurniture();

/// On entering cell `c` (in row `row` of the grid): its border, or its splitters.
void writeCellFurniture(const pdf_cellType& c, uint16_t row);

/// With /H, when a page begins: its header stream, object `object`, waits for the page count
/// of its input.
void headerLineDue(uint64_t object);

/// When an input begins (currentInput set), before its first page: the furniture that counts
/// within an input starts again.
void beginInputFurniture();

/// After an input's last page is ended: what the furniture of its pages waits for (its page
/// count) is written.
void endInputFurniture();

/// After the last page: the header streams still waiting (those that show {sheets}), now that
/// the document's `sheets` are known.
void writeWaitingHeaders(uint64_t sheets);

/// Forgets the header streams waiting (the start-up state of the document).
void resetHeaders();

/// With /PN, after the last page: each page's "Page N of M" line, the stream its contents name.
/// `pages` holds the object numbers of the `pageCount` pages in page order.
void writePageNumbers(const AscendingList& pages, uint64_t pageCount);

/// The dash operator text of a pattern 0..6.
std::string_view dashPatternText(uint8_t pattern);

}  // namespace pdfCmd
