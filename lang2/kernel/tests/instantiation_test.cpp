// Instantiation objects of stored programs and their cursor cache.
#include "library_cache_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how instantiation objects are found, shared, deleted and reported, and how the cursors
// they open are cached. SetUp starts the library cache, initialises the session's instantiation
// list and registers one kind, whose callbacks log cursor values in static members. The loader
// builds objects on demand and picks their type from namespace and name length, so tests steer
// results through names or by replacing it. Objects come from lookups by name, from the dependency
// of parent(), or from a plain kgiins on a handle; a test deletes the last sort itself before
// kgisdl can end the session quietly.
struct Instantiation : LibraryCache {
    std::string scott = "SCOTT", proc = "P", pkg = "PKG";
    int32_t kind = -1;
    // Static because the callbacks are plain functions with no fixture pointer. They outlive each
    // test, so SetUp has to reset them.
    static std::vector<uint32_t> opened, closed;
    static uint32_t next_value;
    static int32_t open_cursor(kg_context *, kgi_object *, uint32_t *value)
    {
        *value = next_value++;
        opened.push_back(*value);
        return 0;
    }
    static int32_t close_cursor(kg_context *, kgi_object *, uint32_t value, int keep)
    {
        // Calls with keep set are not logged, so the counts on closed cover real closes alone.
        if (!keep)
            closed.push_back(value);
        return 0;
    }
    void SetUp() override
    {
        LibraryCache::SetUp();
        start();
        opened.clear();
        closed.clear();
        next_value = 100;
        kgisin(ctx, 0, &host.session.instantiations);
        kind = kgireg(ctx, "test kind", sizeof(kgi_object) + 16, nullptr, 7, open_cursor, close_cursor);
        host.loader = [this](kgl_handle *h, kgl_object *o, uint8_t heaps) {
            // Bit i of heaps asks for block i, so a mask of 1 builds block 0 alone. The heap comes
            // first because the data is allocated from it.
            for (int i = 0; i < 8; ++i)
                if (heaps & (1u << i)) {
                    kglhin(ctx, o->blocks[i], 1024, "object heap");
                    o->blocks[i]->data = kghalp(ctx, o->blocks[i]->heap, 16, 1, nullptr, "object data");
                }
            const bool body = h->name_space == 2;
            // The name carries the type: P, one character long, loads as 7 and PKG as 9, while
            // namespace 2 gives 11. A new name of any other length also loads as 9.
            kglini(ctx, h, KGL_OBJ_EXS, KGL_VALD, body ? 11 : h->name->name_length == 1 ? 7 : 9,
                   stamp, 0);
        };
    }
    const uint8_t *stamp = t1;
    static constexpr uint8_t t1[7] = {120, 126, 1, 1, 1, 1, 1};
    static constexpr uint8_t t2[7] = {120, 126, 2, 2, 1, 1, 1};

    // P, pinned exclusive while its dependency on PKG is recorded, then instantiated.
    kgi_object *parent()
    {
        kgl_name n = name(proc, scott), d = name(pkg, scott);
        // Equal to the stamp the loader gives PKG, so the dependency is current until a test loads
        // PKG with another one.
        d.timestamp = t1;
        kgl_request r{};
        r.name_space = 1;
        r.name = &n;
        r.heaps = 1;
        kgl_lock *k = nullptr;
        kgl_pin *p = nullptr;
        kgl_handle *h = kglget(ctx, &r, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &k);
        EXPECT_NE(kglpin(ctx, &r, k, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &p), nullptr);
        EXPECT_EQ(kgldtl(ctx, h->object, &d, 1, 0), 0);
        kglupn(ctx, &p);
        kglrls(ctx, &k);
        // Owned by the session, so the tests' kglupa for the call owner does not release it along
        // with the call pins.
        kgl_lock *null_lock = nullptr;
        kgl_request g{};
        g.name_space = 1;
        g.name = &n;
        kglget(ctx, &g, KGL_MODE_NULL, KGL_OWNER_SESSION, &null_lock);
        return kgiins(ctx, static_cast<uint8_t>(kind), 0, h, null_lock);
    }
    std::vector<int32_t> recorded()
    {
        std::vector<int32_t> codes;
        // Stops at the first zero and leaves the codes in place; a test calls kgeces before it
        // looks for new ones.
        for (int32_t i = 1; kgegec(ctx, i); ++i)
            codes.push_back(kgegec(ctx, i));
        return codes;
    }
};
std::vector<uint32_t> Instantiation::opened, Instantiation::closed;
uint32_t Instantiation::next_value;

