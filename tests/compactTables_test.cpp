#include "pdfCmd/compactTables.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace pdfCmd;

// Values of every width, put one after the other, also where a value's successor falls into the
// next chunk.
TEST(ByteLog, ValuesOfEveryWidthReadBackAcrossChunks) {
    std::vector<uint64_t> values;
    for (int round = 0; round < 3000; ++round) {
        for (const uint64_t v : {0ull, 1ull, 127ull, 128ull, 16383ull, 16384ull, 0xFFFFFFFFull, ~0ull}) {
            values.push_back(v + static_cast<uint64_t>(round % 3 == 0 ? 0 : round % 2));
        }
    }
    ByteLog log;
    for (const uint64_t v : values) log.put(v);
    ByteLog::Reader reader(log);
    for (std::size_t k = 0; k < values.size(); ++k) {
        ASSERT_TRUE(reader.more()) << k;
        ASSERT_EQ(reader.get(), values[k]) << k;
    }
    EXPECT_FALSE(reader.more());
    // Chunks are added, never doubled and copied: at most one largest chunk beyond what is used.
    EXPECT_LE(log.bytesHeld(), values.size() * 10 + 64 * 1024);
    log.clear();
    EXPECT_FALSE(ByteLog::Reader(log).more());
    EXPECT_EQ(log.bytesHeld(), 0u);
}

TEST(AscendingList, GivesThePushedNumbersThenZero) {
    AscendingList list;
    std::vector<uint64_t> numbers;
    for (uint64_t n = 6; n < 400000; n += 3 + n % 5) numbers.push_back(n);
    for (const uint64_t n : numbers) list.push(n);
    AscendingList::Reader reader(list);
    for (const uint64_t n : numbers) ASSERT_EQ(reader.next(), n);
    EXPECT_EQ(reader.next(), 0u);
    EXPECT_EQ(list.size(), numbers.size());
}

namespace {

// Records the way a document of `pages` pages of four objects writes them: the prologue, each page
// and its contents at once, its length object some pages later, its page-number stream after the
// last page, then the reserved objects; object `hole` is never recorded.
struct DocumentLike {
    OffsetTable table;
    std::map<uint64_t, uint64_t> expected;
    uint64_t offset = 9;

    void record(uint64_t number) {
        table.record(number, offset);
        expected[number] = offset;
    }

    DocumentLike(uint64_t pages, uint64_t lag, uint64_t hole) {
        for (const uint64_t n : {1, 2, 5, 6, 7}) {
            record(n);
            offset += 120;
        }
        const uint64_t first = 8;
        for (uint64_t p = 0; p < pages; ++p) {
            const uint64_t page = first + 4 * p;
            record(page);
            offset += 80;
            record(page + 1);
            offset += 60 + p % 3000;  // the counted part of the page's contents
            if (p >= lag) {
                record(page + 2 - 4 * lag);
                offset += 20;
            }
        }
        for (uint64_t p = pages > lag ? pages - lag : 0; p < pages; ++p) {
            record(first + 4 * p + 2);
            offset += 20;
        }
        for (uint64_t p = 0; p < pages; ++p) {
            if (first + 4 * p + 3 != hole) record(first + 4 * p + 3);
            offset += 130;
        }
        for (const uint64_t n : {4, 3}) {
            record(n);
            offset += 300;
        }
        expected[hole] = 0;
    }
};

}  // namespace

// Every object's offset in number order, whatever the order of the records: reserved numbers
// written last, length objects some pages late, a number never recorded (0).
TEST(OffsetTable, RecordsInDocumentOrderComeBackInNumberOrder) {
    struct Case {
        uint64_t pages;
        uint64_t lag;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 1}, Case{5000, 0}, Case{5000, 37}, Case{20000, 4000}}) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, lengths " << c.lag << " pages late");
        DocumentLike doc(c.pages, c.lag, 8 + 4 * (c.pages / 2) + 3);
        const uint64_t size = doc.expected.rbegin()->first + 1;
        OffsetTable::InNumberOrder walk(doc.table);
        std::vector<uint64_t> laneLast(doc.table.laneCount(), 0);
        for (uint64_t n = 1; n < size; ++n) {
            const uint64_t offset = walk.next();
            ASSERT_EQ(offset, doc.expected[n]) << "object " << n;
            if (walk.lane() != OffsetTable::InNumberOrder::noLane) {
                ASSERT_LE(laneLast[walk.lane()], offset) << "lane " << walk.lane() << " falls at object " << n;
                laneLast[walk.lane()] = offset;
            }
        }
        for (const uint64_t n : {uint64_t{1}, uint64_t{3}, uint64_t{6}, size / 2, size - 1}) EXPECT_EQ(doc.table.offsetOf(n), doc.expected[n]);
        EXPECT_LE(doc.table.laneCount(), 5u);
        // A page's four offsets take a few bytes, not four times eight.
        if (c.pages >= 5000) {
            EXPECT_LE(doc.table.bytesHeld(), c.pages * 10 + 4 * 64 * 1024);
        }
    }
}
