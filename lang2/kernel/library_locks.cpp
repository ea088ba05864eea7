// Library cache gets and locks: finding a handle by name, by handle or anonymously with a
// lock of its owner, the allocation of locks with their waits and the DDL deadlock search,
// the release of locks and the composite get-and-pin kglgob that loads through the host.
//
// Entry points: kglget, kglrls, kglrel, kglrla, kglgob, kgllkal, kgl_free_lock, kglhdbr,
// kglhdcb, kgl_owner, kgllko.
//
// Invariants, under the handle's child latch:
//  1. A lock is on exactly one of its handle's lists: owners (mode set, nothing requested;
//     null locks in front), waiters (requested set, oldest first) or in transit (while it
//     is being freed, or once kglhdbr broke it).
//  2. The handle's lock mode is the strongest mode among its lock owners, 0 with none.
//  3. A waiter is granted only when its mode is compatible with the handle's lock mode and
//     no waiter stands before it, so waiters are granted in the order they came.
//  4. The session of a waiting lock or pin names it at the vector's wait position; that is
//     the edge the deadlock search follows from a holder to what its session waits for.
#include "library_internal.h"

#include "kernel_internal.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

using namespace kgl;

namespace {

constexpr int kDeadlockDepth = 16;

// Returns a reference into the host's session at the byte offset the vector gives, so callers both
// read the wait edge and set or clear it through this one function.
void *&session_wait(kg_context *ctx, void *session)
{
    return *reinterpret_cast<void **>(static_cast<char *>(session) + ctx->vector->lc_session_wait_field);
}

// Null locks stand in front of the owners, where breaking and marking look for them.
void link_owner(kgl_handle *h, kgl_lock *k, uint8_t mode)
{
    // link_front puts an entry right behind the link it is given. The list head therefore makes
    // the lock first, while the last owner (or the head itself when the list is empty) makes it
    // last.
    link_front(mode == KGL_MODE_NULL ? &h->lock_owners : h->lock_owners.previous, &k->link);
}

// The mode must be worked out again from the remaining owners when a lock goes, because the handle
// keeps no count per mode. Owners holding null and share give share; an empty list gives 0.
uint8_t strongest_lock(kgl_handle *h)
{
    uint8_t m = 0;
    for (kgg_link *l = h->lock_owners.next; l != &h->lock_owners; l = l->next)
        m = std::max(m, entry_of<kgl_lock>(l)->mode);
    return m;
}

// The caller holds the child latch and sends the collected posts after freeing it. The loop ends
// at the first waiter that does not fit, even if a later one would, and the handle's mode is
// raised after each grant so that the next waiter is tested against the new mode.
void grant_lock_waiters(kg_context *ctx, kgl_handle *h, posts &p)
{
    while (!is_empty(&h->lock_waiters)) {
        kgl_lock *w = entry_of<kgl_lock>(h->lock_waiters.next);
        if (!grantable_under(h->lock_mode, w->requested))
            break;
        unlink(&w->link);
        link_owner(h, w, w->requested);
        w->mode = w->requested;
        // A zero request is the sign of a grant: wait_for_grant tests it each time it has the
        // latch back, so mode and list must be right before the latch is freed.
        w->requested = 0;
        h->lock_mode = std::max(h->lock_mode, w->mode);
        p.add(ctx, w->session);
    }
}

// What a waiting lock or pin asks for and the lists that can block it.
struct waiting_view {
    kgl_handle *handle;
    uint8_t requested;
    void *session;
    kgg_link *owners;
    kgg_link *waiters;
    kgg_link *self;
};

// Tells a lock from a pin by the type in its state object, which the casts take to lie at the
// start of both. The result lets the deadlock search treat the two alike.
waiting_view view_of(kg_context *ctx, void *entry)
{
    const auto *so = static_cast<kgss_object *>(entry);
    if (so->type == ctx->global->kgl_lock_type) {
        auto *l = static_cast<kgl_lock *>(entry);
        return {l->handle, l->requested, l->session, &l->handle->lock_owners, &l->handle->lock_waiters, &l->link};
    }
    auto *p = static_cast<kgl_pin *>(entry);
    return {p->handle, p->requested, p->session, &p->handle->pin_owners, &p->handle->pin_waiters, &p->link};
}

struct blocker {
    uint8_t mode;
    void *session;
    void *entry;
};

// The entries before `self` that the request cannot pass: owners of an incompatible mode
// and earlier waiters whose request is incompatible.
template <class Visit>
void each_blocker(kg_context *ctx, const waiting_view &v, Visit visit)
{
    const bool locks = v.owners == &v.handle->lock_owners;
    auto look = [&](kgg_link *head, bool waiting) {
        // A waiting entry is not among the owners, so that list is walked to its end. Among the
        // waiters the walk stops at the entry itself, since those that came later do not hold it
        // back.
        for (kgg_link *l = head->next; l != head && l != v.self; l = l->next) {
            uint8_t mode;
            void *session;
            void *entry;
            if (locks) {
                kgl_lock *k = entry_of<kgl_lock>(l);
                mode = waiting ? k->requested : k->mode;
                session = k->session;
                entry = k;
            } else {
                kgl_pin *k = entry_of<kgl_pin>(l);
                mode = waiting ? k->requested : k->mode;
                session = k->session;
                entry = k;
            }
            if (!grantable_under(mode, v.requested) && visit(blocker{mode, session, entry}))
                return true;
        }
        return false;
    };
    (void)ctx;
    // When the visitor returns true the whole walk ends, so the waiters are looked at only if no
    // owner satisfied it.
    if (!look(v.owners, false))
        look(v.waiters, true);
}

// Depth first from a waiting entry: does a chain of holders and the entries their sessions
// wait for come back to `target`? The path found is collected, the waiter's holder first.
bool leads_back(kg_context *ctx, void *entry, void *target, int depth, void **path, int &length)
{
    const waiting_view v = view_of(ctx, entry);
    // Nothing requested means the entry has been granted, so its session is not held up here and
    // the chain ends.
    if (!v.requested)
        return false;
    bool found = false;
    // Example: session 1 waits for a lock of session 2, which waits for a pin of session 1. The
    // first call finds session 2 and follows its wait; the nested call finds session 1, the
    // target. That pin becomes path[0] and the lock of session 2 path[1].
    each_blocker(ctx, v, [&](const blocker &b) {
        if (b.session == target) {
            found = true;
        } else if (depth < kDeadlockDepth) {
            void *next = session_wait(ctx, b.session);
            // A cycle that does not pass through the target would be followed round for ever; the
            // depth limit ends it, and the comparison with the entry stops a step back onto
            // itself.
            found = next && next != entry && leads_back(ctx, next, target, depth + 1, path, length);
        }
        // Entries are added as the calls return, so the one nearest the target comes first. The
        // length test keeps a long chain inside the caller's array of kDeadlockDepth entries.
        if (found && length < kDeadlockDepth)
            path[length++] = b.entry;
        return found;
    });
    return found;
}

void describe(kg_context *ctx, void *entry)
{
    const auto *so = static_cast<kgss_object *>(entry);
    const waiting_view v = view_of(ctx, entry);
    uint8_t mode;
    if (so->type == ctx->global->kgl_lock_type)
        mode = static_cast<kgl_lock *>(entry)->mode;
    else
        mode = static_cast<kgl_pin *>(entry)->mode;
    kg::print(ctx, "%s=%p handle=%p mode=%c request=%c session=%p\n",
              so->type == ctx->global->kgl_lock_type ? "lock" : "pin", entry, static_cast<void *>(v.handle),
              kglmod[mode < 5 ? mode : 0], kglmod[v.requested < 5 ? v.requested : 0], v.session);
}

// Under the parent latch: reports the deadlock when one closes through this waiter.
bool deadlocked(kg_context *ctx, void *entry)
{
    const int32_t parent = ctx->kgl_latch_count;
    take_latch(ctx, parent, KGL_WHERE_PARENT);
    void *path[kDeadlockDepth];
    int length = 0;
    const waiting_view v = view_of(ctx, entry);
    const bool found = leads_back(ctx, entry, v.session, 0, path, length);
    if (found) {
        kg::print(ctx, "A deadlock among DDL and parse locks is detected.\n");
        char text[512];
        const size_t n = kgl_message_with_name(ctx, v.handle, static_cast<int32_t>(ctx->vector->lc_deadlock_message),
                                               text, sizeof text);
        kg::print(ctx, "%.*s\n", static_cast<int>(n), text);
        kg::print(ctx, "------- waiting -------\n");
        describe(ctx, entry);
        kg::print(ctx, "------- blocking -------\n");
        // Runs backwards because the path was filled from its far end: the entry that blocks the
        // waiter directly is printed first, the one that leads back to it last.
        for (int i = length; i-- > 0;)
            describe(ctx, path[i]);
        // This waiter gives up; its session stops waiting before the parent latch goes, so
        // that the others on the cycle, searching after it, wait on instead of giving up too.
        if (v.session)
            session_wait(ctx, v.session) = nullptr;
    }
    free_latch(ctx, parent);
    return found;
}

// Searches the owner's children instead of the handle's lists. For null the mode must match
// exactly; for share or stronger a lock of another mode than null will do, even a weaker one. An
// owner with share that asks for exclusive gets its share lock back, and kglget then judges it
// with covers.
kgl_lock *find_owned_lock(kg_context *ctx, void *owner, kgl_handle *h, uint8_t asked)
{
    auto *o = static_cast<kgss_object *>(owner);
    for (kgg_link *l = o->children.next; l != &o->children; l = l->next) {
        auto *so = reinterpret_cast<kgss_object *>(reinterpret_cast<char *>(l) - offsetof(kgss_object, link));
        if (so->type != ctx->global->kgl_lock_type)
            continue;
        auto *k = reinterpret_cast<kgl_lock *>(so);
        if (k->handle == h && (k->mode == asked || (asked >= KGL_MODE_SHARE && k->mode != KGL_MODE_NULL)))
            return k;
    }
    return nullptr;
}

// The count sticks at 254, since from there on the true number is lost. kglrls leaves such a lock
// alone, and 255 stays free to be treated, like 0, as a damaged count.
void count_up(uint8_t &count)
{
    if (count < 254)
        ++count;
}

// Gives null when the request has no handle, the handle no object or the object no tables, so
// callers need a single test.
const kgl_table *table_of(const kgl_request *r)
{
    const kgl_object *o = r->handle ? r->handle->object : nullptr;
    if (!o || !o->tables)
        return nullptr;
    return &static_cast<const kgl_tables *>(o->tables)
                ->table[r->kind == KGL_BY_DEPENDENCY ? KGL_TAB_DEPENDENCIES : KGL_TAB_READ_ONLY];
}

kgl_reference *dependency_entry(const kgl_request *r)
{
    const kgl_table *t = table_of(r);
    return t ? static_cast<kgl_reference *>(kgl_table_entry(t, r->index)) : nullptr;
}

void free_lock_routine(kg_context *ctx, kgss_object *o, int kind)
{
    kgl_free_lock(ctx, reinterpret_cast<kgl_lock *>(o), kind == 2 ? 2 : 1);
}

void dump_lock_routine(kg_context *ctx, kgss_object *o, int level)
{
    kgssdc(ctx, o, level);
    auto *k = reinterpret_cast<kgl_lock *>(o);
    kg::print(ctx, "%*sLIBRARY OBJECT LOCK: lock=%p handle=%p mode=%c request=%c count=%u\n", 2 * level, "",
              static_cast<void *>(k), static_cast<void *>(k->handle), kglmod[k->mode < 5 ? k->mode : 0],
              kglmod[k->requested < 5 ? k->requested : 0], k->count);
}

void cleanup_lock_routine(kg_context *ctx, kgss_object *o)
{
    kgl_free_lock(ctx, reinterpret_cast<kgl_lock *>(o), 2);
}

// The descriptor of a handle's own name, for a load by handle.
kgl_name name_of(const kgl_handle *h)
{
    kgl_name n{};
    const kgl_name_record *r = h->name;
    if (!r)
        return n;
    const char *t = reinterpret_cast<const char *>(r + 1);
    n.name_length = r->name_length;
    n.name = t;
    n.owner_length = r->owner_length;
    n.owner = t + r->name_length;
    n.link_length = r->link_length;
    n.link = n.owner + r->owner_length;
    n.fourth_length = r->fourth_length;
    n.fourth = n.link + r->link_length;
    n.timestamp = (r->flags & 1) ? r->timestamp : nullptr;
    return n;
}

} // namespace

