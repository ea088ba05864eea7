// SQLite back end: the embedded database behind "sqlite:PATH" connect strings.
//
// Design notes:
//  1. Transactions are implicit: the first statement after logon, commit or rollback that
//     changes or locks anything runs "BEGIN" first; COMMIT and ROLLBACK end it. A plain
//     query outside a transaction reads the latest committed data, as a query on the server
//     does. A database file the interface makes runs in WAL mode, so a writer commits while
//     others read; a file it finds keeps the journal mode it has (the user's file is never
//     changed by a logon).
//  2. SQLite locks the whole database, not rows. A NOWAIT request (LOCK TABLE in a mode that
//     keeps other writers out, SELECT ... FOR UPDATE) takes the database's write lock at once
//     with no busy wait, so a second session that holds it gives 54 (resource busy); without
//     NOWAIT the request waits up to kBusyWaitMs. Other statements wait likewise. The write
//     lock, like a row lock elsewhere, lasts until commit or rollback.
//  2a. In WAL a transaction reads the file as it stood at its first read, and its write lock
//     is refused (SQLITE_BUSY_SNAPSHOT) once another session has committed since: a query
//     left open on rows not yet fetched holds that read, as does a transaction that has read,
//     so no wait would ever get the lock. A transaction that has written nothing yet (in no
//     schema: its own temporary tables count) is begun again on the file as it stands
//     (renew_snapshot): every open query first reads its remaining rows into memory, so that
//     it gives the rows it would have given, as a server's cursor does, and the savepoints
//     standing are taken again, empty as they were. One that has written keeps its refusal.
//  3. At logon the connection gets the functions that generated SQL relies on (upi_nextval,
//     upi_currval, upi_sysdate, upi_user, upi_userenv, upi_uid, to_char, to_date, to_number and the type helpers of
//     the dictionary); sequences are rows of the table upi_sequences, made in the database
//     file by the first CREATE SEQUENCE, so that a session that makes none leaves the file
//     as it found it.
//  4. DUAL and the dictionary (ALL_TABLES and the rest) are TEMP views built over
//     sqlite_schema and the table-valued pragmas (ALL_OBJECTS over the interface's table
//     upi_all_objects). Most sessions never name one, and making
//     them costs more than the rest of a logon, so a view is made when a statement fails to
//     prepare for want of it (make_view), and that statement is prepared again; a query gets
//     the texts of the views it misses before it instead, and makes none; a view of
//     the file that reads one makes them all (make_dictionary). A database file holding an
//     object of a dictionary name gets them all at logon, so that the view is found first as
//     it always is.
//  5. Views kept in the database file get TEMP twins with the dictionary and after every
//     definition (shadow_views), so that a view over the dictionary views works in every
//     session.
#include <strings.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "db.h"
#include "definition_text.h"
#include "server_statements.h"
#include "masks.h"
#include "numdate.h"

namespace upi {

namespace {

constexpr int kBusyWaitMs = 10000;

const char kSequenceTable[] = "CREATE TABLE IF NOT EXISTS main.upi_sequences (name TEXT PRIMARY KEY, "
                              "next_value INTEGER NOT NULL, increment_by INTEGER NOT NULL)";

void set_error(DbError &err, sqlite3 *db, int rc) {
    const char *msg = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    err.code = map_sqlite_error(db != nullptr ? sqlite3_extended_errcode(db) : rc, msg);
    err.message = msg;
    err.position = db != nullptr ? sqlite3_error_offset(db) : -1;
}

// Internal type, size, precision and scale from a declared column type.
ColumnInfo type_from_decl(const char *decl) {
    ColumnInfo c;
    std::string d;
    for (const char *p = decl; p != nullptr && *p != '\0'; ++p) d += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    int args[2] = {-1, -1};
    size_t paren = d.find('(');
    if (paren != std::string::npos) {
        std::sscanf(d.c_str() + paren, "(%d , %d", &args[0], &args[1]);
        d.resize(paren);
    }
    while (!d.empty() && d.back() == ' ') d.pop_back();
    if (d == "LONG RAW") { c.type = 24; c.size = 0; }
    else if (d == "LONG" || d == "LONG VARCHAR") { c.type = 8; c.size = 0; }
    else if (d == "RAW" || d == "BLOB") { c.type = 23; c.size = args[0] > 0 ? args[0] : 2000; }
    else if (d == "DATE" || d.rfind("TIMESTAMP", 0) == 0) { c.type = 12; c.size = 7; }
    else if (d == "CHAR" || d == "CHARACTER" || d == "NCHAR") { c.type = 96; c.size = args[0] > 0 ? args[0] : 1; }
    else if (d.find("CHAR") != std::string::npos || d.find("TEXT") != std::string::npos ||
             d.find("CLOB") != std::string::npos || d.find("STRING") != std::string::npos) {
        c.type = 1;
        c.size = args[0] > 0 ? args[0] : 4000;
    } else if (d == "ROWID") { c.type = 11; c.size = 18; }
    else if (!d.empty()) {
        c.type = 2;
        c.size = 22;
        if (d == "NUMBER" || d == "NUMERIC" || d == "DECIMAL") {
            c.precision = args[0] > 0 ? args[0] : 0;
            c.scale = args[1] >= 0 ? args[1] : 0;
        } else if (d.find("INT") != std::string::npos) {
            c.precision = 38;
        }
    } else {
        c.type = 0;  // no declared type: an expression
    }
    return c;
}

// DATA_TYPE of the dictionary: the server kind's word for the internal type, as the
// PostgreSQL views give it, so that callers decoding it (the store's ROSATTRIBS) see an
// INTEGER or REAL column as a NUMBER and a TEXT column as a VARCHAR2 on either database.
const char *dictionary_type_name(const ColumnInfo &c) {
    switch (c.type) {
    case 2: return "NUMBER";
    case 96: return "CHAR";
    case 12: return "DATE";
    case 23: return "RAW";
    case 8: return "LONG";
    case 24: return "LONG RAW";
    case 11: return "ROWID";
    default: return "VARCHAR2";
    }
}

bool looks_like_datetime(const Cell &c) {
    DateTime dt;
    return c.kind == Cell::text && c.n == 19 && parse_datetime(std::string_view(c.p, c.n), dt);
}

class SqliteBackend;
bool is_dictionary_view(std::string_view name);
bool is_dictionary_text(std::string_view stored);
size_t dictionary_view_count();
size_t dictionary_index(std::string_view name);
std::string_view dictionary_view_name(size_t view);
std::string with_dictionary(const std::string &sql, const std::vector<bool> &views);

// A query prepared from its text without the null placements (Rewritten::without_null_order),
// because its ordering columns were declared NOT NULL: what the choice was made on, and how
// many times SQLite had made the statement again for a changed schema when it was.
struct NullOrderChoice {
    std::vector<int> columns;
    std::string table;
    int reprepared = 0;
};

class SqliteStatement : public Statement {
public:
    SqliteStatement(SqliteBackend &owner, sqlite3_stmt *stmt, const Rewritten &rw, int64_t schema, bool plain,
                    std::vector<ColumnInfo> described = {});
    ~SqliteStatement() override;

    int describe(std::vector<ColumnInfo> &out, DbError &err) override;
    int execute(const std::vector<Value> &params, int64_t *rows_changed, DbError &err) override;
    int next(DbError &err) override;
    Cell cell(int i) override { return column(i); }
    // The transaction the statement locked in has ended: its read ends with it, or the open
    // statement would keep a read lock on the file (in a rollback journal, other sessions
    // could not write) or an old snapshot (in WAL, this session's next lock would stay busy).
    void end_read() {
        sqlite3_reset(stmt_);
        first_row_ready_ = false;
        done_ = true;
        reading_ahead_ = false;
        ahead_.clear();
    }
    // An open query's remaining rows, read into memory so that its read of the file ends
    // (design note 2a); a failure met on the way comes after them.
    void read_ahead();
    // An update keeps its row's row id: only an insert gives one.
    bool written_row(int64_t &out) const override {
        out = inserted_;
        return inserted_ > 0;
    }

    // A fetched row's cells in one call, each built in its place.
    void cells(Cell *out, int n) override {
        for (int i = 0; i < n; ++i) ::new (static_cast<void *>(out + i)) Cell(column(i));
    }

private:
    // A row read ahead: each cell's bytes kept with it.
    struct KeptCell {
        Cell::Kind kind = Cell::null;
        int64_t i = 0;
        double d = 0;
        std::string bytes;
    };
    Cell column(int i) {
        Cell c;
        if (reading_ahead_) {
            const KeptCell &k = ahead_[ahead_row_][static_cast<size_t>(i)];
            c.kind = k.kind;
            c.i = k.i;
            c.d = k.d;
            if (k.kind == Cell::text || k.kind == Cell::blob) {
                c.p = k.bytes.data();
                c.n = k.bytes.size();
            }
            return c;
        }
        // The column's value found once for its type and its bytes: each column call finds it
        // again and takes the connection's lock around the look.
        sqlite3_value *v = sqlite3_column_value(stmt_, i);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: c.kind = Cell::integer; c.i = sqlite3_value_int64(v); break;
        case SQLITE_FLOAT: c.kind = Cell::real; c.d = sqlite3_value_double(v); break;
        case SQLITE_TEXT:
            c.kind = Cell::text;
            c.p = reinterpret_cast<const char *>(sqlite3_value_text(v));
            c.n = static_cast<size_t>(sqlite3_value_bytes(v));
            break;
        case SQLITE_BLOB:
            c.kind = Cell::blob;
            c.p = static_cast<const char *>(sqlite3_value_blob(v));
            c.n = static_cast<size_t>(sqlite3_value_bytes(v));
            break;
        default: break;
        }
        return c;
    }

    int bind(const std::vector<Value> &params, DbError &err);
    // After a step that SQLite began by making the statement again for a changed schema: the
    // choice of a text without null placements is made again.
    bool null_order_again();

    SqliteBackend &owner_;
    sqlite3_stmt *stmt_;
    bool for_update_, nowait_, query_;
    bool definition_;
    int64_t schema_;  // the schema version a query was prepared against (-1 unknown)
    bool inserts_row_;
    int64_t inserted_ = 0;  // the row id the last execute gave its new row (0: none)
    std::string text_;
    // The columns every describe gives, when none of them is an expression (whose type its
    // first row gives): kept with the statement, as they hold while the schema does.
    std::vector<ColumnInfo> described_;
    std::unique_ptr<NullOrderChoice> plain_;  // set while the text without null placements is the one prepared
    std::vector<std::string> more_;  // further statements of a rewrite that split one in several
    std::string undo_;               // what takes back the statements before a further one that failed
    bool first_row_ready_ = false;
    bool done_ = false;
    bool bound_ = false;  // an execute has bound the caller's values
    bool reading_ahead_ = false;  // the rows come from ahead_, the statement is reset
    std::vector<std::vector<KeptCell>> ahead_;
    size_t ahead_row_ = 0;  // the row of ahead_ that next() gave last
    size_t ahead_next_ = 0;
    DbError ahead_error_;  // what ended the read ahead short of the last row (code 0: nothing)
};

class SqliteBackend : public Backend {
public:
    SqliteBackend(sqlite3 *db, std::string user, std::string path, bool created)
        : db_(db), created_(created), user_(std::move(user)), path_(std::move(path)) {}
    ~SqliteBackend() override {
        forget_idle();
        for (auto &k : fixed_) sqlite3_finalize(k.second);
        sqlite3_finalize(schema_check_);
        sqlite3_finalize(schema_cookie_);
        sqlite3_finalize(session_objects_);
        // Outside a transaction a rollback is an error SQLite must still parse and run.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }

    // A statement closed by its cursor is kept, reset and unbound, for the next cursor that
    // parses the same text. SQLite prepares a kept statement again when it runs after a
    // change of the schema, but a query is described before it runs and would give the
    // columns it was prepared with: a query is kept with the schema version it was prepared
    // against and taken again only while the schema still has that version. The
    // connection's own definition statements drop every kept statement.
    void keep_idle(const std::string &text, sqlite3_stmt *stmt, bool definition, int64_t schema, bool plain,
                   std::vector<ColumnInfo> &&described) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        const bool query = sqlite3_column_count(stmt) > 0;
        if (definition || (query && schema < 0) || idle_.size() >= kIdleStatements) {
            sqlite3_finalize(stmt);
            return;
        }
        idle_.emplace(text, Kept{stmt, schema, plain, std::move(described)});
    }
    void forget_idle() {
        for (auto &kept : idle_) sqlite3_finalize(kept.second.stmt);
        idle_.clear();
        schema_known_ = false;
    }

