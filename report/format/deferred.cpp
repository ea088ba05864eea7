// Deferred field values: the four lists of a run whose entries wait for a value known only
// later, their snapshots around placement that may be undone, and the pool of spare lists
// those snapshots leave behind.
//
//   defer_list_of_source / defer_register / defer_resolve / defer_replace_output
//   defer_count_pending / defer_last_page
//   defer_snapshot / defer_restore / defer_discard_snapshot / defer_pool_free / defer_free
//
// Lists 0 and 1 only grow while a page is placed, so a snapshot keeps their counts; lists 2
// and 3 lose entries as records end, so a snapshot keeps copies of theirs. The pool belongs
// to the run (formatting is single-threaded, and runs of a server do not share it).
#include "ca_list.h"
#include "format.h"
#include "format_internal.h"

namespace {

defer_entry *entry_at(run_context *rc, ca_list *list, int32_t i)
{
    return reinterpret_cast<defer_entry *>(calpitem(rc->ca, list, i));
}

uint32_t append_copy(run_context *rc, ca_list *list, const defer_entry &entry)
{
    auto *copy = static_cast<defer_entry *>(fmt_alloc(rc, sizeof(defer_entry)));
    if (!copy)
        return FMT_ERR_ALLOC;
    *copy = entry;
    if (calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(copy)) != 0) {
        fmt_free(rc, copy);
        return FMT_ERR_ALLOC;
    }
    return 0;
}

// Takes the items from index `from` to the end off the list, the last first so that none moves.
void cut(run_context *rc, ca_list *list, int32_t from)
{
    for (int32_t i = calpnitems(rc->ca, list) - 1; i >= from; --i)
        calpdelete(rc->ca, list, i);
}

// Frees the entries from index `from` to the end and takes them off the list.
void truncate(run_context *rc, ca_list *list, int32_t from)
{
    for (int32_t i = calpnitems(rc->ca, list) - 1; i >= from; --i)
        fmt_free(rc, entry_at(rc, list, i));
    cut(rc, list, from);
}

void destroy_list(run_context *rc, ca_list *list)
{
    if (!list)
        return;
    truncate(rc, list, 0);
    calpdestroy(rc->ca, list);
}

uint32_t defer_pool_push(run_context *rc, defer_lists *lists, ca_list *list)
{
    if (!list)
        return 0;
    if (lists->pool_top == lists->pool_capacity) {
        const int32_t capacity = lists->pool_capacity + 10;
        auto *grown = static_cast<defer_lists::spare *>(fmt_alloc(rc, sizeof(defer_lists::spare) * capacity));
        if (!grown) {
            destroy_list(rc, list);
            return FMT_ERR_ALLOC;
        }
        for (int32_t i = 0; i < lists->pool_top; ++i)
            grown[i] = lists->pool[i];
        fmt_free(rc, lists->pool);
        lists->pool = grown;
        lists->pool_capacity = capacity;
    }
    lists->pool[lists->pool_top++] = {list, calpnitems(rc->ca, list)};
    return 0;
}

// A list for a snapshot of `source`: a spare one of the same length, else the pool's top one
// fitted to the length, else a new one; its entries then copy the source's.
uint32_t copy_from_pool(run_context *rc, defer_lists *lists, ca_list *source, ca_list **out)
{
    *out = nullptr;
    const int32_t count = calpnitems(rc->ca, source);
    ca_list *list = nullptr;
    for (int32_t i = lists->pool_top - 1; i >= 0 && !list; --i)
        if (lists->pool[i].count == count) {
            list = lists->pool[i].list;
            for (int32_t j = i + 1; j < lists->pool_top; ++j)
                lists->pool[j - 1] = lists->pool[j];
            --lists->pool_top;
        }
    if (!list && lists->pool_top > 0) {
        list = lists->pool[--lists->pool_top].list;
        truncate(rc, list, count);
        for (int32_t i = calpnitems(rc->ca, list); i < count; ++i)
            if (append_copy(rc, list, defer_entry{}) != 0) {
                destroy_list(rc, list);
                return FMT_ERR_ALLOC;
            }
    }
    if (!list) {
        list = calpcreate(rc->ca, 0, nullptr);
        if (!list)
            return FMT_ERR_ALLOC;
        for (int32_t i = 0; i < count; ++i)
            if (append_copy(rc, list, defer_entry{}) != 0) {
                destroy_list(rc, list);
                return FMT_ERR_ALLOC;
            }
    }
    for (int32_t i = 0; i < count; ++i)
        *entry_at(rc, list, i) = *entry_at(rc, source, i);
    *out = list;
    return 0;
}

} // namespace

int32_t defer_list_of_source(const fmt_lobj *object)
{
    // Source kinds are bits; a computed value may also carry the bit of its column.
    const bool reset = object->page_reset != nullptr;
    const uint16_t kind = object->source_kind;
    if (kind & SRC_LATE_PAGE)
        return 1;
    if (kind & (4 | 128))
        return reset ? 2 : 1;
    if (kind & 8)
        return 1;
    if (kind & (16 | 256))
        return reset ? 2 : 0;
    if (kind & (32 | 512))
        return 0;
    if (kind & 64)
        return object->group ? 3 : 1;
    return -1;
}

