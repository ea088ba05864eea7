// The six dithering stages of the copy pipeline (error diffusion and ordered patterns, each
// to fewer bits, to bilevel and onto a palette) and the two ordered-dither tables a colour
// table keeps once prepared (uzimLutPrepareDither). Error diffusion works in sixteenths of a
// level with the weights 7 (right), 1 (below left), 5 (below) and 3 (below right).
#include "image_internal.h"

#include <cstring>

namespace {

// The 4 x 4 ordered matrix.
constexpr int k_matrix[16] = {1, 13, 4, 16, 9, 5, 12, 8, 3, 15, 2, 14, 11, 7, 10, 6};

inline int clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Accepts null, so palette_fits and uzimLutPrepareDither can pass on a caller's table unchecked.
bool has_entries(const ui_colour_table *table)
{
    return table && table->entries && table->count > 0;
}

// ---- diffused bit reduction (in place) ----

struct DiffuseBitsStage : ui_stage {
    int channels;
    int width;
    // Maps an 8-bit value to the value that replaces it at the reduced depth. Grey fills table[0]
    // alone.
    uint8_t table[3][256];
    int32_t *errors; // channels x (width + 1), entry width never written
};

// Finishes one channel across the whole interleaved row before starting the next, so each channel
// has its own carry and its own run of width + 1 errors. Pixels are overwritten as they are read,
// which is why no output row is used.
int process_diffuse_bits(ui_stage *s)
{
    auto *st = static_cast<DiffuseBitsStage *>(s);
    uint8_t *row = st->input->bytes;
    const int w = st->width, ch = st->channels;
    for (int c = 0; c < ch; ++c) {
        int32_t *err = st->errors + size_t(c) * (w + 1);
        const uint8_t *table = st->table[c];
        // carry is the share for the next pixel; e1 and e2 are the errors one and two columns
        // back. They restart at zero for each channel and row, so nothing flows in from the left
        // edge.
        int carry = 0, e1 = 0, e2 = 0;
        for (int x = 0; x < w; ++x) {
            uint8_t &p = row[x * ch + c];
            // Errors are kept negated (chosen - looked up), so they are taken off.
            const int sum = 16 * p - (err[x + 1] + carry);
            // 4080 is 255 in sixteenths. The clamp keeps the lookup inside 256 entries, and since
            // e is measured from the clamped t, overshoot is dropped. If a pixel of 100 maps to 0,
            // e is -100 and carry -700; with nothing from above, a following 100 gives 1600 + 700
            // = 2300 and t = 143.
            const int t = sum < 0 ? 0 : sum > 4080 ? 255 : sum / 16;
            const int q = table[t];
            const int e = q - t;
            p = uint8_t(q);
            // One buffer serves two rows: err[x + 1] from the row above has already been read, so
            // err[x] is free for this row. The next row reads this slot at column x - 1, where e
            // comes from above right (weight 1), e1 from straight above (5) and e2 from above left
            // (3). The last column reads the spare zero entry.
            err[x] = 3 * e2 + 5 * e1 + e;
            e2 = e1;
            e1 = e;
            carry = 7 * e;
        }
    }
    st->has_output = 1;
    return 0;
}

void cleanup_errors(ut_context *context, ui_stage *s);
// ---- diffused bilevel ----

struct DiffuseBilevelStage : ui_stage {
    int width;
    int32_t *errors;
};

// Errors here are wanted minus given and are added to the sum, the opposite sign to
// process_diffuse_bits, though the slots of the buffer are laid out the same way.
int process_diffuse_bilevel(ui_stage *s)
{
    auto *st = static_cast<DiffuseBilevelStage *>(s);
    const uint8_t *in = st->input->bytes;
    uint8_t *out = st->output->bytes;
    const int w = st->width;
    int32_t *err = st->errors;
    // The loop only ORs bits in, so the row has to start clear. This also leaves the unused low
    // bits of the last byte at zero; a width of 10 clears 2 bytes.
    std::memset(out, 0, size_t(w + 7) / 8);
    int carry = 0, e1 = 0, e2 = 0;
    for (int x = 0; x < w; ++x) {
        const int sum = 16 * in[x] + carry + err[x + 1];
        int e;
        // 2048 is 128 in sixteenths. In a row of 128s with nothing from above, the first sum is
        // 2048: the bit is set, e = -2032 >> 4 = -127 and carry = -889. The second sum is 1159: no
        // bit, e = 72.
        if (sum >= 2048) {
            out[x >> 3] |= uint8_t(0x80 >> (x & 7));
            e = sum < 4080 ? (sum - 4080) >> 4 : 0; // rounded towards minus infinity
        } else if (sum < 1) {
            // A sum of zero or less is already black, so the shortfall is dropped, just as the
            // excess from 4080 upwards is. Otherwise long black or white areas would pile up error
            // and smear it past their edges.
            e = 0;
        } else {
            e = sum / 16;
        }
        err[x] = 3 * e2 + 5 * e1 + e;
        e2 = e1;
        e1 = e;
        carry = 7 * e;
    }
    st->has_output = 1;
    return 0;
}

// ---- palette error diffusion ----

struct DiffusePaletteStage : ui_stage {
    int channels;
    int width;
    // 3 spreads the error over two rows; any other value gives the whole error to the pixel on the
    // right.
    int mode;
    // Borrowed: cleanup_errors does not free it, so the table has to stay alive until the last row
    // is through.
    const ui_colour_table *table;
    int32_t *errors;
};

// Three channels go through the colour cell, grey indexes the map directly, so the values in u
// must already lie in 0 to 255.
inline int choose_index(const ui_colour_table *table, const int *u, int channels)
{
    return channels == 3 ? table->inverse_map[colour_cell(u[0], u[1], u[2])] : table->inverse_map[u[0]];
}

inline int entry_value(const ui_colour_table *table, int index, int c, int channels)
{
    return channels == 3 ? table->entries[index * 4 + c] : table->entries[index];
}

// An entry can be chosen only when all channels of u are known, hence two channel loops per pixel:
// the first adds the incoming error, the second measures how far the chosen entry misses u. That
// difference is taken from the entry's real channels, so it also covers what the colour cell
// rounds away.
int process_diffuse_palette(ui_stage *s)
{
    auto *st = static_cast<DiffusePaletteStage *>(s);
    const uint8_t *in = st->input->bytes;
    uint8_t *out = st->output->bytes;
    const int w = st->width, ch = st->channels;
    const ui_colour_table *table = st->table;
    int u[3];
    if (st->mode == 3) {
        int carry[3] = {0, 0, 0}, e1[3] = {0, 0, 0}, e2[3] = {0, 0, 0};
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < ch; ++c) {
                const int sum = carry[c] + 16 * in[x * ch + c] + st->errors[size_t(c) * (w + 1) + x + 1];
                u[c] = sum < 1 ? 0 : sum >= 4080 ? 255 : sum / 16;
            }
            const int index = choose_index(table, u, ch);
            out[x] = uint8_t(index);
            for (int c = 0; c < ch; ++c) {
                const int e = u[c] - entry_value(table, index, c, ch);
                st->errors[size_t(c) * (w + 1) + x] = 3 * e2[c] + 5 * e1[c] + e;
                e2[c] = e1[c];
                e1[c] = e;
                carry[c] = 7 * e;
            }
        }
    } else {
        // Restarts at zero in each row and leaves st->errors alone, so a row does not depend on
        // the rows above; ask_devices_and_trim in image_copy.cpp uses this to skip them. If a grey
        // 100 is given entry value 0, previous becomes 100 and a following 100 is looked up as
        // 200.
        int previous[3] = {0, 0, 0};
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < ch; ++c)
                u[c] = clamp255(in[x * ch + c] + previous[c]);
            const int index = choose_index(table, u, ch);
            out[x] = uint8_t(index);
            for (int c = 0; c < ch; ++c)
                previous[c] = u[c] - entry_value(table, index, c, ch);
        }
    }
    st->has_output = 1;
    return 0;
}

