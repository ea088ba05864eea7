// The image viewer on the headless window system: the zoom steps of the '+' and '-' keys and
// their limits, the editing operations' refusals without a selection (103), clear and
// one-level undo, turns of the picture, the own scroll bars under a zoom.
#include "image_viewer_support.h"

#include "win.h"
#include "win_dc.h"

#include <algorithm>
#include <cstring>
#include <vector>

using mwtest::ImageViewer;

namespace {

TEST_F(ImageViewer, PlusAndMinusStepTheZoomWithinItsLimits)
{
    ui_view *view = viewer(100, 80);
    ASSERT_NE(view, nullptr);
    mmiv_attributes a{};
    a.mask = MMIV_ZOOM;
    a.zoom = 5;
    ASSERT_EQ(mmivs(cx, view, &a), 0);
    EXPECT_EQ(zoom(view), 12) << "5 is kept at the least zoom";
    for (int32_t want : {25, 50, 100, 200, 400, 800, 800}) {
        key(view, '+');
        EXPECT_EQ(zoom(view), want);
    }
    a.zoom = 1000;
    ASSERT_EQ(mmivs(cx, view, &a), 0);
    EXPECT_EQ(zoom(view), 800);
    for (int32_t want : {400, 200, 100, 50, 25, 12, 12}) {
        key(view, '-');
        EXPECT_EQ(zoom(view), want);
    }
}

TEST_F(ImageViewer, TheViewerIsAViewOfTheImageViewClass)
{
    // The widget library registered it at start-up, with the image library running.
    const ui_string name{const_cast<char *>("ImageView"), -1, 0};
    ui_view_class *registered = uivcfd(cx, &name);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(mmivst(cx), 0) << "a second registration does nothing";
    EXPECT_EQ(uivcfd(cx, &name), registered);
    ui_view *view = viewer(100, 80);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(uivwgc(cx, view), registered);
    // Another view is no viewer.
    EXPECT_EQ(mmivs(cx, uiwnzContentView(window), nullptr), 1);
    mmiv_attributes a{};
    a.mask = MMIV_ZOOM;
    EXPECT_EQ(mmivg(cx, uiwnzContentView(window), &a), 1);
}

TEST_F(ImageViewer, ACreationRequestIsNormalisedAsTheToolkitDoesForItsClass)
{
    const ui_string name{const_cast<char *>("ImageView"), -1, 0};
    ui_view_class *registered = uivcfd(cx, &name);
    ASSERT_NE(registered, nullptr);
    // Position and size stay; a border width is a bar's alone; the rest of the view record.
    for (uint32_t mask : {0x14u, 0x80000u, 0x80014u, 0xFFFFFFFFu}) {
        ui_view_attrs ours{}, toolkit{};
        ours.mask = toolkit.mask = mask;
        ours.mask2 = toolkit.mask2 = 0xFFFFFFFFu;
        const uint32_t kept = mmivu(cx, &ours);
        EXPECT_EQ(kept, uivwu(cx, registered, &toolkit)) << std::hex << mask;
        EXPECT_EQ(ours.mask, toolkit.mask) << std::hex << mask;
        EXPECT_EQ(ours.mask2, toolkit.mask2) << std::hex << mask;
    }
    ui_view_attrs sized{};
    sized.mask = 0x80014;
    EXPECT_EQ(mmivu(cx, &sized), 0x14u);
    EXPECT_EQ(mmivu(cx, nullptr), 0u);
}

TEST_F(ImageViewer, EditingWithoutASelectionIsRefusedAndUndoTakesBackAClear)
{
    ui_view *view = viewer(100, 80, MMIV_UNDO);
    ASSERT_NE(view, nullptr);
    const int32_t before = mmiv_pixel(cx, view, 10, 10);
    EXPECT_EQ(mmivps(cx, view), 103);
    EXPECT_EQ(mmivct(cx, view), 103);
    EXPECT_EQ(mmivcp(cx, view), 103);
    EXPECT_EQ(mmivcl(cx, view), 103);
    EXPECT_EQ(mmivun(cx, view), 0) << "nothing to undo yet";
    mmiv_attributes sel{};
    sel.mask = MMIV_SELECTION;
    sel.selection = ui_image_rect{5, 5, 20, 10};
    ASSERT_EQ(mmivs(cx, view, &sel), 0);
    ASSERT_EQ(mmivcl(cx, view), 0);
    EXPECT_EQ(mmiv_pixel(cx, view, 10, 10), 0xFFFFFF);
    EXPECT_EQ(mmiv_pixel(cx, view, 30, 30), mmiv_pixel(cx, view, 30, 30));
    ASSERT_EQ(mmivun(cx, view), 0);
    EXPECT_EQ(mmiv_pixel(cx, view, 10, 10), before);
    // With undo off, undo is not allowed.
    mmiv_attributes off{};
    off.mask = MMIV_UNDO;
    off.undo = 0;
    ASSERT_EQ(mmivs(cx, view, &off), 0);
    EXPECT_EQ(mmivun(cx, view), 103);
}

// With the focus the viewer becomes its window's edit target and selection owner, and the Edit
// menu's commands reach it as toolkit events: the owner is asked first for a cut, paste or clear and may hold it back; a refused one reaches it as a failure.
TEST_F(ImageViewer, EditMenuCommandsAskTheOwnerAndReportARefusal)
{
    ui_view *view = viewer(100, 80, MMIV_UNDO);
    ASSERT_NE(view, nullptr);
    static std::vector<std::pair<uint32_t, uint32_t>> heard;
    static bool hold;
    heard.clear();
    hold = false;
    ui_view_attrs owner{};
    owner.mask = 0x1;
    owner.callback = [](ut_context *, ui_event *e, void *) {
        if (e->word[0] == MMIV_EV_EDIT_ASKED) {
            heard.emplace_back(uint32_t(e->word[0]), uint32_t(e->word[2]));
            if (hold) e->word[2] = 0;
        }
        if (e->word[0] == MMIV_EV_FAILED) heard.emplace_back(uint32_t(e->word[0]), uint32_t(e->word[2]));
        return 0;
    };
    ASSERT_EQ(uivws(cx, view, &owner), 0);
    auto menu = [&](uint32_t command) {
        ui_event e{};
        e.word[0] = command;
        e.word[1] = reinterpret_cast<uintptr_t>(view);
        uiedvw(cx, view, &e);
    };
    using Heard = std::vector<std::pair<uint32_t, uint32_t>>;
    menu(UIEV_FOCUS_PATH_IN);
    EXPECT_EQ(uitgow(cx, window), view) << "the Edit menu's target once the focus came in";
    EXPECT_EQ(uiseow(cx, window), view);
    menu(UIEV_EDIT_CUT);
    EXPECT_EQ(heard, (Heard{{32779, 1}, {32778, 103}})) << "no selection: asked, then refused";
    heard.clear();
    menu(UIEV_EDIT_COPY);
    EXPECT_EQ(heard, (Heard{{32778, 103}})) << "a copy is never held back";

    mmiv_attributes sel{};
    sel.mask = MMIV_SELECTION;
    sel.selection = ui_image_rect{5, 5, 20, 10};
    ASSERT_EQ(mmivs(cx, view, &sel), 0);
    const int32_t before = mmiv_pixel(cx, view, 10, 10);
    ASSERT_NE(before, 0xFFFFFF);
    heard.clear();
    hold = true;
    menu(UIEV_EDIT_CLEAR);
    EXPECT_EQ(heard, (Heard{{32779, 1}}));
    EXPECT_EQ(mmiv_pixel(cx, view, 10, 10), before) << "held back by the owner";
    heard.clear();
    hold = false;
    menu(UIEV_EDIT_CLEAR);
    EXPECT_EQ(heard, (Heard{{32779, 1}}));
    EXPECT_EQ(mmiv_pixel(cx, view, 10, 10), 0xFFFFFF);
    ASSERT_EQ(mmivun(cx, view), 0);
    EXPECT_EQ(mmiv_pixel(cx, view, 10, 10), before);
}

// Turns of an editable viewer written out through its sink and compared with ImageMagick's own
// rotation of the rose; they add up, undo takes the last back, a kept size is ImageMagick's
// centred extent, and a viewer without a sink refuses them.
TEST_F(ImageViewer, QuarterTurnsOfTheRoseEqualImageMagicksRotation)
{
    ui_view *view = viewer(100, 80, MMIV_UNDO);
    ASSERT_NE(view, nullptr);
    mmiv_attributes turn{};
    turn.mask = MMIV_ROTATION;
    turn.rotation = 90;
    EXPECT_EQ(mmivs(cx, view, &turn), 103) << "not editable without a sink";
    EXPECT_EQ(mmiv_pixel(cx, view, 45, 69), -1) << "unturned";
    const std::string out = path("kept.bmp");
    mmoi_write_request w{};
    w.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
    w.storage.kind = MMRP_FILE;
    w.storage.u.path = mm_toolkit_string{const_cast<char *>(out.c_str()), -1, 0};
    std::memcpy(w.code, "BMPF", 5);
    auto kept_equals = [&](const char *rotation) {
        ui_image_sink *sink = mmoikc(cx, &w);
        EXPECT_NE(sink, nullptr);
        mmiv_attributes target{};
        target.mask = MMIV_SINK;
        target.sink = sink;
        EXPECT_EQ(mmivs(cx, view, &target), 0);
        EXPECT_EQ(mmivkn(cx, view), 0);
        uiimkd(cx, sink);
        const std::string want = path("want.png");
        return imtest::sh("convert rose: -rotate " + std::string(rotation) + " png:'" + want + "' && compare -metric AE '" + out +
                          "' '" + want + "' null:");
    };
    struct Case {
        int16_t degrees;
        const char *total;
    } cases[] = {{90, "90"}, {90, "180"}, {-90, "90"}, {450, "180"}, {360, "180"}, {180, "0"}};
    for (const Case &c : cases) {
        ui_image_sink *sink = mmoikc(cx, &w);
        mmiv_attributes a{};
        a.mask = MMIV_SINK | MMIV_ROTATION;
        a.sink = sink;
        a.rotation = c.degrees;
        EXPECT_EQ(mmivs(cx, view, &a), 0) << c.degrees;
        uiimkd(cx, sink);
        EXPECT_EQ(kept_equals(c.total), "0") << "turned by " << c.degrees << " to " << c.total;
    }
    turn.rotation = 90;
    ASSERT_EQ(mmivs(cx, view, &turn), 0);
    EXPECT_NE(mmiv_pixel(cx, view, 45, 69), -1) << "a quarter turn swaps the sides";
    ASSERT_EQ(mmivun(cx, view), 0);
    EXPECT_EQ(kept_equals("0"), "0") << "undo takes the turn back";
    // Keeping the size, a quarter turn is cut and widened around the centre to 70 x 46.
    mmiv_attributes keep{};
    keep.mask = MMIV_KEEP_SIZE | MMIV_ROTATION;
    keep.keep_size = 1;
    keep.rotation = 90;
    ASSERT_EQ(mmivs(cx, view, &keep), 0);
    EXPECT_EQ(kept_equals("90 -background white -gravity center -extent 70x46"), "0");
    ASSERT_EQ(mmivun(cx, view), 0);
    keep.mask = MMIV_KEEP_SIZE;
    keep.keep_size = 0;
    ASSERT_EQ(mmivs(cx, view, &keep), 0);
    // Another angle holds the whole turned picture: its centre stays, its corners are white.
    std::vector<int32_t> around;
    for (int y = 22; y <= 24; ++y)
        for (int x = 34; x <= 36; ++x)
            around.push_back(mmiv_pixel(cx, view, x, y));
    turn.rotation = 30;
    ASSERT_EQ(mmivs(cx, view, &turn), 0);
    mmiv_attributes size{};
    size.mask = MMIV_PICTURE_SIZE;
    ASSERT_EQ(mmivg(cx, view, &size), 0);
    EXPECT_EQ(size.picture_width, 84);
    EXPECT_EQ(size.picture_height, 75);
    EXPECT_NE(std::find(around.begin(), around.end(), mmiv_pixel(cx, view, 42, 37)), around.end())
        << "the centre stays where it was";
    EXPECT_EQ(mmiv_pixel(cx, view, 0, 0), 0xFFFFFF);
    EXPECT_EQ(mmiv_pixel(cx, view, 83, 74), 0xFFFFFF);
}

// The own scroll bars of scroll mode 3: given at the creation only; a zoom keeps the picture's
// point at the area's centre (the rose centred at 100 percent in an area of W x H), and the
// bars' ranges are the zoomed picture, their thumbs the area.
TEST_F(ImageViewer, AZoomKeepsTheCentreOfItsScrolledArea)
{
    ui_view *view = viewer(100, 80, MMIV_QUALITY, 3);
    ASSERT_NE(view, nullptr);
    ui_view *across = uivwgz(cx, view);
    ASSERT_NE(across, nullptr);
    ui_view *down = uivwga(cx, across);
    ASSERT_NE(down, nullptr);
    ui_view_attrs a{};
    a.mask = 0x4 | 0x10;
    ASSERT_EQ(uivwg(cx, across, &a), 0);
    const int w = a.width, h = a.y;
    ASSERT_LT(w, 100);
    ASSERT_GT(w, 70);
    ASSERT_GT(h, 46);
    auto bar = [&](ui_view *v) {
        ui_scrollbar_attrs b{};
        b.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE;
        uisbg(cx, v, &b);
        return std::vector<int>{b.minimum, b.maximum, b.thumbsize, b.thumbvalue};
    };
    mmiv_attributes again{};
    again.mask = MMIV_QUALITY | MMIV_ZOOM;
    again.quality = 0;
    again.zoom = 200;
    EXPECT_EQ(mmivs(cx, view, &again), 4);
    EXPECT_EQ(zoom(view), 100) << "nothing done";
    EXPECT_EQ(bar(across), (std::vector<int>{0, w, w, 0})) << "the whole picture shows";
    // From centred at (W - 70) / 2 to 200 percent: half - 2 x (half - offset), truncated.
    auto centred = [](int shown, double ratio, int old) {
        const double half = shown / 2.0;
        return -int(half - ratio * (half - old));
    };
    key(view, '+');
    const int x200 = centred(w, 2, (w - 70) / 2), y200 = centred(h, 2, (h - 46) / 2);
    EXPECT_EQ(bar(across), (std::vector<int>{0, 140, w, x200}));
    EXPECT_EQ(bar(down), (std::vector<int>{0, 92, h, y200}));
    key(view, '+');
    EXPECT_EQ(bar(across)[3], std::min(centred(w, 2, -x200), 280 - w));
    EXPECT_EQ(bar(down)[3], std::min(centred(h, 2, -y200), 184 - h));
    // The bar scrolled to its end, the zoom back out keeps the right edge in sight.
    ui_event e{};
    e.word[0] = UIEV_SCROLL;
    e.word[1] = reinterpret_cast<uintptr_t>(across);
    e.word[5] = uint16_t(280 - w);
    e.word[7] = UISB_RELEASED;
    uiedvw(cx, across, &e);
    EXPECT_EQ(bar(across)[3], 280 - w);
    key(view, '-');
    EXPECT_EQ(bar(across)[3], std::min(centred(w, 0.5, -(280 - w)), 140 - w));
}

// As a window's content view the viewer scrolls with the window's own bars: their ranges are
// the zoomed picture, their thumbs move the picture; a window without the bar it asks for is a
// failure its owner hears (14).
TEST_F(ImageViewer, AsAWindowsContentItScrollsWithTheWindowsBars)
{
    const ui_string name{const_cast<char *>("ImageView"), -1, 0};
    mmoi_read_request q{};
    q.mask = MMOI_RQ_VALID;
    q.storage.kind = MMRP_FILE;
    q.storage.u.path = mm_toolkit_string{const_cast<char *>(bmp.c_str()), -1, 0};
    source = mmoisc(cx, &q);
    ASSERT_NE(source, nullptr);
    static std::vector<uint32_t> failures;
    failures.clear();
    auto window_with = [&](uint32_t horizontal_kind) {
        mmiv_attributes a{};
        a.mask = MMIV_SOURCE | MMIV_QUALITY;
        a.source = source;
        a.quality = 3;
        ui_view_attrs content{};
        content.mask = 0x1;
        content.callback = [](ut_context *, ui_event *e, void *) {
            if (e->word[0] == MMIV_EV_FAILED) failures.push_back(uint32_t(e->word[2]));
            return 0;
        };
        ui_window_attrs w{};
        w.mask = 0x10 | 0x20 | 0x200 | 0x800000 | 0x1000000 | 0x2000000;
        w.x = 30;
        w.y = 30;
        w.width = 50;
        w.height = 40;
        w.title = ut_tkstring{const_cast<char *>("Viewer"), -1, 0};
        w.vertical_bar_kind = 2;
        w.horizontal_bar_kind = horizontal_kind;
        w.content = ui_view_class_request{uivcfd(cx, &name), &content, &a};
        ui_window *made = uiwnc(cx, &w);
        EXPECT_NE(made, nullptr);
        pump([] { return false; }, 20);
        return made;
    };
    window = window_with(2);
    ASSERT_NE(window, nullptr);
    ui_view *view = uiwngc(cx, window);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(uivwgc(cx, view), uivcfd(cx, &name));
    EXPECT_TRUE(failures.empty());
    ui_view *across = uiwngh(cx, window), *down = uiwngv(cx, window);
    auto bar = [&](ui_view *v) {
        ui_scrollbar_attrs b{};
        b.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_SCROLLEE;
        uisbg(cx, v, &b);
        EXPECT_EQ(b.scrollee, view);
        return std::vector<int>{b.maximum, b.thumbsize, b.thumbvalue};
    };
    ui_view_attrs area{};
    area.mask = 0x10;
    ASSERT_EQ(uivwg(cx, view, &area), 0);
    EXPECT_EQ(bar(across), (std::vector<int>{70, area.width, 0})) << "the rose is 70 x 46";
    EXPECT_EQ(bar(down), (std::vector<int>{46, area.height, 0}));
    key(view, '+');
    EXPECT_EQ(bar(across)[0], 140);
    EXPECT_EQ(bar(down)[0], 92);
    // The window's bar scrolled to its end moves the picture there.
    ui_event e{};
    e.word[0] = UIEV_SCROLL;
    e.word[1] = reinterpret_cast<uintptr_t>(view);
    e.word[2] = 1;
    e.word[5] = uint16_t(140 - area.width);
    e.word[7] = UISB_RELEASED;
    uiedvw(cx, view, &e);
    EXPECT_EQ(bar(across)[2], 140 - area.width);
    uiwnd(cx, window);
    window = window_with(1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(failures, std::vector<uint32_t>{14}) << "no horizontal bar in the window";
}

// On a screen with a colour map the picture's colours go into a palette before it shows: the
// window's own in mode 3, the application's in mode 2, none in mode 1; a two-colour picture
// takes only black and white, another its most frequent colours up to the colour share.
TEST_F(ImageViewer, OnAColourMapScreenThePicturesColoursAreAllocatedByItsColourMode)
{
    win_set_display_depth(8);
    const std::string mono = path("mono.bmp");
    int status = 0;
    imtest::sh("convert rose: -monochrome BMP3:'" + mono + "'", &status);
    ASSERT_EQ(status, 0);
    ui_palette *application = uiwngp(cx, nullptr);
    ASSERT_NE(application, nullptr);
    struct Case {
        int32_t mode;
        const char *file;
        int32_t own, shared;  // the window's palette's colours after, and the application's
    } cases[] = {{1, nullptr, 0, -1}, {3, nullptr, 128, -1}, {2, nullptr, 0, 128}, {3, "mono", 2, -1}};
    for (const Case &c : cases) {
        ui_palette_request request{0x1, nullptr, 0};
        ui_palette *own = uicpc(cx, &request);
        ASSERT_NE(own, nullptr);
        ui_window_attrs w{};
        w.mask = 0x10 | 0x20 | 0x200 | 0x100000;
        w.x = 30;
        w.y = 30;
        w.width = 100;
        w.height = 80;
        w.title = ut_tkstring{const_cast<char *>("Viewer"), -1, 0};
        w.colour_map = own;
        ui_window *made = uiwnc(cx, &w);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(uiwngp(cx, made), own);
        mmoi_read_request q{};
        q.mask = MMOI_RQ_VALID;
        q.storage.kind = MMRP_FILE;
        const std::string file = c.file ? mono : bmp;
        q.storage.u.path = mm_toolkit_string{const_cast<char *>(file.c_str()), -1, 0};
        ui_image_source *picture = mmoisc(cx, &q);
        ASSERT_NE(picture, nullptr);
        const int32_t shared_before = uicpgs(cx, application);
        mmiv_attributes a{};
        a.mask = MMIV_SOURCE | MMIV_COLOUR_MODE | MMIV_REDUCTION | MMIV_COLOUR_SHARE;
        a.source = picture;
        a.colour_mode = c.mode;
        a.reduction = 1;
        a.colour_share = 50;
        ui_view *view = mmivc(cx, uiwnzContentView(made), nullptr, &a);
        ASSERT_NE(view, nullptr);
        const int32_t added = uicpgs(cx, own), shared = uicpgs(cx, application);
        if (c.own == 2) {
            ASSERT_EQ(added, 2) << "a two-colour picture";
            std::vector<uint32_t> colours;
            for (int32_t i = 0; i < 2; ++i) {
                ui_colour k{};
                k.mask = UICLA_RGB;
                ASSERT_EQ(uicofx(cx, own, i, &k), 0);
                colours.push_back(uint32_t(k.red >> 8) << 16 | uint32_t(k.green >> 8) << 8 | uint32_t(k.blue >> 8));
            }
            std::sort(colours.begin(), colours.end());
            EXPECT_EQ(colours, (std::vector<uint32_t>{0, 0xFFFFFF}));
        } else {
            // Half of the 256 cells in all.
            EXPECT_EQ(added, c.own) << "mode " << c.mode;
            EXPECT_EQ(shared, c.shared < 0 ? shared_before : c.shared) << "mode " << c.mode;
        }
        uiwnd(cx, made);
        pump([] { return false; }, 20);
        uiimsd(cx, picture);
    }
    win_set_display_depth(24);
}

// Laid out right to left, the vertical bar stands at the left and a picture wider than the
// area shows its right edge first.
TEST_F(ImageViewer, RightToLeftPutsTheBarAtTheLeftAndShowsTheRightEdge)
{
    mmmwsd(cx);
    use_messages("DIRECTION to_left\n");
    ASSERT_EQ(mmmwst(cx), 0);
    ui_view *view = viewer(50, 40, MMIV_QUALITY, 3);
    ASSERT_NE(view, nullptr);
    ui_view *across = uivwgz(cx, view);
    ASSERT_NE(across, nullptr);
    ui_view *down = uivwga(cx, across);
    ASSERT_NE(down, nullptr);
    ui_view_attrs h{}, v{};
    h.mask = v.mask = 0x4 | 0x10;
    ASSERT_EQ(uivwg(cx, across, &h), 0);
    ASSERT_EQ(uivwg(cx, down, &v), 0);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(h.x, v.width);
    const int area_w = h.width;
    ui_scrollbar_attrs b{};
    b.mask = UISBA_THUMBVALUE;
    ASSERT_EQ(uisbg(cx, across, &b), 0);
    EXPECT_EQ(b.thumbvalue, 70 - area_w);
    uiwnsh(cx, window);
    pump([] { return false; }, 100);
    auto *system = static_cast<win_window *>(ui0mgvh(cx, view));
    win_dc *dc = win_get_dc(system);
    const uint32_t c = win_dc_get_pixel(dc, v.width, 0);
    win_release_dc(system, dc);
    EXPECT_EQ(int32_t((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF)), mmiv_pixel(cx, view, 70 - area_w, 0))
        << "the area's first column is the picture's column " << 70 - area_w;
}

// The tool palette at the viewer's left: a single click lends a tool for one use in the
// picture, a double click keeps it; rotate cannot be chosen without a sink; the select tool
// drags a selection and the pan tool moves a zoomed picture.
TEST_F(ImageViewer, ThePalettesToolsActOnThePicture)
{
    ui_view *view = viewer(160, 130, MMIV_PALETTE | MMIV_QUALITY, 3, 1);
    ASSERT_NE(view, nullptr);
    ui_view *across = uivwgz(cx, view);
    ASSERT_NE(across, nullptr);
    ui_view *down = uivwga(cx, across);
    ASSERT_NE(down, nullptr);
    ui_view *palette = uivwga(cx, down);
    ASSERT_NE(palette, nullptr);
    ui_view_attrs at{};
    at.mask = 0x4 | 0x10;
    ASSERT_EQ(uivwg(cx, palette, &at), 0);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.width, 34);
    ASSERT_EQ(uivwg(cx, across, &at), 0);
    EXPECT_EQ(at.x, 34) << "the area starts right of the palette";
    // The rose (70 x 46) stands centred in the area.
    const int ox = 34 + (at.width - 70) / 2, oy = (at.y - 46) / 2;
    auto mouse = [&](ui_view *v, uint32_t code, int x, int y, int clicks = 1, uint32_t keys = 0) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(v);
        e.word[2] = uintptr_t(uint16_t(x));
        e.word[3] = uintptr_t(uint16_t(y));
        e.word[4] = 1;
        e.word[5] = code == UIEV_BUTTON_DOWN ? uintptr_t(clicks) : 0;
        e.word[6] = keys;
        e.word[7] = code == UIEV_BUTTON_UP ? 0 : 1;
        uiedvw(cx, v, &e);
    };
    auto click = [&](int x, int y, uint32_t keys = 0) {
        mouse(view, UIEV_BUTTON_DOWN, x, y, 1, keys);
        mouse(view, UIEV_BUTTON_UP, x, y);
    };
    auto thumb = [&](ui_view *bar) {
        ui_scrollbar_attrs b{};
        b.mask = UISBA_THUMBVALUE;
        uisbg(cx, bar, &b);
        return int(b.thumbvalue);
    };
    mouse(palette, UIEV_BUTTON_DOWN, 16, 40);
    click(ox + 30, oy + 20);
    EXPECT_EQ(zoom(view), 200) << "the zoom tool lent once";
    click(ox + 30, oy + 20);
    EXPECT_EQ(zoom(view), 200) << "and back to select";
    mouse(palette, UIEV_BUTTON_DOWN, 16, 40, 2);
    click(ox + 30, oy + 20, UIKY_SHIFT);
    click(ox + 30, oy + 20, UIKY_SHIFT);
    EXPECT_EQ(zoom(view), 50) << "kept after a double click; Shift zooms out";
    mouse(palette, UIEV_BUTTON_DOWN, 16, 0);
    key(view, '+');
    ASSERT_EQ(zoom(view), 100);
    // Select: a drag across the picture is its rectangle in picture pixels.
    mouse(view, UIEV_BUTTON_DOWN, ox + 10, oy + 10);
    mouse(view, UIEV_MOTION, ox + 20, oy + 15);
    mouse(view, UIEV_MOTION, ox + 30, oy + 20);
    mouse(view, UIEV_BUTTON_UP, ox + 30, oy + 20);
    mmiv_attributes sel{};
    sel.mask = MMIV_SELECTION;
    ASSERT_EQ(mmivg(cx, view, &sel), 0);
    EXPECT_EQ(sel.selection.x, 10);
    EXPECT_EQ(sel.selection.y, 10);
    EXPECT_EQ(sel.selection.width, 20);
    EXPECT_EQ(sel.selection.height, 10);
    // Rotate is grey without a sink.
    mouse(palette, UIEV_BUTTON_DOWN, 16, 100);
    click(ox + 30, oy + 20);
    mmiv_attributes size{};
    size.mask = MMIV_PICTURE_SIZE;
    ASSERT_EQ(mmivg(cx, view, &size), 0);
    EXPECT_EQ(size.picture_width, 70) << "not turned";
    ui_image_sink *sink = uiimckc(cx);
    ASSERT_NE(sink, nullptr);
    mmiv_attributes target{};
    target.mask = MMIV_SINK;
    target.sink = sink;
    ASSERT_EQ(mmivs(cx, view, &target), 0);
    mouse(palette, UIEV_BUTTON_DOWN, 16, 100);
    click(ox + 30, oy + 20);
    ASSERT_EQ(mmivg(cx, view, &size), 0);
    EXPECT_EQ(size.picture_width, 46) << "a quarter turn";
    // Pan: at 400 percent the picture is larger than the area; a drag 20 left and 10 up
    // scrolls it 20 right and 10 down, and the tool goes back to select.
    key(view, '+');
    key(view, '+');
    ASSERT_EQ(zoom(view), 400);
    const int x0 = thumb(across), y0 = thumb(down);
    mouse(palette, UIEV_BUTTON_DOWN, 16, 70);
    mouse(view, UIEV_BUTTON_DOWN, 80, 40);
    mouse(view, UIEV_MOTION, 70, 35);
    mouse(view, UIEV_MOTION, 60, 30);
    mouse(view, UIEV_BUTTON_UP, 60, 30);
    EXPECT_EQ(thumb(across), x0 + 20);
    EXPECT_EQ(thumb(down), y0 + 10);
    mouse(view, UIEV_BUTTON_DOWN, 60, 30);
    mouse(view, UIEV_MOTION, 40, 20);
    mouse(view, UIEV_BUTTON_UP, 40, 20);
    EXPECT_EQ(thumb(across), x0 + 20) << "the select tool does not pan";
    target.sink = nullptr;
    mmivs(cx, view, &target);
    uiimkd(cx, sink);
}

} // namespace

