// The input reader: it alone owns the input file, its blocks, the line ends (CR, CR LF, LF), the
// end-of-input mark (code 26) and the text of a line still to place.
//
// Lines are handed out whole where they lie in one block (the directive check may edit them in
// place); a line that runs across blocks is gathered in the remainder, and one gathered past a
// block's size is handed out in parts as it is read (full build), so that memory stays flat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace prestal::input {

/// Opens the text file to read ("-": standard input); fails the run when it cannot be read, with
/// `naming` (several inputs) in a message that names it.
void open(const std::string& name, bool naming = false);

/// Whether the output named is the open input file itself.
bool sameFileAs(const std::string& outputName);

/// Fails the run with "File access denied" when the output named is the input file itself
/// (creating it would empty the text; standard output appended to it would read itself).
void refuseAsOutput(const std::string& outputName);

/// Whether the input's first block (read now) holds no NUL byte: text, not a binary file.
bool firstBlockIsText();

/// The open input's modification time in seconds since the epoch; for standard input and other
/// inputs that are not files, the run's time. Both as the document shows them: never later than
/// SOURCE_DATE_EPOCH when that is set.
int64_t modifiedTime();

/// Closes the input and forgets everything read.
void close();

/// The next line without its line end, or false at the end of the input. It stays valid until
/// the next call. A compact line keeps its first 255 characters; the rest of that input line is
/// skipped. When `continues()` tells afterwards, only part of the line has come so far.
bool nextLine(std::span<char>& line);

/// The line handed out in part goes on: the first `placed` bytes of it are dropped, and the rest
/// is handed out again with the bytes read since.
void continueLine(std::span<char>& line, std::size_t placed);

/// The last line handed out is only a part of its line (more follows with continueLine).
bool continues();

/// The line (in any of its parts so far) holds a "<": only then can a directive be in it.
bool mayHoldDirective();

/// Takes up to `most` empty lines in a row whose ends lie in the current block, without the
/// general line search; gives how many.
uint64_t takeEmptyLines(uint64_t most);

/// The bytes of the current block not yet taken, up to the end-of-input mark, for a caller that
/// scans whole lines in one pass; empty while a line feed after a CR is still to be settled.
/// `readable` bytes may be read from `data` (at least `length`), for copies in whole words.
struct BlockAhead {
    const char* data = nullptr;
    std::size_t length = 0;
    std::size_t readable = 0;
    std::size_t ascii = 0;  // with /UTF8, how many bytes from data on are below 128 (else length)
};
BlockAhead blockAhead();

/// Where the next line begins after a line of the block ahead that ends at `end` (a CR or LF):
/// a LF right after a CR belongs to it.
inline std::size_t afterLineEnd(const BlockAhead& ahead, std::size_t end) {
    const std::size_t next = end + 1;
    return ahead.data[end] == '\r' && next < ahead.length && ahead.data[next] == '\n' ? next + 1 : next;
}

/// Takes the first `n` bytes of the block ahead (whole lines); a CR that ends them at the end of
/// the block leaves a LF that opens the next block to it.
void takeFromBlock(std::size_t n);

/// Puts the reader back to its start-up state (the input closed, ::read, the default parts).
void reset();

}  // namespace prestal::input
