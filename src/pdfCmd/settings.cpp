/*
 * Holds the global settings with their start-up values, and turns failures into exceptions and
 * texts. resetSettings restores the globals between runs and, outside the compact build, is also
 * what first gives headerParts its texts. The fail functions all throw RunFailure; failSystem
 * first asks errorCodeFor whether the system error has a reason code, and reasonText later words
 * the result.
 */
#include "settings.h"

#include <cerrno>
#include <utility>

namespace pdfCmd {

// Width and height are in points, 72 to the inch: 612 by 792 is 8.5 by 11 inches. The order must
// stay that of the list in the header.
const pdf_paperSizeType paperSizes[paperSizeCount] = {
    {612, 792}, {595, 842}, {842, 1190}, {612, 1008}, {499, 708}, {459, 649}, {595, 792},
};

// The fourteen standard PDF fonts. The first entry is the default of fontName, here and in
// resetSettings, so moving it changes the default font.
const char* const standardFonts[14] = {
    "Courier",   "Courier-Bold",     "Courier-Oblique",       "Courier-BoldOblique", "Helvetica",
    "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Symbol",   "Times-Roman",
    "Times-Bold", "Times-Italic",    "Times-BoldItalic",      "ZapfDingbats",
};

pdf_textOptionsType textOptions;
pdf_textOptionsType activeTextOptions;
pdf_docInfoType docInfo;
pdf_docInfoType pdfDocInfo;
pdf_pageLayoutType pageLayout;

std::string fontName = standardFonts[0];
uint8_t fontKind = 0;
uint8_t encodingKind = 0;
uint8_t declareAllChars = 0;
uint8_t stylerEnabled = 0;
uint8_t symbolsEnabled = 0;
uint8_t pageMode = 0;
pdf_extraOptionsType extraOptions;
std::string unicodeFontName;
std::vector<std::string> furtherInputs;
std::string headerParts[3];
uint16_t viewerFlags = 0;
std::string pageTitle;
uint8_t landscape = 0;

std::string programName;
std::string programVersion;
std::string authorContact;
const char* const libraryName = "Ombrel";
const char* const libraryVersion = "0.940";
const char* const libraryMaker = "Corvale";
const char* const pdfVersion = "1.2";
const char* const defaultAuthorContact = "prestal@example.org";

// Works on the name alone: Type 1 names take a "-" suffix and TrueType names a "," suffix.
// "Helvetica" gives "Helvetica-Bold", or "Helvetica,Bold" as TrueType. An empty result makes
// headerFontIndex fall back to the base font unless the text is styled.
std::string boldFaceOfBase() {
    const std::string_view name = fontName;
    const bool trueType = fontKind == 1;
    const auto endsWith = [&](std::string_view end) {
        return name.size() >= end.size() && name.substr(name.size() - end.size()) == end;
    };
    if (name == "Symbol" || name == "ZapfDingbats") return {};
    // Must come before the suffix is added, or "Courier-Bold" would become "Courier-Bold-Bold".
    if (endsWith("Bold") || endsWith("BoldOblique") || endsWith("BoldItalic")) return {};
    // The Times names do not follow the suffix rule: the last line would make "Times-Roman-Bold",
    // which is no standard font.
    if (name == "Times-Roman") return "Times-Bold";
    if (name == "Times-Italic") return "Times-BoldItalic";
    // Cuts the 8 characters of "-Oblique", so "Courier-Oblique" gives "Courier-BoldOblique". The
    // TrueType line below cuts the 7 of ",Italic" in the same way.
    if (!trueType && endsWith("-Oblique")) return std::string(name.substr(0, name.size() - 8)) + "-BoldOblique";
    if (trueType && endsWith(",Italic")) return std::string(name.substr(0, name.size() - 7)) + ",BoldItalic";
    return std::string(name) + (trueType ? ",Bold" : "-Bold");
}

// Assigning {} brings back the member defaults of the structs, such as a tabSize of 8 and a paper
// of 612 by 792, not plain zeros. A setting added as a global of its own needs a line here, or its
// value carries over into the next run.
void resetSettings() {
    textOptions = {};
    activeTextOptions = {};
    docInfo = {};
    pdfDocInfo = {};
    pageLayout = {};
    fontName = standardFonts[0];
    fontKind = 0;
    encodingKind = 0;
    declareAllChars = 0;
    stylerEnabled = 0;
    symbolsEnabled = 0;
    pageMode = 0;
    viewerFlags = 0;
    pageTitle.clear();
    landscape = 0;
    // The compact build never sets the newer options: never written, they stay constant there,
    // and the code for them falls away from the compact program.
    if constexpr (!StrNum::compactBuild) {
        extraOptions = {};
        unicodeFontName.clear();
        furtherInputs.clear();
        headerParts[0] = "{file}";
        headerParts[1] = "{date} {time}";
        headerParts[2] = "Page {page} of {pages}";
    }
    programName.clear();
    programVersion.clear();
    authorContact.clear();
}

void failRun(int code, CodeLocation location) { throw RunFailure{code, location}; }

// The argument and the rule are copied into strings, because the exception outlives the views'
// callers as the stack unwinds.
void failArgument(int code, std::string_view argument, std::string_view rule) {
    throw RunFailure{code, where::readCommandLine, false, std::string(argument), std::string(rule)};
}

void failAbout(int code, CodeLocation location, std::string detail, bool systemNumber) {
    // The two argument texts stay empty here, which marks the failure as not being about a
    // command-line argument.
    RunFailure failure{code, location, systemNumber};
    failure.detail = std::move(detail);
    throw failure;
}

// ENOSPC becomes errDiskFull and goes out through failRun. EIO has no reason code, so its own
// number is thrown with systemNumber set.
void failSystem(int systemError, CodeLocation location) {
    const int code = errorCodeFor(systemError);
    if (code == 0) throw RunFailure{systemError, location, true};
    failRun(code, location);
}

// Several system errors share one reason code, so the original number is lost once a code is
// found. 0 can mean "none" because no reason code is 0.
int errorCodeFor(int systemError) {
    switch (systemError) {
        case ENOENT:
        case ENOTDIR:
            return errFileNotFound;
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ:
            return errInvalidFilename;
        case EMFILE:
        case ENFILE:
            return errTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return errAccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return errDiskFull;
        default:
            return 0;
    }
}

std::string reasonText(const RunFailure& failure) {
    // Must be tested before the switch, because the two number ranges overlap: EIO is 5 on Linux,
    // and so is errAccessDenied. Without the flag it would read "File access denied" instead of
    // "I/O error 5".
    if (failure.systemNumber) return "I/O error " + std::to_string(failure.code);
    switch (failure.code) {
        case errFileNotFound:
            return "File not found";
        case errInvalidFilename:
            return "Invalid filename";
        case errTooManyOpenFiles:
            return "Too many open files";
        case errAccessDenied:
            return "File access denied";
        case errReadBeyondEnd:
            return "Read beyond end of file";
        case errDiskFull:
            return "Disk full";
        case errInvalidNumber:
            return "Invalid numeric input";
        case errNotAFont:
            return "Not a usable TrueType font";
        case errNoFontFound:
            return "No font found";
        case errFontNotSubset:
            return "Font not subset";
        case errLibraryNotLoaded:
            return "Library not loaded";
        // A reason code without a case above is still reported, by its bare number.
        default:
            return "I/O error " + std::to_string(failure.code);
    }
}

}  // namespace pdfCmd
