// The datatype table of the forms runtime: per datatype how a value is read from text,
// written as text, compared and which format masks apply, with the text, Boolean, date and
// number routines behind it. The rest of the engine converts values only through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ic.h"

enum ict_datatype : int32_t {
    ICT_ALPHA = 0, ICT_CHAR, ICT_JDATE, ICT_EDATE, ICT_INT, ICT_MONEY, ICT_NUMBER, ICT_TIME, ICT_YYMMDD,
    ICT_DATE, ICT_LONG, ICT_RINT, ICT_RMONEY, ICT_RNUMBER, ICT_DATE4, ICT_DATETIME, ICT_GRAPHICS,
    ICT_BOOLEAN, ICT_IMAGE, ICT_SOUND, ICT_OLE, ICT_TYPE_COUNT
};

// Classes of stored values.
enum : uint8_t { ICT_CLASS_TEXT = 1, ICT_CLASS_NUMBER = 2, ICT_CLASS_DAY = 3, ICT_CLASS_DATE = 12, ICT_CLASS_NONE = 95 };

// Conversion modes.
enum : int32_t { ICT_MODE_DISPLAY = 1, ICT_MODE_PROGRAM = 2, ICT_MODE_CANONICAL = 4 };
// Mask kinds: the masks a date datatype answers; reading tries the input masks of its mode in turn.
enum : int32_t {
    ICT_MASK_IN_ERROR = 1,           // the mask the conversion error message names
    ICT_MASK_DISPLAY = 10,           // display mask
    ICT_MASK_DISPLAY_INPUT_1 = 11,   // first display input mask
    ICT_MASK_DISPLAY_INPUT_2 = 12,   // second display input mask
    ICT_MASK_PROGRAM = 20,           // program mask
    ICT_MASK_PROGRAM_INPUT_1 = 21,   // first program input mask
    ICT_MASK_PROGRAM_INPUT_2 = 22,   // second program input mask
    ICT_MASK_PROGRAM_INPUT_3 = 23,   // third program input mask
    ICT_MASK_CANONICAL = 30,         // canonical mask
    ICT_MASK_CANONICAL_OUTPUT = 31,  // canonical mask, the one writing in canonical mode uses
    ICT_MASK_WIDTH = 40,             // width template
};

using ict_parse_fn = int32_t (*)(hicgc, int32_t type, const char *text, long length, void *destination, size_t size,
                                 const char *mask, int32_t mode);
using ict_format_fn = int32_t (*)(hicgc, int32_t type, const void *value, size_t length, char *destination,
                                  size_t size, const char *mask, int32_t mode);
using ict_compare_fn = int32_t (*)(hicgc, int32_t type, const void *first, size_t first_length, const void *second,
                                   size_t second_length, const char *first_text, const char *second_text,
                                   const char *mask, uint32_t flags);
inline constexpr uint32_t ICT_COMPARE_IGNORE_CASE = 0x10;  // of a compare's flags
using ict_mask_fn = const char *(*)(hicgc, int32_t type, int32_t kind);
using ict_check_fn = int32_t (*)(hicgc, int32_t type, const char *mask);
using ict_token_fn = int32_t (*)(hicgc, const char *text);
using ict_reformat_fn = long (*)(hicgc, int32_t type, const char *text, long length, const char *input_mask,
                                 int32_t input_kind, char *destination, size_t size, const char *output_mask,
                                 int32_t output_kind);

struct ict_row {
    const char *name;
    ict_parse_fn slot0;
    ict_format_fn slot1;
    ict_compare_fn slot2;
    ict_mask_fn slot3;
    ict_check_fn slot4;
    ict_token_fn slot5;
    ict_reformat_fn slot6;
    uint32_t fixed_length;
    uint8_t type_class;
};
extern const ict_row ict_conversion_table[ICT_TYPE_COUNT + 1];

// Error numbers of the conversions (texts in the common services' message file).
enum : int32_t {
    ICT_ERR_NOT_ALPHA = 401, ICT_ERR_BAD_CHAR_MASK = 427, ICT_ERR_NO_MASK_CHECK = 428,
    ICT_MASK_OUTPUT_ONLY = 45,
};

// ---- dispatch
int32_t ict_call_parse(hicgc c, int32_t type, const char *text, long length, void *destination, size_t size,
                       const char *mask, int32_t mode);
int32_t ict_call_format(hicgc c, int32_t type, const void *value, size_t length, char *destination, size_t size,
                        const char *mask, int32_t mode);
int32_t ict_call_slot2(hicgc c, int32_t type, const void *first, size_t first_length, const void *second,
                       size_t second_length, const char *first_text, const char *second_text, const char *mask,
                       uint32_t flags);
