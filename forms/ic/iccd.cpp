// The database cursor layer: every call-interface result comes back as an engine status,
// cursors opened under an earlier connection are forgotten rather than closed, and one shared
// cursor per connection runs one-off statements without an open and close each time.
#include "iccd.h"

#include <cstring>

#include "ca_check.h"
#include "precomp.h"

namespace {

constexpr const char *kSource = "ic/iccd";

bool connected(hicgc c) { return (c->icgc_flg & ICGC_CONNECTED) && c->connection; }

int32_t not_connected(hicgc c, int32_t *result)
{
    if (result) *result = 0;
    return (c->icgc_flg & ICGC_UNCONNECTED_OK) ? 0 : 1;
}

int32_t finish(hicgc c, int32_t raw, int32_t *result)
{
    if (result) *result = raw;
    return iccd_map_db_error(c, raw);
}

bool same_identity(const iccd_cursor &a, const iccd_cursor &b)
{
    return a.identity == b.identity && a.identity_part == b.identity_part;
}

} // namespace

// ---- cursor records

int32_t iccd_cursor_set_handle(hicgc, iccd_cursor *cursor, int32_t value) { return cursor->handle = value, 0; }
int32_t iccd_cursor_set_generation(hicgc, iccd_cursor *cursor, int32_t value) { return cursor->generation = value, 0; }
int32_t iccd_cursor_set_identity(hicgc, iccd_cursor *cursor, const iccd_cursor *identity)
{
    cursor->identity = identity->identity;
    cursor->identity_part = identity->identity_part;
    return 0;
}
int32_t iccd_cursor_handle(hicgc, const iccd_cursor *cursor) { return cursor->handle; }
int32_t iccd_cursor_generation(hicgc, const iccd_cursor *cursor) { return cursor->generation; }
void *iccd_cursor_data(hicgc, iccd_cursor *cursor) { return &cursor->identity; }
int32_t iccd_cursor_copy(hicgc, iccd_cursor *cursor, const iccd_cursor *from)
{
    cursor->handle = from->handle;
    cursor->generation = from->generation;
    return 0;
}

int32_t iccd_cursor_stale(hicgc c, iccd_cursor *cursor)
{
    if (cursor->generation != c->connection_generation)
        cursor->handle = 0;
    return cursor->handle <= 0;
}

// ---- primitives

int32_t iccd_map_db_error(hicgc, int32_t database_error)
{
    switch (database_error < 0 ? -database_error : database_error) {
    case 0: return 0;
    case 54: return 26;
    case 979: case 1445: case 1446: case 3115: return 27;
    case 1004: return 21;
    case 1005: return 22;
    case 1013: return 6;
    case 1017: return 23;
    case 1075: return 20;
    case 1086: return 24;
    case 1403: return 19;
    case 8005: return 25;
    default: return 5;
    }
}

int32_t iccd_open_cursor(hicgc c, iccd_cursor *cursor, int32_t *result)
{
    int number = 0;
    const int raw = c->connection ? upiopn(c->connection, &number, -1) : UPI_NOT_LOGGED_ON;
    if (raw != 0) {
        cursor->handle = -1;
    } else {
        cursor->handle = number;
        cursor->generation = c->connection_generation;
        cursor->identity = c->connection_identity;
        cursor->identity_part = c->connection_identity_part;
    }
    return finish(c, raw, result);
}

int32_t iccd_close_cursor(hicgc c, iccd_cursor *cursor, int32_t *result)
{
    int raw = 0;
    if (connected(c) && cursor->identity == c->connection_identity &&
        cursor->identity_part == c->connection_identity_part && !iccd_cursor_stale(c, cursor) && cursor->handle != 0)
        raw = upicls(c->connection, cursor->handle);
    const int32_t status = finish(c, raw, result);
    if (status == 0)
        cursor->handle = 0;
    return status;
}

