#include "unicodeFonts.h"

#if PRESTAL_COMPACT

// The compact build embeds no fonts: it has no /UTF8.
namespace pdfCmd::unicodeFonts {
Glyph glyphFor(uint32_t, uint16_t, unsigned) { return {}; }
namespace detail {
std::array<ShownChar, 4096> shownChars;
bool shownCharsMacRoman = false;
const ShownChar& shownCharMissed(uint32_t, uint16_t, bool) {
    static const ShownChar none;
    return none;
}
const ShownChar* shownCharMissedIfCoded(uint32_t, uint16_t, bool) { return nullptr; }
}  // namespace detail
const std::string& fontSelect(uint16_t, uint16_t) {
    static const std::string none;
    return none;
}
std::string writeFonts() { return {}; }
std::size_t charactersWithoutFont() { return 0; }
void checkAskedFont() {}
void reset() {}
bool usableFont(const std::string&) { return true; }
uint16_t faceFor(uint32_t, uint16_t) { return 0; }
bool faceDraws(uint16_t, uint32_t) { return false; }
hb_font_t* faceFont(uint16_t) { return nullptr; }
bool facePositions(uint16_t) { return false; }
Glyph blankGlyph(uint16_t, uint32_t&) { return {}; }
Glyph clusterGlyph(uint16_t, uint32_t, std::u32string_view, uint32_t) { return {}; }
}  // namespace pdfCmd::unicodeFonts

#else

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../_StrNum_.h"
#include "../byteSearch.h"
#include "loadedLibraries.h"
#include "objects.h"
#include "settings.h"
#include "unicodeText.h"

namespace pdfCmd::unicodeFonts {

namespace {

// One face of a font file, loaded when a character first asks for it.
struct Face {
    std::string file;
    int index = 0;
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    uint16_t resource = 0;  // /Un, once a glyph of it is used
    // The characters shown, by code from 1: the content names characters, not glyphs, so the
    // subset keeps only the glyphs used and two characters of one glyph read back apart.
    struct Use {
        uint32_t cp;
        uint32_t glyph;  // 0 for a character no font holds
        unsigned columns;
        uint8_t scale;
        // A glyph of shaped text: it stands for the characters `text` (none for a cluster's
        // further glyphs) and is as wide as its own advance, `width` thousandths of the size.
        bool shaped = false;
        uint32_t width = 0;
        std::u32string text;
    };
    std::vector<Use> codes;
    std::unordered_map<uint32_t, uint16_t> codeOf;  // character: code
    // Shaped glyphs: by glyph and the one or two characters they stand for, or, for longer
    // clusters, by glyph and text.
    std::unordered_map<uint64_t, uint16_t> clusterCodeOf;
    std::map<std::pair<uint32_t, std::u32string>, uint16_t> longClusterCodeOf;
    uint16_t number = 0;  // from 1, in the order the faces were loaded
    int positions = -1;   // whether the face positions glyphs (GPOS), once asked

