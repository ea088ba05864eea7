// The image table of a context: each image once, shared by the image objects that name it by
// index, with its decoded image and its encoded bytes. Images enter from a decoded image
// (encoded as TIFF into a memory segment and read back) or from stored pieces, and leave as
// TIFF bytes cut into pieces of at most 64000 bytes for the drawing store.
//
//   vgoiin install      vgoias  from pieces    vgoipk  to pieces     vgoicv  import
//   vgoict colour model vgagim/vgagtm  merging tables     vgagsr  compact    vgagde  destroy
#include <cstring>
#include <new>

#include "kolvane.h"
#include "mm_image.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

// The segments of this table take their memory from the toolkit application's allocator.
void *vgoimal(void *toolkit, uint32_t size) { return uiapcal(static_cast<ut_context *>(toolkit), size); }
void *vgoiral(void *toolkit, void *block, uint32_t size) {
    return uiapcrl(static_cast<ut_context *>(toolkit), block, size);
}
void vgoifre(void *toolkit, void *block) { uiapcfr(static_cast<ut_context *>(toolkit), block); }

// The callbacks get the toolkit context through `user`, so the segment's blocks come from the same
// allocator for its whole life. Callers pass 0 when the file's length is not known yet and let the
// segment grow as it is written; a null result means no segment.
mmmm_segment *new_segment(vg_context *ctx, uint32_t size) {
    mmmm_segment_parameters p{};
    p.flags = 1;
    p.allocate = vgoimal;
    p.reallocate = vgoiral;
    p.release = vgoifre;
    p.user = ctx->util.toolkit;
    return mmmmsa(ctx->util.toolkit, size, &p);
}

ut_context *tk(vg_context *ctx) { return ctx->util.toolkit; }

// Null stands alike for a context without a table, an index past the end and an empty slot, so
// callers need one test for all three.
vg_image_entry *entry_at(vg_context *ctx, uint16_t index) {
    return ctx->images && index < ctx->images->count ? ctx->images->entries[index] : nullptr;
}

int32_t colour_model(int32_t kind) {
    switch (kind) {
    case UI_IM_GREY: return MM_KIND_GREY8;
    case UI_IM_RGB: return MM_KIND_RGB24;
    case UI_IM_BILEVEL: return MM_KIND_BILEVEL;
    case UI_IM_INDEXED: return MM_KIND_PALETTE8;
    default: return -1;
    }
}

// About the size of the uncompressed TIFF file of an image: its rows, then room for the
// directory, the out-of-line values, the colour map and the strip tables.
uint32_t uncompressed_tiff_size(const ui_image_source_desc &d) {
    // Negative sizes count as 0, and the sums are in 64 bits so that large images do not wrap. A
    // bilevel image of 100 by 50 has rows of (100 + 7) / 8 = 13 bytes, which gives 650 + 4096 +
    // 400 = 5146.
    const uint64_t w = d.width > 0 ? uint64_t(d.width) : 0, h = d.height > 0 ? uint64_t(d.height) : 0;
    const uint64_t row = d.kind == UI_IM_BILEVEL ? (w + 7) / 8 : d.kind == UI_IM_RGB ? 3 * w : w;
    const uint64_t size = row * h + 4096 + 8 * h;
    // A size past the signed 32-bit range becomes 0, which only means that the segment starts
    // without reserved room, as it does for a compressed file.
    return size > 0x7FFFFFFF ? 0 : uint32_t(size);
}

// Compression 0 leaves the codec out of the mask, so the writer's own choice stands. The five
// bytes copied into the code include the closing zero.
mmoi_write_request tiff_writer(mmmm_segment *segment, uint16_t compression) {
    mmoi_write_request w{};
    w.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
    w.storage.kind = MMRP_SEGMENT;
    w.storage.u.segment = segment;
    std::memcpy(w.code, "TIFF", 5);
    if (compression) {
        w.mask |= MMOI_WQ_CODEC;
        w.codec = compression;
    }
    return w;
}

