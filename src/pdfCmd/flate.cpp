#include "flate.h"

#if PRESTAL_COMPACT

// The compact build compresses nothing: it has no /Z.
namespace pdfCmd::flate {
void begin(int, Sink) {}
std::span<char> room(std::size_t) { return {}; }
void commit(std::size_t) {}
void add(std::string_view) {}
std::optional<std::string_view> finish() { return std::nullopt; }
std::size_t bound(std::size_t size, int) { return size; }
std::size_t compressInto(By, std::string_view, int, char*) { return 0; }
std::string compress(std::string_view data, int) { return std::string(data); }
void reset() {}
}  // namespace pdfCmd::flate

#else

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "loadedLibraries.h"

namespace pdfCmd::flate {

namespace {

constexpr std::size_t holdLimit = 1 << 20;     // a stream held whole up to this size
constexpr std::size_t blockSize = 64 * 1024;  // then compressed in blocks of about this size

// Per thread and level, made when first used.
std::array<std::array<libdeflate_compressor*, 10>, 2> compressors{};
std::vector<char> held;
std::size_t used = 0;
int streamLevel = 0;
Sink out = nullptr;
bool streaming = false;  // through zlib, the held part already given to it
z_stream zs{};
std::vector<unsigned char> compressed;

int clampLevel(int level) { return level < 1 ? 1 : level > 9 ? 9 : level; }

// Only the thread named uses its compressors, so none is shared.
libdeflate_compressor* compressor(By by, int level) {
    libdeflate_compressor*& c = compressors[static_cast<std::size_t>(by)][static_cast<std::size_t>(clampLevel(level))];
    if (c == nullptr) {
        c = lib::libdeflate_alloc_compressor(clampLevel(level));
        if (c == nullptr) throw std::bad_alloc();
    }
    return c;
}

// Gives zlib the held bytes (with Z_FINISH at the end) and sends on what it makes.
void deflateHeld(int flush) {
    zs.next_in = reinterpret_cast<unsigned char*>(held.data());
    zs.avail_in = static_cast<unsigned>(used);
    compressed.resize(blockSize);
    for (;;) {
        zs.next_out = compressed.data();
        zs.avail_out = static_cast<unsigned>(compressed.size());
        const int status = lib::deflate(&zs, flush);
        if (status == Z_STREAM_ERROR) throw std::bad_alloc();
        const std::size_t made = compressed.size() - zs.avail_out;
        if (made > 0) out(std::string_view(reinterpret_cast<const char*>(compressed.data()), made));
        if (flush == Z_FINISH ? status == Z_STREAM_END : zs.avail_out != 0) break;
    }
    used = 0;
}

void startStreaming() {
    zs = {};
    if (lib::deflateInit(&zs, streamLevel) != Z_OK) throw std::bad_alloc();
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
    streamLevel = clampLevel(level);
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

std::optional<std::string_view> finish() {
    if (!streaming) {
        const std::size_t size = used;
        used = 0;
        return std::string_view(held.data(), size);
    }
    deflateHeld(Z_FINISH);
    lib::deflateEnd(&zs);
    streaming = false;
    // A stream that was held large gives its memory back.
    std::vector<char>().swap(held);
    return std::nullopt;
}

std::size_t bound(std::size_t size, int) {
    // Without a compressor: the bound for any level, so that either thread may ask.
    return lib::libdeflate_zlib_compress_bound(nullptr, size);
}

std::size_t compressInto(By by, std::string_view data, int level, char* out) {
    libdeflate_compressor* c = compressor(by, level);
    return lib::libdeflate_zlib_compress(c, data.data(), data.size(), out, bound(data.size(), level));
}

std::string compress(std::string_view data, int level) {
    std::string result(bound(data.size(), level), '\0');
    result.resize(compressInto(By::converter, data, level, result.data()));
    return result;
}

void reset() {
    if (streaming) lib::deflateEnd(&zs);
    streaming = false;
    used = 0;
    std::vector<char>().swap(held);
    for (auto& perThread : compressors) {
        for (libdeflate_compressor*& c : perThread) {
            if (c != nullptr) lib::libdeflate_free_compressor(c);
            c = nullptr;
        }
    }
}

}  // namespace pdfCmd::flate

#endif
