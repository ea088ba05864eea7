// Bilevel bitmap operations: union, difference, intersection and exclusive or of two bilevel
// image sources into a sink, and the complement of one source. Rows are packed bits, most
// significant first; the output takes A's size, B's size or the smaller of both.
#include "handler_frame.h"

#include <algorithm>

using namespace mmoi;

namespace {

// Picks the bitwise rule in combine; each of the two-source entry points at the end passes its own
// value.
enum Op { kAdd, kSub, kAnd, kXor };

constexpr int kNotBilevel = 103;

// Starts a source and accepts it for bilevel work only. The mask asks for size and kind, which the
// callers need for default rectangles and for the test below. On kOk the caller must end the
// source with uiimsn; after any other result it must not.
int start_bilevel(ut_context *cx, ui_image_source *source, ui_image_format *f)
{
    *f = ui_image_format{};
    f->mask = UI_IMF_SIZE | UI_IMF_KIND;
    if (int st = uiimst(cx, source, f))
        return st;
    if (f->kind != UI_IM_BILEVEL) {
        // The start succeeded, so the source has to be ended here; callers take a nonzero result
        // to mean that nothing is left to end.
        uiimsn(cx, source);
        return kNotBilevel;
    }
    return kOk;
}

// Works on eight packed pixels at once. With a = 0xF0 and b = 0xCC, kAdd gives 0xFC, kSub 0x30,
// kAnd 0xC0 and kXor 0x3C. Only kSub depends on the order of its operands.
uint8_t combine(Op op, uint8_t a, uint8_t b)
{
    switch (op) {
    case kAdd:
        return uint8_t(a | b);
    case kSub:
        return uint8_t(a & ~b);
    case kAnd:
        return uint8_t(a & b);
    default:
        return uint8_t(a ^ b);
    }
}

// Starts both sources, sets their rectangles, starts the sink, then reads A and B in step and
// writes one output row for each pair. After the two starts the steps share st, so the first
// failure skips the remaining work but still reaches the closing calls at the end.
int operate(ut_context *cx, Op op, ui_image_source *a, ui_image_source *b, const ui_image_rect *rect_a,
            const ui_image_rect *rect_b, uint32_t flags, ui_image_sink **sink)
{
    if (!a || !b || !sink || !*sink)
        return UI_IM_NO_SOURCE;
    ui_image_format fa, fb;
    if (int st = start_bilevel(cx, a, &fa))
        return st;
    if (int st = start_bilevel(cx, b, &fb)) {
        // A is already running when B fails, so it is ended before the early return.
        uiimsn(cx, a);
        return st;
    }
    // A rectangle counts only when its flag is set and its pointer is not null; otherwise the
    // whole image is used.
    const ui_image_rect ra = (flags & MMBO_RECT_A) && rect_a ? *rect_a : ui_image_rect{0, 0, fa.width, fa.height};
    const ui_image_rect rb = (flags & MMBO_RECT_B) && rect_b ? *rect_b : ui_image_rect{0, 0, fb.width, fb.height};
    int16_t out_w = ra.width, out_h = ra.height;
    // A's size is the default. When both size flags are set, MMBO_SIZE_B wins because it is tested
    // first.
    if (flags & MMBO_SIZE_B) {
        out_w = rb.width;
        out_h = rb.height;
    } else if (flags & MMBO_SIZE_SMALLER) {
        out_w = std::min(ra.width, rb.width);
        out_h = std::min(ra.height, rb.height);
    }
    const int common_w = std::min(ra.width, rb.width), common_h = std::min(ra.height, rb.height);
    // Records whether uiimkt succeeded, since the sink may be ended only in that case.
    bool sink_started = false;
    int st = uiimsl(cx, a, &ra);
    if (st == kOk)
        st = uiimsl(cx, b, &rb);
    if (st == kOk) {
        ui_image_format out{};
        out.mask = UI_IMF_SIZE | UI_IMF_KIND;
        out.width = out_w;
        out.height = out_h;
        out.kind = UI_IM_BILEVEL;
        const ui_image_point origin{0, 0};
        st = uiimkt(cx, *sink, &origin, &out);
        sink_started = st == kOk;
    }
    if (st == kOk) {
        // The byte beyond the packed row keeps the buffers non-empty even for a width of zero.
        std::vector<uint8_t> row_a((size_t(std::max<int>(ra.width, 0)) + 7) / 8 + 1);
        std::vector<uint8_t> row_b((size_t(std::max<int>(rb.width, 0)) + 7) / 8 + 1);
        std::vector<uint8_t> row_out((size_t(std::max<int>(out_w, 0)) + 7) / 8 + 1);
        // The source whose rectangle is wider fills the output past the common width; the
        // taller one the rows past the common height.
        const bool a_wider = ra.width >= rb.width, a_taller = ra.height >= rb.height;
        const size_t common_bytes = (size_t(common_w) + 7) / 8;
        const size_t out_bytes = (size_t(out_w) + 7) / 8;
        for (int y = 0; y < common_h && st == kOk && y < out_h; ++y) {
            if ((st = uiimsb(cx, a, row_a.data())) != kOk || (st = uiimsb(cx, b, row_b.data())) != kOk)
                break;
            for (size_t i = 0; i < common_bytes; ++i)
                row_out[i] = combine(op, row_a[i], row_b[i]);
            // True only if the output takes the size of the wider source, so the wide row has
            // pixels for the whole output width. Those past the common width are copied from it
            // without applying op.
            if (out_w > common_w) {
                const std::vector<uint8_t> &wide = a_wider ? row_a : row_b;
                const uint32_t keep = uint32_t(common_w) % 8;
                size_t next = common_bytes;
                if (keep) {
                    // Splits the byte in which the common width ends. For a common width of 10 and
                    // an output width of 20, keep is 2 and mask is 0xC0: byte 1 keeps its two
                    // combined high bits and takes six from the wide row, and byte 2 is copied
                    // whole.
                    const uint8_t mask = uint8_t(0xFF00 >> keep);
                    row_out[common_bytes - 1] = uint8_t((row_out[common_bytes - 1] & mask) | (wide[common_bytes - 1] & ~mask));
                }
                for (; next < out_bytes; ++next)
                    row_out[next] = wide[next];
            }
            st = uiimko(cx, *sink, row_out.data());
        }
        // Past the common height the shorter rectangle has no more rows, so only the taller source
        // is read.
        ui_image_source *tall = a_taller ? a : b;
        std::vector<uint8_t> &tall_row = a_taller ? row_a : row_b;
        for (int y = common_h; y < out_h && st == kOk; ++y) {
            if ((st = uiimsb(cx, tall, tall_row.data())) != kOk)
                break;
            std::copy(tall_row.begin(), tall_row.begin() + ptrdiff_t(out_bytes), row_out.begin());
            st = uiimko(cx, *sink, row_out.data());
        }
    }
    uiimsn(cx, a);
    uiimsn(cx, b);
    // The sink is ended even after a failed row, but its result counts only if nothing failed
    // earlier, so the first error is the one returned.
    if (sink_started) {
        int end = uiimkn(cx, *sink);
        if (st == kOk)
            st = end;
    }
    return st;
}

} // namespace

