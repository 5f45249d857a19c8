#include "linePrep.h"

#include <cstring>

#include "../_StrNum_.h"
#include "../byteSearch.h"
#include "complexText.h"
#include "pageLayout.h"
#include "settings.h"
#include "styler.h"
#include "unicodeText.h"

namespace pdfCmd {

std::vector<pdf_outlineEntryType> outlineEntries;

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// What earlier checks of the same line found out, so that a long line broken into many pieces
// (form feeds without word wrap) is searched once and not once per piece: no "<!!" starts in
// [cleanFrom, cleanTo), and the "<!!" at noDirectiveAt, in a piece ending at noDirectiveEnd, is
// no directive.
std::size_t cleanFrom = 0;
std::size_t cleanTo = 0;
std::size_t noDirectiveAt = none;
std::size_t noDirectiveEnd = none;

std::size_t findDirectiveStart(std::span<const char> line, std::size_t begin, std::size_t end) {
    const std::size_t scanFrom = cleanFrom <= begin && begin <= cleanTo ? cleanTo : begin;
    std::size_t found = none;
    // Looked for by the first "!", which markup has fewer of than "<".
    std::size_t p = scanFrom + 1;
    while (p + 2 <= end) {
        const void* mark = std::memchr(line.data() + p, '!', end - 1 - p);
        if (mark == nullptr) break;
        p = static_cast<std::size_t>(static_cast<const char*>(mark) - line.data());
        if (line[p - 1] == '<' && line[p + 1] == '!') {
            found = p - 1;
            break;
        }
        ++p;
    }
    cleanFrom = begin;
    if (found != none) {
        cleanTo = found;
    } else {
        cleanTo = end >= 2 && end - 2 > scanFrom ? end - 2 : scanFrom;
    }
    return found;
}

bool isBlankText(std::string_view text) { return StrNum::trimText(text).empty(); }

// Removes the directive [at, directiveEnd) from the piece [begin, end) by moving the text before
// it towards the end, leaving room for `keep` bytes (a form feed) at the directive's last place.
void removeDirectiveInPlace(std::span<char> line, std::size_t& begin, std::size_t at, std::size_t directiveEnd,
                            std::size_t keep) {
    const std::size_t shift = directiveEnd - at - keep;
    std::memmove(line.data() + begin + shift, line.data() + begin, at - begin);
    const std::size_t beforeLength = at - begin;
    begin += shift;
    cleanFrom = begin;
    cleanTo = begin + (beforeLength >= 2 ? beforeLength - 2 : 0);
    noDirectiveAt = none;
}

}  // namespace

std::size_t splitWrappedLine(std::string_view line, uint16_t width) {
    // A width of 0 still cuts one character, so that every piece makes progress.
    const std::size_t w = width == 0 ? 1 : width;
    if (line.size() <= w) return line.size();
    for (std::size_t i = w; i >= 1; --i) {
        const char c = line[i - 1];
        if (c == ' ' || c == '(' || c == ')') return i;
    }
    return w;
}

namespace {

// The first ">" at or after `from` and before `from + longestMarkup`, or none.
std::size_t closeAfter(std::string_view line, std::size_t from) {
    if (from >= line.size()) return none;
    const std::size_t reach = std::min(line.size() - from, longestMarkup);
    const void* gt = std::memchr(line.data() + from, '>', reach);
    return gt != nullptr ? static_cast<std::size_t>(static_cast<const char*>(gt) - line.data()) : none;
}

}  // namespace

pdf_markupType markupOf(std::string_view head, std::size_t close, bool behindLt, const pdf_splitRulesType& rules) {
    if (head.size() < 2 || head[0] != '<' || close == none) return {};
    if (head.size() >= 3 && head[1] == '!' && head[2] == '!') {
        if (rules.styler && rules.symbols) {
            if (const std::size_t n = tagLength(head, close, true); n != 0) return {n, 1};
        }
        // A directive, but not behind a doubled "<" (which the styler takes as a pair first).
        if (!rules.styler && behindLt) return {};
        std::string_view body = head.substr(3, std::min(close, head.size()) - 3);
        while (!body.empty() && StrNum::isBlank(static_cast<unsigned char>(body.front()))) body.remove_prefix(1);
        static constexpr byteSearch::UpperPrefix pageBreak{"PAGEBREAK"};
        static constexpr byteSearch::UpperPrefix outline{"OUTLINE="};
        if (pageBreak.begins(body) || outline.begins(body)) return {close + 1, 0};
        return {};
    }
    if (!rules.styler) return {};
    return {tagLength(head, close, rules.symbols), 0};
}

