// Library cache gets, locks, pins, loads and unpins, in one process and with threads that
// act as processes of their own sharing the cache.
#include "library_cache_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct LibraryLocks : LibraryCache {
    std::string text = "EMP", scott = "SCOTT";
    kgl_name desc{};

    void SetUp() override
    {
        LibraryCache::SetUp();
        start();
        desc = name(text, scott);
    }
    // Gets and pins write their outcome to status in the request, so the tests mostly build a new
    // one for each step. The name points to the fixture's desc until a test replaces it.
    kgl_request by_name(uint8_t heaps = 1, uint32_t flags = 0)
    {
        kgl_request r{};
        r.kind = KGL_BY_NAME;
        r.name_space = 1;
        r.name = &desc;
        r.flags = flags;
        r.heaps = heaps;
        return r;
    }
    // A loader that builds every heap it is asked for and initialises the object.
    void build_all(uint16_t flags = KGL_OBJ_EXS, uint8_t type = 7)
    {
        // The loader runs long after build_all has returned, so flags and type are captured by
        // value.
        host.loader = [this, flags, type](kgl_handle *h, kgl_object *o, uint8_t heaps) {
            for (int i = 0; i < 8; ++i)
                if (heaps & (1u << i)) {
                    kglhin(ctx, o->blocks[i], 1024, "object heap");
                    o->blocks[i]->data = kghalp(ctx, o->blocks[i]->heap, 64, 1, nullptr, "object data");
                }
            kglini(ctx, h, flags, KGL_VALD, type, nullptr, 0);
        };
    }
};

TEST_F(LibraryLocks, GetsCountAndReuseTheOwnersLock)
{
    kgl_request r = by_name();
    kgl_lock *first = nullptr, *second = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_SESSION, &first);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(counter(1, KGL_GETS), 1u);
    EXPECT_EQ(counter(1, KGL_GET_HITS), 0u);
    // The same owner asks again in a mode the lock already covers, so no second lock is made: the
    // count goes from 1 to 2 and the get is a hit.
    EXPECT_EQ(kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_SESSION, &second), h);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->count, 2);
    EXPECT_EQ(counter(1, KGL_GET_HITS), 1u);
    EXPECT_EQ(first->state.owner, &host.session.state);

    // A lock held share does not cover exclusive: an internal error, or with flag 6 the
    // status 9 and the count raised twice.
    kgl_lock *share = nullptr;
    std::string other_text = "DEPT";
    kgl_name other = name(other_text);
    kgl_request s = by_name();
    s.name = &other;
    ASSERT_NE(kglget(ctx, &s, KGL_MODE_SHARE, KGL_OWNER_SESSION, &share), nullptr);
    EXPECT_EQ(share->count, 1);
    // The error comes before the count is touched.
    EXPECT_EQ(raised([&] { kglget(ctx, &s, KGL_MODE_EXCLUSIVE, KGL_OWNER_SESSION, nullptr); }), 17005u);
    s.flags = KGL_REQ_WEAKER_LOCK_OK;
    kgl_lock *weaker = nullptr;
    // The caller gets the share lock and learns from the status that it is weaker than asked for.
    // The count goes from 1 to 3.
    ASSERT_NE(kglget(ctx, &s, KGL_MODE_EXCLUSIVE, KGL_OWNER_SESSION, &weaker), nullptr);
    EXPECT_EQ(weaker, share);
    EXPECT_EQ(s.status, KGL_STATUS_WEAKER);
    EXPECT_EQ(share->count, 3);

    // With flag 7 no lock is taken when the owner holds none.
    kgl_request none = by_name(1, KGL_REQ_NO_NEW_LOCK);
    // The session holds a lock on this handle but the call does not, and it is the call that is
    // asked about here.
    EXPECT_EQ(kglget(ctx, &none, KGL_MODE_SHARE, KGL_OWNER_CALL, nullptr), nullptr);
    EXPECT_EQ(none.status, KGL_STATUS_NOT_HELD);

    kglrls(ctx, &second);
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(h->lock_mode, KGL_MODE_NULL);
    // This gives back all locks of the session whatever their counts. A lock_mode of 0 means that
    // no lock is left, which is not the same as KGL_MODE_NULL, where a null lock is still held.
    kglrla(ctx, KGL_OWNER_SESSION);
    EXPECT_EQ(h->lock_mode, 0);
    // An empty list is a head that points to itself.
    EXPECT_TRUE(host.session.state.children.next == &host.session.state.children);
    EXPECT_EQ(raised([&] { kglshu(ctx); }), 0u);
}

