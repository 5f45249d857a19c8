// Unicode text (/UTF8): decoding UTF-8 with a Windows-1252 fallback, the columns each character
// takes on a terminal's grid, the base font's encoding, and UTF-16 text strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdfCmd {

/// The character at text[at], moving `at` past it. A byte that does not begin or continue a valid
/// UTF-8 sequence (overlong and surrogate forms included) is its Windows-1252 character; the
/// bytes Windows-1252 leaves undefined are U+FFFD.
uint32_t decodeChar(std::string_view text, std::size_t& at);

/// decodeChar with the usual valid two- and three-byte forms decoded in place (not those led by
/// E0 and ED, whose second byte has a narrower range), for loops over many characters.
inline uint32_t decodeCharQuick(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead >= 0xC2 && lead <= 0xDF && at + 1 < text.size() && (byte(at + 1) & 0xC0) == 0x80) {
        at += 2;
        return (lead & 0x1Fu) << 6 | (byte(at - 1) & 0x3Fu);
    }
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && at + 2 < text.size() && (byte(at + 1) & 0xC0) == 0x80 &&
        (byte(at + 2) & 0xC0) == 0x80) {
        at += 3;
        return (lead & 0x0Fu) << 12 | (byte(at - 2) & 0x3Fu) << 6 | (byte(at - 1) & 0x3Fu);
    }
    return decodeChar(text, at);
}

/// The Windows-1252 character of one byte (U+FFFD for the five it leaves undefined).
uint32_t windows1252Char(unsigned char byte);

/// The soft hyphen (U+00AD): a place to break a word, shown as a hyphen only where it is broken.
inline constexpr uint32_t softHyphen = 0xAD;

/// The columns a character takes: 2 for East Asian wide and fullwidth characters, 0 for
/// combining marks, the soft hyphen and other zero-width characters, ambiguousCharColumns for the
/// East Asian ambiguous ones past U+02FF, 1 otherwise.
unsigned charColumns(uint32_t cp);

/// True for a character of no columns that is drawn over the one before it (a combining mark),
/// and not one that shows nothing (the soft hyphen, zero-width spaces and joiners, direction
/// marks, variation selectors): a line it opens gives it a blank of its own to stand on.
bool isCombiningMark(uint32_t cp);

/// The columns of an East Asian ambiguous character: those of the face that draws it, set by the
/// embedded fonts of the full build (one column when unset).
extern unsigned (*ambiguousCharColumns)(uint32_t cp);

/// Forgets the columns found for ambiguous characters (when the fonts at hand change).
void forgetAmbiguousColumns();

/// The columns of a UTF-8 text.
std::size_t textColumns(std::string_view text);

/// The byte that shows the character in the base font's encoding (WinAnsi, or MacRoman with
/// `macRoman`), or -1 when that encoding has no such character. Codes below 32 are themselves.
int baseEncodingByte(uint32_t cp, bool macRoman);

/// How many bytes at the end of the text begin a UTF-8 character whose last byte is still to
/// come (0 to 3).
std::size_t incompleteUtf8Tail(std::string_view text);

/// True when every byte is below 128.
bool isAscii(std::string_view text);

/// A UTF-8 text as the body of a PDF text string: UTF-16BE with its byte-order mark, every byte
/// that is not printable ASCII (and "(", ")", "\") written as an escape.
std::string utf16TextString(std::string_view text);

/// Appends the UTF-16BE code units of a character as hexadecimal digits.
void appendUtf16Hex(std::string& out, uint32_t cp);

}  // namespace pdfCmd
