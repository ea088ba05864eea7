// Table descriptions for the compiler's semantic pass, from a connected database: a query of
// all the table's columns is parsed (never executed) and its select list walked.
#include "table_columns.h"

#include <cstring>
#include <string>

int32_t describe_table_columns(upi_logon_area *lda, const char *schema, const char *table, pci_column *out,
                               int32_t capacity)
{
    // A link names the session's own database; a name that is not a plain upper-case word
    // was written in double quotes and is quoted again.
    std::string name = table;
    name = name.substr(0, name.find('@'));
    bool plain = !name.empty();
    for (char c : name)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!plain)
        name = "\"" + name + "\"";
    std::string sql = std::string("SELECT * FROM ") + (schema && *schema ? std::string(schema) + "." : "") + name;
    int cursor = 0;
    if (upiopn(lda, &cursor, 0) != 0)
        return -1;
    int32_t n = -1;
    if (upiosq(lda, cursor, sql.c_str(), -1) == 0) {
        n = 0;
        for (int position = 1; n < capacity; ++position) {
            int size = 0, name_length = 30, display = 0;
            int16_t type = 0, precision = 0, scale = 0, nulls = 0;
            char name[31] = {};
            if (upidsc(lda, cursor, position, &size, &type, name, &name_length, &display, &precision, &scale,
                       &nulls) != 0)
                break;
            pci_column &c = out[n++];
            std::memset(&c, 0, sizeof c);
            // The databases keep an unquoted name in lower case (PostgreSQL folds it, SQLite
            // keeps it as written here); the language sees it in upper case.
            std::string column(name, static_cast<size_t>(name_length < 30 ? name_length : 30));
            bool lower = true;
            for (char ch : column)
                lower = lower && !((ch >= 'A' && ch <= 'Z') || ch == ' ');
            if (lower)
                for (char &ch : column)
                    if (ch >= 'a' && ch <= 'z')
                        ch = static_cast<char>(ch - 'a' + 'A');
            std::memcpy(c.name, column.data(), column.size());
            c.type = type;
            c.length = size;
            c.precision = precision;
            c.scale = scale;
        }
    }
    upicls(lda, cursor);
    return n;
}
