// NUMBER and DATE values in the database's own byte forms, shared by the Quarro runtime
// and the core-library stand-in so that there is exactly one implementation of them.
//
//   NUMBER: length byte, then exponent byte and base-100 digits (at most 21 bytes after
//           the length), negative values complemented and ended by the terminator 102.
//   DATE:   seven unsigned bytes (century+100, year+100, month, day, hour+1, minute+1,
//           second+1).
//
// The runtime's own entries take an execution record first; the functions here are the
// work behind them and take only what they use. Nothing here allocates or throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace numdate {

// ---- Status numbers ------------------------------------------------------------------
enum : int {
    EVN_OK = 0,
    EVN_VALUE_ERROR = 6502,
    EVN_DIVIDE_BY_ZERO = 1476,
    EVN_INFINITY_TO_INTEGER = 1483,
};

// ---- NUMBER values -------------------------------------------------------------------
// A number value is byte 0 = length L (1..21), bytes 1..L the stored form. Buffers that
// receive a value hold EVN_VALUE_SIZE bytes.
constexpr size_t EVN_VALUE_SIZE = 22;
constexpr int EVN_MAX_DIGITS = 19;  // base-100 digits kept (38 decimal digits)

bool evn_is_zero(const uint8_t *v);          // zero test (negative infinity passes it)
bool evn_is_infinity(const uint8_t *v);
bool evn_is_negative(const uint8_t *v);      // exponent byte's top bit clear
int evn_significant_length(const uint8_t *v); // exponent byte plus mantissa bytes
void evn_set_zero(uint8_t *out);
void evn_set_infinity(uint8_t *out, bool negative);

// Arithmetic: the exact result normalised and rounded to 19 base-100 digits (half away
// from zero on the 20th), written as a value into out (which may alias an operand).
// flags for evnadd: 0 add, 4 subtract (a - b). Results past the top of the range become
// infinity, past the bottom zero.
void evnadd(const uint8_t *a, const uint8_t *b, uint8_t *out, int flags = 0);
void evnsub(const uint8_t *a, const uint8_t *b, uint8_t *out);
void evnmul(const uint8_t *a, const uint8_t *b, uint8_t *out);
int evndiv(const uint8_t *a, const uint8_t *b, uint8_t *out); // EVN_DIVIDE_BY_ZERO, out untouched
// Order of two values: -1, 0 or 1 (the stored bytes compare as unsigned strings).
int evncmp(const uint8_t *a, const uint8_t *b);

// Negates in place; zero is left as it is.
void evnneg(uint8_t *v);
// The value minus its integer part, sign kept.
void evn_fraction(const uint8_t *v, uint8_t *out);
// Decimal digits after the point (negative for trailing integer zeros); v is the value.
int evn_scale(const uint8_t *v);

// Integers. evnnb4: exact conversion; status 0, EVN_VALUE_ERROR (fraction or out of range)
// or EVN_INFINITY_TO_INTEGER.
int32_t evnnb4(const uint8_t *v, int *status);
// Integer part truncated toward zero; no range check (wraps as 32-bit).
int32_t evn_to_integer_truncated(const uint8_t *v);
// A 64-bit integer as a value (length byte first).
void evn_from_int64(int64_t value, uint8_t *out);
// Integer source of a given width: 0 = first byte counts the big-endian bytes that follow,
// 1 unsigned byte, 2 and 4 signed machine integers, other = that many big-endian bytes
// (signed). With out_length the bytes start at out and the length goes there; otherwise
// the length byte comes first.
void evn_from_integer(const void *source, int width, uint8_t *out, uint8_t *out_length);

// ---- Storing under a precision and scale ---------------------------------------------
// Constraint word: -1 unconstrained without storage yet, 0 unconstrained, else precision in
// bits 16-23 (signed 8-bit) and scale in bits 0-15 (signed 16-bit).
constexpr int32_t evn_constraint(int precision, int scale)
{
    return static_cast<int32_t>((static_cast<uint32_t>(precision & 0xFF) << 16) |
                                (static_cast<uint32_t>(scale) & 0xFFFF));
}

// Number of value bytes (exponent included) the constraint keeps, 0 when v does not fit.
int evn_constraint_fit(int32_t constraint, const uint8_t *v, bool *cut, bool *edge);

// Storage of a number variable: null indicator (-1 null, 0 not null) and the value.
struct evn_storage {
    int16_t indicator = -1;
    uint8_t value[EVN_VALUE_SIZE] = {1, 0x80};
};

// Stores value (or NULL when null_flag) under the constraint; rounding half away from
// zero when round is set, truncating otherwise. 0 or EVN_VALUE_ERROR (storage unchanged).
int evnsto(const uint8_t *value, int32_t constraint, evn_storage *storage, bool null_flag,
           bool round);
// Builds a value from count stored bytes (no length byte; count at most 21) and stores it.
int evnstu(int count, const uint8_t *bytes, int32_t constraint, evn_storage *storage,
           bool null_flag, bool round);

// ---- Text ----------------------------------------------------------------------------
// Decimal text (blanks, sign, digits, point, exponent) to a value in buffer (at least 22
// bytes); the rest of the text after the number is ignored. Returns the length byte.
int evnchn(const char *text, uint8_t *buffer, size_t buffer_length);
// The checked form used by TO_NUMBER and the core library: reads text[0..length), writes
// the value, sets consumed to the characters that form the number (blanks around it
// included). EVN_VALUE_ERROR when no number starts the text.
int evn_from_text(const char *text, size_t length, uint8_t *out, size_t *consumed);
// Default text form right-justified in a field of |width| characters (negative width asks
// for scientific form); no terminator. A value that cannot be shown gives "*"s.
void evnnuc(const uint8_t *v, char *field, int width);

} // namespace numdate
