// Every way through the reading loop must give the same document: the one-pass path of plain
// lines, the empty-line runs and the general loop. The same inputs are converted with whole
// input blocks and with reads so small that every line end, CR LF pair, directive and end mark
// falls on a block edge somewhere (and the one-pass path stands aside).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "_StrNum_.h"
#include "pdfCmd/docWriter.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/writerJob.h"
#include "testSeams.h"
#include "testSupport.h"

namespace {

struct PathCase {
    const char* name;
    std::string text;
    std::vector<std::string> options;
};

// Reads of at most this many bytes, so that the reading loop sees blocks as small.
std::size_t readChunk = 1;
ssize_t shortRead(int fd, void* data, std::size_t size) { return ::read(fd, data, std::min(size, readChunk)); }

// A figure from /proc/self/status, in KiB ("VmRSS", "VmHWM").
long statusKib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int k = 0; k < times; ++k) all += text;
    return all;
}

class ReadingPaths : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        folder_ = std::filesystem::temp_directory_path() / ("prestal-paths-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        pdfCmd::setClockForTesting(0);
        std::filesystem::remove_all(folder_);
        StartUpState::TearDown();
    }

    // The document for the text, read in blocks of at most `chunk` bytes (0: whole blocks), its
    // blocks stored by the writer's thread or on the converting thread.
    std::string convert(const PathCase& c, std::size_t chunk = 0, bool writerThread = true) {
        const std::string in = (folder_ / "in.txt").string();
        const std::string out = (folder_ / "out.pdf").string();
        {
            std::ofstream file(in, std::ios::binary | std::ios::trunc);
            file << c.text;
        }
        prestal::resetProgramState();
        prestal::setLinePartsForTesting(partBytes_, tagRoom_);
        pdfCmd::setWriterThread(writerThread);
        if (chunk != 0) {
            readChunk = chunk;
            prestal::input::readCall = shortRead;
            // Word-wrapped lines that run across reads are laid out in parts, a read at a time.
            if (!wholeLinesAsInUse_) prestal::input::setPartialLinesForTesting(1);
        }
        pdfCmd::setClockForTesting(915520089);
        std::vector<std::string> args = {"prestal", in, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        EXPECT_EQ(prestal::runSequence(static_cast<int>(argv.size()), argv.data()), 0);
        prestal::resetProgramState();
        std::ifstream file(out, std::ios::binary);
        std::stringstream pdf;
        pdf << file.rdbuf();
        return pdf.str();
    }

    std::filesystem::path folder_;
    std::size_t partBytes_ = 0;  // lines shown in parts: the seam's values (0: the defaults)
    std::size_t tagRoom_ = 0;
    bool wholeLinesAsInUse_ = false;  // small reads keep the size from which lines come in parts
};

