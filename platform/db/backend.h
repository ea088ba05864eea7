// The database back ends behind the call interface, SQLite (sqlite_backend.cpp),
// PostgreSQL (pg_backend.cpp) and any ODBC data source (odbc_backend.cpp), and what the interface (call_interface.cpp) asks of them:
// prepare a rewritten statement, describe its columns, execute it with bound values, step
// through its rows as cells, commit, roll back, take table locks, cancel a running call.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "sql_rewrite.h"
#include "value_convert.h"

struct upi_logon_area;

namespace upi {

// A failure as the interface reports it: the mapped error number, the database's own
// message, and the offset in the target text where the database located it (-1: none).
struct DbError {
    int code = 0;
    int position = -1;
    std::string message;
};

struct ColumnInfo {
    std::string name;
    int type = 1;        // internal type: 1, 2, 8, 11, 12, 23, 24, 96
    int size = 0;
    int precision = 0;
    int scale = 0;
    bool nullable = true;
};

// A define of an array fetch that a back end may fill straight from the row it reads, when the
// value is of the kind the define takes: an 8-byte integer (external type 3, width 8), an
// 8-byte double (type 4, width 8), or a text that fits its VARCHAR2. Any other value of the
// column (a null, a cut text, another kind) is left to the general conversion.
struct DirectDefine {
    enum Kind : uint8_t { none, integer8, real8, text };
    Kind kind = none;
    char *buffer = nullptr;
    int width = 0;
    int16_t *indicators = nullptr;
    uint16_t *lengths = nullptr;
    uint16_t *return_codes = nullptr;

    // Slot `row` of the define.
    char *slot(int row) const { return buffer + static_cast<ptrdiff_t>(row) * width; }
    // Row `row`'s length, return code and indicator, each where the define has one.
    void mark(int row, size_t delivered, uint16_t code, int16_t indicator) const {
        if (lengths != nullptr) lengths[row] = static_cast<uint16_t>(delivered > 65535 ? 65535 : delivered);
        if (return_codes != nullptr) return_codes[row] = code;
        if (indicators != nullptr) indicators[row] = indicator;
    }
    // ... as a whole value's.
    void took(int row, size_t delivered) const { mark(row, delivered, 0, 0); }
    // The cell's value in slot `row` when it is of the define's kind (a text only when it
    // fits); false, nothing written, for any other, which the general conversion takes.
    bool put(int row, const Cell &c) const {
        switch (kind) {
        case integer8:
            if (c.kind != Cell::integer) return false;
            put_integer(row, c.i);
            return true;
        case real8:
            if (c.kind != Cell::real) return false;
            put_real(row, c.d);
            return true;
        case text: return c.kind == Cell::text && put_text(row, c.p, c.n);
        case none: break;
        }
        return false;
    }
    void put_real(int row, double d) const {
        std::memcpy(slot(row), &d, 8);
        took(row, 8);
    }
    // A text that fits; false, nothing written, for a longer one.
    bool put_text(int row, const char *p, size_t n) const {
        if (n > static_cast<size_t>(width)) return false;
        if (n > 0) std::memcpy(slot(row), p, n);
        took(row, n);
        return true;
    }
    // The integer's eight bytes, least significant first (the external type's order).
    void put_integer(int row, int64_t i) const {
        uint64_t x = static_cast<uint64_t>(i);
        if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
        std::memcpy(slot(row), &x, 8);
        took(row, 8);
    }
};

class Statement {
public:
    virtual ~Statement() = default;
    // Select-list columns (empty for statements that return no rows).
    virtual int describe(std::vector<ColumnInfo> &out, DbError &err) = 0;
    // Runs the statement with params (one per distinct placeholder). Queries then deliver
    // rows through next(); others report the rows they changed. 3123 in non-blocking mode
    // while the server works: the caller repeats the call.
    virtual int execute(const std::vector<Value> &params, int64_t *rows_changed, DbError &err) = 0;
    // Runs a statement that returns no rows once per entry of rows, in as few exchanges with
    // the database as it allows. On failure the entries before the failing one stay applied,
    // the failing one and those after it do not, and rows_changed counts what stays. 3123 as
    // for execute: the caller repeats the call with the same rows.
    virtual int execute_many(const std::vector<std::vector<Value>> &rows, int64_t *rows_changed, DbError &err) {
        *rows_changed = 0;
        for (const std::vector<Value> &params : rows) {
            int64_t n = 0;
            if (int r = execute(params, &n, err)) return r;
            *rows_changed += n;
        }
        return 0;
    }
    // The row id of the row the last execute wrote (Rewritten::writes_row), where the
    // database tells it: SQLite's row number, PostgreSQL's address as block * 65536 + row.
    virtual bool written_row(int64_t &) const { return false; }
    // A call block's result columns (Rewritten::call_block 1): for each, the 0-based argument
    // whose value it gives back.
    virtual std::vector<int> returned_arguments() const { return {}; }
    // Moves to the next row: 0, 1403 at the end, 3123 while waiting, or an error.
    virtual int next(DbError &err) = 0;
    // Column i (0-based) of the current row; valid until the next call of next().
    virtual Cell cell(int i) = 0;
    // Columns 0 to n-1 of the current row at once, each as cell() gives it. Each is made in
    // its place: a Cell copied in after it was built apart stalls on the copy.
    virtual void cells(Cell *out, int n) {
        for (int i = 0; i < n; ++i) ::new (static_cast<void *>(out + i)) Cell(cell(i));
    }
    // next() and, when it gives a row, cells(out, n): one call per row for a fetch.
    virtual int next_row(Cell *out, int n, DbError &err) {
        int r = next(err);
        if (r == 0) cells(out, n);
        return r;
    }
    // next_row for slot `row` of an array fetch into direct (one per column 0 to n-1): a
    // column whose value direct[i] takes is written there and taken[i] set; every other
    // column's cell goes to out[i] as next_row makes it, taken[i] cleared. count gets the
    // columns taken; when it is 0, taken is left as it was. A back end that reads its rows by
    // itself takes none.
    virtual int next_row_into(Cell *out, int n, const DirectDefine *, int, uint8_t *, int &count, DbError &err) {
        count = 0;
        return next_row(out, n, err);
    }
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual Dialect dialect() const = 0;
    virtual int prepare(const Rewritten &statement, std::unique_ptr<Statement> &out, DbError &err) = 0;
    // LOCK TABLE (already checked by the rewriter).
    virtual int lock_table(const Rewritten &statement, DbError &err) = 0;
    // SAVEPOINT, ROLLBACK TO and RELEASE: run inside the open transaction, unguarded.
    virtual int savepoint(const Rewritten &statement, DbError &err) = 0;
    // SET TRANSACTION: opens the transaction in that mode (read only: no changes until it ends).
    virtual int set_transaction(const Rewritten &statement, DbError &err) = 0;
    virtual int commit(DbError &err) = 0;
    virtual int rollback(DbError &err) = 0;
    // "SQLite 3.40.1" or "PostgreSQL 15.6": the product behind the banner.
    virtual std::string product() = 0;
    // The server's own description of itself, where it gives one; it follows the interface's
    // line in the version banner. Empty when the server has none or cannot say.
    virtual std::string server_banner() { return {}; }
    // 0 when non-blocking calls are possible, else 1010.
    virtual int set_nonblocking(bool on) = 0;
    // Asks the database to stop the running call; the call then answers 1013.
    virtual int cancel() = 0;
    // Settles the connection after a break: pending results are drained.
    virtual int reset(DbError &err) = 0;
    // Drops what one user of a kept connection leaves in its session outside a transaction
    // (temporary tables, session settings, open cursors, locks held for the session), so
    // that the next user of the connection starts as on a new one.
    virtual int discard_session(DbError &err) = 0;

