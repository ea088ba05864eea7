// The output side of report pages in character mode: page buffers whose cell grids are kept
// compressed in virtual memory, the character-mode output file, text painting with its
// bidirectional line order, boxes and lines, and the printer codes of objects and texts.
//
// Entry points by file:
//   page_buffers.cpp      page_set_current, page_release, page_release_buffers,
//                         page_free_block_pools, page_compress_block, page_expand_block
//   page_records.cpp      page_buffer_block_sizes, page_buffer_create, page_destroy,
//                         page_insert_sorted, page_marks_create, page_marks_free,
//                         page_find_first_mark, page_find_next_mark (the output drivers'
//                         page buffer calls); page_create, page_add_*_objects,
//                         page_walk_graphics_objects (page records)
//   char_output_file.cpp  chr_open_output, chr_open_output_file, chr_write_bytes,
//                         chr_write_char, chr_output_size, chr_close_output
//   char_bidi.cpp         fmt_bidi_mode, obj_text_direction, fmt_dest_is_device,
//                         chr_reorder_needed, fmt_mirror_pages, bidi_reorder, chr_visual_line,
//                         chr_convert_line_text
//   char_painting.cpp     chr_paint_text_lines, chr_store_wide_cell
//   char_boxes.cpp        chr_set_line_cell, chr_draw_box, chr_draw_line, chr_clear_area
//   printer_codes.cpp     prcode_* (code lists), chr_place_text_printer_codes,
//                         page_insert_printer_codes
//   panel_sets.cpp        panel_set_create, panel_set_add_instance, panel_set_copy,
//                         panel_set_free, panelset_lock, panelset_unlock, page_emit_panels,
//                         page_emit_panels_tiled
//   picture_fit.cpp       pic_fit_rule
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "format.h"
#include "growable_array.h"
#include "page_cache.h"

struct run_context;
struct defhandle;
struct ca_virtual_memory;
struct ca_memory_handle;
struct ca_buffered_file;

// ---- Character-mode settings of a run ------------------------------------------------

// Printer NLS flags, set by the printer definition's keywords.
enum {
    CHR_NLS_RTL_LOCALE = 0x01,
    CHR_NLS_HEBREW = 0x02,
    CHR_NLS_ARABIC = 0x04,
    CHR_NLS_CONTEXT_LAYOUT = 0x08,
    CHR_NLS_CONTEXT_SHAPING = 0x10,
    CHR_NLS_LOGICAL_ORDER = 0x20,
    CHR_NLS_VISUAL_ORDER = 0x40,
    CHR_NLS_PRINTER_CHARSET = 0x80,
};

// Destination codes of a run.
enum {
    CHR_DEST_FILE = 22052,
    CHR_DEST_PRINTER = 22053,
    CHR_DEST_SYSTEM_OUTPUT = 22054,
    CHR_DEST_MAIL = 22055,
    CHR_DEST_CLOSED = 22059,
};

// What the character-mode routines read of the run: the printer NLS flags, the destination,
// the report's direction (1 left to right, 2 right to left), the text-box marking switch and
// whether the formatter draws through a graphics context. The formatter fills one per run.
struct chr_settings {
    uint32_t nls_flags;
    int32_t destination;
    int32_t report_direction;
    int32_t text_box_marking;
    int32_t has_graphics_context;
    // With CHR_NLS_PRINTER_CHARSET: the printer's byte for each byte of the run's set.
    const unsigned char *printer_charset;
};

// ---- Page buffers --------------------------------------------------------------------

// A block of a page buffer holds at most this many bytes.
enum { PAGE_BLOCK_LIMIT = 65495 };

// The stored (compressed) form of one grid: a virtual-memory piece per block (null: blank),
// the piece's address while locked, and its capacity.
struct page_store {
    ca_memory_handle **pieces;
    unsigned char **locked;
    uint32_t *capacity;
    uint32_t block_size;
};

// A printer code placed on a character-mode page.
struct page_code {
    int32_t row, column, kind;
    uint16_t number;
};

