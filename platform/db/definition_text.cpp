// Key names, checks and trigger columns read from the CREATE TABLE and CREATE TRIGGER texts that SQLite
// keeps in sqlite_schema, which is all it keeps of them; the SQLite dictionary views call these.
// Entry points: declared_key_name, declared_checks, trigger_column_use, trigger_text_parts.
#include "definition_text.h"

#include <cctype>
#include <vector>

namespace upi {

namespace {

struct SqlToken {
    std::string text;  // quotes removed from quoted names
    bool word = false; // an unquoted word, compared without case
    int depth = 0;     // parentheses around it
    size_t at = 0, end = 0;  // where it stands in the text
};

std::vector<SqlToken> sql_tokens(const std::string &s) {
    std::vector<SqlToken> out;
    int depth = 0;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) { ++i; continue; }
        if (s.compare(i, 2, "--") == 0) { i = s.find('\n', i); if (i == std::string::npos) break; continue; }
        if (s.compare(i, 2, "/*") == 0) { i = s.find("*/", i + 2); if (i == std::string::npos) break; i += 2; continue; }
        SqlToken t;
        t.depth = depth;
        t.at = i;
        if (c == '"' || c == '`' || c == '[' || c == '\'') {
            char close = c == '[' ? ']' : static_cast<char>(c);
            size_t j = i + 1;
            for (; j < s.size(); ++j) {
                if (s[j] != close) { t.text += s[j]; continue; }
                if (close != ']' && j + 1 < s.size() && s[j + 1] == close) { t.text += close; ++j; continue; }
                break;
            }
            if (c == '\'') t.text = "'";  // a string literal is never a name
            i = j + 1;
        } else if (std::isalnum(c) || c == '_' || c == '$' || c >= 0x80) {
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '$' ||
                                    static_cast<unsigned char>(s[j]) >= 0x80))
                ++j;
            t.text = s.substr(i, j - i);
            t.word = true;
            i = j;
        } else {
            t.text = std::string(1, static_cast<char>(c));
            if (c == '(') ++depth;
            if (c == ')') t.depth = --depth;
            ++i;
        }
        t.end = i;
        out.push_back(std::move(t));
    }
    return out;
}

