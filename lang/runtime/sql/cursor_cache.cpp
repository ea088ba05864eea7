// The cursor cache: statement cursors, their stacks of cache entries and the session's ring.
//
// Design notes.
//  1. A database cursor is expensive, so an entry that is released keeps its cursor open
//     and parsed (flags 3, a spare of its statement); the next execution of that statement
//     takes the spare and skips open and parse. Only entries made on demand (flag bit 7)
//     close their cursor when released.
//  2. An entry moves through its states by these calls: 0 free -> 1 no cursor (taken by
//     cuh_create or made by a push) -> 2 opened, 3 parsed, 5 executed (cuh_execute) ->
//     6 single-row fetch (cuh_fetch_one), 7 a row, 8 no more rows (cuh_fetch) -> 9 closed
//     (cuh_close); a new execution drops it back to 3, and cuhclo returns it to 0.
//  3. A database cursor belongs to exactly one entry. When the database has run out of
//     cursors the oldest idle entry gives its cursor up (take-over) or has it closed; either
//     way that entry's handle becomes 0, so nothing closes a cursor another entry now uses,
//     and an entry without a cursor is never chosen.
//  4. The ring only grows, from the session heap, which lives as long as the ring itself;
//     the bind and define lists of ring entries come from the heap of the statement's
//     package. Entries made on demand, and their lists, are objects of their own that are
//     freed when the entry is dropped.
//
// Entry points (declared in runtime_internal.h): cuh_ring_create, cuh_create, cuhalc2,
// cuh_prepare, cuh_release, cuh_add_bind, cuhdfn, cuh_execute, cuh_fetch_one, cuh_fetch,
// cuh_close, cuhclo, cuh_close_cached, cuh_close_ring.
#include "cursor_cache.h"

#include <cstring>
#include <vector>

// A statement cursor without its cache entry; a list that has no room at all.
enum : int32_t { CUH_CHECK_NO_ENTRY = 52501, CUH_CHECK_LIST_FULL = 52115 };

static const system_operations_table *ops_of(runtime_session *s) { return s->globals->ops; }
static cursor_cache_entry *&ring_of(execution_record *er)
{
    return *reinterpret_cast<cursor_cache_entry **>(er->cursor_ring);
}

// Lists of ring entries come from the package heap (they go with the package); lists and
// entries made on demand are separate objects (heap null), freed when dropped.
static cursor_item_list *new_list(runtime_session *s, mark_heap *heap, int32_t capacity)
{
    uint32_t n = static_cast<uint32_t>(capacity > 0 ? capacity : 0);
    uint32_t bytes = static_cast<uint32_t>(sizeof(cursor_item_list) + n * sizeof(cursor_item));
    auto *list = static_cast<cursor_item_list *>(heap ? hepgro(s, heap, bytes) : hepnew(s, nullptr, bytes, 3));
    list->capacity = static_cast<int32_t>(n);
    list->count = 0;
    list->items = n ? reinterpret_cast<cursor_item *>(list + 1) : nullptr;
    return list;
}

static cursor_cache_entry *new_entry(runtime_session *s, mark_heap *heap)
{
    void *p = heap ? hepgro(s, heap, sizeof(cursor_cache_entry)) : hepnew(s, nullptr, sizeof(cursor_cache_entry), 3);
    std::memset(p, 0, sizeof(cursor_cache_entry));
    return static_cast<cursor_cache_entry *>(p);
}

static void drop_entry(runtime_session *s, cursor_cache_entry *e)
{
    hepfre(s, nullptr, e->binds);
    hepfre(s, nullptr, e->defines);
    hepfre(s, nullptr, e);
}

void cuh_ring_create(execution_record *er, mark_heap *heap, int32_t count)
{
    runtime_session *s = er->session;
    cursor_cache_entry *head = nullptr, *last = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        cursor_cache_entry *e = new_entry(s, heap);
        e->flags = CUH_FLAG_FREE;
        if (!head)
            head = e;
        else
            last->ring_next = e;
        last = e;
    }
    if (last)
        last->ring_next = head;
    ring_of(er) = head;
}

