// The running header's texts: which fields are refused, and the two fillings (for an input, then
// for each of its pages).
#include "pdfCmd/runningHeader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using namespace pdfCmd;

TEST(HeaderFields, TheFirstUnknownFieldIsNamed) {
    struct Case {
        const char* text;
        const char* unknown;
    };
    const Case cases[] = {
        {"", ""},
        {"{file} {base} {date} {time} {page} {pages} {sheet} {sheets}", ""},
        {"a { b", ""},          // no "}" after it: text
        {"} {file} {", ""},     // braces that make no field
        {"{}", "{}"},
        {"x{pagex}y{nope}", "{pagex}"},
        {"{File}", "{File}"},   // fields are lower case
        {"{a{page}", "{a{page}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(unknownHeaderField(c.text), c.unknown);
    }
}

TEST(HeaderFields, InputFieldsThenPageFields) {
    pdf_inputInfoType input;
    input.name = "src/{page}/main.c";
    input.modified = 0;
    const std::string partial = inputFields("{base}|{file}|{page}/{pages}|{sheet}/{sheets}|{x", input, 12);
    EXPECT_TRUE(holdsPageFields(partial));
    EXPECT_FALSE(holdsPageFields(inputFields("{file} {pages}", input, 12)));
    // The name's own "{page}" stays text: only the fields of the header text are filled in.
    EXPECT_EQ(pageFields(partial, 7, 107, 2000), "main.c|src/{page}/main.c|7/12|107/2000|{x");
    EXPECT_FALSE(holdsSheets("{sheet} {pages}"));
    EXPECT_TRUE(holdsSheets("of {sheets}"));
    EXPECT_EQ(baseNameOf("a/b/c.txt"), "c.txt");
    EXPECT_EQ(baseNameOf("c.txt"), "c.txt");
}

TEST(HeaderFields, DateAndTimeInLocalTime) {
    const int64_t t = 1798207410;  // 2026-12-25 14:03:30 UTC
    const char* const saved = std::getenv("TZ");
    const std::string before = saved != nullptr ? saved : "";
    struct Case {
        const char* zone;  // POSIX zones, so that no zone files are needed
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {"UTC0", "2026-12-25", "14:03"},
        {"EST5", "2026-12-25", "09:03"},
        {"ZZZ-10", "2026-12-26", "00:03"},  // a day later, one-digit hours zero-filled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(headerDateText(t), c.date);
        EXPECT_EQ(headerClockText(t), c.time);
    }
    if (saved != nullptr) {
        ::setenv("TZ", before.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

}  // namespace
