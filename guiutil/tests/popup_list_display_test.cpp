// The pop-up list on a private X server, driven by xdotool: a press dragged onto an entry and
// released chooses it; the pop-up window is as wide as its widest text plus 20, at least 50
// (xwininfo).
#include "popup_program.h"
#include "settle_loop.h"

namespace {

std::string window_width(const std::string &id)
{
    return run_command("xwininfo -id " + id + " | sed -n 's/^ *Width: *//p' | tr -d '\\n'");
}

TEST(PopupListOnADisplay, PressDragReleaseChoosesAndTheWindowIsAsWideAsItsTexts)
{
    ASSERT_EQ(test_display().error, "");
    popup_program p("popupdisplay");
    ASSERT_NE(p.owner, nullptr);
    ASSERT_EQ(uiwnsh(p.ctx, p.window), 0);
    const std::string owner_id =
        run_command("timeout 10 xdotool search --sync --name '^popupdisplay$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(owner_id.empty());
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    const std::string before = run_command("xdotool search --onlyvisible --name '' 2>/dev/null | sort");

    // the press opens the list where it was; the drag goes two rows down, the release chooses
    const std::string w = " --window " + owner_id + " ";
    run_command("xdotool mousemove" + w + "40 40 mousedown 1");
    ASSERT_TRUE(p.until([&] { return p.chosen.empty(); }));
    ucpm_list l = p.list({"a long entry that is wide", "-", "second entry", "third"});
    ASSERT_EQ(ucpmru(p.ctx, &l, 40, 40, p.owner), 0);
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    // the pop-up window: the visible window that was not there before
    const std::string after = run_command("xdotool search --onlyvisible --name '' 2>/dev/null | sort");
    std::string popup;
    for (size_t at = 0; at < after.size();) {
        const size_t end = after.find('\n', at);
        const std::string id = after.substr(at, end - at);
        if (!id.empty() && before.find(id) == std::string::npos && id != owner_id)
            popup = id;
        at = end == std::string::npos ? after.size() : end + 1;
    }
    ASSERT_FALSE(popup.empty());
    ui_view_attrs f{};
    f.mask = 0x20000;
    uivwg(p.ctx, p.owner, &f);
    const int32_t text = uitxma(p.ctx, "a long entry that is wide", 25, static_cast<ui_font *>(f.font), 0, 1);
    ASSERT_GT(text, 30);
    EXPECT_EQ(window_width(popup), std::to_string(text + 20));
    ui_extent extent{};
    uitxme(p.ctx, "Xy", 2, static_cast<ui_font *>(f.font), 0, 1, -1, &extent);
    const int row = extent.height * 125 / 100;
    run_command("xdotool mousemove" + w + "40 " + std::to_string(40 + row) + " mousemove" + w + "40 " +
                std::to_string(40 + 2 * row) + " mouseup 1");
    ASSERT_TRUE(p.until([&] { return !p.chosen.empty(); }));
    EXPECT_EQ(p.chosen, (std::vector<uintptr_t>{102}));

    // short entries make a list 50 wide
    p.chosen.clear();
    run_command("xdotool mousemove" + w + "60 60");
    ucpm_list s = p.list({"ab", "cd"});
    ASSERT_EQ(ucpmru(p.ctx, &s, 60, 60, p.owner), 0);
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    const std::string shown = run_command("xdotool search --onlyvisible --name '' 2>/dev/null | sort");
    std::string small;
    for (size_t at = 0; at < shown.size();) {
        const size_t end = shown.find('\n', at);
        const std::string id = shown.substr(at, end - at);
        if (!id.empty() && before.find(id) == std::string::npos && id != owner_id)
            small = id;
        at = end == std::string::npos ? shown.size() : end + 1;
    }
    ASSERT_FALSE(small.empty());
    EXPECT_EQ(window_width(small), "50");
    // Escape closes it without a report
    ui_view *list = p.list_view(60, 60);
    ASSERT_NE(list, nullptr);
    p.send(list, UIEV_KEY, 0, K_ESC);
    EXPECT_TRUE(p.until([&] {
        return run_command("xdotool search --onlyvisible --name '' 2>/dev/null | grep -c '^" + small + "$'") == "0\n";
    }));
    p.pump();
    EXPECT_TRUE(p.chosen.empty());
}

// A press and a release at the press point leave the list open; a click on an entry then
// chooses it, as a person clicks a menu open and then picks from it.
TEST(PopupListOnADisplay, AClickOpenListIsChosenFromByASecondClick)
{
    ASSERT_EQ(test_display().error, "");
    popup_program p("popupclick");
    ASSERT_NE(p.owner, nullptr);
    ASSERT_EQ(uiwnsh(p.ctx, p.window), 0);
    const std::string owner_id =
        run_command("timeout 10 xdotool search --sync --name '^popupclick$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(owner_id.empty());
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    const std::string w = " --window " + owner_id + " ";
    run_command("xdotool mousemove" + w + "40 40 mousedown 1");
    p.pump();
    ucpm_list l = p.list({"first entry", "second entry", "third entry"});
    ASSERT_EQ(ucpmru(p.ctx, &l, 40, 40, p.owner), 0);
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    run_command("xdotool mouseup 1");
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    EXPECT_TRUE(p.chosen.empty()) << "the release at the press point keeps the list open";
    ASSERT_NE(p.list_view(40, 40), nullptr) << "the list is still shown";
    ui_view_attrs f{};
    f.mask = 0x20000;
    uivwg(p.ctx, p.owner, &f);
    ui_extent extent{};
    uitxme(p.ctx, "Xy", 2, static_cast<ui_font *>(f.font), 0, 1, -1, &extent);
    const int row = extent.height * 125 / 100;
    run_command("xdotool mousemove" + w + "40 " + std::to_string(40 + 2 * row) + " click 1");
    ASSERT_TRUE(p.until([&] { return !p.chosen.empty(); }));
    EXPECT_EQ(p.chosen, (std::vector<uintptr_t>{102}));
}

}  // namespace
