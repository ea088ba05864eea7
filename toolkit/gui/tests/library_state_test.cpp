// The library record: class registration, dynamic class entries, window properties, the
// named-cursor cache and the atoms that live as long as an application uses the library.
#include "toolkit_fixture.h"

#include <cstring>

namespace {

// A window procedure that does nothing: the tests only compare its address with the base procedure
// reported back.
intptr_t plain_proc(win_window *, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

// A derived class needs its base registered first, since the base's procedure is what the call
// hands back. A base that does not exist answers 2.
TEST_F(Toolkit, RegisteringAnExistingClassOnlyReportsTheBaseProcedure)
{
    win_register_class("test_base", plain_proc);
    ui_dyn_class entry{};
    ui_win_proc base = nullptr;
    ASSERT_EQ(uizdlRegisterClass("test_base", "test_derived", &entry, plain_proc, &base), 0);
    EXPECT_EQ(base, plain_proc);
    EXPECT_EQ(entry.registered, 1);
    EXPECT_STREQ(entry.name, "test_derived");
    ui_dyn_class again{};
    // Cleared so that the second call has to report the procedure itself, even though the class
    // already exists.
    base = nullptr;
    ASSERT_EQ(uizdlRegisterClass("test_base", "test_derived", &again, plain_proc, &base), 0);
    EXPECT_EQ(base, plain_proc);
    EXPECT_EQ(again.registered, 1);
    EXPECT_STREQ(again.name, "") << "an existing class is only marked";
    ui_dyn_class missing{};
    EXPECT_EQ(uizdlRegisterClass("no_base", "test_other", &missing, plain_proc, &base), 2);
}

// A lookup gives the entry with that name or else a free one, and it is the caller who claims a
// free entry by writing the name into it.
TEST_F(Toolkit, DynamicClassEntriesAreReusedBeforeTheTableGrows)
{
    ui_dyn_class *first = uizdlGetDynClass(context, "one");
    ASSERT_NE(first, nullptr);
    std::strcpy(first->name, "one");
    EXPECT_EQ(uizdlGetDynClass(context, "one"), first);
    ui_dyn_class *second = uizdlGetDynClass(context, "two");
    std::strcpy(second->name, "two");
    // Asked for again by name, so the test does not lean on a pointer taken before another entry
    // was added.
    first = uizdlGetDynClass(context, "one");
    first->name[0] = '\0';   // cleared
    // An entry with an empty name counts as free, so "three" gets the place "one" had.
    EXPECT_EQ(uizdlGetDynClass(context, "three"), first);
    EXPECT_EQ(uizdlGetDynClass(context, nullptr), nullptr);
}

TEST_F(Toolkit, CursorNamesResolveExactlyAndAreCached)
{
    struct { const char *name; win_cursor *cursor; } cases[] = {
        {"arrow", win_system_cursor(WIN_CURSOR_ARROW)},
        {"Arrow", nullptr},   // looked up as a resource, and there is none
        {"insertion", win_system_cursor(WIN_CURSOR_IBEAM)},
        {"busy", win_system_cursor(WIN_CURSOR_WAIT)},
        {"default", nullptr},
        {"<cursors>", nullptr},
    };
    for (auto c : cases) {
        ui_string name{const_cast<char *>(c.name), -1, 0};
        // A value that is no cursor, so a null result proves that the call stored null and did not
        // just leave the variable alone.
        win_cursor *cursor = reinterpret_cast<win_cursor *>(0x1);
        uizutCursorByName(context, &name, &cursor);
        EXPECT_EQ(cursor, c.cursor) << c.name;
    }
    // The cache's keys compare without regard to case, so once "arrow" is cached, "Arrow"
    // finds it there; a name that gives no cursor stays cached as none.
    struct { const char *name; win_cursor *cursor; } cached_cases[] = {
        {"<cursors>", nullptr}, {"<cursors>", nullptr}, {"arrow", win_system_cursor(WIN_CURSOR_ARROW)},
        {"Arrow", win_system_cursor(WIN_CURSOR_ARROW)}};
    for (auto c : cached_cases) {
        ui_string name{const_cast<char *>(c.name), -1, 0};
        win_cursor *cached = reinterpret_cast<win_cursor *>(0x1);
        uizutCachedCursor(context, &name, &cached);
        EXPECT_EQ(cached, c.cursor) << c.name;
    }
    ui_ws_attrs attrs{};
    // The bit 0x2 selects the cursor attribute; setting it changes the pointer at once.
    attrs.mask = 0x2;
    attrs.cursor = ui_string{const_cast<char *>("crosshair"), -1, 0};
    ASSERT_EQ(uiwss(context, &attrs), 0);
    EXPECT_EQ(win_get_cursor(), win_system_cursor(WIN_CURSOR_CROSS));
    uiwsbs(context, 1);
    EXPECT_EQ(win_get_cursor(), win_system_cursor(WIN_CURSOR_WAIT));
    // Busy is switched off again so that the wait cursor does not outlast the test.
    uiwsbs(context, 0);
}

// Runs without the fixture, whose running application would already hold the atoms. The order
// matters: the context comes first, then the application's start and shutdown, and the context is
// destroyed last.
TEST(LibraryState, AtomsLiveWhileAnApplicationDoes)
{
    win_use_manual_clock();
    ut_context *context = utcnc();
    ASSERT_EQ(ssuiapst(1, 0, 0), 0);
    // Without this check an atom left over from earlier would make the checks after the start pass
    // for the wrong reason.
    ASSERT_EQ(win_find_atom("uizutParam"), 0u);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    EXPECT_NE(win_find_atom("uizutParam"), 0u);
    EXPECT_NE(win_find_atom("uizutViewParam"), 0u);
    ASSERT_EQ(uiapsh(context), 0);
    EXPECT_EQ(win_find_atom("uizutParam"), 0u);
    EXPECT_EQ(utcnd(context), 0);
}

}  // namespace
