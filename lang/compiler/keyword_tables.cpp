// The scanner's word lists: the three keyword tables (sorted by word), the standard reserved
// words that raise a standards flag, and the token lists the parser driver asks about. Every
// identifier is looked up, so the lists are answered by one hash index over all of them that
// ignores letter case (keywords are ASCII; case-insensitive equality folds only A-Z).
#include "lexer_internal.h"

#include <cstring>

namespace {

struct keyword {
    const char *word;
    int32_t code;
};

// Reserved words of the language.
constexpr keyword table1[] = {
    {"all", 280},   {"and", 355},     {"any", 372},  {"at", 282},     {"begin", 283},     {"between", 377},
    {"case", 285},  {"declare", 287}, {"else", 290}, {"end", 292},    {"exception", 293}, {"for", 295},
    {"goto", 298},  {"if", 299},      {"in", 300},   {"is", 301},     {"not", 306},       {"null", 307},
    {"of", 308},    {"or", 356},      {"procedure", 314}, {"select", 321}, {"sql", 437},  {"then", 325},
    {"to", 441},    {"when", 329},    {"with", 331},
};

// Reserved words of the SQL statements.
constexpr keyword table2[] = {
    {"all", 280},        {"alter", 371},     {"and", 355},      {"any", 372},        {"as", 373},
    {"asc", 374},        {"between", 377},   {"by", 378},       {"check", 379},      {"cluster", 381},
    {"clusters", 382},   {"colauth", 384},   {"columns", 385},  {"compress", 386},   {"connect", 451},
    {"crash", 388},      {"create", 389},    {"current", 390},  {"default", 360},    {"delete", 393},
    {"desc", 394},       {"distinct", 395},  {"drop", 396},     {"exclusive", 404},  {"exists", 397},
    {"fetch", 398},      {"for", 295},       {"from", 399},     {"grant", 405},      {"group", 406},
    {"having", 407},     {"identified", 408}, {"if", 299},      {"in", 300},         {"index", 409},
    {"indexes", 410},    {"insert", 412},    {"intersect", 413}, {"into", 411},      {"is", 301},
    {"like", 361},       {"lock", 400},      {"minus", 416},    {"mode", 401},       {"nocompress", 417},
    {"not", 306},        {"nowait", 402},    {"null", 307},     {"of", 308},         {"on", 418},
    {"option", 420},     {"or", 356},        {"order", 421},    {"pctfree", 423},    {"prior", 424},
    {"public", 425},     {"resource", 427},  {"revoke", 428},   {"row", 430},        {"select", 321},
    {"set", 432},        {"share", 403},     {"size", 434},     {"start", 438},      {"tabauth", 443},
    {"table", 367},      {"then", 325},      {"to", 441},       {"union", 444},      {"unique", 445},
    {"update", 327},     {"values", 446},    {"view", 448},     {"views", 449},      {"where", 450},
    {"with", 331},
};

// Keywords that may also stand as names.
constexpr keyword table3[] = {
    {"array", 281},       {"authorization", 375}, {"avg", 376},        {"body", 284},
    {"char_base", 357},   {"close", 380},         {"commit", 461},     {"constant", 286},
    {"count", 387},       {"cursor", 358},        {"database", 359},   {"date_base", 365},
    {"dba", 391},         {"definition", 392},    {"digits", 288},     {"do", 289},
    {"elsif", 291},       {"escape", 366},        {"exit", 294},       {"form", 364},
    {"function", 296},    {"indicator", 456},     {"interface", 370},  {"limited", 302},
    {"loop", 303},        {"max", 414},           {"min", 415},        {"mod", 304},
    {"new", 305},         {"number_base", 362},   {"only", 459},       {"open", 419},
    {"others", 309},      {"out", 310},           {"package", 311},    {"partition", 422},
    {"pragma", 312},      {"private", 313},       {"raise", 315},      {"range", 316},
    {"read", 458},        {"record", 317},        {"release", 426},    {"rem", 318},
    {"renames", 319},     {"return", 320},        {"reverse", 353},    {"rollback", 429},
    {"run", 431},         {"savepoint", 433},     {"schema", 368},     {"separate", 322},
    {"some", 435},        {"space", 436},         {"statement", 369},  {"stddev", 439},
    {"subtype", 323},     {"sum", 440},           {"tables", 442},     {"transaction", 457},
    {"type", 326},        {"use", 328},           {"variance", 447},   {"while", 330},
    {"work", 460},
};

constexpr const char *standard_words[] = {
    "COBOL", "CONTINUE", "DEC",   "DOUBLE",    "EXEC",    "FLOAT",      "FOREIGN",  "FORTRAN",
    "FOUND", "GO",       "INT",   "KEY",       "LANGUAGE", "MODULE",    "NUMERIC",  "PASCAL",
    "PLI",   "PRECISION", "PRIMARY", "PRIVILEGES", "REAL", "REFERENCES", "SECTION", "SMALLINT",
    "SQLCODE", "SQLERR", "USER",  "WHENEVER",
};

const int32_t not_proposed[] = {281, 284, 363, 360, 364, 296, 370, 302, 310, 311, 312, 313,
                                314, 316, 317, 319, 320, 322, 323, 326, 328, 331, 338, 0};

const int32_t unsupported[] = {371, 373, 375, 379, 381, 382, 384, 385, 386, 388, 389, 359, 391,
                               392, 396, 405, 408, 409, 410, 417, 418, 420, 422, 423, 425, 426,
                               427, 428, 431, 368, 434, 436, 369, 443, 442, 448, 449, 0};

constexpr size_t kLongestWord = 13;  // "authorization"
constexpr uint32_t kIndexSlots = 1024;  // a power of two, over five times the words

// A word of up to 16 bytes as two little-endian words, NUL-padded, with A-Z folded to a-z
// eight bytes at a time: a byte is upper-case when its low seven bits reach 'A' but not
// past 'Z' and its top bit is clear, and folding sets its 0x20 bit.
struct word_key {
    uint64_t lo, hi;
};

constexpr uint64_t fold8(uint64_t x)
{
    constexpr uint64_t high = 0x8080808080808080ull, ones = 0x0101010101010101ull;
    uint64_t low7 = x & ~high;
    uint64_t from_a = low7 + ones * (0x80 - 'A');
    uint64_t past_z = low7 + ones * (0x80 - 'Z' - 1);
    return x | ((from_a & ~past_z & ~x & high) >> 2);
}

// The key of the n bytes at `word` (1 to 13), reading 16 bytes there.
[[gnu::always_inline]] inline word_key key_of(const char *word, size_t n)
{
    ph1_short_text t = ph1_load_short(word, n);
    return {fold8(t.lo), n > 8 ? fold8(t.hi) : 0};
}

constexpr uint32_t slot_of(word_key k)
{
    return static_cast<uint32_t>(((k.lo ^ (k.hi * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull) >> 54);
}

struct word_entry {
    word_key key;  // lo 0: free slot
    ph1_word word;
};

// The key of a listed word, at most kLongestWord bytes.
constexpr word_key key_of_listed(const char *word)
{
    uint64_t lo = 0, hi = 0;
    for (size_t n = 0; word[n]; ++n) {
        uint64_t b = static_cast<uint8_t>(word[n]);
        if (n < 8)
            lo |= b << (8 * n);
        else
            hi |= b << (8 * (n - 8));
    }
    return {fold8(lo), fold8(hi)};
}

struct word_index {
    word_entry slots[kIndexSlots] = {};
    // For each first byte's low five bits (a letter's, whatever its case), the lengths of the
    // listed words that start with it: most names are turned away here.
    uint16_t lengths[32] = {};

    constexpr const word_entry *find(word_key k) const
    {
        for (uint32_t i = slot_of(k);; i = (i + 1) % kIndexSlots) {
            const word_entry &e = slots[i];
            if (!e.key.lo)
                return nullptr;
            if (e.key.lo == k.lo && e.key.hi == k.hi)
                return &e;
        }
    }
    // The entry of the n bytes at `word` (reading 16 bytes there), or null.
    const word_entry *lookup(const char *word, size_t n) const
    {
        if (n == 0 || n > kLongestWord || !(lengths[word[0] & 31] >> n & 1))
            return nullptr;
        return find(key_of(word, n));
    }
    constexpr word_entry *enter(const char *word)
    {
        size_t n = 0;
        while (word[n])
            ++n;
        lengths[word[0] & 31] = static_cast<uint16_t>(lengths[word[0] & 31] | 1u << n);
        word_key k = key_of_listed(word);
        uint32_t i = slot_of(k);
        while (slots[i].key.lo && (slots[i].key.lo != k.lo || slots[i].key.hi != k.hi))
            i = (i + 1) % kIndexSlots;
        slots[i].key = k;
        return &slots[i];
    }
    template <size_t N>
    constexpr void enter_table(const keyword (&table)[N], int which)
    {
        for (const keyword &k : table)
            enter(k.word)->word.code[which] = k.code;
    }
};

static_assert(kIndexSlots == 1u << 10, "slot_of gives 10 bits");

// Built while compiling: nothing to set up at run time.
constexpr word_index make_words()
{
    word_index x;
    x.enter_table(table1, 0);
    x.enter_table(table2, 1);
    x.enter_table(table3, 2);
    for (const char *w : standard_words)
        x.enter(w)->word.standard = w;
    return x;
}

constexpr word_index words = make_words();

bool in_list(const int32_t *list, int32_t code)
{
    for (; *list; ++list)
        if (*list == code)
            return true;
    return false;
}

} // namespace

const ph1_word *ph1_find_word(const char *word, size_t length)
{
    const word_entry *e = words.lookup(word, length);
    return e ? &e->word : nullptr;
}

int32_t ph1_is_keyword(const char *word)
{
    size_t n = word ? std::strlen(word) : 0;
    if (n == 0 || n > kLongestWord)
        return 0;
    char padded[16] = {};
    std::memcpy(padded, word, n);
    const word_entry *e = words.lookup(padded, n);
    return e && (e->word.code[0] || e->word.code[1] || e->word.code[2]) ? 1 : 0;
}

int32_t ph1_may_be_name(int32_t code)
{
    for (const keyword &k : table3)
        if (k.code == code)
            return 1;
    return 0;
}

int32_t ph1_not_proposed(int32_t code) { return in_list(not_proposed, code) ? 1 : 0; }

int32_t ph1_unsupported_word(int32_t code) { return in_list(unsupported, code) ? 1 : 0; }
