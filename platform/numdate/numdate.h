// NUMBER and DATE values in the database's own byte forms, shared by the Quarro runtime
// and the core-library stand-in so that there is exactly one implementation of them.
//
//   NUMBER: length byte, then exponent byte and base-100 digits (at most 21 bytes after
//           the length), negative values complemented and ended by the terminator 102.
//   DATE:   seven unsigned bytes (century+100, year+100, month, day, hour+1, minute+1,
//           second+1).
//
// The runtime's own entries take an execution record first; the functions here are the
// work behind them and take only what they use. Failures come back as status numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace numdate {

// ---- Status numbers ------------------------------------------------------------------
// The database's error numbers for a bad value and a division by zero are defined here
// once: the core-library stand-in and the Quarro runtime, both above this library, give
// them their own names as aliases of these.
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
// A value of at most 16 stored bytes in two words, its bytes as they lie in memory from
// the length byte on: byte k is bits 8k..8k+7 of lo (k < 8) or of hi (k - 8); the words'
// bytes past the value are no part of it.
struct evn_short_value {
    uint64_t lo, hi;
};
// a + b where both are positive values stored in 3 to 8 bytes and the sum has at most
// eight digits (money and counts), the bytes evnadd writes for it; lo 0 for anything else,
// which the caller adds by evnadd. For a caller that adds values where they lie, in
// storage of eight bytes at least: eight bytes are read at each of a and b whatever their
// lengths.
evn_short_value evnadd_short(const uint8_t *a, const uint8_t *b);
// A sum s + k + k + ... of positive short values kept as one word of base-100 digits, for a
// caller that adds the same k to s again and again and stores s only now and then: digits
// holds s's digits one a byte, byte i the digit at place unit + i, where unit is the lower
// of s's and k's last digits' places; addend holds k's digits the same way, with 156 added
// to each of the low seven bytes for the add (as add_word() adds). s has at most seven
// places from its leading digit down to unit (places), and exp is its leading digit's
// exponent. Every sum evn_short_run_add takes keeps the leading place and has a digit
// other than 0 at unit: it is stored in places + 2 bytes, as many as s or more.
struct evn_short_run {
    uint64_t digits, addend;
    uint64_t bound;  // the least digits with a digit above the leading place
    int exp;
    int places;
};
// s (an evnadd_short sum, or a value's first 16 stored bytes in that form) and k (read by
// its length) as a run; places 0 when they do not make one: s not positive and stored in 3
// to 10 bytes, k not positive and stored in 3 to 8 bytes, damaged digits, or more than
// seven places.
evn_short_run evn_short_run_start(evn_short_value s, const uint8_t *k);
// s + k in the run: true with s replaced by the sum, exactly as evnadd gives it; false with
// the run left as it was when the sum has a digit above the leading place or a last digit 0
// (which the caller adds the ordinary way).
[[gnu::always_inline]] inline bool evn_short_run_add(evn_short_run &run)
{
    // A byte that carries out has its digit sum less 100 left, below 128; a byte that did
    // not still holds the 156, and with it its top bit. The top byte takes only a carry.
    constexpr uint64_t kLowOnes = 0x0001010101010101ull;
    const uint64_t s = run.digits + run.addend;
    const uint64_t d = s - ((s >> 7) & kLowOnes) * 156;
    if ((d >= run.bound) | !(d & 0xFF))
        return false;
    run.digits = d;
    return true;
}
// The run's s in the form evnadd_short hands a sum back.
evn_short_value evn_short_run_value(const evn_short_run &run);
void evnmul(const uint8_t *a, const uint8_t *b, uint8_t *out);
int evndiv(const uint8_t *a, const uint8_t *b, uint8_t *out); // EVN_DIVIDE_BY_ZERO, out untouched
// Order of two values: -1, 0 or 1 (the stored bytes compare as unsigned strings).
// evncmp decides the common case where it is called, without a call: two values of eight
// bytes or more whose first digit bytes are not 0 (as the odd spelling of zero's is, and no
// digit's) nearly always differ in the exponent or the first digits, and bytes 1 to 8 of
// each, read as big-endian words, decide without a branch on which. evncmp_general is the
// whole comparison, for every other pair.
int evncmp_general(const uint8_t *a, const uint8_t *b);
inline int evncmp(const uint8_t *a, const uint8_t *b)
{
    if (((a[0] >= 8) & (b[0] >= 8)) && ((a[2] != 0) & (b[2] != 0))) {
        uint64_t x, y;
        std::memcpy(&x, a + 1, 8);
        std::memcpy(&y, b + 1, 8);
        if (x != y) {
            x = __builtin_bswap64(x);
            y = __builtin_bswap64(y);
            return (x > y) - (x < y);
        }
    }
    return evncmp_general(a, b);
}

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

