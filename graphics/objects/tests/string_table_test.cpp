// The context's string table: rows appended in order with their string ids, copies handed out,
// the array grown 32 rows at a time, places outside the table refused, and every block given
// back when the table is freed or an allocation fails.
#include "object_fixture.h"

#include <cstring>

class StringTable : public ObjectModel {};

TEST_F(StringTable, RowsKeepTheirTextsInOrder)
{
    struct {
        const char *text;
        int32_t length;
        uint32_t charset;
        const char *expected;
    } const cases[] = {
        {"Sales", 5, 31, "Sales"},
        {"by region, all", 9, 871, "by region"},
        {"whole text", -1, 0, "whole text"},
        {"", -1, 31, ""},
        {"ignored", 0, 31, ""},
    };
    int32_t at = 0;
    for (const auto &c : cases) {
        int32_t index = -1;
        ASSERT_EQ(vgtxgh(&ctx, c.text, c.length, c.charset, &index), 0u);
        EXPECT_EQ(index, at++);
    }
    ASSERT_EQ(ctx.strings.count, 5u);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].expected);
        char *copy = nullptr;
        int32_t length = -1;
        ASSERT_EQ(vgtxgt(&ctx, i, &copy, &length), 0u);
        EXPECT_EQ(std::string(copy ? copy : "", size_t(length)), cases[i].expected);
        EXPECT_EQ(copy == nullptr, cases[i].expected[0] == 0) << "an empty text is no block";
        uint32_t charset = 0;
        EXPECT_EQ(vgtxgcs(&ctx, i, &charset), 0u);
        EXPECT_EQ(charset, cases[i].charset);
        EXPECT_EQ(ctx.strings.rows[i]->number, uint32_t(i + 1));
        vg_free(&ctx, copy);
    }
    // Places come from stored records: one outside the table is refused, not read.
    char *copy = nullptr;
    int32_t length = 0;
    for (int32_t bad : {-1, 5, 1 << 20}) {
        EXPECT_EQ(vgtxgt(&ctx, bad, &copy, &length), uint32_t(VG_BAD_STORED_RECORD));
        EXPECT_EQ(copy, nullptr);
        uint32_t charset = 7;
        EXPECT_EQ(vgtxgcs(&ctx, bad, &charset), uint32_t(VG_BAD_STORED_RECORD));
    }
    EXPECT_EQ(vgtxde(&ctx), 0u);
    EXPECT_EQ(ctx.strings.count, 0u);
    EXPECT_EQ(ctx.strings.rows, nullptr);
    EXPECT_EQ(vgtxde(&ctx), 0u) << "an empty table frees again";
}

namespace {

// Memory entries that pass through to the context's own until `left` allocations are spent.
struct failing_memory {
    graphics_context saved;
    int left;
    static uint32_t allocate(void *user, void **result, size_t size)
    {
        auto *m = static_cast<failing_memory *>(user);
        if (m->left-- <= 0) {
            *result = nullptr;
            return VG_POOL_NO_MEMORY;
        }
        return m->saved.allocate(m->saved.user_data, result, size);
    }
    static uint32_t reallocate(void *user, void **result, void *old, size_t size)
    {
        auto *m = static_cast<failing_memory *>(user);
        if (m->left-- <= 0)
            return VG_NO_MEMORY_TO_GROW;
        return m->saved.reallocate(m->saved.user_data, result, old, size);
    }
    static void release(void *user, void *block)
    {
        auto *m = static_cast<failing_memory *>(user);
        m->saved.release(m->saved.user_data, block);
    }
};

}  // namespace

// The 33rd row grows the array, the 32nd does not; a failure while growing, making a row or
// copying a text frees the whole table (the toolkit's counted allocator sees every block back).
TEST_F(StringTable, GrowsByThirtyTwoAndFreesItselfOnFailure)
{
    failing_memory m{ctx.util, 1 << 30};
    ctx.util.user_data = &m;
    ctx.util.allocate = failing_memory::allocate;
    ctx.util.reallocate = failing_memory::reallocate;
    ctx.util.release = failing_memory::release;
    int32_t index = 0;
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(vgtxgh(&ctx, "x", 1, 0, &index), 0u);
    // The 32nd takes its row and its text and no more; the 33rd needs the array grown first.
    m.left = 2;
    ASSERT_EQ(vgtxgh(&ctx, "x", 1, 0, &index), 0u);
    EXPECT_EQ(index, 31);
    m.left = 0;
    EXPECT_EQ(vgtxgh(&ctx, "x", 1, 0, &index), uint32_t(VG_NO_MEMORY_TO_GROW));
    EXPECT_EQ(ctx.strings.count, 0u);
    EXPECT_EQ(ctx.strings.rows, nullptr);

    for (int spare : {0, 1, 2}) {
        SCOPED_TRACE(spare);
        m.left = spare;
        const vg_status s = vgtxgh(&ctx, "text", -1, 0, &index);
        // The array, the row and the text copy each take one allocation.
        EXPECT_EQ(s, uint32_t(VG_POOL_NO_MEMORY));
        EXPECT_EQ(ctx.strings.count, 0u);
    }
    m.left = 3;
    ASSERT_EQ(vgtxgh(&ctx, "text", -1, 0, &index), 0u);
    m.left = 0;
    char *copy = nullptr;
    int32_t length = 0;
    EXPECT_EQ(vgtxgt(&ctx, 0, &copy, &length), uint32_t(VG_POOL_NO_MEMORY));
    EXPECT_EQ(ctx.strings.count, 0u);
    ctx.util = m.saved;
}

// A row keeps its length in 16 bits as the store's string table does: a longer text is refused
// rather than cut.
TEST_F(StringTable, TextLongerThanARowHoldsIsRefused)
{
    std::string text(65535, 'a');
    int32_t index = 0;
    ASSERT_EQ(vgtxgh(&ctx, text.data(), int32_t(text.size()), 0, &index), 0u);
    text += 'b';
    EXPECT_EQ(vgtxgh(&ctx, text.data(), int32_t(text.size()), 0, &index), uint32_t(VG_STORE_FAILED));
    EXPECT_EQ(ctx.strings.count, 0u);
}

// The context's release empties its string table.
TEST_F(StringTable, ContextReleaseFreesTheTable)
{
    int32_t index = 0;
    ASSERT_EQ(vgtxgh(&ctx, "left over", -1, 0, &index), 0u);
    EXPECT_EQ(vgulvg(&ctx), 0u);
    EXPECT_EQ(ctx.strings.count, 0u);
}
