// Cursors of the data cache: made, pooled per index, copied and released; the fetch of
// the next record of a group, re-read, record and key deletion, and the positioning of a
// cursor on a B-tree group (sequential and dynamic-break positioning are in
// break_indexes.cpp).
#include "datacache/cadc_btree.h"
#include "datacache/cadc_internal.h"

using namespace cadc;

namespace {

cadc_index *index_of(cadc_file *cache, const cadc_cursor *c)
{
    return c->index < 0 ? nullptr : &cache->threads[c->thread].indexes[c->index];
}

void reset(cadc_cursor *c, uint32_t count, uint32_t start)
{
    c->group_count = count;
    c->fetched = 0;
    c->current = 0;
    c->next = CADC_NONE;
    c->previous_next = CADC_NONE;
    c->start = start;
}

// Marks the key columns of a level and of every deeper covered level not set.
void clear_from(cadckey *key, uint16_t level)
{
    for (uint16_t i = first_of_level(key, level); i < key->numbva; ++i)
        key->bva[i].set = 0;
}

// Goes down leftmost children to a leaf, then right past empty leaves.
uint32_t leftmost_leaf(cadc_file *cache)
{
    unsigned char *a = cache->node_a;
    uint32_t rc;
    while (!node_leaf(a))
        if ((rc = read_node(cache, get32(a + N_LEFT), a, node_size(a))))
            return rc;
    while (node_count(a) == 0 && get32(a + N_RSIB) != CADC_NONE)
        if ((rc = read_node(cache, get32(a + N_RSIB), a, node_size(a))))
            return rc;
    return 0;
}

uint32_t new_state(cadc_file *cache, cadc_cursor *c, const cadc_index *x)
{
    if (x->kind == CADC_SEQNTL && !c->seq_nodes) {
        c->seq_nodes = static_cast<uint32_t *>(allocate(cache, sizeof(uint32_t) * x->level_count));
        c->seq_entries = static_cast<uint32_t *>(allocate(cache, sizeof(uint32_t) * x->level_count));
        if (!c->seq_nodes || !c->seq_entries)
            return fail(cache, CADC_ERR_MEMORY);
    }
    c->seq_levels = x->level_count;
    c->start = c->last_read = c->state_next = CADC_NONE;
    if (c->seq_nodes) {
        std::memset(c->seq_nodes, 0xff, sizeof(uint32_t) * x->level_count);
        std::memset(c->seq_entries, 0xff, sizeof(uint32_t) * x->level_count);
    }
    return 0;
}

// A cursor from the index's pool, or a new one; chained at the front of the open cursors.
uint32_t take_cursor(cadc_file *cache, cadc_index *x, cadc_cursor **out)
{
    ca_context *ctx = cache->context;
    cadc_cursor *c = nullptr;
    if (x && x->free_cursors && calpnitems(ctx, x->free_cursors) > 0) {
        c = reinterpret_cast<cadc_cursor *>(calpitem(ctx, x->free_cursors, 0));
        calpdelete(ctx, x->free_cursors, 0);
    } else {
        c = static_cast<cadc_cursor *>(allocate(cache, sizeof(cadc_cursor)));
        if (!c)
            return fail(cache, CADC_ERR_MEMORY);
    }
    c->chain = cache->cursors;
    cache->cursors = c;
    *out = c;
    return 0;
}

void unchain(cadc_file *cache, cadc_cursor *c)
{
    for (cadc_cursor **p = &cache->cursors; *p; p = &(*p)->chain)
        if (*p == c) {
            *p = c->chain;
            break;
        }
    c->chain = nullptr;
}

// Builds a B-tree cursor key on the first group of every level.
uint32_t cadcfwky(cadc_file *cache, cadc_cursor *c, cadc_index *x)
{
    cadckey *key = c->key;
    uint32_t p = x->root, rc;
    c->group_count = 0;
    for (uint16_t l = 0; l < key->numlevsize; ++l) {
        if ((rc = read_node(cache, p, cache->node_a, key->levsize[l])) || (rc = leftmost_leaf(cache)))
            return rc;
        unsigned char *a = cache->node_a;
        if (node_count(a) == 0) {
            clear_from(key, l);
            return 0;
        }
        if ((rc = cadckgt(cache, a, 0, key->bva + first_of_level(key, l), nullptr)))
            return rc;
        c->group_count = get32(entry(a, 0) + E_COUNT);
        p = get32(entry(a, 0) + E_NEXT);
    }
    return 0;
}

uint32_t link_slot(cadc_file *cache, const cadc_cursor *c)
{
    const cadc_index *x = index_of(cache, c);
    return x->first_link_slot + c->key->numlevsize - 1u;
}

bool follows_thread(cadc_file *cache, const cadc_cursor *c)
{
    const cadc_index *x = index_of(cache, c);
    return !x || x->kind == CADC_DYNBRK;
}

// The record after the current record of the thread (as just read), for this cursor.
uint32_t following(cadc_file *cache, const cadc_cursor *c)
{
    cadc_thread *t = &cache->threads[c->thread];
    return follows_thread(cache, c) ? t->header.next : t->links[link_slot(cache, c)];
}

bool out_of_level(cadc_file *cache, const cadc_cursor *c, uint8_t level)
{
    cadc_thread *t = &cache->threads[c->thread];
    if (c->index < 0)
        return t->header.level_word == 0;
    uint16_t w = t->level_words[c->index];
    return w == 0 || w <= level;
}

}  // namespace