// True when v is already in the form the arithmetic writes (digits in range, first and
// last digit not 0, at most 19 digits, a negative value ending with its terminator): such
// a value is stored unconstrained as it is, byte for byte.
bool packed_form(const uint8_t *v);
// What the short test of a value of n digits (1 to 7, by index) takes from its bytes, little-
// endian from the exponent: `mask` keeps the exponent and the digits, `low` is what each must be
// at least (the exponent 128, its sign bit; a digit 1, its value 0; the first and the last 2,
// not 0), `room` how far each may go above it and stay below 128 (a digit up to 100).
struct short_form_tables {
    uint64_t mask[8], low[8], room[8];
};
constexpr short_form_tables make_short_form_tables()
{
    short_form_tables t{};
    for (unsigned n = 1; n < 8; ++n) {
        t.mask[n] = n == 7 ? ~uint64_t{0} : (uint64_t{1} << (8 * (n + 1))) - 1;
        t.low[n] = 0x80;
        for (unsigned k = 1; k <= n; ++k) {
            const bool end = k == 1 || k == n;
            t.low[n] |= uint64_t{end ? 2u : 1u} << (8 * k);
            t.room[n] |= uint64_t{end ? 29u : 28u} << (8 * k);
        }
    }
    return t;
}
inline constexpr short_form_tables kShortForm = make_short_form_tables();

// The short test of packed_form_in_room() on a value's `length` bytes at `bytes`, its length
// byte apart (eight bytes readable there, as in a field that holds a value in place): 1 or 0
// for a positive value of one to seven digits, tested from one load of its bytes with nothing
// called; -1 for any other value, which packed_form() decides.
inline int packed_form_short(unsigned length, const uint8_t *bytes)
{
    if (length - 2 > 6)
        return -1;
    // Every byte kept, less what it must be at least, gives a byte from 0 to `room` short of
    // 128 when it is in range, and otherwise one that borrows or has its top bit set, alone or
    // with `room` added (the lowest byte that borrows is itself out of range, and a byte in
    // range carries nothing into the next). Bytes past the value are kept as 0.
    constexpr uint64_t kTops = 0x8080808080808080ull;
    const unsigned n = length - 1;
    uint64_t x;
    std::memcpy(&x, bytes, 8);
    const uint64_t d = (x & kShortForm.mask[n]) - kShortForm.low[n];
    if (!((d | (d + kShortForm.room[n])) & kTops))
        return 1;
    // A negative value is no short one: packed_form() decides it.
    return bytes[0] & 0x80 ? 0 : -1;
}
// packed_form() of a value in storage of EVN_VALUE_SIZE bytes: a positive value of one to
// seven digits (money, counts: a formula's fields) by packed_form_short(), any other value by
// packed_form(). Both accept the same values.
inline bool packed_form_in_room(const uint8_t *v)
{
    const int quick = packed_form_short(v[0], v + 1);
    return quick >= 0 ? quick != 0 : packed_form(v);
}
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
// Decimal digits of a value: writes its significant digits (at most 40, no leading or
// trailing zero) and e such that |value| = 0.digits * 10^e. Returns the digit count, 0 for
// zero, -1 for infinity.
int evn_to_decimal(const uint8_t *v, char *digits, int *exponent, bool *negative);
// Default text form right-justified in a field of |width| characters (negative width asks
// for scientific form); no terminator. A value that cannot be shown gives "*"s.
void evnnuc(const uint8_t *v, char *field, int width);

} // namespace numdate

