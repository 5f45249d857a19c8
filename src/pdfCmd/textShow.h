// The plain scan: a piece of plain text becomes one content-stream line ("T* (text) Tj", or "()'"
// for a piece that shows nothing). The one scan also runs straight over the input block on the
// reading loop's one-pass path. It calls nothing above the content line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "../byteSearch.h"
#include "contentLine.h"
#include "settings.h"

namespace pdfCmd {

/// What rendering a piece tells its caller.
struct RenderResult {
    bool formFeedSeen = false;   // the piece ended at an honoured form feed
    std::size_t restOffset = 0;  // with formFeedSeen: where the text after the form feed begins in the piece
    std::string_view background;  // drawn in front of the line's text (/ANSI backgrounds), valid until the next piece
};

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
        // Runs and escapes a block at a time, as far as they go; past that (near the text's or
        // the room's end) from stop to stop. The blocks stay within the text: their bytes decide
        // branches, and those past it may never have been written.
        const byteSearch::EscapedCopy copied =
            byteSearch::copyEscaped(bytes + at, end - at, std::min(readable, text.size()) - at, out + used, size - used);
        at += copied.taken;
        used += copied.put;
        escapes += copied.put - copied.taken;
        if (at == end) return {at, used, 0, PlainScanStop::textEnd};
        if (!copied.beforeStop) {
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
        } else if (!scan.stopsAt(bytes[at])) {
            // A control character or "<" that this scan does not stop at: text like any other.
            if (used == size) return {at, used, 0, PlainScanStop::full};
            out[used++] = bytes[at++];
            continue;
        }
        const char c = bytes[at];
        if (c == '\t') {
            if (tab == 0) return {at, used, 0, PlainScanStop::tab};
            const std::size_t blanks = tabStops ? tab - (used - escapes) % tab : tab;
            const std::size_t k = std::min(blanks, size - used);
            std::memset(out + used, ' ', k);
            used += k;
            ++at;
            if (k < blanks) return {at, used, blanks - k, PlainScanStop::full};
        } else if (needsEscape(c)) {
            if (size - used < 2) return {at, used, 0, PlainScanStop::full};
            putEscape(out + used, c);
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

/// Renders a piece of plain text into `target` as one content line, going on from `line`; with
/// `last` (or at an honoured form feed) the line is ended with its CR. `lead` is plain text
/// shown in front of the piece (a line number's gutter), in the same string.
RenderResult renderPlain(std::string_view piece, std::string_view lead, const pdf_lineTargetType& target,
                         const pdf_textOptionsType& options, pdf_openLineType& line, bool last);

/// Shows text[begin, end) with `lead` in front as one whole content line, straight into the
/// document, as renderPlain shows it: the common piece of a word-wrapped plain line, its stops
/// found by `scan` (plainPieceStops over the whole text, kept from piece to piece). False, with
/// nothing written, for a piece left to renderPlain: an empty one, or one with a tab, a line feed
/// or a form feed, or too long for one string.
bool showPlainPiece(std::string_view text, std::size_t begin, std::size_t end, std::string_view lead,
                    byteSearch::ByteScan& scan);

}  // namespace pdfCmd
