// Record groups and their queries: the query text a group keeps with the offsets of its WHERE
// condition and first tail clause, the group made from a query's select list, the rows stored
// from the populate code's array fetches, and the lookups of a form's chain of groups.
#include <cstdio>
#include <cstring>
#include <string>

#include "ca_sqltok.h"
#include "iccd.h"
#include "ca_check.h"
#include "icrg.h"
#include "ic_units.h"
#include "sif.h"

namespace {

enum : uint32_t {
    kWhere = 110, kUnion = 101, kIntersect = 50, kMinus = 58, kConnect = 21, kGroup = 40, kOrder = 73, kFor = 37,
    kOpen = 376, kClose = 377,
};

// The 0x20 bit folds ASCII capitals onto the lower-case pattern, and the space already has that
// bit set. The zero check comes first because a terminator with the bit set would equal a space,
// and it also stops the scan from running past a short text.
bool starts_select(const char *text)
{
    static const char select[] = "select ";
    for (int i = 0; i < 7; ++i) {
        const char ch = text[i];
        if (!ch || (ch | 0x20) != select[i]) return false;
    }
    return true;
}

// The first occurrence of a lower-case word pattern outside quoted literals, in any case.
const char *find_unquoted(const char *text, const char *pattern)
{
    // Patterns must be lower case, since only the text side is folded. A doubled quote inside a
    // literal needs no special handling: the first closes the literal and the second opens it
    // again at once, so the scan stays inside.
    const size_t n = std::strlen(pattern);
    char quote = 0;
    for (const char *p = text; *p; ++p) {
        if (quote) {
            if (*p == quote) quote = 0;
            continue;
        }
        if (*p == '\'' || *p == '"') {
            quote = *p;
            continue;
        }
        size_t i = 0;
        while (i < n && p[i] && (p[i] == pattern[i] || (p[i] | 0x20) == pattern[i])) ++i;
        if (i == n) return p;
    }
    return nullptr;
}

}  // namespace

// Sets the offset of the first token after WHERE and that of the first tail keyword outside
// brackets. In "select a from t where b in (select d from u group by d) order by b", the condition
// starts at b, GROUP is passed over at depth 1, and ORDER becomes the tail. Zero stands for not
// found.
void icrg_analyse_query(hicgc c, const char *text, size_t length, int32_t *where, int32_t *tail)
{
    if (length == 0 || !text) return;
    *where = 0;
    *tail = 0;
    // The text arrives with a length, while the tokenizer is handed a C string, so it gets a
    // terminated copy. Positions in the copy are the same as in the caller's text.
    const std::string copy(text, length);
    ca_token_stream *stream = cakpcreate(c->common_area, copy.c_str(), 0, 0, nullptr, 0, 0);
    if (!stream) return;
    const int32_t count = cakosgnumtokens(c->common_area, stream);
    bool seen_where = false, take_next = false;
    int32_t depth = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t type = 0, offset = 0, size = 0;
        const char *contents = nullptr;
        cakonget(c->common_area, stream, i, &type, &offset, &size, &contents);
        // There is no skip to the next token after this, because the condition's first token may
        // itself be an opening bracket and must still be counted in the depth.
        if (take_next) {
            *where = int32_t(offset);
            take_next = false;
        }
        if (type == kWhere && !seen_where) {
            seen_where = true;
            take_next = true;
            continue;
        }
        if (seen_where && type == kOpen) ++depth;
        if (seen_where && type == kClose) --depth;
        if (depth == 0 && (type == kUnion || type == kIntersect || type == kMinus || type == kConnect ||
                           type == kGroup || type == kOrder || type == kFor)) {
            *tail = int32_t(offset);
            break;
        }
    }
    cakpdestroy(c->common_area, stream);
}

// Copies the text, so the caller keeps its own buffer. The copy is made before the old query is
// released, so running out of memory leaves the group unchanged and the text may even point into
// the old query.
int32_t icrgf_set_query(hicgc c, icrg_group *g, const char *text, size_t length)
{
    auto *copy = static_cast<char *>(sif_alloc(length + 1));
    if (!copy) return ICRG_NO_MEMORY;
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    // A group with an id of zero or more and the shared flag does not release the old text here;
    // it only lets go of the pointer.
    if (g->id < 0 || !(g->flags & ICRG_SHARED)) sif_free(g->query);
    g->query = copy;
    g->query_length = int32_t(length);
    icrg_analyse_query(c, copy, length, &g->where_offset, &g->tail_offset);
    return ICRG_OK;
}

int32_t icrgf_set_query_text(hicgc c, icrg_group *g, const char *text, size_t length)
{
    return icrgf_set_query(c, g, text, length);
}

