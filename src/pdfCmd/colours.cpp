/*
 * Keeps the colour in force for styled text and a stack of the colours it replaced, and writes
 * colours as content stream operators. pushColour saves before it parses, popColour restores, and
 * a colour's text is joined from componentText's table. The state and the kept texts are plain
 * statics without a lock, so calls must not overlap between threads.
 */
#include "colours.h"

#include <array>

#include "../_StrNum_.h"

namespace pdfCmd {

namespace {

pdf_colourType colourInForce;
// The saved colours of the colour tags still open, oldest first.
std::vector<pdf_colourType> colourStack;

}  // namespace

pdf_colourType currentColour() { return colourInForce; }

// Leaves the stack alone: a colour set between a push and its pop is lost when the pop restores
// the saved one.
void setColour(const pdf_colourType& colour) { colourInForce = colour; }

std::size_t savedColours() { return colourStack.size(); }

namespace {

struct NamedColour {
    std::string_view name;
    pdf_colourType colour;
};

constexpr std::array<NamedColour, 14> namedColours = {{
    {"RED", {255, 0, 0}},
    {"GREEN", {0, 255, 0}},
    {"BLUE", {0, 0, 255}},
    {"BLACK", {0, 0, 0}},
    {"WHITE", {255, 255, 255}},
    {"YELLOW", {255, 255, 0}},
    {"CYAN", {0, 255, 255}},
    {"GRAY", {128, 128, 128}},
    {"BROWN", {128, 0, 0}},
    {"LTRED", {255, 64, 64}},
    {"LTGREEN", {128, 255, 128}},
    {"LTBLUE", {64, 64, 255}},
    {"MAGENTA", {255, 0, 255}},
    {"ORANGE", {255, 128, 0}},
}};

const std::string noText;

std::string computeComponentText(uint8_t k) {
    if (k == 0) return "0";
    if (k == 255) return "1";
    if constexpr (StrNum::compactBuild) {
        std::string text = StrNum::oneDecimalText(k, 255);
        if (text.size() > 1 && text[0] == '0') text.erase(0, 1);
        return text;
    } else {
        // Long division of k by 255 up to the 16th significant digit, then rounded to 15: exact,
        // and independent of floating point and locale.
        std::string digits;
        // Leading zeros are not significant: 1/255 = .0039... has its first significant digit at
        // index 2, so 18 digits are made.
        std::size_t firstSignificant = std::string::npos;
        unsigned rest = k;
        while (firstSignificant == std::string::npos || digits.size() - firstSignificant < 16) {
            rest *= 10;
            // The remainder stays below 255, so this is a single digit, 0 to 9.
            const unsigned digit = rest / 255;
            rest %= 255;
            if (firstSignificant == std::string::npos && digit != 0) firstSignificant = digits.size();
            digits += static_cast<char>('0' + digit);
        }
        const bool roundUp = digits.back() >= '5';
        digits.pop_back();
        // Carries leftwards through nines. For k = 64 the digits 2509803921568627 lose the 7, the
        // 2 before it becomes 3, and the text is ".250980392156863".
        for (std::size_t at = digits.size(); roundUp && at-- > 0;) {
            if (digits[at] != '9') {
                ++digits[at];
                break;
            }
            digits[at] = '0';
        }
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        return "." + digits;
    }
}

}  // namespace

const std::string& componentText(uint8_t k) {
    // 256 texts, worked out once: colour tags come on every line of some inputs.
    static const std::array<std::string, 256> texts = [] {
        std::array<std::string, 256> all;
        // The counter is wider than uint8_t, which would wrap at 255 and never end the loop.
        for (unsigned k = 0; k < all.size(); ++k) all[k] = computeComponentText(static_cast<uint8_t>(k));
        return all;
    }();
    return texts[k];
}

const std::string& colourText() { return colourText(colourInForce); }

const std::string& colourText(const pdf_colourType& c) {
    // The last colours used, each in its place of a small table: a document uses few colours,
    // and their texts are put together once.
    struct Kept {
        // No colour has this key, as real ones fit in 24 bits; 0 would pass for black with an
        // empty text.
        uint32_t key = 0xFFFFFFFF;
        std::string text;
    };
    static std::array<Kept, 64> kept;
    const uint32_t key = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
    // The top 6 bits of the wrapped product pick place 0 to 63. Colours sharing a place overwrite
    // each other's text, so a returned reference should be used before another colour's text is
    // asked for.
    Kept& place = kept[(key * 2654435761u) >> 26];
    if (place.key != key) {
        place.key = key;
        std::string& text = place.text;
        text = componentText(c.r);
        text += ' ';
        text += componentText(c.g);
        text += ' ';
        text += componentText(c.b);
        text += " rg";
    }
    return place.text;
}

const std::string& pushColour(std::string_view value) {
    // Saved even when the value turns out unknown or empty, which leaves the colour unchanged, so
    // that each closing tag has its own entry to pop.
    colourStack.push_back(colourInForce);
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (!value.empty() && value.front() == '#') {
        const auto component = [&](std::size_t at) {
            // "#FF8000" is read as "FF", "80" and "00". The bounds test keeps substr from throwing
            // on a short value.
            return static_cast<uint8_t>(StrNum::hexValue(at < value.size() ? value.substr(at, 2) : std::string_view()));
        };
        colourInForce = {component(1), component(3), component(5)};
    } else {
        const char first = value.empty() ? '\0' : StrNum::upperChar(value.front());
        for (const NamedColour& named : namedColours) {
            if (named.name.front() == first && StrNum::equalsUpper(value, named.name)) {
                colourInForce = named.colour;
                break;
            }
        }
    }
    return colourText();
}

const std::string& popColour() {
    if (colourStack.empty()) return noText;
    colourInForce = colourStack.back();
    colourStack.pop_back();
    return colourText();
}

// The kept texts stay, since they depend on the colour alone.
void resetColours() {
    colourInForce = {};
    colourStack.clear();
    colourStack.shrink_to_fit();
}

}  // namespace pdfCmd
