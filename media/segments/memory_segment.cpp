// Memory segments. Design notes:
//  1. block count = 0 when size = 0, else (size - 1) / block size + 1; every block but the
//     last is full, the last holds ((size - 1) mod block size) + 1 bytes.
//  2. Table capacity >= block count; entries at and above the block count hold no block.
//  3. A failed resize leaves size, block count and content as they were.
//  4. A block's address is fixed from its first lock to its last unlock; a resize is refused
//     while any block is locked.
// The block table holds 16-bit counts, so a segment has at most 65530 blocks (capacity is
// block count + 5); a resize that would need more is refused as out of memory.
#include "mm_segment.h"

#include <cstdlib>
#include <cstring>

namespace {

// One slot of the block table. The handle is what the block callbacks gave out; lock_block fills
// the address, which is meaningful only while the lock count is above zero.
struct BlockEntry {
    void *handle;
    uint16_t locks;
    void *address;
};

// The table for 65530 blocks gets capacity 65535, the largest value the 16-bit capacity field can
// hold; a higher limit would wrap that field in grow.
constexpr uint32_t kMaxBlocks = 65530;

// Without caller callbacks the blocks come from the runtime heap; heap blocks never move,
// so the handle is the address and no lock call is needed.
void *heap_allocate(void *, uint32_t count)
{
    // malloc(0) may return null, which grow would take for out of memory, so a zero count asks for
    // one byte.
    return std::malloc(count ? count : 1);
}

void *heap_reallocate(void *, void *block, uint32_t count)
{
    return std::realloc(block, count ? count : 1);
}

void heap_free(void *, void *block)
{
    std::free(block);
}

} // namespace

struct mmmm_segment {
    mmmm_alloc_cb allocate;
    mmmm_realloc_cb reallocate;
    mmmm_free_cb release;
    mmmm_lock_cb lock;
    mmmm_unlock_cb unlock;
    void *user;
    uint32_t block_size;
    uint32_t size;
    uint16_t block_count;
    uint16_t capacity;
    BlockEntry *table;
};