TEST_F(LibraryLocks, GetsCheckTheirRequestAndReleasesTheirCounts)
{
    // Each row breaks one rule: a mode that does not exist, a RON request with a share lock, an
    // unknown owner kind, an anonymous or child request that lacks what it needs, and an unknown
    // kind.
    struct Case {
        uint8_t kind, mode;
        uint32_t flags;
        int owner_kind;
        uint32_t error;
    } cases[] = {
        {KGL_BY_NAME, 4, 0, KGL_OWNER_SESSION, 17000},
        {KGL_BY_NAME, KGL_MODE_SHARE, KGL_REQ_RON, KGL_OWNER_SESSION, 17000},
        {KGL_BY_NAME, KGL_MODE_NULL, 0, 7, 17001},
        {KGL_ANONYMOUS, KGL_MODE_NULL, 0, KGL_OWNER_SESSION, 17002},
        {KGL_BY_CHILD, KGL_MODE_NULL, 0, KGL_OWNER_SESSION, 17002},
        {9, KGL_MODE_NULL, 0, KGL_OWNER_SESSION, 17004},
    };
    for (const Case &c : cases) {
        kgl_request r = by_name(1, c.flags);
        r.kind = c.kind;
        EXPECT_EQ(raised([&] { kglget(ctx, &r, c.mode, c.owner_kind, nullptr); }), c.error) << int(c.kind);
    }
    // Anonymous handles are RON and can be found again by handle and hash only when RON.
    kgl_request a = by_name(1, KGL_REQ_RON);
    a.kind = KGL_ANONYMOUS;
    kgl_lock *anonymous = nullptr;
    kgl_handle *ah = kglget(ctx, &a, KGL_MODE_NULL, KGL_OWNER_SESSION, &anonymous);
    ASSERT_NE(ah, nullptr);
    EXPECT_TRUE(ah->flags & KGL_HANDLE_RON);
    kgl_request n = by_name();
    kgl_lock *named = nullptr;
    kgl_handle *nh = kglget(ctx, &n, KGL_MODE_NULL, KGL_OWNER_SESSION, &named);
    kgl_request again{};
    again.kind = KGL_BY_HANDLE;
    again.handle = nh;
    again.hash = nh->name->hash;
    // The hash is the right one, but the handle was found by name without RON, so the get returns
    // nothing and sets a status instead of raising an error.
    EXPECT_EQ(kglget(ctx, &again, KGL_MODE_NULL, KGL_OWNER_SESSION, nullptr), nullptr);
    EXPECT_EQ(again.status, KGL_STATUS_NOT_EXIST);

    // Counts: 254 is saturated, 0 and 255 are invalid.
    named->count = 254;
    kgl_lock *cell = named;
    // A saturated count no longer tells how many holders there are, so the release clears the
    // caller's pointer but leaves both the count and the lock.
    kglrls(ctx, &cell);
    EXPECT_EQ(cell, nullptr);
    EXPECT_EQ(named->count, 254);
    for (uint8_t bad : {uint8_t{0}, uint8_t{255}}) {
        named->count = bad;
        cell = named;
        EXPECT_EQ(raised([&] { kglrls(ctx, &cell); }), 17018u);
        // The pointer is set anew before each call, so each release is tested with the bad count
        // and not with what the failed one left in the cell.
        cell = named;
        EXPECT_EQ(raised([&] { kglrel(ctx, &cell); }), 17067u);
    }
    named->count = 7;
    cell = named;
    // Unlike kglrls, which would take the count from 7 to 6, this frees the lock at once.
    kglrel(ctx, &cell);
    EXPECT_EQ(nh->lock_mode, 0);
    kglrls(ctx, &anonymous);
    EXPECT_EQ(raised([&] { kglshu(ctx); }), 0u);
}

TEST_F(LibraryLocks, PinsLoadThroughTheHostAndShareTheOwnersPin)
{
    build_all();
    // The mask 1 | 4 is 0x05: heaps 0 and 2.
    kgl_request r = by_name(1 | 4);
    kgl_lock *k = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_SESSION, &k);
    kgl_pin *p = nullptr;
    // A null lock is enough to pin in share mode. The heaps are not there yet, so the pin has the
    // loader build them and counts as a pin but not as a hit.
    kgl_object *o = kglpin(ctx, &r, k, h, KGL_MODE_SHARE, KGL_OWNER_TRANSACTION, &p);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(host.loads, 1);
    EXPECT_EQ(p->heaps, 0x05);
    EXPECT_EQ(h->present_heaps, 0x05);
    EXPECT_EQ(h->pin_mode, KGL_MODE_SHARE);
    EXPECT_EQ(o->status, KGL_VALD);
    EXPECT_EQ(o->type, 7);
    EXPECT_EQ(p->session_value, 0x5E55u);
    EXPECT_EQ(counter(1, KGL_PINS), 1u);
    EXPECT_EQ(counter(1, KGL_PIN_HITS), 0u);
    EXPECT_EQ(host.last_load.mode, KGL_MODE_SHARE);
    EXPECT_EQ(host.last_load.heaps, 0x05);

    // The same owner's second share pin is the first one, counted; nothing is loaded.
    kgl_pin *again = nullptr;
    kgl_request r2 = by_name(1 | 4);
    // The pin found covers heaps 0 and 2 in the same mode, so its count goes to 2 and the loader
    // is not run.
    EXPECT_EQ(kglpin(ctx, &r2, k, h, KGL_MODE_SHARE, KGL_OWNER_TRANSACTION, &again), o);
    EXPECT_EQ(again, p);
    EXPECT_EQ(p->count, 2);
    EXPECT_EQ(host.loads, 1);
    kgl_pin *cell = again;
    kglunp(ctx, &cell);
    EXPECT_EQ(p->count, 1);
    EXPECT_EQ(h->pin_mode, KGL_MODE_SHARE);

    // A host load that fails leaves the pin and the object with the heaps they had.
    host.loader = [this](kgl_handle *, kgl_object *o2, uint8_t heaps) {
        // The request below names heaps 0 and 3, but heap 0 is present, so the loader is asked for
        // bit 3 alone.
        ASSERT_EQ(heaps, 0x08);
        kglhin(ctx, o2->blocks[3], 1024, "object heap");
        kghalp(ctx, o2->blocks[3]->heap, 64, 1, nullptr, "half built");
        // The error comes after memory was taken for heap 3, so the library has something half
        // built to undo.
        kgesec0(ctx, nullptr, 942);
    };
    kgl_request more = by_name(1 | 8);
    EXPECT_EQ(raised([&] { kglpim(ctx, &more, p); }), 942u);
    EXPECT_EQ(p->heaps, 0x05);
    EXPECT_EQ(h->present_heaps, 0x05);
    EXPECT_EQ(o->blocks[3]->data, nullptr);
    // Without extents the heap holds no memory: what the failed loader allocated was given back.
    EXPECT_EQ(o->blocks[3]->heap->extents, nullptr);

    // Pins with the status checks of a request.
    kgl_request present = by_name(1 | 8, KGL_REQ_HEAPS_PRESENT);
    kgl_pin *none = nullptr;
    kgl_lock *k2 = nullptr;
    // The pins below belong to the call, so the call gets a lock of its own.
    kglget(ctx, &present, KGL_MODE_NULL, KGL_OWNER_CALL, &k2);
    EXPECT_EQ(kglpin(ctx, &present, k2, h, KGL_MODE_SHARE, KGL_OWNER_CALL, &none), nullptr);
    EXPECT_EQ(present.status, KGL_STATUS_NOT_PRESENT);
    kgl_request exists = by_name(1, KGL_REQ_EXISTENCE);
    // The object exists, and with this flag that alone ends the request: a status, and no pin.
    EXPECT_EQ(kglpin(ctx, &exists, k2, h, KGL_MODE_SHARE, KGL_OWNER_CALL, &none), nullptr);
    EXPECT_EQ(exists.status, KGL_STATUS_EXISTS);
    kglrls(ctx, &k2);

    cell = p;
    kglunp(ctx, &cell);
    EXPECT_EQ(h->pin_mode, 0);
    EXPECT_EQ(o->blocks[0]->pin_count, 0);
    kglrls(ctx, &k);
    // Nothing holds the object now: a flush gives its heaps and the handle back.
    kglshu(ctx);
    // The name is not found any more, so the flush took the handle out of its bucket too.
    EXPECT_EQ(lookup("EMP", 1, 1, "SCOTT"), nullptr);
}

