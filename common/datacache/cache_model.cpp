// Creation and release of a data cache: the handle, its threads and indexes with their key
// columns, level templates and node sizes, the two temporary files, and the level map.
//   cadcftcreate, cadcfcreate, cadcfdestroy, cadcfginf, cadxctrmlen
#include "datacache/cadc_internal.h"

#include <initializer_list>

using namespace cadc;

namespace {

// Both build_thread and cadxctrmlen ask here, so the byte budgeted for a terminator and the length
// reported to callers stay the same.
bool terminated(uint8_t type)
{
    return type == CADC_CHAR || type == CADC_LONG_CHAR;
}

void release_key_copy(cadc_file *cache, cadckey *key)
{
    cadcfrky(cache, key, 1);
}

// Frees the cursor with its key and its two level arrays but does not unlink it, so the caller
// must read chain beforehand. A cursor found both on the cache's chain and in an index's free list
// would be freed twice.
void release_cursor(cadc_file *cache, cadc_cursor *cursor)
{
    ca_context *c = cache->context;
    cadcfrky(cache, cursor->key, 1);
    c->free(c, cursor->seq_nodes);
    c->free(c, cursor->seq_entries);
    c->free(c, cursor);
}

// Builds the template header of every level of an index and its node sizes.
uint32_t make_templates(cadc_file *cache, cadc_index *x)
{
    // One block holds the headers end to end, so level l starts at CADC_NODE_HEADER * l; level 2
    // starts at byte 112.
    x->templates = static_cast<unsigned char *>(allocate(cache, size_t(CADC_NODE_HEADER) * x->level_count));
    if (!x->templates)
        return fail(cache, CADC_ERR_MEMORY);
    for (uint16_t l = 0; l < x->level_count; ++l) {
        // Room for the level's values at full length plus 8 bytes a column, rounded up to a
        // multiple of 4. One column of 10 bytes gives (10 + 8 + 3) & ~3 = 20, and so an entry of
        // 40 bytes.
        uint32_t keyspace = (uint32_t(x->level_key_bytes[l]) + 8u * x->level_key_columns[l] + 3) & ~3u;
        uint32_t e = keyspace + CADC_ENTRY;
        // One entry and the node header must fit in a size kept in 16 bits, which allows entries
        // of up to 65479 bytes.
        if (e + CADC_NODE_HEADER > 65535)
            return fail(cache, CADC_ERR_ENTRY_SIZE);
        uint32_t k = l == x->first_link_slot ? 8 : 4;
        // Sizes are multiples of 256. With 40-byte entries and k = 4, 4 * 40 + 56 + 255 = 471 is
        // cut to 256, and N_CAPACITY becomes (256 - 56) / 40 = 5, so rounding can give more
        // entries than k.
        uint32_t size = (k * e + CADC_NODE_HEADER + 255) & ~255u;
        // 65280 is the largest multiple of 256 that 16 bits hold. A capped node can have room for
        // fewer than k entries: at 30000 bytes each it takes 65224 / 30000 = 2.
        if (size > 65535)
            size = 65280;
        unsigned char *t = x->templates + CADC_NODE_HEADER * l;
        put16(t + N_KIND, x->kind);
        // Links that lead nowhere are CADC_NONE and not 0, because 0 is a real position in the
        // index file.
        put32(t + N_LSIB, CADC_NONE);
        put32(t + N_RSIB, CADC_NONE);
        put16(t + N_SIZE, static_cast<uint16_t>(size));
        put16(t + N_FREE, static_cast<uint16_t>(size - CADC_NODE_HEADER));
        put16(t + N_KEYSPACE, static_cast<uint16_t>(keyspace));
        put16(t + N_CAPACITY, static_cast<uint16_t>((size - CADC_NODE_HEADER) / e));
        put16(t + N_COLUMNS, x->level_key_columns[l]);
        put16(t + N_LEVEL, l);
        put32(t + N_LAST, l == x->level_count - 1 ? 1 : 0);
        put32(t + N_ROOT, CADC_NONE);
        // A B-tree level carries the word of its key columns; the other kinds get 1.
        put32(t + N_WORD, x->kind == CADC_RANDOM ? x->level_words[l] : 1);
        put32(t + N_LEAF, 1);
        put32(t + N_LEFT, CADC_NONE);
        // The cache's two node buffers are sized by this maximum, so every index must pass here
        // before they are allocated.
        if (size > cache->largest_node)
            cache->largest_node = static_cast<uint16_t>(size);
    }
    return 0;
}

// A copy of the index key with every length 0 (the sequential and dynamic-break copies).
uint32_t empty_copy(cadc_file *cache, const cadckey *key, cadckey **out)
{
    // The copy needs a bva array of its own: the loop below clears lengths through it, while the
    // source key has to keep its full lengths.
    uint32_t rc = cadckcop(cache, key, out, 0);
    if (rc)
        return rc;
    for (uint16_t i = 0; i < (*out)->numbva; ++i)
        (*out)->bva[i].len = 0;
    return 0;
}

// Fills x in a fixed order: the per-level sums feed make_templates, the templates feed levsize,
// and levsize[0] gives the size of a B-tree root. An error returns at once and leaves what was
// allocated attached to x, where cadcfdestroy finds it.
uint32_t build_index(cadc_file *cache, cadc_thread *t, cadc_index *x, const cadc_index_descriptor *d, uint16_t slot)
{
    x->kind = d->kind;
    x->first_link_slot = slot;
    x->key_column_count = d->key_column_count;
    uint16_t n = d->key_column_count;
    // An index without key columns still allocates one element, so a null result means failure and
    // not an empty array.
    x->key_columns = static_cast<cadcbva *>(allocate(cache, sizeof(cadcbva) * (n ? n : 1)));
    x->key = static_cast<cadckey *>(allocate(cache, sizeof(cadckey)));
    if (!x->key_columns || !x->key)
        return fail(cache, CADC_ERR_MEMORY);
    x->key->numbva = n;
    x->key->bva = static_cast<cadcbva *>(allocate(cache, sizeof(cadcbva) * (n ? n : 1)));
    if (!x->key->bva)
        return fail(cache, CADC_ERR_MEMORY);
    uint16_t highest = 0;
    for (uint16_t i = 0; i < n; ++i) {
        const cadcbva &s = d->key_columns[i];
        if (!s.column)
            return fail(cache, CADC_ERR_NO_COLUMN);
        // The index keeps two parallel sets of its key columns, each with its own value buffers,
        // so a value written into one does not change the other.
        for (cadcbva *target : {&x->key_columns[i], &x->key->bva[i]}) {
            // The pointer is shared with the caller, so the column record must live as long as the
            // cache uses it.
            target->column = s.column;
            target->len = s.column->max_length;
            target->val = static_cast<unsigned char *>(allocate(cache, size_t(s.column->max_length) + 1));
            if (!target->val)
                return fail(cache, CADC_ERR_MEMORY);
            target->order = s.order;
            target->zqntyp = s.zqntyp;
            target->level = s.level;
            target->level_word = s.level_word;
            target->set = s.set;
            target->wildcard = s.wildcard;
            target->caller_word = s.caller_word;
            target->valnul = s.valnul;
        }
        if (s.level > highest)
            highest = s.level;
    }
    // The count comes from the key columns; the descriptor's level_count is not read. Key columns
    // at levels 0, 0 and 2 give three levels, level 1 having no columns, and an index without key
    // columns still has one level.
    x->level_count = static_cast<uint16_t>(highest + 1);
    uint16_t lc = x->level_count;
    x->level_key_bytes = static_cast<uint16_t *>(allocate(cache, sizeof(uint16_t) * lc));
    x->level_key_columns = static_cast<uint16_t *>(allocate(cache, sizeof(uint16_t) * lc));
    x->level_words = static_cast<uint32_t *>(allocate(cache, sizeof(uint32_t) * lc));
    if (!x->level_key_bytes || !x->level_key_columns || !x->level_words)
        return fail(cache, CADC_ERR_MEMORY);
    for (uint16_t i = 0; i < n; ++i) {
        const cadcbva &s = d->key_columns[i];
        // The sums add onto the arrays as allocated, which relies on allocate handing out zeroed
        // memory.
        x->level_key_bytes[s.level] = static_cast<uint16_t>(x->level_key_bytes[s.level] + s.column->max_length);
        x->level_key_columns[s.level]++;
        // The last key column of a level decides its word, so the columns of one level should
        // agree on it.
        x->level_words[s.level] = s.level_word;
    }
    uint32_t rc = make_templates(cache, x);
    if (rc)
        return rc;
    x->key->numlevsize = lc;
    x->key->levsize = static_cast<uint16_t *>(allocate(cache, sizeof(uint16_t) * lc));
    if (!x->key->levsize)
        return fail(cache, CADC_ERR_MEMORY);
    for (uint16_t l = 0; l < lc; ++l)
        x->key->levsize[l] = get16(x->templates + CADC_NODE_HEADER * l + N_SIZE);
    switch (x->kind) {
    case CADC_RANDOM: {
        // The empty root goes at the current end of the index file. If the first B-tree has a root
        // of 512 bytes at position 0, the next one gets its root at 512.
        x->root = cache->index_end;
        uint32_t size = x->key->levsize[0];
        auto *node = static_cast<unsigned char *>(allocate(cache, size));
        if (!node)
            return fail(cache, CADC_ERR_MEMORY);
        std::memcpy(node, x->templates, CADC_NODE_HEADER);
        put32(node + N_POS, x->root);
        rc = write_node(cache, node);
        // Freed before rc is tested, because this buffer hangs on no structure and cadcfdestroy
        // could not find it.
        cache->context->free(cache->context, node);
        if (rc)
            return rc;
        // The end moves only after the node has been written, so a failed write claims no space.
        cache->index_end += size;
        break;
    }
    case CADC_SEQNTL: {
        x->head_nodes = static_cast<uint32_t *>(allocate(cache, sizeof(uint32_t) * lc));
        x->head_entries = static_cast<uint32_t *>(allocate(cache, sizeof(uint32_t) * lc));
        x->current_nodes = static_cast<uint32_t *>(allocate(cache, sizeof(uint32_t) * lc));
        x->current_entries = static_cast<uint32_t *>(allocate(cache, sizeof(uint32_t) * lc));
        if (!x->head_nodes || !x->head_entries || !x->current_nodes || !x->current_entries)
            return fail(cache, CADC_ERR_MEMORY);
        // Filling with 0xff bytes turns each 32-bit element into CADC_NONE, meaning that no level
        // has a node or an entry yet.
        std::memset(x->head_nodes, 0xff, sizeof(uint32_t) * lc);
        std::memset(x->head_entries, 0xff, sizeof(uint32_t) * lc);
        std::memset(x->current_nodes, 0xff, sizeof(uint32_t) * lc);
        std::memset(x->current_entries, 0xff, sizeof(uint32_t) * lc);
        x->head_levels = x->current_levels = lc;
        if ((rc = empty_copy(cache, x->key, &x->head_key)) || (rc = empty_copy(cache, x->key, &x->last_key)))
            return rc;
        break;
    }
    case CADC_DYNBRK: {
        if ((rc = empty_copy(cache, x->key, &x->read_key)))
            return rc;
        // Holds because build_thread stores the thread's columns before it builds any index.
        if (!t->columns)
            return fail(cache, CADC_ERR_MISSING);
        x->column_map = static_cast<cadcbva **>(allocate(cache, sizeof(cadcbva *) * (t->column_count ? t->column_count : 1)));
        if (!x->column_map)
            return fail(cache, CADC_ERR_MEMORY);
        // Maps each thread column to the first key column bound to it, or leaves null. Columns
        // match by pointer, so the descriptor must name the same record in both lists. With thread
        // columns A, B, C and key columns C, A the map is key 1, null, key 0.
        for (uint16_t c = 0; c < t->column_count; ++c)
            for (uint16_t i = 0; i < n; ++i)
                if (x->read_key->bva[i].column == t->columns[c] && !x->column_map[c])
                    x->column_map[c] = &x->read_key->bva[i];
        break;
    }
    default:
        return fail(cache, CADC_ERR_KIND);
    }
    return 0;
}

// Works out the record budget, copies the column list, then builds the indexes and the link slots
// they need. Raises *largest_budget only for a thread of fixed record size.
uint32_t build_thread(cadc_file *cache, cadc_thread *t, const cadc_thread_descriptor *d, uint32_t *largest_budget)
{
    // Required even when index_count is 0; a thread without indexes still has to pass a pointer.
    if (!d->indexes)
        return fail(cache, CADC_ERR_MISSING);
    auto *descriptors = static_cast<const cadc_index_descriptor *>(d->indexes);
    uint32_t budget = 0;
    bool variable = false;
    for (uint16_t i = 0; i < d->column_count; ++i) {
        cadc_column *col = d->columns ? d->columns[i] : nullptr;
        if (!col)
            return fail(cache, CADC_ERR_NO_COLUMN);
        // A character column of 20 bytes counts 20 + 1 + 5 = 26 and a number column of 22 bytes
        // counts 27, so a thread of these two has a budget of 53.
        budget += col->max_length + (terminated(col->type) ? 1 : 0) + 5;
        if (col->is_long)
            variable = true;
    }
    // Past 16 bits a thread is treated like one with a long column: it has no fixed record size
    // and does not enlarge the shared record buffer.
    if (budget > 65535)
        variable = true;
    t->fixed_budget = budget;
    t->fixed_size = variable ? 0 : 1;
    if (!variable && budget > *largest_budget)
        *largest_budget = budget;
    t->first_record = t->last_record = CADC_NONE;
    t->column_count = d->column_count;
    t->columns = static_cast<cadc_column **>(allocate(cache, sizeof(cadc_column *) * (d->column_count ? d->column_count : 1)));
    if (!t->columns)
        return fail(cache, CADC_ERR_MEMORY);
    for (uint16_t i = 0; i < d->column_count; ++i)
        t->columns[i] = d->columns[i];
    // The first descriptor decides for all: if it has no key columns the thread gets no indexes,
    // whatever index_count says.
    t->index_count = d->index_count && descriptors[0].key_column_count ? d->index_count : 0;
    uint16_t slot = 0;
    if (t->index_count) {
        t->indexes = static_cast<cadc_index *>(allocate(cache, sizeof(cadc_index) * t->index_count));
        if (!t->indexes)
            return fail(cache, CADC_ERR_MEMORY);
        for (uint16_t i = 0; i < t->index_count; ++i) {
            uint32_t rc = build_index(cache, t, &t->indexes[i], &descriptors[i], slot);
            if (rc)
                return rc;
            // Each index takes one slot a level and one more. Indexes of two levels and one level
            // start at slots 0 and 3, and the thread has five slots.
            slot = static_cast<uint16_t>(slot + t->indexes[i].level_count + 1);
        }
    }
    t->link_slot_count = slot;
    t->links = static_cast<uint32_t *>(allocate(cache, sizeof(uint32_t) * (slot ? slot : 1)));
    t->level_words = static_cast<uint16_t *>(allocate(cache, sizeof(uint16_t) * (t->index_count ? t->index_count : 1)));
    if (!t->links || !t->level_words)
        return fail(cache, CADC_ERR_MEMORY);
    return 0;
}

// Also runs on an index that was built only in part, so keys and lists that may not exist are
// tested before use.
void release_index(cadc_file *cache, cadc_index *x)
{
    ca_context *c = cache->context;
    cadcfrbv(cache->owner, c, x->key_columns, x->key_column_count);
    if (x->key)
        release_key_copy(cache, x->key);
    c->free(c, x->level_key_bytes);
    c->free(c, x->level_key_columns);
    c->free(c, x->templates);
    c->free(c, x->level_words);
    // The list holds pointers to cursors, so the cursors are released one by one before the list
    // itself is destroyed.
    if (x->free_cursors) {
        int32_t n = calpnitems(c, x->free_cursors);
        for (int32_t i = 0; i < n; ++i)
            release_cursor(cache, reinterpret_cast<cadc_cursor *>(calpitem(c, x->free_cursors, i)));
        calpdestroy(c, x->free_cursors);
    }
    c->free(c, x->head_nodes);
    c->free(c, x->head_entries);
    c->free(c, x->current_nodes);
    c->free(c, x->current_entries);
    if (x->head_key)
        release_key_copy(cache, x->head_key);
    if (x->last_key)
        release_key_copy(cache, x->last_key);
    if (x->read_key)
        release_key_copy(cache, x->read_key);
    c->free(c, x->column_map);
}

}  // namespace

