// ODBC back end (unixODBC's driver manager): any data source behind an "ODBC:DSN" or a
// DSN-less "ODBC:DRIVER=...;..." connect string, through the driver that source names.
//
// Design notes:
//  1. The driver manager is loaded at the first ODBC logon, as libpq is at the first
//     PostgreSQL one: a program that never logs on to ODBC never loads it, and the release
//     runner links nothing of it.
//  2. Statements go to the driver as the rewriter leaves them for the database the driver
//     reports (SQLite, PostgreSQL, or SQLite's forms for any other), with the rewrite's
//     numbered placeholders turned into ODBC's plain "?" markers; each marker keeps the
//     number of the value it stands for, so that a name used twice is bound twice.
//  3. Automatic commit is off: a transaction runs from the first statement to upicom or
//     upirol, which end it on the driver (SQLEndTran).
//  4. A row is read whole when the cursor moves to it (SQLGetData column by column, in
//     order, as every driver allows), so that its cells stay valid until the next row.
//  5. A failure carries the driver's SQLSTATE and its message for every diagnostic record,
//     "SQLSTATE: message"; its number is the interface's for that SQLSTATE.
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

#include "backend.h"
#include "connect_string.h"
#include "db.h"

namespace upi {

namespace {

#define UPI_ODBC_ENTRIES(X) \
    X(SQLAllocHandle) \
    X(SQLBindParameter) \
    X(SQLCancel) \
    X(SQLDescribeCol) \
    X(SQLDisconnect) \
    X(SQLDriverConnect) \
    X(SQLEndTran) \
    X(SQLExecDirect) \
    X(SQLExecute) \
    X(SQLFetch) \
    X(SQLFreeHandle) \
    X(SQLFreeStmt) \
    X(SQLGetData) \
    X(SQLGetDiagRec) \
    X(SQLGetInfo) \
    X(SQLNumResultCols) \
    X(SQLPrepare) \
    X(SQLRowCount) \
    X(SQLSetConnectAttr) \
    X(SQLSetEnvAttr)

struct OdbcLibrary {
#define UPI_ODBC_POINTER(name) decltype(&::name) name = nullptr;
    UPI_ODBC_ENTRIES(UPI_ODBC_POINTER)
#undef UPI_ODBC_POINTER
    bool loaded = false;
};
OdbcLibrary odbc;
std::mutex odbc_load;

bool load_odbc(std::string &why) {
    std::lock_guard<std::mutex> hold(odbc_load);
    if (odbc.loaded) return true;
    // The drivers read their settings through the installer library, which caches what it
    // read in its own memory; held here, it is not unloaded (and that memory lost) with
    // each driver at every logoff. A driver manager without it still works.
    dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_LOCAL);
    void *library = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *reason = dlerror();
        why = reason != nullptr ? reason : "libodbc.so.2 cannot be loaded";
        return false;
    }
#define UPI_ODBC_FIND(name) \
    if ((odbc.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name))) == nullptr) { \
        why = "libodbc.so.2 lacks " #name; \
        return false; \
    }
    UPI_ODBC_ENTRIES(UPI_ODBC_FIND)
#undef UPI_ODBC_FIND
    odbc.loaded = true;
    return true;
}

bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// Every diagnostic record of a handle, "SQLSTATE: message" joined by "; ", and the number
// of the interface for the first record's SQLSTATE.
void error_from_handle(SQLSMALLINT kind, SQLHANDLE handle, DbError &err, int fallback) {
    err.message.clear();
    err.position = -1;
    std::string first_state;
    for (SQLSMALLINT record = 1; record <= 8; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        if (!ok(odbc.SQLGetDiagRec(kind, handle, record, state, &native, text, sizeof text, &length))) break;
        std::string message(reinterpret_cast<char *>(text));
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        if (!err.message.empty()) err.message += "; ";
        err.message += reinterpret_cast<char *>(state);
        err.message += ": " + message;
        if (first_state.empty()) first_state = reinterpret_cast<char *>(state);
    }
    if (err.message.empty()) err.message = "the ODBC driver gave no reason";
    err.code = map_odbc_error(first_state.c_str(), err.message.c_str());
    if (err.code == 600 && fallback != 600) err.code = fallback;
}