TEST_F(Instantiation, DependenciesAreFoundOnceAndPinnedAgain)
{
    kgi_object *p = parent();
    int status = -1;
    kgi_object *d = kgiind(ctx, static_cast<uint8_t>(kind), 0, p, 0, &status);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(status, KGI_DONE);
    EXPECT_EQ(d->object_type, 9);
    EXPECT_EQ(d->flags & (KGI_SHR | KGI_NST), KGI_SHR) << "a package with state is not rebuildable";
    EXPECT_EQ(d->executions, 1u);
    // The call still holds the pin of the first lookup, so the second leaves this counter alone.
    // After kglupa drops that pin, the third lookup must pin once more.
    const uint32_t pins = counter(1, KGL_PINS);
    EXPECT_EQ(kgiind(ctx, static_cast<uint8_t>(kind), 0, p, 0, &status), d);
    EXPECT_EQ(d->executions, 2u);
    EXPECT_EQ(counter(1, KGL_PINS), pins) << "the cached call pin is used again";
    kglupa(ctx, KGL_OWNER_CALL);
    EXPECT_EQ(kgiind(ctx, static_cast<uint8_t>(kind), 0, p, 0, &status), d);
    EXPECT_EQ(counter(1, KGL_PINS), pins + 1);
    EXPECT_TRUE(d->flags & KGI_FST);

    // The package is replaced: its null lock breaks, and a package with state cannot be rebuilt.
    kglupa(ctx, KGL_OWNER_CALL);
    kgl_name n = name(pkg, scott);
    kgl_request r{};
    r.name_space = 1;
    r.name = &n;
    r.heaps = 1;
    kgl_lock *k = nullptr;
    kgl_pin *x = nullptr;
    kgl_handle *h = kglget(ctx, &r, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &k);
    ASSERT_NE(kglpin(ctx, &r, k, h, KGL_MODE_EXCLUSIVE, KGL_OWNER_TRANSACTION, &x), nullptr);
    // Type and status stay the same; the new stamp t2 is what no longer matches the t1 recorded
    // for P.
    kglini(ctx, h, KGL_OBJ_EXS, KGL_VALD, 9, t2, 0);
    kglupn(ctx, &x);
    kglrls(ctx, &k);
    EXPECT_EQ(kgiind(ctx, static_cast<uint8_t>(kind), 0, p, 0, &status), nullptr);
    EXPECT_EQ(status, KGI_NOT_PINNED);
    EXPECT_EQ(recorded(), (std::vector<int32_t>{4061, 4065}));
    kgeces(ctx);
    // P recorded one dependency, at position 0, so position 3 raises instead of returning a
    // status.
    EXPECT_EQ(raised([&] { kgiind(ctx, static_cast<uint8_t>(kind), 0, p, 3, &status); }), 17273u);
    kgidel(ctx, p);
    kgisdl(ctx, &host.session.instantiations);
    EXPECT_TRUE(host.session.instantiations.head.next == &host.session.instantiations.head);
}

