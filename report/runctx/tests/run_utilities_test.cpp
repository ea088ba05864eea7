// Run utilities: the decimal-text parser with rounding and its refusals, the canonical
// decimal text, the hash and class tables and the split of a connect string.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ca_alloc_filled.h"
#include "run_fixture.h"

namespace {

struct Parse {
    const char *text;
    int32_t decimals;
    int32_t result;
    int32_t value;
    const char *rewritten;
};

TEST(RunUtilities, NumberTextTable)
{
    const Parse cases[] = {
        {"12.345", 2, 0, 1235, "12.35"},
        {"12.5", 0, UTIL_NO_DECIMALS, 0, nullptr},
        {"9.99", 1, 0, 100, "10"},
        {"  007  ", 0, 0, 7, "7"},
        {"", 0, 0, 0, ""},
        {"0.05", 2, 0, 5, ".05"},
        {"1.5", 2, 0, 150, "1.5"},
        {"99.995", 2, 0, 10000, "100"},
        {"-5", 0, UTIL_NOT_NUMBER, 0, nullptr},
        {"1.2.3", 2, UTIL_NOT_NUMBER, 0, nullptr},
        {"12a", 0, UTIL_NOT_NUMBER, 0, nullptr},
        {"2147483647", 0, 0, 2147483647, "2147483647"},
        {"21474836.47", 2, 0, 2147483647, "21474836.47"},
    };
    TestRun run;
    for (const Parse &c : cases) {
        char text[64];
        std::strcpy(text, c.text);
        int32_t value = -1;
        EXPECT_EQ(util_parse_number_text(run.rc, text, &value, c.decimals), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_STREQ(text, c.rewritten) << c.text;
        }
    }
}

// The rewritten text goes back into the caller's text, which is only known to hold what it
// held: padding to the allowed decimals never runs past it, and an empty text stays empty.
TEST(RunUtilities, RewritingNeverWritesPastTheCallersText)
{
    TestRun run;
    for (const char *given : {"1", "", "2.", "0"}) {
        std::vector<char> text(given, given + std::strlen(given) + 1);
        int32_t value = -1;
        EXPECT_EQ(util_parse_number_text(run.rc, text.data(), &value, 9), 0) << given;
    }
    std::vector<char> one{'1', '\0'};
    int32_t value = -1;
    ASSERT_EQ(util_parse_number_text(run.rc, one.data(), &value, 2), 0);
    EXPECT_EQ(value, 100);
    EXPECT_STREQ(one.data(), "1");
}

TEST(RunUtilities, NullTextIsNotANumber)
{
    TestRun run;
    int32_t value = 0;
    EXPECT_EQ(util_parse_number_text(run.rc, nullptr, &value, 0), UTIL_NOT_NUMBER);
}

TEST(RunUtilities, MoreThanFortyDigitsAreRefused)
{
    TestRun run;
    int32_t value = 0;
    std::string nines(41, '9');
    EXPECT_EQ(util_parse_number_text(run.rc, nines.data(), &value, 0), UTIL_TOO_LONG);
    std::string three = "3" + std::string(39, '0');
    EXPECT_EQ(util_parse_number_text(run.rc, three.data(), &value, 0), UTIL_TOO_LONG);
}

TEST(RunUtilities, ValuesBeyond32BitsAreRefusedNotWrapped)
{
    TestRun run;
    int32_t value = 17;
    std::string two = "2" + std::string(39, '0');
    EXPECT_EQ(util_parse_number_text(run.rc, two.data(), &value, 0), UTIL_TOO_LONG);
    char just_over[] = "2147483648";
    EXPECT_EQ(util_parse_number_text(run.rc, just_over, &value, 0), UTIL_TOO_LONG);
    char scaled_over[] = "21474836.48";
    EXPECT_EQ(util_parse_number_text(run.rc, scaled_over, &value, 2), UTIL_TOO_LONG);
    EXPECT_EQ(value, 17);
}

TEST(RunUtilities, FixedDecimalText)
{
    struct Case {
        uint32_t value;
        int32_t decimals;
        const char *text;
    } cases[] = {{12345, 2, "123.45"}, {5, 2, ".05"}, {100, 2, "1"}, {0, 0, "0"}, {0, 2, "0"}, {4294967295u, 0, "4294967295"}};
    for (const Case &c : cases) {
        char buffer[64];
        EXPECT_STREQ(util_format_fixed_decimal(buffer, c.value, c.decimals), c.text);
    }
}

TEST(RunUtilities, HashTableTakesTheSmallestOddPrimeNotBelowTwiceTheSizePlusOne)
{
    TestRun run;
    run_hash_table *table = nullptr;
    ASSERT_EQ(util_hash_table_create(run.rc, 0, 1024, &table), 0u);
    EXPECT_EQ(table->bucket_count, 2053u);
    EXPECT_EQ(table->highest, 2052u);
    EXPECT_EQ(table->item_count, 0);
    EXPECT_EQ(util_free_node_table(run.rc, table), 0u);
    ASSERT_EQ(util_hash_table_create(run.rc, 1, 3, &table), 0u);
    EXPECT_EQ(table->bucket_count, 7u);
    util_free_node_table(run.rc, table);
}

TEST(RunUtilities, EngineClassTableSharesOperationEntries)
{
    TestRun run;
    run_class_table *table = nullptr;
    ASSERT_EQ(util_engine_class_table_create(run.rc, &table), 0u);
    EXPECT_EQ(table->classes[9].size, 312u);
    EXPECT_EQ(table->classes[9].class_code, 7);
    EXPECT_EQ(table->classes[7].operation, table->classes[11].operation);
    EXPECT_EQ(table->classes[5].operation, table->classes[12].operation);
    EXPECT_EQ(table->classes[0].operation, -1);
    util_engine_class_table_free(run.rc, table);
}

TEST(RunUtilities, TrimAndRemove)
{
    TestRun run;
    char text[] = "  \tabc  ";
    EXPECT_EQ(util_trim_blanks(run.rc, text), 1);
    EXPECT_STREQ(text, "abc");
    char blank[] = "   ";
    EXPECT_EQ(util_trim_blanks(run.rc, blank), 0);
    char with[] = "one two one";
    EXPECT_EQ(util_remove_text(run.rc, "one", with), 1);
    EXPECT_STREQ(with, " two one");
    EXPECT_EQ(util_remove_text(run.rc, "xyz", with), 0);
}

TEST(RunUtilities, ConnectStringIsSplitByTheCommandLineParser)
{
    TestRun run;
    ca_list *values = nullptr;
    EXPECT_EQ(util_split_connect_string(run.rc, "", &values), 0u);
    EXPECT_EQ(values, nullptr);
    ASSERT_EQ(util_split_connect_string(run.rc, "scott/tiger@orders", &values), 0u);
    ASSERT_NE(values, nullptr);
    std::string all;
    for (int32_t i = 0; i < calpnitems(run.rc->ca, values); ++i) {
        all += reinterpret_cast<const char *>(calpitem(run.rc->ca, values, i));
        run.rc->ca->free(run.rc->ca, reinterpret_cast<void *>(calpitem(run.rc->ca, values, i)));
    }
    calpdestroy(run.rc->ca, values);
    EXPECT_EQ(all, "scott/tiger@orders");
}

TEST(RunUtilities, UseridSplitKeepsThePasswordApart)
{
    char user[64], password[64], database[64];
    util_split_userid("scott/tiger@orders", user, password, database, sizeof user);
    EXPECT_STREQ(user, "scott");
    EXPECT_STREQ(password, "tiger");
    EXPECT_STREQ(database, "orders");
    util_split_userid("scott", user, password, database, sizeof user);
    EXPECT_STREQ(password, "");
    EXPECT_STREQ(database, "");
}

TEST(RunUtilities, KeywordTableAccess)
{
    TestRun run;
    uintptr_t three = 3;
    util_keyword_entry entries[] = {{"DESTYPE", &three, 0}, {"MODE", nullptr, 0}, {nullptr, nullptr, 0}};
    util_keyword_table table{3, entries};
    uintptr_t value = 0;
    EXPECT_EQ(util_list_get_item(run.rc, &table, 0, &value), 0);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(util_list_get_item(run.rc, &table, 1, &value), -1);
    EXPECT_EQ(util_list_get_item(run.rc, &table, 2, &value), UTIL_BAD_INDEX);
    EXPECT_EQ(util_list_get_item(run.rc, &table, 3, &value), UTIL_BAD_INDEX);
    EXPECT_EQ(caxercode(run.rc->ca), static_cast<uint32_t>(UTIL_BAD_INDEX));
    int32_t index = -5;
    EXPECT_EQ(util_list_find_keyword(run.rc, &table, "mode", &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(util_list_find_keyword(run.rc, &table, "", &index), -1);
    EXPECT_EQ(util_list_find_keyword(run.rc, &table, "COPIES", &index), -1);
}

TEST(RunUtilities, NlsCopyInTheContextsMemory)
{
    TestRun run;
    char *copy = nullptr;
    EXPECT_EQ(util_nls_strdup(run.rc->ca, nullptr, &copy, "text"), 0u);
    EXPECT_STREQ(copy, "text");
    run.rc->ca->free(run.rc->ca, copy);
}

std::vector<uint16_t> g_called;
int32_t handler(run_context *, void *event, uint16_t first)
{
    g_called.push_back(first);
    static_cast<char *>(event)[0] = 'X';
    return 0;
}
int32_t stopper(run_context *, void *, uint16_t) { return 9; }

TEST(RunUtilities, ReportHandlersAreNotifiedByIdWithTheirOwnCopy)
{
    TestRun run;
    run_report_handler three{3, handler}, seven{7, handler}, nine{9, stopper};
    run.rc->report_handlers = calpcreate(run.rc->ca, 0, nullptr);
    for (run_report_handler *h : {&three, &seven, &nine})
        calpinsert(run.rc->ca, run.rc->report_handlers, -2, reinterpret_cast<uintptr_t>(h));
    char event[4] = {'a', 'b', 'c', 'd'};
    const uint16_t only_seven[] = {7};
    g_called.clear();
    EXPECT_EQ(run_notify_report_handlers(run.rc, event, sizeof event, only_seven, 1), 0);
    EXPECT_EQ(g_called.size(), 1u);
    EXPECT_EQ(event[0], 'a');
    g_called.clear();
    EXPECT_EQ(run_notify_report_handlers(run.rc, event, sizeof event, nullptr, 0), 9);
    EXPECT_EQ(g_called.size(), 2u);
    run_report_handler *found = nullptr;
    EXPECT_EQ(util_sorted_list_find(run.rc, 7, &found), 0u);
    EXPECT_EQ(found, &seven);
    util_sorted_list_find(run.rc, 5, &found);
    EXPECT_EQ(found, nullptr);
    calpdestroy(run.rc->ca, run.rc->report_handlers);
}

} // namespace

namespace {

// A mask as the formatter compiles it, written out element by element.
struct Mask {
    std::vector<uint8_t> tokens;
    std::vector<const char *> literals;
    Mask(std::initializer_list<uint8_t> t, std::vector<const char *> l = {}) : tokens(t), literals(std::move(l)) {}
    util_number_mask record() const
    {
        util_number_mask m{};
        m.tokens = tokens.data();
        m.token_count = static_cast<uint16_t>(tokens.size());
        m.literals = const_cast<char *const *>(literals.data());
        m.literal_count = static_cast<uint16_t>(literals.size());
        m.decimal = '.';
        m.group = ',';
        m.local_currency = "$";
        m.international_currency = "USD";
        return m;
    }
};

TEST(RunUtilities, UnformattingAgainstMaskElements)
{
    TestRun run;
    struct Case {
        Mask mask;
        const char *text;
        const char *out;  // null: invalid
    } cases[] = {
        // 999CR and 999DB: CR marks a negative value; DB is shown by the positive ones.
        {{2, 2, 2, 81}, "12CR", "-12"},
        {{2, 2, 2, 81}, "12", "12"},
        {{2, 2, 2, 83}, "12DB", "12"},
        {{2, 2, 2, 83}, "12", "-12"},
        // Parentheses around a negative value.
        {{74, 2, 2, 2, 75}, "(12)", "-12"},
        {{74, 2, 2, 2, 75}, "12", "12"},
        // "9.99EEEE" with the exponent moving the point either way.
        {{84, 2, 51, 2, 2, 100}, "1.50E+03", "1500"},
        {{84, 2, 51, 2, 2, 100}, "-1.50E-03", "-0.00150"},
        {{84, 2, 51, 2, 2, 100}, "1.50E3", nullptr},
        // "99V99": digits behind V stand after the point; too few are padded with zeros.
        {{84, 2, 2, 170, 2, 2, 60}, "1234", "12.34"},
        {{84, 2, 2, 170, 2, 2, 60}, "5", "0.05"},
        {{84, 2, 2, 170, 2, 2, 60}, "1200", "12"},
        // A literal that is not in the text makes the value invalid; one that is, is skipped.
        {{{84, 130, 2, 2, 60}, {"No."}}, "No.12", "12"},
        {{{84, 130, 2, 2, 60}, {"No."}}, "12", nullptr},
        // International currency, a blank for zero, and input left over.
        {{111, 2, 2, 60}, "USD12", "12"},
        {{84, 5, 60}, " ", "0"},
        {{84, 2, 2, 60}, "12 3", nullptr},
        // A minus sign element refuses a plus; S insists on a sign.
        {{2, 2, 73}, "12+", nullptr},
        {{2, 2, 73}, "12-", "-12"},
        {{70, 2, 2, 60}, "12", nullptr},
    };
    for (const Case &c : cases) {
        const util_number_mask m = c.mask.record();
        char out[32] = "x";
        int32_t valid = -1;
        util_unformat_number(run.rc, &m, c.text, out, sizeof out, &valid);
        EXPECT_EQ(valid, c.out ? 1 : 0) << c.text;
        EXPECT_STREQ(out, c.out ? c.out : "") << c.text;
    }
    // A run whose formatter has not handed in its mask parser reads nothing.
    char out[8] = "x";
    int32_t valid = -1;
    EXPECT_EQ(util_parse_formatted_value(run.rc, "12", "99", out, sizeof out, &valid), 1u);
    EXPECT_EQ(valid, 0);
    EXPECT_STREQ(out, "");
}

}  // namespace

// A refused allocation must come back as none, not end the test process.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

TEST(RunMemory, BlocksAreZeroFilledAndExhaustionReleasesTheReserveOnce)
{
    ca_context_attributes memory{};
    memory.mask = CAX_ATTR_ALLOC | CAX_ATTR_FREE | CAX_ATTR_REALLOC | CAX_ATTR_CLIENT;
    memory.allocate = rmem_ca_alloc;
    memory.free = rmem_ca_free;
    memory.reallocate = rmem_ca_realloc;
    memory.client = reinterpret_cast<uintptr_t>(rmem_reserve_create());
    ASSERT_NE(memory.client, 0u);
    ca_context *ca = caxcreate(&memory);
    ASSERT_NE(ca, nullptr);

    void *empty = ca->allocate(ca, 0);
    EXPECT_NE(empty, nullptr) << "a request of 0 bytes gets a block";
    ca->free(ca, empty);
    ca->free(ca, nullptr);
    auto *block = static_cast<unsigned char *>(ca->allocate(ca, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block, block + 64, 0), 64);
    std::memset(block, 7, 64);
    block = static_cast<unsigned char *>(ca->reallocate(ca, block, 1 << 16));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block, block + 64, 7), 64) << "reallocation keeps the contents";
    EXPECT_EQ(caxernerrors(ca), 0);

