// Length, comparison, search and appending of strings in any form. Fixed single-byte sets
// work on bytes; other sets go through the reading state. lizmsearch's exact single-byte
// path skips with a bad-character table, which finds the same first position as trying
// every start in turn.
#include "ca_context.h"
#include "caint.h"
#include "liz.h"

#include <cstdlib>
#include <cstring>

namespace {

bool single_byte(const esv_lang *lang)
{
    return (lang->flags & ESV_LANG_SINGLE_BYTE) != 0;
}

const unsigned char *bytes_of(const void *string, int form)
{
    if (form == LIZ_FORM_O)
        return static_cast<const esv_iter *>(string)->start;
    return static_cast<const unsigned char *>(string);
}

int measure(const esv_lang *lang, const esv_global *global, const void *s, uint32_t &length, int form)
{
    if (length != LIZ_WHOLE)
        return 0;
    return lizmblen(lang, global, s, LIZ_WHOLE, form, &length);
}

const liz_allocator default_allocator = {lizualloc, lizurealloc, lizufree};

} // namespace

extern "C" {

int lizmblen(const esv_lang *lang, const esv_global *global, const void *string, uint32_t maximum,
             int form, uint32_t *bytes)
{
    uint32_t n = 0;
    if (single_byte(lang)) {
        const unsigned char *p = bytes_of(string, form);
        n = p ? static_cast<uint32_t>(strnlen(reinterpret_cast<const char *>(p), maximum)) : 0;
    } else if (string) {
        lizg_state state;
        lizginit(lang, global, &state, string, maximum, form, 0);
        while (lizggnc(lang, global, &state, nullptr) == 0) {
        }
        n = state.consumed;
    }
    if (bytes)
        *bytes = n;
    return 0;
}

int lizmllen(const esv_lang *lang, const esv_global *global, const void *string, uint32_t maximum,
             int form, uint32_t *characters)
{
    if (single_byte(lang))
        return lizmblen(lang, global, string, maximum, form, characters);
    uint32_t n = 0;
    if (string) {
        lizg_state state;
        lizginit(lang, global, &state, string, maximum, form, 0);
        while (lizggnc(lang, global, &state, nullptr) == 0) {
        }
        n = static_cast<uint32_t>(state.count + 1);
    }
    if (characters)
        *characters = n;
    return 0;
}

int liz6comp(const esv_lang *lang, const esv_global *global, const void *first, const void *second,
             uint32_t count, int mode, int *result)
{
    int r;
    if (!first) {
        r = 1;
    } else if (!second) {
        r = 2;
    } else {
        int d = mode == LIZ_MODE_EXACT ? esv_bytes_compare(first, second, count, lang, global)
                                       : esv_bytes_compare_nocase(first, second, count, lang, global);
        r = d < 0 ? 1 : d > 0 ? 2 : 0;
    }
    if (result)
        *result = r;
    return 0;
}

int lizmcmp(const esv_lang *lang, const esv_global *global, const void *first,
            uint32_t first_length, int first_form, const void *second, uint32_t second_length,
            int second_form, int mode, int *result)
{
    int status = measure(lang, global, first, first_length, first_form);
    if (!status)
        status = measure(lang, global, second, second_length, second_form);
    if (status)
        return status;
    int r = 0;
    if (single_byte(lang)) {
        if (first_length == 0 && second_length != 0)
            r = 1;
        else if (first_length != 0 && second_length == 0)
            r = 2;
        else
            liz6comp(lang, global, bytes_of(first, first_form), bytes_of(second, second_form),
                     first_length < second_length ? first_length : second_length, mode, &r);
    } else {
        lizg_state a, b;
        lizginit(lang, global, &a, first, first_length, first_form, 0);
        lizginit(lang, global, &b, second, second_length, second_form, 0);
        lizgmatch(lang, global, &a, &b, 0, mode, &r, nullptr);
    }
    if (result)
        *result = r;
    return 0;
}

// First s >= start with text[s..s+m) equal to the pattern, or -1.
static int64_t find_exact(const unsigned char *text, uint32_t n, const unsigned char *pattern,
                          uint32_t m, uint32_t start)
{
    if (m == 0)
        return start <= n ? start : -1;
    if (m > n || start > n - m)
        return -1;
    if (m == 1) {
        const void *hit = std::memchr(text + start, pattern[0], n - start);
        return hit ? static_cast<const unsigned char *>(hit) - text : -1;
    }
    return ca_find_bytes(text, n, pattern, m, start);
}

int lizmsearch(const esv_lang *lang, const esv_global *global, const void *text,
               uint32_t text_length, int text_form, const void *pattern, uint32_t pattern_length,
               int pattern_form, int mode, int *found, uint32_t *character_position,
               uint32_t *byte_position)
{
    if (found)
        *found = 0;
    if (byte_position)
        *byte_position = 0;
    uint32_t start = character_position ? *character_position : 0;
    if (single_byte(lang)) {
        int status = measure(lang, global, text, text_length, text_form);
        if (!status)
            status = measure(lang, global, pattern, pattern_length, pattern_form);
        if (status)
            return status;
        const unsigned char *t = bytes_of(text, text_form);
        const unsigned char *p = bytes_of(pattern, pattern_form);
        int64_t hit = -1;
        if (mode == LIZ_MODE_EXACT) {
            hit = find_exact(t, text_length, p, pattern_length, start);
        } else {
            for (uint64_t s = start; pattern_length <= text_length && s <= text_length - pattern_length; ++s) {
                int r = 1;
                liz6comp(lang, global, t + s, p, pattern_length, mode, &r);
                if (r == 0) {
                    hit = static_cast<int64_t>(s);
                    break;
                }
            }
        }
        if (hit >= 0) {
            if (found)
                *found = 1;
            if (character_position)
                *character_position = static_cast<uint32_t>(hit);
            if (byte_position)
                *byte_position = static_cast<uint32_t>(hit);
        }
        return 0;
    }
    lizg_state at;
    if (lizginit(lang, global, &at, text, text_length, text_form, start))
        return 0;
    for (uint32_t s = start;; ++s) {
        lizg_state pat;
        lizginit(lang, global, &pat, pattern, pattern_length, pattern_form, 0);
        int r = 0, ended = 0;
        lizgmatch(lang, global, &at, &pat, 1, mode, &r, &ended);
        if (ended) {
            if (found)
                *found = 1;
            if (character_position)
                *character_position = s;
            if (byte_position)
                *byte_position = at.consumed;
            return 0;
        }
        if (lizggnc(lang, global, &at, nullptr))
            return 0;
    }
}

int lizscat(const esv_lang *lang, const esv_global *global, void *destination,
            int destination_form, const void *source, int source_form, int case_mode,
            const liz_allocator *allocator)
{
    if (!allocator && destination_form == source_form)
        allocator = &default_allocator;
    uint32_t source_length = 0;
    int status = lizmblen(lang, global, source, LIZ_WHOLE, source_form, &source_length);
    if (status)
        return status;
    if (single_byte(lang)) {
        esv_iter *cursor =
            destination_form == LIZ_FORM_O ? static_cast<esv_iter *>(destination) : nullptr;
        if (cursor && cursor->shift_sensitive && cursor->shifted_out) {
            cursor->shifted_out = 0;
            *cursor->position++ = lang->shift_in;
        }
        auto *base = const_cast<unsigned char *>(bytes_of(destination, destination_form));
        uint32_t length = 0;
        lizmblen(lang, global, base, LIZ_WHOLE, destination_form, &length);
        uint32_t copied = 0;
        status = liz6copy(lang, global, base + length, LIZ_WHOLE, bytes_of(source, source_form),
                          source_length, case_mode, &copied);
        if (status == 0 && cursor)
            esv_iter_init(cursor->start, length + copied, cursor, lang, global, cursor->mode);
        return status;
    }
    if (destination_form == LIZ_FORM_W) {
        lizg_state state;
        lizginit(lang, global, &state, destination, LIZ_WHOLE, LIZ_FORM_W, 0);
        while (lizggnc(lang, global, &state, nullptr) == 0) {
        }
        return lizmcpy(lang, global, static_cast<unsigned char *>(destination) + state.consumed,
                       LIZ_WHOLE, LIZ_FORM_W, source, source_length, source_form, case_mode, nullptr);
    }
    if (destination_form != LIZ_FORM_C && destination_form != LIZ_FORM_O)
        return 0;
    uint32_t size = 0;
    status = lizm2(lang, global, source, source_length, source_form, LIZ_FORM_C, &size);
    if (status)
        return status;
    if (!allocator || !allocator->allocate)
        return 3;
    // One byte more than the estimate keeps the block terminated for the append below.
    auto *block = static_cast<char *>(allocator->allocate(size + 1));
    if (!block)
        return 3;
    std::memset(block, 0, size + 1);
    status = lizmcpy(lang, global, block, size, LIZ_FORM_C, source, source_length, source_form,
                     case_mode, nullptr);
    char *target = destination_form == LIZ_FORM_O
                       ? reinterpret_cast<char *>(static_cast<esv_iter *>(destination)->start)
                       : static_cast<char *>(destination);
    esv_str_cat(target, block, lang, global);
    if (allocator->free)
        allocator->free(block);
    return status;
}

void *lizualloc(size_t size)
{
    return caxbmalloc(size);
}

void *lizurealloc(void *block, size_t size)
{
    return std::realloc(block, size ? size : 1);
}

void lizufree(void *block)
{
    caxbmfree(block);
}
}
