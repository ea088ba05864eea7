// Page pools and file views: a small fixed set of 4096-byte page buffers shared by any
// number of files, each read and written by byte position.
//   scafcreate, scafdcreate, scafzcreate, scafdestroy   pools
//   scafvopen, scafvclose, scafvfile                     views
//   scafvgptr, scafvmove                                 page lookup and byte moves
//   scafbfree, scafbfflush, scafbdclear                  slot release, write-back, discard
//
// Invariants:
//  1. A slot is free (on the free list, no owner, flags 0), clean (owned, its buffer equals
//     the file or the page is new) or dirty (owned, bit 0 set).
//  2. An owned slot hangs in hash chain (page mod n) and in no other; a free slot in no chain.
//  3. The clock never takes the last-used slot, so alternating between two pages of a
//     two-slot pool never evicts either.
//  4. A slot whose page read failed is released at once, so it is never later handed out
//     as a valid copy of that page.
//  5. A dirty slot whose write-back failed stays dirty and owned; the lookup that wanted it
//     fails and nothing else changes.
//  6. A slot gets its buffer, cleared, when it first holds a page. A pool that makes its
//     buffers on demand gives the buffer back when the slot is released; any other pool keeps
//     it until the pool is destroyed, so a reused slot holds its previous page's bytes. Most
//     pools of a run touch a page or two, and clearing buffers they never use was a large part
//     of making them.
//  7. A new temporary view (temporary and truncating, not appending) makes its file at its
//     first write-back, so a run that keeps its pages in memory makes no file at all. At the
//     open its name is checked free on the disk and held in the process (scafzreserve) until
//     the file exists or the view closes; the open fails as the file's open would have for a
//     name already there or a directory that cannot take it. A page of such a view with no
//     file yet was never written, so it reads as a page past the end of its file.
#include "sosd/sca_fview.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint32_t fail(ca_context *context, uint32_t code)
{
    caxer0push(context, code);
    return code;
}

bool is_temporary(const ca_file_view *view)
{
    return (view->mode & SCAF_MODE_TEMPORARY) != 0;
}

bool makes_file_later(uint32_t mode)
{
    return (mode & SCAF_MODE_TEMPORARY) && (mode & SCAF_MODE_TRUNCATE) && !(mode & SCAF_MODE_APPEND);
}

// The checks of a new temporary file's open without making it: the name is not there (not
// even as a link) and its directory takes new files; the codes are the open's.
uint32_t check_new_name(ca_context *context, const char *name)
{
    if (!name)
        return fail(context, SCAF_ERR_NULL_NAME);
    if (!*name)
        return fail(context, SCAF_ERR_EMPTY_NAME);
    if (!scafzfound(name)) {
        struct stat st;
        if (lstat(name, &st) == 0)
            return fail(context, S_ISDIR(st.st_mode) ? SCAF_ERR_PATH : SCAF_ERR_OPEN);
        if (errno == ENOTDIR)
            return fail(context, SCAF_ERR_PATH);
        if (errno != ENOENT)
            return fail(context, SCAF_ERR_OPEN);
    }
    const char *slash = std::strrchr(name, '/');
    const std::string directory = slash ? std::string(name, slash == name ? 1 : size_t(slash - name)) : ".";
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        const int e = errno;
        if (e == EPERM || e == EACCES || e == EROFS)
            return fail(context, SCAF_ERR_REFUSED_MISSING);
        return fail(context, e == ENOENT || e == ENOTDIR ? SCAF_ERR_PATH : SCAF_ERR_OPEN);
    }
    if (!scafzreserve(name))
        return fail(context, SCAF_ERR_OPEN);
    return 0;
}

void unlink_chain(ca_page_pool *pool, ca_page_slot *slot)
{
    ca_page_slot **link = &pool->hash_heads[slot->page % pool->slot_count];
    while (*link && *link != slot)
        link = &(*link)->next;
    if (*link)
        *link = slot->next;
    slot->next = nullptr;
}

ca_page_slot *take_free(ca_page_pool *pool)
{
    ca_page_slot *slot = pool->free_slots;
    pool->free_slots = slot->next;
    slot->next = nullptr;
    return slot;
}

bool give_buffer(ca_context *context, ca_page_slot *slot)
{
    if (slot->buffer)
        return true;
    slot->buffer = static_cast<unsigned char *>(context->allocate(context, SCAF_PAGE_SIZE));
    return slot->buffer != nullptr;
}

// Takes a slot for a new page: the free list first, else the clock over the slots.
ca_page_slot *take_slot(ca_context *context, ca_page_pool *pool)
{
    if (pool->free_slots)
        return take_free(pool);
    for (;;) {
        ca_page_slot *slot = pool->hand;
        pool->hand = slot + 1 == pool->slots + pool->slot_count ? pool->slots : slot + 1;
        if (slot == pool->last_used)
            continue;
        if (slot->flags & 1) {
            ca_open_file *file = scafvfile(context, slot->owner);
            if (!file || scafbwrite(context, pool, file, slot->page, slot->buffer) != 0)
                return nullptr;
            slot->flags = 0;
        }
        scafbfree(context, pool, slot);
        return take_free(pool);
    }
}

}  // namespace

