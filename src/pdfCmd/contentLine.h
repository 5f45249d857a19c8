// Content lines: the one writer of text into a page's content stream. It escapes strings, opens
// and closes the base font's strings and the glyph strings of embedded fonts, writes operators
// between them, keeps a line open across the parts of a long piece, and splits a compact line
// into lines of whole operators.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "unicodeText.h"

namespace pdfCmd {

/// The most bytes one PDF string holds (readers drop longer ones): a longer run of text is
/// shown as several strings in a row on the same text line.
inline constexpr std::size_t longestString = 65535;

/// A content line left open at the end of one part of a long piece, for the next part.
struct pdf_openLineType {
    bool open = false;       // a part of the line was written; the line is not ended
    bool textShown = false;  // "T*" was written: text came
    bool stringOpen = false;
    std::size_t stringBytes = 0;  // in the open string
    bool anyItem = false;
    bool afterGlyphs = false;  // the last item shows glyphs of an embedded font
    std::size_t column = 0;    // columns shown so far (counted for terminal text)
};

/// True for the three bytes a PDF string escapes: "(", ")" and "\".
inline bool needsEscape(char c) { return c == '(' || c == ')' || c == '\\'; }

/// Puts the escape of a byte that needsEscape at `to`: a backslash and the byte (two bytes).
inline void putEscape(char* to, char c) {
    to[0] = '\\';
    to[1] = c;
}

/// Puts one byte of string text at `to`, escaped when it must be; gives the bytes it took (1 or 2).
inline std::size_t putEscaped(char* to, char c) {
    if (needsEscape(c)) {
        putEscape(to, c);
        return 2;
    }
    to[0] = c;
    return 1;
}

/// The text with "(", ")" and "\" each given a backslash in front.
std::string escapeText(std::string_view text);

/// Copies the run of `run` bytes at text[at] to room[used] in whole 16-byte words when it is
/// short, the bytes after it can be read (`readable` bytes from text) and the room takes the
/// words: cheaper than a call. The extra bytes are overwritten by what follows. False, and
/// nothing copied, otherwise.
inline bool copyRunInWords(char* room, std::size_t roomSize, std::size_t used, const char* text, std::size_t readable,
                           std::size_t at, std::size_t run) {
    const std::size_t words = (run + 15) & ~std::size_t{15};
    if (run > 256 || at + words > readable || used + words > roomSize) return false;
    for (std::size_t k = 0; k < words; k += 16) std::memcpy(room + used + k, text + at + k, 16);
    return true;
}

/// Copies n bytes: the short texts of a rendered line (operators, selects, runs between tags)
/// in two overlapping moves each, without a call.
inline void copyShort(char* to, const char* from, std::size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
    } else if (n >= 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
    }
}

