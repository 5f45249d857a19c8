// The libraries of Unicode text (HarfBuzz, its subsetter, fontconfig, ICU) and of compressed
// output (libdeflate, zlib), loaded when a run first calls one of their functions rather than
// when the program starts: a run without /UTF8 or /Z loads none of them. Each function is called
// as lib::name, which loads its library on the first call of any of its functions.
#pragma once

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <utility>

namespace pdfCmd::lib {

enum class Library : uint8_t { harfbuzz, harfbuzzSubset, fontconfig, icu, libdeflate, zlib };

/// Loads a library and finds the functions of it called here; one that cannot be loaded ends the
/// run (from either thread), naming it. Each library is loaded once in the process.
void load(Library library);

// Every function called, by its library. (ICU's names are its own macros, which give the names
// with the version that the library exports.)
#define PRESTAL_LIBRARY_FUNCTIONS(F) \
    F(harfbuzz, hb_blob_create) \
    F(harfbuzz, hb_blob_create_from_file_or_fail) \
    F(harfbuzz, hb_blob_destroy) \
    F(harfbuzz, hb_blob_get_data) \
    F(harfbuzz, hb_blob_get_empty) \
    F(harfbuzz, hb_blob_get_length) \
    F(harfbuzz, hb_blob_reference) \
    F(harfbuzz, hb_buffer_add_codepoints) \
    F(harfbuzz, hb_buffer_allocation_successful) \
    F(harfbuzz, hb_buffer_clear_contents) \
    F(harfbuzz, hb_buffer_create) \
    F(harfbuzz, hb_buffer_destroy) \
    F(harfbuzz, hb_buffer_get_glyph_infos) \
    F(harfbuzz, hb_buffer_get_glyph_positions) \
    F(harfbuzz, hb_buffer_set_direction) \
    F(harfbuzz, hb_buffer_set_script) \
    F(harfbuzz, hb_face_builder_add_table) \
    F(harfbuzz, hb_face_builder_create) \
    F(harfbuzz, hb_face_collect_unicodes) \
    F(harfbuzz, hb_face_create) \
    F(harfbuzz, hb_face_create_for_tables) \
    F(harfbuzz, hb_face_destroy) \
    F(harfbuzz, hb_face_get_empty) \
    F(harfbuzz, hb_face_get_glyph_count) \
    F(harfbuzz, hb_face_get_table_tags) \
    F(harfbuzz, hb_face_get_upem) \
    F(harfbuzz, hb_face_reference_blob) \
    F(harfbuzz, hb_face_reference_table) \
    F(harfbuzz, hb_face_set_glyph_count) \
    F(harfbuzz, hb_face_set_upem) \
    F(harfbuzz, hb_font_create) \
    F(harfbuzz, hb_font_destroy) \
    F(harfbuzz, hb_font_get_empty) \
    F(harfbuzz, hb_font_get_glyph_extents) \
    F(harfbuzz, hb_font_get_glyph_h_advance) \
    F(harfbuzz, hb_font_get_h_extents) \
    F(harfbuzz, hb_font_get_nominal_glyph) \
    F(harfbuzz, hb_font_get_scale) \
    F(harfbuzz, hb_map_get) \
    F(harfbuzz, hb_map_get_population) \
    F(harfbuzz, hb_ot_name_get_utf8) \
    F(harfbuzz, hb_set_add) \
    F(harfbuzz, hb_set_allocation_successful) \
    F(harfbuzz, hb_set_create) \
    F(harfbuzz, hb_set_destroy) \
    F(harfbuzz, hb_set_get_min) \
    F(harfbuzz, hb_shape) \
    F(harfbuzz, hb_unicode_funcs_get_default) \
    F(harfbuzz, hb_unicode_general_category) \
    F(harfbuzz, hb_unicode_script) \
    F(harfbuzzSubset, hb_subset_input_create_or_fail) \
    F(harfbuzzSubset, hb_subset_input_destroy) \
    F(harfbuzzSubset, hb_subset_input_glyph_set) \
    F(harfbuzzSubset, hb_subset_input_set) \
    F(harfbuzzSubset, hb_subset_input_set_flags) \
    F(harfbuzzSubset, hb_subset_plan_create_or_fail) \
    F(harfbuzzSubset, hb_subset_plan_destroy) \
    F(harfbuzzSubset, hb_subset_plan_execute_or_fail) \
    F(harfbuzzSubset, hb_subset_plan_old_to_new_glyph_mapping) \
    F(fontconfig, FcCharSetHasChar) \
    F(fontconfig, FcConfigSubstitute) \
    F(fontconfig, FcDefaultSubstitute) \
    F(fontconfig, FcFontMatch) \
    F(fontconfig, FcFontSetDestroy) \
    F(fontconfig, FcFontSort) \
    F(fontconfig, FcInit) \
    F(fontconfig, FcNameParse) \
    F(fontconfig, FcPatternAddInteger) \
    F(fontconfig, FcPatternAddString) \
    F(fontconfig, FcPatternCreate) \
    F(fontconfig, FcPatternDestroy) \
    F(fontconfig, FcPatternGetCharSet) \
    F(fontconfig, FcPatternGetInteger) \
    F(fontconfig, FcPatternGetString) \
    F(icu, u_charDirection) \
    F(icu, ubidi_close) \
    F(icu, ubidi_getDirection) \
    F(icu, ubidi_getLevels) \
    F(icu, ubidi_getParaLevel) \
    F(icu, ubidi_open) \
    F(icu, ubidi_setPara) \
    F(libdeflate, libdeflate_alloc_compressor) \
    F(libdeflate, libdeflate_free_compressor) \
    F(libdeflate, libdeflate_zlib_compress) \
    F(libdeflate, libdeflate_zlib_compress_bound) \
    F(zlib, deflate) \
    F(zlib, deflateEnd) \
    F(zlib, deflateInit_)

namespace address {
#define PRESTAL_LIBRARY_ADDRESS(library, name) extern std::atomic<decltype(&::name)> name;
PRESTAL_LIBRARY_FUNCTIONS(PRESTAL_LIBRARY_ADDRESS)
#undef PRESTAL_LIBRARY_ADDRESS
}  // namespace address

#define PRESTAL_LIBRARY_CALL(library, name)                                            \
    template <typename... Arguments>                                                   \
    inline auto name(Arguments&&... arguments) {                                       \
        auto* function = address::name.load(std::memory_order_acquire);               \
        if (function == nullptr) {                                                     \
            load(Library::library);                                                    \
            function = address::name.load(std::memory_order_acquire);                  \
        }                                                                              \
        return function(std::forward<Arguments>(arguments)...);                        \
    }
PRESTAL_LIBRARY_FUNCTIONS(PRESTAL_LIBRARY_CALL)
#undef PRESTAL_LIBRARY_CALL

}  // namespace pdfCmd::lib