TEST_F(ReadingPaths, GiveTheSameDocument) {
    const std::string words = "Plain words (with parentheses), a back\\slash,\ta tab and \xE9\xFF bytes. ";
    const std::string prose = words + "\n";
    // Lines about as long as a compact line holds, rendered or with escapes.
    std::string nearCompactLimit;
    for (int k = 240; k <= 262; ++k) nearCompactLimit += std::string(k, 'x') + "\n" + std::string(k / 2, '(') + "\n";
    // Lines of every width up to more than a cell holds, words and escapes in them.
    std::string everyWidth;
    for (std::size_t k = 1; k <= 130; ++k) everyWidth += std::string(k % 7, 'w') + " (" + std::string(k, 'z') + "\n";
    // Runs of empty lines of each ending, of every length around the 16 bytes taken at a time,
    // broken by a CR alone or a line.
    std::string emptyRuns;
    for (std::size_t k = 0; k <= 40; ++k) {
        emptyRuns += repeated("\r\n", k) + repeated("\n", (k * 7) % 23) + (k % 3 == 0 ? "\r" : "x\r\n");
    }
    // The same with CR LF line ends: with terminal text a CR that ends a read may yet end the line.
    std::string everyWidthCrLf;
    for (const char c : everyWidth) everyWidthCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const PathCase cases[] = {
        {"lines near the compact limit", nearCompactLimit, {}},
        {"terminal text with CR LF, word wrap in parts", everyWidthCrLf, {"/ANSI", "/WW", "/C2", "/NUM"}},
        {"word wrap at the cell's width", everyWidth, {"/WW"}},
        {"word wrap at a narrow cell's width", everyWidth, {"/WW", "/C3"}},
        {"mixed line ends", "one\r\ntwo\rthree\n\r\n\n\rfour\r\r\nfive", {}},
        {"CR LF lines", repeated("abc\r\n", 60), {}},
        {"empty lines over pages", repeated("\n", 130) + "text\n" + repeated("\r\n", 70), {}},
        {"runs of empty lines of every length", emptyRuns, {}},
        {"form feeds", "a\fb\f\fc\n\fd\n" + repeated(prose, 3), {}},
        {"form feeds ignored", "a\fb\f\fc\n\fd\n", {"/FF0"}},
        {"directives",
         "<!!OUTLINE=First>\nbefore <!!OUTLINE=Second> after\n<!!PAGEBREAK>\nx <!!pagebreak--> y\n"
         "<<!!OUTLINE=kept as text>\n<!!NOTHING>\n  <!!outline= Third >  \n" +
             repeated(prose, 80),
         {"/OUTL"}},
        {"long lines with empty pieces",
         std::string(30, 'a') + "\f\f" + std::string(30, 'b') + "\n" + std::string(20, ' ') + "<!!PAGEBREAK>" +
             std::string(20, ' ') + "\n\f" + std::string(40, 'c') + "\f\n" + repeated(prose, 2),
         {}},
        {"end mark", "first\nsecond\x1Athird\nfourth\n", {}},
        {"end mark after CR", "first\r\x1A\nsecond\n", {}},
        {"no final line end", repeated(prose, 5) + "last words", {}},
        {"long lines cut or wrapped", repeated(std::string(300, 'w') + " " + prose, 4), {}},
        {"word wrap in a grid", repeated(std::string(150, 'x') + " " + prose, 30), {"/WW", "/C2", "/R2", "/PB"}},
        {"long lines word-wrapped with what pieces hold",
         repeated(words, 6) + repeated("<!!PAGEBREAK> " + std::string(90, 'b') + "\f(" + words, 3) +
             "<!!OUTLINE=Mid>" + repeated(words + "<!!OUTLINE=In a piece>", 4) + "<!!OUTLINE=End>" +
             std::string(200, ' ') + "\n" + repeated(words, 3) + std::string(81, 'c') + "\n" + std::string(80, 'd'),
         {"/WW", "/OUTL"}},
        {"long styled lines word-wrapped",
         repeated("<B>bold <FONT COLOR=RED>red " + words + "</FONT></B>", 5) + "\n" + repeated(words, 4),
         {"/WW", "/S", "/C2"}},
        {"small tabs", repeated("\t|\t\t|" + prose, 20), {"/T3"}},
        {"tabs of no width", repeated("\t(\t)\t\\" + prose, 3), {"/T0"}},
        {"escapes past the room of a line", std::string(3000, '\\') + "\n" + repeated("(" + prose, 30) +
             std::string(5000, '\t') + "\r\n", {}},
        {"wide tabs", repeated("\t|" + prose, 20), {"/T40"}},
        {"markup closed on each line",
         repeated("<B>bold</B> <FONT COLOR=RED>red</FONT> <!!S.Yes> <<not a tag <I>it</I> (x)\n", 12), {"/S"}},
        {"markup open across lines and blocks",
         "<B>bold from here\n" + repeated("<FONT COLOR=#00FF80>deeper\n", 6) + "x <!!OUTLINE=Mid> y\n" +
             "a <!!pagebreak--> b\n" + repeated(prose, 3) +
             repeated("back</FONT>\n", 7) + "</B>plain\n<I>\n" + repeated(prose, 2),
         {"/S", "/OUTL"}},
        {"colours left open by the thousand", repeated("<FONT COLOR=#102030>c\n", 1500) + "</FONT>x\n", {"/S"}},
        // The full build's printout options (the compact build ignores them).
        {"numbered lines, empty ones too", "one\n\n\r\ntwo\r" + repeated(prose, 30) + "\n\n", {"/NUM", "/PN"}},
        {"tab stops wrapped and numbered", repeated("\tcode\t= value;\t\t/* " + words + "*/\n", 20) + repeated("\t", 300) + "x\n",
         {"/HT", "/WW", "/NUM", "/T4"}},
        {"tab stops in long lines", repeated("a\tbc\t(d)\t", 200) + "\n" + repeated("\tx", 50) + "\n", {"/HT"}},
        {"Unicode text after a byte-order mark", "\xEF\xBB\xBF" + repeated("caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \t(x)\n", 40),
         {"/UTF8", "/HT", "/WW"}},
        {"terminal text wrapped",
         repeated("\x1b[1;31mERROR\x1b[0m \x1b[38;5;33m" + words + "\x1b[m N\bNA\bAM\bME\bE _\bu_\bl\t", 12) + "\n",
         {"/ANSI", "/WW", "/HT", "/C2"}},
        {"markup split by word wrap", repeated(std::string(70, 'm') + " <FONT COLOR=BLUE>blue</FONT> <B>b</B>\n", 8),
         {"/S", "/WW"}},
        // Lines of other scripts taken in one pass, and the same lines through the general loop:
        // glyphs first and last in a line, fonts next to each other, base-font characters among
        // glyphs, escapes and tabs after glyphs, a mark over a letter, invalid bytes.
        {"Unicode text in one pass",
         repeated("\xD0\xB4\xD0\xB0\xD0\xBD \xE6\xBC\xA2\xE5\xAD\x97\xCE\xB1\xCE\xB2 caf\xC3\xA9\xE2\x94\x80(x)\t\xE2\x94\x80\\\n"
                  "plain (ascii) line\r\n\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\n\xFF\xC3\xA9" "e\xCC\x81 \xE2\x82\xAC\n\n",
                  30),
         {"/UTF8"}},
        // Shaped words wrapped while their line comes in: a word is measured whole, a mark with
        // the letter before it.
        {"shaped words wrapped as they come",
         repeated("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7 e\xCC\x81" "t\xCC\x81" "e\xCC\x81 123 ", 40) + "\n",
         {"/UTF8", "/WW"}},
        {"tab stops after shaped words",
         repeated("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\t\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBF\xE0\xA4\xAF\tx\n", 20),
         {"/UTF8", "/HT"}},
        {"Unicode text in one pass, numbered", repeated("\xCE\xB1 \xE6\xBC\xA2 b\n\xE2\x94\x80\n", 40), {"/UTF8", "/NUM"}},
        // Glyphs narrowed to their columns (the general loop's) among glyphs of their own width.
        {"Unicode glyphs narrowed to their columns",
         repeated("\xE2\x89\xAA\xE2\x8B\x98 \xE6\xBC\xA2\xE2\x85\xA0\xE6\xBC\xA2 x\xE2\xA0\x8B(\xE2\x94\x80)\n\xE2\x94\x80 \xEF\xA4\x81\xE6\x9B\xB4\n", 40),
         {"/UTF8"}},
        // Reads that end inside a character: what its first bytes alone would show (letters that
        // MacRoman lacks) must not be taken for text, nor its glyphs embedded.
        {"Unicode text in one pass, MacRoman",
         repeated("\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5 \xE6\xBC\xA2\xE5\xAD\x97 x\n", 60), {"/UTF8", "/EM"}},
        // Thousands of short compressed pages: the lines between them fill output blocks at
        // places that depend on how the input was read, and the pages' lengths must not.
        {"compressed pages over many blocks", repeated("page (" + words + ")\f", 2500) + "last\n", {"/Z", "/PN"}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = convert(c);
        ASSERT_NE(expected.find("%%EOF"), std::string::npos);
        for (const std::size_t chunk : {1u, 2u, 3u, 7u, 64u}) {
            EXPECT_EQ(convert(c, chunk), expected) << "reads of " << chunk;
        }
        EXPECT_EQ(convert(c, 0, false), expected) << "without the writer's thread";
    }
}

// Lines without word wrap too long to hold are shown in parts: where the parts end depends on
// the line alone, so reads of any size give the same document; and for text and
// short tags the parts are not to be seen at all.
TEST_F(ReadingPaths, ShowLongLinesInPartsAsTheyAreRead) {
    if (StrNum::compactBuild) GTEST_SKIP() << "a compact line keeps 255 characters";
    const std::string words = "Words (with parentheses), a back\\slash,\ta tab, <<less and \xE9 bytes. ";
    struct PartCase {
        const char* name;
        std::string text;
        std::vector<std::string> options;
        bool unseen;  // the same document as without parts
    };
    const PartCase cases[] = {
        {"plain text", repeated(words, 12) + "\n" + repeated(words, 3) + "\nshort\n", {}, true},
        // Parts of Unicode text end at a blank, where glyph strings end anyway; a word longer
        // than the room kept is cut between characters, its glyph strings begun again there.
        {"Unicode text", repeated("caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xCE\xB1", 40) + "\n", {"/UTF8"}, true},
        {"Unicode text without blanks", repeated("\xE6\xBC\xA2\xE5\xAD\x97\xCE\xB1", 40) + "\n", {"/UTF8"}, false},
        {"shaped words", repeated("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7 e\xCC\x81" "t\xCC\x81 ", 30) + "\n",
         {"/UTF8"}, false},
        {"escapes and tabs", std::string(300, '(') + std::string(50, '\t') + std::string(200, '\\') + "\n", {}, true},
        {"form feeds", repeated(words, 4) + "\f" + repeated(words, 5) + "\f\f" + words + "\n", {}, true},
        {"styled text", "start " + repeated("<B>bold</B> <FONT COLOR=RED>red</FONT> <!!S.Yes> <<x <I>it</I> ", 30) + "\n",
         {"/S"}, true},
        {"runs of <", "go " + repeated("<", 301) + repeated("<< <B>b</B>", 40) + "\n", {"/S"}, true},
        {"markup first", repeated("<B></B><FONT COLOR=BLUE>", 30) + repeated(words, 3) + "</FONT>\n", {"/S"}, false},
        {"directives in a long line",
         repeated(words, 3) + "<!!OUTLINE=In the line>" + repeated(words, 3) + "<!!PAGEBREAK>" + repeated(words, 3) +
             "\n<!!OUTLINE=Alone>" + std::string(400, ' ') + "\n",
         {"/OUTL"}, false},
        // Exactly one last part (48 + 20 bytes) after the first: cut while it was coming in, the
        // directive in it would be lost.
        {"a directive in the last part", std::string(48, 'a') + std::string(20, 'b') + "<!!OUTLINE=" + std::string(37, 'c') + "\n",
         {"/OUTL"}, true},
    };
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PathCase whole{c.name, c.text, c.options};
        partBytes_ = tagRoom_ = 0;
        const std::string unparted = convert(whole);
        partBytes_ = 48;  // the tags are shorter than the room kept for them
        tagRoom_ = 20;
        const std::string expected = convert(whole);
        ASSERT_NE(expected.find("%%EOF"), std::string::npos);
        if (c.unseen) {
            EXPECT_EQ(expected, unparted);
        } else {
            EXPECT_NE(expected, unparted);
        }
        for (const std::size_t chunk : {1u, 2u, 3u, 7u, 64u}) {
            EXPECT_EQ(convert(whole, chunk), expected) << "reads of " << chunk;
        }
        partBytes_ = tagRoom_ = 0;
    }
}

