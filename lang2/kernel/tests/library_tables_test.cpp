// Library object tables: dependencies and the invalidation they carry, read-only
// dependencies, children, authorizations, accesses, translations and heap 5's lists.
#include "library_cache_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills the tables of one library object, P, and checks the entries, the errors raised and the
// dump text. Set-up loads P and pins it exclusively; the tests add to its tables through owner
// while that pin is held, and each gives up the pin before the lock at its end. Invalidation runs
// the other way, from a handle such as EMP along its references to the objects that depend on it.
struct LibraryTables : LibraryCache {
    std::string proc = "P", emp = "EMP", scott = "SCOTT";
    kgl_lock *lock = nullptr;
    kgl_pin *pin = nullptr;
    kgl_handle *owner_handle = nullptr;
    kgl_object *owner = nullptr;
    const uint8_t t1[7] = {120, 126, 1, 1, 1, 1, 1};
    const uint8_t t2[7] = {120, 126, 2, 2, 1, 1, 1};
    const uint8_t *loaded_timestamp = nullptr;   // what the loader initialises objects with

    void SetUp() override
    {
        LibraryCache::SetUp();
        start();
        host.loader = [this](kgl_handle *h, kgl_object *o, uint8_t heaps) {
            for (int i = 0; i < 8; ++i)
                if (heaps & (1u << i)) {
                    kglhin(ctx, o->blocks[i], 1024, "object heap");
                    o->blocks[i]->data = kghalp(ctx, o->blocks[i]->heap, 16, 1, nullptr, "object data");
                }
            // The timestamp is read from the fixture when a load happens, so a test sets
            // loaded_timestamp before the pin that brings the object in.
            kglini(ctx, h, KGL_OBJ_EXS, KGL_VALD, 7, loaded_timestamp, 0);
        };
        // The pin loads P, so the loader has to be in place first.
        owner_handle = pin_exclusive(proc, &lock, &pin);
        owner = owner_handle->object;
    }
    kgl_handle *pin_exclusive(const std::string &text, kgl_lock **k, kgl_pin **p, uint32_t flags = 0,
                              int lock_kind = KGL_OWNER_TRANSACTION)
    {
        kgl_name n = name(text, scott);
        kgl_request r{};
        r.name_space = 1;
        r.name = &n;
        r.heaps = 1;
        r.flags = flags;
        kgl_handle *h = kglget(ctx, &r, (flags & KGL_REQ_RON) ? 1 : 3, lock_kind, k);
        // ASSERT_NE cannot be used in a function that returns a value, so a failed pin is only
        // recorded here and the caller still gets the handle.
        EXPECT_NE(kglpin(ctx, &r, *k, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, p), nullptr);
        return h;
    }
    kgl_reference *dependency(kgl_object *o, uint16_t i)
    {
        return static_cast<kgl_reference *>(
            kgl_table_entry(&kgl_tables_of(ctx, o)->table[KGL_TAB_DEPENDENCIES], i));
    }
};

