#include "docWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "linePrep.h"
#include "pageLayout.h"
#include "settings.h"
#include "styler.h"

namespace pdfCmd {

uint64_t bytesWritten = 0;
uint64_t objectCount = 0;
std::vector<uint64_t> objectOffsets(1, 0);

uint64_t pagesObject = 0;
uint64_t outlinesObject = 0;
uint64_t firstFontObject = 0;
uint64_t symbolFontObject = 0;
uint64_t resourcesObject = 0;
uint16_t fontCount = 0;
uint16_t symbolFontIndex = 0;

namespace {

// Large enough that a document is written with few system calls; a block at least this large
// goes straight to the file.
constexpr std::size_t bufferSize = 256 * 1024;

int outputFd = -1;
bool outputIsFile = false;  // a regular file: a short write there means the disk is full
bool toMemory = false;
std::string memorySink;
std::vector<char> blocks[2];  // filled in turn: one is filled while the other is being written
int filling = 0;
char* buffer = nullptr;  // blocks[filling]
std::size_t buffered = 0;
int64_t testClock = 0;

// A standard output left non-blocking by the parent: waits until it takes more.
void waitUntilWritable(int fd) {
    struct pollfd ready = {fd, POLLOUT, 0};
    while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

// Stores bytes in the file; a failed write, or a short write to a regular file, ends the run.
void storeBytes(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t stored = writeCall(outputFd, data, size);
        if (stored < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitUntilWritable(outputFd);
                continue;
            }
            // A reader that went away is a broken pipe (I/O error 32), not a full disk.
            failSystem(errno, where::writeBytes);
        }
        // A file that stores less than it was handed is full: its offsets would no longer
        // match. A pipe or terminal may take a part at a time.
        if (stored == 0 || (outputIsFile && static_cast<std::size_t>(stored) != size)) {
            failRun(errDiskFull, where::writeBytes);
        }
        data += stored;
        size -= static_cast<std::size_t>(stored);
    }
}

// ---- the file the document is written to ----

// A named output that is a regular file (or not there yet) is written to a temporary file beside
// it, renamed over it once the document is whole: a failed or interrupted run leaves the old
// file as it was and nothing broken. The signal handler reads the name, so it is plain storage.
char temporaryPath[PATH_MAX + 64] = "";
volatile std::sig_atomic_t temporaryExists = 0;
std::string finalPath;  // what the temporary file becomes

extern "C" void removeTemporaryAndStop(int signal) {
    if (temporaryExists != 0) ::unlink(temporaryPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Removes the temporary file when the run is stopped by the usual signals (not where they are
// ignored, as under nohup).
void catchStopSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = removeTemporaryAndStop;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
}

void removeTemporary() {
    if (temporaryExists == 0) return;
    temporaryExists = 0;
    ::unlink(temporaryPath);
}

// The file a name leads to: symbolic links followed (a link stays a link; its target gets the
// document), also to a target that does not exist yet.
std::string linkTarget(const std::string& name) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        path = target.front() == '/' || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
    return path;  // a loop of links: opening it reports the failure
}

// Opens the output as the system would have it written in place (a device, a FIFO, a file in a
// folder where no other file can be made).
int openInPlace(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int openNamedOutput(const std::string& name) {
    const std::string path = linkTarget(name);
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) failSystem(EISDIR, where::openOutputFile);
    if (exists && !S_ISREG(info.st_mode)) return openInPlace(path);
    if (exists) {
        // An existing file the run may not write fails as it always did.
        const int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) failSystem(errno, where::openOutputFile);
        ::close(probe);
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // ".name.XXXXXX", the name shortened so that it stays a legal file name.
    std::string pattern = folder + "." + base.substr(0, 200) + ".XXXXXX";
    if (pattern.size() >= sizeof temporaryPath) failSystem(ENAMETOOLONG, where::openOutputFile);
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        // A folder where no new file can be made, but the file itself may be written.
        if (exists && (errno == EACCES || errno == EPERM || errno == EROFS)) return openInPlace(path);
        failSystem(errno, where::openOutputFile);
    }
    std::memcpy(temporaryPath, pattern.c_str(), pattern.size() + 1);
    temporaryExists = 1;
    finalPath = path;
    catchStopSignals();
    // The permissions a newly created file gets (mkostemp makes it private).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
        const int error = errno;
        ::close(fd);
        removeTemporary();
        failSystem(error, where::openOutputFile);
    }
    return fd;
}

