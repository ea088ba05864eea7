// The graphics object model (hasquel): the graphics context the host builds, the status words
// and their messages, the class table `hfkast` with its class lattice, the object header and
// attribute records, and the drawing classes group, arc, image, line, oval, polygon,
// rectangle, text and symbol with their stored form.
//
// Every operation takes the context first and returns a graphics status word (hasquel.h);
// operations on objects dispatch through the context's class table by the object's class byte.
// In memory, objects hold real pointers; the stored form is a graph of big-endian blocks in a
// block-pool context (vgumst), linked by 32-bit pool handles.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hasquel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vg_image_table vg_image_table;

// ---- Status words and messages -----------------------------------------------------------------
enum {
    VG_EXPORT_UNSUPPORTED = 0x5FFF0000u,
    VG_HIDDEN = 0x5FFF0065u,
    VG_NOT_A_GROUP = 0x5FFF0067u,
    VG_NOT_A_MEMBER = 0x5FFF0068u,
    VG_NULL_OBJECT = 0x5FFF006Du,
    VG_NO_CLASS = 0x5FFF0070u,
    VG_COUNT_MISMATCH = 0x5FFF0072u,
    VG_BAD_SYMBOL = 0x5FFF0073u,
    VG_EXPORT_SELECTION = 0x5FFF013Au,
    VG_EXPORT_WRITE_FAILED = 0x5FFF01F7u,
    VG_NEW_PAGE_REFUSED = 0x5FFF01FAu,
    VG_NO_WRITER = 0x9FFF03E9u,
    VG_IMAGE_READ_FAILED = 0x9FFF03EAu,
    VG_RENDER_FAILED = 0x9FFF03EBu,
    VG_NO_FONT = 0x9FFF0521u,
    VG_BAD_STORED_RECORD = 0x9FFF0321u, // error 801: a stored record or reference runs past its block
    VG_RESOURCE_FAILED = 0x9FFF05DEu,
    VG_NORMALISE_FAILED = 0xC0000000u,
};

// The message text of a status into the buffer; 1 when the status has a message name.
int vgeums(vg_context *ctx, vg_status status, char *buffer, int32_t size);
// "HFK-%d: %s" into the buffer; 1 on success.
int vgefms(vg_context *ctx, vg_status status, char *buffer, int32_t size);
int vgeerh(vg_context *ctx, vg_status status);
// The eight-character message name of a status, or null.
const char *vge_message_name(vg_status status);

// ---- Graphics context ----------------------------------------------------------------------------
// A font-table entry: toolkit font handle, the toolkit's font description, use count.
typedef struct vg_font_description {
    uint32_t mask;
    uint32_t word1;          // 0x1
    vg_string face;          // 0x2, owned by the entry while the bit is set
    int32_t size;            // 0x4
    int32_t words[5];        // 0x8 .. 0x80
    int32_t substitute;      // 0x100
    int32_t synthesize;      // 0x200
    int32_t charset;         // 0x400
} vg_font_description;

typedef struct vg_font_entry {
    void *font; // toolkit font
    vg_font_description description;
    int32_t uses;
} vg_font_entry;

typedef struct vg_font_table {
    vg_font_entry *entries;
    uint16_t count;
    uint32_t changes; // a stamp taken whenever an entry is filled, released or moved (0: none yet)
} vg_font_table;

// The description last read from a toolkit font for the font table. A listed toolkit font never
// changes, so the description stands for the next read of the same font while the
// application's character set, the one its face name comes in, stays the same. The face is
// kept in place, so a copied context holds a whole one of its own. The entry the description
// was last found at in the font table answers the next read too while that table is the one in
// use, its entry is still used and no entry of it was filled, released or moved since: a page's
// texts are mostly in one font, and each took a search of the table.
typedef struct vg_font_read {
    void *font;
    void *toolkit;
    int32_t charset;
    vg_font_description description;
    char face[96];
    const vg_font_table *table;
    uint32_t table_changes;
    uint16_t index;
} vg_font_read;

typedef struct vg_reading_direction {
    int32_t layout;        // 1 left to right, 2 right to left (mirrored)
    int32_t view_width;
    int32_t flags;         // bit 0: bidirectional support on
    int32_t reading_order; // 1 left to right, otherwise right to left
} vg_reading_direction;

// The message text lookup behind the resource file "vgi": 0 and a text the caller frees with
// free(), or nonzero when the string cannot be loaded.
typedef vg_status (*vg_message_loader)(void *host, const char *name, char **text);

// The editor's text pool, which keeps the run texts of stored records of kinds 1 and 2.
typedef struct vg_text_pool {
    vg_status (*add)(void *host, const char *text, int32_t length, uint32_t charset, int32_t *index);
    vg_status (*get)(void *host, int32_t index, char **copy, int32_t *length);
    uint32_t (*charset)(void *host, int32_t index);
    void *host;
} vg_text_pool;

// A row of the context's string table, laid out as the store's string record: three words the
// store fills from the module's own columns, the group, the string id (the row's place + 1),
// the long-field id (0), the text (a copy, none when empty), its byte length and its
// character set.
typedef struct vg_string_row {
    uint32_t reserved[3];
    uint32_t group;
    uint32_t number;
    uint32_t long_id;
    char *text;
    uint16_t length;
    uint16_t charset;
} vg_string_row;

// The texts of a drawing's runs kept apart from its stored records while a module is saved or
// loaded: row pointers, grown 32 at a time, and their count.
typedef struct vg_string_table {
    vg_string_row **rows;
    uint32_t count;
} vg_string_table;

