// Language contexts and handles over the built-in language data (AMERICAN, AMERICA, US7ASCII),
// which is what the services use when no boot file of language data can be read, and the
// items a handle answers from it.
#include "language_internal.h"
#include "lx_convert.h"
#include "lx_objects.h"
#include "lx_sort.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Directory positions of the built-in data; position 0 stands for the boot data itself.
constexpr uint16_t kAmerican = 1;
constexpr uint16_t kAmerica = 2;


struct Territory {
    const char *name;
    const char *abbreviation;
    const char *currency, *debit, *credit, *date_format;
    char decimal, group, list_separator;
};
constexpr Territory kTerritoryData{"AMERICA", "US", "$", "-", "+", "DD-MON-YY", '.', ',', ','};

// The calendars a handle can name; only those whose texts are in a character set of the data
// can be set.
struct CalendarName {
    const char *name;
    uint16_t text_set;
    const char *date_format;
};
const CalendarName kCalendarNames[] = {{"GREGORIAN", 1, nullptr},          {"Japanese Imperial", 830, nullptr},
                                       {"ROC Official", 860, nullptr},     {"Thai Buddha", 41, nullptr},
                                       {"Persian", 500, "DD Month YYYY"},  {"Arabic Hijrah", 36, "DD Month YYYY"},
                                       {"English Hijrah", 1, "DD Month YYYY"}};

// Days are stored from the territory's first day of the week, Sunday.
const char *const kDays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
const char *const kDaysShort[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
const char *const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                               "july",    "august",   "september", "october", "november", "december"};
const char *const kMonthsShort[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};
// The territory's texts that only the items give.
constexpr char kGrouping[] = "\\3", kIsoCurrency[] = "USD", kCurrencyText[] = " ",
               kSystemDateFormat[] = "%m/%d/%y", kSystemTimeFormat[] = "%H:%M:%S", kTimeFormat[] = "HH.MI.SS AM";

const char *const kEraAndMeridiem[] = {"am", "pm", "ad", "bc"};

void copy_field(char *field, uint8_t *length, const char *text, size_t most)
{
    size_t n = std::min(std::strlen(text), most);
    std::memcpy(field, text, n);
    field[n] = '\0';
    *length = uint8_t(n);
}

// A value given in the handle's character set, cut to the field without splitting a character.
void copy_field(const lxhnd *handle, char *field, uint8_t *length, const char *text, size_t text_length, size_t most)
{
    size_t n = ulsm::copy_in_set(field, most, text, text_length, handle, nullptr);
    field[std::min(n, most)] = '\0';
    *length = uint8_t(std::strlen(field));
}

bool refused_character(char c, bool dot_too)
{
    return c == '+' || c == '-' || c == '<' || c == '>' || (c >= '0' && c <= '9') || (dot_too && c == '.');
}

// The part of a language_territory.charset text that `code` names.
std::string name_part(const std::string &text, int code)
{
    size_t underscore = text.find('_'), dot = text.find('.');
    std::string part;
    if (code == 77 || code == 85)
        part = text.substr(0, std::min(underscore, dot));
    else if (code == 70 || code == 78)
        part = underscore == std::string::npos || (dot != std::string::npos && dot < underscore)
                   ? ""
                   : text.substr(underscore + 1, dot == std::string::npos ? std::string::npos : dot - underscore - 1);
    else
        part = dot == std::string::npos ? "" : text.substr(dot + 1);
    size_t a = part.find_first_not_of(" \t\n\r\f\v"), b = part.find_last_not_of(" \t\n\r\f\v");
    return a == std::string::npos ? "" : part.substr(a, b - a + 1);
}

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

ObjectTable *current_table()
{
    ObjectTable *table = shared_table();
    return table ? table : built_in_data();
}

const Charset *charset_of(const lxhnd *handle)
{
    return handle ? charset_at(current_table(), handle->charset, nullptr) : nullptr;
}

const Charset *charset_by_name(const char *name)
{
    ObjectTable *table = current_table();
    unsigned p = name ? find_by_name(table, name, std::strlen(name), kCharacterSet) : 0;
    return p ? charset_at(table, p, nullptr) : nullptr;
}

