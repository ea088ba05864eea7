// Sequential and dynamic-break indexes: groups in arrival order. A sequential index keeps
// per-level lists of groups in index-file nodes, a new group starting whenever a record's
// key changes at that level or above; a dynamic-break index keeps nothing and finds its
// groups while reading, by comparing each record with the group being read.
#include "datacache/cadc_internal.h"
#include "datacache/cadc_records.h"

using namespace cadc;

namespace {

// The templates are node headers laid end to end, one per level, and each carries its level's node
// size.
uint16_t template_size(const cadc_index *x, uint16_t level)
{
    return get16(x->templates + CADC_NODE_HEADER * level + N_SIZE);
}

// Files the record at level c and below, where b is the level at which its key changed. Levels
// above b keep their current entry, level b gets a new entry in its list, and deeper levels start
// new lists. With three levels and b = 1, level 2 starts a list, level 1 appends an entry pointing
// to it, and level 0 stays in its group.
uint32_t cadcsilky(cadc_file *cache, cadc_thread *t, cadc_index *x, uint16_t c, uint16_t b, uint32_t *node,
                      uint32_t *new_list)
{
    uint16_t last = static_cast<uint16_t>(x->level_count - 1);
    uint32_t child = CADC_NONE, child_new = 0, rc, flag;
    // The deeper levels go first because all levels share buffer A, and because this level's entry
    // needs the position of the list started below.
    if (c < last && (rc = cadcsilky(cache, t, x, static_cast<uint16_t>(c + 1), b, &child, &child_new)))
        return rc;
    if ((rc = cadcslcur(cache, t, x, c, &flag)))
        return rc;
    bool none = flag == CADC_NONE;
    // A level above the break has to have a current group already, since nothing is opened for it
    // here.
    if (none && c < b)
        return fail(cache, CADC_ERR_NO_GROUP);
    *new_list = 0;
    if (c == b) {
        *new_list = none ? 1 : 0;
        if (none && (rc = cadcslnew(cache, t, x, c)))
            return rc;
        if ((rc = cadcslapp(cache, t, x, c)))
            return rc;
    } else if (c > b) {
        *new_list = 1;
        if ((rc = cadcslnew(cache, t, x, c)) || (rc = cadcslapp(cache, t, x, c)))
            return rc;
    }
    unsigned char *a = cache->node_a;
    // Groups are kept in arrival order, so the current one is the last entry of the node in the
    // buffer.
    uint16_t e = static_cast<uint16_t>(node_count(a) - 1);
    // The link is set when the level below starts a list, and then stays on that list's first
    // node; nodes added later are reached through right siblings.
    if (child_new)
        put32(entry(a, e) + E_NEXT, child);
    *node = get32(a + N_POS);
    // cadckzdrc adds the record to the group's chain and writes the node itself; the other levels
    // have no chain and just write the node.
    if (c == last)
        return cadckzdrc(cache, t, a, e, static_cast<uint16_t>(x->first_link_slot + c));
    return write_node(cache, a);
}

}  // namespace

uint32_t cadcslemp(cadc_file *, cadc_thread *, cadc_index *x, uint16_t level, uint32_t *flag)
{
    *flag = x->current_nodes[level] == CADC_NONE ? 1 : 0;
    return 0;
}

// Level 0 answers for all heads, because cadcslapp fills them during the first record, before
// level 0 gets its current node.
uint32_t cadcslhemp(cadc_file *, cadc_index *x, uint16_t, uint32_t *flag)
{
    *flag = x->current_nodes[0] == CADC_NONE ? 1 : 0;
    return 0;
}

// Loads the level's current node into buffer A. A level without one is no error: *flag becomes
// CADC_NONE and the buffer is left as it was.
uint32_t cadcslcur(cadc_file *cache, cadc_thread *, cadc_index *x, uint16_t level, uint32_t *flag)
{
    if (!cache->node_a)
        return fail(cache, CADC_ERR_MISSING);
    if (x->current_nodes[level] == CADC_NONE) {
        *flag = CADC_NONE;
        return 0;
    }
    *flag = 0;
    return read_node(cache, x->current_nodes[level], cache->node_a, template_size(x, level));
}

// Starts a node in buffer A and reserves its place: with index_end at 4096 and a node size of 1024
// it gets 4096 and the end moves to 5120. Nothing is written to the file until the caller writes
// the node.
uint32_t cadcslnew(cadc_file *cache, cadc_thread *, cadc_index *x, uint16_t level)
{
    unsigned char *a = cache->node_a;
    std::memcpy(a, x->templates + CADC_NODE_HEADER * level, CADC_NODE_HEADER);
    put32(a + N_POS, cache->index_end);
    cache->index_end += template_size(x, level);
    return 0;
}