TEST_F(LibraryTables, DependenciesCompareTimestampsAndTellWhenInvalid)
{
    // A null name still takes a slot: entry 0 has no handle and is marked invalid. The return
    // value is the index of the entry, which the checks below rely on.
    EXPECT_EQ(kgldtl(ctx, owner, nullptr, 1, 0), 0);
    EXPECT_EQ(dependency(owner, 0)->flags, KGL_REF_DEP | KGL_REF_INV);
    EXPECT_EQ(dependency(owner, 0)->handle, nullptr);

    // The first dependency on EMP gives its handle the timestamp; the same one again is valid.
    kgl_name n = name(emp, scott);
    n.timestamp = t1;
    EXPECT_EQ(kgldtl(ctx, owner, &n, 1, 0), 1);
    kgl_reference *e = dependency(owner, 1);
    ASSERT_NE(e->handle, nullptr);
    EXPECT_EQ(e->flags, KGL_REF_DEP);
    EXPECT_EQ(std::memcmp(e->handle->name->timestamp, t1, 7), 0);
    // kgldtl does not merge repeats. The same name and timestamp get a new entry, 2, beside entry
    // 1.
    EXPECT_EQ(kgldtl(ctx, owner, &n, 1, 0), 2);
    EXPECT_EQ(dependency(owner, 2)->flags, KGL_REF_DEP);
    // Built against another timestamp while EMP is pinned: invalid.
    kgl_lock *ek = nullptr;
    kgl_pin *ep = nullptr;
    // EMP must load with t1, the timestamp its handle already took from entry 1; that entry is
    // then still valid after the load.
    loaded_timestamp = t1;
    kgl_handle *eh = pin_exclusive(emp, &ek, &ep);
    EXPECT_EQ(eh, e->handle);
    EXPECT_EQ(e->flags, KGL_REF_DEP);
    n.timestamp = t2;
    EXPECT_EQ(kgldtl(ctx, owner, &n, 1, 0), 3);
    EXPECT_EQ(dependency(owner, 3)->flags, KGL_REF_DEP | KGL_REF_INV);
    // The search finds the entry there is; a smaller position lowers the stored one.
    EXPECT_EQ(kgldti(ctx, owner, eh, 1, 7), 1);
    kgl_handle *dept = lookup("DEPT", 1, 0, scott);
    // With the search argument 0 a new entry, 4, is added at position 9. The next two calls search
    // and find it: 3 lowers the position from 9 to 3, then 5 is larger and leaves it at 3.
    EXPECT_EQ(kgldti(ctx, owner, dept, 0, 9), 4);
    EXPECT_EQ(kgldti(ctx, owner, dept, 1, 3), 4);
    EXPECT_EQ(kgldti(ctx, owner, dept, 1, 5), 4);
    EXPECT_EQ(dependency(owner, 4)->position, 3);
    // The five are the null entry, three for EMP and one for DEPT; the searches that found an
    // entry added none.
    EXPECT_EQ(kgl_tables_of(ctx, owner)->table[KGL_TAB_DEPENDENCIES].count, 5);

    // A get by dependency number: a valid entry locks its handle, an invalid one says so.
    kgl_request r{};
    r.kind = KGL_BY_DEPENDENCY;
    r.handle = owner_handle;
    r.index = 1;
    kgl_lock *dl = nullptr;
    EXPECT_EQ(kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_CALL, &dl), eh);
    kglrls(ctx, &dl);
    // Entry 0 has no handle and entry 3 was built against t2. Both give a null handle and a status
    // rather than an error, unlike index 40 below, which is past the five entries and raises
    // 17003.
    for (uint16_t invalid : {uint16_t{0}, uint16_t{3}}) {
        r.index = invalid;
        EXPECT_EQ(kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_CALL, &dl), nullptr);
        EXPECT_EQ(r.status, KGL_STATUS_INVALID);
    }
    r.index = 40;
    EXPECT_EQ(raised([&] { kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_CALL, nullptr); }), 17003u);

    // Dumps: the referenced handle lists its references under its latch, P its dependencies.
    host.printed.clear();
    take_and(eh, [&] { kgldmp(ctx, eh, 0, 1); });
    EXPECT_NE(host.printed.find("  REFERENCES:\n  reference flags\n"), std::string::npos) << host.printed;
    // This invalid reference comes from entry 3, since entry 0 has no handle whose list it could
    // be on.
    EXPECT_NE(host.printed.find(" DEP/INV["), std::string::npos);
    host.printed.clear();
    kgldmp(ctx, owner_handle, 0, 2);
    EXPECT_NE(host.printed.find("  DEPENDENCIES: count=5 size=16\n"), std::string::npos) << host.printed;
    // The 3 is the lowered position of the DEPT entry.
    EXPECT_NE(host.printed.find("        3 DEP["), std::string::npos) << host.printed;

    // EMP cannot go while P depends on it; once P's contents are freed it can.
    EXPECT_FALSE(eh->references.next == &eh->references);
    // Both objects lose their pins and locks before the contents of P are freed. The list of
    // references is circular, so a head that points to itself means that it is empty.
    kglunp(ctx, &ep);
    kglrls(ctx, &ek);
    kglunp(ctx, &pin);
    kglrls(ctx, &lock);
    kglobf0(ctx, owner, 0);
    EXPECT_TRUE(eh->references.next == &eh->references);
    EXPECT_EQ(raised([&] { kglshu(ctx); }), 0u);
}

