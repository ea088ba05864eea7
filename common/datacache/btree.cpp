// B-tree indexes of the data cache: a tree of trees, one B-tree of distinct keys per level
// under each key of the level above, whose last-level leaf entries chain the records of a
// full key. Nodes move whole between the index file and node buffers A and B.
//   cadcksrc, cadckfnd                 search a node, find a group
//   cadckins (cadckzins, cadckzran, cadckzdrc)  insert one level of a record's key
//   cadckcpy, cadckdel, cadckrep       entry copy and node rebuilds
//   cadcmpksrch, cadcmbcnt             wildcard search, group counts
//
// Invariants:
//  1. Leaves keep every key of their level tree in key order; internal nodes hold only
//     separators, each the first key of the subtree right of it. Nodes are never merged.
//  2. A level tree's root never moves: a root split moves its halves to two new nodes and
//     the root becomes their parent at the same position.
//  3. After an insertion node buffer A holds the root of the level tree it went into.
//  4. Keys are packed at the end of a node growing downwards; free bytes always equal the
//     node size - 56 - 20 x entries - the stored keys' sizes.
#include "datacache/cadc_internal.h"
#include "datacache/cadc_btree.h"

#include <vector>

using namespace cadc;

namespace {

void reset_free(unsigned char *node)
{
    put16(node + N_FREE, static_cast<uint16_t>(node_size(node) - CADC_NODE_HEADER));
    put16(node + N_COUNT, 0);
}

const unsigned char *level_template(const cadc_index *x, uint16_t level)
{
    return x->templates + CADC_NODE_HEADER * level;
}

// The child to follow from an internal node for a search result.
uint32_t child_for(const unsigned char *node, int16_t p)
{
    int c = p >= 0 ? p : -(p + 2);
    return c < 0 ? get32(node + N_LEFT) : get32(entry(node, static_cast<uint32_t>(c)) + E_FIRST);
}

}  // namespace

uint32_t cadcksrc(cadc_file *cache, const cadckey *key, int16_t *position, uint32_t *empty)
{
    const unsigned char *node = cache->node_a;
    if (!node)
        return fail(cache, CADC_ERR_MISSING);
    int n = node_count(node);
    *empty = n == 0;
    uint16_t level = get16(node + N_LEVEL), columns = get16(node + N_COLUMNS);
    int lo = 0, hi = n - 1, mid = 0;
    int16_t r = 0;
    // A query's rows arrive ordered by its break columns, so a stored key nearly always
    // belongs at or after the node's last entry: that one is tried first, and the search
    // halves only what lies before it.
    if (n > 0) {
        if (uint32_t rc = cadckcmp(cache, key, level, columns, entry_key(node, static_cast<uint32_t>(n - 1)), &r))
            return rc;
        if (r >= 0) {
            *position = static_cast<int16_t>(r == 0 ? n - 1 : -(n + 1));
            return 0;
        }
        hi = n - 2;
        mid = n - 1;
    }
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        uint32_t rc = cadckcmp(cache, key, level, columns, entry_key(node, static_cast<uint32_t>(mid)), &r);
        if (rc)
            return rc;
        if (r < 0) {
            hi = mid - 1;
        } else if (r == 0) {
            *position = static_cast<int16_t>(mid);
            return 0;
        } else {
            lo = mid + 1;
        }
    }
    int insertion = n == 0 ? 0 : (r > 0 ? mid + 1 : mid);
    *position = static_cast<int16_t>(-(insertion + 1));
    return 0;
}

uint32_t cadc::descend(cadc_file *cache, const cadckey *key, int16_t *position)
{
    uint32_t empty;
    for (;;) {
        uint32_t rc = cadcksrc(cache, key, position, &empty);
        if (rc)
            return rc;
        if (node_leaf(cache->node_a))
            return 0;
        uint32_t child = child_for(cache->node_a, *position);
        if ((rc = read_node(cache, child, cache->node_a, node_size(cache->node_a))))
            return rc;
    }
}

