// Memory logs: a record of the allocations a constructor makes, so that a constructor that
// fails half-way can free exactly what it took. Each log is an array of entries; a mark
// opens a section, caxmlend forgets the section, caxmlrollback undoes it.
//
// Invariants:
//  1. While the off count is above 0 nothing is recorded and no section is opened or closed.
//  2. Room for an entry is reserved before the context's entry is called, so a block that
//     was obtained is always recorded.
//  3. A block freed inside a section cancels its allocated entry; rollback never frees it twice.
#include "ca_alloc_filled.h"
#include "ca_context.h"

#include <cstdlib>

// Remembers, in one array for plain blocks and one for relocatable handles, what was obtained,
// locked and released through the context's entries. The logged calls forward to those entries and
// append a record. caxmlbegin puts a mark in both arrays; caxmlend and caxmlrollback remove the
// records from the newest mark on, the latter after undoing them from newest to oldest. Sections
// can nest, because the search for a mark starts at the end. caxmlinit has to come first, and
// caxmloff suspends logging until the matching caxmlon.
static void *keyof(const ca_plain_log_entry &e) { return e.block; }
static ca_rhandle keyof(const ca_reloc_log_entry &e) { return e.handle; }

namespace {

constexpr int32_t plain_step = 50;
constexpr int32_t reloc_step = 100;

// Grows by a fixed step, so the plain log goes 50, 100, 150. Array and capacity change only after
// realloc succeeded, which leaves the log usable on failure. The array may move, so a pointer into
// it must not be kept across a call.
template <typename Entry>
bool reserve(ca_context *context, Entry *&entries, int32_t &count, int32_t &capacity, int32_t step)
{
    if (count < capacity)
        return true;
    auto *grown = static_cast<Entry *>(
        std::realloc(entries, sizeof(Entry) * static_cast<size_t>(capacity + step)));
    if (!grown) {
        caxer0push(context, CAXML_ERR_GROW);
        return false;
    }
    entries = grown;
    capacity += step;
    return true;
}

bool reserve_plain(ca_context *c)
{
    return reserve(c, c->plain_log, c->plain_log_count, c->plain_log_capacity, plain_step);
}

bool reserve_reloc(ca_context *c)
{
    return reserve(c, c->reloc_log, c->reloc_log_count, c->reloc_log_capacity, reloc_step);
}

// Does not test for room; reserve_plain must have succeeded since the previous record.
void record_plain(ca_context *c, void *block, uint8_t kind)
{
    c->plain_log[c->plain_log_count++] = {block, kind};
}

void record_reloc(ca_context *c, ca_rhandle handle, uint32_t kind)
{
    c->reloc_log[c->reloc_log_count++] = {handle, kind};
}

// Compares with 0 for both logs, so CAXML_MARK and CAXRL_MARK must both be 0 and the other kinds
// must not.
template <typename Entry>
int32_t last_mark(const Entry *entries, int32_t count)
{
    for (int32_t i = count - 1; i >= 0; --i)
        if (entries[i].kind == 0)
            return i;
    return -1;
}

// Cancels the nearest entry before `from` that recorded `kind` for the same block.
template <typename Entry, typename Key>
void cancel_earlier(Entry *entries, int32_t from, Key key, uint32_t kind, uint32_t cancelled)
{
    // Does not stop at marks, so a block from an outer section that was freed in an inner one has
    // its outer record cancelled. Only the nearest match changes, because an allocator may hand
    // out the same address again after a free.
    for (int32_t i = from - 1; i >= 0; --i)
        if (entries[i].kind == kind && keyof(entries[i]) == key) {
            entries[i].kind = static_cast<decltype(entries[i].kind)>(cancelled);
            return;
        }
}

} // namespace

