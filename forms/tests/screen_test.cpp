// The forms runtime on the screen: the user interface's start and shut-down with the
// character cell, the graphics context's tables, a form's windows and canvases built in the
// headless toolkit (sizes, stacking and the VISIBLE test, canvases waiting for their window),
// item rows tiled over their span, versions and the command-line text services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "icdlg.h"
#include "ict.h"
#include "icv.h"
#include "iffix.h"
#include "ifkr_scan.h"
#include "iwed.h"
#include "icvbaf.h"
#include "iq.h"
#include "iw.h"
#include "ifkzqn.h"
#include "ifzmac.h"
#include "ifz.h"
#include "ifzsys.h"
#include "jorvane.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "win.h"

namespace {

// The cell follows from the platform kind, the multi-byte flag and the font's figures. An average
// width equal to the maximum counts as fixed pitch, and products lose their fraction: 8 x 1.2 =
// 9.6 gives 9, and 16 x 1.45 = 23.2 gives 23. Kind 1 has factors of its own until the multi-byte
// flag sends it back to the general rule, where 8 x 1.2 gives 9 and 10 x 1.45 = 14.5 gives 14.
TEST(CharacterCell, FollowsThePlatformsRule)
{
    const struct {
        int32_t kind, multibyte, average, maximum, line, width, height;
    } cases[] = {
        {3, 0, 8, 8, 16, 9, 23},   // fixed pitch: 8 x 1.2, 16 x 1.45
        {3, 0, 6, 14, 16, 8, 23},  // 6 + (14 - 6) / 4
        {1, 0, 8, 8, 16, 4, 25},   // 8 x 0.6, 16 x 1.6
        {1, 0, 6, 12, 10, 8, 16},  // 6 + 6 / 3
        {1, 1, 8, 8, 10, 9, 14},   // multi-byte: the general rule
        {7, 0, 7, 13, 20, 9, 28},
    };
    for (const auto &k : cases) {
        // The results come back through 16-bit pointers and start at 0, so a call that wrote
        // nothing would fail both comparisons, as no row expects a 0.
        int16_t w = 0, h = 0;
        icvbaf_character_cell(k.kind, k.multibyte, k.average, k.maximum, k.line, &w, &h);
        EXPECT_EQ(w, k.width) << k.kind << " " << k.average;
        EXPECT_EQ(h, k.height) << k.kind << " " << k.average;
    }
}

// The index 255 has to be told apart before the limit is applied. Both 255 and 200 lie past the
// last index 120, yet 255 means no pattern and gives the same name as 0, while 200 falls back to
// the table's last entry.
TEST(PatternNames, TransparentForNoneAndTheLastBeyondTheTable)
{
    EXPECT_STREQ(icvbaf_pattern_name(255), "transparent");
    EXPECT_STREQ(icvbaf_pattern_name(0), "transparent");
    EXPECT_STREQ(icvbaf_pattern_name(1), "solid");
    EXPECT_STREQ(icvbaf_pattern_name(17), "gray50");
    EXPECT_STREQ(icvbaf_pattern_name(120), "weave3");
    EXPECT_STREQ(icvbaf_pattern_name(200), "weave3");
}

// The fixture gives each test a started user interface and at most one loaded form, held in form,
// image and run. A test that closes the form itself must set form back to null, because TearDown
// closes whatever form still points to. Tests that point the engine's current_run at run clear it
// before they end, since run is destroyed before the contexts in f.
struct Screen : ::testing::Test {
    // The contexts have to be ready before the interface is started on them. A fatal failure here
    // keeps the test body from running, so the bodies may use the application without checking it
    // again.
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, "Orders", nullptr, nullptr, 1), 0)
            << f.common->last_failure;
    }
    // The form goes first: its windows, canvases, colours and fonts were made by the toolkit,
    // which the shut-down takes away. The null application afterwards shows that the shut-down let
    // go of the toolkit context.
    void TearDown() override
    {
        if (form) iffix_close_form(f.engine, form);
        icvbaf_shutdown_ui(f.common);
        EXPECT_EQ(f.common->application, nullptr);
    }
    // The description is written as a real module file in the scratch directory and read back
    // through the normal load, so a test sees what the loader makes of stored data. A second call
    // would overwrite form and lose the first one. A test that needs two forms loads the other
    // into variables of its own and closes it itself.
    int32_t load(const form_desc &desc)
    {
        const std::string path = module_writer().form(desc).write(scratch.path("screen.fmx"));
        return iffix_load_form(f.engine, &form, &image, path.c_str(), &run);
    }
    forms_contexts f;
    forms_scratch scratch;
    // The load is given this run context, but events reach its pending_events list in these tests
    // once current_run points at it.
    ifxc run{};
    iffm *form = nullptr;
    sif_image *image = nullptr;
};

// A form's colours go into the display's colour table (a colour given twice shares its
// entry), its fonts are made by the toolkit from their stored descriptions, and the runtime's
// drawing context points at both until the form is unloaded. Its editors' references become
// addresses and their run-time blocks go with the form.
TEST_F(Screen, AFormsColoursFontsAndEditorsAreMadeAtLoadAndFreedAtUnload)
{
    form_desc desc;
    // The third colour repeats the first, so three colours fill two entries of the display's
    // table: indexes 0 and 2 must agree and index 1 must differ.
    desc.colours = {{0xFFFF, 0, 0}, {0, 0x8080, 0xFFFF}, {0xFFFF, 0, 0}};
    desc.fonts = {{"DejaVu Sans Mono", 1200, 7}, {"DejaVu Sans", 900, 4}};
    // The second editor has an empty title, which is expected to come out of the load as a null
    // pointer and not as an empty string.
    desc.editors = {{"NOTES_EDITOR", "Notes"}, {"WIDE_EDITOR", ""}};
    ASSERT_EQ(load(desc), 0);
    ASSERT_NE(form->visuals, nullptr);
    // This refers to tables that belong to the form, so it is not read after the form is closed
    // further down. The engine's drawing context is the one looked at then.
    const iwwn_visuals &v = *form->visuals;
    ASSERT_EQ(v.colour_count, 3);
    EXPECT_EQ(v.colour_indexes[0], v.colour_indexes[2]);
    EXPECT_NE(v.colour_indexes[0], v.colour_indexes[1]);
    ui_palette *display = uiwsdp(f.common->application);
    // Each stored colour is looked up in the display's table by the index the load recorded, and
    // must give back the same red, green and blue. This would catch an index array in the wrong
    // order, which the comparisons of indexes above would miss.
    for (int32_t i = 0; i < 3; ++i) {
        ui_colour got{};
        got.mask = UICLA_RGB;
        ASSERT_EQ(uicofi(f.common->application, display, v.colour_indexes[i], &got), 0) << i;
        EXPECT_EQ(got.red, desc.colours[size_t(i)].red) << i;
        EXPECT_EQ(got.green, desc.colours[size_t(i)].green) << i;
        EXPECT_EQ(got.blue, desc.colours[size_t(i)].blue) << i;
    }
    ASSERT_EQ(v.font_count, 2);
    for (int32_t i = 0; i < 2; ++i) {
        const iwwn_font_entry &e = v.fonts[i];
        ASSERT_NE(e.font, nullptr) << i;
        ASSERT_NE(e.description, nullptr) << i;
        EXPECT_EQ(e.word, 1);
        EXPECT_STREQ(e.description->face.text, desc.fonts[size_t(i)].face.c_str());
        EXPECT_EQ(e.description->size, desc.fonts[size_t(i)].size);
        EXPECT_EQ(e.description->weight, desc.fonts[size_t(i)].weight);
        EXPECT_EQ(e.description->mask & 0x300, 0x300u);
        EXPECT_EQ(e.description->substitute, 1);
        EXPECT_EQ(e.description->synthesize, 1);
        // The description kept with the form is one side and the font the toolkit made is the
        // other. Asking the font itself for its size shows that the stored size was really used in
        // making it.
        ui_font_request made{};
        made.mask = UIFNR_FACE | UIFNR_SIZE;
        ASSERT_EQ(uifng(f.common->application, e.font, &made), 0);
        EXPECT_EQ(made.size, desc.fonts[size_t(i)].size) << i;
        uifnf(f.common->application, &made);
    }
    ASSERT_NE(f.engine->drawing, nullptr);
    // The drawing context belongs to the engine and outlives the form. It holds the same colour
    // and font arrays as the form's visuals by address, not as copies, which is why the unload has
    // to clear it.
    iwwn_drawing &d = *f.engine->drawing;
    EXPECT_EQ(d.kind, 11);
    EXPECT_EQ(d.engine, f.engine);
    EXPECT_EQ(d.palette, display);
    EXPECT_EQ(d.colour_indexes, v.colour_indexes);
    EXPECT_EQ(d.colour_count, 3);
    EXPECT_EQ(d.fonts, v.fonts);
    EXPECT_EQ(d.font_count, 2);
    // The context carries its own memory calls. A new block comes back filled with zeros, here all
    // 64 bytes, and grow takes the pointer by address because the block may move. The block must
    // be released through the same context.
    void *block = nullptr;
    ASSERT_EQ(d.allocate(d.engine, 64, &block), 0u);
    EXPECT_EQ(std::count(static_cast<char *>(block), static_cast<char *>(block) + 64, 0), 64);
    ASSERT_EQ(d.grow(d.engine, 4096, &block), 0u);
    d.release(d.engine, block);
    // Both references carry the same word from the form's record and differ in their first member.
    // With 2 the word resolves to the form's name, and with 1 to null.
    const iwwn_reference name{2, iffix_word(form->record + 0x04)}, other{1, iffix_word(form->record + 0x04)};
    EXPECT_STREQ(static_cast<const char *>(d.resolve(d.engine, &name)), "ORDERS");
    EXPECT_EQ(d.resolve(d.engine, &other), nullptr);
    d.nothing(d.engine);
    // The editors in their stored order, the name and title resolved.
    ASSERT_NE(form->editors, nullptr);
    // Two editors are stored, so the chain must have exactly two links. The first check is fatal
    // because the next line follows the pointer.
    ASSERT_NE(form->editors->next, nullptr);
    EXPECT_EQ(form->editors->next->next, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(form->editors->references[0]), "NOTES_EDITOR");
    EXPECT_STREQ(reinterpret_cast<const char *>(form->editors->references[1]), "Notes");
    EXPECT_STREQ(reinterpret_cast<const char *>(form->editors->next->references[0]), "WIDE_EDITOR");
    EXPECT_EQ(form->editors->next->references[1], nullptr);
    EXPECT_EQ(form->editors->runtime, nullptr);
    // An editor in use holds its run-time block; the unload frees it (the leak check sees it).
    form->editors->runtime = sif_alloc(200);
    // The result is checked here, which TearDown does not do, and form is set to null at once so
    // that the fixture does not close it a second time.
    ASSERT_EQ(iffix_close_form(f.engine, form), 0);
    form = nullptr;
    // The arrays behind these pointers went with the form. Counts of 0 and a null font table keep
    // later drawing from reaching freed memory.
    EXPECT_EQ(d.colour_count, 0);
    EXPECT_EQ(d.fonts, nullptr);
    EXPECT_EQ(d.font_count, 0);
}

// An editor chain that names a place outside its piece, or that runs round into itself
// after its first record, refuses the module as a wrong file.
TEST_F(Screen, ADamagedEditorChainRefusesTheModule)
{
    form_desc desc;
    desc.editors = {{"ONE", "One"}, {"TWO", "Two"}};
    // Each round builds a fresh writer, so the two kinds of damage do not mix. Round 0 spoils a
    // reference inside the first editor's record, and round 1 spoils the link of the second.
    for (int damage = 0; damage < 2; ++damage) {
        module_writer w;
        w.form(desc);
        // Words are stored with the lowest byte first and put together byte by byte, so the
        // reading depends neither on the host's byte order nor on alignment.
        const auto word = [&](uint32_t at) {
            const unsigned char *p = w.pieces[1].data() + at;
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        };
        // A reference keeps its offset in the upper 24 bits, hence the shift by 8. The word at
        // 0x48 of piece 1 leads to the first editor's record, and the word 4 bytes into a record
        // leads to the next one.
        const uint32_t first = word(0x48) >> 8, second = word(first + 4) >> 8;
        // The offset 0xFFFFF0 lies far beyond the end of this small piece, so following the
        // reference would read outside it.
        if (damage == 0) w.put_word(1, first + 0x0C, module_writer::reference(1, 0xFFFFF0));
        else w.put_word(1, second + 4, module_writer::reference(1, second));
        const std::string path = w.write(scratch.path("damaged.fmx"));
        // Besides the status, the form pointer must stay null. The next round then starts clean,
        // and TearDown has nothing to close.
        EXPECT_EQ(iffix_load_form(f.engine, &form, &image, path.c_str(), &run), SIF_WRONG_FILE) << damage;
        EXPECT_EQ(form, nullptr);
    }
}

