// The drawing transfer package: a drawing handed from one program of the process to another
// without a file. The tree is copied by its classes into a block pool whose links are handles,
// so it holds no address of the sender's; each image of the sender's image table travels as
// TIFF bytes cut into chunks of 64000 bytes.
//
//   vgutipk  packs the tree and the images
//   vgutifr  releases a package, also one that packing left half built
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "context_helpers.h"
#include "hasquel.h"
#include "mm_image.h"
#include "mm_segment.h"
#include "ui_image.h"

namespace {

// An object made by another program is converted by its ancestor class, which both know.
const vg_class *convert_class(const graphics_context *ctx, const void *object) {
    const auto *h = static_cast<const vg_object *>(object);
    const uint8_t c = h->tag == ctx->program_id ? h->cls : h->portable;
    return ctx->classes ? &ctx->classes[c] : nullptr;
}

using namespace hasquel_internal;

// The TIFF compression that a kind of image is written with: the caller's when the TIFF writer
// can compress that kind with it, else none.
uint16_t compression_for(ut_context *toolkit, int32_t kind, uint16_t compression) {
    uint32_t kind_bit;
    switch (kind) {
    case 1: kind_bit = 4; break;
    case 2: kind_bit = 512; break;
    case 3: kind_bit = 2; break;
    case 4: kind_bit = 128; break;
    default: kind_bit = static_cast<uint32_t>(-1); break;
    }
    return mmoikck(toolkit, "TIFF", kind_bit, compression) ? compression : 0;
}

// Copies the segment's bytes into a chain of chunks hung from the entry. A chunk that cannot
// be had ends the copy with the chain built so far left on the entry, for vgutifr.
vg_status cut_into_chunks(graphics_context *ctx, mmmm_segment *segment, vgu_transfer_image *entry) {
    vgu_transfer_chunk **link = &entry->first;
    for (uint32_t offset = 0; offset < entry->size; offset += VG_TRANSFER_CHUNK) {
        const uint32_t n = entry->size - offset < VG_TRANSFER_CHUNK ? entry->size - offset : VG_TRANSFER_CHUNK;
        vgu_transfer_chunk *chunk = nullptr;
        vg_status status = allocate(ctx, &chunk, 1);
        if (!chunk)
            return status;
        *chunk = {0, nullptr, nullptr};
        *link = chunk;
        link = &chunk->next;
        status = allocate(ctx, &chunk->data, n);
        if (!chunk->data)
            return status;
        mmmmsg(ctx->toolkit, segment, chunk->data, offset, n);
    }
    return 0;
}

struct chunk_failure {
    vg_status status;
};

// One image of the table as TIFF bytes in chunks. A failed chunk is reported apart, because
// packing then releases everything it built.
vg_status pack_image(graphics_context *ctx, ui_image_source *image, uint16_t compression, vgu_transfer_image *entry,
                     chunk_failure *failed) {
    ut_context *toolkit = ctx->toolkit;
    ui_image_source_desc desc{};
    desc.mask = UI_IMS_SIZE | UI_IMS_KIND;
    vg_status status = static_cast<vg_status>(uiimsg(toolkit, image, &desc));
    if (status != 0) {
        vgetk(toolkit, &status);
        return status;
    }
    const int32_t kind = desc.kind;
    uiimsf(toolkit, &desc);
    mmmm_segment *segment = mmmmsa(toolkit, 0, nullptr);
    if (!segment)
        return VG_NO_TIFF_WRITER;
    mmoi_write_request request{};
    request.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
    std::memcpy(request.code, "TIFF", 4);
    request.storage.kind = MMRP_SEGMENT;
    request.storage.u.segment = segment;
    const uint16_t codec = compression_for(toolkit, kind, compression);
    if (codec) {
        request.mask |= MMOI_WQ_CODEC;
        request.codec = codec;
    }
    ui_image_sink *writer = mmoikc(toolkit, &request);
    if (!writer) {
        mmmmsf(toolkit, segment);
        return VG_NO_TIFF_WRITER;
    }
    status = static_cast<vg_status>(uiimcp(toolkit, writer, image, nullptr, nullptr, nullptr));
    // The writer finishes the file when it goes, so the bytes are whole only after this.
    uiimkd(toolkit, writer);
    if (status != 0) {
        mmmmsf(toolkit, segment);
        vgetk(toolkit, &status);
        return status;
    }
    entry->size = mmmmgs(toolkit, segment);
    entry->chunk_size = VG_TRANSFER_CHUNK;
    failed->status = cut_into_chunks(ctx, segment, entry);
    mmmmsf(toolkit, segment);
    return failed->status;
}

} // namespace

