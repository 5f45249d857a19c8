// Where the output buffer's blocks go: the two blocks it fills in turn, the pages held in a block
// to be compressed into their places, and the storing of each block, through the writer's jobs,
// into the output handle (or a string in memory). Small pieces are gathered and stored a block at
// a time; a failed or short write ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdfCmd {

/// Blocks are this large: a document is written with few system calls, and a piece at least this
/// large goes straight to the output.
inline constexpr std::size_t blockSize = 256 * 1024;

/// Stores into the open handle from now on; `isFile` (a regular file) makes a short write a full disk.
void storeTo(int fd, bool isFile);

/// Stores into a string in memory from now on, every job on the converting thread.
void storeInMemory();

/// Makes the blocks ready and gives the first to fill (blockSize bytes), nothing gathered.
char* firstBlock();

/// Hands the block being filled, its first `size` bytes with the pages it holds, to a job that
/// stores them after every block before; gives the other block to fill, holding no pages.
char* handOverBlock(std::size_t size);

/// Whether the block being filled holds pages (then it is handed over even when empty).
bool blockHoldsPages();

/// Holds page data to be compressed at level 1 to 9 and put at `at` in the block being filled,
/// when it is stored; its compressed size is put in *length then (read it after waitForJobs).
void holdPage(std::size_t at, std::string_view data, int level, uint64_t* length);

/// Stores bytes after everything handed over before them (waiting for the jobs in flight).
void storeInOrder(const char* data, std::size_t size);

/// Stores what is gathered: once this returns with no job in flight, the output holds every byte.
void storeGathered();

/// What the output in memory holds so far, the gathered bytes stored first.
const std::string& storedInMemory();

/// Forgets the handle, the memory, the held pages and the gathered bytes: the start-up state.
void resetBlocks();

}  // namespace pdfCmd
