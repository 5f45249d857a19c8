#include "pdfCmd/objects.h"

#include <zlib.h>

#include <string>

#include "pdfCmd/outputFile.h"
#include "testSupport.h"

using namespace pdfCmd;

namespace {

class Objects : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        openMemoryOutput();
        writeLine("%PDF-1.4");
    }
};

// Flate data back to what was compressed ("" when it does not decompress to `size` bytes).
std::string inflated(std::string_view data, std::size_t size) {
    std::string out(size + 1, '\0');
    uLongf length = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                   data.size()) != Z_OK) {
        return "";
    }
    out.resize(length);
    return out;
}

// The bytes between "stream\r\n" and the "endstream" after `from`.
std::string_view streamData(const std::string& pdf, std::size_t from = 0) {
    const std::size_t begin = pdf.find("stream\r\n", from) + 8;
    const std::size_t end = pdf.find("endstream", begin);
    return std::string_view(pdf).substr(begin, end - begin);
}

}  // namespace

// Written as it is, the data keeps its own line end before "endstream"; the length stands in
// the dictionary or in the object after, and both objects start where their offsets say.
TEST_F(Objects, WholeStreamAsItIs) {
    struct Case {
        bool lengthObject;
        const char* entries;
        const char* expected;
    };
    const Case cases[] = {
        {false, "", "5 0 obj <<\r/Length 6\r>>\rstream\r\nBT ET\rendstream\rendobj\r"},
        {true, "/Length1 9\r",
         "5 0 obj <<\r/Length1 9\r/Length 6 0 R\r>>\rstream\r\nBT ET\rendstream\rendobj\r6 0 obj\r6\rendobj\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        SetUp();
        objectCount = 6;
        writeStreamObject(5, c.entries, "BT ET\r", 0, c.lengthObject);
        const std::string& pdf = memoryOutput();
        EXPECT_EQ(pdf.substr(9), c.expected);
        EXPECT_EQ(objectOffsets.offsetOf(5), 9u);
        if (c.lengthObject) {
            EXPECT_EQ(objectOffsets.offsetOf(6), pdf.find("6 0 obj\r"));
        }
    }
}

TEST_F(Objects, WholeStreamCompressed) {
    if (compact) GTEST_SKIP() << "the compact build compresses nothing";
    const std::string data(5000, 'x');
    for (const bool lengthObject : {false, true}) {
        SCOPED_TRACE(lengthObject ? "length object" : "length in the dictionary");
        SetUp();
        reserveObjects(2);
        writeStreamObject(1, "", data, 6, lengthObject);
        const std::string& pdf = memoryOutput();
        const std::string_view packed = streamData(pdf);
        ASSERT_GT(packed.size(), 1u);
        // A line end of its own between the compressed data and "endstream".
        EXPECT_EQ(packed.back(), '\r');
        EXPECT_EQ(inflated(packed.substr(0, packed.size() - 1), data.size()), data);
        const std::string length = std::to_string(packed.size() - 1);
        if (lengthObject) {
            EXPECT_NE(pdf.find("/Length 2 0 R\r/Filter /FlateDecode\r>>"), std::string::npos);
            EXPECT_TRUE(pdf.ends_with("endstream\rendobj\r2 0 obj\r" + length + "\rendobj\r"));
        } else {
            EXPECT_NE(pdf.find("/Length " + length + "\r/Filter /FlateDecode\r>>"), std::string::npos);
            EXPECT_TRUE(pdf.ends_with("endstream\rendobj\r"));
        }
    }
}

TEST_F(Objects, StreamWrittenInPieces) {
    const PageObjects page{reserveObjects(PageObjects::countFor(false))};
    beginStreamObject(page.contents(), 0);
    writeLine("BT");
    DirectLine().text("(a) Tj").end();
    writeBytes("ET\r");
    endStreamObject();
    EXPECT_EQ(memoryOutput().substr(9),
              "2 0 obj <<\r/Length 3 0 R\r>>\rstream\r\nBT\r(a) Tj\rET\rendstream\rendobj\r3 0 obj\r13\rendobj\r");
    EXPECT_EQ(objectOffsets.offsetOf(3), memoryOutput().find("3 0 obj\r"));
}

// A compressed stream's length is known once its data is compressed, with others later: its
// length object waits, and the offsets counted after it become file offsets in the table.
TEST_F(Objects, CompressedStreamsLengthObjectsWait) {
    if (compact) GTEST_SKIP() << "the compact build compresses nothing";
    const std::string text(3000, 'y');
    for (int k = 0; k < 2; ++k) {
        const PageObjects page{reserveObjects(PageObjects::countFor(true))};
        beginStreamObject(page.contents(), 1);
        writeLine(text);
        endStreamObject();
    }
    writeWaitingLengths();
    const uint64_t xref = writeCrossReference();
    const std::string& pdf = memoryOutput();
    EXPECT_EQ(pdf.substr(xref, 5), "xref\r");
    std::size_t at = 0;
    for (const uint64_t number : {2u, 6u}) {
        SCOPED_TRACE(number);
        const std::string_view packed = streamData(pdf, at);
        at = static_cast<std::size_t>(packed.data() - pdf.data()) + packed.size();
        EXPECT_EQ(inflated(packed.substr(0, packed.size() - 1), text.size() + 1), text + "\r");
        const std::string lengthObject = std::to_string(number + 1) + " 0 obj\r" + std::to_string(packed.size() - 1) + "\rendobj\r";
        const std::size_t found = pdf.find(lengthObject);
        ASSERT_NE(found, std::string::npos);
        // Every offset in the table is where its object begins in the file.
        for (const uint64_t n : {number, number + 1}) {
            const std::size_t entry = xref + 5 + std::string("0 9\r0000000000 65535 f \r").size() + 20 * (n - 1);
            EXPECT_EQ(std::stoull(pdf.substr(entry, 10)), pdf.find(std::to_string(n) + " 0 obj")) << n;
        }
    }
}
