// The tool palette and the attribute pop-up palettes of an editor document, headless: the mode
// buttons and their hit test, a mode switch with its enter and exit routines, the lock a double
// click sets and the return from a one-shot tool, the attribute indicator's pixels on the
// palette's raster, the scroll arrows' 32-unit steps, and the fill colour pop-up's preview,
// apply, cancel and "transparent".
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "object_fixture.h"
#include "rem.h"
#include "rem_ui.h"
#include "temporary_folder.h"
#include "vgi_editor.h"
#include "win.h"
#include "win_dc.h"

namespace {

// Attributes store a pattern as an index into this table: 1 is solid, 2 is gray50. The null entry
// is not counted in pattern_count, which is 3, so 3 and above are past the end.
const char *const kPatterns[] = {"transparent", "solid", "gray50", nullptr};

// Fixture that builds a headless toolkit, a window and an almost empty drawing in SetUp, but
// leaves the document itself to open(). A test can therefore change the context first, such as its
// symbols, its mode table or the view height, because the palette is laid out from the context
// when the document is made.
class Palette : public ObjectModel {
protected:
    TemporaryFolder folder{"hasquel-palette"};
    std::string old_directory;
    ui_window *window = nullptr;
    ui_view *view = nullptr;
    vgi_document *doc = nullptr;
    vg_object *root = nullptr, *layer = nullptr;
    int32_t colours[6]{};
    bool started = false;

