// Characters of a set: lengths, codes (a character's bytes packed most significant first),
// case and classes, and the read and write scans that step through text a character at a
// time. A single-byte set learns what each of its bytes means from iconv once per
// environment; the Japanese sets ask iconv character by character; classes and case come
// from the Unicode data of the C.UTF-8 locale.
#include "internal.h"

#include <atomic>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <new>
#include <string_view>

namespace langsupport {

size_t utf8_decode(const unsigned char *text, size_t length, uint32_t *value)
{
    if (length == 0)
        return 0;
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        *value = lead;
        return 1;
    }
    size_t count;
    uint32_t v, minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2, v = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3, v = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4, v = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (length < count)
        return 0;
    for (size_t i = 1; i < count; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (text[i] & 0x3F);
    }
    if (v < minimum || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *value = v;
    return count;
}

size_t utf8_encode(uint32_t value, unsigned char *out)
{
    if (value < 0x80) {
        out[0] = static_cast<unsigned char>(value);
        return 1;
    }
    if (value < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (value >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (value & 0x3F));
        return 2;
    }
    if (value >= 0xD800 && value <= 0xDFFF)
        return 0;
    if (value < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (value >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
        return 3;
    }
    if (value <= 0x10FFFF) {
        out[0] = static_cast<unsigned char>(0xF0 | (value >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((value >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (value & 0x3F));
        return 4;
    }
    return 0;
}

static bool in(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

size_t char_shape_length(const CharsetInfo &set, const unsigned char *text, size_t length)
{
    if (length == 0)
        return 0;
    const unsigned char lead = text[0];
    switch (set.kind) {
    case SetKind::Utf8: {
        uint32_t value;
        return utf8_decode(text, length, &value);
    }
    case SetKind::EucJp:
        // Half-width katakana after 0x8E, the supplementary kanji after 0x8F, else two
        // bytes of the row and cell range.
        if (lead == 0x8E)
            return length >= 2 && in(text[1], 0xA1, 0xDF) ? 2 : 0;
        if (lead == 0x8F)
            return length >= 3 && in(text[1], 0xA1, 0xFE) && in(text[2], 0xA1, 0xFE) ? 3 : 0;
        if (in(lead, 0xA1, 0xFE))
            return length >= 2 && in(text[1], 0xA1, 0xFE) ? 2 : 0;
        return lead < 0x80 ? 1 : 0;
    case SetKind::ShiftJis:
        // One byte for ASCII and the half-width katakana; a trail byte may be any of
        // 0x40-0x7E and 0x80-0xFC, 0x5C (the backslash's byte) included.
        if (in(lead, 0x81, 0x9F) || in(lead, 0xE0, 0xFC))
            return length >= 2 && (in(text[1], 0x40, 0x7E) || in(text[1], 0x80, 0xFC)) ? 2 : 0;
        return lead < 0x80 || in(lead, 0xA1, 0xDF) ? 1 : 0;
    default:
        return 1;
    }
}

size_t char_length(const CharsetInfo &set, const unsigned char *text, size_t length)
{
    if (length == 0)
        return 0;
    const size_t n = char_shape_length(set, text, length);
    return n ? n : 1;
}

// The single-byte sets built so far, by set id; entries are never changed or removed, and
// never destroyed: the sets stay in use until the process is gone.
static std::mutex g_single_byte_lock;
static std::map<int, std::unique_ptr<SingleByteSet>> &single_byte_sets()
{
    static auto *sets = new std::map<int, std::unique_ptr<SingleByteSet>>;
    return *sets;
}

// Asks iconv for the character of every byte, one byte at a time.
static const SingleByteSet *build_single_byte_set(const CharsetInfo &set, iconv_t cd)
{
    auto data = std::make_unique<SingleByteSet>();
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8];
        char *inp = &in, *outp = reinterpret_cast<char *>(out);
        size_t inleft = 1, outleft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inleft, &outp, &outleft) == size_t(-1) || outleft != 4) {
            data->unicode[b] = kNoCode;
            continue;
        }
        uint32_t value = (uint32_t(out[0]) << 24) | (uint32_t(out[1]) << 16) | (uint32_t(out[2]) << 8) | out[3];
        data->unicode[b] = value;
        data->byte_of.emplace(value, static_cast<uint8_t>(b));
    }
    const SingleByteSet *result = data.get();
    single_byte_sets().emplace(set.id, std::move(data));
    return result;
}

// ASCII's bytes below 128 and all of ISO 8859-1's are the Unicode characters of their values,
// and ASCII has no others: their tables need no converter (whose loading is a part of every
// short run, the default set being ASCII).
static const SingleByteSet *build_unicode_prefix_set(const CharsetInfo &set, int bytes)
{
    auto data = std::make_unique<SingleByteSet>();
    data->unicode.fill(kNoCode);
    for (int b = 0; b < bytes; ++b)
        data->unicode[b] = static_cast<uint32_t>(b);
    data->same = static_cast<uint32_t>(bytes);
    const SingleByteSet *result = data.get();
    single_byte_sets().emplace(set.id, std::move(data));
    return result;
}

static const SingleByteSet *made_single_byte_set(const CharsetInfo &set)
{
    std::lock_guard<std::mutex> hold(g_single_byte_lock);
    auto found = single_byte_sets().find(set.id);
    if (found != single_byte_sets().end())
        return found->second.get();
    const std::string_view name = set.iconv_name;
    if (name == "ASCII" || name == "ISO-8859-1") {
        try {
            return build_unicode_prefix_set(set, name == "ASCII" ? 128 : 256);
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    iconv_t cd = iconv_open("UTF-32BE", set.iconv_name);
    if (cd == iconv_t(-1))
        return nullptr;
    IconvPtr closer(cd);
    try {
        return build_single_byte_set(set, cd);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Every character a single-byte set decodes, classes or cases asks for its table: once made,
// a set's table is found without the lock and the search of the tables by id.
const SingleByteSet *single_byte_set(const CharsetInfo &set)
{
    if (!is_single_byte(set))
        return nullptr;
    const auto index = static_cast<size_t>(&set - charsets().data());
    if (index >= kCharsetCount)
        return made_single_byte_set(set);
    static std::atomic<const SingleByteSet *> tables[kCharsetCount];
    const SingleByteSet *table = tables[index].load(std::memory_order_acquire);
    if (!table && (table = made_single_byte_set(set)))
        tables[index].store(table, std::memory_order_release);
    return table;
}


// Bytes of a code: 1 below 256, 2 below 65536, 3 below 16777216, else 4.
static size_t code_bytes(uint32_t code)
{
    return code < 0x100 ? 1 : code < 0x10000 ? 2 : code < 0x1000000 ? 3 : 4;
}

static uint32_t pack(const unsigned char *bytes, size_t count)
{
    uint32_t code = 0;
    for (size_t i = 0; i < count; ++i)
        code = (code << 8) | bytes[i];
    return code;
}

// One character of a double-byte set through iconv, to or from UTF-32BE; kNoCode when iconv
// refuses it or makes more or less than one character of it. A descriptor per set and
// direction, kept for the process and used under one lock.
static uint32_t convert_one(const CharsetInfo &set, bool to_unicode, const unsigned char *bytes, size_t count,
                            unsigned char *out, size_t room, size_t *written)
{
    static std::mutex lock;
    static std::map<std::pair<int, bool>, IconvPtr> descriptors;
    std::lock_guard<std::mutex> hold(lock);
    auto found = descriptors.find({set.id, to_unicode});
    if (found == descriptors.end()) {
        iconv_t cd = to_unicode ? iconv_open("UTF-32BE", set.iconv_name) : iconv_open(set.iconv_name, "UTF-32BE");
        if (cd == iconv_t(-1))
            return kNoCode;
        found = descriptors.emplace(std::make_pair(set.id, to_unicode), IconvPtr(cd)).first;
    }
    iconv_t cd = static_cast<iconv_t>(found->second.get());
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *inp = reinterpret_cast<char *>(const_cast<unsigned char *>(bytes)), *outp = reinterpret_cast<char *>(out);
    size_t inleft = count, outleft = room;
    if (iconv(cd, &inp, &inleft, &outp, &outleft) == size_t(-1) || inleft != 0 ||
        iconv(cd, nullptr, nullptr, &outp, &outleft) == size_t(-1))
        return kNoCode;
    *written = room - outleft;
    return 0;
}

uint32_t code_to_unicode(const CharsetInfo &set, uint32_t code)
{
    if (set.kind == SetKind::EucJp || set.kind == SetKind::ShiftJis) {
        unsigned char bytes[4], out[8];
        const size_t count = code_bytes(code);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>(code >> (8 * (count - 1 - i)));
        size_t written = 0;
        if (char_shape_length(set, bytes, count) != count ||
            convert_one(set, true, bytes, count, out, sizeof out, &written) == kNoCode || written != 4)
            return kNoCode;
        return pack(out, 4);
    }
    if (set.kind == SetKind::Utf8) {
        unsigned char bytes[4];
        size_t count = code_bytes(code);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>(code >> (8 * (count - 1 - i)));
        uint32_t value;
        return utf8_decode(bytes, count, &value) == count ? value : kNoCode;
    }
    const SingleByteSet *data = single_byte_set(set);
    return data && code < 256 ? data->unicode[code] : kNoCode;
}

uint32_t unicode_to_code(const CharsetInfo &set, uint32_t value)
{
    if (set.kind == SetKind::EucJp || set.kind == SetKind::ShiftJis) {
        const unsigned char in[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                     static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
        unsigned char out[8];
        size_t written = 0;
        if (convert_one(set, false, in, 4, out, sizeof out, &written) == kNoCode || written == 0 || written > 4 ||
            char_shape_length(set, out, written) != written)
            return kNoCode;
        return pack(out, written);
    }
    if (set.kind == SetKind::Utf8) {
        unsigned char bytes[4];
        size_t count = utf8_encode(value, bytes);
        return count ? pack(bytes, count) : kNoCode;
    }
    const SingleByteSet *data = single_byte_set(set);
    if (!data)
        return kNoCode;
    return data->byte_of_value(value);
}

// The set and Unicode value of a code, or false when any of them is missing.
static bool resolve(const ls_handle *handle, ls_env *&env, uint32_t code, const CharsetInfo *&set, uint32_t &value)
{
    env = valid_env(env);
    set = env ? handle_set(handle) : nullptr;
    if (!set)
        return false;
    value = code_to_unicode(*set, code);
    return value != kNoCode;
}

static uint32_t unicode_class(ls_env *env, uint32_t u)
{
    const wint_t c = static_cast<wint_t>(u);
    const locale_t l = env->ctype;
    uint32_t bits = 0;
    if (iswupper_l(c, l))
        bits |= LS_CLASS_UPPER;
    if (iswlower_l(c, l))
        bits |= LS_CLASS_LOWER;
    if (iswdigit_l(c, l))
        bits |= LS_CLASS_DIGIT;
    if (iswspace_l(c, l))
        bits |= LS_CLASS_SPACE;
    if (iswpunct_l(c, l))
        bits |= LS_CLASS_PUNCT;
    if (iswcntrl_l(c, l))
        bits |= LS_CLASS_CNTRL;
    if (iswxdigit_l(c, l))
        bits |= LS_CLASS_XDIGIT;
    if (u == 0x20)
        bits |= LS_CLASS_BLANK;
    if (iswalpha_l(c, l))
        bits |= LS_CLASS_ALPHA;
    return bits;
}

} // namespace langsupport

using namespace langsupport;

extern "C" size_t ls_bytes_of_chars(const char *text, size_t length, size_t count, const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set = valid_env(env) ? handle_set(handle) : nullptr;
    if (!set || !text)
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t position = 0;
    for (size_t i = 0; i < count && position < length; ++i)
        position += char_length(*set, bytes + position, length - position);
    return position;
}

extern "C" size_t ls_char_count(const char *text, size_t length, const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set = valid_env(env) ? handle_set(handle) : nullptr;
    if (!set || !text)
        return 0;
    if (is_single_byte(*set))
        return length;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t count = 0;
    // A byte below 0x80 is a character of its own in every multibyte set, and most of a
    // text's bytes are: an editor counts from the start of a text of megabytes at each
    // selection read.
    if (set->kind == SetKind::Utf8) {
        // So are the two-byte characters, and the three-byte ones whose lead admits every pair
        // of continuation bytes (neither an overlong form nor a surrogate): the letters of most
        // scripts and the euro sign are taken here, the rest as the decoder takes them.
        for (size_t position = 0; position < length; ++count) {
            const unsigned char lead = bytes[position];
            const size_t left = length - position;
            if (lead < 0x80)
                position += 1;
            else if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && (bytes[position + 1] & 0xC0) == 0x80)
                position += 2;
            else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && left >= 3 &&
                     (bytes[position + 1] & 0xC0) == 0x80 && (bytes[position + 2] & 0xC0) == 0x80)
                position += 3;
            else
                position += char_length(*set, bytes + position, left);
        }
        return count;
    }
    for (size_t position = 0; position < length; ++count)
        position += bytes[position] < 0x80 ? 1 : char_length(*set, bytes + position, length - position);
    return count;
}

extern "C" size_t ls_decode_char(uint32_t *code, const char *text, size_t length, const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set = valid_env(env) ? handle_set(handle) : nullptr;
    if (!set || !code || !text || length == 0)
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const size_t n = char_shape_length(*set, bytes, length);
    if (n == 0 || (set->kind != SetKind::Utf8 && code_to_unicode(*set, pack(bytes, n)) == kNoCode))
        return 0;
    *code = pack(bytes, n);
    return n;
}

extern "C" size_t ls_encode_char(uint32_t code, char *buffer, size_t size, const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set;
    uint32_t value;
    if (!buffer || !resolve(handle, env, code, set, value))
        return 0;
    const size_t count = code_bytes(code);
    if (size < count + 1)
        return 0;
    for (size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<char>(code >> (8 * (count - 1 - i)));
    buffer[count] = '\0';
    return count + 1;
}

extern "C" uint32_t ls_display_width(uint32_t code, const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set;
    uint32_t u;
    if (code < 256 || !resolve(handle, env, code, set, u))
        return 1;
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
                      (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                      (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x20000 && u <= 0x3FFFD);
    return wide ? 2 : 1;
}

namespace langsupport {

// A character's other case in its set, the code itself where the set lacks either.
static uint32_t other_case(ls_env *env, const CharsetInfo &set, uint32_t code, bool upper)
{
    const uint32_t value = code_to_unicode(set, code);
    if (value == kNoCode)
        return code;
    const wint_t c = static_cast<wint_t>(value);
    const uint32_t other = unicode_to_code(set, static_cast<uint32_t>(upper ? towupper_l(c, env->ctype)
                                                                                : towlower_l(c, env->ctype)));
    return other == kNoCode ? code : other;
}

// Both cases of every byte of a single-byte set, and of the ASCII characters of UTF-8, worked
// out once per set by other_case itself: a compiler folds every character of every name it
// reads, and the way through the set's data and the locale costs hundreds of instructions.
struct CaseTable {
    locale_t ctype;
    uint32_t count; // the codes below it are in the table
    uint32_t upper[256];
    uint32_t lower[256];
};

static const CaseTable *case_table(ls_env *env, const CharsetInfo &set)
{
    if (!is_single_byte(set) && set.kind != SetKind::Utf8)
        return nullptr;
    const auto index = static_cast<size_t>(&set - charsets().data());
    if (index >= kCharsetCount)
        return nullptr;
    // Read without the lock once made; made and kept under it for the process.
    static std::atomic<const CaseTable *> tables[kCharsetCount];
    static std::vector<std::unique_ptr<CaseTable>> kept;
    const CaseTable *table = tables[index].load(std::memory_order_acquire);
    if (!table) {
        static std::mutex lock;
        std::lock_guard<std::mutex> hold(lock);
        table = tables[index].load(std::memory_order_relaxed);
        if (!table) {
            std::unique_ptr<CaseTable> owned(new (std::nothrow) CaseTable{});
            CaseTable *made = owned.get();
            if (!made)
                return nullptr;
            try {
                kept.push_back(std::move(owned));
            } catch (const std::bad_alloc &) {
                return nullptr;
            }
            made->ctype = env->ctype;
            made->count = set.kind == SetKind::Utf8 ? 0x80 : 0x100;
            // A single-byte set's characters are read from its data here, as other_case
            // reads them, without finding the data again for each.
            const SingleByteSet *bytes = single_byte_set(set);
            for (uint32_t code = 0; code < made->count; ++code) {
                if (!bytes) {
                    made->upper[code] = other_case(env, set, code, true);
                    made->lower[code] = other_case(env, set, code, false);
                    continue;
                }
                made->upper[code] = made->lower[code] = code;
                const uint32_t value = bytes->unicode[code];
                if (value == kNoCode)
                    continue;
                const wint_t c = static_cast<wint_t>(value);
                if (const uint32_t u = bytes->byte_of_value(static_cast<uint32_t>(towupper_l(c, env->ctype))); u != kNoCode)
                    made->upper[code] = u;
                if (const uint32_t l = bytes->byte_of_value(static_cast<uint32_t>(towlower_l(c, env->ctype))); l != kNoCode)
                    made->lower[code] = l;
            }
            tables[index].store(made, std::memory_order_release);
            table = made;
        }
    }
    return table->ctype == env->ctype ? table : nullptr;
}

// A code's other case in a set, for an environment set up.
static uint32_t change_case(ls_env *env, const CharsetInfo &set, uint32_t code, bool upper)
{
    if (code < 0x100)
        if (const CaseTable *table = case_table(env, set); table && code < table->count)
            return upper ? table->upper[code] : table->lower[code];
    return other_case(env, set, code, upper);
}

static uint32_t change_case(uint32_t code, const ls_handle *handle, ls_env *env, bool upper)
{
    env = valid_env(env);
    const CharsetInfo *set = env ? handle_set(handle) : nullptr;
    if (!set)
        return code;
    return change_case(env, *set, code, upper);
}

bool byte_character(ls_env *env, const CharsetInfo &set, unsigned char byte, uint32_t *cls, uint32_t *upper,
                    uint32_t *lower)
{
    if (char_shape_length(set, &byte, 1) != 1)
        return false;
    const uint32_t value = code_to_unicode(set, byte);
    if (set.kind != SetKind::Utf8 && value == kNoCode)
        return false;
    *cls = value == kNoCode ? 0 : unicode_class(env, value);
    *upper = change_case(env, set, byte, true);
    *lower = change_case(env, set, byte, false);
    return true;
}

} // namespace langsupport

extern "C" uint32_t ls_to_upper(uint32_t code, const ls_handle *handle, ls_env *env)
{
    return change_case(code, handle, env, true);
}

extern "C" uint32_t ls_to_lower(uint32_t code, const ls_handle *handle, ls_env *env)
{
    return change_case(code, handle, env, false);
}

extern "C" uint32_t ls_char_class(uint32_t code, const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set;
    uint32_t value;
    return resolve(handle, env, code, set, value) ? unicode_class(env, value) : 0;
}

extern "C" int ls_is_alnum(uint32_t code, const ls_handle *handle, ls_env *env)
{
    return (ls_char_class(code, handle, env) & (LS_CLASS_ALPHA | LS_CLASS_DIGIT)) != 0;
}

extern "C" int ls_is_alpha(uint32_t code, const ls_handle *handle, ls_env *env)
{
    return (ls_char_class(code, handle, env) & LS_CLASS_ALPHA) != 0;
}

extern "C" int ls_is_digit(uint32_t code, const ls_handle *handle, ls_env *env)
{
    return (ls_char_class(code, handle, env) & LS_CLASS_DIGIT) != 0;
}

extern "C" int ls_is_blank(uint32_t code, const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set;
    uint32_t value;
    return resolve(handle, env, code, set, value) && iswblank_l(static_cast<wint_t>(value), env->ctype);
}

extern "C" int ls_compare_nocase(uint32_t a, uint32_t b, const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set;
    uint32_t ua, ub;
    ls_env *e = env;
    // Codes that are no characters of the set compare as they stand.
    if (!resolve(handle, e, a, set, ua) || !resolve(handle, env, b, set, ub))
        return a < b ? -1 : a > b ? 1 : 0;
    ua = static_cast<uint32_t>(towlower_l(static_cast<wint_t>(ua), env->ctype));
    ub = static_cast<uint32_t>(towlower_l(static_cast<wint_t>(ub), env->ctype));
    return ua < ub ? -1 : ua > ub ? 1 : 0;
}

// ---- Scans

static bool live(const ls_scan *scan)
{
    return scan && scan->magic == kScanMagic && valid_env(scan->env) && handle_set(&scan->handle);
}

static int start_scan(ls_scan *scan, unsigned char *bytes, size_t size, bool writing, const ls_handle *handle, ls_env *env)
{
    if (!scan)
        return -1;
    // A scan started with bad arguments is still a scan, over nothing.
    *scan = ls_scan{kScanMagic, writing, nullptr, 0, 0, ls_handle{}, nullptr};
    if (!valid_env(env) || !handle_set(handle) || (!bytes && size))
        return -1;
    scan->bytes = bytes;
    scan->size = size;
    scan->handle = *handle;
    scan->env = env;
    return 0;
}

extern "C" int ls_scan_read(ls_scan *scan, const char *text, size_t length, const ls_handle *handle, ls_env *env)
{
    return start_scan(scan, reinterpret_cast<unsigned char *>(const_cast<char *>(text)), length, false, handle, env);
}

extern "C" int ls_scan_write(ls_scan *scan, char *buffer, size_t size, const ls_handle *handle, ls_env *env)
{
    return start_scan(scan, reinterpret_cast<unsigned char *>(buffer), size, true, handle, env);
}

static size_t current_length(const ls_scan *scan)
{
    return char_length(*handle_set(&scan->handle), scan->bytes + scan->position, scan->size - scan->position);
}

extern "C" size_t ls_scan_step(ls_scan *scan)
{
    if (!live(scan) || scan->position >= scan->size)
        return 0;
    size_t n = current_length(scan);
    scan->position += n;
    return n;
}

extern "C" size_t ls_scan_copy_char(ls_scan *to, ls_scan *from)
{
    if (!live(to) || !to->writing || !live(from) || from->position >= from->size)
        return 0;
    size_t n = current_length(from);
    if (to->size - to->position < n)
        return 0;
    std::memmove(to->bytes + to->position, from->bytes + from->position, n);
    to->position += n;
    from->position += n;
    return n;
}

extern "C" uint32_t ls_scan_code(const ls_scan *scan)
{
    if (!live(scan) || scan->position >= scan->size)
        return 0;
    // A byte that starts no character is its own code.
    return pack(scan->bytes + scan->position, current_length(scan));
}

extern "C" size_t ls_scan_put_code(ls_scan *scan, uint32_t code)
{
    if (!live(scan) || !scan->writing)
        return 0;
    char bytes[5];
    size_t n = ls_encode_char(code, bytes, sizeof bytes, &scan->handle, scan->env);
    if (n == 0 || scan->size - scan->position < n - 1)
        return 0;
    std::memcpy(scan->bytes + scan->position, bytes, n - 1);
    scan->position += n - 1;
    return n - 1;
}

extern "C" int ls_scan_advance(ls_scan *scan, size_t bytes)
{
    if (!live(scan) || bytes > scan->size - scan->position)
        return -1;
    scan->position += bytes;
    return 0;
}

extern "C" size_t ls_scan_copy_chars(ls_scan *to, ls_scan *from, size_t count)
{
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t n = ls_scan_copy_char(to, from);
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

extern "C" size_t ls_scan_append(ls_scan *to, const char *text, size_t length)
{
    if (!live(to) || !to->writing)
        return 0;
    ls_scan from;
    if (ls_scan_read(&from, text, length, &to->handle, to->env) != 0)
        return 0;
    return ls_scan_copy_chars(to, &from, length);
}

extern "C" size_t ls_scan_to_append_position(ls_scan *scan)
{
    if (!live(scan) || !scan->writing)
        return 0;
    const void *nul = scan->size ? std::memchr(scan->bytes, 0, scan->size) : nullptr;
    scan->position = nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - scan->bytes) : scan->size;
    return scan->position;
}

extern "C" size_t ls_scan_position(const ls_scan *scan)
{
    return live(scan) ? scan->position : 0;
}

extern "C" long ls_find(const char *text, size_t length, const char *pattern, size_t pattern_length,
                        const ls_handle *handle, ls_env *env)
{
    const CharsetInfo *set = valid_env(env) ? handle_set(handle) : nullptr;
    if (!set || !text || !pattern)
        return -1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    for (size_t position = 0;;) {
        if (length - position < pattern_length)
            return -1;
        if (std::memcmp(bytes + position, pattern, pattern_length) == 0)
            return static_cast<long>(position);
        if (position == length)
            return -1;
        position += char_length(*set, bytes + position, length - position);
    }
}
