#include "outputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "compactTables.h"
#include "flate.h"
#include "settings.h"

namespace pdfCmd {

uint64_t bytesWritten = 0;
WriteCall writeCall = ::write;
bool threadStartsFailForTesting = false;
bool unnamedFilesFailForTesting = false;

namespace {

// Large enough that a document is written with few system calls; a block at least this large
// goes straight to the file.
constexpr std::size_t bufferSize = 256 * 1024;

int outputFd = -1;
bool outputIsFile = false;  // a regular file: a short write there means the disk is full
bool toMemory = false;
// The writer's thread pays where a second processor can run it; PRESTAL_WRITER_THREAD=0 turns it off.
bool writerThreadByDefault() {
    const char* setting = std::getenv("PRESTAL_WRITER_THREAD");
    if (setting != nullptr && std::strcmp(setting, "0") == 0) return false;
    return std::thread::hardware_concurrency() != 1;
}

bool writerThreadOn = writerThreadByDefault();
std::string memorySink;
std::vector<char> blocks[2];  // filled in turn: one is filled while the other is being written
int filling = 0;
char* buffer = nullptr;  // blocks[filling]
std::size_t buffered = 0;

// A standard output left non-blocking by the parent: waits until it takes more.
void waitUntilWritable(int fd) {
    struct pollfd ready = {fd, POLLOUT, 0};
    while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

// Stores bytes in the file; a failed write, or a short write to a regular file, ends the run.
void storeBytes(const char* data, std::size_t size) {
    if (toMemory) {
        memorySink.append(data, size);
        return;
    }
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

// A named output that is a regular file (or not there yet) is written as a new file in its folder
// and put under its name only once the document is whole: a failed or interrupted run leaves the
// old file as it was and nothing broken. Where the file system allows, the new file has no name
// until then (O_TMPFILE), so that not even a killed run leaves anything; elsewhere it is the
// hidden ".name.XXXXXX" from the start. The signal handler reads the name, so it is plain storage.
char temporaryPath[PATH_MAX + 64] = "";
volatile std::sig_atomic_t temporaryExists = 0;
std::string finalPath;         // what the new file becomes
std::string temporaryPattern;  // ".name.XXXXXX" beside it
bool unnamedFile = false;      // outputFd is a file without a name yet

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

// The full build's line naming an output that is a loop of symbolic links.
[[noreturn]] void failLinkLoop(const std::string& name) {
    failAbout(ELOOP, where::openOutputFile, name + " is a loop of symbolic links.", true);
}

// The file a name leads to: symbolic links followed (a link stays a link; its target gets the
// document), also to a target that does not exist yet. A loop of links fails the run: its last
// link would otherwise be replaced by the document.
std::string linkTarget(const std::string& name) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ELOOP) failLinkLoop(name);
            return path;
        }
        if (!S_ISLNK(info.st_mode)) return path;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        path = target.front() == '/' || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
    failLinkLoop(name);
}

// Opens the output as the system would have it written in place (a device, a FIFO).
int openInPlace(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool sameFile(int fd, const struct stat& info) {
    struct stat open {};
    return ::fstat(fd, &open) == 0 && open.st_dev == info.st_dev && open.st_ino == info.st_ino;
}

// The handle a name like /dev/fd/N or /proc/self/fd/N stands for, or -1.
int handleNamed(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view last = std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
    int fd = -1;
    const auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), fd);
    return ec == std::errc() && end == last.data() + last.size() ? fd : -1;
}

// An output that is no file (a pipe, socket, terminal or other device) is written as it is. One
// that is a handle this run holds (standard output, /dev/fd/N, a process substitution) is written
// through a copy of it: a socket cannot be opened again by its name.
int openAsItIs(const std::string& name, const struct stat& info) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO, handleNamed(name)}) {
        if (fd >= 0 && sameFile(fd, info)) return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    return openInPlace(name);
}

