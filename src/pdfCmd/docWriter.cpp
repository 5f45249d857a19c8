#include "docWriter.h"

#include <cstring>
#include <ctime>

#include "contentLine.h"
#include "gutterMarks.h"
#include "linePrep.h"
#include "objects.h"
#include "outputBuffer.h"
#include "outputFile.h"
#include "pageFurniture.h"
#include "pageLayout.h"
#include "settings.h"
#include "testSeams.h"
#include "unicodeFonts.h"
#include "unicodeText.h"

namespace pdfCmd {


namespace {

int64_t testClock = 0;
int64_t sourceDate = -1;  // SOURCE_DATE_EPOCH; negative: not set
std::string baseFontResources;  // with /UTF8, until the resources are written after the last page
std::string digitForms;         // with /NUMX, the resource entry of the drawn digits

}  // namespace

void setClockForTesting(int64_t secondsSinceEpoch) { testClock = secondsSinceEpoch; }

void setSourceDate(int64_t secondsSinceEpoch) { sourceDate = secondsSinceEpoch; }

int64_t documentTime() {
    if (sourceDate >= 0) return sourceDate;
    return testClock != 0 ? testClock : static_cast<int64_t>(std::time(nullptr));
}

int64_t clampedTime(int64_t secondsSinceEpoch) {
    return sourceDate >= 0 && secondsSinceEpoch > sourceDate ? sourceDate : secondsSinceEpoch;
}

std::string creationDateText() {
    const auto now = static_cast<std::time_t>(documentTime());
    std::tm parts{};
    if constexpr (StrNum::compactBuild) {
        localtime_r(&now, &parts);
    } else {
        gmtime_r(&now, &parts);
    }
    using StrNum::zeroFilledNumber;
    return "D:" + zeroFilledNumber(static_cast<uint64_t>(parts.tm_year + 1900), 4) +
           zeroFilledNumber(static_cast<uint64_t>(parts.tm_mon + 1), 2) +
           zeroFilledNumber(static_cast<uint64_t>(parts.tm_mday), 2) +
           zeroFilledNumber(static_cast<uint64_t>(parts.tm_hour), 2) +
           zeroFilledNumber(static_cast<uint64_t>(parts.tm_min), 2) +
           zeroFilledNumber(static_cast<uint64_t>(parts.tm_sec), 2);
}

std::string pdfNameText(std::string_view name) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(name.size());
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool regular = c >= '!' && c <= '~' && std::strchr("#()<>[]{}/%", c) == nullptr;
        if (regular) {
            text += ch;
        } else {
            text += '#';
            text += hexDigits[c >> 4];
            text += hexDigits[c & 15];
        }
    }
    return text;
}

void resetWriter() {
    resetOutput();
    resetObjects();
    sourceDate = -1;
}

