#include "main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

bool refillInput() {
    if (inputExhausted) return false;
    for (;;) {
        const ssize_t n = readCall(inputFd, inputBlock.data(), inputBlock.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failSystem(errno, where::readInput);
        inputPos = 0;
        inputLength = static_cast<std::size_t>(n);
        if (n == 0) inputExhausted = true;
        return n > 0;
    }
}

// A line already a mebibyte long is probably one of a few huge ones: room for the rest of a regular
// file (`unread` bytes of the block, then what the file holds beyond it) is taken at once, so that
// the line is not copied again each time the carry doubles.
void reserveForLongLine(std::size_t unread) {
    constexpr std::size_t longLine = std::size_t{1} << 20;
    if (carry.size() < longLine || carry.capacity() > 2 * carry.size()) return;
    struct stat info {};
    const off_t at = ::lseek(inputFd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(inputFd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < at) return;
    const auto rest = static_cast<uint64_t>(info.st_size - at) + unread;
    if (rest < carry.max_size() - carry.size()) carry.reserve(carry.size() + static_cast<std::size_t>(rest));
}

inline bool inputAvailable() { return inputPos < inputLength || refillInput(); }

std::size_t fittedLength(std::size_t length) {
    return StrNum::compactBuild && length > StrNum::compactTextLimit ? StrNum::compactTextLimit : length;
}

// The next line without its line end, or false at the end of the input. A line ends at CR, CR LF
// or LF; code 26 ends the input. The line stays valid until the next call. A compact line keeps
// its first 255 characters; the rest of that input line is skipped.
bool nextLine(std::span<char>& line) {
    if (pendingLineFeed) {
        pendingLineFeed = false;
        if (inputAvailable() && inputBlock[inputPos] == '\n') ++inputPos;
    }
    if (!inputAvailable() || inputBlock[inputPos] == endOfInputMark) return false;
    bool gathering = false;
    carry.clear();
    for (;;) {
        char* start = inputBlock.data() + inputPos;
        char* stop = inputBlock.data() + inputLength;
        // Empty lines are common enough to be worth a look before the search.
        char* end = lineEnds.contains(static_cast<unsigned char>(*start)) ? start
                                                                          : const_cast<char*>(lineEnds.find(start, stop));
        const std::size_t length = static_cast<std::size_t>(end - start);
        inputPos = static_cast<std::size_t>(end - inputBlock.data());
        if (end == stop) {
            if (gathering && !StrNum::compactBuild) reserveForLongLine(length);
            StrNum::appendFitted(carry, std::string_view(start, length));
            gathering = true;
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

// Creating the output empties it: when it is the input file itself, the text would be lost.
void refuseOutputOntoInput(const std::string& outputName) {
    if (outputName == "-") return;  // standard output is never created or emptied here
    struct stat input {};
    struct stat output {};
    if (::fstat(inputFd, &input) != 0 || ::stat(outputName.c_str(), &output) != 0) return;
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
    carry.clear();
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

void convertInput() {
    pdf_pageLayoutType& L = pageLayout;
    uint64_t streamStart = 0;
    std::span<char> line;
    while (nextLine(line)) {
        startDirectiveLine();
        const std::string_view text(line.data(), line.size());
        std::size_t pos = 0;
        do {
            if (L.cellColumn == 0 && L.cellRow == 0) streamStart = beginPage();
            pdf_cellType& cell = L.cells[L.cellColumn][L.cellRow];
            std::size_t begin = pos;
            const std::size_t end = activeTextOptions.wordWrap != 0
                                        ? pos + splitWrappedLine(text.substr(pos), cell.charsPerLine)
                                        : text.size();
            pos = end;
            // A directive takes at least its "<!!"; shorter pieces (empty lines) skip the check.
            if (end - begin >= 3 && checkDirective(line, begin, end)) continue;
            const RenderResult result = renderLine(text.substr(begin, end - begin));
            if (result.formFeedSeen) pos = begin + result.restOffset;
            cell.lineY = static_cast<uint16_t>(cell.lineY + L.leading);
            // The full build compares without wrap-around; the compact build's sum is 16-bit.
            const uint32_t next = StrNum::compactBuild ? static_cast<uint16_t>(cell.lineY + L.leading)
                                                       : uint32_t{cell.lineY} + L.leading;
            if (next > cell.top || result.formFeedSeen) nextCell(streamStart);
        } while (pos < text.size());
    }
    if (L.cellColumn >= 1) endPageObject(streamStart);
}

ReadCall readCall = ::read;

void resetProgramState() {
    // The writer first: its thread may still be storing a block through writeCall.
    resetWriter();
    pdfToStandardOutput = false;
    readCall = ::read;
    pdfCmd::writeCall = ::write;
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
        reportFailure(failure, argc > 0 ? argv[0] : nullptr);
        return StrNum::compactBuild ? failure.code : 1;
    }
}

}  // namespace prestal

#ifndef PRESTAL_NO_ENTRY
int main(int argc, char** argv) { return prestal::runSequence(argc, argv); }
#endif