TEST_F(Screen, StartRecordsWhatItMadeAndTheGraphicsContext)
{
    hicgc c = f.common;
    ASSERT_NE(c->application, nullptr);
    // This is the same kind that the character cell rule takes, so the cell checked below follows
    // the general factors.
    EXPECT_EQ(c->platform_kind, 3);
    EXPECT_GT(c->cell_width, 0);
    EXPECT_GT(c->cell_height, c->cell_width);
    EXPECT_NE(c->main_window, nullptr);
    ASSERT_NE(c->graphics, nullptr);
    // With 121 patterns the last index is 120, the entry that icvbaf_pattern_name falls back to
    // for larger indexes. The symbols likewise run from 0 to 23.
    EXPECT_EQ(c->graphics->pattern_count, 121);
    EXPECT_STREQ(c->graphics->pattern_names[120], "weave3");
    EXPECT_EQ(c->graphics->symbol_count, 24);
    EXPECT_STREQ(c->graphics->symbol_names[23], "hfk23");
    EXPECT_EQ(c->graphics->field_a, 8192);
    EXPECT_EQ(c->graphics->triple_height, 3 * c->graphics->screen_height);
    // The graphics context has a session block from the start, but its database session stays
    // null, as nothing has logged on.
    ASSERT_NE(c->graphics->session, nullptr);
    EXPECT_EQ(c->graphics->session->database_session, nullptr);
    // The answer is a bit test against the platform's mask: 0x3DDF contains 0x2000 and lacks
    // 0x4000. The same property with the last argument 1 is not supported.
    EXPECT_EQ(ifkr_property_supported(c, 0x2000, 0), 1);  // 32-bit Windows: 0x3DDF
    EXPECT_EQ(ifkr_property_supported(c, 0x2000, 1), 0);
    EXPECT_EQ(ifkr_property_supported(c, 0x4000, 0), 0);
}

TEST_F(Screen, AMissingResourceFileStopsTheStartAndReleasesIt)
{
    // The fixture has already started the interface, so it is shut down before the start that is
    // meant to fail.
    icvbaf_shutdown_ui(f.common);
    EXPECT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, nullptr, scratch.path("none.res").c_str(), "zuvan", 1), 14);
    EXPECT_EQ(f.common->last_failure, 0);  // 1110 was shown at once
    // A failed start must leave nothing half made: no toolkit context, and the started mark back
    // at 0.
    EXPECT_EQ(f.common->application, nullptr);
    EXPECT_EQ(f.common->ui_started, 0u);
    // Starting again on the same context shows that the failure left it usable, and gives TearDown
    // a running interface to shut down.
    ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, nullptr, nullptr, nullptr, 1), 0);
}

// The common form of the screen tests, whose canvases are then addressed by position: 0 MAIN, 1
// COVER, 2 ABOVE, 3 TOOLS and 4 LINES. Adding or reordering entries changes what those tests look
// at. The fifth value of a canvas is its window, counted from 1, so LINES is in DETAIL. COVER
// spans 10 to 210 across and 10 to 110 down, which lies wholly inside ABOVE at 0 to 300 and 0 to
// 150.
form_desc two_windows()
{
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Orders", 0x800 | 0x2000, 0, 0, 400, 300},
                    {"DETAIL", "", 0x2000, 40, 40, 0, 200}};
    desc.canvases = {{"MAIN", 0x2, 400, 300, 1},
                     {"COVER", 0x4, 0, 0, 1, 10, 10, 200, 100},
                     {"ABOVE", 0x4, 0, 0, 1, 0, 0, 300, 150},
                     {"TOOLS", 0x2002, 400, 30, 1},
                     {"LINES", 0x2, 300, 200, 2}};
    return desc;
}

TEST_F(Screen, WindowsAndCanvasesAreBuiltAtLoad)
{
    ASSERT_EQ(load(two_windows()), 0);
    ASSERT_NE(form->screen, nullptr);
    iw_screen &s = *form->screen;
    ASSERT_EQ(s.windows.size(), 2u);
    ASSERT_NE(s.windows[0].window, nullptr);
    ASSERT_EQ(form->window_view_count, 2);
    // A stored width of 0 is 80 cells wide.
    ui_window_attrs a{};
    // The mask chooses which attributes the toolkit fills in, and 0x20 brings the width and
    // height.
    a.mask = 0x20;
    ASSERT_EQ(uiwng(f.common->application, s.windows[1].window, &a), 0);
    EXPECT_EQ(a.width, 80 * f.common->cell_width);
    EXPECT_EQ(a.height, 200);
    // The content canvases are their windows' current ones, the toolbar sits in the toolbar.
    EXPECT_EQ(s.windows[0].current, &s.canvases[0]);
    EXPECT_EQ(s.windows[1].current, &s.canvases[4]);
    EXPECT_TRUE(s.canvases[3].flags & IWVC_DISPLAYED);
    EXPECT_EQ(uivwgp(f.common->application, s.canvases[3].view), uiwnght(f.common->application, s.windows[0].window));
    // The canvas defined last is on top; a fully covered one reads not visible, a partly
    // covered one visible.
    EXPECT_EQ(s.windows[0].stack_head, &s.canvases[2]);
    // The toolkit stacks the canvas views the same way (its children from the bottom up), which
    // is where the pointer finds them.
    ut_context *tk = f.common->application;
    // The canvases' views are children of one parent, found here through MAIN. The walk begins at
    // the lowest child and goes upward, so the last element is the topmost.
    ui_view *content = uivwgp(tk, s.canvases[0].view);
    const auto toolkit_order = [&] {
        std::vector<ui_view *> order;
        for (ui_view *v = uivwgz(tk, content); v; v = uivwga(tk, v)) order.push_back(v);
        return order;
    };
    EXPECT_EQ(toolkit_order(), (std::vector<ui_view *>{s.canvases[0].view, s.canvases[1].view, s.canvases[2].view}));
    // The rectangle is the canvas's place and size turned into toolkit units, with axis 0 for
    // horizontal values and 1 for vertical ones. The call answers 0 when some of the view can be
    // seen, so the result is turned round.
    const auto visible = [&](iwvch &v) {
        const int16_t r[4] = {iw_scale(f.engine, form, v.display_x, 0), iw_scale(f.engine, form, v.display_y, 1),
                              iw_scale(f.engine, form, v.view_width, 0), iw_scale(f.engine, form, v.view_height, 1)};
        return iwwn_view_obscured(f.engine, &v, r, 0, 1) == 0;
    };
    EXPECT_FALSE(visible(s.canvases[1]));
    // With no reference view the canvas goes to the very top. The runtime's own stack and the
    // toolkit's order are separate records, so both are compared after each move.
    iwwn_raise_view(f.engine, &s.canvases[1], nullptr, 1);
    EXPECT_TRUE(visible(s.canvases[1]));
    EXPECT_EQ(s.windows[0].stack_head, &s.canvases[1]);
    EXPECT_EQ(toolkit_order(), (std::vector<ui_view *>{s.canvases[0].view, s.canvases[2].view, s.canvases[1].view}));
    EXPECT_TRUE(visible(s.canvases[2]));  // now only partly covered by COVER
    EXPECT_EQ(iwwn_raise_view(f.engine, &s.canvases[1], &s.canvases[0], 0), 0);   // back just above MAIN
    EXPECT_EQ(s.windows[0].stack_head, &s.canvases[2]);
    EXPECT_EQ(toolkit_order(), (std::vector<ui_view *>{s.canvases[0].view, s.canvases[1].view, s.canvases[2].view}));
    // A hidden canvas is not merely covered: the answer is a code of its own, 9011, and no
    // rectangle is needed to get it.
    iwwn_hide_view(f.engine, &s.canvases[2]);
    EXPECT_EQ(iwwn_view_obscured(f.engine, &s.canvases[2], nullptr, 0, 1), 9011);
}

TEST_F(Screen, ACanvasShownBeforeItsWindowAppearsWithIt)
{
    ASSERT_EQ(load(two_windows()), 0);
    iw_screen &s = *form->screen;
    iwwn &detail = s.windows[1];
    // Hiding the window takes its content canvas off display as well. The canvas then waits as
    // deferred when it is shown, and is displayed once the window is shown again.
    iwwnx_hide_window(f.engine, &detail);
    EXPECT_FALSE(s.canvases[4].flags & IWVC_DISPLAYED);
    iwwn_show_view(f.engine, &s.canvases[4], 0);
    EXPECT_FALSE(s.canvases[4].flags & IWVC_DISPLAYED);
    EXPECT_TRUE(s.canvases[4].flags & IWVC_DEFERRED);
    iwwnx_show_window(f.engine, &detail, 1);
    EXPECT_TRUE(s.canvases[4].flags & IWVC_DISPLAYED);
    EXPECT_FALSE(s.canvases[4].flags & IWVC_DEFERRED);
    // Showing a window and putting it on the screen are two steps. Windows waiting after
    // iwwnx_show_window are brought up by this call, and IWWN_ON_SCREEN is checked after it.
    iwwnx_show_pending_windows(f.engine);
    EXPECT_TRUE(detail.flags & IWWN_ON_SCREEN);
}

// A form hidden while another runs: its other windows leave the screen, its root window keeps
// its toolkit window but loses its canvas and toolbar; all come back when it is shown again.
TEST_F(Screen, AHiddenFormsWindowsComeBackWithTheirCanvases)
{
    ASSERT_EQ(load(two_windows()), 0);
    iw_screen &s = *form->screen;
    // The windows have to be on the screen first, otherwise hiding the form would have nothing to
    // take away and the later return would prove little.
    iwwnx_show_pending_windows(f.engine);
    iwwn &root = s.windows[0], &detail = s.windows[1];
    ASSERT_TRUE(detail.flags & IWWN_ON_SCREEN);
    iweil_hide_form_windows(f.engine, form);
    EXPECT_TRUE(root.flags & IWWN_HIDDEN_WITH_FORM);
    EXPECT_TRUE(root.flags & IWWN_KEPT_HIDDEN);
    // The root window still counts as shown, with IWWN_KEPT_HIDDEN marking its special state,
    // whereas the other window loses IWWN_SHOWN. Code that asks just for IWWN_SHOWN would take the
    // root window of a hidden form for a visible one.
    EXPECT_TRUE(root.flags & IWWN_SHOWN);
    EXPECT_EQ(root.current, nullptr);
    EXPECT_FALSE(s.canvases[0].flags & IWVC_DISPLAYED);
    EXPECT_FALSE(s.canvases[3].flags & IWVC_DISPLAYED);  // the toolbar
    EXPECT_FALSE(detail.flags & IWWN_SHOWN);
    EXPECT_FALSE(s.canvases[4].flags & IWVC_DISPLAYED);
    // A canvas the program activates meanwhile waits.
    iweil_view_activate(f.engine, &root, &s.canvases[0]);
    // Activation does not put the canvas up while the form is hidden: the current canvas stays
    // null here, and it is set when the form comes back.
    EXPECT_EQ(root.current, nullptr);
    iweil_show_remembered_windows(f.engine, form);
    // Both marks must be cleared together. One left behind would make the root window look hidden
    // although its canvases are back.
    EXPECT_FALSE(root.flags & (IWWN_HIDDEN_WITH_FORM | IWWN_KEPT_HIDDEN));
    EXPECT_EQ(root.current, &s.canvases[0]);
    EXPECT_TRUE(s.canvases[0].flags & IWVC_DISPLAYED);
    EXPECT_TRUE(s.canvases[3].flags & IWVC_DISPLAYED);
    EXPECT_TRUE(detail.flags & IWWN_SHOWN);
    EXPECT_TRUE(s.canvases[4].flags & IWVC_DISPLAYED);
    iwwnx_show_pending_windows(f.engine);
    EXPECT_TRUE(detail.flags & IWWN_ON_SCREEN);
}

TEST_F(Screen, RootWindowCanvasesAreRememberedAndGivenBack)
{
    ASSERT_EQ(load(two_windows()), 0);
    iw_screen &s = *form->screen;
    // This hides the toolbar canvas and marks it as remembered, while the content canvas is left
    // alone. Showing the form's views puts back what carries the mark and clears it, so that the
    // next hiding starts afresh.
    iwwn_hide_form_views(f.engine, form);
    EXPECT_FALSE(s.canvases[3].flags & IWVC_DISPLAYED);
    EXPECT_TRUE(s.canvases[3].flags & IWVC_REMEMBERED);
    EXPECT_TRUE(s.canvases[0].flags & IWVC_DISPLAYED);  // content canvases stay
    iwwn_show_form_views(f.engine, form);
    EXPECT_TRUE(s.canvases[3].flags & IWVC_DISPLAYED);
    EXPECT_FALSE(s.canvases[3].flags & IWVC_REMEMBERED);
}

