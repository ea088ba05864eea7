// PostgreSQL back end (libpq): the server behind "pg:CONNINFO" and "postgresql://" connect
// strings.
//
// Design notes:
//  1. Transactions are implicit: the first statement after logon, commit or rollback is sent
//     behind "BEGIN". Each later statement runs between "SAVEPOINT upi_s" and "RELEASE
//     SAVEPOINT upi_s", and a failing one is rolled back to the savepoint, so that a failed
//     statement costs only itself and the transaction goes on, as callers expect. The guard,
//     the statement and the release travel in one libpq pipeline: one round trip. The guard
//     and the release are statements the connection prepares once (upi_guard_savepoint,
//     upi_guard_release), so that the server parses neither again for each statement.
//     The rows of an array execute travel together the same way, behind one guard.
//  2. Queries run as server cursors (DECLARE ... NO SCROLL CURSOR WITH HOLD; FETCH FORWARD
//     kBatch), so that any number of cursors of one logon can be fetched from in turn, a
//     large result never sits whole in memory, and a fetch goes on across a commit. The
//     backend keeps the names of the cursors that are alive (a rollback drops those its
//     transaction declared). Queries with FOR UPDATE run at once, so that their row locks
//     (and a NOWAIT conflict, 54) come at execute.
//     A query without placeholders whose columns all have a binary form streams its rows
//     instead (COPY ... TO STDOUT in binary form, one exchange for the whole result, each
//     row split straight into its cells), unless the logon is non-blocking. The stream holds
//     the connection only as long as nobody else needs it: whatever else wants the connection
//     (another statement, a commit, a rollback) first reads the rest of the stream into the
//     streaming statement's memory (PgBackend::free_connection). The stream is named like a
//     cursor and kept alive or dropped with its transaction the same way, so that its rows
//     go on across a commit and a rollback ends them with 1002.
//  3. Statements are prepared by name at parse (PQsendPrepare) and described there.
//  4. A pipeline is started by Pipeline::send and read by Pipeline::collect, which in
//     non-blocking mode answers 3123 while results are still on their way; the caller's
//     repeated call picks the collection up where it stopped.
//  5. A logon changes nothing in the database. The functions and dictionary views that
//     generated SQL relies on are made in the session's temporary schema when a statement
//     first names one (the rewrite calls the functions as pg_temp.NAME, since the temporary
//     schema is never searched for functions); a definition that names them (a view over the
//     dictionary, kept for every session) reads them from the schema upi_dictionary, made
//     then. The domains upi_long and upi_long_raw are made, in the schema the table goes to,
//     by the first CREATE or ALTER that needs them.
#include <libpq-fe.h>

#include <dlfcn.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "backend.h"
#include "copy_rows.h"
#include "insert_copy.h"
#include "server_statements.h"

namespace upi {

namespace {

// libpq is loaded at the first PostgreSQL logon, not with the program: a run on SQLite then
// never loads it with the score of libraries it brings (TLS, Kerberos, LDAP), which took a
// good part of a short run's start.
#define UPI_PQ_ENTRIES(X) \
    X(PQcancel) \
    X(PQclear) \
    X(PQcmdStatus) \
    X(PQcmdTuples) \
    X(PQconnectdbParams) \
    X(PQconsumeInput) \
    X(PQenterPipelineMode) \
    X(PQerrorMessage) \
    X(PQexec) \
    X(PQexecParams) \
    X(PQexitPipelineMode) \
    X(PQfinish) \
    X(PQflush) \
    X(PQfmod) \
    X(PQfname) \
    X(PQfreeCancel) \
    X(PQfreemem) \
    X(PQftable) \
    X(PQftablecol) \
    X(PQftype) \
    X(PQgetCancel) \
    X(PQgetCopyData) \
    X(PQgetResult) \
    X(PQgetisnull) \
    X(PQgetlength) \
    X(PQgetvalue) \
    X(PQisBusy) \
    X(PQnfields) \
    X(PQntuples) \
    X(PQpipelineSync) \
    X(PQputCopyData) \
    X(PQputCopyEnd) \
    X(PQresultErrorField) \
    X(PQresultStatus) \
    X(PQsendDescribePrepared) \
    X(PQsendPrepare) \
    X(PQsendQuery) \
    X(PQsendQueryParams) \
    X(PQsendQueryPrepared) \
    X(PQserverVersion) \
    X(PQstatus)

struct PqLibrary {
#define UPI_PQ_POINTER(name) decltype(&::name) name = nullptr;
    UPI_PQ_ENTRIES(UPI_PQ_POINTER)
#undef UPI_PQ_POINTER
    bool loaded = false;
};
PqLibrary pq;
std::mutex pq_load;

// Loads libpq once: true, or false with the loader's reason in `why`. Threads that log on at
// once (XA's contexts) load it under one lock.
bool load_pq(std::string &why) {
    std::lock_guard<std::mutex> hold(pq_load);
    if (pq.loaded) return true;
    void *library = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *reason = dlerror();
        why = reason != nullptr ? reason : "libpq.so.5 cannot be loaded";
        return false;
    }
#define UPI_PQ_FIND(name) \
    if ((pq.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name))) == nullptr) { \
        why = "libpq.so.5 lacks " #name; \
        return false; \
    }
    UPI_PQ_ENTRIES(UPI_PQ_FIND)
#undef UPI_PQ_FIND
    pq.loaded = true;
    return true;
}


constexpr int kBatch = 1000;
constexpr int kSetupVersion = 9;

// Type OIDs of the catalogue.
enum : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kTid = 27,
    kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
    kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700,
};

void error_from_result(const PGresult *r, PGconn *conn, DbError &err, int prefix_chars) {
    const char *state = r != nullptr ? pq.PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = r != nullptr ? pq.PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string msg = primary != nullptr ? primary : pq.PQerrorMessage(conn);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    err.message = msg;
    err.code = map_postgres_error(state, msg.c_str());
    err.position = -1;
    const char *pos = r != nullptr ? pq.PQresultErrorField(r, PG_DIAG_STATEMENT_POSITION) : nullptr;
    if (pos != nullptr) err.position = std::atoi(pos) - 1 - prefix_chars;
}

class PgBackend;

// One round trip: an optional guard (BEGIN or SAVEPOINT), the commands, an optional release
// and a sync. Results of every command are kept; on failure the guard is undone.
class Pipeline {
public:
    ~Pipeline() { clear(); }
    bool active() const { return active_; }
    int send(PgBackend &b, const std::vector<std::function<int(PGconn *)>> &commands, DbError &err);
    // 0 when every command succeeded, 3123 while waiting (non-blocking), else the error.
    // A pipeline already collected (by its owner, or by another statement that needed the
    // connection) answers its outcome again.
    int collect(PgBackend &b, bool blocking, DbError &err, int prefix_chars);
    // After a failed collect: the failing command (0-based among the caller's commands), or
    // npos when the guard or the release failed.
    size_t failed() const { return failed_; }
    static constexpr size_t npos = static_cast<size_t>(-1);
    // Result of command i (0-based among the caller's commands); kept until the next send.
    PGresult *result(size_t i) { return i < results_.size() ? results_[first_ + i] : nullptr; }
    PGresult *take(size_t i) {
        PGresult *r = result(i);
        if (r != nullptr) results_[first_ + i] = nullptr;
        return r;
    }
    void clear() {
        for (PGresult *r : results_) pq.PQclear(r);
        results_.clear();
    }

private:
    bool active_ = false;
    int guard_ = 0;       // 0 none, 1 BEGIN, 2 SAVEPOINT
    bool prepares_guards_ = false;  // the guards' PREPAREs go in front of the BEGIN
    size_t first_ = 0;    // index of the caller's first command in results_
    size_t expected_ = 0; // commands sent
    size_t current_ = 0;  // command being read
    std::vector<PGresult *> results_;
    int outcome_ = 0;
    size_t failed_ = npos;
    DbError error_;
};

class PgStatement;

// A routine's text sent in the server kind's form and the statement written for PostgreSQL
// from it: the pieces of the text the statement carries, so that a position the server gives
// in its statement is found again in the text.
struct RoutineOrigin {
    bool function = false;
    StatementName name;
    std::string sql;        // the text as sent
    size_t unit_at = 0;     // where the unit's own text (its FUNCTION or PROCEDURE) starts
    std::string server;     // the statement written
    struct Piece {
        size_t server_at, sql_at, length;
    };
    std::vector<Piece> pieces;  // in the order of the statement
};

class PgBackend : public Backend {
public:
    explicit PgBackend(PGconn *conn) : conn_(conn) {}
    ~PgBackend() override { pq.PQfinish(conn_); }

    int setup(DbError &err);

    Dialect dialect() const override { return Dialect::postgres; }
    int prepare(const Rewritten &rw, std::unique_ptr<Statement> &out, DbError &err) override;
    int lock_table(const Rewritten &rw, DbError &err) override;
    // Savepoints of the caller are its own: no guard of ours may wrap them.
    int savepoint(const Rewritten &rw, DbError &err) override {
        if (int r = open_transaction(err)) return r;
        if (rw.rolls_back) dictionary_lost();
        if (int r = simple(rw.sql.c_str(), err)) {
            DbError ignored;
            simple("ROLLBACK", ignored);
            transaction_lost();
            return r;
        }
        return 0;
    }

    // A read-only transaction cannot make the session's dictionary: it is made before.
    int set_transaction(const Rewritten &rw, DbError &err) override {
        if (rw.read_only && !in_tx_)
            if (int r = session_dictionary(err)) return r;
        if (int r = open_transaction(err)) return r;
        return simple(rw.sql.c_str(), err);
    }

    int commit(DbError &err) override { return end_transaction("COMMIT", err); }
    int rollback(DbError &err) override { return end_transaction("ROLLBACK", err); }
    std::string product() override {
        int v = pq.PQserverVersion(conn_);
        char buf[64];
        std::snprintf(buf, sizeof buf, "PostgreSQL %d.%d", v / 10000, v % 10000);
        return buf;
    }
    std::string server_banner() override {
        if (!banner_read_) {
            // Asked once: a plain SELECT changes nothing in an open transaction, and in a failed
            // one it is refused and the banner stays empty for this call only.
            DbError ignored;
            settle(ignored);
            PGresult *r = pq.PQexec(conn_, "SELECT version()");
            if (pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) == 1) {
                banner_ = pq.PQgetvalue(r, 0, 0);
                banner_read_ = true;
            }
            pq.PQclear(r);
        }
        return banner_;
    }
    int set_nonblocking(bool on) override {
        nonblocking_ = on;
        return 0;
    }
    int cancel() override {
        // The server drops a cancel that reaches it before the query starts running, so a
        // break asked for while a pipeline is in flight is sent again at each poll until
        // that pipeline ends.
        if (busy_ != nullptr) cancel_wanted_ = true;
        return send_cancel();
    }
    int send_cancel() {
        PGcancel *c = pq.PQgetCancel(conn_);
        if (c == nullptr) return 1010;
        char buf[256];
        int ok = pq.PQcancel(c, buf, sizeof buf);
        pq.PQfreeCancel(c);
        return ok ? 0 : 1010;
    }
    int reset(DbError &err) override;
    int discard_session(DbError &err) override;
    int two_phase(TwoPhase op, const std::string &gid, int &answer, DbError &err) override;
    int commit_one_phase(int &answer, DbError &err) override {
        if (int r = settle(err)) return r;
        answer = in_tx_ ? 2 : 4;
        return in_tx_ ? commit(err) : 0;
    }

    PGconn *conn() { return conn_; }
    bool in_transaction() const { return in_tx_; }
    void set_in_transaction(bool on) { in_tx_ = on; }
    bool nonblocking() const { return nonblocking_; }
    std::string next_name(const char *prefix) { return prefix + std::to_string(++names_); }
    // The pipeline in flight on this connection, if any (one at a time).
    Pipeline *&busy() { return busy_; }
    // The statement whose rows are streaming in on this connection, if any.
    PgStatement *&streaming() { return streaming_; }
    // Finishes whatever holds the connection: a pipeline that a non-blocking caller left in
    // flight is collected, a stream is read to its end into its statement.
    void free_connection();
    bool cancel_wanted() const { return cancel_wanted_; }
    void pipeline_ended() {
        busy_ = nullptr;
        cancel_wanted_ = false;
    }
    // The savepoint guard and its release are prepared statements of the connection.
    bool guards_prepared() const { return guards_prepared_; }
    // The catalog question of an array execute by COPY is a statement of the connection too
    // (upi_copy_columns), so that the server plans it once rather than for every batch.
    bool &columns_question_prepared() { return columns_question_prepared_; }
    void set_guards_prepared() { guards_prepared_ = true; }
    // Internal type of a column whose base type is text or bytea: LONG and LONG RAW columns
    // are made on the domains upi_long and upi_long_raw.
    std::string domain_of(Oid table, int column);
    // The server's form of "DROP TRIGGER [owner.]name", which names the trigger's table; false
    // when the text is no such drop or no one trigger of the user's tables has the name.
    bool trigger_drop(const std::string &sql, std::string *server);
    // The server's statement for "CREATE OR REPLACE FUNCTION|PROCEDURE" followed by the first
    // line ALL_SOURCE gives a stored routine and a new body: the routine's own definition with
    // that body; false when the text is no such statement or names no one routine.
    bool routine_replace(const std::string &sql, std::string *server, RoutineOrigin *origin);
    // The server's statement for the server kind's "CREATE OR REPLACE TRIGGER name timing
    // events ON table [REFERENCING ...] [FOR EACH ROW] [WHEN (...)] body": one DO block that
    // makes the trigger's function from the body (the trigger's own function when it has one)
    // and the trigger on it; false when the text is no such statement or its table is unknown.
    bool trigger_define(const std::string &sql, std::string *server);
    // The server's statement for a routine the server kind defines (no stored routine of that
    // name and kind yet): a PL/pgSQL routine with the parameters, result type, declarations
    // and block; false when the text is no such definition or the routine exists.
    bool routine_define(const std::string &sql, std::string *server, RoutineOrigin *origin);
    // A routine statement the server refused for its body is stored unchecked, as the server
    // kind stores a unit that does not compile; false when the server refuses it all the same
    // (its heading is at fault), and nothing is stored.
    bool store_unchecked(const RoutineOrigin &o);
    // The routine's compile errors after its statement: none, or the server's refusal of its
    // body at the line and column of the text sent. The session's ALL_ERRORS shows them and
    // ALL_OBJECTS gives the routine INVALID until it is stored without fault.
    void routine_compiled(const RoutineOrigin &o, const DbError *refusal);
    int simple(const char *sql, DbError &err);
    // Which argument of a call block's CALL each of its result columns gives back.
    int call_results(const Rewritten &rw, PgStatement &s, DbError &err);
    // BEGIN unless a transaction is open.
    int begin(DbError &err) { return open_transaction(err); }

private:
    int run_script(const std::string &script, DbError &err);
    int session_dictionary(DbError &err);
    int database_dictionary(DbError &err);
    int long_domains(DbError &err);
    // A rollback (or one to a savepoint) takes back a dictionary made inside its transaction.
    void dictionary_lost() {
        if (dictionary_in_tx_) dictionary_ = false;
        dictionary_in_tx_ = false;
    }

    int end_transaction(const char *sql, DbError &err) {
        if (int r = settle(err)) return r;
        if (!in_tx_) return 0;
        int r = simple(sql, err);
        bool committed = r == 0 && sql[0] == 'C';
        if (committed) alive_.insert(declared_.begin(), declared_.end());
        if (committed) dictionary_in_tx_ = false;
        else dictionary_lost();
        declared_.clear();
        set_in_transaction(false);
        return r;
    }
    int settle(DbError &err);
    int open_transaction(DbError &err) {
        if (in_tx_) return 0;
        if (int r = guards_prepared_ ? simple("BEGIN", err) : begin_preparing_guards(err)) return r;
        in_tx_ = true;
        return 0;
    }
    int begin_preparing_guards(DbError &err);

    PGconn *conn_;
    bool in_tx_ = false;
    bool nonblocking_ = false;
    bool banner_read_ = false;
    std::string banner_;
    unsigned names_ = 0;
    Pipeline *busy_ = nullptr;
    PgStatement *streaming_ = nullptr;
    bool cancel_wanted_ = false;
    bool guards_prepared_ = false;      // upi_guard_savepoint and upi_guard_release exist
    bool columns_question_prepared_ = false;  // upi_copy_columns exists
    bool dictionary_ = false;           // the session's dictionary is made
    bool dictionary_in_tx_ = false;     // ... inside the open transaction
    bool database_dictionary_ = false;  // upi_dictionary is known to be current
    // The compile errors of the session's routines, by routine oid: each a JSON object of
    // the setting upi.errors, which the dictionary's ALL_ERRORS reads.
    std::map<std::string, std::vector<std::string>> compile_errors_;
    std::map<std::pair<Oid, int>, std::string> domains_;
    std::set<std::string> alive_;     // cursors of committed transactions
    std::set<std::string> declared_;  // cursors of the open transaction