namespace kgl {

// Gathers the processes to wake while the latch is held, so that they can be posted after it is
// freed and do not wake just to wait for it. The array holds 32; a further one is posted at once
// instead of being lost.
void posts::add(kg_context *ctx, void *owner)
{
    void *process = ctx->vector->lc_owner_process ? ctx->vector->lc_owner_process(ctx, owner) : nullptr;
    if (!process || !ctx->vector->lc_post)
        return;
    if (count < 32)
        this->process[count++] = process;
    else
        ctx->vector->lc_post(ctx, process, ctx->global->kgl_where[KGL_WHERE_POST]);
}

void posts::send(kg_context *ctx)
{
    // lc_post needs no test here, because add stores a process only when the host supplies that
    // entry.
    for (int i = 0; i < count; ++i)
        ctx->vector->lc_post(ctx, process[i], ctx->global->kgl_where[KGL_WHERE_POST]);
    count = 0;
}

void pin_handle(kg_context *ctx, kgl_handle *h)
{
    kghpir(ctx, ctx->global->shared_heap, h, 1);
}

// Counterpart of pin_handle, called under the child latch after a lock or pin has gone. A handle
// that is still held, or flagged as being freed or in use, stays as it is.
void release_handle_if_unheld(kg_context *ctx, kgl_handle *h)
{
    if (!handle_held(h) && !(h->flags & (KGL_HANDLE_FRE | KGL_HANDLE_USE)))
        kghupr(ctx, ctx->global->shared_heap, h, ctx->kgl_latches[h->latch_index].latch);
}

flush_latch::flush_latch(kg_context *ctx, int32_t latch, int where) : ctx_(ctx), latch_(latch)
{
    // A flush takes the chunk's latch before it calls a recreate routine; without the host's
    // latch entry nobody did, and the latch is taken here.
    marked_ = !holds(ctx, latch) && ctx->vector->latch_get;
    // Only notes the latch as held, without asking the host for it, so that code called from here
    // sees it as held. leave must then undo just the note, which is why marked_ is remembered.
    if (marked_)
        ctx->kgl_latches[latch].held = 1;
    else
        take_latch(ctx, latch, where);
}

void flush_latch::leave()
{
    // Makes a second call harmless: the latch is given back once, however often leave is reached.
    if (left_)
        return;
    left_ = true;
    if (marked_)
        ctx_->kgl_latches[latch_].held = 0;
    else
        free_latch(ctx_, latch_);
}

// Entered with the child latch held and the entry among the waiters. It returns with the latch
// held again and the entry granted. On an interrupt, deadlock or timeout it takes the entry out,
// frees it and the latch and raises an error, so the caller's pointer to the entry is then dead.
void wait_for_grant(kg_context *ctx, kgl_handle *h, void *entry, bool is_lock)
{
    const kg_service_vector *v = ctx->vector;
    const int32_t latch = h->latch_index;
    auto *lock = static_cast<kgl_lock *>(entry);
    auto *pin = static_cast<kgl_pin *>(entry);
    void *session = is_lock ? lock->session : pin->session;
    // Whoever grants the entry clears its request under the latch, so the field is read afresh
    // each time the latch is regained. The copy in mode keeps the original request for the wait's
    // parameters and the later test for an exclusive pin.
    auto requested = [&]() -> uint8_t & { return is_lock ? lock->requested : pin->requested; };
    kgg_link *self = is_lock ? &lock->link : &pin->link;
    const uint8_t mode = requested();
    // The wait edge is set before the latch is first freed, so that other sessions searching for a
    // deadlock can follow it from the start of the sleep.
    if (session)
        session_wait(ctx, session) = entry;
    uint32_t waited = 0, since_move = 0;
    int waits = 0;
    for (;;) {
        const bool short_waits = v->lc_short_wait && v->lc_short_wait(ctx, ctx->process);
        // The limits below count these nominal seconds, not measured time; an early wake without a
        // grant counts in full. Short waits time out after five rounds of 1 second, the others
        // after a hundred rounds of 3.
        const uint32_t seconds = short_waits ? 1 : 3;
        free_latch(ctx, latch);
        if (v->lc_wait_notification)
            v->lc_wait_notification(ctx, latch);
        // Name space and mode are packed into one number for the host: name space 7 with a mode
        // value of 2 gives 27.
        v->lc_wait(ctx, seconds, ctx->global->kgl_where[KGL_WHERE_WAIT], h, entry, h->name_space + 10u * mode);
        take_latch(ctx, latch, KGL_WHERE_WAIT);
        if (requested() == 0)
            break;
        waited += seconds;
        since_move += seconds;
        ++waits;
        int32_t message = v->lc_interrupt_check ? v->lc_interrupt_check(ctx) : 0;
        bool named = false;
        // The search runs on every second round, thus after 6 seconds of ordinary waiting or 2 of
        // short waiting. The child latch is dropped because the search takes the parent latch, and
        // the request is tested again afterwards since a grant in between outweighs the search's
        // result.
        if (!message && waits % 2 == 0) {
            free_latch(ctx, latch);
            const bool dead = deadlocked(ctx, entry);
            take_latch(ctx, latch, KGL_WHERE_WAIT);
            if (requested() == 0)
                break;
            if (dead) {
                message = static_cast<int32_t>(v->lc_deadlock_message);
                named = true;
            }
        }
        if (!message && short_waits && waited >= 5) {
            // A handle with KGL_HANDLE_RON has no limit for ordinary waits; such a wait ends by a
            // grant, an interrupt or a deadlock.
            message = static_cast<int32_t>(v->lc_short_wait_timeout_message);
        } else if (!message && !short_waits && waited >= 300 && !(h->flags & KGL_HANDLE_RON)) {
            message = static_cast<int32_t>(is_lock ? v->lc_lock_timeout_message : v->lc_pin_timeout_message);
            named = true;
        }
        if (message) {
            // The entry leaves the waiters; those it held back may go now.
            unlink(self);
            requested() = 0;
            if (session)
                session_wait(ctx, session) = nullptr;
            posts p;
            kgss_object *so = is_lock ? &lock->state : &pin->state;
            kgssrm(ctx, so);
            void *memory = entry;
            if (is_lock) {
                // The handle's lock mode needs no new calculation, since a waiter never added to
                // it. Yet those behind may fit at once: a share request may have been queued
                // merely because this entry stood before it.
                grant_lock_waiters(ctx, h, p);
                kghxfr(ctx, area(ctx)->lock_allocators[latch], &memory, 0);
            } else {
                if (pin->lock) {
                    kgl_lock *k = pin->lock;
                    // The lock may remember this pin as a cached one. Both references must go
                    // before the pin's memory does, or kgl_free_lock would later follow a pointer
                    // to freed memory.
                    if (k->call_pin == pin)
                        k->call_pin = nullptr;
                    if (k->session_pin == pin)
                        k->session_pin = nullptr;
                }
                grant_pin_waiters(ctx, h, p);
                kghxfr(ctx, area(ctx)->pin_allocators[latch], &memory, 0);
            }
            release_handle_if_unheld(ctx, h);
            free_latch(ctx, latch);
            // Sent after the latch is free but before the error is raised, since raising leaves
            // this function and the processes just granted would sleep on until their own wait
            // runs out.
            p.send(ctx);
            if (named)
                kgl_signal_with_name(ctx, h, message);
            kgesec0(ctx, nullptr, message);
        }
        // An exclusive pin that has waited 30 seconds with others behind it lets them go first.
        if (!is_lock && since_move >= 30 && mode == KGL_MODE_EXCLUSIVE && self->next != &h->pin_waiters) {
            // The pin moves to the tail and its 30 seconds start anew, while the total towards the
            // timeout runs on. If all those passed over can be granted, the pin itself may come up
            // and be granted in the same call, hence the test of the request below.
            since_move = 0;
            unlink(self);
            link_front(h->pin_waiters.previous, self);
            posts p;
            grant_pin_waiters(ctx, h, p);
            if (p.count) {
                free_latch(ctx, latch);
                p.send(ctx);
                take_latch(ctx, latch, KGL_WHERE_WAIT);
            }
            if (requested() == 0)
                break;
        }
    }
    if (session)
        session_wait(ctx, session) = nullptr;
}

} // namespace kgl

