// The hierarchical tree as a window's content on a private X server: the screen shows what the
// window's raster holds (ImageMagick's import and compare), and keys typed by xdotool move the
// selection as the same keys given to the window system do.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hier_tree_internal.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

namespace {

struct tree_program {
    ut_context *ctx = utcnc();
    ui_window *window = nullptr;
    ui_view *tree = nullptr;
    std::vector<std::string> selected;   // the first label of each announced list, "" for none

    static ui_string text(const char *t) { return ui_string{const_cast<char *>(t), -1, 0}; }

    static int owner(ut_context *ctx, ui_event *event, void *user)
    {
        auto *self = static_cast<tree_program *>(user);
        auto *view = reinterpret_cast<ui_view *>(event->word[1]);
        if (event->word[0] == UCHT_SELECTION) {
            auto **list = reinterpret_cast<ucht_node **>(event->word[3]);
            self->selected.push_back(event->word[2] ? std::string(list[0]->label.text) : "");
        } else if (event->word[0] == UCHT_NODE_OPEN) {
            auto *node = reinterpret_cast<ucht_node *>(event->word[2]);
            if (node->first)
                return 0;
            const bool top = node->parent == nullptr;
            ucht_node_attrs kids[3]{};
            const char *labels[3] = {top ? "alpha" : "inner one", top ? "beta" : "inner two", "gamma"};
            for (int i = 0; i < 3; ++i) {
                kids[i].mask = 0x1 | 0x4 | 0x2;
                kids[i].label = kids[i].name = text(labels[i]);
                kids[i].type = top && i == 1 ? 3 : 1;
            }
            uchtnsc(ctx, view, node, kids, top ? 3 : 2);
        }
        return 0;
    }

    tree_program()
    {
        ssuiapst(0x400000, 0, 1);
        uiapst(ctx, nullptr);
        uiwsst(ctx, nullptr);
        window = uiwnzCreateDialog(ctx, "treedialog", 220, 140);
        ui_view_attrs view_attrs{};
        view_attrs.mask = 0x1 | 0x10;
        view_attrs.callback = owner;
        view_attrs.user_data = this;
        view_attrs.width = 200;
        view_attrs.height = 120;
        if (window)
            tree = uchtc(ctx, uiwngc(ctx, window), &view_attrs, nullptr);
        if (tree)
            uivwmp(ctx, tree);
    }
    ~tree_program()
    {
        if (window)
            uiwnd(ctx, window);
        pump();
        uiwssh(ctx);
        uiapsh(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }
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

TEST(TreeOnADisplay, TheScreenShowsTheRasterAndTypedKeysMoveTheSelection)
{
    ASSERT_EQ(test_display().error, "");
    tree_program p;
    ASSERT_NE(p.tree, nullptr);
    ASSERT_EQ(uivwgc(p.ctx, p.tree), uchtvc(p.ctx));
    ucht_node *beta = uchtngn(p.ctx, p.tree, uchtngn(p.ctx, p.tree, uchtngr(p.ctx, p.tree), 1), 4);
    ASSERT_NE(beta, nullptr);
    ASSERT_EQ(uchtnoc(p.ctx, p.tree, beta), 0);
    ASSERT_EQ(uchtndi(p.ctx, p.tree, uchtngn(p.ctx, p.tree, beta, 2)), 0);
    ASSERT_EQ(uchtns(p.ctx, p.tree, uchtngn(p.ctx, p.tree, beta, 1)), 0);
    ASSERT_EQ(uiwnsh(p.ctx, p.window), 0);
    const std::string id =
        run_command("timeout 10 xdotool search --sync --name '^treedialog$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.pump();

    TemporaryFolder folder("treeshot");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(p.ctx, p.window));
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");

    // Up from "inner one" skips nothing to reach beta, Up again alpha, Down twice back to inner
    // one; Page Down is not the tree's key.
    p.selected.clear();
    uifst(p.ctx, p.tree);
    p.pump();
    run_command("xdotool windowfocus --sync " + id + "; "
                "for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"" + id +
                "\" ] && break; sleep 0.01; done; "
                "xdotool key Up Up Down Down Next Left Right");
    const std::vector<std::string> expected = {"beta", "alpha", "beta", "inner one"};
    ASSERT_TRUE(p.until([&] { return p.selected.size() >= expected.size(); })) << p.selected.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    p.pump();
    EXPECT_EQ(p.selected, expected);

    // the same keys through the window system's own input give the same announcements (a
    // second select of the selected node would take it away, so select only)
    ASSERT_EQ(uchtnss(p.ctx, p.tree, uchtngn(p.ctx, p.tree, beta, 1)), 0);
    p.selected.clear();
    for (uint32_t key : {38u, 38u, 40u, 40u, 34u, 37u, 39u}) {
        win_key_input(WIN_KEYDOWN, key, 0);
        win_key_input(WIN_KEYUP, key, 0);
    }
    p.pump();
    EXPECT_EQ(p.selected, expected);
}

}  // namespace
