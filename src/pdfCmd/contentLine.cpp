#include "contentLine.h"

#include <algorithm>
#include <charconv>

#include "../_StrNum_.h"
#include "outputBuffer.h"

namespace pdfCmd {

namespace {

// The glyph codes waiting to be shown: filled in place up to `longestString`, never shrunk; 16
// bytes past the codes may be read, as they are copied a word at a time.
std::array<char, longestString + 24> glyphCodes;

}  // namespace

std::string escapeText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (needsEscape(c)) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

void PieceText::eraseFront(std::size_t n) {
    n = std::min(n, used_);
    std::memmove(bytes_.get(), bytes_.get() + n, used_ - n);
    used_ -= n;
}

void PieceText::reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto bigger = std::make_unique_for_overwrite<char[]>(n);
    if (used_ != 0) std::memcpy(bigger.get(), bytes_.get(), used_);
    bytes_ = std::move(bigger);
    capacity_ = n;
}

ContentLine::ContentLine(PieceText& out, pdf_openLineType& line) : out_(out), line_(line), glyphCodes_(glyphCodes.data()) {
    if (!line.open) {
        out_.assign("T* ");
        fresh_ = true;
        return;
    }
    out_.clear();
    anyItem_ = line.anyItem;
    runOpen_ = line.stringOpen;
    hasText_ = line.textShown;
    stringBytes_ = line.stringBytes;
    afterGlyphs_ = line.afterGlyphs;
}

void ContentLine::repeated(std::size_t count, char c) {
    while (count > 0) {
        if (stringBytes_ == longestString) closeRun();
        if (!runOpen_) {
            text(std::string_view(&c, 1));
            --count;
            continue;
        }
        const std::size_t k = std::min(count, longestString - stringBytes_);
        out_.append(k, c);
        stringBytes_ += k;
        count -= k;
    }
}

void ContentLine::textInStrings(std::string_view s) {
    while (!s.empty()) {
        if (stringBytes_ == longestString) closeRun();
        const std::size_t k = std::min(s.size(), longestString - stringBytes_);
        text(s.substr(0, k));
        s.remove_prefix(k);
    }
}

void ContentLine::closeRun() {
    if (!runOpen_) return;
    out_.append(") Tj");
    runOpen_ = false;
    stringBytes_ = 0;
}

void ContentLine::flushGlyphs(bool overPrevious) {
    if (glyphBytes_ == 0) return;
    std::string_view select;
    if (embeddedFont_ != glyphsFont_) {
        select = glyphsSelect_;
        embeddedFont_ = glyphsFont_;
    }
    glyphItem(select, std::string_view(glyphCodes_, glyphBytes_), overPrevious, glyphsScale_);
    glyphBytes_ = 0;
}

void ContentLine::leaveGlyphs(std::string_view baseSelect) {
    if (glyphBytes_ != 0) {
        // The glyphs and the base font's select in one item.
        std::string_view select;
        if (embeddedFont_ != glyphsFont_) select = glyphsSelect_;
        glyphItem(select, std::string_view(glyphCodes_, glyphBytes_), false, glyphsScale_, baseSelect);
        glyphBytes_ = 0;
    } else if (embeddedFont_ != 0 && placedLast_) {
        // Straight after the glyphs, as a glyph item takes it.
        char* to = out_.room(baseSelect.size()).data();
        copyShort(to, baseSelect.data(), baseSelect.size());
        out_.commit(baseSelect.size());
        afterGlyphs_ = false;
    } else if (embeddedFont_ != 0) {
        operators(baseSelect);
    }
    placedLast_ = false;
    embeddedFont_ = 0;
}

// Before a glyph item at `to`: ")Tj" closing an open run (no blank: the item's select or
// string follows a delimiter), or the blank after other operators; how many bytes that took.
std::size_t ContentLine::beginGlyphItem(char* to) {
    if (runOpen_) {
        std::memcpy(to, ")Tj", 3);
        runOpen_ = false;
        stringBytes_ = 0;
        return 3;
    }
    if (anyItem_ && !afterGlyphs_) {
        to[0] = ' ';
        return 1;
    }
    return 0;
}