// A TIFF writer into the segment; without one the segment is given back.
ui_image_sink *tiff_sink(vg_context *ctx, mmmm_segment *segment, uint16_t compression) {
    // On success the segment still belongs to the caller, who closes the writer first and frees
    // the segment after it. On failure it is already freed, which is why callers just return
    // VG_NO_WRITER.
    const mmoi_write_request w = tiff_writer(segment, compression);
    ui_image_sink *writer = mmoikc(tk(ctx), &w);
    if (!writer)
        mmmmsf(tk(ctx), segment);
    return writer;
}

// The source goes on reading from the segment, so the two are kept together in an entry and the
// segment has to outlive the image. A null result leaves the segment with the caller.
ui_image_source *read_segment(vg_context *ctx, mmmm_segment *segment) {
    mmoi_read_request r{};
    r.mask = MMOI_RQ_VALID;
    r.storage.kind = MMRP_SEGMENT;
    r.storage.u.segment = segment;
    return mmoisc(tk(ctx), &r);
}

// The order matters: renderings and image go before the segment that the image reads from, and the
// record that names them goes last. Reference counts are not looked at here; that is up to the
// caller.
void release_entry(vg_context *ctx, vg_image_entry *e) {
    if (!e)
        return;
    vg_image_release_renderings(ctx, e);
    if (e->image)
        uiimsd(tk(ctx), static_cast<ui_image_source *>(e->image));
    if (e->segment)
        mmmmsf(tk(ctx), static_cast<mmmm_segment *>(e->segment));
    vg_free(ctx, e);
}

// The table is made at the first install. If its memory cannot be had, `ctx->images` stays null,
// so callers check the pointer as well as the status.
vg_status ensure_table(vg_context *ctx) {
    if (ctx->images)
        return 0;
    void *t = nullptr;
    const vg_status s = vg_alloc(ctx, &t, sizeof(vg_image_table));
    if (t)
        *static_cast<vg_image_table *>(t) = {nullptr, 0};
    ctx->images = static_cast<vg_image_table *>(t);
    return s;
}

} // namespace

// The entry takes over image and segment only when the install succeeds; after a failure both are
// still the caller's to free. A new entry has 0 references, so whoever names it in an object must
// count itself, or vgagsr will drop the entry.
vg_status vgoiin(vg_context *ctx, uint16_t *index, void *image, void *segment) {
    vg_status acc = 0;
    if (merge(acc, ensure_table(ctx)) || !ctx->images)
        return acc;
    void *p = nullptr;
    if (merge(acc, vg_alloc(ctx, &p, sizeof(vg_image_entry))) || !p)
        return acc;
    auto *e = static_cast<vg_image_entry *>(p);
    std::memset(e, 0, sizeof *e);
    e->image = image;
    e->segment = segment;
    vg_image_table *t = ctx->images;
    // An empty slot is used before the table grows, since indexes held by objects must not shift.
    // With slots A, empty, C the new entry gets index 1 and the count stays 3.
    for (uint16_t i = 0; i < t->count; ++i)
        if (!t->entries[i]) {
            t->entries[i] = e;
            *index = i;
            return acc;
        }
    // The table keeps its old array until the larger one is there, so a failure leaves it as it
    // was and only the new record is freed. With a count of 3 the array grows to 4 pointers and
    // the new index is 3.
    void *grown = t->entries;
    if (merge(acc, vg_realloc(ctx, &grown, sizeof(vg_image_entry *) * (size_t(t->count) + 1))) || !grown) {
        vg_free(ctx, e);
        return acc;
    }
    t->entries = static_cast<vg_image_entry **>(grown);
    t->entries[t->count] = e;
    *index = t->count++;
    return acc;
}

void *vg_image_segment(vg_context *ctx, uint32_t size) { return new_segment(ctx, size); }

void vg_image_segment_free(vg_context *ctx, void *segment) {
    if (segment)
        mmmmsf(tk(ctx), static_cast<mmmm_segment *>(segment));
}

