// The record-group store: columns, rows and cells of a group, its marked rows and its listed
// rows, lookups and deletion. Every operation answers a status code (icrg.h).
//
// Invariants kept by every operation:
//  1. The column cursor's position names its column, and so do the row and list cursors.
//  2. The marked count equals the number of rows with flag 1.
//  3. The listed count is either the row count with no row flagged 2 (every row listed
//     implicitly) or the number of rows flagged 2 (an explicit list).
//  4. With an explicit, non-empty list the first listed row and the list cursor are flagged 2.
// Rows are circular: the first row's previous link is the last row. Cells follow the row
// record; a cell's offset counts from the stored row's start, whose header is 22 bytes.
#include <cstring>

#include "ca_check.h"
#include "icrg.h"
#include "ict.h"
#include "sif.h"

namespace {

// Keeps a group's columns and rows in two circular lists, with the cells behind each row record as
// a 2-byte length and the value; LONG text has its own allocation. Columns are added while there
// are no rows and fix the row size, from which make_pool sizes the row pool. row_at and column_at
// find by position from 1 up and leave a cursor there, which shortens neighbouring accesses.
// link_row and icrg_delete_row keep cursors, marks and listed rows in step. Operations that change
// cells or rows drop the row cache beforehand.
constexpr const char *kSource = "ic/icrg";
constexpr uint8_t kMarked = 1, kListed = 2;
constexpr uint32_t kRowLimit = 65535;
// The row record rounded so that cells after it keep the record's alignment.
constexpr size_t kRowRecord = (sizeof(icrg_row) + 7) & ~size_t(7);

// The first column has offset 22 and so sits directly behind the rounded record. If it is 10 wide,
// the second has offset 34, 12 bytes further on.
uint8_t *cell_of(icrg_row *r, const icrg_column *col)
{
    return reinterpret_cast<uint8_t *>(r) + kRowRecord + (col->offset - ICRG_ROW_HEADER);
}
// Copied bytewise because a cell can start at an odd address, after a column of odd width.
uint16_t cell_length(const uint8_t *cell)
{
    uint16_t n;
    std::memcpy(&n, cell, 2);
    return n;
}
void set_cell_length(uint8_t *cell, uint16_t n) { std::memcpy(cell, &n, 2); }

// A list emptied to 0 rows is not explicit, even though its flags and first_listed may still be
// there.
bool explicit_list(const icrg_group *g)
{
    return g->listed > 0 && g->rows && (g->first_listed != nullptr);
}

// Walks a circular doubly linked list to a position from the nearest of first, cursor, last.
template <typename T> T *walk(T *first, int32_t count, int32_t cursor_position, T *cursor, int32_t position)
{
    if (!first || position < 1 || position > count) return nullptr;
    if (position == 1) return first;
    if (position == count) return first->previous;
    if (cursor && position == cursor_position) return cursor;
    T *at;
    if (!cursor || cursor_position < 1) cursor_position = 1, cursor = first;
    if (position < cursor_position) {
        // With the cursor at 10 of 100, position 6 is reached by 4 steps back from the cursor,
        // position 4 by 3 steps from the first. Past the cursor the halfway point is 55, beyond
        // which the walk comes back from the last.
        if (position > cursor_position / 2) {
            at = cursor;
            for (int32_t i = cursor_position; i > position; --i) at = at->previous;
        } else {
            at = first;
            for (int32_t i = 1; i < position; ++i) at = at->next;
        }
    } else {
        if (position > cursor_position + (count - cursor_position) / 2) {
            at = first->previous;
            for (int32_t i = count; i > position; --i) at = at->previous;
        } else {
            at = cursor;
            for (int32_t i = cursor_position; i < position; ++i) at = at->next;
        }
    }
    return at;
}

// Moves the row cursor to the row found, so a loop over ascending positions takes one step per
// call. A position that is not found leaves the cursor alone.
icrg_row *row_at(icrg_group *g, int32_t position)
{
    icrg_row *r = walk(g->rows, g->row_count, g->row_position, g->row_cursor, position);
    if (r) g->row_position = position, g->row_cursor = r;
    return r;
}

icrg_column *column_at(icrg_group *g, int32_t position)
{
    icrg_column *col = walk(g->columns, g->icrg_col, g->column_position, g->column_cursor, position);
    if (col) g->column_position = position, g->column_cursor = col;
    return col;
}

// The buffer grows to the text plus terminator and is not shrunk: storing 3 bytes after 100 keeps
// 101 and clears them all, so the text stays terminated. If memory runs out the old text is still
// in place.
int32_t store_long(icrg_row *r, const char *text, size_t length)
{
    if (!r->long_text || r->long_size < length + 1) {
        auto *bigger = static_cast<char *>(sif_realloc(r->long_text, length + 1));
        if (!bigger) return ICRG_NO_MEMORY;
        r->long_text = bigger;
        r->long_size = uint32_t(length + 1);
    }
    std::memset(r->long_text, 0, r->long_size);
    if (length) std::memcpy(r->long_text, text, length);
    r->long_length = uint32_t(length);
    return ICRG_OK;
}

// Made at the first row rather than with the group, because the element size depends on the
// columns. It is rounded up to a multiple of 8: cells of 12 bytes take 16 behind the record.
bool make_pool(hicgc c, icrg_group *g)
{
    if (g->row_pool) return true;
    const size_t cell_bytes = g->row_size > ICRG_ROW_HEADER ? g->row_size - ICRG_ROW_HEADER : 0;
    const size_t element = (kRowRecord + cell_bytes + 7) & ~size_t(7);
    g->row_pool = ic_cellpool_create(c, uint32_t(element), 10, 10);
    return g->row_pool != nullptr;
}

// The long text is an allocation of its own that is not part of the pool element, so it is freed
// separately.
void free_row(hicgc c, icrg_group *g, icrg_row *r)
{
    sif_free(r->long_text);
    ic_cellpool_give(c, g->row_pool, r);
}

// Inserts before the row now at position; 0, a negative or a too large position appends. The new
// row becomes the row cursor.
void link_row(icrg_group *g, icrg_row *r, int32_t position)
{
    // Has to be settled before the row count changes, as an implicit list is recognised by the two
    // counts being equal. An empty group counts as implicit, so its first row is listed.
    const bool implicit = !explicit_list(g) && g->listed == g->row_count;
    if (!g->rows) {
        r->next = r->previous = r;
        g->rows = r;
        position = 1;
    } else if (position <= 0 || position > g->row_count) {
        icrg_row *first = g->rows;
        r->previous = first->previous;
        r->next = first;
        first->previous->next = r;
        first->previous = r;
        position = g->row_count + 1;
    } else {
        icrg_row *at = row_at(g, position);
        r->previous = at->previous;
        r->next = at;
        at->previous->next = r;
        at->previous = r;
        if (position == 1) g->rows = r;
    }
    ++g->row_count;
    g->row_position = position;
    g->row_cursor = r;
    if (implicit) {
        ++g->listed;
    } else {
        // A new row at the position of a listed one pushes it down: inserting at 3 moves a first
        // listed row from 3 to 4. The cursor's ordinal stays, since the new row is not counted
        // into an explicit list.
        if (g->icrg_lfr >= position) ++g->icrg_lfr;
        if (g->list_position >= position) ++g->list_position;
    }
}

// Fills a fresh row's first cells from texts; 1 when a text does not parse.
int32_t fill_row(hicgc c, icrg_group *g, icrg_row *r, int32_t count, const char *const *texts)
{
    icrg_column *col = g->columns;
    for (int32_t i = 0; i < count; ++i, col = col->next) {
        const char *t = texts[i];
        if (!t || !*t) continue;
        const size_t n = std::strlen(t);
        if (col->datatype == ICRG_LONG) {
            if (store_long(r, t, n)) return ICRG_NO_MEMORY;
            continue;
        }
        uint8_t *cell = cell_of(r, col);
        const int32_t got = ict_call_parse(c, icrg_conversion_type(col->datatype), t, long(n), cell + 2, col->width,
                                           nullptr, 0);
        if (got < 0) return ICRG_FAILED;
        set_cell_length(cell, uint16_t(got));
    }
    return ICRG_OK;
}

}  // namespace