typedef struct ui_colour ui_colour;
// A palette with names: its name, a name and a toolkit colour per entry, and the display class
// and colour model that loaded colours take.
typedef struct vg_named_palette {
    vg_string name;
    vg_string *names;
    ui_colour *values;
    uint16_t count;
    uint8_t display_class;
    int32_t colour_model;
} vg_named_palette;

// The context's palette record: the toolkit colour map given to pixmaps, and the colour
// indexes whose second is the background of exported images.
typedef struct vg_palette {
    void *colour_map;
    const int32_t *colour_indexes;
} vg_palette;

// What the text object asks of the graphics editor (graphics/editor serves it for its
// windows, vgi_serve_editor_calls): choosing a file
// and reading or writing its text (a cancelled choice gives no text), an alert naming a
// message, the undoable command that creates an object from a record under a parent, the
// size of a window's view, and the text tool's layout of a text into a width and height
// (lines in attribute form, freed with the text class's record freeing).
typedef struct vgot_attribute_line vgot_attribute_line;
typedef struct vg_editor_calls {
    vg_status (*read_text_file)(vg_context *ctx, void *window, char **text, int32_t *length);
    vg_status (*write_text_file)(vg_context *ctx, void *window, const char *text, int32_t length);
    vg_status (*alert)(vg_context *ctx, const char *message_name);
    vg_status (*create_object)(vg_context *ctx, vg_object *parent, void *record, void *window);
    vg_status (*view_size)(vg_context *ctx, void *window, int32_t *width, int32_t *height, int16_t *shift);
    vg_status (*lay_out)(vg_context *ctx, vg_object *text, int32_t width, int32_t height, int right_to_left,
                         vgot_attribute_line **lines, uint32_t *count);
    // An alert of the given kind with one button, naming a message: the button the user chose.
    vg_status (*alert_with_answer)(vg_context *ctx, int32_t kind, void *argument, const char *button,
                                   const char *message_name, int32_t *answer);
    // Turns a window's views to another layout direction: their positions mirrored, their
    // direction attributes set, the reading-direction record's view width taken from the view,
    // and the window zoomed and drawn again.
    vg_status (*switch_views)(vg_context *ctx, void *window, int32_t direction);
    // What the editor keeps in a context and gives back when the host is done with it: its
    // colour table's contents and its command manager's observers.
    void (*release)(vg_context *ctx);
    // An alert with an "ok" button showing a text as it is (a store's error text).
    vg_status (*alert_text)(vg_context *ctx, const char *text);
    // A loaded palette's colours: with install set they become the context's palette (the
    // context takes them over) and `b` is remapped to it; with install clear the context keeps
    // its palette and `a` is remapped into it.
    vg_status (*map_colours)(vg_context *ctx, ui_colour *values, uint16_t count, vg_object *a, vg_object *b,
                             int install);
    // The name of the text file to read (saving 0) or write (saving 1) that the host's file
    // choice gives, null when the user cancelled; its data word comes back with each call.
    const char *(*choose_text_file)(vg_context *ctx, void *window, int saving, void *data);
    void *choose_text_file_data;
} vg_editor_calls;

// The editor's colour table: the toolkit colour map it is realised in, its name, a name per
// entry, the toolkit index of each realised colour and how many are realised, two spare words,
// and the table with its own length, which stays below the realised count after a shorter
// table was installed.
typedef struct vg_colour_fields {
    void *colour_map;
    vg_string name;
    char **names;
    int32_t *indexes;
    uint16_t realised;
    uint32_t spare[2];
    ui_colour *table;
    uint16_t count;
} vg_colour_fields;

