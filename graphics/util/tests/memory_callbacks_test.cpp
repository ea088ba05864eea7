// Memory callbacks: tagged standard-library blocks and the toolkit allocator families.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "counted_toolkit.h"
#include "hasquel.h"

namespace {

// Reads the four bytes in front of the block, so it may only be given blocks from the tagged
// family. The tag has no null at its end, hence memcmp.
bool tagged(const void *block) { return std::memcmp(static_cast<const char *>(block) - 4, "uiui", 4) == 0; }

TEST(MemoryCallbacks, TaggedBlocksKeepTheirTagAndAlignment) {
    EXPECT_EQ(vgmemtm(nullptr, 0), nullptr);
    auto *p = static_cast<char *>(vgmemtm(nullptr, 10));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(tagged(p));
    // A header of just the four tag bytes would push the block off its alignment; the space in
    // front has to be padded to a full multiple.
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
    // Room for the tag on top of SIZE_MAX would overflow to a small size, so the request must fail
    // instead of returning a short block.
    EXPECT_EQ(vgmemm(SIZE_MAX, other), nullptr);
    EXPECT_EQ(vgmemr(q, SIZE_MAX - 1, other), nullptr); // the old block stays valid
    EXPECT_EQ(std::memcmp(static_cast<char *>(q) - 4, "abcd", 4), 0);
    vgmemf(q, other);
}

using ToolkitMemory = CountedToolkit;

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
    // A failed resize sets p to null but leaves the old block allocated, so this copy is the only
    // way left to free it.
    void *kept = p;
    EXPECT_EQ(vgmemvr(toolkit, &p, 64), 0xDFFF06A6u);
    EXPECT_EQ(p, nullptr);
    // Starts non-null so that the null afterwards proves the failed call wrote it.
    void *none = kept;
    EXPECT_EQ(vgmemvm(toolkit, &none, 8), 0xDFFF06A5u);
    EXPECT_EQ(none, nullptr);
    counter.refuse = false;

    EXPECT_EQ(vgmemvf(toolkit, kept), 0u);
    EXPECT_EQ(vgmemvf(toolkit, nullptr), 0u);
}

} // namespace
