// Blobs of the data cache: byte strings in the data file, reached by position or by a key
// of integer values in a B-tree index whose last-level entry points straight at the blob.
// A replacement longer than the stored blob is placed anew at the data end (and the key
// or the caller's position moved to it), so it never overwrites what follows the blob.
#include "datacache/cadc_btree.h"
#include "datacache/cadc_internal.h"

using namespace cadc;

namespace {

// Stores a blob as a 4-byte length word followed by its bytes, so it takes length + 4 bytes from
// p. An empty blob is just the word, and data is not touched then. data_end is left alone; a
// caller that appends must move it.
uint32_t write_blob(cadc_file *cache, uint32_t p, const void *data, uint32_t length)
{
    unsigned char word[4];
    put32(word, length);
    uint32_t rc = write_data(cache, p, word, 4);
    if (!rc && length)
        rc = write_data(cache, p + 4, data, length);
    return rc;
}

uint32_t stored_length(cadc_file *cache, uint32_t p, uint32_t *length)
{
    unsigned char word[4];
    uint32_t rc = read_data(cache, p, word, 4);
    if (!rc)
        *length = get32(word);
    return rc;
}

// Reads the blob at p into a new block; a length reaching past the data end is refused.
uint32_t read_blob(cadc_file *cache, uint32_t p, void **blob, uint32_t *out_length)
{
    uint32_t length, rc;
    *blob = nullptr;
    // On failure *out_length is left as the caller had it, while *blob is already null.
    if ((rc = stored_length(cache, p, &length)))
        return rc;
    if (out_length)
        *out_length = 0;
    // An empty blob is a success with a null block and length 0, so a null *blob alone does not
    // mean an error.
    if (length == 0)
        return 0;
    // The sum is made in 64 bits because a damaged length word could wrap a 32-bit one. With p =
    // 100 and length = 20 the data must reach at least 124.
    if (uint64_t(p) + 4 + length > cache->data_end)
        return fail(cache, CADC_ERR_BLOB);
    // The block comes from the context's allocator and passes to the caller on success.
    void *block = cache->context->allocate(cache->context, length);
    if (!block)
        return fail(cache, CADC_ERR_MEMORY);
    if ((rc = read_data(cache, p + 4, block, length))) {
        cache->context->free(cache->context, block);
        return rc;
    }
    *blob = block;
    if (out_length)
        *out_length = length;
    return 0;
}

}  // namespace

// *position is read and written: CADC_NONE asks for a new blob, another value names the one to
// replace. It is updated after the write has succeeded, so a failed call leaves the caller's old
// position.
uint32_t cadcmsfpblb(cadc_file *cache, const void *data, uint32_t length, uint32_t *position)
{
    uint32_t p = *position, rc;
    if (p != CADC_NONE) {
        uint32_t old;
        if ((rc = stored_length(cache, p, &old)))
            return rc;
        // With 10 bytes stored, 8 new bytes go over the old ones and the length word becomes 8; 12
        // bytes go to the data end. The word keeps no trace of the earlier room, so a later
        // 10-byte value is then moved too.
        if (length > old)
            p = CADC_NONE;
    }
    bool append = p == CADC_NONE;
    if (append)
        p = cache->data_end;
    if ((rc = write_blob(cache, p, data, length)))
        return rc;
    // The end moves after both writes succeed: a 12-byte blob placed at 1000 leaves it at 1016.
    if (append)
        cache->data_end += length + 4;
    *position = p;
    return 0;
}

uint32_t cadcmrfpblb(cadc_file *cache, uint32_t position, void **blob, uint32_t *length)
{
    // A position with its top bit set is refused before anything is read.
    if (static_cast<int32_t>(position) < 0)
        return fail(cache, CADC_ERR_BLOB);
    return read_blob(cache, position, blob, length);
}