    // Two-phase steps of a distributed transaction branch, by its global id (sessions.cpp).
    // prepare: answer 1 prepared, 3 rolled back instead (the work had failed), 4 nothing
    // to prepare (no transaction was open). commit_prepared: 3 committed, 0 no such entry,
    // 7 the entry is busy. rollback_prepared: 0 rolled back or no such entry, 7 busy.
    // lookup: 2 prepared, 0 no such entry. enabled: how many transactions the server can
    // hold prepared (0: none). A database without two-phase commit answers 1010.
    enum class TwoPhase { prepare, commit_prepared, rollback_prepared, lookup, enabled };
    virtual int two_phase(TwoPhase, const std::string &, int &, DbError &err) {
        err.message = "two-phase commit needs a PostgreSQL database";
        return err.code = 1010;
    }
    // Commits the open transaction in one step: answer 2 committed, 4 nothing was open.
    virtual int commit_one_phase(int &answer, DbError &err) {
        answer = 2;
        return commit(err);
    }
};

// With create, a database file that does not exist is made; without, the open fails.
std::unique_ptr<Backend> open_sqlite(const std::string &path, const std::string &user, bool create, DbError &err);
std::unique_ptr<Backend> open_postgres(const std::string &conninfo, const std::string &user,
                                       const std::string &password, DbError &err);

// target: a data-source name, or a DSN-less attribute text ("DRIVER=...;...").
std::unique_ptr<Backend> open_odbc(const std::string &target, const std::string &user,
                                   const std::string &password, DbError &err);
// The driver's answers on names (upi_odbc_name_cases); 1 for a back end that is not ODBC.
int odbc_name_cases(Backend *backend, int *identifier_case, int *quoted_case);
// A rewritten text with its numbered placeholders ("?N", "$N") made ODBC's plain "?"
// markers; markers gets, per marker, the 0-based number of the value it binds.
std::string plain_markers(std::string_view sql, std::vector<int> &markers);

// The back end behind a logged-on area (null when it is not), and a failure recorded in the
// area as every call of the interface records one, so that upigem gives its message: for
// sessions.cpp, which moves an area from one session's connection to another's.
Backend *area_backend(const upi_logon_area *lda);
int area_fail(upi_logon_area *lda, int code, const std::string &message);

// Mapping of the databases' own failures to the interface's numbers.
int map_sqlite_error(int extended_code, const char *message);
int map_postgres_error(const char *sqlstate, const char *message);
int map_odbc_error(const char *sqlstate, const char *message);

}  // namespace upi
