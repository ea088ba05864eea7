// A Quarro host over a real database: the cursor entries of the system operations table
// (open, close, parse, execute, fetch, status, error text) over the database call interface
// stand-in (SQLite or PostgreSQL), reading the bind and define items back by position through
// the runtime's item queries, with knobs that make the database run out of cursors or refuse
// parses, and a count of every host call.
#pragma once

#include "db.h"
#include "runtime_session.h"
#include "sulvane.h"

#include <string>
#include <vector>

struct DbHost {
    upi_logon_area lda{};
    uint8_t status[36] = {};
    int16_t status_code = 0;  // the code the last status read put into the record
    bool logged_on = false;
    int32_t ring_size = 10;

    // Knobs: open cursors beyond which the host answers 1000; parses still to refuse with
    // 604; whether the status area reports a value changed while being stored.
    int cursor_limit = 1 << 30;
    int refuse_parses = 0;
    bool report_changed = false;

    // Counts of host calls, and the cursors the host has open.
    int opens = 0, closes = 0, parses = 0, executes = 0, fetches = 0, statuses = 0;
    std::vector<int> open_cursors;

    ~DbHost();
    // Puts the database entries into a host's table; they reach this host by a pointer
    // of the test, since the table's host handle belongs to the runtime test host.
    void install(system_operations_table &ops);
    // Logs on to a connect string: "sqlite:PATH" or "pg:CONNINFO".
    bool logon(const std::string &connect);
    void run(const char *sql);
};

// The connect string of a test's database kind: "sqlite" on the file `sqlite_file`, otherwise
// the PostgreSQL server named in QUENDAL_PG; empty when there is none, so that the logon fails.
std::string test_connect_string(const std::string &kind, const std::string &sqlite_file);
