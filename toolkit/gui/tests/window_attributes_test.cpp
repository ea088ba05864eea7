// Window attributes through the attribute record: what each kind drops silently and what a
// set call refuses, conflicting requests changing nothing, the strings and booleans read
// back, and the part geometry and scroll-bar metrics the bars are laid out by.
#include <string>
#include <vector>

#include "gui_internal.h"
#include "toolkit_fixture.h"

namespace {

// Each test fills an attribute record whose masks name the fields that count, hands it to a call
// such as uiwns or uiwnc, then reads a second record back with uiwng and compares fields. Bit 31
// of the first mask brings the second mask into play. Strings read back are released with uiwnf,
// and most windows made here are closed by their own test. The context and the root window come
// from the fixture, whose drain() lets queued events take effect. Later tests call the helpers
// below uiwng directly, for masks, part geometry and record copies.
class WindowAttributes : public Toolkit {
protected:
    // A negative length marks text that ends at its NUL; otherwise exactly that many bytes are
    // taken, so the text need not be terminated.
    std::string text(const ui_string &s) { return s.length < 0 ? s.text : std::string(s.text, size_t(s.length)); }
    // The cast only fits the field's type: the characters are a string literal and must not be
    // written to.
    static ui_string literal(const char *text) { return ui_string{const_cast<char *>(text), -1, 0}; }
};

TEST_F(WindowAttributes, KindsDropWhatTheyDoNotTakeAndSetCallsRefuseCreationBits)
{
    ui_window *alert = uiwnzCreatePopup(context, 4, "Alert", 120, 60);
    ui_window *doc = uiwnzCreatePopup(context, 2, "Doc", 120, 60);
    ASSERT_NE(alert, nullptr);
    ASSERT_NE(doc, nullptr);
    // Status 0 covers both a dropped attribute and an ignored one, so a caller cannot tell them
    // from one that took effect. The same bit can differ by kind: 0x400 gives 0 on the alert,
    // which drops it, and 4 on the document, which takes it at creation.
    const struct {
        ui_window *window;
        uint32_t mask, mask2;
        int status;
    } cases[] = {
        {alert, 0x400, 0, 0},                   // resizable: kind 4 drops it
        {alert, 0x10000 | 0x400000, 0, 0},      // icon and menu: dropped too
        {alert, 0x40, 0, 4},                    // minimum size: creation only
        {doc, 0x400, 0, 4},                     // a document takes resizable, only at creation
        {doc, 0x1, 0, 4},
        {doc, 0x8 | 0x100, 0, 0},               // accepted and ignored
        {doc, 0x80000000u, 0x1 | 0x2 | 0x800, 0},
        {doc, 0x80000000u, 0x1000, 4},          // dialog look: creation only
        {doc, 0x80000000u | 0x10, 0x100, 7},    // maximised with a position
        {doc, 0x80000000u | 0x20, 0x100, 7},    // maximised with a size
    };
    // Every record carries the same values and the masks alone decide which count. In the row with
    // 0x10 and 0x100, x = 77 and maximised = 1 are both selected and conflict, giving 7; in the
    // 0x8 | 0x100 row they are present but unselected.
    for (const auto &c : cases) {
        ui_window_attrs attrs{};
        attrs.mask = c.mask;
        attrs.mask2 = c.mask2;
        attrs.maximised = 1;
        attrs.x = 77;
        attrs.width = 33;
        EXPECT_EQ(uiwns(context, c.window, &attrs), c.status) << std::hex << c.mask << " " << c.mask2;
    }
    // The refused requests changed nothing.
    ui_window_attrs got{};
    // Position, size and the maximised state are exactly what the two conflicting rows asked for,
    // so a request applied in part before its refusal would show here.
    got.mask = 0x80000000u | 0x10 | 0x20;
    got.mask2 = 0x100;
    ASSERT_EQ(uiwng(context, doc, &got), 0);
    // The creation gave no position, so the test can only say that x is not the refused 77; the
    // width is known to be the 120 asked for at creation.
    EXPECT_NE(got.x, 77);
    EXPECT_EQ(got.width, 120);
    EXPECT_EQ(got.maximised, 0u);
    uiwnzCloseWindow(context, alert);
    uiwnzCloseWindow(context, doc);
}

// A shown window that its user moved (the system window placed anew, as a display's window
// manager does) is read back where it now stands, not where it was put.
TEST_F(WindowAttributes, AMovedWindowIsReadBackWhereItStands)
{
    ui_window *doc = uiwnzCreatePopup(context, 3, "Moved", 120, 60);
    ASSERT_NE(doc, nullptr);
    ui_window_attrs put{};
    put.mask = 0x10;
    put.x = 20;
    put.y = 30;
    ASSERT_EQ(uiwns(context, doc, &put), 0);
    ASSERT_EQ(uiwnsh(context, doc), 0);
    int x = 0, y = 0, width = 0, height = 0;
    // The rectangle's own width and height go back into win_move, so the move changes the position
    // alone. Checking x against 20 first proves that the set call had reached the system window.
    win_get_rect(doc->system, &x, &y, &width, &height);
    EXPECT_EQ(x, 20);
    // Moving the system window directly bypasses uiwns, so a position remembered from the set call
    // would still read 20, 30 instead of 140, 150.
    win_move(doc->system, 140, 150, width, height);
    ui_window_attrs got{};
    got.mask = 0x10 | 0x20;
    ASSERT_EQ(uiwng(context, doc, &got), 0);
    EXPECT_EQ(got.x, 140);
    EXPECT_EQ(got.y, 150);
    EXPECT_EQ(got.width, 120);
    uiwnzCloseWindow(context, doc);
}

TEST_F(WindowAttributes, WhatIsSetIsReadBackAndEachBooleanInItsOwnField)
{
    ui_window *doc = uiwnzCreatePopup(context, 2, "Doc", 120, 60);
    ASSERT_NE(doc, nullptr);
    ui_window_attrs set{};
    set.mask = 0x200 | 0x10000 | 0x80000 | 0x20000 | 0x200000 | 0x80000000u;
    set.mask2 = 0x100;
    set.title = literal("Ledger");
    set.icon_title = literal("Ledger icon");
    set.icon_name = literal("no_such_icon");   // names no icon: the standard one, no error
    set.cursor_name = literal("crosshair");
    set.menu_bar = 1;
    set.flag_200 = 1;
    set.maximised = 1;   // hidden: stored for the next show
    // The resize left from creation is handled first and the flag then cleared by hand, so finding
    // it set after uiwns can only be the work of that call.
    drain();
    uiwnzContentView(doc)->flags &= ~uint32_t(VW_RESIZE_PENDING);
    ASSERT_EQ(uiwns(context, doc, &set), 0);
    EXPECT_NE(uiwnzContentView(doc)->flags & VW_RESIZE_PENDING, 0u) << "its parts hear of the new state";

    // Clearing the flag directly makes maximisable 0 while movable stays 1, so a read that put one
    // boolean in another's field would be caught.
    doc->flags &= ~uint32_t(WN_MAXIMISABLE);   // a window made without the maximise box
    ui_window_attrs got{};
    got.mask = 0x1 | 0x4 | 0x200 | 0x10000 | 0x80000 | 0x1000 | 0x4000 | 0x20000 | 0x40000 | 0x200000 |
               0x800000 | 0x80000000u;
    got.mask2 = 0x100 | 0x200 | 0x800 | 0x1000;
    ASSERT_EQ(uiwng(context, doc, &got), 0);
    EXPECT_EQ(got.kind, 2u);
    EXPECT_EQ(got.modality, 1u);
    EXPECT_EQ(text(got.title), "Ledger");
    EXPECT_EQ(text(got.icon_title), "Ledger icon");
    EXPECT_EQ(text(got.icon_name), "no_such_icon");
    EXPECT_EQ(text(got.cursor_name), "crosshair");
    EXPECT_EQ(got.movable, 1u);
    EXPECT_EQ(got.maximisable, 0u);
    EXPECT_EQ(got.menu_bar, 1u);
    EXPECT_EQ(got.flag_100, 1u);   // a document's default
    EXPECT_EQ(got.flag_200, 1u);
    EXPECT_EQ(got.vertical_bar_kind, 1u);
    EXPECT_EQ(got.maximised, 1u);
    EXPECT_EQ(got.minimised, 0u);
    EXPECT_EQ(got.further, 7);
    EXPECT_EQ(got.dialog_look, 0u);
    uiwnf(context, &got);   // under AddressSanitizer a string left over is a leak

    // The handle is returned through a structure the caller supplies, so system_handle has to
    // point at one before uiwng is called.
    ui_native_handle handle{1, nullptr};
    ui_window_attrs system{};
    system.mask = 0x80000000u;
    system.mask2 = 0x2000;
    system.system_handle = &handle;
    ASSERT_EQ(uiwng(context, doc, &system), 0);
    EXPECT_EQ(handle.handle, doc->system);
    uiwnzCloseWindow(context, doc);
}

TEST_F(WindowAttributes, PartsOfANullWindowAndMaskFilters)
{
    EXPECT_EQ(uiwngvt(context, nullptr), nullptr);   // multiple-document mode
    EXPECT_EQ(uiwngst(context, nullptr), nullptr);
    ui_window *doc = uiwnzCreatePopup(context, 2, "Doc", 120, 60);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(uiwngc(context, doc), uiwnzContentView(doc));
    EXPECT_EQ(uiwngv(context, doc), nullptr);
    EXPECT_EQ(uiwngcn(doc), context);
    // This is 0 while no destruction has been asked for; after uiwnd it turns 1.
    EXPECT_EQ(uiwnid(context, doc), 0);
    EXPECT_NE(uiwngp(context, doc), nullptr);
    EXPECT_GE(uiwnfc(context, doc, 0xFFFF, 0, 0), 0);
    uiwnzCloseWindow(context, doc);

    ui_window_attrs attrs{};
    // uiwnu strips in place the bits that set calls accept and ignore: 0x8 and 0x100 from the
    // first mask, 0x1, 0x2 and 0x800 from the second. Here 0x80010528 becomes 0x80010420 and 0x903
    // becomes 0x100. The result points into the record, so it is valid only as long as attrs is.
    attrs.mask = 0x80000000u | 0x8 | 0x100 | 0x400 | 0x10000 | 0x20;
    attrs.mask2 = 0x1 | 0x2 | 0x800 | 0x100;
    EXPECT_EQ(uiwnu(context, &attrs), &attrs.mask2);
    EXPECT_EQ(attrs.mask, 0x80000000u | 0x400 | 0x10000 | 0x20);
    EXPECT_EQ(attrs.mask2, 0x100u);
    // The two filters run on one record and add up. Kind 4 loses 0x400 and 0x10000, leaving
    // 0x80000020; the next call removes those last two bits as well, and with bit 31 gone the
    // second mask no longer counts.
    uiwnsu(context, 4, 1, &attrs);
    EXPECT_EQ(attrs.mask, 0x80000000u | 0x20);
    uiwnsu(context, 6, 2, &attrs);
    EXPECT_EQ(attrs.mask, 0u);
}

TEST_F(WindowAttributes, PartGeometryByKindAndReadingOrder)
{
    // Starting at -1 makes an output that was not written fail the comparison, since 0 is among
    // the expected values.
    int32_t a = -1, b = -1, c = -1, width = -1, e = -1;
    uiwnqv(context, &a, &b, &c, &width, &e);
    EXPECT_EQ((std::vector<int32_t>{a, b, c, e}), (std::vector<int32_t>{0, 0, 1, 0}));
    EXPECT_EQ(width, win_system_metric(WIN_METRIC_VSCROLL_WIDTH));
    // Outputs passed as null are skipped. For a horizontal bar the thickness is its height, which
    // lands in the same variable.
    uiwnqh(context, nullptr, nullptr, nullptr, &width, nullptr);
    EXPECT_EQ(width, win_system_metric(WIN_METRIC_HSCROLL_HEIGHT));

    const int16_t v = int16_t(win_system_metric(WIN_METRIC_VSCROLL_WIDTH));
    const int16_t h = int16_t(win_system_metric(WIN_METRIC_HSCROLL_HEIGHT));
    ui_window *doc = uiwnzCreatePopup(context, 2, "Doc", 120, 60);
    ASSERT_NE(doc, nullptr);
    // Order 2 mirrors a part. Kind 4 has insets 30 and v in order 1 and v and 30 in order 2, while
    // its thickness stays 30; kind 3 swaps a and b instead.
    const struct {
        int32_t kind, order;
        int16_t thickness;
        uint32_t a, b, c;
        int16_t start, end;
    } cases[] = {
        {2, 1, h, 1, 6, 1, 0, 0},   {3, 1, v, 1, 0, 1, 0, 0},   {3, 2, v, 0, 1, 1, 0, 0},
        {4, 1, 30, 0, 1, 1, 30, v}, {4, 2, 30, 0, 1, 1, v, 30}, {5, 1, 30, 0, 1, 0, 0, h},
        {5, 2, 30, 1, 0, 0, 0, h},  {6, 1, 20, 2, 0, 1, 30, v}, {6, 2, 20, 2, 0, 1, v, 30},
    };
    for (const auto &k : cases) {
        // The order is written straight into the window's top view, so one window serves all rows
        // and no right-to-left support is needed.
        doc->top->reading_order = k.order;
        ui_part_geometry g{};
        g.mask = 0x3F;
        ASSERT_EQ(uiwnqcg(context, doc, k.kind, &g), 0) << k.kind;
        EXPECT_EQ(g.thickness, k.thickness) << k.kind << "/" << k.order;
        EXPECT_EQ((std::vector<uint32_t>{g.a, g.b, g.c}), (std::vector<uint32_t>{k.a, k.b, k.c})) << k.kind << "/" << k.order;
        EXPECT_EQ(g.start_inset, k.start) << k.kind << "/" << k.order;
        EXPECT_EQ(g.end_inset, k.end) << k.kind << "/" << k.order;
    }
    ui_part_geometry g{};
    // Kinds 1 and 7 lie just outside the table's 2 to 6 and are refused with different codes.
    EXPECT_EQ(uiwnqcg(context, doc, 1, &g), 17);
    EXPECT_EQ(uiwnqcg(context, doc, 7, &g), 8);
    uiwnzCloseWindow(context, doc);
}

}  // namespace