    // A query FOR UPDATE is open on its rows until the transaction that locked them ends.
    void note_locking(SqliteStatement *statement) {
        if (std::find(locking_.begin(), locking_.end(), statement) == locking_.end()) locking_.push_back(statement);
    }
    void forget_locking(SqliteStatement *statement) { std::erase(locking_, statement); }
    void note_statement(SqliteStatement *statement) { statements_.push_back(statement); }
    void forget_statement(SqliteStatement *statement) { std::erase(statements_, statement); }

    // Begins again a transaction that has read but not written, on the file as it stands
    // (design note 2a); 0 when it was, the caller then asks for its write lock again.
    int renew_snapshot() {
        // Any schema written (the file, an attached one, the session's own temporary objects) keeps it.
        if (sqlite3_txn_state(db_, nullptr) != SQLITE_TXN_READ) return 1;
        for (SqliteStatement *statement : statements_) statement->read_ahead();
        if (sqlite3_get_autocommit(db_)) return 0;
        schema_known_ = false;
        DbError err;
        if (run_fixed("ROLLBACK", err) != 0 || run_fixed("BEGIN", err) != 0) return 1;
        for (const std::string &name : savepoints_)
            if (exec(("SAVEPOINT " + name).c_str(), err) != 0) return 1;
        return 0;
    }

    // The version of the main schema, or -1 when it cannot be read without harm. Outside a
    // transaction it is read each time (another connection may change the schema between
    // two statements); inside one it is read once, and only once the transaction has read
    // or written: a read at its start would pin its snapshot before its write lock.
    // SQLite compiles a statement against the schema the connection last read, which after
    // another connection's change is the old one until a statement that checks it runs. One
    // statement reads the schema table, which brings the connection's schema up to date, and
    // while it holds its row the version is read from the file's header in the same read, so
    // that what is prepared next sees the version given back and the file is locked once for
    // both. The pragma itself reads the header: its table-valued form would prepare the
    // pragma again at every read.
    int64_t schema_version() {
        const bool in_transaction = !sqlite3_get_autocommit(db_);
        if (in_transaction && schema_known_) return schema_;
        if (in_transaction && sqlite3_txn_state(db_, "main") == SQLITE_TXN_NONE) return -1;
        if (schema_check_ == nullptr &&
            sqlite3_prepare_v2(db_, "SELECT EXISTS (SELECT 1 FROM main.sqlite_schema)", -1, &schema_check_, nullptr) !=
                SQLITE_OK)
            return -1;
        if (!cookie_prepared()) return -1;
        const int64_t version = sqlite3_step(schema_check_) == SQLITE_ROW ? cookie() : -1;
        sqlite3_reset(schema_check_);
        schema_ = version;
        schema_known_ = in_transaction && version >= 0;
        return version;
    }

    bool cookie_prepared() {
        return schema_cookie_ != nullptr ||
               sqlite3_prepare_v2(db_, "PRAGMA main.schema_version", -1, &schema_cookie_, nullptr) == SQLITE_OK;
    }

    // The schema's version in the file's header, read in the read transaction that a
    // statement of the caller's holds open (cookie_prepared first); -1 when it cannot be read.
    int64_t cookie() {
        const bool read =
            sqlite3_step(schema_cookie_) == SQLITE_ROW && sqlite3_column_type(schema_cookie_, 0) == SQLITE_INTEGER;
        const int64_t version = read ? sqlite3_column_int64(schema_cookie_, 0) : -1;
        sqlite3_reset(schema_cookie_);
        return version;
    }