public:
    void cursor_declared(const std::string &name) { declared_.insert(name); }
    bool cursor_alive(const std::string &name) const { return alive_.count(name) + declared_.count(name) > 0; }
    void cursor_closed(const std::string &name) {
        alive_.erase(name);
        declared_.erase(name);
    }
    void transaction_lost() {
        dictionary_lost();
        declared_.clear();
        set_in_transaction(false);
    }
};

int PgBackend::simple(const char *sql, DbError &err) {
    settle(err);
    PGresult *r = pq.PQexec(conn_, sql);
    ExecStatusType st = pq.PQresultStatus(r);
    int rc = 0;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        error_from_result(r, conn_, err, 0);
        rc = err.code;
    }
    pq.PQclear(r);
    return rc;
}

// A prepared transaction's global id as a literal: ids are made of digits, base64 and "_",
// but a quote is doubled all the same.
std::string gid_literal(const std::string &gid) {
    std::string out = "'";
    for (char ch : gid) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    return out + "'";
}

int PgBackend::two_phase(TwoPhase op, const std::string &gid, int &answer, DbError &err) {
    settle(err);
    switch (op) {
    case TwoPhase::prepare: {
        if (!in_tx_) {
            answer = 4;
            return 0;
        }
        // The server rolls an aborted transaction back instead of preparing it, and says so
        // in the command tag.
        std::string sql = "PREPARE TRANSACTION " + gid_literal(gid);
        PGresult *r = pq.PQexec(conn_, sql.c_str());
        int rc = 0;
        if (pq.PQresultStatus(r) != PGRES_COMMAND_OK) {
            error_from_result(r, conn_, err, 0);
            rc = err.code;
        } else {
            answer = std::strcmp(pq.PQcmdStatus(r), "PREPARE TRANSACTION") == 0 ? 1 : 3;
        }
        pq.PQclear(r);
        // Prepared or not, the session's transaction is over.
        transaction_lost();
        return rc;
    }
    case TwoPhase::commit_prepared:
    case TwoPhase::rollback_prepared: {
        if (in_tx_) {
            err.message = "a prepared transaction is completed outside any transaction of the session";
            return err.code = 2089;
        }
        const bool commit = op == TwoPhase::commit_prepared;
        std::string sql = (commit ? "COMMIT PREPARED " : "ROLLBACK PREPARED ") + gid_literal(gid);
        PGresult *r = pq.PQexec(conn_, sql.c_str());
        int rc = 0;
        if (pq.PQresultStatus(r) == PGRES_COMMAND_OK) {
            answer = commit ? 3 : 0;
        } else {
            const char *state = pq.PQresultErrorField(r, PG_DIAG_SQLSTATE);
            std::string_view st = state != nullptr ? state : "";
            if (st == "42704") {
                answer = 0;
            } else if (st == "55000" || st == "55006") {
                answer = 7;
            } else {
                error_from_result(r, conn_, err, 0);
                rc = err.code;
            }
        }
        pq.PQclear(r);
        return rc;
    }
    case TwoPhase::lookup:
    case TwoPhase::enabled: {
        const char *params[1] = {gid.c_str()};
        const char *sql = op == TwoPhase::lookup
                              ? "SELECT count(*) FROM pg_prepared_xacts WHERE gid = $1 AND database = current_database()"
                              : "SELECT current_setting('max_prepared_transactions')::int";
        PGresult *r = pq.PQexecParams(conn_, sql, op == TwoPhase::lookup ? 1 : 0, nullptr, params, nullptr, nullptr, 0);
        int rc = 0;
        if (pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) == 1) {
            int n = std::atoi(pq.PQgetvalue(r, 0, 0));
            answer = op == TwoPhase::lookup ? (n > 0 ? 2 : 0) : n;
        } else {
            error_from_result(r, conn_, err, 0);
            rc = err.code;
        }
        pq.PQclear(r);
        return rc;
    }
    }
    return 0;
}

int PgBackend::settle(DbError &) {
    free_connection();
    return 0;
}

int PgBackend::reset(DbError &err) {
    settle(err);
    return 0;
}

std::string PgBackend::domain_of(Oid table, int column) {
    auto key = std::make_pair(table, column);
    auto it = domains_.find(key);
    if (it != domains_.end()) return it->second;
    char t[32], c[32];
    std::snprintf(t, sizeof t, "%u", table);
    std::snprintf(c, sizeof c, "%d", column);
    const char *params[] = {t, c};
    DbError ignored;
    settle(ignored);
    PGresult *r = pq.PQexecParams(conn_, "SELECT ty.typname FROM pg_attribute a JOIN pg_type ty ON ty.oid = a.atttypid "
                                      "WHERE a.attrelid = $1::oid AND a.attnum = $2::int",
                               2, nullptr, params, nullptr, nullptr, 0);
    std::string name = pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) == 1 ? pq.PQgetvalue(r, 0, 0) : "";
    pq.PQclear(r);
    domains_[key] = name;
    return name;
}

// BEGIN behind the PREPAREs of the guards, in one round trip.
int PgBackend::begin_preparing_guards(DbError &err) {
    Pipeline p;
    if (int r = p.send(*this, {}, err)) return r;
    set_in_transaction(false);
    return p.collect(*this, true, err, 0);
}

int Pipeline::send(PgBackend &b, const std::vector<std::function<int(PGconn *)>> &commands, DbError &err) {
    PGconn *conn = b.conn();
    b.free_connection();
    clear();
    outcome_ = 0;
    failed_ = npos;
    error_ = DbError{};
    if (pq.PQenterPipelineMode(conn) != 1) {
        err.code = 3114;
        err.message = pq.PQerrorMessage(conn);
        return err.code;
    }
    auto fail = [&] {
        err.code = 3114;
        err.message = pq.PQerrorMessage(conn);
        while (!err.message.empty() && err.message.back() == '\n') err.message.pop_back();
        pq.PQpipelineSync(conn);
        while (PGresult *r = pq.PQgetResult(conn)) {
            bool sync = pq.PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            pq.PQclear(r);
            if (sync) break;
        }
        pq.PQexitPipelineMode(conn);
        return err.code;
    };
    guard_ = 0;
    prepares_guards_ = false;
    first_ = 1;
    if (!b.in_transaction()) {
        // The guards are prepared in front of the first BEGIN, outside any transaction: a
        // failure there cannot spoil one, and it costs no round trip of its own.
        if (!b.guards_prepared()) {
            if (!pq.PQsendPrepare(conn, "upi_guard_savepoint", "SAVEPOINT upi_s", 0, nullptr) ||
                !pq.PQsendPrepare(conn, "upi_guard_release", "RELEASE SAVEPOINT upi_s", 0, nullptr))
                return fail();
            prepares_guards_ = true;
            first_ = 3;
        }
        if (!pq.PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0)) return fail();
        guard_ = 1;
    } else {
        // A transaction opened by a plain BEGIN (a caller's savepoint, SET TRANSACTION, LOCK
        // TABLE) may come before any prepared guard: the texts then go as they are.
        bool sent = b.guards_prepared()
                        ? pq.PQsendQueryPrepared(conn, "upi_guard_savepoint", 0, nullptr, nullptr, nullptr, 0)
                        : pq.PQsendQueryParams(conn, "SAVEPOINT upi_s", 0, nullptr, nullptr, nullptr, nullptr, 0);
        if (!sent) return fail();
        guard_ = 2;
    }
    for (const auto &c : commands)
        if (!c(conn)) return fail();
    size_t n = first_ + commands.size();
    if (guard_ == 2) {
        bool sent = b.guards_prepared()
                        ? pq.PQsendQueryPrepared(conn, "upi_guard_release", 0, nullptr, nullptr, nullptr, 0)
                        : pq.PQsendQueryParams(conn, "RELEASE SAVEPOINT upi_s", 0, nullptr, nullptr, nullptr, nullptr, 0);
        if (!sent) return fail();
        ++n;
    }
    if (!pq.PQpipelineSync(conn)) return fail();
    if (guard_ == 1) b.set_in_transaction(true);
    results_.assign(n, nullptr);
    expected_ = n;
    current_ = 0;
    active_ = true;
    b.busy() = this;
    pq.PQflush(conn);
    return 0;
}

int Pipeline::collect(PgBackend &b, bool blocking, DbError &err, int prefix_chars) {
    PGconn *conn = b.conn();
    if (!active_) {
        if (outcome_ != 0) err = error_;
        return outcome_;
    }
    while (true) {
        if (!blocking) {
            if (!pq.PQconsumeInput(conn)) break;
            if (pq.PQisBusy(conn)) {
                if (b.cancel_wanted()) b.send_cancel();
                return 3123;
            }
        }
        PGresult *r = pq.PQgetResult(conn);
        if (r == nullptr) {
            // A lost connection answers no result at all, never the sync: without this check
            // the loop would wait for it forever.
            if (pq.PQstatus(conn) == CONNECTION_BAD) break;
            ++current_;
            continue;
        }
        if (pq.PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            pq.PQclear(r);
            break;
        }
        if (current_ < expected_ && results_[current_] == nullptr) results_[current_] = r;
        else pq.PQclear(r);
    }
    pq.PQexitPipelineMode(conn);
    active_ = false;
    if (b.busy() == this) b.pipeline_ended();
    // A prepared statement outlives the transaction that made it, even one that then failed.
    if (prepares_guards_ && results_.size() >= 2 && results_[0] != nullptr && results_[1] != nullptr &&
        pq.PQresultStatus(results_[0]) == PGRES_COMMAND_OK && pq.PQresultStatus(results_[1]) == PGRES_COMMAND_OK)
        b.set_guards_prepared();
    for (size_t i = 0; i < results_.size(); ++i) {
        ExecStatusType st = results_[i] != nullptr ? pq.PQresultStatus(results_[i]) : PGRES_FATAL_ERROR;
        if (st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE || st == PGRES_NONFATAL_ERROR) {
            error_from_result(results_[i], conn, err, i >= first_ ? prefix_chars : 0);
            if (i >= first_ && i < expected_ - (guard_ == 2 ? 1 : 0)) failed_ = i - first_;
            DbError ignored;
            if (guard_ == 2) {
                b.simple("ROLLBACK TO SAVEPOINT upi_s; RELEASE SAVEPOINT upi_s", ignored);
            } else if (guard_ == 1) {
                b.simple("ROLLBACK", ignored);
                b.transaction_lost();
            }
            if (pq.PQstatus(conn) != CONNECTION_OK) err.code = 3114;
            outcome_ = err.code;
            error_ = err;
            return err.code;
        }
    }
    return 0;
}

int set_lock_timeout(PGconn *c) {
    return pq.PQsendQueryParams(c, "SET LOCAL lock_timeout = 1", 0, nullptr, nullptr, nullptr, nullptr, 0);
}
int reset_lock_timeout(PGconn *c) {
    return pq.PQsendQueryParams(c, "SET LOCAL lock_timeout TO DEFAULT", 0, nullptr, nullptr, nullptr, nullptr, 0);
}

class PgStatement : public Statement {
public:
    PgStatement(PgBackend &b, std::string name, const Rewritten &rw)
        : b_(b), name_(std::move(name)), sql_(rw.sql), for_update_(rw.for_update), nowait_(rw.nowait),
          call_(rw.call_block != 0), kind_query_(rw.kind == StatementKind::query),
          returns_address_(rw.writes_row != 0) {}
    ~PgStatement() override {
        stop_stream();
        DbError ignored;
        if (b_.busy() == &pipe_) pipe_.collect(b_, true, ignored, 0);
        pipe_.clear();
        pq.PQclear(rows_);
        // Only what exists is dropped: a failing command would spoil an open transaction.
        std::string sql;
        if (prepared_) sql = "DEALLOCATE " + name_;
        if (!portal_.empty() && b_.cursor_alive(portal_)) sql += (sql.empty() ? "CLOSE " : "; CLOSE ") + portal_;
        b_.cursor_closed(portal_);
        if (!sql.empty() && pq.PQstatus(b_.conn()) == CONNECTION_OK) b_.simple(sql.c_str(), ignored);
    }

    int prepare(int params, DbError &err) {
        nparams_ = params;
        const int r = prepare_typed(nullptr, err);
        // The server types a placeholder by where it stands; one it cannot type there (both
        // operands of a + b) gets the type of the first value bound to it, as the call
        // interface's binds carry their types only at execute. So does one the server typed
        // as a text only for want of another type, which then fits no operator (the elements
        // of a list of values compared, ARRAY[$1, NULL]), and one it typed differently where it
        // stands twice (a column's value and an operand of 'v' || $1).
        if (r != 0 && nparams_ > 0 &&
            (failed_state_ == "42725" || failed_state_ == "42P18" || failed_state_ == "42883" ||
             failed_state_ == "42P08")) {
            deferred_ = true;
            query_ = kind_query_;
            err = DbError{};
            return 0;
        }
        return r;
    }

    // Prepares the text with the placeholders' types (null: the server's choice) and takes its
    // columns. A statement that writes one row asks for the row's address as well; where the
    // server cannot give it (a view has no ctid column, a rule no RETURNING) the text is
    // prepared as it stands.
    int prepare_typed(const Oid *param_types, DbError &err) {
        const int r = prepare_text(param_types, err);
        if (r == 0 || !returns_address_ || (failed_state_ != "42703" && failed_state_ != "0A000") ||
            pq.PQstatus(b_.conn()) != CONNECTION_OK)
            return r;
        returns_address_ = false;
        err = DbError{};
        return prepare_text(param_types, err);
    }

