// The project's stand-in for the maker's core library: the configuration-variable lookup,
// the platform query, text compares and copies, sorting, and the NUMBER and DATE services
// that callers across the suite import. Plain C-callable functions; no exception leaves them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "numdate.h"

extern "C" {

// ---- Configuration and platform -------------------------------------------------------

// Results of core_config_get besides a value's length.
enum {
    CORE_CONFIG_EMPTY = 0,        // the variable is set but has an empty value
    CORE_CONFIG_MISSING = -1,     // the variable does not exist
    CORE_CONFIG_TOO_SHORT = -2,   // the value does not fit the buffer; nothing usable written
};

// Looks a configuration variable up (configuration variables are environment variables).
// Writes the value into buffer (no NUL is added; callers end it at the returned length)
// and returns its length; or one of the codes above. status, when given, receives 0 when
// the variable exists and fits, non-zero otherwise.
int core_config_get(int *status, const char *name, size_t name_length, char *buffer,
                    size_t buffer_size);

enum { CORE_PLATFORM_CONSUMER = 1, CORE_PLATFORM_NT = 2 };
// The platform family: this system behaves as the NT family (2).
int core_platform_kind(void);
// The library's version line, cut to fit the buffer (always NUL-ended); its length.
size_t core_version_text(char *buffer, size_t size);

// ---- Memory ---------------------------------------------------------------------------

// A block of size bytes, uncleared, and one filled with zeros; null when memory is short.
// Either is freed with core_free or free().
void *core_alloc(size_t size);
void *core_alloc_zeroed(size_t size);
// Frees a block from core_alloc, core_alloc_zeroed or the C library's allocation calls; a small
// one is kept for this thread's next core_alloc or core_alloc_zeroed of its size.
void core_free(void *block);
// The same for a block that core_alloc or core_alloc_zeroed gave for size bytes, without
// asking the C library its size.
void core_free_sized(void *block, size_t size);

// ---- Texts ----------------------------------------------------------------------------

// Compares two NUL-terminated texts without regard to ASCII letter case: 0 when equal,
// otherwise -1 or 1 by the order of the first differing character (after lower-casing).
int core_text_compare_nocase(const char *a, const char *b);
// The same over at most count characters.
int core_text_compare_nocase_n(const char *a, const char *b, size_t count);

// Unsigned byte-string compare: negative, 0 or positive; a proper prefix sorts first.
int core_bytes_compare(const void *a, size_t a_length, const void *b, size_t b_length);

// Compares two NUL-terminated texts byte by byte (unsigned): negative, 0 or positive.
int core_text_compare(const char *a, const char *b);
// Copies count bytes; the ranges may overlap.
void core_copy_bytes(void *destination, const void *source, size_t count);
// Formats an operating-system error record (the system's own code, the operating system's
// error number and an additional value) as one line of text, cut to fit capacity - 1 bytes
// and NUL-ended: "Operating system error <number>: <the error number's text>", followed by
// " (additional information: <value>)" when the value is nonzero. The length written.
size_t core_os_error_text(uint32_t code, uint32_t os_error, uint32_t additional, char *buffer,
                          size_t capacity);
// Copies a NUL-terminated text into a buffer of capacity bytes, always ending it with a
// NUL (cut when it does not fit); returns the length copied.
size_t core_copy_text(char *destination, size_t capacity, const char *source);
// Appends length bytes at *cursor without passing end; advances *cursor; returns the
// bytes appended.
size_t core_append_bounded(char **cursor, const char *end, const char *text, size_t length);
// Copies text into width bytes, padded on the right with fill (cut at width).
void core_copy_padded(char *destination, size_t width, const char *text, size_t length, char fill);
// Writes the decimal digits of value right-aligned in width bytes, filled on the left with
// fill; a value with more digits than the width gives width '#'s. A negative value keeps
// its '-' before the digits.
void core_digits_right_aligned(char *destination, size_t width, int64_t value, char fill);
// A signed 32-bit integer as decimal text with a NUL; returns the length.
int core_int_to_text(int32_t value, char *buffer, size_t capacity);
// Reads blanks, an optional sign and decimal digits; returns 0 and the value, or 1 when no
// digits start the text or the value does not fit 32 bits. consumed gets the characters read.
int core_text_to_int(const char *text, size_t length, int32_t *value, size_t *consumed);

// Sorts count elements of size bytes in place; compare gets the context and the addresses
// of two elements and answers negative, 0 or positive.
void core_sort(void *base, size_t count, size_t size,
               int (*compare)(void *context, const void *a, const void *b), void *context);

// ---- NUMBER values ------------------------------------------------------------------------
// Values are given as their stored bytes (exponent byte, digits, terminator: no length byte)
// with their length; results go to a buffer of CORE_NUMBER_SIZE bytes with the length out.
enum { CORE_NUMBER_SIZE = 22 };
enum { CORE_OK = 0, CORE_VALUE_ERROR = numdate::EVN_VALUE_ERROR, CORE_DIVIDE_BY_ZERO = numdate::EVN_DIVIDE_BY_ZERO };

int core_number_add(const uint8_t *a, size_t a_length, const uint8_t *b, size_t b_length,
                    uint8_t *out, size_t *out_length);
int core_number_subtract(const uint8_t *a, size_t a_length, const uint8_t *b, size_t b_length,
                         uint8_t *out, size_t *out_length);
int core_number_multiply(const uint8_t *a, size_t a_length, const uint8_t *b, size_t b_length,
                         uint8_t *out, size_t *out_length);
int core_number_divide(const uint8_t *a, size_t a_length, const uint8_t *b, size_t b_length,
                       uint8_t *out, size_t *out_length);
// -1, 0 or 1.
int core_number_compare(const uint8_t *a, size_t a_length, const uint8_t *b, size_t b_length);
// -1, 0 or 1 by the sign of the value.
int core_number_sign(const uint8_t *v, size_t length);
// Square root rounded to 38 digits; CORE_VALUE_ERROR for a negative value.
int core_number_sqrt(const uint8_t *v, size_t length, uint8_t *out, size_t *out_length);
// Rounds to whole units, half away from zero.
int core_number_round(const uint8_t *v, size_t length, uint8_t *out, size_t *out_length);
void core_number_from_int32(int32_t value, uint8_t *out, size_t *out_length);
// The value as an integer of size 1, 2, 4 or 8 bytes, signed or not: 0, or non-zero when
// it has a fraction or does not fit (out untouched).
int core_number_to_int(const uint8_t *v, size_t length, void *out, size_t size, int is_signed);
// Reads a number from text[0..length); consumed gets the characters that form it.
// CORE_VALUE_ERROR when no number starts the text.
int core_text_to_number(const char *text, size_t length, uint8_t *out, size_t *out_length,
                        size_t *consumed);
// The default text form right-aligned in a buffer of 100 bytes (no terminator); returns
// the length of the text without its leading blanks.
int core_number_to_text(const uint8_t *v, size_t length, char buffer[100]);

// Absolute value; integer rounding down (up 0) or up (up 1); rounding half away from zero and
// truncation to `places` decimal places (negative places round to tens, hundreds, ...).
int core_number_abs(const uint8_t *v, size_t length, uint8_t *out, size_t *out_length);
int core_number_integer_round(const uint8_t *v, size_t length, int up, uint8_t *out, size_t *out_length);
int core_number_round_places(const uint8_t *v, size_t length, int32_t places, uint8_t *out, size_t *out_length);
int core_number_truncate_places(const uint8_t *v, size_t length, int32_t places, uint8_t *out, size_t *out_length);
// 1 integral (and a 32-bit integer), 2 with a fraction, 3 or 4 integral above or below the
// 32-bit range.
int core_number_class(const uint8_t *v, size_t length);
// m - n * trunc(m / n), the sign of m; m itself for n = 0.
int core_number_modulus(const uint8_t *m, size_t m_length, const uint8_t *n, size_t n_length, uint8_t *out,
                        size_t *out_length);
// m to an integer power, and to any power (m not negative); results past the range are the
// format's infinity.
int core_number_power_integer(const uint8_t *m, size_t m_length, int32_t n, uint8_t *out, size_t *out_length);
int core_number_power(const uint8_t *m, size_t m_length, const uint8_t *n, size_t n_length, uint8_t *out,
                      size_t *out_length);
// cos, sin, tan, cosh, sinh, tanh, exp by code 0 to 6.
int core_number_function(int code, const uint8_t *v, size_t length, uint8_t *out, size_t *out_length);
// asin, acos, atan by code 0 to 2, and atan2(y, x): 0, or -1 outside the function's domain.
int core_number_inverse_trig(int code, const uint8_t *v, size_t length, uint8_t *out, size_t *out_length);
int core_number_atan2(const uint8_t *y, size_t y_length, const uint8_t *x, size_t x_length, uint8_t *out,
                      size_t *out_length);
// Natural logarithm (CORE_VALUE_ERROR unless v > 0), and the logarithm of v to base (a base of
// 1 gives infinity).
int core_number_ln(const uint8_t *v, size_t length, uint8_t *out, size_t *out_length);
int core_number_log(const uint8_t *base, size_t base_length, const uint8_t *v, size_t length, uint8_t *out,
                    size_t *out_length);

// Number format masks: 9 0 . , D G $ L MI PR S EEEE FM RN rn V B X, as the database's
// number format models. A compiled mask is a plain record.
typedef struct core_number_mask {
    uint8_t kind;            // 0 decimal, 1 roman numerals, 2 hexadecimal
    uint8_t fill_mode;       // FM
    uint8_t blank_zero;      // B
    uint8_t scientific;      // EEEE
    uint8_t lower_case;      // rn, x
    uint8_t sign;            // 0 leading minus, 1 S before, 2 S after, 3 MI, 4 PR
    uint8_t currency;        // 0, '$' or 'L'
    uint8_t has_point;
    uint8_t multiplier;      // digits after V
    uint8_t integer_count;
    uint8_t fraction_count;
    char integer[64];        // '9', '0' and ',' positions before the point
    char fraction[64];       // '9' and '0' positions after it
} core_number_mask;

// 0 on success, non-zero for a mask that is not a number format model.
int core_number_mask_compile(const char *mask, size_t length, core_number_mask *compiled);
// Formats a value under a compiled mask into out (no terminator); the length written, 0 on
// failure. Values that do not fit the mask give '#'s.
int core_number_mask_to_text(const core_number_mask *mask, const uint8_t *v, size_t length,
                             char *out, size_t capacity);
// Reads text under a compiled mask; the characters consumed, 0 on failure.
size_t core_number_mask_from_text(const core_number_mask *mask, const char *text, size_t length,
                                  uint8_t *out, size_t *out_length);


// ---- DATE values ------------------------------------------------------------------------
// Dates are the database's seven bytes (century+100, year+100, month, day, hour+1,
// minute+1, second+1).
typedef struct core_date_record {
    int16_t year;
    uint8_t month, day, hour, minute, second;
} core_date_record;

// The current local date and time; 0 on success.
int core_current_date(core_date_record *record);
void core_date_from_record(const core_date_record *record, uint8_t date[7]);
// The current local date and time in the seven bytes; 0 on success, else non-zero with the
// date left as zero bytes.
int core_current_date_value(uint8_t date[7]);
// 0 when the seven bytes are a real date of -4712 to 4712, non-zero when invalid.
int core_date_is_valid(const uint8_t date[7]);

// out = base plus a number of seconds (negative goes back): 0, or the date error number.
int core_date_add_seconds(core_date_record *out, const core_date_record *base, int32_t seconds);

// The library's internal date: year (16-bit, machine order), month, day, hour, minute,
// second and a zero byte.
void core_date_to_internal(const uint8_t date[7], uint8_t internal[8]);

// Compiled date masks: the database's date format elements, and RR (two-digit years taken
// into the century nearest the current year, split at 50).
enum { CORE_DATE_MASK_SIZE = 255 };
// 0 on success, non-zero when the mask does not fit the compiled form.
int core_date_mask_compile(const char *mask, size_t length, uint8_t compiled[CORE_DATE_MASK_SIZE]);
// Formats an internal date with a compiled mask, or the default "DD-MON-YY" when compiled
// is null; the length written (at most capacity), 0 on failure.
int core_internal_date_to_text(const uint8_t internal[8], const uint8_t *compiled, char *out,
                               size_t capacity);
// Formats the seven bytes under a date mask text, or "DD-MON-YY" when mask is null; the
// length written (at most capacity, no terminator), 0 when the mask cannot be applied.
int core_date_to_text(const uint8_t date[7], const char *mask, char *out, size_t capacity);
// Reads text under a compiled mask (null: "DD-MON-YY") with the current date's defaults:
// 0 or the date error number; date written only on success.
int core_text_to_date(const char *text, size_t length, const uint8_t *compiled, uint8_t date[7]);
// The same with a given current year and month for the defaults.
int core_text_to_date_at(const char *text, size_t length, const uint8_t *compiled,
                         int current_year, int current_month, uint8_t date[7]);

// ---- The file service: directories, files in them and text streams over the C library's
// streams. A stream is opened first and attached to a file after, as the engine's file
// package does it.
typedef struct core_file_object core_file_object;   // a directory, or a file in one
typedef struct core_file_stream core_file_stream;
// The directory at path, null when there is none. A file of a directory is named by a plain
// name: a name with a path separator, "." or ".." gives null.
core_file_object *core_file_directory(const char *path);
core_file_object *core_file_in(const core_file_object *directory, const char *name);
void core_file_release(core_file_object *object);
// A stream that reads (access 1), creates the file for writing (6) or appends to it (16).
core_file_stream *core_file_stream_open(int access);
// 0 when the file is opened on the stream, else the C library's error number.
int core_file_stream_attach(core_file_stream *stream, const core_file_object *file);
// Closes and frees the stream: 0, or the error number of a write that failed on the way.
int core_file_stream_close(core_file_stream *stream);
// One line into buffer (at most size - 1 bytes, its line feed included when it fits): the
// bytes read, -1 at the end of the file, -2 on a read error.
long core_file_stream_read_line(core_file_stream *stream, char *buffer, size_t size);
// The bytes written; flush answers 0, or the error number.
size_t core_file_stream_write(core_file_stream *stream, const void *data, size_t length);
int core_file_stream_flush(core_file_stream *stream);

// ---- The "lsf" formatting component ------------------------------------------------------
// Builds a text from a format and a list of (type code, value address) pairs ended by 0,
// never writing past the buffer (the text is always NUL-ended and cut when too long).
// Conversions: %d %u %x %c %s %f with the C library's flags, widths and precisions ("%03d",
// "%#o"), and %.2M, a byte array in hexadecimal, two digits a byte. A directive whose pair
// is missing or of a kind it cannot print stops the text there.
enum {
    CORE_LSF_INT8 = 3,      // 8-bit value
    CORE_LSF_INT16 = 4,     // 16-bit value
    CORE_LSF_UINT32 = 5,    // unsigned 32-bit value
    CORE_LSF_INT32 = 8,     // signed 32-bit value
    CORE_LSF_DOUBLE = 20,
    CORE_LSF_CHAR = 22,     // one character
    CORE_LSF_TEXT = 25,     // NUL-terminated text
    CORE_LSF_BYTES = 27,    // byte array; the address of its 32-bit count follows the pair
    CORE_LSF_INT64 = 37,
};
typedef struct core_lsf core_lsf;
// One formatting context per user (the tracing library keeps one per thread); null when
// memory is short. core_lsf_end frees it.
core_lsf *core_lsf_create(void);
void core_lsf_end(core_lsf *context);
// The length written (without the NUL).
size_t core_lsf_format(core_lsf *context, char *out, size_t size, const char *format, ...);

}
