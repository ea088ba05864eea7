// Parsing of connect strings (see connect_string.h). The user part ends at the first "@";
// within it the password starts after the first "/". Messages name the database part but
// never the password. Also the attributes of an ODBC connection text.
#include "connect_string.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "db.h"

namespace upi {

namespace {

// The prefix must be given in lower case, because only the characters of s are folded. The cast to
// unsigned char matters: std::tolower is undefined for a negative char, which a non-ASCII byte may
// be.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// Compares just the tail of s, so the suffix too must be lower case.
bool ends_with_nocase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    return starts_with_nocase(s.substr(s.size() - suffix.size()), suffix);
}

// Where the passwords of a database part are, as (offset, length) pairs: a URI's
// "user:password@" and its "password=" query value, a libpq "password=" keyword's value
// (quoted or plain), or an ODBC text's PWD (or PASSWORD) value.
std::vector<std::pair<size_t, size_t>> database_password_spans(std::string_view s) {
    std::vector<std::pair<size_t, size_t>> spans;
    if (starts_with_nocase(s, "odbc:")) {
        // odbc_attributes counts offsets from behind "odbc:", hence the 5 added back to reach
        // positions in s. The raw span is used rather than the decoded value, so the braces around
        // a value are covered as well.
        for (const OdbcAttribute &a : odbc_attributes(s.substr(5)))
            if (strcasecmp(a.key.c_str(), "PWD") == 0 || strcasecmp(a.key.c_str(), "PASSWORD") == 0)
                spans.emplace_back(5 + a.value_begin, a.value_end - a.value_begin);
        return spans;
    }
    size_t scheme = s.find("://");
    if (scheme != std::string::npos) {
        size_t at = s.find('@', scheme + 3);
        size_t colon = s.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            spans.emplace_back(colon + 1, at - colon - 1);
        size_t q = s.find("password=");
        if (q != std::string::npos) {
            size_t end = s.find('&', q);
            spans.emplace_back(q + 9, (end == std::string::npos ? s.size() : end) - q - 9);
        }
        return spans;
    }
    // Each occurrence of the word is tried, since a keyword may be repeated. Spaces are allowed on
    // both sides of "=": "password = 'a b'" has its "=" at 9 and its value at 11, and gives (11,
    // 5), quotes included.
    for (size_t q = 0; (q = s.find("password", q)) != std::string::npos; ++q) {
        size_t eq = q + 8;
        while (eq < s.size() && s[eq] == ' ') ++eq;
        if (eq >= s.size() || s[eq] != '=') continue;
        size_t v = eq + 1;
        while (v < s.size() && s[v] == ' ') ++v;
        size_t end = v;
        if (end < s.size() && s[end] == '\'') {
            ++end;
            while (end < s.size() && s[end] != '\'') end += s[end] == '\\' ? 2 : 1;
            // A closing quote belongs to the span. Without one, or when a final backslash has
            // carried end past the text, the span stops at the end of the text.
            end = end < s.size() ? end + 1 : s.size();
        } else {
            while (end < s.size() && s[end] != ' ') ++end;
        }
        spans.emplace_back(v, end - v);
    }
    return spans;
}

// Every password of a whole connect string: the user part's "/password" and those of its
// database part.
std::vector<std::pair<size_t, size_t>> password_spans(std::string_view connect) {
    std::vector<std::pair<size_t, size_t>> spans;
    const size_t at = connect.find('@');
    // With no "@", at is npos and substr takes the whole text as the user part.
    const std::string_view user = connect.substr(0, at);
    const size_t slash = user.find('/');
    if (slash != std::string_view::npos)
        spans.emplace_back(slash + 1, user.size() - slash - 1);
    // Offsets from the database part are moved by at + 1 to count from the start of the connect
    // string. They follow the user part's span, which keeps the order replace_spans relies on.
    if (at != std::string_view::npos)
        for (auto [offset, length] : database_password_spans(connect.substr(at + 1)))
            spans.emplace_back(at + 1 + offset, length);
    return spans;
}

// The text with each span replaced by "*" (spans in increasing order, apart).
std::string replace_spans(std::string_view text, const std::vector<std::pair<size_t, size_t>> &spans) {
    std::string out;
    size_t from = 0;
    for (auto [offset, length] : spans) {
        // A span that starts inside one already replaced is dropped, as when a quoted password
        // itself contains "password=". An offset equal to the size is kept: it is an empty value
        // at the very end.
        if (offset < from || offset > text.size()) continue;
        out.append(text.substr(from, offset - from));
        out += '*';
        from = offset + length;
    }
    if (from < text.size()) out.append(text.substr(from));
    return out;
}

// The database part with any password inside it replaced by "*", so that it can be shown
// and logged.
std::string redact(std::string_view database) {
    return replace_spans(database, database_password_spans(database));
}

}  // namespace

