// Locale ids of the window-system stand-in, over the C library's locales, and the per-user
// application profile.
#include "win_locale.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Maps numeric locale ids to C library locales and answers questions about them from the library's
// date and time formats; it also keeps settings as key=value lines under [section] headers, one
// text file per program. Ids go through base_name and c_locale, which caches the locale objects
// for the formatting and parsing functions. Profile reads meet in lookup and writes in store, and
// both read the file afresh on each call. The current locale is kept per thread, while the locale
// cache and the profiles have a process-wide lock each.
struct locale_row {
    uint32_t id;
    const char *name;
};

// The ids the suite's programs name, by primary language and sub-language, with the locale
// that writes like them.
const locale_row kLocales[] = {
    {0x0401, "ar_SA"}, {0x0402, "bg_BG"}, {0x0403, "ca_ES"}, {0x0404, "zh_TW"}, {0x0804, "zh_CN"},
    {0x0405, "cs_CZ"}, {0x0406, "da_DK"}, {0x0407, "de_DE"}, {0x0807, "de_CH"}, {0x0c07, "de_AT"},
    {0x0408, "el_GR"}, {0x0409, "en_US"}, {0x0809, "en_GB"}, {0x0c09, "en_AU"}, {0x1009, "en_CA"},
    {0x040a, "es_ES"}, {0x080a, "es_MX"}, {0x040b, "fi_FI"}, {0x040c, "fr_FR"}, {0x080c, "fr_BE"},
    {0x0c0c, "fr_CA"}, {0x100c, "fr_CH"}, {0x040d, "he_IL"}, {0x040e, "hu_HU"}, {0x040f, "is_IS"},
    {0x0410, "it_IT"}, {0x0411, "ja_JP"}, {0x0412, "ko_KR"}, {0x0413, "nl_NL"}, {0x0813, "nl_BE"},
    {0x0414, "nb_NO"}, {0x0415, "pl_PL"}, {0x0416, "pt_BR"}, {0x0816, "pt_PT"}, {0x0418, "ro_RO"},
    {0x0419, "ru_RU"}, {0x041a, "hr_HR"}, {0x041b, "sk_SK"}, {0x041d, "sv_SE"}, {0x041e, "th_TH"},
    {0x041f, "tr_TR"}, {0x0424, "sl_SI"}, {0x0427, "lt_LT"},
};

// Doubles as the test for a known id: null means it is not in the table.
const char *base_name(uint32_t id)
{
    for (const locale_row &row : kLocales)
        if (row.id == id)
            return row.name;
    return nullptr;
}

// The C library's locale object of an id, made once per id; null when this machine lacks it.
locale_t c_locale(uint32_t id)
{
    // One lock covers search and insertion, so two threads asking for the same id get one object.
    // Objects are freed at exit, not before, which lets callers use them after the lock is
    // released.
    struct cache {
        std::mutex lock;
        std::vector<std::pair<uint32_t, locale_t>> made;
        ~cache()
        {
            for (const auto &[id, object] : made)
                if (object)
                    freelocale(object);
        }
    };
    static cache locales;
    std::lock_guard<std::mutex> hold(locales.lock);
    for (const auto &[known, object] : locales.made)
        if (known == id)
            return object;
    const char *name = base_name(id);
    // The mask asks for LC_TIME alone, the category with the date and time formats and the AM and
    // PM texts. A failure is stored as null too, so a missing locale is not tried again.
    locale_t object = name ? newlocale(LC_TIME_MASK, (std::string(name) + ".UTF-8").c_str(), locale_t(0)) : locale_t(0);
    locales.made.emplace_back(id, object);
    return object;
}

// Zero means not chosen yet; it is not in the table, so it can't be set as a locale.
thread_local uint32_t t_locale = 0;