namespace {

// A prologue line: in the compact build it is built in a text of at most 255 characters.
void writePrologueLine(std::string line) {
    StrNum::fitText(line);
    writeLine(line);
}

void writeInfoEntry(std::string_view key, const std::string& value, bool escape) {
    if (value.empty()) return;
    std::string line(key);
    // Unicode text that is not plain ASCII goes as a UTF-16 text string.
    std::string text = extraOptions.utf8 != 0 && !isAscii(value) ? utf16TextString(value)
                       : escape                                   ? escapeText(value)
                                                                  : value;
    if constexpr (StrNum::compactBuild) {
        // A compact line holds 255 characters: the string is cut between whole characters so
        // that it still closes within them.
        text.resize(StrNum::wholeEscapedPrefix(text, StrNum::compactTextLimit - key.size() - 1));
    }
    line += text;
    line += ')';
    writePrologueLine(std::move(line));
}

void writeFont(std::string_view subtype, int index, std::string_view name, std::string_view suffix,
               const std::string& fontTail) {
    newObject();
    std::string line = "/Type/Font/Subtype/";
    line += subtype;
    line += "/Name/F";
    StrNum::appendNumber(line, static_cast<uint64_t>(index));
    line += "/BaseFont/";
    std::string nameText = pdfNameText(name);
    if constexpr (StrNum::compactBuild) {
        // The compact text holds 255 characters: a long name gives way (at whole #xx codes), so
        // that the name stays well formed and the encoding lines after it stay.
        const std::size_t fixed = line.size() + suffix.size() + fontTail.size();
        std::size_t keep = fixed < StrNum::compactTextLimit ? StrNum::compactTextLimit - fixed : 0;
        keep = std::min(keep, nameText.size());
        if (keep >= 1 && nameText[keep - 1] == '#') keep -= 1;
        if (keep >= 2 && nameText[keep - 2] == '#') keep -= 2;
        nameText.resize(keep);
    }
    line += nameText;
    line += suffix;
    line += fontTail;
    writePrologueLine(std::move(line));
}

// With several inputs: each input's outline entry, written once the next input begins (its
// /Next known) or at the end, with the directive entries of its text below it.
struct InputOutline {
    uint64_t item = 0;      // the object reserved for the entry of the input being read (0: none yet)
    uint64_t first = 0;     // the first input's entry
    uint64_t previous = 0;  // the entry written last
    std::size_t entriesFrom = 0;  // the input's first directive entry in outlineEntries
    uint64_t written = 0;   // entries of inputs written
    uint64_t shown = 0;     // entries below the root, all open
};
InputOutline inputOutline;

std::string outlineTitle(const std::string& text) {
    return extraOptions.utf8 != 0 && !isAscii(text) ? utf16TextString(text) : escapeText(text);
}

// The directive entries [from, to) as one level below `parent`, in new objects.
void writeOutlineEntries(std::size_t from, std::size_t to, uint64_t parent) {
    for (std::size_t i = from; i < to; ++i) {
        newObject();
        const uint64_t k = objectCount;
        std::string links;
        if (i > from) links += " /Prev " + objectRef(k - 1);
        if (i + 1 < to) links += " /Next " + objectRef(k + 1);
        const pdf_outlineEntryType& entry = outlineEntries[i];
        writePrologueLine("/Title (" + outlineTitle(entry.title) + ") /Dest [ " + objectRef(entry.targetObject) +
                          " /XYZ null null null ] /Parent " + objectRef(parent) + links);
        writeLine(">> endobj");
    }
}

}  // namespace

void writeInputOutline(const pdf_inputInfoType& input, bool anotherFollows) {
    InputOutline& o = inputOutline;
    if (o.item == 0) o.item = reserveObject();
    const uint64_t next = anotherFollows ? reserveObject() : 0;
    const std::size_t to = outlineEntries.size();
    const uint64_t children = to - o.entriesFrom;
    // The entries below follow this one at once, in the next object numbers.
    const uint64_t firstChild = objectCount + 1;
    std::string links;
    if (o.previous != 0) links += " /Prev " + objectRef(o.previous);
    if (next != 0) links += " /Next " + objectRef(next);
    if (children > 0) {
        links += "\r/First " + objectRef(firstChild) + " /Last " + objectRef(firstChild + children - 1) + " /Count " +
                 StrNum::numberText(children);
    }
    beginObject(o.item);
    writePrologueLine("/Title (" + outlineTitle(input.name) + ") /Dest [ " +
                      objectRef(input.firstPageObject) + " /XYZ null null null ] /Parent " +
                      objectRef(outlinesObject) + links);
    writeLine(">> endobj");
    writeOutlineEntries(o.entriesFrom, to, o.item);
    if (o.first == 0) o.first = o.item;
    o.previous = o.item;
    o.item = next;
    o.entriesFrom = to;
    ++o.written;
    o.shown += 1 + children;
}

