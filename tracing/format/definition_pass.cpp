// The formatter's first pass over the collection definition file: the definition tree
// (facilities with their events, items and event items) is rebuilt from the whole file, and
// the collection, process and registration rows are written for records past the format
// mark. Also the date texts that every statement of the formatter writes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "epcfc.h"

namespace {

// The order is month, day, year, hours, minutes and seconds. It must stay the same as the order in
// which epcfc_date_text and epcfc_seconds_bind write their digit pairs, or the database would read
// the digits into the wrong parts.
const char *const kMask = "MMDDYYHH24MISS";

// Keeps the address of a process row while epcfmtcdf runs, so that the process's end record can
// update that row directly. The text stays empty for a record that was already formatted. Twenty
// bytes hold the eighteen characters written by epcfc_rowid_text and the terminator.
struct ProcessRowid {
    int32_t epid;
    char rowid[20];
};

// Logs the collection first (350), then what could not be had and in which function (233). The
// returned status carries 233, so callers can return it as it is.
epcstatus *no_memory(epcfc_context *ctx, const char *what, const char *where)
{
    epcerrlog(350, int(ctx->collection_id));
    epcerrlog(233, what, where);
    return epcst_add(nullptr, 233);
}

epctdate to_date(const epcdate &d, int32_t fraction)
{
    epctdate t;
    t.date = d;
    t.fraction = fraction;
    return t;
}

// Turns an offset from the collection's base time into a calendar date. Until a collection record
// has been read there is no base, and the offset is added to a zeroed date. On false, the callers
// leave *out unread.
bool convert(const sepcttime *time, epctdate *out, epcfc_context *ctx)
{
    const epccdf_col *col = ctx->tree->col;
    epctdate base = {};
    int32_t units = 1000;
    if (col) {
        base = to_date(col->base_time, col->base_fraction);
        // Units are the parts of a second in which fractions count. A record with zero or a
        // negative value falls back to 1000, and epcfc_seconds_bind applies the same rule; the two
        // must agree or its fraction would not belong to the date worked out here.
        units = col->units > 0 ? col->units : 1000;
    }
    const epcinterval interval = {time->seconds, time->millis};
    return epct_add_seconds(out, &base, &interval, units, nullptr) == 0;
}

// The text of one name field of a record: at most its field's length, never past it.
std::string field(const char *chars, size_t size)
{
    // A name that fills its whole field has no terminator, so the length is bounded by the field
    // size and not found with strlen.
    return std::string(chars, strnlen(chars, size));
}

} // namespace

