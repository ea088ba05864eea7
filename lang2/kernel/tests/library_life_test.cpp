// The life cycle of library objects: creation, changes and their flush, drops, timestamp
// checks, swaps and scans.
#include "library_cache_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The library calls these routines through plain function pointers, which cannot capture a
// fixture, so the records are kept at namespace level and cleared by SetUp or by the test that
// uses them.
std::vector<int> instance_notes;
void record_instance(kg_context *, kgl_handle *, int what)
{
    instance_notes.push_back(what);
}
std::vector<kgl_handle *> flushed;
void record_flush(kg_context *, kgl_handle *h)
{
    flushed.push_back(h);
}
int32_t notified = 0;
// The numbers rise with each call and come back as the result of the change routines. A test can
// thus tell from 1, 2, 3 that each change notified exactly once.
int32_t record_change(kg_context *, void *)
{
    return ++notified;
}

struct LibraryLife : LibraryCache {
    std::string scott = "SCOTT";
    std::vector<std::string> names{"T1", "T2", "T3"};
    // The loader reads this when it runs, not when it is set up, so a test has to assign it before
    // the first pin of an object.
    uint16_t loaded_flags = KGL_OBJ_NEX;
    const uint8_t t1[7] = {120, 126, 1, 1, 1, 1, 1}, t2[7] = {120, 126, 2, 2, 1, 1, 1};

    void SetUp() override
    {
        LibraryCache::SetUp();
        start();
        flushed.clear();
        notified = 0;
        // The flush of an object of type 2 ends up in this entry, and type 2 is what the loader
        // below gives its objects.
        host.vector.lc_flush_entries[2] = record_flush;
        host.vector.lc_change_notification = record_change;
        host.loader = [this](kgl_handle *h, kgl_object *o, uint8_t heaps) {
            for (int i = 0; i < 8; ++i)
                if (heaps & (1u << i)) {
                    kglhin(ctx, o->blocks[i], 1024, "object heap");
                    o->blocks[i]->data = kghalp(ctx, o->blocks[i]->heap, 16, 1, nullptr, "object data");
                }
            kglini(ctx, h, loaded_flags, KGL_VALD, 2, t1, 0);
        };
    }
    struct held {
        kgl_handle *h;
        kgl_lock *k;
        kgl_pin *p;
    };
    // The transaction owns both the lock and the pin, and the pin is what runs the loader for
    // heaps 0 and 1. A failed pin is only recorded, since a function that returns a value cannot
    // use ASSERT.
    held exclusive(const std::string &text)
    {
        kgl_name n = name(text, scott);
        kgl_request r{};
        r.name_space = 1;
        r.name = &n;
        r.heaps = 1 | 2;
        held x{};
        x.h = kglget(ctx, &r, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &x.k);
        EXPECT_NE(kglpin(ctx, &r, x.k, x.h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &x.p), nullptr);
        return x;
    }
    // The pin goes before the lock it was taken under. Tests that leave a change pending clear its
    // flags before they come here.
    void release(held &x)
    {
        kglupn(ctx, &x.p);
        kglrls(ctx, &x.k);
    }
};

TEST_F(LibraryLife, CreationIsPendingUntilTheTransactionFlushes)
{
    held t = exclusive(names[0]);
    kgl_object *o = t.h->object;
    ASSERT_TRUE(o->flags & KGL_OBJ_NEX);
    // Creation turns the non-existent object into an existing one with a pending change. The
    // loaded timestamp t1 moves to previous_timestamp and t2 takes its place.
    EXPECT_EQ(kglcrt(ctx, t.h, t2), 1);
    EXPECT_EQ(o->flags, KGL_OBJ_EXS | KGL_OBJ_LOC | KGL_OBJ_CRT);
    EXPECT_EQ(std::memcmp(t.h->name->timestamp, t2, 7), 0);
    EXPECT_EQ(std::memcmp(t.h->name->previous_timestamp, t1, 7), 0);
    EXPECT_EQ(t.h->name->flags, 3);
    o->type = 2;
    // While the creation is pending, neither a second creation nor an update is accepted.
    EXPECT_EQ(raised([&] { kglcrt(ctx, t.h, t2); }), 17011u);
    EXPECT_EQ(raised([&] { kglupd(ctx, t.h); }), 17058u);
    // The pin stays while the change is pending; the flush makes it permanent.
    kgl_pin *cell = t.p;
    // The unpin gets a copy of the pointer, so t.p is still there for the release at the end.
    kglunp(ctx, &cell);
    EXPECT_EQ(t.h->pin_mode, KGL_MODE_EXCLUSIVE);
    void *saved = host.owner_cells[3];
    // With neither a transaction nor a call in the owner cells, the flush raises 17028. Both cells
    // are put back before the flush that counts.
    host.owner_cells[3] = nullptr;
    host.owner_cells[2] = nullptr;
    EXPECT_EQ(raised([&] { kglfls(ctx); }), 17028u);
    host.owner_cells[3] = saved;
    host.owner_cells[2] = &host.call;
    kglfls(ctx);
    EXPECT_EQ(flushed, std::vector<kgl_handle *>{t.h});
    EXPECT_EQ(o->flags, KGL_OBJ_EXS | KGL_OBJ_LOC);
    EXPECT_EQ(kglupd(ctx, t.h), 2);
    // Before this call the timestamps are t2 and, as previous, t1. Had the call moved them along,
    // previous would now be t2, which the next check rules out.
    EXPECT_EQ(kglsts(ctx, t.h, t1), 3);
    EXPECT_EQ(std::memcmp(t.h->name->previous_timestamp, t1, 7), 0) << "the previous timestamp stays fixed";
    // The update and the new timestamp are not flushed, so their flags are cleared by hand to let
    // the release take the pin away.
    o->flags &= static_cast<uint16_t>(~KGL_OBJ_CHANGES);
    release(t);
    EXPECT_EQ(t.h->pin_mode, 0);
}