// ---- ordered bit reduction (in place) ----

struct OrderedBitsStage : ui_stage {
    int channels;
    int width;
    int row;
    // Stored inside the stage (12288 bytes), so there is no separate buffer and the stage is added
    // without a cleanup function.
    uint8_t table[3][4][4][256]; // channel, row phase, column phase, value
};

// The threshold decisions were made in build_ordered_table, so the result depends on a pixel's
// value, channel and position and on no neighbour.
int process_ordered_bits(ui_stage *s)
{
    auto *st = static_cast<OrderedBitsStage *>(s);
    uint8_t *p = st->input->bytes;
    const int w = st->width, phase = st->row & 3;
    if (st->channels == 1) {
        for (int x = 0; x < w; ++x)
            p[x] = st->table[0][phase][x & 3][p[x]];
    } else {
        for (int x = 0; x < w; ++x, p += 3) {
            const int q = x & 3;
            p[0] = st->table[0][phase][q][p[0]];
            p[1] = st->table[1][phase][q][p[1]];
            p[2] = st->table[2][phase][q][p[2]];
        }
    }
    st->row = (st->row + 1) & 3;
    st->has_output = 1;
    return 0;
}

// channel 0 grey or red, 1 green, 2 blue: each reads the matrix at its own phase offset.
void build_ordered_table(int bits, int channel, uint8_t table[4][4][256])
{
    // bits must be 1 to 8, which bits_fit ensures; 0 would make steps 0 and the divisions below
    // would fail.
    const int steps = (1 << bits) - 1;
    for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q) {
            // m runs from 1 to 16. Green is shifted by one row phase and blue by one column phase,
            // so the channels do not all switch at the same pixels. The row phase picks the matrix
            // column here, while in process_ordered_bilevel it picks the matrix row.
            int m;
            if (channel == 0)
                m = k_matrix[p + 4 * q];
            else if (channel == 1)
                m = k_matrix[((p + 1) % 4) + 4 * q];
            else
                m = k_matrix[p + 4 * ((q + 1) % 4)];
            for (int v = 0; v < 256; ++v) {
                // k is the level at or below v; lo and hi are that level and the next one on the 0
                // to 255 scale, rounded to nearest. With 2 bits and v = 100, steps is 3, k is 1,
                // lo is 85 and hi is 170.
                const int k = v * steps / 255;
                const int lo = (k * 255 + steps / 2) / steps;
                int hi = ((k + 1) * 255 + steps / 2) / steps;
                // The top level has nothing above it; without this a white pixel could
                // wrap round to a dark value.
                if (hi > 255)
                    hi = 255;
                // The matrix splits the gap between the levels into seventeenths. With 1 bit and v
                // = 128, m = 8 gives 2048 / 17 = 120 and picks hi, m = 9 gives 2303 / 17 = 135 and
                // picks lo, so half of the 16 positions become 255.
                table[p][q][v] = uint8_t((m * (hi - lo) + 8) / 17 > v - lo ? lo : hi);
            }
        }
}