namespace {

// Whether the object records what it was built against: one that records nothing cannot show
// that it is still consistent.
bool records_dependencies(const kgl_object *o)
{
    const auto *tables = static_cast<const kgl_tables *>(o->tables);
    if (!tables)
        return false;
    const kgl_table &t = tables->table[KGL_TAB_DEPENDENCIES];
    for (uint16_t i = 0; i < t.count; ++i) {
        const auto *e = static_cast<const kgl_reference *>(kgl_table_entry(&t, i));
        if (e && (e->flags & KGL_REF_DEP))
            return true;
    }
    return false;
}

// Whether the host finds an invalid object valid as it is, which spares its reload: only one
// that records its dependencies, none of them changed, against the version its requester
// expects (the one a name gives, or for a dependent's entry the handle's own).
bool revalidated(kg_context *ctx, const kgl_request *r, kgl_handle *h)
{
    if (!ctx->vector->lc_revalidate || !records_dependencies(h->object) || dependency_changed(ctx, h->object))
        return false;
    // Stays null when neither the request's name nor the handle's record carries a timestamp; the
    // host is then asked without an expected version.
    const uint8_t *expected = nullptr;
    if (r->kind == KGL_BY_NAME)
        expected = r->name ? r->name->timestamp : nullptr;
    else if (h->name && (h->name->flags & 1))
        expected = h->name->timestamp;
    return ctx->vector->lc_revalidate(ctx, h, expected) == KGL_VALD;
}

} // namespace

