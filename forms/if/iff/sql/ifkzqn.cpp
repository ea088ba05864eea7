// Engine cursors: each pairs a database cursor of the cursor layer with its statement, its
// descriptors and the work still pending on it. All of them hang on one list of the engine
// context, so they close together and the least recently used one can make room; closed
// database cursors wait in a small cache for the next engine cursor that needs one.
#include "ifkzqn.h"

#include <cstring>
#include <deque>

#include "ict.h"
#include "ifksql.h"
#include "ca_check.h"
#include "ifz.h"
#include "sif.h"

// Turns statement text into database work in steps that only mark what is pending until an
// execution sends it. Preparing opens a database cursor, stores the text and marks a parse;
// descriptors mark binds and defines; starting runs a changing statement at once but leaves a
// query for its first fetch. Execution hands the pending bits to the cursor layer and takes back
// what is left. Resetting empties a record and returns its database cursor. List, cache, counters
// and the state of other engine parts share this one structure, created on first use and reached
// through the context.
struct ifkdb_state {
    ifkzqn_cache cache;
    iftmnu_last_query last;
    ifkcom_state transaction;
    ifbk_failure failure;
    ifrc_marked_unit unit;
};

namespace {

// Null when the allocation fails; ifkzqn_open_cursor turns that into status 7 and the accessors
// below pass the null on.
ifkdb_state *state(pifgc c)
{
    if (!c->database) c->database = new (std::nothrow) ifkdb_state;
    return c->database;
}

// The field is declared as a vector pointer but holds a deque, so it must be reached through this
// cast. Appending to a deque does not move earlier strings, which keeps pointers from
// ifkzqn_cursor_keep_text valid.
std::deque<std::string> *kept_values(ifkzqn_record *r)
{
    return reinterpret_cast<std::deque<std::string> *>(r->kept);
}

// Gives the record's database cursor back: kept open in the cache while it holds at most 20
// (so at most 21 wait there), closed otherwise.
void give_back(pifgc c, ifkzqn_record *r)
{
    ifkzqn_cache &cache = state(c)->cache;
    if (r->database.handle > 0) {
        if (!iccd_cursor_stale(c->common, &r->database) && cache.kept_count <= 20)
            cache.kept[cache.kept_count++] = r->database;
        else
            iccd_close_cursor(c->common, &r->database, nullptr);
    }
    // The handle is blanked in the record because the cache may now hold it; otherwise a second
    // call would cache or close the same cursor twice.
    r->database = iccd_cursor{};
}

// A kept database cursor of the current connection; stale ones met on the way are dropped.
bool take_kept(pifgc c, ifkzqn_record *r)
{
    ifkzqn_cache &cache = state(c)->cache;
    while (cache.kept_count > 0) {
        iccd_cursor cursor = cache.kept[--cache.kept_count];
        if (!iccd_cursor_stale(c->common, &cursor) && cursor.identity == c->common->connection_identity) {
            r->database = cursor;
            return true;
        }
    }
    return false;
}

// Does not set IFKZ_LISTED; the caller does, and tests it first.
void list_node(pifgc c, ifkzqn_node *node)
{
    ifkzqn_cache &cache = state(c)->cache;
    node->next = cache.list;
    cache.list = node;
}

void unlist_node(pifgc c, ifkzqn_node *node)
{
    ifkzqn_cache &cache = state(c)->cache;
    // Walks the links rather than the nodes, so removing the head needs no case of its own.
    for (ifkzqn_node **at = &cache.list; *at; at = &(*at)->next)
        if (*at == node) {
            *at = node->next;
            node->next = nullptr;
            return;
        }
}

} // namespace

void ifkzqn_note_database_error(pifgc c)
{
    // Starts empty, so without a connection the previous error text is wiped instead of kept.
    char message[sizeof c->last_error] = "";
    if (c->common->connection) upigem(c->common->connection, message, sizeof message);
    std::snprintf(c->last_error, sizeof c->last_error, "%s", message);
}

