#include "unicodeText.h"

#include <algorithm>
#include <array>

namespace pdfCmd {

namespace {

// Windows-1252 from 0x80 to 0x9F; 0xFFFD where it defines no character.
constexpr std::array<uint16_t, 32> windows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// The Latin characters of PDF's MacRomanEncoding from 0x80 to 0xFF (0 where it has none).
constexpr std::array<uint16_t, 128> macRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0,      0x00C6, 0x00D8,
    0,      0x00B1, 0,      0,      0x00A5, 0x00B5, 0,      0,      0,      0,      0,      0x00AA,
    0x00BA, 0,      0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0,      0x0192, 0,      0,      0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0,      0x00FF, 0x0178, 0x2044, 0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0,      0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

struct WidthRange {
    uint32_t first;
    uint32_t last;
    uint8_t columns;
};

// The columns of the ranges of East Asian ambiguous characters.
constexpr uint8_t ambiguousWidth = 3;

constexpr WidthRange widthRanges[] = {
#include "charWidths.inc"
};

}  // namespace

uint32_t windows1252Char(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? windows1252High[byte - 0x80] : byte;
}

uint32_t decodeChar(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    uint32_t cp = 0;
    uint32_t least = 0;  // below this the form is overlong
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        least = 0x10000;
    }
    if (length != 0 && at + length <= text.size()) {
        bool valid = true;
        for (std::size_t k = 1; k < length && valid; ++k) {
            const unsigned char c = byte(at + k);
            valid = (c & 0xC0) == 0x80;
            cp = cp << 6 | (c & 0x3F);
        }
        if (valid && cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
            at += length;
            return cp;
        }
    }
    ++at;
    return windows1252Char(lead);
}

unsigned (*ambiguousCharColumns)(uint32_t cp) = nullptr;

namespace {

// Apart from charColumns, and declared pure: what it gives depends only on the character and
// the fonts at hand, and what it loads and keeps is read by no caller. Otherwise every loop that
// may count columns is compiled as if the call wrote its memory, and plain text takes a
// twentieth more instructions.
// The answers for the basic plane kept (0: not yet asked): a Cyrillic or Greek text asks for
// every letter.
std::array<uint8_t, 0x10000> ambiguousKnown{};

[[gnu::noinline, gnu::pure]] unsigned ambiguousColumns(uint32_t cp) {
    if (cp < ambiguousKnown.size() && ambiguousKnown[cp] != 0) return ambiguousKnown[cp];
    const unsigned columns = ambiguousCharColumns != nullptr ? ambiguousCharColumns(cp) : 1;
    if (cp < ambiguousKnown.size()) ambiguousKnown[cp] = static_cast<uint8_t>(columns);
    return columns;
}

}  // namespace

void forgetAmbiguousColumns() { ambiguousKnown.fill(0); }

unsigned charColumns(uint32_t cp) {
    // The soft hyphen shows only where a wrap cuts the line after it.
    if (cp < 0x300) return cp == softHyphen ? 0 : 1;
    const auto* end = std::end(widthRanges);
    const auto* found = std::upper_bound(std::begin(widthRanges), end, cp,
                                         [](uint32_t c, const WidthRange& r) { return c < r.first; });
    if (found == std::begin(widthRanges)) return 1;
    --found;
    if (cp > found->last) return 1;
    return found->columns != ambiguousWidth ? found->columns : ambiguousColumns(cp);
}

bool isCombiningMark(uint32_t cp) {
    if (cp < 0x300 || charColumns(cp) != 0) return false;
    const auto in = [cp](uint32_t first, uint32_t last) { return cp >= first && cp <= last; };
    return !(in(0x180B, 0x180F) || in(0x200B, 0x200F) || in(0x2028, 0x202E) || in(0x2060, 0x206F) ||
             in(0xFE00, 0xFE0F) || cp == 0xFEFF || in(0x1BCA0, 0x1BCA3) || in(0xE0000, 0xE0FFF));
}

std::size_t textColumns(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        // ASCII takes a column a byte: blanks and digits between the words of other scripts.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++columns;
            ++at;
            continue;
        }
        columns += charColumns(decodeCharQuick(text, at));
    }
    return columns;
}

int baseEncodingByte(uint32_t cp, bool macRoman) {
    if (cp < 0x80) return static_cast<int>(cp);
    // Neither encoding has anything past the ligatures and the trade mark sign.
    if (cp > 0x2122 && cp != 0xFB01 && cp != 0xFB02) return -1;
    if (macRoman) {
        for (std::size_t k = 0; k < macRomanHigh.size(); ++k) {
            if (macRomanHigh[k] == cp) return static_cast<int>(0x80 + k);
        }
        return -1;
    }
    if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int>(cp);
    for (std::size_t k = 0; k < windows1252High.size(); ++k) {
        if (windows1252High[k] == cp && cp != 0xFFFD) return static_cast<int>(0x80 + k);
    }
    return -1;
}

std::size_t incompleteUtf8Tail(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto b = static_cast<unsigned char>(text[text.size() - back]);
        if ((b & 0xC0) == 0x80) continue;
        const std::size_t needed = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        return needed > back ? back : 0;
    }
    return 0;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

namespace {

void appendEscapedByte(std::string& out, unsigned char b) {
    if (b >= 0x20 && b < 0x7F && b != '(' && b != ')' && b != '\\') {
        out += static_cast<char>(b);
        return;
    }
    out += '\\';
    out += static_cast<char>('0' + (b >> 6));
    out += static_cast<char>('0' + ((b >> 3) & 7));
    out += static_cast<char>('0' + (b & 7));
}

}  // namespace

std::string utf16TextString(std::string_view text) {
    std::string out;
    appendEscapedByte(out, 0xFE);
    appendEscapedByte(out, 0xFF);
    const auto unit = [&](uint32_t u) {
        appendEscapedByte(out, static_cast<unsigned char>(u >> 8));
        appendEscapedByte(out, static_cast<unsigned char>(u & 0xFF));
    };
    for (std::size_t at = 0; at < text.size();) {
        const uint32_t cp = decodeChar(text, at);
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

void appendUtf16Hex(std::string& out, uint32_t cp) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto unit = [&](uint32_t u) {
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 15];
    };
    if (cp >= 0x10000) {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        unit(cp);
    }
}

}  // namespace pdfCmd
