// Compressed streams (/Z, full build): the Flate filter of PDF. A stream's data is held while it
// is small (a page of text is a few kilobytes) and compressed whole by libdeflate where the
// output file decides (mostly on the writer's thread); a stream that grows past a megabyte
// (one enormous line) goes on through zlib in blocks, so that no stream is held whole.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pdfCmd::flate {

/// Where the compressed bytes of a stream too large to hold go (the output buffer's own counted write).
using Sink = void (*)(std::string_view bytes);

/// Starts a stream's data, compressed at `level` (1 to 9).
void begin(int level, Sink sink);

/// Room for at least `atLeast` bytes of data; commit counts what was put there.
std::span<char> room(std::size_t atLeast);
void commit(std::size_t n);

/// Adds data.
void add(std::string_view bytes);

/// Ends the stream. A stream that grew too large to hold has gone to the sink, compressed, and
/// this gives nothing; otherwise it gives the data, still to be compressed (in place until the
/// next stream begins).
std::optional<std::string_view> finish();

/// Who compresses: each of the two threads has compressors of its own.
enum class By { converter = 0, writer = 1 };

/// The most bytes that compressing `size` bytes can give.
std::size_t bound(std::size_t size, int level);

/// Compresses the data whole into `out` (room for at least bound() bytes); gives the size.
std::size_t compressInto(By by, std::string_view data, int level, char* out);

/// Data compressed whole (a short stream built in memory), by the converting thread.
std::string compress(std::string_view data, int level);

/// Drops a stream begun and frees the compressors (the start-up state).
void reset();

}  // namespace pdfCmd::flate
