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
        // A scan that stepped past the blanks at the end stands beyond the text: no word.
        return i < sql.size() && sql.size() - i >= n && strncasecmp(sql.c_str() + i, w, n) == 0 &&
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
    r.blanks();
    out->unit_at = r.i;
    out->function = r.word("function");
    if (!out->function && !r.word("procedure")) return false;
    if (!r.name(&out->name)) return false;
    // The listing form is one line, the name and the parameters in parentheses (none without
    // parameters), a function's RETURN type and IS: the body starts on the next line.
    const size_t line_end = sql.find('\n', r.i);
    if (line_end == std::string::npos) return false;
    size_t k = r.i;
    while (k < line_end && (sql[k] == ' ' || sql[k] == '\t')) ++k;
    if (k < line_end && sql[k] == '(') {
        const size_t close = sql.find(')', k);
        if (close == std::string::npos || close > line_end) return false;
        // Each parameter as the listing writes it: its name, then its mode, then its type
        // (PostgreSQL's own form puts a mode first, or none).
        const std::string list = sql.substr(k + 1, close - k - 1);
        for (size_t start = 0; start <= list.size();) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            const std::string one = list.substr(start, comma - start);
            Reader p{one};
            StatementName name;
            if (!p.name(&name) || !(p.word("in") || p.word("out"))) return false;
            start = comma + 1;
        }
        k = close + 1;
    }
    // Then, for a function, its result type after RETURN, and the IS that opens the body (a
    // listing of the older form has neither).
    const std::string rest = sql.substr(k, line_end - k);
    Reader tail{rest};
    if (out->function && tail.word("return")) {
        StatementName type;
        if (!tail.name(&type)) return false;
        if (tail.at_word("raw")) tail.word("raw");   // long raw
    }
    if (!tail.word("is")) tail.word("as");
    tail.blanks();
    if (tail.i != rest.size()) return false;
    out->body_at = line_end + 1;
    out->body = sql.substr(line_end + 1);
    return true;
}

bool atomic_block(const std::string &body, size_t *inner_at, size_t *inner_length) {
    Reader r{body};
    if (!r.word("begin") || !r.word("atomic")) return false;
    size_t start = r.i;
    while (start < body.size() && (body[start] == ' ' || body[start] == '\t' || body[start] == '\r')) ++start;
    if (start < body.size() && body[start] == '\n') ++start;
    size_t end = body.size();
    auto blanks_back = [&] {
        while (end > start && std::isspace(static_cast<unsigned char>(body[end - 1]))) --end;
    };
    blanks_back();
    if (end > start && body[end - 1] == ';') --end;
    blanks_back();
    if (end - start < 3 || strncasecmp(body.c_str() + end - 3, "end", 3) != 0 ||
        (end - start > 3 && name_char(body[end - 4])))
        return false;
    end -= 3;
    while (end > start && (body[end - 1] == ' ' || body[end - 1] == '\t' || body[end - 1] == '\r')) --end;
    if (end > start && body[end - 1] == '\n') --end;
    *inner_at = start;
    *inner_length = end - start;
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
    if (r.word("referencing")) {
        r.blanks();
        const size_t names_at = r.i;
        while (r.i < sql.size() && !r.at_word("for") && !r.at_word("when") && !r.at_word("begin") &&
               !r.at_word("declare"))
            ++r.i;
        out->referencing = sql.substr(names_at, r.i - names_at);
        while (!out->referencing.empty() && std::isspace(static_cast<unsigned char>(out->referencing.back())))
            out->referencing.pop_back();
    }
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
    // The body is a block of the server kind; PostgreSQL's own form names a function instead.
    if (!r.at_word("begin") && !r.at_word("declare")) return false;
    out->body = sql.substr(r.i);
    while (!out->body.empty() && std::isspace(static_cast<unsigned char>(out->body.back()))) out->body.pop_back();
    return !out->body.empty();
}

bool parse_routine_definition(const std::string &sql, RoutineDefinition *out) {
    Reader r{sql};
    *out = RoutineDefinition{};
    if (!r.word("create") || !r.word("or") || !r.word("replace")) return false;
    r.blanks();
    out->unit_at = r.i;
    out->function = r.word("function");
    if (!out->function && !r.word("procedure")) return false;
    if (!r.name(&out->name)) return false;
    r.blanks();
    if (r.i < sql.size() && sql[r.i] == '(') {
        const size_t close = sql.find(')', r.i);
        if (close == std::string::npos) return false;
        const std::string list = sql.substr(r.i + 1, close - r.i - 1);
        r.i = close + 1;
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            std::string one = list.substr(start, comma - start);
            Reader p{one};
            RoutineParameter parameter;
            StatementName name;
            if (!p.name(&name)) return false;
            parameter.name = name.quoted ? "\"" + name.text + "\"" : name.text;
            const bool in = p.word("in");
            if (p.word("out")) parameter.mode = in ? "INOUT" : "OUT";
            p.blanks();
            parameter.type = one.substr(p.i);
            while (!parameter.type.empty() && std::isspace(static_cast<unsigned char>(parameter.type.back())))
                parameter.type.pop_back();
            if (parameter.type.empty()) return false;
            out->parameters.push_back(parameter);
            start = comma + 1;
        }
    }
    if (out->function) {
        if (!r.word("return")) return false;
        r.blanks();
        const size_t start = r.i;
        while (r.i < sql.size() && !r.at_word("is") && !r.at_word("as")) ++r.i;
        out->returns = sql.substr(start, r.i - start);
        while (!out->returns.empty() && std::isspace(static_cast<unsigned char>(out->returns.back())))
            out->returns.pop_back();
        if (out->returns.empty()) return false;
    }
    if (!r.word("is") && !r.word("as")) return false;
    r.blanks();
    // PostgreSQL's own form quotes its body ($$ ... $$ or '...').
    if (r.i < sql.size() && (sql[r.i] == '$' || sql[r.i] == '\'')) return false;
    const size_t declarations = r.i;
    out->declarations_at = declarations;
    while (r.i < sql.size() && !r.at_word("begin")) ++r.i;
    if (r.i >= sql.size()) return false;
    out->declarations = sql.substr(declarations, r.i - declarations);
    // The block runs to the last END; a name and the terminator after it go.
    size_t end = std::string::npos;
    for (size_t k = r.i; k + 3 <= sql.size(); ++k)
        if (strncasecmp(sql.c_str() + k, "end", 3) == 0 && (k == 0 || !name_char(sql[k - 1])) &&
            (k + 3 == sql.size() || !name_char(sql[k + 3])))
            end = k;
    if (end == std::string::npos) return false;
    out->block = sql.substr(r.i, end + 3 - r.i);
    return true;
}

std::string server_type(const std::string &type) {
    std::string upper = type;
    for (char &ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper == "NUMBER") return "numeric";
    if (upper.rfind("VARCHAR2", 0) == 0) return "varchar" + type.substr(8);
    if (upper == "DATE") return "timestamp(0)";
    if (upper == "PLS_INTEGER" || upper == "BINARY_INTEGER") return "integer";
    return type;
}

std::string dollar_tag(const std::string &text, const char *stem) {
    std::string tag = std::string("$") + stem + "$";
    for (int n = 0; text.find(tag) != std::string::npos; ++n) tag = std::string("$") + stem + std::to_string(n) + "$";
    return tag;
}

}  // namespace upi