// Runs one job at a time on a second thread (started with the first job). A RunFailure thrown
// by a job is raised by every later start and wait, so that nothing is done after it; stop puts
// the object back to its start.
class BackgroundJob {
public:
    BackgroundJob() = default;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    ~BackgroundJob() { stop(); }

    // Waits for the job in flight (raising a failure), then starts this one.
    void start(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [&] { return !job_; });
        if (failure_) throw *failure_;
        if (!thread_.joinable()) {
            try {
                if (threadStartsFailForTesting) {
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                }
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // No second thread to be had (a process limit): the job is done here instead.
                lock.unlock();
                job();
                return;
            }
        }
        job_ = std::move(job);
        work_.notify_one();
    }

    // Waits until no job is in flight; raises a failure.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [&] { return !job_; });
        if (failure_) throw *failure_;
    }

    // Waits for the job in flight and ends the thread, dropping any failure.
    void stop() {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            idle_.wait(lock, [&] { return !job_; });
            quit_ = true;
            work_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
        quit_ = false;
        failure_.reset();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return job_ || quit_; });
            if (!job_) return;
            lock.unlock();
            std::optional<RunFailure> failure;
            try {
                job_();
            } catch (const RunFailure& f) {
                failure = f;
            }
            lock.lock();
            if (failure && !failure_) failure_ = failure;
            job_ = nullptr;
            idle_.notify_all();
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::function<void()> job_;
    bool quit_ = false;
    std::optional<RunFailure> failure_;
};

// Full blocks are written on a second thread while the conversion fills the next one, so that
// the copy into the system's file cache does not hold the conversion up.
BackgroundJob blockWriter;

// Bytes that must reach the file in order after everything handed over before them.
void storeInOrder(const char* data, std::size_t size) {
    if (toMemory) {
        memorySink.append(data, size);
        return;
    }
    blockWriter.wait();
    storeBytes(data, size);
}

void flushBuffer() {
    if (buffered == 0) return;
    const std::size_t size = buffered;
    buffered = 0;
    if (toMemory) {
        memorySink.append(buffer, size);
        return;
    }
    // The block before this one (the other block) must be stored before that block is filled again.
    const char* data = buffer;
    blockWriter.start([data, size] { storeBytes(data, size); });
    filling = 1 - filling;
    buffer = blocks[filling].data();
}

void prepareWriter() {
    for (std::vector<char>& block : blocks) block.resize(bufferSize);
    filling = 0;
    buffer = blocks[0].data();
    buffered = 0;
    bytesWritten = 0;
    objectCount = 0;
    objectOffsets.assign(1, 0);
}

}  // namespace

void openOutputFile(const std::string& name) {
    resetWriter();
    // "-" is standard output; a copy of the handle is written and closed like a file.
    const int fd = name == "-" ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0) : openNamedOutput(name);
    if (fd < 0) failSystem(errno, where::openOutputFile);
    outputFd = fd;
    struct stat info {};
    outputIsFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    prepareWriter();
}

void openMemoryOutput() {
    resetWriter();
    toMemory = true;
    prepareWriter();
}

const std::string& memoryOutput() {
    flushBuffer();
    return memorySink;
}

void writeBytes(std::string_view text) {
    bytesWritten += text.size();
    if (text.size() <= bufferSize - buffered) {
        std::memcpy(buffer + buffered, text.data(), text.size());
        buffered += text.size();
        return;
    }
    flushBuffer();
    if (text.size() >= bufferSize) {
        storeInOrder(text.data(), text.size());
    } else {
        std::memcpy(buffer, text.data(), text.size());
        buffered = text.size();
    }
}

void writeLine(std::string_view text) {
    if (text.size() < bufferSize - buffered) {
        std::memcpy(buffer + buffered, text.data(), text.size());
        buffered += text.size();
        buffer[buffered++] = '\r';
        bytesWritten += text.size() + 1;
        return;
    }
    writeBytes(text);
    writeBytes("\r");
}

std::span<char> outputRoom(std::size_t atLeast) {
    if (bufferSize - buffered < atLeast) flushBuffer();
    return std::span<char>(buffer + buffered, bufferSize - buffered);
}

void commitBytes(std::size_t n) {
    buffered += n;
    bytesWritten += n;
}

void recordOffset(uint64_t number) {
    if (objectOffsets.size() <= number) objectOffsets.resize(number + 1, 0);
    objectOffsets[number] = bytesWritten;
}

