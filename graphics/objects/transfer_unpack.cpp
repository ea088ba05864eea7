// Unpacking a drawing transfer package (made by vgutipk) in the receiving program: the tree is
// read out of the sender's pool of handle-linked blocks, the TIFF chunks become a new image
// table, and the sender's fonts come as a font vector whose use counts the read fills in.
//
//   vgutiup  the tree and an image table of its own
//   vgutium  as vgutiup, then fonts, images and use counts joined to the context's
#include <cstring>

#include "kolvane.h"
#include "kolvane_drawing.h"
#include "objects_internal.h"
#include "vgi_editor.h"
#include "vgit.h"

using namespace hfk;

namespace {

// The class that reads a stored record: its own when the record's program is ours, else the
// ancestor the record names.
const vg_class *reader_class(vg_context *ctx, const uint8_t *stored) {
    uint8_t cls = stored[1] == ctx->util.program_id ? stored[0] : stored[2];
    return cls < ctx->class_count ? &ctx->util.classes[cls] : nullptr;
}

void free_table(vg_context *ctx, vg_image_table *t) {
    if (!t)
        return;
    vg_free(ctx, t->entries);
    vg_free(ctx, t);
}

// A table whose entries nobody took: its images go with it.
void drop_table(vg_context *ctx, vg_image_table *t) {
    vg_image_table *own = ctx->images;
    ctx->images = t;
    vgagde(ctx);
    ctx->images = own;
}

// Builds the image table of the package in place of the context's: image i of the array at
// index i, empty slots kept empty.
vg_status unpack_images(vg_context *ctx, const vgu_transfer_image *array, uint16_t count) {
    vg_status acc = 0;
    uint16_t added = 0;
    for (uint16_t i = 0; array && i < count; ++i) {
        if (array[i].size == 0)
            continue;
        uint16_t index = 0;
        // A transfer chunk and an image piece are the same record: a word, the next, the bytes.
        static_assert(sizeof(vgu_transfer_chunk) == sizeof(vg_image_piece));
        if (merge(acc, vgoias(ctx, &index, reinterpret_cast<const vg_image_piece *>(array[i].first), array[i].size)))
            return acc;
        ++added;
    }
    if (!ctx->images || ctx->images->count == count || added == 0)
        return acc;
    vg_image_table *t = ctx->images;
    void *grown = t->entries;
    if (merge(acc, vg_realloc(ctx, &grown, sizeof(vg_image_entry *) * count)) || !grown)
        return acc;
    t->entries = static_cast<vg_image_entry **>(grown);
    // The images came in order at 0 .. added - 1; from the end, each moves up to its slot.
    int32_t next = int32_t(added) - 1;
    for (int32_t i = int32_t(count) - 1; i >= 0; --i)
        t->entries[i] = array[i].size != 0 && next >= 0 ? t->entries[next--] : nullptr;
    t->count = count;
    return acc;
}

} // namespace

vg_status vgutiup(vg_context *ctx, vgu_pool **transferred, const vgu_transfer_image *images, uint16_t image_count,
                  vg_font_table *fonts, vg_image_table **out_images, vg_object **out_root) {
    *out_images = nullptr;
    *out_root = nullptr;
    if (!transferred || !*transferred || !(*transferred)->first)
        return VG_NULL_OBJECT;
    vgu_pool *pool = *transferred;

    // A reading context of the pool's shape, pointed at the sender's blocks; the pool made
    // while deriving it goes at once.
    vgu_pool scratch{};
    vg_context reading{};
    vg_status acc = 0;
    if (merge(acc, vg_pool_context(ctx, &reading, &scratch, VG_TRANSFER_CHUNK)))
        return acc;
    vg_pool_release(&reading);
    reading.pool = pool;
    reading.util.user_data = pool;
    reading.util.handle_mode = pool->first;
    reading.util.program_id = ctx->util.program_id;

    vg_font_table *own_fonts = ctx->fonts;
    ctx->fonts = fonts;
    const uint8_t *root = pool->first->data + 8;
    vg_object *loaded = nullptr;
    if (const vg_class *c = reader_class(ctx, root); c && c->cn) {
        const vg_status s = vg_load(&reading, root, ctx, &loaded, 5);
        if (merge(acc, s)) {
            ctx->fonts = own_fonts;
            return acc;
        }
    }
    ctx->fonts = own_fonts;
    *out_root = loaded;

    vg_image_table *own_images = ctx->images;
    ctx->images = nullptr;
    if (merge(acc, unpack_images(ctx, images, image_count))) {
        vgagde(ctx);
        ctx->images = own_images;
        return acc;
    }
    *out_images = ctx->images;
    ctx->images = own_images;
    return acc;
}

