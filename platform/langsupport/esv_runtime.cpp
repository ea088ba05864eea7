// The language-support calls the common area's character-set functions make: language
// records over three character sets (US-ASCII, ISO-8859-1, UTF-8), their class and case
// tables, cursors over multibyte text and per-character class and case answers. Unicode
// character properties come from the C library's C.UTF-8 locale.
#include "esv.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace {

constexpr uint32_t class_offset = 0, upper_offset = 512, lower_offset = 768, block_size = 1024;

struct charset_info {
    uint32_t id;
    const char *name;
    uint32_t flags;
    uint8_t max_bytes;
};

const charset_info charsets[] = {
    {ESV_CHARSET_ASCII, "US-ASCII", ESV_LANG_TABLE_DRIVEN | ESV_LANG_SINGLE_BYTE, 1},
    {ESV_CHARSET_LATIN1, "ISO-8859-1", ESV_LANG_TABLE_DRIVEN | ESV_LANG_SINGLE_BYTE, 1},
    {ESV_CHARSET_UTF8, "UTF-8", 0, 4},
};
constexpr int charset_count = 3;

locale_t unicode_locale()
{
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

uint16_t unicode_class(uint32_t code)
{
    locale_t l = unicode_locale();
    wint_t c = static_cast<wint_t>(code);
    uint16_t bits = 0;
    if (iswupper_l(c, l))
        bits |= ESV_CLASS_UPPER;
    if (iswlower_l(c, l))
        bits |= ESV_CLASS_LOWER;
    if (code < 0x80 && iswdigit_l(c, l))
        bits |= ESV_CLASS_DIGIT;
    if (iswspace_l(c, l))
        bits |= ESV_CLASS_SPACE;
    if (iswpunct_l(c, l))
        bits |= ESV_CLASS_PUNCT;
    if (iswcntrl_l(c, l))
        bits |= ESV_CLASS_CNTRL;
    if (iswxdigit_l(c, l))
        bits |= ESV_CLASS_XDIGIT;
    if (code == 0x20 || code == 0x09)
        bits |= ESV_CLASS_BLANK;
    if (iswalpha_l(c, l))
        bits |= ESV_CLASS_LETTER;
    return bits;
}

// The data block of one character set: class table, upper-case and lower-case tables.
struct data_block {
    unsigned char bytes[block_size];
};

data_block make_block(const charset_info &cs)
{
    data_block b{};
    auto *cls = reinterpret_cast<uint16_t *>(b.bytes + class_offset);
    unsigned char *upper = b.bytes + upper_offset;
    unsigned char *lower = b.bytes + lower_offset;
    locale_t l = unicode_locale();
    for (uint32_t v = 0; v < 256; ++v) {
        upper[v] = lower[v] = static_cast<unsigned char>(v);
        bool mapped = v < 0x80 || cs.id == ESV_CHARSET_LATIN1;
        if (mapped) {
            uint16_t bits = unicode_class(v);
            cls[v] = bits;
            uint32_t u = static_cast<uint32_t>(towupper_l(static_cast<wint_t>(v), l));
            uint32_t lo = static_cast<uint32_t>(towlower_l(static_cast<wint_t>(v), l));
            if (u < 256)
                upper[v] = static_cast<unsigned char>(u);
            if (lo < 256)
                lower[v] = static_cast<unsigned char>(lo);
        } else if (cs.id == ESV_CHARSET_UTF8) {
            if (v >= 0xC2 && v <= 0xDF)
                cls[v] = 1;
            else if (v >= 0xE0 && v <= 0xEF)
                cls[v] = 2;
            else if (v >= 0xF0 && v <= 0xF4)
                cls[v] = 3;
        }
    }
    return b;
}

const data_block *blocks()
{
    static const data_block table[charset_count] = {make_block(charsets[0]), make_block(charsets[1]),
                                                    make_block(charsets[2])};
    return table;
}

const charset_info *find_charset(uint32_t id)
{
    for (const auto &cs : charsets)
        if (cs.id == id)
            return &cs;
    return nullptr;
}

const uint16_t *class_table(const esv_lang *lang, const esv_global *g)
{
    return reinterpret_cast<const uint16_t *>(g->blocks[lang->block_index] + lang->class_ref);
}

bool is_utf8(const esv_lang *lang)
{
    return lang && lang->charset_id == ESV_CHARSET_UTF8;
}

// Decodes the UTF-8 character at p (n bytes available); the length, or 0 when malformed.
uint32_t utf8_decode(const unsigned char *p, size_t n, uint32_t *code)
{
    if (n == 0)
        return 0;
    unsigned char b = p[0];
    uint32_t len, c;
    if (b < 0x80) {
        *code = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, c = b & 0x07;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (uint32_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return 0;
    *code = c;
    return len;
}

uint32_t utf8_encode(uint32_t c, unsigned char *out)
{
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF)
            return 0;
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (c > 0x10FFFF)
        return 0;
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

uint32_t remaining(const esv_iter *it)
{
    size_t used = static_cast<size_t>(it->position - it->start);
    return used >= it->length ? 0 : static_cast<uint32_t>(it->length - used);
}

// Code of the character at the cursor; malformed bytes stand for themselves.
uint32_t code_at(const esv_iter *it)
{
    uint32_t code = 0;
    if (!it->single_byte && utf8_decode(it->position, remaining(it), &code))
        return code;
    return it->position[0];
}

uint32_t table_class(uint32_t code, const esv_lang *lang, const esv_global *g)
{
    if (!is_utf8(lang) || code < 0x80)
        return code < 256 ? class_table(lang, g)[code] : 0;
    return unicode_class(code);
}

} // namespace

extern "C" {

void *esv_env_create(int, int)
{
    static const char env_tag[] = "esv";
    return const_cast<char *>(env_tag);
}

const void *esv_env_language(void *, int, void *)
{
    return find_charset(ESV_CHARSET_UTF8);
}

void esv_global_init(esv_global *global, const void *, int, int)
{
    std::memset(global, 0, sizeof *global);
    const data_block *table = blocks();
    for (int i = 0; i < charset_count; ++i)
        global->block_slots[i] = table[i].bytes;
    global->blocks = global->block_slots;
}

esv_lang *esv_lang_init(esv_lang *buffer, const esv_global *global)
{
    std::memset(buffer, 0, sizeof *buffer);
    if (!esv_lang_set(buffer, ESV_CHARSET_UTF8, 79, 0, global))
        return nullptr;
    return buffer;
}

int esv_charset_lookup(uint32_t id)
{
    return find_charset(id) != nullptr;
}

int esv_lang_set(esv_lang *lang, uint32_t id, int, int, const esv_global *)
{
    const charset_info *cs = find_charset(id);
    if (!cs)
        return 0;
    lang->charset_id = cs->id;
    lang->flags = cs->flags;
    lang->block_index = static_cast<uint16_t>(cs - charsets);
    lang->class_ref = class_offset;
    lang->upper_ref = upper_offset;
    lang->lower_ref = lower_offset;
    lang->shift_width = 0;
    lang->shift_in = 0;
    lang->max_char_bytes = cs->max_bytes;
    std::strncpy(lang->charset_name, cs->name, sizeof lang->charset_name - 1);
    return 1;
}

int esv_lang_info(const esv_lang *lang, int what)
{
    return what == 105 ? lang->max_char_bytes : 0;
}

uint32_t esv_iter_init(const void *text, uint32_t length, esv_iter *iter, const esv_lang *lang,
                       const esv_global *, uintptr_t mode)
{
    std::memset(iter, 0, sizeof *iter);
    iter->single_byte = !is_utf8(lang);
    iter->shift_sensitive = (lang->flags & ESV_LANG_SHIFT_SENSITIVE) != 0;
    iter->position = iter->start = static_cast<unsigned char *>(const_cast<void *>(text));
    iter->lang = lang;
    iter->length = length;
    iter->mode = mode;
    return 0;
}

uint32_t esv_iter_next(esv_iter *iter, const esv_global *)
{
    uint32_t left = remaining(iter);
    if (left == 0)
        return 0;
    // Steps as far as the lead byte's class entry says, never over a NUL or the end, so
    // that the cursor and the byte counts of its callers agree even on malformed text.
    uint32_t n = 1;
    if (!iter->single_byte) {
        unsigned char lead = iter->position[0];
        uint32_t want = (lead >= 0xC2 && lead <= 0xDF) ? 2 : (lead >= 0xE0 && lead <= 0xEF) ? 3
                        : (lead >= 0xF0 && lead <= 0xF4) ? 4 : 1;
        while (n < want && n < left && iter->position[n] != 0)
            ++n;
    }
    iter->position += n;
    return n;
}

uint32_t esv_iter_char(const esv_iter *iter, const esv_global *)
{
    return code_at(iter);
}

uint32_t esv_iter_put_char(uint32_t code, esv_iter *iter, const esv_global *)
{
    unsigned char bytes[4];
    uint32_t n;
    if (iter->single_byte) {
        if (code > 0xFF)
            return 0;
        bytes[0] = static_cast<unsigned char>(code);
        n = 1;
    } else {
        n = utf8_encode(code, bytes);
    }
    if (n == 0 || n > remaining(iter))
        return 0;
    std::memcpy(iter->position, bytes, n);
    iter->position += n;
    return n;
}

uint32_t esv_char_lower(uint32_t code, const esv_lang *lang, const esv_global *g)
{
    if (!is_utf8(lang) || code < 0x80)
        return code < 256 ? g->blocks[lang->block_index][lang->lower_ref + code] : code;
    return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(code), unicode_locale()));
}

uint32_t esv_char_upper(uint32_t code, const esv_lang *lang, const esv_global *g)
{
    if (!is_utf8(lang) || code < 0x80)
        return code < 256 ? g->blocks[lang->block_index][lang->upper_ref + code] : code;
    return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(code), unicode_locale()));
}

