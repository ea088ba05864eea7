// Window creation through uiwnc: the defaults of a kind on the work area, a dialog centred
// with what its frame and caption add, and a creation refused by the allocator at each of
// its allocations in turn leaving neither a window nor a leak behind.
#include <vector>

#include "gui_internal.h"
#include "memory_layout.h"
#include "toolkit_fixture.h"
#include "win_menu.h"

namespace {

class WindowCreation : public Toolkit {
protected:
    int window_count()
    {
        int n = 0;
        for (ui_window *w = gui::application(context)->windows; w; w = w->next)
            ++n;
        return n;
    }
    void budget(int64_t value)
    {
        static_cast<quistal::mm::Manager *>(context->slot[UT_SLOT_MEMORY])->budget = value;
    }
};

TEST_F(WindowCreation, KindsTakeTheirDefaultsOnTheWorkArea)
{
    int left, top, right, bottom;
    win_work_area(&left, &top, &right, &bottom);
    const int w = right - left, h = bottom - top;
    const int frame = win_system_metric(WIN_METRIC_FRAME), caption = win_system_metric(WIN_METRIC_CAPTION);
    struct {
        uint32_t mask, kind;
        int16_t width, height;
        int16_t want_width, want_height, want_x, want_y;
        uint32_t modality;
    } cases[] = {
        // No mask: a document half the work area, at the system's place.
        {0, 0, 0, 0, int16_t(w / 2), int16_t(h / 2), 0, 0, 1},
        // A dialog given its content size and no position: centred, frame and caption counted.
        {0x1 | 0x20, 4, 300, 200, 300, 200, int16_t((w - (2 * frame + 300)) / 2),
         int16_t((h - (2 * frame + 200 + caption)) / 2), 2},
        // Without a size: a third of the work area, centred by it.
        {0x1, 5, 0, 0, int16_t(w / 3), int16_t(h / 3), int16_t(w / 2 - w / 6), int16_t(h / 2 - h / 6), 1},
        {0x1, 7, 0, 0, int16_t(2 * (w / 3)), int16_t(h / 3), int16_t(w / 2 - (2 * (w / 3)) / 2), int16_t(h / 2 - h / 6), 1},
        {0x1, 3, 0, 0, int16_t(2 * (w / 3)), int16_t(h / 3), int16_t(w / 2 - (2 * (w / 3)) / 2), int16_t(h / 2 - h / 6), 2},
        {0x1, 6, 0, 0, int16_t(w / 3), int16_t(h / 3), int16_t(w / 2 - w / 6), int16_t(h / 2 - h / 6), 1},
    };
    for (const auto &c : cases) {
        ui_window_attrs attrs{};
        attrs.mask = c.mask;
        attrs.kind = c.kind;
        attrs.width = c.width;
        attrs.height = c.height;
        ui_window *window = uiwnc(context, c.mask ? &attrs : nullptr);
        ASSERT_NE(window, nullptr) << c.kind;
        ui_window_attrs got{};
        got.mask = 0x1 | 0x4 | 0x10 | 0x20;
        ASSERT_EQ(uiwng(context, window, &got), 0);
        EXPECT_EQ(got.kind, c.kind ? c.kind : 2u);
        EXPECT_EQ(got.modality, c.modality) << c.kind;
        EXPECT_EQ(got.width, c.want_width) << c.kind;
        EXPECT_EQ(got.height, c.want_height) << c.kind;
        EXPECT_EQ(got.x, c.want_x) << c.kind;
        EXPECT_EQ(got.y, c.want_y) << c.kind;
        EXPECT_EQ(window->flags & WN_SHOWN, 0u);
        EXPECT_EQ(uiwnzContentView(window)->width, c.want_width);
        uiwnzCloseWindow(context, window);
    }
    ui_window_attrs root{};
    root.mask = 0x1;
    root.kind = 1;
    EXPECT_EQ(uiwnc(context, &root), nullptr);   // the window system's own
}

TEST_F(WindowCreation, CreationOnlyAttributesAreTakenAndConflictsRefused)
{
    ui_window_attrs attrs{};
    attrs.mask = 0x1 | 0x40 | 0x400 | 0x1000 | 0x4000 | 0x40000000u | 0x80000000u;
    attrs.kind = 2;
    attrs.min_width = 40;
    attrs.min_height = 30;
    attrs.resizable = 0;
    attrs.movable = 0;
    attrs.maximisable = 1;
    attrs.name = ui_string{const_cast<char *>("ledger"), -1, 0};
    attrs.mask2 = 0x1000;
    attrs.dialog_look = 1;
    ui_window *window = uiwnc(context, &attrs);
    ASSERT_NE(window, nullptr);
    ui_window_attrs got{};
    got.mask = 0x40 | 0x400 | 0x1000 | 0x4000 | 0x40000000u | 0x80000000u;
    got.mask2 = 0x1000;
    ASSERT_EQ(uiwng(context, window, &got), 0);
    EXPECT_EQ(got.min_width, 40);
    EXPECT_EQ(got.min_height, 30);
    EXPECT_EQ((std::vector<uint32_t>{got.resizable, got.movable, got.maximisable, got.dialog_look}),
              (std::vector<uint32_t>{0, 0, 1, 1}));
    EXPECT_EQ(std::string(got.name.text, size_t(got.name.length)), "ledger");
    uiwnf(context, &got);
    uiwnzCloseWindow(context, window);

    int before = window_count();
    ui_view_attrs sized{};
    sized.mask = 0x10;
    ui_window_attrs twice{};
    twice.mask = 0x20 | 0x2000000;
    twice.content.attrs = &sized;
    EXPECT_EQ(uiwnc(context, &twice), nullptr);   // the content size given twice
    ui_window_attrs placed{};
    placed.mask = 0x10 | 0x80000000u;
    placed.mask2 = 0x100;
    placed.maximised = 1;
    EXPECT_EQ(uiwnc(context, &placed), nullptr);
    EXPECT_EQ(window_count(), before);
}

TEST_F(WindowCreation, ARefusedAllocationAtAnyStepLeavesNothingBehind)
{
    int before = window_count();
    ui_window_attrs attrs{};
    attrs.mask = 0x1 | 0x20 | 0x200 | 0x10000 | 0x80000;
    attrs.kind = 3;
    attrs.width = 120;
    attrs.height = 80;
    attrs.title = ui_string{const_cast<char *>("Refused"), -1, 0};
    attrs.icon_title = ui_string{const_cast<char *>("icon"), -1, 0};
    attrs.icon_name = ui_string{const_cast<char *>("application"), -1, 0};
    attrs.cursor_name = ui_string{const_cast<char *>("arrow"), -1, 0};
    bool made = false;
    int refused = 0;
    for (int64_t allowed = 0; allowed < 64 && !made; ++allowed) {
        budget(allowed);
        ui_window *window = uiwnc(context, &attrs);
        budget(-1);
        drain();
        if (window) {
            made = true;
            uiwnzCloseWindow(context, window);
        } else {
            ++refused;
        }
        EXPECT_EQ(window_count(), before) << allowed;   // under AddressSanitizer: no leak either
    }
    EXPECT_TRUE(made);
    EXPECT_GT(refused, 3);   // the record, its strings and its views each refused in turn
}

}  // namespace