// Like the accessors after it, returns a pointer into the shared state, valid until
// ifkdb_free_state deletes it.
ifkzqn_cache *ifkzqn_cursor_cache(pifgc c)
{
    ifkdb_state *s = state(c);
    return s ? &s->cache : nullptr;
}

iftmnu_last_query *iftmnu_last(pifgc c)
{
    ifkdb_state *s = state(c);
    return s ? &s->last : nullptr;
}

ifrc_marked_unit *ifrc_unit_state(pifgc c)
{
    ifkdb_state *s = state(c);
    return s ? &s->unit : nullptr;
}

ifbk_failure *ifbk_failure_state(pifgc c)
{
    ifkdb_state *s = state(c);
    return s ? &s->failure : nullptr;
}

ifkcom_state *ifkcom_form_state(pifgc c)
{
    ifkdb_state *s = state(c);
    return s ? &s->transaction : nullptr;
}

void ifkdb_free_state(pifgc c)
{
    if (!c->database) return;
    // Must run before the delete: closing works on the list and the cache inside the state and
    // returns at once when there is none.
    ifkzqn_close_cursors(c, 1, IFKZQN_CLOSE_ALL);
    delete c->database;
    c->database = nullptr;
}

// Number -1 asks for a new cursor, any other must already be listed. The number of a new one comes
// from ifkzqn_open_cursor, which creates its record.
ifkzqn_node *ifkzqn_find_sql_cursor(pifgc c, int32_t *status, int32_t number)
{
    if (!c->ifgc_cfm) {
        *status = 1001;
        return nullptr;
    }
    ifkzqn_node *node = nullptr;
    bool fresh = false;
    if (number == -1) {
        node = static_cast<ifkzqn_node *>(sif_alloc(sizeof(ifkzqn_node)));
        if (!node) {
            *status = 1019;
            return nullptr;
        }
        *node = ifkzqn_node{};
        // Tells ifkzqn_cursor_reset in mode 2 to free the node along with its record.
        node->allocated = 1;
        fresh = true;
    } else {
        for (ifkzqn_node *n = state(c)->cache.list; n; n = n->next)
            if (n->record && n->record->number == number) node = n;
        if (!node) {
            *status = 3114;
            return nullptr;
        }
    }
    int32_t open_status = 0;
    // A cursor that was found is opened too: its database cursor may have gone stale, and this
    // call renews its stamp and makes the current form its owner.
    ifkzqn_open_cursor(c, node, IFKZ_LANGUAGE, &open_status);
    if (open_status != 0) {
        if (fresh) {
            ifkzqn_cursor_reset(c, node, 2, 1);
            if (node->record == nullptr && !node->next) sif_free(node);
        }
        *status = open_status;
        return nullptr;
    }
    *status = 0;
    return node;
}

