// Text showing: one piece of text becomes one content-stream line ("T* (text) Tj", or "()'" for
// a piece that shows nothing). Plain text is rendered by one scan, which the one-pass path of the
// reading loop also runs straight over the input block; styled pieces go through the styler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "../byteSearch.h"

namespace pdfCmd {

/// What renderLine tells its caller.
struct RenderResult {
    bool formFeedSeen = false;   // the piece ended at an honoured form feed
    std::size_t restOffset = 0;  // with formFeedSeen: where the text after the form feed begins in the piece
    std::string_view background;  // drawn in front of the line's text (/ANSI backgrounds), valid until the next piece
};

/// The most bytes one PDF string holds (readers drop longer ones): a longer run of text is
/// shown as several strings in a row on the same text line.
inline constexpr std::size_t longestString = 65535;

/// Renders a piece as one content-stream line and writes it, with its line end, to the document
/// (straight into the output buffer, with no copy of the line). With formFeedSeen the caller
/// puts piece[restOffset..] in front of the line's remainder. In the compact build a line that
/// renders past 255 characters is written as several lines of whole operators.
/// `lead` is plain text shown in front of the piece (a line number's gutter), in the same string.
RenderResult renderLine(std::string_view piece, std::string_view lead = {});

/// A content line left open at the end of one part of a long piece, for the next part.
struct pdf_openLineType {
    bool open = false;       // a part of the line was written; the line is not ended
    bool textShown = false;  // "T*" was written: text came
    bool stringOpen = false;
    std::size_t stringBytes = 0;  // in the open string
    bool anyItem = false;
    bool afterGlyphs = false;  // the last item shows glyphs of an embedded font
    std::size_t column = 0;    // columns shown so far (counted for terminal text)
};

/// Renders one part of a piece that is handed over in parts (a line too long to hold), going on
/// from `line`; with `last` the line is ended as renderLine ends it. A form feed ends the piece
/// (and the line) wherever it stands. The parts together give what renderLine gives for the
/// whole piece, save that "T*" follows operators that came before any text. Full build only.
RenderResult renderPart(std::string_view piece, pdf_openLineType& line, bool last, std::string_view lead = {});

/// Why a scan of plain text stopped.
enum class PlainScanStop : uint8_t {
    textEnd,   // the end of the text given
    lineEnd,   // a CR or LF
    formFeed,  // a form feed
    mark,      // a "<" (it may begin a directive)
    tab,       // a tab, when tab stops are left to the caller (a tab size of 0)
    full,      // the next byte or escape does not fit the room
};

struct PlainScanResult {
    std::size_t at = 0;          // where the scan stopped in the text
    std::size_t used = 0;        // bytes put into the room
    std::size_t blanksLeft = 0;  // of a tab cut by the room: the blanks still to write
    PlainScanStop stop = PlainScanStop::textEnd;
};

/// Copies the run of `run` bytes at text[at] to room[used] in whole 16-byte words when it is
/// short, the bytes after it can be read (`readable` bytes from text) and the room takes the
/// words: cheaper than a call. The extra bytes are overwritten by what follows. False, and
/// nothing copied, otherwise.
inline bool copyRunInWords(char* room, std::size_t roomSize, std::size_t used, const char* text, std::size_t readable,
                           std::size_t at, std::size_t run) {
    const std::size_t words = (run + 15) & ~std::size_t{15};
    if (run > 256 || at + words > readable || used + words > roomSize) return false;
    for (std::size_t k = 0; k < words; k += 16) std::memcpy(room + used + k, text + at + k, 16);
    return true;
}

/// The one scan of plain text: from text[at] up to `end`, copies the string body of the text into
/// `room` (runs as they are, a tab as `tab` blanks, "(", ")" and "\" with a backslash) until a
/// byte of the scan's set that it does not render itself (a line end, form feed or "<", and a tab
/// when `tab` is 0), the end,
/// or the room's end: a run or a tab's blanks are cut there, an escape never. `scan` is over the
/// whole text; `readable` bytes may be read from text.data() (at least text.size()), so that
/// short runs are copied in whole 16-byte words. With `tabStops` a tab goes to the next tab stop,
/// counted in columns from the scan's start.
inline PlainScanResult scanPlain(std::string_view text, std::size_t readable, std::size_t at, std::size_t end,
                                 std::span<char> room, std::size_t tab, byteSearch::ByteScan& scan,
                                 bool tabStops = false) {
    const char* const bytes = text.data();
    char* const out = room.data();
    const std::size_t size = room.size();
    std::size_t used = 0;
    std::size_t escapes = 0;  // each two bytes in the room for one column
    for (;;) {
        const std::size_t stop = std::min(scan.next(at, end), end);
        const std::size_t run = stop - at;
        if (copyRunInWords(out, size, used, bytes, readable, at, run)) {
            used += run;
        } else if (run <= size - used) {
            std::memcpy(out + used, bytes + at, run);
            used += run;
        } else {
            const std::size_t k = size - used;
            std::memcpy(out + used, bytes + at, k);
            return {at + k, size, 0, PlainScanStop::full};
        }
        at = stop;
        if (at == end) return {at, used, 0, PlainScanStop::textEnd};
        const char c = bytes[at];
        if (c == '\t') {
            if (tab == 0) return {at, used, 0, PlainScanStop::tab};
            const std::size_t blanks = tabStops ? tab - (used - escapes) % tab : tab;
            const std::size_t k = std::min(blanks, size - used);
            std::memset(out + used, ' ', k);
            used += k;
            ++at;
            if (k < blanks) return {at, used, blanks - k, PlainScanStop::full};
        } else if (c == '(' || c == ')' || c == '\\') {
            if (size - used < 2) return {at, used, 0, PlainScanStop::full};
            out[used] = '\\';
            out[used + 1] = c;
            used += 2;
            ++escapes;
            ++at;
        } else {
            const PlainScanStop why = c == '\f'   ? PlainScanStop::formFeed
                                      : c == '<' ? PlainScanStop::mark
                                                 : PlainScanStop::lineEnd;
            return {at, used, 0, why};
        }
    }
}

/// The bytes the scan stops at in a piece (a line's end never comes in one): "\n" is dropped, a
/// form feed ends the piece or is dropped, tabs and escapes are rendered.
extern const byteSearch::ByteSet plainPieceStops;

/// Copies n bytes: the short texts of a rendered line (operators, selects, runs between tags)
/// in two overlapping moves each, without a call.
inline void copyShort(char* to, const char* from, std::size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
    } else if (n >= 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
    }
}

/// Rendered text kept apart from the document (a styled line being put together, a compact line
/// before it is split): a buffer that only grows, so that refilling it costs no allocation.
class PieceText {
public:
    /// Free room of at least `atLeast` bytes after the bytes kept; commit counts what was put there.
    std::span<char> room(std::size_t atLeast) {
        makeRoom(atLeast);
        return {bytes_.get() + used_, capacity_ - used_};
    }
    void commit(std::size_t n) { used_ += n; }
    void append(std::string_view text) {
        makeRoom(text.size());
        std::memcpy(bytes_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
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

private:
    void makeRoom(std::size_t n) {
        if (capacity_ - used_ < n) reserve(2 * capacity_ > used_ + n ? 2 * capacity_ : used_ + n);
    }
    [[gnu::noinline]] void reserve(std::size_t n);

    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

/// The text with "(", ")" and "\" each given a backslash in front.
std::string escapeText(std::string_view text);

}  // namespace pdfCmd