// A glyph item is written without the blanks that no delimiter needs. The codes are copied
// sixteen bytes at a time: up to 16 bytes past their end must be readable. `scale`: glyphs
// wider than their columns, narrowed to them by a horizontal scale set for the item alone
// ("60 Tz" before it, "100 Tz" after).
void ContentLine::glyphItem(std::string_view select, std::string_view codes, bool overPrevious, uint8_t scale,
                            std::string_view then) {
    if (!hasText_ && !fresh_) operators("T*");
    char* to = out_.room(select.size() + codes.size() + then.size() + 56).data();
    std::size_t n = beginGlyphItem(to);
    if (scale != 0) {
        if (n == 3 || (n == 0 && anyItem_)) to[n++] = ' ';
        if (scale >= 10) to[n++] = static_cast<char>('0' + scale / 10);
        to[n++] = static_cast<char>('0' + scale % 10);
        std::memcpy(to + n, " Tz", 3);
        n += 3;
    }
    copyShort(to + n, select.data(), select.size());
    n += select.size();
    if (overPrevious) {
        // Five sixths of a column back and forward again: text readers then still take the mark
        // after its character (a whole column back, they put it first).
        std::memcpy(to + n, "[500(", 5);
        n += 5;
    } else {
        to[n++] = '(';
    }
    for (std::size_t k = 0; k < codes.size(); k += 16) std::memcpy(to + n + k, codes.data() + k, 16);
    n += codes.size();
    if (overPrevious) {
        std::memcpy(to + n, ")-500]TJ", 8);
        n += 8;
    } else {
        std::memcpy(to + n, ")Tj", 3);
        n += 3;
    }
    if (scale != 0) {
        std::memcpy(to + n, " 100 Tz", 7);
        n += 7;
    }
    copyShort(to + n, then.data(), then.size());
    n += then.size();
    out_.commit(n);
    anyItem_ = hasText_ = afterGlyphs_ = true;
    placedLast_ = false;
}

namespace {

// A number as a decimal, or with `fraction` a number of thousandths ("-12.5").
std::size_t putThousandths(char* to, int64_t value, bool fraction) {
    if (!fraction) return static_cast<std::size_t>(std::to_chars(to, to + 24, value).ptr - to);
    std::size_t n = 0;
    if (value < 0) {
        to[n++] = '-';
        value = -value;
    }
    n = static_cast<std::size_t>(std::to_chars(to + n, to + n + 24, value / 1000).ptr - to);
    if (int64_t part = value % 1000; part != 0) {
        to[n++] = '.';
        for (int64_t unit = 100; unit > 0 && part != 0; unit /= 10) {
            to[n++] = static_cast<char>('0' + part / unit);
            part %= unit;
        }
    }
    return n;
}

}  // namespace

void ContentLine::shift(int32_t thousandths) {
    if (thousandths == 0) return;
    if (!hasText_ && !fresh_) operators("T*");
    char* to = out_.room(32).data();
    std::size_t n = endItem(to);
    to[n++] = '[';
    n += putThousandths(to + n, -int64_t{thousandths}, false);
    std::memcpy(to + n, "]TJ", 3);
    out_.commit(n + 3);
    anyItem_ = hasText_ = true;
    afterGlyphs_ = false;
}