    // Whether the main schema still has `version`, told outside a transaction without a read
    // transaction of its own (which costs a lock, its release and three looks at the files). A
    // file in rollback-journal mode holds the version in its header, which the commit of every
    // change of the schema writes before it ends: the header's bytes give what a check at that
    // moment gives, and a commit under way shows the old version or the new one, as a check just
    // before or just after it would. A file in WAL mode has its newest header in the log, and a
    // version that differs is checked in a read transaction (schema_version), as is any file
    // whose header cannot be read.
    bool header_has_version(int64_t version) {
        if (version < 0 || !sqlite3_get_autocommit(db_)) return false;
        sqlite3_file *file = nullptr;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
            file->pMethods == nullptr)
            return false;
        unsigned char header[44];
        if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK) return false;
        // The format's name, then read and write versions 1: the legacy (rollback-journal) format.
        if (std::memcmp(header, "SQLite format 3", 16) != 0 || header[18] != 1 || header[19] != 1) return false;
        const uint32_t cookie = uint32_t(header[40]) << 24 | uint32_t(header[41]) << 16 | uint32_t(header[42]) << 8 |
                                uint32_t(header[43]);
        return int64_t(int32_t(cookie)) == version;
    }

    int setup(DbError &err);

    Dialect dialect() const override { return Dialect::sqlite; }

    int prepare(const Rewritten &rw, std::unique_ptr<Statement> &out, DbError &err) override {
        // A sequence is an object of the schema: a text naming one that does not exist is
        // refused when it is parsed, as a missing table is.
        for (const std::string &name : rw.sequences) {
            sqlite3_stmt *check = nullptr;
            bool found = false;
            if (sqlite3_prepare_v2(db_, "SELECT 1 FROM main.upi_sequences WHERE name = ?1", -1, &check, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(check, 1, name.c_str(), -1, SQLITE_TRANSIENT);
                found = sqlite3_step(check) == SQLITE_ROW;
            }
            sqlite3_finalize(check);
            if (!found) {
                err.code = UPI_NO_SUCH_SEQUENCE;
                err.message = "sequence " + name + " does not exist";
                err.position = -1;
                return err.code;
            }
        }
        if (rw.makes_sequence)
            if (int r = exec(kSequenceTable, err)) return r;
        if (rw.kind == StatementKind::ddl) {
            TriggerDefinition d;
            if (parse_trigger_definition(rw.sql, &d)) {
                Rewritten replaced = rw;
                if (int r = trigger_define(d, &replaced, err)) return r;
                return prepare(replaced, out, err);
            }
        }
        // A kept query is taken again only while the schema has the version it was made against.
        int64_t schema = -1;
        bool checked = false;
        auto kept = idle_.find(rw.sql);
        if (kept != idle_.end()) {
            Kept k = std::move(kept->second);
            idle_.erase(kept);
            if (sqlite3_column_count(k.stmt) == 0 || header_has_version(k.schema) ||
                k.schema == (schema = schema_version())) {
                out = std::make_unique<SqliteStatement>(*this, k.stmt, rw, k.schema, k.plain, std::move(k.described));
                return 0;
            }
            checked = true;
            sqlite3_finalize(k.stmt);
        }
        // Only a query's columns depend on the schema being current when it is made: SQLite
        // makes any statement again that runs after a change, and checks the schema itself
        // before it refuses a text naming what it does not know. So the check comes after the
        // statement is made, and only for a query: when the version is the one the last check
        // brought the connection's schema up to date with, nothing has changed since and the
        // query was made against that version; otherwise the check has brought the schema up
        // to date and the query is made again. A file whose header has that version tells so
        // without the check's read transaction. Before any check the schema is brought up to
        // date first.
        const int64_t before = schema_;
        if (!checked && before < 0) {
            schema = schema_version();
            checked = true;
        }
        sqlite3_stmt *stmt = nullptr;
        int rc = prepare_text(rw.sql, &stmt);
        if (rc == SQLITE_OK && stmt != nullptr && !checked && sqlite3_column_count(stmt) > 0) {
            schema = header_has_version(before) ? before : schema_version();
            if (schema >= 0 && schema != before) {
                sqlite3_finalize(stmt);
                stmt = nullptr;
                rc = prepare_text(rw.sql, &stmt);
            }
        }
        if (rc == SQLITE_OK && stmt != nullptr && sqlite3_column_count(stmt) > 0 && make_hiding_views(schema)) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
            rc = prepare_text(rw.sql, &stmt);
        }
        if (rc != SQLITE_OK) {
            set_error(err, db_, rc);
            return err.code;
        }
        if (stmt == nullptr) {  // blank text or a comment alone
            err.code = 900;
            err.message = "empty statement";
            err.position = 0;
            return err.code;
        }
        bool chosen = false;
        if (!rw.without_null_order.empty() && never_null(stmt, rw.null_order_columns, rw.null_order_table)) {
            sqlite3_stmt *plain = nullptr;
            if (prepare_text(rw.without_null_order, &plain) == SQLITE_OK && plain != nullptr) {
                sqlite3_finalize(stmt);
                stmt = plain;
                chosen = true;
            } else {
                sqlite3_finalize(plain);
            }
        }
        out = std::make_unique<SqliteStatement>(*this, stmt, rw, sqlite3_column_count(stmt) > 0 ? schema : -1, chosen);
        return 0;
    }

    // Whether each ordering column of a query the rewriter offered without its null placements
    // (Rewritten::without_null_order) is a column that its table, the one the query names,
    // declares NOT NULL: then no row has a null there to place. A view of the name, or a
    // temporary object hiding the table, is never taken for it.
    bool never_null(sqlite3_stmt *stmt, const std::vector<int> &columns, const std::string &table_name) {
        const int count = sqlite3_column_count(stmt);
        for (int position : columns) {
            if (position < 1 || position > count) return false;
            const char *database = sqlite3_column_database_name(stmt, position - 1);
            const char *table = sqlite3_column_table_name(stmt, position - 1);
            const char *column = sqlite3_column_origin_name(stmt, position - 1);
            if (!database || !table || !column || sqlite3_stricmp(table, table_name.c_str()) != 0 ||
                sqlite3_stricmp(database, "main") != 0)
                return false;
            int not_null = 0;
            if (sqlite3_table_column_metadata(db_, database, table, column, nullptr, nullptr, &not_null, nullptr,
                                              nullptr) != SQLITE_OK ||
                !not_null)
                return false;
        }
        sqlite3_stmt *hiding = fixed("SELECT 1 FROM temp.sqlite_schema WHERE name = ?1 COLLATE NOCASE");
        if (!hiding) return false;
        sqlite3_bind_text(hiding, 1, table_name.c_str(), -1, SQLITE_TRANSIENT);
        const bool hidden = sqlite3_step(hiding) == SQLITE_ROW;
        sqlite3_reset(hiding);
        sqlite3_clear_bindings(hiding);
        return !hidden;
    }

    // The query's text with its null placements, prepared in place of a statement made without
    // them whose ordering columns are no longer all declared NOT NULL; null while they still are
    // (or when the text cannot be prepared, and the statement stays as it is).
    sqlite3_stmt *with_null_order(sqlite3_stmt *stmt, const std::string &text, const NullOrderChoice &choice) {
        if (never_null(stmt, choice.columns, choice.table)) return nullptr;
        sqlite3_stmt *full = nullptr;
        if (prepare_text(text, &full) != SQLITE_OK || full == nullptr) {
            sqlite3_finalize(full);
            return nullptr;
        }
        return full;
    }

    // The server kind's "CREATE OR REPLACE TRIGGER name timing event ON [owner.]table
    // [REFERENCING NEW AS NEW OLD AS OLD] [FOR EACH ROW] [WHEN (condition)] block" in SQLite's
    // words: SQLite has no OR REPLACE, so the trigger of that name is dropped and made again
    // inside a savepoint that a refused definition rolls back, keeping the old trigger. What
    // SQLite cannot hold is refused with a message: more than one event, other correlation
    // names than NEW and OLD, a table of another owner.
    int trigger_define(const TriggerDefinition &d, Rewritten *out, DbError &err) {
        auto refuse = [&](const std::string &why) {
            err.code = UPI_NOT_SUPPORTED;
            err.message = why;
            err.position = -1;
            return err.code;
        };
        auto upper = [](std::string s) {
            for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return s;
        };
        std::string events = " " + upper(d.events) + " ";
        for (char &ch : events)
            if (std::isspace(static_cast<unsigned char>(ch))) ch = ' ';
        if (events.find(" OR ") != std::string::npos)
            return refuse("a SQLite trigger fires on one event: " + d.events);
        std::string names = upper(d.referencing);
        names.erase(std::remove_if(names.begin(), names.end(), [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); }),
                    names.end());
        if (!names.empty() && names != "NEWASNEWOLDASOLD" && names != "OLDASOLDNEWASNEW" && names != "NEWASNEW" &&
            names != "OLDASOLD")
            return refuse("a SQLite trigger names the rows NEW and OLD: REFERENCING " + d.referencing);
        if (!d.owner.text.empty() && (d.owner.quoted ? d.owner.text != user_ : upper(d.owner.text) != upper(user_)))
            return refuse("the table " + d.owner.text + "." + d.table.text + " is not one of the database's");
        auto quoted = [](const std::string &name) {
            std::string q = "\"";
            for (char ch : name) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            return q + "\"";
        };
        // A trigger being replaced keeps the name it has in the schema.
        std::string name = d.name.text;
        sqlite3_stmt *q = nullptr;
        const char *lookup = d.name.quoted ? "SELECT name FROM main.sqlite_schema WHERE type = 'trigger' AND name = ?1"
                                           : "SELECT name FROM main.sqlite_schema WHERE type = 'trigger' AND "
                                             "name = ?1 COLLATE NOCASE";
        if (sqlite3_prepare_v2(db_, lookup, -1, &q, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(q) == SQLITE_ROW)
                name = reinterpret_cast<const char *>(sqlite3_column_text(q, 0));
        }
        sqlite3_finalize(q);
        std::string body = d.body;
        if (!body.empty() && body.back() == ';') body.pop_back();
        std::string create = "CREATE TRIGGER " + quoted(name) + " " + d.events + " ON " +
                             (d.table.quoted ? quoted(d.table.text) : d.table.text);
        if (d.each_row) create += " FOR EACH ROW";
        if (!d.when.empty()) create += " WHEN " + d.when;
        create += " " + body;
        out->sql = "SAVEPOINT upi_trigger";
        out->pieces.clear();
        out->more = {"DROP TRIGGER IF EXISTS " + quoted(name), create, "RELEASE upi_trigger"};
        out->undo = "ROLLBACK TO upi_trigger; RELEASE upi_trigger";
        return 0;
    }

    int lock_table(const Rewritten &rw, DbError &err) override {
        // The table must exist. A writer locks the same tables for every module it stores: a
        // plain name of a table is looked up in the connection's schema, as a prepare would,
        // without compiling a statement; anything else (a view, a qualified or quoted name, a
        // name not found) is prepared, which also says why it fails. Nothing here may read
        // the file: a read would pin the transaction's snapshot before its write lock.
        const std::string &name = rw.lock_table_name;
        const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
        });
        int rc = plain ? sqlite3_table_column_metadata(db_, nullptr, name.c_str(), nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr)
                       : SQLITE_ERROR;
        if (rc != SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            rc = prepare_text("SELECT 1 FROM " + name + " WHERE 0", &stmt);
            sqlite3_finalize(stmt);
        }
        if (rc != SQLITE_OK) {
            set_error(err, db_, rc);
            err.position = -1;
            return err.code;
        }
        if (int r = begin(err)) return r;
        if (rw.lock_exclusive) return write_lock(rw.nowait, err);
        return 0;
    }

    int savepoint(const Rewritten &rw, DbError &err) override {
        if (int r = begin(err)) return r;
        if (int r = exec(rw.sql.c_str(), err)) return r;
        note_savepoint(rw.sql);
        return 0;
    }

    // Read only: the connection refuses changes (query_only) until the transaction ends.
    int set_transaction(const Rewritten &rw, DbError &err) override {
        if (int r = begin(err)) return r;
        if (!rw.read_only) return 0;
        read_only_ = true;
        return exec("PRAGMA query_only = 1", err);
    }

    int commit(DbError &err) override { return end_transaction("COMMIT", err); }
    int rollback(DbError &err) override { return end_transaction("ROLLBACK", err); }
    std::string product() override { return std::string("SQLite ") + sqlite3_libversion(); }
    int set_nonblocking(bool on) override { return on ? 1010 : 0; }
    int cancel() override {
        sqlite3_interrupt(db_);
        return 0;
    }
    int reset(DbError &) override { return 0; }
    // A session's own objects live in the temp schema: dropping them leaves the connection
    // as a new one finds it. The dictionary's views made one by one as statements named them
    // are the connection's, not the session's: the same text for every session of the file,
    // reading only what the file holds when they are read. They stay, so that the next user
    // does not make them again; one whose text is not the dictionary's is the session's and
    // goes. The whole dictionary, with the twins of the file's views, goes as before.
    int discard_session(DbError &err) override {
        if (int r = rollback(err)) return r;
        std::vector<std::string> drops;
        // The listing of the session's own objects is prepared once per connection and kept
        // reset between uses: it is never described, its columns are fixed, and SQLite
        // prepares it again by itself when the temporary schema has changed since.
        if (session_objects_ == nullptr) {
            int rc = sqlite3_prepare_v2(db_,
                                        "SELECT type, name, sql FROM temp.sqlite_master WHERE type <> 'index' "
                                        "AND name NOT LIKE 'sqlite_%'",
                                        -1, &session_objects_, nullptr);
            if (rc != SQLITE_OK) {
                set_error(err, db_, rc);
                sqlite3_finalize(session_objects_);
                session_objects_ = nullptr;
                return err.code;
            }
        }
        sqlite3_stmt *list = session_objects_;
        int rc;
        while ((rc = sqlite3_step(list)) == SQLITE_ROW) {
            std::string type = reinterpret_cast<const char *>(sqlite3_column_text(list, 0));
            std::string name = reinterpret_cast<const char *>(sqlite3_column_text(list, 1));
            const auto *sql = reinterpret_cast<const char *>(sqlite3_column_text(list, 2));
            if (!dictionary_ && type == "view" && sql != nullptr && is_dictionary_text(sql)) continue;
            std::string quoted = "\"";
            for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            drops.push_back("DROP " + type + " IF EXISTS temp." + quoted + "\"");
        }
        sqlite3_reset(list);
        // Tables last, after what may lean on them.
        std::stable_partition(drops.begin(), drops.end(), [](const std::string &d) { return d.rfind("DROP table", 0) != 0; });
        if (rc != SQLITE_DONE) {
            set_error(err, db_, rc);
            return err.code;
        }
        dictionary_ = false;
        // A statement kept idle may name what goes: the next user's is prepared anew, and may
        // find a view of the dictionary in that name's place.
        if (!drops.empty()) forget_idle();
        for (const std::string &drop : drops)
            if (int r = exec(drop.c_str(), err)) return r;
        return 0;
    }

    // The savepoints standing, oldest first, as SAVEPOINT, RELEASE and ROLLBACK TO leave them.
    void note_savepoint(const std::string &sql) {
        std::vector<std::string> words;
        for (size_t at = 0; at < sql.size();) {
            const size_t end = sql.find_first_of(" \t\r\n;", at);
            if (end != at) words.push_back(sql.substr(at, end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (words.size() < 2) return;
        auto is = [](const std::string &word, const char *keyword) { return strcasecmp(word.c_str(), keyword) == 0; };
        const std::string &name = words.back();
        if (is(words[0], "SAVEPOINT")) {
            savepoints_.push_back(name);
            return;
        }
        // RELEASE ends the savepoint named, ROLLBACK TO keeps it; both end the later ones.
        const bool release = is(words[0], "RELEASE");
        for (size_t k = savepoints_.size(); k-- > 0;)
            if (strcasecmp(savepoints_[k].c_str(), name.c_str()) == 0) {
                savepoints_.resize(release ? k : k + 1);
                return;
            }
    }

    // Opens the implicit transaction when none is open.
    int begin(DbError &err) {
        if (!sqlite3_get_autocommit(db_)) return 0;
        return run_fixed("BEGIN", err);
    }

    // Takes the database's write lock, waiting unless nowait: an empty delete from a table
    // of the file starts a write transaction and changes nothing. A file without tables has
    // nothing to lock.
    int write_lock(bool nowait, DbError &err) {
        std::string table;
        if (sqlite3_stmt *q = fixed("SELECT name FROM main.sqlite_schema WHERE type = 'table' "
                                    "AND sql NOT LIKE 'CREATE VIRTUAL%' LIMIT 1")) {
            if (sqlite3_step(q) == SQLITE_ROW) table = reinterpret_cast<const char *>(sqlite3_column_text(q, 0));
            sqlite3_reset(q);
        }
        if (table.empty()) return 0;
        std::string empty_write = "DELETE FROM main.\"";
        for (char ch : table) empty_write += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        empty_write += "\" WHERE 0";
        if (nowait) sqlite3_busy_timeout(db_, 0);
        int r = run_fixed(empty_write, err);
        if (r != 0 && sqlite3_extended_errcode(db_) == SQLITE_BUSY_SNAPSHOT && renew_snapshot() == 0)
            r = run_fixed(empty_write, err);
        if (nowait) sqlite3_busy_timeout(db_, kBusyWaitMs);
        return r;
    }

    // A view of the database file cannot name the TEMP dictionary views, so each such view has
    // a TEMP twin of the same name and text, which name lookups find first. Definitions drop
    // the twins before they run and make them again afterwards; before the dictionary is made
    // there are none.
    void shadow_views(bool make) {
        if (!dictionary_) return;
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT name, sql FROM main.sqlite_schema WHERE type = 'view'", -1, &q, nullptr) != SQLITE_OK)
            return;
        std::vector<std::string> texts;
        while (sqlite3_step(q) == SQLITE_ROW) {
            std::string name = reinterpret_cast<const char *>(sqlite3_column_text(q, 0));
            std::string quoted = "\"";
            for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            quoted += '"';
            if (!make) {
                texts.push_back("DROP VIEW IF EXISTS temp." + quoted);
                continue;
            }
            const char *sql = reinterpret_cast<const char *>(sqlite3_column_text(q, 1));
            std::string upper;
            for (const char *p = sql != nullptr ? sql : ""; *p; ++p) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            auto word = [&](size_t i) { return i < upper.size() && (std::isalnum(static_cast<unsigned char>(upper[i])) || upper[i] == '_'); };
            size_t at = upper.find("VIEW");
            while (at != std::string::npos && !(upper.compare(at, 2, "AS") == 0 && !word(at + 2) && at > 0 && !word(at - 1)))
                at = at + 1 < upper.size() ? at + 1 : std::string::npos;
            if (at != std::string::npos) texts.push_back("CREATE TEMP VIEW IF NOT EXISTS " + quoted + " AS" + std::string(sql + at + 2));
        }
        sqlite3_finalize(q);
        for (const std::string &t : texts) sqlite3_exec(db_, t.c_str(), nullptr, nullptr, nullptr);
    }

    int exec(const char *sql, DbError &err) {
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            set_error(err, db_, rc);
            err.position = -1;
            return err.code;
        }
        return 0;
    }

    // The interface's own single statements that run for every transaction or sequence value
    // (begin, commit, the write lock, the sequence increment) are prepared once per
    // connection and kept reset; SQLite prepares them again itself after a schema change.
    sqlite3_stmt *fixed(const std::string &sql) {
        auto found = fixed_.find(sql);
        if (found != fixed_.end()) return found->second;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        if (fixed_.size() >= kFixedStatements) {
            for (auto &k : fixed_) sqlite3_finalize(k.second);
            fixed_.clear();
        }
        fixed_.emplace(sql, stmt);
        return stmt;
    }
    // Runs a statement that returns no rows, as exec does.
    int run_fixed(const std::string &sql, DbError &err) {
        sqlite3_stmt *stmt = fixed(sql);
        if (stmt == nullptr) return exec(sql.c_str(), err);
        int rc = sqlite3_step(stmt);
        while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
        const int reset = sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) {
            set_error(err, db_, reset != SQLITE_OK ? reset : rc);
            err.position = -1;
            return err.code;
        }
        return 0;
    }

    int make_dictionary(DbError &err);
    bool names_a_dictionary_view();

    sqlite3 *db() { return db_; }
    bool wal() const { return wal_; }
    const std::string &user() const { return user_; }
    std::map<std::string, int64_t> &currvals() { return currvals_; }

private:
    // Prepares a text, making the dictionary's views it misses first. A view the text (or a
    // view of the session) names is made alone, with those it reads in turn: a run asks one or
    // two of them, and making all of them is most of a logon's cost. A view of the file that
    // reads one (SQLite names it "main." in the message) needs the whole dictionary and the
    // file views' twins.
    //
    // A query needs no view made: the views it misses are put before it as common table
    // expressions of the same texts, which SQLite reads as it reads a view, so that a logon
    // asking the dictionary writes no temporary schema. Those views are then the connection's
    // as if made (inlined_): a statement that names one as an object (DROP VIEW) gets it made,
    // and one that an object of the file takes the name of later is made, so that it hides
    // that object as a view made before would. A query that fails with them for another
    // reason is prepared again as it is, with the views made, and fails as it did.
    int prepare_text(const std::string &sql, sqlite3_stmt **stmt) {
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), stmt, nullptr);
        std::vector<bool> with(dictionary_view_count());
        bool inline_views = false, looked = false;
        const auto make_inlined = [&] {
            DbError ignored;
            for (size_t v = 0; v < with.size(); ++v)
                if (with[v]) make_view(dictionary_view_name(v), ignored);
            inline_views = false;
        };
        // Reading the schema's version clears SQLite's message of a refusal: a text given back
        // refused after that is prepared again, for its caller to read the message.
        bool message_cleared = false;
        const auto refused = [&] {
            if (message_cleared) rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), stmt, nullptr);
            return rc;
        };
        for (size_t tries = 0; rc != SQLITE_OK && tries <= 2 * dictionary_view_count(); ++tries) {
            const std::string refusal = sqlite3_errmsg(db_);
            message_cleared = false;
            // An object of the file that took the name of a view read before is hidden by it:
            // once that view is made the text is prepared again. With none made the text would
            // be refused as it was (SQLite brought its schema up to date before refusing).
            // A file whose header still has the version of the last look has no object that
            // took a view's name since, as a read of its schema would tell.
            if (!looked && !inline_views && !dictionary_ &&
                std::find(inlined_.begin(), inlined_.end(), true) != inlined_.end()) {
                looked = true;
                if (!header_has_version(inlined_schema_)) {
                    message_cleared = true;
                    if (make_hiding_views(schema_version())) {
                        rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), stmt, nullptr);
                        continue;
                    }
                }
            }
            std::string_view missing = refusal;
            // A temporary object of the session named as a dictionary view made alone (one a new
            // logon would not have made yet) takes the name: the view goes.
            if (taken_from_view(missing)) {
                rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), stmt, nullptr);
                continue;
            }
            constexpr std::string_view no_view = "no such view: ";
            if (missing.substr(0, no_view.size()) == no_view && !dictionary_) {
                const size_t view = dictionary_index(missing.substr(no_view.size()));
                if (view == std::string_view::npos || !inlined_[view]) return refused();
                DbError ignored;
                if (make_view(dictionary_view_name(view), ignored) != 0) return rc;
                rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), stmt, nullptr);
                continue;
            }
            const bool no_table = missing.rfind("no such table: ", 0) == 0;
            if (!no_table && inline_views) {
                make_inlined();
                rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), stmt, nullptr);
                continue;
            }
            if (!no_table) return refused();
            missing.remove_prefix(std::strlen("no such table: "));
            const bool of_the_file = missing.find('.') != std::string_view::npos;
            missing.remove_prefix(missing.find_last_of('.') == std::string_view::npos ? 0 : missing.find_last_of('.') + 1);
            const size_t view = of_the_file || dictionary_ ? std::string_view::npos : dictionary_index(missing);
            if (view != std::string_view::npos && !with[view]) {
                with[view] = true;
                const std::string text = with_dictionary(sql, with);
                if (!text.empty()) {
                    inline_views = true;
                    rc = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), stmt, nullptr);
                    continue;
                }
            }
            if (inline_views) {
                make_inlined();
                rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), stmt, nullptr);
                continue;
            }
            if (!is_dictionary_view(missing) || dictionary_in_place()) return refused();
            DbError ignored;
            if (of_the_file || strncasecmp(missing.data(), "GLOBAL_NAME", missing.size()) == 0 ? make_dictionary(ignored) != 0
                                                                                                : make_view(missing, ignored) != 0)
                return rc;
            rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), stmt, nullptr);
        }
        if (rc == SQLITE_OK && inline_views) {
            // The first views taken were missing from the schema the statement was made against,
            // which is the version its caller reads next; later ones leave the others to look.
            const bool first = std::find(inlined_.begin(), inlined_.end(), true) == inlined_.end();
            for (size_t v = 0; v < with.size(); ++v)
                if (with[v] && !inlined_[v]) {
                    inlined_[v] = true;
                    inlined_schema_ = first ? kInlinedNow : -1;
                }
        }
        return rc;
    }

    // Makes the views taken as made (inlined_) whose names objects of the file now have, as
    // those views would hide them; true when one was made. Read again only when the file's
    // schema has another version than at the last look.
    bool make_hiding_views(int64_t schema) {
        if (dictionary_ || schema < 0 || schema == inlined_schema_ ||
            std::find(inlined_.begin(), inlined_.end(), true) == inlined_.end())
            return false;
        const bool now = inlined_schema_ == kInlinedNow;
        inlined_schema_ = schema;
        if (now) return false;
        std::vector<size_t> taken;
        if (sqlite3_stmt *q = fixed("SELECT name FROM main.sqlite_schema")) {
            while (sqlite3_step(q) == SQLITE_ROW) {
                const size_t view = dictionary_index(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
                if (view != std::string_view::npos && inlined_[view]) taken.push_back(view);
            }
            sqlite3_reset(q);
        }
        DbError ignored;
        for (size_t view : taken) make_view(dictionary_view_name(view), ignored);
        return !taken.empty();
    }

    // One view of the dictionary, made alone.
    int make_view(std::string_view name, DbError &err);

    // Drops the dictionary view made alone that SQLite's refusal ("view NAME already exists")
    // names; false when the refusal is another, or the view is one the session made.
    bool taken_from_view(std::string_view message) {
        constexpr std::string_view head = "view ", tail = " already exists";
        if (dictionary_ || message.size() <= head.size() + tail.size() || message.substr(0, head.size()) != head ||
            message.substr(message.size() - tail.size()) != tail)
            return false;
        const std::string name(message.substr(head.size(), message.size() - head.size() - tail.size()));
        if (!is_dictionary_view(name)) return false;
        sqlite3_stmt *q = nullptr;
        bool ours = false;
        if (sqlite3_prepare_v2(db_, "SELECT sql FROM temp.sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE", -1,
                               &q, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            ours = sqlite3_step(q) == SQLITE_ROW && sqlite3_column_text(q, 0) != nullptr &&
                   is_dictionary_text(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
        }
        sqlite3_finalize(q);
        if (!ours) return false;
        std::string quoted = "\"";
        for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        forget_idle();
        return sqlite3_exec(db_, ("DROP VIEW IF EXISTS temp." + quoted + "\"").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // A dictionary view's text that leaves one already made (alone, before) in place.
    static std::string view_if_missing(std::string_view text) {
        return "CREATE TEMP VIEW IF NOT EXISTS " + std::string(text.substr(std::strlen("CREATE TEMP VIEW ")));
    }

    // A rollback takes back views made inside its transaction, so the flag alone is not
    // trusted once a statement misses a table.
    bool dictionary_in_place() {
        if (!dictionary_) return false;
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db_, "SELECT 1 FROM temp.sqlite_schema WHERE name = 'GLOBAL_NAME'", -1, &q, nullptr);
        bool found = sqlite3_step(q) == SQLITE_ROW;
        sqlite3_finalize(q);
        return found;
    }

    int end_transaction(const char *sql, DbError &err) {
        schema_known_ = false;
        savepoints_.clear();
        for (SqliteStatement *statement : locking_) statement->end_read();
        locking_.clear();
        if (read_only_) {
            read_only_ = false;
            DbError ignored;
            exec("PRAGMA query_only = 0", ignored);
        }
        if (sqlite3_get_autocommit(db_)) return 0;
        return run_fixed(sql, err);
    }

    static constexpr size_t kIdleStatements = 64;
    static constexpr int64_t kInlinedNow = -2;  // inlined_schema_: the version read next
    static constexpr size_t kFixedStatements = 16;
    std::map<std::string, sqlite3_stmt *> fixed_;
    std::vector<SqliteStatement *> locking_;  // queries FOR UPDATE executed in the open transaction
    std::vector<SqliteStatement *> statements_;  // every statement prepared and not yet closed
    std::vector<std::string> savepoints_;        // the open transaction's savepoints, oldest first
    sqlite3 *db_;
    bool created_;  // the logon made the file
    bool wal_ = false;  // the file is in WAL mode
    bool read_only_ = false;
    bool dictionary_ = false;
    std::vector<bool> inlined_ = std::vector<bool>(dictionary_view_count());  // views a query read as its own texts
    int64_t inlined_schema_ = -1;  // the file's schema version when make_hiding_views last looked
    std::string user_;
    std::string path_;
    std::map<std::string, int64_t> currvals_;
    struct Kept {
        sqlite3_stmt *stmt;
        int64_t schema;  // a query's schema version when it was prepared
        bool plain;      // prepared without its null placements
        std::vector<ColumnInfo> described;  // its columns when they depend on no row (else empty)
    };
    std::multimap<std::string, Kept> idle_;
    sqlite3_stmt *schema_check_ = nullptr;   // brings the connection's schema up to date; kept reset
    sqlite3_stmt *schema_cookie_ = nullptr;  // the schema's version in the file's header; kept reset
    int64_t schema_ = -1;
    bool schema_known_ = false;  // schema_ holds this transaction's version
    sqlite3_stmt *session_objects_ = nullptr;  // discard_session's listing, kept reset
};

SqliteStatement::SqliteStatement(SqliteBackend &owner, sqlite3_stmt *stmt, const Rewritten &rw, int64_t schema,
                                 bool plain, std::vector<ColumnInfo> described)
    : owner_(owner), stmt_(stmt), for_update_(rw.for_update), nowait_(rw.nowait),
      query_(sqlite3_column_count(stmt) > 0), definition_(rw.kind == StatementKind::ddl), schema_(schema),
      inserts_row_(rw.writes_row == 1), text_(rw.sql), described_(std::move(described)), more_(rw.more),
      undo_(rw.undo) {
    if (plain)
        plain_.reset(new NullOrderChoice{rw.null_order_columns, rw.null_order_table,
                                         sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0)});
    owner_.note_statement(this);
}

bool SqliteStatement::null_order_again() {
    const int reprepared = sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (reprepared == plain_->reprepared) return false;
    plain_->reprepared = reprepared;
    sqlite3_stmt *full = owner_.with_null_order(stmt_, text_, *plain_);
    if (full == nullptr) return false;
    sqlite3_finalize(stmt_);
    stmt_ = full;
    plain_.reset();
    // Made against the schema as it now stands, whose version was not asked: not kept when
    // closed. Its columns are described again.
    schema_ = -1;
    described_.clear();
    return true;
}

SqliteStatement::~SqliteStatement() {
    owner_.forget_statement(this);
    if (for_update_) owner_.forget_locking(this);
    owner_.keep_idle(text_, stmt_, definition_, schema_, plain_ != nullptr, std::move(described_));
}

int SqliteStatement::describe(std::vector<ColumnInfo> &out, DbError &err) {
    if (!described_.empty()) {
        out = described_;
        return 0;
    }
    out.clear();
    int n = sqlite3_column_count(stmt_);
    bool stepped = false;
    bool from_rows = false;
    for (int i = 0; i < n; ++i) {
        ColumnInfo c = type_from_decl(sqlite3_column_decltype(stmt_, i));
        c.name = sqlite3_column_name(stmt_, i);
        // Plain names are shown in capitals, as the server kind callers expect shows them.
        bool plain = true;
        for (char ch : c.name)
            if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' || ch == '#')) plain = false;
        if (plain)
            for (char &ch : c.name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (c.type == 0) {
            from_rows = true;
            // An expression: its type is that of the value it gives. Look at the first row
            // when nothing runs yet (read-only statements only), else default to text. A
            // statement with parameters is not run before its execute binds them: with every
            // parameter null its rows are not the caller's, and a query of a view would read
            // the whole view for nothing before its execute reads it again.
            const bool unbound = !bound_ && sqlite3_bind_parameter_count(stmt_) > 0;
            if (!first_row_ready_ && !reading_ahead_ && !stepped && !done_ && !unbound && sqlite3_stmt_readonly(stmt_) &&
                std::strstr(sqlite3_sql(stmt_), "upi_nextval") == nullptr) {
                int rc = sqlite3_step(stmt_);
                if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                    set_error(err, owner_.db(), rc);
                    sqlite3_reset(stmt_);
                    return err.code;
                }
                stepped = rc == SQLITE_ROW;
                if (!stepped) sqlite3_reset(stmt_);
            }
            Cell v = (stepped || first_row_ready_) ? cell(i) : Cell{};
            if (v.kind == Cell::integer || v.kind == Cell::real) { c.type = 2; c.size = 22; }
            else if (v.kind == Cell::blob) { c.type = 23; c.size = 2000; }
            else if (looks_like_datetime(v)) { c.type = 12; c.size = 7; }
            else { c.type = 1; c.size = 4000; }
        }
        out.push_back(c);
    }
    if (stepped) sqlite3_reset(stmt_);
    if (!from_rows) described_ = out;
    return 0;
}

int SqliteStatement::bind(const std::vector<Value> &params, DbError &err) {
    int n = sqlite3_bind_parameter_count(stmt_);
    for (int i = 1; i <= n; ++i) {
        int rc;
        const Value *v = static_cast<size_t>(i) <= params.size() ? &params[i - 1] : nullptr;
        if (v == nullptr || v->kind == Value::null) rc = sqlite3_bind_null(stmt_, i);
        else if (v->kind == Value::integer) rc = sqlite3_bind_int64(stmt_, i, v->i);
        else if (v->kind == Value::real) rc = sqlite3_bind_double(stmt_, i, v->d);
        else if (v->kind == Value::number) {
            char *end = nullptr;
            long long ll = std::strtoll(v->s.c_str(), &end, 10);
            if (end != nullptr && *end == '\0' && v->s.size() < 19) rc = sqlite3_bind_int64(stmt_, i, ll);
            else rc = sqlite3_bind_double(stmt_, i, std::strtod(v->s.c_str(), nullptr));
        // Copied: a query steps on after execute returns, when the caller's values are gone,
        // and compound queries read their parameters again then.
        } else if (v->kind == Value::blob) rc = sqlite3_bind_blob64(stmt_, i, v->s.data(), v->s.size(), SQLITE_TRANSIENT);
        else rc = sqlite3_bind_text64(stmt_, i, v->s.data(), v->s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (rc != SQLITE_OK) {
            set_error(err, owner_.db(), rc);
            return err.code;
        }
    }
    return 0;
}

int SqliteStatement::execute(const std::vector<Value> &params, int64_t *rows_changed, DbError &err) {
    sqlite3_reset(stmt_);
    first_row_ready_ = false;
    done_ = false;
    reading_ahead_ = false;
    ahead_.clear();
    *rows_changed = 0;
    inserted_ = 0;
    // A query alone reads the latest committed data; anything else, and a query that
    // locks, opens the transaction.
    if (!query_ || for_update_) {
        if (int r = owner_.begin(err)) return r;
    }
    if (for_update_) {
        if (int r = owner_.write_lock(nowait_, err)) return r;
    }
    if (int r = bind(params, err)) return r;
    bound_ = true;
    if (definition_) {
        owner_.forget_idle();
        owner_.shadow_views(false);
    }
    int rc = sqlite3_step(stmt_);
    if (definition_) owner_.shadow_views(true);
    // SQLite makes a statement again by itself when the schema changed since it was made (a
    // table dropped and made again, by this connection or another): the text it makes it from
    // is still the one chosen for the columns as they were.
    if (plain_ && null_order_again()) {
        if (int r = bind(params, err)) return r;
        rc = sqlite3_step(stmt_);
    }
    if (query_) {
        if (for_update_) owner_.note_locking(this);
        if (rc == SQLITE_ROW) first_row_ready_ = true;
        else if (rc == SQLITE_DONE) done_ = true;
        else {
            set_error(err, owner_.db(), rc);
            sqlite3_reset(stmt_);
            return err.code;
        }
        return 0;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && sqlite3_extended_errcode(owner_.db()) == SQLITE_BUSY_SNAPSHOT) {
        sqlite3_reset(stmt_);
        if (owner_.renew_snapshot() == 0) rc = sqlite3_step(stmt_);
    }
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt_);
    if (rc != SQLITE_DONE) {
        set_error(err, owner_.db(), rc);
        sqlite3_reset(stmt_);
        return err.code;
    }
    *rows_changed = sqlite3_changes64(owner_.db());
    if (inserts_row_ && *rows_changed > 0) inserted_ = sqlite3_last_insert_rowid(owner_.db());
    sqlite3_reset(stmt_);
    for (const std::string &more : more_) {
        owner_.shadow_views(false);
        rc = sqlite3_exec(owner_.db(), more.c_str(), nullptr, nullptr, nullptr);
        owner_.shadow_views(true);
        if (rc != SQLITE_OK) {
            set_error(err, owner_.db(), rc);
            if (!undo_.empty()) sqlite3_exec(owner_.db(), undo_.c_str(), nullptr, nullptr, nullptr);
            return err.code;
        }
    }
    return 0;
}

void SqliteStatement::read_ahead() {
    if (!query_ || reading_ahead_ || done_ || !sqlite3_stmt_busy(stmt_)) return;
    const int columns = sqlite3_column_count(stmt_);
    int rc = first_row_ready_ ? SQLITE_ROW : sqlite3_step(stmt_);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt_)) {
        std::vector<KeptCell> &row = ahead_.emplace_back(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            const Cell c = column(i);
            row[static_cast<size_t>(i)].kind = c.kind;
            row[static_cast<size_t>(i)].i = c.i;
            row[static_cast<size_t>(i)].d = c.d;
            if (c.p != nullptr) row[static_cast<size_t>(i)].bytes.assign(c.p, c.n);
        }
    }
    ahead_error_ = DbError{};
    if (rc != SQLITE_DONE) set_error(ahead_error_, owner_.db(), rc);
    sqlite3_reset(stmt_);
    first_row_ready_ = false;
    reading_ahead_ = true;
    ahead_next_ = 0;
}