int esv_char_compare_nocase(uint32_t a, uint32_t b, const esv_lang *lang, const esv_global *g)
{
    uint32_t ua = esv_char_upper(a, lang, g), ub = esv_char_upper(b, lang, g);
    return ua < ub ? -1 : ua > ub ? 1 : 0;
}

#define ESV_DEFINE_TEST(name, bits)                                                          \
    int esv_char_is_##name(uint32_t code, const esv_lang *lang, const esv_global *g)         \
    {                                                                                        \
        return (table_class(code, lang, g) & (bits)) != 0;                                   \
    }                                                                                        \
    int esv_iter_is_##name(const esv_iter *iter, const esv_global *g)                        \
    {                                                                                        \
        return esv_char_is_##name(code_at(iter), iter->lang, g);                             \
    }
ESV_DEFINE_TEST(alnum, ESV_CLASS_LETTER | ESV_CLASS_DIGIT)
ESV_DEFINE_TEST(alpha, ESV_CLASS_LETTER)
ESV_DEFINE_TEST(blank, ESV_CLASS_BLANK)
ESV_DEFINE_TEST(cntrl, ESV_CLASS_CNTRL)
ESV_DEFINE_TEST(digit, ESV_CLASS_DIGIT)
ESV_DEFINE_TEST(graph, ESV_CLASS_LETTER | ESV_CLASS_DIGIT | ESV_CLASS_PUNCT)
ESV_DEFINE_TEST(lower, ESV_CLASS_LOWER)
ESV_DEFINE_TEST(print, ESV_CLASS_LETTER | ESV_CLASS_DIGIT | ESV_CLASS_PUNCT | ESV_CLASS_BLANK)
ESV_DEFINE_TEST(punct, ESV_CLASS_PUNCT)
ESV_DEFINE_TEST(space, ESV_CLASS_SPACE)
ESV_DEFINE_TEST(upper, ESV_CLASS_UPPER)
ESV_DEFINE_TEST(xdigit, ESV_CLASS_XDIGIT)
#undef ESV_DEFINE_TEST

