#include "terminalText.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "../_StrNum_.h"

#include "styler.h"
#include "unicodeText.h"

namespace pdfCmd {

pdf_terminalColoursType terminalColours;

pdf_sequenceStateType nextSequenceState(pdf_sequenceStateType state, char c, bool& inSequence) {
    using S = pdf_sequenceStateType;
    inSequence = state != S::text || c == escapeByte;
    switch (state) {
        case S::text:
            return c == escapeByte ? S::escape : S::text;
        case S::escape:
            if (c >= 0x20 && c <= 0x2F) return S::designation;
            return c == '[' ? S::control : c == ']' ? S::command : S::text;
        case S::designation:
            return c >= 0x30 && c <= 0x7E ? S::text : S::designation;
        case S::control:
            return c >= 0x40 && c <= 0x7E ? S::text : S::control;
        case S::command:
            return c == '\a' ? S::text : c == escapeByte ? S::commandEscape : S::command;
        case S::commandEscape:
            return c == '\\' ? S::text : S::command;
    }
    return S::text;
}

std::size_t sequenceLength(std::string_view text, bool& ended) {
    pdf_sequenceStateType state = pdf_sequenceStateType::text;
    bool inSequence = false;
    ended = true;
    for (std::size_t k = 0; k < text.size(); ++k) {
        state = nextSequenceState(state, text[k], inSequence);
        if (k > 0 && state == pdf_sequenceStateType::text) return k + 1;
    }
    ended = false;
    return text.size();
}

pdf_colourType paletteColour(unsigned index) {
    static constexpr std::array<pdf_colourType, 16> palette = {{
        {0, 0, 0}, {205, 0, 0}, {0, 205, 0}, {205, 205, 0}, {0, 0, 238}, {205, 0, 205}, {0, 205, 205},
        {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {92, 92, 255},
        {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    }};
    return palette[index & 15];
}

pdf_colourType colour256(unsigned index) {
    index &= 255;
    if (index < 16) return paletteColour(index);
    if (index >= 232) {
        const auto grey = static_cast<uint8_t>(8 + 10 * (index - 232));
        return {grey, grey, grey};
    }
    static constexpr uint8_t levels[] = {0, 95, 135, 175, 215, 255};
    const unsigned cube = index - 16;
    return {levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]};
}

namespace {

// The numbers of an SGR sequence; an empty one counts as 0 (":" separates like ";").
std::array<unsigned, 32> sgrNumbers(std::string_view parameters, std::size_t& count) {
    std::array<unsigned, 32> numbers{};
    count = 0;
    unsigned value = 0;
    for (std::size_t k = 0; k <= parameters.size(); ++k) {
        const char c = k < parameters.size() ? parameters[k] : ';';
        if (c >= '0' && c <= '9') {
            value = value < 100000 ? value * 10 + static_cast<unsigned>(c - '0') : value;
        } else if (c == ';' || c == ':') {
            if (count < numbers.size()) numbers[count++] = value;
            value = 0;
        }
    }
    return numbers;
}

uint8_t component(unsigned value) { return static_cast<uint8_t>(value > 255 ? 255 : value); }

}  // namespace

void resetTerminalColours() { terminalColours = {}; }

void applySgr(std::string_view parameters, bool& styleChanged, bool& colourChanged) {
    // The styler's style and the colour in force, changed here and set once at the end.
    const uint16_t styleBefore = currentStyle();
    const pdf_colourType colourBefore = currentColour();
    uint16_t style = styleBefore;
    pdf_colourType colour = colourBefore;
    pdf_terminalColoursType& t = terminalColours;
    const pdf_terminalColoursType coloursBefore = t;
    std::size_t count = 0;
    const std::array<unsigned, 32> n = sgrNumbers(parameters, count);
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned p = n[k];
        if (p == 0) {
            style = 0;
            colour = {};
            t = {};
        } else if (p == 1) {
            style = static_cast<uint16_t>(style | 1);
        } else if (p == 2 || p == 22) {
            // Faint is printed at normal weight: paper has no dimmer black.
            style = static_cast<uint16_t>(style & ~1);
        } else if (p == 3) {
            style = static_cast<uint16_t>(style | 2);
        } else if (p == 23) {
            style = static_cast<uint16_t>(style & ~2);
        } else if (p >= 30 && p <= 37) {
            colour = paletteColour(p - 30);
        } else if (p >= 90 && p <= 97) {
            colour = paletteColour(p - 90 + 8);
        } else if (p == 39) {
            colour = {};
        } else if (p >= 40 && p <= 47) {
            t.background = paletteColour(p - 40);
            t.backgroundSet = true;
        } else if (p >= 100 && p <= 107) {
            t.background = paletteColour(p - 100 + 8);
            t.backgroundSet = true;
        } else if (p == 49) {
            t.backgroundSet = false;
        } else if (p == 7 || p == 27) {
            t.reverse = p == 7;
        } else if (p == 38 || p == 48) {
            // An extended colour: 5;n or 2;r;g;b.
            pdf_colourType extended = colour;
            if (k + 2 < count && n[k + 1] == 5) {
                extended = colour256(n[k + 2]);
                k += 2;
            } else if (k + 4 < count && n[k + 1] == 2) {
                extended = {component(n[k + 2]), component(n[k + 3]), component(n[k + 4])};
                k += 4;
            } else {
                k = count;
            }
            if (p == 38) {
                colour = extended;
            } else if (k < count) {
                t.background = extended;
                t.backgroundSet = true;
            }
        }
        // Anything else (underline, blink, ...) is dropped.
    }
    setStyle(style);
    setColour(colour);
    styleChanged = style != styleBefore;
    // Most sequences change the style or the text colour alone: the colours shown are worked out
    // only where the colours changed at all.
    colourChanged = (!(colour == colourBefore) || !(t == coloursBefore)) &&
                    !(shownColours(colour, t).text == shownColours(colourBefore, coloursBefore).text);
}

namespace {

// The terminal's state as SGR sequences leave it.
struct TerminalState {
    uint16_t style = 0;
    pdf_colourType colour;
    pdf_terminalColoursType colours;
    bool operator==(const TerminalState&) const = default;
};

TerminalState stateNow() { return {currentStyle(), currentColour(), terminalColours}; }

void setState(const TerminalState& s) {
    setStyle(s.style);
    setColour(s.colour);
    terminalColours = s.colours;
}

// One SGR sequence that sets the whole state from any other.
void appendState(std::string& out, const TerminalState& s) {
    out += "\x1b[0";
    if ((s.style & 1) != 0) out += ";1";
    if ((s.style & 2) != 0) out += ";3";
    const auto colour = [&](const char* lead, const pdf_colourType& c) {
        out += lead;
        for (const uint8_t k : {c.r, c.g, c.b}) {
            out += ';';
            StrNum::appendNumber(out, k);
        }
    };
    if (!(s.colour == pdf_colourType{})) colour(";38;2", s.colour);
    if (s.colours.backgroundSet) colour(";48;2", s.colours.background);
    if (s.colours.reverse) out += ";7";
    out += 'm';
}

// A stretch of a segment (the text between two CRs) that still shows past the later ones' end.
struct ShownStretch {
    std::size_t segment;     // counted from 0
    std::size_t fromColumn;  // the first column of it that shows
    std::size_t begin = std::string_view::npos;  // its first byte in the line, found in the second pass
    std::size_t blanks = 0;  // in front of it: the columns of a wide character cut in two
    TerminalState state;     // the state its first byte is written in
    TerminalState endState;  // and the state at its end
};

std::vector<ShownStretch> stretches;
std::vector<std::size_t> segmentWidths;

// Walks the line's text a byte at a time, applying its SGR sequences to the state in force:
// `text(at, column)` before each byte that takes a column, `segmentEnd(at, widest)` at each CR
// and the end, `sgr(begin, end)` after each SGR sequence.
template <typename Text, typename SegmentEnd, typename Sgr>
void walkLine(std::string_view line, bool utf8, Text text, SegmentEnd segmentEnd, Sgr sgr) {
    pdf_sequenceStateType state = pdf_sequenceStateType::text;
    std::size_t column = 0;
    std::size_t widest = 0;
    std::size_t sequenceStart = 0;
    for (std::size_t k = 0; k < line.size();) {
        const char c = line[k];
        bool inSequence = false;
        const pdf_sequenceStateType next = nextSequenceState(state, c, inSequence);
        if (inSequence) {
            if (state == pdf_sequenceStateType::text) sequenceStart = k;
            if (state == pdf_sequenceStateType::control && next == pdf_sequenceStateType::text && c == 'm') {
                bool styleChanged = false;
                bool colourChanged = false;
                applySgr(line.substr(sequenceStart + 2, k - sequenceStart - 2), styleChanged, colourChanged);
                sgr(sequenceStart, k + 1);
            }
            state = next;
            ++k;
            continue;
        }
        state = next;
        if (c == '\r') {
            segmentEnd(k, widest);
            column = widest = 0;
            ++k;
            continue;
        }
        if (c == backspaceByte) {
            if (column > 0) --column;
            ++k;
            continue;
        }
        text(k, column);
        std::size_t after = k + 1;
        std::size_t take = 1;
        if (utf8 && static_cast<unsigned char>(c) >= 0x80) {
            after = k;
            take = charColumns(decodeChar(line, after));
        }
        column += take;
        widest = std::max(widest, column);
        k = after;
    }
    segmentEnd(line.size(), widest);
}

}  // namespace

bool overwriteCarriageReturns(std::string_view line, bool utf8, std::string& out) {
    const std::size_t lastCr = line.rfind('\r');
    if (lastCr == std::string_view::npos) return false;
    const TerminalState before = stateNow();
    // First pass: how wide each segment is; from the last back, each wider than all after it
    // shows past their end.
    segmentWidths.clear();
    walkLine(line, utf8, [](std::size_t, std::size_t) {}, [](std::size_t, std::size_t widest) { segmentWidths.push_back(widest); },
             [](std::size_t, std::size_t) {});
    stretches.clear();
    std::size_t reach = segmentWidths.back();
    for (std::size_t j = segmentWidths.size() - 1; j-- > 0;) {
        if (segmentWidths[j] > reach) {
            stretches.push_back({j, reach, std::string_view::npos, 0, {}, {}});
            reach = segmentWidths[j];
        }
    }
    // Second pass: the sequences of the segments before the last as they come, the last segment
    // whole, then the stretches that still show, each in the state it was written in.
    setState(before);
    out.clear();
    std::size_t segment = 0;
    std::size_t pending = stretches.size();  // the stretches are found from the last one back
    walkLine(
        line, utf8,
        [&](std::size_t at, std::size_t column) {
            if (pending > 0 && stretches[pending - 1].segment == segment && column >= stretches[pending - 1].fromColumn) {
                stretches[pending - 1].begin = at;
                stretches[pending - 1].blanks = column - stretches[pending - 1].fromColumn;
                stretches[pending - 1].state = stateNow();
                --pending;
            }
        },
        [&](std::size_t, std::size_t) {
            // A stretch whose first column is the second half of a wide character shows none.
            if (pending > 0 && stretches[pending - 1].segment == segment) --pending;
            if (pending < stretches.size() && stretches[pending].segment == segment) stretches[pending].endState = stateNow();
            ++segment;
        },
        [&](std::size_t begin, std::size_t end) {
            if (segment + 1 < segmentWidths.size()) out.append(line.substr(begin, end - begin));
        });
    const TerminalState after = stateNow();
    out.append(line.substr(lastCr + 1));
    // Each stretch runs to the CR that ends its segment; a sequence in front of it where the
    // state differs from the one the text before left.
    TerminalState shown = after;
    for (const ShownStretch& s : stretches) {
        if (s.begin == std::string_view::npos) continue;
        if (!(s.state == shown)) appendState(out, s.state);
        out.append(s.blanks, ' ');
        const std::size_t end = line.find('\r', s.begin);
        out.append(line.substr(s.begin, end - s.begin));
        shown = s.endState;
    }
    if (!(shown == after)) appendState(out, after);
    setState(before);
    return true;
}

}  // namespace pdfCmd
