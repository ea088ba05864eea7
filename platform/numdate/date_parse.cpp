// Text to date under a mask (evdfrc): the field reader with its separator skipping, name
// matching and range checks, then the resolution of the elements given against each other
// and against the defaults from the current date.
#include "date_tables.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace numdate {

namespace {

bool is_letter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Matches the language's month or day names: the longest name of the kind bounds the run
// of letters read; the name must start that run (evdfld step 3).
int match_language_name(const char **cursor, const char *end, const char *const *names, int count,
                        long *value)
{
    size_t longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max(longest, std::strlen(names[i]));
    size_t run = 0;
    const char *c = *cursor;
    while (c + run < end && is_letter(c[run]))
        ++run;
    if (run > longest)
        run = longest;
    for (int i = 0; i < count; ++i) {
        const size_t n = std::strlen(names[i]);
        // An empty name would match any input and is skipped. Names are tried in order and the
        // first that fits wins; letters behind it stay in the input, like the "or" of "mayor"
        // after may.
        if (n == 0 || n > run)
            continue;
        bool same = true;
        for (size_t k = 0; k < n && same; ++k)
            same = std::tolower(static_cast<unsigned char>(c[k])) == names[i][k];
        if (same) {
            *cursor = c + n;
            *value = i + 1;
            return 0;
        }
    }
    return EVN_VALUE_ERROR;
}

// Matches a static name table in ascending order: the last row whose whole name is
// a prefix of the input wins; the scan stops at the first row that sorts after the input.
int evdnam(const char **cursor, const char *end, const NameRow *rows, int count,
                      long *value)
{
    const char *c = *cursor;
    size_t avail = 0;
    while (c + avail < end && c[avail] != kNameStop)
        ++avail;
    int found = -1;
    for (int i = 0; i < count; ++i) {
        const char *name = rows[i].name;
        const size_t n = std::strlen(name);
        int order = 0;
        size_t k = 0;
        for (; k < n && k < avail; ++k) {
            const int ch = std::tolower(static_cast<unsigned char>(c[k]));
            if (ch != name[k]) {
                // An order of -1 means the row sorts before the input and the scan goes on; 1 ends
                // it. For pm the rows a.m., am and p.m. sort before it, the last because '.' is
                // below 'm', and then pm matches.
                order = static_cast<unsigned char>(name[k]) < ch ? -1 : 1;
                break;
            }
        }
        if (order == 0 && k == n) {
            found = i;
            continue;
        }
        if (order > 0 || (order == 0 && n > avail))
            break;
    }
    if (found < 0)
        return EVN_VALUE_ERROR;
    *cursor = c + std::strlen(rows[found].name);
    *value = rows[found].value;
    return 0;
}

// Skips the separators in front of a field: anything but a digit, a sign the element
// allows or, for a name element, a letter. A letter in front of a number is an error.
int evdskp(const char **cursor, const char *end, bool name, bool is_signed)
{
    const char *c = *cursor;
    // For a signed element a hyphen here is taken as the minus sign, unless a literal in the mask
    // has already passed over it; for other elements it is a separator.
    while (c < end && !is_digit(*c) && !(is_signed && *c == '-') && !(name && is_letter(*c))) {
        if (!name && is_letter(*c))
            return EVD_LETTER_FOR_NUMBER;
        ++c;
    }
    if (c >= end)
        return EVD_INPUT_ENDED;
    *cursor = c;
    return 0;
}

// Reads a signed decimal field up to field_end and checks it against the element's range.
int evdnum(const char **cursor, const char *field_end, const ElementRow &row, long *value)
{
    const char *c = *cursor;
    bool negative = false;
    if (c < field_end && *c == '-') {
        negative = true;
        ++c;
    }
    long v = 0;
    int digits = 0;
    while (c < field_end && is_digit(*c)) {
        // Once v has nine digits, further ones are passed over but not added, so v cannot
        // overflow. A value that large is above every row's limit and fails the range check below.
        if (v < 100000000)
            v = v * 10 + (*c - '0');
        ++c;
        // The comma elements pass over one comma directly after the first digit.
        if (++digits == 1 && (row.flags & ROW_COMMA) && c < field_end && *c == ',')
            ++c;
    }
    *cursor = c;
    *value = negative ? -v : v;
    return *value < row.low || *value > row.high ? EVN_VALUE_ERROR : 0;
}

} // namespace