vg_status vgutipk(graphics_context *ctx, void *root, const vgu_image_table *images, uint16_t compression,
                  vgu_pool **pool, vgu_transfer_image **image_array, int32_t *word) {
    *pool = nullptr;
    *image_array = nullptr;
    *word = 0;
    vg_status status = allocate(ctx, pool, 1);
    if (!*pool)
        return status;
    std::memset(*pool, 0, sizeof(vgu_pool));
    // The copying slots take the derived context as the object model's whole context: it is a
    // copy of the host's record, not of the utilities' part alone.
    const size_t size = ctx->host_size > sizeof(graphics_context) ? ctx->host_size : sizeof(graphics_context);
    std::unique_ptr<std::max_align_t[]> host(
        new (std::nothrow) std::max_align_t[(size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)]);
    if (!host)
        return VG_POOL_NO_MEMORY;
    std::memcpy(host.get(), ctx, size);
    graphics_context &packed = *reinterpret_cast<graphics_context *>(host.get());
    status = vgumst(ctx, &packed, *pool, VG_TRANSFER_CHUNK, 1);
    if (status != 0)
        return status;
    void *leading = nullptr;
    status = vgumma(*pool, &leading, 8);
    if (status != 0)
        return status;
    packed.program_id = ctx->program_id;
    if (const vg_class *c = convert_class(ctx, root); c && c->cn) {
        void *copy = nullptr;
        status = c->cn(vgu_object_context(ctx), static_cast<vg_object *>(root), vgu_object_context(&packed), &copy, 4);
        if (status != 0)
            return status;
    }
    if (!images || images->count == 0)
        return 0;
    vgu_transfer_image *array = nullptr;
    status = allocate(ctx, &array, images->count);
    if (!array)
        return status;
    for (uint16_t i = 0; i < images->count; ++i)
        array[i] = {nullptr, 0, VG_TRANSFER_CHUNK};
    for (uint16_t i = 0; i < images->count; ++i) {
        const vgu_image_record *record = images->items[i];
        if (!record || !record->image)
            continue;
        chunk_failure failed{0};
        status = pack_image(ctx, record->image, compression, &array[i], &failed);
        if (failed.status != 0) {
            vgutifr(ctx, *pool, array, images->count, 0);
            *pool = nullptr;
            return failed.status;
        }
        if (status != 0) {
            // The array is not yet given out: it goes, the pool stays with the caller.
            vgutifr(ctx, nullptr, array, images->count, 0);
            return status;
        }
    }
    *image_array = array;
    return 0;
}

void vgutifr(graphics_context *ctx, vgu_pool *pool, vgu_transfer_image *image_array, uint16_t image_count, int32_t) {
    if (image_array) {
        for (uint16_t i = 0; i < image_count; ++i)
            for (vgu_transfer_chunk *c = image_array[i].first; c;) {
                vgu_transfer_chunk *next = c->next;
                release(ctx, c->data);
                release(ctx, c);
                c = next;
            }
        release(ctx, image_array);
    }
    if (pool) {
        if (pool->first)
            vgumfr(ctx, pool);
        release(ctx, pool);
    }
}