// The segment is handed over for good: it ends up either in the entry or freed, so the caller must
// not touch it after the call, whatever the status.
vg_status vg_image_install_segment(vg_context *ctx, uint16_t *index, void *bytes) {
    auto *segment = static_cast<mmmm_segment *>(bytes);
    ui_image_source *image = read_segment(ctx, segment);
    if (!image) {
        mmmmsf(tk(ctx), segment);
        return VG_IMAGE_READ_FAILED;
    }
    const vg_status s = vgoiin(ctx, index, image, segment);
    // Only a fatal status gives image and segment back here. With a lesser status the entry is
    // taken to hold them, and that status is passed on.
    if (vg_is_fatal(s)) {
        uiimsd(tk(ctx), image);
        mmmmsf(tk(ctx), segment);
    }
    return s;
}

// Every piece but the last must hold a full VG_IMAGE_PIECE bytes, because offsets are worked out
// from that size and not from the pieces. A length of 150000 takes 64000, 64000 and 22000 bytes.
// The bytes are copied, so the chain remains the caller's to free.
vg_status vgoias(vg_context *ctx, uint16_t *index, const vg_image_piece *chain, uint32_t length) {
    mmmm_segment *segment = new_segment(ctx, length);
    if (!segment)
        return VG_POOL_NO_MEMORY;
    uint32_t offset = 0;
    for (const vg_image_piece *p = chain; p && offset < length; p = p->next) {
        const uint32_t n = length - offset > VG_IMAGE_PIECE ? uint32_t(VG_IMAGE_PIECE) : length - offset;
        mmmmss(tk(ctx), segment, p->block, offset, n);
        offset += n;
    }
    // A chain that ends early leaves a gap at the end of the segment, so it is refused before
    // anything tries to read it. Pieces beyond the length are ignored.
    if (offset != length) {
        mmmmsf(tk(ctx), segment);
        return VG_IMAGE_READ_FAILED;
    }
    return vg_image_install_segment(ctx, index, segment);
}

// The link is read before its piece is freed. A chain that vgoipk had to break off can end in a
// piece whose block is null.
void vg_image_pieces_free(vg_context *ctx, vg_image_piece *chain) {
    while (chain) {
        vg_image_piece *next = chain->next;
        vg_free(ctx, chain->block);
        vg_free(ctx, chain);
        chain = next;
    }
}

// On success the caller owns the segment in `*packed`. A status that is not fatal can come with a
// complete file, so callers go by `*packed`, which is null after every failure.
vg_status vg_image_pack_segment(vg_context *ctx, uint16_t index, void **packed, uint32_t *length,
                                uint16_t compression) {
    *packed = nullptr;
    *length = 0;
    vg_image_entry *e = entry_at(ctx, index);
    if (!e || !e->image)
        return VG_IMAGE_READ_FAILED;
    auto *image = static_cast<ui_image_source *>(e->image);
    ui_image_source_desc d{};
    d.mask = UI_IMS_SIZE | UI_IMS_KIND;
    vg_status acc = 0;
    // If the image cannot be described, the toolkit's status decides: it either ends the call here
    // or is carried along and returned with the packed file.
    if (uiimsg(tk(ctx), image, &d) != 0) {
        vg_status s = 0;
        if (vgetk(tk(ctx), &s))
            return s;
        acc = s;
    }
    const int32_t model = colour_model(d.kind);
    // A compression that the TIFF writer does not take for this colour model is dropped, not
    // reported; the file is then written plain and gets the plain size reserved.
    if (compression && !mmoikck(tk(ctx), "TIFF", uint32_t(model), compression))
        compression = 0;
    // Room for the whole file up front, so that the writer's stream does not grow the segment
    // (and copy its last block) as it goes; the writer cuts the segment to the file it wrote.
    mmmm_segment *segment = new_segment(ctx, compression ? 0 : uncompressed_tiff_size(d));
    if (!segment)
        return VG_POOL_NO_MEMORY;
    ui_image_sink *writer = tiff_sink(ctx, segment, compression);
    if (!writer)
        return VG_NO_WRITER;
    if (uiimcp(tk(ctx), writer, image, nullptr, nullptr, nullptr) != 0) {
        // The writer writes into the segment, so it is closed before the segment is freed, also
        // when the copy failed.
        uiimkd(tk(ctx), writer);
        mmmmsf(tk(ctx), segment);
        return VG_TOOLKIT_FAILED;
    }
    // Closing the writer completes the file in the segment.
    uiimkd(tk(ctx), writer);
    *length = mmmmgs(tk(ctx), segment);
    *packed = segment;
    return acc;
}

