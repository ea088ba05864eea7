// Records of the data cache: append, read, partial read into key columns, rewrite in
// place, lazy reload of single values and the record status word. Long values move between
// their memory segments and the data file 10240 bytes at a time. Placing a record under its
// indexes' keys is in record_store.cpp, above the indexes.
#include "datacache/cadc_internal.h"
#include "datacache/cadc_records.h"
#include "ca_services.h"

using namespace cadc;

namespace {

void encode_header(const cadc_record_header &h, unsigned char out[16])
{
    put32(out, h.size);
    put32(out + 4, h.previous);
    put32(out + 8, h.next);
    put16(out + 12, h.status);
    put16(out + 14, h.level_word);
}

void decode_header(const unsigned char in[16], cadc_record_header *h)
{
    h->size = get32(in);
    h->previous = get32(in + 4);
    h->next = get32(in + 8);
    h->status = get16(in + 12);
    h->level_word = get16(in + 14);
}

uint32_t record_size(const cadc_thread *t)
{
    return 16 + 4u * t->link_slot_count + 2u * t->index_count + 5u * t->column_count + t->value_bytes;
}

uint32_t links_size(const cadc_thread *t)
{
    return 4u * t->link_slot_count + 2u * t->index_count;
}

// Long values: segment <-> data file in pieces through a work block of the context.
uint32_t move_long(cadc_file *cache, cadc_column *col, uint32_t position, uint32_t length, bool to_file)
{
    ca_context *c = cache->context;
    ca_segment_copy_fn copy = caxgetsegmentcopy();
    if (!c->rem_context || !copy)
        return fail(cache, CADC_ERR_NO_REM);
    auto *work = static_cast<unsigned char *>(c->allocate(c, CADC_LONG_PIECE));
    if (!work)
        return caxercode(c);
    uint32_t rc = 0;
    for (uint32_t done = 0; done < length && !rc;) {
        uint32_t piece = length - done < uint32_t(CADC_LONG_PIECE) ? length - done : uint32_t(CADC_LONG_PIECE);
        if (to_file) {
            copy(c->rem_context, col->value, work, done, piece, 0);
            rc = write_data(cache, position + done, work, piece);
        } else {
            rc = read_data(cache, position + done, work, piece);
            if (!rc)
                copy(c->rem_context, col->value, work, done, piece, 1);
        }
        done += piece;
    }
    c->free(c, work);
    return rc;
}

// Writes the header, links, level words and column parts of the current record at p.
uint32_t write_record(cadc_file *cache, cadc_thread *t, uint32_t p)
{
    // The header and the links go out in one move where they fit the buffer on the stack.
    unsigned char head[16 + 512];
    const bool together = 16 + links_size(t) <= sizeof head;
    encode_header(t->header, head);
    uint32_t rc = 0;
    if (!together && (rc = write_data(cache, p, head, 16)))
        return rc;
    uint32_t q = p + 16;
    if (links_size(t)) {
        unsigned char *links = together ? head + 16 : static_cast<unsigned char *>(allocate(cache, links_size(t)));
        if (!links)
            return fail(cache, CADC_ERR_MEMORY);
        for (uint16_t i = 0; i < t->link_slot_count; ++i)
            put32(links + 4 * i, t->links[i]);
        for (uint16_t i = 0; i < t->index_count; ++i)
            put16(links + 4u * t->link_slot_count + 2 * i, t->level_words[i]);
        if (!together) {
            rc = write_data(cache, q, links, links_size(t));
            cache->context->free(cache->context, links);
            if (rc)
                return rc;
        }
        q += links_size(t);
    }
    if (together && (rc = write_data(cache, p, head, 16 + links_size(t))))
        return rc;
    if (t->fixed_size) {
        unsigned char *r = cache->record_buffer, *w = r;
        for (uint16_t i = 0; i < t->column_count; ++i) {
            cadc_column *col = t->columns[i];
            if (!col)
                return fail(cache, CADC_ERR_MISSING);
            put32(w, col->value_length);
            w[4] = static_cast<unsigned char>(col->indicator);
            w += 5;
            if (col->value_length) {
                if (!col->value)
                    return fail(cache, CADC_ERR_NO_COLUMN);
                std::memcpy(w, col->value, col->value_length);
                col->value_position = q + static_cast<uint32_t>(w - r);
                w += col->value_length;
            }
        }
        // The whole buffer goes out: bytes past the record are overwritten by the next one.
        return write_data(cache, q, r, t->fixed_budget);
    }
    for (uint16_t i = 0; i < t->column_count; ++i) {
        cadc_column *col = t->columns[i];
        if (!col)
            return fail(cache, CADC_ERR_MISSING);
        unsigned char part[5];
        put32(part, col->value_length);
        part[4] = static_cast<unsigned char>(col->indicator);
        if ((rc = write_data(cache, q, part, 5)))
            return rc;
        q += 5;
        if (col->value_length) {
            if (col->is_long) {
                rc = move_long(cache, col, q, col->value_length, true);
            } else if (!col->value) {
                return fail(cache, CADC_ERR_NO_COLUMN);
            } else {
                rc = write_data(cache, q, col->value, col->value_length);
            }
            if (rc)
                return rc;
            col->value_position = q;
            q += col->value_length;
        }
    }
    return 0;
}

uint32_t cadcdvload(cadc_file *cache, cadc_column *col, uint32_t position, uint32_t length)
{
    if (length == 0)
        return 0;
    col->value_position = position;
    if (col->is_long)
        return move_long(cache, col, position, length, false);
    if (!col->value)
        return fail(cache, CADC_ERR_MISSING);
    if (length > col->max_length + cadxctrmlen(col))
        length = col->max_length + cadxctrmlen(col);
    return read_data(cache, position, col->value, length);
}

}  // namespace

