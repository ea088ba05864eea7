// The icon button "ibutton" on the headless window system: registered once by the engine's
// user-interface start, loaded from a resource composite onto a form's toolbar, firing on
// release over it (or on press for kind 2), keys that press it, and a second icon that cannot
// be drawn marked unusable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "ifz.h"
#include "it.h"
#include "kolvane.h"
#include "rem.h"
#include "rem_ui.h"
#include "win.h"

namespace {

struct IconButton : ::testing::Test {
    forms_contexts f;
    hicgc c = nullptr;
    ut_context *tk = nullptr;
    ui_window *window = nullptr;
    std::vector<uint32_t> fired;

    static int owner(ut_context *, ui_event *event, void *data)
    {
        if (event->word[0] == 32769) static_cast<IconButton *>(data)->fired.push_back(uint32_t(event->word[0]));
        return 0;
    }
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Buttons", nullptr, nullptr, 1), 0);
        tk = c->application;
        window = uiwnzCreatePopup(tk, 3, "Orders", 300, 200);
        ASSERT_NE(window, nullptr);
        uiwnsh(tk, window);
    }
    void TearDown() override
    {
        if (window) uiwnzCloseWindow(tk, window);
        icvbaf_shutdown_ui(c);
    }
    void drain()
    {
        int quit = 0;
        uiwsrnb(tk, &quit);
    }
    ui_view *make(int32_t kind, const char *icon, const char *second = nullptr, ui_view *parent = nullptr)
    {
        ui_view_class *cls = nullptr;
        EXPECT_EQ(itbt_register_icon_button(c, &cls), 0);
        itbt_icon_button_attrs a{};
        a.mask = 0x01 | (icon ? 0x04 : 0) | (second ? 0x08 : 0);
        a.context = c;
        a.kind = kind;
        a.icon = icon;
        a.second_icon = second;
        ui_view_attrs v{};
        v.mask = 0x1 | 0x4 | 0x10;
        v.callback = owner;
        v.user_data = this;
        v.x = 10, v.y = 10, v.width = 40, v.height = 40;
        ui_view *b = uivwc(tk, cls, parent ? parent : uiwnzContentView(window), &v, &a);
        EXPECT_NE(b, nullptr);
        if (b) uivwmp(tk, b);
        drain();
        return b;
    }
    void mouse(ui_view *view, uint32_t message, int x, int y)
    {
        win_mouse_input(static_cast<win_window *>(ui0mgvh(tk, view)), message, x, y);
        drain();
    }
};