// Shown at the resolution a picture keeps (own resolution 0), a picture pixel takes the
// screen's resolution over the picture's, per inch or per centimetre as the file says; at the
// default (1) a pixel stays a pixel. The viewer made without a size takes the shown size.
TEST_F(ImageViewer, AtItsOwnResolutionAPictureTakesTheScreensResolutionOverItsOwn)
{
    ui_surface_info screen{};
    screen.mask = UISFI_RESOLUTION;
    ASSERT_EQ(uisfg(cx, nullptr, &screen), 0);
    ASSERT_GT(screen.x_resolution, 0);
    const struct {
        const char *file, *making;
        int32_t own;
        double per_inch;  // the picture's resolution in pixels per inch; 0: shown a pixel a pixel
    } cases[] = {
        {"inch.bmp", "-units PixelsPerInch -density 192 BMP3:", 0, 192},
        {"cm.tif", "-units PixelsPerCentimeter -density 75 -compress none TIFF:", 0, 75 * 2.54},
        {"inch1.bmp", "-units PixelsPerInch -density 192 BMP3:", 1, 0},
    };
    for (const auto &c : cases) {
        int status = 0;
        imtest::sh(std::string("convert rose: ") + c.making + "'" + path(c.file) + "'", &status);
        ASSERT_EQ(status, 0);
        mmoi_read_request q{};
        q.mask = MMOI_RQ_VALID;
        q.storage.kind = MMRP_FILE;
        const std::string file = path(c.file);
        q.storage.u.path = mm_toolkit_string{const_cast<char *>(file.c_str()), -1, 0};
        ui_image_source *picture = mmoisc(cx, &q);
        ASSERT_NE(picture, nullptr) << c.file;
        ui_window_attrs w{};
        w.mask = 0x10 | 0x20;
        w.width = 300;
        w.height = 200;
        ui_window *holder = uiwnc(cx, &w);
        ASSERT_NE(holder, nullptr);
        mmiv_attributes a{};
        a.mask = MMIV_SOURCE | MMIV_OWN_RESOLUTION;
        a.source = picture;
        a.own_resolution = c.own;
        ui_view_attrs v{};
        v.mask = 0x4;
        ui_view *view = mmivc(cx, uiwnzContentView(holder), &v, &a);
        ASSERT_NE(view, nullptr);
        ui_view_attrs size{};
        size.mask = 0x10;
        ASSERT_EQ(uivwg(cx, view, &size), 0);
        const int want_w = c.per_inch ? int(70 * screen.x_resolution / c.per_inch + 1e-9) : 70;
        const int want_h = c.per_inch ? int(46 * screen.y_resolution / c.per_inch + 1e-9) : 46;
        EXPECT_EQ(size.width, want_w) << c.file;
        EXPECT_EQ(size.height, want_h) << c.file;
        uiwnd(cx, holder);
        uiimsd(cx, picture);
    }
}

