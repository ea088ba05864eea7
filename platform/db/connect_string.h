// The connect string of a logon, "user[/password][@database]", and the database part that
// picks the back end: "sqlite:PATH" or a path ending ".db" for SQLite, "pg:CONNINFO" or a
// "postgresql://" (or "postgres://") URI for PostgreSQL, "ODBC:DSN" or a DSN-less
// "ODBC:KEY=value;..." for an ODBC data source.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace upi {

struct ConnectSpec {
    enum Kind { sqlite, postgres, odbc };
    Kind kind = sqlite;
    std::string user;
    std::string password;
    std::string database;   // the database part as written (no password in it)
    std::string target;     // SQLite path, libpq connection text / URI, ODBC DSN or attributes
};

// One KEY=value of an ODBC connection text ("KEY=value;KEY={value; with braces}}"), with
// where its value stands in the text (begin, end: the braces included).
struct OdbcAttribute {
    std::string key;
    std::string value;
    size_t value_begin = 0;
    size_t value_end = 0;
};
std::vector<OdbcAttribute> odbc_attributes(std::string_view text);

// Parses user text and a separate password (which, when not empty, wins over one in the
// user text). Answers 0, or an error number with a message that never holds the password:
// 12154 malformed or unknown database kind, 1460 longer than the interface takes.
int parse_connect(std::string_view user_text, std::string_view password, ConnectSpec &out,
                  std::string &message);

}  // namespace upi