TEST_F(Instantiation, BodiesAndNamesAndTheLeakCheck)
{
    kgl_name n = name(pkg, scott);
    uint32_t word = 9;
    kgi_object *spec = kgiinr(ctx, static_cast<uint8_t>(kind), 0, &n, &word, nullptr, nullptr);
    ASSERT_NE(spec, nullptr);
    // Set to 9 beforehand, so a zero proves that kgiinr wrote it.
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(spec->object_type, 9);
    EXPECT_EQ(kgiinl(ctx, static_cast<uint8_t>(kind), 0, &n), spec);
    EXPECT_EQ(spec->executions, 2u);

    // No body: silent with flag 2, else M8 and the specification remembers it.
    host.loader = [this](kgl_handle *h, kgl_object *, uint8_t) { kglini(ctx, h, KGL_OBJ_NEX, KGL_VALD, 0, nullptr, 0); };
    int status = -1;
    // The specification is already loaded, so the replaced loader answers for the body alone.
    EXPECT_EQ(kgiinb(ctx, static_cast<uint8_t>(kind), 2, spec, &status), nullptr);
    EXPECT_EQ(status, KGI_NOT_EXIST);
    EXPECT_EQ(kgegec(ctx, 1), 0);
    EXPECT_FALSE(spec->flags & KGI_NBD);
    EXPECT_EQ(kgiinb(ctx, static_cast<uint8_t>(kind), 0, spec, &status), nullptr);
    EXPECT_EQ(kgegec(ctx, 1), 4067);
    EXPECT_TRUE(spec->flags & KGI_NBD);
    kgeces(ctx);

    // A unit that is not a procedure, function or package is refused by name with M7.
    std::string table_text = "EMP";
    kgl_name t = name(table_text, scott);
    // The heaps are still built, so the refusal comes from type 2 and not from a load without
    // data.
    host.loader = [this](kgl_handle *h, kgl_object *o, uint8_t heaps) {
        for (int i = 0; i < 8; ++i)
            if (heaps & (1u << i)) {
                kglhin(ctx, o->blocks[i], 1024, "object heap");
                o->blocks[i]->data = kghalp(ctx, o->blocks[i]->heap, 16, 1, nullptr, "object data");
            }
        kglini(ctx, h, KGL_OBJ_EXS, KGL_VALD, 2, nullptr, 0);
    };
    EXPECT_EQ(raised([&] { kgiinl(ctx, static_cast<uint8_t>(kind), 0, &t); }), 4066u);

    // A non-shared object left at session end is a leak.
    kgi_object *loose = kgiins(ctx, static_cast<uint8_t>(kind), 0, spec->handle, nullptr);
    host.printed.clear();
    EXPECT_EQ(raised([&] { kgisdl(ctx, &host.session.instantiations); }), 17271u);
    const std::string banner(46, '*');
    // Position 0 means the banner must be the first thing printed, which is why printed is cleared
    // just before the call.
    EXPECT_EQ(host.printed.find(banner + "\n**********   INTERNAL ERROR 17082   **********\n"
                                          "********** INSTANTIATION SPACE LEAK **********\n" + banner + "\n"),
              0u);
    // With loose gone the same call passes, although spec was not deleted by hand: a shared object
    // is no leak.
    kgidel(ctx, loose);
    kgisdl(ctx, &host.session.instantiations);
}

