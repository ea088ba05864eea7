// Small services of a run that carry decisions of their own: the run hash table and the
// engine class table, trimming, the canonical decimal text of a number, the parser that
// turns a decimal text into a scaled integer with rounding, the split of a connect string
// through the common area's command-line parser, and the argument vector of a service run
// (svc_append_arg, svc_join_args), which the graphics display builds below run control.
//
// util_parse_number_text refuses a value that does not fit a signed 32-bit integer (500)
// instead of letting it wrap: a wrapped copies count or page number would be silently wrong.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "ca_alloc_filled.h"
#include "ca_cmdline.h"
#include "esv.h"
#include "run_context.h"
#include "k25_messages.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_prime(uint32_t n)
{
    if (n < 2)
        return false;
    for (uint32_t d = 2; static_cast<uint64_t>(d) * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

} // namespace

uint32_t util_hash_table_create(run_context *rc, uint16_t memory_kind, uint32_t size, run_hash_table **out)
{
    uint64_t want = 2ull * size + 1;
    if (want > 0xFFFFFFF0ull)
        return CAXNM_ERR_ALLOC;
    uint32_t buckets = static_cast<uint32_t>(want) | 1u;
    while (!is_prime(buckets))
        buckets += 2;
    ca_context *ca = rc->ca;
    auto *table = static_cast<run_hash_table *>(ca->allocate(ca, sizeof(run_hash_table)));
    auto *rows = table ? static_cast<run_hash_bucket *>(ca->allocate(ca, sizeof(run_hash_bucket) * buckets)) : nullptr;
    if (!table || !rows) {
        if (table)
            ca->free(ca, table);
        caxerclear(ca);
        return CAXNM_ERR_ALLOC;
    }
    std::memset(rows, 0, sizeof(run_hash_bucket) * buckets);
    table->bucket_count = buckets;
    table->item_count = 0;
    table->highest = buckets - 1;
    table->memory_kind = memory_kind;
    table->buckets = rows;
    *out = table;
    return 0;
}

uint32_t util_free_node_table(run_context *rc, run_hash_table *table)
{
    if (!table)
        return 0;
    ca_context *ca = rc->ca;
    for (uint32_t i = 0; i < table->bucket_count; ++i) {
        run_hash_bucket &b = table->buckets[i];
        if (b.first)
            ca->free(ca, reinterpret_cast<void *>(b.first));
        // Overflow items link through their second word.
        for (uintptr_t item = b.overflow; item;) {
            uintptr_t next = reinterpret_cast<uintptr_t *>(item)[1];
            ca->free(ca, reinterpret_cast<void *>(item));
            item = next;
        }
    }
    ca->free(ca, table->buckets);
    ca->free(ca, table);
    return 0;
}

uint32_t util_engine_class_table_create(run_context *rc, run_class_table **out)
{
    static const run_class_entry classes[15] = {
        {0, -1, 0},   {20, 1, 0},   {24, 2, 1},   {40, 3, 1},   {44, 4, 3},
        {172, 5, 3},  {64, 6, 3},   {248, 7, 3},  {136, 8, 3},  {312, 9, 7},
        {216, 10, 5}, {248, 7, 3},  {172, 5, 3},  {140, 13, 8}, {68, 14, 6},
    };
    auto *table = static_cast<run_class_table *>(rc->ca->allocate(rc->ca, sizeof(run_class_table)));
    if (!table) {
        caxerclear(rc->ca);
        return CAXNM_ERR_ALLOC;
    }
    std::memcpy(table->classes, classes, sizeof classes);
    *out = table;
    return 0;
}

void util_engine_class_table_free(run_context *rc, run_class_table *table)
{
    if (table)
        rc->ca->free(rc->ca, table);
}

int32_t util_trim_blanks(run_context *, char *text)
{
    if (!text)
        return 0;
    size_t n = std::strlen(text);
    size_t b = 0;
    while (b < n && is_blank(text[b]))
        ++b;
    size_t e = n;
    while (e > b && is_blank(text[e - 1]))
        --e;
    std::memmove(text, text + b, e - b);
    text[e - b] = '\0';
    return e > b;
}

void util_strip_number_zeros(char *text)
{
    size_t n = std::strlen(text);
    size_t lead = 0;
    while (lead + 1 < n && text[lead] == '0')
        ++lead;
    std::memmove(text, text + lead, n - lead + 1);
    n -= lead;
    if (std::strchr(text, '.')) {
        while (n > 0 && text[n - 1] == '0')
            text[--n] = '\0';
        if (n > 0 && text[n - 1] == '.')
            text[--n] = '\0';
    }
}

char *util_format_fixed_decimal(char *buffer, uint32_t value, int32_t decimals)
{
    std::string text(static_cast<size_t>(decimals > 0 ? decimals : 0), '0');
    char digits[16];
    std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(value));
    text += digits;
    if (decimals > 0)
        text.insert(text.size() - static_cast<size_t>(decimals), ".");
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    util_strip_number_zeros(buffer);
    if (!*buffer)
        std::strcpy(buffer, "0");
    return buffer;
}

