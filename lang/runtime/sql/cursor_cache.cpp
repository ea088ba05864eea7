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
//     bind and define lists and entries made on demand come from the statement's heap.
#include "cursor_cache.h"

#include "quarro_engine.h"

#include <cstring>

// A statement cursor without its cache entry.
enum : int32_t { CUH_CHECK_NO_ENTRY = 52501, CUH_CHECK_LIST_FULL = 52115 };

static const system_operations_table *ops_of(runtime_session *s) { return s->globals->ops; }

static cursor_item_list *new_list(runtime_session *s, mark_heap *heap, int32_t capacity)
{
    uint32_t n = static_cast<uint32_t>(capacity > 0 ? capacity : 0);
    auto *list = static_cast<cursor_item_list *>(hepgro(s, heap, sizeof(cursor_item_list)));
    list->capacity = static_cast<int32_t>(n);
    list->count = 0;
    list->items = n ? static_cast<cursor_item *>(hepgro(s, heap, n * static_cast<uint32_t>(sizeof(cursor_item))))
                    : nullptr;
    return list;
}

static cursor_cache_entry *new_entry(runtime_session *s, mark_heap *heap)
{
    auto *e = static_cast<cursor_cache_entry *>(hepgro(s, heap, sizeof(cursor_cache_entry)));
    std::memset(static_cast<void *>(e), 0, sizeof *e);
    return e;
}

cursor_cache_entry *cuh_ring_create(runtime_session *s, mark_heap *heap, int32_t count)
{
    cursor_cache_entry *head = nullptr, *last = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        cursor_cache_entry *e = new_entry(s, heap);
        e->flags = CUH_FLAG_FREE;
        if (!head)
            head = e;
        else
            last->ring_link = e;
        last = e;
    }
    if (last)
        last->ring_link = head;
    return head;
}

cursor_cache_entry *cuh_take_entry(runtime_session *s, cursor_cache_entry **ring, mark_heap *heap)
{
    cursor_cache_entry *head = *ring, *e = head, *last = nullptr;
    if (head) {
        do {
            if (e->state == CUH_FREE) {
                if (e == head)
                    *ring = head->ring_link;
                return e;
            }
            last = e;
            e = e->ring_link;
        } while (e != head);
    }
    cursor_cache_entry *fresh = new_entry(s, heap);
    fresh->flags = CUH_FLAG_FREE;
    if (last) {
        fresh->ring_link = last->ring_link;
        last->ring_link = fresh;
    } else {
        fresh->ring_link = fresh;
        *ring = fresh;
    }
    return fresh;
}

static void give_lists(runtime_session *s, cursor_cache_entry *e, const statement_cursor *c)
{
    e->binds = new_list(s, c->heap, c->bind_capacity);
    e->defines = new_list(s, c->heap, c->define_capacity);
}

static statement_cursor *new_cursor(runtime_session *s, int32_t define_capacity, int32_t bind_capacity,
                                    const uint8_t *text, mark_heap *heap, uint8_t implicit)
{
    auto *c = static_cast<statement_cursor *>(hepgro(s, heap, sizeof(statement_cursor)));
    std::memset(static_cast<void *>(c), 0, sizeof *c);
    c->bind_capacity = bind_capacity;
    c->define_capacity = define_capacity;
    c->text = text;
    c->implicit = implicit;
    c->heap = heap;
    return c;
}

statement_cursor *cuh_create(runtime_session *s, const cuh_run &run, int32_t define_capacity,
                             int32_t bind_capacity, const uint8_t *text, mark_heap *heap,
                             uint8_t implicit, library_unit *unit)
{
    statement_cursor *c = new_cursor(s, define_capacity, bind_capacity, text, heap, implicit);
    // New ring entries come from the session heap: the ring outlives every package heap.
    cursor_cache_entry *e = cuh_take_entry(s, run.ring, s->globals->session_heap);
    e->state = CUH_NO_CURSOR;
    e->flags = CUH_FLAG_IN_USE;
    e->owner = c;
    e->stack_link = nullptr;
    e->open = implicit;
    give_lists(s, e, c);
    c->current = e;
    if (unit) {
        c->next = static_cast<statement_cursor *>(unit->open_cursors);
        unit->open_cursors = c;
    }
    return c;
}

statement_cursor *cuhalc2(runtime_session *s, int32_t define_capacity, int32_t bind_capacity,
                          const uint8_t *text, mark_heap *heap)
{
    statement_cursor *c = new_cursor(s, define_capacity, bind_capacity, text, heap, 1);
    cursor_cache_entry *e = new_entry(s, heap);
    e->state = CUH_NO_CURSOR;
    e->flags = CUH_FLAG_IN_USE | CUH_FLAG_OFF_RING;
    e->owner = c;
    e->open = 1;
    give_lists(s, e, c);
    c->current = e;
    return c;
}

