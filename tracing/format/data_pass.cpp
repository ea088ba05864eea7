// The formatter's pass over the collection data file: event items are linked to their item
// definitions and get bind arrays, point events become rows, starts wait for their ends under
// their handles and pair into one row, and what stays unpaired is written alone at the end.
// Every value is read from the record within its length; a value that would run past the
// record's end stops the decoding of that record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db.h"
#include "epcfc.h"

namespace {

// Copies the bytes instead of casting the pointer, because a field may lie at an offset not
// aligned for a 32-bit read. It does no length check, so the caller has to know that at + 4 bytes
// are there.
int32_t get32(const uint8_t *record, int32_t at)
{
    int32_t v;
    std::memcpy(&v, record + at, 4);
    return v;
}

// Logs 350 with the collection id first and then the code itself, so it suits only codes logged
// without further arguments.
epcstatus *fail(epcfc_context *ctx, int32_t code)
{
    epcerrlog(350, int(ctx->collection_id));
    epcerrlog(code);
    return epcst_add(nullptr, code);
}

// The event of a data record in its facility; null when either is not in the definition.
epcfc_event *event_of(const uint8_t *record, epcfc_context *ctx)
{
    // The record header holds the facility number at byte 20 and the event number at byte 24. An
    // unknown facility makes the loop start at null, so both misses end in the same null result.
    epcfc_facility *f = epcfc_find_facility(ctx, get32(record, 20));
    const int32_t eve_num = get32(record, 24);
    for (epcfc_event *e = f ? f->events : nullptr; e; e = e->next)
        if (e->eve->eve_num == eve_num)
            return e;
    return nullptr;
}

// The code that says which of a data record's facility and event is not in the definition.
epcstatus *missing(const uint8_t *record, epcfc_context *ctx)
{
    // Looks the facility up again to tell the two misses apart: 230 when the facility is there and
    // only its event is missing, 228 when the facility itself is unknown.
    return fail(ctx, epcfc_find_facility(ctx, get32(record, 20)) ? 230 : 228);
}

// A record's row or start with its event (null: not in the definition) as the data pass
// found it; the entries find it themselves.
epcstatus *point_row(epcfc_event *e, const uint8_t *record, int32_t length, epcfc_context *ctx);
// Copies what it needs from the record, which stays the caller's. A nonzero formatted says that an
// earlier pass already wrote this start as a row of its own, which its end must then delete.
epcstatus *start_data(epcfc_event *e, const uint8_t *record, int32_t length, epcfc_context *ctx,
                      int32_t formatted);
// Takes over the record: on each path it is either freed or handed to the queue of unpaired ends,
// so the caller must not touch it afterwards.
epcstatus *end_row(epcfc_event *e, uint8_t *record, int32_t length, epcfc_context *ctx, int32_t formatted);

epcfc_facility *facility_of(const epcfc_event_item *ei)
{
    return ei->facility;
}

void free_start(epcfc_start_data *data)
{
    if (data)
        std::free(data->record);
    std::free(data);
}

} // namespace