    // The order matters: the resource file has to exist before the environment variable points at
    // its folder, the window has to exist before colours can be allocated for it, and the context
    // has to be filled before open() hands it to a document.
    void SetUp() override {
        ObjectModel::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so its failure has
        // to be checked here before the toolkit is used.
        if (HasFatalFailure())
            return;
        char cwd[4096];
        old_directory = getcwd(cwd, sizeof cwd);
        // The resource path below is relative, so the working directory moves to the temporary
        // folder; TearDown goes back to the saved one.
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        std::filesystem::create_directories("lib");
        // The variable assignment in front of the command applies to the child process only. The
        // test process keeps its own environment, and a nonzero exit status ends the setup.
        const std::string command = std::string("WIN_DISPLAY=headless ") + HASQUEL_RESOURCES + " lib/vgi.res";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ui_ws_attrs ws{};
        ASSERT_EQ(uiwsst(toolkit, &ws), 0);
        // Set only once the window system has started, so that TearDown shuts down the resource
        // layer and the window system only in that case.
        started = true;
        rem_startup start{};
        start.mask = 0x08;
        ASSERT_EQ(remsu(toolkit, &start), 0);
        ASSERT_EQ(remusu(toolkit), 0);
        ASSERT_EQ(remucsi(toolkit), 0);
        setenv("QDL_HFK2", (std::filesystem::current_path() / "lib").c_str(), 1);
        window = uiwnc(toolkit, nullptr);
        ASSERT_NE(window, nullptr);
        // The numbers the tests expect in pending_command->row are indices into this command
        // table, and mode numbers are indices into the mode table.
        ctx.commands = hfkcst;
        ctx.command_count = VG_COMMAND_ROWS;
        ctx.modes = hfkmls;
        ctx.mode_count = VG_MODE_ROWS;
        ctx.palette_slot_count = VG_PALETTE_SLOTS;
        ctx.extend_mask = 1;
        // Black, white, red, blue, green, grey.
        const uint16_t rgb[6][3] = {{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0}, {0, 0, 0xFFFF},
                                    {0, 0x8000, 0}, {0x8000, 0x8000, 0x8000}};
        // Channels are 16 bits wide. The loop index becomes the colour number that attributes and
        // objects store, so 1 is white, 2 red and 3 blue in the expectations below.
        for (int i = 0; i < 6; ++i)
            colours[i] = uiwnfc(toolkit, window, rgb[i][0], rgb[i][1], rgb[i][2]);
        ctx.util.colour_values = colours;
        ctx.util.colour_count = 6;
        ctx.util.pattern_names = kPatterns;
        ctx.util.pattern_count = 3;
        // Entry 0 is the edge colour, 2 the edge pattern, 3 the fill colour and 5 the fill
        // pattern. The starting state is thus a solid black edge and a solid white fill.
        const uint8_t attributes[6] = {0, 1, 1, 1, 0, 1};
        std::memcpy(ctx.default_attributes, attributes, sizeof attributes);
        auto g = record_of<vgog_record>(VG_CLASS_GROUP);
        root = make(&g);
        layer = make(&g);
        // The tests put their objects into layer, which is itself the only member of root. The
        // document shows root, and TearDown destroys the drawing through root alone.
        ASSERT_EQ(vgogsa(&ctx, root, &layer, 1, 0), 0u);
    }
    // Makes the document view over the prepared context and stops the test helper early if the
    // palette or either mode toolbar is missing. The view is mapped, the window shown and the
    // display synchronised at the end, so that rasters can be read afterwards. A smaller height
    // makes the palette scroll.
    void open(int16_t height = 600) {
        ui_view_attrs va{};
        va.mask = 0x10;
        va.width = 800;
        va.height = height;
        vgi_document_attrs da{};
        da.mask = VGI_DA_CONTEXT | VGI_DA_DRAWING | VGI_DA_TEXT_FILE_DIALOG | VGI_DA_OWN_PANES;
        da.ctx = &ctx;
        da.drawing = root;
        da.own_panes = 1;
        view = vgidc(toolkit, nullptr, uiwngc(toolkit, window), &va, &da);
        ASSERT_NE(view, nullptr);
        doc = static_cast<vgi_document *>(uivrgi(view));
        ASSERT_NE(doc->palette_view, nullptr);
        ASSERT_NE(doc->mode_toolbars[0], nullptr);
        ASSERT_NE(doc->mode_toolbars[1], nullptr);
        uivwmp(toolkit, view);
        uiwnsh(toolkit, window);
        uiwssy(toolkit);
    }
    // Undoes the setup from the inside out. The pending command is committed while layer still
    // exists, the window goes before the drawing its document shows, and the toolkit layers stop
    // after both. Members are tested first because SetUp may have ended early.
    void TearDown() override {
        // The command left pending is committed, as the next one would.
        if (ctx.pending_command && ctx.commands[ctx.pending_command->row].commit)
            ctx.commands[ctx.pending_command->row].commit(&ctx, layer);
        vgcfoh(&ctx);
        if (window)
            uiwnd(toolkit, window);
        if (root)
            vg_destroy(&ctx, root);
        unsetenv("QDL_HFK2");
        if (started) {
            remusd(toolkit);
            remsd(toolkit);
            EXPECT_EQ(uiwssh(toolkit), 0);
        }
        if (!old_directory.empty()) {
            EXPECT_EQ(chdir(old_directory.c_str()), 0);
        }
        ObjectModel::TearDown();
    }
    // Delivers an event to the document view through the toolkit's dispatch. For a mode selection
    // word2 carries the mode number; a finished command needs no argument.
    void send(uint32_t code, uint32_t word2 = 0) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(view);
        e.word[2] = word2;
        uiedvw(toolkit, view, &e);
    }
    // A press on a view at (x, y) with a click count.
    void press(ui_view *on, int16_t x, int16_t y, int clicks = 1) {
        // Calls the palette's button handler directly with the document as its data. Coordinates
        // pass through uint16_t so that a negative value fills only the low 16 bits of its word:
        // -1 is stored as 65535 and not sign-extended.
        ui_event e{};
        e.word[0] = UIEV_BUTTON_DOWN;
        e.word[1] = reinterpret_cast<uintptr_t>(on);
        e.word[2] = uint16_t(x);
        e.word[3] = uint16_t(y);
        e.word[4] = 1;
        e.word[5] = uintptr_t(clicks);
        e.word[7] = 1;
        vgiibe(toolkit, &e, doc);
    }
    // The top byte of a mode's flags is its palette slot; even slots sit on toolbar 0 and odd ones
    // on toolbar 1. The mask asks for the icon and the state. The caller has to release the
    // returned record with uitbif. The slot comes from the stock table, not from ctx.modes, so a
    // test with its own table can't rely on this lookup.
    ui_menu_item_record button(uint32_t mode) {
        ui_menu_item_record r{};
        r.mask = 0x10 | 0x200;
        const int32_t slot = int32_t((hfkmls[mode].flags >> 24) & 0xFF);
        EXPECT_EQ(uitbgi(toolkit, doc->mode_toolbars[slot % 2], uint16_t(VGI_MODE_BUTTON_BASE + mode), &r), 0);
        return r;
    }
    std::string icon_of(uint32_t mode) {
        ui_menu_item_record r = button(mode);
        // The text is copied by its length before the record is released, since the record's
        // pointer must not be used after that. A button without an icon gives an empty string.
        std::string s = r.icon.text ? std::string(r.icon.text, size_t(r.icon.length)) : "";
        uitbif(toolkit, &r);
        return s;
    }
    int32_t state_of(uint32_t mode) {
        ui_menu_item_record r = button(mode);
        const int32_t s = r.state;
        uitbif(toolkit, &r);
        return s;
    }
    // The palette's raster pixel (0x00BBGGRR) after the display caught up.
    uint32_t pixel(int x, int y) {
        // Tests write to default_attributes directly, which notifies nobody, so the whole view is
        // marked for redrawing and the display synchronised before the raster is read. A missing
        // raster gives 0xFFFFFFFF, which no 0x00BBGGRR colour can equal.
        uivwad(toolkit, doc->palette_view, nullptr);
        uiwssy(toolkit);
        win_dc *raster = win_window_raster(uivwzSystemWindow(doc->palette_view));
        return raster ? win_dc_get_pixel(raster, x, y) : 0xFFFFFFFFu;
    }
    vg_object *selected_rectangle() {
        auto r = record_of<vgor_record>(VG_CLASS_RECTANGLE);
        r.mask = 1;
        r.box = {8192, 8192, 8192, 8192};
        vg_object *o = make(&r);
        EXPECT_EQ(vgogsa(&ctx, layer, &o, 1, 0), 0u);
        // The boxes have to be computed after the rectangle joins the layer, because hit tests
        // work from them and not from the record.
        vg_boxes(&ctx, root, 3);
        o->flags |= VG_FLAG_SELECTED;
        return o;
    }
};

