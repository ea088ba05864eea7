// The pattern searcher (Boyer-Moore bad-character rule over a circular window fed one byte
// at a time) and the byte-string search kernel that the character-set search uses on fixed
// single-byte text.
#include "ca_search.h"
#include "caint.h"
#include "liz.h"

#include <cstring>

namespace {

void fill_shift(ca_string_searcher *s)
{
    for (uint32_t &v : s->shift)
        v = s->length;
    for (uint32_t i = 0; i < s->length; ++i)
        s->shift[s->pattern[i]] = s->length - 1 - i;
}

} // namespace

namespace {

unsigned pair_hash(unsigned char a, unsigned char b)
{
    return ((a << 3) + b) & 0xFF;
}

// Two-byte patterns: memchr for the last byte, then a look at the one before it.
int64_t find_short(const unsigned char *text, uint32_t n, const unsigned char *pattern,
                   uint32_t m, uint32_t start)
{
    const unsigned char *p = text + start, *end = text + (n - m);
    while (p <= end) {
        const void *hit = std::memchr(p + m - 1, pattern[m - 1], static_cast<size_t>(end - p) + 1);
        if (!hit)
            return -1;
        p = static_cast<const unsigned char *>(hit) - (m - 1);
        if (std::memcmp(p, pattern, m - 1) == 0)
            return p - text;
        ++p;
    }
    return -1;
}

} // namespace

// The window is shifted by the text's last two bytes under it: most byte pairs of a text do
// not occur in a pattern, so most steps move by m - 1. Positions are kept to the last 255
// pairs of a long pattern, which only makes its shifts shorter.
int64_t ca_find_bytes(const unsigned char *text, uint32_t n, const unsigned char *pattern,
                      uint32_t m, uint32_t start)
{
    if (m > n || start > n - m)
        return -1;
    if (m < 3)
        return find_short(text, n, pattern, m, start);
    const uint32_t m1 = m - 1;
    const uint32_t base = m1 > 255 ? m1 - 255 : 0;
    uint8_t last_pair_at[256];
    std::memset(last_pair_at, 0, sizeof last_pair_at);
    for (uint32_t i = base + 1; i < m1; ++i)
        last_pair_at[pair_hash(pattern[i - 1], pattern[i])] = static_cast<uint8_t>(i - base);
    const unsigned final_hash = pair_hash(pattern[m1 - 1], pattern[m1]);
    const uint32_t top = m1 - base;
    const uint32_t final_shift = top - last_pair_at[final_hash];
    last_pair_at[final_hash] = static_cast<uint8_t>(top);
    const unsigned char *p = text + start, *end = text + (n - m);
    while (p <= end) {
        uint32_t at = last_pair_at[pair_hash(p[m1 - 1], p[m1])];
        if (at == 0) {
            p += top;
        } else if (at == top) {
            if (std::memcmp(p, pattern, m) == 0)
                return p - text;
            p += final_shift;
        } else {
            p += top - at;
        }
    }
    return -1;
}

