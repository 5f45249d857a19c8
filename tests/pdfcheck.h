// A structural check of the PDF files prestal writes: the cross-reference table, every object
// offset, every content stream's length, balanced text objects and closed strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pdfcheck {

/// The problems found in a document; empty when it is sound. Besides the structure, every
/// content line and every line of the information dictionary is read on its own: its strings
/// close on it and it ends with a whole operator. With longestLine, no line of the document may
/// be longer.
std::vector<std::string> structuralProblems(const std::string& pdf, std::size_t longestLine = 0);

/// A literal string in content text: its body as written (escapes kept), and where its closing
/// ")" stands (the text's size when it is left open).
struct LiteralString {
    std::string body;
    std::size_t close = 0;
};

/// The literal strings of content text, in order.
std::vector<LiteralString> literalStrings(std::string_view text);

/// The bodies of all strings the content streams show, in order and as written (escapes kept).
std::string shownText(const std::string& pdf);

}  // namespace pdfcheck