ca_page_pool *scafzcreate(ca_context *context, uint16_t count, uint32_t on_demand)
{
    auto *pool = static_cast<ca_page_pool *>(context->allocate(context, sizeof(ca_page_pool)));
    if (!pool)
        return nullptr;
    std::memset(pool, 0, sizeof *pool);
    pool->name_counter = 1;
    pool->on_demand = on_demand;
    char directory[512];
    if (scaftmpdir(context, directory, sizeof directory) != 0) {
        context->free(context, pool);
        return nullptr;
    }
    size_t n = std::strlen(directory);
    pool->temporary_prefix = static_cast<char *>(context->allocate(context, n + 1));
    uint16_t slots = count <= 2 ? 2 : count >= 15 ? 15 : count;
    pool->slot_count = slots;
    pool->slots = static_cast<ca_page_slot *>(context->allocate(context, slots * sizeof(ca_page_slot)));
    pool->hash_heads =
        static_cast<ca_page_slot **>(context->allocate(context, slots * sizeof(ca_page_slot *)));
    if (!pool->temporary_prefix || !pool->slots || !pool->hash_heads) {
        scafdestroy(context, pool);
        return nullptr;
    }
    std::memcpy(pool->temporary_prefix, directory, n + 1);
    for (uint16_t i = 0; i < slots; ++i) {
        ca_page_slot &slot = pool->slots[i];
        slot.owner = nullptr;
        slot.flags = 0;
        slot.page = 0;
        slot.buffer = nullptr;
        slot.next = i + 1 < slots ? &pool->slots[i + 1] : nullptr;
        pool->hash_heads[i] = nullptr;
    }
    pool->free_slots = pool->slots;
    pool->hand = pool->slots;
    pool->last_used = pool->slots;
    return pool;
}

ca_page_pool *scafcreate(ca_context *context, uint16_t count)
{
    return scafzcreate(context, count, 0);
}

ca_page_pool *scafdcreate(ca_context *context, uint16_t count)
{
    return scafzcreate(context, count, 1);
}

uint32_t scafdestroy(ca_context *context, ca_page_pool *pool)
{
    if (!pool)
        return 0;
    if (pool->slots)
        for (uint16_t i = 0; i < pool->slot_count; ++i)
            context->free(context, pool->slots[i].buffer);
    context->free(context, pool->temporary_prefix);
    context->free(context, pool->slots);
    context->free(context, pool->hash_heads);
    context->free(context, pool);
    return 0;
}

ca_file_view *scafvopen(ca_context *context, ca_page_pool *, const char *name, uint32_t mode)
{
    if (caxmlbegin(context) != 0)
        return nullptr;
    const bool later = makes_file_later(mode);
    auto *view = static_cast<ca_file_view *>(caxnlalloc(context, sizeof(ca_file_view)));
    bool ok = view != nullptr;
    if (ok) {
        std::memset(view, 0, sizeof *view);
        if (name) {
            size_t n = std::strlen(name);
            view->name = static_cast<char *>(caxnlalloc(context, n + 1));
            ok = view->name != nullptr;
            if (ok)
                std::memcpy(view->name, name, n + 1);
        }
    }
    if (ok) {
        view->mode = static_cast<uint16_t>(mode);
        if (later) {
            ok = check_new_name(context, name) == 0;
        } else {
            view->file = scafoopen(context, name, mode);
            ok = view->file != nullptr;
        }
    }
    if (ok) {
        view->page_count = (mode & SCAF_MODE_TRUNCATE) ? 0 : 0x7fffffffu;
        view->position = 0;
        if (mode & SCAF_MODE_APPEND) {
            struct stat st;
            if (fstat(view->file->descriptor, &st) == 0)
                view->position = static_cast<uint32_t>(st.st_size);
        }
        caxmlend(context);
        return view;
    }
    caxmlrollback(context);
    return nullptr;
}

ca_open_file *scafvfile(ca_context *context, ca_file_view *view)
{
    if (!view) {
        fail(context, SCAF_ERR_NULL);
        return nullptr;
    }
    if (view->file || !makes_file_later(view->mode))
        return view->file;
    view->file = scafoopen(context, view->name, view->mode);
    if (view->file)
        scafzunreserve(view->name);
    return view->file;
}

