// HarfBuzz's calls for the machine fonts that print what the standard fonts lack, taken from
// its subsetting library the first time a document needs such a font: most runs print only
// the standard fonts, and loading HarfBuzz with what it links at every start was a tenth of a
// one-page run. A machine without the library offers no such font.
#ifndef QUENDAL_OUTPUT_HARFBUZZ_CALLS_H
#define QUENDAL_OUTPUT_HARFBUZZ_CALLS_H

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#define OUT_HARFBUZZ_CALLS(X)                                                                                          \
    X(hb_blob_create_from_file_or_fail)                                                                                \
    X(hb_blob_destroy)                                                                                                 \
    X(hb_blob_get_data)                                                                                                \
    X(hb_face_create)                                                                                                  \
    X(hb_face_destroy)                                                                                                 \
    X(hb_face_get_upem)                                                                                                \
    X(hb_face_reference_blob)                                                                                          \
    X(hb_face_reference_table)                                                                                         \
    X(hb_font_create)                                                                                                  \
    X(hb_font_destroy)                                                                                                 \
    X(hb_font_get_glyph_h_advance)                                                                                     \
    X(hb_font_get_h_extents)                                                                                           \
    X(hb_font_get_nominal_glyph)                                                                                       \
    X(hb_font_set_scale)                                                                                               \
    X(hb_map_get)                                                                                                      \
    X(hb_ot_metrics_get_position)                                                                                      \
    X(hb_set_add)                                                                                                      \
    X(hb_subset_input_create_or_fail)                                                                                  \
    X(hb_subset_input_destroy)                                                                                         \
    X(hb_subset_input_glyph_set)                                                                                       \
    X(hb_subset_input_set)                                                                                             \
    X(hb_subset_input_set_flags)                                                                                       \
    X(hb_subset_input_unicode_set)                                                                                     \
    X(hb_subset_or_fail)                                                                                               \
    X(hb_subset_plan_create_or_fail)                                                                                   \
    X(hb_subset_plan_destroy)                                                                                          \
    X(hb_subset_plan_execute_or_fail)                                                                                  \
    X(hb_subset_plan_old_to_new_glyph_mapping)

struct harfbuzz_calls {
#define OUT_HARFBUZZ_POINTER(name) decltype(&::name) name = nullptr;
    OUT_HARFBUZZ_CALLS(OUT_HARFBUZZ_POINTER)
#undef OUT_HARFBUZZ_POINTER
};

// The calls, loaded once for the process; null when the library or one of them is missing.
const harfbuzz_calls *harfbuzz_loaded();

#endif
