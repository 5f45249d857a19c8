/*
 * Checks the bytes of a PDF written into memory: the objects and their numbers, the prologue, the
 * page tree and outlines at the end, and the cross-reference entries. Options, document texts and
 * counters are shared global state, so a test sets its options first, then has the prologue
 * written, then adds pages or objects, and finishes the document last. The expected object numbers
 * follow from that order of calls. Most comparisons are made on the output split into lines, while
 * offsets are checked against the byte count or the recorded table.
 */
#include "pdfCmd/docWriter.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "pdfCmd/linePrep.h"
#include "pdfCmd/objects.h"
#include "pdfCmd/outputBuffer.h"
#include "pdfCmd/outputFile.h"
#include "pdfCmd/pageLayout.h"
#include "pdfCmd/settings.h"
#include "testSeams.h"
#include "testSupport.h"

using namespace pdfCmd;

// Tests derived from this compare absolute offsets and object numbers, so they rely on counting
// from an empty output.
class Writer : public StartUpState {
protected:
    // The base set-up runs first, and the output is opened on top of the state it leaves.
    void SetUp() override {
        StartUpState::SetUp();
        openMemoryOutput();
    }
};

TEST_F(Writer, CountsEveryByte) {
    writeLine("%PDF-1.2");
    EXPECT_EQ(bytesWritten, 9u);
    newObject();
    EXPECT_EQ(objectOffsets.offsetOf(1), 9u);
    writeBytes("");
    writeLine("");
    EXPECT_EQ(memoryOutput(), "%PDF-1.2\r1 0 obj <<\r\r");
    EXPECT_EQ(bytesWritten, memoryOutput().size());
    EXPECT_EQ(objectRef(3), "3 0 R");
}

// Reserving takes a number but writes nothing: object 1 fills bytes 0 to 10, so object 3 starts at
// 11 although 2 was handed out between them. Object 2 gets its offset only through recordOffset,
// here 24, after another 11 bytes for object 3's opening line and 2 for the x line.
TEST_F(Writer, ReservedNumbersGetTheirOffsetWhenWritten) {
    newObject();
    EXPECT_EQ(reserveObject(), 2u);
    newObject();
    writeLine("x");
    recordOffset(2);
    EXPECT_EQ(objectOffsets.offsetOf(2), bytesWritten);
    EXPECT_EQ(objectOffsets.offsetOf(3), 11u);
}

TEST(CreationDate, SixteenCharactersZeroFilled) {
    // The zone is fixed so that the expected hour does not depend on the machine. Every field
    // after the year is below ten, which shows the zero filling.
    setenv("TZ", "UTC", 1);
    tzset();
    setClockForTesting(915520089);  // 5 January 1999, 07:08:09 UTC
    EXPECT_EQ(creationDateText(), "D:19990105070809");
    setClockForTesting(0);
    EXPECT_EQ(creationDateText().size(), 16u);
}

TEST(PdfNameText, EscapesWhatWouldBreakTheName) {
    EXPECT_EQ(pdfNameText("Courier"), "Courier");
    EXPECT_EQ(pdfNameText("Times-Roman"), "Times-Roman");
    EXPECT_EQ(pdfNameText("My Font(x)/y"), "My#20Font#28x#29#2Fy");
    EXPECT_EQ(pdfNameText("#%<>[]{}"), "#23#25#3C#3E#5B#5D#7B#7D");
    // A byte above 127 must give two hex digits, E9, even where char is signed.
    EXPECT_EQ(pdfNameText("\xe9\x01\x7f"), "#E9#01#7F");
}

namespace {

class Prologue : public Writer {
protected:
    // Callers set their options before this call. The name, version, contact and title set here
    // replace whatever a test gave them.
    std::vector<std::string> prologue() {
        programName = "prestal";
        programVersion = "0.940";
        authorContact = defaultAuthorContact;
        docInfo.title = "in.txt";
        prestal::prepareDocument();
        beginDocument();
        std::vector<std::string> lines = splitLines(memoryOutput());
        // Sixteen characters are exactly "/CreationDate(D:", so only the fixed start of the line
        // is compared.
        lines[2] = lines[2].substr(0, 16);  // the creation date's digits vary
        return lines;
    }
};

}  // namespace

