// Library cache pins: pinning an object's heaps with their loading through the host,
// pinning more heaps through a held pin, unpins, the downgrade of an exclusive pin, the
// recreate routine of object heaps, the initialisation of a loaded object and the latch
// clean-up after a failure.
//
// Entry points: kglpin, kglpim, kglunp, kglupn, kglupa, kgldnp, kgl_allocate_pin,
// kgl_pin_heaps, kgl_free_pin, kgl_release_pin, kglobal, kglobf0, kglhpd, kglini, kgllcu,
// kglpno, kglllo, kglpnp, kglpnc, kglupc, kglpnm, kglsxp, kgl_release_user_pins, kglkep,
// kglukp, kglmk0, kgl_keep, kgl_unkeep, kglrld, kglrvl, kglobcl, kglobfr, kglpnck,
// kgl_instance_status.
//
// Invariants, under the handle's child latch:
//  1. A data block's pin count is the number of pins whose mask holds it; a block with pins
//     is present (its bit in the handle's present mask set) and its heap's first extent is
//     pinned in the shared heap. At 0 pins an unkept heap becomes recreatable, owned by the
//     object, and a flush may free it through kglhpd.
//  2. The handle's pin mode is the strongest share or exclusive mode among its pin owners
//     (a null pin joins without changing it).
//  3. Heaps are built without the child latch, under the load latch, so that a load routine
//     can take other latches; bits join a pin's mask only once their heap is present.
#include "library_internal.h"

#include "kernel_internal.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <unordered_set>
#include <vector>

using namespace kgl;

namespace {

const char kLoadLatch[] = "library cache load lock";

// The count sticks at 254: from 253 it goes to 254 and stays there. The true number of uses is
// then lost, so kglunp and kglupc leave such a pin held, and 255 is never reached and can stand
// for a bad count.
void count_up(uint8_t &count)
{
    if (count < 254)
        ++count;
}

// Recomputed from the owner list each time, so a caller must first take the pin off the list or
// change its mode. Null pins are passed over; a handle with null owners alone gives 0.
uint8_t strongest_pin(kgl_handle *h)
{
    uint8_t m = 0;
    for (kgg_link *l = h->pin_owners.next; l != &h->pin_owners; l = l->next) {
        const uint8_t mode = entry_of<kgl_pin>(l)->mode;
        if (mode >= KGL_MODE_SHARE)
            m = std::max(m, mode);
    }
    return m;
}

// Steps back from the link inside a state object to its start. The result may be any kind of state
// object, so callers compare its type before they trust the fields of the pin they cast it to.
kgss_object *state_of(kgg_link *l)
{
    return reinterpret_cast<kgss_object *>(reinterpret_cast<char *>(l) - offsetof(kgss_object, link));
}

// True for an exclusive pin on an object that still carries the change flag. A pin without a
// handle or a handle without an object gives false. kglunp, kglupn and kglupa keep such a pin.
bool pending_change(const kgl_pin *p)
{
    const kgl_object *o = p->handle ? p->handle->object : nullptr;
    return p->mode == KGL_MODE_EXCLUSIVE && o && (o->flags & KGL_OBJ_CHANGES);
}

// A block's heap hangs under the shared heap and its first extent is managed by the cache.
bool shared_block(const kgl_data_block *b)
{
    // The flag test also rules out blocks that kgl_pin_heaps creates for writing: it sets flag 2,
    // and 2 & 7 is not 0, so the extent calls pass them by.
    return b && b->heap && !(b->flags & 7) && b->heap->extents;
}

// Only the step from 0 to 1 marks the heap's first extent; a second pin just makes the count 2.
// Each call needs a matching unpin_block, so the caller has to record the bit in a pin's mask.
void pin_block(kg_context *ctx, kgl_data_block *b)
{
    if (b->pin_count++ == 0 && shared_block(b))
        kgh_mark_first_extent(ctx, b->heap, 1);
}

void unpin_block(kg_context *ctx, kgl_handle *h, int i)
{
    // An absent block or one at count 0 is passed over, which keeps the count from wrapping below
    // 0.
    kgl_data_block *b = h->object->blocks[i];
    if (!b || b->pin_count == 0)
        return;
    // The last unpin gives the first extent up with the object as its owner, which makes the heap
    // recreatable. A kept heap holds on to its extent until kgl_unkeep does this same step.
    if (--b->pin_count == 0 && !(h->kept_heaps & (1u << i)) && shared_block(b))
        kgh_unpin_first_extent(ctx, b->heap, h->object, ctx->kgl_latches[h->latch_index].latch);
}

// Frees a block's heap and data, leaving its descriptor ready for another build.
void empty_block(kg_context *ctx, kgl_handle *h, int i)
{
    // The heap's extents are freed before its header is zeroed, because the zeroing wipes the
    // pointer they are reached by. The header stays allocated with null extents, so a second call
    // frees nothing. loaded_heaps is left alone on purpose of counting: built() sees the old bit
    // and counts the next build as a reload.
    kgl_data_block *b = h->object->blocks[i];
    if (b->heap && b->heap->extents)
        kghfrh(ctx, b->heap);
    if (b->heap)
        std::memset(static_cast<void *>(b->heap), 0, KGH_HEAP_SIZE(1));
    b->data = nullptr;
    b->pin_count = 0;
    h->present_heaps &= static_cast<uint8_t>(~(1u << i));
}


// The state object sits at the start of the pin, so its address is the pin's address; the same
// holds in the dump and clean-up routines below.
void free_pin_routine(kg_context *ctx, kgss_object *o, int kind)
{
    kgl_free_pin(ctx, reinterpret_cast<kgl_pin *>(o), kind == 2 ? 2 : 1);
}

void dump_pin_routine(kg_context *ctx, kgss_object *o, int level)
{
    kgssdc(ctx, o, level);
    auto *p = reinterpret_cast<kgl_pin *>(o);
    // A mode of 5 or more prints as entry 0, so a damaged pin can be dumped without reading past
    // the mode letters.
    kg::print(ctx, "%*sLIBRARY OBJECT PIN: pin=%p handle=%p mode=%c request=%c count=%u mask=%02x\n", 2 * level, "",
              static_cast<void *>(p), static_cast<void *>(p->handle), kglmod[p->mode < 5 ? p->mode : 0],
              kglmod[p->requested < 5 ? p->requested : 0], p->count, p->heaps);
}

void cleanup_pin_routine(kg_context *ctx, kgss_object *o)
{
    kgl_free_pin(ctx, reinterpret_cast<kgl_pin *>(o), 2);
}

// Takes the lock off its owner before its memory goes back, or the owner's list would lead into
// freed memory. load_heaps calls it directly at the end of a build, and it also stands in kglllo.
void free_load_lock_routine(kg_context *ctx, kgss_object *o, int)
{
    kgssrm(ctx, o);
    void *memory = o;
    kghxfr(ctx, area(ctx)->load_lock_allocator, &memory, 0);
}

void dump_load_lock_routine(kg_context *ctx, kgss_object *o, int level)
{
    kgssdc(ctx, o, level);
    kg::print(ctx, "%*sLIBRARY OBJECT LOAD LOCK: object=%p\n", 2 * level, "",
              static_cast<void *>(reinterpret_cast<kgl_load_lock *>(o)->object));
}

// The length counts the characters of the routine name without the closing null: 16 for
// "kgl_allocate_pin". It has to change together with the name.
void raise_not_latched(kg_context *ctx, const char *routine, size_t length)
{
    kgeasi(ctx, nullptr, KGL_ERR_NOT_LATCHED, 2, 1, 1, static_cast<int>(length), routine);
}

// Builds the missing heaps through the namespace's load routine, under the load latch and
// a load lock of the calling owner on the object. A routine that raises leaves every heap
// it was asked for as it was before.
void load_heaps(kg_context *ctx, kgl_handle *h, const kgl_load_request &request)
{
    const uint8_t missing = request.heaps;
    kgl_object *o = h->object;
    // The mask keeps the index within 16 entries. With no routine for the namespace nothing is
    // built and nothing is raised; built() then decides by each block's data pointer which heaps
    // exist.
    auto load = ctx->vector->lc_load_routines[h->name_space & 15];
    if (!load)
        return;
    kg_global_area *g = ctx->global;
    ctx->vector->lc_get_parent_latch(ctx, g->kgl_load_latch, kLoadLatch, 0, g->kgl_where[KGL_WHERE_LOAD]);
    void *memory = nullptr;
    kghxal(ctx, area(ctx)->load_lock_allocator, &memory, 0);
    auto *ll = static_cast<kgl_load_lock *>(memory);
    // The load lock hangs under the call owner while the build runs, and finish takes it off
    // again.
    kgssad(ctx, g->kgl_load_type, &ll->state, static_cast<kgss_object *>(kgl_owner(ctx, KGL_OWNER_CALL)));
    ll->object = o;
    // An exclusive load mode is what lets the load routine call kglini, kglmk0 and kglpnm when the
    // pin itself is only a share pin. The earlier value is saved and not just cleared, so that a
    // build nested in another on the same object leaves the outer one's mode in place.
    const uint8_t saved_mode = o->load_mode;
    o->load_mode = KGL_MODE_EXCLUSIVE;
    // Shared by the good and the failing path. It undoes the set-up in reverse order, the load
    // latch last, and must run before kgerse passes the error on, since control does not come back
    // from there.
    auto finish = [&] {
        o->load_mode = saved_mode;
        free_load_lock_routine(ctx, &ll->state, 1);
        ctx->vector->lc_free_parent_latch(ctx, g->kgl_load_latch, kLoadLatch);
    };
    if (kge_protected(ctx, [&] { load(ctx, h, &request); }, [](int) {}) != 0) {
        take_latch(ctx, h->latch_index, KGL_WHERE_LOAD);
        // Only blocks without pins are emptied, as a pinned one is in use by somebody. Heap 0 is
        // left out of the loop. The child latch is needed here because the load ran without it.
        for (int i = 1; i < 8; ++i)
            if ((missing & (1u << i)) && o->blocks[i] && !o->blocks[i]->pin_count)
                empty_block(ctx, h, i);
        free_latch(ctx, h->latch_index);
        finish();
        kgerse(ctx);
    }
    finish();
}

// Under the handle's latch: marks the heaps the load routine built as present and pins
// them; the heaps built.
uint8_t built(kg_context *ctx, kgl_handle *h, uint8_t asked)
{
    // The answer can be smaller than the request: asked for 0x12 with data in block 4 alone, it
    // returns 0x10. Each returned bit stands for one pin already added to its block, so the caller
    // must put the bits into exactly one pin's mask or the counts never return to 0.
    uint32_t *counters = area(ctx)->statistics[h->name_space & 15];
    uint8_t done = 0;
    for (int i = 0; i < 8; ++i) {
        const uint8_t bit = static_cast<uint8_t>(1u << i);
        kgl_data_block *b = h->object->blocks[i];
        if (!(asked & bit) || !b || !b->data)
            continue;
        // loaded_heaps keeps its bits when a heap is emptied, so a bit already set here means the
        // heap was built before and has been lost since.
        if (h->loaded_heaps & bit)
            ++counters[KGL_RELOADS];
        h->present_heaps |= bit;
        h->loaded_heaps |= bit;
        pin_block(ctx, b);
        done |= bit;
    }
    return done;
}

} // namespace