// With /ANSI a line too long to hold whole (256 KiB) is not overwritten at its carriage returns
// as a terminal would: it is cut into lines there, and the same ones however it is read. A short
// line after it is overwritten again.
TEST_F(ReadingPaths, CutTerminalLinesTooLongToHoldAtTheirCarriageReturns) {
    if (StrNum::compactBuild) GTEST_SKIP() << "a compact line keeps 255 characters";
    wholeLinesAsInUse_ = true;
    std::string longLine;
    for (int k = 0; k < 300; ++k) {
        longLine += "s" + std::to_string(k) + "e \x1b[31mred\x1b[0m\t(" + std::string(990, 'w');
        // Now and then a CR inside an escape sequence, which tab stops count through (once past
        // the size, where the line is being cut already).
        longLine += k % 50 == 7 || k == 270 ? "\rxyz\x1b[1;4\rab\tc\r" : "\r";
    }
    longLine += "last\r\r\n\r\n\r\n";  // a CR right before the line end: an empty line after "last"
    // Carriage returns only past the size: the parts before them hold none.
    const std::string lateReturns = std::string(270000, 'y') + "\rtail1\rtail2";
    // The long line ends in the block where it passes the size, empty lines after it.
    const std::string text = std::string(100000, 'p') + "\r\n" + longLine + "abcdef\rXY\r\n" + lateReturns;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"/ANSI"}, std::vector<std::string>{"/ANSI", "/WW"}, std::vector<std::string>{"/ANSI", "/HT"}}) {
        SCOPED_TRACE(options.size() > 1 ? options[1] : "/ANSI");
        const PathCase c{"long terminal lines", text, options};
        const std::string expected = convert(c);
        ASSERT_NE(expected.find("%%EOF"), std::string::npos);
        for (int k = 0; k < 300; ++k) {
            ASSERT_NE(expected.find("T* (s" + std::to_string(k) + "e ) Tj"), std::string::npos) << "segment " << k;
        }
        for (const char* line : {"T* (last) Tj", "T* (XYcdef) Tj", "T* (tail1) Tj", "T* (tail2) Tj"}) {
            EXPECT_NE(expected.find(line), std::string::npos) << line;
        }
        for (const std::size_t chunk : {1u, 7u, 4096u}) {
            EXPECT_EQ(convert(c, chunk), expected) << "reads of " << chunk;
        }
        EXPECT_EQ(convert(c, 0, false), expected) << "without the writer's thread";
    }
}

