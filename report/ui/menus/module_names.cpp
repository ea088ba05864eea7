// The name the user types into the database module dialog: the module's name, optionally
// followed by ":" and the kind it is ("REPORT", "QUERY", "LIB"). What the dialog checks before
// it hands the name to the operation.
#include <cctype>
#include <cstring>
#include <string>

#include "ymbmenu.h"

int32_t dlg_db_module_split_name(const char *text, char *name, size_t size, int32_t *mask)
{
    if (!name || size == 0 || !mask)
        return 508;
    name[0] = '\0';
    *mask = 14;
    std::string typed = text ? text : "";
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!typed.empty() && blank(typed.back()))
        typed.pop_back();
    size_t start = 0;
    while (start < typed.size() && blank(typed[start]))
        ++start;
    typed.erase(0, start);
    const size_t colon = typed.find(':');
    const std::string base = typed.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string kind = typed.substr(colon + 1);
        if (kind == "REPORT")
            *mask = 2;
        else if (kind == "QUERY")
            *mask = 4;
        else if (kind == "LIB")
            *mask = 8;
        else
            return 531;
    }
    if (base.empty() || base.size() >= size)
        return 508;
    std::memcpy(name, base.c_str(), base.size() + 1);
    return 0;
}
