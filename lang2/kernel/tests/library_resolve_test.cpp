// Names resolved through the host's resolve step, the per-call dependency list, fast pins
// and kept heaps.
#include "library_cache_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives name resolution against a scripted host and checks which handle comes back, with what
// status, locks and pins. Set-up installs a loader that builds whatever heaps it is asked for, so
// a resolved name can be pinned. A test then calls resolve_as to choose which of A and B the host
// names on successive passes, and resolve runs the request, which starts from A.
struct LibraryResolve : LibraryCache {
    std::string scott = "SCOTT";
    std::vector<std::string> texts{"A", "B"};
    std::vector<kgl_name> names;
    void SetUp() override
    {
        LibraryCache::SetUp();
        start();
        for (const std::string &t : texts)
            names.push_back(name(t, scott));
        host.loader = [this](kgl_handle *h, kgl_object *o, uint8_t heaps) {
            for (int i = 0; i < 8; ++i)
                if (heaps & (1u << i)) {
                    kglhin(ctx, o->blocks[i], 1024, "object heap");
                    o->blocks[i]->data = kghalp(ctx, o->blocks[i]->heap, 16, 1, nullptr, "object data");
                }
            kglini(ctx, h, KGL_OBJ_EXS | KGL_OBJ_LOC, KGL_VALD, 7, nullptr, 0);
        };
    }
    // A resolve step that names the objects of the sequence in turn, then says done.
    void resolve_as(std::vector<int> sequence)
    {
        // The sequence is captured by value because the lambda outlives this call. The position is
        // kept in the caller's state word, so 0 means another name was given and 1 means the
        // sequence is used up. For {1, 0} the passes get B, then A, then done.
        host.resolver = [this, sequence](kgl_request *r, kgl_handle *, kgl_handle *, uint32_t *state) {
            if (*state >= sequence.size())
                return 1;
            r->name = &names[static_cast<size_t>(sequence[(*state)++])];
            return 0;
        };
    }
    kgl_handle *resolve(kgl_lock **k, kgl_pin **p, kgl_lock_cell **remembered = nullptr)
    {
        kgl_request r{};
        r.kind = KGL_BY_NAME;
        r.name_space = 1;
        r.name = &names[0];
        r.heaps = 1;
        kgl_handle *h = kgl_resolve_through_host(ctx, &r, nullptr, 0, 0, nullptr, k, p, remembered);
        last_status = r.status;
        return h;
    }
    uint8_t last_status = 0;
};

TEST_F(LibraryResolve, CyclesStopAtThePassThatMeetsTheRememberedHandle)
{
    struct Case {
        std::vector<int> sequence;
        uint8_t status;
        // With {0, 1, 0, 1} the third pass names A again without ending the search; the fourth,
        // naming B as the second did, ends it. {1, 0} makes a third call only to hear that the
        // sequence is done.
        int resolve_calls;
    } cases[] = {{{0, 1, 0, 1}, KGL_STATUS_CYCLE, 4}, {{0, 0}, KGL_STATUS_CYCLE, 2}, {{0, 1, 1}, KGL_STATUS_CYCLE, 3},
                 {{1, 0}, KGL_STATUS_DONE, 3}};
    for (const Case &c : cases) {
        int calls = 0;
        resolve_as(c.sequence);
        // The resolver is copied before the counting wrapper replaces it; calling host.resolver
        // from inside the wrapper would make it call itself without end.
        auto inner = host.resolver;
        host.resolver = [&calls, inner](kgl_request *r, kgl_handle *h, kgl_handle *p, uint32_t *s) {
            ++calls;
            return inner(r, h, p, s);
        };
        kgl_lock *k = nullptr;
        kgl_pin *p = nullptr;
        kgl_handle *h = resolve(&k, &p);
        EXPECT_EQ(last_status, c.status);
        EXPECT_EQ(calls, c.resolve_calls);
        if (c.status == KGL_STATUS_DONE) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(h->name + 1), 1), "A");
            kglunp(ctx, &p);
            kglrls(ctx, &k);
        } else {
            EXPECT_EQ(h, nullptr);
        }
        // Nothing is left locked or pinned by the passes.
        EXPECT_TRUE(host.call.state.children.next == &host.call.state.children);
    }
}

