#include "glyphRuns.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../byteSearch.h"
#include "complexText.h"
#include "settings.h"
#include "unicodeFonts.h"
#include "unicodeText.h"

namespace pdfCmd {

namespace {

// The runs and glyphs of the text shaped last; they only grow (a text of n bytes has at most n
// glyphs and n runs).
std::vector<pdf_glyphRunType> shapedRuns;
std::vector<pdf_glyphType> shapedGlyphs;
pdf_shapedTextType shaped;

// The first embedded fonts' selects at the size they were made for (they stay in place until the
// fonts are forgotten).
std::array<std::string_view, 8> selects{};
uint16_t selectsSize = 0;

std::string_view glyphSelect(uint16_t font, uint16_t size) {
    if (font >= selects.size()) return unicodeFonts::fontSelect(font, size);
    if (size != selectsSize) {
        selects.fill({});
        selectsSize = size;
    }
    std::string_view& select = selects[font];
    if (select.empty()) select = unicodeFonts::fontSelect(font, size);
    return select;
}

}  // namespace

const pdf_shapedTextType& shapeText(std::string_view text, std::size_t at, uint16_t style, uint16_t size, bool macRoman,
                                    bool countColumns, bool stopAtComplex) {
    const std::size_t most = text.size() - at;
    if (shapedGlyphs.size() < most) {
        shapedGlyphs.resize(most);
        shapedRuns.resize(most);
    }
    pdf_glyphType* const glyphs = shapedGlyphs.data();
    pdf_glyphRunType* const runs = shapedRuns.data();
    std::size_t glyphCount = 0;
    std::size_t runCount = 0;
    std::size_t columns = 0;
    bool complex = false;
    // A new run begins at a change of font or scale, and with every mark drawn over the
    // character before it (which stands alone).
    bool runOpen = false;
    uint16_t runFont = 0;
    uint8_t runScale = 0;
    std::size_t runStart = 0;
    // Ends the run open (its glyphs are those since it began) and begins the next.
    const auto endRun = [&] {
        if (runCount != 0) runs[runCount - 1].glyphs = std::span<const pdf_glyphType>(glyphs + runStart, glyphCount - runStart);
    };
    const auto open = [&](uint16_t font, uint8_t scale, bool overPrevious, uint32_t cp) {
        endRun();
        runFont = font;
        runScale = scale;
        runStart = glyphCount;
        pdf_glyphRunType& run = runs[runCount++];
        run.font = font;
        run.scale = scale;
        run.overPrevious = overPrevious;
        run.firstChar = cp;
        run.select = font != 0 ? glyphSelect(font, size) : std::string_view();
        runOpen = !overPrevious;
    };
    do {
        const std::size_t cluster = at;
        const uint32_t cp = decodeCharQuick(text, at);
        if (isComplexChar(cp)) {
            complex = true;
            // The line is laid out whole instead: no code is given to what it would show here.
            if (stopAtComplex) break;
        }
        // Nor, there, to a character shown for the first time: the codes are given in the order
        // the general loop meets the characters, whichever lines the one-pass path took.
        if (countColumns) columns += charColumns(cp);
        const unicodeFonts::ShownChar* coded =
            stopAtComplex ? unicodeFonts::shownCharIfCoded(cp, style, macRoman) : &unicodeFonts::shownChar(cp, style, macRoman);
        if (coded == nullptr) {
            complex = true;
            break;
        }
        const unicodeFonts::ShownChar& shown = *coded;
        pdf_glyphType& glyph = glyphs[glyphCount];
        if (shown.baseByte >= 0 || shown.glyph.font == 0) {
            // Nothing to show; or the base font's byte, "?" when no font on the machine has it.
            if (shown.baseByte == unicodeFonts::hiddenChar) continue;
            glyph.code.code[0] = shown.baseByte >= 0 ? static_cast<char>(shown.baseByte) : '?';
            glyph.code.size = 1;
            if (!runOpen || runFont != 0) open(0, 0, false, cp);
        } else {
            const unicodeFonts::Glyph g = shown.glyph;
            glyph.code.code = shown.code;
            glyph.code.size = shown.codeSize;
            if (!runOpen || g.overPrevious || runFont != g.font || runScale != g.scale) {
                open(g.font, g.scale, g.overPrevious, cp);
            }
        }
        glyph.cluster = static_cast<uint32_t>(cluster);
        ++glyphCount;
    } while (at < text.size() && (static_cast<unsigned char>(text[at]) >= 0x80 ||
                                  byteSearch::isPicturedControl(static_cast<unsigned char>(text[at]))));
    endRun();
    shaped.runs = std::span<const pdf_glyphRunType>(runs, runCount);
    shaped.end = at;
    shaped.columns = columns;
    shaped.complex = complex;
    return shaped;
}

namespace {

// Short runs past ASCII as they were last shown, a glyph string they leave open ended: a word of
// another script comes again and again, and one look-up stands for decoding and showing each of
// its characters. An entry holds while the fonts' selects, the style and the encoding stay those
// of its generation.
struct ShownRun {
    std::array<char, 56> shown{};
    // The run, zero after its end: none of its bytes is, so the bytes tell its size too.
    uint64_t bytes0 = 0;
    uint64_t bytes1 = 0;
    uint32_t generation = 0;  // 0: none
    uint8_t where = 0;        // lineStartBit, lineEndBit
    uint8_t shownSize = 0;
    bool glyphsEnded = false;
};
static_assert(sizeof(ShownRun) == 80);

// Where the run stands: at the line's start (shown from the "(" before it, which a first glyph's
// select replaces), or before its end.
constexpr uint8_t lineStartBit = 1;
constexpr uint8_t lineEndBit = 2;

constexpr std::size_t shownRunBytes = 16;
std::array<ShownRun, 1024> shownRuns;
uint32_t shownRunsGeneration = 1;
std::string shownRunsContext;  // the selects, style and encoding of the generation
std::string shownRunsLeave;    // what ends a glyph string before base text in them
uint16_t shownRunsStyle = 0;
uint16_t shownRunsSize = 0;

// A byte mask keeping the first n of 16 bytes, for each n.
constexpr auto keepFirst = [] {
    std::array<std::array<unsigned char, 16>, 17> masks{};
    for (std::size_t n = 0; n <= 16; ++n) {
        for (std::size_t k = 0; k < n; ++k) masks[n][k] = 0xFF;
    }
    return masks;
}();

// Shapes and puts the run, and ends the glyph string it leaves open.
std::optional<UnicodeRunShown> renderAndLeave(std::string_view text, std::size_t at, std::size_t end,
                                              std::span<char> room, std::size_t pos, bool lineStart, bool lineEnds,
                                              UnicodeLineState& state) {
    const pdf_shapedTextType& runs = shapeText(text.substr(0, end), at, shownRunsStyle, shownRunsSize, encodingKind == 1, false, true);
    // A line with complex text is laid out whole, by the general loop.
    if (runs.end != end || runs.complex) return std::nullopt;
    const std::optional<std::size_t> put = putGlyphRuns(runs.runs, room, pos, lineStart, state.line);
    if (!put) return std::nullopt;
    UnicodeRunShown result{*put, state.line.glyphFont != 0};
    if (!leaveGlyphString(room, result.pos, !lineEnds, state.line)) return std::nullopt;
    return result;
}

}  // namespace

void beginUnicodeLines(UnicodeLineState& state, std::string_view baseSelect, uint16_t style, uint16_t size) {
    std::string context(baseSelect);
    for (const auto c : {static_cast<char>(style), static_cast<char>(encodingKind), static_cast<char>(size >> 8),
                         static_cast<char>(size & 0xFF)}) {
        context += c;
    }
    if (context != shownRunsContext) {
        shownRunsContext = std::move(context);
        shownRunsLeave = ")Tj" + std::string(baseSelect) + "(";
        if (++shownRunsGeneration == 0) {
            shownRuns.fill(ShownRun{});
            shownRunsGeneration = 1;
        }
    }
    shownRunsStyle = style;
    shownRunsSize = size;
    state.line.leave = shownRunsLeave;
    state.runGeneration = shownRunsGeneration;
}

std::optional<UnicodeRunShown> showUnicodeRun(std::string_view text, std::size_t readable, std::size_t at,
                                              std::size_t end, std::span<char> room, std::size_t pos, bool lineStart,
                                              bool lineEnds, UnicodeLineState& state) {
    const std::size_t size = end - at;
    // A run looked up is read in one 16-byte word and its shown bytes copied in whole words.
    const std::size_t from = lineStart ? pos - 1 : pos;
    if (size > shownRunBytes || at + shownRunBytes > readable || room.size() - from < ShownRun{}.shown.size() ||
        state.line.glyphFont != 0) {
        return renderAndLeave(text, at, end, room, pos, lineStart, lineEnds, state);
    }
    const auto word = [](const void* p) {
        uint64_t w = 0;
        std::memcpy(&w, p, 8);
        return w;
    };
    const uint64_t bytes0 = word(text.data() + at) & word(keepFirst[size].data());
    const uint64_t bytes1 = word(text.data() + at + 8) & word(keepFirst[size].data() + 8);
    const uint8_t where = (lineStart ? lineStartBit : 0) | (lineEnds ? lineEndBit : 0);
    const uint32_t generation = state.runGeneration;
    const auto same = [&](const ShownRun& entry) {
        return ((entry.bytes0 ^ bytes0) | (entry.bytes1 ^ bytes1)) == 0 &&
               ((entry.generation ^ generation) | static_cast<uint32_t>(entry.where ^ where)) == 0;
    };
    // Two places for each run: a new one goes into the first, moving what was there to the second.
    const std::size_t place =
        ((((bytes0 ^ std::rotl(bytes1, 29)) * 0x9E3779B97F4A7C15u) >> 54) ^ (where << 1)) & (shownRuns.size() - 2);
    ShownRun& entry = shownRuns[place];
    const ShownRun* const found = same(entry) ? &entry : same(shownRuns[place + 1]) ? &shownRuns[place + 1] : nullptr;
    if (found != nullptr) {
        char* const to = room.data() + from;
        for (std::size_t k = 0; k < 48; k += 16) std::memcpy(to + k, found->shown.data() + k, 16);
        std::memcpy(to + 48, found->shown.data() + 48, 8);
        return UnicodeRunShown{from + found->shownSize, found->glyphsEnded};
    }
    const auto shown = renderAndLeave(text, at, end, room, pos, lineStart, lineEnds, state);
    if (shown && end < text.size() && shown->pos - from <= entry.shown.size()) {
        shownRuns[place + 1] = entry;
        entry.bytes0 = bytes0;
        entry.bytes1 = bytes1;
        entry.generation = generation;
        entry.shownSize = static_cast<uint8_t>(shown->pos - from);
        entry.where = where;
        entry.glyphsEnded = shown->glyphsEnded;
        std::memcpy(entry.shown.data(), room.data() + from, entry.shownSize);
    }
    return shown;
}

void resetGlyphRuns() {
    shownRuns.fill(ShownRun{});
    shownRunsGeneration = 1;
    shownRunsContext.clear();
    shownRunsLeave.clear();
    shownRunsStyle = 0;
    shownRunsSize = 0;
    selects.fill({});
    selectsSize = 0;
}

}  // namespace pdfCmd
