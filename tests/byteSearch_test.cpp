#include "byteSearch.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "_StrNum_.h"
#include "testSupport.h"

using namespace byteSearch;

// The block searches (16 and 32 bytes, the overlapped last block) against a byte-by-byte search,
// for every length up to a few blocks and a hit at every place, with small and large sets.
TEST(ByteSet, FindsTheFirstMemberWhereverItLies) {
    // Sets of every size the searches treat apart (up to 4, 6 and 8 members), each member in turn
    // as the byte to find, at every place of short and long ranges.
    const std::string members = "\r\n\t\f()\\<";
    const byteSearch::ByteSet sets[] = {
        {'\r'},
        {'\r', '\n'},
        {'\r', '\n', '\t'},
        {'\r', '\n', '\t', '\f'},
        {'\r', '\n', '\t', '\f', '('},
        {'\r', '\n', '\t', '\f', '(', ')'},
        {'\r', '\n', '\t', '\f', '(', ')', '\\'},
        {'\r', '\n', '\t', '\f', '(', ')', '\\', '<'},
    };
    for (std::size_t size = 1; size <= members.size(); ++size) {
        const byteSearch::ByteSet& set = sets[size - 1];
        for (std::size_t m = 0; m < size; ++m) {
            const char member = members[m];
            for (std::size_t length = 0; length <= 100; ++length) {
                for (std::size_t hit = 0; hit <= length; ++hit) {
                    std::string text(length + 40, 'x');  // bytes after the range are members: never seen
                    for (std::size_t i = length; i < text.size(); ++i) text[i] = member;
                    if (hit < length) text[hit] = member;
                    const char* begin = text.data() + 3 * (hit % 2);  // odd starts, too
                    const char* end = text.data() + length;
                    if (begin > end) continue;
                    const char* expected = begin;
                    while (expected != end && !set.contains(static_cast<unsigned char>(*expected))) ++expected;
                    ASSERT_EQ(set.find(begin, end), expected)
                        << "set of " << size << ", member " << m << ", length " << length << ", hit " << hit;
                }
            }
        }
    }
}

// The block masks against the set's own table for every byte value at every place of a block:
// sets whose members share halves with each other and with bytes outside them (NUL, bytes past
// ASCII), of every size.
TEST(ByteSet, MasksMarkExactlyTheMembers) {
    const byteSearch::ByteSet sets[] = {
        {'\n'},
        {'\r', '\n', 26},
        {'(', ')', '\\', '\r', '\n', '\t', 26, '<'},
        {0x00, 0x80, 0xFF, 0x0F, 0xF0},
        {0x21, 0x12, 0x22, 0x11},
        {0xE2, 0xEF, 0xC2, 0x2E, 0x1E, 0x2C, 0xCC, 0x7F},
    };
    for (const byteSearch::ByteSet& set : sets) {
        for (unsigned shift = 0; shift < 256; ++shift) {
            char block[64];
            for (unsigned k = 0; k < 64; ++k) block[k] = static_cast<char>((k * 37 + shift * 5) & 0xFF);
            uint64_t expected = 0;
            for (unsigned k = 0; k < 64; ++k) {
                if (set.contains(static_cast<unsigned char>(block[k]))) expected |= uint64_t{1} << k;
            }
            ASSERT_EQ(set.mask64(block), expected) << "shift " << shift;
            ASSERT_EQ(set.mask32(block + 32), static_cast<uint32_t>(expected >> 32)) << "shift " << shift;
            const char* first = block + (expected == 0 ? 64 : std::countr_zero(expected));
            ASSERT_EQ(set.find(block, block + 64), first) << "shift " << shift;
        }
    }
}

