// Palettes on a palette display: views drawn in the colours their window's palette was
// realised to, windows realising their palette when asked and when the system's colours
// change, palettes rebuilt where they are selected, and the platform palette lent out. The
// screen is read back from its PNG through ImageMagick.
#include <functional>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "png_pixels.h"
#include "temporary_folder.h"
#include "toolkit_fixture.h"
#include "win_palette.h"

namespace {

class PaletteDisplay : public Toolkit {
protected:
    ui_palette *palette = nullptr;
    int32_t white = -1, black = -1, ochre = -1;
    size_t palettes_before = 0;

    void SetUp() override
    {
        win_set_display_depth(8);
        palettes_before = win_palette_count();
        Toolkit::SetUp();
        palette = uicpc(context, nullptr);
        ASSERT_NE(palette, nullptr);
        white = add(255, 255, 255);
        black = add(0, 0, 0);
        ochre = add(200, 7, 1);   // no static colour
        root->palette = palette;
    }

    void TearDown() override
    {
        root->palette = nullptr;
        EXPECT_EQ(uicpd(context, palette), 0);
        Toolkit::TearDown();
        win_set_display_depth(24);
        EXPECT_EQ(win_palette_count(), palettes_before) << "every platform palette was deleted";
    }

    int32_t add(uint8_t r, uint8_t g, uint8_t b, int32_t kind = 1, ui_palette *into = nullptr)
    {
        ui_colour c{};
        c.mask = UICLA_KIND | UICLA_RGB;
        c.kind = kind;
        c.red = uint16_t(r * 257);
        c.green = uint16_t(g * 257);
        c.blue = uint16_t(b * 257);
        int32_t index = -1;
        EXPECT_EQ(uicoad(context, into ? into : palette, &c, &index), 0);
        return index;
    }

    ui_view *make_view()
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x4 | 0x10 | 0x4000 | 0x8000;
        attrs.width = 20;
        attrs.height = 10;
        attrs.foreground = black;
        attrs.background = white;
        ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
        uivwmt(context, view);
        uivwmp(context, uiwnzTopView(root));
        drain();
        return view;
    }

    // Fills the view with a colour of the window's palette and reads back a pixel of it.
    uint32_t fill(ui_view *view, int32_t index)
    {
        EXPECT_EQ(uivwdb(context, view), 0);
        uigrsf(context, index);
        const ui_rect all{0, 0, 19, 9};
        uiofrt(context, &all);
        EXPECT_EQ(uivwde(context), 0);
        TemporaryFolder folder("kolvane-palettes");
        const std::string png = folder.file("screen.png");
        auto *system = static_cast<win_window *>(ui0mgvh(context, view));
        EXPECT_EQ(win_dc_write_png(win_window_raster(system), png.c_str()), 0);
        return read_png(png, "1x1+5+5").begin()->second;
    }

    static std::vector<win_palette_entry> system_cells()
    {
        std::vector<win_palette_entry> cells(static_cast<size_t>(win_system_palette_size()));
        win_system_palette_entries(0, int(cells.size()), cells.data());
        return cells;
    }
};

