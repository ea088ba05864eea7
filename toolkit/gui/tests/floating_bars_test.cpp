// Floating bar windows headless: the cloned class that two floating parents share, the
// properties the floating procedure keeps and gives up, the marked parent of a bar view, the
// root's default bar lengths, and the application's activation.
#include <cstring>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "memory_layout.h"
#include "toolkit_fixture.h"

namespace {

// What the base class's procedure saw of the floating procedure's properties as it went.
std::vector<std::string> g_destroyed_with;
// Procedure of the class "test base", so a cloned class must name it as the procedure it replaced.
// When WIN_DESTROY gets this far, the floating procedure should already have taken its three
// properties off the window. Any that still answers is recorded by name, and an empty list after
// win_destroy is the passing result.
intptr_t base_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_DESTROY)
        for (const char *name : {"dmkl", "Context", "PBTOrgWndProc"})
            if (win_get_prop(window, name))
                g_destroyed_with.push_back(name);
    if (message == WIN_PAINT)
        win_validate(window);
    return win_default_proc(window, message, wparam, lparam);
}

class FloatingBars : public Toolkit {
protected:
    // Writes the memory manager's budget straight into the context's slot. The clone test sets 0
    // to make the next clone fail for want of memory and then -1 to lift the limit, which has to
    // happen before it creates windows.
    void budget(int64_t value)
    {
        static_cast<quistal::mm::Manager *>(context->slot[UT_SLOT_MEMORY])->budget = value;
    }
};

TEST_F(FloatingBars, ParentsOfOneBaseAndSuffixShareOneClonedClass)
{
    ui_application *app = gui::application(context);
    win_register_class("test base", base_proc);
    // The cloned name is "root_", the base and the suffix, so "test base" with "Bar" gives
    // "root_test baseBar", and a null suffix adds nothing. The first two rows are alike on
    // purpose: the second request meets a class that already exists and must still succeed.
    struct clone_case {
        const char *base, *suffix;
        int status;
        const char *name;
    } cases[] = {{"test base", "Bar", 0, "root_test baseBar"},
                 {"test base", "Bar", 0, "root_test baseBar"},
                 {"test base", nullptr, 0, "root_test base"},
                 {"no such class", "Bar", 2, nullptr}};
    for (const clone_case &c : cases) {
        SCOPED_TRACE(c.base);
        ui_system_proc previous = nullptr;
        char *name = nullptr;
        EXPECT_EQ(uiwnzCloneClass(context, c.base, c.suffix, &previous, &name), c.status);
        // Rows that expect success check the name and release it, because the returned string
        // belongs to the caller.
        if (c.name) {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
            EXPECT_EQ(previous, base_proc);
            gui::release(context, name);
        }
    }
    // "Other" has not been cloned yet, so this call has a new class to make and reports 12 with no
    // budget. It also passes null for the previous procedure, which is optional.
    budget(0);
    char *refused = nullptr;
    EXPECT_EQ(uiwnzCloneClass(context, "test base", "Other", nullptr, &refused), 12);
    budget(-1);

    // The first parent asks for WIN_STYLE_CHILD and the second for no style. The check below shows
    // the child style dropped and a border put in its place.
    win_window *first = uiwnzCreateFloatingParent(app, nullptr, "Bar", "test base", WIN_STYLE_CHILD, 10, 10, 100, 30,
                                                  nullptr, nullptr);
    win_window *second = uiwnzCreateFloatingParent(app, nullptr, "Bar", "test base", 0, 10, 60, 100, 30, nullptr,
                                                   nullptr);
    ASSERT_TRUE(first && second);
    // Both windows have the cloned class, so the search by class name may return either of them.
    win_window *found = win_find_window("root_test baseBar");
    EXPECT_TRUE(found == first || found == second);
    EXPECT_EQ(win_get_style(first) & (WIN_STYLE_CHILD | WIN_STYLE_BORDER), uint32_t(WIN_STYLE_BORDER));
    EXPECT_EQ(win_get_prop(first, "Context"), context);
    EXPECT_EQ(reinterpret_cast<ui_system_proc>(win_get_prop(first, "PBTOrgWndProc")), base_proc);
    // The strip is frame: a press there is the caption's, and below it the client's.
    int x, y, width, height;
    win_get_rect(second, &x, &y, &width, &height);
    // The strip is half a caption high. The three heights tried are its first row, its last row
    // and the row just below, which pins both edges of the hit test.
    const int strip = win_system_metric(WIN_METRIC_CAPTION) / 2;
    for (auto [at, hit] : {std::pair{y, WIN_HTCAPTION}, std::pair{y + strip - 1, WIN_HTCAPTION},
                           std::pair{y + strip, WIN_HTCLIENT}})
        EXPECT_EQ(win_send(second, WIN_NCHITTEST, 0, intptr_t(uint32_t(at) << 16 | uint32_t(x + 5))), hit) << at;
    // The list is global, so it is emptied before the two windows go.
    g_destroyed_with.clear();
    win_destroy(first);
    win_destroy(second);
    // The streamed front() is evaluated when the check fails, and the list then holds at least one
    // name.
    EXPECT_TRUE(g_destroyed_with.empty()) << g_destroyed_with.front();
    // A base that is not registered makes no window.
    EXPECT_EQ(uiwnzCreateFloatingParent(app, nullptr, "Bar", "no such class", 0, 0, 0, 10, 10, nullptr, nullptr),
              nullptr);
}

