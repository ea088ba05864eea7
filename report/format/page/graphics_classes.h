// The formatter's class table: the graphics system's classes with their draw entries
// replaced by a dispatch to the run's PDF writer, its HTML writer or the graphics system's
// own drawing, and three classes of the report programs (ymbll, ymbly, ymfvt).
#pragma once

#include <stdint.h>

#include <deque>
#include <string>

#include "hfk_objects.h"

struct run_context;
struct img_name_table;

enum { FMT_CLASS_COUNT = 14, FMT_CLASS_YMBLL = 11, FMT_CLASS_YMBLY = 12, FMT_CLASS_YMFVT = 13 };

// The writers of the current formatting run; a slot is null when the run has no such writer.
struct fmt_writer_slots {
    void *pdf;
    void *html;
};

// The link texts of a report object that the writers give its drawn objects.
struct fmt_object_links {
    std::string link_tag, bookmark, action, hyperlink;
};
// A formatter record a graphic object is attached to: its kind (11 a drawing group, 13 and 14
// a linked drawing, 17 an embedded drawing, 20 an object with link texts, 21 a button placed
// on a record) and, of kinds 20 and 21, the texts; of kind 21 the button's layout object and
// the values of its record (fmt_button_values).
struct fmt_lobj;
struct fmt_attached_record {
    uint16_t kind;
    fmt_object_links links;
    const fmt_lobj *button;
    std::string values;
};
enum { FMT_ATTACHED_LINKS = 20, FMT_ATTACHED_BUTTON = 21 };

// A page context of the formatter: the graphics context first, so that a draw entry finds
// the run from the context it is given. `writers` is null while no formatting run is current.
struct fmt_page_context {
    vg_context graphics;
    run_context *rc;
    const fmt_writer_slots *writers;
    // The formatter records the page's graphic objects are attached to, by the application
    // handle an object carries (handle n is entry n - 1); a writer holds on to a record's texts
    // while it writes the page, so records never move.
    std::deque<fmt_attached_record> attached;
    // The run's image-name table (images.h): each linked image file read once and shared by
    // the objects that show it. Entries of images gone with their pages are freed as the pages
    // go (page_free_objects); the owner of the context frees the table at the end of the run.
    img_name_table *image_names = nullptr;
};

// A record of the kind attached to the page context: the handle to give a graphic object as
// its application handle; 0 when the table cannot grow.
uint32_t fmt_attach_record(fmt_page_context *page, uint16_t kind);
// A record of kind 20 holding a report object's link texts (link tag, bookmark, action,
// hyperlink; null for one it has not); the handle as for fmt_attach_record.
uint32_t fmt_attach_links(fmt_page_context *page, const char *const links[4]);
// A record of kind 21 for a button placed with the values of its record and its link texts
// (null, or four of which any may be null); the handle as for fmt_attach_record.
uint32_t fmt_attach_button(fmt_page_context *page, const fmt_lobj *button, const uint8_t *values, uint32_t length,
                           const char *const *links);
// The record of kind 21 an object is attached to; null for none.
const fmt_attached_record *fmt_attached_button(const fmt_page_context *page, const vg_object *o);
// The kind of the record an object is attached to; 0 for none.
uint16_t fmt_attached_kind(const fmt_page_context *page, const vg_object *o);
// The link texts of the record of kind 20 or 21 an object is attached to; null for none.
const fmt_object_links *fmt_attached_links(const fmt_page_context *page, const vg_object *o);

// The user-data conversion of the page contexts: an object's attached-record handle carried
// into a copy (operation 3), into a stored form as a 4-byte big-endian block of the storage
// context (1, 4) and back (2, 5: 0 without a block).
vg_status gctx_user_data_convert(vg_context *source, uint32_t value, vg_context *target, uint32_t *result,
                                 int32_t operation);

// Readies a page context to draw the formatter's classes at 72 points an inch, its memory
// taken from the toolkit, for the run given.
void fmt_page_graphics_init(fmt_page_context *page, ut_context *toolkit, run_context *rc);

// A row as the stored programs know it: name, parent row, class id and the 32-bit sizes.
struct fmt_class_row {
    const char *name;
    uint8_t parent, id;
    uint32_t object_size, attribute_size, stream_size;
};
extern const fmt_class_row fmt_class_rows[FMT_CLASS_COUNT];

// The live table (native object and record sizes) and its row count FMT_CLASS_COUNT, handed to
// the page contexts of the previewer and of the output runs.
void disp_get_method_table(run_context *rc, const vg_class **table, uint8_t *count);

// The names of the report programs' own classes of embedded objects and buttons, which name
// their rows in the formatter's class table and in the layout editor's.
inline constexpr char ymbll[] = "ymbll", ymbly[] = "ymbly";

// The parts that ymbll and ymbly add to their parents.
struct ymbll_object {
    vg_rectangle_object rectangle;
    uint32_t kind;
    uint32_t tenant;
    uint8_t block[28];
    uint8_t text[512];
    uint8_t flag;
};
struct ymbly_object {
    vg_text_object text;
    uint8_t block[528];
    uint8_t flag;
};

vg_status ymbll_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind);
vg_status ymbll_destroy(vg_context *ctx, vg_object *o);
vg_status ymbll_draw_tenant(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view);
vg_status ymbly_create(vg_context *ctx, vg_object **out, void *record);
vg_status ymbly_convert(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind);
vg_status ymbly_destroy(vg_context *ctx, vg_object *o);
vg_status ymbly_draw_icon(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view);

// The output writers' draw entries (the output drivers', report/output/writer_entries.cpp);
// each takes the draw entry's own arguments and writes the object into the writer found
// through the page context.
#define FMT_WRITER_ENTRY(name) \
    vg_status name(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view);
#define FMT_WRITER_ENTRIES(X)                                                                          \
    X(pdf_draw_group) X(pdf_draw_arc) X(pdf_draw_image) X(pdf_draw_line) X(pdf_draw_vgoo)             \
    X(pdf_draw_polygon) X(pdf_draw_rect) X(pdf_draw_text) X(pdf_draw_vgos) X(pdf_draw_ymbll)           \
    X(pdf_draw_ymbly) X(pdf_draw_ymfvt) X(html_draw_group) X(html_draw_arc) X(html_draw_image)        \
    X(html_draw_line) X(html_draw_vgoo) X(html_draw_polygon) X(html_draw_rect) X(html_draw_text)      \
    X(html_draw_vgos) X(html_draw_ymbll) X(html_draw_ymbly) X(html_draw_ymfvt)
FMT_WRITER_ENTRIES(FMT_WRITER_ENTRY)
#undef FMT_WRITER_ENTRY

