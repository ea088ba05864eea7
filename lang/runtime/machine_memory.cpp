// The session's machine address space: regions of real memory (unit code and constants,
// mark-heap blocks, the interpreter's scratch words) under 32-bit machine addresses, and the
// checked accesses through which the interpreter and the built-ins touch them.
//
// Invariants:
//  1. A region covers `span` consecutive indices starting at `first`; index 0 is never used,
//     so machine address 0 is null.
//  2. Every mapped heap block is a live block of its heap: a release unmaps the blocks it
//     frees (qrm_release), so no machine address reaches freed memory through a heap.
//  3. An access is valid only when all of its bytes lie inside one region.
#include "runtime_internal.h"

#include <cstring>
#include <vector>

static qrm_space &space_of(runtime_session *s) { return *qrt_state(s)->space; }

const uint32_t *qrm_generation(runtime_session *s) { return &space_of(s).generation; }
const uint32_t *qrm_read_only_generation(runtime_session *s) { return &space_of(s).read_only_unmaps; }

qrm_space *qrm_space_create() { return new qrm_space; }
void qrm_space_destroy(qrm_space *space) { delete space; }

const uint8_t *qrm_region(execution_record *er, qaddr a, qaddr *start, uint32_t *length, bool *writable)
{
    const space_region &r = qrm_region_of(er, a);
    *start = r.first << QRM_OFFSET_BITS;
    *length = r.length;
    if (writable)
        *writable = r.writable;
    return r.base;
}

const uint8_t *qrm_find_region(execution_record *er, qaddr a, qaddr *start, uint32_t *length, bool *writable)
{
    const qrm_space &sp = space_of(er->session);
    const int32_t id = sp.index[a >> QRM_OFFSET_BITS];
    if (id < 0)
        return nullptr;
    const space_region &r = sp.regions[static_cast<size_t>(id)];
    *start = r.first << QRM_OFFSET_BITS;
    *length = r.length;
    *writable = r.writable;
    return r.base;
}

static void unmap(qrm_space &sp, int32_t id);

// qrm_map without the check: 0 when no run of indices is left for the region.
static qaddr map_region(runtime_session *s, void *base, uint32_t length, const void *owner, bool writable)
{
    qrm_space &sp = space_of(s);
    auto *b = static_cast<uint8_t *>(base);
    auto found = sp.by_base.find(reinterpret_cast<uintptr_t>(b));
    if (found != sp.by_base.end()) {
        // The same memory keeps its address; memory of another length or owner at that base
        // (a unit freed and another one built in its place) replaces the old region.
        space_region &r = sp.regions[static_cast<size_t>(found->second)];
        if (r.length == length && r.owner == owner && r.writable == writable)
            return r.first << QRM_OFFSET_BITS;
        int32_t old = found->second;
        auto &ids = sp.by_owner[r.owner];
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == old) {
                ids[i] = ids.back();
                ids.pop_back();
                break;
            }
        unmap(sp, old);
    }
    uint32_t span = length == 0 ? 1 : (length + QRM_REGION_MAX - 1) / QRM_REGION_MAX;
    uint32_t limit = 1u << QRM_INDEX_BITS, first = 1, run = 0;
    for (uint32_t i = 1; i < limit && run < span; ++i) {
        if (sp.index[i] >= 0) {
            run = 0;
            first = i + 1;
        } else {
            ++run;
        }
    }
    if (run < span)
        return 0;
    int32_t id;
    if (!sp.free_ids.empty()) {
        id = sp.free_ids.back();
        sp.free_ids.pop_back();
    } else {
        id = static_cast<int32_t>(sp.regions.size());
        sp.regions.push_back({});
    }
    sp.regions[static_cast<size_t>(id)] = {b, length, owner, first, span, writable};
    for (uint32_t i = 0; i < span; ++i)
        sp.index[first + i] = id;
    sp.by_base[reinterpret_cast<uintptr_t>(b)] = id;
    sp.by_owner[owner].push_back(id);
    return first << QRM_OFFSET_BITS;
}

qaddr qrm_map(runtime_session *s, void *base, uint32_t length, const void *owner, bool writable)
{
    const qaddr address = map_region(s, base, length, owner, writable);
    if (!address)
        pppjmp(s, QRT_CHECK_SPACE_FULL);
    return address;
}

static void unmap(qrm_space &sp, int32_t id)
{
    ++sp.generation;
    space_region &r = sp.regions[static_cast<size_t>(id)];
    if (!r.writable)
        ++sp.read_only_unmaps;
    for (uint32_t i = 0; i < r.span; ++i)
        sp.index[r.first + i] = -1;
    auto at = sp.by_base.find(reinterpret_cast<uintptr_t>(r.base));
    if (at != sp.by_base.end() && at->second == id)
        sp.by_base.erase(at);
    r = {};
    sp.free_ids.push_back(id);
}