bool install_charset(lxhnd *handle, unsigned position, ObjectTable *table, lxctx *context)
{
    const Charset *set = charset_at(table, position, context);
    if (!set || set->number == 797)
        return false;
    handle->charset = uint16_t(position);
    if (!is_multibyte(set)) {
        handle->character_width = 1;
        handle->flags |= LX_FLAG_SINGLE_BYTE | 0x400;
        if (!(handle->flags & 0x100))
            handle->flags |= 0x200;
        handle->flags &= ~0x40000u;
        handle->flags = (set->object[104] & 2) ? handle->flags | 0x80 : handle->flags & ~0x80u;
    } else {
        // UTF8 cases its texts through four tables of the data, which must be there.
        for (unsigned number = 1; set->number == 870 && number <= 4; ++number) {
            bool missing;
            unsigned p = find_by_number(table, number, kAuxiliary, &missing);
            if (missing || !get_object(table, p, context))
                return false;
        }
        handle->character_width = uint8_t(max_bytes(set));
        handle->flags &= ~uint32_t(LX_FLAG_SINGLE_BYTE | 0x200 | 0x80);
        handle->flags = (set->object[112] & 2) ? handle->flags | 0x40000 : handle->flags & ~0x40000u;
        handle->flags = (set->object[112] & 4) ? handle->flags | 0x400 : handle->flags & ~0x400u;
    }
    return true;
}

