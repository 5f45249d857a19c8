#include "complexText.h"

#include "unicodeText.h"

#if PRESTAL_COMPACT

// The compact build has no /UTF8: no text takes the complex layout.
namespace pdfCmd {
bool needsComplexLayout(std::string_view) { return false; }
const pdf_lineLayoutType& layOutLine(std::string_view, uint16_t, uint16_t) {
    static const pdf_lineLayoutType none;
    return none;
}
std::size_t complexWordColumns(std::string_view word) { return textColumns(word); }
void resetComplexText() {}
}  // namespace pdfCmd

#else


#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "../byteSearch.h"
#include "loadedLibraries.h"
#include "settings.h"
#include "unicodeFonts.h"

namespace pdfCmd {

namespace {

// The lead bytes of the blocks that hold characters of the complex layout: CC and CD (combining
// marks), D6 to E2 (Hebrew to Tibetan, Myanmar, Khmer, marks and direction controls), EF and F0.
bool complexLead(unsigned char b) { return (b >= 0xCC && b <= 0xCD) || (b >= 0xD6 && b <= 0xE2) || b == 0xEF || b == 0xF0; }

}  // namespace

bool needsComplexLayout(std::string_view text) {
    // Only the lead bytes of those blocks are decoded; sixteen bytes at a time are looked over
    // for one first.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t k = 0;
    while (k < text.size()) {
#if defined(__SSE2__)
        const auto splat = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
        // A byte b is in [lo, hi] when max(b, lo) and min(b, hi) are both b.
        const auto within = [&](__m128i v, int lo, int hi) {
            return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, splat(lo)), v), _mm_cmpeq_epi8(_mm_min_epu8(v, splat(hi)), v));
        };
        while (k + 17 <= text.size()) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k + 1));
            const __m128i lead = _mm_or_si128(
                _mm_or_si128(within(v, 0xCC, 0xCD), within(v, 0xD6, 0xE1)),
                _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(v, splat(0xE2)), within(next, 0x80, 0x83)),
                                          _mm_and_si128(_mm_cmpeq_epi8(v, splat(0xEF)), within(next, 0xAC, 0xBB))),
                             _mm_cmpeq_epi8(v, splat(0xF0))));
            const int mask = _mm_movemask_epi8(lead);
            if (mask != 0) {
                k += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
                break;
            }
            k += 16;
        }
#endif
        if (k >= text.size()) break;
        const unsigned char b = bytes[k];
        // Of the three-byte leads, only some second bytes begin such blocks: E2 80 to 83 (the
        // direction controls and marks for symbols, not box drawing or arrows), EF AC to BB.
        const unsigned char second = k + 1 < text.size() ? bytes[k + 1] : 0;
        if (!complexLead(b) || (b == 0xE2 && second > 0x83) || (b == 0xEF && (second < 0xAC || second > 0xBB))) {
            ++k;
            continue;
        }
        if (isComplexChar(decodeCharQuick(text, k))) return true;
    }
    return false;
}

