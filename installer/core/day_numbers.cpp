// Day-number arithmetic with truncating divisions, as the calendar services have always done
// it, so that day numbers stored by them read back the same.
#include "day_numbers.h"

#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace ulsm {

namespace {

// Converts dates to running day numbers and back, so that weekdays become integer arithmetic. Both
// directions depend on the same leap-year rule and the same break in October 1582, so a change to
// one must be matched in the other. Failures go through the context's error routine before false
// is returned.
constexpr int32_t kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int32_t kFirstGregorianDay = 2299161;

}  // namespace

void date_start(DateContext *context, const lxhnd *handle, DateErrorRoutine routine, void *argument)
{
    // Clearing also zeroes the fixed date, so that must be set afterwards.
    std::memset(context, 0, sizeof *context);
    context->error = routine;
    context->error_argument = argument;
    context->handle = handle;
}

void date_error(DateContext *context, int32_t number)
{
    context->last_error = number;
    if (context->error)
        context->error(context->error_argument, number);
}

bool is_leap_year(int32_t year)
{
    if (year >= 1583)
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Year -4712 counts as 365 days, which both conversions rely on.
    return year % 4 == 0 && year != -4712;
}

int32_t day_number(int32_t year, int32_t month, int32_t day)
{
    int32_t leap = month >= 3 && is_leap_year(year) ? 1 : 0;
    // The month must be 1 to 12. The division counts the leap days of earlier years.
    int32_t n = (year == -4712 ? 0 : 365 * year + (year + 4711) / 4 + 1719880) + leap + kDaysBefore[month - 1] + day;
    // Takes off the ten days dropped in 1582 and the century leap days skipped since: 1701 gives
    // -2 + 1 - 10 = -11.
    if (year >= 1583)
        n += (1501 - year) / 100 + (year - 1201) / 400 - 10;
    else if (year == 1582 && (month > 10 || (month == 10 && day > 14)))
        n -= 10;
    return n;
}

bool month_day_of_year_day(DateContext *context, int32_t year, int32_t year_day, uint8_t *month, uint8_t *day)
{
    int32_t leap = is_leap_year(year) ? 1 : 0;
    if (year_day == 366 && !leap) {
        date_error(context, kNotLeapYear);
        return false;
    }
    int32_t a = year_day;
    // Gives February 30 days so that one formula fits every month: day 60 of a common year becomes
    // 62, c is 15300, and the result is 1 March.
    if (a > 59 + leap)
        a += 2 - leap;
    int32_t c = 100 * a + 9100;
    *month = uint8_t(c / 3055 - 2);
    *day = uint8_t(a + 91 - (c - c % 3055) / 100);
    return true;
}

bool date_of_day_number(DateContext *context, int32_t n, Date *out)
{
    *out = Date{};
    if (n < 1) {
        date_error(context, kDayNumberBelowOne);
        return false;
    }
    if (n <= 365) {
        out->year = -4712;
        return month_day_of_year_day(context, -4712, n, &out->month, &out->day);
    }
    if (n >= kFirstGregorianDay) {
        // Years run from March here, which puts the leap day last: 2299161 gives k = 7 and day 15,
        // so 15 October 1582.
        int64_t b = 4 * int64_t(n) - 6884477;
        int64_t c = 4 * ((b % 146097) / 4) + 3;
        int64_t e = 5 * ((c % 1461) / 4) + 2;
        int64_t k = e / 153;
        out->day = uint8_t((e % 153) / 5 + 1);
        out->month = uint8_t(k < 10 ? k + 3 : k - 9);
        out->year = int16_t(100 * (b / 146097) + c / 1461 + (k >= 10 ? 1 : 0));
        return true;
    }
    int32_t h = (n - 366) % 1461, q = h % 365;
    int32_t cycle_year, year_day;
    // The last day of a four-year cycle, h = 1460, would otherwise start a fifth year.
    if (q == 0 && h / 365 == 4) {
        cycle_year = 3;
        year_day = 366;
    } else {
        cycle_year = h / 365;
        year_day = q + 1;
    }
    out->year = int16_t(4 * ((n - 366) / 1461) + cycle_year - 4711);
    return month_day_of_year_day(context, out->year, year_day, &out->month, &out->day);
}

int32_t day_of_week(int32_t number, int32_t first_day)
{
    // Earlier days leave a negative remainder: 2299161 with first_day 0 gives -2, then 5, so the
    // result is 6.
    int32_t w = (number - first_day - 2445029) % 7;
    if (w < 0)
        w += 7;
    return w + 1;
}

DayTime to_day_time(const Date &date)
{
    return {day_number(date.year, date.month, date.day), date.hour * 3600 + date.minute * 60 + date.second};
}

bool from_day_time(DateContext *context, const DayTime &pair, Date *out)
{
    if (!date_of_day_number(context, pair.day, out))
        return false;
    // The time goes in last because the date conversion clears the whole record.
    out->hour = uint8_t(pair.seconds / 3600);
    out->minute = uint8_t(pair.seconds / 60 % 60);
    out->second = uint8_t(pair.seconds % 60);
    return true;
}

void current_date(const DateContext *context, Date *out, int32_t *milliseconds)
{
    // A null context also means the clock.
    if (context && context->fixed_today.year != 0) {
        *out = context->fixed_today;
        if (milliseconds)
            *milliseconds = 0;
        return;
    }
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    *out = Date{int16_t(local.tm_year + 1900), uint8_t(local.tm_mon + 1), uint8_t(local.tm_mday),
                uint8_t(local.tm_hour),    uint8_t(local.tm_min),     uint8_t(local.tm_sec)};
    if (milliseconds)
        *milliseconds = int32_t(now.tv_usec / 1000);
}

}  // namespace ulsm