uint32_t cadckfnd(cadc_file *cache, const cadckey *key, uint32_t root, uint32_t exact, uint32_t *count,
                  uint32_t *position)
{
    uint32_t p = root, found_first = CADC_NONE, found_count = CADC_NONE;
    *position = CADC_NONE;
    for (uint16_t l = 0; l < key->numlevsize; ++l) {
        uint32_t rc = read_node(cache, p, cache->node_a, key->levsize[l]);
        int16_t pos;
        if (!rc)
            rc = descend(cache, key, &pos);
        if (rc)
            return rc;
        const unsigned char *a = cache->node_a;
        if (node_count(a) || exact) {
            if (pos < 0 || static_cast<int32_t>(get32(entry(a, static_cast<uint32_t>(pos)) + E_FIRST)) < 0) {
                *position = CADC_NONE;
                return 0;
            }
            const unsigned char *e = entry(a, static_cast<uint32_t>(pos));
            found_first = get32(e + E_FIRST);
            found_count = get32(e + E_COUNT);
            if (l + 1 == key->numlevsize) {
                *position = found_first;
                if (count)
                    *count = found_count;
                return 0;
            }
            p = get32(e + E_NEXT);
        } else {
            *position = found_first;
            if (count)
                *count = found_count;
            return 0;
        }
    }
    return 0;
}

uint32_t cadckzdrc(cadc_file *cache, cadc_thread *thread, unsigned char *node, uint16_t e, uint16_t slot)
{
    unsigned char *en = entry(node, e);
    uint32_t r = cache->data_end;
    if (get32(en + E_FIRST) == CADC_NONE) {
        put32(en + E_FIRST, r);
        put32(en + E_LAST, r);
        put32(en + E_COUNT, 1);
    } else if (!thread->blob_flag) {
        unsigned char link[4];
        put32(link, r);
        uint32_t rc = write_data(cache, get32(en + E_LAST) + 16 + 4u * slot, link, 4);
        if (rc)
            return rc;
        put32(en + E_LAST, r);
        put32(en + E_COUNT, get32(en + E_COUNT) + 1);
    }
    return write_node(cache, node);
}

void cadckcpy(unsigned char *target, const unsigned char *source, uint16_t te, uint16_t se)
{
    uint32_t size;
    const unsigned char *key = entry_key(source, se);
    cadckszflk(key, get16(source + N_COLUMNS), &size);
    std::memcpy(entry(target, te), entry(source, se), CADC_ENTRY);
    uint16_t count = static_cast<uint16_t>(node_count(target) + 1);
    uint16_t free_bytes = static_cast<uint16_t>(get16(target + N_FREE) - (size + CADC_ENTRY));
    put16(target + N_COUNT, count);
    put16(target + N_FREE, free_bytes);
    uint32_t offset = CADC_NODE_HEADER + CADC_ENTRY * count + free_bytes;
    std::memmove(target + offset, key, size);
    put16(entry(target, te) + E_KEY, static_cast<uint16_t>(offset));
}

void cadckdel(unsigned char *target, const unsigned char *source, uint16_t e)
{
    std::memcpy(target, source, CADC_NODE_HEADER);
    reset_free(target);
    uint16_t n = node_count(source);
    for (uint16_t i = 0; i < n; ++i)
        if (i != e)
            cadckcpy(target, source, node_count(target), i);
}

