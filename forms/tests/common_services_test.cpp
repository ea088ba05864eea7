// The common-services context (block pool, text arrays, configuration flags, connect strings,
// system-variable names), message files and cell pools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ic.h"
#include "forms/test_host.h"

namespace {

// Each test of this fixture gets a fresh common-services context, destroyed after it. The tests of
// environment settings stand outside the fixture and create their own contexts, because a context
// takes those settings when it is created and the variable must be set before that.
struct Common : ::testing::Test {
    void SetUp() override { ASSERT_EQ(icgc_create(nullptr, &c, 1), IC_OK); }
    void TearDown() override { icgc_destroy(c); }
    hicgc c = nullptr;
};

// A request for 10 bytes takes a buffer of 256, so once released it also serves a request for 200,
// at the same address. A request for 300 does not fit and gets another buffer.
TEST_F(Common, BlockPoolReusesBuffersOfLikeSize)
{
    void *small = icgc_pool_alloc(c, 10);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(c->block_pool->slots[0].size, 256u);
    icgc_pool_release(c, small);
    EXPECT_EQ(icgc_pool_alloc(c, 200), small);
    icgc_pool_release(c, small);
    EXPECT_NE(icgc_pool_alloc(c, 300), small);
    // Nine taken buffers fill the first node; the tenth opens a second one.
    icgc *fresh = nullptr;
    // The count of nine needs an empty pool, and the fixture's context has already used some of
    // its slots.
    ASSERT_EQ(icgc_create(nullptr, &fresh, 1), IC_OK);
    for (int i = 0; i < 9; ++i) ASSERT_NE(icgc_pool_alloc(fresh, 64), nullptr);
    EXPECT_EQ(fresh->block_pool->next, nullptr);
    ASSERT_NE(icgc_pool_alloc(fresh, 64), nullptr);
    EXPECT_NE(fresh->block_pool->next, nullptr);
    icgc_destroy(fresh);
}

TEST_F(Common, TextArraysGrowByThirty)
{
    icgc_text_array array{};
    // Capacity goes from 0 to 30 and, at the 31st entry, to 60. The entry after the last used one,
    // at index 31, must have a null buffer.
    for (int i = 0; i < 31; ++i) ASSERT_NE(icgc_array_append(c, &array, 16), nullptr);
    EXPECT_EQ(array.capacity, 60u);
    EXPECT_EQ(array.entries[31].buffer, nullptr);
    // With 0 the array is emptied for reuse: one entry and its buffer remain. With 1 the storage
    // goes as well, and the capacity falls to 0.
    icgc_free_text_array(c, &array, 0);
    EXPECT_EQ(array.count, 1u);
    EXPECT_NE(array.entries[0].buffer, nullptr);
    icgc_free_text_array(c, &array, 1);
    EXPECT_EQ(array.capacity, 0u);
}

TEST(CommonFlags, ConfigurationBooleans)
{
    const struct {
        const char *value;
        // The value must match as a whole, in either case: "Nope" only begins like a no, and the
        // blank in "NO " is enough to spoil the match. The unset variable yields the default of 1
        // that the call passes.
        int32_t expected;
    } cases[] = {{"N", 0}, {"no", 0}, {"False", 0}, {"0", 0}, {"Nope", 1}, {"yes", 1}, {"NO ", 1}, {nullptr, 1}};
    for (const auto &k : cases) {
        if (k.value)
            ::setenv("MERROW45_MMAP", k.value, 1);
        else
            ::unsetenv("MERROW45_MMAP");
        EXPECT_EQ(iccd_config_flag("MERROW45_MMAP", 1), k.expected) << (k.value ? k.value : "(unset)");
        hicgc c = nullptr;
        ASSERT_EQ(icgc_create(nullptr, &c, 1), IC_OK);
        // The same rule seen through a context: the file-mapping flag follows the variable's value
        // at creation.
        EXPECT_EQ((c->icgc_flg & ICGC_MAP_FILES) != 0, k.expected == 1);
        icgc_destroy(c);
    }
    ::unsetenv("MERROW45_MMAP");
}

TEST(CommonFlags, DecimalPrefixMustBeZero)
{
    // Only the exact text "0" sets the flag. "00" and " 0" are refused even though they read as
    // zero, and a refusal is a message on stderr, not a failed creation.
    for (const auto &[value, set] : std::initializer_list<std::pair<const char *, bool>>{{"0", true}, {"00", false}, {"1", false}, {" 0", false}}) {
        ::setenv("MERROW45_DECIMAL_PREFIX", value, 1);
        hicgc c = nullptr;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(icgc_create(nullptr, &c, 1), IC_OK);
        const std::string shown = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ((c->icgc_flg & ICGC_DECIMAL_PREFIX) != 0, set) << value;
        EXPECT_EQ(shown.find("not valid") != std::string::npos, !set) << value;
        icgc_destroy(c);
    }
    ::unsetenv("MERROW45_DECIMAL_PREFIX");
}

TEST_F(Common, ConnectStrings)
{
    ASSERT_EQ(icgc_set_connect_strings(c, "scott", "tiger"), IC_OK);
    EXPECT_STREQ(c->user_name, "scott");
    EXPECT_STREQ(c->password, "tiger");
    EXPECT_STREQ(c->connect_string, "");
    // With a null password argument the password is taken from the user text, between the '/' and
    // the '@'.
    ASSERT_EQ(icgc_set_connect_strings(c, "scott/tiger@orders.db", nullptr), IC_OK);
    EXPECT_STREQ(c->password, "tiger");
    EXPECT_STREQ(c->connect_string, "orders.db");
    ASSERT_EQ(icgc_set_connect_strings(c, "scott@orders.db", nullptr), IC_OK);
    EXPECT_STREQ(c->user_name, "scott");
    EXPECT_STREQ(c->connect_string, "orders.db");
    // A database text keeps every '/' it holds, with or without a password.
    for (const char *password : {static_cast<const char *>(nullptr), "", "tiger"}) {
        ASSERT_EQ(icgc_set_connect_strings(c, "scott@pg:host=/tmp/pg port=5432", password), IC_OK);
        EXPECT_STREQ(c->user_name, "scott");
        EXPECT_STREQ(c->password, password ? password : "");
        EXPECT_STREQ(c->connect_string, "pg:host=/tmp/pg port=5432");
    }
    // The password part between '/' and '@' is empty, so the argument fills it. The slashes after
    // the '@' belong to the database text.
    ASSERT_EQ(icgc_set_connect_strings(c, "scott/@/data/orders.db", "tiger"), IC_OK);
    EXPECT_STREQ(c->password, "tiger");
    EXPECT_STREQ(c->connect_string, "/data/orders.db");
    // A null user clears the password too, even though one is passed.
    ASSERT_EQ(icgc_set_connect_strings(c, nullptr, "tiger"), IC_OK);
    EXPECT_EQ(c->user_name, nullptr);
    EXPECT_EQ(c->password, nullptr);
}

TEST_F(Common, SystemVariableNames)
{
    EXPECT_STREQ(icgc_system_var_name(c, 43), "PROCEDURE_ERROR_RECORD");
    // Number 44 lies within the count of 45 but has no name; 45 is past the end. The sorted list
    // holds just the 44 named variables, at 0 to 43, so there 44 is already past the end.
    EXPECT_EQ(icgc_system_var_name(c, 44), nullptr);
    EXPECT_EQ(icgc_system_var_name(c, 45), nullptr);
    int32_t number = -1;
    EXPECT_EQ(icgc_system_var_index(c, "current_form", 0, &number), 0);
    EXPECT_EQ(number, 2);
    // A name is matched in either case but in full: one letter too many is not found, and the call
    // returns 1.
    EXPECT_EQ(icgc_system_var_index(c, "CURRENT_FORMS", 0, &number), 1);
    EXPECT_STREQ(icgc_system_var_sorted_name(c, 0), "BLOCK_STATUS");
    EXPECT_STREQ(icgc_system_var_sorted_name(c, 43), "TRIGGER_RECORD");
    EXPECT_EQ(icgc_system_var_sorted_name(c, 44), nullptr);
    EXPECT_EQ(icgc_system_var_count(c), 45);
    for (int32_t n : {11, 17, 18, 19, 43}) EXPECT_EQ(icgc_system_var_settable(c, n), 1) << n;
    EXPECT_EQ(icgc_system_var_settable(c, 12), 0);
}

TEST_F(Common, ClientCharacterSet)
{
    // A setting without a set after the '.' names no difference, so the flag stays clear. An
    // unknown set fails and says so on stderr.
    EXPECT_EQ(icgc_set_client_charset(c, "AMERICAN", 0, 1), IC_OK);
    EXPECT_EQ(c->icgc_flg & ICGC_CHARSET_DIFFERS, 0u);
    EXPECT_EQ(icgc_set_client_charset(c, "AMERICAN_AMERICA.WE8MSWIN1252", 0, 1), IC_OK);
    EXPECT_NE(c->icgc_flg & ICGC_CHARSET_DIFFERS, 0u);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(icgc_set_client_charset(c, "AMERICAN_AMERICA.NOSUCHSET", 0, 1), IC_FAIL);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("character set"), std::string::npos);
}