void newObject() {
    ++objectCount;
    recordOffset(objectCount);
    DirectLine().num(objectCount).text(" 0 obj <<").end();
}

uint64_t reserveObject() { return ++objectCount; }

std::string objectHeader() { return StrNum::numberText(objectCount) + " 0 obj"; }

std::string dictObjectHeader() { return StrNum::numberText(objectCount) + " 0 obj <<"; }

std::string objectRef(uint64_t number) { return StrNum::numberText(number) + " 0 R"; }

void setClockForTesting(int64_t secondsSinceEpoch) { testClock = secondsSinceEpoch; }

std::string creationDateText() {
    const std::time_t now = testClock != 0 ? static_cast<std::time_t>(testClock) : std::time(nullptr);
    std::tm parts{};
    if constexpr (StrNum::compactBuild) {
        localtime_r(&now, &parts);
    } else {
        gmtime_r(&now, &parts);
    }
    using StrNum::zeroFilledNumber;
    return "D:" + zeroFilledNumber(static_cast<uint64_t>(parts.tm_year + 1900), 4) +
           zeroFilledNumber(static_cast<uint64_t>(parts.tm_mon + 1), 2) +
           zeroFilledNumber(static_cast<uint64_t>(parts.tm_mday), 2) +
           zeroFilledNumber(static_cast<uint64_t>(parts.tm_hour), 2) +
           zeroFilledNumber(static_cast<uint64_t>(parts.tm_min), 2) +
           zeroFilledNumber(static_cast<uint64_t>(parts.tm_sec), 2);
}

std::string pdfNameText(std::string_view name) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(name.size());
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool regular = c >= '!' && c <= '~' && std::strchr("#()<>[]{}/%", c) == nullptr;
        if (regular) {
            text += ch;
        } else {
            text += '#';
            text += hexDigits[c >> 4];
            text += hexDigits[c & 15];
        }
    }
    return text;
}

void closeOutputFile() {
    // The last block is stored here, after every block before it: a small document needs no
    // second thread at all.
    const std::size_t size = buffered;
    buffered = 0;
    storeInOrder(buffer, size);
    if (toMemory) return;
    blockWriter.stop();
    const int fd = outputFd;
    outputFd = -1;
    if (::close(fd) != 0) failSystem(errno, where::closeOutputFile);
    if (temporaryExists != 0) {
        if (::rename(temporaryPath, finalPath.c_str()) != 0) failSystem(errno, where::closeOutputFile);
        temporaryExists = 0;
    }
}

void discardOutput() {
    blockWriter.stop();
    if (outputFd >= 0) ::close(outputFd);
    outputFd = -1;
    removeTemporary();
}

WriteCall writeCall = ::write;
bool threadStartsFailForTesting = false;

void resetWriter() {
    discardOutput();
    outputIsFile = false;
    toMemory = false;
    memorySink.clear();
    buffered = 0;
    bytesWritten = 0;
    objectCount = 0;
    objectOffsets.assign(1, 0);
    pagesObject = outlinesObject = firstFontObject = symbolFontObject = resourcesObject = 0;
    fontCount = 0;
    symbolFontIndex = 0;
}

namespace {

// A prologue line: in the compact build it is built in a text of at most 255 characters.
void writePrologueLine(std::string line) {
    StrNum::fitText(line);
    writeLine(line);
}

void writeInfoEntry(std::string_view key, const std::string& value, bool escape) {
    if (value.empty()) return;
    std::string line(key);
    std::string text = escape ? escapeText(value) : value;
    if constexpr (StrNum::compactBuild) {
        // A compact line holds 255 characters: the string is cut between whole characters so
        // that it still closes within them.
        text.resize(StrNum::wholeEscapedPrefix(text, StrNum::compactTextLimit - key.size() - 1));
    }
    line += text;
    line += ')';
    writePrologueLine(std::move(line));
}

void writeFont(std::string_view subtype, int index, std::string_view name, std::string_view suffix,
               const std::string& fontTail) {
    newObject();
    std::string line = "/Type/Font/Subtype/";
    line += subtype;
    line += "/Name/F";
    StrNum::appendNumber(line, static_cast<uint64_t>(index));
    line += "/BaseFont/";
    std::string nameText = pdfNameText(name);
    if constexpr (StrNum::compactBuild) {
        // The compact text holds 255 characters: a long name gives way (at whole #xx codes), so
        // that the name stays well formed and the encoding lines after it stay.
        const std::size_t fixed = line.size() + suffix.size() + fontTail.size();
        std::size_t keep = fixed < StrNum::compactTextLimit ? StrNum::compactTextLimit - fixed : 0;
        keep = std::min(keep, nameText.size());
        if (keep >= 1 && nameText[keep - 1] == '#') keep -= 1;
        if (keep >= 2 && nameText[keep - 2] == '#') keep -= 2;
        nameText.resize(keep);
    }
    line += nameText;
    line += suffix;
    line += fontTail;
    writePrologueLine(std::move(line));
}

}  // namespace