uint32_t scafvclose(ca_context *context, ca_page_pool *pool, ca_file_view *view)
{
    if (!view)
        return 0;
    bool released = true;
    if (pool) {
        for (uint16_t i = 0; i < pool->slot_count && released; ++i) {
            ca_page_slot *slot = &pool->slots[i];
            if (slot->owner != view)
                continue;
            if ((slot->flags & 1) && view->file && !is_temporary(view))
                scafbwrite(context, pool, view->file, slot->page, slot->buffer);
            released = scafbfree(context, pool, slot) == 0;
        }
    }
    if (!view->file && makes_file_later(view->mode)) {
        // Its file was never made: nothing to close or delete, only the name to give back.
        scafzunreserve(view->name);
    } else if (released) {
        int32_t before = caxernerrors(context);
        if (view->file)
            scafoclose(context, view->file);
        if (is_temporary(view) && caxernerrors(context) == before) {
            if (view->name)
                scafodelete(context, view->name);
            else
                fail(context, SCAF_ERR_CLOSE);
        }
    }
    context->free(context, view->name);
    context->free(context, view);
    return 0;
}

uint32_t scafbfree(ca_context *context, ca_page_pool *pool, ca_page_slot *slot)
{
    if (!pool || !slot)
        return fail(context, SCAF_ERR_NULL);
    if (slot->owner)
        unlink_chain(pool, slot);
    slot->owner = nullptr;
    slot->flags = 0;
    if (pool->on_demand) {
        context->free(context, slot->buffer);
        slot->buffer = nullptr;
    }
    slot->next = pool->free_slots;
    pool->free_slots = slot;
    return 0;
}

unsigned char *scafvgptr(ca_context *context, ca_page_pool *pool, ca_file_view *view, uint32_t page)
{
    ca_page_slot *last = pool->last_used;
    if (last->owner == view && last->page == page)
        return last->buffer;
    for (ca_page_slot *slot = pool->hash_heads[page % pool->slot_count]; slot; slot = slot->next) {
        if (slot->owner == view && slot->page == page) {
            if (!give_buffer(context, slot))
                return nullptr;
            pool->last_used = slot;
            return slot->buffer;
        }
    }
    ca_page_slot *slot = take_slot(context, pool);
    if (!slot)
        return nullptr;
    slot->owner = view;
    slot->page = page;
    slot->flags = 0;
    ca_page_slot **head = &pool->hash_heads[page % pool->slot_count];
    slot->next = *head;
    *head = slot;
    if (!give_buffer(context, slot)) {
        scafbfree(context, pool, slot);
        return nullptr;
    }
    if (page >= view->page_count) {
        view->page_count = page + 1;
    } else if (!view->file && makes_file_later(view->mode)) {
        // Never written: as a read past the end of the file, the buffer is left as it is.
    } else if (scafbread(context, pool, view->file, page, slot->buffer) != 0) {
        scafbfree(context, pool, slot);
        return nullptr;
    }
    pool->last_used = slot;
    return slot->buffer;
}

uint32_t scafvmove(ca_context *context, ca_page_pool *pool, ca_file_view *view, void *buffer,
                   uint32_t length, int8_t direction)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    while (length > 0) {
        uint32_t offset = view->position & (SCAF_PAGE_SIZE - 1);
        uint32_t chunk = SCAF_PAGE_SIZE - offset;
        if (chunk > length)
            chunk = length;
        unsigned char *page = scafvgptr(context, pool, view, view->position >> SCAF_PAGE_SHIFT);
        if (!page) {
            uint32_t code = caxercode(context);
            return code ? code : fail(context, SCAF_ERR_NULL);
        }
        if (direction == 1) {
            std::memcpy(page + offset, bytes, chunk);
            pool->last_used->flags |= 1;
        } else {
            std::memcpy(bytes, page + offset, chunk);
        }
        bytes += chunk;
        view->position += chunk;
        length -= chunk;
    }
    return 0;
}

uint32_t scafbfflush(ca_context *context, ca_page_pool *pool, ca_file_view *view)
{
    if (!pool)
        return fail(context, SCAF_ERR_NULL);
    for (uint16_t i = 0; i < pool->slot_count; ++i) {
        ca_page_slot *slot = &pool->slots[i];
        if (!slot->owner || !(slot->flags & 1) || (view && slot->owner != view))
            continue;
        if (!slot->owner->file || is_temporary(slot->owner))
            continue;
        if (scafbwrite(context, pool, slot->owner->file, slot->page, slot->buffer) != 0)
            return caxercode(context);
        slot->flags = 0;
    }
    return 0;
}

uint32_t scafbdclear(ca_context *context, ca_page_pool *pool, ca_file_view *view)
{
    if (!pool)
        return fail(context, SCAF_ERR_NULL);
    for (uint16_t i = 0; i < pool->slot_count; ++i) {
        ca_page_slot *slot = &pool->slots[i];
        if (slot->owner == view && scafbfree(context, pool, slot) != 0)
            return SCAF_ERR_NULL;
    }
    view->page_count = 0;
    return 0;
}