TEST_F(Common, MessageFiles)
{
    // The value 1 is only a marker and is never followed: a failed open must leave the caller's
    // handle as it was.
    ic_msgfile *handle = reinterpret_cast<ic_msgfile *>(0x1);
    EXPECT_EQ(ic_msgfile_open(c, "NOSUCH", 256, &handle), IC_NO_MESSAGE_FILE);
    EXPECT_EQ(handle, reinterpret_cast<ic_msgfile *>(0x1));
    char destination[122];
    size_t length = 0;
    EXPECT_EQ(ic_msgfile_text(c, c->message_file, 912, destination, sizeof destination, &length), destination);
    EXPECT_STREQ(destination, "MODULE");
    EXPECT_EQ(length, 6u);
    char small[40] = "";
    ::setenv("QUENDAL_MSG_DIR", "/a/folder/whose/name/is/long/enough/to/overflow", 1);
    // The text depends on the room given. The long message, with its path, has 89 characters and
    // does not fit 60 bytes, so the short one of 38 is used there. At 40 bytes nothing is written
    // and the buffer stays empty, so the short text needs more room than its own length and the
    // null.
    ic_locate_message_file("FMF", small, sizeof small);
    EXPECT_STREQ(small, "");
    char enough[60] = "";
    ic_locate_message_file("FMF", enough, sizeof enough);
    EXPECT_STREQ(enough, "Couldn't open message file FMFus.msb.\n");
    char large[200] = "";
    ic_locate_message_file("FMF", large, sizeof large);
    EXPECT_STREQ(large, "Message file /a/folder/whose/name/is/long/enough/to/overflow/MERROW45/FMF.msg not found.\n");
    ::setenv("QUENDAL_MSG_DIR", (std::string(QUENDAL_SOURCE_DIR) + "/msg").c_str(), 1);
}

