#include "deferredStreams.h"

#include <deque>
#include <string_view>

#include "outputBuffer.h"
#include "writerJob.h"

namespace pdfCmd {

namespace {

// A compressed stream: where its data is counted (bytesWritten when it began) and its length in
// the file. While `deferred` its data is not counted in bytesWritten: it is compressed when its
// block is handed over, mostly on the writer's thread, and fileOffset adds its length to what
// follows.
struct CompressedStream {
    uint64_t at;
    uint64_t length;
    bool deferred;
};

// The streams whose length may still be asked for, from ticket windowBase on. Elements stay in
// place as the window grows, so a job can fill in a length meanwhile. Streams before the ticket
// asked for last are settled and go to settledLog, which keeps of the deferred ones what
// fileOffset needs: the difference of their places and their lengths, a few bytes a page.
std::deque<CompressedStream> window;
std::size_t windowBase = 0;
ByteLog settledLog;
uint64_t lastLoggedAt = 0;

std::size_t streamCount() { return windowBase + window.size(); }

// Moves the window's streams before `ticket` (settled ones) into the log.
void logStreamsBefore(std::size_t ticket) {
    while (windowBase < ticket && !window.empty()) {
        const CompressedStream& stream = window.front();
        if (stream.deferred) {
            settledLog.put(stream.at - lastLoggedAt);
            settledLog.put(stream.length);
            lastLoggedAt = stream.at;
        }
        window.pop_front();
        ++windowBase;
    }
}

// A block's pages are handed over once they hold this much, so that the writer's thread gets
// work in few large pieces (waking it for each page costs more than compressing one).
constexpr std::size_t pageDataLimit = 256 * 1024;

// The document's pages are cut into runs of pageDataLimit bytes of content, counted on the pages
// alone, so that where a run ends never depends on how the input was read. Each run's end hands
// its block over; the streams of the runs before the last are surely compressed then.
std::size_t runPageData = 0;
std::size_t settledStreams = 0;
std::size_t runStreams = 0;  // the streams up to the end of the last run

int streamLevel = 0;
uint64_t streamStart = 0;

// Hands over the open block and waits until every compressed stream's length is known.
void settleStreams() {
    handOverBuffer();
    waitForJobs();
    settledStreams = runStreams = streamCount();
    runPageData = 0;
}

}  // namespace

void beginStream(int level) {
    if (level == 0) return;
    streamLevel = level;
    streamStart = bytesWritten;
    compressWrites(level);
}

std::size_t endStream() {
    if (!writesCompressed()) return 0;
    const std::optional<std::string_view> held = endCompressedWrites();
    const std::size_t ticket = streamCount();
    if (!held) {
        // Too large to hold: it went through the buffer, compressed, as it was written.
        window.push_back({streamStart, bytesWritten - streamStart, false});
        return ticket;
    }
    CompressedStream& stream = window.emplace_back(CompressedStream{bytesWritten, 0, true});
    deferCompressed(*held, streamLevel, &stream.length);
    runPageData += held->size();
    if (runPageData >= pageDataLimit) {
        // Handing this block over waits for every block before it.
        handOverBuffer();
        runPageData = 0;
        settledStreams = runStreams;
        runStreams = streamCount();
    }
    return ticket;
}

std::size_t streamsSettled() { return settledStreams; }

uint64_t streamLength(std::size_t ticket) {
    if (ticket >= settledStreams) settleStreams();
    logStreamsBefore(ticket);
    return window[ticket - windowBase].length;
}

FileOffsets::FileOffsets() {
    // Without compressed streams nothing is handed over early: the counted offsets are the file's.
    if (streamCount() != 0) {
        settleStreams();
        logStreamsBefore(streamCount());
    }
    restart();
}

void FileOffsets::restart() {
    reader_.emplace(settledLog);
    nextAt_ = 0;
    added_ = 0;
    asked_ = 0;
    step();
}

void FileOffsets::step() {
    pending_ = reader_->more();
    if (!pending_) return;
    nextAt_ += reader_->get();
    nextLength_ = reader_->get();
}

uint64_t FileOffsets::of(uint64_t offset) {
    if (offset < asked_) restart();
    asked_ = offset;
    // The data of every deferred stream that began at or before the offset lies before it.
    while (pending_ && nextAt_ <= offset) {
        added_ += nextLength_;
        step();
    }
    return offset + added_;
}

uint64_t fileOffset(uint64_t offset) { return FileOffsets().of(offset); }

void resetStreams() {
    window.clear();
    windowBase = 0;
    settledLog.clear();
    lastLoggedAt = 0;
    settledStreams = runStreams = runPageData = 0;
}

}  // namespace pdfCmd
