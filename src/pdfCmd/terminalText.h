// Terminal text (/ANSI): the escape sequences of logs and the backspace overstrike of manual
// pages, read instead of printed. SGR sequences (ESC [ ... m) set bold, italic and colour; every
// other sequence is dropped; "X\bX" is a bold X and "_\bX" an italic X.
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

/// Applies an SGR sequence (the bytes between "ESC [" and "m") to the style and colour in force;
/// tells which of the two changed.
void applySgr(std::string_view parameters, bool& styleChanged, bool& colourChanged);


}  // namespace pdfCmd
