// Language contexts and handles: a handle's language, territory and character set looked up
// by name in the language data (the generated files, or the built-in AMERICAN, AMERICA and
// US7ASCII when no boot file can be read), and the items a handle answers from their objects.
#include "language_internal.h"
#include "lx_convert.h"
#include "lx_objects.h"
#include "lx_sort.h"
#include "msb_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The calendars a handle can name; only those whose texts are in a character set of the data
// can be set.
struct CalendarName {
    const char *name;
    // Number of the character set the calendar's texts are stored in. Code 81 of set_parameter
    // looks it up and refuses the calendar when the data has no such set.
    uint16_t text_set;
    // Null means the calendar has no format of its own; set_parameter then takes the territory's
    // text 17, or "DD-MON-YY" when the territory object cannot be read.
    const char *date_format;
};
// The index in this table is what a handle stores as its calendar, so the order must stay fixed. A
// zeroed handle therefore means GREGORIAN, and lxhlinfo checks the index against a literal 7 that
// must follow the size of the table.
const CalendarName kCalendarNames[] = {{"GREGORIAN", 1, nullptr},          {"Japanese Imperial", 830, nullptr},
                                       {"ROC Official", 860, nullptr},     {"Thai Buddha", 41, nullptr},
                                       {"Persian", 500, "DD Month YYYY"},  {"Arabic Hijrah", 36, "DD Month YYYY"},
                                       {"English Hijrah", 1, "DD Month YYYY"}};

// Takes a zero-terminated text and cuts it by bytes, with no conversion. The field needs room for
// `most` + 1 bytes, since the closing zero can land at field[most].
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
    // The clamp keeps the closing zero within `most` + 1 bytes whatever count came back. The
    // length is then measured again from the field, so a zero byte inside the value ends it there.
    field[std::min(n, most)] = '\0';
    *length = uint8_t(std::strlen(field));
}

// Signs, angle brackets and digits are refused as separators and as the first character of a
// currency. The dot is refused only for the list separator, because it is a valid decimal or group
// character.
bool refused_character(char c, bool dot_too)
{
    return c == '+' || c == '-' || c == '<' || c == '>' || (c >= '0' && c <= '9') || (dot_too && c == '.');
}

// The part of a language_territory.charset text that `code` names.
std::string name_part(const std::string &text, int code)
{
    // A missing mark gives npos, the largest size_t, so std::min below picks the earlier mark or
    // the whole text. "AMERICAN_AMERICA.US7ASCII" has its marks at 8 and 16: the language is the
    // first 8 characters, the territory the 7 from position 9, the set all from 17. An underscore
    // after the dot belongs to the set's name and gives no territory.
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
    // A part made only of blanks comes back empty, which the callers treat the same as a part that
    // was not given.
    size_t a = part.find_first_not_of(" \t\n\r\f\v"), b = part.find_last_not_of(" \t\n\r\f\v");
    return a == std::string::npos ? "" : part.substr(a, b - a + 1);
}

