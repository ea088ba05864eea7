// Event rows into their tables: complete rows in array inserts of a whole batch (the text is
// built once per event and kept), start-only and end-only rows one at a time. Every value
// from a record is a bind value; only the formatter's own numbers stand in the texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "epcfc.h"

namespace {

// Turns an event's filled buffers, or one lone record, into an insert statement, binds the values
// and runs it on the context's shared cursor. insert_rows does this for the point or duration rows
// of a batch, epcfc_insert_single_row for a start without its end or an end without its start.
// Both finish in count_rows, which may call epcfc_commit; in the data pass that comes back into
// the batch inserts for events with waiting rows, and ctx->committing stops it from nesting
// further. Text and binds come from separate walks over the items, so their order must agree.
const char *const kMask = "MMDDYYHH24MISS";
const int16_t kNullIndicator = -1;

// Copies the bytes instead of casting the pointer, so a field may lie at any alignment in the
// record.
int32_t get32(const uint8_t *record, int32_t at)
{
    int32_t v;
    std::memcpy(&v, record + at, 4);
    return v;
}

// Leaves the value list open after the collection id; callers append values that each end in a
// comma and turn the last comma into the closing parenthesis.
std::string insert_head(const epcfc_event *e, const epcfc_context *ctx)
{
    char table[31];
    epcfc_event_table_name(e, table);
    return std::string("Insert into ") + ctx->schema + "." + table + " values (" + std::to_string(ctx->collection_id) +
           ",";
}

// Commits when the statements since the last commit pass the interval; a failure of this
// commit is not reported (the final commit reports its own).
void count_rows(epcfc_context *ctx, int32_t rows)
{
    // With an interval of 2500, a count of 2490 and a batch of 20 rows make 2510 and commit;
    // exactly 2500 does not. The count is cleared before the commit, so rows inserted by the
    // commit itself count towards the next interval.
    ctx->since_commit += rows;
    if (ctx->since_commit > ctx->commit_interval && !ctx->committing && !ctx->final_phase) {
        ctx->since_commit = 0;
        epcfc_commit(ctx, 0);
    }
}

epcstatus *execute(epcfc_event *e, const char *text, int32_t rows, epcfc_context *ctx)
{
    // Must match how insert_rows bound the values: singly for one row per batch, as arrays
    // otherwise.
    const int rc = e->rows_per_batch == 1 ? upiexe(ctx->lda, ctx->cursor) : upiexn(ctx->lda, ctx->cursor, rows, 0);
    if (rc != 0)
        return epcfc_db_error(ctx, 308, text, rc);
    // The batch is in: a commit that follows must not insert it again.
    e->rows_filled = 0;
    // rows was passed by value, so it still holds the batch's size although rows_filled is now 0.
    count_rows(ctx, rows);
    return nullptr;
}

// The text is built at the first call and kept in the event, so one event must stay with one of
// the two forms, and its collected flags must not change afterwards.
epcstatus *insert_rows(epcfc_event *e, epcfc_context *ctx, bool duration)
{
    if (!e->insert_text) {
        std::string text = insert_head(e, ctx);
        text += duration ? ":1,to_date(:2,'" + std::string(kMask) + "'),:3,to_date(:4,'" + kMask + "'),:5,"
                         : ":1,to_date(:2,'" + std::string(kMask) + "'),:3,";
        int n = duration ? 6 : 4;
        // Items are numbered after the fixed binds, from 4 for a point and from 6 for a duration.
        // A point with three items, the second not collected, ends in ":4,NULL,:5)".
        for (epcfc_event_item *ei = e->items; ei; ei = ei->next)
            text += ei->collected ? ":" + std::to_string(n++) + "," : std::string("NULL,");
        // The fixed part already ends in a comma, so this holds for an event without items too.
        text.back() = ')';
        e->insert_text = static_cast<char *>(std::malloc(text.size() + 1));
        if (!e->insert_text) {
            epcerrlog(350, int(ctx->collection_id));
            epcerrlog(233, "insert_text", "epcfc_insert_point_rows");
            return epcst_add(nullptr, 233);
        }
        std::memcpy(e->insert_text, text.c_str(), text.size() + 1);
    }
    const char *text = e->insert_text;
    char table[31];
    epcfc_event_table_name(e, table);
    if (!epcfc_plain_identifier(table))
        return epcfc_refuse_names(ctx, text);
    int rc = upiosq(ctx->lda, ctx->cursor, text, -1, 2, 0);
    if (rc != 0)
        return epcfc_db_error(ctx, 309, text, rc);
    std::vector<upi_column_descriptor> columns;
    std::vector<std::vector<uint16_t>> fixed;
    auto add = [&](void *data, int32_t width, int16_t type, uint16_t *lengths) {
        upi_column_descriptor d = {};
        d.data = data;
        d.element_width = width;
        d.type = type;
        d.lengths = lengths;
        columns.push_back(d);
    };
    // The columns follow the placeholder numbers. An uncollected item stands as NULL in the text
    // and must add no column, or later values would shift by one.
    add(e->epids, 4, UPI_INTEGER, nullptr);
    add(e->start_dates, 12, UPI_VARCHAR2, nullptr);
    add(e->start_nanos, 4, UPI_INTEGER, nullptr);
    if (duration) {
        add(e->end_dates, 12, UPI_VARCHAR2, nullptr);
        add(e->end_nanos, 4, UPI_INTEGER, nullptr);
    }
    const bool single = e->rows_per_batch == 1;
    for (epcfc_event_item *ei = e->items; ei; ei = ei->next) {
        if (!ei->collected)
            continue;
        const int16_t type = int16_t(ei->bind_type);
        if (!ei->values) {
            // A value too large for a buffer is bound where it lies in the record.
            add(const_cast<uint8_t *>(ei->in_place), ei->in_place ? ei->bind_width : 0, type, nullptr);
            continue;
        }
        // Integers and floats have a fixed width; other types carry a length for each row.
        add(ei->values, ei->slot_size, type, type == UPI_INTEGER || type == UPI_FLOAT ? nullptr : ei->lengths);
    }
    if (single) {
        for (size_t i = 0; i < columns.size() && rc == 0; ++i) {
            const upi_column_descriptor &d = columns[i];
            const int length = d.lengths ? d.lengths[0] : d.element_width;
            rc = upibnd(ctx->lda, ctx->cursor, int(i + 1), d.data, length, d.type,
                        d.data ? nullptr : &kNullIndicator);
        }
    } else {
        rc = upiab1(ctx->lda, ctx->cursor, int(columns.size()), columns.data());
    }
    if (rc != 0)
        return epcfc_db_error(ctx, 308, nullptr, rc);
    return execute(e, text, e->rows_filled, ctx);
}

} // namespace

