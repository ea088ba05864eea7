// The client operations of the virtual memory: create, destroy and attributes; allocate,
// reallocate and free by handle; dereference, lock and unlock; copies and comparisons. The
// arenas and the page file under them are in vm_arenas.cpp (vm_engine.h), with the purge of
// one handle, which the engine also uses to make room.
#include "ca_alloc_filled.h"
#include "datacache/vm_engine.h"
#include "liz.h"
#include "quendal_limits.h"

#include <cstring>

namespace {

// Gives callers memory by handle, so that with paging on a block can sit in an arena or in the
// page file and still keep its handle. A handle's state byte holds 0x80 while its data is in
// memory and a lock count in the low seven bits; its location is an address in the first case and
// a page-file position otherwise. Allocating or reading a block back may write out other blocks
// that have no lock, so a pointer from cavderef lasts only until such a call, while one from
// cavlock holds until the unlock. cavcreate comes first and cavdestroy last, and the handles die
// with the memory. The operations share the free-handle list, the current arena left by cavpgetmem
// and the purge mark.
void *fail(ca_virtual_memory *vm, uint32_t code)
{
    caxer0push(vm->context, code);
    return nullptr;
}

// The handle may be written out by the next purge: its walk starts no later than here.
void purgeable(ca_virtual_memory *vm, const ca_memory_handle *h)
{
    // The mark only moves down here: with the mark at 40, handle 12 lowers it to 12 and handle 60
    // leaves it, since lower handles may still be waiting.
    if (h->number < vm->purge_from)
        vm->purge_from = h->number;
}

// Valid only while the handle has 0x80 set; for a written-out handle the location is a file
// position and the result would be a wild pointer.
cav_block *block_of(ca_memory_handle *h)
{
    return reinterpret_cast<cav_block *>(h->location - sizeof(cav_block));
}

// Rounds the data up to a multiple of 8 and adds the 8-byte header: 1 and 8 both give 16, 9 gives
// 24, and 0 gives a bare header of 8. The arenas need sizes in multiples of 8.
uint32_t block_size(uint32_t size)
{
    return (size + 15) & ~7u;
}

// A logged copy belongs to the allocation log that cavcreate opens, so a rollback releases it; an
// unlogged one must be freed by whoever holds it. Returns null when the allocation fails.
char *copy_string(ca_context *c, const char *text, bool logged)
{
    size_t n = std::strlen(text);
    auto *copy = static_cast<char *>(logged ? caxnlalloc(c, n + 1) : c->allocate(c, n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

// Adds one block of handles to both the linked list, used for walking, and the table, used to find
// a handle by number. It is logged only during cavcreate.
bool add_handle_block(ca_virtual_memory *vm, bool logged)
{
    ca_context *c = vm->context;
    // The block's type already contains one handle, hence the count less one.
    size_t bytes = sizeof(cav_handle_block) + sizeof(ca_memory_handle) * (size_t(vm->handles_per_block) - 1);
    // cavpinit writes every handle whole, so the block is not cleared first.
    auto *b = static_cast<cav_handle_block *>(logged ? caxnlalloc_filled(c, bytes) : caxnmalloc_filled(c, bytes));
    if (!b)
        return false;
    b->next = nullptr;
    size_t table = sizeof(cav_handle_block *) * (vm->block_count + 1);
    auto *grown = static_cast<cav_handle_block **>(c->reallocate(c, vm->block_table, table));
    // The old table is still valid when growing fails, so the memory stays usable. A logged block
    // is left to the rollback; freeing it here as well would release it twice.
    if (!grown) {
        if (!logged)
            c->free(c, b);
        return false;
    }
    vm->block_table = grown;
    vm->block_table[vm->block_count++] = b;
    if (vm->newest_block)
        vm->newest_block->next = b;
    else
        vm->first_block = b;
    vm->newest_block = b;
    // Must come last: cavpinit works on newest_block and numbers its handles from the already
    // raised block_count. With 4096 handles per block, the second block starts at number 4097.
    cavpinit(vm);
    return true;
}

// The handle leaves with a use count of 0, which the purge walks skip, until cavalloc fills it in.
ca_memory_handle *take_handle(ca_virtual_memory *vm)
{
    if (!vm->free_handles && !add_handle_block(vm, false))
        return nullptr;
    ca_memory_handle *h = vm->free_handles;
    vm->free_handles = h->next_free;
    h->next_free = nullptr;
    return h;
}

// Brings a written-out handle back into a new block.
void *bring_back(ca_virtual_memory *vm, ca_memory_handle *h)
{
    // Scrambling first pushes out the blocks in memory that have no lock, so stale pointers show
    // up early. This handle is already written out and is passed over.
    if (vm->scramble && cavpscramble(vm) != 0)
        return nullptr;
    cav_block *b = cavpgetmem(vm, h->capacity + 8);
    if (!b)
        return fail(vm, CAV_ERR_MEMORY);
    // Read only after cavpgetmem: making room can compact the page file, which gives this handle a
    // new position.
    auto position = static_cast<uint32_t>(h->location);
    vm->view->position = position;
    if (scafvmove(vm->context, vm->pool, vm->view, b + 1, h->capacity, 0) != 0) {
        // The handle has not been touched yet, so after a failure it still names its data in the
        // file.
        cavputmem(vm, b, vm->current_arena);
        return fail(vm, CAV_ERR_MEMORY);
    }
    if (h->capacity >= 8) {
        // The file space just vacated becomes the head of a chain of holes: its first 8 bytes
        // store the previous head's position and size, low byte first, as cavpwrite reads them
        // back. A block of 32 bytes at position 1 has its data at 9, so the hole is 24 bytes at 9.
        // A block without data has no space for the link and is not chained.
        unsigned char link[8];
        for (int i = 0; i < 4; ++i) {
            link[i] = static_cast<unsigned char>(vm->free_region_position >> (8 * i));
            link[4 + i] = static_cast<unsigned char>(vm->free_region_size >> (8 * i));
        }
        vm->view->position = position;
        if (scafvmove(vm->context, vm->pool, vm->view, link, 8, 1) != 0) {
            cavputmem(vm, b, vm->current_arena);
            return fail(vm, CAV_ERR_MEMORY);
        }
        vm->free_region_position = position;
        vm->free_region_size = h->capacity;
    }
    h->location = reinterpret_cast<uintptr_t>(b + 1);
    // Sets the flag without disturbing a lock count that cavlock has already raised.
    h->state |= 0x80;
    h->arena = static_cast<uint8_t>(vm->current_arena);
    b->word = h->number;
    purgeable(vm, h);
    return b + 1;
}

}  // namespace

ca_virtual_memory *cavcreate(ca_context *context, const cav_attributes *a)
{
    if (!a) {
        caxer0push(context, CAV_ERR_MEMORY);
        return nullptr;
    }
    if (caxmlbegin(context) != 0)
        return nullptr;
    // A count of 0 is taken as not given. The record already includes one arena, so the size adds
    // k - 1 more.
    int k = (a->mask & CAV_ATTR_ARENA_COUNT) && a->arena_count ? a->arena_count : 4;
    size_t bytes = sizeof(ca_virtual_memory) + sizeof(cav_arena) * size_t(k - 1);
    auto *vm = static_cast<ca_virtual_memory *>(caxnlalloc(context, bytes));
    bool ok = vm != nullptr;
    if (ok) {
        std::memset(vm, 0, bytes);
        vm->magic = CAV_MAGIC;
        vm->context = context;
        vm->arena_count = static_cast<int16_t>(k);
        vm->purge_percentage = (a->mask & CAV_ATTR_PURGE) ? a->purge_percentage : 10;
        // Keeps the arena size a multiple of 8, as the block sequence requires: 1000 and 1001 both
        // become 1008.
        vm->arena_size = (a->mask & CAV_ATTR_ARENA_SIZE) ? ((a->arena_size + 8) & ~7u) : 65520;
        vm->handles_per_block =
            (a->mask & CAV_ATTR_HANDLES) && a->handles_per_block ? static_cast<int16_t>(a->handles_per_block) : 4096;
        // A count such as 40000 turns negative in the signed 16-bit field and falls back to the
        // default.
        if (vm->handles_per_block <= 0)
            vm->handles_per_block = 4096;
        ok = add_handle_block(vm, true);
    }
    if (ok && (a->mask & CAV_ATTR_PAGING) && a->paging) {
        vm->paging = 1;
        if ((a->mask & CAV_ATTR_POOL) && a->pool) {
            // A pool passed in stays the caller's; pool_owned is set only for one created here,
            // and only that one is destroyed with the memory.
            vm->pool = a->pool;
        } else {
            vm->pool = scafcreate(context, (a->mask & CAV_ATTR_POOL_BUFFERS) ? a->pool_buffers : quendal_limits::cache_pool_buffers);
            vm->pool_owned = vm->pool != nullptr;
        }
        ok = vm->pool != nullptr;
        if (ok) {
            char directory[512];
            if ((a->mask & CAV_ATTR_TMPDIR) && a->tmpdir)
                vm->tmpdir = copy_string(context, a->tmpdir, true);
            else if (scaftmpdir(context, directory, sizeof directory) == 0)
                vm->tmpdir = copy_string(context, directory, true);
            ok = vm->tmpdir != nullptr;
        }
        if (ok) {
            // Needs tmpdir to be set, since the folder to sweep is taken from it.
            cavpfwatch(vm);
            char *name = cavpfname(vm);
            vm->view = name ? scafvopen(context, vm->pool, name, 0x142) : nullptr;
            context->free(context, name);
            ok = vm->view != nullptr;
        }
        if (ok) {
            vm->file_limit = 0x40000;
            // A given limit is raised to at least one arena, so a limit of 1000 with arenas of
            // 65520 becomes 65520.
            if (a->mask & CAV_ATTR_LIMIT)
                vm->file_limit = a->limit > vm->arena_size ? a->limit : vm->arena_size;
            // Position 0 is kept unused, so the first block is written at 1.
            vm->file_end = 1;
            vm->scramble = (a->mask & CAV_ATTR_SCRAMBLE) ? a->scramble : 0;
        }
    }
    if (ok) {
        vm->client = (a->mask & CAV_ATTR_CLIENT) ? a->client : 1;
        if (a->mask & CAV_ATTR_CALLBACK)
            vm->callback = a->callback;
        if (a->mask & CAV_ATTR_CALLBACK_DATA)
            vm->callback_data = a->callback_data;
        caxmlend(context);
        return vm;
    }
    // The view, an owned pool and the block table are outside the allocation log and are released
    // by hand, the view while its pool still exists. This must precede the rollback, which takes
    // the record itself.
    if (vm) {
        if (vm->view)
            scafvclose(context, vm->pool, vm->view);
        if (vm->pool_owned)
            scafdestroy(context, vm->pool);
        context->free(context, vm->block_table);
    }
    caxmlrollback(context);
    return nullptr;
}

uint32_t cavdestroy(ca_virtual_memory *vm)
{
    if (!vm || vm->magic != CAV_MAGIC)
        return CAV_ERR_MEMORY;
    ca_context *c = vm->context;
    // Errors raised while closing are detected by comparing the error count, as the calls' own
    // results are not used. If it changed, the record is kept and an error returned.
    int32_t before = caxernerrors(c);
    if (vm->view)
        scafvclose(c, vm->pool, vm->view);
    vm->view = nullptr;
    for (int16_t i = 0; i < vm->arena_count; ++i) {
        c->free(c, vm->arenas[i].base);
        vm->arenas[i].base = nullptr;
    }
    for (cav_handle_block *b = vm->first_block; b;) {
        cav_handle_block *next = b->next;
        c->free(c, b);
        b = next;
    }
    vm->first_block = vm->newest_block = nullptr;
    c->free(c, vm->block_table);
    vm->block_table = nullptr;
    c->free(c, vm->tmpdir);
    vm->tmpdir = nullptr;
    if (vm->pool_owned)
        scafdestroy(c, vm->pool);
    vm->pool = nullptr;
    if (caxernerrors(c) != before)
        return CAV_ERR_MEMORY;
    c->free(c, vm);
    return 0;
}

uint32_t cavset(ca_virtual_memory *vm, const cav_attributes *a)
{
    if (!a) {
        caxer0push(vm->context, CAV_ERR_MEMORY);
        return CAV_ERR_MEMORY;
    }
    // Handled before the other attributes, so a failed copy leaves them all unchanged. The open
    // page file stays where it is; the new folder is used when a compaction next names a file.
    if ((a->mask & CAV_ATTR_TMPDIR) && a->tmpdir) {
        char *copy = copy_string(vm->context, a->tmpdir, false);
        if (!copy)
            return CAV_ERR_MEMORY;
        vm->context->free(vm->context, vm->tmpdir);
        vm->tmpdir = copy;
    }
    if (a->mask & CAV_ATTR_LIMIT)
        vm->file_limit = a->limit;
    if (a->mask & CAV_ATTR_SCRAMBLE)
        vm->scramble = a->scramble;
    if (a->mask & CAV_ATTR_PURGE)
        vm->purge_percentage = a->purge_percentage;
    if (a->mask & CAV_ATTR_CLIENT)
        vm->client = a->client;
    if (a->mask & CAV_ATTR_CALLBACK)
        vm->callback = a->callback;
    if (a->mask & CAV_ATTR_CALLBACK_DATA)
        vm->callback_data = a->callback_data;
    return 0;
}

uint32_t cavget(ca_virtual_memory *vm, cav_attributes *a)
{
    if (!a) {
        caxer0push(vm->context, CAV_ERR_MEMORY);
        return CAV_ERR_MEMORY;
    }
    if (a->mask & CAV_ATTR_HANDLES)
        a->handles_per_block = static_cast<uint16_t>(vm->handles_per_block);
    // The caller receives its own copy and must free it through the context. Null means either
    // that no folder is set or that the copy failed.
    if (a->mask & CAV_ATTR_TMPDIR)
        a->tmpdir = vm->tmpdir ? copy_string(vm->context, vm->tmpdir, false) : nullptr;
    // May differ from what was set, because cavpwrite adapts the limit as the file grows or
    // shrinks.
    if (a->mask & CAV_ATTR_LIMIT)
        a->limit = vm->file_limit;
    if (a->mask & CAV_ATTR_SCRAMBLE)
        a->scramble = vm->scramble;
    if (a->mask & CAV_ATTR_POOL)
        a->pool = vm->pool;
    if (a->mask & CAV_ATTR_PURGE)
        a->purge_percentage = vm->purge_percentage;
    if (a->mask & CAV_ATTR_CLIENT)
        a->client = vm->client;
    if (a->mask & CAV_ATTR_CALLBACK)
        a->callback = vm->callback;
    if (a->mask & CAV_ATTR_CALLBACK_DATA)
        a->callback_data = vm->callback_data;
    return 0;
}

ca_memory_handle *cavalloc(ca_virtual_memory *vm, uint32_t size)
{
    if (vm->paging && size >= vm->arena_size)
        return static_cast<ca_memory_handle *>(fail(vm, CAV_ERR_TOO_LARGE));
    uint32_t s = block_size(size);
    ca_memory_handle *h = take_handle(vm);
    if (!h)
        return static_cast<ca_memory_handle *>(fail(vm, CAV_ERR_MEMORY));
    // The handle is taken first so that making room cannot pick it; it goes back on failure.
    cav_block *b = cavpgetmem(vm, s);
    if (!b) {
        // Back at the head of the list, so the next allocation takes the same handle.
        h->next_free = vm->free_handles;
        vm->free_handles = h;
        return static_cast<ca_memory_handle *>(fail(vm, CAV_ERR_MEMORY));
    }
    h->use_count = 1;
    h->state = 0x80;
    purgeable(vm, h);
    // The rounded size, not the requested one: asking for 5 bytes gives a capacity of 8.
    h->capacity = s - 8;
    h->arena = static_cast<uint8_t>(vm->current_arena);
    // The engine finds a block's owner through this number when it looks for blocks to write out.
    b->word = h->number;
    h->location = reinterpret_cast<uintptr_t>(b + 1);
    if (vm->scramble) {
        // A temporary lock keeps the new block in memory while the scramble writes out the others.
        h->state |= 1;
        uint32_t rc = cavpscramble(vm);
        h->state &= 0x80;
        purgeable(vm, h);
        if (rc) {
            vm->scramble = 0;
            return nullptr;
        }
    }
    return h;
}

void *cavderef(ca_virtual_memory *vm, ca_memory_handle *h)
{
    if (h->state & 0x80)
        return reinterpret_cast<void *>(h->location);
    return bring_back(vm, h);
}

void *cavlock(ca_virtual_memory *vm, ca_memory_handle *h)
{
    // One more lock at 127 would carry into the 0x80 flag and change whether the block counts as
    // in memory.
    if ((h->state & 0x7f) == 127)
        return fail(vm, CAV_ERR_LOCK_LIMIT);
    h->state = static_cast<uint8_t>(h->state + 1);
    void *p = cavderef(vm, h);
    // Takes the count back, so a failed lock needs no unlock.
    if (!p)
        h->state = static_cast<uint8_t>(h->state - 1);
    return p;
}

uint32_t cavunlock(ca_virtual_memory *vm, ca_memory_handle *h)
{
    // Subtracting from an unlocked 0x80 would give 0x7f, which reads as 127 locks on a written-out
    // block.
    if ((h->state & 0x7f) == 0) {
        caxer0push(vm->context, CAV_ERR_NOT_LOCKED);
        return CAV_ERR_NOT_LOCKED;
    }
    h->state = static_cast<uint8_t>(h->state - 1);
    // A purge may have moved its mark past this handle while it was locked; without this the block
    // would be missed by later walks.
    purgeable(vm, h);
    return 0;
}

ca_memory_handle *cavrealloc(ca_virtual_memory *vm, ca_memory_handle *h, uint32_t size)
{
    if (vm->paging && size >= vm->arena_size)
        return static_cast<ca_memory_handle *>(fail(vm, CAV_ERR_TOO_LARGE));
    // A locked block may not move, because its holder still uses the address.
    if (h->state & 0x7f)
        return static_cast<ca_memory_handle *>(fail(vm, CAV_ERR_LOCKED));
    // This lock both brings the data into memory and keeps the old block from being written out
    // while room is made for the new one.
    if (!cavlock(vm, h))
        return nullptr;
    uint32_t r = block_size(size);
    cav_block *old = block_of(h);
    auto present = static_cast<uint32_t>(old->size);
    // Without paging a new block is taken each time; with paging only growth needs one. The copy
    // covers the smaller of the two capacities, and bytes gained by growing are zero from
    // cavpgetmem.
    if (!vm->paging || present < r) {
        cav_block *b = cavpgetmem(vm, r);
        if (!b) {
            h->state = static_cast<uint8_t>(h->state - 1);
            purgeable(vm, h);
            return static_cast<ca_memory_handle *>(fail(vm, CAV_ERR_MEMORY));
        }
        std::memcpy(b + 1, old + 1, present < r ? h->capacity : r - 8);
        b->word = h->number;
        // Saved before h->arena is overwritten, since the old block must return to the free list
        // of its own arena.
        int old_arena = h->arena;
        h->location = reinterpret_cast<uintptr_t>(b + 1);
        h->arena = static_cast<uint8_t>(vm->current_arena);
        cavputmem(vm, old, old_arena);
    } else if (present > r) {
        // Shrinks in place by cutting the block in two. Going from 40 bytes to 10 takes the block
        // from 48 to 24, and the 24 left over get their own header and go back to the arena. Equal
        // sizes change nothing.
        auto *tail = reinterpret_cast<cav_block *>(reinterpret_cast<unsigned char *>(old) + r);
        tail->size = static_cast<int32_t>(present - r);
        tail->word = 0;
        old->size = static_cast<int32_t>(r);
        cavputmem(vm, tail, h->arena);
    }
    h->capacity = r - 8;
    h->state = static_cast<uint8_t>(h->state - 1);
    purgeable(vm, h);
    return h;
}

uint32_t cavfree(ca_virtual_memory *vm, ca_memory_handle *h)
{
    if (h->use_count >= 2) {
        --h->use_count;
        return 0;
    }
    // A written-out block is read back first, which also hands its file space to the chain of
    // holes. If that fails, the handle stays in use and the error is only on the context's stack.
    if (!cavderef(vm, h)) {
        caxer0push(vm->context, CAV_ERR_MEMORY);
        return 0;
    }
    cavputmem(vm, block_of(h), h->arena);
    h->location = 0;
    h->state = 0;
    // A use count of 0 is what makes purge, scramble and compaction pass over the handle. Its
    // number stays, as it is fixed by the handle's place in the table.
    h->use_count = 0;
    h->next_free = vm->free_handles;
    vm->free_handles = h;
    return 0;
}

ca_memory_handle *cavhdup(ca_virtual_memory *vm, ca_memory_handle *h)
{
    // Locked so that cavalloc cannot write the source out, which would turn its location into a
    // file position before the copy.
    if (!cavlock(vm, h))
        return nullptr;
    ca_memory_handle *copy = cavalloc(vm, h->capacity);
    if (copy) {
        void *to = cavderef(vm, copy);
        if (to)
            std::memcpy(to, reinterpret_cast<void *>(h->location), h->capacity);
    } else {
        caxer0push(vm->context, CAV_ERR_MEMORY);
    }
    cavunlock(vm, h);
    return copy;
}

// The source must not lie in an unlocked block of this memory, because cavalloc may write that
// block out before the copy.
ca_memory_handle *cavmdup(ca_virtual_memory *vm, const void *memory, uint32_t size)
{
    ca_memory_handle *h = cavalloc(vm, size);
    if (!h)
        return nullptr;
    void *to = cavderef(vm, h);
    if (!to) {
        cavfree(vm, h);
        return nullptr;
    }
    std::memcpy(to, memory, size);
    return h;
}

ca_memory_handle *cavsdup(ca_virtual_memory *vm, const char *string)
{
    auto n = static_cast<uint32_t>(std::strlen(string));
    // One byte more than the length, for the terminator.
    ca_memory_handle *h = cavalloc(vm, n + 1);
    if (!h)
        return nullptr;
    auto *to = static_cast<char *>(cavderef(vm, h));
    if (!to) {
        cavfree(vm, h);
        return nullptr;
    }
    ca_context *c = vm->context;
    esv_str_copy(to, string, c->langp, &c->global);
    return h;
}

int cavscmp(ca_virtual_memory *vm, ca_memory_handle *first, ca_memory_handle *second)
{
    // Reading the second block back could otherwise write the first one out and leave a dangling.
    auto *a = static_cast<const char *>(cavlock(vm, first));
    if (!a)
        return 0;
    auto *b = static_cast<const char *>(cavderef(vm, second));
    int r = 0;
    if (b) {
        size_t n = std::strlen(a), m = std::strlen(b);
        ca_context *c = vm->context;
        // Includes the terminator of the shorter string, so a prefix does not compare equal: "ab"
        // and "abc" are compared over 3 bytes, the last being 0 against 'c'. A block that cannot
        // be read gives 0, the same as equality.
        r = esv_bytes_compare(a, b, (n < m ? n : m) + 1, c->langp, &c->global);
    }
    cavunlock(vm, first);
    return r;
}

ca_memory_handle *cavscat(ca_virtual_memory *vm, ca_memory_handle *first, ca_memory_handle *second)
{
    auto *a = static_cast<char *>(cavlock(vm, first));
    if (!a)
        return nullptr;
    auto *b = static_cast<const char *>(cavderef(vm, second));
    // Stays null on refusal. The strict comparison below leaves space for the terminator: with a
    // capacity of 8, lengths 4 and 3 fit, while 4 and 4 do not.
    ca_memory_handle *r = nullptr;
    // The first handle's capacity must hold the result; nothing is grown, and a result
    // that would not fit is refused instead of written past the block.
    if (b && std::strlen(a) + std::strlen(b) < first->capacity) {
        ca_context *c = vm->context;
        esv_str_cat(a, b, c->langp, &c->global);
        r = first;
    }
    cavunlock(vm, first);
    return r;
}

// The length is not checked against either capacity, so it must fit both blocks. A failed read or
// comparison returns 0, as equal blocks do.
int cavmcmp(ca_virtual_memory *vm, ca_memory_handle *first, ca_memory_handle *second, uint32_t length)
{
    void *a = cavlock(vm, first);
    if (!a)
        return 0;
    void *b = cavderef(vm, second);
    int outcome = 0;
    if (b) {
        ca_context *c = vm->context;
        if (lizmcmp(c->langp, &c->global, a, length, LIZ_FORM_W, b, length, LIZ_FORM_W, LIZ_MODE_EXACT, &outcome) != 0)
            outcome = 0;
    }
    cavunlock(vm, first);
    // Turns lizmcmp's outcome into a signed result: 1 becomes -1 and any other nonzero value
    // becomes 1.
    return outcome == 0 ? 0 : outcome == 1 ? -1 : 1;
}