namespace {

// A segment that is one caller's place: its single block is the place, handed out once and
// kept while the size stays within it, never freed.
struct fixed_place {
    uint8_t *place;
    uint32_t room;
    // Set while the segment holds the place, so that a second block is never laid over the first.
    bool taken;
};
// With a room of 5000 bytes, a first request for up to 5000 gets the place. A larger one, or a
// second one while it is taken, gets null, so a file that is too long cannot run past the caller's
// memory.
void *place_allocate(void *user, uint32_t count) {
    auto *p = static_cast<fixed_place *>(user);
    if (p->taken || count > p->room)
        return nullptr;
    p->taken = true;
    return p->place;
}
// The block cannot move, so a change of size within the room returns the same pointer and copies
// nothing; anything beyond it fails.
void *place_reallocate(void *user, void *block, uint32_t count) {
    auto *p = static_cast<fixed_place *>(user);
    return block == p->place && count <= p->room ? block : nullptr;
}
void place_release(void *user, void *block) {
    auto *p = static_cast<fixed_place *>(user);
    if (block == p->place)
        p->taken = false;
}

// A segment viewing bytes held elsewhere: one block, the bytes themselves, given back to
// their holder with the segment.
struct held_view {
    uint8_t *bytes;
    uint32_t length;
    // Passed back to `release` as it came; nothing here looks inside it.
    void *hold;
    void (*release)(void *);
};
// Only a request for exactly the viewed length is met. The bytes are already in place, so the new
// segment has its contents without a copy.
void *view_allocate(void *user, uint32_t count) {
    auto *v = static_cast<held_view *>(user);
    return count == v->length ? v->bytes : nullptr;
}
void *view_reallocate(void *user, void *block, uint32_t count) {
    auto *v = static_cast<held_view *>(user);
    return block == v->bytes && count == v->length ? block : nullptr;
}
// This ends the view itself as well as the hold. The view is the segment's `user`, so no callback
// of that segment may run afterwards.
void view_release(void *user, void *) {
    auto *v = static_cast<held_view *>(user);
    v->release(v->hold);
    delete v;
}

bool image_desc(vg_context *ctx, ui_image_source *image, ui_image_source_desc *d) {
    d->mask = UI_IMS_SIZE | UI_IMS_KIND;
    return uiimsg(tk(ctx), image, d) == 0;
}

} // namespace

// The hold is released exactly once, whatever happens: here when no view or segment can be made,
// otherwise by view_release when the segment is freed. The bytes must stay valid and unchanged
// until then.
vg_status vg_image_install_view(vg_context *ctx, uint16_t *index, const void *bytes, uint32_t length, void *hold,
                                void (*release)(void *hold)) {
    // A length of 0 makes no view and so takes the same way out as a failed allocation, with the
    // hold released.
    auto *view = length ? new (std::nothrow) held_view{static_cast<uint8_t *>(const_cast<void *>(bytes)), length, hold,
                                                       release}
                        : nullptr;
    if (!view) {
        release(hold);
        return VG_POOL_NO_MEMORY;
    }
    mmmm_segment_parameters p{};
    p.flags = MMMM_BLOCK_CALLBACKS | MMMM_BLOCK_SIZE;
    p.allocate = view_allocate;
    p.reallocate = view_reallocate;
    p.release = view_release;
    p.user = view;
    p.block_size = MMMM_SINGLE_BLOCK;
    // The view's one block is taken as the segment is made; a segment that could not be made
    // never took it, so the hold is given back here.
    mmmm_segment *segment = mmmmsa(tk(ctx), length, &p);
    if (!segment) {
        release(hold);
        delete view;
        return VG_POOL_NO_MEMORY;
    }
    // From here the segment carries the hold, so a failed install gives it back by freeing the
    // segment, and nothing is left to undo here.
    return vg_image_install_segment(ctx, index, segment);
}