TEST_F(Prologue, NoOptions) {
    const std::vector<std::string> expected = {
        "%PDF-1.2", "1 0 obj <<", "/CreationDate(D:", "/Title(in.txt)", "/Creator(Ombrel v0.940 \\251 Corvale)",
        "/Producer(prestal v0.940 \\251 prestal@example.org)", ">> endobj", "2 0 obj <<", "/Type/Catalog",
        "/Pages 3 0 R", ">> endobj", "4 0 obj <<", "/Type/Font/Subtype/Type1/Name/F1/BaseFont/Courier",
        ">> endobj", "5 0 obj <<", "/Font << /F1 4 0 R >>", "/ProcSet [ /PDF/Text ]", ">> endobj"};
    EXPECT_EQ(prologue(), expected);
    // Object 3, the page tree, is only referred to here, its number being reserved, so the font
    // takes 4 and the resources 5.
    EXPECT_EQ(resourcesObject, 5u);
    EXPECT_EQ(outlinesObject, 0u);
}

TEST_F(Prologue, StylerOutlinesAndViewerPreference) {
    stylerEnabled = symbolsEnabled = 1;
    pageMode = 1;
    viewerFlags = 16;
    fontKind = 1;
    declareAllChars = 1;
    encodingKind = 2;
    docInfo.subject = "S (1)";
    const std::vector<std::string> lines = prologue();
    const std::vector<std::string> expected = {
        "/Subject(S \\(1\\))",
        "/Creator(Ombrel v0.940 \\251 Corvale)",
        "/Producer(prestal v0.940 \\251 prestal@example.org)",
        ">> endobj",
        "2 0 obj <<",
        "/Type/Catalog",
        "/Pages 3 0 R",
        "/Outlines 4 0 R",
        "/PageMode/UseOutlines/ViewerPreferences << /CenterWindow true >>",
        ">> endobj",
        "5 0 obj <<",
        "/Type/Font/Subtype/TrueType/Name/F1/BaseFont/Courier",
        "/FirstChar 0 /LastChar 255",
        "/Encoding/WinAnsiEncoding",
        ">> endobj",
        "6 0 obj <<",
        "/Type/Font/Subtype/TrueType/Name/F2/BaseFont/Courier,Bold",
        "/FirstChar 0 /LastChar 255",
        "/Encoding/WinAnsiEncoding",
        ">> endobj",
        "7 0 obj <<",
        "/Type/Font/Subtype/TrueType/Name/F3/BaseFont/Courier,Italic",
        "/FirstChar 0 /LastChar 255",
        "/Encoding/WinAnsiEncoding",
        ">> endobj",
        "8 0 obj <<",
        "/Type/Font/Subtype/TrueType/Name/F4/BaseFont/Courier,BoldItalic",
        "/FirstChar 0 /LastChar 255",
        "/Encoding/WinAnsiEncoding",
        ">> endobj",
        "9 0 obj <<",
        "/Type/Font/Subtype/Type1/Name/F5/BaseFont/ZapfDingbats",
        "/FirstChar 0 /LastChar 255",
        ">> endobj",
        "10 0 obj <<",
        "/Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R /F5 9 0 R >>",
        "/ProcSet [ /PDF/Text ]",
        ">> endobj"};
    // The first four lines, up to the title, are skipped. The outlines reserve number 4, which
    // moves the fonts to 5 to 9. The symbol font stays Type1 and gets no encoding, although the
    // text fonts are TrueType with one.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), expected);
    EXPECT_EQ(symbolFontIndex(), 5);
    EXPECT_EQ(outlinesObject, 4u);
}

// Without outlines no number is reserved for them, so the first font is object 4 again. The bold
// face of Times-Roman is Times-Bold: the Roman ending is replaced, not extended.
TEST_F(Prologue, ThumbsAndFitWindow) {
    pageMode = 2;
    viewerFlags = 8;
    fontName = "Times-Roman";
    stylerEnabled = 1;
    const std::vector<std::string> lines = prologue();
    EXPECT_EQ(lines[9], "/Pages 3 0 R");
    EXPECT_EQ(lines[10], "/PageMode/UseThumbs/ViewerPreferences << /FitWindow true >>");
    EXPECT_EQ(lines[12], "4 0 obj <<");
    EXPECT_EQ(lines[16], "/Type/Font/Subtype/Type1/Name/F2/BaseFont/Times-Bold");
}

