// The narrow, token-level rewrite of statement texts for the database behind a logon. User
// queries pass through unchanged except for placeholders and the constructs that the system's
// own generated SQL relies on and the target lacks (sequences, SYSDATE, USER, DECODE, NVL,
// ROWID, LOCK TABLE, FOR UPDATE OF ... NOWAIT, the long and raw column types, MINUS).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace upi {

enum class Dialect { sqlite, postgres };

enum class StatementKind {
    query,      // SELECT or WITH: returns rows
    dml,        // INSERT, UPDATE, DELETE, MERGE
    ddl,        // CREATE, ALTER, DROP, TRUNCATE, COMMENT, GRANT, REVOKE, RENAME
    commit,     // COMMIT [WORK]
    rollback,   // ROLLBACK [WORK] without TO
    lock_table, // LOCK TABLE name IN mode MODE [NOWAIT]
    savepoint,  // SAVEPOINT name, ROLLBACK TO [SAVEPOINT] name, RELEASE [SAVEPOINT] name
    set_transaction, // SET TRANSACTION READ ONLY (or another mode)
    session_setting, // ALTER SESSION SET ...: the server kind's session settings, which neither database has
    other,      // anything else
};

// Hashes a name given as any kind of text, so that a lookup needs no string of its own.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Rewritten {
    std::string sql;                      // the text for the target database
    StatementKind kind = StatementKind::other;
    std::vector<std::string> bind_names;  // distinct placeholder names (upper case, no colon)
    // Each bind name's index in bind_names: a statement of many placeholders is bound by
    // name once per placeholder and row, and a search of the list each time grew with the
    // square of the placeholders.
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> bind_positions;
    bool for_update = false;              // SELECT ... FOR UPDATE
    // A query FOR UPDATE of one table: the text selects, last, the address of each row, which
    // the interface keeps to itself (upi_fetched_rowid) for a statement that names the row.
    bool row_address = false;
    std::string without_address;          // row_address: the text as it is without the address
    // SQLite: a query of one table ordered by select-list positions only, each of whose terms
    // got the server's null placement: the text without those placements, and the positions
    // (from 1). Where every such column is one the table declares NOT NULL there is no null
    // to place, and the placement costs SQLite's sorter its fast comparisons.
    std::string without_null_order;
    std::vector<int> null_order_columns;
    std::string null_order_table;         // the one table the query reads, as written
    bool nowait = false;                  // NOWAIT given (FOR UPDATE or LOCK TABLE)
    std::string lock_table_name;          // LOCK TABLE: the table as written
    bool lock_exclusive = false;          // LOCK TABLE: a mode that blocks other writers
    bool read_only = false;               // SET TRANSACTION READ ONLY
    // 1 an INSERT of VALUES, 2 an UPDATE naming its row by ROWID: the statement writes a row
    // whose row id upi_last_rowid gives afterwards (where the database tells it); 0 neither.
    int writes_row = 0;
    std::vector<std::string> more;        // SQLite: statements that run after sql, in order
    std::string undo;                     // SQLite: run when one of more fails
    std::vector<std::string> sequences;   // SQLite: the sequences NEXTVAL, CURRVAL or DROP SEQUENCE names
    bool makes_sequence = false;          // SQLite: CREATE SEQUENCE (upi_sequences must exist)
    bool rolls_back = false;              // ROLLBACK TO a savepoint
    bool dictionary = false;              // PostgreSQL: names a dictionary view or a function of the interface
    bool kept_dictionary = false;         // PostgreSQL: a definition that reads them from upi_dictionary
    bool long_types = false;              // PostgreSQL: a CREATE or ALTER with LONG or LONG RAW columns
    // PostgreSQL: a block of one call, "BEGIN name(:a, ...); END;" (1, sent as CALL) or
    // "BEGIN :r := name(:a, ...); END;" (2, sent as a SELECT of the function). The text's
    // $N is the N-th argument; call_binds holds, per argument, the index of its bind name,
    // and result_bind the bind the function's value is written into; call_name is the
    // routine's name as written.
    int call_block = 0;
    std::string call_name;
    std::vector<int> call_binds;
    int result_bind = -1;
    int error = 0;                        // non-zero: the text cannot be run (1737, 900)
    int error_position = 0;               // offset in the original text
    // Pieces of the target text and the original offsets they came from, so that a
    // position the database reports can be given back in the caller's text.
    struct Piece { int target; int original; bool verbatim; };
    std::vector<Piece> pieces;

    int original_position(int target_offset) const;
    // The index in bind_names of an upper-case name without its colon; -1 when it is none.
    int bind_position(std::string_view name) const {
        auto found = bind_positions.find(name);
        return found == bind_positions.end() ? -1 : found->second;
    }
};

Rewritten rewrite_sql(std::string_view text, Dialect dialect);

// SQLite has one schema: "OWNER.name" where OWNER is the logon's user (any case) is just
// "name". Other qualifiers and the text inside literals stay as written.
std::string drop_owner(std::string_view text, std::string_view owner);

// rewrite_sql's result for text and dialect, made once per process and shared read-only by
// every statement that parses the same text (the rewrite depends on nothing else). The
// most recent kKeptRewrites texts of at most kKeptRewriteLength bytes are kept; a longer
// text is rewritten afresh each time.
inline constexpr size_t kKeptRewrites = 64;
inline constexpr size_t kKeptRewriteLength = 16384;
std::shared_ptr<const Rewritten> kept_rewrite(std::string_view text, Dialect dialect);

}  // namespace upi
