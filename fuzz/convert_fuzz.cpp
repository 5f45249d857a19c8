// Whole conversions of arbitrary bytes, built against the full and the compact build. The first
// bytes choose the options (styler, word wrap, grids, titles, borders, papers, font sizes, the
// compression level, a /UF face: good, damaged or missing) and a read size, which also sets how
// small long lines are cut into parts; the rest is the text. Every document written must pass
// the structural check (every content and information line read back on its own), plain text
// must show what was read, every run must end with status 0, and reads of a few bytes (which
// leave the one-pass path of plain lines to the general loop) must give the document of whole
// reads. Input that would make a document of more than a few MB is read only so far: layouts of
// one character a page otherwise spend the fuzzer's time in the check of 60 MB documents.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include "pdfCmd/outputBuffer.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/pageLayout.h"
#include "pdfCmd/settings.h"
#include "pdfcheck.h"
#include "testSeams.h"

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

// The scratch folder, removed when the fuzzer ends (plain storage, for the clean-up at exit). It
// is made under PRESTAL_FUZZ_SCRATCH (scripts/fuzz.sh gives a folder it removes whatever the
// run's end) or /tmp, named with the process number: a run that libFuzzer ends on a timeout or a
// crash runs no clean-up of its own, and the next run removes the folders of processes gone.
char scratch[PATH_MAX] = "";
constexpr std::string_view scratchPrefix = "prestal-fuzz-";

bool keepScratch = false;

void removeScratch() {
    if (keepScratch || scratch[0] == '\0') return;
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

// Ends the run on a finding: the scratch folder goes first (unless kept to look at).
[[noreturn]] void fail() {
    removeScratch();
    std::abort();
}

void removeFoldersOfEndedRuns(const std::string& root) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(scratchPrefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + scratchPrefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

void makeFaces(const std::string& folder);

std::string folder() {
    if (scratch[0] == '\0') {
        const char* given = std::getenv("PRESTAL_FUZZ_SCRATCH");
        const std::string root = given != nullptr && given[0] != '\0' ? given : "/tmp";
        std::error_code ignored;
        std::filesystem::create_directories(root, ignored);
        removeFoldersOfEndedRuns(root);
        const std::string pattern =
            root + "/" + std::string(scratchPrefix) + std::to_string(::getpid()) + "-XXXXXX";
        if (pattern.size() >= sizeof scratch) std::abort();
        std::memcpy(scratch, pattern.c_str(), pattern.size() + 1);
        if (::mkdtemp(scratch) == nullptr) std::abort();
        std::atexit(removeScratch);
        makeFaces(scratch);
    }
    return scratch;
}

// ---- faces for /UF: a good one, damaged copies of it, a file that is no font, a missing name ----

std::vector<std::string> faceOptions;
// The first ones name a usable face (the good file, the family); the rest may be refused.
constexpr std::size_t usableFaces = 2;

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Made once, at start-up, from an installed face; an input chooses one by a byte.
void makeFaces(const std::string& folder) {
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
    std::stringstream read;
    read << file.rdbuf();
    const std::string good = read.str();
    if (good.size() < 4096) return;  // no face to damage: the /UF cases are left out
    faceOptions.push_back("/UF" + folder + "/good.ttf");
    faceOptions.push_back("/UFDejaVu Sans Mono");
    std::vector<std::pair<std::string, std::string>> faces = {{"good.ttf", good}};
    // Truncated: inside the header, the table directory, a table, and one byte short.
    for (const std::size_t keep : {std::size_t{0}, std::size_t{11}, std::size_t{100}, std::size_t{3000},
                                   good.size() / 2, good.size() - 1}) {
        faces.emplace_back("cut" + std::to_string(keep) + ".ttf", good.substr(0, keep));
    }
    // Zeroed: all of it, the table directory, a stretch in the middle.
    faces.emplace_back("zeros.ttf", std::string(good.size(), '\0'));
    std::string directory = good;
    std::fill(directory.begin() + 12, directory.begin() + 400, '\0');
    faces.emplace_back("zerodir.ttf", directory);
    std::string middle = good;
    std::fill(middle.begin() + static_cast<std::ptrdiff_t>(good.size() / 3),
              middle.begin() + static_cast<std::ptrdiff_t>(good.size() / 3 + 4096), '\0');
    faces.emplace_back("zeromid.ttf", middle);
    // Bit-flipped: in the number of tables, a table's offset and length, and spread over the data.
    for (const std::size_t at : {std::size_t{4}, std::size_t{12 + 16 * 3 + 8}, std::size_t{12 + 16 * 5 + 12},
                                 good.size() / 5, good.size() / 2}) {
        std::string flipped = good;
        for (std::size_t k = at; k < flipped.size(); k += 9973) flipped[k] = static_cast<char>(flipped[k] ^ (1 << (k % 8)));
        faces.emplace_back("flip" + std::to_string(at) + ".ttf", flipped);
    }
    faces.emplace_back("text.ttf", "this is no font\n");
    for (const auto& [name, bytes] : faces) {
        writeBytes(folder + "/" + name, bytes);
        if (name != "good.ttf") faceOptions.push_back("/UF" + folder + "/" + name);
    }
    faceOptions.push_back("/UF" + folder + "/absent.ttf");
    faceOptions.push_back("/UFNo Such Family");
}

// This input's /UF names a damaged or missing face: the run may refuse it (before any output).
bool faceMayBeRefused = false;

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
        if (bit != 6 && (fullFlags & (1 << bit))) options.push_back(full[bit]);
    }
    // /Z at its own level or one from 1 to 9; a /UF face now and then.
    const uint8_t level = in.next() % 10;
    if (fullFlags & 64) options.push_back(level == 0 ? std::string("/Z") : "/Z" + std::to_string(level));
    const uint8_t face = in.next();
    faceMayBeRefused = false;
    if (face < 2 * faceOptions.size()) {
        options.push_back(faceOptions[face / 2]);
        faceMayBeRefused = PRESTAL_COMPACT == 0 && face / 2 >= usableFaces;
    }
    return options;
}

