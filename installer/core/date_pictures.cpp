// The date picture compiler and the date reader over the ASCII form of the element names and
// the language's names of months, days, meridians and eras (its information items). Dates
// are Gregorian; the reform of October 1582 is kept.
#include "date_pictures.h"

#include "calendars.h"

#include <cctype>
#include <cstring>
#include <string>

namespace ulsm {

namespace {

// Carries a failure out of the nested readers to compile_date_picture or read_date, which turn it
// into false. It does not leave this file's public functions.
struct Failure {
    int32_t number;
};

// Reports the number before throwing, so the catchers only return false. Code that throws Failure
// itself does so because the function it called has already reported the error.
[[noreturn]] void fail(DateContext *context, int32_t number)
{
    date_error(context, number);
    throw Failure{number};
}

struct Name {
    const char *text;
    uint8_t code;
};

// Sorted by name; the longest name that prefixes the text wins.
const Name kElements[] = {
    {"A.D.", 37}, {"A.M.", 35}, {"AD", 36},    {"AM", 34},     {"B.C.", 37},   {"BC", 36},     {"CC", 1},
    {"D", 21},    {"DAY", 32},  {"DD", 22},    {"DDD", 23},    {"DY", 33},     {"E", 43},      {"EE", 44},
    {"FM", 39},   {"FX", 42},   {"HH", 25},    {"HH12", 25},   {"HH24", 24},   {"I", 3},       {"IW", 18},
    {"IY", 5},    {"IYY", 7},   {"IYYY", 9},   {"J", 29},      {"MI", 26},     {"MM", 17},     {"MON", 31},
    {"MONTH", 30}, {"P.M.", 35}, {"PM", 34},   {"Q", 16},      {"RM", 38},     {"RR", 40},     {"RRRR", 41},
    {"SCC", 2},   {"SS", 27},   {"SSSSS", 28}, {"SY,YYY", 13}, {"SYEAR", 15},  {"SYYYY", 12},  {"W", 20},
    {"WW", 19},   {"Y", 4},     {"Y,YYY", 11}, {"YEAR", 14},   {"YY", 6},      {"YYY", 8},     {"YYYY", 10},
};
// The codes are added to the low bits of an element's flags: TH is 1 and SP is 2, so both
// together, in either order, are 3.
const Name kSuffixes[] = {{"SP", 2}, {"SPTH", 3}, {"TH", 1}, {"THSP", 3}};

constexpr uint8_t kWidth = 0x0F, kSeparator = 16, kSigned = 32, kByName = 128;

// For a number, low and high are the range allowed. For an element read by name they are the first
// and last of the language's information items, such as 26 to 37 for MON. The low four bits of the
// flags are the greatest width in characters.
struct Attribute {
    int32_t error, low, high;
    uint8_t flags;
};

// Indexed by element code.
const Attribute kAttributes[] = {
    {0, 0, 0, 0},
    {0, 0, 48, 2},                            // CC
    {0, -46, 48, 3 | kSigned},                // SCC
    {1841, 0, 9, 1},       {1841, 0, 9, 1},   // I, Y
    {1841, 0, 99, 2},      {1841, 0, 99, 2},  // IY, YY
    {1841, 0, 999, 3},     {1841, 0, 999, 3}, // IYY, YYY
    {1841, 0, 9999, 4},    {1841, 0, 9999, 4},  // IYYY, YYYY
    {1841, 0, 9999, 5 | kSeparator},            // Y,YYY
    {1841, -4712, 9999, 5 | kSigned},           // SYYYY
    {1841, -4712, 9999, 6 | kSigned | kSeparator},  // SY,YYY
    {0, 0, 9999, kByName},                      // YEAR
    {0, -4712, 9999, kByName | kSigned},        // SYEAR
    {1842, 1, 4, 1},                            // Q
    {1843, 1, 12, 2},                           // MM
    {1860, 1, 53, 2},                           // IW
    {1844, 1, 52, 2},                           // WW
    {1845, 1, 4, 1},                            // W
    {1846, 1, 7, 1},                            // D
    {1847, 1, 31, 2},                           // DD
    {1848, 1, 366, 3},                          // DDD
    {1850, 0, 23, 2},                           // HH24
    {1849, 1, 12, 2},                           // HH, HH12
    {1851, 0, 59, 2},                           // MI
    {1852, 0, 59, 2},                           // SS
    {1853, 0, 86399, 5},                        // SSSSS
    {1854, 1, 5373484, 7},                      // J
    {1843, 14, 25, kByName},                    // MONTH
    {1843, 26, 37, kByName},                    // MON
    {1846, 0, 6, kByName},                      // DAY
    {1846, 7, 13, kByName},                     // DY
    {1855, 40, 41, kByName},                    // AM, PM
    {1855, 0, 0, kByName},                      // A.M., P.M.
    {1856, 42, 43, kByName},                    // AD, BC
    {1856, 0, 0, kByName},                      // A.D., B.C.
    {1843, 0, 0, kByName},                      // RM
    {0, 0, 0, 0},                               // FM
    {1841, 0, 99, 2},                           // RR
    {1841, 0, 9999, 4},                         // RRRR
    {0, 0, 0, 0},                               // FX
    {0, 0, 0, kByName},                         // E
    {0, 0, 0, kByName},                         // EE
};

// The cast matters in these helpers: the C character functions are undefined for negative values,
// which a plain char may have.
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
char upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

// Compares without regard to case, which needs names in capitals in the table. For "DDD" it finds
// D, DD and DDD and keeps the last, so a day of the year is not taken for a day of the month with
// something after it.
template <size_t N>
const Name *longest(const char *text, size_t length, const Name (&table)[N])
{
    const Name *best = nullptr;
    size_t best_length = 0;
    for (const Name &row : table) {
        size_t n = std::strlen(row.text);
        if (n > length || n <= best_length)
            continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = text[i] != '|' && upper(text[i]) == row.text[i];
        if (same) {
            best = &row;
            best_length = n;
        }
    }
    return best;
}

// Elements that are known but do not fix a date on reading, such as the century, quarter and week
// numbers and the spelled years. compile_date_picture refuses them with 1820.
bool usable_for_reading(uint8_t code)
{
    switch (code) {
    case 1: case 2: case 3: case 5: case 7: case 9: case 14: case 15: case 16: case 18: case 19: case 20:
        return false;
    default:
        return true;
    }
}

// Turns a picture into bytes for read_items. An element takes two bytes, its code and its flags; a
// literal takes 45 plus its length and then its characters. Element codes stay below 45, so the
// first byte tells the two apart.
struct Compiler {
    DateContext *context;
    const char *p, *end;
    uint8_t *out;
    size_t room, used = 0;
    bool fill = true;

