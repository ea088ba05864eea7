// The image layer: colour tables with their inverse colour maps, image sources and sinks,
// the copy that moves pixels between them (clipping, scaling, conversion, dithering) and the
// colour quantiser. The layer holds no image; every transfer runs from a source to a sink.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// Status codes of the layer. Callbacks of sources and sinks pass their own codes through.
enum {
    UI_IM_OK = 0,
    UI_IM_FAILURE = 1,      // missing callback, wrong state, argument out of range, pipeline failure
    UI_IM_CANNOT_SET = 4,   // a description names a group of fields the call cannot set
    UI_IM_BAD_FORMAT = 7,   // depths or colour table do not fit the pixel kind
    UI_IM_BAD_VALUE = 8,    // unknown kind or method, size below 1, more than 256 colours
    UI_IM_NO_MEMORY = UT_STATUS_NO_MEMORY, // process heap exhausted (also the allocate entry in uiimqg)
    UI_IM_ALLOC_FAILED = 13,// the allocate entry of the layer record failed (uictg)
    UI_IM_NO_SOURCE = UT_STATUS_BAD_ARGUMENT, // no source given to uiimsg
};

// Pixel kinds.
enum {
    UI_IM_GREY = 1,
    UI_IM_RGB = 2,
    UI_IM_BILEVEL = 3,
    UI_IM_INDEXED = 4,
    UI_IM_INDEXED_GREY = 101,
};

// ---- Layer start-up ----

typedef void *(*ui_image_alloc_fn)(void *client_data, size_t size);
typedef void *(*ui_image_realloc_fn)(void *client_data, void *block, size_t size);
typedef void (*ui_image_free_fn)(void *client_data, void *block);

enum { UI_IMLST_ALLOCATOR = 0x1 };

typedef struct ui_image_layer_start {
    uint32_t mask;
    void *client_data;
    ui_image_alloc_fn allocate;
    ui_image_realloc_fn reallocate;
    ui_image_free_fn free;
} ui_image_layer_start;

// Starts the layer in slot 15 (or counts one more user): 0, 1 from the memory manager, 12.
int uiimlst(ut_context *context, const ui_image_layer_start *start);
// Removes one user; the last one frees the record and shuts the memory manager down.
void uiimlsh(ut_context *context);

// ---- Colour tables ----

enum {
    UI_CT_COLOUR = 0x1,         // flags: a colour table (clear: grey table)
    UI_CT_DITHER_READY = 0x2,   // flags: the ordered-dither tables are prepared
};

typedef struct ui_colour_table {
    uint8_t *entries;        // colour: 4 bytes an entry (r, g, b, unused); grey: 1 byte an entry
    uint8_t *inverse_map;    // colour: 4,096 cells; grey: 256 cells
    uint8_t *colour_dither;  // 2 x 4,096 x 2 indices, or none
    uint8_t *grey_dither;    // 2 x 256 x 2 indices, or none
    uint8_t flags;
    int32_t count;
    int32_t identity;
    int32_t map_built;
    ut_context *context;
} ui_colour_table;

enum { UI_CD_COLOURS = 0x1 };

// A palette with 16-bit channels: count groups of red, green, blue.
typedef struct ui_colour_desc {
    uint32_t mask;
    int32_t count;
    uint16_t *colours;
} ui_colour_desc;

ui_colour_table *uictc(ut_context *context, const ui_colour_desc *desc);
int uicts(ut_context *context, ui_colour_table *table, const ui_colour_desc *desc);
int uictd(ut_context *context, ui_colour_table *table);
int uictg(ut_context *context, ui_colour_table *table, ui_colour_desc *desc);
void uictf(ut_context *context, ui_colour_desc *desc);
void uictu(ut_context *context, ui_colour_desc *desc);
ui_colour_table *uictcp(ut_context *context, ui_colour_table *table);

ui_colour_table *uzimLutCreate8(ut_context *context, const uint8_t *reds, const uint8_t *greens,
                                const uint8_t *blues, const uint8_t *slots, int32_t count,
                                int32_t size, int32_t colour_flag);
int uzimLut8CreateILookup(ui_colour_table *table);
void uzimLutDestroy(ut_context *context, ui_colour_table *table);
int uzimLutPrepareDither(ut_context *context, ui_colour_table *table);

// ---- Image format, rectangles ----

enum {
    UI_IMF_SIZE = 0x1,
    UI_IMF_KIND = 0x2,
    UI_IMF_DEPTHS = 0x4,
    UI_IMF_COUNT = 0x8,
    UI_IMF_TABLE = 0x10,
};

