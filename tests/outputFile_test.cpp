// What a run leaves under the output's name: the whole document, or, when the run fails or is
// stopped, the earlier file exactly as it was and nothing else; and outputs that are no files
// (pipes, links, standard output) written as they should be.
#include <fcntl.h>
#include <sys/socket.h>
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

// Entries whose names begin with a dot are listed too, so a temporary file left behind makes the
// comparison with the expected set fail. Subfolders are named but not entered.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// The two builds report a failure differently. The full one names the function and the reason on
// two lines. The compact one gives only the code, padded to three digits, and a location, so code
// 5 at 0006:0010 becomes "Runtime error 005 at 0006:0010." Arguments that the current build does
// not use may be empty strings.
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
    // Mounting fails without the needed rights. The empty path tells the caller to leave its case
    // out rather than count it as failed.
    if (shell("mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" + mountPoint + "'", output) != 0) return {};
    return mountPoint;
}

// The PDF file passes qpdf without a warning and shows the text.
void expectReadablePdf(const std::string& path, const std::string& text) {
    // Both checks are needed: qpdf looks at the structure of the file, while the text search shows
    // that it holds the right document and not, say, an empty one.
    std::string output;
    EXPECT_EQ(shell("qpdf --check '" + path + "'", output), 0) << output;
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    EXPECT_NE(textOf(path).find(text), std::string::npos);
}

// Whether the folder's file system makes files without a name (O_TMPFILE).
bool makesUnnamedFiles(const std::string& folder) {
    // O_TMPFILE takes a folder, not a file name, and fails where the file system does not support
    // it. The file made here never gets a name, so it is gone once the descriptor is closed.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

// Each case makes writing fail at a different point, then checks four things: the exit status, the
// message, the bytes of the earlier output and the names in the folder. The last check catches a
// partly written new file left beside the old one.
TEST(OutputFile, AFailedRunLeavesTheEarlierOutputAsItWas) {
    struct Case {
        const char* name;
        const char* limit;  // shell words run before the conversion
        bool fullDisk;
    };
    // In bash, ulimit -f counts units of 1024 bytes, so 64 stops the file at 65536 bytes and 256
    // at 262144. A signal ignored with trap '' stays ignored in the program that exec starts, so
    // in the first case the write returns an error and no signal ends the run.
    const Case cases[] = {
        {"file-size limit", "ulimit -f 64; trap '' XFSZ;", false},
        // Not told to ignore the limit's signal, which would otherwise kill the run.
        {"no room under the file-size limit", "ulimit -f 0;", false},
        {"a write that starts at the file-size limit", "ulimit -f 256;", false},
        {"full disk", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef __SANITIZE_THREAD__
        // ThreadSanitizer's own start-up writes a file, which no file-size limit of 0 lets it.
        if (std::string(c.limit) == "ulimit -f 0;") continue;
#endif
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
            // From here on the folder is the mounted one, so the earlier output and the new file
            // share its 256 KiB. The input stays outside, one level up, and takes none of that
            // room.
            folder = mounted;
            input = "../in.txt";
        }
        writeFile(folder + "/out.pdf", earlier);
        std::string console;
        // The limit is set in a bash of its own, so it ends with this run. Because of exec the
        // program takes that shell's place, and the status seen here is the program's own.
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
        // The file system is unmounted only after the output has been read and the names listed,
        // since both are gone with it.
        if (!mounted.empty()) shell("umount '" + mounted + "'", console);
    }
}

TEST(OutputFile, AStoppedRunLeavesTheEarlierOutputAsItWas) {
    struct Signal {
        const char* name;
        int number;
    };
    // KILL cannot be caught: only a new file that has no name yet leaves nothing behind.
    for (const Signal& signal : {Signal{"TERM", 15}, Signal{"HUP", 1}, Signal{"KILL", 9}}) {
        SCOPED_TRACE(signal.name);
        const std::string folder = scratchFolder();
        // Without unnamed files the new file must have a name while it is written, and a killed
        // process has no chance to remove it. TERM and HUP are still played there.
        if (signal.number == 9 && !makesUnnamedFiles(folder)) {
            std::cout << "the file system here makes no unnamed files: KILL is not played\n";
            continue;
        }
        writeFile(folder + "/out.pdf", earlier);
        std::string console;
        ASSERT_EQ(shell("mkfifo '" + folder + "/in.fifo'", console), 0) << console;
        // The input is a pipe that stays open with nothing more to read, so the run is stopped
        // in the middle: after its new file was made, before the document is whole.
        writeFile(folder + "/stop.sh",
                  "cd '" + folder + "'\n"
                  "sleep 20 > in.fifo & writer=$!\n" +
                  binary + " in.fifo out.pdf & p=$!\n"
                  "for k in $(seq 200); do ls -l /proc/$p/fd | grep -q -e '(deleted)' -e '/[.]out[.]pdf[.]' && break;"
                  " sleep 0.05; done\n"
                  "kill -" + signal.name + " $p; wait $p; echo status $?\n"
                  "kill $writer\n"
                  "rm stop.sh\n");
        // The script waits until the run's open descriptors show a new file, either one without a
        // name, listed as "(deleted)", or one whose name begins with ".out.pdf.". It looks up to
        // 200 times, 0.05 seconds apart, so for about 10 seconds, well inside the 20 for which the
        // pipe is held open. It deletes itself at the end so that it does not appear among the
        // names checked below.
        shell("bash '" + folder + "/stop.sh'", console);
        // The shell reports a process ended by a signal as 128 plus the signal's number: 143 for
        // TERM, 129 for HUP and 137 for KILL.
        EXPECT_NE(console.find("status " + std::to_string(128 + signal.number)), std::string::npos) << console;
        std::string left;
        EXPECT_TRUE(readFile(folder + "/out.pdf", left));
        EXPECT_EQ(left, earlier);
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{"in.fifo", "out.pdf"}));
    }
}

