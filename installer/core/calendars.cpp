// The built-in calendar table with its eras, Persian months and Hijrah years, and the three
// converters, which stand on the day numbers and the date reader of the date services.
#include "calendars.h"

#include "calendar_files.h"
#include "date_pictures.h"

#include <cstring>
#include <string>

namespace ulsm {

namespace {

// Built-in eras; an extension file of the calendar continues them.
const EraRecord kJapaneseEras[] = {{"Meiji", "M", "", "", 2403584, 2419613},
                                   {"Taisho", "T", "", "", 2419614, 2424874},
                                   {"Showa", "S", "", "", 2424875, 2447534},
                                   {"Heisei", "H", "", "", 2447535, 0}};
// Day 2419403 is 1 January 1912, so convert_era turns 2024 into year 2024 - 1912 + 1 = 113.
const EraRecord kRocEras[] = {{"Republic of China", "ROC", "", "", 2419403, 0}};
const EraRecord kThaiEras[] = {{"Buddhist Era", "BE", "", "", 1523093, 0}};

struct Month {
    int32_t first, last;   // days of the year
};

// Six months of 31 days, five of 30 and one of 29 (30 when the year has 366 days); the year
// starts on 21 March.
const Month kPersianMonths[] = {{1, 31},    {32, 62},   {63, 93},   {94, 124},  {125, 155}, {156, 186},
                                {187, 216}, {217, 246}, {247, 276}, {277, 306}, {307, 336}, {337, 366}};
constexpr char kPersianNewYear[] = "MAR-21";
// A Persian year is the Gregorian year in which it starts less 621: the one that starts on 21
// March 2024 is 1403.
constexpr int32_t kPersianOffset = 621;

// Hijrah months alternate 30 and 29 days; the last one has 30 in the cycle's long years.
const Month kHijrahMonths[] = {{1, 30},    {31, 59},   {60, 89},   {90, 118},  {119, 148}, {149, 177},
                               {178, 207}, {208, 236}, {237, 266}, {267, 295}, {296, 325}, {326, 355}};
// The day number of the first day of year 1, which is also day 1 of the first 30-year cycle.
constexpr int32_t kHijrahEpoch = 1948440;
// Days in a cycle: 30 years of 354 days and one more day for each of the 11 long years, 10620 + 11
// = 10631. It must change with long_hijrah_year.
constexpr int32_t kHijrahCycle = 10631;
// The long years (355 days) of the 30-year cycle.
constexpr bool long_hijrah_year(int32_t year_in_cycle)
{
    switch (year_in_cycle) {
    case 2: case 5: case 7: case 10: case 13: case 16: case 18: case 21: case 24: case 26: case 29:
        return true;
    default:
        return false;
    }
}

// First day (within the cycle, from 1) of each year of the cycle.
int32_t hijrah_year_start(int32_t year_in_cycle)
{
    // Adds up the lengths of the years before the one asked for, so year 1 starts on day 1 and
    // year 3 on day 1 + 354 + 355 = 710.
    int32_t day = 1;
    for (int32_t y = 1; y < year_in_cycle; ++y)
        day += long_hijrah_year(y) ? 355 : 354;
    return day;
}

// The row's index is the calendar number, because calendar_info indexes the table without a
// search. The rows must stay in the order of CalendarNumber.
const CalendarInfo kCalendars[] = {
    {"GREGORIAN", "", "", 0},
    {"Japanese Imperial", "ji", "Japanese - Imperial Calendar", 830},
    {"ROC Official", "co", "Republic of China - Official/Solar calendar", 860},
    {"Thai Buddha", "tb", "Thailand - buddha calendar", 41},
    {"Persian", "pg", "Persian - Gregorian equivalent calendar", 500},
    {"Arabic Hijrah", "ah", "Arabic Hijrah - Lunar calendar", 36},
    {"English Hijrah", "eh", "English Hijrah - Lunar calendar", 1},
};

// Copies kHijrahMonths into the narrower records that lunar_day_split takes. The static
// initializer runs on the first call only, and the array lives as long as the program, so calendar
// records may keep the pointer.
const LunarMonth *hijrah_months()
{
    static LunarMonth months[12];
    static bool made = [] {
        for (int m = 0; m < 12; ++m)
            months[m] = {uint8_t(m + 1), uint16_t(kHijrahMonths[m].first), uint16_t(kHijrahMonths[m].last)};
        return true;
    }();
    (void)made;
    return months;
}

// Made once, like the months. Both ends are inclusive: year 1 covers days 1 to 354, the long year
// 2 covers 355 to 709, and year 30 ends on day 10631.
const LunarYear *hijrah_years()
{
    static LunarYear years[30];
    static bool made = [] {
        for (int y = 1; y <= 30; ++y) {
            int32_t first = hijrah_year_start(y);
            years[y - 1] = {uint8_t(y), uint16_t(first), uint16_t(first + (long_hijrah_year(y) ? 354 : 353))};
        }
        return true;
    }();
    (void)made;
    return years;
}

// Era calendars have only eras and the Hijrah ones only years and months. The Gregorian and
// Persian calendars have no record and give null, since convert_persian works from its own table.
const CalendarRecord *record_of(int32_t calendar)
{
    static const CalendarRecord japanese{"Japanese Imperial", kJapaneseEras, 4, nullptr, 0, nullptr, 0, nullptr, 0};
    static const CalendarRecord roc{"ROC Official", kRocEras, 1, nullptr, 0, nullptr, 0, nullptr, 0};
    static const CalendarRecord thai{"Thai Buddha", kThaiEras, 1, nullptr, 0, nullptr, 0, nullptr, 0};
    static const CalendarRecord arabic{"Arabic Hijrah", nullptr, 0, hijrah_years(), 30, hijrah_months(), 12, nullptr, 0};
    static const CalendarRecord english{"English Hijrah", nullptr, 0, hijrah_years(), 30, hijrah_months(), 12, nullptr, 0};
    switch (calendar) {
    case kJapaneseImperial: return &japanese;
    case kRocOfficial: return &roc;
    case kThaiBuddha: return &thai;
    case kArabicHijrah: return &arabic;
    case kEnglishHijrah: return &english;
    default: return nullptr;
    }
}

// No calendar has more eras than this, built in and from its file together.
constexpr int32_t kMostEras = 256;

// Thrown by the helpers and converters below and caught in calendar_convert, which hands the
// number to its caller. A converter therefore either returns true or throws.
struct Failed {
    int32_t error;
};

DateContext quiet_context()
{
    DateContext c;
    date_start(&c, nullptr, nullptr, nullptr);
    return c;
}

// Whatever makes the day number unusable, the caller sees only error 88; the date services' own
// number stays in the local context.
Date date_of(int32_t day)
{
    DateContext c = quiet_context();
    Date d;
    if (!date_of_day_number(&c, day, &d))
        throw Failed{kCalendarDateServices};
    return d;
}

int32_t era_first_year(const EraFetch &era) { return date_of(era.first_day).year; }

bool convert_era(int32_t calendar, Date *result, const Date &given, int32_t direction, int32_t *era)
{
    const CalendarRecord *record = record_of(calendar);
    if (direction == 0) {
        int32_t day = day_number(given.year, given.month, given.day);
        int32_t found = -1;
        // The scan goes on after a match, so the last matching era wins. Heisei has no last day
        // here; an era from the extension file that starts later also matches its own days, and
        // must be preferred. The first index that cannot be fetched ends the scan.
        EraFetch e, kept;
        for (int32_t i = 0; i < kMostEras && fetch_era(record, i, &e); ++i)
            if (e.first_day <= day && (e.last_day == 0 || e.last_day >= day)) {
                found = i;
                kept = e;
            }
        if (found < 0)
            throw Failed{kCalendarOutsideEra};
        *result = given;
        // Years count from the year of the era's first day, which is year 1 however late in the
        // year it falls. Showa starts on 25 December 1926, so 7 January 1989 is Showa 1989 - 1926
        // + 1 = 64, and the next day is Heisei 1.
        result->year = int16_t(given.year - era_first_year(kept) + 1);
        *era = found;
        return true;
    }
    EraFetch e;
    if (*era < 0 || !fetch_era(record, *era, &e))
        throw Failed{kCalendarNotCovered};
    *result = given;
    result->year = int16_t(given.year + era_first_year(e) - 1);
    // The range can be tested only once the Gregorian year is known. Heisei 1 with 7 January gives
    // 7 January 1989, a day before the era starts, and fails with 85. By then *result has been
    // written, so it means nothing after a failure.
    int32_t day = day_number(result->year, result->month, result->day);
    if (day < e.first_day || (e.last_day && day > e.last_day))
        throw Failed{kCalendarOutsideEra};
    *era = -1;
    return true;
}

// The day number of the Persian new year in Gregorian year `year`, read as the date services
// read "MAR-21-<year> AD".
int32_t persian_new_year(int32_t year)
{
    std::string digits = std::to_string(year);
    if (digits.size() > 8)
        throw Failed{kCalendarYearTooLong};
    if (!*kPersianNewYear)
        throw Failed{kCalendarNoNewYear};
    std::string text = std::string(kPersianNewYear) + "-" + digits + " AD";
    static const char kFormat[] = "MON-DD-YYYY AD";
    // MON is read through the language's month names, so the reader needs a handle. It must be a
    // Gregorian one: read_items refuses month names for another calendar.
    lxctx language_context{};
    lxinitc(&language_context, nullptr, nullptr, 0);
    lxhnd language{};
    lxhlntoid("", 0, &language, &language_context);
    DateContext c;
    date_start(&c, &language, nullptr, nullptr);
    // The picture compiles to 14 bytes: two for each of MON, DD, YYYY and AD, and two for each of
    // the three one-character literals.
    uint8_t compiled[48];
    size_t length = 0;
    Date d;
    bool ok = compile_date_picture(&c, kFormat, sizeof kFormat - 1, compiled, sizeof compiled, &length) &&
              read_date(&c, &d, Date{int16_t(year), 1, 1, 0, 0, 0}, text.data(), text.size(), compiled, length);
    // The language context is ended before the result is tested, so that the throw below cannot
    // skip it.
    lxlterm(&language_context);
    if (!ok)
        throw Failed{kCalendarDateServices};
    return day_number(d.year, d.month, d.day);
}

bool convert_persian(Date *result, const Date &given, int32_t direction, int32_t *era)
{
    *era = -1;
    if (direction == 0) {
        int32_t day = day_number(given.year, given.month, given.day);
        int32_t year = given.year;
        int32_t new_year = persian_new_year(year);
        // The new year's day itself is the first day of the Persian year.
        if (day < new_year) {
            // Days before 21 March belong to the Persian year that began in the previous Gregorian
            // year. For 20 March 2024 the count starts at 21 March 2023.
            year -= 1;
            new_year = persian_new_year(year);
        }
        int32_t year_day = day - new_year + 1;
        // The months cover days 1 to 366 without a gap. 20 March 2024 is day 366, which gives
        // month 12 and day 366 - 337 + 1 = 30; a day outside the table ends in error 82.
        for (int32_t m = 0; m < 12; ++m) {
            if (year_day >= kPersianMonths[m].first && year_day <= kPersianMonths[m].last) {
                *result = given;
                result->year = int16_t(year - kPersianOffset);
                result->month = uint8_t(m + 1);
                result->day = uint8_t(year_day - kPersianMonths[m].first + 1);
                return true;
            }
        }
        throw Failed{kCalendarNotCovered};
    }
    if (given.month < 1 || given.month > 12)
        throw Failed{kCalendarOutsideEra};
    // The last day of the preceding month is the number of days before this one. Day 1 of month 7
    // is 1 + 186 = 187, so in 1403 it falls 186 days after 21 March 2024, on 23 September.
    int32_t year_day = given.day + (given.month == 1 ? 0 : kPersianMonths[given.month - 2].last);
    Date g = date_of(persian_new_year(given.year + kPersianOffset) + year_day - 1);
    *result = given;
    result->year = g.year;
    result->month = g.month;
    result->day = g.day;
    return true;
}

bool convert_hijrah(Date *result, const Date &given, int32_t direction, int32_t *era)
{
    *era = -1;
    if (direction == 1) {
        if (given.year < 1)
            throw Failed{kCalendarNotCovered};
        // Years count from 1, hence the shift before dividing: year 30 is the last of cycle 0 and
        // year 31 the first of cycle 1.
        int32_t cycle = (given.year - 1) / 30, year_in_cycle = (given.year - 1) % 30 + 1;
        if (given.month < 1 || given.month > 12)
            throw Failed{kCalendarNotCovered};
        const Month &m = kHijrahMonths[given.month - 1];
        // The table gives month 12 its long form, ending on day 355. In an ordinary year it ends
        // on 354, so day 30 of month 12 is refused there.
        int32_t last = given.month == 12 && !long_hijrah_year(year_in_cycle) ? m.last - 1 : m.last;
        if (given.day < 1 || m.first + given.day - 1 > last)
            throw Failed{kCalendarNotCovered};
        // Each part counts from 1, so one is taken off the epoch and the year's start. For 1 of
        // month 9 in 1445, cycle is 48 and the year in it 5: 1948439 + 510288 + 1417 + 237 =
        // 2460381, which is 11 March 2024.
        int32_t day = kHijrahEpoch - 1 + kHijrahCycle * cycle + (hijrah_year_start(year_in_cycle) - 1) +
                      (m.first + given.day - 1);
        Date g = date_of(day);
        *result = given;
        result->year = g.year;
        result->month = g.month;
        result->day = g.day;
        return true;
    }
    int32_t day = day_number(given.year, given.month, given.day);
    uint8_t month = 0;
    uint16_t month_day = 0, year = 0;
    int32_t error = 0;
    // A day before the epoch must not reach the split, as it lies in no cycle; it gets error 84
    // here. The Arabic record serves both Hijrah calendars, whose built-in tables are the same.
    if (day < kHijrahEpoch || !lunar_day_split(record_of(kArabicHijrah), day, 0, &month, &month_day, &year, &error))
        throw Failed{day < kHijrahEpoch ? kCalendarNoHijrahYear : error};
    *result = given;
    result->year = int16_t(year);
    result->month = month;
    result->day = uint8_t(month_day);
    return true;
}

}  // namespace

const CalendarInfo *calendar_info(int32_t number)
{
    return number >= 0 && number <= 6 ? &kCalendars[number] : nullptr;
}

std::string calendar_era_abbreviation(int32_t calendar, int32_t era)
{
    EraFetch e;
    return fetch_era(record_of(calendar), era, &e) ? e.abbreviation : std::string();
}

// The one place where Failed is caught. *error is cleared first, so it is 0 after success;
// Gregorian itself counts as a number that cannot be converted and gives 81.
bool calendar_convert(int32_t calendar, Date *result, const Date &given, int32_t direction, int32_t *era,
                      int32_t *error)
{
    *error = 0;
    try {
        if (calendar == kGregorian || calendar < 0 || calendar > 6)
            throw Failed{kCalendarGregorian};
        if (direction != 0 && direction != 1)
            throw Failed{kCalendarBadDirection};
        // Relies on the order of CalendarNumber: with 0 and negative numbers already refused, 1 to
        // 3 are the era calendars, and what is left after the Persian one is Hijrah.
        if (calendar <= kThaiBuddha)
            return convert_era(calendar, result, given, direction, era);
        if (calendar == kPersian)
            return convert_persian(result, given, direction, era);
        return convert_hijrah(result, given, direction, era);
    } catch (const Failed &f) {
        *error = f.error;
        return false;
    }
}

}  // namespace ulsm
