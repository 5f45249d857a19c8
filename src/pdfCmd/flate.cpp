#include "flate.h"

#if PRESTAL_COMPACT

// The compact build compresses nothing: it has no /Z.
namespace pdfCmd::flate {
void begin(int, Sink) {}
std::span<char> room(std::size_t) { return {}; }
void commit(std::size_t) {}
void add(std::string_view) {}
void finish() {}
std::string compress(std::string_view data, int) { return std::string(data); }
void reset() {}
}  // namespace pdfCmd::flate

#else

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace pdfCmd::flate {

namespace {

constexpr std::size_t holdLimit = 1 << 20;     // a stream held whole up to this size
constexpr std::size_t blockSize = 64 * 1024;  // then compressed in blocks of about this size

std::array<libdeflate_compressor*, 10> compressors{};
std::vector<char> held;
std::size_t used = 0;
int streamLevel = 0;
Sink out = nullptr;
bool streaming = false;  // through zlib, the held part already given to it
z_stream zs{};
std::vector<unsigned char> compressed;

libdeflate_compressor* compressor(int level) {
    if (compressors[static_cast<std::size_t>(level)] == nullptr) {
        compressors[static_cast<std::size_t>(level)] = libdeflate_alloc_compressor(level);
        if (compressors[static_cast<std::size_t>(level)] == nullptr) throw std::bad_alloc();
    }
    return compressors[static_cast<std::size_t>(level)];
}

// Gives zlib the held bytes (with Z_FINISH at the end) and sends on what it makes.
void deflateHeld(int flush) {
    zs.next_in = reinterpret_cast<unsigned char*>(held.data());
    zs.avail_in = static_cast<unsigned>(used);
    compressed.resize(blockSize);
    for (;;) {
        zs.next_out = compressed.data();
        zs.avail_out = static_cast<unsigned>(compressed.size());
        const int status = deflate(&zs, flush);
        if (status == Z_STREAM_ERROR) throw std::bad_alloc();
        const std::size_t made = compressed.size() - zs.avail_out;
        if (made > 0) out(std::string_view(reinterpret_cast<const char*>(compressed.data()), made));
        if (flush == Z_FINISH ? status == Z_STREAM_END : zs.avail_out != 0) break;
    }
    used = 0;
}

void startStreaming() {
    zs = {};
    if (deflateInit(&zs, streamLevel) != Z_OK) throw std::bad_alloc();
    streaming = true;
}

void grow(std::size_t atLeast) {
    if (held.size() - used < atLeast) held.resize(used + std::max(atLeast, blockSize));
}

void heldGrew() {
    if (!streaming && used >= holdLimit) startStreaming();
    if (streaming && used >= blockSize) deflateHeld(Z_NO_FLUSH);
}

}  // namespace

void begin(int level, Sink sink) {
    streamLevel = level < 1 ? 1 : level > 9 ? 9 : level;
    out = sink;
    used = 0;
    streaming = false;
}

std::span<char> room(std::size_t atLeast) {
    grow(atLeast);
    return {held.data() + used, held.size() - used};
}

void commit(std::size_t n) {
    used += n;
    heldGrew();
}

void add(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t k = std::min(bytes.size(), blockSize);
        grow(k);
        std::memcpy(held.data() + used, bytes.data(), k);
        used += k;
        bytes.remove_prefix(k);
        heldGrew();
    }
}

void finish() {
    if (streaming) {
        deflateHeld(Z_FINISH);
        deflateEnd(&zs);
        streaming = false;
    } else {
        out(compress(std::string_view(held.data(), used), streamLevel));
    }
    used = 0;
    // A stream that was held large gives its memory back.
    if (held.size() > holdLimit) std::vector<char>().swap(held);
}

std::string compress(std::string_view data, int level) {
    libdeflate_compressor* c = compressor(level < 1 ? 1 : level > 9 ? 9 : level);
    std::string result(libdeflate_zlib_compress_bound(c, data.size()), '\0');
    const std::size_t size = libdeflate_zlib_compress(c, data.data(), data.size(), result.data(), result.size());
    result.resize(size);
    return result;
}

void reset() {
    if (streaming) deflateEnd(&zs);
    streaming = false;
    used = 0;
    std::vector<char>().swap(held);
    for (libdeflate_compressor*& c : compressors) {
        if (c != nullptr) libdeflate_free_compressor(c);
        c = nullptr;
    }
}

}  // namespace pdfCmd::flate

#endif
