// The graphics library's interchange code (hasquel): the big-endian byte streams (vgub) through
// which every CGM file is read and written, and the reader's value getters for the binary
// encoding of ISO/IEC 8632-3 (vgbg). Every call returns a graphics status word.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "hasquel.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Byte streams ---------------------------------------------------------------------------
// A whole file held in memory as a chain of 64000-byte blocks: a read stream loads the file at
// open, a write stream collects the bytes and writes them only at close.
enum { VGUB_BLOCK_SIZE = 64000 };

typedef struct vgub_block {
    struct vgub_block *next;
    uint8_t *data; // VGUB_BLOCK_SIZE bytes
} vgub_block;

typedef struct vgub_stream {
    graphics_context *context;
    FILE *file;
    uint8_t mode; // nonzero: read stream
    uint32_t length;
    vgub_block *current;
    int32_t position;
    vgub_block *first;
    // A write stream goes to a temporary file beside its destination, which replaces the
    // destination only when every byte is written and the file closed.
    char *destination;
    char *temporary;
} vgub_stream;

enum {
    VGUB_NO_READ_FILE = 0x5FFF01F6u,
    VGUB_NO_WRITE_FILE = 0x5FFF01F7u,
    VGUB_CLOSE_FAILED = 0x9FFF0322u,
    VGUB_BAD_SEEK = 0x9FFF0323u,
    VGUB_END_OF_DATA = 0x5FFF0326u,
};

vg_status vgubop(graphics_context *ctx, vgub_stream **stream, const char *path, uint8_t mode);
vg_status vgubcl(vgub_stream *stream);
vg_status vgubsk(vgub_stream *stream, int32_t delta);
vg_status vgubal(vgub_stream *stream);
vg_status vgubgu1(vgub_stream *stream, uint8_t *value);
vg_status vgubgu2(vgub_stream *stream, uint16_t *value);
vg_status vgubgu3(vgub_stream *stream, uint32_t *value);
vg_status vgubgu4(vgub_stream *stream, uint32_t *value);
vg_status vgubgs1(vgub_stream *stream, int8_t *value);
vg_status vgubgs2(vgub_stream *stream, int16_t *value);
vg_status vgubgs3(vgub_stream *stream, int32_t *value);
vg_status vgubgs4(vgub_stream *stream, int32_t *value);
vg_status vgubgst(vgub_stream *stream, uint32_t unused, uint8_t **buffer, uint32_t count);
vg_status vgubpu1(vgub_stream *stream, uint32_t value);
vg_status vgubpu2(vgub_stream *stream, uint32_t value);
vg_status vgubpu3(vgub_stream *stream, uint32_t value);
vg_status vgubpu4(vgub_stream *stream, uint32_t value);
vg_status vgubps1(vgub_stream *stream, int32_t value);
vg_status vgubps2(vgub_stream *stream, int32_t value);
vg_status vgubps3(vgub_stream *stream, int32_t value);
vg_status vgubps4(vgub_stream *stream, int32_t value);
vg_status vgubpst(vgub_stream *stream, uint32_t unused, const uint8_t *text, uint32_t count);
// Closes a write stream without writing it: the destination stays as it was.
void vgubdi(vgub_stream *stream);

// ---- CGM binary encoding: the reader's precisions and value getters -------------------------
enum {
    VGB_DATA_ENDED = 0x9FFF02BFu,       // the data ended inside an element, or the file is empty
    VGB_BAD_PRECISION = 0x9FFF02C0u,    // an integer width other than 1 to 4 octets, or a real precision
    VGB_NOT_A_NUMBER = 0x9FFF02C6u,     // a floating-point real is not a number
    VGB_NOT_A_METAFILE = 0x9FFF02BDu,   // the first element is not BEGIN METAFILE or another class 0
    VGB_UNKNOWN_ELEMENT = 0x9FFF02BEu,  // skipped
    VGB_BAD_TEXT_ALIGNMENT = 0x9FFF02CDu,  // TEXT ALIGNMENT out of range
    VGB_BAD_CHARACTER_HEIGHT = 0x9FFF02CEu, // CHARACTER HEIGHT not positive
    VGB_EMPTY_VDC_EXTENT = 0x9FFF02CFu, // a VDC EXTENT without width or height, refused
};