struct page_buffer {
    int32_t width;           // columns; a stored row has width + 1 cells
    int32_t height;          // rows
    int32_t section_kind;
    int32_t wide;            // 16-bit cells (the run's character set is not single-byte)
    uint32_t rows_per_block;
    uint32_t block_count;
    page_store text_store;
    page_store attribute_store;
    unsigned char **text_blocks;       // into the shared pool while current, else null
    unsigned char **attribute_blocks;
    int32_t resident_text, resident_attributes;
    // The window being painted: first and end column, first and end row (ends exclusive).
    int32_t first_column, end_column, first_row, end_row;
    page_code *codes;
    uint32_t code_count, code_capacity;
    ca_virtual_memory *vm;             // where the stored blocks live
    const chr_settings *settings;
};

// Blocks of a page: count, rows per block and text-block bytes; false when the width leaves
// no room for one row in a block.
bool page_buffer_block_sizes(run_context *rc, int32_t width, int32_t height, int32_t wide,
                             uint32_t *block_count, uint32_t *rows_per_block, uint32_t *block_bytes);
// A blank page of width x height cells storing its blocks into `vm`; the window is the whole
// page.
uint32_t page_buffer_create(run_context *rc, int32_t width, int32_t height, int32_t section_kind,
                            int32_t wide, ca_virtual_memory *vm, const chr_settings *settings,
                            page_buffer **out);
void page_destroy(run_context *rc, page_buffer *page);
uint32_t page_insert_sorted(run_context *rc, page_buffer *page, uint16_t code, int32_t row,
                            int32_t column, int32_t kind);
// The page's printer-code list: made empty with room for one code, and freed.
uint32_t page_marks_create(run_context *rc, page_buffer *page);
void page_marks_free(run_context *rc, page_buffer *page);
// The codes of one cell in list order: the first one's index (-1 none) with its kind and
// number, then each next one's; the index becomes -1 past the cell's last code.
int32_t page_find_first_mark(run_context *rc, const page_buffer *page, int32_t line, int32_t column, int32_t *order,
                             uint16_t *code);
void page_find_next_mark(run_context *rc, const page_buffer *page, int32_t line, int32_t column, int32_t *index,
                         int32_t *order, uint16_t *code);

uint32_t page_set_current(run_context *rc, page_buffer *page);
uint32_t page_release(run_context *rc, page_buffer *page, int32_t keep);
uint32_t page_release_buffers(run_context *rc, page_buffer *page);
void page_free_block_pools(run_context *rc);
page_buffer *page_current(void);

// Row r of a current page: its cells (1 or 2 bytes each) and its attribute bytes.
unsigned char *page_text_row(page_buffer *page, int32_t row);
unsigned char *page_attribute_row(page_buffer *page, int32_t row);

// The block codec. Kinds: text cells of 1 byte, text cells of 2 bytes, attribute bytes.
enum page_block_kind { PAGE_TEXT_NARROW, PAGE_TEXT_WIDE, PAGE_ATTRIBUTES };
// Compresses `size` bytes into `out` (room: size + 10); returns the length, 0 when blank.
uint32_t page_compress_block(page_block_kind kind, const unsigned char *block, uint32_t size,
                             unsigned char *out);
// Expands `length` stored bytes over a block of `size` bytes already reset to blanks.
// Returns false when the stored bytes run past the block or past their own end.
bool page_expand_block(const unsigned char *stored, uint32_t length, unsigned char *block,
                       uint32_t size);

// The number codecs of the stored form; put returns the bytes written, get the bytes read
// (0 when the input ends inside the number).
uint32_t page_put_skip(unsigned char *out, uint32_t count);
uint32_t page_get_skip(const unsigned char *in, uint32_t available, uint32_t *count);
uint32_t page_put_run(unsigned char *out, int32_t literal, uint32_t length);
uint32_t page_get_run(const unsigned char *in, uint32_t available, int32_t *literal, uint32_t *length);

