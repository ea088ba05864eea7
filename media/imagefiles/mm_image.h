// The image library: a registry of image-file format handlers (TIFF, JFIF, BMP, PCX, PICT,
// GIF, CALS, Sun raster, QNDL, Photo CD) that turn stored files into image sources of the
// toolkit's image layer and image sinks into stored files, plus bilevel bitmap operations.
//
// Entry points: mmoist / mmoisd (start, shut down), mmoifrg (register), mmoiffg / mmoiftc
// (descriptor copies), mmoisid (identify), mmoisc (read), mmoikc (write), mmoikck (can write),
// mmoistg / mmoikts / mmoiktg / mmoitf (properties), mmoiqv (version), mmbo* (bitmaps).
#pragma once

#include <stdint.h>

#include "mm_codec.h"
#include "mm_segment.h"
#include "mm_stream.h"
#include "ui_image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Validity bits of an image format descriptor.
enum {
    MMOI_FD_VALID = 1,
    MMOI_FD_CODE = 2,
    MMOI_FD_PROPERTIES = 4,
    MMOI_FD_READ = 8,
    MMOI_FD_WRITE = 16,
    MMOI_FD_HEADER = 32,
    MMOI_FD_EXTENSION = 64,
};

typedef struct mmoi_read_request mmoi_read_request;
typedef struct mmoi_write_request mmoi_write_request;
typedef struct mmoi_property_record mmoi_property_record;

typedef ui_image_source *(*mmoi_read_callback)(ut_context *context, const mmoi_read_request *request);
typedef int (*mmoi_identify_callback)(ut_context *context, const mmoi_read_request *request);
typedef ui_image_sink *(*mmoi_write_callback)(ut_context *context, const mmoi_write_request *request);
typedef int (*mmoi_property_callback)(ut_context *context, ui_image_sink *sink, mmoi_property_record *record);

typedef struct mmoi_format_descriptor {
    uint32_t mask;
    char code[5];
    char name[259];
    uint32_t properties;
    char header_code[5];
    char extension[7];
    mmoi_read_callback read;
    mmoi_identify_callback identify;
    uint32_t read_flags;
    mmoi_write_callback write;
    mmoi_property_callback set_properties;
    mmoi_property_callback get_properties;
    uint16_t compression_count;
    const char *compressions; // compression_count four-character codes, end to end
    uint32_t pixel_kinds;
    uint32_t write_flags;
} mmoi_format_descriptor;

typedef struct mmoi_format_table {
    uint16_t count;
    mmoi_format_descriptor *entries;
} mmoi_format_table;

enum {
    MMOI_RQ_VALID = 1,
    MMOI_RQ_CODE = 2,
    MMOI_RQ_IMAGE = 4,   // read: image number
    MMOI_RQ_CACHE = 8,   // read: cache flag
    MMOI_RQ_PHOTOCD = 16,
    MMOI_WQ_CODEC = 4,
    MMOI_WQ_KIND = 8,
    MMOI_WQ_QUALITY = 32,
};

struct mmoi_read_request {
    uint32_t mask;
    mmrp_descriptor storage;
    char code[5];
    int32_t image;
    int32_t cache;
    int32_t photo_cd_resolution;
};

struct mmoi_write_request {
    uint32_t mask;
    mmrp_descriptor storage;
    char code[5];
    uint16_t codec;
    int32_t kind;
    uint8_t quality;
};

enum {
    MMOI_PR_COMMENT = 1,
    MMOI_PR_RESOLUTION = 2,
    MMOI_PR_UNSUPPORTED = 4,
};

struct mmoi_property_record {
    uint32_t mask;
    char *comment;
    int32_t comment_length;
    uint32_t comment_number;
    uint16_t unit;
    uint16_t horizontal;
    uint16_t vertical;
};

enum { MMOI_ST_SEGMENT_PARAMETERS = 1 };

typedef struct mmoi_start_record {
    uint32_t mask;
    const mmmm_segment_parameters *segment_parameters;
} mmoi_start_record;

typedef struct mmoi_attributes {
    uint32_t mask;
    const mmmm_segment_parameters *segment_parameters;
} mmoi_attributes;

int mmoist(ut_context *context, const mmoi_start_record *start);
void mmoisd(ut_context *context);
int mmoig(ut_context *context, mmoi_attributes *record);
void mmoif(ut_context *context, mmoi_attributes *record);
int mmoifrg(ut_context *context, const mmoi_format_descriptor *descriptor);
int mmoiffg(ut_context *context, const char *code, mmoi_format_descriptor *descriptor);
void mmoifff(ut_context *context, mmoi_format_descriptor *descriptor);
mmoi_format_table *mmoiftc(ut_context *context, uint32_t mask);
void mmoiftd(ut_context *context, mmoi_format_table *table);
int mmoisid(ut_context *context, const mmoi_read_request *request, char *code);
ui_image_source *mmoisc(ut_context *context, const mmoi_read_request *request);
ui_image_sink *mmoikc(ut_context *context, const mmoi_write_request *request);
int mmoikck(ut_context *context, const char *code, uint32_t kind, uint16_t codec);
// The exact length of the TIFF file the writer makes of an uncompressed image of a toolkit
// kind and size, so that its place can be laid out before it is written; 0 for a kind or
// size it cannot tell.
uint32_t mmoizTiffPlainLength(int32_t kind, int32_t width, int32_t height);
int mmoistg(ut_context *context, ui_image_source *source, mmoi_property_record *record);
int mmoikts(ut_context *context, ui_image_sink *sink, mmoi_property_record *record);
int mmoiktg(ut_context *context, ui_image_sink *sink, mmoi_property_record *record);
void mmoitf(ut_context *context, mmoi_property_record *record);
void mmoiqv(ut_context *context, uint16_t *v1, uint16_t *v2, uint16_t *v3, uint16_t *v4, uint16_t *v5,
            uint16_t *v6);

// Bilevel bitmap operations. Flags: 1 rectangle A given, 2 rectangle B given, 8 the output
// takes B's size, 16 the smaller of both sizes.
enum {
    MMBO_RECT_A = 1,
    MMBO_RECT_B = 2,
    MMBO_SIZE_B = 8,
    MMBO_SIZE_SMALLER = 16,
};

// Fills a toolkit palette (made when *map is null) with colours for showing an image on the
// current surface: 0, 100 for an unknown mode with an image, 12, or a toolkit or image-layer
// status.
typedef struct ui_palette ui_palette;
int mmclnct(ut_context *context, ui_image_source *image, int32_t mode, ui_palette **map,
            int32_t percentage);

int mmboadd(ut_context *context, ui_image_source *a, ui_image_source *b, const ui_image_rect *rect_a,
            const ui_image_rect *rect_b, uint32_t flags, ui_image_sink **sink);
int mmbosub(ut_context *context, ui_image_source *a, ui_image_source *b, const ui_image_rect *rect_a,
            const ui_image_rect *rect_b, uint32_t flags, ui_image_sink **sink);
int mmboand(ut_context *context, ui_image_source *a, ui_image_source *b, const ui_image_rect *rect_a,
            const ui_image_rect *rect_b, uint32_t flags, ui_image_sink **sink);
int mmboxor(ut_context *context, ui_image_source *a, ui_image_source *b, const ui_image_rect *rect_a,
            const ui_image_rect *rect_b, uint32_t flags, ui_image_sink **sink);
int mmbocmp(ut_context *context, ui_image_source *source, const ui_image_rect *rect, uint32_t flags,
            ui_image_sink **sink);

#ifdef __cplusplus
}
#endif
