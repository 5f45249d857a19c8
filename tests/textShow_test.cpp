#include "pdfCmd/textShow.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

}  // namespace