// Gives the node a record if it has none and makes sure a database cursor stands behind it. An
// open cursor that is not stale is kept and only gets a new stamp, flags and owner.
int32_t ifkzqn_open_cursor(pifgc c, ifkzqn_node *node, uint32_t open_flags, int32_t *status)
{
    ifkdb_state *s = state(c);
    if (!s) return *status = 7;
    // Counts calls, not time. The value becomes the record's stamp, so the lowest stamp marks the
    // cursor unused for longest.
    ++s->cache.use_counter;
    if (!node->record) {
        auto *r = static_cast<ifkzqn_record *>(sif_alloc(sizeof(ifkzqn_record)));
        if (!r) return *status = 7;
        // The memory is raw and no constructor runs, so zeroing is what gives every field its
        // starting value.
        std::memset(static_cast<void *>(r), 0, sizeof *r);
        r->kept = reinterpret_cast<std::vector<std::string> *>(new (std::nothrow) std::deque<std::string>);
        // Incremented before use: after a full close sets next_cursor to 1000, the next record
        // gets number 1001.
        r->number = ++c->next_cursor;
        node->record = r;
    }
    ifkzqn_record *r = node->record;
    const uint8_t capabilities = ickds_db_capabilities(c->common);
    if ((open_flags & IFKZ_NOT_PLAIN) && (capabilities & ICKDS_GATEWAY_UPDATE)) {
        // Such kinds keep no database cursor across statements other than queries.
        r->pending |= IFKZ_NOT_KEPT;
        r->state &= static_cast<uint16_t>(~IFKZ_TEMPLATE_CURRENT);
        // The count drops here because IFKZ_OPEN is cleared just below; the test that follows then
        // finds the record closed and does not count it down again.
        if (r->state & IFKZ_OPEN) --c->open_cursors;
        give_back(c, r);
        r->state &= static_cast<uint16_t>(~IFKZ_OPEN);
    }
    if (!(r->state & IFKZ_OPEN) || iccd_cursor_stale(c->common, &r->database)) {
        // A stale cursor still counts as open, so it is taken off before its replacement is added:
        // 5 goes to 4 and back to 5.
        if (r->state & IFKZ_OPEN) --c->open_cursors;
        r->state &= static_cast<uint16_t>(~IFKZ_OPEN);
        int32_t result = 0;
        int32_t opened = 1;
        if (take_kept(c, r)) {
            opened = 0;
        } else {
            // On refusal, closing with flags 0 makes the reset put the oldest cursor's database
            // cursor into the cache, where take_kept picks it up. This record cannot be the one
            // chosen, since its IFKZ_OPEN is already cleared.
            opened = iccd_open_cursor(c->common, &r->database, &result);
            // The database refuses another cursor: sacrifice the least recently used one.
            if (opened != 0 && ifkzqn_close_cursors(c, 2, 0) == 0 && take_kept(c, r)) opened = 0;
        }
        if (opened != 0) {
            // The record stays on the node after a failure, so its number and the database error
            // can still be read.
            r->last_error = result;
            if (open_flags & IFKZ_LANGUAGE) r->state |= IFKZ_LANGUAGE;
            return *status = opened;
        }
        if (++c->open_cursors > c->cursor_high) c->cursor_high = c->open_cursors;
    }
    r->stamp = s->cache.use_counter;
    // Listing a node twice would link the chain back into itself and the walks over it would not
    // end.
    if (!(r->state & IFKZ_LISTED)) list_node(c, node);
    r->state |= static_cast<uint16_t>(IFKZ_OPEN | IFKZ_LISTED | open_flags);
    // Closing by form compares this owner with the current form.
    r->owner = c->ifgc_cfm;
    return *status = 0;
}

namespace {

// A "select " text that names FOR UPDATE outside its quoted literals.
bool names_for_update(const char *text, int32_t length)
{
    bool quoted = false;
    for (int32_t i = 0; i < length; ++i) {
        // A doubled quote inside a literal flips the flag twice, so the scan is still inside the
        // literal after it.
        if (text[i] == '\'') quoted = !quoted;
        if (quoted) continue;
        static const char kWords[] = "FOR UPDATE";
        // Keeps the ten-character comparison within the text: with length 30 the last start tried
        // is 20.
        if (i + 10 <= length) {
            bool same = true;
            for (int k = 0; k < 10 && same; ++k)
                same = std::toupper(static_cast<unsigned char>(text[i + k])) == kWords[k];
            if (same) return true;
        }
    }
    return false;
}

// Each word is seven characters with its blank, hence the single length. A text with a leading
// blank, or a line break right after the verb, is IFKZ_KIND_OTHER.
uint16_t classify(const char *text, int32_t length)
{
    struct {
        const char *word;
        uint16_t kind;
    } static const kWords[] = {{"select ", IFKZ_KIND_QUERY}, {"update ", IFKZ_KIND_UPDATE},
                               {"insert ", IFKZ_KIND_INSERT}, {"delete ", IFKZ_KIND_DELETE}};
    for (const auto &w : kWords)
        if (length >= 7 && strncasecmp(text, w.word, 7) == 0) {
            if (w.kind == IFKZ_KIND_QUERY && names_for_update(text, length)) return IFKZ_KIND_FOR_UPDATE;
            return w.kind;
        }
    return IFKZ_KIND_OTHER;
}

} // namespace