TEST_F(FloatingBars, AMarkedParentHoldsItsBarAndSizesItToItsClient)
{
    ui_application *app = gui::application(context);
    ui_view *bar = gui::uivwzNew(context, root, root->top, nullptr, uidnvc());
    ASSERT_NE(bar, nullptr);
    bar->role = 9;
    win_window *floating = uiwnzCreateMarkedWindow(app, bar, root->system);
    ASSERT_NE(floating, nullptr);
    // The property holds the plain number 1 in a pointer-sized slot, hence the cast back to an
    // integer.
    EXPECT_EQ(reinterpret_cast<intptr_t>(win_get_prop(floating, "dmkl")), 1);
    EXPECT_EQ(bar->flags & (VW_FLOATING | VW_MARKED_PARENT), VW_FLOATING | VW_MARKED_PARENT);
    win_register_class("test base", base_proc);
    // Created with no size, so the 300 by 24 found later can come only from placing the bar.
    win_window *control = win_create("test base", "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE, 0, 0, 0, 0, floating);
    ASSERT_NE(control, nullptr);
    bar->system = control;   // as a control's creation makes it
    ui_system_proc slot = nullptr, previous = nullptr;
    uiwnzAttachWindowProc(app, bar, control, uivwzMswSilentWndProc, &slot, &previous);
    EXPECT_EQ(slot, base_proc);
    EXPECT_EQ(previous, base_proc);
    EXPECT_EQ(bar->saved_proc, base_proc);
    EXPECT_EQ(uizutvg_ViewGetProp(control), bar);
    // Placing the view moves the floating parent to 40, 50, while the control stays at the
    // client's origin and takes its full size.
    ASSERT_EQ(gui::view_place(context, bar, 40, 50, 300, 24), 0);
    int x, y, width, height;
    win_get_rect(floating, &x, &y, &width, &height);
    EXPECT_EQ(std::make_tuple(x, y, width, height), std::make_tuple(40, 50, 300, 24));
    win_get_rect(control, &x, &y, &width, &height);
    EXPECT_EQ(std::make_tuple(x, y, width, height), std::make_tuple(0, 0, 300, 24));
    // The bar going takes its floating parent and the parent's properties with it.
    gui::uivwzFree(context, bar, 1);
    EXPECT_FALSE(win_is_window(floating));
}

TEST_F(FloatingBars, TheRootsBarsGetTheirDefaultLengthOnlyInSingleDocumentMode)
{
    ui_application *app = gui::application(context);
    int left, top, right, bottom;
    win_work_area(&left, &top, &right, &bottom);
    const int caption = win_system_metric(WIN_METRIC_CAPTION);
    // The mask picks the fields that get a default. In the row for part 8 the sum reduces to the
    // work area's height less three half captions: with a caption of 19 and a height of 600 it is
    // 600 - 3 * 9 = 573.
    struct length_case {
        bool single;
        int part;
        uint32_t mask;
        int16_t width, height;
        uint16_t inner_width, inner_height;
    } cases[] = {
        {true, 9, 0x10, int16_t(right - left), 0, 0, 0},
        {true, 10, 0x8, 0, 0, uint16_t(right - left), 0},
        {true, 8, 0x10, 0, int16_t(caption + (bottom - top - caption) - caption / 2 - 2 * (caption / 2)), 0, 0},
        {false, 9, 0x10, 0, 0, 0, 0},
    };
    // The state is kept so that each row sets or clears the single-document bit on the same
    // starting value, and so that it can be put back at the end.
    const uint32_t state = app->state;
    for (const length_case &c : cases) {
        SCOPED_TRACE(c.part);
        app->state = c.single ? state | gui::AP_SINGLE_DOCUMENT : state & ~uint32_t(gui::AP_SINGLE_DOCUMENT);
        // Zeroed for each row. Comparing all four lengths then also shows that no length other
        // than the expected one was written.
        ui_view_attrs attrs{};
        attrs.mask = c.mask;
        uiwnzDefaultBarLength(context, c.part, root, &attrs);
        EXPECT_EQ(std::make_tuple(attrs.width, attrs.height, attrs.inner_width, attrs.inner_height),
                  std::make_tuple(c.width, c.height, c.inner_width, c.inner_height));
    }
    app->state = state;
}

TEST_F(FloatingBars, TheApplicationIsActiveWhileOneOfItsWindowsIs)
{
    ui_application *app = gui::application(context);
    ui_window *doc = uiwnzCreatePopup(context, 3, "Doc", 120, 60);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(uiwnsh(context, doc), 0);
    drain();
    // Activating no window takes the activation away from the application, so the flag must clear
    // before the next call can show that it is set again.
    win_activate(nullptr);
    EXPECT_FALSE(app->state & gui::AP_ACTIVE);
    win_activate(doc->system);
    EXPECT_TRUE(app->state & gui::AP_ACTIVE);
    uiwnzCloseWindow(context, doc);
}

}  // namespace