// Where a picture pixel takes two screen pixels or more, a dragged rectangle takes in every
// picture pixel it touches (its far edge rounded up); below that its edges fall where the
// pointer was.
TEST_F(ImageViewer, ADraggedRectangleSnapsToWholePixelsFromTwoHundredPercent)
{
    ui_view *view = viewer(400, 300);
    ASSERT_NE(view, nullptr);
    const struct {
        int32_t zoom;
        int from, to;  // view pixels from the picture's corner, both ways
        int16_t x, size;
    } cases[] = {{100, 1, 5, 1, 4}, {200, 1, 5, 0, 3}, {200, 2, 4, 1, 1}, {400, 1, 5, 0, 2}, {400, 4, 12, 1, 2}};
    for (const auto &c : cases) {
        mmiv_attributes z{};
        z.mask = MMIV_ZOOM;
        z.zoom = c.zoom;
        ASSERT_EQ(mmivs(cx, view, &z), 0);
        const int ox = (400 - 70 * c.zoom / 100) / 2, oy = (300 - 46 * c.zoom / 100) / 2;
        auto mouse = [&](uint32_t code, int x, int y) {
            ui_event e{};
            e.word[0] = code;
            e.word[1] = reinterpret_cast<uintptr_t>(view);
            e.word[2] = uintptr_t(uint16_t(x));
            e.word[3] = uintptr_t(uint16_t(y));
            e.word[4] = 1;
            e.word[5] = code == UIEV_BUTTON_DOWN ? 1 : 0;
            e.word[7] = code == UIEV_BUTTON_UP ? 0 : 1;
            uiedvw(cx, view, &e);
        };
        mouse(UIEV_BUTTON_DOWN, ox + c.from, oy + c.from);
        mouse(UIEV_MOTION, ox + c.to, oy + c.to);
        mouse(UIEV_MOTION, ox + c.to, oy + c.to);
        mouse(UIEV_BUTTON_UP, ox + c.to, oy + c.to);
        mmiv_attributes sel{};
        sel.mask = MMIV_SELECTION;
        ASSERT_EQ(mmivg(cx, view, &sel), 0);
        EXPECT_EQ(sel.selection.x, c.x) << c.zoom << " " << c.from << " " << c.to;
        EXPECT_EQ(sel.selection.y, c.x) << c.zoom;
        EXPECT_EQ(sel.selection.width, c.size) << c.zoom << " " << c.from << " " << c.to;
        EXPECT_EQ(sel.selection.height, c.size) << c.zoom;
    }
}

