// Several inputs in one document: /I, lists of names and folders, each input on its own sheets
// with an outline entry of its own.
#include <filesystem>
#include <string>
#include <vector>

#include "e2eSupport.h"

namespace {

using namespace e2e;

// The outline's top level as "title@page[kid,kid]", one a line, read back by qpdf.
std::string outlineOf(const std::string& folder) {
    std::string out;
    shell("cd '" + folder + "' && qpdf --json --json-key=outlines out.pdf | python3 -c \"import json,sys\n"
          "for o in json.load(sys.stdin)['outlines']: print(o['title'] + '@' + str(o['destpageposfrom1']) + "
          "'[' + ','.join(k['title'] for k in o['kids']) + ']')\"",
          out);
    return out;
}

// pdftotext's text of every page, the form feeds between pages kept.
std::string pagesOf(const std::string& folder) { return textOf(folder + "/out.pdf"); }

std::string binaryName() { return std::filesystem::path(PRESTAL_BINARY).filename().string(); }

TEST(Inputs, SeveralMakeOneDocumentWithAnOutlineEntryAndNewSheetEach) {
    if (compact) GTEST_SKIP() << "one input in the compact build";
    const std::string folder = scratchFolder();
    // The first input fills less than a sheet of a 2 x 1 grid: the next still starts a new sheet.
    writeFile(folder + "/a.txt", "alpha one\n<!!OUTLINE=Part A>\nalpha two\n");
    writeFile(folder + "/b\xC3\xA9.txt", "");  // empty: a blank sheet of its own
    std::string longer;
    for (int i = 1; i <= 130; ++i) longer += "gamma " + std::to_string(i) + "\n";
    writeFile(folder + "/c.txt", longer);
    const Conversion run =
        convertIn(folder, {"a.txt", "out.pdf", "/Ib\xC3\xA9.txt", "/Ic.txt", "/UTF8", "/NUM", "/C2", "/S20"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(outlineOf(folder), "a.txt@1[Part A]\nb\xC3\xA9.txt@2[]\nc.txt@3[]\n");
    const std::string text = pagesOf(folder);
    std::vector<std::string> pages;
    for (std::size_t from = 0, end; (end = text.find('\f', from)) != std::string::npos; from = end + 1) {
        pages.push_back(text.substr(from, end - from));
    }
    ASSERT_GE(pages.size(), 4u) << text;
    EXPECT_NE(pages[0].find("alpha two"), std::string::npos);
    EXPECT_EQ(pages[1].find_first_not_of("\n "), std::string::npos) << pages[1];
    // Line numbers start again with each input.
    EXPECT_EQ(pages[2].rfind("1 gamma 1\n", 0), 0u) << pages[2];
    EXPECT_NE(text.find("130 gamma 130"), std::string::npos);
    EXPECT_EQ(infoOf(folder + "/out.pdf", "Pages"), std::to_string(pages.size()));
}

TEST(Inputs, EachInputsHeaderNamesItAndCountsItsOwnPages) {
    if (compact) GTEST_SKIP() << "one input in the compact build";
    const std::string folder = scratchFolder();
    std::string two;
    for (int i = 1; i <= 80; ++i) two += "line " + std::to_string(i) + "\n";  // two sheets of 58 lines
    writeFile(folder + "/a.txt", two);
    writeFile(folder + "/b\xC3\xA9.txt", "caf\xC3\xA9\n");
    writeFile(folder + "/c.txt", "c\n");
    const Conversion run = convertIn(folder, {"a.txt", "out.pdf", "/Ib\xC3\xA9.txt", "/Ic.txt", "/UTF8", "/H", "/NUM"});
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string text = pagesOf(folder);
    std::vector<std::string> heads;
    for (std::size_t from = 0, end; (end = text.find('\f', from)) != std::string::npos; from = end + 1) {
        const std::string page = text.substr(from, end - from);
        const std::string name = page.substr(0, page.find('\n'));
        const std::size_t at = page.find("Page ");
        heads.push_back(name + " | " + (at == std::string::npos ? "" : page.substr(at, page.find('\n', at) - at)));
    }
    EXPECT_EQ(heads, (std::vector<std::string>{"a.txt | Page 1 of 2", "a.txt | Page 2 of 2", "b\xC3\xA9.txt | Page 1 of 1",
                                              "c.txt | Page 1 of 1"}))
        << text;
    EXPECT_EQ(outlineOf(folder), "a.txt@1[]\nb\xC3\xA9.txt@3[]\nc.txt@4[]\n");
}

TEST(Inputs, ListsAndFoldersGiveTheirNamesInOrder) {
    if (compact) GTEST_SKIP() << "one input in the compact build";
    const std::string folder = scratchFolder();
    for (const char* sub : {"/d/sub", "/d/.hidden", "/empty"}) std::filesystem::create_directories(folder + sub);
    writeFile(folder + "/d/z.txt", "zed\n");
    writeFile(folder + "/d/sub.txt", "subfile\n");  // "sub.txt" comes before "sub/...": "." is below "/"
    writeFile(folder + "/d/sub/y.txt", "why\n");
    writeFile(folder + "/d/.hidden/h.txt", "hidden\n");
    writeFile(folder + "/d/.dotfile", "dotfile\n");
    writeFile(folder + "/d/bin.dat", std::string("bin\0ary\n", 8));
    writeFile(folder + "/one.txt", "one\n");
    writeFile(folder + "/@odd", "odd\n");
    // CR LF line ends and blank lines in a list; a folder in a list is walked.
    writeFile(folder + "/list", "one.txt\r\n\r\n./@odd\nd/sub\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string standardInput;
        std::string outline;
        std::string notice;
    };
    const Case cases[] = {
        {"a list", {"@list", "out.pdf"}, "", "one.txt@1[]\n./@odd@2[]\nd/sub/y.txt@3[]\n", ""},
        {"a list on standard input", {"@-", "out.pdf"}, "list", "one.txt@1[]\n./@odd@2[]\nd/sub/y.txt@3[]\n", ""},
        {"a folder, then a file",
         {"d/", "out.pdf", "/Ione.txt", "/Iempty"},
         "",
         "d/.dotfile@1[]\nd/sub.txt@2[]\nd/sub/y.txt@3[]\nd/z.txt@4[]\none.txt@5[]\n",
         ": d/bin.dat: not text (a NUL byte), skipped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.standardInput = c.standardInput;
        options.standardErrorToo = true;
        const Conversion run = convertIn(folder, c.args, options);
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.console, c.notice.empty() ? "" : binaryName() + c.notice);
        EXPECT_EQ(outlineOf(folder), c.outline);
        EXPECT_EQ(pagesOf(folder).find("hidden"), std::string::npos);
    }
    // A folder holding the output: the output (from a run before) is not read into itself.
    std::filesystem::remove_all(folder + "/d");
    std::filesystem::remove(folder + "/list");
    const Conversion again = convertIn(folder, {".", "out.pdf"});
    ASSERT_EQ(again.status, 0) << again.console;
    EXPECT_EQ(outlineOf(folder), "./@odd@1[]\n./one.txt@2[]\n");
}

// Large files are read a block ahead on the writer's thread: several of them, one with a CR LF
// across a block's end and one ended early by code 26, give the same document as read on one
// thread, and so does the same file as standard input.
TEST(Inputs, FilesReadAheadGiveTheSameDocument) {
    const std::string folder = scratchFolder();
    std::string lines;
    for (int k = 0; lines.size() < 700000; ++k) lines += "line " + std::to_string(k) + " (of a large file)\r\n";
    std::string across = lines;
    across.replace(262143, 2, "\r\n");  // a line end cut by the first block's end
    std::string marked = lines;
    marked.insert(400000, "\x1A and nothing after it is shown\n");
    writeFile(folder + "/a.txt", across);
    writeFile(folder + "/b.txt", marked);
    writeFile(folder + "/c.txt", lines);
    const std::vector<std::vector<std::string>> runs = compact ? std::vector<std::vector<std::string>>{{"a.txt", "out.pdf"}}
                                                               : std::vector<std::vector<std::string>>{
                                                                     {"a.txt", "out.pdf", "/Ib.txt", "/Ic.txt", "/H"},
                                                                     {"-", "out.pdf", "/WW"}};
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[0]);
        RunOptions ahead;
        ahead.standardInput = args[0] == "-" ? "c.txt" : "";
        RunOptions here = ahead;
        here.writerThread = false;
        const Conversion two = convertIn(folder, args, ahead);
        ASSERT_EQ(two.status, 0) << two.console;
        const std::string first = two.pdf;
        const Conversion one = convertIn(folder, args, here);
        ASSERT_EQ(one.status, 0) << one.console;
        EXPECT_EQ(pdfLines(first), pdfLines(one.pdf));
    }
}

TEST(Inputs, AnInputThatCannotBeReadStopsTheRunNamingIt) {
    if (compact) GTEST_SKIP() << "one input in the compact build";
    const std::string folder = scratchFolder();
    std::filesystem::create_directories(folder + "/empty");
    writeFile(folder + "/a.txt", "text\n");
    writeFile(folder + "/list", "a.txt\nmissing.txt\n");
    const std::string binary = binaryName();
    const std::string openFailed = binary + ": input/output error in openInputFile\r\nFile not found.\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string console;
    };
    const Case cases[] = {
        {"a missing /I input", {"a.txt", "out.pdf", "/Imissing.txt"}, openFailed + "missing.txt\r\n"},
        {"a missing first input", {"missing.txt", "out.pdf", "/Ia.txt"}, openFailed + "missing.txt\r\n"},
        {"a missing name in a list", {"@list", "out.pdf"}, openFailed + "missing.txt\r\n"},
        {"a missing list", {"a.txt", "out.pdf", "/I@nolist"}, openFailed + "@nolist\r\n"},
        {"no input at all", {"empty", "out.pdf"}, openFailed + "empty: no input in it\r\n"},
        {"a read that fails",
         {"a.txt", "out.pdf", "/I/proc/self/mem"},
         binary + ": input/output error in readInput\r\nI/O error 5.\r\n/proc/self/mem\r\n"},
        {"/I without a name", {"a.txt", "out.pdf", "/I"}, binary + ": /I: /I takes the name of another input.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion run = convertIn(folder, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, c.console);
        EXPECT_FALSE(run.pdfExists);
    }
}

}  // namespace