// Puts a new entry for the key's level values at p of the node in buffer A and writes it.
uint32_t cadc::cadckzins(cadc_file *cache, cadckey *key, cadc_thread *thread, cadc_index *x, uint32_t *next_root,
                    uint32_t child, uint16_t p)
{
    unsigned char *a = cache->node_a;
    uint16_t level = get16(a + N_LEVEL);
    uint32_t psize;
    cadckpsflk(key, level, &psize);
    uint16_t n = node_count(a);
    std::memmove(entry(a, p + 1u), entry(a, p), size_t(CADC_ENTRY) * (n - p));
    uint16_t count = static_cast<uint16_t>(n + 1);
    uint16_t free_bytes = static_cast<uint16_t>(get16(a + N_FREE) - (psize + CADC_ENTRY));
    put16(a + N_COUNT, count);
    put16(a + N_FREE, free_bytes);
    uint32_t offset = CADC_NODE_HEADER + CADC_ENTRY * count + free_bytes;
    uint32_t rc = cadckcflkval(cache, key, level, a + offset);
    if (rc)
        return rc;
    unsigned char *en = entry(a, p);
    put16(en + E_KEY, static_cast<uint16_t>(offset));
    put16(en + 18, 0);
    bool leaf = node_leaf(a), last = get32(a + N_LAST) != 0;
    if (!leaf) {
        put32(en + E_FIRST, child);
        put32(en + E_LAST, CADC_NONE);
        put32(en + E_NEXT, CADC_NONE);
        put32(en + E_COUNT, 0);
    } else if (!last) {
        put32(en + E_FIRST, cache->data_end);
        put32(en + E_LAST, cache->data_end);
        put32(en + E_NEXT, cache->index_end);
        put32(en + E_COUNT, 0);
        // The empty root of the next level's tree under the new key: only its header
        // matters, the entries area is never read while the count is 0.
        unsigned char root[CADC_NODE_HEADER];
        std::memcpy(root, level_template(x, static_cast<uint16_t>(level + 1)), CADC_NODE_HEADER);
        put32(root + N_POS, cache->index_end);
        if ((rc = move(cache, cache->index_view, cache->index_end, root, CADC_NODE_HEADER, 1)))
            return rc;
        cache->index_end += node_size(root);
    } else {
        // A new group starts its chain with the record being stored; a blob thread's
        // entry points at the blob and counts no records.
        put32(en + E_FIRST, cache->data_end);
        put32(en + E_LAST, cache->data_end);
        put32(en + E_NEXT, CADC_NONE);
        put32(en + E_COUNT, thread && thread->blob_flag ? 0 : 1);
    }
    // Only a leaf entry names a next-level tree; a separator placed in an internal node
    // must not hide the root the leaf below reported.
    if (next_root && leaf)
        *next_root = get32(en + E_NEXT);
    return write_node(cache, a);
}

// Splits the full node in buffer A and places the new entry; leaves the separator in the
// key's columns of the node's level and the new right node in *new_node.
uint32_t cadc::cadckzran(cadc_file *cache, cadckey *key, cadc_thread *thread, cadc_index *x, uint32_t *next_root,
                    uint32_t *new_node, uint32_t child, uint16_t p)
{
    unsigned char *a = cache->node_a, *b = cache->node_b;
    uint32_t size = node_size(a);
    uint16_t n = node_count(a), h = static_cast<uint16_t>(n / 2);
    uint32_t own = get32(a + N_POS);
    bool root = get32(a + N_ROOT) == CADC_NONE;
    bool internal = !node_leaf(a);
    std::memcpy(b, a, size);
    uint32_t left, right, rc, nr = CADC_NONE;
    auto place_or_write = [&](bool place, uint16_t at) {
        if (place)
            return cadckzins(cache, key, thread, x, &nr, child, at);
        return write_node(cache, a);
    };
    if (root) {
        left = cache->index_end;
        right = cache->index_end + size;
        cache->index_end += 2 * size;
        put32(a + N_LSIB, CADC_NONE);
        put32(a + N_ROOT, own);
        put32(a + N_POS, left);
        put32(a + N_RSIB, right);
    } else {
        left = own;
        right = cache->index_end;
        cache->index_end += size;
        put32(a + N_RSIB, right);
    }
    reset_free(a);
    for (uint16_t i = 0; i < h; ++i)
        cadckcpy(a, b, i, i);
    if ((rc = place_or_write(p <= h, p)))
        return rc;
    uint32_t old_rsib = get32(b + N_RSIB);
    put32(a + N_LSIB, left);
    put32(a + N_POS, right);
    put32(a + N_RSIB, root ? CADC_NONE : old_rsib);
    put32(a + N_LEFT, CADC_NONE);
    reset_free(a);
    for (uint16_t i = h; i < n; ++i)
        cadckcpy(a, b, static_cast<uint16_t>(i - h), i);
    if ((rc = place_or_write(p > h, static_cast<uint16_t>(p - h))))
        return rc;
    if (!root && old_rsib != CADC_NONE) {
        unsigned char word[4];
        put32(word, right);
        if ((rc = move(cache, cache->index_view, old_rsib + N_LSIB, word, 4, 1)))
            return rc;
    }
    if (nr != CADC_NONE && next_root)
        *next_root = nr;
    *new_node = right;
    uint16_t level = get16(a + N_LEVEL);
    if ((rc = cadckgt(cache, a, 0, key->bva + first_of_level(key, level), nullptr)))
        return rc;
    if (internal) {
        put32(a + N_LEFT, get32(entry(a, 0) + E_FIRST));
        cadckdel(b, a, 0);
        if ((rc = write_node(cache, b)))
            return rc;
        if (!root)
            std::memcpy(a, b, size);
    }
    if (root) {
        put32(a + N_POS, own);
        put32(a + N_LSIB, CADC_NONE);
        put32(a + N_RSIB, CADC_NONE);
        put32(a + N_ROOT, CADC_NONE);
        put32(a + N_LEFT, left);
        put32(a + N_LEAF, 0);
        reset_free(a);
        if ((rc = cadckzins(cache, key, thread, x, nullptr, right, 0)))
            return rc;
    }
    return 0;
}

