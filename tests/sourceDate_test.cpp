// SOURCE_DATE_EPOCH end to end: the date the document shows, the same bytes from two runs, and
// the values refused.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "e2eSupport.h"

using namespace e2e;

namespace {

// SOURCE_DATE_EPOCH as the runs started within its lifetime see it (not set: nullptr).
class SourceDate {
public:
    explicit SourceDate(const char* value) {
        if (value != nullptr) {
            setenv("SOURCE_DATE_EPOCH", value, 1);
        } else {
            unsetenv("SOURCE_DATE_EPOCH");
        }
    }
    ~SourceDate() { unsetenv("SOURCE_DATE_EPOCH"); }
    SourceDate(const SourceDate&) = delete;
    SourceDate& operator=(const SourceDate&) = delete;
};

// The 14 digits of the document's creation date.
std::string creationDate(const std::string& pdf) {
    const std::size_t at = pdf.find("/CreationDate(D:");
    return at == std::string::npos ? std::string() : pdf.substr(at + 16, 14);
}

std::string utcDigits(std::time_t t) {
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
    return text;
}

}  // namespace

TEST(SourceDate, TwoRunsGiveTheSameBytes) {
    if (compact) GTEST_SKIP() << "the compact build shows the clock's time";
    const SourceDate date("915520089");  // 5 January 1999, 07:08:09 UTC
    const std::string input = "one\ntwo " + std::string(200, 'x') + "\n";
    const Conversion first = convert(input, {"/WW", "/NUM", "/PN"});
    ASSERT_EQ(first.status, 0) << first.console;
    // A second later the clock shows another time; the document does not.
    usleep(1100 * 1000);
    const Conversion second = convert(input, {"/WW", "/NUM", "/PN"});
    ASSERT_EQ(second.status, 0) << second.console;
    EXPECT_EQ(creationDate(first.pdf), "19990105070809");
    EXPECT_TRUE(first.pdf == second.pdf);
}

TEST(SourceDate, BothEndsOfTheRange) {
    if (compact) GTEST_SKIP() << "the compact build shows the clock's time";
    for (const auto& [value, digits] : {std::pair{"0", "19700101000000"}, std::pair{"253402300799", "99991231235959"}}) {
        SCOPED_TRACE(value);
        const SourceDate date(value);
        const Conversion run = convert("text\n");
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(creationDate(run.pdf), digits);
    }
}

TEST(SourceDate, MalformedValuesRefusedBeforeAnythingIsWritten) {
    for (const char* value : {"", "abc", "12x", "-1", "+5", " 5", "5 ", "1.5", "0x10", "253402300800", "99999999999999999999999"}) {
        SCOPED_TRACE(std::string("\"") + value + "\"");
        const SourceDate date(value);
        const std::string input = "text\n";
        const Conversion run = convertWith(&input, {"in.txt", "out.pdf"});
        if (compact) {
            EXPECT_EQ(run.status, 0) << run.console;  // not read
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, std::string("prestal: SOURCE_DATE_EPOCH=") + value +
                                   ": SOURCE_DATE_EPOCH takes the seconds since 1970-01-01 00:00 UTC, a whole number from 0 "
                                   "to 253402300799.\r\n");
        EXPECT_FALSE(run.pdfExists);
    }
}

TEST(SourceDate, WithoutItTheDateIsTheRuns) {
    const SourceDate date(nullptr);
    const std::time_t before = std::time(nullptr);
    const Conversion run = convert("text\n");
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(run.status, 0) << run.console;
    if (compact) {
        // Local time there: only its length is the same in every zone.
        EXPECT_EQ(creationDate(run.pdf).size(), 14u);
        return;
    }
    const std::string shown = creationDate(run.pdf);
    EXPECT_GE(shown, utcDigits(before));
    EXPECT_LE(shown, utcDigits(after));
}