TEST_F(PaletteDisplay, ViewsDrawInTheColoursTheirWindowsPaletteWasRealisedTo)
{
    ui_view *view = make_view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(fill(view, ochre), 0xC80701u) << "a colour no static cell has";
    int found = 0;
    for (const win_palette_entry &c : system_cells())
        found += c.red == 200 && c.green == 7 && c.blue == 1;
    EXPECT_EQ(found, 1) << "one cell of the system palette holds it";

    // Another palette realised in the foreground takes every cell that is not static...
    ui_palette *other = uicpc(context, nullptr);
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < 236; ++i)
        add(uint8_t(i), 99, 50, 1, other);
    win_dc *dc = win_dc_create(4, 4);
    ASSERT_NE(dc, nullptr);
    win_palette *handle = uicpzPaletteHandle(context, other);
    ASSERT_NE(handle, nullptr);
    win_palette *previous = win_dc_select_palette(dc, handle, 0);
    EXPECT_EQ(win_dc_realize_palette(dc), 236);
    // ...so the window's view draws in the nearest colour left, and asked to realise its
    // palette in the background the window gets no cell back.
    EXPECT_NE(fill(view, ochre), 0xC80701u);
    EXPECT_EQ(uicpzRealizeForWindow(gui::application(context), root, 1), 0);
    // Made active, the window realises in the foreground and takes its cell again; the
    // application repaints every window from the run loop.
    EXPECT_EQ(win_send(root->system, WIN_QUERYNEWPALETTE, 0, 0), 1);
    EXPECT_TRUE(gui::application(context)->state & gui::AP_GLOBAL_REPAINT);
    drain();
    EXPECT_FALSE(gui::application(context)->state & gui::AP_GLOBAL_REPAINT);
    EXPECT_EQ(fill(view, ochre), 0xC80701u);
    // Its own notice changes nothing; another window's is realised in the background.
    EXPECT_EQ(win_send(root->system, WIN_PALETTECHANGED, reinterpret_cast<uintptr_t>(root->system), 0), 0);
    EXPECT_EQ(win_send(root->system, WIN_PALETTECHANGED, 0, 0), 0) << "it holds its colours already";

    win_dc_select_palette(dc, previous, 0);
    uicpzReleasePalette(context, other);
    win_dc_destroy(dc);
    EXPECT_EQ(uicpd(context, other), 0);
    uivwd(context, view);
    drain();
}

TEST_F(PaletteDisplay, APaletteChangedWhereItIsSelectedIsBuiltAndRealisedThereAgain)
{
    win_dc *dc = win_dc_create(4, 4);
    ASSERT_NE(dc, nullptr);
    uicpzSelectPalette(context, palette, dc);
    win_palette *built = win_dc_palette(dc);
    ASSERT_NE(built, win_stock_default_palette());
    EXPECT_EQ(win_palette_size(built), 3);
    int32_t animated = add(10, 20, 30, 2);
    ASSERT_GE(animated, 0);
    built = win_dc_palette(dc);
    ASSERT_EQ(win_palette_size(built), 4) << "built again with the new entry, and selected";
    win_palette_entry entries[4];
    ASSERT_EQ(win_palette_get_entries(built, 0, 4, entries), 4);
    EXPECT_EQ(entries[2].red, 200);
    EXPECT_EQ(entries[3].blue, 30);
    EXPECT_EQ(entries[3].flags, WIN_PC_RESERVED) << "animated entries keep a cell of their own";
    win_dc_set_brush_solid(dc, uicpzColorRef(context, palette, animated));
    win_dc_set_pen(dc, WIN_PS_NULL, 1, 0);
    win_dc_rectangle(dc, 0, 0, 4, 4);
    EXPECT_EQ(win_dc_get_pixel(dc, 1, 1), 0x1E140Au) << "realised where it is selected";
    uicpzRestorePalette(context, palette);
    EXPECT_EQ(win_dc_palette(dc), win_stock_default_palette());

    // The native handle is the built palette; a palette freed while selected is taken out first.
    ui_palette_get get{0x2, nullptr, 0, {1, nullptr}};
    ASSERT_EQ(uicpg(context, palette, &get), 0);
    EXPECT_EQ(get.native.handle, built);
    ui_palette *lent = uicpc(context, nullptr);
    ASSERT_NE(lent, nullptr);
    add(1, 2, 3, 1, lent);
    uicpzSelectPalette(context, lent, dc);
    EXPECT_NE(win_dc_palette(dc), win_stock_default_palette());
    EXPECT_EQ(uicpd(context, lent), 0);
    EXPECT_EQ(win_dc_palette(dc), win_stock_default_palette());
    win_dc_destroy(dc);
}