// Mouse events of a canvas: a press and a release on the same view is a click, a release that
// the pressed view hears outside itself is none; two identical moves are one.
TEST_F(Screen, ClicksAndMovesBecomeTheirTriggers)
{
    form_desc desc = two_windows();
    // The form owns a trigger of each kind counted below: 106 for a click and 118 for a move.
    desc.trigger_lists = {{"", "", {{106, 0, "click"}, {118, 0, "move"}}}};
    ASSERT_EQ(load(desc), 0);
    f.engine->current_run = &run;
    iw_screen &s = *form->screen;
    // The count walks the waiting list without removing anything, so the numbers add up over the
    // test. The click count therefore stays at 1 after a release that fires nothing.
    const auto count = [&](int32_t kind) {
        int32_t n = 0;
        for (const ifztma_event *e = run.pending_events; e; e = e->next) n += e->trigger_kind == kind;
        return n;
    };
    // This builds the toolkit's event by hand: kind, view, the two coordinates as 16-bit values,
    // the button, and a 1 in the last word for a press. The handler answers 1 when the event
    // queued a trigger and 0 when it did not.
    const auto mouse = [&](iwvch &v, uintptr_t kind, int16_t x, int16_t y) {
        ui_event e{};
        e.word[0] = kind;
        e.word[1] = reinterpret_cast<uintptr_t>(v.view);
        e.word[2] = uint16_t(x);
        e.word[3] = uint16_t(y);
        e.word[4] = 1;
        e.word[5] = kind == UIEV_BUTTON_DOWN ? 1 : 0;
        return iwutme_mouse_event(f.engine, nullptr, &v, &e, 0);
    };
    iwvch &above = s.canvases[2];
    // A press alone fires nothing and is just remembered. The release at (6, 5) completes the
    // click, although the pointer moved by one unit in between.
    EXPECT_EQ(mouse(above, UIEV_BUTTON_DOWN, 5, 5), 0);
    EXPECT_EQ(mouse(above, UIEV_BUTTON_UP, 6, 5), 1);
    EXPECT_EQ(count(106), 1);
    EXPECT_EQ(s.mouse.x, 6);
    // The MOUSE_ variables read the click's context: the canvas, its form, the button and the
    // place in form units; there is no item under the pointer.
    const auto variable = [&](const char *name) {
        const char *text = nullptr;
        EXPECT_EQ(ifzsys_system_variable_by_name(f.engine, name, std::strlen(name), 0, &text), 0) << name;
        return std::string(text ? text : "");
    };
    EXPECT_EQ(variable("MOUSE_CANVAS"), "ABOVE");
    EXPECT_EQ(variable("MOUSE_FORM"), "ORDERS");
    EXPECT_EQ(variable("MOUSE_BUTTON_PRESSED"), "1");
    // The event's coordinates are in toolkit units, and the variable gives form units, so the
    // expected value goes through the same conversion, with axis 0 for x and 1 for y.
    EXPECT_EQ(variable("MOUSE_X_POS"), std::to_string(iw_unscale(f.engine, form, 6, 0)));
    EXPECT_EQ(variable("MOUSE_Y_POS"), std::to_string(iw_unscale(f.engine, form, 5, 1)));
    EXPECT_EQ(variable("MOUSE_ITEM"), "");
    EXPECT_EQ(variable("MOUSE_RECORD"), "");
    // Pressed here, released over another view: the pressed view hears it outside itself.
    mouse(above, UIEV_BUTTON_DOWN, 5, 5);
    // The release at x = 500 is reported to the pressed view but lies outside it, so it ends the
    // press without a click.
    EXPECT_EQ(mouse(above, UIEV_BUTTON_UP, 500, 5), 0);
    EXPECT_EQ(count(106), 1);
    EXPECT_EQ(mouse(above, UIEV_MOTION, 30, 40), 1);
    EXPECT_EQ(mouse(above, UIEV_MOTION, 30, 40), 0);
    EXPECT_EQ(mouse(above, UIEV_MOTION, 31, 40), 1);
    // Three moves were sent, and the repeat of (30, 40) was dropped, which leaves two.
    EXPECT_EQ(count(118), 2);
    // While a play file is read real events fire nothing.
    f.engine->ifgc_flg |= IFGC_PLAYING;
    EXPECT_EQ(mouse(above, UIEV_MOTION, 50, 40), 0);
    f.engine->ifgc_flg &= ~uint32_t(IFGC_PLAYING);
    // The waiting events belong to the test once it has queued them. Each is unlinked before it is
    // freed, because its next pointer cannot be read afterwards.
    while (ifztma_event *e = run.pending_events) {
        run.pending_events = e->next;
        ifzmsg_free(f.engine, e);
    }
    f.engine->current_run = nullptr;
}

TEST(ItemRows, TileTheSpanExactly)
{
    // Rows over a span that does not divide evenly: they differ by at most one unit, none
    // overlaps the one before, and the last ends at the span's end less the gap.
    const struct {
        double start, span;
        int32_t gap, rows;
    } cases[] = {{0, 32, 1, 3}, {5, 100, 2, 7}, {0, 10, 0, 4}, {3, 33, 0, 3}};
    for (const auto &k : cases) {
        std::vector<int16_t> extents;
        // The end of the previous row is carried from round to round, since the tiling is judged
        // by neighbours and not by fixed positions.
        int16_t p = 0, e = 0, last_end = 0;
        for (int32_t i = 0; i < k.rows; ++i) {
            iwwn_tile_row(k.start, k.span, k.gap, k.rows, i, &p, &e);
            extents.push_back(e);
            // A row may begin exactly where the previous one ended, but not before it. The first
            // row has no neighbour to compare with.
            if (i > 0) {
                EXPECT_GE(p, last_end) << i;
            }
            last_end = int16_t(p + e);
        }
        const auto [lo, hi] = std::minmax_element(extents.begin(), extents.end());
        EXPECT_LE(*hi - *lo, 1) << k.span;
        // The expected end is worked out with the rounding of half a row. For {5, 100, 2, 7} it is
        // 5 + (3 + 700) / 7 - 2 = 103.4, cut to 103. For {0, 32, 1, 3} it is (1 + 96) / 3 - 1 =
        // 31.3, cut to 31.
        EXPECT_EQ(last_end, int16_t(k.start + (k.rows / 2 + k.span * k.rows) / k.rows - k.gap)) << k.span;
    }
}

TEST(Versions, FormattedAndParsed)
{
    char text[64];
    // The number 72390400 is 0x04509700, read as fields of 8, 4, 8, 4 and 8 bits: 04, 5, 09, 7 and
    // 00. The last argument 1 asks for all five parts. With 0 a final part of zero is left off, as
    // the case further down shows.
    icv_format_version(72390400, text, sizeof text, 1);
    EXPECT_STREQ(text, "4.5.9.7.0");
    // Small numbers use an older decimal form with two digits for each lower part: 20102 is 2 x
    // 10000 + 1 x 100 + 2.
    icv_format_version(20102, text, sizeof text, 0);
    EXPECT_STREQ(text, "2.1.2");
    icv_format_version(0x04509703, text, sizeof text, 0);
    EXPECT_STREQ(text, "4.5.9.7.3");
    icv_format_version(0x04509700, text, sizeof text, 0);
    EXPECT_STREQ(text, "4.5.9.7");
    uint32_t packed = 0;
    // With the last argument 1 the text is packed into the bit fields: 6 gives 06, 27 gives 1B,
    // and the zeros fill the rest, so the result is 0x0601B000. With 0 the decimal form is made,
    // and 1.2.3 becomes 10203.
    icv_parse_version("6.0.27.0.0", &packed, 1);
    EXPECT_EQ(packed, 0x0601B000u);
    EXPECT_EQ(packed, 100773887u + 1);
    icv_parse_version("1.2.3", &packed, 0);
    EXPECT_EQ(packed, 10203u);
    EXPECT_EQ(icv_engine_version(), 72390400u);
    int32_t parts[5] = {}, status = -1;
    EXPECT_STREQ(icv_product_code(parts, &status), "MERROW");
    // The parts come back separately, and the first two put together give 45.
    EXPECT_EQ(parts[0] * 10 + parts[1], 45);
    EXPECT_EQ(parts[2], 0);
    EXPECT_EQ(status, 0);
}

// The about text: the runtime's line, the call interface's banner without its status word, and
// a line for each component, every line through message 206's form.
TEST_F(Screen, TheAboutTextNamesTheRuntimeAndItsComponents)
{
    char text[2048];
    ASSERT_EQ(icvbaf_about_text(f.common, nullptr, text, sizeof text, 208, 1, 1, 1), 0);
    const std::string about = text;
    // A search from the end limited to position 0 finds the text there or not at all, so this asks
    // whether the runtime's line opens the text.
    EXPECT_EQ(about.rfind("Quendal Merrow Forms Runtime Version 4.5.9.7.0 (Production)\n", 0), 0u) << about;
    EXPECT_NE(about.find("Quendal Database Call Interface Release "), std::string::npos) << about;
    EXPECT_EQ(about.find(" - Production\nWith"), std::string::npos) << about;
    EXPECT_NE(about.find("\nWith the SQLite and PostgreSQL back ends\n"), std::string::npos) << about;
    EXPECT_NE(about.find("Toolkit Version 2.3.7.2.0 (Production)\n"), std::string::npos) << about;
    EXPECT_NE(about.find("\nLanguage runtime Version 1.2.5.0.0 (Production)\n"), std::string::npos) << about;
    EXPECT_NE(about.find("Graphics Version "), std::string::npos) << about;
    EXPECT_NE(about.find("Image library Version "), std::string::npos) << about;
    EXPECT_NE(about.find("Tools integration Version 1.2.1.3.0 (Production)\n"), std::string::npos) << about;
    EXPECT_NE(about.find("Core library: Core Library Release "), std::string::npos) << about;
    // Without the toolkit's line; and a short buffer keeps what fits, terminated.
    ASSERT_EQ(icvbaf_about_text(f.common, nullptr, text, sizeof text, 208, 0, 0, 0), 0);
    EXPECT_EQ(std::string(text).find("Toolkit Version"), std::string::npos);
    char small[24];
    icvbaf_about_text(f.common, nullptr, small, sizeof small, 208, 1, 1, 1);
    // A buffer of 24 bytes must come back filled with 23 characters and the terminator. The return
    // value is left unchecked, because the point here is what was kept.
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

// A quoted date criterion becomes its day number: 1 January 2026 is Julian day 2461042.
TEST_F(Screen, ACriterionLiteralIsReadAsItsDatatype)
{
    // The statuses tell the cases apart: 0 for a literal that was read, 2 for a quote that is not
    // closed, and 1 for text without quotes or quoted text that is no date. Blanks ahead of the
    // opening quote are skipped.
    char out[32] = "";
    const std::string date = "  '01/01/26'";
    EXPECT_EQ(ic_criterion_literal(f.common, date.c_str(), date.size(), ICT_JDATE, out, sizeof out), 0);
    EXPECT_STREQ(out, "2461042");
    const std::string open = "'01/01/26";
    EXPECT_EQ(ic_criterion_literal(f.common, open.c_str(), open.size(), ICT_JDATE, out, sizeof out), 2);
    const std::string bare = "01/01/26";
    EXPECT_EQ(ic_criterion_literal(f.common, bare.c_str(), bare.size(), ICT_JDATE, out, sizeof out), 1);
    const std::string wrong = "'not a date'";
    EXPECT_EQ(ic_criterion_literal(f.common, wrong.c_str(), wrong.size(), ICT_JDATE, out, sizeof out), 1);
}

// Runs of blanks and tabs count as one separator, and those at either end give no empty words. A
// text with no words gives a count of 0 and a null array.
TEST(CommandLine, SplitsAtBlanksAndTabs)
{
    const struct {
        const char *text;
        std::vector<std::string> words;
    } cases[] = {{"  -r\tx.res  prog ", {"-r", "x.res", "prog"}}, {"", {}}, {" \t ", {}}, {"one", {"one"}}};
    for (const auto &k : cases) {
        int32_t count = -1;
        char **words = nullptr;
        ASSERT_EQ(iczmcv_split_words(k.text, &count, &words), 0);
        // This check is fatal because the loop below uses the count as its limit in both arrays.
        ASSERT_EQ(count, int32_t(k.words.size())) << k.text;
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(words[i], k.words[size_t(i)]);
        if (!count) {
            EXPECT_EQ(words, nullptr);
        }
        // The array must be given back with the count it came with, and a null array with a count
        // of 0 is accepted too.
        iczmcv_free_words(words, count);
    }
}

TEST(BindReferences, OutsideLiteralsAndComments)
{
    std::vector<std::string> seen;
    // The name points into the scanned text and is not terminated, so its length has to be used.
    // An answer of 0 lets the scan go on.
    const auto collect = [](void *data, const char *name, size_t length) {
        static_cast<std::vector<std::string> *>(data)->emplace_back(name, length);
        return int32_t(0);
    };
    int32_t count = 0;
    // Both : and & introduce a reference, and a dot joins two parts into one name, so a and c.d
    // are found. The :b inside a literal and the :e inside a comment are passed over.
    EXPECT_EQ(icv_scan_bind_references("select :a, ':b' from t where x = &c.d /* :e */", &count, collect, &seen), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "c.d"}));
    // A literal that is not closed gives 117, and a name with two dots in a row gives 1. What was
    // collected is compared before these scans, which may add to the same list.
    EXPECT_EQ(icv_scan_bind_references("select 'open", &count, collect, &seen), 117);
    EXPECT_EQ(icv_scan_bind_references("select :a..b", &count, collect, &seen), 1);
    // An answer other than 0 ends the scan and becomes its result. This callback leaves its data
    // alone, so null can be passed for it.
    const auto stop = [](void *, const char *, size_t) { return int32_t(42); };
    EXPECT_EQ(icv_scan_bind_references("x :a :b", &count, stop, nullptr), 42);
}

}  // namespace


