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
}  // namespace pdfCmd::unicodeFonts

#else

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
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
#include "docWriter.h"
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
    unsigned glyphCount = 0;
    // One glyph of the face (a box) under codes of its own, one for each character no font holds:
    // every code draws that glyph and reads back as its character.
    bool boxesOnly = false;
    uint16_t boxGlyph = 0;
    unsigned boxCodes = 0;
    uint16_t resource = 0;      // /Un, once a glyph of it is used
    std::map<uint32_t, std::pair<uint32_t, unsigned>> used;  // code: character and columns

    ~Face() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
};

std::vector<std::unique_ptr<Face>> faces;
std::vector<Face*> byResource;
// Per style: /UF, the face like the base font, DejaVu Sans Mono, WenQuanYi Micro Hei Mono.
std::array<std::vector<Face*>, 4> preferred;
std::array<bool, 4> preferredFound{};
std::array<FcFontSet*, 4> fallbacks{};  // per style: every font, in fontconfig's order
std::unordered_map<uint64_t, Glyph> known;
std::array<Face*, 4> boxFaces{};          // per style: the boxes of the characters no font holds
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
        hb_face_get_table_tags(face, offset, &count, tags.data());
        for (unsigned k = 0; k < count; ++k) {
            if (tags[k] == wanted) return true;
        }
        if (count < tags.size()) return false;
        offset += count;
    }
}

// Whether the face has glyphs, TrueType outlines and a character map, by its table directory.
bool holdsTrueTypeFace(hb_face_t* face) {
    return hb_face_get_glyph_count(face) > 0 && hasTable(face, HB_TAG('g', 'l', 'y', 'f')) &&
           hasTable(face, HB_TAG('c', 'm', 'a', 'p'));
}

// A face with TrueType outlines and a character map, or nullptr when the file holds no such face
// (a CFF or bitmap font: only TrueType outlines are embedded). A face that cannot be read or set
// up ends the run: the text needs it.
Face* loadFace(const std::string& file, int index) {
    for (const auto& f : faces) {
        if (f->file == file && f->index == index && !f->boxesOnly) return f->face != nullptr ? f.get() : nullptr;
    }
    auto face = std::make_unique<Face>();
    face->file = file;
    face->index = index;
    errno = 0;
    face->blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (face->blob == nullptr) failLoading(file, errno != 0 ? errno : ENOMEM);
    hb_face_t* candidate = hb_face_create(face->blob, static_cast<unsigned>(index));
    if (candidate == hb_face_get_empty()) failLoading(file, ENOMEM);
    bool usable = holdsTrueTypeFace(candidate);
    if (!usable) hb_face_destroy(candidate);
    if (usable) {
        face->face = candidate;  // the face's from here on, destroyed with it on a failure too
        hb_blob_t* glyf = hb_face_reference_table(candidate, HB_TAG('g', 'l', 'y', 'f'));
        const bool read = hb_blob_get_length(glyf) > 0;
        hb_blob_destroy(glyf);
        if (!read) failSettingUp(file);
        face->font = hb_font_create(candidate);
        if (face->font == hb_font_get_empty()) failLoading(file, ENOMEM);
        face->glyphCount = hb_face_get_glyph_count(candidate);
        // HarfBuzz sets up its character map and outline tables once, on first use, and takes an
        // empty one for good when memory runs out then: the face's first character must be found.
        hb_set_t* chars = hb_set_create();
        hb_face_collect_unicodes(candidate, chars);
        const bool collected = hb_set_allocation_successful(chars);
        const hb_codepoint_t first = hb_set_get_min(chars);
        hb_set_destroy(chars);
        if (!collected) failSettingUp(file);
        hb_codepoint_t glyph = 0;
        hb_glyph_extents_t extents{};
        if (first == HB_SET_VALUE_INVALID) {
            usable = false;
        } else if (!hb_font_get_nominal_glyph(face->font, first, &glyph) ||
                   !hb_font_get_glyph_extents(face->font, glyph, &extents)) {
            failSettingUp(file);
        }
        if (!usable) {
            hb_font_destroy(face->font);
            hb_face_destroy(face->face);
            face->font = nullptr;
            face->face = nullptr;
        }
    }
    faces.push_back(std::move(face));
    return faces.back()->face != nullptr ? faces.back().get() : nullptr;
}