extern "C" {

// The default branch reads bind_width, so that field has to be set before this is called. For
// example, a text item of width 2000 binds as VARCHAR2 and one of 2001 as LONG.
int32_t epcfc_bind_type(const epcfc_event_item *ei)
{
    const epcfdf_item *item = ei->item->item;
    switch (item->ite_type) {
    case 1: case 2: case 3:
        return item->ite_usage == 5 ? UPI_VARCHAR2 : UPI_INTEGER;
    case 4:
        return item->ite_char == 16 ? UPI_FLOAT : UPI_RAW;
    default:
        return ei->bind_width <= 2000 ? UPI_VARCHAR2 : UPI_LONG;
    }
}

// Works on each event in two rounds. The first links the items and finds the widest, which fixes
// the number of rows in a batch; the second needs that number to size the items' own arrays.
epcstatus *epcfc_link_items(epcfc_context *ctx)
{
    for (epcfc_facility *f = ctx->tree->facilities; f; f = f->next)
        for (epcfc_event *e = f->events; e; e = e->next) {
            // The floor of 12 equals the size of one date slot, so the date arrays fit in a batch
            // as the items do, and the division below never sees a zero width.
            int32_t width = 12;
            for (epcfc_event_item *ei = e->items; ei; ei = ei->next) {
                ei->item = nullptr;
                for (epcfc_item *i = f->items; i; i = i->next)
                    if (i->item->ite_num == ei->eite->ite_num) {
                        ei->item = i;
                        break;
                    }
                // An event item without a definition in its facility ends the linking at once,
                // since the code after this loop follows ei->item without a check.
                if (!ei->item) {
                    epcerrlog(350, int(ctx->collection_id));
                    epcerrlog(220, int(ei->eite->ite_num));
                    return epcst_add(nullptr, 220);
                }
                const epcfdf_item *item = ei->item->item;
                const int32_t size = item->ite_size > 0 ? item->ite_size : 0;
                const int32_t w = item->ite_usage == 5 ? 122 : size;
                if (w > width)
                    width = w;
            }
            // The cap keeps the row count at one or more. An item wider than a whole batch gives
            // exactly one row per batch, and values used in place depend on that.
            if (width > EPCFC_BATCH_BYTES)
                width = EPCFC_BATCH_BYTES;
            const int32_t rows = EPCFC_BATCH_BYTES / width;
            e->rows_per_batch = rows;
            e->rows_filled = 0;
            // These arrays run parallel to the items' values and lengths: index r is the same row
            // in all of them, up to rows_per_batch - 1.
            e->epids = static_cast<int32_t *>(std::calloc(size_t(rows), 4));
            e->start_dates = static_cast<char *>(std::calloc(size_t(rows), 12));
            e->start_nanos = static_cast<int32_t *>(std::calloc(size_t(rows), 4));
            e->end_dates = static_cast<char *>(std::calloc(size_t(rows), 12));
            e->end_nanos = static_cast<int32_t *>(std::calloc(size_t(rows), 4));
            if (!e->epids || !e->start_dates || !e->start_nanos || !e->end_dates || !e->end_nanos) {
                epcerrlog(350, int(ctx->collection_id));
                epcerrlog(233, "eve_binds", "epcfmtcdf");
                return epcst_add(nullptr, 233);
            }
            for (epcfc_event_item *ei = e->items; ei; ei = ei->next) {
                const epcfdf_item *item = ei->item->item;
                const int32_t size = item->ite_size > 0 ? item->ite_size : 0;
                int32_t slot;
                switch (item->ite_type) {
                case 1: case 2: case 3: slot = item->ite_usage == 5 ? 122 : 4; break;
                case 4: slot = 8; break;
                default: slot = item->ite_usage == 5 ? 122 : size; break;
                }
                ei->slot_size = slot;
                // Must come before epcfc_bind_type, which reads it. It starts out equal to the
                // slot size; epcfc_get_item_value overwrites it when a value is used in place.
                ei->bind_width = item->ite_type >= 5 && item->ite_type <= 8 && item->ite_usage != 5 ? size : slot;
                ei->bind_type = epcfc_bind_type(ei);
                if (slot > EPCFC_BATCH_BYTES)
                    continue;  // used in place
                // A slot of size zero still gets one byte per row, because calloc may return null
                // for zero bytes. Null would look like a failed allocation here, and later like an
                // item without arrays.
                ei->values = static_cast<uint8_t *>(std::calloc(size_t(rows), size_t(slot > 0 ? slot : 1)));
                ei->lengths = static_cast<uint16_t *>(std::calloc(size_t(rows), sizeof(uint16_t)));
                if (!ei->values || !ei->lengths) {
                    epcerrlog(350, int(ctx->collection_id));
                    epcerrlog(233, ei->values ? "bindsize_ptr" : "item_data_ptr", "epcfmtcdf");
                    return epcst_add(nullptr, 233);
                }
            }
        }
    return nullptr;
}

// Decodes the one value at ctx->item_offset into the given row and moves the offset past it. The
// caller sets the offset to the end of the header first and then calls this for the items in list
// order. A value cut short is not an error and returns null; a status comes back only when the
// message file cannot be opened.
epcstatus *epcfc_get_item_value(epcfc_event_item *ei, const uint8_t *record, int32_t length, epcfc_context *ctx,
                                int32_t row)
{
    const epcfdf_item *item = ei->item->item;
    const int32_t at = ctx->item_offset;
    const int32_t left = length - at;
    uint8_t *slot = ei->values ? ei->values + size_t(row) * size_t(ei->slot_size) : nullptr;
    uint16_t *len = ei->lengths ? ei->lengths + row : nullptr;
    // Drops the pointer left by the previous row, which may refer to a record already freed.
    ei->in_place = nullptr;
    auto set_length = [&](int32_t n) {
        if (len)
            *len = uint16_t(n);
    };
    auto store_int = [&](int32_t v) {
        if (slot)
            std::memcpy(slot, &v, 4);
        set_length(4);
    };
    // A value the record does not hold in full ends the decoding: the rest of the row stays
    // empty and nothing is read past the record.
    auto short_record = [&]() {
        // Moving the offset to the end leaves zero bytes for the items that follow, so each of
        // types 1 to 8 also fails its length check and gets length 0.
        ctx->item_offset = length;
        set_length(0);
        return nullptr;
    };
    switch (item->ite_type) {
    case 1:
        if (left < 1) return short_record();
        // One-byte and two-byte integers are widened without sign: a byte of 200 is stored as 200,
        // not as -56.
        store_int(record[at]);
        ctx->item_offset += 1;
        break;
    case 2: {
        if (left < 2) return short_record();
        uint16_t v;
        std::memcpy(&v, record + at, 2);
        store_int(v);
        ctx->item_offset += 2;
        break;
    }
    case 3: {
        if (left < 4) return short_record();
        const int32_t v = get32(record, at);
        ctx->item_offset += 4;
        // With usage 5 the number is not stored itself: it selects a message in the facility's
        // message file, and the text of that message becomes the value.
        if (item->ite_usage != 5) {
            store_int(v);
            break;
        }
        epcfc_facility *f = facility_of(ei);
        // The message file is opened when first needed and stays open on the facility, where all
        // its items share it. The flag is set only after a successful open.
        if (!f->msb_open) {
            const int32_t rc = vur__open_facility_msb(&f->msb, f->fac->msbProductName, f->fac->msbFacilityCode);
            if (rc != 0) {
                epcerrlog(350, int(ctx->collection_id));
                epcerrlog(rc);
                return epcst_add(nullptr, rc);
            }
            f->msb_open = 1;
        }
        // The lookup gets 121 of the 122 bytes, so the last one stays zero. The text is therefore
        // at most 121 bytes long and fits the 122-byte slot given to items of usage 5.
        char text[122] = {};
        vur__get_facmsg_msb(&f->msb, v, text, sizeof text - 1);
        const size_t n = strnlen(text, sizeof text - 1);
        if (slot)
            std::memcpy(slot, text, n);
        set_length(int32_t(n));
        break;
    }
    case 4:
        if (left < 8) return short_record();
        if (slot)
            std::memcpy(slot, record + at, 8);
        set_length(8);
        ctx->item_offset += 8;
        break;
    case 5:
    case 6: {
        if (left < 1) return short_record();
        const int32_t n = record[at];
        const int32_t size = item->ite_size > 0 ? item->ite_size : 0;
        // One length byte, the text and, for type 6, padding up to the item's size. With size 10
        // and a length byte of 4, type 6 takes 1 + 4 + 6 = 11 bytes and type 5 takes 5.
        const int32_t used = 1 + n + (item->ite_type == 6 && size > n ? size - n : 0);
        if (left < 1 + n) return short_record();
        // Text longer than the slot is cut, but the offset below still moves by the full stored
        // length, so the next item is read from its right place.
        const int32_t keep = n < ei->slot_size ? n : ei->slot_size;
        if (slot)
            std::memcpy(slot, record + at + 1, size_t(keep));
        set_length(keep);
        // Only the text has to be present in full. Padding missing at the end of the record is
        // accepted: with 8 bytes left and 11 due, the offset moves by 8 and stops at the end.
        ctx->item_offset += used < left ? used : left;
        break;
    }
    case 7:
    case 8: {
        const int32_t prefix = item->ite_type == 7 ? 2 : 4;
        if (left < prefix) return short_record();
        // Held in 64 bits so that a four-byte length of 2^31 or more stays positive and fails the
        // check against the bytes left, where a 32-bit value would turn negative and pass.
        int64_t n;
        if (prefix == 2) {
            uint16_t v;
            std::memcpy(&v, record + at, 2);
            n = v;
        } else {
            uint32_t v;
            std::memcpy(&v, record + at, 4);
            n = v;
        }
        if (n > left - prefix) return short_record();
        const uint8_t *value = record + at + prefix;
        // Moved before the value is handled, so the cases below, including a failed expansion, all
        // leave the offset at the next item.
        ctx->item_offset += prefix + int32_t(n);
        if (item->ite_type == 7 && item->ite_usage == 6) {
            epcfc_facility *f = facility_of(ei);
            if (!f->msb_open) {
                const int32_t rc =
                    vur__open_facility_msb(&f->msb, f->fac->msbProductName, f->fac->msbFacilityCode);
                if (rc != 0) {
                    epcerrlog(350, int(ctx->collection_id));
                    epcerrlog(rc);
                    return epcst_add(nullptr, rc);
                }
                f->msb_open = 1;
            }
            char *expanded = nullptr;
            const int32_t rc = vur_parse_msb_buffer(&f->msb, record, at + prefix, &expanded, int32_t(n));
            // A failed expansion is logged and leaves this value empty, but the row goes on. A
            // message file that cannot be opened, by contrast, ends the pass with a status.
            if (rc != 0 || !expanded) {
                epcerrlog(350, int(ctx->collection_id));
                epcerrlog(rc);
                set_length(0);
                break;
            }
            const size_t m = std::strlen(expanded);
            const size_t keep = m < size_t(ei->slot_size) ? m : size_t(ei->slot_size);
            if (slot)
                std::memcpy(slot, expanded, keep);
            set_length(int32_t(keep));
            std::free(expanded);
            break;
        }
        // Items too wide for a batch have no arrays, so the row points straight into the record
        // and takes this value's length as bind width. It works because such an event has one row
        // per batch: the row is inserted before the record is freed.
        if (!ei->values) {
            ei->in_place = value;
            ei->bind_width = int32_t(n);
            break;
        }
        const int32_t keep = n < ei->slot_size ? int32_t(n) : ei->slot_size;
        std::memcpy(slot, value, size_t(keep));
        set_length(keep);
        break;
    }
    default:
        break;
    }
    return nullptr;
}

epcstatus *epcfc_point_event(const uint8_t *record, int32_t length, epcfc_context *ctx)
{
    return point_row(event_of(record, ctx), record, length, ctx);
}

} // extern "C"