int SqliteStatement::next(DbError &err) {
    if (reading_ahead_) {
        if (ahead_next_ < ahead_.size()) {
            ahead_row_ = ahead_next_++;
            return 0;
        }
        done_ = true;
        reading_ahead_ = false;
        ahead_.clear();
        if (ahead_error_.code == 0) return 1403;
        err = ahead_error_;
        return err.code;
    }
    if (first_row_ready_) {
        first_row_ready_ = false;
        return 0;
    }
    if (done_) return 1403;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return 0;
    done_ = true;
    if (rc == SQLITE_DONE) return 1403;
    set_error(err, owner_.db(), rc);
    sqlite3_reset(stmt_);
    return err.code;
}

// ---- SQL functions ----------------------------------------------------------------------

SqliteBackend *backend_of(sqlite3_context *ctx) { return static_cast<SqliteBackend *>(sqlite3_user_data(ctx)); }

std::string arg_text(sqlite3_value *v) {
    const unsigned char *t = sqlite3_value_text(v);
    return t != nullptr ? std::string(reinterpret_cast<const char *>(t), static_cast<size_t>(sqlite3_value_bytes(v))) : std::string();
}

void fn_nextval(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SqliteBackend *b = backend_of(ctx);
    std::string name = arg_text(argv[0]);
    // A sequence is not part of the session's transaction: outside one, its increment is a
    // commit of its own. That commit goes to the log without waiting for the disk. The log
    // is appended in order, so the next commit that waits (the one storing what the value
    // numbers) makes the increment durable with it, and a value is never handed out twice
    // once anything that uses it is durable. Commits of the session keep waiting.
    // In a file with a rollback journal a commit that does not wait could damage the file on
    // a power loss, so there every commit waits.
    const bool own_commit = sqlite3_get_autocommit(b->db()) != 0 && b->wal();
    DbError ignored;
    if (own_commit) b->run_fixed("PRAGMA synchronous = NORMAL", ignored);
    sqlite3_stmt *s = b->fixed("UPDATE upi_sequences SET next_value = next_value + increment_by WHERE name = ?1 "
                               "RETURNING next_value - increment_by");
    if (s) sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    int rc = s ? sqlite3_step(s) : sqlite3_errcode(b->db());
    if (rc == SQLITE_ROW) {
        int64_t v = sqlite3_column_int64(s, 0);
        b->currvals()[name] = v;
        sqlite3_result_int64(ctx, v);
    } else if (rc == SQLITE_DONE) {
        sqlite3_result_error(ctx, ("sequence " + name + " does not exist").c_str(), -1);
    } else {
        sqlite3_result_error(ctx, sqlite3_errmsg(b->db()), -1);
        sqlite3_result_error_code(ctx, sqlite3_extended_errcode(b->db()));
    }
    // The statement runs to its end, so that its change is complete before it is reset.
    if (s) {
        while (rc == SQLITE_ROW) rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    if (own_commit) b->run_fixed("PRAGMA synchronous = FULL", ignored);
}

void fn_currval(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SqliteBackend *b = backend_of(ctx);
    std::string name = arg_text(argv[0]);
    auto it = b->currvals().find(name);
    if (it == b->currvals().end())
        sqlite3_result_error(ctx, ("sequence " + name + ".CURRVAL is not yet defined in this session").c_str(), -1);
    else
        sqlite3_result_int64(ctx, it->second);
}

DateTime now_local() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void fn_sysdate(sqlite3_context *ctx, int, sqlite3_value **) {
    sqlite3_result_text(ctx, iso_datetime(now_local()).c_str(), -1, SQLITE_TRANSIENT);
}

void fn_user(sqlite3_context *ctx, int, sqlite3_value **) {
    sqlite3_result_text(ctx, backend_of(ctx)->user().c_str(), -1, SQLITE_TRANSIENT);
}

// USERENV(parameter): what the session is, as the database sees it. The database runs in the
// client's own process: its session is that process (SESSIONID its process id), on this host
// (TERMINAL), talking UTF-8 with English as the only language data (LANGUAGE); no auditing
// (ENTRYID 0) and no labels (LABEL null). Another parameter is refused.
void fn_userenv(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const unsigned char *raw = sqlite3_value_text(argv[0]);
    std::string which;
    for (const unsigned char *c = raw; c && *c; ++c) which += static_cast<char>(std::toupper(*c));
    if (which == "SESSIONID") sqlite3_result_text(ctx, std::to_string(getpid()).c_str(), -1, SQLITE_TRANSIENT);
    else if (which == "ENTRYID") sqlite3_result_text(ctx, "0", -1, SQLITE_STATIC);
    else if (which == "TERMINAL") sqlite3_result_text(ctx, "localhost", -1, SQLITE_STATIC);
    else if (which == "LANGUAGE") sqlite3_result_text(ctx, "AMERICAN_AMERICA.UTF8", -1, SQLITE_STATIC);
    else if (which == "LABEL") sqlite3_result_null(ctx);
    else sqlite3_result_error(ctx, "invalid USERENV parameter", -1);
}

// UID: the logon's user number, the one user of a file (ALL_USERS gives it as USER_ID 1).
void fn_uid(sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_int(ctx, 1); }

// Whether a name starts with the prefix in any case of its ASCII letters, as LIKE 'prefix%'
// with the prefix's "_" escaped takes it.
bool starts_like(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() && strncasecmp(name.data(), prefix.data(), prefix.size()) == 0;
}

// A text in capitals as SQL's upper() gives it: ASCII letters only.
std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char &ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

std::string column_text(sqlite3_stmt *q, int column) {
    const unsigned char *t = sqlite3_column_text(q, column);
    return t ? reinterpret_cast<const char *>(t) : "";
}

// upi_all_objects, the table ALL_OBJECTS reads: the file's objects but SQLite's own and the
// interface's (upi_...), with their row numbers; the file's sequences; then the tables and
// views of the attached databases, each its schema's. Its rows are read as a statement reading
// it runs, so a statement made before follows the sequences made and the databases attached
// since; compiled, it is one table where the view's three queries over the schema were most
// of the cost of a logon's dictionary question.
struct ObjectRow {
    std::string owner, name, type;
    sqlite3_int64 id;
    bool has_id;
};

struct ObjectsTable {
    sqlite3_vtab base;
    SqliteBackend *owner;
};

struct ObjectsCursor {
    sqlite3_vtab_cursor base;
    std::vector<ObjectRow> rows;
    size_t at;
};

int objects_connect(sqlite3 *db, void *owner, int, const char *const *, sqlite3_vtab **out, char **) {
    int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(OWNER, OBJECT_NAME, OBJECT_ID INTEGER, OBJECT_TYPE, CREATED, "
                                      "LAST_DDL_TIME, TIMESTAMP, STATUS)");
    if (rc != SQLITE_OK) return rc;
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto *t = new (std::nothrow) ObjectsTable{};
    if (!t) return SQLITE_NOMEM;
    t->owner = static_cast<SqliteBackend *>(owner);
    *out = &t->base;
    return SQLITE_OK;
}

int objects_disconnect(sqlite3_vtab *table) {
    delete reinterpret_cast<ObjectsTable *>(table);
    return SQLITE_OK;
}

int objects_best_index(sqlite3_vtab *, sqlite3_index_info *info) {
    info->estimatedCost = 1000;
    return SQLITE_OK;
}

int objects_open(sqlite3_vtab *, sqlite3_vtab_cursor **out) {
    auto *c = new (std::nothrow) ObjectsCursor{};
    if (!c) return SQLITE_NOMEM;
    *out = &c->base;
    return SQLITE_OK;
}

int objects_close(sqlite3_vtab_cursor *cursor) {
    delete reinterpret_cast<ObjectsCursor *>(cursor);
    return SQLITE_OK;
}

int objects_filter(sqlite3_vtab_cursor *cursor, int, const char *, int, sqlite3_value **) {
    auto *c = reinterpret_cast<ObjectsCursor *>(cursor);
    auto *t = reinterpret_cast<ObjectsTable *>(cursor->pVtab);
    sqlite3 *db = t->owner->db();
    const std::string &user = t->owner->user();
    c->rows.clear();
    c->at = 0;
    sqlite3_stmt *q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, rowid, type FROM main.sqlite_schema", -1, &q, nullptr) == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW) {
            const std::string name = column_text(q, 0);
            if (!starts_like(name, "sqlite_") && !starts_like(name, "upi_"))
                c->rows.push_back({user, upper_ascii(name), upper_ascii(column_text(q, 2)), sqlite3_column_int64(q, 1), true});
        }
    sqlite3_finalize(q);
    q = nullptr;
    // The statement reading this has brought the connection's schema up to date: whether the
    // sequences' table is there is known without preparing a statement that may fail.
    if (sqlite3_table_column_metadata(db, "main", "upi_sequences", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT name FROM main.upi_sequences", -1, &q, nullptr) == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW) c->rows.push_back({user, column_text(q, 0), "SEQUENCE", 0, false});
    sqlite3_finalize(q);
    // The connection's schemas past main (0) and temp (1) are the attached ones. Only they
    // are listed: pragma_table_list over every schema would work out the columns of each view
    // in temp, the dictionary's own included.
    std::vector<std::string> schemas;
    for (int n = 2; const char *name = sqlite3_db_name(db, n); ++n) schemas.push_back(name);
    for (const std::string &schema : schemas) {
        std::string pragma = "PRAGMA \"";
        for (char ch : schema) pragma += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        pragma += "\".table_list";
        q = nullptr;
        if (sqlite3_prepare_v2(db, pragma.c_str(), -1, &q, nullptr) == SQLITE_OK)
            while (sqlite3_step(q) == SQLITE_ROW) {
                const std::string name = column_text(q, 1);
                if (!starts_like(name, "sqlite_"))
                    c->rows.push_back({upper_ascii(column_text(q, 0)), upper_ascii(name), upper_ascii(column_text(q, 2)), 0, false});
            }
        sqlite3_finalize(q);
    }
    return SQLITE_OK;
}

int objects_next(sqlite3_vtab_cursor *cursor) {
    ++reinterpret_cast<ObjectsCursor *>(cursor)->at;
    return SQLITE_OK;
}

int objects_eof(sqlite3_vtab_cursor *cursor) {
    auto *c = reinterpret_cast<ObjectsCursor *>(cursor);
    return c->at >= c->rows.size();
}

int objects_column(sqlite3_vtab_cursor *cursor, sqlite3_context *ctx, int column) {
    const ObjectRow &r = reinterpret_cast<ObjectsCursor *>(cursor)->rows[reinterpret_cast<ObjectsCursor *>(cursor)->at];
    const auto text = [&](const std::string &t) { sqlite3_result_text(ctx, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT); };
    switch (column) {
    case 0: text(r.owner); break;
    case 1: text(r.name); break;
    case 2: if (r.has_id) sqlite3_result_int64(ctx, r.id); break;
    case 3: text(r.type); break;
    case 7: sqlite3_result_text(ctx, "VALID", -1, SQLITE_STATIC); break;
    default: break;  // CREATED, LAST_DDL_TIME and TIMESTAMP are not kept
    }
    return SQLITE_OK;
}

int objects_rowid(sqlite3_vtab_cursor *cursor, sqlite3_int64 *rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<ObjectsCursor *>(cursor)->at);
    return SQLITE_OK;
}

// Eponymous only (no xCreate): the table is there in every schema under its name alone.
sqlite3_module objects_module() {
    sqlite3_module m{};
    m.xConnect = objects_connect;
    m.xBestIndex = objects_best_index;
    m.xDisconnect = objects_disconnect;
    m.xOpen = objects_open;
    m.xClose = objects_close;
    m.xFilter = objects_filter;
    m.xNext = objects_next;
    m.xEof = objects_eof;
    m.xColumn = objects_column;
    m.xRowid = objects_rowid;
    return m;
}

const sqlite3_module kObjectsModule = objects_module();

// Date masks are the shared library's (numdate), in English.
bool mask_to_date(const std::string &text, const char *mask, DateTime &dt) {
    DateTime now = now_local();
    uint8_t b[7];
    if (numdate::evdfrc(b, text.data(), text.size(), mask, numdate::evd_english(), now.year, now.month) != 0)
        return false;
    return date_from_bytes(b, dt);
}

bool date_to_mask(const DateTime &dt, const char *mask, std::string &out) {
    uint8_t b[7];
    date_to_bytes(dt, b);
    char buf[512];
    int error = 0;
    int n = numdate::evdtoc(buf, sizeof buf, b, mask, numdate::evd_english(), &error);
    if (error != 0) return false;
    out.assign(buf, static_cast<size_t>(n));
    return true;
}

// Text as a date: the stored "YYYY-MM-DD HH:MM:SS" form, or the default "DD-MON-YY".
bool value_date(sqlite3_value *v, DateTime &dt) {
    std::string t = arg_text(v);
    return parse_datetime(t, dt) || mask_to_date(t, "DD-MON-YY", dt);
}

void fn_to_char(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string mask = argc > 1 ? arg_text(argv[1]) : std::string();
    int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        std::string n = arg_text(argv[0]);
        std::string r = mask.empty() ? n : format_number(n, mask);
        return sqlite3_result_text(ctx, r.c_str(), -1, SQLITE_TRANSIENT);
    }
    DateTime dt;
    if (value_date(argv[0], dt)) {
        std::string r;
        if (!date_to_mask(dt, mask.empty() ? "DD-MON-YY" : mask.c_str(), r))
            return sqlite3_result_error(ctx, "date format mask not understood", -1);
        return sqlite3_result_text(ctx, r.c_str(), -1, SQLITE_TRANSIENT);
    }
    if (!mask.empty()) return sqlite3_result_error(ctx, "invalid number or date for TO_CHAR", -1);
    sqlite3_result_value(ctx, argv[0]);
}