// The first free entry from the head (the head then moves on when it was the one taken);
// when every entry is busy a new one joins the ring after the last entry looked at.
static cursor_cache_entry *take_entry(execution_record *er)
{
    runtime_session *s = er->session;
    cursor_cache_entry *&ring = ring_of(er);
    cursor_cache_entry *head = ring, *e = head, *last = nullptr;
    if (head) {
        do {
            if (e->state == CURSOR_FREE) {
                if (e == head)
                    ring = head->ring_next;
                return e;
            }
            last = e;
            e = e->ring_next;
        } while (e != head);
    }
    // New ring entries come from the session heap: the ring outlives every package heap.
    cursor_cache_entry *fresh = new_entry(s, s->globals->session_heap);
    fresh->flags = CUH_FLAG_FREE;
    if (last) {
        fresh->ring_next = last->ring_next;
        last->ring_next = fresh;
    } else {
        fresh->ring_next = fresh;
        ring = fresh;
    }
    return fresh;
}

static statement_cursor *new_cursor(runtime_session *s, int32_t define_capacity, int32_t bind_capacity,
                                    const uint8_t *text, mark_heap *heap, bool implicit)
{
    auto *c = static_cast<statement_cursor *>(hepgro(s, heap, sizeof(statement_cursor)));
    std::memset(static_cast<void *>(c), 0, sizeof *c);
    c->bind_capacity = bind_capacity;
    c->define_capacity = define_capacity;
    c->text = text;
    c->implicit = implicit;
    return c;
}

statement_cursor *cuh_create(execution_record *er, int32_t define_capacity, int32_t bind_capacity,
                             const uint8_t *text, mark_heap *heap, bool implicit, library_unit *unit)
{
    runtime_session *s = er->session;
    statement_cursor *c = new_cursor(s, define_capacity, bind_capacity, text, heap, implicit);
    cursor_cache_entry *e = take_entry(er);
    e->state = CURSOR_NO_CURSOR;
    e->flags = CUH_FLAG_IN_USE;
    e->owner = c;
    e->stack_next = nullptr;
    e->open = implicit;
    e->binds = new_list(s, heap, bind_capacity);
    e->defines = new_list(s, heap, define_capacity);
    c->current = e;
    if (unit) {
        c->next_in_unit = static_cast<statement_cursor *>(unit->open_cursors);
        unit->open_cursors = c;
    }
    return c;
}

// An entry made on demand: not in the ring, closing its cursor when it is released.
static cursor_cache_entry *entry_on_demand(runtime_session *s, statement_cursor *c)
{
    cursor_cache_entry *e = new_entry(s, nullptr);
    e->state = CURSOR_NO_CURSOR;
    e->flags = CUH_FLAG_IN_USE | CUH_FLAG_OFF_RING;
    e->owner = c;
    e->binds = new_list(s, nullptr, c->bind_capacity);
    e->defines = new_list(s, nullptr, c->define_capacity);
    return e;
}

statement_cursor *cuhalc2(execution_record *er, int32_t define_capacity, int32_t bind_capacity,
                          const uint8_t *text, mark_heap *heap)
{
    runtime_session *s = er->session;
    statement_cursor *c = new_cursor(s, define_capacity, bind_capacity, text, heap, true);
    cursor_cache_entry *e = entry_on_demand(s, c);
    e->open = 1;
    c->current = e;
    return c;
}

// Puts an entry on top of the cursor's stack: the closed current entry again, else a spare
// (still open and parsed), else a new one.
static void push_entry(runtime_session *s, statement_cursor *c)
{
    cursor_cache_entry *e = c->current;
    if (e && e->state >= CURSOR_CLOSED) {
        e->state = CURSOR_PARSED;
        return;
    }
    if (c->spares) {
        e = c->spares;
        c->spares = e->stack_next;
        e->flags = CUH_FLAG_IN_USE;
        std::memset(e->row_id, 0, sizeof e->row_id);
        e->rows = 0;
        e->second = 0;
        e->found = 0;
    } else {
        e = entry_on_demand(s, c);
    }
    e->owner = c;
    e->stack_next = c->current;
    c->current = e;
}

void cuh_prepare(execution_record *er, statement_cursor *c)
{
    if (!c->current || c->current->state > CURSOR_NO_CURSOR)
        push_entry(er->session, c);
}

static void close_database_cursor(runtime_session *s, uint32_t connection, cursor_cache_entry *e)
{
    if (e->database_cursor)
        ops_of(s)->close_cursor(s, s->host, connection, e->database_cursor);
    e->database_cursor = 0;
}

