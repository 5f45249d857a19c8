#include "readingLoop.h"

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "_StrNum_.h"
#include "byteSearch.h"
#include "inputReader.h"
#include "pdfCmd/fontWidths.h"
#include "pdfCmd/glyphRuns.h"
#include "pdfCmd/gutterMarks.h"
#include "pdfCmd/linePrep.h"
#include "pdfCmd/lineRender.h"
#include "pdfCmd/outputBuffer.h"
#include "pdfCmd/pageLayout.h"
#include "pdfCmd/settings.h"
#include "pdfCmd/styler.h"
#include "pdfCmd/terminalText.h"
#include "pdfCmd/textShow.h"
#include "pdfCmd/unicodeText.h"
#include "pdfCmd/wrapMarks.h"

#include "testSeams.h"

namespace prestal {

using namespace pdfCmd;

namespace {

// Without word wrap a line longer than partBytes + tagRoom is shown in parts of about partBytes,
// each going on with the same content line. A part ends before a "<" among its last tagRoom
// bytes, so that no tag or directive of up to tagRoom bytes is cut; where its parts end depends
// on the line's bytes alone, never on how the input was read.
constexpr std::size_t defaultPartBytes = 64 * 1024;
constexpr std::size_t defaultTagRoom = 4096;
std::size_t partBytes = defaultPartBytes;
std::size_t tagRoom = defaultTagRoom;

// Where the part of `text` that starts at `from` ends; text holds at least partBytes + tagRoom
// bytes from there.
std::size_t linePartEnd(std::string_view text, std::size_t from) {
    std::size_t end = from + partBytes;
    if (const void* mark = std::memchr(text.data() + end - tagRoom, '<', tagRoom)) {
        end = static_cast<std::size_t>(static_cast<const char*>(mark) - text.data());
        // "<<" is one "<" shown: a part never ends between the two.
        std::size_t run = end;
        while (run > from && text[run - 1] == '<') --run;
        end = run + (end - run) / 2 * 2;
        // A part of nothing but "<" is cut where it stands, so that every part moves on.
        if (end <= from) end = from + partBytes;
    }
    // Nor, in terminal text, an escape sequence (each part's sequences are read in the part) or a
    // character from the backspace that strikes over it.
    if (extraOptions.terminalText != 0) {
        const std::size_t window = std::min(tagRoom, end - from);
        const std::size_t escape = text.substr(end - window, window).rfind(escapeByte);
        if (escape != std::string_view::npos) {
            const std::size_t at = end - window + escape;
            bool ended = false;
            const std::size_t length = sequenceLength(text.substr(at, from + partBytes + tagRoom - at), ended);
            if (at > from && (!ended || at + length > end)) end = at;
        }
        for (int k = 0; k < 8 && end > from + 2 && (text[end] == backspaceByte || text[end - 1] == backspaceByte); ++k) --end;
    }
    // Nor, in Unicode text, a word among the last tagRoom bytes: a shaped word is laid out whole,
    // and a combining mark goes with the letter before it.
    if (extraOptions.utf8 != 0 && static_cast<unsigned char>(text[end]) > ' ') {
        const std::size_t window = std::min(tagRoom, end - from);
        for (std::size_t k = end; k > end - window; --k) {
            if (static_cast<unsigned char>(text[k - 1]) <= ' ') {
                end = k;
                break;
            }
        }
    }
    // Nor is a UTF-8 character cut.
    if (extraOptions.utf8 != 0) {
        const std::size_t tail = incompleteUtf8Tail(text.substr(from, end - from));
        if (end - tail > from) end -= tail;
    }
    return end;
}

constexpr std::string_view emptyPiece = "()'\r";
constexpr std::size_t emptyRunLines = 256;
constexpr auto emptyPieces = [] {
    std::array<char, emptyRunLines * emptyPiece.size()> run{};
    for (std::size_t k = 0; k < run.size(); ++k) run[k] = emptyPiece[k % emptyPiece.size()];
    return run;
}();

// Places `count` empty lines, each one piece that shows nothing (the same in every mode); the
// lines that go into one cell are counted first and put into the output buffer in one copy.
void placeEmptyLines(uint64_t count) {
    while (count > 0) {
        pdf_cellType& cell = lineCell();
        const uint64_t most = std::min<uint64_t>(count, emptyRunLines);
        uint64_t lines = 0;
        bool cellFull = false;
        do {
            ++lines;
            cellFull = !advanceLine(cell);
        } while (!cellFull && lines < most);
        const std::size_t bytes = lines * emptyPiece.size();
        std::memcpy(outputRoom(bytes).data(), emptyPieces.data(), bytes);
        commitBytes(bytes);
        count -= lines;
        if (cellFull) nextCell();
    }
}

// With a proportional base font: its advances, and the widest of them.
const uint16_t* baseWidths = nullptr;
uint16_t widestBase = 0;

// With a proportional base font, the room for a piece in the cell, in thousandths of an em at the
// text's size, after a gutter of `gutter` columns (each as wide as a digit) and before the wrap
// mark's room; 0 otherwise.
inline uint64_t roomOf(const pdf_cellType& cell, std::size_t gutter) {
    if (baseWidths == nullptr || cell.width == 0) [[likely]] return 0;
    const uint64_t size = pageLayout.fontSize == 0 ? 10 : pageLayout.fontSize;
    const uint64_t room = (uint64_t{cell.width} - 1) * 1000 / size;
    const uint64_t taken = uint64_t{gutter} * baseWidths[static_cast<unsigned char>('0')] +
                           (extraOptions.wrapMarks != 0 ? wrapMarkRoom : 0);
    return room > taken ? room - taken : 0;
}

// With a proportional base font, how many bytes of a plain line starting at text[at] the plain
// scan may take without a cut: `width` when the line ends within it and its advances fit `room`,
// otherwise as many as fit at the font's widest character.
std::size_t plainLineWidth(std::string_view text, std::size_t at, std::size_t width, uint64_t room) {
    const std::size_t most = std::min(text.size() - at, width);
    const char* const p = text.data() + at;
    // The line's end, where it lies within reach, found first: the advances before it are then
    // summed in a loop that looks at nothing else.
    std::size_t n = most;
    if (const void* lf = std::memchr(p, '\n', n)) n = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
    if (const void* cr = std::memchr(p, '\r', n)) n = static_cast<std::size_t>(static_cast<const char*>(cr) - p);
    uint64_t advance = 0;
    for (std::size_t k = 0; k < n; ++k) advance += baseWidths[static_cast<unsigned char>(p[k])];
    const bool ends = n < most || at + most == text.size() || text[at + most] == '\r' || text[at + most] == '\n';
    if (advance <= room && ends) return width;
    return std::max<std::size_t>(1, std::min<uint64_t>(width, room / widestBase));
}

// What a plain line is scanned for in its one pass: its end, what rendering must look at, and
// the bytes that send it to the general loop ("<" may begin a directive; a form feed ends a piece).
const byteSearch::ByteSet plainLineStops{'\r', '\n', '\t', '\f', '(', ')', '\\', '<'};

// With /NUM: the gutter in front of each content line, the input line's number for its first
// piece (right-aligned in six columns and a blank), blanks for the pieces after it, or "+" in
// the number's last column for those after a cut marked (/WM). The number is counted up in
// place, digit by digit.
class LineNumbers {
public:
    explicit LineNumbers(bool on) : on_(on), drawn_(on && pdfCmd::gutterMarksOn()), number_("     0 ") {}