TEST_F(Palette, ButtonsFollowTheirSlotsAndTheHitTestFindsThem) {
    open();
    // Sixteen slots in two columns of eight: even slots left, odd right, rows 23 units apart
    // below a 3-unit margin; the indicator below them.
    EXPECT_EQ(doc->sections[0][3], 8 * 23 + 3);
    // A hit is row * 2 + column. For y = 3 + 2 * 23 + 5 = 54, (54 - 3) / 23 is row 2, so x = 5
    // gives slot 4 and x = 30 gives slot 5. At y = 1 the point is in the top margin, at y = 197 it
    // is past the grid's end at 187 and in the indicator, and at y = 400 it is below everything.
    struct probe {
        int16_t x, y;
        int32_t hit;
    } const probes[] = {{5, 5, 0},   {30, 5, 1},   {5, 3 + 2 * 23 + 5, 4}, {30, 3 + 2 * 23 + 5, 5},
                        {5, 3 + 7 * 23 + 20, 14}, {5, 1, -1}, {5, 8 * 23 + 3 + 10, VGI_PALETTE_INDICATOR},
                        {5, 400, -1}};
    for (const probe &p : probes)
        EXPECT_EQ(vgiibp(toolkit, doc, p.x, p.y), p.hit) << p.x << "," << p.y;
    // The current mode at start is the lowest occupied slot's: group selection; it shows selected.
    EXPECT_EQ(doc->current_mode, uint32_t(VG_MODE_GROUP_SELECTION));
    EXPECT_EQ(state_of(VG_MODE_GROUP_SELECTION), 1);
    EXPECT_EQ(state_of(VG_MODE_RECTANGLE), 0);
    EXPECT_EQ(icon_of(VG_MODE_RECTANGLE), "<hasquel>vgmirt");
}

TEST_F(Palette, AModeSwitchRunsExitAndEnterAndADoubleClickLocksAOneShotTool) {
    open();
    send(VGI_EVENT_SELECT_MODE, VG_MODE_OBJECT_SELECTION);
    ASSERT_EQ(doc->current_mode, uint32_t(VG_MODE_OBJECT_SELECTION));
    // The edit mode's enter routine shows the reshape handles: the mode becomes current.
    send(VGI_EVENT_SELECT_MODE, VG_MODE_EDIT);
    EXPECT_EQ(doc->current_mode, uint32_t(VG_MODE_EDIT));
    EXPECT_EQ(state_of(VG_MODE_EDIT), 1);
    EXPECT_EQ(state_of(VG_MODE_OBJECT_SELECTION), 0);
    // The one-shot tool returns to the selection mode that was current before it, so object
    // selection is restored here to make the later expectation differ from the group selection the
    // document starts with.
    send(VGI_EVENT_SELECT_MODE, VG_MODE_OBJECT_SELECTION);

    // One click on the rectangle tool: it stays current for one command only.
    press(doc->mode_toolbars[0], 5, 3 + 3 * 23 + 5, 1);
    send(VGI_EVENT_SELECT_MODE, VG_MODE_RECTANGLE);
    EXPECT_EQ(doc->tool_lock, 1);
    EXPECT_EQ(icon_of(VG_MODE_RECTANGLE), "<hasquel>vgmirt");
    send(VGI_EVENT_COMMAND_DONE);
    EXPECT_EQ(doc->current_mode, uint32_t(VG_MODE_OBJECT_SELECTION)) << "back to the selection it came from";

    // A double click locks it: the locked icon, and a finished command keeps it.
    press(doc->mode_toolbars[0], 5, 3 + 3 * 23 + 5, 1);
    send(VGI_EVENT_SELECT_MODE, VG_MODE_RECTANGLE);
    // The second press of a double click raises the lock from 1 to 2 by itself. The tool is
    // already current, so no further selection event is needed.
    press(doc->mode_toolbars[0], 5, 3 + 3 * 23 + 5, 2);
    EXPECT_EQ(doc->tool_lock, 2);
    EXPECT_EQ(icon_of(VG_MODE_RECTANGLE), "<hasquel>vgmirtl");
    send(VGI_EVENT_COMMAND_DONE);
    EXPECT_EQ(doc->current_mode, uint32_t(VG_MODE_RECTANGLE));
    // A selection mode never shows a locked icon.
    press(doc->mode_toolbars[1], 30, 5, 2);
    send(VGI_EVENT_SELECT_MODE, VG_MODE_OBJECT_SELECTION);
    EXPECT_EQ(icon_of(VG_MODE_OBJECT_SELECTION), "<hasquel>vgmiss");
    EXPECT_EQ(icon_of(VG_MODE_RECTANGLE), "<hasquel>vgmirt");
}

