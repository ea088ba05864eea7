// DATE services of the core-library stand-in: the current date, validity, dates as text, the
// internal date form and compiled date masks applied both ways, over the shared numdate library.
// A compiled mask is a count byte followed by (code, modifier, text length, text) rows, and,
// for a mask of plain elements, a short program at the area's end (see make_program).
#include "core.h"

#include "numdate.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace numdate;

namespace {

// Reads the compiled rows back into elements; false for a damaged form.
bool read_compiled(const uint8_t *compiled, std::vector<evd_element> &elements)
{
    size_t at = 1;
    for (int i = 0; i < compiled[0]; ++i) {
        if (at + 3 > CORE_DATE_MASK_SIZE)
            return false;
        evd_element e;
        e.code = compiled[at];
        e.modifier = compiled[at + 1];
        const size_t n = compiled[at + 2];
        at += 3;
        if (at + n > CORE_DATE_MASK_SIZE)
            return false;
        std::memcpy(e.text, compiled + at, n);
        e.text[n] = 0;
        at += n;
        elements.push_back(e);
    }
    return true;
}

void split_internal(const uint8_t internal[8], uint8_t date[7])
{
    int16_t year;
    std::memcpy(&year, internal, 2);
    evd_make(date, year, internal[2], internal[3], internal[4], internal[5], internal[6]);
}

// "00" to "99", for the two-digit elements of the programs below.
struct two_digits {
    char pairs[200];
    constexpr two_digits() : pairs()
    {
        for (int i = 0; i < 100; ++i) {
            pairs[2 * i] = static_cast<char>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr two_digits kTwoDigits;

// A compiled mask made only of plain elements (day, month, year, hours, minutes, seconds,
// the month's abbreviation, literals) also carries a program of one byte per element (two
// for a literal character) at the end of its area, behind its rows: the last byte is the
// program's length, 0 for none. Each value of a fetched column is written by that program,
// digits from a table, when the date is surely valid; anything else (a spelled or suffixed
// element, a padded name, a year before 0, the days of the 1582 change) takes the general
// formatter, whose output the program's equals.
enum : uint8_t {
    kDay = 1, kMonth, kYear4, kYear2, kHour24, kHour12, kMinute, kSecond, kMonUpper, kMonLower, kMonInitial,
    kCharacter,
};
constexpr size_t kProgramLength = CORE_DATE_MASK_SIZE - 1;

// The program of the rows form[1..rows_end), placed at the end of the area when it fits.
void make_program(uint8_t form[CORE_DATE_MASK_SIZE], size_t rows_end)
{
    uint8_t program[CORE_DATE_MASK_SIZE];
    size_t n = 0, at = 1;
    for (int i = 0; i < form[0]; ++i) {
        const int code = form[at];
        const uint8_t modifier = form[at + 1];
        const size_t length = form[at + 2];
        const uint8_t *text = form + at + 3;
        at += 3 + length;
        if (modifier & (EVD_TH | EVD_SP | EVD_PAD) || n + 2 * length + 1 > sizeof program)
            return;
        switch (code) {
        case EVD_QUOTED: case EVD_LITERAL:
            // The general writer stops a literal at its first NUL.
            for (size_t k = 0; k < length && text[k]; ++k) {
                program[n++] = kCharacter;
                program[n++] = text[k];
            }
            break;
        case EVD_DD: program[n++] = kDay; break;
        case EVD_MM: program[n++] = kMonth; break;
        case EVD_YY: case EVD_RR: program[n++] = kYear2; break;
        case EVD_YYYY: program[n++] = kYear4; break;
        case EVD_HH24: program[n++] = kHour24; break;
        case EVD_HH: program[n++] = kHour12; break;
        case EVD_MI: program[n++] = kMinute; break;
        case EVD_SS: program[n++] = kSecond; break;
        case EVD_MON:
            program[n++] = (modifier & EVD_ALL_CAPITALS) ? kMonUpper : (modifier & EVD_INITIAL_CAPITAL) ? kMonInitial
                                                                                                    : kMonLower;
            break;
        default: return;
        }
    }
    if (n == 0 || rows_end + n > kProgramLength)
        return;
    std::memcpy(form + kProgramLength - n, program, n);
    form[kProgramLength] = static_cast<uint8_t>(n);
}

// The month abbreviations of the built-in language in the three cases, when each is three
// lower-case letters (else no month is written by the program).
struct month_words {
    char lower[12][3], upper[12][3], initial[12][3];
    bool usable = true;
    month_words()
    {
        for (int m = 0; m < 12; ++m) {
            const char *name = evd_english().month_abbreviations[m];
            usable = usable && std::strlen(name) == 3;
            for (int j = 0; usable && j < 3; ++j) {
                const char ch = name[j];
                usable = ch >= 'a' && ch <= 'z';
                lower[m][j] = ch;
                upper[m][j] = static_cast<char>(ch - 'a' + 'A');
                initial[m][j] = j == 0 ? upper[m][j] : ch;
            }
        }
    }
};

int run_program(const uint8_t internal[8], const uint8_t *compiled, char *out, size_t capacity)
{
    // The rows may reach the last byte, which then is none of the program's.
    size_t rows_end = 1;
    for (int i = 0; i < compiled[0] && rows_end + 3 <= CORE_DATE_MASK_SIZE; ++i)
        rows_end += 3 + compiled[rows_end + 2];
    const size_t length = rows_end <= kProgramLength ? compiled[kProgramLength] : 0;
    if (rows_end + length > kProgramLength)
        return -1;
    int16_t year;
    std::memcpy(&year, internal, 2);
    const int m = internal[2], d = internal[3], hh = internal[4], mi = internal[5], ss = internal[6];
    static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (length == 0 || year < 0 || year > 4712 || m < 1 || m > 12 || d < 1 || hh > 23 || mi > 59 || ss > 59 ||
        (d > kDays[m - 1] && !(m == 2 && d == 29 && evdlpy(year))) || (year == 1582 && m == 10 && d > 4 && d < 15))
        return -1;
    static const month_words months;
    const uint8_t *op = compiled + kProgramLength - length, *end = compiled + kProgramLength;
    char text[2 * CORE_DATE_MASK_SIZE];
    char *at = text;
    const char *pairs = kTwoDigits.pairs;
    for (; op < end; ++op) {
        const char *two;
        switch (*op) {
        case kDay: two = pairs + 2 * d; break;
        case kMonth: two = pairs + 2 * m; break;
        case kYear2: two = pairs + 2 * (year % 100); break;
        case kYear4:
            std::memcpy(at, pairs + 2 * (year / 100), 2);
            at += 2;
            two = pairs + 2 * (year % 100);
            break;
        case kHour24: two = pairs + 2 * hh; break;
        case kHour12: two = pairs + 2 * (hh > 12 ? hh - 12 : hh == 0 ? 12 : hh); break;
        case kMinute: two = pairs + 2 * mi; break;
        case kSecond: two = pairs + 2 * ss; break;
        case kMonUpper: case kMonLower: case kMonInitial:
            if (!months.usable)
                return -1;
            std::memcpy(at, *op == kMonUpper ? months.upper[m - 1] : *op == kMonLower ? months.lower[m - 1]
                                                                                     : months.initial[m - 1], 3);
            at += 3;
            continue;
        case kCharacter:
            *at++ = static_cast<char>(*++op);
            continue;
        default: return -1;
        }
        std::memcpy(at, two, 2);
        at += 2;
    }
    const size_t n = static_cast<size_t>(at - text), written = n < capacity ? n : capacity;
    std::memcpy(out, text, written);
    return static_cast<int>(written);
}

} // namespace

extern "C" int core_current_date(core_date_record *record)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm;
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &tm))
        return 1;
    record->year = static_cast<int16_t>(tm.tm_year + 1900);
    record->month = static_cast<uint8_t>(tm.tm_mon + 1);
    record->day = static_cast<uint8_t>(tm.tm_mday);
    record->hour = static_cast<uint8_t>(tm.tm_hour);
    record->minute = static_cast<uint8_t>(tm.tm_min);
    record->second = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    return 0;
}

