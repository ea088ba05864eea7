// The graphics library's utilities (hasquel): status merging, the view transform with the
// scaled multiply-divide that every conversion rests on, table trigonometry, rectangles, hit
// testing, arcs and their polygons, clipping of lines and polygon edges, drawing and graphics
// state through the toolkit, block pools and the drawing transfer package, string records and
// text services, the observer manager, resource files, memory callbacks and the system layer.
//
// Drawing coordinates are signed 32-bit drawing units, view coordinates signed 16-bit,
// angles signed 16-bit in 1/64 degree (a full turn is 23040). Results are graphics status
// words: 0 success; bits 31-30 the severity (01 warning, 10 error, 11 fatal), bit 29 set
// once other statuses were merged in, the low 16 bits the message number.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "graphics_context.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t vg_status;

enum {
    VG_TOO_LARGE = 0x5FFF0191u, // warning 401: the result does not fit in 31 bits
    VG_DIVIDE_BY_ZERO = 0x5FFF0192u, // warning 402
};

// Merges `status` into `*accumulated`: a zero accumulator takes it, otherwise the first
// message number stays, the severity rises to the more severe one and bit 29 is set.
void vgehfk(vg_status *accumulated, vg_status status);
// 1 when both severity bits are set, the only statuses on which callers stop.
int vg_is_fatal(vg_status status);
// Turns a toolkit failure into a graphics status: 0 becomes error 1101 (0x9FFF044D), an error
// or fatal status is marked merged, a warning rises to an error; 1 when the result is fatal.
enum { VG_TOOLKIT_FAILED = 0x9FFF044Du };
int vgetk(ut_context *toolkit, vg_status *status);

// ---- Points, rectangles and the view transform -----------------------------------------
typedef struct vg_view_rect { int16_t x, y, width, height; } vg_view_rect;

// Seven words in this order; the caller owns it, the library only reads it.
typedef struct vg_view_transform {
    int32_t y_numerator, y_denominator;
    int32_t x_numerator, x_denominator;
    int32_t scale_exponent; // low 16 bits, signed
    int32_t x_origin, y_origin;
} vg_view_transform;

// out = a * b * 2^n / c rounded to nearest, halves away from zero.
vg_status vgunsc(int32_t a, int32_t b, int32_t c, int16_t n, int32_t *out);
// num/den = a * b * 2^n / (c * d), both parts below 2^31.
vg_status vgunmu(int32_t a, int32_t b, int32_t c, int32_t d, int16_t n, int32_t *num, int32_t *den);
vg_status vgucpt(const vg_view_transform *t, const vg_point *points, vg_point *out, int32_t count);
vg_status vgucpf(const vg_view_transform *t, vg_point *out, const vg_view_point *points, int32_t count);
vg_status vgucrt(const vg_view_transform *t, const vg_rect *r, vg_rect *out);
vg_status vgucrf(const vg_view_transform *t, vg_rect *out, const vg_view_rect *r);
vg_status vguccp(const vg_rect *r, vg_view_rect *out);
// 1 when the rectangle converted to view coordinates lies in -16384..16383 on both axes.
int vgu_in_view_range(const vg_view_transform *t, const vg_rect *r);
vg_status vgucsp(int32_t a, int32_t b, int32_t c, int32_t d, vg_point *p);

// The editor's position record that vgucsn clamps to the drawing area and snaps to the grid.
typedef struct vg_snap_request {
    const vg_view_transform *transform;
    vg_view_point view;
    vg_point drawing;
    uint8_t drawing_valid;
    int32_t x_step_numerator, x_step_denominator;
    int32_t y_step_numerator, y_step_denominator;
    int32_t area_width, area_height;
} vg_snap_request;
vg_status vgucsn(vg_snap_request *s);

// ---- Graphics string records --------------------------------------------------------------
// A text of `length` bytes (-1: NUL-terminated, measured when needed) in the character set
// whose identifier is the low 16 bits of `charset` (0: not given). Texts the services allocate
// come from the context's allocation entry, are NUL-terminated and belong to the caller.
typedef struct vg_string {
    char *text;
    int32_t length;
    uint32_t charset;
} vg_string;

// ---- The object model's records ------------------------------------------------------------
// The object model (graphics/objects) owns these records and fills them; the utilities walk,
// link and hit-test objects through the same definitions. Every graphic object begins with the
// header; links between objects are pointer slots that hold 32-bit handles in a context in
// handle mode. Class operations take the object model's context, whose first member is the
// graphics context: vgu_object_context and vgu_graphics_context step between the two.
typedef struct vg_context vg_context;
typedef struct vg_object vg_object;
typedef struct vg_tolerance { int32_t x, y; } vg_tolerance;

static inline vg_context *vgu_object_context(graphics_context *ctx) { return (vg_context *)ctx; }
static inline graphics_context *vgu_graphics_context(vg_context *ctx) { return (graphics_context *)ctx; }

struct vg_object {
    uint8_t cls;      // index into the context's class table
    uint8_t tag;      // the class-table tag of the context that made the object
    uint8_t portable; // the portable class id, known to every program
    uint8_t flags;    // bit 0 never selectable (a group is not entered), bit 1 selected
    vg_object *parent; // the group that holds the object
    int32_t user_number;
    vg_rect geometric, drawn; // the geometry's extent, and the extent drawing touches
    void *dependencies;
    uint32_t application_handle;
    vg_string *name;
};