    int prepare_text(const Oid *param_types, DbError &err) {
        // After a line break, so that a comment closing the text cannot swallow it.
        const std::string text = returns_address_ ? sql_ + "\nRETURNING ctid" : sql_;
        columns_.clear();
        types_.clear();
        forms_.clear();
        widths_.clear();
        failed_state_.clear();
        // Preparing a FOR UPDATE query already takes its table lock: NOWAIT holds here too.
        std::vector<std::function<int(PGconn *)>> cmds;
        if (for_update_ && nowait_) cmds.push_back(set_lock_timeout);
        cmds.push_back([&](PGconn *c) { return pq.PQsendPrepare(c, name_.c_str(), text.c_str(), nparams_, param_types); });
        cmds.push_back([&](PGconn *c) { return pq.PQsendDescribePrepared(c, name_.c_str()); });
        if (for_update_ && nowait_) cmds.push_back(reset_lock_timeout);
        if (int r = pipe_.send(b_, cmds, err)) return r;
        if (int r = pipe_.collect(b_, true, err, 0)) {
            const size_t at = pipe_.failed();
            const char *state = at != Pipeline::npos && pipe_.result(at) != nullptr
                                    ? pq.PQresultErrorField(pipe_.result(at), PG_DIAG_SQLSTATE)
                                    : nullptr;
            if (state != nullptr) failed_state_ = state;
            pipe_.clear();
            return r;
        }
        prepared_ = true;
        PGresult *d = pipe_.result(for_update_ && nowait_ ? 2 : 1);
        // The address is the interface's own column, not one the caller selected.
        const int fields = pq.PQnfields(d) - (returns_address_ ? 1 : 0);
        for (int i = 0; i < fields; ++i) {
            ColumnInfo c;
            std::string n = pq.PQfname(d, i);
            bool plain = true;
            for (char ch : n)
                if (!(std::islower(static_cast<unsigned char>(ch)) || std::isdigit(static_cast<unsigned char>(ch)) ||
                      ch == '_' || ch == '$' || ch == '#'))
                    plain = false;
            if (plain)
                for (char &ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            c.name = n;
            Oid type = pq.PQftype(d, i);
            int mod = pq.PQfmod(d, i);
            types_.push_back(type);
            switch (type) {
            case kInt2: case kInt4: case kInt8: case kOid:
                c.type = 2; c.size = 22; c.precision = type == kInt2 ? 5 : type == kInt8 ? 19 : 10; break;
            case kFloat4: case kFloat8: c.type = 2; c.size = 22; c.precision = 126; break;
            case kNumeric:
                c.type = 2; c.size = 22;
                if (mod >= 4) { c.precision = ((mod - 4) >> 16) & 0xFFFF; c.scale = (mod - 4) & 0xFFFF; }
                break;
            case kDate: case kTimestamp: case kTimestamptz: c.type = 12; c.size = 7; break;
            case kBpchar: c.type = 96; c.size = mod >= 4 ? mod - 4 : 1; break;
            case kVarchar: c.type = 1; c.size = mod >= 4 ? mod - 4 : 4000; break;
            case kTid: c.type = 11; c.size = 18; break;
            case kBytea: c.type = 23; c.size = 2000; break;
            default: c.type = 1; c.size = 4000; break;
            }
            Oid table = pq.PQftable(d, i);
            if ((type == kText || type == kBytea) && table != InvalidOid) {
                std::string dom = b_.domain_of(table, pq.PQftablecol(d, i));
                if (dom == "upi_long") { c.type = 8; c.size = 0; }
                else if (dom == "upi_long_raw") { c.type = 24; c.size = 0; }
            }
            columns_.push_back(c);
        }
        query_ = !columns_.empty();
        bytes_.resize(columns_.size());
        for (Oid t : types_)
            forms_.push_back(t == kInt8 ? Form::int8 : t == kInt4 ? Form::int4 : t == kFloat8 ? Form::float8
                             : t == kText || t == kVarchar || t == kBpchar ? Form::text : Form::other);
        for (Oid t : types_)
            widths_.push_back(t == kBool ? 1 : t == kInt2 ? 2 : t == kInt4 || t == kOid || t == kFloat4 || t == kDate ? 4
                              : t == kInt8 || t == kFloat8 || t == kTimestamp ? 8 : 0);
        fixed_row_ = 2;
        for (int w : widths_) fixed_row_ = w > 0 && fixed_row_ > 0 ? fixed_row_ + 4 + w : -1;
        binary_ = true;
        for (Oid t : types_)
            if (t != kInt2 && t != kInt4 && t != kInt8 && t != kOid && t != kBool && t != kFloat4 && t != kFloat8 &&
                t != kNumeric && t != kDate && t != kTimestamp && t != kBytea && t != kText && t != kVarchar &&
                t != kBpchar)
                binary_ = false;
        // A text ending in a semicolon cannot be wrapped in COPY ( ... ): it keeps to a cursor.
        size_t last = sql_.find_last_not_of(" \t\r\n");
        streams_ = query_ && !for_update_ && !call_ && nparams_ == 0 && binary_ && last != std::string::npos && sql_[last] != ';';
        plain_insert_ = !query_ && plain_insert_shape(sql_, shape_);
        pipe_.clear();
        return 0;
    }

    int describe(std::vector<ColumnInfo> &out, DbError &) override {
        out = columns_;
        return 0;
    }

    std::vector<int> returned_arguments() const override { return returned_; }
    void set_returned_arguments(std::vector<int> r) { returned_ = std::move(r); }
    bool written_row(int64_t &out) const override {
        out = address_;
        return address_ > 0;
    }
    size_t column_count() const { return columns_.size(); }

    int execute(const std::vector<Value> &params, int64_t *rows_changed, DbError &err) override {
        *rows_changed = 0;
        if (pending_ != Pending::execute) {
            address_ = 0;
            stop_stream();
            if (streams_ && !b_.nonblocking()) return execute_stream(err);
            drop_prefetch();
            pq.PQclear(rows_);
            rows_ = nullptr;
            row_ = -1;
            eof_ = false;
            // A CALL cannot be a cursor's query; a call block's one row comes with its answer.
            cursor_mode_ = query_ && !for_update_ && !call_;
            set_params(params);
            if (deferred_)
                if (int r = prepare_for_values(err)) return r;
            std::vector<std::function<int(PGconn *)>> cmds;
            prefix_ = 0;
            if (cursor_mode_) {
                if (!portal_.empty() && b_.cursor_alive(portal_)) {
                    close_sql_ = "CLOSE " + portal_;
                    cmds.push_back([&](PGconn *c) { return pq.PQsendQueryParams(c, close_sql_.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0); });
                }
                b_.cursor_closed(portal_);
                portal_ = b_.next_name("upi_c");
                std::string head = "DECLARE " + portal_ + " NO SCROLL CURSOR WITH HOLD FOR ";
                prefix_ = static_cast<int>(head.size());
                declare_sql_ = head + sql_;
                fetch_sql_ = "FETCH FORWARD " + std::to_string(kBatch) + " FROM " + portal_;
                cmds.push_back([&](PGconn *c) {
                    return pq.PQsendQueryParams(c, declare_sql_.c_str(), nparams_, types_of_params_.data(), values_.data(),
                                             lengths_.data(), formats_.data(), 0);
                });
                cmds.push_back([&](PGconn *c) { return send_fetch(c); });
            } else {
                // NOWAIT covers the row locks only; the table lock that FOR UPDATE also takes
                // must not wait either.
                if (nowait_) cmds.push_back(set_lock_timeout);
                cmds.push_back([&](PGconn *c) {
                    return pq.PQsendQueryPrepared(c, name_.c_str(), nparams_, values_.data(), lengths_.data(), formats_.data(), 0);
                });
                if (nowait_) cmds.push_back(reset_lock_timeout);
            }
            main_ = cmds.size() - (nowait_ && !cursor_mode_ ? 2 : 1);
            if (int r = pipe_.send(b_, cmds, err)) return r;
            pending_ = Pending::execute;
        }
        int r = pipe_.collect(b_, !b_.nonblocking(), err, cursor_mode_ ? prefix_ : 0);
        if (r == 3123) return r;
        pending_ = Pending::none;
        if (r != 0) {
            pipe_.clear();
            return r;
        }
        if (cursor_mode_) b_.cursor_declared(portal_);
        rows_ = pipe_.take(main_);
        rows_binary_ = cursor_mode_ && binary_;
        pipe_.clear();
        if (cursor_mode_) {
            eof_ = pq.PQntuples(rows_) < kBatch;
            prefetch();
        } else if (!query_) {
            *rows_changed = std::strtoll(pq.PQcmdTuples(rows_), nullptr, 10);
            take_address(rows_);
        } else {
            eof_ = true;
        }
        return 0;
    }

    // The rows travel in one pipeline inside one savepoint. When row k fails the savepoint
    // takes the whole batch back; rows 0..k-1 are then sent again, again in one pipeline, so
    // that the outcome is the one of running the rows one by one and stopping at row k.
    int execute_many(const std::vector<std::vector<Value>> &rows, int64_t *rows_changed, DbError &err) override {
        *rows_changed = 0;
        if (query_ || nowait_ || deferred_) return Statement::execute_many(rows, rows_changed, err);
        if (pending_ != Pending::batch) address_ = 0;
        if (pending_ != Pending::batch && plain_insert_ && rows.size() > 1 && !b_.nonblocking()) {
            const int r = copy_in(rows, rows_changed, err);
            if (r >= 0) return r;
        }
        if (pending_ != Pending::batch) {
            stop_stream();
            drop_prefetch();
            pq.PQclear(rows_);
            rows_ = nullptr;
            row_ = -1;
            eof_ = true;
            cursor_mode_ = false;
            batch_ = &rows;
            batch_failed_ = Pipeline::npos;
            if (int r = send_batch(rows.size(), err)) return r;
            pending_ = Pending::batch;
        }
        batch_ = &rows;
        while (true) {
            int r = pipe_.collect(b_, !b_.nonblocking(), err, 0);
            if (r == 3123) return r;
            if (r != 0 && batch_failed_ == Pipeline::npos && pipe_.failed() != Pipeline::npos &&
                pq.PQstatus(b_.conn()) == CONNECTION_OK) {
                batch_failed_ = pipe_.failed();
                batch_error_ = err;
                pipe_.clear();
                if (batch_failed_ > 0) {
                    if (int s = send_batch(batch_failed_, err)) r = s;
                    else continue;
                }
            }
            pending_ = Pending::none;
            if (r != 0 && batch_failed_ == Pipeline::npos) {
                pipe_.clear();
                return r;
            }
            if (r == 0)
                for (size_t i = 0; i < batch_sent_; ++i) {
                    *rows_changed += std::strtoll(pq.PQcmdTuples(pipe_.result(i)), nullptr, 10);
                    take_address(pipe_.result(i));
                }
            pipe_.clear();
            if (r != 0) return r;
            if (batch_failed_ != Pipeline::npos) {
                err = batch_error_;
                return err.code;
            }
            return 0;
        }
    }

    int next(DbError &err) override {
        if (stream_) return next_streamed(err);
        if (rows_ != nullptr && row_ + 1 < pq.PQntuples(rows_)) {
            // Take in what the server sends for the prefetched batch as it comes, so that
            // it never waits for room in the socket.
            if (++row_ % 256 == 0 && pending_ == Pending::fetch) pq.PQconsumeInput(b_.conn());
            return 0;
        }
        if (pending_ == Pending::none) {
            if (eof_ || !cursor_mode_) return 1403;
            if (!b_.cursor_alive(portal_)) {
                err.code = 1002;
                err.message = "fetch out of sequence: the transaction that opened the cursor was rolled back";
                return err.code;
            }
            std::vector<std::function<int(PGconn *)>> cmds = {[&](PGconn *c) { return send_fetch(c); }};
            if (int r = pipe_.send(b_, cmds, err)) return r;
            pending_ = Pending::fetch;
        }
        int r = pipe_.collect(b_, !b_.nonblocking(), err, 0);
        if (r == 3123) return r;
        pending_ = Pending::none;
        pq.PQclear(rows_);
        rows_ = nullptr;
        row_ = -1;
        if (r != 0) {
            pipe_.clear();
            eof_ = true;
            return r;
        }
        rows_ = pipe_.take(0);
        rows_binary_ = binary_;
        pipe_.clear();
        eof_ = pq.PQntuples(rows_) < kBatch;
        if (pq.PQntuples(rows_) == 0) return 1403;
        row_ = 0;
        prefetch();
        return 0;
    }

    void cells(Cell *out, int n) override {
        if (!stream_ || row_message_ == nullptr) return Statement::cells(out, n);
        split_if_stale();
        streamed_cells(out, n);
    }

    int next_row(Cell *out, int n, DbError &err) override {
        if (!stream_) return Statement::next_row(out, n, err);
        int r = next_streamed(err);
        if (r == 0) streamed_cells(out, n);
        return r;
    }

    // A streamed row is walked once: each field checked as split_copy_row checks it and written
    // into its define or made a cell as it is met. cell() splits the row again when it is
    // asked for, as few callers do.
    int next_row_into(Cell *out, int n, const DirectDefine *direct, int row, uint8_t *taken, int &count,
                      DbError &err) override {
        if (!stream_) return Statement::next_row_into(out, n, direct, row, taken, count, err);
        count = 0;
        while (true) {
            char *message = nullptr;
            int length = 0;
            if (int r = next_message(message, length, err)) return r;
            CopyMessage k;
            if (first_message_) {
                k = split_copy_row(message, static_cast<size_t>(length), true, widths_, fields_);
                first_message_ = false;
                if (k == CopyMessage::row) streamed_cells(out, n);
            } else {
                k = deliver_copy_row(message, static_cast<size_t>(length), out, n, direct, row, taken, count);
                fields_stale_ = true;
            }
            if (k == CopyMessage::row) {
                row_message_ = message;
                row_length_ = length;
                return 0;
            }
            pq.PQfreemem(message);
            if (k == CopyMessage::bad) return bad_row(err);
        }
    }

    Cell cell(int i) override {
        if (stream_) {
            split_if_stale();
            const CopyField &f = fields_[static_cast<size_t>(i)];
            Cell c;
            if (row_message_ != nullptr && f.n >= 0) binary_cell(i, f.p, static_cast<size_t>(f.n), c);
            return c;
        }
        Cell c;
        if (rows_ == nullptr || row_ < 0) return c;
        // libpq ends every value with a NUL and gives "" for a null: only an empty value
        // needs the null test, and only bytea needs the length (text holds no NUL).
        const char *v = pq.PQgetvalue(rows_, row_, i);
        if (*v == '\0' && pq.PQgetisnull(rows_, row_, i)) return c;
        size_t n = types_[i] == kBytea || types_[i] == kNumeric ? static_cast<size_t>(pq.PQgetlength(rows_, row_, i))
                                                                : std::strlen(v);
        if (rows_binary_) {
            binary_cell(i, v, n, c);
            return c;
        }
        switch (types_[i]) {
        case kInt2: case kInt4: case kInt8: case kOid: {
            int64_t x = 0;
            bool neg = *v == '-';
            for (const char *p = neg ? v + 1 : v; *p != '\0'; ++p) x = x * 10 + (*p - '0');
            c.kind = Cell::integer;
            c.i = neg ? -x : x;
            return c;
        }
        case kFloat4: case kFloat8:
            c.kind = Cell::real;
            c.d = std::strtod(v, nullptr);
            return c;
        case kBytea: {
            std::string &b = bytes_[i];
            b.clear();
            if (n >= 2 && v[0] == '\\' && v[1] == 'x') {
                auto hex = [](char h) { return h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10; };
                for (size_t k = 2; k + 1 < n; k += 2) b += static_cast<char>(hex(v[k]) << 4 | hex(v[k + 1]));
            }
            c.kind = Cell::blob;
            c.p = b.data();
            c.n = b.size();
            return c;
        }
        case kBool:
            c.kind = Cell::integer;
            c.i = *v == 't';
            return c;
        default:
            c.kind = Cell::text;
            c.p = v;
            c.n = n;
            return c;
        }
    }

    // A row delivered straight into its defines has not had its fields split: split them
    // now for the few callers that ask for its cells.
    void split_if_stale() {
        if (fields_stale_ && row_message_ != nullptr) {
            split_copy_row(row_message_, static_cast<size_t>(row_length_), false, widths_, fields_);
            fields_stale_ = false;
        }
    }

    // The cells of the streamed row that row_message_ holds.
    void streamed_cells(Cell *out, int n) {
        for (int i = 0; i < n; ++i) {
            const CopyField &f = fields_[static_cast<size_t>(i)];
            if (f.n >= 0) binary_cell(i, f.p, static_cast<size_t>(f.n), out[i]);
            else out[i].kind = Cell::null;
        }
    }

    // Reads the rest of the stream into memory, so that the connection is free for others.
    void drain() {
        while (stream_open_) {
            char *message = nullptr;
            int length = pq.PQgetCopyData(b_.conn(), &message, 0);
            if (length > 0) {
                drained_.emplace_back(message, length);
                continue;
            }
            DbError e;
            if (int r = finish_stream(e)) {
                stream_rc_ = r;
                stream_error_ = e;
            }
        }
    }

private:
    enum class Pending { none, execute, fetch, batch };

    // Starts the stream inside the transaction (opening it, or behind the savepoint guard)
    // and reads its first row ahead, so that a query failing at once fails here, as a
    // cursor's first batch would.
    int execute_stream(DbError &err) {
        drop_prefetch();
        pq.PQclear(rows_);
        rows_ = nullptr;
        row_ = -1;
        eof_ = false;
        cursor_mode_ = false;
        b_.free_connection();
        PGconn *conn = b_.conn();
        const bool opens = !b_.in_transaction();
        const std::string head = opens ? "BEGIN; " : "SAVEPOINT upi_s; ";
        // The closing parenthesis on a line of its own: the text may end in a line comment.
        std::string sql = head + "COPY (" + sql_ + "\n) TO STDOUT (FORMAT binary)";
        if (!opens) sql += "; RELEASE SAVEPOINT upi_s";
        stream_prefix_ = static_cast<int>(head.size()) + 6;
        if (!pq.PQsendQuery(conn, sql.c_str())) {
            err.code = 3114;
            err.message = pq.PQerrorMessage(conn);
            while (!err.message.empty() && err.message.back() == '\n') err.message.pop_back();
            return err.code;
        }
        if (opens) b_.set_in_transaction(true);
        stream_guard_ = opens ? 1 : 2;
        stream_ = stream_open_ = true;
        first_message_ = true;
        b_.streaming() = this;
        portal_ = b_.next_name("upi_k");
        b_.cursor_declared(portal_);
        while (PGresult *r = pq.PQgetResult(conn)) {
            ExecStatusType st = pq.PQresultStatus(r);
            if (st == PGRES_COPY_OUT) {
                pq.PQclear(r);
                char *message = nullptr;
                int length = 0;
                int rc = read_message(message, length, err);
                if (rc == 0) drained_.emplace_front(message, length);
                return rc == 1403 ? 0 : rc;
            }
            if (st != PGRES_COMMAND_OK) {
                error_from_result(r, conn, err, stream_prefix_);
                pq.PQclear(r);
                break;
            }
            pq.PQclear(r);
        }
        // The failure (or the result that is missing) is the last thing read; finish the
        // exchange and answer it.
        int rc = finish_stream(err);
        if (rc == 0) {
            err.code = rc = 3114;
            err.message = "the server did not start sending rows";
        }
        return rc;
    }

    // The next message of the stream: one read ahead, else from the server. 0 with the
    // message (libpq's memory, to be freed), 1403 at the end, 3123 while waiting, or the
    // failure that ended the stream.
    int read_message(char *&message, int &length, DbError &err) {
        if (!drained_.empty()) {
            message = drained_.front().first;
            length = drained_.front().second;
            drained_.pop_front();
            return 0;
        }
        if (stream_open_) {
            PGconn *conn = b_.conn();
            length = pq.PQgetCopyData(conn, &message, b_.nonblocking() ? 1 : 0);
            if (length == 0 && pq.PQconsumeInput(conn)) length = pq.PQgetCopyData(conn, &message, 1);
            if (length > 0) return 0;
            if (length == 0) return 3123;
            if (int r = finish_stream(err)) return r;
            return 1403;
        }
        if (stream_rc_ != 0) {
            err = stream_error_;
            int r = stream_rc_;
            stream_rc_ = 0;
            return r;
        }
        return 1403;
    }

    // The stream's next message, the current row's let go: as read_message answers.
    int next_message(char *&message, int &length, DbError &err) {
        if (row_message_ != nullptr) {
            pq.PQfreemem(row_message_);
            row_message_ = nullptr;
        }
        fields_stale_ = false;
        // Rows read ahead belong to a cursor of their transaction: gone after its rollback.
        if (!drained_.empty() && !b_.cursor_alive(portal_)) {
            stop_stream();
            err.code = 1002;
            err.message = "fetch out of sequence: the transaction that opened the cursor was rolled back";
            return err.code;
        }
        return read_message(message, length, err);
    }

    int bad_row(DbError &err) {
        stop_stream();
        err.code = 600;
        err.message = "the server sent a row in a form the interface does not read";
        return err.code;
    }

    int next_streamed(DbError &err) {
        while (true) {
            char *message = nullptr;
            int length = 0;
            if (int r = next_message(message, length, err)) return r;
            if (!first_message_ && length == fixed_row_ && whole_fixed_row(message)) {
                row_message_ = message;
                return 0;
            }
            CopyMessage k = split_copy_row(message, static_cast<size_t>(length), first_message_, widths_, fields_);
            first_message_ = false;
            if (k == CopyMessage::row) {
                row_message_ = message;
                return 0;
            }
            pq.PQfreemem(message);
            if (k == CopyMessage::bad) return bad_row(err);
        }
    }

    // A message after the first, walked as split_copy_row walks it (the same shape found bad),
    // each field's value put where next_row_into says as soon as its length is checked: into
    // its define when the define takes the value as it is, else into its cell. A message
    // found bad part way leaves the fields before it in this row's slots, a row the fetch
    // does not count.
    CopyMessage deliver_copy_row(const char *message, size_t length, Cell *out, int n, const DirectDefine *direct,
                                 int row, uint8_t *taken, int &count) {
        const auto *p = reinterpret_cast<const unsigned char *>(message);
        const size_t columns = widths_.size();
        const size_t cells = static_cast<size_t>(n) < columns ? static_cast<size_t>(n) : columns;
        const Form *form = forms_.data();
        int took = 0;
        const CopyMessage k =
            walk_copy_row(p, p + length, widths_.data(), columns, [&](size_t i, const char *v, int32_t w) {
                if (i >= cells) return;
                if (w < 0) {
                    out[i].kind = Cell::null;
                    taken[i] = 0;
                    return;
                }
                const DirectDefine &d = direct[i];
                bool put = true;
                // The column's binary form and the define's kind together; the values read as
                // binary_cell reads them.
                switch (static_cast<unsigned>(form[i]) << 2 | d.kind) {
                case static_cast<unsigned>(Form::int8) << 2 | DirectDefine::integer8:
                    d.put_integer(row, int8_value(v));
                    break;
                case static_cast<unsigned>(Form::int4) << 2 | DirectDefine::integer8:
                    d.put_integer(row, int4_value(v));
                    break;
                case static_cast<unsigned>(Form::float8) << 2 | DirectDefine::real8:
                    d.put_real(row, float8_value(v));
                    break;
                case static_cast<unsigned>(Form::text) << 2 | DirectDefine::text:
                    put = d.put_text(row, v, static_cast<size_t>(w));
                    break;
                default: put = false; break;
                }
                taken[i] = put;
                if (put) ++took;
                else binary_cell(static_cast<int>(i), v, static_cast<size_t>(w), out[i]);
            });
        if (k == CopyMessage::row) count = took;
        return k;
    }

    // A message of fixed_row_ bytes holding every column at its width, none of them null, as
    // most rows of fixed-width columns are: its fields found in one pass. Any other shape is
    // left to split_copy_row, which reads it the same way or finds it bad.
    bool whole_fixed_row(const char *message) {
        const auto *p = reinterpret_cast<const unsigned char *>(message);
        const size_t n = widths_.size();
        if ((static_cast<size_t>(p[0]) << 8 | p[1]) != n) return false;
        if (fields_.size() != n) fields_.resize(n);
        size_t at = 2;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t w = static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
                               static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3];
            if (w != static_cast<uint32_t>(widths_[i])) return false;
            fields_[i].p = message + at + 4;
            fields_[i].n = static_cast<int32_t>(w);
            at += 4 + w;
        }
        return true;
    }

    // Reads the results that follow the stream's rows; on failure takes the guard back.
    int finish_stream(DbError &err) {
        PGconn *conn = b_.conn();
        stream_open_ = false;
        if (b_.streaming() == this) b_.streaming() = nullptr;
        int rc = 0;
        while (PGresult *r = pq.PQgetResult(conn)) {
            ExecStatusType st = pq.PQresultStatus(r);
            if (rc == 0 && (st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE || st == PGRES_NONFATAL_ERROR)) {
                error_from_result(r, conn, err, stream_prefix_);
                rc = err.code;
            }
            pq.PQclear(r);
            if (st == PGRES_COPY_OUT) {
                char *message = nullptr;
                while (pq.PQgetCopyData(conn, &message, 0) > 0) pq.PQfreemem(message);
            }
        }
        if (rc == 0 && err.code != 0) rc = err.code;
        if (rc != 0) {
            DbError ignored;
            if (stream_guard_ == 2) {
                b_.simple("ROLLBACK TO SAVEPOINT upi_s; RELEASE SAVEPOINT upi_s", ignored);
            } else {
                b_.simple("ROLLBACK", ignored);
                b_.transaction_lost();
            }
            b_.cursor_closed(portal_);
            if (pq.PQstatus(conn) != CONNECTION_OK) rc = err.code = 3114;
        }
        return rc;
    }

    // Ends this execution's stream. A COPY still sending is broken off: its rows are not
    // wanted, and reading them all could take long.
    void stop_stream() {
        if (stream_open_) {
            b_.send_cancel();
            char *message = nullptr;
            while (pq.PQgetCopyData(b_.conn(), &message, 0) > 0) pq.PQfreemem(message);
            DbError ignored;
            finish_stream(ignored);
        }
        for (auto &m : drained_) pq.PQfreemem(m.first);
        drained_.clear();
        if (row_message_ != nullptr) pq.PQfreemem(row_message_);
        row_message_ = nullptr;
        stream_rc_ = 0;
        if (stream_) b_.cursor_closed(portal_);
        stream_ = false;
    }

    // The rows of an array execute of a plain INSERT ... VALUES in COPYs of one exchange
    // behind the savepoint guard: each row's fields are the texts that the INSERT would have
    // sent as its parameters (or holds as literals), so that the table's input functions, defaults,
    // constraints and reference checks see the same values as from the INSERTs, at a small
    // part of their cost. The COPY is used only into a plain table without rules, row
    // security or triggers of its own, whose columns take the values as the INSERT would give
    // them (a number literal only into a number column, a masked date only into a date or
    // timestamp column, no blob values). False, with nothing changed, when the COPY is not for
    // these rows or fails: the rows then go as INSERTs, which report the failing row. A COPY
    // that a break cancelled is not sent again as INSERTs: 1013 (nothing applied).
    int copy_in(const std::vector<std::vector<Value>> &rows, int64_t *rows_changed, DbError &err) {
        stop_stream();
        drop_prefetch();
        static const Value kNull;
        auto value_of = [&](const std::vector<Value> &row, const InsertValue &v) -> const Value & {
            // A placeholder beyond the values given is sent as NULL.
            return v.param >= 1 && static_cast<size_t>(v.param) <= row.size() ? row[v.param - 1] : kNull;
        };
        // A blob has no text form: such rows keep to the INSERTs before anything is sent.
        for (const std::vector<Value> &row : rows)
            for (const InsertValue &v : shape_.values)
                if ((v.kind == InsertValue::bind || v.kind == InsertValue::masked_date) &&
                    value_of(row, v).kind == Value::blob)
                    return -1;
        DbError e;
        // The name goes to the server as a literal: one with a quote or a backslash keeps to
        // the INSERTs.
        if (shape_.table.find_first_of("'\\") != std::string::npos || b_.begin(e) != 0) return -1;
        // The server holds a reference to the table's descriptor for each row a COPY keeps back
        // for its next write; past 64 references it keeps them in a table hashed by the
        // descriptor's address, where they all lie in one run. Each row's reference check pins
        // the referenced table's descriptor and walks that run whenever its address hashes
        // into it, which depends only on where the session's memory happens to lie: up to a
        // fifth of the time in some sessions, nothing in others. COPYs of at most kCopyRows
        // rows keep the references out of the hashed table, with room for the few that the
        // reference check and the row triggers hold besides (four into a table with one
        // reference); every COPY more is an answer to wait for, so the rows are shared evenly
        // between as few COPYs as that allows.
        constexpr size_t kCopyRows = 58;
        const size_t copies = (rows.size() + kCopyRows - 1) / kCopyRows;
        const size_t copy_rows = (rows.size() + copies - 1) / copies;
        auto copy_text = [this, copies](const std::vector<std::string> &columns) {
            std::string one = "COPY " + shape_.table + " (";
            for (size_t i = 0; i < columns.size(); ++i) one += (i > 0 ? "," : "") + columns[i];
            one += ") FROM STDIN";
            std::string sql = one;
            for (size_t c = 1; c < copies; ++c) sql += "; " + one;
            return sql;
        };
        PGconn *conn = b_.conn();
        bool copying = false;
        // With the columns of the last batch the guard, the catalog question, the COPY and the
        // guard's release go to the server in one exchange: the COPY starts only when the
        // answer, read before any row is sent, is still the one it was written from, and a
        // failed COPY leaves the release unrun. A formatter's batches of a few hundred rows
        // otherwise waited for three answers each besides the rows' own.
        bool release_sent = false;
        if (!copy_columns_.empty()) {
            b_.free_connection();
            const std::string sql = "SAVEPOINT upi_s; " + columns_query() + "; " + copy_text(copy_columns_) +
                                    "; RELEASE SAVEPOINT upi_s";
            bool same = false;
            if (pq.PQsendQuery(conn, sql.c_str()) == 1) {
                while (PGresult *r = pq.PQgetResult(conn)) {
                    const ExecStatusType st = pq.PQresultStatus(r);
                    if (st == PGRES_TUPLES_OK) {
                        std::vector<std::string> now;
                        same = columns_from(r, now) && now == copy_columns_;
                    }
                    copying = st == PGRES_COPY_IN;
                    pq.PQclear(r);
                    if (copying) break;
                }
            }
            release_sent = copying;
            if (!same) {
                copy_columns_.clear();
                if (copying) {
                    pq.PQputCopyEnd(conn, "the table is not the one the COPY was written for");
                    while (PGresult *r = pq.PQgetResult(conn)) pq.PQclear(r);
                }
                b_.simple("ROLLBACK TO SAVEPOINT upi_s; RELEASE SAVEPOINT upi_s", e);
                return -1;
            }
        } else {
            std::vector<std::string> columns;
            if (!copy_columns(columns)) {
                b_.simple("ROLLBACK TO SAVEPOINT upi_s; RELEASE SAVEPOINT upi_s", e);
                return -1;
            }
            PGresult *r = pq.PQexec(conn, copy_text(columns).c_str());
            copying = pq.PQresultStatus(r) == PGRES_COPY_IN;
            pq.PQclear(r);
            if (copying) copy_columns_ = columns;
        }
        // The rows' text goes out in pieces as it is made: the server reads the first rows
        // while the client writes the rest, where waiting for the whole batch kept the two
        // working in turn.
        constexpr size_t kPiece = 8192;
        std::string data;
        data.reserve(kPiece + 1024);
        std::string text;
        // Each masked date's last text and its date: the rows of a batch often share a second.
        std::vector<std::pair<std::string, std::string>> dates(shape_.values.size());
        int64_t n = 0;
        bool cancelled = false, released = false, ended_here = false;
        DbError failure;
        bool ok = copying;
        // Reads the answers that follow a COPY's end up to the next COPY's start (true) or to
        // the end of the exchange.
        auto answers = [&]() {
            while (PGresult *res = pq.PQgetResult(conn)) {
                const ExecStatusType st = pq.PQresultStatus(res);
                if (st == PGRES_COPY_IN) {
                    pq.PQclear(res);
                    return true;
                }
                if (st == PGRES_COMMAND_OK) {
                    if (std::strncmp(pq.PQcmdStatus(res), "COPY", 4) == 0)
                        n += std::strtoll(pq.PQcmdTuples(res), nullptr, 10);
                    else
                        released = release_sent;
                } else {
                    ok = false;
                    // The server answers a COPY the client ended so as a cancelled one: that
                    // is no break.
                    const char *state = pq.PQresultErrorField(res, PG_DIAG_SQLSTATE);
                    if (state != nullptr && std::strcmp(state, "57014") == 0 && !ended_here) {
                        cancelled = true;
                        error_from_result(res, conn, failure, 0);
                    }
                }
                pq.PQclear(res);
            }
            return false;
        };
        bool in_copy = copying;
        for (size_t k = 0; ok && k < rows.size(); ++k) {
            const std::vector<Value> &row = rows[k];
            for (size_t i = 0; ok && i < shape_.values.size(); ++i) {
                if (i > 0) data += '\t';
                const InsertValue &v = shape_.values[i];
                const Value &p = value_of(row, v);
                switch (v.kind) {
                case InsertValue::null: data += "\\N"; break;
                case InsertValue::literal: case InsertValue::number: append_copy_text(data, v.text); break;
                case InsertValue::bind:
                    ok = append_copy_field(data, p);
                    break;
                case InsertValue::masked_date:
                    if (p.kind == Value::null) {
                        data += "\\N";
                        break;
                    }
                    text.clear();
                    ok = append_copy_field(text, p);
                    if (ok && text != dates[i].first) {
                        ok = masked_date_text(text, v.text, dates[i].second);
                        dates[i].first = text;
                    }
                    data += dates[i].second;
                    break;
                }
            }
            data += '\n';
            const bool copy_full = (k + 1) % copy_rows == 0 || k + 1 == rows.size();
            if (ok && (data.size() >= kPiece || copy_full)) {
                ok = pq.PQputCopyData(conn, data.data(), static_cast<int>(data.size())) == 1;
                data.clear();
            }
            if (ok && copy_full) {
                ok = pq.PQputCopyEnd(conn, nullptr) == 1;
                in_copy = !ok;
                // The next COPY starts once the server has taken this one's rows.
                if (ok && k + 1 < rows.size()) ok = in_copy = answers();
            }
        }
        // A value without its text form for COPY ends the COPY unapplied: the rows then go as
        // INSERTs, which say what is wrong with it.
        ended_here = in_copy;
        if (ended_here) pq.PQputCopyEnd(conn, "the rows could not be sent");
        answers();
        // Rows the release has kept are in: they are not sent again as INSERTs.
        if (ok && released) {
            *rows_changed = n;
            return 0;
        }
        if (!ok || static_cast<size_t>(n) != rows.size()) {
            b_.simple("ROLLBACK TO SAVEPOINT upi_s; RELEASE SAVEPOINT upi_s", e);
            if (cancelled) {
                err = failure;
                return err.code;
            }
            return -1;
        }
        if (b_.simple("RELEASE SAVEPOINT upi_s", e) != 0) return -1;
        *rows_changed = n;
        return 0;
    }

    // The catalog question of copy_in: the INSERT's table's columns with their types, whether
    // each is generated, and whether the table takes a COPY (a plain or partitioned table
    // without rules, row security or triggers of its own); `table` is the name as a literal or
    // the question's parameter.
    static std::string columns_question(const std::string &table) {
        return "SELECT a.attname, format_type(a.atttypid, NULL), a.attgenerated <> '' OR "
               "a.attidentity = 'a', c.relkind IN ('r', 'p') AND NOT c.relhasrules AND NOT c.relrowsecurity AND NOT "
               "EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal) "
               "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
               "WHERE c.oid = to_regclass(" + table + ") AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
    }
    // The question for this INSERT's table, as the connection's prepared statement once it has
    // one.
    std::string columns_query() {
        if (!b_.columns_question_prepared()) {
            // Inside the open transaction, behind a savepoint of its own: a refusal (a
            // statement of that name the session made itself) costs nothing but the question's
            // plan.
            PGresult *r = pq.PQexec(b_.conn(), ("SAVEPOINT upi_p; PREPARE upi_copy_columns(text) AS " +
                                                columns_question("$1") + "; RELEASE SAVEPOINT upi_p").c_str());
            b_.columns_question_prepared() = pq.PQresultStatus(r) == PGRES_COMMAND_OK;
            pq.PQclear(r);
            if (!b_.columns_question_prepared()) {
                DbError ignored;
                b_.simple("ROLLBACK TO SAVEPOINT upi_p; RELEASE SAVEPOINT upi_p", ignored);
            }
        }
        const std::string table = "'" + shape_.table + "'";
        return b_.columns_question_prepared() ? "EXECUTE upi_copy_columns(" + table + ")" : columns_question(table);
    }

    // The columns (quoted) that the INSERT fills, read from the answer to columns_query; false
    // when the table and their types do not allow the COPY.
    bool columns_from(PGresult *r, std::vector<std::string> &out) {
        out.clear();
        bool ok = pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) >= static_cast<int>(shape_.values.size()) &&
                  *pq.PQgetvalue(r, 0, 3) == 't';
        for (size_t i = 0; ok && i < shape_.values.size(); ++i) {
            int at = static_cast<int>(i);
            if (!shape_.columns.empty()) {
                // A name as written: unquoted names are folded to lower case.
                const std::string &w = shape_.columns[i];
                std::string name;
                if (w.front() == '"') {
                    for (size_t k = 1; k + 1 < w.size(); ++k) {
                        name += w[k];
                        if (w[k] == '"') ++k;
                    }
                } else {
                    for (char ch : w) name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                }
                at = -1;
                for (int k = 0; k < pq.PQntuples(r) && at < 0; ++k)
                    if (name == pq.PQgetvalue(r, k, 0)) at = k;
                if (at < 0) break;
            }
            const std::string type = pq.PQgetvalue(r, at, 1);
            const InsertValue::Kind kind = shape_.values[i].kind;
            if (*pq.PQgetvalue(r, at, 2) == 't') ok = false;
            if (kind == InsertValue::masked_date && type != "timestamp without time zone" &&
                type != "timestamp with time zone" && type != "date")
                ok = false;
            if (kind == InsertValue::number && type != "numeric" && type != "integer" && type != "bigint" &&
                type != "smallint" && type != "double precision" && type != "real")
                ok = false;
            std::string quoted = "\"";
            for (const char *p = pq.PQgetvalue(r, at, 0); *p != '\0'; ++p) {
                if (*p == '"') quoted += '"';
                quoted += *p;
            }
            out.push_back(quoted + "\"");
        }
        return ok && out.size() == shape_.values.size();
    }

    // Opens the savepoint guard of copy_in and reads, in the same exchange, the columns that
    // the COPY fills. False when the COPY is not for this table; the savepoint may then be open.
    bool copy_columns(std::vector<std::string> &out) {
        out.clear();
        b_.free_connection();
        PGresult *r = pq.PQexec(b_.conn(), ("SAVEPOINT upi_s; " + columns_query()).c_str());
        const bool ok = columns_from(r, out);
        pq.PQclear(r);
        return ok;
    }

    // Sends the first n rows of the batch as one pipeline.
    int send_batch(size_t n, DbError &err) {
        std::vector<std::function<int(PGconn *)>> cmds;
        cmds.reserve(n);
        for (size_t i = 0; i < n; ++i)
            cmds.push_back([this, i](PGconn *c) {
                set_params((*batch_)[i]);
                return pq.PQsendQueryPrepared(c, name_.c_str(), nparams_, values_.data(), lengths_.data(), formats_.data(), 0);
            });
        batch_sent_ = n;
        return pipe_.send(b_, cmds, err);
    }

    int send_fetch(PGconn *c) {
        return pq.PQsendQueryParams(c, fetch_sql_.c_str(), 0, nullptr, nullptr, nullptr, nullptr, binary_ ? 1 : 0);
    }

    // Asks for the next batch at once, so that the server produces it while the caller
    // works through this one.
    void prefetch() {
        if (eof_ || b_.nonblocking()) return;
        DbError ignored;
        std::vector<std::function<int(PGconn *)>> cmds = {[&](PGconn *c) { return send_fetch(c); }};
        if (pipe_.send(b_, cmds, ignored) == 0) pending_ = Pending::fetch;
    }

    void drop_prefetch() {
        if (pending_ == Pending::fetch) {
            DbError ignored;
            pipe_.collect(b_, true, ignored, 0);
            pipe_.clear();
        }
        pending_ = Pending::none;
    }

    // A value in the binary form of its type, written field by field into c: a whole Cell
    // built apart and copied in stalls every fetched value on the copy. The common forms are
    // written here, small enough to sit inline in the loop over a row; the others by
    // binary_value.
    void binary_cell(int i, const char *v, size_t n, Cell &c) {
        switch (forms_[static_cast<size_t>(i)]) {
        case Form::int8:
            c.kind = Cell::integer;
            c.i = int8_value(v);
            return;
        case Form::int4:
            c.kind = Cell::integer;
            c.i = int4_value(v);
            return;
        case Form::float8:
            c.kind = Cell::real;
            c.d = float8_value(v);
            return;
        case Form::text:
            c.kind = Cell::text;
            c.p = v;
            c.n = n;
            return;
        case Form::other: binary_value(i, v, n, c); return;
        }
    }
    // The fixed-width forms' values, big-endian on the wire.
    static int64_t int8_value(const char *v) {
        uint64_t x;
        std::memcpy(&x, v, 8);
        if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
        return static_cast<int64_t>(x);
    }
    static int64_t int4_value(const char *v) {
        uint32_t x;
        std::memcpy(&x, v, 4);
        if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap32(x);
        return static_cast<int32_t>(x);
    }
    static double float8_value(const char *v) {
        uint64_t x;
        std::memcpy(&x, v, 8);
        if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
        double d;
        std::memcpy(&d, &x, 8);
        return d;
    }

    // The other binary forms (only types in kBinaryTypes are fetched so).
    void binary_value(int i, const char *v, size_t n, Cell &c) {
        auto be = [&](size_t width) -> uint64_t {
            if (width == 8) {
                uint64_t x;
                std::memcpy(&x, v, 8);
                return __builtin_bswap64(x);
            }
            if (width == 4) {
                uint32_t x;
                std::memcpy(&x, v, 4);
                return __builtin_bswap32(x);
            }
            return static_cast<uint64_t>(static_cast<unsigned char>(v[0])) << 8 | static_cast<unsigned char>(v[1]);
        };
        switch (types_[i]) {
        case kInt2: c.kind = Cell::integer; c.i = static_cast<int16_t>(be(2)); return;
        case kInt4: c.kind = Cell::integer; c.i = static_cast<int32_t>(be(4)); return;
        case kOid: c.kind = Cell::integer; c.i = static_cast<uint32_t>(be(4)); return;
        case kBool: c.kind = Cell::integer; c.i = v[0] != 0; return;
        case kFloat4: {
            uint32_t x = static_cast<uint32_t>(be(4));
            float f;
            std::memcpy(&f, &x, 4);
            c.kind = Cell::real;
            c.d = f;
            return;
        }
        case kNumeric: numeric_text(v, n, bytes_[i]); return text_cell(i, c);
        case kDate: {
            DateTime dt = from_days(static_cast<int32_t>(be(4)));
            return datetime_cell(i, dt, c);
        }
        case kTimestamp: {
            int64_t us = static_cast<int64_t>(be(8));
            int64_t secs = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
            int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
            int64_t rest = secs - days * 86400;
            DateTime dt = from_days(static_cast<int32_t>(days));
            dt.hour = static_cast<int>(rest / 3600);
            dt.minute = static_cast<int>(rest / 60 % 60);
            dt.second = static_cast<int>(rest % 60);
            return datetime_cell(i, dt, c);
        }
        case kBytea: c.kind = Cell::blob; c.p = v; c.n = n; return;
        default: c.kind = Cell::text; c.p = v; c.n = n; return;
        }
    }

    // The column's text in bytes_[i] as the cell; the buffer keeps its room from row to row,
    // so that a converted value costs no allocation.
    void text_cell(int i, Cell &c) {
        c.kind = Cell::text;
        c.p = bytes_[i].data();
        c.n = bytes_[i].size();
    }

    // Days since 2000-01-01 as a civil date.
    static DateTime from_days(int32_t days) {
        int64_t z = static_cast<int64_t>(days) + 10957 + 719468;
        int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        int64_t doe = z - era * 146097;
        int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        int64_t mp = (5 * doy + 2) / 153;
        DateTime dt;
        dt.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        dt.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        dt.year = static_cast<int>(yoe + era * 400 + (dt.month <= 2 ? 1 : 0));
        return dt;
    }

    // A date or timestamp of the years 0 to 9999 as the seven bytes of the DATE form, which
    // the conversions read as they read the text the databases give ("YYYY-MM-DD HH:MM:SS"),
    // at a fraction of its cost; any other year as that text.
    void datetime_cell(int i, const DateTime &dt, Cell &c) {
        if (dt.year >= 0 && dt.year <= 9999) {
            unsigned char form[7];
            date_to_bytes(dt, form);
            bytes_[i].assign(reinterpret_cast<const char *>(form), sizeof form);
            c.kind = Cell::blob;
            c.p = bytes_[i].data();
            c.n = bytes_[i].size();
            return;
        }
        bytes_[i] = iso_datetime(dt);
        text_cell(i, c);
    }

    // Decimal text of a numeric in binary form: digit count, weight, sign, display scale and
    // base-10000 digits, all big-endian 16-bit.
    static void numeric_text(const char *v, size_t n, std::string &out) {
        auto u16 = [&](size_t at) { return at + 1 < n ? static_cast<unsigned>(static_cast<unsigned char>(v[at]) << 8 | static_cast<unsigned char>(v[at + 1])) : 0u; };
        int ndigits = static_cast<int16_t>(u16(0));
        int weight = static_cast<int16_t>(u16(2));
        unsigned sign = u16(4);
        int dscale = static_cast<int16_t>(u16(6));
        if (sign == 0xC000) {
            out.assign("NaN");
            return;
        }
        // Every value of a fetched numeric column comes through here: digits are written by
        // hand straight into the column's buffer, which keeps its room from value to value.
        const size_t groups = static_cast<size_t>(weight >= 0 ? weight + 1 : 0);
        out.resize(2 + 5 * groups + 1 + static_cast<size_t>(dscale > 0 ? dscale : 0) + 5);
        char *const start = out.data();
        char *at = start;
        // A base-10000 digit, padded to four places when asked (a damaged one above 9999 takes
        // all its digits).
        auto put = [&at](unsigned d, bool pad) {
            if (d > 9999 || !pad) {
                at = std::to_chars(at, at + 5, d).ptr;
                return;
            }
            at[0] = static_cast<char>('0' + d / 1000);
            at[1] = static_cast<char>('0' + d / 100 % 10);
            at[2] = static_cast<char>('0' + d / 10 % 10);
            at[3] = static_cast<char>('0' + d % 10);
            at += 4;
        };
        if (sign == 0x4000) *at++ = '-';
        char *const integer = at;
        for (int k = 0; k <= weight; ++k) {
            unsigned d = k < ndigits ? u16(8 + 2 * static_cast<size_t>(k)) : 0;
            if (!(at == integer && d == 0)) put(d, at != integer);
        }
        if (at == integer) *at++ = '0';
        if (dscale > 0) {
            *at++ = '.';
            char *const point = at;
            // put() moves at, four digits a group
            int k = weight + 1;
            while (at - point < dscale) {
                unsigned d = k >= 0 && k < ndigits ? u16(8 + 2 * static_cast<size_t>(k)) : 0;
                put(d, true);
                ++k;
            }
            at = point + dscale;
        }
        out.resize(static_cast<size_t>(at - start));
    }

    // The address "(block,row)" of the last row a result of the statement wrote.
    void take_address(PGresult *r) {
        const int n = returns_address_ && r != nullptr ? pq.PQntuples(r) : 0;
        if (n == 0) return;
        unsigned long block = 0, row = 0;
        if (std::sscanf(pq.PQgetvalue(r, n - 1, pq.PQnfields(r) - 1), "(%lu,%lu)", &block, &row) == 2 &&
            block <= 0xFFFFFFFFul && row > 0 && row <= 0xFFFFul)
            address_ = static_cast<int64_t>((static_cast<uint64_t>(block) << 16) | row);
    }

    // A statement whose placeholders the server could not type is prepared again whenever the
    // values' types differ from those it was prepared with: a number is NUMERIC, a text TEXT,
    // a null what it was before or else NUMERIC (the server fails to type the placeholders of
    // arithmetic alone), a date TIMESTAMP (the server cannot choose among to_char's forms for it).
    int prepare_for_values(DbError &err) {
        std::vector<Oid> wanted(types_of_params_);
        for (size_t i = 0; i < wanted.size(); ++i)
            if (wanted[i] != 0) continue;
            else if (kinds_[i] == Value::integer || kinds_[i] == Value::real || kinds_[i] == Value::number) wanted[i] = kNumeric;
            else if (kinds_[i] == Value::text) wanted[i] = kText;
            else if (kinds_[i] == Value::date) wanted[i] = kTimestamp;
            else if (kinds_[i] == Value::null) wanted[i] = i < prepared_types_.size() && prepared_types_[i] != 0 ? prepared_types_[i] : kNumeric;
        types_of_params_ = wanted;
        if (prepared_ && wanted == prepared_types_) return 0;
        if (prepared_) {
            const std::string sql = "DEALLOCATE " + name_;
            if (int r = b_.simple(sql.c_str(), err)) return r;
            prepared_ = false;
        }
        prepared_types_ = wanted;
        return prepare_typed(wanted.data(), err);
    }

    void set_params(const std::vector<Value> &params) {
        kinds_.assign(static_cast<size_t>(nparams_), Value::null);
        texts_.assign(static_cast<size_t>(nparams_), std::string());
        values_.assign(static_cast<size_t>(nparams_), nullptr);
        lengths_.assign(static_cast<size_t>(nparams_), 0);
        formats_.assign(static_cast<size_t>(nparams_), 0);
        types_of_params_.assign(static_cast<size_t>(nparams_), 0);
        for (int i = 0; i < nparams_ && static_cast<size_t>(i) < params.size(); ++i) {
            const Value &v = params[i];
            std::string &t = texts_[i];
            kinds_[i] = v.kind;
            switch (v.kind) {
            case Value::null: continue;
            case Value::integer: t = std::to_string(v.i); break;
            case Value::real: {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.17g", v.d);
                t = buf;
                break;
            }
            case Value::blob:
                t = v.s;
                formats_[i] = 1;
                types_of_params_[i] = kBytea;
                break;
            default: t = v.s; break;
            }
            values_[i] = t.data();
            lengths_[i] = static_cast<int>(t.size());
        }
    }

    PgBackend &b_;
    std::string name_, sql_;
    bool for_update_, nowait_;
    bool call_;                  // a call block (see Rewritten::call_block)
    bool kind_query_;            // the rewriter took the text for a query
    bool returns_address_;       // prepared with RETURNING ctid (Rewritten::writes_row)
    int64_t address_ = 0;        // the address of the row the last execute wrote, block * 65536 + row (0: none)
    bool deferred_ = false;      // prepared at execute with its values' types (prepare_for_values)
    std::string failed_state_;   // the SQLSTATE of the last failed prepare
    std::vector<Oid> prepared_types_;
    std::vector<Value::Kind> kinds_;
    std::vector<int> returned_;  // a CALL's result columns: the argument each gives back
    bool prepared_ = false;
    bool query_ = false;
    bool cursor_mode_ = false;
    bool eof_ = false;
    int nparams_ = 0;
    int prefix_ = 0;
    size_t main_ = 0;
    std::vector<ColumnInfo> columns_;
    std::vector<Oid> types_;
    Pipeline pipe_;
    PGresult *rows_ = nullptr;
    int row_ = -1;
    std::string portal_, declare_sql_, fetch_sql_, close_sql_;
    std::vector<std::string> bytes_;  // per column: converted or decoded values
    bool binary_ = false;       // batches of this query come in binary form
    bool rows_binary_ = false;  // the batch in rows_ did
    Pending pending_ = Pending::none;
    const std::vector<std::vector<Value>> *batch_ = nullptr;  // rows of the batch in flight
    size_t batch_sent_ = 0;                   // rows in the pipeline in flight
    size_t batch_failed_ = Pipeline::npos;    // row that failed in the first pipeline
    DbError batch_error_;
    std::vector<std::string> texts_;
    std::vector<const char *> values_;
    std::vector<int> lengths_, formats_;
    std::vector<Oid> types_of_params_;
    bool plain_insert_ = false;  // a plain INSERT ... VALUES: array executes go by COPY (copy_in)
    InsertShape shape_;
    std::vector<std::string> copy_columns_;  // the columns of the last COPY, none before one
    // The stream of this execution, when it streams (execute_stream).
    bool streams_ = false;      // executions of this statement stream
    bool stream_ = false;       // rows come from the stream
    bool stream_open_ = false;  // the server is still sending them
    bool first_message_ = true; // the next message opens with the stream's header
    int stream_guard_ = 0;      // 1: the stream opened the transaction, 2: behind the savepoint
    int stream_prefix_ = 0;     // characters before the query in the text sent
    std::vector<int> widths_;   // per column: bytes of its binary form, 0 when they vary
    int fixed_row_ = -1;        // bytes of a row message with every column at its width; -1: none
    enum class Form : uint8_t { other, int8, int4, float8, text };
    std::vector<Form> forms_;   // per column: how binary_cell reads its values
    std::vector<CopyField> fields_;             // the current row's values
    char *row_message_ = nullptr;               // the current row's message
    int row_length_ = 0;                        // its bytes
    bool fields_stale_ = false;                 // fields_ not yet split from row_message_
    std::deque<std::pair<char *, int>> drained_;  // messages read ahead
    int stream_rc_ = 0;         // failure that ended a drained stream, answered after its rows
    DbError stream_error_;
};

