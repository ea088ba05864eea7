// The call interface itself (db.h): logon areas, cursors, binds, defines, describe, execute
// and fetch over the back ends of backend.h, and the error area with its texts.
//
// Entry points: upilon upilof upicof upilgn upicst upitla upiera upivsn upicvr upigem upicom upirol
// upiopn upicls upiosq upipse upibrv upibnd upi_odbc_bind upibna upiab1 upiad1 upidfn upidsc upidsa
// upidfa upisct upibvn upiexe upiexn upifch upifcn upiflg upinbs upinbc upibrk upirst upidss,
// and the user interrupts: upi_register_interrupt upi_deregister_interrupt upi_raise_interrupt.
// Read beside: backend.h (what a database must do), sql_rewrite.h, value_convert.h.
//
// Every call ends in finish(), which writes the return code, the call and the rows
// processed into the logon area; every failure is made by fail(), which also keeps the
// message that upigem gives back. A logon area without connection keeps its last message
// in its own reserved bytes, so that a failed logon can still be explained.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "client_charset.h"
#include "connect_string.h"
#include "db.h"
#include "langsupport.h"

namespace upi {

namespace {

constexpr const char *kBannerName = "Quendal Database Server";
constexpr int kMajor = 7, kMinor = 3;

struct BindSlot {
    bool set = false;
    const void *value = nullptr;
    int length = 0;
    int type = 0;
    const int16_t *indicator = nullptr;
    bool array = false;
    const int *current = nullptr;   // array bind: elements to execute, read at execute time
    const uint16_t *lengths = nullptr;  // array bind: each element's length within its slot
    int direction = 0;              // upi_odbc_bind: 1 in, 2 in and out, 4 out; 0 not given
};

struct DefineSlot {
    bool set = false;
    char *buffer = nullptr;
    int width = 0;
    int type = 0;
    int16_t *indicators = nullptr;
    uint16_t *lengths = nullptr;
    uint16_t *return_codes = nullptr;
};

// One set define as a fetch delivers into it: its column, its slots and the arrays beside them.
struct Delivery {
    size_t column = 0;
    int column_type = 0;
    int type = 0;
    bool missing = false;  // past the described columns
    bool to_client = false;  // character data converted into the client's set
    // The define's buffer and arrays; its kind, when not none, the define's usual value, taken
    // without the general conversion when the cell is of the kind it expects (an 8-byte
    // integer, an 8-byte double, or a text that fits its VARCHAR2).
    DirectDefine out;
};

struct Cursor {
    bool parsed = false;
    // The statement's rewritten text, shared read-only with every cursor that parsed the
    // same text; kind starts as the rewriter's and becomes a query when the statement
    // returns rows.
    std::shared_ptr<const Rewritten> rw;
    StatementKind kind = StatementKind::other;
    std::unique_ptr<Statement> statement;
    bool described = false;
    std::vector<ColumnInfo> columns;
    std::vector<BindSlot> binds;
    std::vector<DefineSlot> defines;
    bool executed = false;
    bool has_row = false;
    bool ended = false;
    int64_t fetched = 0;
    int batch_done = 0;   // rows of an array fetch already delivered before a 3123
    std::vector<Cell> cells;  // the row being delivered
    // The address of the row delivered last, of a query that selects it (Rewritten::row_address).
    bool addressed = false;
    uint32_t address_block = 0;
    uint16_t address_row = 0;
    // The texts of the rows bound by their rowids (upibnd_rowid), by placeholder position.
    std::map<int, std::string> bound_rowids;
    std::vector<Delivery> plan;  // how the defines take it (plan_delivery)
    // Per fetched column: the define the statement may fill itself, and whether it did for
    // the row being delivered.
    std::vector<DirectDefine> direct;
    std::vector<uint8_t> taken;
    // The values of an array execute's rows, kept from one execute to the next (and across
    // a parse) so that a batch's rows and texts take the memory of the last batch's.
    std::vector<std::vector<Value>> batch_rows;
};

// A server version tests ask sessions to report (0: this interface's own).
uint32_t g_test_version = 0;

struct Connection {
    std::unique_ptr<Backend> backend;
    ConnectSpec spec;
    std::vector<std::unique_ptr<Cursor>> cursors;
    int message_code = 0;
    std::string message;
    bool nonblocking = false;
    uint32_t test_version = 0;   // a server version a test asked for (0: this interface's)
    int session_settings = 0;    // ALTER SESSION statements taken and dropped
    int parses = 0;              // statement texts parsed on the session's cursors
    uint64_t serial = 0;         // the session record's identity
};

Connection *connection_of(const upi_logon_area *lda) {
    return lda != nullptr ? static_cast<Connection *>(lda->connection) : nullptr;
}

// The kernel's message file (facility ZQN), opened once for the process, its texts in UTF-8
// as the interface's messages are kept; none when it cannot be read.
class KernelMessages {
public:
    KernelMessages() : memory_(new unsigned char[ls_env_size()]) {
        auto *env = reinterpret_cast<ls_env *>(memory_.get());
        if (ls_env_init(env, "AMERICAN_AMERICA.AL32UTF8") != 0) return;
        env_ = env;
        int status = 0;
        size_t size = 0;
        file_ = ls_msg_open("narbolt", "ZQN", ls_env_default_handle(env_), env_, &status, &size);
        if (file_ != nullptr && ls_msg_load(file_) != 0) {
            ls_msg_close(file_);
            file_ = nullptr;
        }
    }
    ~KernelMessages() {
        if (file_ != nullptr) ls_msg_close(file_);
        if (env_ != nullptr) ls_env_end(env_);
    }
    // The text of a number, null when the file has none or it needs arguments nobody gave.
    const char *plain_text(int code) const {
        size_t length = 0;
        const char *text = file_ != nullptr ? ls_msg_text(file_, static_cast<uint32_t>(code), &length) : nullptr;
        return text != nullptr && std::strchr(text, '%') == nullptr ? text : nullptr;
    }

private:
    std::unique_ptr<unsigned char[]> memory_;
    ls_env *env_ = nullptr;
    ls_msgfile *file_ = nullptr;
};

// Messages for codes that the interface raises itself, in its own words. A code without one
// is one a caller set to learn its text (the language runtime asks so for the database
// numbers it raises itself, 1476 for a division by zero): the kernel's messages word it;
// one they do not word, or only with arguments, gets the text of UPI_OTHER.
const char *own_text(int code) {
    static const struct {
        int code;
        const char *text;
    } texts[] = {
#define UPI_CODE(name, value, text) {name, text},
#include "upi_codes.def"
#undef UPI_CODE
    };
    const char *other = nullptr;
    for (const auto &t : texts) {
        if (t.code == code) return t.text;
        if (t.code == UPI_OTHER) other = t.text;
    }
    static const KernelMessages kernel;
    const char *worded = kernel.plain_text(code);
    return worded != nullptr ? worded : other;
}

// The reserved bytes of a logon area: the code and text of its last message.
struct AreaMessage {
    int32_t code;
    char text[sizeof(upi_logon_area::reserved) - sizeof(int32_t)];
};
static_assert(sizeof(AreaMessage) <= sizeof(upi_logon_area::reserved), "message fits the area");

AreaMessage *area_message(upi_logon_area *lda) { return reinterpret_cast<AreaMessage *>(lda->reserved); }

int finish(upi_logon_area *lda, int function, int code) {
    if (lda != nullptr) {
        lda->return_code = code;
        lda->function_code = function;
    }
    return code;
}

// Every failure goes through here: code, message (the database's own, or the interface's)
// and the error position in the caller's text (-1 leaves it as it was).
int fail(upi_logon_area *lda, int function, int code, const std::string &message, int position = -1) {
    if (lda == nullptr) return code;
    if (position >= 0) lda->error_position = static_cast<int16_t>(position > 32767 ? 32767 : position);
    if (Connection *c = connection_of(lda)) {
        c->message_code = code;
        c->message = message;
    } else {
        AreaMessage *m = area_message(lda);
        m->code = code;
        std::snprintf(m->text, sizeof m->text, "%s", message.c_str());
    }
    return finish(lda, function, code);
}

int fail_db(upi_logon_area *lda, int function, const DbError &e, const Cursor *cur = nullptr) {
    int position = -1;
    if (e.position >= 0 && cur != nullptr && cur->rw) position = cur->rw->original_position(e.position);
    return fail(lda, function, e.code, e.message.empty() ? own_text(e.code) : e.message, position);
}

int fail_own(upi_logon_area *lda, int function, int code) { return fail(lda, function, code, own_text(code)); }

// Entry numbers of the calls, kept in the logon area beside the return code.
enum Fn {
    kLogon = 1, kLogoff, kAutocommit, kOpen, kClose, kParse, kParseExec, kBind, kDefine, kDescribe,
    kCounts, kBindName, kExecute, kExecuteN, kFetch, kFetchN, kPiece, kCommit, kRollback, kVersion,
    kNonblocking, kBreak, kReset, kDiscardSession, kSessions,
};

// The registered interrupt callbacks, oldest first, and the interrupt raised and not yet
// delivered. The flag is the only thing a signal handler touches.
struct InterruptRegistration {
    int number;
    upi_interrupt_callback callback;
    void *data;
};
std::vector<InterruptRegistration> &interrupt_registrations() {
    static std::vector<InterruptRegistration> registrations;
    return registrations;
}
std::atomic<int> interrupt_raised{0};
int last_registration = 0;

void deliver_interrupt() {
    if (interrupt_raised.load(std::memory_order_relaxed) == 0 || interrupt_raised.exchange(0) == 0) return;
    auto &registrations = interrupt_registrations();
    if (registrations.empty()) return;
    const InterruptRegistration newest = registrations.back();
    newest.callback(newest.data);
}

int connected(upi_logon_area *lda, int function, Connection *&c) {
    // Read the connection only after the interrupt's callback, which may log this area off.
    if (lda != nullptr && connection_of(lda) != nullptr) deliver_interrupt();
    c = connection_of(lda);
    if (lda == nullptr) return UPI_NOT_LOGGED_ON;
    if (c == nullptr) return fail_own(lda, function, UPI_NOT_CONNECTED);
    return 0;
}

int cursor_of(upi_logon_area *lda, int function, int number, Connection *&c, Cursor *&cur) {
    if (int r = connected(lda, function, c)) return r;
    if (number < 1 || static_cast<size_t>(number) > c->cursors.size() || !c->cursors[number - 1])
        return fail_own(lda, function, UPI_INVALID_CURSOR);
    cur = c->cursors[number - 1].get();
    return 0;
}

int parsed_cursor(upi_logon_area *lda, int function, int number, Connection *&c, Cursor *&cur) {
    if (int r = cursor_of(lda, function, number, c, cur)) return r;
    if (!cur->parsed) return fail(lda, function, UPI_INVALID_CURSOR, "no statement parsed on this cursor");
    return 0;
}

int describe(upi_logon_area *lda, int function, Cursor *cur) {
    if (cur->described) return 0;
    cur->columns.clear();
    if (cur->statement) {
        DbError e;
        if (cur->statement->describe(cur->columns, e) != 0) return fail_db(lda, function, e, cur);
        // The row's address is the interface's own: the caller sees the columns it asked for.
        if (cur->rw && cur->rw->row_address && !cur->columns.empty()) cur->columns.pop_back();
    }
    cur->described = true;
    return 0;
}

// The address the row's last column gives: SQLite's row number, split as upi_last_rowid
// splits it, or PostgreSQL's "(block,row)".
void keep_address(Cursor *cur) {
    const Cell address = cur->statement->cell(static_cast<int>(cur->columns.size()));
    unsigned long long block = 0, row = 0;
    cur->addressed = false;
    if (address.kind == Cell::integer && address.i > 0) {
        block = static_cast<unsigned long long>(address.i) >> 16;
        row = static_cast<unsigned long long>(address.i) & 0xFFFF;
    } else if (address.kind != Cell::text ||
               std::sscanf(std::string(address.p, address.n).c_str(), "(%llu,%llu)", &block, &row) != 2) {
        return;
    }
    cur->addressed = true;
    cur->address_block = static_cast<uint32_t>(block);
    cur->address_row = static_cast<uint16_t>(row);
}

// The value of bind slot b for element `row`.
int bound_value(const BindSlot &b, int row, Value &out) {
    const char *base = static_cast<const char *>(b.value);
    const int16_t *ind = b.indicator;
    if (b.array) {
        if (base != nullptr) base += static_cast<ptrdiff_t>(row) * b.length;
        if (ind != nullptr) ind += row;
    }
    if ((ind != nullptr && *ind < 0) || base == nullptr) {
        out = Value{};
        return 0;
    }
    int length = b.length;
    if (b.array && b.lengths != nullptr) length = std::min<int>(b.lengths[row], b.length);
    const int r = value_from_external(base, length, b.type, out);
    if (r == 0 && out.kind == Value::text && client_converts() && character_type(b.type)) {
        std::string converted;
        if (text_to_database(out.s.data(), out.s.size(), converted)) out.s.swap(converted);
    }
    return r;
}

// A fetched text cell in the client's set: the cell itself when nothing changes, else a cell
// over `holder`. Numbers and dates the database writes in ASCII are left as they came.
const Cell &client_cell(const Cell &cell, int column_type, int type, std::string &holder, Cell &converted) {
    if (cell.kind != Cell::text || column_type == 2 || column_type == 12 || !character_type(type) ||
        !text_to_client(cell.p, cell.n, holder))
        return cell;
    converted = cell;
    converted.p = holder.data();
    converted.n = holder.size();
    return converted;
}

int collect_params(upi_logon_area *lda, int function, Cursor *cur, int row, std::vector<Value> &params) {
    params.resize(cur->binds.size());
    for (size_t i = 0; i < cur->binds.size(); ++i) {
        const BindSlot &b = cur->binds[i];
        if (!b.set)
            return fail(lda, function, UPI_BIND_MISSING, std::string("placeholder :") + cur->rw->bind_names[i] + " has no bound value");
        if (int r = bound_value(b, row, params[i])) return fail_own(lda, function, r);
    }
    return 0;
}

// A call block's answer written back into the bound buffers, as the server kind writes the
// values of a block's OUT and IN OUT placeholders (and of the function's result) into them:
// the value and its indicator (-1 null, 0 whole, the full length when cut).
int write_back(upi_logon_area *lda, int function, Cursor *cur, int row) {
    if (int r = describe(lda, function, cur)) return r;
    std::vector<int> targets;
    if (cur->rw->call_block == 2) {
        targets.push_back(cur->rw->result_bind);
    } else {
        std::vector<int> returned = cur->statement->returned_arguments();
        // A back end that cannot tell which arguments a call gives back (an ODBC driver) has
        // them from the caller: the arguments bound as going out, in the order of the call.
        if (returned.empty())
            for (size_t a = 0; a < cur->rw->call_binds.size(); ++a) {
                const size_t b = static_cast<size_t>(cur->rw->call_binds[a]);
                if (b < cur->binds.size() && (cur->binds[b].direction & 6) != 0) returned.push_back(static_cast<int>(a));
            }
        for (int a : returned) targets.push_back(cur->rw->call_binds[static_cast<size_t>(a)]);
    }
    const int n = static_cast<int>(std::min(targets.size(), cur->columns.size()));
    if (n == 0) return 0;
    std::vector<Cell> cells(static_cast<size_t>(n));
    DbError e;
    int r = cur->statement->next_row(cells.data(), n, e);
    if (r == UPI_NO_DATA) return 0;
    if (r != 0) return fail_db(lda, function, e, cur);
    for (int j = 0; j < n; ++j) {
        const BindSlot &b = cur->binds[static_cast<size_t>(targets[static_cast<size_t>(j)])];
        // The caller's buffers: bound for the block to read and to write.
        char *slot = static_cast<char *>(const_cast<void *>(b.value));
        int16_t *ind = const_cast<int16_t *>(b.indicator);
        if (b.array) {
            if (slot != nullptr) slot += static_cast<ptrdiff_t>(row) * b.length;
            if (ind != nullptr) ind += row;
        }
        if (cells[static_cast<size_t>(j)].kind == Cell::null) {
            if (ind != nullptr) *ind = -1;
            continue;
        }
        if (slot == nullptr) continue;
        int delivered = 0, full = 0;
        const int column_type = cur->columns[static_cast<size_t>(j)].type;
        std::string holder;
        Cell converted;
        const Cell &value = client_converts() ? client_cell(cells[static_cast<size_t>(j)], column_type, b.type, holder, converted)
                                              : cells[static_cast<size_t>(j)];
        int c = cell_to_external(value, column_type, slot, b.length, b.type, &delivered, &full);
        if (c != 0 && c != UPI_TRUNCATED) return fail_own(lda, function, c);
        if (ind != nullptr) *ind = static_cast<int16_t>(c == 0 ? 0 : (full > 32767 ? 32767 : full));
    }
    return 0;
}

int execute_row(upi_logon_area *lda, int function, Connection *c, Cursor *cur, int row, int64_t &rows) {
    rows = 0;
    switch (cur->kind) {
    case StatementKind::commit: {
        DbError e;
        return c->backend->commit(e) != 0 ? fail_db(lda, function, e) : 0;
    }
    case StatementKind::rollback: {
        DbError e;
        return c->backend->rollback(e) != 0 ? fail_db(lda, function, e) : 0;
    }
    case StatementKind::session_setting:
        // Session settings of the other server kind (statement trace and the like) mean
        // nothing to either database: taken, counted and dropped.
        ++c->session_settings;
        return 0;
    case StatementKind::lock_table:
    case StatementKind::savepoint:
    case StatementKind::set_transaction: {
        DbError e;
        int r = cur->kind == StatementKind::lock_table ? c->backend->lock_table(*cur->rw, e)
                : cur->kind == StatementKind::savepoint ? c->backend->savepoint(*cur->rw, e)
                                                        : c->backend->set_transaction(*cur->rw, e);
        if (r != 0) {
            e.position = -1;
            return fail_db(lda, function, e);
        }
        return 0;
    }
    default: break;
    }
    std::vector<Value> params;
    if (int r = collect_params(lda, function, cur, row, params)) return r;
    if (cur->rw->call_block != 0) {
        // A call block sends one value per argument, in the order of the arguments.
        std::vector<Value> arguments;
        for (int b : cur->rw->call_binds) arguments.push_back(params[static_cast<size_t>(b)]);
        params = std::move(arguments);
    }
    DbError e;
    // Definitions commit, before and after, as on the server kind callers expect: a table
    // made stays made whatever the session does next.
    const bool ddl = cur->kind == StatementKind::ddl;
    if (ddl && c->backend->commit(e) != 0) return fail_db(lda, function, e);
    int r = cur->statement->execute(params, &rows, e);
    if (r == UPI_STILL_RUNNING) return finish(lda, function, r);
    if (r != 0) return fail_db(lda, function, e, cur);
    if (ddl && c->backend->commit(e) != 0) return fail_db(lda, function, e);
    if (cur->rw->call_block != 0) return write_back(lda, function, cur, row);
    return 0;
}

// Rows first..first+count-1 of the binds go to the database together (rows_processed: the rows
// changed). A row whose values cannot be taken ends the batch there, after the rows before it.
int execute_batch(upi_logon_area *lda, int function, Cursor *cur, int first, int count) {
    std::vector<std::vector<Value>> &batch = cur->batch_rows;
    batch.resize(static_cast<size_t>(count));
    int stop = 0;
    for (size_t i = 0; i < batch.size() && stop == 0; ++i)
        if ((stop = collect_params(lda, function, cur, first + static_cast<int>(i), batch[i])) != 0) batch.resize(i);
    int64_t done = 0;
    DbError e;
    int r = batch.empty() ? 0 : cur->statement->execute_many(batch, &done, e);
    lda->rows_processed = static_cast<int32_t>(done);
    if (r == UPI_STILL_RUNNING) return finish(lda, function, r);
    if (r != 0) return fail_db(lda, function, e, cur);
    return stop != 0 ? finish(lda, function, stop) : 0;
}

// Moves the current row, whose cells the statement has put into cur->cells, into slot `row`
// of every define the statement did not fill itself (taken, per column; null when it filled
// none), as the array's plan (plan_delivery) says. Made twice, so that a row the statement
// filled none of pays nothing for the test.
template <bool Skips>
int deliver_row(upi_logon_area *lda, int function, Cursor *cur, int row, const uint8_t *taken) {
    int result = 0;
    const Cell *cells = cur->cells.data();
    std::string holder;
    Cell converted;
    for (const Delivery &e : cur->plan) {
        if (Skips && !e.missing && taken[e.column] != 0) continue;
        if (e.out.kind != DirectDefine::none && e.out.put(row, cells[e.column])) continue;
        if (e.missing) return fail_own(lda, function, 1007);
        const Cell &cell = e.to_client ? client_cell(cells[e.column], e.column_type, e.type, holder, converted)
                                       : cells[e.column];
        if (cell.kind == Cell::null) {
            e.out.mark(row, 0, UPI_NULL_NO_INDICATOR, -1);
            if (e.out.indicators == nullptr) result = UPI_NULL_NO_INDICATOR;
            continue;
        }
        int delivered = 0, full = 0, r = 0;
        if (e.out.buffer != nullptr) {
            char *slot = e.out.slot(row);
            // The engine's defines are strings and dates: those take their own paths at once.
            if (e.type == 5 || e.type == 12) {
                r = e.type == 5 ? string_to_external(cell, e.column_type, slot, e.out.width, &delivered, &full)
                                : date_to_external(cell, slot, e.out.width, &delivered, &full);
                if (r < 0) r = cell_to_external_general(cell, e.column_type, slot, e.out.width, e.type, &delivered, &full);
            } else {
                r = cell_to_external(cell, e.column_type, slot, e.out.width, e.type, &delivered, &full);
            }
        }
        if (r == 0) {
            e.out.took(row, static_cast<size_t>(delivered));
            continue;
        }
        if (r != UPI_TRUNCATED) return fail_own(lda, function, r);
        e.out.mark(row, static_cast<size_t>(delivered), static_cast<uint16_t>(r),
                   static_cast<int16_t>(full > 32767 ? 32767 : full));
        if (e.out.indicators == nullptr && result == 0) result = UPI_TRUNCATED;
    }
    return result == 0 ? 0 : fail_own(lda, function, result);
}

// What each set define takes, worked out once for the rows of a fetch: the defines keep their
// places while the cursor fetches, and a define past the described columns fails the row.
void plan_delivery(Cursor *cur) {
    cur->plan.clear();
    const size_t columns = cur->columns.size();
    for (size_t p = 0; p < cur->defines.size(); ++p) {
        const DefineSlot &d = cur->defines[p];
        if (!d.set) continue;
        Delivery e;
        e.missing = p >= columns;
        e.column = p;
        e.column_type = e.missing ? 0 : cur->columns[p].type;
        e.out.buffer = d.buffer;
        e.out.width = d.width;
        e.type = d.type;
        e.out.indicators = d.indicators;
        e.out.lengths = d.lengths;
        e.out.return_codes = d.return_codes;
        e.to_client = client_converts() && character_type(e.type);
        if (!e.missing && !e.to_client && e.out.buffer != nullptr) {
            if (e.type == UPI_INTEGER && e.out.width == 8) e.out.kind = DirectDefine::integer8;
            else if (e.type == UPI_FLOAT && e.out.width == 8) e.out.kind = DirectDefine::real8;
            else if (e.type == UPI_VARCHAR2 && e.out.width >= 0 && e.column_type != 12 && e.column_type != 2)
                e.out.kind = DirectDefine::text;
        }
        cur->plan.push_back(e);
        if (e.missing) break;
    }
    const size_t wanted = cur->cells.size();
    cur->direct.assign(wanted, DirectDefine{});
    cur->taken.assign(wanted, 0);
    for (const Delivery &e : cur->plan)
        if (!e.missing && e.out.kind != DirectDefine::none && e.column < wanted) cur->direct[e.column] = e.out;
}

int fetch_rows(upi_logon_area *lda, int function, int number, int rows) {
    // A fetch from a parsed cursor with no interrupt to hand over, as nearly every one is,
    // is told apart here; anything else takes the checks in full.
    Connection *c = connection_of(lda);
    Cursor *cur = nullptr;
    if (c != nullptr && interrupt_raised.load(std::memory_order_relaxed) == 0 && number >= 1 &&
        static_cast<size_t>(number) <= c->cursors.size() && c->cursors[number - 1] && c->cursors[number - 1]->parsed)
        cur = c->cursors[number - 1].get();
    else if (int r = parsed_cursor(lda, function, number, c, cur))
        return r;
    if (!cur->executed || cur->kind != StatementKind::query)
        return fail(lda, function, 1002, "fetch without an executed query on this cursor");
    if (!cur->described)
        if (int r = describe(lda, function, cur)) return r;
    if (rows < 1) rows = 1;
    int result = 0;
    // The cells of the columns that defines may take, made by the statement as it moves.
    const size_t defines = cur->defines.size(), columns = cur->columns.size();
    const size_t wanted = defines < columns ? defines : columns;
    if (cur->cells.size() != wanted) cur->cells.resize(wanted);
    plan_delivery(cur);
    DbError e;
    for (int k = cur->batch_done; k < rows; ++k) {
        if (cur->ended) {
            result = UPI_NO_DATA;
            break;
        }
        int taken = 0;
        int r = cur->statement->next_row_into(cur->cells.data(), static_cast<int>(wanted), cur->direct.data(), k,
                                              cur->taken.data(), taken, e);
        if (r == UPI_STILL_RUNNING) {
            cur->batch_done = k;
            lda->rows_processed = static_cast<int32_t>(cur->fetched);
            return finish(lda, function, r);
        }
        if (r == UPI_NO_DATA) {
            cur->ended = true;
            cur->has_row = false;
            result = UPI_NO_DATA;
            break;
        }
        if (r != 0) {
            cur->ended = true;
            cur->has_row = false;
            cur->batch_done = 0;
            lda->rows_processed = static_cast<int32_t>(cur->fetched);
            return fail_db(lda, function, e, cur);
        }
        cur->has_row = true;
        ++cur->fetched;
        if (cur->rw->row_address) keep_address(cur);
        // Every define filled by the statement: nothing is left for the conversion.
        if (static_cast<size_t>(taken) == cur->plan.size()) continue;
        if (int d = taken > 0 ? deliver_row<true>(lda, function, cur, k, cur->taken.data())
                              : deliver_row<false>(lda, function, cur, k, nullptr)) {
            cur->batch_done = 0;
            lda->rows_processed = static_cast<int32_t>(cur->fetched);
            return d;
        }
    }
    cur->batch_done = 0;
    lda->rows_processed = static_cast<int32_t>(cur->fetched);
    if (result == UPI_NO_DATA) return fail_own(lda, function, UPI_NO_DATA);
    return finish(lda, function, 0);
}

int bind_slot(upi_logon_area *lda, int number, int index, const void *value, int value_length, int type,
              const int16_t *indicator, bool array, const int *current = nullptr,
              const uint16_t *lengths = nullptr, int direction = 0) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kBind, number, c, cur)) return r;
    if (index < 0 || static_cast<size_t>(index) >= cur->binds.size()) return fail_own(lda, kBind, UPI_BAD_BIND_NAME);
    BindSlot &b = cur->binds[index];
    b.set = true;
    b.value = value;
    b.length = value_length;
    b.type = type;
    b.indicator = indicator;
    b.array = array;
    b.current = current;
    b.lengths = lengths;
    b.direction = direction;
    return finish(lda, kBind, 0);
}

