// A started toolkit and a graphics context over its application allocator with the stock
// defaults, plus a block-pool context for stored records; every block is counted so that a
// test ends with none left over.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hfk_objects.h"
#include "kolvane.h"
#include "ut_context.h"

struct counted_heap {
    int live = 0;
    static void *alloc(void *user, size_t size) {
        ++static_cast<counted_heap *>(user)->live;
        return std::malloc(size);
    }
    static void *realloc(void *, void *block, size_t size) { return std::realloc(block, size); }
    static void free(void *user, void *block) {
        --static_cast<counted_heap *>(user)->live;
        std::free(block);
    }
};

class ObjectModel : public ::testing::Test {
protected:
    ut_context *toolkit = nullptr;
    counted_heap heap;
    vg_context ctx{};

    void SetUp() override {
        toolkit = utcnc();
        ASSERT_NE(toolkit, nullptr);
        ASSERT_EQ(ssuiapst(7, 0, 1), 0);
        ASSERT_EQ(uiapst(toolkit, nullptr), 0);
        ui_application_attrs attrs{};
        attrs.mask = 0x20;
        attrs.alloc_user = &heap;
        attrs.alloc = counted_heap::alloc;
        attrs.realloc = counted_heap::realloc;
        attrs.free = counted_heap::free;
        ASSERT_EQ(uiaps(toolkit, &attrs), 0);
        ctx.util.toolkit = toolkit;
        ctx.util.allocate = [](void *u, void **out, size_t n) { return vgmemvm(static_cast<ut_context *>(u), out, n); };
        ctx.util.reallocate = [](void *u, void **p, void *, size_t n) { return vgmemvr(static_cast<ut_context *>(u), p, n); };
        ctx.util.release = [](void *u, void *b) { vgmemvf(static_cast<ut_context *>(u), b); };
        ctx.util.user_data = toolkit;
        vg_context_defaults(&ctx);
    }
    void TearDown() override {
        vgfnde(&ctx);
        EXPECT_EQ(heap.live, 0);
        while (toolkit->slot[UT_SLOT_APPLICATION])
            ASSERT_EQ(uiapsh(toolkit), 0);
        EXPECT_EQ(utcnd(toolkit), 0);
    }

    // A pool context for stored records, released at the end of the scope.
    struct pool {
        vgu_pool record{};
        vg_context ctx{};
        explicit pool(vg_context *parent, int32_t version = VG_STORED_VERSION, uint32_t block = 65532) {
            EXPECT_EQ(vg_pool_context(parent, &ctx, &record, block), 0u);
            ctx.stored_version = version;
        }
        ~pool() { vg_pool_release(&ctx); }
    };

    vg_object *make(void *record) {
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(&ctx, &o, record) & 0xC0000000u, 0u);
        return o;
    }
};

// Records with the base part naming the class.
template <typename R> R record_of(uint8_t cls) {
    R r{};
    reinterpret_cast<vgob_record *>(&r)->mask = 0x80;
    reinterpret_cast<vgob_record *>(&r)->cls = cls;
    return r;
}

inline std::string hex(const uint8_t *p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
