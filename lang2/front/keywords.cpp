// The reserved words of second-generation Quarro and their token kinds: one sorted table (the
// kinds follow its order), and an open-addressed index over it by length and letters, so that
// a name costs one or two probes and a compare instead of a search of strings.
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

} // extern "C"

namespace {

constexpr uint32_t kLongestWord = 15;
constexpr uint32_t kIndexSlots = 512;  // a power of two, over five times the words

// Words up to kLongestWord bytes, upper case; the hash needs the first and last byte only.
uint32_t word_hash(const char *upper, uint32_t length)
{
    const auto first = static_cast<unsigned char>(upper[0]), last = static_cast<unsigned char>(upper[length - 1]);
    return (first * 37u + last * 11u + length * 101u) & (kIndexSlots - 1);
}

struct word_index {
    int16_t slot[kIndexSlots];  // the word's index in pxn_keyword_text, -1 for an empty slot
    uint8_t length[kIndexSlots];

    word_index()
    {
        std::memset(slot, -1, sizeof slot);
        std::memset(length, 0, sizeof length);
        for (int32_t i = 0; i < pxn_keyword_count; ++i) {
            const auto n = static_cast<uint32_t>(std::strlen(pxn_keyword_text[i]));
            uint32_t h = word_hash(pxn_keyword_text[i], n);
            while (slot[h] >= 0)
                h = (h + 1) & (kIndexSlots - 1);
            slot[h] = static_cast<int16_t>(i);
            length[h] = static_cast<uint8_t>(n);
        }
    }
};

} // namespace

extern "C" {

int32_t pxn_word_kind(const char *word, uint32_t length)
{
    char upper[kLongestWord + 1];
    if (length == 0 || length > kLongestWord)
        return PXN_T_IDENTIFIER;
    for (uint32_t i = 0; i < length; ++i) {
        const char c = word[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    static const word_index index;
    for (uint32_t h = word_hash(upper, length);; h = (h + 1) & (kIndexSlots - 1)) {
        const int16_t at = index.slot[h];
        if (at < 0)
            return PXN_T_IDENTIFIER;
        if (index.length[h] == length && std::memcmp(upper, pxn_keyword_text[at], length) == 0)
            return PXN_T_KEYWORDS + at;
    }
}

} // extern "C"