int32_t iccd_parse_statement(hicgc c, iccd_cursor *cursor, const char *text, int32_t *result)
{
    if (!connected(c))
        return not_connected(c, result);
    const char *converted = nullptr;
    const size_t length = iccd_convert_charset(c, &converted, text, 0, 5);
    const int raw = upiosq(c->connection, cursor->handle, converted, static_cast<int>(length));
    iccd_free_converted(c, converted);
    return finish(c, raw, result);
}

int32_t iccd_execute_text(hicgc c, const char *text, int32_t *result)
{
    if (!connected(c))
        return not_connected(c, result);
    icku statement{};
    statement.owner[3] = 128;
    statement.text = text;
    statement.length = static_cast<int32_t>(std::strlen(text));
    statement.icku_flg = ICKU_PARSE | ICKU_EXECUTE | ICKU_SHARED;
    return icku_execute_fetch(c, &statement, 1, result, nullptr);
}

int32_t iccd_last_rowid(hicgc c, iccd_cursor *cursor, std::string *rowid)
{
    if (!connected(c)) return 1;
    uint16_t file = 0, row = 0;
    uint32_t block = 0;
    char text[64];
    if (upi_last_rowid(c->connection, cursor->handle, &file, &block, &row) != 0 ||
        upi_rowid_text(c->connection, file, block, row, text, sizeof text) != 0)
        return 1;
    *rowid = text;
    return 0;
}

int32_t iccd_describe_column(hicgc c, iccd_cursor *cursor, int32_t position, int32_t *result, int32_t *size,
                             int16_t *type, char *name, int32_t *name_length, int32_t *precision, int32_t *scale)
{
    if (!connected(c))
        return not_connected(c, result);
    int column_size = 0, length = name_length ? *name_length : 0;
    int16_t p = 0, s = 0;
    const int raw = upidsc(c->connection, cursor->handle, position, &column_size, type, name, &length, nullptr, &p,
                           &s, nullptr);
    if (size) *size = column_size;
    if (name_length) *name_length = length;
    if (precision) *precision = p;
    if (scale) *scale = s;
    return finish(c, raw, result);
}

int32_t iccd_adopt_connection(hicgc c)
{
    if (c->icgc_flg & ICGC_ADOPTED)
        return 0;
    if (c->icgc_flg & ICGC_ADOPTION_REFUSED)
        return 1;
    upi_logon_area *current = sqlghp(0, 0);
    if (current && upilgn(current)) {
        c->connection = current;
        c->icgc_flg |= ICGC_ADOPTED | ICGC_CONNECTED;
        return 0;
    }
    c->icgc_flg |= ICGC_ADOPTION_REFUSED;
    return 1;
}

int32_t iccd_switch_connection(hicgc c, const iccd_cursor *identity)
{
    iccd_cursor &shared = c->shared_cursor;
    if (same_identity(shared, *identity))
        return 0;
    iccd_cursor *old_kept = nullptr, *new_kept = nullptr;
    for (iccd_cursor &kept : c->kept_cursors) {
        if (same_identity(kept, shared)) old_kept = &kept;
        if (same_identity(kept, *identity)) new_kept = &kept;
    }
    if (old_kept)
        *old_kept = shared;
    else
        iccd_close_cursor(c, &shared, nullptr);
    if (new_kept)
        shared = *new_kept;
    else
        shared = iccd_cursor{};
    return 0;
}

// ---- running a statement

