// A graphics context with the stock defaults over the counted toolkit's application allocator,
// plus a block-pool context for stored records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counted_toolkit.h"
#include "hfk_objects.h"
#include "win_icon.h"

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

// Icons of the library's icon set, registered with the program (module 7 of the counted
// toolkit) for as long as the object lives: a square of `size` pixels, blue with a one-pixel
// transparent border.
struct symbol_icons {
    std::vector<std::string> names;
    symbol_icons(std::vector<std::string> n, int size) : names(std::move(n)) {
        win_dc *raster = win_dc_create(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                win_dc_set_pixel(raster, x, y, x && y && x < size - 1 && y < size - 1 ? 0xFF0000 : 0xFFFFFF);
        win_icon *icon = win_icon_from_raster(raster, 0xFFFFFF);
        win_dc_destroy(raster);
        for (const std::string &name : names)
            EXPECT_EQ(win_add_icon_resource(7, name.c_str(), icon), 1);
        win_icon_destroy(icon);
    }
    ~symbol_icons() {
        for (const std::string &name : names)
            win_add_icon_resource(7, name.c_str(), nullptr);
    }
};