// A run of shaped text: its font's select and a TJ array of its glyphs, each moved to its place
// from where the glyph before it leaves the text position; a glyph raised or lowered (a mark) is
// shown with the text rise set for it, in an array of its own. Glyphs that follow each other at
// their widths go into one string, as other glyphs do.
void ContentLine::placedRun(const pdf_glyphRunType& run) {
    flushGlyphs();
    if (!hasText_ && !fresh_) operators("T*");
    // The move before each glyph is from where the one before it left the pen, and after the last
    // to the run's end; whether all are none is known before the first is written.
    int64_t pen = 0;
    bool plain = run.spacing == 0;
    for (std::size_t k = 0; plain && k < run.places.size(); ++k) {
        const pdf_glyphPlaceType& place = run.places[k];
        plain = static_cast<int32_t>(pen - place.at) == 0 && place.rise == 0;
        pen = int64_t{place.at} + place.width;
    }
    plain = plain && static_cast<int32_t>(pen - run.end) == 0;
    pen = 0;

    char* to = out_.room(run.select.size() + 96 + run.glyphs.size() * 64).data();
    std::size_t n = beginGlyphItem(to);
    if (embeddedFont_ != run.font) {
        copyShort(to + n, run.select.data(), run.select.size());
        n += run.select.size();
        embeddedFont_ = run.font;
    }
    const auto blank = [&] {
        if (n == 0 ? anyItem_ : to[n - 1] != ' ') to[n++] = ' ';
    };
    if (run.spacing != 0) {
        blank();
        n += putThousandths(to + n, run.spacingPoints, true);
        std::memcpy(to + n, " Tc", 3);
        n += 3;
    }
    int32_t rise = 0;
    bool arrayOpen = false;
    bool stringOpen = false;
    std::size_t stringBytes = 0;
    const auto endString = [&] {
        if (stringOpen) to[n++] = ')';
        stringOpen = false;
    };
    const auto number = [&](int32_t value) {
        if (value == 0) return;
        if (!arrayOpen) to[n++] = '[';
        arrayOpen = true;
        endString();
        n += putThousandths(to + n, value, false);
    };
    const auto endArray = [&] {
        if (!arrayOpen) return;
        endString();
        std::memcpy(to + n, plain ? "Tj" : "]TJ", plain ? 2 : 3);
        n += plain ? 2 : 3;
        arrayOpen = false;
    };
    for (std::size_t k = 0; k < run.glyphs.size(); ++k) {
        const pdf_glyphPlaceType& place = run.places[k];
        number(static_cast<int32_t>(pen - place.at));
        pen = int64_t{place.at} + place.width + run.spacing;
        if (place.rise != rise) {
            endArray();
            blank();
            rise = place.rise;
            n += putThousandths(to + n, rise, true);
            std::memcpy(to + n, " Ts", 3);
            n += 3;
        }
        if (!arrayOpen && !plain) to[n++] = '[';
        arrayOpen = true;
        if (plain && stringOpen && stringBytes > longestString - 8) {
            std::memcpy(to + n, ")Tj(", 4);
            n += 4;
            stringBytes = 0;
        }
        if (!stringOpen || stringBytes > longestString - 8) {
            endString();
            to[n++] = '(';
            stringOpen = true;
            stringBytes = 0;
        }
        const pdf_glyphCodeType& code = run.glyphs[k].code;
        std::memcpy(to + n, code.code.data(), 4);
        n += code.size;
        stringBytes += code.size;
    }
    number(static_cast<int32_t>(pen - run.end));
    endArray();
    if (rise != 0) {
        std::memcpy(to + n, " 0 Ts", 5);
        n += 5;
    }
    if (run.spacing != 0) {
        std::memcpy(to + n, " 0 Tc", 5);
        n += 5;
    }
    out_.commit(n);
    anyItem_ = hasText_ = afterGlyphs_ = placedLast_ = true;
}

void ContentLine::finish(bool last) {
    if (last) closeRun();
    if (last && !anyItem_) {
        out_.assign("()'");
    } else if (!hasText_ && fresh_) {
        // Operators only so far: "T*" comes with the first text, if any comes.
        out_.eraseFront(3);
    }
    line_ = last ? pdf_openLineType{} : pdf_openLineType{true, hasText_, runOpen_, stringBytes_, anyItem_, afterGlyphs_};
}