std::string info_text(SQLHDBC dbc, SQLUSMALLINT what) {
    SQLCHAR text[256] = {};
    SQLSMALLINT length = 0;
    if (!ok(odbc.SQLGetInfo(dbc, what, text, sizeof text, &length))) return {};
    return reinterpret_cast<char *>(text);
}

// A value as a connection text takes it: inside braces (a closing brace doubled) when it
// holds ";", a brace or an outer blank, which braces make plain; as it is otherwise, since
// some drivers keep the braces of a plain value as part of it.
std::string braced(const std::string &value) {
    if (value.find_first_of(";{}") == std::string::npos && (value.empty() || (value.front() != ' ' && value.back() != ' ')))
        return value;
    std::string out = "{";
    for (char ch : value) {
        out += ch;
        if (ch == '}') out += '}';
    }
    return out + "}";
}

bool has_key(const std::string &attributes, const char *key) {
    for (const OdbcAttribute &a : odbc_attributes(attributes))
        if (strcasecmp(a.key.c_str(), key) == 0) return true;
    return false;
}

class OdbcBackend;

class OdbcStatement : public Statement {
public:
    OdbcStatement(OdbcBackend &owner, SQLHSTMT stmt, std::vector<int> markers)
        : owner_(owner), stmt_(stmt), markers_(std::move(markers)) {}
    ~OdbcStatement() override;

    int describe(std::vector<ColumnInfo> &out, DbError &err) override;
    int execute(const std::vector<Value> &params, int64_t *rows_changed, DbError &err) override;
    int next(DbError &err) override;
    Cell cell(int i) override { return i >= 0 && static_cast<size_t>(i) < row_.size() ? row_[i].cell() : Cell{}; }

private:
    struct Column {
        Cell::Kind kind = Cell::text;
        bool null = true;
        int64_t i = 0;
        double d = 0;
        std::string bytes;
        Cell cell() const {
            Cell c;
            if (null) return c;
            c.kind = kind;
            c.i = i;
            c.d = d;
            c.p = bytes.data();
            c.n = bytes.size();
            return c;
        }
    };
    int columns(DbError &err);
    int read_column(SQLUSMALLINT number, Column &column, DbError &err);
    int fail(DbError &err, int fallback = 600) {
        error_from_handle(SQL_HANDLE_STMT, stmt_, err, fallback);
        return err.code;
    }

    OdbcBackend &owner_;
    SQLHSTMT stmt_;
    std::vector<int> markers_;      // per "?" marker: the 0-based value it binds
    std::vector<Value> bound_;      // the values bound, kept until the statement runs again
    std::vector<SQLLEN> lengths_;
    int described_ = -1;            // select-list columns, -1 not yet asked
    std::vector<SQLSMALLINT> types_;
    std::vector<ColumnInfo> info_;
    std::vector<Column> row_;
    bool open_ = false;
};

