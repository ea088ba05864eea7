// Language environments and handles: the table of character sets (name, runtime id and the
// iconv charset it maps to), the English language data, and the parsing of language
// settings "LANGUAGE_TERRITORY.CHARSET".
#include "internal.h"

#include <cstdlib>
#include <iterator>
#include <cstring>
#include <new>
#include <string>

namespace langsupport {

namespace {

// The single-byte sets, the two Japanese sets and UTF-8 that the system names, with the
// runtime's ids. US7ASCII (1) is the default; WE8ISO8859P1 (31) marks plain text; 830 is
// EUC-JP, 832 Shift JIS; 870 and 871 are the UTF-8 sets.
constexpr CharsetInfo kCharsets[] = {
    {"US7ASCII", 1, "ASCII", SetKind::Ascii},
    {"WE8DEC", 2, "DEC-MCS", SetKind::Ascii},
    {"US8PC437", 4, "IBM437", SetKind::Ascii},
    {"WE8EBCDIC37", 5, "IBM037", SetKind::Ebcdic},
    {"WE8EBCDIC500", 6, "IBM500", SetKind::Ebcdic},
    {"WE8EBCDIC285", 8, "IBM285", SetKind::Ebcdic},
    {"WE8PC850", 10, "IBM850", SetKind::Ascii},
    {"WE8ISO8859P1", 31, "ISO-8859-1", SetKind::Ascii},
    {"EE8ISO8859P2", 32, "ISO-8859-2", SetKind::Ascii},
    {"SE8ISO8859P3", 33, "ISO-8859-3", SetKind::Ascii},
    {"NEE8ISO8859P4", 34, "ISO-8859-4", SetKind::Ascii},
    {"CL8ISO8859P5", 35, "ISO-8859-5", SetKind::Ascii},
    {"AR8ISO8859P6", 36, "ISO-8859-6", SetKind::Ascii},
    {"EL8ISO8859P7", 37, "ISO-8859-7", SetKind::Ascii},
    {"IW8ISO8859P8", 38, "ISO-8859-8", SetKind::Ascii},
    {"WE8ISO8859P9", 39, "ISO-8859-9", SetKind::Ascii},
    {"NE8ISO8859P10", 40, "ISO-8859-10", SetKind::Ascii},
    {"TH8TISASCII", 41, "TIS-620", SetKind::Ascii},
    {"EE8PC852", 150, "IBM852", SetKind::Ascii},
    {"RU8PC866", 152, "IBM866", SetKind::Ascii},
    {"RU8PC855", 155, "IBM855", SetKind::Ascii},
    {"TR8PC857", 156, "IBM857", SetKind::Ascii},
    {"WE8PC860", 160, "IBM860", SetKind::Ascii},
    {"IS8PC861", 161, "IBM861", SetKind::Ascii},
    {"EE8MSWIN1250", 170, "CP1250", SetKind::Ascii},
    {"CL8MSWIN1251", 171, "CP1251", SetKind::Ascii},
    {"EL8MSWIN1253", 174, "CP1253", SetKind::Ascii},
    {"TR8MSWIN1254", 177, "CP1254", SetKind::Ascii},
    {"WE8MSWIN1252", 178, "CP1252", SetKind::Ascii},
    {"BLT8MSWIN1257", 179, "CP1257", SetKind::Ascii},
    {"N8PC865", 190, "IBM865", SetKind::Ascii},
    {"CL8KOI8R", 196, "KOI8-R", SetKind::Ascii},
    {"BLT8PC775", 197, "IBM775", SetKind::Ascii},
    {"WE8ROMAN8", 261, "HP-ROMAN8", SetKind::Ascii},
    {"WE8MACROMAN8", 351, "MACINTOSH", SetKind::Ascii},
    {"TR8ISO8859P9", 370, "ISO-8859-9", SetKind::Ascii},
    {"EL8PC737", 382, "CP737", SetKind::Ascii},
    {"CDN8PC863", 390, "IBM863", SetKind::Ascii},
    {"AR8MSWIN1256", 560, "CP1256", SetKind::Ascii},
    {"JA16EUC", 830, "EUC-JP", SetKind::EucJp},
    {"JA16SJIS", 832, "SHIFT_JIS", SetKind::ShiftJis},
    {"AL24UTFFSS", 870, "UTF-8", SetKind::Utf8},
    {"UTF8", 871, "UTF-8", SetKind::Utf8},
};
// A new row in kCharsets must come with a matching kCharsetCount, or the build stops here.
// ls_env_init also reserves its list of handles by that count.
static_assert(std::size(kCharsets) == kCharsetCount);

// A handle stores a language as its position in this table, and the last field is a position in
// kTerritories, so ENGLISH leads to 1, UNITED KINGDOM. Reordering the rows would change the
// meaning of existing handles and of the test for language 0 in ls_properties.
constexpr Language kLanguages[] = {
    {"AMERICAN", "US", 0},
    {"ENGLISH", "GB", 1},
};

// Positions are stored in handles here too, and item_number and ls_item_text test for position 1
// directly. A territory added at the end would get the American values until those tests know it.
constexpr Territory kTerritories[] = {{"AMERICA"}, {"UNITED KINGDOM"}};

} // namespace

// The order of the rows matters to callers: ls_env_init builds one handle per row in this order,
// and ls_handle_of_charset finds a handle by the row's position.
std::span<const CharsetInfo> charsets()
{
    return kCharsets;
}

// The result points into the static table, so it stays valid for the whole process and is not to
// be freed. An id without a row gives null, which handle_set passes on as an unusable handle.
const CharsetInfo *charset_by_id(int id)
{
    for (const CharsetInfo &set : kCharsets)
        if (set.id == id)
            return &set;
    return nullptr;
}

// Only `text` is folded to upper case, so `name` must already be upper case: "american" matches
// "AMERICAN", but a table name with a small letter could never match. The fold covers a to z alone
// and does not depend on the process's locale.
static bool same_name(std::string_view text, const char *name)
{
    // Equal lengths are required first, which rejects mere prefixes and keeps name[i] inside the
    // string in the loop below.
    if (text.size() != std::strlen(name))
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != name[i])
            return false;
    }
    return true;
}

