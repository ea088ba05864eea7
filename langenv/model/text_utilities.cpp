// The environment's message formatter and small text utilities: formatting with string and
// integer arguments taken in turn or by position (so that a translated format may reorder
// them), decimal writing, bounded appending, the blank test, comparing two lists of lines,
// and searching a character stream for a pattern.
// Entry points: dexstprintf, dexstsb4, dexstappend, dexstissql, dexstfindspace, dexstldiff1, dexsr*.
#include "model_internal.h"

#include "ca_sqltok.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Writes into a buffer of `room` characters (the terminator's byte not counted).
struct Output {
    char *out;
    uint32_t room;
    uint32_t used = 0;
    // Appends as much of `text` as fits; false when not all of it did.
    bool put(const char *text, size_t length)
    {
        size_t n = length <= room - used ? length : room - used;
        std::memcpy(out + used, text, n);
        used += static_cast<uint32_t>(n);
        out[used] = '\0';
        return n == length;
    }
};

uint32_t failed(ca_context *c, uint32_t code)
{
    caxer0push(c, code);
    return code;
}

} // namespace

uint32_t dexstprintf(ca_context *c, char *out, uint32_t size, const char *format, const char *const *strings,
                     int32_t string_count, const int32_t *integers, int32_t integer_count)
{
    if (!out || size == 0)
        return failed(c, DEXST_ERR_ROOM);
    Output o{out, size - 1};
    out[0] = '\0';
    int32_t next_string = 0, next_integer = 0;
    for (const char *p = format ? format : ""; *p; ++p) {
        if (*p != '%') {
            if (!o.put(p, 1))
                return failed(c, DEXST_ERR_ROOM);
            continue;
        }
        if (!*++p)
            return failed(c, DEXST_ERR_FORMAT);
        int64_t position = 0;
        if (*p == '[') {
            ++p;
            bool digits = false, negative = false;
            if (*p == '-') {
                negative = true;
                ++p;
            }
            while (std::isdigit(static_cast<unsigned char>(*p))) {
                digits = true;
                if (position < 1000000)
                    position = position * 10 + (*p - '0');
                ++p;
            }
            if (negative)
                position = -position;
            if (digits && position <= 0 && *p == ']')
                return failed(c, DEXST_ERR_POSITION);
            if (!digits || *p != ']' || !p[1])
                return failed(c, DEXST_ERR_FORMAT);
            ++p;
        }
        switch (*p) {
        case 's': {
            // A position leaves the running counter where it was.
            const int64_t index = position ? position - 1 : next_string++;
            if (index >= string_count)
                return failed(c, DEXST_ERR_ARGUMENT);
            const char *text = strings[index] ? strings[index] : "";
            if (!o.put(text, std::strlen(text)))
                return failed(c, DEXST_ERR_ROOM);
            break;
        }
        case 'd': {
            const int64_t index = position ? position - 1 : next_integer++;
            if (index >= integer_count)
                return failed(c, DEXST_ERR_ARGUMENT);
            char digits[16];
            const int n = std::snprintf(digits, sizeof digits, "%d", integers[index]);
            if (static_cast<uint32_t>(n) > o.room - o.used)
                return failed(c, DEXST_ERR_ROOM);
            o.put(digits, static_cast<size_t>(n));
            break;
        }
        case '%':
            if (!o.put("%", 1))
                return failed(c, DEXST_ERR_ROOM);
            break;
        default:
            return failed(c, DEXST_ERR_CONVERSION);
        }
    }
    return 0;
}

uint32_t dexstsb4(ca_context *c, char *buffer, uint32_t size, int32_t value)
{
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", value);
    if (!buffer || static_cast<uint32_t>(n) + 1 > size)
        return failed(c, DEXST_ERR_ROOM);
    std::memcpy(buffer, digits, static_cast<size_t>(n) + 1);
    return 0;
}

uint32_t dexstappend(ca_context *c, dexst_output *out, const char *text)
{
    const uint32_t used = static_cast<uint32_t>(out->current - out->start);
    const uint32_t room = out->capacity > used + 2 ? out->capacity - used - 2 : 0;
    const size_t length = text ? std::strlen(text) : 0;
    const size_t n = length <= room ? length : room;
    if (n)
        std::memcpy(out->current, text, n);
    out->current += n;
    if (out->capacity > used)
        *out->current = '\0';
    return n == length ? 0 : failed(c, DEXST_ERR_ROOM);
}

int32_t dexstissql(ca_context *c, const char *text)
{
    if (!text)
        return 0;
    ca_token_stream *stream = cakpcreate(
        c, text, 0, 0, [](uintptr_t, const char *, uint32_t, uint32_t, uint32_t *) -> uint8_t { return 1; }, 0, 0);
    if (!stream) {
        failed(c, DEXST_ERR_TOKENISER);
        return 0;
    }
    // The tokeniser's state 26 is a text it could not finish.
    const bool one_name = stream->state != 26 && stream->tokens && calpnitems(c, stream->tokens) == 1 &&
                          reinterpret_cast<ca_token *>(calpitem(c, stream->tokens, 0))->type == CAKA_IDENTIFIER;
    cakpdestroy(c, stream);
    if (!one_name)
        return 0;
    // Every character a name character: a letter, a digit, "_", "$", "#", or one of the
    // characters beyond ASCII (the bytes of a multi-byte character all lie above 0x7F).
    for (const char *p = text; *p; ++p) {
        const auto ch = static_cast<unsigned char>(*p);
        if (!std::isalnum(ch) && ch != '_' && ch != '$' && ch != '#' && ch < 0x80)
            return 0;
    }
    return 1;
}