class OdbcBackend : public Backend {
public:
    OdbcBackend(SQLHENV env, SQLHDBC dbc) : env_(env), dbc_(dbc) {}
    ~OdbcBackend() override {
        odbc.SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        odbc.SQLDisconnect(dbc_);
        odbc.SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        odbc.SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    int setup(const std::string &source, DbError &err) {
        if (!ok(odbc.SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
            return fail(err);
        std::string dbms = info_text(dbc_, SQL_DBMS_NAME);
        std::string version = info_text(dbc_, SQL_DBMS_VER);
        std::string driver = info_text(dbc_, SQL_DRIVER_NAME);
        std::string driver_version = info_text(dbc_, SQL_DRIVER_VER);
        if (strncasecmp(dbms.c_str(), "postgres", 8) == 0) dialect_ = Dialect::postgres;
        product_ = dbms + " " + version + " through " + driver + " " + driver_version;
        if (!source.empty()) product_ += ", data source " + source;
        SQLUSMALLINT identifier_case = 0, quoted_case = 0;
        odbc.SQLGetInfo(dbc_, SQL_IDENTIFIER_CASE, &identifier_case, sizeof identifier_case, nullptr);
        odbc.SQLGetInfo(dbc_, SQL_QUOTED_IDENTIFIER_CASE, &quoted_case, sizeof quoted_case, nullptr);
        identifier_case_ = identifier_case;
        quoted_case_ = quoted_case;
        return 0;
    }

    Dialect dialect() const override { return dialect_; }

    int prepare(const Rewritten &rw, std::unique_ptr<Statement> &out, DbError &err) override {
        std::vector<int> markers;
        const std::string text = plain_markers(rw.sql, markers);
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!ok(odbc.SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) return fail(err);
        // A driver may keep a prepared text to itself until it runs (PostgreSQL's does);
        // asking for its select list makes the database check it now, as a parse promises.
        SQLSMALLINT select_list = 0;
        if (!ok(odbc.SQLPrepare(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str())), SQL_NTS)) ||
            !ok(odbc.SQLNumResultCols(stmt, &select_list))) {
            error_from_handle(SQL_HANDLE_STMT, stmt, err, 600);
            odbc.SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            return err.code;
        }
        out = std::make_unique<OdbcStatement>(*this, stmt, std::move(markers));
        return 0;
    }

    int lock_table(const Rewritten &rw, DbError &err) override { return run(rw.sql, err); }
    int savepoint(const Rewritten &rw, DbError &err) override { return run(rw.sql, err); }
    int set_transaction(const Rewritten &rw, DbError &err) override { return run(rw.sql, err); }
    int commit(DbError &err) override { return end(SQL_COMMIT, err); }
    int rollback(DbError &err) override { return end(SQL_ROLLBACK, err); }
    std::string product() override { return product_; }
    int set_nonblocking(bool on) override { return on ? 1010 : 0; }
    int cancel() override {
        SQLHSTMT running = running_.load();
        if (running != SQL_NULL_HSTMT) odbc.SQLCancel(running);
        return 0;
    }
    int reset(DbError &) override { return 0; }
    int discard_session(DbError &err) override { return rollback(err); }

    int identifier_case() const { return identifier_case_; }
    int quoted_case() const { return quoted_case_; }
    void running(SQLHSTMT stmt) { running_.store(stmt); }

private:
    int fail(DbError &err) {
        error_from_handle(SQL_HANDLE_DBC, dbc_, err, 600);
        return err.code;
    }
    int end(SQLSMALLINT how, DbError &err) {
        if (!ok(odbc.SQLEndTran(SQL_HANDLE_DBC, dbc_, how))) return fail(err);
        return 0;
    }
    int run(const std::string &sql, DbError &err) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!ok(odbc.SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) return fail(err);
        SQLRETURN r = odbc.SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS);
        int code = 0;
        if (!ok(r) && r != SQL_NO_DATA) {
            error_from_handle(SQL_HANDLE_STMT, stmt, err, 600);
            code = err.code;
        }
        odbc.SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return code;
    }

    SQLHENV env_;
    SQLHDBC dbc_;
    Dialect dialect_ = Dialect::sqlite;
    std::string product_;
    int identifier_case_ = 0;
    int quoted_case_ = 0;
    std::atomic<SQLHSTMT> running_{SQL_NULL_HSTMT};
};

OdbcStatement::~OdbcStatement() { odbc.SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }

