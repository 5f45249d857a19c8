// Page layout: geometry and cell grid, the pages with their content streams, and the step that
// places a line and moves on. What a page shows besides its text is the page furniture's.
#pragma once

#include <cstdint>

#include "compactTables.h"
#include "objects.h"
#include "settings.h"

namespace pdfCmd {

/// Object number of each page, in page order.
extern AscendingList pageObjects;

/// The object numbers of the page begun last (page 0 before the first).
extern PageObjects currentPage;

/// Line distance for a font size (0 counts as 10): size x 14.5 / 12, rounded.
uint16_t leadingFor(uint16_t size);

/// Characters per line of a width: (width x 11.5, rounded) div 72.
uint16_t charsPerLineFor(uint16_t width);

/// The word-wrap width of a cell of `charsPerLine` characters (counted for size 10) for text of
/// `fontSize` points (0 counts as 10): size 10 keeps it, other sizes scale it.
uint16_t wrapColumnsFor(uint16_t charsPerLine, uint16_t fontSize);

/// Computes line distances, text area and cell grid from the settings into pageLayout.
void computePageGeometry();

/// Begins a page, writes its furniture and enters its first cell.
void beginPage();

/// Enters the next cell, or ends the page after its last cell.
void nextCell();

/// Ends the open page's content stream (its length object follows, now or once known).
void endPageObject();

// Placing lines: every way of reading puts its lines on pages through these three steps.

/// The cell the next line goes into; a page is begun first when none is open.
pdf_cellType& lineCell();

/// After a line was written into `cell`: moves down one line and tells whether another fits.
bool advanceLine(pdf_cellType& cell);

/// After a line was written into the cell lineCell gave: moves down one line, and on to the next
/// cell when no further line fits or when `endCell` (an honoured form feed ended the line).
inline void placeLine(bool endCell = false) {
    pdf_cellType& cell = pageLayout.cells[pageLayout.cellColumn][pageLayout.cellRow];
    if (!advanceLine(cell) || endCell) nextCell();
}

/// After the last line: an empty document gets one blank page, the open page is ended and the
/// length objects still waiting are written.
void finishPages();

/// Forgets all pages.
void resetPages();

}  // namespace pdfCmd