namespace {

// Items start at byte 32 because a point record has no handle field. The header fields read here
// are the event's epid at byte 4 and its time at bytes 8 and 12.
epcstatus *point_row(epcfc_event *e, const uint8_t *record, int32_t length, epcfc_context *ctx)
{
    if (!e)
        return missing(record, ctx);
    ctx->item_offset = 32;
    // The row counts as filled before it is decoded. If decoding then fails, the returned status
    // also keeps epcfmtdat from writing the batch with the half-filled row in it.
    const int32_t r = e->rows_filled++;
    e->epids[r] = get32(record, 4);
    const sepcttime t = {get32(record, 8), get32(record, 12)};
    if (epcstatus *st = epcfc_seconds_bind(&t, e->start_dates + size_t(r) * 12, &e->start_nanos[r], ctx))
        return st;
    // An item that was not collected takes no room in the record, so it is skipped without moving
    // the offset.
    for (epcfc_event_item *ei = e->items; ei; ei = ei->next)
        if (ei->collected)
            if (epcstatus *st = epcfc_get_item_value(ei, record, length, ctx, r))
                return st;
    // Writes the batch as soon as its last row is in: with three rows per batch, r = 2 triggers
    // the insert. The next record then starts again at row 0.
    if (r + 1 >= e->rows_per_batch) {
        epcstatus *st = epcfc_insert_point_rows(e, ctx);
        e->rows_filled = 0;
        return st;
    }
    return nullptr;
}

} // namespace

