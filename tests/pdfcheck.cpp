#include "pdfcheck.h"

#include <zlib.h>

#include <algorithm>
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
// outside strings must make text objects: BT first, ET last, none nested (string contents may
// hold any bytes, "ET" on a line of its own included). Between one text object and the next
// stand only filled rectangles in a saved state (the backgrounds of terminal text); after the last
// one, only forms drawn in a saved state (drawn line numbers).
void checkContent(std::string_view data, uint64_t object, std::vector<std::string>& problems) {
    const std::string where = "stream " + std::to_string(object) + ": ";
    int depth = 0;
    int textObjects = 0;
    bool open = false;
    bool afterEnd = false;
    bool drawnAfterEnd = false;  // filled rectangles since the last ET
    bool formsAfterEnd = false;  // forms placed since the last ET
    bool stateSaved = false;     // inside q ... Q after the last ET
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
            const bool operand = token[0] == '.' || token[0] == '-' || (token[0] >= '0' && token[0] <= '9');
            if (token == "BT") {
                if (open || (textObjects == 0 && i != 0) || formsAfterEnd) {
                    problems.push_back(where + "nested or late text object");
                    return;
                }
                open = true;
                afterEnd = drawnAfterEnd = false;
                ++textObjects;
            } else if (token == "ET") {
                if (!open) {
                    problems.push_back(where + "ET without BT");
                    return;
                }
                open = false;
                afterEnd = true;
            } else if (afterEnd) {
                const bool name = i > 0 && data[i - 1] == '/';
                const bool form = token == "G" || token == "cm" || token == "Do" || name;
                if (!operand && !form && token != "q" && token != "Q" && token != "rg" && token != "re" && token != "f") {
                    problems.push_back(where + "operators after the text object");
                    return;
                }
                if (token == "q") stateSaved = true;
                if (token == "Q") stateSaved = false;
                if (form && !stateSaved) {
                    problems.push_back(where + "forms placed outside a saved state");
                    return;
                }
                formsAfterEnd = formsAfterEnd || form;
                drawnAfterEnd = drawnAfterEnd || (!operand && !form && token != "q" && token != "Q");
            } else if (!open) {
                problems.push_back(where + "operator outside the text object");
                return;
            }
            i = end - 1;
        }
    }
    if (depth != 0) problems.push_back(where + "string left open");
    if (drawnAfterEnd || stateSaved) problems.push_back(where + "operators after the text object");
    if (textObjects < 1 || open) problems.push_back(where + "has no text object or leaves one open");
}

// The lines of content or of the information dictionary, each read on its own: every line ends
// (at a CR outside a string) with an operator, in the dictionary with a closed string, and never
// with an operand or inside a string. (A string may hold a CR byte of its own.)
void checkLines(std::string_view data, const std::string& where, bool dictionary, std::vector<std::string>& problems) {
    std::string_view last;
    bool lastWasString = false;
    std::size_t lineStart = 0;
    const auto lineEnds = [&](std::size_t at) {
        const std::string line(data.substr(lineStart, std::min<std::size_t>(at - lineStart, 80)));
        if (dictionary) {
            if (!lastWasString) problems.push_back(where + "a line does not end with a closed string: " + line);
        } else if (!last.empty() || lastWasString) {
            const char lead = last.empty() ? '(' : last.front();
            if (lastWasString || lead == '/' || lead == '.' || lead == '-' || (lead >= '0' && lead <= '9')) {
                problems.push_back(where + "a line ends with an operand: " + line);
            }
        }
        last = {};
        lastWasString = false;
        lineStart = at + 1;
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r') {
            lineEnds(i);
            continue;
        }
        if (c == '(') {
            int depth = 1;
            std::size_t j = i + 1;
            for (; j < data.size() && depth > 0; ++j) {
                if (data[j] == '\\') ++j;
                else if (data[j] == '(') ++depth;
                else if (data[j] == ')') --depth;
            }
            if (depth != 0) {
                problems.push_back(where + "a string is left open: " + std::string(data.substr(i, 60)));
                return;
            }
            lastWasString = true;
            last = {};
            i = j - 1;
            continue;
        }
        if (c == ' ' || c == '\n' || c == '[' || c == ']' || c == '<' || c == '>') continue;
        std::size_t end = i + 1;
        while (end < data.size() && !delimiter(data[end])) ++end;
        last = data.substr(i, end - i);
        lastWasString = false;
        i = end - 1;
    }
    if (lineStart < data.size()) lineEnds(data.size());
}