void PgBackend::free_connection() {
    if (busy_ != nullptr) {
        DbError ignored;
        busy_->collect(*this, true, ignored, 0);
    }
    if (streaming_ != nullptr) streaming_->drain();
}

bool PgBackend::trigger_drop(const std::string &sql, std::string *server) {
    TriggerDrop d;
    if (!parse_trigger_drop(sql, &d)) return false;
    const char *query =
        "SELECT quote_ident(t.tgname) || ' ON ' || quote_ident(n.nspname) || '.' || quote_ident(c.relname) "
        "FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE NOT t.tgisinternal AND (CASE WHEN $2 = 'q' THEN t.tgname = $1 ELSE upper(t.tgname) = $1 END) "
        "AND ($3 = '' OR (CASE WHEN $4 = 'q' THEN pg_get_userbyid(c.relowner) = $3 "
        "ELSE upper(pg_get_userbyid(c.relowner)) = $3 END))";
    const char *params[] = {d.name.text.c_str(), d.name.quoted ? "q" : "", d.owner.text.c_str(),
                            d.owner.quoted ? "q" : ""};
    DbError ignored;
    settle(ignored);
    PGresult *r = pq.PQexecParams(conn_, query, 4, nullptr, params, nullptr, nullptr, 0);
    const bool one = pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) == 1;
    if (one) *server = std::string("DROP TRIGGER ") + pq.PQgetvalue(r, 0, 0);
    pq.PQclear(r);
    return one;
}

