// The run sequence: the steps of one conversion, and the mapping of a failure to its message and
// exit status.
#pragma once

namespace prestal {

/// Computes the geometry, clears the page state and fills the working copies of the settings.
void prepareDocument();

/// The whole run: returns the exit status, printing the failure message when the run fails.
int runSequence(int argc, char** argv);

/// Puts every module back to its start-up state (for tests running several conversions).
void resetProgramState();

}  // namespace prestal