// The exact length matters because vg_image_pack_into accepts no other. The result is 0 when there
// is no image or it cannot be described, and vg_image_pack_into refuses 0 as well.
uint32_t vg_image_plain_length(vg_context *ctx, uint16_t index) {
    vg_image_entry *e = entry_at(ctx, index);
    ui_image_source_desc d{};
    if (!e || !e->image || !image_desc(ctx, static_cast<ui_image_source *>(e->image), &d))
        return 0;
    return mmoizTiffPlainLength(d.kind, d.width, d.height);
}

// The file is written straight into the caller's memory through a segment whose one block is that
// memory. `room` lives on the stack, so the segment has to be gone before the function returns; on
// the path without a writer, tiff_sink has freed it.
vg_status vg_image_pack_into(vg_context *ctx, uint16_t index, void *place, uint32_t length) {
    vg_image_entry *e = entry_at(ctx, index);
    if (!e || !e->image || length == 0)
        return VG_IMAGE_READ_FAILED;
    fixed_place room{static_cast<uint8_t *>(place), length, false};
    mmmm_segment_parameters p{};
    p.flags = MMMM_BLOCK_CALLBACKS | MMMM_BLOCK_SIZE;
    p.allocate = place_allocate;
    p.reallocate = place_reallocate;
    p.release = place_release;
    p.user = &room;
    p.block_size = MMMM_SINGLE_BLOCK;
    mmmm_segment *segment = mmmmsa(tk(ctx), length, &p);
    if (!segment)
        return VG_POOL_NO_MEMORY;
    ui_image_sink *writer = tiff_sink(ctx, segment, 0);
    if (!writer)
        return VG_NO_WRITER;
    // The result is only kept here, because the writer and the segment must be closed in the same
    // order whether or not the copy worked.
    const int copied = uiimcp(tk(ctx), writer, static_cast<ui_image_source *>(e->image), nullptr, nullptr, nullptr);
    uiimkd(tk(ctx), writer);
    // The length is final only once the writer is closed, and can be read only while the segment
    // still exists.
    const uint32_t written = mmmmgs(tk(ctx), segment);
    mmmmsf(tk(ctx), segment);
    if (copied != 0)
        return VG_TOOLKIT_FAILED;
    // A file shorter than the place is a failure too: 5000 bytes written for a length of 5200 are
    // refused. The place has been written to by then, so its contents are not to be used after an
    // error.
    if (written != length)
        return VG_IMAGE_READ_FAILED;
    return 0;
}

// If memory runs out midway, the pieces made so far stay in `*chain` while `*length` still gives
// the whole file. The caller must check the status and free the chain with vg_image_pieces_free in
// either case.
vg_status vgoipk(vg_context *ctx, uint16_t index, vg_image_piece **chain, uint32_t *length, uint16_t compression) {
    *chain = nullptr;
    void *packed = nullptr;
    vg_status acc = vg_image_pack_segment(ctx, index, &packed, length, compression);
    if (!packed)
        return acc;
    auto *segment = static_cast<mmmm_segment *>(packed);
    const uint32_t total = *length;
    // `tail` is the link to be filled next, so pieces are appended in file order. A file of 130000
    // bytes gives pieces of 64000, 64000 and 2000 at offsets 0, 64000 and 128000.
    vg_image_piece **tail = chain;
    for (uint32_t offset = 0; offset < total; offset += VG_IMAGE_PIECE) {
        const uint32_t n = total - offset > VG_IMAGE_PIECE ? uint32_t(VG_IMAGE_PIECE) : total - offset;
        void *node = nullptr, *block = nullptr;
        if (merge(acc, vg_alloc(ctx, &node, sizeof(vg_image_piece))) || !node)
            break;
        // The piece is cleared and linked before its block is allocated, so that a failure there
        // leaves it reachable for the caller to free.
        auto *piece = static_cast<vg_image_piece *>(node);
        *piece = {0, nullptr, nullptr};
        *tail = piece;
        tail = &piece->next;
        if (merge(acc, vg_alloc(ctx, &block, n)) || !block)
            break;
        piece->block = static_cast<uint8_t *>(block);
        mmmmsg(tk(ctx), segment, block, offset, n);
    }
    mmmmsf(tk(ctx), segment);
    return acc;
}