namespace kgl {

// The identifier word of a timestamp: its bytes 6, 5, 4 and 3.
uint32_t timestamp_word(const uint8_t *t)
{
    // With bytes 3 to 6 holding 0x01, 0x02, 0x03 and 0x04 the word is 0x04030201. A null pointer
    // gives 0; otherwise at least 7 bytes must be readable.
    return t ? (uint32_t{t[6]} << 24) | (uint32_t{t[5]} << 16) | (uint32_t{t[4]} << 8) | t[3] : 0;
}

// Creates the descriptor and the heap header, both from the shared heap, but no contents; the
// block's present bit stays clear until built() or kglmk0 sets it. kglobf0 frees the two pieces
// under the same two comment strings.
kgl_data_block *new_block(kg_context *ctx)
{
    kg_heap *shared = ctx->global->shared_heap;
    auto *b = static_cast<kgl_data_block *>(kghalf(ctx, shared, sizeof(kgl_data_block), 1, nullptr, "kglda"));
    b->heap = static_cast<kg_heap *>(kghalf(ctx, shared, KGH_HEAP_SIZE(1), 1, nullptr, "kgldahds"));
    return b;
}

// Unhooks the object from each handle its three tables refer to. The table memory itself is not
// freed here, as it lies in heap 0. Clearing the pointer at the end makes a second call, such as
// kglobf0 after kglobcl, do nothing.
void drop_tables(kg_context *ctx, kgl_object *o)
{
    auto *tables = static_cast<kgl_tables *>(o->tables);
    if (!tables)
        return;
    for (int which : {KGL_TAB_DEPENDENCIES, KGL_TAB_READ_ONLY, KGL_TAB_CHILDREN}) {
        const kgl_table &t = tables->table[which];
        // The child table is walked over its full size because its entries can have gaps between
        // them; the other two are walked up to their count.
        const uint16_t used = which == KGL_TAB_CHILDREN ? t.size : t.count;
        for (uint16_t i = 0; i < used; ++i) {
            auto *e = static_cast<kgl_reference *>(kgl_table_entry(&t, i));
            if (!e || !e->handle)
                continue;
            kgl_handle *referenced = e->handle;
            // The entry leaves the handle's reference list before the handle is checked for
            // remaining holders, so that this reference no longer speaks for it. The handle is
            // saved first because the entry's own pointer is cleared.
            unlink(&e->link);
            e->handle = nullptr;
            release_handle_if_unheld(ctx, referenced);
        }
    }
    o->tables = nullptr;
}

bool dependency_changed(kg_context *ctx, kgl_object *o)
{
    // Through the objects it depends on: one built against an object that is itself built
    // against a changed one is as stale. Each object is looked at once; what is found
    // unbroken stays so until an entry is next marked invalid.
    const uint32_t now = area(ctx)->dependency_breaks + 1;
    // The stamp is the break count plus one, so the 0 of a newly zeroed object never matches by
    // accident: with no breaks yet, now is 1. Any later break raises now and makes every older
    // stamp worthless.
    if (o->unbroken_at == now)
        return false;
    // pending is the stack of objects still to look at, seen holds those to stamp at the end, and
    // met stops the walk from going round for ever when objects depend on each other in a circle.
    std::vector<kgl_object *> pending{o}, seen{o};
    std::unordered_set<const kgl_object *> met{o};
    while (!pending.empty()) {
        kgl_object *at = pending.back();
        pending.pop_back();
        const auto *tables = static_cast<const kgl_tables *>(at->tables);
        // An object stamped for the current count has had its whole tree checked already, so its
        // dependencies are not walked again.
        if (!tables || at->unbroken_at == now)
            continue;
        const kgl_table &t = tables->table[KGL_TAB_DEPENDENCIES];
        for (uint16_t i = 0; i < t.count; ++i) {
            const auto *e = static_cast<const kgl_reference *>(kgl_table_entry(&t, i));
            if (!e || !(e->flags & KGL_REF_DEP))
                continue;
            // Nothing is stamped when a broken entry turns up, so the next call walks again and
            // finds it again.
            if (e->flags & KGL_REF_INV)
                return true;
            // Handles with the RON flag are not followed; neither are entries without a handle or
            // handles without an object.
            kgl_object *d = e->handle && !(e->handle->flags & KGL_HANDLE_RON) ? e->handle->object : nullptr;
            if (d && met.insert(d).second) {
                seen.push_back(d);
                pending.push_back(d);
            }
        }
    }
    // Stamps are given only after the whole walk came out clear. Stamped during the walk, an
    // object could count as unbroken before a broken entry further down was found.
    for (kgl_object *x : seen)
        x->unbroken_at = now;
    return false;
}

// Serves the waiters in the order they came and stops at the first that cannot be granted, so a
// stronger request is not overtaken by later weak ones. With share, share, exclusive waiting on an
// unpinned handle, the two share pins go in and the exclusive one ends the loop. The caller holds
// the child latch and must have brought pin_mode up to date first.
void grant_pin_waiters(kg_context *ctx, kgl_handle *h, posts &p)
{
    while (!is_empty(&h->pin_waiters)) {
        kgl_pin *w = entry_of<kgl_pin>(h->pin_waiters.next);
        if (!grantable_under(h->pin_mode, w->requested))
            break;
        unlink(&w->link);
        link_front(&h->pin_owners, &w->link);
        w->mode = w->requested;
        w->requested = 0;
        // Raised within the loop, so the next waiter is measured against the pins just granted. A
        // null pin leaves it as it is.
        if (w->mode >= KGL_MODE_SHARE)
            h->pin_mode = std::max(h->pin_mode, w->mode);
        // The flag tells kglpin, kglpnp and kglpnc that the pin cached in the lock is held and can
        // be used again.
        if (kgl_lock *k = w->lock)
            k->flags |= k->call_pin == w ? KGL_LOCK_PNC : KGL_LOCK_PNS;
        // The session is only noted here; the caller sends the posts once its list work is done.
        p.add(ctx, w->session);
    }
}

} // namespace kgl