int evdfld(const char **cursor, const char *end, int code, const evd_language &lang,
               long *value)
{
    const ElementRow &row = kElementRows[code];
    const bool name = row.flags & ROW_NAME;
    const bool is_signed = row.flags & ROW_SIGNED;
    // The work is done on a copy, so the caller's cursor stays where it was if the field fails.
    const char *c = *cursor;
    if (const int skipped = evdskp(&c, end, name, is_signed))
        return skipped;
    size_t width = static_cast<size_t>(row.flags & 15) + ((row.flags & ROW_COMMA) ? 1 : 0);
    // The width caps a field, so that 19870401 under YYYYMMDD splits into 1987, 04 and 01. Month
    // and day names are read up to end instead, bounded by the longest name of the language.
    const char *field_end = end - c > static_cast<ptrdiff_t>(width) ? c + width : end;
    int error = 0;
    switch (code) {
    case EVD_MONTH:
        error = match_language_name(&c, end, lang.month_names, 12, value);
        break;
    case EVD_MON:
        error = match_language_name(&c, end, lang.month_abbreviations, 12, value);
        break;
    case EVD_DAY:
    case EVD_DY:
        error = match_language_name(&c, end,
                                    code == EVD_DAY ? lang.day_names : lang.day_abbreviations, 7,
                                    value);
        // The place in the name table becomes the language's weekday number, the reverse of the
        // step in evd_format_elements: place 1 with first_day_of_week 1 gives 0 and so 7.
        if (!error) {
            *value -= lang.first_day_of_week;
            if (*value <= 0)
                *value += 7;
        }
        break;
    case EVD_AM:
    case EVD_A_M:
        // field_end limits AM to two characters, so the input a.m. needs the A.M. element, which
        // in turn also accepts am.
        error = evdnam(&c, field_end, kMeridianTable, 4, value);
        break;
    case EVD_AD:
    case EVD_A_D:
        error = evdnam(&c, field_end, kEraTable, 4, value);
        break;
    case EVD_STD:
        error = evdnam(&c, field_end, kZoneTable, kZoneCount, value);
        break;
    default:
        error = evdnum(&c, field_end, row, value);
        break;
    }
    if (!error)
        *cursor = c;
    return error;
}