// ---- Page records (bitmap mode) ------------------------------------------------------

struct vg_context;
struct vg_object;
struct page_cache;
struct panel_set;
struct page_layout_panels;
struct panel_entry;

// One output page in bitmap mode: one graphics group per panel (row-major), each holding
// first a rectangle that covers its panel, so that its bounds span the whole panel, kept in
// the page cache's page (the groups are stored away and brought back by page_touch_cached);
// the distinct image ids its image objects use; whether its groups' bounds need recomputing.
struct page_record {
    uint8_t kind;                    // 1 header, 2 body, 3 trailer
    uint16_t across, down;
    uint32_t panel_width, panel_height;  // layout units
    fmt_page groups;
    uint16_t *image_ids;
    uint32_t image_count, image_capacity;
    int32_t needs_bounds;
    // The escapes the page took from the formatter (owned texts), each with its kind: 0 none,
    // the writer gives the others their meaning.
    char *before_escape, *after_escape;
    uint8_t before_kind, after_kind;
};

// A page of across x down empty panel groups in the graphics context, entered in the page
// cache when one is given; a graphics failure gives 1800 and nothing is kept.
uint32_t page_create(run_context *rc, vg_context *ctx, page_cache *cache, uint8_t kind, uint16_t across,
                            uint16_t down, uint32_t panel_width, uint32_t panel_height, page_record **out);
// Takes a copy of a before-page (which 0) or after-page (1) escape for the page; a kind of 0
// takes nothing. 0, or the allocation failure.
uint32_t page_record_set_escape(run_context *rc, page_record *page, int32_t which, const char *text, uint8_t kind);
// Destroys the panel groups with their members (and their stored blocks in the cache), the
// image-id list and the record, then frees the entries of the page context's image-name table
// whose images went with the groups, so that the table holds only images still shown and a
// later image taking a freed index is never found under an earlier file's name. `ctx` is the
// graphics context of a page context (fmt_page_context), as for page_create.
void page_free_objects(run_context *rc, vg_context *ctx, page_cache *cache, page_record *page);
// A body set's graphic objects into the page: per panel one group of every layer's objects,
// appended to the panel's group as its last member (where the object dump reads a body
// page's body). 1800 when the graphics system fails.
uint32_t page_add_buffer_objects(run_context *rc, vg_context *ctx, panel_set *body, page_record *page);
// A margin set's graphic objects into the page: margin panel p's objects, moved to page panel
// p (its origin, and the difference of the page's and the margin's panel size per panel
// passed), appended to panel group p itself. 1800 when the graphics system fails.
uint32_t page_add_buffer_objects_offset(run_context *rc, vg_context *ctx, panel_set *margin, page_record *page,
                                        const page_layout_panels *layout);
// Objects placed after the page was made: the graphic objects the set's entries give (through
// make, at their positions), into each panel's group: mode 0 beneath the page's margin
// objects, mode 2 above everything, mode 1 (margin objects, moved as
// page_add_buffer_objects_offset moves them) among the margin objects below the body. No set
// adds nothing; 1800 when the graphics system fails.
typedef uint32_t (*page_entry_graphic_fn)(run_context *rc, const panel_entry *entry, int32_t x, int32_t y, void *user,
                                          vg_object **out);
uint32_t page_add_instance_objects(run_context *rc, vg_context *ctx, panel_set *set, page_record *page, int32_t mode,
                                   const page_layout_panels *layout, page_entry_graphic_fn make, void *user);
// Rebuilds the page's image-id list from its image objects; always 0.
uint32_t page_walk_graphics_objects(run_context *rc, vg_context *ctx, page_record *page);

// ---- Panel object sets ---------------------------------------------------------------
// The objects of one page region gathered per physical panel and drawing layer, so that a
// page is emitted panel by panel with every lower layer first. A page has a main set (header,
// trailer or margin) and on body pages a body set tiled across its panels. Character mode
// keeps entries (what the page's emitter paints), bitmap mode the objects' graphic objects.

struct ca_list;