int set_parameter(lxhnd *handle, const char *value, size_t length, int code, bool take_part, bool allow_default,
                  lxctx *context)
{
    if (!handle || (length && !value))
        return 0;
    std::string text(value ? value : "", length);
    bool reset = text.empty() && allow_default;
    switch (code) {
    case 69:
        if (reset) {
            copy_field(handle->currency, &handle->currency_length, kTerritoryData.currency, 10);
            return 1;
        }
        if (text.empty() || refused_character(text[0], false))
            return 0;
        copy_field(handle, handle->currency, &handle->currency_length, text.data(), text.size(), 10);
        return 1;
    case 71:
    case 72: {
        char *pair = code == 71 ? handle->numeric : handle->monetary;
        if (reset) {
            pair[0] = kTerritoryData.decimal;
            pair[1] = kTerritoryData.group;
            return 1;
        }
        if (text.size() < 2 || text[0] == text[1] || refused_character(text[0], false) ||
            refused_character(text[1], false))
            return 0;
        pair[0] = text[0];
        pair[1] = text[1];
        return 1;
    }
    case 73: {
        char c = reset ? kTerritoryData.list_separator : (text.size() == 1 ? text[0] : '\0');
        if (!c || refused_character(c, true) || c == handle->numeric[0] || c == handle->monetary[0])
            return 0;
        handle->list_separator = c;
        return 1;
    }
    case 74:
    case 75: {
        char *field = code == 74 ? handle->debit : handle->credit;
        uint8_t *field_length = code == 74 ? &handle->debit_length : &handle->credit_length;
        if (reset)
            copy_field(field, field_length, code == 74 ? kTerritoryData.debit : kTerritoryData.credit, 11);
        else
            copy_field(handle, field, field_length, text.data(), text.size(), 9);
        return 1;
    }
    case 76:
        std::memset(handle->date_format, 0, sizeof handle->date_format);
        if (reset)
            copy_field(handle->date_format, &handle->date_format_length, kTerritoryData.date_format, 30);
        else
            copy_field(handle, handle->date_format, &handle->date_format_length, text.data(), text.size(), 30);
        handle->flags |= LX_FLAG_DATE_FORMAT;
        return 1;
    case 79: {
        std::string name = take_part ? name_part(text, code) : text;
        ObjectTable *table = current_table();
        unsigned p = find_by_name(table, name.data(), name.size(), kCharacterSet);
        if (!p && !allow_default)
            return 0;
        return install_charset(handle, p ? p : handle->default_charset, table, context) ? 1 : 0;
    }
    case 70: case 77: case 78: case 85: {
        std::string name = take_part ? name_part(text, code) : text;
        const char *known = code == 70 || code == 78 ? kTerritoryData.name : "AMERICAN";
        // The built-in data has one object of each kind: the name must be it, or fall back to it.
        return same_name(name, known) || allow_default ? 1 : 0;
    }
    case 80: {
        if (same_name(text, "BINARY") || (text.empty() && allow_default)) {
            handle->sort = 0;
            handle->flags &= ~0x100u;
            return 1;
        }
        // A sort that names its routines must name two the services have.
        ObjectTable *table = current_table();
        unsigned p = find_by_name(table, text.data(), text.size(), kSort);
        const unsigned char *sort = p ? get_object(table, p, context) : nullptr;
        if (!sort) {
            if (!allow_default)
                return 0;
            handle->sort = 0;
            return 1;
        }
        uint16_t flags = uint16_t(sort[kSortFlags] | sort[kSortFlags + 1] << 8);
        if ((flags & kSortSpecial) &&
            (!sort_key_routine(uint16_t(sort[kSortKeyRoutine] | sort[kSortKeyRoutine + 1] << 8)) ||
             !sort_compare_routine(uint16_t(sort[kSortCompareRoutine] | sort[kSortCompareRoutine + 1] << 8))))
            return 0;
        handle->sort = uint16_t(p);
        if (flags & 0x1F) {
            handle->flags = (handle->flags | 0x100) & ~0x200u;
        } else {
            handle->flags &= ~0x100u;
            if (handle->flags & LX_FLAG_SINGLE_BYTE)
                handle->flags |= 0x200;
        }
        return 1;
    }
    case 81:
        for (size_t i = 0; i < sizeof kCalendarNames / sizeof kCalendarNames[0]; ++i) {
            const CalendarName &c = kCalendarNames[i];
            if (!same_name(text, c.name))
                continue;
            if (!charset_by_number(current_table(), c.text_set, nullptr))
                return 0;   // the calendar's texts are in a set the data does not hold
            handle->calendar = uint16_t(i);
            const char *format = c.date_format ? c.date_format : kTerritoryData.date_format;
            std::memset(handle->date_format, 0, sizeof handle->date_format);
            copy_field(handle->date_format, &handle->date_format_length, format, 30);
            handle->flags |= LX_FLAG_DATE_FORMAT;
            return 1;
        }
        return 0;
    case 108:
        if (same_name(text, "visual")) {
            handle->storage_order = 2;
        } else {
            handle->storage_order = 1;
            if (!same_name(text, "logical") && !reset && context)
                context->status = LX_STATUS_STORAGE_ORDER;
        }
        return 1;
    default:
        return 0;
    }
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
    context->callbacks = callbacks;
    if (object_table) {
        context->objects = object_table;
        return 1;
    }
    int32_t status = LX_STATUS_GOOD;
    context->objects = ulsm::load_boot_data(static_cast<const ulsm::ObjectCallbacks *>(callbacks), true, &status);
    context->status = status;
    return context->objects ? 1 : 0;
}