uint32_t user_locale()
{
    const char *text = std::getenv("WIN_LOCALE");
    if (text && *text) {
        char *end = nullptr;
        // Base 0 takes decimal and 0x forms: 1031 and 0x0407 both name de_DE. A leading zero means
        // octal, so 0407 is 263, which is not in the table, and US English is used.
        unsigned long id = std::strtoul(text, &end, 0);
        if (end && *end == '\0' && id && id <= 0xFFFF && base_name(uint32_t(id)))
            return uint32_t(id);
    }
    return WIN_LOCALE_US_ENGLISH;
}

std::tm tm_of(const win_date_time *when)
{
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0: March 2024 is 124 and 2. The weekday is
    // passed on as given, since strftime does not work it out from the date.
    tm.tm_year = when->year - 1900;
    tm.tm_mon = when->month - 1;
    tm.tm_mday = when->day;
    tm.tm_hour = when->hour;
    tm.tm_min = when->minute;
    tm.tm_sec = when->second;
    tm.tm_wday = when->day_of_week;
    return tm;
}

// Returns the length without the terminator. Zero covers a missing locale, a null argument and a
// buffer that is too small, and the buffer is then not to be used.
size_t format_with(uint32_t id, nl_item item, const win_date_time *when, char *buffer, size_t size)
{
    locale_t object = c_locale(id);
    if (!object || !when || !buffer || size == 0)
        return 0;
    const char *format = nl_langinfo_l(item, object);
    std::tm tm = tm_of(when);
    return strftime_l(buffer, size, format, &tm, object);
}

// ---- the application profile

std::mutex g_profile_lock;

// The first variable that is set and not empty wins. An empty result means there is no place for a
// profile: store refuses, and lookup finds no lines. program becomes a file name, so it must have
// passed plain_name.
std::string profile_path(const char *program)
{
    std::string dir;
    if (const char *set = std::getenv("QUENDAL_PROFILE_DIR"); set && *set)
        dir = set;
    else if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        dir = std::string(config) + "/quendal";
    else if (const char *home = std::getenv("HOME"); home && *home)
        dir = std::string(home) + "/.config/quendal";
    else
        return std::string();
    return dir + "/" + program + ".ini";
}

bool plain_name(const char *text)
{
    if (!text || !*text)
        return false;
    for (const char *p = text; *p; ++p)
        if (*p == '/' || *p == '\n' || *p == '\r' || *p == '[' || *p == ']' || *p == '=')
            return false;
    return std::strcmp(text, ".") != 0 && std::strcmp(text, "..") != 0;
}

std::vector<std::string> read_lines(const std::string &path)
{
    std::vector<std::string> lines;
    // A file that can't be opened gives no lines, so a first store starts from an empty profile.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The line index of the key within the section, -1 when absent; *section_end the line after
// the section's last (or the end), -1 when there is no such section.
int find_key(const std::vector<std::string> &lines, const std::string &section, const std::string &key,
             int *section_end)
{
    bool inside = false;
    *section_end = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (!line.empty() && line[0] == '[') {
            // The next header ends the search, so of two sections with the same name just the
            // first is looked at.
            if (inside)
                return -1;
            inside = line == "[" + section + "]";
            if (inside)
                *section_end = int(lines.size());
            continue;
        }
        if (!inside)
            continue;
        *section_end = int(i) + 1;
        // The '=' right after the key stops Left from matching LeftMargin=3, and the length test
        // keeps that index inside the line. Case and blanks count.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return int(i);
    }
    return -1;
}

// A bad name, a missing file and a missing key all give false, and callers then use their
// fallback. The value found is the text after the '=', blanks included, and may be empty.
bool lookup(const char *program, const char *section, const char *key, std::string *value)
{
    if (!plain_name(program) || !section || !key)
        return false;
    std::lock_guard<std::mutex> hold(g_profile_lock);
    std::vector<std::string> lines = read_lines(profile_path(program));
    int end = -1;
    int at = find_key(lines, section, key, &end);
    if (at < 0)
        return false;
    *value = lines[size_t(at)].substr(std::strlen(key) + 1);
    return true;
}

