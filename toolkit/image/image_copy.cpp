// The image copy: negotiates the pixel format with a source and a sink, clips to the sink's
// bounds, hands the source's tags to the sink, builds the row pipeline that scales, converts,
// reduces depth, dithers and crops, and pumps the rows through it. Whatever happens, a copy
// leaves both ends idle: each is ended exactly when it was started.
//
// Entry points: uiimcp and uiimcpz_Copy. Read pipeline.cpp beside this file.
#include "image_internal.h"

namespace {

// Carries one copy's state between the steps below. The flags source_started, sink_started,
// tags_asked and pipeline_made, and a non-null cube, record what uiimcpz_Copy has to undo, so each
// is set as soon as there is something to undo.
struct CopyRun {
    ut_context *context;
    ui_image_sink *sink;
    ui_image_source *source;
    // Mode 1 selects ordered patterns and sampled scaling; other modes diffuse errors, and 3 makes
    // palette diffusion two-dimensional. These defaults hold for options the caller does not mask
    // in.
    int32_t mode = 2, grey = 0, dither_flag = 1;

    ui_image_format sf{}; // source format
    ui_image_format kf{}; // sink format
    // src is in source coordinates; dst, bounds and clipped are in sink coordinates.
    ui_image_rect src{}, dst{}, bounds{}, clipped{};
    bool resize = false, sampling = false, dither = false;
    int32_t out_kind = 0;
    ui_colour_table *out_table = nullptr;
    int d1 = 0, d2 = 0, d3 = 0;