void qrm_unmap_owner(runtime_session *s, const void *owner)
{
    qrm_space &sp = space_of(s);
    auto at = sp.by_owner.find(owner);
    if (at == sp.by_owner.end())
        return;
    for (int32_t id : at->second)
        unmap(sp, id);
    sp.by_owner.erase(at);
}

qaddr qrm_address(runtime_session *s, const void *p)
{
    qrm_space &sp = space_of(s);
    auto u = reinterpret_cast<uintptr_t>(p);
    auto at = sp.by_base.upper_bound(u);
    if (at != sp.by_base.begin()) {
        --at;
        const space_region &r = sp.regions[static_cast<size_t>(at->second)];
        if (u - at->first < r.length || (r.length == 0 && u == at->first))
            return (r.first << QRM_OFFSET_BITS) + static_cast<uint32_t>(u - at->first);
    }
    pppjmp(s, QRT_CHECK_BAD_ADDRESS);
}

// ---- Machine heaps
//
// A mark heap whose bytes code can see (the record is in runtime_internal.h). Its blocks are
// regions; its marks and block list live outside machine memory, so that no store of a unit
// can damage the heap's own records.

enum : uint32_t { HEAP_LIMIT = 1u << 26 };

uint64_t qrm_heap_bytes(runtime_session *s) { return space_of(s).heap_bytes; }

machine_heap *qrm_heap_create(runtime_session *, uint32_t block_size)
{
    auto *h = new machine_heap;
    h->block_size = block_size;
    return h;
}

static void drop_block(runtime_session *s, machine_heap *h)
{
    machine_heap::block b = h->blocks.back();
    h->blocks.pop_back();
    qrm_space &sp = space_of(s);
    auto at = sp.by_base.find(reinterpret_cast<uintptr_t>(b.base));
    if (at != sp.by_base.end()) {
        int32_t id = at->second;
        auto &ids = sp.by_owner[h];
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) {
                ids[i] = ids.back();
                ids.pop_back();
                break;
            }
        unmap(sp, id);
    }
    sp.heap_bytes -= b.size;
    pmpfre(s, b.base, b.size, 2);
}

void qrm_heap_destroy(runtime_session *s, machine_heap *h)
{
    if (!h)
        return;
    while (!h->blocks.empty())
        drop_block(s, h);
    qrm_unmap_owner(s, h);
    delete h;
}

static qaddr take(execution_record *er, machine_heap *h, uint32_t n, uint8_t **real)
{
    runtime_session *s = er->session;
    if (n > HEAP_LIMIT)
        pppjmp(s, QRT_CHECK_SPACE_FULL);
    uint32_t rounded = (n + HEAP_ALIGN - 1) & ~(HEAP_ALIGN - 1);
    if (h->blocks.empty() || h->limit - h->free < rounded) {
        uint32_t size = rounded > h->block_size ? rounded : h->block_size;
        qrm_space &sp = space_of(s);
        if (sp.heap_bytes + size > QRM_HEAP_TOTAL)
            pppjmp(s, QRT_CHECK_SPACE_FULL);
        auto *base = static_cast<uint8_t *>(pmpalc(s, size, 2));
        // A block the space has no room for goes back at once: the check leaves the heap
        // without it, and nothing else would ever free it.
        const qaddr address = map_region(s, base, size, h, true);
        if (!address) {
            pmpfre(s, base, size, 2);
            pppjmp(s, QRT_CHECK_SPACE_FULL);
        }
        sp.heap_bytes += size;
        h->blocks.push_back({base, size, address});
        h->free = address;
        h->limit = address + size;
    }
    qaddr a = h->free;
    h->free += rounded;
    // The bytes lie in the newest block, a writable region of its own: its real bytes are
    // found from the block rather than by looking the region up (which checks them if not).
    const machine_heap::block &b = h->blocks.back();
    const uint32_t offset = a - b.address;
    uint8_t *bytes = offset <= b.size && b.size - offset >= rounded ? b.base + offset : qrm_at(er, a, rounded);
    std::memset(bytes, 0, rounded);
    *real = bytes;
    return a;
}

qaddr qrm_take(execution_record *er, machine_heap *h, uint32_t n)
{
    uint8_t *real;
    return take(er, h, n, &real);
}

qaddr qrm_mark_take(execution_record *er, machine_heap *h, uint32_t n, uint8_t **real)
{
    h->marks.push_back(h->free);
    return take(er, h, n, real);
}

qaddr qrm_mark(execution_record *, machine_heap *h)
{
    h->marks.push_back(h->free);
    return static_cast<qaddr>(h->marks.size());
}