vg_status vgutium(vg_context *ctx, vgu_pool **transferred, const void *colours, uint16_t colour_count,
                  vg_font_table *fonts, const vgu_transfer_image *images, uint16_t image_count, void *colour_remap,
                  vg_object **out_root) {
    *out_root = nullptr;
    ctx->stored_version = vgitgver();
    ut_context *tk = ctx->util.toolkit;
    for (uint16_t i = 0; fonts && i < fonts->count; ++i) {
        vg_font_description &d = fonts->entries[i].description;
        d.mask |= 0x01 | 0x80 | 0x100 | 0x200;
        d.word1 = uint32_t(reinterpret_cast<uintptr_t>(ctx->current_surface));
        d.words[4] = d.substitute = d.synthesize = 1;
        ui_font_request r;
        vg_font_request(&d, &r);
        ui_font *font = uifnmlk(tk, &r, nullptr);
        if (!font)
            font = uifnlk(tk, &r);
        fonts->entries[i].font = font;
    }
    vg_image_table *unpacked = nullptr;
    vg_object *root = nullptr;
    vg_status acc = vgutiup(ctx, transferred, images, image_count, fonts, &unpacked, &root);
    *out_root = root;
    if (acc != 0 || !root) {
        drop_table(ctx, unpacked);
        return acc;
    }
    if (colours && colour_count) {
        // The context takes over the table it installs; the sender's stays the sender's.
        void *table = nullptr;
        if (merge(acc, vg_alloc(ctx, &table, size_t(colour_count) * sizeof(ui_colour))) || !table) {
            drop_table(ctx, unpacked);
            return acc;
        }
        std::memcpy(table, colours, size_t(colour_count) * sizeof(ui_colour));
        if (merge(acc, vgiocm(ctx, static_cast<ui_colour *>(table), colour_count, root,
                              static_cast<vg_object *>(colour_remap), 1))) {
            drop_table(ctx, unpacked);
            return acc;
        }
    }
    if (fonts && fonts->count) {
        uint16_t *map = nullptr;
        const vg_status s = vgfnmp(ctx, fonts, root, &map);
        vg_free(ctx, map);
        if (merge(acc, s)) {
            drop_table(ctx, unpacked);
            return acc;
        }
    }
    if (unpacked && unpacked->count) {
        if (!ctx->images) {
            void *t = nullptr;
            if (merge(acc, vg_alloc(ctx, &t, sizeof(vg_image_table))) || !t) {
                drop_table(ctx, unpacked);
                return acc;
            }
            ctx->images = static_cast<vg_image_table *>(t);
            *ctx->images = {nullptr, 0};
        }
        if (merge(acc, vgagtm(ctx, ctx->images, unpacked, root))) {
            drop_table(ctx, unpacked);
            return acc;
        }
    }
    free_table(ctx, unpacked);

    vgu_selection_cell *leaves = nullptr;
    if (merge(acc, vgutat(&ctx->util, root, &leaves, nullptr, nullptr, 0)))
        return acc;
    for (vgu_selection_cell *c = leaves; c;) {
        auto *o = static_cast<vg_object *>(c->object);
        if (o && o->cls == VG_CLASS_IMAGE && ctx->images) {
            const uint16_t index = reinterpret_cast<vg_image_object *>(o)->index;
            if (index < ctx->images->count && ctx->images->entries[index])
                ++ctx->images->entries[index]->references;
        }
        vgu_selection_cell *next = c->next;
        vg_free(ctx, c);
        c = next;
    }
    return acc;
}