    const size_t too_big = SIZE_MAX / 2;
    EXPECT_EQ(ca->allocate(ca, too_big), nullptr);
    EXPECT_EQ(ca->client, 0u) << "the reserve goes at the first exhaustion";
    EXPECT_EQ(caxercode(ca), RMEM_ERR_EXHAUSTED);
    caxerclear(ca);
    EXPECT_EQ(ca->reallocate(ca, block, too_big), nullptr);
    EXPECT_EQ(caxercode(ca), RMEM_ERR_EXHAUSTED);
    ca->free(ca, block);
    caxdestroy(ca);
}

TEST(RunMemory, TheRunsContextTakesTheRunMemory)
{
    TestRun run;
    EXPECT_EQ(run.rc->ca->allocate, rmem_ca_alloc);
    EXPECT_NE(run.rc->ca->client, 0u) << "with its emergency reserve";
}

// The run's entry leaves out the clearing only for the block a caller that writes it whole asks
// for (in this debug build it holds the fill pattern, not what the block held in an earlier
// run), and clears the next block of that size, whether it reuses a block or not.
TEST(RunMemory, OnlyABlockAskedForUnclearedComesUncleared)
{
    TestRun run;
    ca_context *ca = run.rc->ca;
    for (size_t size : {size_t(40), size_t(2048), size_t(32 * 1024), size_t(100000)}) {
        SCOPED_TRACE(size);
        auto *earlier = static_cast<unsigned char *>(ca->allocate(ca, size));
        ASSERT_NE(earlier, nullptr);
        std::memset(earlier, 0x3C, size);
        ca->free(ca, earlier);
        auto *filled = static_cast<unsigned char *>(caxnmalloc_filled(ca, size));
        ASSERT_NE(filled, nullptr);
#ifndef NDEBUG
        EXPECT_EQ(size_t(std::count(filled, filled + size, CAXNM_FILL_PATTERN)), size);
#endif
        std::memset(filled, 0x3C, size);
        ca->free(ca, filled);
        auto *cleared = static_cast<unsigned char *>(ca->allocate(ca, size));
        ASSERT_NE(cleared, nullptr);
        EXPECT_EQ(size_t(std::count(cleared, cleared + size, 0)), size);
        ca->free(ca, cleared);
    }
    EXPECT_EQ(caxernerrors(ca), 0);
}