TEST_F(LibraryLocks, ExclusivePinsOfPendingChangesOutliveTheirUnpin)
{
    // The loader delivers an object whose creation is still pending, as if the transaction had
    // just made it.
    build_all(KGL_OBJ_EXS | KGL_OBJ_CRT);
    kgl_request r = by_name(1);
    kgl_lock *k = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &k);
    kgl_pin *p = nullptr;
    // The session would outlive the transaction that has to settle the change, and it is refused
    // as the owner of this exclusive pin.
    EXPECT_EQ(raised([&] { kglpin(ctx, &r, k, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_SESSION, &p); }), 17076u);
    kgl_object *o = kglpin(ctx, &r, k, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &p);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->flags & KGL_OBJ_CRT);
    kgl_pin *cell = p;
    // The unpin is accepted but the handle stays pinned exclusive, so other processes cannot see
    // the object before the change is settled.
    kglunp(ctx, &cell);
    EXPECT_EQ(h->pin_mode, KGL_MODE_EXCLUSIVE);
    kglupa(ctx, KGL_OWNER_TRANSACTION);
    EXPECT_EQ(h->pin_mode, KGL_MODE_EXCLUSIVE);
    // Clearing the flag by hand stands for the flush. The same kglupa that left the pin alone a
    // moment ago now frees it.
    o->flags &= static_cast<uint16_t>(~KGL_OBJ_CRT);
    kglupa(ctx, KGL_OWNER_TRANSACTION);
    EXPECT_EQ(h->pin_mode, 0);
    kglrls(ctx, &k);
}