char *esv_str_copy(char *dst, const char *src, const esv_lang *, const esv_global *)
{
    return std::strcpy(dst, src);
}

char *esv_str_cat(char *dst, const char *src, const esv_lang *, const esv_global *)
{
    return std::strcat(dst, src);
}

int esv_bytes_compare(const void *a, const void *b, size_t n, const esv_lang *, const esv_global *)
{
    int r = std::memcmp(a, b, n);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int esv_bytes_compare_nocase(const void *a, const void *b, size_t n, const esv_lang *lang,
                             const esv_global *g)
{
    const unsigned char *upper = g->blocks[lang->block_index] + lang->upper_ref;
    auto *pa = static_cast<const unsigned char *>(a);
    auto *pb = static_cast<const unsigned char *>(b);
    for (size_t i = 0; i < n; ++i) {
        int d = upper[pa[i]] - upper[pb[i]];
        if (d)
            return d < 0 ? -1 : 1;
    }
    return 0;
}

void esv_bytes_lower(void *dst, const void *src, size_t n, const esv_lang *lang, const esv_global *g)
{
    const unsigned char *lower = g->blocks[lang->block_index] + lang->lower_ref;
    auto *d = static_cast<unsigned char *>(dst);
    auto *s = static_cast<const unsigned char *>(src);
    for (size_t i = 0; i < n; ++i)
        d[i] = lower[s[i]];
}

void esv_bytes_upper(void *dst, const void *src, size_t n, const esv_lang *lang, const esv_global *g)
{
    const unsigned char *upper = g->blocks[lang->block_index] + lang->upper_ref;
    auto *d = static_cast<unsigned char *>(dst);
    auto *s = static_cast<const unsigned char *>(src);
    for (size_t i = 0; i < n; ++i)
        d[i] = upper[s[i]];
}

void esv_bytes_initcap(void *dst, const void *src, size_t n, const esv_lang *lang,
                       const esv_global *g)
{
    const unsigned char *block = g->blocks[lang->block_index];
    const auto *cls = reinterpret_cast<const uint16_t *>(block + lang->class_ref);
    auto *d = static_cast<unsigned char *>(dst);
    auto *s = static_cast<const unsigned char *>(src);
    bool in_word = false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = s[i];
        if (cls[c] & ESV_CLASS_LETTER) {
            d[i] = in_word ? block[lang->lower_ref + c] : block[lang->upper_ref + c];
            in_word = true;
        } else {
            d[i] = c;
            in_word = false;
        }
    }
}
}