TEST_F(Instantiation, CursorsAreCachedUpToTheLimitAndTakenOverOldestFirst)
{
    kgl_name n = name(pkg, scott);
    kgi_object *a = kgiinl(ctx, static_cast<uint8_t>(kind), 0, &n);
    // Two objects on one handle number their cursors separately, yet share the limit set by
    // kgicci.
    kgi_object *b = kgiins(ctx, static_cast<uint8_t>(kind), 0, a->handle, nullptr);
    kgicci(ctx, 10);
    uint32_t n1 = 0, n2 = 0, n3 = 0, value = 0;
    int fresh = 0;
    // A number of 0 asks for a new cursor: n1 becomes 1 with value 100, then n2 becomes 2 with
    // value 101.
    ASSERT_EQ(kgiopn(ctx, a, &n1, &value, &fresh, 0, 0, 0), 0);
    EXPECT_EQ(n1, 1u);
    EXPECT_EQ(fresh, 1);
    kgiopn(ctx, a, &n2, &value, &fresh, 0, 0, 0);
    kgicls(ctx, a, n1, 0, 0);
    kgicls(ctx, a, n2, 0, 0);
    // Reopened from the cache: the same cursor, not new to the caller.
    kgiopn(ctx, a, &n1, &value, &fresh, 0, 0, 0);
    EXPECT_EQ(value, 100u);
    EXPECT_EQ(fresh, 0);
    kgicls(ctx, a, n1, 1, 0);
    kgiopn(ctx, a, &n1, &value, &fresh, 0, 0, 0);
    EXPECT_EQ(fresh, 1) << "a close with reset makes the cursor new again";
    kgicls(ctx, a, n1, 0, 0);
    // At the limit a new number takes over the oldest cached cursor without opening one.
    kgicci(ctx, 2);
    ASSERT_EQ(opened.size(), 2u);
    // The two cached cursors of a fill the limit of 2, so b receives value 101 and a loses that
    // entry. Numbers start at 1 and entries at 0, hence n2 - 1.
    kgiopn(ctx, b, &n3, &value, &fresh, 0, 0, 0);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(value, 101u) << "n2 was closed before n1's last close";
    EXPECT_EQ(a->cursors->entries[n2 - 1], nullptr);
    kgicci(ctx, 3);
    kgiopn(ctx, a, &n2, &value, &fresh, 0, 0, 0);
    EXPECT_EQ(opened.size(), 3u) << "the taken-over number opens a cursor again";
    EXPECT_EQ(fresh, 1);
    // Only 1 and 2 were handed out by a, so 9 is unknown. The assignment also overwrites n3, so
    // b's cursor is closed below by the literal number 1.
    EXPECT_EQ(raised([&] { kgiopn(ctx, a, &(n3 = 9), &value, &fresh, 0, 0, 0); }), 17277u);

    // Recursive numbers count from 0x80000000 again once all are closed.
    uint32_t r1 = 0, r2 = 0;
    kgicci(ctx, 100);
    kgiopn(ctx, a, &r1, &value, &fresh, 0, 0, 1);
    kgiopn(ctx, a, &r2, &value, &fresh, 0, 0, 1);
    EXPECT_EQ(r1, 0x80000000u);
    EXPECT_EQ(r2, 0x80000001u);
    // Number 0 closes r1 and r2 with one call, which lets r3 start the recursive range afresh.
    kgicls(ctx, a, 0, 0, 0);
    uint32_t r3 = 0;
    kgiopn(ctx, a, &r3, &value, &fresh, 0, 0, 1);
    EXPECT_EQ(r3, 0x80000000u);
    kgicls(ctx, a, 0, 0, 0);

    // Lowering the limit from 10 to 1 with 5 entries closes 4, oldest first.
    kgicls(ctx, b, 1, 0, 0);
    kgiccc(ctx, 100);
    kgicci(ctx, 10);
    // Cleared after kgiccc, so closes from emptying the cache do not count among the four expected
    // below.
    closed.clear();
    std::vector<uint32_t> numbers(5, 0);
    for (uint32_t &number : numbers) {
        number = 0;
        kgiopn(ctx, b, &number, &value, &fresh, 0, 0, 0);
    }
    for (uint32_t number : numbers)
        kgicls(ctx, b, number, 0, 0);
    // Read before the limit drops, because the entry goes when its cursor is closed. The five
    // opens took consecutive values, so the closed ones run up to oldest + 3.
    const uint32_t oldest = b->cursors->entries[numbers[0] - 1]->value;
    kgicci(ctx, 1);
    ASSERT_EQ(closed.size(), 4u);
    EXPECT_EQ(closed[0], oldest);
    EXPECT_EQ(closed[3], oldest + 3);

    // Private memory.
    EXPECT_EQ(kgimal(ctx, b, 0, 1), nullptr);
    kgimfr(ctx, 0, nullptr);
    void *m = kgimal(ctx, b, 40, 1);
    ASSERT_NE(m, nullptr);
    host.printed.clear();
    kgisdm(ctx, &host.session.instantiations, 1);
    EXPECT_NE(host.printed.find("  ALLOCATED MEMORY CHUNKS:\n"), std::string::npos);
    // Number 1 and then 2 to 6 were handed out by b, so next is 7; the limit of 1 left one entry.
    EXPECT_NE(host.printed.find("  CURSORS: size=8 count=1 next=7\n"), std::string::npos) << host.printed;
    kgimfr(ctx, 0, m);
    // The address is dropped, so b is deleted while it still has a chunk allocated.
    kgimal(ctx, b, 8, 0);
    kgidel(ctx, b);
    kgidel(ctx, a);
}

TEST_F(Instantiation, KindsAreRegisteredOnceAndTraceLinesNameTheUnit)
{
    // A different name with the same remaining arguments yields the existing kind and uses up no
    // place.
    EXPECT_EQ(kgireg(ctx, "another name", sizeof(kgi_object) + 16, nullptr, 7, open_cursor, close_cursor), kind);
    for (uint32_t w = 1; w < 8; ++w)
        kgireg(ctx, "more", 64, nullptr, w, nullptr, nullptr);
    // SetUp's kind and the seven from the loop come before this one, which no longer fits.
    EXPECT_EQ(raised([&] { kgireg(ctx, "ninth", 64, nullptr, 99, nullptr, nullptr); }), 17270u);
    kgl_name n = name(pkg, scott);
    kgi_object *a = kgiinl(ctx, static_cast<uint8_t>(kind), 0, &n);
    char buffer[64];
    uint32_t at = 0;
    kgitrc(ctx, a, 12, buffer, sizeof buffer, &at);
    char expected[80];
    // The handle is padded to at least 8 hex digits and 12 to 8 columns. A longer address widens
    // the line but still fits in 64 bytes.
    std::snprintf(expected, sizeof expected, "%8lx  %8d  package SCOTT.PKG\n",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a->handle)), 12);
    EXPECT_EQ(std::string(buffer, at), expected);
    // One past the 64 bytes of buffer, so there is no valid place to write and the call raises.
    at = 65;
    EXPECT_EQ(raised([&] { kgitrc(ctx, a, 1, buffer, sizeof buffer, &at); }), 17276u);
    kgidel(ctx, a);
}

} // namespace
