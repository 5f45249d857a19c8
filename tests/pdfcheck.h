// A structural check of the PDF files prestal writes: the cross-reference table, every object
// offset, every content stream's length, balanced text objects and closed strings.
#pragma once

#include <string>
#include <vector>

namespace pdfcheck {

/// The problems found in a document; empty when it is sound.
std::vector<std::string> structuralProblems(const std::string& pdf);

}  // namespace pdfcheck