// Written whole under another name, then put in place: a reader never sees half a file.
bool write_lines(const std::string &path, const std::vector<std::string> &lines)
{
    // Kept in the same directory because rename can't move a file between file systems.
    const std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    // close stands first so that the descriptor is released even after a short write. On a failure
    // the temporary file is removed and the old profile stays in place.
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

int store(const char *program, const char *section, const char *key, const std::string &value)
{
    // A line break in a key, section or value would start a new line in the file, and a key
    // beginning with '[' would read as a header. An empty value is allowed, an empty key is not.
    if (!plain_name(program) || !section || !key || !*key || std::strpbrk(key, "=\n\r[") ||
        std::strpbrk(section, "]\n\r") || value.find_first_of("\n\r") != std::string::npos)
        return 0;
    // Held from reading to writing, so two threads storing into one file don't drop each other's
    // change.
    std::lock_guard<std::mutex> hold(g_profile_lock);
    const std::string path = profile_path(program);
    if (path.empty())
        return 0;
    const std::string dir = path.substr(0, path.rfind('/'));
    // Works from the top down: /a/b makes /a, then /a/b, starting at 1 to pass the leading slash.
    // Results are not tested because a directory may already exist; a real failure shows when
    // write_lines can't open its file.
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        mkdir(dir.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
    std::vector<std::string> lines = read_lines(path);
    int end = -1;
    int at = find_key(lines, section, key, &end);
    const std::string line = std::string(key) + "=" + value;
    if (at >= 0)
        lines[size_t(at)] = line;
    else if (end >= 0)
        lines.insert(lines.begin() + end, line);
    else {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(line);
    }
    return write_lines(path, lines) ? 1 : 0;
}

}  // namespace

extern "C" {

uint32_t win_thread_locale(void)
{
    // WIN_LOCALE is read on the thread's first call, unless a locale was set before, so a later
    // change of the variable does not reach this thread.
    if (!t_locale)
        t_locale = user_locale();
    return t_locale;
}

// Accepts an id from the table even when the C library lacks its locale; formatting then returns
// 0. A refused id leaves the current one in force.
int win_set_thread_locale(uint32_t locale)
{
    if (!base_name(locale))
        return 0;
    t_locale = locale;
    return 1;
}

size_t win_locale_name(uint32_t locale, char *buffer, size_t size)
{
    const char *name = base_name(locale);
    if (!name || !buffer)
        return 0;
    // snprintf returns the length it needed, so n >= size means the name was cut, and that counts
    // as failure.
    int n = std::snprintf(buffer, size, "%s.UTF-8", name);
    return n > 0 && size_t(n) < size ? size_t(n) : 0;
}

size_t win_format_date(uint32_t locale, const win_date_time *when, char *buffer, size_t size)
{
    return format_with(locale, D_FMT, when, buffer, size);
}

size_t win_format_time(uint32_t locale, const win_date_time *when, char *buffer, size_t size)
{
    return format_with(locale, T_FMT, when, buffer, size);
}

// Walks the date format until three fields are known: %d.%m.%Y gives dmy, '.' and four digits.
// When 0 is returned, order may be partly filled, while the other two outputs are untouched.
int win_date_order(uint32_t locale, char order[4], char *separator, int *four_digit_year)
{
    locale_t object = c_locale(locale);
    if (!object || !order)
        return 0;
    const char *format = nl_langinfo_l(D_FMT, object);
    size_t fields = 0;
    char sep = 0;
    int four = 0;
    for (const char *p = format; *p && fields < 3; ++p) {
        if (*p != '%') {
            if (fields > 0 && !sep)
                sep = *p;
            continue;
        }
        char c = *++p;
        // E and O ask for alternative forms; the field's letter follows them.
        if (c == 'E' || c == 'O')
            c = *++p;
        if (c == 'd' || c == 'e')
            order[fields++] = 'd';
        else if (c == 'm' || c == 'b' || c == 'B' || c == 'h')
            order[fields++] = 'm';
        else if (c == 'Y' || c == 'y') {
            order[fields++] = 'y';
            four = c == 'Y';
        } else if (c == 'F') {
            // %F is short for %Y-%m-%d, so it fills the three fields at once.
            order[0] = 'y', order[1] = 'm', order[2] = 'd';
            fields = 3;
            sep = '-';
            four = 1;
        } else if (c == 'D' || c == 'x') {
            order[0] = 'm', order[1] = 'd', order[2] = 'y';
            fields = 3;
            sep = '/';
        } else if (c == '\0') {
            // After a lone % at the end p is on the terminator, and another step of the loop would
            // pass it.
            break;
        }
    }
    if (fields < 3)
        return 0;
    order[3] = '\0';
    if (separator)
        *separator = sep;
    if (four_digit_year)
        *four_digit_year = four;
    return 1;
}

int win_profile_get_int(const char *program, const char *section, const char *key, int fallback)
{
    std::string value;
    if (!lookup(program, section, key, &value) || value.empty())
        return fallback;
    char *end = nullptr;
    // strtol does not clear errno, so an old value would look like an overflow. The whole text
    // must be a number within int: 12px and 3000000000 both give the fallback.
    errno = 0;
    long number = std::strtol(value.c_str(), &end, 10);
    if (errno || !end || *end || number < INT32_MIN || number > INT32_MAX)
        return fallback;
    return int(number);
}

size_t win_profile_get_string(const char *program, const char *section, const char *key, const char *fallback,
                              char *buffer, size_t size)
{
    std::string value;
    // A key stored with an empty value counts as found and gives an empty string, unlike
    // win_profile_get_int, which falls back.
    if (!lookup(program, section, key, &value))
        value = fallback ? fallback : "";
    if (!buffer || size == 0)
        return 0;
    // A value that is too long is cut: landscape in 5 bytes becomes land, and 4 is returned.
    size_t n = std::min(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return n;
}

int win_profile_write_int(const char *program, const char *section, const char *key, int value)
{
    return store(program, section, key, std::to_string(value));
}

int win_profile_write_string(const char *program, const char *section, const char *key, const char *value)
{
    // Null is stored as an empty value; it does not remove the key.
    return store(program, section, key, value ? value : "");
}

int win_profile_delete_section(const char *program, const char *section)
{
    if (!plain_name(program) || !section)
        return 0;
    std::lock_guard<std::mutex> hold(g_profile_lock);
    const std::string path = profile_path(program);
    if (path.empty())
        return 0;
    std::vector<std::string> lines = read_lines(path), kept;
    bool inside = false;
    for (const std::string &line : lines) {
        // Tested at each header, so repeated sections of that name are dropped too, unlike
        // find_key, which stops after the first.
        if (!line.empty() && line[0] == '[')
            inside = line == "[" + std::string(section) + "]";
        if (!inside)
            kept.push_back(line);
    }
    // Equal counts mean there was no such section: that is a success, and the file is not
    // rewritten.
    return kept.size() == lines.size() || write_lines(path, kept) ? 1 : 0;
}

size_t win_locale_info(uint32_t locale, int item, char *buffer, size_t size)
{
    locale_t object = c_locale(locale);
    if (!object || !buffer || size == 0)
        return 0;
    const std::string date = nl_langinfo_l(D_FMT, object);
    std::string time = nl_langinfo_l(T_FMT, object);
    // %r is shorthand for the 12-hour format, so its spelled-out form is fetched to have fields to
    // look at.
    if (time == "%r" || time.empty())
        time = nl_langinfo_l(T_FMT_AMPM, object);
    // the fields of a format in order ('d', 'm', 'y', 'h' with their conversion letter) and the
    // texts between them
    struct field {
        char kind, letter;
        bool padded;
    };
    // between gets one entry more than fields: between[i] is the text before field i, and the last
    // is what follows them. For %d.%m.%Y the texts are empty, '.', '.' and empty.
    auto fields_of = [](const std::string &format, std::vector<field> *fields, std::vector<std::string> *between) {
        std::string text;
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%' || i + 1 >= format.size()) {
                text += format[i];
                continue;
            }
            bool padded = true;
            char c = format[++i];
            if ((c == '-' || c == '_' || c == 'E' || c == 'O') && i + 1 < format.size()) {
                // The flags - and _ take away the leading zero; E and O do not.
                padded = c != '-' && c != '_';
                c = format[++i];
            }
            // Minutes get 'n' because 'm' is the month. Seconds have no kind and stay in the text,
            // so %H:%M:%S gives empty, ':' and ':%S'.
            char kind = c == 'd' || c == 'e' ? 'd' : c == 'm' || c == 'b' || c == 'B' ? 'm' : c == 'Y' || c == 'y' ? 'y'
                        : c == 'H' || c == 'I' || c == 'k' || c == 'l' ? 'h' : c == 'M' ? 'n' : 0;
            // %T and %R hold several fields in one letter, so they are opened up into hours and
            // minutes.
            if (c == 'T' || c == 'R') {
                fields->push_back({'h', 'H', true});
                between->push_back(text);
                text.clear();
                fields->push_back({'n', 'M', true});
                between->push_back(":");
                continue;
            }
            if (!kind) {
                text += '%';
                text += c;
                continue;
            }
            fields->push_back({kind, c, padded && c != 'e' && c != 'k' && c != 'l'});
            between->push_back(text);
            text.clear();
        }
        between->push_back(text);
    };
    std::vector<field> dates, times;
    std::vector<std::string> date_between, time_between;
    fields_of(date, &dates, &date_between);
    fields_of(time, &times, &time_between);
    auto find = [](const std::vector<field> &list, char kind) -> const field * {
        for (const field &f : list)
            if (f.kind == kind)
                return &f;
        return nullptr;
    };
    std::string answer;
    switch (item) {
    case WIN_LOCALE_SDATE: answer = dates.size() >= 2 ? date_between[1] : "/"; break;
    case WIN_LOCALE_STIME: {
        for (size_t i = 0; i + 1 < times.size(); ++i)
            if (times[i].kind == 'h')
                answer = time_between[i + 1];
        if (answer.empty())
            answer = ":";
        break;
    }
    case WIN_LOCALE_IDATE:
        // 1 is day first, 2 is year first, and 0 is month first or no field found.
        answer = dates.empty() ? "0" : dates[0].kind == 'd' ? "1" : dates[0].kind == 'y' ? "2" : "0";
        break;
    case WIN_LOCALE_ITIME: {
        const field *h = find(times, 'h');
        answer = h && (h->letter == 'I' || h->letter == 'l') ? "0" : "1";
        break;
    }
    case WIN_LOCALE_ICENTURY: {
        const field *y = find(dates, 'y');
        answer = y && y->letter == 'y' ? "0" : "1";
        break;
    }
    case WIN_LOCALE_ITLZERO: {
        const field *h = find(times, 'h');
        answer = h && !h->padded ? "0" : "1";
        break;
    }
    case WIN_LOCALE_IDAYLZERO: {
        const field *d = find(dates, 'd');
        answer = d && !d->padded ? "0" : "1";
        break;
    }
    case WIN_LOCALE_IMONLZERO: {
        const field *m = find(dates, 'm');
        answer = m && !m->padded ? "0" : "1";
        break;
    }
    case WIN_LOCALE_S1159: answer = nl_langinfo_l(AM_STR, object); break;
    case WIN_LOCALE_S2359: answer = nl_langinfo_l(PM_STR, object); break;
    default: return 0;
    }
    // The terminator must fit too, and nothing is written otherwise. An empty AM or PM text is
    // written as an empty string and also returns 0.
    if (answer.size() + 1 > size)
        return 0;
    std::memcpy(buffer, answer.c_str(), answer.size() + 1);
    return answer.size();
}

}  // extern "C"
