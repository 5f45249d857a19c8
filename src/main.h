// The program's entry: run sequence, command line and usage screen, reading loop.
//
// main.cpp holds these; the test binary compiles it with PRESTAL_NO_ENTRY so that it can call
// them without the process entry point.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace prestal {

/// Examines every argument (numbered from 1, the program name not included), applies the options
/// and turns the paper for landscape. Prints the usage screen and ends the run with status 1
/// (throws pdfCmd::RunEnded) when asked for or when fewer than two arguments are given.
void readCommandLine(const std::vector<std::string>& args);

/// Writes the usage screen to standard output.
void printUsage();

/// Computes the geometry, clears the page state and fills the working copies of the settings.
void prepareDocument();

/// Opens the text file to convert; fails the run when it cannot be read.
void openInputFile(const std::string& name);

/// Lays out the whole input on pages, closing the last page.
void convertInput();

/// The whole run: returns the exit status, printing the failure message when the run fails.
int runSequence(int argc, char** argv);

/// Puts every module back to its start-up state (for tests running several conversions).
void resetProgramState();

/// Test seam: a line gathered across input blocks past this many bytes is laid out in parts
/// (0: the default, a block's size). resetProgramState puts the default back.
void setPartialLinesForTesting(std::size_t from);

/// Test seam: without word wrap, a line longer than bytes + room is shown in parts of about
/// `bytes`, ending before a "<" among their last `room` bytes (0: the defaults, 64 KiB and 4 KiB).
/// resetProgramState puts the defaults back.
void setLinePartsForTesting(std::size_t bytes, std::size_t room);

/// The system call that reads input blocks: ::read, unless a test puts a failing one in its place
/// (an input that vanishes in the middle); resetProgramState puts ::read back.
using ReadCall = ssize_t (*)(int fd, void* data, std::size_t size);
extern ReadCall readCall;

}  // namespace prestal