// Copies the values into the column buffers and the cursor's key, then searches for the full key.
// Success with *position at CADC_NONE means there is no such key, or no cursor to search with.
uint32_t cadckfblb(cadc_file *cache, cadc_cursor *cursor, uint16_t n, cadcbva *columns, const uint32_t *values,
                   uint32_t *position)
{
    *position = CADC_NONE;
    if (!cursor)
        return 0;
    cadc_index *x = &cache->threads[cursor->thread].indexes[cursor->index];
    for (uint16_t i = 0; i < n; ++i) {
        cadc_column *col = columns[i].column;
        if (!col)
            return fail(cache, CADC_ERR_MISSING);
        if (!col->value || !cursor->key->bva[i].val)
            return fail(cache, CADC_ERR_NO_COLUMN);
        put32(static_cast<unsigned char *>(col->value), values[i]);
        cadcbva &b = cursor->key->bva[i];
        put32(b.val, values[i]);
        b.len = 4;
        b.valnul = 0;
    }
    uint32_t count = 0;
    // The exact flag makes an empty node count as not found instead of giving the match of the
    // level above. The leaf reached stays in buffer A, where cadcmsblb goes on using it.
    uint32_t rc = cadckfnd(cache, cursor->key, x->root, 1, &count, position);
    if (!rc)
        cursor->group_count = count;
    return rc;
}

uint32_t cadcmsblb(cadc_file *cache, cadc_cursor *cursor, uint16_t thread, int16_t index, uint16_t n,
                   cadcbva *columns, const uint32_t *values, const void *data, uint32_t length, cadc_cursor **out)
{
    uint32_t p, rc;
    if ((rc = cadckfblb(cache, cursor, n, columns, values, &p)))
        return rc;
    cadc_thread *t = &cache->threads[thread];
    // With this flag set, cadckzdrc adds no record to an existing entry's chain and cadckzins
    // gives a new last-level entry a count of 0.
    t->blob_flag = 1;
    // The search returns before filling the columns when there is no cursor, so they are filled
    // here for the insertion.
    for (uint16_t i = 0; i < n; ++i) {
        if (!columns[i].column || !columns[i].column->value)
            return fail(cache, CADC_ERR_NO_COLUMN);
        put32(static_cast<unsigned char *>(columns[i].column->value), values[i]);
    }
    if (p == CADC_NONE) {
        uint16_t words[1] = {2};
        if ((rc = cadcmrstr(cache, thread, words, 0, nullptr)))
            return rc;
        p = cache->data_end;
    } else {
        uint32_t old;
        if ((rc = stored_length(cache, p, &old)))
            return rc;
        if (length > old) {
            // cadckfnd left the key's last-level leaf in buffer A: point its entry at
            // the new place.
            int16_t pos;
            uint32_t empty;
            // cadckfnd gives the blob's position, not the entry's index in the leaf, so the leaf
            // is searched once more for the entry to change.
            if ((rc = cadcksrc(cache, cursor->key, &pos, &empty)))
                return rc;
            if (pos < 0)
                return fail(cache, CADC_ERR_BLOB);
            p = cache->data_end;
            unsigned char *en = cache->node_a + CADC_NODE_HEADER + CADC_ENTRY * static_cast<uint32_t>(pos);
            put32(en + E_FIRST, p);
            put32(en + E_LAST, p);
            if ((rc = write_node(cache, cache->node_a)))
                return rc;
        }
    }
    if (!cursor) {
        if ((rc = cadcfnwcurs(cache, nullptr, thread, index, 0, -1, &cursor)))
            return rc;
    }
    if (out)
        *out = cursor;
    // True both for a new key and for a moved blob; a blob replaced in place starts below the data
    // end, which then must not move.
    bool append = p == cache->data_end;
    if ((rc = write_blob(cache, p, data, length)))
        return rc;
    if (append)
        cache->data_end += length + 4;
    return 0;
}

// A missing key and an empty blob look the same here: success with a null *blob. Otherwise the
// caller gets the block read_blob allocated.
uint32_t cadcmrblb(cadc_file *cache, cadc_cursor *cursor, uint16_t n, cadcbva *columns, const uint32_t *values,
                   void **blob)
{
    uint32_t p, rc;
    *blob = nullptr;
    if ((rc = cadckfblb(cache, cursor, n, columns, values, &p)))
        return rc;
    if (p == CADC_NONE)
        return 0;
    return read_blob(cache, p, blob, nullptr);
}
