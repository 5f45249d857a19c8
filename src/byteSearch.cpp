#include "byteSearch.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace byteSearch {

namespace {

// Sets are made during static initialisation, possibly before the processor model is filled in:
// fill it first.
bool processorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has AVX2 (asked once), thirty-two bytes at a time: each byte's two halves
// look up their entries (one shuffle each) and the byte is a member when the entries share a
// bit, whatever the set's size.
__attribute__((target("avx2"))) inline __m256i membersWide(const std::array<unsigned char, 32>& lowHalves,
                                                           const std::array<unsigned char, 32>& highHalves, __m256i block) {
    const __m256i halfMask = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(lowHalves.data())),
                                            _mm256_and_si256(block, halfMask));
    const __m256i high = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(highHalves.data())),
                                             _mm256_and_si256(_mm256_srli_epi16(block, 4), halfMask));
    return _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
}

// Bit k set where byte k of the block is not a member.
__attribute__((target("avx2"))) inline uint32_t othersWide(const std::array<unsigned char, 32>& lowHalves,
                                                           const std::array<unsigned char, 32>& highHalves, const char* p) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return static_cast<uint32_t>(_mm256_movemask_epi8(membersWide(lowHalves, highHalves, block)));
}

__attribute__((target("avx2"))) const char* findWide(const std::array<unsigned char, 32>& lowHalves,
                                                      const std::array<unsigned char, 32>& highHalves, const char* p,
                                                      const char* end) {
    while (end - p >= 32) {
        const uint32_t mask = ~othersWide(lowHalves, highHalves, p);
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 32;
    }
    if (p == end) return end;
    // The last bytes: one more block that ends at `end`, its first bytes (already looked at)
    // masked off.
    const std::size_t seen = static_cast<std::size_t>(32 - (end - p));
    const uint32_t mask = ~othersWide(lowHalves, highHalves, end - 32) >> seen;
    return mask != 0 ? p + __builtin_ctz(mask) : end;
}
#endif

}  // namespace

// The block comparisons, one of which each set takes at its construction.
struct ByteSetMasks {
#if defined(__x86_64__) && defined(__GNUC__)
    __attribute__((target("avx2"))) static uint32_t wide(const ByteSet& set, const char* p) {
        return ~othersWide(set.lowHalves_, set.highHalves_, p);
    }
    __attribute__((target("avx2"))) static uint64_t wide64(const ByteSet& set, const char* p) {
        const uint64_t others = othersWide(set.lowHalves_, set.highHalves_, p) |
                                uint64_t{othersWide(set.lowHalves_, set.highHalves_, p + 32)} << 32;
        return ~others;
    }
#endif
    static uint32_t narrow(const ByteSet& set, const char* p) {
#if defined(__SSE2__)
        const auto half = [&](const char* q) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            __m128i hit = _mm_setzero_si128();
            for (std::size_t k = 0; k < set.needles_.size(); ++k) {
                const __m128i n = _mm_load_si128(reinterpret_cast<const __m128i*>(set.needles_[k].data()));
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, n));
            }
            return static_cast<uint32_t>(_mm_movemask_epi8(hit));
        };
        return set.count_ == 0 ? 0 : half(p) | half(p + 16) << 16;
#else
        uint32_t mask = 0;
        for (unsigned k = 0; k < 32; ++k) {
            if (set.member_[static_cast<unsigned char>(p[k])]) mask |= uint32_t{1} << k;
        }
        return mask;
#endif
    }

    static uint64_t narrow64(const ByteSet& set, const char* p) { return narrow(set, p) | uint64_t{narrow(set, p + 32)} << 32; }

    static void choose(ByteSet& set) {
        set.mask32_ = narrow;
        set.mask64_ = narrow64;
#if defined(__x86_64__) && defined(__GNUC__)
        if (set.wide_ && set.count_ > 0) {
            set.mask32_ = wide;
            set.mask64_ = wide64;
        }
#endif
    }
};