// Stores the text and marks it for parsing; the parse itself waits for ifkzqn_cursor_execute. With
// IFKZ_MODE_OWNED the record keeps its own copy, otherwise it borrows the caller's pointer.
int32_t ifkzqn_prepare_statement(pifgc c, ifkzqn_node *node, const char *text, int32_t length, uint16_t kind,
                                 uint32_t mode, uint32_t open_flags)
{
    if (length <= 0) length = static_cast<int32_t>(std::strlen(text));
    if (kind == IFKZ_KIND_UNKNOWN) {
        kind = classify(text, length);
        if (kind != IFKZ_KIND_QUERY) {
            open_flags |= IFKZ_NOT_PLAIN;
            // Only a kind worked out here forces an own copy; a caller that names the kind decides
            // through mode.
            if (ickds_db_capabilities(c->common) & ICKDS_GATEWAY_UPDATE) mode |= IFKZ_MODE_OWNED;
        }
    } else if (kind != IFKZ_KIND_QUERY && kind != IFKZ_KIND_LOCK) {
        open_flags |= IFKZ_NOT_PLAIN;
    }
    // Deferred mode opens a cursor only when there is no record yet, and marks parse and execute
    // together so one later call does both.
    if (mode & IFKZ_MODE_DEFERRED) {
        if (!node->record) {
            int32_t status = 0;
            if (ifkzqn_open_cursor(c, node, open_flags, &status)) return status;
        }
        ifkzqn_record *r = node->record;
        r->text = text;
        r->length = length;
        r->kind = kind;
        r->pending |= IFKZ_PARSE | IFKZ_EXECUTE | 0x80;
        r->state |= IFKZ_HAS_TEXT;
        return 0;
    }
    int32_t status = 0;
    if (ifkzqn_open_cursor(c, node, open_flags, &status)) return status;
    ifkzqn_record *r = node->record;
    const bool reopened = r->database.handle != 0 && !(r->pending & IFKZ_PARSE) && r->text;
    if (mode & IFKZ_MODE_OWNED) {
        // The same owned text with no parse waiting returns early and leaves IFKZ_PARSE unset.
        // Descriptors already on the record stay as they are.
        if (r->text && (r->pending & IFKZ_OWNED) && r->length == length && std::memcmp(r->text, text, length) == 0 &&
            reopened)
            return 0;
        // A borrowed text must not reach sif_realloc, so growth starts from null unless the record
        // owns its text.
        char *own = const_cast<char *>((r->pending & IFKZ_OWNED) ? r->text : nullptr);
        // Capacity counts the terminator: a text of 40 needs 41, and a later one of 30 reuses that
        // buffer.
        if (!own || r->capacity < length + 1) {
            char *bigger = static_cast<char *>(sif_realloc(own, static_cast<size_t>(length) + 1));
            if (!bigger) return 7;
            own = bigger;
            r->capacity = length + 1;
        }
        std::memcpy(own, text, length);
        own[length] = '\0';
        r->text = own;
        r->pending |= IFKZ_OWNED;
    } else {
        if (r->pending & IFKZ_OWNED) sif_free(const_cast<char *>(r->text));
        r->pending &= static_cast<uint16_t>(~IFKZ_OWNED);
        // Zero capacity makes the next owned text allocate rather than write into the borrowed
        // one.
        r->capacity = 0;
        // The caller must keep this text alive while the cursor uses it, since each execution
        // passes the pointer again.
        r->text = text;
    }
    r->length = length;
    r->kind = kind;
    r->state |= IFKZ_HAS_TEXT;
    r->pending |= IFKZ_PARSE;
    return 0;
}

// Changing statements and FOR UPDATE queries run now, without a fetch. Plain queries and locks are
// only marked, so a return of 0 for them says nothing yet about the database.
int32_t ifkzqn_cursor_start(pifgc c, ifkzqn_node *node, int32_t *rows, int32_t *error)
{
    ifkzqn_record *r = node->record;
    if (!r) return 1;
    switch (r->kind) {
    case IFKZ_KIND_INSERT: case IFKZ_KIND_DELETE: case IFKZ_KIND_UPDATE: case IFKZ_KIND_OTHER:
    case IFKZ_KIND_FOR_UPDATE:
        r->pending |= IFKZ_EXECUTE;
        return ifkzqn_cursor_execute(c, node, 1, error, rows, 0);
    case IFKZ_KIND_QUERY: case IFKZ_KIND_LOCK:
        r->pending |= IFKZ_EXECUTE | IFKZ_FETCH;
        return 0;
    case IFKZ_KIND_UNKNOWN:
        r->pending |= IFKZ_EXECUTE;
        return 0;
    default: return 1;
    }
}