// A new file normally asks for mode 0666 and the umask takes bits away: 0666 without 027 is 0640.
// An output first made with private permissions, such as 0600, and never widened would fail here.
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

// The document must land in the file the link points to, and the link must stay a link. Replacing
// the name out.pdf itself would leave real/old.pdf unchanged and turn the link into a plain file.
// The listing of the real folder at the end shows that nothing else was left beside the targets.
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

// With ">> in.txt" the program would append to the very file it is reading. The refusal has to
// come before the first byte is written, which is why the input is compared in full afterwards.
// Messages go to err.txt, as standard output is the input file here.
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

// head leaves after 100 bytes, so later writes find no reader. PIPESTATUS[0] is the status of the
// program, where a plain $? would be that of head. Its dollar sign is escaped so that the inner
// bash expands it, not the shell around it. The error number of a broken pipe, 32, is also the
// compact build's exit status.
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
    // O_NONBLOCK belongs to the open pipe end, not to the descriptor number, so it still holds
    // after dup2 makes that end the child's standard output.
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        // _exit ends the child without running the test program's own exit handlers or flushing
        // its copied buffers. The codes 126 and 127 tell a failed chdir from a failed exec when
        // the parent checks the status.
        if (::chdir(folder.c_str()) != 0) _exit(126);
        ::execl(PRESTAL_BINARY, PRESTAL_BINARY, "in.txt", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(fds[1]);
    // A slow reader: the pipe fills and the writer is told "would block" again and again.
    std::string piped;
    char chunk[4096];
    ssize_t n;
    // The loop ends when read returns 0, which happens only once no process holds the write end.
    // The parent had to close its own copy first, or it would wait here for ever.
    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) {
        piped.append(chunk, static_cast<std::size_t>(n));
        ::usleep(200);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The same text converted the ordinary way is the reference, so bytes lost or written twice
    // after a refused write would show as differing lines.
    const Conversion file = convert(input);
    EXPECT_EQ(pdfLines(piped), pdfLines(file.pdf));
}

