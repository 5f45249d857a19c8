// The output file: a named output that is a regular file (or not there yet) is written as a new
// file in its folder and put under its name only once the document is whole, so that a failed or
// stopped run leaves nothing under the output's name; other outputs (pipes, sockets, devices,
// standard output) are written as they are. The bytes reach it through the output buffer.
#pragma once

#include <string>

namespace pdfCmd {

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

/// Collects the document in memory instead of a file (for the tests and the micro-benchmarks);
/// read it with memoryOutput.
void openMemoryOutput();

/// The bytes written so far to the memory output (flushed first).
const std::string& memoryOutput();

/// Flushes and closes the output file and puts it under its name, failing the run when that fails.
void closeOutputFile();

/// Closes and forgets the output (without writing anything further): the start-up state.
void resetOutput();

}  // namespace pdfCmd
