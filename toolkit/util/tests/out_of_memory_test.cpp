// Out of memory across the layer: the memory manager is told to refuse after a number of
// allocations, swept over every point of an operation. Each module must answer with its
// status, keep its records consistent and leak nothing (the leak checker watches).
#include "memory_layout.h"
#include "ut_error.h"
#include "ut_keybind.h"
#include "ut_memory.h"
#include "ut_proplist.h"
#include "ut_quark.h"
#include "ut_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The slot is empty before the manager's first start and after its last shutdown, so a caller may
// use the result only in between. The fixture's own start keeps it filled for a whole test.
quistal::mm::Manager *manager(ut_context *cx)
{
    return static_cast<quistal::mm::Manager *>(cx->slot[UT_SLOT_MEMORY]);
}

// A negative budget means no limit, 0 refuses the very next allocation, and n above 0 lets n
// allocations through before refusing. With 2, the third request gets null.
void set_budget(ut_context *cx, int64_t budget)
{
    manager(cx)->budget = budget;
}

// The fixture's start is the one use of the manager that belongs to no module. Whatever a test
// starts, or fails to start, must bring the count back to 1 by the end.
struct OutOfMemoryTest : ::testing::Test {
    ut_context *cx = utcnc();
    void SetUp() override { ASSERT_EQ(sutmmst(cx), 0); }
    void TearDown() override
    {
        // A test can end with a refusing budget in force, as the quark test does, so the limit is
        // lifted before anything is shut down.
        set_budget(cx, -1);
        EXPECT_EQ(manager(cx)->use_count, 1);
        EXPECT_EQ(sutmmsh(cx), 0);
        // Destroying the context is refused while the manager is still started, so this has to
        // follow the shutdown.
        EXPECT_EQ(utcnd(cx), 0);
    }
};

}  // namespace

TEST_F(OutOfMemoryTest, ErrorStackReportsItsOwnFailures)
{
    set_budget(cx, 0);
    // A refused start must leave no trace: the slot stays empty and the manager's use count is
    // what it was.
    EXPECT_EQ(uterst(cx), UTER_OUT_OF_MEMORY);
    EXPECT_EQ(cx->slot[UT_SLOT_ERROR_STACK], nullptr);
    EXPECT_EQ(manager(cx)->use_count, 1);

    set_budget(cx, -1);
    ASSERT_EQ(uterst(cx), 0);
    ut_tkstring name{const_cast<char *>("F"), -1, 1};
    std::vector<ut_error_facility> facilities(5, ut_error_facility{UTER_DESC_REQUIRED, 0, &name, nullptr, nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr});
    std::vector<const ut_error_facility *> list;
    for (ut_error_facility &f : facilities)
        list.push_back(&f);
    set_budget(cx, 0);
    EXPECT_EQ(uterre(cx, list.data(), 5), UTER_OUT_OF_MEMORY);
    // The failure can be read back as the current code while the budget is still 0, so recording
    // it must not depend on a new allocation.
    EXPECT_EQ(utergcd(cx), UTER_OUT_OF_MEMORY);

    // Without memory for the decoded parameters the text is formatted without them.
    ut_error_record unknown{20000, 17, 0, nullptr};
    // One record serves all three formatting calls below. Budgets 0 and 1 lose both numbers and
    // keep only the dash between them; without a limit the same record gives 20000-17.
    uterpu(cx, &unknown);
    char buffer[64];
    int32_t length = 0, count = 0, cut = 0;
    utertr(cx, 0, buffer, sizeof buffer, nullptr, 0, &length, &count, &cut);
    EXPECT_STREQ(buffer, "unregistered error -");
    set_budget(cx, 1);  // the array, but not the first text
    utertr(cx, 0, buffer, sizeof buffer, nullptr, 0, &length, &count, &cut);
    EXPECT_STREQ(buffer, "unregistered error -");
    set_budget(cx, -1);
    utertr(cx, 0, buffer, sizeof buffer, nullptr, 0, &length, &count, &cut);
    EXPECT_STREQ(buffer, "unregistered error 20000-17");
    utersh(cx);
}