// Puts an entry on top of the cursor's stack: the closed current entry again, else a spare
// (still open and parsed), else a new one.
static void push_entry(runtime_session *s, statement_cursor *c)
{
    cursor_cache_entry *e = c->current;
    if (e && e->state >= CUH_CLOSED) {
        e->state = CUH_PARSED;
        return;
    }
    if (c->spares) {
        e = c->spares;
        c->spares = e->stack_link;
        e->flags = CUH_FLAG_IN_USE;
        std::memset(e->row_id, 0, sizeof e->row_id);
        e->rows_processed = 0;
        e->second_word = 0;
        e->found = 0;
    } else {
        e = new_entry(s, c->heap);
        e->state = CUH_NO_CURSOR;
        e->flags = CUH_FLAG_IN_USE | CUH_FLAG_OFF_RING;
        give_lists(s, e, c);
    }
    e->owner = c;
    e->stack_link = c->current;
    c->current = e;
}

void cuh_prepare(runtime_session *s, statement_cursor *c)
{
    if (!c->current || c->current->state > CUH_NO_CURSOR)
        push_entry(s, c);
}

static void close_database_cursor(runtime_session *s, uint32_t connection, cursor_cache_entry *e)
{
    if (e->database_cursor)
        ops_of(s)->close_cursor(s, s->host, connection, e->database_cursor);
    e->database_cursor = 0;
}

void cuh_release(runtime_session *s, statement_cursor *c, uint32_t connection)
{
    cursor_cache_entry *e = c->current;
    if (!e)
        return;
    c->current = e->stack_link;
    e->open = 0;
    if (e->flags & CUH_FLAG_OFF_RING) {
        close_database_cursor(s, connection, e);
        e->stack_link = nullptr;
        return;
    }
    e->flags = CUH_FLAG_RELEASED;
    e->age = 0;
    e->binds->count = 0;
    e->defines->count = 0;
    e->stack_link = c->spares;
    c->spares = e;
}

static void add_item(runtime_session *s, cursor_item_list *list, int32_t position, uint8_t datatype,
                     int32_t length, void *value, int16_t *indicator)
{
    if (list->capacity == 0)
        pppjmp(s, CUH_CHECK_LIST_FULL);
    // A full list belongs to the previous execution: this one binds from the start again.
    if (list->count >= list->capacity)
        list->count = 0;
    list->items[list->count++] = {position, value, length, datatype, indicator, 0};
}

void cuh_bind(runtime_session *s, statement_cursor *c, int32_t position, uint8_t datatype,
              int32_t length, void *value, int16_t *indicator)
{
    if (!c->current)
        push_entry(s, c);
    cursor_cache_entry *e = c->current;
    if (e->state > CUH_PARSED)
        e->state = CUH_PARSED;
    add_item(s, e->binds, position, datatype, length, value, indicator);
}

void cuhdfn(runtime_session *s, statement_cursor *c, int32_t position, uint8_t datatype,
            int32_t length, void *value, int16_t *indicator)
{
    if (!c->current)
        pppjmp(s, CUH_CHECK_NO_ENTRY);
    if (length == 0 && datatype == CUH_TEXT)
        length = 255;
    add_item(s, c->current->defines, position, datatype, length, value, indicator);
}

// One pass round the ring: every idle entry ages by one, and the one that was oldest before
// that (the first of equals) is the victim.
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
        bool idle = e->database_cursor != 0 && ((use == CUH_FLAG_RELEASED && e->state > CUH_NO_CURSOR) ||
                    (use == CUH_FLAG_IN_USE &&
                     (e->state == CUH_SINGLE_FETCH || e->state > CUH_NO_MORE_ROWS ||
                      (e->state == CUH_EXECUTED && e->owner && e->owner->implicit))));
        if (idle) {
            if (e->age > best) {
                best = e->age;
                victim = e;
            }
            if (e->age < 255)
                ++e->age;
        }
        e = e->ring_link;
    } while (e != head);
    return victim;
}

int32_t cuh_close_cached(const cuh_run &run)
{
    cursor_cache_entry *victim = choose_victim(*run.ring);
    if (!victim)
        return 0;
    close_database_cursor(run.session, run.connection, victim);
    victim->state = CUH_NO_CURSOR;
    return 1;
}

static const uint8_t *status_area(const cuh_run &run)
{
    runtime_session *s = run.session;
    return static_cast<const uint8_t *>(ops_of(s)->status(s, s->host, run.connection));
}

