#include "textShow.h"

#include <algorithm>

#include "../_StrNum_.h"
#include "outputBuffer.h"
#include "settings.h"
#include "styler.h"

namespace pdfCmd {

const byteSearch::ByteSet plainPieceStops{'\t', '\n', '\f', '(', ')', '\\'};

namespace {

// Where rendered text goes: the document's output buffer, or a line kept apart.
struct Target {
    PieceText* kept = nullptr;
    std::span<char> room(std::size_t atLeast) const { return kept != nullptr ? kept->room(atLeast) : outputRoom(atLeast); }
    void commit(std::size_t n) const { kept != nullptr ? kept->commit(n) : commitBytes(n); }
    void bytes(std::string_view text) const { kept != nullptr ? kept->append(text) : writeBytes(text); }
};

// Without the styler a line is at most one text run: "T* (" and the escaped text and ") Tj", or
// "()'" when the piece shows nothing; a run longer than a string may be goes on in a new string
// on the same text line. It goes straight to the target, with its line end when `last`.
RenderResult renderPlain(std::string_view piece, std::string_view lead, const Target& target,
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

RenderResult renderInto(std::string_view piece, std::string_view lead, const Target& target, pdf_openLineType& line,
                        bool last) {
    if (!richText()) return renderPlain(piece, lead, target, activeTextOptions, line, last);
    std::string_view rendered;
    const RenderResult result = renderStyled(piece, lead, activeTextOptions, line, last, rendered);
    if (!result.background.empty()) target.bytes(result.background);
    target.bytes(rendered);
    if (last || result.formFeedSeen) target.bytes("\r");
    return result;
}

// A compact content line holds 255 characters: a longer rendered line is written as several,
// each of whole operators, a long string cut (between whole characters) into several strings.
// The text position runs on from string to string, so the text reads as one line.
PieceText compactLine;

[[maybe_unused]] void writeCompactLines(std::string_view rendered) {
    constexpr std::size_t most = StrNum::compactTextLimit;
    if (rendered.size() <= most) {
        writeLine(rendered);
        return;
    }
    std::string current;
    const auto flush = [&] {
        if (!current.empty()) writeLine(current);
        current.clear();
    };
    const auto add = [&](std::string_view group) {
        if (!current.empty() && current.size() + 1 + group.size() > most) flush();
        if (!current.empty()) current += ' ';
        current += group;
    };
    std::size_t i = 0;
    std::string group;
    while (i < rendered.size()) {
        if (rendered[i] == ' ') {
            ++i;
            continue;
        }
        if (rendered[i] == '(') {
            // A string and its show operator.
            std::size_t j = i + 1;
            while (j < rendered.size() && rendered[j] != ')') j += rendered[j] == '\\' ? 2 : 1;
            std::string_view body = rendered.substr(i + 1, std::min(j, rendered.size()) - i - 1);
            std::size_t k = j + 1;
            if (k < rendered.size() && rendered[k] == ' ') ++k;
            std::size_t opEnd = k;
            while (opEnd < rendered.size() && rendered[opEnd] != ' ') ++opEnd;
            const std::string_view op = rendered.substr(std::min(k, rendered.size()), opEnd - std::min(k, rendered.size()));
            i = opEnd;
            const std::string close = op == "'" ? ")'" : ") " + std::string(op);
            // Whole where it fits the line being filled, or where it cannot be cut at all.
            const std::size_t whole = body.size() + 1 + close.size();
            if ((current.empty() ? whole : current.size() + 1 + whole) <= most || body.empty()) {
                add("(" + std::string(body) + close);
                continue;
            }
            while (!body.empty()) {
                // Room for at least an escaped character, or a new line.
                std::size_t used = current.empty() ? 0 : current.size() + 1;
                if (used + 1 + 2 + close.size() > most) {
                    flush();
                    used = 0;
                }
                const std::size_t take = StrNum::wholeEscapedPrefix(body, most - used - 1 - close.size());
                add("(" + std::string(body.substr(0, take)) + close);
                body.remove_prefix(take);
            }
            continue;
        }
        // Operands up to their operator: names, numbers, then the operator itself.
        group.clear();
        for (;;) {
            std::size_t j = i;
            while (j < rendered.size() && rendered[j] != ' ') ++j;
            const std::string_view token = rendered.substr(i, j - i);
            if (!group.empty()) group += ' ';
            group += token;
            i = j;
            const char lead = token.empty() ? ' ' : token.front();
            const bool operand = lead == '/' || lead == '.' || lead == '-' || (lead >= '0' && lead <= '9');
            if (!operand || i >= rendered.size()) break;
            ++i;
        }
        add(group);
    }
    flush();
}

// Renders into the document, a compact line through the split.
RenderResult renderAndWrite(std::string_view piece, std::string_view lead, pdf_openLineType& line, bool last) {
    if constexpr (StrNum::compactBuild) {
        compactLine.clear();
        const RenderResult result = renderInto(piece, lead, Target{&compactLine}, line, true);
        std::string_view rendered = compactLine.view();
        rendered.remove_suffix(1);  // the CR the renderer ended it with
        writeCompactLines(rendered);
        (void)last;  // a compact line, at most 255 characters read, is never laid out in parts
        return result;
    } else {
        return renderInto(piece, lead, Target{}, line, last);
    }
}

}  // namespace

RenderResult renderLine(std::string_view piece, std::string_view lead) {
    pdf_openLineType line;
    return renderAndWrite(piece, lead, line, true);
}

RenderResult renderPart(std::string_view piece, pdf_openLineType& line, bool last, std::string_view lead) {
    return renderAndWrite(piece, lead, line, last);
}

void PieceText::eraseFront(std::size_t n) {
    n = std::min(n, used_);
    std::memmove(bytes_.get(), bytes_.get() + n, used_ - n);
    used_ -= n;
}

void PieceText::reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto bigger = std::make_unique_for_overwrite<char[]>(n);
    if (used_ != 0) std::memcpy(bigger.get(), bytes_.get(), used_);
    bytes_ = std::move(bigger);
    capacity_ = n;
}

std::string escapeText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace pdfCmd