uint32_t cadcfnwcurs(cadc_file *cache, const cadckey *key, uint16_t thread, int16_t index, int32_t fetched,
                     int32_t next, cadc_cursor **out)
{
    cadc_thread *t = &cache->threads[thread];
    cadc_index *x = index >= 0 ? &t->indexes[index] : nullptr;
    if (x && x->kind != CADC_RANDOM && x->kind != CADC_SEQNTL && x->kind != CADC_DYNBRK)
        return fail(cache, CADC_ERR_KIND);
    cadc_cursor *c;
    uint32_t rc = take_cursor(cache, x, &c);
    if (rc)
        return rc;
    c->cache = cache;
    c->thread = thread;
    c->index = index;
    c->current = 0;
    c->previous_next = CADC_NONE;
    *out = c;
    if (!x) {
        c->fetched = fetched;
        c->next = fetched >= 1 ? static_cast<uint32_t>(next) : CADC_NONE;
        c->group_count = t->record_count;
        return 0;
    }
    if ((rc = new_state(cache, c, x)))
        return rc;
    c->fetched = 0;
    c->next = CADC_NONE;
    if (c->key)
        rc = cadckcop(cache, x->key, &c->key, 1);
    else
        rc = cadckcop(cache, x->key, &c->key, 0);
    if (rc)
        return rc;
    c->key->numlevsize = x->level_count;
    for (uint16_t l = 0; l < x->level_count; ++l)
        c->key->levsize[l] = x->key->levsize[l];
    int32_t status;
    if (key) {
        cadckey given = *key;
        if (!given.levsize) {
            given.levsize = x->key->levsize;
            given.numlevsize = x->level_count;
        }
        return cadckcop(cache, &given, &c->key, 1);
    }
    switch (x->kind) {
    case CADC_RANDOM:
        return cadcfwky(cache, c, x);
    case CADC_SEQNTL:
        for (uint16_t i = 0; i < c->key->numbva; ++i) {
            c->key->bva[i].len = 0;
            c->key->bva[i].set = 0;
        }
        return cadcstsrch(cache, c, 0, 0, 0, 0, CADC_NONE, &status);
    default:
        for (uint16_t i = 0; i < c->key->numbva; ++i)
            c->key->bva[i].len = 0;
        return cadcbtsrch(cache, c, 0, 0, &status);
    }
}

uint32_t cadcffrcurs(cadc_file *cache, cadc_cursor *c)
{
    if (!c)
        return 0;
    unchain(cache, c);
    cadc_index *x = index_of(cache, c);
    ca_context *ctx = cache->context;
    if (x) {
        if (!x->free_cursors)
            x->free_cursors = calpcreate(ctx, 0, nullptr);
        if (x->free_cursors && calpinsert(ctx, x->free_cursors, -2, reinterpret_cast<uintptr_t>(c)) == 0)
            return 0;
    }
    return cadcf2frcurs(cache, c);
}