int position_index(const Cursor *cur, int position) {
    std::string name = std::to_string(position);
    for (size_t i = 0; i < cur->rw->bind_names.size(); ++i)
        if (cur->rw->bind_names[i] == name) return static_cast<int>(i);
    return position - 1;
}

void copy_text(const std::string &s, char *buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", s.c_str());
}

}  // namespace

Backend *area_backend(const upi_logon_area *lda) {
    const Connection *c = connection_of(lda);
    return c != nullptr ? c->backend.get() : nullptr;
}

int area_fail(upi_logon_area *lda, int code, const std::string &message) { return fail(lda, kSessions, code, message); }

}  // namespace upi

using namespace upi;

extern "C" {

int upilon(upi_logon_area *lda, const char *user, int user_length, const char *password, int password_length, int mode) {
    if (lda == nullptr) return UPI_NOT_LOGGED_ON;
    if (connection_of(lda) != nullptr) upilof(lda);
    lda->rows_processed = 0;
    lda->error_position = 0;
    lda->flags = 0;
    std::string_view u = user == nullptr ? "" : std::string_view(user, user_length < 0 ? std::strlen(user) : static_cast<size_t>(user_length));
    std::string_view p = password == nullptr ? "" : std::string_view(password, password_length < 0 ? std::strlen(password) : static_cast<size_t>(password_length));
    auto c = std::make_unique<Connection>();
    c->test_version = g_test_version;
    std::string message;
    if (int r = parse_connect(u, p, c->spec, message)) return fail(lda, kLogon, r, message);
    DbError e;
    if (c->spec.kind == ConnectSpec::sqlite) c->backend = open_sqlite(c->spec.target, c->spec.user, (mode & UPI_LOGON_EXISTING) == 0, e);
    else if (c->spec.kind == ConnectSpec::odbc) c->backend = open_odbc(c->spec.target, c->spec.user, c->spec.password, e);
    else c->backend = open_postgres(c->spec.target, c->spec.user, c->spec.password, e);
    c->spec.password.assign(c->spec.password.size(), '\0');
    c->spec.password.clear();
    if (!c->backend) return fail(lda, kLogon, e.code, e.message);
    lda->connection = c.release();
    lda->flags = UPI_LOGON_LOGGED_ON;
    return finish(lda, kLogon, 0);
}

int upilof(upi_logon_area *lda) {
    Connection *c = nullptr;
    if (int r = connected(lda, kLogoff, c)) return r;
    DbError e;
    c->cursors.clear();
    c->backend->rollback(e);
    delete c;
    lda->connection = nullptr;
    lda->flags = 0;
    return finish(lda, kLogoff, 0);
}

int upicof(upi_logon_area *lda) {
    Connection *c = nullptr;
    if (int r = connected(lda, kAutocommit, c)) return r;
    return finish(lda, kAutocommit, 0);
}

int upilgn(const upi_logon_area *lda) { return connection_of(lda) != nullptr ? 1 : 0; }

int upicst(const upi_logon_area *lda, char *buffer, int size) {
    const Connection *c = connection_of(lda);
    std::string s = c != nullptr ? c->spec.user + "@" + c->spec.database : "";
    copy_text(s, buffer, size);
    return static_cast<int>(s.size());
}

int upi_odbc_name_cases(const upi_logon_area *lda, int *identifier_case, int *quoted_case) {
    const Connection *c = connection_of(lda);
    if (c == nullptr || identifier_case == nullptr || quoted_case == nullptr) return 1;
    return odbc_name_cases(c->backend.get(), identifier_case, quoted_case);
}

int upitla(upi_logon_area *lda) {
    if (lda == nullptr) return UPI_NOT_LOGGED_ON;
    std::memset(lda, 0, sizeof *lda);
    lda->flags = UPI_LOGON_TEMPORARY;
    return 0;
}

upi_logon_area *upiera(upi_logon_area *lda) { return lda; }

namespace {
// The banner goes on with the server's own lines, as a server's banner does, so a reader
// sees what the server itself says it is.
std::string with_server_lines(Connection *c, const char *first) {
    std::string text = first;
    const std::string server = c->backend->server_banner();
    if (!server.empty()) text += "\n" + server;
    return text;
}
}  // namespace

int upivsn(upi_logon_area *lda, char *banner, int size) {
    Connection *c = connection_of(lda);
    if (c == nullptr) {
        copy_text("", banner, size);
        finish(lda, kVersion, UPI_NOT_CONNECTED);
        return 0;
    }
    char text[256];
    if (c->spec.kind == ConnectSpec::odbc) {
        // A data source through ODBC is another server: its banner names the adapter and
        // the database behind it, not this interface's release.
        std::snprintf(text, sizeof text, "ODBC %s", c->backend->product().c_str());
        copy_text(text, banner, size);
        finish(lda, kVersion, 0);
        return 0;
    }
    if (c->test_version) {
        const uint32_t v = c->test_version;
        std::snprintf(text, sizeof text, "%s Release %u.%u.%u.%u.%u - Production (%s)", kBannerName, v >> 24,
                      (v >> 20) & 0xF, (v >> 12) & 0xFF, (v >> 8) & 0xF, v & 0xFF, c->backend->product().c_str());
        copy_text(with_server_lines(c, text).c_str(), banner, size);
        finish(lda, kVersion, 0);
        return int(v);
    }
    std::snprintf(text, sizeof text, "%s Release %d.%d.0.0.0 - Production (%s)", kBannerName, kMajor, kMinor,
                  c->backend->product().c_str());
    copy_text(with_server_lines(c, text).c_str(), banner, size);
    finish(lda, kVersion, 0);
    return (kMajor << 24) | (kMinor << 20);
}

void upi_test_server_version(uint32_t version) { g_test_version = version; }

int upi_session_settings_taken(const upi_logon_area *lda) {
    const Connection *c = connection_of(lda);
    return c ? c->session_settings : 0;
}

int upi_parse_count(const upi_logon_area *lda) {
    const Connection *c = connection_of(lda);
    return c ? c->parses : 0;
}

int upi_session_record(upi_logon_area *lda, unsigned char record[16]) {
    std::memset(record, 0, 16);
    Connection *c = connection_of(lda);
    if (c == nullptr) return UPI_NOT_LOGGED_ON;
    // A session under a test's server version stands for a server without session records.
    if (c->test_version) return 1010;
    static uint64_t next_serial = 0;
    if (c->serial == 0) c->serial = ++next_serial;
    for (int i = 0; i < 8; ++i) record[i] = static_cast<unsigned char>(c->serial >> (8 * i));
    return 0;
}

int upi_use_session_record(upi_logon_area *lda, const unsigned char *) {
    return connection_of(lda) ? 0 : UPI_NOT_LOGGED_ON;
}

uint32_t upicvr(uint16_t *status) {
    if (status) *status = 5;
    return (uint32_t(kMajor) << 24) | (uint32_t(kMinor) << 20);
}

int upigem(upi_logon_area *lda, char *buffer, int size) {
    if (lda == nullptr) return 0;
    int code = lda->return_code < 0 ? -lda->return_code : lda->return_code;
    if (code == 0) {
        copy_text("", buffer, size);
        return 0;
    }
    std::string message;
    if (const Connection *c = connection_of(lda)) {
        if (c->message_code == code) message = c->message;
    } else {
        const AreaMessage *m = area_message(lda);
        if (m->code == code) message = std::string(m->text, strnlen(m->text, sizeof m->text));
    }
    if (message.empty()) message = own_text(code);
    char head[32];
    std::snprintf(head, sizeof head, "ZQN-%05d: ", code);
    std::string text = head + message;
    std::string converted;
    if (client_converts() && text_to_client(text.data(), text.size(), converted)) text.swap(converted);
    copy_text(text, buffer, size);
    int n = static_cast<int>(text.size());
    return size > 0 && n > size - 1 ? size - 1 : n;
}

int upicom(upi_logon_area *lda) {
    Connection *c = nullptr;
    if (int r = connected(lda, kCommit, c)) return r;
    DbError e;
    if (c->backend->commit(e) != 0) return fail_db(lda, kCommit, e);
    return finish(lda, kCommit, 0);
}

int upirol(upi_logon_area *lda) {
    Connection *c = nullptr;
    if (int r = connected(lda, kRollback, c)) return r;
    DbError e;
    if (c->backend->rollback(e) != 0) return fail_db(lda, kRollback, e);
    return finish(lda, kRollback, 0);
}

int upiopn(upi_logon_area *lda, int *cursor, int) {
    Connection *c = nullptr;
    if (int r = connected(lda, kOpen, c)) return r;
    if (cursor == nullptr) return fail_own(lda, kOpen, UPI_INVALID_CURSOR);
    size_t free_slot = c->cursors.size();
    size_t open = 0;
    for (size_t i = 0; i < c->cursors.size(); ++i) {
        if (c->cursors[i]) ++open;
        else if (free_slot == c->cursors.size()) free_slot = i;
    }
    if (open >= UPI_MAX_CURSORS) return fail_own(lda, kOpen, UPI_NO_CURSOR_LEFT);
    if (free_slot == c->cursors.size()) c->cursors.emplace_back();
    c->cursors[free_slot] = std::make_unique<Cursor>();
    *cursor = static_cast<int>(free_slot) + 1;
    return finish(lda, kOpen, 0);
}

int upicls(upi_logon_area *lda, int cursor) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = cursor_of(lda, kClose, cursor, c, cur)) return r;
    c->cursors[cursor - 1].reset();
    return finish(lda, kClose, 0);
}

