/*
 * Turns markup tags in text into content operators, and measures the same tags without acting on
 * them. takeTag is the acting path: it recognises a tag at the start of the text, changes the
 * style or colour in force, and adds the resulting operators to the line. tagLength follows the
 * same tag forms but changes no state. Both share styleTagAt for bold and italic. The style bits
 * in fontStyle select one of four numbered fonts, whose select texts are cached and rebuilt when
 * the font size changes.
 */
#include "styler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "../_StrNum_.h"
#include "../byteSearch.h"
#include "../pdfSign.h"
#include "colours.h"
#include "settings.h"

namespace pdfCmd {

namespace detail {
// Bit 1 and bit 2 combine to 0 to 3, and fontSelect adds 1, so plain text uses /F1 and bold italic
// /F4.
uint16_t fontStyle = 0;
}

using detail::fontStyle;

namespace {

// The result excludes the stop character, so callers add 1 to their length when `found` is true;
// without a stop it is the whole text.
std::string_view upTo(std::string_view text, char stop, bool& found) {
    const std::size_t at = text.find(stop);
    found = at != std::string_view::npos;
    return found ? text.substr(0, at) : text;
}

// A style tag at the start of `rest` (at least 3 bytes): "<", an optional "/", one or both of B
// and I (each once), ">"; its bits (0: none there) and its length.
struct StyleTag {
    uint16_t bits = 0;
    bool clear = false;
    std::size_t length = 0;
};
// The "<" itself is not checked here. `clear` may be set although no tag was found, so callers
// must test `bits` first.
StyleTag styleTagAt(std::string_view rest) {
    StyleTag tag;
    const char second = StrNum::upperChar(rest[1]);
    if (second != 'B' && second != 'I' && second != '/') return tag;
    tag.clear = second == '/';
    std::size_t k = tag.clear ? 2 : 1;
    uint16_t bits = 0;
    while (k < rest.size() && k < (tag.clear ? 4u : 3u)) {
        const char c = StrNum::upperChar(rest[k]);
        const uint16_t bit = c == 'B' ? 1 : c == 'I' ? 2 : 0;
        // A repeated letter ends the scan, so "<BB>" stops at its second B, fails the ">" test
        // below and is no tag.
        if (bit == 0 || (bits & bit) != 0) break;
        bits = static_cast<uint16_t>(bits | bit);
        ++k;
    }
    // "</BI>" reaches k = 4 with bits 3, giving length 5; a text that ends before the ">" gives
    // none.
    if (bits != 0 && k < rest.size() && rest[k] == '>') {
        tag.bits = bits;
        tag.length = k + 1;
    }
    return tag;
}

}  // namespace

// Every return of 0 comes before anything is added to `items`, so the caller can still print the
// "<" as text.
std::size_t takeTag(std::string_view rest, ContentLine& items) {
    if (rest.size() < 3) return 0;
    const char second = StrNum::upperChar(rest[1]);
    const char third = StrNum::upperChar(rest[2]);
    if (const StyleTag tag = styleTagAt(rest); tag.bits != 0) {
        items.operators(tag.clear ? clearFontStyle(tag.bits) : setFontStyle(tag.bits));
        return tag.length;
    }
    static constexpr byteSearch::UpperPrefix colourOpen{"<FONT COLOR="};
    if (second == 'F' && colourOpen.begins(rest)) {
        bool closed = false;
        // "<FONT COLOR=red>" takes 12 + 3 + 1 = 16 bytes; with no ">" the value runs to the end of
        // `rest`, and all of it is consumed.
        const std::string_view value = upTo(rest.substr(colourOpen.size()), '>', closed);
        items.operators(pushColour(value));
        return colourOpen.size() + value.size() + (closed ? 1 : 0);
    }
    static constexpr byteSearch::UpperPrefix colourClose{"</FONT>"};
    if (second == '/' && third == 'F' && colourClose.begins(rest)) {
        const std::string& colour = popColour();
        // With no colour to bring back, the closing tag stays ordinary text.
        if (colour.empty()) return 0;
        items.operators(colour);
        return colourClose.size();
    }
    static constexpr byteSearch::UpperPrefix symbolOpen{"<!!S."};
    if (second == '!' && symbolsEnabled != 0 && symbolOpen.begins(rest)) {
        bool closed = false;
        const std::string_view name = upTo(rest.substr(symbolOpen.size()), '>', closed);
        // Looked up before any operator is added, because an empty glyph means this is no tag.
        const std::string glyph = symbolGlyph(name);
        if (glyph.empty()) return 0;
        items.operators(symbolFontSelect());
        items.escapedByte(glyph[0]);
        // Returns to the font of the current style; without it the text that follows would be set
        // in the symbol font.
        items.operators(fontSelect());
        return symbolOpen.size() + name.size() + (closed ? 1 : 0);
    }
    return 0;
}

std::size_t tagLength(std::string_view rest, std::size_t closeAt, bool symbols) {
    if (rest.size() < 3 || rest[0] != '<') return 0;
    const char second = StrNum::upperChar(rest[1]);
    // Tested before `closeAt`, since a style tag finds its own ">" and counts even when `closeAt`
    // is npos.
    if (const StyleTag tag = styleTagAt(rest); tag.bits != 0) return tag.length;
    if (closeAt == std::string_view::npos) return 0;
    static constexpr byteSearch::UpperPrefix colourOpen{"<FONT COLOR="};
    static constexpr byteSearch::UpperPrefix colourClose{"</FONT>"};
    static constexpr byteSearch::UpperPrefix symbolOpen{"<!!S."};
    if (second == 'F' && closeAt >= colourOpen.size() && colourOpen.begins(rest)) return closeAt + 1;
    if (second == '/' && colourClose.begins(rest)) return colourClose.size();
    // A symbol needs a name.
    if (second == '!' && symbols && closeAt > symbolOpen.size() && symbolOpen.begins(rest)) return closeAt + 1;
    return 0;
}

namespace {

std::string fontSelectText(uint64_t n, uint16_t size) {
    std::string text = "/F";
    StrNum::appendNumber(text, n);
    text += ' ';
    StrNum::appendNumber(text, size);
    text += " Tf";
    return text;
}

// "/Fn <size> Tf" for n = first .. first + count - 1, made again when the size or the font
// numbering changes (a new run, or a test).
class FontSelectTexts {
public:
    const std::string& get(uint32_t n, uint16_t first, uint16_t count) {
        // The count test also forces the first build, when `texts_` is still empty. Rebuilding
        // invalidates references handed out earlier.
        if (size_ != pageLayout.fontSize || first_ != first || texts_.size() != count) {
            size_ = pageLayout.fontSize;
            first_ = first;
            texts_.clear();
            for (uint16_t k = 0; k < count; ++k) texts_.push_back(fontSelectText(uint64_t{first} + k, size_));
        }
        // `n < first` must come first: the unsigned subtraction would wrap below it.
        if (n < first || n - first >= count) {  // no style gives such a number; made as asked all the same
            spare_ = fontSelectText(n, size_);
            return spare_;
        }
        return texts_[n - first];
    }

private:
    std::string spare_;
    uint16_t size_ = 0;
    uint16_t first_ = 0;
    std::vector<std::string> texts_;
};

// Two caches, so that switching to the symbol font and back does not rebuild the texts each time.
FontSelectTexts styleFonts;
FontSelectTexts symbolFont;

}  // namespace

const std::string& fontSelect() { return styleFonts.get(uint32_t{fontStyle} + 1, 1, 4); }

const std::string& symbolFontSelect() { return symbolFont.get(symbolFontIndex(), symbolFontIndex(), 1); }

const std::string& setFontStyle(uint16_t bits) {
    fontStyle = static_cast<uint16_t>(fontStyle | bits);
    return fontSelect();
}

const std::string& clearFontStyle(uint16_t bits) {
    fontStyle = static_cast<uint16_t>(fontStyle & ~bits);
    return fontSelect();
}

std::string symbolGlyph(std::string_view name) {
    while (name.size() >= 2 && name.back() == '-') name.remove_suffix(1);
    // The result counts from 1, hence the n - 1 below. An unknown name falls back to its first
    // character, after trailing hyphens are cut down to at least one remaining character.
    const int n = pdfSign::findSymbol(name);
    if (n >= 1) return std::string(1, pdfSign::symbolGlyphs[static_cast<std::size_t>(n - 1)]);
    if (name.empty()) return std::string();
    return std::string(1, name.front());
}

// The cached font texts can stay, as get() checks size and numbering on each call.
void resetStyler() {

    fontStyle = 0;
}

}  // namespace pdfCmd