typedef struct ui_image_format {
    uint32_t mask;
    int16_t width, height;
    int32_t kind;
    uint16_t red_bits, green_bits, blue_bits, pixel_bits;
    int32_t colour_count;
    ui_colour_table *colour_table;
} ui_image_format;

// Width and height both -1 mean an unbounded rectangle.
typedef struct ui_image_rect {
    int16_t x, y, width, height;
} ui_image_rect;

typedef struct ui_image_point {
    int16_t x, y;
} ui_image_point;

// ---- Tags and device records ----

// The tag records keep the layout of the toolkit's image-tags format; the layer only passes
// the array from a source to a sink. One entry of an image property list: a group (the tag id:
// 1 the resolution, 2 the comment), a value type (1 bytes, 2 text, 3 16-bit numbers, 4
// 32-bit numbers, 5 rationals of two 32-bit numbers), an element count and the values, every
// number stored big-endian.
struct ui_image_tag {
    uint16_t group;
    int32_t type;
    int32_t count;
    void *value;
};

typedef struct ui_image_tags {
    uint32_t format;
    int32_t count;
    struct ui_image_tag *tags;
} ui_image_tags;

typedef struct ui_image_source_device {
    uint32_t mask;            // 0x1 device context, 0x2 bits, 0x4 bitmap header
    void *device_context;
    void *bits;
    void *header;
} ui_image_source_device;

typedef struct ui_image_sink_device {
    uint32_t mask;            // 0x1 device context
    void *device_context;
} ui_image_sink_device;

// ---- Sources ----

enum {
    UI_IMS_OPEN = 0x1,
    UI_IMS_START = 0x2,
    UI_IMS_BEGIN_REGION = 0x4,
    UI_IMS_READ_ROW = 0x8,
    UI_IMS_END = 0x10,
    UI_IMS_DESCRIBE = 0x20,
    UI_IMS_DESTROY = 0x40,
    UI_IMS_TAGS = 0x80,
    UI_IMS_CLIENT = 0x100,
    UI_IMS_SIZE = 0x200,
    UI_IMS_KIND = 0x400,
    UI_IMS_NEGOTIATE = 0x800,
    UI_IMS_RESTRICT = 0x1000,
    UI_IMS_DEPTHS = 0x2000,
    UI_IMS_TABLE = 0x4000,
    UI_IMS_DEVICE = 0x8000,
    UI_IMS_START_ROWS = 0x10000,
};

typedef struct ui_image_source_desc {
    uint32_t mask;
    int (*open)(void *client);
    int (*start)(void *client, ui_image_format *format);
    int (*begin_region)(const ui_image_rect *rect, void *client);
    int (*read_row)(uint8_t *row, void *client);
    int (*end)(void *client);
    int (*describe)(void *client, ui_image_format *format);
    void (*destroy)(void *client);
    int (*get_tags)(ui_image_tags *tags, void *client);
    int (*free_tags)(ui_image_tags *tags, void *client);
    void *client_data;
    int16_t width, height;
    int32_t kind;
    int (*negotiate)(const ui_image_format *sink_format, void *client, ui_image_format *format);
    int (*restrict_request)(void *client, ui_image_format *request);
    uint16_t red_bits, green_bits, blue_bits, pixel_bits;
    ui_colour_table *colour_table;
    int (*device)(void *client, ui_image_source_device *device);
    int (*start_rows)(void *client);
} ui_image_source_desc;

typedef struct ui_image_source ui_image_source;

ui_image_source *uiimsc(ut_context *context, const ui_image_source_desc *desc);
void uiimsd(ut_context *context, ui_image_source *source);
int uiimsg(ut_context *context, ui_image_source *source, ui_image_source_desc *desc);
int uiimss(ut_context *context, ui_image_source *source, const ui_image_source_desc *desc);
void uiimsf(ut_context *context, ui_image_source_desc *desc);
int uiimsu(ut_context *context, ui_image_source *source, ui_image_format *request);
int uiimst(ut_context *context, ui_image_source *source, ui_image_format *format);
int uiimsin(ut_context *context, ui_image_source *source, const ui_image_format *sink_format,
            ui_image_format *format);
int uiimsi(ut_context *context, ui_image_source *source, ui_image_tags *tags);
int uiimsgn(ut_context *context, ui_image_source *source, ui_image_source_device *device);
int uiimsl(ut_context *context, ui_image_source *source, const ui_image_rect *rect);
int uiimssi(ut_context *context, ui_image_source *source);
int uiimsb(ut_context *context, ui_image_source *source, uint8_t *row);
int uiimsr(ut_context *context, ui_image_source *source, ui_image_tags *tags);
int uiimsn(ut_context *context, ui_image_source *source);

// ---- Sinks ----