int upiosq(upi_logon_area *lda, int cursor, const char *text, int length, int, int) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = cursor_of(lda, kParse, cursor, c, cur)) return r;
    // A cursor given again the statement it holds keeps the database's prepared form: a
    // formatter that parses its INSERT before every batch then pays the server's parse once.
    std::unique_ptr<Statement> kept;
    std::shared_ptr<const Rewritten> kept_rw;
    if (cur->parsed && cur->statement && cur->kind == StatementKind::dml && !c->nonblocking) {
        kept = std::move(cur->statement);
        kept_rw = std::move(cur->rw);
    }
    std::vector<std::vector<Value>> batch_rows = std::move(cur->batch_rows);
    *cur = Cursor{};
    cur->batch_rows = std::move(batch_rows);
    lda->error_position = 0;
    lda->rows_processed = 0;
    if (text == nullptr) return fail(lda, kParse, UPI_SYNTAX_ERROR, "no statement text", 0);
    size_t n = length < 0 ? strnlen(text, UPI_MAX_STATEMENT + 1) : static_cast<size_t>(length);
    if (n > UPI_MAX_STATEMENT)
        return fail(lda, kParse, UPI_TOO_LONG, "statement longer than " + std::to_string(UPI_MAX_STATEMENT) + " bytes", 0);
    std::string_view sql(text, n);
    // The text in the databases' set; a position the database finds in it is told back in the
    // caller's text, as many bytes as the text before it has in the caller's set.
    std::string in_database;
    if (client_converts() && text_to_database(text, n, in_database)) sql = in_database;
    auto caller_position = [&](int position) {
        if (in_database.empty() || position <= 0 || static_cast<size_t>(position) > in_database.size()) return position;
        std::string before;
        return text_to_client(in_database.data(), static_cast<size_t>(position), before) ? static_cast<int>(before.size())
                                                                                          : position;
    };
    ++c->parses;
    std::string own;
    if (c->spec.kind == ConnectSpec::sqlite && !c->spec.user.empty()) {
        own = drop_owner(sql, c->spec.user);
        sql = own;
    }
    cur->rw = kept_rewrite(sql, c->backend->dialect());
    cur->kind = cur->rw->kind;
    if (cur->rw->error != 0)
        return fail(lda, kParse, cur->rw->error, own_text(cur->rw->error), caller_position(cur->rw->error_position));
    if (kept && kept_rw == cur->rw && cur->kind == StatementKind::dml && cur->rw->call_block == 0) {
        cur->statement = std::move(kept);
        cur->binds.assign(cur->rw->bind_names.size(), BindSlot{});
        cur->parsed = true;
        return finish(lda, kParse, 0);
    }
    kept.reset();
    if (cur->kind != StatementKind::commit && cur->kind != StatementKind::rollback &&
        cur->kind != StatementKind::lock_table && cur->kind != StatementKind::savepoint &&
        cur->kind != StatementKind::set_transaction && cur->kind != StatementKind::session_setting) {
        DbError e;
        int prepared = c->backend->prepare(*cur->rw, cur->statement, e);
        if (prepared != 0 && cur->rw->row_address) {
            // A table without row addresses (a view) is locked as written, without them.
            auto plain = std::make_shared<Rewritten>(*cur->rw);
            plain->sql = plain->without_address;
            plain->row_address = false;
            e = DbError{};
            if ((prepared = c->backend->prepare(*plain, cur->statement, e)) == 0) cur->rw = std::move(plain);
        }
        if (prepared != 0) {
            if (e.position < 0) e.position = 0;
            int position = caller_position(cur->rw->original_position(e.position));
            return fail(lda, kParse, e.code, e.message, position);
        }
        // The statement decides: a text the rewriter took for something else may still
        // return rows (VALUES, a PRAGMA); one it took for a query always does.
        std::vector<ColumnInfo> cols;
        if (cur->kind != StatementKind::query && cur->rw->call_block == 0) {
            DbError d;
            if (cur->statement->describe(cols, d) == 0 && !cols.empty()) cur->kind = StatementKind::query;
        }
    }
    cur->binds.assign(cur->rw->bind_names.size(), BindSlot{});
    cur->parsed = true;
    return finish(lda, kParse, 0);
}