namespace {

std::vector<uint32_t> g_window_codes;

int record_code(ut_context *, ui_event *event, void *)
{
    g_window_codes.push_back(uint32_t(event->word[0]));
    return 0;
}

// A new window's parts lay themselves out once it is whole: each has its resize queued, once.
// The system window's frame styles and its system menu follow what the window lets its user
// do: no size or move command on a window that can be neither, and no separator left at the
// top or doubled where the commands between two were taken out.
TEST_F(WindowCreation, StylesAndSystemMenuFollowTheFlags)
{
    constexpr uint32_t kSep = 0;
    struct {
        uint32_t kind, resizable, closable, movable, minimisable, maximisable;
        std::vector<uint32_t> menu;
        bool thick, system_menu;
    } cases[] = {
        {3, 0, 1, 0, 0, 0, {WIN_SC_CLOSE}, false, true},
        {3, 1, 1, 1, 1, 1,
         {WIN_SC_RESTORE, WIN_SC_MOVE, WIN_SC_SIZE, WIN_SC_MINIMIZE, WIN_SC_MAXIMIZE, kSep, WIN_SC_CLOSE}, true, true},
        // Documents of the frame also step to the next one.
        {2, 0, 1, 0, 0, 0, {WIN_SC_CLOSE, kSep, WIN_SC_NEXTWINDOW}, false, true},
        {2, 0, 0, 1, 0, 0, {WIN_SC_MOVE, kSep, WIN_SC_NEXTWINDOW}, false, true},
        {7, 1, 0, 0, 0, 0, {WIN_SC_SIZE, kSep}, true, false},
    };
    for (const auto &c : cases) {
        ui_window_attrs attrs{};
        attrs.mask = 0x1 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000;
        attrs.kind = c.kind;
        attrs.resizable = c.resizable;
        attrs.closable = c.closable;
        attrs.movable = c.movable;
        attrs.minimisable = c.minimisable;
        attrs.maximisable = c.maximisable;
        ui_window *window = uiwnc(context, &attrs);
        ASSERT_NE(window, nullptr) << c.kind;
        std::vector<uint32_t> menu;
        win_menu *system_menu = win_get_system_menu(window->system);
        for (int i = 0; i < win_menu_count(system_menu); ++i) {
            uint32_t flags = 0, id = 0;
            win_menu_entry(system_menu, i, &flags, &id, nullptr, nullptr);
            menu.push_back((flags & WIN_MF_SEPARATOR) ? kSep : id);
        }
        EXPECT_EQ(menu, c.menu) << c.kind << " resizable " << c.resizable << " movable " << c.movable;
        const uint32_t style = win_get_style(window->system);
        EXPECT_EQ((style & WIN_STYLE_THICKFRAME) != 0, c.thick) << c.kind;
        EXPECT_EQ((style & WIN_STYLE_SYSMENU) != 0, c.system_menu) << c.kind;
        EXPECT_EQ((style & WIN_STYLE_CHILD) != 0, c.kind == 2) << c.kind;
        EXPECT_EQ((style & uint32_t(WIN_STYLE_POPUP)) != 0, c.kind != 2) << c.kind;
        // Modal dialogs carry the modal frame.
        EXPECT_EQ((win_get_ex_style(window->system) & WIN_EXSTYLE_DLGMODALFRAME) != 0, c.kind == 3) << c.kind;
        uiwnzCloseWindow(context, window);
    }
}

TEST_F(WindowCreation, EveryPartOfANewWindowHasItsResizeQueued)
{
    ui_window *window = uiwnc(context, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->content, nullptr);
    EXPECT_TRUE(window->content->flags & VW_RESIZE_PENDING);
    drain();
    EXPECT_FALSE(window->content->flags & VW_RESIZE_PENDING);
    EXPECT_EQ(uiwnd(context, window), 0);
    drain();
}

// With the allocator refusing and the queue's nodes all taken, other events are dropped but
// a close request and an activation still reach their window, and closing the root still
// asks the application to quit.
TEST_F(WindowCreation, CloseActivationAndQuitArriveWhenMemoryIsShort)
{
    g_window_codes.clear();
    ui_window *doc = uiwnzCreatePopup(context, 3, "Doc", 120, 60);
    ASSERT_NE(doc, nullptr);
    uiwnzSetCallback(doc, record_code, nullptr);
    drain();
    budget(0);
    ui_event filler{};
    filler.word[0] = UIEV_WIN_SHOWN;
    filler.word[1] = reinterpret_cast<uintptr_t>(doc);
    for (int i = 0; i < 10000 && uiezEnqueueDerived(context, &filler) == 0; ++i) {
    }
    EXPECT_EQ(uiezEnqueueDerived(context, &filler), 12) << "the queue is full";
    win_send(doc->system, WIN_CLOSE, 0, 0);
    uiwnzActivate(context, doc, 1);   // its views' activation events may be dropped
    ws_events.clear();
    win_post(root->system, WIN_CLOSE, 0, 0);
    int quit = 0;
    uiwsrnb(context, &quit);
    budget(-1);
    drain();
    auto saw = [](uint32_t code) {
        for (uint32_t c : g_window_codes)
            if (c == code)
                return true;
        return false;
    };
    EXPECT_TRUE(saw(UIEV_WIN_CLOSED));
    EXPECT_TRUE(saw(UIEV_WIN_ACTIVATED));
    EXPECT_TRUE(ws_saw(UIEV_WS_QUIT));
    uiwnzCloseWindow(context, doc);
}

// An application of the 3-D look gives its windows the dialog look unless the creation asks
// otherwise: dialogs without minimise or maximise box get the modal dialog frame.
class ThreeDWindowCreation : public WindowCreation {
protected:
    void SetUp() override
    {
        three_d = true;
        WindowCreation::SetUp();
    }
};

struct look_case {
    uint32_t kind;
    bool ask, asked_look;   // M2 0x1000 given, and its value
    uint32_t want_look;
    bool want_modal_frame;   // the dialog frame style (a modal kind has the extended one anyway)
};

void expect_looks(ut_context *context, const look_case *cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const look_case &c = cases[i];
        ui_window_attrs attrs{};
        attrs.mask = 0x1 | (c.ask ? 0x80000000u : 0);
        attrs.kind = c.kind;
        attrs.mask2 = c.ask ? 0x1000 : 0;
        attrs.dialog_look = c.asked_look ? 1 : 0;
        ui_window *window = uiwnc(context, &attrs);
        ASSERT_NE(window, nullptr) << i;
        ui_window_attrs got{};
        got.mask = 0x80000000u;
        got.mask2 = 0x1000;
        ASSERT_EQ(uiwng(context, window, &got), 0);
        EXPECT_EQ(got.dialog_look, c.want_look) << i;
        auto *system = static_cast<win_window *>(ui0mgwh(context, window));
        EXPECT_EQ((win_get_style(system) & WIN_STYLE_MODALFRAME) != 0, c.want_modal_frame) << i;
        uiwnzCloseWindow(context, window);
    }
}