const char *ict_default_mask(hicgc c, int32_t type, int32_t kind);
int32_t ict_check_mask(hicgc c, int32_t type, const char *mask);
int32_t ict_call_check(hicgc c, int32_t type, const char *text);
long ict_call_slot6(hicgc c, int32_t type, const char *text, long length, const char *input_mask, int32_t input_kind,
                    char *destination, size_t size, const char *output_mask, int32_t output_kind);
// What ict_type_name and ict_type_property answer of a datatype: its name; whether its first
// and second conversion slots are filled; whether it holds text (ALPHA, CHAR, LONG); its fixed
// length; its class; whether it is a number (INT, MONEY, NUMBER and their R forms).
enum : int32_t {
    ICT_QUERY_NAME = 1, ICT_QUERY_SLOT0 = 2, ICT_QUERY_SLOT1 = 3, ICT_QUERY_TEXT = 5, ICT_QUERY_FIXED_LENGTH = 6,
    ICT_QUERY_CLASS = 7, ICT_QUERY_NUMBER = 8,
};
const char *ict_type_name(hicgc c, int32_t type, int32_t query);
intptr_t ict_type_property(hicgc c, int32_t type, int32_t query);
int32_t ict_types_differ(hicgc c, int32_t first, int32_t second);
int32_t ict_convert_value(hicgc c, int32_t source_type, const void *value, size_t length, int32_t destination_type,
                          void *destination, size_t size);
size_t ict_cache_size(void);
void ict_cache_free(hicgc c, char **array);

// ---- text and Boolean routines, character masks
int32_t ict_read_text(hicgc, int32_t, const char *, long, void *, size_t, const char *, int32_t);
int32_t ict_read_alpha(hicgc, int32_t, const char *, long, void *, size_t, const char *, int32_t);
int32_t ict_write_text(hicgc, int32_t, const void *, size_t, char *, size_t, const char *, int32_t);
int32_t ict_compare_text(hicgc, int32_t, const void *, size_t, const void *, size_t, const char *, const char *,
                         const char *, uint32_t);
int32_t ict_special_token(hicgc, const char *text);
int32_t ictc_check_char_mask(hicgc, int32_t type, const char *mask);
int32_t ictc_read_char_mask(hicgc c, const char *text, size_t length, char *destination, size_t size,
                            const char *mask);
int32_t ictc_write_char_mask(hicgc c, const char *value, size_t length, char *destination, size_t size,
                             const char *mask);
int32_t ict_read_boolean(hicgc, int32_t, const char *, long, void *, size_t, const char *, int32_t);
int32_t ict_write_boolean(hicgc, int32_t, const void *, size_t, char *, size_t, const char *, int32_t);
int32_t ict_compare_boolean(hicgc, int32_t, const void *, size_t, const void *, size_t, const char *, const char *,
                            const char *, uint32_t);

// ---- numbers
int32_t ictn_read_number(hicgc, int32_t, const char *, long, void *, size_t, const char *, int32_t);
int32_t ictn_read_money(hicgc, int32_t, const char *, long, void *, size_t, const char *, int32_t);
int32_t ictn_read_int(hicgc, int32_t, const char *, long, void *, size_t, const char *, int32_t);
int32_t ictn_write_number(hicgc, int32_t, const void *, size_t, char *, size_t, const char *, int32_t);
int32_t ictn_compare_numbers(hicgc, int32_t, const void *, size_t, const void *, size_t, const char *, const char *,
                             const char *, uint32_t);
int32_t ictn_check_mask(hicgc, int32_t type, const char *mask);
long ictn_reformat_number(hicgc, int32_t, const char *, long, const char *, int32_t, char *, size_t, const char *,
                          int32_t);
int32_t ictn_text_to_number(hicgc c, const char *text, long length, void *destination, const char *mask,
                            int32_t mode);
int32_t ictn_strip_literals(hicgc c, const char *mask, char *out);
int32_t ictn_normalise_input(hicgc c, const char *text, size_t length, const char *stripped_mask, char *out,
                             size_t size);
int32_t ictn_merge_literals(hicgc c, const char *text, size_t length, const char *mask, char *out, size_t size,
                            int32_t writing, int32_t expected);
size_t ictn_pad_front(hicgc c, char *start, char **writer, int32_t written, size_t count);
int32_t ictn_number_to_text(hicgc c, double value, char *destination, size_t size);

// ---- dates: the internal date is year (16-bit, machine order), month, day, hour, minute,
// second and a zero byte; the two-word form is a day number and the seconds within the day.
using ictd_internal = uint8_t[8];
struct ictd_parts {
    int32_t day;
    int32_t seconds;
};
enum : int32_t { ICTD_TIME_DAY = 2448623 };

