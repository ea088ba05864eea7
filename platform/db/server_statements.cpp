// The server kind's DROP TRIGGER, CREATE OR REPLACE of a listed routine and trigger definition
// taken apart for pg_backend.cpp, which writes PostgreSQL's statements from the parts. The
// texts are what a person typed or an editor assembled: every step checks the room left.
#include "server_statements.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace upi {

namespace {

bool name_char(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$'; }

struct Reader {
    const std::string &sql;
    size_t i = 0;

    void blanks() {
        while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    }
    bool at_word(const char *w) {
        blanks();
        const size_t n = std::strlen(w);
        return sql.size() - i >= n && strncasecmp(sql.c_str() + i, w, n) == 0 &&
               (i + n == sql.size() || !name_char(sql[i + n]));
    }
    bool word(const char *w) {
        if (!at_word(w)) return false;
        i += std::strlen(w);
        return true;
    }
    bool name(StatementName *out) {
        blanks();
        if (i < sql.size() && sql[i] == '"') {
            const size_t end = sql.find('"', i + 1);
            if (end == std::string::npos || end == i + 1) return false;
            out->text = sql.substr(i + 1, end - i - 1);
            out->quoted = true;
            i = end + 1;
            return true;
        }
        const size_t start = i;
        while (i < sql.size() && name_char(sql[i])) ++i;
        if (i == start) return false;
        out->text = sql.substr(start, i - start);
        out->quoted = false;
        for (char &ch : out->text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return true;
    }
    // [first.]second: with a dot, first is the owner.
    bool qualified(StatementName *owner, StatementName *object) {
        if (!name(object)) return false;
        if (i < sql.size() && sql[i] == '.') {
            ++i;
            *owner = *object;
            return name(object);
        }
        return true;
    }
};

}  // namespace

bool parse_trigger_drop(const std::string &sql, TriggerDrop *out) {
    Reader r{sql};
    *out = TriggerDrop{};
    if (!r.word("drop") || !r.word("trigger") || !r.qualified(&out->owner, &out->name)) return false;
    r.blanks();
    if (r.i < sql.size() && sql[r.i] == ';') ++r.i;
    r.blanks();
    return r.i == sql.size();  // ON table given, or more: the server's own form
}

bool parse_routine_replace(const std::string &sql, RoutineReplace *out) {
    Reader r{sql};
    *out = RoutineReplace{};
    if (!r.word("create") || !r.word("or") || !r.word("replace")) return false;
    out->function = r.word("function");
    if (!out->function && !r.word("procedure")) return false;
    if (!r.name(&out->name)) return false;
    // The listing form is one line, its parameters in parentheses: the body starts after it.
    while (r.i < sql.size() && (sql[r.i] == ' ' || sql[r.i] == '\t')) ++r.i;
    if (r.i >= sql.size() || sql[r.i] != '(') return false;
    const size_t line_end = sql.find('\n', r.i);
    if (line_end == std::string::npos) return false;
    out->body = sql.substr(line_end + 1);
    return true;
}

bool parse_trigger_definition(const std::string &sql, TriggerDefinition *out) {
    Reader r{sql};
    *out = TriggerDefinition{};
    StatementName ignored_owner;
    if (!r.word("create") || !r.word("or") || !r.word("replace") || !r.word("trigger") ||
        !r.qualified(&ignored_owner, &out->name))
        return false;
    r.blanks();
    const size_t events_start = r.i;
    if (!r.word("before") && !r.word("after")) return false;
    while (r.i < sql.size() && !r.at_word("on")) ++r.i;
    if (r.i >= sql.size()) return false;
    out->events = sql.substr(events_start, r.i - events_start);
    while (!out->events.empty() && std::isspace(static_cast<unsigned char>(out->events.back()))) out->events.pop_back();
    r.word("on");
    if (!r.qualified(&out->owner, &out->table)) return false;
    if (r.word("referencing"))
        while (r.i < sql.size() && !r.at_word("for") && !r.at_word("when") && !r.at_word("begin") &&
               !r.at_word("declare"))
            ++r.i;
    if (r.at_word("for")) {
        const size_t save = r.i;
        if (r.word("for") && r.word("each") && r.word("row"))
            out->each_row = true;
        else
            r.i = save;
    }
    if (r.word("when")) {
        r.blanks();
        if (r.i >= sql.size() || sql[r.i] != '(') return false;
        const size_t open = r.i;
        int depth = 0;
        for (; r.i < sql.size(); ++r.i) {
            if (sql[r.i] == '(') ++depth;
            if (sql[r.i] == ')' && --depth == 0) break;
        }
        if (r.i >= sql.size()) return false;
        out->when = sql.substr(open, r.i - open + 1);
        ++r.i;
    }
    r.blanks();
    out->body = sql.substr(r.i);
    while (!out->body.empty() && std::isspace(static_cast<unsigned char>(out->body.back()))) out->body.pop_back();
    return !out->body.empty();
}

std::string dollar_tag(const std::string &text, const char *stem) {
    std::string tag = std::string("$") + stem + "$";
    for (int n = 0; text.find(tag) != std::string::npos; ++n) tag = std::string("$") + stem + std::to_string(n) + "$";
    return tag;
}

}  // namespace upi