void beginDocument() {
    writeLine(std::string("%PDF-") + pdfVersion);

    newObject();
    writeLine("/CreationDate(" + creationDateText() + ")");
    writeInfoEntry("/Title(", pdfDocInfo.title, true);
    writeInfoEntry("/Subject(", pdfDocInfo.subject, true);
    writeInfoEntry("/Author(", pdfDocInfo.author, true);
    writeInfoEntry("/Keywords(", pdfDocInfo.keywords, true);
    // Creator and producer carry the octal escape \251 and are written as built.
    writeInfoEntry("/Creator(", pdfDocInfo.creator, false);
    writeInfoEntry("/Producer(", pdfDocInfo.producer, false);
    writeLine(">> endobj");

    outlinesObject = 0;
    std::string catalogTail;
    if (pageMode == 1) {
        outlinesObject = objectCount + 3;
        catalogTail = "\r/Outlines " + objectRef(outlinesObject) + "\r/PageMode/UseOutlines";
    } else if (pageMode == 2) {
        catalogTail = "\r/PageMode/UseThumbs";
    }
    if (viewerFlags == 8) {
        catalogTail += "/ViewerPreferences << /FitWindow true >>";
    } else if (viewerFlags == 16) {
        catalogTail += "/ViewerPreferences << /CenterWindow true >>";
    }

    newObject();
    pagesObject = reserveObject();
    writePrologueLine("/Type/Catalog\r/Pages " + objectRef(pagesObject) + catalogTail);
    writeLine(">> endobj");
    if (pageMode == 1) reserveObject();

    std::string fontTail;
    if (declareAllChars != 0) fontTail += "\r/FirstChar 0 /LastChar 255";
    if (encodingKind == 1) {
        fontTail += "\r/Encoding/MacRomanEncoding";
    } else if (encodingKind == 2) {
        fontTail += "\r/Encoding/WinAnsiEncoding";
    }

    const bool trueType = fontKind == 1;
    const std::string_view subtype = trueType ? "TrueType" : "Type1";
    firstFontObject = objectCount + 1;
    writeFont(subtype, 1, fontName, "", fontTail);
    fontCount = 1;
    if (stylerEnabled != 0) {
        static constexpr std::string_view type1Suffixes[] = {"-Bold", "-Oblique", "-BoldOblique"};
        static constexpr std::string_view trueTypeSuffixes[] = {",Bold", ",Italic", ",BoldItalic"};
        // The standard Times faces are not named by a suffix: "Times-Roman-Bold" is no font, and
        // every reader would put some other face in its place.
        static constexpr std::string_view timesFaces[] = {"Times-Bold", "Times-Italic", "Times-BoldItalic"};
        const bool times = !trueType && fontName == "Times-Roman";
        for (int k = 0; k < 3; ++k) {
            writeLine(">> endobj");
            if (times) {
                writeFont(subtype, k + 2, timesFaces[k], "", fontTail);
            } else {
                writeFont(subtype, k + 2, fontName, trueType ? trueTypeSuffixes[k] : type1Suffixes[k], fontTail);
            }
        }
        fontCount = 4;
    }
    writeLine(">> endobj");

    symbolFontObject = 0;
    symbolFontIndex = 0;
    if (symbolsEnabled != 0) {
        ++fontCount;
        symbolFontIndex = fontCount;
        newObject();
        symbolFontObject = objectCount;
        std::string line = "/Type/Font/Subtype/Type1/Name/F";
        StrNum::appendNumber(line, symbolFontIndex);
        line += "/BaseFont/ZapfDingbats";
        line += fontTail;
        writePrologueLine(std::move(line));
        writeLine(">> endobj");
    }

    newObject();
    resourcesObject = objectCount;
    std::string fonts = "/F1 " + objectRef(firstFontObject);
    if (stylerEnabled != 0) {
        fonts += " /F2 " + objectRef(firstFontObject + 1);
        fonts += " /F3 " + objectRef(firstFontObject + 2);
        fonts += " /F4 " + objectRef(firstFontObject + 3);
    }
    if (symbolFontIndex != 0) {
        fonts += " /F" + StrNum::numberText(symbolFontIndex) + " " + objectRef(symbolFontObject);
    }
    writePrologueLine("/Font << " + fonts + " >>\r/ProcSet [ /PDF/Text ]");
    writeLine(">> endobj");
}

