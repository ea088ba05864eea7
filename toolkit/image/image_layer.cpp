// The image layer's record in slot 15 with its start and shut-down, the process-heap
// allocation of the layer's own records, and the helpers every part of the layer shares:
// the format check, the format defaults and the rectangle intersection.
#include "image_internal.h"

#include "ut_memory.h"

#include <cstdlib>

namespace {

// The default allocator entries hand the caller's memory to the memory manager of the
// context that started the layer (the client data is that context).
void *default_allocate(void *client, size_t size)
{
    return sutmmal(static_cast<ut_context *>(client), size);
}

void *default_reallocate(void *client, void *block, size_t size)
{
    return sutmmrl(static_cast<ut_context *>(client), block, size);
}

void default_free(void *client, void *block)
{
    sutmmfr(static_cast<ut_context *>(client), block);
}

} // namespace

// Null stands both for a null context and for a context whose layer is not started, so callers
// need one test.
ui_image_layer *layer_of(ut_context *context)
{
    return context ? static_cast<ui_image_layer *>(context->slot[UT_SLOT_IMAGE]) : nullptr;
}

void *layer_alloc(ut_context *, size_t size)
{
    // malloc(0) may return null, which callers would take for lack of memory, so an empty request
    // becomes one byte.
    return std::malloc(size ? size : 1);
}

void *layer_alloc_zero(ut_context *, size_t size)
{
    return std::calloc(1, size ? size : 1);
}

void layer_free(ut_context *, void *block)
{
    std::free(block);
}

// Starts nest: the first one builds the record, later ones raise use_count, and each successful
// start needs its own uiimlsh.
extern "C" int uiimlst(ut_context *context, const ui_image_layer_start *start)
{
    if (!context)
        return UI_IM_FAILURE;
    // A repeated start ignores its start argument, which may then be null; the allocator chosen by
    // the first start stays in force.
    if (ui_image_layer *layer = layer_of(context)) {
        ++layer->use_count;
        return UI_IM_OK;
    }
    // A first start must say where the caller's memory comes from.
    if (!start)
        return UI_IM_FAILURE;
    // The memory manager starts before the record exists, because the default allocator entries
    // call into it. Its failure status goes straight to the caller and the slot stays empty.
    if (int status = sutmmst(context))
        return status;
    auto *layer = static_cast<ui_image_layer *>(layer_alloc_zero(context, sizeof(ui_image_layer)));
    if (!layer) {
        // Undoes the memory manager start above, so that a failed layer start leaves nothing
        // behind.
        sutmmsh(context);
        return UI_IM_NO_MEMORY;
    }
    layer->context = context;
    if (start->mask & UI_IMLST_ALLOCATOR) {
        layer->client_data = start->client_data;
        layer->allocate = start->allocate;
        layer->reallocate = start->reallocate;
        layer->free = start->free;
    } else {
        // The default entries cast their client pointer back to a context, so client_data and the
        // three functions must be set together.
        layer->client_data = context;
        layer->allocate = default_allocate;
        layer->reallocate = default_reallocate;
        layer->free = default_free;
    }
    layer->use_count = 1;
    // The slot is filled last, so layer_of does not find a half-built record.
    context->slot[UT_SLOT_IMAGE] = layer;
    return UI_IM_OK;
}

extern "C" void uiimlsh(ut_context *context)
{
    ui_image_layer *layer = layer_of(context);
    if (!layer)
        return;
    // Only the call that brings the count down to zero goes on to tear the layer down.
    if (--layer->use_count >= 1)
        return;
    // Clearing the slot first makes layer_of report the layer as stopped before its record is
    // freed. A further uiimlsh then returns early.
    context->slot[UT_SLOT_IMAGE] = nullptr;
    layer_free(context, layer);
    sutmmsh(context);
}

size_t kind_row_bytes(int32_t kind, int32_t width)
{
    if (width < 0)
        return 0;
    switch (kind) {
    case UI_IM_GREY:
    case UI_IM_INDEXED:
    case UI_IM_INDEXED_GREY:
        return size_t(width);
    case UI_IM_RGB:
        return size_t(width) * 3;
    case UI_IM_BILEVEL:
        // Pixels are packed eight to a byte and a partial byte counts whole: width 10 gives 17 / 8
        // = 2 bytes.
        return (size_t(width) + 7) / 8;
    default:
        return 0;
    }
}

static bool known_kind(int32_t kind)
{
    return kind == UI_IM_GREY || kind == UI_IM_RGB || kind == UI_IM_BILEVEL ||
           kind == UI_IM_INDEXED || kind == UI_IM_INDEXED_GREY;
}