int32_t dexstfindspace(ca_context *, const char *text)
{
    for (const char *p = text; p && *p; ++p)
        if (std::isspace(static_cast<unsigned char>(*p)))
            return 1;
    return 0;
}

namespace {

bool rests_equal(ca_context *c, ca_list *a, ca_list *b, int32_t at_a, int32_t at_b)
{
    const int32_t length_a = calpnitems(c, a), length_b = calpnitems(c, b);
    if (length_a - at_a != length_b - at_b)
        return false;
    for (; at_a < length_a; ++at_a, ++at_b)
        if (std::strcmp(reinterpret_cast<const char *>(calpitem(c, a, at_a)),
                        reinterpret_cast<const char *>(calpitem(c, b, at_b))) != 0)
            return false;
    return true;
}

int32_t compare_lists(ca_context *c, ca_list *a, ca_list *b, int32_t at_a, int32_t at_b, int32_t *index_a,
                      int32_t *index_b)
{
    const int32_t length_a = calpnitems(c, a), length_b = calpnitems(c, b);
    while (at_a < length_a && at_b < length_b &&
           std::strcmp(reinterpret_cast<const char *>(calpitem(c, a, at_a)),
                       reinterpret_cast<const char *>(calpitem(c, b, at_b))) == 0) {
        ++at_a;
        ++at_b;
    }
    *index_a = at_a;
    *index_b = at_b;
    const bool left_a = at_a < length_a, left_b = at_b < length_b;
    if (!left_a && !left_b)
        return 0;
    if (left_a && left_b) {
        // One element changed, removed or added: the rests after it are equal. Otherwise the
        // comparison after one added element says how the lists differ further on.
        if (rests_equal(c, a, b, at_a + 1, at_b + 1))
            return 2;
        if (rests_equal(c, a, b, at_a + 1, at_b))
            return 1;
        int32_t ia = 0, ib = 0;
        const int32_t last = compare_lists(c, a, b, at_a, at_b + 1, &ia, &ib);
        return last == 0 ? 3 : last;
    }
    if (left_a) {
        if (length_a - at_a == 1)
            return 4;
        *index_a = length_a - 1;
        *index_b = length_b;
        return 1;
    }
    if (length_b - at_b == 1)
        return 4;
    *index_b = length_b - 1;
    return 3;
}

} // namespace

uint32_t dexstldiff1(ca_context *c, ca_list *a, ca_list *b, int32_t start_a, int32_t start_b, int32_t *result,
                     int32_t *index_a, int32_t *index_b)
{
    *result = compare_lists(c, a, b, start_a, start_b, index_a, index_b);
    return 0;
}

struct dexsr_searcher {
    std::string pattern;
    dexsr_next_fn next;
    uintptr_t data;
    dexsr_compare_fn compare;
    uintptr_t compare_data;
};

dexsr_searcher *dexsrcreate(ca_context *c, const char *pattern, uint32_t length, dexsr_next_fn next, uintptr_t data)
{
    void *block = dep_alloc(c, sizeof(dexsr_searcher));
    if (!block)
        return nullptr;
    auto *s = new (block) dexsr_searcher{std::string(pattern ? pattern : "", pattern ? length : 0), next, data,
                                         dexsrscmatch, 0};
    return s;
}

uint32_t dexsrdestroy(ca_context *c, dexsr_searcher *s)
{
    if (s) {
        s->~dexsr_searcher();
        dep_free(c, s);
    }
    return 0;
}

uint32_t dexsrs(ca_context *, dexsr_searcher *s, const dexsr_request *r)
{
    if (r->mask & 0x1) {
        s->compare = r->compare ? r->compare : dexsrscmatch;
        s->compare_data = r->compare_data;
    }
    return 0;
}

uint32_t dexsrg(ca_context *, dexsr_searcher *s, dexsr_request *r)
{
    if (r->mask & 0x1) {
        r->compare = s->compare;
        r->compare_data = s->compare_data;
    }
    return 0;
}

int32_t dexsrsearch(ca_context *c, dexsr_searcher *s, dexsr_match_fn match, uintptr_t data)
{
    const size_t n = s->pattern.size();
    if (n == 0)
        return 0;
    std::vector<int32_t> window(n);
    for (size_t j = 0; j < n; ++j)
        if (!(window[j] = s->next(c, s->data)))
            return 0;
    size_t start = 0;
    int32_t position = 0, matches = 0;
    for (;;) {
        bool all = true;
        for (size_t j = 0; j < n && all; ++j)
            all = s->compare(c, s->compare_data, window[(j + start) % n],
                             static_cast<unsigned char>(s->pattern[j])) != 0;
        size_t advance = 1;
        if (all) {
            ++matches;
            if (match && match(c, data, position, static_cast<int32_t>(n)))
                return matches;
            advance = n;  // matches do not overlap
        }
        for (size_t k = 0; k < advance; ++k) {
            int32_t ch = s->next(c, s->data);
            if (!ch)
                return matches;
            window[start] = ch;
            start = (start + 1) % n;
            ++position;
        }
    }
}

int32_t dexsrscmatch(ca_context *, uintptr_t, int32_t a, int32_t b) { return a == b; }

int32_t dexsricmatch(ca_context *, uintptr_t, int32_t a, int32_t b)
{
    return std::tolower(a & 0xFF) == std::tolower(b & 0xFF) && (a & ~0xFF) == (b & ~0xFF);
}