pdf_markupType markupAt(std::string_view line, std::size_t at, const pdf_splitRulesType& rules) {
    const std::string_view rest = line.substr(at);
    if (rest.size() < 2 || rest[0] != '<') return {};
    if (rules.styler && rest[1] == '<') return {2, 1};
    const std::size_t close = closeAfter(line, at + 1);
    return markupOf(rest, close == none ? none : close - at, at > 0 && line[at - 1] == '<', rules);
}

std::size_t splitMarkedLine(std::string_view line, uint16_t width, const pdf_splitRulesType& rules) {
    const std::size_t w = width == 0 ? 1 : width;
    pdf_sequenceStateType state = pdf_sequenceStateType::text;
    std::size_t columns = 0;
    std::size_t lastBreak = 0;  // just after the last blank or parenthesis within the width
    // With widths: the advance of what is shown so far and of the last character.
    const uint16_t* const widths = rules.widths;
    uint64_t advance = 0;
    uint64_t lastAdvance = 0;
    const auto overRoom = [&](uint64_t more) { return widths != nullptr && more > 0 && advance + more > rules.room; };
    std::size_t tooWideUntil = 0;  // the end of a word of complex text wider than the cell
    for (std::size_t k = 0; k < line.size();) {
        const char c = line[k];
        if (rules.terminal) {
            bool inSequence = false;
            state = nextSequenceState(state, c, inSequence);
            if (inSequence) {
                ++k;
                continue;
            }
            if (c == backspaceByte) {
                if (columns > 0) --columns;
                advance -= std::min(advance, lastAdvance);
                ++k;
                continue;
            }
        }
        if (c == '<') {
            if (const pdf_markupType markup = markupAt(line, k, rules); markup.length != 0) {
                std::size_t take = rules.markupShown ? markup.columns : markup.length;
                // What it shows: a symbol (as wide as ZapfDingbats' widest), or the "<" of a "<<".
                const uint64_t shows = widths == nullptr || markup.columns == 0 ? 0 : markup.length == 2 ? widths[static_cast<unsigned char>('<')] : 1016;
                if ((take > 0 && columns + take > w) || overRoom(shows)) {
                    if (columns > 0) return lastBreak != 0 ? lastBreak : k;
                    take = 0;  // wider than the cell, at the piece's start: in whole, at no column
                }
                columns += take;
                advance += shows;
                k += markup.length;
                continue;
            }
        }
        std::size_t next = k + 1;
        std::size_t take = 1;
        if (rules.utf8 && static_cast<unsigned char>(c) >= 0x80) {
            next = k;
            const uint32_t cp = decodeChar(line, next);
            if (k >= tooWideUntil && isComplexChar(cp)) {
                // A word of complex text takes the columns it is shaped into, and is kept whole
                // unless it is wider than the cell by itself.
                // Looked for no further than a word that fits could reach (a shaped word of four
                // bytes to a column would be long; a longer one is cut between characters anyway).
                const std::size_t reach = std::min(line.size(), k + std::max<std::size_t>(64, 16 * std::size_t{w}));
                std::size_t wordEnd = next;
                while (wordEnd < reach) {
                    const auto b = static_cast<unsigned char>(line[wordEnd]);
                    if (b <= ' ' || b == 0x7F || (b == '<' && rules.styler) || (b == escapeByte && rules.terminal)) break;
                    ++wordEnd;
                }
                const bool whole = wordEnd < reach || reach == line.size();
                const std::size_t wordColumns = whole ? complexWordColumns(line.substr(k, wordEnd - k)) : w + 1;
                if (columns + wordColumns <= w) {
                    columns += wordColumns;
                    advance += uint64_t{wordColumns} * 1000;
                    k = wordEnd;
                    continue;
                }
                if (columns > 0) return lastBreak != 0 ? lastBreak : k;
                // Wider than the cell by itself: cut between its characters, not measured again.
                tooWideUntil = wordEnd;
            }
            take = charColumns(cp);
            // A mark that opens the piece stands on a blank of its own.
            if (take == 0 && columns == 0 && isCombiningMark(cp)) take = 1;
        }
        uint64_t shows = 0;
        if (widths != nullptr) shows = next == k + 1 ? widths[static_cast<unsigned char>(c)] : uint64_t{take} * 1000;
        if ((take > 0 && columns + take > w) || overRoom(shows)) return lastBreak != 0 ? lastBreak : (k == 0 ? next : k);
        columns += take;
        advance += shows;
        lastAdvance = shows;
        if (c == ' ' || c == '(' || c == ')') lastBreak = next;
        // After a soft hyphen, where the hyphen it becomes still fits.
        if (take == 0 && rules.utf8 && columns < w && line.substr(k, next - k) == "\xC2\xAD") lastBreak = next;
        k = next;
    }
    return line.size();
}