// The base part of every attribute record, then the group class's part.
typedef struct vgob_record {
    uint32_t mask;
    vg_string name;           // 0x1
    vg_object *parent;        // 0x2 get
    void *dependencies;       // 0x4 get
    int32_t user_number;      // 0x8
    vg_rect geometric;        // 0x10 get
    vg_rect drawn;            // 0x20 get
    uint32_t application;     // 0x40
    uint8_t cls;              // 0x80
    int32_t flag[5];          // 0x100 .. 0x1000: hidden, selected, host, geometry stale, drawn stale
    uint8_t tag, portable;    // 0x2000, 0x4000 get
} vgob_record;

typedef struct vgog_record {
    vgob_record base;
    uint32_t mask;
    vg_object **members; // 0x1 get: a new array, freed by the class's cf slot
    int32_t count;       // 0x2 get
    uint8_t clip;        // 0x4
} vgog_record;

// The update of an object that depends on another: (object, referenced object, update data,
// reason, rectangle to fill with the changed area).
typedef vg_status (*vgu_update_slot)(vg_context *ctx, vg_object *object, vg_object *referenced, void *data,
                                     int32_t reason, vg_rect *changed);

// A class of the class table: 23 operation slots in the table's order, the class name, a
// reserved word, the object, attribute-record and stored-record sizes, and a word whose low
// byte is the parent class and second byte the portable class id. A null slot is success with
// no effect.
typedef struct vg_class {
    vg_status (*cr)(vg_context *, vg_object **, void *record);
    vg_status (*st)(vg_context *, vg_object *, void *record, uint8_t record_class);
    vg_status (*gt)(vg_context *, vg_object *, void *record, uint8_t record_class);
    vg_status (*cn)(vg_context *, vg_object *, vg_context *, void **result, int32_t kind);
    vg_status (*de)(vg_context *, vg_object *);
    vg_status (*dr)(vg_context *, vg_object *, const vg_rect *area, const vg_view_transform *);
    vg_status (*hl)(vg_context *, vg_object *, const vg_point *size, int32_t kind, const vg_view_transform *);
    vg_status (*mv)(vg_context *, vg_object *, const vg_point *offset);
    vg_status (*sc)(vg_context *, vg_object *, const vg_point *fixed, const vg_point *from, const vg_point *to);
    vg_status (*ro)(vg_context *, vg_object *, const vg_point *centre, int32_t angle);
    vg_status (*pi)(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **hit);
    vg_status (*pn)(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **hit);
    vg_status (*ch)(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, int32_t kind, vg_object **hit);
    vg_status (*bb)(vg_context *, vg_object *, int32_t kind);
    vg_status (*mu)(vg_context *, vg_object *, uint32_t *size, uint32_t alignment);
    vg_status (*cf)(vg_context *, void *record);
    vg_status (*gc)(vg_context *, vg_object *, vg_point *);
    vg_status (*rb)(vg_context *, vg_object *, vg_point **points, int32_t *count, int16_t *rotation);
    vg_status (*mp)(vg_context *, vg_object *, const uint16_t *map, int32_t kind);
    vgu_update_slot dependency;
    vg_status (*ta)(vg_context *, vg_object *);
    vg_status (*cs)(vg_context *, vg_object *, int32_t *answer);
    vg_status (*ce)(vg_context *, vg_object *);
    const char *name;
    uint32_t reserved;
    uint32_t object_size;
    uint32_t record_size;
    uint32_t stored_size;
    uint32_t parent_and_id; // low byte the parent class, second byte the portable id
} vg_class;

// ---- Angles and table trigonometry -------------------------------------------------------
// The quarter-wave table: 721 entries at 1/8 degree, 1.0 = 32768, capped at 32767.
const int16_t *vgu_sine_table(void);
vg_status vgucts(int32_t a, int16_t angle, int32_t *out);
vg_status vguctc(int32_t a, int16_t angle, int32_t *out);
vg_status vgucds(int32_t *out, int16_t angle, int32_t a);
vg_status vgucdc(int32_t *out, int16_t angle, int32_t a);
vg_status vgucas(int32_t a, int16_t *out, int32_t b);
vg_status vgucat(int32_t dy, int16_t *out, int32_t dx);
vg_status vgucga(const vg_point *p, const vg_point *q, int16_t *out);
vg_status vgucrp(const vg_point *centre, int32_t angle, const vg_point *p, vg_point *out);
vg_status vgucrr(const vg_point *centre, int32_t angle, const vg_rect *r, vg_point out[4]);
vg_status vgu_ellipse_point(int32_t x_radius, int32_t y_radius, int16_t angle, int32_t *x, int32_t *y);
void vgu_mirror_angle(int16_t *angle);

