// Text and byte-string comparisons of the core-library stand-in. Case folding is ASCII
// only: the callers compare names (fonts, tables, keywords) that are plain ASCII.
#include "core.h"

#include <cstring>

namespace {

int fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int compare_folded(const char *a, const char *b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const int x = fold(static_cast<unsigned char>(a[i]));
        const int y = fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
    return 0;
}

} // namespace

extern "C" int core_text_compare_nocase(const char *a, const char *b)
{
    return compare_folded(a, b, static_cast<size_t>(-1));
}

extern "C" int core_text_compare_nocase_n(const char *a, const char *b, size_t count)
{
    return compare_folded(a, b, count);
}

extern "C" int core_bytes_compare(const void *a, size_t a_length, const void *b, size_t b_length)
{
    const size_t n = a_length < b_length ? a_length : b_length;
    const int c = n ? std::memcmp(a, b, n) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (a_length == b_length)
        return 0;
    return a_length < b_length ? -1 : 1;
}