// The new file without a name, in the folder, or -1 where that cannot be had (the file system
// lacks it, or /proc, through which the file gets its name, is not there).
int openUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
    if (unnamedFilesFailForTesting) return -1;
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat viaProc {};
    if (::stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &viaProc) != 0 || !sameFile(fd, viaProc)) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    (void)folder;
    return -1;
#endif
}

// Gives the pattern's XXXXXX letters that make a name unlikely to be taken, different each attempt.
void fillUniqueName(std::string& name, unsigned attempt) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                   (static_cast<uint64_t>(::getpid()) << 40) ^ (uint64_t{attempt} * 0x9E3779B97F4A7C15u);
    mix ^= mix >> 31;
    mix *= 0xBF58476D1CE4E5B9u;
    mix ^= mix >> 27;
    for (std::size_t k = name.size() - 6; k < name.size(); ++k) {
        name[k] = letters[mix % 62];
        mix /= 62;
    }
}

// The unnamed file, whole, gets the hidden name beside the output (through /proc, which needs no
// privilege); from there it is renamed over the output like a named temporary file.
void nameUnnamedFile(int fd) {
    const std::string handle = "/proc/self/fd/" + std::to_string(fd);
    for (unsigned attempt = 0;; ++attempt) {
        std::string name = temporaryPattern;
        fillUniqueName(name, attempt);
        std::memcpy(temporaryPath, name.c_str(), name.size() + 1);
        // Set first: a stop signal after the link removes it, one before it finds no file.
        temporaryExists = 1;
        if (::linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, temporaryPath, AT_SYMLINK_FOLLOW) == 0) return;
        const int error = errno;
        temporaryExists = 0;
        if (error != EEXIST || attempt >= 100) failSystem(error, where::closeOutputFile);
    }
}