namespace {

// A list window's elements for the type-ahead: live ones handed out in order.
struct names_list {
    std::vector<std::string> names;
    // An element that no longer fits is marked dead and kept in place, so that positions stay
    // valid and a reset can bring it back.
    std::vector<bool> live;
    // The field at is the place where the next search begins, and last is the element handed out
    // most recently, the one that drop_name removes.
    size_t at = 0, last = 0;
    size_t alive() const { return size_t(std::count(live.begin(), live.end(), true)); }
};

// The search step calls this again and again to walk the live names. A name that does not match is
// marked dead on the way, so asking for matches is also what narrows the list. After the last name
// the walk rewinds and answers false, so the next call begins at the top again.
bool next_name(void *data, const char **text, size_t *length, const uint32_t *pattern, int32_t position, int32_t whole)
{
    auto &l = *static_cast<names_list *>(data);
    const auto matches = [&](const std::string &name) {
        if (!pattern) return true;
        // With whole set, the characters before position are compared; otherwise just the one at
        // position is. For position 2 that means indexes 0 and 1 in the first case and index 2 in
        // the second.
        for (int32_t i = whole ? 0 : position; i <= (whole ? position - 1 : position); ++i) {
            // A name shorter than the pattern cannot match. Without this test the comparison below
            // would read past the end of the name.
            if (size_t(i) >= name.size()) return false;
            // The underscore stands for any one character, and letters match regardless of case.
            if (pattern[i] != '_' && std::toupper(pattern[i]) != std::toupper(name[size_t(i)])) return false;
        }
        return true;
    };
    for (; l.at < l.names.size(); ++l.at) {
        if (!l.live[l.at]) continue;
        if (!matches(l.names[l.at])) {
            l.live[l.at] = false;
            continue;
        }
        // The index is saved before at moves on, so that drop_name hits the name just handed out
        // and not the one after it.
        l.last = l.at;
        *text = l.names[l.at].c_str();
        *length = l.names[l.at].size();
        ++l.at;
        return true;
    }
    l.at = 0;
    return false;
}
// Bringing all names back also rewinds the walk. A walk begun in the middle would miss the names
// before that place.
void reset_names(void *data)
{
    auto &l = *static_cast<names_list *>(data);
    l.live.assign(l.names.size(), true);
    l.at = 0;
}
void drop_name(void *data) { static_cast<names_list *>(data)->live[static_cast<names_list *>(data)->last] = false; }

TEST(ListSearch, TypingNarrowsAndCompletes)
{
    names_list l{{"SMITH", "SMYTHE", "JONES"}, {true, true, true}};
    ifkr_pattern *p = ifkr_new_pattern();
    ASSERT_NE(p, nullptr);
    int32_t length = 0;
    // A character extends the pattern, and 0 takes the last step back. The length after each call
    // is that of the completed text, not the number of keys typed.
    const auto type = [&](uint32_t ch) { return ifkr_list_search_step(p, ch, &length, next_name, reset_names, drop_name, &l); };
    // With nothing typed there is no step to take back, which is answered with 29.
    EXPECT_EQ(type(0), 29);
    // JONES drops out, and SMITH and SMYTHE share SM, so one key gives a length of 2.
    EXPECT_EQ(type('s'), 0);
    EXPECT_EQ(length, 2);  // the shared M
    EXPECT_EQ(l.alive(), 2u);
    // Neither name has an X in third place. The key is refused with 8002, and both the length and
    // the live names must be as they were, although the attempt itself marks names dead.
    EXPECT_EQ(type('x'), 8002);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(l.alive(), 2u);
    EXPECT_EQ(type('_'), 0);
    EXPECT_EQ(l.alive(), 2u);
    EXPECT_EQ(type(0), 0);
    EXPECT_EQ(type('i'), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(l.alive(), 1u);
    EXPECT_EQ(type(0), 0);
    EXPECT_EQ(type(0), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(l.alive(), 3u);
    // Many steps grow the arrays.
    names_list one{{std::string(300, 'A')}, {true}};
    int32_t long_length = 0;
    // The first key completes the single name to all of its 300 characters. The other 299 find
    // nothing beyond its end and are refused with 8002.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(ifkr_list_search_step(p, 'a', &long_length, next_name, reset_names, drop_name, &one), i < 1 ? 0 : 8002);
    ifkr_free_pattern(p);
}

TEST(TextScanners, LexemesOperatorsAndNames)
{
    char name[32];
    int32_t number = -1;
    // The answer is 1 when the text is a name, a number, or a name and a number joined by a dash,
    // with blanks allowed around them. A second word after the name, as in MAIN X, gives 0.
    EXPECT_EQ(ifkr_next_lexeme(nullptr, "MAIN - 3", name, sizeof name, &number), 1);
    EXPECT_STREQ(name, "MAIN");
    EXPECT_EQ(number, 3);
    EXPECT_EQ(ifkr_next_lexeme(nullptr, "MAIN X", name, sizeof name, &number), 0);
    EXPECT_EQ(ifkr_next_lexeme(nullptr, "  42 ", name, sizeof name, &number), 1);
    EXPECT_EQ(number, 42);
    const char *text = "  <> 5";
    // The result points past the operator and the blanks after it: 2 blanks, 2 characters of
    // operator and 1 blank make 5, which is the place of the digit. Without an operator the
    // pointer comes back unmoved.
    EXPECT_EQ(ic_parse_relop(nullptr, text, 1), text + 5);
    const char *abc = "abc";
    EXPECT_EQ(ic_parse_relop(nullptr, abc, 1), abc);
    const char *cursor = "  CUSTOMER_NAME_LONG rest";
    char small[8];
    // The copy is cut to fit the small buffer, but the cursor still moves past the whole name.
    // Stopping it where the copy ended would make the rest of the name look like another word.
    ifkr_scan_name(nullptr, &cursor, small, sizeof small, "_");
    EXPECT_STREQ(small, "CUSTOM");
    EXPECT_STREQ(cursor, " rest");
    char label[32];
    // The two blanks become a single underscore, and the exclamation mark is left out.
    ic_label_to_name(nullptr, label, "Order  date!", 30);
    EXPECT_STREQ(label, "Order_date");
    // The underscore ahead of the digits goes with them, so ITEM_12 gives ITEM and not ITEM_.
    ic_strip_trailing_digits(nullptr, label, "ITEM_12", 30);
    EXPECT_STREQ(label, "ITEM");
    // Zeros go from the front of the whole part and from the end of the fraction, but a decimal
    // point stays, as in 12. from 12.000. A value of nothing but zeros becomes a plain 0 without
    // its sign, while leading blanks and a plus sign are kept.
    const struct {
        const char *in, *out;
    } numbers[] = {{"007.500", "7.5"}, {"-000", "0"}, {"12.000", "12."}, {"0.25", ".25"}, {"  +0100", "  +100"}};
    for (const auto &k : numbers) {
        char buffer[32];
        std::strcpy(buffer, k.in);
        size_t n = std::strlen(buffer);
        // The length goes in and comes back changed, and the result is then read by that length
        // and not up to a terminator.
        ic_normalise_number(nullptr, buffer, &n);
        EXPECT_EQ(std::string(buffer, n), k.out) << k.in;
    }
}

}  // namespace

namespace {

TEST(Alerts, ChangedTextsAndTheMessageLimit)
{
    ::setenv("USER_NLS_LANG", "AMERICAN_AMERICA.UTF8", 1);
    hicgc c = nullptr;
    // The context is created while the variable names a UTF-8 character set. The message limit
    // below depends on it, because the accented letter takes two bytes there.
    ASSERT_EQ(icgc_create(nullptr, &c, 1), IC_OK);
    ::unsetenv("USER_NLS_LANG");
    iwed_alert a{nullptr, "ASK", 3, 7, nullptr};
    // The setters below work on this data, so it is made before them and freed before the context
    // that the message call uses.
    iwvc_alloc_alert_data(&a);
    const std::string plain(250, 'x');
    ASSERT_EQ(iwvc_set_alert_message(c, &a, plain.c_str(), plain.size()), 0);
    // The message is limited to 200 bytes, so 50 of the 250 are cut off.
    EXPECT_EQ(a.definition.message_length, 200u);
    // 199 bytes and then a two-byte character: the character is not split.
    const std::string accented = std::string(199, 'y') + "é" + "zz";
    ASSERT_EQ(iwvc_set_alert_message(c, &a, accented.c_str(), accented.size()), 0);
    // The limit would fall between the two bytes of the accented letter. The whole letter is left
    // out, which gives 199 bytes and not 200.
    EXPECT_EQ(a.definition.message_length, 199u);
    EXPECT_EQ(std::string(a.definition.message), std::string(199, 'y'));
    iwvc_set_alert_title(&a, "Careful", 7);
    EXPECT_STREQ(a.definition.runtime.title, "Careful");
    // An empty title takes the changed text away, and the null pointer says that none is set. A
    // button label given as null is taken away in the same manner.
    iwvc_set_alert_title(&a, "", 0);
    EXPECT_EQ(a.definition.runtime.title, nullptr);
    // Buttons are counted from 1 and the labels from 0, so button 2 is found at index 1.
    iwvc_set_alert_button_label(&a, 2, "Later", 5);
    EXPECT_STREQ(a.definition.runtime.labels[1], "Later");
    iwvc_set_alert_button_label(&a, 2, nullptr, 0);
    EXPECT_EQ(a.definition.runtime.labels[1], nullptr);
    iwvc_set_alert_button_label(&a, 4, "No", 2);
    EXPECT_EQ(iwvc_alert_id(&a), 7);
    EXPECT_STREQ(iwvc_alert_name(&a), "ASK");
    a.flags = 0x8;
    // One shared bit is enough: the flag 0x8 answers yes to 0x18, although 0x10 is not set.
    EXPECT_EQ(iwvc_alert_has_flag(&a, 0x18), 1);
    EXPECT_EQ(iwvc_alert_has_flag(&a, 0x20), 0);
    iwvc_free_alert_data(&a);
    icgc_destroy(c);
}

}  // namespace

namespace {

TEST(ListReduction, ConditionsByCriterion)
{
    // The first part compares in upper case, and the second lists the case variants of the first
    // two characters, so ab has four and a has two. A digit has one form, so 1b has two variants
    // and 12 needs no upper-case part at all. A quote is doubled inside the literal, and in a'b it
    // is the second character, so the variants differ in the a alone. For a% the variants stop
    // before the wildcard.
    const struct {
        const char *criterion, *condition;
    } cases[] = {
        {"ab", " UPPER(NAME) LIKE 'AB%' AND (NAME LIKE 'ab%' OR NAME LIKE 'aB%' OR NAME LIKE 'Ab%' OR NAME LIKE 'AB%')"},
        {"a", " UPPER(NAME) LIKE 'A%' AND (NAME LIKE 'a%' OR NAME LIKE 'A%')"},
        {"12", "NAME LIKE '12%'"},
        {"", "NAME LIKE '%'"},
        {"a'b", " UPPER(NAME) LIKE 'A''B%' AND (NAME LIKE 'a''%' OR NAME LIKE 'A''%')"},
        {"1b", " UPPER(NAME) LIKE '1B%' AND (NAME LIKE '1b%' OR NAME LIKE '1B%')"},
        {"a%", " UPPER(NAME) LIKE 'A%%' AND (NAME LIKE 'a%' OR NAME LIKE 'A%')"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(iweil_reduction_condition("NAME", k.criterion, std::strlen(k.criterion)), k.condition) << k.criterion;
}

TEST(ListReduction, TheConditionGoesAheadOfTheTail)
{
    const std::string c = "NAME LIKE '1%'";
    // The two numbers are the offsets of the existing condition and of the tail, with 0 for one
    // that is absent. Without either the new condition is simply added at the end.
    EXPECT_EQ(iweil_reduced_query("select name from t", 0, 0, c), "select name from t WHERE NAME LIKE '1%'");
    const std::string ordered = "select name from t order by name";
    // The tail begins at offset 19, so the new condition is put in there and the ordering stays
    // last, as SQL requires.
    EXPECT_EQ(iweil_reduced_query(ordered.c_str(), 0, int32_t(ordered.find("order")), c),
              "select name from t WHERE NAME LIKE '1%' order by name");
    const std::string both = "select name from t where id > 3 order by name";
    // With a condition at offset 25 and the tail at 32, the text between them is put in
    // parentheses and joined by AND. Without the parentheses an OR in the old condition would bind
    // more loosely than the AND and let rows past the new one.
    EXPECT_EQ(iweil_reduced_query(both.c_str(), int32_t(both.find("id")), int32_t(both.find("order")), c),
              "select name from t where  (NAME LIKE '1%') AND (id > 3) order by name");
    const std::string open = "select name from t where id > 3";
    EXPECT_EQ(iweil_reduced_query(open.c_str(), int32_t(open.find("id")), 0, c),
              "select name from t where  (NAME LIKE '1%') AND (id > 3)");
}

}  // namespace

namespace {

// The default font's metrics, as the toolkit reads them, agree with Pillow's reading of the
// same font file at the same pixel size, and the character cell follows from them.
TEST(CharacterCell, FollowsTheDefaultFontsMetrics)
{
    for (const char *size : {"10", "14"}) {
        ::setenv("MERROW45_DEFAULTFONT", (std::string("DejaVu Sans Mono.") + size).c_str(), 1);
        // Each size needs fresh contexts, because the variable is set before the interface is
        // started and the font is chosen during that start.
        forms_contexts f;
        ASSERT_TRUE(f.ready());
        ASSERT_EQ(icvbaf_start_ui(f.common, 0x36F, 0, nullptr, nullptr, nullptr, nullptr, 1), 0);
        auto *font = static_cast<ui_font *>(f.common->fonts[0]);
        ASSERT_NE(font, nullptr);
        const std::string file = uifnzFontFile(font);
        EXPECT_NE(file.find("DejaVuSansMono"), std::string::npos) << file;
        ui_font_metrics m{};
        m.mask = 0x1 | 0x2 | 0x40 | 0x80 | 0x100;
        ASSERT_EQ(uifngm(f.common->application, font, &m), 0);
        // The second opinion comes from Python with Pillow, so this test needs both on the
        // machine. It uses the font file and pixel size that the toolkit reports, which keeps the
        // two readings on the same font.
        const std::string pil = forms_shell("/usr/bin/python3 -c \"from PIL import ImageFont; a, d = ImageFont.truetype('" +
                                            file + "', " + std::to_string(uifnzPixelSize(font)) +
                                            ").getmetrics(); print(a, d)\"");
        EXPECT_EQ(pil, std::to_string(m.ascent) + " " + std::to_string(m.descent)) << size;
        int16_t w = 0, h = 0;
        // The cell is worked out again from the metrics just read, so the check holds whichever
        // font file was found, without fixed numbers.
        icvbaf_character_cell(3, 0, m.average_width, m.maximum_width, m.line_spacing, &w, &h);
        EXPECT_EQ(f.common->cell_width, w);
        EXPECT_EQ(f.common->cell_height, h);
        // These contexts are not the fixture's, so the test shuts the interface down itself before
        // they go out of scope.
        icvbaf_shutdown_ui(f.common);
    }
    ::unsetenv("MERROW45_DEFAULTFONT");
}

}  // namespace

namespace {

TEST(WindowGeometry, KeptOnTheScreen)
{
    const struct {
        int32_t character, screen, extent, position, expected;
    } moves[] = {
        {1, 80, 20, -5, 1},      // character platform: a negative x is column 1
        {1, 80, 20, 70, 59},     // ends one column before the edge
        {0, 1280, 400, -2000, -399},  // one unit stays visible
        {0, 1280, 400, 1300, 1279},
        {0, 1280, 400, 100, 100},
    };
    // The extent decides the limits: on the character platform 80 - 20 - 1 = 59 is the last column
    // to start at, and elsewhere 1 - 400 = -399 is the furthest left. A position already within
    // the limits is left as it is.
    for (const auto &k : moves) {
        int32_t p = k.position;
        iwwn_keep_move_on_screen(k.character, k.screen, k.extent, &p);
        EXPECT_EQ(p, k.expected) << k.character << " " << k.position;
    }
    // A negative size becomes 0 and one larger than the screen is cut to 1280. A window that would
    // run over the right edge is moved back, 1280 - 500 = 780, while one cut to the full width
    // keeps its position on this platform. On the character platform it also goes to column 0. At
    // -600 the size grows to 601, which leaves one unit visible.
    const struct {
        int32_t character, screen, position, size, position_after, size_after;
    } sizes[] = {
        {0, 1280, 100, -5, 100, 0},    {0, 1280, 100, 2000, 100, 1280}, {1, 80, 10, 100, 0, 80},
        {0, 1280, 1000, 500, 780, 500}, {0, 1280, -600, 500, -600, 601}, {0, 1280, 10, 20, 10, 20},
    };
    for (const auto &k : sizes) {
        int32_t p = k.position, s = k.size;
        iwwn_keep_size_on_screen(k.character, k.screen, &p, &s);
        EXPECT_EQ(p, k.position_after) << k.position << " " << k.size;
        EXPECT_EQ(s, k.size_after) << k.position << " " << k.size;
    }
}

TEST_F(Screen, ARootWindowMovedFarLeftKeepsOneUnitOnTheScreen)
{
    ASSERT_EQ(load(two_windows()), 0);
    iwwn &root = form->screen->windows[0];
    // The root window is 400 wide, so a request for -5000 ends at 1 - 400 = -399. Both the stored
    // field and the value asked for afterwards must show the corrected place.
    ASSERT_EQ(iwwnx_set_window_geometry(f.engine, &root, -5000, 10), 0);
    EXPECT_EQ(root.x, 1 - 400);
    EXPECT_EQ(iwwn_window_geometry(f.engine, &root, 1), 1 - 400);
    // Any other window moves where it is asked on this platform.
    iwwn &detail = form->screen->windows[1];
    ASSERT_EQ(iwwnx_set_window_geometry(f.engine, &detail, -5000, 10), 0);
    EXPECT_EQ(detail.x, -5000);
}

}  // namespace

namespace {

TEST_F(Screen, LeavingTheFocusGoesToTheCanvasWindow)
{
    form_desc desc = two_windows();
    desc.blocks = {form_block_desc{}};
    desc.blocks[0].name = "ORDERS";
    // One item lies on LINES, which belongs to the second window, and the other has no canvas at
    // all.
    form_item_desc on_canvas;
    on_canvas.name = "CUSTOMER";
    on_canvas.canvas = "LINES";
    form_item_desc nowhere;
    nowhere.name = "NOTE";
    desc.blocks[0].items = {on_canvas, nowhere};
    ASSERT_EQ(load(desc), 0);
    ASSERT_NE(form->blocks, nullptr);
    iffi_item *customer = form->blocks->items, *note = customer->next;
    // An item without a canvas has no window to give the focus to, and leaving it must still
    // succeed.
    EXPECT_EQ(iwit_leave_focus(f.engine, note, 0), 0);
    EXPECT_EQ(iwit_leave_focus(f.engine, customer, 0), 0);
    ui_window *lines = form->screen->windows[1].window;
    // LINES is in the second window, so the focus there must now be on the view that uiwngc gives
    // for that window.
    EXPECT_EQ(uifso(f.common->application, lines), uiwngc(f.common->application, lines));
    EXPECT_EQ(iwit_answer_zero(f.engine, customer), 0);
    ifrc_record record{};
    EXPECT_EQ(iwit_copy_source_value(f.engine, &record, customer, 0), 0);  // no source: nothing
}

}  // namespace

namespace {

// A window event of the form that comes while the logon dialog is up waits for the engine: it
// does not end the dialog's run, which the operator's answer ends.
TEST_F(Screen, AFormWindowEventLeavesTheLogonDialogUp)
{
    ASSERT_EQ(load(two_windows()), 0);
    // The close request needs a run to wait in, so the form's run is made current before the
    // dialog starts.
    f.engine->current_run = &run;
    hicgc c = f.common;
    icdlg_logon_request request{};
    request.title = "Logon";
    icdlg_logon *d = nullptr;
    ASSERT_EQ(icdlg_logon_create(c, &request, &d), 0);
    ui_event closed{};
    closed.word[0] = UIEV_WIN_CLOSED;
    closed.word[1] = reinterpret_cast<uintptr_t>(form->screen->windows[1].window);
    // The event is queued before the dialog runs, since icdlg_logon_run does not return until the
    // dialog has ended. The run then meets the form's event first and the operator's click after
    // it.
    ASSERT_EQ(uiezEnqueueDerived(c->application, &closed), 0);
    // The operator's answer comes from the window system, after the window event: a click on
    // the accept button.
    win_window *button = uivwzSystemWindow(d->accept);
    ASSERT_NE(button, nullptr);
    // The place is packed as the window system does it, with y in the upper 16 bits and x in the
    // lower, so this is (5, 5) inside the button. A press and a release are both needed for a
    // click.
    ASSERT_EQ(win_post(button, WIN_LBUTTONDOWN, 1, (5 << 16) | 5), 0);
    ASSERT_EQ(win_post(button, WIN_LBUTTONUP, 0, (5 << 16) | 5), 0);
    EXPECT_EQ(icdlg_logon_run(c, d), 0);
    EXPECT_EQ(icdlg_logon_result(c, d), 1);
    icdlg_logon_destroy(c, d);
    // The mark of a modal dialog must be gone after the dialog is destroyed, or the form would
    // still seem to be covered by one.
    EXPECT_EQ(c->icgc_flg & ICGC_MODAL_UP, 0u);
    // The close request is the form's to run.
    bool closing = false;
    for (const ifztma_event *e = run.pending_events; e; e = e->next) closing |= e->code == UIEV_WIN_CLOSED;
    EXPECT_TRUE(closing);
    // The events are freed by hand, as the form's normal loop that would run them is not used
    // here.
    while (ifztma_event *e = run.pending_events) {
        run.pending_events = e->next;
        ifzmsg_free(f.engine, e);
    }
    f.engine->current_run = nullptr;
}

TEST_F(Screen, TheLogonDialogGivesWhatWasEnteredOrNothing)
{
    hicgc c = f.common;
    const char *captions[3] = {"User Name:", "Password:", "Database:"};
    icdlg_logon_request request{};
    request.title = "Logon";
    for (int i = 0; i < 3; ++i) request.captions[i] = captions[i];
    icdlg_logon *d = nullptr;
    ASSERT_EQ(icdlg_logon_create(c, &request, &d), 0);
    // Its controls go on the screen with it.
    for (ui_view *control : {d->user, d->password, d->database, d->accept, d->cancel}) {
        ui_view_attrs shown{};
        // This mask asks for the shown attribute, which the next check reads for each control in
        // turn.
        shown.mask = 0x800000;
        ASSERT_EQ(uivwg(c->application, control, &shown), 0);
        EXPECT_EQ(shown.shown, 1);
    }
    const auto put = [&](ui_view *field, const char *text) {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE;
        a.value = ui_string{const_cast<char *>(text), -1, 0};
        ASSERT_EQ(uifis(c->application, field, &a), 0);
    };
    put(d->user, "scott");
    put(d->password, "TiGer");
    ui_event press{};
    // The press of the accept button is queued ahead of the run. Without an answer waiting, the
    // run would end as cancelled, as the second half of this test shows.
    press.word[0] = UIEV_BUTTON_PRESSED;
    press.word[1] = reinterpret_cast<uintptr_t>(d->accept);
    ASSERT_EQ(uiezEnqueueDerived(c->application, &press), 0);
    EXPECT_EQ(icdlg_logon_run(c, d), 0);
    EXPECT_EQ(icdlg_logon_result(c, d), 1);
    EXPECT_STREQ(icdlg_logon_user(c, d), "scott");
    EXPECT_STREQ(icdlg_logon_password(c, d), "TiGer");
    EXPECT_EQ(icdlg_logon_database(c, d), nullptr);  // an empty field is a null database
    EXPECT_EQ(icdlg_logon_destroy(c, d), 0);
    // Nobody answers headless: cancelled, nothing kept.
    ASSERT_EQ(icdlg_logon_create(c, &request, &d), 0);
    put(d->user, "scott");
    EXPECT_EQ(icdlg_logon_run(c, d), 0);
    // The user name was put into the field, yet a cancelled dialog gives null for it. Callers
    // therefore have to look at the result before they use the texts.
    EXPECT_EQ(icdlg_logon_result(c, d), 2);
    EXPECT_EQ(icdlg_logon_user(c, d), nullptr);
    icdlg_logon_destroy(c, d);
    // A null dialog counts as cancelled, so a caller whose create failed can ask for the result
    // without a check of its own.
    EXPECT_EQ(icdlg_logon_result(c, nullptr), 2);
}

// The command-line dialog over the runtime's own keyword rows: the connect row takes the
// database with it (no password entered: none in the connect text), an option left off still
// gives its keyword with the off word, an empty text gives nothing.
TEST_F(Screen, TheCommandLineDialogGivesTheArgumentWords)
{
    hicgc c = f.common;
    icdlg_param_request request{};
    request.title = "Options";
    request.rows = ifkprg_keyword_table;
    // The count must match the keyword table, and the same 31 is passed to the parser when the
    // words are read back.
    request.row_count = 31;
    request.file_caption = "Module:";
    request.browse_caption = "Browse...";
    request.file_keyword = "MODULE";
    request.file_default = "orders.fmx";
    request.on_text = "YES";
    request.off_text = "NO";
    icdlg_param *d = nullptr;
    ASSERT_EQ(icdlg_param_create(c, &request, &d), 0);
    for (ui_view *control : {d->file, d->browse, d->accept, d->cancel, d->entries.front().field}) {
        ui_view_attrs shown{};
        shown.mask = 0x800000;
        ASSERT_EQ(uivwg(c->application, control, &shown), 0);
        EXPECT_EQ(shown.shown, 1);
    }
    // An unknown keyword is reported as a failure and the first entry is returned, because the
    // lambda has to give back a valid reference.
    const auto entry = [&](const char *keyword) -> icdlg_param_entry & {
        for (icdlg_param_entry &e : d->entries)
            if (e.keyword == keyword) return e;
        ADD_FAILURE() << keyword;
        return d->entries.front();
    };
    const auto put = [&](ui_view *field, const char *text) {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE;
        a.value = ui_string{const_cast<char *>(text), -1, 0};
        ASSERT_EQ(uifis(c->application, field, &a), 0);
    };
    put(entry("USERID").field, "scott");
    put(entry("CONNECT").field, "orders.db");
    ui_event press{};
    press.word[0] = UIEV_BUTTON_PRESSED;
    press.word[1] = reinterpret_cast<uintptr_t>(d->accept);
    ASSERT_EQ(uiezEnqueueDerived(c->application, &press), 0);
    EXPECT_EQ(icdlg_param_run(c, d), 0);
    ASSERT_EQ(icdlg_param_result(c, d), 1);
    int32_t count = 0;
    char **words = nullptr;
    ASSERT_EQ(icdlg_param_arguments(c, d, &count, &words), 0);
    const std::vector<std::string> got(words, words + count);
    // This check is fatal because the lines below read the first words by index.
    ASSERT_GE(got.size(), 3u);
    // The list begins with a program name, as a real argument vector does, so it can go to the
    // parser unchanged.
    EXPECT_EQ(got[0], "program");
    EXPECT_EQ(got[1], "MODULE=orders.fmx");
    const auto has = [&](const std::string &word) { return std::find(got.begin(), got.end(), word) != got.end(); };
    EXPECT_TRUE(has("USERID=scott@orders.db"));
    EXPECT_TRUE(has("CONNECT=orders.db"));
    EXPECT_TRUE(has("NO_BELL=NO"));
    EXPECT_TRUE(has("INTERACTIVE=YES"));
    for (const std::string &word : got) {
        // Fields left empty must not appear even as a bare keyword, since a word such as PASSWORD=
        // would count as one that was given.
        EXPECT_NE(word.rfind("PASSWORD=", 0), 0u) << word;
        EXPECT_NE(word.rfind("OUTPUT_FILE=", 0), 0u) << word;
    }
    // The words parse back into the runtime's parameter list.
    nnpm_list *list = nullptr;
    int32_t error = 0;
    ASSERT_EQ(ic_build_parameter_lists(c, count, words, ifkprg_keyword_table, 31, 968, 924, 0, &list, nullptr, &error), 0)
        << error;
    int32_t present = 0, missing = 0;
    // The user's text is read back under its keyword number, 913, which shows that what the dialog
    // writes is what the parser understands.
    EXPECT_STREQ(ifkprg_keyword_value(c, list, 913, &present, &missing), "scott@orders.db");
    nnpmlde(c->common_area, list);
    icdlg_param_destroy(c, d);
    // Nobody answers headless: cancelled.
    ASSERT_EQ(icdlg_param_create(c, &request, &d), 0);
    EXPECT_EQ(icdlg_param_run(c, d), 0);
    EXPECT_EQ(icdlg_param_result(c, d), 2);
    icdlg_param_destroy(c, d);
    EXPECT_EQ(icdlg_param_result(c, nullptr), 2);
    EXPECT_EQ(icdlg_param_arguments(c, nullptr, &count, &words), 1);
    // A check option that starts neither on nor off is refused.
    ifk_keyword_row odd = ifkprg_keyword_table[5];
    odd.fallback = 914;
    request.rows = &odd;
    request.row_count = 1;
    EXPECT_EQ(icdlg_param_create(c, &request, &d), 1);
}

// Whether the words need the command-line dialog: only where the request allows it, never with
// help asked for, with no module or with the dialog keyword.
TEST_F(Screen, TheCommandLineDialogIsNeededWhenTheWordsLackAModule)
{
    hicgc c = f.common;
    // The second row differs from the first in bit 0x4 of the options, 0x3B instead of 0x3F, and
    // without that bit the dialog is not offered. A module makes it unnecessary unless the dialog
    // keyword asks for it, and a request for help wins over that keyword. The options 0x01 are
    // refused with 2.
    const struct {
        uint32_t options;
        std::vector<std::string> words;
        int32_t status, needed;
    } cases[] = {
        {0x3F, {"program"}, 0, 1},
        {0x3B, {"program"}, 0, 0},
        {0x3F, {"program", "HELP=YES"}, 0, 0},
        {0x3F, {"program", "MODULE=orders"}, 0, 0},
        {0x3F, {"program", "MODULE=orders", "OPTIONS_DIALOG=YES"}, 0, 1},
        {0x3F, {"program", "HELP=YES", "OPTIONS_DIALOG=YES"}, 0, 0},
        {0x01, {"program"}, 2, 0},
    };
    for (const auto &k : cases) {
        // The parser takes a plain array of character pointers. They point into the strings of
        // this row, which stay in place for the whole round.
        std::vector<char *> vector;
        for (const std::string &w : k.words) vector.push_back(const_cast<char *>(w.c_str()));
        nnpm_list *first = nullptr, *second = nullptr;
        int32_t failure = 0;
        // The request holds the addresses of first, second and failure, so clearing those
        // variables also clears what the next call with the same request sees.
        icrg_parser_request q{k.options, int32_t(vector.size()), vector.data(), ifkprg_keyword_table, 31, 968, 924,
                              &first, &second, &failure};
        int32_t needed = -1;
        EXPECT_EQ(ic_parse_command_line(c, &q, &needed), k.status) << k.words.back();
        EXPECT_EQ(needed, k.needed) << k.words.back();
        // Headless the dialog is not shown: the words parsed are the answer.
        if (k.status == 0) {
            // The lists of the first parse are freed and the pointers cleared before the second
            // parse, which writes new ones into the same places.
            nnpmlde(c->common_area, first);
            if (second) nnpmlde(c->common_area, second);
            first = second = nullptr;
            EXPECT_EQ(ic_parse_command_line_dialog(c, &q), 0);
            EXPECT_NE(first, nullptr);
        }
        // A refused request may leave one or both lists null, so each is tested before it is
        // freed.
        if (first) nnpmlde(c->common_area, first);
        if (second) nnpmlde(c->common_area, second);
    }
}

// What the parser finds wrong with the words, as the message that names it: a help request
// names none.
TEST_F(Screen, TheParsersComplaintsHaveTheirMessages)
{
    hicgc c = f.common;
    // A keyword given twice and a list where one value is expected are errors with a message. A
    // request for help also ends with status 1, but its message is 0, so callers must look at both
    // to tell it from an error.
    const struct {
        std::vector<std::string> words;
        int32_t message;
    } cases[] = {
        {{"program", "MODULE=a", "MODULE=b"}, 926},
        {{"program", "MODULE=(a,b)"}, 933},
        {{"program", "-?"}, 0},
    };
    for (const auto &k : cases) {
        std::vector<char *> vector;
        for (const std::string &w : k.words) vector.push_back(const_cast<char *>(w.c_str()));
        nnpm_list *list = nullptr;
        // Starting at -1 makes sure that the 0 for the help request was written by the parser and
        // was not simply left over.
        int32_t error = -1;
        EXPECT_EQ(ic_build_parameter_lists(c, int32_t(vector.size()), vector.data(), ifkprg_keyword_table, 31, 968, 924,
                                           0, &list, nullptr, &error),
                  1)
            << k.words.back();
        EXPECT_EQ(error, k.message) << k.words.back();
        EXPECT_EQ(list, nullptr);
    }
}

TEST_F(Screen, TheErrorListCarriesHelpAndTheReason)
{
    hicgc c = f.common;
    nnpm_list *list = nullptr;
    ASSERT_EQ(ic_error_parameter_list(c, 930, &list), 0);
    EXPECT_STREQ(nnpmlm(list), "error");
    nnpm_parameter *p = nullptr;
    // A parameter is looked up by its name and the length of that name, 4 for HELP and 6 for
    // REASON.
    ASSERT_EQ(nnpmfn(c->common_area, nnpmlp(list), "HELP", 4, &p), 0u);
    EXPECT_STREQ(nnpmgv(p), "YES");
    ASSERT_EQ(nnpmfn(c->common_area, nnpmlp(list), "REASON", 6, &p), 0u);
    // The reason is the text of message 930, the number the list was built with.
    EXPECT_STREQ(nnpmgv(p), "The command file cannot be read.");
    nnpmlde(c->common_area, list);
}

}  // namespace

namespace {

// Window events become the form's pending window events (run before the next key is read): a
// real resize fires nothing while a play file is read, the play file's own resize does, and a
// close request always queues its trigger.
TEST_F(Screen, WindowEventsQueueTheirTriggers)
{
    ASSERT_EQ(load(two_windows()), 0);
    f.engine->current_run = &run;
    iwwn &detail = form->screen->windows[1];
    // The window's procedure is called directly with the window as its data, so no toolkit loop is
    // needed and each event is handled before the next line runs.
    const auto send = [&](int (*procedure)(ut_context *, ui_event *, void *), uintptr_t code) {
        ui_event e{};
        e.word[0] = code;
        return procedure(f.common->application, &e, &detail);
    };
    // This returns the waiting events as pairs of code and window number and empties the list, so
    // each check sees only what came since the one before. Window numbers count from 1, so DETAIL
    // is 2.
    const auto pending = [&] {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const ifztma_event *e = run.pending_events; e; e = e->next) out.emplace_back(e->code, e->window);
        while (ifztma_event *e = run.pending_events) {
            run.pending_events = e->next;
            ifzmsg_free(f.engine, e);
        }
        return out;
    };
    // A window not on the screen, or given the size it has, was not resized by the operator.
    const auto resize_to = [&](int16_t width) {
        // The toolkit's window is changed first and the event sent separately, because the handler
        // compares the window's real size with the one it has stored.
        ui_window_attrs a{};
        a.mask = 0x20;
        a.width = width;
        a.height = 150;
        uiwns(f.common->application, detail.window, &a);
    };
    resize_to(320);
    send(iwwneh_content_event, UIEV_RESIZE);
    EXPECT_TRUE(pending().empty());
    iwwnx_show_window(f.engine, &detail, 1);
    iwwnx_show_pending_windows(f.engine);
    // Whatever the showing itself may have queued is thrown away here, so the next check concerns
    // the resize alone.
    pending();
    resize_to(330);
    send(iwwneh_content_event, UIEV_RESIZE);
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int32_t>>{{UIEV_RESIZE, 2}}));
    // The stored width follows the toolkit's, converted back into form units. This is why the same
    // event sent again finds no change and queues nothing.
    EXPECT_EQ(detail.width, iw_unscale(f.engine, form, 330, 0));
    send(iwwneh_content_event, UIEV_RESIZE);
    EXPECT_TRUE(pending().empty());
    f.engine->ifgc_flg |= IFGC_PLAYING;
    resize_to(340);
    send(iwwneh_content_event, UIEV_RESIZE);
    EXPECT_TRUE(pending().empty());
    // The code 33172 is the play file's own resize. It is let through while playing, and is queued
    // under the code of an ordinary resize, so the form cannot tell them apart.
    send(iwwneh_content_event, 33172);
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int32_t>>{{UIEV_RESIZE, 2}}));
    // The playing mark is still set here, and the close request is queued all the same.
    send(iwwneh_window_event, UIEV_WIN_CLOSED);
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int32_t>>{{UIEV_WIN_CLOSED, 2}}));
    f.engine->ifgc_flg &= ~uint32_t(IFGC_PLAYING);
    send(iwwneh_window_event, UIEV_WIN_ACTIVATED);
    send(iwwneh_window_event, UIEV_WIN_ACTIVATED);  // already the current window
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int32_t>>{{UIEV_WIN_ACTIVATED, 2}}));
    send(iwwneh_window_event, UIEV_WIN_MINIMISED);
    EXPECT_TRUE(detail.flags & IWWN_MINIMISED);
    send(iwwneh_window_event, UIEV_WIN_RESTORED);
    EXPECT_FALSE(detail.flags & IWWN_MINIMISED);
    f.engine->current_run = nullptr;
}

