#include "pdfcheck.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace pdfcheck {

namespace {

bool readNumber(std::string_view text, std::size_t& at, uint64_t& value) {
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end == begin) return false;
    at += static_cast<std::size_t>(end - begin);
    return true;
}

bool expect(std::string_view text, std::size_t& at, std::string_view literal) {
    if (text.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    return true;
}

bool delimiter(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '(' || c == ')' || c == '<' ||
           c == '>' || c == '[' || c == ']' || c == '/' || c == '%' || c == '{' || c == '}';
}

// Strings must close, parentheses outside strings must not appear unopened, and the operators
// outside strings must make one text object: BT first, ET last, none inside (string contents may
// hold any bytes, "ET" on a line of its own included).
void checkContent(std::string_view data, uint64_t object, std::vector<std::string>& problems) {
    const std::string where = "stream " + std::to_string(object) + ": ";
    int depth = 0;
    int textObjects = 0;
    bool open = false;
    bool afterEnd = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (depth > 0) {
            if (c == '\\') ++i;
            else if (c == '(') ++depth;
            else if (c == ')') --depth;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            problems.push_back(where + "unopened ')' at " + std::to_string(i));
            return;
        } else if (!delimiter(c) && (i == 0 || delimiter(data[i - 1]))) {
            std::size_t end = i;
            while (end < data.size() && !delimiter(data[end])) ++end;
            const std::string_view token = data.substr(i, end - i);
            if (afterEnd) {
                problems.push_back(where + "operators after the text object");
                return;
            }
            if (token == "BT") {
                if (open || (textObjects == 0 && i != 0)) {
                    problems.push_back(where + "nested or late text object");
                    return;
                }
                open = true;
                ++textObjects;
            } else if (token == "ET") {
                if (!open) {
                    problems.push_back(where + "ET without BT");
                    return;
                }
                open = false;
                afterEnd = true;
            } else if (!open) {
                problems.push_back(where + "operator outside the text object");
                return;
            }
            i = end - 1;
        }
    }
    if (depth != 0) problems.push_back(where + "string left open");
    if (textObjects != 1 || open) problems.push_back(where + "is not one text object");
}

}  // namespace

std::vector<std::string> structuralProblems(const std::string& pdfText) {
    std::vector<std::string> problems;
    const std::string_view pdf = pdfText;
    if (pdf.substr(0, 9) != "%PDF-1.2\r") problems.push_back("no header line");
    if (pdf.size() < 6 || pdf.substr(pdf.size() - 6) != "%%EOF\r") {
        problems.push_back("no end-of-file mark");
        return problems;
    }
    const std::size_t startxref = pdf.rfind("\rstartxref\r");
    if (startxref == std::string_view::npos) {
        problems.push_back("no startxref");
        return problems;
    }
    std::size_t at = startxref + 11;
    uint64_t xrefOffset = 0;
    if (!readNumber(pdf, at, xrefOffset) || !expect(pdf, at, "\r%%EOF\r") || at != pdf.size()) {
        problems.push_back("malformed startxref");
        return problems;
    }
    at = xrefOffset;
    uint64_t size = 0;
    if (!expect(pdf, at, "xref\r0 ") || !readNumber(pdf, at, size) || !expect(pdf, at, "\r0000000000 65535 f \r")) {
        problems.push_back("startxref does not point at the cross-reference table");
        return problems;
    }
    std::vector<uint64_t> offsets(size, 0);
    for (uint64_t n = 1; n < size; ++n) {
        std::size_t entry = at;
        uint64_t offset = 0;
        if (pdf.substr(entry, 20).size() != 20 || !readNumber(pdf, entry, offset) || entry != at + 10 ||
            !expect(pdf, entry, " 00000 n \r")) {
            problems.push_back("malformed cross-reference entry " + std::to_string(n));
            return problems;
        }
        at += 20;
        offsets[n] = offset;
        const std::string header = std::to_string(n) + " 0 obj";
        if (pdf.substr(offset, header.size()) != header ||
            (pdf.substr(offset + header.size(), 1) != "\r" && pdf.substr(offset + header.size(), 3) != " <<")) {
            problems.push_back("object " + std::to_string(n) + " is not at its offset " + std::to_string(offset));
        }
    }
    const std::string trailer = "trailer\r<<\r/Size " + std::to_string(size) + "\r/Root 2 0 R\r/Info 1 0 R\r>>\rstartxref\r";
    if (pdf.substr(at, trailer.size()) != trailer) problems.push_back("malformed trailer");

    // Every content stream, found from the objects' offsets (a title may hold the same bytes as a
    // stream header): its length object, its end and its text object.
    for (uint64_t n = 1; n < size; ++n) {
        std::size_t p = offsets[n];
        const std::string streamHeader = std::to_string(n) + " 0 obj <<\r/Length ";
        if (pdf.substr(p, streamHeader.size()) != streamHeader) continue;
        p += streamHeader.size();
        uint64_t lengthObject = 0;
        if (!readNumber(pdf, p, lengthObject) || !expect(pdf, p, " 0 R\r>>\rstream\r\n") || lengthObject != n + 1 ||
            lengthObject >= size) {
            problems.push_back("stream object " + std::to_string(n) + " has no length reference");
            continue;
        }
        std::size_t q = offsets[lengthObject];
        uint64_t length = 0;
        if (!expect(pdf, q, std::to_string(lengthObject) + " 0 obj\r") || !readNumber(pdf, q, length) ||
            !expect(pdf, q, "\rendobj\r")) {
            problems.push_back("length object " + std::to_string(lengthObject) + " is malformed");
            continue;
        }
        const std::size_t dataStart = p;
        if (pdf.substr(dataStart + length, 16) != "endstream\rendobj") {
            problems.push_back("stream length " + std::to_string(length) + " of object " +
                               std::to_string(n) + " does not end at endstream");
            continue;
        }
        const std::string_view data = pdf.substr(dataStart, length);
        if (data.substr(data.size() < 3 ? 0 : data.size() - 3) != "ET\r") {
            problems.push_back("stream of object " + std::to_string(n) + " does not end its text object with ET CR");
        }
        checkContent(data, lengthObject - 1, problems);
    }
    return problems;
}

}  // namespace pdfcheck
