// Memory callbacks: tagged standard-library blocks and the toolkit allocator families.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "hasquel.h"
#include "kolvane.h"
#include "ut_context.h"

namespace {

bool tagged(const void *block) { return std::memcmp(static_cast<const char *>(block) - 4, "uiui", 4) == 0; }

TEST(MemoryCallbacks, TaggedBlocksKeepTheirTagAndAlignment) {
    EXPECT_EQ(vgmemtm(nullptr, 0), nullptr);
    auto *p = static_cast<char *>(vgmemtm(nullptr, 10));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(tagged(p));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    std::memcpy(p, "0123456789", 10);
    p = static_cast<char *>(vgmemtr(nullptr, p, 4000));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(tagged(p));
    EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
    EXPECT_EQ(vgmemtr(nullptr, p, 0), nullptr); // frees: the sanitizer reports a leak otherwise
    vgmemtf(nullptr, nullptr);

    const char other[4] = {'a', 'b', 'c', 'd'};
    void *q = vgmemm(3, other);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(static_cast<char *>(q) - 4, "abcd", 4), 0);
    EXPECT_EQ(vgmemm(SIZE_MAX, other), nullptr);
    EXPECT_EQ(vgmemr(q, SIZE_MAX - 1, other), nullptr); // the old block stays valid
    EXPECT_EQ(std::memcmp(static_cast<char *>(q) - 4, "abcd", 4), 0);
    vgmemf(q, other);
}

struct toolkit_allocations {
    int live = 0;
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
        --static_cast<toolkit_allocations *>(user)->live;
        std::free(block);
    }
};

class ToolkitMemory : public ::testing::Test {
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

TEST_F(ToolkitMemory, PlainFamilyPassesThrough) {
    void *p = vgmemrm(toolkit, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(counter.live, 1);
    p = vgmemrr(toolkit, p, 64);
    ASSERT_NE(p, nullptr);
    vgmemrf(toolkit, p);
    vgmemrf(toolkit, nullptr);
    EXPECT_EQ(counter.live, 0);
}

TEST_F(ToolkitMemory, StatusFamilyReportsFailures) {
    void *p = nullptr;
    EXPECT_EQ(vgmemvm(toolkit, &p, 8), 0u);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vgmemvr(toolkit, &p, 32), 0u);
    ASSERT_NE(p, nullptr);

    counter.refuse = true;
    void *kept = p;
    EXPECT_EQ(vgmemvr(toolkit, &p, 64), 0xDFFF06A6u);
    EXPECT_EQ(p, nullptr);
    void *none = kept;
    EXPECT_EQ(vgmemvm(toolkit, &none, 8), 0xDFFF06A5u);
    EXPECT_EQ(none, nullptr);
    counter.refuse = false;

    EXPECT_EQ(vgmemvf(toolkit, kept), 0u);
    EXPECT_EQ(vgmemvf(toolkit, nullptr), 0u);
}

} // namespace