    void put(uint8_t byte)
    {
        if (used >= room)
            fail(context, 1801);
        out[used++] = byte;
    }

    void literal(const std::string &text)
    {
        if (text.empty())
            return;
        // The length goes into one byte on top of 45, and 45 + 210 = 255 is the most that byte can
        // hold.
        if (text.size() > 210)
            fail(context, 1800);
        // The whole literal must fit before its first byte is written. A literal "-" needs two
        // bytes, 46 and the character.
        if (room - used < text.size() + 1)
            fail(context, 1801);
        put(uint8_t(kPictureLiteral + text.size()));
        for (char c : text)
            put(uint8_t(c));
    }

    // One item; its code, 45 for literals, 0 at the end.
    uint8_t next()
    {
        for (;;) {
            if (p >= end)
                return 0;
            // A bar in front of a letter is dropped: it separates two elements without adding a
            // literal.
            if (*p == '|' && p + 1 < end && is_letter(p[1]))
                ++p;
            if (!is_letter(*p) && !is_digit(*p)) {
                // White space in front becomes a literal of its own, apart from the other
                // characters. In DD "of" MONTH the text between the elements gives " " and "of ",
                // without the quotes.
                std::string leading, rest;
                while (p < end && is_space(*p))
                    leading += *p++;
                bool quoted = false;
                // Outside quotes a letter or digit ends the literal; inside them everything is
                // taken, and a quote that is not closed runs to the end of the picture.
                while (p < end && (quoted || (!is_letter(*p) && !is_digit(*p)))) {
                    if (*p == '"') {
                        quoted = !quoted;
                        ++p;
                        continue;
                    }
                    rest += *p++;
                    if (rest.size() > 210)
                        fail(context, 1800);
                }
                literal(leading);
                literal(rest);
                return kPictureLiteral;
            }
            if (!is_letter(*p))
                fail(context, 1821);
            const Name *element = longest(p, size_t(end - p), kElements);
            if (!element)
                fail(context, 1821);
            uint8_t flags = fill ? kFillMode : 0;
            // The second character decides between the two forms, so MONTH gives capitals and
            // Month an initial capital. In A.M. the second is a point, and the third decides. With
            // a small first letter neither flag is set.
            if (end - p >= 2 && std::isupper(static_cast<unsigned char>(p[0]))) {
                char decider = is_letter(p[1]) ? p[1] : (end - p >= 3 ? p[2] : p[1]);
                flags |= std::islower(static_cast<unsigned char>(decider)) ? kInitialCapital : kCapitals;
            }
            p += std::strlen(element->text);
            // FM leaves no item of its own in the compiled picture; it flips the mode that later
            // elements record in their flags. In FMDDFM-MM the day is stored without fill mode and
            // the month with it.
            if (element->code == kElementFm) {
                fill = !fill;
                continue;
            }
            // Only elements that are not read by name may have a suffix; after a name, the same
            // letters are left for the next item.
            if (!(kAttributes[element->code].flags & kByName)) {
                if (const Name *suffix = longest(p, size_t(end - p), kSuffixes)) {
                    flags |= suffix->code;
                    p += std::strlen(suffix->text);
                }
            }
            if (room - used < 2)
                fail(context, 1801);
            put(element->code);
            put(flags);
            return element->code;
        }
    }
};

// Runs after the whole picture has been compiled, because the order of the elements does not
// matter. Groups are tested in turn, so the first one broken gives the error number.
void check_groups(DateContext *context, const bool (&seen)[46])
{
    struct Group {
        int32_t error;
        uint8_t codes[8];
    };
    // Each group may give at most one of its elements.
    const Group groups[] = {{1811, {23, 29}},
                            {1812, {4, 6, 8, 10, 12, 11, 13}},
                            {1813, {25, 24}},
                            {1814, {34, 35}},
                            {1815, {36, 37}},
                            {1816, {30, 31, 17, 38}},
                            {1817, {32, 33, 21}},
                            {1818, {34, 35, 24}},
                            {1819, {12, 13, 36, 37}}};
    for (const Group &g : groups) {
        int count = 0;
        // Shorter groups are filled up with zeros, which are not codes and are passed over.
        for (uint8_t code : g.codes)
            if (code && seen[code])
                ++count;
        if (count > 1)
            fail(context, g.error);
    }
}

// ---- reading ----

struct Fields {
    // The start values mean "not given" and lie outside what an element can set: 127 or 32767
    // where 0 is a possible value, 0 where counting starts at 1, and -1 for the meridian, whose 0
    // is AM.
    int32_t year = 32767, month = 127, day = 127, hour = 127, minute = 127, second = 127;
    int32_t day_seconds = 2147483647;
    int32_t week_day = 0, julian = 0, year_day = 0, meridian = -1, before = 0;
};

// The first match wins, so a numeral must stand before its own beginnings: viii before vii, vi and
// v, and xii before xi and x. Each position pairs with the month number in kRomanMonth.
const char *const kRoman[] = {"viii", "iii", "vii", "xii", "ii", "iv", "vi", "ix", "xi", "i", "v", "x"};
const int kRomanMonth[] = {8, 3, 7, 12, 2, 4, 6, 9, 11, 1, 5, 10};

// The cursor p moves over the input as items are read. While exact is set, by FX in the picture,
// spaces are not skipped and literals must match byte for byte.
struct Reader {
    DateContext *context;
    const char *p, *end;
    bool exact = false;

