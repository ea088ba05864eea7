// STANDARD's and PLITBLM's routine vectors: the C handlers of their functions in the order of their interface
// numbers, as a host registers them for the unit STANDARD of SYS (psiscp, kind 1), with the
// value kinds of their arguments and results by which the code generator calls them (ICAL).
#include "builtins.h"

#include <array>
#include <vector>

namespace {

// By interface number - 1. Argument slots and results: 'c' character, 'i' integer, 'n' number,
// 'd' date.
const pes_standard_routine routines[] = {
    {"UPPER", pesupp, "c", 'c', nullptr},       {"LOWER", peslow, "c", 'c', nullptr},       {"INITCAP", pesicp, "c", 'c', nullptr},
    {"LENGTH", peslen, "c", 'i', nullptr},      {"SUBSTR", pessub, "cii", 'c', nullptr},    {"INSTR", pesist, "ccii", 'i', nullptr},
    {"LPAD", peslpd, "cic", 'c', nullptr},      {"RPAD", pesrpd, "cic", 'c', nullptr},      {"LTRIM", pesltr, "cc", 'c', nullptr},
    {"RTRIM", pesrtr, "cc", 'c', nullptr},      {"TRANSLATE", pesxlt, "cccc", 'c', "0012"}, {"ASCII", pesasc, "c", 'i', nullptr},
    {"CEIL", pescei, "n", 'n', nullptr},        {"FLOOR", pesflo, "n", 'n', nullptr},       {"TRUNC", pestru, "ni", 'n', nullptr},
    {"ROUND", pesrnd, "ni", 'n', nullptr},      {"POWER", pespow, "nn", 'n', nullptr},      {"SIGN", pessgn, "n", 'i', nullptr},
    {"SQRT", pessqt, "n", 'n', nullptr},        {"BITAND", pesbtd, "ii", 'i', nullptr},     {"TO_CHAR", pesn2c, "nc", 'c', nullptr},
    {"TO_NUMBER", pesc2n, "cc", 'n', nullptr}, {"TO_DATE", pesc2d, "cc", 'd', nullptr},
    {"SYSDATE", pessdt, "", 'd', nullptr},
    // LIKE's result is a BOOLEAN's integer cell; with an escape character it is a routine of its own.
    {"LIKE", peslik, "cc", 'i', nullptr},       {"LIKE ESCAPE", pesli2, "ccc", 'i', nullptr},
    {"COSH", pescsh, "n", 'n', nullptr},        {"SINH", pessnh, "n", 'n', nullptr},        {"TANH", pestnh, "n", 'n', nullptr},
    {"ACOS", pesacos, "n", 'n', nullptr},       {"ASIN", pesasin, "n", 'n', nullptr},       {"ATAN", pesatan, "n", 'n', nullptr},
    {"ATAN2", pesatn2, "nn", 'n', nullptr},     {"LENGTHB", pesxln, "c", 'i', nullptr},     {"SUBSTRB", pesxsu, "cii", 'c', nullptr},
    {"INSTRB", pesxis, "ccii", 'i', nullptr},   {"NLS_UPPER", pesxup, "cc", 'c', nullptr},  {"NLS_LOWER", pesxlo, "cc", 'c', nullptr},
    {"NLS_INITCAP", pesxcp, "cc", 'c', nullptr}, {"TO_SINGLE_BYTE", pesxsi, "c", 'c', nullptr},
    {"TO_MULTI_BYTE", pesxmu, "c", 'c', nullptr},
    {"CHR", peschr, "i", 'c', nullptr},         {"EXP", pesexp, "n", 'n', nullptr},         {"LN", pesln, "n", 'n', nullptr},
    {"LOG", peslog, "nn", 'n', nullptr},        {"COS", pescos, "n", 'n', nullptr},         {"SIN", pessin, "n", 'n', nullptr},
    {"TAN", pestan, "n", 'n', nullptr},
    {"NOT_LIKE", pesnlk, "cc", 'i', nullptr},
    {"REPLACE", pesrep, "ccc", 'c', nullptr},
};
constexpr uint16_t count = sizeof routines / sizeof routines[0];

struct vector_t {
    void *at[count + 1];
    vector_t()
    {
        for (uint16_t i = 0; i < count; ++i)
            at[i] = reinterpret_cast<void *>(routines[i].routine);
        at[count] = nullptr;
    }
};
const vector_t vector;

// PLITBLM's methods, numbered by their interface pragmas.
void *const table_methods[] = {reinterpret_cast<void *>(petico), reinterpret_cast<void *>(petifi),
                               reinterpret_cast<void *>(petili), reinterpret_cast<void *>(petiex),
                               reinterpret_cast<void *>(petipr), reinterpret_cast<void *>(petinx),
                               reinterpret_cast<void *>(petid1), reinterpret_cast<void *>(petid2),
                               reinterpret_cast<void *>(petid3), nullptr};

} // namespace

extern "C" {

const pes_standard_routine *pes_standard_routine_named(const char *name, uint16_t *number)
{
    if (!name)
        return nullptr;
    // The code generator asks for every call of STANDARD it meets: only the routines whose
    // names begin as this one can (its first byte, or the byte of which it is the lower case)
    // are compared, in table order, so the first that matches is the one a scan finds.
    static const auto by_first = [] {
        std::array<std::vector<uint16_t>, 256> out;
        for (uint16_t i = 0; i < count; ++i) {
            const auto c = static_cast<unsigned char>(routines[i].name[0]);
            out[c].push_back(i);
            if (c + ('a' - 'A') < 256)
                out[c + ('a' - 'A')].push_back(i);
        }
        return out;
    }();
    for (const uint16_t i : by_first[static_cast<unsigned char>(name[0])]) {
        const char *a = routines[i].name, *b = name;
        while (*a && (*b == *a || *b == *a + ('a' - 'A')))
            ++a, ++b;
        if (!*a && !*b) {
            if (number)
                *number = static_cast<uint16_t>(i + 1);
            return &routines[i];
        }
    }
    return nullptr;
}

void **pes_standard_vector(void)
{
    return const_cast<void **>(vector.at);
}

void **pet_plitblm_vector(void)
{
    return const_cast<void **>(table_methods);
}

}