extern "C" void core_date_from_record(const core_date_record *r, uint8_t date[7])
{
    evd_make(date, r->year, r->month, r->day, r->hour, r->minute, r->second);
}

extern "C" int core_current_date_value(uint8_t date[7])
{
    core_date_record now;
    if (core_current_date(&now) != 0) {
        std::memset(date, 0, 7);
        return 1;
    }
    core_date_from_record(&now, date);
    return 0;
}

extern "C" int core_date_add_seconds(core_date_record *out, const core_date_record *base, int32_t seconds)
{
    uint8_t date[EVD_DATE_SIZE], result[EVD_DATE_SIZE];
    core_date_from_record(base, date);
    evd_interval interval;
    interval.seconds = seconds;
    if (const int error = evdadd(result, date, interval))
        return error;
    int y, m, d, hh, mi, ss;
    evd_split(result, &y, &m, &d, &hh, &mi, &ss);
    *out = core_date_record{int16_t(y), uint8_t(m), uint8_t(d), uint8_t(hh), uint8_t(mi), uint8_t(ss)};
    return 0;
}

extern "C" int core_date_is_valid(const uint8_t date[7])
{
    return evd_is_valid(date) ? 0 : 1;
}

extern "C" void core_date_to_internal(const uint8_t date[7], uint8_t internal[8])
{
    int y, m, d, hh, mi, ss;
    evd_split(date, &y, &m, &d, &hh, &mi, &ss);
    const int16_t year = static_cast<int16_t>(y);
    std::memcpy(internal, &year, 2);
    internal[2] = static_cast<uint8_t>(m);
    internal[3] = static_cast<uint8_t>(d);
    internal[4] = static_cast<uint8_t>(hh);
    internal[5] = static_cast<uint8_t>(mi);
    internal[6] = static_cast<uint8_t>(ss);
    internal[7] = 0;
}

