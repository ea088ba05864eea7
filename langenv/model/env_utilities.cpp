// Small utilities of the environment that other parts and programs use: the version record
// with its banner, the error handler of date conversions, property lists (keyed values with
// destructors on an object) and double-ended queues whose slots are recycled through a free list.
// Entry points: devget, dexdaerrhnd, dexprset, dexprget, dexprremove, dexprdestroy, dexqucreate,
// dexqudestroy, dexqupush, dexqupop, dexqunitems.
#include "model_internal.h"

#include "db.h"

#include <cstring>

// Whatever `code` is, the caller gets DEXDA_ERR_CONVERSION back; the original code survives only
// through the message text pushed with the error.
uint32_t dexdaerrhnd(ca_context *c, int32_t code)
{
    // The database's own text for the code, read through a logon area of no connection.
    upi_logon_area area{};
    area.return_code = code;
    char text[257] = "";
    upigem(&area, text, sizeof text);
    caxer1push(c, DEXDA_ERR_CONVERSION, text);
    return DEXDA_ERR_CONVERSION;
}

namespace {

// One heap entry per key; the list holds only the pointer, so each entry has to be freed
// separately from the list.
struct property {
    uint32_t key;
    uintptr_t value;
    dexpr_destructor_fn destructor;
};

// The entry of a key and its place in the list, or null.
property *find(ca_context *c, ca_list *list, uint32_t key, int32_t *index)
{
    // A linear scan from index 0 that a null list skips entirely. On a miss `index` is left
    // untouched.
    for (int32_t i = 0; list && i < calpnitems(c, list); ++i) {
        auto *p = reinterpret_cast<property *>(calpitem(c, list, i));
        if (p->key == key) {
            if (index)
                *index = i;
            return p;
        }
    }
    return nullptr;
}

// A zero value or a null destructor counts as success with nothing run, so a destructor never sees
// 0.
uint32_t destroy_value(ca_context *c, property *p)
{
    return p->value && p->destructor ? p->destructor(c, p->value) : 0;
}

// Copies one text of the version record: 0x1 of `copy` into the caller's buffer (bounded by
// the length when `bounded`), the length alone otherwise.
void give(const char *text, bool copy, bool bounded, char *&out, uint32_t &length)
{
    const auto n = static_cast<uint32_t>(std::strlen(text));
    if (copy && out) {
        // When bounded, `length` comes in as the most characters to copy, excluding the
        // terminator, so the buffer needs length + 1 bytes. With length 4, "Production" gives
        // "Prod", a terminator at out[4], and length 4 on return. Unbounded, the buffer must hold
        // the whole text and its terminator.
        const uint32_t k = bounded && length < n ? length : n;
        std::memcpy(out, text, k);
        out[k] = '\0';
        length = k;
    } else {
        length = n;
    }
}

} // namespace

uint32_t devget(ca_context *c, dev_request *r)
{
    static const char *const statuses[] = {"Production", "Beta", "Alpha", "Development", "Limited Production"};
    const uint32_t status = 0;
    const char *status_text = status < 5 ? statuses[status] : "***UNKNOWN RELEASE STATUS***";
    static char banner[128];
    // With the status text these produce a banner ending in "V1.5.8.0.0 - Production".
    const int32_t numbers[5] = {1, 5, 8, 0, 0};
    const char *texts[1] = {status_text};
    dexstprintf(c, banner, sizeof banner, "Quendal Pravik V%d.%d.%d.%d.%d - %s", texts, 1, numbers, 5);
    const uint32_t m = r->mask;
    if (m & 0x2)
        r->version = 0;
    // Tested after 0x2, so this value wins when both bits are set.
    if (m & 0x1)
        r->version = 0x01508000u;
    // Either bit reports a length; bit 0x8 alone copies nothing and returns the full length, which
    // lets a caller size its buffer first.
    if (m & (0x4 | 0x8))
        give(status_text, m & 0x4, m & 0x8, r->status_text, r->status_length);
    if (m & (0x10 | 0x20))
        give(banner, m & 0x10, m & 0x20, r->banner, r->banner_length);
    if (m & 0x40)
        r->major = 1;
    if (m & 0x80)
        r->minor = 5;
    if (m & 0x100)
        r->release = 8;
    if (m & 0x200)
        r->patch = 0;
    if (m & 0x400)
        r->port_release = 0;
    return 0;
}

uint32_t dexprset(ca_context *c, ca_list *list, uint32_t key, uintptr_t value, dexpr_destructor_fn destructor)
{
    property *p = find(c, list, key, nullptr);
    if (!p) {
        p = static_cast<property *>(dep_alloc(c, sizeof(property)));
        if (!p)
            return caxercode(c);
        // The list does not own the entry until the insertion succeeds, so a failure frees it
        // here. Key, value and destructor are filled in afterwards through the same pointer.
        if (calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(p))) {
            dep_free(c, p);
            return caxercode(c);
        }
        p->key = key;
    } else if (uint32_t status = destroy_value(c, p)) {
        return status;
    }
    p->value = value;
    p->destructor = destructor;
    return 0;
}

uint32_t dexprget(ca_context *c, ca_list *list, uint32_t key, uintptr_t *value, int32_t *found)
{
    // A missing key is not an error: `found` is what tells it from a stored 0.
    const property *p = find(c, list, key, nullptr);
    *value = p ? p->value : 0;
    *found = p ? 1 : 0;
    return 0;
}