extern "C" {

// Puts the start at the head of the event's list, without a check for an equal epid and key. On
// success the handle owns data; on failure data stays with the caller, who has to free it.
epcstatus *epcfc_add_start_handle(epcfc_event *event, int32_t epid, uint32_t key, epcfc_start_data *data,
                                  epcfc_context *ctx)
{
    auto *h = static_cast<epcfc_start_handle *>(std::calloc(1, sizeof(epcfc_start_handle)));
    if (!h) {
        epcerrlog(350, int(ctx->collection_id));
        epcerrlog(239, "error creating start handle record");
        return epcst_add(nullptr, 239);
    }
    h->key = key;
    h->epid = epid;
    h->data = data;
    h->next = event->starts;
    if (event->starts)
        event->starts->prev = h;
    event->starts = h;
    return nullptr;
}

// The search runs from the newest start, so of several starts with the same epid and key the
// latest is paired first. The handle is freed here and its data passes to the caller, who must
// release it with its record.
epcfc_start_data *epcfc_take_start_handle(epcfc_event *event, int32_t epid, uint32_t key)
{
    for (epcfc_start_handle *h = event->starts; h; h = h->next)
        if (h->epid == epid && h->key == key) {
            if (h->prev)
                h->prev->next = h->next;
            else
                event->starts = h->next;
            // For a removed head, h->prev is null, so the new head gets a null prev, which is how
            // the test above recognises the head.
            if (h->next)
                h->next->prev = h->prev;
            epcfc_start_data *data = h->data;
            std::free(h);
            return data;
        }
    return nullptr;
}

// Keeps the record pointer itself, not a copy, so the record now belongs to the queue; on failure
// it remains the caller's. Ends are appended at the tail and are later written in the order they
// came.
epcstatus *epcfc_queue_end(epcfc_event *event, uint8_t *record, int32_t length, epcfc_context *ctx)
{
    auto *q = static_cast<epcfc_queued_end *>(std::calloc(1, sizeof(epcfc_queued_end)));
    if (!q)
        return fail(ctx, 234);
    q->record = record;
    q->length = length;
    if (event->ends_tail)
        event->ends_tail->next = q;
    else
        event->ends = q;
    event->ends_tail = q;
    return nullptr;
}

epcstatus *actonstart_data(const uint8_t *record, int32_t length, epcfc_context *ctx, int32_t formatted)
{
    return start_data(event_of(record, ctx), record, length, ctx, formatted);
}

} // extern "C"

