// Calendar and date arithmetic on seven-byte dates and Julian day numbers: Julian calendar
// up to 4 October 1582, Gregorian from 15 October 1582; day 1 is 1 January -4712.
//
// Entry points: evdjul, evdfjl, evdydm, evddow, evdhms, evdjds, evdadd, evdspt, evdngi,
// evddif, evdcmp, evdadm, evdmbw, evdlsd, evdnxd, evdzon, evdntm, evdtru, evdrnd, evdunt,
// evdtrf, evdrnf.
#include "date_tables.h"

#include <cctype>
#include <cstring>
#include <string>

namespace numdate {

// Converts between seven-byte dates, calendar fields and Julian day numbers, and builds date
// arithmetic, truncation and rounding on top. Most operations unpack the bytes with evd_split,
// work on plain integers and pack the result with evd_make; day arithmetic goes through evdjul and
// evdfjl, which must stay exact inverses across the 1582 calendar change. The century and year
// bytes are stored plus 100 and the time bytes plus 1, so 1999 becomes 119 and 199 and midnight
// becomes 1, 1, 1. Rounding moves the date forward where needed and leaves the cut to evdtru, so
// the two must agree on their unit codes. Failures come back as nonzero codes.
void evd_make(uint8_t *date, int year, int month, int day, int hour, int minute, int second)
{
    date[0] = static_cast<uint8_t>(year / 100 + 100);
    date[1] = static_cast<uint8_t>(year % 100 + 100);
    date[2] = static_cast<uint8_t>(month);
    date[3] = static_cast<uint8_t>(day);
    date[4] = static_cast<uint8_t>(hour + 1);
    date[5] = static_cast<uint8_t>(minute + 1);
    date[6] = static_cast<uint8_t>(second + 1);
}

void evd_split(const uint8_t *date, int *year, int *month, int *day, int *hour, int *minute,
               int *second)
{
    *year = date[0] * 100 + date[1] - 10100;
    *month = date[2];
    *day = date[3];
    *hour = date[4] - 1;
    *minute = date[5] - 1;
    *second = date[6] - 1;
}

// Counts the days before the year, then adds the day within it. For 1 January 2000 the Julian
// count is 1677 + 730000 + 1719880 + 1 = 2451558, and the Gregorian correction of -4 + 1 - 10
// makes it 2451545.
int32_t evdjul(int y, int m, int d)
{
    if (m < 1 || m > 12)
        m = m < 1 ? 1 : 12;  // only valid dates reach here; keep the table index in range
    // The first year is set apart because day 1 must fall on its 1 January; the formula takes over
    // at -4711, where it gives 365 days before the year.
    int32_t j = y == -4712 ? 0 : (y + 4711) / 4 + 365 * y + 1719880;
    j += kCumulativeDays[m] + d + ((m > 2 && evdlpy(y)) ? 1 : 0);
    // Takes off the ten days dropped in 1582 and the century leap days since then, and gives back
    // those of years divisible by 400. The offsets leave the year itself out, because its own 29
    // February is counted through evdlpy above.
    if (y >= 1583)
        j += (y - 1501) / -100 + (y - 1201) / 400 - 10;
    // Within 1582 only dates from 15 October on lose the ten days, so 4 October is 2299160 and 15
    // October 2299161.
    if (y == 1582 && (m > 10 || (m == 10 && d > 14)))
        j -= 10;
    return j;
}

int32_t evd_julian_of(const uint8_t *date)
{
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    return evdjul(y, m, d);
}

// Turns day n of a year into month and day without a table.
void evdydm(int year, int n, int *month, int *day)
{
    const int k = evdlpy(year) ? 1 : 0;
    // Days after February are shifted as if that month had 30 days, the pattern the division by
    // 3055 expects. Day 60 of a common year becomes 62, then t = 15300, which gives month 5 - 2 =
    // 3 and day 62 - 152 + 91 = 1.
    if (n > 59 + k)
        n += 2 - k;
    const int t = 100 * n + 9100;
    *month = t / 3055 - 2;
    *day = n - (t - t % 3055) / 100 + 91;
}

// The inverse of evdjul, with one branch each for the first year, the Julian calendar and the
// Gregorian calendar. The outputs stay unwritten when the day number is below 1.
int evdfjl(int32_t a, int *year, int *month, int *day)
{
    if (a <= 0)
        return EVD_JULIAN_OUT_OF_RANGE;
    if (a <= 365) {
        *year = -4712;
        evdydm(*year, a, month, day);
        return 0;
    }
    if (a <= 2299160) {
        // Position in a four-year cycle of 1461 days that begins with -4711 and has its leap year
        // last.
        const int32_t l = (a - 366) % 1461;
        const int32_t r = l % 365;
        int doy, offset;
        // Remainder 0 in a fifth block of 365 days is the extra day of the leap year: l = 1460 is
        // day 366 of the fourth year, not day 1 of a fifth.
        if (r != 0 || l / 365 != 4) {
            doy = r + 1;
            offset = l / 365;
        } else {
            doy = 366;
            offset = 3;
        }
        *year = (a - 366) / 1461 * 4 + offset - 4711;
        evdydm(*year, doy, month, day);
        return 0;
    }
    // Works in years that begin in March, so that the leap day comes last. Day 2451545 gives b =
    // 2921703, which is 19 centuries with 145860 left, then c = 145863, e = 1532 and f = 10: 1
    // January of year 99 + 1900 + 1 = 2000. The product is 64-bit because 4 * a can exceed 32
    // bits.
    const int64_t b = 4 * int64_t{a} - 6884477;
    const int64_t c = (b % 146097) / 4 * 4 + 3;
    const int64_t e = (c % 1461) / 4 * 5 + 2;
    *day = static_cast<int>((e % 153) / 5 + 1);
    const int64_t f = e / 153;
    *month = static_cast<int>(f > 9 ? f - 9 : f + 3);
    *year = static_cast<int>(c / 1461 + (b / 146097) * 100 + (f > 9 ? 1 : 0));
    return 0;
}

// Gives 1 to 7, counted from the language's first day of the week. With first_day_of_week 0, day
// 2451545 leaves 6516 % 7 = 6 and so gives 7, a Saturday, which makes Sunday 1.
int evddow(int32_t julian, const evd_language &lang)
{
    int r = static_cast<int>((int64_t{julian} - lang.first_day_of_week - 2445029) % 7);
    // The remainder keeps the sign of the dividend, so days before the reference day need lifting
    // into 0 to 6.
    if (r < 0)
        r += 7;
    return r + 1;
}

void evdhms(int32_t s, int *hour, int *minute, int *second)
{
    *hour = s / 3600;
    *minute = (s % 3600) / 60;
    *second = s % 60;
}

void evdjds(const uint8_t *date, int32_t *julian, int32_t *seconds)
{
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    *julian = evdjul(y, m, d);
    *seconds = 3600 * hh + 60 * mi + ss;
}

// Adds days and seconds, either of them possibly negative. The result is written only on success,
// and it may be the same buffer as date because all fields are unpacked first.
int evdadd(uint8_t *result, const uint8_t *date, evd_interval interval)
{
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    int64_t days = interval.days;
    if (interval.seconds != 0) {
        int64_t t = int64_t{interval.seconds} + 3600 * hh + 60 * mi + ss;
        int64_t within = t % 86400;
        int64_t borrow = 0;
        // Division truncates toward zero, so a negative time of day borrows a day: midnight less
        // one second gives t = -1, within = 86399 and one day back, which is 23:59:59 of the day
        // before.
        if (within < 0) {
            within += 86400;
            borrow = 1;
        }
        days += t / 86400 - borrow;
        hh = static_cast<int>(within / 3600);
        mi = static_cast<int>((within % 3600) / 60);
        ss = static_cast<int>(within % 60);
    }
    if (days != 0) {
        const int64_t j = int64_t{evdjul(y, m, d)} + days;
        // Checked before the conversion, so evdfjl below gets a positive day that fits 32 bits and
        // its result need not be tested.
        if (j <= 0 || j > kElementRows[EVD_J].high)
            return EVD_JULIAN_OUT_OF_RANGE;
        evdfjl(static_cast<int32_t>(j), &y, &m, &d);
    }
    evd_make(result, y, m, d, hh, mi, ss);
    return 0;
}

// Splits a number of days into whole days and seconds; 0.5 becomes 0 days and 43200 seconds. The
// number's first byte is its length, which is why length + 1 bytes are copied.
int evdspt(const uint8_t *days, evd_interval *interval)
{
    if (evn_is_infinity(days))
        return EVN_VALUE_ERROR;
    uint8_t v[EVN_VALUE_SIZE];
    std::memcpy(v, days, static_cast<size_t>(days[0]) + 1);
    // A day count beyond the calendar cannot move any date; keep it from wrapping.
    uint8_t limit[EVN_VALUE_SIZE];
    evn_from_int64(10000000, limit);
    uint8_t magnitude[EVN_VALUE_SIZE];
    std::memcpy(magnitude, v, static_cast<size_t>(v[0]) + 1);
    // The limit is compared with the absolute value, so that large negative counts are refused as
    // well.
    if (evn_is_negative(magnitude))
        evnneg(magnitude);
    if (evncmp(magnitude, limit) > 0)
        return EVD_JULIAN_OUT_OF_RANGE;
    interval->days = evn_to_integer_truncated(v);
    interval->seconds = 0;
    uint8_t fraction[EVN_VALUE_SIZE];
    evn_fraction(v, fraction);
    if (!evn_is_zero(fraction)) {
        uint8_t per_day[EVN_VALUE_SIZE], seconds[EVN_VALUE_SIZE];
        evn_from_int64(86400, per_day);
        evnmul(fraction, per_day, seconds);
        evn_storage st;
        if (evnsto(seconds, evn_constraint(44, 0), &st, false, true) != 0)
            return EVN_VALUE_ERROR;
        interval->seconds = evn_to_integer_truncated(st.value);
    }
    return 0;
}

// Negates an interval so that a positive seconds part stays positive: 2 days and 3600 seconds
// become -3 days and 82800 seconds, the same -176400 seconds in all.
evd_interval evdngi(evd_interval in)
{
    evd_interval out;
    if (in.seconds <= 0) {
        out.days = -in.days;
        out.seconds = -in.seconds;
    } else {
        out.days = -in.days - 1;
        out.seconds = 86400 - in.seconds;
    }
    return out;
}

// Writes date1 less date2 in days. Noon less 18:00 of the day before gives whole = 0 and seconds =
// 64800, so 0.75.
void evddif(uint8_t *number, const uint8_t *date1, const uint8_t *date2)
{
    int32_t j1, s1, j2, s2;
    evdjds(date1, &j1, &s1);
    evdjds(date2, &j2, &s2);
    int64_t whole, seconds;
    // Borrowing a day keeps the seconds between 1 and 86400. Equal times borrow too: the division
    // then yields exactly 1 and restores the day.
    if (s2 >= s1) {
        whole = int64_t{j1} - 1 - j2;
        seconds = s1 - s2 + 86400;
    } else {
        whole = int64_t{j1} - j2;
        seconds = s1 - s2;
    }
    uint8_t a[EVN_VALUE_SIZE], b[EVN_VALUE_SIZE], q[EVN_VALUE_SIZE];
    evn_from_int64(seconds, a);
    evn_from_int64(86400, b);
    evndiv(a, b, q);
    evn_from_int64(whole, a);
    evnadd(a, q, number);
}

int evdcmp(const uint8_t *date1, const uint8_t *date2)
{
    // Comparing bytes gives date order because the fields run from century to second and the added
    // offsets keep earlier years smaller, those before year 0 included.
    const int c = std::memcmp(date1, date2, EVD_DATE_SIZE);
    return (c > 0) - (c < 0);
}

// Moves by whole months and keeps the time of day; months may be negative.
int evdadm(uint8_t *result, const uint8_t *date, int32_t months)
{
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    const int64_t t = 12 * int64_t{y} + m + months;
    int64_t r = t % 12;
    int64_t year = t / 12;
    // December makes t a multiple of 12: December 2023 gives t = 24288, thus 2024 with remainder
    // 0, corrected to month 12 of 2023. Negative totals are lifted into 1 to 12 by the same step.
    if (r <= 0) {
        --year;
        r += 12;
    }
    if (year < -4712 || year > 4712)
        return EVD_JULIAN_OUT_OF_RANGE;
    const int new_year = static_cast<int>(year), new_month = static_cast<int>(r);
    const int length = month_length(new_year, new_month);
    // The last day of a month stays the last day, so 28 February 2023 plus one month is 31 March.
    // A day that the new month lacks falls back to its end.
    if (d == month_length(y, m) || d > length)
        d = length;
    evd_make(result, new_year, new_month, d, hh, mi, ss);
    return 0;
}

// Whole months come from year and month alone; the rest is added as a fraction of a 31-day month,
// whatever the real length. 15 March against 1 February at the same time of day gives 1 + 14/31.
void evdmbw(uint8_t *number, const uint8_t *date1, const uint8_t *date2)
{
    int y1, m1, d1, h1, i1, s1, y2, m2, d2, h2, i2, s2;
    evd_split(date1, &y1, &m1, &d1, &h1, &i1, &s1);
    evd_split(date2, &y2, &m2, &d2, &h2, &i2, &s2);
    const int64_t months = 12 * int64_t{y1 - y2} + m1 - m2;
    evn_from_int64(months, number);
    const bool both_ends = d1 == month_length(y1, m1) && d2 == month_length(y2, m2);
    // With equal days, or with both dates at their month's end, the result is a whole number and
    // the times of day are ignored.
    if (d1 == d2 || both_ends)
        return;
    const int64_t seconds = (int64_t{d1} - d2) * 86400 + (3600 * h1 + 60 * i1 + s1) -
                            (3600 * h2 + 60 * i2 + s2);
    uint8_t a[EVN_VALUE_SIZE], b[EVN_VALUE_SIZE], q[EVN_VALUE_SIZE];
    evn_from_int64(seconds, a);
    evn_from_int64(31 * 86400, b);
    evndiv(a, b, q);
    evnadd(number, q, number);
}

void evdlsd(uint8_t *result, const uint8_t *date)
{
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    evd_make(result, y, m, month_length(y, m), hh, mi, ss);
}

// Finds the next date with the named weekday, keeping the time of day. A name that evdfld refuses
// returns its error and leaves result unwritten.
int evdnxd(uint8_t *result, const uint8_t *date, const char *day_name, size_t length,
           const evd_language &lang)
{
    const char *cursor = day_name;
    long target = 0;
    const int error = evdfld(&cursor, day_name + length, EVD_DY, lang, &target);
    if (error)
        return error;
    const int w = evddow(evd_julian_of(date), lang);
    evd_interval step;
    // The step is 1 to 7 days, so a date already on the wanted weekday moves a full week. This
    // needs evdfld and evddow to number the days alike for the same language.
    step.days = w < target ? static_cast<int32_t>(target - w) : static_cast<int32_t>(target - w + 7);
    return evdadd(result, date, step);
}

// Looks a three-letter zone name up without regard to case; index is set only when it is found.
int evdzon(const char *zone, size_t length, int *index)
{
    if (length != 3)
        return EVN_VALUE_ERROR;
    char lowered[4];
    for (int i = 0; i < 3; ++i)
        lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(zone[i])));
    lowered[3] = 0;
    for (int i = 0; i < kZoneCount; ++i)
        if (std::strcmp(kZoneTable[i].name, lowered) == 0) {
            *index = i;
            return 0;
        }
    return EVN_VALUE_ERROR;
}

