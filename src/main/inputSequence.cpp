#include "inputSequence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "pdfCmd/settings.h"

namespace prestal::inputs {

using namespace pdfCmd;

namespace {

[[noreturn]] void failNaming(int systemError, const std::string& name) {
    const int code = errorCodeFor(systemError);
    failAbout(code != 0 ? code : systemError, where::openInputFile, name, code == 0);
}

std::vector<std::string> given;
std::size_t nextGiven = 0;

// The list being read: its handle, and what of its last block is still to be taken.
int listFd = -1;
std::string listName;
std::string listBytes;
std::size_t listPos = 0;
std::size_t listSearched = 0;  // from listPos on, bytes known to hold no line end
bool listEnded = false;

// One folder of the walk: its path with the "/" to put before a name, and its entries in the
// order of the paths they make (a folder's name counts with its "/" after it).
struct Entry {
    std::string name;
    bool folder = false;
};
struct Folder {
    std::string prefix;
    std::vector<Entry> entries;
    std::size_t at = 0;
};
std::vector<Folder> walk;

void closeList() {
    if (listFd >= 0 && listFd != STDIN_FILENO) ::close(listFd);
    listFd = -1;
    listBytes.clear();
    listPos = 0;
    listSearched = 0;
    listEnded = false;
}

void openList(const std::string& name) {
    listName = name;
    const std::string path = name.substr(1);
    listFd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (listFd < 0) failNaming(errno, name);
}

// The next line of the list that names something (blank lines and a CR before the line end
// are not part of a name).
bool nextListed(std::string& name) {
    for (;;) {
        const std::size_t end = listBytes.find('\n', listPos + listSearched);
        if (end == std::string::npos && !listEnded) {
            listBytes.erase(0, listPos);  // what is left of a block: part of one line
            listPos = 0;
            listSearched = listBytes.size();
            char block[65536];
            ssize_t n = 0;
            do {
                n = ::read(listFd, block, sizeof block);
            } while (n < 0 && errno == EINTR);
            if (n < 0) failNaming(errno, listName);
            if (n == 0) listEnded = true;
            listBytes.append(block, static_cast<std::size_t>(n));
            continue;
        }
        const std::size_t stop = end == std::string::npos ? listBytes.size() : end;
        if (listPos >= stop && end == std::string::npos) return false;
        std::string_view line(listBytes.data() + listPos, stop - listPos);
        listPos = stop + 1;
        listSearched = 0;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        name.assign(line);
        return true;
    }
}

bool before(const Entry& a, const Entry& b) {
    // Compared as the paths they make: "a.txt" before "a/x", since "." is below "/".
    const std::string_view x = a.name;
    const std::string_view y = b.name;
    const std::size_t common = std::min(x.size(), y.size());
    const int c = x.substr(0, common).compare(y.substr(0, common));
    if (c != 0) return c < 0;
    const auto after = [](const Entry& e, std::string_view n, std::size_t at) -> int {
        if (at < n.size()) return static_cast<unsigned char>(n[at]);
        return e.folder ? '/' : -1;
    };
    return after(a, x, common) < after(b, y, common);
}

void enterFolder(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) failNaming(errno, path);
    Folder folder;
    folder.prefix = !path.empty() && path.back() == '/' ? path : path + "/";
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (e == nullptr) break;
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        // A link to a file is read as the file; links to folders are not followed (no loops).
        // The entry's type is asked only where the folder does not tell it.
        bool folderEntry = e->d_type == DT_DIR;
        if (e->d_type != DT_REG && e->d_type != DT_DIR) {
            struct stat info {};
            if (::fstatat(::dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            folderEntry = S_ISDIR(info.st_mode);
            if (S_ISLNK(info.st_mode)) {
                if (::fstatat(::dirfd(dir), e->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
            } else if (!folderEntry && !S_ISREG(info.st_mode)) {
                continue;
            }
        }
        if (folderEntry && name.front() == '.') continue;  // hidden folders
        folder.entries.push_back({std::string(name), folderEntry});
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) failNaming(error, path);
    std::sort(folder.entries.begin(), folder.entries.end(), before);
    walk.push_back(std::move(folder));
}

bool nextWalked(std::string& name) {
    while (!walk.empty()) {
        Folder& folder = walk.back();
        if (folder.at == folder.entries.size()) {
            walk.pop_back();
            continue;
        }
        const Entry& entry = folder.entries[folder.at++];
        std::string path = folder.prefix + entry.name;
        if (entry.folder) {
            enterFolder(path);
            continue;
        }
        name = std::move(path);
        return true;
    }
    return false;
}

bool isFolder(const std::string& name) {
    struct stat info {};
    return name != "-" && ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void start(std::vector<std::string> names) {
    reset();
    given = std::move(names);
}

bool maybeSeveral() {
    return given.size() > 1 ||
           std::any_of(given.begin(), given.end(), [](const std::string& n) { return n.starts_with('@') || isFolder(n); });
}

bool next(std::string& name, bool& walked) {
    for (;;) {
        if (!walk.empty()) {
            if (nextWalked(name)) {
                walked = true;
                return true;
            }
            continue;
        }
        if (listFd >= 0) {
            if (nextListed(name)) {
                walked = false;
                if (isFolder(name)) {
                    enterFolder(name);
                    continue;
                }
                return true;
            }
            closeList();
            continue;
        }
        if (nextGiven == given.size()) return false;
        std::string& typed = given[nextGiven++];
        if (typed.starts_with('@')) {
            openList(typed);
            continue;
        }
        if (isFolder(typed)) {
            enterFolder(typed);
            continue;
        }
        name = std::move(typed);
        walked = false;
        return true;
    }
}

void reset() {
    closeList();
    given.clear();
    nextGiven = 0;
    walk.clear();
}

}  // namespace prestal::inputs
