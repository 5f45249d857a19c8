// Compact tables for what a document keeps of every page until its end: object offsets, page
// object numbers, compressed streams. They are kept as differences of a byte or two each, in
// chunks that are never copied as the table grows, so that memory stays near flat in the pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pdfCmd {

/// Unsigned numbers appended in 7-bit groups (one byte below 128) and read back from the front.
class ByteLog {
public:
    /// Appends the value, low group first.
    void put(uint64_t value) {
        // A value takes at most 10 bytes: one never spans two chunks.
        if (end_ - next_ < 10) grow();
        while (value >= 0x80) {
            *next_++ = static_cast<uint8_t>(value | 0x80);
            value >>= 7;
        }
        *next_++ = static_cast<uint8_t>(value);
    }

    /// Reads the values in the order they were put; valid while nothing is put or cleared.
    class Reader {
    public:
        explicit Reader(const ByteLog& log);
        /// Whether a value is left to read.
        bool more() {
            if (at_ != end_) return true;
            return nextChunk();
        }
        /// The next value; only where more() says there is one.
        uint64_t get() {
            // Values put one after the other may lie in two chunks.
            if (at_ == end_) nextChunk();
            uint64_t value = 0;
            for (unsigned shift = 0;; shift += 7) {
                const uint8_t byte = *at_++;
                value |= static_cast<uint64_t>(byte & 0x7f) << shift;
                if (byte < 0x80) return value;
            }
        }

    private:
        bool nextChunk();
        const ByteLog* log_;
        std::size_t chunk_ = 0;
        const uint8_t* at_ = nullptr;
        const uint8_t* end_ = nullptr;
    };

    /// Bytes allocated for the values.
    std::size_t bytesHeld() const { return held_; }

    /// Forgets every value and frees the chunks.
    void clear();

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> data;
        std::size_t used;
    };
    void grow();

    std::vector<Chunk> chunks_;
    uint8_t* next_ = nullptr;
    uint8_t* end_ = nullptr;
    std::size_t held_ = 0;
};

/// A list of numbers that never decrease, read from the front (the page objects).
class AscendingList {
public:
    void push(uint64_t value) {
        log_.put(value - last_);
        last_ = value;
        ++size_;
    }
    std::size_t size() const { return size_; }
    std::size_t bytesHeld() const { return log_.bytesHeld(); }
    void clear() {
        log_.clear();
        last_ = 0;
        size_ = 0;
    }

    /// Gives the numbers in the order they were pushed; valid while nothing is pushed or cleared.
    class Reader {
    public:
        explicit Reader(const AscendingList& list) : log_(list.log_) {}
        /// The next number (0 once all were read).
        uint64_t next() {
            if (!log_.more()) return 0;
            value_ += log_.get();
            return value_;
        }

    private:
        ByteLog::Reader log_;
        uint64_t value_ = 0;
    };

private:
    ByteLog log_;
    uint64_t last_ = 0;
    std::size_t size_ = 0;
};

/// Byte offsets by object number, recorded in any order of numbers and read back in number order.
/// Records are kept in lanes: each lane's numbers rise and its offsets never fall, so a record
/// is the offset's difference and two bits for the number's: 1, the lane's other usual step (a
/// page's objects are 3 or 4 apart), or another that follows. A document's objects, mostly written in number order with a few
/// kinds written later (length objects, page-number streams, the page tree), take a few lanes.
class OffsetTable {
public:
    /// Records the offset (below 2^62) of object `number` (from 1; 0 is ignored). Each number
    /// is recorded once.
    void record(uint64_t number, uint64_t offset) {
        // Most objects follow the one recorded before them: the lane it went to is the best.
        if (!lanes_.empty()) {
            Lane& lane = lanes_[lastLane_];
            if (number == lane.lastNumber + 1 && offset >= lane.lastOffset) {
                lane.log.put((offset - lane.lastOffset) << 2);
                lane.lastNumber = number;
                lane.lastOffset = offset;
                return;
            }
        }
        recordInBestLane(number, offset);
    }

    /// Forgets every record.
    void clear() {
        lanes_.clear();
        lastLane_ = 0;
    }

    /// Bytes allocated for the records.
    std::size_t bytesHeld() const;

    /// How many lanes the records take.
    std::size_t laneCount() const { return lanes_.size(); }

    /// The offset of one object (0 when it was never recorded), found by reading every lane: for
    /// tests and single questions.
    uint64_t offsetOf(uint64_t number) const;

    /// One lane's records in order.
    class LaneReader {
    public:
        explicit LaneReader(const ByteLog& log) : reader_(log) {}
        /// Reads the next record into number and offset; false when none is left.
        bool next() {
            if (!reader_.more()) return false;
            const uint64_t step = reader_.get();
            offset += step >> 2;
            if ((step & 3) == 0) {
                number += 1;
            } else {
                if ((step & 3) == 2) otherStep_ = reader_.get();
                number += otherStep_;
            }
            return true;
        }
        uint64_t number = 0;
        uint64_t offset = 0;

    private:
        ByteLog::Reader reader_;
        uint64_t otherStep_ = 0;
    };

    /// Gives the offsets of objects 1, 2, 3, ... in turn (0 for a number never recorded).
    class InNumberOrder {
    public:
        explicit InNumberOrder(const OffsetTable& table);
        uint64_t next() {
            ++number_;
            // The lane of the number before mostly holds this one too.
            if (lane_ != noLane) {
                Head& head = heads_[lane_];
                if (head.live && head.records.number == number_) {
                    const uint64_t offset = head.records.offset;
                    head.live = head.records.next();
                    return offset;
                }
            }
            return fromAnyLane();
        }
        /// The lane the offset next() gave last was recorded in (noLane for a number never
        /// recorded): the offsets of one lane never fall.
        std::size_t lane() const { return lane_; }
        static constexpr std::size_t noLane = SIZE_MAX;

    private:
        struct Head {
            LaneReader records;
            bool live;
            explicit Head(const ByteLog& log) : records(log), live(records.next()) {}
        };
        uint64_t fromAnyLane();
        std::vector<Head> heads_;
        uint64_t number_ = 0;
        std::size_t lane_ = noLane;
    };

private:
    struct Lane {
        ByteLog log;
        uint64_t lastNumber = 0;
        uint64_t lastOffset = 0;
        uint64_t otherStep = 0;  // the last step of numbers other than 1
    };
    void recordInBestLane(uint64_t number, uint64_t offset);
    std::vector<Lane> lanes_;
    std::size_t lastLane_ = 0;
};

}  // namespace pdfCmd
