// The formatter's own tables: the statements of trace_tables.sql run through the call
// interface, which maps their types for SQLite and PostgreSQL. A SQLite file that does not
// exist yet is made.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "db.h"
#include "epcfc.h"

extern "C" int32_t epcfc_create_tables(const char *connect, const char *password, const char *sql_path,
                                       char *message, int32_t size)
{
    std::ifstream in(sql_path ? sql_path : "");
    if (!in) {
        std::snprintf(message, size_t(size), "cannot read %s", sql_path ? sql_path : "");
        return -1;
    }
    std::stringstream all;
    all << in.rdbuf();
    std::string script;
    for (std::string line; std::getline(all, line);)
        if (line.rfind("--", 0) != 0)
            script += line + "\n";
    upi_logon_area lda = {};
    int rc = upilon(&lda, connect, -1, password, -1, 0);
    int cursor = 0;
    if (rc == 0)
        rc = upiopn(&lda, &cursor, 0);
    for (size_t at = 0; rc == 0 && at < script.size();) {
        size_t end = script.find(';', at);
        if (end == std::string::npos)
            end = script.size();
        const std::string statement = script.substr(at, end - at);
        at = end + 1;
        if (statement.find_first_not_of(" \n\t") == std::string::npos)
            continue;
        rc = upiosq(&lda, cursor, statement.c_str(), -1, 2, 0);
        if (rc == 0)
            rc = upiexe(&lda, cursor);
    }
    if (rc == 0)
        rc = upicom(&lda);
    if (rc != 0 && message && size > 0)
        upigem(&lda, message, size);
    if (upilgn(&lda)) {
        upicls(&lda, cursor);
        upilof(&lda);
    }
    return rc;
}
