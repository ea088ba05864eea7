// Application start-up and shut-down: use counts against the context block, the instance
// table, the options the start-up removes, the allocator calls and the attribute records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "kolvane.h"
#include "ut_context.h"

namespace {

// Drives application start-up and shut-down against a fresh context block for each test. Most
// tests first write instance values with ssuiapst, because uiapst fails without them, and then
// inspect the context's slots or the answers of the query calls. The instance table is shared by
// the whole process, so TearDown ends any uses a test left open, drains the table and checks that
// it is empty before destroying the block.
class Application : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    void SetUp() override
    {
        context = utcnc();
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override
    {
        while (context->slot[UT_SLOT_APPLICATION])
            ASSERT_EQ(uiapsh(context), 0);
        // The instance table is the process's: a slot is emptied only when the last
        // application of its block ends, so the blocks a test wrote are started and ended
        // here, leaving the table empty for the tests that run after it in this process.
        while (uiapst(context, nullptr) == 0)
            ASSERT_EQ(uiapsh(context), 0);
        // An answer of 0 shows that no entry is left; StartWithoutInstanceValuesFails depends on
        // this, whatever ran before it.
        EXPECT_EQ(ssuiaphi(), 0u);
        // Works only after the loops above, since a block with a running application is refused
        // with 1.
        EXPECT_EQ(utcnd(context), 0);
    }
};

TEST_F(Application, StartWithoutInstanceValuesFails)
{
    // No ssuiapst call comes first, so there are no instance values to take up, and the failed
    // start must leave the slot empty.
    EXPECT_EQ(uiapst(context, nullptr), 1);
    EXPECT_EQ(context->slot[UT_SLOT_APPLICATION], nullptr);
}

TEST_F(Application, UsesAreCountedAndTheBlockCannotBeDestroyedMeanwhile)
{
    ASSERT_EQ(ssuiapst(7, 0, 1), 0);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    void *app = context->slot[UT_SLOT_APPLICATION];
    ASSERT_NE(app, nullptr);
    // The second start raises the use count to two, so the first shut-down below only lowers it
    // and the second one really ends the application.
    ASSERT_EQ(uiapst(context, nullptr), 0);
    EXPECT_EQ(context->slot[UT_SLOT_APPLICATION], app) << "a second start only counts";
    EXPECT_EQ(utcnd(context), 1) << "the block stays while the application runs";
    ASSERT_EQ(uiapsh(context), 0);
    EXPECT_EQ(context->slot[UT_SLOT_APPLICATION], app);
    EXPECT_NE(context->slot[UT_SLOT_MEMORY], nullptr) << "memory manager stays until the last use";
    ASSERT_EQ(uiapsh(context), 0);
    EXPECT_EQ(context->slot[UT_SLOT_APPLICATION], nullptr);
    EXPECT_EQ(context->slot[UT_SLOT_MEMORY], nullptr);
    EXPECT_EQ(context->slot[UT_SLOT_IMAGE], nullptr);
    EXPECT_EQ(uiapsh(context), 0) << "no application: nothing to do";
}

TEST_F(Application, InstanceTableHolds255Processes)
{
    // Writes first values 100 to 354, all different, so the answer at the end tells which entry
    // was read.
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(ssuiapst(uint32_t(100 + i), 0, 0), 0) << i;
    EXPECT_EQ(ssuiapst(1, 0, 0), 1) << "the 256th slot does not exist";
    // 100 rather than 354 shows that the oldest entry answers, not the latest. The 255 entries
    // stay behind for TearDown to drain.
    EXPECT_EQ(ssuiaphi(), 100u) << "the first valid block of the process answers";
}

TEST_F(Application, ShutDownIsRefusedWhileTheWindowSystemRunsAndChangesNothing)
{
    ASSERT_EQ(ssuiapst(7, 0, 1), 0);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    ASSERT_EQ(uiwsst(context, nullptr), 0);
    // The pointer itself is remembered, so a layer shut down and made again could be told from one
    // left untouched.
    void *image_layer = context->slot[UT_SLOT_IMAGE];
    ASSERT_NE(image_layer, nullptr);
    EXPECT_EQ(uiapsh(context), 9);
    EXPECT_NE(context->slot[UT_SLOT_APPLICATION], nullptr);
    EXPECT_EQ(context->slot[UT_SLOT_IMAGE], image_layer)
        << "a refused shut-down must not shut the image layer down";
    // The window system has to end first; the same uiapsh call that gave 9 then succeeds.
    ASSERT_EQ(uiwssh(context), 0);
    EXPECT_EQ(uiapsh(context), 0);
    EXPECT_EQ(context->slot[UT_SLOT_IMAGE], nullptr);
}

TEST_F(Application, StartUpRemovesTheToolkitsOwnOptionsOnly)
{
    ASSERT_EQ(ssuiapst(7, 0, 1), 0);
    // Two of the seven arguments are the toolkit's own. The others probe the match: a longer word
    // sharing the prefix and a different letter case must both survive, which leaves five in their
    // old order.
    const char *given[] = {"prog", "-uirules", "report=a.rdf", "-uinommext", "-uirulesx",
                           "-uinommext2", "-uiRules"};
    ui_application_attrs attrs{};
    attrs.mask = 0x2 | 0x4;
    attrs.argc = 7;
    attrs.argv = const_cast<char **>(given);
    // A length of -1 leaves the text to be measured up to its terminating zero; the value read
    // back carries the real length, 6.
    attrs.name = ui_string{const_cast<char *>("runner"), -1, 0};
    ASSERT_EQ(uiapst(context, &attrs), 0);

    ui_application_attrs got{};
    got.mask = 0x2 | 0x4;
    ASSERT_EQ(uiapg(context, &got), 0);
    // Copied into strings of the test's own before uiapf releases the returned array.
    std::vector<std::string> kept(got.argv, got.argv + got.argc);
    EXPECT_EQ(kept, (std::vector<std::string>{"prog", "report=a.rdf", "-uirulesx", "-uinommext2",
                                              "-uiRules"}));
    EXPECT_STREQ(got.name.text, "runner");
    EXPECT_EQ(got.name.length, 6);
    uiapf(context, &got);
    EXPECT_EQ(got.argv, nullptr);
}

// Counts the calls that reach it. The functions are static so that they fit plain function
// pointers, and the user pointer leads them back to the counts.
struct counting_allocator {
    int allocations = 0, reallocations = 0, frees = 0;
    static void *alloc(void *user, size_t size)
    {
        ++static_cast<counting_allocator *>(user)->allocations;
        return ::operator new(size);
    }
    static void *realloc(void *user, void *, size_t size)
    {
        ++static_cast<counting_allocator *>(user)->reallocations;
        return ::operator new(size);
    }
    static void free(void *user, void *block)
    {
        ++static_cast<counting_allocator *>(user)->frees;
        ::operator delete(block);
    }
};

TEST_F(Application, AllocatorCallsPassToTheCurrentEntries)
{
    ASSERT_EQ(ssuiapst(7, 0, 1), 0);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    counting_allocator counter;
    ui_application_attrs attrs{};
    attrs.mask = 0x20;
    attrs.alloc_user = &counter;
    attrs.alloc = counting_allocator::alloc;
    attrs.realloc = counting_allocator::realloc;
    attrs.free = counting_allocator::free;
    // Installed after the start, so the counts begin at zero and the checks below see just the
    // calls made from here on.
    ASSERT_EQ(uiaps(context, &attrs), 0);

    EXPECT_EQ(uiapcal(context, 0), nullptr);
    EXPECT_EQ(counter.allocations, 0) << "size 0 never reaches the allocator";
    void *block = uiapcal(context, 16);
    EXPECT_EQ(counter.allocations, 1);
    // A size of 0 turns the call into a free: the result is null, the free count rises and the
    // reallocation entry is not used.
    EXPECT_EQ(uiapcrl(context, block, 0), nullptr);
    EXPECT_EQ(counter.frees, 1) << "reallocating to 0 frees";
    EXPECT_EQ(counter.reallocations, 0);
    uiapcfr(context, nullptr);
    // Still 1, so freeing null does not reach the allocator.
    EXPECT_EQ(counter.frees, 1);

    ui_application_attrs bad{};
    bad.mask = 0x2;
    // The same mask bit is accepted by uiapst in the options test; on a running application it
    // gives 4.
    EXPECT_EQ(uiaps(context, &bad), 4) << "the arguments are set only at creation";
}

// A UTF-8 character set on the NT platform starts the application in wide mode, with room
// for 255 wide characters; any other set does not. The buffer goes at shut-down (the leak
// checker watches).
TEST_F(Application, UnicodeCharacterSetsStartWideMode)
{
    // 31 is the counter-example that must stay out of wide mode. Each round writes its own
    // instance values, because the shut-down at its end empties the slot again.
    for (int32_t charset : {870, 871, 31}) {
        ASSERT_EQ(ssuiapst(7, 0, 1), 0);
        ui_application_attrs attrs{};
        attrs.mask = 0x40;
        attrs.charset = charset;
        ASSERT_EQ(uiapst(context, &attrs), 0);
        ui_application *app = gui::application(context);
        EXPECT_EQ(gui::wide_mode(app), charset != 31) << charset;
        EXPECT_EQ(app->wide_capacity, charset != 31 ? 255 : 0) << charset;
        ASSERT_EQ(uiapsh(context), 0);
    }
}

TEST_F(Application, QueriesAndFlags)
{
    int16_t major = 0, minor = 0;
    uiapqv(&major, nullptr, &minor, nullptr, nullptr, nullptr);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 7);
    // Every result pointer is optional; this call passes if it returns at all.
    uiapqv(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(uiapqp(), 3);

    // The second and third values differ, so reading one in place of the other would show in the
    // two queries below.
    ASSERT_EQ(ssuiapst(7, 3, 5), 0);
    EXPECT_EQ(ssuiaphp(), 3u);
    EXPECT_EQ(ssuiapcs(), 5u);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    // Starts at a value the flag is not set to, so the check for 1 proves that the query wrote its
    // result.
    int flag = -1;
    EXPECT_EQ(ssuiapsf_SetFlag(context, 2, 1), 0);
    EXPECT_EQ(ssuiapgf_GetFlag(context, 2, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ssuiapgf_GetFlag(context, 3, &flag), 4117);

    ui_string name{};
    ASSERT_EQ(uiapqn(context, &name), 0);
    EXPECT_STREQ(name.text, "Quendal GUI toolkit");
    // The name's text belongs to the caller and is given back while the application still runs.
    uizutStringFreeClient(context, &name);
}

}  // namespace

namespace {

TEST_F(Application, FormatNamesAndIdsRoundTrip)
{
    ASSERT_EQ(ssuiapst(7, 0, 1), 0);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    std::string long_name(100, 'f');
    // Three ways to give a name: ended by a zero, empty, and with an explicit length.
    ui_string names[3] = {{const_cast<char *>("quendal_image"), -1, 0}, {nullptr, 0, 0},
                          {const_cast<char *>(long_name.c_str()), int32_t(long_name.size()), 0}};
    uint32_t ids[3] = {};
    ASSERT_EQ(uiatga(context, names, 3, ids), 0);
    EXPECT_NE(ids[0], 0u);
    EXPECT_EQ(ids[1], 0u) << "an empty name gives 0";
    // Leaves out the 0 that the empty name produced, so both identifiers looked up here are real.
    uint32_t known[2] = {ids[0], ids[2]};
    ui_string back[2] = {};
    ASSERT_EQ(uiatgs(context, known, 2, back), 0);
    EXPECT_STREQ(back[0].text, "quendal_image");
    EXPECT_EQ(std::string(back[1].text), long_name) << "the 64-character buffer grows";
    uizutStringFreeClient(context, &back[0]);
    uizutStringFreeClient(context, &back[1]);
    // The known identifier comes first, so one name has already been made when the second lookup
    // fails.
    uint32_t unknown[2] = {ids[0], 0x1234};
    ui_string partial[2] = {};
    EXPECT_EQ(uiatgs(context, unknown, 2, partial), 1);
    EXPECT_EQ(partial[0].text, nullptr) << "names made before the failure are freed";
}

}  // namespace