// ---- ordered bilevel ----

struct OrderedBilevelStage : ui_stage {
    int width;
    // Indexes k_matrix unmasked, so it must stay in 0 to 3; the wrap after each row keeps it
    // there.
    int row;
};

int process_ordered_bilevel(ui_stage *s)
{
    auto *st = static_cast<OrderedBilevelStage *>(s);
    const uint8_t *in = st->input->bytes;
    uint8_t *out = st->output->bytes;
    const int w = st->width, n = st->row;
    int threshold[4];
    // Thresholds run from 15 (m = 1) to 241 (m = 16). With the strict comparison below, a value of
    // 0 never sets a bit and 255 always does.
    for (int q = 0; q < 4; ++q)
        threshold[q] = (256 * k_matrix[4 * n + q] + 8) / 17;
    std::memset(out, 0, size_t(w + 7) / 8);
    for (int x = 0; x < w; ++x)
        if (in[x] > threshold[x & 3])
            out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    st->row = (st->row + 1) & 3;
    st->has_output = 1;
    return 0;
}

// ---- ordered palette ----

struct OrderedPaletteStage : ui_stage {
    int channels;
    int width;
    int row;
    const ui_colour_table *table;
};

int process_ordered_palette(ui_stage *s)
{
    auto *st = static_cast<OrderedPaletteStage *>(s);
    const uint8_t *in = st->input->bytes;
    uint8_t *out = st->output->bytes;
    // row_phase picks a row of the 2 x 2 pattern and shift slides it by one column: rows 0 to 3
    // begin at pattern columns 0, 0, 1, 1. The result repeats every four rows instead of every
    // two.
    const int w = st->width, n = st->row, row_phase = n % 2, shift = n / 2;
    if (st->channels == 3) {
        // Matches the layout build_colour_dither writes: one block of 4096 cells per row phase,
        // two column entries per cell.
        const uint8_t *dt = st->table->colour_dither + size_t(row_phase) * 4096 * 2;
        for (int x = 0; x < w; ++x, in += 3)
            out[x] = dt[colour_cell(in[0], in[1], in[2]) * 2 + ((x + shift) & 1)];
    } else {
        const uint8_t *dt = st->table->grey_dither + size_t(row_phase) * 256 * 2;
        for (int x = 0; x < w; ++x)
            out[x] = dt[in[x] * 2 + ((x + shift) & 1)];
    }
    st->row = (st->row + 1) & 3;
    st->has_output = 1;
    return 0;
}

