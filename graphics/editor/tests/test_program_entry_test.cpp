// The test program's companions, headless: the sample move-and-rotate handler, the core
// library's fatal-error handler jumping back to its target, the module browse record with its
// copied texts, and the document's providers made once each.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>

#include "core_context.h"
#include "kolvane.h"
#include "object_fixture.h"
#include "vgi_module_browse.h"
#include "vgi_test_program.h"

namespace {

class TestProgramEntry : public ObjectModel {};

vg_string text(const char *t) { return vg_string{const_cast<char *>(t), -1, 0}; }

// Mode 3 moves the object by the distance on both axes, turns it by 45 degrees about the top
// left corner it has then, and reports a rectangle covering it before and after; any other mode
// reports the empty rectangle and leaves the object alone.
TEST_F(TestProgramEntry, TheSampleHandlerMovesAndTurnsInModeThreeOnly) {
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = VG_CLASS_RECTANGLE;
    r.mask = 1;
    r.box = {8192, 8192, 8192, 4096};
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    vg_boxes(&ctx, o, 3);
    const vg_rect before = o->geometric;

    vg_rect out{1, 2, 3, 4};
    EXPECT_EQ(vg1mdh(&ctx, 0, o, 1000, 2, &out), 0);
    EXPECT_EQ(out.x, 0x8000);
    EXPECT_EQ(out.y, 0x8000);
    EXPECT_EQ(out.width, 0);
    EXPECT_EQ(out.height, 0);
    EXPECT_EQ(o->geometric.x, before.x);

    EXPECT_EQ(vg1mdh(&ctx, 0, o, 1000, 3, &out), 0);
    const vg_rect after = o->geometric;
    EXPECT_NE(after.width, before.width) << "turned by 45 degrees, the box widens";
    for (const vg_rect &inside : {before, after}) {
        EXPECT_LE(out.x, inside.x);
        EXPECT_LE(out.y, inside.y);
        EXPECT_GE(out.x + out.width, inside.x + inside.width);
        EXPECT_GE(out.y + out.height, inside.y + inside.height);
    }
    vg_destroy(&ctx, o);
}

// A fatal error of the core library returns to the jump target of the handler's record with
// its number; without a target the handler returns and the caller gets the number back.
TEST_F(TestProgramEntry, TheFatalErrorHandlerJumpsBackToItsTarget) {
    std::jmp_buf target;
    vg1m_handler_record record{};
    core_context core{};
    core_context_init(&core, nullptr, vg1mdt, &record);
    EXPECT_EQ(core_fatal(&core, 77), 77);
    record.target = &target;
    volatile int reached = 0;
    const int landed = setjmp(target);
    if (landed == 0) {
        core_fatal(&core, 55);
        reached = 1;
    }
    EXPECT_EQ(landed, 55);
    EXPECT_EQ(reached, 0) << "control came back through the jump";
}

// The record copies what it is given and hands out fresh copies; a name set again replaces the
// last; the listed-name check is byte for byte over the whole length.
TEST_F(TestProgramEntry, AModuleBrowseRecordKeepsItsOwnCopies) {
    graphics_context *g = vgu_graphics_context(&ctx);
    EXPECT_EQ(vgidbc(toolkit, nullptr, nullptr), nullptr) << "no record without a context";
    EXPECT_EQ(vgil_test_module_browse(toolkit, nullptr), nullptr) << "the test program keeps none";

    char type[] = "vg ";
    vgi_module_browse_attrs a{};
    a.mask = VGI_MB_MODE | VGI_MB_KIND | VGI_MB_TYPE | VGI_MB_NAME | VGI_MB_QUALIFY;
    a.mode = 4;
    a.kind = 0;
    a.type = vg_string{type, 3, 0};
    a.name = text("plan");
    a.qualify = 1;
    vgi_module_browse *r = vgidbc(toolkit, g, &a);
    ASSERT_NE(r, nullptr);
    type[0] = 'x';
    ASSERT_NE(r->type.text, nullptr);
    EXPECT_EQ(std::string(r->type.text, 3), "vg ") << "a copy, not the caller's text";
    EXPECT_EQ(r->mode, 4);

    vgi_module_browse_attrs name{};
    name.mask = VGI_MB_NAME;
    name.name = text("scott.plan");
    EXPECT_EQ(vgidbst(toolkit, g, r, &name), 0u);

    vgi_module_browse_attrs got{};
    got.mask = VGI_MB_NAME | VGI_MB_QUALIFY | VGI_MB_KIND;
    EXPECT_EQ(vgidbg(toolkit, g, r, &got), 0u);
    EXPECT_EQ(got.qualify, 1);
    ASSERT_NE(got.name.text, nullptr);
    EXPECT_NE(got.name.text, r->name.text);
    EXPECT_EQ(std::string(got.name.text, size_t(vgusln(g, &got.name))), "scott.plan");
    vgidbf(toolkit, g, &got);
    EXPECT_EQ(got.name.text, nullptr);

    const vg_string listed[] = {text("scott.plans"), text("scott.plan"), text("Scott.plan")};
    EXPECT_EQ(vgidbv(toolkit, g, listed, 3, &r->name), 1);
    EXPECT_EQ(vgidbv(toolkit, g, listed, 1, &r->name), 0) << "a longer entry is no match";
    const vg_string shorter = text("scott.pla");
    EXPECT_EQ(vgidbv(toolkit, g, listed, 3, &shorter), 0);
    vgidbd(toolkit, g, r);
}

// The document's providers: the file dialog and the printer are made on the first request
// and the same one is given at every later one.
TEST_F(TestProgramEntry, TheFileDialogAndPrinterAreMadeOnce) {
    ui_ws_attrs ws{};
    ASSERT_EQ(uiwsst(toolkit, &ws), 0);
    ui_file_dialog *dialog = nullptr;
    ui_file_dialog *first = vgil_test_file_dialog(toolkit, &dialog);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(vgil_test_file_dialog(toolkit, &dialog), first);
    ui_surface *printer = nullptr;
    ui_surface *made = vgil_test_printer(toolkit, &printer);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(vgil_test_printer(toolkit, &printer), made);
    uifdd(toolkit, first);
    uiprd(toolkit, made);
    uiwssh(toolkit);
}

// The host's hook ends the loop on the window system's end (2), the application's close
// request (5) and the window's close (8199), and lets every other event pass.
TEST_F(TestProgramEntry, TheViewHookClosesOnlyOnTheEndingEvents) {
    ui_ws_attrs ws{};
    ASSERT_EQ(uiwsst(toolkit, &ws), 0);
    const struct {
        uint32_t code;
        int32_t taken;
    } cases[] = {{2, 1}, {5, 1}, {8199, 1}, {1, 0}, {8200, 0}, {4125, 0}};
    for (const auto &c : cases) {
        ui_event event{};
        event.word[0] = c.code;
        EXPECT_EQ(vgil_test_view_hook(toolkit, &event, nullptr), c.taken) << c.code;
    }
    uiwssh(toolkit);
}

// The sample window callback: 8194 calls the record's callback with its data and the record;
// a button press destroys the window and forgets it.
TEST_F(TestProgramEntry, TheSampleWindowCallbackCallsBackAndDestroysItsWindow) {
    ui_ws_attrs ws{};
    ASSERT_EQ(uiwsst(toolkit, &ws), 0);
    struct heard {
        int calls = 0;
        void *data = nullptr;
        vg1m_window_record *record = nullptr;
    } h;
    vg1m_window_record record{};
    record.callback = [](ut_context *, void *data, vg1m_window_record *r) {
        auto *hh = static_cast<heard *>(data);
        ++hh->calls;
        hh->record = r;
        return 0;
    };
    record.data = &h;
    ui_event destroy{};
    destroy.word[0] = 8194;
    EXPECT_EQ(vgibcr(toolkit, &destroy, &record), 0);
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.record, &record);

    ui_window_attrs wa{};
    wa.mask = 0x20;
    wa.width = wa.height = 100;
    record.window = uiwnc(toolkit, &wa);
    ASSERT_NE(record.window, nullptr);
    ui_event pressed{};
    pressed.word[0] = 4198;
    EXPECT_EQ(vgibcr(toolkit, &pressed, &record), 1);
    EXPECT_EQ(record.window, nullptr);
    while (uiezDispatchFirst(toolkit, UIEQ_DESTROY)) {
    }
    uiwssh(toolkit);
}

} // namespace