    bool on() const { return on_; }

    // With /NUMX the gutter takes its columns but shows no text: its numbers are drawn.
    bool drawn() const { return drawn_; }

    // The gutter of the line after the last one counted, without counting it.
    std::string_view peekNext() {
        pending_ = number_;
        // One more, in front of the final blank, growing to the left.
        std::size_t k = pending_.size() - 1;
        while (k > 0 && pending_[k - 1] == '9') pending_[--k] = '0';
        if (k == 0) {
            pending_.insert(pending_.begin(), '1');
        } else if (pending_[k - 1] == ' ') {
            pending_[k - 1] = '1';
        } else {
            ++pending_[k - 1];
        }
        if (drawn_) pdfCmd::setGutterColumns(pending_.size(), pdfCmd::pagePlace.cellColumn != 0);
        return pending_;
    }

    // Counts the line peekNext gave the gutter of; its number is shown (by the caller) or due.
    void countPeeked(bool shown) {
        number_.swap(pending_);
        numberDue_ = !shown;
        if (shown && drawn_) pdfCmd::markGutter(number_, pdfCmd::currentCell(), pdfCmd::pagePlace.lineY);
        blanks_.assign(number_.size(), ' ');
    }

    void nextLine() {
        if (!on_) return;
        peekNext();
        countPeeked(false);
    }