TEST_F(Palette, TheIndicatorShowsTheCurrentAttributes) {
    open();
    const int top = doc->sections[1][1], h = doc->sections[1][3];
    // Fill white around an inner square in the edge colour black; samples below: edge black,
    // fill white, text black.
    EXPECT_EQ(pixel(2, top + 2), 0xFFFFFFu);
    // The palette is 43 units wide and the inner square begins a fifth of the way in: 43 / 5 + 2 =
    // 10 is just inside its left edge, and the same is done with the height.
    EXPECT_EQ(pixel(43 / 5 + 2, top + h / 5 + 2), 0x000000u);
    // The samples start 4 units below the indicator and follow each other every 21 units, in the
    // order edge, fill, text. Adding 8 lands inside a sample and clear of its border.
    const int first = top + h + 3 + 1;
    EXPECT_EQ(pixel(8, first + 8), 0x000000u);
    EXPECT_EQ(pixel(8, first + 21 + 8), 0xFFFFFFu);
    ctx.default_attributes[3] = 2; // fill red
    ctx.default_attributes[0] = 3; // edge blue
    // Raster values hold blue in the high byte, so red reads as 0x0000FF and blue as 0xFF0000.
    EXPECT_EQ(pixel(2, top + 2), 0x0000FFu);
    EXPECT_EQ(pixel(8, first + 21 + 8), 0x0000FFu);
    EXPECT_EQ(pixel(8, first + 8), 0xFF0000u);
}

TEST_F(Palette, ScrollArrowsMoveThePaletteIn32UnitStepsAndStopAtEitherEnd) {
    open(200);
    ASSERT_EQ(doc->palette_scrolls, 1) << "a strip taller than the view scrolls";
    // Reads the strip's current y within its container. It rests at 10 when scrolled fully up,
    // because the upper arrows take the first 10 units.
    auto top = [&] {
        ui_view_attrs a{};
        a.mask = 0x4;
        uivrg(toolkit, doc->palette_view, &a);
        return int(a.y);
    };
    EXPECT_EQ(top(), 10);
    ui_event down{};
    down.word[0] = UIEV_BUTTON_DOWN;
    // Three units above the container's bottom edge lies within the lower arrows. The press starts
    // a timer, and the test then plays the timer events itself instead of waiting for real ones.
    down.word[3] = uint16_t(doc->palette_container_rect[3] - 3);
    vgiise(toolkit, &down, doc);
    ASSERT_NE(doc->palette_timer, nullptr);
    ui_event tick{};
    tick.word[0] = UIEV_TIMER;
    vgiise(toolkit, &tick, doc);
    EXPECT_EQ(top(), 10 - 32);
    // Forty steps of 32 are 1280 units, more than the strip can travel, so the result shows the
    // limit and not a count of steps.
    for (int i = 0; i < 40; ++i)
        vgiise(toolkit, &tick, doc);
    // At the limit the strip's lower edge touches the top of the 10-unit lower arrows, which gives
    // the container height less 10 less the strip's height.
    const int lowest = doc->palette_container_rect[3] - 10 - doc->palette_rect[3];
    EXPECT_EQ(top(), lowest) << "the bottom stops at the lower arrows";
    ui_event up = down;
    up.word[0] = UIEV_BUTTON_UP;
    vgiise(toolkit, &up, doc);
    EXPECT_EQ(doc->palette_timer, nullptr);
    down.word[3] = 2;
    vgiise(toolkit, &down, doc);
    for (int i = 0; i < 40; ++i)
        vgiise(toolkit, &tick, doc);
    EXPECT_EQ(top(), 10) << "and the top at the upper ones";
    vgiise(toolkit, &up, doc);
}

// Adds the pop-up side to the fixture. A transient palette opened from the attribute toolbar is
// driven through the toolbar's own callback, in the toolbar's coordinates, even while the pointer
// is over the pop-up; anchor has to be set before any of these helpers is used.
class FillPopup : public Palette {
protected:
    ui_view *anchor = nullptr;
    ui_view *popup_view() {
        ui_window *w = doc->popups[VGI_POPUP_TRANSIENT];
        return w ? uivwgt(toolkit, uiwngc(toolkit, w)) : nullptr;
    }
    void anchor_event(uint32_t code, int16_t x, int16_t y) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(anchor);
        e.word[2] = uint16_t(x);
        e.word[3] = uint16_t(y);
        // The callback is read from the view for each event, so the event reaches whichever one is
        // installed at that moment.
        ui_view_attrs hook{};
        hook.mask = 0x1;
        uivrg(toolkit, anchor, &hook);
        ASSERT_NE(hook.callback, nullptr);
        hook.callback(toolkit, &e, hook.user_data);
    }
    // The anchor's point over a cell of the open pop-up.
    ui_point over_cell(int32_t cell) {
        // Cells are 10 units square, 38 to a row, inside a margin of 4, and 5 more reaches the
        // centre. Cell 3 gives (39, 9), and cell 38 would start the second row at (9, 19). The
        // point then goes through screen coordinates, since the pop-up and the anchor belong to
        // different windows.
        ui_point local{int16_t(4 + cell % 38 * 10 + 5), int16_t(4 + cell / 38 * 10 + 5)}, screen{}, back{};
        uivwtd(toolkit, popup_view(), &local, &screen);
        uivwfd(toolkit, anchor, &screen, &back);
        return back;
    }
    // The default y of 31 falls in the second 21-unit sample, the fill. The last argument of the
    // call is 0 for a transient palette and 1 for a pinned one.
    void open_fill(int16_t x = 10, int16_t y = 21 + 10) {
        anchor = doc->attribute_toolbar;
        ASSERT_NE(anchor, nullptr);
        ASSERT_EQ(vgiicpru(doc, x, y, anchor, 2, 0), 0);
        ASSERT_NE(popup_view(), nullptr);
    }
};