// The run's blocks come cleared, even where a freed block of that size is handed out again,
// and a run that cannot have one says how many bytes it asked for; the run's own entry, which
// is taken straight, gives up its reserve as well, as any other entry is asked through the
// context.
TEST(RunMemory, TheRunsBlocksComeClearedAndAnExhaustedRunSaysSo)
{
    for (bool own : {true, false}) {
        SCOPED_TRACE(own ? "the run's entry" : "the common area's entry");
        TestRun run;
        ca_context *ca = run.rc->ca;
        if (!own) {
            ca_context_attributes a{};
            a.mask = CAX_ATTR_ALLOC;
            a.allocate = caxdnalloc;
            caxset(ca, &a);
            ASSERT_EQ(ca->allocate, caxdnalloc);
        }
        for (size_t size : {size_t(0), size_t(40), size_t(2048), size_t(100000)}) {
            SCOPED_TRACE(size);
            auto *dirty = static_cast<unsigned char *>(rmem_alloc(run.rc, size));
            ASSERT_NE(dirty, nullptr) << "a request of 0 bytes gets a block";
            std::memset(dirty, 0x3C, size);
            rmem_free(run.rc, dirty);
            auto *block = static_cast<unsigned char *>(rmem_alloc(run.rc, size));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(size_t(std::count(block, block + size, 0)), size);
            rmem_free(run.rc, block);
        }
        rmem_free(run.rc, nullptr);
        EXPECT_EQ(rmem_alloc(run.rc, SIZE_MAX / 2), nullptr);
        const std::vector<std::string> said = run.messages();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind("KVX-0200: ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(std::to_string(SIZE_MAX / 2) + " bytes"), std::string::npos) << said[0];
        EXPECT_EQ(caxernerrors(ca), 0) << "the failure is reported, not left on the stack";
        EXPECT_EQ(ca->client == 0, own) << "the run's entry gives up its reserve";
    }
}

// The store of kept blocks hands out its blocks cleared, a freed block again to the next
// request of its size step, and the other steps' blocks are apart from it; a block grown
// keeps what it held, whether it stays a kept block, becomes one of the run's memory's own or was one;
// blocks of 0 bytes and past the kept sizes are served as well, and a release gives every
// block back (the leak check of the checked build sees none left). A store that keeps
// nothing, as a checked build's do, serves the same.
TEST(RunMemory, TheGraphicsStoreHandsAFreedBlockToTheNextOfItsSize)
{
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_FALSE(gctx_store_keeps);
#endif
    for (bool keeps : {true, false}) {
        SCOPED_TRACE(keeps ? "kept" : "apart");
        TestRun run;
        gctx_block_store store{run.rc};
        store.keeps = keeps;
        void *first = nullptr, *other = nullptr, *again = nullptr;
        ASSERT_EQ(gctx_store_alloc(&store, &first, 200), 0u);
        ASSERT_EQ(gctx_store_alloc(&store, &other, 40), 0u);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
        EXPECT_EQ(std::count(static_cast<unsigned char *>(first), static_cast<unsigned char *>(first) + 200, 0), 200)
            << "a block cut anew is cleared";
        EXPECT_EQ(std::count(static_cast<unsigned char *>(other), static_cast<unsigned char *>(other) + 40, 0), 40);
        std::memset(first, 0x3C, 200);
        std::memset(other, 0x5A, 40);
        gctx_store_free(&store, first);
        ASSERT_EQ(gctx_store_alloc(&store, &again, 193), 0u);
        if (keeps)
            EXPECT_EQ(again, first) << "the same size step";
        EXPECT_EQ(std::count(static_cast<unsigned char *>(again), static_cast<unsigned char *>(again) + 193, 0), 193);
        EXPECT_EQ(std::count(static_cast<unsigned char *>(other), static_cast<unsigned char *>(other) + 40, 0x5A), 40);

        for (size_t to : {size_t(48), size_t(400), size_t(5000), size_t(9000)}) {
            SCOPED_TRACE(to);
            void *grown = nullptr;
            ASSERT_EQ(gctx_store_realloc(&store, &grown, other, to), 0u);
            ASSERT_NE(grown, nullptr);
            EXPECT_EQ(std::count(static_cast<unsigned char *>(grown), static_cast<unsigned char *>(grown) + 40, 0x5A),
                      40);
            other = grown;
        }
        void *empty = nullptr;
        ASSERT_EQ(gctx_store_realloc(&store, &empty, nullptr, 24), 0u);
        ASSERT_NE(empty, nullptr);
        void *nothing = nullptr;
        ASSERT_EQ(gctx_store_alloc(&store, &nothing, 0), 0u);
        ASSERT_NE(nothing, nullptr);
        // More blocks than one piece of the store holds.
        std::vector<void *> many(1000);
        for (void *&b : many)
            ASSERT_EQ(gctx_store_alloc(&store, &b, 100), 0u);
        EXPECT_EQ(std::set<void *>(many.begin(), many.end()).size(), many.size());
        for (void *b : many)
            gctx_store_free(&store, b);
        for (void *b : {again, other, empty, nothing})
            gctx_store_free(&store, b);
        gctx_store_free(&store, nullptr);
        gctx_store_release(&store);
        EXPECT_EQ(store.pieces, nullptr);
        EXPECT_EQ(store.keeps, keeps);
        EXPECT_EQ(caxernerrors(run.rc->ca), 0);
    }
}

}  // namespace