uint32_t cadc::read_header(cadc_file *cache, uint32_t position, cadc_record_header *header)
{
    unsigned char head[16];
    uint32_t rc = read_data(cache, position, head, 16);
    if (!rc)
        decode_header(head, header);
    return rc;
}

uint32_t cadcdstr(cadc_file *cache, cadc_thread *t)
{
    uint32_t p = cache->data_end;
    t->header.size = record_size(t);
    t->header.previous = t->last_record;
    t->header.next = CADC_NONE;
    uint32_t rc = write_record(cache, t, p);
    if (rc)
        return rc;
    if (t->last_record != CADC_NONE) {
        unsigned char word[4];
        put32(word, p);
        if ((rc = write_data(cache, t->last_record + 8, word, 4)))
            return rc;
    }
    if (t->first_record == CADC_NONE)
        t->first_record = p;
    t->last_record = p;
    cache->data_end = p + t->header.size;
    return 0;
}

uint32_t cadcdrd(cadc_file *cache, cadc_thread *t, uint32_t p)
{
    // The header and the links lie together at the record's start: one move takes both
    // where they fit the buffer on the stack.
    unsigned char head[16 + 512];
    const bool together = 16 + links_size(t) <= sizeof head;
    uint32_t rc = read_data(cache, p, head, together ? 16 + links_size(t) : 16);
    if (rc)
        return rc;
    decode_header(head, &t->header);
    uint32_t q = p + 16;
    if (links_size(t)) {
        unsigned char *links = together ? head + 16 : static_cast<unsigned char *>(allocate(cache, links_size(t)));
        if (!links)
            return fail(cache, CADC_ERR_MEMORY);
        if (!together)
            rc = read_data(cache, q, links, links_size(t));
        if (!rc) {
            for (uint16_t i = 0; i < t->link_slot_count; ++i)
                t->links[i] = get32(links + 4 * i);
            for (uint16_t i = 0; i < t->index_count; ++i)
                t->level_words[i] = get16(links + 4u * t->link_slot_count + 2 * i);
        }
        if (!together)
            cache->context->free(cache->context, links);
        if (rc)
            return rc;
        q += links_size(t);
    }
    t->value_bytes = 0;
    if (t->fixed_size) {
        unsigned char *r = cache->record_buffer;
        if ((rc = read_data(cache, q, r, t->fixed_budget)))
            return rc;
        const unsigned char *w = r;
        for (uint16_t i = 0; i < t->column_count; ++i) {
            cadc_column *col = t->columns[i];
            if (!col)
                return fail(cache, CADC_ERR_MISSING);
            uint32_t len = get32(w);
            // A record is only trusted as far as its column fits the binding.
            if (len > col->max_length + cadxctrmlen(col) || w + 5 + len > r + t->fixed_budget)
                return fail(cache, CADC_ERR_NO_COLUMN);
            col->value_length = len;
            col->loaded = 0;
            col->indicator = static_cast<int8_t>(w[4]);
            w += 5;
            if (len) {
                if (!col->value)
                    return fail(cache, CADC_ERR_NO_COLUMN);
                std::memcpy(col->value, w, len);
                col->value_position = q + static_cast<uint32_t>(w - r);
                w += len;
            }
            t->value_bytes += len;
        }
        return 0;
    }
    for (uint16_t i = 0; i < t->column_count; ++i) {
        cadc_column *col = t->columns[i];
        if (!col)
            return fail(cache, CADC_ERR_MISSING);
        unsigned char part[5];
        if ((rc = read_data(cache, q, part, 5)))
            return rc;
        q += 5;
        uint32_t len = get32(part);
        col->value_length = len;
        col->loaded = 0;
        col->indicator = static_cast<int8_t>(part[4]);
        if ((rc = cadcdvload(cache, col, q, len)))
            return rc;
        q += len;
        t->value_bytes += len;
    }
    return 0;
}

