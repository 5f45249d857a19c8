// Hostile inputs: each converts (in time linear in its size) to a PDF that the structural check
// and qpdf accept.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

// The sanitizer build runs the huge cases at a tenth of their size.
#if PRESTAL_SANITIZED
constexpr std::size_t scale = 10;
constexpr bool sanitized = true;
#else
constexpr std::size_t scale = 1;
constexpr bool sanitized = false;
#endif

std::string allBytesExcept(std::string_view left_out) {
    std::string bytes;
    for (int c = 1; c < 256; ++c) {
        if (left_out.find(static_cast<char>(c)) == std::string_view::npos) bytes += static_cast<char>(c);
    }
    return bytes;
}

struct HostileCase {
    const char* name;
    std::function<std::string()> input;
    std::vector<std::string> options;
    std::function<void(const Conversion&)> check;
};

TEST(Hostile, ConvertToDocumentsReadersAccept) {
    const std::vector<HostileCase> cases = {
        {"100 MB without a line end",
         [] {
             std::string text;
             text.reserve(100'000'000 / scale);
             while (text.size() < 100'000'000 / scale) text += "no line end here (ever) \\ ";
             return text;
         },
         {}, [](const Conversion& run) { EXPECT_EQ(infoOf(run.folder + "/out.pdf", "Pages"), "1"); }},
        {"the same, word-wrapped",
         [] { return std::string(100'000'000 / scale / 4, 'w'); }, {"/WW"}, nullptr},
        {"1,000 tabs at 65,535 blanks each",
         [] { return std::string(1000 / scale, '\t') + "end\r\n"; }, {"/T65535"},
         [](const Conversion& run) {
             // One text line of strings that readers take, each at most 65,535 bytes.
             // (The compact build reads the line's first 255 characters.)
             const std::string read = (std::string(1000 / scale, '\t') + "end").substr(0, compact ? 255 : 100000);
             std::string expected;
             for (const char c : read) c == '\t' ? expected.append(65535, ' ') : expected.append(1, c);
             std::string shown;
             for (const std::string& s : pageStrings(run.pdf)) {
                 EXPECT_LE(s.size(), compact ? 250u : 65535u);
                 shown += s;
             }
             EXPECT_EQ(shown, expected);
         }},
        {"10,000 nested colour tags",
         [] {
             std::string text;
             for (int k = 0; k < 10000; ++k) text += "<FONT COLOR=#" + std::string(k % 2 ? "FF0000" : "00FF00") + ">x\r\n";
             for (int k = 0; k < 10000; ++k) text += "</FONT>y\r\n";
             return text;
         },
         {"/S"},
         [](const Conversion& run) {
             // The last close restores black, the colour in force before the first tag.
             EXPECT_NE(run.pdf.rfind("0 0 0 rg (y) Tj"), std::string::npos);
         }},
        {"100,000 outline directives",
         [] {
             std::string text;
             for (int k = 0; k < 100000; ++k) text += "<!!OUTLINE=Entry " + std::to_string(k) + ">\r\nline\r\n";
             return text;
         },
         {"/OUTL"}, nullptr},
        {"every byte value in text, title, font name, information and directives",
         [] {
             std::string text;
             for (int c = 0; c < 256; ++c) text += static_cast<char>(c);
             return text + "\r\n<!!OUTLINE=" + allBytesExcept(">\r\n\x1a") + ">\r\n<!!" + allBytesExcept(">\r\n\x1a") +
                    ">\r\n";
         },
         {"/S", "/OUTL", "/PT" + allBytesExcept(""), "/F" + allBytesExcept(""), "/DT" + allBytesExcept(""),
          "/DA" + allBytesExcept("")},
         nullptr},
        {"a 72 point paper with 8 by 4 cells and a title",
         [] { return std::string("some text on a tiny page\r\n") + std::string(3000, 'z'); },
         {"/X72", "/Y72", "/C8", "/R4", "/PTtitle", "/PB", "/PBS", "/CB", "/WW"}, nullptr},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion run = convert(c.input(), c.options);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_TRUE(run.pdfExists);
        if (c.check) c.check(run);
    }
}

// A file of a terabyte that holds little (sparse), for inputs larger than any memory; false
// where the file system cannot make one.
bool makeSparseFile(const std::string& path, const std::string& start) {
    writeFile(path, start);
    std::error_code failed;
    std::filesystem::resize_file(path, std::uintmax_t{1} << 40, failed);
    return !failed;
}

TEST(Hostile, InputsLargerThanTheMemory) {
    if (sanitized) GTEST_SKIP() << "the sanitizers' allocators report huge requests themselves";
    const std::string folder = scratchFolder();
    const std::string huge = folder + "/huge.txt";
    {
        // A long line early in a huge file: room for all that follows it is not to be had, and
        // the line is gathered as it comes. The end mark stops the reading after two lines.
        SCOPED_TRACE("a long line in a huge file");
        if (!makeSparseFile(huge, std::string(std::size_t{2} << 20, 'x') + "\r\nafter\r\n\x1a")) {
            GTEST_SKIP() << "no sparse files here";
        }
        const Conversion run = convertWith(nullptr, {huge, "out.pdf"});
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_NE(run.pdf.find("T* (after) Tj"), std::string::npos);
    }
    if (!compact) {
        // A line without word wrap larger than the memory the run may take is shown in parts,
        // as it is read: the run succeeds and nothing of the line is lost.
        SCOPED_TRACE("a line larger than the memory");
        ASSERT_TRUE(makeSparseFile(huge, "first\r\n"));
        std::filesystem::resize_file(huge, std::uintmax_t{300} << 20);
        RunOptions options;
        options.addressSpaceLimit = std::size_t{128} << 20;
        const Conversion run = convertWith(nullptr, {huge, "out.pdf"}, options);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.pdf.substr(run.pdf.size() - 6), "%%EOF\r");
        EXPECT_GT(run.pdf.size(), std::size_t{300} << 20);
    }
    std::filesystem::remove(huge);
}

}  // namespace