static void release(runtime_session *s, statement_cursor *c, uint32_t connection)
{
    cursor_cache_entry *e = c->current;
    if (!e)
        return;
    c->current = e->stack_next;
    e->open = 0;
    if (e->flags & CUH_FLAG_OFF_RING) {
        close_database_cursor(s, connection, e);
        drop_entry(s, e);
        return;
    }
    e->flags = CUH_FLAG_RELEASED;
    e->age = 0;
    e->binds->count = 0;
    e->defines->count = 0;
    e->stack_next = c->spares;
    c->spares = e;
}

void cuh_release(execution_record *er, statement_cursor *c, uint32_t connection)
{
    release(er->session, c, connection);
}

static void add_item(runtime_session *s, cursor_item_list *list, int32_t position, int32_t datatype,
                     int32_t length, void *value, int16_t *indicator)
{
    if (list->capacity == 0)
        pppjmp(s, CUH_CHECK_LIST_FULL);
    // A full list belongs to the previous execution: this one binds from the start again.
    if (list->count >= list->capacity)
        list->count = 0;
    list->items[list->count++] = {position, value, length, static_cast<uint8_t>(datatype), indicator, 0};
}

void cuh_add_bind(execution_record *er, statement_cursor *c, int32_t position, int32_t datatype,
                  int32_t length, void *value, int16_t *indicator)
{
    if (!c->current)
        push_entry(er->session, c);
    cursor_cache_entry *e = c->current;
    if (e->state > CURSOR_PARSED)
        e->state = CURSOR_PARSED;
    add_item(er->session, e->binds, position, datatype, length, value, indicator);
}

void cuhdfn(execution_record *er, statement_cursor *c, int32_t position, int32_t datatype,
            int32_t length, void *value, int16_t *indicator)
{
    if (!c->current)
        pppjmp(er->session, CUH_CHECK_NO_ENTRY);
    if (length == 0 && datatype == CUH_TEXT)
        length = 255;
    add_item(er->session, c->current->defines, position, datatype, length, value, indicator);
}

// One pass round the ring: every idle entry that holds a database cursor ages by one, and
// the one that was oldest before that (the first of equals) is the victim.
static cursor_cache_entry *choose_victim(cursor_cache_entry *head)
{
    if (!head)
        return nullptr;
    cursor_cache_entry *victim = nullptr;
    int best = -1;
    cursor_cache_entry *e = head;
    do {
        uint8_t use = e->flags & CUH_FLAG_USE_MASK;
        // An implicit cursor whose open failed sits in state 5 without a database cursor;
        // it has nothing to give up, and taking its handle 0 over would break the taker.
        bool idle = e->database_cursor != 0 &&
                    ((use == CUH_FLAG_RELEASED && e->state > CURSOR_NO_CURSOR) ||
                     (use == CUH_FLAG_IN_USE &&
                      (e->state == CURSOR_SINGLE_FETCH || e->state > CURSOR_NO_MORE ||
                       (e->state == CURSOR_EXECUTED && e->owner && e->owner->implicit))));
        if (idle) {
            if (e->age > best) {
                best = e->age;
                victim = e;
            }
            if (e->age < 255)
                ++e->age;
        }
        e = e->ring_next;
    } while (e != head);
    return victim;
}

int32_t cuh_close_cached(execution_record *er)
{
    cursor_cache_entry *victim = choose_victim(ring_of(er));
    if (!victim)
        return 0;
    close_database_cursor(er->session, er->database[0], victim);
    victim->state = CURSOR_NO_CURSOR;
    return 1;
}

void cuh_close_ring(runtime_session *s, cursor_cache_entry *head, uint32_t connection)
{
    cursor_cache_entry *e = head;
    if (!e)
        return;
    do {
        if (e->database_cursor) {
            close_database_cursor(s, connection, e);
            e->open = 0;
            if (e->state > CURSOR_NO_CURSOR)
                e->state = CURSOR_NO_CURSOR;
        }
        e = e->ring_next;
    } while (e != head);
}

static const uint8_t *status_area(runtime_session *s, uint32_t connection)
{
    return static_cast<const uint8_t *>(ops_of(s)->status(s, s->host, connection));
}

