#include "pdfCmd/textShow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "pdfCmd/outputFile.h"
#include "testSupport.h"

namespace {

using pdfCmd::PlainScanStop;

const byteSearch::ByteSet lineStops{'\r', '\n', '\t', '\f', '(', ')', '\\', '<'};

// The room's end cuts a run or a tab's blanks where it falls, never an escape; every other stop
// is the byte the scan does not render itself.
TEST(ScanPlain, StopsWhereTheTextOrTheRoomSays) {
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t room;
        std::string_view out;
        std::size_t at;
        std::size_t blanksLeft;
        PlainScanStop stop;
    };
    const Case cases[] = {
        {"the whole text", "a(b)\\c\td", 64, "a\\(b\\)\\\\c   d", 8, 0, PlainScanStop::textEnd},
        {"a line end", "ab\r\ncd", 64, "ab", 2, 0, PlainScanStop::lineEnd},
        {"a form feed", "ab\fcd", 64, "ab", 2, 0, PlainScanStop::formFeed},
        {"a mark", "ab<B>", 64, "ab", 2, 0, PlainScanStop::mark},
        {"a run cut", "abcdefgh", 5, "abcde", 5, 0, PlainScanStop::full},
        {"a tab cut", "ab\tc", 4, "ab  ", 3, 1, PlainScanStop::full},
        {"an escape not cut", "abc(d", 4, "abc", 3, 0, PlainScanStop::full},
        {"an escape that just fits", "abc(", 5, "abc\\(", 4, 0, PlainScanStop::textEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        byteSearch::ByteScan scan(lineStops, c.text);
        std::string room(c.room, '?');
        const pdfCmd::PlainScanResult r =
            pdfCmd::scanPlain(c.text, c.text.size(), 0, c.text.size(), std::span<char>(room.data(), room.size()), 3, scan);
        EXPECT_EQ(room.substr(0, r.used), c.out);
        EXPECT_EQ(r.at, c.at);
        EXPECT_EQ(r.blanksLeft, c.blanksLeft);
        EXPECT_EQ(r.stop, c.stop);
    }
}

// Long texts (where runs and escapes are copied a block at a time) against the scan's rules
// applied byte by byte, for every room size from none to more than the text takes: the room's
// end falls inside runs, tabs and escapes, and on the blocks' edges.
TEST(ScanPlain, LongTextsStopAsAByteByByteScanWould) {
    const std::string palette = "()\\\t\r\n\f<\x01\x80";
    TestRandom random(5);
    for (int round = 0; round < 40; ++round) {
        std::string text(40 + random() % 200, 'x');
        for (char& c : text) c = random() % 8 == 0 ? palette[random() % (round % 2 == 0 ? 3 : palette.size())] : 'a' + random() % 26;
        for (const std::size_t tab : {std::size_t{0}, std::size_t{3}}) {
            for (std::size_t size = 0; size <= 2 * text.size() + 80; ++size) {
                // The rules: a stop of the set ends the scan but for the tab and the escapes it
                // renders; the room's end cuts a run or a tab, never an escape.
                std::string out;
                std::size_t at = 0, blanksLeft = 0;
                PlainScanStop stop = PlainScanStop::textEnd;
                for (; at < text.size(); ++at) {
                    const char c = text[at];
                    if (!lineStops.contains(static_cast<unsigned char>(c))) {
                        if (out.size() == size) { stop = PlainScanStop::full; break; }
                        out += c;
                    } else if (c == '\t' && tab != 0) {
                        const std::size_t k = std::min(tab, size - out.size());
                        out.append(k, ' ');
                        if (k < tab) { blanksLeft = tab - k; ++at; stop = PlainScanStop::full; break; }
                    } else if (c == '(' || c == ')' || c == '\\') {
                        if (size - out.size() < 2) { stop = PlainScanStop::full; break; }
                        out += '\\';
                        out += c;
                    } else {
                        stop = c == '\t' ? PlainScanStop::tab : c == '\f' ? PlainScanStop::formFeed
                               : c == '<' ? PlainScanStop::mark : PlainScanStop::lineEnd;
                        break;
                    }
                }
                byteSearch::ByteScan scan(lineStops, text);
                std::vector<char> room(std::max<std::size_t>(size, 1));  // a room, if an empty one
                const pdfCmd::PlainScanResult r =
                    pdfCmd::scanPlain(text, text.size(), 0, text.size(), std::span<char>(room.data(), size), tab, scan);
                ASSERT_EQ(std::string(room.data(), r.used), out) << "round " << round << ", room " << size;
                ASSERT_EQ(r.at, at) << "round " << round << ", room " << size;
                ASSERT_EQ(r.blanksLeft, blanksLeft) << "round " << round << ", room " << size;
                ASSERT_EQ(r.stop, stop) << "round " << round << ", room " << size;
            }
        }
    }
}

// The one-pass piece of a wrapped line shows what renderPlain shows, or leaves the piece to it
// with nothing written; pieces are cut from one text and scanned by one scan, in order.
class PlainPieces : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        pdfCmd::openMemoryOutput();
    }
};

TEST_F(PlainPieces, ShowWhatRenderPlainShowsOrNothing) {
    struct Case {
        const char* name;
        std::size_t begin, end;
        std::string_view lead;
        bool shown;
    };
    const std::string text = std::string("Some (escaped) words \\ and more") + std::string(100, 'x') + " a\ttab, a\fform feed\nline";
    const std::size_t tab = text.find('\t');
    const std::size_t formFeed = text.find('\f');
    const std::size_t lineFeed = text.find('\n');
    const Case cases[] = {
        {"escapes", 0, 15, "", true},
        {"with a gutter", 15, 30, "  12 ", true},
        {"across the scan's 64-byte blocks", 30, 120, "", true},
        {"empty", 120, 120, "", false},
        {"only a gutter", 120, 120, "  13 ", false},
        {"a tab", tab - 2, tab + 3, "", false},
        {"a form feed", formFeed - 1, formFeed + 2, "", false},
        {"a line feed", lineFeed - 1, lineFeed + 2, "", false},
        {"the end of the text", lineFeed + 1, text.size(), "", true},
    };
    byteSearch::ByteScan scan(pdfCmd::plainPieceStops, text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = pdfCmd::memoryOutput().size();
        const bool shown = pdfCmd::showPlainPiece(text, c.begin, c.end, c.lead, scan);
        EXPECT_EQ(shown, c.shown);
        const std::string fast = pdfCmd::memoryOutput().substr(before);
        pdfCmd::pdf_openLineType line;
        pdfCmd::pdf_textOptionsType options;
        options.tabSize = 3;
        pdfCmd::renderPlain(std::string_view(text).substr(c.begin, c.end - c.begin), c.lead, pdfCmd::pdf_lineTargetType{},
                            options, line, true);
        const std::string general = pdfCmd::memoryOutput().substr(before + fast.size());
        EXPECT_EQ(fast, shown ? general : std::string());
    }
}

}  // namespace