extern "C" {

ca_string_searcher *causcreate(ca_context *context, const void *pattern, uint32_t length,
                               caus_read_fn read, uintptr_t read_argument)
{
    auto *s = static_cast<ca_string_searcher *>(context->allocate(context, sizeof(ca_string_searcher)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    s->pattern = static_cast<const unsigned char *>(pattern);
    s->length = length;
    s->read = read;
    s->read_argument = read_argument;
    s->match = causscmatch;
    fill_shift(s);
    return s;
}

uint32_t causdestroy(ca_context *context, ca_string_searcher *searcher)
{
    context->free(context, searcher);
    return 0;
}

uint32_t causset(ca_context *context, ca_string_searcher *searcher, const caus_attributes *a)
{
    if (!searcher) {
        caxer0push(context, CAUS_ERR_NO_SEARCHER);
        return caxercode(context);
    }
    if (!(a->mask & CAUS_ATTR_MATCH))
        return 0;
    if (!a->match) {
        caxer0push(context, CAUS_ERR_NO_MATCH);
        return caxercode(context);
    }
    searcher->match = a->match;
    searcher->match_argument = a->match_argument;
    if (a->match != causicmatch && !(a->mask & CAUS_ATTR_BOTH_CASES))
        return 0;
    uint32_t m = searcher->length;
    auto *upper = static_cast<unsigned char *>(context->allocate(context, m + 1));
    if (!upper)
        return caxercode(context);
    auto *lower = static_cast<unsigned char *>(context->allocate(context, m + 1));
    if (!lower) {
        context->free(context, upper);
        return caxercode(context);
    }
    uint32_t nu = 0, nl = 0;
    lizmcpy(context->langp, &context->global, upper, m + 1, LIZ_FORM_C, searcher->pattern, m,
            LIZ_FORM_C, LIZ_CASE_UPPER, &nu);
    lizmcpy(context->langp, &context->global, lower, m + 1, LIZ_FORM_C, searcher->pattern, m,
            LIZ_FORM_C, LIZ_CASE_LOWER, &nl);
    if (nu == m && nl == m)
        for (uint32_t i = 0; i < m; ++i) {
            searcher->shift[upper[i]] = m - 1 - i;
            searcher->shift[lower[i]] = m - 1 - i;
        }
    context->free(context, upper);
    context->free(context, lower);
    return 0;
}

uint32_t causget(ca_context *, ca_string_searcher *searcher, caus_attributes *a)
{
    if (a->mask & CAUS_ATTR_MATCH) {
        a->match = searcher->match;
        a->match_argument = searcher->match_argument;
    }
    return 0;
}

uint32_t causmatch(ca_context *context, ca_string_searcher *s, const unsigned char *window,
                   uint32_t offset, uint32_t m)
{
    for (uint32_t k = m; k-- > 0;) {
        unsigned char t = window[(k + offset) % m];
        if (!s->match(context, s->match_argument, t, s->pattern[k])) {
            int64_t shift = static_cast<int64_t>(s->shift[t]) - static_cast<int64_t>(m - 1 - k);
            return shift < 1 ? 1 : static_cast<uint32_t>(shift);
        }
    }
    return 0;
}

uint32_t caussearch(ca_context *context, ca_string_searcher *s, caus_report_fn report,
                    uintptr_t report_argument)
{
    const uint32_t m = s->length;
    if (m == 0)
        return 0;
    auto *window = static_cast<unsigned char *>(context->allocate(context, m));
    if (!window)
        return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < m; ++i) {
        int b = s->read(context, s->read_argument);
        if (b == 0) {
            context->free(context, window);
            return 0;
        }
        window[i] = static_cast<unsigned char>(b);
    }
    uint32_t offset = 0, position = 0;
    for (;;) {
        uint32_t shift = causmatch(context, s, window, offset, m);
        if (shift == 0) {
            count++;
            if (report && report(context, report_argument, position, m))
                break;
            shift = m;
        }
        position += shift;
        bool ended = false;
        for (uint32_t i = 0; i < shift; ++i) {
            int b = s->read(context, s->read_argument);
            if (b == 0) {
                ended = true;
                break;
            }
            window[offset] = static_cast<unsigned char>(b);
            offset = (offset + 1) % m;
        }
        if (ended)
            break;
    }
    context->free(context, window);
    return count;
}

uint32_t causscmatch(ca_context *, uintptr_t, int a, int b)
{
    return (a & 0xFF) == (b & 0xFF);
}

uint32_t causicmatch(ca_context *context, uintptr_t, int a, int b)
{
    const esv_lang *lang = context->langp;
    if (!lang || !(lang->flags & ESV_LANG_SINGLE_BYTE))
        return 0;
    const unsigned char *upper = context->global.blocks[lang->block_index] + lang->upper_ref;
    return upper[a & 0xFF] == upper[b & 0xFF];
}

char *caussb(ca_context *context, size_t size, char *buffer, const char *templ, int count,
             const char *const *arguments)
{
    if (!templ)
        return nullptr;
    if (!buffer) {
        if (size == 0) {
            size = std::strlen(templ) + 1;
            for (int i = 0; i < count; ++i)
                if (arguments[i])
                    size += std::strlen(arguments[i]);
        }
        buffer = static_cast<char *>(context->allocate(context, size));
        if (!buffer)
            return nullptr;
    }
    if (size == 0)
        return buffer;
    size_t out = 0;
    for (const char *t = templ; *t && out < size - 1;) {
        if (t[0] == '$' && t[1] >= '0' && t[1] <= '9' && t[1] - '0' + 1 <= count) {
            const char *arg = arguments[t[1] - '0'];
            for (; arg && *arg && out < size - 1; ++arg)
                buffer[out++] = *arg;
            t += 2;
            continue;
        }
        buffer[out++] = *t++;
    }
    buffer[out] = '\0';
    return buffer;
}
}
