// The status window run modally over the headless window system: the parts a record asks
// for, the percentage text, the idle callback doing the work, and Enter pressing Cancel.
#include "control_fixture.h"
#include "win.h"
#include "win_region.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Creates status windows from attribute records, runs some of them, and reads back what they hold.
// ucswru() keeps control until the run ends, so the tests act from inside the idle callback and
// pass their state through user_data. That state lives on the test's stack and outlasts the run,
// and the results are checked after ucswru() returns. label_text() and parts() each query one
// attribute of the window.
class StatusWindow : public ControlFixture {
protected:
    // The bit serves both as the query mask and as the choice of field: 0x2000 reads the first
    // message, other values the second. The text is copied into a std::string before ucswf()
    // releases the record, and a null text gives an empty string.
    std::string label_text(ucsw_window *w, uint32_t bit)
    {
        ucsw_attrs got{};
        got.mask = bit;
        EXPECT_EQ(ucswg(ctx, w, &got), 0);
        const ui_string &s = bit == 0x2000 ? got.first_message : got.second_message;
        std::string out(s.text ? s.text : "", size_t(s.text ? s.length : 0));
        ucswf(ctx, &got);
        return out;
    }
    uint16_t parts(ucsw_window *w)
    {
        ucsw_attrs got{};
        got.mask = 0x1;
        EXPECT_EQ(ucswg(ctx, w, &got), 0);
        return got.parts;
    }
};

struct run_state {
    int idle_calls = 0;
    int cancelled = 0;
    bool press_enter = false;
    bool nested_returned = false;
};

TEST_F(StatusWindow, PartsFollowWhatTheRecordGives)
{
    ucsw_attrs a{};
    a.mask = 0x2000 | 0x80;
    a.first_message = text("Copying");
    // Above the range on purpose: it reads back as 100.
    a.percent = 150;
    ucsw_window *w = ucswc(ctx, &a);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(parts(w), 0x9);
    EXPECT_EQ(label_text(w, 0x2000), "Copying");
    ucsw_attrs got{};
    got.mask = 0x80;
    ASSERT_EQ(ucswg(ctx, w, &got), 0);
    EXPECT_EQ(got.percent, 100);
    ucswd(ctx, w);

    // Without a record the window still gets a default set of parts.
    ucsw_window *plain = ucswc(ctx, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(parts(plain), 0x6);
    ucswd(ctx, plain);
}

TEST_F(StatusWindow, TheIdleCallbackWorksUntilItEndsTheRun)
{
    run_state state;
    ucsw_attrs a{};
    a.mask = 0x80 | 0x400 | 0x1000;
    a.user_data = &state;
    // The lambda captures nothing so that it can serve as a plain callback; the counters arrive
    // through the user pointer.
    a.idle = [](ut_context *c, ucsw_window *w, void *user) {
        auto *s = static_cast<run_state *>(user);
        ++s->idle_calls;
        ucswru(c, w);   // already running: returns at once
        s->nested_returned = true;
        ucsw_attrs p{};
        p.mask = 0x80;
        // Call n sets n * 10 percent, so ending the run at the fifth call leaves 50.
        p.percent = uint16_t(s->idle_calls * 10);
        ucsws(c, w, &p);
        if (s->idle_calls == 5)
            ucswhi(c, w);
    };
    ucsw_window *w = ucswc(ctx, &a);
    ASSERT_NE(w, nullptr);
    ucswru(ctx, w);
    EXPECT_EQ(state.idle_calls, 5);
    EXPECT_TRUE(state.nested_returned);
    ucsw_attrs got{};
    got.mask = 0x80;
    ASSERT_EQ(ucswg(ctx, w, &got), 0);
    EXPECT_EQ(got.percent, 50);
    ucswd(ctx, w);
}

TEST_F(StatusWindow, EnterPressesCancel)
{
    run_state state;
    ucsw_attrs a{};
    a.mask = 0x200 | 0x400 | 0x800 | 0x1000;
    a.button_label = text("Cancel");
    a.user_data = &state;
    // Counts the press and does not hide the window itself, so the end of the run has to come from
    // the cancel button's own handling.
    a.cancel = [](ut_context *, ucsw_window *, void *user) { ++static_cast<run_state *>(user)->cancelled; };
    a.idle = [](ut_context *c, ucsw_window *w, void *user) {
        auto *s = static_cast<run_state *>(user);
        // The counter equals 2 once, so Enter is pressed a single time.
        if (++s->idle_calls == 2) {
            win_key_input(WIN_KEYDOWN, 0x0D, '\r');
            win_key_input(WIN_KEYUP, 0x0D, 0);
        }
        // Ends the run if Enter had no effect, so the test fails instead of hanging. The check for
        // fewer than 50 calls tells the two endings apart.
        if (s->idle_calls > 50)
            ucswhi(c, w);
    };
    ucsw_window *w = ucswc(ctx, &a);
    ASSERT_NE(w, nullptr);
    ucswru(ctx, w);
    EXPECT_EQ(state.cancelled, 1);
    EXPECT_LT(state.idle_calls, 50);
    ucswd(ctx, w);
}

}  // namespace

