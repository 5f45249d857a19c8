#include "commandLine.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "_StrNum_.h"
#include "pdfCmd/docWriter.h"
#include "pdfCmd/pageLayout.h"
#include "pdfCmd/runningHeader.h"
#include "pdfCmd/settings.h"
#include "pdfCmd/unicodeFonts.h"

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
    if (is("/HT")) {
        extraOptions.tabStops = 1;
    } else if (is("/H")) {
        extraOptions.runningHeader = 1;
    } else if (begins("/HL") || begins("/HC") || begins("/HR")) {
        std::string text = textAfter(typed, 3);
        // A field misspelt would show as text on every sheet: refused before anything is written.
        if (const std::string_view unknown = unknownHeaderField(text); !unknown.empty()) {
            failArgument(errInvalidNumber, typed,
                         "the header knows the fields {file} {base} {date} {time} {page} {pages} {sheet} {sheets}, not " +
                             std::string(unknown));
        }
        headerParts[current[2] == 'L' ? 0 : current[2] == 'C' ? 1 : 2] = std::move(text);
        extraOptions.runningHeader = 1;
    } else if (is("/PN")) {
        extraOptions.pageNumbers = 1;
    } else if (is("/NUM")) {
        extraOptions.lineNumbers = 1;
    } else if (is("/NUMX")) {
        extraOptions.lineNumbers = 1;
        extraOptions.drawnNumbers = 1;
    } else if (is("/ANSI")) {
        extraOptions.terminalText = 1;
    } else if (is("/Z")) {
        extraOptions.compression = 1;  // libdeflate's fastest
    } else if (begins("/Z")) {
        if (current.size() != 3 || current[2] < '1' || current[2] > '9') {
            failArgument(errInvalidNumber, typed, "/Z takes a compression level from 1 to 9");
        }
        extraOptions.compression = static_cast<uint8_t>(current[2] - '0');
    } else if (is("/UTF8")) {
        extraOptions.utf8 = 1;
    } else if (begins("/UF")) {
        unicodeFontName = textAfter(typed, 3);
        // A name the text could take no glyph from is refused now, not found missing half-way
        // through the document; "/UF" alone names no font.
        if (!unicodeFontName.empty() && !unicodeFonts::usableFont(unicodeFontName)) {
            failArgument(errFileNotFound, typed, "/UF takes a TrueType font file or a font family of this machine");
        }
    } else if (is("/FWIN")) {
        pageMode = 3;
    } else if (begins("/L") && current.size() > 2 && current[2] >= '0' && current[2] <= '9') {
        // "/L" alone is landscape; "/L0" asks for nothing.
        uint32_t lines = 0;
        const auto [end, error] = std::from_chars(current.data() + 2, current.data() + current.size(), lines);
        if (error != std::errc() || end != current.data() + current.size() || lines > 65535) {
            failArgument(errInvalidNumber, typed,
                         "/L takes a number of lines to a cell from 1 to 65535 (0: as the font gives)");
        }
        extraOptions.linesPerCell = static_cast<uint16_t>(lines);
    } else if (begins("/I")) {
        // Another input after the first; a name of its own is needed ("/I" alone names none).
        if (current.size() == 2) failArgument(errInvalidFilename, typed, "/I takes the name of another input");
        furtherInputs.push_back(textAfter(typed, 2));
    } else if (is("/WM")) {
        extraOptions.wrapMarks = 1;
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

void readEnvironment() {
    if constexpr (!StrNum::compactBuild) {
        const char* const value = std::getenv("SOURCE_DATE_EPOCH");
        if (value == nullptr) return;
        // Digits alone, as "date +%s" prints them: no sign, blank or fraction; the PDF date has
        // four digits for the year.
        constexpr int64_t latest = 253402300799;
        const std::string_view text(value);
        int64_t seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (text.empty() || text[0] < '0' || text[0] > '9' || error != std::errc() || end != text.data() + text.size() ||
            seconds > latest) {
            failArgument(errInvalidNumber, "SOURCE_DATE_EPOCH=" + StrNum::fitted(text),
                         "SOURCE_DATE_EPOCH takes the seconds since 1970-01-01 00:00 UTC, a whole number from 0 to "
                         "253402300799");
        }
        setSourceDate(seconds);
    }
}

bool namesAnOption(std::string_view argument) {
    const std::string name = StrNum::upperCaseText(argument);
    // A name with a folder after the root ("/tmp/a.pdf") is a path, whatever it begins with.
    if (name.size() < 2 || name[0] != '/' || name.find('/', 1) != std::string::npos) return false;
    // The options as they are written alone; for those that take a text ("/F", "/DT") only the
    // bare name, since "/Fonts.pdf" is as likely a file as a font.
    static constexpr std::string_view whole[] = {
        "/?",   "/FF",  "/FF0", "/TT",   "/PS1", "/EN",   "/EW",   "/EM", "/WW",  "/L",  "/S",   "/A4",
        "/8X11", "/A3", "/LEGAL", "/B5", "/C5",  "/PB",   "/PBS",  "/CB", "/ASC", "/CWIN", "/OUTL", "/FITW",
        "/THUM", "/FWIN", "/F",  "/DT",  "/DS",  "/DA",   "/DK",   "/DC", "/DP",  "/PT",  "/HT",  "/PN",
        "/NUM", "/NUMX", "/ANSI", "/UTF8", "/UF", "/Z", "/H", "/HL", "/HC", "/HR", "/I", "/WM"};
    // The options that take a number: the name and digits.
    static constexpr std::string_view numbered[] = {"/BDP", "/C", "/R", "/X", "/Y", "/S", "/T", "/L", "/Z"};
    if (std::find(std::begin(whole), std::end(whole), name) != std::end(whole)) return true;
    return std::any_of(std::begin(numbered), std::end(numbered), [&](std::string_view option) {
        return startsWith(name, option) &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(option.size()), name.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    });
}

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
    // The full build's own options follow the screen as it always was.
    static constexpr std::string_view fullBuildLines[] = {
        "  /HT        TAB moves to the next tab stop (a multiple of /T)",
        "  /PN        Page N of M in the bottom margin of every sheet",
        "  /H         a header on every sheet: the input's name, its time, Page N of M",
        "  /HL/HC/HR<text> the header's left, centre, right: {file} {base} {date} {time}",
        "             {page} {pages} (within the input) {sheet} {sheets} (the document)",
        "  /NUM       number the input lines",
        "  /NUMX      /NUM with the numbers drawn, left out of copied text",
        "  /ANSI      terminal text: escape sequences and overstrike as style and colour",
        "  /L<lines>  lines per text cell, 1 to 65535 (/L0: as the font gives)",
        "  /UTF8      the text is UTF-8; fonts of this machine embedded where needed",
        "  /UF<font>  with /UTF8: a TrueType font file or family tried first",
        "  /Z /Z1-9   compress every stream (1 fastest, 9 smallest; /Z is /Z1)",
        "  /I<name>   another input, on a new sheet; @<list> (@-: stdin) and folders give many",
        "  /WM        with /WW: an arrow ends each line the wrap cuts; with /NUM, + numbers its rest",
        "",
    };
    std::string screen;
    for (const std::string& line : lines) {
        screen += line;
        screen += "\r\n";
    }
    if constexpr (!StrNum::compactBuild) {
        for (const std::string_view line : fullBuildLines) {
            screen += line;
            screen += "\r\n";
        }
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
    // A file name that is an option was almost surely meant as one, with a file name missing in
    // front of it: without this, "prestal in.txt /WW out.pdf" writes a file /WW in the root.
    if (namesAnOption(StrNum::fitted(args[0]))) {
        failArgument(errInvalidFilename, StrNum::fitted(args[0]),
                     "an option in place of the input file name (the two file names come first)");
    }
    if (namesAnOption(StrNum::fitted(args[1]))) {
        failArgument(errInvalidFilename, StrNum::fitted(args[1]),
                     "an option in place of the output file name (the two file names come first)");
    }
    // The marks show where the wrap cut: without it they would silently show nothing.
    if (extraOptions.wrapMarks != 0 && textOptions.wordWrap == 0) {
        failArgument(errInvalidNumber, "/WM", "/WM marks the lines the word wrap cuts, and needs /WW");
    }
    if (landscape != 0) std::swap(pageLayout.paperWidth, pageLayout.paperHeight);
}

}  // namespace prestal
