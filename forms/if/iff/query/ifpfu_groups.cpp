// The engine side of record groups filled from a query: the query state a group keeps (its
// bind references, fetch buffers, whether it is parsed, its engine cursor), populating a group
// in array fetches, and deleting groups with their query state.
//
// States of a group's query: no state -> attached (ifpfu_populate_group makes it) -> parsed
// (flag 0x01, the cursor holds the statement) -> attached again when the text changes
// (ifpfu_populate_with_query). A populate runs bind, define, execute and the fetches on the
// parsed statement; the fetch buffers live for one populate.
#include <cstring>
#include <string>

#include "ca_check.h"
#include "ic_units.h"
#include "icrg.h"
#include "ifkzqn.h"
#include "ifpfu_groups.h"
#include "ifrff.h"
#include "ifz.h"
#include "sif.h"

namespace {

constexpr uint32_t kParsed = 0x01, kFromQuery = 0x02;

// The cursor text of a query: folded unless the group was made from it, INTO removed, bind
// references numbered; the references are parsed into the state's chain in their order.
int32_t cursor_text(pifgc c, icrg_query_state *q, const icrg_group *g, std::string *out)
{
    std::string text(g->query, size_t(g->query_length));
    if (!(q->flags & kFromQuery)) {
        std::string folded(text.size() + 1, '\0');
        const size_t n = ics_trim_fold(c->common, folded.data(), text.data(), text.size(), 15);
        folded.resize(n);
        text = folded;
        // ic_strip_into_clause edits a C string in place and is given no length, so the terminator
        // goes in before the call and the string is cut back to its real length after it.
        text.push_back('\0');
        if (ic_strip_into_clause(c->common, text.data()) != 0) return ICRG_BAD_QUERY;
        text.resize(std::strlen(text.c_str()));
    }
    // References are collected while the text still carries their names. Chain order is what
    // bind_references relies on: the k-th reference supplies the k-th bind.
    if (ifpfu_parse_group_query(c, q, text.c_str()) != 0) return 1;
    std::string numbered = text;
    numbered.resize(text.size() * 2 + 16, '\0');
    if (ic_number_binds(c->common, numbered.data(), text.size(), numbered.size()) != 0) return ICRG_BAD_QUERY;
    numbered.resize(std::strlen(numbered.c_str()));
    *out = numbered;
    return 0;
}

int32_t bind_references(pifgc c, icrg_query_state *q)
{
    ifkzqn_record *r = q->cursor.record;
    if (q->reference_count == 0) return 0;
    upi_column_descriptor *d = nullptr;
    if (int32_t s = ifkzqn_cursor_alloc_columns(c, &q->cursor, &d, q->reference_count, 1)) return s;
    r->bind_count = int16_t(q->reference_count);
    static const char kEmpty[1] = {0};
    int32_t k = 0;
    for (ifrff_reference *ref = q->references; ref && k < q->reference_count; ref = ref->instance->next, ++k) {
        const char *value = ifrff_reference_text(c, ref, 9);
        const intptr_t length = ifrff_item_length_attr(c, ref, 10);
        // A null or empty value is bound as NULL: n stays 0, no text is kept, the indicator
        // becomes -1, and the descriptor points at kEmpty rather than at nothing.
        size_t n = value && length > 0 ? size_t(length) : 0;
        const char *kept = n ? ifkzqn_cursor_keep_text(c, &q->cursor, value, &n) : nullptr;
        r->bind_indicators[k] = kept ? 0 : -1;
        r->bind_lengths[k] = uint16_t(n);
        d[k] = upi_column_descriptor{const_cast<char *>(kept ? kept : kEmpty), int32_t(kept ? n : 0), UPI_VARCHAR2,
                                     &r->bind_indicators[k], &r->bind_lengths[k], nullptr};
    }
    ifkzqn_cursor_set_state(c, &q->cursor, 1);
    return 0;
}

int32_t define_buffers(pifgc c, icrg_query_state *q, icrg_group *g)
{
    if (int32_t s = ifpfu_make_column_buffers(c, q, g)) return s;
    upi_column_descriptor *d = nullptr;
    if (int32_t s = ifkzqn_cursor_alloc_columns(c, &q->cursor, &d, g->icrg_col, 0)) return s;
    const size_t rows = size_t(g->fetch_size > 0 ? g->fetch_size : 1);
    int32_t k = 0;
    // One buffer holds three runs: 2-byte indicators, 2-byte lengths, then the values. With 10
    // rows the indicators start at 0, the lengths at 20 and the values at 40. The chain must not
    // be longer than icrg_col, for which the descriptors were allocated.
    for (ifkprg_column_buffer *b = q->buffers; b; b = b->next, ++k)
        d[k] = upi_column_descriptor{b->buffer + 4 * rows, int32_t(b->length), int16_t(b->type),
                                     reinterpret_cast<int16_t *>(b->buffer),
                                     reinterpret_cast<uint16_t *>(b->buffer + 2 * rows), nullptr};
    ifkzqn_cursor_set_state(c, &q->cursor, 0);
    return 0;
}

}  // namespace