    bool source_started = false, sink_started = false, tags_asked = false;
    ui_image_tags tags{};
    // Made and destroyed by this copy, unlike the tables that come from the source or the sink.
    ui_colour_table *cube = nullptr;
    ui_colour_table *source_table = nullptr; // the source's own table, which the rows index
    ui_pipeline pipeline{};
    bool pipeline_made = false;
    bool nothing = false;
    ui_image_source_desc source_words{};
    ui_image_sink_desc sink_words{};
};

// Width and height of -1 are what choose_rectangles puts in before asking the sink, so a sink that
// leaves them alone has no bounds.
bool unbounded(const ui_image_rect &r)
{
    return r.width == -1 && r.height == -1;
}

int start_source(CopyRun &run)
{
    ut_context *cx = run.context;

    run.sf.mask = UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_DEPTHS | UI_IMF_TABLE;
    if (int st = uiimst(cx, run.source, &run.sf))
        return st;
    // Set before the size check, so a source that started but gave no size is still ended.
    run.source_started = true;
    // A source that does not say its size cannot be read.
    if (!(run.sf.mask & UI_IMF_SIZE))
        return UI_IM_FAILURE;
    return 0;
}

int choose_rectangles(CopyRun &run, const ui_image_rect *source_rect,
                      const ui_image_rect *destination_rect)
{
    const ui_image_format &sf = run.sf;
    if (source_rect) {
        const ui_image_rect &r = *source_rect;
        // A source rectangle that reaches outside the image is refused, not clipped; only the
        // destination is clipped.
        if (r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1 || r.x + r.width > sf.width ||
            r.y + r.height > sf.height)
            return UI_IM_FAILURE;
        run.src = r;
    } else {
        run.src = ui_image_rect{0, 0, sf.width, sf.height};
    }
    run.dst = destination_rect ? *destination_rect
                               : ui_image_rect{0, 0, run.src.width, run.src.height};
    run.bounds = ui_image_rect{0, 0, -1, -1};
    if (int st = uiimkl(run.context, run.sink, &run.bounds))
        return st;
    uiimzIntersectRect(&run.clipped, &run.dst, &run.bounds);
    // An empty (or negative) clipped area copies nothing.
    if (run.clipped.width < 1 || run.clipped.height < 1) {
        // Success with no rows: uiimcpz_Copy then skips the sink's start altogether but still ends
        // the source.
        run.nothing = true;
        return 0;
    }
    run.resize = run.dst.width != run.src.width || run.dst.height != run.src.height;
    // Sampling applies when neither side shrinks, or in mode 1; otherwise pixels are averaged.
    // Going from 100 x 50 to 200 x 40 averages, because the height shrinks.
    run.sampling = run.mode == 1 ||
                   (run.dst.width >= run.src.width && run.dst.height >= run.src.height);
    return 0;
}

int start_sink(CopyRun &run)
{
    ut_context *cx = run.context;
    const int32_t source_kind = run.sf.kind;
    int32_t kind = source_kind;
    // Averaging a bilevel image needs grey levels.
    if ((run.grey && source_kind != UI_IM_GREY && source_kind != UI_IM_BILEVEL) ||
        (source_kind == UI_IM_BILEVEL && run.resize && !run.sampling))
        kind = UI_IM_GREY;
    ui_image_format &kf = run.kf;
    kf = ui_image_format{};
    kf.mask = UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_DEPTHS | UI_IMF_COUNT | UI_IMF_TABLE;
    // The sink is told the clipped size and origin, since those are the rows it will receive, not
    // the full destination.
    kf.width = run.clipped.width;
    kf.height = run.clipped.height;
    kf.kind = kind;
    kf.colour_table = run.sf.colour_table;
    const ui_image_point origin{run.clipped.x, run.clipped.y};
    if (int st = uiimkt(cx, run.sink, &origin, &kf))
        return st;
    run.sink_started = true;

    run.sf.mask &= ~uint32_t(UI_IMF_SIZE);
    if (int st = uiimsin(cx, run.source, &kf, &run.sf))
        return st;

    // kf now holds the sink's answer, and uiimsin may have changed sf, so the source table is
    // picked up only after that call.
    kf.mask &= ~uint32_t(UI_IMF_SIZE | UI_IMF_COUNT);
    // The rows keep indexing the source's own table; a cube is only offered to the sink.
    run.source_table = run.sf.colour_table;
    // The sink wants indices but named no table, and the source has none or one with too many
    // colours. A sink count of 64 against a 256-entry source table makes a cube; a count of 256
    // against 16 entries does not.
    if (kf.kind == UI_IM_INDEXED && !kf.colour_table &&
        (!run.source_table || kf.colour_count < run.source_table->count)) {
        run.cube = uictzMakeCube(cx, kf.colour_count);
        if (!run.cube)
            return UI_IM_FAILURE;
        run.sf.colour_table = run.cube;
        run.sf.mask |= UI_IMF_TABLE;
    }
    if (int st = uiimkin(cx, run.sink, &run.sf, &kf))
        return st;
    run.out_kind = kf.kind;
    run.out_table = kf.colour_table;
    // pixel_bits takes precedence when it is not zero; otherwise the first depth is red_bits.
    run.d1 = kf.pixel_bits ? kf.pixel_bits : kf.red_bits;
    run.d2 = kf.green_bits;
    run.d3 = kf.blue_bits;
    // Checked after uiimkin, the sink's last chance to supply a table; add_stages reads
    // out_table->identity without a null check.
    if ((run.out_kind == UI_IM_INDEXED || run.out_kind == UI_IM_INDEXED_GREY) && !run.out_table)
        return UI_IM_FAILURE;
    return 0;
}

void decide_dither(CopyRun &run)
{
    bool dither = run.dither_flag != 0;
    const ui_image_format &sf = run.sf;
    const int ok = run.out_kind;
    if (dither) {
        if ((ok == UI_IM_RGB && run.d1 >= 8 && run.d2 >= 8 && run.d3 >= 8) ||
            (ok == UI_IM_GREY && run.d1 >= 8)) {
            // Applies only when sampling, because averaging creates in-between values the source
            // never had. An RGB source of 5, 5, 5 bits going to a sink of 5, 6, 5 needs no dither
            // when sampled, but keeps it when shrunk by averaging.
            dither = false;
        } else if (run.sampling) {
            // Nothing to reduce when the source has no more precision than the sink.
            const bool colour_source = sf.kind == UI_IM_RGB || sf.kind == UI_IM_INDEXED;
            if (sf.kind == UI_IM_BILEVEL)
                dither = false;
            else if (ok == UI_IM_RGB && sf.kind == UI_IM_GREY && sf.pixel_bits <= run.d1 &&
                     sf.pixel_bits <= run.d2 && sf.pixel_bits <= run.d3)
                dither = false;
            else if (ok == UI_IM_RGB && colour_source && sf.red_bits <= run.d1 &&
                     sf.green_bits <= run.d2 && sf.blue_bits <= run.d3)
                dither = false;
            else if (ok == UI_IM_INDEXED && sf.kind == UI_IM_INDEXED && sf.colour_table &&
                     run.out_table && sf.colour_table->identity == run.out_table->identity)
                dither = false;
        }
    }
    run.dither = dither;
}

int hand_over_tags(CopyRun &run)
{
    if (!run.source_words.get_tags || !run.sink_words.put_tags)
        return 0;
    // Set before the request, so uiimsr is called at the end even if the request fails.
    run.tags_asked = true;
    if (int st = uiimsi(run.context, run.source, &run.tags))
        return st;
    return uiimki(run.context, run.sink, &run.tags);
}

// Both ends are asked for their device records as a direct transfer needs them. Drawing
// from one device context into another belongs to the platform's drawing layer, which this
// layer does not reach, so every copy then runs through the row pipeline (same pixels).
// The rectangles are trimmed so that the source is read no further than the output needs.
void ask_devices_and_trim(CopyRun &run)
{
    if (run.source_words.device && run.sink_words.device &&
        !(run.grey && run.sf.kind != UI_IM_GREY && run.out_kind != UI_IM_GREY)) {
        ui_image_source_device sd{};
        sd.mask = 0x7;
        if (uiimsgn(run.context, run.source, &sd) == 0) {
            ui_image_sink_device kd{};
            kd.mask = 0x1;
            uiimkgn(run.context, run.sink, &kd);
        }
    }

    // With scaling, a clipped edge has no one-to-one source pixel, so the full rectangle is read
    // and the crop stage does the clipping.
    if (run.resize || unbounded(run.bounds))
        return;
    ui_image_rect &s = run.src, &d = run.dst;
    const ui_image_rect &c = run.clipped;
    // Undithered and ordered pixels do not depend on their neighbours, so just the visible part is
    // read. With dst x = 10 and clipped x = 30, the source starts 20 columns further right. d is
    // overwritten last because the offsets are computed from it.
    if (!run.dither || run.mode == 1) {
        s.x = int16_t(s.x + (c.x - d.x));
        s.y = int16_t(s.y + (c.y - d.y));
        s.width = c.width;
        s.height = c.height;
        d = c;
    } else if (run.mode == 3) {
        // Two-dimensional diffusion needs the rows above and every column.
        const int drop = (d.y + d.height) - (c.y + c.height);
        // Rows below the visible part influence nothing above them and can go. For dst rows 0 to
        // 99 with 20 to 59 visible, drop is 40; rows 0 to 19 still run and are cropped afterwards.
        s.height = int16_t(s.height - drop);
        d.height = int16_t(d.height - drop);
    } else {
        // Diffusion to the right needs the columns on the left.
        const int width = c.x + c.width - d.x;
        // Here the rows above are skipped and the columns to the right cut off. With dst starting
        // at 0 and columns 30 to 79 visible, width is 80, and the crop stage removes the first 30.
        s.y = int16_t(s.y + (c.y - d.y));
        s.height = c.height;
        d.y = c.y;
        d.height = c.height;
        s.width = int16_t(width);
        d.width = int16_t(width);
    }
}

void add_stages(CopyRun &run)
{
    ut_context *cx = run.context;
    ui_pipeline *p = &run.pipeline;
    // Read afresh each time, because an added stage can change the kind of pixel the next one
    // receives.
    auto cur = [p] { return p->format.kind; };
    const int ok = run.out_kind;

    if (((cur() == UI_IM_RGB || cur() == UI_IM_INDEXED) &&
         (run.grey || ok == UI_IM_GREY || ok == UI_IM_INDEXED_GREY)) ||
        (cur() == UI_IM_BILEVEL && run.resize && !run.sampling))
        add_grey_stage(cx, p);

    if (run.resize) {
        // Indices cannot be averaged: halfway between entries 2 and 4 is entry 3, which may be an
        // unrelated colour. Sampling copies whole pixels and can keep indices.
        if (cur() == UI_IM_INDEXED && !run.sampling)
            add_rgb_stage(cx, p);
        uiimcpzAddScaleStage(cx, p, run.dst.width, run.dst.height, run.sampling);
    }

    // Taken before the conversions below, so a bilevel image still counts as bilevel after
    // becoming RGB or grey and skips depth reduction. One that was averaged is already grey at
    // this point and does not.
    const int32_t k0 = cur();
    switch (ok) {
    case UI_IM_RGB:
        if (cur() != UI_IM_RGB)
            add_rgb_stage(cx, p);
        if (k0 != UI_IM_BILEVEL && run.dither) {
            if (run.mode == 1)
                uiimcpzAddOrderedBitsStage(cx, p, run.d1, run.d2, run.d3);
            else
                uiimcpzAddDiffuseBitsStage(cx, p, run.d1, run.d2, run.d3);
        }
        break;
    case UI_IM_GREY:
        if (cur() != UI_IM_GREY)
            add_grey_stage(cx, p);
        if (k0 != UI_IM_BILEVEL && run.d1 < 8) {
            if (!run.dither)
                add_bits_stage(cx, p, run.d1, 0, 0);
            else if (run.mode == 1)
                uiimcpzAddOrderedBitsStage(cx, p, run.d1, 0, 0);
            else
                uiimcpzAddDiffuseBitsStage(cx, p, run.d1, 0, 0);
        }
        break;
    case UI_IM_BILEVEL:
        if (cur() == UI_IM_BILEVEL)
            break;
        if (run.dither) {
            if (cur() != UI_IM_GREY)
                add_grey_stage(cx, p);
            if (run.mode == 1)
                uiimcpzAddOrderedBilevelStage(cx, p);
            else
                uiimcpzAddDiffuseBilevelStage(cx, p);
        } else {
            add_threshold_stage(cx, p);
        }
        break;
    case UI_IM_INDEXED:
        if (run.dither) {
            // The palette dither stages accept a colour table only with RGB rows, so grey, bilevel
            // and indexed rows are expanded first.
            if (cur() != UI_IM_RGB)
                add_rgb_stage(cx, p);
            if (run.mode == 1)
                uiimcpzAddOrderedPaletteStage(cx, p, run.out_table);
            else
                uiimcpzAddDiffusePaletteStage(cx, p, run.out_table, run.mode);
        } else if (cur() == UI_IM_INDEXED && p->format.table &&
                   p->format.table->identity == run.out_table->identity) {
            // Same palette: indices pass unchanged.
        } else if (cur() == UI_IM_INDEXED || cur() == UI_IM_GREY) {
            add_remap_stage(cx, p, run.out_table);
        } else {
            add_palette_map_stage(cx, p, run.out_table);
        }
        break;
    case UI_IM_INDEXED_GREY:
        if (cur() != UI_IM_GREY)
            add_grey_stage(cx, p);
        if (!run.dither)
            add_palette_map_stage(cx, p, run.out_table);
        else if (run.mode == 1)
            uiimcpzAddOrderedPaletteStage(cx, p, run.out_table);
        else
            uiimcpzAddDiffusePaletteStage(cx, p, run.out_table, run.mode);
        break;
    default:
        pipeline_fail(p, UI_IM_FAILURE);
        break;
    }

    // Comes last because diffusion needs the pixels being cut away. Offsets are relative to dst;
    // after a trim to the visible part the sizes agree and no stage is added.
    if (run.clipped.width != run.dst.width || run.clipped.height != run.dst.height)
        add_crop_stage(cx, p, run.clipped.x - run.dst.x, run.clipped.y - run.dst.y,
                       run.clipped.width, run.clipped.height);
}

int pump_rows(CopyRun &run)
{
    ut_context *cx = run.context;
    // Passes the rectangle as trimmed by ask_devices_and_trim, so that call has to come first.
    if (int st = uiimsl(cx, run.source, &run.src))
        return st;
    if (int st = uiimssi(cx, run.source))
        return st;
    if (int st = uiimksi(cx, run.sink))
        return st;
    // The sink's start-rows call may have installed its write-row callback just now.
    ui_image_source_desc sw{};
    sw.mask = UI_IMS_READ_ROW | UI_IMS_CLIENT;
    uiimsg(cx, run.source, &sw);
    ui_image_sink_desc kw{};
    kw.mask = UI_IMK_WRITE_ROW | UI_IMK_CLIENT;
    uiimkg(cx, run.sink, &kw);

    ui_pipe_format start{};
    start.width = run.src.width;
    start.height = run.src.height;
    start.kind = run.sf.kind;
    start.d1 = run.sf.pixel_bits ? run.sf.pixel_bits : run.sf.red_bits;
    start.d2 = run.sf.green_bits;
    start.d3 = run.sf.blue_bits;
    // Not sf.colour_table, which may by now be the cube, while the rows still index the source's
    // own table.
    start.table = run.source_table;
    uiimcpzInitPipeline(cx, &run.pipeline, sw.read_row, sw.client_data, kw.write_row,
                        kw.client_data, &start);
    // Set before add_stages, so the pipeline is freed even when a stage cannot be added.
    run.pipeline_made = true;
    add_stages(run);
    return uiimcpzRunPipeline(&run.pipeline);
}

} // namespace

