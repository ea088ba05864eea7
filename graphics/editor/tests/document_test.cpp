// The editor document and its panes without a display: scrolling across content bases, zoom
// steps and the fit-to-view arithmetic, guide lines through zoom changes, the arrow keys'
// steps and their limits at the page edge, the status line's magnification, snapping and the
// 16-bit content coordinates of a page far larger than a toolkit view.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "object_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "vgi_editor.h"

namespace {

// Fixture for a document without a display. SetUp builds a window and a drawing whose root group
// holds one layer; a test then calls open with the page size it needs, which fills view, doc, pane
// and lv. From there tests call pane functions directly or dispatch events, and read the results
// from lv, doc and ctx. Until open has run those pointers are null.
class Document : public ObjectModel {
protected:
    ui_window *window = nullptr;
    ui_view *view = nullptr, *pane = nullptr;
    vgi_document *doc = nullptr;
    vgi_layout_view *lv = nullptr;
    vg_object *root = nullptr, *layer = nullptr;
    // True once uiwsst has succeeded. TearDown also runs after a SetUp that stopped part-way, so
    // it needs this to know whether there is a toolkit to shut down.
    bool started = false;

    void SetUp() override {
        ObjectModel::SetUp();
        // An ASSERT in the base SetUp returns from that function alone, so its failure has to be
        // asked for here before toolkit is used.
        if (HasFatalFailure())
            return;
        ui_ws_attrs ws{};
        ASSERT_EQ(uiwsst(toolkit, &ws), 0);
        started = true;
        window = uiwnc(toolkit, nullptr);
        ASSERT_NE(window, nullptr);
        // The command table is what the row numbers in the tests index, as in hfkcst[30]; a
        // different order of rows would change what 9, 11 and 27 to 30 mean.
        ctx.commands = hfkcst;
        ctx.command_count = VG_COMMAND_ROWS;
        ctx.modes = hfkmls;
        ctx.mode_count = VG_MODE_ROWS;
        ctx.palette_slot_count = VG_PALETTE_SLOTS;
        auto g = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&g);
        layer = make(&g);
        ASSERT_EQ(vgogsa(&ctx, root, &layer, 1, 0), 0u);
    }
    // A document of 800 x 600 with its own pane on a page of the given pixels at zoom 0.
    void open(int32_t page_width, int32_t page_height) {
        ui_view_attrs va{};
        va.mask = 0x10;
        va.width = 800;
        va.height = 600;
        vgi_document_attrs da{};
        // The mask names the fields to be read. The text file dialog is named too but never
        // assigned, so it is passed as the zero that da{} gives it.
        da.mask = VGI_DA_CONTEXT | VGI_DA_DRAWING | VGI_DA_TEXT_FILE_DIALOG | VGI_DA_OWN_PANES | VGI_DA_DRAWING_SIZE;
        da.ctx = &ctx;
        da.drawing = root;
        da.own_panes = 1;
        // Each size is a fraction, numerator then denominator, in units of 8192 to the inch at 96
        // pixels per inch. Keeping the 96 as a denominator avoids rounding: 1000 pixels are
        // 8192000/96 = 85333.33 units, which no whole number could hold. The 32-bit numerator has
        // room for pages below 524288 pixels.
        da.drawing_size[0] = uint32_t(page_width) * 8192;
        da.drawing_size[1] = 96;
        da.drawing_size[2] = uint32_t(page_height) * 8192;
        da.drawing_size[3] = 96;
        view = vgidc(toolkit, nullptr, uiwngc(toolkit, window), &va, &da);
        ASSERT_NE(view, nullptr);
        doc = static_cast<vgi_document *>(uivrgi(view));
        pane = doc->panes[0];
        ASSERT_NE(pane, nullptr);
        lv = static_cast<vgi_layout_view *>(uivrgi(pane));
        ASSERT_EQ(lv->page_width, page_width);
        ASSERT_EQ(lv->page_height, page_height);
        ASSERT_EQ(lv->active_layer, layer) << "the drawing's last member";
    }
    // The window is taken down before the drawing, so that no pane is left showing objects already
    // destroyed. The null checks cover a SetUp that stopped early.
    void TearDown() override {
        vgcfoh(&ctx);
        if (window)
            uiwnd(toolkit, window);
        if (root)
            vg_destroy(&ctx, root);
        if (started) {
            EXPECT_EQ(uiwssh(toolkit), 0);
        }
        ObjectModel::TearDown();
    }
    // Builds a scroll event for handing straight to vgil_scroll_step_h, not for dispatch. The step
    // code goes in word 7, where 3 is a line forward and 2 a page back; value is cut to 16 bits in
    // word 5.
    ui_event scroll(int code, int value = 0) {
        ui_event e{};
        e.word[0] = 4127;
        e.word[5] = uint16_t(value);
        e.word[7] = uintptr_t(code);
        return e;
    }
    // Adds a selected rectangle, in drawing units, to the layer. Passing the layer's present
    // member count puts it after the existing members. The boxes are brought up to date before the
    // test reads geometric, and the flag is set by hand, so no selection command has to run.
    vg_object *rectangle(int32_t x, int32_t y, int32_t w, int32_t h) {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.mask = 1;
        r.box = {x, y, w, h};
        vg_object *o = make(&r);
        EXPECT_EQ(vgogsa(&ctx, layer, &o, 1, reinterpret_cast<vg_group *>(layer)->count), 0u);
        vg_boxes(&ctx, root, 3);
        o->flags |= VG_FLAG_SELECTED;
        return o;
    }
    // Sends one key press to the document view. The symbols used are 8 left, 9 right, 10 up and 11
    // down; they are turned into this toolkit's key code first, and 0 means it has none. Word 7
    // comes back as 1 when the key was taken.
    void key(uint32_t symbol) {
        ui_event e{};
        e.word[0] = UIEV_KEY;
        e.word[1] = reinterpret_cast<uintptr_t>(view);
        e.word[3] = uikycfs(toolkit, symbol);
        ASSERT_NE(e.word[3], 0u);
        uiedvw(toolkit, view, &e);
        EXPECT_EQ(e.word[7], 1u) << "the key moved the selection";
    }
};

