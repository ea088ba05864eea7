// Declarations shared by the files of the image layer and its tests: the layer record, the
// format helpers, the row pipeline with its stage records, and the stage builders.
// Read pipeline.cpp first: it explains the row loop every stage plugs into.
#pragma once

#include "ui_image.h"

#include <cstddef>
#include <cstdint>

// ---- Layer record (slot 15) ----

struct ui_image_layer {
    ut_context *context;
    void *client_data;
    ui_image_alloc_fn allocate;
    ui_image_realloc_fn reallocate;
    ui_image_free_fn free;
    int32_t use_count;
};

// The started layer record of a context, or null.
ui_image_layer *layer_of(ut_context *context);

// Records of the layer come from the process heap; the context is carried but not used.
void *layer_alloc(ut_context *context, size_t size);
void *layer_alloc_zero(ut_context *context, size_t size);
void layer_free(ut_context *context, void *block);

int uiimzCheckFormat(const ui_image_format *format, int sink_side);
void uiimzDefaultFormat(uint32_t request_mask, ui_image_format *format);
void uiimzIntersectRect(ui_image_rect *result, const ui_image_rect *a, const ui_image_rect *b);

// Bytes of one row of the kind, or 0 for a kind the layer does not know.
size_t kind_row_bytes(int32_t kind, int32_t width);

// ---- Colour tables ----

ui_colour_table *uictzMakeCube(ut_context *context, int32_t n);
// Identity the next table will take (process-wide counter).
int32_t peek_table_identity();

inline int colour_cell(int r, int g, int b)
{
    return ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
}

// Luminance terms: Y = r[red] + g[green] + b[blue], each rounded on its own, never above 255.
struct ui_lum_tables {
    uint8_t r[256], g[256], b[256];
};
extern const ui_lum_tables luminance_terms;
inline int luminance_of(int r, int g, int b)
{
    return luminance_terms.r[r] + luminance_terms.g[g] + luminance_terms.b[b];
}

// Quantisation table for 2^bits levels: value -> floor(k * 255 / (L - 1)), k = floor(v L / 256).
void quant_table(int bits, uint8_t table[256]);

// ---- Row pipeline ----

struct ui_pipe_format {
    int16_t width, height;
    int32_t kind;
    int32_t d1, d2, d3;
    ui_colour_table *table;
};

struct ui_row_buffer {
    ui_row_buffer *next;
    uint8_t *bytes;
};

struct ui_pipeline;

struct ui_stage {
    int (*process)(ui_stage *stage);
    void (*cleanup)(ut_context *context, ui_stage *stage);
    ui_stage *previous, *next;
    ui_row_buffer *input;
    ui_row_buffer *output;
    int needs_input;
    int has_output;
};

typedef int (*ui_read_row_fn)(uint8_t *row, void *client);
typedef int (*ui_write_row_fn)(uint8_t *row, void *client);

struct ui_pipeline {
    ui_stage *first, *last;
    ui_read_row_fn read_row;
    ui_write_row_fn write_row;
    void *source_client, *sink_client;
    ui_row_buffer *first_buffer;
    ui_row_buffer *last_buffer;
    ui_pipe_format format;
    int status;
    int keep;
};

void uiimcpzInitPipeline(ut_context *context, ui_pipeline *pipeline, ui_read_row_fn read_row,
                         void *source_client, ui_write_row_fn write_row, void *sink_client,
                         const ui_pipe_format *format);
ui_stage *uiimcpzAddStage(ut_context *context, ui_pipeline *pipeline, int (*process)(ui_stage *),
                          void (*cleanup)(ut_context *, ui_stage *), size_t size,
                          ui_pipe_format *format_out, int own_buffer);
void uiimcpzSetStageOutput(ut_context *context, ui_pipeline *pipeline,
                           const ui_pipe_format *format, int own_buffer, int keep);
int uiimcpzRunPipeline(ui_pipeline *pipeline);
void uiimcpzFreePipeline(ut_context *context, ui_pipeline *pipeline);

// Sets the pipeline's status unless one is set already.
void pipeline_fail(ui_pipeline *pipeline, int status);

// Conversion stages.
void add_copy_stage(ut_context *context, ui_pipeline *pipeline);
void add_grey_stage(ut_context *context, ui_pipeline *pipeline);
void add_rgb_stage(ut_context *context, ui_pipeline *pipeline);
void add_threshold_stage(ut_context *context, ui_pipeline *pipeline);
void add_palette_map_stage(ut_context *context, ui_pipeline *pipeline, ui_colour_table *table);
void add_remap_stage(ut_context *context, ui_pipeline *pipeline, ui_colour_table *table);
void add_bits_stage(ut_context *context, ui_pipeline *pipeline, int d1, int d2, int d3);
void add_crop_stage(ut_context *context, ui_pipeline *pipeline, int x_offset, int y_offset,
                    int width, int height);

// Scaling stage.
void uiimcpzAddScaleStage(ut_context *context, ui_pipeline *pipeline, int width, int height,
                          int sampling);

// Dithering stages.
void uiimcpzAddDiffuseBitsStage(ut_context *context, ui_pipeline *pipeline, int d1, int d2, int d3);
void uiimcpzAddDiffuseBilevelStage(ut_context *context, ui_pipeline *pipeline);
void uiimcpzAddDiffusePaletteStage(ut_context *context, ui_pipeline *pipeline,
                                   ui_colour_table *table, int mode);
void uiimcpzAddOrderedBitsStage(ut_context *context, ui_pipeline *pipeline, int d1, int d2, int d3);
void uiimcpzAddOrderedBilevelStage(ut_context *context, ui_pipeline *pipeline);
void uiimcpzAddOrderedPaletteStage(ut_context *context, ui_pipeline *pipeline,
                                   ui_colour_table *table);
