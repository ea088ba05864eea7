// Token-level rewrite of statement texts (see sql_rewrite.h). The text is cut into tokens
// (words, quoted names, string literals, numbers, placeholders, punctuation, and blanks with
// comments); tokens are copied as they stand unless one of the rules below matches, so a
// statement the target understands comes out byte for byte, placeholders aside.
//
// Rules, both databases unless named:
//   :NAME, :1            ?N (SQLite) or $N (PostgreSQL), N the distinct name's number
//   NVL(                 COALESCE(
//   DECODE(e, s1, r1, ..., d)   CASE WHEN e IS [NOT DISTINCT FROM] s1 THEN r1 ... ELSE d END
//   seq.NEXTVAL/CURRVAL  upi_nextval('SEQ') / upi_currval('SEQ'); PostgreSQL nextval('seq')
//   SYSDATE, USER        upi_sysdate(), upi_user(); PostgreSQL LOCALTIMESTAMP(0), upper(user)
//   UID, USERENV(        upi_uid(), upi_userenv(; PostgreSQL pg_temp.upi_uid(), pg_temp.upi_userenv(
//   SYS.DUAL             DUAL
//   SYS.V$XATRANS$       the prepared branches of pg_prepared_xacts (PostgreSQL)
//   BEGIN SYS.DBMS_SYSTEM.DIST_TXN_SYNC(n); END;   PostgreSQL: a statement that does nothing
//   V$SESSION, SERIAL#   the client sessions of pg_stat_activity (PostgreSQL)
//   BEGIN SYS.DBMS_QUENDAL_TRACE_AGENT.SET_QUENDAL_TRACE_IN_SESSION(...); END;
//                        PostgreSQL: CALL dbms_quendal_trace_agent.set_quendal_trace_in_session(...)
//   BEGIN name(:a, ...); END;         PostgreSQL: CALL name($1, ...), the binds as parameters
//   BEGIN :r := name(:a, ...); END;   PostgreSQL: SELECT name($1, ...), its value for :r
//   ROWID                PostgreSQL ctid
//   ROWID = 'BBBBBBBB.RRRR.FFFF'   SQLite rowid = block * 65536 + row; PostgreSQL
//                        ctid = '(block,row)'
//   MINUS                EXCEPT
//   a UNION b INTERSECT c   PostgreSQL (a UNION b) INTERSECT c: set operations group from the left
//   = ANY|SOME (, <> ALL (   SQLite: IN (, NOT IN (
//   op ANY|SOME|ALL (a, b)   PostgreSQL op ANY (ARRAY[a, b]); SQLite, op <, <=, >, >=: op (SELECT
//                        min|max(column1) FROM (VALUES (a), (b)))
//   FOR UPDATE [OF cols] [NOWAIT]   PostgreSQL FOR UPDATE [NOWAIT]; SQLite: removed, flagged
//   LOCK TABLE t IN mode MODE [NOWAIT]   checked (1737 for an unknown mode); PostgreSQL text
//   CREATE/ALTER types   PostgreSQL: VARCHAR2, NUMBER, INTEGER, LONG, LONG RAW, RAW, DATE, CLOB, BLOB,
//                        ROWID
//   CREATE/DROP SEQUENCE SQLite: rows of upi_sequences
//   TO_DATE(             PostgreSQL pg_temp.upi_to_date( (keeps the time of day; Y, YY, YYY this decade, century, millennium)
//   TO_CHAR(x), TO_NUMBER(x)   PostgreSQL pg_temp.to_char(x), pg_temp.to_number(x)
//   dictionary views     PostgreSQL: flagged; in a definition read from upi_dictionary where
//                        a table is named (and the functions above called from there)
//   ROWNUM < N, <= N     a top-level condition of a query: 1 = 1, and LIMIT N - 1 (N) at the end
//   INSTR(a, b)          PostgreSQL strpos(a, b)
//   ORDER BY terms       SQLite: NULLS LAST after an ascending term, NULLS FIRST after a
//                        descending one, so nulls sort as on the server; NULLS as written stays;
//                        a query of one table ordered by positions alone is also given without
//                        them (without_null_order), for the backend to take where the columns
//                        are declared NOT NULL
#include "sql_rewrite.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>