void beginDocument() {
    resetObjects();
    writeLine(std::string("%PDF-") + pdfVersion);

    newObject();
    writeLine("/CreationDate(" + creationDateText() + ")");
    writeInfoEntry("/Title(", pdfDocInfo.title, true);
    writeInfoEntry("/Subject(", pdfDocInfo.subject, true);
    writeInfoEntry("/Author(", pdfDocInfo.author, true);
    writeInfoEntry("/Keywords(", pdfDocInfo.keywords, true);
    // The built creator and producer carry the octal escape \251 and are written as built; texts
    // given with /DC and /DP are escaped like the other entries.
    writeInfoEntry("/Creator(", pdfDocInfo.creator, extraOptions.creatorGiven);
    writeInfoEntry("/Producer(", pdfDocInfo.producer, extraOptions.producerGiven);
    writeLine(">> endobj");

    outlinesObject = 0;
    inputOutline = {};
    std::string catalogTail;
    // Several inputs have an outline (an entry for each), shown first only with /OUTL.
    if (pageMode == 1 || extraOptions.severalInputs) outlinesObject = objectCount + 3;
    if (outlinesObject != 0) catalogTail = "\r/Outlines " + objectRef(outlinesObject);
    if (pageMode == 1) {
        catalogTail += "\r/PageMode/UseOutlines";
    } else if (pageMode == 2) {
        catalogTail = "\r/PageMode/UseThumbs";
    } else if (pageMode == 3) {
        catalogTail = "\r/PageMode/FullScreen";
    }
    if (viewerFlags == 8) {
        catalogTail += "/ViewerPreferences << /FitWindow true >>";
    } else if (viewerFlags == 16) {
        catalogTail += "/ViewerPreferences << /CenterWindow true >>";
    }

    newObject();
    pagesObject = reserveObject();
    writePrologueLine("/Type/Catalog\r/Pages " + objectRef(pagesObject) + catalogTail);
    writeLine(">> endobj");
    if (outlinesObject != 0) reserveObject();

    std::string fontTail;
    if (declareAllChars != 0) fontTail += "\r/FirstChar 0 /LastChar 255";
    // The symbol font keeps its built-in encoding: with WinAnsi or MacRoman in its place poppler
    // finds no glyph names for the symbols' codes and shows nothing.
    const std::string symbolFontTail = fontTail;
    if (encodingKind == 1) {
        fontTail += "\r/Encoding/MacRomanEncoding";
    } else if (encodingKind == 2) {
        fontTail += "\r/Encoding/WinAnsiEncoding";
    }

    const bool trueType = fontKind == 1;
    const std::string_view subtype = trueType ? "TrueType" : "Type1";
    const uint64_t firstFontObject = objectCount + 1;
    writeFont(subtype, 1, fontName, "", fontTail);
    // The text fonts are /F1, or /F1 to /F4 with the styler (textFontCount); the symbol font
    // follows them.
    if (styledText()) {
        static constexpr std::string_view type1Suffixes[] = {"-Bold", "-Oblique", "-BoldOblique"};
        static constexpr std::string_view trueTypeSuffixes[] = {",Bold", ",Italic", ",BoldItalic"};
        // The standard Times faces are not named by a suffix: "Times-Roman-Bold" is no font, and
        // every reader would put some other face in its place.
        static constexpr std::string_view timesFaces[] = {"Times-Bold", "Times-Italic", "Times-BoldItalic"};
        const bool times = !trueType && fontName == "Times-Roman";
        for (int k = 0; k < 3; ++k) {
            writeLine(">> endobj");
            if (times) {
                writeFont(subtype, k + 2, timesFaces[k], "", fontTail);
            } else {
                writeFont(subtype, k + 2, fontName, trueType ? trueTypeSuffixes[k] : type1Suffixes[k], fontTail);
            }
        }
    }
    // The running header's bold face: the styler's /F2 where there is one, else a font of its own
    // under the same name.
    const bool headerBold = extraOptions.runningHeader != 0 && !styledText() && headerFontIndex() == 2;
    if (headerBold) {
        writeLine(">> endobj");
        writeFont(subtype, 2, boldFaceOfBase(), "", fontTail);
    }
    writeLine(">> endobj");

    uint64_t symbolFontObject = 0;
    const uint16_t symbolFont = symbolFontIndex();
    if (symbolFont != 0) {
        newObject();
        symbolFontObject = objectCount;
        std::string line = "/Type/Font/Subtype/Type1/Name/F";
        StrNum::appendNumber(line, symbolFont);
        line += "/BaseFont/ZapfDingbats";
        line += symbolFontTail;
        writePrologueLine(std::move(line));
        writeLine(">> endobj");
    }

    std::string fonts = "/F1 " + objectRef(firstFontObject);
    if (styledText()) {
        fonts += " /F2 " + objectRef(firstFontObject + 1);
        fonts += " /F3 " + objectRef(firstFontObject + 2);
        fonts += " /F4 " + objectRef(firstFontObject + 3);
    } else if (headerBold) {
        fonts += " /F2 " + objectRef(firstFontObject + 1);
    }
    if (symbolFont != 0) {
        fonts += " /F" + StrNum::numberText(symbolFont) + " " + objectRef(symbolFontObject);
    }
    digitForms = writeDigitForms();
    if (extraOptions.utf8 != 0) {
        // The embedded fonts are known after the last page: the resources are written then.
        resourcesObject = reserveObject();
        baseFontResources = fonts;
        return;
    }
    newObject();
    resourcesObject = objectCount;
    writePrologueLine("/Font << " + fonts + " >>" + digitForms + "\r/ProcSet [ /PDF/Text ]");
    writeLine(">> endobj");
}

