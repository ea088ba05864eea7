// Key names, checks and trigger columns read from the definition texts SQLite keeps (sqlite_schema.sql).
#pragma once

#include <string>
#include <vector>

namespace upi {

// The name of a table's key of kind 'P', 'U' or 'R' over the given columns (comma separated, in
// key order). A name written in the CREATE TABLE text is kept; an unnamed key is named as the
// PostgreSQL side names it (TABLE_PKEY, TABLE_COLUMNS_KEY, TABLE_COLUMNS_FKEY, cut to the
// server's 63 bytes), so that both databases show the same name.
std::string declared_key_name(const std::string &create_table, const std::string &table, char kind,
                              const std::string &columns);

struct DeclaredCheck {
    std::string name;                  // as written, or as the PostgreSQL side names it
    std::vector<std::string> columns;  // the table's columns it reads, in order of first use
};

// The CHECK constraints of a CREATE TABLE text, column checks and table checks in the order
// written. Unnamed ones get the server's names (TABLE_COLUMN_CHECK, TABLE_CHECK, then with 1,
// 2, ... appended when a name is taken), so that both databases list the same constraints.
std::vector<DeclaredCheck> declared_checks(const std::string &create_table, const std::string &table);

struct TriggerColumnUse {
    bool listed = false;  // named by the trigger's UPDATE OF
    bool new_in = false;  // read by its body as NEW.column
    bool old_in = false;  // read by its body as OLD.column
};

TriggerColumnUse trigger_column_use(const std::string &create_trigger, const std::string &column);

// The condition of a CREATE TRIGGER text's WHEN clause (without the parentheses around it all)
// and its body from BEGIN on, closed by ";" as the server kind keeps a trigger's block; both
// empty when the text has none.
struct TriggerTextParts {
    std::string when;
    std::string body;
};

TriggerTextParts trigger_text_parts(const std::string &create_trigger);

}  // namespace upi
