// The server kind's statements that PostgreSQL writes another way, taken apart: a DROP TRIGGER
// naming the trigger alone, a CREATE OR REPLACE of a stored routine in the first-line form the
// dictionary's ALL_SOURCE gives, and a trigger definition holding its body. pg_backend.cpp
// looks the names up and writes PostgreSQL's statements from the parts.
#pragma once

#include <string>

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
};

struct TriggerDefinition {
    StatementName name;
    std::string events;         // timing and events as written: "BEFORE INSERT OR UPDATE OF A"
    StatementName owner, table; // owner empty when not given
    bool each_row = false;
    std::string when;           // "(condition)" or empty
    std::string body;           // without trailing blanks
};

// Each false when the text is no such statement.
bool parse_trigger_drop(const std::string &sql, TriggerDrop *out);
bool parse_routine_replace(const std::string &sql, RoutineReplace *out);
bool parse_trigger_definition(const std::string &sql, TriggerDefinition *out);

// A dollar quote ("$stem$", else with a number) that the text does not hold.
std::string dollar_tag(const std::string &text, const char *stem);

}  // namespace upi
