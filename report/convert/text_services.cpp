// The text services of the converter over the language support (esv): copies, appends,
// comparisons and case conversion in the run's character set, and the character stepping
// and classes the scanners of names and lexical references use. Multi-byte characters are
// always stepped over whole.
#include <cstring>

#include "converter.h"
#include "esv.h"

namespace {

const esv_lang *lang_of(run_context *rc) { return rc->ca->langp; }
const esv_global *global_of(run_context *rc) { return &rc->ca->global; }

// A cursor on the character at `text`.
esv_iter cursor(run_context *rc, const char *text)
{
    esv_iter it;
    esv_iter_init(text, static_cast<uint32_t>(std::strlen(text)), &it, lang_of(rc), global_of(rc), 0);
    return it;
}

} // namespace

void conv_text_copy(run_context *rc, char *destination, const char *source)
{
    esv_str_copy(destination, source, lang_of(rc), global_of(rc));
}

void conv_text_append(run_context *rc, char *destination, const char *source)
{
    esv_str_cat(destination, source, lang_of(rc), global_of(rc));
}

int32_t conv_text_compare(run_context *rc, const char *a, const char *b)
{
    const size_t n = std::strlen(a);
    if (n != std::strlen(b))
        return n < std::strlen(b) ? -1 : 1;
    return esv_bytes_compare(a, b, n, lang_of(rc), global_of(rc));
}

void conv_text_upper_copy(run_context *rc, char *destination, const char *source)
{
    const size_t n = std::strlen(source);
    esv_bytes_upper(destination, source, n, lang_of(rc), global_of(rc));
    destination[n] = '\0';
}

int32_t conv_text_scan_number(run_context *rc, const char *text, int32_t *value)
{
    int64_t number = 0;
    const char *p = text;
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    const char *digits = p;
    while (*p && conv_char_is_digit(rc, p)) {
        number = number * 10 + (*p - '0');
        if (number > INT32_MAX)
            return 0;
        ++p;
    }
    if (p == digits)
        return 0;
    *value = static_cast<int32_t>(negative ? -number : number);
    return 1;
}

size_t conv_char_length(run_context *rc, const char *text)
{
    if (!*text)
        return 1;
    esv_iter it = cursor(rc, text);
    return esv_iter_next(&it, global_of(rc));
}

int32_t conv_char_is_letter(run_context *rc, const char *text)
{
    esv_iter it = cursor(rc, text);
    return *text && esv_iter_is_alpha(&it, global_of(rc)) ? 1 : 0;
}

int32_t conv_char_is_digit(run_context *rc, const char *text)
{
    esv_iter it = cursor(rc, text);
    return *text && esv_iter_is_digit(&it, global_of(rc)) ? 1 : 0;
}

int32_t conv_char_is_blank(run_context *rc, const char *text)
{
    esv_iter it = cursor(rc, text);
    return *text && esv_iter_is_space(&it, global_of(rc)) ? 1 : 0;
}