// The bodies of the strings in a stream's data, appended to `shown`.
// Flate compressed data (a zlib stream) in place of itself; false when it does not decompress.
bool inflateData(std::string& data) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    std::string out;
    std::string chunk(64 * 1024, '\0');
    zs.next_in = reinterpret_cast<unsigned char*>(data.data());
    zs.avail_in = static_cast<unsigned>(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        zs.next_out = reinterpret_cast<unsigned char*>(chunk.data());
        zs.avail_out = static_cast<unsigned>(chunk.size());
        status = inflate(&zs, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - zs.avail_out);
        if (status == Z_BUF_ERROR && zs.avail_in == 0) break;
    }
    inflateEnd(&zs);
    if (status != Z_STREAM_END) return false;
    data = std::move(out);
    return true;
}

// The content streams' data, found from the objects' offsets; empty when the document is broken.
std::vector<std::string> contentStreams(std::string_view pdf, std::vector<std::string>* problems);

}  // namespace

std::vector<LiteralString> literalStrings(std::string_view text) {
    std::vector<LiteralString> strings;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '(') continue;
        std::string body;
        std::size_t j = i + 1;
        for (; j < text.size() && text[j] != ')'; ++j) {
            if (text[j] == '\\') body += text[j++];
            if (j < text.size()) body += text[j];
        }
        strings.push_back({std::move(body), std::min(j, text.size())});
        i = j;
    }
    return strings;
}

std::string shownText(const std::string& pdf) {
    std::string shown;
    for (const std::string& data : contentStreams(pdf, nullptr)) {
        for (const LiteralString& s : literalStrings(data)) shown += s.body;
    }
    return shown;
}

std::vector<std::string> structuralProblems(const std::string& pdfText, std::size_t longestLine) {
    std::vector<std::string> problems;
    const std::string_view pdf = pdfText;
    if (longestLine != 0) {
        std::size_t start = 0;
        while (start < pdf.size()) {
            std::size_t end = pdf.find('\r', start);
            if (end == std::string_view::npos) end = pdf.size();
            if (end - start > longestLine && pdf.substr(start, 7) != "/Kids [") {
                problems.push_back("a line of " + std::to_string(end - start) + " characters: " +
                                   std::string(pdf.substr(start, 60)));
                break;
            }
            start = end + 1;
        }
    }
    // The information dictionary, object 1, line by line.
    const std::size_t info = pdf.find("\r1 0 obj <<\r");
    const std::size_t infoEnd = info == std::string_view::npos ? info : pdf.find("\r>> endobj\r", info);
    if (infoEnd == std::string_view::npos) {
        problems.push_back("no information dictionary");
    } else {
        const std::size_t first = info + std::string_view("\r1 0 obj <<\r").size();
        checkLines(pdf.substr(first, infoEnd - first), "information dictionary: ", true, problems);
    }
    const std::vector<std::string> streams = contentStreams(pdf, &problems);
    for (std::size_t k = 0; k < streams.size(); ++k) {
        checkLines(streams[k], "content line of page " + std::to_string(k + 1) + ": ", false, problems);
    }
    return problems;
}