// While a window trigger runs, EVENT_WINDOW names the window whose event it is.
TEST_F(Screen, EventWindowNamesTheWindowOfTheRunningWindowTrigger)
{
    form_desc desc = two_windows();
    desc.trigger_lists = {{"", "", {{115, 0, "resized"}}}};
    ASSERT_EQ(load(desc), 0);
    f.engine->current_run = &run;
    // The trigger lists and the frames have to be in place before an event can be run. This test
    // goes without the form's normal start, so it sets them up itself.
    ifzmac_attach_trigger_lists(f.engine, form);
    ASSERT_EQ(ifzmac_init_frames(f.engine), 0);
    const char *text = nullptr;
    ASSERT_EQ(ifzsys_system_variable_by_name(f.engine, "EVENT_WINDOW", 12, 0, &text), 0);
    EXPECT_STREQ(text ? text : "", "");
    // The event carries the window's number, counted from 1, so 2 is DETAIL.
    ASSERT_EQ(ifztma_note_window_event(f.engine, 4120, 2), 0);
    ifztma_run_pending_events(f.engine, &run.pending_events);
    // The frames are still in place at this point. The variable takes its value from the window
    // trigger that was run, so it is read before they are popped.
    ASSERT_EQ(ifzsys_system_variable_by_name(f.engine, "EVENT_WINDOW", 12, 0, &text), 0);
    EXPECT_STREQ(text, "DETAIL");
    ifzmac_pop_all_frames(f.engine);
    ifzmac_free_bodies(f.engine);
    f.engine->current_run = nullptr;
}