// ---- Rectangles and points -----------------------------------------------------------------
void vgucpb(const vg_point *points, int32_t count, int exact, int32_t margin, vg_rect *out);
int vgucar(const vg_rect *outer, const vg_rect *inner);
int vgucpr(const vg_rect *a, const vg_rect *b);
int vgucir(const vg_point *p, const vg_rect *r);
void vgucun(vg_rect *out, const vg_rect *a, const vg_rect *b);
vg_status vgucsr(const vg_point *p, const vg_point *q, vg_rect *out);
vg_status vguccr(const vg_point *centre, const vg_point *p, vg_rect *out, int32_t area_width, int32_t area_height);
// The (possibly rotated) rectangle rescaled when a handle is dragged from old to new with the
// fixed point staying: resize scales both corners and the centre, otherwise the rectangle only
// moves with its first corner. The centre is updated.
vg_status vgucscr(const vg_rect *r, vg_point *centre, int16_t angle, const vg_point *fixed, const vg_point *old_handle,
                  const vg_point *new_handle, int resize, vg_rect *out);

// The editor's measurement read-outs: ten entries, three words, then the entry count.
typedef struct vgu_measurement {
    const char *label; // a message reference such as "<hasquel>vgmxps"
    int32_t value;
    int32_t kind; // 1 a length in drawing units, 64 an angle
    int32_t word1, word2;
    uint8_t is_length;
    uint8_t column;
} vgu_measurement;
typedef struct vgu_measurement_table {
    vgu_measurement entries[10];
    int32_t words[3];
    int32_t count;
} vgu_measurement_table;
vg_status vguccs(graphics_context *ctx, vgu_measurement_table *table, const char *label, int32_t value, int32_t kind,
                 int32_t column);

// ---- Hit testing ------------------------------------------------------------------------------
// "Near" means within a tolerance of (x, y) drawing units, which callers derive from their pick
// distance. The ellipse of a rectangle has half axes width/2 and height/2 (truncated) about
// (x + width/2, y + height/2); an arc's angles are parametric angles of that ellipse, equal
// angles standing for the whole ellipse.
typedef struct vg_arc {
    vg_rect rect;
    int16_t start_angle, end_angle;
} vg_arc;

// Selection handle under a point: 0 none, 1 top-right, 2 top-left, 3 bottom-right,
// 4 bottom-left, 5 top middle, 6 bottom middle, 7 left middle, 8 right middle (top: smaller y).
uint8_t vgucch(const vg_rect *r, const vg_point *p, const vg_tolerance *t);
int vgucbh(const vg_rect *r, const vg_point *p, const vg_tolerance *t);
int vgucph(const vg_point *p, const vg_point *q, const vg_tolerance *t);
int vgucip(const vg_point *p, const vg_point *points, int32_t count);
int vgucnl(const vg_point *p, const vg_point *a, const vg_point *b, const vg_tolerance *t);
int vgucnp(const vg_point *p, const vg_point *points, int32_t count, const vg_tolerance *t);
int vgucni(const vg_point *p, const vg_point *points, int32_t count, const vg_tolerance *t);
int vgucnr(const vg_point *p, const vg_rect *r, const vg_tolerance *t);
int vgucie(const vg_point *p, const vg_rect *r);
int vgucio(const vg_point *p, const vg_rect *r, const vg_point *radii);
vg_status vgucne(const vg_point *p, const vg_rect *r, const vg_tolerance *t, uint8_t *out);
vg_status vgucpl(const vg_arc *arc, const vg_point *p, uint8_t *out);
vg_status vgucna(const vg_point *p, const vg_arc *arc, const vg_tolerance *t, uint8_t *out);
vg_status vgucno(const vg_point *p, const vg_rect *r, const vg_point *radii, const vg_tolerance *t, uint8_t *out);

// ---- Arcs, ellipses and their polygons --------------------------------------------------------
// End points of an arc, and its bounding rectangle: a pie (any pie flag but 1) reaches its centre.
vg_status vgucep(const vg_arc *arc, vg_point *start, vg_point *end);
vg_status vgucab(const vg_arc *arc, int32_t pie, vg_rect *out);
// The angle step in degrees of a curve polygon of that radius, from the context's units per inch.
double vgu_step_angle(const graphics_context *ctx, int32_t radius);
// Polygon of an arc (from its end back to its start, then to the centre when close is set) or of
// a whole ellipse; *points is allocated through the context and freed by the caller.
vg_status vgup2a(graphics_context *ctx, const vg_arc *arc, vg_point **points, int32_t *count, int close);
// Polygon of a rounded rectangle: four corner arcs of n points each, 4n points in all.
vg_status vgup2o(graphics_context *ctx, const vg_rect *r, const vg_point *radii, vg_point **points, int32_t *count);

// ---- Drawing primitives through the toolkit -------------------------------------------------
// Geometry in drawing units through the view transform, mirrored when the context says so,
// kept inside the 16-bit view space (points skipped, lines and polygons clipped, rectangles
// clamped) and handed to the context's toolkit drawing.
enum {
    VG_MISSING_RECTANGLE = 0x5FFF006Du, // warning 109
    VG_NOTHING_TO_DRAW = 0x5FFF006Eu,   // warning 110
};
vg_status vguipt(graphics_context *ctx, int32_t x, int32_t y, const vg_view_transform *t);
vg_status vguiln(graphics_context *ctx, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const vg_view_transform *t);
vg_status vguidl(graphics_context *ctx, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t style,
                 const vg_view_transform *t);
// Prepares the 16-bit view points of a polyline or polygon; *out is allocated through the
// context and freed by the caller through its free entry.
vg_status vguipp(graphics_context *ctx, const vg_point *points, int32_t count, const vg_rect *bounds,
                 const vg_view_transform *t, vg_view_point **out, int32_t *out_count);