TEST_F(LibraryTables, InvalidationPurgesUnpinnedReadOnlyDependents)
{
    // Two cursors (anonymous, RON) depend on EMP; one stays pinned.
    kgl_lock *ek = nullptr;
    kgl_pin *ep = nullptr;
    kgl_handle *eh = pin_exclusive(emp, &ek, &ep);
    std::vector<kgl_handle *> cursors;
    // Both vectors are sized up front because the addresses of their elements are handed out to
    // receive the lock and the pin.
    std::vector<kgl_lock *> locks(2);
    std::vector<kgl_pin *> pins(2);
    for (int i = 0; i < 2; ++i) {
        kgl_request r{};
        r.kind = KGL_ANONYMOUS;
        r.flags = KGL_REQ_RON;
        r.heaps = 1;
        kgl_handle *c = kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_SESSION, &locks[i]);
        ASSERT_NE(kglpin(ctx, &r, locks[i], c, KGL_MODE_EXCLUSIVE, KGL_OWNER_CALL, &pins[i]), nullptr);
        EXPECT_EQ(kgldti(ctx, c->object, eh, 0, 0), 0);
        cursors.push_back(c);
    }
    // The first cursor stays pinned and the second does not, so the one invalidation below meets
    // both cases.
    kgldnp(ctx, pins[0]);
    kglunp(ctx, &pins[1]);
    take_and(eh, [&] { kglhdiv(ctx, eh, 1); });
    // The pinned cursor keeps its object and is only marked invalid. The unpinned one loses its
    // heaps at once, and its lock is flagged, but that lock is still held and has to be released
    // like the other. Both count as invalidations.
    EXPECT_EQ(cursors[0]->object->status, KGL_INVL);
    EXPECT_EQ(cursors[1]->present_heaps, 0);
    EXPECT_EQ(cursors[1]->object->blocks[0], nullptr);
    EXPECT_EQ(counter(0, KGL_INVALIDATIONS), 2u);
    EXPECT_TRUE(locks[1]->flags & KGL_LOCK_BRO);
    kglunp(ctx, &pins[0]);
    for (kgl_lock *&k : locks)
        kglrls(ctx, &k);
    kglunp(ctx, &ep);
    kglrls(ctx, &ek);
    kglunp(ctx, &pin);
    kglrls(ctx, &lock);
}

TEST_F(LibraryTables, AuthorizationsAccessesTranslationsAndChildren)
{
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8}, twelve[12] = {};
    kglati(ctx, owner, eight, 8);
    // The first entry was 8 bytes long, so one of 12 is refused and a further one of 8 is
    // accepted.
    EXPECT_EQ(raised([&] { kglati(ctx, owner, twelve, 12); }), 17041u);
    kglati(ctx, owner, eight, 8);
    int seen = 0;
    // The callback counts through the void pointer and returns 1 on the second entry. The walk is
    // called with a null context.
    kglats(nullptr, owner, [](void *n, const void *e) { return ++*static_cast<int *>(n) == 2 && e ? 1 : 0; }, &seen);
    EXPECT_EQ(seen, 2);

    uint8_t columns[32] = {0x01}, more[32] = {0x02};
    more[31] = 0xFF;
    kglxti(ctx, owner, 1, columns, 0x0040);
    kglxti(ctx, owner, 1, more, 0x0040);
    kglxti(ctx, owner, 1, nullptr, 0x1000);
    kglxti(ctx, owner, 1, nullptr, 0x0100);
    // Type 0x1000 is refused with columns, and 0x0400 is refused without them. Neither failure
    // leaves a row, so the count below is still 2.
    EXPECT_EQ(raised([&] { kglxti(ctx, owner, 1, columns, 0x1000); }), 17048u);
    EXPECT_EQ(raised([&] { kglxti(ctx, owner, 1, nullptr, 0x0400); }), 17048u);
    const kgl_table &accesses = kgl_tables_of(ctx, owner)->table[KGL_TAB_ACCESSES];
    ASSERT_EQ(accesses.count, 2);
    auto *a0 = static_cast<kgl_access *>(kgl_table_entry(&accesses, 0));
    auto *a1 = static_cast<kgl_access *>(kgl_table_entry(&accesses, 1));
    EXPECT_EQ(a0->columns[0], 0x03);
    // Column sets given for the same number and type are merged: 0x01 and 0x02 make 0x03. In the
    // last byte 0xFF comes out as 0x3F, so the top two bits are dropped and 31 * 8 + 6 = 254
    // columns remain.
    EXPECT_EQ(a0->columns[31], 0x3F);
    // The two calls without columns share one row, and their types are combined: 0x1000 | 0x0100 =
    // 0x1100.
    EXPECT_EQ(a1->types, 0x1100);

    kgltti(ctx, owner, owner_handle, owner_handle);
    kgltti(ctx, owner, owner_handle, nullptr);
    // The two calls name the same first handle and leave one row between them.
    EXPECT_EQ(kgl_tables_of(ctx, owner)->table[KGL_TAB_TRANSLATIONS].count, 1);
    // The dump shows the tables: counts with detail 1, rows with detail 2.
    for (int detail : {1, 2}) {
        host.printed.clear();
        kgldmp(ctx, owner_handle, 0, detail);
        const std::string &text = host.printed;
        EXPECT_NE(text.find("  AUTHORIZATIONS: count=2 size=16 entrysize=8\n"), std::string::npos) << text;
        EXPECT_NE(text.find("  ACCESSES: count=2 size=16\n"), std::string::npos);
        EXPECT_NE(text.find("  TRANSLATIONS: count=1 size=16\n"), std::string::npos);
        // The bytes 1 to 8 are expected as two 4-byte words with the low byte first, which is how
        // a little-endian machine reads them. The row must be there with detail 2 and absent with
        // detail 1.
        EXPECT_EQ(text.find("  04030201 08070605 \n") != std::string::npos, detail == 2);
        EXPECT_EQ(text.find("            1 1100\n") != std::string::npos, detail == 2);
    }

    // Children: the first free slot, an anonymous handle on the parent's latch.
    kgl_request r{};
    r.kind = KGL_BY_CHILD;
    r.handle = owner_handle;
    r.flags = KGL_REQ_FIND_FREE | KGL_REQ_RON;
    r.heaps = 1;
    kgl_lock *ck = nullptr;
    kgl_handle *child = kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_CALL, &ck);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(child->latch_index, owner_handle->latch_index);
    // The copy carries index 0 over from the first get. Slot 0 is taken by then, so the search
    // goes on and writes back 1.
    kgl_request again = r;
    kgl_lock *ck2 = nullptr;
    EXPECT_NE(kglget(ctx, &again, KGL_MODE_NULL, KGL_OWNER_CALL, &ck2), child);
    EXPECT_EQ(again.index, 1);
    kglrls(ctx, &ck);
    kglrls(ctx, &ck2);
    kglunp(ctx, &pin);
    kglrls(ctx, &lock);
}