    bool starts_with(const std::string &name) const
    {
        if (size_t(end - p) < name.size())
            return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (upper(p[i]) != upper(name[i]))
                return false;
        return true;
    }

    // Reads at most the element's width, so 20240315 with YYYYMMDD splits into 2024, 03 and 15
    // without separators. A sign and a comma count towards the width too: "1,999" fills the five
    // places of Y,YYY.
    int32_t number(uint8_t code, uint8_t flags)
    {
        const Attribute &a = kAttributes[code];
        size_t width = a.flags & kWidth;
        const char *start = p;
        bool negative = false;
        if ((a.flags & kSigned) && p < end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        int64_t value = 0;
        size_t digits = 0;
        while (p < end && size_t(p - start) < width) {
            if (is_digit(*p)) {
                value = value * 10 + (*p - '0');
                ++digits;
                ++p;
            } else if ((a.flags & kSeparator) && *p == ',' && digits > 0 && p + 1 < end && is_digit(p[1])) {
                ++p;
            } else {
                break;
            }
        }
        if (digits == 0)
            fail(context, 1858);
        // In exact mode with fill mode on, the whole width is needed: 5 is not enough for DD, but
        // 05 is. FM in the picture lifts this.
        if (exact && (flags & kFillMode) && size_t(p - start) < width)
            fail(context, 1862);
        if (negative)
            value = -value;
        if (value < a.low || value > a.high)
            fail(context, a.error);
        return int32_t(value);
    }

    // The longest language name among the items from `first` to `last` that starts the input.
    int32_t name(const lxhnd *handle, int first, int last, int32_t error)
    {
        int best = -1;
        size_t best_length = 0;
        for (int item = first; item <= last; ++item) {
            char text[64];
            lxhlinfo(handle, item, text, sizeof text, nullptr);
            size_t n = std::strlen(text);
            // Keeping only longer names makes the result independent of the order of the items,
            // and an empty item can never match.
            if (n > best_length && starts_with(text)) {
                best = item;
                best_length = n;
            }
        }
        if (best < 0)
            fail(context, error);
        p += best_length;
        // The result counts from 0: with MON, whose items start at 26, a match on item 28 gives 2,
        // and the caller adds 1 for March.
        return best - first;
    }

    void skip_space()
    {
        while (p < end && is_space(*p))
            ++p;
    }
};

// Puts the missing leading digits of the default year in front. With default 2019, YY 24 gives 24
// + 2019 - 19 = 2024 and Y 5 gives 5 + 2019 - 9 = 2015.
int32_t complete_year(int32_t value, int32_t default_year, int32_t modulus)
{
    return value + default_year - default_year % modulus;
}

// Chooses the century by the halves in which the two years lie. With default 2024, 30 gives 2030
// but 75 gives 1975; with default 1998, 75 gives 1975 but 5 gives 2005. A default year ending in
// 50 counts as the first half.
int32_t rr_year(int32_t value, int32_t default_year)
{
    int32_t r = default_year % 100;
    if (r <= 50)
        return value >= 50 ? value + default_year - r - 100 : value + default_year - r;
    return value < 50 ? value + default_year - r + 100 : value + default_year - r;
}

int month_length(int32_t year, int32_t month)
{
    static const int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kLength[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
}

// Walks the compiled picture and the input side by side and only collects values; complete checks
// them against each other. A zero byte ends the picture as its length does.
void read_items(Reader &r, Fields &f, const Date &default_date, const uint8_t *picture, size_t length)
{
    DateContext *context = r.context;
    const lxhnd *handle = context->handle;
    for (size_t i = 0; i < length && picture[i];) {
        uint8_t code = picture[i];
        // The count of spaces passed over is needed below, where they stand for as many characters
        // of a literal.
        size_t skipped = 0;
        if (!r.exact) {
            const char *before = r.p;
            r.skip_space();
            skipped = size_t(r.p - before);
        }
        if (code >= kPictureLiteral) {
            size_t n = code - kPictureLiteral;
            if (i + 1 + n > length)
                fail(context, 1821);
            const char *text = reinterpret_cast<const char *>(picture + i + 1);
            i += 1 + n;
            // Input may end here only if the spaces just skipped already make up the literal.
            if (r.p >= r.end && n > skipped)
                fail(context, 1840);
            if (r.exact) {
                if (size_t(r.end - r.p) < n || std::memcmp(r.p, text, n) != 0)
                    fail(context, 1861);
                r.p += n;
                continue;
            }
            // A literal followed by an element need not match: other punctuation may stand in its
            // place, so 15/03 is read with DD-MM.
            bool next_is_element = i < length && picture[i] && picture[i] < kPictureLiteral;
            size_t consume = n > skipped ? n - skipped : 0;
            if (next_is_element && r.p < r.end && !is_letter(*r.p) && !is_digit(*r.p)) {
                consume = n;
                // A minus in front of a signed year may be the separator or the sign. With
                // DD-MON-SYYYY, a space after the month already stands for the "-", so nothing is
                // consumed and " -4712" keeps its sign. In "JAN-4712" the minus is the separator
                // and the year is positive.
                if ((kAttributes[picture[i]].flags & kSigned) && *r.p == '-' && r.p + 1 < r.end && is_digit(r.p[1])) {
                    size_t remaining = n > skipped ? n - skipped : 0;
                    if (remaining > 1)
                        fail(context, 1861);
                    consume = remaining;
                }
            }
            r.p += std::min(consume, size_t(r.end - r.p));
            continue;
        }
        if (i + 1 >= length)
            fail(context, 1821);
        uint8_t flags = picture[i + 1];
        i += 2;
        // FX has no input of its own, so it is handled before the test for the end of the input.
        if (code == kElementFx) {
            r.exact = !r.exact;
            continue;
        }
        // Each element of the picture needs input; a text that stops early is not completed from
        // the default date.
        if (r.p >= r.end)
            fail(context, 1840);
        const Attribute &a = kAttributes[code];
        const int32_t first_day = 0;   // the built-in territory's week starts on Sunday
        switch (code) {
        case 30: case 31:
            // Another calendar's months have names of their own, which the data does not hold.
            if (handle && handle->calendar != 0)
                fail(context, kNoLanguageData);
            f.month = r.name(handle, a.low, a.high, a.error) + 1;
            break;
        case 32: case 33: {
            int32_t w = r.name(handle, a.low, a.high, a.error) + 1 - first_day;
            f.week_day = w <= 0 ? w + 7 : w;
            break;
        }
        case 34: f.meridian = r.name(handle, a.low, a.high, a.error); break;
        case 36: f.before = r.name(handle, a.low, a.high, a.error); break;
        // These forms with points are fixed texts, not names of the language, and all four are 4
        // characters long. The result is the same 0 or 1 that the forms without points give.
        case 35: case 37: {
            const char *a_form = code == 35 ? "A.M." : "A.D.", *b_form = code == 35 ? "P.M." : "B.C.";
            int32_t value;
            if (r.starts_with(a_form))
                value = 0;
            else if (r.starts_with(b_form))
                value = 1;
            else
                fail(context, a.error);
            r.p += 4;
            (code == 35 ? f.meridian : f.before) = value;
            break;
        }
        case 38: {
            int month = 0;
            // The loop stops once a month is found; going on would match further numerals against
            // the input behind it.
            for (size_t k = 0; k < 12 && !month; ++k)
                if (r.starts_with(kRoman[k])) {
                    month = kRomanMonth[k];
                    r.p += std::strlen(kRoman[k]);
                }
            if (!month)
                fail(context, 1843);
            f.month = month;
            break;
        }
        case 43: case 44: case 14: case 15:
            fail(context, kNoLanguageData);   // eras and spelled years need a calendar's texts
        default: {
            int32_t v = r.number(code, flags);
            switch (code) {
            case 4: f.year = complete_year(v, default_date.year, 10); break;
            case 6: f.year = complete_year(v, default_date.year, 100); break;
            case 8: f.year = complete_year(v, default_date.year, 1000); break;
            case 10: case 11: case 12: case 13: f.year = v; break;
            case 40: f.year = rr_year(v, default_date.year); break;
            // A value below 100 is treated as two digits, like RR; from 100 on it is the year
            // itself.
            case 41: f.year = v >= 100 ? v : rr_year(v, default_date.year); break;
            case 17: f.month = v; break;
            case 21: f.week_day = v; break;
            case 22: f.day = v; break;
            case 23: f.year_day = v; break;
            case 24: case 25: f.hour = v; break;
            case 26: f.minute = v; break;
            case 27: f.second = v; break;
            case 28: f.day_seconds = v; break;
            case 29: f.julian = v; break;
            default: fail(context, 1820);
            }
        }
        }
    }
}

// Turns the collected values into one date: it fills what is missing, compares what was given
// twice, and converts to Gregorian. The order matters, as the day of the year needs the final
// year, and the weekday needs a valid Gregorian day.
void complete(Reader &r, Fields &f, const Date &default_date, Date *out)
{
    DateContext *context = r.context;
    // Twelve counts as 0 before PM adds its 12 hours, so 12 AM is 0, 12 PM is 12 and 3 PM is 15. A
    // meridian without an hour changes nothing.
    if (f.meridian >= 0 && f.hour != 127 && f.hour != 0) {
        if (f.hour == 12)
            f.hour = 0;
        if (f.meridian == 1)
            f.hour += 12;
    }
    Date julian{};
    if (f.julian && !date_of_day_number(context, f.julian, &julian))
        throw Failure{context->last_error};
    int32_t year = f.year;
    if (year == 32767)
        year = f.julian ? julian.year : default_date.year;
    if (f.before)
        year = -year;
    if (f.julian && year != julian.year)
        fail(context, 1831);
    // There is no year 0: the year before 1 is -1.
    if (year == 0 || year < -4712 || year > 9999)
        fail(context, 1841);
    int32_t month = f.month, day = f.day;
    // The month and day that follow from the day number or the day of the year. A month or day in
    // the text must agree with them; 127 means there is nothing to compare.
    int32_t found_month = f.julian ? julian.month : 127, found_day = f.julian ? julian.day : 127;
    if (f.year_day) {
        uint8_t m, d;
        if (!month_day_of_year_day(context, year, f.year_day, &m, &d))
            throw Failure{context->last_error};
        if (f.julian && (m != julian.month || d != julian.day))
            fail(context, 1832);
        found_month = m;
        found_day = d;
    }
    if (month == 127)
        month = found_month != 127 ? found_month : default_date.month;
    else if (found_month != 127 && month != found_month)
        fail(context, 1833);
    // A missing day becomes 1, while a missing month comes from the default date. Reading only a
    // year thus gives the first day of the default month.
    if (day == 127)
        day = found_day != 127 ? found_day : 1;
    else if (found_day != 127 && day != found_day)
        fail(context, 1834);
    int32_t hour = f.hour, minute = f.minute, second = f.second;
    if (f.day_seconds != 2147483647) {
        // 45296 seconds are 12 hours, 34 minutes and 56 seconds; hours, minutes or seconds given
        // as well must agree.
        int32_t h = f.day_seconds / 3600, m = f.day_seconds / 60 % 60, s = f.day_seconds % 60;
        if (hour != 127 && hour != h)
            fail(context, 1836);
        if (minute != 127 && minute != m)
            fail(context, 1837);
        if (second != 127 && second != s)
            fail(context, 1838);
        hour = h;
        minute = m;
        second = s;
    } else {
        // Missing parts of the time become 0 and are not taken from the default date.
        hour = hour == 127 ? 0 : hour;
        minute = minute == 127 ? 0 : minute;
        second = second == 127 ? 0 : second;
    }
    if (!r.exact)
        r.skip_space();
    // Text left over after the last item is an error; outside exact mode, spaces at the end are
    // allowed.
    if (r.p < r.end)
        fail(context, 1830);
    int32_t calendar = context->handle ? int32_t(context->handle->calendar) : int32_t(kGregorian);
    if (calendar != kGregorian) {
        Date given{int16_t(year), uint8_t(month), uint8_t(day), 0, 0, 0}, gregorian;
        // No era is known here, and convert_era refuses -1, so dates of the three era calendars
        // end in kNoLanguageData. Persian and Hijrah dates need no era and are converted.
        int32_t era = -1, error = 0;
        if (!calendar_convert(calendar, &gregorian, given, 1, &era, &error))
            fail(context, kNoLanguageData);
        year = gregorian.year;
        month = gregorian.month;
        day = gregorian.day;
    }
    // Tested on the Gregorian date, after any conversion, because month_length knows only
    // Gregorian months. It also keeps day_number below from being given a day such as 30 February.
    if (day > month_length(year, month))
        fail(context, 1839);
    if (f.week_day && day_of_week(day_number(year, month, day), 0) != f.week_day)
        fail(context, 1835);
    // The reform went from 4 to 15 October 1582, so the days between do not exist, and each of
    // them becomes the 15th.
    if (year == 1582 && month == 10 && day >= 5 && day <= 14)
        day = 15;
    *out = Date{int16_t(year), uint8_t(month), uint8_t(day), uint8_t(hour), uint8_t(minute), uint8_t(second)};
}

}  // namespace

// On failure the error has been reported, *length is unchanged and `out` may hold part of the
// picture.
bool compile_date_picture(DateContext *context, const char *picture, size_t picture_length, uint8_t *out,
                          size_t room, size_t *length)
{
    try {
        Compiler c{context, picture, picture + picture_length, out, room};
        bool seen[46] = {};
        for (uint8_t code; (code = c.next()) != 0;) {
            // Literals and FX may come up as often as wanted; another element may come up once, or
            // two values would compete for the same field.
            if (code == kPictureLiteral || code == kElementFx)
                continue;
            if (seen[code])
                fail(context, 1810);
            if (!usable_for_reading(code))
                fail(context, 1820);
            seen[code] = true;
        }
        check_groups(context, seen);
        *length = c.used;
        return true;
    } catch (const Failure &) {
        return false;
    }
}

// Prepares a context for read_date and compiles the language's own date format into it, for calls
// that bring no picture. Without a handle there is no such format, and the start alone is enough.
bool date_begin(DateContext *context, const lxhnd *handle, DateErrorRoutine routine, void *argument)
{
    date_start(context, handle, routine, argument);
    if (!handle)
        return true;
    char format[32];
    lxhlinfo(handle, 76, format, sizeof format, nullptr);
    // If the format does not compile, its own error is reported first and kNoLanguageData after
    // it.
    if (!*format ||
        !compile_date_picture(context, format, std::strlen(format), context->default_format,
                              sizeof context->default_format, &context->default_format_length)) {
        date_error(context, kNoLanguageData);
        return false;
    }
    return true;
}

// *out is written only at the very end of complete, so it keeps its value when the text cannot be
// read.
bool read_date(DateContext *context, Date *out, const Date &default_date, const char *text, size_t text_length,
               const uint8_t *picture, size_t picture_length)
{
    try {
        if (picture_length == 0) {
            picture = context->default_format;
            picture_length = context->default_format_length;
        }
        // The default date is a date of the handle's calendar too.
        Date defaults = default_date;
        int32_t calendar = context->handle ? int32_t(context->handle->calendar) : int32_t(kGregorian);
        int32_t era = -1, error = 0;
        // Short years and a missing month are completed in the handle's calendar. For the Persian
        // one, a default of 1 June 2024 becomes a day in 1403, so YY 02 means 1402; complete then
        // turns the result back into a Gregorian date.
        if (calendar != kGregorian && !calendar_convert(calendar, &defaults, default_date, 0, &era, &error))
            fail(context, kNoLanguageData);
        Reader r{context, text, text + text_length};
        Fields f;
        read_items(r, f, defaults, picture, picture_length);
        complete(r, f, defaults, out);
        return true;
    } catch (const Failure &) {
        return false;
    }
}

}  // namespace ulsm