// An invalid object is offered to the host's revalidation before it is loaded again: against
// the version the request names it is used as it is; against another, with a dependency that
// changed or with none recorded, it is loaded again (here the host's reload makes it valid).
TEST_F(LibraryLocks, GetAndPinOfAnInvalidObjectAsksTheHostToRevalidateItFirst)
{
    static const uint8_t t1[7] = {120, 126, 1, 1, 1, 1, 1}, t2[7] = {120, 126, 2, 2, 1, 1, 1};
    // The loader reads this by reference, so each case sets it before its first get. UNRESOLVED
    // records a dependency without a name, and NONE records nothing.
    enum { NONE, CURRENT, UNRESOLVED } dependency = CURRENT;
    std::string used = "DEPT";
    kgl_name used_name = name(used, scott);
    host.loader = [&](kgl_handle *h, kgl_object *o, uint8_t heaps) {
        if (heaps & 1) {
            kglhin(ctx, o->blocks[0], 1024, "object heap");
            o->blocks[0]->data = kghalp(ctx, o->blocks[0]->heap, 16, 1, nullptr, "object data");
        }
        kglini(ctx, h, KGL_OBJ_EXS | KGL_OBJ_LOC, KGL_VALD, 7, t1, 0);
        if (dependency != NONE)
            kgldtl(ctx, o, dependency == CURRENT ? &used_name : nullptr, 1, 0);
    };
    std::vector<int> asked;   // 1 the request's version, 2 another, 0 none
    host.vector.lc_revalidate = kg_test_host::revalidate_entry;
    host.revalidate = [&](kgl_handle *h, const uint8_t *timestamp) {
        asked.push_back(!timestamp ? 0 : std::memcmp(timestamp, t1, 7) == 0 ? 1 : 2);
        // The library makes the decision: kglrvl accepts the object only against the timestamp it
        // has, here t1.
        return kglrvl(ctx, h, timestamp);
    };
    // The load entry below works on this handle, so it has to be set by a case's first get before
    // an invalid object can send the library to the host.
    kgl_handle *held = nullptr;
    std::vector<int> reloads;
    host.load_entry = [&](const kgl_name *, int reason) {
        reloads.push_back(reason);
        // The host builds the object again, against what its dependencies are now.
        kglobcl(ctx, held->object, 0, 0);
        held->object->status = KGL_VALD;
    };
    // In the second row the request names t2 while the object has t1: the host is asked with
    // another version, refuses, and one reload with reason 2 follows. In the last two rows the
    // host is not asked at all, since no resolved dependency was recorded.
    struct Case {
        const uint8_t *version;
        decltype(dependency) recorded;
        std::vector<int> asked, reloads;
    } cases[] = {
        {t1, CURRENT, {1}, {}},
        {t2, CURRENT, {2}, {2}},
        {nullptr, CURRENT, {0}, {2}},
        {t1, UNRESOLVED, {}, {2}},
        {t1, NONE, {}, {2}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        // A name of its own gives each case a new object, untouched by the status and the
        // dependencies of the one before.
        std::string own = "UNIT" + std::to_string(i);
        kgl_name n = name(own, scott);
        dependency = c.recorded;
        kgl_request first = by_name(1);
        first.name = &n;
        kgl_lock *k = nullptr;
        kgl_pin *p = nullptr;
        held = kglgob(ctx, &first, 2, 2, KGL_OWNER_SESSION, KGL_OWNER_TRANSACTION, &k, &p);
        ASSERT_NE(held, nullptr);
        // The status is changed while the pin is held. The object then stays in the cache,
        // invalid, for the second get to find.
        held->object->status = KGL_INVL;
        kglunp(ctx, &p);
        kglrls(ctx, &k);
        asked.clear();
        reloads.clear();
        // The version travels in the name. It is set only now, because the first get is just there
        // to load the object.
        n.timestamp = c.version;
        kgl_request again = by_name(1, KGL_REQ_RELOAD_INVALID);
        again.name = &n;
        // The handle must be the same one: a reload renews the object under its handle and does
        // not make another handle.
        ASSERT_EQ(kglgob(ctx, &again, 2, 2, KGL_OWNER_SESSION, KGL_OWNER_TRANSACTION, &k, &p), held);
        EXPECT_EQ(again.status, KGL_STATUS_DONE);
        EXPECT_EQ(held->object->status, KGL_VALD);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(reloads, c.reloads);
        kglunp(ctx, &p);
        kglrls(ctx, &k);
    }
}

// Code a pin finds missing is the host's m-code request's to build, once; a host that cannot
// build it raises its error through the get.
TEST_F(LibraryLocks, GetAndPinAsksTheHostsMcodeRequestForMissingCode)
{
    host.loader = [this](kgl_handle *h, kgl_object *o, uint8_t heaps) {
        if (heaps & 1) {
            kglhin(ctx, o->blocks[0], 1024, "object heap");
            o->blocks[0]->data = kghalp(ctx, o->blocks[0]->heap, 16, 1, nullptr, "object data");
        }
        kglini(ctx, h, KGL_OBJ_EXS | KGL_OBJ_LOC, KGL_VALD, 7, nullptr, 0);
    };
    int requests = 0, reloads = 0;
    host.load_entry = [&](const kgl_name *, int) { ++reloads; };
    host.vector.lc_mcode_request = kg_test_host::mcode_request_entry;
    // This builds block 2, the one the loader above leaves out. The get then finds the code
    // present, so a single request is enough and the load entry is not called.
    host.mcode_request = [&](kgl_handle *h) {
        ++requests;
        kgl_data_block *code = h->object->blocks[2];
        kglhin(ctx, code, 1024, "code heap");
        code->data = kghalp(ctx, code->heap, 16, 1, nullptr, "code");
    };
    kgl_request r = by_name(1 | 4);
    kgl_lock *k = nullptr;
    kgl_pin *p = nullptr;
    ASSERT_NE(kglgob(ctx, &r, 2, 2, KGL_OWNER_SESSION, KGL_OWNER_TRANSACTION, &k, &p), nullptr);
    EXPECT_EQ(r.status, KGL_STATUS_DONE);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(reloads, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->heaps & 4, 4);
    kglunp(ctx, &p);
    kglrls(ctx, &k);

    // The error raised here must reach the caller of the get unchanged. The library may not fall
    // back to the load entry, which the count of reloads checks.
    host.mcode_request = [&](kgl_handle *) { kgeasi(ctx, nullptr, 420, 2, 1, 0, 55009); };
    std::string other = "DEPT";
    kgl_name n = name(other, scott);
    kgl_request refused = by_name(1 | 4);
    refused.name = &n;
    EXPECT_EQ(raised([&] { kglgob(ctx, &refused, 2, 2, KGL_OWNER_SESSION, KGL_OWNER_TRANSACTION, &k, &p); }), 420u);
    EXPECT_EQ(reloads, 0);
}

TEST_F(LibraryLocks, GetAndPinLoadsUntilTheCodeIsThereAndGivesUpAfterFifty)
{
    // The loader builds heap 0 but never the code block: every pass asks the host again.
    host.loader = [this](kgl_handle *h, kgl_object *o, uint8_t heaps) {
        if (heaps & 1) {
            kglhin(ctx, o->blocks[0], 1024, "object heap");
            o->blocks[0]->data = kghalp(ctx, o->blocks[0]->heap, 16, 1, nullptr, "object data");
        }
        kglini(ctx, h, KGL_OBJ_EXS | KGL_OBJ_LOC, KGL_VALD, 7, nullptr, 0);
    };
    std::vector<int> reasons;
    host.load_entry = [&](const kgl_name *n, int reason) {
        EXPECT_EQ(std::string(n->name, n->name_length), "EMP");
        reasons.push_back(reason);
    };
    kgl_request r = by_name(1 | 4);
    kgl_lock *k = nullptr;
    kgl_pin *p = nullptr;
    EXPECT_EQ(raised([&] { kglgob(ctx, &r, 2, 2, KGL_OWNER_SESSION, KGL_OWNER_TRANSACTION, &k, &p); }), 17069u);
    // There is one call fewer than there are passes: the last pass gives up with 17069 and does
    // not ask the host again.
    EXPECT_EQ(reasons.size(), 49u);
    // Missing code is reported with reason 4, while an invalid object gave reason 2 in the
    // revalidation test.
    EXPECT_EQ(reasons.front(), 4);

    // Once the loader builds the code, the get and pin comes back at the first pass.
    LibraryLocks::build_all(KGL_OBJ_EXS | KGL_OBJ_LOC);
    // The failed get may have left a lock with the session and a pin with the transaction. Both
    // are given back so that the next get starts from nothing held.
    kglrla(ctx, KGL_OWNER_SESSION);
    kglupa(ctx, KGL_OWNER_TRANSACTION);
    reasons.clear();
    kgl_request ok = by_name(1 | 4);
    kgl_handle *h = kglgob(ctx, &ok, 2, 2, KGL_OWNER_SESSION, KGL_OWNER_TRANSACTION, &k, &p);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(reasons.empty());
    EXPECT_EQ(ok.status, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->heaps & 4, 4);
    // Without a load entry the caller is told so.
    kglunp(ctx, &p);
    kglrls(ctx, &k);
    host.vector.lc_load = nullptr;
    // This flag asks for a load when the object is not local, and the loader below leaves out
    // KGL_OBJ_LOC, so the library turns to the load entry that was just removed.
    kgl_request fresh = by_name(1 | 4, KGL_REQ_LOAD_NOT_LOCAL);
    host.loader = [this](kgl_handle *h2, kgl_object *o, uint8_t heaps) {
        for (int i = 0; i < 8; ++i)
            if (heaps & (1u << i)) {
                kglhin(ctx, o->blocks[i], 1024, "object heap");
                o->blocks[i]->data = kghalp(ctx, o->blocks[i]->heap, 16, 1, nullptr, "object data");
            }
        kglini(ctx, h2, KGL_OBJ_EXS, KGL_VALD, 7, nullptr, 0);
    };
    std::string t2 = "REMOTE";
    kgl_name n2 = name(t2);
    fresh.name = &n2;
    // The handle, its lock and its pin are delivered all the same. Only the status says that the
    // load could not be asked for, so the caller still has to release both.
    EXPECT_NE(kglgob(ctx, &fresh, 2, 2, KGL_OWNER_SESSION, KGL_OWNER_TRANSACTION, &k, &p), nullptr);
    EXPECT_EQ(fresh.status, KGL_STATUS_NO_LOADER);
    kglunp(ctx, &p);
    kglrls(ctx, &k);
}

TEST_F(LibraryLocks, InitialisationStoresKptsAsInvalidAndBreaksNullLocksOnANewTimestamp)
{
    const uint8_t t1[7] = {120, 126, 1, 1, 1, 1, 1}, t2[7] = {120, 126, 1, 2, 1, 1, 1};
    host.loader = [&](kgl_handle *h, kgl_object *o, uint8_t) {
        kglhin(ctx, o->blocks[0], 1024, "object heap");
        o->blocks[0]->data = kghalp(ctx, o->blocks[0]->heap, 16, 1, nullptr, "object data");
        kglini(ctx, h, KGL_OBJ_EXS, KGL_KPTS, 9, t1, 0);
    };
    kgl_request r = by_name(1);
    kgl_lock *null_lock = nullptr, *k = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_SESSION, &null_lock);
    // A null lock conflicts with no other lock, so the transaction gets its exclusive one without
    // waiting for the session.
    kglget(ctx, &r, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &k);
    kgl_pin *p = nullptr;
    kgl_object *o = kglpin(ctx, &r, k, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &p);
    ASSERT_NE(o, nullptr);
    // The loader passed KGL_KPTS, which is turned into KGL_INVL when the object is stored.
    EXPECT_EQ(o->status, KGL_INVL);
    EXPECT_EQ(o->type, 9);
    // The new exclusive pin marked the null lock in front of the owners.
    EXPECT_TRUE(null_lock->flags & KGL_LOCK_CBB);
    EXPECT_EQ(raised([&] { kglini(ctx, lookup("OTHER"), KGL_OBJ_EXS, KGL_VALD, 7, nullptr, 0); }), 17029u);
    kglini(ctx, h, KGL_OBJ_EXS, KGL_VALD, 9, t1, 0);
    EXPECT_FALSE(null_lock->flags & KGL_LOCK_BRO);
    // The timestamps t1 and t2 differ in the day only, and that is enough to break the null lock.
    // The call before, with an unchanged timestamp, left it whole.
    kglini(ctx, h, KGL_OBJ_EXS, KGL_VALD, 9, t2, 0);
    EXPECT_TRUE(null_lock->flags & KGL_LOCK_BRO);
    EXPECT_EQ(std::memcmp(h->name->timestamp, t2, 7), 0);
    kglunp(ctx, &p);
    kglrls(ctx, &k);
    // The broken lock is in transit now; its owner still frees it.
    kglrls(ctx, &null_lock);
    EXPECT_TRUE(h->locks_in_transit.next == &h->locks_in_transit);
}