// One object of a set: the run-time layout object it shows, its output instance (what the
// page emits; in this system a placed text of the page recorder), its page position and
// whether a late value was filled into the instance after it was laid out.
struct panel_entry {
    const void *object;
    void *instance;
    int32_t x, y;
    int32_t refreshed;
};

// A layer of one panel: entries (character mode) and graphic objects (bitmap mode).
struct panel_layer {
    rtarr_array entries;   // panel_entry
    rtarr_array graphics;  // vg_object *
};

// What a set does with the output instances it holds: a copy for a held page, and their
// release when the set is freed with its instances.
struct panel_instance_calls {
    uint32_t (*copy)(run_context *rc, const void *instance, void **out);
    void (*release)(run_context *rc, void *instance);
};

struct panel_set {
    uint16_t layer_count, across, down;
    int32_t bitmap;
    vg_context *graphics;           // bitmap mode: where panels after the first get copies
    const panel_instance_calls *calls;
    ca_list *panels;                // per panel (row-major) a list of its panel_layer records
    uintptr_t *locked_panels;       // between lock and unlock
    uintptr_t **locked_layers;      // per panel its layer records, between lock and unlock
    int32_t locked_capacity;
    int32_t total_width, total_height, panel_width, panel_height;
};

// A new set of empty panels (across x down, each with `layers` layers), or `*inout` recycled:
// its lists kept, every layer emptied. On failure `*inout` is null.
uint32_t panel_set_create(run_context *rc, int32_t bitmap, vg_context *graphics, const panel_instance_calls *calls,
                          uint16_t layers, uint16_t across, uint16_t down, int32_t panel_width,
                          int32_t panel_height, panel_set **inout);
// Adds one object at page position (x, y) with its size to every panel it touches, on its
// layer: in bitmap mode its graphic object (none: nothing is added), each panel after the
// first its own copy (1800 when a copy fails); otherwise the entry. A cancel check answer
// ends the add.
uint32_t panel_set_add_instance(run_context *rc, panel_set *set, uint16_t layer, const void *object,
                                void *instance, vg_object *graphic, int32_t x, int32_t y, int32_t width,
                                int32_t height);
// The graphic object of an instance at page position (x, y) for a bitmap set, or none for one
// that draws nothing; 0 or a failure.
typedef uint32_t (*panel_make_fn)(run_context *rc, const lout_instance *instance, int32_t x, int32_t y, void *user,
                                  vg_object **out);
// Adds an output-instance tree at (x, y) to the set, each object once: a repeating frame's rows
// not yet added (their contents, then the row as an entry of the frame), a frame's contents and
// then the frame, any other kind itself; then its first and second chains.
uint32_t panel_set_fill(run_context *rc, panel_set *set, lout_instance *instance, int32_t x, int32_t y,
                        panel_make_fn make, void *user);
// A copy of the layers whose first entry in some panel is not yet refreshed, each entry's
// instance copied and the copy marked refreshed; null when there is no such layer.
uint32_t panel_set_copy(run_context *rc, const panel_set *set, panel_set **out);
// Frees the set; with `release` also its entries' instances.
void panel_set_free(run_context *rc, panel_set *set, int32_t release);
// Lock is 0 when already locked (or the allocation failure); unlock does nothing unlocked.
uint32_t panelset_lock(run_context *rc, panel_set *set);
void panelset_unlock(run_context *rc, panel_set *set);
// The layer record of a panel while the set is locked.
panel_layer *panelset_layer(const panel_set *set, int32_t panel, uint16_t layer);

// What a page emitter paints of an entry at (x, y) into the current page's window.
typedef uint32_t (*page_emit_fn)(run_context *rc, page_buffer *page, const panel_entry *entry, int32_t x,
                                 int32_t y, void *user);