enum {
    UI_IMK_OPEN = 0x1,
    UI_IMK_START = 0x2,
    UI_IMK_WRITE_ROW = 0x4,
    UI_IMK_END = 0x8,
    UI_IMK_DESTROY = 0x10,
    UI_IMK_PUT_TAGS = 0x20,
    UI_IMK_CLIENT = 0x40,
    UI_IMK_NEGOTIATE = 0x80,
    UI_IMK_RESTRICT = 0x100,
    UI_IMK_BOUNDS = 0x200,
    UI_IMK_DEVICE = 0x400,
    UI_IMK_START_ROWS = 0x800,
};

typedef struct ui_image_sink_desc {
    uint32_t mask;
    int (*open)(void *client);
    int (*start)(const ui_image_point *origin, ui_image_format *format, void *client);
    int (*write_row)(uint8_t *row, void *client);
    int (*end)(void *client);
    void (*destroy)(void *client);
    int (*put_tags)(ui_image_tags *tags, void *client);
    void *client_data;
    int (*negotiate)(const ui_image_format *source_format, void *client, ui_image_format *format);
    int (*restrict_request)(void *client, ui_image_format *request);
    int (*bounds)(ui_image_rect *rect, void *client);
    int (*device)(void *client, ui_image_sink_device *device);
    int (*start_rows)(void *client);
} ui_image_sink_desc;

typedef struct ui_image_sink ui_image_sink;

ui_image_sink *uiimkc(ut_context *context, const ui_image_sink_desc *desc);
void uiimkd(ut_context *context, ui_image_sink *sink);
int uiimkg(ut_context *context, ui_image_sink *sink, ui_image_sink_desc *desc);
int uiimks(ut_context *context, ui_image_sink *sink, const ui_image_sink_desc *desc);
void uiimkf(ut_context *context, ui_image_sink_desc *desc);
int uiimku(ut_context *context, ui_image_sink *sink, ui_image_format *request);
int uiimkl(ut_context *context, ui_image_sink *sink, ui_image_rect *rect);
int uiimkt(ut_context *context, ui_image_sink *sink, const ui_image_point *origin,
           ui_image_format *format);
int uiimkin(ut_context *context, ui_image_sink *sink, const ui_image_format *source_format,
            ui_image_format *format);
int uiimki(ut_context *context, ui_image_sink *sink, ui_image_tags *tags);
int uiimkgn(ut_context *context, ui_image_sink *sink, ui_image_sink_device *device);
int uiimksi(ut_context *context, ui_image_sink *sink);
int uiimko(ut_context *context, ui_image_sink *sink, uint8_t *row);
int uiimkn(ut_context *context, ui_image_sink *sink);

// ---- Copy ----

enum {
    UI_CPO_MODE = 0x1,
    UI_CPO_GREY = 0x2,
    UI_CPO_DITHER = 0x4,
};

// Mode 1: nearest sampling, ordered dithering. Mode 2: box averaging, error diffusion (to a
// palette carried to the right only). Mode 3: as 2 with two-dimensional palette diffusion.
typedef struct ui_image_copy_options {
    uint32_t mask;
    int32_t mode;
    int32_t grey;
    int32_t dither;
} ui_image_copy_options;

int uiimcp(ut_context *context, ui_image_sink *sink, ui_image_source *source,
           const ui_image_copy_options *options, const ui_image_rect *source_rect,
           const ui_image_rect *destination_rect);
int uiimcpz_Copy(ut_context *context, ui_image_sink *sink, ui_image_source *source,
                 const ui_image_copy_options *options, const ui_image_rect *source_rect,
                 const ui_image_rect *destination_rect, int32_t *nothing_copied, int32_t reserved);

// ---- Colour quantiser ----

enum {
    UI_IMQ_METHOD = 0x1,
    UI_IMQ_MAX_COLOURS = 0x2,
    UI_IMQ_PALETTE = 0x4,
};

enum {
    UI_IMQ_POPULARITY = 0,
    UI_IMQ_MEDIAN_CUT = 1,
    UI_IMQ_OCTREE = 2,
};

typedef struct ui_quantiser_desc {
    uint32_t mask;
    int32_t method;
    int32_t max_colours;
    ui_colour_desc *palette;
} ui_quantiser_desc;

ui_image_sink *uiimqc(ut_context *context, const ui_quantiser_desc *desc);
void uiimqd(ut_context *context, ui_image_sink *sink);
int uiimqs(ut_context *context, ui_image_sink *sink, const ui_quantiser_desc *desc);
int uiimqg(ut_context *context, ui_image_sink *sink, ui_quantiser_desc *desc);
void uiimqf(ut_context *context, ui_quantiser_desc *desc);
void uiimqu(ut_context *context, ui_quantiser_desc *desc);

#ifdef __cplusplus
}
#endif