// The errors field belongs to each derived struct, so the process pointer decides which cast is
// valid. A further stage using this cleanup needs its own branch, or its buffer is not freed here.
void cleanup_errors(ut_context *context, ui_stage *s)
{
    // One cleanup serves the three error-diffusion stages.
    if (s->process == process_diffuse_bits)
        layer_free(context, static_cast<DiffuseBitsStage *>(s)->errors);
    else if (s->process == process_diffuse_bilevel)
        layer_free(context, static_cast<DiffuseBilevelStage *>(s)->errors);
    else if (s->process == process_diffuse_palette)
        layer_free(context, static_cast<DiffusePaletteStage *>(s)->errors);
}

// Four entries whose running mean follows the target, sorted by brightness into a 2 x 2
// pattern. `pick` maps a value to an entry through the inverse map; `value` and `bright`
// read an entry's channels and its brightness.
template <int Channels, class Pick, class Value, class Bright>
void dither_cell(const int *target, int first, Pick pick, Value value, Bright bright, uint8_t out[4])
{
    int chosen[4];
    chosen[0] = first;
    int running[Channels], output[Channels];
    for (int c = 0; c < Channels; ++c) {
        running[c] = target[c];
        output[c] = value(first, c);
    }
    for (int n = 1; n < 4; ++n) {
        // running holds n + 1 targets and output the n entries chosen so far, so their difference
        // is what the next entry should supply. The clamp keeps it usable as a map index, while
        // the unclamped sums still remember any excess. With entries 0 and 255, nearest picks and
        // target 64, the choices are 0, 255, 0, 0, a mean of 63.75.
        int e[Channels];
        for (int c = 0; c < Channels; ++c) {
            running[c] += target[c];
            e[c] = clamp255(running[c] - output[c]);
        }
        chosen[n] = pick(e);
        for (int c = 0; c < Channels; ++c)
            output[c] += value(chosen[n], c);
    }
    // Ordering (X, Z) puts Z first only when it is strictly darker.
    auto order = [&](int x, int z, int &lo, int &hi) {
        // x and z are copies, which matters because the calls below pass a both as input and as
        // lo.
        if (bright(z) < bright(x)) {
            lo = z;
            hi = x;
        } else {
            lo = x;
            hi = z;
        }
    };
    // Six exchanges sort the four: the first three move the darkest into s0, the next two find s1,
    // and the last orders s2 and s3.
    int a, b, c, d, e, f, g, s0, s1, s2, s3;
    order(chosen[0], chosen[1], a, b);
    order(a, chosen[2], a, c);
    order(a, chosen[3], s0, d);
    order(b, c, e, f);
    order(e, d, s1, g);
    order(f, g, s2, s3);
    // The two darkest share one diagonal and the two brightest the other, so an even mix turns
    // into a checkerboard: 0, 0, 255, 255 becomes the rows 0 255 and 255 0.
    out[0] = uint8_t(s0); // row phase 0, column 0
    out[1] = uint8_t(s2); // row phase 0, column 1
    out[2] = uint8_t(s3); // row phase 1, column 0
    out[3] = uint8_t(s1); // row phase 1, column 1
}