namespace {

std::vector<std::string> contentStreams(std::string_view pdf, std::vector<std::string>* problemsOut) {
    std::vector<std::string> ignored;
    std::vector<std::string>& problems = problemsOut != nullptr ? *problemsOut : ignored;
    std::vector<std::string> streams;
    if (pdf.substr(0, 9) != "%PDF-1.2\r") problems.push_back("no header line");
    if (pdf.size() < 6 || pdf.substr(pdf.size() - 6) != "%%EOF\r") {
        problems.push_back("no end-of-file mark");
        return streams;
    }
    const std::size_t startxref = pdf.rfind("\rstartxref\r");
    if (startxref == std::string_view::npos) {
        problems.push_back("no startxref");
        return streams;
    }
    std::size_t at = startxref + 11;
    uint64_t xrefOffset = 0;
    if (!readNumber(pdf, at, xrefOffset) || !expect(pdf, at, "\r%%EOF\r") || at != pdf.size()) {
        problems.push_back("malformed startxref");
        return streams;
    }
    at = xrefOffset;
    uint64_t size = 0;
    if (!expect(pdf, at, "xref\r0 ") || !readNumber(pdf, at, size) || !expect(pdf, at, "\r0000000000 65535 f \r")) {
        problems.push_back("startxref does not point at the cross-reference table");
        return streams;
    }
    std::vector<uint64_t> offsets(size, 0);
    for (uint64_t n = 1; n < size; ++n) {
        std::size_t entry = at;
        uint64_t offset = 0;
        if (pdf.substr(entry, 20).size() != 20 || !readNumber(pdf, entry, offset) || entry != at + 10 ||
            !expect(pdf, entry, " 00000 n \r")) {
            problems.push_back("malformed cross-reference entry " + std::to_string(n));
            return streams;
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

    // The page contents, named by the page objects: "/Contents n 0 R" or "/Contents [ n 0 R ... ]".
    std::vector<bool> content(size, false);
    for (uint64_t n = 1; n < size; ++n) {
        const std::string page = std::to_string(n) + " 0 obj <<\r/Type/Page\r";
        if (pdf.substr(offsets[n], page.size()) != page) continue;
        const std::size_t at = pdf.find("/Contents ", offsets[n]);
        const std::size_t end = pdf.find(">> endobj", offsets[n]);
        if (at == std::string_view::npos || at > end) continue;
        std::size_t p = at + 10;
        if (pdf.substr(p, 2) == "[ ") p += 2;
        uint64_t stream = 0;
        while (readNumber(pdf, p, stream) && expect(pdf, p, " 0 R")) {
            if (stream < size) content[stream] = true;
            if (pdf.substr(p, 1) == " ") ++p;
        }
    }

    // Every stream, found from the objects' offsets (a title may hold the same bytes as a stream
    // header): its length, its end, and for a page's contents its text object.
    for (uint64_t n = 1; n < size; ++n) {
        std::size_t p = offsets[n];
        const std::string streamHeader = std::to_string(n) + " 0 obj <<\r/Length ";
        if (pdf.substr(p, streamHeader.size()) != streamHeader) continue;
        p += streamHeader.size();
        uint64_t lengthObject = 0;
        uint64_t length = 0;
        // The dictionary's end: with /Z the data is Flate compressed.
        bool filtered = false;
        const auto dictionaryEnds = [&](std::size_t& at) {
            if (expect(pdf, at, "\r>>\rstream\r\n")) return true;
            filtered = expect(pdf, at, "\r/Filter /FlateDecode\r>>\rstream\r\n");
            return filtered;
        };
        // A page's number line (/PN) is a short stream of its own, its length given in place.
        const bool direct = readNumber(pdf, p, length) && dictionaryEnds(p);
        if (!direct) {
            p = offsets[n] + streamHeader.size();
            if (!readNumber(pdf, p, lengthObject) || !expect(pdf, p, " 0 R") || !dictionaryEnds(p) ||
                lengthObject != n + 1 || lengthObject >= size) {
                problems.push_back("stream object " + std::to_string(n) + " has no length reference");
                continue;
            }
            std::size_t q = offsets[lengthObject];
            if (!expect(pdf, q, std::to_string(lengthObject) + " 0 obj\r") || !readNumber(pdf, q, length) ||
                !expect(pdf, q, "\rendobj\r")) {
                problems.push_back("length object " + std::to_string(lengthObject) + " is malformed");
                continue;
            }
        }
        const std::size_t dataStart = p;
        // Binary data (compressed, or a font's) ends with a line end of its own before "endstream".
        const bool binaryEnd = (filtered || !content[n]) && pdf.substr(dataStart + length, 17) == "\rendstream\rendobj";
        if (!binaryEnd && pdf.substr(dataStart + length, 16) != "endstream\rendobj") {
            problems.push_back("stream length " + std::to_string(length) + " of object " +
                               std::to_string(n) + " does not end at endstream");
            continue;
        }
        std::string data(pdf.substr(dataStart, length));
        if (filtered && !inflateData(data)) {
            problems.push_back("stream of object " + std::to_string(n) + " does not decompress");
            continue;
        }
        if (!content[n]) continue;  // an embedded font's file or text map
        // Drawn line numbers follow the text object, in a saved state.
        const bool formsLast = data.size() >= 2 && data.substr(data.size() - 2) == "Q\r" && data.find("ET\rq 0 G\r") != std::string::npos;
        if (!formsLast && data.substr(data.size() < 3 ? 0 : data.size() - 3) != "ET\r") {
            problems.push_back("stream of object " + std::to_string(n) + " does not end its text object with ET CR");
        }
        checkContent(data, direct ? n : lengthObject - 1, problems);
        streams.push_back(std::move(data));
    }
    return streams;
}

}  // namespace

}  // namespace pdfcheck