extern "C" {

// The casts hide that the routines differ in their parameters. Whoever calls through this table
// must use the signature that belongs to the slot: free, dump, then cleanup, with null as the end.
const kgss_routine kgllko[] = {reinterpret_cast<kgss_routine>(free_lock_routine),
                               reinterpret_cast<kgss_routine>(dump_lock_routine),
                               reinterpret_cast<kgss_routine>(cleanup_lock_routine), nullptr};

// A cell points to the place where the host keeps the current owner, so a missing cell and an
// empty one both give null. A transaction owner falls back to the call when no transaction is
// there; kglget raises an error on null.
void *kgl_owner(kg_context *ctx, int kind)
{
    auto cell = [ctx](int i) -> void * { return ctx->owner_cells[i] ? *ctx->owner_cells[i] : nullptr; };
    switch (kind) {
    case KGL_OWNER_SESSION:
        return cell(1);
    case KGL_OWNER_TRANSACTION: {
        void *t = cell(3);
        return t ? t : cell(2);
    }
    case KGL_OWNER_CALL:
        return cell(2);
    case KGL_OWNER_USER:
        return cell(0);
    default:
        return nullptr;
    }
}

// Needs the child latch and returns with it held, but may free it in between to wait. Whatever the
// caller learned about the handle or its references before the call must therefore be checked
// again, as kglget does for a dependency.
kgl_lock *kgllkal(kg_context *ctx, kgl_handle *h, uint8_t mode, void *owner, int)
{
    const int32_t latch = h->latch_index;
    if (!holds(ctx, latch)) {
        const char routine[] = "kgllkal";
        kgeasi(ctx, nullptr, KGL_ERR_NOT_LATCHED, 2, 1, 1, static_cast<int>(sizeof routine - 1), routine);
        return nullptr;
    }
    void *memory = nullptr;
    kghxal(ctx, area(ctx)->lock_allocators[latch], &memory, 0);
    auto *k = static_cast<kgl_lock *>(memory);
    std::memset(k, 0, sizeof *k);
    kgssad(ctx, ctx->global->kgl_lock_type, &k->state, static_cast<kgss_object *>(owner));
    k->user = kgl_owner(ctx, KGL_OWNER_USER);
    k->session = kgl_owner(ctx, KGL_OWNER_SESSION);
    k->handle = h;
    // Pinned before a possible wait: while the latch is free, nothing else might keep this handle
    // in the shared heap.
    pin_handle(ctx, h);
    kgl_recovery_slot &slot = recovery_slot(ctx, latch);
    slot.operands[0] = k;
    slot.operands[1] = h;
    // The code is set after the operands, so that recovery does not find a code with old operands.
    // It is cleared once the lists are whole, and on the waiting path before the sleep, as others
    // use the latch's slot meanwhile.
    slot.code = KGL_RECOVER_GRANT;
    // The empty-list test keeps the order of arrival. Without it a stream of compatible requests
    // could pass an exclusive waiter again and again.
    if (grantable_under(h->lock_mode, mode) && is_empty(&h->lock_waiters)) {
        link_owner(h, k, mode);
        k->mode = mode;
        h->lock_mode = std::max(h->lock_mode, mode);
        slot.code = 0;
        return k;
    }
    k->requested = mode;
    link_front(h->lock_waiters.previous, &k->link);
    slot.code = 0;
    wait_for_grant(ctx, h, k, true);
    return k;
}

// Works whether or not the caller holds the child latch, and frees it only if it was taken here.
// The lock leaves the owners before the mode is recomputed, or its own mode would still count and
// the waiters would stay blocked.
void kgl_free_lock(kg_context *ctx, kgl_lock *k, int)
{
    kgl_handle *h = k->handle;
    if (k->flags & KGL_LOCK_CGA) {
        // The call heap holds it and goes with the call.
        kgssrm(ctx, &k->state);
        return;
    }
    const int32_t latch = h->latch_index;
    const bool took = !holds(ctx, latch);
    take_latch(ctx, latch, KGL_WHERE_FREE);
    kgl_recovery_slot &slot = recovery_slot(ctx, latch);
    slot.operands[0] = k;
    slot.operands[1] = h;
    slot.code = KGL_RECOVER_GRANT;
    unlink(&k->link);
    link_front(&h->locks_in_transit, &k->link);
    k->mode = 0;
    k->requested = 0;
    h->lock_mode = strongest_lock(h);
    posts p;
    grant_lock_waiters(ctx, h, p);
    unlink(&k->link);
    slot.code = 0;
    kgl_area *a = area(ctx);
    // Pins cached in the lock and no longer held go with it.
    for (kgl_pin **cached : {&k->call_pin, &k->session_pin}) {
        kgl_pin *pin = *cached;
        *cached = nullptr;
        if (pin && !pin->handle) {
            kgssrm(ctx, &pin->state);
            void *memory = pin;
            kghxfr(ctx, a->pin_allocators[latch], &memory, 0);
        } else if (pin) {
            // This pin is still held and outlives the lock, so it stays allocated and merely loses
            // its way back to the lock.
            pin->lock = nullptr;
        }
    }
    kgssrm(ctx, &k->state);
    void *memory = k;
    kghxfr(ctx, a->lock_allocators[latch], &memory, 0);
    release_handle_if_unheld(ctx, h);
    if (took)
        free_latch(ctx, latch);
    p.send(ctx);
}

// Checks the request, finds the owner, then finds the handle and either counts up a lock the owner
// already has or allocates one. Apart from raised errors, a null result is explained by r->status.
// The latch is not held on return; the lock keeps the handle.
kgl_handle *kglget(kg_context *ctx, kgl_request *r, uint8_t mode, int kind, kgl_lock **lock_out)
{
    const uint32_t f = r->flags;
    if (mode < KGL_MODE_NULL || mode > KGL_MODE_EXCLUSIVE ||
        (mode >= KGL_MODE_SHARE && (f & KGL_REQ_RON) && r->name_space != 7)) {
        raise(ctx, KGL_ERR_LOCK_MODE, 2, mode, f);
        return nullptr;
    }
    void *owner = kgl_owner(ctx, kind);
    if (!owner) {
        raise(ctx, KGL_ERR_NO_OWNER, 1, static_cast<uint32_t>(kind));
        return nullptr;
    }
    if ((r->kind == KGL_ANONYMOUS || (r->kind == KGL_BY_CHILD && !r->handle)) && !(f & KGL_REQ_RON)) {
        raise(ctx, KGL_ERR_ANONYMOUS_KIND, 2, r->kind, low32(r->handle));
        return nullptr;
    }
    if (f & KGL_REQ_CGA) {
        if ((r->kind == KGL_BY_CHILD && r->handle && !(r->handle->flags & KGL_HANDLE_CGA))) {
            raise(ctx, 17017, 1, low32(r->handle));
            return nullptr;
        }
        if (!(f & KGL_REQ_RON) || kind != KGL_OWNER_CALL ||
            (r->kind != KGL_BY_NAME && r->kind != KGL_BY_CHILD && r->kind != KGL_ANONYMOUS)) {
            raise(ctx, KGL_ERR_CGA, 1, r->kind);
            return nullptr;
        }
        // A private handle and lock belong to the call, so this path takes no latch, searches for
        // no earlier lock and cannot wait.
        kgl_handle *h = kgl_private_handle(ctx, r->kind == KGL_ANONYMOUS ? nullptr : r->name, r->name_space,
                                           r->kind == KGL_BY_CHILD ? r->handle->object : nullptr, r->index);
        kgl_lock *k = kgl_private_lock(ctx, h);
        k->count = 1;
        r->status = KGL_STATUS_DONE;
        if (lock_out)
            *lock_out = k;
        return h;
    }
    uint32_t handle_flags = 0;
    if (f & KGL_REQ_RON)
        handle_flags |= KGL_HANDLE_RON;
    if (f & KGL_REQ_REM)
        handle_flags |= KGL_HANDLE_REM;
    if (f & KGL_REQ_FIX)
        handle_flags |= KGL_HANDLE_FIX;
    if (f & KGL_REQ_PN0)
        handle_flags |= KGL_HANDLE_PN0;
    kgl_handle *h = nullptr;
    kgl_reference *entry = nullptr;
    // The code below relies on each case that goes on leaving the handle's child latch held; it is
    // freed there on every normal way out.
    switch (r->kind) {
    case KGL_BY_NAME:
        h = kgl_find_or_create_handle(ctx, r->name, r->name_space, handle_flags, 0, 0, 0);
        break;
    case KGL_BY_HANDLE:
        h = kgl_find_handle_by_hash(ctx, r->handle, r->hash);
        if (!h || !(h->flags & KGL_HANDLE_RON)) {
            if (h)
                free_latch(ctx, h->latch_index);
            r->status = KGL_STATUS_NOT_EXIST;
            return nullptr;
        }
        break;
    case KGL_ANONYMOUS:
        take_latch(ctx, 0, KGL_WHERE_LOOKUP);
        h = kglhdal(ctx, nullptr, r->name_space, KGL_HANDLE_RON | (handle_flags & KGL_HANDLE_PN0), nullptr, 0, 0);
        break;
    case KGL_BY_DEPENDENCY:
    case KGL_BY_READ_ONLY_DEPENDENCY: {
        entry = dependency_entry(r);
        const kgl_table *t = table_of(r);
        if (!entry || r->index >= t->count || !entry->handle) {
            // An entry that lost its handle but carries the broken mark is an expected outcome,
            // reported by status so that the caller can reload. Other missing entries are errors.
            if (entry && r->index < t->count && (entry->flags & KGL_REF_INV)) {
                r->status = KGL_STATUS_INVALID;
                return nullptr;
            }
            raise(ctx, KGL_ERR_DEPENDENCY, 3, low32(r->handle), r->index, r->kind == KGL_BY_DEPENDENCY ? 1u : 2u);
            return nullptr;
        }
        h = entry->handle;
        take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
        break;
    }
    case KGL_BY_CHILD:
        if (!r->handle->object) {
            raise(ctx, KGL_ERR_DEPENDENCY, 3, low32(r->handle), r->index, 3);
            return nullptr;
        }
        h = kgl_get_child_handle(ctx, r->handle->object, &r->index, r->name, r->name_space, handle_flags,
                                 (f & KGL_REQ_FIND_FREE) != 0);
        break;
    default:
        raise(ctx, KGL_ERR_KIND, 1, r->kind);
        return nullptr;
    }
    const int32_t latch = h->latch_index;
    r->status = KGL_STATUS_DONE;
    uint8_t asked = mode;
    kgl_lock *k = nullptr;
    if (!(f & KGL_REQ_NEW_LOCK) && (h->lock_mode || mode == KGL_MODE_NULL)) {
        // A share request from a transaction or call would wait for the exclusive lock of its own
        // user, so it is turned into a null request, which is what gets searched for and
        // allocated.
        if (h->lock_mode == KGL_MODE_EXCLUSIVE && mode == KGL_MODE_SHARE &&
            (kind == KGL_OWNER_TRANSACTION || kind == KGL_OWNER_CALL) && !is_empty(&h->lock_owners) &&
            entry_of<kgl_lock>(h->lock_owners.next)->user == kgl_owner(ctx, KGL_OWNER_USER))
            asked = KGL_MODE_NULL;
        k = find_owned_lock(ctx, owner, h, asked);
        if (k && !covers(k->mode, asked)) {
            if (!(f & KGL_REQ_WEAKER_LOCK_OK)) {
                free_latch(ctx, latch);
                kgeasi(ctx, nullptr, KGL_ERR_WEAKER_LOCK, 2, 4, 0, static_cast<uint32_t>(asked), 0, low32(k), 0, low32(h), 0,
                       low32(owner));
                return nullptr;
            }
            count_up(k->count);
            r->status = KGL_STATUS_WEAKER;
        }
    }
    if (!k) {
        if (f & KGL_REQ_NO_NEW_LOCK) {
            free_latch(ctx, latch);
            r->status = KGL_STATUS_NOT_HELD;
            return nullptr;
        }
        k = kgllkal(ctx, h, asked, owner, (f & KGL_REQ_EXECUTE) != 0);
        // The allocation may have slept without the latch, and kglhdbr may have marked the entry
        // in that time. The new lock would then stand for a dependency that is no longer valid, so
        // it is given back.
        if (r->kind == KGL_BY_DEPENDENCY && (entry->flags & KGL_REF_INV)) {
            kgl_free_lock(ctx, k, 1);
            free_latch(ctx, latch);
            r->status = KGL_STATUS_INVALID;
            return nullptr;
        }
    }
    free_latch(ctx, latch);
    count_up(k->count);
    if (lock_out)
        *lock_out = k;
    return h;
}

// Empties the caller's cell before anything else, so that no pointer to a freed lock remains
// there. A count of 3 becomes 2, a count of 1 frees the lock, and 254 is left for kglrel or the
// release of the owner's locks.
void kglrls(kg_context *ctx, kgl_lock **cell)
{
    if (!cell || !*cell)
        return;
    kgl_lock *k = *cell;
    *cell = nullptr;
    if (k->count == 0 || k->count == 255) {
        raise(ctx, KGL_ERR_LOCK_COUNT, 1, k->count);
        return;
    }
    if (k->flags & KGL_LOCK_CGA) {
        k->count = 0;
        return;
    }
    if (k->count == 254)
        return;
    if (k->count == 1)
        kgl_free_lock(ctx, k, 1);
    else
        --k->count;
}

// Unlike kglrls, frees the lock whatever its count, so other users of the same lock lose it too.
void kglrel(kg_context *ctx, kgl_lock **cell)
{
    if (!cell || !*cell)
        return;
    kgl_lock *k = *cell;
    *cell = nullptr;
    if (k->count == 0 || k->count == 255) {
        raise(ctx, KGL_ERR_RELEASE_COUNT, 1, k->count);
        return;
    }
    if (k->flags & KGL_LOCK_CGA) {
        k->count = 0;
        return;
    }
    kgl_free_lock(ctx, k, 1);
}

void kglrla(kg_context *ctx, int kind)
{
    auto *o = static_cast<kgss_object *>(kgl_owner(ctx, kind));
    if (!o)
        return;
    for (kgg_link *l = o->children.next, *next; l != &o->children; l = next) {
        // The next link is read first, because freeing takes the lock out of the owner's children
        // and gives its memory back.
        next = l->next;
        auto *so = reinterpret_cast<kgss_object *>(reinterpret_cast<char *>(l) - offsetof(kgss_object, link));
        if (so->type == ctx->global->kgl_lock_type)
            kgl_free_lock(ctx, reinterpret_cast<kgl_lock *>(so), 1);
    }
}

void kglhdcb(kg_context *, kgl_handle *h)
{
    for (kgg_link *l = h->lock_owners.next; l != &h->lock_owners; l = l->next) {
        kgl_lock *k = entry_of<kgl_lock>(l);
        // Null locks stand in front, so the first other mode ends the search. The mark set here is
        // what kglhdbr asks for when it is told to break marked locks only.
        if (k->mode != KGL_MODE_NULL)
            break;
        k->flags |= KGL_LOCK_CBB;
    }
}

// Runs under the child latch. Broken locks are not freed: their owners still point to them, so
// they wait in transit with KGL_LOCK_BRO until released.
void kglhdbr(kg_context *ctx, kgl_handle *h, int only_marked, int)
{
    kgl_recovery_slot &slot = recovery_slot(ctx, h->latch_index);
    slot.operands[0] = h;
    slot.code = KGL_RECOVER_BREAK;
    while (!is_empty(&h->lock_owners)) {
        kgl_lock *k = entry_of<kgl_lock>(h->lock_owners.next);
        if (k->mode != KGL_MODE_NULL || (only_marked && !(k->flags & KGL_LOCK_CBB)))
            break;
        unlink(&k->link);
        link_front(&h->locks_in_transit, &k->link);
        k->flags |= KGL_LOCK_BRO;
    }
    if (is_empty(&h->lock_owners))
        h->lock_mode = 0;
    if (!(h->flags & KGL_HANDLE_RON))
        for (kgg_link *l = h->references.next; l != &h->references; l = l->next) {
            auto *e = reinterpret_cast<kgl_reference *>(l);
            if (!(e->flags & KGL_REF_DEP))
                continue;
            // KGL_REF_DRT spares an entry from one break and is used up by it; the next break
            // marks the entry invalid. kglget reports such an entry as KGL_STATUS_INVALID.
            if (e->flags & KGL_REF_DRT) {
                e->flags &= static_cast<uint8_t>(~KGL_REF_DRT);
            } else {
                e->flags |= KGL_REF_INV;
                ++area(ctx)->dependency_breaks;
            }
        }
    slot.code = 0;
}

// Gets and pins, checks whether the object must be loaded, and if so drops both, calls the host
// and starts over. Nothing found before a load is kept, since the object may have been replaced.
// On success the caller owns both the lock and the pin.
kgl_handle *kglgob(kg_context *ctx, kgl_request *r, uint8_t lock_mode, uint8_t pin_mode, int lock_kind, int pin_kind,
                   kgl_lock **lock_out, kgl_pin **pin_out)
{
    const uint32_t saved = r->flags;
    r->flags &= 0x7u | KGL_REQ_EXECUTE | KGL_REQ_LOAD_NOT_LOCAL | KGL_REQ_RELOAD_INVALID | KGL_REQ_RELOAD_UNAUTHORISED;
    const uint32_t f = r->flags;
    if ((f & KGL_REQ_RELOAD_INVALID) && (f & KGL_REQ_REM))
        r->host_flags |= KGL_REMOTE_RETRY;
    kgl_handle *h = nullptr;
    kgl_lock *k = nullptr;
    kgl_pin *p = nullptr;
    for (int passes = 0;;) {
        k = nullptr;
        p = nullptr;
        h = kglget(ctx, r, lock_mode, lock_kind, &k);
        if (!h) {
            if (r->kind == KGL_BY_DEPENDENCY) {
                r->flags = saved;
                return nullptr;
            }
            raise(ctx, KGL_ERR_GET_FAILED, 1, r->kind);
            return nullptr;
        }
        kgl_object *o = nullptr;
        // The error of the pin is caught so that the lock just taken can be released, and kgerse
        // then passes it on.
        if (kge_protected(ctx, [&] { o = kglpin(ctx, r, k, h, pin_mode, pin_kind, &p); }, [](int) {}) != 0) {
            kglrls(ctx, &k);
            kgerse(ctx);
        }
        if (!o) {
            // Read before the release, which may free the lock. With a count above 1 the broken
            // lock would survive the release and be found again by the next get, so another try is
            // made only when this call was its sole user.
            const bool retry = r->status == KGL_STATUS_BROKEN && k->count == 1;
            kglrls(ctx, &k);
            if (retry)
                continue;
            r->flags = saved;
            if (lock_out)
                *lock_out = nullptr;
            if (pin_out)
                *pin_out = nullptr;
            return nullptr;
        }
        if (++passes >= 50) {
            raise(ctx, KGL_ERR_TOO_MANY_LOADS, 1, low32(h));
            return nullptr;
        }
        r->host_flags &= static_cast<uint8_t>(~KGL_REMOTE_RETRY);
        // Bit 4 of the heaps asks for block 2, which must be present for these types. An object
        // that exists and is valid but has no data there needs its code built.
        const bool code_missing = (o->flags & KGL_OBJ_EXS) && o->status == KGL_VALD && !r->no_code &&
                                  (o->type == 2 || (o->type >= 4 && o->type <= 9)) && (r->heaps & 4) &&
                                  !(o->blocks[2] && o->blocks[2]->data);
        int reason = 0;
        // Both counts must be 1, because a reload first gives up lock and pin; with an earlier use
        // still counted, the object would stay held during the load.
        if (p->count == 1 && k->count == 1) {
            if ((f & KGL_REQ_LOAD_NOT_LOCAL) && !(o->flags & KGL_OBJ_LOC))
                reason = 1;
            else if ((f & KGL_REQ_RELOAD_INVALID) && o->status == KGL_INVL && !revalidated(ctx, r, h))
                reason = 2;
            else if ((f & KGL_REQ_RELOAD_INVALID) && (o->status == KGL_VALD || o->status == KGL_CERR) &&
                     !(h->flags & KGL_HANDLE_RON) && dependency_changed(ctx, o))
                // A stored object whose dependency changed is as invalid as one marked so:
                // the dependency's new version broke the entry, not the object's status; one
                // that failed to compile may compile against the new version.
                reason = 2;
            else if ((f & (KGL_REQ_RELOAD_INVALID | KGL_REQ_RELOAD_UNAUTHORISED)) && o->status == KGL_UNAU)
                reason = 3;
            else if (code_missing)
                reason = 4;
        } else if (code_missing) {
            kgl_signal_with_name(ctx, h, static_cast<int32_t>(ctx->vector->lc_cannot_load_message));
        }
        if (!reason) {
            r->status = KGL_STATUS_DONE;
            break;
        }
        if (reason == 4 && ctx->vector->lc_mcode_request) {
            // The host builds the missing m-code into the object it holds, or raises.
            ctx->vector->lc_mcode_request(ctx, h);
            kglunp(ctx, &p);
            kglrls(ctx, &k);
            continue;
        }
        if (!ctx->vector->lc_load) {
            r->status = KGL_STATUS_NO_LOADER;
            break;
        }
        // The pin goes before its lock, and both before the host is called, so that the load can
        // take the object exclusively without waiting for this caller.
        kglunp(ctx, &p);
        kglrls(ctx, &k);
        if (r->kind == KGL_BY_NAME) {
            ctx->vector->lc_load(ctx, r->name, r->name_space, (f & KGL_REQ_REM) != 0, reason);
        } else {
            const kgl_name n = name_of(h);
            ctx->vector->lc_load(ctx, &n, h->name_space, (h->flags & KGL_HANDLE_REM) != 0, reason);
        }
    }
    r->flags = saved;
    if (lock_out)
        *lock_out = k;
    if (pin_out)
        *pin_out = p;
    return h;
}

} // extern "C"
