// The outliner as a window's content on a private X server: in every kind the screen shows
// exactly what the window's raster holds for a tree of 10,000 nodes (ImageMagick's import and
// compare), and the split handle dragged by xdotool splits the pane where it is released; the
// bar dragged back past the last pane joins them again.
#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dostrim.h"
#include "kolvane_controls.h"
#include "outliner_internal.h"
#include "pointer_drag.h"
#include "run_command.h"
#include "settle_loop.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

namespace {

// Runs for each node as it is created and gives it two items: a kind 3 item and a text item. The
// argument is the label pointer handed to vusknc, and the item keeps that pointer with length -1
// instead of a count, so the caller must keep a terminated string in place as long as the node
// lives. The tests rely on the text being items[1].
int init_node(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t, vusk_node_attrs *attrs)
{
    attrs->mask |= 0x10;
    attrs->item_count = 2;
    attrs->items[0] = vusk_item{};
    attrs->items[0].kind = 3;
    attrs->items[0].flags = 0x1;
    attrs->items[1] = vusk_item{};
    attrs->items[1].kind = 1;
    attrs->items[1].flags = 0x1 | 0x80;
    attrs->items[1].text = ui_string{static_cast<char *>(argument), -1, 0};
    return 0;
}

struct outliner_program {
    ut_context *ctx = utcnc();
    ui_window *window = nullptr;
    ui_view *view = nullptr;
    vusk_class *cls = nullptr;
    // Owns the characters the nodes' text items point into, so an entry must not be moved or
    // changed while the view exists.
    std::vector<std::string> labels;