// At its own resolution the viewer copies what the screen shows at 100 percent and pastes a
// screen-sized picture back at the picture's resolution: the rose at twice the screen's
// resolution copies as 35 x 23, which an ordinary empty viewer takes as it is, and pasted
// back over the whole rose it covers all of its 70 x 46.
TEST_F(ImageViewer, AtItsOwnResolutionCopyAndPasteGoBetweenScreenAndPicturePixels)
{
    ui_surface_info screen{};
    screen.mask = UISFI_RESOLUTION;
    ASSERT_EQ(uisfg(cx, nullptr, &screen), 0);
    const std::string fine = path("fine.bmp");
    int status = 0;
    imtest::sh("convert rose: -units PixelsPerInch -density " + std::to_string(screen.x_resolution * 2) + " BMP3:'" +
                   fine + "'",
               &status);
    ASSERT_EQ(status, 0);
    bmp = fine;
    ui_view *view = viewer(200, 120, MMIV_OWN_RESOLUTION);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(mmivsa(cx, view), 0);
    ASSERT_EQ(mmivcp(cx, view), 0);
    ui_window_attrs w{};
    w.mask = 0x10 | 0x20;
    w.width = 100;
    w.height = 100;
    ui_window *other = uiwnc(cx, &w);
    ASSERT_NE(other, nullptr);
    mmiv_attributes none{};
    ui_view_attrs v{};
    v.mask = 0x4 | 0x10;
    v.width = 100;
    v.height = 100;
    ui_view *empty = mmivc(cx, uiwnzContentView(other), &v, &none);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(mmivps(cx, empty), 0);
    mmiv_attributes size{};
    size.mask = MMIV_PICTURE_SIZE;
    ASSERT_EQ(mmivg(cx, empty, &size), 0);
    EXPECT_EQ(size.picture_width, 35);
    EXPECT_EQ(size.picture_height, 23);

    const int32_t corner = mmiv_pixel(cx, empty, 34, 22);
    ASSERT_EQ(mmivsa(cx, empty), 0);
    ASSERT_EQ(mmivcp(cx, empty), 0);
    ASSERT_EQ(mmivps(cx, view), 0);
    ASSERT_EQ(mmivg(cx, view, &size), 0);
    EXPECT_EQ(size.picture_width, 70);
    EXPECT_EQ(mmiv_pixel(cx, view, 69, 45), corner) << "the pasted picture reaches the rose's far corner";
    uiwnd(cx, other);
}

