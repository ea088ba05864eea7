// The box as the content of a window on a private X server: resized from outside by xdotool it
// lays its views out again as the layout engine says, and the screen shows what the window's
// raster holds (ImageMagick's import and compare).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "quorvel_controls.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win_dc.h"
#include "xvfb_server.h"

namespace {

// Two views share the box's width, one held at 40 and one taking the rest, so one number, the
// second view's width, shows whether a layout has run. The steps are strictly ordered: build the
// tree, wait for the first layout, resize through another process, wait again, and only then
// compare pixels.
TEST(BoxOnADisplay, AWindowResizedFromOutsideLaysTheBoxOutAgain)
{
    ASSERT_EQ(test_display().error, "");
    ut_context *ctx = utcnc();
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(ctx, nullptr), 0);
    ASSERT_EQ(uiwsst(ctx, nullptr), 0);

    // The positions checked below leave no room for these gaps: the second view must start at 40,
    // exactly where the first ends.
    ucbx_spring gaps[2] = {{0x1F, 2, 0, 0, 0, 10}, {0x1F, 3, 0, 0, 0, 10}};
    ucbx_description root{};
    root.mask = 0x01 | 0x20;
    root.type = 3;
    root.child_spring_count = 2;
    root.child_springs = gaps;
    ucbx_attrs box_attrs{};
    box_attrs.mask = 0x01 | 0x02;
    box_attrs.content = &root;
    box_attrs.canresize = 0;
    ui_view_attrs view_attrs{};
    ui_window_attrs w{};
    w.mask = 0x1 | 0x20 | 0x200 | 0x2000000;
    w.kind = 3;
    w.width = 200;
    w.height = 100;
    w.title = ui_string{const_cast<char *>("boxdialog"), -1, 0};
    // The box is created together with the window, as its content, so it is fetched back with
    // uiwngc rather than made by a call of its own.
    w.content = ui_view_class_request{ucbxvc(ctx), &view_attrs, &box_attrs};
    ui_window *window = uiwnc(ctx, &w);
    ASSERT_NE(window, nullptr);
    ui_view *box = uiwngc(ctx, window);
    ASSERT_EQ(uivwgc(ctx, box), ucbxvc(ctx));

    auto drawn = [&](int16_t width, int32_t background) {
        ui_view_attrs a{};
        a.mask = 0x10 | 0x8000 | 0x80000000u;
        a.width = width;
        a.height = 30;
        a.background = background;
        a.mask2 = 0x1;
        a.mapped = 1;
        ui_drawn_attrs d{};
        return uidnc(ctx, box, &a, &d);
    };
    // Different colours let a stale or shifted picture show up as differing pixels in the
    // comparison at the end.
    ui_view *fixed = drawn(40, uiwnfc(ctx, window, 200, 0, 0));
    ui_view *stretched = drawn(10, uiwnfc(ctx, window, 0, 0, 200));
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(stretched, nullptr);
    for (ui_view *v : {fixed, stretched}) {
        // Both springs differ only in size and in the fifth value: 40 with 0 stays at 40, while 10
        // with -1 grows to whatever is left, 160 in a window 200 wide.
        ucbx_spring width{0x1F, 4, int16_t(v == fixed ? 40 : 10), 0, int16_t(v == fixed ? 0 : -1), 10};
        ucbx_description leaf{};
        leaf.mask = 0x01 | 0x02 | 0x04;
        leaf.type = 1;
        leaf.view = v;
        leaf.spring_count = 1;
        leaf.springs = &width;
        ASSERT_NE(ucbxtc(ctx, ucbxgc(ctx, box), 1, &leaf), nullptr);
    }
    ucbx_attrs inside{};
    inside.mask = 0x08;
    inside.lpolicy = 6;
    ASSERT_EQ(ucbxs(ctx, box, &inside), 0);
    ASSERT_EQ(uiwnsh(ctx, window), 0);
    ASSERT_EQ(ucbxlo(ctx, box), 0);