// Works in two phases: the value of each element is stored, a repeated one replacing the earlier,
// then the stored values are checked against each other and the gaps filled. result is written at
// the very end, so an error return leaves it untouched. Returns 0 or the error code.
int evd_parse_elements(uint8_t *result, const char *text, size_t length,
                       const evd_element *elements, size_t count, const evd_language &lang,
                       int current_year, int current_month)
{
    constexpr long kUnset = -99999999;
    long year = kUnset, month = kUnset, day = kUnset, hour = kUnset, minute = kUnset,
         second = kUnset, doy = kUnset, dow = kUnset, sod = kUnset, meridian = kUnset,
         era = kUnset, julian = kUnset;
    // With no date elements given, the date becomes the first of the current month. A Julian day
    // or a day of year replaces these defaults further down.
    int default_year = current_year, default_month = current_month, default_day = 1;
    const char *c = text;
    const char *const end = text + length;
    for (size_t i = 0; i < count; ++i) {
        const evd_element &e = elements[i];
        if (e.code == EVD_LITERAL || e.code == EVD_QUOTED) {
            // Literals are passed over by length and not compared, so 1987/04 fits the mask
            // YYYY-MM.
            const size_t skip = e.code == EVD_LITERAL ? 1 : std::strlen(e.text);
            if (static_cast<size_t>(end - c) < skip)
                return EVD_INPUT_ENDED;
            c += skip;
            continue;
        }
        switch (e.code) {
        case EVD_CC: case EVD_SCC: case EVD_Q: case EVD_WW: case EVD_W: case EVD_STD:
        case EVD_FM:
            return EVD_ELEMENT_NOT_FOR_INPUT;
        default:
            break;
        }
        if (e.code < EVD_CC || e.code > EVD_RR)
            return EVD_ELEMENT_NOT_FOR_INPUT;
        if (c >= end)
            return EVD_INPUT_ENDED;
        long v = 0;
        const int error = evdfld(&c, end, e.code, lang, &v);
        if (error)
            return error;
        // The two characters after the number are skipped without a look, so st, nd and rd pass as
        // well as th.
        if (e.modifier & EVD_TH) {
            if (end - c < 2)
                return EVD_INPUT_ENDED;
            c += 2;
        }
        switch (e.code) {
        // Short years borrow their leading digits from the current year: in 2024, 87 under YY is
        // 2087 and 987 under YYY is 2987.
        case EVD_Y: year = default_year - default_year % 10 + v; break;
        case EVD_YY: year = default_year - default_year % 100 + v; break;
        case EVD_YYY: year = default_year - default_year % 1000 + v; break;
        case EVD_RR: {
            // Two-digit years of the core library's masks: the century nearest the
            // current year, split at 50.
            const int century = default_year - default_year % 100;
            const int current = default_year % 100;
            // In 2024, 87 gives 1987 and 24 gives 2024; in 1987, 24 gives 2024 and 87 gives 1987.
            if (current < 50)
                year = v >= 50 ? century - 100 + v : century + v;
            else
                year = v < 50 ? century + 100 + v : century + v;
            break;
        }
        case EVD_YYYY: case EVD_Y_YYY: case EVD_SYYYY: case EVD_SY_YYY: case EVD_YEAR:
        case EVD_SYEAR: year = v; break;
        case EVD_MM: case EVD_MONTH: case EVD_MON: month = v; break;
        case EVD_DD: day = v; break;
        case EVD_DDD: doy = v; break;
        case EVD_D: case EVD_DAY: case EVD_DY: dow = v; break;
        case EVD_HH24: case EVD_HH: hour = v; break;
        case EVD_MI: minute = v; break;
        case EVD_SS: second = v; break;
        case EVD_SSSSS: sod = v; break;
        case EVD_J: julian = v; break;
        case EVD_AM: case EVD_A_M: meridian = v; break;
        case EVD_AD: case EVD_A_D: era = v; break;
        default: break;
        }
    }
    if (meridian != kUnset && hour != kUnset) {
        // Twelve is the special case: 12 am is hour 0 and 12 pm stays 12, while 7 pm becomes 19.
        if (hour == 12)
            hour = meridian ? 12 : 0;
        else if (meridian)
            hour += 12;
        // An afternoon meridian on a 24-hour field cannot pass the end of the day.
        if (hour > 23)
            return EVN_VALUE_ERROR;
    }
    int jy = 0, jm = 0, jd = 0;
    if (julian != kUnset) {
        const int error = evdfjl(static_cast<int32_t>(julian), &jy, &jm, &jd);
        if (error)
            return error;
        default_year = jy;
        default_month = jm;
        default_day = jd;
    }
    if (year == kUnset) {
        year = default_year;
    } else {
        // An era of 0 is BC. The sign has to be set before the year is compared with that of the
        // Julian day.
        if (era == 0)
            year = -year;
        if (julian != kUnset && year != jy)
            return EVD_YEAR_CONFLICTS_JULIAN;
    }
    // evdnum has checked the digits typed, but a short year is computed from the current one and
    // could still fall outside.
    if (year < -4712 || year > 4712)
        return EVN_VALUE_ERROR;
    if (doy != kUnset) {
        if (doy > (evdlpy(static_cast<int>(year)) ? 366 : 365))
            return EVN_VALUE_ERROR;
        int m, d;
        evdydm(static_cast<int>(year), static_cast<int>(doy), &m, &d);
        // On its own the day of year supplies month and day; beside a Julian day it must name the
        // same date.
        if (julian == kUnset) {
            default_month = m;
            default_day = d;
        } else if (m != jm || d != jd) {
            return EVD_DAY_OF_YEAR_CONFLICTS;
        }
    }
    // Defaults that come from a Julian day or a day of year are binding: a month of 4 beside a day
    // of year in March ends in EVD_MONTH_CONFLICTS. Otherwise a given month or day simply replaces
    // the default.
    const bool derived = doy != kUnset || julian != kUnset;
    if (month == kUnset)
        month = default_month;
    else if (derived && month != default_month)
        return EVD_MONTH_CONFLICTS;
    if (day == kUnset)
        day = default_day;
    else if (derived && day != default_day)
        return EVD_DAY_CONFLICTS;
    // This has to wait for the final year and month, since the length of February depends on both.
    if (day > month_length(static_cast<int>(year), static_cast<int>(month)))
        return EVD_DAY_PAST_MONTH_END;
    // A weekday does not choose a date; it is compared with the weekday of the date found.
    if (dow != kUnset) {
        const int32_t j = evdjul(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
        if (evddow(j, lang) != dow)
            return EVD_WEEKDAY_CONFLICTS;
    }
    int hh = 0, mi = 0, ss = 0;
    // Seconds of the day settle the whole time, and other time elements must agree: 3661 is
    // 01:01:01, so an hour of 2 is refused.
    if (sod != kUnset) {
        evdhms(static_cast<int32_t>(sod), &hh, &mi, &ss);
        if (hour != kUnset && hour != hh)
            return EVD_HOUR_CONFLICTS;
        if (minute != kUnset && minute != mi)
            return EVD_MINUTE_CONFLICTS;
        if (second != kUnset && second != ss)
            return EVD_SECOND_CONFLICTS;
    } else {
        if (hour != kUnset)
            hh = static_cast<int>(hour);
        if (minute != kUnset)
            mi = static_cast<int>(minute);
        if (second != kUnset)
            ss = static_cast<int>(second);
    }
    // Trailing blanks and punctuation are accepted; a letter or digit left over is an error.
    while (c < end && !is_letter(*c) && !is_digit(*c))
        ++c;
    if (c < end)
        return EVD_INPUT_LEFT_OVER;
    evd_make(result, static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), hh,
             mi, ss);
    return 0;
}

int evdfrc(uint8_t *result, const char *text, size_t length, const char *mask,
           const evd_language &lang, int current_year, int current_month)
{
    const char *cursor = mask ? mask : "DD-MON-YY";
    // Masks are short; the elements of one are read up front and parsed together.
    std::vector<evd_element> elements;
    evd_element e;
    // An empty mask gives no elements, and a text without letters or digits then yields the first
    // of the current month at midnight.
    while ((e.code = evdtok(&cursor, &e.modifier, e.text, lang)) != EVD_END)
        elements.push_back(e);
    return evd_parse_elements(result, text, length, elements.data(), elements.size(), lang,
                              current_year, current_month);
}

} // namespace numdate
