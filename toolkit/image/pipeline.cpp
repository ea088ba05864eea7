// The row pipeline of a copy and its conversion stages (copy, to grey, to RGB, threshold,
// palette map, index remap, bit reduction, crop). Scaling and dithering stages live in
// scale_stage.cpp and dither_stages.cpp and plug into the same machinery.
//
// Design notes:
//  1. A stage takes the row in its input buffer and leaves one row in its output buffer, or
//     in its input buffer when it works in place. It says by two flags whether it used up its
//     input (needs_input) and whether it produced a row (has_output); a stage that swallows
//     rows or hands one row out several times needs nothing else from the loop.
//  2. The row loop (uiimcpzRunPipeline) pushes a row forward while stages produce, writes it
//     to the sink at the end, and walks back to the nearest stage that can produce again
//     without input. The sink gets exactly the final height in rows; the source is read no
//     further than those rows need.
//  3. The keep flag marks a row that will be handed out again; an in-place stage after it
//     gets a copy stage in front so that it never changes such a row.
//  4. The first failure is kept in the pipeline's status; later builders and the run do
//     nothing once it is set, and freeing works on whatever was built.
#include "image_internal.h"

#include <cstring>

namespace {

// The weights add up to 1000 and each term is rounded to nearest. For 255 the terms are 76, 150
// and 29, exactly 255 together, so white stays white and the sum fits a byte.
constexpr ui_lum_tables make_luminance()
{
    ui_lum_tables t{};
    for (int v = 0; v < 256; ++v) {
        t.r[v] = uint8_t((299 * v + 500) / 1000);
        t.g[v] = uint8_t((587 * v + 500) / 1000);
        t.b[v] = uint8_t((114 * v + 500) / 1000);
    }
    return t;
}

// Allocates the buffer record and its row bytes as one zeroed block, so a single layer_free
// releases both. The block is linked behind last_buffer, but last_buffer itself is moved by the
// caller.
ui_row_buffer *new_buffer(ut_context *context, ui_pipeline *pipeline, const ui_pipe_format *format)
{
    const size_t bytes = kind_row_bytes(format->kind, format->width);
    auto *buffer = static_cast<ui_row_buffer *>(layer_alloc_zero(context, sizeof(ui_row_buffer) + bytes));
    if (!buffer)
        return nullptr;
    buffer->bytes = reinterpret_cast<uint8_t *>(buffer + 1);
    if (pipeline->last_buffer)
        pipeline->last_buffer->next = buffer;
    return buffer;
}

inline uint8_t *output_bytes(ui_stage *stage)
{
    // A null output marks a stage that works in place, so its result goes back into the input row.
    return stage->output ? stage->output->bytes : stage->input->bytes;
}

// Colour of entry i of a colour or grey table.
inline void entry_colour(const ui_colour_table *table, int i, int &r, int &g, int &b)
{
    if (table->flags & UI_CT_COLOUR) {
        const uint8_t *e = table->entries + i * 4;
        r = e[0];
        g = e[1];
        b = e[2];
    } else {
        r = g = b = table->entries[i];
    }
}

bool has_entries(const ui_colour_table *table)
{
    return table && table->entries && table->count > 0;
}

// Each entry's luminance (a grey table's level), 0 for indices beyond the table.
void luminance_of_entries(const ui_colour_table *table, uint8_t out[256])
{
    std::memset(out, 0, 256);
    // The limit of 256 matches what a one-byte pixel can address; a larger table is read no
    // further.
    const int count = table->count < 256 ? table->count : 256;
    for (int i = 0; i < count; ++i) {
        int r, g, b;
        entry_colour(table, i, r, g, b);
        out[i] = uint8_t(luminance_of(r, g, b));
    }
}

// ---- copy ----

struct CopyStage : ui_stage {
    size_t bytes;
};

// needs_input keeps the 1 given by uiimcpzAddStage: one row in, one row out.
int process_copy(ui_stage *s)
{
    auto *st = static_cast<CopyStage *>(s);
    std::memcpy(st->output->bytes, st->input->bytes, st->bytes);
    st->has_output = 1;
    return 0;
}

// ---- to grey ----

struct GreyStage : ui_stage {
    int32_t kind;
    int width;
    uint8_t levels[256];
};

// Indexed rows may be converted in place because each pixel stays one byte and is read before it
// is overwritten. Bilevel rows need a separate buffer, since one input byte grows into eight
// output bytes.
int process_grey(ui_stage *s)
{
    auto *st = static_cast<GreyStage *>(s);
    const uint8_t *in = st->input->bytes;
    uint8_t *out = output_bytes(st);
    const int w = st->width;
    if (st->kind == UI_IM_RGB) {
        for (int x = 0; x < w; ++x, in += 3)
            out[x] = uint8_t(luminance_of(in[0], in[1], in[2]));
    } else if (st->kind == UI_IM_BILEVEL) {
        // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5. A set bit is
        // white, 255.
        for (int x = 0; x < w; ++x)
            out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    } else {
        for (int x = 0; x < w; ++x)
            out[x] = st->levels[in[x]];
    }
    st->has_output = 1;
    return 0;
}

// ---- to RGB ----

struct RgbStage : ui_stage {
    int32_t kind;
    int width;
    // Owned by the stage and released in cleanup_rgb. It stays null for grey and bilevel input.
    uint8_t *palette; // count x (r, g, b), indexed input only
    int count;
};

int process_rgb(ui_stage *s)
{
    auto *st = static_cast<RgbStage *>(s);
    const uint8_t *in = st->input->bytes;
    uint8_t *out = st->output->bytes;
    const int w = st->width;
    if (st->kind == UI_IM_GREY) {
        for (int x = 0; x < w; ++x, out += 3)
            out[0] = out[1] = out[2] = in[x];
    } else if (st->kind == UI_IM_BILEVEL) {
        for (int x = 0; x < w; ++x, out += 3)
            out[0] = out[1] = out[2] = (in[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    } else {
        for (int x = 0; x < w; ++x, out += 3) {
            const int i = in[x];
            // An index beyond the palette gives black instead of reading past the copied entries.
            if (i < st->count) {
                const uint8_t *e = st->palette + i * 3;
                out[0] = e[0];
                out[1] = e[1];
                out[2] = e[2];
            } else {
                out[0] = out[1] = out[2] = 0;
            }
        }
    }
    st->has_output = 1;
    return 0;
}

// Also runs for a stage whose palette was not allocated; the pointer is then null from the zeroed
// stage, which free accepts.
void cleanup_rgb(ut_context *context, ui_stage *s)
{
    layer_free(context, static_cast<RgbStage *>(s)->palette);
}

// ---- threshold ----

struct ThresholdStage : ui_stage {
    int32_t kind;
    int width;
    uint8_t levels[256];
};

int process_threshold(ui_stage *s)
{
    auto *st = static_cast<ThresholdStage *>(s);
    const uint8_t *in = st->input->bytes;
    uint8_t *out = st->output->bytes;
    const int w = st->width;
    // The loop below only sets bits, and the buffer still holds the previous row, so it must be
    // cleared first. This also leaves the padding bits of the last byte zero.
    std::memset(out, 0, size_t(w + 7) / 8);
    for (int x = 0; x < w; ++x) {
        int v;
        if (st->kind == UI_IM_GREY)
            v = in[x];
        else if (st->kind == UI_IM_RGB)
            v = luminance_of(in[x * 3], in[x * 3 + 1], in[x * 3 + 2]);
        else
            v = st->levels[in[x]];
        // The middle level 128 counts as white. Pixel 10 sets bit 0x80 >> 2 = 0x20 of byte 1.
        if (v >= 128)
            out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    st->has_output = 1;
    return 0;
}

// ---- palette map ----

struct PaletteMapStage : ui_stage {
    int32_t kind;
    int width;
    // Borrowed from the colour table, so the table must outlive the run; cleanup frees only the
    // expansion.
    const uint8_t *map;    // the table's 4,096-cell inverse map
    uint8_t *expansion;    // bilevel: 256 bytes x 8 indices
};

int process_palette_map(ui_stage *s)
{
    auto *st = static_cast<PaletteMapStage *>(s);
    const uint8_t *in = st->input->bytes;
    uint8_t *out = st->output->bytes;
    const int w = st->width;
    if (st->kind == UI_IM_RGB) {
        for (int x = 0; x < w; ++x, in += 3)
            out[x] = st->map[colour_cell(in[0], in[1], in[2])];
    } else {
        int x = 0;
        // Whole input bytes turn into eight indices at once. For width 10 the loop copies pixels 0
        // to 7 and the tail copies two from byte 1.
        for (; x + 8 <= w; x += 8)
            std::memcpy(out + x, st->expansion + in[x >> 3] * 8, 8);
        // Without this test a width divisible by eight would read one byte past the packed row.
        if (x < w)
            std::memcpy(out + x, st->expansion + in[x >> 3] * 8, size_t(w - x));
    }
    st->has_output = 1;
    return 0;
}

void cleanup_palette_map(ut_context *context, ui_stage *s)
{
    layer_free(context, static_cast<PaletteMapStage *>(s)->expansion);
}

// ---- index remap and bit reduction: one byte table per channel, in place ----

struct TableStage : ui_stage {
    int channels; // 1 for one-byte pixels, 3 for RGB
    int width;
    uint8_t table[3][256];
};

// Overwrites its input row, so the builders add it with own_buffer 0. uiimcpzAddStage then puts a
// copy in front if the row is to be handed out again.
int process_table(ui_stage *s)
{
    auto *st = static_cast<TableStage *>(s);
    uint8_t *p = st->input->bytes;
    const int w = st->width;
    if (st->channels == 1) {
        const uint8_t *t = st->table[0];
        for (int x = 0; x < w; ++x)
            p[x] = t[p[x]];
    } else {
        const uint8_t *tr = st->table[0], *tg = st->table[1], *tb = st->table[2];
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = tr[p[0]];
            p[1] = tg[p[1]];
            p[2] = tb[p[2]];
        }
    }
    st->has_output = 1;
    return 0;
}

// ---- crop ----

struct CropStage : ui_stage {
    int32_t kind;
    int x_offset, y_offset, width;
    // Counts the rows skipped at the top and stops at y_offset.
    int rows_seen;
    int pixel_bytes;
};

// Swallows the first y_offset rows, then passes one row for each row it gets. With y_offset 2 the
// first two calls clear has_output and the third delivers. Rows below the crop need no handling,
// because the run ends after the final height.
int process_crop(ui_stage *s)
{
    auto *st = static_cast<CropStage *>(s);
    st->needs_input = 1;
    if (st->rows_seen < st->y_offset) {
        ++st->rows_seen;
        st->has_output = 0;
        return 0;
    }
    const uint8_t *in = st->input->bytes;
    if (st->kind == UI_IM_BILEVEL) {
        const int shift = st->x_offset % 8, first = st->x_offset / 8;
        // Number of source bytes the cropped pixels touch; it can be one more than out_bytes, or
        // equal to it, depending on the shift.
        const int n = (st->x_offset + st->width - 1) / 8 - first + 1;
        const int out_bytes = (st->width + 7) / 8;
        uint8_t *out = output_bytes(st);
        if (shift == 0) {
            // With offset 0 the stage works in place and the row already starts at the right
            // pixel; with an offset of 8, 16 and so on, whole bytes are copied.
            if (out != in)
                std::memmove(out, in + first, size_t(out_bytes));
        } else {
            // Each output byte joins the low bits of one source byte with the high bits of the
            // next. Offset 5, width 8 gives n = 2 and out[0] = in[0] << 5 | in[1] >> 3.
            for (int i = 0; i < out_bytes; ++i) {
                int v = in[first + i] << shift;
                // Stops the read at the last byte the crop covers. Offset 5, width 3 ends in byte
                // 0, so n = 1 and in[1] is not touched.
                if (i < n - 1)
                    v |= in[first + i + 1] >> (8 - shift);
                out[i] = uint8_t(v);
            }
        }
    } else if (st->x_offset != 0) {
        // A crop that starts at the left edge skips this and leaves the row where it is; the
        // smaller width in the format hides the surplus pixels.
        std::memcpy(st->output->bytes, in + size_t(st->x_offset) * st->pixel_bytes,
                    size_t(st->width) * st->pixel_bytes);
    }
    st->has_output = 1;
    return 0;
}

bool known_kind(int32_t kind)
{
    // Width 1 gives at least one byte for a known kind, bilevel included, so zero can only mean an
    // unknown kind.
    return kind_row_bytes(kind, 1) != 0;
}

} // namespace

// The initialiser is a constant expression, so the tables are ready before any start-up code of
// the program runs.
extern const ui_lum_tables luminance_terms = make_luminance();

// bits must be 1 to 8, which add_bits_stage checks; 0 would divide by zero. With 2 bits, value 100
// gives k = 400 / 256 = 1 and 1 * 255 / 3 = 85, while 255 gives k = 3 and stays 255. With 8 bits
// the table is the identity.
void quant_table(int bits, uint8_t table[256])
{
    const int levels = 1 << bits;
    for (int v = 0; v < 256; ++v) {
        const int k = v * levels / 256;
        table[v] = uint8_t(k * 255 / (levels - 1));
    }
}

void pipeline_fail(ui_pipeline *pipeline, int status)
{
    // Keeping the first status means a later failure that merely follows from it cannot hide the
    // cause.
    if (!pipeline->status)
        pipeline->status = status;
}

void uiimcpzInitPipeline(ut_context *context, ui_pipeline *pipeline, ui_read_row_fn read_row,
                         void *source_client, ui_write_row_fn write_row, void *sink_client,
                         const ui_pipe_format *format)
{
    if (!known_kind(format->kind) || format->width < 1) {
        // Zeroed even on failure, so uiimcpzFreePipeline can be called on the result and finds
        // empty lists.
        std::memset(pipeline, 0, sizeof *pipeline);
        pipeline->status = UI_IM_FAILURE;
        return;
    }
    std::memset(pipeline, 0, sizeof *pipeline);
    pipeline->read_row = read_row;
    pipeline->write_row = write_row;
    pipeline->source_client = source_client;
    pipeline->sink_client = sink_client;
    pipeline->format = *format;
    ui_row_buffer *buffer = new_buffer(context, pipeline, format);
    if (!buffer) {
        pipeline->status = UI_IM_NO_MEMORY;
        return;
    }
    // The source reads into first_buffer. While no stage has its own buffer this is also
    // last_buffer, so a pipeline without stages passes rows straight from source to sink.
    pipeline->first_buffer = pipeline->last_buffer = buffer;
}

// First half of adding a stage: links a zeroed record of size bytes and copies the current format
// to format_out. The caller fills its own fields, edits the format and then calls
// uiimcpzSetStageOutput with the same own_buffer. size must be that of the derived stage record.
// On null, format_out is not set.
ui_stage *uiimcpzAddStage(ut_context *context, ui_pipeline *pipeline, int (*process)(ui_stage *),
                          void (*cleanup)(ut_context *, ui_stage *), size_t size,
                          ui_pipe_format *format_out, int own_buffer)
{
    if (pipeline->status)
        return nullptr;
    if (!own_buffer && pipeline->keep) {
        // The copy stage owns its buffer, so this nested call does not recurse again. It clears
        // keep and moves last_buffer on.
        add_copy_stage(context, pipeline);
        if (pipeline->status)
            return nullptr;
    }
    auto *stage = static_cast<ui_stage *>(layer_alloc_zero(context, size));
    if (!stage) {
        pipeline_fail(pipeline, UI_IM_FAILURE);
        return nullptr;
    }
    stage->process = process;
    stage->cleanup = cleanup;
    stage->previous = pipeline->last;
    if (pipeline->last)
        pipeline->last->next = stage;
    else
        pipeline->first = stage;
    pipeline->last = stage;
    // Must be read after the possible copy stage above, so that an in-place stage changes the copy
    // and not the kept row.
    stage->input = pipeline->last_buffer;
    stage->needs_input = 1;
    stage->has_output = 0;
    *format_out = pipeline->format;
    return stage;
}

// Second half of adding a stage, acting on pipeline->last. It must run before the next stage is
// added, which takes its input buffer, keep flag and format from here.
void uiimcpzSetStageOutput(ut_context *context, ui_pipeline *pipeline, const ui_pipe_format *format,
                           int own_buffer, int keep)
{
    if (pipeline->status)
        return;
    ui_stage *stage = pipeline->last;
    if (own_buffer) {
        ui_row_buffer *buffer = new_buffer(context, pipeline, format);
        if (!buffer) {
            pipeline_fail(pipeline, UI_IM_FAILURE);
            return;
        }
        stage->output = buffer;
        // The next stage, or the sink if none follows, now reads from the new buffer. For an
        // in-place stage last_buffer stays put, as the result is in the same row.
        pipeline->last_buffer = buffer;
    } else {
        stage->output = nullptr;
    }
    pipeline->keep = keep;
    pipeline->format = *format;
}

// Drives the pipeline until the height of the final format has been written. Callback and stage
// failures are returned and also stored in the status, so another run returns them at once.
int uiimcpzRunPipeline(ui_pipeline *pipeline)
{
    if (pipeline->status)
        return pipeline->status;
    int rows = pipeline->format.height;
    // An empty result is a success and reads nothing from the source.
    if (rows < 1)
        return 0;
    ui_stage *cursor = nullptr;
    bool need_read = true;
    for (;;) {
        if (need_read) {
            if (int st = pipeline->read_row(pipeline->first_buffer->bytes, pipeline->source_client))
                return pipeline->status = st;
            cursor = pipeline->first;
        }
        // Forward while the stages produce.
        bool reached_end = cursor == nullptr;
        while (cursor) {
            if (int st = cursor->process(cursor))
                return pipeline->status = st;
            // The stage used its row without producing one, as a crop does above its first row.
            // The cursor stays here, so the walk back below starts from this stage.
            if (!cursor->has_output)
                break;
            cursor = cursor->next;
            if (!cursor)
                reached_end = true;
        }
        if (reached_end) {
            if (int st = pipeline->write_row(pipeline->last_buffer->bytes, pipeline->sink_client))
                return pipeline->status = st;
            --rows;
            // Later stages come first in the search, so rows still held near the end are delivered
            // before earlier stages overwrite their buffers.
            cursor = pipeline->last;
        }
        // Back to the nearest stage that can produce without new input.
        while (cursor && cursor->needs_input)
            cursor = cursor->previous;
        // Tested before the next read, so the source is not asked for a row that nobody would use.
        if (rows == 0)
            return 0;
        need_read = cursor == nullptr;
    }
}

// Works on a partly built pipeline and may be called twice, because the lists are emptied at the
// end. The pipeline record itself belongs to the caller, and its status is kept.
void uiimcpzFreePipeline(ut_context *context, ui_pipeline *pipeline)
{
    for (ui_stage *stage = pipeline->first; stage;) {
        ui_stage *next = stage->next;
        // Cleanup reads pointers held in the stage, so it must come before the stage is freed.
        if (stage->cleanup)
            stage->cleanup(context, stage);
        layer_free(context, stage);
        stage = next;
    }
    for (ui_row_buffer *buffer = pipeline->first_buffer; buffer;) {
        ui_row_buffer *next = buffer->next;
        layer_free(context, buffer);
        buffer = next;
    }
    pipeline->first = pipeline->last = nullptr;
    pipeline->first_buffer = pipeline->last_buffer = nullptr;
}

// ---- builders ----

void add_copy_stage(ut_context *context, ui_pipeline *pipeline)
{
    ui_pipe_format f;
    auto *st = static_cast<CopyStage *>(
        uiimcpzAddStage(context, pipeline, process_copy, nullptr, sizeof(CopyStage), &f, 1));
    if (!st)
        return;
    st->bytes = kind_row_bytes(f.kind, f.width);
    uiimcpzSetStageOutput(context, pipeline, &f, 1, 0);
}

void add_grey_stage(ut_context *context, ui_pipeline *pipeline)
{
    if (pipeline->status)
        return;
    const int32_t kind = pipeline->format.kind;
    if (kind != UI_IM_RGB && kind != UI_IM_BILEVEL && kind != UI_IM_INDEXED)
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    // Indexed pixels without a palette have no colour to take a level from.
    if (kind == UI_IM_INDEXED && !has_entries(pipeline->format.table))
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    // Indices and grey levels are both one byte, so an indexed row can be converted in place.
    const int own = kind != UI_IM_INDEXED;
    ui_pipe_format f;
    auto *st = static_cast<GreyStage *>(
        uiimcpzAddStage(context, pipeline, process_grey, nullptr, sizeof(GreyStage), &f, own));
    if (!st)
        return;
    st->kind = kind;
    st->width = f.width;
    // The levels are taken now, so the run no longer looks at the colour table.
    if (kind == UI_IM_INDEXED)
        luminance_of_entries(f.table, st->levels);
    f.kind = UI_IM_GREY;
    // Bilevel input yields only the levels 0 and 255, which is one bit of depth; the other kinds
    // use the full eight.
    f.d1 = kind == UI_IM_BILEVEL ? 1 : 8;
    f.d2 = f.d3 = 0;
    uiimcpzSetStageOutput(context, pipeline, &f, own, 0);
}

void add_rgb_stage(ut_context *context, ui_pipeline *pipeline)
{
    if (pipeline->status)
        return;
    const int32_t kind = pipeline->format.kind;
    if (kind != UI_IM_GREY && kind != UI_IM_BILEVEL && kind != UI_IM_INDEXED)
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    if (kind == UI_IM_INDEXED && !has_entries(pipeline->format.table))
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    ui_pipe_format f;
    auto *st = static_cast<RgbStage *>(
        uiimcpzAddStage(context, pipeline, process_rgb, cleanup_rgb, sizeof(RgbStage), &f, 1));
    if (!st)
        return;
    st->kind = kind;
    st->width = f.width;
    if (kind == UI_IM_INDEXED) {
        const int count = f.table->count < 256 ? f.table->count : 256;
        // The palette is copied as packed triples, 48 bytes for 16 entries, so the run does not
        // depend on the table's own layout.
        st->palette = static_cast<uint8_t *>(layer_alloc(context, size_t(count) * 3));
        if (!st->palette)
            return pipeline_fail(pipeline, UI_IM_NO_MEMORY);
        for (int i = 0; i < count; ++i) {
            int r, g, b;
            entry_colour(f.table, i, r, g, b);
            st->palette[i * 3] = uint8_t(r);
            st->palette[i * 3 + 1] = uint8_t(g);
            st->palette[i * 3 + 2] = uint8_t(b);
        }
        st->count = count;
    }
    f.kind = UI_IM_RGB;
    uiimcpzSetStageOutput(context, pipeline, &f, 1, 0);
}

void add_threshold_stage(ut_context *context, ui_pipeline *pipeline)
{
    if (pipeline->status)
        return;
    const int32_t kind = pipeline->format.kind;
    if (kind != UI_IM_GREY && kind != UI_IM_RGB && kind != UI_IM_INDEXED)
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    if (kind == UI_IM_INDEXED && !has_entries(pipeline->format.table))
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    ui_pipe_format f;
    auto *st = static_cast<ThresholdStage *>(uiimcpzAddStage(
        context, pipeline, process_threshold, nullptr, sizeof(ThresholdStage), &f, 1));
    if (!st)
        return;
    st->kind = kind;
    st->width = f.width;
    // Turning the palette into luminance beforehand leaves one lookup and one comparison per
    // indexed pixel.
    if (kind == UI_IM_INDEXED)
        luminance_of_entries(f.table, st->levels);
    f.kind = UI_IM_BILEVEL;
    f.d1 = 1;
    f.d2 = f.d3 = 0;
    uiimcpzSetStageOutput(context, pipeline, &f, 1, 0);
}

// The inverse map of a colour table, built on first need; null when the table cannot map.
static const uint8_t *colour_map(ui_colour_table *table)
{
    // The map is built from colour entries, so a grey or empty table is refused before the build
    // is tried.
    if (!table || !(table->flags & UI_CT_COLOUR) || !has_entries(table))
        return nullptr;
    // The map is kept in the table, so later stages using the same table skip the build.
    if (table->map_built != 1 && uzimLut8CreateILookup(table) != UI_IM_OK)
        return nullptr;
    return table->inverse_map;
}

void add_palette_map_stage(ut_context *context, ui_pipeline *pipeline, ui_colour_table *table)
{
    if (pipeline->status)
        return;
    const int32_t kind = pipeline->format.kind;
    const uint8_t *map = colour_map(table);
    if ((kind != UI_IM_RGB && kind != UI_IM_BILEVEL) || !map)
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    ui_pipe_format f;
    auto *st = static_cast<PaletteMapStage *>(uiimcpzAddStage(
        context, pipeline, process_palette_map, cleanup_palette_map, sizeof(PaletteMapStage), &f, 1));
    if (!st)
        return;
    st->kind = kind;
    st->width = f.width;
    st->map = map;
    if (kind == UI_IM_BILEVEL) {
        st->expansion = static_cast<uint8_t *>(layer_alloc(context, 256 * 8));
        if (!st->expansion)
            return pipeline_fail(pipeline, UI_IM_NO_MEMORY);
        // White is cell (15 << 8) | (15 << 4) | 15 = 4095 and black is cell 0, so both bit values
        // take the indices that an RGB row of pure white or black would get.
        const uint8_t white = map[4095], black = map[0];
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                st->expansion[byte * 8 + bit] = (byte >> (7 - bit)) & 1 ? white : black;
    }
    f.kind = UI_IM_INDEXED;
    // Indexed pixels mean nothing without their table, so the format carries the new one on to
    // later stages.
    f.table = table;
    uiimcpzSetStageOutput(context, pipeline, &f, 1, 0);
}

void add_remap_stage(ut_context *context, ui_pipeline *pipeline, ui_colour_table *table)
{
    if (pipeline->status)
        return;
    const int32_t kind = pipeline->format.kind;
    if (kind != UI_IM_GREY && kind != UI_IM_INDEXED)
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    const uint8_t *map = colour_map(table);
    if (!map)
        return pipeline_fail(pipeline, UI_IM_NO_MEMORY);
    // The old table gives the colours of the incoming indices; it must be fetched before f.table
    // is replaced.
    const ui_colour_table *from = pipeline->format.table;
    ui_pipe_format f;
    auto *st = static_cast<TableStage *>(
        uiimcpzAddStage(context, pipeline, process_table, nullptr, sizeof(TableStage), &f, 0));
    if (!st)
        return;
    st->channels = 1;
    st->width = f.width;
    if (kind == UI_IM_INDEXED) {
        // Without a usable source palette the count is 0 and all indices map to 0.
        const int count = has_entries(from) ? (from->count < 256 ? from->count : 256) : 0;
        for (int i = 0; i < 256; ++i) {
            int r = 0, g = 0, b = 0;
            if (i < count)
                entry_colour(from, i, r, g, b);
            // Goes from old index through its colour to the new index, so the run needs a single
            // lookup per pixel.
            st->table[0][i] = i < count ? map[colour_cell(r, g, b)] : 0;
        }
    } else {
        // Grey v uses the cell with three equal parts: 200 >> 4 is 12, giving cell 3072 + 192 + 12
        // = 3276.
        for (int v = 0; v < 256; ++v)
            st->table[0][v] = map[colour_cell(v, v, v)];
    }
    f.kind = UI_IM_INDEXED;
    f.table = table;
    uiimcpzSetStageOutput(context, pipeline, &f, 0, 0);
}

void add_bits_stage(ut_context *context, ui_pipeline *pipeline, int d1, int d2, int d3)
{
    if (pipeline->status)
        return;
    const int32_t kind = pipeline->format.kind;
    auto ok = [](int d) { return d >= 1 && d <= 8; };
    // Grey uses d1 alone, so d2 and d3 are not checked for it and are stored as 0 below.
    if (!(kind == UI_IM_GREY && ok(d1)) && !(kind == UI_IM_RGB && ok(d1) && ok(d2) && ok(d3)))
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    ui_pipe_format f;
    auto *st = static_cast<TableStage *>(
        uiimcpzAddStage(context, pipeline, process_table, nullptr, sizeof(TableStage), &f, 0));
    if (!st)
        return;
    st->width = f.width;
    st->channels = kind == UI_IM_RGB ? 3 : 1;
    quant_table(d1, st->table[0]);
    if (kind == UI_IM_RGB) {
        quant_table(d2, st->table[1]);
        quant_table(d3, st->table[2]);
    }
    // Pixels remain full bytes holding the reduced levels; the depths record how many bits of them
    // count.
    f.d1 = d1;
    f.d2 = kind == UI_IM_RGB ? d2 : 0;
    f.d3 = kind == UI_IM_RGB ? d3 : 0;
    uiimcpzSetStageOutput(context, pipeline, &f, 0, 0);
}

void add_crop_stage(ut_context *context, ui_pipeline *pipeline, int x_offset, int y_offset,
                    int width, int height)
{
    if (pipeline->status)
        return;
    const ui_pipe_format &in = pipeline->format;
    // The crop must lie wholly inside the current format, which is the size after any earlier
    // stage and not that of the source. From width 100, offset 80 with width 20 passes and width
    // 21 fails.
    if (x_offset < 0 || y_offset < 0 || width < 1 || height < 1 || x_offset + width > in.width ||
        y_offset + height > in.height)
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    // Skipping rows at the top needs no buffer; moving pixels to the left does.
    const int own = x_offset != 0;
    ui_pipe_format f;
    auto *st = static_cast<CropStage *>(
        uiimcpzAddStage(context, pipeline, process_crop, nullptr, sizeof(CropStage), &f, own));
    if (!st)
        return;
    st->kind = f.kind;
    st->x_offset = x_offset;
    st->y_offset = y_offset;
    st->width = width;
    st->pixel_bytes = f.kind == UI_IM_RGB ? 3 : 1;
    // The casts lose nothing, since the check above keeps both values within the 16-bit input
    // size. The new height is also what ends the run.
    f.width = int16_t(width);
    f.height = int16_t(height);
    uiimcpzSetStageOutput(context, pipeline, &f, own, 0);
}