uint32_t cadxctrmlen(const cadc_column *column)
{
    return terminated(column->type) ? 1 : 0;
}

// Builds in an order that each step needs: files first, since a B-tree index writes its root while
// its thread is built, then threads, then buffers sized by what the threads turned out to need. On
// an error everything made so far is released and *out is left untouched.
uint32_t cadcftcreate(ca_context *context, ca_context *owner, ca_page_pool *pool, const char *data_prefix,
                      const char *index_prefix, uint16_t thread_count, const cadc_thread_descriptor *threads,
                      cadc_file **out)
{
    auto *cache = static_cast<cadc_file *>(context->allocate(context, sizeof(cadc_file)));
    if (!cache)
        return caxercode(context);
    // Clearing comes before any step that can fail, because cadcfdestroy tells by null pointers
    // what was never made.
    std::memset(cache, 0, sizeof *cache);
    // No threads is a success with a null cache, so callers must be ready for null; cadcfdestroy
    // accepts it.
    if (thread_count == 0) {
        context->free(context, cache);
        *out = nullptr;
        return 0;
    }
    cache->context = context;
    cache->owner = owner ? owner : context;
    cache->pool = pool;
    cache->reserved = CADC_NONE;
    // The node buffers are never smaller than this, even if every node is only 256 bytes.
    cache->largest_node = 512;
    cache->thread_count = thread_count;
    uint32_t rc = 0;
    cache->threads = static_cast<cadc_thread *>(allocate(cache, sizeof(cadc_thread) * thread_count));
    if (!cache->threads)
        rc = fail(cache, CADC_ERR_MEMORY);
    // The first pass opens the data file, the second the index file. A failure in the first ends
    // the loop and leaves the index view null.
    for (int f = 0; f < 2 && !rc; ++f) {
        char *name = scafzname(context, pool, f == 0 ? data_prefix : index_prefix);
        ca_file_view *view = name ? scafvopen(context, pool, name, 0x142) : nullptr;
        context->free(context, name);
        // The context's own error code is preferred; CADC_ERR_MISSING stands in when it has none,
        // so that rc cannot stay 0 without a view.
        if (!view)
            rc = caxercode(context) ? caxercode(context) : fail(cache, CADC_ERR_MISSING);
        (f == 0 ? cache->data_view : cache->index_view) = view;
    }
    uint32_t largest_budget = 0;
    for (uint16_t i = 0; i < thread_count && !rc; ++i)
        rc = build_thread(cache, &cache->threads[i], &threads[i], &largest_budget);
    // One buffer serves all threads of fixed record size. It is left out when there are none or
    // when their budgets are 0.
    if (!rc && largest_budget) {
        cache->record_buffer = static_cast<unsigned char *>(allocate(cache, largest_budget));
        cache->record_buffer_size = largest_budget;
        if (!cache->record_buffer)
            rc = fail(cache, CADC_ERR_MEMORY);
    }
    if (!rc) {
        cache->node_a = static_cast<unsigned char *>(allocate(cache, cache->largest_node));
        cache->node_b = static_cast<unsigned char *>(allocate(cache, cache->largest_node));
        if (!cache->node_a || !cache->node_b)
            rc = fail(cache, CADC_ERR_MEMORY);
    }
    if (rc) {
        cadcfdestroy(cache);
        return rc;
    }
    *out = cache;
    return 0;
}

