// Calendar extension files ("lxecal<calendar>.nlb" in the KILVORAN folder): eras and
// adjustment entries that continue a calendar's built-in tables; and the day arithmetic of
// the 30-year lunar cycle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ulsm {

constexpr uint32_t kCalendarFileMagic = 12345678;
constexpr size_t kCalendarFileHeader = 8;
constexpr size_t kCalendarFileEra = 108;
constexpr size_t kCalendarFileAdjustment = 12;

struct EraRecord {
    const char *name, *abbreviation, *second_name, *second_abbreviation;
    int32_t first_day, last_day;   // last 0: the era has not ended
};

struct LunarYear {
    uint8_t year;
    uint16_t first, last;   // days of the cycle
};

struct LunarMonth {
    uint8_t month;
    uint16_t first, last;   // days of the year
};

struct CalendarRecord {
    const char *name;   // names the extension file
    const EraRecord *eras;
    uint8_t era_count;
    const LunarYear *years;
    uint8_t year_count;
    const LunarMonth *months;
    uint8_t month_count;
    const int32_t (*adjustments)[3];
    uint16_t adjustment_count;
};

// What a fetch of an era gives: the four texts and the era's first and last day.
struct EraFetch {
    std::string name, abbreviation, second_name, second_abbreviation;
    int32_t first_day = 0, last_day = 0;
};

bool fetch_era(const CalendarRecord *calendar, int32_t index, EraFetch *out);
bool fetch_adjustment(const CalendarRecord *calendar, int32_t index, int32_t out[3]);
// Month, day of the month and (when asked) year of a day number in the lunar cycle; false
// with *error 84 (no year covers the day) or 82 (no month covers it).
bool lunar_day_split(const CalendarRecord *calendar, int32_t day_number, int16_t offset, uint8_t *month,
                     uint16_t *day, uint16_t *year, int32_t *error);

// The bytes of an extension file holding `eras` and `adjustments` (for the generator and
// the tests).
std::string calendar_file_bytes(const EraRecord *eras, size_t era_count, const int32_t (*adjustments)[3],
                                size_t adjustment_count);

}  // namespace ulsm
