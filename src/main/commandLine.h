// The command line: the options, the usage screen, and the console the program's messages go to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pdfCmd/settings.h"

namespace prestal {

/// Examines every argument (numbered from 1, the program name not included), applies the options
/// and turns the paper for landscape. Prints the usage screen and ends the run with status 1
/// (throws pdfCmd::RunEnded) when asked for or when fewer than two arguments are given.
void readCommandLine(const std::vector<std::string>& args);

/// Reads what the run takes from the environment: SOURCE_DATE_EPOCH, the time the document shows
/// (full build; the compact build shows the clock's). A value that is not a whole number of
/// seconds from 0 to 253402300799 (the last second of the year 9999) ends the run naming it.
void readEnvironment();

/// Whether a file name is an option of the usage screen or the manual, as the command line would
/// take it in the place of an option: "/WW", "/s12", "/Z", but not "/tmp/a.pdf" or "/Fonts.pdf"
/// (a name beginning with a text option is a name). Such a file name is refused.
bool namesAnOption(std::string_view argument);

/// Writes the usage screen to the console.
void printUsage();

/// Messages go to standard output, or to standard error when the PDF itself goes to standard
/// output.
void setMessagesToStandardError(bool toError);

/// Writes a message whole to the console, waiting while a non-blocking one is full; a failed
/// write fails the run at `location`.
void writeConsole(std::string_view text, pdfCmd::CodeLocation location);

/// Writes a notice on standard error (never where the PDF goes); a notice that cannot be
/// written is dropped: the run it tells about has succeeded.
void writeNotice(std::string_view text);

}  // namespace prestal