namespace {

uint32_t blocks_for(const mmmm_segment *s, uint32_t size)
{
    // Subtracting first avoids the overflow that rounding up with size + block size - 1 could
    // cause near the 32-bit limit. With blocks of 65000 bytes, size 65000 gives 1 and 65001 gives
    // 2.
    return size == 0 ? 0 : (size - 1) / s->block_size + 1;
}

// Needs a segment that is not empty, as size - 1 would wrap at 0. For size 150 and blocks of 100,
// index 0 gives 100 and index 1 gives 149 % 100 + 1 = 50.
uint32_t block_length(const mmmm_segment *s, uint32_t index)
{
    if (index + 1 < s->block_count)
        return s->block_size;
    return (s->size - 1) % s->block_size + 1;
}

// Calls the lock callback for the first lock of a block only; nested locks just count and get the
// address already stored. The index must be below the block count, and each call needs its own
// unlock_block.
uint8_t *lock_block(mmmm_segment *s, uint32_t index)
{
    BlockEntry &e = s->table[index];
    if (s->lock) {
        if (e.locks == 0)
            e.address = s->lock(s->user, e.handle);
    } else {
        e.address = e.handle;
    }
    ++e.locks;
    return static_cast<uint8_t *>(e.address);
}

// The unlock callback runs when the last nested lock goes. Unlocking a block that holds no lock is
// reported, since the 16-bit count would otherwise wrap to 65535.
int unlock_block(mmmm_segment *s, uint32_t index)
{
    BlockEntry &e = s->table[index];
    if (e.locks == 0)
        return MM_WRONG_STATE;
    if (--e.locks == 0 && s->unlock)
        s->unlock(s->user, e.handle);
    return MM_OK;
}

// Enlarges the table, fills up the last block, then adds new blocks. Size and block count are
// written last, so a failure on the way leaves both as they were. Growing from 150 to 420 bytes
// with blocks of 100 adds 50 bytes to the last block, then blocks of 100, 100 and 20.
int grow(ut_context *context, mmmm_segment *s, uint32_t size, uint32_t blocks)
{
    if (blocks > s->capacity) {
        uint32_t capacity = blocks + 5;
        auto *table = static_cast<BlockEntry *>(
            s->table ? mmzapcrl(context, s->table, capacity * sizeof(BlockEntry))
                     : mmzapcal(context, capacity * sizeof(BlockEntry)));
        if (!table)
            return MM_NO_MEMORY;
        // mmmmsr reads lock counts up to the capacity, not just the block count, so the added
        // entries must be cleared before the table is used.
        for (uint32_t i = s->capacity; i < capacity; ++i)
            table[i] = BlockEntry{nullptr, 0, nullptr};
        s->table = table;
        s->capacity = static_cast<uint16_t>(capacity);
    }
    uint32_t rest = size - s->size;
    uint32_t next = s->block_count;
    if (s->block_count > 0) {
        uint32_t last = s->block_count - 1;
        uint32_t held = block_length(s, last);
        if (held < s->block_size) {
            uint32_t add = s->block_size - held < rest ? s->block_size - held : rest;
            void *h = s->reallocate(s->user, s->table[last].handle, held + add);
            if (!h)
                return MM_NO_MEMORY;
            // Stored at once because the old handle may no longer be valid, even if an allocation
            // below fails. The block is then longer than block_length tells, and a later grow
            // reallocates it again.
            s->table[last].handle = h;
            rest -= add;
        }
    }
    uint32_t first_new = next;
    while (rest > 0) {
        uint32_t count = rest < s->block_size ? rest : s->block_size;
        void *h = s->allocate(s->user, count);
        if (!h) {
            // Gives back only the blocks this call added; the earlier ones still hold the content.
            for (uint32_t i = first_new; i < next; ++i) {
                s->release(s->user, s->table[i].handle);
                s->table[i].handle = nullptr;
            }
            return MM_NO_MEMORY;
        }
        s->table[next++].handle = h;
        rest -= count;
    }
    s->block_count = static_cast<uint16_t>(blocks);
    s->size = size;
    return MM_OK;
}

int shrink(mmmm_segment *s, uint32_t size, uint32_t blocks)
{
    // Cutting the new last block is the only step that can fail, so it comes before any block is
    // released. Going from 420 to 150 bytes with blocks of 100 cuts block 1 to 50 bytes, then
    // releases blocks 2 to 4.
    if (size > 0) {
        uint32_t last = blocks - 1;
        void *h = s->reallocate(s->user, s->table[last].handle, (size - 1) % s->block_size + 1);
        if (!h)
            return MM_NO_MEMORY;
        s->table[last].handle = h;
    }
    for (uint32_t i = blocks; i < s->block_count; ++i) {
        s->release(s->user, s->table[i].handle);
        s->table[i] = BlockEntry{nullptr, 0, nullptr};
    }
    s->block_count = static_cast<uint16_t>(blocks);
    s->size = size;
    return MM_OK;
}

} // namespace

