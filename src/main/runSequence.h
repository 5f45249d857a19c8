// The run sequence: the steps of one conversion, and the mapping of a failure to its message and
// exit status.
#pragma once

namespace prestal {

/// Computes the geometry, clears the page state and fills the working copies of the settings.
void prepareDocument();

/// The whole run: returns the exit status, printing the failure message when the run fails.
int runSequence(int argc, char** argv);

/// Puts everything a conversion reads or changes back to its start-up state: the settings, and
/// what lasts for the document, for the input and for the page (the test seams stay as set).
/// Every run sequence begins with it.
void resetConversionState();

/// resetConversionState, and the test seams back to their defaults (for tests).
void resetProgramState();

}  // namespace prestal
