// Shared by the unit tests: every test starts from the program's start-up state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "main/commandLine.h"
#include "main/inputReader.h"
#include "main/readingLoop.h"
#include "main/runSequence.h"

class StartUpState : public ::testing::Test {
protected:
    void SetUp() override { prestal::resetProgramState(); }
    void TearDown() override { prestal::resetProgramState(); }
};

/// The lines of a PDF text, split at carriage returns (the last, empty piece dropped).
// A small repeatable generator for tests that draw many random cases: the same seed gives the
// same cases on every machine.
class TestRandom {
public:
    explicit TestRandom(uint32_t seed) : seed_(seed) {}
    uint32_t operator()() {
        seed_ = seed_ * 1103515245u + 12345u;
        return seed_ >> 16;
    }

private:
    uint32_t seed_;
};

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find('\r', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline constexpr bool compact = PRESTAL_COMPACT != 0;