namespace {

// The cross-reference entries "nnnnnnnnnn 00000 n " and CR, 20 bytes each, put in place in runs:
// a document of many pages has three of them a page. An offset of more than ten digits is
// written whole.
void writeXrefEntries(uint64_t xrefSize) {
    static constexpr auto pairs = [] {
        std::array<char, 200> digits{};
        for (int k = 0; k < 100; ++k) {
            digits[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
            digits[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
        }
        return digits;
    }();
    constexpr std::string_view tail = " 00000 n \r";
    constexpr std::size_t entry = 20;
    constexpr std::size_t run = 1024;
    for (uint64_t n = 1; n < xrefSize;) {
        char* const room = outputRoom(run * entry).data();
        std::size_t used = 0;
        for (; n < xrefSize && used < run * entry; ++n) {
            uint64_t rest = objectOffsets[n];
            if (rest >= 10000000000u) break;
            char* to = room + used;
            for (std::size_t k = 10; k > 0; k -= 2) {
                std::memcpy(to + k - 2, pairs.data() + 2 * (rest % 100), 2);
                rest /= 100;
            }
            std::memcpy(to + 10, tail.data(), tail.size());
            used += entry;
        }
        commitBytes(used);
        if (n < xrefSize && objectOffsets[n] >= 10000000000u) {
            DirectLine().zeroFilled(objectOffsets[n], 10).text(" 00000 n ").end();
            ++n;
        }
    }
}

}  // namespace

void finishDocument() {
    if (outlinesObject != 0) {
        const uint64_t lastObject = objectCount;
        const uint64_t count = outlineEntries.size();
        recordOffset(outlinesObject);
        writeLine(StrNum::numberText(outlinesObject) + " 0 obj <<");
        writeLine("/Count " + StrNum::numberText(count));
        if (count >= 1) {
            writeLine("/First " + objectRef(lastObject + 1) + "\r/Last " + objectRef(lastObject + count));
        }
        writeLine(">> endobj");
        for (uint64_t i = 1; i <= count; ++i) {
            newObject();
            const uint64_t k = objectCount;
            std::string links;
            if (i > 1) links += " /Prev " + objectRef(k - 1);
            if (i < count) links += " /Next " + objectRef(k + 1);
            const pdf_outlineEntryType& entry = outlineEntries[i - 1];
            writePrologueLine("/Title (" + escapeText(entry.title) + ") /Dest [ " + objectRef(entry.targetObject) +
                              " /XYZ null null null ] /Parent " + objectRef(outlinesObject) + links);
            writeLine(">> endobj");
        }
    }

    const uint64_t xrefSize = objectCount + 1;
    recordOffset(pagesObject);
    writeLine(StrNum::numberText(pagesObject) + " 0 obj <<");
    writeLine("/Type/Pages\r/Count " + StrNum::numberText(pageLayout.pageCount) + "\r/MediaBox [ 0 0 " +
              StrNum::numberText(pageLayout.paperWidth) + " " + StrNum::numberText(pageLayout.paperHeight) + " ]");
    writeBytes("/Kids [ ");
    for (uint64_t p = 1; p <= pageLayout.pageCount; ++p) DirectLine().ref(pageObjects[p]).ch(' ').end(false);
    writeLine("]");
    writeLine(">> endobj");

    const uint64_t xrefOffset = bytesWritten;
    writeLine("xref");
    writeLine("0 " + StrNum::numberText(xrefSize));
    writeLine("0000000000 65535 f ");
    writeXrefEntries(xrefSize);
    writeLine("trailer\r<<");
    writeLine("/Size " + StrNum::numberText(xrefSize) + "\r/Root 2 0 R\r/Info 1 0 R");
    writeLine(">>");
    writeLine("startxref");
    writeLine(StrNum::numberText(xrefOffset));
    writeLine("%%EOF");
    closeOutputFile();
}

}  // namespace pdfCmd