TEST_F(LibraryLocks, HandlesInTheCallsMemoryTakeNoLatchAndGoWithTheCall)
{
    build_all();
    // Handles asked for with KGL_REQ_CGA are allocated in this heap, so it has to be in place
    // before the first get.
    host.call.call_heap = host.top();
    kgl_request r = by_name(1 | 4, KGL_REQ_RON | KGL_REQ_CGA);
    // The session outlives the call, so it may not own a lock on a handle that disappears with the
    // call.
    EXPECT_EQ(raised([&] { kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_SESSION, nullptr); }), 17013u);
    const int gets = host.child_latch_gets;
    kgl_lock *k = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_CALL, &k);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->flags & KGL_HANDLE_CGA);
    EXPECT_EQ(k->count, 1);
    EXPECT_EQ(host.child_latch_gets, gets);
    EXPECT_EQ(lookup("EMP", 1, 1, "SCOTT"), nullptr) << "a private handle is in no bucket";
    // The lookup searched the shared cache and may have taken a latch, so the later checks compare
    // with a new count.
    const int after_lookup = host.child_latch_gets;
    kgl_pin *p = nullptr;
    // A private handle has just one user, and only exclusive pins are accepted on it.
    EXPECT_EQ(raised([&] { kglpin(ctx, &r, k, h, KGL_MODE_SHARE, KGL_OWNER_CALL, &p); }), 17075u);
    kgl_object *o = kglpin(ctx, &r, k, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_CALL, &p);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(p->heaps, 0x05);
    EXPECT_EQ(h->present_heaps, 0x05);
    EXPECT_EQ(o->blocks[2]->flags, 4);
    EXPECT_EQ(host.child_latch_gets, after_lookup);
    kgl_pin *cell = p;
    kglunp(ctx, &cell);
    // The freed pin can still be read: its memory belongs to the call, like the handle's. The same
    // holds for the lock below.
    EXPECT_EQ(p->count, 0);
    kgl_lock *lock_cell = k;
    kglrls(ctx, &lock_cell);
    EXPECT_EQ(k->count, 0);
    // The code's heap can be given back before the call ends, while the handle and the object
    // stay.
    kgl_release_private_heap(ctx, o->blocks[2], 1, 0);
    EXPECT_EQ(o->blocks[2]->heap->extents, nullptr);
    // The end of the call removes what is left under it, still without a child latch.
    kgssdh(ctx, &host.call.state, 1);
    EXPECT_TRUE(host.call.state.children.next == &host.call.state.children);
    EXPECT_EQ(host.child_latch_gets, after_lookup);
}