int upipse(upi_logon_area *lda, int cursor, const char *text, int length) {
    if (int r = upiosq(lda, cursor, text, length, 0, 0)) return r;
    return upiexe(lda, cursor);
}

int upibrv(upi_logon_area *lda, int cursor, const char *name, int name_length, const void *value, int value_length,
           int type, const int16_t *indicator, const char *, int, int) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kBind, cursor, c, cur)) return r;
    if (name == nullptr) return fail_own(lda, kBind, UPI_BAD_BIND_NAME);
    size_t length = name_length < 0 ? std::strlen(name) : static_cast<size_t>(name_length);
    if (length > 0 && name[0] == ':') ++name, --length;
    // Names are short: upper-cased in place of a string of their own; one too long for the
    // buffer is no placeholder the rewriter can have made either.
    char upper[64];
    const size_t n = std::min(length, sizeof upper);
    for (size_t i = 0; i < n; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    const int position = length <= sizeof upper ? cur->rw->bind_position(std::string_view(upper, n)) : -1;
    if (position >= 0) return bind_slot(lda, cursor, position, value, value_length, type, indicator, false);
    return fail(lda, kBind, UPI_BAD_BIND_NAME, "no placeholder :" + std::string(upper, n) + " in the statement");
}

int upibnd(upi_logon_area *lda, int cursor, int position, const void *value, int value_length, int type,
           const int16_t *indicator, const char *, int) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kBind, cursor, c, cur)) return r;
    return bind_slot(lda, cursor, position_index(cur, position), value, value_length, type, indicator, false);
}