// ---- DATE values ---------------------------------------------------------------------
namespace numdate {

constexpr size_t EVD_DATE_SIZE = 7;

enum : int {
    EVD_BAD_FORMAT_ELEMENT = 1419,   // FM element where a date is printed
    EVD_ELEMENT_NOT_FOR_INPUT = 1420,
    EVD_BAD_TRUNC_UNIT = 1421,
    EVD_JULIAN_OUT_OF_RANGE = 1802,
    EVD_UNKNOWN_UNIT = 1821,
    EVD_INPUT_LEFT_OVER = 1830,
    EVD_YEAR_CONFLICTS_JULIAN = 1831,
    EVD_DAY_OF_YEAR_CONFLICTS = 1832,
    EVD_MONTH_CONFLICTS = 1833,
    EVD_DAY_CONFLICTS = 1834,
    EVD_WEEKDAY_CONFLICTS = 1835,
    EVD_HOUR_CONFLICTS = 1836,
    EVD_MINUTE_CONFLICTS = 1837,
    EVD_SECOND_CONFLICTS = 1838,
    EVD_DAY_PAST_MONTH_END = 1839,
    EVD_INPUT_ENDED = 1840,
    EVD_LETTER_FOR_NUMBER = 1858,
};

// Date format element codes.
enum : int {
    EVD_END = 0, EVD_CC = 1, EVD_SCC, EVD_Y, EVD_YY, EVD_YYY, EVD_YYYY, EVD_Y_YYY, EVD_SYYYY,
    EVD_SY_YYY, EVD_YEAR, EVD_SYEAR, EVD_Q, EVD_MM, EVD_WW, EVD_W, EVD_D, EVD_DD, EVD_DDD,
    EVD_HH24, EVD_HH, EVD_MI, EVD_SS, EVD_SSSSS, EVD_J, EVD_MONTH, EVD_MON, EVD_DAY, EVD_DY,
    EVD_AM, EVD_A_M, EVD_AD, EVD_A_D, EVD_STD, EVD_FM, EVD_QUOTED, EVD_LITERAL,
    // Two-digit year of the core library's masks (never produced by evdtok).
    EVD_RR = 37,
};

// Element modifier bits.
enum : uint8_t {
    EVD_TH = 1, EVD_SP = 2, EVD_INITIAL_CAPITAL = 4, EVD_ALL_CAPITALS = 8, EVD_PAD = 16,
};

// The calendar words and settings of a language, as the language-support runtime gives
// them. Names are held in lower case.
struct evd_language {
    const char *day_names[7];           // Sunday first
    const char *day_abbreviations[7];
    const char *month_names[12];
    const char *month_abbreviations[12];
    int first_day_of_week;              // 0: Sunday is day 1 of the D element
    bool iso_weeks;                     // WW counts ISO weeks
    bool numeric_months;                // MON reads and prints as MM (Arabic)
    int local_zone;                     // index into the time-zone table for STD
};
// The built-in English language.
const evd_language &evd_english();

// One element of a read mask; text holds the literal of codes 35 and 36.
struct evd_element {
    int code = EVD_END;
    uint8_t modifier = 0;
    char text[256] = {};
};

// Reads the next element of a NUL-terminated mask and advances the cursor; 0 at the end.
int evdtok(const char **cursor, uint8_t *modifier, char *text, const evd_language &lang);
bool evdnmp(int code);
bool evdlpy(int year);
// Checks the seven bytes: a year from -4712 to 4712, a real day of its month (the days
// dropped by the 1582 calendar change are not), and a time of day.
bool evd_is_valid(const uint8_t *date);

// Date to text under a mask (nullptr: "DD-MON-YY"): bytes written, output cut at length.
// On failure error gets the number and the result is 0.
int evdtoc(char *out, size_t length, const uint8_t *date, const char *mask,
           const evd_language &lang, int *error);
// The same over elements already read (the core library's compiled masks).
int evd_format_elements(char *out, size_t length, const uint8_t *date, const evd_element *elements,
                        size_t count, const evd_language &lang, int *error);
int evdiwk(const uint8_t *date);

// Text to date under a mask (nullptr: "DD-MON-YY"); current_year and current_month are
// the client's current date, the defaults of missing elements. 0 or an error number; the
// result is written only on success.
int evdfrc(uint8_t *result, const char *text, size_t length, const char *mask,
           const evd_language &lang, int current_year, int current_month);
int evd_parse_elements(uint8_t *result, const char *text, size_t length,
                       const evd_element *elements, size_t count, const evd_language &lang,
                       int current_year, int current_month);

// ---- Calendar and date arithmetic ----------------------------------------------------
struct evd_interval {
    int32_t days = 0;
    int32_t seconds = 0;
};

int32_t evdjul(int year, int month, int day);
int32_t evd_julian_of(const uint8_t *date);
int evdfjl(int32_t julian, int *year, int *month, int *day);  // 0 or 1802
void evdydm(int year, int day_of_year, int *month, int *day);
int evddow(int32_t julian, const evd_language &lang);
void evdhms(int32_t seconds, int *hour, int *minute, int *second);
void evdjds(const uint8_t *date, int32_t *julian, int32_t *seconds);
void evd_make(uint8_t *date, int year, int month, int day, int hour, int minute, int second);
void evd_split(const uint8_t *date, int *year, int *month, int *day, int *hour, int *minute,
               int *second);

int evdadd(uint8_t *result, const uint8_t *date, evd_interval interval);
int evdspt(const uint8_t *days, evd_interval *interval);
evd_interval evdngi(evd_interval interval);
void evddif(uint8_t *number, const uint8_t *date1, const uint8_t *date2);
int evdcmp(const uint8_t *date1, const uint8_t *date2);
int evdadm(uint8_t *result, const uint8_t *date, int32_t months);
void evdmbw(uint8_t *number, const uint8_t *date1, const uint8_t *date2);
void evdlsd(uint8_t *result, const uint8_t *date);
int evdnxd(uint8_t *result, const uint8_t *date, const char *day_name, size_t length,
           const evd_language &lang);
int evdzon(const char *zone, size_t length, int *index);
int evdntm(uint8_t *result, const uint8_t *date, int from_zone, int to_zone);
int evdtru(uint8_t *result, const uint8_t *date, int code, const evd_language &lang);
int evdrnd(uint8_t *result, const uint8_t *date, int code, const evd_language &lang);
int evdunt(const char *unit, size_t length, int *code);
int evdtrf(uint8_t *result, const uint8_t *date, const char *unit, size_t length,
           const evd_language &lang);
int evdrnf(uint8_t *result, const uint8_t *date, const char *unit, size_t length,
           const evd_language &lang);

} // namespace numdate
