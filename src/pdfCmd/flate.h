// Compressed streams (/Z, full build): the Flate filter of PDF. A stream's data is held while it
// is small (a page of text is a few kilobytes) and compressed whole by libdeflate when it ends;
// a stream that grows past a megabyte (one enormous line) goes on through zlib in blocks, so
// that no stream is held whole.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace pdfCmd::flate {

/// Where the compressed bytes go (the output file's own writer).
using Sink = void (*)(std::string_view bytes);

/// Starts a stream's data, compressed at `level` (1 to 9).
void begin(int level, Sink sink);

/// Room for at least `atLeast` bytes of data; commit counts what was put there.
std::span<char> room(std::size_t atLeast);
void commit(std::size_t n);

/// Adds data.
void add(std::string_view bytes);

/// Ends the stream: every compressed byte has gone to the sink when it returns.
void finish();

/// Data compressed whole (a short stream built in memory).
std::string compress(std::string_view data, int level);

/// Drops a stream begun and frees the compressors (the start-up state).
void reset();

}  // namespace pdfCmd::flate
