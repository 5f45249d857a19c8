// Compressed output (/Z, full build): every stream Flate compressed, and the document otherwise
// the same: readers find the same pages and the same text.
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(Compressed, SameTextAndPagesEveryStreamFiltered) {
    if (compact) GTEST_SKIP() << "a full build option";
    std::string prose;
    for (int k = 1; k <= 200; ++k) prose += "Line " + std::to_string(k) + ": words (and more) \\ \tafter a tab\n";
    std::string longLine;
    for (int k = 0; k < 300000; ++k) longLine += "w" + std::to_string(k % 1000) + " ";  // past what a stream holds whole
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"plain", prose, {}},
        {"styled grid with title and borders", "<B>bold</B> <FONT COLOR=RED>red</FONT>\n" + prose,
         {"/S", "/C2", "/R2", "/PTA title", "/PB", "/CB", "/PN"}},
        {"word-wrapped landscape", prose + longLine.substr(0, 5000) + "\n", {"/WW", "/L"}},
        {"Unicode text", "caf\xC3\xA9 \xCE\xB1\xCE\xB2 \xE6\xBC\xA2\xE5\xAD\x97\n" + prose, {"/UTF8"}},
        {"a very long line", longLine + "\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion plain = convert(c.input, c.options);
        for (const char* level : {"/Z", "/Z9"}) {
            SCOPED_TRACE(level);
            std::vector<std::string> options = c.options;
            options.push_back(level);
            const Conversion packed = convert(c.input, options);  // also read by qpdf and the structural check
            EXPECT_EQ(infoOf(outPath(packed), "Pages"), infoOf(outPath(plain), "Pages"));
            EXPECT_EQ(wholeTextOf(outPath(packed)), wholeTextOf(outPath(plain)));
            EXPECT_EQ(count(packed.pdf, "/Filter /FlateDecode"), count(packed.pdf, "stream\r\n"));
            EXPECT_LT(packed.pdf.size(), plain.pdf.size());
        }
    }
}

// Pages are compressed a block of them at a time, shared between the two threads as each is
// free, their lengths written some pages later and every offset settled at the end: the document
// must not depend on which thread did what, and must read back whole.
TEST(Compressed, ManyPagesTheSameOnOneThreadOrTwo) {
    if (compact) GTEST_SKIP() << "a full build option";
    std::string prose;
    for (int k = 1; k <= 12000; ++k) {
        prose += "Line " + std::to_string(k) + " of many, " + std::string(static_cast<std::size_t>(k % 50), 'x') + " (" +
                 std::to_string(k * 7919 % 10007) + ")\n";
    }
    for (const char* level : {"/Z", "/Z6"}) {
        SCOPED_TRACE(level);
        const std::vector<std::string> options = {level, "/PN"};
        const Conversion two = convert(prose, options);  // also read by qpdf and the structural check
        const Conversion one = convert(prose, options, {.writerThread = false});
        EXPECT_EQ(pdfLines(two.pdf), pdfLines(one.pdf));
        EXPECT_EQ(wholeTextOf(outPath(two)), wholeTextOf(outPath(convert(prose, {"/PN"}))));
    }
}

TEST(Compressed, TheCompactBuildIgnoresIt) {
    if (!compact) GTEST_SKIP() << "the compact build";
    const Conversion plain = convert("some text\n");
    const Conversion ignored = convert("some text\n", {"/Z", "/Z9"});
    EXPECT_EQ(pdfLines(ignored.pdf), pdfLines(plain.pdf));
}