TEST_F(LibraryLife, DropsLeaveANonExistentObjectWithTheLatestTimestamp)
{
    loaded_flags = KGL_OBJ_EXS;
    held t = exclusive(names[0]);
    // The object was loaded with heaps 0 and 1, a mask of 3. After the drop only heap 0 is
    // present, and the timestamp is kglnet, which sorts after real ones.
    EXPECT_EQ(kgldrx(ctx, t.h), 1);
    kgl_object *o = t.h->object;
    EXPECT_EQ(o->type, KGL_TYPE_NEXS);
    EXPECT_EQ(o->status, KGL_VALD);
    EXPECT_TRUE(o->flags & KGL_OBJ_DRP);
    EXPECT_TRUE(t.h->flags & KGL_HANDLE_FUL);
    EXPECT_EQ(std::memcmp(t.h->name->timestamp, kglnet, 7), 0);
    EXPECT_EQ(std::memcmp(t.h->name->previous_timestamp, t1, 7), 0);
    EXPECT_EQ(t.h->present_heaps, 1);
    host.printed.clear();
    kgldmp(ctx, t.h, 0, 0);
    // The previous timestamp is the loader's t1: its bytes 120, 126, 1, 1, 1, 1, 1 print as
    // 01-01-2026 00:00:00.
    EXPECT_NE(host.printed.find(" timestamp=12-31-4712 23:59:59 previous=01-01-2026 00:00:00\n"), std::string::npos)
        << host.printed;
    EXPECT_EQ(raised([&] { kgldrx(ctx, t.h); }), 17022u);
    o->flags &= static_cast<uint16_t>(~KGL_OBJ_CHANGES);
    release(t);

    loaded_flags = KGL_OBJ_EXS;
    held u = exclusive(names[1]);
    // This second way to drop leaves the object flagged as non-existent and dropped, and zeroes
    // the month byte of the timestamp, which was 1 in t1. The result is 2 because the
    // notifications count on from the first drop.
    EXPECT_EQ(kgldrp(ctx, u.h), 2);
    EXPECT_EQ(u.h->object->flags, KGL_OBJ_NEX | KGL_OBJ_DRP);
    EXPECT_EQ(u.h->name->timestamp[2], 0);
    u.h->object->flags = KGL_OBJ_NEX;
    release(u);
}

