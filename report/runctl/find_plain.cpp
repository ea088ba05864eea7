// The plain search of the find and replace dialog for multibyte character sets: the text
// comes in as character codes from a reader, a window of the pattern's length moves over it
// as a ring, and matches do not overlap.
//
// Entry points: find_plain_create, find_plain_set_language, find_plain_destroy,
// find_plain_search.
#include <cwctype>
#include <new>
#include <vector>

#include "esv.h"
#include "runctl.h"

struct find_plain_pattern {
    std::vector<uint32_t> codes;
    find_read_fn read;
    void *reader_data;
    int32_t exact;
    const esv_lang *lang = nullptr;   // the run's language: its case rules compare letters
    const esv_global *global = nullptr;
};

find_plain_pattern *find_plain_create(const uint32_t *pattern, uint32_t length, find_read_fn read, void *reader_data,
                                      int32_t exact)
{
    if (!pattern || length == 0 || !read) return nullptr;
    auto *p = new (std::nothrow) find_plain_pattern;
    if (!p) return nullptr;
    p->codes.assign(pattern, pattern + length);
    p->read = read;
    p->reader_data = reader_data;
    p->exact = exact;
    return p;
}

void find_plain_set_language(find_plain_pattern *pattern, const esv_lang *lang, const esv_global *global)
{
    if (!pattern) return;
    pattern->lang = lang;
    pattern->global = global;
}

void find_plain_destroy(find_plain_pattern *pattern) { delete pattern; }

int32_t find_plain_search(find_plain_pattern *pattern, find_match_fn match, void *data)
{
    if (!pattern || !match) return 0;
    const size_t c = pattern->codes.size();
    std::vector<uint32_t> ring(c);
    auto same = [&](uint32_t a, uint32_t b) {
        if (pattern->exact) return a == b;
        if (pattern->lang) return esv_char_compare_nocase(a, b, pattern->lang, pattern->global) == 0;
        return a == b || std::towlower((wint_t)a) == std::towlower((wint_t)b);
    };
    // Fill the window; a text shorter than the pattern has no match.
    for (size_t i = 0; i < c; ++i) {
        ring[i] = pattern->read(pattern->reader_data);
        if (ring[i] == 0) return 0;
    }
    size_t k = 0;       // ring index of the window's oldest character
    uint32_t s = 0;     // text offset of the window's start
    int32_t matches = 0;
    for (;;) {
        bool hit = true;
        for (size_t i = 0; hit && i < c; ++i) hit = same(ring[(k + i) % c], pattern->codes[i]);
        size_t advance = 1;
        if (hit) {
            ++matches;
            if (match(data, s, (uint32_t)c) != 0) return matches;
            advance = c;
        }
        for (size_t n = 0; n < advance; ++n) {
            uint32_t code = pattern->read(pattern->reader_data);
            if (code == 0) return matches;
            ring[k] = code;
            k = (k + 1) % c;
            ++s;
        }
    }
}
