// Field text objects (class ymfvt, row 13 of the formatter class table): the already fitted
// text of a field or boilerplate on a bitmap page, either one simple text in one font or
// lines of runs over text segments, each run with its own font.
#pragma once

#include <stdint.h>

#include <vector>

#include "hfk_objects.h"

// A run of a segment: its font (a 32-bit font reference of the page's context) and length.
struct fvt_run {
    uint32_t font;
    uint16_t chars;
};

struct fvt_segment {
    char *text;
    uint32_t text_length;  // with its terminator
    fvt_run *runs;
    uint16_t run_count;
};

struct fvt_line {
    uint16_t segment;
    uint16_t length;     // characters
    uint16_t start;      // byte offset of its start in the segment's text
    uint16_t first_run;
    uint16_t first_run_chars;
    int32_t baseline;
    int32_t width;
    const char *text;    // the segment's text from `start` on
};

enum { FVT_SIMPLE = 1, FVT_LINES = 2 };

struct ymfvt_object {
    vg_shape shape;
    vg_rect text_rect;
    vg_rect text_bounds;
    fvt_segment *segments;
    uint16_t segment_count;
    fvt_line *lines;
    uint16_t line_count;
    uint32_t font;           // of the simple text
    int32_t baseline, width; // of the simple text
    char *simple_text;
    uint16_t simple_length;  // without the terminator
    uint8_t has_simple, has_lines;
    uint8_t colour, alignment, clip;
    int32_t text_mode;
};

// The class's slots (those not named here are the vgoh class's or not applicable).
vg_status gob_create_vgoh(vg_context *ctx, vg_object **out, void *record);
vg_status ymfvt_set(vg_context *ctx, vg_object *o, void *record, uint8_t record_class);
vg_status ymfvt_get(vg_context *ctx, vg_object *o, void *record, uint8_t record_class);
vg_status ymfvt_free_attributes(vg_context *ctx, void *record);
// The status of every method that does not apply to field texts.
vg_status ymfvt_not_applicable();
vg_status ymfvt_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind);
vg_status ymfvt_destroy(vg_context *ctx, vg_object *o);
// The field text's own drawing: the fill and the edge (the turned rectangle of a rotated
// text, a framed edge in the style of the style bits 0x38), then the simple text or each
// line's runs at its aligned start point.
vg_status ymfvt_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view);
// The toolkit font a font reference of the page draws with: at a zoom (the view's scale
// exponent) one of the font's size scaled by 2 to that power (an overflow takes the largest
// size) looked up for the context's device; without one the font matched to the context's
// measuring device (its current surface), looked up again when it does not match. 0x9FFF0521
// when there is none.
vg_status fvt_resolve_font(vg_context *ctx, uint32_t reference, const vg_view_transform *view, ui_font **out);
vg_status ymfvt_move(vg_context *ctx, vg_object *o, const vg_point *offset);
vg_status ymfvt_bounds(vg_context *ctx, vg_object *o, int32_t kind);
vg_status ymfvt_centre(vg_context *ctx, vg_object *o, vg_point *centre);
vg_status ymfvt_map_colours(vg_context *ctx, vg_object *o, const uint16_t *map, int32_t kind);
vg_status ymfvt_control_points(vg_context *ctx, vg_object *o, int32_t *answer);

// The runs of one line as the toolkit's multi-run call takes them (texts, lengths in bytes,
// fonts), with the converted copies of texts that the display's character set needed.
struct fvt_run_buffers {
    std::vector<const char *> texts;
    std::vector<int32_t> lengths;
    std::vector<ui_font *> fonts;
    std::vector<char *> converted;
};
// Lays out a line's runs: from its first run, as many characters as each run still holds until
// the line's length is used up, counted in bytes in a multibyte set and converted when the
// context converts its texts for display. 0xDFFF06A5 when memory fails.
vg_status fvt_layout_text_runs(vg_context *ctx, const ymfvt_object *f, const fvt_line *line,
                               const vg_view_transform *view, fvt_run_buffers *runs);
// Frees the converted copies and empties the buffers.
void fvt_release_runs(vg_context *ctx, fvt_run_buffers *runs);
// The start points in layout units of the simple text and of a line, aligned in the text
// rectangle: measured again with the fonts drawn when the zoom or the context asks for it and
// the alignment or a right-to-left page needs the width, else placed by the stored width.
vg_status fvt_measure_text_width(vg_context *ctx, const ymfvt_object *f, const vg_view_transform *view,
                                 ui_font *font, vg_point *out);
vg_status fvt_measure_text_chars(vg_context *ctx, const ymfvt_object *f, const fvt_line *line,
                                 const vg_view_transform *view, const fvt_run_buffers *runs, vg_point *out);
// Turns a point about the centre when the rotation (1/64 degree) is not 0.
void fvt_convert_point(int16_t rotation, vg_point centre, vg_point *point);

// One line of a field text as it is drawn: its runs (texts, lengths in bytes, toolkit fonts)
// and its start point in layout units, aligned in the text rectangle and turned about the
// rectangle's centre when the field is rotated.
struct fvt_drawn_line {
    const char *const *texts;
    const int32_t *lengths;
    ui_font *const *fonts;
    int32_t count;
    vg_point start;
};
// Hands each line of the field's text (or its simple text) to `visit` in order; a fatal
// status of a line or of the visit stops the walk and is returned.
vg_status fvt_walk_lines(vg_context *ctx, const ymfvt_object *f, const vg_view_transform *view,
                         vg_status (*visit)(void *user, const fvt_drawn_line &line), void *user);

// Gives the object a copy of a simple text, or of segments and lines (the lines' text
// pointers are set from their segments); used by the formatter and by the tests.
vg_status ymfvt_set_simple_text(vg_context *ctx, ymfvt_object *o, const char *text, uint32_t font,
                                int32_t baseline, int32_t width);
vg_status ymfvt_set_lines(vg_context *ctx, ymfvt_object *o, const fvt_segment *segments, uint16_t segment_count,
                          const fvt_line *lines, uint16_t line_count);
