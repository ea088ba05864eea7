// Fuzzes the image copy: the input chooses the source's kind, size, depths, table and pixels,
// what the sink answers (kind, depths, colour count, table, bounds), the copy options and
// both rectangles. Whatever comes in, the copy must answer with a status, leave both ends
// idle and touch no memory outside its rows. Sizes stay small so that runs stay fast.
#include "image_internal.h"
#include "memory_image.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Bytes {
    const uint8_t *data;
    size_t size, at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    int16_t small() { return int16_t(int8_t(next())); }
};

const int kKinds[] = {UI_IM_GREY, UI_IM_RGB, UI_IM_BILEVEL, UI_IM_INDEXED, UI_IM_INDEXED_GREY, 0, 5};

ui_colour_table *makeTable(ut_context *cx, Bytes &in)
{
    const int count = in.next() % 20;
    if (count == 0)
        return nullptr;
    uint8_t r[20], g[20], b[20], slots[20];
    for (int i = 0; i < count; ++i) {
        r[i] = in.next();
        g[i] = in.next();
        b[i] = in.next();
        slots[i] = uint8_t(i);
    }
    return uzimLutCreate8(cx, r, g, b, slots, count, count, in.next() & 1 ? 1 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bytes in{data, size};
    ut_context *cx = utcnc();
    ui_image_layer_start start{};
    uiimlst(cx, &start);

    memimg::Source src;
    const int kind = kKinds[in.next() % 7];
    const int w = 1 + in.next() % 40, h = 1 + in.next() % 40;
    src.image = memimg::Image(kind == 0 || kind == 5 ? UI_IM_GREY : kind, w, h);
    src.image.kind = kind;
    src.image.red_bits = in.next() % 10;
    src.image.green_bits = in.next() % 10;
    src.image.blue_bits = in.next() % 10;
    src.image.pixel_bits = in.next() % 10;
    ui_colour_table *sourceTable = makeTable(cx, in);
    src.image.table = sourceTable;
    for (uint8_t &p : src.image.pixels)
        p = in.next();
    src.make(cx);

    memimg::Sink sink;
    sink.kind = kKinds[in.next() % 7];
    sink.red_bits = in.next() % 10;
    sink.green_bits = in.next() % 10;
    sink.blue_bits = in.next() % 10;
    sink.pixel_bits = in.next() % 10;
    sink.answer_depths = in.next() & 1;
    sink.colour_count = in.next();
    sink.take_source_table = in.next() & 1;
    ui_colour_table *sinkTable = (in.next() & 1) ? makeTable(cx, in) : nullptr;
    sink.table = sinkTable;
    sink.bounded = in.next() & 1;
    sink.bounds = {in.small(), in.small(), in.small(), in.small()};
    sink.make(cx);

    const ui_image_copy_options options{in.next() & 7u, in.next() % 5, in.next() & 1, in.next() & 1};
    const ui_image_rect srcRect{in.small(), in.small(), int16_t(in.next() % 50), int16_t(in.next() % 50)};
    const ui_image_rect dstRect{in.small(), in.small(), int16_t(in.next() % 90 - 1), int16_t(in.next() % 90 - 1)};
    const uint8_t which = in.next();
    int32_t nothing = 0;
    uiimcpz_Copy(cx, sink.sink, src.source, &options, which & 1 ? &srcRect : nullptr,
                 which & 2 ? &dstRect : nullptr, &nothing, 0);

    // Into a quantiser as well, by every method.
    ui_quantiser_desc qd{};
    qd.mask = UI_IMQ_METHOD | UI_IMQ_MAX_COLOURS;
    qd.method = in.next() % 3;
    qd.max_colours = in.next();
    if (ui_image_sink *q = uiimqc(cx, &qd)) {
        uiimcp(cx, q, src.source, &options, nullptr, nullptr);
        ui_quantiser_desc got{};
        got.mask = UI_IMQ_PALETTE;
        if (uiimqg(cx, q, &got) == 0)
            uiimqf(cx, &got);
        uiimqd(cx, q);
    }

    uiimsd(cx, src.source);
    uiimkd(cx, sink.sink);
    uzimLutDestroy(cx, sourceTable);
    uzimLutDestroy(cx, sinkTable);
    uiimlsh(cx);
    utcnd(cx);
    return 0;
}