TEST_F(LibraryLocks, StateObjectsNeedAnOwnerTypeAndGoWithTheirOwner)
{
    kgss_object loose{};
    kgss_object lock_like{};
    kgssad(ctx, 4, &lock_like, &host.call.state);
    // An object of type 4 was accepted under the call, but it cannot itself be an owner, so adding
    // a child to it raises 1110.
    EXPECT_EQ(raised([&] { kgssad(ctx, 5, &loose, &lock_like); }), 1110u);
    EXPECT_EQ(kgssdh(ctx, &lock_like, 1), 1);
    // The object lives on this function's stack, so it has to leave the call's list of children
    // before the test ends.
    kgssrm(ctx, &lock_like);
    EXPECT_EQ(lock_like.owner, nullptr);

    // A call's locks and pins are freed through their types when the call goes.
    build_all();
    kgl_request r = by_name(1);
    kgl_lock *k = nullptr;
    kgl_pin *p = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_CALL, &k);
    ASSERT_NE(kglpin(ctx, &r, k, h, KGL_MODE_SHARE, KGL_OWNER_CALL, &p), nullptr);
    EXPECT_TRUE(k->flags & KGL_LOCK_PNC);
    // Neither the lock nor the pin is released by hand: deleting the call's children frees both,
    // and k and p must not be used after this.
    EXPECT_EQ(kgssdh(ctx, &host.call.state, 1), 0);
    EXPECT_TRUE(host.call.state.children.next == &host.call.state.children);
    EXPECT_EQ(h->pin_mode, 0);
    EXPECT_EQ(h->lock_mode, 0);
    host.printed.clear();
    kgssdc(ctx, &host.call.state, 1);
    EXPECT_NE(host.printed.find("  SO: "), std::string::npos);
    EXPECT_NE(host.printed.find("(call)"), std::string::npos);
}

TEST_F(LibraryLocks, FlushedObjectHeapsAreFreedAndLoadedAgain)
{
    build_all();
    kgl_request r = by_name(1 | 2);
    kgl_lock *k = nullptr;
    kgl_pin *p = nullptr;
    // The lock belongs to the session and the pin to the transaction, so the pin can go while the
    // lock keeps the handle.
    kgl_handle *h = kglgob(ctx, &r, 1, 2, KGL_OWNER_SESSION, KGL_OWNER_TRANSACTION, &k, &p);
    ASSERT_NE(h, nullptr);
    kgl_object *o = h->object;
    // A pinned object refuses; unpinned, its heaps are recreatable and a flush frees them.
    EXPECT_EQ(kglhpd(ctx, o->blocks[0]->heap, o), 0u);
    kglunp(ctx, &p);
    // Flushing the top heap calls back into the library to free the object's heaps. The mask drops
    // to 0 and the block pointers are cleared, but the handle remains.
    kghfsh(ctx, host.top());
    EXPECT_EQ(h->present_heaps, 0);
    EXPECT_EQ(o->blocks[0], nullptr);
    kgl_request again = by_name(1 | 2);
    // The old lock is still good, and the pin loads both heaps again. This second load adds 2 to
    // the reloads, as many as the heaps it brought back.
    ASSERT_NE(kglpin(ctx, &again, k, h, KGL_MODE_SHARE, KGL_OWNER_TRANSACTION, &p), nullptr);
    EXPECT_EQ(host.loads, 2);
    EXPECT_EQ(counter(1, KGL_RELOADS), 2u);
    // A kept heap 0 is a fault the recreate routine reports.
    kglunp(ctx, &p);
    h->kept_heaps = 1;
    host.printed.clear();
    EXPECT_EQ(raised([&] { kglhpd(ctx, o->blocks[0]->heap, o); }), 17068u);
    EXPECT_NE(host.printed.find("*** KGL INTERNAL ERROR 17068 ***"), std::string::npos);
    // The mark is taken back before the lock goes, so that the release and the later clean-up can
    // free heap 0.
    h->kept_heaps = 0;
    kglrls(ctx, &k);
}

TEST_F(LibraryLocks, CleanUpPutsAnEntryCutShortInTransitBackAmongTheOwners)
{
    kgl_request r = by_name();
    kgl_lock *k = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_SHARE, KGL_OWNER_SESSION, &k);
    // What kgl_free_lock leaves when it stops after moving the lock into transit.
    take_and(h, [&] {
        // The recovery record belongs to the handle's latch. It says what was under way and on
        // which lock and handle, and that is all the clean-up has to go by.
        kgl_recovery_slot &slot = host.global.library_cache->records[h->latch_index].slots[0];
        slot.code = KGL_RECOVER_GRANT;
        slot.operands[0] = k;
        slot.operands[1] = h;
        // The lock is taken out of the owners' list and put at the head of the transit list. The
        // neighbours' links are set before the head's own, which would otherwise lose the old
        // first entry.
        k->link.previous->next = k->link.next;
        k->link.next->previous = k->link.previous;
        k->link.next = h->locks_in_transit.next;
        k->link.previous = &h->locks_in_transit;
        h->locks_in_transit.next->previous = &k->link;
        h->locks_in_transit.next = &k->link;
        // The granted mode is lost at this point too, so the clean-up has to work it out again
        // from the lock it puts back.
        h->lock_mode = 0;
        // The latch is still held, as it would be when a process dies in the middle of the change.
        // A slot code of 0 afterwards means that nothing is left to recover.
        kgllcu(ctx, 1, ctx->kgl_latches[h->latch_index].latch);
        EXPECT_EQ(slot.code, 0);
    });
    EXPECT_EQ(h->lock_owners.next, &k->link);
    EXPECT_EQ(h->lock_mode, KGL_MODE_SHARE);
    // The address of a local variable is not the address of a cache latch, so the clean-up finds
    // no record for it and raises an error.
    int other;
    EXPECT_EQ(raised([&] { kgllcu(ctx, 1, &other); }), 17255u);
    kglrls(ctx, &k);
}

