// A form on an X display (a private Xvfb): ambervik puts the form's windows on the server as
// windows of their own, titled and sized as the module defines them (a stored width of 0 is 80
// character cells), with the canvases drawn inside.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include "forms/menu_module_writer.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "embedded_object.h"
#include "ict.h"
#include "ifkzqn.h"
#include "media_items.h"
#include "postgres_hba.h"
#include "postgres_objects.h"
#include "process_end.h"
#include "wait_until.h"
#include "window_manager.h"
#include "xvfb_server.h"
#include "icvbaf.h"
#include "rem.h"
#include "win.h"
#include "win_dc.h"
#include <vector>
#include <utility>

extern char **environ;

namespace {

// The shown window of that name, looked for a minute: a sanitized runtime started while the
// other tests load the machine can take long to show its first window.
std::string window_named(const std::string &name)
{
    return find_window("^" + name + "$", 60000);
}

// The shell step that returns once the program that made the window has dealt with every key
// and click sent to it before, and with what they made it draw. The clicks' pointer moves are not
// waited for: the server takes a move and the press after it in the order sent, and xdotool's
// --sync with --window waits for a motion away from where the pointer was, which a move to the
// place it already is never makes (15 s lost each time).
std::string idle(const std::string &window)
{
    return std::string(QUENDAL_WAIT_IDLE) + " " + window;
}

// Takes the window's screenshot into `shot` until two in a row are equal: the window has stopped
// painting (or the tries run out).
void settled_shot(const std::string &window, const std::string &shot, int tries = 50)
{
    std::string previous;
    for (int i = 0; i < tries; ++i) {
        forms_shell(idle(window) + "; import -window " + window + " " + shot);
        const std::string sum = forms_shell("md5sum < " + shot);
        if (sum == previous) break;
        previous = sum;
    }
}

// "width height" of a window.
// Waits until a dialog holds the display's input focus, when it is ready for what is typed:
// keys sent before that go to no window.
bool wait_for_focus(const std::string &id)
{
    for (int tries = 0; tries < 300; ++tries) {
        if (forms_shell("xdotool getwindowfocus 2>/dev/null") == id) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string window_size(const std::string &id)
{
    return forms_shell("xwininfo -id " + id + " | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w \" \" h}'");
}

}  // namespace

TEST(ScreenDisplay, TheFormsWindowsComeOnTheServer)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Orders", 0x800 | 0x2000, 0, 0, 400, 300},
                    {"DETAIL", "", 0x2000, 440, 40, 0, 200}};
    desc.canvases = {{"MAIN", 0x2, 400, 300, 1},
                     {"COVER", 0x4 | 0x10, 0, 0, 1, 20, 20, 200, 100},
                     {"LINES", 0x2, 300, 200, 2}};
    const std::string module = module_writer().form(desc).write(scratch.path("screen.fmx"));
    std::string program = AMBERVIK_PATH;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string orders = window_named("Orders"), detail = window_named("DETAIL");
    ASSERT_FALSE(orders.empty());
    ASSERT_FALSE(detail.empty());
    // The root window is the runtime's main window: its content is the stored size, and the
    // status line runs along the bottom below it.
    const std::string orders_size = window_size(orders);
    EXPECT_EQ(std::stoi(orders_size), 400) << orders_size;
    const int orders_height = std::stoi(orders_size.substr(orders_size.find(' ') + 1));
    EXPECT_GT(orders_height, 300 + 10) << orders_size;
    const std::string detail_size = window_size(detail);
    const int width = std::stoi(detail_size);
    EXPECT_EQ(width % 80, 0) << detail_size;
    EXPECT_GT(width, 80 * 4) << detail_size;
    // The bevelled stacked canvas is drawn over the content canvas: its frame shows.
    forms_shell(idle(orders));
    const std::string shot = scratch.path("orders.png");
    forms_shell("import -window " + orders + " " + shot);
    const std::string colours = forms_shell("convert " + shot + " -format %k info:");
    EXPECT_GT(std::atoi(colours.c_str()), 1) << colours;
    const std::string frame = forms_shell("convert " + shot + " -crop 1x1+20+60 -format '%[pixel:p{0,0}]' info:");
    const std::string inside = forms_shell("convert " + shot + " -crop 1x1+100+60 -format '%[pixel:p{0,0}]' info:");
    EXPECT_NE(frame, inside);
    // The status line is the grey strip below the content canvas.
    const std::string status_line = forms_shell("convert " + shot + " -crop 1x1+200+" +
                                                std::to_string(orders_height - 4) +
                                                " -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:");
    EXPECT_EQ(status_line, "192,192,192") << status_line;
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}

// A form with a menu module on the server: the root window is the runtime's main window, so
// the module's bar is drawn above the canvas and the status line below it, inside the one X
// window the form came in.
TEST(ScreenDisplay, TheMenuBarAndTheStatusLineFrameTheRootWindow)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = scratch.path("objects.db");
    const std::string shell = "sqlite3 " + db + " ";
    const std::string row = "1=1431 = " + std::to_string(scratch.folder.size()) + "|" + scratch.folder +
                            "1=1428 = 6|Orders1=1434 = 10|orders.mmx";
    ASSERT_EQ(forms_shell(shell + "\"create table BVN45_OBJECT (NAME varchar(30), OBJECTTYPE integer, MODID "
                                  "integer, SCOPE2 integer, TEXTDATA1 varchar(255), TEXTDATA2 varchar(255), "
                                  "TEXTDATA3 varchar(255), TEXTDATA4 varchar(255))\" && " +
                          shell + "\"create table BVN45_ENABLED_ROLES (ROLE varchar(30), FLAG integer)\" && " +
                          shell + "\"insert into BVN45_OBJECT values ('ORDERS', 17, 1, null, '" + row +
                          "', null, null, null)\" && echo ok"),
              "ok");
    menu_module_desc m;
    menu_desc bar;
    bar.name = "ORDERS";
    menu_entry_desc entry;
    entry.name = "RUN", entry.label = "Run query", entry.command = "1012", entry.command_kind = 1;
    bar.entries = {entry};
    m.menus = {bar};
    menu_module(m).write(scratch.path("orders.mmx"), SIF_MENU);
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Framed", 0x800 | 0x2000, 0, 0, 300, 120}};
    desc.canvases = {{"MAIN", 0x2, 300, 120, 1}};
    form_block_desc control;
    control.name = "CONTROL";
    form_item_desc note;
    note.name = "NOTE", note.canvas = "MAIN", note.x = 10, note.y = 10, note.display_width = 100;
    note.display_height = 24;
    control.items = {note};
    desc.blocks = {control};
    desc.menu_module = "orders";
    desc.menu_type = 3;  // pull-down
    const std::string module = module_writer().form(desc).write(scratch.path("framed.fmx"));
    std::string program = AMBERVIK_PATH;
    const std::string user = "USERID=scott/tiger@" + db;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(user.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string framed = window_named("Framed");
    ASSERT_FALSE(framed.empty());
    const std::string shot = scratch.path("framed.png");
    settled_shot(framed, shot);
    const std::string size = window_size(framed);
    EXPECT_EQ(std::stoi(size), 300) << size;
    const int height = std::stoi(size.substr(size.find(' ') + 1));
    // Taller than the canvas by the bar above and the status line below.
    EXPECT_GT(height, 120 + 2 * 14) << size;
    auto pixel = [&](int x, int y) {
        return forms_shell("convert " + shot + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                           " -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:");
    };
    EXPECT_EQ(pixel(250, height - 4), "192,192,192") << "the status line";
    // The bar's label is drawn in black somewhere along its strip.
    const std::string bar_strip = forms_shell("convert " + shot + " -crop 120x14+0+2 +repage -format %[fx:minima.r] info:");
    EXPECT_EQ(bar_strip, "0") << shot;
    EXPECT_NE(forms_shell("convert " + shot + " -crop 300x" + std::to_string(height - 120) + "+0+0 -format %k info:"),
              "1");
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}