// Takes the buffer over instead of copying it. It must come from the sif allocator, because a
// later replacement passes it to sif_free, and it must not be the group's present query, which is
// released first. A null text leaves the group without a query.
int32_t ifkr_set_group_query(hicgc c, icrg_group *g, char *text)
{
    if (g->flags & ICRG_STATIC) return ICRG_IS_STATIC;
    sif_free(g->query);
    g->query = text;
    g->query_length = text ? int32_t(std::strlen(text)) : 0;
    if (text) icrg_analyse_query(c, text, size_t(g->query_length), &g->where_offset, &g->tail_offset);
    return ICRG_OK;
}

// Hands out the group's own buffer, not a copy, so the pointer holds only until the query is
// replaced. On either error the outputs are already null and zero.
int32_t ifkr_group_query_text(hicgc, const icrg_group *g, const char **text, int32_t *where, int32_t *tail)
{
    *text = nullptr;
    *where = *tail = 0;
    if (g->flags & ICRG_STATIC) return ICRG_IS_STATIC;
    if (!g->query) return ICRG_FAILED;
    *text = g->query;
    *where = g->where_offset;
    *tail = g->tail_offset;
    return ICRG_OK;
}

// Only resets the record; whatever the text pointed at is not released.
void icrgl_clear_query_outputs(icrgl_query_outputs *record)
{
    record->text = nullptr;
    record->length = 0;
}

// Turns "select a into :x from t" into "select a from t" in place. Returns 1, with the text
// untouched, when INTO has no FROM after it; a statement that is not a select, or has no INTO,
// returns 0 unchanged.
int32_t ic_strip_into_clause(hicgc, char *text)
{
    // The search starts at the space that ends "select ", so the leading space of the pattern can
    // match there.
    if (!starts_select(text)) return 0;
    char *into = const_cast<char *>(find_unquoted(text + 6, " into "));
    if (!into) return 0;
    const char *from = find_unquoted(into + 1, " from ");
    if (!from) return 1;
    // Source and destination overlap, hence memmove; the extra byte carries the terminator along.
    std::memmove(into, from, std::strlen(from) + 1);
    return 0;
}

