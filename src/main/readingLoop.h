// The reading loop: reads the input line by line, checks directives, renders and places every
// piece on its page.
#pragma once

#include <cstddef>

namespace prestal {

/// Lays out the whole input on pages, closing the last page.
void convertInput();

/// Test seam: without word wrap, a line longer than bytes + room is shown in parts of about
/// `bytes`, ending before a "<" among their last `room` bytes (0: the defaults, 64 KiB and 4 KiB).
void setLinePartsForTesting(std::size_t bytes, std::size_t room);

}  // namespace prestal