// Rewrites the older descriptors, which have no kind, as B-tree descriptors and passes them to
// cadcftcreate. The converted arrays live only for this call.
uint32_t cadcfcreate(ca_context *context, ca_context *owner, ca_page_pool *pool, const char *data_prefix,
                     const char *index_prefix, uint16_t thread_count, const cadc_thread_descriptor *threads,
                     cadc_file **out)
{
    auto *converted = static_cast<cadc_thread_descriptor *>(
        context->allocate(context, sizeof(cadc_thread_descriptor) * (thread_count ? thread_count : 1)));
    if (!converted)
        return caxercode(context);
    uint32_t rc = 0;
    uint16_t made = 0;
    for (; made < thread_count; ++made) {
        converted[made] = threads[made];
        auto *old = static_cast<const cadc_old_index_descriptor *>(threads[made].indexes);
        // A thread without indexes still gets one entry, to satisfy build_thread's test for a null
        // pointer. The caller's array must therefore have one readable entry even when index_count
        // is 0.
        uint16_t n = threads[made].index_count ? threads[made].index_count : 1;
        auto *d = static_cast<cadc_index_descriptor *>(context->allocate(context, sizeof(cadc_index_descriptor) * n));
        // converted[made].indexes still points at the caller's array here. Leaving before made is
        // raised keeps it out of the release loop: a failure at thread 2 frees the arrays of
        // threads 0 and 1 only.
        if (!d) {
            rc = caxercode(context);
            break;
        }
        for (uint16_t i = 0; i < n && old; ++i)
            d[i] = {CADC_RANDOM, old[i].level_count, old[i].key_column_count, old[i].key_columns, old[i].reserved};
        // A null array stays null, so cadcftcreate refuses the thread with CADC_ERR_MISSING.
        converted[made].indexes = old ? d : nullptr;
        if (!old)
            context->free(context, d);
    }
    if (!rc)
        rc = cadcftcreate(context, owner, pool, data_prefix, index_prefix, thread_count, converted, out);
    for (uint16_t i = 0; i < made; ++i)
        context->free(context, const_cast<void *>(converted[i].indexes));
    context->free(context, converted);
    return rc;
}