int32_t icrg_conversion_type(int32_t datatype)
{
    switch (datatype) {
    case ICRG_BOOLEAN: return ICT_BOOLEAN;
    case ICRG_CHAR: return ICT_CHAR;
    case ICRG_DATE: return ICT_DATE;
    case ICRG_NUMBER: return ICT_NUMBER;
    case ICRG_LONG: return ICT_LONG;
    default: IFZ_CHECK(!"record-group datatype", kSource); return ICT_CHAR;
    }
}

// Makes a node that is not linked yet. The name is copied and terminated, with 127 bytes as its
// limit. Null answers both a name that is too long and lack of memory.
icrg_column *iccd_new_column_node(hicgc c, const char *name, size_t name_length, int32_t datatype, uint16_t offset,
                                  uint16_t width, uint16_t further)
{
    if (name_length > 127) return nullptr;
    auto *node = static_cast<icrg_column *>(sif_alloc(sizeof(icrg_column)));
    if (!node) return nullptr;
    std::memset(node, 0, sizeof *node);
    node->name = static_cast<char *>(sif_alloc(name_length + 1));
    if (!node->name) {
        sif_free(node);
        return nullptr;
    }
    ics_copy_fold(c, node->name, name, name_length, 1, 1);
    node->name[name_length] = '\0';
    node->name_length = uint8_t(name_length);
    node->datatype = uint8_t(datatype);
    node->offset = offset;
    node->width = width;
    node->precision = further;
    return node;
}

void iccd_free_column_node(hicgc, icrg_column *node)
{
    if (!node) return;
    sif_free(node->name);
    sif_free(node);
}

// The zeroed record is a valid empty group: both counts are 0, which is the implicit list. Ids are
// handed out downwards from the context's counter, and a name beyond 255 bytes is cut, because its
// length is kept as an 8-bit number.
int32_t icrg_create(hicgc c, const char *name, size_t length, icrg_group **out)
{
    *out = nullptr;
    auto *g = static_cast<icrg_group *>(sif_alloc(sizeof(icrg_group)));
    if (!g) return ICRG_NO_MEMORY;
    std::memset(g, 0, sizeof *g);
    if (length > 255) length = 255;
    g->name = static_cast<char *>(sif_alloc(length + 1));
    if (!g->name) {
        sif_free(g);
        return ICRG_NO_MEMORY;
    }
    std::memcpy(g->name, name, length);
    g->name[length] = '\0';
    g->name_length = uint8_t(length);
    g->fetch_size = 20;
    g->id = --c->last_group_id;
    *out = g;
    return ICRG_OK;
}

// An id above 0 also closes the group to new columns, see icrg_add_column.
int32_t icrg_set_id(hicgc, icrg_group *g, int32_t id)
{
    g->id = id;
    return ICRG_OK;
}

int32_t icrg_get_id(hicgc, const icrg_group *g, int32_t *id)
{
    if (!id) return ICRG_FAILED;
    *id = g->id;
    return ICRG_OK;
}

