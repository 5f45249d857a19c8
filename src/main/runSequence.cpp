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
#include "inputSequence.h"
#include "pdfCmd/backgrounds.h"
#include "pdfCmd/colours.h"
#include "pdfCmd/complexText.h"
#include "pdfCmd/docWriter.h"
#include "pdfCmd/linePrep.h"
#include "pdfCmd/outputBuffer.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/pageFurniture.h"
#include "pdfCmd/pageLayout.h"
#include "pdfCmd/settings.h"
#include "pdfCmd/styler.h"
#include "pdfCmd/terminalText.h"
#include "pdfCmd/glyphRuns.h"
#include "pdfCmd/gutterMarks.h"
#include "pdfCmd/inputInfo.h"
#include "pdfCmd/pageFurniture.h"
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
// and the glyph runs shown, the shaper's faces and buffers.
void resetDocumentState() {
    // The writer first: its thread may still be storing a block through writeCall.
    resetWriter();
    resetPages();
    resetHeaders();
    resetGutterMarks();
    resetLinePrep();
    unicodeFonts::reset();
    resetGlyphRuns();
    resetComplexText();
}

// For the input: the reader with its block and the line it is on, what names the input, and the
// style and colours carried from line to line and page to page (a tag or colour one file leaves
// open does not colour the next, which begins on a sheet of its own).
void resetInputState() {
    input::close();
    startDirectiveLine();
    resetInputInfo();
    resetStyler();
    resetColours();
    resetTerminalColours();
}

// For the page: the terminal text's backgrounds drawn on it.
void resetPageState() { backgrounds::reset(); }

// Opens the next of several inputs as input::open does, naming it in a failure; a file of a
// folder that is not text (or is the output itself) is passed over, the first named on standard
// error. False after the last.
[[maybe_unused]] bool openNextInput(std::string& name, const std::string& outputName, const char* argv0) {
    bool walked = false;
    while (inputs::next(name, walked)) {
        input::open(name, true);
        if (!walked) {
            input::refuseAsOutput(outputName);
            return true;
        }
        if (input::sameFileAs(outputName)) continue;
        if (input::firstBlockIsText()) return true;
        writeNotice(baseName(argv0) + ": " + name + ": not text (a NUL byte), skipped\n");
    }
    return false;
}

// What names the input just opened, the `index`th of the document.
void nameInput(const std::string& name, uint32_t index) {
    currentInput.name = name;
    currentInput.index = index;
    currentInput.modified = input::modifiedTime();
}

}  // namespace

void resetConversionState() {
    resetDocumentState();
    resetInputState();
    resetPageState();
    resetSettings();
    inputs::reset();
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
        const char* const argv0 = argc > 0 ? argv[0] : nullptr;
        const std::string outputName = StrNum::fitted(args[1]);
        std::string name = StrNum::fitted(args[0]);
        bool several = false;
        if constexpr (!StrNum::compactBuild) {
            std::vector<std::string> names{name};
            names.insert(names.end(), furtherInputs.begin(), furtherInputs.end());
            inputs::start(std::move(names));
            several = extraOptions.severalInputs = inputs::maybeSeveral();
            if (several && !openNextInput(name, outputName, argv0)) {
                failAbout(errFileNotFound, where::openInputFile, StrNum::fitted(args[0]) + ": no input in it");
            }
        }
        if (!several) {
            input::open(name);
            input::refuseAsOutput(outputName);
        }
        nameInput(name, 1);
        if (extraOptions.utf8 != 0) unicodeFonts::checkAskedFont();
        phase = where::openOutputFile;
        openOutputFile(outputName);
        if (docInfo.title.empty()) docInfo.title = StrNum::fitted(args[0]);
        prepareDocument();
        phase = where::writeBytes;
        beginDocument();
        phase = where::readInput;
        beginInputFurniture();
        convertInput();
        endInputFurniture();
        if constexpr (!StrNum::compactBuild) {
            // Each further input on a new sheet (the last one's pages are ended), with what lasts
            // for an input started again and the rest of the document carried on.
            for (uint32_t index = 2; several; ++index) {
                const pdf_inputInfoType ended = currentInput;
                resetInputState();
                if (!openNextInput(name, outputName, argv0)) {
                    currentInput = ended;  // the last input's outline entry is written at the end
                    break;
                }
                writeInputOutline(ended, true);
                nameInput(name, index);
                beginInputFurniture();
                convertInput();
                endInputFurniture();
            }
        }
        phase = where::closeOutputFile;
        finishDocument();
        if (const std::size_t missing = unicodeFonts::charactersWithoutFont(); missing > 0) {
            writeNotice(baseName(argv0) + ": " + StrNum::numberText(missing) +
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