int evdntm(uint8_t *result, const uint8_t *date, int from_zone, int to_zone)
{
    if (from_zone < 0 || from_zone >= kZoneCount || to_zone < 0 || to_zone >= kZoneCount)
        return EVN_VALUE_ERROR;
    evd_interval shift;
    // The table values are taken as minutes, and the difference leads from the first zone's time
    // to the second's.
    shift.seconds = (kZoneTable[to_zone].value - kZoneTable[from_zone].value) * 60;
    return evdadd(result, date, shift);
}

int evdtru(uint8_t *result, const uint8_t *date, int code, const evd_language &lang)
{
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    switch (code) {
    case EVD_CC: case EVD_SCC:
        evd_make(result, y, 1, 1, 0, 0, 0);
        // Setting the year-in-century byte to its zero, 100, turns 1999 (119, 199) into 1900.
        result[1] = 100;
        return 0;
    case EVD_Y: case EVD_YY: case EVD_YYY: case EVD_YYYY: case EVD_SYYYY: case EVD_YEAR:
    case EVD_SYEAR:
        evd_make(result, y, 1, 1, 0, 0, 0);
        return 0;
    case EVD_Q:
        // Steps back to the quarter's first month: August gives 8 - 7 % 3 = 7.
        evd_make(result, y, m - (m - 1) % 3, 1, 0, 0, 0);
        return 0;
    case EVD_MM: case EVD_MONTH: case EVD_MON:
        evd_make(result, y, m, 1, 0, 0, 0);
        return 0;
    case EVD_WW: {
        const int n = day_of_year(y, m, d);
        int mm, dd;
        // These weeks run from 1 January, whatever its weekday: day 10 goes back to day 8.
        evdydm(y, n - (n - 1) % 7, &mm, &dd);
        evd_make(result, y, mm, dd, 0, 0, 0);
        return 0;
    }
    case EVD_W:
        // Weeks of the month begin on days 1, 8, 15, 22 and 29.
        evd_make(result, y, m, d - (d - 1) % 7, 0, 0, 0);
        return 0;
    case EVD_D: case EVD_DAY: case EVD_DY: {
        uint8_t midnight[EVD_DATE_SIZE];
        // The time is cleared first, since evdadd keeps the time of day when it steps back to the
        // start of the week.
        evd_make(midnight, y, m, d, 0, 0, 0);
        evd_interval back;
        back.days = 1 - evddow(evd_julian_of(date), lang);
        return evdadd(result, midnight, back);
    }
    case EVD_DD: case EVD_DDD: case EVD_J:
        evd_make(result, y, m, d, 0, 0, 0);
        return 0;
    case EVD_HH: case EVD_HH24:
        evd_make(result, y, m, d, hh, 0, 0);
        return 0;
    case EVD_MI:
        evd_make(result, y, m, d, hh, mi, 0);
        return 0;
    default:
        return EVD_BAD_TRUNC_UNIT;
    }
}