// Threads act as processes: each has its own host (context, owners and waits) joined to
// the first one's cache.
struct Process {
    kg_test_host host;
    // A test must join the thread before the Process goes away, because destroying a thread that
    // can still be joined ends the program.
    std::thread thread;
    // Both threads read and write the stage while they run, so it is atomic. The error below is
    // read only after the join and can be a plain number.
    std::atomic<int> stage{0};
    uint32_t error = 0;
    explicit Process(kg_test_host &first)
    {
        host.make_top(65536);
        host.wait_slice_ms = 20;
        host.join(first);
    }
    kg_context *ctx() { return &host.ctx; }
    // An error has to be caught in the context that raised it, so each process guards its own
    // work. The result is 0 or the code of the newest error.
    uint32_t guarded(const std::function<void()> &body)
    {
        if (kge_protected(ctx(), body, [](int) {}) == 0)
            return 0;
        // The code is read before the error stack is cleared, since it would be gone afterwards.
        const uint32_t code = static_cast<uint32_t>(kgegec(ctx(), 1));
        kgeces(ctx());
        return code;
    }
};

struct TwoProcesses : LibraryLocks {
    // This takes the place of the inherited set-up and does not call it, because the heap must get
    // its option when it is made. Heap, table and globals have to be ready before start.
    void SetUp() override
    {
        // The shared heap is latched so that processes may allocate in it at once.
        host.make_top(65536, KGH_OPTION_RECOVERABLE);
        kghlru(ctx, host.top(), &lru);
        host.global.shared_heap = host.top();
        host.table[2].routine = reinterpret_cast<kg_routine>(kglhpd);
        host.table[3].routine = reinterpret_cast<kg_routine>(kglhdd);
        host.table[4].name = "KGL handles";
        host.table[5].routine = reinterpret_cast<kg_routine>(kghxcb);
        host.table[6].name = "fixed allocation";
        host.wait_slice_ms = 20;
        start();
        desc = name(text, scott);
    }
    // The wait has no time limit: a condition that never comes true leaves the test hanging here.
    static void until(const std::function<bool()> &ready)
    {
        while (!ready())
            std::this_thread::yield();
    }
    // How many entries wait on a list, read under the handle's latch.
    int waiting(kgl_handle *h, kgg_link kgl_handle::*list)
    {
        // The second argument chooses the list, for example lock_waiters or pin_waiters. The head
        // itself is not counted, so an empty list gives 0.
        int n = 0;
        take_and(h, [&] {
            for (kgg_link *l = (h->*list).next; l != &(h->*list); l = l->next)
                ++n;
        });
        return n;
    }
};

TEST_F(TwoProcesses, ContendForAnExclusiveLockAndPin)
{
    build_all();
    kgl_request r = by_name(1);
    kgl_lock *k = nullptr;
    kgl_pin *p = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &k);
    ASSERT_NE(kglpin(ctx, &r, k, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &p), nullptr);

    Process b(host);
    b.thread = std::thread([&] {
        kg_context *c = b.ctx();
        b.error = b.guarded([&] {
            kgl_request rb{};
            rb.kind = KGL_BY_NAME;
            rb.name_space = 1;
            rb.name = &desc;
            rb.heaps = 1;
            kgl_lock *kb = nullptr;
            kgl_pin *pb = nullptr;
            // The other process stops here until our lock is gone. Stage 1 therefore means that it
            // has the lock, and stage 2 that it has the pin as well.
            kgl_handle *hb = kglget(c, &rb, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &kb);
            b.stage = 1;
            kglpin(c, &rb, kb, hb, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &pb);
            b.stage = 2;
            kglunp(c, &pb);
            kglrls(c, &kb);
        });
        b.stage = 3;
    });
    // Only a waiter on the list proves that the other process has come as far as the lock. The
    // stage alone would also be 0 before it had started.
    until([&] { return waiting(h, &kgl_handle::lock_waiters) == 1; });
    EXPECT_EQ(b.stage, 0);
    kglunp(ctx, &p);
    kgl_request again = by_name(1);
    // Our lock still keeps the other process out; the pin goes back to our lock's owner.
    ASSERT_NE(kglpin(ctx, &again, k, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &p), nullptr);
    // The lock goes while our pin stays. The other process gets the lock and then has to queue a
    // second time, now for the pin.
    kglrls(ctx, &k);
    until([&] { return b.stage >= 1; });
    until([&] { return waiting(h, &kgl_handle::pin_waiters) == 1; });
    EXPECT_EQ(b.stage, 1);
    kglunp(ctx, &p);
    b.thread.join();
    EXPECT_EQ(b.error, 0u);
    EXPECT_EQ(b.stage, 3);
    // It was woken at least twice, once for the lock and once for the pin.
    EXPECT_GT(b.host.posts_received, 1);
    EXPECT_EQ(h->lock_mode, 0);
    EXPECT_EQ(h->pin_mode, 0);
}

