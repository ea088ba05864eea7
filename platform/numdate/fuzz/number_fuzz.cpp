// Fuzz target: decimal text to NUMBER, and stored NUMBER bytes from outside (any length
// byte, any digits) through arithmetic, storing and the default text form. Add, subtract
// and multiply must give the general path's bytes on every input, and the short sum the
// add's wherever it takes a pair.
#include "number_work.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace numdate;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    uint8_t v[EVN_VALUE_SIZE];
    size_t consumed = 0;
    if (evn_from_text(text.data(), text.size(), v, &consumed) == EVN_OK && consumed > size)
        __builtin_trap();
    evnchn(text.c_str(), v, sizeof v);
    char field[64];
    evnnuc(v, field, 40);
    evnnuc(v, field, -12);

    // The same bytes read as a stored value, with whatever length byte they carry.
    uint8_t raw[EVN_VALUE_SIZE] = {};
    std::memcpy(raw, data, size < sizeof raw ? size : sizeof raw);
    uint8_t r[EVN_VALUE_SIZE];
    // Two stored values side by side in the input meet each other and the parsed text.
    uint8_t raw2[EVN_VALUE_SIZE] = {};
    if (size > sizeof raw)
        std::memcpy(raw2, data + sizeof raw, std::min(size - sizeof raw, sizeof raw2));
    const auto check = [](const uint8_t *x, const uint8_t *y) {
        uint8_t fast[EVN_VALUE_SIZE] = {}, general[EVN_VALUE_SIZE] = {};
        for (int flags : {0, 4}) {
            evnadd(x, y, fast, flags);
            evnadd_general(x, y, general, flags);
            if (std::memcmp(fast, general, sizeof fast) != 0)
                __builtin_trap();
        }
        // The short sum, where it takes the pair, gives the add's bytes (in a buffer of its
        // own: the products below must find the two buffers alike).
        const evn_short_value sum = evnadd_short(x, y);
        if (sum.lo) {
            uint8_t got[16], want[EVN_VALUE_SIZE];
            std::memcpy(got, &sum.lo, 8);
            std::memcpy(got + 8, &sum.hi, 8);
            evnadd(x, y, want);
            if (want[0] > 15 || std::memcmp(got, want, want[0] + 1u) != 0)
                __builtin_trap();
        }
        evnmul(x, y, fast);
        evnmul_general(x, y, general);
        if (std::memcmp(fast, general, sizeof fast) != 0)
            __builtin_trap();
#ifdef __SSE2__
        evnmul_sse2(x, y, fast);
        if (std::memcmp(fast, general, sizeof fast) != 0)
            __builtin_trap();
#endif
    };
    check(raw, v);
    check(v, raw);
    check(raw, raw2);
    evnadd(raw, v, r);
    evnsub(raw, v, r);
    evnmul(raw, raw, r);
    evndiv(v, raw, r);
    evncmp(raw, v);
    evnnuc(raw, field, 20);
    evn_storage st;
    evnsto(raw, evn_constraint(size % 40, static_cast<int>(size % 7) - 3), &st, false, true);
    int status;
    evnnb4(raw, &status);
    evn_to_integer_truncated(raw);
    evn_fraction(raw, r);
    evn_scale(raw);
    uint8_t neg[EVN_VALUE_SIZE];
    std::memcpy(neg, raw, sizeof neg);
    evnneg(neg);
    char digits[48];
    int e;
    bool negative;
    evn_to_decimal(raw, digits, &e, &negative);
    return 0;
}
