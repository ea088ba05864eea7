// The common ground of the calendar services: the date record, the date context with its
// error routine, Julian day numbers (the Julian calendar before the reform of October 1582,
// the Gregorian one after it), days of the year and of the week, and the current date.
#pragma once

#include "ulsmere.h"

#include <cstdint>

namespace ulsm {

struct Date {
    int16_t year;   // consecutive: year 0 lies between -1 and 1
    uint8_t month, day, hour, minute, second;
};

struct DayTime {
    int32_t day;       // day 1 is 1 January 4712 before year 1 (Julian calendar)
    int32_t seconds;   // of the day, 0 to 86399
};

enum DateError : int32_t {
    kNoLanguageData = 600,
    kNotLeapYear = 1848,
    kDayNumberBelowOne = 1854,
};

using DateErrorRoutine = void (*)(void *argument, int32_t number);

struct DateContext {
    DateErrorRoutine error;
    void *error_argument;
    const lxhnd *handle;
    int32_t last_error;   // the last number raised, for routines that return
    Date fixed_today;     // used instead of the clock when its year is not 0
    uint8_t default_format[48];   // the handle's date format, compiled
    size_t default_format_length;
};

void date_start(DateContext *context, const lxhnd *handle, DateErrorRoutine routine, void *argument);
// Calls the error routine. A routine that returns leaves the number in last_error, and the
// operation then returns its failure value.
void date_error(DateContext *context, int32_t number);

bool is_leap_year(int32_t year);
int32_t day_number(int32_t year, int32_t month, int32_t day);
// False (error 1854 raised) for a day number below 1.
bool date_of_day_number(DateContext *context, int32_t number, Date *out);
// False (error 1848 raised) for day 366 of a year that is not leap.
bool month_day_of_year_day(DateContext *context, int32_t year, int32_t year_day, uint8_t *month, uint8_t *day);
// 1 to 7, counted from the territory's first day of the week (0 for Sunday in AMERICA).
int32_t day_of_week(int32_t number, int32_t first_day);
DayTime to_day_time(const Date &date);
bool from_day_time(DateContext *context, const DayTime &pair, Date *out);
void current_date(const DateContext *context, Date *out, int32_t *milliseconds);

}  // namespace ulsm