// The earlier output stays writable while its folder accepts no new names. A program that fell
// back to overwriting the file in place would succeed and lose the earlier document if it failed
// later, so the run must be refused instead.
TEST(OutputFile, AFolderThatTakesNoNewFileIsRefusedBeforeTheEarlierOutputIsTouched) {
    struct Case {
        const char* name;
        const char* lock;    // shell words that lock the folder
        const char* unlock;  // and open it again
        bool asNobody;
    };
    // Root may write in any folder, except one made immutable; its files stay writable.
    const Case cases[] = {
        {"a folder without write access", "chmod 555 locked", "chmod 755 locked", true},
        {"an immutable folder, as root", "chattr +i locked", "chattr -i locked", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool root = ::geteuid() == 0;
        // Setting and clearing the immutable flag needs root, so that case is left out for other
        // users.
        if (!c.asNobody && !root) continue;
        const std::string folder = scratchFolder();
        writeFile(folder + "/in.txt", manyLines(2000));
        writeFile(folder + "/earlier.txt", "the earlier document\n");
        std::filesystem::create_directory(folder + "/locked");
        std::string console;
        ASSERT_EQ(shell("cd '" + folder + "' && " + binary + " earlier.txt locked/out.pdf", console), 0) << console;
        std::string before;
        ASSERT_TRUE(readFile(folder + "/locked/out.pdf", before));
        // All permissions without the three execute bits give 0666, so even the user nobody may
        // write to the file. What stands in the way is then the folder alone.
        std::filesystem::permissions(folder + "/locked/out.pdf", std::filesystem::perms::all &
                                                                     ~std::filesystem::perms::owner_exec &
                                                                     ~std::filesystem::perms::group_exec &
                                                                     ~std::filesystem::perms::others_exec);
        if (shell("cd '" + folder + "' && " + c.lock, console) != 0) {
            std::cout << "the folder cannot be locked here (" << console << "): not played\n";
            continue;
        }
        // Root is not held back by mode 555, so the run gives up root for user and group 65534.
        // When the tests already run as an ordinary user, no change is needed.
        const std::string user = c.asNobody && root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        const int status = shell("cd '" + folder + "/locked' && " + user + binary + " ../in.txt out.pdf", console);
        std::string unlocked;
        // The folder is unlocked before any check, so that a failed check cannot leave it locked.
        // The output goes into a string of its own, because console still holds the messages
        // checked below.
        shell("cd '" + folder + "' && " + c.unlock, unlocked);
        EXPECT_EQ(status, compact ? 5 : 1);
        // The full build adds a line naming the folder. The run starts inside the locked folder
        // and gives out.pdf without a path, so the folder is shown as "./".
        const std::string refusal =
            compact ? failureLine("openOutputFile", "", 5, "0006:0010")
                    : failureLine("openOutputFile", "File access denied", 5, "") +
                          "No new file can be made in the folder ./, so the earlier output is left as it was.\r\n";
        EXPECT_NE(console.find(refusal), std::string::npos) << console;
        std::string left;
        EXPECT_TRUE(readFile(folder + "/locked/out.pdf", left));
        EXPECT_EQ(left, before);
        expectReadablePdf(folder + "/locked/out.pdf", "the earlier document");
        EXPECT_EQ(namesIn(folder + "/locked"), std::set<std::string>{"out.pdf"});
    }
}

// Two kinds of loop are tried: a pair of links pointing at each other and a link pointing at
// itself. Linux reports both as error 40, which the compact build also uses as its exit status.
// The full build adds a line with the name as it was given.
TEST(OutputFile, ALoopOfSymbolicLinksIsRefused) {
    const std::string folder = scratchFolder();
    writeFile(folder + "/in.txt", "text\n");
    std::filesystem::create_symlink("b.pdf", folder + "/a.pdf");
    std::filesystem::create_symlink("a.pdf", folder + "/b.pdf");
    std::filesystem::create_symlink("self.pdf", folder + "/self.pdf");
    for (const char* name : {"a.pdf", "self.pdf"}) {
        SCOPED_TRACE(name);
        std::string console;
        const int status = shell("cd '" + folder + "' && " + binary + " in.txt " + name, console);
        EXPECT_EQ(status, compact ? 40 : 1);
        const std::string expected = compact ? failureLine("", "", 40, "0006:0010")
                                             : failureLine("openOutputFile", "I/O error 40", 40, "") + name +
                                                   " is a loop of symbolic links.\r\n";
        EXPECT_NE(console.find(expected), std::string::npos) << console;
    }
    // The links are left as they were, and no file is made beside them.
    EXPECT_EQ(std::filesystem::read_symlink(folder + "/a.pdf"), "b.pdf");
    EXPECT_EQ(std::filesystem::read_symlink(folder + "/b.pdf"), "a.pdf");
    EXPECT_EQ(std::filesystem::read_symlink(folder + "/self.pdf"), "self.pdf");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"in.txt", "a.pdf", "b.pdf", "self.pdf"}));
}