    // The width a piece may take in a cell of `width` columns, with a gutter of `gutter` columns.
    static std::size_t widthLeft(std::size_t width, std::size_t gutter) { return width > gutter ? width - gutter : 1; }
    std::size_t widthLeft(std::size_t width) const { return widthLeft(width, gutter()); }

    // The columns of the gutter in front of the next piece.
    std::size_t gutter() const { return on_ ? number_.size() : 0; }

    // The gutter for the next content line: the number once, then blanks (or "+" after a marked
    // cut); nothing when off.
    std::string_view lead(bool afterMarkedCut = false) {
        if (!on_) return {};
        if (drawn_) {
            if (numberDue_) pdfCmd::markGutter(number_, pdfCmd::currentCell(), pdfCmd::pagePlace.lineY);
            numberDue_ = false;
            return {};
        }
        if (!numberDue_) {
            if (!afterMarkedCut) return blanks_;
            plus_.assign(blanks_);
            plus_[plus_.size() - 2] = '+';
            return plus_;
        }
        numberDue_ = false;
        return number_;
    }

private:
    bool on_;
    bool drawn_;
    bool numberDue_ = false;
    std::string number_;   // the last line counted: right-aligned in six columns, then a blank
    std::string pending_;  // the one after it
    std::string blanks_;
    std::string plus_;
};

// Plain text, most of what is converted: each line that lies in this block is found, rendered and
// placed in one pass, straight into the output. Stops at an empty line, and leaves to the general
// loop a line that runs past the block or the end-of-input mark, holds "<" or a form feed, is
// wider than the cell with word wrap, or renders to more than the room at hand (or, compact,
// than a line holds). Tells what comes next.
enum class PlainNext : uint8_t {
    emptyLine,               // an empty line
    lineForGeneralLoop,      // a line for the general loop, or the end of the block or of the input
    wideLineForGeneralLoop,  // a line for the general loop that is wider than the cell
};

// One line of Unicode text (/UTF8) on the one-pass path, from text[at], into `room` after its
// first `lead` bytes ("T* (" and the gutter, `textLead` of them the gutter's): the runs of ASCII
// copied as the plain scan copies them, the runs past ASCII between them as glyph runs, as the
// rich renderer shows them. Writes the content line, its end and counts it; gives where the line's
// end is in the text, or nothing (and counts nothing) when the line is the general loop's.
// `scan` and `state` are kept from line to line: the first looks at each block of the text once,
// the second keeps the selects. Apart from the plain path's loop, which it would otherwise make
// slower.
[[gnu::noinline]] std::optional<std::size_t> takeUnicodeLine(std::string_view text, std::size_t readable, std::size_t at,
                                                             std::span<char> room, std::size_t lead, bool textLead,
                                                             std::size_t tab, byteSearch::ByteOrHighScan& scan,
                                                             UnicodeLineState& state) {
    constexpr std::string_view stringEnd = ") Tj\r";
    const std::span<char> body = room.first(room.size() - stringEnd.size());
    char* const out = body.data();
    const char* const bytes = text.data();
    std::size_t pos = lead;
    std::size_t k = at;
    bool stringOpen = true;  // the base font's string; after glyphs at the line's end, none is
    state.line.glyphFont = 0;
    // A line the general loop would show in parts is left to it: Unicode text in parts is
    // written otherwise than whole. So is one that runs past the block.
    const std::size_t limit = std::min(at + partBytes + tagRoom + 1, text.size());
    // Where pos stands while the line shows nothing yet (never, after a gutter).
    const std::size_t nothingShown = textLead ? std::numeric_limits<std::size_t>::max() : lead;
    for (;;) {
        const std::size_t stop = scan.next(k);
        if (stop >= limit) return std::nullopt;
        // The ASCII before it as it is; between words of other scripts mostly up to 32 bytes, in
        // two words without a loop.
        const std::size_t run = stop - k;
        if (run <= 32 && k + 32 <= readable && pos + 32 <= body.size()) {
            std::memcpy(out + pos, bytes + k, 16);
            std::memcpy(out + pos + 16, bytes + k + 16, 16);
        } else if (!copyRunInWords(out, body.size(), pos, bytes, readable, k, run)) {
            if (run > body.size() - pos) return std::nullopt;
            std::memcpy(out + pos, bytes + k, run);
        }
        pos += run;
        k = stop;
        const char c = bytes[k];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Most runs are words, shorter than 16 bytes.
            const std::size_t ahead = k + 16 <= readable ? byteSearch::highBytesAhead16(bytes + k) : 16;
            const std::size_t runEnd = ahead < 16 ? std::min(k + ahead, text.size()) : scan.nextAscii(k);
            if (runEnd >= limit) return std::nullopt;
            const bool lineStart = pos == nothingShown;
            const bool lineEnds = bytes[runEnd] == '\r' || bytes[runEnd] == '\n';
            const auto shown = showUnicodeRun(text, readable, k, runEnd, body, pos, lineStart, lineEnds, state);
            if (!shown) return std::nullopt;
            k = runEnd;
            pos = shown->pos;
            if (lineEnds) {
                stringOpen = !shown->glyphsEnded;
                break;
            }
        } else if (needsEscape(c)) {
            if (body.size() - pos < 2) return std::nullopt;
            putEscape(out + pos, c);
            pos += 2;
            ++k;
        } else if (c == '\t') {
            if (body.size() - pos < tab) return std::nullopt;
            std::memset(out + pos, ' ', tab);
            pos += tab;
            ++k;
        } else if (c == '\r' || c == '\n') {
            break;
        } else {
            return std::nullopt;  // a form feed, a "<" or a control character
        }
    }
    if (stringOpen) {
        std::memcpy(room.data() + pos, stringEnd.data(), stringEnd.size());
        pos += stringEnd.size();
    } else {
        room[pos++] = '\r';
    }
    commitBytes(pos);
    return k;
}

PlainNext takePlainLines(LineNumbers& numbers) {
    const input::BlockAhead ahead = input::blockAhead();
    if (ahead.data == nullptr) return PlainNext::lineForGeneralLoop;
    const std::string_view text(ahead.data, ahead.length);
    const bool wrap = activeTextOptions.wordWrap != 0;
    // Tab stops are set here from the line's start; with word wrap the width a line takes depends
    // on them, and a line with a tab is left to the reader, which sets them before the split.
    const bool tabStops = extraOptions.tabStops != 0;
    const std::size_t tab = tabStops && wrap ? 0 : activeTextOptions.tabSize == 0 ? 1 : activeTextOptions.tabSize;
    constexpr std::string_view start = "T* (";
    constexpr std::string_view finish = ") Tj\r";
    // With /UTF8 and neither word wrap nor tab stops (which count columns), characters past ASCII
    // are rendered here too; otherwise a line that goes on past ASCII is the general loop's, and
    // one that begins with such a byte goes there at once (the scan would stop before its first
    // byte), its cell opened here all the same, as the scan would have.
    const bool unicodeHere = extraOptions.utf8 != 0 && !wrap && !tabStops;
    if (!unicodeHere && ahead.ascii == 0 && !text.empty() && (numbers.on() || (text[0] != '\r' && text[0] != '\n'))) {
        lineCell();
        return PlainNext::lineForGeneralLoop;
    }
    byteSearch::ByteScan stops(plainLineStops, unicodeHere && ahead.ascii == 0 ? std::string_view() : text);
    byteSearch::ByteOrHighScan unicodeStops(plainLineStops, unicodeHere ? text : std::string_view(), true);
    UnicodeLineState unicode;
    if (unicodeHere) beginUnicodeLines(unicode, fontSelect(), currentStyle(), pageLayout.fontSize);
    std::size_t at = 0;
    // Numbered empty lines are lines like any other here.
    while (at < text.size() && (numbers.on() || (text[at] != '\r' && text[at] != '\n'))) {
        const pdf_cellType& cell = lineCell();
        const std::string_view gutter = numbers.on() ? numbers.peekNext() : std::string_view();
        const std::string_view gutterText = numbers.drawn() ? std::string_view() : gutter;
        // Where the block's plain ASCII ends: with /UTF8 the plain scan goes no further (and
        // without the Unicode path here, a line that goes on past it is the general loop's).
        const std::size_t ascii = ahead.ascii;
        std::size_t end = std::min(text.size(), ascii);
        if (wrap) {
            // A line wider than the cell is cut into pieces by the general loop: the scan goes one
            // byte past the widest line that needs no cut.
            std::size_t width = LineNumbers::widthLeft(std::max<std::size_t>(cell.charsPerLine, 1), gutter.size());
            // A proportional font: a line is whole here when its bytes' advances fit the room.
            if (baseWidths != nullptr) width = plainLineWidth(text, at, width, roomOf(cell, gutter.size()));
            end = std::min(end, at + width + 1);
        }
        const std::span<char> room = outputRoom(4096);
        // A compact line holds 255 characters and its CR, a string 65,535 bytes: a longer one is
        // split by the general loop.
        const std::size_t lead = start.size() + gutterText.size();
        const std::size_t cap = StrNum::compactBuild ? StrNum::compactTextLimit + 1
                                                     : std::min(room.size(), start.size() + longestString + finish.size());
        std::memcpy(room.data(), start.data(), start.size());
        if (!gutterText.empty()) std::memcpy(room.data() + start.size(), gutterText.data(), gutterText.size());
        const auto scanLine = [&] {
            return scanPlain(text, ahead.readable, at, end, room.subspan(lead, cap - lead - finish.size()), tab, stops,
                             tabStops);
        };
        const auto showScanned = [&](const PlainScanResult& r) {
            std::memcpy(room.data() + lead + r.used, finish.data(), finish.size());
            commitBytes(lead + r.used + finish.size());
            return r.at;
        };
        std::size_t lineEnd = 0;
        if (!unicodeHere) [[likely]] {
            const PlainScanResult r = scanLine();
            if (r.stop != PlainScanStop::lineEnd) {
                input::takeFromBlock(at);
                return r.stop == PlainScanStop::textEnd && end < text.size() && end < ascii ? PlainNext::wideLineForGeneralLoop
                                                                                            : PlainNext::lineForGeneralLoop;
            }
            lineEnd = showScanned(r);
        } else {
            // The lines before the block's first byte past ASCII are plain text, shown as the
            // Unicode path would show them; the line that reaches that byte goes on to it.
            std::optional<std::size_t> taken;
            if (at < ascii) {
                const PlainScanResult r = scanLine();
                if (r.stop == PlainScanStop::lineEnd) {
                    taken = showScanned(r);
                } else if (r.stop != PlainScanStop::textEnd || ascii == text.size()) {
                    input::takeFromBlock(at);
                    return PlainNext::lineForGeneralLoop;
                }
            }
            if (!taken) {
                taken = takeUnicodeLine(text, ahead.readable, at, room.first(cap), lead, !gutterText.empty(), tab, unicodeStops,
                                        unicode);
                if (!taken) {
                    input::takeFromBlock(at);
                    return PlainNext::lineForGeneralLoop;
                }
            }
            lineEnd = *taken;
        }
        if (numbers.on()) numbers.countPeeked(true);
        at = input::afterLineEnd(ahead, lineEnd);
        placeLine();
    }
    input::takeFromBlock(at);
    return at < text.size() ? PlainNext::emptyLine : PlainNext::lineForGeneralLoop;
}

// The cell the next piece goes into.
const pdf_cellType& nextPieceCell() {
    const pdf_pageLayoutType& layout = pageLayout;
    return pagePlace.cellColumn == 0 ? layout.cells[1][1] : currentCell();
}

// The word-wrap split, counting the columns terminal text (/ANSI) and Unicode text (/UTF8) show,
// keeping tags and directives whole (with /HT they take the columns they show) and, with a
// proportional font, what the piece shows inside `room`. Without `markup` the line holds no "<".
std::size_t splitPiece(std::string_view rest, std::size_t width, uint64_t room, bool markup) {
    const auto w = static_cast<uint16_t>(std::min<std::size_t>(width, 65535));
    const bool terminal = extraOptions.terminalText != 0;
    const bool utf8 = extraOptions.utf8 != 0;
    // Plain text with no "<" within the width is cut by counting bytes (most pieces: checked
    // before the rules are set up).
    if (!terminal && !utf8 && baseWidths == nullptr &&
        (!markup || rest.size() <= w || std::memchr(rest.data(), '<', w) == nullptr)) [[likely]] {
        return splitWrappedLine(rest, w);
    }
    pdf_splitRulesType rules;
    rules.terminal = terminal;
    rules.utf8 = utf8;
    // A proportional font: the same without markup (a piece takes at most w + 1 bytes' look).
    if (!rules.terminal && !rules.utf8 &&
        (!markup || std::memchr(rest.data(), '<', std::min<std::size_t>(rest.size(), std::size_t{w} + 1)) == nullptr)) {
        return splitAdvancedLine(rest, w, baseWidths, room);
    }
    rules.styler = stylerEnabled != 0;
    rules.symbols = symbolsEnabled != 0;
    rules.markupShown = extraOptions.tabStops != 0;
    rules.widths = baseWidths;
    rules.room = room;
    if (!rules.terminal && !rules.utf8 && baseWidths == nullptr && !rules.markupShown) {
        // Markup counted by its bytes: the byte split's cut stands unless markup reaches it.
        const std::size_t cut = splitWrappedLine(rest, w);
        std::size_t k = 0;
        for (;;) {
            const void* lt = k < cut ? std::memchr(rest.data() + k, '<', cut - k) : nullptr;
            if (lt == nullptr) return cut;
            k = static_cast<std::size_t>(static_cast<const char*>(lt) - rest.data());
            const pdf_markupType markup = markupAt(rest, k, rules);
            if (markup.length == 0) {
                ++k;
            } else if (k + markup.length >= cut) {
                break;
            } else {
                k += markup.length;
            }
        }
    }
    return splitMarkedLine(rest, w, rules);
}

}  // namespace