bool PgBackend::routine_replace(const std::string &sql, std::string *server, RoutineOrigin *origin) {
    RoutineReplace rr;
    if (!parse_routine_replace(sql, &rr)) return false;
    const char *query =
        "SELECT pg_get_functiondef(p.oid), l.lanname = 'sql', p.prosqlbody IS NOT NULL "
        "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace JOIN pg_language l ON l.oid = p.prolang "
        "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'upi_dictionary') "
        "AND n.nspname NOT LIKE 'pg\\_temp%' AND p.prokind = $2 "
        "AND (CASE WHEN $3 = 'q' THEN p.proname = $1 ELSE upper(p.proname) = $1 END)";
    const char *params[] = {rr.name.text.c_str(), rr.function ? "f" : "p", rr.name.quoted ? "q" : ""};
    DbError ignored;
    settle(ignored);
    PGresult *r = pq.PQexecParams(conn_, query, 3, nullptr, params, nullptr, nullptr, 0);
    std::string definition;
    bool sql_language = false, standard_body = false;
    if (pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) == 1) {
        definition = pq.PQgetvalue(r, 0, 0);
        sql_language = std::strcmp(pq.PQgetvalue(r, 0, 1), "t") == 0;
        standard_body = std::strcmp(pq.PQgetvalue(r, 0, 2), "t") == 0;
    }
    pq.PQclear(r);
    // A SQL-language body is listed as the block BEGIN ATOMIC ... END: its statements go back
    // in the form the routine had, a quoted text or the standard body.
    size_t inner_at = 0, inner_length = rr.body.size();
    const bool atomic = sql_language && atomic_block(rr.body, &inner_at, &inner_length);
    const std::string inner = rr.body.substr(inner_at, inner_length);
    if (atomic && standard_body) {
        size_t at = definition.find("\nBEGIN ATOMIC");
        if (at == std::string::npos) at = definition.find("\nRETURN ");
        if (at == std::string::npos) return false;
        // A lone RETURN is the short form of the standard body.
        size_t first = inner.find_first_not_of(" \t\r\n");
        std::string statements = inner;
        while (!statements.empty() && std::isspace(static_cast<unsigned char>(statements.back()))) statements.pop_back();
        if (!statements.empty() && statements.back() == ';') statements.pop_back();
        const bool short_form = first != std::string::npos && strncasecmp(inner.c_str() + first, "return", 6) == 0 &&
                                (first + 6 == inner.size() || std::isspace(static_cast<unsigned char>(inner[first + 6]))) &&
                                statements.find(';') == std::string::npos;
        const std::string head = definition.substr(0, at + 1) + (short_form ? "" : "BEGIN ATOMIC\n");
        *server = head + (short_form ? statements.substr(first) : inner + "\nEND");
        *origin = RoutineOrigin{rr.function, rr.name, sql, rr.unit_at, *server, {}};
        if (short_form)
            origin->pieces.push_back({head.size(), rr.body_at + inner_at + first, statements.size() - first});
        else
            origin->pieces.push_back({head.size(), rr.body_at + inner_at, inner.size()});
        return true;
    }
    // The definition's body between its dollar quotes gives way to the new one.
    const size_t as = definition.find("\nAS $");
    if (as == std::string::npos) return false;
    const size_t open = as + 4;
    const size_t open_end = definition.find('$', open + 1);
    if (open_end == std::string::npos) return false;
    const std::string quote = definition.substr(open, open_end - open + 1);
    const size_t close = definition.rfind(quote);
    if (close == std::string::npos || close <= open_end) return false;
    const std::string tag = dollar_tag(inner, "upi_body");
    *server = definition.substr(0, open) + tag + inner + tag + definition.substr(close + quote.size());
    *origin = RoutineOrigin{rr.function, rr.name, sql, rr.unit_at, *server,
                            {{open + tag.size(), rr.body_at + inner_at, inner.size()}}};
    return true;
}