ByteSet::ByteSet(std::initializer_list<unsigned char> bytes) : wide_(processorHasAvx2()) {
    for (const unsigned char c : bytes) {
        if (member_[c] || count_ == needles_.size()) continue;
        member_[c] = true;
        for (const std::size_t half : {std::size_t{0}, std::size_t{16}}) {
            lowHalves_[half + (c & 0x0F)] |= static_cast<unsigned char>(1u << count_);
            highHalves_[half + (c >> 4)] |= static_cast<unsigned char>(1u << count_);
        }
        needles_[count_++].fill(c);
    }
    for (std::size_t k = count_; k < needles_.size() && count_ > 0; ++k) needles_[k] = needles_[0];
    ByteSetMasks::choose(*this);
}

ByteScan::ByteScan(const ByteSet& set, std::string_view text) : set_(set), text_(text) {
    if (text.size() >= 64) {
        mask_ = set.mask64(text.data());
        return;
    }
    // Shorter texts: two 32-byte blocks that overlap, or byte by byte below 32.
    if (text.size() >= 32) {
        const std::size_t second = text.size() - 32;
        mask_ = set.mask32(text.data()) | uint64_t{set.mask32(text.data() + second)} << second;
        return;
    }
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (set.contains(static_cast<unsigned char>(text[k]))) mask_ |= uint64_t{1} << k;
    }
}

const char* ByteSet::find(const char* p, const char* end) const {
    if (count_ == 0) return end;
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide_ && end - p >= 32) return findWide(lowHalves_, highHalves_, p, end);
#endif
#if defined(__SSE2__)
    // Sixteen bytes at a time: compare with every member at once and take the first hit.
    if (end - p >= 16) {
        const auto needle = [&](std::size_t k) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(needles_[k].data()));
        };
        const __m128i n0 = needle(0), n1 = needle(1), n2 = needle(2), n3 = needle(3);
        const __m128i n4 = needle(4), n5 = needle(5), n6 = needle(6), n7 = needle(7);
        do {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i a = _mm_or_si128(_mm_cmpeq_epi8(block, n0), _mm_cmpeq_epi8(block, n1));
            const __m128i b = _mm_or_si128(_mm_cmpeq_epi8(block, n2), _mm_cmpeq_epi8(block, n3));
            const __m128i c = _mm_or_si128(_mm_cmpeq_epi8(block, n4), _mm_cmpeq_epi8(block, n5));
            const __m128i d = _mm_or_si128(_mm_cmpeq_epi8(block, n6), _mm_cmpeq_epi8(block, n7));
            const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
            if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
            p += 16;
        } while (end - p >= 16);
    }
#endif
    while (p != end && !member_[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

ByteOrHighScan::ByteOrHighScan(const ByteSet& set, std::string_view text, bool controls)
    : set_(set), text_(text), controls_(controls) {
    if (text.size() >= 64) {
        high_ = highBits64(text.data());
        stops_ = set.mask64(text.data()) | high_ | (controls ? lowBits64(text.data()) : 0);
        return;
    }
    // A shorter text is one block, its bits past the text's end clear.
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c >= 0x80) high_ |= uint64_t{1} << k;
        if (c >= 0x80 || set.contains(c) || (controls && c < 0x20)) stops_ |= uint64_t{1} << k;
    }
}