uint32_t defer_register(run_context *rc, defer_lists *lists, const defer_entry *entry, int32_t page_count)
{
    bool marked[4] = {};
    const fmt_lobj *object = entry->object;
    if (object->kind == LOBJ_FIELD) {
        const int32_t n = defer_list_of_source(object);
        if (n >= 0)
            marked[n] = true;
    } else if (object->kind == LOBJ_TEXT) {
        for (uint16_t i = 0; i < object->reference_count; ++i) {
            const bpref_reference &r = object->references[i];
            const int32_t n = r.field && !r.resolved ? defer_list_of_source(r.field) : -1;
            if (n >= 0)
                marked[n] = true;
        }
    }
    for (int32_t n = 0; n < 4; ++n) {
        if (!marked[n])
            continue;
        if (!lists->lists[n] && !(lists->lists[n] = calpcreate(rc->ca, 0, nullptr)))
            return FMT_ERR_ALLOC;
        defer_entry copy = *entry;
        copy.page_count = page_count;
        if (uint32_t status = append_copy(rc, lists->lists[n], copy))
            return status;
    }
    return 0;
}

uint32_t defer_resolve(run_context *rc, defer_lists *lists, uint16_t mask, int32_t flag, int32_t n,
                       defer_fill_fn fill, void *user)
{
    ca_list *list = lists->lists[n];
    if (!list)
        return 0;
    // The filled entries leave in one pass: the waiting ones move down over them, in their
    // order, and the list is cut after the last. No fill adds to or reads the list.
    const int32_t count = calpnitems(rc->ca, list);
    int32_t waiting = 0;
    uint32_t status = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uintptr_t item = calpitem(rc->ca, list, i);
        auto *entry = reinterpret_cast<defer_entry *>(item);
        int32_t done = 0;
        if (!status && (entry->object->kind != LOBJ_FIELD || (mask & entry->object->source_kind)))
            status = fill(rc, entry, mask, flag, user, &done);
        if (done && !status) {
            fmt_free(rc, entry);
            continue;
        }
        if (waiting != i)
            calpreplace(rc->ca, list, waiting, item);
        ++waiting;
    }
    cut(rc, list, waiting);
    return status;
}

void defer_replace_output(run_context *rc, defer_lists *lists, int64_t old_output, int64_t new_output)
{
    for (int32_t n = 3; n >= 0; --n) {
        ca_list *list = lists->lists[n];
        if (!list)
            continue;
        calplock(rc->ca, list);
        for (int32_t i = calpnitems(rc->ca, list) - 1; i >= 0; --i)
            if (defer_entry *entry = entry_at(rc, list, i); entry->output == old_output) {
                entry->output = new_output;
                break;
            }
        calpunlock(rc->ca, list);
    }
}

int32_t defer_count_pending(run_context *rc, const defer_lists *lists)
{
    int32_t count = 0;
    for (ca_list *list : lists->lists)
        if (list)
            count += calpnitems(rc->ca, list);
    return count;
}

int32_t defer_last_page(run_context *rc, const defer_lists *lists)
{
    int32_t last = 0;
    for (ca_list *list : lists->lists)
        if (list && calpnitems(rc->ca, list) > 0) {
            const defer_entry *entry = reinterpret_cast<const defer_entry *>(calplast(rc->ca, list));
            last = entry->page_count > last ? entry->page_count : last;
        }
    return last;
}

uint32_t defer_snapshot(run_context *rc, defer_lists *lists, defer_list_snapshot *snapshot)
{
    *snapshot = defer_list_snapshot{};
    for (int32_t n = 0; n < 4; ++n) {
        ca_list *list = lists->lists[n];
        snapshot->exists[n] = list != nullptr;
        if (!list)
            continue;
        if (n < 2) {
            snapshot->counts[n] = calpnitems(rc->ca, list);
        } else if (uint32_t status = copy_from_pool(rc, lists, list, &snapshot->copies[n - 2])) {
            defer_discard_snapshot(rc, lists, snapshot);
            return status;
        }
    }
    return 0;
}

uint32_t defer_restore(run_context *rc, defer_lists *lists, defer_list_snapshot *snapshot)
{
    uint32_t result = 0;
    for (int32_t n = 3; n >= 0; --n) {
        if (n >= 2) {
            if (uint32_t status = defer_pool_push(rc, lists, lists->lists[n]))
                result = result ? result : status;
            lists->lists[n] = snapshot->copies[n - 2];
            snapshot->copies[n - 2] = nullptr;
        } else if (lists->lists[n]) {
            truncate(rc, lists->lists[n], snapshot->exists[n] ? snapshot->counts[n] : 0);
        }
    }
    return result;
}

uint32_t defer_discard_snapshot(run_context *rc, defer_lists *lists, defer_list_snapshot *snapshot)
{
    uint32_t result = 0;
    for (ca_list *&copy : snapshot->copies) {
        if (uint32_t status = defer_pool_push(rc, lists, copy))
            result = result ? result : status;
        copy = nullptr;
    }
    return result;
}

void defer_pool_free(run_context *rc, defer_lists *lists)
{
    for (int32_t i = 0; i < lists->pool_top; ++i)
        destroy_list(rc, lists->pool[i].list);
    fmt_free(rc, lists->pool);
    lists->pool = nullptr;
    lists->pool_top = lists->pool_capacity = 0;
}

void defer_free(run_context *rc, defer_lists *lists)
{
    defer_pool_free(rc, lists);
    for (ca_list *&list : lists->lists) {
        destroy_list(rc, list);
        list = nullptr;
    }
}
