// Text and number helpers shared by every part of the converter.
//
// Texts are byte strings: bytes 128 to 255 are ordinary characters and pass
// through untouched. None of these functions keeps state or fails.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

// The compact build (the 16-bit system's limits) is the same sources compiled
// with PRESTAL_COMPACT=1.
#ifndef PRESTAL_COMPACT
#define PRESTAL_COMPACT 0
#endif

namespace StrNum {

/// True in the compact build, where every text holds at most 255 characters.
inline constexpr bool compactBuild = PRESTAL_COMPACT != 0;

/// Longest text of the compact build.
inline constexpr std::size_t compactTextLimit = 255;

/// Cuts a text to what this build's texts hold (255 characters in the compact build, no limit otherwise).
void fitText(std::string& text);

/// The length of the longest start of an escaped PDF string body, at most `most` bytes, that
/// ends between whole characters: never inside "\x" or the octal escape "\ddd".
std::size_t wholeEscapedPrefix(std::string_view escaped, std::size_t most);

/// The text cut as by fitText.
std::string fitted(std::string_view text);

/// Appends to a text, keeping it within this build's text limit.
void appendFitted(std::string& text, std::string_view more);

/// True for the characters that trims remove: codes 0 to 32 (compact build: blank and tab only).
inline bool isBlank(unsigned char c) {
    if constexpr (compactBuild) {
        return c == ' ' || c == '\t';
    } else {
        return c <= 32;
    }
}

/// The text written count times in a row; a count of 0 gives the text once.
std::string repeatText(std::string_view text, uint16_t count);

/// The value in decimal, blank-filled in front to at least width characters; never cut.
std::string numberText(uint64_t value, uint16_t width = 0);

/// Appends the value in plain decimal (no sign, blanks or leading zeros).
void appendNumber(std::string& out, uint64_t value);

/// The value in decimal, zero-filled in front to at least width characters.
std::string zeroFilledNumber(uint64_t value, uint16_t width);

/// Reads a whole text as a signed 32-bit integer (decimal, or hexadecimal after "$" and, in the
/// full build, "0x", "0X", "x" or "X"); 0 for anything that is not exactly such a number.
int32_t textToNumber(std::string_view text);

/// Up to four hexadecimal digits, read without validation (trimmed, upper-cased, zero-padded in front).
uint16_t hexValue(std::string_view text);

/// The text centred in a field of width characters with the fill text (empty counts as one blank),
/// the odd fill in front; a longer text loses its end. In the compact build the field is at most
/// 255 characters wide.
std::string centreText(std::string_view text, uint16_t width, std::string_view fill);

/// The text without blanks at both ends, at the start, or at the end.
std::string_view trimText(std::string_view text);
std::string_view trimLeft(std::string_view text);
std::string_view trimRight(std::string_view text);

/// The text with a to z turned into A to Z; nothing else changes.
std::string upperCaseText(std::string_view text);

/// The ASCII upper-case letter for a lower-case one; every other byte unchanged.
inline char upperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// ASCII letter-case-insensitive comparison of two texts.
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperChar(a[i]) != upperChar(b[i])) return false;
    }
    return true;
}

/// ASCII letter-case-insensitive comparison with a text given in upper case.
inline bool equalsUpper(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (upperChar(text[i]) != upper[i]) return false;
    }
    return true;
}

/// True when the text begins with the upper-case prefix, letters compared without regard to case.
inline bool startsWithUpper(std::string_view text, std::string_view upperPrefix) {
    return text.size() >= upperPrefix.size() && equalsUpper(text.substr(0, upperPrefix.size()), upperPrefix);
}

/// Compact build only: num/den (between 0 and 1) with one decimal digit, trailing "0" and "." removed,
/// an empty result becoming "0" (so 1/2 gives "0.5", 1 gives "1").
std::string oneDecimalText(uint32_t num, uint32_t den);

}  // namespace StrNum
