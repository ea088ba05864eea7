// Keys of the data cache: copies and release, packed level keys inside index nodes, the
// ordering comparison that places a key in an index, and the break comparisons that tell
// at which level two sets of key values first differ.
#include "datacache/cadc_internal.h"
#include "drl.h"

using namespace cadc;

namespace {

const unsigned char *value_bytes(const cadcbva &b)
{
    return b.val;
}

// Number values of length 0 are in length-prefixed form: the first byte is the length.
void number_view(const unsigned char *v, uint32_t len, const unsigned char **p, uint32_t *n)
{
    if (len == 0 && v) {
        *n = v[0];
        *p = v + 1;
    } else {
        *n = len;
        *p = v;
    }
}

int by_length(uint32_t a, uint32_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

int compare_values(cadc_file *cache, uint16_t type, const unsigned char *a, uint32_t la,
                   const unsigned char *b, uint32_t lb)
{
    ca_context *c = cache->context;
    switch (type) {
    case CADC_INTEGER: {
        auto x = static_cast<int32_t>(la >= 4 ? get32(a) : 0);
        auto y = static_cast<int32_t>(lb >= 4 ? get32(b) : 0);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case CADC_CHAR:
    case CADC_STRING: {
        int r = esv_bytes_compare(a, b, la < lb ? la : lb, c->langp, &c->global);
        return r != 0 ? (r < 0 ? -1 : 1) : by_length(la, lb);
    }
    case CADC_NUMBER: {
        const unsigned char *pa, *pb;
        uint32_t na, nb;
        number_view(a, la, &pa, &na);
        number_view(b, lb, &pb, &nb);
        int r = drl_bytes_compare(pa, na < nb ? na : nb, pb, na < nb ? na : nb);
        return r != 0 ? (r < 0 ? -1 : 1) : by_length(la, lb);
    }
    case 11:
    case CADC_DATE: {
        int r = std::memcmp(a, b, la < lb ? la : lb);
        return r != 0 ? (r < 0 ? -1 : 1) : by_length(la, lb);
    }
    default:
        return by_length(la, lb);
    }
}

// Break comparison of two present values: 0 when equal.
bool values_differ(cadc_file *cache, uint16_t type, const unsigned char *a, uint32_t la, const unsigned char *b,
                   uint32_t lb)
{
    if (type == CADC_NUMBER) {
        const unsigned char *pa, *pb;
        uint32_t na, nb;
        number_view(a, la, &pa, &na);
        number_view(b, lb, &pb, &nb);
        return drl_bytes_compare(pa, na, pb, nb) != 0;
    }
    if (la != lb)
        return true;
    if (type == CADC_CHAR || type == CADC_STRING) {
        ca_context *c = cache->context;
        return esv_bytes_compare(a, b, la, c->langp, &c->global) != 0;
    }
    return std::memcmp(a, b, la) != 0;
}

uint32_t copy_key(cadc_file *cache, const cadckey *key, cadckey *target)
{
    target->numbva = key->numbva;
    target->numlevsize = key->numlevsize;
    if (key->levsize && target->levsize)
        std::memcpy(target->levsize, key->levsize, sizeof(uint16_t) * key->numlevsize);
    for (uint16_t i = 0; i < key->numbva; ++i) {
        const cadcbva &s = key->bva[i];
        cadcbva &t = target->bva[i];
        if (!s.column || (!s.val && s.len) || !t.val)
            return fail(cache, CADC_ERR_NO_COLUMN);
        t.order = s.order;
        t.zqntyp = s.zqntyp;
        t.level = s.level;
        t.column = s.column;
        t.len = s.len;
        t.valnul = s.valnul;
        t.set = s.set;
        t.wildcard = s.wildcard;
        t.caller_word = s.caller_word;
        if (s.len)
            std::memcpy(t.val, s.val, s.len);
    }
    return 0;
}

}  // namespace

uint32_t cadcfrbv(ca_context *, ca_context *context, cadcbva *columns, uint16_t count)
{
    if (!columns)
        return 0;
    for (uint16_t i = 0; i < count; ++i)
        context->free(context, columns[i].val);
    context->free(context, columns);
    return 0;
}

uint32_t cadcfrky(cadc_file *cache, cadckey *key, uint32_t release_key)
{
    if (!key)
        return 0;
    ca_context *c = cache->context;
    c->free(c, key->levsize);
    key->levsize = nullptr;
    cadcfrbv(cache->owner, c, key->bva, key->numbva);
    key->bva = nullptr;
    if (release_key == 1)
        c->free(c, key);
    return 0;
}

// Makes a new key shaped like the given one (value buffers of each column's max length + 1).
static uint32_t new_key_like(cadc_file *cache, const cadckey *key, cadckey **out)
{
    auto *k = static_cast<cadckey *>(allocate(cache, sizeof(cadckey)));
    if (!k)
        return fail(cache, CADC_ERR_MEMORY);
    k->numbva = key->numbva;
    k->numlevsize = key->numlevsize;
    k->bva = static_cast<cadcbva *>(allocate(cache, sizeof(cadcbva) * (key->numbva ? key->numbva : 1)));
    k->levsize = static_cast<uint16_t *>(allocate(cache, sizeof(uint16_t) * (key->numlevsize ? key->numlevsize : 1)));
    if (!k->bva || !k->levsize) {
        cadcfrky(cache, k, 1);
        return fail(cache, CADC_ERR_MEMORY);
    }
    for (uint16_t i = 0; i < key->numbva; ++i) {
        const cadc_column *col = key->bva[i].column;
        if (!col) {
            cadcfrky(cache, k, 1);
            return fail(cache, CADC_ERR_NO_COLUMN);
        }
        k->bva[i].val = static_cast<unsigned char *>(allocate(cache, size_t(col->max_length) + 1));
        if (!k->bva[i].val) {
            cadcfrky(cache, k, 1);
            return fail(cache, CADC_ERR_MEMORY);
        }
    }
    *out = k;
    return 0;
}

uint32_t cadckcop(cadc_file *cache, const cadckey *key, cadckey **target, uint32_t reuse)
{
    if (reuse == 0) {
        cadckey *k = nullptr;
        uint32_t rc = new_key_like(cache, key, &k);
        if (rc)
            return rc;
        rc = copy_key(cache, key, k);
        if (rc) {
            cadcfrky(cache, k, 1);
            return rc;
        }
        *target = k;
        return 0;
    }
    return copy_key(cache, key, *target);
}

uint32_t cadckncpy(cadc_file *cache, const cadckey *key, cadckey **out)
{
    if (!key) {
        *out = nullptr;
        return 0;
    }
    return cadckcop(cache, key, out, 0);
}

uint32_t cadckpsflk(const cadckey *key, uint16_t level, uint32_t *size)
{
    uint32_t sum = 0;
    for (uint16_t i = 0; i < key->numbva; ++i)
        if (key->bva[i].level == level)
            sum += 8 + (key->bva[i].valnul == -1 ? 0 : key->bva[i].len);
    *size = (sum + 3) & ~3u;
    return 0;
}

uint32_t cadckcflkval(cadc_file *cache, const cadckey *key, uint16_t level, unsigned char *destination)
{
    uint16_t first = first_of_level(key, level), n = columns_of_level(key, level);
    unsigned char *value = destination + 8 * n;
    for (uint16_t i = 0; i < n; ++i) {
        const cadcbva &b = key->bva[first + i];
        unsigned char *item = destination + 8 * i;
        uint32_t len = b.valnul == -1 ? 0 : b.len;
        put32(item, len);
        put16(item + 4, b.zqntyp);
        item[6] = static_cast<unsigned char>(b.valnul);
        if (b.valnul == 0 && len) {
            if (!b.val)
                return fail(cache, CADC_ERR_NO_COLUMN);
            std::memcpy(value, value_bytes(b), len);
            value += len;
        }
    }
    return 0;
}

uint32_t cadckszflk(const unsigned char *packed, uint16_t count, uint32_t *size)
{
    uint32_t sum = 0;
    for (uint16_t i = 0; i < count; ++i)
        sum += 8 + get32(packed + 8 * i);
    *size = (sum + 3) & ~3u;
    return 0;
}

uint32_t cadckcvp(const unsigned char *packed, uint16_t column, uint16_t count, const unsigned char **out)
{
    uint32_t offset = 8u * count;
    for (uint16_t i = 0; i < column; ++i)
        offset += get32(packed + 8 * i);
    *out = packed + offset;
    return 0;
}

uint32_t cadckgt(cadc_file *cache, const unsigned char *node, uint16_t e, cadcbva *columns, uint32_t *size)
{
    uint16_t n = get16(node + N_COLUMNS);
    const unsigned char *packed = entry_key(node, e);
    const unsigned char *value = packed + 8 * n;
    for (uint16_t i = 0; i < n; ++i) {
        const unsigned char *item = packed + 8 * i;
        cadcbva &b = columns[i];
        uint32_t len = get32(item);
        b.set = 1;
        b.len = len;
        b.zqntyp = get16(item + 4);
        b.valnul = static_cast<int8_t>(item[6]);
        if (len) {
            if (!b.val)
                return fail(cache, CADC_ERR_NO_COLUMN);
            std::memcpy(b.val, value, len);
        }
        value += len;
    }
    if (size)
        cadckszflk(packed, n, size);
    return 0;
}

uint32_t cadckcl(cadc_file *, const unsigned char *node, cadcbva *columns)
{
    uint16_t n = get16(node + N_COLUMNS);
    for (uint16_t i = 0; i < n; ++i)
        columns[i].set = 0;
    return 0;
}

uint32_t cadckgls(const cadckey *key, uint16_t level, uint32_t *set)
{
    uint16_t i = first_of_level(key, level);
    *set = i < key->numbva ? key->bva[i].set : 0;
    return 0;
}

uint32_t cadckcmp(cadc_file *cache, const cadckey *key, uint16_t level, uint16_t count, const unsigned char *packed,
                  int16_t *result)
{
    uint16_t first = first_of_level(key, level);
    const unsigned char *value = packed + 8 * count;
    *result = 0;
    for (uint16_t i = 0; i < count && first + i < key->numbva; ++i) {
        const cadcbva &b = key->bva[first + i];
        const unsigned char *item = packed + 8 * i;
        uint32_t stored_len = get32(item);
        auto stored_null = static_cast<int8_t>(item[6]);
        const unsigned char *stored = value;
        value += stored_len;
        if (b.wildcard == 1)
            continue;
        bool key_null = b.valnul == -1;
        int r;
        if (key_null && stored_null == -1)
            continue;
        if (key_null)
            r = 1;
        else if (stored_null == -1)
            r = -1;
        else {
            if (!b.val && b.len)
                return fail(cache, CADC_ERR_NO_COLUMN);
            r = compare_values(cache, b.zqntyp, b.val, b.len, stored, stored_len);
        }
        if (r != 0) {
            *result = static_cast<int16_t>(b.order == CADC_ASCENDING ? r : -r);
            return 0;
        }
    }
    return 0;
}

uint32_t cadckcbva(cadc_file *cache, const cadc_index *index, const cadckey *a, const cadckey *b, uint16_t from,
                   uint16_t to, uint32_t *changed, uint16_t *level)
{
    *changed = 0;
    if (to < from || from >= index->level_count)
        return 0;
    bool a_empty = !a || a->numbva == 0, b_empty = !b || b->numbva == 0;
    if (a_empty || b_empty) {
        if (a_empty != b_empty) {
            *changed = 1;
            *level = from;
        }
        return 0;
    }
    for (uint16_t i = first_of_level(a, from); i < a->numbva && a->bva[i].level <= to; ++i) {
        const cadcbva &x = a->bva[i], &y = b->bva[i];
        bool xn = x.valnul == -1, yn = y.valnul == -1;
        if (xn && yn)
            continue;
        bool differ = xn != yn;
        if (!differ) {
            if ((!x.val && x.len) || (!y.val && y.len))
                return fail(cache, CADC_ERR_MISSING);
            differ = values_differ(cache, x.zqntyp, x.val, x.len, y.val, y.len);
        }
        if (differ) {
            *changed = 1;
            *level = x.level;
            return 0;
        }
    }
    return 0;
}

uint32_t cadcbcbvcl(cadc_file *cache, const cadc_index *index, const cadckey *key, uint16_t from, uint16_t to,
                    uint32_t *changed, uint16_t *level)
{
    *changed = 0;
    if (!(from < index->level_count && from >= index->first_link_slot && from <= to && key && key->numbva))
        return 0;
    for (uint16_t i = first_of_level(key, from); i < key->numbva && key->bva[i].level <= to; ++i) {
        const cadcbva &x = key->bva[i];
        const cadc_column *col = x.column;
        if (!col)
            return fail(cache, CADC_ERR_MISSING);
        bool xn = x.valnul == -1, yn = col->indicator == -1;
        if (xn && yn)
            continue;
        bool differ = xn != yn;
        if (!differ) {
            const auto *v = static_cast<const unsigned char *>(col->value);
            if ((!x.val && x.len) || (!v && col->value_length))
                return fail(cache, CADC_ERR_MISSING);
            differ = values_differ(cache, x.zqntyp, x.val, x.len, v, col->value_length);
        }
        if (differ) {
            *changed = 1;
            *level = x.level;
            return 0;
        }
    }
    return 0;
}

uint32_t cadcbbv2bv(cadc_file *cache, const cadc_index *index, const cadckey *source, cadckey *target,
                    uint16_t from, uint16_t to)
{
    if (!(index->first_link_slot <= from && from <= to && to < index->level_count && source && target &&
          source->numbva && target->numbva))
        return 0;
    for (uint16_t i = first_of_level(source, from); i < source->numbva && source->bva[i].level <= to; ++i) {
        const cadcbva &s = source->bva[i];
        cadcbva &t = target->bva[i];
        t.valnul = s.valnul;
        t.len = s.len;
        if (s.len) {
            if (!s.val || !t.val)
                return fail(cache, CADC_ERR_MISSING);
            std::memcpy(t.val, s.val, s.len);
        }
    }
    return 0;
}