TEST_F(Document, ScrollingCrossesContentBasesInStepsOf4096) {
    open(20000, 500);
    // The last argument picks the axis: 1 is horizontal, 0 vertical. Position 10000 is held as
    // base plus origin, with the base a multiple of 4096: 8192 + 1808.
    vgilsp(toolkit, pane, 10000, 1);
    EXPECT_EQ(lv->scroll_x, 10000);
    EXPECT_EQ(lv->base_x, 8192);
    EXPECT_EQ(lv->origin_x, 1808);
    // A line step at the last position stays at the maximum.
    const int32_t maximum = lv->page_width - (lv->visible_width + (lv->rulers_shown ? 0 : lv->ruler_width));
    // visible_width leaves out the ruler's strip, so when the rulers are hidden that width is
    // added back before the maximum is taken. Leaving it out would allow a scroll past the page's
    // end.
    vgilsp(toolkit, pane, maximum, 1);
    ASSERT_EQ(lv->scroll_x, maximum);
    ui_event forward = scroll(3);
    vgil_scroll_step_h(toolkit, lv, &forward);
    EXPECT_EQ(lv->scroll_x, maximum);
    EXPECT_EQ(lv->scroll_x, lv->base_x + lv->origin_x);
    // Page back from the start stays at 0; the page fits vertically, so that axis never moves.
    vgilsp(toolkit, pane, 0, 1);
    ui_event back = scroll(2);
    vgil_scroll_step_h(toolkit, lv, &back);
    EXPECT_EQ(lv->scroll_x, 0);
    vgilsp(toolkit, pane, 300, 0);
    EXPECT_EQ(lv->scroll_y, 0) << "a page that fits is not scrolled";
}

TEST_F(Document, NoContentCoordinateWrapsNearAnyBaseStep) {
    // 110,000 pixels at zoom 4: every position keeps its content coordinate inside 0 .. 8192,
    // and a drawing point there converts to that coordinate and back.
    open(6875, 6875);
    // Zoom is an exponent of two, so 4 makes the page 6875 * 16 = 110000 pixels wide, well past
    // the 32767 that a signed 16-bit coordinate can reach from the page's start.
    vgi_layout_attrs z{};
    z.mask = VGI_LA_ZOOM;
    z.zoom = 4;
    ASSERT_EQ(vgils(toolkit, pane, &z), 0u);
    ASSERT_EQ(lv->page_width, 110000);
    std::vector<int32_t> positions;
    // One pixel before, on and after each multiple of 4096, such as 4095, 4096 and 4097, because
    // that is where the base can change. There are 26 multiples below 110000, so 78 positions, and
    // then one close to the end.
    for (int32_t step = 4096; step < 110000; step += 4096)
        for (int32_t d : {-1, 0, 1})
            positions.push_back(step + d);
    positions.push_back(109000);
    for (const int32_t p : positions) {
        vgilsp(toolkit, pane, p, 1);
        vgilsp(toolkit, pane, p, 0);
        const int32_t expected = std::min(p, lv->page_width - (lv->visible_width + (lv->rulers_shown ? 0 : lv->ruler_width)));
        EXPECT_EQ(lv->scroll_x, expected) << p;
        EXPECT_EQ(lv->base_x % 4096, 0) << p;
        EXPECT_GE(lv->origin_x, 0) << p;
        EXPECT_LE(lv->origin_x, 8192) << p;
        EXPECT_EQ(lv->base_x + lv->origin_x, lv->scroll_x) << p;
        // The page pixel at the left edge plus 100, as a drawing point, shown in content coordinates.
        const vg_view_transform t{96, 8192, 96, 8192, 4, -lv->base_x, -lv->base_y};
        // At zoom 4 an inch is 96 * 16 = 1536 pixels, so one pixel is 8192/1536 = 5.33 units. For
        // scroll position 4096 the pixel taken is 4196, which gives 22378 units after truncation.
        const vg_point page_point{int32_t(int64_t(lv->scroll_x + 100) * 8192 / (96 * 16)),
                                  int32_t(int64_t(lv->scroll_y + 100) * 8192 / (96 * 16))};
        vg_point shown{};
        ASSERT_EQ(vgucpt(&t, &page_point, &shown, 1), 0u);
        // The transform shifts by minus the base, so what remains is the origin plus 100. One
        // pixel of tolerance covers the fraction of a unit lost in making page_point.
        EXPECT_NEAR(shown.x, lv->origin_x + 100, 1) << p;
        EXPECT_NEAR(shown.y, lv->origin_y + 100, 1) << p;
        vg_point back{};
        // The narrowing is harmless while the origin stays within 8192: the largest value here is
        // about 8292.
        const vg_view_point v{int16_t(shown.x), int16_t(shown.y)};
        ASSERT_EQ(vgucpf(&t, &back, &v, 1), 0u);
        // A whole pixel spans 5.33 units, so the way back can miss by that much: the tolerance is
        // 5 + 1 = 6 units.
        EXPECT_NEAR(back.x, page_point.x, 8192 / (96 * 16) + 1) << p;
    }
}