uint32_t cadcdrbv(cadc_file *cache, cadc_thread *t, cadcbva **columns, uint32_t p, unsigned char header[16])
{
    uint32_t rc = read_data(cache, p, header, 16);
    if (rc)
        return rc;
    uint32_t q = p + 16 + links_size(t);
    const unsigned char *w = nullptr;
    if (t->fixed_size) {
        if ((rc = read_data(cache, q, cache->record_buffer, t->fixed_budget)))
            return rc;
        w = cache->record_buffer;
    }
    for (uint16_t i = 0; i < t->column_count; ++i) {
        uint32_t len;
        int8_t indicator;
        if (w) {
            len = get32(w);
            indicator = static_cast<int8_t>(w[4]);
        } else {
            unsigned char part[5];
            if ((rc = read_data(cache, q, part, 5)))
                return rc;
            len = get32(part);
            indicator = static_cast<int8_t>(part[4]);
        }
        if (w && w + 5 + len > cache->record_buffer + t->fixed_budget)
            return fail(cache, CADC_ERR_NO_COLUMN);
        cadcbva *b = columns[i];
        if (b) {
            if (!b->val || !b->column || len > b->column->max_length + 1)
                return fail(cache, CADC_ERR_MISSING);
            b->len = len;
            b->valnul = indicator;
            if (len) {
                if (w)
                    std::memcpy(b->val, w + 5, len);
                else if ((rc = read_data(cache, q + 5, b->val, len)))
                    return rc;
            }
        }
        if (w)
            w += 5 + len;
        q += 5 + len;
    }
    return 0;
}

uint32_t cadcdupd(cadc_file *cache, cadc_thread *t, uint32_t p)
{
    t->header.size = record_size(t);
    return write_record(cache, t, p);
}

uint32_t cadcdscds(cadc_file *cache, cadc_column *column, cadc_value_descriptor *out)
{
    if (!column)
        return fail(cache, CADC_ERR_NO_COLUMN);
    out->cache = cache;
    out->column = column;
    out->loaded = column->loaded;
    out->value_position = column->value_position;
    out->value_length = column->value_length;
    out->indicator = column->indicator;
    return 0;
}

uint32_t cadcdcload(cadc_value_descriptor *d)
{
    if (!d->column)
        return fail(d->cache, CADC_ERR_MISSING);
    uint32_t rc = cadcdvload(d->cache, d->column, d->value_position, d->value_length);
    if (rc)
        return rc;
    d->column->loaded = d->loaded;
    d->column->value_position = d->value_position;
    d->column->value_length = d->value_length;
    d->column->indicator = d->indicator;
    return 0;
}

uint32_t cadcmgrst(cadc_file *cache, cadc_cursor *cursor, uint16_t *status)
{
    if (!cursor)
        return fail(cache, CADC_ERR_MISSING);
    *status = cache->threads[cursor->thread].header.status;
    return 0;
}

uint32_t cadcmsrst(cadc_file *cache, cadc_cursor *cursor, uint16_t status)
{
    if (!cursor)
        return fail(cache, CADC_ERR_MISSING);
    cache->threads[cursor->thread].header.status = status;
    return 0;
}
