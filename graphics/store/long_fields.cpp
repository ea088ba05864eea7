// The long field that holds a drawing's flattened object tree: the blocks of a block pool one
// after the other, every block but the last written whole.
//
//   vgitpl  writes a pool's blocks to the long-field table
//   vgitrl  reads a long field back into a pool, one block after another
//   vgitdt  removes a module's drawing rows and their long fields
#include "hasquel.h"
#include "vgit.h"

namespace {

// Modules stored by graphics version 20006 keep their long fields in the older table.
const char *long_field_table(const vgit_location *location)
{
    return location->stored_graphics_version == 20006 ? "TOSLFDESC" : "ROSLFDESC";
}

// The module's drawing rows (of one item, or of all items for -1) and their long fields.
uint32_t remove_drawings(ut_context *tk, const vgit_location *location, const uint8_t *owner, int32_t modid,
                         int32_t itemid)
{
    const uint32_t failed = (uint32_t)VGIT_STORE_FAILED;
    rosQPred preds[3];
    rosQDesc query{0, 0, preds};
    rosRArr *rows = nullptr;
    const int32_t found = vgit_fetch_drawings(tk, location, owner, modid, itemid, &query, &rows);
    if (found == -101 || (found == 1 && (!rows || rows->count == 0)))
        return 0;
    uint32_t status = found == 1 ? 0 : failed;
    for (long i = 0; status == 0 && i < rows->count; ++i) {
        const auto *row = static_cast<const vgit_drawing_row *>(rows->recP[i]);
        if (roslds(tk, location->store, long_field_table(location), modid, row->longid) != 1)
            status = failed;
    }
    if (status == 0 &&
        vgitdel(tk, location, location->store, vgitvgtb, rows, vgitvbd, vgitvbf, &query, vgitidx) != 1)
        status = failed;
    if (rows)
        vgitfr(tk, location, location->store, rows, vgitvbd, vgitvbf, vgitidx);
    return status;
}

}  // namespace

extern "C" {

int32_t vgit_item_query(ut_context *tk, const vgit_location *location, rosQDesc *query, const uint8_t *owner,
                        const int32_t *modid, const int32_t *itemid)
{
    if (vgitsom(tk, location, query, owner, modid, *itemid != -1) != 0)
        return VGIT_STORE_FAILED;
    if (*itemid != -1) {
        const int at = ++query->qdnpreds;
        if (rosqds(tk, query, at, "ITEMID", 1, itemid, rosTYPE_SB4, 0) != 1)
            return VGIT_STORE_FAILED;
    }
    return 0;
}

int32_t vgit_fetch_drawings(ut_context *tk, const vgit_location *location, const uint8_t *owner, int32_t modid,
                            int32_t itemid, rosQDesc *query, rosRArr **rows)
{
    *rows = nullptr;
    if (vgit_item_query(tk, location, query, owner, &modid, &itemid) != 0)
        return VGIT_STORE_FAILED;
    return vgitfet(tk, location, location->store, vgitvgtb, rows, vgitvbd, vgitvbf, query, vgitidx);
}

uint32_t vgitpl(graphics_context *ctx, int32_t modid, const vgit_location *location, int32_t longid,
                const vgu_block_node *first, uint32_t block_size, uint32_t last_length)
{
    long offset = 0;
    for (const vgu_block_node *n = first; n; n = n->next, offset += block_size) {
        const long count = n->next ? block_size : last_length;
        if (roslwr(ctx->toolkit, location->store, "ROSLFDESC", modid, longid, offset, count, n->data, nullptr) != 1)
            return (uint32_t)VGIT_STORE_FAILED;
    }
    return 0;
}

uint32_t vgitrl(graphics_context *derived, int32_t modid, const vgit_location *location, int32_t longid,
                vgu_block_node *first, uint32_t block_size, uint32_t *length)
{
    const char *table = long_field_table(location);
    ut_context *tk = derived->toolkit;
    long total = roslen(tk, location->store, table, modid, longid);
    if (total == -101)
        total = 0;
    // The pool addresses blocks by a 16-bit number: a longer field cannot be one tree.
    const long blocks = (total + block_size - 1) / block_size;
    if (total < 0 || blocks > 0x10000)
        return (uint32_t)VGIT_STORE_FAILED;
    *length = (uint32_t)total;
    auto *pool = static_cast<vgu_pool *>(derived->user_data);
    vgu_block_node *node = first;
    for (long i = 0; i < blocks; ++i) {
        if (i > 0) {
            void *made = nullptr, *data = nullptr;
            if (pool->node_allocate(pool->node_user_data, &made, sizeof(vgu_block_node)) != 0 || !made)
                return VG_POOL_NO_MEMORY;
            auto *next = static_cast<vgu_block_node *>(made);
            *next = {node, nullptr, nullptr};
            node->next = next;
            node = next;
            pool->current = node;
            pool->block_number = (uint16_t)i;
            pool->bytes_left = 0;
            if (pool->node_allocate(pool->node_user_data, &data, block_size) != 0 || !data)
                return VG_POOL_NO_MEMORY;
            node->data = static_cast<uint8_t *>(data);
        }
        const long left = total - i * (long)block_size;
        const long count = left < (long)block_size ? left : (long)block_size;
        if (roslrd(tk, location->store, table, modid, longid, i * (long)block_size, count, node->data, nullptr) != 1)
            return (uint32_t)VGIT_STORE_FAILED;
    }
    return 0;
}

uint32_t vgitdt(graphics_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid,
                int32_t itemid)
{
    if (vgittfd(ctx->toolkit, location, location->store, vgitvgtb, vgitidx) < 1)
        return (uint32_t)VGIT_STORE_FAILED;
    return remove_drawings(ctx->toolkit, location, owner, modid, itemid);
}

}  // extern "C"
