#include "blockStore.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstring>
#include <vector>

#include "flate.h"
#include "settings.h"
#include "testSeams.h"
#include "writerJob.h"

namespace pdfCmd {

WriteCall writeCall = ::write;

namespace {

int outputFd = -1;
bool outputIsFile = false;  // a regular file: a short write there means the disk is full
bool toMemory = false;
std::string memorySink;

// A standard output left non-blocking by the parent: waits until it takes more.
void waitUntilWritable(int fd) {
    struct pollfd ready = {fd, POLLOUT, 0};
    while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

// Stores bytes in the file; a failed write, or a short write to a regular file, ends the run.
void storeBytes(const char* data, std::size_t size) {
    if (toMemory) {
        memorySink.append(data, size);
        return;
    }
    while (size > 0) {
        const ssize_t stored = writeCall(outputFd, data, size);
        if (stored < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitUntilWritable(outputFd);
                continue;
            }
            // A reader that went away is a broken pipe (I/O error 32), not a full disk.
            failSystem(errno, where::writeBytes);
        }
        // A file that stores less than it was handed is full: its offsets would no longer
        // match. A pipe or terminal may take a part at a time.
        if (stored == 0 || (outputIsFile && static_cast<std::size_t>(stored) != size)) {
            failRun(errDiskFull, where::writeBytes);
        }
        data += stored;
        size -= static_cast<std::size_t>(stored);
    }
}

// ---- what the jobs write through (only one job runs at a time, in the order handed over) ----

// Small pieces (a page's compressed contents and the lines between them) are gathered here and
// stored a block at a time; a large piece arriving when nothing is gathered goes straight on.
std::vector<char> gathered;
std::size_t gatheredSize = 0;

void gatherBytes(const char* data, std::size_t size) {
    if (gatheredSize == 0 && size >= blockSize / 2) return storeBytes(data, size);
    if (gathered.size() < blockSize) gathered.resize(blockSize);
    if (size > blockSize - gatheredSize) {
        storeGathered();
        if (size >= blockSize / 2) return storeBytes(data, size);
    }
    std::memcpy(gathered.data() + gatheredSize, data, size);
    gatheredSize += size;
}

// Compresses data whole into the gathered bytes; gives the compressed size.
std::size_t gatherCompressed(flate::By by, std::string_view data, int level) {
    const std::size_t bound = flate::bound(data.size(), level);
    if (bound > blockSize) {
        std::vector<char> out(bound);
        const std::size_t size = flate::compressInto(by, data, level, out.data());
        gatherBytes(out.data(), size);
        return size;
    }
    if (gathered.size() < blockSize) gathered.resize(blockSize);
    if (bound > blockSize - gatheredSize) storeGathered();
    const std::size_t size = flate::compressInto(by, data, level, gathered.data() + gatheredSize);
    gatheredSize += size;
    return size;
}

// ---- the blocks, and the pages held in them ----

// Filled in turn: one is filled while the other is being written. Made once, and not cleared:
// every byte is written before it is read, and a small document touches only its first pages.
std::unique_ptr<char[]> blocks[2];
int filling = 0;

// A page's data to be put into its block at `at` (a place in the block): its bytes at `from` in
// the block's page data, or once compressed here (`here`), in the block's compressed data.
struct Insert {
    std::size_t at;
    std::size_t from;
    std::size_t size;
    int level;
    bool here;
    uint64_t* length;
};

// Per block, like the blocks themselves: filled with it, and free again once it is stored.
std::vector<Insert> inserts[2];
std::vector<char> pageData[2];
std::vector<char> compressedData[2];

// The job for a block: its bytes with its pages' compressed data in their places.
void storeBlock(const char* data, std::size_t size, int block) {
    std::size_t done = 0;
    for (Insert& insert : inserts[block]) {
        gatherBytes(data + done, insert.at - done);
        done = insert.at;
        if (insert.here) {
            gatherBytes(compressedData[block].data() + insert.from, insert.size);
        } else {
            const std::string_view page(pageData[block].data() + insert.from, insert.size);
            *insert.length = gatherCompressed(flate::By::writer, page, insert.level);
        }
    }
    gatherBytes(data + done, size - done);
}

// While the writer's thread is still busy with the block before, this thread compresses the
// block's pages itself, one at a time, and leaves the rest to the writer once it is free: the
// two share the work without either waiting long.
void compressWhileWriterBusy(int block) {
    std::vector<char>& out = compressedData[block];
    std::size_t used = 0;
    for (Insert& insert : inserts[block]) {
        if (!jobRunning()) return;
        const std::size_t room = flate::bound(insert.size, insert.level);
        if (out.size() < used + room) out.resize(std::max(used + room, 2 * out.size()));
        const std::string_view page(pageData[block].data() + insert.from, insert.size);
        const std::size_t size = flate::compressInto(flate::By::converter, page, insert.level, out.data() + used);
        *insert.length = size;
        insert.from = used;
        insert.size = size;
        insert.here = true;
        used += size;
    }
}

}  // namespace

void storeTo(int fd, bool isFile) {
    outputFd = fd;
    outputIsFile = isFile;
}

void storeInMemory() {
    toMemory = true;
    runJobsHere(true);
}

char* firstBlock() {
    for (std::unique_ptr<char[]>& block : blocks) {
        if (block == nullptr) block.reset(new char[blockSize]);
    }
    filling = 0;
    gatheredSize = 0;
    return blocks[0].get();
}

char* handOverBlock(std::size_t size) {
    // The block before this one (the other block) must be stored before that block is filled again.
    const char* data = blocks[filling].get();
    const int block = filling;
    if (inserts[block].empty()) {
        runJob([data, size] { gatherBytes(data, size); });
    } else {
        compressWhileWriterBusy(block);
        runJob([data, size, block] { storeBlock(data, size, block); });
    }
    filling = 1 - filling;
    // Its last job is done: the job handed over just now waited for it.
    inserts[filling].clear();
    pageData[filling].clear();
    return blocks[filling].get();
}

bool blockHoldsPages() { return !inserts[filling].empty(); }

void holdPage(std::size_t at, std::string_view data, int level, uint64_t* length) {
    std::vector<char>& pages = pageData[filling];
    inserts[filling].push_back({at, pages.size(), data.size(), level, false, length});
    pages.insert(pages.end(), data.begin(), data.end());
}

void storeInOrder(const char* data, std::size_t size) {
    waitForJobs();
    // Nothing gathered (no compressed pages): the bytes go straight on, without a copy.
    if (gatheredSize == 0) return storeBytes(data, size);
    gatherBytes(data, size);
}

void storeGathered() {
    if (gatheredSize == 0) return;
    const std::size_t size = gatheredSize;
    gatheredSize = 0;
    storeBytes(gathered.data(), size);
}

const std::string& storedInMemory() {
    storeGathered();
    return memorySink;
}

void resetBlocks() {
    for (int block = 0; block < 2; ++block) {
        inserts[block].clear();
        pageData[block].clear();
    }
    gatheredSize = 0;
    outputFd = -1;
    outputIsFile = false;
    toMemory = false;
    runJobsHere(false);
    memorySink.clear();
}

}  // namespace pdfCmd