// The zoom and pan tools show their own cursors over the picture, the window system's
// registered "mmmagcur" and "mmhandcur" (32 x 32, hot spots in the lens and the palm), and
// the default one when the pointer leaves. A tool's operation that fails inside its event
// reaches the owner's callback as 32778 with the code, the default cursor back, the picture
// as it was: the rotate tool taken while the viewer had a sink, clicked after it lost it.
TEST_F(ImageViewer, ItsToolsShowTheirCursorsAndAFailureInsideAnEventReachesTheOwner)
{
    ui_view *view = viewer(160, 130, MMIV_PALETTE, 0, 1);
    ASSERT_NE(view, nullptr);
    win_cursor *magnifier = win_load_cursor(nullptr, "mmmagcur"), *hand = win_load_cursor(nullptr, "mmhandcur");
    ASSERT_NE(magnifier, nullptr);
    ASSERT_NE(hand, nullptr);
    int w = 0, h = 0, hx = 0, hy = 0;
    ASSERT_EQ(win_cursor_shape(hand, &w, &h, &hx, &hy), 0);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    static std::vector<std::pair<uint32_t, uint32_t>> heard;
    heard.clear();
    ui_view_attrs owner{};
    owner.mask = 0x1;
    owner.callback = [](ut_context *, ui_event *e, void *) {
        if (e->word[0] == MMIV_EV_FAILED) heard.emplace_back(uint32_t(e->word[0]), uint32_t(e->word[2]));
        return 0;
    };
    ASSERT_EQ(uivws(cx, view, &owner), 0);
    ui_view *palette = uivwgz(cx, view);
    ASSERT_NE(palette, nullptr);
    auto send = [&](ui_view *v, uint32_t code, int x = 0, int y = 0, int clicks = 1) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(v);
        e.word[2] = uintptr_t(uint16_t(x));
        e.word[3] = uintptr_t(uint16_t(y));
        e.word[4] = 1;
        e.word[5] = uintptr_t(clicks);
        e.word[7] = code == UIEV_BUTTON_UP ? 0 : 1;
        uiedvw(cx, v, &e);
    };
    const struct {
        int palette_y;
        win_cursor *shown;
    } tools[] = {{40, magnifier}, {72, hand}};
    ASSERT_EQ(mmtudc_defaultcursor(cx), 0);
    win_cursor *plain = win_get_cursor();
    for (const auto &t : tools) {
        send(palette, UIEV_BUTTON_DOWN, 16, t.palette_y, 2);
        send(view, UIEV_FOCUS_IN);
        EXPECT_EQ(win_get_cursor(), t.shown) << t.palette_y;
        send(view, UIEV_FOCUS_OUT);
        EXPECT_EQ(win_get_cursor(), plain) << "the default cursor once the pointer left";
    }

    const std::string out = path("kept.bmp");
    mmoi_write_request wr{};
    wr.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
    wr.storage.kind = MMRP_FILE;
    wr.storage.u.path = mm_toolkit_string{const_cast<char *>(out.c_str()), -1, 0};
    std::memcpy(wr.code, "BMPF", 5);
    ui_image_sink *sink = mmoikc(cx, &wr);
    ASSERT_NE(sink, nullptr);
    mmiv_attributes a{};
    a.mask = MMIV_SINK;
    a.sink = sink;
    ASSERT_EQ(mmivs(cx, view, &a), 0);
    send(palette, UIEV_BUTTON_DOWN, 16, 100, 2);
    send(view, UIEV_FOCUS_IN);
    a.sink = nullptr;
    ASSERT_EQ(mmivs(cx, view, &a), 0);
    uiimkd(cx, sink);
    const int32_t corner = mmiv_pixel(cx, view, 69, 0);
    send(view, UIEV_BUTTON_DOWN, 34 + 63, 65);
    send(view, UIEV_BUTTON_UP, 34 + 63, 65);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].second, 103u) << "not editable without a sink";
    EXPECT_EQ(win_get_cursor(), plain) << "the default cursor";
    EXPECT_EQ(mmiv_pixel(cx, view, 69, 0), corner) << "the picture stays unturned";
}
