// String arrays made from delimited texts and multi-texts and joined back, and the set
// operations (union, difference, membership) that the script language's lists rest on.
#include "hollvard.h"
#include "hollvard_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint16_t kItemLimit = 1024;

char *copy_of(const char *text, size_t length)
{
    auto *copy = static_cast<char *>(yvsdgm(uint32_t(length) + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

void discard(char **array, uint16_t made)
{
    for (uint16_t i = 0; i < made; ++i)
        yvsdfm(array[i]);
    yvsdfm(array);
}

bool in_array(char **array, uint16_t count, const char *item, uint16_t limit)
{
    for (uint16_t i = 0; i < count; ++i) {
        if (yvtxsm(array[i], item, limit))
            return true;
    }
    return false;
}

// Hands out copies of the chosen items of a and b; on running out of memory nothing at all.
int32_t gather(uint16_t count_a, uint16_t count_b, char **a, char **b, bool with_b, uint16_t *count,
               char ***array)
{
    *count = 0;
    *array = nullptr;
    size_t room = size_t(count_a) + (with_b ? count_b : 0);
    if (room == 0)
        return 1;
    char **out = hollvard_pointer_array(room);
    if (!out)
        return 0;
    uint16_t n = 0;
    auto add = [&](const char *item) {
        out[n] = yvtxds(item);
        return out[n++] != nullptr;
    };
    bool ok = true;
    for (uint16_t i = 0; ok && i < count_a; ++i) {
        if (with_b || !in_array(b, count_b, a[i], kItemLimit))
            ok = add(a[i]);
    }
    for (uint16_t i = 0; ok && with_b && i < count_b; ++i) {
        if (!in_array(a, count_a, b[i], kItemLimit))
            ok = add(b[i]);
    }
    if (!ok) {
        discard(out, n);
        return 0;
    }
    if (n == 0) {
        yvsdfm(out);
        return 1;
    }
    *count = n;
    *array = out;
    return 1;
}

int32_t change_list(const char *list, const char *item, char **new_list, int32_t *changed, bool add)
{
    *new_list = nullptr;
    *changed = 0;
    uint16_t count = 0, result_count = 0;
    char **items = nullptr, **result = nullptr;
    char *one[1] = {const_cast<char *>(item ? item : "")};
    if (!yvtxsa(list, ',', &count, &items, 0))
        return 0;
    int32_t ok = add ? yvtxau(count, 1, items, one, &result_count, &result)
                     : yvtxad(count, 1, items, one, &result_count, &result);
    if (ok)
        ok = yvtxas(result, result_count, new_list, ',');
    *changed = ok && result_count != count;
    yvtxfsa(items, count);
    yvtxfsa(result, result_count);
    return ok;
}

}  // namespace

char **hollvard_pointer_array(size_t count)
{
    return static_cast<char **>(std::malloc(count ? count * sizeof(char *) : 1));
}

extern "C" {

int32_t yvtxsa(const char *text, char separator, uint16_t *count, char ***array, int32_t skip_empty)
{
    *count = 0;
    *array = nullptr;
    if (!text || !*text)
        return 1;
    size_t items = 1;
    for (const char *p = text; *p; ++p)
        items += *p == separator;
    if (items > 65535)
        return 0;
    char **out = hollvard_pointer_array(items);
    if (!out)
        return 0;
    uint16_t n = 0;
    for (const char *start = text;;) {
        const char *stop = std::strchr(start, separator);
        size_t length = stop ? size_t(stop - start) : std::strlen(start);
        if (length || !skip_empty) {
            out[n] = copy_of(start, length);
            if (!out[n]) {
                discard(out, n);
                return 0;
            }
            ++n;
        }
        if (!stop)
            break;
        start = stop + 1;
    }
    if (n == 0) {
        yvsdfm(out);
        return 1;
    }
    *count = n;
    *array = out;
    return 1;
}

int32_t yvtxnsa(const char *multi, uint16_t *count, char ***array)
{
    *count = 0;
    *array = nullptr;
    size_t items = 0;
    for (const char *p = multi; *p; p += std::strlen(p) + 1)
        ++items;
    if (items == 0)
        return 1;
    if (items > 65535)
        return 0;
    char **out = hollvard_pointer_array(items);
    if (!out)
        return 0;
    uint16_t n = 0;
    for (const char *p = multi; *p; p += std::strlen(p) + 1) {
        out[n] = copy_of(p, std::strlen(p));
        if (!out[n]) {
            discard(out, n);
            return 0;
        }
        ++n;
    }
    *count = n;
    *array = out;
    return 1;
}

int32_t yvtxans(char **array, uint16_t count, char **multi, uint16_t *size)
{
    *multi = nullptr;
    *size = 0;
    size_t total = 1;
    for (uint16_t i = 0; i < count; ++i)
        total += std::strlen(array[i]) + 1;
    // The size handed back is 16 bits wide.
    if (total > 65535)
        return 0;
    auto *out = static_cast<char *>(yvsdgm(uint32_t(total)));
    if (!out)
        return 0;
    char *p = out;
    for (uint16_t i = 0; i < count; ++i) {
        size_t n = std::strlen(array[i]);
        std::memcpy(p, array[i], n + 1);
        p += n + 1;
    }
    *p = '\0';
    *multi = out;
    *size = uint16_t(total);
    return 1;
}

int32_t yvtxas(char **array, uint16_t count, char **text, char separator)
{
    *text = nullptr;
    size_t total = count ? 0 : 1;
    for (uint16_t i = 0; i < count; ++i)
        total += std::min<size_t>(std::strlen(array[i]), kItemLimit) + 1;
    if (total > 65535)
        return 0;
    auto *out = static_cast<char *>(yvsdgm(uint32_t(total)));
    if (!out)
        return 0;
    out[0] = '\0';
    for (uint16_t i = 0; i < count; ++i) {
        if (i) {
            char sep[2] = {separator, '\0'};
            yvtxct(out, sep, 1);
        }
        yvtxct(out, array[i], kItemLimit);
    }
    *text = out;
    return 1;
}

int32_t yvtxau(uint16_t count_a, uint16_t count_b, char **array_a, char **array_b, uint16_t *count,
               char ***array)
{
    return gather(count_a, count_b, array_a, array_b, true, count, array);
}

int32_t yvtxad(uint16_t count_a, uint16_t count_b, char **array_a, char **array_b, uint16_t *count,
               char ***array)
{
    return gather(count_a, count_b, array_a, array_b, false, count, array);
}

int32_t yvtxse(const char *list_a, const char *list_b)
{
    uint16_t count_a = 0, count_b = 0;
    char **a = nullptr, **b = nullptr;
    int32_t same = yvtxsa(list_a, ',', &count_a, &a, 0) && yvtxsa(list_b, ',', &count_b, &b, 0) &&
                   count_a == count_b;
    for (uint16_t i = 0; same && i < count_a; ++i)
        same = in_array(b, count_b, a[i], kItemLimit);
    yvtxfsa(a, count_a);
    yvtxfsa(b, count_b);
    return same;
}

int32_t yvtxla(const char *list, const char *item, char **new_list, int32_t *changed)
{
    return change_list(list, item, new_list, changed, true);
}

int32_t yvtxlr(const char *list, const char *item, char **new_list, int32_t *changed)
{
    return change_list(list, item, new_list, changed, false);
}

void yvtxfsa(char **array, int32_t count)
{
    if (!array || count <= 0)
        return;
    for (int32_t i = 0; i < count; ++i)
        yvsdfm(array[i]);
    yvsdfm(array);
}

int32_t yvtxima(char **array, uint16_t count, const char *text)
{
    return in_array(array, count, text, 65535);
}

int32_t yvtximsa(const char *delimited, const char *text, char separator)
{
    uint16_t count = 0;
    char **items = nullptr;
    yvtxsa(delimited, separator, &count, &items, 1);
    int32_t found = yvtxima(items, count, text);
    yvtxfsa(items, count);
    return found;
}

int32_t yvtxsai(char **array, uint16_t count, const char *text)
{
    for (uint16_t i = 0; i < count; ++i) {
        if (yvtxsm(array[i], text, 65535))
            return i;
    }
    return -1;
}

}  // extern "C"
