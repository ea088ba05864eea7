// The installer's text operations over NUL-terminated 8-bit texts with 16-bit lengths: copies,
// comparisons that fold 'A'-'Z' only, search and replace, wildcards, versions and numbers.
#include "hollvard.h"
#include "hollvard_internal.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

unsigned char fold(char c)
{
    auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u + 32 : u;
}

bool same_byte(char a, char b)
{
    return fold(a) == fold(b);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool starts_with_folded(const char *text, const char *part, size_t part_length)
{
    for (size_t i = 0; i < part_length; ++i) {
        if (!text[i] || !same_byte(text[i], part[i]))
            return false;
    }
    return true;
}

// Ordering of two texts after folding: <0, 0 or >0.
int compare_folded(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        int d = int(fold(*a)) - int(fold(*b));
        if (d || !*a)
            return d;
    }
}

enum class Question { lower, higher, same };

// Compares one pair of digit runs: as numbers, or as decimal fractions 0.d1d2d3...
int compare_runs(const char *a, size_t a_len, const char *b, size_t b_len, bool fractions)
{
    if (fractions) {
        for (size_t i = 0; i < a_len || i < b_len; ++i) {
            char x = i < a_len ? a[i] : '0';
            char y = i < b_len ? b[i] : '0';
            if (x != y)
                return x < y ? -1 : 1;
        }
        return 0;
    }
    // Numbers past the signed 32-bit range all read as its largest value.
    auto value = [](const char *p, size_t n) {
        int64_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            v = v * 10 + (p[i] - '0');
            if (v > INT32_MAX)
                return int64_t(INT32_MAX);
        }
        return v;
    };
    int64_t x = value(a, a_len), y = value(b, b_len);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

// Shared with the file-version test, which reads components as fractions.
int32_t hollvard_compare_versions(const char *first, const char *second, int32_t count, int question,
                                  bool fractions)
{
    const Question q = Question(question);
    const char *a = first ? first : "";
    const char *b = second ? second : "";
    for (int32_t compared = 0;; ++compared) {
        while (*a == ' ')
            ++a;
        while (*b == ' ')
            ++b;
        if (!*a || !*b) {
            if (q == Question::lower)
                return *b != 0;
            if (q == Question::higher)
                return *a != 0;
            return !*a && !*b;
        }
        if (!is_digit(*a)) {
            if (is_digit(*b))
                return q == Question::lower;
            unsigned char x = fold(*a), y = fold(*b);
            if (q == Question::lower)
                return x < y;
            if (q == Question::higher)
                return x > y;
            return x == y;
        }
        if (!is_digit(*b))
            return q == Question::higher;
        if (count >= 0 && compared == count)
            return q == Question::same;
        size_t a_len = 0, b_len = 0;
        while (is_digit(a[a_len]))
            ++a_len;
        while (is_digit(b[b_len]))
            ++b_len;
        int order = compare_runs(a, a_len, b, b_len, fractions);
        if (order != 0) {
            if (q == Question::lower)
                return order < 0;
            if (q == Question::higher)
                return order > 0;
            return 0;
        }
        a += a_len;
        b += b_len;
        if (*a == '.' || *a == ',')
            ++a;
        if (*b == '.' || *b == ',')
            ++b;
    }
}

