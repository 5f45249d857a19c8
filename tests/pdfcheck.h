// A structural check of the PDF files prestal writes: the cross-reference table, every object
// offset, every content stream's length, balanced text objects and closed strings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pdfcheck {

/// The problems found in a document; empty when it is sound. Besides the structure, every
/// content line and every line of the information dictionary is read on its own: its strings
/// close on it and it ends with a whole operator. With longestLine, no line of the document may
/// be longer.
std::vector<std::string> structuralProblems(const std::string& pdf, std::size_t longestLine = 0);

/// The bodies of all strings the content streams show, in order and as written (escapes kept).
std::string shownText(const std::string& pdf);

}  // namespace pdfcheck