void build_colour_dither(const ui_colour_table *table, uint8_t *dt)
{
    const uint8_t *map = table->inverse_map, *entries = table->entries;
    auto pick = [map](const int *e) { return int(map[colour_cell(e[0], e[1], e[2])]); };
    auto value = [entries](int index, int c) { return int(entries[index * 4 + c]); };
    auto bright = [entries](int index) {
        const uint8_t *p = entries + index * 4;
        return luminance_of(p[0], p[1], p[2]);
    };
    for (int cell = 0; cell < 4096; ++cell) {
        // A cell packs four bits per channel with red highest, and 17 stretches 0 to 15 over 0 to
        // 255: cell 0x8F0 means (136, 255, 0). The packing has to agree with colour_cell, which
        // indexes the finished table.
        const int target[3] = {17 * (cell >> 8), 17 * ((cell >> 4) & 15), 17 * (cell & 15)};
        uint8_t pattern[4];
        dither_cell<3>(target, map[cell], pick, value, bright, pattern);
        dt[cell * 2] = pattern[0];
        dt[cell * 2 + 1] = pattern[1];
        dt[(4096 + cell) * 2] = pattern[2];
        dt[(4096 + cell) * 2 + 1] = pattern[3];
    }
}

void build_grey_dither(const ui_colour_table *table, uint8_t *dt)
{
    const uint8_t *map = table->inverse_map, *entries = table->entries;
    auto pick = [map](const int *e) { return int(map[e[0]]); };
    auto value = [entries](int index, int) { return int(entries[index]); };
    auto bright = [entries](int index) { return int(entries[index]); };
    // Each grey value has its own pattern, with no cells in between. The second row phase starts
    // 512 bytes in, where process_ordered_palette looks for it.
    for (int v = 0; v < 256; ++v) {
        const int target[1] = {v};
        uint8_t pattern[4];
        dither_cell<1>(target, map[v], pick, value, bright, pattern);
        dt[v * 2] = pattern[0];
        dt[v * 2 + 1] = pattern[1];
        dt[(256 + v) * 2] = pattern[2];
        dt[(256 + v) * 2 + 1] = pattern[3];
    }
}

// A table fit for palette dithering from the current kind: RGB onto a colour table with a
// built inverse map, grey onto a grey table.
bool palette_fits(int32_t kind, ui_colour_table *table)
{
    if (!has_entries(table) || !table->inverse_map)
        return false;
    // This check can change the table: a colour table whose map is not yet built has it built
    // here. A grey table is taken with its map as it stands.
    if (kind == UI_IM_RGB)
        return (table->flags & UI_CT_COLOUR) &&
               (table->map_built == 1 || uzimLut8CreateILookup(table) == UI_IM_OK);
    return kind == UI_IM_GREY && !(table->flags & UI_CT_COLOUR);
}

// Zeroed because the first row has nothing above it and because the spare entry of each channel is
// read but not written. Three channels at width 100 take 303 entries.
int32_t *new_errors(ut_context *context, int channels, int width)
{
    return static_cast<int32_t *>(
        layer_alloc_zero(context, size_t(channels) * size_t(width + 1) * sizeof(int32_t)));
}

// d2 and d3 are ignored for grey. Indexed and bilevel rows are refused, so they must be converted
// before a bit-reduction stage is added.
bool bits_fit(int32_t kind, int d1, int d2, int d3)
{
    auto ok = [](int d) { return d >= 1 && d <= 8; };
    return (kind == UI_IM_GREY && ok(d1)) || (kind == UI_IM_RGB && ok(d1) && ok(d2) && ok(d3));
}

} // namespace