namespace upi {

namespace {

enum class Tok { word, quoted, string, number, placeholder, punct, space };

struct Token {
    Tok kind;
    int start;
    int length;
};

bool word_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; }

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    const int n = static_cast<int>(s.size());
    int i = 0;
    while (i < n) {
        const int start = i;
        const unsigned char c = s[i];
        Tok kind;
        if (std::isspace(c)) {
            while (i < n && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            kind = Tok::space;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
            kind = Tok::space;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/')) ++i;
            i = std::min(n, i + 2);
            kind = Tok::space;
        } else if (c == '\'') {
            ++i;
            while (i < n) {
                if (s[i] == '\'') {
                    if (i + 1 < n && s[i + 1] == '\'') { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = Tok::string;
        } else if (c == '"') {
            ++i;
            while (i < n && s[i] != '"') ++i;
            i = std::min(n, i + 1);
            kind = Tok::quoted;
        } else if (c == ':' && i + 1 < n && word_char(s[i + 1]) && !(i > 0 && s[i - 1] == ':')) {
            ++i;
            while (i < n && word_char(s[i])) ++i;
            kind = Tok::placeholder;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            kind = Tok::number;
        } else if (word_char(c)) {
            while (i < n && word_char(s[i])) ++i;
            kind = Tok::word;
        } else {
            ++i;
            if (i < n && ((c == ':' && s[i] == ':') || (c == '|' && s[i] == '|') ||
                          (c == '<' && (s[i] == '=' || s[i] == '>')) || (c == '>' && s[i] == '=') ||
                          (c == '!' && s[i] == '=')))
                ++i;
            kind = Tok::punct;
        }
        out.push_back({kind, start, i - start});
    }
    return out;
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (char &c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

class Rewriter {
public:
    Rewriter(std::string_view text, Dialect dialect) : s_(text), d_(dialect), t_(tokenize(text)) {}

    Rewritten run() {
        classify();
        if (r_.error != 0) return std::move(r_);
        if (r_.kind == StatementKind::lock_table) {
            lock_table();
            return std::move(r_);
        }
        if (d_ == Dialect::sqlite && sequence_ddl()) return std::move(r_);
        if (d_ == Dialect::postgres && distributed_sync()) return std::move(r_);
        if (d_ == Dialect::postgres && trace_agent_call()) return std::move(r_);
        if (d_ == Dialect::postgres && routine_call()) return std::move(r_);
        if (alter_add_list()) return std::move(r_);
        if (d_ == Dialect::sqlite) mark_null_order();
        if (d_ == Dialect::postgres) group_set_operations();
        select_row_address();
        if (d_ == Dialect::sqlite) find_unneeded_null_order();
        emit_range(0, static_cast<int>(t_.size()), r_.sql, true);
        if (r_.row_address) {
            r_.without_address = r_.sql;
            r_.without_address.erase(address_at_, std::char_traits<char>::length(instead_[address_from_]) - 4);
        }
        if (!placed_.empty() && placed_at_.size() == placed_.size()) {
            r_.without_null_order = r_.sql;
            for (size_t n = placed_at_.size(); n-- > 0;)
                r_.without_null_order.erase(placed_at_[n], std::char_traits<char>::length(null_order_[placed_[n]]));
        }
        return std::move(r_);
    }

private:
    std::string_view text(int i) const { return s_.substr(t_[i].start, t_[i].length); }
    // Whether token i is the keyword or mark `word` (written in capitals), in any case. The
    // rules ask this hundreds of times a statement: a literal's length is known where it is
    // written, and the words are ASCII, as SQL's keywords are.
    bool is(int i, std::string_view word) const {
        if (i < 0 || i >= static_cast<int>(t_.size())) return false;
        const Token &tk = t_[i];
        if (static_cast<size_t>(tk.length) != word.size() || (tk.kind != Tok::word && tk.kind != Tok::punct)) return false;
        const char *w = s_.data() + tk.start;
        for (size_t k = 0; k < word.size(); ++k) {
            const char ch = w[k];
            if ((ch >= 'a' && ch <= 'z' ? ch - ('a' - 'A') : ch) != word[k]) return false;
        }
        return true;
    }
    int next(int i) const {
        ++i;
        while (i < static_cast<int>(t_.size()) && t_[i].kind == Tok::space) ++i;
        return i;
    }
    int prev(int i) const {
        --i;
        while (i >= 0 && t_[i].kind == Tok::space) --i;
        return i;
    }
    int first() const { return next(-1); }
    int size() const { return static_cast<int>(t_.size()); }

    // Index of the ")" that closes the "(" at open, or size() when it is missing.
    int closing(int open) const {
        int depth = 0;
        for (int i = open; i < size(); ++i) {
            if (is(i, "(")) ++depth;
            else if (is(i, ")") && --depth == 0) return i;
        }
        return size();
    }

    // The block that asks a clustered server to synchronise its distributed transactions
    // before a recovery scan: every session of PostgreSQL sees all prepared transactions at
    // once, so it becomes a statement that does nothing.
    bool distributed_sync() {
        static const char *const words[] = {"BEGIN", "SYS", ".", "DBMS_SYSTEM", ".", "DIST_TXN_SYNC", "("};
        int i = first();
        for (const char *w : words) {
            if (!is(i, w)) return false;
            i = next(i);
        }
        if (i >= size() || t_[i].kind != Tok::number) return false;
        i = next(i);
        for (const char *w : {")", ";", "END", ";"}) {
            if (!is(i, w)) return false;
            i = next(i);
        }
        if (i < size()) return false;
        r_.kind = StatementKind::query;
        r_.sql = "SELECT 1 WHERE false";
        return true;
    }

    // The block that asks the trace agent to switch tracing in a session: on PostgreSQL the
    // agent is a procedure of the schema dbms_quendal_trace_agent, called with the same binds.
    bool trace_agent_call() {
        static const char *const words[] = {"BEGIN", "SYS", ".", "DBMS_QUENDAL_TRACE_AGENT", ".",
                                            "SET_QUENDAL_TRACE_IN_SESSION"};
        int i = first();
        for (const char *w : words) {
            if (!is(i, w)) return false;
            i = next(i);
        }
        if (!is(i, "(")) return false;
        const int open = i, close = closing(open);
        if (close >= size()) return false;
        i = next(close);
        for (const char *w : {";", "END", ";"}) {
            if (!is(i, w)) return false;
            i = next(i);
        }
        if (i < size()) return false;
        r_.kind = StatementKind::other;
        r_.sql = "CALL dbms_quendal_trace_agent.set_quendal_trace_in_session(";
        emit_range(open + 1, close, r_.sql, false);
        r_.sql += ")";
        return true;
    }

    // A block that only calls one stored routine with placeholders for its arguments: the
    // server's own call of it. Only names and placeholders are taken, so nothing of the
    // text but the routine's name reaches the statement, and every value stays a parameter.
    bool routine_call() {
        int i = first();
        if (!is(i, "BEGIN")) return false;
        i = next(i);
        int result = -1;
        if (i < size() && t_[i].kind == Tok::placeholder && is(next(i), ":") && is(next(next(i)), "=")) {
            result = i;
            i = next(next(next(i)));
        }
        std::string name;
        for (int parts = 0;; ++parts) {
            if (parts == 3 || i >= size() || (t_[i].kind != Tok::word && t_[i].kind != Tok::quoted)) return false;
            if (t_[i].kind == Tok::word && is_reserved(i)) return false;
            name += text(i);
            i = next(i);
            if (!is(i, ".")) break;
            name += '.';
            i = next(i);
        }
        std::vector<int> args;
        if (!is(i, "(")) return false;
        i = next(i);
        if (!is(i, ")")) {
            while (true) {
                if (i >= size() || t_[i].kind != Tok::placeholder) return false;
                args.push_back(i);
                i = next(i);
                if (is(i, ")")) break;
                if (!is(i, ",")) return false;
                i = next(i);
            }
        }
        i = next(i);
        for (const char *w : {";", "END"}) {
            if (!is(i, w)) return false;
            i = next(i);
        }
        if (is(i, ";")) i = next(i);
        if (i < size()) return false;
        if (result >= 0) r_.result_bind = bind_number(text(result)) - 1;
        for (int a : args) r_.call_binds.push_back(bind_number(text(a)) - 1);
        r_.kind = StatementKind::other;
        r_.call_block = result >= 0 ? 2 : 1;
        r_.call_name = name;
        r_.sql = (result >= 0 ? "SELECT " : "CALL ") + name + "(";
        for (size_t k = 0; k < args.size(); ++k) r_.sql += (k ? ", $" : "$") + std::to_string(k + 1);
        r_.sql += ")";
        return true;
    }

    // Words that open a statement of a block rather than name a routine.
    bool is_reserved(int i) const {
        for (const char *w : {"BEGIN", "END", "IF", "DECLARE", "NULL", "COMMIT", "ROLLBACK", "SELECT", "INSERT",
                              "UPDATE", "DELETE", "RETURN", "RAISE", "EXECUTE", "LOOP", "WHILE", "FOR", "CASE"})
            if (is(i, w)) return true;
        return false;
    }

    // "ALTER TABLE t ADD (c1 type, c2 type, ...)": neither database takes a list of
    // columns in parentheses. PostgreSQL gets one ADD COLUMN per column in one statement;
    // SQLite, which adds one column per statement, gets the first here and the rest as
    // further statements that run with it.
    bool alter_add_list() {
        int i = first();
        if (!is(i, "ALTER") || !is(next(i), "TABLE")) return false;
        int add = next(next(i));
        while (add < size() && !is(add, "ADD")) {
            if (is(add, "(")) return false;
            add = next(add);
        }
        const int open = next(add);
        if (!is(open, "(")) return false;
        const int close = closing(open);
        if (close >= size() || next(close) < size()) return false;
        std::vector<std::pair<int, int>> columns;
        int depth = 0, start = open + 1;
        for (int k = open + 1; k < close; ++k) {
            if (is(k, "(")) ++depth;
            else if (is(k, ")")) --depth;
            else if (depth == 0 && is(k, ",")) { columns.push_back({start, k}); start = k + 1; }
        }
        columns.push_back({start, close});
        std::string head;
        emit_range(i, add, head, false);
        while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back()))) head.pop_back();
        for (size_t c = 0; c < columns.size(); ++c) {
            std::string column;
            emit_range(columns[c].first, columns[c].second, column, false);
            if (d_ == Dialect::postgres) {
                r_.sql += c == 0 ? head : std::string(",");
                r_.sql += " ADD COLUMN " + column;
            } else if (c == 0) {
                r_.sql = head + " ADD COLUMN " + column;
            } else {
                r_.more.push_back(head + " ADD COLUMN " + column);
            }
        }
        return true;
    }

    void classify() {
        int i = first();
        while (i < size() && is(i, "(")) i = next(i);
        if (i >= size()) return;
        if (is(i, "SELECT") || is(i, "WITH")) r_.kind = StatementKind::query;
        else if (is(i, "INSERT") || is(i, "UPDATE") || is(i, "DELETE") || is(i, "MERGE")) {
            r_.kind = StatementKind::dml;
            r_.writes_row = one_row_written(i);
        }
        else if (is(i, "ALTER") && is(next(i), "SESSION")) r_.kind = StatementKind::session_setting;
        else if (is(i, "CREATE") || is(i, "ALTER") || is(i, "DROP") || is(i, "TRUNCATE") ||
                 is(i, "COMMENT") || is(i, "GRANT") || is(i, "REVOKE") || is(i, "RENAME"))
            r_.kind = StatementKind::ddl;
        else if (is(i, "COMMIT")) r_.kind = StatementKind::commit;
        else if (is(i, "ROLLBACK")) {
            r_.rolls_back = is(next(i), "TO");
            r_.kind = r_.rolls_back ? StatementKind::savepoint : StatementKind::rollback;
        }
        else if (is(i, "LOCK")) r_.kind = StatementKind::lock_table;
        else if (is(i, "SAVEPOINT") || is(i, "RELEASE")) r_.kind = StatementKind::savepoint;
        else if (is(i, "SET") && is(next(i), "TRANSACTION")) {
            r_.kind = StatementKind::set_transaction;
            r_.read_only = is(next(next(i)), "READ") && is(next(next(next(i))), "ONLY");
        }
    }

    // An INSERT of VALUES, or an UPDATE that names its row by ROWID, writes the row whose
    // address the caller may ask for next (Rewritten::writes_row). A statement with its own
    // RETURNING, or an INSERT of a query's rows, is none.
    int one_row_written(int verb) const {
        bool values = false, rowid = false;
        for (int k = verb; k < size(); k = next(k)) {
            if (is(k, "RETURNING") || is(k, "SELECT")) return 0;
            values = values || is(k, "VALUES");
            rowid = rowid || is(k, "ROWID");
        }
        if (is(verb, "INSERT")) return values ? 1 : 0;
        return is(verb, "UPDATE") && rowid ? 2 : 0;
    }

    void piece(std::string &out, int original, bool verbatim, bool top) {
        if (top) r_.pieces.push_back({static_cast<int>(out.size()), original, verbatim});
    }

    // LOCK TABLE name[, name] IN mode MODE [NOWAIT]
    void lock_table() {
        int i = next(first());
        if (!is(i, "TABLE")) return fail(900, i);
        i = next(i);
        int name_start = i;
        while (i < size() && !is(i, "IN")) i = next(i);
        if (i >= size() || name_start == i) return fail(900, i);
        int name_end = prev(i);
        r_.lock_table_name = std::string(s_.substr(t_[name_start].start,
                                                   t_[name_end].start + t_[name_end].length - t_[name_start].start));
        std::string mode;
        int j = next(i);
        int mode_at = j;
        while (j < size() && !is(j, "MODE")) {
            if (!mode.empty()) mode += ' ';
            mode += upper(text(j));
            j = next(j);
        }
        if (j >= size()) return fail(UPI_LOCK_MODE_CODE, mode_at);
        j = next(j);
        if (is(j, "NOWAIT")) { r_.nowait = true; j = next(j); }
        if (j < size()) return fail(900, j);
        static const char *const modes[] = {"ROW SHARE", "SHARE UPDATE", "ROW EXCLUSIVE", "SHARE",
                                            "SHARE ROW EXCLUSIVE", "EXCLUSIVE"};
        if (std::find_if(std::begin(modes), std::end(modes), [&](const char *m) { return mode == m; }) == std::end(modes))
            return fail(UPI_LOCK_MODE_CODE, mode_at);
        r_.lock_exclusive = mode != "ROW SHARE" && mode != "SHARE UPDATE";
        if (d_ == Dialect::postgres) {
            if (mode == "SHARE UPDATE") mode = "ROW SHARE";
            r_.sql = "LOCK TABLE " + r_.lock_table_name + " IN " + mode + " MODE" + (r_.nowait ? " NOWAIT" : "");
        }
    }

    void fail(int code, int at) {
        r_.error = code;
        r_.error_position = at < size() ? t_[at].start : static_cast<int>(s_.size());
    }

    // CREATE SEQUENCE and DROP SEQUENCE on SQLite become rows of upi_sequences.
    bool sequence_ddl() {
        int i = first();
        bool create = is(i, "CREATE");
        if (!create && !is(i, "DROP")) return false;
        int j = next(i);
        if (!is(j, "SEQUENCE")) return false;
        int n = next(j);
        if (n >= size() || (t_[n].kind != Tok::word && t_[n].kind != Tok::quoted)) return false;
        std::string name = sequence_name(n);
        if (!create) {
            r_.sequences.push_back(name);
            r_.sql = "DELETE FROM upi_sequences WHERE name = " + literal(name);
            return true;
        }
        long long start = 1, increment = 1;
        for (int k = next(n); k < size(); k = next(k)) {
            auto number_after = [&](int at, long long &v) {
                bool negative = false;
                if (is(at, "-")) { negative = true; at = next(at); }
                if (at < size() && t_[at].kind == Tok::number) {
                    v = std::strtoll(std::string(text(at)).c_str(), nullptr, 10);
                    if (negative) v = -v;
                }
            };
            if (is(k, "START") && is(next(k), "WITH")) number_after(next(next(k)), start);
            else if (is(k, "INCREMENT") && is(next(k), "BY")) number_after(next(next(k)), increment);
        }
        r_.makes_sequence = true;
        r_.sql = "INSERT INTO upi_sequences(name, next_value, increment_by) VALUES (" + literal(name) + ", " +
                 std::to_string(start) + ", " + std::to_string(increment) + ")";
        return true;
    }

    // A sequence's name as upi_sequences keeps it: a quoted name as written, a plain one in capitals.
    std::string sequence_name(int i) const {
        std::string_view w = text(i);
        if (t_[i].kind == Tok::quoted) return std::string(w.substr(1, w.size() >= 2 ? w.size() - 2 : 0));
        return upper(w);
    }

    // A text as an SQL string literal.
    static std::string literal(const std::string &text) {
        std::string r = "'";
        for (char c : text) r += c == '\'' ? std::string("''") : std::string(1, c);
        return r + "'";
    }

    int bind_number(std::string_view placeholder) {
        std::string name = upper(placeholder.substr(1));
        if (int known = r_.bind_position(name); known >= 0) return known + 1;
        r_.bind_positions.emplace(name, static_cast<int>(r_.bind_names.size()));
        r_.bind_names.push_back(std::move(name));
        return static_cast<int>(r_.bind_names.size());
    }

    bool in_ddl_types() const {
        int i = first();
        return d_ == Dialect::postgres && (is(i, "CREATE") || is(i, "ALTER")) &&
               !is(next(i), "SEQUENCE") && !is(next(i), "VIEW");
    }

    // SQLite puts nulls before every value in ascending order, the server after them. Each
    // ORDER BY term (of a query, a subquery, a window or an aggregate) that does not say
    // where its nulls go gets the server's placement, added after the term's last token.
    void mark_null_order() {
        for (int i = 0; i < size(); ++i) {
            if (!is(i, "ORDER") || !is(next(i), "BY")) continue;
            int k = next(next(i));
            int depth = 0, last = -1;
            bool nulls = false, desc = false;
            auto end_term = [&] {
                if (last >= 0 && !nulls) {
                    if (static_cast<int>(null_order_.size()) < size()) null_order_.resize(size(), nullptr);
                    null_order_[last] = desc ? " NULLS FIRST" : " NULLS LAST";
                }
                last = -1;
                nulls = desc = false;
            };
            for (; k < size(); k = next(k)) {
                if (is(k, "(")) ++depth;
                else if (is(k, ")") && --depth < 0) break;
                if (depth == 0) {
                    if (is(k, ";") || is(k, "LIMIT") || is(k, "OFFSET") || is(k, "FETCH") || is(k, "FOR") ||
                        is(k, "ROWS") || is(k, "RANGE") || is(k, "GROUPS") || is(k, "UNION") ||
                        is(k, "EXCEPT") || is(k, "INTERSECT") || is(k, "MINUS"))
                        break;
                    if (is(k, ",")) { end_term(); continue; }
                    if (is(k, "NULLS")) nulls = true;
                    else if (is(k, "DESC")) desc = true;
                    else if (is(k, "ASC")) desc = false;
                }
                last = k;
            }
            end_term();
        }
    }

    // The null placements of the top-level ORDER BY that the text can be offered without (for
    // a query whose result columns the database can tell are never null): "SELECT list FROM
    // table [[AS] alias] [WHERE ...] ORDER BY n [ASC|DESC], ...", with no parenthesis in its
    // select list (no subquery, no function) and nothing that could make a null of a declared
    // column (a join, a compound, a common table expression). Anything else is not offered.
    void find_unneeded_null_order() {
        if (r_.kind != StatementKind::query || r_.for_update || r_.row_address || !is(first(), "SELECT")) return;
        int from = -1, order = -1, depth = 0;
        for (int i = first(); i < size(); i = next(i)) {
            if (is(i, "(")) {
                if (from < 0) return;  // in the select list
                ++depth;
            } else if (is(i, ")")) {
                --depth;
            } else if (depth == 0) {
                for (std::string_view w : {"JOIN", "UNION", "INTERSECT", "EXCEPT", "MINUS", "WITH", "FOR"})
                    if (is(i, w)) return;
                if (from < 0 && is(i, "FROM")) from = i;
                if (is(i, "ORDER") && is(next(i), "BY")) order = i;
            }
        }
        if (from < 0 || order < 0 || t_[next(from)].kind != Tok::word) return;
        int after = next(next(from));
        if (is(after, "AS")) after = next(after);
        if (after < size() && t_[after].kind == Tok::word && !is(after, "WHERE") && !is(after, "ORDER") &&
            !is(after, "GROUP"))
            after = next(after);
        if (!(after >= size() || is(after, "WHERE") || is(after, "ORDER") || is(after, ";"))) return;
        // Every term a position that got a placement, up to the end of the statement.
        std::vector<int> placed;
        std::vector<int> columns;
        for (int k = next(next(order)); k < size() && !is(k, ";"); k = next(k)) {
            if (t_[k].kind != Tok::number) return;
            const int position = std::atoi(std::string(text(k)).c_str());
            int last = k;
            if (is(next(k), "ASC") || is(next(k), "DESC")) last = next(k);
            if (last >= static_cast<int>(null_order_.size()) || null_order_[last] == nullptr || position < 1) return;
            placed.push_back(last);
            columns.push_back(position);
            k = next(last);
            if (k >= size() || is(k, ";")) break;
            if (!is(k, ",")) return;
        }
        if (placed.empty()) return;
        placed_ = std::move(placed);
        r_.null_order_columns = std::move(columns);
        r_.null_order_table = std::string(text(next(from)));
    }

    // Copies tokens [from, to) into out with the rules applied, each followed by what
    // mark_null_order put after it.
    void emit_range(int from, int to, std::string &out, bool top) {
        const bool ddl_types = in_ddl_types();
        // The row limit closes the statement: after its last token, before a final ";" and
        // any comment behind it.
        int closing_token = prev(size());
        if (is(closing_token, ";")) closing_token = prev(closing_token);
        for (int i = from; i < to;) {
            const int last = emit_token(i, to, out, top, ddl_types);
            for (int k = i; k <= last && k < static_cast<int>(null_order_.size()); ++k)
                if (null_order_[k] != nullptr) {
                    if (top && placed_at_.size() < placed_.size() && placed_[placed_at_.size()] == k)
                        placed_at_.push_back(out.size());
                    out += null_order_[k];
                }
            if (top && row_limit_ >= 0 && i <= closing_token && closing_token <= last)
                out += " LIMIT " + std::to_string(row_limit_);
            i = last + 1;
        }
    }

    // Copies token i (and those a rule takes with it); answers the last token consumed.
    int emit_token(int i, int to, std::string &out, bool top, bool ddl_types) {
        const Token &tk = t_[i];
        std::string_view w = text(i);
        if (i < static_cast<int>(instead_.size()) && instead_[i] != nullptr) {
            piece(out, tk.start, false, top);
            if (i == address_from_) address_at_ = out.size();
            out += instead_[i];
            return i;
        }
        if (tk.kind == Tok::word && value_list_quantifier(i, out, top)) return next(i);
        if (tk.kind == Tok::placeholder) {
            piece(out, tk.start, false, top);
            out += d_ == Dialect::sqlite ? '?' : '$';
            out += std::to_string(bind_number(w));
            return i;
        }
        if ((tk.kind == Tok::word || tk.kind == Tok::quoted) && !(prev(i) >= 0 && is(prev(i), "."))) {
            // seq.NEXTVAL or schema.seq.NEXTVAL (CURRVAL alike), either name plain or quoted.
            // The names go into a string literal with their quotes doubled, so no name can
            // end the literal.
            int seq = i, schema = -1, dot = next(i);
            auto name_token = [&](int k) { return k < size() && (t_[k].kind == Tok::word || t_[k].kind == Tok::quoted); };
            if (is(dot, ".") && name_token(next(dot)) && !is(next(dot), "NEXTVAL") && !is(next(dot), "CURRVAL") &&
                is(next(next(dot)), ".")) {
                schema = i;
                seq = next(dot);
                dot = next(seq);
            }
            int what = next(dot);
            if (is(dot, ".") && (is(what, "NEXTVAL") || is(what, "CURRVAL"))) {
                piece(out, tk.start, false, top);
                bool nextval = is(what, "NEXTVAL");
                if (d_ == Dialect::sqlite) {
                    // SQLite has one schema; the sequence must exist when the text is parsed.
                    r_.sequences.push_back(sequence_name(seq));
                    out += std::string(nextval ? "upi_nextval(" : "upi_currval(") + literal(sequence_name(seq)) + ")";
                } else {
                    std::string name = schema >= 0 ? std::string(text(schema)) + "." : std::string();
                    name += std::string(text(seq));
                    out += std::string(nextval ? "nextval(" : "currval(") + literal(name) + ")";
                }
                return what;
            }
        }
        if (d_ == Dialect::sqlite && tk.kind == Tok::punct) {
            // SQLite has no quantified comparisons. "= ANY (" and "= SOME (" ask what "IN ("
            // asks, and "<> ALL (" what "NOT IN (" asks, nulls and empty subqueries alike; the
            // other operators stay as written, which SQLite refuses.
            const int n = next(i);
            if (n < size() && is(next(n), "(") &&
                ((is(i, "=") && (is(n, "ANY") || is(n, "SOME"))) || ((is(i, "<>") || is(i, "!=")) && is(n, "ALL")))) {
                piece(out, tk.start, false, top);
                out += is(i, "=") ? "IN" : "NOT IN";
                return n;
            }
        }
        if (tk.kind == Tok::word) {
            int n = next(i);
            int p = prev(i);
            bool after_dot = p >= 0 && is(p, ".");
            if (!after_dot && is(i, "SYS") && is(n, ".") && is(next(n), "DUAL")) {
                piece(out, tk.start, false, top);
                out += dictionary_view(i) + "DUAL";
                return next(n);
            }
            if (!after_dot && is(i, "V$SESSION") && d_ == Dialect::postgres) {
                // The client sessions of the current database; a session's serial number is
                // the second it started, so a reused process id names another session.
                piece(out, tk.start, false, top);
                out += "(SELECT pid AS sid, extract(epoch FROM backend_start)::integer AS serial, "
                       "usename::text AS username FROM pg_stat_activity WHERE backend_type = 'client backend' "
                       "AND datname = current_database()) \"v$session\"";
                return i;
            }
            if (!after_dot && is(i, "SERIAL#") && d_ == Dialect::postgres) {
                piece(out, tk.start, false, top);
                out += "serial";
                return i;
            }
            if (!after_dot && is(i, "SYS") && is(n, ".") && is(next(n), "V$XATRANS$") && d_ == Dialect::postgres) {
                // The branches the server holds prepared, by the parts of their global ids
                // ("formatID_base64(gtrid)_base64(bqual)"); ids of any other form are
                // someone else's.
                piece(out, tk.start, false, top);
                out += "(SELECT split_part(gid, '_', 1)::integer AS k2gtifmt, "
                       "decode(split_part(gid, '_', 2), 'base64') AS k2gtitid_ext, "
                       "decode(split_part(gid, '_', 3), 'base64') AS k2gtibid FROM pg_prepared_xacts "
                       "WHERE database = current_database() AND "
                       "gid ~ '^-?[0-9]{1,10}_[A-Za-z0-9+/=]{0,88}_[A-Za-z0-9+/=]{0,88}$') \"v$xatrans$\"";
                return next(n);
            }
            if (!after_dot && !is(n, ".") && !is(n, "(") && d_ == Dialect::postgres && is_dictionary_name(w)) {
                std::string schema = dictionary_view(i);
                if (!schema.empty()) {
                    piece(out, tk.start, false, top);
                    out += schema;
                    out.append(w);
                    return i;
                }
            }
            if (!after_dot && is(i, "ROWNUM") && r_.kind == StatementKind::query && row_limit_ < 0 &&
                paren_depth(i) == 0) {
                // ROWNUM < N (or <= N) as a condition of the whole query: the rows it lets
                // through are the first ones, which is what a LIMIT gives.
                int op = n, number = next(n);
                bool inclusive = false;
                if (is(op, "<") && is(number, "=")) {
                    inclusive = true;
                    number = next(number);
                } else if (is(op, "<=")) {
                    inclusive = true;
                }
                if ((is(op, "<") || is(op, "<=")) && number < size() && t_[number].kind == Tok::number) {
                    const long limit = std::strtol(std::string(text(number)).c_str(), nullptr, 10);
                    row_limit_ = std::max(0L, inclusive ? limit : limit - 1);
                    piece(out, tk.start, false, top);
                    out += "1 = 1";
                    return number;
                }
            }
            if (d_ == Dialect::postgres && is(i, "INSTR") && is(n, "(") && !one_argument(n)) {
                piece(out, tk.start, false, top);
                out += "strpos";
                return i;
            }
            if (is(i, "NVL") && is(n, "(")) {
                piece(out, tk.start, false, top);
                out += "COALESCE";
                return i;
            }
            if (is(i, "DECODE") && is(n, "(") && decode(i, n, out, top)) {
                return closing(n);
            }
            if (!after_dot && is(i, "SYSDATE") && !is(n, "(")) {
                piece(out, tk.start, false, top);
                out += d_ == Dialect::sqlite ? "upi_sysdate()" : "LOCALTIMESTAMP(0)";
                return i;
            }
            if (!after_dot && is(i, "USER") && !is(n, "(") && !is(n, ".") && r_.kind != StatementKind::ddl) {
                piece(out, tk.start, false, top);
                out += d_ == Dialect::sqlite ? "upi_user()" : "upper(current_user::text)";
                return i;
            }
            if (!after_dot && is(i, "UID") && !is(n, "(") && !is(n, ".") && r_.kind != StatementKind::ddl) {
                piece(out, tk.start, false, top);
                if (d_ == Dialect::postgres) r_.dictionary = true;
                out += d_ == Dialect::sqlite ? "upi_uid()" : "pg_temp.upi_uid()";
                return i;
            }
            if (!after_dot && is(i, "USERENV") && is(n, "(") && r_.kind != StatementKind::ddl) {
                piece(out, tk.start, false, top);
                if (d_ == Dialect::postgres) r_.dictionary = true;
                out += d_ == Dialect::sqlite ? "upi_userenv" : "pg_temp.upi_userenv";
                return i;
            }
            if (is(i, "MINUS")) {
                piece(out, tk.start, false, top);
                out += "EXCEPT";
                return i;
            }
            // A rowid written as block.row.file hexadecimal text (the form the interface
            // gives for a row just inserted) names the SQLite row block * 65536 + row, and the
            // PostgreSQL row at block and row of its address.
            if ((d_ == Dialect::sqlite || d_ == Dialect::postgres) && is(i, "ROWID") && is(n, "=") &&
                next(n) < size() && t_[next(n)].kind == Tok::string) {
                const int lit = next(n);
                unsigned long block = 0, row = 0, file = 0;
                char tail = 0;
                const std::string value(s_.substr(t_[lit].start + 1, t_[lit].length > 2 ? t_[lit].length - 2 : 0));
                if (value.size() == 18 && std::sscanf(value.c_str(), "%8lx.%4lx.%4lx%c", &block, &row, &file, &tail) == 3) {
                    piece(out, tk.start, false, top);
                    if (d_ == Dialect::sqlite)
                        out += "rowid = " + std::to_string((static_cast<unsigned long long>(block) << 16) | row);
                    else
                        out += "ctid = '(" + std::to_string(block) + "," + std::to_string(row) + ")'";
                    return lit;
                }
            }
            if (d_ == Dialect::postgres && is(i, "ROWID")) {
                if (ddl_types && type_word(i, n, out, top, i)) return i;
                piece(out, tk.start, false, top);
                out += "ctid";
                return i;
            }
            if (d_ == Dialect::postgres && !after_dot && is(n, "(") &&
                (is(i, "TO_DATE") || ((is(i, "TO_CHAR") || is(i, "TO_NUMBER")) && one_argument(n)))) {
                // A definition (a view, a stored function's body) keeps the call for other
                // sessions: it calls the database's kept copy.
                const bool kept = r_.kind == StatementKind::ddl;
                (kept ? r_.kept_dictionary : r_.dictionary) = true;
                piece(out, tk.start, false, top);
                out += kept ? "upi_dictionary." : "pg_temp.";
                out += is(i, "TO_DATE") ? std::string("upi_to_date") : std::string(w);
                return i;
            }
            if (is(i, "FOR") && is(n, "UPDATE") && r_.kind == StatementKind::query) {
                r_.for_update = true;
                int k = next(n);
                if (is(k, "OF")) {
                    k = next(k);
                    while (k < to && !is(k, "NOWAIT") && !is(k, "WAIT") && !is(k, "SKIP") && !is(k, ";")) k = next(k);
                }
                if (is(k, "NOWAIT")) { r_.nowait = true; k = next(k); }
                piece(out, tk.start, false, top);
                if (d_ == Dialect::postgres) out += r_.nowait ? "FOR UPDATE NOWAIT" : "FOR UPDATE";
                if (k < to) out += ' ';
                return k - 1;
            }
            // A definition may name the interface's domains of LONG and LONG RAW itself.
            if (ddl_types && (is(i, "UPI_LONG") || is(i, "UPI_LONG_RAW"))) r_.long_types = true;
            if (ddl_types && type_word(i, n, out, top, i)) return i;
        }
        piece(out, tk.start, true, top);
        out.append(w);
        return i;
    }

    // A dictionary view named at token i (PostgreSQL): flags the statement and answers the
    // schema to put before the name. A definition reads the views from upi_dictionary, where
    // a table is named (after FROM, JOIN or a comma), so that a view made over them stays
    // valid for every session; a name elsewhere in a definition (a table being made, say)
    // is the user's own and is left alone. Other statements find the session's own views
    // by the name alone.
    std::string dictionary_view(int i) {
        if (d_ != Dialect::postgres) return "";
        if (r_.kind != StatementKind::ddl) {
            r_.dictionary = true;
            return "";
        }
        int p = prev(i);
        if (!(is(p, "FROM") || is(p, "JOIN") || (is(p, ",") && view_definition()))) return "";
        r_.kept_dictionary = true;
        return "upi_dictionary.";
    }

    // CREATE [OR REPLACE] [FORCE] VIEW: a comma there stands between the tables of a FROM
    // list, elsewhere in a definition it may stand before a column being made.
    bool view_definition() const {
        int i = next(first());
        if (is(i, "OR") && is(next(i), "REPLACE")) i = next(next(i));
        if (is(i, "FORCE")) i = next(i);
        return is(first(), "CREATE") && is(i, "VIEW");
    }

    static bool is_dictionary_name(std::string_view w) {
        static const char *const names[] = {"DUAL", "ALL_USERS", "ALL_TABLES", "ALL_VIEWS", "ALL_TAB_COLUMNS",
                                            "ALL_OBJECTS", "ALL_CONSTRAINTS", "ALL_CONS_COLUMNS", "ALL_SYNONYMS",
                                            "ALL_TAB_COMMENTS", "ALL_COL_COMMENTS", "ALL_SOURCE", "GLOBAL_NAME",
                                            "ALL_TRIGGERS", "ALL_TRIGGER_COLS", "ALL_ERRORS",
                                            "ALL_TAB_PRIVS", "ALL_DEPENDENCIES", "TABLE_PRIVILEGES",
                                            "COLUMN_PRIVILEGES"};
        return std::any_of(std::begin(names), std::end(names), [&](const char *name) { return upper(w) == name; });
    }

    // Whether the call whose "(" is at open has a single argument.
    bool one_argument(int open) const {
        const int close = closing(open);
        if (close >= size() || next(open) == close) return false;
        int depth = 0;
        for (int k = open + 1; k < close; ++k) {
            if (is(k, "(")) ++depth;
            else if (is(k, ")")) --depth;
            else if (depth == 0 && is(k, ",")) return false;
        }
        return true;
    }

    // PostgreSQL column types for CREATE and ALTER. Answers true with i moved past the type.
    bool type_word(int i, int n, std::string &out, bool top, int &last) {
        const Token &tk = t_[i];
        auto put = [&](const char *name) { piece(out, tk.start, false, top); out += name; };
        int p = prev(i);
        if (p >= 0 && is(p, ".")) return false;
        // A word where a column's name stands is that name, even when it spells a type.
        if (p >= 0 && (is(p, "(") || is(p, ",") || is(p, "ADD") || is(p, "MODIFY") || is(p, "COLUMN"))) return false;
        if (is(i, "VARCHAR2")) { put("VARCHAR"); return true; }
        if (is(i, "NUMBER")) { put("NUMERIC"); return true; }
        // PostgreSQL's INTEGER is 32 bits wide; unsigned 4-byte values need the wider type,
        // as SQLite's INTEGER holds them.
        if (is(i, "INTEGER") || is(i, "INT")) { put("BIGINT"); return true; }
        if (is(i, "CLOB")) { put("TEXT"); return true; }
        // A column that keeps row ids holds them in the text form the interface gives them.
        if (is(i, "ROWID")) { put("VARCHAR(18)"); return true; }
        if (is(i, "BLOB")) { put("BYTEA"); return true; }
        if (is(i, "DATE") && !(n < size() && t_[n].kind == Tok::string)) { put("TIMESTAMP(0)"); return true; }
        if (is(i, "LONG")) {
            r_.long_types = true;
            if (is(n, "RAW")) { put("upi_long_raw"); last = n; return true; }
            put("upi_long");
            return true;
        }
        if (is(i, "RAW")) {
            put("BYTEA");
            if (is(n, "(")) last = closing(n);
            return true;
        }
        return false;
    }

    // DECODE(e, s1, r1, s2, r2, ..., [d]) into a CASE that matches nulls as equal.
    bool decode(int word, int open, std::string &out, bool top) {
        int close = closing(open);
        if (close >= size()) return false;
        std::vector<std::pair<int, int>> args;
        int depth = 0, start = open + 1;
        for (int k = open + 1; k < close; ++k) {
            if (is(k, "(")) ++depth;
            else if (is(k, ")")) --depth;
            else if (depth == 0 && is(k, ",")) { args.push_back({start, k}); start = k + 1; }
        }
        args.push_back({start, close});
        if (args.size() < 3) return false;
        auto arg = [&](size_t a) {
            std::string r;
            emit_range(args[a].first, args[a].second, r, false);
            return r;
        };
        const char *same = d_ == Dialect::sqlite ? " IS " : " IS NOT DISTINCT FROM ";
        std::string subject = arg(0);
        piece(out, t_[word].start, false, top);
        out += "(CASE";
        size_t a = 1;
        for (; a + 1 < args.size(); a += 2) out += " WHEN (" + subject + ")" + same + "(" + arg(a) + ") THEN " + arg(a + 1);
        if (a < args.size()) out += " ELSE " + arg(a);
        out += " END)";
        return true;
    }

    static constexpr int UPI_LOCK_MODE_CODE = 1737;

    // How many "(" are open before token i.
    // A quantified comparison against a list of values, "x > ANY (a, b)", which neither
    // database has (its subquery form both have, SQLite only as IN and NOT IN). PostgreSQL
    // compares with an array of the values; SQLite with the least or greatest of them (ANY
    // and SOME: a null among them ignored, as a comparison that holds for another value
    // holds; ALL: null when one is null, where the comparison cannot hold for every value).
    // SQLite's "= ANY" and "<> ALL" are IN and NOT IN (above); its "= ALL" and "<> ANY" stay
    // as written. Answers whether the quantifier and its "(" were written.
    bool value_list_quantifier(int i, std::string &out, bool top) {
        const bool any = is(i, "ANY") || is(i, "SOME");
        if (!any && !is(i, "ALL")) return false;
        const int op = prev(i), open = next(i);
        if (!is(open, "(") || is(next(open), "SELECT") || is(next(open), "WITH") || next(open) == closing(open))
            return false;
        const bool greater = is(op, ">") || is(op, ">="), less = is(op, "<") || is(op, "<=");
        const bool comparison = greater || less || is(op, "=") || is(op, "<>") || is(op, "!=") || is(op, "^=");
        if (!comparison || (d_ == Dialect::sqlite && !greater && !less)) return false;
        const int close = closing(open);
        if (close >= size()) return false;
        if (static_cast<int>(instead_.size()) < size()) instead_.resize(size(), nullptr);
        piece(out, t_[i].start, false, top);
        if (d_ == Dialect::postgres) {
            out += std::string(text(i)) + " (ARRAY[";
            instead_[close] = "])";
            return true;
        }
        const bool least = any == greater;
        out += any ? (least ? "(SELECT min(column1) FROM (VALUES (" : "(SELECT max(column1) FROM (VALUES (")
                   : (least ? "(SELECT CASE WHEN count(*) = count(column1) THEN min(column1) END FROM (VALUES ("
                            : "(SELECT CASE WHEN count(*) = count(column1) THEN max(column1) END FROM (VALUES (");
        int depth = 0;
        for (int k = open + 1; k < close; ++k) {
            if (is(k, "(")) ++depth;
            else if (is(k, ")")) --depth;
            else if (depth == 0 && is(k, ",")) instead_[k] = "), (";
        }
        instead_[close] = ")))";
        return true;
    }

    // Set operations group from the left, as SQLite groups them; PostgreSQL binds INTERSECT
    // tighter than UNION and EXCEPT, so the operations before an INTERSECT that follows one of
    // those go in parentheses: a UNION b INTERSECT c is (a UNION b) INTERSECT c there too.
    void group_set_operations() {
        std::vector<int> start(1, -1);  // a query's first SELECT, by parenthesis depth
        std::vector<int> opens(1, 0);   // parentheses to open before it
        std::vector<bool> loose(1, false);
        auto close = [&](size_t depth) {
            if (opens[depth] > 0 && start[depth] >= 0) {
                grouped_.push_back(std::string(static_cast<size_t>(opens[depth]), '(') + std::string(text(start[depth])));
                if (static_cast<int>(instead_.size()) < size()) instead_.resize(size(), nullptr);
                instead_[start[depth]] = grouped_.back().c_str();
            }
        };
        for (int i = first(); i < size(); i = next(i)) {
            size_t d = start.size() - 1;
            if (is(i, "(")) {
                start.push_back(-1);
                opens.push_back(0);
                loose.push_back(false);
            } else if (is(i, ")") && d > 0) {
                close(d);
                start.pop_back();
                opens.pop_back();
                loose.pop_back();
            } else if (is(i, "SELECT") && start[d] < 0) {
                start[d] = i;
            } else if (is(i, "UNION") || is(i, "EXCEPT") || is(i, "MINUS")) {
                loose[d] = true;
            } else if (is(i, "INTERSECT") && loose[d] && start[d] >= 0) {
                ++opens[d];
                loose[d] = false;
                if (static_cast<int>(instead_.size()) < size()) instead_.resize(size(), nullptr);
                instead_[i] = ") INTERSECT";
            }
        }
        close(0);
    }

    // SELECT ... FROM one table ... FOR UPDATE: the row's address (SQLite's row number,
    // PostgreSQL's address as text) goes after the select list. A query of several tables,
    // of distinct rows, of groups or of a set operation has no one row per result.
    void select_row_address() {
        if (!is(first(), "SELECT") || is(next(first()), "DISTINCT") || is(next(first()), "UNIQUE")) return;
        int from = -1, depth = 0;
        bool locks = false, tables = false;
        for (int k = first(); k < size(); k = next(k)) {
            if (is(k, "(")) ++depth;
            else if (is(k, ")")) --depth;
            else if (depth > 0) continue;
            else if (is(k, "FROM") && from < 0) from = k, tables = true;
            else if (is(k, "WHERE") || is(k, "ORDER") || is(k, "FOR") || is(k, "HAVING")) tables = false;
            if (depth == 0 && is(k, "FOR") && is(next(k), "UPDATE")) locks = true;
            if (depth == 0 && (is(k, "UNION") || is(k, "INTERSECT") || is(k, "MINUS") || is(k, "EXCEPT") ||
                               is(k, "GROUP") || is(k, "JOIN") || is(k, "CONNECT") || (tables && is(k, ","))))
                return;
        }
        if (!locks || from < 0 || next(from) >= size() || t_[next(from)].kind == Tok::punct) return;
        if (static_cast<int>(instead_.size()) < size()) instead_.resize(size(), nullptr);
        instead_[from] = d_ == Dialect::sqlite ? ", rowid FROM" : ", ctid::text FROM";
        address_from_ = from;
        r_.row_address = true;
    }

    int paren_depth(int i) const {
        int depth = 0;
        for (int k = 0; k < i; ++k) {
            if (is(k, "(")) ++depth;
            else if (is(k, ")")) --depth;
        }
        return depth;
    }

    std::string_view s_;
    Dialect d_;
    std::vector<Token> t_;
    std::vector<const char *> null_order_;  // text to put after a token, by token index
    std::vector<int> placed_;               // tokens whose null placement may go (find_unneeded_null_order)
    std::vector<size_t> placed_at_;         // where in the text each of them went
    std::vector<const char *> instead_;     // text to put in a token's place, by token index
    std::deque<std::string> grouped_;       // the texts group_set_operations puts in instead_
    Rewritten r_;
    long row_limit_ = -1;
    int address_from_ = -1;   // the FROM token the row's address goes before (select_row_address)
    size_t address_at_ = 0;   // where in the text it went
};

}  // namespace

int Rewritten::original_position(int target_offset) const {
    const Piece *best = nullptr;
    for (const Piece &p : pieces) {
        if (p.target > target_offset) break;
        best = &p;
    }
    if (best == nullptr) return 0;
    return best->verbatim ? best->original + (target_offset - best->target) : best->original;
}

Rewritten rewrite_sql(std::string_view text, Dialect dialect) {
    return Rewriter(text, dialect).run();
}

std::string drop_owner(std::string_view text, std::string_view owner) {
    if (owner.empty()) return std::string(text);
    // Most texts never name the owner: one pass over the bytes spares them the tokenizer.
    auto fold = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    const char first = fold(owner[0]);
    bool named = false;
    for (size_t i = 0; !named && i + owner.size() <= text.size(); ++i) {
        if (fold(text[i]) != first) continue;
        size_t k = 1;
        while (k < owner.size() && fold(text[i + k]) == fold(owner[k])) ++k;
        named = k == owner.size();
    }
    if (!named) return std::string(text);
    const std::vector<Token> t = tokenize(text);
    auto same = [&](const Token &k) {
        if (k.kind != Tok::word || static_cast<size_t>(k.length) != owner.size()) return false;
        for (size_t i = 0; i < owner.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(text[k.start + i])) != std::toupper(static_cast<unsigned char>(owner[i])))
                return false;
        return true;
    };
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool after_dot = i > 0 && t[i - 1].kind == Tok::punct && text[t[i - 1].start] == '.';
        if (!after_dot && same(t[i]) && i + 2 < t.size() && t[i + 1].kind == Tok::punct && text[t[i + 1].start] == '.' &&
            (t[i + 2].kind == Tok::word || t[i + 2].kind == Tok::quoted)) {
            ++i;
            continue;
        }
        out.append(text.substr(t[i].start, t[i].length));
    }
    return out;
}