bool PgBackend::trigger_define(const std::string &sql, std::string *server) {
    TriggerDefinition d;
    if (!parse_trigger_definition(sql, &d)) return false;
    // The table, and the function of a trigger of that name on it, as the server names them.
    const char *query =
        "SELECT quote_ident(n.nspname) || '.' || quote_ident(c.relname), quote_ident(n.nspname), "
        "(SELECT quote_ident(fn.nspname) || '.' || quote_ident(p.proname) FROM pg_trigger t "
        "JOIN pg_proc p ON p.oid = t.tgfoid JOIN pg_namespace fn ON fn.oid = p.pronamespace "
        "WHERE t.tgrelid = c.oid AND NOT t.tgisinternal AND (CASE WHEN $5 = 'q' THEN t.tgname = $4 "
        "ELSE upper(t.tgname) = $4 END)) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p') AND (CASE WHEN $2 = 'q' THEN c.relname = $1 ELSE upper(c.relname) = $1 END) "
        "AND ($3 = '' OR upper(pg_get_userbyid(c.relowner)) = upper($3)) "
        "AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%'";
    const char *params[] = {d.table.text.c_str(), d.table.quoted ? "q" : "", d.owner.text.c_str(),
                            d.name.text.c_str(), d.name.quoted ? "q" : ""};
    DbError ignored;
    settle(ignored);
    PGresult *r = pq.PQexecParams(conn_, query, 5, nullptr, params, nullptr, nullptr, 0);
    const bool one = pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) == 1;
    std::string relation, schema, function;
    if (one) {
        relation = pq.PQgetvalue(r, 0, 0);
        schema = pq.PQgetvalue(r, 0, 1);
        function = pq.PQgetisnull(r, 0, 2) ? "" : pq.PQgetvalue(r, 0, 2);
    }
    pq.PQclear(r);
    if (!one) return false;
    std::string trigger = d.name.text;
    if (!d.name.quoted)
        for (char &ch : trigger) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto ident = [](const std::string &id) {
        std::string q = "\"";
        for (char ch : id) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return q + "\"";
    };
    if (function.empty()) function = schema + "." + ident(trigger + "_body");
    const std::string body_tag = dollar_tag(d.body, "upi_body");
    const std::string make_function = "CREATE OR REPLACE FUNCTION " + function +
                                      "() RETURNS trigger LANGUAGE plpgsql AS " + body_tag + d.body + body_tag;
    const std::string make_trigger = "CREATE OR REPLACE TRIGGER " + ident(trigger) + " " + d.events + " ON " +
                                     relation + (d.each_row ? " FOR EACH ROW" : " FOR EACH STATEMENT") +
                                     (d.when.empty() ? "" : " WHEN " + d.when) + " EXECUTE FUNCTION " + function + "()";
    const std::string inner = make_function + make_trigger;
    const std::string f_tag = dollar_tag(inner, "upi_f"), t_tag = dollar_tag(inner + f_tag, "upi_t");
    const std::string block = "EXECUTE " + f_tag + make_function + f_tag + "; EXECUTE " + t_tag + make_trigger + t_tag + ";";
    const std::string do_tag = dollar_tag(block, "upi_do");
    *server = "DO " + do_tag + " BEGIN " + block + " END " + do_tag;
    return true;
}

bool PgBackend::routine_define(const std::string &sql, std::string *server, RoutineOrigin *origin) {
    RoutineDefinition d;
    if (!parse_routine_definition(sql, &d)) return false;
    const char *query =
        "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'upi_dictionary') "
        "AND n.nspname NOT LIKE 'pg\\_temp%' AND p.prokind = $2 "
        "AND (CASE WHEN $3 = 'q' THEN p.proname = $1 ELSE upper(p.proname) = $1 END)";
    const char *params[] = {d.name.text.c_str(), d.function ? "f" : "p", d.name.quoted ? "q" : ""};
    DbError ignored;
    settle(ignored);
    PGresult *r = pq.PQexecParams(conn_, query, 3, nullptr, params, nullptr, nullptr, 0);
    const bool fresh = pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) == 1 &&
                       std::strcmp(pq.PQgetvalue(r, 0, 0), "0") == 0;
    pq.PQclear(r);
    if (!fresh) return false;
    std::string name = d.name.quoted ? "\"" + d.name.text + "\"" : d.name.text;
    std::string list;
    for (const RoutineParameter &p : d.parameters) {
        if (!list.empty()) list += ", ";
        list += (p.mode.empty() ? "" : p.mode + " ") + p.name + " " + server_type(p.type);
    }
    std::string body = d.declarations.find_first_not_of(" \t\r\n") == std::string::npos
                           ? d.block
                           : "DECLARE\n" + d.declarations + d.block;
    const std::string tag = dollar_tag(body, "upi_body");
    const std::string head = std::string("CREATE OR REPLACE ") + (d.function ? "FUNCTION " : "PROCEDURE ") + name +
                             "(" + list + ")" + (d.function ? " RETURNS " + server_type(d.returns) : std::string()) +
                             " LANGUAGE plpgsql AS " + tag;
    *server = head + body + tag;
    // The declarations and the block follow each other in the text; a DECLARE written in
    // front of them stands for where the declarations start.
    *origin = RoutineOrigin{d.function, d.name, sql, d.unit_at, *server, {}};
    const size_t declare = body.size() - d.declarations.size() - d.block.size();
    if (body == d.block)
        origin->pieces.push_back({head.size(), d.declarations_at + d.declarations.size(), d.block.size()});
    else
        origin->pieces.assign({{head.size(), d.declarations_at, 0},
                               {head.size() + declare, d.declarations_at, body.size() - declare}});
    return true;
}

// A routine's statement: what the server refuses for the routine's body is the routine's
// compile errors, the routine stored all the same, as the server kind callers expect keeps
// a unit that does not compile (and lists its errors) while its statement succeeds.
class RoutineStatement : public Statement {
public:
    RoutineStatement(PgBackend &b, std::unique_ptr<Statement> inner, RoutineOrigin origin)
        : b_(b), inner_(std::move(inner)), origin_(std::move(origin)) {}
    int describe(std::vector<ColumnInfo> &out, DbError &err) override { return inner_->describe(out, err); }
    int execute(const std::vector<Value> &params, int64_t *rows_changed, DbError &err) override {
        const int r = inner_->execute(params, rows_changed, err);
        if (r == 3123) return r;
        if (r == 0) {
            b_.routine_compiled(origin_, nullptr);
            return 0;
        }
        if (!b_.store_unchecked(origin_)) return r;
        b_.routine_compiled(origin_, &err);
        err = DbError{};
        return 0;
    }
    int next(DbError &err) override { return inner_->next(err); }
    Cell cell(int i) override { return inner_->cell(i); }

private:
    PgBackend &b_;
    std::unique_ptr<Statement> inner_;
    RoutineOrigin origin_;
};

bool PgBackend::store_unchecked(const RoutineOrigin &o) {
    DbError ignored;
    if (open_transaction(ignored) != 0) return false;
    if (simple("SAVEPOINT upi_r; SET check_function_bodies = off", ignored) != 0) {
        simple("ROLLBACK TO SAVEPOINT upi_r; RELEASE SAVEPOINT upi_r", ignored);
        return false;
    }
    if (simple(o.server.c_str(), ignored) != 0) {
        // Taken back with the setting.
        simple("ROLLBACK TO SAVEPOINT upi_r; RELEASE SAVEPOINT upi_r", ignored);
        return false;
    }
    simple("RESET check_function_bodies; RELEASE SAVEPOINT upi_r", ignored);
    return true;
}