// The refusals about state, width, row size and name come before the first change to the group. A
// LONG width below 0 or above 65535 becomes 65535, while 0 is refused; the other types need a
// width of at least 1, and CHAR allows at most 2000.
int32_t icrg_add_column(hicgc c, icrg_group *g, int32_t datatype, const char *name, size_t name_length,
                        int32_t width, int32_t precision)
{
    if (g->id > 0) return ICRG_MODULE_GROUP;
    if (g->row_count > 0) return ICRG_HAS_ROWS;
    if (g->flags & ICRG_STATIC) return ICRG_IS_STATIC;
    if (datatype < ICRG_BOOLEAN || datatype > ICRG_LONG) IFZ_CHECK(!"record-group datatype", kSource);
    if (datatype == ICRG_LONG) {
        if (width == 0) return ICRG_BAD_WIDTH;
        if (width < 0 || width > 65535) width = 65535;
    } else if (datatype == ICRG_CHAR && (width <= 0 || width > 2000)) {
        return ICRG_BAD_WIDTH;
    } else if (width <= 0 || width > 65535) {
        return ICRG_BAD_WIDTH;
    }
    // A row holds one long_text, so a group can have one LONG column; its position is stored from
    // 1 up, 0 meaning none.
    if (datatype == ICRG_LONG && g->long_position) return ICRG_SECOND_LONG;
    // A group without columns starts at 22. A CHAR column 10 wide takes offset 22 and adds 12,
    // which makes the row size and the next column's offset 34; a LONG adds nothing, its text
    // being outside the row.
    const uint32_t base = g->row_size ? g->row_size : ICRG_ROW_HEADER;
    const uint32_t adds = datatype == ICRG_LONG ? 0 : uint32_t(width) + 2;
    if (c->platform_kind != ICPL_WINDOWS && base + adds > kRowLimit) return ICRG_ROW_LIMIT;
    if (name_length == 0 || name_length > 127 || ics_valid_name_length(c, name, name_length, 0) != name_length)
        return ICRG_BAD_NAME;
    icrg_column *col = g->columns;
    for (int32_t i = 0; i < g->icrg_col; ++i, col = col->next)
        if (ics_compare(c, col->name, col->name_length, name, name_length, 1) == 0) return ICRG_DUPLICATE;
    // The pool's elements have the old size. With no rows in the group nothing in it is in use,
    // and the next row makes a new one.
    if (g->row_pool) {
        ic_cellpool_destroy(c, g->row_pool);
        g->row_pool = nullptr;
    }
    icrg_column *node = iccd_new_column_node(c, name, name_length, datatype, uint16_t(base), uint16_t(width),
                                             uint16_t(precision));
    if (!node) return ICRG_NO_MEMORY;
    g->row_size = base + adds;
    if (datatype == ICRG_LONG) {
        g->long_position = uint16_t(g->icrg_col + 1);
        // A LONG column lowers the fetch size from its initial 20 to 1 on ICPL_WINDOWS and 5
        // elsewhere.
        g->fetch_size = c->platform_kind == ICPL_WINDOWS ? 1 : 5;
    }
    if (!g->columns) {
        node->next = node->previous = node;
        g->columns = node;
    } else {
        node->previous = g->columns->previous;
        node->next = g->columns;
        g->columns->previous->next = node;
        g->columns->previous = node;
    }
    ++g->icrg_col;
    g->column_position = g->icrg_col;
    g->column_cursor = node;
    return ICRG_OK;
}

// Answers the position from 1 up, comparing as the duplicate test in icrg_add_column does; 0 comes
// with ICRG_NO_COLUMN. The column cursor does not move.
int32_t icrg_column_index(hicgc c, icrg_group *g, const char *name, size_t length, int32_t *position)
{
    icrg_column *col = g->columns;
    for (int32_t i = 1; i <= g->icrg_col; ++i, col = col->next)
        if (ics_compare(c, col->name, col->name_length, name, length, 1) == 0) {
            *position = i;
            return ICRG_OK;
        }
    *position = 0;
    return ICRG_NO_COLUMN;
}

icrg_column *icrg_column_at(hicgc, icrg_group *g, int32_t position) { return column_at(g, position); }
icrg_row *icrg_row_at(hicgc, icrg_group *g, int32_t position) { return row_at(g, position); }
int32_t icrg_row_count(hicgc, const icrg_group *g) { return g->row_count; }
int32_t icrg_mark_count(hicgc, const icrg_group *g) { return g->icrg_mkt; }

// Fewer texts than columns are allowed; the remaining cells are not written. The row is filled
// before link_row puts it into the ring, so a text that does not parse leaves rows and counts
// untouched.
int32_t icrg_add_row_values(hicgc c, icrg_group *g, int32_t position, int32_t count, const char *const *texts)
{
    if (g->icrg_col == 0) return ICRG_FAILED;
    if (count > g->icrg_col) return ICRG_TOO_MANY;
    if (g->flags & ICRG_STATIC) return ICRG_IS_STATIC;
    icrg_set_row_cache(g, nullptr);
    if (g->row_size == 0) g->row_size = ICRG_ROW_HEADER;
    if (!make_pool(c, g)) return ICRG_NO_MEMORY;
    auto *r = static_cast<icrg_row *>(ic_cellpool_take(c, g->row_pool, nullptr));
    if (!r) return ICRG_NO_MEMORY;
    if (const int32_t s = fill_row(c, g, r, count, texts)) {
        free_row(c, g, r);
        return s;
    }
    link_row(g, r, position);
    return ICRG_OK;
}

int32_t icrg_get_cell(hicgc c, icrg_group *g, int32_t column, int32_t row, char *buffer, size_t size)
{
    size_t length = 0;
    return icrgf_get_cell_buffer(c, g, column, row, -1, buffer, &length, size);
}

