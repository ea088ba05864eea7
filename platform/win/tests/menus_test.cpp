// Menus of the window-system stand-in: entries placed and taken off, pull-downs owned by their
// entries, check marks found through pull-downs, bars on top-level windows, and a chosen
// command reaching its window as WIN_COMMAND only while it and its pull-downs are enabled.
#include "win.h"
#include "win_menu.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Walks the positions from 0 until win_menu_entry answers zero, so no count is needed. The
// separator flag is looked at before the text, because a separator is inserted with a null text
// that must not reach std::string.
std::string texts(const win_menu *menu)
{
    std::string out;
    const char *text = nullptr;
    uint32_t flags = 0;
    for (int i = 0; win_menu_entry(menu, i, &flags, nullptr, nullptr, &text); ++i)
        out += std::string(i ? "|" : "") + ((flags & WIN_MF_SEPARATOR) ? "-" : text);
    return out;
}

TEST(Menus, EntriesArePlacedTakenOffAndTheirPullDownsOwned)
{
    // Live menus are counted against this baseline, so menus left by other code in the same
    // process do not upset the checks.
    size_t before = win_menu_live();
    win_menu *bar = win_menu_create();
    win_menu *file = win_menu_create();
    ASSERT_EQ(win_menu_insert(file, -1, 0, 10, nullptr, "&Open"), 0);
    ASSERT_EQ(win_menu_insert(file, -1, WIN_MF_SEPARATOR, 0, nullptr, nullptr), 0);
    // Position -1 appends and 0 puts in front: after "&Open" and the separator, "&New" at 0 gives
    // "&New|&Open|-".
    ASSERT_EQ(win_menu_insert(file, 0, 0, 11, nullptr, "&New"), 0);
    ASSERT_EQ(win_menu_insert(bar, -1, WIN_MF_POPUP, 0, file, "&File"), 0);
    EXPECT_EQ(win_menu_insert(bar, -1, WIN_MF_POPUP, 0, nullptr, "x"), 1) << "a pull-down needs a menu";
    EXPECT_EQ(texts(file), "&New|&Open|-");
    EXPECT_EQ(win_menu_count(bar), 1);
    // The menu has three entries, so position 7 names none and the call answers 1.
    EXPECT_EQ(win_menu_remove(file, 7), 1);
    // Removing takes off only the entry: bar and file both stay alive, hence before + 2, and file
    // can be hung on the bar again below.
    ASSERT_EQ(win_menu_remove(bar, 0), 0);
    EXPECT_EQ(win_menu_live(), before + 2) << "a removed pull-down survives";
    ASSERT_EQ(win_menu_insert(bar, -1, WIN_MF_POPUP, 0, file, "&File"), 0);
    // Deleting destroys the pull-down too, so file must not be used from here on; only bar is left
    // over the baseline.
    ASSERT_EQ(win_menu_delete(bar, 0), 0);
    EXPECT_EQ(win_menu_live(), before + 1) << "a deleted one goes with its entry";
    win_menu *again = win_menu_create();
    win_menu_insert(bar, -1, WIN_MF_POPUP, 0, again, "&Edit");
    ASSERT_EQ(win_menu_destroy(bar), 0);
    EXPECT_EQ(win_menu_live(), before);
}

TEST(Menus, ChecksAreFoundThroughPullDowns)
{
    win_menu *bar = win_menu_create();
    win_menu *view = win_menu_create();
    win_menu_insert(view, -1, 0, 21, nullptr, "Ruler");
    win_menu_insert(bar, -1, 0, 20, nullptr, "Now");
    win_menu_insert(bar, -1, WIN_MF_POPUP, 0, view, "&View");
    // The check is asked of the bar by command id, though 21 sits in the pull-down; the flag is
    // then read from view itself. Id 99 is in neither menu, which gives 1.
    ASSERT_EQ(win_menu_check(bar, 21, 1), 0);
    uint32_t flags = 0;
    ASSERT_TRUE(win_menu_entry(view, 0, &flags, nullptr, nullptr, nullptr));
    EXPECT_TRUE(flags & WIN_MF_CHECKED);
    EXPECT_EQ(win_menu_check(bar, 99, 1), 1);
    win_menu_destroy(bar);
}

// Answers 0 to everything and keeps nothing: the menu tests read commands from the queue with
// win_peek.
intptr_t recording_proc(win_window *, uint32_t, uintptr_t, intptr_t) { return 0; }