int32_t icrg_create_from_query(hicgc c, const char *name, size_t name_length, icrg_group **out, const char *text,
                               size_t length)
{
    *out = nullptr;
    auto *work = static_cast<char *>(sif_alloc(length + 1));
    if (!work) return ICRG_NO_MEMORY;
    std::memcpy(work, text, length);
    work[length] = '\0';
    size_t n = ics_trim_fold(c, nullptr, work, length, 0x17 & ~0x18u);
    work[n] = '\0';
    if (ic_strip_into_clause(c, work)) {
        sif_free(work);
        return ICRG_SELECT_INTO;
    }
    // Removing the INTO clause may have shortened the text, so the length is taken again.
    n = std::strlen(work);
    // The kept text is the normalised one; the cursor runs the copy with numbered binds, which
    // may be longer than the names they replace.
    auto *kept = static_cast<char *>(sif_alloc(n + 1));
    // The binds are renumbered in place, so the buffer needs spare room: 40 characters of text get
    // 96 bytes.
    const size_t capacity = n * 2 + 16;
    auto *numbered = static_cast<char *>(sif_alloc(capacity));
    if (!kept || !numbered) {
        sif_free(work), sif_free(kept), sif_free(numbered);
        return ICRG_NO_MEMORY;
    }
    std::memcpy(kept, work, n + 1);
    std::memcpy(numbered, work, n + 1);
    sif_free(work);
    if (ic_number_binds(c, numbered, n, capacity) != 0) {
        sif_free(kept), sif_free(numbered);
        return ICRG_BAD_BINDS;
    }
    iccd_cursor cursor{};
    int32_t result = 0;
    if (iccd_open_cursor(c, &cursor, &result) != 0) {
        sif_free(kept), sif_free(numbered);
        return ICRG_BAD_QUERY;
    }
    // Every exit after the cursor is open goes through here. It closes the cursor and frees the
    // numbered copy; on failure it also frees the kept text and deletes any half-built group, and
    // on success the group takes ownership of the kept text.
    auto finish = [&](int32_t status, icrg_group *g) -> int32_t {
        int32_t ignored = 0;
        iccd_close_cursor(c, &cursor, &ignored);
        sif_free(numbered);
        if (status != ICRG_OK) {
            sif_free(kept);
            if (g) icrg_delete(c, g);
            return status;
        }
        sif_free(g->query);
        g->query = kept;
        g->query_length = int32_t(std::strlen(kept));
        icrg_analyse_query(c, kept, size_t(g->query_length), &g->where_offset, &g->tail_offset);
        *out = g;
        return ICRG_OK;
    };
    if (iccd_parse_statement(c, &cursor, numbered, &result) != 0) return finish(ICRG_BAD_QUERY, nullptr);
    icrg_group *g = nullptr;
    if (const int32_t s = icrg_create(c, name, name_length, &g)) return finish(s, nullptr);
    int32_t renamed = 0;
    for (int32_t position = 1;; ++position) {
        char column[33] = {};
        int32_t column_length = 32, size = 0, precision = 0, scale = 0;
        int16_t type = 0;
        result = 0;
        if (iccd_describe_column(c, &cursor, position, &result, &size, &type, column, &column_length, &precision,
                                 &scale) != 0) {
            // Error 1007 is the normal end of the loop: the position has passed the last
            // select-list item. Any other error abandons the group.
            if (result != 1007) return finish(5, g);
            if (g->icrg_col == 1 && g->row_size == 0) g->row_size = ICRG_ROW_HEADER;
            break;
        }
        int32_t datatype, width, kept_precision = 0;
        switch (type) {
        case UPI_VARCHAR2: case UPI_STRING: case UPI_CHAR: datatype = ICRG_CHAR, width = size > 0 ? size : 1; break;
        case UPI_NUMBER: case UPI_INTEGER: case UPI_VARNUM:
            datatype = ICRG_NUMBER, width = 23;
            // A NUMBER(7,2) column gives 7 + 2 + 1 = 10, and one described with neither precision
            // nor scale gives 5.
            kept_precision = precision == 0 && scale == 0 ? 5 : precision + scale + 1;
            break;
        case UPI_LONG: datatype = ICRG_LONG, width = 65535; break;
        case UPI_ROWID: datatype = ICRG_CHAR, width = 18; break;
        case UPI_DATE: datatype = ICRG_DATE, width = 7; break;
        default: return finish(ICRG_BAD_QUERY, g);
        }
        // A 4000-byte character column is kept at 2000, so longer values are cut when stored. LONG
        // columns keep their 65535.
        if (width > 2000 && datatype == ICRG_CHAR) width = 2000;
        if (column_length < 0) column_length = 0;
        if (column_length > 32) column_length = 32;
        int32_t s = icrg_add_column(c, g, datatype, column, size_t(column_length), width, kept_precision);
        // A repeated or unacceptable column name gets a generated one. For "select a, a, a" the
        // columns become A, ICRGGQ_0 and ICRGGQ_1. The retry's status goes through the same checks
        // below.
        if (s == ICRG_DUPLICATE || s == ICRG_BAD_NAME) {
            char other[32];
            const int k = std::snprintf(other, sizeof other, "ICRGGQ_%d", int(renamed++));
            s = icrg_add_column(c, g, datatype, other, size_t(k), width, kept_precision);
        }
        if (s == ICRG_ROW_LIMIT || s == ICRG_SECOND_LONG) return finish(s, g);
        if (s != ICRG_OK) {
            std::fprintf(stderr, "unhandled error in icrg %d\n", int(s));
            return finish(s, g);
        }
    }
    return finish(ICRG_OK, g);
}

// Must run before each new batch, since storing the last column leaves the cursor on that column.
int32_t icrgf_rewind_columns(hicgc, icrg_group *g)
{
    g->column_position = g->columns ? 1 : 0;
    g->column_cursor = g->columns;
    return ICRG_OK;
}