vg_status vguipl(graphics_context *ctx, const vg_point *points, int32_t count, const vg_rect *bounds,
                 const vg_view_transform *t);
vg_status vguipg(graphics_context *ctx, const vg_point *points, int32_t count, const vg_rect *bounds,
                 const vg_view_transform *t);
vg_status vguifp(graphics_context *ctx, const vg_point *points, int32_t count, const vg_rect *bounds,
                 const vg_view_transform *t);
vg_status vguirt(graphics_context *ctx, const vg_rect *r, const vg_view_transform *t);
vg_status vguifr(graphics_context *ctx, const vg_rect *r, const vg_view_transform *t);
// Focus or selection frame around a rectangle in the toolkit's line width (at least 2); style
// 8, 16, 24 and 32 select the frame styles 1 to 4.
vg_status vguifm(graphics_context *ctx, const vg_rect *r, int32_t style, const vg_view_transform *t);
// Rounded rectangles and arcs: drawn by the toolkit inside the view space, as clipped polygons
// beyond it (a filled arc closed through its centre when the context's pie flag is 1).
vg_status vguiro(graphics_context *ctx, const vg_rect *r, const vg_point *radii, const vg_view_transform *t);
vg_status vguifo(graphics_context *ctx, const vg_rect *r, const vg_point *radii, const vg_view_transform *t);
vg_status vguiar(graphics_context *ctx, const vg_arc *arc, const vg_view_transform *t);
vg_status vguifa(graphics_context *ctx, const vg_arc *arc, const vg_view_transform *t);
// Text runs at (x, y), drawn only when their bounds (turned by the angle about their centre)
// stay within x -16384..24574 and y -16384..16383 of the view.
// One icon of the library's icon set, its top-left corner at (x, y); skipped outside the view
// space.
vg_status vguiic(graphics_context *ctx, const char *name, int32_t x, int32_t y, const vg_view_transform *t);
vg_status vguitx(graphics_context *ctx, const char *const *texts, const int32_t *words, ui_font *const *fonts,
                 int32_t count, int32_t x, int32_t y, int32_t flags, const vg_rect *bounds, int16_t angle,
                 const vg_view_transform *t);

// ---- Text services over string records ---------------------------------------------------------
int32_t vgusln(graphics_context *ctx, const vg_string *s);
int vgusnl(graphics_context *ctx, const vg_string *s);
int vguseq(graphics_context *ctx, const vg_string *a, const vg_string *b);
vg_status vgusu2u(graphics_context *ctx, const vg_string *source, vg_string *destination);
vg_status vgusrp(graphics_context *ctx, const vg_string *source, vg_string *destination);
vg_status vgust2u(graphics_context *ctx, const char *text, vg_string *destination);
vg_status vgusu2t(graphics_context *ctx, const vg_string *s, char **out);
// The small formatter: "%s" takes the next string argument, any other conversion character
// the next integer; the output holds at most `size` less the character reserve bytes, then NUL.
vg_status vguspr(graphics_context *ctx, char *buffer, int32_t size, const char *format, const char *const *strings,
                 int32_t string_count, const int32_t *integers, int32_t integer_count);

// The text services in the context's character set: the character reserve R is the room kept at
// the end of an output buffer (the widest character of the set, one byte in a single-byte set).
enum {
    VG_CONVERSION_FAILED = 0x5FFF0194u, // warning 404
    VG_NOTHING_SCANNED = 0x5FFF0195u,   // warning 405: nothing scanned, or no buffer or cursor
    VG_NO_NUMBER = 0x5FFF0196u,         // warning 406
    VG_NO_SEPARATOR = 0x5FFF0197u,      // warning 407: the start separator is not in the text
    VG_NO_USER_NAME = 0x5FFF01FEu,      // warning 510: no connected user to own a name
};
typedef struct ls_scan ls_scan;
int32_t vgu_character_reserve(graphics_context *ctx);
// 1 when the texts are equal by the runtime's comparison (the null and length rules of vguseq).
int vguscq(graphics_context *ctx, const vg_string *a, const vg_string *b);
// Collating order of a against b; a text orders before a null text.
vg_status vguscmp(graphics_context *ctx, const vg_string *a, const vg_string *b, int32_t *order);
// Converts the source into the context's character set as a new destination text and frees the
// source's text; a NUL-terminated source counts its terminator in the destination's length.
vg_status vgusce(graphics_context *ctx, vg_string *destination, vg_string *source);
vg_status vgus2up(graphics_context *ctx, vg_string *s);
vg_status vgusscl(graphics_context *ctx, vg_string *s);
// Cuts the next item out of the text under a read cursor: after the start separator (a blank
// skips white space, 0 nothing) up to the end separator (not consumed) or, with 0, white space.
// The cursor moves only on success.
vg_status vgusss(graphics_context *ctx, char *buffer, int32_t size, ls_scan *cursor, uint8_t start, uint8_t end);
vg_status vgussn(graphics_context *ctx, int32_t *number, ls_scan *cursor, uint8_t start);
// owner.name: split at the first dot (no dot: all of it is the name), and composed with the
// connected user as the owner when none is given. Both answer -1 for a missing text.
vg_status vgusex(graphics_context *ctx, char **name, char **owner, const char *qualified);
vg_status vgusco(graphics_context *ctx, const char *name, char *owner, char **qualified);

