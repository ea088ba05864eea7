// The runtime's database cursors: per SQL statement of a unit a statement cursor with a
// stack of cache entries, the session's ring of entries that keeps database cursors open
// and parsed between executions, the bind and define lists the host reads back while it
// executes and fetches, and the operations the cursor instructions drive. Everything goes
// to the database through the host's entries of the system operations table.
//
// Entry points: cuh_ring_create, cuh_create, cuhalc2, cuh_prepare, cuh_release, cuh_bind,
// cuhdfn, cuh_execute, cuh_fetch_one, cuh_fetch, cuh_close, cuhclo, cuh_close_cached.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct runtime_session;
struct execution_record;
struct library_unit;
struct mark_heap;

// One bind or define item: position (1..n), value address, value length, datatype code,
// indicator address; a define also gets the returned length from the host during a fetch.
struct cursor_item {
    int32_t position;
    void *value;
    int32_t length;
    uint8_t datatype;
    int16_t *indicator;
    uint16_t returned_length;
};

// Datatypes whose length prefix the fetch check updates: 1 text (16-bit length just before
// the value), 2 number (length byte just before it).
enum : uint8_t { CUH_TEXT = 1, CUH_NUMBER = 2 };

struct cursor_item_list {
    int32_t capacity;
    int32_t count;
    cursor_item *items;
};

// Entry states.
enum : uint8_t {
    CUH_FREE = 0, CUH_NO_CURSOR = 1, CUH_OPENED = 2, CUH_PARSED = 3, CUH_EXECUTED = 5,
    CUH_SINGLE_FETCH = 6, CUH_ROW = 7, CUH_NO_MORE_ROWS = 8, CUH_CLOSED = 9,
};

// Entry flags: the low seven bits say how the entry is used; bit 7 marks an entry made on
// demand outside the ring.
enum : uint8_t {
    CUH_FLAG_FREE = 1, CUH_FLAG_IN_USE = 2, CUH_FLAG_RELEASED = 3, CUH_FLAG_USE_MASK = 0x7F,
    CUH_FLAG_OFF_RING = 0x80,
};

struct statement_cursor;

struct cursor_cache_entry {
    cursor_item_list *binds;
    cursor_item_list *defines;
    uint8_t state;
    uint32_t database_cursor;  // the host's handle; 0 when none
    cursor_cache_entry *ring_link;
    cursor_cache_entry *stack_link;
    statement_cursor *owner;
    uint8_t flags;
    uint8_t age;               // victim searches survived
    uint8_t row_id[16];        // row identifier of the latest row
    uint8_t open;
    int32_t rows_processed;
    int32_t second_word;
    uint8_t found;
};

struct statement_cursor {
    int32_t bind_capacity;
    int32_t define_capacity;
    const uint8_t *text;        // counted text: 16-bit length (machine order), the SQL text
    cursor_cache_entry *current;
    cursor_cache_entry *spares;
    uint8_t implicit;
    mark_heap *heap;            // where entries made on demand and their lists come from
    statement_cursor *next;     // the unit's list of statement cursors
};

// Counters the cursor layer keeps in the execution record.
struct cursor_counters {
    uint32_t parses;
    uint32_t executions;
    uint32_t takeovers;
    uint32_t fetches;
};

// Host status area as the status entry returns it.
enum : uint32_t {
    CUH_STATUS_ROWS = 0, CUH_STATUS_CODE = 4, CUH_STATUS_FLAGS = 19, CUH_STATUS_ROW_ID = 20,
    CUH_STATUS_CHANGED = 0x02,
};

// Database answers the cache acts on.
enum : int32_t {
    CUH_NO_CURSOR_LEFT = 1000, CUH_PARSE_RETRY = 604, CUH_PARSE_RETRIES = 6,
    CUH_NO_ROW = 1403, CUH_TOO_MANY_ROWS = 1427, CUH_ALREADY_OPEN = 6511, CUH_INVALID = 1001,
    CUH_VALUE_ERROR = 6502,
};

// What the cache needs of a run: its session, the connection, its counters and the head
// of the session's ring (which moves as entries are taken).
struct cuh_run {
    runtime_session *session;
    uint32_t connection;
    cursor_counters *counters;
    cursor_cache_entry **ring;
};

// The ring of count entries, made once per session from heap; returns its head.
cursor_cache_entry *cuh_ring_create(runtime_session *, mark_heap *heap, int32_t count);
// The first free entry from the head (a new one joins the ring when every entry is busy).
cursor_cache_entry *cuh_take_entry(runtime_session *, cursor_cache_entry **ring, mark_heap *heap);
statement_cursor *cuh_create(runtime_session *, const cuh_run &, int32_t define_capacity,
                             int32_t bind_capacity, const uint8_t *text, mark_heap *heap,
                             uint8_t implicit, library_unit *unit);
statement_cursor *cuhalc2(runtime_session *, int32_t define_capacity, int32_t bind_capacity,
                          const uint8_t *text, mark_heap *heap);
void cuh_prepare(runtime_session *, statement_cursor *);
void cuh_release(runtime_session *, statement_cursor *, uint32_t connection);
void cuh_bind(runtime_session *, statement_cursor *, int32_t position, uint8_t datatype,
              int32_t length, void *value, int16_t *indicator);
void cuhdfn(runtime_session *, statement_cursor *, int32_t position, uint8_t datatype,
            int32_t length, void *value, int16_t *indicator);
int32_t cuh_execute(const cuh_run &, statement_cursor *);
int32_t cuh_fetch_one(const cuh_run &, statement_cursor *, int32_t *status);
int32_t cuh_fetch(const cuh_run &, statement_cursor *, int32_t *status, bool every_fetch);
int32_t cuh_close(statement_cursor *);
void cuhclo(runtime_session *, const cuh_run *run_or_null, statement_cursor *, mark_heap *heap);
int32_t cuh_close_cached(const cuh_run &);
