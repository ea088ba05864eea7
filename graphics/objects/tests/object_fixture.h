// A graphics context with the stock defaults over the counted toolkit's application allocator,
// plus a block-pool context for stored records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counted_toolkit.h"
#include "hfk_objects.h"

class ObjectModel : public CountedToolkit {
protected:
    vg_context ctx{};

    void SetUp() override {
        CountedToolkit::SetUp();
        if (HasFatalFailure())
            return;
        vg_context_over_toolkit(&ctx, toolkit);
    }
    void TearDown() override {
        vgfnde(&ctx);
        CountedToolkit::TearDown();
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
