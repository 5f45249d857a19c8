// Text showing and the styler markup: one piece of text becomes one content-stream line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings.h"

namespace pdfCmd {

/// A colour: red, green and blue components, 0 to 255.
struct pdf_colourType {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

/// The current style: 1 bold, 2 italic; carried across lines, cells and pages.
extern uint16_t fontStyle;

/// The colour in force for styled text (black at start-up).
extern pdf_colourType currentColour;

/// The saved colours of the colour tags still open, oldest first.
extern std::vector<pdf_colourType> colourStack;

/// What renderLine tells its caller.
struct RenderResult {
    bool formFeedSeen = false;   // the piece ended at an honoured form feed
    std::size_t restOffset = 0;  // with formFeedSeen: where the text after the form feed begins in the piece
};

/// Renders a piece as one content-stream line and writes it, with its line end, to the document
/// (straight into the output buffer, with no copy of the line). With formFeedSeen the caller
/// puts piece[restOffset..] in front of the line's remainder.
RenderResult renderLine(std::string_view piece);

/// Rendered lines kept apart from the document (a line renderer on another thread fills one):
/// a buffer that only grows, so that refilling it costs no allocation.
class PieceText {
public:
    /// Free room of at least `atLeast` bytes after the bytes kept; commit counts what was put there.
    std::span<char> room(std::size_t atLeast);
    void commit(std::size_t n) { used_ += n; }
    std::string_view view() const { return {bytes_.data(), used_}; }
    std::size_t size() const { return used_; }
    void clear() { used_ = 0; }

private:
    std::vector<char> bytes_;
    std::size_t used_ = 0;
};

/// Renders a piece as renderLine does without the styler, into `out` instead of the document, with
/// the text options given (a worker thread's own copy). It reads nothing else that changes, so it
/// may run on any thread.
RenderResult renderPlainInto(std::string_view piece, PieceText& out, const pdf_textOptionsType& options);

/// The text with "(", ")" and "\" each given a backslash in front.
std::string escapeText(std::string_view text);

// The operator texts below are kept by the styler (tags come on every line of some inputs, and
// they are not put together again each time); a returned text stays valid until the next call
// of the same group (font or colour).

/// Sets style bits and gives the font select text.
const std::string& setFontStyle(uint16_t bits);

/// Clears style bits and gives the font select text.
const std::string& clearFontStyle(uint16_t bits);

/// "/Fn <fontSize> Tf" for the current style.
const std::string& fontSelect();

/// "/Fn <fontSize> Tf" for the symbol font.
const std::string& symbolFontSelect();

/// Saves the colour in force, reads a colour value and gives the colour text (never empty).
const std::string& pushColour(std::string_view value);

/// Restores the last saved colour and gives its colour text; empty when none is saved.
const std::string& popColour();

/// "r g b rg" of the current colour.
const std::string& colourText();

/// One colour component k/255 as written in the colour text.
const std::string& componentText(uint8_t k);

/// The glyph character for a symbol name, or an empty text.
std::string symbolGlyph(std::string_view name);

/// Puts style and colour state back to start-up.
void resetStyler();

}  // namespace pdfCmd
