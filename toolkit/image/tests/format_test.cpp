// Layer start-up in slot 15, the format check and defaults, and rectangle intersection.
#include "image_internal.h"
#include "ut_memory.h"

#include <gtest/gtest.h>

namespace {

// Ties a context to the scope of a test, so it is destroyed even when a failing ASSERT returns
// early. A test that destroys the context by hand must set cx to null afterwards, or the
// destructor hands the freed pointer to utcnd a second time.
struct Context {
    ut_context *cx = utcnc();
    ~Context() { utcnd(cx); }
};

// Running total over the whole program; nothing resets it by itself, so a test zeroes it just
// before the call it wants to measure.
int allocations = 0;
// Ignores the client data argument and counts in the global instead, so it works whatever pointer
// the layer passes along.
void *countingAlloc(void *, size_t size)
{
    ++allocations;
    return std::malloc(size);
}
void countingFree(void *, void *block)
{
    std::free(block);
}

} // namespace

TEST(ImageLayer, StartsCountsUsersAndShutsDown)
{
    Context c;
    ui_image_layer_start start{};
    ASSERT_EQ(uiimlst(c.cx, &start), 0);
    ASSERT_NE(c.cx->slot[UT_SLOT_IMAGE], nullptr);
    // Starting the image layer also filled the memory slot, which the test never did itself.
    EXPECT_NE(c.cx->slot[UT_SLOT_MEMORY], nullptr);
    auto *layer = layer_of(c.cx);
    // The start record has an empty mask, so the client data falls back to the context.
    EXPECT_EQ(layer->client_data, c.cx);
    EXPECT_EQ(layer->use_count, 1);

    // A second start with another allocator only counts a user.
    ui_image_layer_start other{UI_IMLST_ALLOCATOR, nullptr, countingAlloc, nullptr, countingFree};
    ASSERT_EQ(uiimlst(c.cx, &other), 0);
    EXPECT_EQ(layer->use_count, 2);
    EXPECT_EQ(layer->client_data, c.cx);
    EXPECT_NE(layer->allocate, countingAlloc);

    // The shutdowns must balance the starts: the first takes the count from 2 to 1 and leaves the
    // layer in its slot, the second empties both slots. After that the layer pointer may no longer
    // be followed, so only the slots are looked at.
    uiimlsh(c.cx);
    EXPECT_EQ(c.cx->slot[UT_SLOT_IMAGE], layer);
    EXPECT_EQ(layer->use_count, 1);
    uiimlsh(c.cx);
    EXPECT_EQ(c.cx->slot[UT_SLOT_IMAGE], nullptr);
    EXPECT_EQ(c.cx->slot[UT_SLOT_MEMORY], nullptr);
    EXPECT_EQ(utcnd(c.cx), 0);
    c.cx = nullptr;
}

TEST(ImageLayer, CallerAllocatorServesHandedOutMemory)
{
    Context c;
    ui_image_layer_start start{UI_IMLST_ALLOCATOR, &allocations, countingAlloc, nullptr, countingFree};
    ASSERT_EQ(uiimlst(c.cx, &start), 0);
    uint16_t colours[] = {0, 0, 0, 65535, 65535, 65535};
    ui_colour_desc in{UI_CD_COLOURS, 2, colours};
    ui_colour_table *t = uictc(c.cx, &in);
    ASSERT_NE(t, nullptr);
    // Creating the table may have allocated through the same functions, so the count restarts here
    // and covers uictg alone.
    allocations = 0;
    // Count 0 and a null array: the mask only asks for the colours, and uictg supplies the array,
    // which is the one allocation expected below.
    ui_colour_desc out{UI_CD_COLOURS, 0, nullptr};
    ASSERT_EQ(uictg(c.cx, t, &out), 0);
    EXPECT_EQ(allocations, 1);
    // The handed-out array goes back while the layer is still up, since the layer holds the
    // caller's free function.
    uictf(c.cx, &out);
    uictd(c.cx, t);
    uiimlsh(c.cx);
}

TEST(ImageLayer, ShutDownWithoutStartDoesNothing)
{
    Context c;
    uiimlsh(c.cx);
    uiimlsh(nullptr);
    EXPECT_EQ(c.cx->slot[UT_SLOT_IMAGE], nullptr);
    EXPECT_EQ(uiimlst(nullptr, nullptr), UI_IM_FAILURE);
    EXPECT_EQ(uiimlst(c.cx, nullptr), UI_IM_FAILURE);
    // Neither failed start may leave a half-built state behind, so the memory slot must still be
    // empty.
    EXPECT_EQ(c.cx->slot[UT_SLOT_MEMORY], nullptr);
}

struct CheckCase {
    const char *name;
    // Initialised by position: mask, width, height, kind, red, green, blue and pixel bits, colour
    // count, table.
    ui_image_format format;
    // Nonzero when the format describes a sink, which may be indexed without a table; a source may
    // not.
    int sink_side;
    int expected;
};