// Also cleans up after a failed cadcftcreate, so any part may be absent. The pool is used to close
// the views but is not released, so it must still exist at this point.
uint32_t cadcfdestroy(cadc_file *cache)
{
    if (!cache)
        return 0;
    ca_context *c = cache->context;
    if (cache->data_view)
        scafvclose(c, cache->pool, cache->data_view);
    if (cache->index_view)
        scafvclose(c, cache->pool, cache->index_view);
    c->free(c, cache->node_a);
    c->free(c, cache->node_b);
    c->free(c, cache->record_buffer);
    // The next pointer is read first, since release_cursor frees the cursor that holds it.
    while (cache->cursors) {
        cadc_cursor *next = cache->cursors->chain;
        release_cursor(cache, cache->cursors);
        cache->cursors = next;
    }
    for (uint16_t i = 0; cache->threads && i < cache->thread_count; ++i) {
        cadc_thread *t = &cache->threads[i];
        c->free(c, t->links);
        c->free(c, t->level_words);
        c->free(c, t->columns);
        for (uint16_t x = 0; t->indexes && x < t->index_count; ++x)
            release_index(cache, &t->indexes[x]);
        c->free(c, t->indexes);
    }
    c->free(c, cache->threads);
    c->free(c, cache);
    return 0;
}