void cuh_execute(statement_cursor *c, execution_record *er, int32_t *status)
{
    runtime_session *s = er->session;
    uint32_t connection = er->database[0];
    cursor_cache_entry *e = c->current;
    if (!e)
        pppjmp(s, CUH_CHECK_NO_ENTRY);
    *status = 0;
    if (e->open && !c->implicit) {
        *status = QRO_CURSOR_ALREADY_OPEN;
        return;
    }
    auto failed = [&](int32_t result) {
        if (c->implicit)
            e->state = CURSOR_EXECUTED;
        *status = result;
    };
    e->open = 1;
    if (e->state > 4)
        e->state = CURSOR_PARSED;
    const system_operations_table *ops = ops_of(s);
    if (e->state < CURSOR_OPENED) {
        uint32_t handle = 0;
        int32_t result = ops->open_cursor(s, s->host, connection, &handle);
        if (result == CUH_NO_CURSOR_LEFT) {
            if (cursor_cache_entry *victim = choose_victim(ring_of(er))) {
                handle = victim->database_cursor;
                victim->database_cursor = 0;
                victim->state = CURSOR_NO_CURSOR;
                ++er->takeovers;
                result = 0;
            }
        }
        if (result)
            return failed(result);
        e->database_cursor = handle;
        e->state = CURSOR_OPENED;
    }
    if (e->state < CURSOR_PARSED) {
        uint16_t length;
        std::memcpy(&length, c->text, sizeof length);
        const char *sql = reinterpret_cast<const char *>(c->text + 2);
        int32_t result;
        for (int retries = 0;; ++retries) {
            ++er->parses;
            result = ops->parse(s, s->host, connection, e->database_cursor, sql, length);
            if (result != CUH_PARSE_RETRY || retries == CUH_PARSE_RETRIES || !cuh_close_cached(er))
                break;
        }
        if (result)
            return failed(result);
        e->state = CURSOR_PARSED;
    }
    ++er->executions;
    if (int32_t result = ops->execute(s, s->host, connection, e->database_cursor, c, c->bind_capacity))
        return failed(result);
    e->state = CURSOR_EXECUTED;
    e->age = 0;
    if (status_area(s, connection)[CUH_STATUS_FLAGS] & CUH_STATUS_CHANGED)
        *status = QRO_VALUE_ERROR;
}

// After a fetch: the lengths the host returned go in front of the values, and a value that
// was cut makes the status VALUE_ERROR.
static int32_t truncation_check(cursor_cache_entry *e)
{
    int32_t status = 0;
    cursor_item_list *list = e->defines;
    for (int32_t i = list->count - 1; i >= 0; --i) {
        cursor_item &item = list->items[i];
        if (!item.value)
            continue;
        auto *value = static_cast<uint8_t *>(item.value);
        if (item.datatype == CUH_TEXT) {
            std::memcpy(value - 2, &item.returned_length, sizeof item.returned_length);
            if (item.indicator && *item.indicator >= 1)
                status = QRO_VALUE_ERROR;
        } else if (item.datatype == CUH_NUMBER) {
            value[-1] = static_cast<uint8_t>(item.returned_length & 0xFF);
        }
        if (item.indicator && *item.indicator > 0)
            *item.indicator = 0;
    }
    return status;
}

// What the host's status area says after a fetch, read with one status call: the rows the
// database cursor has delivered so far, the return code and the identifier of the row.
struct fetch_answer {
    uint32_t rows = 0;
    int16_t code = 0;
    uint8_t row_id[16] = {};
};

static int32_t fetch_rows(execution_record *er, statement_cursor *c, uint32_t connection, int32_t defines,
                          fetch_answer &answer)
{
    runtime_session *s = er->session;
    ++er->fetches;
    int32_t status = ops_of(s)->fetch(s, s->host, connection, c->current->database_cursor, 1, c, defines);
    const uint8_t *area = status_area(s, connection);
    std::memcpy(&answer.rows, area + CUH_STATUS_ROWS, sizeof answer.rows);
    std::memcpy(&answer.code, area + CUH_STATUS_CODE, sizeof answer.code);
    std::memcpy(answer.row_id, area + CUH_STATUS_ROW_ID, sizeof answer.row_id);
    if (status == 0 && answer.code == QRO_NO_DATA_FOUND)
        status = QRO_NO_DATA_FOUND;
    return status;
}

// The bytes of the INTO variables a fetch writes into (with the length in front of a text or
// a number, and the indicator), kept so that a SELECT INTO that fails assigns nothing.
struct define_snapshot {
    std::vector<uint8_t> bytes;
    std::vector<int16_t> indicators;
};