TEST_F(Document, ZoomStepsAndTheFitToTheView) {
    open(1200, 900);
    vgi_layout_attrs z{};
    z.mask = VGI_LA_ZOOM;
    z.zoom = 4;
    ASSERT_EQ(vgils(toolkit, pane, &z), 0u);
    // Zooming in at the limit succeeds and leaves the exponent alone; callers get 0, not an error.
    EXPECT_EQ(vgilzi(toolkit, pane, 0, 0), 0u);
    EXPECT_EQ(lv->zoom, 4) << "16 times is the largest zoom";
    EXPECT_EQ(lv->page_width, 1200 * 16);
    // The fit: a page 3 times as wide as the view and as high shrinks by 2 steps; one of the
    // view's size zooms out one step; one that fits once but not twice stays.
    struct row {
        int32_t pw, ph, vw, vh, change;
    };
    // Reaching the view's size exactly counts differently in the two directions. Shrinking goes on
    // until the page is smaller: 4000 is 1000 after two steps and still takes a third, to 500.
    // Enlarging may end on it: 250 becomes 1000 after two steps and stops. 700 stays, since 1400
    // would not fit.
    for (const row &r : {row{3000, 500, 1000, 500, -2}, row{1000, 500, 1000, 500, -1},
                         row{700, 400, 1000, 500, 0}, row{250, 100, 1000, 500, 2}, row{4000, 300, 1000, 500, -3}})
        EXPECT_EQ(vgil_fit_change(r.pw, r.ph, r.vw, r.vh), r.change) << r.pw << "x" << r.ph;
    // Through a pane: back to actual size, then the fit of a 1200-pixel page in the view.
    EXPECT_EQ(vgilzn(toolkit, pane, 0, 0), 0u);
    EXPECT_EQ(lv->zoom, 0);
    EXPECT_EQ(vgilzr(toolkit, pane, 0, 0), 0u);
    // The fit is worked out from the page's size at exponent 0, so the change equals the new
    // exponent only because vgilzn has just gone back to 0.
    EXPECT_EQ(lv->zoom, vgil_fit_change(1200, 900, lv->visible_width, lv->visible_height));
    EXPECT_LE(lv->page_width, lv->visible_width);
}

TEST_F(Document, ZoomRowsAreUndoneLikeEdits) {
    open(4000, 3000);
    // Sets the starting exponent through the pane's attributes and not through a command row, so
    // that each case below begins from a known zoom.
    auto set_zoom = [&](int16_t zoom) {
        vgi_layout_attrs z{};
        z.mask = VGI_LA_ZOOM;
        z.zoom = zoom;
        ASSERT_EQ(vgils(toolkit, pane, &z), 0u);
    };
    // In at the largest zoom: nothing moves, yet the command stands and its undo steps out.
    set_zoom(4);
    // The argument carries the exponent before the command and the centre of the view, here (400,
    // 300). Undo and redo are later called with a null argument, so they depend on what the DO
    // call kept from this one.
    vg_zoom_argument in{pane, 100, 100, lv->zoom, 400, 300};
    EXPECT_EQ(vgichd(&ctx, layer, 27, VGI_DO, &in, view), 0u);
    EXPECT_EQ(lv->zoom, 4);
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 27);
    EXPECT_EQ(vgichd(&ctx, layer, 27, VGI_UNDO, nullptr, view), 0u);
    // Undoing row 27 is a plain step out, not a return to the recorded exponent: the command began
    // and ended at 4, yet its undo gives 3.
    EXPECT_EQ(lv->zoom, 3);
    EXPECT_EQ(vgichd(&ctx, layer, 27, VGI_REDO, nullptr, view), 0u);
    EXPECT_EQ(lv->zoom, 4);
    // Out, undone: back in one step.
    vg_zoom_argument out{pane, 200, 200, lv->zoom, 400, 300};
    EXPECT_EQ(vgichd(&ctx, layer, 28, VGI_DO, &out, view), 0u);
    EXPECT_EQ(lv->zoom, 3);
    EXPECT_EQ(vgichd(&ctx, layer, 28, VGI_UNDO, nullptr, view), 0u);
    EXPECT_EQ(lv->zoom, 4);
    // Normal size from -2 about (400, 300): the undo, run at 0, focuses (1600, 1200).
    set_zoom(-2);
    vg_zoom_argument normal{pane, 0, 0, lv->zoom, 400, 300};
    EXPECT_EQ(vgichd(&ctx, layer, 29, VGI_DO, &normal, view), 0u);
    EXPECT_EQ(lv->zoom, 0);
    EXPECT_EQ(vgichd(&ctx, layer, 29, VGI_UNDO, nullptr, view), 0u);
    EXPECT_EQ(lv->zoom, -2);
    // The centre was stored in pixels at exponent -2. At exponent 0 the same point is two
    // doublings away: 400 * 4 = 1600 and 300 * 4 = 1200.
    EXPECT_EQ(lv->focus_x, 1600);
    EXPECT_EQ(lv->focus_y, 1200);
    EXPECT_EQ(lv->focus_valid, 1);
    // Fit, undone: the exponent and centre the argument gave.
    set_zoom(1);
    vg_zoom_argument fit{pane, 0, 0, lv->zoom, 900, 700};
    EXPECT_EQ(vgichd(&ctx, layer, 30, VGI_DO, &fit, view), 0u);
    // Read back and not written as a number, because it depends on how much of the pane is
    // visible. If it is -3, the shift below is 1 + 3 = 4 and the centre (900, 700) becomes (56,
    // 43).
    const int16_t fitted = lv->zoom;
    EXPECT_LT(fitted, 1);
    EXPECT_EQ(vgichd(&ctx, layer, 30, VGI_UNDO, nullptr, view), 0u);
    EXPECT_EQ(lv->zoom, 1);
    // The centre, stored at exponent 1, focuses the view in the fitted exponent's pixels.
    EXPECT_EQ(lv->focus_x, 900 >> (1 - fitted));
    EXPECT_EQ(lv->focus_y, 700 >> (1 - fitted));
    // A zoom never marks the drawing changed, and without a record undo and redo refuse.
    ctx.changed = 0;
    // The commit is called straight from the table. It also clears pending_command, which is why
    // undo and redo are tried afterwards with an update record of their own.
    EXPECT_EQ(hfkcst[30].commit(&ctx, layer), 0u);
    EXPECT_EQ(ctx.changed, 0);
    EXPECT_EQ(ctx.pending_command, nullptr);
    for (uint8_t row : {27, 28, 29, 30}) {
        // An all-zero update record holds nothing to go back to, and both calls answer with the
        // same error code instead of changing the zoom.
        vg_update_record u{};
        EXPECT_EQ(hfkcst[row].undo(&ctx, layer, &u), 0x5FFF00D1u) << int(row);
        EXPECT_EQ(hfkcst[row].redo(&ctx, layer, &u), 0x5FFF00D1u) << int(row);
    }
}

