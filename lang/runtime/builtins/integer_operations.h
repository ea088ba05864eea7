// The integer arithmetic of QRO_INTEGER operands: remainder, modulo, multiplication with
// its overflow rules, and power. Each takes the execution record, the operand pair (an
// indicator word and a 32-bit value for each operand, the interpreter having turned a NULL
// operand into a NULL result already) and an error word, which gets 1476 (zero divide) or
// 6502 (overflow, a negative exponent) and is never cleared; the 32-bit result is returned
// in any case.
#pragma once

#include <stdint.h>

struct execution_record;

int32_t evirem(execution_record *, const int32_t *operands, int32_t *error);
int32_t evimod(execution_record *, const int32_t *operands, int32_t *error);
int32_t evimul(execution_record *, const int32_t *operands, int32_t *error);
int32_t evipow(execution_record *, const int32_t *operands, int32_t *error);