TEST_F(FillPopup, ADragOntoACellAppliesItAndAReleaseOffTheCellsChangesNothing) {
    open();
    vg_object *rect = selected_rectangle();
    open_fill();
    // Moving over cell 3 previews blue; released away from the cells, fill white comes back
    // and no command ran.
    const ui_point blue = over_cell(3);
    anchor_event(UIEV_MOTION, blue.x, blue.y);
    // The preview changes only the context's default attribute. The rectangle keeps colour 1 until
    // a release on a cell runs the command.
    EXPECT_EQ(ctx.default_attributes[3], 3);
    anchor_event(UIEV_BUTTON_UP, 300, 300);
    EXPECT_EQ(ctx.default_attributes[3], 1);
    EXPECT_EQ(ctx.pending_command, nullptr);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(rect)->fill_colour, 1);

    // A press-drag-release onto cell 2 applies red with the solid pattern to the selection.
    open_fill();
    const ui_point red = over_cell(2);
    anchor_event(UIEV_MOTION, red.x, red.y);
    anchor_event(UIEV_BUTTON_UP, red.x, red.y);
    EXPECT_EQ(ctx.default_attributes[3], 2);
    EXPECT_EQ(ctx.default_attributes[5], 1);
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 13);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(rect)->fill_colour, 2);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(rect)->fill_pattern, 1);
}

TEST_F(FillPopup, AClickLeavesThePopupOpenAndTransparentSetsPattern255) {
    open();
    vg_object *rect = selected_rectangle();
    open_fill(10, 31);
    // The release is 2 units from the press at (10, 31) on both axes, which counts as a click and
    // not as the end of a drag.
    anchor_event(UIEV_BUTTON_UP, 12, 33);
    ui_window *w = doc->popups[VGI_POPUP_TRANSIENT];
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(win_is_visible(uivwzSystemWindow(popup_view()))) << "a click keeps the pop-up";
    // The first text row below the grid: "transparent".
    ui_event release{};
    release.word[0] = UIEV_BUTTON_UP;
    release.word[1] = reinterpret_cast<uintptr_t>(popup_view());
    release.word[2] = 10;
    // The margin of 4 and the 60-unit grid end at 64, so 67 is 3 units into the first text row.
    // This event goes to the pop-up itself, not through the anchor.
    release.word[3] = uint16_t(4 + 60 + 3);
    uiedvw(toolkit, popup_view(), &release);
    // Transparent is stored as 255 and not as its index 0 in the pattern table.
    EXPECT_EQ(ctx.default_attributes[5], 255);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(rect)->fill_pattern, 255);
    // The indicator's fill sample is drawn "transparent": the strip's grey shows through.
    const int first = doc->sections[1][1] + doc->sections[1][3] + 3 + 1;
    EXPECT_EQ(pixel(8, first + 21 + 8), 0xC0C0C0u);
}

} // namespace

namespace {

class ToolModes : public Palette {
protected:
    vgi_layout_view *lv = nullptr;
    void open_pane() {
        open();
        lv = static_cast<vgi_layout_view *>(uivrgi(doc->panes[0]));
        ASSERT_NE(lv, nullptr);
        ASSERT_EQ(doc->current_pane, doc->panes[0]);
    }
    // Sends a pointer event to the pane's content view in view coordinates. Presses and context
    // clicks count as one click, and the modifier bits are compared with ctx.extend_mask, which
    // the fixture sets to 1.
    void pointer(uint32_t code, int16_t x, int16_t y, uint32_t modifiers = 0, uint32_t button = 1) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(lv->content);
        e.word[2] = uint16_t(x);
        e.word[3] = uint16_t(y);
        e.word[4] = button;
        e.word[5] = code == UIEV_BUTTON_DOWN || code == UIEV_CONTEXT_CLICK ? 1 : 0;
        e.word[6] = modifiers;
        // Word 7 holds the buttons that are down. It stays 0 for a context click, which marks it
        // as finished; the context menu test fills it in by hand for the case of a button still
        // held.
        e.word[7] = code == UIEV_BUTTON_DOWN ? button : 0;
        uiedvw(toolkit, lv->content, &e);
    }
};