uint32_t cadcf2frcurs(cadc_file *cache, cadc_cursor *c)
{
    ca_context *ctx = cache->context;
    cadcfrky(cache, c->key, 1);
    ctx->free(ctx, c->seq_nodes);
    ctx->free(ctx, c->seq_entries);
    ctx->free(ctx, c);
    return 0;
}

uint32_t cadcfcpcurs(cadc_file *cache, cadc_cursor *s, cadc_cursor **out)
{
    if (!s)
        return fail(cache, CADC_ERR_MISSING);
    return cadcf1cpcurs(cache, s, out, 0);
}

uint32_t cadcf1cpcurs(cadc_file *cache, cadc_cursor *s, cadc_cursor **out, int reuse)
{
    cadc_index *x = index_of(cache, s);
    cadc_cursor *c = reuse ? *out : nullptr;
    uint32_t rc = 0;
    if (!c && (rc = take_cursor(cache, x, &c)))
        return rc;
    c->cache = cache;
    c->thread = s->thread;
    c->index = s->index;
    c->fetched = s->fetched;
    c->current = s->current;
    c->group_count = s->group_count;
    c->next = s->previous_next;
    c->previous_next = CADC_NONE;
    *out = c;
    if (s->key && (rc = cadckcop(cache, s->key, &c->key, c->key ? 1 : 0)))
        return rc;
    if (x) {
        if ((rc = new_state(cache, c, x)))
            return rc;
        c->start = s->start;
        c->last_read = s->last_read;
        c->state_next = s->state_next;
        if (s->seq_nodes) {
            std::memcpy(c->seq_nodes, s->seq_nodes, sizeof(uint32_t) * x->level_count);
            std::memcpy(c->seq_entries, s->seq_entries, sizeof(uint32_t) * x->level_count);
        }
    }
    return 0;
}

uint32_t cadcmrnxt(cadc_file *cache, cadc_cursor *c, uint8_t level, uint8_t *end)
{
    if (!c)
        return fail(cache, CADC_ERR_MISSING);
    cadc_thread *t = &cache->threads[c->thread];
    cadc_index *x = index_of(cache, c);
    uint32_t r, rc;
    int32_t status;
    if (c->fetched == 0) {
        if (!x) {
            r = t->first_record;
            c->group_count = t->record_count;
        } else if (x->kind == CADC_RANDOM) {
            if (static_cast<int32_t>(c->start) < 0) {
                uint32_t count = 0;
                if ((rc = cadckfnd(cache, c->key, x->root, 0, &count, &r)))
                    return rc;
                c->group_count = count;
            } else {
                r = c->start;
                c->start = CADC_NONE;
            }
        } else {
            if (static_cast<int32_t>(c->start) < 0) {
                rc = x->kind == CADC_SEQNTL ? cadcstsrch(cache, c, level, level, 0, 2, CADC_NONE, &status)
                                            : cadcbtsrch(cache, c, level, 2, &status);
                if (rc)
                    return rc;
            }
            r = c->start;
            c->start = CADC_NONE;
        }
    } else if (c->next == CADC_NONE) {
        if ((rc = cadcdrd(cache, t, c->current)))
            return rc;
        r = following(cache, c);
    } else {
        r = c->next;
    }
    // A chain never holds more records than the thread stored: a longer walk means the
    // links of a damaged file run in a circle.
    for (uint32_t skipped = 0;; ++skipped) {
        if (static_cast<int32_t>(r) < 0) {
            *end = 1;
            return 0;
        }
        if (skipped > t->record_count)
            return fail(cache, CADC_ERR_MISSING);
        if ((rc = cadcdrd(cache, t, r)))
            return rc;
        if (!out_of_level(cache, c, level))
            break;
        r = following(cache, c);
    }
    if (x && x->kind == CADC_DYNBRK) {
        uint32_t changed = 0;
        uint16_t at;
        if ((rc = cadcbcbvcl(cache, x, c->key, 0, level, &changed, &at)))
            return rc;
        if (changed) {
            *end = 1;
            return 0;
        }
    }
    c->previous_next = c->next;
    c->next = following(cache, c);
    c->fetched++;
    c->current = r;
    *end = 0;
    if (x && x->kind == CADC_DYNBRK) {
        c->last_read = r;
        c->state_next = c->next;
    }
    return 0;
}

