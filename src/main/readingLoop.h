// The reading loop: reads the input line by line, checks directives, renders and places every
// piece on its page.
#pragma once

namespace prestal {

/// Lays out the whole input on pages, closing the last page.
void convertInput();

}  // namespace prestal
