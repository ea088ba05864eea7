// The memory manager's heaps and groups and the context manager's one block per process.
#include <cstring>

#include "session_fixture.h"

namespace {

// Checks heap requests, groups and sub-heaps on the process's own heap, and the context block from
// inside a called service. The heap tests make a request and then read its outcome from the heap
// with snnslmgse, so that call has to follow the request it asks about. The service reports
// through same_context and its return value, which the test reads once the call is over.
void *context_twice = nullptr;
bool same_context = false;
int32_t context_user(snnl_manager_vector *vector, void *, int32_t, int32_t, char **) {
    snnl_context_manager *cm = snnl_context_manager_of(vector);
    void *a = snnlcmall(cm, 16);
    void *b = snnlcmall(cm, 400);
    // Testing a as well keeps two null results from passing as the same block.
    same_context = a && a == b;
    context_twice = a;
    // Blocks of the process's heap that nobody frees go with the process.
    for (int i = 0; i < 10; ++i) snnslmall(snnl_heap_of(vector), 100);
    // An address one byte into the block is not the block's own, so freeing it must be refused;
    // the resulting 5 becomes the service's result.
    return snnlcmfre(cm, reinterpret_cast<char *>(a) + 1);
}

const snnl_service_row table[] = {
    {"context_user", &context_user, "", 1, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

class Memory : public SessionTest {
protected:
    void SetUp() override { start(table); }
    snnl_heap *global() { return snnl_heap_of(vector_); }
};

TEST_F(Memory, RequestsFromTheLimitOnFailWithoutReachingTheAllocator) {
    snnl_status s;
    EXPECT_EQ(snnslmall(global(), 0x7FFFFFD1), nullptr);
    EXPECT_EQ(snnslmgse(global(), &s), 1u);
    void *small = snnslmall(global(), 16);
    // A request that succeeds sets the state back to 0, so the 1 from the refused request does not
    // linger.
    EXPECT_EQ(snnslmgse(global(), &s), 0u);
    snnslmfre(global(), small);
    EXPECT_EQ(snnslmrea(global(), nullptr, 0, 8), nullptr);
    EXPECT_EQ(snnslmgse(global(), &s), 5u);
}

TEST_F(Memory, GroupPartsAreAlignedForAnyType) {
    // Each part starts on the next multiple of the strictest alignment. Where that is 16, the
    // sizes 3, 5 and 8 start at offsets 0, 16 and 32.
    const uint32_t sizes[] = {3, 5, 8};
    void *parts[3];
    ASSERT_EQ(snnslmgga(global(), 3, parts, sizes, 1), 0);
    const size_t a = alignof(std::max_align_t);
    EXPECT_EQ(static_cast<char *>(parts[1]) - static_cast<char *>(parts[0]), ptrdiff_t(a));
    EXPECT_EQ(static_cast<char *>(parts[2]) - static_cast<char *>(parts[0]), ptrdiff_t(2 * a));
    for (void *p : parts) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % a, 0u);
    std::memset(parts[2], 0, 8);
    snnslmfra(global(), parts[0]);
}

TEST_F(Memory, GroupWithoutModeOneDropsTheLastPartsThatDoNotFit) {
    // The third size is below the refused 0x7FFFFFD1 by itself, but not together with the others:
    // with 16-byte alignment the first two take 32 bytes, which makes 0x7FFFFFE0.
    const uint32_t sizes[] = {8, 16, 0x7FFFFFC0};
    void *parts[3];
    snnl_status s;
    EXPECT_EQ(snnslmgga(global(), 3, parts, sizes, 1), 1);
    EXPECT_EQ(snnslmgse(global(), &s), 1u);
    ASSERT_EQ(snnslmgga(global(), 3, parts, sizes, 0), 0);
    EXPECT_NE(parts[0], nullptr);
    EXPECT_NE(parts[1], nullptr);
    EXPECT_EQ(parts[2], nullptr);
    snnslmfra(global(), parts[0]);
}

TEST_F(Memory, SubHeapBlocksMoveAndAreFreedWithTheSubHeap) {
    // The sub-heap is installed in the vector passed in, so a copy is used and vector_ keeps the
    // global heap.
    snnl_manager_vector copy = *vector_;
    snnl_heap *sub = nullptr;
    ASSERT_EQ(snnlsmiin(global(), &sub, &copy), 0);
    EXPECT_EQ(snnl_heap_of(&copy), sub);
    char *a = static_cast<char *>(snnslmall(sub, 10));
    char *b = static_cast<char *>(snnslmall(sub, 10));
    std::strcpy(a, "kept");
    // The block may move as it grows, so a takes the new address; the old one must not be used
    // afterwards.
    a = static_cast<char *>(snnslmrea(sub, a, 0, 100000));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "kept");
    snnslmfre(sub, b);
    snnslmall(sub, 30);
    ASSERT_EQ(snnslmfri(nullptr, &sub), 0);  // frees the moved block and the unfreed one
    EXPECT_EQ(sub, nullptr);
}

TEST_F(Memory, AProcessHasOneContextBlockWhateverSizeIsAsked) {
    EXPECT_EQ(snnlpmcal(main_, "context_user", 0, 0, nullptr, nullptr, 0, nullptr), 5);
    EXPECT_TRUE(same_context);
}

}  // namespace