void fn_to_date(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string text = arg_text(argv[0]);
    std::string mask = argc > 1 ? arg_text(argv[1]) : "DD-MON-YY";
    DateTime dt;
    if (!mask_to_date(text, mask.c_str(), dt)) {
        if (argc > 1 || !parse_datetime(text, dt))
            return sqlite3_result_error(ctx, "date does not match the format mask", -1);
    }
    sqlite3_result_text(ctx, iso_datetime(dt).c_str(), -1, SQLITE_TRANSIENT);
}

void fn_to_number(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string t = arg_text(argv[0]);
    unsigned char b[22];
    int n;
    if (number_from_text(t, b, &n) != 0) return sqlite3_result_error(ctx, "invalid number", -1);
    char *end = nullptr;
    long long ll = std::strtoll(t.c_str(), &end, 10);
    if (end != nullptr && *end == '\0') sqlite3_result_int64(ctx, ll);
    else sqlite3_result_double(ctx, std::strtod(t.c_str(), nullptr));
}

void fn_type_name(sqlite3_context *ctx, int, sqlite3_value **argv) {
    ColumnInfo c = type_from_decl(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])));
    sqlite3_result_text(ctx, dictionary_type_name(c), -1, SQLITE_STATIC);
}

void fn_type_part(sqlite3_context *ctx, int, sqlite3_value **argv) {
    ColumnInfo c = type_from_decl(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])));
    int which = sqlite3_value_int(argv[1]);
    if (which == 0) return sqlite3_result_int(ctx, c.type == 2 ? 22 : c.type == 12 ? 7 : c.type == 0 ? 4000 : c.size);
    // A number without a declared precision (NUMBER, REAL, FLOAT) has neither precision nor
    // scale, so it is not mistaken for an integer; INTEGER is a whole number of scale 0.
    if (c.type != 2 || c.precision == 0) return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, which == 1 ? c.precision : c.scale);
}