int32_t ifkzqn_cursor_execute(pifgc c, ifkzqn_node *node, int32_t rows, int32_t *error, int32_t *processed,
                              int32_t fetch)
{
    ifkzqn_record *r = node->record;
    if (!r) return ifzmsg_issue(c, ifkzqn_connected(c) ? 346 : 342, 1), 1;
    if (fetch)
        r->pending |= IFKZ_FETCH;
    else
        r->pending &= static_cast<uint16_t>(~IFKZ_FETCH);
    icku statement{};
    statement.cursor = r->database.handle;
    statement.text = r->text;
    statement.length = r->length;
    statement.binds = r->binds;
    statement.bind_count = r->bind_count;
    statement.defines = r->defines;
    statement.define_count = r->define_count;
    // The flags go both ways: they tell the cursor layer which steps are due, and it changes them
    // to show what remains.
    statement.icku_flg = r->pending & IFKZ_WORK;
    // Read before the call, because the pending bits are rewritten after it.
    const bool binding = r->pending & IFKZ_BIND;
    int32_t result = 0, done = 0;
    const int32_t status = icku_execute_fetch(c->common, &statement, rows, &result, &done);
    // Bits outside IFKZ_WORK, such as IFKZ_OWNED, must survive; losing that one would leave the
    // text copy unfreed.
    r->pending = static_cast<uint16_t>((r->pending & ~IFKZ_WORK) | (statement.icku_flg & IFKZ_WORK));
    // Running out of rows counts as success here. After any other status, the steps the cursor
    // layer reports as left stay pending.
    if (status == 0 || status == ICCD_NO_MORE_ROWS) r->pending &= static_cast<uint16_t>(~(IFKZ_PARSE | IFKZ_BIND |
                                                                                          IFKZ_DEFINE | IFKZ_EXECUTE));
    // Kept texts are dropped once an execution with a pending bind has returned; status 27 is the
    // one result that keeps them.
    if (binding && status != 27 && kept_values(r)) kept_values(r)->clear();
    r->rows = done;
    if (processed) *processed = done;
    if (error) *error = result;
    // Set for every kind but a plain query, locks and FOR UPDATE included, and even when the
    // statement failed.
    if (r->kind != IFKZ_KIND_QUERY) state(c)->cache.transaction = 1;
    r->last_error = status != 0 && status != ICCD_NO_MORE_ROWS ? result : 0;
    // With no fetch outstanding the cursor may again be chosen to make room.
    if (!(r->pending & IFKZ_FETCH)) r->state &= static_cast<uint16_t>(~IFKZ_NEVER_CLOSE);
    // A finished query gives its database cursor back early when close_at_commit is set. Mode 0
    // drops text and descriptors but keeps the record, so callers can still read node->record.
    if (status == ICCD_NO_MORE_ROWS && state(c)->cache.close_at_commit && !(r->state & IFKZ_LANGUAGE) &&
        !(r->pending & IFKZ_NOT_KEPT))
        ifkzqn_cursor_reset(c, node, 0, 1);
    return status;
}