TEST_F(Document, ZoomingInDoublesEveryGuideAndZoomingBackRestoresIt) {
    open(2000, 2000);
    void *block = nullptr;
    std::vector<vgi_guide *> guides;
    // Odd placements on purpose: halving them loses a pixel, so a guide whose position was carried
    // from zoom to zoom would not come back to where it started.
    for (int32_t at : {101, 333, 7}) {
        ASSERT_EQ(vg_alloc(&ctx, &block, sizeof(vgi_guide)), 0u);
        auto *g = static_cast<vgi_guide *>(block);
        *g = vgi_guide{at, at, 0, lv->vertical_guides};
        // New guides go in at the head of the pane's list, so 7 ends up first and 101 last. The
        // guides vector keeps the order of insertion, which makes guides[0] the one at 101.
        lv->vertical_guides = g;
        guides.push_back(g);
    }
    ASSERT_EQ(vgilzi(toolkit, pane, 0, 0), 0u);
    for (vgi_guide *g : guides)
        EXPECT_EQ(g->current, 2 * g->placement);
    ASSERT_EQ(vgilzo(toolkit, pane, 0, 0), 0u);
    ASSERT_EQ(vgilzo(toolkit, pane, 0, 0), 0u);
    // 101 halves to 50. Doubling 50 again would give 100, so the next zoom has to work from
    // placement, which stays 101, and not from current.
    EXPECT_EQ(guides[0]->current, 50);
    ASSERT_EQ(vgilzi(toolkit, pane, 0, 0), 0u);
    for (vgi_guide *g : guides)
        EXPECT_EQ(g->current, g->placement) << "restored exactly from where it was placed";
}

TEST_F(Document, OneArrowStepInDrawingUnits) {
    open(1000, 1000);
    struct row {
        int16_t zoom;
        uint8_t snap;
        int32_t step_pixels, units;
    };
    for (const row &r : {row{0, 0, 0, 85}, row{2, 0, 0, 21}, row{-1, 0, 0, 170}, row{0, 1, 24, 2048},
                         row{1, 1, 24, 1024}}) {
        // The fields are written directly, with no relayout, since the step depends on nothing but
        // the zoom and the snap settings. Without snapping a step is one screen pixel: 8192/96 =
        // 85.33 gives 85, a quarter of it 21 at zoom 2, twice it 170 at zoom -1. A snap of 24
        // pixels gives 24 * 8192/96 = 2048, and half that at zoom 1.
        lv->zoom = r.zoom;
        lv->snap = r.snap;
        lv->snap_x_numerator = lv->snap_y_numerator = r.step_pixels;
        lv->snap_x_denominator = lv->snap_y_denominator = 1;
        EXPECT_EQ(vgi_nudge_step(&ctx, lv, 1), r.units) << r.zoom << " " << int(r.snap);
        // The last argument picks the axis. Both give the same step because the snap values and
        // the resolution are equal across and down.
        EXPECT_EQ(vgi_nudge_step(&ctx, lv, 0), r.units);
    }
}

TEST_F(Document, ArrowKeysMoveTheSelectionOneCommandEach) {
    open(1000, 1000);
    vg_object *r = rectangle(8192, 8192, 8192, 4096);
    key(9); // right
    ASSERT_NE(ctx.pending_command, nullptr);
    // This 9 is the row of the move command; that the right arrow's symbol is also 9 is a
    // coincidence.
    EXPECT_EQ(ctx.pending_command->row, 9);
    EXPECT_EQ(r->geometric.x, 8192 + 85);
    key(11); // down
    EXPECT_EQ(r->geometric.y, 8192 + 85);
    key(8); // left
    EXPECT_EQ(r->geometric.x, 8192);
    // Right to left: the arrows swap.
    vg_reading_direction rtl{2, 0, 1, 2};
    ctx.direction = &rtl;
    key(9);
    EXPECT_EQ(r->geometric.x, 8192 - 85);
    // rtl lives on this function's stack while ctx is still used in TearDown, so the pointer has
    // to be dropped before the test returns.
    ctx.direction = nullptr;
}