namespace {

// No item is decoded yet. The record is copied, since epcfmtdat frees its own right after this
// call, and the copy waits under the handle at byte 32 until its end arrives or
// epcfc_write_unmatched writes it alone.
epcstatus *start_data(epcfc_event *e, const uint8_t *record, int32_t length, epcfc_context *ctx,
                      int32_t formatted)
{
    if (!e)
        return missing(record, ctx);
    ctx->item_offset = 36;
    auto *data = static_cast<epcfc_start_data *>(std::calloc(1, sizeof(epcfc_start_data)));
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(size_t(length)));
    if (!data || !copy) {
        std::free(data);
        std::free(copy);
        epcerrlog(350, int(ctx->collection_id));
        epcerrlog(233, "eve_hrec_ptr", "actonstart_data");
        return epcst_add(nullptr, 233);
    }
    std::memcpy(copy, record, size_t(length));
    data->epid = get32(record, 4);
    data->time = {get32(record, 8), get32(record, 12)};
    data->fac_num = get32(record, 20);
    data->eve_num = get32(record, 24);
    data->context_id = get32(record, 28);
    data->formatted = formatted;
    data->record = copy;
    data->length = length;
    epcstatus *st = epcfc_add_start_handle(e, data->epid, uint32_t(get32(record, 32)), data, ctx);
    if (st)
        free_start(data);
    return st;
}