// Sizes the bind or the define array. Count 0 frees it, an unchanged count returns it with its
// contents, and another count replaces it with a zeroed one, so callers must fill that in again.
int32_t ifkzqn_cursor_alloc_columns(pifgc c, ifkzqn_node *node, upi_column_descriptor **descriptors, int32_t count,
                                    int32_t bind)
{
    ifkzqn_record *r = node->record;
    if (!r) {
        ifzmsg_issue(c, ifkzqn_connected(c) ? 346 : 342, 2);
        return 1;
    }
    int16_t &have = bind ? r->bind_capacity : r->define_count;
    upi_column_descriptor *&array = bind ? r->binds : r->defines;
    if (count == 0) {
        sif_free(array);
        array = nullptr;
        if (bind) {
            sif_free(r->bind_indicators);
            sif_free(r->bind_lengths);
            r->bind_indicators = nullptr;
            r->bind_lengths = nullptr;
            r->bind_count = 0;
        }
        have = 0;
    } else if (count != have) {
        auto *fresh = static_cast<upi_column_descriptor *>(sif_alloc(sizeof(upi_column_descriptor) * count));
        if (!fresh) return 7;
        std::memset(static_cast<void *>(fresh), 0, sizeof(upi_column_descriptor) * count);
        if (bind) {
            // Each result is stored at once, since the old pointer is no longer good after a
            // successful sif_realloc. The descriptor array and its count change only when both
            // have succeeded.
            auto *indicators = static_cast<int16_t *>(sif_realloc(r->bind_indicators, sizeof(int16_t) * count));
            if (indicators) r->bind_indicators = indicators;
            auto *lengths = static_cast<uint16_t *>(sif_realloc(r->bind_lengths, sizeof(uint16_t) * count));
            if (lengths) r->bind_lengths = lengths;
            if (!indicators || !lengths) {
                sif_free(fresh);
                return 7;
            }
        }
        sif_free(array);
        array = fresh;
        // The count is stored in 16 bits, so it must not exceed 32767.
        have = static_cast<int16_t>(count);
    }
    if (descriptors) *descriptors = array;
    return 0;
}

// Call it after filling the descriptors; without the mark the next execution does not ask for the
// bind or define.
void ifkzqn_cursor_set_state(pifgc, ifkzqn_node *node, int32_t bind)
{
    ifkzqn_record *r = node->record;
    if (!r) return;
    if (bind) {
        r->pending |= IFKZ_BIND;
    } else {
        r->output_count = r->define_count;
        r->pending |= IFKZ_DEFINE;
    }
}

// The copy lives until the kept texts are cleared, by an execution that bound, a reset or
// ifkzqn_cursor_free_texts. The node must have a record.
const char *ifkzqn_cursor_keep_text(pifgc, ifkzqn_node *node, const char *text, size_t *length)
{
    std::deque<std::string> *kept = kept_values(node->record);
    if (!kept) return nullptr;
    kept->emplace_back(text, *length);
    return kept->back().c_str();
}

void ifkzqn_cursor_free_texts(pifgc, ifkzqn_node *node)
{
    if (node->record && kept_values(node->record)) kept_values(node->record)->clear();
}

// Kind 2 frees the least recently used cursor and returns 1 if none qualifies; kind 3 empties all
// cursors but keeps their records; other kinds end a form or the connection, as the flags say.
int32_t ifkzqn_close_cursors(pifgc c, int32_t kind, uint32_t flags)
{
    ifkdb_state *s = c->database;
    if (!s) return 1;
    if (kind == 2) {
        ifkzqn_node *oldest = nullptr;
        for (ifkzqn_node *n = s->cache.list; n; n = n->next) {
            ifkzqn_record *r = n->record;
            // A closed or stale cursor has no usable database cursor to give up, so sacrificing it
            // would gain nothing.
            if (!r || !(r->state & IFKZ_OPEN) || iccd_cursor_stale(c->common, &r->database)) continue;
            if (r->state & (IFKZ_LANGUAGE | IFKZ_NEVER_CLOSE)) continue;
            // With stamps 12, 7 and 9 the cursor stamped 7 goes.
            if (!oldest || r->stamp < oldest->record->stamp) oldest = n;
        }
        if (!oldest) return 1;
        ifkzqn_cursor_reset(c, oldest, 0, !(flags & IFKZQN_CLOSE_KEEP_DATABASE));
        return 0;
    }
    if (kind == 3) {
        // Mode 1 leaves nodes allocated and listed, so n->next can be read after the reset.
        for (ifkzqn_node *n = s->cache.list; n; n = n->next) ifkzqn_cursor_reset(c, n, 1, 1);
        return 0;
    }
    // The end of a form or of the connection.
    for (ifkzqn_node *n = s->cache.list, *next = nullptr; n; n = next) {
        // Read before the reset, which in mode 2 unlinks the node and may free it.
        next = n->next;
        if ((flags & IFKZQN_CLOSE_FORM) && n->record && n->record->owner != c->ifgc_cfm) continue;
        if ((flags & IFKZQN_CLOSE_FORM) && n->record && (n->record->state & IFKZ_LANGUAGE)) {
            // A language cursor outlives its form: it loses its owner but stays listed, and the
            // form that next finds it by number takes it over.
            n->record->owner = nullptr;
            continue;
        }
        ifkzqn_cursor_reset(c, n, 2, 1);
    }
    if (flags & IFKZQN_CLOSE_ALL) {
        // Comes after the resets because they put database cursors into this cache.
        for (int32_t i = 0; i < s->cache.kept_count; ++i) iccd_close_cursor(c->common, &s->cache.kept[i], nullptr);
        s->cache.kept_count = 0;
        s->cache.list = nullptr;
        c->next_cursor = 1000;
    }
    return 0;
}