TEST_F(Document, ASelectionAtThePageEdgeStaysAndTheCommandStillRuns) {
    open(1000, 1000);
    const int32_t page = int32_t(int64_t(1000) * 8192 / 96);
    // The page is 85333 units wide and the right side of the rectangle lies exactly there, so a
    // step of 85 to the right has nowhere to go.
    vg_object *r = rectangle(page - 8192, 40, 8192, 4096);
    const int32_t x = r->geometric.x;
    key(9);
    EXPECT_EQ(r->geometric.x, x) << "kept on the page";
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 9) << "the move still ran";
    key(10); // up, from 40 units: only to the edge
    // A full step would have ended at 40 - 85 = -45; the move is shortened to what is left and not
    // refused.
    EXPECT_EQ(r->geometric.y, 0);
}

TEST_F(Document, TheObjectModelAsksTheDocumentForItsPage) {
    open(1200, 900);
    // Fills in ctx.editor, through which the object model reaches the document. Without this call
    // view_size has nothing to call.
    vgi_serve_editor_calls(&ctx);
    ASSERT_NE(ctx.editor.view_size, nullptr);
    lv->zoom = 0;
    vgi_layout_attrs z{};
    z.mask = VGI_LA_ZOOM;
    z.zoom = 1;
    ASSERT_EQ(vgils(toolkit, pane, &z), 0u);
    int32_t width = 0, height = 0;
    int16_t shift = 0;
    ASSERT_EQ(ctx.editor.view_size(&ctx, view, &width, &height, &shift), 0u);
    // The size is given in pixels at the present zoom, 1200 * 2 by 900 * 2, and shift is the
    // exponent itself, so a caller can get back to the unzoomed size.
    EXPECT_EQ(width, 2400);
    EXPECT_EQ(height, 1800);
    EXPECT_EQ(shift, 1);
    // Cleared before TearDown, which destroys the window first and the drawing after it, so that
    // nothing calls back into an editor that has gone.
    ctx.editor.release = nullptr;
}

TEST_F(Document, TheStatusLineShowsTheMagnification) {
    struct row {
        int16_t zoom;
        const char *text;
    };
    // The exponent is shown as a power of two, and below zero as a fraction: 3 is 8x and -2 is
    // 1/4x. No document is opened, since the text needs the exponent alone.
    for (const row &r : {row{-2, "1/4x"}, row{3, "8x"}, row{0, "1x"}, row{-1, "1/2x"}, row{4, "16x"}}) {
        char text[16];
        vgi_zoom_text(r.zoom, text);
        EXPECT_STREQ(text, r.text);
    }
}

TEST_F(Document, SnappingRoundsToTheStepAboveOnePixel) {
    open(1000, 1000);
    struct row {
        int32_t n, d, in, out;
    };
    // Steps of 1 pixel or less leave the coordinate; 1.5 pixels already snaps; 24 pixels.
    for (const row &r : {row{1, 1, 37, 37}, row{2, 3, 37, 37}, row{3, 2, 37, 38}, row{24, 1, 37, 48},
                         row{24, 1, 11, 0}, row{0, 0, 5, 5}}) {
        // Coordinates go to the nearest multiple of n/d, and the product is rounded again. For
        // 3/2, 37/1.5 = 24.67 goes to 25 steps, which is 37.5 and so 38. For 24, 37 is 1.54 steps
        // and goes to 48, while 11 is 0.46 of a step and goes to 0. A step of 0/0 must be caught
        // before any division.
        lv->snap_x_numerator = r.n;
        lv->snap_x_denominator = r.d;
        EXPECT_EQ(vgilcs(toolkit, lv, r.in, 1), r.out) << r.n << "/" << r.d << " at " << r.in;
    }
}

TEST_F(Document, PagesCountUpwards) {
    open(1000, 1000);
    vgi_document_attrs a{};
    a.mask = VGI_DA_DRAWING_SIZE | VGI_DA_PAGE_SIZE;
    // Page sizes are fractions of inches: 8/1 across and 10/1 down.
    a.page_size[0] = 8;
    a.page_size[1] = 1;
    a.page_size[2] = 10;
    a.page_size[3] = 1;
    for (const auto &[units, pages] : std::vector<std::pair<uint32_t, uint32_t>>{{16 * 8192, 2}, {16 * 8192 + 1, 3}}) {
        // With a denominator of 1 the numerator is plain units. 16 * 8192 is 16 inches, exactly
        // two pages of 8; one unit more needs a third page, so a division that rounds down would
        // be wrong here.
        a.drawing_size[0] = units;
        a.drawing_size[1] = 1;
        a.drawing_size[2] = 10 * 8192;
        a.drawing_size[3] = 1;
        ASSERT_EQ(vgids(toolkit, view, &a), 0u);
        vgi_document_attrs got{};
        got.mask = VGI_DA_PAGES;
        vgidg(toolkit, view, &got);
        EXPECT_EQ(got.pages_across, pages);
        EXPECT_EQ(got.pages_down, 1u);
    }
}