std::optional<std::size_t> putGlyphRuns(std::span<const pdf_glyphRunType> runs, std::span<char> room, std::size_t pos,
                                        bool lineStart, pdf_roomLineType& line) {
    bool nothingYet = lineStart;
    for (const pdf_glyphRunType& run : runs) {
        if (run.font == 0) {
            // The base font's: bytes of its encoding, or "?" where no font has the character.
            if (!leaveGlyphString(room, pos, true, line)) return std::nullopt;
            for (const pdf_glyphType& g : run.glyphs) {
                if (!putInRoom(room, pos, std::string_view(g.code.code.data(), g.code.size))) return std::nullopt;
            }
            nothingYet = false;
            continue;
        }
        if (run.scale != 0 || run.overPrevious || (nothingYet && isCombiningMark(run.firstChar))) return std::nullopt;
        // A glyph string of this font: after the base font's string, or after another font's.
        if (nothingYet) {
            --pos;  // "T* (" becomes "T* " and the select
        } else if (!putInRoom(room, pos, ")Tj")) {
            return std::nullopt;
        }
        if (!putInRoom(room, pos, run.select) || !putInRoom(room, pos, "(")) return std::nullopt;
        line.glyphFont = run.font;
        line.glyphStart = pos;
        nothingYet = false;
        // A glyph code takes at most four bytes.
        if (room.size() < 4) return std::nullopt;
        const std::size_t most = std::min(room.size() - 4, line.glyphStart + longestString - 16);
        for (const pdf_glyphType& g : run.glyphs) {
            if (pos > most) return std::nullopt;
            std::memcpy(room.data() + pos, g.code.code.data(), 4);
            pos += g.code.size;
        }
    }
    return pos;
}

std::span<char> pdf_lineTargetType::room(std::size_t atLeast) const {
    return kept != nullptr ? kept->room(atLeast) : outputRoom(atLeast);
}

void pdf_lineTargetType::commit(std::size_t n) const { kept != nullptr ? kept->commit(n) : commitBytes(n); }

void pdf_lineTargetType::bytes(std::string_view text) const { kept != nullptr ? kept->append(text) : writeBytes(text); }


void writeCompactLines(std::string_view rendered) {
    constexpr std::size_t most = StrNum::compactTextLimit;
    if (rendered.size() <= most) {
        writeLine(rendered);
        return;
    }
    std::string current;
    const auto flush = [&] {
        if (!current.empty()) writeLine(current);
        current.clear();
    };
    const auto add = [&](std::string_view group) {
        if (!current.empty() && current.size() + 1 + group.size() > most) flush();
        if (!current.empty()) current += ' ';
        current += group;
    };
    std::size_t i = 0;
    std::string group;
    while (i < rendered.size()) {
        if (rendered[i] == ' ') {
            ++i;
            continue;
        }
        if (rendered[i] == '(') {
            // A string and its show operator.
            std::size_t j = i + 1;
            while (j < rendered.size() && rendered[j] != ')') j += rendered[j] == '\\' ? 2 : 1;
            std::string_view body = rendered.substr(i + 1, std::min(j, rendered.size()) - i - 1);
            std::size_t k = j + 1;
            if (k < rendered.size() && rendered[k] == ' ') ++k;
            std::size_t opEnd = k;
            while (opEnd < rendered.size() && rendered[opEnd] != ' ') ++opEnd;
            const std::string_view op = rendered.substr(std::min(k, rendered.size()), opEnd - std::min(k, rendered.size()));
            i = opEnd;
            const std::string close = op == "'" ? ")'" : ") " + std::string(op);
            // Whole where it fits the line being filled, or where it cannot be cut at all.
            const std::size_t whole = body.size() + 1 + close.size();
            if ((current.empty() ? whole : current.size() + 1 + whole) <= most || body.empty()) {
                add("(" + std::string(body) + close);
                continue;
            }
            while (!body.empty()) {
                // Room for at least an escaped character, or a new line.
                std::size_t used = current.empty() ? 0 : current.size() + 1;
                if (used + 1 + 2 + close.size() > most) {
                    flush();
                    used = 0;
                }
                const std::size_t take = StrNum::wholeEscapedPrefix(body, most - used - 1 - close.size());
                add("(" + std::string(body.substr(0, take)) + close);
                body.remove_prefix(take);
            }
            continue;
        }
        // Operands up to their operator: names, numbers, then the operator itself.
        group.clear();
        for (;;) {
            std::size_t j = i;
            while (j < rendered.size() && rendered[j] != ' ') ++j;
            const std::string_view token = rendered.substr(i, j - i);
            if (!group.empty()) group += ' ';
            group += token;
            i = j;
            const char lead = token.empty() ? ' ' : token.front();
            const bool operand = lead == '/' || lead == '.' || lead == '-' || (lead >= '0' && lead <= '9');
            if (!operand || i >= rendered.size()) break;
            ++i;
        }
        add(group);
    }
    flush();
}

}  // namespace pdfCmd
