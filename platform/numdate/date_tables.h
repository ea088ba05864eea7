// The static tables of the built-in date language record: element rows, meridian, era and
// time-zone names, the cumulative day table and the English number spelling words.
// Internal to platform/numdate.
#pragma once

#include "numdate.h"

#include <string>

namespace numdate {

enum : uint8_t { ROW_COMMA = 16, ROW_SIGNED = 32, ROW_CUT3 = 64, ROW_NAME = 128 };

struct ElementRow {
    int32_t low;    // lowest value, or the name-table number of a name element
    int32_t high;
    uint8_t flags;  // low four bits the width
};
// Indexed by element code 0 to 37.
extern const ElementRow kElementRows[38];

struct NameRow {
    const char *name;
    int value;
};
extern const NameRow kMeridianTable[4];
extern const NameRow kEraTable[4];
extern const NameRow kZoneTable[18];
constexpr int kZoneCount = 18;

// Days of a common year before month m (index 1 to 13).
extern const uint16_t kCumulativeDays[14];
constexpr int kMidMonthDay = 15;
constexpr char kNameStop = '|';

inline int width_of(int code)
{
    return kElementRows[code].flags & 15;
}

int month_length(int year, int month);
int day_of_year(int year, int month, int day);

// Reads one field of an element at the cursor: separators skipped, then digits or
// a name; advances the cursor. 0 or an error number.
int evdfld(const char **cursor, const char *end, int code, const evd_language &lang,
               long *value);

// English number spelling (spelled digits of SP elements and spelled years).
// Appends the words for the digit string to out (each word with one trailing blank).
void evdspl(const char *digits, size_t n, bool ordinal, std::string &out);

} // namespace numdate