// ---- Block pools and handle-mode contexts ---------------------------------------------------
typedef struct vgu_block_node {
    struct vgu_block_node *previous, *next;
    uint8_t *data;
} vgu_block_node;

// Filled by vgumst; the caller owns the record. A handle is the block number in the high 16
// bits and the byte offset in the low 16, so blocks hold at most 65535 bytes.
typedef struct vgu_pool {
    vgu_block_node *first, *current;
    uint32_t block_size;
    uint8_t *free_address;
    uint32_t bytes_left;
    uint16_t block_number;
    vg_status (*node_allocate)(void *user_data, void **result, size_t size);
    void *node_user_data; // the parent context's toolkit block
    uint8_t align;
} vgu_pool;

enum { VG_POOL_NO_MEMORY = 0xDFFF06A5u }; // fatal 1701

vg_status vgumst(const graphics_context *parent, graphics_context *derived, vgu_pool *pool,
                 uint32_t block_size, int align);
vg_status vgumma(void *pool, void **out, size_t size);
void vgumsa(void *pool, uint32_t *out, void *address);
void *vgumga(void *pool, const uint32_t *handle);
void vgumfr(const graphics_context *ctx, vgu_pool *pool);
void vgumfre(const graphics_context *ctx, void *address);

// ---- Memory callbacks ----------------------------------------------------------------------
// Ready-made allocation entries for hosts that build a graphics context. A tagged block carries
// a 4-byte tag in the four bytes just before the address handed out; the block itself starts
// further in front so that the caller's bytes keep the standard library's alignment.
void *vgmemm(size_t size, const char *tag);             // null for size 0 or no memory
void *vgmemr(void *block, size_t size, const char *tag); // block not null; size 0 frees it
void vgmemf(void *block, const char *tag);
// The standard-library family, tagged "uiui"; the user data is not read.
void *vgmemtm(void *user_data, size_t size);
void *vgmemtr(void *user_data, void *block, size_t size);
void vgmemtf(void *user_data, void *block);
// The toolkit application allocator, returning pointers.
void *vgmemrm(ut_context *context, size_t size);
void *vgmemrr(ut_context *context, void *block, size_t size);
void vgmemrf(ut_context *context, void *block);
// The toolkit application allocator in the shape of a context's entries: 0, or the fatal
// statuses a block pool reports (VG_POOL_NO_MEMORY; VG_NO_MEMORY_TO_GROW when reallocating,
// which also leaves *pointer null).
enum { VG_NO_MEMORY_TO_GROW = 0xDFFF06A6u }; // fatal 1702
vg_status vgmemvm(ut_context *context, void **out, size_t size);
vg_status vgmemvr(ut_context *context, void **pointer, size_t size);
vg_status vgmemvf(ut_context *context, void *block);

// ---- System layer and version query -----------------------------------------------------
// The library's name and version numbers: "HFK", 2, 1, 12, 5, 0.
void vgvq(const char **name, int16_t *major, int16_t *minor, int16_t *a, int16_t *b, int16_t *c);
// As vgvq, then the word 0 and the library's banner.
void vgvqa(const char **name, int16_t *major, int16_t *minor, int16_t *a, int16_t *b, int16_t *c, int16_t *word,
           const char **banner);

// File-name extensions by file type; 23 stands for all files.
extern const char *const svged[24];

FILE *svgbfo(const char *path, const char *mode);
int svgbbr(FILE *stream);
vg_status svgbfs(FILE *stream, long offset, int origin); // 0x9FFF0323 when seeking fails
vg_status svgbfc(FILE *stream);                          // 0x9FFF0322 when closing fails
size_t svgbfr(void *buffer, size_t size, size_t count, FILE *stream);
size_t svgbfw(const void *buffer, size_t size, size_t count, FILE *stream);
// One line: 2 at end of file or when nothing was read, 1 when the stream's error flag is set.
int svgbfg(char *buffer, int size, FILE *stream);
int svgbfp(const char *text, FILE *stream); // the stream's error flag
// Trace printf: writes at most 999 characters and returns how many it formatted (as cut).
int svgprf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The library's own name in angle brackets, "<hasquel>": the toolkit's form for an icon kept in
// this library, put in front of a symbol's icon name by programs that draw symbols themselves.
extern const char svgicdll[];
// Draws the icon named prefix + *name at (x, y) through the toolkit's named icons.
void svgicdr(graphics_context *ctx, const char *const *name, const char *prefix, int16_t x, int16_t y);

// A writable NUL-terminated path and its length (-1: not kept).
typedef struct vgu_file_name {
    char *text;
    int32_t length;
} vgu_file_name;
int svgecl(vgu_file_name *name); // cuts the text at its last dot
// Gives the records (b, then a) the extension when they have none; see system_layer.cpp.
void svgess(const char *extension, int check, vgu_file_name *a, vgu_file_name *b);
void svgest(int32_t file_type, int check, vgu_file_name *a, vgu_file_name *b);
int svgecu(vgu_file_name *name); // the text becomes its extension alone
// Sets a toolkit file dialog's filter list for its file type (the kind code its filter data
// points to: the type's display name from the "vgi" strings, then "allfile") and gives its
// file name that type's extension.
typedef struct ui_file_dialog ui_file_dialog;
void svgesf(graphics_context *ctx, ui_file_dialog *dialog);
int svgefi(void);
int shfkst(ut_context *context); // start hook: 0
int shfksh(ut_context *context); // shut-down hook: 0
int shfkreg(ut_context *context);
int shfkunreg(ut_context *context);
void svgesd(ut_context *context, void *a, void *b, void *c, void *d); // does nothing
int32_t svgitlc(graphics_context *ctx, void *a, void *b, void *c);     // 0

