#include "main.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string_view>

#include "_StrNum_.h"
#include "pdfCmd/docWriter.h"
#include "pdfCmd/linePrep.h"
#include "pdfCmd/pageLayout.h"
#include "pdfCmd/settings.h"
#include "pdfCmd/styler.h"

namespace prestal {

using namespace pdfCmd;

namespace {

// ---- console ----

// Messages go to standard output, or to standard error when the PDF itself goes there.
bool pdfToStandardOutput = false;

void writeConsole(std::string_view text, CodeLocation location) {
    const int fd = pdfToStandardOutput ? STDERR_FILENO : STDOUT_FILENO;
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd ready = {fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        if (n <= 0) failSystem(n < 0 ? errno : ENOSPC, location);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// ---- command line ----

void setPaper(int entry) {
    pageLayout.paperWidth = paperSizes[entry].width;
    pageLayout.paperHeight = paperSizes[entry].height;
}

uint16_t numberAfter(const std::string& typed, std::size_t skip) {
    const std::string_view rest = typed.size() > skip ? std::string_view(typed).substr(skip) : std::string_view();
    return static_cast<uint16_t>(static_cast<uint32_t>(StrNum::textToNumber(rest)));
}

std::string textAfter(const std::string& typed, std::size_t skip) {
    return typed.size() > skip ? typed.substr(skip) : std::string();
}

// The option tests, in their fixed order; the first that matches applies. `current` is the
// argument in upper case, `typed` as it was typed (values keep their case).
void applyOption(const std::string& current, const std::string& typed) {
    const auto is = [&](std::string_view text) { return current == text; };
    const auto begins = [&](std::string_view text) { return current.compare(0, text.size(), text) == 0; };

    if (is("/FF")) {
        textOptions.formFeed = 1;
    } else if (is("/FF0")) {
        textOptions.formFeed = 0;
    } else if (is("/TT")) {
        fontKind = 1;
    } else if (is("/PS1")) {
        fontKind = 0;
    } else if (is("/EN")) {
        encodingKind = 0;
    } else if (is("/EW")) {
        encodingKind = 2;
    } else if (is("/EM")) {
        encodingKind = 1;
    } else if (is("/WW")) {
        textOptions.wordWrap = 1;
    } else if (is("/L")) {
        landscape = 1;
    } else if (is("/S")) {
        stylerEnabled = 1;
        symbolsEnabled = 1;
    } else if (is("/A4")) {
        setPaper(1);
    } else if (is("/8X11")) {
        setPaper(6);
    } else if (is("/A3")) {
        setPaper(2);
    } else if (is("/LEGAL")) {
        setPaper(3);
    } else if (is("/B5")) {
        setPaper(4);
    } else if (is("/C5")) {
        setPaper(5);
    } else if (is("/PB")) {
        pageLayout.borderMode = 2;
    } else if (is("/PBS")) {
        pageLayout.borderMode = 1;
    } else if (is("/CB")) {
        pageLayout.columnBorder = 1;
    } else if (begins("/BDP")) {
        if (typed.size() >= 5 && typed[4] >= '1' && typed[4] <= '6') {
            pageLayout.dashPattern = static_cast<uint8_t>(typed[4] - '0');
        }
    } else if (begins("/ASC")) {
        declareAllChars = 1;
    } else if (begins("/CWIN")) {
        viewerFlags = 16;
    } else if (begins("/C")) {
        pageLayout.columns = numberAfter(typed, 2);
    } else if (begins("/R")) {
        pageLayout.rows = numberAfter(typed, 2);
    } else if (begins("/X")) {
        pageLayout.paperWidth = numberAfter(typed, 2);
        if (pageLayout.paperWidth < 72) pageLayout.paperWidth = 72;
    } else if (begins("/Y")) {
        pageLayout.paperHeight = numberAfter(typed, 2);
        if (pageLayout.paperHeight < 72) pageLayout.paperHeight = 72;
    } else if (begins("/OUTL")) {
        pageMode = 1;
    } else if (begins("/FITW")) {
        viewerFlags = 8;
    } else if (begins("/THUM")) {
        pageMode = 2;
    } else if (begins("/F")) {
        fontName = textAfter(typed, 2);
    } else if (begins("/S")) {
        pageLayout.fontSize = numberAfter(typed, 2);
    } else if (begins("/T")) {
        textOptions.tabSize = numberAfter(typed, 2);
        if (textOptions.tabSize == 0) textOptions.tabSize = 1;
    } else if (begins("/DT")) {
        docInfo.title = textAfter(typed, 3);
    } else if (begins("/DS")) {
        docInfo.subject = textAfter(typed, 3);
    } else if (begins("/DA")) {
        docInfo.author = textAfter(typed, 3);
    } else if (begins("/DK")) {
        docInfo.keywords = textAfter(typed, 3);
    } else if (begins("/PT")) {
        pageTitle = textAfter(typed, 3);
    }
}

// ---- input ----

// Input is read in large blocks. A line that lies within one block is laid out where it lies (the
// directive check edits it in place); only a line that runs across blocks is gathered in `carry`.
constexpr std::size_t inputBlockSize = 256 * 1024;
constexpr char endOfInputMark = 26;

int inputFd = -1;
std::vector<char> inputBlock;
std::size_t inputPos = 0;
std::size_t inputLength = 0;
bool inputExhausted = false;
bool pendingLineFeed = false;  // the last line ended with CR: a LF right after it belongs to it
std::string carry;

const StrNum::ByteSet lineEnds{'\r', '\n', static_cast<unsigned char>(endOfInputMark)};
// The same with "<": the search for the line end also tells whether a directive can be in it,
// which most lines of plain text then need not be searched for.
const StrNum::ByteSet lineEndsOrMark{'\r', '\n', static_cast<unsigned char>(endOfInputMark), '<'};
bool lineMayHoldDirective = true;

// One read of at most `size` bytes: 0 at the end of the input (which is then remembered).
std::size_t readSome(char* into, std::size_t size) {
    if (inputExhausted) return 0;
    for (;;) {
        const ssize_t n = readCall(inputFd, into, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failSystem(errno, where::readInput);
        if (n == 0) inputExhausted = true;
        return static_cast<std::size_t>(n);
    }
}

// Where the end-of-input mark lies in the block (searched once a block): lines after it are
// never read.
uint64_t blocksRead = 0;
uint64_t markSearchedIn = ~uint64_t{0};
std::size_t markAt = 0;

bool refillInput() {
    inputPos = 0;
    inputLength = readSome(inputBlock.data(), inputBlock.size());
    ++blocksRead;
    return inputLength > 0;
}

// Offset of the first end-of-input mark from inputPos on in this block, or the block's length.
std::size_t endOfInputMarkInBlock() {
    if (markSearchedIn != blocksRead) {
        markSearchedIn = blocksRead;
        const void* mark = std::memchr(inputBlock.data() + inputPos, endOfInputMark, inputLength - inputPos);
        markAt = mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - inputBlock.data())
                                 : inputLength;
    }
    return markAt;
}

inline bool inputAvailable() { return inputPos < inputLength || refillInput(); }

std::size_t fittedLength(std::size_t length) {
    return StrNum::compactBuild && length > StrNum::compactTextLimit ? StrNum::compactTextLimit : length;
}

// A line gathered past this many bytes is handed over in parts (`lineContinues`), and memory
// stays flat however long the line is. With word wrap a piece depends on no more of the line
// than the cell's width; without, a long line is shown in parts of its own (see linePart). What
// a part leaves over stays in `carry` and is gathered on with the line's next bytes.
constexpr std::size_t defaultPartialLineFrom = inputBlockSize;
std::size_t partialLineFrom = defaultPartialLineFrom;
bool partialLines = false;  // full build, set when the reading starts
bool lineContinues = false;

// Without word wrap a line longer than partBytes + tagRoom is shown in parts of about partBytes,
// each going on with the same content line. A part ends before a "<" among its last tagRoom
// bytes, so that no tag or directive of up to tagRoom bytes is cut; where its parts end depends
// on the line's bytes alone, never on how the input was read.
constexpr std::size_t defaultPartBytes = 64 * 1024;
constexpr std::size_t defaultTagRoom = 4096;
std::size_t partBytes = defaultPartBytes;
std::size_t tagRoom = defaultTagRoom;

// Where the part of `text` that starts at `from` ends; text holds at least partBytes + tagRoom
// bytes from there.
std::size_t linePartEnd(std::string_view text, std::size_t from) {
    std::size_t end = from + partBytes;
    const void* mark = std::memchr(text.data() + end - tagRoom, '<', tagRoom);
    if (mark == nullptr) return end;
    end = static_cast<std::size_t>(static_cast<const char*>(mark) - text.data());
    // "<<" is one "<" shown: a part never ends between the two.
    std::size_t run = end;
    while (run > from && text[run - 1] == '<') --run;
    end = run + (end - run) / 2 * 2;
    // A part of nothing but "<" is cut where it stands, so that every part moves on.
    return end > from ? end : from + partBytes;
}

// The next line without its line end, or false at the end of the input. A line ends at CR, CR LF
// or LF; code 26 ends the input. The line stays valid until the next call. A compact line keeps
// its first 255 characters; the rest of that input line is skipped. With `continuing`, goes on
// with the line handed over in part last time, after what is left of it in `carry`.
bool nextLine(std::span<char>& line, bool continuing = false) {
    lineContinues = false;
    bool gathering = continuing;
    bool markSeen = continuing && lineMayHoldDirective;  // in any part of the line
    if (continuing) {
        if (!inputAvailable()) {
            line = std::span<char>(carry.data(), carry.size());
            return true;
        }
    } else {
        if (pendingLineFeed) {
            pendingLineFeed = false;
            if (inputAvailable() && inputBlock[inputPos] == '\n') ++inputPos;
        }
        if (!inputAvailable() || inputBlock[inputPos] == endOfInputMark) return false;
        carry.clear();
    }
    for (;;) {
        char* start = inputBlock.data() + inputPos;
        char* stop = inputBlock.data() + inputLength;
        // Empty lines are common enough to be worth a look before the search.
        char* end = start;
        if (!lineEnds.contains(static_cast<unsigned char>(*start))) {
            end = const_cast<char*>(lineEndsOrMark.find(start, stop));
            if (end != stop && *end == '<') {
                markSeen = true;
                end = const_cast<char*>(lineEnds.find(end, stop));
            }
        }
        const std::size_t length = static_cast<std::size_t>(end - start);
        inputPos = static_cast<std::size_t>(end - inputBlock.data());
        lineMayHoldDirective = markSeen;
        if (end == stop) {
            StrNum::appendFitted(carry, std::string_view(start, length));
            gathering = true;
            if (partialLines && carry.size() >= partialLineFrom) {
                line = std::span<char>(carry.data(), carry.size());
                lineContinues = true;
                return true;
            }
            if (inputAvailable()) continue;
            line = std::span<char>(carry.data(), carry.size());
            return true;
        }
        if (gathering) {
            StrNum::appendFitted(carry, std::string_view(start, length));
            line = std::span<char>(carry.data(), carry.size());
        } else {
            line = std::span<char>(start, fittedLength(length));
        }
        if (*end != endOfInputMark) {
            ++inputPos;
            pendingLineFeed = *end == '\r';
        }
        return true;
    }
}

// Takes up to `most` empty lines in a row whose ends lie in this block, without the general line
// search (runs of empty lines are common, and some inputs are nothing else); how many. A LF right
// after a CR belongs to it, also when it opens the next block.
inline uint64_t takeEmptyLines(uint64_t most) {
    const char* const bytes = inputBlock.data();
    std::size_t pos = inputPos;
    bool pending = pendingLineFeed;
    if (pending) {
        if (pos >= inputLength) return 0;
        pending = false;
        if (bytes[pos] == '\n') ++pos;
    }
    uint64_t taken = 0;
    // Whole runs of 16 bytes of CR LF pairs, or of line feeds, at a time (where an empty line
    // starts at all: most calls come before a line of text).
    static constexpr char crLfPairs[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
    static constexpr char lineFeeds[] = "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";
    if (pos < inputLength && (bytes[pos] == '\r' || bytes[pos] == '\n')) {
        while (most - taken >= 16 && inputLength - pos >= 16) {
            if (std::memcmp(bytes + pos, crLfPairs, 16) == 0) {
                taken += 8;
            } else if (std::memcmp(bytes + pos, lineFeeds, 16) == 0) {
                taken += 16;
            } else {
                break;
            }
            pos += 16;
        }
    }
    while (taken < most && pos < inputLength) {
        const char c = bytes[pos];
        if (c != '\r' && c != '\n') break;
        ++taken;
        ++pos;
        if (c == '\r') {
            if (pos == inputLength) {
                pending = true;
                break;
            }
            if (bytes[pos] == '\n') ++pos;
        }
    }
    inputPos = pos;
    pendingLineFeed = pending;
    return taken;
}

// Creating the output empties it: when it is the input file itself, the text would be lost.
// Standard output appended to the input (prestal f - >> f) would read its own output until the
// disk is full.
void refuseOutputOntoInput(const std::string& outputName) {
    struct stat input {};
    struct stat output {};
    const int got = outputName == "-" ? ::fstat(STDOUT_FILENO, &output) : ::stat(outputName.c_str(), &output);
    if (::fstat(inputFd, &input) != 0 || got != 0) return;
    if (S_ISREG(output.st_mode) && input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
        failRun(errAccessDenied, where::openOutputFile);
    }
}

void closeInput() {
    if (inputFd >= 0) ::close(inputFd);
    inputFd = -1;
    inputPos = inputLength = 0;
    inputExhausted = false;
    pendingLineFeed = false;
    lineMayHoldDirective = true;
    markSearchedIn = ~uint64_t{0};
    carry.clear();
    lineContinues = false;
}

// ---- producer and creator ----

// name, " v" + version when both are there, then " \251 " + contact (or the contact alone).
std::string identityText(std::string_view name, std::string_view version, std::string_view contact) {
    std::string text = StrNum::fitted(name);
    if (!text.empty() && !version.empty()) {
        StrNum::appendFitted(text, " v");
        StrNum::appendFitted(text, version);
    }
    if (!contact.empty()) {
        if (text.empty()) {
            text = StrNum::fitted(contact);
        } else {
            StrNum::appendFitted(text, " \\251 ");
            StrNum::appendFitted(text, contact);
        }
    }
    return text;
}

[[maybe_unused]] std::string baseName(const char* path) {
    if (path == nullptr || *path == '\0') return "prestal";
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? std::string(slash + 1) : std::string(path);
}

void reportFailure(const RunFailure& failure, const char* argv0) {
    char line[80];
    std::string message;
    if constexpr (StrNum::compactBuild) {
        std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", failure.code % 1000,
                      failure.location.segment, failure.location.offset);
        message = line;
    } else {
        message = baseName(argv0) + ": input/output error in " + failure.location.name + "\r\n" +
                  reasonText(failure) + ".\r\n";
    }
    try {
        writeConsole(message, where::printFailure);
    } catch (const RunFailure&) {
        // Nowhere left to report to; the exit status still tells.
    }
}

}  // namespace

void printUsage() {
    const std::string banner = programName + " v" + programVersion + " - text to PDF converter, " + libraryName +
                               " v" + libraryVersion + " by " + libraryMaker;
    const std::string lines[] = {
        "",
        banner,
        "----------------------------------------------------------",
        "Syntax: PRESTAL.EXE [input_file] [pdf_filehandle] [options]  ",
        "Sample: PRESTAL readme.txt readme.pdf                     ",
        "  /?         show this message",
        "  /F<font>   use PostScript <font> (must be in standard 14, default: Courier)",
        "  /S<size>   use font at given pointsize (default " + StrNum::numberText(pageLayout.fontSize) + ")",
        "  /L<lines>  lines per page (default 60 or auto-detection)",
        "  /T<spaces> spaces per TAB character (default 8)",
        "  /FF  /FF0  ignore formfeed characters (^L)",
        "  /PS1 /TT   PostScript Type 1 or TrueType Font (default to PS1)",
        "  /A4/A3/LEGAL/B5/C5/8x11 use A4/A3/LEGAL/B5/C5/8x11 paper (default Letter)",
        "  /X<width>  independent paper width in points",
        "  /Y<height> independent paper height in points",
        "  /WW        Word Wrap (default=<no>)",
        "  /C<columns> change the number of columns (default=1)",
        "  /R<rows>   change the number of rows (default=1)",
        "  /L         landscape mode",
        "  /EM/EW/EN  Encoding Type : MacRoman/WinAnsi/NoEncoding",
        "  /ASC       Force ASCII characters declaration (0-255)",
        "  /S         PDF Styler (Font/Color/SymbolicFont) Enable",
        "  /OUTL/FITW/CWIN/FWIN/THUM Use Outline/FitWdw/CenterWdw/FullScreen/Thumbs",
        "  /PB/PBS/CB/BDP1-6  Page Border / Page Splitter / Column Border / Dash Pattern",
        "  /dt/ds/da/dk Document Info. - Title Subject Author Keywords",
        "  /dc/dp       Document Info. - Creator Producer",
        "  /pt          Page Title on each page",
        "",
    };
    std::string screen;
    for (const std::string& line : lines) {
        screen += line;
        screen += "\r\n";
    }
    writeConsole(screen, where::printUsage);
}

void readCommandLine(const std::vector<std::string>& args) {
    std::size_t counter = 0;
    do {
        ++counter;
        const std::string typed = args.size() < 2 ? std::string("/?") : StrNum::fitted(args[counter - 1]);
        const std::string current = StrNum::upperCaseText(typed);
        if (current == "/?") {
            printUsage();
            throw RunEnded{1};
        }
        // The two file names are never options: on this system every absolute path begins with
        // "/", and /tmp/in.txt must not become a tab size.
        if (counter >= 3) applyOption(current, typed);
    } while (counter < args.size());
    if (landscape != 0) std::swap(pageLayout.paperWidth, pageLayout.paperHeight);
}

void prepareDocument() {
    computePageGeometry();
    pageLayout.pageCount = 0;
    pageLayout.cellColumn = 0;
    pageLayout.cellRow = 0;
    resetPages();
    activeTextOptions = textOptions;
    pdfDocInfo.title = docInfo.title;
    pdfDocInfo.subject = docInfo.subject;
    pdfDocInfo.author = docInfo.author;
    pdfDocInfo.keywords = docInfo.keywords;
    pdfDocInfo.creator = identityText(libraryName, libraryVersion, libraryMaker);
    pdfDocInfo.producer = identityText(programName, programVersion, authorContact);
}

void openInputFile(const std::string& name) {
    closeInput();
    // "-" is standard input, read through a copy of its handle like a file.
    const int fd = name == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failSystem(errno, where::openInputFile);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        failSystem(EISDIR, where::openInputFile);
    }
    inputFd = fd;
    inputBlock.resize(inputBlockSize);
}

namespace {

// After a shown piece: moves to the next line position and tells whether a line still fits there.
bool lineFits(pdf_cellType& cell) {
    const pdf_pageLayoutType& L = pageLayout;
    cell.lineY = static_cast<uint16_t>(cell.lineY + L.leading);
    // The full build compares without wrap-around; the compact build's sum is 16-bit.
    const uint32_t next = StrNum::compactBuild ? static_cast<uint16_t>(cell.lineY + L.leading)
                                               : uint32_t{cell.lineY} + L.leading;
    return next <= cell.top;
}

constexpr std::string_view emptyPiece = "()'\r";
constexpr std::size_t emptyRunLines = 256;
constexpr auto emptyPieces = [] {
    std::array<char, emptyRunLines * emptyPiece.size()> run{};
    for (std::size_t k = 0; k < run.size(); ++k) run[k] = emptyPiece[k % emptyPiece.size()];
    return run;
}();

// Places `count` empty lines, each one piece that shows nothing (the same in every mode); the
// lines that go into one cell are counted first and put into the output buffer in one copy.
void placeEmptyLines(uint64_t count, uint64_t& streamStart) {
    pdf_pageLayoutType& L = pageLayout;
    while (count > 0) {
        if (L.cellColumn == 0 && L.cellRow == 0) streamStart = beginPage();
        pdf_cellType& cell = L.cells[L.cellColumn][L.cellRow];
        const uint64_t most = std::min<uint64_t>(count, emptyRunLines);
        uint64_t lines = 0;
        bool cellFull = false;
        do {
            ++lines;
            cellFull = !lineFits(cell);
        } while (!cellFull && lines < most);
        const std::size_t bytes = lines * emptyPiece.size();
        std::memcpy(outputRoom(bytes).data(), emptyPieces.data(), bytes);
        commitBytes(bytes);
        count -= lines;
        if (cellFull) nextCell(streamStart);
    }
}

// What a plain line is scanned for in its one pass: its end, what rendering must look at, and
// the bytes that send it to the general loop ("<" may begin a directive; a form feed ends a piece).
const StrNum::ByteSet plainLineStops{'\r', '\n', '\t', '\f', '(', ')', '\\', '<'};

// Plain text, most of what is converted: each line that lies in this block is found, rendered and
// placed in one pass, straight into the output. Stops at an empty line, and leaves to the general
// loop a line that runs past the block or the end-of-input mark, holds "<" or a form feed, is
// wider than the cell with word wrap, or renders to more than the room at hand (or, compact,
// than a line holds). Tells what comes next: an empty line, or a line for the general loop (also
// the end of the block or input), or one for it that is too wide for the cell.
enum class PlainStop : uint8_t { emptyLine, generalLine, wideLine };

PlainStop takePlainLines(uint64_t& streamStart) {
    if (pendingLineFeed || inputPos >= inputLength) return PlainStop::generalLine;
    pdf_pageLayoutType& L = pageLayout;
    const char* const base = inputBlock.data();
    const std::size_t origin = inputPos;
    const std::size_t limit = endOfInputMarkInBlock() - origin;
    const std::size_t readable = inputBlock.size() - origin;
    const std::size_t tab = activeTextOptions.tabSize == 0 ? 1 : activeTextOptions.tabSize;
    const bool wrap = activeTextOptions.wordWrap != 0;
    // With word wrap, a line wider than the cell is cut into pieces by the general loop.
    std::size_t widest = std::numeric_limits<std::size_t>::max();
    constexpr std::string_view start = "T* (";
    constexpr std::string_view finish = ") Tj\r";
    constexpr std::size_t slack = 8;  // an escape and the line's finish
    StrNum::ByteScan stops(plainLineStops, std::string_view(base + origin, limit));
    std::size_t at = 0;
    while (at < limit && base[origin + at] != '\r' && base[origin + at] != '\n') {
        if (L.cellColumn == 0 && L.cellRow == 0) streamStart = beginPage();
        pdf_cellType& cell = L.cells[L.cellColumn][L.cellRow];
        if (wrap) widest = std::max<std::size_t>(cell.charsPerLine, 1);
        const std::span<char> room = outputRoom(4096);
        // A compact line holds 255 characters and its CR, a string 65,535 bytes: a longer one is
        // split by the general loop.
        const std::size_t cap = StrNum::compactBuild ? StrNum::compactTextLimit + 1
                                                     : std::min(room.size(), start.size() + longestString);
        char* const out = room.data();
        std::memcpy(out, start.data(), start.size());
        std::size_t used = start.size();
        std::size_t next = at;
        bool whole = false;  // the line ended here, and is rendered
        for (;;) {
            const std::size_t stop = stops.next(next);
            const std::size_t run = stop - next;
            // Runs are copied in whole 16-byte steps where the bytes after them can be read.
            const std::size_t steps = (run + 15) & ~std::size_t{15};
            if (stop - at > widest) {
                inputPos = origin + at;
                return PlainStop::wideLine;
            }
            if (used + steps + slack > cap || stop >= limit) break;
            if (next + steps <= readable) {
                for (std::size_t k = 0; k < steps; k += 16) std::memcpy(out + used + k, base + origin + next + k, 16);
            } else {
                std::memcpy(out + used, base + origin + next, run);
            }
            used += run;
            const char c = base[origin + stop];
            next = stop + 1;
            if (c == '\r' || c == '\n') {
                whole = true;
                break;
            }
            if (c == '\t') {
                if (used + tab + slack > cap) break;
                std::memset(out + used, ' ', tab);
                used += tab;
            } else if (c == '(' || c == ')' || c == '\\') {
                out[used] = '\\';
                out[used + 1] = c;
                used += 2;
            } else {
                break;  // "<" or a form feed
            }
        }
        if (!whole) {
            inputPos = origin + at;
            return PlainStop::generalLine;
        }
        std::memcpy(out + used, finish.data(), finish.size());
        commitBytes(used + finish.size());
        at = next;
        if (base[origin + at - 1] == '\r') {
            // A LF right after the CR belongs to it; at the block's end the next block tells.
            if (origin + at == inputLength) {
                pendingLineFeed = true;
            } else if (base[origin + at] == '\n') {
                ++at;
            }
        }
        if (!lineFits(cell)) nextCell(streamStart);
        if (pendingLineFeed) break;
    }
    inputPos = origin + at;
    return at < limit ? PlainStop::emptyLine : PlainStop::generalLine;
}

// The width of the cell the next piece goes into, as the split counts it.
std::size_t nextPieceWidth() {
    const pdf_pageLayoutType& L = pageLayout;
    const pdf_cellType& cell = L.cellColumn == 0 && L.cellRow == 0 ? L.cells[1][1] : L.cells[L.cellColumn][L.cellRow];
    return cell.charsPerLine == 0 ? 1 : cell.charsPerLine;
}

// The reading loop on this thread alone: read, check directives, render and place each piece.
void convertOnThisThread(uint64_t& streamStart) {
    pdf_pageLayoutType& L = pageLayout;
    std::span<char> line;
    const bool plainLines = stylerEnabled == 0;
    // After a line too wide for the cell the next few go straight to the general loop: in narrow
    // cells most lines are, and each would be looked at twice.
    constexpr unsigned wideLinesAhead = 16;
    unsigned generalLines = 0;
    partialLines = !StrNum::compactBuild;
    const bool wrap = activeTextOptions.wordWrap != 0;
    // A compact line holds at most 255 characters: it is never shown in parts.
    const std::size_t partLimit = StrNum::compactBuild ? std::numeric_limits<std::size_t>::max() : partBytes + tagRoom;
    for (;;) {
        if (const uint64_t run = takeEmptyLines(256); run > 0) {
            placeEmptyLines(run, streamStart);
            continue;
        }
        if (plainLines && generalLines == 0) {
            const PlainStop stop = takePlainLines(streamStart);
            if (stop == PlainStop::emptyLine) continue;
            if (stop == PlainStop::wideLine) generalLines = wideLinesAhead;
        }
        if (!nextLine(line)) break;
        if (generalLines > 0) --generalLines;
        startDirectiveLine();
        bool anyPiece = false;
        pdf_openLineType openLine;  // a piece shown in parts: its content line so far
        for (;;) {
            const std::string_view text(line.data(), line.size());
            std::size_t pos = 0;
            // Without word wrap: the line, up to its form feeds, is one piece, shown in parts
            // when it is too long to hold.
            while (!wrap) {
                const bool whole = !lineContinues && text.size() - pos <= partLimit;
                // A line still coming in is cut only where its rest could not be one last part.
                if (!whole && text.size() - pos <= partLimit) break;  // more of the line first
                if (whole && pos == text.size() && anyPiece && !openLine.open) break;
                anyPiece = true;
                if (!openLine.open && L.cellColumn == 0 && L.cellRow == 0) streamStart = beginPage();
                pdf_cellType& cell = L.cells[L.cellColumn][L.cellRow];
                std::size_t begin = pos;
                const std::size_t end = whole ? text.size() : linePartEnd(text, pos);
                pos = end;
                RenderResult result;
                if (end - begin >= 3 && lineMayHoldDirective && checkDirective(line, begin, end)) {
                    // Only an outline directive: nothing to show, but a line shown so far ends.
                    if (!whole || !openLine.open) continue;
                    renderPart(std::string_view(), openLine, true);
                } else {
                    result = renderPart(text.substr(begin, end - begin), openLine, whole);
                }
                if (result.formFeedSeen) {
                    pos = begin + result.restOffset;
                    nextCell(streamStart);
                } else if (whole) {
                    if (!lineFits(cell)) nextCell(streamStart);
                    break;
                }
            }
            // Every line gives at least one piece. Of a line handed over in part, pieces are cut
            // while what is left is wider than the cell the next one goes into: only then does
            // the split see all it looks at.
            while (wrap && (lineContinues ? text.size() - pos > nextPieceWidth() : pos < text.size() || !anyPiece)) {
                anyPiece = true;
                if (L.cellColumn == 0 && L.cellRow == 0) streamStart = beginPage();
                pdf_cellType& cell = L.cells[L.cellColumn][L.cellRow];
                std::size_t begin = pos;
                const std::size_t end = activeTextOptions.wordWrap != 0
                                            ? pos + splitWrappedLine(text.substr(pos), cell.charsPerLine)
                                            : text.size();
                pos = end;
                // A directive takes at least its "<!!"; shorter pieces skip the check.
                if (end - begin >= 3 && lineMayHoldDirective && checkDirective(line, begin, end)) continue;
                const RenderResult result = renderLine(text.substr(begin, end - begin));
                if (result.formFeedSeen) pos = begin + result.restOffset;
                if (!lineFits(cell) || result.formFeedSeen) nextCell(streamStart);
            }
            if (!lineContinues) break;
            carry.erase(0, pos);
            startDirectiveLine();  // what it remembers is at offsets that just moved
            nextLine(line, true);
        }
    }
}

}  // namespace

void convertInput() {
    uint64_t streamStart = 0;
    convertOnThisThread(streamStart);
    // A document of no pages is refused by most readers: an empty input gives one blank page.
    if (pageLayout.pageCount == 0) streamStart = beginPage();
    if (pageLayout.cellColumn >= 1) endPageObject(streamStart);
}

ReadCall readCall = ::read;

void setPartialLinesForTesting(std::size_t from) {
    partialLineFrom = from == 0 ? defaultPartialLineFrom : from;
}

void setLinePartsForTesting(std::size_t bytes, std::size_t room) {
    partBytes = bytes == 0 ? defaultPartBytes : bytes;
    tagRoom = room == 0 ? defaultTagRoom : std::min(room, partBytes / 2);
}

void resetProgramState() {
    // The writer first: its thread may still be storing a block through writeCall.
    resetWriter();
    pdfToStandardOutput = false;
    readCall = ::read;
    partialLineFrom = defaultPartialLineFrom;
    setLinePartsForTesting(0, 0);
    pdfCmd::writeCall = ::write;
    pdfCmd::threadStartsFailForTesting = false;
    resetSettings();
    resetPages();
    resetLinePrep();
    resetStyler();
    closeInput();
}

int runSequence(int argc, char** argv) {
    try {
        programName = "prestal";
        programVersion = "0.940";
        authorContact = defaultAuthorContact;
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        pdfToStandardOutput = args.size() >= 2 && StrNum::fitted(args[1]) == "-";
        readCommandLine(args);
        openInputFile(StrNum::fitted(args[0]));
        refuseOutputOntoInput(StrNum::fitted(args[1]));
        openOutputFile(StrNum::fitted(args[1]));
        if (docInfo.title.empty()) docInfo.title = StrNum::fitted(args[0]);
        prepareDocument();
        beginDocument();
        convertInput();
        finishDocument();
        return 0;
    } catch (const RunEnded& ended) {
        return ended.status;
    } catch (const RunFailure& failure) {
        discardOutput();
        reportFailure(failure, argc > 0 ? argv[0] : nullptr);
        return StrNum::compactBuild ? failure.code : 1;
    } catch (const std::bad_alloc&) {
        // Out of memory (a line without word wrap larger than the memory, in practice): reported
        // as the system's own error, like any other, and never as a crash.
        const RunFailure failure{ENOMEM, where::readInput, true};
        discardOutput();
        reportFailure(failure, argc > 0 ? argv[0] : nullptr);
        return StrNum::compactBuild ? failure.code : 1;
    }
}

}  // namespace prestal

#ifndef PRESTAL_NO_ENTRY
int main(int argc, char** argv) { return prestal::runSequence(argc, argv); }
#endif