// The table gets its own copy, written as TIFF and read back, so the entry does not depend on the
// source. `*result` is the entry's image and must not be destroyed by the caller. With `hand_over`
// the source is destroyed, but only after success.
vg_status vgoicv(vg_context *ctx, void *image, void **result, uint16_t *index, int hand_over) {
    auto *source = static_cast<ui_image_source *>(image);
    ui_image_source_desc d{};
    d.mask = UI_IMS_SIZE | UI_IMS_KIND;
    uiimsg(tk(ctx), source, &d);
    mmoi_property_record resolution{};
    resolution.mask = MMOI_PR_RESOLUTION;
    const bool has_resolution = mmoistg(tk(ctx), source, &resolution) == 0;
    mmmm_segment *segment = new_segment(ctx, 0);
    if (!segment)
        return VG_POOL_NO_MEMORY;
    ui_image_sink *writer = tiff_sink(ctx, segment, 0);
    if (!writer)
        return VG_NO_WRITER;
    vg_status acc = 0;
    // The resolution is set separately, after the pixels and before the writer closes. A source
    // that has none skips the step.
    if (uiimcp(tk(ctx), writer, source, nullptr, nullptr, nullptr) != 0 ||
        (has_resolution && mmoikts(tk(ctx), writer, &resolution) != 0)) {
        uiimkd(tk(ctx), writer);
        mmmmsf(tk(ctx), segment);
        vgetk(tk(ctx), &acc);
        return acc;
    }
    // Closing completes the file, so the segment can be read back only after this.
    uiimkd(tk(ctx), writer);
    ui_image_source *back = read_segment(ctx, segment);
    if (!back) {
        mmmmsf(tk(ctx), segment);
        return VG_IMAGE_READ_FAILED;
    }
    if (merge(acc, vgoiin(ctx, index, back, segment))) {
        uiimsd(tk(ctx), back);
        mmmmsf(tk(ctx), segment);
        return acc;
    }
    if (result)
        *result = back;
    // A status with the top bit set counts as failed, and the source then stays with the caller.
    if (hand_over && !(acc & 0x80000000u))
        uiimsd(tk(ctx), source);
    return acc;
}