std::size_t splitAdvancedLine(std::string_view line, uint16_t width, const uint16_t* widths, uint64_t room) {
    const std::size_t w = width == 0 ? 1 : width;
    // The first byte that does not fit (by columns or by its advance), then the last blank or
    // parenthesis before it, looked for backwards as the byte split does.
    const std::size_t most = std::min(line.size(), w);
    uint64_t advance = 0;
    std::size_t k = 0;
    for (; k < most; ++k) {
        advance += widths[static_cast<unsigned char>(line[k])];
        if (advance > room) break;
    }
    if (k == line.size()) return line.size();
    for (std::size_t i = k; i >= 1; --i) {
        const char c = line[i - 1];
        if (c == ' ' || c == '(' || c == ')') return i;
    }
    return k == 0 ? 1 : k;
}

std::size_t undecidedMarkupTail(std::string_view line) {
    const std::size_t from = line.size() > longestMarkup ? line.size() - longestMarkup : 0;
    const std::string_view window = line.substr(from);
    // Most windows hold no "<" at all: one quick search settles those.
    const std::size_t firstOpen = window.find('<');
    if (firstOpen == std::string_view::npos) return 0;
    const void* close = ::memrchr(window.data() + firstOpen, '>', window.size() - firstOpen);
    const std::size_t open =
        close == nullptr ? firstOpen : window.find('<', static_cast<std::size_t>(static_cast<const char*>(close) - window.data()) + 1);
    return open == std::string_view::npos ? 0 : window.size() - open;
}

std::size_t undecidedWordTail(std::string_view line) {
    const std::size_t reach = std::min(line.size(), longestMarkup);
    for (std::size_t k = 0; k < reach; ++k) {
        if (static_cast<unsigned char>(line[line.size() - 1 - k]) <= ' ') return k;
    }
    return reach == line.size() ? line.size() : 0;
}

namespace {

// The bytes held for a character that did not come whole: each is the character it is alone.
void countPending(pdf_tabColumnsType& at) {
    const std::string_view held(at.pending, at.pendingLength);
    for (std::size_t k = 0; k < held.size();) at.column += charColumns(decodeChar(held, k));
    at.pendingLength = 0;
}

// Counts the column of one byte of UTF-8 text, holding a character's first bytes until its last
// comes (however the line's bytes were read).
void countUtf8Byte(pdf_tabColumnsType& at, unsigned char b) {
    if (at.pendingLength != 0) {
        if ((b & 0xC0) == 0x80) {
            at.pending[at.pendingLength++] = static_cast<char>(b);
            if (at.pendingLength < at.pendingNeeded) return;
            const std::string_view held(at.pending, at.pendingLength);
            std::size_t used = 0;
            const uint32_t cp = decodeChar(held, used);
            if (used == held.size()) {
                at.column += charColumns(cp);
                at.pendingLength = 0;
            } else {
                countPending(at);
            }
            return;
        }
        countPending(at);
    }
    const uint8_t needed = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (needed == 0) {
        ++at.column;  // ASCII, or a byte that is its Windows-1252 character
        return;
    }
    at.pending[0] = static_cast<char>(b);
    at.pendingLength = 1;
    at.pendingNeeded = needed;
}

// The word a byte of UTF-8 text goes into (the bytes since the last blank or control
// character, as many as markup may hold) or ends: a word with complex text is counted as the
// columns it is shaped into, once it is whole.
void endWord(pdf_tabColumnsType& at) {
    if (at.word.empty()) return;
    if (at.word.size() <= longestMarkup && needsComplexLayout(at.word)) {
        const std::size_t shaped = complexWordColumns(at.word);
        const std::size_t counted = textColumns(at.word);
        at.column = at.column + shaped >= counted ? at.column + shaped - counted : 0;
    }
    at.word.clear();
}

void keepWordByte(pdf_tabColumnsType& at, char c) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return endWord(at);
    if (at.word.size() <= longestMarkup) at.word += c;
}

}  // namespace