extern "C" {

// The order is fixed by position: free, dump, clean-up, then a null that ends the table.
const kgss_routine kglpno[] = {reinterpret_cast<kgss_routine>(free_pin_routine),
                               reinterpret_cast<kgss_routine>(dump_pin_routine),
                               reinterpret_cast<kgss_routine>(cleanup_pin_routine), nullptr};
const kgss_routine kglllo[] = {reinterpret_cast<kgss_routine>(free_load_lock_routine),
                               reinterpret_cast<kgss_routine>(dump_load_lock_routine), nullptr};

// Gives the handle an empty object from the allocator that belongs to its latch. kgl_pin_heaps
// calls it under the child latch, which keeps two sessions from each creating one.
void kglobal(kg_context *ctx, kgl_handle *h)
{
    void *memory = nullptr;
    kghxal(ctx, area(ctx)->object_allocators[h->latch_index], &memory, 0);
    auto *o = static_cast<kgl_object *>(memory);
    // Later code counts on these zeros: null blocks mean nothing is created yet, null tables mean
    // no references, and unbroken_at 0 means not yet checked.
    std::memset(o, 0, sizeof *o);
    o->handle = h;
    h->object = o;
}

// Frees the contents of the object, while the object itself stays attached to its handle and can
// be filled again by kgl_pin_heaps.
void kglobf0(kg_context *ctx, kgl_object *o, int)
{
    kgl_handle *h = o->handle;
    kg_heap *shared = ctx->global->shared_heap;
    // An object with the low pflags bit may be freed only under the latch at index
    // kgl_latch_count, the last one in the latch array.
    if ((o->pflags & 1) && !holds(ctx, ctx->kgl_latch_count)) {
        raise(ctx, KGL_ERR_FREE_UNLATCHED, 1, low32(h));
        return;
    }
    // The tables go with heap 0.
    drop_tables(ctx, o);
    o->pflags &= static_cast<uint8_t>(~1u);
    // Heap 0 goes last. Within a block the order is contents, header, descriptor, because each is
    // reached through the one freed after it.
    for (int i = 7; i >= 0; --i) {
        kgl_data_block *b = o->blocks[i];
        if (!b)
            continue;
        if (b->heap && b->heap->extents)
            kghfrh(ctx, b->heap);
        if (b->heap)
            kghfrf(ctx, shared, b->heap, "kgldahds");
        kghfrf(ctx, shared, b, "kglda");
        o->blocks[i] = nullptr;
    }
    h->present_heaps = 0;
}

// Returns a pin that is granted, after a wait if necessary, or null when no_wait forbids the wait
// or an error is raised. The caller must hold the handle's child latch. The new pin has count 0;
// kglpin raises it once everything else has succeeded.
kgl_pin *kgl_allocate_pin(kg_context *ctx, kgl_handle *h, uint8_t mode, void *owner, kgl_lock *cache_in,
                          int call_kind, int no_wait)
{
    const int32_t latch = h->latch_index;
    if (!holds(ctx, latch)) {
        raise_not_latched(ctx, "kgl_allocate_pin", 16);
        return nullptr;
    }
    // A request has to queue behind existing waiters even if its mode would fit with the present
    // owners; otherwise a stream of share pins could hold off an exclusive one for ever.
    const bool grantable = grantable_under(h->pin_mode, mode) && is_empty(&h->pin_waiters);
    // Leaves before anything is allocated or linked, so there is nothing to undo.
    if (no_wait && !grantable)
        return nullptr;
    kgl_pin *p = cache_in ? (call_kind ? cache_in->call_pin : cache_in->session_pin) : nullptr;
    // A pin cached in the lock can be used again only when idle. A count above 0 means somebody
    // still uses it, and taking it would mix up two pins.
    if (p && p->count != 0) {
        raise(ctx, KGL_ERR_CACHED_PIN_COUNT, 2, low32(p), p->count);
        return nullptr;
    }
    // Only a new pin is zeroed and linked under the owner. A cached one was reset by kgl_free_pin
    // and never left its owner.
    if (!p) {
        void *memory = nullptr;
        kghxal(ctx, area(ctx)->pin_allocators[latch], &memory, 0);
        p = static_cast<kgl_pin *>(memory);
        std::memset(p, 0, sizeof *p);
        kgssad(ctx, ctx->global->kgl_pin_type, &p->state, static_cast<kgss_object *>(owner));
    }
    // The user is what kglpin compares to notice a pin of its own user, and what
    // kgl_release_user_pins searches for; the session is the one to post when a wait ends.
    p->user = kgl_owner(ctx, KGL_OWNER_USER);
    p->session = kgl_owner(ctx, KGL_OWNER_SESSION);
    if (p->session)
        std::memcpy(&p->session_value, static_cast<char *>(p->session) + ctx->vector->lc_session_field,
                    sizeof p->session_value);
    p->handle = h;
    p->lock = cache_in;
    if (cache_in) {
        (call_kind ? cache_in->call_pin : cache_in->session_pin) = p;
    }
    pin_handle(ctx, h);
    // The operands are stored before the code, because kgllcu acts on any slot whose code is set
    // and reads its operands then. Cleared in the opposite sense, the code goes to 0 once the
    // links and modes agree.
    kgl_recovery_slot &slot = recovery_slot(ctx, latch);
    slot.operands[0] = p;
    slot.operands[1] = h;
    slot.code = KGL_RECOVER_GRANT;
    if (grantable) {
        link_front(&h->pin_owners, &p->link);
        p->mode = mode;
        // The pin is linked first and the handle's mode raised after it; if that is cut short,
        // kgllcu computes the mode anew from the owner list.
        if (mode >= KGL_MODE_SHARE)
            h->pin_mode = std::max(h->pin_mode, mode);
        slot.code = 0;
    } else {
        // A waiter keeps mode 0 and carries its wish in requested. Linking it behind the last
        // element puts it at the tail, which is the order grant_pin_waiters relies on. The slot is
        // cleared before the wait because the queueing is complete by then.
        p->requested = mode;
        link_front(h->pin_waiters.previous, &p->link);
        slot.code = 0;
        wait_for_grant(ctx, h, p, false);
    }
    if (cache_in)
        cache_in->flags |= call_kind ? KGL_LOCK_PNC : KGL_LOCK_PNS;
    return p;
}

// Returns with the child latch held on each path that does not raise, and kglpim and kglpnm free
// it afterwards. With load set the absent heaps are built here; without it they are reported back
// in r->heaps for the caller to build.
void kgl_pin_heaps(kg_context *ctx, kgl_pin *p, kgl_request *r, int load)
{
    kgl_handle *h = p->handle;
    const int32_t latch = h->latch_index;
    take_latch(ctx, latch, KGL_WHERE_LOAD);
    if (!h->object)
        kglobal(ctx, h);
    kgl_object *o = h->object;
    uint32_t *counters = area(ctx)->statistics[h->name_space & 15];
    // A pin that claims heap 0 while the block has no pins contradicts the counts, so the work
    // stops before more is built on it. The latch is given up before the error is raised.
    if ((p->heaps & 1) && (!o->blocks[0] || o->blocks[0]->pin_count == 0)) {
        free_latch(ctx, latch);
        raise(ctx, KGL_ERR_HEAP0_UNPINNED, 1, low32(h));
        return;
    }
    // Splits the request into heaps to pin now and heaps to build. For r->heaps 0x13, a mask of
    // 0x01 and present heaps 0x03, want is 0x12 and missing is 0x10: block 1 is pinned at once and
    // block 4 has to be built.
    const uint8_t want = static_cast<uint8_t>(r->heaps & ~p->heaps);
    ++counters[KGL_PINS];
    for (int i = 0; i < 8; ++i)
        if ((want & (1u << i)) && !o->blocks[i]) {
            o->blocks[i] = new_block(ctx);
            if (r->write_heaps & (1u << i))
                o->blocks[i]->flags |= 2;
        }
    const uint8_t missing = static_cast<uint8_t>(want & ~h->present_heaps);
    // A hit means that no heap had to be built for this request.
    if (!missing)
        ++counters[KGL_PIN_HITS];
    // Heaps already there are pinned before the latch is given up, so that a flush cannot take
    // them away during the build.
    for (int i = 0; i < 8; ++i)
        if ((want & ~missing) & (1u << i)) {
            pin_block(ctx, o->blocks[i]);
            p->heaps |= static_cast<uint8_t>(1u << i);
        }
    if (!load) {
        r->pinned_heaps = p->heaps;
        r->heaps = missing;
        return;
    }
    if (!missing)
        return;
    // While this flag is set kgldnp refuses to weaken the pin.
    p->flags |= KGL_PIN_BUILDS;
    free_latch(ctx, latch);
    const kgl_load_request request{static_cast<uint8_t>(r->flags), p->mode, missing};
    load_heaps(ctx, h, request);
    take_latch(ctx, latch, KGL_WHERE_LOAD);
    // Only heaps that have data now enter the mask, so a load routine that built fewer than asked
    // leaves the others out of it.
    p->heaps |= built(ctx, h, missing);
    p->flags &= static_cast<uint8_t>(~KGL_PIN_BUILDS);
    r->pinned_heaps = p->heaps;
}

// Adds heaps to a pin already granted; kglpin uses it for its first heaps too. Writing needs an
// exclusive pin, and an empty request is refused.
void kglpim(kg_context *ctx, kgl_request *r, kgl_pin *p)
{
    if (!r->heaps || (r->write_heaps && p->mode != KGL_MODE_EXCLUSIVE)) {
        raise(ctx, KGL_ERR_MORE_HEAPS, 3, r->heaps, r->write_heaps, low32(p));
        return;
    }
    // Heap 0 joins every request but is never marked for writing: heaps 0x10 with write mask 0x11
    // becomes heaps 0x11 with write mask 0x10.
    r->heaps |= 1;
    r->write_heaps &= static_cast<uint8_t>(~1u);
    kgl_handle *h = p->handle;
    const int32_t latch = h->latch_index;
    if (h->flags & KGL_HANDLE_CGA) {
        if ((r->heaps & ~p->heaps) &&
            kge_protected(ctx, [&] { kgl_pin_private_heaps(ctx, p, r, 1); }, [](int) {}) != 0) {
            // After a failed build of private heaps the mask is cut to what the handle really has,
            // before the error goes on.
            p->heaps = h->present_heaps;
            kgerse(ctx);
        }
        return;
    }
    if (r->heaps & ~p->heaps) {
        if (kge_protected(ctx, [&] { kgl_pin_heaps(ctx, p, r, 1); }, [](int) {}) != 0) {
            // A count of 0 belongs to a pin that kglpin has not handed out yet, and kglpin frees
            // it as a whole. Only a pin already in use is trimmed here.
            if (p->count != 0) {
                // The pin keeps only heaps that are present.
                take_latch(ctx, latch, KGL_WHERE_LOAD);
                // The recovery code covers the loop: if it is cut short, kgllcu sets the pin count
                // of absent blocks to 0. Heap 0 is left out in both places.
                kgl_recovery_slot &slot = recovery_slot(ctx, latch);
                slot.operands[0] = h->object;
                slot.code = KGL_RECOVER_DATA_PINS;
                for (int i = 7; i >= 1; --i) {
                    const uint8_t bit = static_cast<uint8_t>(1u << i);
                    if ((p->heaps & bit) && !(h->present_heaps & bit)) {
                        unpin_block(ctx, h, i);
                        p->heaps &= static_cast<uint8_t>(~bit);
                    }
                }
                slot.code = 0;
                free_latch(ctx, latch);
            }
            kgerse(ctx);
        }
    }
    // Gives up the latch with which kgl_pin_heaps returned.
    free_latch(ctx, latch);
}

// Returns the object with its heaps pinned, or null with the reason in r->status or an error
// raised. It tries in turn the pin cached in the lock, a pin the owner already has, and a new one,
// then loads heaps through kglpim and raises the use count last.
kgl_object *kglpin(kg_context *ctx, kgl_request *r, kgl_lock *k, kgl_handle *h, uint8_t mode, int kind,
                   kgl_pin **pin_out)
{
    const uint32_t f = r->flags;
    const bool ron = h->flags & KGL_HANDLE_RON;
    // Write heaps and CGA handles need an exclusive pin of the call; a transaction may own it as
    // well, but not for a CGA handle.
    if (!r->heaps || ((r->write_heaps || (h->flags & KGL_HANDLE_CGA)) &&
                      !(mode == KGL_MODE_EXCLUSIVE &&
                        (kind == KGL_OWNER_CALL || (kind == KGL_OWNER_TRANSACTION && !(h->flags & KGL_HANDLE_CGA)))))) {
        kgeasi(ctx, nullptr, KGL_ERR_PIN_HEAPS, 2, 6, 0, static_cast<uint32_t>(r->heaps), 0,
               static_cast<uint32_t>(r->write_heaps), 0, h->flags, 0, low32(h), 0, static_cast<uint32_t>(mode), 0,
               static_cast<uint32_t>(kind));
        return nullptr;
    }
    r->heaps |= 1;
    r->write_heaps &= static_cast<uint8_t>(~1u);
    // Callers can ask for share or exclusive only; the null mode arises further down. Exclusive
    // needs an exclusive lock, no lock at all, or a RON handle.
    if (!(mode == KGL_MODE_SHARE ||
          (mode == KGL_MODE_EXCLUSIVE && (!k || k->mode == KGL_MODE_EXCLUSIVE || ron)))) {
        raise(ctx, KGL_ERR_PIN_MODE, 3, mode, low32(k), low32(h));
        return nullptr;
    }
    // Outside RON handles an exclusive pin must belong to the transaction. Since a CGA handle has
    // passed the earlier test with the call as owner, it must be RON as well to get through here.
    if (mode == KGL_MODE_EXCLUSIVE && !ron && kind != KGL_OWNER_TRANSACTION) {
        raise(ctx, KGL_ERR_EXCLUSIVE_OWNER, 3, static_cast<uint32_t>(kind), mode, low32(h));
        return nullptr;
    }
    void *owner = kgl_owner(ctx, kind);
    if (!owner) {
        raise(ctx, KGL_ERR_PIN_NO_OWNER, 2, static_cast<uint32_t>(kind), low32(h));
        return nullptr;
    }
    // Private pins take neither latch nor queue. Their count is simply set to 1, and kglunp sets
    // it back to 0.
    if (h->flags & KGL_HANDLE_CGA) {
        kgl_pin *p = kgl_private_pin(ctx, h);
        kglpim(ctx, r, p);
        r->status = KGL_STATUS_DONE;
        p->count = 1;
        if (pin_out)
            *pin_out = p;
        return h->object;
    }
    if (k && k->handle != h) {
        raise(ctx, KGL_ERR_LOCK_HANDLE, 2, low32(h), low32(k->handle));
        return nullptr;
    }
    const int32_t latch = h->latch_index;
    kgl_pin *p = nullptr;
    if (k && ((kind == KGL_OWNER_CALL && (k->flags & KGL_LOCK_PNC)) ||
              (kind == KGL_OWNER_SESSION && (k->flags & KGL_LOCK_PNS)))) {
        p = kind == KGL_OWNER_CALL ? k->call_pin : k->session_pin;
        // A cached null pin is accepted for a share request, because it was itself granted as null
        // in place of share when the user already held the handle exclusively.
        if (!(p->mode == KGL_MODE_NULL && mode == KGL_MODE_SHARE) && !covers(p->mode, mode)) {
            kgeasi(ctx, nullptr, KGL_ERR_CACHED_PIN, 2, 5, 0, static_cast<uint32_t>(mode), 0, low32(p), 0, low32(k),
                   0, low32(h), 0, low32(owner));
            return nullptr;
        }
    }
    take_latch(ctx, latch, KGL_WHERE_LOOKUP);
    const bool caches = k && (kind == KGL_OWNER_SESSION || kind == KGL_OWNER_CALL);
    uint8_t asked = mode;
    if (!p) {
        // If the front owner is an exclusive pin of the same user, a share request would make the
        // user wait for itself. It is turned into a null request, which joins the owners without a
        // conflict.
        if (mode == KGL_MODE_SHARE && (kind == KGL_OWNER_TRANSACTION || kind == KGL_OWNER_CALL) && !ron &&
            h->pin_mode == KGL_MODE_EXCLUSIVE && !is_empty(&h->pin_owners) &&
            entry_of<kgl_pin>(h->pin_owners.next)->user == kgl_owner(ctx, KGL_OWNER_USER))
            asked = KGL_MODE_NULL;
        // Requests that cannot cache in a lock search the owner's state objects for a pin on this
        // handle. With pin_mode 0 there is no share or exclusive pin to find. A waiting pin has
        // mode 0 and is passed over.
        if (!caches && h->pin_mode) {
            auto *o = static_cast<kgss_object *>(owner);
            for (kgg_link *l = o->children.next; l != &o->children; l = l->next) {
                kgss_object *so = state_of(l);
                auto *q = reinterpret_cast<kgl_pin *>(so);
                if (so->type == ctx->global->kgl_pin_type && q->handle == h && q->mode != KGL_MODE_NONE) {
                    p = q;
                    break;
                }
            }
            if (p && !covers(p->mode, asked)) {
                // A held pin that is too weak is an error unless the caller allows it; then that
                // pin is used as it stands and the status tells of it.
                if (!(f & KGL_REQ_WEAKER_PIN_OK)) {
                    free_latch(ctx, latch);
                    kgeasi(ctx, nullptr, KGL_ERR_WEAKER_PIN, 2, 4, 0, static_cast<uint32_t>(asked), 0, low32(p), 0,
                           low32(h), 0, low32(owner));
                    return nullptr;
                }
                r->status = KGL_STATUS_WEAKER;
            }
        }
    }
    bool fresh = false;
    if (!p) {
        if (f & KGL_REQ_NO_NEW_PIN) {
            free_latch(ctx, latch);
            r->status = KGL_STATUS_NOT_HELD;
            return nullptr;
        }
        // The wish not to wait counts only for RON handles; on others the call waits regardless of
        // the flag.
        p = kgl_allocate_pin(ctx, h, asked, owner, caches ? k : nullptr, kind == KGL_OWNER_CALL,
                             (f & KGL_REQ_NO_WAIT) && ron);
        if (!p) {
            free_latch(ctx, latch);
            r->status = KGL_STATUS_WOULD_WAIT;
            return nullptr;
        }
        fresh = true;
        const kgl_object *o = h->object;
        uint8_t status = 0;
        // These tests come after the grant because a wait may have let the lock be broken or the
        // object change. The first that matches decides. The test for an unknown state comes
        // before those that read o, so a null object ends there and is not read through. They
        // apply to new pins alone.
        if (k && (k->flags & KGL_LOCK_BRO))
            status = KGL_STATUS_BROKEN;
        else if ((f & (KGL_REQ_MUST_EXIST | KGL_REQ_FAIL_INVALID | KGL_REQ_HEAPS_PRESENT)) &&
                 (!o || !(o->flags & (KGL_OBJ_EXS | KGL_OBJ_NEX))))
            status = KGL_STATUS_UNKNOWN;
        else if ((f & KGL_REQ_MUST_EXIST) && !(o->flags & KGL_OBJ_EXS))
            status = KGL_STATUS_NOT_EXIST;
        else if ((f & KGL_REQ_FAIL_INVALID) && o->status == KGL_INVL)
            status = KGL_STATUS_INVALID;
        else if ((f & KGL_REQ_HEAPS_PRESENT) && (r->heaps & ~h->present_heaps))
            status = KGL_STATUS_NOT_PRESENT;
        else if ((f & KGL_REQ_EXISTENCE) && o && (o->flags & KGL_OBJ_EXS))
            status = KGL_STATUS_EXISTS;
        else if ((f & KGL_REQ_EXISTENCE) && o && (o->flags & KGL_OBJ_NEX))
            status = KGL_STATUS_NOT_EXIST;
        // The existence request ends here too when the answer is known, without building a heap.
        // If the object carries neither flag the call goes on and loads it.
        if (status) {
            kgl_free_pin(ctx, p, 1);
            free_latch(ctx, latch);
            r->status = status;
            return nullptr;
        }
    }
    if (kge_protected(ctx, [&] { kglpim(ctx, r, p); }, [](int) {}) != 0) {
        // A latch still held means the error struck in the middle of latched work, so kgllcu
        // finishes or undoes what the slots name before the latch is given up.
        if (holds(ctx, latch)) {
            kgllcu(ctx, 1, ctx->kgl_latches[latch].latch);
            free_latch(ctx, latch);
        }
        // Count 0 marks a pin nobody has been given yet, so it goes; one with earlier uses stays
        // for them.
        if (p->count == 0)
            kgl_free_pin(ctx, p, 2);
        kgerse(ctx);
    }
    // Heaps are built without the child latch, so the lock can have been broken since the first
    // test.
    if (fresh && k && (k->flags & KGL_LOCK_BRO)) {
        kgl_free_pin(ctx, p, 1);
        r->status = KGL_STATUS_BROKEN;
        return nullptr;
    }
    if (r->kind == KGL_BY_DEPENDENCY && r->handle && r->handle->object && r->handle->object->tables) {
        // The dependency may have turned invalid while the pin waited or loaded.
        const kgl_table &t = static_cast<kgl_tables *>(r->handle->object->tables)->table[KGL_TAB_DEPENDENCIES];
        const auto *e = static_cast<const kgl_reference *>(kgl_table_entry(&t, r->index));
        if (e && (e->flags & KGL_REF_INV)) {
            if (p->count == 0)
                kgl_free_pin(ctx, p, 1);
            free_latch(ctx, latch);
            r->status = KGL_STATUS_INVALID;
            return nullptr;
        }
    }
    if (r->status != KGL_STATUS_WEAKER)
        r->status = KGL_STATUS_DONE;
    take_latch(ctx, latch, KGL_WHERE_LOOKUP);
    if (f & KGL_REQ_EXECUTE)
        ++h->executions;
    // Done once for each new exclusive pin; a further use of the same pin does not repeat it.
    if (fresh && mode == KGL_MODE_EXCLUSIVE && !ron)
        kglhdcb(ctx, h);
    free_latch(ctx, latch);
    // Raised only when nothing can fail any more, since the error paths above take count 0 to mean
    // that the pin may be freed.
    count_up(p->count);
    if (pin_out)
        *pin_out = p;
    return h->object;
}

// Takes the pin out of the handle whatever its count and lets waiters in. A pin without a handle
// is already free and is passed over, so a repeated call on an idle cached pin does nothing. The
// last argument has no effect.
void kgl_free_pin(kg_context *ctx, kgl_pin *p, int)
{
    kgl_handle *h = p->handle;
    if (!h)
        return;
    if (p->flags & KGL_PIN_PRIVATE) {
        // The call heap holds it and goes with the call.
        kgssrm(ctx, &p->state);
        p->handle = nullptr;
        return;
    }
    const int32_t latch = h->latch_index;
    // Remembers whether the caller had the latch, so that it is left in the state it was found in.
    const bool took = !holds(ctx, latch);
    take_latch(ctx, latch, KGL_WHERE_FREE);
    kgl_recovery_slot &slot = recovery_slot(ctx, latch);
    slot.operands[0] = p;
    slot.operands[1] = h;
    slot.code = KGL_RECOVER_GRANT;
    // Each bit of the mask is worth one pin on its block; heap 0 is given up last.
    if (h->object)
        for (int i = 7; i >= 0; --i)
            if (p->heaps & (1u << i))
                unpin_block(ctx, h, i);
    p->heaps = 0;
    unlink(&p->link);
    // In transit the pin is on neither the owner nor the waiter list, so it plays no part in the
    // new mode. With its mode already 0, kgllcu would drop it from the transit list and not return
    // it to the owners.
    link_front(&h->pins_in_transit, &p->link);
    p->mode = 0;
    p->requested = 0;
    // The mode must be lowered before the waiters are looked at, or they would be measured against
    // the pin that is leaving.
    h->pin_mode = strongest_pin(h);
    posts ps;
    grant_pin_waiters(ctx, h, ps);
    unlink(&p->link);
    slot.code = 0;
    // The null handle marks the pin as free; kglupa and kglsxp pass over such pins.
    p->handle = nullptr;
    p->count = 0;
    if (kgl_lock *k = p->lock) {
        // A pin cached in its lock stays there for the lock's next pin.
        k->flags &= static_cast<uint8_t>(~(k->call_pin == p ? KGL_LOCK_PNC : KGL_LOCK_PNS));
    } else {
        // A pin outside a lock leaves its owner's list first and only then goes back to the
        // allocator of its latch.
        kgssrm(ctx, &p->state);
        void *memory = p;
        kghxfr(ctx, area(ctx)->pin_allocators[latch], &memory, 0);
    }
    release_handle_if_unheld(ctx, h);
    if (took)
        free_latch(ctx, latch);
    // Where this call took the latch, sessions are posted after it is given up, so that they do
    // not wake only to wait for it.
    ps.send(ctx);
}

void kgl_release_pin(kg_context *ctx, kgl_pin *p, int mode)
{
    kgl_free_pin(ctx, p, mode);
}

// Takes back one use and clears the caller's pointer. A pin used twice goes from 2 to 1 on the
// first call and is released on the second.
void kglunp(kg_context *ctx, kgl_pin **cell)
{
    if (!cell || !*cell)
        return;
    kgl_pin *p = *cell;
    *cell = nullptr;
    // Neither value belongs to a pin in use: 0 was never handed out or is already released, and
    // count_up cannot reach 255.
    if (p->count == 0 || p->count == 255) {
        raise(ctx, KGL_ERR_UNPIN_COUNT, 2, low32(p), p->count);
        return;
    }
    if (p->flags & KGL_PIN_PRIVATE) {
        p->count = 0;
        return;
    }
    if (p->count == 254)
        return;
    if (p->count > 1) {
        --p->count;
        return;
    }
    // An exclusive pin of a pending change stays until the change is flushed.
    if (pending_change(p))
        return;
    kgl_release_pin(ctx, p, 1);
}

// Ends all uses at once: a pin with count 5, or one stuck at 254, is released by a single call.
// The pin of a pending change stays, as in kglunp.
void kglupn(kg_context *ctx, kgl_pin **cell)
{
    if (!cell || !*cell)
        return;
    kgl_pin *p = *cell;
    *cell = nullptr;
    if (p->count == 0 || p->count == 255) {
        raise(ctx, KGL_ERR_UNPIN_ALL_COUNT, 2, low32(p), p->count);
        return;
    }
    if (pending_change(p))
        return;
    kgl_release_pin(ctx, p, 1);
}

// Releases the pins of one owner regardless of their counts. The next link is read before a pin is
// freed, because freeing can take the pin off this very list.
void kglupa(kg_context *ctx, int kind)
{
    auto *o = static_cast<kgss_object *>(kgl_owner(ctx, kind));
    if (!o)
        return;
    for (kgg_link *l = o->children.next, *next; l != &o->children; l = next) {
        next = l->next;
        kgss_object *so = state_of(l);
        auto *p = reinterpret_cast<kgl_pin *>(so);
        if (so->type == ctx->global->kgl_pin_type && p->handle && !pending_change(p))
            kgl_free_pin(ctx, p, 1);
    }
}

// Weakens an exclusive pin to share while its heaps stay pinned. It is confined to RON handles and
// refused for private pins and during a build.
void kgldnp(kg_context *ctx, kgl_pin *p)
{
    kgl_handle *h = p->handle;
    if (!h || p->mode != KGL_MODE_EXCLUSIVE || !(h->flags & KGL_HANDLE_RON) ||
        (p->flags & (KGL_PIN_PRIVATE | KGL_PIN_BUILDS))) {
        raise(ctx, KGL_ERR_DOWNGRADE, 1, low32(p));
        return;
    }
    const int32_t latch = h->latch_index;
    take_latch(ctx, latch, KGL_WHERE_LOOKUP);
    kgl_recovery_slot &slot = recovery_slot(ctx, latch);
    slot.operands[0] = p;
    slot.operands[1] = h;
    slot.code = KGL_RECOVER_GRANT;
    // The pin stays in the owner list; its new mode is set first so that strongest_pin sees it and
    // waiting share pins can be granted.
    p->mode = KGL_MODE_SHARE;
    h->pin_mode = strongest_pin(h);
    posts ps;
    grant_pin_waiters(ctx, h, ps);
    slot.code = 0;
    free_latch(ctx, latch);
    ps.send(ctx);
}

// Decides whether a flush may have a heap: 1 means it was freed, 0 that it was not. Heap 0 takes
// the entire contents of the object with it, while any other heap goes alone and can be built
// again.
uint32_t kglhpd(kg_context *ctx, kg_heap *heap, void *owner)
{
    auto *o = static_cast<kgl_object *>(owner);
    if (!o)
        return 0;
    kgl_handle *h = o->handle;
    int i = 0;
    // If no block has this heap, i ends at 8; the block pointer below is then null and the request
    // ends in the error branch.
    while (i < 8 && !(o->blocks[i] && o->blocks[i]->heap == heap))
        ++i;
    flush_latch held(ctx, h->latch_index, KGL_WHERE_FREE);
    if (i == 0) {
        // A pinned object is an ordinary refusal. The states tested next should not meet a flush
        // at all, so they are reported and raised.
        if (h->pin_mode)
            return 0;
        if (h->kept_heaps || (h->flags & KGL_HANDLE_FRE) ||
            ((h->flags & KGL_HANDLE_PN0) && (h->lock_mode || !is_empty(&h->locks_in_transit)))) {
            kg::print(ctx, "*** KGL INTERNAL ERROR 17068 ***\n");
            kg::print(ctx, "handle=%p flags=%08x lock=%c pin=%c kept=%02x\n", static_cast<void *>(h), h->flags,
                      kglmod[h->lock_mode < 5 ? h->lock_mode : 0], kglmod[h->pin_mode < 5 ? h->pin_mode : 0],
                      h->kept_heaps);
            if (ctx->vector->dump)
                ctx->vector->dump(ctx, 9999);
            // The latch is given up before the raise, which may not return here.
            held.leave();
            raise(ctx, KGL_ERR_HEAP_HELD, 1, low32(h));
            return 0;
        }
        kglobf0(ctx, o, 0);
        release_handle_if_unheld(ctx, h);
        return 1;
    }
    kgl_data_block *b = i < 8 ? o->blocks[i] : nullptr;
    const uint8_t bit = static_cast<uint8_t>(1u << (i & 7));
    if (!b || (h->kept_heaps & bit) || b->pin_count || !b->data) {
        kg::print(ctx, "*** KGL INTERNAL ERROR 17074 ***\n");
        kg::print(ctx, "handle=%p heap=%p block=%d\n", static_cast<void *>(h), static_cast<void *>(heap), i);
        held.leave();
        raise(ctx, KGL_ERR_BLOCK_HELD, 2, low32(h), low32(heap));
        return 0;
    }
    kgl_recovery_slot &slot = recovery_slot(ctx, h->latch_index);
    slot.operands[0] = o;
    slot.code = 11;
    empty_block(ctx, h, i);
    slot.code = 0;
    return 1;
}

// Records what a load found out about the object: flags, type, status and timestamp. It is allowed
// during a load, where load_heaps has set the load mode, or under an exclusive pin.
void kglini(kg_context *ctx, kgl_handle *h, uint16_t flags, uint8_t status, uint8_t type, const uint8_t *timestamp,
            uint32_t key)
{
    kgl_object *o = h->object;
    if (!o || (o->load_mode != KGL_MODE_EXCLUSIVE && h->pin_mode != KGL_MODE_EXCLUSIVE)) {
        raise(ctx, KGL_ERR_INIT_MODE, 1, low32(h));
        return;
    }
    // Replaced before anything else reads it, so both kgl_instance_status and the object get the
    // invalid status.
    if (status == KGL_KPTS)
        status = KGL_INVL;
    if ((key || h->invalidation_mode) && ctx->global->kgl_instance_locks &&
        (area(ctx)->flags & KGL_AREA_INVALIDATION_IL))
        kgl_instance_status(ctx, h, status, timestamp_word(timestamp), key);
    o->flags = flags;
    // The type is stored only for an object that exists; otherwise the earlier one stays.
    if (flags & KGL_OBJ_EXS)
        o->type = type;
    o->status = status;
    kgl_name_record *n = h->name;
    if (!n)
        return;
    // For a RON handle a given timestamp is stored without comparing, and a null one leaves the
    // old in place.
    if (h->flags & KGL_HANDLE_RON) {
        if (timestamp) {
            std::memcpy(n->timestamp, timestamp, sizeof n->timestamp);
            n->flags |= 1;
        }
        return;
    }
    const int32_t latch = h->latch_index;
    const bool took = !holds(ctx, latch);
    take_latch(ctx, latch, KGL_WHERE_LOAD);
    const bool present = n->flags & 1;
    // A stored timestamp whose month byte is 0 is the null one.
    const bool differs = present && (timestamp ? std::memcmp(n->timestamp, timestamp, sizeof n->timestamp) != 0
                                               : n->timestamp[2] != 0);
    // Called while the handle still carries the old timestamp. A handle without any timestamp
    // never counts as different, so a first load does not come here.
    if (differs)
        kglhdbr(ctx, h, 0, 0);
    // No timestamp given stores the null one: the handle has a timestamp either way.
    if (timestamp)
        std::memcpy(n->timestamp, timestamp, sizeof n->timestamp);
    else
        std::memset(n->timestamp, 0, sizeof n->timestamp);
    n->flags |= 1;
    if (took)
        free_latch(ctx, latch);
}

namespace {

// Walks from the head and compares addresses, so it never reads the links of the entry in
// question, which may be on another list or on none.
bool on_list(const kgg_link *head, const kgg_link *entry)
{
    for (const kgg_link *l = head->next; l != head; l = l->next)
        if (l == entry)
            return true;
    return false;
}

// The modes a handle shows are those of the owners it has.
void settle_modes(kgl_handle *h)
{
    // Lock owners count with any mode, whereas strongest_pin leaves null pins out.
    h->lock_mode = 0;
    for (kgg_link *l = h->lock_owners.next; l != &h->lock_owners; l = l->next)
        h->lock_mode = std::max(h->lock_mode, entry_of<kgl_lock>(l)->mode);
    h->pin_mode = strongest_pin(h);
}

}  // namespace

// Completes or undoes latched work that was cut short, from the notes in the latch's recovery
// slots. The caller still holds the latch; kglpin calls it before freeing the latch after an
// error.
void kgllcu(kg_context *ctx, int, void *latch)
{
    kgl_area *a = area(ctx);
    int32_t index = -1;
    // The end is included because kgl_latch_count is itself a valid index, so there is one latch
    // more than the count.
    for (int32_t i = 0; i <= ctx->kgl_latch_count; ++i)
        if (ctx->kgl_latches[i].latch == latch)
            index = i;
    if (index < 0) {
        raise(ctx, KGL_ERR_NOT_CACHE_LATCH, 1, low32(latch));
        return;
    }
    kgl_recovery_record &record = a->records[index];
    // Every operation finishes its links before it clears its code, so a code still set
    // names an operation cut short between steps that each left the lists whole: what it
    // started is completed where the steps before it are kept (an entry in transit goes back
    // to where its mode says, a reference joins its handle, a handle without its name waits
    // on the anonymous list for a flush), and undone where nothing of it stays (a growth keeps
    // its multiplier and the pages it made for the next one).
    for (int s = 2; s >= 0; --s) {
        // The last slot is handled first, so nested operations are settled from the inside out.
        kgl_recovery_slot &slot = record.slots[s];
        switch (slot.code) {
        case KGL_RECOVER_GROWTH: {
            // Counting the handles anew gives the right number whichever step the growth had
            // reached.
            if (auto *d = static_cast<kgl_directory *>(slot.operands[0]))
                d->count = count_named_handles(d);
            break;
        }
        case KGL_RECOVER_HANDLE: {
            auto *h = static_cast<kgl_handle *>(slot.operands[0]);
            // A chain that points at itself means the handle never got into a hash chain. One that
            // did is left as it is.
            if (h && h->chain.next == &h->chain) {
                h->name = nullptr;
                link_front(&a->anonymous[index], &h->chain);
                kghupr(ctx, ctx->global->shared_heap, h, latch);
            }
            break;
        }
        case KGL_RECOVER_BREAK: {
            if (auto *h = static_cast<kgl_handle *>(slot.operands[0]))
                settle_modes(h);
            break;
        }
        case KGL_RECOVER_GRANT: {
            auto *h = static_cast<kgl_handle *>(slot.operands[1]);
            auto *so = static_cast<kgss_object *>(slot.operands[0]);
            if (h && so) {
                // Locks and pins share this code, so the state object's type decides which fields
                // and lists are meant.
                const bool lock = so->type == ctx->global->kgl_lock_type;
                kgg_link *link = lock ? &reinterpret_cast<kgl_lock *>(so)->link : &reinterpret_cast<kgl_pin *>(so)->link;
                const uint8_t mode = lock ? reinterpret_cast<kgl_lock *>(so)->mode : reinterpret_cast<kgl_pin *>(so)->mode;
                kgg_link *transit = lock ? &h->locks_in_transit : &h->pins_in_transit;
                if (on_list(transit, link)) {
                    unlink(link);
                    // An entry with mode 0 was on its way out and stays off the lists; one with a
                    // mode goes back among the owners.
                    if (mode)
                        link_front(lock ? &h->lock_owners : &h->pin_owners, link);
                }
                // Needed even if nothing was in transit: kgl_allocate_pin links a pin to the
                // owners before it raises the handle's mode.
                settle_modes(h);
            }
            break;
        }
        case KGL_RECOVER_REFERENCE: {
            auto *e = static_cast<kgl_reference *>(slot.operands[0]);
            auto *h = static_cast<kgl_handle *>(slot.operands[1]);
            if (e && h) {
                e->handle = h;
                if (!on_list(&h->references, &e->link))
                    link_front(&h->references, &e->link);
            }
            break;
        }
        case KGL_RECOVER_DATA_PINS: {
            auto *o = static_cast<kgl_object *>(slot.operands[0]);
            if (o)
                for (int i = 1; i < 8; ++i)
                    if (o->blocks[i] && !(o->handle->present_heaps & (1u << i)))
                        o->blocks[i]->pin_count = 0;
            break;
        }
        case KGL_RECOVER_SWAP: {
            auto *x = static_cast<kgl_handle *>(slot.operands[0]);
            auto *y = static_cast<kgl_handle *>(slot.operands[1]);
            // The swap changes nothing that can fail: each object points back at the handle
            // that now has it.
            for (kgl_handle *h : {x, y})
                if (h && h->object)
                    h->object->handle = h;
            break;
        }
        case KGL_RECOVER_KEEP: {
            if (auto *h = static_cast<kgl_handle *>(slot.operands[0])) {
                // The mask is the authority and the flag follows it, whether a keep or an unkeep
                // was interrupted.
                if (h->kept_heaps)
                    h->flags |= KGL_HANDLE_KEP;
                else
                    h->flags &= ~KGL_HANDLE_KEP;
            }
            break;
        }
        default:
            // Two latches taken in order hold nothing of the cache's in between.
            break;
        }
        // Cleared so that a second call finds nothing left to do in this slot.
        slot.code = 0;
    }
}

// Pins for execution in share mode under the call. If the lock's call pin is still held, only its
// use count is raised and neither latch nor heap check is needed.
kgl_object *kglpnp(kg_context *ctx, kgl_lock *k, int full, kgl_pin **pin_out)
{
    kgl_pin *cached = k->call_pin;
    if ((k->flags & KGL_LOCK_PNC) && cached && cached->mode && k->handle->object) {
        count_up(cached->count);
        *pin_out = cached;
        return k->handle->object;
    }
    kgl_request r{};
    // 0x1D names heaps 0, 2, 3 and 4; 0x11 names heaps 0 and 4.
    r.heaps = full ? 0x1D : 0x11;
    r.flags = KGL_REQ_EXECUTE;
    return kglpin(ctx, &r, k, k->handle, KGL_MODE_SHARE, KGL_OWNER_CALL, pin_out);
}

// The session's counterpart of kglpnp. A new pin is given only for a valid, existing object whose
// heaps are all present, so nothing is built for it. The request is local, so the caller sees a
// plain null and not the status behind it.
kgl_object *kglpnc(kg_context *ctx, kgl_lock *k, kgl_pin **pin_out, int cursor_body, int, int full)
{
    kgl_pin *cached = k->session_pin;
    if ((k->flags & KGL_LOCK_PNS) && cached && cached->mode && k->handle->object) {
        count_up(cached->count);
        *pin_out = cached;
        return k->handle->object;
    }
    kgl_request r{};
    // 0x41 names heaps 0 and 6, 0x51 adds heap 4, and 0x5B names heaps 0, 1, 3, 4 and 6.
    r.heaps = !cursor_body ? 0x41 : !full ? 0x51 : 0x5B;
    r.flags = KGL_REQ_MUST_EXIST | KGL_REQ_FAIL_INVALID | KGL_REQ_HEAPS_PRESENT | KGL_REQ_EXECUTE;
    return kglpin(ctx, &r, k, k->handle, KGL_MODE_SHARE, KGL_OWNER_SESSION, pin_out);
}

// Takes back one use by the same count rules as kglunp, but without its tests for private pins and
// pending changes.
void kglupc(kg_context *ctx, kgl_pin **cell)
{
    if (!cell || !*cell)
        return;
    kgl_pin *p = *cell;
    *cell = nullptr;
    if (p->count == 0 || p->count == 255) {
        raise(ctx, 17082, 2, low32(p), p->count);
        return;
    }
    if (p->count == 254)
        return;
    if (p->count > 1)
        --p->count;
    else
        kgl_free_pin(ctx, p, 1);
}

// Pins further heaps for a pin passed in r->host without loading them. Afterwards r->heaps names
// those not present, which the caller has to build. Under a load a share pin will do, unless heaps
// are to be written.
void kglpnm(kg_context *ctx, kgl_request *r)
{
    auto *p = static_cast<kgl_pin *>(r->host);
    kgl_handle *h = p->handle;
    const bool loading = h->object && h->object->load_mode == KGL_MODE_EXCLUSIVE;
    if ((!loading && p->mode != KGL_MODE_EXCLUSIVE) || (r->write_heaps && p->mode != KGL_MODE_EXCLUSIVE)) {
        raise(ctx, 17079, 2, r->write_heaps, low32(p));
        return;
    }
    r->write_heaps &= static_cast<uint8_t>(~1u);
    // Everything asked for is in the mask already, so only the answer is filled in and no latch is
    // taken.
    if (!(r->heaps & ~p->heaps)) {
        r->pinned_heaps |= r->heaps;
        r->heaps = static_cast<uint8_t>(r->heaps & ~h->present_heaps);
        return;
    }
    kgl_pin_heaps(ctx, p, r, 0);
    free_latch(ctx, h->latch_index);
}

// Calls the routine for each exclusive pin of the owner whose object has the given type. The next
// link is read beforehand, so the routine may release the pin it is given.
void kglsxp(kg_context *ctx, int kind, uint8_t type, void (*routine)(kgl_pin *, void *), void *argument)
{
    auto *o = static_cast<kgss_object *>(kgl_owner(ctx, kind));
    if (!o)
        return;
    for (kgg_link *l = o->children.next, *next; l != &o->children; l = next) {
        next = l->next;
        kgss_object *so = state_of(l);
        auto *p = reinterpret_cast<kgl_pin *>(so);
        if (so->type == ctx->global->kgl_pin_type && p->mode == KGL_MODE_EXCLUSIVE && p->handle &&
            p->handle->object && p->handle->object->type == type)
            routine(p, argument);
    }
}

void kgl_release_user_pins(kg_context *ctx, kgl_handle *h)
{
    const int32_t latch = h->latch_index;
    void *user = kgl_owner(ctx, KGL_OWNER_USER);
    take_latch(ctx, latch, KGL_WHERE_FREE);
    // The latch is given up for each release, so the list can change in between and the search
    // starts from the head again.
    for (;;) {
        kgl_pin *mine = nullptr;
        for (kgg_link *l = h->pin_owners.next; l != &h->pin_owners && !mine; l = l->next)
            if (entry_of<kgl_pin>(l)->user == user)
                mine = entry_of<kgl_pin>(l);
        if (!mine)
            break;
        // Only share pins can be dropped this way; a null or exclusive pin of the user ends the
        // call with an error, after earlier share pins have already gone.
        if (mine->mode != KGL_MODE_SHARE) {
            free_latch(ctx, latch);
            raise(ctx, 17089, 2, low32(h), low32(mine));
            return;
        }
        mine->count = 0;
        free_latch(ctx, latch);
        kgl_release_pin(ctx, mine, 1);
        take_latch(ctx, latch, KGL_WHERE_FREE);
    }
    free_latch(ctx, latch);
}

// Holds heaps in memory without a pin. Bits are added to those kept before.
void kgl_keep(kg_context *ctx, kgl_handle *h, uint8_t heaps)
{
    kgl_recovery_slot &slot = recovery_slot(ctx, h->latch_index);
    slot.operands[0] = h;
    slot.code = KGL_RECOVER_KEEP;
    h->kept_heaps |= heaps;
    h->flags |= KGL_HANDLE_KEP;
    if (kgl_object *o = h->object)
        for (int i = 0; i < 8; ++i) {
            kgl_data_block *b = o->blocks[i];
            // A pinned block had its extent marked by pin_block, and unpin_block leaves the mark
            // once the kept bit is set. A block without extents has nothing to mark yet.
            if ((heaps & (1u << i)) && b && !b->pin_count && shared_block(b))
                kgh_mark_first_extent(ctx, b->heap, 1);
        }
    slot.code = 0;
}

// Ends the keep for all heaps of the handle at once. The old mask is saved first because the loop
// still needs it after the field is cleared.
void kgl_unkeep(kg_context *ctx, kgl_handle *h, int)
{
    kgl_recovery_slot &slot = recovery_slot(ctx, h->latch_index);
    slot.operands[0] = h;
    slot.code = KGL_RECOVER_KEEP;
    const uint8_t kept = h->kept_heaps;
    h->kept_heaps = 0;
    h->flags &= ~KGL_HANDLE_KEP;
    if (kgl_object *o = h->object)
        for (int i = 0; i < 8; ++i) {
            kgl_data_block *b = o->blocks[i];
            // A block that still has pins keeps its extent; its last unpin gives it up later.
            if ((kept & (1u << i)) && b && !b->pin_count && shared_block(b))
                kgh_unpin_first_extent(ctx, b->heap, o, ctx->kgl_latches[h->latch_index].latch);
        }
    slot.code = 0;
    // The keep may have been the last thing that held the handle.
    release_handle_if_unheld(ctx, h);
}

static void each_child(kgl_handle *h, void (*visit)(kg_context *, kgl_handle *, uint8_t), kg_context *ctx,
                       uint8_t heaps)
{
    if (!h->object || !h->object->tables)
        return;
    const kgl_table &t = static_cast<kgl_tables *>(h->object->tables)->table[KGL_TAB_CHILDREN];
    // Walks the full size of the table and passes over gaps, as drop_tables does for children.
    for (uint16_t i = 0; i < t.size; ++i)
        if (auto *e = static_cast<kgl_reference *>(kgl_table_entry(&t, i)); e && e->handle)
            visit(ctx, e->handle, heaps);
}

// Needs a lock on the handle and at least one heap. Heap 0 is added for the parent and its
// children: a request for 0x10 keeps 0x11.
void kglkep(kg_context *ctx, kgl_handle *h, uint8_t heaps, int with_children)
{
    if (!h || !h->lock_mode || !heaps) {
        raise(ctx, 17053, 2, low32(h), heaps);
        return;
    }
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    kgl_keep(ctx, h, static_cast<uint8_t>(heaps | 1));
    if (with_children)
        each_child(h, [](kg_context *c, kgl_handle *child, uint8_t hs) { kgl_keep(c, child, hs); }, ctx,
                   static_cast<uint8_t>(heaps | 1));
    free_latch(ctx, h->latch_index);
}

void kglukp(kg_context *ctx, kgl_handle *h)
{
    if (!h || !h->lock_mode) {
        raise(ctx, 17054, 1, low32(h));
        return;
    }
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    // The children are found through the parent's tables, so they are done while the parent still
    // keeps its own heaps.
    each_child(h, [](kg_context *c, kgl_handle *child, uint8_t) { kgl_unkeep(c, child, 0); }, ctx, 0);
    kgl_unkeep(ctx, h, 0);
    free_latch(ctx, h->latch_index);
}

// Marks heap 0 as present ahead of the end of the load, under the same load or exclusive pin rule
// as kglini. The heap must already have an extent.
void kglmk0(kg_context *ctx, kgl_handle *h)
{
    kgl_object *o = h->object;
    if (!o || (o->load_mode != KGL_MODE_EXCLUSIVE && h->pin_mode != KGL_MODE_EXCLUSIVE) || !o->blocks[0] ||
        !o->blocks[0]->heap->extents) {
        raise(ctx, 17055, 3, low32(h), low32(o), o ? o->load_mode : 0u);
        return;
    }
    kghfru(ctx, o->blocks[0]->heap);
    h->present_heaps |= 1;
    h->loaded_heaps |= 1;
}

void kglrld(kg_context *ctx, kgl_handle *h, const kgl_load_request *request)
{
    // The heaps named go and are built again through the namespace's load routine; the
    // caller's exclusive pin keeps the object meanwhile.
    kgl_object *o = h->object;
    // An exclusive load mode is not enough here, unlike in kglini: the pin itself must be
    // exclusive, because heaps are emptied under their users.
    if (!o || h->pin_mode != KGL_MODE_EXCLUSIVE) {
        raise(ctx, KGL_ERR_INIT_MODE, 1, low32(h));
        return;
    }
    const int32_t latch = h->latch_index;
    // Heap 0 is never rebuilt this way, since the object's tables live in it.
    const uint8_t heaps = static_cast<uint8_t>(request->heaps & ~1u);
    take_latch(ctx, latch, KGL_WHERE_LOAD);
    for (int i = 1; i < 8; ++i) {
        const uint8_t bit = static_cast<uint8_t>(1u << i);
        if (!(heaps & bit))
            continue;
        if (!o->blocks[i])
            o->blocks[i] = new_block(ctx);
        else if (h->present_heaps & bit)
            empty_block(ctx, h, i);
    }
    free_latch(ctx, latch);
    const kgl_load_request asked{request->flags, request->mode, heaps};
    load_heaps(ctx, h, asked);
    take_latch(ctx, latch, KGL_WHERE_LOAD);
    // Heaps the caller's pin held before are its own again.
    for (kgg_link *l = h->pin_owners.next; l != &h->pin_owners; l = l->next) {
        kgl_pin *p = entry_of<kgl_pin>(l);
        if (p->mode == KGL_MODE_EXCLUSIVE) {
            // empty_block set the pin counts to 0, so the old bits are dropped and built() pins
            // anew. With a mask of 0x13, heaps 0x12 and only block 1 rebuilt, the mask becomes
            // 0x03. The loop ends here because a second call of built() would pin each block
            // twice.
            p->heaps = static_cast<uint8_t>((p->heaps & ~heaps) | built(ctx, h, heaps));
            break;
        }
    }
    free_latch(ctx, latch);
}

uint8_t kglrvl(kg_context *ctx, kgl_handle *h, const uint8_t *timestamp)
{
    // An invalid object whose handle still has the timestamp it was built against is valid
    // again; any other is left as it is.
    kgl_object *o = h->object;
    if (!o)
        return 0;
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    const kgl_name_record *n = h->name;
    // Without a stored or a given timestamp nothing matches, so the status stays. The status
    // returned is the one after this check, or 0 when there is no object.
    const bool same = n && (n->flags & 1) && timestamp && std::memcmp(n->timestamp, timestamp, 7) == 0;
    if (o->status == KGL_INVL && same)
        o->status = KGL_VALD;
    free_latch(ctx, h->latch_index);
    return o->status;
}

// Drops the references in the tables but leaves the heaps, which a later kglobfr can free.
void kglobcl(kg_context *ctx, kgl_object *o, int, int)
{
    drop_tables(ctx, o);
}

void kglobfr(kg_context *ctx, kgl_object *o, int a, int)
{
    kglobf0(ctx, o, a);
}

int kglpnck(kg_context *, kgl_handle *h)
{
    // With one instance no pin instance lock is taken: a share pin is always allowed.
    return !h->pin_il_granted || h->pin_il_granted >= KGL_MODE_SHARE;
}

// Tells the host when the validity known for a handle changes: 1 for a valid object with a new key
// or timestamp, 2 when it turns invalid or has no key. An unchanged valid state sends nothing.
void kgl_instance_status(kg_context *ctx, kgl_handle *h, uint8_t status, uint32_t timestamp, uint32_t key)
{
    auto notify = ctx->vector->lc_instance_lock_notification;
    if (status != KGL_INVL && key) {
        if (h->invalidation_mode && h->invalidation_key == key && h->invalidation_timestamp == timestamp)
            return;
        // Stored before the call, so the notification routine can read the new values from the
        // handle.
        h->invalidation_key = key;
        h->invalidation_timestamp = timestamp;
        if (notify)
            notify(ctx, h, 1);
    } else if (h->invalidation_mode && notify) {
        notify(ctx, h, 2);
    }
}

} // extern "C"