// Because of the alias, a setting that names AL32UTF8 ends up with id 871, and ls_setting_name
// later reports it as UTF8.
const CharsetInfo *charset_by_name(std::string_view name)
{
    // The full-range UTF-8 set's name is a user's everyday setting; its texts are the ones
    // the UTF-8 set keeps, under that set's id.
    if (same_name(name, "AL32UTF8"))
        name = "UTF8";
    for (const CharsetInfo &set : charsets())
        if (same_name(name, set.name))
            return &set;
    return nullptr;
}

std::span<const Language> languages()
{
    return kLanguages;
}

std::span<const Territory> territories()
{
    return kTerritories;
}

// Gives the pointer back rather than a flag, so callers can test and assign in one step. An
// environment closed by ls_env_end fails here because its mark has been cleared.
ls_env *valid_env(ls_env *env)
{
    return env && env->magic == kEnvMagic ? env : nullptr;
}

// The gate for every handle that comes from outside: beyond the mark, it checks that both
// positions lie within their tables and that the set is known. Callers index languages() and
// territories() with the handle's fields without checking again, so they must call this first.
const CharsetInfo *handle_set(const ls_handle *handle)
{
    if (!handle || handle->magic != kHandleMagic || handle->language >= std::size(kLanguages)
        || handle->territory >= std::size(kTerritories))
        return nullptr;
    return charset_by_id(handle->charset);
}