// A play file's window events reach the form's window as the operator's did: RESIZE gives
// the window the recorded size and fires WHEN-WINDOW-RESIZED, CLOSE the close trigger and
// ACTIVATE the activation one, while a real resize during the play fires nothing.
TEST_F(Screen, AReplayedWindowEventReachesTheWindowAsTheOperatorsDid)
{
    ASSERT_EQ(load(two_windows()), 0);
    f.engine->current_run = &run;
    const auto pending = [&] {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const ifztma_event *e = run.pending_events; e; e = e->next) out.emplace_back(e->code, e->window);
        while (ifztma_event *e = run.pending_events) {
            run.pending_events = e->next;
            ifzmsg_free(f.engine, e);
        }
        return out;
    };
    // The play is marked as running for the whole sequence, so each event that gets through does
    // so because it was replayed.
    f.engine->ifgc_flg |= IFGC_PLAYING;
    iwwn &detail = form->screen->windows[1];
    // The play file names a window by its number, here WINDOW2. The kinds used in this test are 4
    // for a new size, 3 for a close and 1 for an activation, and the last two carry no size.
    EXPECT_EQ(iqfint_replay_window(f.engine, "ORDERS", "WINDOW2", 4, 250, 120), IQ_OK);
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int32_t>>{{UIEV_RESIZE, 2}}));
    ui_window_attrs a{};
    a.mask = 0x20;
    ASSERT_EQ(uiwng(f.common->application, detail.window, &a), 0);
    // The recorded size is in form units, so the toolkit must show it scaled, while the window's
    // own record keeps 250 as given.
    EXPECT_EQ(a.width, iw_scale(f.engine, form, 250, 0));
    EXPECT_EQ(a.height, iw_scale(f.engine, form, 120, 1));
    EXPECT_EQ(detail.width, 250);
    ui_event real{};
    real.word[0] = UIEV_RESIZE;
    iwwneh_content_event(f.common->application, &real, &detail);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(iqfint_replay_window(f.engine, "ORDERS", "WINDOW2", 3, 0, 0), IQ_OK);
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int32_t>>{{UIEV_WIN_CLOSED, 2}}));
    EXPECT_EQ(iqfint_replay_window(f.engine, "ORDERS", "WINDOW2", 1, 0, 0), IQ_OK);
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int32_t>>{{UIEV_WIN_ACTIVATED, 2}}));
    // The form has two windows, so a third cannot be found and the replay reports a wrong
    // location.
    EXPECT_EQ(iqfint_replay_window(f.engine, "ORDERS", "WINDOW3", 4, 10, 10), IQ_LOCATION);
    f.engine->ifgc_flg &= ~uint32_t(IFGC_PLAYING);
    f.engine->current_run = nullptr;
}

