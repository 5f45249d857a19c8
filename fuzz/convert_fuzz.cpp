// Whole conversions of arbitrary bytes, built against the full and the compact build. The first
// bytes choose the options (styler, word wrap, grids, titles, borders, papers, font sizes) and
// a read size, which also sets how small long lines are cut into parts; the rest is the text.
// Every document written must pass the structural check (every content and information line read
// back on its own), plain text must show what was read, every run must end with status 0, and
// reads of a few bytes (which leave the one-pass path of plain lines to the general loop) must
// give the document of whole reads.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/commandLine.h"
#include "main/inputReader.h"
#include "main/readingLoop.h"
#include "main/runSequence.h"
#include "pdfCmd/docWriter.h"
#include "pdfcheck.h"

namespace {

struct Bytes {
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    uint16_t next16() { return static_cast<uint16_t>(next() << 8 | next()); }
    std::string text(std::size_t length) {
        std::string t;
        while (length-- > 0 && at < size) t += static_cast<char>(data[at++]);
        return t;
    }
};

// The scratch folder, removed when the fuzzer ends (plain storage, for the clean-up at exit).
char scratch[64] = "";

bool keepScratch = false;

void removeScratch() {
    if (keepScratch) return;
    const std::string command = std::string("rm -rf ") + scratch;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", scratch);
}

std::string folder() {
    if (scratch[0] == '\0') {
        std::snprintf(scratch, sizeof scratch, "/tmp/prestal-fuzz-XXXXXX");
        if (::mkdtemp(scratch) == nullptr) std::abort();
        std::atexit(removeScratch);
    }
    return scratch;
}

// What the strings of the document must show together, for plain text without directives or a
// page title: each line (the compact build reads its first 255 characters) without its end, tabs
// as blanks, form feeds and line feeds dropped, ( ) and backslash escaped.
std::string expectedShown(std::string_view text, std::size_t tab) {
    std::string shown;
    std::size_t column = 0;  // characters of the line read so far
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 26) break;
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            column = 0;
            continue;
        }
        if (PRESTAL_COMPACT != 0 && column++ >= 255) continue;
        if (c == '\t') {
            shown.append(tab, ' ');
        } else if (c == '(' || c == ')' || c == '\\') {
            shown += '\\';
            shown += c;
        } else if (c != '\f') {
            shown += c;
        }
    }
    return shown;
}

std::vector<std::string> optionsFrom(Bytes& in) {
    std::vector<std::string> options;
    const uint8_t flags = in.next();
    const uint8_t more = in.next();
    if (flags & 1) options.push_back("/S");
    if (flags & 2) options.push_back("/WW");
    if (flags & 4) options.push_back("/PB");
    if (flags & 8) options.push_back("/PBS");
    if (flags & 16) options.push_back("/CB");
    if (flags & 32) options.push_back("/OUTL");
    if (flags & 64) options.push_back("/FF0");
    if (flags & 128) options.push_back("/L");
    static const char* const extras[] = {"/EM", "/EW", "/EN", "/ASC", "/TT", "/THUM", "/FITW", "/FWIN"};
    for (int bit = 0; bit < 8; ++bit) {
        if (more & (1 << bit)) options.push_back(extras[bit]);
    }
    options.push_back("/C" + std::to_string(1 + in.next() % 8));
    options.push_back("/R" + std::to_string(1 + in.next() % 5));
    const uint8_t size = in.next();
    // Mostly ordinary sizes, sometimes anything from 0 to 65535.
    options.push_back("/S" + std::to_string(size < 200 ? size % 40 : in.next16()));
    const uint8_t paper = in.next();
    static const char* const papers[] = {"/A4", "/A3", "/LEGAL", "/B5", "/C5", "/8X11"};
    if (paper < 6) {
        options.push_back(papers[paper]);
    } else if (paper < 200) {
        options.push_back("/X" + std::to_string(in.next16()));
        options.push_back("/Y" + std::to_string(in.next16()));
    }
    options.push_back("/T" + std::to_string(in.next() % 64));
    options.push_back("/BDP" + std::to_string(in.next() % 8));
    if (const uint8_t title = in.next(); title < 32) options.push_back("/PT" + in.text(title % 16));
    if (const uint8_t font = in.next(); font < 16) options.push_back("/F" + in.text(font));
    if (const uint8_t lines = in.next(); lines < 32) options.push_back("/L" + std::to_string(lines));
    // The full build's own options (the compact build ignores them).
    static const char* const full[] = {"/HT", "/PN", "/NUM", "/ANSI", "/FWIN", "/UTF8", "/Z", "/L7"};
    const uint8_t fullFlags = in.next();
    for (int bit = 0; bit < 8; ++bit) {
        if (fullFlags & (1 << bit)) options.push_back(full[bit]);
    }
    return options;
}

