// The outliner as a window's content on a private X server: in every kind the screen shows
// exactly what the window's raster holds for a tree of 10,000 nodes (ImageMagick's import and
// compare), and the split handle dragged by xdotool splits the pane where it is released; the
// bar dragged back past the last pane joins them again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dostrim.h"
#include "outliner_internal.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

namespace {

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
        if (!view)
            return;
        uivwmp(ctx, view);
        vusk_class_attrs c{};
        c.mask = 0x1 | 0x10;
        c.name = "display";
        c.init = init_node;
        cls = vuskcc(ctx, view, &c);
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
            for (int j = 0; j < 99 && labels.size() < 10000; ++j)
                node("child " + std::to_string(i) + "." + std::to_string(j), p);
        }
        vuskne(ctx, view, root, 1);
        vuskuss(ctx, view, 0x2, 0);
    }
    ~outliner_program()
    {
        if (window)
            uiwnd(ctx, window);
        pump();
        uiwssh(ctx);
        uiapsh(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }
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
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name '^outlinerdialog$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.pump();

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
        vuskns(p.ctx, p.view, deep, 1, 1);
        p.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        p.pump();
        ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
        int status = 0;
        run_command("import -window " + id + " png:" + shot, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0") << int(kind);
    }

    // the vertical handle along the left edge, dragged to x 200, splits the pane there
    vusk_outliner *o = p.record();
    ASSERT_EQ(o->pane_count, 1);
    run_command("xdotool mousemove --window " + id + " 2 150 mousedown 1 mousemove --window " + id +
                " 100 150 mousemove --window " + id + " 200 150 mouseup 1");
    ASSERT_TRUE(p.until([&] { return o->pane_count == 2; }));
    EXPECT_EQ(o->panes[0].x + o->panes[0].width, 200);
    EXPECT_EQ(o->panes[1].x, 205);
    // the bar between them, dragged past the right edge, removes the second pane
    run_command("xdotool mousemove --window " + id + " 202 150 mousedown 1 mousemove --window " + id +
                " 300 150 mousemove --window " + id + " 420 150 mouseup 1");
    ASSERT_TRUE(p.until([&] { return o->pane_count == 1; }));
    EXPECT_EQ(o->panes[0].width, 400 - o->pane_left);
}

}  // namespace

namespace {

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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.pump();
    vusk_outliner *o = p.record();
    vusk_node *first = vuskngn(p.ctx, p.view, vuskgr(p.ctx, p.view), 0);
    ASSERT_NE(first, nullptr);
    vuskns(p.ctx, p.view, first, 1, 1);
    uifst(p.ctx, o->panes[0].content);
    p.pump();
    run_command("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool windowfocus --sync " + id +
                " key Down");
    ASSERT_TRUE(p.until([&] { return selected_label(p) == "child 0.0"; })) << selected_label(p);
    run_command("xdotool key Left");
    ASSERT_TRUE(p.until([&] { return selected_label(p) == "parent 0"; })) << selected_label(p);
    EXPECT_EQ(vuskngs(p.ctx, p.view, first), 2);
    run_command("xdotool key Down");
    ASSERT_TRUE(p.until([&] { return selected_label(p) == "parent 1"; })) << selected_label(p);
}