uint32_t cadcmrrd(cadc_file *cache, cadc_cursor *c, uint8_t level, uint8_t *status)
{
    if (!c)
        return fail(cache, CADC_ERR_MISSING);
    if (c->fetched < 1) {
        *status = 1;
        return 0;
    }
    if (static_cast<int32_t>(c->current) < 0) {
        c->fetched = -1;
        *status = 1;
        return 0;
    }
    uint32_t rc = cadcdrd(cache, &cache->threads[c->thread], c->current);
    if (rc)
        return rc;
    *status = out_of_level(cache, c, level) ? 2 : 0;
    return 0;
}

uint32_t cadcmrdel(cadc_file *cache, cadc_cursor *c)
{
    if (!c)
        return fail(cache, CADC_ERR_MISSING);
    if (c->fetched < 1)
        return 0;
    if (static_cast<int32_t>(c->current) < 0) {
        c->fetched = -1;
        return 0;
    }
    cadc_thread *t = &cache->threads[c->thread];
    uint32_t rc = cadcdrd(cache, t, c->current);
    if (rc)
        return rc;
    if (c->index < 0)
        t->header.level_word = 0;
    else if (t->level_words[c->index] > 0)
        t->level_words[c->index]--;
    return cadcdupd(cache, t, c->current);
}

uint32_t cadcmksrch(cadc_file *cache, cadc_cursor *c, uint16_t L, uint16_t m, int32_t *status)
{
    if (!c)
        return fail(cache, CADC_ERR_MISSING);
    cadc_index *x = index_of(cache, c);
    if (!x) {
        *status = -1;
        return 0;
    }
    if (x->kind == CADC_SEQNTL)
        return cadcstsrch(cache, c, L, 0, 0, m, CADC_NONE, status);
    if (x->kind == CADC_DYNBRK)
        return cadcbtsrch(cache, c, L, m, status);
    cadckey *key = c->key;
    unsigned char *a = cache->node_a;
    uint32_t p = x->root, rc;
    uint16_t levels = key->numlevsize;
    for (uint16_t l = 0; l < levels; ++l) {
        if ((rc = read_node(cache, p, a, key->levsize[l])))
            return rc;
        uint32_t s;
        cadckgls(key, l, &s);
        cadcbva *columns = key->bva + first_of_level(key, l);
        bool last = l + 1 == levels;
        if (s == 0 || m >= 3 || (m == 0 && l >= L) || l > L) {
            if ((rc = leftmost_leaf(cache)))
                return rc;
            if (node_count(a) == 0) {
                clear_from(key, l);
                reset(c, 0, CADC_NONE);
                p = 0;
                break;
            }
            if ((rc = cadckgt(cache, a, 0, columns, nullptr)))
                return rc;
            const unsigned char *e = entry(a, 0);
            if (!last) {
                p = get32(e + E_NEXT);
            } else {
                p = 0;
                reset(c, get32(e + E_COUNT), s == 1 ? CADC_NONE : get32(e + E_FIRST));
            }
            continue;
        }
        int16_t pos;
        if ((rc = descend(cache, key, &pos)))
            return rc;
        if (l < L) {
            if (pos < 0) {
                p = CADC_NONE;
                break;
            }
            p = get32(entry(a, static_cast<uint32_t>(pos)) + E_NEXT);
            continue;
        }
        if (pos < 0) {
            p = CADC_NONE;
            break;
        }
        uint32_t at = static_cast<uint32_t>(pos);
        if (m == 1) {
            ++at;
            while (at >= node_count(a)) {
                uint32_t right = get32(a + N_RSIB);
                if (right == CADC_NONE)
                    break;
                if ((rc = read_node(cache, right, a, node_size(a))))
                    return rc;
                at = 0;
            }
            if (at >= node_count(a)) {
                p = static_cast<uint32_t>(-2);
                break;
            }
        }
        if ((rc = cadckgt(cache, a, static_cast<uint16_t>(at), columns, nullptr)))
            return rc;
        const unsigned char *e = entry(a, at);
        p = get32(e + E_NEXT);
        if (static_cast<int32_t>(p) < 0)
            p = 0;
        reset(c, get32(e + E_COUNT), get32(e + E_FIRST));
    }
    *status = static_cast<int32_t>(p);
    return 0;
}
