// Image sources and image sinks: records of callbacks made from masked descriptions, with
// the calls that query and change them and the handshake steps the copy drives them through.
//
// States: a source goes 0 idle -> uiimst -> 1 started -> uiimsl -> 2 region open -> rows ->
// uiimsn -> 0; a sink goes 0 -> uiimkt -> 1 -> rows -> uiimkn -> 0. A step called in the wrong
// state returns 1 and calls nothing; a callback's nonzero status is passed on unchanged.
#include "image_internal.h"

namespace {

// Without a restrict callback a source or sink is asked only for size and kind, and the
// other groups take their defaults.
int default_restrict(void *, ui_image_format *request)
{
    // Narrows the mask in place, so a request for size and depths goes on as size alone. Callers
    // therefore save the original mask first and pass it to uiimzDefaultFormat afterwards.
    request->mask &= UI_IMF_SIZE | UI_IMF_KIND;
    return 0;
}

// These groups are worked out by the describe callback on each query and are not stored in the
// record, so uiimsg and uiimss take them out of the mask before copying words.
constexpr uint32_t k_source_answer_only = UI_IMS_SIZE | UI_IMS_KIND | UI_IMS_DEPTHS | UI_IMS_TABLE;

} // namespace

struct ui_image_source {
    ui_image_source_desc words; // mask unused; absent callbacks are null
    int state;
};

struct ui_image_sink {
    ui_image_sink_desc words;
    int state;
};

namespace {

// Copies the callback and client words named by mask from `from` into `to`.
void copy_source_words(ui_image_source_desc &to, const ui_image_source_desc &from, uint32_t mask)
{
    // Used in both directions, to fill the record from a caller's description and to report the
    // record back. Words whose bit is not set keep their old value in the destination.
    if (mask & UI_IMS_OPEN)
        to.open = from.open;
    if (mask & UI_IMS_START)
        to.start = from.start;
    if (mask & UI_IMS_BEGIN_REGION)
        to.begin_region = from.begin_region;
    if (mask & UI_IMS_READ_ROW)
        to.read_row = from.read_row;
    if (mask & UI_IMS_END)
        to.end = from.end;
    if (mask & UI_IMS_DESCRIBE)
        to.describe = from.describe;
    if (mask & UI_IMS_DESTROY)
        to.destroy = from.destroy;
    // One bit covers both callbacks, so the pair that hands out tags and releases them is replaced
    // together.
    if (mask & UI_IMS_TAGS) {
        to.get_tags = from.get_tags;
        to.free_tags = from.free_tags;
    }
    if (mask & UI_IMS_CLIENT)
        to.client_data = from.client_data;
    if (mask & UI_IMS_NEGOTIATE)
        to.negotiate = from.negotiate;
    if (mask & UI_IMS_RESTRICT)
        to.restrict_request = from.restrict_request;
    if (mask & UI_IMS_DEVICE)
        to.device = from.device;
    if (mask & UI_IMS_START_ROWS)
        to.start_rows = from.start_rows;
}

void copy_sink_words(ui_image_sink_desc &to, const ui_image_sink_desc &from, uint32_t mask)
{
    if (mask & UI_IMK_OPEN)
        to.open = from.open;
    if (mask & UI_IMK_START)
        to.start = from.start;
    if (mask & UI_IMK_WRITE_ROW)
        to.write_row = from.write_row;
    if (mask & UI_IMK_END)
        to.end = from.end;
    if (mask & UI_IMK_DESTROY)
        to.destroy = from.destroy;
    if (mask & UI_IMK_PUT_TAGS)
        to.put_tags = from.put_tags;
    if (mask & UI_IMK_CLIENT)
        to.client_data = from.client_data;
    if (mask & UI_IMK_NEGOTIATE)
        to.negotiate = from.negotiate;
    if (mask & UI_IMK_RESTRICT)
        to.restrict_request = from.restrict_request;
    if (mask & UI_IMK_BOUNDS)
        to.bounds = from.bounds;
    if (mask & UI_IMK_DEVICE)
        to.device = from.device;
    if (mask & UI_IMK_START_ROWS)
        to.start_rows = from.start_rows;
}

} // namespace

