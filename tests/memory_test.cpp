// Memory that stays flat in the number of pages: what the document keeps of each page until its
// end (object offsets, page objects, compressed streams, page-number streams) is a few bytes.
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

// Pages of one line each, cut by form feeds: many pages from a small input. A first page of one
// long line, the same in every run, fills both input blocks (the one converted and the one read
// ahead, each touched only as far as it is read): what grows between two runs is then what is
// kept of each page.
std::string pagesOf(std::size_t count) {
    std::string text(600000, 'y');
    text += "\n\f";
    for (std::size_t k = 0; k < count; ++k) text += "x\n\f";
    return text;
}

}  // namespace

// The growth of the peak resident set from 12000 to 42000 pages, per page (past the pages that
// fill the compressed pages' fixed tables). It was 40 to 100 bytes a page; it is a few now.
TEST(Memory, AFewBytesAPageWhateverTheOptions) {
    if (PRESTAL_SANITIZED != 0) GTEST_SKIP() << "the sanitizers' own memory hides the program's";
    const std::vector<std::vector<std::string>> optionSets =
        compact ? std::vector<std::vector<std::string>>{{}}
                : std::vector<std::vector<std::string>>{{}, {"/Z"}, {"/PN"}, {"/Z", "/PN", "/OUTL", "/UTF8"},
                                                                  {"/H"}, {"/H", "/HR{sheet} of {sheets}"}};
    constexpr std::size_t few = 12000;
    constexpr std::size_t many = 42000;
    for (const std::vector<std::string>& options : optionSets) {
        std::string name;
        for (const std::string& option : options) name += option + " ";
        SCOPED_TRACE(name);
        RunOptions measured;
        measured.measurePeakMemory = true;
        // On one thread: how far the writer lags behind (with /Z, pages held for compression)
        // depends on the machine's load, the tables kept for each page do not.
        measured.writerThread = false;
        const Conversion small = convert(pagesOf(few), options, measured);
        const Conversion large = convert(pagesOf(many), options, measured);
        ASSERT_GT(small.peakMemoryKiB, 0);
        ASSERT_EQ(infoOf(large.folder + "/out.pdf", "Pages"), std::to_string(many + 1));
        const long perPage = (large.peakMemoryKiB - small.peakMemoryKiB) * 1024 / static_cast<long>(many - few);
        EXPECT_LE(perPage, 20) << small.peakMemoryKiB << " KiB for " << few << " pages, " << large.peakMemoryKiB
                               << " KiB for " << many;
    }
}