extern "C" {

uint16_t yvtxln(const char *text)
{
    return text ? uint16_t(std::strlen(text)) : 0;
}

uint16_t yvtxcp(char *target, const char *source, uint16_t limit)
{
    if (!target || !source)
        return 0;
    uint16_t n = 0;
    while (n < limit && source[n]) {
        target[n] = source[n];
        ++n;
    }
    target[n] = '\0';
    return n;
}

uint16_t yvtxct(char *target, const char *source, uint16_t limit)
{
    if (!target || !source)
        return 0;
    return yvtxcp(target + std::strlen(target), source, limit);
}

char *yvtxds(const char *text)
{
    uint16_t length = yvtxln(text);
    auto *copy = static_cast<char *>(yvsdgm(uint32_t(length) + 1));
    if (!copy)
        return nullptr;
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char *yvtxnt(char *buffer, uint16_t position)
{
    buffer[position] = '\0';
    return buffer;
}

int32_t yvtxnl(const char *text)
{
    return text && !*text;
}

int32_t yvtxin(const char *text)
{
    if (!*text)
        return 0;
    for (; *text; ++text) {
        if (!is_digit(*text))
            return 0;
    }
    return 1;
}

int32_t yvtxsm(const char *first, const char *second, uint16_t limit)
{
    if (limit == 0)
        return 1;
    if (!first || !second)
        return first == second;
    for (uint32_t i = 0; limit == 65535 || i < limit; ++i) {
        if (!same_byte(first[i], second[i]))
            return 0;
        if (!first[i])
            return 1;
    }
    return 1;
}

int32_t yvtxle(const char *first, const char *second)
{
    return first && second && compare_folded(first, second) < 0;
}

int32_t yvtxgr(const char *first, const char *second)
{
    return first && second && compare_folded(first, second) > 0;
}

int32_t yvtxcn(const char *text, const char *part)
{
    if (!text || !part)
        return !text && !part;
    size_t n = std::strlen(part);
    for (const char *p = text;; ++p) {
        if (starts_with_folded(p, part, n))
            return 1;
        if (!*p)
            return 0;
    }
}

uint16_t yvtxco(const char *text, const char *part)
{
    if (!text || !part || !*part)
        return 0;
    size_t n = std::strlen(part);
    uint16_t count = 0;
    for (const char *p = text; *p;) {
        if (starts_with_folded(p, part, n)) {
            ++count;
            p += n;
        } else {
            ++p;
        }
    }
    return count;
}

int32_t yvtxma(const char *pattern, const char *text)
{
    // One back-tracking point is enough for '*' and '?': a later star supersedes an earlier one.
    const char *star = nullptr, *resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            while (*pattern == '*')
                ++pattern;
            if (!*pattern)
                return 1;
            star = pattern;
            resume = text;
        } else if (*pattern == '?' || (*pattern && same_byte(*pattern, *text))) {
            ++pattern;
            ++text;
        } else if (star) {
            pattern = star;
            text = ++resume;
        } else {
            return 0;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return !*pattern;
}

uint16_t yvtxno(const char *text, char byte)
{
    uint16_t count = 0;
    for (; *text; ++text)
        count += *text == byte;
    return count;
}

uint16_t yvtxbs(const char *text)
{
    return yvtxno(text, '\\');
}

uint16_t yvtxpn(const char *text, uint16_t n, char byte)
{
    if (n == 0)
        return 0;
    uint16_t seen = 0, i = 0;
    for (; text[i]; ++i) {
        if (text[i] == byte && ++seen == n)
            return i + 1;
    }
    return i;
}

uint16_t yvtxpo(const char *text, uint16_t n)
{
    return yvtxpn(text, n, '\\');
}

void yvtxuc(char *text, uint16_t limit)
{
    for (uint16_t i = 0; i < limit && text[i]; ++i) {
        if (std::islower(static_cast<unsigned char>(text[i])))
            text[i] = char(text[i] - 32);
    }
}

void yvtxlc(char *text, uint16_t limit)
{
    for (uint16_t i = 0; i < limit && text[i]; ++i) {
        if (std::isupper(static_cast<unsigned char>(text[i])))
            text[i] = char(text[i] + 32);
    }
}

uint16_t yvtxrw(char *text)
{
    char *out = text;
    for (const char *p = text; *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            *out++ = *p;
    }
    *out = '\0';
    return uint16_t(out - text);
}

char *yvtxmp(char *text, char from, char to, uint16_t limit)
{
    if (limit == 0)
        return nullptr;
    uint16_t i = 0;
    for (; i < limit && text[i]; ++i) {
        if (text[i] == from)
            text[i] = to;
    }
    return text + i;
}

void yvtxtr(char *text, const char *other)
{
    if (!text || !other)
        return;
    for (size_t i = 0;; ++i) {
        if (!same_byte(text[i], other[i])) {
            text[i] = '\0';
            return;
        }
        if (!text[i])
            return;
    }
}

int32_t yvtxro(const char *source, const char *pattern, const char *replacement, char *output,
               uint16_t output_size)
{
    if (!output || output_size == 0)
        return YVSD_TOO_SMALL;
    output[0] = '\0';
    if (!source || !pattern || !replacement)
        return YVSD_OK;
    const size_t n = std::strlen(pattern), r = std::strlen(replacement);
    size_t used = 0;
    auto put = [&](const char *bytes, size_t count) {
        if (used + count >= output_size)
            return false;
        std::memcpy(output + used, bytes, count);
        used += count;
        return true;
    };
    for (const char *p = source; *p;) {
        bool ok;
        if (n && starts_with_folded(p, pattern, n)) {
            ok = put(replacement, r);
            p += n;
        } else {
            ok = put(p, 1);
            ++p;
        }
        if (!ok) {
            output[0] = '\0';
            return YVSD_TOO_SMALL;
        }
    }
    output[used] = '\0';
    return YVSD_OK;
}

uint32_t yvtxhs(const char *text, uint32_t modulus)
{
    if (!text)
        return 0;
    uint32_t sum = 0;
    for (uint32_t i = 0; text[i]; ++i)
        sum += uint32_t(fold(text[i])) << (i % 32);
    return modulus ? sum % modulus : sum;
}

int32_t yvtxpe(const char *text, int32_t *result)
{
    const char *p = text;
    while (*p == ' ')
        ++p;
    int64_t value = 0;
    for (; is_digit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            return 0;
    }
    while (*p == ' ')
        ++p;
    if (*p)
        return 0;
    *result = int32_t(value);
    return 1;
}

int32_t yvtxp4(const char *text, uint32_t *result)
{
    const char *p = text;
    while (*p == ' ')
        ++p;
    uint64_t value = 0;
    for (; is_digit(*p); ++p) {
        value = value * 10 + uint64_t(*p - '0');
        if (value > UINT32_MAX)
            return 0;
    }
    if (*p == 'K' || *p == 'k' || *p == 'M' || *p == 'm') {
        value *= (*p == 'K' || *p == 'k') ? 1024u : 1048576u;
        if (value > UINT32_MAX)
            return 0;
        ++p;
    }
    while (*p == ' ')
        ++p;
    if (*p)
        return 0;
    *result = uint32_t(value);
    return 1;
}

int32_t yvtxvl(const char *first, const char *second, int32_t count)
{
    return hollvard_compare_versions(first, second, count, int(Question::lower), false);
}

int32_t yvtxvg(const char *first, const char *second, int32_t count)
{
    return hollvard_compare_versions(first, second, count, int(Question::higher), false);
}

int32_t yvtxvs(const char *first, const char *second, int32_t count)
{
    return hollvard_compare_versions(first, second, count, int(Question::same), false);
}

uint16_t yvubd4(uint32_t value)
{
    uint16_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

uint16_t yvubde(int32_t value)
{
    return value < 0 ? 1 : yvubd4(uint32_t(value));
}

uint16_t yvubue(int32_t value, char *buffer)
{
    // A negative value is written as 0, the one number below the range that has a text.
    uint32_t v = value < 0 ? 0 : uint32_t(value);
    uint16_t digits = yvubd4(v);
    buffer[digits] = '\0';
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = char('0' + v % 10);
        v /= 10;
    }
    return digits;
}

uint16_t yvubu4(uint32_t value, char *buffer, int32_t scale, const char *large_unit, const char *small_unit)
{
    const char *unit = nullptr;
    if (scale && value > 16777216u) {
        value /= 1048576u;
        unit = large_unit;
    } else if (scale && value > 16384u) {
        value /= 1024u;
        unit = small_unit;
    }
    uint16_t digits = yvubd4(value);
    buffer[digits] = '\0';
    for (uint32_t v = value, i = digits; i-- > 0; v /= 10)
        buffer[i] = char('0' + v % 10);
    if (unit)
        digits = uint16_t(digits + yvtxcp(buffer + digits, unit, 65535));
    return digits;
}

}  // extern "C"