TEST(Menus, AChosenCommandReachesItsWindowOnlyWhileEnabled)
{
    win_register_class("menu-test", recording_proc);
    win_window *top = win_create("menu-test", "", 0, 0, 0, 50, 50, nullptr);
    win_window *child = win_create("menu-test", "", WIN_STYLE_CHILD, 0, 0, 5, 5, top);
    win_menu *bar = win_menu_create();
    win_menu *edit = win_menu_create();
    win_menu_insert(edit, -1, 0, 31, nullptr, "Cu&t");
    win_menu_insert(edit, -1, WIN_MF_GRAYED, 32, nullptr, "&Copy");
    win_menu_insert(bar, -1, WIN_MF_POPUP, 0, edit, "&Edit");
    win_menu_insert(bar, -1, 0, 33, nullptr, "&Go");
    EXPECT_EQ(win_set_menu(child, bar, nullptr), 1) << "child windows have no bar";
    // Starts as bar rather than null, so that the null found afterwards must have been written by
    // win_set_menu.
    win_menu *old = bar;
    ASSERT_EQ(win_set_menu(top, bar, &old), 0);
    EXPECT_EQ(old, nullptr);
    EXPECT_EQ(win_get_menu(top), bar);

    // In order: enabled in the pull-down, greyed in the pull-down, enabled on the bar itself, and
    // an id no entry has.
    struct { uint32_t id; int posted; } cases[] = {{31, 1}, {32, 0}, {33, 1}, {34, 0}};
    for (const auto &c : cases) {
        win_msg drain;
        // Empties the queue first, so that a command found below can only come from this case's
        // choice.
        while (win_peek(&drain, 0, 0, 1)) {
        }
        EXPECT_EQ(win_menu_choose(top, c.id), c.posted) << c.id;
        win_msg msg{};
        EXPECT_EQ(win_peek(&msg, WIN_COMMAND, WIN_COMMAND, 1), c.posted) << c.id;
        if (c.posted) {
            EXPECT_EQ(msg.window, top);
            EXPECT_EQ(msg.wparam, c.id);
            EXPECT_EQ(msg.lparam, 0);
        }
    }
    // Greys the "&Edit" entry only; command 31 inside it stays enabled itself, yet can no longer
    // be chosen.
    win_menu_enable(bar, 0, 0);
    EXPECT_EQ(win_menu_choose(top, 31), 0) << "a greyed pull-down hides its commands";
    // Neither setting the menu nor greying an entry has counted as drawing the bar; only the
    // explicit call below raises the count to 1.
    EXPECT_EQ(win_menu_bar_draws(top), 0);
    EXPECT_EQ(win_draw_menu_bar(top), 1);
    EXPECT_EQ(win_menu_bar_draws(top), 1);
    // The bar comes off before the window is destroyed, and the test, holding it again through
    // old, destroys it.
    win_set_menu(top, nullptr, &old);
    EXPECT_EQ(old, bar);
    win_menu_destroy(bar);
    win_destroy(top);
}

}  // namespace

// A window's system menu is made once and goes with the window; a child window's also steps
// to the next window.
TEST(Menus, TheSystemMenuIsTheWindowsAndAChildsStepsToTheNext)
{
    win_use_headless();
    win_register_class("menu-test", recording_proc);
    const size_t live = win_menu_live();
    win_window *top = win_create("menu-test", "", 0, 0, 0, 100, 100, nullptr);
    win_window *child = win_create("menu-test", "", WIN_STYLE_CHILD, 0, 0, 50, 50, top);
    win_menu *menu = win_get_system_menu(top);
    EXPECT_EQ(win_get_system_menu(top), menu);
    ASSERT_EQ(win_menu_count(menu), 7);
    uint32_t id = 0, flags = 0;
    win_menu_entry(menu, 6, nullptr, &id, nullptr, nullptr);
    EXPECT_EQ(id, uint32_t(WIN_SC_CLOSE));
    win_menu *child_menu = win_get_system_menu(child);
    // The seven entries of a top-level window's menu, then a separator at 7 and the next-window
    // command at 8.
    ASSERT_EQ(win_menu_count(child_menu), 9);
    win_menu_entry(child_menu, 7, &flags, nullptr, nullptr, nullptr);
    EXPECT_TRUE(flags & WIN_MF_SEPARATOR);
    win_menu_entry(child_menu, 8, nullptr, &id, nullptr, nullptr);
    EXPECT_EQ(id, uint32_t(WIN_SC_NEXTWINDOW));
    // Three calls for two windows made two menus: the repeated call for top added none.
    EXPECT_EQ(win_menu_live(), live + 2);
    // The child is not destroyed separately: destroying top takes it along, and both system menus
    // with it.
    win_destroy(top);
    EXPECT_EQ(win_menu_live(), live);
    EXPECT_EQ(win_get_system_menu(top), nullptr);
}