int32_t util_parse_number_text(run_context *rc, char *text, int32_t *value, int32_t decimals)
{
    if (!text)
        return UTIL_NOT_NUMBER;
    util_trim_blanks(rc, text);
    util_strip_number_zeros(text);
    std::string digits;
    int32_t before = -1;
    bool after = false;
    if (!*text) {
        digits = "0";
        before = 1;
    }
    for (const char *p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (digits.size() < 46)
                digits += *p;
            if (before >= 0)
                after = true;
        } else if (*p == '.' && before < 0) {
            before = static_cast<int32_t>(digits.size());
        } else {
            return UTIL_NOT_NUMBER;
        }
    }
    if (before < 0)
        before = static_cast<int32_t>(digits.size());
    if (after && decimals == 0)
        return UTIL_NO_DECIMALS;
    const int32_t n = decimals > 0 ? decimals : 0;
    int32_t kept = before + n;
    if (kept > 40 || (kept == 40 && !digits.empty() && digits[0] > '2'))
        return UTIL_TOO_LONG;
    std::string keep = digits.substr(0, static_cast<size_t>(kept));
    keep.resize(static_cast<size_t>(kept), '0');
    if (static_cast<int32_t>(digits.size()) > kept && digits[static_cast<size_t>(kept)] >= '5') {
        int32_t i = kept - 1;
        for (; i >= 0; --i) {
            if (keep[static_cast<size_t>(i)] == '9') {
                keep[static_cast<size_t>(i)] = '0';
                continue;
            }
            ++keep[static_cast<size_t>(i)];
            break;
        }
        if (i < 0) {
            keep = "1" + std::string(static_cast<size_t>(kept), '0');
            ++before;
        }
    }
    std::string rewritten = keep.substr(0, static_cast<size_t>(before));
    if (n > 0)
        rewritten += "." + keep.substr(static_cast<size_t>(before));
    // The caller's text is only known to hold what it held: the padded form is stripped
    // before it goes back, and a form longer than the text (an empty text's "0") is not
    // written at all.
    std::vector<char> form(rewritten.begin(), rewritten.end());
    form.push_back('\0');
    util_strip_number_zeros(form.data());
    const std::string stripped = form[0] ? form.data() : "0";
    if (stripped.size() <= std::strlen(text))
        std::strcpy(text, stripped.c_str());
    // The scaled value must fit 32 bits; a larger one is refused, never wrapped.
    int64_t v = 0;
    for (char c : keep) {
        v = v * 10 + (c - '0');
        if (v > INT32_MAX)
            return UTIL_TOO_LONG;
    }
    *value = static_cast<int32_t>(v);
    return 0;
}

uint32_t util_split_connect_string(run_context *rc, const char *connect, ca_list **values)
{
    *values = nullptr;
    if (!connect || !*connect)
        return 0;
    ca_context *ca = rc->ca;
    std::string key = msg_text(rc, K25_USERID);
    std::string line = key + "=(" + connect + ")";
    ca_option option{};
    option.minimum = 0;
    option.maximum = 0;
    option.name = key.data();
    option.flags = CACL_MANY | CACL_NOCASE;
    ca_option *descriptor = &option;
    ca_list *descriptors = calpcreate(ca, 1, reinterpret_cast<const uintptr_t *>(&descriptor));
    if (!descriptors)
        return CAXNM_ERR_ALLOC;
    bool level = caxersavestack(ca) == 0;
    ca_parse_error *error = caclps(ca, line.c_str(), descriptors, 0);
    uint32_t result = 0;
    if (error) {
        result = error->code;
        cacledestroy(ca, error);
        if (option.values) {
            for (int32_t i = 0; i < calpnitems(ca, option.values); ++i)
                ca->free(ca, reinterpret_cast<void *>(calpitem(ca, option.values, i)));
            calpdestroy(ca, option.values);
        }
    } else {
        *values = option.values;
    }
    if (level)
        caxerrestorestack(ca);
    calpdestroy(ca, descriptors);
    return result;
}

int32_t util_remove_text(run_context *, const char *part, char *text)
{
    if (!part || !text || !*part)
        return 0;
    char *at = std::strstr(text, part);
    if (!at)
        return 0;
    size_t n = std::strlen(part);
    std::memmove(at, at + n, std::strlen(at + n) + 1);
    return 1;
}

int32_t util_list_get_item(run_context *rc, const util_keyword_table *table, int32_t index, uintptr_t *value)
{
    if (!table || index < 0 || index >= table->count || !table->entries[index].keyword) {
        caxer0push(rc->ca, UTIL_BAD_INDEX);
        return UTIL_BAD_INDEX;
    }
    if (!table->entries[index].value)
        return -1;
    *value = table->entries[index].value[0];
    return 0;
}