void finishDocument() {
    writeWaitingHeaders(pagePlace.pageCount);
    writePageNumbers(pageObjects, pagePlace.pageCount);
    if (extraOptions.utf8 != 0) {
        const std::string embedded = unicodeFonts::writeFonts();
        beginObject(resourcesObject);
        writeLine("/Font << " + baseFontResources + embedded + " >>" + digitForms + "\r/ProcSet [ /PDF/Text ]");
        writeLine(">> endobj");
    }
    if (outlinesObject != 0 && inputOutline.written > 0) {
        writeInputOutline(currentInput, false);
        beginObject(outlinesObject);
        writeLine("/Count " + StrNum::numberText(inputOutline.shown));
        writeLine("/First " + objectRef(inputOutline.first) + "\r/Last " + objectRef(inputOutline.previous));
        writeLine(">> endobj");
    } else if (outlinesObject != 0) {
        const uint64_t lastObject = objectCount;
        const uint64_t count = outlineEntries.size();
        beginObject(outlinesObject);
        writeLine("/Count " + StrNum::numberText(count));
        if (count >= 1) {
            writeLine("/First " + objectRef(lastObject + 1) + "\r/Last " + objectRef(lastObject + count));
        }
        writeLine(">> endobj");
        writeOutlineEntries(0, count, outlinesObject);
    }

    const uint64_t xrefSize = objectCount + 1;
    beginObject(pagesObject);
    writeLine("/Type/Pages\r/Count " + StrNum::numberText(pagePlace.pageCount) + "\r/MediaBox [ 0 0 " +
              StrNum::numberText(pageLayout.paperWidth) + " " + StrNum::numberText(pageLayout.paperHeight) + " ]");
    writeBytes("/Kids [ ");
    AscendingList::Reader pages(pageObjects);
    for (uint64_t p = 1; p <= pagePlace.pageCount; ++p) DirectLine().ref(pages.next()).ch(' ').end(false);
    writeLine("]");
    writeLine(">> endobj");

    const uint64_t xrefOffset = writeCrossReference();
    writeLine("trailer\r<<");
    writeLine("/Size " + StrNum::numberText(xrefSize) + "\r/Root 2 0 R\r/Info 1 0 R");
    writeLine(">>");
    writeLine("startxref");
    writeLine(StrNum::numberText(xrefOffset));
    writeLine("%%EOF");
    closeOutputFile();
}

}  // namespace pdfCmd