// Activating a window of another open form: in enter-query mode the current form keeps the
// operator (nothing is queued for either form and the engine stays); otherwise a related form's
// activation trigger is queued for that form and the engine is sent over to it; an unrelated
// form's window is not let through.
TEST_F(Screen, AnotherFormsWindowIsActivatedOnlyOutsideEnterQuery)
{
    ASSERT_EQ(load(two_windows()), 0);
    form_desc second;
    second.name = "OTHER";
    second.windows = {{"NOTES", "Other", 0x2000, 20, 20, 200, 100}};
    second.canvases = {{"PAGE", 0x2, 200, 100, 1}};
    second.trigger_lists = {{"", "", {{118, 0, "moved"}}}};
    const std::string path = module_writer().form(second).write(scratch.path("other.fmx"));
    // The second form has a run and pointers of its own, because the fixture keeps just one form.
    // It has to be closed in this test, before its run goes out of scope.
    ifxc other_run{};
    iffm *other = nullptr;
    sif_image *other_image = nullptr;
    ASSERT_EQ(iffix_load_form(f.engine, &other, &other_image, path.c_str(), &other_run), 0);
    run.form_identifier = 1, other_run.form_identifier = 2;
    f.engine->current_run = &run;
    f.engine->ifgc_cfm = form;
    ASSERT_EQ(ifzmac_init_frames(f.engine), 0);
    // The steps queued since the frames were made (which begin with their own).
    size_t made = 0;
    // This lists the codes of the steps after the frame's head and drops the first ones, as many
    // as made counts. The smaller of the two numbers is taken so that the erase cannot run past a
    // list that has become shorter.
    const auto steps = [&] {
        std::vector<int32_t> codes;
        for (ifmi *s = run.frames && run.frames->hifmi_head ? run.frames->hifmi_head->next : nullptr; s; s = s->next)
            codes.push_back(s->ifmi_ccd);
        codes.erase(codes.begin(), codes.begin() + std::min(made, codes.size()));
        return codes;
    };
    // While made is still 0 the full list is returned, so its size is the number of steps the
    // frames began with.
    made = steps().size();
    const auto pending = [&](ifxc &r) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const ifztma_event *e = r.pending_events; e; e = e->next) out.emplace_back(e->code, e->window);
        while (ifztma_event *e = r.pending_events) {
            r.pending_events = e->next;
            ifzmsg_free(f.engine, e);
        }
        return out;
    };
    iwwn &notes = other->screen->windows[0];
    // The current window is cleared after each activation, because activating the window that is
    // already current is ignored and the next call would then queue nothing.
    const auto activate = [&] {
        ui_event e{};
        e.word[0] = UIEV_WIN_ACTIVATED;
        iwwneh_window_event(f.common->application, &e, &notes);
        other->screen->current_window = nullptr;
    };
    // Forms opened beside each other are related.
    run.flags |= 0x01000000, other_run.flags |= 0x01000000;
    // The query state 1 stands for enter-query mode, which keeps the operator in the current form.
    run.query_state = 1;
    activate();
    EXPECT_TRUE(pending(run).empty());
    EXPECT_TRUE(pending(other_run).empty());
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(f.engine->ifgc_cfm, form);
    EXPECT_EQ(f.engine->current_run, &run);
    run.query_state = 0;
    activate();
    EXPECT_TRUE(pending(run).empty());
    EXPECT_EQ(pending(other_run), (std::vector<std::pair<int32_t, int32_t>>{{UIEV_WIN_ACTIVATED, 1}}));
    // The step -83 sends the engine over to the other form. It is only queued at this point: the
    // current form and run must still be the first one's until the step is executed.
    EXPECT_EQ(steps(), std::vector<int32_t>{-83});
    EXPECT_EQ(f.engine->ifgc_cfm, form);
    EXPECT_EQ(f.engine->current_run, &run);
    // The frames are made anew to get rid of the queued step. The variable made has to go back to
    // 0 before it is measured again, since steps would otherwise cut off the very steps being
    // counted.
    ifzmac_pop_all_frames(f.engine);
    ASSERT_EQ(ifzmac_init_frames(f.engine), 0);
    made = 0;
    made = steps().size();
    // Taking the mark from both runs makes the forms unrelated, and the same activation then
    // leaves no event and no step.
    run.flags &= ~0x01000000u, other_run.flags &= ~0x01000000u;
    activate();
    EXPECT_TRUE(pending(other_run).empty());
    EXPECT_TRUE(steps().empty());
    // A pointer move over the related form's canvas fires that form's WHEN-MOUSE-MOVE there and
    // sends the engine over; while the current form is restricted it is dropped.
    ifzmac_attach_trigger_lists(f.engine, other);
    run.flags |= 0x01000000, other_run.flags |= 0x01000000;
    iwvch &page = other->screen->canvases[0];
    // The position changes with each call, 5 and then 6, because a move to the same place would be
    // dropped as a repeat and could not show what the restriction does.
    const auto move = [&](int16_t x) {
        ui_event e{};
        e.word[0] = UIEV_MOTION;
        e.word[1] = reinterpret_cast<uintptr_t>(page.view);
        e.word[2] = uint16_t(x);
        e.word[3] = 7;
        return iwutme_mouse_event(f.engine, nullptr, &page, &e, 0);
    };
    EXPECT_EQ(move(5), 1);
    const auto moved = pending(other_run);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(pending(run).empty());
    EXPECT_EQ(steps(), std::vector<int32_t>{-83});
    EXPECT_EQ(f.engine->ifgc_cfm, form);
    // This bit restricts the current form. The pointer move is then answered with 0, and neither
    // an event nor a further step may be left behind.
    run.flags2 |= 0x40;
    EXPECT_EQ(move(6), 0);
    EXPECT_TRUE(pending(other_run).empty());
    run.flags2 &= ~0x40u;
    ifzmac_pop_all_frames(f.engine);
    ifzmac_free_bodies(f.engine);
    f.engine->current_run = nullptr;
    // The fixture does not know this form, so it is closed here, while the interface and its run
    // still exist.
    iffix_close_form(f.engine, other);
    f.engine->ifgc_cfm = form;
}

