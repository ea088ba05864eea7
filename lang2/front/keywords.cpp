// The reserved words of second-generation Quarro and their token kinds: one sorted table,
// searched by binary search on the upper-cased word.
#include "front.h"

#include <cstring>

extern "C" {

const char *const pxn_keyword_text[] = {
    "ALL", "AND", "ANY", "AS", "ASC", "BEGIN", "BETWEEN", "BODY",
    "BY", "CASE", "CLOSE", "COMMIT", "CONNECT", "CONSTANT", "CREATE", "CURRENT",
    "CURSOR", "DECLARE", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE",
    "ELSIF", "END", "EXCEPTION", "EXISTS", "EXIT", "FETCH", "FOR", "FROM",
    "FUNCTION", "GOTO", "GROUP", "HAVING", "IF", "IN", "INDEX", "INSERT",
    "INTERSECT", "INTO", "IS", "LIKE", "LOCK", "LOOP", "MINUS", "MOD",
    "NOT", "NULL", "OF", "ON", "OPEN", "OR", "ORDER", "OTHERS",
    "OUT", "PACKAGE", "PRAGMA", "PRIOR", "PROCEDURE", "RAISE", "RANGE", "RECORD",
    "REF", "REPLACE", "RETURN", "REVERSE", "ROLLBACK", "ROWTYPE", "SAVEPOINT", "SELECT",
    "SEQUENCE", "SET", "START", "SUBTYPE", "SYNONYM", "TABLE", "THEN", "TYPE",
    "UNION", "UPDATE", "VALUES", "VIEW", "WHEN", "WHERE", "WHILE", "WITH",
    "WORK",
};
const int32_t pxn_keyword_count = sizeof pxn_keyword_text / sizeof pxn_keyword_text[0];

int32_t pxn_word_kind(const char *word, uint32_t length)
{
    char upper[16];
    if (length == 0 || length >= sizeof upper)
        return PXN_T_IDENTIFIER;
    for (uint32_t i = 0; i < length; ++i) {
        const char c = word[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[length] = '\0';
    int32_t low = 0, high = pxn_keyword_count - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        const int order = std::strcmp(upper, pxn_keyword_text[mid]);
        if (order == 0)
            return PXN_T_KEYWORDS + mid;
        if (order < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return PXN_T_IDENTIFIER;
}

} // extern "C"