// ---- sources ----

extern "C" ui_image_source *uiimsc(ut_context *context, const ui_image_source_desc *desc)
{
    // Size and kind can only be answered by the source's callbacks, so a description that tries to
    // fix them is refused before anything is allocated.
    if (!desc || (desc->mask & (UI_IMS_SIZE | UI_IMS_KIND)))
        return nullptr;
    // Zeroed memory makes each callback that the mask does not name null, which the tests for
    // optional callbacks rely on.
    auto *source = static_cast<ui_image_source *>(layer_alloc_zero(context, sizeof(ui_image_source)));
    if (!source)
        return nullptr;
    copy_source_words(source->words, *desc, desc->mask);
    // After this restrict_request is not null, and the later steps call it without testing. uiimss
    // restores the default in the same way if a caller sets the word to null.
    if (!source->words.restrict_request)
        source->words.restrict_request = default_restrict;
    source->state = 0;
    // When open fails, the record is freed without calling end or destroy, so the open callback
    // has to release whatever it had acquired. The caller sees only a null result, not the status.
    if (source->words.open && source->words.open(source->words.client_data) != 0) {
        layer_free(context, source);
        return nullptr;
    }
    return source;
}

extern "C" void uiimsd(ut_context *context, ui_image_source *source)
{
    if (!source)
        return;
    const ui_image_source_desc &w = source->words;
    // A source destroyed in mid-copy is ended first, while its client data still exists; destroy
    // follows, and the record goes last because w refers into it. The statuses of the callbacks
    // are not reported.
    if (source->state != 0 && w.end)
        w.end(w.client_data);
    if (w.destroy)
        w.destroy(w.client_data);
    layer_free(context, source);
}

extern "C" int uiimsg(ut_context *, ui_image_source *source, ui_image_source_desc *desc)
{
    if (!source)
        return UI_IM_NO_SOURCE;
    if (!desc)
        return UI_IM_FAILURE;
    const ui_image_source_desc &w = source->words;
    // The describe callback is needed only for these groups; a query for callbacks or client data
    // alone works without it.
    if (desc->mask & k_source_answer_only) {
        if (!w.describe)
            return UI_IM_FAILURE;
        ui_image_format format{};
        if (desc->mask & UI_IMS_SIZE)
            format.mask |= UI_IMF_SIZE;
        if (desc->mask & UI_IMS_KIND)
            format.mask |= UI_IMF_KIND;
        if (desc->mask & UI_IMS_DEPTHS)
            format.mask |= UI_IMF_DEPTHS;
        if (desc->mask & UI_IMS_TABLE)
            format.mask |= UI_IMF_TABLE;
        // The restrict callback may clear bits of format.mask, so the full request is kept to let
        // uiimzDefaultFormat see which groups were asked for. An error from either callback
        // returns before desc is written.
        const uint32_t request = format.mask;
        if (int st = w.restrict_request(w.client_data, &format))
            return st;
        if (int st = w.describe(w.client_data, &format))
            return st;
        uiimzDefaultFormat(request, &format);
        if (desc->mask & UI_IMS_SIZE) {
            desc->width = format.width;
            desc->height = format.height;
        }
        if (desc->mask & UI_IMS_KIND)
            desc->kind = format.kind;
        if (desc->mask & UI_IMS_DEPTHS) {
            desc->red_bits = format.red_bits;
            desc->green_bits = format.green_bits;
            desc->blue_bits = format.blue_bits;
            desc->pixel_bits = format.pixel_bits;
        }
        if (desc->mask & UI_IMS_TABLE)
            desc->colour_table = format.colour_table;
    }
    copy_source_words(*desc, w, desc->mask & ~k_source_answer_only);
    return UI_IM_OK;
}

extern "C" int uiimss(ut_context *, ui_image_source *source, const ui_image_source_desc *desc)
{
    if (!source || !desc)
        return UI_IM_FAILURE;
    // Tested before any copying, so a refused change leaves the record as it was. Depth and table
    // bits are not refused but simply ignored.
    if (desc->mask & (UI_IMS_SIZE | UI_IMS_KIND))
        return UI_IM_CANNOT_SET;
    copy_source_words(source->words, *desc, desc->mask & ~k_source_answer_only);
    if (!source->words.restrict_request)
        source->words.restrict_request = default_restrict;
    return UI_IM_OK;
}