int32_t lxlterm(lxctx *context)
{
    if (!context)
        return 1;
    context->status = LX_STATUS_GOOD;
    ulsm::release_plans(context);
    auto *table = static_cast<ulsm::ObjectTable *>(const_cast<void *>(context->objects));
    context->objects = nullptr;
    if (!table || table == ulsm::built_in_data())
        return 1;
    bool last = false;
    if (ulsm::release_shared_table(table, &last) != 0) {
        context->status = 24;
        return 0;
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
    // The language and the territory are the first of the directory's, which are the only
    // ones the data holds; the character set is looked up by its part of the name.
    handle->language = kAmerican;
    handle->date_language = kAmerican;
    handle->territory = kAmerica;
    handle->currency_territory = kAmerica;
    ulsm::ObjectTable *table = context && context->objects ? static_cast<ulsm::ObjectTable *>(const_cast<void *>(context->objects))
                                                           : ulsm::current_table();
    bool missing = false;
    unsigned ascii = ulsm::find_by_number(table, 1, ulsm::kCharacterSet, &missing);
    handle->default_charset = uint16_t(ascii);
    handle->default_territory = kAmerica;
    handle->name_charset = uint16_t(ascii);
    handle->flags = 0x20 | LX_FLAG_AMERICAN | LX_FLAG_DATE_AMERICAN;
    std::string part = name ? name_part(std::string(name, length), 79) : "";
    unsigned position = 0;
    // "us8noop" and its leading parts are not looked up: the default set stays.
    bool no_op = !part.empty() && part.size() <= 7 && same_name(part, std::string("US8NOOP", part.size()).c_str());
    if (!part.empty() && !no_op)
        position = ulsm::find_by_name(table, part.data(), part.size(), ulsm::kCharacterSet);
    if (!ulsm::install_charset(handle, position ? position : ascii, table, context))
        return nullptr;
    handle->numeric[0] = handle->monetary[0] = kTerritoryData.decimal;
    handle->numeric[1] = handle->monetary[1] = kTerritoryData.group;
    handle->list_separator = kTerritoryData.list_separator;
    copy_field(handle->currency, &handle->currency_length, kTerritoryData.currency, 10);
    copy_field(handle->debit, &handle->debit_length, kTerritoryData.debit, 11);
    copy_field(handle->credit, &handle->credit_length, kTerritoryData.credit, 11);
    copy_field(handle->date_format, &handle->date_format_length, kTerritoryData.date_format, 30);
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
        static const struct {
            const char *variable;
            int code;
        } kSettings[] = {{"NLS_CURRENCY", 69},       {"NLS_ISO_CURRENCY", 70},        {"NLS_DATE_FORMAT", 76},
                         {"NLS_DATE_LANGUAGE", 77},  {"NLS_NUMERIC_CHARACTERS", 71},  {"NLS_MONETARY_CHARACTERS", 72},
                         {"NLS_LIST_SEPARATOR", 73}, {"NLS_DEBIT", 74},               {"NLS_CREDIT", 75},
                         {"NLS_SORT", 80},           {"NLS_CALENDAR", 81},            {"NLS_STORAGE_ORDER", 108}};
        for (const auto &setting : kSettings) {
            char value[255];
            int32_t n = slctbev(nullptr, setting.variable, uint32_t(std::strlen(setting.variable)), value,
                                sizeof value, 0);
            if (g_current_made && n > 0)
                ulsm::set_parameter(&g_current, value, size_t(n), setting.code, false, false, context);
        }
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
            text = item == 38 ? "yes" : "no";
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
        else if (item == 46 || item == 49)
            text = kGrouping;
        else if (item == 53)
            text = kIsoCurrency;
        else if (item == 55)
            text = kCurrencyText;
        else if (item == 56)
            text = kSystemDateFormat;
        else if (item == 57)
            text = kSystemTimeFormat;
        else if (item == 59)
            text = kTimeFormat;
        else if (item == 51)
            text = kTerritoryData.debit;
        else if (item == 52)
            text = kTerritoryData.credit;
        else if (item == 54)
            text = kTerritoryData.currency;
        else if (item == 58)
            text = kTerritoryData.date_format;
        else if (item == 69)
            text = handle->currency;
        else if (item == 71)
            one = std::string(handle->numeric, 2);
        else if (item == 72)
            one = std::string(handle->monetary, 2);
        else if (item == 73)
            one = std::string(1, handle->list_separator);
        else if (item == 74)
            text = handle->debit;
        else if (item == 75)
            text = handle->credit;
        else if (item == 76)
            text = handle->date_format;
        else if (item == 81)
            text = kCalendarNames[handle->calendar < 7 ? handle->calendar : 0].name;
        else if (item == 60)
            text = "AMERICAN";
        else if (item == 61)
            text = "US";
        else if (item == 62)
            text = ulsm::charset_of(handle) ? ulsm::charset_of(handle)->name : "";
        else if (item == 63)
            text = kTerritoryData.name;
        else if (item == 64)
            text = kTerritoryData.abbreviation;
        if (!one.empty())
            text = one.c_str();
    }
    size_t n = std::min(std::strlen(text), length - 1);
    std::memcpy(destination, text, n);
    destination[n] = '\0';
    return destination;
}

}  // extern "C"
