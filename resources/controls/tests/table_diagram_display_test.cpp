// The table and the tree diagram as windows' contents on a private X server: the screen shows
// what the windows' rasters hold (ImageMagick's import and compare), and keys and a drag done by
// xdotool tell the diagram's owner what the same input given to the window system does.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "run_command.h"
#include "table_internal.h"
#include "temporary_folder.h"
#include "tree_control_internal.h"
#include "win.h"
#include "win_dc.h"
#include "xvfb_server.h"

namespace {

// Runs a toolkit window on a real display and collects what its diagram reports. A test creates
// its control with the attributes from sized(), calls show() to get the X id, and passes that id
// to difference() and to the xdotool commands. Nothing runs in the background: input from the X
// server reaches the controls when pump() or until() is called. The constructor starts the layers
// in order and the destructor closes them in reverse.
struct program {
    ut_context *ctx = utcnc();
    ui_window *window = nullptr;
    std::vector<std::pair<uint32_t, uctr_node *>> told;   // the diagram's notifications

    static ui_string text(const char *t) { return ui_string{const_cast<char *>(t), -1, 0}; }

    // Both controls get this callback through sized(). Codes outside the range from UCTR_PRESS to
    // UCTR_SELECTED are dropped, so told holds nothing but those diagram notifications, each with
    // its node.
    static int owner(ut_context *, ui_event *event, void *user)
    {
        auto *self = static_cast<program *>(user);
        const uint32_t code = uint32_t(event->word[0]);
        if (code >= UCTR_PRESS && code <= UCTR_SELECTED)
            self->told.push_back({code, reinterpret_cast<uctr_node *>(event->word[2])});
        return 0;
    }

