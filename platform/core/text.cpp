// Text and byte-string comparisons of the core-library stand-in. Case folding is ASCII
// only: the callers compare names (fonts, tables, keywords) that are plain ASCII.
#include "core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Compares text and byte strings, copies into bounded buffers, converts integers and sorts, all
// behind C linkage. The two case-insensitive compares share one loop over folded bytes, while the
// rest rely mainly on the C library. Writers of whole texts end them with a terminator and return
// the length without it; the append, padding and digit-field helpers write none, so their callers
// must keep track of the length.
int fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Yields -1, 0 or 1 from the first folded difference, and 0 when count runs out first. A shorter
// string sorts first because its terminator is compared too: for "abc" and "abcd" the fourth step
// sets 0 against 'd' and gives -1.
int compare_folded(const char *a, const char *b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const int x = fold(static_cast<unsigned char>(a[i]));
        const int y = fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
        // Here x equals y, so both strings end together; going on would read past their
        // terminators.
        if (x == 0)
            return 0;
    }
    return 0;
}

} // namespace

extern "C" int core_text_compare_nocase(const char *a, const char *b)
{
    // The largest size_t stands for no limit, so both strings must be terminated.
    return compare_folded(a, b, static_cast<size_t>(-1));
}

extern "C" int core_text_compare_nocase_n(const char *a, const char *b, size_t count)
{
    return compare_folded(a, b, count);
}

extern "C" int core_bytes_compare(const void *a, size_t a_length, const void *b, size_t b_length)
{
    const size_t n = a_length < b_length ? a_length : b_length;
    // Skipping memcmp for a zero length lets an empty string come with a null pointer.
    const int c = n ? std::memcmp(a, b, n) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (a_length == b_length)
        return 0;
    return a_length < b_length ? -1 : 1;
}

extern "C" int core_text_compare(const char *a, const char *b)
{
    // Only the sign of this result has meaning; unlike the other compares it is not reduced to -1
    // or 1.
    return std::strcmp(a, b);
}

extern "C" void core_copy_bytes(void *destination, const void *source, size_t count)
{
    // memmove allows the two ranges to overlap, and a zero count leaves the pointers unused.
    if (count)
        std::memmove(destination, source, count);
}

extern "C" size_t core_os_error_text(uint32_t, uint32_t os_error, uint32_t additional, char *buffer,
                                     size_t capacity)
{
    if (capacity == 0)
        return 0;
    // strerror_r's GNU form may hand back a static text instead of filling the buffer.
    char scratch[256];
    // The text must be read through the returned pointer, since scratch may stay unfilled.
    const char *text = strerror_r(static_cast<int>(os_error), scratch, sizeof scratch);
    int n = additional ? std::snprintf(buffer, capacity, "Operating system error %u: %s (additional information: %u)",
                                       os_error, text, additional)
                       : std::snprintf(buffer, capacity, "Operating system error %u: %s", os_error, text);
    if (n < 0)
        n = 0;
    // snprintf reports the length the full text would have had, so a cut text is reported as
    // capacity - 1, the characters really stored.
    return static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}

extern "C" size_t core_copy_text(char *destination, size_t capacity, const char *source)
{
    if (capacity == 0)
        return 0;
    size_t n = std::strlen(source);
    if (n >= capacity)
        n = capacity - 1;
    std::memcpy(destination, source, n);
    destination[n] = 0;
    return n;
}

extern "C" size_t core_append_bounded(char **cursor, const char *end, const char *text, size_t length)
{
    // A cursor at or past the end gives no room; without the test a negative distance would become
    // a huge size_t.
    const size_t room = *cursor < end ? static_cast<size_t>(end - *cursor) : 0;
    const size_t n = length < room ? length : room;
    std::memcpy(*cursor, text, n);
    *cursor += n;
    return n;
}

extern "C" void core_copy_padded(char *destination, size_t width, const char *text, size_t length,
                                 char fill)
{
    const size_t n = length < width ? length : width;
    std::memcpy(destination, text, n);
    std::memset(destination + n, fill, width - n);
}

extern "C" void core_digits_right_aligned(char *destination, size_t width, int64_t value, char fill)
{
    // The longest 64-bit value, "-9223372036854775808", takes 20 characters and a terminator.
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    if (static_cast<size_t>(n) > width) {
        std::memset(destination, '#', width);
        return;
    }
    const size_t pad = width - static_cast<size_t>(n);
    std::memset(destination, fill, pad);
    std::memcpy(destination + pad, digits, static_cast<size_t>(n));
    // With a fill of zeros the sign goes first: -0042, not 00-42.
    if (value < 0 && fill == '0' && pad > 0) {
        // For -42 in five places pad is 2 and the field holds "00-42"; the sign moves to index 0
        // and its old place at index 2 becomes '0', giving "-0042". With no padding the sign is
        // already first, and the second store would erase it.
        destination[0] = '-';
        destination[pad] = '0';
    }
}

extern "C" int core_int_to_text(int32_t value, char *buffer, size_t capacity)
{
    const int n = std::snprintf(buffer, capacity, "%d", value);
    return n < 0 ? 0 : (static_cast<size_t>(n) < capacity ? n : static_cast<int>(capacity) - 1);
}

// Returns 0 and sets value and consumed, or returns 1 with consumed at 0 and value untouched.
// Parsing is bounded by length, so the text needs no terminator; only spaces are skipped in front,
// and whatever follows the digits is left to the caller.
extern "C" int core_text_to_int(const char *text, size_t length, int32_t *value, size_t *consumed)
{
    size_t i = 0;
    while (i < length && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t v = 0;
    size_t digits = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i++] - '0');
        // One more than INT32_MAX passes here because it is the magnitude of INT32_MIN; the sign
        // is judged after the loop. Testing at every digit also keeps v from overflowing 64 bits
        // on long input.
        if (v > int64_t{INT32_MAX} + 1)
            return *consumed = 0, 1;
        ++digits;
    }
    if (!digits || (!negative && v > INT32_MAX)) {
        *consumed = 0;
        return 1;
    }
    *value = static_cast<int32_t>(negative ? -v : v);
    *consumed = i;
    return 0;
}

namespace {

// Packs the caller's comparison and its context into the single pointer that qsort_r hands on. It
// lives on core_sort's stack, which suffices because the sort finishes before that function
// returns.
struct SortContext {
    int (*compare)(void *, const void *, const void *);
    void *context;
};

// qsort_r passes its argument last while the caller's comparison expects the context first, so
// this reorders them.
int sort_thunk(const void *a, const void *b, void *arg)
{
    const SortContext *s = static_cast<const SortContext *>(arg);
    return s->compare(s->context, a, b);
}

} // namespace

extern "C" void core_sort(void *base, size_t count, size_t size,
                          int (*compare)(void *context, const void *a, const void *b), void *context)
{
    if (count < 2)
        return;
    SortContext s{compare, context};
    // Elements that compare equal may end up in any order; a caller needing a fixed one must break
    // ties in compare.
    qsort_r(base, count, size, sort_thunk, &s);
}
