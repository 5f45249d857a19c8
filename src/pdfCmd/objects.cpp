#include "objects.h"

#include <array>
#include <cstring>
#include <deque>
#include <vector>

#include "../_StrNum_.h"
#include "deferredStreams.h"
#include "flate.h"

namespace pdfCmd {

uint64_t objectCount = 0;
OffsetTable objectOffsets;

uint64_t pagesObject = 0;
uint64_t outlinesObject = 0;
uint64_t resourcesObject = 0;

namespace {

// The stream object begun and not ended yet.
uint64_t openStream = 0;
int openLevel = 0;
uint64_t openStart = 0;  // its data begins at this byte (data written as it is)
bool streamsDeferred = false;  // a stream object was compressed after its data was counted

// Compressed streams' length objects not written yet, oldest first: their numbers and their
// streams' tickets.
struct WaitingLength {
    uint64_t object;
    std::size_t stream;
};
std::deque<WaitingLength> waitingLengths;

// "<n> 0 obj <<", the entries and the length (a reference to object n + 1, or the number), up
// to the data. PDF wants the "stream" keyword ended by CR LF (a lone CR is not allowed there).
void writeStreamHead(uint64_t number, std::string_view entries, uint64_t length, bool lengthObject, bool compressed) {
    beginObject(number);
    if (!entries.empty()) writeBytes(entries);
    DirectLine line;
    line.text("/Length ");
    if (lengthObject) {
        line.ref(number + 1);
    } else {
        line.num(length);
    }
    line.text(compressed ? "\r/Filter /FlateDecode\r>>\rstream\r\n" : "\r>>\rstream\r\n").end(false);
}

// Compressed data ends with a line end of its own before "endstream"; data as it is ends with one.
void writeStreamTail(bool compressed) { writeLine(compressed ? "\rendstream\rendobj" : "endstream\rendobj"); }

void writeLengthObject(uint64_t number, uint64_t length) {
    recordOffset(number);
    DirectLine().num(number).text(" 0 obj\r").num(length).text("\rendobj").end();
}

// Writes the waiting length objects whose lengths are known, or with `all` every one.
void writeKnownLengths(bool all) {
    while (!waitingLengths.empty() && (all || waitingLengths.front().stream < streamsSettled())) {
        const WaitingLength waiting = waitingLengths.front();
        waitingLengths.pop_front();
        // Asked first: it may hand the open block over, which a DirectLine must not span.
        writeLengthObject(waiting.object, streamLength(waiting.stream));
    }
}

}  // namespace

std::string objectRef(uint64_t number) { return StrNum::numberText(number) + " 0 R"; }

void writeStreamObject(uint64_t number, std::string_view entries, std::string_view data, int level,
                       bool lengthObject) {
    // Whole data is compressed here: its length goes into the dictionary or right after it.
    const std::string packed = level != 0 ? flate::compress(data, level) : std::string();
    if (level != 0) data = packed;
    writeStreamHead(number, entries, data.size(), lengthObject, level != 0);
    writeBytes(data);
    writeStreamTail(level != 0);
    if (lengthObject) writeLengthObject(number + 1, data.size());
}

void beginStreamObject(uint64_t number, int level) {
    writeStreamHead(number, "", 0, true, level != 0);
    openStream = number;
    openLevel = level;
    openStart = bytesWritten;
    if (level != 0) streamsDeferred = true;
    beginStream(level);
}

void endStreamObject() {
    const std::size_t stream = endStream();
    const uint64_t length = bytesWritten - openStart;
    writeStreamTail(openLevel != 0);
    if (openLevel != 0) {
        // The stream is compressed later with others, so its length object follows a later
        // stream's data.
        waitingLengths.push_back({openStream + 1, stream});
        writeKnownLengths(false);
    } else {
        writeLengthObject(openStream + 1, length);
    }
    openStream = 0;
}

void writeWaitingLengths() { writeKnownLengths(true); }

namespace {

// The cross-reference entries "nnnnnnnnnn 00000 n " and CR, 20 bytes each, put in place in runs:
// a document of many pages has three of them a page. An offset of more than ten digits is
// written whole. Compressed pages were counted before their data was: the offsets become file
// offsets, each lane's in one walk over the compressed streams.
void writeXrefEntries(uint64_t xrefSize) {
    static constexpr auto pairs = [] {
        std::array<char, 200> digits{};
        for (int k = 0; k < 100; ++k) {
            digits[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
            digits[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
        }
        return digits;
    }();
    constexpr std::string_view tail = " 00000 n \r";
    constexpr std::size_t entry = 20;
    constexpr std::size_t run = 1024;
    OffsetTable::InNumberOrder offsets(objectOffsets);
    std::vector<FileOffsets> inFile(streamsDeferred ? objectOffsets.laneCount() : 0);
    const auto nextOffset = [&] {
        const uint64_t offset = offsets.next();
        return inFile.empty() || offsets.lane() == OffsetTable::InNumberOrder::noLane ? offset
                                                                                       : inFile[offsets.lane()].of(offset);
    };
    uint64_t wide = 0;  // an offset of more than ten digits, read and not written yet
    for (uint64_t n = 1; n < xrefSize;) {
        char* const room = outputRoom(run * entry).data();
        std::size_t used = 0;
        for (; n < xrefSize && used < run * entry; ++n) {
            uint64_t rest = nextOffset();
            if (rest >= 10000000000u) {
                wide = rest;
                break;
            }
            char* to = room + used;
            for (std::size_t k = 10; k > 0; k -= 2) {
                std::memcpy(to + k - 2, pairs.data() + 2 * (rest % 100), 2);
                rest /= 100;
            }
            std::memcpy(to + 10, tail.data(), tail.size());
            used += entry;
        }
        commitBytes(used);
        if (wide != 0) {
            DirectLine().zeroFilled(wide, 10).text(" 00000 n ").end();
            wide = 0;
            ++n;
        }
    }
}

}  // namespace

uint64_t writeCrossReference() {
    const uint64_t xrefSize = objectCount + 1;
    const uint64_t xrefOffset = fileOffset(bytesWritten);
    writeLine("xref");
    writeLine("0 " + StrNum::numberText(xrefSize));
    writeLine("0000000000 65535 f ");
    writeXrefEntries(xrefSize);
    return xrefOffset;
}

void resetObjects() {
    objectCount = 0;
    objectOffsets.clear();
    pagesObject = outlinesObject = resourcesObject = 0;
    openStream = 0;
    openLevel = 0;
    openStart = 0;
    streamsDeferred = false;
    waitingLengths.clear();
}

}  // namespace pdfCmd