extern "C" void uiimsf(ut_context *, ui_image_source_desc *)
{
    // A description holds no memory of the layer.
}

// Lets a caller learn which parts of a format the source would accept without starting it; the
// callback edits the request in place and the state is untouched.
extern "C" int uiimsu(ut_context *, ui_image_source *source, ui_image_format *request)
{
    if (!source || !request)
        return UI_IM_FAILURE;
    return source->words.restrict_request(source->words.client_data, request);
}

extern "C" int uiimst(ut_context *context, ui_image_source *source, ui_image_format *format)
{
    if (!source || !format)
        return UI_IM_FAILURE;
    const ui_image_source_desc &w = source->words;
    // Saved before the restrict callback can narrow the mask, since the defaults are filled in
    // against the original request.
    const uint32_t request = format->mask;
    if (int st = w.restrict_request(w.client_data, format))
        return st;
    if (!w.start)
        return UI_IM_FAILURE;
    if (int st = w.start(w.client_data, format))
        return st;
    // Set only after start has succeeded, so a failed start leaves the state unchanged and end is
    // not called for it.
    source->state = 1;
    uiimzDefaultFormat(request, format);
    // The source is already running when its format proves unacceptable, so it is ended here and
    // the caller must not end it again. The format error is returned and the status of end is
    // dropped.
    if (int st = uiimzCheckFormat(format, 0)) {
        uiimsn(context, source);
        return st;
    }
    return UI_IM_OK;
}

extern "C" int uiimsin(ut_context *, ui_image_source *source, const ui_image_format *sink_format,
                       ui_image_format *format)
{
    if (!source || !format || !sink_format || source->state != 1)
        return UI_IM_FAILURE;
    const ui_image_source_desc &w = source->words;
    // Without the callback the format from uiimst stands and is left untouched.
    if (!w.negotiate)
        return UI_IM_OK;
    const uint32_t request = format->mask;
    if (int st = w.restrict_request(w.client_data, format))
        return st;
    if (int st = w.negotiate(sink_format, w.client_data, format))
        return st;
    uiimzDefaultFormat(request, format);
    // Unlike in uiimst, a format refused here leaves the source started, so the caller still has
    // to finish it with uiimsn.
    return uiimzCheckFormat(format, 0);
}

extern "C" int uiimsi(ut_context *, ui_image_source *source, ui_image_tags *tags)
{
    if (!source || source->state != 1)
        return UI_IM_FAILURE;
    if (!tags)
        return UI_IM_OK;
    const ui_image_source_desc &w = source->words;
    if (w.get_tags)
        return w.get_tags(tags, w.client_data);
    // A source without a tag callback reports an empty set, so the caller can use the structure
    // without knowing whether tags are supported.
    tags->format = 2;
    tags->count = 0;
    tags->tags = nullptr;
    return UI_IM_OK;
}

extern "C" int uiimsgn(ut_context *, ui_image_source *source, ui_image_source_device *device)
{
    if (!source)
        return UI_IM_FAILURE;
    const ui_image_source_desc &w = source->words;
    // The missing callback is tested before the missing structure: a source without device support
    // succeeds even with a null device and writes nothing.
    if (!w.device)
        return UI_IM_OK;
    if (!device)
        return UI_IM_FAILURE;
    return w.device(w.client_data, device);
}

extern "C" int uiimsl(ut_context *, ui_image_source *source, const ui_image_rect *rect)
{
    if (!source || !rect || source->state != 1)
        return UI_IM_FAILURE;
    const ui_image_source_desc &w = source->words;
    if (!w.begin_region)
        return UI_IM_FAILURE;
    // A refused region leaves the state at 1, so another rectangle can be tried. Once state 2 is
    // reached, uiimsin, uiimsi and a second uiimsl fail until the source has been ended and
    // started again.
    if (int st = w.begin_region(rect, w.client_data))
        return st;
    source->state = 2;
    return UI_IM_OK;
}

