// Removal of a group's key from a B-tree level tree (behind cadcmkdel): the key's entry
// leaves its leaf, and the cursor key is put on the group before it. The group's deeper
// trees and records stay in the files, unreachable; nodes are never merged.
#include "datacache/cadc_btree.h"
#include "datacache/cadc_internal.h"

using namespace cadc;

namespace {

// Loads the first key of every deeper covered level, each from the first group of the
// level above, marking a level whose tree is empty (and those under it) not set.
uint32_t first_keys_below(cadc_file *cache, cadckey *key, uint16_t level, uint32_t root)
{
    unsigned char *a = cache->node_a;
    for (uint16_t l = static_cast<uint16_t>(level + 1); l < key->numlevsize; ++l) {
        uint32_t rc = read_node(cache, root, a, key->levsize[l]);
        while (!rc && !node_leaf(a))
            rc = read_node(cache, get32(a + N_LEFT), a, node_size(a));
        if (rc)
            return rc;
        if (node_count(a) == 0) {
            for (uint16_t i = first_of_level(key, l); i < key->numbva; ++i)
                key->bva[i].set = 0;
            return 0;
        }
        if ((rc = cadckgt(cache, a, 0, key->bva + first_of_level(key, l), nullptr)))
            return rc;
        root = get32(entry(a, 0) + E_NEXT);
    }
    return 0;
}

uint32_t cadcmlel(cadc_file *cache, cadckey *key, uint32_t position, uint16_t level, uint32_t *positioned)
{
    unsigned char *a = cache->node_a, *b = cache->node_b;
    *positioned = 0;
    uint32_t rc = read_node(cache, position, a, key->levsize[level]);
    int16_t p;
    if (!rc)
        rc = descend(cache, key, &p);
    if (rc || p < 0)
        return rc;
    cadckdel(b, a, static_cast<uint16_t>(p));
    if ((rc = write_node(cache, b)))
        return rc;
    std::memcpy(a, b, node_size(b));
    int32_t at = p - 1;
    while (at < 0 || node_count(a) == 0) {
        uint32_t left = get32(a + N_LSIB);
        if (left == CADC_NONE)
            return 0;
        if ((rc = read_node(cache, left, a, node_size(a))))
            return rc;
        at = node_count(a) - 1;
    }
    if ((rc = cadckgt(cache, a, static_cast<uint16_t>(at), key->bva + first_of_level(key, level), nullptr)))
        return rc;
    *positioned = 1;
    return first_keys_below(cache, key, level, get32(entry(a, static_cast<uint32_t>(at)) + E_NEXT));
}

uint32_t cadcmelt(cadc_file *cache, cadckey *key, uint32_t position, uint16_t target, uint16_t level,
                  uint32_t *count, uint32_t *found)
{
    *found = 0;
    uint32_t rc = read_node(cache, position, cache->node_a, key->levsize[level]);
    if (rc)
        return rc;
    *count = get32(cache->node_a + N_KEYS);
    if (level == target)
        return cadcmlel(cache, key, position, level, found);
    int16_t p;
    if ((rc = descend(cache, key, &p)))
        return rc;
    int e = p >= 0 ? p : -(p + 2);
    if (e < 0)
        return 0;
    uint32_t next = get32(entry(cache->node_a, static_cast<uint32_t>(e)) + E_NEXT);
    if (next == CADC_NONE)
        return 0;
    return cadcmelt(cache, key, next, target, static_cast<uint16_t>(level + 1), count, found);
}

}  // namespace

uint32_t cadcmkdel(cadc_file *cache, cadc_cursor *cursor, uint16_t level, uint32_t *found)
{
    if (!cursor)
        return fail(cache, CADC_ERR_MISSING);
    *found = 0;
    if (cursor->index < 0)
        return cadcmrdel(cache, cursor);
    cadc_index *x = &cache->threads[cursor->thread].indexes[cursor->index];
    if (x->kind != CADC_RANDOM)
        return fail(cache, CADC_ERR_NOT_BTREE);
    if (level >= cursor->key->numlevsize)
        return 0;
    uint32_t count = 0;
    uint32_t rc = cadcmelt(cache, cursor->key, x->root, level, 0, &count, found);
    if (rc)
        return rc;
    // The count is the number of keys the level tree ever received (its root's key count).
    cursor->fetched = 0;
    cursor->current = 0;
    cursor->next = CADC_NONE;
    cursor->previous_next = CADC_NONE;
    cursor->start = CADC_NONE;
    cursor->group_count = count;
    return 0;
}
