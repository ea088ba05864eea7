// The database host of Quarro tests: cursor, parse, execute, fetch and status entries over
// the database call interface stand-in, reading the bind and define items back by position
// through the runtime's item queries, as a host does while it serves an execute or a fetch.
#include "database_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The database host of the running test.
static DbHost *active = nullptr;
static DbHost *host_of(void *) { return active; }

void DbHost::install(system_operations_table &ops)
{
    active = this;
    ops.current_connection = [](runtime_session *, void *) -> uint32_t { return 1; };
    ops.cursor_cache_size = [](runtime_session *, void *h) -> int32_t { return host_of(h)->ring_size; };
    ops.open_cursor = [](runtime_session *, void *h, uint32_t, uint32_t *cursor) -> int32_t {
        DbHost *host = host_of(h);
        ++host->opens;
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
        host->open_cursors.erase(std::remove(host->open_cursors.begin(), host->open_cursors.end(), c),
                                 host->open_cursors.end());
        return upicls(&host->lda, c);
    };
    ops.parse = [](runtime_session *, void *h, uint32_t, uint32_t cursor, const char *text,
                   int32_t length) -> int32_t {
        DbHost *host = host_of(h);
        ++host->parses;
        if (host->refuse_parses > 0) {
            --host->refuse_parses;
            return 604;
        }
        return upiosq(&host->lda, static_cast<int>(cursor) - 1, text, length);
    };
    ops.execute = [](runtime_session *s, void *h, uint32_t, uint32_t cursor, void *statement,
                     int32_t binds) -> int32_t {
        DbHost *host = host_of(h);
        ++host->executes;
        int c = static_cast<int>(cursor) - 1;
        auto *sc = static_cast<statement_cursor *>(statement);
        for (int32_t p = 1; p <= binds; ++p) {
            int32_t datatype = 0, kind = 0, word = 0, length = 0;
            void *buffer = nullptr;
            int16_t *indicator = nullptr;
            pssbig(s, nullptr, sc, p, &datatype, &kind, &word, &buffer, &length, &indicator);
            // A row identifier (WHERE CURRENT OF) names the row the interface gave it for.
            int r = datatype == UPI_ROWID ? upibnd_rowid(&host->lda, c, p, static_cast<const uint8_t *>(buffer))
                                          : upibnd(&host->lda, c, p, buffer, length, datatype, indicator);
            if (r)
                return r;
        }
        return upiexe(&host->lda, c);
    };
    ops.fetch = [](runtime_session *s, void *h, uint32_t, uint32_t cursor, int32_t, void *statement,
                   int32_t defines) -> int32_t {
        DbHost *host = host_of(h);
        ++host->fetches;
        int c = static_cast<int>(cursor) - 1;
        auto *sc = static_cast<statement_cursor *>(statement);
        for (int32_t p = 1; p <= defines; ++p) {
            int32_t datatype = 0, kind = 0, word = 0, length = 0, zero1 = 0, zero2 = 0;
            void *buffer = nullptr;
            int16_t *indicator = nullptr;
            uint16_t *returned = nullptr;
            pssdig(s, nullptr, sc, p, &datatype, &kind, &word, &buffer, &length, &indicator, &returned, &zero1,
                   &zero2);
            if (int r = upidfn(&host->lda, c, p, buffer, length, datatype, indicator, nullptr, -1, returned))
                return r;
        }
        int r = upifch(&host->lda, c);
        upi_fetched_rowid(&host->lda, c, host->status + 20);
        return r;
    };
    ops.status = [](runtime_session *, void *h, uint32_t) -> void * {
        DbHost *host = host_of(h);
        ++host->statuses;
        std::memcpy(host->status, &host->lda.rows_processed, 4);
        int16_t code = static_cast<int16_t>(host->lda.return_code);
        std::memcpy(host->status + 4, &code, 2);
        host->status_code = code;
        host->status[19] = host->report_changed ? 0x02 : 0;
        // Then the identifier of the row the last fetch gave, which the fetch put there.
        return host->status;
    };
    ops.error_text = [](runtime_session *, void *h, uint32_t, char *buffer, int32_t size) -> int32_t {
        DbHost *host = host_of(h);
        // A code the runtime put into the status record's second word since it was last
        // read (SQLERRM of a code) is the one whose text is wanted; else the last call's.
        int16_t code;
        std::memcpy(&code, host->status + 4, 2);
        if (code == host->status_code)
            return upigem(&host->lda, buffer, size) + 1;
        int32_t kept = host->lda.return_code;
        host->lda.return_code = code;
        int n = upigem(&host->lda, buffer, size) + 1;
        host->lda.return_code = kept;
        return n;
    };
}

DbHost::~DbHost()
{
    if (logged_on)
        upilof(&lda);
    active = nullptr;
}

std::string test_connect_string(const std::string &kind, const std::string &sqlite_file)
{
    if (kind == "sqlite")
        return "sqlite:" + sqlite_file;
    // The server that scripts/test and scripts/bench start; without one the logon fails, and
    // so does the test.
    const char *pg = std::getenv("QUENDAL_PG");
    return pg ? std::string("pg:") + pg : std::string();
}

bool DbHost::logon(const std::string &connect)
{
    std::string user = "quendal@" + connect;
    logged_on = upilon(&lda, user.c_str(), -1, nullptr, 0, 0) == 0;
    return logged_on;
}

void DbHost::run(const char *sql)
{
    int c = 0;
    upiopn(&lda, &c, 0);
    upiosq(&lda, c, sql, -1);
    upiexe(&lda, c);
    upicls(&lda, c);
}