// The sample form on the server after a query by keys: its text items show the customer and
// five orders, the amounts and dates through their masks and the status in pop lists, and the
// keyboard is in the current item (the first order's id, its text selected), as the reviewed
// reference shows them.
TEST(ScreenDisplay, TheSampleFormShowsItsItems)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string dir = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms";
    const std::string db = scratch.path("orders.db");
    ASSERT_EQ(forms_shell("sqlite3 " + db + " < " + dir + "/orders.sql && echo ok"), "ok");
    const std::string script = scratch.path("query.play");
    FILE *out = std::fopen(script.c_str(), "w");
    std::fputs("KEY Execute_query\nKEY Next_block\n", out);
    std::fclose(out);
    std::string program = AMBERVIK_PATH;
    const std::string module = dir + "/orders.fmx", user = "USERID=scott/tiger@" + db, play = "PLAY=" + script;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(user.c_str()),
                    const_cast<char *>(play.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string orders = window_named("Orders");
    ASSERT_FALSE(orders.empty());
    const std::string shot = scratch.path("sample.png");
    // The screen is taken once the orders are shown and stays the same.
    settled_shot(orders, shot);
    EXPECT_EQ(forms_shell("compare -metric AE " + shot + " " + std::string(QUENDAL_SOURCE_DIR) +
                          "/forms/tests/sample_form.png null: 2>&1"),
              "0")
        << shot;
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}

// A form run in a child process of the test on the display, from a key script: once its main
// window's raster has stayed the same for a second, the raster is written and the server's
// picture of the window taken with `import -window`, and the child ends there.
namespace sample_capture {
std::string raster, shot, last, title = "Orders";
int same = 0, ticks = 0;

intptr_t tick(win_window *, uint32_t, uintptr_t, uint32_t)
{
    if (++ticks > 1000) _exit(3);
    // Ticks that come together after a busy stretch count once: the form must have stayed the
    // same while its loop ran.
    static std::chrono::steady_clock::time_point previous;
    const auto moment = std::chrono::steady_clock::now();
    if (moment - previous < std::chrono::milliseconds(150)) return 0;
    previous = moment;
    win_window *root = win_find_window("ui23SDIdocument_W32");
    if (!root) root = win_find_window("ui23MDIroot_W32");
    if (!root) return 0;
    win_display_flush();
    // Until the form has drawn its items the window is one colour.
    win_dc *dc = win_window_raster(root);
    if (!dc) return 0;
    bool drawn = false;
    for (int y = 0; y < win_dc_height(dc) && !drawn; ++y)
        for (int x = 0; x < win_dc_width(dc) && !drawn; ++x) drawn = win_dc_get_pixel(dc, x, y) != win_dc_get_pixel(dc, 0, 0);
    if (!drawn) return 0;
    if (win_dc_write_png(dc, raster.c_str()) != 0) return 0;
    std::ifstream in(raster, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    same = now == last ? same + 1 : 0;
    last = now;
    if (same < 5) return 0;
    const std::string id = forms_shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
    if (id.empty()) return 0;
    forms_shell("import -window " + id + " png:" + shot);
    _exit(0);
}

// 0 when both pictures were taken of the module's window of that title.
int run_form(const std::vector<std::string> &args, const std::string &window_title, const std::string &raster_png,
             const std::string &shot_png)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        alarm(60);
        raster = raster_png, shot = shot_png, title = window_title;
        win_set_thread_timer(200, tick);
        forms_run(args);
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The sample form on the database from the keys.
int run(const std::string &keys, const std::string &db, const std::string &raster_png, const std::string &shot_png)
{
    const std::string script = raster_png + ".play";
    FILE *out = std::fopen(script.c_str(), "w");
    if (!out) return -1;
    std::fputs(keys.c_str(), out);
    std::fclose(out);
    const std::string module = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms/orders.fmx";
    return run_form({module, "USERID=scott/tiger@" + db, "PLAY=" + script}, "Orders", raster_png, shot_png);
}
}  // namespace sample_capture

// The sample form after its query by keys: what the server shows of its window is the window's
// headless raster, pixel for pixel, and that is the reviewed reference.
TEST(ScreenDisplay, TheSampleFormOnTheServerIsItsHeadlessRaster)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = scratch.path("orders.db");
    ASSERT_EQ(forms_shell("sqlite3 " + db + " < " + std::string(QUENDAL_SOURCE_DIR) + "/samples/forms/orders.sql && echo ok"),
              "ok");
    const std::string raster = scratch.path("raster.png"), shot = scratch.path("shot.png");
    ASSERT_EQ(sample_capture::run("KEY Execute_query\nKEY Next_block\n", db, raster, shot), 0);
    const std::string size = forms_shell("identify -format '%wx%h' " + raster);
    EXPECT_EQ(forms_shell("identify -format '%wx%h' " + shot), size);
    EXPECT_EQ(forms_shell("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0") << raster << " " << shot;
    EXPECT_EQ(forms_shell("compare -metric AE " + raster + " " + std::string(QUENDAL_SOURCE_DIR) +
                          "/forms/tests/sample_form.png null: 2>&1"),
              "0")
        << raster;
}

// A row failing validation on the server: an amount that is no number keeps the cursor there,
// and its field shows the built-in fail-validation look (white on the palette's red) in what
// the server shows, which is the headless raster; once a good amount passes no red is left.
TEST(ScreenDisplay, AFailedAmountShowsTheFailValidationLookOnTheServer)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = scratch.path("orders.db");
    ASSERT_EQ(forms_shell("sqlite3 " + db + " < " + std::string(QUENDAL_SOURCE_DIR) + "/samples/forms/orders.sql && echo ok"),
              "ok");
    const std::string keys = "KEY Execute_query\nKEY Next_block\nKEY Next_item\nKEY Next_item\nKEY Next_item\n"
                             "VALUE ORDERS ORDERS AMOUNT 1 12..5\nKEY Next_item\n";
    const auto red = [](const std::string &png) {
        return forms_shell("convert " + png + " -fill black +opaque 'rgb(192,0,0)' -fill white -opaque "
                           "'rgb(192,0,0)' -format '%[fx:int(mean*w*h+0.5)]' info:");
    };
    const std::string failed = scratch.path("failed.png"), failed_shot = scratch.path("failed-shot.png");
    ASSERT_EQ(sample_capture::run(keys, db, failed, failed_shot), 0);
    EXPECT_EQ(forms_shell("compare -metric AE " + failed + " " + failed_shot + " null: 2>&1"), "0") << failed_shot;
    EXPECT_GT(std::atoi(red(failed_shot).c_str()), 1000) << failed_shot;
    const std::string passed = scratch.path("passed.png"), passed_shot = scratch.path("passed-shot.png");
    ASSERT_EQ(sample_capture::run(keys + "VALUE ORDERS ORDERS AMOUNT 1 12.5\nKEY Next_item\n", db, passed, passed_shot), 0);
    EXPECT_EQ(forms_shell("compare -metric AE " + passed + " " + passed_shot + " null: 2>&1"), "0") << passed_shot;
    EXPECT_EQ(red(passed_shot), "0") << passed_shot;
}