extern "C" int uiimssi(ut_context *, ui_image_source *source)
{
    if (!source || source->state != 2)
        return UI_IM_FAILURE;
    const ui_image_source_desc &w = source->words;
    // Runs before read_row is tested, so this callback may still install the row reader through
    // uiimss; w is a reference and sees the change.
    if (w.start_rows)
        if (int st = w.start_rows(w.client_data))
            return st;
    return w.read_row ? UI_IM_OK : UI_IM_FAILURE;
}

// Rows are not counted here and the state does not change, so keeping the number of calls within
// the open region is up to the caller.
extern "C" int uiimsb(ut_context *, ui_image_source *source, uint8_t *row)
{
    if (!source || !row || source->state != 2 || !source->words.read_row)
        return UI_IM_FAILURE;
    return source->words.read_row(row, source->words.client_data);
}

// Has no state test, so tags obtained while the source was started can still be released after
// uiimsn.
extern "C" int uiimsr(ut_context *, ui_image_source *source, ui_image_tags *tags)
{
    if (!source)
        return UI_IM_FAILURE;
    if (!source->words.free_tags || !tags)
        return UI_IM_OK;
    return source->words.free_tags(tags, source->words.client_data);
}

extern "C" int uiimsn(ut_context *, ui_image_source *source)
{
    if (!source)
        return UI_IM_FAILURE;
    int st = 0;
    if (source->words.end)
        st = source->words.end(source->words.client_data);
    // Cleared even when end reports an error, so uiimsd will not call end a second time for the
    // same run.
    source->state = 0;
    return st;
}

// ---- sinks ----

extern "C" ui_image_sink *uiimkc(ut_context *context, const ui_image_sink_desc *desc)
{
    if (!desc)
        return nullptr;
    auto *sink = static_cast<ui_image_sink *>(layer_alloc_zero(context, sizeof(ui_image_sink)));
    if (!sink)
        return nullptr;
    // The one place where the negotiate word enters the record; uiimks masks it out.
    copy_sink_words(sink->words, *desc, desc->mask);
    if (!sink->words.restrict_request)
        sink->words.restrict_request = default_restrict;
    sink->state = 0;
    // As with sources, a failing open frees the record without destroy, so the callback must undo
    // its own work.
    if (sink->words.open && sink->words.open(sink->words.client_data) != 0) {
        layer_free(context, sink);
        return nullptr;
    }
    return sink;
}

extern "C" void uiimkd(ut_context *context, ui_image_sink *sink)
{
    if (!sink)
        return;
    const ui_image_sink_desc &w = sink->words;
    // A sink still in use is ended before its client data is destroyed, and the record is freed
    // last.
    if (sink->state != 0 && w.end)
        w.end(w.client_data);
    if (w.destroy)
        w.destroy(w.client_data);
    layer_free(context, sink);
}

// The negotiate callback is fixed at creation: neither reported nor changed afterwards.
extern "C" int uiimkg(ut_context *, ui_image_sink *sink, ui_image_sink_desc *desc)
{
    if (!sink || !desc)
        return UI_IM_FAILURE;
    // A caller that asks for the negotiate word gets no error; that field of its description just
    // keeps the value it had.
    copy_sink_words(*desc, sink->words, desc->mask & ~uint32_t(UI_IMK_NEGOTIATE));
    return UI_IM_OK;
}

extern "C" int uiimks(ut_context *, ui_image_sink *sink, const ui_image_sink_desc *desc)
{
    if (!sink || !desc)
        return UI_IM_FAILURE;
    copy_sink_words(sink->words, *desc, desc->mask & ~uint32_t(UI_IMK_NEGOTIATE));
    if (!sink->words.restrict_request)
        sink->words.restrict_request = default_restrict;
    return UI_IM_OK;
}

extern "C" void uiimkf(ut_context *, ui_image_sink_desc *)
{
    // A description holds no memory of the layer.
}

extern "C" int uiimku(ut_context *, ui_image_sink *sink, ui_image_format *request)
{
    if (!sink || !request)
        return UI_IM_FAILURE;
    return sink->words.restrict_request(sink->words.client_data, request);
}