// Removes the start-only row that an earlier call wrote for a start now paired.
epcstatus *delete_start_only_row(epcfc_event *e, const epcfc_start_data *start, int32_t epid, epcfc_context *ctx)
{
    char table[31];
    epcfc_event_table_name(e, table);
    char date[64] = "";
    if (epcstatus *st = epcfc_seconds_fmt(&start->time, "MMDDYYHH24MISS", date, sizeof date, 0, 0, ctx))
        return st;
    // Only the nanosecond part is wanted here; the bound date goes into a scratch slot and is
    // dropped, because the query uses the formatted date.
    char nano_slot[12];
    int32_t nano = 0;
    if (epcstatus *st = epcfc_seconds_bind(&start->time, nano_slot, &nano, ctx))
        return st;
    char text[EPCFC_STMT_MAX + 1];
    std::snprintf(text, sizeof text,
                  "Select rowid from %s.%s where collection_number = '%d' and epid = '%d' and TIMESTAMP_START = %s "
                  "and TIMESTAMP_NANO_START = '%d' and TIMESTAMP_END is NULL and TIMESTAMP_NANO_END is NULL",
                  ctx->schema, table, int(ctx->collection_id), int(epid), date, int(nano));
    // The table name is written into the statement text and cannot be bound, so it is checked
    // before anything is parsed. The delete below uses the same name and is covered by this check.
    if (!epcfc_plain_identifier(table))
        return epcfc_refuse_names(ctx, text);
    int rc = upiosq(ctx->lda, ctx->cursor, text, -1, 2, 0);
    if (rc != 0)
        return epcfc_db_error(ctx, 309, text, rc);
    char rowid[40] = {};
    rc = upidfn(ctx->lda, ctx->cursor, 1, rowid, sizeof rowid, UPI_STRING);
    if (rc == 0)
        rc = upiexe(ctx->lda, ctx->cursor);
    // Fetches once, so a single row is deleted even if several match. No match at all is an error
    // (342), not a silent success.
    if (rc == 0)
        rc = upifch(ctx->lda, ctx->cursor);
    if (rc == UPI_NO_DATA) {
        epcerrlog(350, int(ctx->collection_id));
        epcerrlog(342, "ROWID");
        return epcst_add(nullptr, 342);
    }
    if (rc != 0)
        return epcfc_db_error(ctx, 308, nullptr, rc);
    // The rowid comes back from the database as its own text; it is bound, not written in.
    std::snprintf(text, sizeof text, "Delete from %s.%s where rowid = :1", ctx->schema, table);
    // Reuses the cursor of the query; the rowid outlives that because the fetch put it in a local
    // buffer.
    rc = upiosq(ctx->lda, ctx->cursor, text, -1, 2, 0);
    if (rc != 0)
        return epcfc_db_error(ctx, 309, text, rc);
    rc = upibnd(ctx->lda, ctx->cursor, 1, rowid, int(strnlen(rowid, sizeof rowid)), UPI_ROWID);
    if (rc == 0)
        rc = upiexe(ctx->lda, ctx->cursor);
    if (rc != 0)
        return epcfc_db_error(ctx, 308, text, rc);
    return nullptr;
}

} // namespace

extern "C" {

epcstatus *epcfc_end_event(uint8_t *record, int32_t length, epcfc_context *ctx, int32_t formatted)
{
    return end_row(event_of(record, ctx), record, length, ctx, formatted);
}

} // extern "C"