// A selector of 0 or more names the datatype wanted. If it matches the column's, the stored bytes
// are copied as they are, otherwise they are formatted as text; a negative selector asks for text
// in any case. Empty cells give length 0 and ICRG_OK.
int32_t icrgf_get_cell_buffer(hicgc c, icrg_group *g, int32_t column, int32_t row, int32_t selector, char *buffer,
                              size_t *length, size_t size)
{
    *length = 0;
    if (row < 1 || row > g->row_count || column < 1 || column > g->icrg_col) return ICRG_BAD_POSITION;
    icrg_column *col = column_at(g, column);
    icrg_row *r = row_at(g, row);
    if (size) std::memset(buffer, 0, size);
    if (col->datatype == ICRG_LONG) {
        const size_t n = r->long_length < size ? r->long_length : size;
        if (n) std::memcpy(buffer, r->long_text, n);
        *length = n;
        return ICRG_OK;
    }
    const uint8_t *cell = cell_of(r, col);
    const uint16_t n = cell_length(cell);
    if (n == 0 || size == 0) return ICRG_OK;
    const int32_t type = icrg_conversion_type(col->datatype);
    if (selector >= 0 && !ict_types_differ(c, selector, type)) {
        const size_t copy = n < size - 1 ? n : size - 1;
        std::memcpy(buffer, cell + 2, copy);
        *length = copy;
        return ICRG_OK;
    }
    if (col->datatype == ICRG_CHAR) {
        // Text is its own form: no conversion, and no cut at the conversion's scratch size.
        const size_t copy = n < size - 1 ? n : size - 1;
        std::memcpy(buffer, cell + 2, copy);
        *length = copy;
        return ICRG_OK;
    }
    const int32_t written = ict_call_format(c, type, cell + 2, n, buffer, size, nullptr, 0);
    // A value that cannot be formatted is handed over in its stored bytes, and ICRG_RAW tells so
    // if a selector was given.
    if (written <= 0) {
        const size_t copy = n < size - 1 ? n : size - 1;
        std::memcpy(buffer, cell + 2, copy);
        *length = copy;
        return selector >= 0 ? ICRG_RAW : ICRG_OK;
    }
    *length = size_t(written) < size ? size_t(written) : size - 1;
    return ICRG_OK;
}

// Hands out a pointer into the row's storage instead of a copy; it holds until the cell is set
// again or the row is deleted. The datatype has to be the column's own. An empty cell answers
// ICRG_OK with length 0.
int32_t icrg_get_cell_value(hicgc, icrg_group *g, int32_t column, int32_t row, const void **value, size_t *length,
                            int32_t datatype)
{
    *value = nullptr;
    *length = 0;
    if (row < 1 || row > g->row_count || column < 1 || column > g->icrg_col) return ICRG_BAD_POSITION;
    icrg_column *col = column_at(g, column);
    if (col->datatype != datatype) return ICRG_BAD_POSITION;
    icrg_row *r = row_at(g, row);
    if (col->datatype == ICRG_LONG) {
        *value = r->long_text;
        *length = r->long_length;
        return ICRG_OK;
    }
    const uint8_t *cell = cell_of(r, col);
    const uint16_t n = cell_length(cell);
    if (n) *value = cell + 2, *length = n;
    return ICRG_OK;
}

int32_t icrg_set_cell_text(hicgc c, icrg_group *g, int32_t column, int32_t row, const char *text, size_t length)
{
    if (g->flags & ICRG_STATIC) return ICRG_IS_STATIC;
    if (row < 1 || row > g->row_count || column < 1 || column > g->icrg_col) return ICRG_BAD_POSITION;
    icrg_set_row_cache(g, nullptr);
    icrg_column *col = column_at(g, column);
    icrg_row *r = row_at(g, row);
    if (col->datatype == ICRG_LONG) return store_long(r, text, length);
    uint8_t *cell = cell_of(r, col);
    if (length == 0) {
        std::memset(cell, 0, size_t(col->width) + 2);
        return ICRG_OK;
    }
    // Parsed beside the cell, so that a text that does not parse leaves the old value standing.
    auto *scratch = static_cast<uint8_t *>(sif_alloc(col->width));
    if (!scratch) return ICRG_NO_MEMORY;
    const int32_t got =
        ict_call_parse(c, icrg_conversion_type(col->datatype), text, long(length), scratch, col->width, nullptr, 0);
    if (got < 0) {
        sif_free(scratch);
        return ICRG_BAD_POSITION;
    }
    std::memset(cell, 0, size_t(col->width) + 2);
    const uint16_t n = uint16_t(got < col->width ? got : col->width);
    std::memcpy(cell + 2, scratch, n);
    set_cell_length(cell, n);
    sif_free(scratch);
    return ICRG_OK;
}

// Stores the caller's bytes without conversion, cut to the column's width unless it is a LONG; a
// null value or length 0 empties the cell. The datatype has to equal the column's.
int32_t icrg_set_cell_value(hicgc, icrg_group *g, int32_t column, int32_t row, const void *value, int32_t datatype,
                            size_t length)
{
    if (g->flags & ICRG_STATIC) return ICRG_IS_STATIC;
    if (row < 1 || row > g->row_count || column < 1 || column > g->icrg_col) return ICRG_BAD_POSITION;
    icrg_set_row_cache(g, nullptr);
    icrg_column *col = column_at(g, column);
    if (col->datatype != datatype) return ICRG_BAD_POSITION;
    icrg_row *r = row_at(g, row);
    if (col->datatype == ICRG_LONG) return store_long(r, static_cast<const char *>(value), value ? length : 0);
    uint8_t *cell = cell_of(r, col);
    const size_t n = length < col->width ? length : col->width;
    std::memset(cell, 0, size_t(col->width) + 2);
    if (n == 0 || !value) return ICRG_OK;
    if (col->datatype == ICRG_BOOLEAN) {
        std::memcpy(cell + 2, value, n < 2 ? n : 2);
        set_cell_length(cell, 1);
        return ICRG_OK;
    }
    std::memcpy(cell + 2, value, n);
    set_cell_length(cell, uint16_t(n));
    return ICRG_OK;
}