    explicit program(const char *title)
    {
        ssuiapst(0x400000, 0, 1);
        uiapst(ctx, nullptr);
        uiwsst(ctx, nullptr);
        // May leave the window null; the tests assert on it, and the destructor checks before
        // destroying it.
        window = uiwnzCreateDialog(ctx, title, 260, 180);
    }
    ~program()
    {
        if (window)
            uiwnd(ctx, window);
        // Handles the events left by the destroyed window while the window system is still up.
        pump();
        uiwssh(ctx);
        uiapsh(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }
    ui_view_attrs sized(int width, int height)
    {
        ui_view_attrs v{};
        v.mask = 0x1 | 0x4 | 0x10;
        v.callback = owner;
        // The view keeps reporting to this object, which therefore has to stay in place for as
        // long as the view lives.
        v.user_data = this;
        v.x = v.y = 5;
        v.width = int16_t(width);
        v.height = int16_t(height);
        return v;
    }
    void pump()
    {
        int quit = 0;
        uiwsrnb(ctx, &quit);
    }
    // Polls about every 10 ms for up to ten seconds. The condition is tried once more at the end,
    // so the result reflects the state after the last pump.
    template <typename F> bool until(F done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Shows the window and gives its X id once the server knows it.
    std::string show(const char *title)
    {
        if (uiwnsh(ctx, window) != 0)
            return "";
        // The anchors make the title match in full, and the newline is stripped because the id is
        // pasted into later commands.
        const std::string id = run_command(std::string("timeout 10 xdotool search --sync --name '^") + title +
                                           "$' | head -1 | tr -d '\\n'");
        // Leaves time for the events of the newly shown window to arrive, so that the pump can
        // handle them before a screenshot.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pump();
        return id;
    }
    // The screenshot of the window against its raster: ImageMagick's count of differing pixels.
    std::string difference(const std::string &id)
    {
        // A result of "0" means that the images are identical. Failures return a phrase instead,
        // so comparing with "0" fails and prints the reason.
        TemporaryFolder folder("shot");
        const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
        auto *system = static_cast<win_window *>(ui0mgwh(ctx, window));
        if (win_dc_write_png(win_window_raster(system), raster.c_str()) != 0)
            return "no raster";
        int status = 0;
        run_command("import -window " + id + " png:" + shot, &status);
        if (status != 0)
            return "no screenshot";
        // compare writes its count to the error stream, hence the redirection, and null: discards
        // the difference image.
        return run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1");
    }
};

// Waits up to 300 * 0.01 = 3 seconds for the server to report the focus, since the typed keys go
// to whichever window has it. The keys text is a whole xdotool subcommand, such as "key Next".
void focus_and_type(const std::string &id, const std::string &keys)
{
    run_command("xdotool windowfocus --sync " + id + "; "
                "for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"" + id +
                "\" ] && break; sleep 0.01; done; xdotool " + keys);
}

TEST(TableOnADisplay, TheScreenShowsTheRasterAndPageDownPages)
{
    ASSERT_EQ(test_display().error, "");
    program p("tabledialog");
    ASSERT_NE(p.window, nullptr);
    uctb_column columns[3]{};
    const char *titles[3] = {"id", "name", "pay"};
    for (int c = 0; c < 3; ++c) {
        columns[c].mask = 0x2 | 0x4;
        columns[c].title = program::text(titles[c]);
        columns[c].alignment = uint32_t(c == 2 ? 2 : c == 1 ? 1 : 0);
    }
    // Three layers that point into each other: texts owns the characters, cells refers to them,
    // and rows refers to the cells. Each layer must be complete before the next takes its
    // addresses, because a growing vector may move its elements.
    std::vector<std::vector<std::string>> texts;
    for (int r = 0; r < 30; ++r)
        texts.push_back({std::to_string(7000 + r), "name " + std::to_string(r), std::to_string(100 * r)});
    std::vector<std::vector<ui_string>> cells(texts.size());
    std::vector<ui_string *> rows;
    for (size_t r = 0; r < texts.size(); ++r) {
        for (const std::string &s : texts[r])
            cells[r].push_back(ui_string{const_cast<char *>(s.c_str()), int32_t(s.size()), 0});
        // Taken after the row's last cell is added, as push_back may reallocate the row.
        rows.push_back(cells[r].data());
    }
    uctb_attrs a{};
    a.mask = 0x1 | 0x2;
    a.column_count = 3;
    a.columns = columns;
    a.row_count = uint32_t(rows.size());
    a.cells = rows.data();
    ui_view_attrs v = p.sized(240, 160);
    ui_view *table = uctbc(p.ctx, uiwngc(p.ctx, p.window), &v, &a);
    ASSERT_NE(table, nullptr);
    uivwmp(p.ctx, table);
    const std::string id = p.show("tabledialog");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(p.difference(id), "0");

    auto *t = static_cast<uctb_table *>(uivrgi(table));
    // With no visible rows the paging sums below would mean nothing.
    ASSERT_GT(t->visible_rows, 0);
    // The focus goes to the table's inner area, not to the table view itself.
    uifst(p.ctx, t->area);
    p.pump();
    focus_and_type(id, "key Next");
    ASSERT_TRUE(p.until([&] { return t->current_row != 0; }));
    // One page down puts the first hidden row on top and the current row at the bottom: with 6
    // visible rows, top 6 and current 11.
    EXPECT_EQ(t->top_row, t->visible_rows);
    EXPECT_EQ(t->current_row, 2 * t->visible_rows - 1);
    // The row changes before the screen is known to show it, so the repaint gets time before the
    // images are compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    p.pump();
    EXPECT_EQ(p.difference(id), "0") << "after paging";
}

TEST(DiagramOnADisplay, TheScreenShowsTheRasterAndTypedKeysAndADragTellTheOwnerAsTheWindowSystemDoes)
{
    ASSERT_EQ(test_display().error, "");
    program p("diagramdialog");
    ASSERT_NE(p.window, nullptr);
    uctr_attrs a{};
    a.mask = 0x2 | 0x10000;
    a.rootalign = 2;
    a.xordrag = 0;
    ui_view_attrs v = p.sized(240, 160);
    ui_view *tree = uctrc(p.ctx, uiwngc(p.ctx, p.window), &v, &a);
    ASSERT_NE(tree, nullptr);
    uivwmp(p.ctx, tree);
    // A root with two children, and one more node below the left child. The root and the selection
    // can be set once these nodes exist.
    uctr_node *root = uctrnc(p.ctx, tree, nullptr, 0, nullptr);
    uctr_node *left = uctrnc(p.ctx, tree, root, 1, nullptr);
    uctr_node *right = uctrnc(p.ctx, tree, root, 1, nullptr);
    uctrnc(p.ctx, tree, left, 1, nullptr);
    uctr_attrs r{};
    r.mask = 0x10 | 0x40;
    r.root = root;
    r.selected = right;
    ASSERT_EQ(uctrs(p.ctx, tree, &r), 0);
    const std::string id = p.show("diagramdialog");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(p.difference(id), "0");

    // Up to the root, Down to the left child, Right to its sibling, Left back, Page Down offered
    // to the owner only
    uifst(p.ctx, tree);
    p.pump();
    // Drops what creation and the initial selection reported.
    p.told.clear();
    focus_and_type(id, "key Up Down Right Left Next");
    // Five keys but four entries, as Page Down selects no node.
    const std::vector<uctr_node *> expected = {root, left, right, left};
    ASSERT_TRUE(p.until([&] { return p.told.size() >= expected.size(); })) << p.told.size();
    // The wait above ends at the fourth entry; this pause lets an unwanted fifth one arrive and
    // fail the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    p.pump();
    auto nodes = [](const std::vector<std::pair<uint32_t, uctr_node *>> &told) {
        std::vector<uctr_node *> out;
        for (const auto &t : told)
            out.push_back(t.second);
        return out;
    };
    EXPECT_EQ(nodes(p.told), expected);
    const auto by_xdotool = p.told;
    // Puts the selection back on the right node so that the second run starts where the first did;
    // told is cleared afterwards, so this change is not counted.
    uctr_attrs back{};
    back.mask = 0x40;
    back.selected = right;
    ASSERT_EQ(uctrs(p.ctx, tree, &back), 0);
    p.told.clear();
    // The virtual key codes of Up, Down, Right, Left and Page Down, in the order typed above.
    for (uint32_t key : {38u, 40u, 39u, 37u, 34u}) {
        win_key_input(WIN_KEYDOWN, key, 0);
        win_key_input(WIN_KEYUP, key, 0);
    }
    p.pump();
    EXPECT_EQ(p.told, by_xdotool);

    // A drag of the right node in three steps: one motion event each, without an outline; the
    // press selects it (the keys left the left one selected).
    // xdotool moves the pointer on the screen, so the node's box goes to screen coordinates.
    ui_point corner{int16_t(right->box.x + 5), int16_t(right->box.y + 5)}, screen{};
    uivwtd(p.ctx, tree, &corner, &screen);
    p.told.clear();
    // The press is followed by three moves, to offsets (10, 0), (20, 3) and (30, 6), and --sync
    // waits for the pointer to arrive before the next step.
    run_command("xdotool mousemove --sync " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                " mousedown 1 mousemove --sync " + std::to_string(screen.x + 10) + " " + std::to_string(screen.y) +
                " mousemove --sync " + std::to_string(screen.x + 20) + " " + std::to_string(screen.y + 3) +
                " mousemove --sync " + std::to_string(screen.x + 30) + " " + std::to_string(screen.y + 6) +
                " mouseup 1");
    ASSERT_TRUE(p.until([&] { return !p.told.empty() && p.told.back().first == UCTR_RELEASE; }));
    std::vector<uint32_t> codes;
    for (const auto &t : p.told)
        codes.push_back(t.first);
    const std::vector<uint32_t> drag = {UCTR_PRESS, UCTR_SELECTED, UCTR_MOTION, UCTR_MOTION, UCTR_MOTION,
                                        UCTR_RELEASE};
    EXPECT_EQ(codes, drag);
    EXPECT_EQ(p.told[0].second, right);

    // the same drag through the window system's input, from the same selection
    const auto xdo = p.told;
    // The first drag left the right node selected; without this the press would not report a new
    // selection.
    back.selected = left;
    ASSERT_EQ(uctrs(p.ctx, tree, &back), 0);
    p.told.clear();
    auto *system = static_cast<win_window *>(ui0mgvh(p.ctx, tree));
    // Input goes straight to the tree's own window, so the point stays in view coordinates. The
    // box is read again, after the first drag.
    const int x = right->box.x + 5, y = right->box.y + 5;
    win_mouse_input(system, WIN_LBUTTONDOWN, x, y);
    win_mouse_input(system, WIN_MOUSEMOVE, x + 10, y);
    win_mouse_input(system, WIN_MOUSEMOVE, x + 20, y + 3);
    win_mouse_input(system, WIN_MOUSEMOVE, x + 30, y + 6);
    win_mouse_input(system, WIN_LBUTTONUP, x + 30, y + 6);
    p.pump();
    // Codes and nodes are compared in order; pointer positions are not recorded.
    EXPECT_EQ(p.told, xdo);
}

}  // namespace