void convertInput() {
    baseWidths = fontWidths(fontName);
    widestBase = baseWidths != nullptr ? widestOf(baseWidths) : 0;
    std::span<char> line;
    LineNumbers numbers(extraOptions.lineNumbers != 0);
    // With /UTF8 the one-pass path takes the lines of plain ASCII.
    const bool plainLines = !styledText();
    // Numbered empty lines are numbered one by one.
    const bool emptyRuns = !numbers.on();
    // After a line too wide for the cell the next few go straight to the general loop: in narrow
    // cells most lines are, and each would be looked at twice.
    constexpr unsigned wideLinesAhead = 16;
    unsigned generalLines = 0;
    const bool wrap = activeTextOptions.wordWrap != 0;
    const bool wrapMarks = wrap && extraOptions.wrapMarks != 0;
    // A compact line holds at most 255 characters: it is never shown in parts.
    const std::size_t partLimit = StrNum::compactBuild ? std::numeric_limits<std::size_t>::max() : partBytes + tagRoom;
    for (;;) {
        if (emptyRuns) {
            if (const uint64_t run = input::takeEmptyLines(emptyRunLines); run > 0) {
                placeEmptyLines(run);
                continue;
            }
        }
        if (plainLines && generalLines == 0) {
            const PlainNext next = takePlainLines(numbers);
            if (next == PlainNext::emptyLine) continue;
            if (next == PlainNext::wideLineForGeneralLoop) generalLines = wideLinesAhead;
        }
        if (!input::nextLine(line)) break;
        if (generalLines > 0) --generalLines;
        startDirectiveLine();
        numbers.nextLine();
        bool anyPiece = false;
        bool afterMarkedCut = false;  // the piece before was cut by the wrap and marked
        pdf_openLineType openLine;  // a piece shown in parts: its content line so far
        for (;;) {
            const std::string_view text(line.data(), line.size());
            std::size_t pos = 0;
            // Plain wrapped pieces are shown straight from the line, its stops found in one pass.
            const bool plainPieces = wrap && !StrNum::compactBuild && !richText() && !input::mayHoldDirective();
            std::optional<byteSearch::ByteScan> pieceStops;
            // Without word wrap: the line, up to its form feeds, is one piece, shown in parts
            // when it is too long to hold.
            while (!wrap) {
                const bool whole = !input::continues() && text.size() - pos <= partLimit;
                // A line still coming in is cut only where its rest could not be one last part.
                if (!whole && text.size() - pos <= partLimit) break;  // more of the line first
                if (whole && pos == text.size() && anyPiece && !openLine.open) break;
                anyPiece = true;
                lineCell();
                std::size_t begin = pos;
                const std::size_t end = whole ? text.size() : linePartEnd(text, pos);
                pos = end;
                RenderResult result;
                if (end - begin >= 3 && input::mayHoldDirective() && checkDirective(line, begin, end)) {
                    // Only an outline directive: nothing to show, but a line shown so far ends.
                    if (!whole || !openLine.open) continue;
                    renderPart(std::string_view(), openLine, true);
                } else {
                    // The gutter goes in front of a content line, not of the parts after its first.
                    const std::string_view lead = openLine.open ? std::string_view() : numbers.lead();
                    result = renderPart(text.substr(begin, end - begin), openLine, whole, lead);
                }
                if (result.formFeedSeen) pos = begin + result.restOffset;
                if (result.formFeedSeen || whole) placeLine(result.formFeedSeen);
                if (whole && !result.formFeedSeen) break;
            }
            // Every line gives at least one piece. Of a line handed over in part, a piece is cut
            // only where the split cuts within what has come: only then does it see all it
            // looks at.
            while (wrap && (input::continues() || pos < text.size() || !anyPiece)) {
                std::string_view rest = text.substr(pos);
                // A character whose last bytes are still to come is not split yet.
                if (input::continues() && extraOptions.utf8 != 0) {
                    rest.remove_suffix(incompleteUtf8Tail(rest));
                    // Nor a word that may still grow: the wrap measures a shaped word whole.
                    rest.remove_suffix(undecidedWordTail(rest));
                }
                const pdf_cellType& cell = nextPieceCell();
                const std::size_t width = numbers.widthLeft(std::max<std::size_t>(cell.charsPerLine, 1));
                const uint64_t room = roomOf(cell, numbers.gutter());
                const bool markup = input::mayHoldDirective();
                std::size_t cut = splitPiece(rest, width, room, markup);
                // Nor is markup that may still be completed: a cut that looked for a ">" among
                // bytes still to come is made again without them.
                if (markup && input::continues() && cut + longestMarkup + 1 > rest.size()) {
                    rest.remove_suffix(undecidedMarkupTail(rest));
                    cut = splitPiece(rest, width, room, markup);
                }
                if (input::continues() && cut == rest.size()) break;  // more of the line first
                anyPiece = true;
                const pdf_cellType& pieceCell = lineCell();
                std::size_t begin = pos;
                const std::size_t end = pos + cut;
                pos = end;
                // A directive takes at least its "<!!"; shorter pieces skip the check.
                if (end - begin >= 3 && input::mayHoldDirective() && checkDirective(line, begin, end)) continue;
                // A soft hyphen the wrap cut after shows as a hyphen (its two bytes become one).
                std::size_t shown = end;
                if (extraOptions.utf8 != 0 && end < text.size() && end - begin >= 2 && text.substr(end - 2, 2) == "\xC2\xAD") {
                    line[end - 2] = '-';
                    --shown;
                }
                const std::string_view lead = numbers.lead(afterMarkedCut);
                if (plainPieces && !pieceStops) pieceStops.emplace(plainPieceStops, text);
                const RenderResult result = plainPieces && showPlainPiece(text, begin, shown, lead, *pieceStops)
                                                ? RenderResult{}
                                                : renderLine(text.substr(begin, shown - begin), lead);
                if (result.formFeedSeen) pos = begin + result.restOffset;
                // A piece that ends at a form feed was not cut: its line ended there.
                afterMarkedCut = wrapMarks && end < text.size() && !result.formFeedSeen;
                if (afterMarkedCut) writeWrapMark(pieceCell);
                placeLine(result.formFeedSeen);
            }
            if (!input::continues()) break;
            input::continueLine(line, pos);
            startDirectiveLine();  // what it remembers is at offsets that just moved
        }
    }
    finishPages();
}

void setLinePartsForTesting(std::size_t bytes, std::size_t room) {
    partBytes = bytes == 0 ? defaultPartBytes : bytes;
    tagRoom = room == 0 ? defaultTagRoom : std::min(room, partBytes / 2);
}

}  // namespace prestal