void addStyle(FcPattern* pattern, uint16_t style) {
    FcPatternAddInteger(pattern, FC_WEIGHT, (style & 1) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (style & 2) != 0 ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
}

void readyFontconfig() {
    if (fontconfigReady) return;
    // fontconfig may crash when memory runs out while it reads its configuration (about a
    // megabyte): the run ends first when four cannot be had.
    void* room = std::malloc(std::size_t{4} << 20);
    if (room == nullptr) failAbout(ENOMEM, where::findFont, "fontconfig", true);
    std::free(room);
    fontconfigReady = FcInit() != FcFalse;
    if (!fontconfigReady) failAbout(errNoFontFound, where::findFont, "fontconfig");
}

// The face of a family in a style, when the machine has that family (its regular face when the
// style is missing).
Face* familyFace(const std::string& family, uint16_t style) {
    readyFontconfig();
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) failAbout(ENOMEM, where::findFont, family, true);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    addStyle(pattern, style);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    // fontconfig always matches something when it can: nothing at all is a failure.
    if (match == nullptr) failAbout(errNoFontFound, where::findFont, family);
    // Only the family asked for counts.
    bool same = false;
    FcChar8* name = nullptr;
    for (int k = 0; FcPatternGetString(match, FC_FAMILY, k, &name) == FcResultMatch; ++k) {
        if (StrNum::equalsIgnoringCase(reinterpret_cast<const char*>(name), family)) same = true;
    }
    FcChar8* file = nullptr;
    int index = 0;
    Face* face = nullptr;
    if (same && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        const std::string path(reinterpret_cast<const char*>(file));
        FcPatternDestroy(match);
        return loadFace(path, index);
    }
    FcPatternDestroy(match);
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
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), cp)) {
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
    if (!hb_font_get_nominal_glyph(face->font, cp, &glyph) || glyph == 0 || glyph >= 65536) return 0;
    if (!inkless(cp)) {
        hb_glyph_extents_t extents{};
        if (!hb_font_get_glyph_extents(face->font, glyph, &extents) || (extents.width == 0 && extents.height == 0)) return 0;
    }
    return static_cast<uint16_t>(glyph);
}

// Any TrueType font of the machine whose character set holds the character, in fontconfig's
// order for a monospace font of the style: the wide fonts of many scripts and symbols come last.
Face* fallbackFace(uint32_t cp, uint16_t style) {
    readyFontconfig();
    if (fallbacks[style] == nullptr) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
        if (pattern == nullptr) failAbout(ENOMEM, where::findFont, "monospace", true);
        addStyle(pattern, style);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        fallbacks[style] = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
        if (fallbacks[style] == nullptr) failAbout(errNoFontFound, where::findFont, "monospace");
    }
    const FcFontSet* set = fallbacks[style];
    for (int k = 0; k < set->nfont; ++k) {
        FcPattern* font = set->fonts[k];
        FcCharSet* chars = nullptr;
        FcChar8* format = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, cp)) continue;
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0) {
            continue;
        }
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        Face* face = loadFace(reinterpret_cast<const char*>(file), index);
        if (face != nullptr && glyphIn(face, cp) != 0) return face;
    }
    return nullptr;
}

// The boxes of the characters no font holds: the white square of the first face asked that
// draws one (or its replacement character). Not the missing glyph itself: readers leave glyph 0
// out. Gives nullptr when no face at all draws either.
Face* boxFace(uint16_t style) {
    if (boxFaces[style] != nullptr) return boxFaces[style];
    Face* from = nullptr;
    uint16_t square = 0;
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
    if (from == nullptr) return nullptr;
    auto box = std::make_unique<Face>();
    box->file = from->file;
    box->index = from->index;
    box->blob = hb_blob_reference(from->blob);
    box->face = hb_face_reference(from->face);
    box->font = hb_font_reference(from->font);
    box->glyphCount = from->glyphCount;
    box->boxesOnly = true;
    box->boxGlyph = square;
    faces.push_back(std::move(box));
    boxFaces[style] = faces.back().get();
    return boxFaces[style];
}

Glyph use(Face* face, uint32_t code, uint32_t cp, unsigned columns) {
    if (face->resource == 0) {
        byResource.push_back(face);
        face->resource = static_cast<uint16_t>(byResource.size());
    }
    face->used.try_emplace(code, cp, columns);
    Glyph glyph{face->resource, static_cast<uint16_t>(code)};
    // A mark drawn in a cell of its own (a monospace font's advance) is put back over the
    // character before it.
    glyph.overPrevious =
        columns == 0 && !face->boxesOnly && code < face->glyphCount && hb_font_get_glyph_h_advance(face->font, code) > 0;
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
    hb_ot_name_get_utf8(face.face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
    std::string clean;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') clean += c;
    }
    return clean.empty() ? std::string("Font") : clean;
}