// ---- marks

int32_t icrg_mark_row(hicgc, icrg_group *g, int32_t row)
{
    icrg_row *r = row < 1 || row > g->row_count ? nullptr : row_at(g, row);
    if (!r) return ICRG_BAD_POSITION;
    if (!(r->flags & kMarked)) {
        r->flags |= kMarked;
        ++g->icrg_mkt;
    }
    g->mark_cursor = r;
    return ICRG_OK;
}

int32_t icrg_unmark_row(hicgc, icrg_group *g, int32_t row)
{
    icrg_row *r = row < 1 || row > g->row_count ? nullptr : row_at(g, row);
    if (!r) return ICRG_BAD_POSITION;
    if (r->flags & kMarked) {
        r->flags &= uint8_t(~kMarked);
        // While other marks remain, the cursor may stay on a row that is no longer marked;
        // icrg_clear_marks uses it only as a starting point.
        if (--g->icrg_mkt == 0) g->mark_cursor = nullptr;
    }
    return ICRG_OK;
}

int32_t icrg_row_marked(hicgc, icrg_group *g, int32_t row)
{
    icrg_row *r = row < 1 || row > g->row_count ? nullptr : row_at(g, row);
    if (!r) return ICRG_BAD_POSITION;
    return (r->flags & kMarked) ? 1 : 0;
}

int32_t icrg_clear_marks(hicgc, icrg_group *g)
{
    icrg_row *r = g->mark_cursor ? g->mark_cursor : g->rows;
    // Starts at the mark cursor and stops when the count reaches 0. The ring has no end of its
    // own, so the guard bounds the walk if flags and count should disagree.
    for (int32_t guard = g->row_count; g->icrg_mkt > 0 && r && guard-- >= 0; r = r->next)
        if (r->flags & kMarked) {
            r->flags &= uint8_t(~kMarked);
            --g->icrg_mkt;
        }
    IFZ_CHECK(g->icrg_mkt == 0, kSource);
    g->icrg_mkt = 0;
    g->mark_cursor = nullptr;
    return ICRG_OK;
}

int32_t icrg_marked_row(hicgc, icrg_group *g, int32_t n, int32_t *row)
{
    *row = 0;
    if (n < 1 || n > g->icrg_mkt) return ICRG_BAD_MARK;
    icrg_row *r = g->rows;
    for (int32_t i = 1, seen = 0; i <= g->row_count; ++i, r = r->next)
        if ((r->flags & kMarked) && ++seen == n) {
            g->mark_cursor = r;
            *row = i;
            return ICRG_OK;
        }
    IFZ_CHECK(!"marked rows and their count disagree", kSource);
    return ICRG_BAD_MARK;
}

// ---- listed rows

int32_t icrgl_count(hicgc, const icrg_group *g) { return g->listed; }

int32_t icrgl_row_listed(hicgc, icrg_group *g, int32_t row)
{
    if (row < 1 || row > g->row_count) return ICRG_BAD_POSITION;
    if (explicit_list(g)) {
        // The list cursor serves as the start of the walk but is not moved.
        icrg_row *r = walk(g->rows, g->row_count, g->list_position, g->list_cursor, row);
        return (r->flags & kListed) ? 1 : 0;
    }
    return g->listed == g->row_count ? 1 : 0;
}

// Selecting in an implicit or emptied list starts an explicit one counted from this row; otherwise
// the row joins the list. icrg_lfr is the first listed row's position and icrg_lmn the list
// cursor's ordinal among the listed rows, and each branch has to keep both right.
int32_t icrgl_select_row(hicgc, icrg_group *g, int32_t row)
{
    if (row < 1 || row > g->row_count) return ICRG_BAD_POSITION;
    const bool was_explicit = explicit_list(g);
    if (was_explicit && row > g->list_position) {
        // After the cursor the new ordinal needs the listed rows passed on the way from it, so one
        // walk forwards from the cursor both finds the row and counts them.
        icrg_row *r = g->list_cursor;
        int32_t between = 0;
        // With rows 3 and 5 listed and the cursor on 3 as ordinal 1, selecting 8 passes one listed
        // row, so its ordinal is 1 + 1 + 1 = 3.
        for (int32_t i = g->list_position + 1; i < row; ++i) {
            r = r->next;
            if (r->flags & kListed) ++between;
        }
        r = r->next;
        if (r->flags & kListed) return ICRG_OK;
        r->flags |= kListed;
        g->row_position = g->list_position = row;
        g->row_cursor = g->list_cursor = r;
        ++g->listed;
        g->icrg_lmn += 1 + between;
        return ICRG_OK;
    }
    icrg_row *r = was_explicit ? walk(g->rows, g->row_count, g->list_position, g->list_cursor, row) : row_at(g, row);
    if (was_explicit && (r->flags & kListed)) return ICRG_OK;
    r->flags |= kListed;
    g->row_position = row;
    g->row_cursor = r;
    g->listed = was_explicit ? g->listed + 1 : 1;
    if (g->listed == 1) {
        g->first_listed = g->list_cursor = r;
        g->icrg_lfr = g->list_position = row;
        g->icrg_lmn = 1;
        return ICRG_OK;
    }
    if (row < g->icrg_lfr) {
        // The cursor stays on its row, which now has one more listed row before it.
        g->first_listed = r;
        g->icrg_lfr = row;
        ++g->icrg_lmn;
    } else {
        // Between the first listed row and the cursor: the listed rows from here to the cursor.
        int32_t between = 0;
        icrg_row *at = r;
        for (int32_t i = row + 1; i < g->list_position; ++i) {
            at = at->next;
            if (at->flags & kListed) ++between;
        }
        // Rows 2, 5 and 8 listed, cursor on 8 as ordinal 3: selecting 4 finds row 5 between, and 3
        // - 1 gives ordinal 2.
        g->icrg_lmn = g->icrg_lmn + 1 - between - 1;
        g->list_position = row;
        g->list_cursor = r;
    }
    return ICRG_OK;
}