int32_t ictd_read_date(hicgc, int32_t, const char *, long, void *, size_t, const char *, int32_t);
int32_t ictd_write_date(hicgc, int32_t, const void *, size_t, char *, size_t, const char *, int32_t);
int32_t ictd_compare_dates(hicgc, int32_t, const void *, size_t, const void *, size_t, const char *, const char *,
                           const char *, uint32_t);
// The error number a date datatype's unreadable text gives, the one its conversion message
// names the expected mask with; 0 for a datatype that is no date.
int32_t ictd_type_error(int32_t type);
const char *ictd_date_masks(hicgc, int32_t, int32_t kind);
const char *ictd_date4_masks(hicgc, int32_t, int32_t kind);
const char *ictd_datetime_masks(hicgc, int32_t, int32_t kind);
const char *ictd_time_masks(hicgc, int32_t, int32_t kind);
const char *ictd_jdate_masks(hicgc, int32_t, int32_t kind);
const char *ictd_edate_masks(hicgc, int32_t, int32_t kind);
int32_t ictd_check_mask(hicgc, int32_t type, const char *mask);
// The context's compiled date masks, a few kept by their texts.
struct ictd_mask_cache {
    static constexpr int kEntries = 4;
    struct entry {
        std::string mask;
        bool used = false;
        bool compiles = false;
        uint8_t compiled[255];
    } entries[kEntries];
    int next = 0;
};
void ictd_free_mask_cache(hicgc c);
int32_t ictd_special_token(hicgc, const char *text);
long ictd_reformat_date(hicgc, int32_t, const char *, long, const char *, int32_t, char *, size_t, const char *,
                        int32_t);
int32_t ictd_parse_with_masks(hicgc c, int32_t type, const char *text, size_t length, uint8_t *internal,
                              const char *mask, int32_t first_kind);
int32_t ictd_parse_one_mask(hicgc c, const char *text, size_t length, uint8_t *internal, const char *mask,
                            size_t mask_length);
// The core library's date errors that the error map knows besides those it raises itself
// (numdate's EVD_*), named by the message each maps to.
enum : int32_t {
    ICTD_CORE_INVALID_YEAR = 1841, ICTD_CORE_INVALID_MONTH = 1843, ICTD_CORE_INVALID_DAY = 1847,
    ICTD_CORE_INVALID_HOUR = 1849, ICTD_CORE_INVALID_HOUR_OF_DAY = 1850, ICTD_CORE_INVALID_MINUTES = 1851,
    ICTD_CORE_INVALID_SECONDS = 1852,
};
void ictd_map_date_error(hicgc c, int32_t type, int32_t core_error, const char *mask);
int32_t icts_text_to_date(hicgc c, const char *text, size_t length, const char *mask, uint8_t *internal);
int32_t icts_date_to_text(hicgc c, char *text, size_t size, const char *mask, const uint8_t *internal, int32_t type);
// For a caller that writes many dates under one mask (a fetched column): the mask (none: the
// datatype's kind-10 mask) compiled once into the caller's 255 bytes, then each date written
// with it as icts_date_to_text writes it. 0 or the core error number.
int32_t icts_compile_date_mask(hicgc c, const char *mask, int32_t type, uint8_t *compiled);
int32_t icts_compiled_date_to_text(hicgc c, char *text, size_t size, const uint8_t *compiled, const uint8_t *internal);
int32_t ictc_current_date(hicgc c, uint8_t *internal);
int32_t icts_current_date(hicgc c, uint8_t *internal);
int32_t ictc_date_difference(hicgc c, const uint8_t *first, const uint8_t *second, ictd_parts *out);
int32_t ictc_date_add(hicgc c, const uint8_t *date, const ictd_parts *difference, uint8_t *result);
int32_t ictc_date_to_parts(hicgc c, const uint8_t *internal, ictd_parts *out);
int32_t ictc_parts_to_date(hicgc c, const ictd_parts *parts, uint8_t *internal);
void icts_date_parts(hicgc c, const uint8_t *stored, uint8_t *internal);
void icts_stored_to_date(hicgc c, int32_t type, const void *stored, uint8_t *internal);
int32_t icts_date_to_external(hicgc c, int32_t type, const uint8_t *internal, void *destination, int32_t mode);
void icts_date_day_bound(hicgc c, uint8_t *stored, int32_t start);
int32_t icts_arm_error_guard(hicgc c, void *, void *);
int32_t ictd_number_to_int(hicgc c, int32_t type, const uint8_t *number, size_t length, void *destination);
int32_t ictd_int_to_number(hicgc c, int32_t type, const void *value, uint8_t *destination, size_t *length);
