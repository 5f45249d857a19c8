// End-to-end: the symbol font shows its symbols in poppler whatever encoding the text fonts take.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

// The dark pixels of a page that pdftoppm -gray wrote as a binary PGM.
std::size_t darkPixels(const std::string& pgmPath) {
    std::ifstream file(pgmPath, std::ios::binary);
    std::string magic;
    std::size_t width = 0, height = 0;
    unsigned maxValue = 0;
    file >> magic >> width >> height >> maxValue;
    file.get();
    std::string pixels(width * height, '\xff');
    file.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    EXPECT_EQ(magic, "P5");
    return static_cast<std::size_t>(
        std::count_if(pixels.begin(), pixels.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }));
}

}  // namespace

TEST(SymbolFont, ShowsInPopplerWithEveryEncoding) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> tail;  // the symbol font's lines after its name: never an encoding
    };
    const Case cases[] = {
        {{"/EN"}, {">> endobj"}},
        {{"/EW"}, {">> endobj"}},
        {{"/EM"}, {">> endobj"}},
        {{"/UTF8"}, {">> endobj"}},
        {{"/ASC", "/EW"}, {"/FirstChar 0 /LastChar 255", ">> endobj"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        std::vector<std::string> options = {"/S"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        // The symbol alone on the page: any ink is the symbol's.
        const Conversion run = convert("<!!S.Yes>\r\n", options);
        const std::vector<std::string> lines = pdfLines(run.pdf);
        const auto font = std::find(lines.begin(), lines.end(), "/Type/Font/Subtype/Type1/Name/F5/BaseFont/ZapfDingbats");
        ASSERT_NE(font, lines.end());
        ASSERT_GT(lines.end() - font, static_cast<std::ptrdiff_t>(c.tail.size()));
        EXPECT_EQ(std::vector<std::string>(font + 1, font + 1 + static_cast<std::ptrdiff_t>(c.tail.size())), c.tail);
        std::string output;
        ASSERT_EQ(shell("pdftoppm -gray -r 72 '" + run.folder + "/out.pdf' '" + run.folder + "/page'", output), 0)
            << output;
        EXPECT_GT(darkPixels(run.folder + "/page-1.pgm"), 5u) << "no ink where the symbol stands";
    }
}