TEST_F(ReadingPaths, HoldNoLongLineWhole) {
    if (StrNum::compactBuild) GTEST_SKIP() << "a compact line keeps 255 characters";
    if (PRESTAL_SANITIZED) GTEST_SKIP() << "the sanitizers' own memory hides the figure";
    // 64 MB in one line: it is laid out as it is read, in pieces with word wrap, in parts without.
    for (const char* wrap : {"/WW", "/FF"}) {
    SCOPED_TRACE(wrap);
    const std::string in = (folder_ / "long.txt").string();
    const std::string out = (folder_ / "long.pdf").string();
    {
        std::ofstream file(in, std::ios::binary | std::ios::trunc);
        const std::string words = repeated("words (and more) \\ on one line ", 1000);
        for (int k = 0; k < 2000; ++k) file << words;
    }
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // the peak starts again from what is resident now
    }
    const long before = statusKib("VmRSS");
    if (before < 0 || statusKib("VmHWM") > before + 1024) GTEST_SKIP() << "no resettable peak figure here";
    std::vector<std::string> args = {"prestal", in, out, wrap};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_EQ(prestal::runSequence(static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_LT(statusKib("VmHWM") - before, 16 * 1024);
    EXPECT_GT(std::filesystem::file_size(out), std::filesystem::file_size(in));
    }
}

}  // namespace
