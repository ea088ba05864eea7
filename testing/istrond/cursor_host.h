// A host of the m-code machine over a real database: the cursor callbacks (execute or fetch,
// close, message text) over the database call interface stand-in, SQLite or PostgreSQL, one
// database cursor per kernel cursor of the machine (and per cursor its slot 28 opened for a
// cursor variable), with a count of every call.
#pragma once

#include "db.h"
#include "mcode.h"

#include <map>
#include <string>

namespace mcasm {

struct CursorHost {
    upi_logon_area lda{};
    uint32_t status[16] = {};   // the host status record: rows processed, error, row identifier
    std::map<uint32_t, int> cursors;   // kernel cursor number to database cursor
    std::map<uint32_t, bool> defined;
    int executes = 0, fetches = 0, closes = 0, messages = 0, variable_opens = 0;
    uint32_t next_variable_cursor = 1001;   // slot 28's numbers for cursor variables

    ~CursorHost();
    // Logs on to "sqlite:PATH" or "pg:CONNINFO"; false when the database refuses.
    bool logon(const std::string &connect);
    // Runs a statement outside the machine; its answer. The database's message for a statement
    // it refuses is kept in `refusal`: the cursor's close answers 0, after which the logon area
    // has no message to give.
    int run(const std::string &sql);
    std::string refusal;
    // Puts the callbacks into a host's slot table; one host is current at a time.
    void install(psi_host_callback *slots);
};

} // namespace mcasm
