// The integer arithmetic behind the interpreter's remainder, modulo, multiplication and
// power of QRO_INTEGER operands (evirem, evimod, evimul, evipow take their operands from
// the stack and call these). An error (1476 zero divide, 6502 overflow or a negative
// exponent) is set in *error and never cleared; the 32-bit result is returned regardless.
#pragma once

#include <stdint.h>

int32_t qro_integer_remainder(int32_t a, int32_t b, int32_t *error);
int32_t qro_integer_modulo(int32_t a, int32_t b, int32_t *error);
int32_t qro_integer_multiply(int32_t a, int32_t b, int32_t *error);
int32_t qro_integer_power(int32_t a, int32_t e, int32_t *error);