// Leaves an implicit list as it is. Removing the last listed row gives an empty list, whereas
// icrg_delete_row goes back to listing every row in that case.
int32_t icrgl_unselect_row(hicgc, icrg_group *g, int32_t row)
{
    if (row < 1 || row > g->row_count) return ICRG_BAD_POSITION;
    if (!explicit_list(g)) return ICRG_OK;
    icrg_row *r = walk(g->rows, g->row_count, g->list_position, g->list_cursor, row);
    if (!(r->flags & kListed)) return ICRG_OK;
    r->flags &= uint8_t(~kListed);
    if (g->listed == 1) {
        g->listed = 0;
        g->first_listed = g->list_cursor = nullptr;
        g->icrg_lfr = g->list_position = g->icrg_lmn = 0;
        return ICRG_OK;
    }
    --g->listed;
    // Looks from number + 1 to the last row and not round the ring. It is used only when the first
    // listed row goes, so a remaining one must lie behind it.
    auto next_listed = [&](icrg_row *from, int32_t number, int32_t *at) {
        icrg_row *n = from->next;
        for (int32_t i = number + 1; i <= g->row_count; ++i, n = n->next)
            if (n->flags & kListed) {
                *at = i;
                return n;
            }
        IFZ_CHECK(!"listed rows and their count disagree", kSource);
        return from;
    };
    if (r == g->first_listed) {
        if (r == g->list_cursor) {
            int32_t at = 0;
            g->first_listed = g->list_cursor = next_listed(r, row, &at);
            g->icrg_lfr = g->list_position = at;
            g->icrg_lmn = 1;
        } else if (g->icrg_lmn == 2) {
            g->first_listed = g->list_cursor;
            g->icrg_lfr = g->list_position;
            g->icrg_lmn = 1;
        } else {
            int32_t at = 0;
            g->first_listed = next_listed(r, row, &at);
            g->icrg_lfr = at;
            --g->icrg_lmn;
        }
    } else if (r == g->list_cursor) {
        g->list_cursor = g->first_listed;
        g->list_position = g->icrg_lfr;
        g->icrg_lmn = 1;
    } else if (row < g->list_position) {
        --g->icrg_lmn;
    }
    return ICRG_OK;
}

// Turns the n-th listed row into its position. In an implicit list that is n itself; otherwise the
// walk goes from the list cursor and leaves it on the answer, so asking for ordinals in sequence
// goes from one listed row to the next.
int32_t icrgl_selected_row(hicgc, icrg_group *g, int32_t n, int32_t *row)
{
    *row = 0;
    if (n < 1 || n > g->listed) return ICRG_BAD_POSITION;
    if (!explicit_list(g)) {
        *row = n;
        return ICRG_OK;
    }
    if (n == 1) {
        *row = g->icrg_lfr;
        return ICRG_OK;
    }
    if (n == g->icrg_lmn) {
        *row = g->list_position;
        return ICRG_OK;
    }
    icrg_row *r = g->list_cursor;
    int32_t at = g->list_position, ordinal = g->icrg_lmn;
    while (ordinal != n) {
        if (n > ordinal) {
            r = r->next, ++at;
            IFZ_CHECK(at <= g->row_count, kSource);
        } else {
            r = r->previous, --at;
            IFZ_CHECK(at >= 1, kSource);
        }
        // The ordinal moves by one at a time, so it meets n exactly and the direction stays the
        // same.
        if (r->flags & kListed) ordinal += n > ordinal ? 1 : -1;
    }
    g->list_cursor = r;
    g->list_position = at;
    g->icrg_lmn = n;
    *row = at;
    return ICRG_OK;
}

int32_t icrgl_reset(hicgc, icrg_group *g)
{
    if (explicit_list(g)) {
        // Every flagged row lies from the first listed row on: the walk ends with the last one.
        icrg_row *r = g->first_listed;
        for (int32_t cleared = 0; cleared < g->listed; r = r->next)
            if (r->flags & kListed) r->flags &= uint8_t(~kListed), ++cleared;
    } else if (g->listed != g->row_count) {
        // An emptied list leaves its rows flagged.
        icrg_row *r = g->rows;
        for (int32_t i = 0; r && i < g->row_count; ++i, r = r->next) r->flags &= uint8_t(~kListed);
    }
    g->listed = g->row_count;
    g->first_listed = g->list_cursor = nullptr;
    g->icrg_lfr = g->list_position = g->icrg_lmn = 0;
    return ICRG_OK;
}

int32_t icrgl_empty(hicgc, icrg_group *g)
{
    // Only the count changes, which is enough for explicit_list to answer false; the flags stay
    // until icrgl_reset clears them.
    g->listed = 0;
    return ICRG_OK;
}

// ---- lookups and deletion