// A stream object and its length object after it, as the page contents are written.
uint64_t writeStream(std::string_view dictionary, std::string_view data) {
    newObject();
    const uint64_t stream = objectCount;
    const bool compressed = extraOptions.compression != 0;
    writeLine(std::string(dictionary) + "/Length " + objectRef(stream + 1) + (compressed ? "\r/Filter /FlateDecode" : "") +
              "\r>>\rstream");
    writeBytes("\n");
    const uint64_t start = bytesWritten;
    beginStream(extraOptions.compression);
    writeBytes(data);
    const std::size_t ticket = endStream();
    const uint64_t length = compressed ? streamLength(ticket) : bytesWritten - start;
    writeLine("\rendstream\rendobj");
    ++objectCount;
    recordOffset(objectCount);
    writeLine(StrNum::numberText(objectCount) + " 0 obj\r" + StrNum::numberText(length) + "\rendobj");
    return stream;
}

std::string toUnicodeMap(const Face& face) {
    std::string map =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    static constexpr char hex[] = "0123456789ABCDEF";
    auto it = face.used.begin();
    while (it != face.used.end()) {
        std::size_t count = 0;
        std::string block;
        for (; it != face.used.end() && count < 100; ++it, ++count) {
            block += '<';
            for (int shift = 12; shift >= 0; shift -= 4) block += hex[(it->first >> shift) & 15];
            block += "> <";
            appendUtf16Hex(block, it->second.first);
            block += ">\n";
        }
        map += StrNum::numberText(count) + " beginbfchar\n" + block + "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

}  // namespace

Glyph glyphFor(uint32_t cp, uint16_t style, unsigned columns) {
    style &= 3;
    const uint64_t key = uint64_t{cp} << 2 | style;
    if (const auto found = known.find(key); found != known.end()) return found->second;
    try {
        const auto faceStyle = static_cast<uint16_t>((style | baseFontStyle()) & 3);
        Glyph glyph;
        Face* chosen = nullptr;
        uint16_t id = 0;
        for (Face* face : preferredFaces(faceStyle)) {
            id = glyphIn(face, cp);
            if (id != 0) {
                chosen = face;
                break;
            }
        }
        if (chosen == nullptr) {
            chosen = fallbackFace(cp, faceStyle);
            if (chosen != nullptr) id = glyphIn(chosen, cp);
        }
        if (chosen != nullptr) {
            glyph = use(chosen, id, cp, columns);
        } else if (Face* box = boxFace(faceStyle); box != nullptr && box->boxCodes < 65535) {
            // No font holds it: a box under a code of its own, which reads back as the character.
            withoutFont.insert(cp);
            glyph = use(box, ++box->boxCodes, cp, columns);
        }
        known.emplace(key, glyph);
        return glyph;
    } catch (const std::bad_alloc&) {
        failAbout(ENOMEM, where::loadFont, "", true);
    }
}

std::size_t charactersWithoutFont() { return withoutFont.size(); }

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
    if (tag == HB_TAG('c', 'm', 'a', 'p')) return hb_blob_get_empty();
    return hb_face_reference_table(static_cast<hb_face_t*>(face), tag);
}

// A deque: a select once made stays in place while others are added.
std::deque<std::string> selects;
uint16_t selectsSize = 0;

}  // namespace

namespace detail {

std::array<ShownChar, 4096> shownChars;
bool shownCharsMacRoman = false;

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
    if (selectsSize != size) {
        selects.clear();
        selectsSize = size;
    }
    while (selects.size() <= font) {
        selects.push_back("/U" + StrNum::numberText(selects.size()) + " " + StrNum::numberText(size) + " Tf");
    }
    return selects[font];
}