/// Rendered text kept apart from the document (a styled line being put together, a compact line
/// before it is split): a buffer that only grows, so that refilling it costs no allocation.
class PieceText {
public:
    /// Free room of at least `atLeast` bytes after the bytes kept; commit counts what was put there.
    std::span<char> room(std::size_t atLeast) {
        makeRoom(atLeast);
        return {bytes_.get() + used_, capacity_ - used_};
    }
    void commit(std::size_t n) { used_ += n; }
    void append(std::string_view text) {
        makeRoom(text.size());
        std::memcpy(bytes_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void append(std::size_t count, char c) {
        makeRoom(count);
        std::memset(bytes_.get() + used_, c, count);
        used_ += count;
    }
    void assign(std::string_view text) {
        used_ = 0;
        append(text);
    }
    /// Drops the first n bytes (at most the three of a line's "T* ").
    void eraseFront(std::size_t n);
    std::string_view view() const { return {bytes_.get(), used_}; }
    std::size_t size() const { return used_; }
    void clear() { used_ = 0; }

private:
    void makeRoom(std::size_t n) {
        if (capacity_ - used_ < n) reserve(2 * capacity_ > used_ + n ? 2 * capacity_ : used_ + n);
    }
    [[gnu::noinline]] void reserve(std::size_t n);

    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

/// One glyph of an embedded font, or one byte of the base font's encoding, as it goes into a
/// string: its code (only what would end or break the string escaped, so at most four bytes).
struct pdf_glyphCodeType {
    std::array<char, 4> code{};
    uint8_t size = 0;
};

/// The two-byte code `id` of an embedded font's glyph as it goes into a string.
inline pdf_glyphCodeType glyphCodeOf(uint16_t id) {
    pdf_glyphCodeType code;
    for (const auto b : {static_cast<char>(id >> 8), static_cast<char>(id & 0xFF)}) {
        if (b == '(' || b == ')' || b == '\\' || b == '\r') code.code[code.size++] = '\\';
        code.code[code.size++] = b == '\r' ? 'r' : b;
    }
    return code;
}

/// A glyph in a run, and the character it stands for: where that begins in the text shaped.
struct pdf_glyphType {
    pdf_glyphCodeType code;
    uint32_t cluster = 0;
};

/// Where a glyph of shaped text is drawn, in thousandths of the size from where its run begins
/// (the text position there), how wide its code is, and its rise above the baseline in
/// thousandths of a point.
struct pdf_glyphPlaceType {
    int32_t at = 0;
    int32_t width = 0;
    int32_t rise = 0;
};

/// A run of glyphs of one font and scale: of an embedded font (its select), or bytes of the base
/// font's encoding (font 0).
struct pdf_glyphRunType {
    uint16_t font = 0;           // the embedded font's resource number n of /Un; 0: the base font
    uint8_t scale = 0;           // the horizontal scale (Tz, percent) that fits wider glyphs in their columns; 0: none
    bool overPrevious = false;   // one mark drawn back over the character before it
    uint32_t firstChar = 0;      // the character of its first glyph (a mark that opens a line stands on a blank)
    std::string_view select;     // the embedded font's select at the text's size
    std::span<const pdf_glyphType> glyphs;
    // Shaped text: a place for each glyph, and where the text position is left (the end of the
    // columns the run takes), in thousandths of the size; the character spacing (Tc) the glyphs
    // are shown with, in thousandths of the size and of a point (right-to-left text written in
    // its own order steps back by it).
    std::span<const pdf_glyphPlaceType> places;
    int32_t end = 0;
    int32_t spacing = 0;
    int32_t spacingPoints = 0;
};

/// A line of Unicode text written straight into the output room on the reading loop's one-pass
/// path: in the base font's open string, or in the open glyph string of an embedded font.
struct pdf_roomLineType {
    uint16_t glyphFont = 0;      // the embedded font whose glyph string is open; 0: the base font's
    std::size_t glyphStart = 0;  // where that string's codes begin in the room
    std::string_view leave;      // what ends a glyph string before base text: ")Tj", the base font's select and "("
};

/// Puts the bytes at room[pos] if they fit; false otherwise.
inline bool putInRoom(std::span<char> room, std::size_t& pos, std::string_view bytes) {
    if (bytes.size() > room.size() - pos) return false;
    copyShort(room.data() + pos, bytes.data(), bytes.size());
    pos += bytes.size();
    return true;
}

/// Ends an open glyph string of a line in the room, before base text or at the line's end
/// (`textFollows` false): its ")Tj", the base font's select and, before text, "(". False when
/// the room runs out.
inline bool leaveGlyphString(std::span<char> room, std::size_t& pos, bool textFollows, pdf_roomLineType& line) {
    if (line.glyphFont == 0) return true;
    line.glyphFont = 0;
    return putInRoom(room, pos, textFollows ? line.leave : line.leave.substr(0, line.leave.size() - 1));
}

/// Writes glyph runs into a line in the room from `pos`, after base text of the open string;
/// with `lineStart` the line shows nothing yet and the "(" just before pos gives way to a first
/// glyph's select. Gives the position after them, or nothing when the line is to go to the
/// general loop instead: the room runs out, a glyph string grows near the longest string, a
/// mark is drawn over the character before it or opens the line, or a glyph is narrowed.
std::optional<std::size_t> putGlyphRuns(std::span<const pdf_glyphRunType> runs, std::span<char> room, std::size_t pos,
                                        bool lineStart, pdf_roomLineType& line);

/// The items of one content-stream line, put together in a PieceText: "T* " in front when any
/// text shows, strings of the base font as "(text) Tj", glyph strings of embedded fonts after
/// their font's select, operator groups as they are, all separated by single blanks (a glyph
/// item by none: text of other scripts changes fonts every few words). A run longer than a
/// string may be is shown as several strings in a row. The line may be one part of a longer
/// one: it then goes on from where the part before left it (`line`).
///
/// Glyphs are gathered into one string while they are of one font and scale; the caller ends
/// them with toBase before anything else goes into the line.
class ContentLine {
public:
    ContentLine(PieceText& out, pdf_openLineType& line);

    /// Text of the base font, escaped already, that may be cut anywhere between strings.
    void text(std::string_view s) {
        if (s.empty()) return;
        if (stringBytes_ + s.size() > longestString) return textInStrings(s);
        // One reservation for the separator, the bracket and the text.
        char* to = out_.room(s.size() + 8).data();
        const std::size_t n = runOpen_ ? 0 : openRun(to);
        copyShort(to + n, s.data(), s.size());
        out_.commit(n + s.size());
        stringBytes_ += s.size();
    }

    /// Text that stays in one string (an escaped character).
    void unit(std::string_view s) {
        if (stringBytes_ + s.size() > longestString) closeRun();
        text(s);
    }

    /// One byte of text, escaped here, kept in one string.
    void escapedByte(char c) {
        char escaped[2];
        unit(std::string_view(escaped, putEscaped(escaped, c)));
    }

    /// `count` times the byte c (blanks for a tab).
    void repeated(std::size_t count, char c);

    /// Operators (a font select, a colour), as they are.
    void operators(std::string_view s) {
        placedLast_ = false;
        // ") Tj" closing an open run, the separator and the operators, in one reservation.
        char* to = out_.room(s.size() + 5).data();
        const std::size_t n = endItem(to);
        anyItem_ = true;
        afterGlyphs_ = false;
        copyShort(to + n, s.data(), s.size());
        out_.commit(n + s.size());
    }

    /// Adds one glyph of the embedded font `font` (its select `select`, a horizontal scale
    /// `scale` that narrows a wider glyph to its columns, 0 for none) to the glyph string; with
    /// `overPrevious` it is a mark drawn back over the character before it, in a string of its own.
    void glyph(uint16_t font, std::string_view select, uint8_t scale, const pdf_glyphCodeType& code,
               bool overPrevious) {
        if (font != glyphsFont_ || scale != glyphsScale_ || glyphBytes_ >= longestString - 8 || overPrevious) {
            flushGlyphs();
        }
        glyphsFont_ = font;
        glyphsScale_ = scale;
        glyphsSelect_ = select;
        std::memcpy(glyphCodes_ + glyphBytes_, code.code.data(), 4);
        glyphBytes_ += code.size;
        if (overPrevious) flushGlyphs(true);
    }

    /// Adds the glyphs of a run: a run of the base font as its text, one of an embedded font to the
    /// glyph string. A mark that opens the line stands on a blank of its own, not in the margin.
    /// `baseSelect` is needed only where the line is not in the base font.
    void glyphRun(const pdf_glyphRunType& run, std::string_view baseSelect) {
        if (run.font == 0) {
            toBase(baseSelect);
            for (const pdf_glyphType& g : run.glyphs) text(std::string_view(g.code.code.data(), g.code.size));
            return;
        }
        if (!run.places.empty()) return placedRun(run);
        if (glyphBytes_ == 0 && !hasText_ && isCombiningMark(run.firstChar)) {
            toBase(baseSelect);
            text(" ");
        }
        if (!run.overPrevious) {
            if (run.font != glyphsFont_ || run.scale != glyphsScale_) {
                flushGlyphs();
                glyphsFont_ = run.font;
                glyphsScale_ = run.scale;
            }
            glyphsSelect_ = run.select;
            // The codes in one loop where none of them ends the string gathered.
            if (glyphBytes_ + 4 * run.glyphs.size() < longestString - 8) {
                char* to = glyphCodes_ + glyphBytes_;
                for (const pdf_glyphType& g : run.glyphs) {
                    std::memcpy(to, g.code.code.data(), 4);
                    to += g.code.size;
                }
                glyphBytes_ = static_cast<std::size_t>(to - glyphCodes_);
                return;
            }
        }
        for (const pdf_glyphType& g : run.glyphs) glyph(run.font, run.select, run.scale, g.code, run.overPrevious);
    }

    /// Moves the text on by `thousandths` of the size (an empty stretch of the line), as an item
    /// of its own.
    void shift(int32_t thousandths);

    /// Back to the base font (its select `baseSelect`) before anything but glyphs: the glyphs
    /// gathered are written, followed by the select. The test here, so that text already in the
    /// base font costs no call.
    void toBase(std::string_view baseSelect) {
        if (glyphBytes_ != 0 || embeddedFont_ != 0) leaveGlyphs(baseSelect);
    }

    /// True while the line is in the base font: no glyphs wait and no embedded font is selected
    /// (toBase has nothing to do).
    bool inBaseFont() const { return glyphBytes_ == 0 && embeddedFont_ == 0; }

    /// True while the line shows no text yet.
    bool noTextYet() const { return !hasText_; }

    /// The line's text so far, ready to be written. With `last` the line is complete: the run is
    /// closed, and a line of no item at all is "()'"; otherwise the state is kept for the next part.
    void finish(bool last);

private:
    // Before a new item at `to`: ") Tj " closing an open run, or the separating blank; how many
    // bytes that took.
    std::size_t endItem(char* to) {
        if (runOpen_) {
            std::memcpy(to, ") Tj ", 5);
            runOpen_ = false;
            stringBytes_ = 0;
            return 5;
        }
        if (!anyItem_) return 0;
        to[0] = ' ';
        return 1;
    }

    std::size_t openRun(char* to) {
        placedLast_ = false;
        std::size_t n = 0;
        if (anyItem_ && !afterGlyphs_) to[n++] = ' ';
        afterGlyphs_ = false;
        if (!hasText_ && !fresh_) {
            // The parts before showed no text: the line moves down here.
            std::memcpy(to + n, "T* ", 3);
            n += 3;
        }
        to[n++] = '(';
        anyItem_ = runOpen_ = hasText_ = true;
        stringBytes_ = 0;
        return n;
    }

    [[gnu::noinline]] void textInStrings(std::string_view s);
    void closeRun();
    void flushGlyphs(bool overPrevious = false);
    std::size_t beginGlyphItem(char* to);
    void placedRun(const pdf_glyphRunType& run);
    void leaveGlyphs(std::string_view baseSelect);
    // Writes a glyph item: the font's select (when it changes), the codes in a string, and
    // `then` (operators to follow at once), all in one reservation.
    void glyphItem(std::string_view select, std::string_view codes, bool overPrevious, uint8_t scale,
                   std::string_view then = {});

    PieceText& out_;
    pdf_openLineType& line_;
    bool fresh_ = false;  // the line starts in this part ("T* " stands in front of the buffer)
    bool anyItem_ = false;
    bool runOpen_ = false;
    bool hasText_ = false;
    bool afterGlyphs_ = false;     // the last item is a glyph item: text after it needs no blank
    bool placedLast_ = false;      // the last item is a run of shaped text
    std::size_t stringBytes_ = 0;  // in the open run's string
    uint16_t embeddedFont_ = 0;    // the embedded font selected in the line, 0: the base font
    uint16_t glyphsFont_ = 0;      // the font of the glyphs gathered
    uint8_t glyphsScale_ = 0;      // and their horizontal scale
    std::string_view glyphsSelect_;
    char* glyphCodes_;
    std::size_t glyphBytes_ = 0;
};

/// Where a rendered line goes: the document's output buffer, or a line kept apart.
struct pdf_lineTargetType {
    PieceText* kept = nullptr;
    std::span<char> room(std::size_t atLeast) const;
    void commit(std::size_t n) const;
    void bytes(std::string_view text) const;
};

/// Writes a rendered compact line: one that holds more than a compact line's 255 characters is
/// written as several, each of whole operators, a long string cut (between whole characters)
/// into several strings; the text position runs on from string to string.
void writeCompactLines(std::string_view rendered);

}  // namespace pdfCmd