int openNamedOutput(const std::string& name) {
    struct stat info {};
    const bool exists = ::stat(name.c_str(), &info) == 0;
    if (!exists && errno == ELOOP) failLinkLoop(name);
    if (exists && S_ISDIR(info.st_mode)) failSystem(EISDIR, where::openOutputFile);
    if (exists && !S_ISREG(info.st_mode)) return openAsItIs(name, info);
    const std::string path = linkTarget(name);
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
    finalPath = path;
    temporaryPattern = pattern;
    catchStopSignals();
    const int unnamed = openUnnamed(folder);
    if (unnamed >= 0) {
        unnamedFile = true;
        return unnamed;
    }
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        // A folder where no new file can be made: writing the old file in place would leave it
        // broken by a failure, so the run is refused before anything is written.
        if (exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            failAbout(errAccessDenied, where::openOutputFile,
                          "No new file can be made in the folder " + (folder.empty() ? std::string("./") : folder) +
                              ", so the earlier output is left as it was.");
        }
        failSystem(errno, where::openOutputFile);
    }
    std::memcpy(temporaryPath, pattern.c_str(), pattern.size() + 1);
    temporaryExists = 1;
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

    // Whether a job is in flight on the thread now.
    bool busy() {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<bool>(job_);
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
// the copy into the system's file cache does not hold the conversion up. With /Z it also
// compresses page contents there.
BackgroundJob blockWriter;

// Runs a job on the writer's thread, or here when there is none (the jobs then run in the same
// order, so the document is the same).
void runJob(std::function<void()> job) {
    if (writerThreadOn && !toMemory) {
        blockWriter.start(std::move(job));
    } else {
        job();
    }
}

// ---- what the jobs write through (only one job runs at a time, in the order handed over) ----

// Small pieces (a page's compressed contents and the lines between them) are gathered here and
// stored a block at a time; a large piece arriving when nothing is gathered goes straight on.
std::vector<char> gathered;
std::size_t gatheredSize = 0;

void storeGathered() {
    if (gatheredSize == 0) return;
    const std::size_t size = gatheredSize;
    gatheredSize = 0;
    storeBytes(gathered.data(), size);
}

void gatherBytes(const char* data, std::size_t size) {
    if (gatheredSize == 0 && size >= bufferSize / 2) return storeBytes(data, size);
    if (gathered.size() < bufferSize) gathered.resize(bufferSize);
    if (size > bufferSize - gatheredSize) {
        storeGathered();
        if (size >= bufferSize / 2) return storeBytes(data, size);
    }
    std::memcpy(gathered.data() + gatheredSize, data, size);
    gatheredSize += size;
}

// Compresses data whole into the gathered bytes; gives the compressed size.
std::size_t gatherCompressed(flate::By by, std::string_view data, int level) {
    const std::size_t bound = flate::bound(data.size(), level);
    if (bound > bufferSize) {
        std::vector<char> out(bound);
        const std::size_t size = flate::compressInto(by, data, level, out.data());
        gatherBytes(out.data(), size);
        return size;
    }
    if (gathered.size() < bufferSize) gathered.resize(bufferSize);
    if (bound > bufferSize - gatheredSize) storeGathered();
    const std::size_t size = flate::compressInto(by, data, level, gathered.data() + gatheredSize);
    gatheredSize += size;
    return size;
}

// Bytes that must reach the file in order after everything handed over before them.
void storeInOrder(const char* data, std::size_t size) {
    if (writerThreadOn && !toMemory) blockWriter.wait();
    // Nothing gathered (no compressed pages): the bytes go straight on, without a copy.
    if (gatheredSize == 0) return storeBytes(data, size);
    gatherBytes(data, size);
}

// ---- compressed pages, gathered into the blocks between them ----

// A compressed stream: where its data is counted (bytesWritten when it began) and its length in
// the file. While `deferred` its data is not counted in bytesWritten: it is compressed when its
// block is handed over, mostly on the writer's thread, and fileOffset adds its length to what
// follows.
struct CompressedStream {
    uint64_t at;
    uint64_t length;
    bool deferred;
};

// The streams whose length may still be asked for, from ticket windowBase on. Elements stay in
// place as the window grows, so a job can fill in a length meanwhile. Streams before the ticket
// asked for last are settled and go to settledLog, which keeps of the deferred ones what
// fileOffset needs: the difference of their places and their lengths, a few bytes a page.
std::deque<CompressedStream> window;
std::size_t windowBase = 0;
ByteLog settledLog;
uint64_t lastLoggedAt = 0;

std::size_t streamCount() { return windowBase + window.size(); }

// Moves the window's streams before `ticket` (settled ones) into the log.
void logStreamsBefore(std::size_t ticket) {
    while (windowBase < ticket && !window.empty()) {
        const CompressedStream& stream = window.front();
        if (stream.deferred) {
            settledLog.put(stream.at - lastLoggedAt);
            settledLog.put(stream.length);
            lastLoggedAt = stream.at;
        }
        window.pop_front();
        ++windowBase;
    }
}

// A page's data to be put into its block at `at` (a place in the block): its bytes at `from` in
// the block's page data, or once compressed here (`here`), in the block's compressed data.
struct Insert {
    std::size_t at;
    std::size_t from;
    std::size_t size;
    int level;
    bool here;
    CompressedStream* stream;
};

// Per block, like the blocks themselves: filled with it, and free again once it is stored.
std::vector<Insert> inserts[2];
std::vector<char> pageData[2];
std::vector<char> compressedData[2];

// A block's pages are handed over once they hold this much, so that the writer's thread gets
// work in few large pieces (waking it for each page costs more than compressing one).
constexpr std::size_t pageDataLimit = 256 * 1024;

// The document's pages are cut into runs of pageDataLimit bytes of content, counted on the pages
// alone, so that where a run ends never depends on how the input was read. Each run's end hands
// its block over; the streams of the runs before the last are surely compressed then.
std::size_t runPageData = 0;
std::size_t settledStreams = 0;
std::size_t runStreams = 0;  // the streams up to the end of the last run

// The job for a block: its bytes with its pages' compressed data in their places.
void storeBlock(const char* data, std::size_t size, int block) {
    std::size_t done = 0;
    for (Insert& insert : inserts[block]) {
        gatherBytes(data + done, insert.at - done);
        done = insert.at;
        if (insert.here) {
            gatherBytes(compressedData[block].data() + insert.from, insert.size);
        } else {
            const std::string_view page(pageData[block].data() + insert.from, insert.size);
            insert.stream->length = gatherCompressed(flate::By::writer, page, insert.level);
        }
    }
    gatherBytes(data + done, size - done);
}

// While the writer's thread is still busy with the block before, this thread compresses the
// block's pages itself, one at a time, and leaves the rest to the writer once it is free: the
// two share the work without either waiting long.
void compressWhileWriterBusy(int block) {
    std::vector<char>& out = compressedData[block];
    std::size_t used = 0;
    for (Insert& insert : inserts[block]) {
        if (!blockWriter.busy()) return;
        const std::size_t room = flate::bound(insert.size, insert.level);
        if (out.size() < used + room) out.resize(std::max(used + room, 2 * out.size()));
        const std::string_view page(pageData[block].data() + insert.from, insert.size);
        const std::size_t size = flate::compressInto(flate::By::converter, page, insert.level, out.data() + used);
        insert.stream->length = size;
        insert.from = used;
        insert.size = size;
        insert.here = true;
        used += size;
    }
}

void switchBlock() {
    filling = 1 - filling;
    buffer = blocks[filling].data();
    // Its last job is done: the job handed over just now waited for it.
    inserts[filling].clear();
    pageData[filling].clear();
}

void flushBuffer() {
    if (buffered == 0 && inserts[filling].empty()) return;
    const std::size_t size = buffered;
    buffered = 0;
    // The block before this one (the other block) must be stored before that block is filled again.
    const char* data = buffer;
    const int block = filling;
    if (inserts[block].empty()) {
        runJob([data, size] { gatherBytes(data, size); });
    } else {
        if (writerThreadOn && !toMemory) compressWhileWriterBusy(block);
        runJob([data, size, block] { storeBlock(data, size, block); });
    }
    switchBlock();
}

void prepareWriter() {
    for (std::vector<char>& block : blocks) block.resize(bufferSize);
    filling = 0;
    buffer = blocks[0].data();
    buffered = 0;
    bytesWritten = 0;
    gatheredSize = 0;
}

}  // namespace