TEST_F(LibraryLife, TimestampChecksInvalidateAndSwapsExchangeContents)
{
    loaded_flags = KGL_OBJ_EXS;
    held a = exclusive(names[0]);
    // A check against another timestamp makes the object invalid, and a later check against the
    // right one does not undo that. Only kglrvl or a new status does.
    EXPECT_EQ(kglver(ctx, a.h, t1), KGL_VALD);
    EXPECT_EQ(kglver(ctx, a.h, t2), KGL_INVL);
    EXPECT_EQ(kglver(ctx, a.h, t1), KGL_INVL);
    kglsta(ctx, a.h, KGL_KPTS, 0);
    EXPECT_EQ(a.h->object->status, KGL_INVL);
    // Revalidation needs the timestamp the handle has; a reload builds the heaps again.
    EXPECT_EQ(kglrvl(ctx, a.h, t2), KGL_INVL);
    EXPECT_EQ(kglrvl(ctx, a.h, t1), KGL_VALD);
    const int loads = host.loads;
    // Only heap 1 is loaded again. The pin already covers it, so its mask stays 3 and the block's
    // pin count stays 1 instead of growing to 2.
    const kgl_load_request reload{0, KGL_MODE_EXCLUSIVE, 0x02};
    kglrld(ctx, a.h, &reload);
    EXPECT_EQ(host.loads, loads + 1);
    EXPECT_EQ(host.last_load.heaps, 0x02);
    EXPECT_NE(a.h->object->blocks[1]->data, nullptr);
    EXPECT_EQ(a.p->heaps, 0x03);
    EXPECT_EQ(a.h->object->blocks[1]->pin_count, 1);
    kglsta(ctx, a.h, KGL_VALD, 0);

    held b = exclusive(names[1]);
    kgl_object *oa = a.h->object, *ob = b.h->object;
    oa->flags |= KGL_OBJ_PRG;
    const uint8_t pa = a.p->heaps;
    // Object b is made to look as if it had heap 0 only, so that the exchange of masks shows:
    // after the swap a has 1 and b has 3.
    b.p->heaps = 1;
    b.h->present_heaps = 1;
    EXPECT_EQ(kglswp(ctx, a.h, b.h), 1u);
    EXPECT_EQ(a.h->object, ob);
    EXPECT_EQ(b.h->object, oa);
    EXPECT_EQ(ob->handle, a.h);
    EXPECT_TRUE(ob->flags & KGL_OBJ_PRG) << "each handle keeps its own flags";
    EXPECT_EQ(a.h->present_heaps, 1);
    EXPECT_EQ(b.p->heaps, pa);
    kglswp(ctx, a.h, b.h);
    oa->flags &= static_cast<uint16_t>(~KGL_OBJ_PRG);
    // The masks cut down for the test go back to 3, so that the release covers both heaps that
    // were really loaded and pinned.
    b.p->heaps = 3;
    b.h->present_heaps = 3;
    release(a);
    release(b);
    kgl_lock *k = nullptr;
    kgl_name n = name(names[2], scott);
    kgl_request r{};
    r.name_space = 1;
    r.name = &n;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_SESSION, &k);
    // This handle was only locked, not pinned, and a has been released by now, so the swap is
    // refused.
    EXPECT_EQ(raised([&] { kglswp(ctx, h, a.h); }), 17026u);
    kglrls(ctx, &k);
}

TEST_F(LibraryLife, InvalidationInstanceLocksHearOfNewVersionsAndOfGoneOnes)
{
    loaded_flags = KGL_OBJ_EXS;
    held a = exclusive(names[0]);
    instance_notes.clear();
    host.vector.lc_instance_lock_notification = record_instance;
    host.global.kgl_instance_locks = 1;
    kglini(ctx, a.h, KGL_OBJ_EXS, KGL_VALD, 2, t1, 77);
    EXPECT_EQ(a.h->invalidation_key, 77u);
    EXPECT_EQ(a.h->invalidation_timestamp, 0x01010101u);
    // The recording routine grants nothing itself, so the test sets the mode. Two initialisations
    // and one invalidation then leave two notes, not three.
    a.h->invalidation_mode = 1;  // the host granted the lock
    kglini(ctx, a.h, KGL_OBJ_EXS, KGL_VALD, 2, t1, 77);
    kglsta(ctx, a.h, KGL_INVL, 0);
    EXPECT_EQ(instance_notes, (std::vector<int>{1, 2}));
    EXPECT_NE(kglpnck(ctx, a.h), 0);
    // The mode and the global switch go back to 0 so that the last status change and the release
    // run without instance locks.
    a.h->invalidation_mode = 0;
    host.global.kgl_instance_locks = 0;
    kglsta(ctx, a.h, KGL_VALD, 0);
    release(a);
}

TEST_F(LibraryLife, ScansStopWhereTheRoutineSays)
{
    loaded_flags = KGL_OBJ_EXS;
    std::vector<held> all;
    for (const std::string &n : names) {
        all.push_back(exclusive(n));
        kgl_pin *p = all.back().p;
        // Without its pin an object can be purged by the scan. The locks stay, and they keep the
        // handles in the cache for the checks below.
        kglupn(ctx, &p);
    }
    struct Seen {
        std::vector<kgl_handle *> handles;
    } seen;
    kglscn(
        ctx,
        [](void *argument, kgl_handle *h) -> uint32_t {
            static_cast<Seen *>(argument)->handles.push_back(h);
            // This result ends the scan and has the object purged, as the checks below show: one
            // handle was seen and its heaps are gone.
            return 0x101;
        },
        &seen);
    ASSERT_EQ(seen.handles.size(), 1u);
    kgl_handle *first = seen.handles[0];
    EXPECT_EQ(first->present_heaps, 0) << "an unpinned object is purged";
    // Which handle the scan meets first is left open, so the test takes the one it saw and expects
    // the other two to have their full mask of 3.
    int others = 0;
    for (held &x : all)
        if (x.h != first)
            others += x.h->present_heaps == 3;
    EXPECT_EQ(others, 2);
    for (held &x : all)
        kglrls(ctx, &x.k);
}

} // namespace
