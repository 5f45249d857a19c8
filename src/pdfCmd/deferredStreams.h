// Stream data compressed with /Z: a page's contents are held whole and compressed later, with
// the others of its block and mostly on the writer's thread, so their lengths come after the
// bytes counted behind them. Tickets give the lengths, and fileOffset turns a counted offset into
// the file's by adding the lengths of the streams before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "compactTables.h"

namespace pdfCmd {

/// Starts a stream's data: with `level` from 1 to 9 what is written until endStream is Flate
/// compressed; 0 writes it as it is.
void beginStream(int level);

/// Ends a stream's data and gives its ticket for streamLength (a stream written as it is gives 0:
/// it was counted in bytesWritten as it went). A compressed stream of a page's size is compressed
/// later, with the others of its block, mostly on the writer's thread: its data is not in
/// bytesWritten, and the offsets counted after it are file offsets only through fileOffset.
std::size_t endStream();

/// The length in the file of a compressed stream's data (waiting for its compression). Tickets
/// are asked in the order they were given: those before the one asked are forgotten but for
/// what fileOffset needs.
uint64_t streamLength(std::size_t ticket);

/// How many compressed streams have a length that streamLength gives without waiting. Which
/// these are depends only on the document, never on how fast either thread ran.
std::size_t streamsSettled();

/// Where in the file the byte counted at `offset` lies: the offset with the length of every
/// compressed stream still left out of the count before it added (waiting for them).
uint64_t fileOffset(uint64_t offset);

/// fileOffset for many offsets, each in one walk over the compressed streams while the offsets
/// asked do not fall. Made once every stream is written (it waits for their lengths); valid
/// until the next stream.
class FileOffsets {
public:
    FileOffsets();
    uint64_t of(uint64_t offset);

private:
    void restart();
    void step();
    std::optional<ByteLog::Reader> reader_;
    bool pending_ = false;  // nextAt_ and nextLength_ hold a stream not added yet
    uint64_t nextAt_ = 0;
    uint64_t nextLength_ = 0;
    uint64_t added_ = 0;
    uint64_t asked_ = 0;
};

/// Forgets every stream: the start-up state.
void resetStreams();

}  // namespace pdfCmd