// Replaces an image that has more pixels than its object shows by one scaled down to the object's
// size. Nothing changes when there is no image or when it is small enough already.
vg_status vgoirr(vg_context *ctx, vg_object *o) {
    auto *io = reinterpret_cast<vg_image_object *>(o);
    vg_image_entry *e = entry_at(ctx, io->index);
    if (!e || !e->image)
        return 0;
    auto *image = static_cast<ui_image_source *>(e->image);
    vg_status acc = 0;
    int32_t hres = 0, vres = 0;
    if (merge(acc, image_resolution(ctx, image, &hres, &vres)))
        return acc;
    ui_image_source_desc d{};
    d.mask = UI_IMS_SIZE | UI_IMS_KIND;
    if (uiimsg(tk(ctx), image, &d) != 0) {
        vg_status s = 0;
        vgetk(tk(ctx), &s);
        return s;
    }
    int32_t w = 0, h = 0;
    // The object's size becomes pixels at the resolution found above: 2 inches at 150 to the inch
    // make 300.
    if (merge(acc, vgunsc(io->width, hres, ctx->util.units_per_inch_x, 0, &w)) ||
        merge(acc, vgunsc(io->height, vres, ctx->util.units_per_inch_y, 0, &h)))
        return acc;
    // The areas are compared, in 64 bits because 50000 by 50000 no longer fits in 32. An image of
    // 400 by 100 is left alone for a target of 300 by 200, since 60000 is not less than 40000.
    // Empty or negative targets also leave it alone.
    if (int64_t(w) * h >= int64_t(d.width) * d.height || w <= 0 || h <= 0)
        return acc;
    mmoi_property_record resolution{};
    resolution.mask = MMOI_PR_RESOLUTION;
    const bool has_resolution = mmoistg(tk(ctx), image, &resolution) == 0;
    mmmm_segment *segment = new_segment(ctx, 0);
    if (!segment)
        return VG_POOL_NO_MEMORY;
    ui_image_sink *writer = tiff_sink(ctx, segment, 0);
    if (!writer)
        return VG_NO_WRITER;
    const ui_image_rect size{0, 0, int16_t(w), int16_t(h)};
    if (uiimcp(tk(ctx), writer, image, nullptr, nullptr, &size) != 0 ||
        (has_resolution && mmoikts(tk(ctx), writer, &resolution) != 0)) {
        uiimkd(tk(ctx), writer);
        mmmmsf(tk(ctx), segment);
        vg_status s = 0;
        vgetk(tk(ctx), &s);
        return s;
    }
    uiimkd(tk(ctx), writer);
    ui_image_source *reduced = read_segment(ctx, segment);
    if (!reduced) {
        mmmmsf(tk(ctx), segment);
        return VG_IMAGE_READ_FAILED;
    }
    // With no other object on the entry, the image is swapped in place and the index stays valid.
    // The renderings go first, as they were made from the old image.
    if (e->references == 1) {
        vg_image_release_renderings(ctx, e);
        uiimsd(tk(ctx), image);
        if (e->segment)
            mmmmsf(tk(ctx), static_cast<mmmm_segment *>(e->segment));
        e->image = reduced;
        e->segment = segment;
        return acc;
    }
    // Others still use the entry, so they keep the full image and this object gets an entry of its
    // own. The counts change only once that entry is installed.
    uint16_t index = 0;
    if (merge(acc, vgoiin(ctx, &index, reduced, segment))) {
        uiimsd(tk(ctx), reduced);
        mmmmsf(tk(ctx), segment);
        return acc;
    }
    // `e` is still valid although vgoiin may have moved the array, because only the pointers move
    // and not the entries. The array itself is read afresh from the table below.
    --e->references;
    io->index = index;
    ++ctx->images->entries[index]->references;
    return acc;
}

// Returns -1 when the image cannot be described and 0 when no model works with this format and
// compression, so only positive results name a model.
int32_t vgoict(vg_context *ctx, void *image, const char *format, uint16_t compression) {
    ui_image_source_desc d{};
    d.mask = UI_IMS_SIZE | UI_IMS_KIND;
    if (uiimsg(tk(ctx), static_cast<ui_image_source *>(image), &d) != 0)
        return -1;
    int32_t model = MM_KIND_RGB24;
    switch (d.kind) {
    case UI_IM_GREY: model = MM_KIND_GREY8; break;
    case UI_IM_BILEVEL: model = MM_KIND_BILEVEL; break;
    case UI_IM_INDEXED: model = MM_KIND_PALETTE8; break;
    default: break;
    }
    if (mmoikck(tk(ctx), format, uint32_t(model), compression))
        return model;
    // The image's own model was refused, so each single-bit model from 1024 down to 1 is tried,
    // and the first one accepted wins.
    for (int32_t m = 1024; m >= 1; m >>= 1)
        if (mmoikck(tk(ctx), format, uint32_t(m), compression))
            return m;
    return 0;
}

