// The registration-id registry "regid.dat": per process a chain of container records (state
// 1), each listing up to 32 registration-id records (state 2) that carry the id texts. Every
// id read from the file is checked before it is followed (on the grid, in the view, of the
// right state and owner), and walks are bounded by the number of records, so a damaged or
// altered chain ends a walk with 104 instead of looping or reaching outside the file.
#include <cstring>

#include "os_internal.h"
#include "registry_common.h"

using epc::regids;

namespace {

uint32_t W(const uint8_t *record, uint32_t offset)
{
    return epcrf_word(record + offset);
}

// Turns an id into an address, or null when it names no record. on_grid has to come first:
// epcrf_record raises an offset below the header to the first record instead of refusing it. The
// lookup can also map a new view, which is why callers keep ids and fetch again.
uint8_t *fetch(epcregcxt *c, uint32_t id)
{
    if (!epc::on_grid(id, EPC_RID_SIZE))
        return nullptr;
    return epcrf_address(c, id, EPC_RID_SIZE);
}

uint32_t record_count(const epcregcxt *c)
{
    return c->view_size > EPC_HEADER_SIZE ? (c->view_size - EPC_HEADER_SIZE) / EPC_RID_SIZE : 0;
}

bool text_equal(const uint8_t *record, const char *text)
{
    const size_t length = std::strlen(text);
    return W(record, RR_LENGTH) == length &&
           epc::field_text(reinterpret_cast<const char *>(record + RR_TEXT), 256) == text;
}

} // namespace

