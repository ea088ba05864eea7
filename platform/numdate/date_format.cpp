// Date format masks: the element reader (evdtok), the element table, and printing a date
// through a mask (evdtoc) with ordinal suffixes, spelled numbers and language names.
//
// Entry points: evdtok, evdnmp, evdlpy, evd_is_valid, evdtoc, evd_format_elements, evdiwk.
// The reader of text into dates is in date_parse.cpp, the calendar in date_calendar.cpp.
#include "date_tables.h"

#include <cctype>
#include <cstring>
#include <string>

namespace numdate {

// Rows are indexed by the EVD_ element code, so their order has to match those codes. A numeric
// row gives the lowest and highest value evdnum accepts; the low four flag bits give the width for
// printing and reading. A signed width counts the sign place, as 5 for SYYYY, while a comma is not
// counted and evdfld adds one for it.
const ElementRow kElementRows[38] = {
    {0, 0, 0},
    {0, 48, 2},                          // CC
    {-46, 48, 3 | ROW_SIGNED},           // SCC
    {0, 9, 1},                           // Y
    {0, 99, 2},                          // YY
    {0, 999, 3},                         // YYY
    {0, 4712, 4},                        // YYYY
    {0, 4712, 4 | ROW_COMMA},            // Y,YYY
    {-4712, 4712, 5 | ROW_SIGNED},       // SYYYY
    {-4712, 4712, 5 | ROW_SIGNED | ROW_COMMA},  // SY,YYY
    {0, 4712, 4},                        // YEAR
    {-4712, 4712, 5 | ROW_SIGNED},       // SYEAR
    {1, 4, 1},                           // Q
    {1, 12, 2},                          // MM
    {1, 52, 2},                          // WW
    {1, 4, 1},                           // W
    {1, 7, 1},                           // D
    {1, 31, 2},                          // DD
    {1, 366, 3},                         // DDD
    {0, 23, 2},                          // HH24
    {1, 12, 2},                          // HH, HH12
    {0, 59, 2},                          // MI
    {0, 59, 2},                          // SS
    {0, 86399, 5},                       // SSSSS
    {1, 3442447, 7},                     // J: up to 31 December 4712
    {0, 0, 9 | ROW_NAME},                // MONTH
    {0, 0, 3 | ROW_NAME | ROW_CUT3},     // MON
    {1, 0, 9 | ROW_NAME},                // DAY
    {1, 0, 3 | ROW_NAME | ROW_CUT3},     // DY
    {2, 0, 2 | ROW_NAME},                // AM
    {2, 0, 4 | ROW_NAME},                // A.M.
    {3, 0, 2 | ROW_NAME},                // AD
    {3, 0, 4 | ROW_NAME},                // A.D.
    {4, 0, 3 | ROW_NAME},                // STD
    {0, 0, 0},                           // FM
    {0, 0, 0},                           // quoted literal
    {0, 0, 0},                           // literal
    {0, 99, 2},                          // RR
};

// Rows must stay in ascending byte order, the dotted form first because '.' sorts before letters:
// evdnam stops at the first row that sorts after the input. A value of 1 makes evd_parse_elements
// add 12 to the hour.
const NameRow kMeridianTable[4] = {{"a.m.", 0}, {"am", 0}, {"p.m.", 1}, {"pm", 1}};
const NameRow kEraTable[4] = {{"a.d.", 1}, {"ad", 1}, {"b.c.", 0}, {"bc", 0}};
const NameRow kZoneTable[18] = {
    {"adt", -180}, {"ast", -240}, {"bdt", -600}, {"bst", -660}, {"cdt", -300}, {"cst", -360},
    {"edt", -240}, {"est", -300}, {"gmt", 0},    {"hdt", -540}, {"hst", -600}, {"mdt", -360},
    {"mst", -420}, {"nst", -180}, {"pdt", -420}, {"pst", -480}, {"ydt", -480}, {"yst", -540}};
// Entry m is the number of days before month m in a common year. Entry 0 is filler, and entry 13
// lets month_length subtract for December: 365 - 334 = 31.
const uint16_t kCumulativeDays[14] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

bool evdlpy(int year)
{
    if (year % 4 != 0)
        return false;
    // Up to 1582 each fourth year is a leap year, as in the Julian calendar, except -4712. So 1500
    // is a leap year here, while 1700 falls under the century rule below and is not.
    if (year < 1583)
        return year != -4712;
    return year % 100 != 0 || year % 400 == 0;
}

int month_length(int year, int month)
{
    if (month < 1 || month > 12)  // only from damaged dates; keeps the table in range
        return 0;
    if (month == 2 && evdlpy(year))
        return 29;
    return kCumulativeDays[month + 1] - kCumulativeDays[month];
}

int day_of_year(int year, int month, int day)
{
    if (month < 1 || month > 12)
        return 0;
    return kCumulativeDays[month] + day + ((month > 2 && evdlpy(year)) ? 1 : 0);
}

bool evd_is_valid(const uint8_t *date)
{
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    if (y < -4712 || y > 4712 || m < 1 || m > 12 || d < 1 || d > month_length(y, m))
        return false;
    // The change to the Gregorian calendar went from 4 to 15 October 1582, so the days between do
    // not exist although month_length gives that month 31 days.
    if (y == 1582 && m == 10 && d > 4 && d < 15)
        return false;
    // The date is encoded again from its own year, month and day, and the first two bytes must
    // come out the same. This refuses a byte pair that splits into plausible fields but is not
    // what evd_make writes for them.
    uint8_t canonical[EVD_DATE_SIZE];
    evd_make(canonical, y, m, d, 0, 0, 0);
    if (canonical[0] != date[0] || canonical[1] != date[1])
        return false;
    return hh >= 0 && hh <= 23 && mi >= 0 && mi <= 59 && ss >= 0 && ss <= 59;
}

bool evdnmp(int code)
{
    // YEAR and SYEAR lie between the two ranges and are left out, so evdtok reads no TH or SP
    // after them. EVD_RR sits at the end of the table and needs its own test.
    return (code >= EVD_CC && code <= EVD_SY_YYY) || (code >= EVD_Q && code <= EVD_J) ||
           code == EVD_RR;
}

namespace {

bool lower_equals(const char *s, const char *word)
{
    for (; *word; ++s, ++word)
        if (std::tolower(static_cast<unsigned char>(*s)) != *word)
            return false;
    return true;
}

// Reads the TH and SP suffixes after a numeric element.
void evdsfx(const char **cursor, uint8_t *modifier)
{
    const char *c = *cursor;
    // The four-letter forms come first; otherwise DDTHSP would take just TH and leave S and P to
    // be read as literals.
    if (lower_equals(c, "thsp") || lower_equals(c, "spth")) {
        *modifier |= EVD_TH | EVD_SP;
        *cursor = c + 4;
    } else if (lower_equals(c, "th")) {
        *modifier |= EVD_TH;
        *cursor = c + 2;
    } else if (lower_equals(c, "sp")) {
        *modifier |= EVD_SP;
        *cursor = c + 2;
    }
}

int literal(const char **cursor, char *text)
{
    text[0] = **cursor;
    text[1] = 0;
    ++*cursor;
    return EVD_LITERAL;
}

} // namespace

// Returns the code of the next element and moves the cursor past it; text is filled for EVD_QUOTED
// and EVD_LITERAL alone. A call that does not return EVD_END uses up at least one character, which
// is what ends the loops in evdtoc and evdfrc.
int evdtok(const char **cursor, uint8_t *modifier, char *text, const evd_language &lang)
{
    *modifier = 0;
    const char *c = *cursor;
    if (*c == 0)
        return EVD_END;
    if (*c == '"') {
        ++c;
        size_t n = 0;
        while (*c && *c != '"') {
            if (n < 255)  // callers' text areas hold 255 characters and the NUL
                text[n++] = *c;
            ++c;
        }
        text[n] = 0;
        if (*c == '"')
            ++c;
        *cursor = c;
        return EVD_QUOTED;
    }
    // fill_mode lives for this call, so FM drops the padding of the element right after it and no
    // other: in fmMonth Day the month is unpadded and the day is padded.
    bool fill_mode = false;
    if (lower_equals(c, "fm")) {
        c += 2;
        fill_mode = true;
        if (*c == 0) {
            *cursor = c;
            return EVD_END;
        }
        *cursor = c;
    }
    const int first = std::tolower(static_cast<unsigned char>(*c));
    if (first < 'a' || first > 'z') {
        *cursor = c;
        return literal(cursor, text);
    }
    // The first two characters set the case of the output: MONTH gives all capitals, Month an
    // initial capital, and month leaves the text as it is. A.M. has a dot second and counts as an
    // initial capital, but initial_capitals still prints A.M. because the dot starts a new word.
    if (std::isupper(static_cast<unsigned char>(c[0])))
        *modifier = std::isupper(static_cast<unsigned char>(c[1])) ? EVD_ALL_CAPITALS
                                                                   : EVD_INITIAL_CAPITAL;
    int code = 0;
    int len = 0;
    struct Spelling {
        const char *word;
        int code;
    };
    // The first spelling that fits wins, so a spelling must stand before any shorter one that
    // begins it: ddd before dd before d, month before mon. code stays 0 if none fits.
    auto match = [&](std::initializer_list<Spelling> list) {
        for (const auto &s : list)
            if (lower_equals(c, s.word)) {
                code = s.code;
                len = static_cast<int>(std::strlen(s.word));
                return;
            }
    };
    switch (first) {
    case 'a': match({{"a.m.", EVD_A_M}, {"am", EVD_AM}, {"a.d.", EVD_A_D}, {"ad", EVD_AD}}); break;
    case 'b': match({{"b.c.", EVD_A_D}, {"bc", EVD_AD}}); break;
    case 'c': match({{"cc", EVD_CC}}); break;
    case 'd': match({{"dy", EVD_DY}, {"day", EVD_DAY}, {"ddd", EVD_DDD}, {"dd", EVD_DD}, {"d", EVD_D}}); break;
    case 'f': match({{"fm", EVD_FM}}); break;
    case 'h': match({{"hh12", EVD_HH}, {"hh24", EVD_HH24}, {"hh", EVD_HH}}); break;
    case 'j': match({{"j", EVD_J}}); break;
    case 'm':
        match({{"mi", EVD_MI}, {"mm", EVD_MM}, {"month", EVD_MONTH}, {"mon", EVD_MON}});
        // With numeric months MON becomes MM before the suffix test below, so it prints as two
        // digits and may take TH or SP.
        if (code == EVD_MON && lang.numeric_months)
            code = EVD_MM;
        break;
    case 'p': match({{"p.m.", EVD_A_M}, {"pm", EVD_AM}}); break;
    case 'q': match({{"q", EVD_Q}}); break;
    case 's':
        match({{"scc", EVD_SCC}, {"std", EVD_STD}, {"sssss", EVD_SSSSS}, {"ss", EVD_SS},
               {"sy,yyy", EVD_SY_YYY}, {"syear", EVD_SYEAR}, {"syyyy", EVD_SYYYY}, {"sy", EVD_SYYYY}});
        if (code == EVD_SYYYY && len == 2)
            len = 1;  // an S before Y that spells nothing longer stands alone
        break;
    case 'w': match({{"ww", EVD_WW}, {"w", EVD_W}}); break;
    case 'y':
        match({{"y,yyy", EVD_Y_YYY}, {"year", EVD_YEAR}});
        if (!code) {
            // A run of up to four Ys selects the element by its length, which relies on EVD_Y to
            // EVD_YYYY being consecutive codes: YYY gives EVD_Y + 2. A fifth Y starts a new
            // element.
            while (len < 4 && std::tolower(static_cast<unsigned char>(c[len])) == 'y')
                ++len;
            code = EVD_Y + len - 1;
        }
        break;
    default: break;
    }
    if (!code)
        return literal(cursor, text);
    *cursor = c + len;
    if ((code == EVD_MONTH || code == EVD_DAY) && !fill_mode)
        *modifier |= EVD_PAD;
    if (evdnmp(code))
        evdsfx(cursor, modifier);
    return code;
}

namespace {

// Days of the 28-year solar cycle: A, B, C, E, S of the ISO week table.
const uint8_t kIsoWeekRows[28][5] = {
    {1, 0, 0, 0, 5}, {0, 1, 0, 0, 3}, {0, 0, 1, 1, 2}, {0, 0, 0, 1, 1}, {0, 0, 0, 1, 0},
    {1, 0, 0, 0, 5}, {0, 1, 0, 0, 4}, {0, 0, 1, 0, 3}, {0, 0, 1, 1, 2}, {0, 0, 0, 1, 0},
    {1, 0, 0, 1, 6}, {1, 0, 0, 0, 5}, {0, 1, 0, 0, 4}, {0, 0, 1, 1, 2}, {1, 0, 0, 1, 8},
    {1, 0, 0, 1, 7}, {1, 0, 0, 0, 6}, {0, 1, 0, 0, 4}, {0, 0, 1, 0, 3}, {0, 0, 1, 0, 2},
    {1, 0, 0, 1, 8}, {1, 0, 0, 1, 6}, {1, 0, 0, 0, 5}, {0, 1, 0, 0, 4}, {0, 0, 1, 1, 3},
    {1, 0, 0, 1, 8}, {1, 0, 0, 1, 7}, {1, 0, 0, 1, 6}};

void upper(std::string &s)
{
    for (char &ch : s)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
}

void initial_capitals(std::string &s)
{
    bool start = true;
    for (char &ch : s) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (std::isalnum(u)) {
            ch = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
            start = false;
        } else {
            start = true;
        }
    }
}

// Spells a non-negative number: the words without their last blank.
std::string evdspn(long value, bool ordinal)
{
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%ld", value);
    std::string out;
    evdspl(digits, static_cast<size_t>(n), ordinal, out);
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Ordinal suffix after printed digits.
const char *evdord(long value)
{
    static const char *const suffixes[4] = {"th", "st", "nd", "rd"};
    static const int map[10] = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0};
    // A tens digit of 1 takes th whatever the last digit is: 11 and 112 get th, 21 gets st. value
    // must not be negative, since its last digit indexes map; the caller passes a magnitude.
    if ((value / 10) % 10 == 1)
        return suffixes[0];
    return suffixes[map[value % 10]];
}

std::string spell_year(long y)
{
    if (y % 100 == 0 && y != 0) {
        if (y % 1000 == 0)
            return evdspn(y, false);
        return evdspn(y / 100, false);
    }
    if (y < 100)
        return evdspn(y, false);
    return evdspn(y / 100, false) + "-" + evdspn(y % 100, false);
}

} // namespace