extern "C" int uzimLutPrepareDither(ut_context *context, ui_colour_table *table)
{
    if (!table)
        return UI_IM_FAILURE;
    // Once marked ready, the table returns here at once, so entries changed later do not reach the
    // patterns through this call.
    if (table->flags & UI_CT_DITHER_READY)
        return UI_IM_OK;
    if (!has_entries(table))
        return UI_IM_FAILURE;
    if (table->flags & UI_CT_COLOUR) {
        if (table->map_built != 1 && uzimLut8CreateILookup(table) != UI_IM_OK)
            return UI_IM_FAILURE;
        // A buffer that already exists is kept without rebuilding. A new one is stored in the
        // table: 2 row phases x 4096 cells x 2 columns, 16384 bytes.
        if (!table->colour_dither) {
            table->colour_dither = static_cast<uint8_t *>(layer_alloc(context, 2 * 4096 * 2));
            if (!table->colour_dither)
                return UI_IM_NO_MEMORY;
            build_colour_dither(table, table->colour_dither);
        }
    } else if (!table->grey_dither) {
        table->grey_dither = static_cast<uint8_t *>(layer_alloc(context, 2 * 256 * 2));
        if (!table->grey_dither)
            return UI_IM_NO_MEMORY;
        build_grey_dither(table, table->grey_dither);
    }
    // Set last, so a failed allocation leaves the table unmarked and a later call tries again.
    table->flags |= UI_CT_DITHER_READY;
    return UI_IM_OK;
}

void uiimcpzAddDiffuseBitsStage(ut_context *context, ui_pipeline *pipeline, int d1, int d2, int d3)
{
    // A failed pipeline takes no more stages, which lets add_stages call the dither adders in a
    // row without testing the status between them.
    if (pipeline->status)
        return;
    const int32_t kind = pipeline->format.kind;
    if (!bits_fit(kind, d1, d2, d3))
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    ui_pipe_format f;
    // The final argument is 0 for the stages that rewrite their input row and 1 for those that
    // fill st->output; uiimcpzSetStageOutput is given the matching value below.
    auto *st = static_cast<DiffuseBitsStage *>(uiimcpzAddStage(
        context, pipeline, process_diffuse_bits, cleanup_errors, sizeof(DiffuseBitsStage), &f, 0));
    if (!st)
        return;
    st->channels = kind == UI_IM_RGB ? 3 : 1;
    st->width = f.width;
    st->errors = new_errors(context, st->channels, f.width);
    if (!st->errors)
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    quant_table(d1, st->table[0]);
    if (kind == UI_IM_RGB) {
        quant_table(d2, st->table[1]);
        quant_table(d3, st->table[2]);
    }
    f.d1 = d1;
    f.d2 = kind == UI_IM_RGB ? d2 : 0;
    f.d3 = kind == UI_IM_RGB ? d3 : 0;
    uiimcpzSetStageOutput(context, pipeline, &f, 0, 0);
}

void uiimcpzAddDiffuseBilevelStage(ut_context *context, ui_pipeline *pipeline)
{
    if (pipeline->status)
        return;
    if (pipeline->format.kind != UI_IM_GREY)
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    ui_pipe_format f;
    auto *st = static_cast<DiffuseBilevelStage *>(uiimcpzAddStage(
        context, pipeline, process_diffuse_bilevel, cleanup_errors, sizeof(DiffuseBilevelStage), &f, 1));
    if (!st)
        return;
    st->width = f.width;
    st->errors = new_errors(context, 1, f.width);
    if (!st->errors)
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    f.kind = UI_IM_BILEVEL;
    f.d1 = 1;
    f.d2 = f.d3 = 0;
    uiimcpzSetStageOutput(context, pipeline, &f, 1, 0);
}