namespace {

// Moves a date to the same day and time of a later month (past December: next year).
void add_whole_months(uint8_t *date, int months)
{
    // The day is carried over even if the new month lacks it, as in 31 January plus one month.
    // That holds only because evdtru, which follows for the units that come here, sets the day to
    // 1.
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    m += months;
    while (m > 12) {
        m -= 12;
        ++y;
    }
    evd_make(date, y, m, d, hh, mi, ss);
}

} // namespace

// Moves a copy of the date so that cutting it down with evdtru gives the nearest unit. Errors
// return before result is written.
int evdrnd(uint8_t *result, const uint8_t *date, int code, const evd_language &lang)
{
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    uint8_t moved[EVD_DATE_SIZE];
    std::memcpy(moved, date, EVD_DATE_SIZE);
    evd_interval half_week;
    half_week.days = 3;
    half_week.seconds = 12 * 3600;
    int error = 0;
    switch (code) {
    case EVD_CC: case EVD_SCC: {
        // Moves away from year 0 by half a century: 1950 becomes 2000 and stays there, while 1949
        // becomes 1999 and is cut to 1900.
        const int shifted = y < 0 ? y - 50 : y + 50;
        if (shifted < -4712 || shifted > 4712)
            return EVD_JULIAN_OUT_OF_RANGE;
        evd_make(moved, shifted, 1, 1, 0, 0, 0);
        break;
    }
    case EVD_Y: case EVD_YY: case EVD_YYY: case EVD_YYYY: case EVD_SYYYY: case EVD_YEAR:
    case EVD_SYEAR:
        if (m >= 7) {
            // The year byte stepping past 99 raises the century byte.
            if (moved[1] == 199) {
                moved[1] = 100;
                ++moved[0];
            } else {
                ++moved[1];
            }
        }
        break;
    case EVD_Q:
        // The third month of a quarter goes up whatever the day, the second only past the middle
        // of the month.
        if ((m - 1) % 3 == 2 || ((m - 1) % 3 == 1 && d > kMidMonthDay))
            add_whole_months(moved, 3);
        break;
    case EVD_MM: case EVD_MONTH: case EVD_MON:
        if (d > kMidMonthDay)
            add_whole_months(moved, 1);
        break;
    case EVD_WW:
        error = evdadd(moved, date, half_week);
        // A week that would start in the next year is pulled back to 31 December, so that evdtru
        // finds the old year's last week. The month m is necessarily December here.
        if (!error && moved[0] * 100 + moved[1] != date[0] * 100 + date[1])
            evd_make(moved, y, m, 31, hh, mi, ss);
        break;
    case EVD_W:
        error = evdadd(moved, date, half_week);
        // Likewise a move into the next month falls back to the 29th, where the last short week
        // begins: 30 April becomes 29 April. February of a common year has no 29th, so there the
        // move into March stands.
        if (!error && moved[2] != date[2] && !(m == 2 && !evdlpy(y)))
            evd_make(moved, y, m, 29, hh, mi, ss);
        break;
    case EVD_D: case EVD_DAY: case EVD_DY:
        error = evdadd(moved, date, half_week);
        break;
    case EVD_DD: case EVD_DDD: case EVD_J:
        if (hh >= 12) {
            evd_interval day;
            day.days = 1;
            error = evdadd(moved, date, day);
        }
        break;
    case EVD_HH: case EVD_HH24:
        // Adding half an hour carries into the next hour, and at 23:30 into the next day, which is
        // why it goes through evdadd.
        if (mi >= 30) {
            evd_interval half;
            half.seconds = 30 * 60;
            error = evdadd(moved, date, half);
        }
        break;
    case EVD_MI:
        if (ss >= 30) {
            evd_interval half;
            half.seconds = 30;
            error = evdadd(moved, date, half);
        }
        break;
    default:
        return EVD_BAD_TRUNC_UNIT;
    }
    if (error)
        return error;
    return evdtru(result, moved, code, lang);
}