struct vg_context {
    // The utilities' part: memory and pointer-slot entries, toolkit handle, drawing table.
    graphics_context util;
    void *current_surface; // toolkit surface, 0 none; changed only through vg_set_current_surface
    // The toolkit's type of the current surface, asked once a setting: a drawing asks it for
    // every text it measures and draws. Known while surface_type_of is the current surface.
    int32_t surface_type;
    void *surface_type_of;
    bool surface_type_known;
    uint32_t charset;
    vg_rect change_box;
    uint8_t class_count; // classes in util.classes
    vg_font_table *fonts;
    vg_font_read font_read;
    struct vg_palette *palette;
    const char *const *symbol_names;
    uint8_t symbol_count;
    vg_image_table *images;
    int16_t dpi_y, dpi_x;
    int32_t arrowhead_unit;
    int32_t default_wrap_width, default_wrap_height;
    // Defaults of new shapes: edge colour, edge background, edge pattern, fill colour, fill
    // background, fill pattern, dash style; arrowhead kind; symbol size code.
    uint8_t default_attributes[7];
    uint8_t default_arrowhead;
    uint8_t default_symbol_size;
    int32_t default_line_width;
    uint8_t default_3d_style, default_cap, default_join, default_arc_fill, default_arc_closed, default_transfer;
    int32_t default_oval_rx, default_oval_ry;
    int16_t default_render_mode;
    uint8_t default_dither;
    // Defaults of a text made from plain text.
    void *default_font;
    uint8_t default_text_colour, default_halign, default_valign, default_justification, default_placement,
        default_spacing_mode;
    int32_t default_wrap, default_rewrap, default_scale_wrap, default_scale_fonts, default_text_hidden,
        default_custom_spacing;
    vg_status (*rewrap_hook)(vg_context *ctx, vg_object *text);
    int32_t (*error_hook)(vg_status status, void *data);
    void *error_hook_data;
    // The host's menu callback: menu commands that the current tool mode does not take, as a
    // window menu event (8205: window, command number, 0).
    int32_t (*menu_hook)(ut_context *toolkit, struct ui_event *event, void *data);
    void *menu_hook_data;
    // Set: menu commands the editor's menus do not know go first to a tool mode that takes
    // menu commands, before the host's callback.
    uint8_t menu_to_mode;
    vg_status (*convert_hook)(vg_context *source, uint32_t handle, vg_context *destination, uint32_t *result,
                              int32_t kind);
    vg_status (*charset_hook)(vg_context *ctx, uint32_t handle);
    vg_status (*destroy_hook)(vg_context *ctx, uint32_t handle);
    int32_t stored_version;
    uint8_t copy_flags;    // bits 0-1 font copy mode, bits 4-5 image sharing
    vg_reading_direction *direction;
    uint8_t text_direction_bits; // bits 2-3: direction of a new text
    uint8_t text_options;        // bit 0 no measuring; bit 2 store texts normalised
    vg_font_description *default_font_description;
    int32_t export_width, export_height;
    vg_message_loader message_loader;
    void *message_host;
    vg_text_pool text_pool;
    vg_editor_calls editor;
    // Storage: the run texts of a module being saved or loaded; the palette a drawing module
    // keeps with its tree (null when the host keeps none); hooks called after a tree is
    // flattened into the pool behind `derived` and after one is built from the record there.
    vg_string_table strings;
    vg_named_palette *named_palette;
    vg_status (*save_hook)(vg_context *ctx, vg_object *root, vg_context *derived, uint8_t *record);
    vg_status (*load_hook)(vg_context *derived, const uint8_t *record, vg_context *ctx, vg_object *root);
    // Bytes a load from the stored form may still read and build: bounds the work that shared
    // or cyclic references in an outside record can cause.
    uint32_t stored_budget;
    uint32_t stored_depth; // groups entered by the load under way
    // The block pool behind a context derived by vg_pool_context; null otherwise. Its records
    // are big-endian (the drawing store's) unless the byte is set: the clipboard's object image
    // is little-endian, signed fields as two's complement.
    vgu_pool *pool;
    uint8_t little_endian_records;
    // Set on a pool filled from outside bytes: readers take nothing past the used part of its
    // last block.
    uint8_t used_part_only;
    // The editor's undoable commands: the host's command table and its row count, the command
    // last done (kept until the next do commits it), the observer node the dispatcher notifies
    // per row, the tool in use (null: none), and whether the drawing changed since it was
    // stored.
    vg_colour_fields colours;
    const struct vg_command_row *commands;
    uint8_t command_count;
    struct vg_command_record *pending_command;
    void **command_observers;
    void *active_tool;
    // The editor menu's Undo and Redo labels, read on first use (the command manager's).
    void *menu_labels;
    // The host's selection callback: the first selected object of the active layer (or null)
    // whenever the selection changed.
    void (*selection_hook)(vg_context *ctx, vg_object *first, void *data);
    void *selection_hook_data;
    // The host's hooks around the copies the commands make (each may be null): after the
    // duplicate command copied an object; after copy-out flattened the copied objects' group
    // into the clipboard's pool (the derived context and the group's record there); after
    // paste-in built the new group from that pool.
    vg_status (*duplicate_hook)(vg_context *ctx, vg_object *source, vg_context *destination, vg_object *copy);
    vg_status (*copy_out_hook)(vg_context *ctx, vg_object *group, vg_context *derived, uint8_t *record);
    vg_status (*paste_in_hook)(vg_context *derived, const uint8_t *record, vg_context *ctx, vg_object *group);
    uint8_t changed;
    uint8_t align_modes[2]; // horizontal and vertical, as the align dialog sets them
    // The tool modes: the host's mode list with its row and palette-slot counts (the gesture in
    // progress is `active_tool`), the modifier bits of the constraint key, and the
    // draw-from-centre option (bit 0).
    const struct vg_mode_row *modes;
    uint8_t mode_count, palette_slot_count;
    uint32_t extend_mask;
    uint32_t draw_options;
    // The symbol new symbols take and the attribute palettes show; the host's context menu,
    // called by a right-button click in a selection mode with the click as event 32796.
    uint8_t current_symbol;
    int32_t (*context_menu_hook)(ut_context *toolkit, struct ui_event *event, void *data);
    void *context_menu_data;
};

// Fills a context with the stock defaults of the object model over the toolkit handle and
// the host's memory entries (already in ctx->util): class table hfkast, 8192 units per inch,
// 96 dots per inch, current stored version, and (unless the host gave one) drawing through the
// toolkit's output primitives.
void vg_context_defaults(vg_context *ctx);
// The stock defaults over a started toolkit whose application allocator serves the context's
// memory: what a host without memory entries of its own sets up.
void vg_context_over_toolkit(vg_context *ctx, ut_context *toolkit);
// A copy of `parent` whose memory comes from a block pool: where stored records are built and
// from where they are read. vg_pool_release frees every block.
vg_status vg_pool_context(const vg_context *parent, vg_context *derived, vgu_pool *pool, uint32_t block_size);
void vg_pool_release(vg_context *derived);
// The toolkit surface the context draws on from now (null for none): every change of
// current_surface goes through here, so what the context keeps of the surface is asked again.
void vg_set_current_surface(vg_context *ctx, void *surface);
// The toolkit's type of the current surface (1 window, 2 printer, 3 pixmap, 4 bitmap); 0 when
// the toolkit cannot say.
int32_t vg_current_surface_type(vg_context *ctx);
enum { VG_STORED_VERSION = 20015 };