int32_t util_list_find_keyword(run_context *rc, const util_keyword_table *table, const char *text, int32_t *index)
{
    const size_t n = text ? std::strlen(text) : 0;
    for (int32_t i = 0; table && text && i < table->count; ++i) {
        const char *k = table->entries[i].keyword;
        if (k && *k && std::strlen(k) == n &&
            esv_bytes_compare_nocase(k, text, n, rc->ca->langp, &rc->ca->global) == 0) {
            *index = i;
            return 0;
        }
    }
    return -1;
}

uint32_t util_nls_strdup(ca_context *context, void *, char **out, const char *text)
{
    const char *t = text ? text : "";
    auto *copy = static_cast<char *>(context->allocate(context, std::strlen(t) + 1));
    if (!copy) {
        caxer0push(context, caxidencode("cavaa", 16));
        return caxercode(context);
    }
    run_context *current = run_current();
    if (current)
        esv_str_copy(copy, t, current->ca->langp, &current->ca->global);
    else
        std::memcpy(copy, t, std::strlen(t) + 1);
    *out = copy;
    return 0;
}

namespace {
int compare_handler_id(ca_context *, uintptr_t key, uintptr_t item, uintptr_t)
{
    const uint16_t id = static_cast<uint16_t>(key);
    const uint16_t other = reinterpret_cast<const run_report_handler *>(item)->id;
    return id < other ? -1 : id > other ? 1 : 0;
}
} // namespace

uint32_t util_sorted_list_find(run_context *rc, uint16_t id, run_report_handler **handler)
{
    *handler = nullptr;
    int32_t pos = 0;
    if (rc->report_handlers &&
        calpsearch(rc->ca, rc->report_handlers, id, compare_handler_id, 0, 0, &pos))
        *handler = reinterpret_cast<run_report_handler *>(calpitem(rc->ca, rc->report_handlers, pos));
    return 0;
}

int32_t run_notify_report_handlers(run_context *rc, const void *event, size_t event_size, const uint16_t *ids,
                                   int32_t count)
{
    ca_list *list = rc->report_handlers;
    if (!list)
        return 0;
    for (int32_t i = 0; i < calpnitems(rc->ca, list); ++i) {
        auto *h = reinterpret_cast<run_report_handler *>(calpitem(rc->ca, list, i));
        bool wanted = !ids;
        for (int32_t k = 0; ids && k < count && !wanted; ++k)
            wanted = ids[k] == h->id;
        if (!wanted || !h->callback)
            continue;
        // Each handler works on its own copy, so one handler cannot change what the next sees.
        std::string copy(static_cast<const char *>(event), event_size);
        uint16_t first = 0;
        if (event_size >= 2)
            std::memcpy(&first, copy.data(), 2);
        if (int32_t r = h->callback(rc, copy.data(), first))
            return r;
    }
    return 0;
}

uint32_t gctx_mem_alloc(void *run, void **result, size_t size)
{
    *result = rmem_alloc(static_cast<run_context *>(run), size ? size : 1);
    return *result ? 0 : 0xDFFF06A5u;
}

uint32_t gctx_mem_realloc(void *run, void **pointer, void *old_block, size_t size)
{
    // The block grown is the one given; the out slot only receives the result (the graphics
    // library hands an empty slot and the old block apart).
    void *grown = rmem_realloc(static_cast<run_context *>(run), old_block ? old_block : *pointer, size ? size : 1);
    if (!grown)
        return 0xDFFF06A6u;
    *pointer = grown;
    return 0;
}

void gctx_mem_free(void *run, void *block)
{
    if (block)
        rmem_free(static_cast<run_context *>(run), block);
}

#if defined(__SANITIZE_ADDRESS__)
const bool gctx_store_keeps = false;
#else
const bool gctx_store_keeps = true;
#endif