namespace {

TEST_F(WindowAttributes, DestructionIsAskedOnceAndDoneByTheDestroyEvent)
{
    // The root window cannot be destroyed this way.
    EXPECT_EQ(uiwnd(context, root), 9);
    ui_window *doc = uiwnzCreatePopup(context, 2, "Doc", 120, 60);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(uiwnsh(context, doc), 0);
    drain();
    ASSERT_EQ(uiwnd(context, doc), 0);
    // uiwnd marks and hides the window at once but leaves it in place until its event is handled,
    // so a second request in between is refused with 9.
    EXPECT_EQ(uiwnid(context, doc), 1);
    EXPECT_EQ(uiwnd(context, doc), 9);
    EXPECT_EQ(doc->flags & WN_SHOWN, 0u);
    drain();
    // The loop compares addresses and reads nothing through doc, whose window is gone after the
    // drain.
    for (ui_window *w = gui::application(context)->windows; w; w = w->next)
        EXPECT_NE(w, doc);
}

}  // namespace

namespace {

// A record copy takes what the masks select and nothing else; mask 2 only counts when bit 31
// of mask 1 says so, and stops at 0x800.
TEST_F(WindowAttributes, ACopyTakesWhatTheMasksSelect)
{
    ui_window_attrs from{};
    from.mask = 0x20 | 0x1000 | 0x80000000u;
    from.width = 120;
    from.height = 80;
    from.x = 33;   // not selected
    from.movable = 1;
    // Of these four bits 0x1000 and 0x2000 lie above 0x800, so 0x3500 arrives as 0x500 and
    // dialog_look stays 0 in the copy.
    from.mask2 = 0x100 | 0x400 | 0x1000 | 0x2000;
    from.maximised = 1;
    from.reading_order = 2;
    from.dialog_look = 1;
    ui_window_attrs to{};
    // 7 is neither the source's 33 nor zero, so it shows that an unselected field is left alone,
    // not copied or cleared.
    to.x = 7;
    gui::uiwnzCopyAttrSet(&to, &from);
    EXPECT_EQ(to.mask, from.mask);
    EXPECT_EQ(to.mask2, 0x100u | 0x400u);
    EXPECT_EQ(to.width, 120);
    EXPECT_EQ(to.height, 80);
    EXPECT_EQ(to.x, 7);
    EXPECT_EQ(to.movable, 1u);
    EXPECT_EQ(to.maximised, 1u);
    EXPECT_EQ(to.reading_order, 2u);
    EXPECT_EQ(to.dialog_look, 0u);
    // The source's second mask keeps its bits; with bit 31 gone they must not reach the copy.
    from.mask &= ~0x80000000u;
    ui_window_attrs without{};
    gui::uiwnzCopyAttrSet(&without, &from);
    EXPECT_EQ(without.mask2, 0u);
    EXPECT_EQ(without.maximised, 0u);

    // A creation reads mask 2 only when mask 1 says it is there, and keeps the dialog look.
    ui_window_attrs request{};
    request.mask = 0x1;
    request.kind = 3;
    request.mask2 = 0x1000;
    request.dialog_look = 1;
    ui_window *plain = uiwnc(context, &request);
    ASSERT_NE(plain, nullptr);
    // The same request is used twice with bit 31 as the only difference, so the looks can differ
    // for no other reason.
    request.mask |= 0x80000000u;
    ui_window *looked = uiwnc(context, &request);
    ASSERT_NE(looked, nullptr);
    ui_window_attrs got{};
    got.mask = 0x80000000u;
    got.mask2 = 0x1000;
    ASSERT_EQ(uiwng(context, looked, &got), 0);
    EXPECT_EQ(got.dialog_look, 1u);
    ASSERT_EQ(uiwng(context, plain, &got), 0);
    // The plain window takes the application's default look, which depends on the fixture's 3-D
    // setting.
    EXPECT_EQ(got.dialog_look, gui::application(context)->state & gui::AP_3D ? 1u : 0u);
    uiwnzCloseWindow(context, plain);
    uiwnzCloseWindow(context, looked);
}

}  // namespace