// Memory through the context's entries.
vg_status vg_alloc(vg_context *ctx, void **out, size_t size);
vg_status vg_realloc(vg_context *ctx, void **block, size_t size);
void vg_free(vg_context *ctx, void *block);

// ---- Class table -----------------------------------------------------------------------------
enum {
    VG_CLASS_BASE, VG_CLASS_HEADER, VG_CLASS_GROUP, VG_CLASS_ARC, VG_CLASS_IMAGE, VG_CLASS_LINE,
    VG_CLASS_OVAL, VG_CLASS_POLYGON, VG_CLASS_RECTANGLE, VG_CLASS_TEXT, VG_CLASS_SYMBOL, VG_CLASS_COUNT
};
extern const vg_class hfkast[VG_CLASS_COUNT];

int vglsup(vg_context *ctx, int a, int b);
vg_status vglcsu(vg_context *ctx, uint8_t *result, int a, int b);

// ---- Object header and attribute records (vg_object, vgob_record: hasquel.h) -----------------
enum {
    VG_FLAG_HIDDEN = 0x01, VG_FLAG_SELECTED = 0x02, VG_FLAG_HOST = 0x04,
    VG_FLAG_GEOMETRY_STALE = 0x08, VG_FLAG_DRAWN_STALE = 0x10, VG_FLAG_EXCLUDED = 0x20,
};

vg_status vgobcr(vg_context *ctx, vg_object **out, void *record);
vg_status vgobst(vg_context *ctx, vg_object *o, void *record, uint8_t record_class);
vg_status vgobgt(vg_context *ctx, vg_object *o, void *record, uint8_t record_class);
vg_status vgobcf(vg_context *ctx, void *record);
vg_status vgobde(vg_context *ctx, vg_object *o);
vg_status vgobmv(vg_context *ctx, vg_object *o, const vg_point *offset);
vg_status vgobsc(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from, const vg_point *to);
vg_status vgobro(vg_context *ctx, vg_object *o, const vg_point *centre, int32_t angle);
vg_status vgobmu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment);
vg_status vgobta(vg_context *ctx, vg_object *o);
vg_status vgobce(vg_context *ctx, vg_object *o);
int vgobneq(vg_context *ctx, vg_object *o, const vg_string *name);
vg_status vgobcn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind);

// Dispatch helpers: the operation of the object's class, status 0 when the slot is empty.
const vg_class *vg_class_of(vg_context *ctx, const vg_object *o);
vg_status vg_create(vg_context *ctx, vg_object **out, void *record);
vg_status vg_destroy(vg_context *ctx, vg_object *o);
vg_status vg_set(vg_context *ctx, vg_object *o, void *record, uint8_t record_class);
vg_status vg_get(vg_context *ctx, vg_object *o, void *record, uint8_t record_class);
vg_status vg_boxes(vg_context *ctx, vg_object *o, int32_t kind);
vg_status vg_move(vg_context *ctx, vg_object *o, const vg_point *offset);
vg_status vg_scale(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from, const vg_point *to);
vg_status vg_rotate(vg_context *ctx, vg_object *o, const vg_point *centre, int32_t angle);
vg_status vg_hit_inside(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit);
vg_status vg_hit_near(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit);
vg_status vg_centre(vg_context *ctx, vg_object *o, vg_point *p);
vg_status vg_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t);
// Stored form: the object's stored record built in the pool context `dst` (kinds 1 and 4), and
// an object read from the stored record `stored` held in the pool context `src` (kinds 2, 5).
vg_status vg_store(vg_context *src, vg_object *o, vg_context *dst, uint8_t **stored, int32_t kind);
vg_status vg_load(vg_context *src, const uint8_t *stored, vg_context *dst, vg_object **out, int32_t kind);
vg_status vg_copy(vg_context *src, vg_object *o, vg_context *dst, vg_object **out);

// ---- Graphic-attribute header (class 1) -------------------------------------------------------
typedef struct vg_shape {
    vg_object base;
    int32_t line_width;
    int16_t angle;
    uint8_t edge_colour, edge_background, edge_pattern, fill_colour, fill_background, fill_pattern;
    uint8_t line_styles;    // bits 0-2 dash, 3-4 cap, 5-6 join
    uint8_t drawing_styles; // bits 0-2 transfer, 3-5 3-D edge style
} vg_shape;

typedef struct vgoh_record {
    vgob_record base;
    uint32_t mask;
    int32_t line_width;                          // 0x1
    int16_t angle;                               // 0x2
    uint8_t edge_colour, edge_background, edge_pattern, fill_colour, fill_background, fill_pattern; // 0x4..0x80
    uint8_t dash, cap, join, transfer, style_3d; // 0x100 .. 0x1000
} vgoh_record;

vg_status vgohcr(vg_context *ctx, vg_object **out, void *record);
vg_status vgohst(vg_context *ctx, vg_object *o, void *record, uint8_t record_class);
vg_status vgohgt(vg_context *ctx, vg_object *o, void *record, uint8_t record_class);
vg_status vgohcn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind);
vg_status vgohde(vg_context *ctx, vg_object *o);
vg_status vgohcf(vg_context *ctx, void *record);
vg_status vgohmu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment);
vg_status vgohmp(vg_context *ctx, vg_object *o, const uint16_t *map, int32_t kind);
vg_status vgohcs(vg_context *ctx, vg_object *o, int32_t *answer);
vg_status vgohce(vg_context *ctx, vg_object *o);

// ---- Group (class 2; vgog_record: hasquel.h) --------------------------------------------------
typedef struct vg_group {
    vg_object base;
    vg_object **members;
    int32_t count;
    uint8_t clip;
} vg_group;