// ---- Clipping of lines and polygon edges ---------------------------------------------------
// A point list: the caller allocates the head through the context's allocation entry with
// used 0 and no next; the clipper fills it and appends nodes allocated the same way.
typedef struct vgu_point_node {
    int16_t x, y;
    int32_t used;
    struct vgu_point_node *next;
} vgu_point_node;
typedef struct vgu_point_node32 {
    int32_t x, y;
    int32_t used;
    struct vgu_point_node32 *next;
} vgu_point_node32;

// line_flag 1: one line, both clipped ends emitted; 0: one polygon edge (edges passed in
// order, the closing edge last), emitting what that edge contributes.
void vguwcl(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t xmin, int16_t ymin,
            int16_t xmax, int16_t ymax, vgu_point_node *head, graphics_context *ctx, int line_flag);
void vguw4c(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xmin, int32_t ymin,
            int32_t xmax, int32_t ymax, vgu_point_node32 *head, graphics_context *ctx, int line_flag);
void vguwfr(graphics_context *ctx, vgu_point_node *head);
void vguw4f(graphics_context *ctx, vgu_point_node32 *head);

// ---- Toolkit graphics state from object attributes, handles and arrow heads ------------------
// The graphic attributes of a shape as the state calls read them. Styles are stored as numbers
// and sent to the toolkit as 1 shifted left by the number.
typedef struct vgu_graphic_attributes {
    int32_t line_width; // drawing units
    int16_t rotation;   // 1/64 degree
    uint8_t edge_foreground, edge_background, edge_pattern;
    uint8_t fill_foreground, fill_background, fill_pattern;
    uint8_t line_style; // bits 0-2 dash, 3-4 cap, 5-6 join
    uint8_t second_style;
    uint8_t drawing_mode; // bits 0-2
} vgu_graphic_attributes;

// The name of a fill pattern: a number beyond the table's count is reduced modulo the count;
// the count itself selects the table's terminating entry, which has no name.
void vgpnl(graphics_context *ctx, int32_t pattern, vg_string *out);
vg_status vgureg(graphics_context *ctx, const vgu_graphic_attributes *a, const vg_rect *bounds,
                 const vg_view_transform *t);
vg_status vgurfg(graphics_context *ctx, const vgu_graphic_attributes *a, const vg_rect *bounds, int32_t unused);
vg_status vguraf(graphics_context *ctx, const vgu_graphic_attributes *a, int32_t pie, const vg_rect *bounds,
                 const vg_view_transform *t);
// Text state: the given colour value in front, the fill background behind, solid, turned by the
// rotation (the other way in a mirrored context).
vg_status vgurtg(graphics_context *ctx, const vgu_graphic_attributes *a, int32_t foreground, const vg_rect *bounds,
                 int32_t unused);
vg_status vgurre(graphics_context *ctx, const vgu_graphic_attributes *a, const vg_rect *bounds,
                 const vg_view_transform *t);
vg_status vgurrf(graphics_context *ctx, const vg_rect *bounds, const vg_view_transform *t);
// Selection handles, drawn in the toolkit's inverting mode so that drawing one again restores
// the picture; a handle that would leave the view space is not drawn.
vg_status vgurpx(graphics_context *ctx, const vg_point *p, const vg_point *half_size, const vg_view_transform *t);
vg_status vgurrx(graphics_context *ctx, const vg_rect *r, const vg_point *half_size, const vg_view_transform *t);
// Arrow head at the tip of a line: a filled triangle with wings 15 degrees either side.
vg_status vguraw(graphics_context *ctx, const vg_point *tip, const vg_point *other, const vg_view_transform *t,
                 int32_t line_width);

// ---- Resource files and named resources -------------------------------------------------------
typedef struct rem_resource_file rem_resource_file;
typedef struct ros_options ros_options;
typedef struct ros_store ros_store;
// The shape of vgvq: the product name and five numbers, of which the first two are the version.
typedef void (*vg_version_function)(const char **name, int16_t *major, int16_t *minor, int16_t *a, int16_t *b,
                                    int16_t *c);

enum {
    VG_NO_RESOURCE_FILE = 0xDFFF05DDu,    // fatal 1501: not found or not opened
    VG_NO_STRING_RESOURCE = 0x9FFF05DEu,  // error 1502
    VG_STORE_NOT_OPENED = 0x5FFF01F6u,    // warning 502: for reading
    VG_STORE_NOT_OPENED_1 = 0x5FFF01F7u,  // for access 1
    VG_STORE_NOT_OPENED_2 = 0x5FFF01F8u,  // for access 2
};