TEST_F(Document, ASplitJoinsBackIntoOnePane) {
    open(2000, 2000);
    const int16_t w = doc->drawing_area_rect[2];
    ui_event split{};
    // A split request names the pane in word 3 and the position in word 4. Word 2 is 0 for a split
    // into columns, which leaves split_state at 2.
    split.word[0] = VGI_EVENT_SPLIT;
    split.word[2] = 0;
    split.word[3] = reinterpret_cast<uintptr_t>(pane);
    split.word[4] = 75; // exactly 75 pixels from the edge: not usable
    uiedvw(toolkit, view, &split);
    EXPECT_EQ(doc->split_state, 0);
    split.word[4] = 300;
    uiedvw(toolkit, view, &split);
    ASSERT_EQ(doc->split_state, 2);
    ASSERT_NE(doc->panes[1], nullptr);
    auto *left = static_cast<vgi_layout_view *>(uivrgi(doc->panes[1]));
    EXPECT_EQ(left->active_layer, layer) << "the new pane shows the same layer";
    // Dragging the left pane's bar to the right edge joins the columns; the left one survives.
    split.word[3] = reinterpret_cast<uintptr_t>(doc->panes[1]);
    // Ten pixels from the right edge is inside the 75-pixel margin. At that distance a first split
    // is ignored, but for a split that already exists it means joining.
    split.word[4] = uint16_t(w - 10);
    uiedvw(toolkit, view, &split);
    EXPECT_EQ(doc->split_state, 0);
    // The surviving pane is found in slot 0 whichever slot it had before, so slot 1 is empty. The
    // fixture's pane and lv were the right-hand column, which is why the checks go through doc
    // from here on.
    EXPECT_EQ(doc->panes[1], nullptr);
    EXPECT_NE(doc->panes[0], nullptr);
    EXPECT_EQ(doc->current_pane, doc->panes[0]);
}

TEST_F(Document, APressInAnotherPaneWhileAToolTracksDoesNothing) {
    open(2000, 2000);
    ui_event split{};
    split.word[0] = VGI_EVENT_SPLIT;
    split.word[3] = reinterpret_cast<uintptr_t>(pane);
    split.word[4] = 300;
    uiedvw(toolkit, view, &split);
    ASSERT_EQ(doc->split_state, 2);
    ui_view *other = doc->panes[1];
    ASSERT_EQ(doc->current_pane, other) << "the new pane was activated";
    vg_object *r = rectangle(8192, 8192, 8192, 4096);
    // The helper hands back a selected rectangle; it is cleared so that a selection seen later can
    // come from the press alone.
    r->flags &= ~VG_FLAG_SELECTED;
    // Presses at (110, 100) in a pane's content view. At zoom 0 the rectangle starts at 8192
    // units, pixel 96, and spans 96 to 192 across and 96 to 144 down, so the point is inside it.
    auto press = [&](ui_view *target) {
        auto *record = static_cast<vgi_layout_view *>(uivrgi(target));
        ui_event e{};
        e.word[0] = UIEV_BUTTON_DOWN;
        e.word[1] = reinterpret_cast<uintptr_t>(record->content);
        e.word[2] = 110;
        e.word[3] = 100;
        e.word[4] = 1;
        e.word[5] = 1;
        e.word[7] = 1;
        uiedvw(toolkit, record->content, &e);
    };
    // A gesture under way in the current pane: the other pane takes no press.
    uint8_t gesture[64] = {VG_MODE_RECTANGLE};
    // A non-null active_tool is what marks a gesture as under way. This one is just a local block
    // with a mode in its first byte, so it must be taken out again before a press is allowed to
    // reach it.
    ctx.active_tool = gesture;
    doc->current_mode = VG_MODE_OBJECT_SELECTION;
    press(pane);
    EXPECT_EQ(doc->current_pane, other);
    EXPECT_FALSE(r->flags & VG_FLAG_SELECTED);
    EXPECT_EQ(ctx.pending_command, nullptr);
    // With no gesture the press activates the pane first, then selects.
    ctx.active_tool = nullptr;
    press(pane);
    EXPECT_EQ(doc->current_pane, pane);
    EXPECT_TRUE(r->flags & VG_FLAG_SELECTED);
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 11);
    // Without the release the move would still be the active tool when TearDown destroys the
    // window and the drawing.
    if (ctx.active_tool) { // the press started a move; let it go
        ui_event up{};
        up.word[0] = UIEV_BUTTON_UP;
        auto *record = static_cast<vgi_layout_view *>(uivrgi(pane));
        up.word[1] = reinterpret_cast<uintptr_t>(record->content);
        up.word[2] = 110;
        up.word[3] = 100;
        up.word[4] = 1;
        uiedvw(toolkit, record->content, &up);
    }
}

