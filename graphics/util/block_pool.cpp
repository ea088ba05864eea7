// Block pools: a context derived from a graphics context that carves its memory out of large
// blocks from the toolkit's application allocator and links its objects by 32-bit handles
// (block number << 16 | offset). Drawings built and dropped in one go (loads, clipboard
// copies) live in one; vgumfr releases every block at once, nothing is freed singly.
//
//   vgumst  derives the context and makes the first block (cleared)
//   vgumma  allocates; vgumsa and vgumga turn addresses into handles and back
//   vgumfr  releases all blocks and nodes; vgumfre releases one toolkit allocation
#include <cstring>

#include "hasquel.h"
#include "kolvane.h"

namespace {

vg_status toolkit_allocate(void *toolkit, void **result, size_t size) {
    *result = uiapcal(static_cast<ut_context *>(toolkit), size);
    return *result ? 0 : static_cast<vg_status>(VG_POOL_NO_MEMORY);
}

// Serves `size` bytes from the current block, which the caller knows to have room.
void *carve(vgu_pool *pool, size_t size) {
    void *out = pool->free_address;
    uint32_t advance = static_cast<uint32_t>(size);
    if (pool->align)
        advance = (advance + 3) & ~3u;
    // A block whose size is no multiple of 4 can end inside the rounding of its last
    // request; the count stops at 0 instead of wrapping round to a huge free space.
    if (advance > pool->bytes_left)
        advance = pool->bytes_left;
    pool->free_address += advance;
    pool->bytes_left -= advance;
    return out;
}

// A new node linked after the current one, with its data block.
vg_status open_block(vgu_pool *pool, vgu_block_node **made) {
    void *node = nullptr;
    vg_status status = pool->node_allocate(pool->node_user_data, &node, sizeof(vgu_block_node));
    if (status != 0)
        return status;
    auto *n = static_cast<vgu_block_node *>(node);
    n->previous = pool->current;
    n->next = nullptr;
    n->data = nullptr;
    void *data = nullptr;
    status = pool->node_allocate(pool->node_user_data, &data, pool->block_size);
    n->data = static_cast<uint8_t *>(data);
    *made = n;
    return status;
}

} // namespace

vg_status vgumst(const graphics_context *parent, graphics_context *derived, vgu_pool *pool,
                 uint32_t block_size, int align) {
    *derived = *parent;
    pool->node_allocate = toolkit_allocate;
    pool->node_user_data = parent->toolkit;
    pool->block_size = block_size;
    pool->current = nullptr;
    vgu_block_node *first = nullptr;
    const vg_status status = open_block(pool, &first);
    if (status != 0) {
        if (first)
            vgumfre(parent, first);
        derived->handle_mode = nullptr;
        return status;
    }
    std::memset(first->data, 0, block_size);
    pool->first = pool->current = first;
    pool->free_address = first->data;
    pool->bytes_left = block_size;
    pool->block_number = 0;
    pool->align = align != 0;
    derived->handle_mode = first;
    derived->allocate = vgumma;
    derived->user_data = pool;
    derived->handle_to_address = vgumga;
    derived->address_to_handle = vgumsa;
    return 0;
}

vg_status vgumma(void *pool_record, void **out, size_t size) {
    auto *pool = static_cast<vgu_pool *>(pool_record);
    if (pool->bytes_left >= size) {
        *out = carve(pool, size);
        return 0;
    }
    // A request is never split over blocks; one larger than a block is refused rather than
    // served past the end of a fresh block.
    if (size > pool->block_size) {
        *out = nullptr;
        return VG_POOL_NO_MEMORY;
    }
    vgu_block_node *node = nullptr;
    const vg_status status = open_block(pool, &node);
    if (!node) {
        *out = nullptr;
        return status;
    }
    pool->current->next = node;
    pool->current = node;
    ++pool->block_number;
    pool->free_address = node->data;
    pool->bytes_left = node->data ? pool->block_size : 0;
    *out = node->data ? carve(pool, size) : nullptr;
    return status;
}

void vgumsa(void *pool_record, uint32_t *out, void *address) {
    const auto *pool = static_cast<const vgu_pool *>(pool_record);
    *out = 0;
    const auto *a = static_cast<const uint8_t *>(address);
    uint32_t number = pool->block_number;
    for (const vgu_block_node *n = pool->current; n; n = n->previous, --number) {
        if (n->data && a >= n->data && a < n->data + pool->block_size) {
            *out = (number << 16) | static_cast<uint32_t>(a - n->data);
            return;
        }
    }
}

void *vgumga(void *pool_record, const uint32_t *handle) {
    const auto *pool = static_cast<const vgu_pool *>(pool_record);
    if (*handle == 0)
        return nullptr;
    const uint32_t number = *handle >> 16, offset = *handle & 0xFFFFu;
    if (offset > pool->block_size)
        return nullptr;
    const vgu_block_node *n = pool->first;
    for (uint32_t i = 0; n && i < number; ++i)
        n = n->next;
    return n && n->data ? n->data + offset : nullptr;
}

void vgumfr(const graphics_context *ctx, vgu_pool *pool) {
    for (vgu_block_node *n = pool->first; n;) {
        vgu_block_node *next = n->next;
        vgumfre(ctx, n->data);
        vgumfre(ctx, n);
        n = next;
    }
}

void vgumfre(const graphics_context *ctx, void *address) {
    if (address)
        uiapcfr(ctx->toolkit, address);
}
