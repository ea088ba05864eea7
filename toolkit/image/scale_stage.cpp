// The scaling stage of the copy pipeline: nearest sampling (enlargement, and reduction in
// mode 1) or box averaging (reduction otherwise), both directions at once, row by row, in
// integer arithmetic. Position maps t[j] = floor(j m / n) are built once per copy without a
// division per entry; exact power-of-two reductions average with shifts only.
#include "image_internal.h"

#include <cstring>

namespace {

// Both process functions are driven one step per call: each call either asks for another input row
// through needs_input or hands over a finished one through has_output, and the reducing average
// can do both at once. The counters consumed, made and accumulated carry the position between
// calls, so no call loops over rows.
struct ScaleStage : ui_stage {
    int src_width, src_height;
    size_t in_bytes;
    int dst_width, dst_height;
    size_t out_bytes;
    int32_t kind;
    int32_t *hmap;     // sampling: source byte offset (bilevel: byte index); averaging: t[]
    uint8_t *hshift;   // sampling of bilevel rows: bit shift of each destination column
    int32_t *vmap;
    uint32_t *acc;
    // While a row is being sampled, averaged or repeated, this is the index of the input row at
    // hand, which is why it is compared directly with entries of vmap.
    int consumed;
    int made;
    int accumulated;   // averaging: rows in the accumulator; sampling: row-built flag
    // Stays 0 unless averaging shrinks width and height by the same power of two; nonzero selects
    // row_sum_shift, and hmap is then not built.
    int k;
    int keep;
    void (*row_sum)(ScaleStage *, uint8_t *out, uint32_t rows);
};

// t[j] = floor(j m / n) for j = 0 .. n, with the remainder carried instead of a division.
int32_t *position_map(ut_context *context, int n, int m)
{
    // The extra entry t[n] equals m and closes the last interval: the averaging code reads t[i +
    // 1] and vmap[made + 1] to find where an output cell ends.
    auto *t = static_cast<int32_t *>(layer_alloc(context, size_t(n + 1) * sizeof(int32_t)));
    if (!t)
        return nullptr;
    // Both r and carry stay below n, so one subtraction per step is enough. For n = 3, m = 8: q =
    // 2, r = 2, and the carry runs 2, 4 (becomes 1), 3 (becomes 0), giving t = 0, 2, 5, 8.
    const int q = m / n, r = m % n;
    int value = 0, carry = 0;
    for (int j = 0; j <= n; ++j) {
        t[j] = value;
        value += q;
        carry += r;
        if (carry >= n) {
            carry -= n;
            ++value;
        }
    }
    return t;
}

void cleanup_scale(ut_context *context, ui_stage *s)
{
    auto *st = static_cast<ScaleStage *>(s);
    // Which of these blocks exist depends on the mode: hshift belongs to bilevel sampling, acc to
    // averaging, and hmap is absent for power-of-two reductions.
    layer_free(context, st->hmap);
    layer_free(context, st->hshift);
    layer_free(context, st->vmap);
    layer_free(context, st->acc);
}

void build_sampled_row(ScaleStage *st)
{
    const uint8_t *in = st->input->bytes;
    uint8_t *out = st->output->bytes;
    const int w = st->dst_width;
    const int32_t *map = st->hmap;
    switch (st->kind) {
    case UI_IM_RGB:
        for (int i = 0; i < w; ++i, out += 3) {
            const uint8_t *p = in + map[i];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
        break;
    case UI_IM_BILEVEL: {
        // The loop below only sets bits, so the row has to start as zeros or bits of the previous
        // row would remain.
        std::memset(out, 0, st->out_bytes);
        for (int i = 0; i < w; ++i)
            if ((in[map[i]] >> st->hshift[i]) & 1)
                out[i >> 3] |= uint8_t(0x80 >> (i & 7));
        break;
    }
    default:
        // Grey and indexed pixels take one byte each, so the column number in the map is already
        // the byte offset.
        for (int i = 0; i < w; ++i)
            out[i] = in[map[i]];
        break;
    }
}

int process_sample(ui_stage *s)
{
    auto *st = static_cast<ScaleStage *>(s);
    if (st->made >= st->dst_height)
        return UI_IM_FAILURE;
    // Moves on one input row per call, so a reduction skips unwanted rows by asking repeatedly
    // without output. Clearing accumulated forces a rebuild from the new row. Enlarging 2 rows to
    // 5 gives vmap 0, 0, 0, 1, 1, so the second row is requested before output row 3.
    if (st->vmap[st->made] > st->consumed) {
        ++st->consumed;
        st->accumulated = 0;
        st->needs_input = 1;
        st->has_output = 0;
        return 0;
    }
    // A repeated output row is not built again; it relies on the output buffer still holding the
    // row from the previous call.
    if (!st->accumulated) {
        build_sampled_row(st);
        st->accumulated = 1;
    }
    st->needs_input = 0;
    st->has_output = 1;
    ++st->made;
    return 0;
}

// General row sum: each output value is the accumulated sum over its columns divided by the
// number of values summed, truncated.
void row_sum_general(ScaleStage *st, uint8_t *out, uint32_t rows)
{
    const uint32_t *acc = st->acc;
    const int32_t *t = st->hmap;
    const int w = st->dst_width;
    // The first source column not yet summed. When reducing it equals t[i], so 8 columns to 3 are
    // grouped as 0-1, 2-4 and 5-7.
    int p = 0;
    if (st->kind == UI_IM_RGB) {
        for (int i = 0; i < w; ++i, out += 3) {
            const int e = t[i + 1];
            uint32_t sr, sg, sb, c;
            if (e > p) {
                sr = sg = sb = 0;
                for (int x = p; x < e; ++x) {
                    sr += acc[x * 3];
                    sg += acc[x * 3 + 1];
                    sb += acc[x * 3 + 2];
                }
                c = uint32_t(e - p);
                p = e;
            } else {
                // No new source column ends here, which happens when the width is enlarged: column
                // p is used again and p stays put. With 2 columns to 5, the outputs take columns
                // 0, 0, 0, 1, 1, the same choice sampling makes.
                sr = acc[p * 3];
                sg = acc[p * 3 + 1];
                sb = acc[p * 3 + 2];
                c = 1;
            }
            const uint32_t n = rows * c;
            if (n > 1) {
                out[0] = uint8_t(sr / n);
                out[1] = uint8_t(sg / n);
                out[2] = uint8_t(sb / n);
            } else {
                out[0] = uint8_t(sr);
                out[1] = uint8_t(sg);
                out[2] = uint8_t(sb);
            }
        }
    } else {
        for (int i = 0; i < w; ++i) {
            const int e = t[i + 1];
            uint32_t sum, c;
            if (e > p) {
                sum = 0;
                for (int x = p; x < e; ++x)
                    sum += acc[x];
                c = uint32_t(e - p);
                p = e;
            } else {
                sum = acc[p];
                c = 1;
            }
            const uint32_t n = rows * c;
            out[i] = uint8_t(n > 1 ? sum / n : sum);
        }
    }
}

// Power-of-two row sum: 2^k columns of 2^k rows, shifted right by 2k.
void row_sum_shift(ScaleStage *st, uint8_t *out, uint32_t)
{
    const uint32_t *acc = st->acc;
    // The row count argument is ignored because this function is chosen only when each output row
    // gathers exactly 2^k input rows. With k = 2, 16 values are summed, at most 4080, and 4080 >>
    // 4 is 255.
    const int k = st->k, span = 1 << k, shift = 2 * k;
    const int w = st->dst_width;
    if (st->kind == UI_IM_RGB) {
        for (int i = 0; i < w; ++i, out += 3) {
            const uint32_t *a = acc + size_t(i) * span * 3;
            uint32_t sr = 0, sg = 0, sb = 0;
            for (int x = 0; x < span; ++x, a += 3) {
                sr += a[0];
                sg += a[1];
                sb += a[2];
            }
            out[0] = uint8_t(sr >> shift);
            out[1] = uint8_t(sg >> shift);
            out[2] = uint8_t(sb >> shift);
        }
    } else {
        for (int i = 0; i < w; ++i) {
            const uint32_t *a = acc + size_t(i) * span;
            uint32_t sum = 0;
            for (int x = 0; x < span; ++x)
                sum += a[x];
            out[i] = uint8_t(sum >> shift);
        }
    }
}

void load_row(ScaleStage *st)
{
    const uint8_t *in = st->input->bytes;
    uint32_t *acc = st->acc;
    const size_t n = st->in_bytes;
    // Overwriting instead of adding starts a new sum, so the accumulator needs no clearing between
    // output rows.
    for (size_t i = 0; i < n; ++i)
        acc[i] = in[i];
}

void add_row(ScaleStage *st)
{
    const uint8_t *in = st->input->bytes;
    uint32_t *acc = st->acc;
    const size_t n = st->in_bytes;
    for (size_t i = 0; i < n; ++i)
        acc[i] += in[i];
}

int process_average(ui_stage *s)
{
    auto *st = static_cast<ScaleStage *>(s);
    if (st->made >= st->dst_height)
        return UI_IM_FAILURE;
    // With no vertical reduction each output row comes from a single input row, so rows is 1 and
    // only columns are averaged. A repeated row is loaded and summed afresh from the same input.
    if (st->dst_height >= st->src_height) {
        if (st->vmap[st->made] > st->consumed) {
            ++st->consumed;
            st->needs_input = 1;
            st->has_output = 0;
            return 0;
        }
        load_row(st);
        st->row_sum(st, st->output->bytes, 1);
        st->needs_input = 0;
        st->has_output = 1;
        ++st->made;
        return 0;
    }
    if (st->accumulated == 0)
        load_row(st);
    else
        add_row(st);
    ++st->accumulated;
    // vmap[made + 1] - 1 is the last input row of this output row. Reducing 8 rows to 3, output 0
    // ends at row 1: the first call adds row 0 and asks for more, the second adds row 1 and
    // divides by 2 rows.
    if (st->vmap[st->made + 1] - 1 > st->consumed) {
        ++st->consumed;
        st->needs_input = 1;
        st->has_output = 0;
        return 0;
    }
    st->row_sum(st, st->output->bytes, uint32_t(st->accumulated));
    st->accumulated = 0;
    ++st->consumed;
    ++st->made;
    // The row just added is used up, so the next input is requested together with the output;
    // keeping it would count it in two output rows.
    st->needs_input = 1;
    st->has_output = 1;
    return 0;
}

} // namespace

void uiimcpzAddScaleStage(ut_context *context, ui_pipeline *pipeline, int width, int height,
                          int sampling)
{
    if (pipeline->status)
        return;
    const ui_pipe_format in = pipeline->format;
    // Averaging is refused for bilevel and indexed rows: packed bits and colour table indices have
    // no meaningful byte-wise mean. Sampling only copies pixels, so it accepts them.
    const bool kind_ok = sampling ? (in.kind == UI_IM_GREY || in.kind == UI_IM_RGB ||
                                     in.kind == UI_IM_BILEVEL || in.kind == UI_IM_INDEXED)
                                  : (in.kind == UI_IM_GREY || in.kind == UI_IM_RGB);
    if (!kind_ok || in.width < 1 || in.height < 1 || width < 1 || height < 1 || width > INT16_MAX ||
        height > INT16_MAX)
        return pipeline_fail(pipeline, UI_IM_FAILURE);

    ui_pipe_format f;
    auto *st = static_cast<ScaleStage *>(uiimcpzAddStage(
        context, pipeline, sampling ? process_sample : process_average, cleanup_scale,
        sizeof(ScaleStage), &f, 1));
    if (!st)
        return;
    st->src_width = in.width;
    st->src_height = in.height;
    st->in_bytes = kind_row_bytes(in.kind, in.width);
    st->dst_width = width;
    st->dst_height = height;
    st->out_bytes = kind_row_bytes(in.kind, width);
    st->kind = in.kind;
    st->keep = height >= in.height;

    st->vmap = position_map(context, height, in.height);
    if (!st->vmap)
        return pipeline_fail(pipeline, UI_IM_FAILURE);

    if (!sampling && in.width > width) {
        int k = 0;
        // Finds the smallest k with width * 2^k >= in.width; the next test then demands equality
        // in both directions. 640x480 to 160x120 gives k = 2, while 640x480 to 160x240 keeps k at
        // 0 and takes the general path.
        while ((int64_t(width) << k) < in.width)
            ++k;
        if (in.width == (width << k) && in.height == (height << k))
            st->k = k;
    }
    if (!st->k) {
        int32_t *t = position_map(context, width, in.width);
        if (!t)
            return pipeline_fail(pipeline, UI_IM_FAILURE);
        // Stored in the stage before the next allocation, so that cleanup_scale can still reach
        // the map if that one fails.
        st->hmap = t;
        if (sampling) {
            // Sampling reads t[i] per column: turn it into a byte offset (and a bit shift).
            if (in.kind == UI_IM_BILEVEL) {
                st->hshift = static_cast<uint8_t *>(layer_alloc(context, size_t(width)));
                if (!st->hshift)
                    return pipeline_fail(pipeline, UI_IM_FAILURE);
                for (int i = 0; i < width; ++i) {
                    // The shift must be taken before t[i] is divided, since both come from the
                    // column number. Column 10 gives shift 5 in byte 1, the leftmost pixel being
                    // the top bit.
                    st->hshift[i] = uint8_t(7 - t[i] % 8);
                    t[i] /= 8;
                }
            } else if (in.kind == UI_IM_RGB) {
                for (int i = 0; i <= width; ++i)
                    t[i] *= 3;
            }
        }
    }
    if (!sampling) {
        st->acc = static_cast<uint32_t *>(layer_alloc_zero(context, st->in_bytes * sizeof(uint32_t)));
        if (!st->acc)
            return pipeline_fail(pipeline, UI_IM_FAILURE);
        st->row_sum = st->k ? row_sum_shift : row_sum_general;
    }
    // The narrowing loses nothing because sizes above INT16_MAX were refused at the start.
    f.width = int16_t(width);
    f.height = int16_t(height);
    if (!sampling)
        f.d1 = f.d2 = f.d3 = 8;
    uiimcpzSetStageOutput(context, pipeline, &f, 1, st->keep);
}