// Modes 0 and 1 empty the cursor but keep its record, number and place in the list. Mode 2 also
// frees the record, and the node too if it was allocated.
void ifkzqn_cursor_reset(pifgc c, ifkzqn_node *node, int32_t mode, int32_t give)
{
    ifkzqn_record *r = node->record;
    if (!r) return;
    if (kept_values(r)) kept_values(r)->clear();
    ifkzqn_cursor_alloc_columns(c, node, nullptr, 0, 1);
    ifkzqn_cursor_alloc_columns(c, node, nullptr, 0, 0);
    sif_free(r->long_buffer);
    r->long_buffer = nullptr;
    // Has to come before pending is zeroed, as IFKZ_OWNED there tells an own copy from a borrowed
    // text.
    if (r->pending & IFKZ_OWNED) sif_free(const_cast<char *>(r->text));
    r->text = nullptr;
    r->length = r->capacity = 0;
    r->state &= static_cast<uint16_t>(~IFKZ_HAS_TEXT);
    if (mode == 2) {
        // Emptied by assignment because sif_free releases the record without running destructors.
        r->keys = ifkr{};
        r->select = ifkr{};
    }
    // Remembered before the bit is cleared, so open_cursors drops once for an open cursor and not
    // at all for a closed one.
    const bool was_open = r->state & IFKZ_OPEN;
    if (give) give_back(c, r);
    r->state &= static_cast<uint16_t>(~(IFKZ_OPEN | IFKZ_TEMPLATE_CURRENT | IFKZ_ROW));
    r->pending = 0;
    r->kind = 0;
    r->last_error = 0;
    r->ifkzqn_template = -1;
    if (was_open) --c->open_cursors;
    if (mode == 2) {
        // Without this the database cursor would be lost with the record when the caller passed
        // give as 0.
        if (!give) give_back(c, r);
        // The node must leave the list before its memory goes, or later walks would follow a dead
        // pointer.
        if (r->state & IFKZ_LISTED) unlist_node(c, node);
        sif_free(r->changed_columns);
        delete kept_values(r);
        sif_free(r);
        node->record = nullptr;
        if (node->allocated) sif_free(node);
    }
}

// Reads c->database directly, so asking does not create the state.
int32_t ifkzqn_any_flagged_cursor(pifgc c)
{
    if (!c->database) return 0;
    for (ifkzqn_node *n = c->database->cache.list; n; n = n->next)
        if (n->record && (n->record->state & IFKZ_LANGUAGE)) return 1;
    return 0;
}

void ifkzqn_release_long_buffer(pifgc, ifbk *block)
{
    if (!block->runtime) return;
    ifkzqn_record *r = block->runtime->cursors[IFBK_QUERY_CURSOR].record;
    if (!r) return;
    sif_free(r->long_buffer);
    r->long_buffer = nullptr;
}

