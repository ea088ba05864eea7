// The report formatter: number format masks and number formatting, text fitting, field
// references in boilerplate text, and the formatter state of a run that they read.
// Every routine takes the run context first and returns 0 or a status code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run_context.h"

struct core_number_mask;
struct ut_context;
struct ui_font;

// ---- Formatter state ---------------------------------------------------------------------
// What the number and text code read of the run's formatter state; a run hangs it on
// run_context::formatter_state. Without one the language and run defaults apply.
struct fmt_state {
    char currency[11];          // run setting: currency text ("$")
    char thousands[2];          // run setting: thousands character (",")
    char decimal[2];            // run setting: decimal character (".")
    char local_currency[11];    // language copies: local currency (up to 10 characters),
    char international[4];      // international currency (3), group separator and
    char group[2];              // decimal character
    char language_decimal[2];
    int32_t character_mode;     // 1: widths are character columns
    // Text measurement (bitmap mode): the toolkit context and the width and vertical scales
    // that turn toolkit units into layout units (value * numerator / denominator).
    ut_context *toolkit;
    int32_t width_scale[2];
    int32_t vertical_scale[2];
    // The first object since the last check that found no room: its name and the code
    // (1 across, 2 down, 3 both).
    const char *unfit_object;
    int32_t unfit_code;
    // Measuring scratch reused across the objects of a run.
    const char **run_texts;
    int32_t *run_lengths;
    ui_font **run_fonts;
    int32_t run_capacity;
};

// Fills a state with the defaults of the run's language ("$", ",", ".").
void fmt_state_init(fmt_state *state);
// Frees the measuring scratch of a state.
void fmt_state_free(run_context *rc, fmt_state *state);
fmt_state *fmt_current_state(run_context *rc);

// The language items the formatter reads: 53 international currency, 65 decimal character,
// 66 group separator, 69 local currency. Fills buffer (terminated); 0, or 1 for another item.
int32_t lang_item(run_context *rc, int32_t item, char *buffer, size_t size);

// The allocation failure of the common area.
constexpr uint32_t FMT_ERR_ALLOC = 0x102ED601u;
constexpr uint32_t FMT_ERR_REALLOC = 0x102ED602u;

// ---- Compiled format masks -----------------------------------------------------------------
enum : uint8_t {
    FMASK_ZERO = 0, FMASK_STAR = 1, FMASK_NINE = 2, FMASK_N = 3, FMASK_BLANK_ZERO = 5,
    FMASK_GROUP_LANG = 10, FMASK_GROUP_RUN = 15,
    FMASK_POINT_LANG = 30, FMASK_POINT_RUN = 50, FMASK_POINT_IMPLIED = 60,
    FMASK_S = 70, FMASK_PLUS = 72, FMASK_MINUS = 73, FMASK_OPEN = 74, FMASK_CLOSE = 75,
    FMASK_Y = 76, FMASK_MI = 77, FMASK_PR = 78, FMASK_PR_OPEN = 79, FMASK_PR_CLOSE = 80,
    FMASK_CR = 81, FMASK_DR = 82, FMASK_DB = 83, FMASK_DEFAULT_SIGN = 84,
    FMASK_EEEE = 100, FMASK_LOCAL = 110, FMASK_INTERNATIONAL = 111, FMASK_CURRENCY = 112,
    FMASK_LITERAL = 130, FMASK_ALIGN_LEFT = 150, FMASK_ALIGN_RIGHT = 151, FMASK_V = 170,
    FMASK_RN = 190, FMASK_RN_LOWER = 191, FMASK_FM = 200, FMASK_END = 210, FMASK_ERROR = 230,
};

struct fmask_compiled {
    uint32_t no_mask;
    uint32_t roman;
    uint8_t *elements;
    uint16_t element_count;
    char **literals;
    uint32_t scientific;
    uint16_t integer_digits;
    uint16_t fraction_digits;
    uint16_t scale_digits;
    uint16_t output_width;
    uint16_t left_width;
    uint16_t right_width;
    uint16_t literal_count;
    core_number_mask *roman_mask;
};

// Compiles a mask; reading errors are reported as run messages (result 0, valid 0), check
// errors are pushed and returned (valid 0). The record must be freed in every case.
uint32_t fmask_compile(run_context *rc, const char *mask, fmask_compiled *out, int32_t *valid);
uint32_t fmask_free_compiled(run_context *rc, fmask_compiled *mask);
// One mask word at text: its element code, its literal text (owned by the caller) and where
// reading goes on; continue_flag 0 after the end or an error.
uint32_t fmask_scan_element(run_context *rc, const char *text, uint8_t *code, char **literal,
                            const char **next, int32_t *continue_flag);
uint32_t fmask_read_quoted(run_context *rc, const char *text, char **literal, const char **next);
uint32_t fmask_check_compiled(run_context *rc, fmask_compiled *mask);

// ---- Number formatting ---------------------------------------------------------------------
enum : uint16_t {
    DBNUM_POSITIVE_OVERFLOW = 0, DBNUM_POSITIVE = 1, DBNUM_ZERO = 2, DBNUM_NEGATIVE = 3,
    DBNUM_NEGATIVE_OVERFLOW = 4,
};
constexpr uint32_t FMT_ERR_BAD_NUMBER = 1815;

uint32_t fmask_format_value(run_context *rc, const uint8_t *value, uint16_t length,
                            uint16_t overflow_width, uint16_t maximum_length,
                            const fmask_compiled *mask, uint32_t *capacity, char **buffer);
uint32_t fmask_format_number(run_context *rc, const uint8_t *value, uint16_t length,
                             uint16_t overflow_width, uint16_t maximum_length, uint32_t *capacity,
                             char **buffer);
// digits must hold at least 42 bytes.
uint32_t dbnum_to_digits(run_context *rc, const uint8_t *value, uint16_t length, char *digits,
                         uint16_t *kind, char **digit_text, int32_t *count, int32_t *exponent);
uint32_t dbnum_decode_check(run_context *rc, const uint8_t *value, uint16_t length);
// Rounds the decoded digits to the mask's positions; gives the first and last positions.
void fmask_round_to_mask(const fmask_compiled *mask, uint16_t *kind, char *digits, int32_t *count,
                         int32_t *exponent, int32_t *first, int32_t *last);
// Writes the elements into out (room for the output width and a terminator).
void fmask_apply_elements(run_context *rc, const fmask_compiled *mask, uint16_t kind,
                          const char *digits, int32_t exponent, int32_t first, int32_t last,
                          char *out);
// done is 1 when the date was formatted into out (256 bytes).
uint32_t fmask_format_date(run_context *rc, const uint8_t date[7], const char *mask_text,
                           const uint8_t *compiled_mask, char *out, int32_t *done);
