// Manual pages in every language (/ANSI with /UTF8, full build): a backspace takes back one
// character however many bytes it has, so overstrike of letters past ASCII is bold or italic
// and no byte of a character, nor a backspace, is left in a string.
#include <cstdio>
#include <string>
#include <vector>

#include "e2eSupport.h"

using namespace e2e;

namespace {

std::string outPath(const Conversion& run) { return run.folder + "/out.pdf"; }

}  // namespace

TEST(ManPages, OverstrikeTakesBackWholeCharacters) {
    if (compact) GTEST_SKIP() << "a full build option";
    struct Case {
        const char* name;
        std::string input;
        std::string text;  // as pdftotext reads it
        std::string fonts;  // the style selects the line shows, in order
    };
    const Case cases[] = {
        {"a bold German heading", "\xC3\x9C\b\xC3\x9C" "B\bBE\bER\bR and more\n", "\xC3\x9C" "BER and more", "/F2/F1"},
        {"an italic letter past ASCII", "na_\b\xC3\xAFve\n", "na\xC3\xAFve", "/F3/F1"},
        {"Cyrillic from an embedded font", "\xD0\x96\b\xD0\x96\xD0\x98\b\xD0\x98 \xD0\xB4\n",
         "\xD0\x96\xD0\x98 \xD0\xB4", "embedded"},
        {"two backspaces take back two characters", "__\b\bab end\n", "ab end", "/F3/F1"},
        {"struck over again and again", "X\bX\bX _\bY\bY\n", "X Y", "/F2/F1/F4/F1"},
        // Three back from "x a": the "b" goes over the "x".
        {"backspaces with nothing to take back", "\b\bx a\b\b\bb\n", "b a", ""},
        {"a quotation mark struck over", "\xE2\x80\x9E\b\xE2\x80\x9E" "a\n", "\xE2\x80\x9E" "a", "/F2/F1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion run = convert(c.input, {"/ANSI", "/UTF8"});
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(textOf(outPath(run)), c.text + "\n\n\f");
        std::string fonts;
        std::string stream;
        for (const std::string& line : firstPageStream(run.pdf)) {
            stream += line;
            for (std::size_t at = line.find("/F"); at != std::string::npos; at = line.find("/F", at + 1)) {
                if (line.compare(at, 6, "/F1 10") == 0 && fonts.empty()) continue;  // the page's own select
                fonts += line.substr(at, 3);
            }
        }
        if (c.fonts == "embedded") {
            std::string listed;
            EXPECT_EQ(shell("pdffonts '" + outPath(run) + "'", listed), 0);
            EXPECT_NE(listed.find("LiberationMono-Bold"), std::string::npos) << listed;  // bold Cyrillic like Courier
        } else {
            EXPECT_EQ(fonts, c.fonts);
            EXPECT_EQ(stream.find('\b'), std::string::npos);  // the glyph codes of embedded fonts may hold it
        }
    }
}

// Installed manual pages in three languages, as a terminal gets them (overstrike, no SGR), read
// back as their plain text: German and French overstrike letters past ASCII (Ü, É, é).
TEST(ManPages, InstalledPagesReadAsTheirPlainText) {
    if (compact) GTEST_SKIP() << "a full build option";
    struct Page {
        const char* language;
        const char* overstruck;  // a letter past ASCII struck over itself, or "" for ASCII only
    };
    for (const Page& page : {Page{"de", "\xC3\x9C\b\xC3\x9C"}, Page{"fr", "\xC3\x89\b\xC3\x89"}, Page{"C", ""}}) {
        SCOPED_TRACE(page.language);
        std::string output;
        const std::string where = std::string(page.language) == "C" ? "/man1/" : "/" + std::string(page.language) + "/";
        if (shell("man -w -L " + std::string(page.language) + " dpkg | grep -q " + where, output) != 0) {
            std::printf("no manual page of dpkg in %s: not played\n", page.language);
            continue;
        }
        const std::string man = "MANWIDTH=80 man -L " + std::string(page.language) + " -E UTF-8 -P cat dpkg";
        std::string formatted;
        std::string plain;
        ASSERT_EQ(shell("MAN_KEEP_FORMATTING=1 GROFF_NO_SGR=1 " + man + " 2>/dev/null", formatted), 0);
        ASSERT_EQ(shell(man + " 2>/dev/null", plain), 0);
        ASSERT_NE(formatted.find(*page.overstruck != '\0' ? page.overstruck : "\b"), std::string::npos) << "no overstrike";
        const Conversion styled = convert(formatted, {"/ANSI", "/UTF8"});
        const Conversion unstyled = convert(plain, {"/UTF8"});
        ASSERT_EQ(styled.status, 0) << styled.console;
        EXPECT_EQ(textOf(outPath(styled)), textOf(outPath(unstyled)));
        EXPECT_EQ(styled.pdf.find('\b'), std::string::npos);
    }
}