// upi_key_name(create text, table, kind, columns): the name of the table's key of that kind
// ('P', 'U', 'R') over those columns (comma separated, in key order).
void fn_key_name(sqlite3_context *ctx, int, sqlite3_value **argv) {
    std::string kind = arg_text(argv[2]);
    std::string name = declared_key_name(arg_text(argv[0]), arg_text(argv[1]), kind.empty() ? 'P' : kind[0], arg_text(argv[3]));
    sqlite3_result_text(ctx, name.c_str(), -1, SQLITE_TRANSIENT);
}

// upi_check_count(create text, table), upi_check_name(create text, table, i) and
// upi_check_position(create text, table, i, column): the table's CHECK constraints, the i-th
// one's name (from 0) and where a column stands among those it reads (from 1; NULL when it
// reads none of it).
void fn_check_count(sqlite3_context *ctx, int, sqlite3_value **argv) {
    sqlite3_result_int(ctx, static_cast<int>(declared_checks(arg_text(argv[0]), arg_text(argv[1])).size()));
}

void fn_check_name(sqlite3_context *ctx, int, sqlite3_value **argv) {
    std::vector<DeclaredCheck> checks = declared_checks(arg_text(argv[0]), arg_text(argv[1]));
    sqlite3_int64 i = sqlite3_value_int64(argv[2]);
    if (i < 0 || i >= static_cast<sqlite3_int64>(checks.size())) return sqlite3_result_null(ctx);
    sqlite3_result_text(ctx, checks[size_t(i)].name.c_str(), -1, SQLITE_TRANSIENT);
}