extern "C" {

epcstatus *epcrid_create(void)
{
    return epc::registry_create(regids);
}

epcstatus *epcrid_open(epcregcxt *context)
{
    if (!context)
        return epcst_add(nullptr, 103);
    return epc::registry_open(context, regids);
}

epcstatus *epcrid_close(epcregcxt *context)
{
    if (!context)
        return epcst_add(nullptr, 103);
    return epc::registry_close(context, regids);
}

epcstatus *epcrid_attach(epcregcxt *context)
{
    if (!context)
        return epcst_add(nullptr, 103);
    return epc::registry_attach(context, regids);
}

epcstatus *epcrid_next(epcregcxt *context, uint8_t **current)
{
    if (epcstatus *st = epc::registry_ready(context, regids, 106))
        return st;
    return epc::registry_next(context, EPC_RID_SIZE, current, 106);
}

epcstatus *epcrid_next_root(epcregcxt *context, uint8_t **current)
{
    for (;;) {
        if (epcstatus *st = epcrid_next(context, current))
            return st;
        if (W(*current, RID_STATE) == 1 && W(*current, RG_PREVIOUS) == 0)
            return nullptr;
    }
}

epcstatus *epcrid_find_root(epcregcxt *c, uint32_t key, uint32_t *id, uint8_t **container)
{
    if (epcstatus *st = epc::registry_ready(c, regids, 101))
        return st;
    // *id is only a hint. The record may have been freed and reused since, so key, state and the
    // missing previous link are checked before it is accepted; otherwise the scan below starts at
    // the first record and stores the id it finds.
    if (*id > 0 && epc::on_grid(*id, EPC_RID_SIZE)) {
        uint8_t *record = fetch(c, *id);
        if (record && W(record, RID_KEY) == key && W(record, RG_PREVIOUS) == 0 && W(record, RID_STATE) == 1) {
            *container = record;
            return nullptr;
        }
    }
    uint8_t *record = nullptr;
    for (;;) {
        if (epcstatus *st = epcrid_next_root(c, &record))
            return st;
        if (W(record, RID_KEY) == key) {
            *id = W(record, RID_ID);
            *container = record;
            return nullptr;
        }
    }
}

epcstatus *epcrid_next_member(epcregcxt *c, uint8_t **container, int32_t *index, uint8_t **record)
{
    // Follows containers iteratively; more hops than records means a loop.
    uint32_t hops = 0;
    for (;;) {
        uint8_t *group = *container;
        const uint32_t group_id = W(group, RID_ID);
        const uint32_t bitmap = W(group, RG_BITMAP);
        // A negative index starts the container; otherwise the search goes on after the slot
        // returned last. With index 3 and bitmap 0x29 (slots 0, 3 and 5) it starts at 4 and
        // returns slot 5.
        for (int32_t slot = *index < 0 ? 0 : *index + 1; slot < 32; ++slot) {
            if (!(bitmap & (1u << slot)))
                continue;
            uint8_t *member = fetch(c, W(group, RG_SLOTS + 4 * uint32_t(slot)));
            // Fetching the member may have replaced the view, so the container is looked up again
            // by its id.
            group = fetch(c, group_id);
            if (!group)
                return epcst_add(nullptr, 107);
            *container = group;
            if (!member)
                return epcst_add(nullptr, 104);
            if (W(member, RID_STATE) != 2 || W(member, RID_KEY) != W(group, RID_KEY))
                return epcst_add(nullptr, 104);
            *index = slot;
            *record = member;
            return nullptr;
        }
        const uint32_t next_id = W(group, RG_NEXT);
        // -1 with a null record is the regular end of the chain; epcrid_check_duplicate and
        // epcrid_remove_members tell it from damage by that code.
        if (next_id == 0) {
            *record = nullptr;
            return epcst_add(nullptr, -1);
        }
        uint8_t *next = fetch(c, next_id);
        if (!next)
            return epcst_add(nullptr, 107);
        // The next container must carry the same key, so a link into the chain of another key
        // stops the walk with 104.
        if (W(next, RID_STATE) != 1 || W(next, RID_KEY) != W(group, RID_KEY) || ++hops > record_count(c))
            return epcst_add(nullptr, 104);
        *container = next;
        *index = -1;
    }
}

epcstatus *epcrid_free_slot(epcregcxt *c, uint8_t **container, int32_t *index)
{
    uint32_t hops = 0;
    for (;;) {
        const uint32_t bitmap = W(*container, RG_BITMAP);
        if (bitmap != 0xffffffffu) {
            // The bitmap has a clear bit here, so the loop stops below 32: 0x17 (slots 0, 1, 2 and
            // 4) gives slot 3. The slot is only chosen; epcrid_add sets its bit once the member is
            // written.
            int32_t slot = 0;
            while (bitmap & (1u << slot))
                ++slot;
            *index = slot;
            return nullptr;
        }
        const uint32_t next_id = W(*container, RG_NEXT);
        if (next_id == 0)
            break;
        uint8_t *next = fetch(c, next_id);
        if (!next || W(next, RID_STATE) != 1 || ++hops > record_count(c))
            return epcst_add(nullptr, 100);
        *container = next;
    }
    // Every container is full. Id and key are read before epcrf_alloc, which may grow the file and
    // map a new view.
    const uint32_t full_id = W(*container, RID_ID);
    const uint32_t key = W(*container, RID_KEY);
    uint8_t *fresh = nullptr;
    if (epcstatus *st = epcrf_alloc(c, EPC_RID_SIZE, &fresh, 1))
        return epcst_add(st, 100);
    const uint32_t fresh_id = W(fresh, RID_ID);
    epcrf_set_word(fresh + RID_KEY, key);
    epcrf_set_word(fresh + RG_BITMAP, 0);
    epcrf_set_word(fresh + RG_NEXT, 0);
    epcrf_set_word(fresh + RG_PREVIOUS, full_id);
    uint8_t *full = fetch(c, full_id);
    if (!full)
        return epcst_add(nullptr, 100);
    // Linked last: the new container already has its key, empty bitmap and back link when the
    // chain first leads to it.
    epcrf_set_word(full + RG_NEXT, fresh_id);
    *container = fetch(c, fresh_id);
    *index = 0;
    return nullptr;
}

epcstatus *epcrid_check_duplicate(epcregcxt *c, uint8_t **first, uint32_t cf_number, uint32_t cf_value,
                                  uint32_t vendor, uint32_t facility, const char *text)
{
    // Walks with a local copy, so the caller's container pointer stays where it was. The same text
    // may occur again in the chain as long as vendor, facility or one of the two cf values
    // differs.
    uint8_t *group = *first;
    int32_t index = -1;
    uint8_t *member = nullptr;
    for (;;) {
        epcstatus *st = epcrid_next_member(c, &group, &index, &member);
        if (st) {
            if (epcst_first(st) == -1) {
                epcst_free(st);
                return nullptr;
            }
            return st;
        }
        if (W(member, RR_VENDOR) == vendor && W(member, RR_FACNUM) == facility && W(member, RR_CFNUM) == cf_number &&
            W(member, RR_CFVAL) == cf_value && text_equal(member, text))
            return epcst_add(nullptr, 53);
    }
}

// With a text, frees the first member that matches vendor, facility and text and stores its id;
// finding none returns the -1 of the walk. Without a text, frees every member of the chain, and
// there the -1 is success. Emptied containers stay linked for epcrid_remove to take out.
epcstatus *epcrid_remove_members(epcregcxt *c, uint8_t **container, uint32_t vendor, uint32_t facility,
                                 const char *text, uint32_t *id)
{
    uint8_t *group = *container;
    int32_t index = -1;
    uint8_t *member = nullptr;
    for (;;) {
        epcstatus *st = epcrid_next_member(c, &group, &index, &member);
        if (st) {
            if (epcst_first(st) == -1 && !text) {
                epcst_free(st);
                return nullptr;
            }
            return st;
        }
        if (text && !(W(member, RR_VENDOR) == vendor && W(member, RR_FACNUM) == facility && text_equal(member, text)))
            continue;
        const uint32_t member_id = W(member, RID_ID);
        const uint32_t group_id = W(group, RID_ID);
        if (epcstatus *f = epcrf_free(c, member, EPC_RID_SIZE))
            return epcst_add(f, 99);
        group = fetch(c, group_id);
        if (!group)
            return epcst_add(nullptr, 99);
        // Only the bitmap says whether a slot counts; the slot word keeps the freed id. Removing
        // slot 5 from 0x29 leaves 0x09, and the walk goes on after index 5.
        epcrf_set_word(group + RG_BITMAP, W(group, RG_BITMAP) & ~(1u << index));
        if (text) {
            if (id)
                *id = member_id;
            return nullptr;
        }
    }
}

epcstatus *epcrid_add(epcregcxt *c, uint32_t key, uint32_t *first_id, uint32_t cf_number, uint32_t cf_value,
                      uint32_t vendor, uint32_t facility, const char *text, uint32_t *id, uint8_t **record)
{
    if (!c)
        return epcst_add(nullptr, 103);
    if (!text || !*text || std::strlen(text) >= 256)
        return epcst_add(nullptr, 105);
    uint8_t *group = nullptr;
    int32_t slot = 0;
    epcstatus *st = epcrid_find_root(c, key, first_id, &group);
    // -1 means the scan met no root for the key, and a new chain is started below with slot still
    // 0. Any other status is a failure.
    if (st && epcst_first(st) != -1)
        return epcst_add(st, 95);
    if (st) {
        epcst_free(st);
        if (epcstatus *a = epcrf_alloc(c, EPC_RID_SIZE, &group, 1))
            return epcst_add(a, 95);
        epcrf_set_word(group + RID_KEY, key);
        epcrf_set_word(group + RG_BITMAP, 0);
        epcrf_set_word(group + RG_NEXT, 0);
        epcrf_set_word(group + RG_PREVIOUS, 0);
        *first_id = W(group, RID_ID);
    } else {
        if (epcstatus *d = epcrid_check_duplicate(c, &group, cf_number, cf_value, vendor, facility, text)) {
            // A duplicate goes back as a bare 53, without the 95 that is put on other failures.
            if (epcst_first(d) == 53)
                return d;
            return epcst_add(d, 95);
        }
        group = fetch(c, *first_id);
        if (!group)
            return epcst_add(nullptr, 95);
        if (epcstatus *f = epcrid_free_slot(c, &group, &slot))
            return epcst_add(f, 95);
        if (!group || slot < 0 || slot > 31)
            return epcst_add(nullptr, 95);
    }
    const uint32_t group_id = W(group, RID_ID);
    uint8_t *member = nullptr;
    if (epcstatus *a = epcrf_alloc(c, EPC_RID_SIZE, &member, 2))
        return epcst_add(a, 95);
    const size_t length = std::strlen(text);
    epcrf_set_word(member + RID_KEY, key);
    epcrf_set_word(member + RR_LENGTH, uint32_t(length));
    epcrf_set_word(member + RR_CFNUM, cf_number);
    epcrf_set_word(member + RR_CFVAL, cf_value);
    epcrf_set_word(member + RR_VENDOR, vendor);
    epcrf_set_word(member + RR_FACNUM, facility);
    epc::put_field(reinterpret_cast<char *>(member + RR_TEXT), 256, text);
    const uint32_t member_id = W(member, RID_ID);
    group = fetch(c, group_id);
    if (!group)
        return epcst_add(nullptr, 95);
    // The slot's id goes in before its bit, and the member was filled before both, so a walker
    // that sees the bit finds a finished record behind it.
    epcrf_set_word(group + RG_SLOTS + 4 * uint32_t(slot), member_id);
    epcrf_set_word(group + RG_BITMAP, W(group, RG_BITMAP) | (1u << slot));
    if (id)
        *id = member_id;
    if (record)
        *record = fetch(c, member_id);
    return nullptr;
}

epcstatus *epcrid_remove(epcregcxt *c, uint32_t key, uint32_t *first_id, uint32_t vendor, uint32_t facility,
                         const char *text, uint32_t *id)
{
    if (!c)
        return epcst_add(nullptr, 103);
    uint8_t *group = nullptr;
    if (epcstatus *st = epcrid_find_root(c, key, first_id, &group))
        return epcst_add(st, 98);
    if (epcstatus *st = epcrid_remove_members(c, &group, vendor, facility, text, id))
        return epcst_add(st, 98);
    uint32_t current = *first_id;
    uint32_t hops = 0;
    while (current != 0) {
        uint8_t *g = fetch(c, current);
        if (!g || W(g, RID_STATE) != 1 || ++hops > record_count(c) + 1)
            return epcst_add(nullptr, 98);
        const uint32_t next = W(g, RG_NEXT), previous = W(g, RG_PREVIOUS);
        const bool empty = W(g, RG_BITMAP) == 0;
        if (empty) {
            uint8_t *n = next ? fetch(c, next) : nullptr;
            uint8_t *p = previous ? fetch(c, previous) : nullptr;
            // Both neighbours are resolved before either is changed, so a bad link is refused with
            // both links as they were.
            if ((next && !n) || (previous && !p))
                return epcst_add(nullptr, 98);
            if (n && p) {
                epcrf_set_word(n + RG_PREVIOUS, previous);
                epcrf_set_word(p + RG_NEXT, next);
            } else if (n) {
                // Without a previous container the next one becomes the root, since
                // epcrid_next_root knows a root by a previous link of 0.
                epcrf_set_word(n + RG_PREVIOUS, 0);
            } else if (p) {
                epcrf_set_word(p + RG_NEXT, 0);
            }
        }
        // Removing one text empties at most one container, so the walk stops after the first empty
        // one; without a text it visits the whole chain.
        const uint32_t go_on = !next ? 0 : !text ? next : !empty ? next : 0;
        // A chain's only container stays when a single text was removed, so the key keeps its
        // root. Without a text all go: for A linked to B, A is freed and *first_id becomes B, then
        // B is freed and *first_id becomes 0.
        if (empty && (!text || next || previous)) {
            if (current == *first_id)
                *first_id = next;
            g = fetch(c, current);
            if (!g)
                return epcst_add(nullptr, 98);
            if (epcstatus *f = epcrf_free(c, g, EPC_RID_SIZE))
                return epcst_add(f, 98);
        }
        current = go_on;
    }
    return nullptr;
}

epcstatus *epcrid_remove_all(epcregcxt *c, uint32_t key, uint32_t *first_id)
{
    if (!c)
        return epcst_add(nullptr, 103);
    // The copy keeps the caller's id unchanged when epcrid_remove fails halfway; it is set to 0
    // only after the whole chain is gone.
    uint32_t copy = *first_id;
    if (epcstatus *st = epcrid_remove(c, key, &copy, 0, 0, nullptr, nullptr))
        return st;
    *first_id = 0;
    return nullptr;
}
}
