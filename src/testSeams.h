// The test seams: switches through which the tests play faults of the system (a failing write or
// read, no second thread, no unnamed files) or set what a run would otherwise take from outside
// (the clock, where long lines are cut). Production code never sets them; resetProgramState puts
// every one back to its start-up value.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace pdfCmd {

/// The system call that stores output bytes: ::write, unless a test puts a failing one in its
/// place to play a disk that stores fewer bytes than asked.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);
extern WriteCall writeCall;

/// Starting the writer's thread fails as under a process limit, so that writing on the
/// converting thread instead can be checked.
extern bool threadStartsFailForTesting;

/// No unnamed file can be made, as on file systems without them, so that the named temporary
/// file is used.
extern bool unnamedFilesFailForTesting;

/// The clock reading the creation date uses; 0 means the system clock.
void setClockForTesting(int64_t secondsSinceEpoch);

}  // namespace pdfCmd

namespace prestal {

/// Without word wrap, a line longer than bytes + room is shown in parts of about `bytes`, ending
/// before a "<" among their last `room` bytes (0: the defaults, 64 KiB and 4 KiB).
void setLinePartsForTesting(std::size_t bytes, std::size_t room);

}  // namespace prestal

namespace prestal::input {

/// The system call that reads input blocks: ::read, unless a test puts another in its place (an
/// input that vanishes in the middle, or reads of a few bytes).
using ReadCall = ssize_t (*)(int fd, void* data, std::size_t size);
extern ReadCall readCall;

/// A line gathered across blocks past this many bytes is handed out in parts (0: the default, a
/// block's size).
void setPartialLinesForTesting(std::size_t from);

}  // namespace prestal::input