uint64_t ByteOrHighScan::lowBits64(const char* p) {
#if defined(__SSE2__)
    // A byte below 32 is left as it is by the unsigned minimum with 31.
    const __m128i most = _mm_set1_epi8(0x1F);
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, most), block);
        mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(low))} << (16 * k);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        if (static_cast<unsigned char>(p[k]) < 0x20) mask |= uint64_t{1} << k;
    }
    return mask;
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
// Where AVX2 is there: the first 64-byte block from `k` that may hold a byte past ASCII or a
// control character other than a tab or line end (the search below settles which).
__attribute__((target("avx2"))) std::size_t skipPlainWide(std::string_view text, std::size_t k) {
    const __m256i most = _mm256_set1_epi8(0x1F);
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    const __m256i carriageReturn = _mm256_set1_epi8('\r');
    const __m256i tab = _mm256_set1_epi8('\t');
    for (; k + 64 <= text.size(); k += 64) {
        __m256i any = _mm256_setzero_si256();
        for (std::size_t half = 0; half < 64; half += 32) {
            const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + k + half));
            const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(block, most), block);
            const __m256i kept =
                _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(block, lineFeed), _mm256_cmpeq_epi8(block, tab)),
                                _mm256_cmpeq_epi8(block, carriageReturn));
            any = _mm256_or_si256(any, _mm256_or_si256(block, _mm256_andnot_si256(kept, low)));
        }
        if (_mm256_movemask_epi8(any) != 0) break;
    }
    return k;
}
#endif

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// For each set of escaped bytes among eight, the shuffle that spreads them out: output byte j
// takes input byte i (0 to 7), or lane 8, which holds a backslash, in front of an escaped one.
struct EscapeShuffles {
    alignas(16) unsigned char lanes[256][16] = {};
    constexpr EscapeShuffles() {
        for (int set = 0; set < 256; ++set) {
            int j = 0;
            for (int i = 0; i < 8; ++i) {
                if ((set >> i) & 1) lanes[set][j++] = 8;
                lanes[set][j++] = static_cast<unsigned char>(i);
            }
            while (j < 16) lanes[set][j++] = 0x80;
        }
    }
};
constexpr EscapeShuffles escapeShuffles;

// Eight bytes (the low half of `eight`, its high half backslashes) spread around their escapes
// at `out`; where the next eight go.
__attribute__((target("avx2,popcnt"))) inline char* spreadEight(char* out, __m128i eight, unsigned escaped) {
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(escapeShuffles.lanes[escaped]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(eight, lanes));
    return out + 8 + _mm_popcnt_u32(escaped);
}

__attribute__((target("avx2,popcnt,bmi"))) EscapedCopy copyEscapedWide(const char* from, std::size_t most,
                                                                        std::size_t readable, char* out,
                                                                        std::size_t room) {
    const __m256i open = _mm256_set1_epi8('(');
    const __m256i close = _mm256_set1_epi8(')');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i lessThan = _mm256_set1_epi8('<');
    const __m256i controls = _mm256_set1_epi8(0x1F);
    const __m128i backslashes = _mm_set1_epi8('\\');
    // Blocks are taken while 32 bytes can be read and the room holds twice what is taken and 64
    // bytes more (no byte puts more than two).
    if (readable < 32 || room < 64) return {};
    const std::size_t last = std::min({most, readable - 32, (room - 64) / 2});
    std::size_t taken = 0;
    char* put = out;
    for (;;) {
        if (taken > last || taken == most) return {taken, static_cast<std::size_t>(put - out), false};
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + taken));
        const __m256i escapedBytes = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, open), _mm256_cmpeq_epi8(v, close)),
                                                     _mm256_cmpeq_epi8(v, backslash));
        const __m256i stopBytes =
            _mm256_or_si256(_mm256_cmpeq_epi8(v, lessThan), _mm256_cmpeq_epi8(_mm256_min_epu8(v, controls), v));
        const auto escaped = static_cast<uint32_t>(_mm256_movemask_epi8(escapedBytes));
        auto stops = static_cast<uint32_t>(_mm256_movemask_epi8(stopBytes));
        // The end of what may be taken stops it like a stop byte.
        if (most - taken < 32) stops |= uint32_t{1} << (most - taken);
        if (escaped == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(put), v);
            if (stops == 0) {
                taken += 32;
                put += 32;
                continue;
            }
            const auto take = static_cast<std::size_t>(_tzcnt_u32(stops));
            return {taken + take, static_cast<std::size_t>(put - out) + take, taken + take < most};
        }
        const __m128i low = _mm256_castsi256_si128(v);
        const __m128i high = _mm256_extracti128_si256(v, 1);
        char* const start = put;
        put = spreadEight(put, _mm_unpacklo_epi64(low, backslashes), escaped & 0xFF);
        put = spreadEight(put, _mm_unpackhi_epi64(low, backslashes), (escaped >> 8) & 0xFF);
        put = spreadEight(put, _mm_unpacklo_epi64(high, backslashes), (escaped >> 16) & 0xFF);
        put = spreadEight(put, _mm_unpackhi_epi64(high, backslashes), escaped >> 24);
        if (stops == 0) {
            taken += 32;
            continue;
        }
        // The bytes before the stop: what was put for them stands.
        const auto take = static_cast<std::size_t>(_tzcnt_u32(stops));
        const auto below = static_cast<std::size_t>(_mm_popcnt_u32(escaped & ((uint32_t{1} << take) - 1)));
        return {taken + take, static_cast<std::size_t>(start - out) + take + below, taken + take < most};
    }
}

