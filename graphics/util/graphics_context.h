// The graphics context: the toolkit's context block, the memory entries through which every
// block of the library is allocated and freed, and handle mode. It is the first member of the
// object model's context (vg_context, graphics/objects), so that the utilities read their
// fields through either (vgu_graphics_context).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ut_context ut_context;
typedef struct ui_font ui_font;
typedef struct ls_handle ls_handle;
typedef struct ls_env ls_env;
typedef struct vg_view_point { int16_t x, y; } vg_view_point; // the toolkit's point
typedef struct vg_point { int32_t x, y; } vg_point;             // drawing point (or 32-bit view point)
typedef struct vg_rect { int32_t x, y, width, height; } vg_rect; // drawing rectangle

// The toolkit's drawing operations as the drawing primitives call them (16-bit view
// coordinates, the context's toolkit block first). Hosts leave it null to draw on the
// toolkit's current surface; the tests put a recording surface behind it to see the calls.
typedef struct vgu_toolkit_drawing {
    void (*point)(ut_context *, int16_t x, int16_t y);
    void (*line)(ut_context *, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    // Styled horizontal or vertical line: flags, end points, pen width, style code 1 or 2.
    void (*styled_line)(ut_context *, uint32_t flags, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                        int16_t width, int32_t style);
    void (*polyline)(ut_context *, const vg_view_point *points, int32_t count);
    void (*polygon)(ut_context *, const vg_view_point *points, int32_t count);
    void (*filled_polygon)(ut_context *, const vg_view_point *points, int32_t count);
    void (*rectangle)(ut_context *, const int16_t rect[4]);
    void (*filled_rectangle)(ut_context *, const int16_t rect[4]);
    int16_t (*line_width)(ut_context *);
    // Rounded rectangles with their corner radii.
    void (*rounded_rectangle)(ut_context *, const int16_t rect[4], int16_t rx, int16_t ry);
    void (*filled_rounded_rectangle)(ut_context *, const int16_t rect[4], int16_t rx, int16_t ry);
    // Arc record: start angle, end angle (1/64 degree), x, y, width, height.
    void (*arc)(ut_context *, const int16_t arc[6]);
    void (*filled_arc)(ut_context *, const int16_t arc[6]);
    // Frame around a rectangle: flags, the rectangle, frame width and style code.
    void (*frame)(ut_context *, uint32_t flags, const int16_t rect[4], int16_t width, int32_t style);
    // Text runs at an anchor: the runs' texts, one word each, their fonts, and the flags.
    void (*text)(ut_context *, const char *const *texts, const int32_t *words, ui_font *const *fonts, int32_t count,
                 int16_t x, int16_t y, int32_t flags);
} vgu_toolkit_drawing;

// The table that draws on the toolkit's current surface; a context whose table is null draws
// through it.
const vgu_toolkit_drawing *vgu_toolkit_surface_drawing(void);

// Left-to-right mirroring of the output, in force when the kind is 2 and flag bit 0 is set.
typedef struct vgu_mirror {
    int32_t kind;
    int32_t width; // in view coordinates
    int32_t flags;
} vgu_mirror;

typedef struct graphics_context graphics_context;
typedef struct ui_image_source ui_image_source;

// A class of the object model's class table (defined in hasquel.h, beside the object header
// and attribute records that its slots take).
typedef struct vg_class vg_class;

// An image of a context's image table: the toolkit image and how many image objects use it.
typedef struct vgu_image_record {
    ui_image_source *image;
    uint16_t use_count;
} vgu_image_record;
typedef struct vgu_image_table {
    vgu_image_record **items; // a null item is an empty slot
    uint16_t count;
} vgu_image_table;

// Edge and fill patterns are positions in the context's pattern-name table, with one value
// beside it. Stored drawings keep these numbers as they are.
enum {
    // The table's first name, "transparent": the part is painted in its background colour, so
    // an opaque fill in that colour, or an edge in the edge background colour.
    VG_PATTERN_BACKGROUND = 0,
    // "solid": the foreground colour throughout.
    VG_PATTERN_SOLID = 1,
    // What the palettes' "transparent" row chooses: the part is not drawn at all, the fill is
    // not picked, and what lies below shows through.
    VG_PATTERN_TRANSPARENT = 255,
};

struct graphics_context {
    ut_context *toolkit; // first argument of every toolkit call
    const vgu_toolkit_drawing *drawing;
    const vgu_mirror *mirror;
    int32_t default_line_width; // drawing units; the margin of a polygon's bounds
    // Each returns a graphics status word; 0 on success.
    uint32_t (*allocate)(void *user_data, void **result, size_t size);
    uint32_t (*reallocate)(void *user_data, void **pointer, void *old_block, size_t new_size);
    void (*release)(void *user_data, void *block);
    void *user_data;
    // Set by a host whose allocate hands out cleared blocks only: a new object is then not
    // cleared a second time. Whoever puts another allocate in place answers for this too.
    uint8_t allocate_clears;
    // Non-null in a context derived for a block pool: links between objects are then 32-bit
    // handles, read and stored through these entries with the allocation user data.
    void *handle_mode;
    void *(*handle_to_address)(void *user_data, const uint32_t *link);
    void (*address_to_handle)(void *user_data, uint32_t *link, void *address);
    // Drawing units per inch (8192 in the report programs): the density of curve polygons.
    int32_t units_per_inch_y, units_per_inch_x;
    uint8_t pie_flag; // 1: filled arcs drawn as polygons are closed through the centre
    // The object model's class table, indexed by an object's class byte, and the identifier of
    // the program whose objects this context makes: an object made by another program is
    // converted through its ancestor class instead.
    const vg_class *classes;
    uint8_t program_id;
    vgu_image_table images;
    // The toolkit colour of each colour index, and the fill-pattern names ("transparent" first,
    // "solid" second) with their count; the name table ends with a null entry.
    const int32_t *colour_values;
    uint16_t colour_count;
    const char *const *pattern_names;
    uint8_t pattern_count;
    // Rubber-band outlines: edge foreground, background and pattern, then the same for fills.
    uint8_t rubber_band[6];
    int32_t arrow_size;        // drawing units; 1820 in the report programs
    uint8_t keep_drawing_mode; // set: the drawing mode is left as the toolkit has it
    // Language settings of the context's texts: the language-support handle of its character set
    // and the environment it belongs to, whether texts from other sets are converted into it, and
    // its character-set identifier. Without a handle texts are taken as single-byte.
    const ls_handle *language;
    ls_env *language_env;
    uint8_t convert_charsets;
    uint16_t charset;
    // The database login: the user name of the connection and the connect string
    // ("user/password@database") the store opens its sessions with; a database is available
    // while the connect string is set.
    const struct vg_string *connected_user;
    const char *database_logon;
    vg_rect changed_area; // the area that updates of dependent objects changed
    // Bytes of the host's whole context record, which begins with this part (the object model's
    // context); 0 when the context is this part alone. A context derived for a block pool
    // copies that much, so that the object model's slots see all of their context.
    size_t host_size;
};

#ifdef __cplusplus
}
#endif
