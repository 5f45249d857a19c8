// The inputs of a run, one after the other: the names given, the names a list holds ("@list",
// "@-" for standard input) and the files below a folder, in the order of their paths.
//
// Names come one at a time: a list is read a block at a time, and a folder walk holds the names
// of the folders it is inside of, never the whole tree.
#pragma once

#include <string>
#include <vector>

namespace prestal::inputs {

/// Starts over with `names` (the first input, then those of /I), lists and folders not yet
/// opened.
void start(std::vector<std::string> names);

/// Whether the inputs may be more than one: more than one name, or a list or folder among them.
bool maybeSeveral();

/// The next input's name (as given, or the folder's path and the file's); false after the last.
/// `walked`: it was found in a folder, where files that are not text are skipped. A list or a
/// folder that cannot be read fails the run, naming it.
bool next(std::string& name, bool& walked);

/// Closes what is open and forgets every name.
void reset();

}  // namespace prestal::inputs
