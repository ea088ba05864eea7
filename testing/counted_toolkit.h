// A started toolkit whose allocator counts live blocks and frees and can be told to refuse,
// for the graphics library's tests, which allocate through the toolkit: a test ends with no
// block left over.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "kolvane.h"
#include "ut_context.h"

struct toolkit_allocations {
    int live = 0, frees = 0;
    bool refuse = false;
    static void *alloc(void *user, size_t size) {
        auto *self = static_cast<toolkit_allocations *>(user);
        if (self->refuse)
            return nullptr;
        ++self->live;
        return std::malloc(size);
    }
    static void *realloc(void *user, void *block, size_t size) {
        auto *self = static_cast<toolkit_allocations *>(user);
        return self->refuse ? nullptr : std::realloc(block, size);
    }
    static void free(void *user, void *block) {
        auto *self = static_cast<toolkit_allocations *>(user);
        --self->live;
        ++self->frees;
        std::free(block);
    }
};

class CountedToolkit : public ::testing::Test {
protected:
    ut_context *toolkit = nullptr;
    toolkit_allocations counter;

    void SetUp() override {
        toolkit = utcnc();
        ASSERT_NE(toolkit, nullptr);
        ASSERT_EQ(ssuiapst(7, 0, 1), 0);
        ASSERT_EQ(uiapst(toolkit, nullptr), 0);
        ui_application_attrs attrs{};
        attrs.mask = 0x20;
        attrs.alloc_user = &counter;
        attrs.alloc = toolkit_allocations::alloc;
        attrs.realloc = toolkit_allocations::realloc;
        attrs.free = toolkit_allocations::free;
        ASSERT_EQ(uiaps(toolkit, &attrs), 0);
    }
    void TearDown() override {
        EXPECT_EQ(counter.live, 0);
        while (toolkit->slot[UT_SLOT_APPLICATION])
            ASSERT_EQ(uiapsh(toolkit), 0);
        EXPECT_EQ(utcnd(toolkit), 0);
    }
};
