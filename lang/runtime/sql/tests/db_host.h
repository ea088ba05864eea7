// A host for the runtime's SQL tests: the cursor entries of the system operations table
// over the database call interface stand-in (SQLite or PostgreSQL), with knobs that make
// the database run out of cursors or refuse parses, and a count of every host call.
#pragma once

#include "cursor_cache.h"
#include "db.h"
#include "quarro_engine.h"

#include <string>
#include <vector>

struct DbHost {
    system_operations_table ops{};
    upi_logon_area lda{};
    uint8_t status[36] = {};
    bool logged_on = false;

    // Knobs: open cursors beyond which the host answers 1000; parses still to refuse with
    // 604; whether the status area reports a value changed while being stored.
    int cursor_limit = 1 << 30;
    int refuse_parses = 0;
    bool report_changed = false;

    // Counts of host calls, and the cursors the host has open.
    int opens = 0, closes = 0, parses = 0, executes = 0, fetches = 0;
    std::vector<int> open_cursors;

    DbHost();
    ~DbHost();
    // Logs on to a connect string: "sqlite:PATH" or "pg:CONNINFO".
    bool logon(const std::string &connect);
    void run(const char *sql);
};

// A session over the host with its session heap and cursor ring, as the first execution
// record of a session sets them up; and the run record the cursor calls take.
struct SqlSession {
    DbHost host;
    session_globals globals{};
    unit_table units{};
    runtime_session session{};
    runtime_session *s = &session;
    mark_heap heap{};
    cursor_cache_entry *ring = nullptr;
    cursor_counters counters{};
    cuh_run run{};

    explicit SqlSession(int32_t ring_size = 10);
    ~SqlSession();
    // A counted text in the session heap.
    const uint8_t *counted(const std::string &text);
    int32_t ring_length() const;
};
