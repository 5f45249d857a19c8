/*
 * Starts the prestal binary in child processes, reads back the PDF a run leaves, and lets the
 * tests look at that PDF through outside tools. A conversion goes from convert to convertWith,
 * which makes a folder, has spawn run the binary there, reads out.pdf and hands a successful
 * result to checkReaders. Helpers that call an outside reader go through shell and record a test
 * failure when the tool fails. The folders lie under one root, whose path is kept in rootPath; it
 * is made on first use and removed at exit.
 */
#include "e2eSupport.h"

#include <fcntl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "pdfcheck.h"

namespace e2e {

namespace {

// Plain storage, so that the clean-up at exit does not depend on destroyed objects.
char rootPath[64] = "";

// Runs as an exit handler, where an exception would end the process, so it uses the overload of
// remove_all that reports through an error code.
void removeScratchRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(rootPath, ignored);
}

std::string scratchRoot() {
    // An empty rootPath means that no root has been made yet. mkdtemp replaces the X's in place,
    // so the same array is first the template and then the result.
    if (rootPath[0] == '\0') {
        std::snprintf(rootPath, sizeof rootPath, "/tmp/prestal-e2e-XXXXXX");
        if (mkdtemp(rootPath) == nullptr) std::abort();
        // mkdtemp gives access to the owner alone; a run that has dropped to another user must be
        // able to pass through this folder.
        std::filesystem::permissions(rootPath, std::filesystem::perms::all);
        // Registered once, and only after mkdtemp has succeeded, so the handler gets the path of a
        // folder that was really made.
        std::atexit(removeScratchRoot);
    }
    return rootPath;
}

// Runs the binary in the folder, standard output captured, standard input closed (or the file given).
Conversion spawn(const std::string& folder, const std::vector<std::string>& args, const RunOptions& options) {
    Conversion run;
    run.folder = folder;
    int pipeFds[2];
    // The status stays at its initial -1 here, which no exit status of a child can equal.
    if (pipe(pipeFds) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        // The write end becomes standard output before both original descriptors are closed.
        // Standard error is copied from standard output afterwards, so it too ends in the pipe.
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (options.standardErrorToo) dup2(STDOUT_FILENO, STDERR_FILENO);
        // The child leaves with _exit: a plain exit would run the inherited exit handlers and
        // delete the scratch root the parent still uses. Status 126 marks a failed set-up step,
        // 127 a failed exec.
        if (chdir(folder.c_str()) != 0) _exit(126);
        // Opened after chdir, so a relative name is looked up in the run's folder, and before the
        // change of user, so the file need not be readable to nobody.
        const int devNull = open(options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str(), O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        // The group goes first, because after setuid the process no longer has the right to change
        // it. When the tests do not run as root, asNobody changes nothing.
        if (options.asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        if (options.addressSpaceLimit != 0) {
            // Soft and hard limit are equal, so the program cannot raise its own limit again
            // without privilege. The limit stays in force across execv.
            const struct rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        // argv only points into program, measure and copies, so these must outlive it until execv.
        // copies is complete before the first pointer into it is taken.
        std::vector<char*> argv;
        std::string program = PRESTAL_BINARY;
        std::string measure = PRESTAL_PEAK_MEMORY;
        // With the helper in front, argv[0] names the helper and the binary becomes its first
        // argument, followed by the run's own arguments.
        if (options.measurePeakMemory) argv.push_back(measure.data());
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Where the program's pages lie moves which of them the kernel maps around a fault, by
        // hundreds of KiB from run to run: a measured run is laid out the same way every time.
        if (options.measurePeakMemory) personality(static_cast<unsigned long>(personality(0xffffffff)) | ADDR_NO_RANDOMIZE);
        if (!options.writerThread) setenv("PRESTAL_WRITER_THREAD", "0", 1);
        if (!options.libraryPath.empty()) setenv("LD_LIBRARY_PATH", options.libraryPath.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent has to give up its own write end, or the read loop would never see the end of the
    // pipe.
    close(pipeFds[1]);
    char chunk[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0) run.console.append(chunk, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained: a child that fills the pipe blocks until somebody
    // reads, and waiting first would then never end.
    waitpid(child, &status, 0);
    if (options.measurePeakMemory) {
        // The helper's last line; the console is what the program wrote before it.
        const std::size_t line = run.console.rfind("\npeak memory ");
        // The 13 skips the newline and "peak memory " (1 + 12 characters) to reach the number.
        // Searching from the end picks the helper's line even if the program printed the same
        // words. resize then cuts the console at that newline.
        if (line != std::string::npos) {
            run.peakMemoryKiB = std::strtol(run.console.c_str() + line + 13, nullptr, 10);
            run.console.resize(line);
        }
    }
    // A child ended by a signal gets 128 plus the signal number, as shells report it: signal 11
    // gives 139.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Failures are recorded without stopping, so one bad PDF shows its structural problems and qpdf's
// verdict together.
void checkReaders(const Conversion& run) {
    const std::string path = run.folder + "/out.pdf";
    // A compact line holds 255 characters, content and prologue lines alike.
    const std::vector<std::string> problems = pdfcheck::structuralProblems(run.pdf, compact ? 255 : 0);
    std::string qpdfOutput;
    const int qpdfStatus = shell("qpdf --check '" + path + "'", qpdfOutput);
    for (const std::string& problem : problems) ADD_FAILURE() << "structural check: " << problem;
    EXPECT_EQ(qpdfStatus, 0) << qpdfOutput;
    EXPECT_EQ(qpdfOutput.find("WARNING"), std::string::npos) << qpdfOutput;
}

}  // namespace

// Goes upwards from the binary: for /a/b it looks at /a/b, /a and then /. On the file the execute
// bit for others means running it, on a folder passing through it.
bool nobodyCanRunTheBinary() {
    std::filesystem::path path = std::filesystem::absolute(PRESTAL_BINARY);
    for (bool binary = true;; binary = false) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
        // The root counts only after its own bits were tested. The parent of the root is the root
        // itself, so without this exit the loop would not end.
        if (!binary && path == path.root_path()) return true;
        path = path.parent_path();
    }
}

std::string scratchFolder() {
    static int counter = 0;
    const std::string folder = scratchRoot() + "/run" + std::to_string(++counter);
    std::filesystem::create_directories(folder);
    // Opened to everyone so that a run as nobody can create out.pdf here.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    return folder;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// On failure bytes keeps its old content, so callers have to look at the result and not at the
// string.
bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    content << file.rdbuf();
    bytes = content.str();
    return true;
}

// A null input leaves the folder empty. A failed run is returned without recording a test failure,
// which is why tests of errors call this function and not convert.
Conversion convertWith(const std::string* input, const std::vector<std::string>& args, RunOptions options) {
    const std::string folder = scratchFolder();
    if (input != nullptr) writeFile(folder + "/in.txt", *input);
    Conversion run = spawn(folder, args, options);
    run.pdfExists = readFile(folder + "/out.pdf", run.pdf);
    // Only a successful run promises a readable document; what a failed one leaves is handed back
    // unchecked.
    if (run.status == 0 && run.pdfExists) checkReaders(run);
    return run;
}

// An out.pdf that was already in the folder is read like a new one, so pdfExists alone does not
// prove that this run wrote it.
Conversion convertIn(const std::string& folder, const std::vector<std::string>& args, RunOptions options) {
    Conversion run = spawn(folder, args, options);
    run.pdfExists = readFile(folder + "/out.pdf", run.pdf);
    if (run.status == 0 && run.pdfExists) checkReaders(run);
    return run;
}

Conversion convert(const std::string& input, const std::vector<std::string>& options, RunOptions runOptions) {
    std::vector<std::string> args = {"in.txt", "out.pdf"};
    args.insert(args.end(), options.begin(), options.end());
    Conversion run = convertWith(&input, args, runOptions);
    // This does not stop the test: after a failed run the caller goes on with whatever was read,
    // possibly an empty pdf.
    EXPECT_EQ(run.status, 0) << run.console;
    return run;
}

std::size_t addressSpaceToStart() {
    // Measured once per test process. Limits from 8 to 512 MiB are tried in steps of 1 MiB and the
    // first that works is kept; 0 means that none did.
    static const std::size_t needed = [] {
        for (std::size_t limit = std::size_t{8} << 20; limit <= std::size_t{512} << 20; limit += std::size_t{1} << 20) {
            RunOptions options;
            options.addressSpaceLimit = limit;
            const std::string input = "a\n";
            // Uses convertWith because the attempts below the needed size are expected to fail,
            // and convert would record each as a test failure.
            if (convertWith(&input, {"in.txt", "out.pdf"}, options).status == 0) return limit;
        }
        return std::size_t{0};
    }();
    return needed;
}

std::vector<std::string> pdfLines(const std::string& pdf) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < pdf.size()) {
        std::size_t end = pdf.find('\r', start);
        if (end == std::string::npos) end = pdf.size();
        std::string line = pdf.substr(start, end - start);
        // "/CreationDate(D:" has 16 characters, 14 digits follow and a parenthesis closes: 31. A
        // date of another length stays unmasked and so shows up as a difference.
        if (line.rfind("/CreationDate(D:", 0) == 0 && line.size() == 31) {
            line = "/CreationDate(D:##############)";
        }
        lines.push_back(line);
        // A last piece without a carriage return still becomes a line, while a carriage return at
        // the very end adds no empty one.
        start = end + 1;
    }
    return lines;
}

int shell(const std::string& command, std::string& output) {
    output.clear();
    // The redirection is appended to the text, so in a chain joined by && it belongs to the last
    // command only, and it overrides an earlier redirection of that command's standard error.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char chunk[4096];
    std::size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string textOf(const std::string& pdfPath) {
    std::string text;
    EXPECT_EQ(shell("pdftotext '" + pdfPath + "' -", text), 0) << text;
    return text;
}

bool readGreyMap(const std::string& path, GreyPage& page) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    unsigned maxValue = 0;
    file >> magic >> page.width >> page.height >> maxValue;
    // Exactly one blank byte separates the header from the dots; skipping more could swallow dots
    // whose value happens to be that of a blank.
    file.get();
    // With a maximum of 255 each dot takes one byte, which the size computed below relies on.
    if (!file || magic != "P5" || maxValue != 255) return false;
    page.pixels.resize(page.width * page.height);
    file.read(page.pixels.data(), static_cast<std::streamsize>(page.pixels.size()));
    return static_cast<std::size_t>(file.gcount()) == page.pixels.size();
}

GreyPage greyPage(const std::string& pdfPath, int dotsPerInch, int page) {
    const std::string base = pdfPath + ".grey";
    const std::string number = std::to_string(page);
    std::string output;
    GreyPage grey;
    // With -singlefile the output is named base.pgm without a page number, so drawing another page
    // of the same PDF overwrites it.
    EXPECT_EQ(shell("pdftoppm -gray -singlefile -r " + std::to_string(dotsPerInch) + " -f " + number + " -l " + number +
                        " '" + pdfPath + "' '" + base + "'",
                    output),
              0)
        << output;
    EXPECT_TRUE(readGreyMap(base + ".pgm", grey)) << "no grey map of page " << page;
    return grey;
}

std::vector<PlacedWord> placedWordsOf(const std::string& pdfPath, int page) {
    std::string xml;
    const std::string p = std::to_string(page);
    EXPECT_EQ(shell("pdftotext -bbox -f " + p + " -l " + p + " '" + pdfPath + "' -", xml), 0) << xml;
    std::vector<PlacedWord> words;
    static const std::regex item(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator(); ++it) {
        // PlacedWord holds xMin, xMax, yMin, while the match gives xMin, yMin, xMax: hence groups
        // 1, 3, 2. The text keeps its XML escapes, so an ampersand reads "&amp;".
        words.push_back({std::stod((*it)[1]), std::stod((*it)[3]), std::stod((*it)[2]), (*it)[4]});
    }
    return words;
}

std::string mutoolTextOf(const std::string& pdfPath) {
    // Into a file: mutool puts its warnings on standard output too.
    const std::string path = pdfPath + ".mutool.txt";
    std::string output;
    EXPECT_EQ(shell("mutool draw -q -F txt -o '" + path + "' '" + pdfPath + "'", output), 0) << output;
    std::string text;
    EXPECT_TRUE(readFile(path, text));
    return text;
}

std::string wholeTextOf(const std::string& pdfPath) {
    std::string text;
    // The wide crop area takes in text beyond the page, and -raw keeps the order of the content
    // stream.
    EXPECT_EQ(shell("pdftotext -raw -x 0 -y 0 -W 10000000 -H 100000 '" + pdfPath + "' -", text), 0) << text;
    return text;
}

std::string infoOf(const std::string& pdfPath, const std::string& key) {
    std::string info;
    EXPECT_EQ(shell("pdfinfo '" + pdfPath + "'", info), 0) << info;
    // With a newline in front, the first key is found like the others, and a key matches only at
    // the start of a line. For "\nPages:  3" the value is searched from 0 + 5 + 2 = 7, just past
    // the colon.
    info.insert(0, "\n");
    const std::size_t at = info.find("\n" + key + ":");
    if (at == std::string::npos) return std::string();
    std::size_t value = info.find_first_not_of(' ', at + key.size() + 2);
    return info.substr(value, info.find('\n', value) - value);
}

std::vector<std::string> firstPageStream(const std::string& pdf) {
    // Takes the first stream in the file as the first page's content. The 8 below skips "stream"
    // and its CR LF; the 3 keeps "\rET" without the final carriage return.
    const std::size_t start = pdf.find("stream\r\n");
    const std::size_t end = pdf.find("\rET\r", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    return pdfLines(pdf.substr(start + 8, end + 3 - start - 8));
}

std::vector<std::string> pageStrings(const std::string& pdf) {
    std::vector<std::string> strings;
    for (const std::string& line : firstPageStream(pdf)) {
        for (pdfcheck::LiteralString& s : pdfcheck::literalStrings(line)) strings.push_back(std::move(s.body));
    }
    return strings;
}

void expectGolden(const std::string& name, const std::string& pdf) {
    std::string actual;
    for (const std::string& line : pdfLines(pdf)) {
        actual += line;
        actual += '\n';
    }
    // A document that differs between the builds has one file for each: <name>.full, <name>.compact.
    const std::string folder = std::string(PRESTAL_SOURCE_DIR) + "/tests/golden/";
    std::string golden = folder + name + (compact ? ".compact" : ".full");
    std::string expected;
    // The file for this build wins if it exists, else the shared name is used; an update therefore
    // writes to whichever of the two is in use.
    if (!readFile(golden, expected)) golden = folder + name;
    if (std::getenv("PRESTAL_UPDATE_GOLDEN") != nullptr) writeFile(golden, actual);
    // Read again after a possible update, which then compares equal. A failed ASSERT leaves only
    // this function; the calling test goes on.
    ASSERT_TRUE(readFile(golden, expected)) << "no golden file " << golden;
    if (actual == expected) return;
    std::filesystem::create_directories(PRESTAL_RENDER_DIR);
    const std::string kept = std::string(PRESTAL_RENDER_DIR) + "/" + name;
    writeFile(kept, actual);
    // Line by line, as diff would show them (up to 40 lines).
    const auto split = [](const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        if (start < text.size()) lines.push_back(text.substr(start));
        return lines;
    };
    const std::vector<std::string> want = split(expected);
    const std::vector<std::string> got = split(actual);
    std::string report;
    int shown = 0;
    // Lines are compared by position and not aligned, so one inserted line makes those after it
    // differ as well. Past the end of the shorter side only the other side's line is shown.
    for (std::size_t k = 0; k < std::max(want.size(), got.size()) && shown < 40; ++k) {
        const std::string* w = k < want.size() ? &want[k] : nullptr;
        const std::string* g = k < got.size() ? &got[k] : nullptr;
        if (w != nullptr && g != nullptr && *w == *g) continue;
        ++shown;
        report += "line " + std::to_string(k + 1) + ":\n";
        if (w != nullptr) report += "  - " + *w + "\n";
        if (g != nullptr) report += "  + " + *g + "\n";
    }
    ADD_FAILURE() << "the document differs from " << golden << " (" << want.size() << " lines golden, "
                  << got.size() << " written; kept as " << kept << "):\n" << report;
}

}  // namespace e2e