// Splits "key=value" pairs at ";". value holds the decoded text, while value_begin and value_end
// mark the raw text in the input, braces included. For "PWD={x;y}}z}" the value is "x;y}z" and the
// raw span runs from 4 to 12.
std::vector<OdbcAttribute> odbc_attributes(std::string_view text) {
    std::vector<OdbcAttribute> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ';' || text[i] == ' ')) ++i;
        if (i >= text.size()) break;
        const size_t semi = text.find(';', i);
        const size_t eq = text.find('=', i);
        OdbcAttribute a;
        // An "=" beyond the next ";" belongs to a later attribute: in "Trusted;UID=u" the ";" at 7
        // comes before the "=" at 11, so "Trusted" stands alone with an empty value.
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            // A key without a value.
            const size_t end = semi == std::string_view::npos ? text.size() : semi;
            a.key.assign(text.substr(i, end - i));
            a.value_begin = a.value_end = end;
            i = end;
        } else {
            a.key.assign(text.substr(i, eq - i));
            i = eq + 1;
            a.value_begin = i;
            if (i < text.size() && text[i] == '{') {
                // Braced: ";" and "=" are plain inside, "}}" is one brace.
                ++i;
                // semi is not used here, as it may point at a ";" inside the braces. A value whose
                // brace is never closed runs to the end of the text.
                while (i < text.size()) {
                    if (text[i] == '}') {
                        if (i + 1 < text.size() && text[i + 1] == '}') {
                            a.value += '}';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    a.value += text[i++];
                }
                while (i < text.size() && text[i] != ';') ++i;
            } else {
                const size_t end = semi == std::string_view::npos ? text.size() : semi;
                a.value.assign(text.substr(i, end - i));
                i = end;
            }
            a.value_end = i;
        }
        while (!a.key.empty() && a.key.back() == ' ') a.key.pop_back();
        out.push_back(std::move(a));
    }
    return out;
}

