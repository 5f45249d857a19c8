// End-to-end test support: runs the real prestal binary in a scratch folder and checks every PDF
// it writes with the structural check and with real PDF readers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {

inline constexpr bool compact = PRESTAL_COMPACT != 0;

/// What one run of the binary gave.
struct Conversion {
    int status = -1;
    std::string console;    // everything written to standard output
    bool pdfExists = false;
    std::string pdf;        // the output file's bytes
    std::string folder;     // the scratch folder the run used
    long peakMemoryKiB = 0; // the run's largest resident set, when measured
};

/// How to run.
struct RunOptions {
    bool asNobody = false;     // drop root privileges first (for access tests)
    std::size_t addressSpaceLimit = 0;  // bytes of address space the run may take (0: no limit)
    bool writerThread = true;  // false: PRESTAL_WRITER_THREAD=0, everything on one thread
    bool measurePeakMemory = false;  // run through a helper that gives peakMemoryKiB
    std::string standardInput = {};  // a file of the folder read as standard input (empty: none)
    bool standardErrorToo = false;  // standard error goes into the console as well
    std::string libraryPath = {};  // LD_LIBRARY_PATH for the run (empty: as it is)
};

/// A fresh scratch folder, removed when the test binary ends.
std::string scratchFolder();

/// True when root can run the binary as nobody: every folder on its path lets others through.
bool nobodyCanRunTheBinary();

/// Writes a file.
void writeFile(const std::string& path, const std::string& bytes);

/// Reads a file; false when it does not exist.
bool readFile(const std::string& path, std::string& bytes);

/// Runs the binary with the arguments in a scratch folder (the input written there as in.txt
/// when input is given) and, when it produced out.pdf with status 0, checks the PDF.
Conversion convertWith(const std::string* input, const std::vector<std::string>& args, RunOptions options = {});

/// Runs the binary with the arguments in a folder already filled, and checks out.pdf as
/// convertWith does.
Conversion convertIn(const std::string& folder, const std::vector<std::string>& args, RunOptions options = {});

/// Converts the text with options: arguments "in.txt" "out.pdf" and the options.
Conversion convert(const std::string& input, const std::vector<std::string>& options = {}, RunOptions runOptions = {});

/// The address space the binary takes to start and convert a line of plain text, to the megabyte
/// (its libraries mapped): the tests of running out of memory set their limits above it.
std::size_t addressSpaceToStart();

/// The document's lines split at carriage returns, with the creation date's digits masked.
std::vector<std::string> pdfLines(const std::string& pdf);

/// Compares the document with the golden file tests/golden/<name> (or <name>.full and
/// <name>.compact where the builds differ): the document's lines one to a
/// line of the file (CR ends a line; the CR LF after "stream" leaves an empty line), the creation
/// date's digits masked. On a difference, the test fails with each differing line and the
/// document is kept as <name> in the rendered folder; PRESTAL_UPDATE_GOLDEN=1 rewrites the file.
void expectGolden(const std::string& name, const std::string& pdf);

/// Runs a shell command; gives its exit status and puts its output (stdout and stderr) in output.
int shell(const std::string& command, std::string& output);

/// The text pdftotext reads from a PDF file.
std::string textOf(const std::string& pdfPath);

/// A page as pdftoppm -gray draws it: a byte a dot, 0 black to 255 white.
struct GreyPage {
    std::size_t width = 0, height = 0;
    std::string pixels;
    unsigned char at(std::size_t x, std::size_t y) const { return static_cast<unsigned char>(pixels[y * width + x]); }
};

/// Reads a binary grey map ("P5", as pdftoppm -gray writes it); false when it is not one.
bool readGreyMap(const std::string& path, GreyPage& page);

/// Page `page` of a PDF file drawn by pdftoppm -gray at `dotsPerInch` (empty when it fails).
GreyPage greyPage(const std::string& pdfPath, int dotsPerInch, int page = 1);

/// The text mupdf reads from a PDF file (mutool draw -F txt), every page.
std::string mutoolTextOf(const std::string& pdfPath);

/// The text pdftotext reads from a PDF file, also where it runs past the paper's edge.
std::string wholeTextOf(const std::string& pdfPath);

/// A word as pdftotext -bbox places it on its page (points, from the page's top left).
struct PlacedWord {
    double xMin, xMax, yMin;
    std::string text;
};

/// The words of page `page` of a PDF file, in pdftotext's order, with their places.
std::vector<PlacedWord> placedWordsOf(const std::string& pdfPath, int page = 1);

/// pdfinfo's value for a key ("Pages", "Page size").
std::string infoOf(const std::string& pdfPath, const std::string& key);

/// The content-stream lines of the document's first page (between "BT" and "ET", both included).
std::vector<std::string> firstPageStream(const std::string& pdf);

/// The strings shown on the document's first page, in order, as written (escapes kept).
std::vector<std::string> pageStrings(const std::string& pdf);

}  // namespace e2e