// The scan answers every position of a walk as a byte-by-byte search would, whether the walk
// steps from hit to hit or jumps ahead over hits and blocks, near the text's end (the last
// block overlaps the one before) and in texts shorter than a block.
TEST(ByteScan, FindsEachNextMemberAsASearchByteByByteWould) {
    const byteSearch::ByteSet sets[] = {{'<'}, {'\t', '\n', '\f', '(', ')', '\\'}, {'\t', '\n', '\f', '(', ')', '\\', '<', 'z'}};
    const std::string members = "<\t\n\f()\\z";
    TestRandom random(7);
    for (const byteSearch::ByteSet& set : sets) {
        for (std::size_t length = 0; length <= 130; ++length) {
            for (int round = 0; round < 8; ++round) {
                // Two other bytes and then members after the text: never seen.
                std::string text(length + 40, '<');
                text[length] = text[length + 1] = 'q';
                for (std::size_t i = 0; i < length; ++i) {
                    text[i] = random() % 5 == 0 ? members[random() % members.size()] : static_cast<char>('a' + random() % 20);
                }
                const std::string_view view(text.data(), length);
                byteSearch::ByteScan scan(set, view);
                // With a limit: the member when it comes before the limit, else a place at or past it.
                byteSearch::ByteScan limited(set, view);
                std::size_t at = 0;
                while (true) {
                    std::size_t expected = std::min(at, length);
                    while (expected < length && !set.contains(static_cast<unsigned char>(view[expected]))) ++expected;
                    const std::size_t found = scan.next(at);
                    ASSERT_EQ(found, expected) << "length " << length << ", round " << round << ", from " << at;
                    const std::size_t limit = at + random() % 90;
                    const std::size_t bounded = limited.next(at, limit);
                    if (expected < limit) {
                        ASSERT_EQ(bounded, expected) << "length " << length << ", from " << at << ", limit " << limit;
                    } else {
                        ASSERT_GE(bounded, std::min(limit, length)) << "length " << length << ", from " << at;
                    }
                    if (found >= length) break;
                    // On to the next byte, or a jump of up to 40 past it.
                    at = found + 1 + (round % 2 == 0 ? 0 : random() % 40);
                }
            }
        }
    }
}

// The same for the members together with the bytes past ASCII, and for the ends of runs past
// ASCII, asked for in turn as a line of Unicode text asks, with jumps past some of them.
TEST(ByteOrHighScan, FindsEachNextStopAndRunEndAsASearchByteByByteWould) {
    const byteSearch::ByteSet set{'\t', '\n', '(', '<'};
    const std::string members = "\t\n(<";
    TestRandom random(11);
    for (std::size_t length = 0; length <= 200; ++length) {
        for (int round = 0; round < 6; ++round) {
            // High bytes and members after the text: never seen.
            std::string text(length + 70, '\xC3');
            for (std::size_t i = length + 1; i < text.size(); i += 2) text[i] = '<';
            for (std::size_t i = 0; i < length; ++i) {
                const uint32_t r = random() % 8;
                text[i] = r < 3   ? static_cast<char>(0x80 + random() % 128)
                          : r == 3 ? members[random() % members.size()]
                                   : static_cast<char>('a' + random() % 20);
            }
            const std::string_view view(text.data(), length);
            const auto high = [&](std::size_t k) { return static_cast<unsigned char>(view[k]) >= 0x80; };
            byteSearch::ByteOrHighScan scan(set, view);
            std::size_t at = 0;
            while (true) {
                std::size_t expected = std::min(at, length);
                while (expected < length && !high(expected) && !set.contains(static_cast<unsigned char>(view[expected]))) {
                    ++expected;
                }
                const std::size_t found = scan.next(at);
                ASSERT_EQ(found, expected) << "length " << length << ", round " << round << ", from " << at;
                if (found >= length) break;
                at = found;
                if (high(found)) {
                    std::size_t runEnd = found;
                    while (runEnd < length && high(runEnd)) ++runEnd;
                    ASSERT_EQ(scan.nextAscii(found), runEnd) << "length " << length << ", round " << round << ", from " << at;
                    at = runEnd;
                    if (at >= length) break;
                }
                at += 1 + (round % 2 == 0 ? 0 : random() % 70);
            }
        }
    }
}

// One byte past ASCII at every place around the 64-, 32- and 8-byte strides, or none, searched
// for from every start up to it; a high byte after the text is never seen.
TEST(FirstHighByte, FindsTheByteAsASearchByteByByteWould) {
    for (std::size_t length = 0; length <= 150; length += 7) {
        for (std::size_t high = 0; high <= length; ++high) {
            std::string text(length + 64, 'a');
            text[length] = '\xC3';
            if (high < length) text[high] = '\x80';
            const std::string_view view(text.data(), length);
            for (std::size_t from = 0; from <= high; from += 3) {
                EXPECT_EQ(byteSearch::firstHighByte(view, from), high) << "length " << length << ", from " << from;
            }
        }
    }
}

// Tabs, line ends, form feeds and backspaces are passed over at every place around the 16-byte
// strides; the first control character otherwise, or byte past ASCII, is found.
TEST(FirstHighOrControlByte, FindsPicturedControlsAndHighBytesAtEveryPlace) {
    for (std::size_t length : {0u, 15u, 16u, 17u, 47u, 70u}) {
        for (const char stop : {'\x80', '\xFF', '\0', '\x16', '\x1B', '\x1F'}) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'a');
                for (std::size_t k = 0; k < at; ++k) text[k] = "\t\n\r\f\bz "[k % 7];
                if (at < length) text[at] = stop;
                EXPECT_EQ(byteSearch::firstHighOrControlByte(text, 0), at) << "length " << length << ", stop " << int{stop};
            }
        }
    }
}