void fn_check_position(sqlite3_context *ctx, int, sqlite3_value **argv) {
    std::vector<DeclaredCheck> checks = declared_checks(arg_text(argv[0]), arg_text(argv[1]));
    sqlite3_int64 i = sqlite3_value_int64(argv[2]);
    if (i < 0 || i >= static_cast<sqlite3_int64>(checks.size())) return sqlite3_result_null(ctx);
    std::string column = arg_text(argv[3]);
    for (char &ch : column) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::vector<std::string> &cols = checks[size_t(i)].columns;
    for (size_t k = 0; k < cols.size(); ++k)
        if (cols[k] == column) return sqlite3_result_int(ctx, static_cast<int>(k + 1));
    sqlite3_result_null(ctx);
}

// upi_trigger_column(create trigger text, column, part): how the trigger uses a column of its
// table. Part 0 gives COLUMN_LIST ("YES" when its UPDATE OF names the column, "NO" when only
// the body reads NEW.column or OLD.column), part 1 COLUMN_USAGE; NULL when it does neither.
// A listed column shows the usage PostgreSQL's side gives it.
void fn_trigger_column(sqlite3_context *ctx, int, sqlite3_value **argv) {
    TriggerColumnUse u = trigger_column_use(arg_text(argv[0]), arg_text(argv[1]));
    if (!u.listed && !u.new_in && !u.old_in) return sqlite3_result_null(ctx);
    std::string r;
    if (sqlite3_value_int(argv[2]) == 0) r = u.listed ? "YES" : "NO";
    else if (u.listed) r = "NEW IN OLD IN";
    else r = u.new_in && u.old_in ? "NEW IN OLD IN" : u.new_in ? "NEW IN" : "OLD IN";
    sqlite3_result_text(ctx, r.c_str(), -1, SQLITE_TRANSIENT);
}

// upi_trigger_text(create trigger text, part): part 0 its WHEN condition, part 1 its body as
// the server kind keeps a trigger's block; NULL when the text has none.
void fn_trigger_text(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const TriggerTextParts parts = trigger_text_parts(arg_text(argv[0]));
    const std::string &r = sqlite3_value_int(argv[1]) == 0 ? parts.when : parts.body;
    if (r.empty()) return sqlite3_result_null(ctx);
    sqlite3_result_text(ctx, r.c_str(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

const char *const kDictionary[] = {
    "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY",
    "CREATE TEMP VIEW ALL_USERS AS SELECT upi_user() AS USERNAME, 1 AS USER_ID, NULL AS CREATED",
    "CREATE TEMP VIEW ALL_TABLES AS SELECT upi_user() AS OWNER, upper(name) AS TABLE_NAME, "
    "NULL AS TABLESPACE_NAME FROM main.sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "AND name NOT LIKE 'upi\\_%' ESCAPE '\\'",
    "CREATE TEMP VIEW ALL_VIEWS AS SELECT upi_user() AS OWNER, upper(name) AS VIEW_NAME, "
    "length(sql) AS TEXT_LENGTH, sql AS TEXT FROM main.sqlite_schema WHERE type = 'view'",
    "CREATE TEMP VIEW ALL_TAB_COLUMNS AS SELECT upi_user() AS OWNER, upper(m.name) AS TABLE_NAME, "
    "upper(p.name) AS COLUMN_NAME, upi_type_name(p.type) AS DATA_TYPE, upi_type_part(p.type, 0) AS DATA_LENGTH, "
    "upi_type_part(p.type, 1) AS DATA_PRECISION, upi_type_part(p.type, 2) AS DATA_SCALE, "
    "CASE WHEN p.\"notnull\" OR p.pk > 0 THEN 'N' ELSE 'Y' END AS NULLABLE, p.cid + 1 AS COLUMN_ID, "
    "p.dflt_value AS DATA_DEFAULT FROM main.sqlite_schema m, pragma_table_info(m.name) p "
    "WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND m.name NOT LIKE 'upi\\_%' ESCAPE '\\'",
    // An attached database is a schema of the session: its tables and views are its owner's.
    "CREATE TEMP VIEW ALL_OBJECTS AS SELECT * FROM upi_all_objects",
    // Primary and unique keys, then foreign keys, each with its name and its columns in key
    // order (comma separated); ALL_CONSTRAINTS and ALL_CONS_COLUMNS read these.
    "CREATE TEMP VIEW upi_unique_keys AS SELECT tbl, 'P' AS kind, NULL AS idx, cols, upi_key_name(sql, tbl, 'P', cols) AS name "
    "FROM (SELECT m.name AS tbl, m.sql AS sql, (SELECT group_concat(name) FROM (SELECT name FROM pragma_table_info(m.name) "
    "WHERE pk > 0 ORDER BY pk)) AS cols FROM main.sqlite_schema m WHERE m.type = 'table') WHERE cols IS NOT NULL "
    "UNION ALL SELECT tbl, 'U', idx, cols, upi_key_name(sql, tbl, 'U', cols) FROM (SELECT m.name AS tbl, m.sql AS sql, "
    "il.name AS idx, (SELECT group_concat(name) FROM (SELECT name FROM pragma_index_info(il.name) ORDER BY seqno)) AS cols "
    "FROM main.sqlite_schema m, pragma_index_list(m.name) il WHERE m.type = 'table' AND il.origin = 'u')",
    "CREATE TEMP VIEW upi_foreign_keys AS SELECT tbl, id, parent, to_cols, on_delete, "
    "upi_key_name(sql, tbl, 'R', cols) AS name FROM (SELECT m.name AS tbl, m.sql AS sql, f.id AS id, f.\"table\" AS parent, "
    "f.on_delete AS on_delete, (SELECT group_concat(\"from\") FROM (SELECT \"from\" FROM pragma_foreign_key_list(m.name) g "
    "WHERE g.id = f.id ORDER BY g.seq)) AS cols, (SELECT group_concat(\"to\") FROM (SELECT \"to\" "
    "FROM pragma_foreign_key_list(m.name) g WHERE g.id = f.id ORDER BY g.seq)) AS to_cols "
    "FROM main.sqlite_schema m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table' AND f.seq = 0)",
    // CHECK constraints, one row for each: a series as long as the most any table has.
    "CREATE TEMP VIEW upi_checks AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < "
    "(SELECT max(upi_check_count(sql, name)) FROM main.sqlite_schema WHERE type = 'table')) "
    "SELECT m.name AS tbl, m.sql AS sql, n.i AS ord, upi_check_name(m.sql, m.name, n.i) AS name "
    "FROM main.sqlite_schema m, n WHERE m.type = 'table' AND n.i < upi_check_count(m.sql, m.name)",
    "CREATE TEMP VIEW ALL_CONSTRAINTS AS "
    "SELECT upi_user() AS OWNER, name AS CONSTRAINT_NAME, kind AS CONSTRAINT_TYPE, upper(tbl) AS TABLE_NAME, "
    "NULL AS R_OWNER, NULL AS R_CONSTRAINT_NAME, NULL AS DELETE_RULE, 'ENABLED' AS STATUS FROM upi_unique_keys "
    "UNION ALL SELECT upi_user(), f.name, 'R', upper(f.tbl), upi_user(), (SELECT k.name FROM upi_unique_keys k "
    "WHERE k.tbl = f.parent COLLATE NOCASE AND (k.cols = f.to_cols COLLATE NOCASE OR (f.to_cols IS NULL AND k.kind = 'P')) "
    "ORDER BY k.kind LIMIT 1), upper(f.on_delete), 'ENABLED' FROM upi_foreign_keys f "
    "UNION ALL SELECT upi_user(), c.name, 'C', upper(c.tbl), NULL, NULL, NULL, 'ENABLED' FROM upi_checks c",
    "CREATE TEMP VIEW ALL_CONS_COLUMNS AS "
    "SELECT upi_user() AS OWNER, k.name AS CONSTRAINT_NAME, upper(k.tbl) AS TABLE_NAME, upper(p.name) AS COLUMN_NAME, "
    "p.pk AS POSITION FROM upi_unique_keys k, pragma_table_info(k.tbl) p WHERE k.kind = 'P' AND p.pk > 0 "
    "UNION ALL SELECT upi_user(), k.name, upper(k.tbl), upper(ii.name), ii.seqno + 1 "
    "FROM upi_unique_keys k, pragma_index_info(k.idx) ii WHERE k.kind = 'U' "
    "UNION ALL SELECT upi_user(), k.name, upper(k.tbl), upper(f.\"from\"), f.seq + 1 "
    "FROM upi_foreign_keys k, pragma_foreign_key_list(k.tbl) f WHERE f.id = k.id "
    "UNION ALL SELECT upi_user(), c.name, upper(c.tbl), upper(p.name), upi_check_position(c.sql, c.tbl, c.ord, p.name) "
    "FROM upi_checks c, pragma_table_info(c.tbl) p WHERE upi_check_position(c.sql, c.tbl, c.ord, p.name) IS NOT NULL",
    "CREATE TEMP VIEW ALL_SYNONYMS AS SELECT NULL AS OWNER, NULL AS SYNONYM_NAME, NULL AS TABLE_OWNER, "
    "NULL AS TABLE_NAME, NULL AS DB_LINK WHERE 0",
    "CREATE TEMP VIEW ALL_TAB_COMMENTS AS SELECT OWNER, TABLE_NAME, 'TABLE' AS TABLE_TYPE, NULL AS COMMENTS "
    "FROM ALL_TABLES UNION ALL SELECT OWNER, VIEW_NAME, 'VIEW', NULL FROM ALL_VIEWS",
    "CREATE TEMP VIEW ALL_COL_COMMENTS AS SELECT OWNER, TABLE_NAME, COLUMN_NAME, NULL AS COMMENTS FROM ALL_TAB_COLUMNS",
    // SQLite keeps no stored procedures.
    "CREATE TEMP VIEW ALL_SOURCE AS SELECT NULL AS OWNER, NULL AS NAME, NULL AS TYPE, NULL AS LINE, NULL AS TEXT WHERE 0",
    "CREATE TEMP VIEW ALL_ERRORS AS SELECT NULL AS OWNER, NULL AS NAME, NULL AS TYPE, NULL AS SEQUENCE, NULL AS LINE, "
    "NULL AS POSITION, NULL AS TEXT WHERE 0",
    // SQLite keeps no grants and no stored units that could depend on anything.
    "CREATE TEMP VIEW ALL_TAB_PRIVS AS SELECT NULL AS GRANTOR, NULL AS GRANTEE, NULL AS TABLE_SCHEMA, "
    "NULL AS TABLE_NAME, NULL AS PRIVILEGE WHERE 0",
    "CREATE TEMP VIEW ALL_DEPENDENCIES AS SELECT NULL AS OWNER, NULL AS NAME, NULL AS TYPE, NULL AS REFERENCED_OWNER, "
    "NULL AS REFERENCED_NAME, NULL AS REFERENCED_TYPE WHERE 0",
    // Triggers, their kind and events read from the words of their definition; their columns
    // (those of an UPDATE OF and those the body reads as NEW.x or OLD.x) likewise.
    "CREATE TEMP VIEW ALL_TRIGGERS AS SELECT upi_user() AS OWNER, upper(name) AS TRIGGER_NAME, "
    "(CASE WHEN instr(upper(sql), ' BEFORE ') THEN 'BEFORE' WHEN instr(upper(sql), ' INSTEAD OF ') THEN 'INSTEAD OF' "
    "ELSE 'AFTER' END) || ' EACH ROW' AS TRIGGER_TYPE, "
    "(CASE WHEN instr(upper(sql), ' INSERT ') THEN 'INSERT' WHEN instr(upper(sql), ' UPDATE ') THEN 'UPDATE' "
    "ELSE 'DELETE' END) AS TRIGGERING_EVENT, upi_user() AS TABLE_OWNER, upper(tbl_name) AS TABLE_NAME, "
    "'REFERENCING NEW AS NEW OLD AS OLD' AS REFERENCING_NAMES, upi_trigger_text(sql, 0) AS WHEN_CLAUSE, "
    "'ENABLED' AS STATUS, sql AS DESCRIPTION, upi_trigger_text(sql, 1) AS TRIGGER_BODY "
    "FROM main.sqlite_schema WHERE type = 'trigger'",
    "CREATE TEMP VIEW ALL_TRIGGER_COLS AS SELECT upi_user() AS TRIGGER_OWNER, upper(m.name) AS TRIGGER_NAME, "
    "upi_user() AS TABLE_OWNER, upper(m.tbl_name) AS TABLE_NAME, upper(p.name) AS COLUMN_NAME, "
    "upi_trigger_column(m.sql, p.name, 0) AS COLUMN_LIST, upi_trigger_column(m.sql, p.name, 1) AS COLUMN_USAGE "
    "FROM main.sqlite_schema m, pragma_table_info(m.tbl_name) p "
    "WHERE m.type = 'trigger' AND upi_trigger_column(m.sql, p.name, 0) IS NOT NULL",
};

size_t dictionary_view_count() { return std::size(kDictionary); }

// Whether a text SQLite keeps for a view of the temporary schema ("CREATE VIEW name AS ...",
// as it keeps every view whatever TEMP or IF NOT EXISTS said) is one of the dictionary's.
bool is_dictionary_text(std::string_view stored) {
    constexpr std::string_view kept = "CREATE VIEW ";
    if (stored.substr(0, kept.size()) != kept) return false;
    stored.remove_prefix(kept.size());
    for (std::string_view v : kDictionary)
        if (v.substr(std::strlen("CREATE TEMP VIEW ")) == stored) return true;
    return false;
}

// The place of a view of the dictionary in kDictionary by its name in any case; npos for
// another name (GLOBAL_NAME is made with the whole dictionary only).
size_t dictionary_index(std::string_view name) {
    for (size_t v = 0; v < std::size(kDictionary); ++v) {
        const std::string_view named = dictionary_view_name(v);
        if (named.size() == name.size() && strncasecmp(named.data(), name.data(), name.size()) == 0) return v;
    }
    return std::string_view::npos;
}

std::string_view dictionary_view_name(size_t view) {
    std::string_view v = kDictionary[view];
    v.remove_prefix(std::strlen("CREATE TEMP VIEW "));
    return v.substr(0, v.find(' '));
}

// A query (its first word SELECT or WITH) with the views marked put before it as common table
// expressions of their texts, in kDictionary's order, which has each after those it reads;
// empty for any other statement. NOT MATERIALIZED keeps each read as a view is read.
std::string with_dictionary(const std::string &sql, const std::vector<bool> &views) {
    size_t at = 0;
    const auto next_word = [&] {
        for (;;) {
            while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
            if (sql.compare(at, 2, "--") == 0) at = sql.find('\n', at);
            else if (sql.compare(at, 2, "/*") == 0) at = sql.find("*/", at + 2) == std::string::npos ? std::string::npos : sql.find("*/", at + 2) + 2;
            else break;
            if (at == std::string::npos) return std::string_view();
        }
        const size_t from = at;
        while (at < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[at])) || sql[at] == '_')) ++at;
        return std::string_view(sql).substr(from, at - from);
    };
    const auto is = [](std::string_view word, std::string_view keyword) {
        return word.size() == keyword.size() && strncasecmp(word.data(), keyword.data(), word.size()) == 0;
    };
    const std::string_view first = next_word();
    const bool with = is(first, "WITH");
    if (!with && !is(first, "SELECT")) return std::string();
    size_t rest = with ? at : 0;
    std::string text = "WITH ";
    if (with) {
        const std::string_view second = next_word();
        if (is(second, "RECURSIVE")) {
            text += "RECURSIVE ";
            rest = at;
        }
    }
    bool any = false;
    for (size_t v = 0; v < views.size(); ++v) {
        if (!views[v]) continue;
        const std::string_view name = dictionary_view_name(v);
        const std::string_view body = std::string_view(kDictionary[v]).substr(std::strlen("CREATE TEMP VIEW ") + name.size() + std::strlen(" AS "));
        if (any) text += ", ";
        text.append(name).append(" AS NOT MATERIALIZED (").append(body).append(")");
        any = true;
    }
    text += with ? ", " : " ";
    text.append(sql, rest, std::string::npos);
    return text;
}