extern "C" {

// Appends to the text already in buffer, which must therefore be a terminated string on entry. For
// 2 March 1997, 14:05:09 with fraction 250 and both flags set, it adds "
// to_date('030297140509','MMDDYYHH24MISS'),250,". The fraction is a separate value after the date,
// because the mask stops at seconds.
void epcfc_date_text(const epctdate *date, const char *mask, char *buffer, int32_t room, int32_t with_nano,
                     int32_t with_comma)
{
    // room counts the whole buffer, including what is already used. A full buffer is left as it
    // is, and a text that does not fit is cut at the end with its terminator kept; the caller is
    // not told of either.
    const size_t used = std::strlen(buffer);
    if (room <= 0 || used >= size_t(room))
        return;
    std::string s = " to_date(";
    char digits[64];
    std::snprintf(digits, sizeof digits, "'%02d%02d%02d%02d%02d%02d','%s')", date->date.month, date->date.day,
                  date->date.year % 100, date->date.hour, date->date.minute, date->date.second, mask);
    s += digits;
    if (with_nano) {
        std::snprintf(digits, sizeof digits, ",%d", int(date->fraction));
        s += digits;
    }
    if (with_comma)
        s += ",";
    std::snprintf(buffer + used, size_t(room) - used, "%s", s.c_str());
}

// Appends the date of an offset to a statement under construction and returns null on success. If
// the date cannot be worked out, the buffer is unchanged and the status must be returned before
// the statement is run.
epcstatus *epcfc_seconds_fmt(const sepcttime *time, const char *mask, char *buffer, int32_t room,
                             int32_t with_nano, int32_t with_comma, epcfc_context *ctx)
{
    epctdate d;
    if (!convert(time, &d, ctx))
        return no_memory(ctx, "time_ptr", "epcfc_seconds_fmt");
    epcfc_date_text(&d, mask, buffer, room, with_nano, with_comma);
    return nullptr;
}

epcstatus *epcfc_seconds_bind(const sepcttime *time, char *date_slot, int32_t *nano_slot, epcfc_context *ctx)
{
    // Every row of a batch passes here, and most share their second with the row before: the
    // date is worked out once a second, the fraction carrying into the second as in
    // epct_add_seconds.
    const epccdf_col *col = ctx->tree->col;
    const int32_t units = col && col->units > 0 ? col->units : 1000;
    // With 1000 units, a base fraction of 700 and an offset of 12 seconds and 450 parts, the sum
    // is 1150: the row falls in second 13 with fraction 150. One carry is enough as long as both
    // parts are below units.
    const int32_t fraction = time->millis + (col ? col->base_fraction : 0);
    const int64_t second = int64_t(time->seconds) + (fraction >= units ? 1 : 0);
    // The key is the offset in seconds after the carry, not the calendar second. Without the
    // carry, two rows on either side of a second's end could share the wrong digits.
    if (!ctx->dated || ctx->dated_second != second) {
        epctdate d;
        if (!convert(time, &d, ctx))
            return no_memory(ctx, "time_ptr", "epcfc_seconds_fmt");
        // Two digits each, written by hand.
        const int parts[6] = {d.date.month, d.date.day, d.date.year, d.date.hour, d.date.minute, d.date.second};
        for (int i = 0; i < 6; ++i) {
            // The second remainder keeps the value between 0 and 99 even for a negative part, so
            // both characters are digits: 1997 gives 97, and -3 gives 97 as well.
            const int v = ((parts[i] % 100) + 100) % 100;
            ctx->dated_digits[2 * i] = char('0' + v / 10);
            ctx->dated_digits[2 * i + 1] = char('0' + v % 10);
        }
        // Set only after the conversion succeeded and the digits are complete, so a failed
        // conversion does not leave a half-filled entry marked as usable.
        ctx->dated = 1;
        ctx->dated_second = second;
    }
    // The slot receives the bare digits with no terminator, so it must have room for the whole
    // array and be bound by length.
    std::memcpy(date_slot, ctx->dated_digits, sizeof ctx->dated_digits);
    *nano_slot = fraction >= units ? fraction - units : fraction;
    return nullptr;
}

// Writes block, row and file in hexadecimal, in that order: block 0x1A2, row 3 and file 5 give
// "000001A2.0003.0005". The buffer must hold 20 bytes. The parts are copied out with memcpy
// because cda is a plain byte array with no promised alignment.
void epcfc_rowid_text(char *buffer, const uint8_t *cda)
{
    uint16_t file, row;
    uint32_t block;
    std::memcpy(&file, cda + 24, 2);
    std::memcpy(&block, cda + 28, 4);
    std::memcpy(&row, cda + 32, 2);
    // Three zero parts mean that no address was given. The empty text is what find_collection and
    // epcfc_update_process_end test for before they fall back to searching by other columns.
    if (file == 0 && block == 0 && row == 0)
        buffer[0] = '\0';
    else
        std::snprintf(buffer, 20, "%08lX.%04hX.%04hX", static_cast<unsigned long>(block), row, file);
}

// The newest facility stands first in the list, so if a number is defined twice, the later
// definition is the one found, and events and items read after it are attached there. Null when
// the number is unknown.
epcfc_facility *epcfc_find_facility(epcfc_context *ctx, int32_t fac_num)
{
    for (epcfc_facility *f = ctx->tree->facilities; f; f = f->next)
        if (f->fac->fac_num == fac_num)
            return f;
    return nullptr;
}

// Puts the event at the end of its facility's list, which keeps file order. The facility must have
// been read before; otherwise the status carries 228, nothing is linked and the caller still owns
// the event.
epcstatus *epcfc_add_event(epcfc_event *event, epcfc_context *ctx)
{
    epcfc_facility *f = epcfc_find_facility(ctx, event->eve->fac_num);
    if (!f) {
        epcerrlog(350, int(ctx->collection_id));
        epcerrlog(228, int(event->eve->fac_num));
        return epcst_add(nullptr, 228);
    }
    event->facility = f->fac;
    epcfc_event **at = &f->events;
    while (*at)
        at = &(*at)->next;
    *at = event;
    return nullptr;
}

// Works as epcfc_add_event does, on the facility's item list: file order is kept, and on an
// unknown facility the item stays with the caller.
epcstatus *epcfc_add_item(epcfc_item *item, epcfc_context *ctx)
{
    epcfc_facility *f = epcfc_find_facility(ctx, item->item->fac_num);
    if (!f) {
        epcerrlog(350, int(ctx->collection_id));
        epcerrlog(228, int(item->item->fac_num));
        return epcst_add(nullptr, 228);
    }
    item->facility = f->fac;
    epcfc_item **at = &f->items;
    while (*at)
        at = &(*at)->next;
    *at = item;
    return nullptr;
}

// Needs both the facility and the event to be in the tree already, so the file must define them
// first: 228 reports a missing facility, 229 a missing event. On either, nothing is linked and the
// caller keeps the event item.
epcstatus *epcfc_add_event_item(epcfc_event_item *eitem, epcfc_context *ctx)
{
    const epcfdf_eite *r = eitem->eite;
    epcfc_facility *f = epcfc_find_facility(ctx, r->fac_num);
    if (!f) {
        epcerrlog(350, int(ctx->collection_id));
        epcerrlog(228, int(r->fac_num));
        return epcst_add(nullptr, 228);
    }
    epcfc_event *event = f->events;
    while (event && event->eve->eve_num != r->eve_num)
        event = event->next;
    if (!event) {
        epcerrlog(350, int(ctx->collection_id));
        epcerrlog(229, int(r->eve_num));
        return epcst_add(nullptr, 229);
    }
    // This points to the tree node, whereas the facility of an event or an item points to the
    // record inside the node.
    eitem->facility = f;
    epcfc_event_item **at = &event->items;
    while (*at)
        at = &(*at)->next;
    *at = eitem;
    // The same bits with which the runtime chose the values it wrote into the record. A
    // facility without item flags (a damaged file) records no item values.
    eitem->collected = 0;
    // Items 129 to 135 take bits 0 to 6 of the resource mask, and items 136 to 149 take bits 0 to
    // 13 of the other mask; item 131, for example, is collected when bit 2 is set. Other items
    // follow the event's fac_items setting. Flags must precede the event items in the file, since
    // the answer is worked out once, here.
    if (f->item_flags && r->eve_num >= 0 && r->eve_num <= 256) {
        const epcfdf_itemflag &flag = f->item_flags->entry[r->eve_num];
        const int32_t n = r->ite_num;
        if (n >= 129 && n <= 135)
            eitem->collected = (flag.resource_mask >> (n - 129)) & 1;
        else if (n >= 136 && n <= 149)
            eitem->collected = (flag.cf_mask >> (n - 136)) & 1;
        else
            eitem->collected = flag.fac_items == 1;
    }
    return nullptr;
}

namespace {

// The rowid text of the row the cursor's last statement inserted; empty when the database
// gives no address.
void inserted_rowid(epcfc_context *ctx, char *rowid)
{
    // These twelve bytes span the three address parts. They are cleared first so that an address
    // left by an earlier insert cannot be taken for the new row's.
    std::memset(ctx->cda + 24, 0, 12);
    upi_last_rowid(ctx->lda, ctx->cursor, reinterpret_cast<uint16_t *>(ctx->cda + 24),
                   reinterpret_cast<uint32_t *>(ctx->cda + 28), reinterpret_cast<uint16_t *>(ctx->cda + 32));
    epcfc_rowid_text(rowid, ctx->cda);
}

} // namespace

// The statement is put together in the order of the table's columns, as it names none: new id,
// name, start, end, scheduler and units. The id is drawn by the database, so the caller must
// follow with epcfc_select_collection_id to learn it.
epcstatus *epcfc_insert_collection(epcfc_context *ctx, char *rowid)
{
    const epccdf_col *col = ctx->tree->col;
    char text[EPCFC_STMT_MAX + 1];
    std::snprintf(text, sizeof text, "Insert into %s.vur_collection values (%s.vur_collection_id.nextval, :1,",
                  ctx->schema, ctx->schema);
    const epctdate start = to_date(col->ns_time, col->ns_fraction);
    epcfc_date_text(&start, kMask, text, sizeof text, 0, 1);
    // A collection whose definition record has no end time yet gets NULL in that column instead of
    // a date made of zeros.
    if (epct_is_zero(&col->e_time)) {
        std::strncat(text, " NULL,", sizeof text - std::strlen(text) - 1);
    } else {
        const epctdate end = to_date(col->e_time, col->e_fraction);
        epcfc_date_text(&end, kMask, text, sizeof text, 0, 1);
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, " :2, %d)", int(col->units));
    std::strncat(text, tail, sizeof text - std::strlen(text) - 1);
    const std::string name = field(col->col_name, sizeof col->col_name);
    const std::string by = field(col->sched_by, sizeof col->sched_by);
    // The binds point into name and by, which must stay alive until the statement has run. Binding
    // also lets the names contain quotes.
    const epcfc_bind binds[] = {{name.c_str(), int32_t(name.size()), UPI_VARCHAR2},
                                {by.c_str(), int32_t(by.size()), UPI_VARCHAR2}};
    if (epcstatus *st = epcfc_exec_stmt_binds(text, binds, 2, ctx))
        return st;
    inserted_rowid(ctx, rowid);
    return nullptr;
}

namespace {

// The collection's id: by the address of the row this run inserted when the database gave
// one, else by its name and start time. A collection formatted again has one row per
// formatting under the same name and start time; the newest is the one the files' format
// marks were last written for, so the rows of a later run join it. 1 found, 0 not, *st on a
// failure.
int32_t find_collection(epcfc_context *ctx, const char *rowid, epcstatus **st)
{
    const epccdf_col *col = ctx->tree->col;
    char text[EPCFC_STMT_MAX + 1];
    const std::string name = field(col->col_name, sizeof col->col_name);
    const epcfc_bind bind = {name.c_str(), int32_t(name.size()), UPI_VARCHAR2};
    // The search by address has no placeholder, so the count stays 0 and the prepared name is not
    // bound; only the search by name sets it to 1.
    int32_t binds = 0;
    if (rowid && *rowid) {
        std::snprintf(text, sizeof text, "Select collection_id from %s.vur_collection where rowid = '%s'",
                      ctx->schema, rowid);
    } else {
        std::snprintf(text, sizeof text,
                      "Select collection_id from %s.vur_collection where collection_name = :1 and start_time =",
                      ctx->schema);
        const epctdate start = to_date(col->ns_time, col->ns_fraction);
        epcfc_date_text(&start, kMask, text, sizeof text, 0, 0);
        std::strncat(text, " order by collection_id desc", sizeof text - std::strlen(text) - 1);
        binds = 1;
    }
    int32_t id = 0;
    if (!epcfc_query_int(ctx, text, &bind, binds, &id, st))
        return 0;
    ctx->collection_id = id;
    return 1;
}

} // namespace

// Sets ctx->collection_id, which the process and registration rows written afterwards use. Finding
// no row is an error here (342, with the collection's name), unlike in find_collection, where it
// is an ordinary answer.
epcstatus *epcfc_select_collection_id(epcfc_context *ctx, const char *rowid)
{
    epcstatus *st = nullptr;
    if (find_collection(ctx, rowid, &st))
        return nullptr;
    if (st)
        return st;
    const epccdf_col *col = ctx->tree->col;
    epcerrlog(342, field(col->col_name, sizeof col->col_name).c_str());
    return epcst_add(nullptr, 342);
}

// The four names are bound, while the ids and the start time stand in the text. The last two
// columns are the end time and its fraction, filled in by epcfc_update_process_end. On success
// rowid receives the row's address, or an empty text.
epcstatus *epcfc_insert_process(const epccdf_process *p, char *rowid, epcfc_context *ctx)
{
    char text[EPCFC_STMT_MAX + 1];
    std::snprintf(text, sizeof text, "Insert into %s.vur_process values (%d, %d, :1, :2, :3, :4,", ctx->schema,
                  int(ctx->collection_id), int(p->epid));
    const sepcttime t = {p->seconds, p->millis};
    if (epcstatus *st = epcfc_seconds_fmt(&t, kMask, text, sizeof text, 1, 0, ctx))
        return st;
    std::strncat(text, ", NULL, NULL)", sizeof text - std::strlen(text) - 1);
    const std::string user = field(p->username, sizeof p->username);
    const std::string computer = field(p->computer, sizeof p->computer);
    const std::string os = field(p->os_ver, sizeof p->os_ver);
    const std::string node = field(p->nodename, sizeof p->nodename);
    const epcfc_bind binds[] = {{user.c_str(), int32_t(user.size()), UPI_VARCHAR2},
                                {computer.c_str(), int32_t(computer.size()), UPI_VARCHAR2},
                                {os.c_str(), int32_t(os.size()), UPI_VARCHAR2},
                                {node.c_str(), int32_t(node.size()), UPI_VARCHAR2}};
    if (epcstatus *st = epcfc_exec_stmt_binds(text, binds, 4, ctx))
        return st;
    inserted_rowid(ctx, rowid);
    return nullptr;
}

// Sets the end time on the row that epcfc_insert_process wrote. The date text ends with a comma
// because the fraction column follows it in the same set clause.
epcstatus *epcfc_update_process_end(const epccdf_process_end *end, const char *rowid, epcfc_context *ctx)
{
    char text[EPCFC_STMT_MAX + 1];
    std::snprintf(text, sizeof text, "update %s.vur_process set end_time=", ctx->schema);
    const sepcttime t = {end->seconds, end->millis};
    epctdate d;
    if (!convert(&t, &d, ctx))
        return no_memory(ctx, "time_ptr", "epcfc_seconds_fmt");
    epcfc_date_text(&d, kMask, text, sizeof text, 0, 1);
    char tail[160];
    // Without an address, which is the case for a process row written by an earlier run, the
    // process id and the collection id pick the row.
    if (rowid && *rowid)
        std::snprintf(tail, sizeof tail, " end_time_nano=%d where rowid = '%s'", int(d.fraction), rowid);
    else
        std::snprintf(tail, sizeof tail, " end_time_nano=%d where epid = '%d' and collection_id = '%d'",
                      int(d.fraction), int(end->epid), int(ctx->collection_id));
    std::strncat(text, tail, sizeof text - std::strlen(text) - 1);
    return epcfc_exec_stmt(text, ctx);
}

// Runs parse, bind and execute itself because its placeholders have names. A parse failure is
// reported as 309 with the text, a bind or execute failure as 308. Both strings must outlive
// upiexe, since the binds refer to their memory.
epcstatus *epcfc_insert_registration(const epccdf_fac_regid *r, epcfc_context *ctx)
{
    char text[EPCFC_STMT_MAX + 1];
    std::snprintf(text, sizeof text, "Insert into %s.vur_facility_registration values (%d, %d,", ctx->schema,
                  int(ctx->collection_id), int(r->epid));
    const sepcttime t = {r->seconds, r->millis};
    if (epcstatus *st = epcfc_seconds_fmt(&t, kMask, text, sizeof text, 1, 1, ctx))
        return st;
    char tail[64];
    std::snprintf(tail, sizeof tail, " :fac_regid, %d, %d, :fac_ver)", int(r->vendor), int(r->fac_num));
    std::strncat(text, tail, sizeof text - std::strlen(text) - 1);
    const std::string regid = field(r->regid, sizeof r->regid);
    const std::string ver = field(r->fac_ver, sizeof r->fac_ver);
    int rc = upiosq(ctx->lda, ctx->cursor, text, -1, 2, 0);
    if (rc != 0)
        return epcfc_db_error(ctx, 309, text, rc);
    rc = upibrv(ctx->lda, ctx->cursor, ":fac_regid", -1, regid.c_str(), int(regid.size()), UPI_VARCHAR2);
    if (rc == 0)
        rc = upibrv(ctx->lda, ctx->cursor, ":fac_ver", -1, ver.c_str(), int(ver.size()), UPI_VARCHAR2);
    if (rc != 0)
        return epcfc_db_error(ctx, 308, nullptr, rc);
    rc = upiexe(ctx->lda, ctx->cursor);
    if (rc != 0)
        return epcfc_db_error(ctx, 308, text, rc);
    return nullptr;
}

// Adds one definition record to the tree. With *kept set to 1 the tree points into rec, and the
// caller must not free it; with 0 the record still belongs to the caller. This holds on errors
// too, where the new node is freed before returning.
epcstatus *epcfc_tree_record(void *rec, epcfc_context *ctx, int32_t *kept)
{
    epcstatus *st = nullptr;
    bool keep = false;
    switch (*static_cast<int32_t *>(rec)) {
    case FDF_FAC: {
        auto *f = static_cast<epcfc_facility *>(std::calloc(1, sizeof(epcfc_facility)));
        if (!f) {
            st = no_memory(ctx, "fac_ptr", "epcfmtcdf");
            break;
        }
        f->fac = static_cast<epcfdf_fac *>(rec);
        keep = true;
        f->next = ctx->tree->facilities;
        ctx->tree->facilities = f;
        break;
    }
    case FDF_ITEMFLAGS: {
        auto *flags = static_cast<epcfdf_itemflags *>(rec);
        epcfc_facility *f = epcfc_find_facility(ctx, flags->fac_num);
        if (!f) {
            epcerrlog(350, int(ctx->collection_id));
            epcerrlog(228, int(flags->fac_num));
            st = epcst_add(nullptr, 228);
            break;
        }
        // A facility holds one set of flags; a repeated record replaces the earlier one, which is
        // freed here as nothing else will refer to it.
        std::free(f->item_flags);
        f->item_flags = flags;
        keep = true;
        break;
    }
    case FDF_EVE:
    case FDF_EVE_POINT: {
        auto *e = static_cast<epcfc_event *>(std::calloc(1, sizeof(epcfc_event)));
        if (!e) {
            st = no_memory(ctx, "eve_ptr", "epcfmtcdf");
            break;
        }
        e->eve = static_cast<epcfdf_eve *>(rec);
        st = epcfc_add_event(e, ctx);
        if (st) {
            std::free(e);
            break;
        }
        keep = true;
        break;
    }
    case FDF_ITEM: {
        auto *i = static_cast<epcfc_item *>(std::calloc(1, sizeof(epcfc_item)));
        if (!i) {
            st = no_memory(ctx, "ite_ptr", "vur__FMT_actoncdf");
            break;
        }
        i->item = static_cast<epcfdf_item *>(rec);
        st = epcfc_add_item(i, ctx);
        if (st) {
            std::free(i);
            break;
        }
        keep = true;
        break;
    }
    case FDF_EITE_POINT:
    case FDF_EITE_START:
    case FDF_EITE_END: {
        auto *ei = static_cast<epcfc_event_item *>(std::calloc(1, sizeof(epcfc_event_item)));
        if (!ei) {
            st = no_memory(ctx, "eite_ptr", "vur__FMT_actoncdf");
            break;
        }
        ei->eite = static_cast<epcfdf_eite *>(rec);
        st = epcfc_add_event_item(ei, ctx);
        if (st) {
            std::free(ei);
            break;
        }
        keep = true;
        break;
    }
    default:
        break;
    }
    *kept = keep;
    return st;
}

epcstatus *epcfmtcdf(sepcffile *cdf, epcfc_context *ctx, uint32_t format_mark, uint32_t size)
{
    ctx->tree->facilities = nullptr;
    std::vector<ProcessRowid> rowids;
    uint32_t mark = format_mark;
    epcstatus *st = nullptr;
    while (!st) {
        const uint32_t before = uint32_t(epciooffset(cdf));
        // A record counts as formatted when it starts before the mark. With a mark of 4096, a
        // record at 2048 still goes into the tree but writes no rows.
        const bool formatted = before < mark;
        void *rec = epccdfread(cdf);
        if (!rec || rec == EPC_END)
            break;
        ctx->cdf_progress = uint32_t(epciooffset(cdf));
        const int32_t type = *static_cast<int32_t *>(rec);
        bool keep = false;
        switch (type) {
        case CDF_COL:
            std::free(ctx->tree->col);
            ctx->tree->col = static_cast<epccdf_col *>(rec);
            keep = true;
            {
                // A run cut short may have committed this collection's row with the
                // progress of its files; its rows are not written again.
                bool known = false;
                // The lookup is only a question at this point, so a failure counts as not known
                // and its status is dropped. When a new formatting is asked for, it is skipped and
                // a new collection row is written.
                if (!formatted && !ctx->reformat) {
                    known = find_collection(ctx, nullptr, &st) != 0;
                    epcst_free(st);
                    st = nullptr;
                }
                char inserted[20] = "";
                if (!formatted && !known)
                    st = epcfc_insert_collection(ctx, inserted);
                if (!st)
                    st = epcfc_select_collection_id(ctx, inserted);
                uint32_t cdf_done = 0, dat_done = 0;
                int32_t complete = 0;
                // Progress stored in the database can lie beyond the mark passed in. The mark is
                // only ever raised, so the records that follow up to that point are treated as
                // formatted and their rows are not written twice.
                if (!st && (formatted || known) && epcfc_read_marks(ctx, &cdf_done, &dat_done, &complete)) {
                    mark = cdf_done > mark ? cdf_done : mark;
                    ctx->dat_done = dat_done;
                    ctx->done_complete = complete;
                }
            }
            break;
        case CDF_PROCESS: {
            const auto *p = static_cast<epccdf_process *>(rec);
            ProcessRowid entry = {p->epid, ""};
            // A failed insert is dropped and does not end the pass. The entry is recorded either
            // way, so the end record can still try the update by process id.
            if (!formatted)
                epcst_free(epcfc_insert_process(p, entry.rowid, ctx));
            rowids.push_back(entry);
            break;
        }
        case CDF_FAC_REGID:
            if (!formatted)
                st = epcfc_insert_registration(static_cast<epccdf_fac_regid *>(rec), ctx);
            break;
        case FDF_FAC:
        case FDF_ITEMFLAGS:
        case FDF_EVE:
        case FDF_EVE_POINT:
        case FDF_ITEM:
        case FDF_EITE_POINT:
        case FDF_EITE_START:
        case FDF_EITE_END: {
            int32_t kept = 0;
            st = epcfc_tree_record(rec, ctx, &kept);
            keep = kept != 0;
            break;
        }
        case CDF_PROCESS_END:
            if (!formatted) {
                const auto *e = static_cast<epccdf_process_end *>(rec);
                const char *rowid = nullptr;
                // The loop runs to the end so that the latest entry wins when a process id occurs
                // more than once. The pointer refers into the vector and is used before anything
                // more is added to it.
                for (const ProcessRowid &r : rowids)
                    if (r.epid == e->epid)
                        rowid = r.rowid;
                epcst_free(epcfc_update_process_end(e, rowid, ctx));
            }
            break;
        default:
            // An unknown type above the last collection record stops the pass with 237; other
            // types that are not handled are passed over.
            if (type > CDF_PROCESS_END) {
                epcerrlog(350, int(ctx->collection_id));
                epcerrlog(237, int(type));
                st = epcst_add(nullptr, 237);
            }
            break;
        }
        // A record is freed here unless the tree took it over, whether or not an error was set.
        if (!keep)
            std::free(rec);
        const uint32_t after = uint32_t(epciooffset(cdf));
        if (!st && ctx->progress && size > format_mark) {
            // Progress is measured from the mark the caller gave, not the raised one. With a mark
            // of 1000, a size of 5000 and an offset of 3000 it reports 51. The signed 64-bit
            // arithmetic keeps the product from overflowing, and the guard above rules out a zero
            // divisor. A nonzero answer from the callback ends the pass with 351.
            const int32_t pct = int32_t((int64_t(after) - int64_t(format_mark)) * 100 /
                                        (int64_t(size) - int64_t(format_mark))) + 1;
            if (ctx->progress(nullptr, pct) != 0)
                st = epcst_add(nullptr, 351);
        }
        if (after >= size)
            break;
    }
    return st;
}

} // extern "C"
