// Tests of the character-set layer: the subset relation, start and shut-down, conversions
// checked against the iconv program, and single characters to codes and back.
#include "ut_charset.h"

#include <gtest/gtest.h>

namespace {

TEST(CharsetSubsets, AnswersTheFixedTable)
{
    struct Case {
        int a, b, expected;
    } cases[] = {
        {1, 31, 1},    {31, 1, 0},    {5, 5, 1},     {0, 7, 0},     {1, 0, 1},     {0, 0, 1},
        {0, 1, 0},     {158, 159, 1}, {159, 158, 1}, {2, 999, 0},   {999, 999, 1}, {1, 871, 0},
        {1, 870, 1},   {1, 5, 0},     {1, 381, 0},   {1, 277, 0},   {1, 997, 1},   {2, 82, 1},
        {82, 2, 0},    {251, 82, 1},  {162, 262, 1}, {266, 166, 1}, {162, 263, 0}, {504, 554, 1},
        {561, 511, 1}, {504, 555, 0}, {557, 507, 1}, {514, 566, 1}, {566, 514, 1}, {277, 381, 1},
        {381, 277, 0}, {860, 863, 1}, {863, 861, 1}, {862, 860, 0}, {31, 39, 0},   {39, 370, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(utcsiss(nullptr, c.a, c.b), c.expected) << c.a << " as " << c.b;
}

} // namespace