    auto pump = [&] {
        int quit = 0;
        uiwsrnb(ctx, &quit);
    };
    auto geometry = [&](ui_view *v) {
        ui_view_attrs g{};
        g.mask = 0x4 | 0x10;
        uivwg(ctx, v, &g);
        return std::make_pair(g.x, g.width);
    };
    // Polls for up to ten seconds, pumping between checks because the layout can only react to
    // events this thread handles. The condition is evaluated once more on return, so a change made
    // by the last pump still counts.
    auto until = [&](auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    // 200 - 40 = 160. Waiting for the first layout means that the 260 expected later can only come
    // from the resize.
    ASSERT_TRUE(until([&] { return geometry(stretched).second == 160; }));
    // The anchored pattern matches the title given above, and the newline is stripped because the
    // id is pasted into the middle of later commands.
    const std::string id = run_command("timeout 10 xdotool search --sync --name '^boxdialog$' | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty());
    run_command("xdotool windowsize " + id + " 300 120");
    ASSERT_TRUE(until([&] { return geometry(stretched).second == 260; })) << geometry(stretched).second;
    EXPECT_EQ(geometry(fixed), std::make_pair(int16_t(0), int16_t(40)));
    EXPECT_EQ(geometry(stretched).first, 40);

    // The new width proves the layout, not the painting, so remaining events get time to arrive
    // and be handled before both pictures are taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pump();
    TemporaryFolder folder("boxshot");
    const std::string raster = folder.file("raster.png"), shot = folder.file("shot.png");
    auto *system = static_cast<win_window *>(ui0mgwh(ctx, window));
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
    int status = 0;
    run_command("import -window " + id + " png:" + shot, &status);
    ASSERT_EQ(status, 0);
    // The AE metric counts differing pixels and compare prints it on stderr, hence the
    // redirection; null: discards the difference image.
    EXPECT_EQ(run_command("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0");

    // Torn down in reverse order of setup, with a pump after the window is destroyed while the
    // toolkit can still handle the resulting events.
    uiwnd(ctx, window);
    pump();
    uiwssh(ctx);
    uiapsh(ctx);
    EXPECT_EQ(utcnd(ctx), 0);
}

}  // namespace

namespace {

// An edit list of a window on the display, with its toolkit around it.
struct edit_list_program {
    // Initialised before the constructor body runs, which needs it to start the toolkit; the
    // destructor releases it last.
    ut_context *ctx = utcnc();
    ui_window *window = nullptr;
    ui_view *list = nullptr;

    // Results of the setup calls are not checked here, so each test asserts that list is set
    // before using it. The selected values are indexes from 0.
    explicit edit_list_program(std::vector<const char *> items, std::vector<int32_t> selected)
    {
        ssuiapst(0x400000, 0, 1);
        uiapst(ctx, nullptr);
        uiwsst(ctx, nullptr);
        window = uiwnzCreateDialog(ctx, "elist", 200, 150);
        std::vector<ui_string> texts;
        for (const char *t : items)
            texts.push_back(ui_string{const_cast<char *>(t), -1, 0});
        ui_tlist_attrs t{};
        t.mask = 0x1 | 0x2 | 0x4;
        t.selectstyle = 2;
        t.itemcnt = int32_t(texts.size());
        t.items = texts.data();
        t.selectioncnt = int32_t(selected.size());
        t.selections = selected.data();
        ucel_attrs a{};
        a.mask = 0x01;
        a.tlist = &t;
        ui_view_attrs v{};
        list = ucelc(ctx, uiwngc(ctx, window), &v, &a);
        pump();
    }
    ~edit_list_program()
    {
        uiwnd(ctx, window);
        pump();
        uiwssh(ctx);
        uiapsh(ctx);
        utcnd(ctx);
    }
    void pump()
    {
        int quit = 0;
        uiwsrnb(ctx, &quit);
    }
    // Hands the command event straight to the list's handler, so no menu, key press or keyboard
    // focus is involved.
    int command(uint32_t code)
    {
        ui_event event{};
        event.word[0] = code;
        event.word[1] = reinterpret_cast<uintptr_t>(list);
        return uiedvw(ctx, list, &event);
    }
    // Each text is copied by its explicit length before the string the list filled in is freed.
    std::vector<std::string> items()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < ucelgc(ctx, list); ++i) {
            ui_string s{};
            ucelgi(ctx, list, i, &s);
            out.emplace_back(s.text, size_t(s.length));
            uizutStringFreeClient(ctx, &s);
        }
        return out;
    }
    // Runs the loop, serving the selection to other clients, while the command runs.
    std::string serve_while(const std::string &command, int *status)
    {
        std::string out;
        bool done = false;
        // The command blocks until this process answers its selection request, so it runs on a
        // second thread while the toolkit stays on the calling one. Run directly, it would wait
        // for an answer that no one is pumping events to give.
        std::thread other([&] {
            out = run_command(command, status);
            done = true;
        });
        while (!done) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Joined before out is returned, so the output and the status are complete.
        other.join();
        return out;
    }
};

TEST(EditListOnADisplay, CopiedItemsReachOtherClientsAsTextAndAsTheBlock)
{
    ASSERT_EQ(test_display().error, "");
    // Items 0 and 1 are selected, so "d" must appear in neither form of the copy.
    edit_list_program program({"ab", "c", "d"}, {0, 1});
    ASSERT_NE(program.list, nullptr);
    ASSERT_EQ(program.command(UIEV_EDIT_COPY), 0);
    int status = -1;
    EXPECT_EQ(program.serve_while("timeout 10 xclip -selection clipboard -o", &status), "ab, c");
    EXPECT_EQ(status, 0);
    // The pid is spelled out because /proc/self inside the command would name readlink itself.
    const std::string self = run_command("readlink /proc/" + std::to_string(getpid()) + "/exe | tr -d '\\n'");
    // Starts this same executable with only the disabled test, which ordinary runs skip. The
    // filter has to follow any renaming of that test, since gtest by default also exits with 0
    // when nothing matches.
    const std::string second = program.serve_while("timeout 20 " + self +
                            " --gtest_also_run_disabled_tests"
                            " --gtest_filter=EditListOnADisplay.DISABLED_PastesTheBlockOfAnotherProgram",
                        &status);
    EXPECT_EQ(status, 0) << "the second program pastes the two items:\n" << second;
}

// Run by the test above as a program of its own on the same display.
TEST(EditListOnADisplay, DISABLED_PastesTheBlockOfAnotherProgram)
{
    // Starts empty, so whatever is listed after the paste came from the other program.
    edit_list_program program({}, {});
    ASSERT_NE(program.list, nullptr);
    ASSERT_EQ(program.command(UIEV_EDIT_PASTE), 0);
    // Two separate items, not the single text "ab, c", show that the block was pasted rather than
    // the text form.
    EXPECT_EQ(program.items(), (std::vector<std::string>{"ab", "c"}));
}

}  // namespace
