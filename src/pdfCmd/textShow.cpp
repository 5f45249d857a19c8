#include "textShow.h"

#include <algorithm>


namespace pdfCmd {

const byteSearch::ByteSet plainPieceStops{'\t', '\n', '\f', '(', ')', '\\'};

// Without the styler a line is at most one text run: "T* (" and the escaped text and ") Tj", or
// "()'" when the piece shows nothing; a run longer than a string may be goes on in a new string
// on the same text line. It goes straight to the target, with its line end when `last`.
RenderResult renderPlain(std::string_view piece, std::string_view lead, const pdf_lineTargetType& target,
                         const pdf_textOptionsType& options, pdf_openLineType& line, bool last) {
    constexpr std::size_t minRoom = 4096;
    RenderResult result;
    const std::size_t tab = options.tabSize == 0 ? 1 : options.tabSize;
    bool started = line.textShown;
    std::size_t stringBytes = line.stringBytes;
    std::span<char> room = target.room(minRoom);
    std::size_t used = 0;
    const auto refill = [&](std::size_t atLeast) {
        if (room.size() - used >= atLeast) return;
        target.commit(used);
        room = target.room(std::max(atLeast, minRoom));
        used = 0;
    };
    const auto put = [&](std::string_view text) {
        refill(text.size());
        std::memcpy(room.data() + used, text.data(), text.size());
        used += text.size();
    };
    const auto nextString = [&] {
        put(") Tj (");
        stringBytes = 0;
    };
    if (!lead.empty()) {
        if (!started) put("T* (");
        put(lead);
        started = true;
        stringBytes += lead.size();
    }
    byteSearch::ByteScan scan(plainPieceStops, piece);
    std::size_t at = 0;
    while (at < piece.size()) {
        refill(minRoom);
        const std::size_t lead = started ? 0 : 4;  // "T* (" comes with the first text
        const std::size_t bufferRoom = room.size() - used - lead;
        const std::size_t stringRoom = longestString - stringBytes;
        const PlainScanResult r = scanPlain(piece, piece.size(), at, piece.size(),
                                            room.subspan(used + lead, std::min(bufferRoom, stringRoom)), tab, scan);
        if (!started && (r.used > 0 || r.blanksLeft > 0)) {
            std::memcpy(room.data() + used, "T* (", 4);
            used += 4;
            started = true;
        }
        used += r.used;
        stringBytes += r.used;
        at = r.at;
        if (r.stop == PlainScanStop::full) {
            // The string is full (or its last byte cannot take an escape): the text goes on in
            // the next one. Otherwise only the buffer was.
            if (stringRoom <= bufferRoom) nextString();
            for (std::size_t blanks = r.blanksLeft; blanks > 0;) {
                refill(1);
                if (stringBytes == longestString) nextString();
                const std::size_t k = std::min({blanks, room.size() - used, longestString - stringBytes});
                std::memset(room.data() + used, ' ', k);
                used += k;
                stringBytes += k;
                blanks -= k;
            }
        } else if (r.stop != PlainScanStop::textEnd) {
            ++at;  // a "\n" is dropped, a form feed ignored unless honoured
            if (r.stop == PlainScanStop::formFeed && options.formFeed != 0) {
                result.formFeedSeen = true;
                result.restOffset = at;
                last = true;  // the piece ends here
                break;
            }
        }
    }
    if (last) {
        put(started ? ") Tj\r" : "()'\r");
        line = {};
    } else {
        line = {true, started, started, stringBytes, started};
    }
    target.commit(used);
    return result;
}

bool showPlainPiece(std::string_view text, std::size_t begin, std::size_t end, std::string_view lead,
                    byteSearch::ByteScan& scan) {
    constexpr std::string_view start = "T* (";
    constexpr std::string_view finish = ") Tj\r";
    constexpr std::size_t minRoom = 4096;
    if (begin >= end || lead.size() >= longestString) return false;
    const pdf_lineTargetType target;
    const std::span<char> room = target.room(minRoom);
    const std::size_t head = start.size() + lead.size();
    if (head + finish.size() >= room.size()) return false;
    std::memcpy(room.data(), start.data(), start.size());
    if (!lead.empty()) std::memcpy(room.data() + start.size(), lead.data(), lead.size());
    const std::size_t textRoom = std::min(room.size() - head - finish.size(), longestString - lead.size());
    // No tab width: a tab stops the scan, and the piece goes to renderPlain.
    const PlainScanResult r = scanPlain(text, text.size(), begin, end, room.subspan(head, textRoom), 0, scan);
    if (r.stop != PlainScanStop::textEnd) return false;
    std::memcpy(room.data() + head + r.used, finish.data(), finish.size());
    target.commit(head + r.used + finish.size());
    return true;
}

}  // namespace pdfCmd
