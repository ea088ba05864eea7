// The page cache of a bitmap-mode run. A page pushed out of the resident list is written, when
// it changed, in the graphics system's stored form into a block pool whose blocks are then
// kept as pieces of the run's virtual memory; touching it again rebuilds the pool block by
// block (handles are block number and offset, so the same blocks give the same handles) and
// reads the objects back into the live context.
//
// States of a page: created (resident, dirty) -> touched (moved to the front) -> pushed out
// (stored if dirty, objects destroyed) -> touched again (loaded, resident) -> flushed.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ca_context.h"
#include "datacache/ca_vm.h"
#include "layout_graphics.h"
#include "page_cache.h"
#include "quendal_limits.h"
#include "run_context.h"

namespace {

// Pages whose objects stay in memory; the test build keeps one, so every switch swaps.
constexpr uint16_t kResidentPages = QUENDAL_LIMIT(3, 1);
// Bytes of a storage block; the test build makes pages span several blocks.
constexpr uint32_t kBlockSize = QUENDAL_LIMIT(64000, 2048);

// Statuses with both top bits set count as failures, so 0x80000005 or a small nonzero value
// passes. That is why callers also test the pointer they asked for.
bool failed(vg_status s)
{
    return s >= 0xC0000000u;
}

// Keeps the detailed status in the cache and pushes one general code, returned so that a caller
// can hand it straight on.
uint32_t graphics_failure(page_cache *cache, vg_status status)
{
    cache->last_graphics_status = status;
    caxer0push(cache->rc->ca, PAGE_CACHE_GRAPHICS_FAILURE);
    return PAGE_CACHE_GRAPHICS_FAILURE;
}

// Empties the page's block list. With free_blocks zero the nodes go but their pieces stay
// allocated in the virtual memory. The fonts held for the stored texts are left to release_fonts.
void page_free_storage(page_cache *cache, fmt_page *page, bool free_blocks)
{
    for (page_storage_node *n = page->first; n;) {
        page_storage_node *next = n->next;
        if (free_blocks && n->piece)
            cavfree(cache->vm, n->piece);
        rmem_free(cache->rc, n);
        n = next;
    }
    page->first = page->current = nullptr;
    page->block_count = 0;
    page->root = 0;
}

// Image objects keep their table entries while their page is stored.
vg_status count_image(graphics_context *ctx, void *object, void *, void *, int *)
{
    auto *o = static_cast<vg_object *>(object);
    auto *vg = vgu_object_context(ctx);
    // The class number is checked against the table's size before it is looked up, and so is the
    // image index below.
    if (o->cls < vg->class_count && vglsup(vg, 4, o->cls)) {
        uint16_t index = reinterpret_cast<vg_image_object *>(o)->index;
        if (vg->images && index < vg->images->count && vg->images->entries[index])
            ++vg->images->entries[index]->references;
    }
    return 0;
}

// The fonts of a page's text runs, each taking one more use, noted on the page.
struct font_holding {
    page_cache *cache;
    fmt_page *page;
    uint32_t capacity;
};

// Visitor that push_out runs over the panels before destroying them. A font named by five runs is
// counted and listed five times, which lets release_fonts undo it entry by entry.
vg_status hold_fonts(graphics_context *ctx, void *object, void *data, void *, int *stop)
{
    auto *o = static_cast<vg_object *>(object);
    auto *vg = vgu_object_context(ctx);
    if (o->cls >= vg->class_count || !vglsup(vg, VG_CLASS_TEXT, o->cls) || !vg->fonts)
        return 0;
    auto *holding = static_cast<font_holding *>(data);
    fmt_page *page = holding->page;
    const auto *t = reinterpret_cast<const vg_text_object *>(o);
    for (uint32_t l = 0; l < t->line_count; ++l)
        for (uint32_t r = 0; r < t->lines[l].count; ++r) {
            // Font numbers start at 1: font 3 is entries[2], and 0 names no font. Entries without
            // a current use are skipped.
            const uint16_t font = t->lines[l].runs[r].font;
            if (font < 1 || font > vg->fonts->count || vg->fonts->entries[font - 1].uses <= 0)
                continue;
            // The list may already hold uses from a read that failed; it grows past them.
            if (page->held_font_count >= holding->capacity) {
                // Room goes 0, 16, 32, 64. With 20 uses left over and capacity starting at 0, the
                // first new run asks for 40 and the old 20 are copied across.
                const uint32_t room = std::max<uint32_t>(16, page->held_font_count * 2);
                auto *grown = static_cast<uint16_t *>(rmem_alloc(holding->cache->rc, room * sizeof(uint16_t)));
                // The old list is still in place here, so the caller can give back the uses
                // already taken.
                if (!grown) {
                    *stop = 1;
                    return VG_POOL_NO_MEMORY;
                }
                if (page->held_font_count)
                    std::memcpy(grown, page->held_fonts, page->held_font_count * sizeof(uint16_t));
                rmem_free(holding->cache->rc, page->held_fonts);
                page->held_fonts = grown;
                holding->capacity = room;
            }
            // The count and the list entry change together; a use without its entry would not be
            // given back.
            ++vg->fonts->entries[font - 1].uses;
            page->held_fonts[page->held_font_count++] = font;
        }
    return 0;
}

// Gives back one use per list entry and leaves the list empty, so a second call has no uses to
// return.
void release_fonts(page_cache *cache, fmt_page *page)
{
    for (uint32_t i = 0; i < page->held_font_count; ++i)
        vgfndf(cache->graphics, page->held_fonts[i]);
    rmem_free(cache->rc, page->held_fonts);
    page->held_fonts = nullptr;
    page->held_font_count = 0;
}

// Filter for the traversals in push_out: it lets each object through, and the visitors test the
// class themselves.
vg_status accept_all(graphics_context *, void *, void *, int *accept)
{
    *accept = 1;
    return 0;
}

// Joins the panels under a temporary group so that one root handle reaches them, stores that group
// into a pool, then copies the pool block by block into virtual memory. The page's block list must
// be empty on entry, because new nodes are appended to it.
uint32_t page_store_objects(page_cache *cache, fmt_page *page)
{
    vg_context *ctx = cache->graphics;
    vg_object *temporary = nullptr;
    vg_status s = gob_create_base_object(ctx, 0, VG_CLASS_GROUP, &temporary);
    if (failed(s) || !temporary)
        return graphics_failure(cache, s ? s : VG_POOL_NO_MEMORY);
    s = vgogsa(ctx, temporary, page->panels, page->panel_count, 0);
    vgu_pool record{};
    vg_context pool{};
    uint8_t *stored = nullptr;
    // A failed step skips the later ones but still reaches the common clean-up at the end.
    if (!failed(s))
        s = vg_pool_context(ctx, &pool, &record, cache->block_size);
    if (!failed(s))
        s = vg_store(ctx, temporary, &pool, &stored, 4);
    uint32_t status = 0;
    if (failed(s) || !stored) {
        status = graphics_failure(cache, s ? s : VG_POOL_NO_MEMORY);
    } else {
        // The root is kept as a handle because the pointer dies with the pool.
        vgumsa(&record, &page->root, stored);
        for (vgu_block_node *b = record.first; b && status == 0; b = b->next) {
            // Blocks before the current one are copied whole; the current one is cut to what it
            // holds. With 64000-byte blocks and 14000 bytes left, 50000 are copied.
            uint32_t used = b == record.current ? record.block_size - record.bytes_left : record.block_size;
            auto *node = static_cast<page_storage_node *>(rmem_alloc(cache->rc, sizeof(page_storage_node)));
            // An empty block still gets a one-byte piece, so it keeps its place in the list and
            // later block numbers do not shift.
            ca_memory_handle *piece = node ? cavalloc(cache->vm, used ? used : 1) : nullptr;
            void *bytes = piece ? cavlock(cache->vm, piece) : nullptr;
            // Covers a failed node, piece or lock. This node is not linked yet, so it is freed
            // here; the linked ones are freed after the loop.
            if (!bytes) {
                if (piece)
                    cavfree(cache->vm, piece);
                rmem_free(cache->rc, node);
                status = graphics_failure(cache, VG_POOL_NO_MEMORY);
                break;
            }
            std::memcpy(bytes, b->data, used);
            cavunlock(cache->vm, piece);
            node->piece = piece;
            node->size = used;
            // Appending at the end keeps the list in block-number order, which the handles depend
            // on when the page is loaded.
            node->previous = page->current;
            if (page->current)
                page->current->next = node;
            else
                page->first = node;
            page->current = node;
            ++page->block_count;
        }
        if (status != 0)
            page_free_storage(cache, page, true);
    }
    vg_pool_release(&pool);
    // The panels have to leave the group before it is destroyed, since push_out still walks them
    // and destroys them itself.
    vgogcd(ctx, temporary, page->panels, page->panel_count, 0);
    vg_destroy(ctx, temporary);
    return status;
}

// Refills a pool of the same block size in the stored order, resolves the root handle in it and
// copies the objects into the live context. The stored pieces stay, so a page that is not changed
// can be pushed out again without being written.
uint32_t page_load_objects(page_cache *cache, fmt_page *page)
{
    vg_context *ctx = cache->graphics;
    vgu_pool record{};
    vg_context pool{};
    vg_status s = vg_pool_context(ctx, &pool, &record, cache->block_size);
    uint32_t status = 0;
    for (page_storage_node *n = page->first; n && !failed(s); n = n->next) {
        uint8_t *block = record.first->data;
        // The new pool already has its first block. Later nodes ask for a full block_size, even
        // when n->size is smaller, so that the request opens a new block: three nodes mean two
        // requests.
        if (n != page->first) {
            void *fresh = nullptr;
            s = vgumma(&record, &fresh, record.block_size);
            block = static_cast<uint8_t *>(fresh);
        }
        const void *bytes = block ? cavlock(cache->vm, n->piece) : nullptr;
        if (!bytes) {
            s = VG_POOL_NO_MEMORY;
            break;
        }
        std::memcpy(block, bytes, n->size);
        cavunlock(cache->vm, n->piece);
    }
    vg_object *copied = nullptr;
    const auto *root = failed(s) ? nullptr : static_cast<const uint8_t *>(vgumga(&record, &page->root));
    if (!root)
        status = graphics_failure(cache, failed(s) ? s : vg_status(VG_BAD_STORED_RECORD));
    else if (failed(s = vg_load(&pool, root, ctx, &copied, 5)) || !copied)
        status = graphics_failure(cache, s ? s : VG_BAD_STORED_RECORD);
    // The pool can go on success too, as the loaded objects live in the context by now.
    vg_pool_release(&pool);
    if (status != 0)
        return status;
    vg_object **members = nullptr;
    int32_t count = 0;
    s = gob_get_group_children(cache->rc, ctx, copied, &members, &count);
    // The panels array has room for panel_count entries, so another count would overrun it or
    // leave gaps. Nothing has been written to the page yet.
    if (failed(s) || count != page->panel_count) {
        rmem_free(cache->rc, members);
        vg_destroy(ctx, copied);
        return graphics_failure(cache, failed(s) ? s : vg_status(VG_BAD_STORED_RECORD));
    }
    for (int32_t i = 0; i < count; ++i)
        page->panels[i] = members[i];
    page->loaded = 1;
    // The texts read back took uses of their own.
    release_fonts(cache, page);
    // The members leave the group before it is destroyed because page->panels now points to them.
    vgogcd(ctx, copied, members, count, 0);
    rmem_free(cache->rc, members);
    vg_destroy(ctx, copied);
    return 0;
}

// Pushes a page out: images keep their entries, a changed page is stored, the groups go.
uint32_t push_out(page_cache *cache, fmt_page *page)
{
    vg_context *ctx = cache->graphics;
    for (int32_t i = 0; i < page->panel_count; ++i)
        if (page->panels[i])
            vgutef(&ctx->util, page->panels[i], accept_all, count_image, nullptr, nullptr, nullptr, 0);
    // A page unchanged since it was last stored still has valid blocks, and its objects can simply
    // be dropped.
    if (page->dirty) {
        // The old blocks go first, because page_store_objects appends to the list.
        page_free_storage(cache, page, true);
        if (uint32_t status = page_store_objects(cache, page))
            return status;
        page->dirty = 0;
    }
    // Destroying the texts gives their font uses back; the stored texts keep theirs.
    font_holding holding{cache, page, 0};
    // This must come before the destruction below; otherwise a font used by this page alone could
    // lose its last use while the stored texts still name it.
    for (int32_t i = 0; i < page->panel_count; ++i)
        if (page->panels[i] && failed(vgutef(&ctx->util, page->panels[i], accept_all, hold_fonts, nullptr, &holding,
                                             nullptr, 0))) {
            release_fonts(cache, page);
            return graphics_failure(cache, VG_POOL_NO_MEMORY);
        }
    for (int32_t i = 0; i < page->panel_count; ++i) {
        if (page->panels[i])
            vg_destroy(ctx, page->panels[i]);
        page->panels[i] = nullptr;
    }
    return 0;
}

// Puts the page in front and shifts the others back until an empty slot or the end is reached. A,
// B, C with D gives D, A, B and pushes C out; A, empty, C gives D, A, C and pushes nothing out.
// The page must not be in the list already, or it would stand there twice.
uint32_t page_make_resident(page_cache *cache, fmt_page *page)
{
    fmt_page *carried = page;
    for (uint16_t i = 0; i < cache->slot_count && carried; ++i) {
        fmt_page *held = cache->resident[i];
        cache->resident[i] = carried;
        carried = held;
    }
    return carried ? push_out(cache, carried) : 0;
}

}  // namespace

