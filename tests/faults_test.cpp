// Failures in the middle of a run, played through the read and write seams: each ends with the
// right message and status, and leaves an earlier output as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "pdfCmd/docWriter.h"
#include "pdfCmd/outputBuffer.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/writerJob.h"
#include "testSeams.h"
#include "testSupport.h"

namespace {

int callsSoFar = 0;

ssize_t storesHalf(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size > 1 ? size / 2 : size);
}
ssize_t failsWithIo(int, const void*, std::size_t) {
    errno = EIO;
    return -1;
}
ssize_t interruptedOnce(int fd, const void* data, std::size_t size) {
    if (callsSoFar++ == 0) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, size);
}
// The file handle goes stale after the first block, as when an input on a network share vanishes.
ssize_t vanishesAfterFirstBlock(int fd, void* data, std::size_t size) {
    if (callsSoFar++ == 0) return ::read(fd, data, size);
    errno = ESTALE;
    return -1;
}
ssize_t readInterruptedOnce(int fd, void* data, std::size_t size) {
    if (callsSoFar++ == 0) {
        errno = EINTR;
        return -1;
    }
    return ::read(fd, data, size);
}

struct FaultCase {
    const char* name;
    pdfCmd::WriteCall write;
    prestal::input::ReadCall read;
    const char* location;       // empty: the run succeeds
    const char* reason;
    int compactCode;
    const char* compactLocation;
    bool noThreads = false;  // no helper thread can be started (a process limit)
    bool noUnnamedFiles = false;  // the file system makes no unnamed files: a named temporary one
};

class Faults : public StartUpState {};

TEST_F(Faults, EndTheRunAndLeaveNoWholeDocument) {
    const FaultCase cases[] = {
        {"short write", storesHalf, ::read, "writeBytes", "Disk full", 101, "0006:0020"},
        {"write error", failsWithIo, ::read, "writeBytes", "I/O error 5", 5, "0006:0020"},
        {"write interrupted", interruptedOnce, ::read, "", "", 0, ""},
        {"input vanishes", ::write, vanishesAfterFirstBlock, "readInput", "I/O error 116", 116, "0004:0020"},
        {"read interrupted", ::write, readInterruptedOnce, "", "", 0, ""},
        {"no threads to be had", ::write, ::read, "", "", 0, "", true},
        {"short write to a named temporary file", storesHalf, ::read, "writeBytes", "Disk full", 101, "0006:0020",
         false, true},
        {"no unnamed files", ::write, ::read, "", "", 0, "", false, true},
    };
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("prestal-faults-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string in = (folder / "in.txt").string();
    const std::string out = (folder / "out.pdf").string();
    {
        std::ofstream text(in, std::ios::binary);
        for (int k = 0; k < 40000; ++k) text << "line " << k << " of a text longer than one input block\n";
    }
    // Each case with the blocks stored by the writer's thread and on the converting thread, and
    // (full build) with the pages compressed, which the writer's thread mostly does.
    for (const bool compressed : {false, true})
    for (const bool writerThread : {true, false})
    for (const FaultCase& c : cases) {
        if (compressed && compact) continue;
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(writerThread ? "writer's thread" : "no writer's thread");
        SCOPED_TRACE(compressed ? "/Z" : "uncompressed");
        {
            std::ofstream earlier(out, std::ios::binary | std::ios::trunc);
            earlier << "the output of an earlier run";
        }
        prestal::resetProgramState();
        pdfCmd::threadStartsFailForTesting = c.noThreads;
        pdfCmd::unnamedFilesFailForTesting = c.noUnnamedFiles;
        pdfCmd::setWriterThread(writerThread);
        pdfCmd::writeCall = c.write;
        prestal::input::readCall = c.read;
        callsSoFar = 0;
        std::string args[] = {"prestal", in, out, "/Z"};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data()};
        testing::internal::CaptureStdout();
        const int status = prestal::runSequence(compressed ? 4 : 3, argv);
        const std::string console = testing::internal::GetCapturedStdout();
        prestal::resetProgramState();

        std::ifstream file(out, std::ios::binary);
        std::stringstream written;
        written << file.rdbuf();
        const bool whole = written.str().find("trailer") != std::string::npos;
        // Nothing but the input and the output: no temporary file is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
        if (*c.location == '\0') {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(console, "");
            EXPECT_TRUE(whole);
            continue;
        }
        // A failed run leaves the earlier output exactly as it was.
        EXPECT_EQ(written.str(), "the output of an earlier run");
        if (compact) {
            EXPECT_EQ(status, c.compactCode);
            char expected[64];
            std::snprintf(expected, sizeof expected, "Runtime error %03d at %s.\r\n", c.compactCode, c.compactLocation);
            EXPECT_EQ(console, expected);
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(console, std::string("prestal: input/output error in ") + c.location + "\r\n" + c.reason + ".\r\n");
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