int32_t icku_execute_fetch(hicgc c, icku *s, int32_t rows, int32_t *result, int32_t *rows_processed)
{
    if (!connected(c)) {
        if (rows_processed) *rows_processed = 0;
        return not_connected(c, result);
    }
    int raw = 0;
    ickuf work = s->icku_flg;
    int cursor = s->cursor;
    const char *converted = nullptr;
    size_t length = 0;
    int32_t processed = 0;
    do {
        if (s->icku_flg & ICKU_SHARED) {
            if (iccd_cursor_stale(c, &c->shared_cursor)) {
                int32_t open_result = 0;
                iccd_open_cursor(c, &c->shared_cursor, &open_result);
                if (open_result != 0) {
                    raw = open_result;
                    break;
                }
            }
            s->icku_flg |= ICKU_PARSE;
            cursor = c->shared_cursor.handle;
        }
        if (s->icku_flg & ICKU_PARSE)
            length = iccd_convert_charset(c, &converted, s->text, s->length, 5);
        work = s->icku_flg;
        IFZ_CHECK(!(work & ICKU_NEVER), "icku_flg");
        if (work & ICKU_PARSE) {
            if ((raw = upiosq(c->connection, cursor, converted, static_cast<int>(length), 1, 1)) != 0) break;
            work &= ~ICKU_PARSE;
        }
        if (work & ICKU_BIND) {
            if ((raw = upiab1(c->connection, cursor, s->bind_count, s->binds)) != 0) break;
            work &= ~ICKU_BIND;
        }
        if (work & ICKU_DEFINE) {
            if ((raw = upiad1(c->connection, cursor, s->define_count, s->defines)) != 0) break;
            work &= ~ICKU_DEFINE;
        }
        // The call interface has no single execute-and-fetch entry: an execute followed by a
        // fetch of the row count does the same.
        if (work & ICKU_EXECUTE) {
            raw = upiexe(c->connection, cursor);
            if (raw == 0) work &= ~ICKU_EXECUTE;
            if (raw == 0 && (s->icku_flg & ICKU_FETCH)) raw = upifcn(c->connection, cursor, rows);
            processed = c->connection->rows_processed;
        } else if (work & ICKU_FETCH) {
            raw = upifcn(c->connection, cursor, rows);
            processed = c->connection->rows_processed;
        }
        if (raw != 0) break;
        if ((work & ICKU_LONG_PIECES) && s->long_column && s->long_value && s->long_column <= s->define_count) {
            upi_column_descriptor &column = s->defines[s->long_column - 1];
            if (column.indicators) column.indicators[0] = 0;
            icgc_text_array *array = s->long_value;
            if (processed > 0 && array->count > 0) {
                icgc_text_entry *entry = &array->entries[0];
                entry->used = column.lengths ? column.lengths[0] : 0;
                array->count = 1;
                size_t offset = entry->used;
                while (entry->used == entry->size && entry->size > 0) {
                    entry = icgc_array_append(c, array, s->piece_size);
                    if (!entry) break;
                    int got = 0;
                    const int piece = upiflg(c->connection, cursor, s->long_column, entry->buffer,
                                             static_cast<int>(s->piece_size), column.type, &got,
                                             static_cast<int>(offset));
                    entry->used = piece == 0 ? static_cast<size_t>(got) : 0;
                    offset += entry->used;
                    if (piece != 0) break;
                }
            }
        }
    } while (false);
    if (converted) iccd_free_converted(c, converted);
    const int32_t status = finish(c, raw, result);
    if (rows_processed) *rows_processed = processed;
    if (status == 0)
        s->icku_flg = work;
    else if (status == ICCD_NO_MORE_ROWS || !(s->icku_flg & ICKU_KEEP_ON_FAILURE))
        s->icku_flg = static_cast<ickuf>(work & ~ICKU_FETCH);
    return status;
}

// ---- character-set conversion (off throughout this system: texts pass unchanged)

size_t iccd_convert_charset(hicgc c, const char **out, const char *text, long length, uint32_t flags)
{
    *out = text;
    if (!text)
        return 0;
    const size_t n = (length <= 0 && (flags & 1)) || length <= 0 ? std::strlen(text) : static_cast<size_t>(length);
    IFZ_CHECK(!(c->icgc_flg & ICGC_CONVERT_CHARSET), kSource);
    return n;
}

size_t iccd_convert_into(hicgc, char *buffer, size_t size, const char *text, long length, uint32_t flags)
{
    if (!text)
        return 0;
    size_t n = length <= 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (size && n > size - ((flags & 1) ? 1 : 0))
        n = size - ((flags & 1) ? 1 : 0);
    std::memcpy(buffer, text, n);
    if (flags & 1)
        buffer[n] = '\0';
    return n;
}

void iccd_free_converted(hicgc, const char *) {}