int upi_odbc_bind(upi_logon_area *lda, int cursor, int position, const void *value, int value_length, int type,
                  const int16_t *indicator, int direction) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kBind, cursor, c, cur)) return r;
    int identifier_case = 0, quoted_case = 0;
    if (odbc_name_cases(c->backend.get(), &identifier_case, &quoted_case) != 0) return fail_own(lda, kBind, 1010);
    return bind_slot(lda, cursor, position_index(cur, position), value, value_length, type, indicator, false, nullptr,
                     nullptr, direction);
}

int upibna(upi_logon_area *lda, int cursor, int position, const void *value, int value_length, int type,
           const int16_t *indicator, int, const int *current_count) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kBind, cursor, c, cur)) return r;
    return bind_slot(lda, cursor, position_index(cur, position), value, value_length, type, indicator, true,
                     current_count);
}

int upiab1(upi_logon_area *lda, int cursor, int count, const upi_column_descriptor *columns) {
    for (int i = 0; i < count; ++i) {
        const upi_column_descriptor &d = columns[i];
        Connection *c = nullptr;
        Cursor *cur = nullptr;
        if (int r = parsed_cursor(lda, kBind, cursor, c, cur)) return r;
        if (int r = bind_slot(lda, cursor, position_index(cur, i + 1), d.data, d.element_width, d.type, d.indicators,
                              true, nullptr, d.lengths))
            return r;
    }
    return finish(lda, kBind, 0);
}

