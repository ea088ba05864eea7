// The library cache tests' fixture: a test host with a 64 KB top heap as the shared heap,
// the callback array's library-cache slots filled, and helpers for names and errors.
#pragma once

#include "kg_test_host.h"
#include "library_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string empty_owner;

struct LibraryCache : testing::Test {
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    kg_lru_area lru{};
    void SetUp() override
    {
        host.make_top(65536);
        kghlru(ctx, host.top(), &lru);
        host.global.shared_heap = host.top();
        host.table[2].routine = reinterpret_cast<kg_routine>(kglhpd);
        host.table[3].routine = reinterpret_cast<kg_routine>(kglhdd);
        host.table[4].name = "KGL handles";
        host.table[5].routine = reinterpret_cast<kg_routine>(kghxcb);
        host.table[6].name = "fixed allocation";
    }
    void start(int32_t latches = 1, int32_t size_index = 1)
    {
        kghxrsvfl(ctx, 1 + 7 * static_cast<uint32_t>(latches));
        ASSERT_EQ(raised([&] { kglsgi(ctx, latches, size_index); }), 0u);
        kglpgi(ctx);
    }
    template <class Body>
    uint32_t raised(Body body)
    {
        if (kge_protected(ctx, body, [](int) {}) == 0)
            return 0;
        // An internal error is told by its number, its first argument; others by their code.
        const int32_t code = kgegec(ctx, 1);
        int is_text;
        uint32_t value = static_cast<uint32_t>(code);
        const char *p;
        if (code == host.vector.default_internal_code)
            kgegep(ctx, 1, 1, &is_text, &value, &p);
        kgeces(ctx);
        return value;
    }
    // The descriptor points into the strings, which must outlive it.
    static kgl_name name(const std::string &text, const std::string &owner = empty_owner)
    {
        kgl_name n{};
        n.name_length = static_cast<uint32_t>(text.size());
        n.name = text.data();
        n.owner_length = static_cast<uint8_t>(owner.size());
        n.owner = owner.data();
        return n;
    }
    // Finds or creates (mode 0) or only finds (mode 1), leaving no latch held.
    kgl_handle *lookup(const std::string &text, uint8_t ns = 1, int mode = 0, const std::string &owner = "")
    {
        kgl_name n = name(text, owner);
        kgl_handle *h = kgl_find_or_create_handle(ctx, &n, ns, 0, mode, 0, 0);
        const int32_t latch = static_cast<int32_t>((kglhths(&n, ns) % directory()->size) % ctx->kgl_latch_count);
        kgl_free_latches(ctx, latch, latch);
        return h;
    }
    // Runs the body with the handle's child latch held, as the cache's own code would.
    template <class Body>
    void take_and(kgl_handle *h, Body body)
    {
        kgl_latch_slot &slot = ctx->kgl_latches[h->latch_index];
        pthread_mutex_lock(static_cast<pthread_mutex_t *>(slot.latch));
        slot.held = 1;
        body();
        slot.held = 0;
        pthread_mutex_unlock(static_cast<pthread_mutex_t *>(slot.latch));
    }
    kgl_directory *directory() { return host.global.library_cache->directory; }
    uint32_t counter(uint8_t ns, int which) { return host.global.library_cache->statistics[ns][which]; }
};

} // namespace
