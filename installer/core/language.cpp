// Language contexts and handles over the built-in language data (AMERICAN, AMERICA, US7ASCII),
// which is what the services use when no boot file of language data can be read, and the
// items a handle answers from it.
#include "language_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Directory positions of the built-in data; position 0 stands for the boot data itself.
constexpr uint16_t kAmerican = 1;
constexpr uint16_t kAmerica = 2;
constexpr uint16_t kUs7Ascii = 3;

const ulsm::Charset kCharsets[] = {{1, "US7ASCII"}};

struct Territory {
    const char *name;
    const char *abbreviation;
};
constexpr Territory kTerritory{"AMERICA", "US"};

// Days are stored from the territory's first day of the week, Sunday.
const char *const kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
const char *const kDaysShort[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
const char *const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                               "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char *const kMonthsShort[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

const char *const kEraAndMeridiem[] = {"AM", "PM", "AD", "BC"};

bool same_name(const std::string &a, const char *b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The process's remembered language settings.
std::mutex g_settings_guard;
bool g_settings_read = false;
bool g_nls_lang_read = false;
std::string g_nls_lang;
bool g_current_made = false;
lxhnd g_current{};

}  // namespace

namespace ulsm {

const Charset *charset_of(const lxhnd *handle)
{
    return handle && handle->charset == kUs7Ascii ? &kCharsets[0] : nullptr;
}

const Charset *charset_by_name(const char *name)
{
    for (const Charset &c : kCharsets)
        if (name && same_name(name, c.name))
            return &c;
    return nullptr;
}

size_t convert(char *destination, const Charset *to, size_t size, const char *source, const Charset *from,
               size_t length, lxctx *context)
{
    size_t n = length < size ? length : size;
    if (n)
        std::memcpy(destination, source, n);
    if (context) {
        if (!to || !from)
            context->status = LX_STATUS_MISSING_SET;
        else if (n < length)
            context->status = LX_STATUS_TRUNCATED;
    }
    return n;
}

void clear_settings_read()
{
    std::lock_guard<std::mutex> lock(g_settings_guard);
    g_settings_read = false;
}

}  // namespace ulsm

extern "C" {

int32_t lxinitc(lxctx *context, const void *object_table, const void *callbacks, int)
{
    if (!context)
        return 0;
    std::memset(context, 0, sizeof *context);
    context->objects = object_table ? object_table : kCharsets;
    context->callbacks = callbacks;
    context->status = object_table ? LX_STATUS_GOOD : LX_STATUS_BUILT_IN;
    return 1;
}

int32_t lxlterm(lxctx *context)
{
    if (context) {
        context->status = LX_STATUS_GOOD;
        context->objects = nullptr;
    }
    return 1;
}

lxhnd *lxhlntoid(const char *name, size_t length, lxhnd *handle, lxctx *context)
{
    if (!handle)
        return nullptr;
    std::memset(handle, 0, sizeof *handle);
    if (context)
        context->status = LX_STATUS_GOOD;
    // Every part of the name that the directory lacks falls back to the first language, its
    // territory and its character set, and those are all that the built-in data holds.
    (void)name;
    (void)length;
    handle->language = kAmerican;
    handle->date_language = kAmerican;
    handle->territory = kAmerica;
    handle->currency_territory = kAmerica;
    handle->charset = kUs7Ascii;
    handle->default_charset = kUs7Ascii;
    handle->default_territory = kAmerica;
    handle->name_charset = kUs7Ascii;
    handle->character_width = 1;
    handle->flags = 0x20 | LX_FLAG_SINGLE_BYTE | 0x200 | 0x400 | LX_FLAG_AMERICAN | LX_FLAG_DATE_AMERICAN;
    handle->numeric[0] = '.';
    handle->numeric[1] = ',';
    handle->monetary[0] = '.';
    handle->monetary[1] = ',';
    handle->list_separator = ',';
    handle->storage_order = 1;
    return handle;
}

lxhnd *lxhcurrlangid(lxhnd *handle, lxctx *context)
{
    if (!handle)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_settings_guard);
    if (!g_nls_lang_read) {
        char value[255];
        int32_t n = slctbev(nullptr, "NLS_LANG", 8, value, sizeof value, 0);
        if (n > 0)
            g_nls_lang.assign(value, size_t(n));
        g_nls_lang_read = true;
    }
    if (!g_settings_read) {
        g_current_made = lxhlntoid(g_nls_lang.data(), g_nls_lang.size(), &g_current, context) != nullptr;
        g_settings_read = true;
    }
    if (!g_current_made)
        return nullptr;
    *handle = g_current;
    return handle;
}

char *lxhlinfo(const lxhnd *handle, int item, char *destination, size_t length, lxctx *context)
{
    if (context)
        context->status = LX_STATUS_GOOD;
    if (!destination || length == 0)
        return destination;
    const char *text = "";
    std::string one;
    if (handle && item >= 0 && item <= 84) {
        if (item <= 6)
            text = kDays[item];
        else if (item <= 13)
            text = kDaysShort[item - 7];
        else if (item <= 25)
            text = kMonths[item - 14];
        else if (item <= 37)
            text = kMonthsShort[item - 26];
        else if (item == 38 || item == 39)
            text = item == 38 ? "YES" : "NO";
        else if (item >= 40 && item <= 43)
            text = kEraAndMeridiem[item - 40];
        else if (item == 44 || item == 65)
            one = std::string(1, handle->numeric[0]);
        else if (item == 45 || item == 66)
            one = std::string(1, handle->numeric[1]);
        else if (item == 47 || item == 67)
            one = std::string(1, handle->monetary[0]);
        else if (item == 48 || item == 68)
            one = std::string(1, handle->monetary[1]);
        else if (item == 50)
            one = std::string(1, handle->list_separator);
        else if (item == 60)
            text = "AMERICAN";
        else if (item == 61)
            text = "US";
        else if (item == 62)
            text = "US7ASCII";
        else if (item == 63)
            text = kTerritory.name;
        else if (item == 64)
            text = kTerritory.abbreviation;
        if (!one.empty())
            text = one.c_str();
    }
    size_t n = std::min(std::strlen(text), length - 1);
    std::memcpy(destination, text, n);
    destination[n] = '\0';
    return destination;
}

}  // extern "C"
