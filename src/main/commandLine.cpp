#include "commandLine.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "_StrNum_.h"
#include "pdfCmd/pageLayout.h"
#include "pdfCmd/settings.h"

namespace prestal {

using namespace pdfCmd;

namespace {

// Messages go to standard output, or to standard error when the PDF itself goes there.
bool pdfToStandardOutput = false;

}  // namespace

void setMessagesToStandardError(bool toError) { pdfToStandardOutput = toError; }

void writeConsole(std::string_view text, CodeLocation location) {
    const int fd = pdfToStandardOutput ? STDERR_FILENO : STDOUT_FILENO;
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd ready = {fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        if (n <= 0) failSystem(n < 0 ? errno : ENOSPC, location);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void writeNotice(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

namespace {

void setPaper(int entry) {
    pageLayout.paperWidth = paperSizes[entry].width;
    pageLayout.paperHeight = paperSizes[entry].height;
}

uint16_t numberAfter(const std::string& typed, std::size_t skip) {
    const std::string_view rest = typed.size() > skip ? std::string_view(typed).substr(skip) : std::string_view();
    return static_cast<uint16_t>(static_cast<uint32_t>(StrNum::textToNumber(rest)));
}

std::string textAfter(const std::string& typed, std::size_t skip) {
    return typed.size() > skip ? typed.substr(skip) : std::string();
}

bool startsWith(const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The options only the full build has; true when one applied.
bool applyFullBuildOption(const std::string& current, const std::string& typed) {
    const auto is = [&](std::string_view text) { return current == text; };
    const auto begins = [&](std::string_view text) { return startsWith(current, text); };
    const auto numberFollows = [&](std::size_t at) {
        return current.size() > at && std::all_of(current.begin() + static_cast<std::ptrdiff_t>(at), current.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
    };
    if (is("/HT")) {
        extraOptions.tabStops = 1;
    } else if (is("/PN")) {
        extraOptions.pageNumbers = 1;
    } else if (is("/NUM")) {
        extraOptions.lineNumbers = 1;
    } else if (is("/ANSI")) {
        extraOptions.terminalText = 1;
    } else if (is("/Z")) {
        extraOptions.compression = 1;  // libdeflate's fastest
    } else if (current.size() == 3 && begins("/Z") && current[2] >= '1' && current[2] <= '9') {
        extraOptions.compression = static_cast<uint8_t>(current[2] - '0');
    } else if (is("/UTF8")) {
        extraOptions.utf8 = 1;
    } else if (begins("/UF")) {
        unicodeFontName = textAfter(typed, 3);
    } else if (is("/FWIN")) {
        pageMode = 3;
    } else if (begins("/L") && numberFollows(2)) {
        // "/L" alone is landscape; "/L0" asks for nothing.
        extraOptions.linesPerCell = numberAfter(typed, 2);
    } else if (begins("/DC")) {
        docInfo.creator = textAfter(typed, 3);
        extraOptions.creatorGiven = true;
    } else if (begins("/DP")) {
        docInfo.producer = textAfter(typed, 3);
        extraOptions.producerGiven = true;
    } else {
        return false;
    }
    return true;
}

// The option tests, in their fixed order; the first that matches applies. `current` is the
// argument in upper case, `typed` as it was typed (values keep their case).
void applyOption(const std::string& current, const std::string& typed) {
    const auto is = [&](std::string_view text) { return current == text; };
    const auto begins = [&](std::string_view text) { return startsWith(current, text); };

    // The full build's own options, tested first: "/FWIN" would otherwise name a font. The
    // compact build knows none of them.
    if (!StrNum::compactBuild && applyFullBuildOption(current, typed)) return;

    if (is("/FF")) {
        textOptions.formFeed = 1;
    } else if (is("/FF0")) {
        textOptions.formFeed = 0;
    } else if (is("/TT")) {
        fontKind = 1;
    } else if (is("/PS1")) {
        fontKind = 0;
    } else if (is("/EN")) {
        encodingKind = 0;
    } else if (is("/EW")) {
        encodingKind = 2;
    } else if (is("/EM")) {
        encodingKind = 1;
    } else if (is("/WW")) {
        textOptions.wordWrap = 1;
    } else if (is("/L")) {
        landscape = 1;
    } else if (is("/S")) {
        stylerEnabled = 1;
        symbolsEnabled = 1;
    } else if (is("/A4")) {
        setPaper(1);
    } else if (is("/8X11")) {
        setPaper(6);
    } else if (is("/A3")) {
        setPaper(2);
    } else if (is("/LEGAL")) {
        setPaper(3);
    } else if (is("/B5")) {
        setPaper(4);
    } else if (is("/C5")) {
        setPaper(5);
    } else if (is("/PB")) {
        pageLayout.borderMode = 2;
    } else if (is("/PBS")) {
        pageLayout.borderMode = 1;
    } else if (is("/CB")) {
        pageLayout.columnBorder = 1;
    } else if (begins("/BDP")) {
        if (typed.size() >= 5 && typed[4] >= '1' && typed[4] <= '6') {
            pageLayout.dashPattern = static_cast<uint8_t>(typed[4] - '0');
        }
    } else if (begins("/ASC")) {
        declareAllChars = 1;
    } else if (begins("/CWIN")) {
        viewerFlags = 16;
    } else if (begins("/C")) {
        pageLayout.columns = numberAfter(typed, 2);
    } else if (begins("/R")) {
        pageLayout.rows = numberAfter(typed, 2);
    } else if (begins("/X")) {
        pageLayout.paperWidth = numberAfter(typed, 2);
        if (pageLayout.paperWidth < 72) pageLayout.paperWidth = 72;
    } else if (begins("/Y")) {
        pageLayout.paperHeight = numberAfter(typed, 2);
        if (pageLayout.paperHeight < 72) pageLayout.paperHeight = 72;
    } else if (begins("/OUTL")) {
        pageMode = 1;
    } else if (begins("/FITW")) {
        viewerFlags = 8;
    } else if (begins("/THUM")) {
        pageMode = 2;
    } else if (begins("/F")) {
        fontName = textAfter(typed, 2);
    } else if (begins("/S")) {
        pageLayout.fontSize = numberAfter(typed, 2);
    } else if (begins("/T")) {
        textOptions.tabSize = numberAfter(typed, 2);
        if (textOptions.tabSize == 0) textOptions.tabSize = 1;
    } else if (begins("/DT")) {
        docInfo.title = textAfter(typed, 3);
    } else if (begins("/DS")) {
        docInfo.subject = textAfter(typed, 3);
    } else if (begins("/DA")) {
        docInfo.author = textAfter(typed, 3);
    } else if (begins("/DK")) {
        docInfo.keywords = textAfter(typed, 3);
    } else if (begins("/PT")) {
        pageTitle = textAfter(typed, 3);
    }
}

}  // namespace

void printUsage() {
    const std::string banner = programName + " v" + programVersion + " - text to PDF converter, " + libraryName +
                               " v" + libraryVersion + " by " + libraryMaker;
    const std::string lines[] = {
        "",
        banner,
        "----------------------------------------------------------",
        "Syntax: PRESTAL.EXE [input_file] [pdf_filehandle] [options]  ",
        "Sample: PRESTAL readme.txt readme.pdf                     ",
        "  /?         show this message",
        "  /F<font>   use PostScript <font> (must be in standard 14, default: Courier)",
        "  /S<size>   use font at given pointsize (default " + StrNum::numberText(pageLayout.fontSize) + ")",
        "  /L<lines>  lines per page (default 60 or auto-detection)",
        "  /T<spaces> spaces per TAB character (default 8)",
        "  /FF  /FF0  ignore formfeed characters (^L)",
        "  /PS1 /TT   PostScript Type 1 or TrueType Font (default to PS1)",
        "  /A4/A3/LEGAL/B5/C5/8x11 use A4/A3/LEGAL/B5/C5/8x11 paper (default Letter)",
        "  /X<width>  independent paper width in points",
        "  /Y<height> independent paper height in points",
        "  /WW        Word Wrap (default=<no>)",
        "  /C<columns> change the number of columns (default=1)",
        "  /R<rows>   change the number of rows (default=1)",
        "  /L         landscape mode",
        "  /EM/EW/EN  Encoding Type : MacRoman/WinAnsi/NoEncoding",
        "  /ASC       Force ASCII characters declaration (0-255)",
        "  /S         PDF Styler (Font/Color/SymbolicFont) Enable",
        "  /OUTL/FITW/CWIN/FWIN/THUM Use Outline/FitWdw/CenterWdw/FullScreen/Thumbs",
        "  /PB/PBS/CB/BDP1-6  Page Border / Page Splitter / Column Border / Dash Pattern",
        "  /dt/ds/da/dk Document Info. - Title Subject Author Keywords",
        "  /dc/dp       Document Info. - Creator Producer",
        "  /pt          Page Title on each page",
        "",
    };
    std::string screen;
    for (const std::string& line : lines) {
        screen += line;
        screen += "\r\n";
    }
    writeConsole(screen, where::printUsage);
}

void readCommandLine(const std::vector<std::string>& args) {
    std::size_t counter = 0;
    do {
        ++counter;
        const std::string typed = args.size() < 2 ? std::string("/?") : StrNum::fitted(args[counter - 1]);
        const std::string current = StrNum::upperCaseText(typed);
        if (current == "/?") {
            printUsage();
            throw RunEnded{1};
        }
        // The two file names are never options: on this system every absolute path begins with
        // "/", and /tmp/in.txt must not become a tab size.
        if (counter >= 3) applyOption(current, typed);
    } while (counter < args.size());
    if (landscape != 0) std::swap(pageLayout.paperWidth, pageLayout.paperHeight);
}

}  // namespace prestal