namespace {

// Counts one byte for the markup it may belong to, once its column is counted as text: at the
// ">" that closes a tag or directive, the column goes back to where the "<" was, plus what the
// markup shows.
void countMarkupByte(pdf_tabColumnsType& at, char c, std::size_t columnBefore, const pdf_splitRulesType& rules) {
    const bool lt = c == '<';
    if (at.markupOpen) {
        if (at.markupLength < sizeof at.markupHead) at.markupHead[at.markupLength] = c;
        ++at.markupLength;
        if (c == '>') {
            const std::size_t kept = std::min(at.markupLength, sizeof at.markupHead);
            const pdf_markupType m =
                markupOf(std::string_view(at.markupHead, kept), at.markupLength - 1, at.markupBehindLt, rules);
            if (m.length == at.markupLength) at.column = at.markupColumn + m.columns;
            at.markupOpen = false;
        } else if (lt && rules.styler && at.markupLength == 2) {
            at.column = at.markupColumn + 1;  // "<<" shows one "<"
            at.markupOpen = false;
            at.lastWasLt = false;
            return;
        } else if (lt || c == '\t' || at.markupLength > longestMarkup) {
            at.markupOpen = false;
        }
    }
    if (lt && !at.markupOpen) {
        at.markupOpen = true;
        at.markupBehindLt = at.lastWasLt;
        at.markupColumn = columnBefore;
        at.markupHead[0] = '<';
        at.markupLength = 1;
    }
    at.lastWasLt = lt;
}

// Counts the columns of a run of text without tabs.
void countRun(pdf_tabColumnsType& at, std::string_view run, bool utf8, const pdf_splitRulesType* markup) {
    for (std::size_t b = 0; b < run.size();) {
        // Up to the next "<", with no markup open, the bytes are text.
        std::size_t plainEnd = run.size();
        if (markup != nullptr) {
            if (at.markupOpen) {
                plainEnd = b;
            } else if (const void* lt = std::memchr(run.data() + b, '<', run.size() - b)) {
                plainEnd = static_cast<std::size_t>(static_cast<const char*>(lt) - run.data());
            }
        }
        if (plainEnd > b) {
            if (utf8) {
                for (std::size_t k = b; k < plainEnd; ++k) {
                    countUtf8Byte(at, static_cast<unsigned char>(run[k]));
                    keepWordByte(at, run[k]);
                }
            } else {
                at.column += plainEnd - b;
            }
            if (markup != nullptr) at.lastWasLt = false;
            b = plainEnd;
            continue;
        }
        const char c = run[b++];
        if (utf8) endWord(at);
        if (at.pendingLength != 0 && c == '<') countPending(at);
        const std::size_t before = at.column;
        if (utf8) {
            countUtf8Byte(at, static_cast<unsigned char>(c));
        } else {
            ++at.column;
        }
        countMarkupByte(at, c, before, *markup);
    }
}

}  // namespace

std::size_t appendWithTabStops(std::string& out, std::string_view text, uint16_t tabSize, bool terminal,
                               std::size_t most, pdf_tabColumnsType& at, bool utf8, const pdf_splitRulesType* markup) {
    const std::size_t tab = tabSize == 0 ? 1 : tabSize;
    std::size_t k = 0;
    while (k < text.size() && out.size() < most) {
        if (!terminal) {
            // Runs up to the next tab go in whole.
            const void* found = std::memchr(text.data() + k, '\t', text.size() - k);
            const std::size_t end = found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                                                     : text.size();
            out.append(text.substr(k, end - k));
            countRun(at, text.substr(k, end - k), utf8, markup);
            k = end;
            if (k == text.size()) break;
        }
        const char c = text[k++];
        bool inSequence = false;
        if (terminal) at.sequence = nextSequenceState(at.sequence, c, inSequence);
        if (c == '\t' && !inSequence) {
            if (at.pendingLength != 0) countPending(at);
            if (utf8) endWord(at);
            if (markup != nullptr) countMarkupByte(at, c, at.column, *markup);
            const std::size_t blanks = tab - at.column % tab;
            out.append(blanks, ' ');
            at.column += blanks;
        } else {
            out += c;
            if (inSequence) continue;
            const std::size_t before = at.column;
            if (c == backspaceByte && terminal) {
                if (at.column > 0) --at.column;
            } else if (c == '\r' && terminal) {
                if (at.pendingLength != 0) countPending(at);
                at.word.clear();
                at.column = 0;  // the text after a carriage return starts again at the line's start
            } else if (utf8) {
                if (at.pendingLength != 0 && c == '<') countPending(at);
                countUtf8Byte(at, static_cast<unsigned char>(c));
                if (markup != nullptr && c == '<') {
                    endWord(at);
                } else {
                    keepWordByte(at, c);
                }
            } else {
                ++at.column;
            }
            if (markup != nullptr && c != backspaceByte) countMarkupByte(at, c, before, *markup);
        }
    }
    return k;
}