// The map sends index i to first + i: with first 5 and count 3 it is 5, 6, 7, so an object that
// named image 1 now names 6. The class's `mp` slot applies it; a class without one is left
// unchanged. The map is freed on return, so the slot must not keep it.
vg_status vgagim(vg_context *ctx, vg_image_table *, vg_object *o, uint16_t first, uint16_t count) {
    if (!o || count == 0)
        return 0;
    void *p = nullptr;
    vg_status acc = 0;
    if (merge(acc, vg_alloc(ctx, &p, sizeof(uint16_t) * count)) || !p)
        return acc;
    auto *map = static_cast<uint16_t *>(p);
    for (uint16_t i = 0; i < count; ++i)
        map[i] = uint16_t(first + i);
    const vg_class *c = vg_class_of(ctx, o);
    if (c && c->mp)
        merge(acc, c->mp(ctx, o, map, 3));
    vg_free(ctx, map);
    return acc;
}

// Only the pointers are copied, so afterwards both tables list the same entries. The source may
// then give up its array but must not release the entries.
vg_status vgagtm(vg_context *ctx, vg_image_table *destination, vg_image_table *source, vg_object *o) {
    if (!source || source->count == 0)
        return 0;
    void *grown = destination->entries;
    vg_status acc = 0;
    const size_t total = size_t(destination->count) + source->count;
    if (merge(acc, vg_realloc(ctx, &grown, sizeof(vg_image_entry *) * total)) || !grown)
        return acc;
    destination->entries = static_cast<vg_image_entry **>(grown);
    std::memcpy(destination->entries + destination->count, source->entries, sizeof(vg_image_entry *) * source->count);
    // The object's indexes count from the destination's old end (only as many as the map
    // holds: the source's count).
    merge(acc, vgagim(ctx, destination, o, destination->count, source->count));
    // Raised last, because the old count is the offset by which the object's indexes were moved.
    destination->count = uint16_t(total);
    return acc;
}

// The map gives each old index its new one, and the caller uses it to renumber the objects and
// then frees it. With reference counts 2, 0, 1 it is 0, 1, 1 and two entries remain. A dropped
// entry's value is just the next free place and means nothing.
vg_status vgagsr(vg_context *ctx, void *, uint16_t **map) {
    *map = nullptr;
    vg_image_table *t = ctx->images;
    if (!t || t->count == 0)
        return 0;
    void *p = nullptr;
    vg_status acc = 0;
    if (merge(acc, vg_alloc(ctx, &p, sizeof(uint16_t) * t->count)) || !p)
        return acc;
    auto *m = static_cast<uint16_t *>(p);
    uint16_t kept = 0;
    for (uint16_t i = 0; i < t->count; ++i) {
        m[i] = kept;
        vg_image_entry *e = t->entries[i];
        // `kept` never passes i, so moving an entry down overwrites only slots that have been
        // dealt with.
        if (e && e->references)
            t->entries[kept++] = e;
        else
            release_entry(ctx, e);
    }
    t->count = kept;
    *map = m;
    return acc;
}

// The slots are cleared as well as released, so the entry can go on being used, as in vgoirr, and
// a second call finds nothing to release.
void vg_image_release_renderings(vg_context *ctx, vg_image_entry *e) {
    if (!e)
        return;
    for (vg_image_rendering &r : e->renderings) {
        if (r.rendering)
            uiimrd(tk(ctx), static_cast<ui_rendered_image *>(r.rendering));
        r = vg_image_rendering{nullptr, 0, 0};
    }
}

// The renderings belong to the shared entry, so this drops them for every object that names the
// same image.
vg_status vgoipr(vg_context *ctx, vg_object *o) {
    if (!o || !ctx->images)
        return 0;
    const uint16_t index = reinterpret_cast<vg_image_object *>(o)->index;
    if (index < ctx->images->count)
        vg_image_release_renderings(ctx, ctx->images->entries[index]);
    return 0;
}

// Entries go whatever their reference counts, so no object may use its index afterwards. The null
// pointer lets a later install start a new table.
void vgagde(vg_context *ctx) {
    vg_image_table *t = ctx->images;
    if (!t)
        return;
    for (uint16_t i = 0; i < t->count; ++i)
        release_entry(ctx, t->entries[i]);
    vg_free(ctx, t->entries);
    vg_free(ctx, t);
    ctx->images = nullptr;
}