namespace {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The kept rewrites of each dialect by their full text, the oldest going first past the limit.
struct RewriteStore {
    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const Rewritten>, TextHash, std::equal_to<>> by_text[2];
    std::list<std::pair<int, std::string>> order;
};

RewriteStore &rewrite_store() {
    // Kept to the end of the process: a statement still holding a rewrite keeps its own share.
    static RewriteStore *store = new RewriteStore;
    return *store;
}

}  // namespace

std::shared_ptr<const Rewritten> kept_rewrite(std::string_view text, Dialect dialect) {
    if (text.size() > kKeptRewriteLength) return std::make_shared<const Rewritten>(rewrite_sql(text, dialect));
    const int d = dialect == Dialect::sqlite ? 0 : 1;
    RewriteStore &store = rewrite_store();
    {
        std::lock_guard<std::mutex> hold(store.lock);
        auto found = store.by_text[d].find(text);
        if (found != store.by_text[d].end()) return found->second;
    }
    auto made = std::make_shared<const Rewritten>(rewrite_sql(text, dialect));
    std::lock_guard<std::mutex> hold(store.lock);
    auto [at, fresh] = store.by_text[d].emplace(std::string(text), made);
    if (!fresh) return at->second;
    store.order.emplace_back(d, std::string(text));
    if (store.order.size() > kKeptRewrites) {
        store.by_text[store.order.front().first].erase(store.order.front().second);
        store.order.pop_front();
    }
    return made;
}

}  // namespace upi