namespace {

// A unit word of at most eight characters as one number, its first character lowest.
constexpr uint64_t unit_key(const char *word)
{
    uint64_t key = 0;
    // Eight characters fill the 64 bits; a ninth would shift by 64, which is undefined.
    for (size_t i = 0; word[i]; ++i)
        key |= uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
    return key;
}

} // namespace

int evdunt(const char *unit, size_t length, int *code)
{
    // The longest spelling is a five-letter unit with a four-letter suffix, such as SYEARSPTH.
    if (length < 1 || length > 9)
        return EVD_UNKNOWN_UNIT;
    // The word is read in a fixed buffer and looked up as one number: ROUND and TRUNC by a
    // unit look it up at every call.
    char u[9];
    size_t n = length;
    // Only 'a' to 'z' are raised, by hand, so the locale has no influence.
    for (size_t i = 0; i < n; ++i)
        u[i] = unit[i] >= 'a' && unit[i] <= 'z' ? static_cast<char>(unit[i] - 'a' + 'A') : unit[i];
    const auto ends_with = [&](const char *s, size_t k) { return n >= k && std::memcmp(u + n - k, s, k) == 0; };
    // The four-letter suffixes come first, as DDSPTH would otherwise lose only TH and leave DDSP.
    // MONTH itself ends in TH and is looked up as MON; evdtru and evdrnd handle both codes in the
    // same case.
    if (ends_with("SPTH", 4) || ends_with("THSP", 4))
        n -= 4;
    else if (ends_with("SP", 2) || ends_with("TH", 2))
        n -= 2;
    // No unit is longer than five characters; a NUL would pass for the end of a shorter one.
    if (n == 0 || n > 5 || std::memchr(u, 0, n))
        return EVD_UNKNOWN_UNIT;
    // Must be built in the same byte order as unit_key, or no entry would match.
    uint64_t key = 0;
    for (size_t i = 0; i < n; ++i)
        key |= uint64_t{static_cast<unsigned char>(u[i])} << (8 * i);
    static constexpr struct {
        uint64_t key;
        int code;
    } units[] = {{unit_key("Y"), EVD_Y},         {unit_key("Q"), EVD_Q},         {unit_key("W"), EVD_W},
                 {unit_key("D"), EVD_D},         {unit_key("J"), EVD_J},         {unit_key("CC"), EVD_CC},
                 {unit_key("YY"), EVD_YY},       {unit_key("MM"), EVD_MM},       {unit_key("WW"), EVD_WW},
                 {unit_key("DD"), EVD_DD},       {unit_key("DY"), EVD_DY},       {unit_key("HH"), EVD_HH},
                 {unit_key("MI"), EVD_MI},       {unit_key("SCC"), EVD_SCC},     {unit_key("YYY"), EVD_YYY},
                 {unit_key("MON"), EVD_MON},     {unit_key("DDD"), EVD_DDD},     {unit_key("YYYY"), EVD_YYYY},
                 {unit_key("DAY"), EVD_DAY},     {unit_key("YEAR"), EVD_YEAR},   {unit_key("HH12"), EVD_HH24},
                 {unit_key("HH24"), EVD_HH24},   {unit_key("SYYYY"), EVD_SYYYY}, {unit_key("SYEAR"), EVD_SYEAR},
                 {unit_key("MONTH"), EVD_MONTH}};
    for (const auto &e : units)
        if (e.key == key) {
            *code = e.code;
            return 0;
        }
    return EVD_UNKNOWN_UNIT;
}

// Truncates by a unit given as text; an unknown unit returns its error before result is touched.
int evdtrf(uint8_t *result, const uint8_t *date, const char *unit, size_t length,
           const evd_language &lang)
{
    int code = 0;
    const int error = evdunt(unit, length, &code);
    return error ? error : evdtru(result, date, code, lang);
}

int evdrnf(uint8_t *result, const uint8_t *date, const char *unit, size_t length,
           const evd_language &lang)
{
    int code = 0;
    const int error = evdunt(unit, length, &code);
    return error ? error : evdrnd(result, date, code, lang);
}

} // namespace numdate