int32_t ifpfu_parse_group_query(pifgc c, icrg_query_state *q, const char *text)
{
    ifrff_free_references(c, q->references);
    q->references = nullptr;
    q->reference_count = 0;
    ifrff_reference *tail = nullptr;
    const size_t n = std::strlen(text);
    auto name_char = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || std::strchr("_#$.", ch); };
    for (size_t i = 0; i < n;) {
        // Quoted text is skipped whole, so a colon inside 'a:b' starts no reference. A doubled
        // quote reads as two adjacent literals, and an unclosed one ends the scan.
        if (text[i] == '\'' || text[i] == '"') {
            const char *close = std::strchr(text + i + 1, text[i]);
            i = close ? size_t(close - text) + 1 : n;
            continue;
        }
        if ((text[i] == ':' || text[i] == '&') && i + 1 < n && name_char(text[i + 1])) {
            size_t end = i + 1;
            while (end < n && name_char(text[end])) ++end;
            // For :EMP.SAL the name handed over is EMP.SAL. A refused name empties chain and
            // count, so no partial list is left.
            if (ifrff_parse_name(c, &q->references, &tail, text + i + 1, end - i - 1) != 0) {
                ifrff_free_references(c, q->references);
                q->references = nullptr;
                q->reference_count = 0;
                return 1;
            }
            ++q->reference_count;
            i = end;
            continue;
        }
        ++i;
    }
    return 0;
}

int32_t ifpfu_make_column_buffers(pifgc c, icrg_query_state *q, icrg_group *g)
{
    return ifkprg_make_column_buffers(c, &q->buffers, g);
}

int32_t ifpfu_create_query_group(pifgc c, const char *name, size_t name_length, icrg_group **out, const char *text,
                                 size_t length)
{
    *out = nullptr;
    icrg_group *g = nullptr;
    if (int32_t s = icrg_create_from_query(c->common, name, name_length, &g, text, length)) return s;
    auto *q = static_cast<icrg_query_state *>(sif_alloc(sizeof(icrg_query_state)));
    if (!q) {
        icrg_delete(c->common, g);
        return ICRG_NO_MEMORY;
    }
    std::memset(static_cast<void *>(q), 0, sizeof *q);
    q->flags = kFromQuery;
    icrgf_set_group_part(c->common, g, ICRGF_QUERY_STATE, q);
    // From here the group owns q, so a failure goes through ifpfu_delete_group, which releases
    // both; before the attachment icrg_delete was enough.
    if (ifpfu_parse_group_query(c, q, g->query) != 0) {
        ifpfu_delete_group(c, g, 0);
        return ICRG_BAD_QUERY;
    }
    *out = g;
    return 0;
}