extern "C" {

uint32_t caxmlinit(ca_context *context)
{
    context->plain_log = static_cast<ca_plain_log_entry *>(
        caxbmalloc(sizeof(ca_plain_log_entry) * plain_step));
    if (!context->plain_log)
        return CAXRM_ERR_ATTR;
    // Either both logs exist after this call or neither does.
    context->reloc_log = static_cast<ca_reloc_log_entry *>(
        caxbmalloc(sizeof(ca_reloc_log_entry) * reloc_step));
    if (!context->reloc_log) {
        caxbmfree(context->plain_log);
        context->plain_log = nullptr;
        return CAXRM_ERR_ATTR;
    }
    context->plain_log_capacity = plain_step;
    context->reloc_log_capacity = reloc_step;
    context->plain_log_count = context->reloc_log_count = 0;
    return 0;
}

void caxmldestroy(ca_context *context)
{
    caxbmfree(context->plain_log);
    caxbmfree(context->reloc_log);
    context->plain_log = nullptr;
    context->reloc_log = nullptr;
    context->plain_log_count = context->plain_log_capacity = 0;
    context->reloc_log_count = context->reloc_log_capacity = 0;
}

// With logging on, null can also mean that the log could not grow; the allocate entry was then not
// called.
void *caxnlalloc(ca_context *context, size_t size)
{
    if (context->log_off > 0)
        return context->allocate(context, size);
    if (!reserve_plain(context))
        return nullptr;
    void *block = context->allocate(context, size);
    if (block)
        record_plain(context, block, CAXML_ALLOCATED);
    return block;
}

// Unlike with caxnlalloc, the block may hold leftover bytes when the default entry serves it, so
// the caller must write all of it before reading.
void *caxnlalloc_filled(ca_context *context, size_t size)
{
    if (context->log_off > 0)
        return caxnmalloc_filled(context, size);
    if (!reserve_plain(context))
        return nullptr;
    void *block = caxnmalloc_filled(context, size);
    if (block)
        record_plain(context, block, CAXML_ALLOCATED);
    return block;
}

uint32_t caxnlfree(ca_context *context, void *block)
{
    if (context->log_off > 0) {
        context->free(context, block);
        return 0;
    }
    if (!reserve_plain(context))
        return 0;
    // The block is released at once, not when the section ends. The record only tells a later
    // rollback to skip the allocation.
    record_plain(context, block, CAXML_FREED);
    context->free(context, block);
    return 0;
}

void *caxnlrealloc(ca_context *context, void *block, size_t size)
{
    void *moved = context->reallocate(context, block, size);
    if (context->log_off > 0 || !moved || moved == block)
        return moved;
    // A moved block keeps its record and just gets the new address, so no room has to be reserved
    // and rollback frees the right block. The search passes over marks, so a block from an outer
    // section stays in that section.
    for (int32_t i = context->plain_log_count - 1; i >= 0; --i)
        if (context->plain_log[i].kind == CAXML_ALLOCATED && context->plain_log[i].block == block) {
            context->plain_log[i].block = moved;
            break;
        }
    return moved;
}

ca_rhandle caxrlalloc(ca_context *context, size_t size)
{
    if (context->log_off > 0)
        return context->ralloc(context, size);
    if (!reserve_reloc(context))
        return nullptr;
    ca_rhandle handle = context->ralloc(context, size);
    if (handle)
        record_reloc(context, handle, CAXRL_ALLOCATED);
    return handle;
}

uint32_t caxrlfree(ca_context *context, ca_rhandle handle)
{
    if (context->log_off > 0) {
        context->rfree(context, handle);
        return 0;
    }
    if (!reserve_reloc(context))
        return 0;
    record_reloc(context, handle, CAXRL_FREED);
    context->rfree(context, handle);
    return 0;
}

ca_rhandle caxrlrealloc(ca_context *context, ca_rhandle handle, size_t size)
{
    ca_rhandle moved = context->rrealloc(context, handle, size);
    if (context->log_off > 0 || !moved || moved == handle)
        return moved;
    // Follows the moved handle in the same way, so that rollback passes the new one to rfree.
    for (int32_t i = context->reloc_log_count - 1; i >= 0; --i)
        if (context->reloc_log[i].kind == CAXRL_ALLOCATED && context->reloc_log[i].handle == handle) {
            context->reloc_log[i].handle = moved;
            break;
        }
    return moved;
}

static void *reach_logged(ca_context *context, ca_rhandle handle, ca_lock_fn entry, uint32_t kind)
{
    if (context->log_off > 0)
        return entry(context, handle);
    // Room comes first: a lock taken without a record could not be released by rollback.
    if (!reserve_reloc(context))
        return nullptr;
    void *address = entry(context, handle);
    if (address)
        record_reloc(context, handle, kind);
    return address;
}

static uint32_t release_logged(ca_context *context, ca_rhandle handle, ca_unlock_fn entry,
                               uint32_t kind)
{
    if (context->log_off > 0)
        return entry(context, handle);
    if (!reserve_reloc(context))
        return 0;
    uint32_t result = entry(context, handle);
    // Nothing is left to undo, but rollback needs this record to cancel the matching lock or
    // dereference, which it would otherwise release a second time.
    record_reloc(context, handle, kind);
    return result;
}

void *caxrllock(ca_context *context, ca_rhandle handle)
{
    return reach_logged(context, handle, context->lock, CAXRL_LOCKED);
}

uint32_t caxrlunlock(ca_context *context, ca_rhandle handle)
{
    return release_logged(context, handle, context->unlock, CAXRL_UNLOCKED);
}

void *caxrlbeginderef(ca_context *context, ca_rhandle handle)
{
    return reach_logged(context, handle, context->beginderef, CAXRL_DEREF_BEGUN);
}

uint32_t caxrlendderef(ca_context *context, ca_rhandle handle)
{
    return release_logged(context, handle, context->endderef, CAXRL_DEREF_ENDED);
}

uint32_t caxmlbegin(ca_context *context)
{
    if (context->log_off > 0)
        return 0;
    // Room in both logs is secured before either mark is written, so marks come in pairs and
    // cut_at_marks removes the same section from both.
    if (!reserve_plain(context) || !reserve_reloc(context)) {
        caxer0push(context, CAXML_ERR_GROW);
        return CAXML_ERR_GROW;
    }
    record_plain(context, nullptr, CAXML_MARK);
    record_reloc(context, nullptr, CAXRL_MARK);
    return 0;
}

// The mark goes too, so the enclosing section becomes the newest again. With no mark left, the log
// is emptied.
static void cut_at_marks(ca_context *context)
{
    int32_t p = last_mark(context->plain_log, context->plain_log_count);
    context->plain_log_count = p < 0 ? 0 : p;
    int32_t r = last_mark(context->reloc_log, context->reloc_log_count);
    context->reloc_log_count = r < 0 ? 0 : r;
}

void caxmlend(ca_context *context)
{
    if (context->log_off > 0)
        return;
    cut_at_marks(context);
}

void caxmlrollback(ca_context *context)
{
    if (context->log_off > 0)
        return;
    // This pointer stays valid because the loop calls the context's entries directly; going
    // through caxnlfree would add records and might move the array.
    ca_plain_log_entry *plain = context->plain_log;
    // Newest first, so a free is met before the allocation it cancels. After mark, allocate A,
    // allocate B, free A, the free record cancels A's, B is freed, A's record now matches neither
    // branch, and the mark ends the loop.
    for (int32_t i = context->plain_log_count - 1; i >= 0 && plain[i].kind != CAXML_MARK; --i) {
        if (plain[i].kind == CAXML_ALLOCATED)
            context->free(context, plain[i].block);
        else if (plain[i].kind == CAXML_FREED)
            cancel_earlier(plain, i, plain[i].block, CAXML_ALLOCATED, CAXML_CANCELLED_PLAIN);
    }
    ca_reloc_log_entry *reloc = context->reloc_log;
    // The reverse order also releases a lock before its handle: allocate h, lock h is undone as
    // unlock h, rfree h. If the section had already unlocked h, the lock record is cancelled first
    // and only rfree h remains.
    for (int32_t i = context->reloc_log_count - 1; i >= 0 && reloc[i].kind != CAXRL_MARK; --i) {
        ca_rhandle h = reloc[i].handle;
        switch (reloc[i].kind) {
        case CAXRL_ALLOCATED: context->rfree(context, h); break;
        case CAXRL_LOCKED: context->unlock(context, h); break;
        case CAXRL_DEREF_BEGUN: context->endderef(context, h); break;
        case CAXRL_FREED: cancel_earlier(reloc, i, h, CAXRL_ALLOCATED, CAXRL_CANCELLED); break;
        case CAXRL_UNLOCKED: cancel_earlier(reloc, i, h, CAXRL_LOCKED, CAXRL_CANCELLED); break;
        case CAXRL_DEREF_ENDED: cancel_earlier(reloc, i, h, CAXRL_DEREF_BEGUN, CAXRL_CANCELLED); break;
        default: break;
        }
    }
    cut_at_marks(context);
}

// A counter rather than a flag, so that calls can nest. What is allocated meanwhile is unknown to
// rollback and remains the caller's to free.
void caxmloff(ca_context *context)
{
    context->log_off++;
}

// An extra call at 0 does nothing. Begin and end of a section must both run with the count at 0; a
// caxmlend skipped while logging is off leaves its marks in place.
void caxmlon(ca_context *context)
{
    if (context->log_off > 0)
        context->log_off--;
}
}
