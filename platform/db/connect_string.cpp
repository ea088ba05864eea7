// Parsing of connect strings (see connect_string.h). The user part ends at the first "@";
// within it the password starts after the first "/". Messages name the database part but
// never the password.
#include "connect_string.h"

#include <cctype>

namespace upi {

namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool ends_with_nocase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    return starts_with_nocase(s.substr(s.size() - suffix.size()), suffix);
}

// The database part with any password inside it (a URI's "user:password@" or a libpq
// "password=" keyword) replaced by "*", so that it can be shown and logged.
std::string redact(std::string_view database) {
    std::string s(database);
    size_t scheme = s.find("://");
    if (scheme != std::string::npos) {
        size_t at = s.find('@', scheme + 3);
        size_t colon = s.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            s.replace(colon + 1, at - colon - 1, 1, '*');
        size_t q = s.find("password=");
        if (q != std::string::npos) {
            size_t end = s.find('&', q);
            s.replace(q + 9, (end == std::string::npos ? s.size() : end) - q - 9, 1, '*');
        }
        return s;
    }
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
            end = end < s.size() ? end + 1 : s.size();
        } else {
            while (end < s.size() && s[end] != ' ') ++end;
        }
        s.replace(v, end - v, 1, '*');
    }
    return s;
}

}  // namespace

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
    out.password.assign(password.empty() ? inline_password : password);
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
    } else if (ends_with_nocase(database, ".db")) {
        out.kind = ConnectSpec::sqlite;
        out.target.assign(database);
    } else {
        message = "unknown database kind in \"" + out.database +
                  "\" (use sqlite:PATH, a path ending .db, pg:CONNINFO or postgresql://)";
        return kBadConnect;
    }
    if (out.target.empty()) {
        message = "connect string names an empty database";
        return kBadConnect;
    }
    return 0;
}

}  // namespace upi