TEST_F(LibraryTables, ErrorsAndOverloadsLiveInHeapFive)
{
    kglein(ctx, owner, 1, 2, 5, "first", 1);
    kglein(ctx, owner, 3, 4, 4, "zero", 0);
    kgl_error_list *l = kglein(ctx, owner, 5, 6, 4, "last", 1);
    ASSERT_EQ(l->count, 3u);
    // An entry whose last argument is 0 goes to the head and one with 1 goes to the tail, so
    // "first", "zero", "last" are kept as zero, first, last. The text is read by its length,
    // without relying on a terminator.
    EXPECT_EQ(std::string(l->first->text, l->first->length), "zero");
    EXPECT_EQ(std::string(l->last->text, l->last->length), "last");
    EXPECT_EQ(l->first->next->next, l->last);
    // The pin asked for heap 0 only; adding the errors is what brought heap 5 in.
    EXPECT_TRUE(owner_handle->present_heaps & (1u << 5));

    std::vector<kgl_subprogram *> same;
    for (int i = 0; i < 3; ++i)
        same.push_back(kglasi(ctx, owner, "OPEN", 4));
    kgl_subprogram *alone = kglasi(ctx, owner, "CLOSE", 5);
    // A name used once has overload 0, as CLOSE shows, while the three OPENs are numbered from 1.
    // The numbers are read after all of them have been added, because a later OPEN can change the
    // first one's.
    EXPECT_EQ(same[0]->overload, 1);
    EXPECT_EQ(same[1]->overload, 2);
    EXPECT_EQ(same[2]->overload, 3);
    EXPECT_EQ(alone->overload, 0);
    // With a null subprogram the argument goes to the one added last, here CLOSE.
    kgl_argument *a = kglain(ctx, owner, nullptr, "X", 1, 1, 2, 3, 4, 5, 6, 7, 8);
    kgl_argument *b = kglain(ctx, owner, nullptr, "", 0, 1, 2, 3, 4, 5, 6, 7, 8);
    EXPECT_EQ(a->number, 1);
    EXPECT_EQ(b->number, 2);
    EXPECT_EQ(b->name, nullptr);
    // New arguments go in at the head, so the list starts with number 2. An empty name is stored
    // as a null pointer.
    EXPECT_EQ(alone->first, b);
    EXPECT_EQ(alone->arguments, 2);
    kglunp(ctx, &pin);
    kglrls(ctx, &lock);
}

} // namespace
