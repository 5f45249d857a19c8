// The output's counting buffer, collected in memory.
#include "pdfCmd/outputBuffer.h"
#include "pdfCmd/outputFile.h"

#include <string>

#include "testSupport.h"

using namespace pdfCmd;

class OutputBuffer : public StartUpState {
protected:
    void SetUp() override {
        StartUpState::SetUp();
        openMemoryOutput();
    }
};

TEST_F(OutputBuffer, BlocksOfAnySizeArriveInOrder) {
    std::string expected;
    // Each block is filled with a letter taken from its size, 10 giving 'k' and 5 giving 'f', so
    // misplaced bytes show up in the comparison. The sizes lie on both sides of 256 KiB, and the
    // last is exactly that.
    for (std::size_t size : {10u, 300000u, 5u, 200000u, 70000u, 1u, 262144u}) {
        const std::string block(size, static_cast<char>('a' + size % 26));
        writeBytes(block);
        expected += block;
    }
    EXPECT_EQ(bytesWritten, expected.size());
    EXPECT_EQ(memoryOutput(), expected);
}

TEST_F(OutputBuffer, LinesPutTogetherInPlaceAreCountedAndBounded) {
    // Around a buffer flush too: the room is taken after almost filling the buffer.
    writeBytes(std::string(256 * 1024 - 100, '.'));
    DirectLine().text("/Length ").ref(12).text(" ").num(0).end();
    // A number wider than its field keeps all its digits: 12345678901 has eleven. end(false) adds
    // no '\r', so the next line follows on directly.
    DirectLine().zeroFilled(42, 10).ch(' ').zeroFilled(12345678901, 10).end(false);
    DirectLine().text(std::string(300, 'x')).ch('y').end();
    DirectLine().num(18446744073709551615u).ch(' ').zeroFilled(7, 3).end();
    // Four places are left, so 1234567 is cut to 1234, and end() still adds the '\r'.
    DirectLine().text(std::string(DirectLine::maxLength - 4, 'z')).num(1234567).end();
    const std::string tail = memoryOutput().substr(256 * 1024 - 100);
    EXPECT_EQ(tail, "/Length 12 0 R 0\r0000000042 12345678901" + std::string(DirectLine::maxLength, 'x') +
                        "\r18446744073709551615 007\r" + std::string(DirectLine::maxLength - 4, 'z') + "1234\r");
    EXPECT_EQ(bytesWritten, memoryOutput().size());
}