static size_t define_prefix(const cursor_item &item)
{
    return item.datatype == CUH_TEXT ? 2 : item.datatype == CUH_NUMBER ? 1 : 0;
}

static void keep_defines(const cursor_cache_entry *e, define_snapshot &kept)
{
    const cursor_item_list *list = e->defines;
    for (int32_t i = 0; list && i < list->count; ++i) {
        const cursor_item &item = list->items[i];
        if (item.value && item.length > 0) {
            const uint8_t *start = static_cast<const uint8_t *>(item.value) - define_prefix(item);
            kept.bytes.insert(kept.bytes.end(), start, start + define_prefix(item) + size_t(item.length));
        }
        kept.indicators.push_back(item.indicator ? *item.indicator : 0);
    }
}

static void restore_defines(cursor_cache_entry *e, const define_snapshot &kept)
{
    cursor_item_list *list = e->defines;
    size_t at = 0;
    for (int32_t i = 0; list && i < list->count; ++i) {
        cursor_item &item = list->items[i];
        if (item.value && item.length > 0) {
            const size_t n = define_prefix(item) + size_t(item.length);
            std::memcpy(static_cast<uint8_t *>(item.value) - define_prefix(item), kept.bytes.data() + at, n);
            at += n;
        }
        if (item.indicator)
            *item.indicator = kept.indicators[size_t(i)];
    }
}

uint32_t cuh_fetch_one(execution_record *er, statement_cursor *c, uint32_t connection, int32_t *status)
{
    runtime_session *s = er->session;
    cursor_cache_entry *e = c->current;
    if (!e)
        pppjmp(s, CUH_CHECK_NO_ENTRY);
    e->state = CURSOR_SINGLE_FETCH;
    define_snapshot kept;
    keep_defines(e, kept);
    fetch_answer answer;
    *status = fetch_rows(er, c, connection, c->define_capacity, answer);
    if (*status == 0) {
        std::memcpy(e->row_id, answer.row_id, sizeof e->row_id);
        // SELECT INTO wants exactly one row: a second fetch must find none.
        int32_t second = fetch_rows(er, c, connection, 0, answer);
        if (second == QRO_NO_DATA_FOUND) {
            *status = truncation_check(e);
            return answer.rows;
        }
        *status = second ? second : QRO_TOO_MANY_ROWS;
    }
    // The first row went straight into the variables: they get their values back.
    restore_defines(e, kept);
    return answer.rows;
}

int32_t cuh_fetch(execution_record *er, statement_cursor *c, uint32_t connection, int32_t *status,
                  bool defines_every_time, uint32_t *rows)
{
    cursor_cache_entry *e = c->current;
    if (!e)
        pppjmp(er->session, CUH_CHECK_NO_ENTRY);
    *status = 0;
    fetch_answer answer;
    int32_t result =
        fetch_rows(er, c, connection, defines_every_time || e->rows == 0 ? c->define_capacity : 0, answer);
    *rows = answer.rows;
    if (result == QRO_NO_DATA_FOUND) {
        e->state = CURSOR_NO_MORE;
        return 0;
    }
    if (result == 0) {
        e->state = CURSOR_ROW;
        std::memcpy(e->row_id, answer.row_id, sizeof e->row_id);
        *status = truncation_check(e);
    } else {
        *status = result;
    }
    return 1;
}

void cuh_close(statement_cursor *c, int32_t *status)
{
    cursor_cache_entry *e = c->current;
    if (!e || !e->open) {
        *status = QRO_INVALID_CURSOR;
        return;
    }
    e->state = CURSOR_CLOSED;
    e->open = 0;
    *status = 0;
}

void cuhclo(execution_record *er, statement_cursor *c, runtime_session *s, mark_heap *)
{
    uint32_t connection = er ? er->database[0] : ops_of(s)->current_connection(s, s->host);
    while (c->current)
        release(s, c, connection);
    for (cursor_cache_entry *e = c->spares; e;) {
        cursor_cache_entry *next = e->stack_next;
        close_database_cursor(s, connection, e);
        e->binds = nullptr;
        e->defines = nullptr;
        e->owner = nullptr;
        e->stack_next = nullptr;
        e->state = CURSOR_FREE;
        e->flags = CUH_FLAG_FREE;
        e = next;
    }
    c->spares = nullptr;
}