uint32_t dexprremove(ca_context *c, ca_list *list, uint32_t key)
{
    int32_t index = -1;
    property *p = find(c, list, key, &index);
    if (!p)
        return 0;
    // The entry leaves the list and is freed even when the destructor fails; its status is still
    // passed back.
    const uint32_t status = destroy_value(c, p);
    calpdelete(c, list, index);
    dep_free(c, p);
    return status;
}

uint32_t dexprdestroy(ca_context *c, ca_list *list)
{
    for (int32_t i = 0; list && i < calpnitems(c, list); ++i) {
        auto *p = reinterpret_cast<property *>(calpitem(c, list, i));
        // Destructor statuses are ignored so that every entry gets released. Freed entries stay in
        // the list until it is destroyed below, so a destructor must not look up keys in this
        // list.
        destroy_value(c, p);
        dep_free(c, p);
    }
    if (list)
        calpdestroy(c, list);
    return caxercode(c);
}

// Slots link by index, with -1 for none, so links survive a move of the array. Each slot is either
// in the queue or on the free list, which uses only `next`.
struct dexqu_queue {
    struct slot {
        uintptr_t item;
        uintptr_t tag;
        int32_t next, previous;
    } *slots;
    int32_t mode;
    int32_t capacity;
    int32_t head, tail;
    int32_t free_head, free_count;
};

namespace {

// Puts slots [from, capacity) on the free list in index order, in front of what it holds.
void free_slots(dexqu_queue *q, int32_t from)
{
    // With capacity 4 and `from` 2, slot 2 links to 3, slot 3 to the old free head, and two slots
    // are added to the count. `from` must be below the capacity.
    for (int32_t i = from; i < q->capacity; ++i)
        q->slots[i].next = i + 1 < q->capacity ? i + 1 : q->free_head;
    q->free_head = from;
    q->free_count += q->capacity - from;
}

} // namespace

dexqu_queue *dexqucreate(ca_context *c, int32_t capacity, int32_t mode)
{
    // At least one slot is needed, since growth works by doubling and 0 would stay 0.
    if (capacity < 1)
        capacity = 1;
    auto *q = static_cast<dexqu_queue *>(dep_alloc(c, sizeof(dexqu_queue)));
    if (!q)
        return nullptr;
    q->slots = static_cast<dexqu_queue::slot *>(dep_alloc(c, sizeof(dexqu_queue::slot) * static_cast<size_t>(capacity)));
    if (!q->slots) {
        dep_free(c, q);
        return nullptr;
    }
    q->mode = mode;
    q->capacity = capacity;
    q->head = q->tail = -1;
    // Set before free_slots, which links the last slot to this head and adds to the count.
    q->free_head = -1;
    q->free_count = 0;
    free_slots(q, 0);
    return q;
}

uint32_t dexqudestroy(ca_context *c, dexqu_queue *q)
{
    if (q) {
        // Only the queue's own storage goes; items still queued are not touched.
        dep_free(c, q->slots);
        dep_free(c, q);
    }
    return 0;
}

uint32_t dexqupush(ca_context *c, dexqu_queue *q, int32_t end, uintptr_t item, uintptr_t tag)
{
    if (q->free_count == 0) {
        const int32_t old = q->capacity;
        auto *grown = static_cast<dexqu_queue::slot *>(
            c->reallocate(c, q->slots, sizeof(dexqu_queue::slot) * static_cast<size_t>(old) * 2));
        if (!grown)
            return caxercode(c);
        // Stored only after success, so a failed growth leaves the queue as it was.
        q->slots = grown;
        q->capacity = old * 2;
        free_slots(q, old);
    }
    const int32_t s = q->free_head;
    q->free_head = q->slots[s].next;
    --q->free_count;
    dexqu_queue::slot &n = q->slots[s];
    // The slot still carries its free-list link and perhaps an old `previous`.
    n.next = n.previous = -1;
    if (q->head < 0) {
        q->head = q->tail = s;
    } else if (end == 0) {
        q->slots[q->head].previous = s;
        n.next = q->head;
        q->head = s;
    } else {
        q->slots[q->tail].next = s;
        n.previous = q->tail;
        q->tail = s;
    }
    // In any other mode the item is dropped and only the tag is kept; dexqupop then leaves `*item`
    // unwritten.
    n.item = q->mode == 0 || q->mode == 1 ? item : 0;
    n.tag = tag;
    return 0;
}

uint32_t dexqupop(ca_context *c, dexqu_queue *q, int32_t end, uintptr_t *item, uintptr_t *tag)
{
    if (dexqunitems(c, q) == 0 || q->head < 0) {
        caxer0push(c, DEXQU_ERR_EMPTY);
        return DEXQU_ERR_EMPTY;
    }
    const int32_t s = end == 0 ? q->head : q->tail;
    // Read before the slot joins the free list, which overwrites `next`.
    const int32_t neighbour = end == 0 ? q->slots[s].next : q->slots[s].previous;
    if ((q->mode == 0 || q->mode == 1) && item)
        *item = q->slots[s].item;
    if (tag)
        *tag = q->slots[s].tag;
    q->slots[s].next = q->free_head;
    q->free_head = s;
    ++q->free_count;
    // The count already excludes the popped slot. When it was the last one, `neighbour` is -1 and
    // must not be used as an index.
    if (dexqunitems(c, q) == 0) {
        q->head = q->tail = -1;
    } else if (end == 0) {
        q->head = neighbour;
        q->slots[neighbour].previous = -1;
    } else {
        q->tail = neighbour;
        q->slots[neighbour].next = -1;
    }
    return 0;
}

int32_t dexqunitems(ca_context *, dexqu_queue *q) { return q->capacity - q->free_count; }