extern "C" {

epcstatus *epcfc_insert_point_rows(epcfc_event *event, epcfc_context *ctx)
{
    return insert_rows(event, ctx, false);
}

epcstatus *epcfc_insert_duration_rows(epcfc_event *event, epcfc_context *ctx)
{
    return insert_rows(event, ctx, true);
}

// Writes one row at once, without the event's kept text. Values go into slot 0 of the items'
// buffers, so no batch row may be waiting there, and the record must stay in place until the
// execution because large values are bound inside it.
epcstatus *epcfc_insert_single_row(epcfc_event *e, epcfc_event_item *items, const uint8_t *record, int32_t length,
                                   epcfc_context *ctx)
{
    ctx->item_offset = 36;
    const bool start = get32(record, 0) == 27;
    std::string text = insert_head(e, ctx) + std::to_string(get32(record, 4)) + ",";
    char times[EPCFC_STMT_MAX + 1] = "";
    const sepcttime t = {get32(record, 8), get32(record, 12)};
    // An end-only row has NULL for the start's date and nanoseconds; a start-only row gets its two
    // NULLs after the time instead.
    if (!start)
        std::strcat(times, "NULL,NULL,");
    if (epcstatus *st = epcfc_seconds_fmt(&t, kMask, times, sizeof times, 1, 1, ctx))
        return st;
    if (start)
        std::strcat(times, "NULL,NULL,");
    text += times;
    std::vector<epcfc_event_item *> bound;
    bool ends = false;
    for (epcfc_event_item *ei = items; ei; ei = ei->next)
        ends = ends || ei->eite->type == FDF_EITE_END;
    if (!start && !ends) {
        epcerrlog(350, int(ctx->collection_id));
        epcerrlog(232);
        return epcst_add(nullptr, 232);
    }
    bool past_end = false;
    int n = 1;
    for (epcfc_event_item *ei = items; ei; ei = ei->next) {
        past_end = past_end || ei->eite->type == FDF_EITE_END;
        // For three collected items, the last of type FDF_EITE_END, a start gives ":1,:2,NULL)"
        // and an end gives "NULL,NULL,:1)". For an end, every item from the first FDF_EITE_END on
        // is wanted.
        const bool wanted = start ? ei->eite->type != FDF_EITE_END : past_end;
        if (wanted && ei->collected) {
            if (epcstatus *st = epcfc_get_item_value(ei, record, length, ctx, 0))
                return st;
            text += ":" + std::to_string(n++) + ",";
            bound.push_back(ei);
        } else {
            text += "NULL,";
        }
    }
    text.back() = ')';
    char table[31];
    epcfc_event_table_name(e, table);
    if (!epcfc_plain_identifier(table))
        return epcfc_refuse_names(ctx, text.c_str());
    int rc = upiosq(ctx->lda, ctx->cursor, text.c_str(), -1, 2, 0);
    if (rc != 0)
        return epcfc_db_error(ctx, 309, text.c_str(), rc);
    for (size_t i = 0; i < bound.size() && rc == 0; ++i) {
        epcfc_event_item *ei = bound[i];
        const void *value = ei->values ? static_cast<const void *>(ei->values) : ei->in_place;
        // The length comes from the bind type or from row 0, since only slot 0 was filled.
        int len = ei->values ? (ei->bind_type == UPI_INTEGER ? 4 : ei->bind_type == UPI_FLOAT ? 8 : ei->lengths[0])
                             : ei->bind_width;
        rc = upibnd(ctx->lda, ctx->cursor, int(i + 1), value, value ? len : 0, ei->bind_type,
                    value ? nullptr : &kNullIndicator);
    }
    if (rc != 0)
        return epcfc_db_error(ctx, 308, nullptr, rc);
    rc = upiexe(ctx->lda, ctx->cursor);
    if (rc != 0)
        return epcfc_db_error(ctx, 308, text.c_str(), rc);
    count_rows(ctx, 1);
    return nullptr;
}

} // extern "C"