// Appends an entry for the level's values of x->key to the node in buffer A, going on to a new
// right sibling when it is full. The node holding the new entry is left for the caller to write.
uint32_t cadcslapp(cadc_file *cache, cadc_thread *t, cadc_index *x, uint16_t level)
{
    unsigned char *a = cache->node_a;
    uint32_t s, rc;
    cadckpsflk(x->key, level, &s);
    if (get16(a + N_FREE) < s + CADC_ENTRY) {
        uint32_t old = get32(a + N_POS);
        // cadcslnew will take index_end as the new node's position, so the link can be set
        // beforehand. The full node must be written now, as the new header replaces it in the
        // buffer.
        put32(a + N_RSIB, cache->index_end);
        if ((rc = write_node(cache, a)) || (rc = cadcslnew(cache, t, x, level)))
            return rc;
        put32(a + N_LSIB, old);
        put32(a + N_RSIB, CADC_NONE);
        put32(a + N_ROOT, level == 0 ? CADC_NONE : x->current_nodes[level - 1]);
    }
    uint16_t count = static_cast<uint16_t>(node_count(a) + 1);
    uint16_t free_bytes = static_cast<uint16_t>(get16(a + N_FREE) - (s + CADC_ENTRY));
    put16(a + N_COUNT, count);
    put16(a + N_FREE, free_bytes);
    // Keys fill the node from its end downwards. In an empty 1024-byte node with 968 bytes free,
    // an 8-byte key leaves 940 free and goes to 56 + 20 + 940 = 1016; the next one goes to 1008.
    uint32_t offset = CADC_NODE_HEADER + CADC_ENTRY * count + free_bytes;
    if ((rc = cadckcflkval(cache, x->key, level, a + offset)))
        return rc;
    uint16_t e = static_cast<uint16_t>(count - 1);
    unsigned char *en = entry(a, e);
    // The empty first position tells cadckzdrc to start a chain with the record being stored.
    put32(en + E_FIRST, CADC_NONE);
    put32(en + E_LAST, CADC_NONE);
    put32(en + E_NEXT, CADC_NONE);
    put32(en + E_COUNT, 0);
    put16(en + E_KEY, static_cast<uint16_t>(offset));
    put16(en + 18, 0);
    uint16_t first = first_of_level(x->last_key, level);
    // last_key takes the values just stored, which cadcsikys compares with the next record's key.
    if ((rc = cadckgt(cache, a, e, x->last_key->bva + first, nullptr)))
        return rc;
    // Level 0 is tested whatever the level: cadcsilky works from the deepest level up, so level 0
    // is still unset while each level files the first record and notes its head.
    bool very_first = x->current_nodes[0] == CADC_NONE;
    x->current_nodes[level] = get32(a + N_POS);
    x->current_entries[level] = e;
    if (very_first) {
        x->head_nodes[level] = get32(a + N_POS);
        x->head_entries[level] = e;
        if ((rc = cadckgt(cache, a, e, x->head_key->bva + first, nullptr)))
            return rc;
    }
    return 0;
}

uint32_t cadcsikys(cadc_file *cache, cadc_thread *t, cadc_index *x)
{
    uint32_t changed = 0, node, new_list;
    uint16_t level = 0;
    uint32_t rc = cadckcbva(cache, x, x->last_key, x->key, 0, static_cast<uint16_t>(x->level_count - 1), &changed,
                            &level);
    if (rc)
        return rc;
    // An unchanged key gives a value past every level, so cadcsilky opens no group and the record
    // joins the current last-level one.
    uint16_t b = changed ? level : static_cast<uint16_t>(x->level_count + 1);
    // The first record opens a group at every level, whatever its values.
    if (x->current_nodes[0] == CADC_NONE)
        b = 0;
    return cadcsilky(cache, t, x, 0, b, &node, &new_list);
}