extern "C" int core_date_mask_compile(const char *mask, size_t length,
                                      uint8_t compiled[CORE_DATE_MASK_SIZE])
{
    const std::string text(mask, strnlen(mask, length));
    const char *cursor = text.c_str();
    const evd_language &lang = evd_english();
    uint8_t form[CORE_DATE_MASK_SIZE] = {};
    size_t at = 1;
    int count = 0;
    for (;;) {
        evd_element e;
        const char *c = cursor;
        const bool fill = std::tolower(static_cast<unsigned char>(c[0])) == 'f' &&
                          std::tolower(static_cast<unsigned char>(c[1])) == 'm';
        if (fill)
            c += 2;
        if (std::tolower(static_cast<unsigned char>(c[0])) == 'r' &&
            std::tolower(static_cast<unsigned char>(c[1])) == 'r') {
            e.code = EVD_RR;
            if (std::isupper(static_cast<unsigned char>(c[0])))
                e.modifier = std::isupper(static_cast<unsigned char>(c[1])) ? EVD_ALL_CAPITALS
                                                                           : EVD_INITIAL_CAPITAL;
            cursor = c + 2;
        } else {
            e.code = evdtok(&cursor, &e.modifier, e.text, lang);
            if (e.code == EVD_END)
                break;
        }
        const size_t n = (e.code == EVD_QUOTED || e.code == EVD_LITERAL) ? std::strlen(e.text) : 0;
        if (at + 3 + n > CORE_DATE_MASK_SIZE || count == 255)
            return 1;
        form[at] = static_cast<uint8_t>(e.code);
        form[at + 1] = e.modifier;
        form[at + 2] = static_cast<uint8_t>(n);
        std::memcpy(form + at + 3, e.text, n);
        at += 3 + n;
        ++count;
    }
    form[0] = static_cast<uint8_t>(count);
    make_program(form, at);
    std::memcpy(compiled, form, CORE_DATE_MASK_SIZE);
    return 0;
}

extern "C" int core_internal_date_to_text(const uint8_t internal[8], const uint8_t *compiled,
                                          char *out, size_t capacity)
{
    if (compiled) {
        const int n = run_program(internal, compiled, out, capacity);
        if (n >= 0)
            return n;
    }
    uint8_t date[EVD_DATE_SIZE];
    split_internal(internal, date);
    if (!evd_is_valid(date))
        return 0;
    int error = 0;
    if (!compiled) {
        const int n = evdtoc(out, capacity, date, nullptr, evd_english(), &error);
        return error ? 0 : n;
    }
    // Formatting is called once per value of a fetched column: the compiled rows are read in
    // small batches on the stack, so that no value allocates.
    constexpr size_t kBatch = 8;
    evd_element batch[kBatch];
    size_t written = 0, held = 0, at = 1;
    for (int i = 0; i <= compiled[0]; ++i) {
        if (held == kBatch || (i == compiled[0] && held > 0)) {
            written += static_cast<size_t>(evd_format_elements(out + written, capacity - written, date,
                                                               batch, held, evd_english(), &error));
            if (error)
                return 0;
            held = 0;
        }
        if (i == compiled[0])
            break;
        if (at + 3 > CORE_DATE_MASK_SIZE)
            return 0;
        evd_element &e = batch[held++];
        e.code = compiled[at];
        e.modifier = compiled[at + 1];
        const size_t n = compiled[at + 2];
        at += 3;
        if (at + n > CORE_DATE_MASK_SIZE)
            return 0;
        std::memcpy(e.text, compiled + at, n);
        e.text[n] = 0;
        at += n;
    }
    return static_cast<int>(written);
}

extern "C" int core_date_to_text(const uint8_t date[7], const char *mask, char *out, size_t capacity)
{
    int error = 0;
    const int n = evdtoc(out, capacity, date, mask, evd_english(), &error);
    return error ? 0 : n;
}

extern "C" int core_text_to_date_at(const char *text, size_t length, const uint8_t *compiled,
                                    int current_year, int current_month, uint8_t date[7])
{
    if (!compiled)
        return evdfrc(date, text, length, nullptr, evd_english(), current_year, current_month);
    std::vector<evd_element> elements;
    if (!read_compiled(compiled, elements))
        return EVN_VALUE_ERROR;
    return evd_parse_elements(date, text, length, elements.data(), elements.size(), evd_english(),
                              current_year, current_month);
}

extern "C" int core_text_to_date(const char *text, size_t length, const uint8_t *compiled,
                                 uint8_t date[7])
{
    core_date_record now;
    if (core_current_date(&now) != 0)
        return EVN_VALUE_ERROR;
    return core_text_to_date_at(text, length, compiled, now.year, now.month, date);
}