// Reads a setting; every part may be left out: the language defaults to AMERICAN, the
// territory to the language's own, the set to US7ASCII.
static bool parse_setting(std::string_view text, ls_handle *out)
{
    std::string_view language = text, territory, set;
    // The set is split off first, so an underscore after the dot cannot be taken for the start of
    // a territory. ".UTF8" leaves the language empty and yields AMERICAN, AMERICA and set 871.
    if (size_t dot = language.find('.'); dot != std::string_view::npos) {
        set = language.substr(dot + 1);
        language = language.substr(0, dot);
    }
    if (size_t bar = language.find('_'); bar != std::string_view::npos) {
        territory = language.substr(bar + 1);
        language = language.substr(0, bar);
    }
    // The result is built in a local handle and copied out only at the end, so a setting that
    // fails to parse leaves the caller's handle as it was. The 1 is the id of US7ASCII.
    ls_handle h{kHandleMagic, 0, 0, 1, 0};
    if (!language.empty()) {
        size_t i = 0;
        while (i < languages().size() && !same_name(language, languages()[i].name))
            ++i;
        if (i == languages().size())
            return false;
        h.language = static_cast<uint16_t>(i);
    }
    // This has to follow the language lookup and precede the explicit territory: "ENGLISH" alone
    // gets territory 1, while "ENGLISH_AMERICA" sets 1 here and then 0 below.
    h.territory = languages()[h.language].default_territory;
    if (!territory.empty()) {
        size_t i = 0;
        while (i < territories().size() && !same_name(territory, territories()[i].name))
            ++i;
        if (i == territories().size())
            return false;
        h.territory = static_cast<uint16_t>(i);
    }
    if (!set.empty()) {
        const CharsetInfo *info = charset_by_name(set);
        if (!info)
            return false;
        h.charset = static_cast<uint16_t>(info->id);
    }
    *out = h;
    return true;
}

} // namespace langsupport

using namespace langsupport;

// Returns 0 on success and 1 on failure, the reverse of the functions below that return a length.
// The value of the variable is not checked here; a malformed one is refused when ls_env_init
// parses it.
extern "C" int ls_default_setting(char *buffer, size_t size)
{
    if (!buffer)
        return 1;
    const char *value = std::getenv("NLS_LANG");
    // A variable that is set but empty counts as unset.
    if (!value || !*value)
        value = "AMERICAN_AMERICA.US7ASCII";
    size_t length = std::strlen(value);
    // The NUL needs a byte as well: the built-in default has 25 characters and therefore needs a
    // buffer of at least 26.
    if (length >= size)
        return 1;
    std::memcpy(buffer, value, length + 1);
    return 0;
}

// Lets a caller that does not know the layout of ls_env provide the memory that ls_env_init
// constructs it in.
extern "C" size_t ls_env_size(void)
{
    return sizeof(ls_env);
}

namespace {

// Unicode's character classes and cases, read once for the process: opening the locale maps
// its file, a cost every environment would pay again for the same read-only tables.
locale_t shared_ctype()
{
    // The static is initialised once, even when several threads arrive together. A null from a
    // failed newlocale is kept as well, so each later ls_env_init in the process would then fail
    // too.
    static const locale_t ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return ctype;
}

}  // namespace

// Returns 0 on success, 1 on failure. The setting is parsed before anything is constructed, so a
// bad one leaves `memory` untouched.
extern "C" int ls_env_init(ls_env *memory, const char *setting)
{
    if (!memory || !setting)
        return 1;
    ls_handle own;
    if (!parse_setting(setting, &own))
        return 1;
    // Constructs in the caller's memory, which must hold ls_env_size() bytes and be aligned for
    // ls_env. Nothing destroys the object by itself, so a successful call has to be paired with
    // ls_env_end before the memory is released or reused.
    ls_env *env = new (memory) ls_env;
    env->default_handle = own;
    env->ctype = shared_ctype();
    if (!env->ctype) {
        // From here on the object exists, so failures go through ls_env_end to release what its
        // members hold. The caller has nothing to end after a 1.
        ls_env_end(env);
        return 1;
    }
    try {
        // Reserving up front means a single allocation for the list. ls_handle_of_charset hands
        // out pointers to its elements, so the list must not grow once the environment is in use.
        env->set_handles.reserve(kCharsetCount);
        for (const CharsetInfo &set : charsets()) {
            // Each handle keeps the language and territory of the environment's own setting and
            // differs only in its set.
            ls_handle h = own;
            h.charset = static_cast<uint16_t>(set.id);
            env->set_handles.push_back(h);
        }
    } catch (const std::bad_alloc &) {
        ls_env_end(env);
        return 1;
    }
    return 0;
}