TEST_F(ToolModes, TheMagnifierZoomsInAboutTheReleaseAndOutWithTheExtendKey) {
    open_pane();
    send(VGI_EVENT_SELECT_MODE, 18);
    ASSERT_EQ(doc->current_mode, 18u);
    pointer(UIEV_BUTTON_DOWN, 100, 100);
    pointer(UIEV_BUTTON_UP, 100, 100);
    EXPECT_EQ(lv->zoom, 1);
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 27);
    EXPECT_EQ(doc->current_mode, uint32_t(VG_MODE_GROUP_SELECTION)) << "a one-shot tool";
    // The first zoom returned the palette to group selection, so the magnifier has to be chosen
    // again. Modifier 1 matches the extend mask, and the zoom goes from 1 back to 0.
    send(VGI_EVENT_SELECT_MODE, 18);
    pointer(UIEV_BUTTON_DOWN, 100, 100, 1);
    pointer(UIEV_BUTTON_UP, 100, 100, 1);
    EXPECT_EQ(lv->zoom, 0);
    EXPECT_EQ(ctx.pending_command->row, 28);
}

TEST_F(ToolModes, ARightClickSelectsWhatItHitsAndOpensTheHostsContextMenu) {
    open_pane();
    vg_object *rect = selected_rectangle();
    // The helper returns a selected rectangle; clearing the flag makes the later check prove that
    // the click selected it.
    rect->flags &= ~VG_FLAG_SELECTED;
    struct heard {
        uint32_t code = 0;
        uintptr_t view = 0, object = 0;
        int calls = 0;
    } h;
    // A lambda without captures converts to the plain function pointer the context takes, so the
    // results travel through context_menu_data.
    ctx.context_menu_hook = [](ut_context *, ui_event *e, void *data) -> int32_t {
        auto *h = static_cast<heard *>(data);
        h->code = uint32_t(e->word[0]);
        h->view = e->word[1];
        h->object = e->word[8];
        ++h->calls;
        return 0;
    };
    ctx.context_menu_data = &h;
    send(VGI_EVENT_SELECT_MODE, VG_MODE_OBJECT_SELECTION);
    // At zoom 0, 96 pixels are 8192 units, so the rectangle covers pixels 96 to 192 on both axes
    // and 140 lies inside it. Subtracting the pane's base turns the drawing position into a view
    // position.
    pointer(UIEV_CONTEXT_CLICK, 140 - int16_t(lv->base_x), 140 - int16_t(lv->base_y), 0, 4);
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.code, uint32_t(VGI_EVENT_CONTEXT_MENU));
    EXPECT_EQ(h.view, reinterpret_cast<uintptr_t>(view));
    EXPECT_EQ(h.object, reinterpret_cast<uintptr_t>(rect));
    EXPECT_TRUE(rect->flags & VG_FLAG_SELECTED);
    EXPECT_EQ(ctx.active_tool, nullptr) << "the click's gesture is over";
    // Still held: nothing happens.
    ui_event held{};
    held.word[0] = UIEV_CONTEXT_CLICK;
    held.word[1] = reinterpret_cast<uintptr_t>(lv->content);
    held.word[4] = 4;
    held.word[7] = 1 | 4;
    vg_readout readout{};
    vg_tool_event te{};
    te.content_view = lv->content;
    // The tool's handler is called directly, with buttons 1 and 4 still down, and must return 0
    // without reaching the hook a second time.
    EXPECT_EQ(vgieuso(&ctx, layer, &te, &held, nullptr, &readout), 0u);
    EXPECT_EQ(h.calls, 1);
}

TEST_F(ToolModes, TheSymbolToolPlacesTheCurrentSymbolAtThePress) {
    // The table is static because the context keeps pointing at it while TearDown runs, after the
    // test body's locals are gone. It has to be set before open_pane, which lays out the symbol
    // section.
    static const char *const symbols[] = {"star", "ring"};
    ctx.symbol_names = symbols;
    ctx.symbol_count = 2;
    ctx.current_symbol = 1;
    open_pane();
    EXPECT_GE(doc->sections[6][1], 0) << "a symbol section with a symbol table";
    send(VGI_EVENT_SELECT_MODE, 34);
    // With 8192 units to 96 pixels, pixel 48 becomes 4096 and pixel 96 becomes 8192, the anchor
    // expected below.
    pointer(UIEV_BUTTON_DOWN, int16_t(48 - lv->base_x), int16_t(96 - lv->base_y));
    ASSERT_NE(ctx.pending_command, nullptr);
    EXPECT_EQ(ctx.pending_command->row, 19);
    auto *group = reinterpret_cast<vg_group *>(layer);
    ASSERT_EQ(group->count, 1);
    vg_object *made = group->members[0];
    EXPECT_EQ(made->cls, VG_CLASS_SYMBOL);
    EXPECT_TRUE(made->flags & VG_FLAG_SELECTED);
    const auto *symbol = reinterpret_cast<const vg_symbol_object *>(made);
    EXPECT_EQ(symbol->index, 1);
    EXPECT_EQ(symbol->anchor.x, 4096);
    EXPECT_EQ(symbol->anchor.y, 8192);
    // The palette made the symbols' icons, from which the symbol takes its size.
    ASSERT_EQ(vg_boxes(&ctx, root, 3) & 0xC0000000u, 0u);
    EXPECT_GT(made->geometric.width, 0);
}

} // namespace

