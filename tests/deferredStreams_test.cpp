// Compressed streams collected in memory: each stream's data lands where the counted offsets,
// turned into file offsets, say; its length is what the file holds; and it inflates back.
#include "pdfCmd/deferredStreams.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdfCmd/outputBuffer.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/writerJob.h"
#include "inflated.h"
#include "testSupport.h"

using namespace pdfCmd;

namespace {

// Page-like text that differs from stream to stream.
std::string pageText(std::size_t size, std::size_t seed) {
    std::string text;
    for (std::size_t k = 0; text.size() < size; ++k) text += "BT (" + std::to_string(seed * 7919 + k * k) + ") Tj ET\r";
    text.resize(size);
    return text;
}

struct Written {
    uint64_t marker;  // counted offset of the "stream" line before the data
    uint64_t endMarker;  // and of the "endstream" line after it
    std::size_t ticket;
    std::string data;
};

class DeferredStreams : public StartUpState {};

}  // namespace

TEST_F(DeferredStreams, DataLiesAtTheFileOffsetsWithTheLengthsGiven) {
    if (compact) GTEST_SKIP() << "the compact build compresses nothing";
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;  // the streams' data, one after the other
        bool lengthsAtOnce;              // each length asked before the next stream, or all at the end
    };
    const Case cases[] = {
        {"a few small pages", {120, 3000, 1}, true},
        {"runs of pages past a block's worth", std::vector<std::size_t>(60, 20000), false},
        {"many pages, lengths at once", std::vector<std::size_t>(40, 30000), true},
        {"one too large to hold among small ones", {500, 1500000, 700}, false},
    };
    const std::string path =
        (std::filesystem::temp_directory_path() / ("prestal-streams-" + std::to_string(::getpid()) + ".pdf")).string();
    // In memory every job runs here; in a file the writer's thread compresses and stores them.
    for (const bool toFile : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (toFile ? ", in a file" : ", in memory"));
            if (toFile) {
                setWriterThread(true);
                openOutputFile(path);
            } else {
                openMemoryOutput();
            }
            std::vector<Written> streams;
            std::vector<uint64_t> lengths;
            std::size_t asked = 0;
            for (std::size_t k = 0; k < c.sizes.size(); ++k) {
                Written w{bytesWritten, 0, 0, pageText(c.sizes[k], k)};
                writeLine("stream");
                beginStream(static_cast<int>(1 + k % 9));
                writeBytes(w.data);
                w.ticket = endStream();
                w.endMarker = bytesWritten;
                writeLine("endstream");
                streams.push_back(std::move(w));
                if (c.lengthsAtOnce) lengths.push_back(streamLength(streams[asked++].ticket));
            }
            while (asked < streams.size()) lengths.push_back(streamLength(streams[asked++].ticket));

            FileOffsets offsets;
            std::vector<uint64_t> at;
            std::vector<uint64_t> after;
            for (const Written& w : streams) {
                at.push_back(offsets.of(w.marker));
                after.push_back(offsets.of(w.endMarker));
            }
            const uint64_t end = fileOffset(bytesWritten);
            std::string file;
            if (toFile) {
                closeOutputFile();
                std::ifstream in(path, std::ios::binary);
                std::stringstream bytes;
                bytes << in.rdbuf();
                file = bytes.str();
                std::filesystem::remove(path);
            } else {
                file = memoryOutput();
            }
            for (std::size_t k = 0; k < streams.size(); ++k) {
                SCOPED_TRACE(k);
                ASSERT_EQ(file.compare(at[k], 7, "stream\r"), 0);
                const std::string_view data = std::string_view(file).substr(at[k] + 7, lengths[k]);
                EXPECT_EQ(after[k], at[k] + 7 + lengths[k]);
                EXPECT_EQ(file.compare(after[k], 10, "endstream\r"), 0);
                EXPECT_EQ(inflated(data), streams[k].data);
            }
            // Offsets asked in falling order give the same (the walk starts over).
            for (std::size_t k = streams.size(); k-- > 0;) EXPECT_EQ(offsets.of(streams[k].marker), at[k]);
            EXPECT_EQ(end, file.size());
        }
    }
}