// A MULTI_LINE item with SCROLLBAR in two rows on the server: each row's text edit shows its
// lines with the vertical bar at its right edge, as high as the edit; the server shows the
// window's headless raster, which is the reviewed reference.
TEST(ScreenDisplay, AMultiLineItemsScrollBarsShowBesideTheirTextEdits)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    form_desc desc;
    desc.name = "NOTES";
    desc.windows = {{"ROOT_WINDOW", "Notes", 0x800 | 0x2000, 0, 0, 300, 170}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 300, 170, 1}};
    form_block_desc b;
    b.name = "NOTES";
    b.records_displayed = 2;
    form_item_desc note;
    note.name = "NOTE", note.width = 400, note.canvas = "MAIN";
    note.x = 10, note.y = 10, note.display_width = 200, note.display_height = 60;
    note.type_flags = 0x0020 | 0x0200;  // MULTI_LINE, SCROLLBAR
    note.flags |= 0x8000;               // framed
    b.items = {note};
    desc.blocks = {b};
    const std::string module = module_writer().form(desc).write(scratch.path("notes.fmx"));
    const std::string script = scratch.path("notes.play");
    FILE *out = std::fopen(script.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("VALUE NOTES NOTES NOTE 1 \"one\\ntwo\\nthree\\nfour\\nfive\\nsix\"\nKEY Next_item\n", out);
    std::fclose(out);
    const std::string raster = scratch.path("raster.png"), shot = scratch.path("shot.png");
    ASSERT_EQ(sample_capture::run_form({module, "PLAY=" + script}, "Notes", raster, shot), 0);
    EXPECT_EQ(forms_shell("compare -metric AE " + raster + " " + shot + " null: 2>&1"), "0") << shot;
    EXPECT_EQ(forms_shell("compare -metric AE " + raster + " " + std::string(QUENDAL_SOURCE_DIR) +
                          "/forms/tests/multi_line_scroll_bars.png null: 2>&1"),
              "0")
        << raster;
}

// A text put on the display's clipboard with xclip is pasted into the current item by the
// Paste key at the caret, and reaches the record when the cursor leaves the item (the state
// log shows it); after select-all, Copy puts the item's whole value there for xclip to read.
TEST(ScreenDisplay, TheDisplaysClipboardIsPasted)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string dir = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms";
    const std::string db = scratch.path("orders.db");
    ASSERT_EQ(forms_shell("sqlite3 " + db + " < " + dir + "/orders.sql && echo ok"), "ok");
    const std::string script = scratch.path("paste.play"), log = scratch.path("state.log");
    FILE *out = std::fopen(script.c_str(), "w");
    std::fputs("KEY Execute_query\nKEY Next_block\nKEY Paste\nKEY Next_item\nKEY Previous_item\n", out);
    std::fclose(out);
    ASSERT_EQ(forms_shell("printf 4321 | xclip -selection clipboard -i >/dev/null 2>&1 && echo ok"), "ok");
    std::string program = AMBERVIK_PATH;
    const std::string module = dir + "/orders.fmx", user = "USERID=scott/tiger@" + db, play = "PLAY=" + script,
                      state = "LOG=" + log;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(user.c_str()),
                    const_cast<char *>(play.c_str()), const_cast<char *>(state.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_FALSE(window_named("Orders").empty());
    std::string text;
    wait_until([&] {
        text = forms_shell("cat " + log);
        return text.find("432120") != std::string::npos;
    }, 60, 200);
    EXPECT_NE(text.find("VALUE      432120"), std::string::npos) << text;
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
    // Copied after select-all, the item's whole value is on the display's clipboard.
    out = std::fopen(script.c_str(), "w");
    std::fputs("KEY Execute_query\nKEY Next_block\nKEY Select_all\nKEY Copy\nKEY Next_item\n", out);
    std::fclose(out);
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    std::string copied;
    wait_until([&] {
        copied = forms_shell("timeout 5 xclip -selection clipboard -o 2>/dev/null");
        return copied == "20";
    }, 60, 200);
    EXPECT_EQ(copied, "20");
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}

// A block with a check box and a radio group in three rows: the row of the record the initial
// values made shows the check box checked and the button "No" chosen, the rows without a
// record show neither; the look is the reviewed reference's, on the server and in the headless
// raster.
TEST(ScreenDisplay, CheckBoxesAndRadioGroupsShowTheirStates)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Choices", 0x800 | 0x2000, 0, 0, 360, 110}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 360, 110, 1}};
    form_block_desc b;
    b.name = "CHOICES";
    b.records_displayed = 3;
    form_item_desc paid;
    paid.name = "PAID", paid.kind = 0, paid.width = 1, paid.canvas = "MAIN";
    paid.x = 10, paid.y = 10, paid.display_width = 90, paid.display_height = 28;
    paid.label = "Paid", paid.initial = "Checked";
    paid.elements = {{"", "", "Y"}, {"", "", "N"}};
    form_item_desc answer;
    answer.name = "ANSWER", answer.kind = 6, answer.width = 3, answer.canvas = "MAIN", answer.initial = "no";
    answer.x = 110, answer.y = 10, answer.display_width = 240, answer.display_height = 28;
    answer.elements = {{"YES", "Yes", "Y", 110, 10, 70, 28}, {"NO", "No", "N", 190, 10, 70, 28},
                       {"MAYBE", "Maybe", "M", 270, 10, 80, 28}};
    b.items = {paid, answer};
    desc.blocks = {b};
    const std::string module = module_writer().form(desc).write(scratch.path("choices.fmx"));
    std::string program = AMBERVIK_PATH;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string choices = window_named("Choices");
    ASSERT_FALSE(choices.empty());
    const std::string shot = scratch.path("choices.png");
    settled_shot(choices, shot);
    EXPECT_EQ(forms_shell("compare -metric AE " + shot + " " + std::string(QUENDAL_SOURCE_DIR) +
                          "/forms/tests/choices_form.png null: 2>&1"),
              "0")
        << shot;
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
    // The same window's headless raster is what the server shows.
    const std::string raster = scratch.path("choices-raster.png"), again = scratch.path("choices-again.png");
    ASSERT_EQ(sample_capture::run_form({module}, "Choices", raster, again), 0);
    EXPECT_EQ(forms_shell("compare -metric AE " + raster + " " + again + " null: 2>&1"), "0") << raster;
    EXPECT_EQ(forms_shell("compare -metric AE " + raster + " " + std::string(QUENDAL_SOURCE_DIR) +
                          "/forms/tests/choices_form.png null: 2>&1"),
              "0")
        << raster;
}