namespace {

// A kept block's step stands ahead of it, in a header that keeps the block as aligned as the
// run's memory's own; step 0 marks a block of the run's memory.
constexpr size_t kStoreHeader = 16;
constexpr size_t kStorePiece = 64 * 1024;

size_t &store_step(void *block)
{
    return *reinterpret_cast<size_t *>(static_cast<char *>(block) - kStoreHeader);
}

// A block cut from the newest piece of the store, or one of the run's memory's own past the
// kept sizes or from a store that keeps none. Apart from the kept blocks' path, so that their
// hand-out saves no registers.
[[gnu::noinline]] uint32_t store_cut(gctx_block_store *s, void **result, size_t size, size_t step)
{
    if (!s->keeps || step > gctx_block_store::kSteps) {
        auto *base = static_cast<char *>(rmem_alloc(s->rc, kStoreHeader + size));
        if (!base)
            return 0xDFFF06A5u;
        *result = base + kStoreHeader;
        store_step(*result) = 0;
        return 0;
    }
    const size_t taken = kStoreHeader + step * gctx_block_store::kStep;
    if (s->room_left < taken) {
        // A new piece comes uncleared from the run's memory, each block cleared as it is cut: a
        // run of one page takes a few blocks of its last piece, and clearing all of it touched
        // pages nothing used. What was left of the last piece stays unused.
        auto *piece = static_cast<char *>(caxnmalloc_filled(s->rc->ca, kStorePiece));
        if (!piece)
            return 0xDFFF06A5u;
        *reinterpret_cast<void **>(piece) = s->pieces;
        s->pieces = piece;
        s->room = piece + kStoreHeader;
        s->room_left = kStorePiece - kStoreHeader;
    }
    *result = s->room + kStoreHeader;
    std::memset(*result, 0, step * gctx_block_store::kStep);
    store_step(*result) = step;
    s->room += taken;
    s->room_left -= taken;
    return 0;
}

}  // namespace

uint32_t gctx_store_alloc(void *store, void **result, size_t size)
{
    auto *s = static_cast<gctx_block_store *>(store);
    *result = nullptr;
    const size_t step = size ? (size + gctx_block_store::kStep - 1) / gctx_block_store::kStep : 1;
    if (step <= gctx_block_store::kSteps)
        if (void *block = s->kept[step]) {
            ASAN_UNPOISON_MEMORY_REGION(static_cast<char *>(block) - kStoreHeader,
                                        kStoreHeader + step * gctx_block_store::kStep);
            s->kept[step] = *static_cast<void **>(block);
            std::memset(block, 0, size);
            *result = block;
            return 0;
        }
    return store_cut(s, result, size, step);
}

uint32_t gctx_store_realloc(void *store, void **pointer, void *old_block, size_t size)
{
    auto *s = static_cast<gctx_block_store *>(store);
    void *old = old_block ? old_block : *pointer;
    if (!old)
        return gctx_store_alloc(store, pointer, size) ? 0xDFFF06A6u : 0;
    const size_t step = store_step(old);
    if (step == 0) {
        auto *grown = static_cast<char *>(rmem_realloc(s->rc, static_cast<char *>(old) - kStoreHeader,
                                                       kStoreHeader + (size ? size : 1)));
        if (!grown)
            return 0xDFFF06A6u;
        *pointer = grown + kStoreHeader;
        return 0;
    }
    const size_t bytes = step * gctx_block_store::kStep;
    if (size <= bytes) {
        *pointer = old;
        return 0;
    }
    void *fresh = nullptr;
    if (gctx_store_alloc(store, &fresh, size))
        return 0xDFFF06A6u;
    std::memcpy(fresh, old, bytes);
    gctx_store_free(store, old);
    *pointer = fresh;
    return 0;
}

void gctx_store_free(void *store, void *block)
{
    if (!block)
        return;
    auto *s = static_cast<gctx_block_store *>(store);
    const size_t step = store_step(block);
    if (step == 0)
        return rmem_free(s->rc, static_cast<char *>(block) - kStoreHeader);
    *static_cast<void **>(block) = s->kept[step];
    s->kept[step] = block;
    // A kept block is out of bounds until it is handed out again, its step with it.
    ASAN_POISON_MEMORY_REGION(static_cast<char *>(block) - kStoreHeader,
                              kStoreHeader + step * gctx_block_store::kStep);
}

void gctx_store_release(gctx_block_store *store)
{
    for (void *piece = store->pieces; piece;) {
        ASAN_UNPOISON_MEMORY_REGION(piece, kStorePiece);
        void *next = *static_cast<void **>(piece);
        rmem_free(store->rc, piece);
        piece = next;
    }
    store->pieces = nullptr;
    store->room = nullptr;
    store->room_left = 0;
    std::fill(std::begin(store->kept), std::end(store->kept), nullptr);
}

uint32_t svc_append_arg(run_context *rc, const char *argument, int32_t *count, char ***vector)
{
    auto **grown = static_cast<char **>(*vector ? rmem_realloc(rc, *vector, sizeof(char *) * (*count + 1))
                                                : rmem_alloc(rc, sizeof(char *)));
    if (!grown)
        return 0x102ED601;
    grown[(*count)++] = const_cast<char *>(argument);
    *vector = grown;
    return 0;
}

uint32_t svc_join_args(run_context *rc, int32_t count, const char *const *texts, char **out)
{
    std::string joined;
    for (int32_t i = 0; i < count; ++i)
        joined += texts[i] ? texts[i] : "";
    *out = rmem_strdup(rc, joined.c_str());
    return *out ? 0 : 0x102ED601;
}
