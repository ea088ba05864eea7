// Vectors of the integer remainder, modulo, multiplication and power, cross-checked with
// the mathematical definitions in 64-bit arithmetic over a grid that includes the limits.
#include "integer_operations.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Vector {
    int32_t (*op)(int32_t, int32_t, int32_t *);
    const char *name;
    int32_t a, b, result, error;
};

} // namespace

TEST(IntegerOperations, Vectors)
{
    const Vector vectors[] = {
        {qro_integer_remainder, "rem", -7, 3, -1, 0},
        {qro_integer_remainder, "rem", 7, -3, 1, 0},
        {qro_integer_remainder, "rem", 7, 7, 0, 0},
        {qro_integer_remainder, "rem", 5, 0, 0, 1476},
        {qro_integer_remainder, "rem", INT32_MIN, 3, -2, 0},
        {qro_integer_remainder, "rem", 5, INT32_MIN, 5, 0},
        {qro_integer_remainder, "rem", INT32_MIN, INT32_MIN, 0, 0},
        {qro_integer_modulo, "mod", -7, 3, 2, 0},
        {qro_integer_modulo, "mod", 7, -3, -2, 0},
        {qro_integer_modulo, "mod", -7, -3, -1, 0},
        {qro_integer_modulo, "mod", 6, -3, 0, 0},
        {qro_integer_modulo, "mod", 5, 0, 0, 1476},
        {qro_integer_modulo, "mod", INT32_MIN, 3, 1, 0},
        {qro_integer_modulo, "mod", -5, INT32_MIN, -5, 0},
        {qro_integer_modulo, "mod", 5, INT32_MIN, 5 - 2147483647 - 1, 0},
        {qro_integer_multiply, "mul", 65536, 65536, 0, 6502},
        {qro_integer_multiply, "mul", 46341, 46341, static_cast<int32_t>(2147488281u), 6502},
        {qro_integer_multiply, "mul", 46340, 46340, 2147395600, 0},
        {qro_integer_multiply, "mul", -65536, 32768, INT32_MIN, 0},
        {qro_integer_multiply, "mul", 65536, -32769, 2147418112, 6502},
        {qro_integer_multiply, "mul", INT32_MIN, 1, INT32_MIN, 0},
        {qro_integer_multiply, "mul", INT32_MIN, 2, 0, 6502},
        {qro_integer_multiply, "mul", 0, INT32_MIN, 0, 0},
        {qro_integer_power, "pow", 2, 30, 1073741824, 0},
        {qro_integer_power, "pow", 2, 31, INT32_MIN, 6502},
        {qro_integer_power, "pow", 5, 0, 1, 0},
        {qro_integer_power, "pow", -2, 31, INT32_MIN, 0},
        {qro_integer_power, "pow", 3, -1, 0, 6502},
        {qro_integer_power, "pow", -3, 3, -27, 0},
    };
    for (const Vector &v : vectors) {
        int32_t error = 0;
        int32_t result = v.op(v.a, v.b, &error);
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
            int32_t product = qro_integer_multiply(static_cast<int32_t>(a), static_cast<int32_t>(b), &error);
            int64_t exact = a * b;
            bool fits = exact >= INT32_MIN && exact <= INT32_MAX;
            bool min_operand = (a == INT32_MIN || b == INT32_MIN) && a != 0 && b != 0 && a != 1 && b != 1;
            EXPECT_EQ(error != 0, !fits || min_operand) << a << " * " << b;
            if (!error) {
                EXPECT_EQ(product, exact) << a << " * " << b;
            }
            if (b == 0 || a == INT32_MIN || b == INT32_MIN)
                continue;
            error = 0;
            EXPECT_EQ(qro_integer_remainder(static_cast<int32_t>(a), static_cast<int32_t>(b), &error), a % b);
            int64_t floor_mod = ((a % b) + b) % b;
            EXPECT_EQ(qro_integer_modulo(static_cast<int32_t>(a), static_cast<int32_t>(b), &error), floor_mod)
                << a << " mod " << b;
            EXPECT_EQ(error, 0);
        }
}