extern "C" mmmm_segment *mmmmsa(ut_context *context, uint32_t size, const mmmm_segment_parameters *params)
{
    auto *s = static_cast<mmmm_segment *>(mmzapcal(context, sizeof(mmmm_segment)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    uint32_t flags = params ? params->flags : 0;
    if (flags & MMMM_BLOCK_CALLBACKS) {
        s->allocate = params->allocate;
        s->reallocate = params->reallocate;
        s->release = params->release;
        s->user = params->user;
    } else {
        s->allocate = heap_allocate;
        s->reallocate = heap_reallocate;
        s->release = heap_free;
        s->user = context;
    }
    if (flags & MMMM_LOCK_CALLBACKS) {
        s->lock = params->lock;
        s->unlock = params->unlock;
    }
    // A block size of 0 also falls back to the default, because blocks_for divides by it.
    s->block_size = (flags & MMMM_BLOCK_SIZE) && params->block_size ? params->block_size : uint32_t{MMMM_DEFAULT_BLOCK_SIZE};
    // The first size goes through the ordinary resize, which needs the callbacks and block size
    // set above. When it fails, grow has released its blocks but may have left a table behind.
    if (mmmmsr(context, s, size) != MM_OK) {
        mmzapcfr(context, s->table);
        mmzapcfr(context, s);
        return nullptr;
    }
    return s;
}

extern "C" int mmmmsr(ut_context *context, mmmm_segment *s, uint32_t size)
{
    // Locks are tested before sizes are compared, so even a resize to the present size is refused
    // while a block is locked.
    for (uint32_t i = 0; i < s->capacity; ++i)
        if (s->table[i].locks > 0)
            return MM_WRONG_STATE;
    if (size == s->size)
        return MM_OK;
    uint32_t blocks = blocks_for(s, size);
    if (blocks > kMaxBlocks)
        return MM_NO_MEMORY;
    return size > s->size ? grow(context, s, size, blocks) : shrink(s, size, blocks);
}

extern "C" void mmmmsf(ut_context *context, mmmm_segment *s)
{
    if (!s)
        return;
    for (uint32_t i = 0; i < s->block_count; ++i) {
        // Open locks are undone first, so that the unlock callback has run for a locked block
        // before the block is released.
        while (s->table[i].locks > 0)
            unlock_block(s, i);
        s->release(s->user, s->table[i].handle);
    }
    mmzapcfr(context, s->table);
    mmzapcfr(context, s);
}

namespace {

// Copies block by block and holds each lock only for its own part, so it also works on blocks a
// caller has locked. With 420 bytes in blocks of 100, copying 80 bytes from offset 150 moves 50
// from block 1 and 30 from block 2. The result is the number of bytes moved, which is lower than
// the count at the segment's end.
template <typename Move>
uint32_t copy_run(mmmm_segment *s, uint32_t offset, uint32_t count, Move move)
{
    if (offset >= s->size)
        return 0;
    if (count > s->size - offset)
        count = s->size - offset;
    // A segment of one block (the common case of a single-block layout) needs no division.
    uint32_t index = s->block_count == 1 ? 0 : offset / s->block_size;
    uint32_t position = s->block_count == 1 ? offset : offset % s->block_size;
    uint32_t done = 0;
    while (done < count && index < s->block_count) {
        uint32_t n = s->block_size - position;
        if (n > count - done)
            n = count - done;
        uint8_t *block = lock_block(s, index);
        move(block + position, done, n);
        unlock_block(s, index);
        done += n;
        ++index;
        position = 0;
    }
    return done;
}

} // namespace

extern "C" uint32_t mmmmsg(ut_context *, mmmm_segment *s, void *buffer, uint32_t offset, uint32_t count)
{
    auto *out = static_cast<uint8_t *>(buffer);
    return copy_run(s, offset, count, [out](uint8_t *at, uint32_t done, uint32_t n) {
        std::memmove(out + done, at, n);
    });
}

extern "C" uint32_t mmmmss(ut_context *, mmmm_segment *s, const void *buffer, uint32_t offset, uint32_t count)
{
    auto *in = static_cast<const uint8_t *>(buffer);
    return copy_run(s, offset, count, [in](uint8_t *at, uint32_t done, uint32_t n) {
        std::memmove(at, in + done, n);
    });
}

// Returns how many bytes may be used at the address, up to the end of the block or of the segment,
// whichever comes first. A longer run takes one call per block, and each successful call needs one
// mmmmua with an offset in the same block.
extern "C" uint32_t mmmmla(ut_context *, mmmm_segment *s, void **address, uint32_t offset)
{
    if (offset >= s->size) {
        *address = nullptr;
        return 0;
    }
    uint32_t index = offset / s->block_size;
    uint32_t position = offset % s->block_size;
    *address = lock_block(s, index) + position;
    uint32_t run = s->block_size - position;
    return run < s->size - offset ? run : s->size - offset;
}

extern "C" int mmmmua(ut_context *, mmmm_segment *s, uint32_t offset)
{
    if (offset >= s->size)
        return MM_PAST_END;
    return unlock_block(s, offset / s->block_size);
}

extern "C" uint32_t mmmmgs(ut_context *, mmmm_segment *s)
{
    return s->size;
}

extern "C" void mmmmqv(ut_context *, uint16_t *v1, uint16_t *v2, uint16_t *v3, uint16_t *v4, uint16_t *v5,
                       uint16_t *v6)
{
    const uint16_t version[6] = {2, 0, 8, 1, 0, 0};
    uint16_t *out[6] = {v1, v2, v3, v4, v5, v6};
    for (int i = 0; i < 6; ++i)
        if (out[i])
            *out[i] = version[i];
}