namespace {

// The objects of every font used, and their resources' entries.
std::string writeFontObjects() {
    std::string resources;
    for (Face* face : byResource) {
        hb_subset_input_t* input = hb_subset_input_create_or_fail();
        if (input == nullptr) throw std::bad_alloc();
        hb_set_t* glyphs = hb_subset_input_glyph_set(input);
        hb_set_add(glyphs, 0);
        for (const auto& [code, use] : face->used) {
            if (code < face->glyphCount && !face->boxesOnly) hb_set_add(glyphs, code);
        }
        if (face->boxesOnly) hb_set_add(glyphs, face->boxGlyph);
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
        // A PDF reader draws the glyphs by number: the tables that map characters, lay out and
        // name them are left out.
        hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (const hb_tag_t tag : {HB_TAG('c', 'm', 'a', 'p'), HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                                   HB_TAG('G', 'D', 'E', 'F'), HB_TAG('n', 'a', 'm', 'e'), HB_TAG('p', 'o', 's', 't'),
                                   HB_TAG('k', 'e', 'r', 'n'), HB_TAG('h', 'd', 'm', 'x'), HB_TAG('V', 'D', 'M', 'X'),
                                   HB_TAG('L', 'T', 'S', 'H'), HB_TAG('g', 'a', 's', 'p'), HB_TAG('v', 'h', 'e', 'a'),
                                   HB_TAG('v', 'm', 't', 'x')}) {
            hb_set_add(dropped, tag);
        }
        hb_face_t* mapless = hb_face_create_for_tables(tableWithoutCharacterMap, face->face, nullptr);
        hb_face_set_upem(mapless, hb_face_get_upem(face->face));
        hb_face_set_glyph_count(mapless, hb_face_get_glyph_count(face->face));
        hb_face_t* subset = hb_subset_or_fail(mapless, input);
        hb_face_destroy(mapless);
        hb_subset_input_destroy(input);
        hb_blob_t* blob = subset != nullptr ? hb_face_reference_blob(subset) : hb_blob_get_empty();
        unsigned length = 0;
        const char* data = hb_blob_get_data(blob, &length);
        const std::string name = subsetTag(face->resource) + "+" + postscriptName(*face);
        const uint64_t file =
            writeStream("/Length1 " + StrNum::numberText(length) + "\r", std::string_view(data, length));
        hb_blob_destroy(blob);
        hb_face_destroy(subset);
        const uint64_t map = writeStream("", toUnicodeMap(*face));
        // The boxes' codes all draw the box.
        uint64_t boxGlyphs = 0;
        if (face->boxesOnly) {
            std::string map(2, '\0');
            for (unsigned code = 1; code <= face->boxCodes; ++code) {
                map += static_cast<char>(face->boxGlyph >> 8);
                map += static_cast<char>(face->boxGlyph & 0xFF);
            }
            boxGlyphs = writeStream("", map);
        }

        // Heights in the base font's thousandths of the size.
        hb_font_extents_t extents{};
        hb_font_get_h_extents(face->font, &extents);
        const int upem = static_cast<int>(hb_face_get_upem(face->face));
        const auto scaled = [&](int64_t v) { return std::to_string(upem > 0 ? v * 1000 / upem : v); };
        newObject();
        const uint64_t descriptor = objectCount;
        writeLine("/Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox [ 0 " + scaled(extents.descender) +
                  " 1200 " + scaled(extents.ascender) + " ]/ItalicAngle 0/Ascent " + scaled(extents.ascender) +
                  "/Descent " + scaled(extents.descender) + "/CapHeight " + scaled(extents.ascender) +
                  "/StemV 80/FontFile2 " + objectRef(file));
        writeLine(">> endobj");

        // Every glyph takes the columns of its character, 600 each as a column of Courier.
        std::string widths;
        std::size_t lineStart = 0;
        for (const auto& [code, use] : face->used) {
            if (use.second == 1) continue;
            widths += StrNum::numberText(code) + " [" + StrNum::numberText(use.second * 600) + "] ";
            if (widths.size() - lineStart > 200) {
                widths += '\r';
                lineStart = widths.size();
            }
        }
        newObject();
        const uint64_t cidFont = objectCount;
        writeLine("/Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>/FontDescriptor " +
                  objectRef(descriptor) + "/DW 600/W [ " + widths + "]" +
                  (boxGlyphs != 0 ? "/CIDToGIDMap " + objectRef(boxGlyphs) : std::string()));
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
    byResource.clear();
    for (auto& list : preferred) list.clear();
    preferredFound = {};
    boxFaces = {};
    withoutFont.clear();
    for (FcFontSet*& set : fallbacks) {
        if (set != nullptr) FcFontSetDestroy(set);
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
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(name.c_str());
    if (blob == nullptr) return false;
    hb_face_t* face = hb_face_create(blob, 0);
    const bool usable = holdsTrueTypeFace(face);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return usable;
}

}  // namespace pdfCmd::unicodeFonts

#endif
