// The compact build has none of these libraries.
#if !PRESTAL_COMPACT

#include "loadedLibraries.h"

#include <dlfcn.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <string>

#include "settings.h"

namespace pdfCmd::lib {

namespace address {
#define PRESTAL_LIBRARY_ADDRESS(library, name) std::atomic<decltype(&::name)> name{nullptr};
PRESTAL_LIBRARY_FUNCTIONS(PRESTAL_LIBRARY_ADDRESS)
#undef PRESTAL_LIBRARY_ADDRESS
}  // namespace address

namespace {

// The names the libraries were linked by (their sonames), found by the configuration.
constexpr std::array<const char*, 6> fileNames = {PRESTAL_SONAME_HARFBUZZ, PRESTAL_SONAME_HARFBUZZ_SUBSET,
                                                  PRESTAL_SONAME_FONTCONFIG, PRESTAL_SONAME_ICUUC,
                                                  PRESTAL_SONAME_DEFLATE, PRESTAL_SONAME_Z};

#define PRESTAL_STRING(name) PRESTAL_STRING_OF(name)
#define PRESTAL_STRING_OF(name) #name

std::mutex loading;

}  // namespace

void load(Library library) {
    const std::lock_guard<std::mutex> lock(loading);
    const char* file = fileNames[static_cast<std::size_t>(library)];
    // Loaded once: a handle stays open for the process, as a library linked would.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        const std::string detail = why != nullptr ? why : file;
        // The loader keeps no error number: memory running out shows only in its message (a
        // segment it could not map, memory it could not allocate).
        if (detail.find("map segment") != std::string::npos || detail.find("memory") != std::string::npos) {
            failAbout(ENOMEM, where::loadLibrary, detail, true);
        }
        failAbout(errLibraryNotLoaded, where::loadLibrary, detail);
    }
    // Every function of the library at once: a later call finds its address set.
#define PRESTAL_LIBRARY_FIND(of, name)                                                                       \
    if (Library::of == library && address::name.load(std::memory_order_relaxed) == nullptr) {              \
        void* found = dlsym(handle, PRESTAL_STRING(name));                                                   \
        if (found == nullptr) failAbout(errLibraryNotLoaded, where::loadLibrary, std::string(file) + ": no " PRESTAL_STRING(name)); \
        address::name.store(reinterpret_cast<decltype(&::name)>(found), std::memory_order_release);        \
    }
    PRESTAL_LIBRARY_FUNCTIONS(PRESTAL_LIBRARY_FIND)
#undef PRESTAL_LIBRARY_FIND
}

}  // namespace pdfCmd::lib

#endif