TEST_F(Document, ADragPastTheRightEdgeScrollsUntilTheRelease) {
    open(20000, 500);
    doc->current_mode = VG_MODE_MARQUEE;
    // Button and motion events arrange their words differently: the held state is word 5 of a
    // motion but word 7 of a button event, whose word 5 is 1 for a press and 0 for a release. x
    // and y are content coordinates.
    auto send_to_content = [&](uint32_t code, int x, int y, int held) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(lv->content);
        e.word[2] = uint16_t(x);
        e.word[3] = uint16_t(y);
        if (code == UIEV_MOTION) {
            e.word[5] = uintptr_t(held);
        } else {
            e.word[4] = 1;
            e.word[5] = code == UIEV_BUTTON_DOWN ? 1 : 0;
            e.word[7] = uintptr_t(held);
        }
        uiedvw(toolkit, lv->content, &e);
    };
    send_to_content(UIEV_BUTTON_DOWN, 100, 100, 1);
    const int32_t area = lv->visible_width + (lv->rulers_shown ? 0 : lv->ruler_width);
    // The origin is still 0, so this is 20 pixels past the right edge of what is visible. The
    // first line step comes with this motion and does not wait for the timer.
    send_to_content(UIEV_MOTION, area + 20, 100, 1);
    EXPECT_NE(lv->autoscroll, nullptr) << "a timer ticks every 100 ms while the button is held outside";
    uiwssy(toolkit);
    EXPECT_EQ(lv->scroll_x, lv->line_step_x) << "one line step at once";
    EXPECT_EQ(lv->base_x + lv->origin_x, lv->scroll_x);
    // Back inside the visible area the auto-scroll stops; the release ends the gesture.
    send_to_content(UIEV_MOTION, lv->origin_x + 200, 100, 1);
    EXPECT_EQ(lv->autoscroll, nullptr);
    // The pane has scrolled, so the content coordinate of its right edge is now origin_x + area.
    // Leaving out the origin would put the pointer back inside.
    send_to_content(UIEV_MOTION, lv->origin_x + area + 20, 100, 1);
    EXPECT_NE(lv->autoscroll, nullptr);
    send_to_content(UIEV_BUTTON_UP, lv->origin_x + area + 20, 100, 0);
    EXPECT_EQ(lv->autoscroll, nullptr) << "the release stops it";
    EXPECT_EQ(ctx.active_tool, nullptr);
}

TEST_F(Document, GuidesComeOutOfARulerMoveInTheContentAndGoBackToBeDeleted) {
    open(2000, 2000);
    // Builds button and motion events for either the ruler or the content view. Casting through
    // uint16_t keeps a negative coordinate as its 16-bit pattern: -5 travels as 65531 and has to
    // be read back as signed.
    auto event = [](uint32_t code, ui_view *v, int x, int y, int held) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(v);
        e.word[2] = uint16_t(x);
        e.word[3] = uint16_t(y);
        if (code == UIEV_MOTION) {
            e.word[5] = uintptr_t(held);
        } else {
            e.word[4] = 1;
            e.word[5] = code == UIEV_BUTTON_DOWN ? 1 : 0;
            e.word[7] = uintptr_t(held);
        }
        return e;
    };
    // Out of the horizontal ruler, down to y 120 of the content.
    ui_event e = event(UIEV_BUTTON_DOWN, lv->horizontal_ruler, 50, 5, 1);
    uiedvw(toolkit, lv->horizontal_ruler, &e);
    ASSERT_TRUE(lv->dragging);
    // The drag goes on being reported in the ruler's own coordinates, where the content starts
    // ruler_width lower. Adding that width makes the guide land on 120 in the content.
    e = event(UIEV_MOTION, lv->horizontal_ruler, 50, 120 + lv->ruler_width, 1);
    uiedvw(toolkit, lv->horizontal_ruler, &e);
    e = event(UIEV_BUTTON_UP, lv->horizontal_ruler, 50, 120 + lv->ruler_width, 0);
    uiedvw(toolkit, lv->horizontal_ruler, &e);
    ASSERT_NE(lv->horizontal_guides, nullptr);
    EXPECT_EQ(lv->horizontal_guides->placement, 120);
    EXPECT_EQ(lv->vertical_guides, nullptr);
    // A press within a pixel of it picks it; released lower down, it moves there.
    e = event(UIEV_BUTTON_DOWN, lv->content, 300, 121, 1);
    uiedvw(toolkit, lv->content, &e);
    ASSERT_EQ(lv->dragged_guide, lv->horizontal_guides);
    // The new place is taken from the pointer, not from the distance moved: the press was at 121,
    // one pixel off the guide, and the guide still ends at exactly 200.
    e = event(UIEV_MOTION, lv->content, 300, 200, 1);
    uiedvw(toolkit, lv->content, &e);
    e = event(UIEV_BUTTON_UP, lv->content, 300, 200, 0);
    uiedvw(toolkit, lv->content, &e);
    ASSERT_NE(lv->horizontal_guides, nullptr);
    EXPECT_EQ(lv->horizontal_guides->placement, 200);
    EXPECT_EQ(lv->dragged_guide, nullptr);
    // Dragged back over the ruler (above the content), it is deleted.
    e = event(UIEV_BUTTON_DOWN, lv->content, 300, 200, 1);
    uiedvw(toolkit, lv->content, &e);
    e = event(UIEV_MOTION, lv->content, 300, -5, 1);
    uiedvw(toolkit, lv->content, &e);
    e = event(UIEV_BUTTON_UP, lv->content, 300, -5, 0);
    uiedvw(toolkit, lv->content, &e);
    EXPECT_EQ(lv->horizontal_guides, nullptr);
}