vg_status vgogsa(vg_context *ctx, vg_object *group, vg_object *const *objects, int32_t n, int32_t position);
vg_status vgogcd(vg_context *ctx, vg_object *group, vg_object *const *objects, int32_t n, int collapse);
vg_status vgogwr(vg_context *ctx, const vg_group *group, const vg_object *o, int32_t *index);

// ---- Arc (class 3) -------------------------------------------------------------------------------
typedef struct vg_arc_object {
    vg_shape shape;
    vg_rect rect;
    int16_t start, end;
    vg_point *outline;
    int32_t outline_count;
    uint8_t fill_shape; // 1 chord, 0 pie
    uint8_t closed;
} vg_arc_object;

typedef struct vgoa_record {
    vgoh_record header;
    uint32_t mask;
    vg_rect rect;         // 0x1 with the angles
    int16_t start, end;
    uint8_t closed;       // 0x2
    uint8_t fill_shape;   // 0x4
} vgoa_record;

void vgoaad(int16_t *start, int16_t *end);
vg_status vgoaiw(const vg_point *p, const vg_arc *arc, uint8_t *answer);
vg_status vgoaic(const vg_point *p, const vg_arc *arc, uint8_t *answer);

// ---- Image object (class 4) ----------------------------------------------------------------------
typedef struct vg_image_object {
    vg_object base;
    uint16_t index;
    vg_rect window;
    vg_point origin;
    int32_t width, height;
    uint16_t render_mode;
    uint8_t dither;
} vg_image_object;

typedef struct vgoi_record {
    vgob_record base;
    uint32_t mask;
    vg_rect window;       // 0x2
    vg_point origin;      // 0x4
    uint16_t index;       // 0x1
    int32_t width, height; // 0x8
    uint16_t render_mode; // 0x10
    uint8_t dither;       // 0x20
} vgoi_record;

// ---- Line (class 5) --------------------------------------------------------------------------------
typedef struct vg_line_object {
    vg_shape shape;
    vg_point p1, p2;
    vg_point r1, r2;
    uint8_t arrowheads;
} vg_line_object;

typedef struct vgol_record {
    vgoh_record header;
    uint32_t mask;
    vg_point p1;         // 0x1
    vg_point p2;         // 0x2
    uint8_t arrowheads;  // 0x4
} vgol_record;

// ---- Oval (class 6) ----------------------------------------------------------------------------------
typedef struct vg_oval_object {
    vg_shape shape;
    vg_rect box;
    int32_t rx, ry;
    int32_t erx, ery;
    vg_point *outline;
    int32_t outline_count;
} vg_oval_object;

typedef struct vgoo_record {
    vgoh_record header;
    uint32_t mask;
    vg_rect box;      // 0x1
    int32_t rx, ry;   // 0x2
} vgoo_record;

// ---- Polygon (class 7) ---------------------------------------------------------------------------
typedef struct vg_polygon_object {
    vg_shape shape;
    vg_point *points;
    vg_point *rotated;
    uint32_t count;
    uint32_t closed;
} vg_polygon_object;

typedef struct vgop_record {
    vgoh_record header;
    uint32_t mask;
    vg_point *points; // 0x1
    uint32_t count;   // 0x2
    uint32_t closed;  // 0x4
} vgop_record;

// ---- Rectangle (class 8) -------------------------------------------------------------------------
typedef struct vg_rectangle_object {
    vg_shape shape;
    vg_rect box;
    vg_point corners[4];
} vg_rectangle_object;

typedef struct vgor_record {
    vgoh_record header;
    uint32_t mask;
    vg_rect box; // 0x1
} vgor_record;

void vgoriv(vg_rectangle_object *r);

// ---- Text (class 9) ---------------------------------------------------------------------------------
typedef struct vg_text_run {
    char *text;
    uint16_t font;
    uint32_t length;
    uint8_t colour;
    uint32_t charset;
} vg_text_run;

typedef struct vg_text_line {
    vg_text_run *runs;
    uint32_t count;
    int32_t width; // device units, as the box last measured the line (see widths_kept)
} vg_text_line;

typedef struct vg_text_object {
    vg_shape shape;
    vg_text_line *lines;
    vg_point anchor;
    vg_rect box;
    uint32_t line_count;
    int32_t wrap_width, wrap_height;
    int32_t custom_spacing;
    uint8_t style, alignment, flags;
    // 1 when the box measured every line's width on widths_surface, left to right; a change to
    // the text or its fonts makes the box stale or clears it.
    uint8_t widths_kept;
    // The bytes of the one block that holds the lines, their runs and the runs' texts as a
    // create or set took them (0: each is its own allocation); a text converted later is its own.
    uint32_t packed_size;
    const void *widths_surface;
} vg_text_object;

enum { VG_TEXT_WRAP = 1, VG_TEXT_REWRAP = 2, VG_TEXT_SCALE_WRAP = 4, VG_TEXT_SCALE_FONTS = 8, VG_TEXT_HIDDEN = 16 };

typedef struct vgot_attribute_run {
    char *text;
    void *font; // toolkit font
    uint32_t length;
    uint8_t colour;
    vg_font_description *description;
} vgot_attribute_run;

typedef struct vgot_attribute_line {
    vgot_attribute_run *runs;
    uint32_t count;
} vgot_attribute_line;

