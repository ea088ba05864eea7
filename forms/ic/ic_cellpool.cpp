// Fixed-size cell pools: cells handed out from chunks, given-back cells kept on a free list,
// the whole pool emptied at once. All memory comes from the host environment's allocator.
#include <cstring>

#include "ic.h"
#include "sif.h"

namespace {
// Serves cells of one size from chunks linked newest first, each a header with its cells right
// behind it. Taking a cell prefers the free list, then the newest chunk, and adds a chunk once
// that one is used up. Giving a cell back just relinks it, so memory returns to the allocator
// through reset or destroy.
unsigned char *cells_of(ic_cellchunk *chunk) { return reinterpret_cast<unsigned char *>(chunk + 1); }
}  // namespace

ic_cellchunk *ic_cellpool_chunk(ic_cellpool *pool, uint32_t count)
{
    auto *chunk = static_cast<ic_cellchunk *>(sif_alloc(sizeof(ic_cellchunk) + size_t(count) * pool->cell_size));
    if (!chunk) return nullptr;
    chunk->available = count;
    chunk->next = nullptr;
    return chunk;
}

ic_cellpool *ic_cellpool_create(hicgc c, uint32_t cell_size, uint32_t first_count, uint32_t later_count)
{
    auto *pool = static_cast<ic_cellpool *>(sif_alloc(sizeof(ic_cellpool)));
    if (!pool) return nullptr;
    pool->host = c;
    // Rounds up to a multiple of 4: 10 becomes 12, and 0 becomes 4.
    pool->cell_size = cell_size == 0 ? 4 : (cell_size + 3) & ~3u;
    // Capping both counts keeps count times cell size within 32 bits; for 24-byte cells the cap is
    // 178956970.
    const uint32_t limit = 4294967295u / pool->cell_size;
    pool->first_count = first_count < limit ? first_count : limit;
    pool->later_count = later_count < limit ? later_count : limit;
    pool->newest = ic_cellpool_chunk(pool, pool->first_count);
    if (!pool->newest) {
        sif_free(pool);
        return nullptr;
    }
    return pool;
}

void *ic_cellpool_take(hicgc, ic_cellpool *pool, const void *initial)
{
    void *cell = nullptr;
    if (pool->free_head) {
        cell = pool->free_head;
        std::memcpy(&pool->free_head, cell, sizeof(void *));
    } else {
        if (pool->newest->available == 0) {
            ic_cellchunk *chunk = ic_cellpool_chunk(pool, pool->later_count);
            if (!chunk) return nullptr;
            chunk->next = pool->newest;
            pool->newest = chunk;
        }
        // Cells go out from the end of the chunk towards its start.
        cell = cells_of(pool->newest) + size_t(--pool->newest->available) * pool->cell_size;
    }
    // The copy reads the rounded cell size, so initial must be that long: 12 bytes for a pool
    // created with 10.
    if (initial)
        std::memcpy(cell, initial, pool->cell_size);
    else
        std::memset(cell, 0, pool->cell_size);
    return cell;
}

void ic_cellpool_give(hicgc, ic_cellpool *pool, void *cell)
{
    if (!cell) return;
    std::memcpy(cell, &pool->free_head, sizeof(void *));
    pool->free_head = cell;
}

void ic_cellpool_reset(hicgc, ic_cellpool *pool)
{
    while (pool->newest->next) {
        ic_cellchunk *older = pool->newest->next;
        sif_free(pool->newest);
        pool->newest = older;
    }
    // The chunk left is the oldest, made with first_count cells, so that count holds again. Cells
    // handed out before the reset must no longer be used.
    pool->newest->available = pool->first_count;
    pool->free_head = nullptr;
}

void ic_cellpool_destroy(hicgc, ic_cellpool *pool)
{
    if (!pool) return;
    for (ic_cellchunk *chunk = pool->newest; chunk;) {
        ic_cellchunk *older = chunk->next;
        sif_free(chunk);
        chunk = older;
    }
    sif_free(pool);
}
