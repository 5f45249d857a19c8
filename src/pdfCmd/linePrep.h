// Line preparation: tab stops, the word-wrap split and the page-break and outline directives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminalText.h"

namespace pdfCmd {

/// One recorded outline directive.
struct pdf_outlineEntryType {
    uint64_t targetObject = 0;  // the page object the entry leads to
    std::string title;          // trimmed, at most 60 characters, not yet escaped
};

inline constexpr std::size_t maxOutlineEntries = 100;
inline constexpr std::size_t maxOutlineTitle = 60;

/// The outline entries in the order the directives were met (at most 100); read by finishDocument.
extern std::vector<pdf_outlineEntryType> outlineEntries;

/// Length of the next piece of a line for a cell width: the whole line when it fits, else up to
/// and including the last blank or parenthesis within the width, else the width (at least 1).
std::size_t splitWrappedLine(std::string_view line, uint16_t width);

/// What the split counts as the columns of a line besides its bytes.
struct pdf_splitRulesType {
    bool terminal = false;    // escape sequences take no column and a backspace takes one back
    bool utf8 = false;        // a character takes its columns (two for a wide one, none for a mark)
    bool styler = false;      // style, colour and symbol tags and "<<" are markup, as directives are
    bool symbols = false;     // symbol tags are (with styler)
    bool markupShown = false; // markup takes the columns it shows (a symbol or "<<" one), not its bytes
    // With the advances of a proportional font (thousandths of an em per byte), what a piece
    // shows also fits in `room` thousandths of an em.
    const uint16_t* widths = nullptr;
    uint64_t room = 0;
};

/// Markup longer than this (from its "<" to its ">") is not kept whole by the split.
inline constexpr std::size_t longestMarkup = 4096;

/// The length of the tag or directive at line[at] (a "<") that the split keeps whole, 0 for none,
/// and the columns it shows.
struct pdf_markupType {
    std::size_t length = 0;
    unsigned columns = 0;
};
pdf_markupType markupAt(std::string_view line, std::size_t at, const pdf_splitRulesType& rules);

/// The same for markup whose first bytes are `head` (from its "<"), its first ">" at `close`
/// (npos: none near enough), `behindLt` when a "<" stands right before it.
pdf_markupType markupOf(std::string_view head, std::size_t close, bool behindLt, const pdf_splitRulesType& rules);

/// The split of splitWrappedLine counting what the text shows by the rules: a piece never ends
/// inside an escape sequence, between a character and the backspace that overstrikes it, inside
/// a UTF-8 character or inside markup; markup that does not fit ends the piece before it (unless
/// the piece would be empty: then it goes in whole). With widths, the piece also ends where what
/// it shows would pass the room (a character past ASCII counted at an em a column).
std::size_t splitMarkedLine(std::string_view line, uint16_t width, const pdf_splitRulesType& rules);

/// splitMarkedLine for plain text without markup in a proportional font (`widths`, 256
/// advances), in one tight loop: each byte one column, what the piece shows within `room`.
std::size_t splitAdvancedLine(std::string_view line, uint16_t width, const uint16_t* widths, uint64_t room);

/// Of a line still coming in, the bytes at its end whose markup the rest of the line may still
/// complete: the split waits for them.
std::size_t undecidedMarkupTail(std::string_view line);

/// Of a line of Unicode text still coming in, the bytes of its last word (after its last blank or
/// control character; none when that is more than longestMarkup bytes back): the word may still
/// grow or take a combining mark, and a word of complex text is measured whole.
std::size_t undecidedWordTail(std::string_view line);

/// Where a line read in parts stands for its tab stops: the column its next byte goes into and,
/// for terminal text, the escape sequence it may be in.
struct pdf_tabColumnsType {
    std::size_t column = 0;
    pdf_sequenceStateType sequence = pdf_sequenceStateType::text;
    // UTF-8: the first bytes of a character whose rest has not come yet, and how many it has.
    char pending[4] = {};
    uint8_t pendingLength = 0;
    uint8_t pendingNeeded = 0;
    // Markup: what follows the "<" of a tag or directive that may still close, counted as text
    // until its ">" comes; then it takes the columns it shows.
    bool markupOpen = false;
    bool markupBehindLt = false;  // a "<" stood right before it
    bool lastWasLt = false;
    std::size_t markupColumn = 0;  // the column at its "<"
    std::size_t markupLength = 0;
    char markupHead[24] = {};
    // UTF-8: the word being counted (see keepWordByte), a word of complex text counted whole.
    std::string word;
};

/// Appends `text` to `out` with each tab turned into the blanks up to the next tab stop (every
/// `tabSize` columns from the line's first column); with `terminal`, escape sequences take no
/// column and a backspace takes one back; with `utf8`, a character takes its columns; with
/// `markup`, tags and directives take the columns they show (by its styler and symbols). Stops
/// once `out` holds `most` bytes; gives how many bytes of `text` it took.
std::size_t appendWithTabStops(std::string& out, std::string_view text, uint16_t tabSize, bool terminal,
                               std::size_t most, pdf_tabColumnsType& at, bool utf8 = false,
                               const pdf_splitRulesType* markup = nullptr);

/// Carries out a directive found in the piece line[begin, end), changing the piece in place in the
/// line's buffer (begin may move forward; the bytes from end on are never touched). True when the
/// piece held only an outline directive and is to be dropped.
bool checkDirective(std::span<char> line, std::size_t& begin, std::size_t end);

/// Forgets what checkDirective learnt about the current line; call when a new line is read.
void startDirectiveLine();

/// Appends an outline entry for the page now being filled (ignored once 100 are held).
void addOutlineEntry(std::string_view title);

/// Empties the outline table.
void resetLinePrep();

}  // namespace pdfCmd