// Runs a statement in one call, or fetches a query's next row on repeated calls. A null text
// reuses what the node already holds.
int32_t ifkzqn_run_statement(pifgc c, ifkzqn_node *node, const char *text, int32_t length, ifkr *values,
                             ifkr *outputs, ifrc_record *record, ifbk *block, int32_t *rows, int32_t *error,
                             uint16_t kind)
{
    // The order matters: preparing creates the record that the descriptors are stored in, and
    // starting may execute at once, so defines and binds must be in place by then.
    auto prepare = [&]() -> int32_t {
        if (text)
            if (int32_t s = ifkzqn_prepare_statement(c, node, text, length, kind, 0, 0)) return s;
        if (outputs)
            if (int32_t s = ifkzqn_define_selector(c, node, outputs, 1)) return s;
        if (values)
            if (int32_t s = ifkzqn_bind_selector(c, node, values)) return s;
        int32_t started = 0;
        return ifkzqn_cursor_start(c, node, &started, error);
    };
    switch (kind) {
    case IFKZ_KIND_INSERT: case IFKZ_KIND_DELETE: case IFKZ_KIND_UPDATE: case IFKZ_KIND_OTHER: {
        const int32_t s = prepare();
        if (s && node->record) node->record->state &= static_cast<uint16_t>(~IFKZ_ROW);
        return s;
    }
    case IFKZ_KIND_QUERY: {
        // A count of 0 starts the query; any other continues it. The first call runs all steps and
        // sets *rows to 1, the second only fetches and makes it 2.
        if (!rows || *rows == 0)
            if (int32_t s = prepare()) {
                if (node->record) node->record->state &= static_cast<uint16_t>(~IFKZ_ROW);
                return s;
            }
        int32_t got = 0;
        const int32_t s = ifkzqn_cursor_execute(c, node, 1, error, &got, 1);
        if (s != 0 && s != ICCD_NO_MORE_ROWS) {
            node->record->state &= static_cast<uint16_t>(~IFKZ_ROW);
            return s;
        }
        // Also set when the fetch found no more rows; only a real error clears it.
        node->record->state |= IFKZ_ROW;
        // The result of copying the row replaces the fetch status.
        if (got > 0 && outputs && record && block) {
            if (rows) *rows += got;
            return ifkzqn_copy_row(c, outputs, 0, record, block);
        }
        return s;
    }
    default: IFZ_CHECK(false, "if/iff/ifkzqn"); return 1;
    }
}

int32_t ifkzqn_select_into(pifgc c, ifkzqn_node *node, const char *text, int32_t length, ifkr *values, void *output,
                           int32_t output_length, int16_t *indicator, int32_t *error, int32_t type)
{
    ifkzqn_node temporary{};
    ifkzqn_node *use = node ? node : &temporary;
    // The caller's node outlives this call and so needs its own copy of the text; the temporary
    // one is gone before the text is and can borrow it.
    int32_t status = ifkzqn_prepare_statement(c, use, text, length, IFKZ_KIND_QUERY, node ? IFKZ_MODE_OWNED : 0, 0);
    // Static because a define on the caller's node still points here after the return. The length
    // written to it is not read.
    static uint16_t returned;
    if (status == 0 && output_length > 0) {
        upi_column_descriptor *define = nullptr;
        status = ifkzqn_cursor_alloc_columns(c, use, &define, 1, 0);
        if (status == 0) {
            define[0] = upi_column_descriptor{output, output_length, static_cast<int16_t>(type), indicator,
                                              &returned, nullptr};
            ifkzqn_cursor_set_state(c, use, 0);
        }
    }
    if (status == 0 && values) status = ifkzqn_bind_selector(c, use, values);
    int32_t rows = 0;
    if (status == 0) status = ifkzqn_cursor_start(c, use, &rows, error);
    // Starting a query only marks it, so this call does the parse, bind, define, execute and fetch
    // of one row. No row comes back as ICCD_NO_MORE_ROWS.
    if (status == 0) status = ifkzqn_cursor_execute(c, use, 1, error, &rows, 1);
    // Reached after failures too. The temporary node sits on the stack, so it must be off the list
    // before returning; it is not marked allocated, so only its record is freed.
    if (!node) ifkzqn_cursor_reset(c, use, 2, 1);
    return status;
}