namespace {

// What a window and the windows inside it still have to paint, as rectangles
// "left,top,right,bottom", with the window each belongs to.
struct damage {
    win_window *window;
    std::string rect;
};

// Adds the window's own rectangles first and then descends into its children. A window with
// nothing left to paint adds no entry, but its children are still visited.
void collect_damage(win_window *window, std::vector<damage> &out)
{
    // Starts empty and receives the update region; it is deleted before the recursion, so one
    // region exists at a time.
    win_region *r = win_region_create(0, 0, 0, 0);
    if (win_get_update_region(window, r) != WIN_NULLREGION)
        for (int i = 0; i < win_region_rect_count(r); ++i) {
            int l, t, rt, b;
            win_region_rect(r, i, &l, &t, &rt, &b);
            out.push_back({window, std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(rt) + "," +
                                       std::to_string(b)});
        }
    win_region_delete(r);
    for (win_window *c = win_first_child(window); c; c = win_next_sibling(c))
        collect_damage(c, out);
}

// Three snapshots of the damage: before the change, after it, and after setting the same percent
// again.
struct progress_probe {
    int idle_calls = 0;
    win_window *frame = nullptr;
    std::vector<damage> painted, changed, unchanged;
};

}  // namespace

// A change of percent while running marks only the bar's inside of the content damaged; the
// percentage label repaints itself, and the same percent again marks nothing.
TEST_F(StatusWindow, ARunningChangeOfPercentRepaintsOnlyTheBarsInside)
{
    progress_probe probe;
    ucsw_attrs a{};
    a.mask = 0x80 | 0x400 | 0x1000 | 0x2000;
    a.first_message = text("Copying");
    a.percent = 30;
    a.user_data = &probe;
    a.idle = [](ut_context *c, ucsw_window *w, void *user) {
        auto *s = static_cast<progress_probe *>(user);
        // The first four calls return at once, giving the windows time to paint before the first
        // snapshot.
        if (++s->idle_calls < 5)
            return;
        s->frame = win_get_active();
        collect_damage(s->frame, s->painted);
        ucsw_attrs p{};
        p.mask = 0x80;
        p.percent = 37;
        ucsws(c, w, &p);
        collect_damage(s->frame, s->changed);
        // Clears the damage just recorded, so that the next snapshot shows what the repeated
        // percent adds.
        for (const damage &d : s->changed)
            win_validate(d.window);
        ucsws(c, w, &p);
        collect_damage(s->frame, s->unchanged);
        ucswhi(c, w);
    };
    ucsw_window *w = ucswc(ctx, &a);
    ASSERT_NE(w, nullptr);
    ucswru(ctx, w);
    ASSERT_NE(probe.frame, nullptr);

    ui_font_metrics m{};
    m.mask = 0x40 | 0x80 | 0x100;
    // The bar's height is derived from the default font: a line spacing of 16 would give 24 - 8 =
    // 16 pixels inside the border.
    ASSERT_EQ(uifngm(ctx, uisfgs(ctx, nullptr, 0), &m), 0);
    // The toolkit's drawn views bevel their borders, so the bar's border is four pixels wide.
    const int inside_height = 3 * m.line_spacing / 2 - 2 * 4;
    // Painted by now: what is left is only a hidden child's, which stays so.
    std::vector<damage> content, label;
    // Rectangles that were already there before the change are left out. The others are sorted by
    // window: a direct child of the frame counts as content, anything deeper as the label.
    for (const damage &d : probe.changed) {
        bool known = false;
        for (const damage &before : probe.painted)
            known = known || (before.window == d.window && before.rect == d.rect);
        if (known)
            continue;
        (win_parent(d.window) == probe.frame ? content : label).push_back(d);
    }
    ASSERT_EQ(content.size(), 1u);
    int l, t, r, b;
    // All four numbers must be read before any of them is used.
    ASSERT_EQ(std::sscanf(content[0].rect.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b), 4);
    EXPECT_EQ(b - t, inside_height);
    EXPECT_GT(l, 0);
    int x = 0, y = 0, width = 0, height = 0;
    win_get_rect(content[0].window, &x, &y, &width, &height);
    // With left and top above 0 and right short of the window's width, a repaint of the whole
    // content would not pass.
    EXPECT_LT(r, width);
    EXPECT_GT(t, 0);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(win_parent(label[0].window), content[0].window);
    EXPECT_EQ(probe.unchanged.size(), probe.painted.size());
    ucsw_attrs got{};
    got.mask = 0x80;
    ASSERT_EQ(ucswg(ctx, w, &got), 0);
    EXPECT_EQ(got.percent, 37);
    ucswd(ctx, w);
}
