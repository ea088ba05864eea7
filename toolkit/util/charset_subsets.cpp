// The subset relation between character sets: which sets' text can be used as another
// set without conversion. It is a fixed table (sorted id list and a bit matrix), built on
// first use from the related pairs below; the string module, the quark table and the
// toolkit ask it through utcsiss.
#include "ut_charset.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <initializer_list>

namespace {

constexpr std::array<int, 154> kIds = {
    1,   2,   3,   4,   5,   6,   8,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,
    23,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  50,  61,  62,  69,  70,  72,  81,
    82,  90,  91,  92,  94,  95,  113, 114, 150, 152, 153, 154, 155, 156, 158, 159, 160, 161, 162, 163,
    164, 165, 166, 170, 171, 172, 173, 174, 175, 176, 180, 181, 182, 183, 184, 185, 186, 187, 188, 190,
    201, 202, 203, 204, 205, 206, 207, 210, 211, 221, 222, 223, 224, 225, 231, 235, 239, 241, 251, 261,
    262, 263, 264, 265, 266, 277, 278, 279, 351, 352, 353, 354, 368, 370, 380, 381, 382, 383, 384, 390,
    401, 500, 504, 505, 506, 507, 508, 509, 511, 512, 514, 554, 555, 556, 557, 558, 559, 560, 561, 563,
    565, 566, 829, 830, 832, 840, 850, 860, 861, 862, 863, 865, 870, 997,
};

// -1 for an id that is not in the list.
constexpr int row_of(int id)
{
    const auto *it = std::lower_bound(kIds.begin(), kIds.end(), id);
    return (it != kIds.end() && *it == id) ? static_cast<int>(it - kIds.begin()) : -1;
}

// US7ASCII is a subset of every set except the EBCDIC sets and the few others that put
// the ASCII characters at other codes.
constexpr std::array<int, 33> kNotAsciiSupersets = {
    5,   6,   8,   42,  70,  72,  90,  91,  92,  94,  95,  180, 181, 182, 183, 184, 185,
    186, 187, 188, 210, 211, 221, 222, 223, 224, 225, 231, 235, 239, 277, 278, 381,
};

constexpr bool sorted_and_full()
{
    for (size_t i = 1; i < kIds.size(); ++i)
        if (kIds[i - 1] >= kIds[i])
            return false;
    return kIds.front() == 1;
}
static_assert(sorted_and_full(), "the id list must hold 154 ascending ids");

struct Pair {
    int row;
    std::initializer_list<int> columns;
};

struct Matrix {
    std::array<std::bitset<kIds.size()>, kIds.size()> bits{};

    void relate(int a, int b) { bits[row_of(a)].set(row_of(b)); }
};

Matrix build()
{
    Matrix m;
    for (int id : kIds) {
        m.relate(id, id);
        if (std::find(kNotAsciiSupersets.begin(), kNotAsciiSupersets.end(), id) == kNotAsciiSupersets.end())
            m.relate(1, id);
    }
    const Pair pairs[] = {
        {2, {82, 251}},
        {36, {61, 500}},
        {39, {370}},
        {61, {500}},
        {92, {187}},
        {158, {159}},
        {159, {158}},
        {187, {92}},
        {251, {2, 82}},
        {277, {184, 210, 381}},
        {351, {352}},
        {352, {351}},
        {353, {354}},
        {354, {353}},
        {370, {39}},
        {380, {382}},
        {507, {4, 10, 61, 156, 384, 390, 500, 511, 557, 561}},
        {514, {36, 61, 500, 565, 566}},
        {557, {4, 10, 61, 156, 384, 390, 500, 507, 511, 561}},
        {565, {36, 61, 500, 514, 566}},
        {566, {36, 61, 500, 514, 565}},
        {860, {861, 863}},
        {861, {860, 863}},
        {863, {860, 861}},
    };
    for (const Pair &p : pairs)
        for (int c : p.columns)
            m.relate(p.row, c);
    // Sets that come in pairs related both ways, column by column.
    const int mac_plain[] = {162, 163, 164, 165, 166}, mac_shifted[] = {262, 263, 264, 265, 266};
    const int arabic_t[] = {504, 505, 506, 508, 509, 511}, arabic[] = {554, 555, 556, 558, 559, 561};
    for (int i = 0; i < 5; ++i) {
        m.relate(mac_plain[i], mac_shifted[i]);
        m.relate(mac_shifted[i], mac_plain[i]);
    }
    for (int i = 0; i < 6; ++i) {
        m.relate(arabic_t[i], arabic[i]);
        m.relate(arabic[i], arabic_t[i]);
    }
    return m;
}

} // namespace

extern "C" int utcsiss(ut_context *, int a, int b)
{
    if (a == b)
        return 1;
    if (a == 0 || b == 0)
        return a == 1 ? 1 : 0;
    static const Matrix matrix = build();
    const int row = row_of(a), column = row_of(b);
    if (row < 0 || column < 0)
        return 0;
    return matrix.bits[row].test(column) ? 1 : 0;
}
