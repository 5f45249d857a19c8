// Text showing and the styler markup: one piece of text becomes one content-stream line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colours.h"
#include "settings.h"

namespace pdfCmd {

/// The current style: 1 bold, 2 italic; carried across lines, cells and pages.
extern uint16_t fontStyle;

/// What renderLine tells its caller.
struct RenderResult {
    bool formFeedSeen = false;   // the piece ended at an honoured form feed
    std::size_t restOffset = 0;  // with formFeedSeen: where the text after the form feed begins in the piece
};

/// The most bytes one PDF string holds (readers drop longer ones): a longer run of text is
/// shown as several strings in a row on the same text line.
inline constexpr std::size_t longestString = 65535;

/// Renders a piece as one content-stream line and writes it, with its line end, to the document
/// (straight into the output buffer, with no copy of the line). With formFeedSeen the caller
/// puts piece[restOffset..] in front of the line's remainder. In the compact build a line that
/// renders past 255 characters is written as several lines of whole operators.
RenderResult renderLine(std::string_view piece);

/// A content line left open at the end of one part of a long piece, for the next part.
struct pdf_openLineType {
    bool open = false;       // a part of the line was written; the line is not ended
    bool textShown = false;  // "T*" was written: text came
    bool stringOpen = false;
    std::size_t stringBytes = 0;  // in the open string
    bool anyItem = false;
};

/// Renders one part of a piece that is handed over in parts (a line too long to hold), going on
/// from `line`; with `last` the line is ended as renderLine ends it. A form feed ends the piece
/// (and the line) wherever it stands. The parts together give what renderLine gives for the
/// whole piece, save that "T*" follows operators that came before any text. Full build only.
RenderResult renderPart(std::string_view piece, pdf_openLineType& line, bool last);

/// Rendered text kept apart from the document (a styled line being put together): a buffer that
/// only grows, so that refilling it costs no allocation.
class PieceText {
public:
    /// Free room of at least `atLeast` bytes after the bytes kept; commit counts what was put there.
    std::span<char> room(std::size_t atLeast);
    void commit(std::size_t n) { used_ += n; }
    /// The text and a CR after it.
    void line(std::string_view text);
    void append(std::string_view text) {
        makeRoom(text.size());
        std::memcpy(bytes_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void bytes(std::string_view text) { append(text); }
    void append(std::size_t count, char c) {
        makeRoom(count);
        std::memset(bytes_.get() + used_, c, count);
        used_ += count;
    }
    void assign(std::string_view text) {
        used_ = 0;
        append(text);
    }
    void eraseFront(std::size_t n);
    std::string_view view() const { return {bytes_.get(), used_}; }
    std::size_t size() const { return used_; }
    void clear() { used_ = 0; }
    /// Room for n bytes in all, taken at once (the bytes are not filled in).
    void reserve(std::size_t n);

private:
    void makeRoom(std::size_t n) {
        if (capacity_ - used_ < n) reserve(2 * capacity_ > used_ + n ? 2 * capacity_ : used_ + n);
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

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

/// The glyph character for a symbol name, or an empty text.
std::string symbolGlyph(std::string_view name);

/// Puts the style back to start-up.
void resetStyler();

}  // namespace pdfCmd