// Called once per column for each batch, in column order. The first column's call appends the
// batch's rows to the group, and later calls fill cells in those same rows; "stored" is the number
// of rows held before the batch.
int32_t icrgf_store_fetched_column(hicgc c, icrg_group *g, uint32_t element_size, const uint8_t *buffer,
                                   int32_t stored, int32_t batch)
{
    icrg_column *col = g->column_cursor;
    if (!col) return ICRG_FAILED;
    icrg_set_row_cache(g, nullptr);
    const int32_t rows_per_fetch = g->fetch_size > 0 ? g->fetch_size : 1;
    if (g->column_position == 1) {
        // The header size is subtracted below to get the room for cells, so a row size of zero
        // would wrap round to a huge value.
        if (g->row_size == 0) g->row_size = ICRG_ROW_HEADER;
        if (!g->row_pool) {
            const size_t record = (sizeof(icrg_row) + 7) & ~size_t(7);
            const size_t cells = g->row_size - ICRG_ROW_HEADER;
            g->row_pool = ic_cellpool_create(c, uint32_t((record + cells + 7) & ~size_t(7)), 10, 10);
            if (!g->row_pool) return ICRG_NO_MEMORY;
        }
        for (int32_t i = 0; i < batch; ++i) {
            auto *r = static_cast<icrg_row *>(ic_cellpool_take(c, g->row_pool, nullptr));
            if (!r) return ICRG_NO_MEMORY;
            // Rows form a ring in which the first row's previous link is the last row, so
            // appending needs no walk.
            if (!g->rows) {
                r->next = r->previous = r;
                g->rows = r;
            } else {
                r->previous = g->rows->previous;
                r->next = g->rows;
                g->rows->previous->next = r;
                g->rows->previous = r;
            }
            ++g->row_count;
            g->row_position = g->row_count;
            g->row_cursor = r;
            ++g->listed;
        }
    }
    // The buffer holds three arrays in turn: indicators, lengths, values. Each is sized by the
    // fetch size, not by the rows that came back: with a fetch size of 10, lengths start at byte
    // 20 and values at byte 40 even for a batch of 3.
    const auto *indicators = reinterpret_cast<const int16_t *>(buffer);
    const auto *lengths = reinterpret_cast<const uint16_t *>(buffer + 2 * size_t(rows_per_fetch));
    const uint8_t *values = buffer + 4 * size_t(rows_per_fetch);
    // The first row of the batch by position, then row after row.
    icrg_row *r = icrg_row_at(c, g, stored + 1);
    const size_t record = (sizeof(icrg_row) + 7) & ~size_t(7);
    for (int32_t i = 0; i < batch && r; ++i, r = r->next) {
        const uint8_t *value = values + size_t(i) * element_size;
        int16_t indicator;
        uint16_t fetched;
        std::memcpy(&indicator, indicators + i, 2);
        std::memcpy(&fetched, lengths + i, 2);
        if (col->datatype == ICRG_LONG) {
            const size_t n = indicator == -1 ? 0 : ics_length_rtrim(c, reinterpret_cast<const char *>(value), fetched);
            // A buffer that is already large enough is reused. The size includes a terminator, and
            // clearing the whole buffer first supplies it.
            if (!r->long_text || r->long_size < n + 1) {
                auto *bigger = static_cast<char *>(sif_realloc(r->long_text, n + 1));
                if (!bigger) return ICRG_NO_MEMORY;
                r->long_text = bigger;
                r->long_size = uint32_t(n + 1);
            }
            std::memset(r->long_text, 0, r->long_size);
            std::memcpy(r->long_text, value, n);
            r->long_length = uint32_t(n);
            continue;
        }
        uint8_t *cell = reinterpret_cast<uint8_t *>(r) + record + (col->offset - ICRG_ROW_HEADER);
        // A cell is a two-byte length followed by the value. Clearing it first means that a null,
        // or a character value that is empty after trimming, simply stays at length zero.
        std::memset(cell, 0, size_t(col->width) + 2);
        if (indicator == -1) continue;
        size_t n = fetched < col->width ? fetched : col->width;
        if (col->datatype == ICRG_CHAR) {
            n = ics_length_rtrim(c, reinterpret_cast<const char *>(value), n);
            if (n == 0) continue;
            n = iccd_convert_into(c, reinterpret_cast<char *>(cell + 2), col->width,
                                  reinterpret_cast<const char *>(value), long(n), 0);
            if (n == 0) continue;
        } else {
            std::memcpy(cell + 2, value, n);
        }
        const uint16_t stored_length = uint16_t(n);
        std::memcpy(cell, &stored_length, 2);
    }
    g->row_position = stored + batch;
    g->row_cursor = icrg_row_at(c, g, stored + batch);
    if (g->column_position < g->icrg_col) {
        g->column_cursor = col->next;
        ++g->column_position;
    }
    return ICRG_OK;
}

// ---- a form's chain of groups

int32_t ic_find_group_by_name(hicgc c, const char *name, size_t length, icrg_group *head, icrg_group **out)
{
    *out = nullptr;
    // The limit keeps the folded name and its terminator within the 31-byte buffer. A longer name
    // is reported as not found.
    if (length > 30) return 1;
    char upper[31];
    ics_copy_fold(c, upper, name, length, 1, 1);
    upper[length] = '\0';
    for (icrg_group *g = head; g; g = g->next)
        if (g->name_length == length && std::memcmp(g->name, upper, length) == 0) {
            *out = g;
            return 0;
        }
    return 1;
}

int32_t ic_find_group_by_id(hicgc, int32_t id, icrg_group *head, icrg_group **out)
{
    *out = nullptr;
    for (icrg_group *g = head; g; g = g->next)
        if (g->id == id) {
            *out = g;
            return 0;
        }
    return 1;
}

// Walks the links rather than the groups, so removing the head needs no special case. The group is
// only detached, not freed; 1 means it was not in the chain.
int32_t ic_unlink_group(hicgc, icrg_group *g, icrg_group **head)
{
    for (icrg_group **at = head; *at; at = &(*at)->next)
        if (*at == g) {
            *at = g->next;
            g->next = nullptr;
            return 0;
        }
    return 1;
}