int upiad1(upi_logon_area *lda, int cursor, int count, const upi_column_descriptor *columns) {
    for (int i = 0; i < count; ++i) {
        const upi_column_descriptor &d = columns[i];
        if (int r = upidfn(lda, cursor, i + 1, d.data, d.element_width, d.type, d.indicators, nullptr, -1, d.lengths,
                           d.return_codes, -1))
            return r;
    }
    return finish(lda, kDefine, 0);
}

int upidfn(upi_logon_area *lda, int cursor, int position, void *buffer, int slot_width, int type, int16_t *indicators,
           const char *, int, uint16_t *lengths, uint16_t *return_codes, int) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kDefine, cursor, c, cur)) return r;
    if (position < 1 || position > 1000) return fail_own(lda, kDefine, 1007);
    if (static_cast<size_t>(position) > cur->defines.size()) cur->defines.resize(static_cast<size_t>(position));
    DefineSlot &d = cur->defines[position - 1];
    d.set = true;
    d.buffer = static_cast<char *>(buffer);
    d.width = slot_width;
    d.type = type;
    d.indicators = indicators;
    d.lengths = lengths;
    d.return_codes = return_codes;
    return finish(lda, kDefine, 0);
}

int upidsc(upi_logon_area *lda, int cursor, int position, int *size, int16_t *type, char *name, int *name_length,
           int *display_size, int16_t *precision, int16_t *scale, int16_t *nulls_allowed) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kDescribe, cursor, c, cur)) return r;
    if (int r = describe(lda, kDescribe, cur)) return r;
    if (position < 1 || static_cast<size_t>(position) > cur->columns.size()) return fail_own(lda, kDescribe, 1007);
    const ColumnInfo &col = cur->columns[position - 1];
    if (size != nullptr) *size = col.size;
    if (type != nullptr) *type = static_cast<int16_t>(col.type);
    if (name_length != nullptr) {
        // A name is in the client's set, as the texts of the statement that chose it are.
        std::string converted;
        const std::string &shown =
            client_converts() && text_to_client(col.name.data(), col.name.size(), converted) ? converted : col.name;
        int cap = *name_length;
        int n = static_cast<int>(shown.size());
        if (name != nullptr && cap > 0) std::memcpy(name, shown.data(), static_cast<size_t>(n < cap ? n : cap));
        *name_length = n < cap ? n : cap;
    }
    if (display_size != nullptr) *display_size = col.type == 2 ? 40 : col.type == 12 ? 9 : col.size;
    if (precision != nullptr) *precision = static_cast<int16_t>(col.precision);
    if (scale != nullptr) *scale = static_cast<int16_t>(col.scale);
    if (nulls_allowed != nullptr) *nulls_allowed = col.nullable ? 1 : 0;
    return finish(lda, kDescribe, 0);
}

