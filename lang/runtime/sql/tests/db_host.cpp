// The SQL tests' host: cursor, parse, execute, fetch and status entries over the database
// call interface stand-in, reading the bind and define lists of the statement cursor back
// by position as a host does while it serves an execute or a fetch.
#include "db_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Fills an operations table with captureless functions that reach their DbHost through the handle
// argument and turn cursor work into upi calls on one logon area. Open, close, parse, execute and
// fetch count themselves before anything can fail, so refused calls are counted too. SqlSession
// wires a session to that table first and only then builds the heap and the cursor ring inside it.
static DbHost *host_of(void *h) { return static_cast<DbHost *>(h); }

// The last item of a list with the position, as the bind and define queries search it.
static cursor_item *item_at(cursor_item_list *list, int32_t position)
{
    // Searching from the end lets the later item win when a position was entered twice.
    for (int32_t i = list->count - 1; i >= 0; --i)
        if (list->items[i].position == position)
            return &list->items[i];
    return nullptr;
}

DbHost::DbHost()
{
    ops.allocate = [](runtime_session *, void *, uint32_t length, int32_t, int32_t) -> void * {
        return std::malloc(length);
    };
    ops.free = [](runtime_session *, void *, void *p, uint32_t, int32_t, int32_t) -> int32_t {
        std::free(p);
        return 0;
    };
    ops.reallocate = [](runtime_session *, void *, void *p, uint32_t, uint32_t length, int32_t,
                        int32_t) -> void * { return std::realloc(p, length); };
    ops.message = [](runtime_session *, void *, int32_t, int32_t, int32_t, int32_t, const char *) -> int32_t {
        return 0;
    };
    ops.current_connection = [](runtime_session *, void *) -> uint32_t { return 1; };
    ops.cursor_cache_size = [](runtime_session *, void *) -> int32_t { return 10; };
    ops.open_cursor = [](runtime_session *, void *h, uint32_t, uint32_t *cursor) -> int32_t {
        DbHost *host = host_of(h);
        ++host->opens;
        // With a limit of 2 and two cursors open, the third open answers 1000 and never reaches
        // the database.
        if (static_cast<int>(host->open_cursors.size()) >= host->cursor_limit)
            return 1000;
        int c = 0;
        if (int r = upiopn(&host->lda, &c, 0))
            return r;
        host->open_cursors.push_back(c);
        *cursor = static_cast<uint32_t>(c) + 1;  // 0 means no cursor to the runtime
        return 0;
    };
    ops.close_cursor = [](runtime_session *, void *h, uint32_t, uint32_t cursor) -> int32_t {
        DbHost *host = host_of(h);
        ++host->closes;
        int c = static_cast<int>(cursor) - 1;
        // Dropped from the list before the database answers, so the place under cursor_limit is
        // free whatever upicls returns.
        host->open_cursors.erase(std::remove(host->open_cursors.begin(), host->open_cursors.end(), c),
                                 host->open_cursors.end());
        return upicls(&host->lda, c);
    };
    ops.parse = [](runtime_session *, void *h, uint32_t, uint32_t cursor, const char *text,
                   int32_t length) -> int32_t {
        DbHost *host = host_of(h);
        ++host->parses;
        // Counts down by one per refusal: set to 2, two parses answer 604 and the third goes to
        // the database.
        if (host->refuse_parses > 0) {
            --host->refuse_parses;
            return 604;
        }
        return upiosq(&host->lda, static_cast<int>(cursor) - 1, text, length);
    };
    ops.execute = [](runtime_session *, void *h, uint32_t, uint32_t cursor, void *statement,
                     int32_t binds) -> int32_t {
        DbHost *host = host_of(h);
        ++host->executes;
        int c = static_cast<int>(cursor) - 1;
        auto *sc = static_cast<statement_cursor *>(statement);
        // Positions run from 1 without gaps. They are bound afresh at each execute, so an entry
        // whose binds changed since the last run sends its present addresses and lengths. A
        // missing position ends the call with 1008 before anything is executed.
        for (int32_t p = 1; p <= binds; ++p) {
            cursor_item *item = item_at(sc->current->binds, p);
            if (!item)
                return 1008;
            if (int r = upibnd(&host->lda, c, p, item->value, item->length, item->datatype, item->indicator))
                return r;
        }
        return upiexe(&host->lda, c);
    };
    ops.fetch = [](runtime_session *, void *h, uint32_t, uint32_t cursor, int32_t, void *statement,
                   int32_t defines) -> int32_t {
        DbHost *host = host_of(h);
        ++host->fetches;
        int c = static_cast<int>(cursor) - 1;
        auto *sc = static_cast<statement_cursor *>(statement);
        for (int32_t p = 1; p <= defines; ++p) {
            cursor_item *item = item_at(sc->current->defines, p);
            if (!item)
                return 1007;
            // The define hands over the item's own returned_length, so the length of the fetched
            // value lands in the list where the runtime can read it.
            if (int r = upidfn(&host->lda, c, p, item->value, item->length, item->datatype, item->indicator,
                               nullptr, -1, &item->returned_length))
                return r;
        }
        return upifch(&host->lda, c);
    };
    ops.status = [](runtime_session *, void *h, uint32_t) -> void * {
        DbHost *host = host_of(h);
        // The layout must match the CUH_STATUS offsets: rows at 0, code at 4, flags at 19, row
        // identifier from 20 to 35. The caller gets the host's own buffer, which the next status
        // call overwrites.
        std::memcpy(host->status, &host->lda.rows_processed, 4);
        int16_t code = static_cast<int16_t>(host->lda.return_code);
        std::memcpy(host->status + 4, &code, 2);
        host->status[19] = host->report_changed ? 0x02 : 0;
        // A row identifier that changes with every fetch.
        std::memset(host->status + 20, 0, 16);
        host->status[35] = static_cast<uint8_t>(host->fetches);
        return host->status;
    };
    ops.error_text = [](runtime_session *, void *h, uint32_t, char *buffer, int32_t size) -> int32_t {
        return upigem(&host_of(h)->lda, buffer, size) + 1;
    };
}