uint32_t page_cache_create(run_context *rc, vg_context *graphics, int32_t buffers, page_cache **out)
{
    *out = nullptr;
    auto *cache = static_cast<page_cache *>(rmem_alloc(rc, sizeof(page_cache)));
    if (!cache) {
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    cache->rc = rc;
    cache->graphics = graphics;
    cache->block_size = kBlockSize;
    cache->vm = tmp_create_virtual_file(rc, 65535, tmp_pages_for_buffers(buffers));
    if (!cache->vm) {
        // Enough for a 64-bit long: 19 digits, a sign and the end mark make 21 characters.
        char text[24];
        std::snprintf(text, sizeof text, "%ld", long(buffers));
        err_set_message_arg(rc, 0, text, 1);
        err_report_message(rc, PAGE_CACHE_NO_MEMORY, nullptr);
        rmem_free(rc, cache);
        return PAGE_CACHE_NO_MEMORY;
    }
    cache->slot_count = kResidentPages;
    cache->resident = static_cast<fmt_page **>(rmem_alloc(rc, kResidentPages * sizeof(fmt_page *)));
    if (!cache->resident) {
        cavdestroy(cache->vm);
        rmem_free(rc, cache);
        caxer0push(rc->ca, CAXNM_ERR_ALLOC);
        return CAXNM_ERR_ALLOC;
    }
    *out = cache;
    return 0;
}

// Leaves the pages themselves alone. Flush them first, because freeing their blocks needs the
// virtual memory destroyed here.
void page_cache_destroy(page_cache *cache)
{
    if (!cache)
        return;
    run_context *rc = cache->rc;
    rmem_free(rc, cache->resident);
    cavdestroy(cache->vm);
    rmem_free(rc, cache);
}

// For a page whose objects were just created. The storage fields are reset without freeing
// anything, so it must not own stored blocks. It starts dirty because no stored copy exists, which
// makes its first push-out write one.
uint32_t page_mark_resident(page_cache *cache, fmt_page *page)
{
    page->first = page->current = nullptr;
    page->block_count = 0;
    page->root = 0;
    page->dirty = 1;
    return page_make_resident(cache, page);
}

// Call this before using a page's panels, and with will_change set before altering them, or the
// change is lost at the next push-out. A failure may come from storing the page that had to make
// room.
uint32_t page_touch_cached(page_cache *cache, int32_t will_change, fmt_page *page)
{
    uint16_t i = 0;
    while (i < cache->slot_count && cache->resident[i] != page)
        ++i;
    if (i < cache->slot_count) {
        // Touching C in A, B, C shifts A and B back and gives C, A, B; nothing is stored or
        // loaded.
        for (; i > 0; --i)
            cache->resident[i] = cache->resident[i - 1];
        cache->resident[0] = page;
    } else {
        // Room is made before loading, so the old page's objects are gone when the new ones
        // arrive.
        if (uint32_t status = page_make_resident(cache, page))
            return status;
        if (uint32_t status = page_load_objects(cache, page))
            return status;
    }
    if (will_change)
        page->dirty = 1;
    return 0;
}

// Handles the smaller of page_count and n entries. The page records are not freed, but their list
// entries become null, so flushing the same range again skips them.
uint32_t page_flush_pages(page_cache *cache, fmt_page **pages, int32_t page_count, int32_t n, int32_t free_blocks)
{
    for (int32_t i = 0; i < page_count && i < n; ++i) {
        fmt_page *page = pages[i];
        if (!page)
            continue;
        page_free_storage(cache, page, free_blocks != 0);
        // A page flushed while pushed out still holds fonts for texts that will not be read back.
        release_fonts(cache, page);
        for (int32_t p = 0; p < page->panel_count; ++p) {
            if (page->panels[p])
                vg_destroy(cache->graphics, page->panels[p]);
            page->panels[p] = nullptr;
        }
        pages[i] = nullptr;
        // The slot stays empty in place, and page_make_resident fills it on a later shift.
        for (uint16_t s = 0; s < cache->slot_count; ++s)
            if (cache->resident[s] == page)
                cache->resident[s] = nullptr;
    }
    return 0;
}