void uiimcpzAddDiffusePaletteStage(ut_context *context, ui_pipeline *pipeline,
                                   ui_colour_table *table, int mode)
{
    if (pipeline->status)
        return;
    const int32_t kind = pipeline->format.kind;
    if (!palette_fits(kind, table))
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    ui_pipe_format f;
    auto *st = static_cast<DiffusePaletteStage *>(uiimcpzAddStage(
        context, pipeline, process_diffuse_palette, cleanup_errors, sizeof(DiffusePaletteStage), &f, 1));
    if (!st)
        return;
    st->channels = kind == UI_IM_RGB ? 3 : 1;
    st->width = f.width;
    st->mode = mode;
    st->table = table;
    st->errors = new_errors(context, st->channels, f.width);
    if (!st->errors)
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    f.kind = kind == UI_IM_RGB ? UI_IM_INDEXED : UI_IM_INDEXED_GREY;
    // An index means nothing without its table, so the format carries both on to whatever is added
    // next.
    f.table = table;
    uiimcpzSetStageOutput(context, pipeline, &f, 1, 0);
}

void uiimcpzAddOrderedBitsStage(ut_context *context, ui_pipeline *pipeline, int d1, int d2, int d3)
{
    if (pipeline->status)
        return;
    const int32_t kind = pipeline->format.kind;
    if (!bits_fit(kind, d1, d2, d3))
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    ui_pipe_format f;
    auto *st = static_cast<OrderedBitsStage *>(uiimcpzAddStage(
        context, pipeline, process_ordered_bits, nullptr, sizeof(OrderedBitsStage), &f, 0));
    if (!st)
        return;
    st->channels = kind == UI_IM_RGB ? 3 : 1;
    st->width = f.width;
    // The second argument selects the matrix offset and must go with the table slot: 0, 1, 2 for
    // red, green, blue.
    build_ordered_table(d1, 0, st->table[0]);
    if (kind == UI_IM_RGB) {
        build_ordered_table(d2, 1, st->table[1]);
        build_ordered_table(d3, 2, st->table[2]);
    }
    f.d1 = d1;
    f.d2 = kind == UI_IM_RGB ? d2 : 0;
    f.d3 = kind == UI_IM_RGB ? d3 : 0;
    uiimcpzSetStageOutput(context, pipeline, &f, 0, 0);
}

void uiimcpzAddOrderedBilevelStage(ut_context *context, ui_pipeline *pipeline)
{
    if (pipeline->status)
        return;
    if (pipeline->format.kind != UI_IM_GREY)
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    ui_pipe_format f;
    auto *st = static_cast<OrderedBilevelStage *>(uiimcpzAddStage(
        context, pipeline, process_ordered_bilevel, nullptr, sizeof(OrderedBilevelStage), &f, 1));
    if (!st)
        return;
    st->width = f.width;
    f.kind = UI_IM_BILEVEL;
    f.d1 = 1;
    f.d2 = f.d3 = 0;
    uiimcpzSetStageOutput(context, pipeline, &f, 1, 0);
}

void uiimcpzAddOrderedPaletteStage(ut_context *context, ui_pipeline *pipeline,
                                   ui_colour_table *table)
{
    if (pipeline->status)
        return;
    const int32_t kind = pipeline->format.kind;
    if (!palette_fits(kind, table))
        return pipeline_fail(pipeline, UI_IM_FAILURE);
    // Has to succeed before the stage exists, because process_ordered_palette reads the pattern
    // table without a null check. palette_fits has already refused null, empty and mismatched
    // tables, so a failure here is reported as lack of memory.
    if (uzimLutPrepareDither(context, table) != UI_IM_OK)
        return pipeline_fail(pipeline, UI_IM_NO_MEMORY);
    ui_pipe_format f;
    auto *st = static_cast<OrderedPaletteStage *>(uiimcpzAddStage(
        context, pipeline, process_ordered_palette, nullptr, sizeof(OrderedPaletteStage), &f, 1));
    if (!st)
        return;
    st->channels = kind == UI_IM_RGB ? 3 : 1;
    st->width = f.width;
    st->table = table;
    f.kind = kind == UI_IM_RGB ? UI_IM_INDEXED : UI_IM_INDEXED_GREY;
    f.table = table;
    uiimcpzSetStageOutput(context, pipeline, &f, 1, 0);
}
