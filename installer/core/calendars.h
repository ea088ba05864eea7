// The six calendars beside the Gregorian one that a language handle can use, and the
// converters between a Gregorian date and a date of such a calendar: era calendars (Japanese
// Imperial, ROC Official, Thai Buddha), the Persian calendar and the arithmetic Hijrah one.
#pragma once

#include "day_numbers.h"

#include <cstdint>
#include <string>

namespace ulsm {

enum CalendarNumber : int32_t {
    kGregorian = 0,
    kJapaneseImperial = 1,
    kRocOfficial = 2,
    kThaiBuddha = 3,
    kPersian = 4,
    kArabicHijrah = 5,
    kEnglishHijrah = 6,
};

enum CalendarError : int32_t {
    kCalendarGregorian = 81,
    kCalendarNotCovered = 82,
    kCalendarNoNewYear = 83,
    kCalendarNoHijrahYear = 84,
    kCalendarOutsideEra = 85,
    kCalendarYearTooLong = 86,
    kCalendarBadDirection = 87,
    kCalendarDateServices = 88,
};

struct CalendarInfo {
    const char *name, *code, *description;
    uint16_t text_set;
};

// The row of calendar `number` (0 to 6), or null.
const CalendarInfo *calendar_info(int32_t number);
// The era's abbreviation ("M", "T", "S", "H" for the Japanese Imperial calendar, then those
// of its extension file), or empty when there is no such era.
std::string calendar_era_abbreviation(int32_t calendar, int32_t era);

// Direction 0 turns a Gregorian date into one of the calendar (*era receives its era, or -1);
// direction 1 turns a date of the calendar (of era *era for era calendars) into a Gregorian
// one (*era receives -1). False with *error set on failure.
bool calendar_convert(int32_t calendar, Date *result, const Date &given, int32_t direction, int32_t *era,
                      int32_t *error);

}  // namespace ulsm
