// What a run leaves under the output's name: the whole document, or, when the run fails or is
// stopped, the earlier file exactly as it was and nothing else; and outputs that are no files
// (pipes, links, standard output) written as they should be.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "e2eSupport.h"
#include "pdfcheck.h"

using namespace e2e;

namespace {

const std::string binary = "'" PRESTAL_BINARY "'";
const std::string earlier = "the output of an earlier run";

std::string manyLines(int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += "line " + std::to_string(k) + " of a text that fills pages\n";
    return text;
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

std::string failureLine(const char* location, const char* reason, int code, const char* compactLocation) {
    if (!compact) return std::string("input/output error in ") + location + "\r\n" + reason + ".\r\n";
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %03d at %s.\r\n", code, compactLocation);
    return line;
}

// A small file system of its own where the machine lets one be mounted (root in most test
// machines); empty when it cannot.
std::string smallFileSystem(const std::string& folder, const char* size) {
    const std::string mountPoint = folder + "/small";
    std::filesystem::create_directory(mountPoint);
    std::string output;
    if (shell("mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" + mountPoint + "'", output) != 0) return {};
    return mountPoint;
}

}  // namespace

TEST(OutputFile, AFailedRunLeavesTheEarlierOutputAsItWas) {
    struct Case {
        const char* name;
        const char* limit;  // shell words run before the conversion
        bool fullDisk;
    };
    const Case cases[] = {
        {"file-size limit", "ulimit -f 64; trap '' XFSZ;", false},
        {"full disk", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = scratchFolder();
        writeFile(folder + "/in.txt", manyLines(20000));
        std::string input = "in.txt";
        std::string mounted;
        if (c.fullDisk) {
            mounted = smallFileSystem(folder, "256k");
            if (mounted.empty()) {
                std::cout << "no file system could be mounted here: the full disk is not played\n";
                continue;
            }
            folder = mounted;
            input = "../in.txt";
        }
        writeFile(folder + "/out.pdf", earlier);
        std::string console;
        const int status = shell("cd '" + folder + "' && bash -c \"" + c.limit + " exec " + binary + " " + input +
                                     " out.pdf\"",
                                 console);
        EXPECT_EQ(status, compact ? 101 : 1);
        EXPECT_NE(console.find(failureLine("writeBytes", "Disk full", 101, "0006:0020")), std::string::npos) << console;
        std::string left;
        EXPECT_TRUE(readFile(folder + "/out.pdf", left));
        EXPECT_EQ(left, earlier);
        const std::set<std::string> expected =
            mounted.empty() ? std::set<std::string>{"in.txt", "out.pdf"} : std::set<std::string>{"out.pdf"};
        EXPECT_EQ(namesIn(folder), expected);
        if (!mounted.empty()) shell("umount '" + mounted + "'", console);
    }
}

TEST(OutputFile, AStoppedRunLeavesTheEarlierOutputAsItWas) {
    for (const char* signal : {"TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        const std::string folder = scratchFolder();
        writeFile(folder + "/out.pdf", earlier);
        std::string console;
        ASSERT_EQ(shell("mkfifo '" + folder + "/in.fifo'", console), 0) << console;
        // The input is a pipe that stays open with nothing more to read, so the run is stopped
        // in the middle: after its temporary file was made, before the document is whole.
        writeFile(folder + "/stop.sh",
                  "cd '" + folder + "'\n"
                  "sleep 20 > in.fifo & writer=$!\n" +
                  binary + " in.fifo out.pdf & p=$!\n"
                  "for k in $(seq 200); do ls -a | grep -q '^[.]out[.]pdf[.]' && break; sleep 0.05; done\n"
                  "kill -" + signal + " $p; wait $p; echo status $?\n"
                  "kill $writer\n"
                  "rm stop.sh\n");
        shell("bash '" + folder + "/stop.sh'", console);
        const int number = std::string(signal) == "TERM" ? 15 : 1;
        EXPECT_NE(console.find("status " + std::to_string(128 + number)), std::string::npos) << console;
        std::string left;
        EXPECT_TRUE(readFile(folder + "/out.pdf", left));
        EXPECT_EQ(left, earlier);
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{"in.fifo", "out.pdf"}));
    }
}

TEST(OutputFile, ANewFileGetsTheUsualPermissions) {
    const std::string folder = scratchFolder();
    writeFile(folder + "/in.txt", "text\n");
    std::string console;
    ASSERT_EQ(shell("cd '" + folder + "' && umask 027 && " + binary + " in.txt out.pdf", console), 0) << console;
    struct stat info {};
    ASSERT_EQ(::stat((folder + "/out.pdf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"in.txt", "out.pdf"}));
}

TEST(OutputFile, ASymbolicLinkIsWrittenThrough) {
    const std::string folder = scratchFolder();
    writeFile(folder + "/in.txt", "through a link\n");
    std::filesystem::create_directory(folder + "/real");
    writeFile(folder + "/real/old.pdf", earlier);
    std::filesystem::create_symlink("real/old.pdf", folder + "/out.pdf");
    std::filesystem::create_symlink("real/new.pdf", folder + "/dangling.pdf");  // its target is made
    std::string console;
    for (const char* name : {"out.pdf", "dangling.pdf"}) {
        ASSERT_EQ(shell("cd '" + folder + "' && " + binary + " in.txt " + name, console), 0) << console;
        EXPECT_TRUE(std::filesystem::is_symlink(folder + "/" + name)) << name;
    }
    for (const char* target : {"/real/old.pdf", "/real/new.pdf"}) {
        std::string pdf;
        ASSERT_TRUE(readFile(folder + target, pdf));
        EXPECT_TRUE(pdfcheck::structuralProblems(pdf).empty()) << target;
        EXPECT_EQ(shell("qpdf --check '" + folder + target + "'", console), 0) << console;
    }
    EXPECT_EQ(namesIn(folder + "/real"), (std::set<std::string>{"old.pdf", "new.pdf"}));
}

TEST(OutputFile, StandardOutputAppendedToTheInputIsRefused) {
    const std::string folder = scratchFolder();
    const std::string input = manyLines(100);
    writeFile(folder + "/in.txt", input);
    std::string console;
    const int status = shell("(cd '" + folder + "' && " + binary + " in.txt - >> in.txt 2> err.txt)", console);
    EXPECT_EQ(status, compact ? 5 : 1);
    EXPECT_TRUE(readFile(folder + "/err.txt", console));
    EXPECT_NE(console.find(failureLine("openOutputFile", "File access denied", 5, "0006:0010")), std::string::npos)
        << console;
    std::string after;
    EXPECT_TRUE(readFile(folder + "/in.txt", after));
    EXPECT_EQ(after, input);
}

TEST(OutputFile, AClosedPipeIsABrokenPipe) {
    const std::string folder = scratchFolder();
    writeFile(folder + "/in.txt", manyLines(40000));
    std::string console;
    // SIGPIPE ignored, as many parents leave it: the write fails with EPIPE instead.
    shell("cd '" + folder + "' && bash -c \"trap '' PIPE; " + binary +
              " in.txt - 2> err.txt | head -c 100 > /dev/null; echo status \\${PIPESTATUS[0]}\"",
          console);
    EXPECT_NE(console.find(compact ? "status 32" : "status 1"), std::string::npos) << console;
    std::string errors;
    ASSERT_TRUE(readFile(folder + "/err.txt", errors));
    EXPECT_NE(errors.find(failureLine("writeBytes", "I/O error 32", 32, "0006:0020")), std::string::npos) << errors;
}

TEST(OutputFile, ANonBlockingStandardOutputIsWaitedFor) {
    const std::string folder = scratchFolder();
    const std::string input = manyLines(20000);
    writeFile(folder + "/in.txt", input);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        if (::chdir(folder.c_str()) != 0) _exit(126);
        ::execl(PRESTAL_BINARY, PRESTAL_BINARY, "in.txt", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(fds[1]);
    // A slow reader: the pipe fills and the writer is told "would block" again and again.
    std::string piped;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) {
        piped.append(chunk, static_cast<std::size_t>(n));
        ::usleep(200);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Conversion file = convert(input);
    EXPECT_EQ(pdfLines(piped), pdfLines(file.pdf));
}