// Checks the fields announced in the mask. An unknown kind skips the depth and table checks, since
// both depend on the kind, but the size is still checked.
int uiimzCheckFormat(const ui_image_format *format, int sink_side)
{
    int status = UI_IM_OK;
    const uint32_t mask = format->mask;
    bool check_rest = true;
    if (mask & UI_IMF_KIND) {
        if (!known_kind(format->kind)) {
            status = UI_IM_BAD_VALUE;
            check_rest = false;
        }
    }
    if (check_rest && (mask & UI_IMF_KIND) && (mask & UI_IMF_DEPTHS)) {
        auto in_range = [](unsigned v) { return v >= 1 && v <= 8; };
        bool ok;
        // Single-value kinds carry their depth in pixel_bits, the others in the three channel
        // fields; the unused fields must be zero. RGB with 8, 8, 8 and pixel_bits 0 passes, while
        // grey needs pixel_bits from 1 to 8.
        if (format->kind == UI_IM_GREY || format->kind == UI_IM_BILEVEL)
            ok = format->red_bits == 0 && format->green_bits == 0 && format->blue_bits == 0 &&
                 in_range(format->pixel_bits);
        else
            ok = format->pixel_bits == 0 && in_range(format->red_bits) &&
                 in_range(format->green_bits) && in_range(format->blue_bits);
        if (!ok)
            status = UI_IM_BAD_FORMAT;
    }
    if (check_rest && format->kind == UI_IM_INDEXED && (mask & UI_IMF_TABLE) &&
        !format->colour_table) {
        // A sink may ask for a palette it has not got yet, as long as it says how many
        // colours it takes.
        if (!sink_side || ((mask & UI_IMF_COUNT) && format->colour_count == 0))
            status = UI_IM_BAD_FORMAT;
    }
    // Runs last, so a bad size replaces a UI_IM_BAD_FORMAT found above.
    if ((mask & UI_IMF_SIZE) && (format->width < 1 || format->height < 1))
        status = UI_IM_BAD_VALUE;
    return status;
}

void uiimzDefaultFormat(uint32_t request_mask, ui_image_format *format)
{
    // Fields that are requested but not yet announced get defaults. The mask itself is left
    // unchanged, and format->kind must be set beforehand because the depths follow from it.
    const uint32_t missing = request_mask & ~format->mask;
    if (missing & UI_IMF_DEPTHS) {
        if (format->kind == UI_IM_GREY || format->kind == UI_IM_BILEVEL) {
            format->red_bits = format->green_bits = format->blue_bits = 0;
            format->pixel_bits = format->kind == UI_IM_GREY ? 8 : 1;
        } else {
            format->red_bits = format->green_bits = format->blue_bits = 8;
            format->pixel_bits = 0;
        }
    }
    if (missing & UI_IMF_COUNT)
        format->colour_count = 0;
    if (missing & UI_IMF_TABLE)
        format->colour_table = nullptr;
}

static bool unbounded(const ui_image_rect *r)
{
    // Both sides must be -1; this pair means no limit and makes the other rectangle the whole
    // result.
    return r->width == -1 && r->height == -1;
}

// The result is written after all reads, so it may be the same object as a or b. Example: (0, 0,
// 100, 50) and (80, 20, 40, 40) give right edges 100 and 120, bottom edges 50 and 60, hence (80,
// 20, 20, 30).
void uiimzIntersectRect(ui_image_rect *result, const ui_image_rect *a, const ui_image_rect *b)
{
    if (unbounded(a)) {
        *result = *b;
        return;
    }
    if (unbounded(b)) {
        *result = *a;
        return;
    }
    // 16-bit arithmetic throughout, as the rectangles are stored.
    const int16_t x = a->x > b->x ? a->x : b->x;
    const int16_t y = a->y > b->y ? a->y : b->y;
    const int16_t ra = int16_t(a->x + a->width), rb = int16_t(b->x + b->width);
    const int16_t ba = int16_t(a->y + a->height), bb = int16_t(b->y + b->height);
    int16_t w = int16_t((ra < rb ? ra : rb) - x);
    int16_t h = int16_t((ba < bb ? ba : bb) - y);
    // Rectangles that miss each other on one axis are empty on both, so testing either side is
    // enough.
    if (w <= 0 || h <= 0)
        w = h = 0;
    result->x = x;
    result->y = y;
    result->width = w;
    result->height = h;
}
