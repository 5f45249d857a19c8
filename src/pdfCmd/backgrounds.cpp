#include "backgrounds.h"

#include <cstdint>
#include <string>

#include "../_StrNum_.h"
#include "pageLayout.h"
#include "settings.h"

namespace pdfCmd::backgrounds {

namespace {

bool drawn = false;           // a background is drawn from spanStart on
pdf_colourType drawnColour;
uint64_t drawnPage = 0;       // the page the background was set on
uint64_t colourPage = 0;      // the page a text colour was last written on
std::size_t spanStart = 0;
// The drawing of the piece's stretches; it only grows, so that a long input costs no allocation
// per line.
std::string drawing;

// A length in hundredths of a point, as a number of the content stream.
void appendHundredths(std::string& out, int64_t value) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    StrNum::appendNumber(out, static_cast<uint64_t>(value / 100));
    const auto rest = static_cast<unsigned>(value % 100);
    if (rest == 0) return;
    out += '.';
    out += static_cast<char>('0' + rest / 10);
    if (rest % 10 != 0) out += static_cast<char>('0' + rest % 10);
}

// The baseline of the line being rendered, in points: the cell's top less a leading for it and
// for each line placed in the cell before it.
int64_t baseline() {
    const pdf_pageLayoutType& layout = pageLayout;
    const pdf_cellType& cell = currentCell();
    const int64_t leading = layout.leading == 0 ? 1 : layout.leading;
    const int64_t placed = (int64_t{pagePlace.lineY} - cell.bottom) / leading;
    return int64_t{cell.top} - (placed + 1) * leading;
}

void closeSpan(std::size_t column) {
    if (!drawn || column <= spanStart) return;
    const pdf_pageLayoutType& layout = pageLayout;
    const pdf_cellType& cell = currentCell();
    const int64_t columnWidth = int64_t{layout.fontSize} * 60;  // hundredths of a point
    drawing += drawing.empty() ? "ET q " : " ";
    drawing += colourText(drawnColour);
    drawing += ' ';
    appendHundredths(drawing, int64_t{cell.left} * 100 + static_cast<int64_t>(spanStart) * columnWidth);
    drawing += ' ';
    appendHundredths(drawing, baseline() * 100 - int64_t{layout.leading} * 25);
    drawing += ' ';
    appendHundredths(drawing, static_cast<int64_t>(column - spanStart) * columnWidth);
    drawing += ' ';
    appendHundredths(drawing, int64_t{layout.leading} * 100);
    drawing += " re f";
}

}  // namespace

bool beginPiece(std::size_t column) {
    drawing.clear();
    if (drawnPage != pagePlace.pageCount) drawn = false;
    spanStart = column;
    return drawn;
}

bool setBackground(std::size_t column, bool show, const pdf_colourType& colour) {
    drawnPage = pagePlace.pageCount;
    if (show == drawn && (!show || colour == drawnColour)) return false;
    closeSpan(column);
    drawn = show;
    drawnColour = colour;
    spanStart = column;
    return true;
}

bool colourDue() { return colourPage != pagePlace.pageCount; }

void colourWritten() { colourPage = pagePlace.pageCount; }

std::string_view endPiece(std::size_t column, const pdf_openLineType& before) {
    closeSpan(column);
    spanStart = 0;
    if (drawing.empty()) return {};
    // A new text object starts at the identity: the text position goes back to where the line
    // stood, the line matrix to the line's start (so that T* moves down from there).
    const pdf_pageLayoutType& layout = pageLayout;
    const pdf_cellType& cell = currentCell();
    const bool onLine = before.open && before.textShown;
    drawing += " Q BT 1 0 0 1 ";
    StrNum::appendNumber(drawing, cell.left);
    drawing += ' ';
    appendHundredths(drawing, (baseline() + (onLine ? 0 : layout.leading)) * 100);
    drawing += " Tm";
    if (onLine && before.column > 0) {
        drawing += " [-";
        StrNum::appendNumber(drawing, uint64_t{before.column} * 600);
        drawing += "] TJ";
    }
    // A part that goes on in the string the part before left open: that string ends before the
    // drawing, and the text goes on in a new one after it.
    if (before.open && before.stringOpen) {
        drawing.insert(0, ") Tj ");
        drawing += "\r(";
    } else {
        drawing += '\r';
    }
    return drawing;
}

void reset() {
    drawn = false;
    drawnColour = {};
    drawnPage = 0;
    colourPage = 0;
    spanStart = 0;
    drawing.clear();
    drawing.shrink_to_fit();
}

}  // namespace pdfCmd::backgrounds