void openOutputFile(const std::string& name) {
    resetOutput();
    // A write past the file-size limit then fails (EFBIG) and ends the run as a full disk does,
    // its new file removed, instead of killing it with the file left behind.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    // "-" is standard output; a copy of the handle is written and closed like a file.
    const int fd = name == "-" ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0) : openNamedOutput(name);
    if (fd < 0) failSystem(errno, where::openOutputFile);
    outputFd = fd;
    struct stat info {};
    outputIsFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    prepareWriter();
}

void openMemoryOutput() {
    resetOutput();
    toMemory = true;
    prepareWriter();
}

bool sameAsStandardOutput(const std::string& name) {
    if (name == "-") return true;
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && sameFile(STDOUT_FILENO, info);
}

const std::string& memoryOutput() {
    flushBuffer();
    storeGathered();
    return memorySink;
}

namespace {

bool compressing = false;  // between beginStream with a level and endStream

void writeRaw(std::string_view text) {
    // An empty text may have no data pointer at all, which memcpy must not be handed.
    if (text.empty()) return;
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

}  // namespace

namespace {

int streamLevel = 0;
uint64_t streamStart = 0;

// Hands over the open block and waits until every compressed stream's length is known.
void settleStreams() {
    flushBuffer();
    if (writerThreadOn && !toMemory) blockWriter.wait();
    settledStreams = runStreams = streamCount();
    runPageData = 0;
}

}  // namespace

void beginStream(int level) {
    if (level == 0) return;
    streamLevel = level;
    streamStart = bytesWritten;
    flate::begin(level, writeRaw);
    compressing = true;
}

std::size_t endStream() {
    if (!compressing) return 0;
    compressing = false;
    const std::optional<std::string_view> held = flate::finish();
    const std::size_t ticket = streamCount();
    if (!held) {
        // Too large to hold: it went through the buffer, compressed, as it was written.
        window.push_back({streamStart, bytesWritten - streamStart, false});
        return ticket;
    }
    CompressedStream& stream = window.emplace_back(CompressedStream{bytesWritten, 0, true});
    std::vector<char>& pages = pageData[filling];
    inserts[filling].push_back({buffered, pages.size(), held->size(), streamLevel, false, &stream});
    pages.insert(pages.end(), held->begin(), held->end());
    runPageData += held->size();
    if (runPageData >= pageDataLimit) {
        // Handing this block over waits for every block before it.
        flushBuffer();
        runPageData = 0;
        settledStreams = runStreams;
        runStreams = streamCount();
    }
    return ticket;
}

std::size_t streamsSettled() { return settledStreams; }

uint64_t streamLength(std::size_t ticket) {
    if (ticket >= settledStreams) settleStreams();
    logStreamsBefore(ticket);
    return window[ticket - windowBase].length;
}

FileOffsets::FileOffsets() {
    // Without compressed streams nothing is handed over early: the counted offsets are the file's.
    if (streamCount() != 0) {
        settleStreams();
        logStreamsBefore(streamCount());
    }
    restart();
}

void FileOffsets::restart() {
    reader_.emplace(settledLog);
    nextAt_ = 0;
    added_ = 0;
    asked_ = 0;
    step();
}

void FileOffsets::step() {
    pending_ = reader_->more();
    if (!pending_) return;
    nextAt_ += reader_->get();
    nextLength_ = reader_->get();
}

uint64_t FileOffsets::of(uint64_t offset) {
    if (offset < asked_) restart();
    asked_ = offset;
    // The data of every deferred stream that began at or before the offset lies before it.
    while (pending_ && nextAt_ <= offset) {
        added_ += nextLength_;
        step();
    }
    return offset + added_;
}

uint64_t fileOffset(uint64_t offset) { return FileOffsets().of(offset); }

void writeBytes(std::string_view text) {
    if (compressing) return flate::add(text);
    writeRaw(text);
}

void writeLine(std::string_view text) {
    if (compressing) {
        flate::add(text);
        flate::add("\r");
        return;
    }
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
    if (compressing) return flate::room(atLeast);
    if (bufferSize - buffered < atLeast) flushBuffer();
    return std::span<char>(buffer + buffered, bufferSize - buffered);
}

void commitBytes(std::size_t n) {
    if (compressing) return flate::commit(n);
    buffered += n;
    bytesWritten += n;
}

void closeOutputFile() {
    // The last block is stored here, after every block before it: a small document needs no
    // second thread at all.
    if (!inserts[filling].empty()) flushBuffer();
    const std::size_t size = buffered;
    buffered = 0;
    storeInOrder(buffer, size);
    storeGathered();
    if (toMemory) return;
    blockWriter.stop();
    // Named while still open (the handle is how it is found), and closed before the rename, so
    // that a failed close leaves the old output.
    if (unnamedFile) nameUnnamedFile(outputFd);
    unnamedFile = false;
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
    unnamedFile = false;
    removeTemporary();
}

void setWriterThread(bool on) { writerThreadOn = on; }

void resetWriterThread() { writerThreadOn = writerThreadByDefault(); }

void resetOutput() {
    discardOutput();
    compressing = false;
    flate::reset();
    window.clear();
    windowBase = 0;
    settledLog.clear();
    lastLoggedAt = 0;
    for (int block = 0; block < 2; ++block) {
        inserts[block].clear();
        pageData[block].clear();
    }
    settledStreams = runStreams = runPageData = 0;
    gatheredSize = 0;
    outputIsFile = false;
    toMemory = false;
    memorySink.clear();
    buffered = 0;
    bytesWritten = 0;
}

}  // namespace pdfCmd
