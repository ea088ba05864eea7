// Storing a record: its keys placed in every index of its thread (B-tree and sequential
// indexes; dynamic-break indexes keep nothing), then the record appended. It sits above
// both index kinds, which read records through records.cpp.
#include "datacache/cadc_internal.h"

using namespace cadc;

static uint32_t store_record(cadc_file *cache, uint16_t thread, const uint16_t *level_words, uint32_t store,
                             uint32_t *position);

uint32_t cadcmrstr(cadc_file *cache, uint16_t thread, const uint16_t *level_words, uint32_t store, uint32_t *position)
{
    if (cache->failed)
        return fail(cache, cache->failed);
    uint32_t rc = store_record(cache, thread, level_words, store, position);
    if (rc)
        cache->failed = rc;
    return rc;
}

static uint32_t store_record(cadc_file *cache, uint16_t thread, const uint16_t *level_words, uint32_t store,
                             uint32_t *position)
{
    cadc_thread *t = &cache->threads[thread];
    if (t->index_count == 0) {
        t->header.level_word = level_words[0];
    } else {
        for (uint16_t i = 0; i < t->index_count; ++i)
            t->level_words[i] = level_words[i];
        for (uint16_t i = 0; i < t->link_slot_count; ++i)
            t->links[i] = CADC_NONE;
        t->header.level_word = 1;
    }
    t->value_bytes = 0;
    for (uint16_t i = 0; i < t->column_count; ++i) {
        if (!t->columns[i])
            return fail(cache, CADC_ERR_NO_COLUMN);
        t->value_bytes += t->columns[i]->value_length;
    }
    uint32_t rc;
    for (uint16_t i = 0; i < t->index_count; ++i) {
        cadc_index *x = &t->indexes[i];
        cadckey *key = x->key;
        key->numlevsize = level_words[i] < x->level_count ? level_words[i] : x->level_count;
        for (uint16_t k = 0; k < x->key_column_count; ++k) {
            cadcbva &d = x->key_columns[k];
            cadc_column *col = d.column;
            if (!col)
                return fail(cache, CADC_ERR_MISSING);
            if (col->value_length && (!col->value || !d.val))
                return fail(cache, CADC_ERR_NO_COLUMN);
            uint32_t n = col->value_length <= col->max_length ? col->value_length : col->max_length;
            if (n)
                std::memcpy(d.val, col->value, n);
            d.valnul = col->indicator;
            d.len = col->indicator == -1 ? 0 : n;
        }
        auto copy_definitions = [&]() {
            for (uint16_t k = 0; k < x->key_column_count; ++k) {
                const cadcbva &d = x->key_columns[k];
                cadcbva &b = key->bva[k];
                b.valnul = d.valnul;
                b.len = d.len;
                if (d.len)
                    std::memcpy(b.val, d.val, d.len);
            }
        };
        if (x->kind == CADC_DYNBRK)
            continue;
        if (x->kind == CADC_SEQNTL) {
            copy_definitions();
            if ((rc = cadcsikys(cache, t, x)))
                return rc;
            continue;
        }
        uint32_t p = x->root;
        for (uint16_t l = 0; l < key->numlevsize; ++l) {
            if ((rc = read_node(cache, p, cache->node_a, get16(x->templates + CADC_NODE_HEADER * l + N_SIZE))))
                return rc;
            copy_definitions();
            uint32_t child = CADC_NONE, next = CADC_NONE;
            int32_t status = 0;
            if ((rc = cadckins(cache, key, t, x, &child, &next, &status)))
                return rc;
            if (status < 0 && get32(cache->node_a + N_ROOT) == CADC_NONE) {
                put32(cache->node_a + N_KEYS, get32(cache->node_a + N_KEYS) + 1);
                if ((rc = write_node(cache, cache->node_a)))
                    return rc;
            }
            p = next;
        }
    }
    if (position)
        *position = cache->data_end;
    t->record_count++;
    if (store)
        return cadcdstr(cache, t);
    return 0;
}