uint32_t cadckins(cadc_file *cache, cadckey *key, cadc_thread *thread, cadc_index *x, uint32_t *child,
                  uint32_t *next_root, int32_t *status)
{
    unsigned char *a = cache->node_a;
    if (!a)
        return fail(cache, CADC_ERR_MISSING);
    uint32_t own = get32(a + N_POS), size = node_size(a);
    uint16_t level = get16(a + N_LEVEL);
    bool last = get32(a + N_LAST) != 0;
    int16_t p;
    uint32_t empty, rc;
    if ((rc = cadcksrc(cache, key, &p, &empty)))
        return rc;
    int32_t s;
    uint16_t at;
    if (!node_leaf(a)) {
        if ((rc = read_node(cache, child_for(a, p), a, size)))
            return rc;
        if ((rc = cadckins(cache, key, thread, x, child, next_root, &s)))
            return rc;
        if ((rc = read_node(cache, own, a, size)))
            return rc;
        if (s == -2) {
            // The key's columns now hold the separator the split below left: search again
            // for its place, which lies right of the entry the record went under.
            if ((rc = cadcksrc(cache, key, &p, &empty)))
                return rc;
        }
        at = static_cast<uint16_t>(p >= 0 ? p : -(p + 1));
    } else if (p >= 0) {
        s = 0;
        at = static_cast<uint16_t>(p);
        if (last && (rc = cadckzdrc(cache, thread, a, at, static_cast<uint16_t>(x->first_link_slot + level))))
            return rc;
        if (next_root)
            *next_root = get32(entry(a, at) + E_NEXT);
    } else {
        s = -2;
        at = static_cast<uint16_t>(-(p + 1));
    }
    if (s == -2) {
        uint32_t psize;
        cadckpsflk(key, level, &psize);
        if (get16(a + N_FREE) < psize + CADC_ENTRY) {
            uint32_t made;
            if ((rc = cadckzran(cache, key, thread, x, next_root, &made, *child, at)))
                return rc;
            *child = made;
        } else {
            if ((rc = cadckzins(cache, key, thread, x, next_root, *child, at)))
                return rc;
            s = -1;
        }
    }
    *status = s;
    return 0;
}

