#include "compactTables.h"

#include <algorithm>

namespace pdfCmd {

namespace {

// Small documents keep small tables; large ones add chunks of 64 KiB, a few bytes of a page each.
constexpr std::size_t firstChunk = 256;
constexpr std::size_t largestChunk = 64 * 1024;

}  // namespace

void ByteLog::grow() {
    if (!chunks_.empty()) chunks_.back().used = static_cast<std::size_t>(next_ - chunks_.back().data.get());
    const std::size_t size = chunks_.empty() ? firstChunk : std::min(2 * held_, largestChunk);
    chunks_.push_back({std::make_unique<uint8_t[]>(size), 0});
    held_ += size;
    next_ = chunks_.back().data.get();
    end_ = next_ + size;
}

void ByteLog::clear() {
    chunks_.clear();
    next_ = end_ = nullptr;
    held_ = 0;
}

ByteLog::Reader::Reader(const ByteLog& log) : log_(&log) {
    if (log.chunks_.empty()) return;
    at_ = log.chunks_[0].data.get();
    end_ = log.chunks_.size() == 1 ? log.next_ : at_ + log.chunks_[0].used;
}

bool ByteLog::Reader::nextChunk() {
    while (chunk_ + 1 < log_->chunks_.size()) {
        ++chunk_;
        const Chunk& c = log_->chunks_[chunk_];
        at_ = c.data.get();
        end_ = chunk_ + 1 == log_->chunks_.size() ? log_->next_ : at_ + c.used;
        if (at_ != end_) return true;
    }
    return false;
}

void OffsetTable::recordInBestLane(uint64_t number, uint64_t offset) {
    if (number == 0) return;
    // The lane whose last number is the highest below this one (its offsets allowing): objects
    // written in number order stay in one lane, one byte or two apart.
    Lane* best = nullptr;
    for (Lane& lane : lanes_) {
        if (lane.lastNumber < number && lane.lastOffset <= offset && (best == nullptr || lane.lastNumber > best->lastNumber)) {
            best = &lane;
        }
    }
    if (best == nullptr) best = &lanes_.emplace_back();
    lastLane_ = static_cast<std::size_t>(best - lanes_.data());
    const uint64_t numberStep = number - best->lastNumber;
    const uint64_t offsetStep = offset - best->lastOffset;
    // The low two bits: 0 for a number step of 1, 1 for the lane's other step, 2 for a new one
    // that follows.
    if (numberStep == 1) {
        best->log.put(offsetStep << 2);
    } else if (numberStep == best->otherStep) {
        best->log.put(offsetStep << 2 | 1);
    } else {
        best->log.put(offsetStep << 2 | 2);
        best->log.put(numberStep);
        best->otherStep = numberStep;
    }
    best->lastNumber = number;
    best->lastOffset = offset;
}

std::size_t OffsetTable::bytesHeld() const {
    std::size_t bytes = lanes_.capacity() * sizeof(Lane);
    for (const Lane& lane : lanes_) bytes += lane.log.bytesHeld();
    return bytes;
}

uint64_t OffsetTable::offsetOf(uint64_t number) const {
    for (const Lane& lane : lanes_) {
        if (lane.lastNumber < number) continue;
        LaneReader records(lane.log);
        while (records.next() && records.number < number) {
        }
        if (records.number == number) return records.offset;
    }
    return 0;
}

OffsetTable::InNumberOrder::InNumberOrder(const OffsetTable& table) {
    heads_.reserve(table.lanes_.size());
    for (const Lane& lane : table.lanes_) heads_.emplace_back(lane.log);
}

uint64_t OffsetTable::InNumberOrder::fromAnyLane() {
    lane_ = noLane;
    for (std::size_t k = 0; k < heads_.size(); ++k) {
        Head& head = heads_[k];
        // Past a number recorded twice against the contract, so that the lane goes on.
        while (head.live && head.records.number < number_) head.live = head.records.next();
        if (head.live && head.records.number == number_) {
            const uint64_t offset = head.records.offset;
            head.live = head.records.next();
            lane_ = k;
            return offset;
        }
    }
    return 0;
}

}  // namespace pdfCmd
