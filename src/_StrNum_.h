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

/// A fixed prefix of up to 16 bytes, given in upper case, that texts are tested for as by
/// startsWithUpper, sixteen bytes at a time: tags and directives are looked for on every line.
class UpperPrefix {
public:
    consteval explicit UpperPrefix(std::string_view upper) : size_(upper.size()) {
        if (upper.size() > 16) throw "a prefix holds at most 16 bytes";
        for (std::size_t i = 0; i < upper.size(); ++i) {
            const char c = upper[i];
            const bool letter = c >= 'A' && c <= 'Z';
            const unsigned shift = static_cast<unsigned>(std::endian::native == std::endian::little ? i % 8 : 7 - i % 8) * 8;
            lower_[i / 8] |= uint64_t{static_cast<unsigned char>(letter ? c | 0x20 : c)} << shift;
            fold_[i / 8] |= uint64_t{letter ? 0x20u : 0u} << shift;
            keep_[i / 8] |= uint64_t{0xFF} << shift;
        }
    }

    std::size_t size() const { return size_; }

    // A byte of the text, with bit 5 set where the prefix has a letter, equals the prefix's
    // lower-case byte exactly when it is that letter in either case.
    bool begins(std::string_view text) const {
        if (text.size() < size_) return false;
        uint64_t words[2] = {};
        if (text.size() >= 16) {
            std::memcpy(words, text.data(), 16);
        } else {
            std::memcpy(words, text.data(), size_);
        }
        return (((words[0] | fold_[0]) & keep_[0]) == lower_[0]) & (((words[1] | fold_[1]) & keep_[1]) == lower_[1]);
    }

private:
    uint64_t lower_[2] = {};
    uint64_t fold_[2] = {};
    uint64_t keep_[2] = {};
    std::size_t size_;
};

/// A small set of byte values (at most 8) and a fast search for the first byte of a text in it:
/// the hot loops find line ends and special characters with it instead of looking at each byte.
// Whole cache lines of its own: the sets are read on every line by several threads, and must not
// share a line with counters that one of them keeps writing.
class alignas(64) ByteSet {
public:
    ByteSet(std::initializer_list<unsigned char> bytes);

    /// True when the byte is in the set.
    bool contains(unsigned char c) const { return member_[c]; }

    /// The first byte in [p, end) that is in the set, or end.
    const char* find(const char* p, const char* end) const;

    /// Bit k set where p[k] is in the set, for the 32 bytes from p (all of them readable).
    uint32_t mask32(const char* p) const { return mask32_(*this, p); }

    /// The same for the 64 bytes from p.
    uint64_t mask64(const char* p) const { return mask64_(*this, p); }

private:
    std::array<bool, 256> member_{};
    // Every member, repeated to fill eight places, so the search always makes eight comparisons;
    // each place holds its byte thirty-two times, ready for a 16- or 32-byte comparison.
    alignas(32) std::array<std::array<unsigned char, 32>, 8> needles_{};
    std::size_t count_ = 0;
    bool wide_ = false;  // the processor has AVX2
    // Chosen for the processor and the size.
    uint32_t (*mask32_)(const ByteSet&, const char*) = nullptr;
    uint64_t (*mask64_)(const ByteSet&, const char*) = nullptr;
    friend struct ByteSetMasks;
};

/// The members of a set in one text, found in order: each 64-byte block is compared once, however
/// many members it holds (tags and escapes can come every few bytes).
class ByteScan {
public:
    ByteScan(const ByteSet& set, std::string_view text);

    /// The offset of the first member at or after `at`, or the text's size.
    std::size_t next(std::size_t at) {
        while (at < text_.size()) {
            if (at - base_ < 64) {
                const uint64_t rest = mask_ >> (at - base_);
                if (rest != 0) return at + static_cast<std::size_t>(std::countr_zero(rest));
                at = base_ + 64;
                continue;
            }
            // The last block ends with the text, its bytes before `at` already looked at.
            base_ = text_.size() - at >= 64 ? at : text_.size() - 64;
            mask_ = set_.mask64(text_.data() + base_);
        }
        return text_.size();
    }

private:
    const ByteSet& set_;
    std::string_view text_;
    std::size_t base_ = 0;  // the block in mask_
    uint64_t mask_ = 0;
};

/// Compact build only: num/den (between 0 and 1) with one decimal digit, trailing "0" and "." removed,
/// an empty result becoming "0" (so 1/2 gives "0.5", 1 gives "1").
std::string oneDecimalText(uint32_t num, uint32_t den);

}  // namespace StrNum