TEST_F(Prologue, ProducerAndCreatorRules) {
    // The prologue helper is not used, as it would set the name, version and contact itself. Each
    // call builds the producer anew from their current values.
    prestal::prepareDocument();
    EXPECT_EQ(pdfDocInfo.producer, "");
    programVersion = "0.940";
    authorContact = "a@b";
    prestal::prepareDocument();
    EXPECT_EQ(pdfDocInfo.producer, "a@b");  // no name: " v" is not appended to an empty text
    programName = "prestal";
    authorContact.clear();
    prestal::prepareDocument();
    EXPECT_EQ(pdfDocInfo.producer, "prestal v0.940");
    programVersion.clear();
    authorContact = "a@b";
    prestal::prepareDocument();
    EXPECT_EQ(pdfDocInfo.producer, "prestal \\251 a@b");
    // The creator keeps its version even though programVersion is now empty.
    EXPECT_EQ(pdfDocInfo.creator, "Ombrel v0.940 \\251 Corvale");
}

TEST_F(Prologue, TailWithOutlines) {
    pageMode = 1;
    prologue();
    computePageGeometry();
    beginPage();
    addOutlineEntry("Intro");
    addOutlineEntry("End (x)");
    endPageObject();
    // Counting the lines so far lets the comparison start at what finishDocument adds.
    const std::size_t before = splitLines(memoryOutput()).size();
    finishDocument();
    const std::vector<std::string> lines = splitLines(memoryOutput());
    const std::vector<std::string> expected = {
        "4 0 obj <<", "/Count 2", "/First 10 0 R", "/Last 11 0 R", ">> endobj", "10 0 obj <<",
        "/Title (Intro) /Dest [ 7 0 R /XYZ null null null ] /Parent 4 0 R /Next 11 0 R", ">> endobj", "11 0 obj <<",
        "/Title (End \\(x\\)) /Dest [ 7 0 R /XYZ null null null ] /Parent 4 0 R /Prev 10 0 R", ">> endobj",
        "3 0 obj <<", "/Type/Pages", "/Count 1", "/MediaBox [ 0 0 612 792 ]", "/Kids [ 7 0 R ]", ">> endobj", "xref",
        "0 12", "0000000000 65535 f "};
    // The page is object 7 and the entries are 10 and 11, so the table has 12 entries with the
    // free entry 0. The outline root and the page tree, numbered early, are written only now, when
    // their counts and children are known.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.begin() + before + 20), expected);
    EXPECT_EQ(lines.back(), "%%EOF");
    // The last line but one gives the offset of the xref line. The leading carriage return in the
    // search keeps it from matching inside startxref, and adding 1 steps over it.
    EXPECT_EQ(lines[lines.size() - 2], std::to_string(memoryOutput().rfind("\rxref\r") + 1));
}

// The cross-reference entries are put together in runs: every entry in its place across runs,
// offsets of any width (more than ten digits written whole, between entries of ten).
TEST_F(Prologue, CrossReferenceEntriesOfEveryWidth) {
    prologue();
    computePageGeometry();
    beginPage();
    endPageObject();
    for (int k = 0; k < 2500; ++k) newObject();
    const std::vector<std::pair<uint64_t, uint64_t>> forced = {
        {1, 0}, {2, 7}, {1024, 1234567890}, {1025, 9999999999u}, {1026, 10000000000u}, {1027, 42},
        {2048, 123456789012345u}, {objectCount, 99999999999u}};
    // Every number in its place, whatever lanes the falling offsets take (the page tree's is
    // recorded as it is written).
    objectOffsets.clear();
    for (uint64_t n = 1; n <= objectCount; ++n) {
        if (n == pagesObject) continue;
        const auto it = std::find_if(forced.begin(), forced.end(), [n](const auto& f) { return f.first == n; });
        objectOffsets.record(n, it != forced.end() ? it->second : n * 1000);
    }
    finishDocument();
    const std::vector<std::string> lines = splitLines(memoryOutput());
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "xref") ++at;
    // If no xref line was found, at equals the number of lines and the test stops here instead of
    // reading past the end.
    ASSERT_LT(at + 2 + objectCount, lines.size());
    EXPECT_EQ(lines[at + 1], "0 " + std::to_string(objectCount + 1));
    EXPECT_EQ(lines[at + 2], "0000000000 65535 f ");
    for (uint64_t n = 1; n <= objectCount; ++n) {
        std::string digits = std::to_string(objectOffsets.offsetOf(n));
        // An offset of 42 becomes 0000000042, while 10000000000 already has eleven digits and
        // stays as it is.
        if (digits.size() < 10) digits.insert(0, 10 - digits.size(), '0');
        // Line at + 2 is the free entry 0, so object n stands n lines below it.
        ASSERT_EQ(lines[at + 2 + n], digits + " 00000 n ") << "object " << n;
    }
    EXPECT_EQ(lines[at + 3 + objectCount], "trailer");
}
