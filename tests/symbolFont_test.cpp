// End-to-end: the symbol font shows its symbols in poppler whatever encoding the text fonts take.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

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
        const GreyPage page = greyPage(run.folder + "/out.pdf", 72);
        const auto dark = std::count_if(page.pixels.begin(), page.pixels.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
        EXPECT_GT(dark, 5) << "no ink where the symbol stands";
    }
}