// Looks for a file of the search kind through the toolkit's product file search, the product
// being the name followed by the version digits; the length of the path written (terminator
// counted), 0 when none is found.
int32_t svgfnd(void *scratch, const char *product, const char *digits, int32_t kind, const char *file,
               void *language, int32_t unused1, int32_t unused2, char *path, int32_t size);
vg_status vgprfo(graphics_context *ctx, const char *file, rem_resource_file **out, vg_version_function version);
// What vgprfo would answer for the file, 0 or VG_NO_RESOURCE_FILE, with nothing left open: a
// look for the file reads its header alone.
vg_status vg_resource_file_opens(graphics_context *ctx, const char *file, vg_version_function version);
// A string resource, from an open resource file that has it or else from the named file (opened
// and closed here); the text is the resource manager's, freed with remcfr.
vg_status vgusgr(graphics_context *ctx, const char *file, const char *name, vg_version_function version,
                 vg_string *out);
vg_status vgusgrs(graphics_context *ctx, const char *file, const char *const *names, int32_t count,
                  vg_version_function version, vg_string *out);
vg_status vgprto(graphics_context *ctx, const char *path, ros_store **out, ros_options *request, uint8_t access);

// ---- Object-tree traversal, selection and hit testing --------------------------------------
// A depth-first walk of a tree of groups. The filter decides whether the action sees an object;
// the action may stop the whole walk. Order 1 offers a group before its members, 2 after them,
// any other value never. A group with flag bit 0 is a leaf and is not entered.
typedef vg_status (*vgu_filter)(graphics_context *ctx, void *object, void *filter_data, int *accept);
typedef vg_status (*vgu_action)(graphics_context *ctx, void *object, void *action_data, void *result_slot,
                                int *stop);
// A cell of a collected list: the next cell and the object's link (a handle in handle mode).
typedef struct vgu_selection_cell {
    struct vgu_selection_cell *next;
    void *object;
} vgu_selection_cell;

vg_status vgutef(graphics_context *ctx, void *root, vgu_filter filter, vgu_action action, void *filter_data,
                 void *action_data, void *result_slot, uint8_t order);
vg_status vguteb(graphics_context *ctx, void *root, vgu_filter filter, vgu_action action, void *filter_data,
                 void *action_data, void *result_slot, uint8_t order);
vg_status vgutft(graphics_context *ctx, void *root, void **out, vgu_filter filter, void *filter_data, uint8_t order);
vg_status vgutlt(graphics_context *ctx, void *root, void **out, vgu_filter filter, void *filter_data, uint8_t order);
vg_status vgutat(graphics_context *ctx, void *root, vgu_selection_cell **list, vgu_filter filter, void *filter_data,
                 uint8_t order);
vg_status vgutsc(graphics_context *ctx, void *root, int32_t *count, uint8_t order);
vg_status vgutfs(graphics_context *ctx, void *root, void **out, uint8_t order);
vg_status vgutls(graphics_context *ctx, void *root, void **out, uint8_t order);
// A new array of the selected objects' links; the caller frees it through the context.
vg_status vgutas(graphics_context *ctx, void *root, void ***array, uint32_t *count, uint8_t order);
vg_status vgutcb(graphics_context *ctx, void *root, vg_rect *box, uint8_t order);
vg_status vgutci(graphics_context *ctx, void *root, vg_rect *box, uint8_t order);
vg_status vgutsp(graphics_context *ctx, void *root, void **parent, uint8_t *same_parent);
vg_status vguthb(graphics_context *ctx, void *object, const vg_point *point, const void *hit_data, vg_rect *box);
vg_status vgutcs(graphics_context *ctx, void *root, int32_t *flag);
// The building blocks: filters of selected objects (vgutss also asks the class's query slot),
// actions that take the first object, collect, count, flag, or merge a box (inner or outer).
vg_status vgutsl(graphics_context *ctx, void *object, void *filter_data, int *accept);
vg_status vgutss(graphics_context *ctx, void *object, void *filter_data, int *accept);
vg_status vgutpo(graphics_context *ctx, void *object, void *action_data, void *result_slot, int *stop);
vg_status vgutps(graphics_context *ctx, void *object, void *action_data, void *result_slot, int *stop);
vg_status vgutpc(graphics_context *ctx, void *object, void *action_data, void *result_slot, int *stop);
vg_status vgutmt(graphics_context *ctx, void *object, void *action_data, void *result_slot, int *stop);
vg_status vgutib(graphics_context *ctx, void *object, void *action_data, void *result_slot, int *stop);
vg_status vgutmb(graphics_context *ctx, void *object, void *action_data, void *result_slot, int *stop);
vg_status vgutcp(void);
vg_status vgutcr(int32_t *a, int32_t *b);

// ---- Object links, group checks and member lookup ---------------------------------------------
// The record behind an object's dependencies field: the objects that depend on it, the objects
// it depends on, its update callback (the class's dependency slot when null) and the callback's
// data, which the record owns.
typedef struct vgu_link_record {
    void **dependents;
    void **references;
    vgu_update_slot update;
    void *update_data;
    int32_t dependents_count;
    int32_t references_count;
} vgu_link_record;
// What the group checks learn of a selection: how many objects share the group as parent,
// whether all did, and whether exactly one group was among them.
typedef struct vgu_group_tally {
    int32_t count;
    uint8_t same_parent;
    uint8_t one_group_seen;
    void *group;
} vgu_group_tally;
enum { VG_NO_SUCH_MEMBER = 0x5FFF0193u }; // warning 403