bool same_name(const std::string &a, const char *b)
{
    // Equal lengths are required first, so the loop can index both texts without running past
    // either and a leading part does not count as a match.
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // The casts to unsigned char are needed because toupper is undefined for negative values,
    // which bytes above 127 become where char is signed.
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Text `index` of a language object (offsets at 138, texts from 232) or a territory object
// (offsets at 132, texts from 172), without its closing zero byte.
std::string object_text(const unsigned char *object, size_t offsets, size_t area, unsigned index)
{
    // A null object reads as an empty text, so callers can pass on a failed lookup without testing
    // it.
    if (!object)
        return "";
    // A text runs from its own offset to that of the next entry, so the last text needs one more
    // offset after it. Offsets count from the start of the text area, and a pair that does not
    // rise gives an empty text.
    size_t from = msb::get16(object + offsets + 2 * index), to = msb::get16(object + offsets + 2 * (index + 1));
    std::string text = to > from ? std::string(reinterpret_cast<const char *>(object) + area + from, to - from) : "";
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}
// The 94 bytes between 138 and 232 hold 47 offsets, which bound texts 0 to 45; 45 is also the
// highest index lxhlinfo asks for (40 + 5).
std::string language_text(const unsigned char *o, unsigned i) { return object_text(o, 138, 232, i); }
// The 40 bytes between 132 and 172 hold 20 offsets, which bound texts 0 to 18. An index above 18
// would take text bytes for an offset.
std::string territory_text(const unsigned char *o, unsigned i) { return object_text(o, 132, 172, i); }

// Prefers the table the context was opened with and falls back to the process's table for a null
// context or one without objects. The cast is needed because the context keeps the table as a
// pointer to const void.
ulsm::ObjectTable *table_of(const lxctx *context)
{
    return context && context->objects ? static_cast<ulsm::ObjectTable *>(const_cast<void *>(context->objects))
                                       : ulsm::current_table();
}

// Whether the set keeps the ASCII characters at their own bytes.
bool ascii_based(const ulsm::Charset *set)
{
    // A multibyte set is judged by its shift flag alone, because byte_code reads the single-byte
    // layout and would give meaningless values here.
    if (ulsm::is_multibyte(set))
        return !ulsm::is_shift_set(set);
    // Three samples, one from each of the upper case, lower case and digit ranges, stand for the
    // whole ASCII range; an EBCDIC set fails on the first.
    return ulsm::byte_code(set, 'A') == 'A' && ulsm::byte_code(set, 'a') == 'a' && ulsm::byte_code(set, '0') == '0';
}

// A text of an object, from the set its object stores texts in into the handle's set.
std::string in_handle_set(const lxhnd *handle, const std::string &text, unsigned text_set_number,
                          ulsm::ObjectTable *table, lxctx *context)
{
    bool missing = false;
    // The object names its set by number, while charset_at wants a position in the table, so the
    // number is translated first. `missing` tells whether the position can be used.
    unsigned position = ulsm::find_by_number(table, text_set_number, ulsm::kCharacterSet, &missing);
    const ulsm::Charset *from = missing ? nullptr : ulsm::charset_at(table, position, context);
    const ulsm::Charset *to = ulsm::charset_of(handle);
    // With either set unknown the stored bytes are returned unconverted, so a caller gets a text
    // rather than an error.
    if (!from || !to || from == to)
        return text;
    // A plain ASCII text reads the same in every set built on ASCII.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        ascii_based(to))
        return text;
    // The plans of this conversion are the call's own, so that the caller's context keeps its.
    lxctx own{};
    // The temporary context borrows the caller's table and callbacks; only its conversion plans
    // belong to it, and they are released before returning.
    own.objects = table;
    own.callbacks = context ? context->callbacks : nullptr;
    // Allows four output bytes for each source byte plus four spare: a 5-byte text gets 24. The
    // returned count is clamped to this size before the string is cut to it.
    std::string out(text.size() * 4 + 4, '\0');
    size_t n = ulsm::convert(out.data(), to, out.size(), text.data(), from, text.size(), &own);
    ulsm::release_plans(&own);
    out.resize(std::min(n, out.size()));
    return out;
}

// The territory's parameters into the handle, converted into its set.
void take_territory(lxhnd *handle, const unsigned char *object, ulsm::ObjectTable *table, lxctx *context)
{
    // Number of the set the territory's texts are stored in. The handle's own set must be
    // installed before this function runs, since each text is converted into it.
    unsigned set = msb::get16(object + 102);
    // Keeps just the first byte of the converted text, as the separator fields are single chars,
    // and uses the given character when the territory leaves the text empty.
    auto first = [&](unsigned i, char otherwise) {
        std::string t = in_handle_set(handle, territory_text(object, i), set, table, context);
        return t.empty() ? otherwise : t[0];
    };
    // Index 0 of each pair is the decimal character and index 1 the group character; set_parameter
    // and lxhlinfo rely on the same order.
    handle->numeric[0] = first(2, '.');
    handle->numeric[1] = first(3, ',');
    handle->monetary[0] = first(7, '.');
    handle->monetary[1] = first(8, ',');
    handle->list_separator = first(10, ',');
    auto field = [&](unsigned i, char *out, uint8_t *out_length, size_t most) {
        std::string t = in_handle_set(handle, territory_text(object, i), set, table, context);
        copy_field(handle, out, out_length, t.data(), t.size(), most);
    };
    field(6, handle->currency, &handle->currency_length, 10);
    field(11, handle->debit, &handle->debit_length, 11);
    field(12, handle->credit, &handle->credit_length, 11);
    field(17, handle->date_format, &handle->date_format_length, 30);
    // Also set when a date format or a calendar is set through set_parameter, so the flag marks a
    // handle whose format field has been filled.
    handle->flags |= LX_FLAG_DATE_FORMAT;
}

// The process's remembered language settings.
std::mutex g_settings_guard;
// False makes the next lxhcurrlangid build g_current again; clear_settings_read sets it back.
bool g_settings_read = false;
// Separate from g_settings_read and not reset by clear_settings_read, so NLS_LANG is read once per
// process and its remembered value serves later rebuilds.
bool g_nls_lang_read = false;
std::string g_nls_lang;
// Remembers whether building g_current worked. A failure is kept too: later calls return null
// without a new attempt until the settings are cleared.
bool g_current_made = false;
lxhnd g_current{};

}  // namespace

