// End-to-end: arguments that cannot be what they were meant as end the run with a message before
// any file is touched, and the usage screen lists the options of each build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

// The files of a run's folder other than its input.
std::vector<std::string> filesLeft(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "in.txt") names.push_back(name);
    }
    return names;
}

std::string withCrLf(const std::string& text) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return lines;
}

}  // namespace

TEST(Arguments, FileNamesThatAreOptionsAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* message;  // the full build's, after "prestal: "
    };
    const Case cases[] = {
        {{"in.txt", "/WW", "out.pdf"}, "/WW: an option in place of the output file name"},
        {{"in.txt", "/s12"}, "/s12: an option in place of the output file name"},
        {{"in.txt", "/Z"}, "/Z: an option in place of the output file name"},
        {{"/A4", "in.txt", "out.pdf"}, "/A4: an option in place of the input file name"},
    };
    const std::string input = "text\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Conversion run = convertWith(&input, c.args);
        if (compact) {
            EXPECT_EQ(run.status, 3);
            EXPECT_EQ(run.console, "Runtime error 003 at 0001:0020.\r\n");
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.console,
                      std::string("prestal: ") + c.message + " (the two file names come first).\r\n");
        }
        EXPECT_EQ(filesLeft(run.folder), std::vector<std::string>{});
        if (c.args[1][0] == '/') {
            EXPECT_FALSE(std::filesystem::exists(c.args[1])) << "a file written in the root";
        }
    }
}

TEST(Arguments, BadValuesOfTheFullBuildsOptionsAreRefused) {
    struct Case {
        const char* argument;
        const char* message;  // after "prestal: <argument>: "
    };
    const char* const levels = "/Z takes a compression level from 1 to 9";
    const char* const lines = "/L takes a number of lines to a cell from 1 to 65535 (0: as the font gives)";
    const char* const font = "/UF takes a TrueType font file or a font family of this machine";
    const Case cases[] = {
        {"/Z0", levels},
        {"/Z10", levels},
        {"/zfoo", levels},
        {"/L12x", lines},
        {"/L65536", lines},
        {"/L99999999999", lines},
        {"/ufNo Such Face", font},
        {"/UFin.txt", font},  // a file, but no font
        {"/UF.", font},       // a folder
    };
    const std::string input = "text\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const Conversion run = convertWith(&input, {"in.txt", "out.pdf", c.argument, "/UTF8"});
        if (compact) {
            // Not options of the compact build: ignored, as any argument it does not know.
            EXPECT_EQ(run.status, 0) << run.console;
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, std::string("prestal: ") + c.argument + ": " + c.message + ".\r\n");
        EXPECT_EQ(filesLeft(run.folder), std::vector<std::string>{});
    }
    // The values that mean the default, and a font the machine has, by family and by file.
    for (const char* fine : {"/L0", "/UFDejaVu Sans", "/UF/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/UF"}) {
        SCOPED_TRACE(fine);
        const Conversion run = convertWith(&input, {"in.txt", "out.pdf", fine, "/UTF8"});
        EXPECT_EQ(run.status, 0) << run.console;
    }
}

TEST(Arguments, UsageScreenKeepsItsLinesAndListsTheFullBuildsOptions) {
    std::string present;
    std::string full;
    ASSERT_TRUE(readFile(PRESTAL_SOURCE_DIR "/tests/golden/usage.compact", present));
    ASSERT_TRUE(readFile(PRESTAL_SOURCE_DIR "/tests/golden/usage.full", full));
    // The full build's screen is the screen as it always was, then its own options.
    ASSERT_EQ(full.substr(0, present.size()), present);
    for (const char* option : {"/HT", "/PN", "/NUM", "/NUMX", "/ANSI", "/L<lines>", "/UTF8", "/UF<font>", "/Z /Z1-9", "/I<name>", "/WM"}) {
        EXPECT_NE(full.find(std::string("\n  ") + option + " ", present.size() - 1), std::string::npos) << option;
    }
    const Conversion run = convertWith(nullptr, {"/?"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, withCrLf(compact ? present : full));
}