void startDirectiveLine() {
    cleanFrom = cleanTo = 0;
    noDirectiveAt = noDirectiveEnd = none;
}

bool checkDirective(std::span<char> line, std::size_t& begin, std::size_t end) {
    const std::size_t at = findDirectiveStart(line, begin, end);
    if (at == none) return false;
    // A doubled "<" keeps the "<!!" as text.
    if (at > begin && line[at - 1] == '<') return false;
    if (at == noDirectiveAt && end == noDirectiveEnd) return false;

    const std::size_t bodyStart = at + 3;
    // Only PAGEBREAK and OUTLINE= are directives: any other first letter of the body (say the
    // "<!!S." of a symbol) settles it without looking further.
    std::size_t first = bodyStart;
    while (first < end && StrNum::isBlank(static_cast<unsigned char>(line[first]))) ++first;
    const char lead = first < end ? StrNum::upperChar(line[first]) : '\0';
    if (lead != 'P' && lead != 'O') {
        noDirectiveAt = at;
        noDirectiveEnd = end;
        return false;
    }
    const void* gt = std::memchr(line.data() + bodyStart, '>', end - bodyStart);
    const std::size_t bodyEnd = gt != nullptr ? static_cast<std::size_t>(static_cast<const char*>(gt) - line.data()) : end;
    const std::size_t directiveEnd = gt != nullptr ? bodyEnd + 1 : end;

    std::string_view body(line.data() + bodyStart, bodyEnd - bodyStart);
    while (!body.empty() && body.back() == '-') body.remove_suffix(1);
    body = StrNum::trimText(body);

    const std::string_view before(line.data() + begin, at - begin);
    const std::string_view after(line.data() + directiveEnd, end - directiveEnd);
    const bool restBlank = isBlankText(before) && isBlankText(after);

    static constexpr byteSearch::UpperPrefix pageBreak{"PAGEBREAK"};
    static constexpr byteSearch::UpperPrefix outline{"OUTLINE="};
    if (pageBreak.begins(body)) {
        if (restBlank) {
            line[end - 1] = '\f';
            begin = end - 1;
            noDirectiveAt = none;
        } else {
            removeDirectiveInPlace(line, begin, at, directiveEnd, 1);
            line[directiveEnd - 1] = '\f';
        }
        return false;
    }
    if (outline.begins(body)) {
        addOutlineEntry(body.substr(8));
        if (restBlank) return true;
        removeDirectiveInPlace(line, begin, at, directiveEnd, 0);
        return false;
    }
    noDirectiveAt = at;
    noDirectiveEnd = end;
    return false;
}

void addOutlineEntry(std::string_view title) {
    if (outlineEntries.size() >= maxOutlineEntries) return;
    title = StrNum::trimText(title);
    if (extraOptions.utf8 != 0) {
        // Sixty characters, not bytes, of Unicode text.
        std::size_t end = 0;
        for (std::size_t count = 0; end < title.size() && count < maxOutlineTitle; ++count) decodeChar(title, end);
        title = title.substr(0, end);
    } else if (title.size() > maxOutlineTitle) {
        title = title.substr(0, maxOutlineTitle);
    }
    outlineEntries.push_back({currentPage.page, std::string(title)});
}

void resetLinePrep() {
    outlineEntries.clear();
    startDirectiveLine();
}

}  // namespace pdfCmd