// Pipes and FIFOs cannot be replaced by a finished file the way an ordinary output can, so the
// document must go straight into them. Each case collects what arrives in got.pdf and checks it
// with qpdf.
TEST(OutputFile, OutputsThatAreNoFilesAreWrittenAsTheyAre) {
    const std::string folder = scratchFolder();
    writeFile(folder + "/in.txt", manyLines(3000));
    struct Case {
        const char* name;
        const char* command;  // run in the folder; the document is to arrive in got.pdf
    };
    const std::string run = binary + " in.txt ";
    const Case cases[] = {
        {"/dev/stdout, a pipe", "/dev/stdout 2> err.txt | cat > got.pdf"},
        {"/dev/fd/1, a pipe", "/dev/fd/1 2> err.txt | cat > got.pdf"},
        {"/proc/self/fd/1, a pipe", "/proc/self/fd/1 2> err.txt | cat > got.pdf"},
        {"a process substitution", ">(cat > got.pdf) 2> err.txt; wait $!"},
        {"a FIFO", "fifo.pdf 2> err.txt & cat fifo.pdf > got.pdf; wait $!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed so that a document from the case before cannot pass for this
        // one's. The FIFO is made anew even for cases that do not use it, as it is in the list of
        // names expected every time.
        std::filesystem::remove(folder + "/got.pdf");
        std::filesystem::remove(folder + "/fifo.pdf");
        std::string console;
        ASSERT_EQ(shell("mkfifo '" + folder + "/fifo.pdf'", console), 0) << console;
        // With pipefail a pipeline fails when the program fails, even though cat after it
        // succeeds.
        const int status = shell("cd '" + folder + "' && bash -c \"set -o pipefail; " + run + c.command + "\"", console);
        EXPECT_EQ(status, 0) << console;
        std::string errors;
        EXPECT_TRUE(readFile(folder + "/err.txt", errors));
        EXPECT_EQ(errors, "");
        expectReadablePdf(folder + "/got.pdf", "line 2999 of a text");
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{"in.txt", "err.txt", "got.pdf", "fifo.pdf"}));
    }
}

TEST(OutputFile, MessagesLeaveAPipeThatIsTheOutput) {
    // A failure's message goes to standard error when standard output is the output by any
    // name: the reader of the pipe gets no text it would take for the document.
    const std::string folder = scratchFolder();
    std::string console;
    // The input does not exist, so the run fails before there is a document to write. pipefail
    // passes on the program's status in place of cat's 0, and got.pdf shows what the reader of the
    // pipe received.
    const int status = shell("cd '" + folder + "' && bash -c \"set -o pipefail; " + binary +
                                 " missing.txt /dev/stdout 2> err.txt | cat > got.pdf\"",
                             console);
    EXPECT_EQ(status, compact ? 2 : 1);
    std::string piped;
    EXPECT_TRUE(readFile(folder + "/got.pdf", piped));
    EXPECT_EQ(piped, "");
    std::string errors;
    EXPECT_TRUE(readFile(folder + "/err.txt", errors));
    EXPECT_NE(errors.find(failureLine("openInputFile", "File not found", 2, "0004:0010")), std::string::npos) << errors;
}

TEST(OutputFile, ASocketAsStandardOutputIsWrittenThroughItsName) {
    // A socket cannot be opened again by its name in /proc: the handle itself is written.
    const std::string folder = scratchFolder();
    writeFile(folder + "/in.txt", manyLines(3000));
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pair[1], STDOUT_FILENO);
        ::close(pair[0]);
        ::close(pair[1]);
        if (::chdir(folder.c_str()) != 0) _exit(126);
        ::execl(PRESTAL_BINARY, PRESTAL_BINARY, "in.txt", "/dev/stdout", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pair[1]);
    // As with a pipe, the read loop ends only when no process holds the other end of the pair, so
    // the parent has closed its copy.
    std::string received;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(pair[0], chunk, sizeof chunk)) > 0) received.append(chunk, static_cast<std::size_t>(n));
    ::close(pair[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // qpdf needs a file, so the received bytes are saved first. got.pdf is therefore among the
    // names expected below.
    writeFile(folder + "/got.pdf", received);
    expectReadablePdf(folder + "/got.pdf", "line 2999 of a text");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"in.txt", "got.pdf"}));
}