typedef struct vgot_record {
    vgoh_record header;
    uint32_t mask;
    vgot_attribute_line *lines;       // 0x1
    vg_font_description font_change;  // 0x1 with null lines
    vg_point anchor;                  // 0x2
    int32_t custom_spacing;           // 0x4
    int32_t wrap_width, wrap_height;  // 0x200
    uint32_t line_count;              // 0x8
    int16_t colour;                   // 0x1 with null lines, -1 none
    int32_t wrap, rewrap, scale_wrap, scale_fonts, text_hidden; // 0x100 0x400 0x1000 0x2000 0x4000
    uint8_t spacing_mode;             // 0x4
    uint8_t halign, valign, justification, placement, direction; // 0x10 0x20 0x40 0x80 0x8000
} vgot_record;

vg_status vgottc(vg_context *ctx, const char *text, void *font, const vg_font_description *description,
                 uint8_t colour, vgot_attribute_line **lines, uint32_t *count);
vg_status vgotet(vg_context *ctx, vg_object *o, char **text, int32_t *length, uint32_t *charset);
// Frees what a get (or vgottc, vgotva) put into a text record: run texts, runs and lines.
vg_status vgotcf(vg_context *ctx, void *record);
// A whole create record of a text from a buffer with the context's defaults; buffer[length] is
// overwritten with 0. The record's lines are freed with vgotcf.
vg_status vgotva(vg_context *ctx, char *buffer, int32_t length, uint32_t charset, vgot_record *record);
// Editor commands: a text file imported as a new text under `o`, and the one selected text
// under `o` exported to a file.
vg_status vgotim(vg_context *ctx, vg_object *o, void *window);
vg_status vgotex(vg_context *ctx, vg_object *o, void *window);
// The stock re-wrap hook: lays a wrapped text out again into its wrap box.
vg_status vgotwr(vg_context *ctx, vg_object *o);
// The text's boxes recomputed from its settings (kind 1 the geometric box, 2 the drawn box).
vg_status vgotbb(vg_context *ctx, vg_object *o, int32_t kind);
// One line measured for a host that lays text out itself: metrics {x, y, width, height} in
// device units, copies of the visible texts with their lengths, toolkit fonts and toolkit
// colours (null without a colour table), the largest ascent. vgotcl frees what it returned.
vg_status vgotgb(vg_context *ctx, const vg_text_line *line, int16_t angle, int16_t metrics[4], char ***texts,
                 int32_t **lengths, void ***fonts, int32_t **colours, uint32_t *count, int16_t *ascent);
vg_status vgotcl(vg_context *ctx, char **texts, int32_t *lengths, void **fonts, int32_t *colours, uint32_t count);
// The width in device units the box measured line `i` at, left to right on the surface the
// context now draws on, when the text has not changed since; false when it must be measured.
inline bool vgot_kept_width(const vg_context *ctx, const vg_text_object *t, uint32_t i, int32_t *width) {
    if ((t->shape.base.flags & VG_FLAG_GEOMETRY_STALE) || !t->widths_kept || t->widths_surface != ctx->current_surface)
        return false;
    *width = t->lines[i].width;
    return true;
}

// ---- Symbol (class 10) ----------------------------------------------------------------------------
typedef struct vg_symbol_object {
    vg_shape shape;
    vg_point anchor;
    uint8_t index;
    uint8_t size_code;
} vg_symbol_object;

typedef struct vgos_record {
    vgoh_record header;
    uint32_t mask;
    vg_point anchor;   // 0x1
    uint8_t index;     // 0x2
    uint8_t size_code; // 0x4
} vgos_record;


// ---- Unpacking a drawing transfer package ------------------------------------------------------
// The tree of the package (its pool record given by address) read into this context, and its
// images as a new table (empty slots kept); the font vector stands in for the context's font
// table while the tree is read, so its use counts grow by the runs that name it.
vg_status vgutiup(vg_context *ctx, vgu_pool **pool, const vgu_transfer_image *images, uint16_t image_count,
                  vg_font_table *fonts, vg_image_table **out_images, vg_object **out_root);
// vgutiup, then the fonts made for this context's surface and merged into its table, the images
// appended to its table with the tree's indexes moved, and one use counted per image object.
// With colours the sender's table (copied) becomes the context's, so the tree keeps its colour
// values, and the tree the remap argument names (the receiver's own drawing, or null) is
// remapped onto it.
vg_status vgutium(vg_context *ctx, vgu_pool **pool, const void *colours, uint16_t colour_count, vg_font_table *fonts,
                  const vgu_transfer_image *images, uint16_t image_count, void *colour_remap, vg_object **out_root);

// Checks that the objects' inner boxes (or, without objects, the rectangles) lie inside the
// limits, which a view gives as its own extent in drawing units; the first that does not is
// reported through the editor's alert with an "ok" button, and the user's answer returned.
void vguclim(vg_context *ctx, vg_object *const *objects, const vg_rect *rects, int32_t count, void *view,
             const vg_rect *limits, const char *message_name, void *argument, int32_t *answer);

// The last call a host makes on a context: its font table, its string table, the editor's
// state and the table of images and their renderings are released; the record itself stays with
// the host.
vg_status vgulvg(vg_context *ctx);

// ---- String table --------------------------------------------------------------------------------
// vgtxgh appends a copy of a text (length -1: NUL-terminated) with its character set and gives
// its 0-based place; a text longer than a row's 16-bit length is refused (VG_STORE_FAILED).
// vgtxgt gives a new copy of a row's text (none when empty) and its length, vgtxgcs its character
// set; a place outside the table is refused (VG_BAD_STORED_RECORD), as the places come from
// stored records. vgtxde frees every row and the table. A failed allocation frees the whole
// table.
enum { VG_STORE_FAILED = 0xDFFF06A8u }; // fatal 1704
vg_status vgtxgh(vg_context *ctx, const char *text, int32_t length, uint32_t charset, int32_t *index);
vg_status vgtxgt(vg_context *ctx, int32_t index, char **text, int32_t *length);
vg_status vgtxgcs(vg_context *ctx, int32_t index, uint32_t *charset);
vg_status vgtxde(vg_context *ctx);
// The context's string table as the text pool of stored records of kinds 1 and 2.
vg_text_pool vg_string_table_pool(vg_context *ctx);

