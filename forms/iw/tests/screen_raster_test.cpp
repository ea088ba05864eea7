// A form's windows and canvases on a private X server: the root window with its content canvas
// and two overlapping bevelled stacked canvases, and a second window with a bevelled horizontal
// toolbar along its top above its content canvas, show on the server exactly what their
// headless rasters hold, and that is the reviewed picture, before and after the lower stacked
// canvas is raised (the raised canvas is drawn again over the other). Window events from the
// server become the form's window triggers as a play file's do.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "iffix.h"
#include "ifzmac.h"
#include "iq.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "win.h"
#include "win_dc.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// Each picture is checked twice, the server's window against the headless raster and the raster
// against the stored PNG, so wrong painting and a wrong transfer to the server show up as separate
// failures.
TEST(ScreenRaster, TheServerShowsTheRasterBeforeAndAfterARaise)
{
    // The private X server must be up before the user interface starts below, which needs a
    // display; an error text here ends the test at once.
    ASSERT_EQ(test_display().error, "");
    forms_contexts f;
    forms_scratch scratch;
    ASSERT_TRUE(f.ready());
    pifgc c = f.engine;
    ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Screen", nullptr, nullptr, 1), 0);
    ifxc run{};
    // run is a local of the test, so the engine's pointer to it is set back to null before the
    // test returns.
    c->current_run = &run;
    form_desc desc;
    // The order matters: windows[0] is the root window and windows[1] the detail window further
    // down, while the canvases name their window by a number counted from 1.
    desc.windows = {{"ROOT_WINDOW", "Stacked Canvases", 0x800 | 0x2000, 0, 0, 400, 300},
                    {"DETAIL", "Detail", 0x2000, 440, 40, 200, 120}};
    // COVER spans x 20 to 220 and y 20 to 120, ABOVE x 120 to 320 and y 60 to 180. They share the
    // 100 by 60 area from (120, 60) to (220, 120), the part whose picture changes with the
    // stacking order.
    desc.canvases = {{"MAIN", 0x2, 400, 300, 1},
                     {"COVER", 0x4 | 0x10, 0, 0, 1, 20, 20, 200, 100},
                     {"ABOVE", 0x4 | 0x10, 0, 0, 1, 120, 60, 200, 120},
                     {"LINES", 0x2, 200, 120, 2},
                     {"TOOLS", 0x2002 | 0x10, 200, 30, 2}};
    const std::string path = module_writer().form(desc).write(scratch.path("stacked.fmx"));
    iffm *form = nullptr;
    sif_image *image = nullptr;
    ASSERT_EQ(iffix_load_form(c, &form, &image, path.c_str(), &run), 0);
    c->ifgc_cfm = form;
    iwwnx_show_window(c, &form->screen->windows[1], 1);
    iwwnx_show_pending_windows(c);
    // Twenty rounds with a 10 ms pause give the server at least 200 ms to send its paint events.
    // The bound of 1000 messages a round keeps a steady stream of them from holding the test up
    // for ever.
    const auto pump = [&] {
        win_msg m{};
        for (int i = 0; i < 20; ++i) {
            for (int k = 0; k < 1000 && win_peek(&m, 0, 0, 1); ++k) win_dispatch(&m);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // The search waits until the window is visible, and timeout ends the wait after 20 seconds.
    // The name is anchored at both ends so that no other window with a longer title matches.
    const std::string id =
        forms_shell("timeout 20 xdotool search --sync --onlyvisible --name '^Stacked Canvases$' | head -1");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    const std::string detail_id =
        forms_shell("timeout 20 xdotool search --sync --onlyvisible --name '^Detail$' | head -1");
    ASSERT_FALSE(detail_id.empty()) << "the second window did not appear";
    // Both system windows are needed for their rasters; the ids found by xdotool name the same two
    // windows on the server's side.
    win_window *root_system = uiwnzSystemWindow(form->screen->windows[0].window);
    win_window *detail_system = uiwnzSystemWindow(form->screen->windows[1].window);
    ASSERT_NE(root_system, nullptr);
    ASSERT_NE(detail_system, nullptr);
    // The messages are run first, so that both pictures hold the finished painting. The AE metric
    // counts the pixels that differ, so "0" means identical; compare writes it to the error
    // stream, hence 2>&1.
    const auto compare = [&](const std::string &name, win_window *system, const std::string &id) {
        pump();
        const std::string raster = scratch.path(name + "-raster.png"), shot = scratch.path(name + "-shot.png");
        EXPECT_EQ(win_dc_write_png(win_window_raster(system), raster.c_str()), 0);
        forms_shell("import -window " + id + " png:" + shot);
        // The shot is cut to the raster's own size from the top left corner, since compare needs
        // two pictures of the same size for a pixel count.
        const std::string size = forms_shell("identify -format '%wx%h' " + raster);
        EXPECT_EQ(forms_shell("convert " + shot + " -crop " + size + "+0+0 +repage png:- | compare -metric AE " +
                              raster + " - null: 2>&1"),
                  "0")
            << name;
        EXPECT_EQ(forms_shell("compare -metric AE " + raster + " " + std::string(REFERENCES) + "/" + name + ".png null: 2>&1"), "0")
            << raster;
    };
    compare("stacked_canvases", root_system, id);
    compare("toolbar_window", detail_system, detail_id);
    // canvases[1] is COVER, which lies under ABOVE in the first picture. After the raise it must
    // head the window's stack, and the third picture must show it over the shared area.
    iwvch &cover = form->screen->canvases[1];
    ASSERT_EQ(iwwn_raise_view(c, &cover, nullptr, 1), 0);
    EXPECT_EQ(form->screen->windows[0].stack_head, &cover);
    compare("stacked_canvases_raised", root_system, id);
    // The form goes while the run and the user interface are still there, then the run, then the
    // interface the form's windows lived in.
    iffix_close_form(c, form);
    c->current_run = nullptr;
    icvbaf_shutdown_ui(f.common);
}

// On a display each form's root window is the runtime's main window: two forms share it, and
// whichever is current shows its content there (the other's is hidden and remembered) with its
// own title; a stacked canvas hidden with its form comes back with it. An item's canvas scrolls
// so that a row widget beyond the window's edge comes into view.
TEST(ScreenRaster, TwoFormsShareTheMainWindowInTurn)
{
    ASSERT_EQ(test_display().error, "");
    forms_contexts f;
    forms_scratch scratch;
    ASSERT_TRUE(f.ready());
    pifgc c = f.engine;
    ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Screen", nullptr, nullptr, 1), 0);
    ut_context *tk = f.common->application;
    iw_register_item_types(c, 1);
    // One run for each form. current_run must name the run of the form being worked on, which is
    // why it is switched together with ifgc_cfm when the forms are closed.
    ifxc runs[2]{};
    c->current_run = &runs[0];
    // Both forms get the same layout and differ in the title alone: a 600 wide content canvas
    // behind a 300 wide window, and an item from x 500 to 560, out of view until the canvas is
    // scrolled.
    auto load = [&](const char *title, const char *file, iffm **form, ifxc *run) {
        form_desc desc;
        desc.windows = {{"ROOT_WINDOW", title, 0x800 | 0x2000, 0, 0, 300, 200}};
        desc.canvases = {{"MAIN", 0x2, 600, 200, 1}, {"NOTE", 0x4 | 0x10, 0, 0, 1, 20, 20, 100, 60}};
        form_block_desc b;
        b.name = "B";
        form_item_desc far;
        far.name = "FAR", far.canvas = "MAIN", far.x = 500, far.y = 10, far.display_width = 60;
        far.display_height = 24;
        b.items = {far};
        desc.blocks = {b};
        const std::string path = module_writer().form(desc).write(scratch.path(file));
        sif_image *image = nullptr;
        ASSERT_EQ(iffix_load_form(c, form, &image, path.c_str(), run), 0);
    };
    iffm *first = nullptr, *second = nullptr;
    load("First", "first.fmx", &first, &runs[0]);
    ASSERT_NE(first, nullptr);
    c->ifgc_cfm = first;
    iwwnx_show_pending_windows(c);
    iwwn &first_root = first->screen->windows[0];
    ASSERT_EQ(first_root.window, f.common->main_window) << "the root window is the main window";
    iwvch &first_main = first->screen->canvases[0], &first_note = first->screen->canvases[1];
    EXPECT_TRUE(iwvc_view_has_flags(&first_main, IWVC_DISPLAYED));
    load("Second", "second.fmx", &second, &runs[1]);
    ASSERT_NE(second, nullptr);
    iwwn &second_root = second->screen->windows[0];
    EXPECT_EQ(second_root.window, f.common->main_window);
    // The incoming form is made the current one before the switch, and the switch is told which
    // form leaves and which comes; the same order is used on the way back.
    c->ifgc_cfm = second;
    iwwn_switch_form_windows(c, first, second);
    iwwnx_show_pending_windows(c);
    // The title is copied into a string before uiwnf releases the attributes. A missing text or a
    // length of zero or less gives an empty string.
    const auto title = [&] {
        ui_window_attrs a{};
        a.mask = 0x200;
        uiwng(tk, static_cast<ui_window *>(f.common->main_window), &a);
        std::string text = a.title.text ? std::string(a.title.text, a.title.length > 0 ? size_t(a.title.length) : 0)
                                        : std::string();
        uiwnf(tk, &a);
        return text;
    };
    EXPECT_EQ(title(), "Second");
    // The leaving form's content canvas and its stacked canvas are both hidden, but the stacked
    // one also carries IWVC_REMEMBERED, the mark for showing it again when its form returns.
    EXPECT_FALSE(iwvc_view_has_flags(&first_main, IWVC_DISPLAYED));
    EXPECT_FALSE(iwvc_view_has_flags(&first_note, IWVC_DISPLAYED));
    EXPECT_TRUE(iwvc_view_has_flags(&first_note, IWVC_REMEMBERED));
    EXPECT_TRUE(iwvc_view_has_flags(&second->screen->canvases[0], IWVC_DISPLAYED));
    EXPECT_NE(forms_shell("timeout 20 xdotool search --sync --onlyvisible --name '^Second$' | head -1"), "");
    c->ifgc_cfm = first;
    iwwn_switch_form_windows(c, second, first);
    EXPECT_EQ(title(), "First");
    EXPECT_TRUE(iwvc_view_has_flags(&first_main, IWVC_DISPLAYED));
    EXPECT_TRUE(iwvc_view_has_flags(&first_note, IWVC_DISPLAYED));
    EXPECT_FALSE(iwvc_view_has_flags(&second->screen->canvases[0], IWVC_DISPLAYED));
    // The item at x 500 lies past the 300-wide window: scrolling to it moves the canvas.
    iffi_item *far = first->blocks->items;
    // The item's row has no view before this, and scrolling needs one to bring into sight.
    for (iwvch &v : first->screen->canvases) iwwn_create_item_widgets(c, &v);
    ui_view *widget = iffix_item_type_of(c, far)->row_widget(c, nullptr, far, 0);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(first_main.x_on_canvas, 0);
    iwwnie_scroll_to_item(c, far, widget);
    // The item's right edge is 500 + 60 = 560, so the canvas must move until that edge meets the
    // window's: with one pixel to a form unit, 560 - 300 = 260. The sum is done in pixels and
    // turned back into form units.
    EXPECT_EQ(first_main.x_on_canvas, iw_unscale(c, first, int16_t(iw_scale(c, first, 560, 0) - 300), 0));
    iwwnie_scroll_to_item(c, far, widget);
    EXPECT_GT(first_main.x_on_canvas, 0) << "a widget in view stays where it is";
    // Each form is closed as the current form with its own run, the second before the first.
    c->ifgc_cfm = second;
    c->current_run = &runs[1];
    iffix_close_form(c, second);
    c->ifgc_cfm = first;
    c->current_run = &runs[0];
    iffix_close_form(c, first);
    c->current_run = nullptr;
    icvbaf_shutdown_ui(f.common);
}

// The server's events taken in and the toolkit's queued events handed to their views, until
// neither has more.
void pump_events(ut_context *tk)
{
    // Besides the server's messages this empties the toolkit's own event lists, which hold what
    // the dispatched messages queued. Thirty rounds with 10 ms pauses let late events arrive; the
    // counts bound each inner loop.
    win_msg m{};
    for (int i = 0; i < 30; ++i) {
        for (int k = 0; k < 1000 && win_peek(&m, 0, 0, 1); ++k) win_dispatch(&m);
        for (int list = 0; list < UIEQ_LISTS; ++list)
            for (int k = 0; k < 1000 && uiezDispatchFirst(tk, list); ++k) {
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::pair<int32_t, int32_t>> take_pending(pifgc c, ifxc &run)
{
    // The result keeps the queue's order as pairs of event code and window number. The queue is
    // left empty, so a caller may also use this just to drop what earlier steps queued.
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const ifztma_event *e = run.pending_events; e; e = e->next) out.emplace_back(e->code, e->window);
    while (ifztma_event *e = run.pending_events) {
        // The head moves on before the event is freed, since next is read from the event itself.
        run.pending_events = e->next;
        ifzmsg_free(c, e);
    }
    return out;
}

// While a play file is read, a resize of the window on the server fires no
// WHEN-WINDOW-RESIZED; the play file's WINDOW RESIZE gives the server's window the recorded
// size and fires it; outside a play the server's resize fires it.
TEST(ScreenRaster, AResizeFromTheServerFiresOnlyOutsideAReplay)
{
    ASSERT_EQ(test_display().error, "");
    forms_contexts f;
    forms_scratch scratch;
    ASSERT_TRUE(f.ready());
    pifgc c = f.engine;
    ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Screen", nullptr, nullptr, 1), 0);
    ifxc run{};
    c->current_run = &run;
    form_desc desc;
    desc.name = "RESIZING";
    // The window to resize is the form's second one, apart from the root window, so the events
    // expected below carry window number 2.
    desc.windows = {{"ROOT_WINDOW", "", 0x800 | 0x2000, 0, 0, 100, 80},
                    {"OWN", "Resizing", 0x2000, 40, 300, 300, 200}};
    desc.canvases = {{"MAIN", 0x2, 100, 80, 1}, {"PAGE", 0x2, 600, 400, 2}};
    const std::string path = module_writer().form(desc).write(scratch.path("resizing.fmx"));
    iffm *form = nullptr;
    sif_image *image = nullptr;
    ASSERT_EQ(iffix_load_form(c, &form, &image, path.c_str(), &run), 0);
    c->ifgc_cfm = form;
    iwwnx_show_window(c, &form->screen->windows[1], 1);
    iwwnx_show_pending_windows(c);
    const std::string id = forms_shell("timeout 20 xdotool search --sync --onlyvisible --name '^Resizing$' | head -1");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    pump_events(f.common->application);
    // Showing the window may queue events of its own; they are dropped so that the checks below
    // see just what the resizes cause.
    take_pending(c, run);
    const auto geometry = [&] {
        return forms_shell("xdotool getwindowgeometry " + id + " | sed -n 's/.*Geometry: //p'");
    };
    c->ifgc_flg |= IFGC_PLAYING;
    forms_shell("xdotool windowsize --sync " + id + " 350 250");
    pump_events(f.common->application);
    // The server's window did change size, so the empty queue that follows comes from the play
    // flag and not from a resize that never happened.
    EXPECT_EQ(geometry(), "350x250");
    EXPECT_TRUE(take_pending(c, run).empty()) << "a real resize during the play";
    // The recorded size differs from the 350 by 250 the window has now, so the replay has
    // something to change. It must queue exactly one event, code 4120 for window 2.
    ASSERT_EQ(iqfint_replay_window(c, "RESIZING", "WINDOW2", 4, 280, 180), IQ_OK);
    pump_events(f.common->application);
    EXPECT_EQ(take_pending(c, run), (std::vector<std::pair<int32_t, int32_t>>{{4120, 2}}));
    EXPECT_EQ(geometry(), std::to_string(iw_scale(c, form, 280, 0)) + "x" + std::to_string(iw_scale(c, form, 180, 1)));
    c->ifgc_flg &= ~uint32_t(IFGC_PLAYING);
    // The size differs again from the one the replay left, so that the server reports a real
    // change.
    forms_shell("xdotool windowsize --sync " + id + " 320 220");
    pump_events(f.common->application);
    const auto after = take_pending(c, run);
    ASSERT_FALSE(after.empty()) << "a real resize outside a play";
    // Just the first event is compared, because one resize on the server may arrive in several
    // steps.
    EXPECT_EQ(after.front(), (std::pair<int32_t, int32_t>{4120, 2}));
    iffix_close_form(c, form);
    c->current_run = nullptr;
    icvbaf_shutdown_ui(f.common);
}

// Two forms open beside each other, each with a window of its own on the server. The focus
// going to the other form's window while the current one takes query criteria leaves the
// current form the operator's, with nothing queued; outside enter-query mode the other form's
// WHEN-WINDOW-ACTIVATED is queued for it and the engine is sent over to it.
TEST(ScreenRaster, TheOtherFormsWindowTakesOverOnlyOutsideEnterQuery)
{
    ASSERT_EQ(test_display().error, "");
    forms_contexts f;
    forms_scratch scratch;
    ASSERT_TRUE(f.ready());
    pifgc c = f.engine;
    ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Screen", nullptr, nullptr, 1), 0);
    ifxc runs[2]{};
    iffm *forms[2] = {};
    const char *titles[2] = {"First form", "Second form"};
    for (int k = 0; k < 2; ++k) {
        c->current_run = &runs[k];
        form_desc desc;
        desc.name = k ? "SECOND" : "FIRST";
        // The windows start at x 20 and x 340 and are 260 wide, ending at 280 and 600, so neither
        // covers the other.
        desc.windows = {{"ROOT_WINDOW", "", 0x800 | 0x2000, 0, 0, 100, 80},
                        {"OWN", titles[k], 0x2000, uint32_t(20 + 320 * k), 300, 260, 160}};
        desc.canvases = {{"MAIN", 0x2, 100, 80, 1}, {"PAGE", 0x2, 260, 160, 2}};
        const std::string path = module_writer().form(desc).write(scratch.path(desc.name + ".fmx"));
        sif_image *image = nullptr;
        ASSERT_EQ(iffix_load_form(c, &forms[k], &image, path.c_str(), &runs[k]), 0);
        runs[k].form_identifier = k + 1;
        runs[k].flags |= 0x01000000;  // opened beside each other
        c->ifgc_cfm = forms[k];
        iwwnx_show_window(c, &forms[k]->screen->windows[1], 1);
        iwwnx_show_pending_windows(c);
    }
    std::string ids[2];
    for (int k = 0; k < 2; ++k) {
        ids[k] = forms_shell(std::string("timeout 20 xdotool search --sync --onlyvisible --name '^") + titles[k] +
                             "$' | head -1");
        ASSERT_FALSE(ids[k].empty()) << titles[k];
    }
    c->current_run = &runs[0];
    c->ifgc_cfm = forms[0];
    // The first run needs its code frames, because the change to the other form is recorded as a
    // step there.
    ASSERT_EQ(ifzmac_init_frames(c), 0);
    // The list's head is skipped, so the result holds the codes of the steps queued behind it, and
    // nothing when the run has no frame.
    const auto steps = [&] {
        std::vector<int32_t> codes;
        for (ifmi *s = runs[0].frames && runs[0].frames->hifmi_head ? runs[0].frames->hifmi_head->next : nullptr; s;
             s = s->next)
            codes.push_back(s->ifmi_ccd);
        return codes;
    };
    const auto focus = [&](int k) {
        forms_shell("xdotool windowfocus --sync " + ids[k]);
        pump_events(f.common->application);
    };
    focus(0);
    take_pending(c, runs[0]);
    take_pending(c, runs[1]);
    const std::vector<int32_t> before = steps();
    // A nonzero query_state puts the first form in enter-query mode. The focus change must then
    // leave both queues, the steps, the current form and the current run as they were.
    runs[0].query_state = 1;
    focus(1);
    EXPECT_TRUE(take_pending(c, runs[1]).empty());
    EXPECT_TRUE(take_pending(c, runs[0]).empty());
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(c->ifgc_cfm, forms[0]);
    EXPECT_EQ(c->current_run, &runs[0]);
    focus(0);
    take_pending(c, runs[0]);
    // The second round starts with no current window in the other form, whatever the refused focus
    // left there.
    forms[1]->screen->current_window = nullptr;
    runs[0].query_state = 0;
    focus(1);
    EXPECT_EQ(take_pending(c, runs[1]), (std::vector<std::pair<int32_t, int32_t>>{{8197, 2}}));
    std::vector<int32_t> over = before;
    // The one addition is a step of code -83 at the end. The current form is still the first one
    // afterwards, since the step is queued here and not run.
    over.push_back(-83);
    EXPECT_EQ(steps(), over);
    EXPECT_EQ(c->ifgc_cfm, forms[0]);
    take_pending(c, runs[0]);
    // The frames and their bodies are taken down while the first run is still current, before
    // either form is closed.
    ifzmac_pop_all_frames(c);
    ifzmac_free_bodies(c);
    for (int k = 1; k >= 0; --k) {
        c->current_run = &runs[k];
        c->ifgc_cfm = forms[k];
        iffix_close_form(c, forms[k]);
    }
    c->current_run = nullptr;
    icvbaf_shutdown_ui(f.common);
}

// Pointer moves from the server over a canvas: two identical ones fire WHEN-MOUSE-MOVE once, a
// move to another place again.
TEST(ScreenRaster, TwoIdenticalMovesFromTheServerAreOneMove)
{
    ASSERT_EQ(test_display().error, "");
    forms_contexts f;
    forms_scratch scratch;
    ASSERT_TRUE(f.ready());
    pifgc c = f.engine;
    ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Screen", nullptr, nullptr, 1), 0);
    ifxc run{};
    c->current_run = &run;
    form_desc desc;
    desc.name = "MOVES";
    desc.windows = {{"ROOT_WINDOW", "", 0x800 | 0x2000, 0, 0, 100, 80},
                    {"OWN", "Moves", 0x2000, 40, 300, 300, 200}};
    desc.canvases = {{"MAIN", 0x2, 100, 80, 1}, {"PAGE", 0x2, 300, 200, 2}};
    // The trigger list has empty names in its first two places and one trigger of kind 118, the
    // kind counted below. It must be attached after loading, or the moves would find no trigger to
    // queue.
    desc.trigger_lists = {{"", "", {{118, 0, "moved"}}}};
    const std::string path = module_writer().form(desc).write(scratch.path("moves.fmx"));
    iffm *form = nullptr;
    sif_image *image = nullptr;
    ASSERT_EQ(iffix_load_form(c, &form, &image, path.c_str(), &run), 0);
    c->ifgc_cfm = form;
    ifzmac_attach_trigger_lists(c, form);
    iwwnx_show_window(c, &form->screen->windows[1], 1);
    iwwnx_show_pending_windows(c);
    const std::string id = forms_shell("timeout 20 xdotool search --sync --onlyvisible --name '^Moves$' | head -1");
    ASSERT_FALSE(id.empty()) << "no window appeared";
    pump_events(f.common->application);
    take_pending(c, run);
    const auto moves = [&] {
        int32_t n = 0;
        for (const ifztma_event *e = run.pending_events; e; e = e->next) n += e->trigger_kind == 118;
        return n;
    };
    const uint32_t window = uint32_t(std::stoul(id));
    // Both moves are sent before the events are pumped, with the same place, and must count as
    // one.
    ASSERT_TRUE(send_pointer_motion(window, 120, 90));
    ASSERT_TRUE(send_pointer_motion(window, 120, 90));
    pump_events(f.common->application);
    EXPECT_EQ(moves(), 1);
    // One pixel to the right is already another place, so the count goes from 1 to 2.
    ASSERT_TRUE(send_pointer_motion(window, 121, 90));
    pump_events(f.common->application);
    EXPECT_EQ(moves(), 2);
    take_pending(c, run);
    iffix_close_form(c, form);
    c->current_run = nullptr;
    icvbaf_shutdown_ui(f.common);
}

}  // namespace