// The frame of documents lets the active document realise its palette when it is made active
// (a document coming to the front asks the frame), and takes no notice of the changes
// documents make; its erase request paints its content view's background in its palette's
// colour.
TEST_F(PaletteDisplay, TheFrameAsksItsActiveDocumentAndErasesInItsPalette)
{
    ui_palette *own = uicpc(context, nullptr);
    ASSERT_NE(own, nullptr);
    add(3, 140, 160, 1, own);
    ui_window_attrs made{};
    made.mask = 0x1 | 0x20 | 0x200 | 0x100000;
    made.kind = 2;
    made.width = 200;
    made.height = 100;
    made.title = ui_string{const_cast<char *>("Teal"), -1, 0};
    made.colour_map = own;
    ui_window *document = uiwnc(context, &made);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(uiwnsh(context, document), 0);
    drain();
    auto holds = [](uint8_t r, uint8_t g, uint8_t b) {
        for (const win_palette_entry &c : system_cells())
            if (c.red == r && c.green == g && c.blue == b)
                return true;
        return false;
    };
    EXPECT_TRUE(holds(3, 140, 160)) << "made active, the document had the frame realise its colours";
    EXPECT_EQ(win_send(root->system, WIN_QUERYNEWPALETTE, 0, 0), 0) << "asked again: nothing new";
    add(4, 150, 170, 1, own);
    EXPECT_EQ(win_send(root->system, WIN_QUERYNEWPALETTE, 0, 0), 1) << "the document's one new cell";
    EXPECT_TRUE(holds(4, 150, 170));
    // The frame's repaints may have realised its colours in the background by now: a new one
    // shows whether a document's change makes it realise them again.
    add(210, 9, 3);
    EXPECT_EQ(win_send(root->system, WIN_PALETTECHANGED, reinterpret_cast<uintptr_t>(document->system), 0), 0);
    EXPECT_FALSE(holds(210, 9, 3)) << "a document's change is not the frame's to answer";

    root->content->background = ochre;
    win_dc *dc = win_dc_create(10, 10);
    ASSERT_NE(dc, nullptr);
    uint32_t before = win_dc_get_pixel(dc, 8, 8);
    win_dc_set_clip(dc, 2, 2, 6, 6);
    EXPECT_EQ(win_send(root->system, WIN_ERASEBKGND, reinterpret_cast<uintptr_t>(dc), 0), 0);
    EXPECT_EQ(win_dc_get_pixel(dc, 3, 3), 0x0107C8u) << "ochre as a colour reference";
    EXPECT_EQ(win_dc_get_pixel(dc, 5, 5), 0x0107C8u);
    EXPECT_EQ(win_dc_get_pixel(dc, 6, 6), before) << "outside the area to erase";
    win_dc_destroy(dc);
    uiwnzCloseWindow(context, document);
    drain();
    EXPECT_EQ(uicpd(context, own), 0);
}

// When the active document realises nothing, the documents behind it realise in the
// background, and a change they make reaches every top-level window: a dialog whose colour was
// taken over by another program's palette has it again once the run loop has drained (which it
// does: no window is left asking to be painted for ever).
TEST_F(PaletteDisplay, DocumentsBehindTheActiveOneRealiseAndEveryTopLevelWindowHearsOfIt)
{
    ui_window *teal = uiwnzCreatePopup(context, 2, "Teal", 200, 100);
    ui_window *dialog = uiwnzCreatePopup(context, 3, "Plum", 120, 80);
    ASSERT_TRUE(teal && dialog);
    ui_palette *teal_colours = uicpc(context, nullptr), *plum_colours = uicpc(context, nullptr);
    ASSERT_TRUE(teal_colours && plum_colours);
    add(3, 140, 160, 1, teal_colours);
    add(120, 30, 90, 1, plum_colours);
    teal->palette = teal_colours;
    dialog->palette = plum_colours;
    ASSERT_EQ(uiwnsh(context, teal), 0);
    // the active document's colours are static ones
    ui_window *plain = uiwnzCreatePopup(context, 2, "Plain", 200, 100);
    ui_palette *statics = uicpc(context, nullptr);
    ASSERT_TRUE(plain && statics);
    add(0, 0, 0, 1, statics);
    add(255, 255, 255, 1, statics);
    plain->palette = statics;
    ASSERT_EQ(uiwnsh(context, plain), 0);
    ASSERT_EQ(uiwnsh(context, dialog), 0);
    drain();
    auto holds = [](uint8_t r, uint8_t g, uint8_t b) {
        for (const win_palette_entry &c : system_cells())
            if (c.red == r && c.green == g && c.blue == b)
                return true;
        return false;
    };
    // another program's palette takes every free cell in the foreground and goes
    ui_palette *other = uicpc(context, nullptr);
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < 236; ++i)
        add(uint8_t(i), 99, 50, 1, other);
    win_dc *dc = win_dc_create(4, 4);
    ASSERT_NE(dc, nullptr);
    win_palette *previous = win_dc_select_palette(dc, uicpzPaletteHandle(context, other), 0);
    EXPECT_EQ(win_dc_realize_palette(dc), 236);
    win_dc_select_palette(dc, previous, 0);
    uicpzReleasePalette(context, other);
    win_dc_destroy(dc);
    EXPECT_EQ(uicpd(context, other), 0);
    EXPECT_FALSE(holds(3, 140, 160));
    EXPECT_FALSE(holds(120, 30, 90));

    EXPECT_EQ(win_send(root->system, WIN_QUERYNEWPALETTE, 0, 0), 0) << "the plain document's answer";
    EXPECT_TRUE(holds(3, 140, 160)) << "the document behind it";
    drain();
    EXPECT_TRUE(holds(120, 30, 90)) << "the dialog";

    uiwnzCloseWindow(context, plain);
    uiwnzCloseWindow(context, dialog);
    uiwnzCloseWindow(context, teal);
    drain();
    EXPECT_EQ(uicpd(context, statics), 0);
    EXPECT_EQ(uicpd(context, plum_colours), 0);
    EXPECT_EQ(uicpd(context, teal_colours), 0);
}