uint32_t cadckrep(cadc_file *cache, unsigned char *target, const unsigned char *source, uint16_t e,
                  const cadckey *key)
{
    cadckdel(target, source, e);
    uint16_t level = get16(source + N_LEVEL);
    uint32_t psize;
    cadckpsflk(key, level, &psize);
    uint16_t n = node_count(target);
    std::memmove(entry(target, e + 1u), entry(target, e), size_t(CADC_ENTRY) * (n - e));
    uint16_t count = static_cast<uint16_t>(n + 1);
    uint16_t free_bytes = static_cast<uint16_t>(get16(target + N_FREE) - (psize + CADC_ENTRY));
    put16(target + N_COUNT, count);
    put16(target + N_FREE, free_bytes);
    uint32_t offset = CADC_NODE_HEADER + CADC_ENTRY * count + free_bytes;
    uint32_t rc = cadckcflkval(cache, key, level, target + offset);
    if (rc)
        return rc;
    const unsigned char *old = entry(source, e);
    unsigned char *en = entry(target, e);
    std::memcpy(en, old, 12);
    put32(en + E_COUNT, get32(old + E_COUNT) - 1);
    put16(en + E_KEY, static_cast<uint16_t>(offset));
    return 0;
}

static uint32_t cadcmstpksrch(cadc_file *cache, uint32_t position, cadckey *key, unsigned char *work, int32_t *status)
{
    if (static_cast<int32_t>(position) < 0) {
        *status = -1;
        return 0;
    }
    uint32_t rc = read_node(cache, position, work, key->levsize[0]);
    if (rc)
        return rc;
    uint16_t n = node_count(work), columns = get16(work + N_COLUMNS);
    for (uint16_t i = 0; i < n; ++i) {
        int16_t r;
        if ((rc = cadckcmp(cache, key, 0, columns, entry_key(work, i), &r)))
            return rc;
        if (r == 0) {
            *status = 0;
            return 0;
        }
    }
    if (node_leaf(work)) {
        *status = -1;
        return 0;
    }
    // The children are read into a block of their own; this node's copy must survive.
    std::vector<uint32_t> children;
    children.push_back(get32(work + N_LEFT));
    for (uint16_t i = 0; i < n; ++i)
        children.push_back(get32(entry(work, i) + E_FIRST));
    for (uint32_t c : children) {
        if ((rc = cadcmstpksrch(cache, c, key, work, status)))
            return rc;
        if (*status == 0)
            return 0;
    }
    *status = -1;
    return 0;
}

uint32_t cadcmpksrch(cadc_file *cache, uint16_t thread, int16_t index, cadckey *key, int32_t *status)
{
    cadc_index *x = &cache->threads[thread].indexes[index];
    uint16_t *sizes = key->levsize;
    uint16_t saved = key->numlevsize;
    if (!sizes) {
        key->levsize = x->key->levsize;
        key->numlevsize = x->level_count;
    }
    auto *work = static_cast<unsigned char *>(allocate(cache, cache->largest_node));
    uint32_t rc = work ? cadcmstpksrch(cache, x->root, key, work, status) : fail(cache, CADC_ERR_MEMORY);
    release(cache, work);
    if (!sizes) {
        key->levsize = nullptr;
        key->numlevsize = saved;
    }
    return rc;
}

uint32_t cadcmbcnt(cadc_file *cache, cadc_cursor *cursor, uint16_t level, int32_t *count)
{
    cadc_thread *t = &cache->threads[cursor->thread];
    if (cursor->index < 0) {
        *count = static_cast<int32_t>(t->record_count);
        return 0;
    }
    cadc_index *x = &t->indexes[cursor->index];
    if (x->kind != CADC_RANDOM) {
        // Other kinds keep no per-level counts.
        *count = -1;
        return 0;
    }
    cadckey *key = cursor->key;
    uint32_t p = x->root;
    *count = -1;
    for (uint16_t l = 0; l < key->numlevsize; ++l) {
        uint32_t rc = read_node(cache, p, cache->node_a, key->levsize[l]);
        if (rc)
            return rc;
        *count = static_cast<int32_t>(get32(cache->node_a + N_KEYS));
        if (l == level)
            return 0;
        int16_t pos;
        if ((rc = descend(cache, key, &pos)))
            return rc;
        if (pos < 0) {
            *count = -1;
            return 0;
        }
        const unsigned char *e = entry(cache->node_a, static_cast<uint32_t>(pos));
        if (get32(cache->node_a + N_LAST)) {
            *count = static_cast<int32_t>(get32(e + E_COUNT));
            return 0;
        }
        p = get32(e + E_NEXT);
    }
    return 0;
}