int32_t ifpfu_populate_group(pifgc c, icrg_group *g, int32_t *database_error)
{
    if (database_error) *database_error = 0;
    if (g->flags & ICRG_STATIC) return ICRG_IS_STATIC;
    if (!g->query) return ICRG_NO_QUERY;
    icrg_query_state *q = g->query_state;
    if (!q) {
        q = static_cast<icrg_query_state *>(sif_alloc(sizeof(icrg_query_state)));
        if (!q) return ICRG_NO_MEMORY;
        std::memset(static_cast<void *>(q), 0, sizeof *q);
        icrgf_set_group_part(c->common, g, ICRGF_QUERY_STATE, q);
    }
    int32_t status = 0;
    // The flag alone is not enough: a cursor whose record or text has gone since is prepared
    // again.
    const bool holds_statement = q->cursor.record && q->cursor.record->text;
    if (!(q->flags & kParsed) || !holds_statement) {
        std::string text;
        if ((status = cursor_text(c, q, g, &text)) != 0) return status;
        status = ifkzqn_prepare_statement(c, &q->cursor, text.c_str(), int32_t(text.size()), IFKZ_KIND_QUERY,
                                          IFKZ_MODE_OWNED, IFKZ_OPEN_QUERY);
        if (status != 0) {
            if (database_error && q->cursor.record) *database_error = q->cursor.record->last_error;
            return status;
        }
        q->flags |= kParsed;
    }
    // Every return from here on goes through done, which frees the fetch buffers and leaves the
    // parsed cursor for the next populate.
    auto done = [&](int32_t result) {
        ifkprg_free_column_buffers(c, &q->buffers);
        return result;
    };
    if ((status = bind_references(c, q)) != 0) return done(status);
    if ((status = define_buffers(c, q, g)) != 0) return done(status);
    int32_t started = 0, error = 0;
    if ((status = ifkzqn_cursor_start(c, &q->cursor, &started, &error)) != 0) return done(status);
    // The old rows go only once the cursor has started: a failed bind, define or start leaves them
    // in place, while a failed fetch leaves the group with the new rows stored so far.
    icrg_delete_rows(c->common, g);
    const int32_t rows_per_fetch = g->fetch_size > 0 ? g->fetch_size : 1;
    const size_t rows = size_t(rows_per_fetch);
    int32_t stored = 0;
    for (bool last = false; !last;) {
        int32_t fetched = 0;
        error = 0;
        // fetched counts the rows since the start, not those of this call. With 25 rows and a
        // fetch size of 10 it reads 10, 20, 25, giving batches of 10, 10 and 5.
        status = ifkzqn_cursor_execute(c, &q->cursor, rows_per_fetch, &error, &fetched, 1);
        if (database_error) *database_error = error;
        if (status != 0) {
            if (fetched == 0) return done(status == ICCD_NO_MORE_ROWS ? ICRG_NO_ROWS : ICRG_BAD_QUERY);
            if (status != ICCD_NO_MORE_ROWS) return done(ICRG_BAD_QUERY);
            last = true;
        }
        const int32_t batch = fetched - stored;
        // Nothing new ends the loop too, as when 20 rows are fetched by tens and the third call
        // finds none.
        if (batch <= 0) break;
        // Storing a column takes no column argument, so the group's position must be back at the
        // first column before the buffers are walked in column order.
        icrgf_rewind_columns(c->common, g);
        for (ifkprg_column_buffer *b = q->buffers; b; b = b->next) {
            if (int32_t s = icrgf_store_fetched_column(c->common, g, b->length, b->buffer, stored, batch))
                return done(s);
            if (b->type == UPI_LONG) std::memset(b->buffer + 4 * rows, 0, size_t(batch) * b->length);
        }
        stored = fetched;
    }
    // End of rows is a success here, so its code must not reach the caller as a database error.
    if (database_error && *database_error == 1403) *database_error = 0;
    return done(0);
}

int32_t ifpfu_populate_with_query(pifgc c, icrg_group *g, const char *text, size_t length, int32_t *database_error)
{
    if (g->flags & ICRG_STATIC) return ICRG_IS_STATIC;
    if (int32_t s = icrgf_set_query(c->common, g, text, length)) return s;
    // Both bits go: the new text needs a fresh prepare, and it must pass through folding and INTO
    // removal even if the group was created from a query. A group without a state gets one, with
    // no bits set, from ifpfu_populate_group.
    if (g->query_state) g->query_state->flags &= ~(kParsed | kFromQuery);
    return ifpfu_populate_group(c, g, database_error);
}

int32_t ifpfu_group_clear(pifgc c, icrg_group *g, int32_t clear) { return clear ? icrg_clear(c->common, g) : 0; }

icrg_group *ifpfu_delete_group(pifgc c, icrg_group *g, int32_t take_from_list)
{
    iffm *form = c->ifgc_cfm;
    icrg_delete_rows(c->common, g);
    // Whatever the state owns is released before the state itself, and the pointer is nulled so
    // that icrg_delete finds no freed state on the group.
    if (icrg_query_state *q = g->query_state) {
        ifrff_free_references(c, q->references);
        ifkprg_free_column_buffers(c, &q->buffers);
        if (q->cursor.record) ifkzqn_cursor_reset(c, &q->cursor, 2, 1);
        sif_free(q);
        g->query_state = nullptr;
    }
    // Unlinking needs the group intact, so it precedes icrg_delete. The result is the head of the
    // form's list afterwards, or null without a current form.
    if (take_from_list && form) ic_unlink_group(c->common, g, &form->groups);
    icrg_delete(c->common, g);
    return form ? form->groups : nullptr;
}

int32_t ifpfu_delete_groups(pifgc c, icrg_group *first)
{
    for (icrg_group *g = first; g;) {
        // next is read before the delete, which frees g. Groups are not unlinked one by one, so
        // the caller's head pointer is invalid afterwards.
        icrg_group *next = g->next;
        ifpfu_delete_group(c, g, 0);
        g = next;
    }
    return 0;
}