TEST_F(OutOfMemoryTest, QuarkConversionsStopCleanly)
{
    ASSERT_EQ(utqkst(cx, nullptr), 0);
    for (int64_t budget = 0; budget < 8; ++budget) {
        // The budget is part of each name, so a round asks for strings that no earlier round has
        // made: a0, b0, c0, then a1, b1, c1.
        std::vector<std::string> names = {"a" + std::to_string(budget), "b" + std::to_string(budget),
                                          "c" + std::to_string(budget)};
        std::vector<ut_tkstring> strings;
        for (std::string &n : names)
            strings.push_back(ut_tkstring{n.data(), -1, 0});
        // No initial values are given, yet the loop below reads all three entries even after a
        // failure. The conversion therefore has to null the entries it did not reach.
        ut_quark quarks[3];
        set_budget(cx, budget);
        int status = utqks2q(cx, strings.data(), quarks, 3, 1);
        set_budget(cx, -1);
        ASSERT_TRUE(status == 0 || status == UTQK_OUT_OF_MEMORY) << budget;
        bool stopped = false;
        // Success must form an unbroken prefix: a quark followed by two nulls passes, but a quark
        // after a null does not. Those that were made are dropped here, also when the call as a
        // whole failed.
        for (ut_quark q : quarks) {
            if (!q) {
                stopped = true;
                continue;
            }
            EXPECT_FALSE(stopped) << "a quark after the failing one";
            EXPECT_EQ(utqkd(cx, q), 0);
        }
        EXPECT_EQ(stopped, status != 0);
    }
    EXPECT_EQ(utqksh(cx), 0);

    set_budget(cx, 0);
    EXPECT_EQ(utqkst(cx, nullptr), UTQK_OUT_OF_MEMORY);
    set_budget(cx, 1);
    EXPECT_EQ(utqkst(cx, nullptr), UTQK_FAILED);  // record made, string context not
    EXPECT_EQ(cx->slot[UT_SLOT_QUARK], nullptr);
    set_budget(cx, 0);
    EXPECT_EQ(utstcnc(cx, nullptr), nullptr);
}

TEST_F(OutOfMemoryTest, PropertyListsFailWholeAndLeaveNothing)
{
    ASSERT_EQ(utqkst(cx, nullptr), 0);
    ut_tkstring names_text[] = {{const_cast<char *>("t"), -1, 0}, {const_cast<char *>("s"), -1, 0},
                                {const_cast<char *>("b"), -1, 0}, {const_cast<char *>("n"), -1, 0}};
    ut_quark names[4];
    ASSERT_EQ(utqks2q(cx, names_text, names, 4, 1), 0);
    // Taken before any list exists, for the check at the end that all lists have given up their
    // use of the manager.
    int32_t base_users = manager(cx)->use_count;
    ut_proplist *inner = nullptr;
    ut_prop_value one{};
    one.type = 1;
    one.v.u32 = 1;
    ut_proplist_desc inner_desc{UTPL_DESC_PROPERTIES, 0, &one, names, 1, nullptr, nullptr, nullptr};
    ASSERT_EQ(utplc(cx, &inner, &inner_desc), 0);
    char raw[] = "bytes";
    ut_prop_value values[4] = {};
    values[0].type = UTPL_TEXT;
    values[0].v.text = const_cast<char *>("text");
    values[1].type = UTPL_STRING;
    values[1].v.string = ut_tkstring{const_cast<char *>("string"), -1, 0};
    values[2].type = UTPL_BYTES;
    values[2].v.bytes.data = raw;
    // The size counts the terminating null, so 6 bytes are stored for a word of five letters.
    values[2].v.bytes.size = sizeof raw;
    values[3].type = UTPL_LIST;
    values[3].v.list = inner;
    ut_proplist_desc d{UTPL_DESC_PROPERTIES, 0, values, names, 4, nullptr, nullptr, nullptr};
    // The inner list is alive at this point, so a failed creation must return to this count and
    // not to the lower one above.
    int32_t users = manager(cx)->use_count;

    bool made_whole = false;
    for (int64_t budget = 0; budget < 60 && !made_whole; ++budget) {
        // Starts as a non-null pointer that is no list, so that finding null after a failure
        // proves the call cleared it.
        ut_proplist *l = reinterpret_cast<ut_proplist *>(&d);
        set_budget(cx, budget);
        int status = utplc(cx, &l, &d);
        set_budget(cx, -1);
        if (status != 0) {
            EXPECT_EQ(l, nullptr);
            EXPECT_EQ(manager(cx)->use_count, users);
            continue;
        }
        made_whole = true;
        for (int64_t copy_budget = 0; copy_budget < 60; ++copy_budget) {
            // Preset to the source list for the same reason: a failed copy must overwrite it with
            // null.
            ut_proplist *copy = l;
            set_budget(cx, copy_budget);
            int copied = utplop(cx, &copy, l, UTPL_OP_END);
            set_budget(cx, -1);
            ASSERT_TRUE(copied == 0 || copied == UTPL_OUT_OF_MEMORY);
            if (copied == 0) {
                utpld(cx, copy);
                break;
            }
            EXPECT_EQ(copy, nullptr);
        }
        for (int64_t get_budget = 0; get_budget < 60; ++get_budget) {
            ut_proplist_desc got{UTPL_DESC_PROPERTIES, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr};
            set_budget(cx, get_budget);
            int status_get = utplg(cx, l, &got);
            set_budget(cx, -1);
            if (status_get == 0) {
                EXPECT_EQ(got.count, 4);
                utplf(cx, l, &got);
                break;
            }
            EXPECT_EQ(got.count, 0);
            EXPECT_EQ(got.names, nullptr);
        }
        utpld(cx, l);
    }
    EXPECT_TRUE(made_whole);
    // Every round's values point to the inner list, so it can go only after the sweep.
    utpld(cx, inner);
    for (ut_quark q : names)
        utqkd(cx, q);
    EXPECT_EQ(manager(cx)->use_count, base_users);
    EXPECT_EQ(utqksh(cx), 0);
}