// ---- Debug printing ----------------------------------------------------------------------------
// Each class's attributes as labelled lines on the stream; a missing object prints nothing and
// gives VG_NULL_OBJECT. vgpogr prints members a to b - 1 of a group, vgpomg the members between
// the background (when the group's third attribute is set) and the last member, vgpobg the
// members of the last member, itself a group.
vg_status vgpob(vg_context *ctx, vg_object *o, FILE *stream);
vg_status vgpoh(vg_context *ctx, vg_object *o, FILE *stream);
vg_status vgpoa(vg_context *ctx, vg_object *o, FILE *stream);
vg_status vgpoi(vg_context *ctx, vg_object *o, FILE *stream);
vg_status vgpol(vg_context *ctx, vg_object *o, FILE *stream);
vg_status vgpoo(vg_context *ctx, vg_object *o, FILE *stream);
vg_status vgpop(vg_context *ctx, vg_object *o, FILE *stream);
vg_status vgpor(vg_context *ctx, vg_object *o, FILE *stream);
vg_status vgpot(vg_context *ctx, vg_object *o, FILE *stream);
vg_status vgpos(vg_context *ctx, vg_object *o, FILE *stream);
vg_status vgpog(vg_context *ctx, vg_object *group, FILE *stream);
vg_status vgpogr(vg_context *ctx, vg_object *group, int32_t a, int32_t b, FILE *stream);
vg_status vgpomg(vg_context *ctx, vg_object *group, FILE *stream);
vg_status vgpobg(vg_context *ctx, vg_object *group, FILE *stream);
// A toolkit font's lines (face, character set, size, style, weight, width) as a text's runs
// print them; a toolkit failure gives its status.
vg_status vgpofn(vg_context *ctx, void *font, FILE *stream);

// ---- Printing over several pages ---------------------------------------------------------------
// A list of objects to print, in drawing order.
typedef struct vgpt_node {
    struct vgpt_node *next;
    vg_object *object;
} vgpt_node;

// Prints the listed objects cut into tiles of the printer surface's page: pages across then
// down when `order` is set, down then across when it is 0; every page with `all_pages`, else
// the printer's page range. Width and height are the drawing's, in drawing units.
vg_status vgptc(vg_context *ctx, void *printer, uint8_t order, int32_t width, int32_t height, const vgpt_node *list,
                int all_pages);
// Every member of the group on every page, in the printer's page order.
vg_status vgptcb(vg_context *ctx, vg_object *group, void *printer, int32_t width, int32_t height);

// ---- Fonts -------------------------------------------------------------------------------------
// Font indexes are 1-based entries of the context's font table; 0 is no font.
vg_status vgfnae(vg_context *ctx, void *font, const vg_font_description *description, uint16_t *index);
vg_status vgfngh(vg_context *ctx, void *font, uint16_t *index, const vg_font_description *description);
const vg_font_description *vgfnga(vg_context *ctx, uint16_t index);
void *vgfngf(vg_context *ctx, uint16_t index);
void vgfndf(vg_context *ctx, uint16_t index);
void vgfnde(vg_context *ctx);
vg_status vgfncfa(vg_context *ctx, const vg_font_description *source, vg_font_description *destination);
// The toolkit's font request for a description (the face name shared, not copied).
struct ui_font_request;
void vg_font_request(const vg_font_description *font, struct ui_font_request *request);
vg_status vgfnsr(vg_context *ctx, void *unused, uint16_t **map);
// Takes another drawing's fonts into this context's table and remaps the object's runs; the
// map (through the context's allocator) gives each of the other table's positions ours.
vg_status vgfnmp(vg_context *ctx, const vg_font_table *other, vg_object *object, uint16_t **map);

// A colour index map from the source table to the target table, each entry laid out as the
// toolkit's colour (a zero mask: no colour): the same colour at the same place, else the first
// entry of the same colour, else the nearest. No map for an empty source; the map comes from
// the context's memory.
vg_status vgioca(vg_context *ctx, const ui_colour *target, uint16_t target_count, const ui_colour *source,
                 uint16_t source_count, uint16_t **map);
// A new table with a copy of every entry (each with its own face name).
vg_status vgfncp(vg_context *ctx, const vg_font_table *table, vg_font_table **copy);
vg_status vgfnsf(vg_context *ctx, uint16_t *index, int32_t numerator, int32_t denominator);
vg_status vgfntf(vg_context *ctx, const vg_font_description *overrides, uint16_t *index);

// ---- Image table ----------------------------------------------------------------------------
// One entry per image of a context: four device renderings (newest first), the decoded image
// (an image-layer source), the number of image objects naming it, and its encoded bytes (a
// memory segment, or null).
typedef struct vg_image_rendering {
    void *rendering;
    int32_t dither, mode;
} vg_image_rendering;

typedef struct vg_image_entry {
    vg_image_rendering renderings[4];
    void *image;
    uint16_t references;
    void *segment;
} vg_image_entry;

typedef struct vg_image_table {
    vg_image_entry **entries; // an empty slot is null
    uint16_t count;
} vg_image_table;