// After the cursor moved, the screen follows it: the canvas of the current item comes up (a
// stacked canvas not shown at load on top, a second content canvas as its window's content),
// a window hidden meanwhile comes back, and a window that hides on exit goes once the cursor
// has left it.
TEST_F(Screen, TheCursorsCanvasAndWindowComeForwardAfterItMoves)
{
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Orders", 0x800 | 0x2000, 0, 0, 400, 300},
                    {"DETAIL", "", 0x2000 | 0x10, 40, 40, 0, 200}};
    desc.canvases = {{"MAIN", 0x2, 400, 300, 1},
                     {"POPUP", 0, 0, 0, 1, 10, 10, 200, 100},
                     {"OTHER", 0x2, 400, 300, 1},
                     {"LINES", 0x2, 300, 200, 2}};
    form_block_desc b;
    b.name = "B";
    // One item is put on each canvas, so moving the cursor to an item is the way to ask for its
    // canvas.
    for (const char *canvas : {"MAIN", "POPUP", "OTHER", "LINES"}) {
        form_item_desc item;
        item.name = std::string("ON_") + canvas, item.canvas = canvas;
        item.x = 20, item.y = 20, item.display_width = 80, item.display_height = 20;
        b.items.push_back(item);
    }
    desc.blocks = {b};
    ASSERT_EQ(load(desc), 0);
    iw_screen &s = *form->screen;
    iwvch &main = s.canvases[0], &popup = s.canvases[1], &other = s.canvases[2];
    iwwn &root = s.windows[0], &detail = s.windows[1];
    iwwnx_show_pending_windows(f.engine);
    ASSERT_FALSE(popup.flags & IWVC_DISPLAYED) << "not shown at load";
    f.engine->current_run = &run;
    f.engine->ifgc_cfm = form;
    const int record = 0;
    run.record = &record;
    // The cursor is placed by hand: the item is looked up by its block and name and stored in the
    // run, and the screen is then told to follow. A fatal check inside a lambda ends the lambda
    // and not the test, so the checks after it still run.
    const auto go = [&](const char *name) {
        run.item = nullptr;
        ASSERT_EQ(iffix_lookup_item(f.engine, form, name, std::strlen(name), &run.item, nullptr), 0) << name;
        ifz_sync_after_navigation(f.engine);
    };
    go("B.ON_POPUP");
    EXPECT_TRUE(popup.flags & IWVC_DISPLAYED);
    EXPECT_EQ(root.stack_head, &popup) << "on top";
    go("B.ON_OTHER");
    // MAIN gives way to OTHER in the root window, as a window has one current content canvas.
    // POPUP is stacked and was added on top without displacing it.
    EXPECT_EQ(root.current, &other);
    EXPECT_TRUE(other.flags & IWVC_DISPLAYED);
    EXPECT_FALSE(main.flags & IWVC_DISPLAYED) << "one content canvas in a window";
    iwwnx_hide_window(f.engine, &detail);
    go("B.ON_LINES");
    EXPECT_TRUE(detail.flags & IWWN_SHOWN) << "the cursor's window comes back";
    iwwnx_show_pending_windows(f.engine);
    EXPECT_TRUE(detail.flags & IWWN_ON_SCREEN);
    // Leaving LINES takes the cursor out of DETAIL, whose 0x10 flag has it hidden once the cursor
    // has left.
    go("B.ON_MAIN");
    EXPECT_EQ(root.current, &main);
    EXPECT_FALSE(detail.flags & IWWN_SHOWN) << "removed on exit";
    // Nothing moved: a window hidden by the program stays hidden until the cursor goes there.
    iwwnx_hide_window(f.engine, &detail);
    go("B.ON_MAIN");
    EXPECT_FALSE(detail.flags & IWWN_SHOWN);
    f.engine->current_run = nullptr;
}

// The old step language's page commands act on the screen: a stacked page comes up on top and
// goes without its window, a content page takes its window with it, scrolls, and its window
// moves and takes a size.
TEST_F(Screen, PagesShowAndHideOnTheScreen)
{
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Orders", 0x800 | 0x2000, 0, 0, 400, 300},
                    {"DETAIL", "", 0x2000, 40, 40, 0, 200}};
    desc.canvases = {{"MAIN", 0x2, 400, 300, 1}, {"PAGE_1", 0, 0, 0, 1, 10, 10, 200, 100}, {"PAGE_2", 0x2, 300, 200, 2}};
    ASSERT_EQ(load(desc), 0);
    iw_screen &s = *form->screen;
    iwvch &page1 = s.canvases[1], &page2 = s.canvases[2];
    iwwn &root = s.windows[0], &detail = s.windows[1];
    f.engine->current_run = &run;
    f.engine->ifgc_cfm = form;
    ASSERT_FALSE(page1.flags & IWVC_DISPLAYED);
    // PAGE_1 starts hidden, so showing it must both display it and put it at the head of the
    // window's stack.
    EXPECT_EQ(ifz_page_show(f.engine, 1), 0);
    EXPECT_TRUE(page1.flags & IWVC_DISPLAYED);
    EXPECT_EQ(root.stack_head, &page1);
    EXPECT_EQ(ifz_page_hide(f.engine, 1), 0);
    EXPECT_FALSE(page1.flags & IWVC_DISPLAYED);
    EXPECT_TRUE(root.flags & IWWN_SHOWN) << "the root window stays";
    EXPECT_TRUE(s.canvases[0].flags & IWVC_DISPLAYED);
    // PAGE_2 is the content canvas of its window, so hiding it takes the window away too. Hiding
    // the stacked PAGE_1 left the root window and its content in place.
    EXPECT_EQ(ifz_page_hide(f.engine, 2), 0);
    EXPECT_FALSE(detail.flags & IWWN_SHOWN);
    EXPECT_FALSE(page2.flags & IWVC_DISPLAYED);
    EXPECT_EQ(ifz_page_show(f.engine, 2), 0);
    EXPECT_TRUE(detail.flags & IWWN_SHOWN);
    EXPECT_TRUE(page2.flags & IWVC_DISPLAYED);
    EXPECT_TRUE(run.flags & 0x10000) << "the screen is brought in line again";
    // moveview scrolls a content page to the place; anchorview and resizeview move and size the
    // page's window.
    EXPECT_EQ(ifz_page_scroll(f.engine, 2, 3, 7), 0);
    EXPECT_EQ(std::pair(page2.x_on_canvas, page2.y_on_canvas), std::pair(6, 2));
    EXPECT_EQ(ifz_page_move(f.engine, 2, 5, 11), 0);
    EXPECT_EQ(ifz_page_resize(f.engine, 2, 120, 60), 0);
    ui_window_attrs a{};
    // The two bits ask the toolkit for the place and the size together.
    a.mask = 0x10 | 0x20;
    ASSERT_EQ(uiwng(f.common->application, detail.window, &a), 0);
    EXPECT_EQ(std::vector<int>({iw_unscale(f.engine, form, a.x, 0), iw_unscale(f.engine, form, a.y, 1),
                                iw_unscale(f.engine, form, a.width, 0), iw_unscale(f.engine, form, a.height, 1)}),
              std::vector<int>({10, 4, 120, 60}));
    f.engine->current_run = nullptr;
}

// CALL_FORM with HIDE takes the caller's windows off the screen while the called form runs;
// with NO_HIDE they stay (their widgets taking no input). Either way they are there on return.
TEST_F(Screen, ACallWithHideTakesTheCallerOffTheScreenUntilItReturns)
{
    form_desc caller = two_windows();
    caller.name = "CALLER";
    caller.trigger_lists = {{"", "", {{100, 0x02, "caller start"}}}};
    form_desc called;
    called.name = "CALLED";
    called.windows = {{"NOTES", "Called", 0x2000, 20, 20, 200, 100}};
    called.canvases = {{"PAGE", 0x2, 200, 100, 1}};
    called.trigger_lists = {{"", "", {{100, 0x02, "called start"}}}};
    const std::string a = module_writer().form(caller).write(scratch.path("caller.fmx"));
    const std::string b = module_writer().form(called).write(scratch.path("called.fmx"));
    // This block is shared by the two trigger bodies through their data pointer. The outer body
    // fills in the caller, and the inner one uses it to look at the caller's windows while the
    // called form runs.
    struct seen {
        int32_t display = 1;
        iffm *caller = nullptr;
        bool detail_shown = false, main_displayed = false, after_detail = false, after_main = false;
        std::string b;
    } k;
    k.b = b;
    ASSERT_EQ(ifzmac_register_body(
                  f.engine, "caller start",
                  [](pifgc c, ifmc *, void *data) {
                      auto &k = *static_cast<seen *>(data);
                      // The caller is noted before the call, because inside the called form the
                      // engine's current form is another one.
                      k.caller = c->ifgc_cfm;
                      // The call returns when the called form has ended, so the lines after it see
                      // the caller's screen as it is given back.
                      ifzexe_call_form(c, k.b.c_str(), 0, k.display, 1, nullptr);
                      k.after_detail = k.caller->screen->windows[1].flags & IWWN_SHOWN;
                      k.after_main = k.caller->screen->canvases[0].flags & IWVC_DISPLAYED;
                      return int32_t(0);
                  },
                  &k),
              0);
    ASSERT_EQ(ifzmac_register_body(
                  f.engine, "called start",
                  [](pifgc, ifmc *, void *data) {
                      auto &k = *static_cast<seen *>(data);
                      k.detail_shown = k.caller->screen->windows[1].flags & IWWN_SHOWN;
                      k.main_displayed = k.caller->screen->canvases[0].flags & IWVC_DISPLAYED;
                      return int32_t(0);
                  },
                  &k),
              0);
    // The value 1 hides the caller and 0 leaves it in view, so both observations from inside the
    // called form must equal display == 0. What is seen after the return is the same for both.
    for (int32_t display : {1, 0}) {
        k.display = display;
        // The form is run as the first one, with no current run before it. The fixture's own form
        // stays null, as the engine loads and closes both modules itself.
        f.engine->current_run = nullptr;
        EXPECT_EQ(ifzexe_run_form(f.engine, a.c_str(), 0, 1, nullptr, nullptr), 0) << f.engine->display;
        EXPECT_EQ(k.detail_shown, display == 0) << display;
        EXPECT_EQ(k.main_displayed, display == 0) << display;
        EXPECT_TRUE(k.after_detail) << display;
        EXPECT_TRUE(k.after_main) << display;
    }
    // The registered bodies point at the local block k, so they are dropped before it goes out of
    // scope.
    ifzmac_free_bodies(f.engine);
}

}  // namespace

namespace {

TEST_F(Screen, CanvasGeometryByKind)
{
    ASSERT_EQ(load(two_windows()), 0);
    iw_screen &s = *form->screen;
    iwvch &main = s.canvases[0], &cover = s.canvases[1], &tools = s.canvases[3];
    // An answer of 1 means refused, and 0 means done. A content canvas fills its window and has no
    // place of its own, and a stacked canvas does not accept a negative one.
    EXPECT_EQ(iwwn_set_view_position(f.engine, &main, 5, 5), 1);  // not stacked
    EXPECT_EQ(iwwn_set_view_position(f.engine, &cover, -1, 5), 1);
    EXPECT_EQ(iwwn_set_view_position(f.engine, &cover, 30, 40), 0);
    // The geometry is asked for by number. As this test uses them, 5 and 6 give the place, 8 the
    // width of the view and 4 the width of the canvas.
    EXPECT_EQ(iwvc_view_geometry(f.engine, &cover, 5), 30);
    EXPECT_EQ(iwvc_view_geometry(f.engine, &cover, 6), 40);
    // The toolkit's view has to have moved as well, so its place is read back and compared with
    // the stored one.
    ui_view_attrs a{};
    a.mask = 0x4 | 0x10;
    ASSERT_EQ(uivwg(f.common->application, cover.view, &a), 0);
    EXPECT_EQ(a.x, 30);
    EXPECT_EQ(a.y, 40);
    EXPECT_EQ(iwwn_set_view_size(f.engine, &main, 10, 10), 1);  // a content canvas
    EXPECT_EQ(iwwn_set_view_size(f.engine, &cover, 120, -1), 1);
    EXPECT_EQ(iwwn_set_view_size(f.engine, &cover, 120, 60), 0);
    EXPECT_EQ(iwvc_view_geometry(f.engine, &cover, 8), 120);
    // The width of 10 is ignored and the call still succeeds: the toolbar stays 400 wide and takes
    // just the new height of 44.
    EXPECT_EQ(iwwn_set_view_size(f.engine, &tools, 10, 44), 0);  // a horizontal toolbar keeps its width
    EXPECT_EQ(tools.view_width, 400);
    EXPECT_EQ(tools.view_height, 44);
    EXPECT_EQ(iwwn_set_canvas_size(f.engine, &tools, 10, 10), 1);
    // The canvas behind a content view can be resized although its view cannot, while the
    // toolbar's canvas refuses.
    EXPECT_EQ(iwwn_set_canvas_size(f.engine, &main, 500, 400), 0);
    EXPECT_EQ(iwvc_view_geometry(f.engine, &main, 4), 500);
    // The right edge itself still counts as inside: 450 + 50 = 500 fits the canvas width set
    // above, and 451 + 50 = 501 does not.
    EXPECT_EQ(iwwn_item_in_view(&main, 450, 10, 50, 20), 1);
    EXPECT_EQ(iwwn_item_in_view(&main, 451, 10, 50, 20), 0);
    // No item was put on this canvas, so the first position already gives null.
    EXPECT_EQ(iwwn_view_item_at(&main, 0), nullptr);
}

}  // namespace
