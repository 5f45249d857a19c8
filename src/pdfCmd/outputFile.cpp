#include "outputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>

#include "blockStore.h"
#include "deferredStreams.h"
#include "outputBuffer.h"
#include "settings.h"
#include "testSeams.h"
#include "writerJob.h"

namespace pdfCmd {

bool unnamedFilesFailForTesting = false;

namespace {

int outputFd = -1;
bool inMemory = false;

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
    storeTo(fd, ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode));
    startBuffer();
}

void openMemoryOutput() {
    resetOutput();
    inMemory = true;
    storeInMemory();
    startBuffer();
}

const std::string& memoryOutput() {
    handOverBuffer();
    return storedInMemory();
}

bool sameAsStandardOutput(const std::string& name) {
    if (name == "-") return true;
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && sameFile(STDOUT_FILENO, info);
}

void closeOutputFile() {
    storeBuffer();
    if (inMemory) return;
    stopJobs();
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
    stopJobs();
    if (outputFd >= 0) ::close(outputFd);
    outputFd = -1;
    unnamedFile = false;
    removeTemporary();
}

void resetOutput() {
    discardOutput();
    resetBuffer();
    resetStreams();
    resetBlocks();
    inMemory = false;
}

}  // namespace pdfCmd