// Internal type of the interface for an ODBC SQL type.
ColumnInfo column_for(SQLSMALLINT type, SQLULEN size, SQLSMALLINT digits) {
    ColumnInfo c;
    const int width = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    switch (type) {
    case SQL_CHAR: case SQL_WCHAR: c.type = 96; c.size = width; break;
    case SQL_VARCHAR: case SQL_WVARCHAR: c.type = 1; c.size = width; break;
    case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR: c.type = 8; c.size = 0; break;
    case SQL_DECIMAL: case SQL_NUMERIC: c.type = 2; c.size = 22; c.precision = width; c.scale = digits; break;
    case SQL_BIT: case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT:
        c.type = 2; c.size = 22; c.precision = width; c.scale = 0; break;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: c.type = 2; c.size = 22; break;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP: case SQL_DATE: case SQL_TIMESTAMP:
        c.type = 12; c.size = 7; break;
    case SQL_BINARY: case SQL_VARBINARY: c.type = 23; c.size = width; break;
    case SQL_LONGVARBINARY: c.type = 24; c.size = 0; break;
    default: c.type = 1; c.size = width > 0 && width < 4000 ? width : 4000; break;
    }
    return c;
}

int OdbcStatement::columns(DbError &err) {
    if (described_ >= 0) return 0;
    SQLSMALLINT n = 0;
    if (!ok(odbc.SQLNumResultCols(stmt_, &n))) return fail(err);
    types_.assign(static_cast<size_t>(n), SQL_VARCHAR);
    row_.assign(static_cast<size_t>(n), Column{});
    info_.clear();
    for (SQLUSMALLINT i = 1; i <= n; ++i) {
        SQLCHAR name[256] = {};
        SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        if (!ok(odbc.SQLDescribeCol(stmt_, i, name, sizeof name, &name_length, &type, &size, &digits, &nullable)))
            return fail(err);
        ColumnInfo c = column_for(type, size, digits);
        c.name = reinterpret_cast<char *>(name);
        // Plain names are shown in capitals, as on the other databases.
        bool plain = true;
        for (char ch : c.name)
            if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' || ch == '#')) plain = false;
        if (plain)
            for (char &ch : c.name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        c.nullable = nullable != SQL_NO_NULLS;
        types_[i - 1] = type;
        info_.push_back(std::move(c));
    }
    described_ = n;
    return 0;
}

int OdbcStatement::describe(std::vector<ColumnInfo> &out, DbError &err) {
    out.clear();
    if (int r = columns(err)) return r;
    out = info_;
    return 0;
}

int OdbcStatement::execute(const std::vector<Value> &params, int64_t *rows_changed, DbError &err) {
    *rows_changed = 0;
    if (open_) {
        odbc.SQLFreeStmt(stmt_, SQL_CLOSE);
        open_ = false;
    }
    odbc.SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    bound_.assign(markers_.size(), Value{});
    lengths_.assign(markers_.size(), 0);
    for (size_t k = 0; k < markers_.size(); ++k) {
        const size_t from = static_cast<size_t>(markers_[k]);
        if (from < params.size()) bound_[k] = params[from];
        Value &v = bound_[k];
        SQLSMALLINT c_type = SQL_C_CHAR, sql_type = SQL_VARCHAR, digits = 0;
        SQLULEN size = 1;
        SQLPOINTER data = nullptr;
        SQLLEN buffer = 0;
        switch (v.kind) {
        case Value::null: lengths_[k] = SQL_NULL_DATA; break;
        case Value::integer: c_type = SQL_C_SBIGINT; sql_type = SQL_BIGINT; size = 19; data = &v.i; break;
        case Value::real: c_type = SQL_C_DOUBLE; sql_type = SQL_DOUBLE; size = 15; data = &v.d; break;
        case Value::number: {
            sql_type = SQL_NUMERIC;
            size = 38;
            const size_t point = v.s.find('.');
            digits = point == std::string::npos ? 0 : static_cast<SQLSMALLINT>(v.s.size() - point - 1);
            break;
        }
        case Value::date: sql_type = SQL_TYPE_TIMESTAMP; size = 19; break;
        case Value::blob: c_type = SQL_C_BINARY; sql_type = SQL_VARBINARY; break;
        case Value::text: break;
        }
        if (v.kind == Value::number || v.kind == Value::date || v.kind == Value::text || v.kind == Value::blob) {
            data = v.s.data();
            buffer = static_cast<SQLLEN>(v.s.size());
            lengths_[k] = buffer;
            if (!v.s.empty()) size = v.s.size();
        }
        if (!ok(odbc.SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, c_type, sql_type, size,
                                      digits, data, buffer, &lengths_[k])))
            return fail(err);
    }
    owner_.running(stmt_);
    SQLRETURN r = odbc.SQLExecute(stmt_);
    owner_.running(SQL_NULL_HSTMT);
    if (!ok(r) && r != SQL_NO_DATA) return fail(err);
    if (int rc = columns(err)) return rc;
    if (described_ > 0) {
        open_ = true;
        return 0;
    }
    SQLLEN changed = 0;
    if (ok(odbc.SQLRowCount(stmt_, &changed)) && changed > 0) *rows_changed = changed;
    return 0;
}

