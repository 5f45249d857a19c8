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

/// Where the text stands: the pages begun (for the document), and on the open page the cell and
/// the height used in it. resetPages puts it back; each page and cell begun sets its part.
struct pdf_pagePlaceType {
    uint64_t pageCount = 0;   // pages begun; the number of the open page
    uint16_t cellColumn = 0;  // 0 exactly when no page is open
    uint16_t cellRow = 0;
    uint16_t lineY = 0;  // height used in the cell so far, counted upwards from its bottom
};
extern pdf_pagePlaceType pagePlace;

/// The cell the open page's text goes into.
inline pdf_cellType& currentCell() { return pageLayout.cells[pagePlace.cellColumn][pagePlace.cellRow]; }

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

/// After a line was written into `cell` (the current cell): moves down one line and tells
/// whether another fits.
bool advanceLine(const pdf_cellType& cell);

/// After a line was written into the cell lineCell gave: moves down one line, and on to the next
/// cell when no further line fits or when `endCell` (an honoured form feed ended the line).
inline void placeLine(bool endCell = false) {
    if (!advanceLine(currentCell()) || endCell) nextCell();
}

/// After the last line: an empty document gets one blank page, the open page is ended and the
/// length objects still waiting are written.
void finishPages();

/// Forgets all pages: the start-up state of the document's pages.
void resetPages();

}  // namespace pdfCmd