// The precisions and ranges of the reader state that the getters read, with their start
// values set by vgb_encoding_defaults. Widths of integers are octets, of reals bits.
typedef struct vgb_encoding {
    uint8_t vdc_type;            // 0 integer, 1 real
    uint8_t integer_precision;   // octets
    uint8_t real_form;           // 1 fixed, 0 floating
    uint8_t real_whole_width;    // bits: whole part or exponent
    uint8_t real_fraction_width; // bits
    uint8_t index_precision;
    uint8_t colour_precision;
    uint8_t colour_index_precision;
    uint8_t vdc_integer_precision;
    uint8_t vdc_real_form, vdc_real_whole_width, vdc_real_fraction_width;
    int32_t red_range, green_range, blue_range; // maximum minus minimum of COLOUR VALUE EXTENT
    double scale;                               // drawing units per VDC unit
} vgb_encoding;

// The 24-byte toolkit colour record of a colour table: the kind word (2: RGB valid) and the
// 16-bit components.
typedef struct vgb_colour {
    int32_t kind;
    uint16_t red, green, blue, pad;
    int32_t reserved[3];
} vgb_colour;

void vgb_encoding_defaults(vgb_encoding *encoding);
vg_status vgbgi(vgub_stream *stream, uint8_t octets, int32_t *value);
vg_status vgbgu(vgub_stream *stream, uint8_t octets, uint32_t *value);
// A real of the given form (1 fixed, 0 floating) and widths in bits.
vg_status vgbgr(vgub_stream *stream, uint8_t form, uint8_t whole, uint8_t fraction, double *value);
// The triple of REAL PRECISION or VDC REAL PRECISION, read at the integer precision; the
// precision changes only when the triple is one of the four supported ones.
vg_status vgbgrp(vgub_stream *stream, const vgb_encoding *encoding, uint8_t *form, uint8_t *whole,
                 uint8_t *fraction);
// A string into a new buffer allocated through the context (no terminating zero; none for an
// empty string).
vg_status vgbgstr(vgub_stream *stream, char **text, uint32_t *length);
vg_status vgbgco(vgub_stream *stream, const vgb_encoding *encoding, vgb_colour *colour);
// A VDC value; as_length non-zero gives it multiplied by the scale and truncated toward zero.
vg_status vgbgvdc(vgub_stream *stream, const vgb_encoding *encoding, int as_length, double *value);

// ---- The reader ----------------------------------------------------------------------------
typedef struct vg_context vg_context;

// Reads the metafile at `path` into one group named "CGM Layer" per picture, mapped onto the
// target extent (width, height in drawing units), and a colour table with the metafile's
// colours placed in it. The caller owns the layer array, the groups and the colour table and
// frees them through the context. 0 for a clean read or one that met only warnings; otherwise
// the merged error, with the layers built so far still handed out unless it is fatal.
vg_status vgbi(vg_context *ctx, const char *path, const int32_t extent[2], vg_object ***layers,
               int32_t *layer_count, vgb_colour **colours, uint16_t *colour_count);

// ---- The writer ----------------------------------------------------------------------------
enum {
    VGBX_UNKNOWN_COLOUR = 0xDFFF070Bu,   // a colour index that the picture's colour table does not hold
    VGBX_UNKNOWN_FACE = 0xDFFF0714u,     // a run's face that the picture's font list does not hold
    VGBX_TOO_MANY_COLOURS = 0xDFFF0715u, // the drawing uses more than the 255 colours a picture holds
    VGBX_TOO_MANY_FACES = 0xDFFF0716u,   // the drawing uses more than the 255 faces a picture holds
};

// Writes the drawing under `root` as a metafile of one picture on a page of page[0] by page[1]
// whole inches (centimetres when unit_flag is 1), with VDC of 16 or 32 bits. The file at `path`
// is replaced only when the whole metafile was written.
vg_status vgbxcx(vg_context *ctx, const int32_t page[2], int unit_flag, const char *path, vg_object *root,
                 uint8_t vdc_bits);

#ifdef __cplusplus
}
#endif