TEST_F(PaletteDisplay, EveryChangeOfAColourTakesANewChangeStamp)
{
    // What changes a colour a drawing may have kept, or frees or makes a palette whose address
    // a kept colour may name, replaces the stamp; reading colours leaves it.
    const int32_t writable = add(10, 20, 30, 3);
    ui_colour lower{};
    lower.mask = UICLA_RGB | UICLA_EXTRA;
    lower.extra = 7;
    const struct {
        const char *step;
        std::function<void()> run;
        bool changes;
    } steps[] = {
        {"a new colour", [&] { add(1, 2, 3); }, true},
        {"a shared colour's extra value lowered", [&] { EXPECT_EQ(uicoad(context, palette, &lower, nullptr), 0); }, true},
        {"a writable colour edited",
         [&] {
             ui_colour c{};
             c.mask = UICLA_RGB | UICLA_INDEX;
             c.index = writable;
             c.red = 65535;
             EXPECT_EQ(uicoch(context, palette, &c), 0);
         },
         true},
        {"a colour removed", [&] { EXPECT_EQ(uicore(context, palette, writable), 0); }, true},
        {"a palette made and freed",
         [&] { EXPECT_EQ(uicpd(context, uicpc(context, nullptr)), 0); }, true},
        {"colours read",
         [&] {
             ui_colour c{};
             c.mask = UICLA_RGB;
             EXPECT_EQ(uicofi(context, palette, ochre, &c), 0);
             EXPECT_EQ(uicpzColorRef(context, palette, ochre), 0x020107C8u);
         },
         false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        const uint64_t before = uicpzChangeStamp();
        s.run();
        EXPECT_EQ(uicpzChangeStamp() != before, s.changes);
    }
}

}  // namespace

// A document whose destruction is only asked for is still a whole window until its destroy
// event is dispatched: it still realises its palette. Once it is being freed its procedure
// leaves every message to the default one.
TEST_F(PaletteDisplay, ADocumentAskedToCloseStillRealisesItsPalette)
{
    ui_window *document = uiwnzCreatePopup(context, 2, "Closing", 200, 100);
    ASSERT_NE(document, nullptr);
    ui_palette *own = uicpc(context, nullptr);
    ASSERT_NE(own, nullptr);
    add(9, 170, 40, 1, own);
    document->palette = own;
    ASSERT_EQ(uiwnsh(context, document), 0);
    drain();
    ASSERT_EQ(uiwnd(context, document), 0);
    EXPECT_EQ(uiwnid(context, document), 1);
    add(9, 180, 40, 1, own);   // a cell its activation has not realised yet
    EXPECT_EQ(win_send(document->system, WIN_QUERYNEWPALETTE, 0, 0), 1) << "destruction asked, not begun";
    win_window *system = document->system;
    document->flags |= WN_BEING_FREED;
    EXPECT_EQ(win_send(system, WIN_QUERYNEWPALETTE, 0, 0), 0) << "being freed: the default procedure";
    document->flags &= ~uint32_t(WN_BEING_FREED);
    drain();
    EXPECT_EQ(uicpd(context, own), 0);
}