int32_t icrg_find_row(hicgc c, icrg_group *g, int32_t column, const void *value, int32_t datatype, size_t length,
                      int32_t *row)
{
    *row = 0;
    // A value that is not found also answers ICRG_OK, with row 0, so callers have to look at the
    // row.
    if (column < 1 || column > g->icrg_col) return ICRG_BAD_POSITION;
    icrg_column *col = column_at(g, column);
    if (col->datatype != datatype) return ICRG_BAD_POSITION;
    icrg_row *r = g->rows;
    // Dates and numbers match when ict_call_slot2 answers 0; the other types need equal length and
    // equal bytes, which makes text sensitive to case. A length of 0 looks for an empty cell.
    const bool ordered = datatype == ICRG_DATE || datatype == ICRG_NUMBER;
    const int32_t type = icrg_conversion_type(datatype);
    // A sequential walk: each row is the next one, so the cursors need only end on the match.
    for (int32_t i = 1; i <= g->row_count; ++i, r = r->next) {
        const uint8_t *cell;
        size_t n;
        if (datatype == ICRG_LONG) {
            cell = reinterpret_cast<const uint8_t *>(r->long_text);
            n = r->long_length;
        } else {
            const uint8_t *at = cell_of(r, col);
            n = cell_length(at);
            cell = at + 2;
        }
        bool match;
        if (ordered)
            match = length == 0 ? n == 0
                                : n != 0 && ict_call_slot2(c, type, cell, n, value, length, nullptr, nullptr, nullptr,
                                                           0) == 0;
        else
            match = n == length && (n == 0 || std::memcmp(cell, value, n) == 0);
        if (match) {
            g->row_position = i;
            g->row_cursor = r;
            *row = i;
            return ICRG_OK;
        }
    }
    return ICRG_OK;
}

// The order matters: the mark is removed while the position still finds the row, the list state is
// read before the row is unlinked, and the row is freed last because its links and flags are used
// until then.
int32_t icrg_delete_row(hicgc c, icrg_group *g, int32_t row)
{
    if (g->flags & ICRG_STATIC) return ICRG_IS_STATIC;
    if (row < 1 || row > g->row_count) return ICRG_BAD_POSITION;
    icrg_set_row_cache(g, nullptr);
    if (icrg_row_marked(c, g, row) == 1) icrg_unmark_row(c, g, row);
    icrg_row *r = row_at(g, row);
    const bool was_explicit = explicit_list(g);
    const bool was_listed = was_explicit && (r->flags & kListed);
    icrg_row *following = r->next;
    // A sole row is its own neighbour, so unlinking it would leave the head on it.
    if (g->row_count == 1) {
        g->rows = nullptr;
        g->row_cursor = nullptr;
        g->row_position = 0;
    } else {
        r->previous->next = r->next;
        r->next->previous = r->previous;
        if (r == g->rows) g->rows = following;
        // The cursor was on this row: it moves to the next one, which takes the number.
        g->row_cursor = row == g->row_count ? g->rows : following;
        // Deleting row 3 of 5 leaves the cursor at 3 on the former row 4; deleting row 5 sends it
        // to row 1.
        g->row_position = row == g->row_count ? 1 : row;
    }
    // The mark cursor can rest on an unmarked row and has to leave this one before it is freed.
    if (g->mark_cursor == r) g->mark_cursor = g->icrg_mkt ? g->rows : nullptr;
    --g->row_count;
    if (!was_explicit) {
        if (g->listed > 0) --g->listed;
        if (g->listed > g->row_count) g->listed = g->row_count;
    } else if (was_listed) {
        if (g->listed == 1) {
            // Deleting the only listed row returns the group to the implicit list with all
            // remaining rows.
            g->listed = g->row_count;
            g->first_listed = g->list_cursor = nullptr;
            g->icrg_lfr = g->list_position = g->icrg_lmn = 0;
        } else {
            --g->listed;
            if (r == g->first_listed) {
                icrg_row *n = following;
                // The row is already unlinked, so the following row has its number. With rows 2
                // and 5 listed, deleting 2 starts at 2 on the former row 3 and finds the former
                // row 5 at 4.
                int32_t at = row;
                while (!(n->flags & kListed)) n = n->next, ++at;
                g->first_listed = n;
                g->icrg_lfr = at;
                if (r == g->list_cursor) {
                    g->list_cursor = n;
                    g->list_position = at;
                    g->icrg_lmn = 1;
                } else {
                    --g->icrg_lmn;
                    --g->list_position;
                }
            } else if (r == g->list_cursor) {
                g->list_cursor = g->first_listed;
                g->list_position = g->icrg_lfr;
                g->icrg_lmn = 1;
            } else if (g->list_position > row) {
                --g->icrg_lmn;
                --g->list_position;
            }
        }
    } else {
        // The row was not listed, so positions behind it shift but the ordinal stays.
        if (g->icrg_lfr > row) --g->icrg_lfr;
        if (g->list_position > row) --g->list_position;
    }
    free_row(c, g, r);
    return ICRG_OK;
}

// Empties the group but keeps its columns. Rows are not given back singly: the pool is reset as a
// whole, after the long texts, which only the rows point to, have been freed.
int32_t icrg_delete_rows(hicgc c, icrg_group *g)
{
    if (g->flags & ICRG_STATIC) return ICRG_IS_STATIC;
    icrg_set_row_cache(g, nullptr);
    if (!g->rows) return ICRG_OK;
    if (g->long_position) {
        icrg_row *r = g->rows;
        for (int32_t i = 0; i < g->row_count; ++i, r = r->next) sif_free(r->long_text);
    }
    if (g->row_pool) ic_cellpool_reset(c, g->row_pool);
    g->rows = g->row_cursor = nullptr;
    g->row_count = g->row_position = 0;
    g->icrg_mkt = 0;
    g->mark_cursor = nullptr;
    g->listed = g->icrg_lfr = g->icrg_lmn = g->list_position = 0;
    g->first_listed = g->list_cursor = nullptr;
    return ICRG_OK;
}