    // Only what was made is destroyed: a face given up before HarfBuzz could be loaded calls
    // nothing of it (and a destructor must not throw).
    ~Face() {
        if (font != nullptr) lib::hb_font_destroy(font);
        if (face != nullptr) lib::hb_face_destroy(face);
        if (blob != nullptr) lib::hb_blob_destroy(blob);
    }
};

std::vector<std::unique_ptr<Face>> faces;
std::vector<Face*> byResource;
// Per style: /UF, the face like the base font, DejaVu Sans Mono, WenQuanYi Micro Hei Mono.
std::array<std::vector<Face*>, 4> preferred;
std::array<bool, 4> preferredFound{};
std::array<FcFontSet*, 4> fallbacks{};  // per style: every font, in fontconfig's order
std::unordered_map<uint64_t, Glyph> known;
// For shaped text: the face that draws a character in a style, and whether a face draws one.
std::unordered_map<uint64_t, uint16_t> faceOf;
std::unordered_map<uint64_t, bool> drawsOf;
std::array<Face*, 4> boxFaces{};          // per style: the face of the box for characters no font holds
std::array<uint16_t, 4> boxGlyphs{};      // and the box's glyph there
std::unordered_set<uint32_t> withoutFont;  // those characters
bool fontconfigReady = false;

[[noreturn]] void failLoading(const std::string& file, int error) {
    const int code = errorCodeFor(error);
    failAbout(code != 0 ? code : error, where::loadFont, file, code == 0);
}

// A face that HarfBuzz could not set up: out of memory when a megabyte cannot be had now either
// (what failed asked for far less), a damaged file otherwise.
[[noreturn]] void failSettingUp(const std::string& file) {
    void* room = std::malloc(std::size_t{1} << 20);
    if (room == nullptr) failLoading(file, ENOMEM);
    std::free(room);
    failAbout(errNotAFont, where::loadFont, file);
}

// True when the face has the table, by its directory (which HarfBuzz reads without allocating):
// a table there that cannot be referenced means memory ran out.
bool hasTable(hb_face_t* face, hb_tag_t wanted) {
    std::array<hb_tag_t, 64> tags{};
    unsigned offset = 0;
    for (;;) {
        unsigned count = tags.size();
        lib::hb_face_get_table_tags(face, offset, &count, tags.data());
        for (unsigned k = 0; k < count; ++k) {
            if (tags[k] == wanted) return true;
        }
        if (count < tags.size()) return false;
        offset += count;
    }
}

// Whether the face has glyphs, TrueType outlines and a character map, by its table directory.
bool holdsTrueTypeFace(hb_face_t* face) {
    return lib::hb_face_get_glyph_count(face) > 0 && hasTable(face, HB_TAG('g', 'l', 'y', 'f')) &&
           hasTable(face, HB_TAG('c', 'm', 'a', 'p'));
}

// A face with TrueType outlines and a character map, or nullptr when the file holds no such face
// (a CFF or bitmap font: only TrueType outlines are embedded). A face that cannot be read or set
// up ends the run: the text needs it.
Face* loadFace(const std::string& file, int index) {
    for (const auto& f : faces) {
        if (f->file == file && f->index == index) return f->face != nullptr ? f.get() : nullptr;
    }
    auto face = std::make_unique<Face>();
    face->file = file;
    face->index = index;
    errno = 0;
    face->blob = lib::hb_blob_create_from_file_or_fail(file.c_str());
    if (face->blob == nullptr) failLoading(file, errno != 0 ? errno : ENOMEM);
    hb_face_t* candidate = lib::hb_face_create(face->blob, static_cast<unsigned>(index));
    if (candidate == lib::hb_face_get_empty()) failLoading(file, ENOMEM);
    bool usable = holdsTrueTypeFace(candidate);
    if (!usable) lib::hb_face_destroy(candidate);
    if (usable) {
        face->face = candidate;  // the face's from here on, destroyed with it on a failure too
        hb_blob_t* glyf = lib::hb_face_reference_table(candidate, HB_TAG('g', 'l', 'y', 'f'));
        const bool read = lib::hb_blob_get_length(glyf) > 0;
        lib::hb_blob_destroy(glyf);
        if (!read) failSettingUp(file);
        face->font = lib::hb_font_create(candidate);
        if (face->font == lib::hb_font_get_empty()) failLoading(file, ENOMEM);
        // HarfBuzz sets up its character map and outline tables once, on first use, and takes an
        // empty one for good when memory runs out then: the face's first character must be found.
        hb_set_t* chars = lib::hb_set_create();
        lib::hb_face_collect_unicodes(candidate, chars);
        const bool collected = lib::hb_set_allocation_successful(chars);
        const hb_codepoint_t first = lib::hb_set_get_min(chars);
        lib::hb_set_destroy(chars);
        if (!collected) failSettingUp(file);
        hb_codepoint_t glyph = 0;
        hb_glyph_extents_t extents{};
        if (first == HB_SET_VALUE_INVALID) {
            usable = false;
        } else if (!lib::hb_font_get_nominal_glyph(face->font, first, &glyph) ||
                   !lib::hb_font_get_glyph_extents(face->font, glyph, &extents)) {
            failSettingUp(file);
        }
        if (!usable) {
            lib::hb_font_destroy(face->font);
            lib::hb_face_destroy(face->face);
            face->font = nullptr;
            face->face = nullptr;
        }
    }
    face->number = static_cast<uint16_t>(std::min<std::size_t>(faces.size() + 1, 65535));
    faces.push_back(std::move(face));
    return faces.back()->face != nullptr ? faces.back().get() : nullptr;
}

void addStyle(FcPattern* pattern, uint16_t style) {
    lib::FcPatternAddInteger(pattern, FC_WEIGHT, (style & 1) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    lib::FcPatternAddInteger(pattern, FC_SLANT, (style & 2) != 0 ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
}

void readyFontconfig() {
    if (fontconfigReady) return;
    // fontconfig may crash when memory runs out while it reads its configuration (about a
    // megabyte): the run ends first when four cannot be had.
    void* room = std::malloc(std::size_t{4} << 20);
    if (room == nullptr) failAbout(ENOMEM, where::findFont, "fontconfig", true);
    std::free(room);
    errno = 0;
    fontconfigReady = lib::FcInit() != FcFalse;
    if (!fontconfigReady) {
        errno == ENOMEM ? failAbout(ENOMEM, where::findFont, "fontconfig", true) : failAbout(errNoFontFound, where::findFont, "fontconfig");
    }
}

// The face of a family in a style, when the machine has that family (its regular face when the
// style is missing).
Face* familyFace(const std::string& family, uint16_t style) {
    readyFontconfig();
    FcPattern* pattern = lib::FcPatternCreate();
    if (pattern == nullptr) failAbout(ENOMEM, where::findFont, family, true);
    lib::FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    addStyle(pattern, style);
    lib::FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    lib::FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    errno = 0;
    FcPattern* match = lib::FcFontMatch(nullptr, pattern, &result);
    const bool outOfMemory = result == FcResultOutOfMemory || errno == ENOMEM;
    lib::FcPatternDestroy(pattern);
    // fontconfig always matches something when it can: nothing at all is a failure.
    if (match == nullptr) outOfMemory ? failAbout(ENOMEM, where::findFont, family, true) : failAbout(errNoFontFound, where::findFont, family);
    // Only the family asked for counts.
    bool same = false;
    FcChar8* name = nullptr;
    for (int k = 0; lib::FcPatternGetString(match, FC_FAMILY, k, &name) == FcResultMatch; ++k) {
        if (StrNum::equalsIgnoringCase(reinterpret_cast<const char*>(name), family)) same = true;
    }
    FcChar8* file = nullptr;
    int index = 0;
    Face* face = nullptr;
    if (same && lib::FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        lib::FcPatternGetInteger(match, FC_INDEX, 0, &index);
        const std::string path(reinterpret_cast<const char*>(file));
        lib::FcPatternDestroy(match);
        return loadFace(path, index);
    }
    lib::FcPatternDestroy(match);
    return face;
}

// The TrueType family drawn like the base font (metric-compatible with it), or "".
std::string_view alikeFamily() {
    const auto begins = [](std::string_view prefix) {
        return fontName.size() >= prefix.size() && StrNum::equalsIgnoringCase(fontName.substr(0, prefix.size()), prefix);
    };
    if (begins("Courier")) return "Liberation Mono";
    if (begins("Helvetica") || begins("Arial")) return "Liberation Sans";
    if (begins("Times")) return "Liberation Serif";
    return {};
}

// The style the base font's own name gives ("Courier-Bold"), added to the styler's.
uint16_t baseFontStyle() {
    const auto has = [](std::string_view part) { return fontName.find(part) != std::string::npos; };
    return static_cast<uint16_t>((has("Bold") ? 1 : 0) | (has("Oblique") || has("Italic") ? 2 : 0));
}

// The font /UF names: a file (which must hold a TrueType face) or a family.
Face* askedFace(uint16_t style) {
    const std::string& asked = unicodeFontName;
    if (asked.empty()) return nullptr;
    struct stat info {};
    if (::stat(asked.c_str(), &info) != 0) return familyFace(asked, style);
    if (!S_ISREG(info.st_mode)) failAbout(errNotAFont, where::loadFont, asked);
    Face* face = loadFace(asked, 0);
    if (face == nullptr) failAbout(errNotAFont, where::loadFont, asked);
    return face;
}

const std::vector<Face*>& preferredFaces(uint16_t style) {
    if (!preferredFound[style]) {
        preferredFound[style] = true;
        std::vector<Face*>& list = preferred[style];
        if (Face* face = askedFace(style)) list.push_back(face);
        const std::string_view alike = alikeFamily();
        for (const std::string_view family : {alike, std::string_view("DejaVu Sans Mono"), std::string_view("WenQuanYi Micro Hei Mono")}) {
            if (family.empty()) continue;
            Face* face = familyFace(std::string(family), style);
            if (face != nullptr && std::find(list.begin(), list.end(), face) == list.end()) list.push_back(face);
        }
    }
    return preferred[style];
}

// A character that shows no ink even where a font draws it: blanks, controls, format characters
// and the fillers. A font may give these an empty glyph; any other character needs an outline
// (some fonts map symbols they do not draw to empty glyphs).
bool inkless(uint32_t cp) {
    switch (lib::hb_unicode_general_category(lib::hb_unicode_funcs_get_default(), cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
            return true;
        default:
            break;
    }
    return cp == 0x034F || cp == 0x115F || cp == 0x1160 || cp == 0x17B4 || cp == 0x17B5 || (cp >= 0x180B && cp <= 0x180F) ||
           cp == 0x3164 || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFFA0 || (cp >= 0xE0100 && cp <= 0xE01EF);
}

uint16_t glyphIn(Face* face, uint32_t cp) {
    hb_codepoint_t glyph = 0;
    if (!lib::hb_font_get_nominal_glyph(face->font, cp, &glyph) || glyph == 0 || glyph >= 65536) return 0;
    if (!inkless(cp)) {
        hb_glyph_extents_t extents{};
        if (!lib::hb_font_get_glyph_extents(face->font, glyph, &extents) || (extents.width == 0 && extents.height == 0)) return 0;
    }
    return static_cast<uint16_t>(glyph);
}

// Any TrueType font of the machine whose character set holds the character, in fontconfig's
// order for a monospace font of the style: the wide fonts of many scripts and symbols come last.
Face* fallbackFace(uint32_t cp, uint16_t style) {
    readyFontconfig();
    if (fallbacks[style] == nullptr) {
        FcPattern* pattern = lib::FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
        if (pattern == nullptr) failAbout(ENOMEM, where::findFont, "monospace", true);
        addStyle(pattern, style);
        lib::FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        lib::FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        errno = 0;
        fallbacks[style] = lib::FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        // It gives no set when memory runs out, as when it finds no font.
        const bool outOfMemory = result == FcResultOutOfMemory || errno == ENOMEM;
        lib::FcPatternDestroy(pattern);
        if (fallbacks[style] == nullptr) {
            outOfMemory ? failAbout(ENOMEM, where::findFont, "monospace", true) : failAbout(errNoFontFound, where::findFont, "monospace");
        }
    }
    const FcFontSet* set = fallbacks[style];
    for (int k = 0; k < set->nfont; ++k) {
        FcPattern* font = set->fonts[k];
        FcCharSet* chars = nullptr;
        FcChar8* format = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (lib::FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !lib::FcCharSetHasChar(chars, cp)) continue;
        if (lib::FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0) {
            continue;
        }
        if (lib::FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        lib::FcPatternGetInteger(font, FC_INDEX, 0, &index);
        Face* face = loadFace(reinterpret_cast<const char*>(file), index);
        if (face != nullptr && glyphIn(face, cp) != 0) return face;
    }
    return nullptr;
}

// The box of the characters no font holds: the white square of the first face asked that draws
// one (or its replacement character), each such character under a code of its own in that face.
// Not the missing glyph itself: readers leave glyph 0 out. Gives nullptr when no face at all draws
// either.
Face* boxFace(uint16_t style, uint16_t& square) {
    if (boxFaces[style] != nullptr) {
        square = boxGlyphs[style];
        return boxFaces[style];
    }
    Face* from = nullptr;
    square = 0;
    for (const uint32_t shape : {0x25A1u, 0xFFFDu}) {
        for (Face* face : preferredFaces(style)) {
            if (from == nullptr && (square = glyphIn(face, shape)) != 0) from = face;
        }
        if (from == nullptr) from = fallbackFace(shape, style);
        if (from != nullptr) {
            square = glyphIn(from, shape);
            break;
        }
    }
    boxFaces[style] = from;
    boxGlyphs[style] = square;
    return from;
}

// The horizontal scale (percent) that fits a glyph wider than its columns into them, 0 when it
// fits: a glyph a fiftieth wider than its columns is left as it is (DejaVu Sans Mono's own advance
// is 602 thousandths of its size).
uint8_t fittingScale(const Face& face, uint32_t glyph, unsigned columns) {
    if (glyph == 0 || columns == 0) return 0;
    const int64_t advance = lib::hb_font_get_glyph_h_advance(face.font, glyph);
    const int64_t upem = lib::hb_face_get_upem(face.face);
    const int64_t room = int64_t{600} * columns * upem;  // the columns, in font units times 1000
    if (advance <= 0 || upem <= 0 || advance * 1000 * 100 <= room * 102) return 0;
    return static_cast<uint8_t>(std::max<int64_t>(1, room * 100 / (advance * 1000)));
}

// The code of a character in a face, drawn by its glyph (0: the missing glyph); no glyph at all
// when the face has handed out every code there is.
Glyph use(Face* face, uint32_t glyphNumber, uint32_t cp, unsigned columns) {
    uint16_t code = 0;
    if (const auto found = face->codeOf.find(cp); found != face->codeOf.end()) {
        code = found->second;
    } else {
        if (face->codes.size() >= 65535) return {};
        face->codes.push_back({cp, glyphNumber, columns, fittingScale(*face, glyphNumber, columns), false, 0, {}});
        code = static_cast<uint16_t>(face->codes.size());
        face->codeOf.emplace(cp, code);
    }
    if (face->resource == 0) {
        byResource.push_back(face);
        face->resource = static_cast<uint16_t>(byResource.size());
    }
    const Face::Use& shown = face->codes[code - 1u];
    Glyph glyph{face->resource, code};
    // A mark drawn in a cell of its own (a monospace font's advance) is put back over the
    // character before it.
    glyph.overPrevious = columns == 0 && shown.glyph != 0 && lib::hb_font_get_glyph_h_advance(face->font, shown.glyph) > 0;
    glyph.scale = shown.scale;
    return glyph;
}

// Six capital letters in front of a subset's name, from its resource number.
std::string subsetTag(uint16_t resource) {
    std::string tag = "PRSTAA";
    tag[5] = static_cast<char>('A' + resource % 26);
    tag[4] = static_cast<char>('A' + resource / 26 % 26);
    return tag;
}

std::string postscriptName(const Face& face) {
    char name[128] = "";
    unsigned size = sizeof name;
    lib::hb_ot_name_get_utf8(face.face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
    std::string clean;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') clean += c;
    }
    return clean.empty() ? std::string("Font") : clean;
}

// A stream object and its length object, Flate compressed whatever /Z says (an embedded font
// program is most of a short document): at the level /Z asks for, or at libdeflate's default level.
uint64_t writeStream(std::string_view entries, std::string_view data) {
    const uint64_t stream = reserveObjects(2);
    writeStreamObject(stream, entries, data, extraOptions.compression != 0 ? extraOptions.compression : 6, true);
    return stream;
}

std::string toUnicodeMap(const Face& face) {
    std::string map =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t code = 1;
    while (code <= face.codes.size()) {
        std::size_t count = 0;
        std::string block;
        for (; code <= face.codes.size() && count < 100; ++code) {
            if (face.codes[code - 1].shaped && face.codes[code - 1].text.empty()) continue;
            ++count;
            block += '<';
            for (int shift = 12; shift >= 0; shift -= 4) block += hex[(code >> shift) & 15];
            block += "> <";
            const Face::Use& use = face.codes[code - 1];
            if (!use.shaped) {
                appendUtf16Hex(block, use.cp);
            } else {
                for (const char32_t c : use.text) appendUtf16Hex(block, c);
            }
            block += ">\n";
        }
        if (count != 0) map += StrNum::numberText(count) + " beginbfchar\n" + block + "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

// A code's advance in thousandths of the size, times 1000: its columns, 600 each as a column of
// Courier, and wider where a horizontal scale narrows it back to them.
uint64_t milliWidth(const Face::Use& use) {
    if (use.shaped) return uint64_t{use.width} * 1000;
    const uint64_t width = uint64_t{600000} * use.columns;
    return use.scale == 0 ? width : (width * 100 + use.scale / 2) / use.scale;
}

std::string widthText(uint64_t milli) {
    std::string text = StrNum::numberText(milli / 1000);
    if (milli % 1000 != 0) {
        std::string fraction = std::to_string(1000 + milli % 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

// The /W entries of the codes not 600 wide, a range of codes of one width as "first last w".
std::string widthsArray(const Face& face) {
    std::string widths;
    std::size_t lineStart = 0;
    const std::size_t n = face.codes.size();
    for (std::size_t k = 0; k < n;) {
        const uint64_t width = milliWidth(face.codes[k]);
        std::size_t last = k;
        while (last + 1 < n && milliWidth(face.codes[last + 1]) == width) ++last;
        if (width != 600000) {
            widths += StrNum::numberText(k + 1) + " " + StrNum::numberText(last + 1) + " " + widthText(width) + " ";
            if (widths.size() - lineStart > 200) {
                widths += '\r';
                lineStart = widths.size();
            }
        }
        k = last + 1;
    }
    return widths;
}

uint16_t readU16(const char* p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) << 8 | static_cast<unsigned char>(p[1]));
}

void putU16(char* p, unsigned value) {
    p[0] = static_cast<char>(value >> 8 & 0xFF);
    p[1] = static_cast<char>(value & 0xFF);
}

// The subset font program with every glyph's advance the width its code has in the document:
// text extractors that place characters by the font's own advances (mupdf) then find no gap
// between the glyphs of wide characters, and take them for one word. `advances` holds the new
// advance of each subset glyph, or -1 to keep its own. Gives the subset unchanged when its
// tables are not as expected.
hb_blob_t* withAdvances(hb_blob_t* program, const std::vector<int64_t>& advances) {
    hb_face_t* parsed = lib::hb_face_create(program, 0);
    hb_blob_t* hhea = lib::hb_face_reference_table(parsed, HB_TAG('h', 'h', 'e', 'a'));
    hb_blob_t* hmtx = lib::hb_face_reference_table(parsed, HB_TAG('h', 'm', 't', 'x'));
    unsigned hheaSize = 0;
    unsigned hmtxSize = 0;
    const char* hheaData = lib::hb_blob_get_data(hhea, &hheaSize);
    const char* hmtxData = lib::hb_blob_get_data(hmtx, &hmtxSize);
    const unsigned glyphs = lib::hb_face_get_glyph_count(parsed);
    const unsigned metrics = hheaSize >= 36 ? readU16(hheaData + 34) : 0;
    hb_blob_t* result = nullptr;
    if (metrics > 0 && metrics <= glyphs && glyphs == advances.size() && hmtxSize >= metrics * 4 + (glyphs - metrics) * 2) {
        std::string newHhea(hheaData, hheaSize);
        std::string newHmtx(std::size_t{glyphs} * 4, '\0');
        unsigned widest = 0;
        for (unsigned g = 0; g < glyphs; ++g) {
            const unsigned own = readU16(hmtxData + 4 * std::min(g, metrics - 1));
            const uint16_t lsb = g < metrics ? readU16(hmtxData + 4 * g + 2) : readU16(hmtxData + 4 * metrics + 2 * (g - metrics));
            const unsigned advance = advances[g] >= 0 ? static_cast<unsigned>(std::min<int64_t>(advances[g], 65535)) : own;
            putU16(newHmtx.data() + 4 * g, advance);
            putU16(newHmtx.data() + 4 * g + 2, lsb);
            widest = std::max(widest, advance);
        }
        putU16(newHhea.data() + 10, widest);
        putU16(newHhea.data() + 34, glyphs);
        hb_face_t* builder = lib::hb_face_builder_create();
        unsigned count = 64;
        std::array<hb_tag_t, 64> tags{};
        lib::hb_face_get_table_tags(parsed, 0, &count, tags.data());
        for (unsigned k = 0; k < count; ++k) {
            hb_blob_t* table = tags[k] == HB_TAG('h', 'h', 'e', 'a')   ? lib::hb_blob_create(newHhea.data(), static_cast<unsigned>(newHhea.size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr)
                               : tags[k] == HB_TAG('h', 'm', 't', 'x') ? lib::hb_blob_create(newHmtx.data(), static_cast<unsigned>(newHmtx.size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr)
                                                                       : lib::hb_face_reference_table(parsed, tags[k]);
            lib::hb_face_builder_add_table(builder, tags[k], table);
            lib::hb_blob_destroy(table);
        }
        result = lib::hb_face_reference_blob(builder);
        lib::hb_face_destroy(builder);
    }
    lib::hb_blob_destroy(hhea);
    lib::hb_blob_destroy(hmtx);
    lib::hb_face_destroy(parsed);
    return result != nullptr && lib::hb_blob_get_length(result) > 0 ? result : lib::hb_blob_reference(program);
}

}  // namespace

namespace {

// The face that draws a character in a style, and its glyph there; nullptr when none holds it.
Face* drawingFace(uint32_t cp, uint16_t style, uint16_t& id) {
    for (Face* face : preferredFaces(style)) {
        id = glyphIn(face, cp);
        if (id != 0) return face;
    }
    Face* chosen = fallbackFace(cp, style);
    id = chosen != nullptr ? glyphIn(chosen, cp) : 0;
    return chosen;
}

std::unordered_map<uint32_t, uint8_t> ambiguousKnown;

// An East Asian ambiguous character takes two columns where the face that draws it (in the
// regular style, so that the columns do not change with the style) gives it a full-width glyph,
// more than a column and a half: WenQuanYi's roman numerals, reference mark and two-dot leader.
unsigned drawnColumns(uint32_t cp) {
    if (extraOptions.utf8 == 0) return 1;
    if (const auto found = ambiguousKnown.find(cp); found != ambiguousKnown.end()) return found->second;
    uint16_t id = 0;
    const Face* face = drawingFace(cp, 0, id);
    uint8_t columns = 1;
    if (face != nullptr) {
        const int64_t advance = lib::hb_font_get_glyph_h_advance(face->font, id);
        if (advance * 1000 > int64_t{900} * lib::hb_face_get_upem(face->face)) columns = 2;
    }
    ambiguousKnown.emplace(cp, columns);
    return columns;
}

[[maybe_unused]] const bool ambiguousColumnsSet = (ambiguousCharColumns = drawnColumns, true);

}  // namespace

Glyph glyphFor(uint32_t cp, uint16_t style, unsigned columns) {
    style &= 3;
    const uint64_t key = uint64_t{cp} << 2 | style;
    if (const auto found = known.find(key); found != known.end()) return found->second;
    try {
        const auto faceStyle = static_cast<uint16_t>((style | baseFontStyle()) & 3);
        Glyph glyph;
        uint16_t id = 0;
        if (Face* chosen = drawingFace(cp, faceStyle, id); chosen != nullptr) {
            glyph = use(chosen, id, cp, columns);
        } else if (uint16_t square = 0; Face* box = boxFace(faceStyle, square)) {
            // No font holds it: the box, under a code of its own that reads back as the character.
            withoutFont.insert(cp);
            glyph = use(box, square, cp, columns);
        }
        known.emplace(key, glyph);
        return glyph;
    } catch (const std::bad_alloc&) {
        failAbout(ENOMEM, where::loadFont, "", true);
    }
}

std::size_t charactersWithoutFont() { return withoutFont.size(); }

uint16_t faceFor(uint32_t cp, uint16_t style) {
    try {
        const uint64_t key = uint64_t{cp} << 2 | (style & 3u);
        if (const auto found = faceOf.find(key); found != faceOf.end()) return found->second;
        const auto faceStyle = static_cast<uint16_t>(((style & 3) | baseFontStyle()) & 3);
        uint16_t id = 0;
        Face* face = drawingFace(cp, faceStyle, id);
        const uint16_t number = face != nullptr ? face->number : 0;
        faceOf.emplace(key, number);
        return number;
    } catch (const std::bad_alloc&) {
        failAbout(ENOMEM, where::loadFont, "", true);
    }
}

namespace {
Face& numbered(uint16_t face) { return *faces[face - 1u]; }
}  // namespace

bool faceDraws(uint16_t face, uint32_t cp) {
    try {
        const uint64_t key = uint64_t{face} << 32 | cp;
        if (const auto found = drawsOf.find(key); found != drawsOf.end()) return found->second;
        const bool draws = glyphIn(&numbered(face), cp) != 0;
        drawsOf.emplace(key, draws);
        return draws;
    } catch (const std::bad_alloc&) {
        failAbout(ENOMEM, where::loadFont, "", true);
    }
}

hb_font_t* faceFont(uint16_t face) { return numbered(face).font; }

Glyph blankGlyph(uint16_t resource, uint32_t& width) {
    if (resource == 0 || resource > byResource.size()) return {};
    Face& f = *byResource[resource - 1u];
    hb_codepoint_t glyph = 0;
    if (!lib::hb_font_get_nominal_glyph(f.font, ' ', &glyph) || glyph == 0) return {};
    const int64_t upem = lib::hb_face_get_upem(f.face);
    width = upem > 0 ? static_cast<uint32_t>((lib::hb_font_get_glyph_h_advance(f.font, glyph) * 1000 + upem / 2) / upem) : 0;
    return clusterGlyph(f.number, glyph, U" ", width);
}

bool facePositions(uint16_t face) {
    Face& f = numbered(face);
    if (f.positions < 0) f.positions = hasTable(f.face, HB_TAG('G', 'P', 'O', 'S')) ? 1 : 0;
    return f.positions != 0;
}

Glyph clusterGlyph(uint16_t face, uint32_t glyph, std::u32string_view text, uint32_t width) {
    try {
        Face& f = numbered(face);
        uint16_t code = 0;
        uint16_t* place = nullptr;
        if (text.size() <= 2) {
            const uint64_t key = uint64_t{glyph & 0xFFFF} | uint64_t{text.size() > 0 ? text[0] + 1u : 0u} << 16 |
                                 uint64_t{text.size() > 1 ? text[1] + 1u : 0u} << 38;
            place = &f.clusterCodeOf.try_emplace(key, 0).first->second;
        } else {
            place = &f.longClusterCodeOf.try_emplace({glyph, std::u32string(text)}, 0).first->second;
        }
        if (*place != 0) {
            code = *place;
        } else {
            if (f.codes.size() >= 65535) return {};
            Face::Use use{text.empty() ? 0 : static_cast<uint32_t>(text[0]), glyph, 1, 0, true, width, std::u32string(text)};
            f.codes.push_back(std::move(use));
            code = static_cast<uint16_t>(f.codes.size());
            *place = code;
        }
        if (f.resource == 0) {
            byResource.push_back(&f);
            f.resource = static_cast<uint16_t>(byResource.size());
        }
        return Glyph{f.resource, code};
    } catch (const std::bad_alloc&) {
        failAbout(ENOMEM, where::loadFont, "", true);
    }
}

void checkAskedFont() {
    if (unicodeFontName.empty()) return;
    try {
        askedFace(0);
    } catch (const std::bad_alloc&) {
        failAbout(ENOMEM, where::loadFont, unicodeFontName, true);
    }
}

namespace {

// The tables of a face, its character map left out: the subsetter would otherwise walk all of it
// (tens of thousands of entries in a CJK font) to map characters the subset does not keep.
hb_blob_t* tableWithoutCharacterMap(hb_face_t*, hb_tag_t tag, void* face) {
    if (tag == HB_TAG('c', 'm', 'a', 'p')) return lib::hb_blob_get_empty();
    return lib::hb_face_reference_table(static_cast<hb_face_t*>(face), tag);
}

// A deque: a select once made stays in place while others are added.
// The selects made, by size and font number: the body's and the title's sizes side by side.
std::map<uint16_t, std::deque<std::string>> selects;

}  // namespace

namespace detail {

std::array<ShownChar, 4096> shownChars;
bool shownCharsMacRoman = false;

const ShownChar* shownCharMissedIfCoded(uint32_t cp, uint16_t style, bool macRoman) {
    const bool pictured = cp < 0x20 && byteSearch::isPicturedControl(static_cast<unsigned char>(cp));
    const bool glyph = cp != softHyphen && (pictured || baseEncodingByte(cp, macRoman) == -1);
    const uint32_t shown = pictured ? 0x2400 + cp : cp;
    if (glyph && known.find(uint64_t{shown} << 2 | (style & 3u)) == known.end()) return nullptr;
    return &shownCharMissed(cp, style, macRoman);
}

const ShownChar& shownCharMissed(uint32_t cp, uint16_t style, bool macRoman) {
    if (macRoman != shownCharsMacRoman) {
        shownChars.fill(ShownChar{});
        shownCharsMacRoman = macRoman;
    }
    const uint32_t key = cp << 2 | (style & 3u);
    ShownChar& place = shownChars[(key * 2654435761u) >> 20];
    if (place.key != key) {
        place.key = key;
        // A control character shows as its picture (U+2400 on), in its column.
        const bool pictured = cp < 0x20 && byteSearch::isPicturedControl(static_cast<unsigned char>(cp));
        place.baseByte = cp == softHyphen ? hiddenChar : pictured ? -1 : baseEncodingByte(cp, macRoman);
        place.glyph = place.baseByte != -1 ? Glyph{}
                      : pictured          ? glyphFor(0x2400 + cp, style, 1)
                                          : glyphFor(cp, style, charColumns(cp));
        place.codeSize = 0;
        for (const auto b : {static_cast<char>(place.glyph.id >> 8), static_cast<char>(place.glyph.id & 0xFF)}) {
            if (b == '(' || b == ')' || b == '\\' || b == '\r') place.code[place.codeSize++] = '\\';
            place.code[place.codeSize++] = b == '\r' ? 'r' : b;
        }
    }
    return place;
}

}  // namespace detail

const std::string& fontSelect(uint16_t font, uint16_t size) {
    std::deque<std::string>& made = selects[size];
    while (made.size() <= font) {
        made.push_back("/U" + StrNum::numberText(made.size()) + " " + StrNum::numberText(size) + " Tf");
    }
    return made[font];
}

namespace {

// A subset of the glyphs a face's codes use, renumbered from 0, with each code's subset glyph
// (the CIDToGIDMap's entries, code 0 the missing glyph) and its advances set to their codes'
// widths. Fails the run, naming the face, when the subsetter gives nothing.
hb_blob_t* subsetProgram(const Face& face, std::string& cidToGid) {
    hb_subset_input_t* input = lib::hb_subset_input_create_or_fail();
    if (input == nullptr) throw std::bad_alloc();
    hb_set_t* glyphs = lib::hb_subset_input_glyph_set(input);
    lib::hb_set_add(glyphs, 0);
    for (const Face::Use& use : face.codes) lib::hb_set_add(glyphs, use.glyph);
    lib::hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);
    // A PDF reader draws the glyphs by number: the tables that map characters, lay out and
    // name them are left out.
    hb_set_t* dropped = lib::hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const hb_tag_t tag : {HB_TAG('c', 'm', 'a', 'p'), HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                               HB_TAG('G', 'D', 'E', 'F'), HB_TAG('n', 'a', 'm', 'e'), HB_TAG('p', 'o', 's', 't'),
                               HB_TAG('k', 'e', 'r', 'n'), HB_TAG('h', 'd', 'm', 'x'), HB_TAG('V', 'D', 'M', 'X'),
                               HB_TAG('L', 'T', 'S', 'H'), HB_TAG('g', 'a', 's', 'p'), HB_TAG('v', 'h', 'e', 'a'),
                               HB_TAG('v', 'm', 't', 'x')}) {
        lib::hb_set_add(dropped, tag);
    }
    hb_face_t* mapless = lib::hb_face_create_for_tables(tableWithoutCharacterMap, face.face, nullptr);
    lib::hb_face_set_upem(mapless, lib::hb_face_get_upem(face.face));
    lib::hb_face_set_glyph_count(mapless, lib::hb_face_get_glyph_count(face.face));
    hb_subset_plan_t* plan = lib::hb_subset_plan_create_or_fail(mapless, input);
    lib::hb_subset_input_destroy(input);
    hb_face_t* subset = plan != nullptr ? lib::hb_subset_plan_execute_or_fail(plan) : nullptr;
    hb_blob_t* program = subset != nullptr ? lib::hb_face_reference_blob(subset) : nullptr;
    lib::hb_face_destroy(subset);
    if (program == nullptr || lib::hb_blob_get_length(program) == 0) {
        lib::hb_blob_destroy(program);
        lib::hb_subset_plan_destroy(plan);
        lib::hb_face_destroy(mapless);
        failAbout(errFontNotSubset, where::writeFonts, face.file + (face.index != 0 ? " face " + std::to_string(face.index) : ""));
    }
    const hb_map_t* newGlyph = lib::hb_subset_plan_old_to_new_glyph_mapping(plan);
    const int64_t upem = lib::hb_face_get_upem(face.face);
    std::vector<int64_t> advances(lib::hb_map_get_population(newGlyph), -1);
    cidToGid.assign(2 * (face.codes.size() + 1), '\0');
    for (std::size_t code = 1; code <= face.codes.size(); ++code) {
        const Face::Use& use = face.codes[code - 1];
        const hb_codepoint_t mapped = lib::hb_map_get(newGlyph, use.glyph);
        if (use.glyph == 0 || mapped == HB_MAP_VALUE_INVALID) continue;
        putU16(cidToGid.data() + 2 * code, mapped);
        if (mapped < advances.size() && advances[mapped] < 0) {
            advances[mapped] = (static_cast<int64_t>(milliWidth(use)) * upem + 500000) / 1000000;
        }
    }
    lib::hb_subset_plan_destroy(plan);
    lib::hb_face_destroy(mapless);
    hb_blob_t* adjusted = withAdvances(program, advances);
    lib::hb_blob_destroy(program);
    return adjusted;
}

// The objects of every font used, and their resources' entries.
std::string writeFontObjects() {
    std::string resources;
    for (Face* face : byResource) {
        std::string cidToGid;
        hb_blob_t* blob = subsetProgram(*face, cidToGid);
        unsigned length = 0;
        const char* data = lib::hb_blob_get_data(blob, &length);
        const std::string name = subsetTag(face->resource) + "+" + postscriptName(*face);
        const uint64_t file =
            writeStream("/Length1 " + StrNum::numberText(length) + "\r", std::string_view(data, length));
        lib::hb_blob_destroy(blob);
        const uint64_t map = writeStream("", toUnicodeMap(*face));
        const uint64_t glyphMap = writeStream("", cidToGid);

        // Heights in the base font's thousandths of the size.
        hb_font_extents_t extents{};
        lib::hb_font_get_h_extents(face->font, &extents);
        const int upem = static_cast<int>(lib::hb_face_get_upem(face->face));
        const auto scaled = [&](int64_t v) { return std::to_string(upem > 0 ? v * 1000 / upem : v); };
        newObject();
        const uint64_t descriptor = objectCount;
        writeLine("/Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox [ 0 " + scaled(extents.descender) +
                  " 1200 " + scaled(extents.ascender) + " ]/ItalicAngle 0/Ascent " + scaled(extents.ascender) +
                  "/Descent " + scaled(extents.descender) + "/CapHeight " + scaled(extents.ascender) +
                  "/StemV 80/FontFile2 " + objectRef(file));
        writeLine(">> endobj");

        newObject();
        const uint64_t cidFont = objectCount;
        writeLine("/Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>/FontDescriptor " +
                  objectRef(descriptor) + "/DW 600/W [ " + widthsArray(*face) + "]/CIDToGIDMap " + objectRef(glyphMap));
        writeLine(">> endobj");
        newObject();
        writeLine("/Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H/DescendantFonts [ " +
                  objectRef(cidFont) + " ]/ToUnicode " + objectRef(map));
        writeLine(">> endobj");
        resources += " /U" + StrNum::numberText(face->resource) + " " + objectRef(objectCount);
    }
    return resources;
}

}  // namespace

std::string writeFonts() {
    try {
        return writeFontObjects();
    } catch (const std::bad_alloc&) {
        failAbout(ENOMEM, where::writeFonts, "", true);
    }
}

void reset() {
    detail::shownChars.fill(ShownChar{});
    selects.clear();
    known.clear();
    faceOf.clear();
    drawsOf.clear();
    ambiguousKnown.clear();
    forgetAmbiguousColumns();
    byResource.clear();
    for (auto& list : preferred) list.clear();
    preferredFound = {};
    boxFaces = {};
    boxGlyphs = {};
    withoutFont.clear();
    for (FcFontSet*& set : fallbacks) {
        if (set != nullptr) lib::FcFontSetDestroy(set);
        set = nullptr;
    }
    faces.clear();
}

bool usableFont(const std::string& name) {
    // Found as the text will look for it: a file by its name, anything else as a family. A file
    // is only looked into here; damage deeper in it fails the run when the face is loaded.
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return familyFace(name, 0) != nullptr;
    if (!S_ISREG(info.st_mode)) return false;
    hb_blob_t* blob = lib::hb_blob_create_from_file_or_fail(name.c_str());
    if (blob == nullptr) return false;
    hb_face_t* face = lib::hb_face_create(blob, 0);
    const bool usable = holdsTrueTypeFace(face);
    lib::hb_face_destroy(face);
    lib::hb_blob_destroy(blob);
    return usable;
}

}  // namespace pdfCmd::unicodeFonts

#endif