TEST_F(IconButton, TheEnginesStartRegistersTheClassOnceAndKeepsItInTheContext)
{
    ui_string name{const_cast<char *>("ibutton"), -1, 0};
    EXPECT_EQ(uivcfd(tk, &name), nullptr);
    ASSERT_EQ(ifz_start_user_interface(f.engine, tk, 0, nullptr, nullptr, nullptr), 0);
    ui_view_class *cls = uivcfd(tk, &name);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(c->class_handle, cls);
    ASSERT_EQ(ifz_start_user_interface(f.engine, tk, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(uivcfd(tk, &name), cls) << "a second start finds it registered";
    ui_view_class *again = nullptr;
    EXPECT_EQ(itbt_register_icon_button(c, &again), 0);
    EXPECT_EQ(again, cls);
}

// Kind 2 fires as it is pressed; a normal button on release over it, not after the pointer left.
TEST_F(IconButton, KindTwoFiresOnPressAndANormalOneOnReleaseOverIt)
{
    ui_view *flat = make(2, "question");
    ASSERT_NE(flat, nullptr);
    mouse(flat, WIN_LBUTTONDOWN, 5, 5);
    EXPECT_EQ(fired.size(), 1u) << "on the press";
    mouse(flat, WIN_LBUTTONUP, 5, 5);
    EXPECT_EQ(fired.size(), 1u) << "not again on the release";
    itbt_icon_button *b = itbt_icon_button_of(tk, flat);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->flags & ITBT_IB_MAY_FOCUS) << "kinds 1 and 2 never take the focus";

    fired.clear();
    ui_view *normal = make(0, "question");
    mouse(normal, WIN_LBUTTONDOWN, 5, 5);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(itbt_icon_button_of(tk, normal)->flags & ITBT_IB_PRESSED);
    mouse(normal, WIN_MOUSEMOVE, 90, 90);
    EXPECT_FALSE(itbt_icon_button_of(tk, normal)->flags & ITBT_IB_PRESSED) << "the pressed look follows the pointer";
    mouse(normal, WIN_LBUTTONUP, 90, 90);
    EXPECT_TRUE(fired.empty()) << "released away from it";
    mouse(normal, WIN_LBUTTONDOWN, 5, 5);
    mouse(normal, WIN_LBUTTONUP, 6, 6);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_FALSE(itbt_icon_button_of(tk, normal)->flags & ITBT_IB_PRESSED);
}

// The blank presses and releases a button that has the focus, once per stroke.
TEST_F(IconButton, TheBlankKeyPressesTheButtonOnce)
{
    ui_view *b = make(0, "question");
    ASSERT_NE(b, nullptr);
    uifst(tk, b);
    drain();
    win_key_input(WIN_KEYDOWN, ' ', ' ');
    win_key_input(WIN_KEYUP, ' ', 0);
    drain();
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_FALSE(itbt_icon_button_of(tk, b)->flags & ITBT_IB_PRESSED);
}

// A kind-1 button whose second icon the toolkit cannot size marks it unusable as it is first
// drawn pressed; the first icon stays usable.
TEST_F(IconButton, ASecondIconThatCannotBeDrawnIsMarkedUnusable)
{
    ui_view *b = make(1, "question", "no-such-icon");
    ASSERT_NE(b, nullptr);
    itbt_icon_button *ib = itbt_icon_button_of(tk, b);
    EXPECT_TRUE(ib->flags & ITBT_IB_SECOND_USABLE);
    mouse(b, WIN_LBUTTONDOWN, 5, 5);
    EXPECT_FALSE(ib->flags & ITBT_IB_SECOND_USABLE);
    mouse(b, WIN_LBUTTONUP, 5, 5);
    EXPECT_TRUE(ib->flags & ITBT_IB_FIRST_USABLE);
    EXPECT_EQ(fired.size(), 1u);
}

// A form's toolbar canvas loads an "ibutton" composite from its resource tree: its kind and
// icons come from the "attrs" node, and a click on the toolbar fires it.
TEST_F(IconButton, AResourceCompositeOnAFormsToolbarFires)
{
    ASSERT_EQ(itbt_register_icon_button(c, nullptr), 0);
    ittb_callback_pair pair{};
    ui_window_attrs wa{};
    wa.mask = 0x1 | 0x20 | 0x200;
    wa.kind = 2;
    wa.width = 400, wa.height = 200;
    wa.title = ui_string{const_cast<char *>("Orders"), -1, 0};
    ittb_window_toolbar_request(
        c, &wa, &pair, [](void *, void *content) { return static_cast<ui_view *>(content); }, nullptr, nullptr, 0x20);
    ui_window *form_window = uiwnc(tk, &wa);
    ASSERT_NE(form_window, nullptr);
    ui_view *bar = uiwnght(tk, form_window);
    ASSERT_NE(bar, nullptr);
    uiwnsh(tk, form_window);
    ui_view_attrs ca{};
    ca.mask = 0x10;
    ca.width = 300, ca.height = 40;
    ui_view *canvas = uivwc(tk, uidnvc(), bar, &ca, nullptr);
    ASSERT_NE(canvas, nullptr);
    uivwmp(tk, canvas);

    rem_node *root = remncr(tk);
    ASSERT_NE(root, nullptr);
    remnsc(tk, root, "type", "ibutton");
    rem_node *generic = remnct(tk, root, "genattrs");
    ASSERT_NE(generic, nullptr);
    remgnsh(tk, generic, "x", 4);
    remgnsv(tk, generic, "y", 4);
    remgnsh(tk, generic, "outerwd", 32);
    remgnsv(tk, generic, "outerht", 32);
    rem_node *attrs = remnct(tk, root, "attrs");
    ASSERT_NE(attrs, nullptr);
    remnsu2(tk, attrs, "type", 2);
    remnsc(tk, attrs, "name", "question");
    remnsc(tk, attrs, "iname", "stop");
    ui_view *button = nullptr;
    ASSERT_EQ(remuvld(tk, &button, canvas, root, ""), 0);
    remndy(tk, root, "");
    ASSERT_NE(button, nullptr);
    itbt_icon_button *b = itbt_icon_button_of(tk, button);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, 2);
    EXPECT_EQ(b->icon, "question");
    EXPECT_EQ(b->second_icon, "stop");
    ui_view_attrs cb{};
    cb.mask = 0x1;
    cb.callback = owner;
    cb.user_data = this;
    uivws(tk, button, &cb);
    uivwmp(tk, button);
    drain();
    mouse(button, WIN_LBUTTONDOWN, 3, 3);
    mouse(button, WIN_LBUTTONUP, 3, 3);
    EXPECT_EQ(fired.size(), 1u);
    uiwnzCloseWindow(tk, form_window);
}

}  // namespace