int32_t icrg_clear(hicgc c, icrg_group *g) { return icrg_delete_rows(c, g); }

int32_t icrg_delete(hicgc c, icrg_group *g)
{
    if (!g) return ICRG_OK;
    // icrg_delete_rows refuses a static group, so the flag is lifted for the call and restored
    // afterwards.
    if (g->flags & ICRG_STATIC) {
        const uint8_t flags = g->flags;
        g->flags &= uint8_t(~ICRG_STATIC);
        icrg_delete_rows(c, g);
        g->flags = flags;
    } else {
        icrg_delete_rows(c, g);
    }
    // A shared group loses its rows only; its record, columns and name stay allocated.
    if (g->flags & ICRG_SHARED) return ICRG_OK;
    icrg_column *col = g->columns;
    for (int32_t i = 0; i < g->icrg_col; ++i) {
        icrg_column *next = col->next;
        iccd_free_column_node(c, col);
        col = next;
    }
    if (g->row_pool) ic_cellpool_destroy(c, g->row_pool);
    sif_free(g->name);
    sif_free(g->query);
    sif_free(g);
    return ICRG_OK;
}

void ifkr_group_flag4_set(icrg_group *g, int32_t on)
{
    if (on)
        g->flags |= ICRG_CHANGED;
    else
        g->flags &= uint8_t(~ICRG_CHANGED);
}

int32_t ifkr_flag_bit2(uint8_t flags) { return (flags & ICRG_CHANGED) ? 1 : 0; }

// Replaces the cache and releases the former one, unless the same cache is set again; null just
// drops it, as the operations that change cells or rows do.
void icrg_set_row_cache(icrg_group *g, icrg_row_cache *cache)
{
    if (g->row_cache && g->row_cache != cache) g->row_cache->release(g->row_cache);
    g->row_cache = cache;
}

// ---- loading and accessors

int32_t icrg_relocate_columns(hicgc, void *const *segments, icrg_column *first)
{
    // A stored reference holds the segment in its low 8 bits and the offset above them.
    auto resolve = [&](const void *stored) -> void * {
        // 0x1203 means segment 3 and offset 0x12, or 18 bytes; 0 stands for a null link.
        const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(stored));
        if (word == 0) return nullptr;
        return static_cast<uint8_t *>(segments[word & 0xFF]) + (word >> 8);
    };
    // Each node is converted once, as converting an address again would misread it. The walk ends
    // when a converted next link is first, so first has to be a real address already.
    for (icrg_column *col = first; col;) {
        col->next = static_cast<icrg_column *>(resolve(col->next));
        col->previous = static_cast<icrg_column *>(resolve(col->previous));
        col->name = static_cast<char *>(resolve(col->name));
        col = col->next == first ? nullptr : col->next;
    }
    return ICRG_OK;
}

int32_t icrg_reset_columns(hicgc, void *const *, icrg_column *) { return ICRG_OK; }

int32_t icrgf_group_number_part(hicgc, const icrg_group *g, int32_t kind)
{
    switch (kind) {
    case ICRGF_COLUMN_COUNT: return g->icrg_col;
    case ICRGF_QUERY_LENGTH: return g->query_length;
    case ICRGF_FETCH_SIZE: return g->fetch_size;
    default: IFZ_CHECK(!"record-group number part", kSource); return 0;
    }
}

int32_t icrgf_group_flag(hicgc, const icrg_group *g, int32_t kind)
{
    switch (kind) {
    case ICRGF_STATIC: return (g->flags & ICRG_STATIC) ? 1 : 0;
    case ICRGF_CHANGED: return (g->flags & ICRG_CHANGED) ? 1 : 0;
    case ICRGF_SHARED: return (g->flags & ICRG_SHARED) ? 1 : 0;
    default: IFZ_CHECK(!"record-group flag", kSource); return 0;
    }
}

void *icrgf_group_part(hicgc, const icrg_group *g, int32_t kind)
{
    switch (kind) {
    case ICRGF_QUERY_STATE: return g->query_state;
    case ICRGF_QUERY: return g->query;
    case ICRGF_COLUMNS: return g->columns;
    case ICRGF_NAME: return g->name;
    default: IFZ_CHECK(!"record-group part", kSource); return nullptr;
    }
}

void icrgf_set_group_part(hicgc, icrg_group *g, int32_t kind, void *record)
{
    IFZ_CHECK(kind == 1, kSource);
    if (kind == 1) g->query_state = static_cast<icrg_query_state *>(record);
}

// Covers a whole fetch rather than one row: width 10 with a fetch size of 20 gives 14 x 20 = 280
// bytes. A fetch size below 1 counts as 1.
size_t icrgf_row_size(hicgc, const icrg_group *g, uint32_t width)
{
    return (size_t(width) + 4) * size_t(g->fetch_size > 0 ? g->fetch_size : 1);
}

// Index 3 lies 6 bytes behind base for 16-bit cells and 12 for 32-bit ones; the buffer kind has
// one address for every index.
void *icrgf_cell_address(void *base, int32_t index, int32_t kind)
{
    switch (kind) {
    case ICRGF_CELL_BUFFER: return base;
    case ICRGF_CELL_16: return static_cast<uint8_t *>(base) + size_t(index) * 2;
    case ICRGF_CELL_32: return static_cast<uint8_t *>(base) + size_t(index) * 4;
    default: IFZ_CHECK(!"record-group cell kind", kSource); return base;
    }
}