TEST_F(TwoProcesses, DowngradeGrantsTheShareWaitersInFrontOnly)
{
    build_all();
    // With RON the null locks used here are enough for an exclusive pin, so the processes compete
    // for the pin alone.
    kgl_request r = by_name(1, KGL_REQ_RON);
    kgl_lock *k = nullptr;
    kgl_pin *p = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_SESSION, &k);
    ASSERT_NE(kglpin(ctx, &r, k, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_CALL, &p), nullptr);
    const uint8_t modes[3] = {KGL_MODE_SHARE, KGL_MODE_SHARE, KGL_MODE_EXCLUSIVE};
    std::vector<std::unique_ptr<Process>> others;
    for (int i = 0; i < 3; ++i) {
        others.push_back(std::make_unique<Process>(host));
        Process &o = *others.back();
        const uint8_t mode = modes[i];
        // The reference stays good while the vector grows, because the Process itself is on the
        // heap. The mode belongs to one turn of the loop and is copied.
        o.thread = std::thread([&o, mode, this] {
            kg_context *c = o.ctx();
            o.error = o.guarded([&] {
                kgl_request ro{};
                ro.kind = KGL_BY_NAME;
                ro.name_space = 1;
                ro.name = &desc;
                ro.flags = KGL_REQ_RON;
                ro.heaps = 1;
                kgl_lock *ko = nullptr;
                kgl_pin *po = nullptr;
                kgl_handle *ho = kglget(c, &ro, KGL_MODE_NULL, KGL_OWNER_SESSION, &ko);
                kglpin(c, &ro, ko, ho, mode, KGL_OWNER_CALL, &po);
                o.stage = 1;
                // The granted pin is held until the test says so, which lets it look at who has
                // been let in and who still waits.
                until([&] { return o.stage == 2; });
                kglunp(c, &po);
                kglrls(c, &ko);
            });
            o.stage = 3;
        });
        // Each process must be in the queue before the next one starts, so that the order is
        // certain: share, share, exclusive.
        until([&, i] { return waiting(h, &kgl_handle::pin_waiters) == i + 1; });
    }
    // Our pin goes from exclusive to share. The two share waiters fit beside it, and the exclusive
    // one stays in the queue.
    kgldnp(ctx, p);
    until([&] { return others[0]->stage == 1 && others[1]->stage == 1; });
    EXPECT_EQ(others[2]->stage, 0);
    EXPECT_EQ(waiting(h, &kgl_handle::pin_waiters), 1);
    // The pin is share already, so there is nothing left to downgrade.
    EXPECT_EQ(raised([&] { kgldnp(ctx, p); }), 17077u);
    // The exclusive waiter needs all three share pins gone: ours here and the two that stage 2
    // releases.
    kglunp(ctx, &p);
    others[0]->stage = 2;
    others[1]->stage = 2;
    until([&] { return others[2]->stage == 1; });
    others[2]->stage = 2;
    for (auto &o : others) {
        o->thread.join();
        EXPECT_EQ(o->error, 0u);
    }
    kglrls(ctx, &k);
}

TEST_F(TwoProcesses, DeadlockAmongDdlLocksIsFoundAndReported)
{
    std::string second_text = "DEPT";
    kgl_name second = name(second_text, scott);
    kgl_request r1 = by_name();
    kgl_lock *k1 = nullptr;
    kgl_handle *h1 = kglget(ctx, &r1, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &k1);

    Process b(host);
    kgl_handle *h2 = nullptr;
    b.thread = std::thread([&] {
        kg_context *c = b.ctx();
        kgl_lock *kb2 = nullptr, *kb1 = nullptr;
        b.error = b.guarded([&] {
            kgl_request rb{};
            rb.kind = KGL_BY_NAME;
            rb.name_space = 1;
            rb.name = &second;
            h2 = kglget(c, &rb, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &kb2);
            // The stage is set between the two gets. From here the other process holds DEPT and
            // asks for EMP, while the test holds EMP and asks for DEPT, which closes the circle.
            b.stage = 1;
            rb.name = &desc;
            kglget(c, &rb, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &kb1);
        });
        // Whichever of the two found the deadlock, this one gives its locks back.
        kglrla(c, KGL_OWNER_TRANSACTION);
        b.stage = 2;
    });
    until([&] { return b.stage >= 1; });
    kgl_request r2{};
    r2.kind = KGL_BY_NAME;
    r2.name_space = 1;
    r2.name = &second;
    kgl_lock *k2 = nullptr;
    const uint32_t ours = raised([&] { kglget(ctx, &r2, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &k2); });
    // This has to come before the join: if the other process is the one still waiting, it gets EMP
    // only once our locks are gone.
    kglrla(ctx, KGL_OWNER_TRANSACTION);
    b.thread.join();
    // One of the two waits ends with the deadlock, naming the object it waited for; the
    // other is granted once the loser's locks are gone.
    EXPECT_TRUE((ours == 4020u) != (b.error == 4020u)) << ours << " " << b.error;
    // The report is written by the process that gave up, into its own host. It names the object
    // that process waited for: DEPT for the test, EMP for the other.
    const std::string &report = ours == 4020u ? host.printed : b.host.printed;
    EXPECT_NE(report.find("A deadlock among DDL and parse locks is detected.\n"), std::string::npos);
    EXPECT_NE(report.find(ours == 4020u ? "SCOTT.DEPT" : "SCOTT.EMP"), std::string::npos) << report;
    EXPECT_NE(report.find("------- blocking -------"), std::string::npos);
    EXPECT_EQ(h1->lock_mode, 0);
    EXPECT_EQ(h2->lock_mode, 0);
}

TEST_F(TwoProcesses, WaitsEndOnTimeOutOrInterrupt)
{
    kgl_request r = by_name();
    kgl_lock *k = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &k);
    // Without an interrupt the wait ends with 4021 after 100 rounds. With interrupt 1013 it ends
    // after the first round, with that same number as its error.
    struct Case {
        int32_t interrupt;
        uint32_t error;
        int waits;
    } cases[] = {{0, 4021, 100}, {1013, 1013, 1}};
    for (const Case &c : cases) {
        Process b(host);
        b.host.wait_slice_ms = 0; // waits return at once; the clock still counts them
        b.host.interrupt = c.interrupt;
        b.thread = std::thread([&] {
            b.error = b.guarded([&] {
                kgl_request rb{};
                rb.kind = KGL_BY_NAME;
                rb.name_space = 1;
                rb.name = &desc;
                // Share conflicts with the exclusive lock held above, which is not released until
                // both cases are done, so this get can end only with an error.
                kglget(b.ctx(), &rb, KGL_MODE_SHARE, KGL_OWNER_SESSION, nullptr);
            });
        });
        b.thread.join();
        EXPECT_EQ(b.error, c.error);
        EXPECT_EQ(b.host.waits, c.waits);
        // Each wait moves the test clock on by 3, so the time-out comes at 300 and the interrupt
        // at 3.
        EXPECT_EQ(b.host.clock, 3u * c.waits);
        // A wait that ends in an error must take its entry off the list, or the next release would
        // grant the lock to a process that is gone.
        EXPECT_EQ(waiting(h, &kgl_handle::lock_waiters), 0);
    }
    kglrls(ctx, &k);
}

} // namespace