// A person types into the form on the server with the recording on: the last allowed character
// of the auto-skip item CODE moves the cursor to NEXT once, where the rest of the typing goes,
// and a click back on CODE is an event of its own; the event file keeps all three in order and
// replays headless to the same values.
TEST(ScreenDisplay, TypingIntoAnAutoSkipItemIsRecordedAsTyped)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    form_desc desc;
    desc.name = "TYPED";
    desc.windows = {{"ROOT_WINDOW", "Typed", 0x800 | 0x2000, 0, 0, 300, 120}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 300, 120, 1}};
    form_block_desc b;
    b.name = "B";
    form_item_desc code;
    code.name = "CODE", code.width = 3, code.canvas = "MAIN", code.type_flags = 0x2;  // auto-skip
    code.x = 10, code.y = 10, code.display_width = 100, code.display_height = 24;
    form_item_desc next = code;
    next.name = "NEXT", next.width = 10, next.type_flags = 0, next.x = 150;
    b.items = {code, next};
    desc.blocks = {b};
    const std::string module = module_writer().form(desc).write(scratch.path("typed.fmx"));
    const std::string recorded = scratch.path("typed.play");
    std::string program = AMBERVIK_PATH;
    const std::string record = "RECORD=" + recorded;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(record.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string typed = window_named("Typed");
    ASSERT_FALSE(typed.empty());
    forms_shell(idle(typed) + "; xdotool mousemove --window " + typed + " 40 20 click 1; " + idle(typed) +
                "; xdotool type --delay 80 abcxy; " + idle(typed) + "; xdotool click 1; " + idle(typed));
    std::string text;
    wait_until([&] {
        text = forms_shell("grep -v '^#' " + recorded + " | grep -v '^$'");
        return text.find("CLICK") != std::string::npos;
    }, 60, 200);
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
    // The window's activation as it came on the screen is the operator's first event.
    EXPECT_EQ(text, "WINDOW TYPED WINDOW1 ACTIVATE\nVALUE TYPED B CODE 1 abc AUTO-SKIP\nVALUE TYPED B NEXT 1 xy\n"
                    "CLICK TYPED B CODE 1")
        << text;
    // The event file replays headless: the values are those typed.
    const std::string log = scratch.path("typed.log");
    FILE *out = std::fopen(recorded.c_str(), "a");
    std::fputs("KEY Exit\n", out);
    std::fclose(out);
    EXPECT_EQ(forms_shell("WIN_DISPLAY=headless " + program + " " + module + " PLAY=" + recorded + " LOG=" + log +
                          " >/dev/null 2>&1; echo $?"),
              "0");
    const std::string state = forms_shell("cat " + log);
    EXPECT_NE(state.find("abc"), std::string::npos) << state;
    EXPECT_NE(state.find("xy"), std::string::npos) << state;
}

// A person clicks the check box while the cursor is in the text item: the box shows its old
// state until the engine has moved the cursor there and applied the toggle, the event file
// keeps the click, and its replay headless toggles the box again through the box's own view.
TEST(ScreenDisplay, AClickedCheckBoxIsChangedOnceTheCursorIsThere)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    form_desc desc;
    desc.name = "CLICKED";
    desc.windows = {{"ROOT_WINDOW", "Clicked", 0x800 | 0x2000, 0, 0, 300, 120}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 300, 120, 1}};
    form_block_desc b;
    b.name = "B";
    form_item_desc code;
    code.name = "CODE", code.width = 5, code.canvas = "MAIN";
    code.x = 10, code.y = 10, code.display_width = 100, code.display_height = 24;
    form_item_desc paid;
    paid.name = "PAID", paid.kind = 0, paid.width = 1, paid.canvas = "MAIN", paid.label = "Paid";
    paid.x = 150, paid.y = 10, paid.display_width = 90, paid.display_height = 28;
    paid.elements = {{"", "", "Y"}, {"", "", "N"}};
    b.items = {code, paid};
    desc.blocks = {b};
    const std::string module = module_writer().form(desc).write(scratch.path("clicked.fmx"));
    const std::string recorded = scratch.path("clicked.play");
    std::string program = AMBERVIK_PATH;
    const std::string record = "RECORD=" + recorded;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(record.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string clicked = window_named("Clicked");
    ASSERT_FALSE(clicked.empty());
    forms_shell(idle(clicked) + "; xdotool mousemove --window " + clicked + " 160 24 click 1; " +
                idle(clicked));
    std::string text;
    wait_until([&] {
        text = forms_shell("grep -v '^#' " + recorded + " | grep -v '^$'");
        return text.find("PAID") != std::string::npos;
    }, 60, 200);
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
    EXPECT_EQ(text, "WINDOW CLICKED WINDOW1 ACTIVATE\nCLICK CLICKED B PAID 1") << text;
    const std::string log = scratch.path("clicked.log");
    FILE *out = std::fopen(recorded.c_str(), "a");
    std::fputs("KEY Exit\n", out);
    std::fclose(out);
    EXPECT_EQ(forms_shell("WIN_DISPLAY=headless " + program + " " + module + " PLAY=" + recorded + " LOG=" + log +
                          " >/dev/null 2>&1; echo $?"),
              "0");
    const std::string state = forms_shell("cat " + log);
    EXPECT_NE(state.find("CURFIELD   PAID"), std::string::npos) << state;
    EXPECT_NE(state.find("VALUE      Y"), std::string::npos) << state;
}