// Where each panel of the page starts (row-major), and the size of the page's own panels.
struct page_layout_panels {
    const int32_t (*origins)[2];  // x and y; null: every origin is (0, 0)
    int32_t panel_width, panel_height;
};
// The body set into the current character page: every layer of every panel, the window the
// whole set; with no set nothing happens.
uint32_t page_emit_panels(run_context *rc, const panel_set *body, page_buffer *page, page_emit_fn emit, void *user);
// The margin set, its panel p repeated at page panel p: the window the margin's panel at
// its origin.
uint32_t page_emit_panels_tiled(run_context *rc, const panel_set *margin, page_buffer *page,
                                const page_layout_panels *layout, page_emit_fn emit, void *user);

// ---- Character-mode output file ------------------------------------------------------

struct chr_output {
    void *caller_data;
    int32_t destination;
    char *destination_name;
    int32_t copies;
    char *explicit_name;
    ca_buffered_file *file;
    char *file_name;
    int32_t temporary;  // the file written is a temporary one of ours
    const char *shown_name;  // the name a failure gives the person (the file put in place at the end)
};

uint32_t chr_open_output(run_context *rc, void *caller_data, int32_t destination, const char *name,
                         int32_t copies, const char *explicit_name, chr_output **out);
uint32_t chr_open_output_file(run_context *rc, chr_output *output);
uint32_t chr_write_bytes(run_context *rc, chr_output *output, const void *bytes, size_t length);
uint32_t chr_write_char(run_context *rc, chr_output *output, int byte);
uint32_t chr_output_size(run_context *rc, chr_output *output, uint32_t *size);
uint32_t chr_close_output(run_context *rc, chr_output *output);
// Closes the output of a failed run and frees the record without the destination's action:
// nothing is copied, printed or mailed, and a temporary file of ours is deleted.
void chr_discard_output(run_context *rc, chr_output *output);

// ---- Bidirectional text --------------------------------------------------------------

enum { BIDI_RTL_PARAGRAPH = 0x1, BIDI_ARABIC_NUMBERS = 0x100 };

// The run's text direction: 2 right to left when its character set writes so, else 1.
int32_t fmt_bidi_mode(run_context *rc);
// The direction a boilerplate or field prints its text in: its own BIDI_DIR setting, else the
// report's (its layout's setting, else the run's language's); 1 for every other kind.
int32_t obj_text_direction(run_context *rc, defhandle *object);
bool fmt_dest_is_device(const chr_settings *settings);
bool chr_reorder_needed(const chr_settings *settings);
bool fmt_mirror_pages(const chr_settings *settings);
// Whether painted lines are put into printing order (chr_visual_line): a device destination
// with a right-to-left locale whose printer does not lay out contextually without shaping it
// or converting to its own character set.
bool chr_paints_printing_order(const chr_settings *settings);
// A length of -1 means up to the terminating zero; `map` gets one entry per visual position.
void bidi_reorder(const unsigned char *text, int32_t length, unsigned char *visual, uint16_t *map,
                  uint32_t flags);
uint32_t chr_visual_line(run_context *rc, const chr_settings *settings, unsigned char *text,
                         unsigned char *attributes, int32_t length, int32_t direction, int32_t *changed);
uint32_t chr_convert_line_text(run_context *rc, const chr_settings *settings, unsigned char *characters,
                               unsigned char *attributes, int32_t from, int32_t to);

// ---- Character-mode painting ---------------------------------------------------------

enum { CHR_TEXT_CENTRE = 2, CHR_TEXT_RIGHT = 4 };

// A style run of a segment: style byte and length in characters; length 0 ends the list.
struct chr_style_run {
    uint8_t style;
    uint16_t length;
};

struct chr_segment {
    const unsigned char *text;
    const chr_style_run *runs;
};

// One fitted line of a text object.
struct chr_line {
    uint16_t segment;
    uint16_t byte_length;     // 0: empty line
    const unsigned char *cursor;
    uint16_t run;             // first style run
    uint16_t run_left;        // characters left in that run
    int32_t width;            // the line's width in columns
    int32_t gaps;             // gaps to justify, 0 when not justified
    int32_t offset;           // alignment offset, stored by painting
};

