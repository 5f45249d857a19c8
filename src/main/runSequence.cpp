#include "runSequence.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "_StrNum_.h"
#include "commandLine.h"
#include "inputReader.h"
#include "pdfCmd/backgrounds.h"
#include "pdfCmd/colours.h"
#include "pdfCmd/docWriter.h"
#include "pdfCmd/linePrep.h"
#include "pdfCmd/outputBuffer.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/pageLayout.h"
#include "pdfCmd/settings.h"
#include "pdfCmd/styler.h"
#include "pdfCmd/terminalText.h"
#include "pdfCmd/glyphRuns.h"
#include "pdfCmd/inputInfo.h"
#include "pdfCmd/unicodeFonts.h"
#include "pdfCmd/writerJob.h"
#include "readingLoop.h"
#include "testSeams.h"

namespace prestal {

using namespace pdfCmd;

namespace {

// name, " v" + version when both are there, then " \251 " + contact (or the contact alone).
std::string identityText(std::string_view name, std::string_view version, std::string_view contact) {
    std::string text = StrNum::fitted(name);
    if (!text.empty() && !version.empty()) {
        StrNum::appendFitted(text, " v");
        StrNum::appendFitted(text, version);
    }
    if (!contact.empty()) {
        if (text.empty()) {
            text = StrNum::fitted(contact);
        } else {
            StrNum::appendFitted(text, " \\251 ");
            StrNum::appendFitted(text, contact);
        }
    }
    return text;
}

[[maybe_unused]] std::string baseName(const char* path) {
    if (path == nullptr || *path == '\0') return "prestal";
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? std::string(slash + 1) : std::string(path);
}

void reportFailure(const RunFailure& failure, const char* argv0) {
    char line[80];
    std::string message;
    if constexpr (StrNum::compactBuild) {
        std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", failure.code % 1000,
                      failure.location.segment, failure.location.offset);
        message = line;
    } else if (!failure.argument.empty()) {
        message = baseName(argv0) + ": " + failure.argument + ": " + failure.argumentRule + ".\r\n";
    } else {
        message = baseName(argv0) + ": input/output error in " + failure.location.name + "\r\n" +
                  reasonText(failure) + ".\r\n";
        if (!failure.detail.empty()) message += failure.detail + "\r\n";
    }
    try {
        writeConsole(message, where::printFailure);
    } catch (const RunFailure&) {
        // Nowhere left to report to; the exit status still tells.
    }
}

}  // namespace

void prepareDocument() {
    computePageGeometry();
    resetPages();
    activeTextOptions = textOptions;
    // Unicode text shows what WinAnsi (or MacRoman, with /EM) holds through the base font.
    if (extraOptions.utf8 != 0 && encodingKind != 1) encodingKind = 2;
    pdfDocInfo.title = docInfo.title;
    pdfDocInfo.subject = docInfo.subject;
    pdfDocInfo.author = docInfo.author;
    pdfDocInfo.keywords = docInfo.keywords;
    pdfDocInfo.creator = extraOptions.creatorGiven ? docInfo.creator : identityText(libraryName, libraryVersion, libraryMaker);
    pdfDocInfo.producer = extraOptions.producerGiven ? docInfo.producer : identityText(programName, programVersion, authorContact);
}

namespace {

// The state of a conversion by how long it lasts. Every module keeps its own; these say which
// group each belongs to, and put a group back to its start-up state in one call.

// For the document: the output and its objects, the pages and the outline, the embedded fonts
// and the glyph runs shown, and the style and colours carried from line to line and page to page.
void resetDocumentState() {
    // The writer first: its thread may still be storing a block through writeCall.
    resetWriter();
    resetPages();
    resetLinePrep();
    resetStyler();
    resetColours();
    resetTerminalColours();
    unicodeFonts::reset();
    resetGlyphRuns();
}

// For the input: the reader with its block and the line it is on, and what names the input.
void resetInputState() {
    input::close();
    startDirectiveLine();
    resetInputInfo();
}

// For the page: the terminal text's backgrounds drawn on it.
void resetPageState() { backgrounds::reset(); }

}  // namespace

void resetConversionState() {
    resetDocumentState();
    resetInputState();
    resetPageState();
    resetSettings();
    setMessagesToStandardError(false);
}

void resetProgramState() {
    resetConversionState();
    input::reset();
    // The seams of testSeams.h (the reader's own two went back with input::reset).
    setLinePartsForTesting(0, 0);
    pdfCmd::writeCall = ::write;
    pdfCmd::threadStartsFailForTesting = false;
    pdfCmd::unnamedFilesFailForTesting = false;
    pdfCmd::setClockForTesting(0);
    resetWriterThread();
}

int runSequence(int argc, char** argv) {
    // Where the run is, for a message when memory runs out.
    CodeLocation phase = where::readInput;
    // Every run starts from the start-up state: nothing of a conversion before it carries over.
    resetConversionState();
    try {
        programName = "prestal";
        programVersion = "0.940";
        authorContact = defaultAuthorContact;
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        setMessagesToStandardError(args.size() >= 2 && sameAsStandardOutput(StrNum::fitted(args[1])));
        readCommandLine(args);
        readEnvironment();
        input::open(StrNum::fitted(args[0]));
        input::refuseAsOutput(StrNum::fitted(args[1]));
        currentInput.name = StrNum::fitted(args[0]);
        currentInput.index = 1;
        currentInput.modified = input::modifiedTime();
        if (extraOptions.utf8 != 0) unicodeFonts::checkAskedFont();
        phase = where::openOutputFile;
        openOutputFile(StrNum::fitted(args[1]));
        if (docInfo.title.empty()) docInfo.title = StrNum::fitted(args[0]);
        prepareDocument();
        phase = where::writeBytes;
        beginDocument();
        phase = where::readInput;
        convertInput();
        phase = where::closeOutputFile;
        finishDocument();
        if (const std::size_t missing = unicodeFonts::charactersWithoutFont(); missing > 0) {
            writeNotice(baseName(argc > 0 ? argv[0] : nullptr) + ": " + StrNum::numberText(missing) +
                        (missing == 1 ? " character is" : " different characters are") +
                        " in no font of the machine, drawn as a box\n");
        }
        return 0;
    } catch (const RunEnded& ended) {
        return ended.status;
    } catch (const RunFailure& failure) {
        discardOutput();
        reportFailure(failure, argc > 0 ? argv[0] : nullptr);
        return StrNum::compactBuild ? failure.code : 1;
    } catch (const std::bad_alloc&) {
        // Out of memory (a line without word wrap larger than the memory, in practice): reported
        // as the system's own error, like any other, and never as a crash, where it happened.
        const RunFailure failure{ENOMEM, phase, true};
        discardOutput();
        reportFailure(failure, argc > 0 ? argv[0] : nullptr);
        return StrNum::compactBuild ? failure.code : 1;
    }
}

}  // namespace prestal
