// Terminal text (/ANSI): the escape sequences of logs and the backspace overstrike of manual
// pages, read instead of printed. SGR sequences (ESC [ ... m) set bold, italic and colour; every
// other sequence is dropped; "X\bX" is a bold X and "_\bX" an italic X. Background colours and
// reverse video are the terminal's state beside the foreground (currentColour()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "colours.h"

namespace pdfCmd {

inline constexpr char escapeByte = '\x1b';
inline constexpr char backspaceByte = '\b';

/// Where a byte stands in the escape sequences of a text read a byte at a time (and across the
/// parts a long line comes in).
enum class pdf_sequenceStateType : uint8_t {
    text,          // not in a sequence
    escape,        // after ESC
    designation,   // after ESC and a byte 0x20 to 0x2F (as ESC ( B), ended by a byte 0x30 to 0x7E
    control,       // in ESC [ ... (a control sequence, ended by a byte 0x40 to 0x7E)
    command,       // in ESC ] ... (an operating system command, ended by BEL or ESC \)
    commandEscape  // after ESC inside a command
};

/// The state after `c`; `inSequence` tells whether `c` belongs to a sequence (it takes no column).
pdf_sequenceStateType nextSequenceState(pdf_sequenceStateType state, char c, bool& inSequence);

/// The length of the escape sequence that starts at text[0] (an ESC), to the end of the text
/// when it is not ended there (`ended` tells).
std::size_t sequenceLength(std::string_view text, bool& ended);

/// The 16 colours of codes 30 to 37 and 90 to 97: xterm's default palette.
pdf_colourType paletteColour(unsigned index);

/// One of the 256 colours of 38;5;n: the 16 above, a 6 x 6 x 6 cube and 24 greys (as xterm).
pdf_colourType colour256(unsigned index);

/// The terminal's colours beside the foreground, currentColour(): the background of SGR 40-47,
/// 100-107 and 48 (none until one is set, and after 49) and reverse video (7 and 27).
struct pdf_terminalColoursType {
    pdf_colourType background;
    bool backgroundSet = false;
    bool reverse = false;
    bool operator==(const pdf_terminalColoursType&) const = default;
};
extern pdf_terminalColoursType terminalColours;

/// A foreground as it is printed on white paper with nothing behind it: a colour of luminance
/// above 0.8 (white, the light greys, bright yellow) scaled down to luminance 0.35, its hue kept.
inline pdf_colourType printColour(pdf_colourType colour) {
    // Luminance (Rec. 709 weights, on the components as they are) times 2,550,000, in integers.
    const uint32_t weighted = 2126u * colour.r + 7152u * colour.g + 722u * colour.b;
    if (weighted <= 2040000u) [[likely]] return colour;
    const auto scaled = [&](uint8_t k) {
        return static_cast<uint8_t>((uint64_t{k} * 1785000u + weighted) / (2 * uint64_t{weighted}));
    };
    return {scaled(colour.r), scaled(colour.g), scaled(colour.b)};
}

/// What the terminal's state shows: the text colour printed and the background drawn behind it.
struct pdf_shownColoursType {
    pdf_colourType text;
    pdf_colourType background;
    bool backgroundDrawn = false;
};
inline pdf_shownColoursType shownColours(const pdf_colourType& colour, const pdf_terminalColoursType& t) {
    if (t.reverse) return {t.backgroundSet ? t.background : pdf_colourType{255, 255, 255}, colour, true};
    if (t.backgroundSet) return {colour, t.background, true};
    return {printColour(colour), {}, false};
}
inline pdf_shownColoursType shownColours() { return shownColours(currentColour(), terminalColours); }

/// Applies an SGR sequence (the bytes between "ESC [" and "m") to the style and colours in force;
/// tells whether the style and whether the text colour shown (shownColours().text) changed.
void applySgr(std::string_view parameters, bool& styleChanged, bool& colourChanged);

/// Puts the background and reverse video back to start-up (none, off).
void resetTerminalColours();

/// What a terminal shows of a line with carriage returns once all of it is written: the text
/// after the last CR from column 0, and past its end what the text before it left there, put in
/// `out` (the styles and colours as the terminal had them, and after the line as after all of
/// it). Reads the style and colours in force before the line and leaves them as they were.
/// False, and `out` untouched, when the line holds no CR.
bool overwriteCarriageReturns(std::string_view line, bool utf8, std::string& out);

}  // namespace pdfCmd