namespace {

epcstatus *end_row(epcfc_event *e, uint8_t *record, int32_t length, epcfc_context *ctx, int32_t formatted)
{
    if (!e) {
        epcstatus *st = missing(record, ctx);
        std::free(record);
        return st;
    }
    ctx->item_offset = 36;
    const int32_t epid = get32(record, 4);
    // The start leaves the event's list here and belongs to this function, so every path from here
    // on has to free it.
    epcfc_start_data *start = epcfc_take_start_handle(e, epid, uint32_t(get32(record, 32)));
    // Both halves lie in the part already written, so their joint row is in the database and a
    // second one would duplicate it.
    if (start && formatted) {
        free_start(start);
        std::free(record);
        return nullptr;
    }
    if (!start) {
        // An end-only row exists only for an end below the format mark (formatted 1).
        if (formatted == 1) {
            std::free(record);
            return nullptr;
        }
        // An end with no start waits until the whole file is read, then gets a row of its own. The
        // record is freed here only if queueing failed.
        epcstatus *st = epcfc_queue_end(e, record, length, ctx);
        if (st)
            std::free(record);
        return st;
    }
    const int32_t r = e->rows_filled++;
    e->epids[r] = epid;
    epcstatus *st = nullptr;
    // The start was written alone by an earlier pass. That row has to go before the joint row is
    // inserted, or the same start would stand in the table twice.
    if (start->formatted)
        st = delete_start_only_row(e, start, epid, ctx);
    const sepcttime end_time = {get32(record, 8), get32(record, 12)};
    if (!st)
        st = epcfc_seconds_bind(&start->time, e->start_dates + size_t(r) * 12, &e->start_nanos[r], ctx);
    if (!st)
        st = epcfc_seconds_bind(&end_time, e->end_dates + size_t(r) * 12, &e->end_nanos[r], ctx);
    const uint8_t *from = start->record;
    int32_t from_length = start->length;
    ctx->item_offset = 36;
    for (epcfc_event_item *ei = e->items; ei && !st; ei = ei->next) {
        if (!ei->collected)
            continue;
        // The values come from two records: the start's first, then the end's from the first end
        // item on. The offset goes back to 36 just once, because from no longer equals
        // start->record afterwards. This relies on the list holding all start items before the end
        // items.
        if (ei->eite->type == FDF_EITE_END && from == start->record) {
            from = record;
            from_length = length;
            ctx->item_offset = 36;
        }
        st = epcfc_get_item_value(ei, from, from_length, ctx, r);
    }
    if (!st && r + 1 >= e->rows_per_batch) {
        st = epcfc_insert_duration_rows(e, ctx);
        e->rows_filled = 0;
    }
    // Freed only after the insert above, because values used in place still point into these two
    // records.
    std::free(record);
    free_start(start);
    return st;
}

} // namespace

extern "C" {

// Empties both lists even after an error: a status stops further inserts, while the remaining
// records and handles are still freed.
epcstatus *epcfc_write_unmatched(epcfc_event *e, epcfc_context *ctx)
{
    epcstatus *st = nullptr;
    while (e->starts) {
        epcfc_start_handle *h = e->starts;
        // The list is taken apart through next alone and prev is not kept up, so
        // epcfc_take_start_handle must not run on it until it is empty.
        e->starts = h->next;
        // A start marked formatted already has its start-only row from an earlier pass and is
        // merely released.
        if (!st && !h->data->formatted) {
            ctx->item_offset = 36;
            st = epcfc_insert_single_row(e, e->items, h->data->record, h->data->length, ctx);
        }
        free_start(h->data);
        std::free(h);
    }
    while (e->ends) {
        epcfc_queued_end *q = e->ends;
        e->ends = q->next;
        if (!st) {
            ctx->item_offset = 36;
            st = epcfc_insert_single_row(e, e->items, q->record, q->length, ctx);
        }
        std::free(q->record);
        std::free(q);
    }
    // epcfc_queue_end tests the tail to see whether the queue is empty, so it must not keep
    // pointing at a freed entry.
    e->ends_tail = nullptr;
    return st;
}

namespace {

// A start or end record of a point event, or a point record of a duration event, has no row
// its event's table can hold: the record is reported where it lies and left out, so that one
// such record does not cost the collection its other rows.
bool wrong_kind(const epcfc_event *e, const uint8_t *record, uint32_t place, bool formatted, epcfc_context *ctx)
{
    const int32_t kind = get32(record, 0);
    const int32_t eve_num = get32(record, 24);
    // Kind 30 has to go with a point event and the other kinds with a duration event. A start (27)
    // for a point event compares false with true and is refused. An unknown event passes, so that
    // the row functions can report it as missing.
    if (!e || (kind == 30) == (e->eve->type == FDF_EVE_POINT))
        return false;
    // Records below dat_done are dropped without a message, so that a repeated pass does not
    // report them again.
    if (!formatted) {
        const char *what = kind == 27 ? "start" : kind == 28 ? "end" : "point";
        const char *event_kind = e->eve->type == FDF_EVE_POINT ? "point" : "duration";
        const char *file = ctx->dat_name ? ctx->dat_name : "";
        epcerrlog(354, what, int(place), file, int(eve_num), event_kind);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "VUR-%05d: ", 354);
        epcfc_print(ctx, (prefix + std::string(epcerrlog_text(354))).c_str());
    }
    return true;
}

} // namespace