extern "C" int uiimkl(ut_context *, ui_image_sink *sink, ui_image_rect *rect)
{
    if (!sink)
        return UI_IM_FAILURE;
    if (!rect)
        return UI_IM_OK;
    if (sink->words.bounds)
        return sink->words.bounds(rect, sink->words.client_data);
    // Without a bounds callback the size is marked with -1, which no real size can be. Callers
    // have to test for it before using the rectangle as dimensions.
    rect->width = rect->height = -1;
    return UI_IM_OK;
}

extern "C" int uiimkt(ut_context *context, ui_image_sink *sink, const ui_image_point *origin,
                      ui_image_format *format)
{
    if (!sink || !origin || !format)
        return UI_IM_FAILURE;
    const ui_image_sink_desc &w = sink->words;
    // Kept for uiimzDefaultFormat, because restrict_request may narrow the mask in place.
    const uint32_t request = format->mask;
    if (int st = w.restrict_request(w.client_data, format))
        return st;
    if (!w.start)
        return UI_IM_FAILURE;
    if (int st = w.start(origin, format, w.client_data))
        return st;
    // Must come before the format check: uiimkn refuses a sink whose state is not 1, and the end
    // callback would then be skipped when the check fails.
    sink->state = 1;
    uiimzDefaultFormat(request, format);
    if (int st = uiimzCheckFormat(format, 1)) {
        uiimkn(context, sink);
        return st;
    }
    return UI_IM_OK;
}

extern "C" int uiimkin(ut_context *, ui_image_sink *sink, const ui_image_format *source_format,
                       ui_image_format *format)
{
    if (!sink || !format || !source_format || sink->state != 1)
        return UI_IM_FAILURE;
    const ui_image_sink_desc &w = sink->words;
    if (!w.negotiate)
        return UI_IM_OK;
    const uint32_t request = format->mask;
    if (int st = w.restrict_request(w.client_data, format))
        return st;
    if (int st = w.negotiate(source_format, w.client_data, format))
        return st;
    uiimzDefaultFormat(request, format);
    // A failure at this point does not end the sink; it stays started until uiimkn is called.
    return uiimzCheckFormat(format, 1);
}

extern "C" int uiimki(ut_context *, ui_image_sink *sink, ui_image_tags *tags)
{
    if (!sink)
        return UI_IM_FAILURE;
    // A sink that does not store tags accepts them silently, so the copy can offer tags without
    // asking first.
    if (!sink->words.put_tags || !tags)
        return UI_IM_OK;
    return sink->words.put_tags(tags, sink->words.client_data);
}

extern "C" int uiimkgn(ut_context *, ui_image_sink *sink, ui_image_sink_device *device)
{
    if (!sink)
        return UI_IM_FAILURE;
    if (!sink->words.device)
        return UI_IM_OK;
    if (!device)
        return UI_IM_FAILURE;
    return sink->words.device(sink->words.client_data, device);
}

extern "C" int uiimksi(ut_context *, ui_image_sink *sink)
{
    if (!sink || sink->state != 1)
        return UI_IM_FAILURE;
    const ui_image_sink_desc &w = sink->words;
    if (w.start_rows)
        if (int st = w.start_rows(w.client_data))
            return st;
    // The start-rows callback may itself install the write-row callback.
    return sink->words.write_row ? UI_IM_OK : UI_IM_FAILURE;
}

// Sinks have no separate region state, so rows are accepted as soon as uiimkt has succeeded, and
// the caller keeps count of them.
extern "C" int uiimko(ut_context *, ui_image_sink *sink, uint8_t *row)
{
    if (!sink || !row || sink->state != 1 || !sink->words.write_row)
        return UI_IM_FAILURE;
    return sink->words.write_row(row, sink->words.client_data);
}

extern "C" int uiimkn(ut_context *, ui_image_sink *sink)
{
    // A second call fails without running end again, so the callback runs at most once per start.
    // An error from end still returns the sink to idle.
    if (!sink || sink->state != 1)
        return UI_IM_FAILURE;
    int st = 0;
    if (sink->words.end)
        st = sink->words.end(sink->words.client_data);
    sink->state = 0;
    return st;
}
