// Record groups: the forms runtime's in-memory tables of typed columns and ordered rows, with
// marked rows (the group selection) and listed rows (what the list window shows), lookups by
// position through cursors, and the groups made from a query and filled by its array fetches.
//
// Entry points: icrg_create ... icrg_delete, icrgl_* (record_group.cpp); icrgf_set_query,
// icrg_create_from_query, icrgf_store_fetched_column, ic_strip_into_clause, ic_find_group_*
// (record_group_query.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ic.h"

// Column datatypes of a group.
enum : uint8_t { ICRG_BOOLEAN = 0, ICRG_CHAR = 1, ICRG_DATE = 2, ICRG_NUMBER = 3, ICRG_LONG = 4 };

// Group flags.
enum : uint8_t { ICRG_STATIC = 0x01, ICRG_SHARED = 0x02, ICRG_CHANGED = 0x04 };

// Status codes of the group operations.
enum : int32_t {
    ICRG_OK = 0, ICRG_FAILED = 1, ICRG_NO_MEMORY = 7, ICRG_RAW = 42, ICRG_IS_STATIC = 100, ICRG_HAS_ROWS = 101,
    ICRG_BAD_WIDTH = 102, ICRG_DUPLICATE = 103, ICRG_BAD_NAME = 104, ICRG_NO_COLUMN = 105, ICRG_BAD_QUERY = 106,
    ICRG_TOO_MANY = 107, ICRG_ROW_LIMIT = 109, ICRG_BAD_POSITION = 110, ICRG_BAD_MARK = 111, ICRG_NO_ROWS = 112,
    ICRG_NO_QUERY = 113, ICRG_SELECT_INTO = 114, ICRG_BAD_BINDS = 115, ICRG_MODULE_GROUP = 120,
    ICRG_SECOND_LONG = 121,
};

// The bytes the stored row header counts; cell offsets start after it.
inline constexpr uint16_t ICRG_ROW_HEADER = 22;

// A column: also the column node of the cursor layer (iccd_new_column_node).
struct icrg_column {
    icrg_column *next;
    icrg_column *previous;  // the first column's names the last
    char *name;             // upper-cased, own copy
    uint8_t name_length;
    uint8_t datatype;
    uint16_t offset;        // from the start of the stored row
    uint16_t width;
    uint16_t precision;
};

struct icrg_row {
    icrg_row *next;
    icrg_row *previous;
    char *long_text;  // zero-filled buffer of long_size bytes
    uint32_t long_length;
    uint32_t long_size;
    uint8_t flags;    // 1 marked, 2 listed
};

struct icrg_query_state;

// What a reader of a group keeps made from its rows (the list window's sorted key texts): the
// group lets it go whenever a row or a cell changes, and when the group goes.
struct icrg_row_cache {
    void (*release)(icrg_row_cache *);
};

struct icrg_group {
    char *name;
    uint8_t name_length;
    int32_t id;
    uint8_t flags;
    icrg_column *columns;
    int32_t icrg_col;  // column count
    int32_t column_position;
    icrg_column *column_cursor;
    icrg_row *rows;
    int32_t row_count;
    int32_t row_position;
    icrg_row *row_cursor;
    ic_cellpool *row_pool;
    uint32_t row_size;
    int32_t fetch_size;
    uint16_t long_position;
    char *query;
    int32_t query_length;
    int32_t where_offset;
    int32_t tail_offset;
    icrg_query_state *query_state;  // the populate code's
    int32_t icrg_mkt;               // marked count
    icrg_row *mark_cursor;
    int32_t listed;                 // listed count
    int32_t icrg_lfr;               // first listed row number
    icrg_row *first_listed;
    int32_t icrg_lmn;               // list cursor ordinal
    int32_t list_position;
    icrg_row *list_cursor;
    icrg_group *next;
    icrg_row_cache *row_cache;  // none, or what a reader made from the rows as they are
};

// ---- the store
int32_t icrg_create(hicgc c, const char *name, size_t length, icrg_group **out);
int32_t icrg_set_id(hicgc c, icrg_group *g, int32_t id);
int32_t icrg_get_id(hicgc c, const icrg_group *g, int32_t *id);
int32_t icrg_add_column(hicgc c, icrg_group *g, int32_t datatype, const char *name, size_t name_length,
                        int32_t width, int32_t precision);
int32_t icrg_column_index(hicgc c, icrg_group *g, const char *name, size_t length, int32_t *position);
icrg_column *icrg_column_at(hicgc c, icrg_group *g, int32_t position);
icrg_row *icrg_row_at(hicgc c, icrg_group *g, int32_t position);
int32_t icrg_row_count(hicgc c, const icrg_group *g);
int32_t icrg_mark_count(hicgc c, const icrg_group *g);
int32_t icrg_add_row_values(hicgc c, icrg_group *g, int32_t position, int32_t count, const char *const *texts);
int32_t icrg_get_cell(hicgc c, icrg_group *g, int32_t column, int32_t row, char *buffer, size_t size);
int32_t icrgf_get_cell_buffer(hicgc c, icrg_group *g, int32_t column, int32_t row, int32_t selector, char *buffer,
                              size_t *length, size_t size);
int32_t icrg_get_cell_value(hicgc c, icrg_group *g, int32_t column, int32_t row, const void **value,
                            size_t *length, int32_t datatype);
