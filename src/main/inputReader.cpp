#include "inputReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "_StrNum_.h"
#include "byteSearch.h"
#include "pdfCmd/docWriter.h"
#include "pdfCmd/linePrep.h"
#include "pdfCmd/settings.h"
#include "pdfCmd/terminalText.h"
#include "pdfCmd/writerJob.h"
#include "testSeams.h"

namespace prestal::input {

using namespace pdfCmd;

ReadCall readCall = ::read;

namespace {

constexpr std::size_t blockSize = 256 * 1024;
constexpr char endOfInputMark = 26;

int inputFd = -1;
// What the input was found to be when it was opened (one fstat for the checks and the time).
struct stat inputStat {};
bool inputStatKnown = false;
std::string namedInput;  // the file that failures name (empty: they name none)
// A block has room in front of it: what a part of a long line leaves over is put there, in front
// of the next block's bytes, so that the line's next part is cut from the block where it lies
// rather than gathered (a line of many megabytes is then not copied a block at a time).
constexpr std::size_t frontRoom = 64 * 1024;
std::unique_ptr<char[]> blockStore;  // frontRoom + blockSize bytes once the input is opened
char* block = nullptr;               // its blockSize bytes after the front room
std::size_t blockRoom = 0;
std::size_t blockPos = 0;
std::size_t blockLength = 0;
bool exhausted = false;
bool pendingLineFeed = false;  // the last line ended with CR: a LF right after it belongs to it
std::string remainder;         // a line that runs across blocks, gathered so far
// A part handed out from the block itself: what of it is not placed goes to the remainder then.
char* partInBlock = nullptr;
std::size_t partInBlockSize = 0;

const byteSearch::ByteSet lineEnds{'\r', '\n', static_cast<unsigned char>(endOfInputMark)};
// The same with "<": the search for the line end also tells whether a directive can be in it,
// which most lines of plain text then need not be searched for.
const byteSearch::ByteSet lineEndsOrMark{'\r', '\n', static_cast<unsigned char>(endOfInputMark), '<'};
bool lineMayHoldDirective = true;

// A line gathered past this many bytes is handed out in parts (full build): with word wrap a
// piece depends on no more of the line than the cell's width, and without it a long line is
// shown in parts of its own. What a part leaves over stays in the remainder.
constexpr std::size_t defaultPartialLineFrom = blockSize;
std::size_t partialLineFrom = defaultPartialLineFrom;
bool lineContinues = false;

// With /ANSI a CR that no LF follows is a carriage return inside the line, not a line end: the
// line is handed out as a terminal would finally show it (put together in `overwritten`).
bool terminalLines = false;
bool carriageReturnSeen = false;  // in the line being gathered
std::string overwritten;

// What a terminal shows of a line needs all of it, which a line too long to hold is not: one
// that reaches partialLineFrom bytes is cut into lines at its carriage returns instead, as
// without /ANSI, whatever the reads. `longLine` holds from then until a LF ends the line;
// `splitFrom` is where the lines cut from the remainder go on (npos: none are), `splitEndsLine`
// whether the remainder's last stretch ends the line too, and `splitLastEmpty` whether it is a
// line even when empty (the line ended at a line end, not at the input's).
bool longLine = false;
std::size_t splitFrom = std::string::npos;
bool splitEndsLine = false;
bool splitLastEmpty = false;
bool partsHandedOut = false;  // of the line being gathered

// A CR at `at` with the byte after it in the block: is it a carriage return inside the line? One
// that ends the block is taken into the line, and a LF opening the next block ends it there.
inline bool carriageReturn(const char* at, const char* stop) {
    const bool inside = terminalLines && !longLine && *at == '\r' && (at + 1 == stop || at[1] != '\n');
    carriageReturnSeen = carriageReturnSeen || inside;
    return inside;
}

// A whole line handed out, where a carriage return was seen: what a terminal shows of it.
void handOut(std::span<char>& line) {
    if (std::memchr(line.data(), '\r', line.size()) == nullptr) return;
    overwriteCarriageReturns(std::string_view(line.data(), line.size()), extraOptions.utf8 != 0, overwritten);
    line = std::span<char>(overwritten.data(), overwritten.size());
}

// The next line cut from the remainder at its carriage returns, or false when the rest holds none
// and goes on in the block (it is then all the remainder holds, to be gathered on).
bool nextSplitLine(std::span<char>& line) {
    const std::size_t cr = remainder.find('\r', splitFrom);
    if (cr == std::string::npos && !splitEndsLine) {
        remainder.erase(0, splitFrom);
        splitFrom = std::string::npos;
        return false;
    }
    const std::size_t end = cr != std::string::npos ? cr : remainder.size();
    line = std::span<char>(remainder.data() + splitFrom, end - splitFrom);
    lineMayHoldDirective = true;
    splitFrom = end + 1;
    if (cr != std::string::npos && splitFrom < remainder.size()) return true;
    if (cr != std::string::npos && splitEndsLine && splitLastEmpty) return true;  // an empty line follows
    splitFrom = std::string::npos;
    if (!splitEndsLine) {
        pendingLineFeed = true;  // the CR the remainder ends with ended the line; its LF may come
    } else {
        longLine = pendingLineFeed;  // a LF after the CR that ended the line is still to be looked for
    }
    return true;
}

// Cuts the line gathered in the remainder at its carriage returns (see longLine) and hands out
// the first; `endsLine`: the remainder holds the whole rest of the line, `lastEmpty`: ended by a
// line end.
bool splitLongLine(std::span<char>& line, bool endsLine, bool lastEmpty = false) {
    longLine = true;
    carriageReturnSeen = false;
    splitFrom = 0;
    splitEndsLine = endsLine;
    splitLastEmpty = lastEmpty;
    lineContinues = false;
    return nextSplitLine(line);
}

// Whether a line with carriage returns inside, gathered so far in the remainder, is to be cut.
inline bool mustSplit() {
    return terminalLines && carriageReturnSeen && !StrNum::compactBuild && (partsHandedOut || remainder.size() >= partialLineFrom);
}

// With /HT: tabs become blanks up to the next tab stop as the line is gathered.
bool tabStops = false;
pdfCmd::pdf_tabColumnsType tabColumns;
// Tags and directives take the columns they show, for tab stops as for the wrap.
pdfCmd::pdf_splitRulesType tabMarkup;

// Where the end-of-input mark lies in the block (searched once a block): lines after it are
// never read.
uint64_t blocksRead = 0;
bool firstBlock = true;  // the input's first block is still to come
uint64_t markSearchedIn = ~uint64_t{0};
std::size_t markAt = 0;

// A failure of the input: with several inputs the message names the file.
[[noreturn]] void failInput(int systemError, CodeLocation location) {
    if (namedInput.empty()) failSystem(systemError, location);
    const int code = errorCodeFor(systemError);
    failAbout(code != 0 ? code : systemError, location, namedInput, code == 0);
}

// One read, again where a signal cut it short: what the system call gave, errno set below 0.
ssize_t readOnce(int fd, char* into, std::size_t size) {
    ssize_t n = 0;
    do {
        n = readCall(fd, into, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// One read of at most `size` bytes: 0 at the end of the input (which is then remembered).
std::size_t readSome(char* into, std::size_t size) {
    if (exhausted) return 0;
    const ssize_t n = readOnce(inputFd, into, size);
    if (n < 0) failInput(errno, where::readInput);
    if (n == 0) exhausted = true;
    return static_cast<std::size_t>(n);
}

// A regular file is read a block ahead on the writer's thread (mostly idle), into the spare
// block, while this block is converted: the blocks are the same as read here, only the wait is
// gone. Pipes and terminals are read here, as their data comes; so is a file no larger than
// what it gave so far, and whatever follows a read that came short.
std::unique_ptr<char[]> spareStore;
char* spare = nullptr;
bool readingAhead = false;  // a read into `spare` was started and not yet taken
ssize_t readAheadResult = 0;
int readAheadError = 0;
uint64_t bytesRead = 0;  // of this input

bool mayReadAhead() {
    return inputFd >= 0 && inputStatKnown && S_ISREG(inputStat.st_mode) && !exhausted &&
           bytesRead < static_cast<uint64_t>(inputStat.st_size);
}

void startReadAhead() {
    if (spare == nullptr) {
        spareStore.reset(new char[frontRoom + blockSize]);
        spare = spareStore.get() + frontRoom;
    }
    readingAhead = true;
    char* const into = spare;
    const int fd = inputFd;
    runRead([into, fd] {
        readAheadResult = readOnce(fd, into, blockSize);
        readAheadError = readAheadResult < 0 ? errno : 0;
    });
}

// The block read ahead becomes the block, the one converted the spare.
std::size_t takeReadAhead() {
    waitForRead();
    readingAhead = false;
    std::swap(blockStore, spareStore);
    std::swap(block, spare);
    if (readAheadResult < 0) failInput(readAheadError, where::readInput);
    if (readAheadResult == 0) exhausted = true;
    return static_cast<std::size_t>(readAheadResult);
}

bool refill() {
    blockPos = 0;
    blockLength = readingAhead ? takeReadAhead() : readSome(block, blockRoom);
    if (firstBlock && extraOptions.utf8 != 0) {
        // A byte-order mark in front of UTF-8 text is dropped (read whole, however the reads come).
        while (blockLength < 3 && blockLength > 0 && std::memcmp(block, "\xEF\xBB\xBF", blockLength) == 0) {
            const std::size_t more = readSome(block + blockLength, blockRoom - blockLength);
            if (more == 0) break;
            blockLength += more;
        }
        if (blockLength >= 3 && std::memcmp(block, "\xEF\xBB\xBF", 3) == 0) blockPos = 3;
    }
    firstBlock = false;
    ++blocksRead;
    bytesRead += blockLength;
    // Only after a whole block: reads that come short (the file's end, or a file system that
    // gives little at a time) are not worth a trip to the other thread each.
    if (blockLength == blockRoom && mayReadAhead()) startReadAhead();
    // A first read of nothing but the mark: the text is still to come.
    if (blockLength > 0 && blockPos == blockLength) return refill();
    return blockLength > blockPos;
}

inline bool available() { return blockPos < blockLength || refill(); }

// Offset of the first end-of-input mark from blockPos on in this block, or the block's length.
std::size_t endOfInputMarkInBlock() {
    if (markSearchedIn != blocksRead) {
        markSearchedIn = blocksRead;
        const void* mark = std::memchr(block + blockPos, endOfInputMark, blockLength - blockPos);
        markAt = mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - block)
                                 : blockLength;
    }
    return markAt;
}

// Where the first byte from 128 on at or after the reading place lies in the block, or the
// block's length. It is searched again only once the reading place has passed it, so that each
// byte of a block is looked at once however often it is asked.
uint64_t highSearchedIn = ~uint64_t{0};
std::size_t highAt = 0;

std::size_t nextHighByteInBlock() {
    if (highSearchedIn != blocksRead || highAt < blockPos) {
        highSearchedIn = blocksRead;
        // Unicode text shows control characters as pictures, as it shows characters past ASCII.
        const std::string_view text(block, blockLength);
        highAt = extraOptions.utf8 != 0 ? byteSearch::firstHighOrControlByte(text, blockPos)
                                        : byteSearch::firstHighByte(text, blockPos);
    }
    return highAt;
}

std::size_t fittedLength(std::size_t length) {
    return StrNum::compactBuild && length > StrNum::compactTextLimit ? StrNum::compactTextLimit : length;
}

// The next line, or with `continuing` the rest of the line handed out in part last time (after
// what is left of it in the remainder).
bool gatherLine(std::span<char>& line, bool continuing) {
    lineContinues = false;
    bool gathering = continuing;
    bool markSeen = continuing && lineMayHoldDirective;  // in any part of the line
    if (continuing) {
        if (!available()) {
            if (mustSplit()) return splitLongLine(line, true);
            line = std::span<char>(remainder.data(), remainder.size());
            return true;
        }
    } else if (splitFrom != std::string::npos) {
        // Lines cut from a long line first; its rest (the remainder now) is gathered on.
        if (nextSplitLine(line)) return true;
        gathering = true;
        markSeen = true;  // of what the rest holds, unknown
        partsHandedOut = false;
        if (!available()) {
            line = std::span<char>(remainder.data(), remainder.size());
            return true;
        }
    } else {
        if (pendingLineFeed) {
            pendingLineFeed = false;
            if (available() && block[blockPos] == '\n') {
                ++blockPos;
                longLine = false;
            }
        }
        if (!available() || block[blockPos] == endOfInputMark) return false;
        terminalLines = extraOptions.terminalText != 0;
        carriageReturnSeen = false;
        partsHandedOut = false;
        remainder.clear();
        partInBlock = nullptr;
        tabStops = extraOptions.tabStops != 0;
        // The lines of a long line cut at its CRs count tab stops as one line would (a CR may
        // even stand inside an escape sequence).
        if (!longLine) tabColumns = {};
        tabMarkup.styler = stylerEnabled != 0;
        tabMarkup.symbols = symbolsEnabled != 0;
    }
    for (;;) {
        char* start = block + blockPos;
        char* stop = block + blockLength;
        // A CR that ended the last block, and the LF after it opening this one: the line's end.
        if (gathering && terminalLines && *start == '\n' && !remainder.empty() && remainder.back() == '\r') {
            remainder.pop_back();
            ++blockPos;
            if (mustSplit()) return splitLongLine(line, true, true);
            longLine = false;
            line = std::span<char>(remainder.data(), remainder.size());
            if (carriageReturnSeen) handOut(line);
            return true;
        }
        // Empty lines are common enough to be worth a look before the search.
        char* end = start;
        if (!lineEnds.contains(static_cast<unsigned char>(*start)) || carriageReturn(start, stop)) {
            for (char* from = start;;) {
                end = const_cast<char*>((markSeen ? lineEnds : lineEndsOrMark).find(from, stop));
                if (end != stop && *end == '<') {
                    markSeen = true;
                    end = const_cast<char*>(lineEnds.find(end, stop));
                }
                if (end == stop || !carriageReturn(end, stop)) break;
                from = end + 1;
            }
        }
        const std::size_t length = static_cast<std::size_t>(end - start);
        blockPos = static_cast<std::size_t>(end - block);
        lineMayHoldDirective = markSeen;
        const std::string_view bytes(start, length);
        // With tab stops a line is gathered with its tabs turned into blanks, a bounded stretch at
        // a time (one tab may stand for many blanks); a line without a tab in one block is not,
        // unless it is one of a long line's cut at its CRs, which count on from one to the next.
        if (tabStops && (gathering || longLine || end == stop || std::memchr(start, '\t', length) != nullptr)) {
            // At most a stretch of a part's size more each time, and always some.
            const std::size_t taken = appendWithTabStops(remainder, bytes, activeTextOptions.tabSize, extraOptions.terminalText != 0,
                                                         remainder.size() + partialLineFrom, tabColumns, extraOptions.utf8 != 0,
                                                         &tabMarkup);
            gathering = true;
            if (taken < length) {
                blockPos = static_cast<std::size_t>(start - block) + taken;
                if (mustSplit()) return splitLongLine(line, false);
                line = std::span<char>(remainder.data(), remainder.size());
                lineContinues = partsHandedOut = true;
                return true;
            }
        }
        if (end == stop) {
            gathering = true;
            // A part that reaches its size here is cut from the block, the bytes gathered before
            // put in front of this block's (in the front room: a line goes on at a block's start).
            const std::size_t held = remainder.size();
            const bool carriageReturnLast = terminalLines && stop[-1] == '\r';
            if (!tabStops && !StrNum::compactBuild && !carriageReturnSeen && held + length >= partialLineFrom &&
                held <= frontRoom + static_cast<std::size_t>(start - block) &&
                held + length > (carriageReturnLast ? 1 : 0)) {
                char* const from = start - held;
                if (held > 0) std::memcpy(from, remainder.data(), held);
                remainder.clear();
                partInBlock = from;
                partInBlockSize = held + length;
                line = std::span<char>(from, partInBlockSize - (carriageReturnLast ? 1 : 0));
                lineContinues = partsHandedOut = true;
                return true;
            }
            if (!tabStops) StrNum::appendFitted(remainder, bytes);
            // With /ANSI a CR that ends the block may yet be the line's end (a LF opening the next
            // one): a part handed out leaves it in the remainder, for the next part to settle.
            const std::size_t shown = remainder.size() - (terminalLines && !remainder.empty() && remainder.back() == '\r' ? 1 : 0);
            if (!StrNum::compactBuild && remainder.size() >= partialLineFrom && shown > 0) {
                if (mustSplit()) return splitLongLine(line, false);
                line = std::span<char>(remainder.data(), shown);
                lineContinues = partsHandedOut = true;
                return true;
            }
            if (available()) continue;
            if (mustSplit()) return splitLongLine(line, true);
            line = std::span<char>(remainder.data(), remainder.size());
            if (carriageReturnSeen) handOut(line);
            return true;
        }
        if (*end != endOfInputMark) {
            ++blockPos;
            pendingLineFeed = *end == '\r';
            if (longLine) [[unlikely]] {
                if (*end == '\n') {
                    longLine = false;
                } else if (tabStops) {
                    // The CR that ended this line counts for the tab stops of the next.
                    static std::string passed;
                    passed.clear();
                    appendWithTabStops(passed, "\r", activeTextOptions.tabSize, true, 1, tabColumns, extraOptions.utf8 != 0,
                                       &tabMarkup);
                }
            }
        }
        if (gathering) {
            if (!tabStops) StrNum::appendFitted(remainder, bytes);
            if (mustSplit()) return splitLongLine(line, true, *end != endOfInputMark);
            line = std::span<char>(remainder.data(), remainder.size());
        } else {
            line = std::span<char>(start, fittedLength(length));
        }
        if (carriageReturnSeen) handOut(line);
        return true;
    }
}

}  // namespace

void open(const std::string& name, bool naming) {
    close();
    namedInput = naming ? name : std::string();
    // "-" is standard input, read through a copy of its handle like a file.
    const int fd = name == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failInput(errno, where::openInputFile);
    struct stat info {};
    inputStatKnown = ::fstat(fd, &info) == 0;
    if (inputStatKnown && S_ISDIR(info.st_mode)) {
        ::close(fd);
        failInput(EISDIR, where::openInputFile);
    }
    inputStat = info;
    inputFd = fd;
    // Made once and not cleared: a short input touches only its first pages.
    if (block == nullptr) {
        blockStore.reset(new char[frontRoom + blockSize]);
        block = blockStore.get() + frontRoom;
    }
    blockRoom = blockSize;
}

bool sameFileAs(const std::string& outputName) {
    struct stat output {};
    const int got = outputName == "-" ? ::fstat(STDOUT_FILENO, &output) : ::stat(outputName.c_str(), &output);
    if (inputFd < 0 || !inputStatKnown || got != 0) return false;
    return S_ISREG(output.st_mode) && inputStat.st_dev == output.st_dev && inputStat.st_ino == output.st_ino;
}

void refuseAsOutput(const std::string& outputName) {
    if (sameFileAs(outputName)) {
        if (namedInput.empty()) failRun(errAccessDenied, where::openOutputFile);
        failAbout(errAccessDenied, where::openOutputFile, namedInput);
    }
}

bool firstBlockIsText() { return !available() || std::memchr(block + blockPos, '\0', blockLength - blockPos) == nullptr; }

int64_t modifiedTime() {
    if (inputFd >= 0 && inputStatKnown && S_ISREG(inputStat.st_mode)) return clampedTime(inputStat.st_mtime);
    return documentTime();
}

void close() {
    // A read still running is waited for before its file is closed.
    if (readingAhead) waitForRead();
    readingAhead = false;
    bytesRead = 0;
    if (inputFd >= 0) ::close(inputFd);
    inputFd = -1;
    blockPos = blockLength = 0;
    exhausted = false;
    pendingLineFeed = false;
    lineMayHoldDirective = true;
    markSearchedIn = ~uint64_t{0};
    highSearchedIn = ~uint64_t{0};
    firstBlock = true;
    remainder.clear();
    partInBlock = nullptr;
    overwritten.clear();
    lineContinues = false;
    longLine = false;
    splitFrom = std::string::npos;
    splitEndsLine = false;
    splitLastEmpty = false;
    partsHandedOut = false;
}

bool nextLine(std::span<char>& line) { return gatherLine(line, false); }

void continueLine(std::span<char>& line, std::size_t placed) {
    if (partInBlock != nullptr) {
        // What the part cut from the block leaves over, out of it before it is read into again.
        remainder.assign(partInBlock + placed, partInBlockSize - placed);
        partInBlock = nullptr;
    } else {
        remainder.erase(0, placed);
    }
    gatherLine(line, true);
}

bool continues() { return lineContinues; }

bool mayHoldDirective() { return lineMayHoldDirective; }

// Takes up to `most` empty lines in a row whose ends lie in this block, without the general line
// search (runs of empty lines are common, and some inputs are nothing else); how many. A LF right
// after a CR belongs to it, also when it opens the next block.
uint64_t takeEmptyLines(uint64_t most) {
    // Lines cut from a long line come first, from the remainder.
    if (splitFrom != std::string::npos) return 0;
    const char* const bytes = block;
    std::size_t pos = blockPos;
    bool pending = pendingLineFeed;
    if (pending) {
        if (pos >= blockLength) return 0;
        pending = false;
        if (bytes[pos] == '\n') ++pos;
    }
    uint64_t taken = 0;
    // Whole runs of 16 bytes of CR LF pairs, or of line feeds, at a time (where an empty line
    // starts at all: most calls come before a line of text).
    static constexpr char crLfPairs[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
    static constexpr char lineFeeds[] = "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";
    if (pos < blockLength && (bytes[pos] == '\r' || bytes[pos] == '\n')) {
        while (most - taken >= 16 && blockLength - pos >= 16) {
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
    const bool terminal = extraOptions.terminalText != 0;
    while (taken < most && pos < blockLength) {
        const char c = bytes[pos];
        if (c != '\r' && c != '\n') break;
        // A carriage return (or what may be one) begins a line of text.
        if (terminal && c == '\r' && (pos + 1 == blockLength || bytes[pos + 1] != '\n')) break;
        ++taken;
        ++pos;
        if (c == '\r') {
            if (pos == blockLength) {
                pending = true;
                break;
            }
            if (bytes[pos] == '\n') ++pos;
        }
    }
    // A LF taken ends a line cut at its carriage returns (one stops the run before it).
    if (pos > blockPos) longLine = false;
    blockPos = pos;
    pendingLineFeed = pending;
    return taken;
}

BlockAhead blockAhead() {
    if (pendingLineFeed || blockPos >= blockLength) return {};
    const std::size_t mark = endOfInputMarkInBlock();
    const std::size_t ascii = extraOptions.utf8 != 0 ? nextHighByteInBlock() : mark;
    return {block + blockPos, mark - blockPos, blockRoom - blockPos, std::min(ascii, mark) - blockPos};
}

void takeFromBlock(std::size_t n) {
    blockPos += n;
    if (n > 0 && blockPos == blockLength && block[blockPos - 1] == '\r') pendingLineFeed = true;
}

void setPartialLinesForTesting(std::size_t from) { partialLineFrom = from == 0 ? defaultPartialLineFrom : from; }

void reset() {
    close();
    readCall = ::read;
    partialLineFrom = defaultPartialLineFrom;
}

}  // namespace prestal::input