TEST(CellPools, CellsChunksAndReset)
{
    forms_contexts f;
    ASSERT_TRUE(f.ready());
    // Cells of 5 bytes are rounded up to 8. A chunk holds 10 cells, so the eleventh take opens a
    // second chunk, which then has 9 left.
    ic_cellpool *pool = ic_cellpool_create(f.common, 5, 10, 10);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->cell_size, 8u);
    void *cells[11];
    for (auto &cell : cells) cell = ic_cellpool_take(f.common, pool, nullptr);
    EXPECT_NE(pool->newest->next, nullptr);
    EXPECT_EQ(pool->newest->available, 9u);
    const unsigned char pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A returned cell is handed out again before the free cells of the newest chunk. A take copies
    // the pattern into the cell, or zeroes it when the pattern is null.
    ic_cellpool_give(f.common, pool, cells[3]);
    void *again = ic_cellpool_take(f.common, pool, pattern);
    EXPECT_EQ(again, cells[3]);
    EXPECT_EQ(std::memcmp(again, pattern, 8), 0);
    ic_cellpool_give(f.common, pool, cells[4]);
    auto *zeroed = static_cast<unsigned char *>(ic_cellpool_take(f.common, pool, nullptr));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(zeroed[i], 0);
    // Cells are still out at this point, yet the reset leaves a single chunk with all 10
    // available. Pointers taken earlier must not be used after it, as their cells can be handed
    // out anew.
    ic_cellpool_reset(f.common, pool);
    EXPECT_EQ(pool->newest->next, nullptr);
    EXPECT_EQ(pool->newest->available, 10u);
    ic_cellpool_destroy(f.common, pool);
}

}  // namespace
