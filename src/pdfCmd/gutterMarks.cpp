#include "gutterMarks.h"

#include <vector>

#include "fontWidths.h"
#include "objects.h"
#include "outputBuffer.h"
#include "settings.h"

namespace pdfCmd {

namespace {

// The digits in a box of thousandths of an em, 600 wide (Courier's advance), from the baseline
// to the height of Courier's figures; stroked with round ends.
constexpr std::string_view digitPaths[10] = {
    "300 620 m 397 620 475 481 475 310 c 475 139 397 0 300 0 c 203 0 125 139 125 310 c 125 481 203 620 300 620 c h",
    "180 500 m 300 620 l 300 0 l 170 0 m 430 0 l",
    "135 480 m 145 575 220 620 300 620 c 390 620 465 560 465 460 c 465 300 135 210 135 0 l 470 0 l",
    "140 560 m 180 600 235 620 300 620 c 390 620 455 565 455 475 c 455 385 390 340 275 340 l "
    "395 340 470 275 470 170 c 470 65 390 0 290 0 c 220 0 165 25 130 70 c",
    "390 0 m 390 620 l 120 190 l 480 190 l",
    "450 620 m 170 620 l 150 355 l 195 385 245 400 300 400 c 400 400 470 320 470 200 c 470 80 390 0 290 0 c "
    "220 0 165 25 130 70 c",
    "300 390 m 394 390 470 303 470 195 c 470 87 394 0 300 0 c 206 0 130 87 130 195 c 130 303 206 390 300 390 c h "
    "430 590 m 395 610 350 620 305 620 c 195 620 130 480 130 195 l",
    "130 620 m 470 620 l 250 0 l",
    "300 620 m 383 620 450 555 450 475 c 450 395 383 330 300 330 c 217 330 150 395 150 475 c 150 555 217 620 300 620 c h "
    "300 330 m 395 330 472 256 472 165 c 472 74 395 0 300 0 c 205 0 128 74 128 165 c 128 256 205 330 300 330 c h",
    "300 620 m 394 620 470 533 470 425 c 470 317 394 230 300 230 c 206 230 130 317 130 425 c 130 533 206 620 300 620 c h "
    "170 30 m 205 10 250 0 295 0 c 405 0 470 140 470 425 l",
};

// One gutter kept for the page: where its line's baseline starts, and its text in `digits`.
struct Mark {
    uint16_t left;
    int32_t baseline;
    uint32_t offset;
    uint32_t length;
};

std::vector<Mark> marks;
std::string digits;
std::string drawing;  // a page's gutters as drawn, its room kept from page to page
std::size_t columns = 0;

// A digit's advance in thousandths of an em: the base font's "0", as the gutter's columns take.
uint64_t digitAdvance() {
    const uint16_t* widths = fontWidths(fontName);
    return widths != nullptr ? widths[static_cast<unsigned char>('0')] : 600;
}

// Appends a length in thousandths of a point, as a PDF number.
void appendPoints(std::string& text, int64_t thousandths) {
    if (thousandths < 0) {
        text += '-';
        thousandths = -thousandths;
    }
    StrNum::appendNumber(text, static_cast<uint64_t>(thousandths) / 1000);
    uint64_t rest = static_cast<uint64_t>(thousandths) % 1000;
    if (rest != 0) {
        text += '.';
        for (uint64_t unit = 100; rest != 0; unit /= 10) {
            text += static_cast<char>('0' + rest / unit);
            rest %= unit;
        }
    }
}

std::string pointsText(int64_t thousandths) {
    std::string text;
    appendPoints(text, thousandths);
    return text;
}

int64_t gutterWidth(std::size_t gutterColumns) {
    return static_cast<int64_t>(gutterColumns * digitAdvance() * pageLayout.fontSize);
}

}  // namespace

bool gutterMarksOn() { return extraOptions.lineNumbers != 0 && extraOptions.drawnNumbers != 0; }

std::string writeDigitForms() {
    if (!gutterMarksOn()) return {};
    std::string entry = " /XObject <<";
    for (int d = 0; d < 10; ++d) {
        const uint64_t number = reserveObject();
        std::string data = "1 J 1 j 50 w ";
        data += digitPaths[d];
        data += " S\r";
        // Drawn in thousandths of an em, scaled to the text's size by the form's matrix.
        const std::string scale = pointsText(pageLayout.fontSize);
        writeStreamObject(number,
                          "/Type/XObject\r/Subtype/Form\r/BBox [ 0 -50 600 670 ]\r/Matrix [ " + scale + " 0 0 " + scale +
                              " 0 0 ]\r",
                          data, extraOptions.compression, false);
        entry += " /D";
        entry += static_cast<char>('0' + d);
        entry += ' ';
        entry += objectRef(number);
    }
    entry += " >>";
    return entry;
}

void setGutterColumns(std::size_t gutterColumns, bool inCell) {
    if (!gutterMarksOn() || gutterColumns == columns) return;
    // Inside a cell the text's line start moves with the gutter; a new cell places it anew.
    if (inCell) writeLine(pointsText(gutterWidth(gutterColumns) - gutterWidth(columns)) + " 0 Td");
    columns = gutterColumns;
}

std::string gutterShiftText(uint16_t left) { return pointsText(int64_t{left} * 1000 + gutterWidth(columns)); }

void markGutter(std::string_view gutter, const pdf_cellType& cell, uint16_t lineY) {
    // The line about to be shown hangs one leading below the lines the cell holds so far.
    const int32_t baseline = int32_t{cell.top} - (int32_t{lineY} - int32_t{cell.bottom}) - int32_t{pageLayout.leading};
    marks.push_back(Mark{cell.left, baseline, static_cast<uint32_t>(digits.size()), static_cast<uint32_t>(gutter.size())});
    digits += gutter;
}

void writeGutterMarks() {
    if (marks.empty()) return;
    const int64_t advance = static_cast<int64_t>(digitAdvance() * pageLayout.fontSize);
    // Each digit is placed by a move from the one before (in thousandths of a point): short, and
    // the forms need no state saved round them.
    int64_t x = 0;
    int64_t y = 0;
    std::string& out = drawing;
    out = "q 0 G\r";
    for (const Mark& mark : marks) {
        const std::string_view gutter = std::string_view(digits).substr(mark.offset, mark.length);
        for (std::size_t k = 0; k < gutter.size(); ++k) {
            const char c = gutter[k];
            if (c < '0' || c > '9') continue;
            const int64_t digitX = int64_t{mark.left} * 1000 + static_cast<int64_t>(k) * advance;
            const int64_t digitY = int64_t{mark.baseline} * 1000;
            out += "1 0 0 1 ";
            appendPoints(out, digitX - x);
            out += ' ';
            appendPoints(out, digitY - y);
            out += " cm /D";
            out += c;
            out += " Do\r";
            x = digitX;
            y = digitY;
        }
    }
    out += "Q\r";
    writeBytes(out);
    marks.clear();
    digits.clear();
}

void resetGutterMarks() {
    marks.clear();
    digits.clear();
    drawing.clear();
    columns = 0;
}

}  // namespace pdfCmd
