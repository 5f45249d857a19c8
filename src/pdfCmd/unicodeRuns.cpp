#include "unicodeRuns.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "pageLayout.h"
#include "settings.h"
#include "styler.h"
#include "textShow.h"
#include "unicodeFonts.h"
#include "unicodeText.h"

namespace pdfCmd {

namespace {

std::string_view glyphSelect(uint16_t font, UnicodeLineState& state) {
    if (font >= state.glyphSelects.size()) return unicodeFonts::fontSelect(font, pageLayout.fontSize);
    std::string_view& select = state.glyphSelects[font];
    if (select.empty()) select = unicodeFonts::fontSelect(font, pageLayout.fontSize);
    return select;
}

// Puts the bytes at room[pos] if they fit; false otherwise.
bool put(std::span<char> room, std::size_t& pos, std::string_view bytes) {
    if (bytes.size() > room.size() - pos) return false;
    copyShort(room.data() + pos, bytes.data(), bytes.size());
    pos += bytes.size();
    return true;
}

// Ends an open glyph string, before base text or at the line's end (`textFollows` false): its
// ")Tj", the base font's select and, before text, "(". False when the room runs out.
bool leaveGlyphString(std::span<char> room, std::size_t& pos, bool textFollows, UnicodeLineState& state) {
    if (state.glyphFont == 0) return true;
    state.glyphFont = 0;
    return put(room, pos, textFollows ? state.leave : state.leave.substr(0, state.leave.size() - 1));
}

// Renders the run character by character.
std::optional<std::pair<std::size_t, std::size_t>> renderUnicodeRun(std::string_view text, std::size_t at, std::size_t end,
                                                                    std::span<char> room, std::size_t pos, bool lineStart,
                                                                    UnicodeLineState& state) {
    const bool macRoman = encodingKind == 1;
    const uint16_t style = fontStyle;
    bool nothingYet = lineStart;
    const std::string_view run = text.substr(0, end);
    while (at < end && static_cast<unsigned char>(text[at]) >= 0x80) {
        const uint32_t cp = decodeCharQuick(run, at);
        const unicodeFonts::ShownChar& shown = unicodeFonts::shownChar(cp, style, macRoman);
        const uint16_t font = shown.baseByte >= 0 ? 0 : shown.glyph.font;
        // A glyph narrowed to its columns takes a horizontal scale: the general loop shows it.
        if (font != 0 && shown.glyph.scale != 0) return std::nullopt;
        if (font == state.glyphFont && font != 0) {
            // More glyphs of the string open, in a loop of their own: text of other scripts is
            // mostly long runs of one font's glyphs. A glyph code takes at most four bytes.
            if (room.size() < 4) return std::nullopt;
            const std::size_t most = std::min(room.size() - 4, state.glyphStart + longestString - 16);
            const unicodeFonts::ShownChar* next = &shown;
            for (;;) {
                if (pos > most) return std::nullopt;
                std::memcpy(room.data() + pos, next->code.data(), 4);
                pos += next->codeSize;
                if (at == end || static_cast<unsigned char>(text[at]) < 0x80) break;
                const std::size_t from = at;
                next = &unicodeFonts::shownChar(decodeCharQuick(run, at), style, macRoman);
                if (next->baseByte >= 0 || next->glyph.font != font || next->glyph.scale != 0) {
                    at = from;  // shown by the loop around
                    break;
                }
            }
            continue;
        }
        if (font == 0 && shown.baseByte == unicodeFonts::hiddenChar) continue;
        if (font == 0) {
            // The base font's: a byte of its encoding, or "?" where no font has the character.
            if (!leaveGlyphString(room, pos, true, state)) return std::nullopt;
            const char shownByte = shown.baseByte >= 0 ? static_cast<char>(shown.baseByte) : '?';
            if (!put(room, pos, std::string_view(&shownByte, 1))) return std::nullopt;
            nothingYet = false;
            continue;
        }
        // A mark drawn over the character before it, or one that opens the line (it stands on a
        // blank of its own there): the general loop's.
        if (shown.glyph.overPrevious || (nothingYet && isCombiningMark(cp))) return std::nullopt;
        // A glyph string of this font: after the base font's string, or after another font's.
        if (nothingYet) {
            --pos;  // "T* (" becomes "T* " and the select
        } else if (!put(room, pos, ")Tj")) {
            return std::nullopt;
        }
        if (!put(room, pos, glyphSelect(font, state)) || !put(room, pos, "(")) return std::nullopt;
        state.glyphFont = font;
        state.glyphStart = pos;
        nothingYet = false;
        if (room.size() - pos < 4) return std::nullopt;
        std::memcpy(room.data() + pos, shown.code.data(), 4);
        pos += shown.codeSize;
    }
    return std::make_pair(at, pos);
}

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

// A byte mask keeping the first n of 16 bytes, for each n.
constexpr auto keepFirst = [] {
    std::array<std::array<unsigned char, 16>, 17> masks{};
    for (std::size_t n = 0; n <= 16; ++n) {
        for (std::size_t k = 0; k < n; ++k) masks[n][k] = 0xFF;
    }
    return masks;
}();

// Renders the run and ends the glyph string it leaves open.
std::optional<UnicodeRunShown> renderAndLeave(std::string_view text, std::size_t at, std::size_t end,
                                              std::span<char> room, std::size_t pos, bool lineStart, bool lineEnds,
                                              UnicodeLineState& state) {
    const auto shown = renderUnicodeRun(text, at, end, room, pos, lineStart, state);
    if (!shown || shown->first != end) return std::nullopt;
    UnicodeRunShown result{shown->second, state.glyphFont != 0};
    if (!leaveGlyphString(room, result.pos, !lineEnds, state)) return std::nullopt;
    return result;
}

}  // namespace

void beginUnicodeLines(UnicodeLineState& state, std::string_view baseSelect) {
    const uint16_t size = pageLayout.fontSize;
    std::string context(baseSelect);
    for (const auto c : {static_cast<char>(fontStyle), static_cast<char>(encodingKind), static_cast<char>(size >> 8),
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
    state.leave = shownRunsLeave;
    state.runGeneration = shownRunsGeneration;
}

std::optional<UnicodeRunShown> showUnicodeRun(std::string_view text, std::size_t readable, std::size_t at,
                                              std::size_t end, std::span<char> room, std::size_t pos, bool lineStart,
                                              bool lineEnds, UnicodeLineState& state) {
    const std::size_t size = end - at;
    // A run looked up is read in one 16-byte word and its shown bytes copied in whole words.
    const std::size_t from = lineStart ? pos - 1 : pos;
    if (size > shownRunBytes || at + shownRunBytes > readable || room.size() - from < ShownRun{}.shown.size() ||
        state.glyphFont != 0) {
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

void resetShownRuns() {
    shownRuns.fill(ShownRun{});
    shownRunsGeneration = 1;
    shownRunsContext.clear();
    shownRunsLeave.clear();
}

}  // namespace pdfCmd