namespace {

std::string json_string(const std::string &text) {
    std::string out = "\"";
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", ch);
            out += esc;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + "\"";
}

// Byte offset of character `chars` (0-based) of a UTF-8 text; its size when past the end.
size_t byte_of_char(const std::string &text, long chars) {
    size_t i = 0;
    for (; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars-- == 0) return i;
    return text.size();
}

size_t chars_between(const std::string &text, size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

void PgBackend::routine_compiled(const RoutineOrigin &o, const DbError *refusal) {
    const char *query =
        "SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'upi_dictionary') "
        "AND n.nspname NOT LIKE 'pg\\_temp%' AND p.prokind = $2 "
        "AND (CASE WHEN $3 = 'q' THEN p.proname = $1 ELSE upper(p.proname) = $1 END)";
    const char *params[] = {o.name.text.c_str(), o.function ? "f" : "p", o.name.quoted ? "q" : ""};
    DbError ignored;
    settle(ignored);
    PGresult *r = pq.PQexecParams(conn_, query, 3, nullptr, params, nullptr, nullptr, 0);
    std::string oid;
    if (pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) == 1) oid = pq.PQgetvalue(r, 0, 0);
    pq.PQclear(r);
    if (oid.empty() || (!refusal && compile_errors_.count(oid) == 0)) return;
    if (refusal) {
        // The server's place in its statement, found again in the text sent: lines counted
        // from the unit's first line, columns in characters from 1.
        size_t at = o.unit_at;
        if (refusal->position >= 0) {
            const size_t in_server = byte_of_char(o.server, refusal->position);
            for (const RoutineOrigin::Piece &p : o.pieces)
                if (p.server_at <= in_server)
                    at = p.sql_at + std::min(in_server - p.server_at, p.length);
        }
        at = std::max(at, o.unit_at);
        size_t line = 1, line_start = o.unit_at;
        for (size_t i = o.unit_at; i < at && i < o.sql.size(); ++i)
            if (o.sql[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        const size_t column = 1 + chars_between(o.sql, line_start, at);
        compile_errors_[oid] = {"{\"oid\":" + oid + ",\"sequence\":1,\"line\":" + std::to_string(line) +
                                ",\"position\":" + std::to_string(column) + ",\"text\":" +
                                json_string(refusal->message) + "}"};
    } else {
        compile_errors_.erase(oid);
    }
    std::string all = "[";
    for (const auto &unit : compile_errors_)
        for (const std::string &row : unit.second) all += (all.size() > 1 ? "," : "") + row;
    all += "]";
    const char *set[] = {all.c_str()};
    r = pq.PQexecParams(conn_, "SELECT set_config('upi.errors', $1, false)", 1, nullptr, set, nullptr, nullptr, 0);
    pq.PQclear(r);
}

int PgBackend::prepare(const Rewritten &rw, std::unique_ptr<Statement> &out, DbError &err) {
    if (rw.kind == StatementKind::ddl) {
        std::string server;
        RoutineOrigin origin;
        const bool routine = !trigger_drop(rw.sql, &server) &&
                             (routine_replace(rw.sql, &server, &origin) ||
                              (!trigger_define(rw.sql, &server) && routine_define(rw.sql, &server, &origin)));
        if (routine || !server.empty()) {
            Rewritten named = rw;
            named.sql = server;
            named.pieces.clear();
            if (int r = prepare(named, out, err)) return r;
            if (routine) out = std::make_unique<RoutineStatement>(*this, std::move(out), std::move(origin));
            return 0;
        }
    }
    if (rw.dictionary)
        if (int r = session_dictionary(err)) return r;
    if (rw.kept_dictionary)
        if (int r = database_dictionary(err)) return r;
    if (rw.long_types)
        if (int r = long_domains(err)) return r;
    auto s = std::make_unique<PgStatement>(*this, next_name("upi_p"), rw);
    const size_t params = rw.call_block != 0 ? rw.call_binds.size() : rw.bind_names.size();
    if (int r = s->prepare(static_cast<int>(params), err)) return r;
    if (rw.call_block == 1 && s->column_count() > 0)
        if (int r = call_results(rw, *s, err)) return r;
    out = std::move(s);
    return 0;
}

// A CALL answers with one column per INOUT or OUT argument, in order: which arguments those
// are the procedure's argument modes say. The name goes as written, so that it is found as
// the CALL finds it. A name with overloads has no one list of modes: only when every argument
// comes back is the answer plain.
int PgBackend::call_results(const Rewritten &rw, PgStatement &s, DbError &err) {
    const std::string &name = rw.call_name;
    const char *values[] = {name.c_str()};
    PGresult *r = pq.PQexecParams(conn_, "SELECT coalesce(array_to_string(proargmodes, ''), '') FROM pg_proc "
                                         "WHERE oid = to_regproc($1) AND prokind = 'p'",
                                  1, nullptr, values, nullptr, nullptr, 0);
    std::string modes;
    const bool found = pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) == 1;
    if (found) modes = pq.PQgetvalue(r, 0, 0);
    pq.PQclear(r);
    std::vector<int> returned;
    const size_t arguments = rw.call_binds.size();
    if (!found) {
        for (size_t k = 0; k < arguments && returned.size() < s.column_count(); ++k) returned.push_back(static_cast<int>(k));
    } else {
        for (size_t k = 0; k < modes.size() && k < arguments; ++k)
            if (modes[k] == 'b' || modes[k] == 'o') returned.push_back(static_cast<int>(k));
    }
    if (returned.size() != s.column_count() || (!found && arguments != s.column_count())) {
        err.code = 600;
        err.message = "cannot tell which arguments of " + name + " come back: it has overloads";
        return err.code;
    }
    s.set_returned_arguments(std::move(returned));
    return 0;
}

int PgBackend::lock_table(const Rewritten &rw, DbError &err) {
    Rewritten plain = rw;
    plain.kind = StatementKind::other;
    std::unique_ptr<Statement> s;
    if (int r = prepare(plain, s, err)) return r;
    int64_t rows;
    return s->execute({}, &rows, err);
}

// The interface's own functions and dictionary views, "@." standing for their schema: the
// session's temporary schema (pg_temp) for the statements of a session, the schema
// upi_dictionary for the views of the database that a definition makes over them.
const char *const kDictionary[] = {
    // A year of one, two or three digits (Y, YY or YYY outside quoted text) is one of the
    // current decade, century or millennium, as the interface reads it; the server takes the
    // year nearest 2020, off by decades, centuries or a millennium for some. Its reading keeps
    // the digits, but for three it gives 1970-1999 for both 70-99 and 970-999: those digits
    // are read again as milliseconds, which are 970-999 only for 970-999 (the server's
    // 1970-1999 then) and otherwise 70-99, or 700-990 for two digits before a separator.
    "CREATE OR REPLACE FUNCTION @.upi_to_date(text, text) RETURNS timestamp(0) LANGUAGE sql STABLE "
    "AS $$ SELECT CASE WHEN span IS NULL THEN t ELSE t + make_interval(years => c - c % span + CASE "
    "WHEN span = 1000 AND y BETWEEN 1970 AND 1999 AND m !~ 'MS|US|FF' AND extract(microseconds FROM "
    "to_timestamp('2000 ' || $1, 'YYYY ' || regexp_replace($2, '^((?:\"[^\"]*\"|IY+|DA?Y|[^\"Y])*)YYY', '\\1MS', 'i')))"
    "::bigint / 1000 % 1000 <> y - 1000 THEN y - 1900 ELSE y % span END - y) END "
    "FROM (SELECT t, m, c, extract(year FROM t)::int AS y, CASE regexp_replace(m, "
    "'(Y,YYY|YYYY|YYY|YY|Y|RRRR|RR)|DAY|DDD|DD|DY|D|IYYY|IYY|IY|I|.', '\\1', 'g') "
    "WHEN 'Y' THEN 10 WHEN 'YY' THEN 100 WHEN 'YYY' THEN 1000 END AS span "
    "FROM (SELECT to_timestamp($1, $2)::timestamp(0) AS t, regexp_replace(upper($2), '\"[^\"]*\"', '', 'g') AS m, "
    "extract(year FROM localtimestamp)::int AS c) AS given) AS read $$",
    "CREATE OR REPLACE FUNCTION @.upi_to_date(text) RETURNS timestamp(0) LANGUAGE sql STABLE "
    "AS $$ SELECT @.upi_to_date($1, 'DD-MON-YY') $$",
    "CREATE OR REPLACE FUNCTION @.to_char(timestamp) RETURNS text LANGUAGE sql STABLE "
    "AS $$ SELECT to_char($1, 'DD-MON-YY') $$",
    "CREATE OR REPLACE FUNCTION @.to_char(numeric) RETURNS text LANGUAGE sql IMMUTABLE "
    "AS $$ SELECT trim_scale($1)::text $$",
    "CREATE OR REPLACE FUNCTION @.to_number(text) RETURNS numeric LANGUAGE sql IMMUTABLE "
    "AS $$ SELECT $1::numeric $$",
    // USERENV(parameter): the server session (SESSIONID its process, the SID of V$SESSION),
    // where its client connects from (TERMINAL, localhost over a local socket), its language
    // (the interface talks UTF-8, with English the only language data); no auditing (ENTRYID
    // 0) and no labels (LABEL null). Another parameter is refused, as the database refuses it.
    "CREATE OR REPLACE FUNCTION @.upi_userenv(text) RETURNS text LANGUAGE plpgsql STABLE AS $$ BEGIN "
    "CASE upper($1) WHEN 'SESSIONID' THEN RETURN pg_backend_pid()::text; WHEN 'ENTRYID' THEN RETURN '0'; "
    "WHEN 'TERMINAL' THEN RETURN coalesce(host(inet_client_addr()), 'localhost'); "
    "WHEN 'LANGUAGE' THEN RETURN 'AMERICAN_AMERICA.UTF8'; WHEN 'LABEL' THEN RETURN NULL; "
    "ELSE RAISE EXCEPTION 'invalid USERENV parameter' USING ERRCODE = '22023'; END CASE; END $$",
    // UID: the logon's user number, its USER_ID in ALL_USERS.
    "CREATE OR REPLACE FUNCTION @.upi_uid() RETURNS integer LANGUAGE sql STABLE "
    "AS $$ SELECT oid::int FROM pg_roles WHERE rolname = current_user $$",
    "CREATE OR REPLACE VIEW @.dual AS SELECT 'X'::varchar(1) AS dummy",
    "CREATE OR REPLACE VIEW @.all_users AS SELECT upper(rolname)::varchar(128) AS username, oid::int AS user_id, "
    "NULL::timestamp AS created FROM pg_roles",
    "CREATE OR REPLACE VIEW @.upi_relations AS SELECT c.oid, upper(pg_get_userbyid(c.relowner))::varchar(128) AS owner, "
    "upper(c.relname)::varchar(128) AS name, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_toast%' "
    "AND n.nspname NOT LIKE 'pg\\_temp%' AND n.nspname <> 'upi_dictionary' AND c.relname NOT LIKE 'upi\\_%'",
    "CREATE OR REPLACE VIEW @.all_tables AS SELECT owner, name AS table_name, NULL::varchar(30) AS tablespace_name "
    "FROM @.upi_relations WHERE relkind IN ('r', 'p')",
    "CREATE OR REPLACE VIEW @.all_views AS SELECT owner, name AS view_name, length(pg_get_viewdef(oid))::int AS text_length, "
    "pg_get_viewdef(oid)::text AS text FROM @.upi_relations WHERE relkind = 'v' "
    "AND name NOT IN ('DUAL', 'ALL_USERS', 'ALL_TABLES', 'ALL_VIEWS', 'ALL_TAB_COLUMNS', 'ALL_OBJECTS', "
    "'ALL_CONSTRAINTS', 'ALL_CONS_COLUMNS', 'ALL_SYNONYMS', 'ALL_TAB_COMMENTS', 'ALL_COL_COMMENTS', 'ALL_SOURCE', "
    "'GLOBAL_NAME', 'ALL_TRIGGERS', 'ALL_TRIGGER_COLS', 'ALL_ERRORS', 'ALL_TAB_PRIVS', 'ALL_DEPENDENCIES', 'TABLE_PRIVILEGES', 'COLUMN_PRIVILEGES')",
    "CREATE OR REPLACE VIEW @.all_tab_columns AS SELECT r.owner, r.name AS table_name, "
    "upper(a.attname)::varchar(128) AS column_name, "
    "(CASE WHEN t.typname = 'upi_long' THEN 'LONG' WHEN t.typname = 'upi_long_raw' THEN 'LONG RAW' "
    "WHEN a.atttypid IN (20, 21, 23, 700, 701, 1700) THEN 'NUMBER' WHEN a.atttypid IN (1082, 1114, 1184) THEN 'DATE' "
    "WHEN a.atttypid = 1042 THEN 'CHAR' WHEN a.atttypid = 17 THEN 'RAW' ELSE 'VARCHAR2' END)::varchar(30) AS data_type, "
    "(CASE WHEN a.atttypid IN (1043, 1042) AND a.atttypmod >= 4 THEN a.atttypmod - 4 "
    "WHEN a.atttypid IN (20, 21, 23, 700, 701, 1700) THEN 22 WHEN a.atttypid IN (1082, 1114, 1184) THEN 7 "
    "WHEN t.typname IN ('upi_long', 'upi_long_raw') THEN 0 ELSE 4000 END)::int AS data_length, "
    "(CASE WHEN a.atttypid = 1700 AND a.atttypmod >= 4 THEN ((a.atttypmod - 4) >> 16) & 65535 "
    "WHEN a.atttypid = 21 THEN 5 WHEN a.atttypid = 23 THEN 10 WHEN a.atttypid = 20 THEN 19 END)::int AS data_precision, "
    "(CASE WHEN a.atttypid = 1700 AND a.atttypmod >= 4 THEN (a.atttypmod - 4) & 65535 "
    "WHEN a.atttypid IN (20, 21, 23) THEN 0 END)::int AS data_scale, "
    "(CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::varchar(1) AS nullable, a.attnum::int AS column_id, "
    "pg_get_expr(d.adbin, d.adrelid)::text AS data_default "
    "FROM @.upi_relations r JOIN pg_attribute a ON a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
    "WHERE r.relkind IN ('r', 'p', 'v')",
    // Stored functions and procedures of the user's schemas (the interface's own helpers left
    // out), with the first source line written as the server kind callers expect shows it:
    // "procedure name(arg in type, ...) is", "function name(...) return type is", types in its
    // words. A body the server keeps without the semicolon after its last END (PL/pgSQL lets
    // it go) is listed with it, as the listing's own language ends a unit. A SQL-language body
    // is listed as PostgreSQL's own block of SQL statements, BEGIN ATOMIC ... END, whatever
    // form the server keeps: a unit then ends where the listing's language ends one, and the
    // statements go back in the routine's own form (routine_replace).
    "CREATE OR REPLACE FUNCTION @.upi_type_word(oid) RETURNS text LANGUAGE sql STABLE AS $$ "
    "SELECT CASE WHEN t.typname = 'upi_long_raw' THEN 'long raw' WHEN t.typname = 'upi_long' THEN 'long' "
    "WHEN $1 IN (20, 21, 23, 1700) THEN 'number' WHEN $1 IN (700, 701) THEN 'float' WHEN $1 = 1042 THEN 'char' "
    "WHEN $1 IN (1043, 25) THEN 'varchar2' WHEN $1 = 17 THEN 'raw' WHEN $1 IN (1082, 1114, 1184) THEN 'date' "
    "ELSE format_type($1, NULL) END FROM pg_type t WHERE t.oid = $1 $$",
    "CREATE OR REPLACE VIEW @.upi_routines AS SELECT p.oid, upper(pg_get_userbyid(p.proowner))::varchar(128) AS owner, "
    "upper(p.proname)::varchar(128) AS name, (CASE p.prokind WHEN 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END) AS kind, "
    "p.proname, (CASE WHEN p.prolang <> (SELECT oid FROM pg_language WHERE lanname = 'sql') THEN p.prosrc "
    "WHEN p.prosqlbody IS NULL THEN E'BEGIN ATOMIC\\n' || ltrim(rtrim(p.prosrc, E' \\t\\r\\n'), E'\\r\\n') || "
    "(CASE WHEN rtrim(p.prosrc, E' \\t\\r\\n') LIKE '%;' THEN '' ELSE ';' END) || E'\\nEND' "
    "WHEN pg_get_function_sqlbody(p.oid) LIKE 'BEGIN ATOMIC%' THEN pg_get_function_sqlbody(p.oid) "
    "ELSE E'BEGIN ATOMIC\\n' || pg_get_function_sqlbody(p.oid) || E';\\nEND' END) AS prosrc, (SELECT string_agg(coalesce(a.name, 'p' || a.ord) || ' ' || "
    "(CASE a.mode WHEN 'o' THEN 'out' WHEN 'b' THEN 'in out' ELSE 'in' END) || ' ' || @.upi_type_word(a.type), ', ' "
    "ORDER BY a.ord) FROM unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]), p.proargnames, p.proargmodes) "
    "WITH ORDINALITY AS a(type, name, mode, ord) WHERE coalesce(a.mode, 'i') <> 't') AS args, "
    "@.upi_type_word(p.prorettype) AS result "
    "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
    "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'upi_dictionary') AND n.nspname NOT LIKE 'pg\\_temp%' "
    "AND p.prokind IN ('f', 'p') "
    "AND p.proname NOT LIKE 'upi\\_%' AND p.proname NOT IN ('to_char', 'to_number')",
    "CREATE OR REPLACE VIEW @.all_source AS SELECT r.owner, r.name, r.kind::varchar(12) AS type, 1 AS line, "
    "(lower(r.kind) || ' ' || r.proname || coalesce('(' || r.args || ')', '') || "
    "(CASE WHEN r.kind = 'FUNCTION' THEN ' return ' || r.result ELSE '' END) || ' is')::varchar(4000) AS text "
    "FROM @.upi_routines r "
    "UNION ALL SELECT r.owner, r.name, r.kind::varchar(12), (1 + l.ord)::int, l.text::varchar(4000) FROM @.upi_routines r "
    "CROSS JOIN LATERAL unnest(string_to_array(CASE WHEN rtrim(r.prosrc, E' \\t\\r\\n') LIKE '%;' THEN r.prosrc "
    "ELSE rtrim(r.prosrc, E' \\t\\r\\n') || ';' END, E'\\n')) WITH ORDINALITY AS l(text, ord)",
    // A routine the server refused for its body is stored unchecked; the refusal, kept by the
    // interface in the session's setting upi.errors, is its compile errors.
    "CREATE OR REPLACE VIEW @.upi_errors AS SELECT e.oid, e.sequence, e.line, e.position, e.text "
    "FROM json_to_recordset(coalesce(nullif(current_setting('upi.errors', true), ''), '[]')::json) "
    "AS e(oid oid, sequence int, line int, position int, text text)",
    "CREATE OR REPLACE VIEW @.all_errors AS SELECT r.owner, r.name, r.kind::varchar(12) AS type, "
    "e.sequence, e.line, e.position, e.text::varchar(4000) AS text FROM @.upi_errors e "
    "JOIN @.upi_routines r ON r.oid = e.oid",
    // Grants on the user's relations and routines, the table's owner standing as its schema.
    "CREATE OR REPLACE VIEW @.all_tab_privs AS SELECT upper(pg_get_userbyid(a.grantor))::varchar(128) AS grantor, "
    "(CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE upper(pg_get_userbyid(a.grantee)) END)::varchar(128) AS grantee, "
    "r.owner AS table_schema, r.name AS table_name, a.privilege_type::varchar(40) AS privilege "
    "FROM @.upi_relations r JOIN pg_class c ON c.oid = r.oid CROSS JOIN LATERAL aclexplode(c.relacl) a "
    "UNION ALL SELECT upper(pg_get_userbyid(a.grantor))::varchar(128), "
    "(CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE upper(pg_get_userbyid(a.grantee)) END)::varchar(128), "
    "p.owner, p.name, a.privilege_type::varchar(40) "
    "FROM @.upi_routines p JOIN pg_proc f ON f.oid = p.oid CROSS JOIN LATERAL aclexplode(f.proacl) a",
    // What the session's user may update: all columns ('A'), some ('S') or none ('N') of a
    // table or view, and each column ('Y' or 'N').
    "CREATE OR REPLACE VIEW @.table_privileges AS SELECT r.owner, r.name AS table_name, "
    "(CASE WHEN has_table_privilege(r.oid, 'UPDATE') THEN 'A' WHEN has_any_column_privilege(r.oid, 'UPDATE') "
    "THEN 'S' ELSE 'N' END)::varchar(1) AS update_priv FROM @.upi_relations r WHERE r.relkind IN ('r', 'p', 'v')",
    "CREATE OR REPLACE VIEW @.column_privileges AS SELECT r.owner, r.name AS table_name, "
    "upper(a.attname)::varchar(128) AS column_name, "
    "(CASE WHEN has_column_privilege(r.oid, a.attnum, 'UPDATE') THEN 'Y' ELSE 'N' END)::varchar(1) AS update_priv "
    "FROM @.upi_relations r JOIN pg_attribute a ON a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "WHERE r.relkind IN ('r', 'p', 'v')",
    // The server records no dependencies of a PL/pgSQL body on what it names.
    "CREATE OR REPLACE VIEW @.all_dependencies AS SELECT NULL::varchar(128) AS owner, NULL::varchar(128) AS name, "
    "NULL::varchar(12) AS type, NULL::varchar(128) AS referenced_owner, NULL::varchar(128) AS referenced_name, "
    "NULL::varchar(12) AS referenced_type WHERE false",
    "CREATE OR REPLACE VIEW @.global_name AS SELECT upper(current_database())::varchar(128) AS global_name",
    // Triggers of the user's tables (the server's own, made for keys, left out).
    "CREATE OR REPLACE VIEW @.all_triggers AS SELECT r.owner, upper(t.tgname)::varchar(128) AS trigger_name, "
    "((CASE WHEN t.tgtype & 2 <> 0 THEN 'BEFORE' WHEN t.tgtype & 64 <> 0 THEN 'INSTEAD OF' ELSE 'AFTER' END) || "
    "(CASE WHEN t.tgtype & 1 <> 0 THEN ' EACH ROW' ELSE ' STATEMENT' END))::varchar(16) AS trigger_type, "
    "concat_ws(' OR ', CASE WHEN t.tgtype & 4 <> 0 THEN 'INSERT' END, CASE WHEN t.tgtype & 16 <> 0 THEN 'UPDATE' END, "
    "CASE WHEN t.tgtype & 8 <> 0 THEN 'DELETE' END)::varchar(26) AS triggering_event, r.owner AS table_owner, "
    "r.name AS table_name, 'REFERENCING NEW AS NEW OLD AS OLD'::varchar(87) AS referencing_names, "
    "substring(pg_get_triggerdef(t.oid) from ' WHEN \\((.*)\\) EXECUTE ')::varchar(4000) AS when_clause, "
    "(CASE t.tgenabled WHEN 'D' THEN 'DISABLED' ELSE 'ENABLED' END)::varchar(8) "
    "AS status, pg_get_triggerdef(t.oid)::varchar(4000) AS description, "
    // The body as the server kind keeps it: a block closed by its terminator.
    "(SELECT CASE WHEN rtrim(p.prosrc, E' \\t\\r\\n') LIKE '%;' THEN p.prosrc "
    "ELSE rtrim(p.prosrc, E' \\t\\r\\n') || ';' END FROM pg_proc p WHERE p.oid = t.tgfoid)::text AS trigger_body "
    "FROM pg_trigger t JOIN @.upi_relations r ON r.oid = t.tgrelid WHERE NOT t.tgisinternal",
    // The columns a trigger names in UPDATE OF (COLUMN_LIST YES) and the other columns of its
    // table that its function reads as NEW.x or OLD.x (COLUMN_LIST NO).
    "CREATE OR REPLACE VIEW @.all_trigger_cols AS SELECT r.owner AS trigger_owner, upper(t.tgname)::varchar(128) "
    "AS trigger_name, r.owner AS table_owner, r.name AS table_name, upper(a.attname)::varchar(128) AS column_name, "
    "(CASE WHEN u.listed THEN 'YES' ELSE 'NO' END)::varchar(3) AS column_list, "
    "(CASE WHEN u.listed OR (u.new_in AND u.old_in) THEN 'NEW IN OLD IN' WHEN u.new_in THEN 'NEW IN' "
    "ELSE 'OLD IN' END)::varchar(17) AS column_usage "
    "FROM pg_trigger t JOIN @.upi_relations r ON r.oid = t.tgrelid JOIN pg_proc p ON p.oid = t.tgfoid "
    "JOIN pg_attribute a ON a.attrelid = t.tgrelid AND a.attnum > 0 AND NOT a.attisdropped "
    "CROSS JOIN LATERAL (SELECT a.attnum = ANY (t.tgattr::int2[]) AS listed, "
    "p.prosrc ~* ('\\mnew\\s*\\.\\s*\"?' || regexp_replace(a.attname, '(\\W)', '\\\\\\1', 'g') || '\\M') AS new_in, "
    "p.prosrc ~* ('\\mold\\s*\\.\\s*\"?' || regexp_replace(a.attname, '(\\W)', '\\\\\\1', 'g') || '\\M') AS old_in) u "
    "WHERE NOT t.tgisinternal AND (u.listed OR u.new_in OR u.old_in)",
    "CREATE OR REPLACE VIEW @.all_objects AS SELECT owner, name AS object_name, oid::int AS object_id, "
    "(CASE relkind WHEN 'v' THEN 'VIEW' WHEN 'S' THEN 'SEQUENCE' WHEN 'i' THEN 'INDEX' ELSE 'TABLE' END)::varchar(19) "
    "AS object_type, NULL::timestamp AS created, NULL::timestamp AS last_ddl_time, NULL::varchar(19) AS timestamp, "
    "'VALID'::varchar(7) AS status FROM @.upi_relations WHERE relkind IN ('r', 'p', 'v', 'S', 'i') "
    "UNION ALL SELECT owner, name, oid::int, kind::varchar(19), NULL::timestamp, NULL::timestamp, NULL::varchar(19), "
    "(CASE WHEN oid IN (SELECT e.oid FROM @.upi_errors e) THEN 'INVALID' ELSE 'VALID' END)::varchar(7) "
    "FROM @.upi_routines",
    "CREATE OR REPLACE VIEW @.all_constraints AS SELECT r.owner, upper(c.conname)::varchar(128) AS constraint_name, "
    "(CASE c.contype WHEN 'p' THEN 'P' WHEN 'u' THEN 'U' WHEN 'f' THEN 'R' ELSE 'C' END)::varchar(1) AS constraint_type, "
    "r.name AS table_name, (CASE WHEN c.contype = 'f' THEN r.owner END)::varchar(128) AS r_owner, "
    "(SELECT upper(k.conname) FROM pg_constraint k WHERE c.contype = 'f' AND k.conindid = c.conindid "
    "AND k.contype IN ('p', 'u') LIMIT 1)::varchar(128) AS r_constraint_name, "
    "(CASE WHEN c.contype <> 'f' THEN NULL WHEN c.confdeltype = 'c' THEN 'CASCADE' WHEN c.confdeltype = 'n' "
    "THEN 'SET NULL' ELSE 'NO ACTION' END)::varchar(9) AS delete_rule, 'ENABLED'::varchar(8) AS status "
    "FROM pg_constraint c JOIN @.upi_relations r ON r.oid = c.conrelid WHERE c.contype IN ('p', 'u', 'f', 'c')",
    "CREATE OR REPLACE VIEW @.all_cons_columns AS SELECT r.owner, upper(c.conname)::varchar(128) AS constraint_name, "
    "r.name AS table_name, upper(a.attname)::varchar(128) AS column_name, k.ord::int AS position "
    "FROM pg_constraint c JOIN @.upi_relations r ON r.oid = c.conrelid "
    "CROSS JOIN LATERAL unnest(c.conkey) WITH ORDINALITY AS k(attnum, ord) "
    "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.attnum WHERE c.contype IN ('p', 'u', 'f', 'c')",
    "CREATE OR REPLACE VIEW @.all_synonyms AS SELECT NULL::varchar(128) AS owner, NULL::varchar(128) AS synonym_name, "
    "NULL::varchar(128) AS table_owner, NULL::varchar(128) AS table_name, NULL::varchar(128) AS db_link WHERE false",
    "CREATE OR REPLACE VIEW @.all_tab_comments AS SELECT owner, name AS table_name, "
    "(CASE relkind WHEN 'v' THEN 'VIEW' ELSE 'TABLE' END)::varchar(11) AS table_type, "
    "obj_description(oid, 'pg_class')::varchar(4000) AS comments FROM @.upi_relations WHERE relkind IN ('r', 'p', 'v')",
    "CREATE OR REPLACE VIEW @.all_col_comments AS SELECT r.owner, r.name AS table_name, "
    "upper(a.attname)::varchar(128) AS column_name, col_description(r.oid, a.attnum)::varchar(4000) AS comments "
    "FROM @.upi_relations r JOIN pg_attribute a ON a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "WHERE r.relkind IN ('r', 'p', 'v')",
};

namespace {
const char kSessionSettings[] = "SET DateStyle = ISO, YMD; SET client_encoding = 'UTF8'; SET extra_float_digits = 1";
}

int PgBackend::discard_session(DbError &err) {
    // What DISCARD ALL does, except dropping prepared statements: the interface's own
    // statements outlive a user. The interface's settings are made again afterwards.
    if (in_tx_)
        if (int r = rollback(err)) return r;
    if (int r = simple("CLOSE ALL; SET SESSION AUTHORIZATION DEFAULT; RESET ALL; UNLISTEN *; "
                       "SELECT pg_advisory_unlock_all(); DISCARD PLANS; DISCARD TEMP; DISCARD SEQUENCES",
                       err))
        return r;
    dictionary_ = false;
    return simple(kSessionSettings, err);
}

int PgBackend::setup(DbError &err) { return simple(kSessionSettings, err); }

// The dictionary's script for one schema.
std::string dictionary_script(const std::string &schema) {
    // A view of the temporary schema is made as TEMP: the server would otherwise tell the
    // client (on its standard error) that the view reading temporary objects became one.
    const std::string view = schema == "pg_temp" ? "TEMP VIEW " : "VIEW ";
    std::string script;
    for (std::string_view text : kDictionary) {
        for (size_t at = 0; at < text.size(); ++at) {
            if (text.compare(at, 7, "VIEW @.") == 0) {
                script += view + schema;
                at += 5;
            } else if (text[at] == '@') {
                script += schema;
            } else {
                script += text[at];
            }
        }
        script += ";\n";
    }
    return script;
}

// Runs a script inside the open transaction, if there is one, behind a savepoint of its own,
// so that its failure costs only itself; outside one it runs as its own transaction.
int PgBackend::run_script(const std::string &script, DbError &err) {
    if (!in_tx_) return simple(script.c_str(), err);
    if (int r = simple(("SAVEPOINT upi_d; " + script + "RELEASE SAVEPOINT upi_d").c_str(), err)) {
        DbError ignored;
        simple("ROLLBACK TO SAVEPOINT upi_d; RELEASE SAVEPOINT upi_d", ignored);
        return r;
    }
    return 0;
}

// The session's dictionary, made in its temporary schema when a statement first names it:
// nothing of the database changes, and a role that may only read makes it too. Made inside
// a transaction, it goes with that transaction's rollback and is made again.
int PgBackend::session_dictionary(DbError &err) {
    if (dictionary_) return 0;
    if (int r = run_script(dictionary_script("pg_temp"), err)) return r;
    dictionary_ = true;
    dictionary_in_tx_ = in_tx_;
    return 0;
}

// The schema upi_dictionary, for a definition that makes a view of the database over the
// dictionary: such a view must outlive the session, so what it reads must too. Made once per
// database (the definition that needs it is a change of the database already), under an
// advisory lock, readable by every role.
int PgBackend::database_dictionary(DbError &err) {
    if (database_dictionary_) return 0;
    std::string check = "SELECT upi_dictionary.upi_setup_version() = " + std::to_string(kSetupVersion);
    if (in_tx_) check = "SAVEPOINT upi_d; " + check;
    PGresult *r = pq.PQexec(conn_, check.c_str());
    bool current = pq.PQresultStatus(r) == PGRES_TUPLES_OK && pq.PQntuples(r) == 1 && pq.PQgetvalue(r, 0, 0)[0] == 't';
    pq.PQclear(r);
    if (in_tx_) {
        DbError ignored;
        simple("ROLLBACK TO SAVEPOINT upi_d; RELEASE SAVEPOINT upi_d", ignored);
    }
    if (!current) {
        std::string script = "SELECT pg_advisory_xact_lock(7340019); CREATE SCHEMA IF NOT EXISTS upi_dictionary; " +
                             dictionary_script("upi_dictionary") +
                             "CREATE OR REPLACE FUNCTION upi_dictionary.upi_setup_version() RETURNS int LANGUAGE sql "
                             "IMMUTABLE AS $$ SELECT " + std::to_string(kSetupVersion) + " $$; "
                             "GRANT USAGE ON SCHEMA upi_dictionary TO PUBLIC; "
                             "GRANT SELECT ON ALL TABLES IN SCHEMA upi_dictionary TO PUBLIC;\n";
        if (int rc = run_script(script, err)) return rc;
    }
    database_dictionary_ = true;
    return 0;
}

// LONG and LONG RAW columns are made on these domains of the schema the table goes to. Two
// sessions can find a domain missing at the same moment; the one that loses the race to make
// it finds it made, which is all it wanted.
int PgBackend::long_domains(DbError &err) {
    return run_script("DO $$ BEGIN "
                      "IF NOT EXISTS (SELECT 1 FROM pg_type WHERE typname = 'upi_long' "
                      "AND typnamespace = current_schema()::regnamespace) THEN "
                      "BEGIN CREATE DOMAIN upi_long AS text; "
                      "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END; END IF; "
                      "IF NOT EXISTS (SELECT 1 FROM pg_type WHERE typname = 'upi_long_raw' "
                      "AND typnamespace = current_schema()::regnamespace) THEN "
                      "BEGIN CREATE DOMAIN upi_long_raw AS bytea; "
                      "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END; END IF; "
                      "END $$;\n",
                      err);
}

}  // namespace

std::unique_ptr<Backend> open_postgres(const std::string &conninfo, const std::string &user,
                                       const std::string &password, DbError &err) {
    if (!load_pq(err.message)) {
        err.code = 12541;
        return nullptr;
    }
    std::vector<const char *> keys = {"dbname", "user", "client_encoding", "connect_timeout"};
    std::vector<const char *> values = {conninfo.c_str(), user.c_str(), "UTF8", "10"};
    if (!password.empty()) {
        keys.push_back("password");
        values.push_back(password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn *conn = pq.PQconnectdbParams(keys.data(), values.data(), 1);
    if (conn == nullptr || pq.PQstatus(conn) != CONNECTION_OK) {
        std::string msg = conn != nullptr ? pq.PQerrorMessage(conn) : "out of memory";
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        err.code = msg.find("password authentication failed") != std::string::npos ||
                           msg.find("role") != std::string::npos
                       ? 1017
                       : 12541;
        err.message = msg;
        pq.PQfinish(conn);
        return nullptr;
    }
    auto b = std::make_unique<PgBackend>(conn);
    if (b->setup(err) != 0) return nullptr;
    return b;
}

int map_postgres_error(const char *sqlstate, const char *message) {
    std::string_view s = sqlstate != nullptr ? sqlstate : "";
    std::string_view m = message != nullptr ? message : "";
    if (s == "55P03") return 54;
    if (s == "23505") return 1;
    if (s == "42P01") return 942;
    if (s == "42703" || s == "42883") return 904;
    if (s == "42501") return 1031;
    if (s == "42601") return 900;
    if (s == "53100") return 1547;
    if (s == "57014") return 1013;
    if (s == "40P01") return 60;
    if (s == "23502") return 1400;
    if (s == "23503") return 2291;
    if (s == "23514") return 2290;
    if (s == "22012") return 1476;
    if (s == "22003") return 1426;
    if (s == "22P02") return 1722;
    if (s == "22001") return 12899;
    if (s == "22007" || s == "22008") return 1858;
    if (s == "42P07") return 955;
    if (s == "3B001") return 1086;
    if (s == "25001") return 1453;
    if (s == "25006") return 1456;
    if (s == "34000" || s == "24000") return 1002;
    if (s.substr(0, 2) == "08" || s == "57P01") return 3114;
    if (s == "42P18" || s == "42804") return 932;
    if (m.find("does not exist") != std::string_view::npos && m.find("relation") != std::string_view::npos) return 942;
    return 600;
}

}  // namespace upi