int OdbcStatement::read_column(SQLUSMALLINT number, Column &column, DbError &err) {
    SQLLEN indicator = 0;
    SQLRETURN r;
    switch (types_[number - 1]) {
    case SQL_BIT: case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT:
        column.kind = Cell::integer;
        r = odbc.SQLGetData(stmt_, number, SQL_C_SBIGINT, &column.i, sizeof column.i, &indicator);
        break;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE:
        column.kind = Cell::real;
        r = odbc.SQLGetData(stmt_, number, SQL_C_DOUBLE, &column.d, sizeof column.d, &indicator);
        break;
    default: {
        const bool binary = types_[number - 1] == SQL_BINARY || types_[number - 1] == SQL_VARBINARY ||
                            types_[number - 1] == SQL_LONGVARBINARY;
        column.kind = binary ? Cell::blob : Cell::text;
        const SQLSMALLINT target = binary ? SQL_C_BINARY : SQL_C_CHAR;
        const size_t terminator = binary ? 0 : 1;
        column.bytes.resize(column.bytes.capacity() > 256 ? column.bytes.capacity() : 256);
        size_t have = 0;
        // A long value comes in pieces: each call fills the room left and says how much is
        // still to come (or SQL_NO_TOTAL).
        while (true) {
            r = odbc.SQLGetData(stmt_, number, target, column.bytes.data() + have,
                                static_cast<SQLLEN>(column.bytes.size() - have), &indicator);
            if (r == SQL_NO_DATA) break;
            if (!ok(r) || indicator == SQL_NULL_DATA) break;
            const size_t room = column.bytes.size() - have;
            if (r == SQL_SUCCESS || (indicator != SQL_NO_TOTAL && static_cast<size_t>(indicator) + terminator <= room)) {
                have += static_cast<size_t>(indicator);
                break;
            }
            have += room - terminator;
            const size_t more = indicator == SQL_NO_TOTAL ? column.bytes.size() : static_cast<size_t>(indicator) - (room - terminator);
            column.bytes.resize(have + more + terminator + 1);
        }
        if (ok(r) || r == SQL_NO_DATA) column.bytes.resize(have);
        if (r == SQL_NO_DATA) r = SQL_SUCCESS;
        break;
    }
    }
    if (!ok(r)) return fail(err);
    column.null = indicator == SQL_NULL_DATA;
    return 0;
}

int OdbcStatement::next(DbError &err) {
    if (!open_) return 1403;
    owner_.running(stmt_);
    SQLRETURN r = odbc.SQLFetch(stmt_);
    owner_.running(SQL_NULL_HSTMT);
    if (r == SQL_NO_DATA) {
        odbc.SQLFreeStmt(stmt_, SQL_CLOSE);
        open_ = false;
        return 1403;
    }
    if (!ok(r)) return fail(err);
    for (SQLUSMALLINT i = 1; i <= described_; ++i)
        if (int rc = read_column(i, row_[i - 1], err)) return rc;
    return 0;
}

}  // namespace