// Reads of at most this many bytes, so that the reading loop sees input blocks as small.
std::size_t readChunk = 1;
// Long lines are shown in parts this small (0: the default size), so that short inputs reach them.
std::size_t partSize = 0;
ssize_t shortRead(int fd, void* data, std::size_t size) { return ::read(fd, data, size < readChunk ? size : readChunk); }

// One conversion, with reads of at most `chunk` bytes (0 for whole blocks); aborts unless it
// succeeds. Gives the document.
std::string convert(std::vector<std::string> args, std::size_t chunk = 0) {
    ::unlink(args[2].c_str());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());

    // The usage screen and messages go to standard output; keep them out of the fuzzer's log.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    prestal::resetProgramState();
    prestal::setLinePartsForTesting(partSize, partSize == 0 ? 0 : 12);
    if (chunk != 0) {
        readChunk = chunk;
        prestal::input::readCall = shortRead;
        prestal::input::setPartialLinesForTesting(chunk);  // word-wrapped lines then come in parts
    }
    pdfCmd::setClockForTesting(915520089);
    const int status = prestal::runSequence(static_cast<int>(argv.size()), argv.data());
    pdfCmd::setClockForTesting(0);
    prestal::resetProgramState();
    ::dup2(saved, 1);
    ::close(saved);
    ::close(quiet);

    // The files are there and writable and the options well formed: nothing may fail.
    if (status != 0) std::abort();
    std::ifstream file(args[2], std::ios::binary);
    std::stringstream pdf;
    pdf << file.rdbuf();
    return pdf.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    std::vector<std::string> args = {"prestal", folder() + "/in.txt", folder() + "/out.pdf"};
    for (std::string& option : optionsFrom(in)) args.push_back(std::move(option));
    // PRESTAL_FUZZ_DUMP=1 (running one input): the scratch folder is kept, with the options
    // NUL-separated beside the input (for xargs -0 and the program itself) and, on a difference,
    // both documents.
    if (std::getenv("PRESTAL_FUZZ_DUMP") != nullptr) {
        keepScratch = true;
        std::fprintf(stderr, "options, input and documents kept in %s\n", scratch);
        std::FILE* keep = std::fopen((folder() + "/options").c_str(), "wb");
        for (std::size_t k = 3; k < args.size(); ++k) std::fwrite(args[k].c_str(), 1, args[k].size() + 1, keep);
        std::fclose(keep);
    }
    const std::size_t block = 1 + in.next() % 16;
    partSize = 4 * block + 8;
    {
        std::ofstream text(args[1], std::ios::binary | std::ios::trunc);
        text.write(reinterpret_cast<const char*>(data + in.at), static_cast<std::streamsize>(size - in.at));
    }
    const std::string pdf = convert(args);
    // Line ends on every input block edge, and word-wrapped lines laid out in parts of about the
    // read size.
    if (const std::string parted = convert(args, block); parted != pdf) {
        std::fprintf(stderr, "reads of %zu bytes gave another document\n", block);
        if (std::getenv("PRESTAL_FUZZ_DUMP") != nullptr) {
            std::ofstream(folder() + "/whole.pdf", std::ios::binary) << pdf;
            std::ofstream(folder() + "/parted.pdf", std::ios::binary) << parted;
        }
        std::abort();
    }
    const std::vector<std::string> problems = pdfcheck::structuralProblems(pdf, PRESTAL_COMPACT != 0 ? 255 : 0);
    if (!problems.empty()) {
        for (const std::string& problem : problems) std::fprintf(stderr, "structural check: %s\n", problem.c_str());
        std::abort();
    }
    // Plain text shows what the input gave, whatever the layout, word wrap or parts.
    const std::string_view text(reinterpret_cast<const char*>(data + in.at), size - in.at);
    bool plain = text.find('<') == std::string_view::npos;
    std::size_t tab = 8;
    for (std::size_t k = 3; k < args.size(); ++k) {
        if (args[k] == "/S" || args[k].rfind("/PT", 0) == 0) plain = false;
        // Tab stops, line numbers, page numbers and terminal text show more or less than the text.
        if (PRESTAL_COMPACT == 0 && (args[k] == "/HT" || args[k] == "/NUM" || args[k] == "/PN" || args[k] == "/ANSI" ||
                                     args[k] == "/UTF8")) {
            plain = false;
        }
        if (args[k].rfind("/T", 0) == 0 && args[k] != "/TT" && args[k] != "/THUM") {
            tab = std::strtoul(args[k].c_str() + 2, nullptr, 10);
            if (tab == 0) tab = 1;
        }
    }
    if (plain && pdfcheck::shownText(pdf) != expectedShown(text, tab)) {
        std::fprintf(stderr, "the document does not show the text that was read\n");
        std::abort();
    }
    return 0;
}