namespace {

TEST_F(FillPopup, PinnedPalettesReplaceTheirGroupsOwnAndPatternsPastTheTableCannotBeHighlighted) {
    open();
    anchor = doc->attribute_toolbar;
    // Kinds 5 and 6 are the edge and fill pattern palettes, and each pinned one occupies the slot
    // of its group. Opening kind 5 again must therefore replace only the window in the edge slot.
    ASSERT_EQ(vgiicpru(doc, 5, 5, anchor, 5, 1), 0);
    ui_window *first = doc->popups[VGI_POPUP_EDGE];
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(vgiicpru(doc, 5, 5, anchor, 6, 1), 0);
    ui_window *fill = doc->popups[VGI_POPUP_FILL];
    ASSERT_NE(fill, nullptr);
    ASSERT_EQ(vgiicpru(doc, 5, 5, anchor, 5, 1), 0);
    EXPECT_NE(doc->popups[VGI_POPUP_EDGE], first) << "the edge pattern palette replaced";
    EXPECT_EQ(doc->popups[VGI_POPUP_FILL], fill) << "the fill one stays";
    // Three patterns: cell 2 previews, cell 5 lies past the table.
    ui_view *pinned = uivwgt(toolkit, uiwngc(toolkit, doc->popups[VGI_POPUP_EDGE]));
    auto move_to = [&](int cell) {
        ui_event e{};
        e.word[0] = UIEV_MOTION;
        e.word[1] = reinterpret_cast<uintptr_t>(pinned);
        // Pattern cells are 14 units wide inside the margin of 4: cell 2 is centred at x = 39 and
        // cell 5 at x = 81. Only indices 0 to 2 exist, so the second move must leave the preview
        // at 2.
        e.word[2] = uint16_t(4 + cell * 14 + 7);
        e.word[3] = 4 + 7;
        uiedvw(toolkit, pinned, &e);
    };
    move_to(2);
    EXPECT_EQ(ctx.default_attributes[2], 2);
    move_to(5);
    EXPECT_EQ(ctx.default_attributes[2], 2) << "no cell past the patterns";
}

TEST_F(FillPopup, KeepOpenPinsTheTransientPalette) {
    open();
    open_fill();
    ui_window *transient = doc->popups[VGI_POPUP_TRANSIENT];
    // The second text row of the transient fill palette: "Keep open".
    ui_event e{};
    e.word[0] = UIEV_BUTTON_UP;
    e.word[1] = reinterpret_cast<uintptr_t>(popup_view());
    e.word[2] = 10;
    ui_font_metrics m{};
    m.mask = 0x4;
    uifngm(toolkit, doc->font, &m);
    // A text row is five quarters of the font height. With a height of 16 a row is 20 units, the
    // second one starts at 84, and y = 86 is inside it.
    e.word[3] = uint16_t(4 + 60 + m.height * 5 / 4 + 2);
    uiedvw(toolkit, popup_view(), &e);
    ASSERT_NE(doc->popups[VGI_POPUP_FILL], nullptr) << "pinned in the fill slot";
    EXPECT_NE(doc->popups[VGI_POPUP_FILL], transient);
    EXPECT_FALSE(win_is_visible(uiwngc(toolkit, transient) ? uivwzSystemWindow(uiwngc(toolkit, transient)) : nullptr));
    EXPECT_EQ(ctx.default_attributes[3], 1) << "the fill colour kept";
}

TEST_F(Palette, WithoutSymbolsTheAttributeButtonsAreThree) {
    for (const uint8_t symbols : {uint8_t(0), uint8_t(2)}) {
        static const char *const names[] = {"star", "ring"};
        // The names are set in both rounds, so the count alone decides whether the fourth button
        // appears.
        ctx.symbol_names = names;
        ctx.symbol_count = symbols;
        open();
        ui_toolbar_attrs a{};
        a.mask = 0x1;
        ASSERT_EQ(uitbg(toolkit, doc->attribute_toolbar, &a), 0);
        EXPECT_EQ(a.menu.nitems, symbols ? 4 : 3);
        uitbf(toolkit, &a);
        // The window is shared by both rounds, so the first document's view is destroyed before
        // the next open() makes another in it.
        uivwd(toolkit, view);
        view = nullptr;
    }
}

} // namespace

namespace {

TEST_F(Palette, AContextWithoutToolModesShowsNoPalette) {
    ctx.modes = nullptr;
    ctx.mode_count = 0;
    ctx.palette_slot_count = 0;
    // The document is made by hand because open() requires a palette and both toolbars. Without
    // them the drawing area starts at 0 and has the full width of 400.
    ui_view_attrs va{};
    va.mask = 0x10;
    va.width = 400;
    va.height = 300;
    vgi_document_attrs da{};
    da.mask = VGI_DA_CONTEXT | VGI_DA_DRAWING | VGI_DA_TEXT_FILE_DIALOG;
    da.ctx = &ctx;
    da.drawing = root;
    view = vgidc(toolkit, nullptr, uiwngc(toolkit, window), &va, &da);
    ASSERT_NE(view, nullptr);
    doc = static_cast<vgi_document *>(uivrgi(view));
    EXPECT_EQ(doc->palette_view, nullptr);
    EXPECT_EQ(doc->drawing_area_rect[0], 0);
    EXPECT_EQ(doc->drawing_area_rect[2], 400);
}

} // namespace