DbHost::~DbHost()
{
    // Only a logon that succeeded is logged off.
    if (logged_on)
        upilof(&lda);
}

bool DbHost::logon(const std::string &connect)
{
    std::string user = "quendal@" + connect;
    logged_on = upilon(&lda, user.c_str(), -1, nullptr, 0, 0) == 0;
    return logged_on;
}

// Calls the interface directly, so neither the counts nor the knobs are touched. Results are
// ignored, which lets a test drop a table that does not exist yet.
void DbHost::run(const char *sql)
{
    int c = 0;
    upiopn(&lda, &c, 0);
    upiosq(&lda, c, sql, -1);
    upiexe(&lda, c);
    upicls(&lda, c);
}

SqlSession::SqlSession(int32_t ring_size)
{
    session.globals = &globals;
    session.units = &units;
    session.host = &host;
    globals.ops = &host.ops;
    globals.alloc_tag = 2;
    qro_guarded(s, 0, [&] {
        hepcre(s, &heap, 1000, 1000);
        globals.session_heap = &heap;
        ring = cuh_ring_create(s, &heap, ring_size);
        globals.cursor_ring = ring;
        return 0;
    });
    // Keeps the addresses of this object's counters and ring pointer, so the object must stay
    // where it was built.
    run = {s, 1, &counters, &ring};
}

SqlSession::~SqlSession()
{
    // This body runs before any member is destroyed, so the host's table and logon are still there
    // while the heap goes, and the ring with it.
    qro_guarded(s, 0, [&] {
        hepdes(s, &heap);
        return 0;
    });
}

const uint8_t *SqlSession::counted(const std::string &text)
{
    return qro_guarded(s, static_cast<const uint8_t *>(nullptr), [&] {
        // Two length bytes, then the characters with no terminator: "Ann" takes 5 bytes. The text
        // lives as long as the session heap.
        auto *p = static_cast<uint8_t *>(hepgro(s, &heap, static_cast<uint32_t>(text.size() + 2)));
        uint16_t n = static_cast<uint16_t>(text.size());
        std::memcpy(p, &n, 2);
        std::memcpy(p + 2, text.data(), text.size());
        return static_cast<const uint8_t *>(p);
    });
}

int32_t SqlSession::ring_length() const
{
    if (!ring)
        return 0;
    int32_t n = 0;
    const cursor_cache_entry *e = ring;
    // The ring is circular, so the test comes after the step: a single entry linked to itself
    // counts as 1.
    do {
        ++n;
        e = e->ring_link;
    } while (e != ring);
    return n;
}