// Returns 0, or an error code with message set. out is reset first and filled on the way, so after
// a late failure it may already hold the user, the password and the redacted database.
int parse_connect(std::string_view user_text, std::string_view password, ConnectSpec &out,
                  std::string &message) {
    constexpr int kBadConnect = 12154;
    constexpr int kTooLong = 1460;
    out = ConnectSpec{};
    if (user_text.size() + password.size() > 1024) {
        message = "connect string longer than 1024 characters";
        return kTooLong;
    }
    for (unsigned char c : user_text)
        if (c < 0x20 || c == 0x7F) {
            message = "connect string holds a control character";
            return kBadConnect;
        }
    std::string_view user = user_text, database;
    size_t at = user_text.find('@');
    if (at != std::string_view::npos) {
        user = user_text.substr(0, at);
        database = user_text.substr(at + 1);
    }
    // Searched in the user part only, since a database path has slashes of its own:
    // "ann@sqlite:/tmp/a.db" has no inline password.
    size_t slash = user.find('/');
    std::string_view inline_password;
    if (slash != std::string_view::npos) {
        inline_password = user.substr(slash + 1);
        user = user.substr(0, slash);
    }
    while (!user.empty() && user.front() == ' ') user.remove_prefix(1);
    while (!user.empty() && user.back() == ' ') user.remove_suffix(1);
    if (user.empty()) {
        message = "connect string names no user";
        return kBadConnect;
    }
    out.user.assign(user);
    // A password passed separately wins over the inline one. Spaces are trimmed from the user but
    // kept in the password.
    out.password.assign(password.empty() ? inline_password : password);
    // Set before the database is examined, because the message for an unknown kind quotes this
    // redacted form.
    out.database = redact(database);
    if (database.empty()) {
        message = "connect string names no database (user/password@database)";
        return kBadConnect;
    }
    if (starts_with_nocase(database, "sqlite:")) {
        out.kind = ConnectSpec::sqlite;
        out.target.assign(database.substr(7));
    } else if (starts_with_nocase(database, "pg:")) {
        out.kind = ConnectSpec::postgres;
        out.target.assign(database.substr(3));
    } else if (starts_with_nocase(database, "postgresql://") || starts_with_nocase(database, "postgres://")) {
        out.kind = ConnectSpec::postgres;
        out.target.assign(database);
    } else if (starts_with_nocase(database, "odbc:")) {
        out.kind = ConnectSpec::odbc;
        out.target.assign(database.substr(5));
    } else if (ends_with_nocase(database, ".db")) {
        out.kind = ConnectSpec::sqlite;
        out.target.assign(database);
    } else {
        message = "unknown database kind in \"" + out.database +
                  "\" (use sqlite:PATH, a path ending .db, pg:CONNINFO, postgresql:// or ODBC:DSN)";
        return kBadConnect;
    }
    if (out.target.empty()) {
        message = "connect string names an empty database";
        return kBadConnect;
    }
    return 0;
}

}  // namespace upi

// Overwrites in place with spaces, so the string keeps its length and the offsets of later spans
// stay valid. Returns how many non-empty spans were blanked; null gives 0.
int upi_blank_passwords(char *connect) {
    if (!connect) return 0;
    const auto spans = upi::password_spans(connect);
    int blanked = 0;
    for (auto [offset, length] : spans) {
        if (length) ++blanked;
        std::memset(connect + offset, ' ', length);
    }
    return blanked;
}

int upi_redacted_connect(const char *connect, char *out, int size) {
    if (!out || size <= 0) return 0;
    const std::string_view text = connect ? connect : "";
    const std::string shown = upi::replace_spans(text, upi::password_spans(text));
    // Cuts the text to size - 1 bytes to leave room for the terminator. The return value is the
    // length written, not the full length.
    const size_t n = shown.size() < size_t(size) ? shown.size() : size_t(size) - 1;
    std::memcpy(out, shown.data(), n);
    out[n] = '\0';
    return int(n);
}

// Makes a relative SQLite path absolute, leaving other connect strings as they are. In /srv,
// "ann/pw@sqlite:a.db" becomes "ann/pw@sqlite:/srv/a.db". The password stays in the result.
int upi_connect_named_whole(const char *connect, char *out, int size) {
    std::string text = connect ? connect : "";
    upi::ConnectSpec spec;
    std::string message;
    // A SQLite file's name ends the connect string.
    const std::string &path = spec.target;
    // path.front() needs a non-empty path, which parse_connect guarantees when it returns 0. A
    // leading ":" is left alone, as in SQLite's ":memory:".
    if (upi::parse_connect(text, "", spec, message) == 0 && spec.kind == upi::ConnectSpec::sqlite &&
        path.front() != '/' && path.front() != '\\' && path.front() != ':') {
        std::error_code failed;
        const std::filesystem::path whole = std::filesystem::absolute(path, failed);
        if (!failed)
            text = text.substr(0, text.size() - path.size()) + whole.string();
    }
    // Nothing is written unless the text and its terminator fit. The full length is returned
    // either way, so a result of size or more tells the caller that out was left untouched.
    if (out && size > 0 && text.size() < size_t(size)) {
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = '\0';
    }
    return int(text.size());
}
