// The output file and its buffer: every byte of the document is counted as it enters the one
// buffer (through writeBytes, or put in place in outputRoom and counted by commitBytes), so an
// object's offset is the byte count at the moment its first line is written (with compressed
// pages, once fileOffset has added their lengths). Full blocks of the buffer are stored, and
// with /Z their pages compressed, by one background thread while the next is filled; a failed
// or short write ends the run, and a failed run leaves nothing under the output's name.
#pragma once

#include <sys/types.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "compactTables.h"

namespace pdfCmd {

/// Bytes handed to writeBytes since the output was opened: the offset of the next byte.
extern uint64_t bytesWritten;

/// Opens the output and resets the counters; fails the run when it cannot. A named output that
/// is a regular file or not there yet is written as a new file in its folder (unnamed where the
/// file system allows), which closeOutputFile puts over it (through symbolic links); other
/// outputs (pipes, sockets, devices, also as /dev/stdout or /dev/fd/N) are written as they are.
void openOutputFile(const std::string& name);

/// Whether the output named is standard output ("-", or the same pipe, device or file by another
/// name), where the messages must not go.
bool sameAsStandardOutput(const std::string& name);

/// After a failure: stops the writer thread, closes the output and removes the temporary file,
/// so that an existing output stays as it was.
void discardOutput();

/// Test seam: collects the document in memory instead of a file; read it with memoryOutput.
void openMemoryOutput();

/// The bytes written so far to the memory output (flushed first).
const std::string& memoryOutput();

/// Writes the bytes and counts them.
void writeBytes(std::string_view text);

/// Writes the text followed by one carriage return.
void writeLine(std::string_view text);

/// Free room in the output buffer, at least `atLeast` bytes (64 KiB at most), flushing first when
/// needed. Bytes put there count once commitBytes is called; no other write may come between.
std::span<char> outputRoom(std::size_t atLeast);

/// Counts n bytes put into the room that outputRoom gave as written.
void commitBytes(std::size_t n);

/// One short output line (fixed texts and numbers) put together straight in the output buffer,
/// without a temporary string: the per-page lines and the cross-reference entries. end() adds
/// the CR and counts the bytes; no other write may come before it. Anything past maxLength bytes
/// is dropped, which none of its lines comes near.
class DirectLine {
public:
    static constexpr std::size_t maxLength = 240;

    DirectLine() : room_(outputRoom(maxLength + 1).data()) {}

    DirectLine& text(std::string_view text) {
        // Apart from the cut, so that a fixed text is copied without a call.
        if (text.size() > maxLength - used_) return cut(text);
        std::memcpy(room_ + used_, text.data(), text.size());
        used_ += text.size();
        return *this;
    }

    DirectLine& ch(char c) {
        if (used_ < maxLength) room_[used_++] = c;
        return *this;
    }

    // Always inlined: the compiler's own choice changed with unrelated code, and the call cost
    // a document of one-line pages about 7 % more instructions.
    [[gnu::always_inline]] DirectLine& num(uint64_t value) {
        // Straight into place: these lines are most of what a document of many short pages is.
        const std::to_chars_result r = std::to_chars(room_ + used_, room_ + maxLength, value);
        if (r.ec != std::errc()) return cut(std::to_string(value));
        used_ = static_cast<std::size_t>(r.ptr - room_);
        return *this;
    }

    /// The value zero-filled in front to at least width digits.
    DirectLine& zeroFilled(uint64_t value, std::size_t width) {
        // Exactly `width` digits, last first, unless the value has more.
        if (width <= maxLength - used_) {
            uint64_t rest = value;
            for (std::size_t k = width; k-- > 0;) {
                room_[used_ + k] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            }
            if (rest == 0) {
                used_ += width;
                return *this;
            }
        }
        std::string digits = std::to_string(value);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        return text(digits);
    }

    /// "<n> 0 R"
    DirectLine& ref(uint64_t number) { return num(number).text(" 0 R"); }

    /// Ends the line with CR (or, with `lineEnd` false, leaves it open) and counts its bytes.
    void end(bool lineEnd = true) {
        if (lineEnd) room_[used_++] = '\r';
        commitBytes(used_);
    }

private:
    // What fits of a text that runs past maxLength.
    [[gnu::noinline]] DirectLine& cut(std::string_view text) {
        const std::size_t n = maxLength - used_;
        std::memcpy(room_ + used_, text.data(), n);
        used_ += n;
        return *this;
    }

    char* room_;
    std::size_t used_ = 0;
};

/// Flushes and closes the output file and puts it under its name, failing the run when that fails.
void closeOutputFile();

/// The switch for the writer's thread: on, full blocks are stored by a background thread while
/// the next is filled; off, they are stored on the converting thread as they fill. The document
/// is the same either way. It is on unless the machine has one processor or the environment
/// holds PRESTAL_WRITER_THREAD=0; resetWriterThread puts that default back.
void setWriterThread(bool on);
void resetWriterThread();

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

/// Closes and forgets the output (without writing anything further): the start-up state.
void resetOutput();

/// Test seam: starting the writer's thread fails as under a process limit, so that writing on
/// the converting thread instead can be checked. resetProgramState clears it.
extern bool threadStartsFailForTesting;

/// Test seam: no unnamed file can be made, as on file systems without them, so that the named
/// temporary file is used. resetProgramState clears it.
extern bool unnamedFilesFailForTesting;

/// The system call that stores output bytes: ::write, unless a test puts a failing one in its
/// place to play a disk that stores fewer bytes than asked. resetProgramState puts ::write back.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);
extern WriteCall writeCall;

}  // namespace pdfCmd
