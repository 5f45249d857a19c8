// Byte search: sets of a few byte values found 32 or 64 bytes at a time (SSE2, or AVX2 where the
// processor has it), and fixed upper-case prefixes compared sixteen bytes at a time. The hot
// loops find line ends, special characters and tags with these instead of looking at each byte.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace byteSearch {

/// A fixed prefix of up to 16 bytes, given in upper case, that texts are tested for as by
/// StrNum::startsWithUpper, sixteen bytes at a time: tags and directives are looked for on every line.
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
    // The same set by the bytes' two halves: member k sets bit k in the entry of its low half
    // and in that of its high half, so a byte is a member when its two entries share a bit.
    // Both 16-entry tables twice, for a 32-byte shuffle.
    alignas(32) std::array<unsigned char, 32> lowHalves_{};
    alignas(32) std::array<unsigned char, 32> highHalves_{};
    std::size_t count_ = 0;
    bool wide_ = false;  // the processor has AVX2
    // Chosen for the processor and the size.
    uint32_t (*mask32_)(const ByteSet&, const char*) = nullptr;
    uint64_t (*mask64_)(const ByteSet&, const char*) = nullptr;
    friend struct ByteSetMasks;
};

/// The first byte past ASCII (128 and up) at or after `from`, or the text's size: 64 bytes at a
/// time (SSE2) or 32 while none is found, then eight, the byte found in its word from the lowest
/// high bit.
inline std::size_t firstHighByte(std::string_view text, std::size_t from) {
    std::size_t k = from;
#if defined(__SSE2__)
    for (; k + 64 <= text.size(); k += 64) {
        const auto block = [&](std::size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k + at));
        };
        const __m128i any = _mm_or_si128(_mm_or_si128(block(0), block(16)), _mm_or_si128(block(32), block(48)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
#endif
    for (; k + 32 <= text.size(); k += 32) {
        uint64_t words[4];
        std::memcpy(words, text.data() + k, 32);
        if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) != 0) break;
    }
    for (; k + 8 <= text.size(); k += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + k, 8);
        if (const uint64_t high = word & 0x8080808080808080u; high != 0) {
            return k + static_cast<std::size_t>(std::countr_zero(high)) / 8;
        }
    }
    while (k < text.size() && static_cast<unsigned char>(text[k]) < 0x80) ++k;
    return k;
}

/// True for the control characters Unicode text shows as pictures: those below 32 but tab, line
/// feed, carriage return, form feed and backspace.
inline bool isPicturedControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\b';
}

/// The first byte past ASCII or pictured control character at or after `from`, or the text's
/// size: 64 bytes at a time (SSE2).
std::size_t firstHighOrControlByte(std::string_view text, std::size_t from);

/// How many of the 16 bytes at p are past ASCII before the first that is not (16 when all are):
/// the end of a short run found without a search.
inline std::size_t highBytesAhead16(const char* p) {
    uint64_t words[2];
    std::memcpy(words, p, 16);
    const uint64_t low0 = ~words[0] & 0x8080808080808080u;
    const uint64_t low1 = ~words[1] & 0x8080808080808080u;
    if (low0 != 0) return static_cast<std::size_t>(std::countr_zero(low0)) / 8;
    return low1 != 0 ? 8 + static_cast<std::size_t>(std::countr_zero(low1)) / 8 : 16;
}

/// The members of a set in one text, found in order: each 64-byte block is compared once, however
/// many members it holds (tags and escapes can come every few bytes).
class ByteScan {
public:
    ByteScan(const ByteSet& set, std::string_view text);

    /// The offset of the first member at or after `at`, or the text's size; with `limit`, one
    /// at `limit` or past it stands for any member from there on (the text past it is not looked
    /// at yet).
    std::size_t next(std::size_t at, std::size_t limit = std::numeric_limits<std::size_t>::max()) {
        while (at < text_.size()) {
            if (at - base_ < 64) {
                const uint64_t rest = mask_ >> (at - base_);
                if (rest != 0) return at + static_cast<std::size_t>(std::countr_zero(rest));
                at = base_ + 64;
                continue;
            }
            if (at >= limit) return at;
            // The last block ends with the text, its bytes before `at` already looked at.
            base_ = text_.size() - at >= 64 ? at : text_.size() - 64;
            mask_ = set_.mask64(text_.data() + base_);
        }
        return text_.size();
    }

    /// Whether the byte is one the scan stops at.
    bool stopsAt(char c) const { return set_.contains(static_cast<unsigned char>(c)); }

private:
    const ByteSet& set_;
    std::string_view text_;
    std::size_t base_ = 0;  // the block in mask_
    uint64_t mask_ = 0;
};

/// The members of a set and the bytes past ASCII (128 and up) of one text, found in order as
/// ByteScan finds a set's, and the ends of runs past ASCII from the same 64-byte blocks: a line of
/// Unicode text is looked through once for what ends its runs of either kind.
class ByteOrHighScan {
public:
    /// With `controls` every byte below 32 stops it too.
    ByteOrHighScan(const ByteSet& set, std::string_view text, bool controls = false);

    /// The offset of the first member or byte past ASCII at or after `at`, or the text's size.
    /// Neither this nor nextAscii goes back: `at` is never before an answer's block.
    std::size_t next(std::size_t at) { return find<false>(at); }

    /// The offset of the first byte below 128 at or after `at`, or the text's size.
    std::size_t nextAscii(std::size_t at) { return find<true>(at); }

    /// A bit for each of the 64 bytes at p that is past ASCII.
    static uint64_t highBits64(const char* p);

    /// A bit for each of the 64 bytes at p that is below 32.
    static uint64_t lowBits64(const char* p);

private:
    template <bool ascii>
    std::size_t find(std::size_t at) {
        while (at < text_.size()) {
            if (at - base_ < 64) {
                const uint64_t rest = (ascii ? ~high_ : stops_) >> (at - base_);
                if (rest != 0) return std::min(at + static_cast<std::size_t>(std::countr_zero(rest)), text_.size());
                at = base_ + 64;
                continue;
            }
            // The last block ends with the text, its bytes before `at` already looked at.
            base_ = text_.size() - at >= 64 ? at : text_.size() - 64;
            high_ = highBits64(text_.data() + base_);
            stops_ = set_.mask64(text_.data() + base_) | high_ | (controls_ ? lowBits64(text_.data() + base_) : 0);
        }
        return text_.size();
    }

    const ByteSet& set_;
    std::string_view text_;
    std::size_t base_ = 0;  // the block in the masks
    uint64_t high_ = 0;     // its bytes past ASCII
    uint64_t stops_ = 0;    // those and its members
    bool controls_ = false;
};

/// What copyEscaped did: the bytes taken from the text and put out (a backslash more for each
/// escaped one), and whether it stopped before a byte below 32 or "<" (the next to take).
struct EscapedCopy {
    std::size_t taken = 0;
    std::size_t put = 0;
    bool beforeStop = false;
};

/// Copies text as a PDF string shows it, a backslash in front of each "(", ")" and "\\", 32 bytes
/// at a time where the processor has AVX2: at most `most` bytes from `from` to `out`, up to the
/// first byte below 32 or "<". It reads whole blocks (`readable` bytes may be read from `from`)
/// and writes up to 64 bytes past what it puts (`room` bytes may be written to `out`), so it
/// stops early near either end, and copies nothing without AVX2: the caller goes on byte by byte.
EscapedCopy copyEscaped(const char* from, std::size_t most, std::size_t readable, char* out, std::size_t room);

}  // namespace byteSearch