TEST_F(Document, ASplitDragIsNotDrawnBelowOne) {
    open(2000, 2000);
    // Asks the pane for its size; the height is needed because the split box reports positions
    // relative to itself, near the pane's bottom.
    ui_view_attrs size{};
    size.mask = 0x10;
    uivrg(toolkit, pane, &size);
    ui_event press{};
    press.word[0] = UIEV_BUTTON_DOWN;
    press.word[2] = 2;
    press.word[3] = 2;
    vgil_split_box_h(toolkit, &press, lv);
    ASSERT_TRUE(lv->dragging);
    const int16_t start = lv->rubber;
    ui_event motion{};
    motion.word[0] = UIEV_MOTION;
    // The pane position is height - scroll_bar_width + y. With y equal to minus the height that
    // leaves minus the bar's width, which is below 1, so the rubber line stays where it was.
    motion.word[3] = uint16_t(int16_t(-(size.height)));
    vgil_split_box_h(toolkit, &motion, lv);
    EXPECT_EQ(lv->rubber, start) << "a position below 1 is not followed";
    motion.word[3] = uint16_t(int16_t(-100));
    vgil_split_box_h(toolkit, &motion, lv);
    EXPECT_EQ(lv->rubber, size.height - lv->scroll_bar_width - 100);
    ui_event release{};
    release.word[0] = UIEV_BUTTON_UP;
    // The release carries its own position; it repeats the last one followed, and the resulting
    // state is 1, for rows, where the column split gave 2.
    release.word[3] = uint16_t(int16_t(-100));
    vgil_split_box_h(toolkit, &release, lv);
    EXPECT_FALSE(lv->dragging);
    EXPECT_EQ(doc->split_state, 1) << "the release splits at its position";
}

// A 15 x 20-inch drawing printed from its pane on Letter pages: 2 columns of 2 rows; a text in
// the second column of the first row is on the page of its tile in either page order.
std::string printed_file;
// Opens a printer that writes to printed_file. data is the toolkit, and the job points into
// printed_file's own characters, so the name must be set before the call and left unchanged during
// it. The caller closes the printer.
void *pdf_printer(uintptr_t data) {
    auto *toolkit = reinterpret_cast<ut_context *>(data);
    ui_printer_attrs job{};
    job.mask = 0x0002 | 0x4000;
    job.printer = ui_string{const_cast<char *>("PDF Printer"), 11, 0};
    job.output = ui_string{const_cast<char *>(printed_file.c_str()), int32_t(printed_file.size()), 0};
    return uiprc(toolkit, &job);
}

TEST_F(Document, PrintingCutsTheDrawingIntoTilesInEitherOrder) {
    open(15 * 96, 20 * 96);
    TemporaryFolder folder{"hasquel-print"};
    ui_font_request fr{};
    fr.mask = 0x2 | 0x4;
    fr.face = {const_cast<char *>("Arial"), -1, 0};
    fr.size = 1400;
    ui_font *arial = uifnlk(toolkit, &fr);
    ASSERT_NE(arial, nullptr);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(vgottc(&ctx, "Northwest", arial, nullptr, 0, &lines, &count), 0u);
    auto t = record_of<vgot_record>(VG_CLASS_TEXT);
    t.header.mask = 0x10 | 0x80;
    t.header.edge_pattern = t.header.fill_pattern = 255;
    t.mask = 0x1 | 0x8 | 0x2;
    t.lines = lines;
    t.line_count = count;
    t.colour = -1;
    // Ten inches across and two down, in units of 8192 to the inch.
    t.anchor = {10 * 8192, 2 * 8192}; // right of the first 8.5 inches, in the first 11
    vg_object *text = make(&t);
    vgotcf(&ctx, &t);
    ASSERT_EQ(vgogsa(&ctx, layer, &text, 1, 0), 0u);
    // Orientation 1 numbers the tiles along the rows, so the second column of the first row is
    // page 2. Orientation 0 goes down the first column before starting the second, which makes the
    // same tile page 3.
    for (const auto &[orientation, page] : std::vector<std::pair<uint8_t, int>>{{1, 2}, {0, 3}}) {
        printed_file = folder.file("print" + std::to_string(orientation) + ".pdf");
        // The document asks its printer callback for the printer, which the host keeps.
        vgi_document_attrs a{};
        a.mask = VGI_DA_PRINTER | VGI_DA_ORIENTATION;
        a.orientation = orientation;
        // The data is the address of the local printer variable, not the surface itself, so it is
        // valid only within this pass of the loop, where the printing also happens.
        a.printer_callback = [](uintptr_t d) -> void * { return *reinterpret_cast<ui_surface **>(d); };
        auto *printer = static_cast<ui_surface *>(pdf_printer(reinterpret_cast<uintptr_t>(toolkit)));
        ASSERT_NE(printer, nullptr);
        a.printer_data = reinterpret_cast<uintptr_t>(&printer);
        ASSERT_EQ(vgids(toolkit, view, &a), 0u);
        // Only the top bit counts as failure here; other non-zero results are accepted, unlike the
        // checks against 0 elsewhere.
        ASSERT_EQ(vgptcc(&ctx, doc, nullptr, pane, 1) & 0x80000000u, 0u);
        // The printer is closed before pdfinfo runs, so that the file is complete when it is read.
        uiprd(toolkit, printer);
        int status = 0;
        const std::string info = run_command("pdfinfo '" + printed_file + "'", &status);
        ASSERT_EQ(status, 0) << "pdfinfo is installed by scripts/setup";
        const size_t at = info.find("Pages:");
        ASSERT_NE(at, std::string::npos) << info;
        EXPECT_EQ(std::stoi(info.substr(at + 6)), 4) << info;
        // All four pages are searched, so the text must appear on its own tile and must also be
        // absent from the other three.
        for (int p = 1; p <= 4; ++p) {
            const std::string n = std::to_string(p);
            const std::string on = run_command("pdftotext -f " + n + " -l " + n + " '" + printed_file + "' -");
            EXPECT_EQ(on.find("Northwest") != std::string::npos, p == page) << "orientation " << int(orientation)
                                                                           << " page " << p;
        }
    }
}

} // namespace