// Ends the object without freeing its memory. Handles obtained from ls_env_default_handle or
// ls_handle_of_charset lie inside the environment and must not be used afterwards.
extern "C" void ls_env_end(ls_env *env)
{
    if (!valid_env(env))
        return;
    env->~ls_env();
    // The memory stays the caller's; a stale mark would let it pass for a live environment.
    std::memset(static_cast<void *>(env), 0, sizeof(uint32_t));
}

extern "C" const ls_handle *ls_env_default_handle(ls_env *env)
{
    return valid_env(env) ? &env->default_handle : nullptr;
}

// `text` needs no NUL, since only `length` bytes are read. A length of 0 yields the defaults, and
// on failure the result is null and `buffer` keeps its contents.
extern "C" ls_handle *ls_handle_from_text(const char *text, size_t length, ls_handle *buffer, ls_env *env)
{
    if (!text || !buffer || !valid_env(env))
        return nullptr;
    return parse_setting(std::string_view(text, length), buffer) ? buffer : nullptr;
}

// Copies everything or nothing: a value that does not fit with its NUL gives 0 and leaves the
// buffer alone. "US" needs a size of 3 and returns 2.
static size_t copy_out(const char *value, char *buffer, size_t size)
{
    size_t length = std::strlen(value);
    if (!buffer || length >= size)
        return 0;
    std::memcpy(buffer, value, length + 1);
    return length;
}

extern "C" size_t ls_language_name(const ls_handle *handle, char *buffer, size_t size, ls_env *env)
{
    if (!valid_env(env) || !handle_set(handle))
        return 0;
    return copy_out(languages()[handle->language].name, buffer, size);
}

extern "C" size_t ls_setting_name(const ls_handle *handle, char *buffer, size_t size, ls_env *env)
{
    const CharsetInfo *set = valid_env(env) ? handle_set(handle) : nullptr;
    if (!set)
        return 0;
    // Writes the full form even when parts were left out of the setting: a handle read from
    // "english.al32utf8" gives "ENGLISH_UNITED KINGDOM.UTF8", which parse_setting accepts again.
    const std::string name = std::string(languages()[handle->language].name) + "_" +
                             territories()[handle->territory].name + "." + set->name;
    return copy_out(name.c_str(), buffer, size);
}

extern "C" size_t ls_language_abbreviation(const ls_handle *handle, char *buffer, size_t size, ls_env *env)
{
    if (!valid_env(env) || !handle_set(handle))
        return 0;
    return copy_out(languages()[handle->language].abbreviation, buffer, size);
}

namespace {

// The numeric items the settings know, by territory (0 AMERICA, 1 UNITED KINGDOM).
long item_number(uint16_t territory, uint32_t item)
{
    const bool uk = territory == 1;
    switch (item) {
    case 87: return 2;           // decimal places of the currency
    case 88: return 0;           // sign placement: before the number
    case 91: case 92: return 0;  // month and day names not in initial capitals
    case 97: return uk ? 1 : 7;  // first day of the week
    case 98: return uk ? 1 : 0;  // week numbers: ISO or simple
    // No known item has a negative value, so -1 can mark an unknown one, whereas 0 is a real
    // answer.
    default: return -1;
    }
}

} // namespace