TEST_F(OutOfMemoryTest, KeyBindingTablesBuildAllOrNothing)
{
    // A alone begins two sequences and completes neither, while C is a binding by itself and also
    // the end of A, C. The lookups below rely on this.
    ut_key a{{'A', 0, 0, 0}}, b{{'B', 0, 0, 0}}, c{{'C', 0, 0, 0}};
    ut_key ab[] = {a, b}, ac[] = {a, c}, cc[] = {c};
    ut_binding bindings[] = {
        {UTBN_KEYS | UTBN_DESCRIPTION, ab, 2, {const_cast<char *>("ab"), -1, 1}, 0},
        {UTBN_KEYS | UTBN_ACTION, ac, 2, {}, 7},
        {UTBN_KEYS | UTBN_DESCRIPTION, cc, 1, {const_cast<char *>("c"), -1, 1}, 0},
    };
    ut_binding *pointers[] = {&bindings[0], &bindings[1], &bindings[2]};
    ut_binding_desc d{UTBN_BINDINGS, pointers, 3};
    // Budgets too small for the table are passed over, with the leak checker watching for
    // leftovers. The first that suffices runs the remaining checks once and returns, so the line
    // after the loop is reached only if none did.
    for (int64_t budget = 0; budget < 20; ++budget) {
        set_budget(cx, budget);
        ut_binding_table *t = utbntc(cx, &d);
        set_budget(cx, -1);
        if (!t)
            continue;
        for (int64_t get_budget = 0; get_budget < 20; ++get_budget) {
            ut_binding_desc got{UTBN_BINDINGS, nullptr, 0};
            set_budget(cx, get_budget);
            int status = utbntg(cx, t, &got);
            set_budget(cx, -1);
            if (status == 0) {
                EXPECT_EQ(got.count, 3);
                utbntf(cx, &got);
                break;
            }
            EXPECT_TRUE(status == UTBN_OUT_OF_MEMORY || status == 2);
            EXPECT_EQ(got.count, 0);
            EXPECT_EQ(got.bindings, nullptr);
        }
        // A rebuild that runs out of memory keeps the table as it was.
        set_budget(cx, 2);
        EXPECT_EQ(utbnts(cx, t, &d), UTBN_OUT_OF_MEMORY);
        set_budget(cx, -1);
        ut_binding_state *s = utbnsc(cx, t);
        int32_t action = 0;
        // The order matters: after A, the key C completes A, C and yields action 7. Pressed first,
        // C would match its own binding, which has a description and no action.
        EXPECT_EQ(utbnsap(cx, s, &a, &action), UTBN_PARTIAL);
        EXPECT_EQ(utbnsap(cx, s, &c, &action), UTBN_COMPLETE);
        EXPECT_EQ(action, 7);
        utbnsd(cx, s);
        utbntd(cx, t);
        return;
    }
    FAIL() << "the table was never made";
}