// The block copy counts and finds bits with POPCNT and TZCNT too, which a virtual machine may
// leave out beside AVX2 (asked after processorHasAvx2 has filled in the processor model).
const bool wideEscapes =
    processorHasAvx2() && __builtin_cpu_supports("popcnt") != 0 && __builtin_cpu_supports("bmi") != 0;
#endif

}  // namespace

EscapedCopy copyEscaped(const char* from, std::size_t most, std::size_t readable, char* out, std::size_t room) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (wideEscapes) return copyEscapedWide(from, most, readable, out, room);
#endif
    (void)from, (void)most, (void)readable, (void)out, (void)room;
    return {};
}

std::size_t firstHighOrControlByte(std::string_view text, std::size_t from) {
    std::size_t k = from;
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasAvx2()) k = skipPlainWide(text, k);
#endif
#if defined(__SSE2__)
    // Every line has its line end and many a tab: those are left out 64 bytes at a time, the
    // rarer form feeds and backspaces where one is found.
    const __m128i most = _mm_set1_epi8(0x1F);
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    const auto stops = [&](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, most), block);
        const __m128i kept = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, lineFeed), _mm_cmpeq_epi8(block, tab)),
                                          _mm_cmpeq_epi8(block, carriageReturn));
        return _mm_or_si128(block, _mm_andnot_si128(kept, low));
    };
    while (k + 64 <= text.size()) {
        const __m128i a = stops(k);
        const __m128i b = stops(k + 16);
        const __m128i c = stops(k + 32);
        const __m128i d = stops(k + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) {
            k += 64;
            continue;
        }
        const uint64_t mask = uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(a))} |
                              uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(b))} << 16 |
                              uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(c))} << 32 |
                              uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(d))} << 48;
        for (uint64_t rest = mask; rest != 0; rest &= rest - 1) {
            const std::size_t at = k + static_cast<std::size_t>(std::countr_zero(rest));
            const auto byte = static_cast<unsigned char>(text[at]);
            if (byte >= 0x80 || isPicturedControl(byte)) return at;
        }
        k += 64;
    }
    // A short text (a run of the general loop's) sixteen bytes at a time.
    for (; k + 16 <= text.size(); k += 16) {
        for (auto rest = static_cast<unsigned>(_mm_movemask_epi8(stops(k))); rest != 0; rest &= rest - 1) {
            const std::size_t at = k + static_cast<std::size_t>(std::countr_zero(rest));
            const auto byte = static_cast<unsigned char>(text[at]);
            if (byte >= 0x80 || isPicturedControl(byte)) return at;
        }
    }
#endif
    while (k < text.size()) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c >= 0x80 || isPicturedControl(c)) return k;
        ++k;
    }
    return k;
}

uint64_t ByteOrHighScan::highBits64(const char* p) {
#if defined(__SSE2__)
    // The sign bits of four 16-byte blocks are the high bits wanted.
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(block))} << (16 * k);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        if (static_cast<unsigned char>(p[k]) >= 0x80) mask |= uint64_t{1} << k;
    }
    return mask;
#endif
}

}  // namespace byteSearch
