// The forms runtime's road to the database: cursor records that notice an earlier
// connection, the shared cursor, statement records run through parse, bind, define, execute
// and fetch as their flags ask, database errors as engine statuses; the database kind record
// and the savepoint and rollback statements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "db.h"
#include "ic.h"

// Engine statuses of database errors.
enum : int32_t { ICCD_NO_MORE_ROWS = 19, ICCD_BUSY = 26 };

// Flags of a statement record.
using ickuf = uint16_t;
enum : ickuf {
    ICKU_PARSE = 0x0002, ICKU_BIND = 0x0004, ICKU_EXECUTE = 0x0008, ICKU_DEFINE = 0x0010, ICKU_FETCH = 0x0020,
    ICKU_SHARED = 0x0100, ICKU_NEVER = 0x0200, ICKU_KEEP_ON_FAILURE = 0x0800, ICKU_LONG_PIECES = 0x1000,
};

struct icku {
    int32_t cursor;
    uint32_t owner[4];  // the engine cursor's; owner[3] is the text size
    const char *text;
    int32_t length;     // 0: up to the terminator
    uint32_t spare;
    upi_column_descriptor *binds;
    int32_t bind_count;
    upi_column_descriptor *defines;
    int32_t define_count;
    ickuf icku_flg;
    uint16_t long_column;  // 1-based
    uint32_t piece_size;
    icgc_text_array *long_value;
};

// ---- cursor records
int32_t iccd_cursor_set_handle(hicgc c, iccd_cursor *cursor, int32_t value);
int32_t iccd_cursor_set_generation(hicgc c, iccd_cursor *cursor, int32_t value);
int32_t iccd_cursor_set_identity(hicgc c, iccd_cursor *cursor, const iccd_cursor *identity);
int32_t iccd_cursor_handle(hicgc c, const iccd_cursor *cursor);
int32_t iccd_cursor_generation(hicgc c, const iccd_cursor *cursor);
void *iccd_cursor_data(hicgc c, iccd_cursor *cursor);
int32_t iccd_cursor_copy(hicgc c, iccd_cursor *cursor, const iccd_cursor *from);
int32_t iccd_cursor_stale(hicgc c, iccd_cursor *cursor);

// ---- primitives
int32_t iccd_map_db_error(hicgc c, int32_t database_error);
int32_t iccd_open_cursor(hicgc c, iccd_cursor *cursor, int32_t *result);
int32_t iccd_close_cursor(hicgc c, iccd_cursor *cursor, int32_t *result);
int32_t iccd_parse_statement(hicgc c, iccd_cursor *cursor, const char *text, int32_t *result);
int32_t iccd_execute_text(hicgc c, const char *text, int32_t *result);
int32_t iccd_describe_column(hicgc c, iccd_cursor *cursor, int32_t position, int32_t *result, int32_t *size,
                             int16_t *type, char *name, int32_t *name_length, int32_t *precision, int32_t *scale);
// The row id of the row the cursor's last INSERT or UPDATE wrote, as the database's ROWID
// column shows it; nonzero when the database gives none (an update on a database whose rows
// keep their row ids).
int32_t iccd_last_rowid(hicgc c, iccd_cursor *cursor, std::string *rowid);
int32_t iccd_adopt_connection(hicgc c);
int32_t iccd_switch_connection(hicgc c, const iccd_cursor *identity);
int32_t icku_execute_fetch(hicgc c, icku *statement, int32_t rows, int32_t *result, int32_t *rows_processed);

size_t iccd_convert_charset(hicgc c, const char **out, const char *text, long length, uint32_t flags);
size_t iccd_convert_into(hicgc c, char *buffer, size_t size, const char *text, long length, uint32_t flags);
void iccd_free_converted(hicgc c, const char *text);

// ---- database kinds
struct ic_dbkind {
    int32_t kind;
    char *name;
    size_t name_size;
    char *buffer;
    size_t buffer_size;
    int32_t reserved;
};
enum : int32_t { IC_DBKIND_QUENDAL = 7, IC_DBKIND_NONE = 97, IC_DBKIND_NAMED = 98 };
enum : uint8_t { ICKDS_GATEWAY_UPDATE = 0x01, ICKDS_NO_SAVEPOINTS = 0x04, ICKDS_LOCK_KIND9 = 0x08,
                 ICKDS_KEEP_CASE = 0x40, ICKDS_WIDER_CHAR = 0x80 };

int32_t ic_dbkind_create(hicgc c, ic_dbkind **out);
void ic_dbkind_free(hicgc c, ic_dbkind *record);
int32_t ic_dbkind_set(hicgc c, const char *name, size_t name_size, int32_t kind);
size_t icts_db_type_name(hicgc c, char *destination, size_t size, size_t *length, int32_t *kind);
uint8_t ickds_db_capabilities(hicgc c);

const char *ickds_transaction_text(hicgc c, int32_t with_savepoint, int32_t kind);
int32_t ickds_detect_db_kind(hicgc c, const char *banner, int32_t *kind);
int32_t ickds_savepoint(hicgc c, const char *name, int32_t *result);
int32_t ickds_rollback(hicgc c, const char *name, int32_t *result);