TEST_F(ThreeDWindowCreation, WindowsTakeTheDialogLookUnlessAskedOtherwise)
{
    const look_case cases[] = {
        {4, false, false, 1, true},
        {7, false, false, 1, true},
        {2, false, false, 1, false},   // a document keeps its frame
        {4, true, false, 0, false},    // the creation's own choice holds
    };
    expect_looks(context, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(WindowCreation, WithoutTheThreeDLookDialogsHaveThePlainLook)
{
    const look_case cases[] = {
        {4, false, false, 0, false},
        {4, true, true, 1, true},
    };
    expect_looks(context, cases, sizeof cases / sizeof cases[0]);
}

// A reading order asked for at creation reaches the system window and the parts; without
// right-to-left support it is not taken.
TEST_F(WindowCreation, TheReadingOrderAskedAtCreationReachesTheSystemWindow)
{
    ui_application *app = gui::application(context);
    const uint32_t rtl_marks = WIN_EXSTYLE_RTLREADING | WIN_EXSTYLE_RIGHT;
    for (bool bidirectional : {true, false}) {
        app->rtl_flags = bidirectional ? app->rtl_flags | 0x1 : app->rtl_flags & ~0x1u;
        ui_window_attrs attrs{};
        attrs.mask = 0x1 | 0x80000000u;
        attrs.kind = 4;
        attrs.mask2 = 0x400;
        attrs.reading_order = 2;
        ui_window *window = uiwnc(context, &attrs);
        ASSERT_NE(window, nullptr);
        auto *system = static_cast<win_window *>(ui0mgwh(context, window));
        EXPECT_EQ(win_get_ex_style(system) & rtl_marks, bidirectional ? rtl_marks : 0u) << bidirectional;
        ui_window_attrs got{};
        got.mask = 0x80000000u;
        got.mask2 = 0x400;
        ASSERT_EQ(uiwng(context, window, &got), 0);
        EXPECT_EQ(got.reading_order, bidirectional ? 2u : 1u);
        EXPECT_EQ(uiwnzContentView(window)->reading_order, bidirectional ? 2 : 1) << "the content reads as its window";
        uiwnzCloseWindow(context, window);
    }
}

}  // namespace