TEST_F(LibraryResolve, RememberedLocksAndTheCallsDependencyList)
{
    resolve_as({1});
    kgl_lock_cell *remembered = nullptr;
    kgl_lock *k = nullptr;
    kgl_pin *p = nullptr;
    kgl_handle *b = resolve(&k, &p, &remembered);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(remembered, nullptr);
    // The cell and k name one lock. It is released once, through the cell, after which k is reused
    // for kglgbo.
    EXPECT_EQ(remembered->lock, k);
    kglunp(ctx, &p);

    // kgldon gives the same handle for the same parent and index without a new lock.
    resolve_as({0});
    // The list starts empty and is passed to both kgldon calls, which is what lets the second one
    // find the entry for index 5.
    kgl_dependency_cell *list = nullptr;
    kgl_request r{};
    r.kind = KGL_BY_NAME;
    r.name_space = 1;
    r.name = &names[0];
    r.heaps = 1;
    kgl_lock *dk = nullptr;
    kgl_pin *dp = nullptr;
    int32_t index = 5;
    kgl_handle *a = kgldon(ctx, &r, nullptr, 0, 0, &index, &dk, &dp, &list);
    ASSERT_NE(a, nullptr);
    kgl_lock *again_lock = nullptr;
    kgl_pin *again_pin = nullptr;
    EXPECT_EQ(kgldon(ctx, &r, nullptr, 0, 0, &index, &again_lock, &again_pin, &list), a);
    kglunp(ctx, &dp);
    kglrls(ctx, &dk);
    kglunp(ctx, &again_pin);
    kglrls(ctx, &again_lock);
    kglrls(ctx, &remembered->lock);

    // kglgbo resolves a procedure's name with its code block.
    resolve_as({0});
    kgl_handle *g = kglgbo(ctx, &names[0], &k, &p, nullptr);
    ASSERT_EQ(g, a);
    EXPECT_EQ(p->heaps, 0x05);
    kglunp(ctx, &p);
    kglrls(ctx, &k);
}

TEST_F(LibraryResolve, FastPinsAreCachedInTheirLockAndKeptHeapsOutliveAFlush)
{
    kgl_lock *k = nullptr;
    kgl_pin *p = nullptr;
    kgl_handle *h = kgl_pin_by_name(ctx, &names[0], 0, 1, &k, &p);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(k->flags & KGL_LOCK_PNC);
    EXPECT_EQ(k->call_pin, p);
    EXPECT_EQ(p->heaps, 0x1D);
    EXPECT_EQ(h->executions, 1u);
    kgl_pin *second = nullptr;
    EXPECT_EQ(kglpnp(ctx, k, 1, &second), h->object);
    EXPECT_EQ(second, p);
    // The second call shares the cached pin and raises its count to 2, so the pin mode and the
    // lock's flag are checked only after two kglupc calls.
    EXPECT_EQ(p->count, 2);
    kglupc(ctx, &second);
    kglupc(ctx, &p);
    EXPECT_EQ(h->pin_mode, 0);
    EXPECT_FALSE(k->flags & KGL_LOCK_PNC);

    // Kept heaps stay through a flush; once no longer kept they go.
    kglkep(ctx, h, 0x04, 0);
    // Only heap 2 (0x04) was asked for, yet heap 0 is kept with it, which gives 0x05.
    EXPECT_EQ(h->kept_heaps, 0x05);
    kghfsh(ctx, host.top());
    EXPECT_EQ(h->present_heaps & 0x05, 0x05);
    kglukp(ctx, h);
    kghfsh(ctx, host.top());
    EXPECT_EQ(h->present_heaps, 0);
    EXPECT_EQ(raised([&] { kglkep(ctx, h, 0, 0); }), 17053u);
    kglrls(ctx, &k);
    EXPECT_EQ(raised([&] { kglukp(ctx, h); }), 17054u);
}

} // namespace