extern "C" int uiimcpz_Copy(ut_context *context, ui_image_sink *sink, ui_image_source *source,
                            const ui_image_copy_options *options, const ui_image_rect *source_rect,
                            const ui_image_rect *destination_rect, int32_t *nothing_copied, int32_t)
{
    if (!sink || !source) {
        if (nothing_copied)
            *nothing_copied = 0;
        return UI_IM_FAILURE;
    }
    CopyRun run;
    run.context = context;
    run.sink = sink;
    run.source = source;
    if (options) {
        if (options->mask & UI_CPO_MODE)
            run.mode = options->mode;
        if (options->mask & UI_CPO_GREY)
            run.grey = options->grey;
        if (options->mask & UI_CPO_DITHER)
            run.dither_flag = options->dither;
    }
    run.source_words.mask = UI_IMS_TAGS | UI_IMS_DEVICE;
    uiimsg(context, source, &run.source_words);
    run.sink_words.mask = UI_IMK_PUT_TAGS | UI_IMK_DEVICE;
    uiimkg(context, sink, &run.sink_words);

    int status = start_source(run);
    if (!status)
        status = choose_rectangles(run, source_rect, destination_rect);
    // Each step runs only if the one before returned 0, so status holds the first failure when the
    // ending begins.
    if (!status && !run.nothing) {
        // The sink's ending and the region below only follow a successful negotiation.
        status = start_sink(run);
        if (!status) {
            decide_dither(run);
            status = hand_over_tags(run);
        }
        if (!status) {
            ask_devices_and_trim(run);
            status = pump_rows(run);
        }
    }

    // Ending, in this order; a later failure counts only when nothing failed before.
    auto keep = [&status](int st) {
        // The end call is evaluated as keep's argument, before this test, so it runs even when the
        // copy has already failed.
        if (!status)
            status = st;
    };
    if (run.tags_asked)
        keep(uiimsr(context, source, &run.tags));
    if (run.cube)
        uictd(context, run.cube);
    if (run.source_started)
        keep(uiimsn(context, source));
    if (run.sink_started)
        keep(uiimkn(context, sink));
    if (run.pipeline_made)
        uiimcpzFreePipeline(context, &run.pipeline);
    // Reports an empty clipped area; a copy that failed earlier gives 0 here and its error in the
    // status.
    if (nothing_copied)
        *nothing_copied = run.nothing ? 1 : 0;
    return status;
}

extern "C" int uiimcp(ut_context *context, ui_image_sink *sink, ui_image_source *source,
                      const ui_image_copy_options *options, const ui_image_rect *source_rect,
                      const ui_image_rect *destination_rect)
{
    return uiimcpz_Copy(context, sink, source, options, source_rect, destination_rect, nullptr, 0);
}
