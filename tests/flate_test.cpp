// Compressed streams: data compressed whole (libdeflate) and streams too large to hold (zlib, in
// blocks to the sink), each read back through zlib's inflate.
#include "pdfCmd/flate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "inflated.h"
#include "testSupport.h"

using namespace pdfCmd;

namespace {

constexpr std::size_t megabyte = std::size_t{1} << 20;

// Page content: compresses well.
std::string pageText(std::size_t size) {
    std::string text;
    for (std::size_t line = 0; text.size() < size; ++line) {
        text += "BT 18 " + std::to_string(770 - line % 60 * 12) + " Td (line " + std::to_string(line) + " of the page) Tj ET\r";
    }
    text.resize(size);
    return text;
}

// Random bytes: do not compress at all.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The compression level a zlib header names (FLEVEL): 0 fastest, 1 fast, 2 default, 3 best.
int headerLevel(std::string_view packed) { return packed.size() < 2 ? -1 : static_cast<unsigned char>(packed[1]) >> 6; }
// What it must name for a level; levels 7 and 8 are named 2 by libdeflate and 3 by zlib.
bool headerNamesLevel(std::string_view packed, int level) {
    const int named = headerLevel(packed);
    if (level == 7 || level == 8) return named == 2 || named == 3;
    return named == (level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3);
}

std::string sunk;
std::size_t sinkCalls = 0;
void collect(std::string_view bytes) {
    sunk.append(bytes);
    ++sinkCalls;
}

class Flate : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        sunk.clear();
        sinkCalls = 0;
    }
    void TearDown() override {
        flate::reset();
        StartUpState::TearDown();
    }

    // Feeds a stream in pieces of various sizes, some put in place through room and commit.
    static void feed(std::string_view data) {
        const std::size_t sizes[] = {1, 7, 4096, 70000, 300000};
        for (std::size_t k = 0; !data.empty(); ++k) {
            const std::size_t n = std::min(data.size(), sizes[k % std::size(sizes)]);
            if (k % 2 == 0) {
                flate::add(data.substr(0, n));
            } else {
                const std::span<char> room = flate::room(n);
                ASSERT_GE(room.size(), n);
                std::memcpy(room.data(), data.data(), n);
                flate::commit(n);
            }
            data.remove_prefix(n);
        }
    }
};

}  // namespace

TEST_F(Flate, DataCompressedWholeReadsBackAtEveryLevel) {
    const std::vector<std::string> inputs = {"", "x", pageText(20000), noise(20000, 1), pageText(3 * megabyte),
                                             noise(300000, 2)};
    for (const std::string& data : inputs) {
        for (int level = 1; level <= 9; ++level) {
            SCOPED_TRACE(std::to_string(data.size()) + " bytes at level " + std::to_string(level));
            const std::string packed = flate::compress(data, level);
            EXPECT_LE(packed.size(), flate::bound(data.size(), level));
            EXPECT_TRUE(headerNamesLevel(packed, level)) << headerLevel(packed);
            EXPECT_EQ(inflated(packed), data);
            // The writer's thread has compressors of its own, which give the same bytes.
            std::string byWriter(flate::bound(data.size(), level), '\0');
            byWriter.resize(flate::compressInto(flate::By::writer, data, level, byWriter.data()));
            EXPECT_EQ(byWriter, packed);
        }
    }
    EXPECT_LT(flate::compress(pageText(20000), 6).size(), 20000u / 4) << "page text compresses";
}

TEST_F(Flate, SmallStreamsAreHeldWholeForTheCaller) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{70000}, 900 * std::size_t{1024}}) {
        SCOPED_TRACE(size);
        const std::string data = pageText(size);
        flate::begin(6, collect);
        feed(data);
        const std::optional<std::string_view> held = flate::finish();
        ASSERT_TRUE(held.has_value());
        EXPECT_TRUE(*held == data);
        EXPECT_EQ(sinkCalls, 0u);
    }
}

TEST_F(Flate, LargeStreamsGoToTheSinkCompressedInBlocks) {
    struct Case {
        std::size_t size;
        int level;
        bool random;
    };
    for (const Case& c : {Case{megabyte + 1, 1, false}, Case{5 * megabyte + 3, 6, false}, Case{3 * megabyte, 9, true},
                          Case{2 * megabyte, 4, true}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes at level " + std::to_string(c.level));
        sunk.clear();
        sinkCalls = 0;
        const std::string data = c.random ? noise(c.size, 3) : pageText(c.size);
        flate::begin(c.level, collect);
        feed(data);
        EXPECT_FALSE(flate::finish().has_value());
        EXPECT_GT(sinkCalls, 1u);
        EXPECT_TRUE(headerNamesLevel(sunk, c.level)) << headerLevel(sunk);
        EXPECT_TRUE(inflated(sunk) == data);
    }
}

TEST_F(Flate, ALongStreamIsNeverHeldWhole) {
    // One line of many megabytes: what is held stays near the megabyte a stream may grow to.
    const std::string piece = noise(64 * 1024, 4);
    flate::begin(1, collect);
    std::size_t mostRoom = 0;
    for (int k = 0; k < 16 * 16; ++k) {
        flate::add(piece);
        mostRoom = std::max(mostRoom, flate::room(1).size());
    }
    EXPECT_FALSE(flate::finish().has_value());
    EXPECT_LT(mostRoom, 2 * megabyte);
    EXPECT_EQ(inflated(sunk).size(), 16 * megabyte);
}

TEST_F(Flate, EachStreamStartsAfreshAfterALargeOneOrAReset) {
    const std::string large = pageText(2 * megabyte);
    const std::string other = noise(megabyte + 100, 5);
    flate::begin(6, collect);
    feed(large);
    EXPECT_FALSE(flate::finish().has_value());
    EXPECT_TRUE(inflated(sunk) == large);

    // A small one after it is held again.
    flate::begin(6, collect);
    flate::add("after");
    const std::optional<std::string_view> held = flate::finish();
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(*held, "after");

    // A large stream dropped halfway by a reset leaves nothing behind for the next.
    flate::begin(9, collect);
    feed(large);
    flate::reset();
    sunk.clear();
    flate::begin(2, collect);
    feed(other);
    EXPECT_FALSE(flate::finish().has_value());
    EXPECT_TRUE(headerNamesLevel(sunk, 2)) << headerLevel(sunk);
    EXPECT_TRUE(inflated(sunk) == other);
    EXPECT_EQ(inflated(flate::compress(large, 3)).size(), large.size()) << "compressors made anew after the reset";
}