std::string upper_text(std::string s) {
    for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

bool is_word(const std::vector<SqlToken> &t, size_t i, const char *w) {
    return i < t.size() && t[i].word && upper_text(t[i].text) == w;
}

struct DeclaredKey {
    char kind;          // 'P', 'U' or 'R'
    std::string name;   // empty when the text names none
    std::string columns; // upper case, comma separated
};

// The names inside the parenthesised list that starts at t[i] (a "("): the first name of each
// comma-separated item, so "a COLLATE nocase DESC" gives A.
std::string column_list(const std::vector<SqlToken> &t, size_t i) {
    std::string cols;
    if (i >= t.size() || t[i].text != "(") return cols;
    int inner = t[i].depth + 1;
    bool want = true;
    for (size_t j = i + 1; j < t.size() && !(t[j].text == ")" && t[j].depth == t[i].depth); ++j) {
        if (t[j].depth != inner) continue;
        if (t[j].text == ",") { want = true; continue; }
        if (want) {
            cols += (cols.empty() ? "" : ",") + upper_text(t[j].text);
            want = false;
        }
    }
    return cols;
}

// Calls visit(i, end) for each element (column or table constraint) of a CREATE TABLE text, the
// tokens [i, end) split at the commas of depth 1.
template <typename Visit>
void for_each_element(const std::vector<SqlToken> &t, Visit visit) {
    size_t open = 0;
    while (open < t.size() && t[open].text != "(") ++open;
    size_t i = open + 1;
    while (i < t.size() && t[i].depth >= 1) {
        size_t end = i;
        while (end < t.size() && t[end].depth >= 1 && !(t[end].depth == 1 && t[end].text == ",")) ++end;
        visit(i, end);
        i = end < t.size() && t[end].text == "," ? end + 1 : end;
        if (end < t.size() && t[end].depth < 1) break;
    }
}

bool is_table_constraint(const std::vector<SqlToken> &t, size_t i) {
    size_t k = is_word(t, i, "CONSTRAINT") ? i + 2 : i;
    return is_word(t, k, "PRIMARY") || is_word(t, k, "UNIQUE") || is_word(t, k, "FOREIGN") || is_word(t, k, "CHECK");
}

std::vector<DeclaredKey> declared_keys(const std::string &create_sql) {
    std::vector<SqlToken> t = sql_tokens(create_sql);
    std::vector<DeclaredKey> keys;
    for_each_element(t, [&](size_t i, size_t end) {
        std::string name;
        size_t k = i;
        if (is_word(t, k, "CONSTRAINT") && k + 1 < end) { name = upper_text(t[k + 1].text); k += 2; }
        char kind = is_word(t, k, "PRIMARY") ? 'P' : is_word(t, k, "UNIQUE") ? 'U' : is_word(t, k, "FOREIGN") ? 'R' : 0;
        if (kind != 0 || is_word(t, k, "CHECK")) {
            if (kind != 0) {
                size_t p = k;
                while (p < end && t[p].text != "(") ++p;
                keys.push_back({kind, name, column_list(t, p)});
            }
        } else if (i < end) {
            // A column: its own PRIMARY KEY, UNIQUE and REFERENCES clauses, each named by a
            // CONSTRAINT word just before it.
            std::string column = upper_text(t[i].text);
            std::string pending;
            for (size_t j = i + 1; j < end; ++j) {
                if (t[j].depth != 1) continue;
                if (is_word(t, j, "CONSTRAINT") && j + 1 < end) { pending = upper_text(t[++j].text); continue; }
                char c = is_word(t, j, "PRIMARY") ? 'P' : is_word(t, j, "UNIQUE") ? 'U' : is_word(t, j, "REFERENCES") ? 'R' : 0;
                if (c != 0) keys.push_back({c, pending, column});
                if (t[j].word) pending.clear();
            }
        }
    });
    return keys;
}

// The server's name made of a table name, an optional addition and a label, cut to its 63-byte
// limit: the longer of the two names gives up bytes first, never in the middle of a character.
std::string object_name(const std::string &name1, const std::string &name2, const std::string &label) {
    size_t avail = 63 - (name2.empty() ? 0 : 1) - label.size() - 1;
    size_t n1 = name1.size(), n2 = name2.size();
    while (n1 + n2 > avail) {
        if (n1 > n2) --n1;
        else --n2;
    }
    auto clip = [](const std::string &s, size_t n) {
        while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        return s.substr(0, n);
    };
    return clip(name1, n1) + (name2.empty() ? "" : "_" + clip(name2, n2)) + "_" + label;
}

// The index of the ")" that closes the "(" at t[open].
size_t closing(const std::vector<SqlToken> &t, size_t open) {
    size_t j = open + 1;
    while (j < t.size() && !(t[j].text == ")" && t[j].depth == t[open].depth)) ++j;
    return j;
}

}  // namespace

std::string declared_key_name(const std::string &create_sql, const std::string &table, char kind,
                              const std::string &columns) {
    std::string cols = upper_text(columns);
    for (const DeclaredKey &k : declared_keys(create_sql))
        if (k.kind == kind && k.columns == cols && !k.name.empty()) return k.name;
    std::string name = upper_text(table);
    if (kind == 'P') return object_name(name, "", "PKEY");
    std::string joined = cols;
    for (char &ch : joined)
        if (ch == ',') ch = '_';
    return object_name(name, joined, kind == 'R' ? "FKEY" : "KEY");
}