int upidsa(upi_logon_area *lda, int cursor, upi_describe_item routine, void *context) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kDescribe, cursor, c, cur)) return r;
    if (int r = describe(lda, kDescribe, cur)) return r;
    for (size_t i = 0; i < cur->columns.size(); ++i) {
        const ColumnInfo &col = cur->columns[i];
        std::string converted;
        const std::string &shown =
            client_converts() && text_to_client(col.name.data(), col.name.size(), converted) ? converted : col.name;
        if (int r = routine(context, static_cast<int>(i) + 1, shown.c_str(), static_cast<int>(shown.size()), col.type,
                            col.size, col.precision, col.scale))
            return finish(lda, kDescribe, r);
    }
    return finish(lda, kDescribe, 0);
}

int upidfa(upi_logon_area *lda, int cursor, upi_define_item routine, void *context) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kDefine, cursor, c, cur)) return r;
    if (int r = describe(lda, kDefine, cur)) return r;
    for (size_t i = 0; i < cur->columns.size(); ++i) {
        void *buffer = nullptr;
        int size = 0, type = 0;
        int16_t *ind = nullptr;
        uint16_t *len = nullptr, *rc = nullptr;
        if (int r = routine(context, static_cast<int>(i) + 1, &buffer, &size, &type, &ind, &len, &rc))
            return finish(lda, kDefine, r);
        if (int r = upidfn(lda, cursor, static_cast<int>(i) + 1, buffer, size, type, ind, nullptr, -1, len, rc, -1)) return r;
    }
    return finish(lda, kDefine, 0);
}

int upisct(upi_logon_area *lda, int cursor, int *select_count, int *bind_count) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kCounts, cursor, c, cur)) return r;
    if (int r = describe(lda, kCounts, cur)) return r;
    if (select_count != nullptr) *select_count = static_cast<int>(cur->columns.size());
    if (bind_count != nullptr) *bind_count = static_cast<int>(cur->rw->bind_names.size());
    return finish(lda, kCounts, 0);
}

int upibvn(upi_logon_area *lda, int cursor, int i, char *buffer, int size, int *length) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kBindName, cursor, c, cur)) return r;
    if (i < 1 || static_cast<size_t>(i) > cur->rw->bind_names.size()) return fail_own(lda, kBindName, UPI_BAD_BIND_NAME);
    const std::string &n = cur->rw->bind_names[i - 1];
    copy_text(n, buffer, size);
    if (length != nullptr) *length = size > 0 && static_cast<int>(n.size()) > size - 1 ? size - 1 : static_cast<int>(n.size());
    return finish(lda, kBindName, 0);
}

int upiexe(upi_logon_area *lda, int cursor) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kExecute, cursor, c, cur)) return r;
    // Arrays bound with a current count run once per element; otherwise once.
    int elements = 1;
    for (const BindSlot &b : cur->binds)
        if (b.array && b.current != nullptr) elements = *b.current;
    int64_t rows = 0;
    cur->executed = false;
    if (cur->kind == StatementKind::dml && elements > 1) {
        if (int r = execute_batch(lda, kExecute, cur, 0, elements)) return r;
        rows = lda->rows_processed;
    } else {
        for (int e = 0; e < elements; ++e) {
            int64_t n = 0;
            if (int r = execute_row(lda, kExecute, c, cur, e, n)) {
                lda->rows_processed = static_cast<int32_t>(rows);
                return r;
            }
            rows += n;
        }
    }
    cur->executed = true;
    cur->has_row = false;
    cur->ended = false;
    cur->fetched = 0;
    cur->batch_done = 0;
    lda->rows_processed = static_cast<int32_t>(rows);
    return finish(lda, kExecute, 0);
}

int upi_last_rowid(upi_logon_area *lda, int cursor, uint16_t *file, uint32_t *block, uint16_t *row) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = cursor_of(lda, kExecute, cursor, c, cur)) return r;
    int64_t id = 0;
    if (!cur->statement || !cur->statement->written_row(id) || id <= 0) return 1;
    *file = 0;
    *block = static_cast<uint32_t>(static_cast<uint64_t>(id) >> 16);
    *row = static_cast<uint16_t>(id & 0xFFFF);
    return 0;
}