std::string plain_markers(std::string_view sql, std::vector<int> &markers) {
    std::string out;
    out.reserve(sql.size());
    markers.clear();
    for (size_t i = 0; i < sql.size();) {
        const char ch = sql[i];
        if (ch == '\'' || ch == '"') {
            // A literal or a quoted name, its doubled quotes inside.
            size_t end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == ch) {
                    if (end + 1 < sql.size() && sql[end + 1] == ch) { end += 2; continue; }
                    ++end;
                    break;
                }
                ++end;
            }
            if (end > sql.size()) end = sql.size();
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (ch == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            size_t end = sql.find('\n', i);
            end = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (ch == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            size_t end = sql.find("*/", i + 2);
            end = end == std::string_view::npos ? sql.size() : end + 2;
            out.append(sql.substr(i, end - i));
            i = end;
        } else if ((ch == '?' || ch == '$') && i + 1 < sql.size() && sql[i + 1] >= '1' && sql[i + 1] <= '9' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_'))) {
            size_t end = i + 1;
            long number = 0;
            while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9' && number < 100000)
                number = number * 10 + (sql[end++] - '0');
            markers.push_back(static_cast<int>(number - 1));
            out += '?';
            i = end;
        } else {
            out += ch;
            ++i;
        }
    }
    return out;
}

std::unique_ptr<Backend> open_odbc(const std::string &target, const std::string &user, const std::string &password,
                                   DbError &err) {
    std::string why;
    if (!load_odbc(why)) {
        err.code = 12154;
        err.message = "the ODBC driver manager cannot be loaded: " + why;
        return nullptr;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ok(odbc.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) ||
        !ok(odbc.SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !ok(odbc.SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        if (env != SQL_NULL_HENV) odbc.SQLFreeHandle(SQL_HANDLE_ENV, env);
        err.code = 1019;
        err.message = "the ODBC driver manager gave no connection handle";
        return nullptr;
    }
    // A DSN-less text is passed as written; a data-source name becomes DSN=. The user and
    // the password go in as UID and PWD unless the text names its own.
    const bool dsn_less = target.find('=') != std::string::npos;
    std::string text = dsn_less ? target : "DSN=" + braced(target);
    if (!has_key(text, "UID")) text += ";UID=" + braced(user);
    if (!password.empty() && !has_key(text, "PWD")) text += ";PWD=" + braced(password);
    SQLCHAR out[1024];
    SQLSMALLINT out_length = 0;
    SQLRETURN r = odbc.SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS, out,
                                        sizeof out, &out_length, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), '\0');
    std::memset(out, 0, sizeof out);
    if (!ok(r)) {
        error_from_handle(SQL_HANDLE_DBC, dbc, err, 1017);
        // A connection that never came up is a logon refused, not one lost.
        if (err.code == 3114) err.code = 12154;
        odbc.SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        odbc.SQLFreeHandle(SQL_HANDLE_ENV, env);
        return nullptr;
    }
    auto backend = std::make_unique<OdbcBackend>(env, dbc);
    if (backend->setup(dsn_less ? std::string() : target, err) != 0) return nullptr;
    return backend;
}

int odbc_name_cases(Backend *backend, int *identifier_case, int *quoted_case) {
    auto *b = dynamic_cast<OdbcBackend *>(backend);
    if (b == nullptr) return 1;
    *identifier_case = b->identifier_case();
    *quoted_case = b->quoted_case();
    return 0;
}

int map_odbc_error(const char *sqlstate, const char *message) {
    std::string_view s = sqlstate != nullptr ? sqlstate : "";
    std::string_view m = message != nullptr ? message : "";
    if (s == "42S02") return 942;
    if (s == "42S22") return 904;
    if (s == "42000") return 900;
    if (s == "23000") return 1;
    if (s == "28000") return 1017;
    if (s == "IM002" || s == "IM003") return 12154;
    if (s == "HY008") return 1013;
    if (s == "HYT00") return 54;
    if (m.find("no such table") != std::string_view::npos) return 942;
    if (m.find("no such column") != std::string_view::npos) return 904;
    if (m.find("password authentication failed") != std::string_view::npos) return 1017;
    if (m.find("syntax error") != std::string_view::npos) return 900;
    return map_postgres_error(sqlstate, message);
}

}  // namespace upi