// Reads of at most this many bytes, so that the reading loop sees input blocks as small.
std::size_t readChunk = 1;
// Long lines are shown in parts this small (0: the default size), so that short inputs reach them.
std::size_t partSize = 0;

// The reads of a few bytes stop (as at the input's end) once the document has this many bytes or
// pages: the input is then cut to what was read, for the whole reads too.
constexpr uint64_t documentBytesLimit = 4u << 20;
constexpr uint64_t documentPagesLimit = 20000;
bool inputCut = false;
std::size_t inputRead = 0;
// Terminal text with a carriage return inside a line: what it overwrites is settled on the whole
// line, and a line handed out in parts (past 256 KiB) cannot take back its earlier parts, so
// such input is read with its lines whole, as it is up to that length.
bool keepLinesWhole = false;

ssize_t shortRead(int fd, void* data, std::size_t size) {
    if (inputCut || pdfCmd::bytesWritten > documentBytesLimit || pdfCmd::pagePlace.pageCount > documentPagesLimit) {
        inputCut = true;
        return 0;
    }
    const ssize_t n = ::read(fd, data, size < readChunk ? size : readChunk);
    if (n > 0) inputRead += static_cast<std::size_t>(n);
    return n;
}

// One conversion, with reads of at most `chunk` bytes (0 for whole blocks); aborts unless it
// succeeds, or refuses a damaged /UF face with status 1 and no document. Gives the document
// (empty when refused).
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
        inputCut = false;
        inputRead = 0;
        prestal::input::readCall = shortRead;
        if (!keepLinesWhole) prestal::input::setPartialLinesForTesting(chunk);  // word-wrapped lines then come in parts
    }
    pdfCmd::setClockForTesting(915520089);
    const int status = prestal::runSequence(static_cast<int>(argv.size()), argv.data());
    pdfCmd::setClockForTesting(0);
    prestal::resetProgramState();
    ::dup2(saved, 1);
    ::close(saved);
    ::close(quiet);

    // The files are there and writable and the options well formed: nothing may fail but a
    // damaged face, and that leaves no document.
    if (status != 0) {
        struct stat left {};
        if (status != 1 || !faceMayBeRefused || ::stat(args[2].c_str(), &left) == 0) fail();
        return {};
    }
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
    std::string_view text(reinterpret_cast<const char*>(data + in.at), size - in.at);
    keepLinesWhole = false;
    if (std::find(args.begin(), args.end(), "/ANSI") != args.end()) {
        for (std::size_t k = text.find('\r'); k != std::string_view::npos && !keepLinesWhole; k = text.find('\r', k + 1)) {
            keepLinesWhole = k + 1 == text.size() || text[k + 1] != '\n';
        }
    }
    {
        std::ofstream file(args[1], std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    // Line ends on every input block edge, and word-wrapped lines laid out in parts of about the
    // read size. These reads stop where the document grows too large: the whole reads are then
    // given the input as far as it was read.
    const std::string parted = convert(args, block);
    if (inputCut) {
        text = text.substr(0, inputRead);
        std::ofstream file(args[1], std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const std::string pdf = convert(args);
    if (parted != pdf) {
        std::fprintf(stderr, "reads of %zu bytes gave another document\n", block);
        if (std::getenv("PRESTAL_FUZZ_DUMP") != nullptr) {
            std::ofstream(folder() + "/whole.pdf", std::ios::binary) << pdf;
            std::ofstream(folder() + "/parted.pdf", std::ios::binary) << parted;
        }
        fail();
    }
    if (pdf.empty()) return 0;  // the face was refused, both times
    const std::vector<std::string> problems = pdfcheck::structuralProblems(pdf, PRESTAL_COMPACT != 0 ? 255 : 0);
    if (!problems.empty()) {
        for (const std::string& problem : problems) std::fprintf(stderr, "structural check: %s\n", problem.c_str());
        fail();
    }
    // Plain text shows what the input gave, whatever the layout, word wrap or parts.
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
        fail();
    }
    return 0;
}
