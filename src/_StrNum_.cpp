/*
 * Cuts, pads, trims and repeats byte strings and converts numbers to and from text. The compact
 * build's 255-character limit is settled at compile time, so in the full build the cutting helpers
 * leave a text whole. Number writing goes through appendNumber: numberText pads its digits with
 * blanks, and zeroFilledNumber turns those blanks into zeros. The two readers report no errors:
 * textToNumber answers 0 for bad input, while hexValue computes a value from whatever bytes it
 * gets.
 */
#include "_StrNum_.h"

#include <algorithm>
#include <charconv>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace StrNum {

void fitText(std::string& text) {
    if constexpr (compactBuild) {
        if (text.size() > compactTextLimit) text.resize(compactTextLimit);
    }
}

// Steps over one whole character at a time and stops before the first that would pass `most`. With
// `ab\051c` and a most of 5, the escape would end at 6, so the result is 2.
std::size_t wholeEscapedPrefix(std::string_view escaped, std::size_t most) {
    std::size_t at = 0;
    while (at < escaped.size()) {
        std::size_t unit = 1;
        if (escaped[at] == '\\') {
            unit = 2;
            // An octal escape may have one to three digits, so the unit grows only while octal
            // digits follow; any other escape stays at two bytes.
            while (unit < 4 && at + unit < escaped.size() && escaped[at + 1] >= '0' && escaped[at + 1] <= '7' &&
                   escaped[at + unit] >= '0' && escaped[at + unit] <= '7') {
                ++unit;
            }
        }
        if (at + unit > most) break;
        at += unit;
    }
    // A lone backslash at the very end still counts as two bytes, which can carry `at` one past
    // the text.
    return std::min(at, escaped.size());
}

std::string fitted(std::string_view text) {
    if constexpr (compactBuild) {
        if (text.size() > compactTextLimit) text = text.substr(0, compactTextLimit);
    }
    return std::string(text);
}

void appendFitted(std::string& text, std::string_view more) {
    if constexpr (compactBuild) {
        // A text already at or over the limit leaves no room; testing first keeps the unsigned
        // subtraction from wrapping.
        const std::size_t room = text.size() < compactTextLimit ? compactTextLimit - text.size() : 0;
        if (more.size() > room) more = more.substr(0, room);
    }
    text.append(more);
}

std::string repeatText(std::string_view text, uint16_t count) {
    const std::size_t times = count == 0 ? 1 : count;
    std::string result;
    result.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) result.append(text);
    fitText(result);
    return result;
}

void appendNumber(std::string& out, uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of space.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

std::string numberText(uint64_t value, uint16_t width) {
    std::string digits;
    appendNumber(digits, value);
    if (digits.size() >= width) return digits;
    return std::string(width - digits.size(), ' ') + digits;
}

std::string zeroFilledNumber(uint64_t value, uint16_t width) {
    std::string text = numberText(value, width);
    // Padding stands only in front, so the first digit ends the loop: 7 at width 3 goes from two
    // blanks and "7" to "007".
    for (char& c : text) {
        if (c != ' ') break;
        c = '0';
    }
    return text;
}

namespace {

int digitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

int32_t textToNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    // The sign comes before the base mark, so "-$10" reads as -16.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (!compactBuild) {
        if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
            base = 16;
            ++i;
        }
    }
    if (i == text.size()) return 0;
    // The magnitude may reach 2^31 only for a negative number.
    const int64_t limit = negative ? int64_t{1} << 31 : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(static_cast<unsigned char>(text[i]));
        if (d < 0 || d >= base) return 0;
        value = value * base + d;
        // Checking after every digit keeps value small enough that the next multiplication cannot
        // overflow 64 bits, however long the text.
        if (value > limit) return 0;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

uint16_t hexValue(std::string_view text) {
    // Four characters: the text zero-filled in front when shorter, its first four when longer.
    const std::string_view digits = trimText(text);
    const std::size_t pad = digits.size() < 4 ? 4 - digits.size() : 0;
    unsigned result = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const unsigned char c = static_cast<unsigned char>(k < pad ? '0' : upperChar(digits[k - pad]));
        // Other characters give values above 15 that carry into the higher digits: "1G" yields 1 *
        // 16 + 16 = 32.
        const unsigned digit = (c >= '0' && c <= '9') || c == ' ' ? static_cast<uint8_t>(c - 48)
                                                                  : static_cast<uint8_t>(c - 55);
        result = result * 16 + digit;
    }
    return static_cast<uint16_t>(result);
}

std::string centreText(std::string_view text, uint16_t width, std::string_view fill) {
    // An empty fill would make the division below divide by zero.
    if (fill.empty()) fill = " ";
    std::size_t field = width;
    // A compact text cannot grow past 255 characters, so adding fill would never reach a wider
    // field: the centring stops at 255 characters and centres within that.
    if constexpr (compactBuild) {
        if (field > compactTextLimit) field = compactTextLimit;
    }
    if (text.size() >= field) return std::string(text.substr(0, field));
    // Counts whole fills, rounded up. For "abc" in 8 with "*" that is 5, of which 3 go in front:
    // "***abc**".
    const std::size_t additions = (field - text.size() + fill.size() - 1) / fill.size();
    const std::size_t front = (additions + 1) / 2;
    std::string result;
    result.reserve(text.size() + additions * fill.size());
    for (std::size_t k = 0; k < front; ++k) result.append(fill);
    result.append(text);
    for (std::size_t k = front; k < additions; ++k) result.append(fill);
    // A fill of several characters can overshoot the field, so the surplus is cut from the end.
    result.resize(field);
    return result;
}

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view trimLeft(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(i);
}

std::string_view trimRight(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && isBlank(static_cast<unsigned char>(text[n - 1]))) --n;
    return text.substr(0, n);
}

std::string_view trimText(std::string_view text) { return trimRight(trimLeft(text)); }

std::string upperCaseText(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upperChar(c);
    return result;
}

// den must not be 0. Adding den before dividing by twice den rounds halves up: 1/20 gives 40 / 40,
// one tenth.
std::string oneDecimalText(uint32_t num, uint32_t den) {
    // Tenths rounded to nearest, computed exactly from the fraction.
    const uint64_t tenths = (uint64_t{num} * 20 + den) / (uint64_t{den} * 2);
    std::string text;
    appendNumber(text, tenths / 10);
    text += '.';
    appendNumber(text, tenths % 10);
    while (!text.empty() && (text.back() == '0' || text.back() == '.')) text.pop_back();
    // A fraction that rounds to no tenths, such as 1/30, is written "0.0" and stripped to nothing
    // by the loop.
    if (text.empty()) text.push_back('0');
    return text;
}

}  // namespace StrNum
