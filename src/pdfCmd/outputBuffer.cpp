/*
 * Fills one block at a time, moving the fill level and bytesWritten on together, and passes full
 * blocks to the block store. Between compressWrites and endCompressedWrites, writes and room
 * requests go to flate instead, and bytesWritten grows only by what flate sends back through
 * writeRaw. startBuffer must come before the first write, since buffer is null until then.
 */
#include "outputBuffer.h"

#include "blockStore.h"
#include "flate.h"

namespace pdfCmd {

uint64_t bytesWritten = 0;

namespace {

char* buffer = nullptr;  // the block being filled
std::size_t buffered = 0;
bool compressing = false;  // between compressWrites and endCompressedWrites

// Switches buffer to another block, so a pointer from an earlier outputRoom call must not be used
// afterwards.
void flushBuffer() {
    if (buffered == 0 && !blockHoldsPages()) return;
    const std::size_t size = buffered;
    buffered = 0;
    buffer = handOverBlock(size);
}

void writeRaw(std::string_view text) {
    // An empty text may have no data pointer at all, which memcpy must not be handed.
    if (text.empty()) return;
    bytesWritten += text.size();
    if (text.size() <= blockSize - buffered) {
        std::memcpy(buffer + buffered, text.data(), text.size());
        buffered += text.size();
        return;
    }
    flushBuffer();
    // A text of a whole block or more bypasses the buffer; the flush above keeps it behind the
    // earlier bytes.
    if (text.size() >= blockSize) {
        storeInOrder(text.data(), text.size());
    } else {
        std::memcpy(buffer, text.data(), text.size());
        buffered = text.size();
    }
}

}  // namespace

void writeBytes(std::string_view text) {
    if (compressing) return flate::add(text);
    writeRaw(text);
}

void writeLine(std::string_view text) {
    if (compressing) {
        flate::add(text);
        flate::add("\r");
        return;
    }
    // Strictly less, to leave a byte for the CR: with 10 bytes free, 9 fit here and 10 take the
    // slower path.
    if (text.size() < blockSize - buffered) {
        std::memcpy(buffer + buffered, text.data(), text.size());
        buffered += text.size();
        buffer[buffered++] = '\r';
        bytesWritten += text.size() + 1;
        return;
    }
    writeBytes(text);
    writeBytes("\r");
}

std::span<char> outputRoom(std::size_t atLeast) {
    if (compressing) return flate::room(atLeast);
    if (blockSize - buffered < atLeast) flushBuffer();
    return std::span<char>(buffer + buffered, blockSize - buffered);
}

void commitBytes(std::size_t n) {
    if (compressing) return flate::commit(n);
    buffered += n;
    bytesWritten += n;
}

void startBuffer() {
    buffer = firstBlock();
    buffered = 0;
    bytesWritten = 0;
}

void handOverBuffer() { flushBuffer(); }

void storeBuffer() {
    // The last block is stored here, after every block before it: a small document needs no
    // second thread at all.
    if (blockHoldsPages()) flushBuffer();
    const std::size_t size = buffered;
    buffered = 0;
    storeInOrder(buffer, size);
    storeGathered();
}

void compressWrites(int level) {
    // The sink is writeRaw because writeBytes would feed the compressed output back into flate.
    flate::begin(level, writeRaw);
    compressing = true;
}

bool writesCompressed() { return compressing; }

std::optional<std::string_view> endCompressedWrites() {
    compressing = false;
    return flate::finish();
}

// The place is the fill level within the current block, not the document offset.
void deferCompressed(std::string_view data, int level, uint64_t* length) { holdPage(buffered, data, level, length); }

void resetBuffer() {
    compressing = false;
    flate::reset();
    buffered = 0;
    bytesWritten = 0;
}

}  // namespace pdfCmd