namespace ulsm {

// The result can change from the built-in data to a loaded table once a context loads one, and
// positions stored in handles are resolved against whichever table is current.
ObjectTable *current_table()
{
    ObjectTable *table = shared_table();
    return table ? table : built_in_data();
}

const Charset *charset_of(const lxhnd *handle)
{
    // The handle stores a position, not a pointer, so the set is looked up at each call. The null
    // context means no status is reported.
    return handle ? charset_at(current_table(), handle->charset, nullptr) : nullptr;
}

const Charset *charset_by_name(const char *name)
{
    ObjectTable *table = current_table();
    // Position 0 stands for "not found" throughout the lookups by name, which lets a null name
    // take the same path.
    unsigned p = name ? find_by_name(table, name, std::strlen(name), kCharacterSet) : 0;
    return p ? charset_at(table, p, nullptr) : nullptr;
}

bool install_charset(lxhnd *handle, unsigned position, ObjectTable *table, lxctx *context)
{
    const Charset *set = charset_at(table, position, context);
    if (!set || set->number == 797)
        return false;
    // The position in the table is stored, not the set's number, so it has meaning only with the
    // table it was found in.
    handle->charset = uint16_t(position);
    if (!is_multibyte(set)) {
        handle->character_width = 1;
        handle->flags |= LX_FLAG_SINGLE_BYTE | 0x400;
        // Flag 0x100 marks a sort chosen under code 80 with any of its low five flag bits set.
        // While it is on, 0x200 must stay off, so changing the set does not undo that choice.
        if (!(handle->flags & 0x100))
            handle->flags |= 0x200;
        handle->flags &= ~0x40000u;
        // Byte 104 holds flags in the single-byte layout but the end shift byte in the multibyte
        // one, so it may be tested only in this branch.
        handle->flags = (set->object[104] & 2) ? handle->flags | 0x80 : handle->flags & ~0x80u;
    } else {
        // UTF8 cases its texts through four tables of the data, which must be there.
        for (unsigned number = 1; set->number == 870 && number <= 4; ++number) {
            bool missing;
            unsigned p = find_by_number(table, number, kAuxiliary, &missing);
            if (missing || !get_object(table, p, context))
                return false;
        }
        // The width is the most bytes one character of the set can take, not a fixed size per
        // character.
        handle->character_width = uint8_t(max_bytes(set));
        handle->flags &= ~uint32_t(LX_FLAG_SINGLE_BYTE | 0x200 | 0x80);
        // This is the bit is_shift_set tests, so 0x40000 marks a handle whose set uses shift
        // bytes. The flag is cleared otherwise, as the handle may have had another set before.
        handle->flags = (set->object[112] & 2) ? handle->flags | 0x40000 : handle->flags & ~0x40000u;
        handle->flags = (set->object[112] & 4) ? handle->flags | 0x400 : handle->flags & ~0x400u;
    }
    return true;
}

int set_parameter(lxhnd *handle, const char *value, size_t length, int code, bool take_part, bool allow_default,
                  lxctx *context)
{
    // A null value is accepted with length 0 and then counts as an empty text.
    if (!handle || (length && !value))
        return 0;
    std::string text(value ? value : "", length);
    // An empty text restores a default only with `allow_default`; without it each code treats the
    // text as an ordinary value.
    bool reset = text.empty() && allow_default;
    // What the handle's territory gives, for a parameter set back to it.
    lxhnd own = *handle;
    // `own` starts as a copy of the handle, so if the territory object cannot be read, a reset
    // writes back the values the handle already had.
    if (reset)
        if (const unsigned char *territory = get_object(current_table(), handle->territory, context))
            take_territory(&own, territory, current_table(), context);
    switch (code) {
    case 69:
        if (reset) {
            std::memcpy(handle->currency, own.currency, sizeof handle->currency);
            handle->currency_length = own.currency_length;
            return 1;
        }
        // Only the first character is tested; "US$" passes and "1$" is refused. The currency is
        // later cut to 10 bytes.
        if (text.empty() || refused_character(text[0], false))
            return 0;
        copy_field(handle, handle->currency, &handle->currency_length, text.data(), text.size(), 10);
        return 1;
    case 71:
    case 72: {
        // Both codes share one path and differ only in the pair they write, the numeric or the
        // monetary characters.
        char *pair = code == 71 ? handle->numeric : handle->monetary;
        if (reset) {
            std::memcpy(pair, code == 71 ? own.numeric : own.monetary, 2);
            return 1;
        }
        // The decimal and group characters must differ, or a formatted number could not be read
        // back. ",." is taken as decimal comma and group point, while ",," and "5." are refused.
        // Characters after the second are ignored.
        if (text.size() < 2 || text[0] == text[1] || refused_character(text[0], false) ||
            refused_character(text[1], false))
            return 0;
        pair[0] = text[0];
        pair[1] = text[1];
        return 1;
    }
    case 73: {
        // A zero character stands for "no usable value", so a text of any length but one is
        // refused below.
        char c = reset ? own.list_separator : (text.size() == 1 ? text[0] : '\0');
        // The separator is compared with the two decimal characters but not with the group
        // characters. The test covers a reset as well: if the handle's decimal character is now
        // ',' and the territory's separator is ',', the reset returns 0.
        if (!c || refused_character(c, true) || c == handle->numeric[0] || c == handle->monetary[0])
            return 0;
        handle->list_separator = c;
        return 1;
    }
    case 74:
    case 75: {
        char *field = code == 74 ? handle->debit : handle->credit;
        uint8_t *field_length = code == 74 ? &handle->debit_length : &handle->credit_length;
        if (reset) {
            // One size serves both fields, so debit and credit must be declared with the same
            // length.
            std::memcpy(field, code == 74 ? own.debit : own.credit, sizeof handle->debit);
            *field_length = code == 74 ? own.debit_length : own.credit_length;
        } else
            copy_field(handle, field, field_length, text.data(), text.size(), 9);
        return 1;
    }
    case 76:
        // Clears the tail a longer earlier format would leave. The reset below still works because
        // `own` was copied before this point.
        std::memset(handle->date_format, 0, sizeof handle->date_format);
        if (reset) {
            std::memcpy(handle->date_format, own.date_format, sizeof handle->date_format);
            handle->date_format_length = own.date_format_length;
        } else
            copy_field(handle, handle->date_format, &handle->date_format_length, text.data(), text.size(), 30);
        handle->flags |= LX_FLAG_DATE_FORMAT;
        return 1;
    case 79: {
        std::string name = take_part ? name_part(text, code) : text;
        ObjectTable *table = current_table();
        unsigned p = find_by_name(table, name.data(), name.size(), kCharacterSet);
        if (!p && !allow_default)
            return 0;
        // Falls back to the set lxhlntoid took from the language. Only the set, the width and the
        // flags change here; texts already in the handle are not converted again.
        return install_charset(handle, p ? p : handle->default_charset, table, context) ? 1 : 0;
    }
    case 70: case 77: case 78: case 85: {
        std::string name = take_part ? name_part(text, code) : text;
        ObjectTable *table = current_table();
        // Codes 70 and 78 look among territories, 77 and 85 among languages; the two kinds have
        // separate names in the directory.
        const bool territory_kind = code == 70 || code == 78;
        unsigned p = name.empty() ? 0
                                  : find_by_name(table, name.data(), name.size(), territory_kind ? kTerritoryKind : kLanguage);
        // A name not in the data falls back to what the handle's language gives.
        if (!p && !allow_default)
            return 0;
        // A territory falls back to the default recorded by lxhlntoid, a language or date language
        // to the handle's current language. With code 85 this leaves the language as it was.
        if (!p)
            p = code == 70 || code == 78 ? handle->default_territory : handle->language;
        const unsigned char *object = get_object(table, p, context);
        if (!object)
            return 0;
        const bool american = !territory_kind && same_name(language_text(object, 0), "AMERICAN");
        // Changes only the territory that lxhlinfo item 53 reads. The currency, separators and
        // date format stay with the main territory.
        if (code == 70) {
            handle->currency_territory = uint16_t(p);
        } else if (code == 78) {
            // The new territory overwrites the separators, currency, debit, credit and date
            // format, including values set one by one earlier, so code 78 must come before those.
            // The currency territory is left alone.
            handle->territory = uint16_t(p);
            take_territory(handle, object, table, context);
        } else if (code == 77) {
            // Only the day, month and similar names of items 0 to 43 follow the date language;
            // items 60 and 61 follow the main language.
            handle->date_language = uint16_t(p);
            handle->flags = american ? handle->flags | LX_FLAG_DATE_AMERICAN : handle->flags & ~uint32_t(LX_FLAG_DATE_AMERICAN);
        } else {
            handle->language = uint16_t(p);
            handle->flags = american ? handle->flags | LX_FLAG_AMERICAN : handle->flags & ~uint32_t(LX_FLAG_AMERICAN);
        }
        return 1;
    }
    case 80: {
        // Sort 0 means binary comparison: no sort object stands behind it, and none needs to exist
        // in the data.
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
        // The word is stored low byte first and is put together from bytes, so neither alignment
        // nor the machine's byte order matters.
        uint16_t flags = uint16_t(sort[kSortFlags] | sort[kSortFlags + 1] << 8);
        // Both the key and the comparison routine must be known, and this is checked before the
        // handle is touched, so a refusal leaves the earlier sort in place.
        if ((flags & kSortSpecial) &&
            (!sort_key_routine(uint16_t(sort[kSortKeyRoutine] | sort[kSortKeyRoutine + 1] << 8)) ||
             !sort_compare_routine(uint16_t(sort[kSortCompareRoutine] | sort[kSortCompareRoutine + 1] << 8))))
            return 0;
        handle->sort = uint16_t(p);
        // Any of the low five bits turns on 0x100 and turns off 0x200; the two flags exclude each
        // other, as install_charset also assumes.
        if (flags & 0x1F) {
            handle->flags = (handle->flags | 0x100) & ~0x200u;
        } else {
            handle->flags &= ~0x100u;
            // A sort without those bits gets 0x200 back, but only with a single-byte set;
            // install_charset keeps the flag off for multibyte sets.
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
            // Without a format of its own the calendar takes the territory's.
            std::string format = c.date_format ? c.date_format : "DD-MON-YY";
            if (!c.date_format)
                if (const unsigned char *territory = get_object(current_table(), handle->territory, context))
                    format = territory_text(territory, 17);
            // The calendar replaces the handle's date format, so a format meant to last must be
            // set after the calendar.
            std::memset(handle->date_format, 0, sizeof handle->date_format);
            copy_field(handle->date_format, &handle->date_format_length, format.c_str(), 30);
            handle->flags |= LX_FLAG_DATE_FORMAT;
            return 1;
        }
        // An unknown name is refused even with `allow_default`, and so is an empty text: a
        // calendar has no default to fall back to here.
        return 0;
    case 108:
        if (same_name(text, "visual")) {
            handle->storage_order = 2;
        } else {
            // Any word other than "visual" gives logical order and a return of 1. An unknown word
            // shows only in the context's status, so a caller that cares must check that as well.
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
    // Only the flag is dropped. The next lxhcurrlangid builds g_current again from the remembered
    // NLS_LANG and reads the other variables afresh.
    g_settings_read = false;
}

}  // namespace ulsm

extern "C" {

int32_t lxinitc(lxctx *context, const void *object_table, const void *callbacks, int)
{
    if (!context)
        return 0;
    // The old contents are wiped, not released, so a context still in use must go through lxlterm
    // before it is passed here again.
    std::memset(context, 0, sizeof *context);
    context->callbacks = callbacks;
    if (object_table) {
        context->objects = object_table;
        return 1;
    }
    int32_t status = LX_STATUS_GOOD;
    // The status is kept even when a table comes back, so success by the return value does not by
    // itself mean LX_STATUS_GOOD.
    context->objects = ulsm::load_boot_data(static_cast<const ulsm::ObjectCallbacks *>(callbacks), true, &status);
    context->status = status;
    return context->objects ? 1 : 0;
}

int32_t lxlterm(lxctx *context)
{
    if (!context)
        return 1;
    context->status = LX_STATUS_GOOD;
    // Plans go first, while the context still has its table.
    ulsm::release_plans(context);
    auto *table = static_cast<ulsm::ObjectTable *>(const_cast<void *>(context->objects));
    // Cleared before the release, so a second lxlterm on the same context finds no table and
    // returns 1 instead of releasing twice.
    context->objects = nullptr;
    // The built-in data is not given to release_shared_table; a context using it has nothing more
    // to give back.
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
    ulsm::ObjectTable *table = table_of(context);
    std::string whole = name ? std::string(name, length) : "";
    // Every failure past this point zeroes the handle, so the caller does not keep one that is
    // half filled.
    auto fail = [&]() -> lxhnd * {
        std::memset(handle, 0, sizeof *handle);
        return nullptr;
    };
    // The language: the one of its name, else the first of the directory.
    unsigned first = 0, end = 0;
    ulsm::kind_run(table, ulsm::kLanguage, &first, &end);
    std::string part = name_part(whole, 85);
    // An unknown language is not an error: it falls to the first one, just like a missing name.
    // The same leniency holds for the territory and the character set below.
    unsigned language = part.empty() ? 0 : ulsm::find_by_name(table, part.data(), part.size(), ulsm::kLanguage);
    if (!language)
        language = first;
    const unsigned char *language_object = ulsm::get_object(table, language, context);
    if (!language_object)
        return fail();
    bool missing = false;
    // Language objects refer to their territory, set and sort by number; handles hold positions,
    // so each number is translated here.
    unsigned default_territory =
        ulsm::find_by_number(table, msb::get16(language_object + 102), ulsm::kTerritoryKind, &missing);
    unsigned default_set = ulsm::find_by_number(table, msb::get16(language_object + 104), ulsm::kCharacterSet, &missing);
    unsigned ascii = ulsm::find_by_number(table, 1, ulsm::kCharacterSet, &missing);
    handle->language = handle->date_language = uint16_t(language);
    // The set numbered 1 stands in when the language's own default is not in the data.
    handle->default_charset = uint16_t(default_set ? default_set : ascii);
    handle->default_territory = uint16_t(default_territory);
    handle->name_charset = uint16_t(ascii);
    // The low four bits are moved to other places in the handle's flags: 1 becomes 2, 2 becomes 4,
    // 4 becomes 8 and 8 becomes 1. A byte of 9 thus gives 3.
    uint8_t language_flags = language_object[124];
    bool american = same_name(language_text(language_object, 0), "AMERICAN");
    handle->flags = (american ? LX_FLAG_AMERICAN | LX_FLAG_DATE_AMERICAN : 0u) | (language_flags & 1 ? 0x2u : 0u) |
                    (language_flags & 2 ? 0x4u : 0u) | (language_flags & 4 ? 0x8u : 0u) |
                    (language_flags & 8 ? 0x1u : 0u);
    // The territory: the one of its name, else the language's own.
    part = name_part(whole, 78);
    unsigned territory = part.empty() ? 0 : ulsm::find_by_name(table, part.data(), part.size(), ulsm::kTerritoryKind);
    if (!territory)
        territory = default_territory;
    const unsigned char *territory_object = ulsm::get_object(table, territory, context);
    if (!territory_object)
        return fail();
    handle->territory = handle->currency_territory = uint16_t(territory);
    // The character set: the one of its name, else the language's default.
    part = name_part(whole, 79);
    unsigned position = 0;
    // "us8noop" and its leading parts are not looked up: the default set stays.
    bool no_op = !part.empty() && part.size() <= 7 && same_name(part, std::string("US8NOOP", part.size()).c_str());
    if (!part.empty() && !no_op)
        position = ulsm::find_by_name(table, part.data(), part.size(), ulsm::kCharacterSet);
    // Has to come before the sort, whose flags depend on the single-byte flag, and before
    // take_territory, which converts into this set.
    if (!ulsm::install_charset(handle, position ? position : handle->default_charset, table, context))
        return fail();
    // The language's linguistic sort, once the set it sorts in is known.
    if (uint16_t sort_number = msb::get16(language_object + 106)) {
        unsigned sort = ulsm::find_by_number(table, sort_number, ulsm::kSort, &missing);
        const char *sort_name = missing ? nullptr : ulsm::object_name(table, sort);
        // With `allow_default` false, a sort that is missing or lacks its routines makes the whole
        // call fail rather than fall back to binary order.
        if (!sort_name || !ulsm::set_parameter(handle, sort_name, std::strlen(sort_name), 80, false, false, context))
            return fail();
    }
    take_territory(handle, territory_object, table, context);
    handle->storage_order = 1;
    return handle;
}

lxhnd *lxhcurrlangid(lxhnd *handle, lxctx *context)
{
    if (!handle)
        return nullptr;
    // Held until return, so only one thread reads the environment and builds g_current while the
    // others wait and then copy it.
    std::lock_guard<std::mutex> lock(g_settings_guard);
    if (!g_nls_lang_read) {
        char value[255];
        int32_t n = slctbev(nullptr, "NLS_LANG", 8, value, sizeof value, 0);
        // An unset variable leaves the text empty, and lxhlntoid then builds the handle from the
        // first language and its defaults.
        if (n > 0)
            g_nls_lang.assign(value, size_t(n));
        g_nls_lang_read = true;
    }
    if (!g_settings_read) {
        g_current_made = lxhlntoid(g_nls_lang.data(), g_nls_lang.size(), &g_current, context) != nullptr;
        // The order matters. The numeric and monetary characters come before NLS_LIST_SEPARATOR,
        // which is checked against them, and NLS_CALENDAR comes after NLS_DATE_FORMAT, so a
        // calendar that is set replaces the format.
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
            // The result is ignored on purpose of the flow: a refused value leaves what lxhlntoid
            // put in the handle, and the remaining settings are still applied.
            if (g_current_made && n > 0)
                ulsm::set_parameter(&g_current, value, size_t(n), setting.code, false, false, context);
        }
        g_settings_read = true;
    }
    if (!g_current_made)
        return nullptr;
    *handle = g_current;
    // The caller receives a copy, so changing its parameters does not affect g_current or other
    // callers.
    return handle;
}

char *lxhlinfo(const lxhnd *handle, int item, char *destination, size_t length, lxctx *context)
{
    if (context)
        context->status = LX_STATUS_GOOD;
    // Without room for even the closing zero nothing is written, and the pointer goes back as it
    // came.
    if (!destination || length == 0)
        return destination;
    // A null handle, an item out of range or one with no branch below leaves this empty text, so
    // the answer is an empty string rather than an error.
    const char *text = "";
    // Declared outside the block because `text` may point into it until the final copy.
    std::string one;
    if (handle && item >= 0 && item <= 84) {
        ulsm::ObjectTable *table = table_of(context);
        const unsigned char *date_language = ulsm::get_object(table, handle->date_language, nullptr);
        const unsigned char *language = ulsm::get_object(table, handle->language, nullptr);
        const unsigned char *territory = ulsm::get_object(table, handle->territory, nullptr);
        const unsigned char *currency_territory = ulsm::get_object(table, handle->currency_territory, nullptr);
        // Language objects keep the number of their text set at 110, territory objects at 102. In
        // the ranges below an item is moved to its text index: item 30 gives 16 + (30 - 26) = 20,
        // the fifth short month name.
        auto from_language = [&](const unsigned char *o, unsigned i) {
            return o ? in_handle_set(handle, language_text(o, i), msb::get16(o + 110), table, context) : "";
        };
        // Items 51, 52, 54 and 58 read the territory's own debit, credit, currency and date format
        // through this. Items 74, 75, 69 and 76 read the handle's fields instead, and so show what
        // set_parameter has changed.
        auto from_territory = [&](const unsigned char *o, unsigned i) {
            return o ? in_handle_set(handle, territory_text(o, i), msb::get16(o + 102), table, context) : "";
        };
        // The language's texts: short day names 2 to 8, day names 9 to 15, short month names 16
        // to 27, month names 28 to 39, yes, no, am, pm, ad, bc.
        if (item <= 6)
            one = from_language(date_language, 9 + unsigned(item));
        else if (item <= 13)
            one = from_language(date_language, 2 + unsigned(item - 7));
        else if (item <= 25)
            one = from_language(date_language, 28 + unsigned(item - 14));
        else if (item <= 37)
            one = from_language(date_language, 16 + unsigned(item - 26));
        else if (item <= 43)
            one = from_language(date_language, 40 + unsigned(item - 38));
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
            one = from_territory(territory, item == 46 ? 4 : 9);
        else if (item == 53)
            one = from_territory(currency_territory, 5);
        else if (item == 55)
            one = from_territory(territory, 13);
        else if (item == 56)
            one = from_territory(territory, 15);
        else if (item == 57)
            one = from_territory(territory, 16);
        else if (item == 59)
            one = from_territory(territory, 18);
        else if (item == 51)
            one = from_territory(territory, 11);
        else if (item == 52)
            one = from_territory(territory, 12);
        else if (item == 54)
            one = from_territory(territory, 6);
        else if (item == 58)
            one = from_territory(territory, 17);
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
            one = from_language(language, 0);
        else if (item == 61)
            one = from_language(language, 1);
        else if (item == 62)
            text = ulsm::charset_of(handle) ? ulsm::charset_of(handle)->name : "";
        else if (item == 63)
            one = from_territory(territory, 0);
        else if (item == 64)
            one = from_territory(territory, 1);
        if (!one.empty())
            text = one.c_str();
    }
    // A longer text is cut by bytes to leave room for the closing zero: "Monday" into 4 bytes
    // gives "Mon". The cut does not look for character boundaries, so multibyte texts need a large
    // enough destination.
    size_t n = std::min(std::strlen(text), length - 1);
    std::memcpy(destination, text, n);
    destination[n] = '\0';
    return destination;
}

}  // extern "C"
