// The server kind's statements that PostgreSQL writes another way, taken apart: a DROP TRIGGER
// naming the trigger alone, a CREATE OR REPLACE of a stored routine in the first-line form the
// dictionary's ALL_SOURCE gives, and a trigger definition holding its body. pg_backend.cpp
// looks the names up and writes PostgreSQL's statements from the parts; sqlite_backend.cpp
// writes SQLite's trigger from the trigger definition's.
#pragma once

#include <string>
#include <vector>

namespace upi {

// A name as written: in double quotes it is exact, else folded to upper case as the dictionary
// shows the server's names.
struct StatementName {
    std::string text;
    bool quoted = false;
};

struct TriggerDrop {
    StatementName owner, name;  // owner empty when not given
};

struct RoutineReplace {
    bool function = false;      // else a procedure
    StatementName name;
    std::string body;           // the text after the first line
    size_t unit_at = 0;         // where FUNCTION or PROCEDURE stands in the text
    size_t body_at = 0;         // where the body starts in the text
};

struct TriggerDefinition {
    StatementName name;
    std::string events;         // timing and events as written: "BEFORE INSERT OR UPDATE OF A"
    StatementName owner, table; // owner empty when not given
    std::string referencing;    // the correlation names as written: "NEW AS N OLD AS O", or empty
    bool each_row = false;
    std::string when;           // "(condition)" or empty
    std::string body;           // without trailing blanks
};

struct RoutineParameter {
    std::string name;
    std::string mode;           // "", "OUT" or "INOUT"
    std::string type;           // as written
};

// "CREATE OR REPLACE PROCEDURE|FUNCTION name [(parameters)] [RETURN type] IS|AS
// [declarations] BEGIN ... END [name];" as the server kind writes a routine.
struct RoutineDefinition {
    bool function = false;
    StatementName name;
    std::vector<RoutineParameter> parameters;
    std::string returns;        // functions: the type as written
    std::string declarations;   // between IS and the body's BEGIN
    std::string block;          // from BEGIN to END, without the name after END or the ";"
    size_t unit_at = 0;         // where FUNCTION or PROCEDURE stands in the text
    size_t declarations_at = 0; // where the declarations start in the text (the block follows them)
};

// Each false when the text is no such statement.
bool parse_trigger_drop(const std::string &sql, TriggerDrop *out);
bool parse_routine_replace(const std::string &sql, RoutineReplace *out);
bool parse_trigger_definition(const std::string &sql, TriggerDefinition *out);
bool parse_routine_definition(const std::string &sql, RoutineDefinition *out);
// The statements of a SQL-language routine's body as the listing shows it, "BEGIN ATOMIC
// statements END[;]": where they start in the body and how long they are (the line ends next
// to BEGIN ATOMIC and END belong to the block); false when the body is no such block.
bool atomic_block(const std::string &body, size_t *inner_at, size_t *inner_length);
// A parameter's or result's type of the server kind in PostgreSQL's words (NUMBER numeric,
// VARCHAR2 varchar, DATE timestamp(0), others as written).
std::string server_type(const std::string &type);

// A dollar quote ("$stem$", else with a number) that the text does not hold.
std::string dollar_tag(const std::string &text, const char *stem);

}  // namespace upi