static int32_t read32(const uint8_t *p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

static int16_t return_code(const uint8_t *area)
{
    int16_t v;
    std::memcpy(&v, area + CUH_STATUS_CODE, sizeof v);
    return v;
}

int32_t cuh_execute(const cuh_run &run, statement_cursor *c)
{
    runtime_session *s = run.session;
    cursor_cache_entry *e = c->current;
    if (!e)
        pppjmp(s, CUH_CHECK_NO_ENTRY);
    if (e->open && !c->implicit)
        return CUH_ALREADY_OPEN;
    auto failed = [&](int32_t status) {
        if (c->implicit)
            e->state = CUH_EXECUTED;
        return status;
    };
    e->open = 1;
    if (e->state > 4)
        e->state = CUH_PARSED;
    const system_operations_table *ops = ops_of(s);
    if (e->state < CUH_OPENED) {
        uint32_t handle = 0;
        int32_t status = ops->open_cursor(s, s->host, run.connection, &handle);
        if (status == CUH_NO_CURSOR_LEFT) {
            if (cursor_cache_entry *victim = choose_victim(*run.ring)) {
                handle = victim->database_cursor;
                victim->database_cursor = 0;
                victim->state = CUH_NO_CURSOR;
                ++run.counters->takeovers;
                status = 0;
            }
        }
        if (status)
            return failed(status);
        e->database_cursor = handle;
        e->state = CUH_OPENED;
    }
    if (e->state < CUH_PARSED) {
        uint16_t length;
        std::memcpy(&length, c->text, sizeof length);
        const char *sql = reinterpret_cast<const char *>(c->text + 2);
        int32_t status;
        for (int retries = 0;; ++retries) {
            ++run.counters->parses;
            status = ops->parse(s, s->host, run.connection, e->database_cursor, sql, length);
            if (status != CUH_PARSE_RETRY || retries == CUH_PARSE_RETRIES || !cuh_close_cached(run))
                break;
        }
        if (status)
            return failed(status);
        e->state = CUH_PARSED;
    }
    ++run.counters->executions;
    int32_t status = ops->execute(s, s->host, run.connection, e->database_cursor, c, c->bind_capacity);
    if (status)
        return failed(status);
    e->state = CUH_EXECUTED;
    e->age = 0;
    if (status_area(run)[CUH_STATUS_FLAGS] & CUH_STATUS_CHANGED)
        return CUH_VALUE_ERROR;
    return 0;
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
                status = CUH_VALUE_ERROR;
        } else if (item.datatype == CUH_NUMBER) {
            value[-1] = static_cast<uint8_t>(item.returned_length & 0xFF);
        }
        if (item.indicator && *item.indicator > 0)
            *item.indicator = 0;
    }
    return status;
}

static void save_row_id(const cuh_run &run, cursor_cache_entry *e)
{
    std::memcpy(e->row_id, status_area(run) + CUH_STATUS_ROW_ID, sizeof e->row_id);
}

static int32_t fetch_rows(const cuh_run &run, statement_cursor *c, int32_t defines)
{
    runtime_session *s = run.session;
    ++run.counters->fetches;
    int32_t status = ops_of(s)->fetch(s, s->host, run.connection, c->current->database_cursor, 1, c, defines);
    if (status == 0 && return_code(status_area(run)) == CUH_NO_ROW)
        status = CUH_NO_ROW;
    return status;
}

int32_t cuh_fetch_one(const cuh_run &run, statement_cursor *c, int32_t *status)
{
    cursor_cache_entry *e = c->current;
    if (!e)
        pppjmp(run.session, CUH_CHECK_NO_ENTRY);
    e->state = CUH_SINGLE_FETCH;
    *status = fetch_rows(run, c, c->define_capacity);
    if (*status == 0) {
        save_row_id(run, e);
        // SELECT INTO wants exactly one row: a second fetch must find none.
        int32_t second = fetch_rows(run, c, 0);
        if (second == CUH_NO_ROW)
            *status = truncation_check(e);
        else
            *status = second ? second : CUH_TOO_MANY_ROWS;
    }
    return read32(status_area(run) + CUH_STATUS_ROWS);
}

int32_t cuh_fetch(const cuh_run &run, statement_cursor *c, int32_t *status, bool every_fetch)
{
    cursor_cache_entry *e = c->current;
    if (!e)
        pppjmp(run.session, CUH_CHECK_NO_ENTRY);
    *status = 0;
    int32_t result = fetch_rows(run, c, every_fetch || e->rows_processed == 0 ? c->define_capacity : 0);
    if (result == CUH_NO_ROW) {
        e->state = CUH_NO_MORE_ROWS;
        return 0;
    }
    if (result == 0) {
        e->state = CUH_ROW;
        save_row_id(run, e);
        *status = truncation_check(e);
    } else {
        *status = result;
    }
    return 1;
}

int32_t cuh_close(statement_cursor *c)
{
    cursor_cache_entry *e = c->current;
    if (!e || !e->open)
        return CUH_INVALID;
    e->state = CUH_CLOSED;
    e->open = 0;
    return 0;
}

void cuhclo(runtime_session *s, const cuh_run *run, statement_cursor *c, mark_heap *)
{
    uint32_t connection = run ? run->connection : ops_of(s)->current_connection(s, s->host);
    while (c->current)
        cuh_release(s, c, connection);
    for (cursor_cache_entry *e = c->spares; e;) {
        cursor_cache_entry *next = e->stack_link;
        close_database_cursor(s, connection, e);
        e->binds = nullptr;
        e->defines = nullptr;
        e->owner = nullptr;
        e->stack_link = nullptr;
        e->state = CUH_FREE;
        e->flags = CUH_FLAG_FREE;
        e = next;
    }
    c->spares = nullptr;
}
