// Ordered lists. Capacity is always a multiple of 16 and grows through the context's
// reallocate entry; a non-null locked-items field is what makes a list refuse changes.
// Reading, iterating, sorting, concatenating and merging do not look at the lock.
#include "ca_list.h"

#include <cstring>
#include <utility>

namespace {

// Keeps word-sized items in one contiguous array, with the count, the capacity and a cursor beside
// it. Items are plain values: nothing here frees what they point to. The cursor is -1 when it
// stands nowhere; lookups set it, calpnext and calpprev walk it, and single inserts and deletes
// shift it so that it stays with its item. Searching and merging rely on the items being in the
// order of the same compare function, which calpqsort produces. Refused calls push an error on the
// context and return its code, or zero or null where an item or list is expected.
int32_t slots_for(int32_t n)
{
    // The result is above n, so there is at least one spare slot: 0 and 15 give 16, while 16 gives
    // 32.
    return (n / 16 + 1) * 16;
}

uint32_t refuse(ca_context *c, uint32_t code)
{
    caxer0push(c, code);
    return code;
}

bool resize(ca_context *c, ca_list *list, int32_t capacity)
{
    auto *items = static_cast<uintptr_t *>(
        c->reallocate(c, list->items, sizeof(uintptr_t) * static_cast<size_t>(capacity)));
    // Nothing in the list has been touched yet, so after a failure it still holds its old array
    // and capacity.
    if (!items)
        return false;
    list->items = items;
    list->capacity = capacity;
    return true;
}

void sort(ca_context *c, uintptr_t *a, int32_t lo, int32_t hi, ca_compare_fn compare, uintptr_t user)
{
    // Recurse into the smaller part and loop on the larger one, so the depth stays small.
    while (hi > lo) {
        // The middle item, rounded up, becomes the pivot and is parked at hi, which keeps already
        // sorted input from splitting badly.
        int32_t m = (lo + hi + 1) / 2;
        std::swap(a[m], a[hi]);
        const uintptr_t pivot = a[hi];
        int32_t i = lo, j = hi;
        // Smaller items gather on the left and equal or larger ones on the right until i and j
        // meet, where the pivot goes. For 3, 1, 2 the pivot 1 is parked last, j runs down to 0,
        // and the final swap gives 1, 2, 3. Equal items may change their order.
        while (j > i) {
            while (i < hi && compare(c, a[i], pivot, user) < 0)
                ++i;
            while (j > i && compare(c, a[j], pivot, user) >= 0)
                --j;
            if (j > i)
                std::swap(a[i], a[j]);
            else
                std::swap(a[i], a[hi]);
        }
        // The pivot at i is final and belongs to neither part; an empty part such as lo to lo - 1
        // fails the loop test at once.
        if (i - lo < hi - i) {
            sort(c, a, lo, i - 1, compare, user);
            lo = i + 1;
        } else {
            sort(c, a, i + 1, hi, compare, user);
            hi = i - 1;
        }
    }
}

} // namespace