// Temporaries of the record taken since mark `at + 1` are dead now: their storage is spare.
static void __attribute__((noinline)) release_temporaries(execution_record *er, size_t at)
{
    qrt_session_state *state = qrt_state(er->session);
    auto &live = state->live_temporaries;
    for (size_t i = live.size(); i-- > 0;)
        if (live[i].record == er && live[i].mark >= at + 1) {
            state->spare_temporaries.push_back(live[i]);
            live[i] = live.back();
            live.pop_back();
        }
}

// Blocks after the one that holds the mark position are freed; a mark taken at the very end
// of a block stays with that block.
static void __attribute__((noinline)) drop_blocks_after(runtime_session *s, machine_heap *h, qaddr position)
{
    while (h->blocks.size() > 1) {
        const machine_heap::block &b = h->blocks.back();
        if (position >= b.address && position <= b.address + b.size)
            break;
        drop_block(s, h);
    }
}

void qrm_release(execution_record *er, machine_heap *h, qaddr mark, bool keep)
{
    const size_t count = h->marks.size();
    if (!count)
        return;
    // A frame's return: the newest mark of a heap without temporaries, taken in the newest
    // block, goes with the bytes after it and no block is freed.
    if (mark == 0 && !keep && h != er->values && qrm_release_newest(h))
        return;
    // The mark may come from machine memory that code can write: only a mark the heap
    // holds may be released to.
    if (mark > count)
        pppjmp(er->session, QRT_CHECK_BAD_HANDLE);
    const size_t at = mark ? mark - 1 : count - 1;
    const qaddr position = h->marks[at];
    h->marks.erase(h->marks.begin() + static_cast<std::ptrdiff_t>(keep ? at + 1 : at), h->marks.end());
    // A block's exit in a loop takes no temporaries and no blocks: two tests, no calls.
    if (h == er->values && !qrt_state(er->session)->live_temporaries.empty())
        release_temporaries(er, at);
    if (h->blocks.size() > 1)
        drop_blocks_after(er->session, h, position);
    if (h->blocks.empty())
        return;
    const machine_heap::block &last = h->blocks.back();
    h->free = position ? position : last.address;
    h->limit = last.address + last.size;
}

bool qrm_release_block(execution_record *er, machine_heap *h, qaddr mark, qaddr enclosing)
{
    // The two releases leave the marks before the enclosing one and the free position at it;
    // neither finds temporaries to give back or blocks to drop. An enclosing mark at or
    // after the block's own is the second release's check.
    if (!enclosing || enclosing >= mark || mark > h->marks.size() || h->blocks.size() > 1 ||
        (h == er->values && !qrt_state(er->session)->live_temporaries.empty()))
        return false;
    const qaddr position = h->marks[enclosing - 1];
    h->marks.erase(h->marks.begin() + static_cast<std::ptrdiff_t>(enclosing), h->marks.end());
    if (h->blocks.empty())
        return true;
    const machine_heap::block &last = h->blocks.back();
    h->free = position ? position : last.address;
    h->limit = last.address + last.size;
    return true;
}

qaddr qrm_slot_storage(execution_record *er, qaddr slot)
{
    auto storage = static_cast<qaddr>(qrm_get32(er, slot + SLOT_STORAGE));
    return storage ? storage : slot + SLOT_OWN;
}

qaddr qrm_temporary_allocate(execution_record *er, qaddr slot, uint32_t n)
{
    auto mark = static_cast<uint32_t>(qrm_get32(er, slot + SLOT_STORAGE));
    if (mark == 0 || mark > er->values->marks.size())
        return qrm_slot_allocate(er, slot, n);
    qrt_session_state *state = qrt_state(er->session);
    auto &spare = state->spare_temporaries;
    qrt_session_state::temporary t{er, mark, 0, n};
    for (size_t i = 0; i < spare.size(); ++i)
        if (spare[i].size >= n) {
            t.storage = spare[i].storage;
            t.size = spare[i].size;
            spare[i] = spare.back();
            spare.pop_back();
            std::memset(qrm_at(er, t.storage, t.size), 0, t.size);
            break;
        }
    if (!t.storage)
        t.storage = qrm_take(er, state->slot_heap, n);
    qrm_put32(er, slot + SLOT_STORAGE, static_cast<int32_t>(t.storage));
    state->live_temporaries.push_back(t);
    return t.storage;
}

qaddr qrm_slot_allocate(execution_record *er, qaddr slot, uint32_t n)
{
    qaddr storage = qrm_take(er, qrt_state(er->session)->slot_heap, n);
    qrm_put32(er, slot + SLOT_STORAGE, static_cast<int32_t>(storage));
    return storage;
}