TEST(ImageFormat, CheckFollowsItsRulesInOrder)
{
    // All zero, yet enough for its case to pass: the pointer has to be there, the number of
    // entries is not examined.
    static ui_colour_table table{};
    // Mask bits: 0x1 size, 0x2 kind, 0x4 depths, 0x8 colour count, 0x10 table. So 0x1A is kind,
    // count and table. A field whose bit is clear is not checked, which is why depths without the
    // kind bit pass. When both size and depths are bad, the 8 of the size is returned and not the
    // 7 of the depths.
    const CheckCase cases[] = {
        {"unknown kind and zero width", {0x3, 0, 5, 9, 0, 0, 0, 0, 0, nullptr}, 0, 8},
        {"unknown kind skips depths", {0x6, 0, 0, 9, 0, 0, 0, 0, 0, nullptr}, 0, 8},
        {"bilevel two bits", {0x6, 0, 0, 3, 0, 0, 0, 2, 0, nullptr}, 0, 0},
        {"bilevel zero bits", {0x6, 0, 0, 3, 0, 0, 0, 0, 0, nullptr}, 0, 7},
        {"grey with channel bits", {0x6, 0, 0, 1, 8, 0, 0, 8, 0, nullptr}, 0, 7},
        {"rgb with pixel bits", {0x6, 0, 0, 2, 8, 8, 8, 8, 0, nullptr}, 0, 7},
        {"rgb nine bits", {0x6, 0, 0, 2, 9, 8, 8, 0, 0, nullptr}, 0, 7},
        {"indexed grey 8 bits", {0x6, 0, 0, 101, 8, 8, 8, 0, 0, nullptr}, 0, 0},
        {"depths without kind bit", {0x4, 0, 0, 2, 0, 0, 0, 0, 0, nullptr}, 0, 0},
        {"sink indexed, no table, count 256", {0x1A, 0, 0, 4, 0, 0, 0, 0, 256, nullptr}, 1, 0},
        {"source indexed, no table", {0x1A, 0, 0, 4, 0, 0, 0, 0, 256, nullptr}, 0, 7},
        {"sink indexed, no table, count 0", {0x1A, 0, 0, 4, 0, 0, 0, 0, 0, nullptr}, 1, 7},
        {"sink indexed, no table, no count bit", {0x12, 0, 0, 4, 0, 0, 0, 0, 0, nullptr}, 1, 0},
        {"source indexed with table", {0x12, 0, 0, 4, 0, 0, 0, 0, 0, &table}, 0, 0},
        {"bad depths then zero height", {0x7, 5, 0, 2, 9, 8, 8, 0, 0, nullptr}, 0, 8},
        {"good size", {0x1, 1, 1, 0, 0, 0, 0, 0, 0, nullptr}, 0, 0},
        {"negative width", {0x1, -3, 1, 0, 0, 0, 0, 0, 0, nullptr}, 0, 8},
    };
    for (const CheckCase &k : cases)
        EXPECT_EQ(uiimzCheckFormat(&k.format, k.sink_side), k.expected) << k.name;
}

TEST(ImageFormat, DefaultsFillOnlyGroupsAskedAndNotAnswered)
{
    // Only the kind is answered. The depths are asked for, so the 3s are overwritten; the count 7
    // was not asked for and stays. The mask is left as it was, so a default never looks like an
    // answer.
    ui_image_format grey{UI_IMF_KIND, 0, 0, UI_IM_GREY, 3, 3, 3, 3, 7, nullptr};
    uiimzDefaultFormat(UI_IMF_KIND | UI_IMF_DEPTHS, &grey);
    EXPECT_EQ(grey.red_bits, 0);
    EXPECT_EQ(grey.pixel_bits, 8);
    EXPECT_EQ(grey.mask, uint32_t(UI_IMF_KIND));
    EXPECT_EQ(grey.colour_count, 7);

    ui_colour_table t{};
    ui_image_format bilevel{UI_IMF_KIND, 0, 0, UI_IM_BILEVEL, 0, 0, 0, 0, 9, &t};
    // 0x1F asks for all five groups, so the stale count 9 and the table pointer are cleared as
    // well.
    uiimzDefaultFormat(0x1F, &bilevel);
    EXPECT_EQ(bilevel.pixel_bits, 1);
    EXPECT_EQ(bilevel.colour_count, 0);
    EXPECT_EQ(bilevel.colour_table, nullptr);

    ui_image_format rgb{UI_IMF_KIND | UI_IMF_DEPTHS, 0, 0, UI_IM_RGB, 5, 6, 5, 0, 0, nullptr};
    uiimzDefaultFormat(0x1F, &rgb);
    EXPECT_EQ(rgb.green_bits, 6); // answered, so kept

    // The kind is neither answered nor asked for, so it is kept, and it still decides the depths:
    // 8 bits per channel and the stale 4 pixel bits reset to 0.
    ui_image_format indexed{0, 0, 0, UI_IM_INDEXED, 0, 0, 0, 4, 0, nullptr};
    uiimzDefaultFormat(UI_IMF_DEPTHS, &indexed);
    EXPECT_EQ(indexed.red_bits, 8);
    EXPECT_EQ(indexed.pixel_bits, 0);
}

TEST(ImageRect, IntersectionCases)
{
    struct Case {
        ui_image_rect a, b, expected;
    };
    // Worked through for the first case: the left edge is max(0, 90) = 90 and the right edge
    // min(100, 120) = 100, so the width is 10. A width and height of -1 mean no limit, and the
    // other rectangle comes back whole, origin included. Without overlap both sides become 0, even
    // if only one axis misses, while the origin is still the larger of the two.
    const Case cases[] = {
        {{0, 0, 100, 50}, {90, 40, 30, 30}, {90, 40, 10, 10}},
        {{0, 0, 100, 50}, {200, 0, 5, 5}, {200, 0, 0, 0}},
        {{0, 0, 100, 50}, {0, 0, -1, -1}, {0, 0, 100, 50}},
        {{3, 4, -1, -1}, {1, 2, 7, 8}, {1, 2, 7, 8}},
        {{50, 50, 100, 100}, {0, 0, 60, 60}, {50, 50, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 0}},
    };
    for (const Case &k : cases) {
        ui_image_rect r{};
        uiimzIntersectRect(&r, &k.a, &k.b);
        EXPECT_EQ(r.x, k.expected.x);
        EXPECT_EQ(r.y, k.expected.y);
        EXPECT_EQ(r.width, k.expected.width);
        EXPECT_EQ(r.height, k.expected.height);
    }
}