extern "C" size_t ls_item_text(const ls_handle *handle, uint32_t item, char *buffer, size_t size, ls_env *env)
{
    const CharsetInfo *set = valid_env(env) ? handle_set(handle) : nullptr;
    if (!set)
        return 0;
    static const char *const days[] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};
    static const char *const months[] = {"JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY",
                                         "AUGUST", "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    const bool uk = handle->territory == 1;
    const char *territory = territories()[handle->territory].name;
    std::string value;
    // Each branch relies on the earlier ones having failed, so the subtractions cannot go below
    // zero. Item 9 is days[2] cut to three letters, "WED"; item 34 is months[8] cut the same way,
    // "SEP".
    if (item < 7)
        value = days[item];
    else if (item < 14)
        value = std::string(days[item - 7], 3);
    else if (item < 26)
        value = months[item - 14];
    else if (item < 38)
        value = std::string(months[item - 26], 3);
    else {
        switch (item) {
        case 38: value = "YES"; break;
        case 39: value = "NO"; break;
        case 40: value = "AM"; break;
        case 41: value = "PM"; break;
        case 42: value = "AD"; break;
        case 43: value = "BC"; break;
        case 44: case 65: value = "."; break;
        case 45: case 66: value = ","; break;
        case 53: value = uk ? "GBP" : "USD"; break;
        case 54: case 69: value = uk ? "GBP" : "$"; break;
        case 56: value = uk ? "DD/MM/YYYY" : "MM/DD/YYYY"; break;
        case 57: value = "HH:MI:SS AM"; break;
        case 58: case 76: value = "DD-MON-YY"; break;
        case 59: value = "HH.MI.SSXFF AM"; break;
        case 60: value = languages()[handle->language].name; break;
        case 61: value = languages()[handle->language].abbreviation; break;
        case 62: case 79: value = set->name; break;
        case 63: case 78: value = territory; break;
        case 103: value = "ISO"; break;
        default: {
            // Numeric items are given as text too: item 97 becomes "1" for the United Kingdom and
            // "7" for America. An unknown item returns 0 without touching the buffer.
            const long number = item_number(handle->territory, item);
            if (number < 0)
                return 0;
            value = std::to_string(number);
        }
        }
    }
    return copy_out(value.c_str(), buffer, size);
}

extern "C" long ls_item_number(const ls_handle *handle, uint32_t item, ls_env *env)
{
    // A bad handle or environment gives the same -1 as an unknown item.
    if (!valid_env(env) || !handle_set(handle))
        return -1;
    return item_number(handle->territory, item);
}

extern "C" uint32_t ls_properties(const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set = valid_env(env) ? handle_set(handle) : nullptr;
    if (!set)
        return 0;
    // An American US7ASCII handle gets bits 4, 6, 9 and 17, which is 0x20250. An English UTF8
    // handle gets none, so 0 does not by itself mean that the handle was refused.
    uint32_t word = 0;
    if (ls_is_single_byte(handle, env))
        word |= 1u << 4;
    if (set->kind == SetKind::Ascii)
        word |= 1u << 9;
    if (handle->language == 0)
        word |= (1u << 6) | (1u << 17);
    return word;
}

extern "C" uint16_t ls_sort_id(const ls_handle *, ls_env *) { return 0; }

extern "C" int ls_is_ascii_based(const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set = valid_env(env) ? handle_set(handle) : nullptr;
    // Wider than bit 9 of ls_properties: the Japanese sets and UTF-8 count here as well, not just
    // those of kind Ascii.
    return set && set->kind != SetKind::Ebcdic;
}

extern "C" int ls_is_single_byte(const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set = valid_env(env) ? handle_set(handle) : nullptr;
    return set && is_single_byte(*set);
}

// Needs no environment but still checks the handle. No set in the table has a negative id, so -1
// is unambiguous.
extern "C" int ls_charset_id(const ls_handle *handle)
{
    const CharsetInfo *set = handle_set(handle);
    return set ? set->id : -1;
}

extern "C" int ls_is_bidirectional(const ls_handle *handle)
{
    // The Arabic and Hebrew sets; every other set of the table writes left to right.
    int id = ls_charset_id(handle);
    // The -1 of an invalid handle matches none of these ids and so gives 0.
    return id == 36 || id == 38 || id == 560;
}

// The handle returned belongs to the environment, carries its default language and territory, and
// is shared by all callers; one that needs changes must copy it first.
extern "C" const ls_handle *ls_handle_of_charset(int id, ls_env *env)
{
    if (!valid_env(env))
        return nullptr;
    const std::span<const CharsetInfo> table = charsets();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id)
            return &env->set_handles[i];
    return nullptr;
}

// Changes the caller's own handle in place and keeps its language and territory. All checks come
// before the write, so a refused switch leaves the handle as it was.
extern "C" int ls_handle_switch_charset(ls_handle *copy, int id, ls_env *env)
{
    if (!valid_env(env) || !handle_set(copy) || !charset_by_id(id))
        return 0;
    // The id was found in the table, whose largest is 871, so the narrowing to 16 bits loses
    // nothing.
    copy->charset = static_cast<uint16_t>(id);
    return 1;
}