// Reads from the file's current position up to size, then writes the partly filled batches and
// whatever stayed unpaired. The first status other than null ends the reading and suppresses the
// final inserts.
epcstatus *epcfmtdat(sepcffile *dat, epcfc_context *ctx, uint32_t format_mark, uint32_t size)
{
    uint32_t offset = uint32_t(epciooffset(dat));
    epcstatus *st = nullptr;
    ctx->in_data_pass = 1;
    while (!st && offset < size) {
        // Rows of records below dat_done are in the database; start-only and end-only rows
        // only for records below the format mark (dat_mark).
        const bool formatted = offset < ctx->dat_done;
        // With dat_mark 1000 and dat_done 5000, an end at 800 is passed on as 1, one at 3000 as 2
        // and one at 6000 as 0. Only the first has an end-only row if its start is missing; the
        // second is known only to have its joint row.
        const int32_t written = offset < ctx->dat_mark ? 1 : 2;
        void *rec = epcdcfread(dat);
        // The end of the data or a null record leaves the loop without a status, so the rows
        // gathered so far are still written below.
        if (!rec || rec == EPC_END)
            break;
        ctx->dat_progress = uint32_t(epciooffset(dat));
        auto *record = static_cast<uint8_t *>(rec);
        const int32_t length = epcdcf_last_length();
        const int32_t kind = length >= 4 ? get32(record, 0) : 0;
        // A point record has a 32-byte header, the others 36 bytes because of the handle. A record
        // under 4 bytes gets 0 and is dropped, as is one shorter than its header, so the row
        // functions can read the header unchecked.
        const int32_t header = length >= 4 ? kind == 30 ? 32 : 36 : 0;
        epcfc_event *e = header != 0 && length >= header && (kind == 27 || kind == 28 || kind == 30)
                             ? event_of(record, ctx)
                             : nullptr;
        if (length < header || header == 0) {
            std::free(rec);
        } else if (wrong_kind(e, record, offset, formatted, ctx)) {
            std::free(rec);
        } else {
            switch (kind) {
            case 27:
                // Starts are kept even below dat_done, since their end may lie beyond it. The flag
                // tests dat_mark instead, because only starts below that mark were written alone.
                st = start_data(e, record, length, ctx, offset < ctx->dat_mark);
                std::free(rec);
                break;
            case 28:
                // The record is not freed here, unlike in the other cases, because end_row takes
                // it over.
                st = end_row(e, record, length, ctx, formatted ? written : 0);
                break;
            case 30:
                if (!formatted)
                    st = point_row(e, record, length, ctx);
                std::free(rec);
                break;
            default:
                std::free(rec);
                break;
            }
        }
        offset = uint32_t(epciooffset(dat));
        if (!st && ctx->progress && size > format_mark) {
            // Progress is measured from the format mark: with mark 1000, size 3000 and offset 2000
            // it is 1000 * 100 / 2000 + 1 = 51. A nonzero answer from the callback ends the pass
            // with 351.
            const int32_t pct = int32_t(uint32_t(offset - format_mark) * 100u / uint32_t(size - format_mark)) + 1;
            if (ctx->progress(nullptr, pct) != 0)
                st = epcst_add(nullptr, 351);
        }
    }
    ctx->final_phase = 1;
    // Unpaired starts and ends can be written only now, since any later record might still have
    // completed a pair.
    for (epcfc_facility *f = ctx->tree->facilities; f && !st; f = f->next)
        for (epcfc_event *e = f->events; e && !st; e = e->next) {
            if (e->rows_filled > 0) {
                st = e->eve->type == FDF_EVE ? epcfc_insert_duration_rows(e, ctx) : epcfc_insert_point_rows(e, ctx);
                e->rows_filled = 0;
            }
            if (!st)
                st = epcfc_write_unmatched(e, ctx);
        }
    return st;
}

} // extern "C"