namespace {

// The PostgreSQL server of the test run, as psql reaches it.
std::string psql(const std::string &server, const std::string &sql)
{
    return forms_shell("psql '" + server + "' -Atqc \"" + sql + "\" 2>&1");
}

// A role that logs on with a password the server checks (the cluster trusts its own user
// only): a member of a group whose password lines head the server's pg_hba.conf. The name is
// this run's own, so that a copy of these tests run from another build tree on the same server
// neither drops this one's role nor counts its sessions.
std::string password_role(const std::string &server, const std::string &stem, const std::string &password)
{
    const std::string role = stem + "_" + std::to_string(::getpid());
    psql(server, "CREATE ROLE screen_password_logins NOLOGIN");
    put_postgres_hba_lines(psql(server, "SHOW hba_file"), "host all +screen_password_logins 127.0.0.1/32 "
                                                          "scram-sha-256\nlocal all +screen_password_logins "
                                                          "scram-sha-256\n");
    psql(server, "DROP ROLE IF EXISTS " + role);
    EXPECT_EQ(psql(server, "CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "' IN ROLE screen_password_logins"),
              "");
    EXPECT_EQ(psql(server, "SELECT pg_reload_conf()"), "t");
    return role;
}

// The logon dialog on the display, filled by the keyboard: a first logon whose password the
// server refuses brings it up; once Tab has gone round the dialog, the user name, Tab, a
// mixed-case password, Tab, the database and Return log on to PostgreSQL, whose server checks
// the password.
TEST(ScreenDisplay, TheLogonDialogTypedLogsOnToPostgreSQL)
{
    ASSERT_EQ(test_display().error, "");
    const char *server = std::getenv("QUENDAL_PG");
    if (!server) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
    PostgresObjects made(server);
    const std::string role = made.role(password_role(server, "screen_logon", "TiGer9x"));
    ASSERT_FALSE(testing::Test::HasFailure());
    // The database as the call interface names it: the server's connection without its user.
    std::string database = std::string("pg:") + server;
    const size_t user = database.find("user=");
    if (user != std::string::npos) database.erase(user, database.find(' ', user) - user + 1);

    forms_scratch scratch;
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Orders", 0x800 | 0x2000, 0, 0, 300, 200}};
    desc.canvases = {{"MAIN", 0x2, 300, 200, 1}};
    const std::string module = module_writer().form(desc).write(scratch.path("logon.fmx"));
    std::string program = AMBERVIK_PATH;
    const std::string userid = "USERID=" + role + "/wrong@" + database;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(userid.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string logon = window_named("Logon");
    ASSERT_FALSE(logon.empty());
    ASSERT_TRUE(wait_for_focus(logon));
    // Tab runs the ring user name, password, database, OK, Cancel and back to the user name.
    forms_shell("xdotool mousemove --window " + logon + " 150 15 click 1; " + idle(logon) +
                "; xdotool key --delay 80 Tab Tab Tab Tab Tab; " + idle(logon) + "; "
                "xdotool type --delay 40 " + role + "; xdotool key Tab; xdotool type --delay 40 TiGer9x; "
                "xdotool key Tab; xdotool type --delay 20 '" + database + "'; xdotool key Return");
    std::string sessions;
    for (int tries = 0; tries < 300 && sessions != "1"; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sessions = psql(server, "SELECT count(*) FROM pg_stat_activity WHERE usename = '" + role + "'");
    }
    EXPECT_EQ(sessions, "1");
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}

// The command-line dialog on the display when no module is named: the module typed into its
// file field, then (Tab past the browse button) the user name, password and database rows; the
// joined connect text logs the form on to PostgreSQL.
TEST(ScreenDisplay, TheCommandLineDialogTypedRunsTheForm)
{
    ASSERT_EQ(test_display().error, "");
    const char *server = std::getenv("QUENDAL_PG");
    if (!server) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
    PostgresObjects made(server);
    const std::string role = made.role(password_role(server, "screen_options", "Opt10ns"));
    ASSERT_FALSE(testing::Test::HasFailure());
    std::string database = std::string("pg:") + server;
    const size_t user = database.find("user=");
    if (user != std::string::npos) database.erase(user, database.find(' ', user) - user + 1);
    forms_scratch scratch;
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Orders", 0x800 | 0x2000, 0, 0, 300, 200}};
    desc.canvases = {{"MAIN", 0x2, 300, 200, 1}};
    const std::string module = module_writer().form(desc).write(scratch.path("options.fmx"));
    std::string program = AMBERVIK_PATH;
    char *argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string dialog = window_named("Options of the forms runtime");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(wait_for_focus(dialog));
    forms_shell("xdotool type --delay 20 '" + module + "'; xdotool key --delay 80 Tab Tab; "
                "xdotool type --delay 40 " + role + "; xdotool key Tab; xdotool type --delay 40 Opt10ns; "
                "xdotool key Tab; xdotool type --delay 20 '" + database + "'; xdotool key Return");
    EXPECT_FALSE(window_named("Orders").empty());
    std::string sessions;
    for (int tries = 0; tries < 300 && sessions != "1"; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sessions = psql(server, "SELECT count(*) FROM pg_stat_activity WHERE usename = '" + role + "'");
    }
    EXPECT_EQ(sessions, "1");
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}

}  // namespace

// A form run over a SQLite table whose OLE column holds an embedded picture object (stored with
// sqlite3's readfile()): after Execute_query the queried record's object shows in the OLE
// item's container view, its pixels on the server those of the bitmap ImageMagick made.
TEST(ScreenDisplay, AQueriedRecordsEmbeddedObjectShowsInItsContainer)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string bmp = scratch.path("mark.bmp"), object = scratch.path("mark.ole"), db = scratch.path("docs.db");
    ASSERT_EQ(forms_shell("convert -size 60x40 gradient:gold-navy -type TrueColor BMP3:" + bmp + " && echo ok"), "ok");
    std::ifstream in(bmp, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 14u);
    std::ofstream(object, std::ios::binary) << embedded_picture_object(file.substr(14), 60, 40);
    ASSERT_EQ(forms_shell("sqlite3 " + db + " \"create table docs (id integer, doc blob); insert into docs values "
                          "(1, readfile('" + object + "'))\" && echo ok"),
              "ok");
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Documents", 0x800 | 0x2000, 0, 0, 300, 200}};
    desc.canvases = {{"MAIN", 0x2, 300, 200, 1}};
    form_block_desc b;
    b.name = "DOCS", b.table = "docs";
    form_item_desc id;
    id.name = "ID", id.datatype = ICT_NUMBER, id.width = 10, id.flags |= IFFI_BASE_TABLE, id.column = "id";
    id.canvas = "MAIN", id.x = 10, id.y = 10, id.display_width = 60, id.display_height = 20;
    form_item_desc doc;
    doc.name = "DOC", doc.kind = IFFI_OLE_CONTAINER, doc.datatype = ICT_OLE, doc.width = 1, doc.canvas = "MAIN";
    doc.flags |= IFFI_BASE_TABLE, doc.column = "doc";
    doc.x = 100, doc.y = 50, doc.display_width = 96, doc.display_height = 72;
    b.items = {id, doc};
    desc.blocks = {b};
    const std::string module = module_writer().form(desc).write(scratch.path("docs.fmx"));
    const std::string script = scratch.path("query.play");
    std::ofstream(script) << "KEY Execute_query\n";
    std::string program = AMBERVIK_PATH;
    const std::string user = "USERID=scott/tiger@" + db, play = "PLAY=" + script;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(user.c_str()),
                    const_cast<char *>(play.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string window = window_named("Documents");
    ASSERT_FALSE(window.empty());
    const std::string shot = scratch.path("docs.png");
    settled_shot(window, shot);
    // The container draws its tenant at its top left, at the picture's own size.
    EXPECT_EQ(forms_shell("convert " + shot + " -crop 60x40+100+50 +repage png:- | compare -metric AE " + bmp +
                          " - null: 2>&1"),
              "0")
        << shot;
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}

namespace {

// A terminal resource file whose normal group of the display's terminal ("windows") binds function
// keys to the engine's key functions, written headless (the window system picks its display at
// start, so the caller's display stays as it was).
void write_terminal_keys(const std::string &path, const std::vector<std::pair<const char *, uint16_t>> &keys)
{
    const char *kept = std::getenv("WIN_DISPLAY");
    const std::string was = kept ? kept : "";
    ::setenv("WIN_DISPLAY", "headless", 1);
    {
        forms_contexts f;
        ASSERT_TRUE(f.ready());
        ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Keys", nullptr, nullptr, 1), 0);
        ut_context *tk = f.common->application;
        rem_file_request request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        rem_resource_file *file = remfcr(tk, &request);
        ASSERT_NE(file, nullptr);
        rem_node *root = remncr(tk);
        rem_node *list = remncl(tk, root, "entries");
        for (const auto &[binding, action] : keys) {
            rem_node *item = remnct(tk, list, "@tail");
            remnsu2(tk, item, "action", action);
            remnss(tk, item, "binding", binding, -1, 1);
            remnss(tk, item, "description", binding, -1, 1);
        }
        ASSERT_EQ(remrcr(tk, file, "windows-sqlmerrow-normal", "bindtable"), 0);
        ASSERT_EQ(remrsc(tk, file, "windows-sqlmerrow-normal", "bindtable", root, "entries"), 0);
        remndy(tk, root, nullptr);
        ASSERT_EQ(remfco(tk, file), 0);
        ASSERT_EQ(remfcl(tk, file), 0);
        icvbaf_shutdown_ui(f.common);
    }
    if (kept) ::setenv("WIN_DISPLAY", was.c_str(), 1);
    else ::unsetenv("WIN_DISPLAY");
}

}  // namespace

// The sample form typed by a person: the function keys of the terminal's file (on a display the
// terminal is "windows"), the customer's name typed as a query criterion, an order's amount
// retyped, another order deleted and a new one inserted, its status chosen with the mouse from
// its pop list (whose open list lies over the records below), then committed; the session's
// event file replays headless to the same rows on SQLite and on PostgreSQL.
TEST(ScreenDisplay, TheSampleFormTypedQueriesChangesDeletesAndCommits)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string dir = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms";
    const std::string db = scratch.path("orders.db");
    const std::string load = "rm -f " + db + " && sqlite3 " + db + " < " + dir + "/orders.sql && echo ok";
    ASSERT_EQ(forms_shell(load), "ok");
    const std::string terminal = scratch.path("keys.res");
    write_terminal_keys(terminal, {{"F11", 1}, {"F2", 76}, {"F3", 77}, {"F4", 71}, {"F5", 67}, {"F6", 63},
                                   {"F7", 65}, {"F8", 1000}, {"F9", 32}});
    const std::string recorded = scratch.path("typed.play");
    std::string program = AMBERVIK_PATH;
    const std::string module = dir + "/orders.fmx", user = "USERID=scott/tiger@" + db, record = "RECORD=" + recorded,
                      term = "TERM=" + terminal + ":zuvan", log = "LOG=" + scratch.path("typed.log");
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(user.c_str()),
                    const_cast<char *>(record.c_str()), const_cast<char *>(term.c_str()),
                    const_cast<char *>(log.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string orders = window_named("Orders");
    ASSERT_FALSE(orders.empty());
    // Each step is sent once the form has dealt with the one before.
    const std::string key = "; xdotool key --delay 150 ", type = "; xdotool type --delay 80 ",
                      click = "; xdotool mousemove --window " + orders + " ", then = "; " + idle(orders);
    forms_shell(idle(orders) + click + "40 20 click 1" + then + key + "F2" + then + key + "F11" + then + type +
                "Abb%" + then + key + "F3" + then + key + "F4" + then + key + "F11 F11 F11" + then + key +
                "End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace" + then + type +
                "1234.5" + then + key + "F5" + then + key + "F6" + then + key + "F7" + then + key + "F11" + type + "1" +
                key + "F11" + type + "30-12-2026" + key + "F11" + type + "10.25" + key + "F11" + then + click +
                "492 114 click 1" + then + click + "440 134 click 1" + then + key + "F8" + then + key + "F9" + then);
    // Exit ends the run; one still running a minute later is ended here.
    wait_for_process_end(pid, 60000);
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
    const std::string text = forms_shell("grep -v '^#' " + recorded + " | grep -v '^$' | grep -v '^KEY Next_item$'");
    EXPECT_EQ(text, "WINDOW ORDERS WINDOW1 ACTIVATE\nKEY Enter_query\nVALUE ORDERS CUSTOMERS NAME 1 Abb%\nKEY Execute_query\nKEY Next_block\n"
                    "VALUE ORDERS ORDERS AMOUNT 1 \"  1234.5\"\nKEY Next_record\nKEY Delete_record\n"
                    "KEY Create_record\nVALUE ORDERS ORDERS CUSTOMER_ID 3 1\n"
                    "VALUE ORDERS ORDERS ORDER_DATE 3 30-12-2026\nVALUE ORDERS ORDERS AMOUNT 3 10.25\n"
                    "CLICK ORDERS ORDERS STATUS 3 O\nKEY Commit_form\nKEY Exit")
        << text;
    const std::string rows_query = "sqlite3 -csv " + db +
                                   " \"select order_id, cast(round(amount * 100) as integer) from orders where "
                                   "customer_id = 1 order by order_id\"";
    const std::string typed_rows = forms_shell(rows_query);
    EXPECT_NE(typed_rows.find("20,123450\n60,80140"), std::string::npos) << typed_rows;
    EXPECT_EQ(typed_rows.find("\n40,"), std::string::npos) << typed_rows;
    EXPECT_EQ(forms_shell("sqlite3 -csv " + db + " \"select order_id, customer_id, order_date, amount, status from "
                          "orders where order_id = 201\""),
              "201,1,\"2026-12-30 00:00:00\",10.25,O")
        << "the inserted order with the status chosen from its list";
    // The event file replays headless on a fresh database to the same rows.
    ASSERT_EQ(forms_shell(load), "ok");
    forms_shell("WIN_DISPLAY=headless " + program + " " + module + " " + user + " PLAY=" + recorded +
                " LOG=" + scratch.path("replayed.log") + " >/dev/null 2>&1");
    EXPECT_EQ(forms_shell(rows_query), typed_rows);
    const auto state_log = [&](const char *name) {
        return forms_shell("grep -v -e '^SYSDATE' -e '^# Created: ' " + scratch.path(name));
    };
    EXPECT_FALSE(state_log("typed.log").empty());
    EXPECT_EQ(state_log("replayed.log"), state_log("typed.log")) << "the same state log";
    // And on PostgreSQL, where psql shows the same rows.
    const char *pg = std::getenv("QUENDAL_PG");
    if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
    PostgresObjects made(pg);
    const std::string schema = made.schema("screen_orders_" + std::to_string(::getpid())),
                      server = "psql '" + std::string(pg) + "' -q -v ON_ERROR_STOP=1",
                      path = "PGOPTIONS='-c search_path=" + schema + "' ";
    ASSERT_EQ(forms_shell(server + " -c 'drop schema if exists " + schema + " cascade' -c 'create schema " + schema +
                          "' 2>/dev/null && " + path + server + " -f " + dir + "/orders.sql >/dev/null 2>&1 && echo ok"),
              "ok");
    forms_shell(path + "WIN_DISPLAY=headless " + program + " " + module + " 'USERID=quendal/unused@pg:" + pg +
                "' PLAY=" + recorded + " >/dev/null 2>&1");
    EXPECT_EQ(forms_shell(path + server + " -At -F, -c \"select order_id, cast(round(amount * 100) as integer) from "
                                          "orders where customer_id = 1 order by order_id\""),
              typed_rows);
}


// Clicks from the display on a form's canvases reach them: the form's WHEN-MOUSE-CLICK trigger
// fires for a click on an empty place of the content canvas and for one where two stacked
// canvases overlap (which the one defined last, lying on top, hears), and not for a press on
// the content canvas released over a stacked canvas above it.
TEST(ScreenDisplay, AClickOnACanvasFiresItsMouseClickTriggerThere)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = scratch.path("clicks.db");
    ASSERT_EQ(forms_shell("sqlite3 " + db + " 'create table t (n integer)' && echo ok"), "ok");
    form_desc desc;
    desc.name = "CANVASCLICK";
    desc.windows = {{"ROOT_WINDOW", "Canvas click", 0x800 | 0x2000, 0, 0, 400, 300}};
    desc.canvases = {{"MAIN", 0x2, 400, 300, 1},
                     {"COVER", 0x4 | 0x10, 0, 0, 1, 20, 20, 200, 100},
                     {"ABOVE", 0x4 | 0x10, 0, 0, 1, 120, 60, 200, 120}};
    form_block_desc b;
    b.name = "B";
    form_item_desc code;
    code.name = "CODE", code.width = 5, code.canvas = "MAIN";
    code.x = 10, code.y = 250, code.display_width = 100, code.display_height = 24;
    b.items = {code};
    desc.blocks = {b};
    // The trigger says it ran by the failure message of a step whose query finds no row (queries
    // are what a step may run outside a commit).
    form_trigger_desc click{106, 0, ""};
    click.steps = {{0x20, "select 1 where 0 = 1", "clicked", "", "", ""}};
    desc.trigger_lists = {{"", "", {click}}};
    const std::string module = module_writer().form(desc).write(scratch.path("canvasclick.fmx"));
    std::string program = AMBERVIK_PATH;
    const std::string user = "USERID=scott/tiger@" + db, told = scratch.path("told.txt");
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(user.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, told.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const std::string clicked = window_named("Canvas click");
    ASSERT_FALSE(clicked.empty());
    // (350, 150) lies on the content canvas alone, (150, 80) on both stacked canvases.
    forms_shell(idle(clicked) + "; xdotool mousemove --window " + clicked + " 350 150 click 1; " + idle(clicked) + "; "
                "xdotool mousemove --window " + clicked + " 150 80 click 1");
    std::string clicks;
    wait_until([&] {
        clicks = forms_shell("grep '^clicked' " + told);
        return clicks == "clicked\nclicked";
    }, 60, 200);
    EXPECT_EQ(clicks, "clicked\nclicked") << forms_shell("cat " + told);
    // Pressed on the content canvas and released over the stacked one above it: no click.
    forms_shell("xdotool mousemove --window " + clicked + " 350 150 mousedown 1; " + idle(clicked) + "; "
                "xdotool mousemove --window " + clicked + " 150 80; " + idle(clicked) + "; xdotool mouseup 1; " + idle(clicked));
    EXPECT_EQ(forms_shell("grep '^clicked' " + told), "clicked\nclicked") << forms_shell("cat " + told);
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}

// Clicks from the display on a form's items: a click on a text item fires the form's
// WHEN-MOUSE-CLICK; a press on that item released over the item beside it fires none.
TEST(ScreenDisplay, APressOnOneItemReleasedOverAnotherIsNoClick)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = scratch.path("items.db");
    ASSERT_EQ(forms_shell("sqlite3 " + db + " 'create table t (n integer)' && echo ok"), "ok");
    form_desc desc;
    desc.name = "ITEMCLICK";
    desc.windows = {{"ROOT_WINDOW", "Item click", 0x800 | 0x2000, 0, 0, 400, 200}};
    desc.canvases = {{"MAIN", 0x2, 400, 200, 1}};
    form_block_desc b;
    b.name = "B";
    form_item_desc code, name;
    code.name = "CODE", code.width = 5, code.canvas = "MAIN";
    code.x = 10, code.y = 60, code.display_width = 120, code.display_height = 24;
    name.name = "NAME", name.width = 10, name.canvas = "MAIN";
    name.x = 200, name.y = 60, name.display_width = 120, name.display_height = 24;
    b.items = {code, name};
    desc.blocks = {b};
    // The trigger says it ran by the failure message of a query that finds no row.
    form_trigger_desc click{106, 0, ""};
    form_step_desc step;
    step.flags = 0x20, step.statement = "select 1 where 0 = 1", step.failure_message = "clicked";
    click.steps = {step};
    desc.trigger_lists = {{"", "", {click}}};
    const std::string module = module_writer().form(desc).write(scratch.path("itemclick.fmx"));
    std::string program = AMBERVIK_PATH;
    const std::string user = "USERID=scott/tiger@" + db, told = scratch.path("told.txt");
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(user.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, told.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const std::string window = window_named("Item click");
    ASSERT_FALSE(window.empty());
    // (60, 72) lies on CODE, (250, 72) on NAME.
    forms_shell(idle(window) + "; xdotool mousemove --window " + window + " 60 72 click 1");
    std::string clicks;
    wait_until([&] {
        clicks = forms_shell("grep '^clicked' " + told);
        return clicks == "clicked";
    }, 60, 200);
    EXPECT_EQ(clicks, "clicked") << forms_shell("cat " + told);
    // The pointer is still over CODE: a move to where it is would wait for motion that never
    // comes.
    forms_shell("xdotool mousedown 1; " + idle(window) + "; "
                "xdotool mousemove --window " + window + " 250 72; " + idle(window) + "; xdotool mouseup 1; " + idle(window));
    EXPECT_EQ(forms_shell("grep '^clicked' " + told), "clicked") << forms_shell("cat " + told);
    // A click on the other item is one again.
    forms_shell("xdotool click 1");
    wait_until([&] {
        clicks = forms_shell("grep '^clicked' " + told);
        return clicks == "clicked\nclicked";
    }, 60, 200);
    EXPECT_EQ(clicks, "clicked\nclicked") << forms_shell("cat " + told);
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}

// A person types '12..5' into an order's amount of the sample form and leaves the item: the
// amount is refused with message 409, whose text the status line shows along the bottom of
// the root window, as the reviewed reference shows it.
TEST(ScreenDisplay, ANumberWithTwoDecimalCharactersShowsMessage409OnTheStatusLine)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string dir = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms";
    const std::string db = scratch.path("orders.db");
    ASSERT_EQ(forms_shell("sqlite3 " + db + " < " + dir + "/orders.sql && echo ok"), "ok");
    const std::string terminal = scratch.path("keys.res");
    write_terminal_keys(terminal, {{"F11", 1}});
    const std::string script = scratch.path("query.play");
    std::ofstream(script) << "KEY Execute_query\nKEY Next_block\n";
    std::string program = AMBERVIK_PATH;
    const std::string module = dir + "/orders.fmx", user = "USERID=scott/tiger@" + db, play = "PLAY=" + script,
                      term = "TERM=" + terminal + ":zuvan", record = "RECORD=" + scratch.path("typed.play");
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(user.c_str()),
                    const_cast<char *>(play.c_str()), const_cast<char *>(term.c_str()),
                    const_cast<char *>(record.c_str()), nullptr};
    // Standard error is the message line's copy.
    const std::string errors = scratch.path("errors.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const std::string orders = window_named("Orders");
    ASSERT_FALSE(orders.empty());
    // The first order's amount clicked, its text replaced by the typing, then Next_item.
    forms_shell(idle(orders) + "; xdotool mousemove --window " + orders + " 340 71 click 1; " + idle(orders) + "; "
                "xdotool key --delay 100 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
                "BackSpace BackSpace BackSpace; " + idle(orders) + "; xdotool type --delay 80 12..5; " + idle(orders) + "; "
                "xdotool key F11");
    const std::string shot = scratch.path("refused.png");
    settled_shot(orders, shot);
    const std::string size = window_size(orders);
    const int height = std::stoi(size.substr(size.find(' ') + 1));
    // The status line: the strip below the 200 pixels of the canvas.
    const std::string strip = scratch.path("status.png");
    forms_shell("convert " + shot + " -crop " + std::to_string(std::stoi(size)) + "x" + std::to_string(height - 200) +
                "+0+200 +repage " + strip);
    EXPECT_EQ(forms_shell("compare -metric AE " + strip + " " + std::string(QUENDAL_SOURCE_DIR) +
                          "/forms/tests/message_409_status.png null: 2>&1"),
              "0")
        << strip;
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
    EXPECT_NE(forms_shell("cat " + errors).find("Only one decimal character is allowed in a number."), std::string::npos)
        << forms_shell("cat " + errors);
    // The refused value stayed in the item: the cursor never left the amount.
    const std::string typed = forms_shell("grep -v '^#' " + scratch.path("typed.play") + " | grep -v '^$'");
    EXPECT_EQ(typed.find("ORDER_DATE"), std::string::npos) << typed;
}

// A form calling another with HIDE: while the called form runs in the main window they share,
// the caller's canvas is off the screen, and it is back, with the caller's title, once the
// called form ends. The call is the caller's WHEN-NEW-FORM-INSTANCE step, the
// called form ends with the Exit key.
TEST(ScreenDisplay, ACalledFormHidesItsCallerUntilItEnds)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    form_desc caller;
    caller.name = "CALLER";
    caller.windows = {{"ROOT_WINDOW", "Caller", 0x800 | 0x2000, 0, 0, 400, 300}};
    caller.canvases = {{"MAIN", 0x2, 400, 300, 1}};
    form_block_desc b;
    b.name = "B";
    form_item_desc field;
    field.name = "FIELD", field.canvas = "MAIN", field.x = 150, field.y = 120;
    field.display_width = 100, field.display_height = 24;
    b.items = {field};
    caller.blocks = {b};
    form_trigger_desc start{100, 0x02, ""};
    start.steps = {{0, "#exemacro call called;", "", "", "", ""}};
    caller.trigger_lists = {{"", "", {start}}};
    module_writer().form(caller).write(scratch.path("caller.fmx"));
    form_desc called;
    called.name = "CALLED";
    called.windows = {{"ROOT_WINDOW", "Called", 0x800 | 0x2000, 0, 0, 400, 300}};
    called.canvases = {{"PAGE", 0x2, 120, 80, 1}};
    form_block_desc n;
    n.name = "N";
    form_item_desc note;
    note.name = "NOTE", note.canvas = "PAGE", note.x = 10, note.y = 10;
    note.display_width = 60, note.display_height = 24;
    n.items = {note};
    called.blocks = {n};
    module_writer().form(called).write(scratch.path("called.fmx"));
    const std::string terminal = scratch.path("keys.res");
    write_terminal_keys(terminal, {{"F9", 32}});
    // The called module is found in the folder the runtime starts in.
    const std::string command = "cd '" + scratch.folder + "' && exec '" + std::string(AMBERVIK_PATH) +
                                "' caller.fmx 'TERM=" + terminal + ":zuvan' 2>errors.txt";
    std::string shell = "/bin/sh";
    char dash_c[] = "-c";
    char *argv[] = {shell.data(), dash_c, const_cast<char *>(command.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, shell.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string window = window_named("Called");
    ASSERT_FALSE(window.empty()) << "the called form took the main window";
    // A settled screenshot's pixel at (x, y).
    const std::string shot = scratch.path("shot.png");
    const auto settle = [&] { settled_shot(window, shot, 30); };
    const auto pixel = [&](int x, int y) {
        return forms_shell("convert " + shot + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                           " -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:");
    };
    settle();
    // The caller's canvas is off the screen: beside the called form's small canvas the window's
    // own background shows, where the caller's canvas would cover it.
    const std::string beside = pixel(200, 132), called_canvas = pixel(60, 40);
    EXPECT_EQ(beside, pixel(390, 290)) << "nothing of the caller's canvas while the called form runs";
    EXPECT_NE(beside, called_canvas);
    forms_shell("xdotool mousemove --window " + window + " 30 20 click 1; " + idle(window) + "; xdotool key F9");
    ASSERT_EQ(window_named("Caller"), window) << "the caller's title is back" << forms_shell("cat '" + scratch.folder + "/errors.txt'");
    settle();
    EXPECT_NE(pixel(200, 132), beside) << "the caller's canvas covers the window again";
    EXPECT_EQ(pixel(200, 132), pixel(390, 290));
    forms_shell("xdotool mousemove --window " + window + " 200 132 click 1; " + idle(window) + "; xdotool key F9");
    // Exit ends the run; one still running a minute later is ended here.
    wait_for_process_end(pid, 60000);
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}

// The screen follows the cursor: a stacked canvas that is not shown at load comes up over the
// content canvas when the Next_item key takes the cursor to an item on it (its raised frame
// shows where only the content canvas was).
TEST(ScreenDisplay, TheCursorsStackedCanvasComesUpWhenTheCursorGoesThere)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    form_desc desc;
    desc.name = "POPUPS";
    desc.windows = {{"ROOT_WINDOW", "Popups", 0x800 | 0x2000, 0, 0, 400, 300}};
    desc.canvases = {{"MAIN", 0x2, 400, 300, 1}, {"POPUP", 0x10, 0, 0, 1, 20, 20, 200, 100}};
    form_block_desc b;
    b.name = "B";
    form_item_desc first, second;
    first.name = "FIRST", first.canvas = "MAIN", first.x = 250, first.y = 200;
    first.display_width = 100, first.display_height = 24;
    second.name = "SECOND", second.canvas = "POPUP", second.x = 10, second.y = 10;
    second.display_width = 80, second.display_height = 24;
    b.items = {first, second};
    desc.blocks = {b};
    const std::string module = module_writer().form(desc).write(scratch.path("popups.fmx"));
    const std::string terminal = scratch.path("keys.res");
    write_terminal_keys(terminal, {{"F11", 1}, {"F9", 32}});
    std::string program = AMBERVIK_PATH;
    const std::string term = "TERM=" + terminal + ":zuvan";
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(term.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    const std::string window = window_named("Popups");
    ASSERT_FALSE(window.empty());
    const std::string shot = scratch.path("shot.png");
    const auto settle = [&] { settled_shot(window, shot, 30); };
    const auto pixel = [&](int x, int y) {
        return forms_shell("convert " + shot + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                           " -format '%[pixel:p{0,0}]' info:");
    };
    settle();
    EXPECT_EQ(pixel(20, 60), pixel(100, 60)) << "the stacked canvas waits while the cursor is elsewhere";
    forms_shell("xdotool mousemove --window " + window + " 300 212 click 1; " + idle(window) + "; xdotool key F11");
    for (int tries = 0; tries < 30; ++tries) {
        settle();
        if (pixel(20, 60) != pixel(100, 60)) break;
    }
    EXPECT_NE(pixel(20, 60), pixel(100, 60)) << "its frame shows once the cursor is on its item";
    forms_shell("xdotool key F9");
    // Exit ends the run; one still running a minute later is ended here.
    wait_for_process_end(pid, 60000);
    EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM";
}
