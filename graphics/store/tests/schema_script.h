// The statements of the drawing store's schema script, one by one as the database call
// interface takes them (comment lines dropped, the closing semicolons cut).
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> schema_statements(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> out;
    std::string current, line;
    while (std::getline(text, line)) {
        if (line.rfind("--", 0) == 0)
            continue;
        current += line + "\n";
        if (!line.empty() && line.back() == ';') {
            current.erase(current.find_last_of(';'));
            out.push_back(current);
            current.clear();
        }
    }
    return out;
}

#ifdef QUENDAL_TEST_DIR
inline std::vector<std::string> schema_statements()
{
    return schema_statements(std::string(QUENDAL_TEST_DIR) + "/drawing_tables.sql");
}
#endif
