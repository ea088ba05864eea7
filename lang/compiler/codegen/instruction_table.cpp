// The code generator's instruction table: for every opcode the generator writes, its stack
// effect in words, and for the opcodes that address one object (and the ten composite
// operations 256 to 265) how the object's value or slot is reached. Computed by rule, so it
// holds no storage beyond the composite rows.
//
// A row has ten fields: 0 base opcode, 1 operands, 2 operands that are addresses, 3 to 5 the
// first access slot (mode, access opcode, width code), 6 to 8 the second, 9 the stack effect
// (32767: variable, the writer corrects the depth). Mode 513 means no access, 1 the value,
// 2 the indicator, 3 and 4 the slot.
#include "codegen_internal.h"

#include <climits>

namespace {

constexpr int32_t kNone = 513;
constexpr int32_t kUnlisted = INT32_MIN;

struct row {
    int32_t f[10];
};

// The composite operations: width groups whose field 0 is the base opcode.
constexpr row kComposite[10] = {
    {{0, 1, 1, 1, 256, 19, 2, 2, 2, 1}},     {{6, 1, 1, 2, 8, 2, 1, 257, 19, -1}},
    {{11, 2, 1, 1, 256, 19, 2, 258, 2, -1}}, {{14, 2, 1, 1, 256, 19, 2, 259, 2, -1}},
    {{17, 2, 1, 1, 256, 19, 2, 260, 2, -1}}, {{20, 2, 1, 1, 256, 19, 2, 261, 2, -1}},
    {{23, 2, 1, 1, 256, 19, 2, 262, 2, -1}}, {{26, 1, 1, 1, 256, 19, 2, 263, 2, -1}},
    {{29, 1, 1, kNone, kNone, kNone, 2, 264, 2, 0}}, {{32, 1, 1, kNone, kNone, kNone, 2, 265, 2, 0}},
};

bool in_range(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// Rows that are not instructions the generator writes.
bool missing(int32_t r)
{
    return in_range(r, 36, 40) || r == 45 || r == 48 || r == 49 || r == 54 || in_range(r, 57, 59) ||
           in_range(r, 63, 69) || r == 78 || r == 79 || in_range(r, 92, 94) || in_range(r, 113, 119) || r == 128 ||
           in_range(r, 130, 133) || r == 146 || r == 147 || in_range(r, 166, 169) || in_range(r, 174, 179) ||
           r == 200 || r == 201 || in_range(r, 209, 219) || r == 223 || r == 231 || r == 232 || r == 239;
}

int32_t effect(int32_t r)
{
    if (r == 101)
        return -6;
    // 220 compares two integers, each a value word and an indicator word, and drops both.
    if (r == 107 || r == 220)
        return -4;
    if (r == 99 || r == 105 || r == 150 || r == 151 || r == 154)
        return -3;
    if (in_range(r, 74, 76) || in_range(r, 80, 83) || in_range(r, 86, 88) || r == 90 || r == 109 ||
        in_range(r, 121, 125) || r == 190 || r == 221 || r == 222)
        return -2;
    if (r == 89 || in_range(r, 95, 98) || in_range(r, 102, 104) || r == 106 || r == 111 || r == 112 || r == 127 ||
        r == 129 || r == 148 || r == 149 || r == 153 || in_range(r, 155, 158) || r == 170 || r == 173 || r == 180 ||
        r == 192 || r == 193)
        return -1;
    if (r == 72 || r == 73 || r == 77 || r == 84 || r == 85 || r == 100 || r == 110 || r == 120 ||
        in_range(r, 134, 144) || r == 163 || r == 172 || in_range(r, 181, 183) || r == 189 || r == 191 ||
        in_range(r, 194, 199) || in_range(r, 225, 230) || in_range(r, 233, 238) || in_range(r, 240, 255))
        return 0;
    if (r == 71 || r == 108 || r == 126 || r == 152 || in_range(r, 159, 162) || r == 171 || r == 184 || r == 187)
        return 1;
    if (r == 70 || r == 188 || r == 203 || in_range(r, 205, 208) || r == 224)
        return 2;
    if (r == 204)
        return 3;
    if (r == 145)
        return 7;
    if (r == 91 || r == 164 || r == 165 || r == 185 || r == 186)
        return 32767;
    return kUnlisted;
}

// The rows that address one object.
bool full_row(int32_t r, row &out)
{
    auto set = [&](std::initializer_list<int32_t> v) {
        int32_t i = 0;
        for (int32_t x : v)
            out.f[i++] = x;
    };
    if (r == 0) {
        set({0, 1, 1, kNone, kNone, kNone, 2, 0, 3, 1});
    } else if (in_range(r, 1, 5)) {
        static constexpr int32_t third[6] = {0, 1, 2, 3, 1, 2};
        set({r, 1, 1, 1, r, third[r], 2, 2, 2, 1});
    } else if (r == 6) {
        set({6, 1, 1, kNone, kNone, kNone, 1, 6, 3, -1});
    } else if (in_range(r, 7, 11)) {
        static constexpr int32_t width[12] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1, 2};
        set({r, 1, 1, 2, 8, 2, 1, r, width[r], -1});
    } else if (in_range(r, 12, 26)) {
        int32_t width = (r - 12) % 3 + 1;
        set({r, 2, 1, 1, width, width, 2, r, 2, -1});
    } else if (in_range(r, 27, 29)) {
        int32_t width = r - 26;
        set({r, 1, 1, 1, width, width, 2, r, 2, -1});
    } else if (in_range(r, 30, 35)) {
        set({r, 1, 1, kNone, kNone, kNone, 2, r, 2, 0});
    } else if (r == 41 || r == 43 || r == 47) {
        set({r, 1, 1, kNone, kNone, kNone, 3, r, 8, 2});
    } else if (r == 42 || r == 44 || r == 51) {
        set({r, 1, 1, kNone, kNone, kNone, 3, r, 7, 2});
    } else if (r == 46) {
        set({46, 1, 1, kNone, kNone, kNone, 1, 46, 19, 1});
    } else if (r == 50 || r == 60) {
        set({r, 1, 1, kNone, kNone, kNone, 4, r, 19, 32767});
    } else if (r == 52) {
        set({52, 1, 1, kNone, kNone, kNone, 3, 52, 7, 1});
    } else if (r == 53) {
        set({53, 1, 1, kNone, kNone, kNone, 3, 53, 8, 1});
    } else if (r == 55 || r == 62) {
        set({r, 1, 1, kNone, kNone, kNone, 3, r, 8, -1});
    } else if (r == 56 || r == 61) {
        set({r, 1, 1, kNone, kNone, kNone, 3, r, 7, -1});
    } else {
        return false;
    }
    return true;
}

}  // namespace

int32_t cogitb(runtime_session *s, int32_t r, int32_t field)
{
    if (field < 0 || field > 9)
        pppjmp(s, 32001);
    if (r > 265 || r < 0)
        pppjmp(s, 32002);
    if (r >= 256)
        return kComposite[r - 256].f[field];
    if (missing(r))
        pppjmp(s, 32003);
    row full{};
    if (full_row(r, full))
        return full.f[field];
    // Opcode 202 (a host bind variable read at declaration) is not an instruction of the
    // interpreter, which reads bind variables through its interface routines; like every
    // other opcode without a row, it ends the generation here.
    int32_t e = effect(r);
    if (field != 9 || e == kUnlisted)
        pppjmp(s, 32003);
    return e;
}
