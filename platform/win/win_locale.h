// Locales of the window-system stand-in: the thread's locale id (primary language in the low
// 10 bits, sub-language in the next 6), the C library's locale that stands for an id, and the
// id's short date and time formats as that locale writes them. The application profile: a
// per-user settings file of "[section]" and "key=value" lines per program.
//
// Entry points: win_thread_locale, win_set_thread_locale, win_locale_name, win_format_date,
// win_format_time, win_date_order, win_locale_info, win_profile_get_int, win_profile_get_string,
// win_profile_write_int, win_profile_write_string, win_profile_delete_section.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { WIN_LOCALE_US_ENGLISH = 0x0409 };

// The calling thread's locale id: what win_set_thread_locale set on it, else the user's (the
// environment variable WIN_LOCALE, a decimal or 0x hexadecimal id, when set), else US English.
uint32_t win_thread_locale(void);
// 1 when the id names a locale this machine has, which then becomes the thread's; 0 otherwise.
int win_set_thread_locale(uint32_t locale);

// The C library's locale name for an id ("de_DE.UTF-8"): its length, 0 for an id without one
// or a buffer too small.
size_t win_locale_name(uint32_t locale, char *buffer, size_t size);

typedef struct win_date_time {
    int year, month, day;         // month 1..12
    int hour, minute, second;
    int day_of_week;              // 0 Sunday
} win_date_time;

// The date in the locale's short date format, the time in its time format (UTF-8, with a
// terminator): the length, 0 when the locale has none or the text does not fit.
size_t win_format_date(uint32_t locale, const win_date_time *when, char *buffer, size_t size);
size_t win_format_time(uint32_t locale, const win_date_time *when, char *buffer, size_t size);

// The order of the fields in the locale's short date ("dmy", "mdy" or "ymd"), its separator
// (the first character between two fields) and whether it writes the year with four digits:
// 1, or 0 for an id without a locale.
int win_date_order(uint32_t locale, char order[4], char *separator, int *four_digit_year);

// A setting of the locale as text (UTF-8, with a terminator), numbered as the platform numbers
// them; taken from the C library's date and time formats of the locale: its length, 0 for an id
// without a locale or a text that does not fit.
enum {
    WIN_LOCALE_SDATE = 0x1D,      // the separator between the short date's first two fields
    WIN_LOCALE_STIME = 0x1E,      // the separator after the hour
    WIN_LOCALE_IDATE = 0x21,      // "0" month-day-year, "1" day-month-year, "2" year-month-day
    WIN_LOCALE_ITIME = 0x23,      // "1" a 24-hour clock, "0" a 12-hour one
    WIN_LOCALE_ICENTURY = 0x24,   // "1" four-digit years
    WIN_LOCALE_ITLZERO = 0x25,    // "1" hours with a leading zero
    WIN_LOCALE_IDAYLZERO = 0x26,  // "1" days with a leading zero
    WIN_LOCALE_IMONLZERO = 0x27,  // "1" months with a leading zero
    WIN_LOCALE_S1159 = 0x28,      // the morning designator
    WIN_LOCALE_S2359 = 0x29,      // the afternoon designator
};
size_t win_locale_info(uint32_t locale, int item, char *buffer, size_t size);

// The application profile of a program, kept in $QUENDAL_PROFILE_DIR (else
// $XDG_CONFIG_HOME/quendal, else ~/.config/quendal) as "<program>.ini".
int win_profile_get_int(const char *program, const char *section, const char *key, int fallback);
// The value, else the fallback, with a terminator: its length (cut to fit the buffer).
size_t win_profile_get_string(const char *program, const char *section, const char *key, const char *fallback,
                              char *buffer, size_t size);
// 1 when written; the file is made (mode 0600) when missing.
int win_profile_write_int(const char *program, const char *section, const char *key, int value);
int win_profile_write_string(const char *program, const char *section, const char *key, const char *value);
// The section with every value in it removed: 1, also when there was none.
int win_profile_delete_section(const char *program, const char *section);

#ifdef __cplusplus
}
#endif
