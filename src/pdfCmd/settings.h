// Conversion settings, identity texts and the one way a run ends on failure.
//
// The settings are plain globals: the start-up defaults and the command line write them,
// prepareDocument derives the page geometry and fills the two working copies, and from then on
// the conversion only reads them. resetSettings puts them back for the next run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../_StrNum_.h"

namespace pdfCmd {

struct pdf_textOptionsType {
    uint8_t formFeed = 1;  // a form feed ends the current text cell (0: form feeds are dropped)
    uint8_t wordWrap = 0;  // lines longer than the cell are split
    uint16_t tabSize = 8;  // blanks that replace a tab; never 0 after the command line
};

/// The six texts of the document information dictionary, in the order they are written.
struct pdf_docInfoType {
    std::string title;
    std::string subject;
    std::string author;
    std::string keywords;
    std::string creator;
    std::string producer;
};

struct pdf_paperSizeType {
    uint16_t width;
    uint16_t height;
};

/// One text cell of the page grid; all values in points.
struct pdf_cellType {
    uint16_t bottom = 0;
    uint16_t top = 0;  // the first line of the cell hangs one leading below it
    uint16_t left = 0;
    uint16_t right = 0;
    uint16_t width = 0;         // right - left + 1
    uint16_t height = 0;        // top - bottom + 1
    uint16_t charsPerLine = 0;  // the word-wrap width: 11.5 characters per inch at size 10, fitted to the size
};

inline constexpr int maxColumns = 8;
inline constexpr int maxRows = 4;

/// The page layout: settings fields, and the geometry computePageGeometry derives from them.
struct pdf_pageLayoutType {
    uint16_t paperWidth = 612;
    uint16_t paperHeight = 792;
    uint16_t marginBottom = 36;
    uint16_t marginTop = 36;
    uint16_t marginLeft = 18;
    uint16_t marginRight = 18;
    uint8_t borderMode = 0;    // 0 none, 1 page splitter, 2 page border
    uint8_t columnBorder = 0;  // a border around every cell
    uint8_t dashPattern = 0;   // 0..6
    uint16_t insetBottom = 3;
    uint16_t insetTop = 3;
    uint16_t insetLeft = 3;
    uint16_t insetRight = 3;
    uint16_t columnGap = 4;
    uint16_t rowGap = 4;
    uint16_t columns = 1;
    uint16_t rows = 1;
    uint16_t titleFontSize = 10;
    uint16_t fontSize = 10;
    uint16_t titleLeading = 0;
    uint16_t leading = 0;
    uint16_t areaCharsPerLine = 0;
    uint16_t areaBottom = 0;
    uint16_t areaTop = 0;
    uint16_t areaLeft = 0;
    uint16_t areaRight = 0;
    uint16_t areaWidth = 0;
    uint16_t areaHeight = 0;
    pdf_cellType cells[maxColumns + 1][maxRows + 1];  // indexed [1..8][1..4]
};

inline constexpr int paperSizeCount = 7;
/// Letter, A4, A3, Legal, B5, C5, 8 by 11.
extern const pdf_paperSizeType paperSizes[paperSizeCount];

extern const char* const standardFonts[14];

extern pdf_textOptionsType textOptions;        // as the command line set it
extern pdf_textOptionsType activeTextOptions;  // what the conversion reads
extern pdf_docInfoType docInfo;                // as the command line supplied it
extern pdf_docInfoType pdfDocInfo;             // what is written into the document
extern pdf_pageLayoutType pageLayout;

extern std::string fontName;
extern uint8_t fontKind;         // 0 Type 1, 1 TrueType
extern uint8_t encodingKind;     // 0 none, 1 MacRoman, 2 WinAnsi
extern uint8_t declareAllChars;  // declare the character codes 0 to 255
extern uint8_t stylerEnabled;    // "<" may open a style or colour tag
extern uint8_t symbolsEnabled;   // symbol tags are interpreted
extern uint8_t pageMode;         // 0 none, 1 UseOutlines, 2 UseThumbs, 3 FullScreen
extern uint16_t viewerFlags;     // 0 none, 8 FitWindow, 16 CenterWindow
extern std::string pageTitle;
extern uint8_t landscape;

/// The full build's options beyond the base set (the compact build never sets them).
struct pdf_extraOptionsType {
    uint8_t tabStops = 0;       // /HT: a tab moves to the next tab stop
    uint8_t pageNumbers = 0;    // /PN: "Page N of M" in every sheet's bottom margin
    uint8_t lineNumbers = 0;    // /NUM: each input line numbered in a gutter
    uint8_t drawnNumbers = 0;   // /NUMX: with lineNumbers, the numbers drawn as paths, no text
    uint8_t terminalText = 0;   // /ANSI: escape sequences and overstrike read as style and colour
    uint16_t linesPerCell = 0;  // /L<n>: the leading set so that n lines fill a cell (0: as the font gives)
    uint8_t utf8 = 0;           // /UTF8: the text is UTF-8, shown with embedded fonts where the base font cannot
    uint8_t compression = 0;    // /Z: every stream Flate compressed at this level (1 to 9; 0: none)
    uint8_t runningHeader = 0;  // /H (and /HL /HC /HR): a header line at the top of every sheet
    uint8_t wrapMarks = 0;      // /WM (with /WW): a line the wrap cuts ends with an arrow, its further pieces numbered "+"
    bool creatorGiven = false;  // /DC and /DP: the creator and producer given in docInfo
    bool producerGiven = false;
    bool severalInputs = false;  // the inputs may be more than one: the outline names each
};
extern pdf_extraOptionsType extraOptions;

/// The running header's left, centre and right texts, with their fields (/HL, /HC, /HR).
extern std::string headerParts[3];

/// /UF: a font file or family tried first for what the base font cannot show (with /UTF8).
extern std::string unicodeFontName;

/// /I<name>: the inputs after the first, in order (full build; apart from pdf_extraOptionsType,
/// which stays a plain constant record in the compact build).
extern std::vector<std::string> furtherInputs;

/// Lines are styled, and the document declares its four text fonts: with /S, and with /ANSI
/// (whose styles and colours are the styler's).
inline bool styledText() { return stylerEnabled != 0 || extraOptions.terminalText != 0; }

/// Lines go through the rich renderer: styled text, and Unicode text (/UTF8), whose characters
/// may need embedded fonts.
inline bool richText() { return styledText() || extraOptions.utf8 != 0; }

/// The text fonts the document declares, /F1 to /Fn: four (the styles) for styled text, else one.
inline uint16_t textFontCount() { return styledText() ? 4 : 1; }

/// The bold face of the base font the running header shows in ("Courier-Bold"), or empty when
/// the base font has none (Symbol, ZapfDingbats) or is bold already.
std::string boldFaceOfBase();

/// The n of the text font /Fn the running header shows in: the bold face (/F2, the styler's
/// bold or a font of its own), or the base font where it has no bold face.
inline uint16_t headerFontIndex() { return styledText() || !boldFaceOfBase().empty() ? 2 : 1; }

/// The n of the symbol font's resource name /Fn (after the text fonts), 0 when none is declared:
/// it is for symbol tags and for the marks of wrapped lines.
inline uint16_t symbolFontIndex() {
    return symbolsEnabled != 0 || extraOptions.wrapMarks != 0 ? static_cast<uint16_t>(textFontCount() + 1) : 0;
}

extern std::string programName;
extern std::string programVersion;
extern std::string authorContact;
extern const char* const libraryName;
extern const char* const libraryVersion;
extern const char* const libraryMaker;
extern const char* const pdfVersion;

/// The contact address the run sequence gives authorContact.
extern const char* const defaultAuthorContact;

/// Puts every setting (and the identity texts) back to its start-up value.
void resetSettings();

/// The operation in which a failure happened: a name for the full build's message and the two
/// numbers that the compact build prints as "SSSS:OOOO" (segment = module, offset = operation).
struct CodeLocation {
    const char* name;
    uint16_t segment;
    uint16_t offset;
};

namespace where {
inline constexpr CodeLocation printUsage{"printUsage", 0x0001, 0x0010};
inline constexpr CodeLocation printFailure{"printFailure", 0x0001, 0x0011};
inline constexpr CodeLocation readCommandLine{"readCommandLine", 0x0001, 0x0020};
inline constexpr CodeLocation openInputFile{"openInputFile", 0x0004, 0x0010};
inline constexpr CodeLocation readInput{"readInput", 0x0004, 0x0020};
inline constexpr CodeLocation openOutputFile{"openOutputFile", 0x0006, 0x0010};
inline constexpr CodeLocation writeBytes{"writeBytes", 0x0006, 0x0020};
inline constexpr CodeLocation closeOutputFile{"closeOutputFile", 0x0006, 0x0030};
inline constexpr CodeLocation findFont{"findFont", 0x0008, 0x0010};
inline constexpr CodeLocation loadFont{"loadFont", 0x0008, 0x0020};
inline constexpr CodeLocation writeFonts{"writeFonts", 0x0008, 0x0030};
inline constexpr CodeLocation loadLibrary{"loadLibrary", 0x0008, 0x0040};
}  // namespace where

/// Reason codes of failures that are not the system's own error numbers.
inline constexpr int errFileNotFound = 2;
inline constexpr int errInvalidFilename = 3;
inline constexpr int errTooManyOpenFiles = 4;
inline constexpr int errAccessDenied = 5;
inline constexpr int errReadBeyondEnd = 100;
inline constexpr int errDiskFull = 101;
inline constexpr int errInvalidNumber = 106;
inline constexpr int errFontNotSubset = 110;  // the subsetter gave no font program
inline constexpr int errNotAFont = 120;     // a font file without TrueType outlines or characters
inline constexpr int errNoFontFound = 121;  // fontconfig would not start, or matched nothing
inline constexpr int errLibraryNotLoaded = 122;  // a library of the full build could not be loaded

/// Thrown by failRun and caught only by the run sequence, which prints it and ends the run.
struct RunFailure {
    int code;
    CodeLocation location;
    bool systemNumber = false;  // code is the system's own error number, shown as "I/O error N"
    std::string argument = {};  // a refused command-line argument, as typed (empty: none)
    std::string argumentRule = {};  // what its option takes, or why the argument cannot be a file name
    std::string detail = {};    // a third line of the full build's message (what was refused); mostly empty
};

/// Thrown to end the run early with an exit status and no message (after the usage screen).
struct RunEnded {
    int status;
};

/// Ends the run with an error code at a code location.
[[noreturn]] void failRun(int code, CodeLocation location);

/// Ends the run on a refused command-line argument, before any file is opened: the full build
/// names the argument and the rule it breaks, the compact build reports `code` like any failure.
[[noreturn]] void failArgument(int code, std::string_view argument, std::string_view rule);

/// Ends the run with the reason code for a system error number (errno).
[[noreturn]] void failSystem(int systemError, CodeLocation location);

/// Ends the run with an error code (a system error number with `systemNumber`) at a code
/// location, the full build's message naming what failed or was refused (a font file, the
/// output's folder) in a line of its own after the reason.
[[noreturn]] void failAbout(int code, CodeLocation location, std::string detail, bool systemNumber = false);

/// The reason code for a system error number, or 0 when it has none of its own.
int errorCodeFor(int systemError);

/// The reason text of a failure, without the full stop.
std::string reasonText(const RunFailure& failure);

}  // namespace pdfCmd