void upi_fetched_rowid(upi_logon_area *lda, int cursor, uint8_t id[16]) {
    std::memset(id, 0, 16);
    Connection *c = connection_of(lda);
    if (c == nullptr || cursor < 1 || static_cast<size_t>(cursor) > c->cursors.size() || !c->cursors[cursor - 1]) return;
    const Cursor *cur = c->cursors[cursor - 1].get();
    if (!cur->has_row || !cur->addressed) return;
    // File 0, then block and row.
    std::memcpy(id + 2, &cur->address_block, 4);
    std::memcpy(id + 6, &cur->address_row, 2);
}

int upibnd_rowid(upi_logon_area *lda, int cursor, int position, const uint8_t id[16]) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kBind, cursor, c, cur)) return r;
    uint32_t block = 0;
    uint16_t row = 0;
    std::memcpy(&block, id + 2, 4);
    std::memcpy(&row, id + 6, 2);
    char text[32];
    upi_rowid_text(lda, 0, block, row, text, sizeof text);
    std::string &kept = cur->bound_rowids[position];
    kept = text;
    return bind_slot(lda, cursor, position_index(cur, position), kept.data(), static_cast<int>(kept.size()), UPI_VARCHAR2,
                     nullptr, false);
}

int upi_rowid_text(upi_logon_area *lda, uint16_t, uint32_t block, uint16_t row, char *text, int size) {
    Connection *c = connection_of(lda);
    if (c == nullptr || text == nullptr || size <= 0) return 1;
    // SQLite's row number was split into block and row; PostgreSQL's address is its pair.
    const std::string shown = c->backend->dialect() == Dialect::sqlite
                                  ? std::to_string((static_cast<uint64_t>(block) << 16) | row)
                                  : "(" + std::to_string(block) + "," + std::to_string(row) + ")";
    copy_text(shown.c_str(), text, size);
    return 0;
}

int upiexn(upi_logon_area *lda, int cursor, int rows, int offset) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (int r = parsed_cursor(lda, kExecuteN, cursor, c, cur)) return r;
    if (cur->kind == StatementKind::dml && rows > 1) {
        if (int r = execute_batch(lda, kExecuteN, cur, offset, rows)) return r;
        cur->executed = true;
        cur->ended = false;
        cur->fetched = 0;
        return finish(lda, kExecuteN, 0);
    }
    int64_t total = 0;
    for (int row = offset; row < offset + rows; ++row) {
        int64_t n = 0;
        if (int r = execute_row(lda, kExecuteN, c, cur, row, n)) {
            lda->rows_processed = static_cast<int32_t>(total);
            return r;
        }
        total += n;
    }
    cur->executed = true;
    cur->ended = false;
    cur->fetched = 0;
    lda->rows_processed = static_cast<int32_t>(total);
    return finish(lda, kExecuteN, 0);
}

int upifch(upi_logon_area *lda, int cursor) { return fetch_rows(lda, kFetch, cursor, 1); }

int upifcn(upi_logon_area *lda, int cursor, int rows) { return fetch_rows(lda, kFetchN, cursor, rows); }

int upiflg(upi_logon_area *lda, int cursor, int position, void *buffer, int piece_length, int type, int *out_length,
           int offset) {
    Connection *c = nullptr;
    Cursor *cur = nullptr;
    if (out_length != nullptr) *out_length = 0;
    if (int r = parsed_cursor(lda, kPiece, cursor, c, cur)) return r;
    if (!cur->has_row) return fail(lda, kPiece, 1002, "no current row for a piece of a long value");
    if (int r = describe(lda, kPiece, cur)) return r;
    if (position < 1 || static_cast<size_t>(position) > cur->columns.size()) return fail_own(lda, kPiece, 1007);
    if (type != UPI_LONG && type != UPI_LONG_RAW && type != UPI_VARCHAR2 && type != UPI_RAW)
        return fail_own(lda, kPiece, UPI_BAD_DATATYPE);
    Cell cell = cur->statement->cell(position - 1);
    std::string holder;
    const char *p = cell.p;
    size_t n = cell.n;
    DateTime dt;
    if (cell.kind == Cell::integer || cell.kind == Cell::real) {
        holder = cell_text(cell, cur->columns[position - 1].type);
        p = holder.data();
        n = holder.size();
    } else if (cell.kind == Cell::blob && cur->columns[position - 1].type == 12 && cell.n == 7 &&
               date_from_bytes(reinterpret_cast<const unsigned char *>(cell.p), dt)) {
        // A date the server gave in the seven bytes is read in pieces as the text it stands for.
        holder = iso_datetime(dt);
        p = holder.data();
        n = holder.size();
    } else if (cell.kind == Cell::text && client_converts() && (type == UPI_LONG || type == UPI_VARCHAR2) &&
               text_to_client(cell.p, cell.n, holder)) {
        // Pieces of a text are pieces of it in the client's set, offsets counted there.
        p = holder.data();
        n = holder.size();
    }
    if (cell.kind == Cell::null || offset < 0 || static_cast<size_t>(offset) >= n) return fail_own(lda, kPiece, UPI_NO_DATA);
    size_t k = n - static_cast<size_t>(offset);
    if (piece_length >= 0 && k > static_cast<size_t>(piece_length)) k = static_cast<size_t>(piece_length);
    if (buffer != nullptr && k > 0) std::memcpy(buffer, p + offset, k);
    if (out_length != nullptr) *out_length = static_cast<int>(k);
    return finish(lda, kPiece, 0);
}

int upinbs(upi_logon_area *lda) {
    Connection *c = nullptr;
    if (int r = connected(lda, kNonblocking, c)) return r;
    if (c->backend->set_nonblocking(true) != 0) return fail_own(lda, kNonblocking, UPI_NOT_SUPPORTED);
    c->nonblocking = true;
    return finish(lda, kNonblocking, 0);
}

int upinbc(upi_logon_area *lda) {
    Connection *c = nullptr;
    if (int r = connected(lda, kNonblocking, c)) return r;
    c->backend->set_nonblocking(false);
    c->nonblocking = false;
    return finish(lda, kNonblocking, 0);
}

int upibrk(upi_logon_area *lda) {
    Connection *c = nullptr;
    if (int r = connected(lda, kBreak, c)) return r;
    if (c->backend->cancel() != 0) return fail_own(lda, kBreak, UPI_NOT_SUPPORTED);
    return finish(lda, kBreak, 0);
}

int upirst(upi_logon_area *lda) {
    Connection *c = nullptr;
    if (int r = connected(lda, kReset, c)) return r;
    DbError e;
    c->backend->reset(e);
    return finish(lda, kReset, 0);
}

int upidss(upi_logon_area *lda) {
    Connection *c = nullptr;
    if (int r = connected(lda, kDiscardSession, c)) return r;
    DbError e;
    if (c->backend->discard_session(e) != 0) return fail_db(lda, kDiscardSession, e);
    return finish(lda, kDiscardSession, 0);
}

int upi_register_interrupt(upi_interrupt_callback callback, void *data) {
    if (callback == nullptr) return 0;
    interrupt_registrations().push_back({++last_registration, callback, data});
    return last_registration;
}

void upi_deregister_interrupt(int registration) {
    auto &registrations = interrupt_registrations();
    for (auto it = registrations.begin(); it != registrations.end(); ++it)
        if (it->number == registration) {
            registrations.erase(it);
            return;
        }
}

void upi_raise_interrupt(void) { interrupt_raised.store(1); }

}