// Stored image bytes: every piece but the last holds exactly 64000 bytes.
enum { VG_IMAGE_PIECE = 64000 };
typedef struct vg_image_piece {
    uint32_t unused;
    struct vg_image_piece *next;
    uint8_t *block;
} vg_image_piece;

vg_status vgoiin(vg_context *ctx, uint16_t *index, void *image, void *segment);
vg_status vgoias(vg_context *ctx, uint16_t *index, const vg_image_piece *chain, uint32_t length);
vg_status vgoipk(vg_context *ctx, uint16_t index, vg_image_piece **chain, uint32_t *length, uint16_t compression);
vg_status vgoicv(vg_context *ctx, void *image, void **result, uint16_t *index, int hand_over);
int32_t vgoict(vg_context *ctx, void *image, const char *format, uint16_t compression);
// Reduces the object's image to the pixels its displayed size needs at its resolution.
vg_status vgoirr(vg_context *ctx, vg_object *image_object);
// Releases the device renderings the object's image entry keeps and empties its four slots.
vg_status vgoipr(vg_context *ctx, vg_object *image_object);
// Releases the renderings of an entry (all four slots).
void vg_image_release_renderings(vg_context *ctx, vg_image_entry *entry);
// The image class's free-record slot: the base object's.
vg_status vgoicf(vg_context *ctx, void *record);
vg_status vgagim(vg_context *ctx, vg_image_table *table, vg_object *o, uint16_t first, uint16_t count);
vg_status vgagtm(vg_context *ctx, vg_image_table *destination, vg_image_table *source, vg_object *o);
vg_status vgagsr(vg_context *ctx, void *unused, uint16_t **map);
void vgagde(vg_context *ctx);
// Frees a piece chain that vgoipk built.
void vg_image_pieces_free(vg_context *ctx, vg_image_piece *chain);
// The image bytes as one memory segment, for callers that move them on in pieces themselves
// (the clipboard): vgoipk's TIFF file before it is cut into pieces, and a segment of the
// table's kind that vg_image_install_segment reads and enters as vgoias does (taking the
// segment over, also on failure).
vg_status vg_image_pack_segment(vg_context *ctx, uint16_t index, void **segment, uint32_t *length,
                                uint16_t compression);
void *vg_image_segment(vg_context *ctx, uint32_t size);
void vg_image_segment_free(vg_context *ctx, void *segment);
vg_status vg_image_install_segment(vg_context *ctx, uint16_t *index, void *segment);
// The exact length of the uncompressed TIFF file vg_image_pack_segment would make of an image
// (0 when it cannot be told before packing), and that file packed straight into a place of
// that length: VG_IMAGE_READ_FAILED when the file would not fill the place exactly.
// An image entered from bytes that stay where they are (a pasted block): the table's segment
// is a view of them and calls release(hold) when it is freed, also when entering fails. The
// table only reads an image's segment, so the bytes are never written.
vg_status vg_image_install_view(vg_context *ctx, uint16_t *index, const void *bytes, uint32_t length, void *hold,
                                void (*release)(void *hold));
uint32_t vg_image_plain_length(vg_context *ctx, uint16_t index);
vg_status vg_image_pack_into(vg_context *ctx, uint16_t index, void *place, uint32_t length);

// ---- Export of objects to images ----------------------------------------------------------------
// Where an export writes: kind 1 a memory segment, 2 a file; the format code ("TIFF", "BMPF",
// ...), the compression option and the colour-model code (-1: the writer chooses).
typedef struct vg_export_target {
    int32_t kind;
    void *segment;
    const char *path;
    char format[5];
    uint16_t compression;
    int32_t colour_model;
} vg_export_target;

// Draws the objects into a pixmap covering their drawn boxes plus `margin` device pixels on
// every side (9999 or more: from the drawing origin, no margin) and writes it as an image.
vg_status vgexobs(vg_context *ctx, vg_object *const *objects, int32_t count, const vg_view_transform *t,
                  void *target_image, const vg_export_target *descriptor, int16_t margin);
vg_status vgexob(vg_context *ctx, vg_object *o, const vg_view_transform *t, const char *path, int unsupported,
                 const char *format, uint16_t compression, int32_t colour_model, int16_t margin);
// The members of `group` that the list names, in the group's order; "to_memory" as the
// destination name writes into the memory segment.
typedef struct vg_object_node {
    struct vg_object_node *next;
    vg_object *object;
} vg_object_node;
vg_status vgexobly(vg_context *ctx, vg_object *group, const vg_object_node *list, const vg_view_transform *t,
                   const char *destination, int unsupported, const char *format, uint16_t compression,
                   int32_t colour_model, int16_t margin, void *memory_target);

// ---- Text direction ----------------------------------------------------------------------------
void vgbdcse(vg_context *ctx, uint8_t *justification, uint8_t direction);
void vgbdshj(vg_context *ctx, uint8_t *justification, uint8_t style);
// Switches an editor window to layout direction 1 (left to right) or 2 (right to left) when the
// context's reading-direction record is on and lays out the other way.
vg_status vgbddc(vg_context *ctx, void *window, int32_t direction);

#ifdef __cplusplus
}

// The names of the eleven classes, which name their rows in every class table built on this
// one (the report programs' tables among them).
namespace hfk_class_names {
inline constexpr char vgob[] = "vgob", vgoh[] = "vgoh", vgog[] = "vgog", vgoa[] = "vgoa", vgoi[] = "vgoi",
                      vgol[] = "vgol", vgoo[] = "vgoo", vgop[] = "vgop", vgor[] = "vgor", vgot[] = "vgot",
                      vgos[] = "vgos";
}
#endif