vg_status vgudpa(graphics_context *ctx, void *a, void *b, void *update_data, vgu_update_slot update);
vg_status vgudpd(graphics_context *ctx, void *a, void *b);
vg_status vgudfn(graphics_context *ctx, void *object);
vg_status vgudfi(graphics_context *ctx, void *object, uint8_t reason);
vg_status vgudcr(graphics_context *ctx, void *object, vg_rect *rect);
// Visit functions for the walker: the parent group as action data, the tally as result slot.
vg_status vguggi(graphics_context *ctx, void *object, void *group, void *tally, int *stop);
vg_status vgugge(graphics_context *ctx, void *object, void *group, void *tally, int *stop);
vg_status vgugfn(graphics_context *ctx, void *group, const vg_string *name, int32_t *index);

// ---- Drawing transfer package ----------------------------------------------------------------
// A drawing handed to another program of the process: the object tree copied into a block pool
// of 64000-byte blocks (handle mode; the root at offset 8 of the first block, after a leading
// allocation that keeps objects off handle 0) and each image of the sender's image table as
// TIFF bytes in a chain of chunks of 64000 bytes (the last one shorter).
typedef struct vgu_transfer_chunk {
    uint32_t zero;
    struct vgu_transfer_chunk *next;
    uint8_t *data;
} vgu_transfer_chunk;
typedef struct vgu_transfer_image {
    vgu_transfer_chunk *first; // null, with size 0, for an empty slot of the image table
    uint32_t size;
    uint32_t chunk_size; // always 64000
} vgu_transfer_image;

enum {
    VG_TRANSFER_CHUNK = 64000,
    VG_NO_TIFF_WRITER = 0x9FFF03E9u, // error 1001: no memory segment or TIFF writer
};

// Packs the tree under root and the images of the table (written with the compression code
// where TIFF supports it for the image's kind). *pool is given out before anything can fail;
// the caller releases the package with vgutifr whatever the result.
vg_status vgutipk(graphics_context *ctx, void *root, const vgu_image_table *images, uint16_t compression,
                  vgu_pool **pool, vgu_transfer_image **image_array, int32_t *word);
void vgutifr(graphics_context *ctx, vgu_pool *pool, vgu_transfer_image *image_array, uint16_t image_count,
             int32_t unused);

// ---- Observer manager -------------------------------------------------------------------------
// Observed objects of registered classes, and observers whose callbacks hear of events on them.
// One manager per toolkit context block (its observers slot), counted by zomst and zomsh.
// Callbacks run inside the manager's calls; one may remove its own observation.
typedef struct zom_link zom_link;
typedef zom_link *zom_observer; // an observer's chain of links; the handle is its address

typedef struct zom_start {
    uint32_t flags; // bit 0: the allocator below is given
    void *user_data;
    void *(*allocate)(void *user_data, size_t size);
    void *(*reallocate)(void *user_data, void *block, size_t size);
    void (*release)(void *user_data, void *block);
} zom_start;

typedef struct zom_class_definition {
    uint32_t mask; // 0x01 create, 0x02 destroy, 0x04 class start, 0x08 class end, 0x10 size
    uint16_t (*create)(ut_context *context, void *object, void *argument); // non-zero refuses
    void (*destroy)(ut_context *context, void *object);
    uint16_t (*class_start)(ut_context *context); // non-zero refuses the class
    void (*class_end)(ut_context *context);
    uint32_t object_size; // counting the first word as 4 bytes; 4 when not given
} zom_class_definition;
typedef struct zom_class zom_class;

// Kind 1: an observation was added; 2: one was removed or its object is being destroyed; the
// kinds of notifications, and any words after the fourth, are the caller's.
typedef struct zom_event {
    uint32_t kind;
    void *object;
    uint32_t event_code;
    zom_observer *observer;
} zom_event;
typedef void (*zom_callback)(ut_context *context, zom_event *event, void *data);
typedef void (*zom_unobserved)(ut_context *context, void *object, void *data);

// An observed object's first word points to the manager's record of it; the caller's bytes
// follow that word (at the size of a pointer).
uint16_t zomst(ut_context *context, const zom_start *start);
uint16_t zomsh(ut_context *context);
zom_class *zomclr(ut_context *context, const zom_class_definition *definition);
void *zomnew(ut_context *context, zom_class *cls, void *argument, zom_unobserved unobserved, void *unobserved_data);
void zomdsp(ut_context *context, void *object);
zom_observer *zomocr(ut_context *context);
void zomods(ut_context *context, zom_observer *observer);
uint16_t zomobs(ut_context *context, void *object, uint32_t event_code, zom_observer *observer,
                zom_callback callback, void *data);
void zomuob(ut_context *context, void *object, uint32_t event_code, zom_observer *observer);
void zomntf(ut_context *context, void *object, uint32_t event_code, zom_event *event);
// The class's data block with the key, made zero-filled on first use; its first word points to
// the manager's key cell, the caller's bytes follow it.
void *zomiad(ut_context *context, zom_class *cls, uint16_t key, uint32_t size);
void *zomigt(ut_context *context, void *object, uint16_t key);

#ifdef __cplusplus
}
#endif