int32_t icrg_set_cell_text(hicgc c, icrg_group *g, int32_t column, int32_t row, const char *text, size_t length);
int32_t icrg_set_cell_value(hicgc c, icrg_group *g, int32_t column, int32_t row, const void *value,
                            int32_t datatype, size_t length);
int32_t icrg_mark_row(hicgc c, icrg_group *g, int32_t row);
int32_t icrg_unmark_row(hicgc c, icrg_group *g, int32_t row);
int32_t icrg_row_marked(hicgc c, icrg_group *g, int32_t row);
int32_t icrg_clear_marks(hicgc c, icrg_group *g);
int32_t icrg_marked_row(hicgc c, icrg_group *g, int32_t n, int32_t *row);
int32_t icrgl_count(hicgc c, const icrg_group *g);
int32_t icrgl_row_listed(hicgc c, icrg_group *g, int32_t row);
int32_t icrgl_select_row(hicgc c, icrg_group *g, int32_t row);
int32_t icrgl_unselect_row(hicgc c, icrg_group *g, int32_t row);
int32_t icrgl_selected_row(hicgc c, icrg_group *g, int32_t n, int32_t *row);
int32_t icrgl_reset(hicgc c, icrg_group *g);
int32_t icrgl_empty(hicgc c, icrg_group *g);
// 0 and no row when none matches.
int32_t icrg_find_row(hicgc c, icrg_group *g, int32_t column, const void *value, int32_t datatype, size_t length,
                      int32_t *row);
int32_t icrg_delete_row(hicgc c, icrg_group *g, int32_t row);
int32_t icrg_delete_rows(hicgc c, icrg_group *g);
int32_t icrg_clear(hicgc c, icrg_group *g);
int32_t icrg_delete(hicgc c, icrg_group *g);
void ifkr_group_flag4_set(icrg_group *g, int32_t on);
int32_t ifkr_flag_bit2(uint8_t flags);
// The group keeps the cache until its rows change (the one it held is let go); null lets go.
void icrg_set_row_cache(icrg_group *g, icrg_row_cache *cache);
// Stored groups' columns: next, previous and name references resolved through the segment table.
int32_t icrg_relocate_columns(hicgc c, void *const *segments, icrg_column *first);
int32_t icrg_reset_columns(hicgc c, void *const *segments, icrg_column *first);
// The parts of a group that the accessors below give by kind: its numbers, flags and records.
enum : int32_t {
    ICRGF_QUERY_STATE = 1,
    ICRGF_STATIC = 5,
    ICRGF_QUERY = 6,
    ICRGF_COLUMNS = 7,
    ICRGF_COLUMN_COUNT = 8,
    ICRGF_QUERY_LENGTH = 18,
    ICRGF_FETCH_SIZE = 19,
    ICRGF_NAME = 20,
    ICRGF_CHANGED = 21,
    ICRGF_SHARED = 22,
};
// The cells of a fetch array: the whole buffer, or a row's 16-bit or 32-bit cell.
enum : int32_t { ICRGF_CELL_BUFFER = 0, ICRGF_CELL_16 = 1, ICRGF_CELL_32 = 2 };
int32_t icrgf_group_number_part(hicgc c, const icrg_group *g, int32_t kind);
int32_t icrgf_group_flag(hicgc c, const icrg_group *g, int32_t kind);
void *icrgf_group_part(hicgc c, const icrg_group *g, int32_t kind);
void icrgf_set_group_part(hicgc c, icrg_group *g, int32_t kind, void *record);
size_t icrgf_row_size(hicgc c, const icrg_group *g, uint32_t width);
void *icrgf_cell_address(void *base, int32_t index, int32_t kind);
// The conversion-table datatype of a group datatype.
int32_t icrg_conversion_type(int32_t datatype);

// ---- queries
int32_t icrgf_set_query(hicgc c, icrg_group *g, const char *text, size_t length);
int32_t icrgf_set_query_text(hicgc c, icrg_group *g, const char *text, size_t length);
int32_t ifkr_set_group_query(hicgc c, icrg_group *g, char *text);
int32_t ifkr_group_query_text(hicgc c, const icrg_group *g, const char **text, int32_t *where, int32_t *tail);
struct icrgl_query_outputs {
    const char *text;
    int32_t length;
};
void icrgl_clear_query_outputs(icrgl_query_outputs *record);
// The WHERE-condition and tail-clause offsets of a query text (unchanged for an empty text).
void icrg_analyse_query(hicgc c, const char *text, size_t length, int32_t *where, int32_t *tail);
int32_t ic_strip_into_clause(hicgc c, char *text);
int32_t icrg_create_from_query(hicgc c, const char *name, size_t name_length, icrg_group **out, const char *text,
                               size_t length);
int32_t icrgf_rewind_columns(hicgc c, icrg_group *g);
int32_t icrgf_store_fetched_column(hicgc c, icrg_group *g, uint32_t element_size, const uint8_t *buffer,
                                   int32_t stored, int32_t batch);

// ---- the group chain of a form
int32_t ic_find_group_by_name(hicgc c, const char *name, size_t length, icrg_group *head, icrg_group **out);
int32_t ic_find_group_by_id(hicgc c, int32_t id, icrg_group *head, icrg_group **out);
int32_t ic_unlink_group(hicgc c, icrg_group *g, icrg_group **head);

// ---- column nodes
icrg_column *iccd_new_column_node(hicgc c, const char *name, size_t name_length, int32_t datatype, uint16_t offset,
                                  uint16_t width, uint16_t further);
void iccd_free_column_node(hicgc c, icrg_column *node);