    outliner_program()
    {
        ssuiapst(0x400000, 0, 1);
        uiapst(ctx, nullptr);
        uiwsst(ctx, nullptr);
        window = uiwnzCreateDialog(ctx, "outlinerdialog", 400, 300);
        ui_view_attrs base{};
        base.mask = 0x4 | 0x10;
        base.width = 400;
        base.height = 300;
        vusk_attrs attrs{};
        attrs.mask = 0x4000;
        attrs.splitmode = 1;
        if (window)
            view = vuskc(ctx, uiwngc(ctx, window), &base, &attrs);
        // A constructor cannot report a fatal test failure, so it stops here with view null and
        // each test checks view before going on.
        if (!view)
            return;
        uivwmp(ctx, view);
        vusk_class_attrs c{};
        c.mask = 0x1 | 0x10;
        c.name = "display";
        c.init = init_node;
        cls = vuskcc(ctx, view, &c);
        // Room for every label up front. A short std::string keeps its characters inside itself,
        // so a reallocation would move them and leave the existing nodes with dangling pointers.
        labels.reserve(10001);
        // 100 parents of 99 children each, all open: 10,000 nodes with the root
        vuskuss(ctx, view, 0x2, 1);
        vusk_node *root = node("root", nullptr);
        vusk_attrs r{};
        r.mask = 0x10;
        r.root = root;
        vusks(ctx, view, &r);
        for (int i = 0; i < 100; ++i) {
            vusk_node *p = node("parent " + std::to_string(i), root);
            // The label count stops the tree at exactly 10,000: the root and the first 99 parents
            // with their children make 1 + 99 * 100 = 9,901, parent 99 makes 9,902, and it then
            // gets 98 children.
            for (int j = 0; j < 99 && labels.size() < 10000; ++j)
                node("child " + std::to_string(i) + "." + std::to_string(j), p);
        }
        vuskne(ctx, view, root, 1);
        // Pairs with the same call made with 1 before the first node was created; both must stay
        // around the whole build.
        vuskuss(ctx, view, 0x2, 0);
    }
    // Takes things down in the reverse of the constructor's order, pumping once after the window
    // is destroyed so that pending work runs while the toolkit is still up. The context goes last,
    // and its result is checked with EXPECT because a fatal assertion cannot be used in a
    // destructor.
    ~outliner_program()
    {
        if (window)
            uiwnd(ctx, window);
        pump();
        uiwssh(ctx);
        uiapsh(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }
    // Stores the label first and passes the stored copy's characters, since the parameter may be a
    // temporary that is gone after the call. A null parent makes a root, which the caller still
    // has to set on the view.
    vusk_node *node(const std::string &label, vusk_node *parent)
    {
        labels.push_back(label);
        return vusknc(ctx, view, cls, const_cast<char *>(labels.back().c_str()), parent, 1);
    }
    vusk_outliner *record() { return vusk::record_of(ctx, view); }
    void pump()
    {
        int quit = 0;
        uiwsrnb(ctx, &quit);
    }
    // Pumps until the condition holds or ten seconds pass. The condition is tested before the
    // first pump, and once more on return, so a change made by the last pump still counts. The
    // deadline is looked at only between rounds, so neither done nor pump may block.
    template <typename F> bool until(F done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

TEST(OutlinerOnADisplay, TheScreenShowsTheRasterInEveryKindAndDraggedHandlesSplitAndJoin)
{
    ASSERT_EQ(test_display().error, "");
    outliner_program p;
    ASSERT_NE(p.view, nullptr);
    ASSERT_EQ(p.labels.size(), 10000u);
    ASSERT_EQ(uiwnsh(p.ctx, p.window), 0);
    // With --sync xdotool waits for the window to appear, so timeout bounds the wait and a miss
    // gives an empty id. The anchors demand the whole title, and the newline is removed because
    // the id is spliced into later command lines.
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name '^outlinerdialog$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));

    TemporaryFolder folder("outlinershot");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(p.ctx, p.window));
    // a node deep in the tree selected and scrolled to, so the panes show the far content
    vusk_node *deep = vuskngn(p.ctx, p.view, vuskngn(p.ctx, p.view, vuskgr(p.ctx, p.view), 1), 1);
    ASSERT_NE(deep, nullptr);
    for (uint8_t kind = 1; kind <= 7; ++kind) {
        vusk_attrs k{};
        k.mask = 0x1;
        k.direction = kind;
        ASSERT_EQ(vusks(p.ctx, p.view, &k), 0);
        // Selected anew after each change of kind, so that every comparison is made with the deep
        // node in view.
        vuskns(p.ctx, p.view, deep, 1, 1);
        ASSERT_TRUE(settle_loop([&] { p.pump(); }));
        // Nothing is pumped between saving the raster and taking the screen shot, so no repaint
        // handled by this program can come between the two pictures.
        ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
        int status = 0;
        run_command("import -window " + id + " png:" + shot, &status);
        ASSERT_EQ(status, 0);
        // The AE metric is the number of differing pixels, which compare prints on stderr, hence
        // the redirection; "0" means the pictures are identical. The kind is cast because a
        // uint8_t would print as a character.
        EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0") << int(kind);
    }

    // the vertical handle along the left edge, dragged to x 200, splits the pane there
    vusk_outliner *o = p.record();
    ASSERT_EQ(o->pane_count, 1);
    run_command("xdotool mousemove --window " + id + " 2 150 mousedown 1 mousemove --window " + id +
                " 100 150 mousemove --window " + id + " 200 150 mouseup 1");
    ASSERT_TRUE(p.until([&] { return o->pane_count == 2; }));
    EXPECT_EQ(o->panes[0].x + o->panes[0].width, 200);
    // The bar takes the gap between the panes, 205 - 200 = 5 pixels.
    EXPECT_EQ(o->panes[1].x, 205);
    // the bar between them, dragged past the right edge, removes the second pane
    run_command("xdotool mousemove --window " + id + " 202 150 mousedown 1 mousemove --window " + id +
                " 300 150 mousemove --window " + id + " 420 150 mouseup 1");
    ASSERT_TRUE(p.until([&] { return o->pane_count == 1; }));
    EXPECT_EQ(o->panes[0].width, 400 - o->pane_left);
}

}  // namespace

namespace {

// Gives the text of the first selected node, or an empty string when nothing is selected, so a
// polling condition can compare it without a null check.
std::string selected_label(outliner_program &p)
{
    vusk_node *n = vuskgs(p.ctx, p.view, nullptr);
    return n ? n->items[1].text.text : "";
}

}  // namespace

TEST(OutlinerOnADisplay, KeysTypedOnTheScreenMoveTheSelectionAsSyntheticKeysDo)
{
    ASSERT_EQ(test_display().error, "");
    outliner_program p;
    ASSERT_NE(p.view, nullptr);
    ASSERT_EQ(uiwnsh(p.ctx, p.window), 0);
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name '^outlinerdialog$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    vusk_outliner *o = p.record();
    vusk_node *first = vuskngn(p.ctx, p.view, vuskgr(p.ctx, p.view), 0);
    ASSERT_NE(first, nullptr);
    vuskns(p.ctx, p.view, first, 1, 1);
    // Focus inside the program goes to the first pane's content; the X focus is set separately
    // below, and typed keys need both.
    uifst(p.ctx, o->panes[0].content);
    p.pump();
    // windowactivate needs a window manager's help and may fail on a bare server, so its errors
    // are dropped and the semicolon lets windowfocus run regardless. The key is sent in the same
    // xdotool run, after the focus has arrived.
    run_command("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool windowfocus --sync " + id +
                " key Down");
    // Each key is sent only after the previous one has shown its effect. All nodes are open, so
    // Down from parent 0 enters its children.
    ASSERT_TRUE(p.until([&] { return selected_label(p) == "child 0.0"; })) << selected_label(p);
    run_command("xdotool key Left");
    ASSERT_TRUE(p.until([&] { return selected_label(p) == "parent 0"; })) << selected_label(p);
    // One Left both selected the parent and closed it: the next Down passes over its 99 children
    // and lands on parent 1.
    EXPECT_EQ(vuskngs(p.ctx, p.view, first), 2);
    run_command("xdotool key Down");
    ASSERT_TRUE(p.until([&] { return selected_label(p) == "parent 1"; })) << selected_label(p);
}

namespace {

// Grows in step with g_drag_cursors, so the same index in both belongs to one notification.
std::vector<std::pair<int, uint32_t>> g_drag_heard;   // outliner (0 left, 1 right), code
std::vector<win_cursor *> g_drag_cursors;              // the cursor shown at each of them
win_window *g_drag_window = nullptr;
// A copy owned by the test, taken at the first drop only and destroyed after its pixels are read.
win_dc *g_over_raster = nullptr;                       // the window as the drop is heard

// Handler shared by both outliners; side is the user_data of the class, which tells them apart. It
// records the four drag codes and leaves other events untouched.
int drag_class(ut_context *, ui_view *, vusk_class *, vusk_event *e, intptr_t side)
{
    if (e->code == 0x8001 || e->code == 0x8002 || e->code == 0x8003 || e->code == 0x8004) {
        g_drag_heard.push_back({int(side), e->code});
        // the cursor the drag showed last, as each drag over and the drop are heard
        g_drag_cursors.push_back(win_get_cursor());
        // Only the right outliner accepts a drag over it; the left answers 0, which brings up the
        // refusing cursor checked later.
        if (e->code == 0x8002)
            e->answer = side == 1 ? 1 : 0;
        // the drop comes before the line it replaces is painted over
        if ((e->code == 0x8003 || e->code == 0x8004) && side == 1 && !g_over_raster && g_drag_window)
            g_over_raster = win_dc_copy(win_window_raster(g_drag_window));
        e->flags |= 0x1;
    }
    return 0;
}

}  // namespace

TEST(OutlinerOnADisplay, ANodeDraggedOntoAnotherOutlinersNodeIsDraggedOverAndDropped)
{
    ASSERT_EQ(test_display().error, "");
    g_drag_heard.clear();
    ut_context *ctx = utcnc();
    ssuiapst(0x400000, 0, 1);
    uiapst(ctx, nullptr);
    uiwsst(ctx, nullptr);
    ui_window *window = uiwnzCreateDialog(ctx, "outlinerdrag", 400, 300);
    ASSERT_NE(window, nullptr);
    std::vector<std::string> labels;
    // Eight labels are stored, four for each side, so the vector never reallocates under the
    // nodes' pointers.
    labels.reserve(20);
    ui_view *views[2] = {};
    for (int side = 0; side < 2; ++side) {
        ui_view_attrs base{};
        base.mask = 0x4 | 0x10;
        base.x = int16_t(side * 200);
        base.width = 200;
        base.height = 300;
        views[side] = vuskc(ctx, uiwngc(ctx, window), &base, nullptr);
        ASSERT_NE(views[side], nullptr);
        uivwmp(ctx, views[side]);
        vusk_class_attrs c{};
        c.mask = 0x1 | 0x8 | 0x10 | 0x20;
        c.name = "dragged";
        c.user_data = side;
        c.init = init_node;
        c.handler = drag_class;
        vusk_class *cls = vuskcc(ctx, views[side], &c);
        labels.push_back(side ? "right root" : "left root");
        vusk_node *root = vusknc(ctx, views[side], cls, const_cast<char *>(labels.back().c_str()), nullptr, 1);
        vusk_attrs r{};
        r.mask = 0x10;
        r.root = root;
        vusks(ctx, views[side], &r);
        for (int i = 0; i < 3; ++i) {
            labels.push_back((side ? "right " : "left ") + std::to_string(i));
            vusknc(ctx, views[side], cls, const_cast<char *>(labels.back().c_str()), root, 1);
        }
        vuskne(ctx, views[side], root, 1);
        vuskrf(ctx, views[side], 1);
    }
    ASSERT_EQ(uiwnsh(ctx, window), 0);
    g_drag_window = static_cast<win_window *>(ui0mgwh(ctx, window));
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name '^outlinerdrag$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    auto pump = [&] {
        int quit = 0;
        uiwsrnb(ctx, &quit);
    };
    ASSERT_TRUE(settle_loop(pump));
    // the second row of each outliner, in window coordinates
    auto row = [&](int side, int32_t *x, int32_t *y) {
        vusk_outliner *o = vusk::record_of(ctx, views[side]);
        // The last argument picks a relation, not a child index: the node reached with 0 has no
        // children, yet asking it with 3 gives the row after it.
        vusk_node *n = vuskngn(ctx, views[side], vuskngn(ctx, views[side], vuskgr(ctx, views[side]), 0), 3);
        const vusk_pane &p = o->panes[0];
        *x = side * 200 + o->pane_left + p.x + n->items[1].x + 4 + p.base_x + p.origin_x;
        *y = o->pane_top + p.y + n->items[1].y + n->items[1].height / 2 + p.base_y + p.origin_y;
    };
    int32_t lx = 0, ly = 0, rx = 0, ry = 0;
    row(0, &lx, &ly);
    row(1, &rx, &ry);
    // The drag runs in the background while the test pumps events: once it begins, its loop
    // holds the pointer until the release and answers each step's wait for idle itself.
    const std::string chain = drag_line(id, straight_drag({lx, ly}, {rx, ry}, 8, 2), QUENDAL_WAIT_IDLE);
    // The ampersand lets run_command return at once, and the redirection keeps the background job
    // from holding the output it reads. Run in the foreground, the drag would wait for an idle
    // program that is not pumping.
    run_command("(" + chain + ") >/dev/null 2>&1 &");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto dropped = [&] {
        for (auto &[side, code] : g_drag_heard)
            if (side == 1 && (code == 0x8003 || code == 0x8004))
                return true;
        return false;
    };
    while (!dropped() && std::chrono::steady_clock::now() < end) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(dropped());
    // the drag started on the left, then the right heard the drag over before the drop
    ASSERT_FALSE(g_drag_heard.empty());
    EXPECT_EQ(g_drag_heard.front(), (std::pair<int, uint32_t>{0, 0x8001}));
    // The vector's size stands for "not found". The first drag over and the last drop on the right
    // are kept, so a missing drag over leaves over at the size and fails the comparison. With left
    // 0x8001, right 0x8002, right 0x8003, over is 1 and drop is 2.
    size_t over = g_drag_heard.size(), drop = g_drag_heard.size();
    for (size_t i = 0; i < g_drag_heard.size(); ++i) {
        if (g_drag_heard[i] == std::pair<int, uint32_t>{1, 0x8002} && over == g_drag_heard.size())
            over = i;
        if (g_drag_heard[i].first == 1 && (g_drag_heard[i].second == 0x8003 || g_drag_heard[i].second == 0x8004))
            drop = i;
    }
    EXPECT_LT(over, drop);
    // Over the left outliner, which refuses, the barred circle showed; over the right one the
    // one-node cursor: the library's pictures with their hot spots.
    win_cursor *one = win_load_cursor("dostrim.dll", "vusksd"), *none = win_load_cursor("dostrim.dll", "vusknd");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_NE(std::find(g_drag_cursors.begin(), g_drag_cursors.end(), none), g_drag_cursors.end());
    // The last entry was recorded with the drop, when the pointer was over the accepting outliner.
    EXPECT_EQ(g_drag_cursors.back(), one);
    int width = 0, height = 0, hot_x = 0, hot_y = 0;
    ASSERT_EQ(win_cursor_shape(one, &width, &height, &hot_x, &hot_y), 0);
    EXPECT_EQ((std::vector<int>{width, height, hot_x, hot_y}), (std::vector<int>{32, 32, 7, 8}));
    ASSERT_EQ(win_cursor_shape(win_load_cursor("dostrim.dll", "vuskmd"), &width, &height, &hot_x, &hot_y), 0);
    EXPECT_EQ((std::vector<int>{hot_x, hot_y}), (std::vector<int>{11, 10}));
    ASSERT_EQ(win_cursor_shape(none, &width, &height, &hot_x, &hot_y), 0);
    EXPECT_EQ((std::vector<int>{hot_x, hot_y}), (std::vector<int>{9, 9}));
    // Over the right outliner's row, the drop line lay across its pane at the row's foot (one
    // pixel up in this look).
    ASSERT_NE(g_over_raster, nullptr);
    {
        vusk_outliner *o = vusk::record_of(ctx, views[1]);
        vusk_node *n = vuskngn(ctx, views[1], vuskngn(ctx, views[1], vuskgr(ctx, views[1]), 0), 3);
        const vusk_pane &p = o->panes[0];
        int at_x = 0, at_y = 0;
        ui_point origin{0, 0}, screen{};
        // Goes through screen coordinates to turn the content view's origin into a position in the
        // window's raster.
        uivwtd(ctx, p.content, &origin, &screen);
        at_x = screen.x;
        at_y = screen.y;
        win_screen_to_client(g_drag_window, &at_x, &at_y);
        // The row's last pixel line is y + height - 1, and the drop line is one above it: a row at
        // 20 with height 18 has it at 36.
        at_y += n->bounds.y + n->bounds.height - 2 + p.base_y + p.origin_y;
        int dark = 0;
        for (int x = at_x; x < at_x + p.visible_width; ++x)
            dark += (win_dc_get_pixel(g_over_raster, x, at_y) & 0xFFFFFF) == 0;
        // One pixel of the width may be other than black.
        EXPECT_GE(dark, p.visible_width - 1) << "row " << at_y;
        win_dc_destroy(g_over_raster);
        g_over_raster = nullptr;
    }
    // This test builds its window without outliner_program, so it repeats the same teardown order
    // by hand, while labels is still alive.
    uiwnd(ctx, window);
    pump();
    uiwssh(ctx);
    uiapsh(ctx);
    EXPECT_EQ(utcnd(ctx), 0);
}

TEST(OutlinerOnADisplay, TextTypedIntoOnePanesFieldShowsInEveryPanesField)
{
    ASSERT_EQ(test_display().error, "");
    outliner_program p;
    ASSERT_NE(p.view, nullptr);
    ASSERT_EQ(uiwnsh(p.ctx, p.window), 0);
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name '^outlinerdialog$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(settle_loop([&] { p.pump(); }));
    vusk_outliner *o = p.record();
    ui_rect lower{0, 150, 400, 150};
    // A result below VUSK_PANES is taken as a pane; the rectangle is the lower half of the 400 by
    // 300 view.
    ASSERT_LT(vusksc(p.ctx, o, &lower, 0), VUSK_PANES);
    ASSERT_EQ(o->pane_count, 2);
    vusk_node *first = vuskngn(p.ctx, p.view, vuskgr(p.ctx, p.view), 0);
    // The flag is written straight into the node's item, so the view is refreshed and pumped
    // before editing starts.
    first->items[1].flags |= 0x4;
    vuskrf(p.ctx, p.view, 0);
    p.pump();
    ASSERT_EQ(vuskeed(p.ctx, p.view, first, 7), 0);
    p.pump();
    // Reads one pane's field. The text is copied by its length before uifif is given the
    // attributes back, and a null text reads as empty.
    auto text = [&](int pane) {
        ui_field_attrs f{};
        f.mask = 0x20;
        uifig(p.ctx, o->panes[pane].field, &f);
        std::string s = f.value.text ? std::string(f.value.text, size_t(f.value.length)) : std::string();
        uifif(p.ctx, &f);
        return s;
    };
    run_command("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool windowfocus --sync " + id +
                " type --delay 20 xyz");
    // The keys go to one field only, so equal text in both shows that the typing was carried over
    // to the other pane.
    ASSERT_TRUE(p.until([&] { return text(0) == "xyz" && text(1) == "xyz"; })) << text(0) << " / " << text(1);
    // Ends the edit while the view still exists, before the program's destructor destroys the
    // window.
    vuskef(p.ctx, p.view, 0, 1);
}
