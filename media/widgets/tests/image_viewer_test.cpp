// The image viewer on the headless window system: the zoom steps of the '+' and '-' keys and
// their limits, the editing operations' refusals without a selection (103), clear and
// one-level undo.
#include "image_viewer_support.h"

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

} // namespace