bool is_dictionary_view(std::string_view name) {
    auto named = [&](std::string_view view) {
        return view.size() == name.size() && strncasecmp(view.data(), name.data(), name.size()) == 0;
    };
    if (named("GLOBAL_NAME")) return true;
    for (std::string_view v : kDictionary) {
        v.remove_prefix(std::strlen("CREATE TEMP VIEW "));
        if (named(v.substr(0, v.find(' ')))) return true;
    }
    return false;
}

int SqliteBackend::setup(DbError &err) {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    struct Fn { const char *name; int args; void (*fn)(sqlite3_context *, int, sqlite3_value **); int flags; };
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    const Fn fns[] = {
        {"upi_nextval", 1, fn_nextval, SQLITE_UTF8}, {"upi_currval", 1, fn_currval, SQLITE_UTF8},
        {"upi_sysdate", 0, fn_sysdate, SQLITE_UTF8}, {"upi_user", 0, fn_user, det},
        {"upi_userenv", 1, fn_userenv, det},         {"upi_uid", 0, fn_uid, det},
        {"to_char", 1, fn_to_char, det},             {"to_char", 2, fn_to_char, det},
        {"to_date", 1, fn_to_date, det},             {"to_date", 2, fn_to_date, det},
        {"to_number", 1, fn_to_number, det},         {"upi_type_name", 1, fn_type_name, det},
        {"upi_type_part", 2, fn_type_part, det},     {"upi_key_name", 4, fn_key_name, det},
        {"upi_trigger_column", 3, fn_trigger_column, det},   {"upi_check_count", 2, fn_check_count, det},
        {"upi_trigger_text", 2, fn_trigger_text, det},
        {"upi_check_name", 3, fn_check_name, det},           {"upi_check_position", 4, fn_check_position, det},
    };
    for (const Fn &f : fns) {
        int rc = sqlite3_create_function_v2(db_, f.name, f.args, f.flags, this, f.fn, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            set_error(err, db_, rc);
            return err.code;
        }
    }
    if (int rc = sqlite3_create_module_v2(db_, "upi_all_objects", &kObjectsModule, this, nullptr); rc != SQLITE_OK) {
        set_error(err, db_, rc);
        return err.code;
    }
    // Every commit of the session waits until its log (or journal) is on disk. Only a file
    // the logon made is switched to WAL: the journal mode of a file the user has is kept,
    // since it stays in the file for every later program.
    if (int r = exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL", err)) return r;
    if (created_)
        if (int r = exec("PRAGMA journal_mode = WAL", err)) return r;
    sqlite3_stmt *mode = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK && sqlite3_step(mode) == SQLITE_ROW)
        wal_ = strcasecmp(reinterpret_cast<const char *>(sqlite3_column_text(mode, 0)), "wal") == 0;
    sqlite3_finalize(mode);
    if (names_a_dictionary_view()) return make_dictionary(err);
    return 0;
}

// Whether an object of the database file has the name of a dictionary view. Reading the
// schema table brings the connection's schema up to date: outside a transaction, while the
// first row holds, the version is read in the same read transaction, as schema_version reads
// it, so that the session's first query is checked against it.
bool SqliteBackend::names_a_dictionary_view() {
    sqlite3_stmt *q = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM main.sqlite_schema", -1, &q, nullptr) != SQLITE_OK) return false;
    bool found = false, first = true;
    while (!found && sqlite3_step(q) == SQLITE_ROW) {
        if (first && sqlite3_get_autocommit(db_) && cookie_prepared()) schema_ = cookie();
        first = false;
        found = is_dictionary_view(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
    }
    sqlite3_finalize(q);
    return found;
}

int SqliteBackend::make_view(std::string_view name, DbError &err) {
    if (read_only_) exec("PRAGMA query_only = 0", err);
    int r = 0;
    for (std::string_view v : kDictionary) {
        std::string_view named = v.substr(std::strlen("CREATE TEMP VIEW "));
        named = named.substr(0, named.find(' '));
        if (named.size() == name.size() && strncasecmp(named.data(), name.data(), name.size()) == 0) {
            r = exec(view_if_missing(v).c_str(), err);
            break;
        }
    }
    if (read_only_) {
        DbError ignored;
        exec("PRAGMA query_only = 1", ignored);
    }
    return r;
}

// Makes the dictionary views and the twins of the file's views in one savepoint: one write of
// the temporary schema instead of one per view, inside the session's transaction or alone. A
// read-only transaction lets the connection's own views be made.
int SqliteBackend::make_dictionary(DbError &err) {
    if (read_only_) exec("PRAGMA query_only = 0", err);
    int r = exec("SAVEPOINT upi_dictionary", err);
    for (const char *v : kDictionary)
        if (r == 0) r = exec(view_if_missing(v).c_str(), err);
    // The database's global name is its file's name without directory and extension.
    std::string name = path_;
    name = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    name = name.substr(0, name.find('.'));
    std::string view = "CREATE TEMP VIEW IF NOT EXISTS GLOBAL_NAME AS SELECT upper('";
    for (char ch : name) view += ch == '\'' ? std::string("''") : std::string(1, ch);
    view += "') AS GLOBAL_NAME";
    if (r == 0) r = exec(view.c_str(), err);
    if (r == 0) {
        dictionary_ = true;
        shadow_views(true);
        r = exec("RELEASE upi_dictionary", err);
    } else {
        sqlite3_exec(db_, "ROLLBACK TO upi_dictionary; RELEASE upi_dictionary", nullptr, nullptr, nullptr);
    }
    if (read_only_) {
        DbError ignored;
        exec("PRAGMA query_only = 1", ignored);
    }
    return r;
}

// Each page cache would start with a block for twenty pages, every one of them written once
// to link it up, where a report's database and its session's temporary one read a few: a
// page's room is taken when it is read. Set as the program starts, before any thread can
// start the library (which takes its settings only before its start).
[[maybe_unused]] const int g_page_rooms = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);

}  // namespace

std::unique_ptr<Backend> open_sqlite(const std::string &path, const std::string &user, bool create, DbError &err) {
    sqlite3 *db = nullptr;
    const bool created = create && access(path.c_str(), F_OK) != 0;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_CANTOPEN && !create && access(path.c_str(), F_OK) != 0) {
        err.code = 12154;
        err.message = std::string("SQLite database \"") + path + "\" does not exist";
        sqlite3_close_v2(db);
        return nullptr;
    }
    if (rc != SQLITE_OK) {
        err.code = 12154;
        err.message = std::string("cannot open SQLite database \"") + path + "\": " +
                      (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return nullptr;
    }
    std::string owner;
    for (char c : user) owner += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto b = std::make_unique<SqliteBackend>(db, owner, path, created);
    if (b->setup(err) != 0) return nullptr;
    return b;
}

int map_sqlite_error(int code, const char *message) {
    std::string_view m = message != nullptr ? message : "";
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return 54;
    case SQLITE_FULL: return 1547;
    case SQLITE_INTERRUPT: return 1013;
    case SQLITE_TOOBIG: return 1460;
    case SQLITE_READONLY: return 1456;
    case SQLITE_CONSTRAINT:
        switch (code) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY: return 1;
        case SQLITE_CONSTRAINT_NOTNULL: return 1400;
        case SQLITE_CONSTRAINT_FOREIGNKEY: return 2291;
        case SQLITE_CONSTRAINT_CHECK: return 2290;
        default: return 600;
        }
    default: break;
    }
    if (m.find("no such table") != std::string_view::npos || m.find("no such view") != std::string_view::npos) return 942;
    if (m.find("no such column") != std::string_view::npos || m.find("has no column named") != std::string_view::npos ||
        m.find("no such function") != std::string_view::npos)
        return 904;
    if (m.find("syntax error") != std::string_view::npos || m.find("incomplete input") != std::string_view::npos ||
        m.find("unrecognized token") != std::string_view::npos)
        return 900;
    if (m.find("already exists") != std::string_view::npos) return 955;
    if (m.find("no such savepoint") != std::string_view::npos) return 1086;
    if (m.find("attempt to write a readonly database") != std::string_view::npos) return 1456;
    if (m.find("sequence") != std::string_view::npos && m.find("does not exist") != std::string_view::npos) return 2289;
    if (m.find("CURRVAL is not yet defined") != std::string_view::npos) return 8002;
    if (m.find("format mask") != std::string_view::npos) return 1858;
    if (m.find("invalid number") != std::string_view::npos) return 1722;
    return 600;
}

}  // namespace upi