std::vector<DeclaredCheck> declared_checks(const std::string &create_table, const std::string &table) {
    std::vector<SqlToken> t = sql_tokens(create_table);
    std::vector<std::string> columns;
    for_each_element(t, [&](size_t i, size_t) {
        if (!is_table_constraint(t, i)) columns.push_back(upper_text(t[i].text));
    });
    std::vector<DeclaredCheck> checks;
    auto add = [&](const std::string &given, size_t open) {
        DeclaredCheck c;
        size_t close = closing(t, open);
        for (size_t j = open + 1; j < close; ++j) {
            if (!t[j].word || (j + 1 < close && t[j + 1].text == "(")) continue;  // a function's name
            std::string w = upper_text(t[j].text);
            bool column = false, seen = false;
            for (const std::string &n : columns) column = column || n == w;
            for (const std::string &n : c.columns) seen = seen || n == w;
            if (column && !seen) c.columns.push_back(w);
        }
        c.name = given;
        if (c.name.empty()) {
            // The server names an unnamed check after its table and, when the check reads one
            // column only, that column; a name already taken gets 1, 2, ... after "CHECK".
            std::string one = c.columns.size() == 1 ? c.columns[0] : "";
            for (int pass = 0;; ++pass) {
                std::string name = object_name(upper_text(table), one, pass ? "CHECK" + std::to_string(pass) : "CHECK");
                bool taken = false;
                for (const DeclaredCheck &d : checks) taken = taken || d.name == name;
                if (!taken) { c.name = name; break; }
            }
        }
        checks.push_back(std::move(c));
    };
    for_each_element(t, [&](size_t i, size_t end) {
        std::string pending;
        for (size_t j = i; j < end; ++j) {
            if (t[j].depth != 1) continue;
            if (is_word(t, j, "CONSTRAINT") && j + 1 < end) { pending = upper_text(t[++j].text); continue; }
            if (is_word(t, j, "CHECK") && j + 1 < end && t[j + 1].text == "(") {
                add(pending, j + 1);
                j = closing(t, j + 1);
                pending.clear();
                continue;
            }
            if (t[j].word) pending.clear();
        }
    });
    return checks;
}

TriggerColumnUse trigger_column_use(const std::string &create_trigger, const std::string &column_name) {
    std::vector<SqlToken> t = sql_tokens(create_trigger);
    std::string column = upper_text(column_name);
    TriggerColumnUse use;
    size_t i = 0;
    for (; i + 1 < t.size() && !is_word(t, i, "ON"); ++i) {
        if (!is_word(t, i, "UPDATE") || !is_word(t, i + 1, "OF")) continue;
        bool want = true;
        for (size_t j = i + 2; j < t.size() && !is_word(t, j, "ON"); ++j) {
            if (t[j].text == ",") { want = true; continue; }
            if (!want) break;
            use.listed = use.listed || upper_text(t[j].text) == column;
            want = false;
        }
        break;
    }
    while (i < t.size() && !is_word(t, i, "BEGIN")) ++i;
    for (; i + 2 < t.size(); ++i) {
        if (t[i + 1].text != "." || upper_text(t[i + 2].text) != column) continue;
        use.new_in = use.new_in || is_word(t, i, "NEW");
        use.old_in = use.old_in || is_word(t, i, "OLD");
    }
    return use;
}

TriggerTextParts trigger_text_parts(const std::string &create_trigger) {
    std::vector<SqlToken> t = sql_tokens(create_trigger);
    TriggerTextParts parts;
    size_t i = 0;
    while (i < t.size() && !is_word(t, i, "ON")) ++i;
    size_t when = t.size();
    for (; i < t.size() && !(t[i].depth == 0 && is_word(t, i, "BEGIN")); ++i)
        if (t[i].depth == 0 && is_word(t, i, "WHEN") && when == t.size()) when = i;
    if (i >= t.size()) return parts;
    if (when + 1 < i) {
        size_t first = when + 1, last = i - 1;
        // One pair of parentheses around the whole condition is the clause's, not the condition's.
        if (t[first].text == "(" && t[last].text == ")" && t[last].depth == t[first].depth) {
            bool whole = true;
            for (size_t k = first + 1; k < last && whole; ++k) whole = t[k].depth > t[first].depth;
            if (whole && first + 1 < last) { ++first; --last; }
        }
        parts.when = create_trigger.substr(t[first].at, t[last].end - t[first].at);
    }
    std::string body = create_trigger.substr(t[i].at);
    while (!body.empty() && std::isspace(static_cast<unsigned char>(body.back()))) body.pop_back();
    if (!body.empty() && body.back() != ';') body += ';';
    parts.body = body;
    return parts;
}

}  // namespace upi