namespace {

TEST_F(Palette, HidingThePaletteGivesItsWidthToThePanes) {
    open();
    auto pane_width = [&] {
        ui_view_attrs a{};
        a.mask = 0x10;
        uivrg(toolkit, doc->panes[0], &a);
        return int(a.width);
    };
    EXPECT_EQ(doc->drawing_area_rect[0], 43);
    EXPECT_EQ(pane_width(), 800 - 43);
    vgi_document_attrs a{};
    a.mask = VGI_DA_PALETTE_SHOWN;
    a.palette_shown = 0;
    EXPECT_EQ(vgids(toolkit, view, &a), 0u);
    EXPECT_EQ(doc->palette_container_rect[1], -1);
    EXPECT_EQ(doc->drawing_area_rect[0], 0);
    EXPECT_EQ(pane_width(), 800);
    vgi_document_attrs read{};
    read.mask = VGI_DA_PALETTE_SHOWN;
    // The value 7 is neither shown nor hidden, so the check also fails if the getter leaves the
    // field untouched.
    read.palette_shown = 7;
    vgidg(toolkit, view, &read);
    EXPECT_EQ(read.palette_shown, 0);
    // Asked for the state it has, nothing moves.
    EXPECT_EQ(vgids(toolkit, view, &a), 0u);
    EXPECT_EQ(pane_width(), 800);
    a.palette_shown = 1;
    EXPECT_EQ(vgids(toolkit, view, &a), 0u);
    EXPECT_EQ(doc->drawing_area_rect[0], 43);
    EXPECT_EQ(pane_width(), 800 - 43);
    vgidg(toolkit, view, &read);
    EXPECT_EQ(read.palette_shown, 1);
}

} // namespace

namespace {

TEST_F(Palette, AnEmptySlotOrAMissingIconKeepsTheOtherButtonsInPlace) {
    // Collects the left toolbar's pixels from a given button row down to the end of the eighth, 21
    // pixels a line. From row 3 that is y = 72 to 186, or 115 lines and 2415 values.
    auto column = [&](int from_row) {
        uiwssy(toolkit);
        win_dc *raster = win_window_raster(uivwzSystemWindow(doc->mode_toolbars[0]));
        // The toolbar's place in the raster it draws into.
        ui_point zero{0, 0}, bar{}, top{};
        uivwtd(toolkit, doc->mode_toolbars[0], &zero, &bar);
        uivwtd(toolkit, uiwngc(toolkit, window), &zero, &top);
        // A raster at most 22 pixels wide belongs to the toolbar alone and is read from its
        // origin. Otherwise the toolbar draws into the window's raster, and its offset from the
        // window's content view has to be added.
        const bool own = raster && win_dc_width(raster) <= 22;
        const int ox = own ? 0 : bar.x - top.x, oy = own ? 0 : bar.y - top.y;
        std::vector<uint32_t> px;
        // Its last column lies under the second toolbar.
        for (int y = 3 + from_row * 23; raster && y < 3 + 8 * 23; ++y)
            for (int x = 0; x < 21; ++x)
                px.push_back(win_dc_get_pixel(raster, ox + x, oy + y));
        return px;
    };
    open();
    const std::vector<uint32_t> normal = column(3);
    ASSERT_FALSE(normal.empty());
    uivwd(toolkit, view);
    // Slot 2 (the group rotation, left column, second row) left empty, and slot 4's icon unknown.
    static vg_mode_row modes[VG_MODE_ROWS];
    std::memcpy(modes, hfkmls, sizeof modes);
    // Setting all bits of the top byte makes the slot 255, which is no place on the palette.
    modes[VG_MODE_OBJECT_SELECTION + 5].flags |= 0xFF000000u; // row 17: no button
    modes[18].icon = "<hasquel>nosuch";
    ctx.modes = modes;
    open();
    EXPECT_EQ(vgiibp(toolkit, doc, 5, 3 + 23 + 5), -1) << "no button in the empty slot";
    // The comparison starts at row 3 because rows 1 and 2 are the ones that differ: slot 2 has
    // lost its button and slot 4 its icon.
    const std::vector<uint32_t> now = column(3);
    ASSERT_EQ(now.size(), normal.size());
    // Finds the first differing pixel, so that a failure can name its column (index % 21) and line
    // (index / 21). Reaching the end means that both pictures are equal.
    size_t first = 0;
    while (first < now.size() && now[first] == normal[first])
        ++first;
    EXPECT_EQ(first, now.size()) << "the rectangle tool and the ones below it keep their places; first change at "
                                 << first % 21 << "," << first / 21;
}

} // namespace