extern "C" int mmboadd(ut_context *cx, ui_image_source *a, ui_image_source *b, const ui_image_rect *rect_a,
                       const ui_image_rect *rect_b, uint32_t flags, ui_image_sink **sink)
{
    return operate(cx, kAdd, a, b, rect_a, rect_b, flags, sink);
}

// Keeps the pixels set in A and clear in B, so swapping the sources changes the result.
extern "C" int mmbosub(ut_context *cx, ui_image_source *a, ui_image_source *b, const ui_image_rect *rect_a,
                       const ui_image_rect *rect_b, uint32_t flags, ui_image_sink **sink)
{
    return operate(cx, kSub, a, b, rect_a, rect_b, flags, sink);
}

extern "C" int mmboand(ut_context *cx, ui_image_source *a, ui_image_source *b, const ui_image_rect *rect_a,
                       const ui_image_rect *rect_b, uint32_t flags, ui_image_sink **sink)
{
    return operate(cx, kAnd, a, b, rect_a, rect_b, flags, sink);
}

extern "C" int mmboxor(ut_context *cx, ui_image_source *a, ui_image_source *b, const ui_image_rect *rect_a,
                       const ui_image_rect *rect_b, uint32_t flags, ui_image_sink **sink)
{
    return operate(cx, kXor, a, b, rect_a, rect_b, flags, sink);
}

// Uses MMBO_RECT_A for its single rectangle and ignores the size flags: the output always has the
// rectangle's size.
extern "C" int mmbocmp(ut_context *cx, ui_image_source *source, const ui_image_rect *rect, uint32_t flags,
                       ui_image_sink **sink)
{
    if (!source || !sink || !*sink)
        return UI_IM_NO_SOURCE;
    ui_image_format f;
    if (int st = start_bilevel(cx, source, &f))
        return st;
    const ui_image_rect r = (flags & MMBO_RECT_A) && rect ? *rect : ui_image_rect{0, 0, f.width, f.height};
    int st = uiimsl(cx, source, &r);
    bool sink_started = false;
    if (st == kOk) {
        ui_image_format out{};
        out.mask = UI_IMF_SIZE | UI_IMF_KIND;
        out.width = r.width;
        out.height = r.height;
        out.kind = UI_IM_BILEVEL;
        const ui_image_point origin{0, 0};
        st = uiimkt(cx, *sink, &origin, &out);
        sink_started = st == kOk;
    }
    if (st == kOk) {
        const size_t bytes = (size_t(std::max<int>(r.width, 0)) + 7) / 8;
        std::vector<uint8_t> row(bytes + 1);
        for (int y = 0; y < r.height && st == kOk; ++y) {
            if ((st = uiimsb(cx, source, row.data())) != kOk)
                break;
            // Inverts the row in place, whole bytes at a time, so the unused low bits of the last
            // byte flip too. A width of 10 takes 2 bytes, and 6 of the bits inverted are padding.
            for (size_t i = 0; i < bytes; ++i)
                row[i] = uint8_t(~row[i]);
            st = uiimko(cx, *sink, row.data());
        }
    }
    uiimsn(cx, source);
    if (sink_started) {
        int end = uiimkn(cx, *sink);
        if (st == kOk)
            st = end;
    }
    return st;
}
