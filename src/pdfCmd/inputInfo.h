// The input being converted, as the page furniture and the outline name it: what lasts for one
// input of the document (several inputs follow one another in one document).
#pragma once

#include <cstdint>
#include <string>

namespace pdfCmd {

struct pdf_inputInfoType {
    std::string name;        // as given ("-": standard input)
    int64_t modified = 0;    // seconds since the epoch: the file's modification time (standard input: the run's time)
    uint64_t firstPage = 0;  // the document's number of the input's first page (0 until it begins)
    uint64_t firstPageObject = 0;  // the object number of that page
    uint32_t index = 0;      // from 1, in the order the inputs are read (0: none yet)
};

/// The input being read.
extern pdf_inputInfoType currentInput;

/// Forgets the input (the start-up state).
void resetInputInfo();

}  // namespace pdfCmd