extern "C" {

ca_list *calpcreate(ca_context *c, int32_t n, const uintptr_t *initial)
{
    if (n < 0)
        n = 0;
    auto *list = static_cast<ca_list *>(c->allocate(c, sizeof(ca_list)));
    if (!list) {
        refuse(c, CAL_ERR_NOMEM);
        return nullptr;
    }
    std::memset(list, 0, sizeof *list);
    list->capacity = slots_for(n);
    list->items = static_cast<uintptr_t *>(c->allocate(c, sizeof(uintptr_t) * static_cast<size_t>(list->capacity)));
    if (!list->items) {
        c->free(c, list);
        refuse(c, CAL_ERR_NOMEM);
        return nullptr;
    }
    // Without initial items n only reserves room and the count stays 0.
    if (initial) {
        std::memcpy(list->items, initial, sizeof(uintptr_t) * static_cast<size_t>(n));
        list->count = n;
    }
    list->cursor = -1;
    return list;
}

uint32_t calpdestroy(ca_context *c, ca_list *list)
{
    // Null is accepted. Only the array and the list go, so the owner of the items must release
    // them first.
    if (list) {
        c->free(c, list->items);
        c->free(c, list);
    }
    return 0;
}

ca_list *calpcpy(ca_context *c, ca_list *list)
{
    // The copy has its own array but shares what the items point to; its cursor is -1 and it is
    // unlocked, whatever the source's state.
    return calpcreate(c, list->count, list->items);
}

int32_t calpnitems(ca_context *, ca_list *list)
{
    return list->count;
}

uintptr_t calpitem(ca_context *c, ca_list *list, int32_t index)
{
    // On an empty list -1 stays -1 and is refused as out of range.
    if (index == -1)
        index = list->count - 1;
    if (index < 0 || index >= list->count) {
        refuse(c, CAL_ERR_RANGE);
        return 0;
    }
    uintptr_t item = list->items[index];
    // A stored zero looks like a failure to the caller, apart from the pushed error, and it drops
    // the cursor.
    list->cursor = item ? index : -1;
    return item;
}

uintptr_t calpfirst(ca_context *c, ca_list *list)
{
    return list->count ? calpitem(c, list, 0) : 0;
}

uintptr_t calplast(ca_context *c, ca_list *list)
{
    return list->count ? calpitem(c, list, -1) : 0;
}

uintptr_t calpcurrent(ca_context *, ca_list *list, int advance)
{
    if (list->cursor < 0 || list->cursor >= list->count)
        return 0;
    uintptr_t item = list->items[list->cursor];
    // At the last item the cursor stays put, so repeated advancing calls return that item again;
    // calpnext is the one that returns 0 at the end.
    if (advance && list->cursor < list->count - 1)
        list->cursor++;
    return item;
}

uintptr_t calpnext(ca_context *, ca_list *list)
{
    // A walk needs a cursor set beforehand, as by calpfirst; from -1 the call returns 0 rather
    // than starting at the front.
    if (list->cursor < 0 || list->cursor >= list->count - 1)
        return 0;
    return list->items[++list->cursor];
}

uintptr_t calpprev(ca_context *, ca_list *list)
{
    if (list->cursor <= 0 || list->cursor >= list->count)
        return 0;
    return list->items[--list->cursor];
}

int32_t calpfind(ca_context *, ca_list *list, uintptr_t item)
{
    int32_t found = -1;
    for (int32_t i = 0; i < list->count; ++i)
        if (list->items[i] == item) {
            found = i;
            break;
        }
    // The first of several equal items is taken, and a miss drops the cursor. calpismember has the
    // same effect on it.
    list->cursor = found;
    return found;
}

int calpismember(ca_context *c, ca_list *list, uintptr_t item)
{
    return calpfind(c, list, item) >= 0;
}

uint32_t calpinsert(ca_context *c, ca_list *list, int32_t index, uintptr_t item)
{
    if (list->locked_items)
        return refuse(c, CAL_ERR_LOCKED);
    // -2 appends, while -1 inserts before the last item: with 3 items they become 3 and 2. On an
    // empty list -1 is refused.
    if (index == -2)
        index = list->count;
    else if (index == -1)
        index = list->count - 1;
    if (index < 0 || index > list->count)
        return refuse(c, CAL_ERR_RANGE);
    // A full list of 16 grows to (17 / 16 + 1) * 16 = 32. Pointers into the old array may be stale
    // afterwards.
    if (list->count >= list->capacity && !resize(c, list, ((list->count + 1) / 16 + 1) * 16))
        return refuse(c, CAL_ERR_NOMEM);
    // Appending, the common case, moves nothing.
    if (index < list->count)
        std::memmove(&list->items[index + 1], &list->items[index],
                     sizeof(uintptr_t) * static_cast<size_t>(list->count - index));
    list->items[index] = item;
    list->count++;
    // The item under the cursor moved up one slot, so the cursor follows it.
    if (list->cursor >= index)
        list->cursor++;
    return 0;
}

uint32_t calpreplace(ca_context *c, ca_list *list, int32_t index, uintptr_t item)
{
    if (list->locked_items)
        return refuse(c, CAL_ERR_LOCKED);
    if (index == -1)
        index = list->count - 1;
    if (index < 0 || index >= list->count)
        return refuse(c, CAL_ERR_RANGE);
    // The old item is overwritten without being returned, so a caller that must free it fetches it
    // first.
    list->items[index] = item;
    return 0;
}

uint32_t calpdelete(ca_context *c, ca_list *list, int32_t index)
{
    if (list->locked_items)
        return refuse(c, CAL_ERR_LOCKED);
    if (index == -1)
        index = list->count - 1;
    if (index < 0 || index >= list->count)
        return refuse(c, CAL_ERR_RANGE);
    if (index < list->count - 1)
        std::memmove(&list->items[index], &list->items[index + 1],
                     sizeof(uintptr_t) * static_cast<size_t>(list->count - index - 1));
    list->count--;
    // Deleting the cursor's own item leaves it nowhere; deleting below it pulls it down, so a
    // cursor of 4 becomes 3 after index 2 goes.
    if (list->cursor == index)
        list->cursor = -1;
    else if (list->cursor > index)
        list->cursor--;
    return 0;
}

int32_t calpfdelete(ca_context *c, ca_list *list, uintptr_t item)
{
    int32_t index = calpfind(c, list, item);
    if (index >= 0)
        calpdelete(c, list, index);
    return index;
}

uint32_t calpclear(ca_context *c, ca_list *list)
{
    if (list->locked_items)
        return refuse(c, CAL_ERR_LOCKED);
    list->count = 0;
    list->cursor = -1;
    return 0;
}

uint32_t calpconcat(ca_context *c, ca_list *target, ca_list *source)
{
    int32_t sum = target->count + source->count;
    if (sum > target->capacity && !resize(c, target, slots_for(sum)))
        return refuse(c, CAL_ERR_NOMEM);
    // source->items is read after the resize, so a list can also be appended to itself.
    std::memcpy(&target->items[target->count], source->items,
                sizeof(uintptr_t) * static_cast<size_t>(source->count));
    target->count = sum;
    return 0;
}

uint32_t calpmerge(ca_context *c, ca_list *target, ca_list *source, ca_compare_fn compare,
                   uintptr_t user)
{
    // With an empty target the source is taken over as it is, including duplicates within it.
    if (target->count == 0)
        return calpconcat(c, target, source);
    if (source->count == 0)
        return 0;
    int32_t capacity = slots_for(target->count + source->count);
    auto *merged = static_cast<uintptr_t *>(c->allocate(c, sizeof(uintptr_t) * static_cast<size_t>(capacity)));
    if (!merged)
        return refuse(c, CAL_ERR_NOMEM);
    int32_t i = 0, j = 0, n = 0;
    while (i < target->count && j < source->count) {
        // Equal source items are dropped one by one while the target item waits: 1, 3, 3 merged
        // with 3, 4 gives 1, 3, 3, 4. Both lists must already be in compare order.
        int r = compare(c, target->items[i], source->items[j], user);
        if (r < 0)
            merged[n++] = target->items[i++];
        else if (r > 0)
            merged[n++] = source->items[j++];
        else
            ++j;
    }
    while (i < target->count)
        merged[n++] = target->items[i++];
    while (j < source->count)
        merged[n++] = source->items[j++];
    c->free(c, target->items);
    target->items = merged;
    target->count = n;
    target->capacity = capacity;
    return 0;
}

void cauqsort(ca_context *c, uintptr_t *array, int32_t first, int32_t last, ca_compare_fn compare,
              uintptr_t user)
{
    // Both bounds are inclusive, and a last at or below first does nothing.
    sort(c, array, first, last, compare, user);
}

uint32_t calpqsort(ca_context *c, ca_list *list, ca_compare_fn compare, uintptr_t user)
{
    if (list->count >= 2)
        sort(c, list->items, 0, list->count - 1, compare, user);
    return 0;
}

int calpsearch(ca_context *c, ca_list *list, uintptr_t key, ca_compare_fn compare, uintptr_t user,
               int start_at_cursor, int32_t *position)
{
    if (list->count == 0) {
        if (position)
            *position = 0;
        return 0;
    }
    int32_t lo = 0, hi = list->count;
    // The cursor only chooses the first probe; after that the range is halved as usual.
    int32_t m = start_at_cursor && list->cursor >= 0 && list->cursor < list->count
                    ? list->cursor
                    : list->count / 2;
    for (;;) {
        int r = compare(c, key, list->items[m], user);
        if (r == 0) {
            list->cursor = m;
            if (position)
                *position = m;
            return 1;
        }
        if (r < 0) {
            hi = m;
            if (hi <= lo)
                break;
        } else {
            // Without this step lo could stay where it is and the loop would not end. Searching 25
            // in 10, 20, 30 probes indexes 1, 2 and 1 again; then m and lo become 2, meet hi and
            // stop.
            if (m == lo)
                ++m;
            lo = m;
            if (hi <= lo)
                break;
        }
        m = (lo + hi) / 2;
    }
    // On a miss this is the index at which calpinsert would keep the order; the cursor is left
    // alone.
    if (position)
        *position = m;
    return 0;
}

uintptr_t calpitrate(ca_context *c, ca_list *list, ca_list_iterate_fn callback, uintptr_t user,
                     int visit_all)
{
    // Count and array are read once: items the callback adds are not visited, and it must not make
    // the array move, which holding calplock keeps calpinsert from doing.
    const int32_t count = list->count;
    uintptr_t *const items = list->items;
    for (int32_t i = 0; i < count; ++i) {
        uintptr_t r = callback(c, items[i], user);
        if (r && !visit_all)
            return r;
    }
    return 0;
}

void calplock(ca_context *, ca_list *list)
{
    // Locks nest: the first one sets the field that the changing functions test, and only the
    // matching last unlock clears it.
    if (list->lock_count++ == 0)
        list->locked_items = list->items;
}

void calpunlock(ca_context *, ca_list *list)
{
    if (list->lock_count == 0)
        return;
    if (--list->lock_count == 0)
        list->locked_items = nullptr;
}
}