// A run of every length from 0 to 16, the byte after it of every kind: ASCII, a line end, or
// none (the run fills the word).
TEST(HighBytesAhead16, CountsTheBytesPastAsciiBeforeTheFirstThatIsNot) {
    for (std::size_t run = 0; run <= 16; ++run) {
        for (const char after : {'a', '\n', '\x7F', '\0'}) {
            std::string word(16, 'x');
            for (std::size_t k = 0; k < run; ++k) word[k] = static_cast<char>(0x80 + k * 7);
            if (run < 16) word[run] = after;
            EXPECT_EQ(byteSearch::highBytesAhead16(word.data()), run) << "run " << run << ", then " << int{after};
        }
    }
}

TEST(UpperPrefix, AgreesWithTheCaseBlindComparison) {
    static constexpr byteSearch::UpperPrefix colour{"<FONT COLOR="};
    static constexpr byteSearch::UpperPrefix outline{"OUTLINE="};
    static constexpr byteSearch::UpperPrefix full{"0123456789ABCDEF"};
    struct Case {
        std::string_view text;
        bool colour, outline, full;
    };
    const Case cases[] = {
        {"<font color=RED>", true, false, false},
        {"<FoNt CoLoR=#FF0000> and more text after it", true, false, false},
        {"<FONT COLOR", false, false, false},               // shorter than the prefix
        {"<FONT\x1C" "COLOR=x", false, false, false},       // byte 28 is no blank, whatever bit 5 does
        {"<FONT COLOR\x1Dx", false, false, false},          // nor 29 an equals sign
        {"<F\xCFNT COLOR=x", false, false, false},          // a byte above 127 is no letter
        {"outline=", false, true, false},
        {"OUTLINE=Chapter", false, true, false},
        {"OUTLINE", false, false, false},
        {"0utline=", false, false, false},
        {"0123456789abcdef", false, false, true},
        {"0123456789abcdeF and on", false, false, true},
        {"0123456789abcde", false, false, false},
        {"0123456789abcdeg", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colour.begins(c.text), c.colour) << c.text;
        EXPECT_EQ(outline.begins(c.text), c.outline) << c.text;
        EXPECT_EQ(full.begins(c.text), c.full) << c.text;
        EXPECT_EQ(StrNum::startsWithUpper(c.text, "OUTLINE="), c.outline) << c.text;
    }
}

// The block copy of a PDF string's text against a copy byte by byte: what it puts is the text it
// takes with each "(", ")" and "\" escaped, it takes no byte below 32 nor "<", and it reads and
// writes only inside its limits (buffers of exactly those sizes).
TEST(CopyEscaped, PutsWhatAByteByByteCopyPuts) {
    const std::string palette = "abcdefgh ()\\<\t\r\n\x01\x80\xff";
    TestRandom random(11);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = random() % 200;
        std::string text(length, 'x');
        // Mostly letters, some escapes; stop bytes now and then, and often none at all.
        const bool stops = round % 3 == 0;
        for (char& c : text) {
            const unsigned pick = random() % 100;
            c = pick < 70 ? static_cast<char>('a' + random() % 26)
                : pick < 85 || !stops ? palette[8 + random() % 3]
                                      : palette[random() % palette.size()];
        }
        const std::size_t most = random() % (length + 1);
        const std::size_t readable = most + random() % (length - most + 1);
        // Exactly the bytes it may read and write, for the address sanitizer to see any past them.
        const std::vector<char> input(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(readable));
        std::vector<char> room(random() % 400);
        const EscapedCopy done = copyEscaped(input.data(), most, readable, room.data(), room.size());
        ASSERT_LE(done.taken, most);
        std::string expected;
        for (std::size_t i = 0; i < done.taken; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            ASSERT_FALSE(c < 32 || c == '<') << "round " << round << ": a stop byte taken at " << i;
            if (c == '(' || c == ')' || c == '\\') expected += '\\';
            expected += static_cast<char>(c);
        }
        ASSERT_EQ(std::string(room.data(), done.put), expected) << "round " << round;
        if (done.beforeStop) {
            ASSERT_LT(done.taken, most);
            const unsigned char next = static_cast<unsigned char>(text[done.taken]);
            ASSERT_TRUE(next < 32 || next == '<') << "round " << round;
        }
    }
}
