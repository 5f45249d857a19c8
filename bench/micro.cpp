// Micro-benchmarks for finding where time goes: the per-line renderer, the word-wrap split and
// the writer. Run build-bench/bench/prestal-micro; profile with perf or callgrind.
#include <benchmark/benchmark.h>

#include <string>

#include "main/commandLine.h"
#include "main/inputReader.h"
#include "main/readingLoop.h"
#include "main/runSequence.h"
#include "pdfCmd/docWriter.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/linePrep.h"
#include "pdfCmd/outputBuffer.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/settings.h"
#include "pdfCmd/lineRender.h"

namespace {

// Has a tab, parentheses and backslashes but no angle bracket, so it exercises escaping without
// any markup.
const std::string proseLine = "\tThe converter writes (one) line of text C:\\DOS\\TOOLS for every line it reads, fast.";
const std::string markupLine = "<B>Bold</B> and <FONT COLOR=RED>red</FONT> text with a <!!S.Yes> symbol <I>done</I>";

void renderPlainLine(benchmark::State& state) {
    prestal::resetProgramState();
    pdfCmd::activeTextOptions = pdfCmd::textOptions;
    pdfCmd::openMemoryOutput();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pdfCmd::renderLine(proseLine));
        // Starts a new memory output once more than 64 MiB are written, so memory use does not
        // grow with the iteration count. This happens inside the timed loop, but only once in a
        // great many lines.
        if (pdfCmd::bytesWritten > (64u << 20)) pdfCmd::openMemoryOutput();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * proseLine.size()));
}
BENCHMARK(renderPlainLine);

void renderStyledLine(benchmark::State& state) {
    prestal::resetProgramState();
    pdfCmd::activeTextOptions = pdfCmd::textOptions;
    // Switched on after the reset, so that the settings hold for the loop.
    pdfCmd::stylerEnabled = pdfCmd::symbolsEnabled = 1;
    pdfCmd::openMemoryOutput();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pdfCmd::renderLine(markupLine));
        if (pdfCmd::bytesWritten > (64u << 20)) {
            pdfCmd::openMemoryOutput();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markupLine.size()));
}
BENCHMARK(renderStyledLine);

// Cuts one line of 100,008 bytes (11,112 times 9) into pieces. Only the view moves, so each
// iteration starts from the full line. The split must return at least 1 and at most the length
// left, or the inner loop would not end or would run past the text.
void wordWrapSplit(benchmark::State& state) {
    std::string line;
    while (line.size() < 100000) line += "word (x) ";
    for (auto _ : state) {
        std::string_view rest = line;
        while (!rest.empty()) rest.remove_prefix(pdfCmd::splitWrappedLine(rest, 92));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(wordWrapSplit);

void writerLines(benchmark::State& state) {
    prestal::resetProgramState();
    pdfCmd::openMemoryOutput();
    for (auto _ : state) {
        pdfCmd::writeLine(proseLine);
        if (pdfCmd::bytesWritten > (64u << 20)) pdfCmd::openMemoryOutput();
    }
    // Counts one byte more per line than the text holds, unlike renderPlainLine, so the two byte
    // rates differ slightly in basis.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (proseLine.size() + 1)));
}
BENCHMARK(writerLines);

}  // namespace