namespace {

// A column of the grid, in thousandths of the size: Courier's advance, and that of every glyph
// of the embedded fonts.
constexpr int64_t columnWidth = 600;

// Where a part's glyphs are in the line's: [first, end), or in the word kept laid out it is of.
struct GlyphRange {
    std::size_t first = 0;
    std::size_t end = 0;
    bool kept = false;
};

// The line being laid out: its characters, where each begins, the line in UTF-16 and the
// characters' bidirectional levels; its parts, and the glyphs and places of its shaped words
// that are not kept laid out. They only grow.
struct LineBuffers {
    std::vector<uint32_t> chars;
    std::vector<std::size_t> starts;  // chars.size() + 1 entries: the last is the text's end
    std::vector<UChar> units;       // what the bidirectional algorithm is given
    std::vector<uint32_t> unitOf;   // the unit whose level each character takes
    std::vector<UBiDiLevel> levels;
    std::vector<pdf_layoutPartType> parts;
    std::vector<UBiDiLevel> partLevels;
    std::vector<GlyphRange> partGlyphs;  // each part's glyphs in `glyphs`
    std::vector<pdf_glyphType> glyphs;
    std::vector<pdf_glyphPlaceType> places;
    std::vector<uint32_t> order;  // the parts' numbers in the order seen
    std::vector<pdf_layoutPartType> visual;
    pdf_lineLayoutType layout;
};
LineBuffers line;

bool rightToLeftLevel(UBiDiLevel level) { return (level & 1) != 0; }

// The bidirectional type of a character; those of the first blocks (to Arabic's supplements)
// from a table filled as they are met.
UCharDirection directionOf(uint32_t cp) {
    static uint8_t known[0x900];  // the type + 1; 0: not looked up yet
    if (cp >= sizeof known) return lib::u_charDirection(static_cast<UChar32>(cp));
    if (known[cp] == 0) known[cp] = static_cast<uint8_t>(lib::u_charDirection(static_cast<UChar32>(cp)) + 1);
    return static_cast<UCharDirection>(known[cp] - 1);
}

hb_buffer_t* shapingBuffer = nullptr;
UBiDi* bidiLine = nullptr;  // ICU's state for the bidirectional algorithm, sized by the longest line
// While a word is measured (for the wrap and the tab stops) no glyph is given a code: what the
// document holds must not depend on what was measured.
bool measuring = false;
std::vector<uint32_t> clusterEnds;  // of the glyphs shaped last

// A glyph shaped: its code and where it is drawn, in thousandths of the size from its part's
// start; `first` of its cluster.
struct DrawnGlyph {
    pdf_glyphType shown;
    int64_t at = 0;
    int64_t own = 0;
    int32_t rise = 0;
    bool first = false;
};
std::vector<DrawnGlyph> drawn;

hb_buffer_t* buffer() {
    if (shapingBuffer == nullptr) {
        shapingBuffer = lib::hb_buffer_create();
        if (!lib::hb_buffer_allocation_successful(shapingBuffer)) throw std::bad_alloc();
    }
    lib::hb_buffer_clear_contents(shapingBuffer);
    return shapingBuffer;
}

hb_script_t scriptOf(uint32_t cp) { return lib::hb_unicode_script(lib::hb_unicode_funcs_get_default(), cp); }

bool realScript(hb_script_t script) {
    return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN;
}

bool isMark(uint32_t cp) {
    switch (lib::hb_unicode_general_category(lib::hb_unicode_funcs_get_default(), cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
            return true;
        default:
            return false;
    }
}

// Joiners, direction marks and the like: they go with the face of the text around them.
bool isFormat(uint32_t cp) {
    return lib::hb_unicode_general_category(lib::hb_unicode_funcs_get_default(), cp) == HB_UNICODE_GENERAL_CATEGORY_FORMAT;
}

// A blank or a control character: a part of its own, between words.
bool separates(uint32_t cp) { return cp == ' ' || cp < 0x20 || cp == 0x7F; }


void addSimplePart(std::size_t first, std::size_t last, UBiDiLevel level) {
    pdf_layoutPartType part;
    part.begin = line.starts[first];
    part.end = line.starts[last];
    line.parts.push_back(part);
    line.partLevels.push_back(level);
    line.partGlyphs.push_back({line.glyphs.size(), line.glyphs.size()});
}

// Shapes the characters [first, last) of a word [wordFirst, wordLast) with a face, in the
// direction of their level: the word's other characters are the shaper's context.
void addShapedPart(std::size_t wordFirst, std::size_t wordLast, std::size_t first, std::size_t last, uint16_t face,
                   hb_script_t script, UBiDiLevel level, uint16_t size) {
    hb_buffer_t* shaping = buffer();
    const bool rightToLeft = rightToLeftLevel(level);
    lib::hb_buffer_add_codepoints(shaping, line.chars.data() + wordFirst, static_cast<int>(wordLast - wordFirst),
                             static_cast<unsigned>(first - wordFirst), static_cast<int>(last - first));
    lib::hb_buffer_set_direction(shaping, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    lib::hb_buffer_set_script(shaping, script);
    hb_font_t* font = unicodeFonts::faceFont(face);
    lib::hb_shape(font, shaping, nullptr, 0);
    if (!lib::hb_buffer_allocation_successful(shaping)) throw std::bad_alloc();
    unsigned count = 0;
    const hb_glyph_info_t* infos = lib::hb_buffer_get_glyph_infos(shaping, &count);
    const hb_glyph_position_t* positions = lib::hb_buffer_get_glyph_positions(shaping, &count);
    int xScale = 0;
    int yScale = 0;
    lib::hb_font_get_scale(font, &xScale, &yScale);
    const int64_t upem = xScale > 0 ? xScale : 1000;
    const auto thousandths = [upem](int64_t units) {
        const int64_t scaled = units * 1000;
        return scaled >= 0 ? (scaled + upem / 2) / upem : -((-scaled + upem / 2) / upem);
    };

    pdf_layoutPartType part;
    part.begin = line.starts[first];
    part.end = line.starts[last];
    part.shaped = true;
    const std::size_t glyphStart = line.glyphs.size();
    int64_t advance = 0;  // in font units, before the glyph
    for (unsigned k = 0; k < count; ++k) advance += positions[k].x_advance;
    const int64_t total = std::max<int64_t>(0, thousandths(advance));
    // A run a fiftieth wider than its columns keeps to them (as a glyph on its own does).
    part.columns = static_cast<std::size_t>((total * 100 + columnWidth * 102 - 1) / (columnWidth * 102));
    // Right-to-left text stands at the right of its columns: its reading ends at their left.
    const int64_t pad = std::max<int64_t>(0, int64_t(part.columns) * columnWidth - total);
    if (measuring) {
        line.parts.push_back(part);
        line.partLevels.push_back(level);
        line.partGlyphs.push_back({line.glyphs.size(), line.glyphs.size()});
        return;
    }
    advance = 0;
    uint16_t resource = 0;
    // A cluster's characters: from its own to the next cluster's in the order of the text, which
    // the glyphs follow left to right (or right to left).
    clusterEnds.resize(count);
    uint32_t next = static_cast<uint32_t>(last - wordFirst);
    for (unsigned j = 0; j < count; ++j) {
        const unsigned k = rightToLeft ? j : count - 1 - j;
        const unsigned neighbour = rightToLeft ? k - 1 : k + 1;
        if (j > 0 && infos[neighbour].cluster != infos[k].cluster) next = infos[neighbour].cluster;
        clusterEnds[k] = next;
    }
    drawn.clear();
    unsigned groupStart = 0;  // the first glyph of the cluster
    unsigned groupSize = 0;
    for (unsigned k = 0; k < count; ++k) {
        const uint32_t cluster = infos[k].cluster;
        if (k == 0 || infos[k - 1].cluster != cluster) {
            groupStart = k;
            groupSize = 1;
            while (k + groupSize < count && infos[k + groupSize].cluster == cluster) ++groupSize;
        }
        // The cluster's characters go to its glyphs in turn, the rest to its last: text readers
        // take the glyphs in the order they are drawn, and a glyph with no character reads as a
        // gap or a replacement character.
        const std::size_t chars = clusterEnds[k] > cluster ? clusterEnds[k] - cluster : 0;
        const std::size_t nth = k - groupStart;
        const std::size_t from = std::min(nth, chars);
        const std::size_t to = nth + 1 == groupSize ? chars : std::min(nth + 1, chars);
        const std::u32string_view text(reinterpret_cast<const char32_t*>(line.chars.data() + wordFirst + cluster + from),
                                       to - from);
        const hb_codepoint_t glyph = infos[k].codepoint;
        const int64_t own = std::max<int64_t>(0, thousandths(lib::hb_font_get_glyph_h_advance(font, glyph)));
        const unicodeFonts::Glyph g = unicodeFonts::clusterGlyph(face, glyph, text, static_cast<uint32_t>(own));
        DrawnGlyph d;
        d.at = (rightToLeft ? pad : 0) + thousandths(advance + positions[k].x_offset);
        d.own = own;
        d.rise = static_cast<int32_t>(thousandths(positions[k].y_offset) * size);
        d.first = k == groupStart;
        advance += positions[k].x_advance;
        if (g.font == 0) continue;
        resource = g.font;
        d.shown.code = glyphCodeOf(g.id);
        d.shown.cluster = static_cast<uint32_t>(line.starts[wordFirst + cluster]);
        drawn.push_back(d);
    }
    // The glyphs in the order of the text, each moved to where it is seen: right-to-left text
    // cluster by cluster from the right (a cluster's own glyphs as the shaper gave them), so that
    // readers that take the glyphs in the order they come read it in its own order too.
    const auto put = [&](const DrawnGlyph& d) {
        line.glyphs.push_back(d.shown);
        line.places.push_back({static_cast<int32_t>(d.at), static_cast<int32_t>(d.own), d.rise});
    };
    if (!rightToLeft) {
        for (const DrawnGlyph& d : drawn) put(d);
    } else {
        std::size_t end = drawn.size();
        while (end > 0) {
            std::size_t start = end - 1;
            while (start > 0 && !drawn[start].first) --start;
            for (std::size_t k = start; k < end; ++k) put(drawn[k]);
            end = start;
        }
    }
    part.run.font = resource;
    part.run.select = resource != 0 ? std::string_view(unicodeFonts::fontSelect(resource, size)) : std::string_view();
    part.run.end = static_cast<int32_t>(int64_t(part.columns) * columnWidth);
    part.rightToLeft = rightToLeft;
    if (line.glyphs.size() == glyphStart) {
        // Nothing to draw: the columns are left empty.
        part.run.font = 0;
    }
    line.parts.push_back(part);
    line.partLevels.push_back(level);
    line.partGlyphs.push_back({glyphStart, line.glyphs.size()});
}

// The face for the characters from `first`: that of the first character of a script of its own
// (the others go with it), when it draws the first; else the first's own.
uint16_t faceFrom(std::size_t first, std::size_t last, uint16_t style) {
    for (std::size_t k = first; k < last; ++k) {
        if (realScript(scriptOf(line.chars[k]))) {
            const uint16_t face = unicodeFonts::faceFor(line.chars[k], style);
            if (face != 0 && (k == first || unicodeFonts::faceDraws(face, line.chars[first]))) return face;
            break;
        }
    }
    return unicodeFonts::faceFor(line.chars[first], style);
}

// A run of one script within a word: shaped where it needs it, in parts of one face each.
void addScriptRun(std::size_t wordFirst, std::size_t wordLast, std::size_t first, std::size_t last,
                  hb_script_t script, UBiDiLevel level, uint16_t style, uint16_t size) {
    bool shaped = rightToLeftLevel(level);
    bool marks = false;
    for (std::size_t k = first; k < last && !shaped; ++k) {
        const uint32_t cp = line.chars[k];
        if (!isComplexChar(cp)) continue;
        if (isMark(cp)) {
            marks = true;
        } else if (!isFormat(cp)) {
            shaped = true;
        }
    }
    if (!shaped && marks) {
        const uint16_t face = faceFrom(first, last, style);
        shaped = face != 0 && unicodeFonts::facePositions(face);
    }
    if (!shaped) return addSimplePart(first, last, level);
    std::size_t k = first;
    while (k < last) {
        const uint16_t face = faceFrom(k, last, style);
        if (face == 0) {
            // No face draws it: the box, as for any other such character.
            addSimplePart(k, k + 1, level);
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        while (end < last && (unicodeFonts::faceDraws(face, line.chars[end]) || isFormat(line.chars[end]))) ++end;
        addShapedPart(wordFirst, wordLast, k, end, face, script, level, size);
        k = end;
    }
}

// A word (no blank in it, one level): its runs of one script each. A mark that opens the line
// stands on a blank of its own, not in the margin.
void addWord(std::size_t first, std::size_t last, uint16_t style, uint16_t size) {
    const UBiDiLevel level = line.levels[first];
    if (first == 0 && isCombiningMark(line.chars[0]) && scriptOf(line.chars[0]) == HB_SCRIPT_INHERITED) {
        addSimplePart(0, 0, level);
    }
    std::size_t k = first;
    while (k < last) {
        hb_script_t script = HB_SCRIPT_COMMON;
        std::size_t end = k;
        for (; end < last; ++end) {
            const hb_script_t own = scriptOf(line.chars[end]);
            if (!realScript(own)) continue;
            if (script == HB_SCRIPT_COMMON) {
                script = own;
            } else if (own != script) {
                break;
            }
        }
        addScriptRun(first, last, k, end, script, level, style, size);
        k = end;
    }
}

// Words as they were laid out, by their bytes, style, direction and size, and whether they open the
// line: running text repeats its words, and one look-up stands for shaping one again. The parts'
// places count from the word's start, as do its glyphs' clusters; the parts' runs show the word's
// own glyphs, which stay where they are until the table is emptied (when it has grown large, and
// only before a line).
struct LaidOutWord {
    std::vector<pdf_layoutPartType> parts;
    std::vector<pdf_glyphType> glyphs;
    std::vector<pdf_glyphPlaceType> places;
};
// Looked up by a view of the key, made where it is needed without a string of its own.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
std::unordered_map<std::string, LaidOutWord, KeyHash, std::equal_to<>> laidOutWords;
constexpr std::size_t mostLaidOutWords = 16384;
constexpr std::size_t longestKeptWord = 64;

void addKnownWord(std::string_view text, std::size_t first, std::size_t last, uint16_t style, uint16_t size) {
    // Only words of a usual length are kept, and no more once the table is full: it stays small
    // whatever the text.
    const std::size_t start = line.starts[first];
    const std::string_view bytes = text.substr(start, line.starts[last] - start);
    if (measuring || bytes.size() > longestKeptWord) return addWord(first, last, style, size);
    const UBiDiLevel level = line.levels[first];
    const char tail[] = {'\0', static_cast<char>(style), static_cast<char>(level & 1), static_cast<char>(first == 0),
                         static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)};
    char keyBytes[longestKeptWord + sizeof tail];
    std::memcpy(keyBytes, bytes.data(), bytes.size());
    std::memcpy(keyBytes + bytes.size(), tail, sizeof tail);
    const std::string_view key(keyBytes, bytes.size() + sizeof tail);
    const auto found = laidOutWords.find(key);
    const LaidOutWord* known = found != laidOutWords.end() ? &found->second : nullptr;
    if (known == nullptr) {
        if (laidOutWords.size() >= mostLaidOutWords) return addWord(first, last, style, size);
        const std::size_t partsBefore = line.parts.size();
        const std::size_t glyphsBefore = line.glyphs.size();
        addWord(first, last, style, size);
        LaidOutWord& kept = laidOutWords.try_emplace(std::string(key)).first->second;
        kept.glyphs.assign(line.glyphs.begin() + static_cast<std::ptrdiff_t>(glyphsBefore), line.glyphs.end());
        kept.places.assign(line.places.begin() + static_cast<std::ptrdiff_t>(glyphsBefore), line.places.end());
        for (pdf_glyphType& shown : kept.glyphs) shown.cluster -= static_cast<uint32_t>(start);
        for (std::size_t k = partsBefore; k < line.parts.size(); ++k) {
            pdf_layoutPartType part = line.parts[k];
            part.begin -= start;
            part.end -= start;
            const GlyphRange range = line.partGlyphs[k];
            part.run.glyphs = std::span<const pdf_glyphType>(kept.glyphs).subspan(range.first - glyphsBefore, range.end - range.first);
            part.run.places = std::span<const pdf_glyphPlaceType>(kept.places).subspan(range.first - glyphsBefore, range.end - range.first);
            kept.parts.push_back(part);
        }
        // The line shows the word from the table as well.
        line.parts.resize(partsBefore);
        line.partLevels.resize(partsBefore);
        line.partGlyphs.resize(partsBefore);
        line.glyphs.resize(glyphsBefore);
        line.places.resize(glyphsBefore);
        known = &kept;
    }
    for (const pdf_layoutPartType& keptPart : known->parts) {
        pdf_layoutPartType& part = line.parts.emplace_back(keptPart);
        part.begin += start;
        part.end += start;
        line.partLevels.push_back(level);
        line.partGlyphs.push_back({0, 0, true});
    }
}

// The parts from the text's order to the order they are seen in (rule L2), as their numbers:
// from the highest level down to the lowest odd one, every stretch of parts at that level or
// higher is reversed.
void reorderParts() {
    const std::size_t n = line.parts.size();
    line.order.resize(n);
    for (std::size_t k = 0; k < n; ++k) line.order[k] = static_cast<uint32_t>(k);
    if (!line.layout.reordered) return;
    std::vector<UBiDiLevel>& levels = line.partLevels;
    UBiDiLevel highest = 0;
    int lowestOdd = 127;
    for (const UBiDiLevel level : levels) {
        highest = std::max(highest, level);
        if (rightToLeftLevel(level)) lowestOdd = std::min<int>(lowestOdd, level);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (std::size_t k = 0; k < n;) {
            if (levels[k] < level) {
                ++k;
                continue;
            }
            std::size_t end = k;
            while (end < n && levels[end] >= level) ++end;
            std::reverse(line.order.begin() + static_cast<std::ptrdiff_t>(k), line.order.begin() + static_cast<std::ptrdiff_t>(end));
            std::reverse(levels.begin() + static_cast<std::ptrdiff_t>(k), levels.begin() + static_cast<std::ptrdiff_t>(end));
            k = end;
        }
    }
}

const pdf_lineLayoutType& layOut(std::string_view text, uint16_t style, uint16_t size) {
    // A character takes a byte at least: the buffers are sized for that, then cut to the count.
    line.chars.resize(text.size());
    line.starts.resize(text.size() + 1);
    line.units.resize(2 * text.size());
    line.unitOf.resize(text.size());
    // The bidirectional algorithm works on UTF-16. A letter of the first plane that follows one
    // of the same strong type (L, R or AL) is left out: no rule counts them, so it takes the
    // level of the first. (A letter of the other planes stays: ICU reads its two units as one
    // with an ignorable one, which changes how it treats Arabic numbers in a line with no
    // right-to-left letter.)
    std::size_t n = 0;
    std::size_t units = 0;
    UCharDirection runType = U_OTHER_NEUTRAL;
    for (std::size_t at = 0; at < text.size(); ++n) {
        line.starts[n] = at;
        const uint32_t cp = decodeCharQuick(text, at);
        line.chars[n] = cp;
        const UCharDirection type = directionOf(cp);
        const bool strong = type == U_LEFT_TO_RIGHT || type == U_RIGHT_TO_LEFT || type == U_RIGHT_TO_LEFT_ARABIC;
        if (strong && type == runType && cp < 0x10000) {
            line.unitOf[n] = line.unitOf[n - 1];
            continue;
        }
        runType = strong ? type : U_OTHER_NEUTRAL;
        line.unitOf[n] = static_cast<uint32_t>(units);
        if (cp < 0x10000) {
            line.units[units++] = static_cast<UChar>(cp);
        } else {
            line.units[units++] = static_cast<UChar>(0xD7C0 + (cp >> 10));
            line.units[units++] = static_cast<UChar>(0xDC00 | (cp & 0x3FF));
        }
    }
    line.starts[n] = text.size();
    line.chars.resize(n);
    line.starts.resize(n + 1);
    line.levels.resize(n);
    line.parts.clear();
    line.partLevels.clear();
    line.partGlyphs.clear();
    line.glyphs.clear();
    line.places.clear();
    if (!measuring && laidOutWords.size() >= mostLaidOutWords) laidOutWords.clear();
    UErrorCode status = U_ZERO_ERROR;
    if (bidiLine == nullptr) bidiLine = lib::ubidi_open();
    if (bidiLine == nullptr) throw std::bad_alloc();
    // The paragraph's direction is that of its first strong character, left to right without one.
    lib::ubidi_setPara(bidiLine, line.units.data(), static_cast<int32_t>(units), UBIDI_DEFAULT_LTR, nullptr, &status);
    if (U_FAILURE(status)) throw std::bad_alloc();
    const bool rightToLeft = rightToLeftLevel(lib::ubidi_getParaLevel(bidiLine));
    if (lib::ubidi_getDirection(bidiLine) == UBIDI_LTR) {
        std::fill(line.levels.begin(), line.levels.end(), UBiDiLevel{0});
    } else {
        // With blanks at the line's end at the paragraph's level (rule L1).
        const UBiDiLevel* levels = lib::ubidi_getLevels(bidiLine, &status);
        if (U_FAILURE(status)) throw std::bad_alloc();
        for (std::size_t k = 0; k < n; ++k) line.levels[k] = levels[line.unitOf[k]];
    }
    for (std::size_t k = 0; k < n;) {
        if (separates(line.chars[k])) {
            // Blanks in a row are one part; a control character is one of its own.
            std::size_t end = k + 1;
            while (line.chars[k] == ' ' && end < n && line.chars[end] == ' ' && line.levels[end] == line.levels[k]) ++end;
            addSimplePart(k, end, line.levels[k]);
            k = end;
            continue;
        }
        std::size_t end = k + 1;
        while (end < n && !separates(line.chars[end]) && line.levels[end] == line.levels[k]) ++end;
        addKnownWord(text, k, end, style, size);
        k = end;
    }
    // The glyphs of the shaped parts not kept, now that they are all in place.
    for (std::size_t k = 0; k < line.parts.size(); ++k) {
        pdf_layoutPartType& part = line.parts[k];
        const GlyphRange range = line.partGlyphs[k];
        if (!part.shaped || range.kept) continue;
        part.run.glyphs = std::span<const pdf_glyphType>(line.glyphs).subspan(range.first, range.end - range.first);
        part.run.places = std::span<const pdf_glyphPlaceType>(line.places).subspan(range.first, range.end - range.first);
    }
    line.layout.reordered = std::any_of(line.partLevels.begin(), line.partLevels.end(),
                                        [](UBiDiLevel level) { return rightToLeftLevel(level); });
    reorderParts();
    // Text shown as any other, in one part where its pieces follow each other.
    line.visual.clear();
    for (const uint32_t k : line.order) {
        const pdf_layoutPartType& part = line.parts[k];
        pdf_layoutPartType* before = line.visual.empty() ? nullptr : &line.visual.back();
        if (before != nullptr && !part.shaped && !before->shaped && before->end == part.begin && before->begin != before->end &&
            part.begin != part.end) {
            before->end = part.end;
            continue;
        }
        line.visual.push_back(part);
    }
    line.layout.parts = line.visual;
    line.layout.rightToLeft = rightToLeft;
    return line.layout;
}

}  // namespace

const pdf_lineLayoutType& layOutLine(std::string_view text, uint16_t style, uint16_t size) {
    try {
        return layOut(text, style, size);
    } catch (const std::bad_alloc&) {
        failAbout(ENOMEM, where::loadFont, "", true);
    }
}

namespace {
// The columns of the words measured, by their bytes; emptied when it grows large.
std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> measuredWords;
}  // namespace

std::size_t complexWordColumns(std::string_view word) {
    const bool kept = word.size() <= longestKeptWord;
    if (kept) {
        if (const auto found = measuredWords.find(word); found != measuredWords.end()) return found->second;
    }
    measuring = true;
    const pdf_lineLayoutType& layout = layOutLine(word, 0, 10);
    measuring = false;
    std::size_t columns = 0;
    for (const pdf_layoutPartType& part : layout.parts) {
        columns += part.shaped ? part.columns : part.begin == part.end ? 1 : textColumns(word.substr(part.begin, part.end - part.begin));
    }
    if (kept) {
        if (measuredWords.size() >= mostLaidOutWords) measuredWords.clear();
        measuredWords.emplace(word, columns);
    }
    return columns;
}

void resetComplexText() {
    // Nothing of a library never loaded is called.
    if (shapingBuffer != nullptr) lib::hb_buffer_destroy(shapingBuffer);
    shapingBuffer = nullptr;
    if (bidiLine != nullptr) lib::ubidi_close(bidiLine);
    bidiLine = nullptr;
    line = LineBuffers{};
    laidOutWords = {};
    measuredWords = {};
    measuring = false;
    clusterEnds = {};
    drawn = {};
}

}  // namespace pdfCmd

#endif