// Moves the cursor from the given level down to a last-level group. Mode 0 takes the first group
// at target, mode 1 the one after the current, and a higher mode stays in the current one; levels
// below target restart at their first group. *status is 0 when placed, -1 when there is no such
// group and -2 when mode 1 runs off the list; the return value is kept for real errors.
uint32_t cadcstsrch(cadc_file *cache, cadc_cursor *c, uint16_t target, uint16_t level, uint32_t, uint16_t mode,
                    uint32_t start, int32_t *status)
{
    cadc_index *x = &cache->threads[c->thread].indexes[c->index];
    unsigned char *a = cache->node_a;
    uint16_t last = static_cast<uint16_t>(x->level_count - 1);
    auto restarts = [&](uint16_t l) {
        return (mode == 0 && target <= l) || (mode >= 1 && target < l);
    };
    uint32_t rc;
    for (uint16_t l = level; l <= last; ++l) {
        uint32_t node;
        uint32_t e;
        if (restarts(l)) {
            // Level 0 starts at the index's head; a deeper level starts at the list its parent
            // entry names, or at the caller's start when it is the first level handled.
            node = l == 0 ? x->head_nodes[0] : start;
            if (static_cast<int32_t>(node) < 0) {
                *status = -1;
                return 0;
            }
            if ((rc = read_node(cache, node, a, template_size(x, l))))
                return rc;
            e = 0;
        } else if (mode == 1 && l == target) {
            if (c->seq_nodes[l] == CADC_NONE) {
                *status = -1;
                return 0;
            }
            if ((rc = read_node(cache, c->seq_nodes[l], a, template_size(x, l))))
                return rc;
            // Past the node's last entry the list goes on in the right sibling: after entry 4 of a
            // node with 5, the next group is entry 0 there.
            e = c->seq_entries[l] + 1;
            if (e >= node_count(a)) {
                uint32_t right = get32(a + N_RSIB);
                if (right == CADC_NONE) {
                    *status = -2;
                    return 0;
                }
                if ((rc = read_node(cache, right, a, template_size(x, l))))
                    return rc;
                e = 0;
            }
        } else {
            if (c->seq_nodes[l] == CADC_NONE) {
                *status = -1;
                return 0;
            }
            if ((rc = read_node(cache, c->seq_nodes[l], a, template_size(x, l))))
                return rc;
            e = c->seq_entries[l];
            c->seq_levels = x->level_count;
            // This level keeps its group, so its saved place and key values stand and the steps
            // that set them are skipped.
            goto descend;
        }
        if (e >= node_count(a)) {
            *status = -1;
            return 0;
        }
        if ((rc = cadckgt(cache, a, static_cast<uint16_t>(e), c->key->bva + first_of_level(c->key, l), nullptr)))
            return rc;
        c->seq_nodes[l] = get32(a + N_POS);
        c->seq_entries[l] = e;
    descend:
        if (l < last) {
            // A level that does not restart goes by its own saved node, so it needs no start.
            start = restarts(static_cast<uint16_t>(l + 1)) ? get32(entry(a, e) + E_NEXT) : CADC_NONE;
            continue;
        }
        const unsigned char *en = entry(a, e);
        // The reading state is reset for the new group, so that fetching begins at its first
        // record.
        c->group_count = get32(en + E_COUNT);
        c->fetched = 0;
        c->current = 0;
        c->next = CADC_NONE;
        c->previous_next = CADC_NONE;
        c->start = get32(en + E_FIRST);
        *status = 0;
        return 0;
    }
    *status = -1;
    return 0;
}

// Decides from the next unread record alone whether the wanted group begins there. On success the
// cursor's key takes that record's values from the level that may differ downwards. A refusal is
// not an error: it returns 0 with a negative *status and no start.
uint32_t cadcbtsrch(cadc_file *cache, cadc_cursor *c, uint16_t level, uint16_t mode, int32_t *status)
{
    cadc_thread *t = &cache->threads[c->thread];
    cadc_index *x = &t->indexes[c->index];
    uint32_t s, rc;
    unsigned char head[16];
    // A saved next record comes first, then the one after the last read, then the thread's first.
    if (c->state_next == CADC_NONE) {
        if (c->last_read == CADC_NONE) {
            s = t->first_record;
        } else {
            cadc_record_header h;
            if ((rc = read_header(cache, c->last_read, &h)))
                return rc;
            s = h.next;
        }
    } else {
        s = c->state_next;
    }
    auto refuse = [&](int32_t code) {
        *status = code;
        c->start = CADC_NONE;
        return 0u;
    };
    if (static_cast<int32_t>(s) < 0)
        return refuse(-1);
    if ((rc = cadcdrbv(cache, t, x->column_map, s, head)))
        return rc;
    uint32_t changed = 0;
    uint16_t at = 0;
    uint16_t copy_from = level;
    if (mode == 0) {
        // The first group at a level must lie in the same group of the levels above; level 0 has
        // none above, so any record will do.
        if (level > 0) {
            if ((rc = cadckcbva(cache, x, c->key, x->read_key, 0, static_cast<uint16_t>(level - 1), &changed, &at)))
                return rc;
            if (changed)
                return refuse(-1);
        }
    } else if (mode == 1) {
        if ((rc = cadckcbva(cache, x, c->key, x->read_key, 0, level, &changed, &at)))
            return rc;
        // The next group at this level needs the first difference to be exactly here. No
        // difference means the same group goes on; one at a higher level means the enclosing group
        // has ended.
        if (!changed || at != level)
            return refuse(-2);
    } else {
        if ((rc = cadckcbva(cache, x, c->key, x->read_key, 0, level, &changed, &at)))
            return rc;
        if (changed)
            return refuse(-1);
        // The key matches down to this level, so just the deeper values need copying.
        copy_from = static_cast<uint16_t>(level + 1);
    }
    // Staying at the last level leaves nothing to copy: with three levels and level 2, copy_from
    // is 3.
    if (copy_from < x->level_count &&
        (rc = cadcbbv2bv(cache, x, x->read_key, c->key, copy_from, static_cast<uint16_t>(x->level_count - 1))))
        return rc;
    // No group sizes are stored for this kind of index, so the count is 0 here.
    c->group_count = 0;
    c->fetched = 0;
    c->current = 0;
    c->next = CADC_NONE;
    c->previous_next = CADC_NONE;
    c->start = s;
    *status = 0;
    return 0;
}
