// Vectors of the integer remainder, modulo, multiplication and power, cross-checked with
// the mathematical definitions in 64-bit arithmetic over a grid that includes the limits.
#include "integer_operations.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The operations find their values in words 1 and 3, each behind a zero word, and have to manage
// without an execution record.
int32_t call(int32_t (*op)(execution_record *, const int32_t *, int32_t *), int32_t a, int32_t b, int32_t *error)
{
    const int32_t operands[4] = {0, a, 0, b};
    return op(nullptr, operands, error);
}

// The result is compared even when an error is expected, so the value left behind by an overflow
// is fixed as well.
struct Vector {
    int32_t (*op)(execution_record *, const int32_t *, int32_t *);
    const char *name;
    int32_t a, b, result, error;
};

} // namespace

TEST(IntegerOperations, Vectors)
{
    // The remainder takes the sign of the dividend and the modulo that of the divisor: -7 and 3
    // give -1 and 2. An overflowing product keeps its low 32 bits next to 6502, as 65536 * 65536
    // leaves 0. A negative exponent gives 0 and 6502, while -2 to the 31st fits exactly and is no
    // error.
    const Vector vectors[] = {
        {evirem, "rem", -7, 3, -1, 0},
        {evirem, "rem", 7, -3, 1, 0},
        {evirem, "rem", 7, 7, 0, 0},
        {evirem, "rem", 5, 0, 0, 1476},
        {evirem, "rem", INT32_MIN, 3, -2, 0},
        {evirem, "rem", 5, INT32_MIN, 5, 0},
        {evirem, "rem", INT32_MIN, INT32_MIN, 0, 0},
        {evimod, "mod", -7, 3, 2, 0},
        {evimod, "mod", 7, -3, -2, 0},
        {evimod, "mod", -7, -3, -1, 0},
        {evimod, "mod", 6, -3, 0, 0},
        {evimod, "mod", 5, 0, 0, 1476},
        {evimod, "mod", INT32_MIN, 3, 1, 0},
        {evimod, "mod", -5, INT32_MIN, -5, 0},
        {evimod, "mod", 5, INT32_MIN, 5 - 2147483647 - 1, 0},
        {evimul, "mul", 65536, 65536, 0, 6502},
        {evimul, "mul", 46341, 46341, static_cast<int32_t>(2147488281u), 6502},
        {evimul, "mul", 46340, 46340, 2147395600, 0},
        {evimul, "mul", -65536, 32768, INT32_MIN, 0},
        {evimul, "mul", 65536, -32769, 2147418112, 6502},
        {evimul, "mul", INT32_MIN, 1, INT32_MIN, 0},
        {evimul, "mul", INT32_MIN, 2, 0, 6502},
        {evimul, "mul", 0, INT32_MIN, 0, 0},
        {evipow, "pow", 2, 30, 1073741824, 0},
        {evipow, "pow", 2, 31, INT32_MIN, 6502},
        {evipow, "pow", 5, 0, 1, 0},
        {evipow, "pow", -2, 31, INT32_MIN, 0},
        {evipow, "pow", 3, -1, 0, 6502},
        {evipow, "pow", -3, 3, -27, 0},
    };
    for (const Vector &v : vectors) {
        int32_t error = 0;
        int32_t result = call(v.op, v.a, v.b, &error);
        EXPECT_EQ(result, v.result) << v.name << "(" << v.a << ", " << v.b << ")";
        EXPECT_EQ(error, v.error) << v.name << "(" << v.a << ", " << v.b << ")";
    }
}

TEST(IntegerOperations, AgreeWithExactArithmeticOverAGrid)
{
    const int64_t values[] = {INT32_MIN, INT32_MIN + 1, -65537, -46341, -7, -3, -1, 0, 1, 2, 3, 7,
                              46340, 46341, 65536, INT32_MAX - 1, INT32_MAX};
    for (int64_t a : values)
        for (int64_t b : values) {
            int32_t error = 0;
            int32_t product = call(evimul, static_cast<int32_t>(a), static_cast<int32_t>(b), &error);
            // 64-bit operands keep this exact: the largest product is 2 to the 62nd.
            int64_t exact = a * b;
            bool fits = exact >= INT32_MIN && exact <= INT32_MAX;
            // INT32_MIN has a product in range only with 0 and 1; with -1 it is already
            // 2147483648, one past the limit.
            bool min_operand = (a == INT32_MIN || b == INT32_MIN) && a != 0 && b != 0 && a != 1 && b != 1;
            EXPECT_EQ(error != 0, !fits || min_operand) << a << " * " << b;
            if (!error) {
                EXPECT_EQ(product, exact) << a << " * " << b;
            }
            // A zero divisor would make a % b below undefined; it and INT32_MIN have vectors of
            // their own.
            if (b == 0 || a == INT32_MIN || b == INT32_MIN)
                continue;
            // The multiplication may have left 6502 here.
            error = 0;
            EXPECT_EQ(call(evirem, static_cast<int32_t>(a), static_cast<int32_t>(b), &error), a % b);
            // C++ truncates toward zero, so the divisor is added and the sum reduced again: -7 and
            // 3 give -1 + 3 = 2, 7 and -3 give 1 - 3 = -2.
            int64_t floor_mod = ((a % b) + b) % b;
            EXPECT_EQ(call(evimod, static_cast<int32_t>(a), static_cast<int32_t>(b), &error), floor_mod)
                << a << " mod " << b;
            EXPECT_EQ(error, 0);
        }
}