uint32_t chr_paint_text_lines(run_context *rc, page_buffer *page, const chr_segment *segments,
                              chr_line *lines, int32_t line_count, int32_t box_width, uint32_t text_flags,
                              int32_t direction, int32_t x, int32_t y);
// `width` is the character's display width as the language-support library gives it (codes
// below 256 take one cell whatever it says).
int32_t chr_store_wide_cell(uint16_t *row, unsigned char *attributes, uint32_t code, int32_t width,
                            int32_t column, uint8_t style, int32_t row_width);

// ---- Boxes and lines -----------------------------------------------------------------

// An object's rectangle in cells; x2 and y2 exclusive.
struct chr_rect {
    int32_t x1, x2, y1, y2;
};

enum { CHR_LINE_CELL = 8 };

uint32_t chr_set_line_cell(run_context *rc, uint32_t mask, page_buffer *page, int32_t column, int32_t row);
uint32_t chr_draw_box(run_context *rc, page_buffer *page, const chr_rect *rect);
uint32_t chr_draw_line(run_context *rc, page_buffer *page, const chr_rect *rect);
uint32_t chr_clear_area(run_context *rc, page_buffer *page, const chr_rect *rect);

// ---- Pictures ------------------------------------------------------------------------

enum { PIC_EXPAND = 0, PIC_CONTRACT = 1, PIC_FIXED = 2, PIC_VARIABLE = 3 };

// The fitting rule: a picture of cw x ch (both above 0) in a frame of *frame_w x *frame_h by
// the sizing kinds across and down; gives the picture's size and may change the frame.
uint32_t pic_fit_rule(run_context *rc, int32_t horizontal, int32_t vertical, int32_t cw, int32_t ch,
                      int32_t *frame_w, int32_t *frame_h, int32_t *out_w, int32_t *out_h);

// ---- Printer codes -------------------------------------------------------------------

struct prcode_list {
    uint16_t count;
    uint16_t *codes;
};

// Finds a field by name and gives its current value as a code; false when no field has the
// name. A failure reading the value is returned through *status.
struct prcode_name_table {
    bool (*find)(void *data, const char *name, int16_t *code, uint32_t *status);
    void *data;
};

// A scanner over a code text.
struct prcode_scanner {
    const unsigned char *position;
    const unsigned char *end;
};

uint32_t prcode_list_new(run_context *rc, prcode_list **out);
uint32_t prcode_list_append(run_context *rc, prcode_list *list, uint16_t code);
uint32_t prcode_list_copy(run_context *rc, const prcode_list *list, prcode_list **out);
void prcode_list_free(run_context *rc, prcode_list *list);
uint32_t prcode_next_code(run_context *rc, prcode_scanner *scanner, const prcode_name_table *names,
                          int16_t *code, int32_t *found);
uint32_t prcode_parse(run_context *rc, const char *text, const prcode_name_table *names, prcode_list **out);
// Builds an output's before and after lists from the instance's texts, else the object's;
// an absent text leaves its list absent. The two lists are freed first.
uint32_t prcode_build_lists(run_context *rc, const char *object_before, const char *object_after,
                            const char *instance_before, const char *instance_after,
                            const prcode_name_table *names, prcode_list **before, prcode_list **after);
// An object's codes on every row of its rectangle: those before it at its left column, those
// after it at the column after its right one (either list may be absent).
uint32_t page_insert_printer_codes(run_context *rc, page_buffer *page, const prcode_list *before,
                                   const prcode_list *after, const chr_rect *rect);

// A printer code inside a text: where its text run ends and its number.
struct chr_text_code {
    uint16_t segment;
    uint16_t run;
    uint16_t number;
};

uint32_t chr_place_text_printer_codes(run_context *rc, page_buffer *page, const chr_text_code *codes,
                                      int32_t code_count, const chr_segment *segments, chr_line *lines,
                                      int32_t line_count, int32_t width, uint32_t text_flags, int32_t x,
                                      int32_t y, int32_t mirrored);
