// Definition rows and event tables: on a collection's first format, every facility, item,
// event and event item that the database lacks is inserted, and each inserted event gets
// its own table, created in statements of at most 254 characters (CREATE TABLE, then as
// many "Alter table ... add(" as its columns need).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db.h"
#include "epcfc.h"

namespace {

// Reads a fixed-size name field that may be filled to its last byte and so lack a terminator.
std::string field(const char *chars, size_t size)
{
    return std::string(chars, strnlen(chars, size));
}

// Holds a pointer into s, not a copy. The string must be a named variable that lives until the
// statement has run, which is why the callers keep each field in a local.
epcfc_bind text_bind(const std::string &s)
{
    return {s.c_str(), int32_t(s.size()), UPI_VARCHAR2};
}

// Takes a reference because the bind keeps the address of the value: v must be a lasting int32_t
// such as a record's field. A literal or a converted value would be gone before the statement
// runs.
epcfc_bind int_bind(const int32_t &v)
{
    return {&v, 4, UPI_INTEGER};
}

// FNV-1a of a name, for the tail that keeps cut table names apart.
uint32_t name_hash(const std::string &s)
{
    // The hash depends on the name alone, so the same event gets the same cut table name in each
    // run. Unsigned overflow simply wraps.
    uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

// Gives the type part of a column, with the comma that close_and_run later takes off the last one.
// Only the sized varchar2 text is written to buffer; the others are constants, so the result must
// be used while buffer is still alive.
const char *column_type(const epcfdf_item *item, char *buffer, size_t size)
{
    switch (item->ite_type) {
    case 1: case 2: case 3:
        return item->ite_usage == 5 ? " varchar2 (256)," : " number,";
    case 4:
        return item->ite_char == 16 ? " number," : " raw (8) ,";
    case 5: case 6: case 7: case 8:
        // A size of 80 gives " varchar2 (80),", while a size of 2001 is past the limit and becomes
        // a long column.
        if (item->ite_size <= 2000) {
            std::snprintf(buffer, size, " varchar2 (%d),", int(item->ite_size));
            return buffer;
        }
        return " long,";
    default:
        return "";
    }
}

// Closes a statement in place of its last comma and runs it.
epcstatus *close_and_run(std::string &text, epcfc_context *ctx)
{
    // Both the Create and the Alter statements leave a comma after their last column, so one
    // ending serves both. The caller's text is changed, and it has to start a new one afterwards.
    if (!text.empty() && text.back() == ',')
        text.pop_back();
    text += " )";
    return epcfc_exec_stmt(text.c_str(), ctx);
}

} // namespace

extern "C" {

// Dots cannot stand in a plain table name, so version 2.1 becomes 2_1. With no table name of its
// own, event 7 of facility 3 and vendor 5 is then called V_5_F_3_E_7_2_1. epcfc_insert_event
// stores this name and epcfc_create_event_table uses it, so both must get it from here. The buffer
// needs 31 bytes: a cut name is 21 characters, an underscore and 8 hexadecimal digits.
void epcfc_event_table_name(const epcfc_event *event, char *buffer)
{
    std::string version = field(event->facility->fac_ver, sizeof event->facility->fac_ver);
    for (char &c : version)
        if (c == '.')
            c = '_';
    const std::string table = field(event->eve->table_name, sizeof event->eve->table_name);
    char full[128];
    if (!table.empty())
        std::snprintf(full, sizeof full, "%s_%s", table.c_str(), version.c_str());
    else
        std::snprintf(full, sizeof full, "V_%d_F_%d_E_%d_%s", int(event->facility->vendor),
                      int(event->eve->fac_num), int(event->eve->eve_num), version.c_str());
    // A name longer than 30 characters is cut; the cut name ends in a hash of the whole one,
    // so that two events whose names share their first 30 characters never share a table.
    if (std::strlen(full) <= 30)
        std::memcpy(buffer, full, std::strlen(full) + 1);
    else
        std::snprintf(buffer, 31, "%.21s_%08X", full, name_hash(full));
}

// A facility is the same only if number, version, vendor and class name all match; a new version
// therefore gets its own rows. The selected value is not used, only whether a row came back.
epcstatus *epcfc_facility_exists(epcfc_facility *fac, epcfc_context *ctx, int32_t *found)
{
    char text[EPCFC_STMT_MAX + 1];
    std::snprintf(text, sizeof text,
                  "Select facility_number from %s.vur_facility where facility_number = :1 and "
                  "facility_version = :2 and vendor = :3 and class_name = :4",
                  ctx->schema);
    const std::string ver = field(fac->fac->fac_ver, sizeof fac->fac->fac_ver);
    const std::string cls = field(fac->fac->class_name, sizeof fac->fac->class_name);
    const epcfc_bind binds[] = {int_bind(fac->fac->fac_num), text_bind(ver), int_bind(fac->fac->vendor),
                                text_bind(cls)};
    epcstatus *st = nullptr;
    int32_t value = 0;
    *found = epcfc_query_int(ctx, text, binds, 4, &value, &st);
    return st;
}

// Items are told apart by the facility's number, version and vendor together with the item number.
// Version and vendor come from the facility record, which epcfc_add_item must have linked.
epcstatus *epcfc_item_exists(epcfc_item *item, epcfc_context *ctx, int32_t *found)
{
    char text[EPCFC_STMT_MAX + 1];
    std::snprintf(text, sizeof text,
                  "Select facility_number from %s.vur_item where facility_number = :1 and "
                  "facility_version = :2 and vendor = :3 and item_number = :4",
                  ctx->schema);
    const std::string ver = field(item->facility->fac_ver, sizeof item->facility->fac_ver);
    const epcfc_bind binds[] = {int_bind(item->item->fac_num), text_bind(ver), int_bind(item->facility->vendor),
                                int_bind(item->item->ite_num)};
    epcstatus *st = nullptr;
    int32_t value = 0;
    *found = epcfc_query_int(ctx, text, binds, 4, &value, &st);
    return st;
}

epcstatus *epcfc_event_exists(epcfc_event *event, epcfc_context *ctx, int32_t *found)
{
    char text[501];
    std::snprintf(text, sizeof text,
                  "Select facility_number from %s.vur_event where facility_number = :1 and "
                  "facility_version = :2 and vendor = :3 and event_number = :4",
                  ctx->schema);
    const std::string ver = field(event->facility->fac_ver, sizeof event->facility->fac_ver);
    const epcfc_bind binds[] = {int_bind(event->eve->fac_num), text_bind(ver), int_bind(event->facility->vendor),
                                int_bind(event->eve->eve_num)};
    epcstatus *st = nullptr;
    int32_t value = 0;
    *found = epcfc_query_int(ctx, text, binds, 4, &value, &st);
    return st;
}

// The insert names no columns, so the order of the binds is the order of the table's columns, here
// and in the other inserts below. Note that it differs from the order used in the lookups.
epcstatus *epcfc_insert_facility(epcfc_facility *fac, epcfc_context *ctx)
{
    char text[EPCFC_STMT_MAX + 1];
    std::snprintf(text, sizeof text, "Insert into %s.vur_facility values (:1, :2, :3, :4, :5)", ctx->schema);
    const epcfdf_fac *f = fac->fac;
    const std::string name = field(f->fac_name, sizeof f->fac_name);
    const std::string ver = field(f->fac_ver, sizeof f->fac_ver);
    const std::string cls = field(f->class_name, sizeof f->class_name);
    const epcfc_bind binds[] = {int_bind(f->vendor), int_bind(f->fac_num), text_bind(name), text_bind(ver),
                                text_bind(cls)};
    return epcfc_exec_stmt_binds(text, binds, 5, ctx);
}

epcstatus *epcfc_insert_item(epcfc_item *item, epcfc_context *ctx)
{
    char text[EPCFC_STMT_MAX + 1];
    std::snprintf(text, sizeof text, "Insert into %s.vur_item values (:1, :2, :3, :4, :5, :6, :7, :8, :9)",
                  ctx->schema);
    const epcfdf_item *i = item->item;
    const std::string ver = field(item->facility->fac_ver, sizeof item->facility->fac_ver);
    const std::string name = field(i->ite_name, sizeof i->ite_name);
    const std::string header = field(i->ite_header, sizeof i->ite_header);
    const epcfc_bind binds[] = {int_bind(item->facility->vendor), int_bind(i->fac_num), text_bind(ver),
                                int_bind(i->ite_num), text_bind(name), text_bind(header),
                                int_bind(i->ite_width), int_bind(i->ite_size), int_bind(i->ite_char)};
    return epcfc_exec_stmt_binds(text, binds, 9, ctx);
}

// Stores the table name next to the event's numbers, so that readers can find the event's own
// table from its row.
epcstatus *epcfc_insert_event(epcfc_event *event, epcfc_context *ctx)
{
    char text[EPCFC_STMT_MAX + 1];
    std::snprintf(text, sizeof text, "Insert into %s.vur_event values (:1, :2, :3, :4, :5, :6, :7)", ctx->schema);
    const epcfdf_eve *e = event->eve;
    const std::string ver = field(event->facility->fac_ver, sizeof event->facility->fac_ver);
    const std::string name = field(e->eve_name, sizeof e->eve_name);
    const std::string header = field(e->event_header, sizeof e->event_header);
    char table[31];
    epcfc_event_table_name(event, table);
    const std::string table_name = table;
    const epcfc_bind binds[] = {int_bind(event->facility->vendor), int_bind(e->fac_num), text_bind(ver),
                                int_bind(e->eve_num), text_bind(name), text_bind(header), text_bind(table_name)};
    return epcfc_exec_stmt_binds(text, binds, 7, ctx);
}

epcstatus *epcfc_insert_event_item(epcfc_event_item *eitem, epcfc_event *event, epcfc_context *ctx)
{
    char text[EPCFC_STMT_MAX + 1];
    std::snprintf(text, sizeof text, "Insert into %s.vur_event_item values (:1, :2, :3, :4, :5, :6, :7)",
                  ctx->schema);
    const epcfdf_eite *r = eitem->eite;
    const std::string ver = field(event->facility->fac_ver, sizeof event->facility->fac_ver);
    const epcfc_bind binds[] = {int_bind(event->facility->vendor), int_bind(r->fac_num), text_bind(ver),
                                int_bind(r->eve_num), int_bind(r->type), int_bind(r->ite_num),
                                int_bind(r->ite_position)};
    return epcfc_exec_stmt_binds(text, binds, 7, ctx);
}

// Builds the table from fixed columns followed by one column for each event item that has an item
// definition. The item pointers must be set before this is called. A failure part way returns at
// once, with the statements before it already run.
epcstatus *epcfc_create_event_table(epcfc_event *event, epcfc_context *ctx)
{
    char table[31];
    epcfc_event_table_name(event, table);
    std::string text = std::string("Create table ") + ctx->schema + "." + table + "(";
    // Names in a Create statement cannot be bound and go straight into the text, so the table name
    // is checked before any statement is run.
    if (!epcfc_plain_identifier(table))
        return epcfc_refuse_names(ctx, text.c_str());
    text += "collection_number number (4) references ";
    text += "vur_collection (collection_id) on delete cascade,";
    text += "epid number (9),";
    // A point event has one moment and so one pair of time columns; other events have a start and
    // an end pair.
    if (event->eve->type == FDF_EVE_POINT)
        text += "timestamp date,timestamp_nano number,";
    else
        text += "timestamp_start date,timestamp_nano_start number,timestamp_end date,timestamp_nano_end number,";
    for (epcfc_event_item *ei = event->items; ei; ei = ei->next) {
        // An event item without an item definition has no name or type to build a column from and
        // is left out of the table.
        if (!ei->item)
            continue;
        const std::string name = field(ei->item->item->ite_name, sizeof ei->item->item->ite_name);
        std::string column = name;
        if (ei->eite->type == FDF_EITE_START)
            column += "_start";
        else if (ei->eite->type == FDF_EITE_END)
            column += "_end";
        // The check comes before the type is added, as the type contains spaces and parentheses.
        // The suffix is checked with the name; it keeps the start and end values of one item in
        // separate columns.
        if (!epcfc_plain_identifier(column.c_str()))
            return epcfc_refuse_names(ctx, (text + column).c_str());
        char type[32];
        column += column_type(ei->item->item, type, sizeof type);
        // With 240 characters of text and a column of 20, the sum is 260: the 240 are closed and
        // run, and the column opens an Alter statement on the same table. The first statement must
        // be the Create, since the others add to its table.
        if (column.size() + text.size() > 254) {
            if (epcstatus *st = close_and_run(text, ctx))
                return st;
            text = std::string("Alter table ") + ctx->schema + "." + table + " add(";
        }
        text += column;
    }
    if (epcstatus *st = close_and_run(text, ctx))
        return st;
    if (epcfc_commit(ctx, 0) != 0) {
        epcerrlog(350, int(ctx->collection_id));
        epcerrlog(307);
        return epcst_add(nullptr, 307);
    }
    return nullptr;
}

// Walks the tree built by the first pass, each facility before its items and events, and stops at
// the first failed insert. Rows already in the database are left alone, so the walk can be
// repeated.
epcstatus *epcfc_insert_definitions(epcfc_context *ctx)
{
    for (epcfc_facility *f = ctx->tree->facilities; f; f = f->next) {
        int32_t found = 0;
        // A failed lookup is not an error here: its status is dropped and only found decides. If
        // the database is really out of reach, the insert that follows reports it.
        epcst_free(epcfc_facility_exists(f, ctx, &found));
        if (!found)
            if (epcstatus *st = epcfc_insert_facility(f, ctx))
                return st;
        for (epcfc_item *i = f->items; i; i = i->next) {
            found = 0;
            epcst_free(epcfc_item_exists(i, ctx, &found));
            if (!found)
                if (epcstatus *st = epcfc_insert_item(i, ctx))
                    return st;
        }
        for (epcfc_event *e = f->events; e; e = e->next) {
            found = 0;
            epcst_free(epcfc_event_exists(e, ctx, &found));
            // The event row stands for the whole event: when it is there, neither its event items
            // nor its table are looked at.
            if (found)
                continue;
            if (epcstatus *st = epcfc_insert_event(e, ctx))
                return st;
            for (epcfc_event_item *ei = e->items; ei; ei = ei->next)
                if (epcstatus *st = epcfc_insert_event_item(ei, e, ctx))
                    return st;
            if (epcstatus *st = epcfc_create_event_table(e, ctx))
                return st;
        }
    }
    return nullptr;
}

} // extern "C"