// Tells where each level's key columns start. The array is newly allocated and not kept by the
// cache, so the caller has to free it. The caller must pass a thread below thread_count and an
// index below that thread's index_count.
uint32_t cadcfginf(cadc_file *cache, uint16_t thread, int16_t index, uint16_t *count, uint16_t **array)
{
    cadc_thread *t = &cache->threads[thread];
    // Without an index the map is a single entry, left as allocated.
    if (t->index_count == 0 || index < 0) {
        auto *a = static_cast<uint16_t *>(allocate(cache, sizeof(uint16_t)));
        if (!a)
            return fail(cache, CADC_ERR_MEMORY);
        *count = 1;
        *array = a;
        return 0;
    }
    cadc_index *x = &t->indexes[index];
    auto *a = static_cast<uint16_t *>(allocate(cache, sizeof(uint16_t) * (x->level_count + 1u)));
    if (!a)
        return fail(cache, CADC_ERR_MEMORY);
    for (uint16_t l = 0; l < x->level_count; ++l)
        a[l] = x->level_key_columns[l] ? first_of_level(x->key, l) : 0;
    // The closing entry lets a caller find the end of the last level as it finds the others. Two
    // levels with three key columns give a count of 3 and a last entry of 3.
    a[x->level_count] = x->key_column_count;
    *count = static_cast<uint16_t>(x->level_count + 1);
    *array = a;
    return 0;
}