// Finds the week from the year's row. S is the day of year of a Monday; A says that it starts week
// 2 instead of week 1; B and C say that days before it belong to week 53 or 52 of the previous
// year; E says that a week 53 is already week 1 of the next. For 31 December 2024, S is 8 and n is
// 366: 358 / 7 + 1 = 52, A makes it 53 and E turns it into 1.
int evdiwk(const uint8_t *date)
{
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    const int positive = y < 0 ? -y + 1 : y;
    // Adding 28 before the second remainder keeps the index in 0 to 27 when positive is below 16
    // and the first remainder is negative.
    const uint8_t *row = kIsoWeekRows[((positive - 16) % 28 + 28) % 28];
    const int n = day_of_year(y, m, d);
    const int s = row[4];
    int week = (n - s) / 7 + 1;
    if (week < 1)
        week = 1;
    if (n >= s && row[0] == 1)
        ++week;
    if (week == 53 && row[3] == 1)
        return 1;
    if (n < s && row[1] == 1)
        return 53;
    if (n < s && row[2] == 1)
        return 52;
    return week;
}

// Writes at most length characters and no closing NUL, and returns how many were written; text
// that does not fit is dropped without an error. On an error it returns 0, yet out may already
// hold text of earlier elements, so callers must look at *error.
int evd_format_elements(char *out, size_t length, const uint8_t *date, const evd_element *elements,
                        size_t count, const evd_language &lang, int *error)
{
    *error = 0;
    // A damaged date (from outside) is refused rather than printed from stray bytes.
    if (!evd_is_valid(date)) {
        *error = EVN_VALUE_ERROR;
        return 0;
    }
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    const int32_t julian = evdjul(y, m, d);
    size_t written = 0;
    auto append = [&](const std::string &s) {
        for (char ch : s)
            if (written < length)
                out[written++] = ch;
    };
    for (size_t i = 0; i < count; ++i) {
        const evd_element &e = elements[i];
        if (e.code == EVD_QUOTED || e.code == EVD_LITERAL) {
            append(e.text);
            continue;
        }
        // This also keeps e.code inside kElementRows, which is indexed with it below.
        if (e.code < EVD_CC || (e.code > EVD_STD && e.code != EVD_RR)) {
            *error = EVD_BAD_FORMAT_ELEMENT;
            return 0;
        }
        uint8_t modifier = e.modifier;
        if (evdnmp(e.code))
            modifier |= EVD_PAD;
        long value = 0;
        std::string text;
        const int weekday = evddow(julian, lang);
        switch (e.code) {
        case EVD_CC:
        // Negative years are shifted by one before the division, so that -100 still belongs to
        // century -1 and -101 to -2; 1987 gives 20.
        case EVD_SCC: value = y >= 0 ? y / 100 + 1 : (y + 1) / 100 - 1; break;
        case EVD_Y: value = y % 10; break;
        case EVD_YY:
        case EVD_RR: value = y % 100; break;
        case EVD_YYY: value = y % 1000; break;
        case EVD_YYYY: case EVD_Y_YYY: case EVD_SYYYY: case EVD_SY_YYY:
        case EVD_YEAR: case EVD_SYEAR: value = y; break;
        // The division rounds up: March gives 5 / 3 = 1 and April 6 / 3 = 2. W, and WW without ISO
        // weeks, do the same with sevens, so day 7 is in week 1 and day 8 in week 2.
        case EVD_Q: value = (m + 2) / 3; break;
        case EVD_MM: value = m; break;
        case EVD_DDD: value = day_of_year(y, m, d); break;
        case EVD_WW: value = lang.iso_weeks ? evdiwk(date) : (day_of_year(y, m, d) + 6) / 7; break;
        case EVD_W: value = (d + 6) / 7; break;
        case EVD_DD: value = d; break;
        case EVD_J: value = julian; break;
        case EVD_D: value = weekday; break;
        case EVD_HH24: value = hh; break;
        case EVD_HH: value = hh > 12 ? hh - 12 : (hh == 0 ? 12 : hh); break;
        case EVD_MI: value = mi; break;
        case EVD_SS: value = ss; break;
        case EVD_SSSSS: value = hh * 3600L + mi * 60L + ss; break;
        case EVD_MONTH: text = lang.month_names[m - 1]; break;
        case EVD_MON: text = lang.month_abbreviations[m - 1]; break;
        case EVD_DAY:
        case EVD_DY: {
            // Turns the language's weekday number into a place in the name table, counted from 1.
            // With first_day_of_week 1, weekday 7 gives 8 and wraps to 1. evdfld does the reverse.
            int sum = weekday + lang.first_day_of_week;
            if (sum > 7)
                sum = 1;
            text = e.code == EVD_DAY ? lang.day_names[sum - 1] : lang.day_abbreviations[sum - 1];
            break;
        }
        case EVD_AM: text = hh <= 11 ? "am" : "pm"; break;
        case EVD_A_M: text = hh <= 11 ? "a.m." : "p.m."; break;
        case EVD_AD: text = y < 0 ? "bc" : "ad"; break;
        case EVD_A_D: text = y < 0 ? "b.c." : "a.d."; break;
        case EVD_STD: text = kZoneTable[lang.local_zone].name; break;
        default: break;
        }
        const uint8_t flags = kElementRows[e.code].flags;
        const int width = flags & 15;
        if (flags & ROW_NAME) {
            if ((modifier & EVD_PAD) && text.size() < static_cast<size_t>(width))
                text.append(static_cast<size_t>(width) - text.size(), ' ');
        } else {
            const bool negative = value < 0;
            // Elements without a sign place print the magnitude, so YYYY gives 0044 for the year
            // -44, and it takes AD or SYYYY to show the era.
            const long magnitude = negative ? -value : value;
            const bool is_signed = flags & ROW_SIGNED;
            if (e.code == EVD_YEAR || e.code == EVD_SYEAR) {
                if (e.code == EVD_SYEAR)
                    text.assign(1, negative ? '-' : ' ');
                text += spell_year(magnitude);
            } else if (modifier & EVD_SP) {
                text = evdspn(magnitude, modifier & EVD_TH);
            } else {
                // Written by hand: this runs for every element of every formatted date.
                char digits[24];
                char *end = digits + sizeof digits, *at = end;
                long rest = magnitude;
                do {
                    *--at = static_cast<char>('0' + rest % 10);
                    rest /= 10;
                } while (rest > 0 && at > digits);
                while (end - at < width && at > digits)
                    *--at = '0';
                text.assign(at, static_cast<size_t>(end - at));
                // The width of a signed element is one more than its digits, so the first place
                // holds a filler zero that the sign can replace: -44 goes from 00044 to -0044.
                if (is_signed)
                    text[0] = negative ? '-' : ' ';
                // The comma is placed by counting three digits from the end, 1987 to 1,987, so
                // this must come before TH adds letters there.
                if ((flags & ROW_COMMA) && text.size() >= 4 &&
                    std::isdigit(static_cast<unsigned char>(text[text.size() - 4])))
                    text.insert(text.size() - 3, ",");
                if (modifier & EVD_TH)
                    text += evdord(magnitude);
            }
        }
        if (modifier & EVD_ALL_CAPITALS)
            upper(text);
        else if (modifier & EVD_INITIAL_CAPITAL)
            initial_capitals(text);
        if (flags & ROW_CUT3 && text.size() > 3)
            text.resize(3);
        append(text);
    }
    return static_cast<int>(written);
}

int evdtoc(char *out, size_t length, const uint8_t *date, const char *mask,
           const evd_language &lang, int *error)
{
    // A null mask means the default. An empty mask ends the loop at once and gives 0 with no
    // error, without a look at the date.
    const char *cursor = mask ? mask : "DD-MON-YY";
    evd_element e;
    size_t written = 0;
    *error = 0;
    // One element at a time so that a mask of any length needs no work area.
    while ((e.code = evdtok(&cursor, &e.modifier, e.text, lang)) != EVD_END) {
        // When out is full the remaining length is 0, but the rest of the mask is still read, so a
        // bad element late in the mask is reported.
        const int n = evd_format_elements(out + written, length - written, date, &e, 1, lang, error);
        if (*error)
            return 0;
        written += static_cast<size_t>(n);
    }
    return static_cast<int>(written);
}

} // namespace numdate
