#include "terminalText.h"

#include <array>
#include <string>

#include "styler.h"

namespace pdfCmd {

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

void applySgr(std::string_view parameters, bool& styleChanged, bool& colourChanged) {
    const uint16_t styleBefore = fontStyle;
    const pdf_colourType colourBefore = currentColour;
    std::size_t count = 0;
    const std::array<unsigned, 32> n = sgrNumbers(parameters, count);
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned p = n[k];
        if (p == 0) {
            fontStyle = 0;
            currentColour = {};
        } else if (p == 1) {
            fontStyle = static_cast<uint16_t>(fontStyle | 1);
        } else if (p == 2 || p == 22) {
            // Faint is printed at normal weight: paper has no dimmer black.
            fontStyle = static_cast<uint16_t>(fontStyle & ~1);
        } else if (p == 3) {
            fontStyle = static_cast<uint16_t>(fontStyle | 2);
        } else if (p == 23) {
            fontStyle = static_cast<uint16_t>(fontStyle & ~2);
        } else if (p >= 30 && p <= 37) {
            currentColour = paletteColour(p - 30);
        } else if (p >= 90 && p <= 97) {
            currentColour = paletteColour(p - 90 + 8);
        } else if (p == 39) {
            currentColour = {};
        } else if (p == 38 || p == 48) {
            // An extended colour: 5;n or 2;r;g;b. A background one is read and dropped.
            pdf_colourType colour = currentColour;
            if (k + 2 < count && n[k + 1] == 5) {
                colour = colour256(n[k + 2]);
                k += 2;
            } else if (k + 4 < count && n[k + 1] == 2) {
                colour = {component(n[k + 2]), component(n[k + 3]), component(n[k + 4])};
                k += 4;
            } else {
                k = count;
            }
            if (p == 38) currentColour = colour;
        }
        // Anything else (background colours, underline, blink, inverse, ...) is dropped.
    }
    styleChanged = fontStyle != styleBefore;
    colourChanged = !(currentColour == colourBefore);
}

}  // namespace pdfCmd
