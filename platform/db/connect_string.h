// The connect string of a logon, "user[/password][@database]", and the database part that
// picks the back end: "sqlite:PATH" or a path ending ".db" for SQLite, "pg:CONNINFO" or a
// "postgresql://" (or "postgres://") URI for PostgreSQL.
#pragma once

#include <string>
#include <string_view>

namespace upi {

struct ConnectSpec {
    enum Kind { sqlite, postgres };
    Kind kind = sqlite;
    std::string user;
    std::string password;
    std::string database;   // the database part as written (no password in it)
    std::string target;     // SQLite path, or libpq connection text / URI
};

// Parses user text and a separate password (which, when not empty, wins over one in the
// user text). Answers 0, or an error number with a message that never holds the password:
// 12154 malformed or unknown database kind, 1460 longer than the interface takes.
int parse_connect(std::string_view user_text, std::string_view password, ConnectSpec &out,
                  std::string &message);

}  // namespace upi
