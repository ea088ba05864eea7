// Windows of the application: activation following the platform (a click activates the window
// it lands in, after the focus view was asked to validate), document windows in the frame's
// client with the Window pull-down's list, its arrangement commands and More Windows, and the
// keys that close windows, step through documents and switch the typing mode.
#include <cstdio>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "menu_builder.h"
#include "toolkit_fixture.h"
#include "win_controls.h"
#include "win_dialogs.h"
#include "win_icon.h"
#include "win_mdi.h"
#include "win_menu.h"
#include "win_region.h"

namespace {

struct window_event {
    uint32_t code;
    ui_window *window;
};

struct view_event {
    uint32_t code;
    ui_view *view;
    uintptr_t word3;
};

class Windows : public Toolkit {
protected:
    std::vector<window_event> window_events;
    std::vector<view_event> view_events;
    bool refuse_validation = false;

    static int record_window(ut_context *, ui_event *event, void *user)
    {
        auto *self = static_cast<Windows *>(user);
        self->window_events.push_back({uint32_t(event->word[0]), reinterpret_cast<ui_window *>(event->word[1])});
        return 0;
    }

    static int record_view(ut_context *, ui_event *event, void *user)
    {
        auto *self = static_cast<Windows *>(user);
        uint32_t code = uint32_t(event->word[0]);
        if (code == UIEV_VALIDATE && self->refuse_validation)
            event->word[2] = 1;
        self->view_events.push_back({code, reinterpret_cast<ui_view *>(event->word[1]), event->word[3]});
        return 0;
    }

    win_window *frame() { return static_cast<win_window *>(ui0mgwh(context, root)); }
    win_menu *bar() { return win_get_menu(frame()); }
    win_window *system_of(ui_window *window) { return static_cast<win_window *>(ui0mgwh(context, window)); }
    win_window *system_of(ui_view *view) { return static_cast<win_window *>(ui0mgvh(context, view)); }
    win_window *client()
    {
        void *out[3] = {};
        ui0mgns(context, out);
        return static_cast<win_window *>(out[1]);
    }

    ui_view *add_view(ui_window *window, int x)
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x1 | 0x4 | 0x10 | 0x200;
        attrs.focusable = 1;
        attrs.callback = record_view;
        attrs.user_data = this;
        attrs.x = int16_t(x);
        attrs.width = 20;
        attrs.height = 10;
        ui_view *view = uivwc(context, uidnvc(), uiwnzContentView(window), &attrs, nullptr);
        EXPECT_NE(view, nullptr);
        uivwmt(context, view);
        return view;
    }

    ui_window *document(const char *title)
    {
        ui_window *window = uiwnzCreatePopup(context, 2, title, 200, 100);
        EXPECT_NE(window, nullptr);
        uiwnzSetCallback(window, record_window, this);
        EXPECT_EQ(uiwnsh(context, window), 0);
        drain();
        return window;
    }

    void click(win_window *window)
    {
        win_mouse_input(window, WIN_LBUTTONDOWN, 2, 2);
        win_mouse_input(window, WIN_LBUTTONUP, 2, 2);
        drain();
    }

    void choose(const std::string &text)
    {
        uint32_t id = command_of(bar(), text);
        ASSERT_NE(id, 0u) << text;
        ASSERT_EQ(win_menu_choose(frame(), id), 1) << text;
        drain();
    }

    bool window_saw(ui_window *window, uint32_t code) const
    {
        for (const window_event &e : window_events)
            if (e.window == window && e.code == code)
                return true;
        return false;
    }

    bool view_saw(ui_view *view, uint32_t code) const
    {
        for (const view_event &e : view_events)
            if (e.view == view && e.code == code)
                return true;
        return false;
    }

    // The Window pull-down of the bar, as text.
    std::string window_menu()
    {
        std::string shown = menu_text(bar());
        size_t at = shown.find("&Window{");
        return at == std::string::npos ? "" : shown.substr(at, shown.find('}', at) - at + 1);
    }

    // The entries of the client's own window list: id and text, the checked one marked "*".
    std::string client_list()
    {
        win_menu *menu = gui::application(context)->empty_menu;
        std::string out;
        for (int i = 0; menu && i < win_menu_count(menu); ++i) {
            uint32_t flags = 0, id = 0;
            const char *text = nullptr;
            win_menu_entry(menu, i, &flags, &id, nullptr, &text);
            char number[16];
            std::snprintf(number, sizeof number, "0x%04X", id);
            out += std::string(i ? "|" : "") + ((flags & WIN_MF_CHECKED) ? "*" : "") + number + " " + (text ? text : "");
        }
        return out;
    }

    void install_menu()
    {
        ui_menu_description description = builder_.build(
            {{L | S, 0, "Edit", 0, 0, 0, 0, {{I, 0x8003, nullptr}, {I, 0x8004, nullptr}}}});
        ASSERT_EQ(uiwssm(context, &description), 0);
    }

    MenuBuilder builder_;
};

// The root is active after the start; a dialog shown takes the activation, a click on the
// frame gives it back, a click in the dialog takes it again. Only a window other than the root
// is the application's active window, whose focus view the menu's Cut reaches; activating it
// brings the menu's edit items up to date with its selection.
TEST_F(Windows, AClickActivatesItsWindowAndMenuEditsFollow)
{
    install_menu();
    uint32_t cut = command_of(bar(), "Cu&t\tControl+X");
    ASSERT_NE(cut, 0u);
    ui_window *dialog = uiwnzCreateDialog(context, "Notes", 200, 100);
    ASSERT_NE(dialog, nullptr);
    uiwnzSetCallback(dialog, record_window, this);
    ui_view *notes = add_view(dialog, 0);
    ui_view *other = add_view(dialog, 40);
    uivwmp(context, uiwnzContentView(dialog));
    win_set_focus(system_of(notes));
    drain();
    EXPECT_EQ(win_get_active(), system_of(dialog));
    EXPECT_EQ(menu_text(bar()).find("~Cu&t"), 0u + menu_text(bar()).find("&Edit{") + 6)
        << "no selection in the window activated: Cut is greyed";

    auto cut_reaches = [&](ui_view *view) {
        view_events.clear();
        EXPECT_EQ(uimnzHandleCommand(context, cut), 1);
        drain();
        return view_saw(view, 0x100F);
    };
    EXPECT_TRUE(cut_reaches(notes));
    ASSERT_EQ(uiseta(context, notes), 0);

    window_events.clear();
    view_events.clear();
    click(frame());
    EXPECT_EQ(win_get_active(), frame());
    EXPECT_TRUE(window_saw(dialog, UIEV_WIN_DEACTIVATED));
    EXPECT_TRUE(view_saw(notes, UIEV_VIEW_DEACTIVATED)) << "every view of the window's parts hears it";
    EXPECT_FALSE(cut_reaches(notes)) << "the root is never the application's active window";

    // The focus view is asked first; its refusal does not keep an inactive window inactive.
    refuse_validation = true;
    window_events.clear();
    view_events.clear();
    click(system_of(other));
    EXPECT_EQ(win_get_active(), system_of(dialog));
    EXPECT_TRUE(window_saw(dialog, UIEV_WIN_ACTIVATED));
    EXPECT_TRUE(view_saw(other, UIEV_VIEW_ACTIVATED));
    bool asked = false;
    for (const view_event &e : view_events)
        asked |= e.code == UIEV_VALIDATE && e.view == notes && e.word3 == reinterpret_cast<uintptr_t>(other);
    EXPECT_TRUE(asked) << "the focus view validates before the click moves on";
    EXPECT_TRUE(view_saw(other, UIEV_BUTTON_DOWN));
    refuse_validation = false;
    EXPECT_EQ(menu_text(bar()).find("~Cu&t"), std::string::npos) << "the window's selection enables Cut";
    ASSERT_NE(dialog->focus, nullptr);
    EXPECT_TRUE(cut_reaches(dialog->focus));

    // Activating an active window again changes nothing.
    EXPECT_EQ(uiwnzActivate(context, dialog, 1), 9);
    uiwnzCloseWindow(context, dialog);
    drain();
}

// Documents live in the frame's client; the Window pull-down lists the shown ones in the order
// of the window list, checks the active one, and brings the one chosen to the top.
TEST_F(Windows, TheWindowListFollowsTheDocuments)
{
    install_menu();
    EXPECT_EQ(window_menu(), "&Window{&Cascade|&Tile|&Arrange Icons}");
    ui_window *alpha = document("Alpha");
    ui_window *beta = document("Beta");
    ui_window *gamma = document("Gamma");
    EXPECT_EQ(win_parent(system_of(alpha)), client());
    EXPECT_EQ(window_menu(), "&Window{&Cascade|&Tile|&Arrange Icons|-|&1. Alpha|&2. Beta|*&3. Gamma}");
    // The client's own list goes to the application's empty menu, which no bar holds.
    EXPECT_EQ(client_list(), "0x7005 &1 Alpha|0x7006 &2 Beta|*0x7007 &3 Gamma");
    EXPECT_NE(win_get_menu(win_parent(client())), gui::application(context)->empty_menu);

    window_events.clear();
    choose("&1. Alpha");
    EXPECT_TRUE(window_saw(alpha, UIEV_WIN_ACTIVATED));
    EXPECT_TRUE(window_saw(gamma, UIEV_WIN_DEACTIVATED));
    EXPECT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(alpha)));
    EXPECT_EQ(window_menu(), "&Window{&Cascade|&Tile|&Arrange Icons|-|*&1. Alpha|&2. Beta|&3. Gamma}");

    // A click in a document activates it within the client.
    click(system_of(beta));
    EXPECT_EQ(window_menu(), "&Window{&Cascade|&Tile|&Arrange Icons|-|&1. Alpha|*&2. Beta|&3. Gamma}");

    // Hiding the active document hands the activation on and takes it off the list.
    window_events.clear();
    ASSERT_EQ(uiwnhi(context, beta), 0);
    drain();
    EXPECT_TRUE(window_saw(beta, UIEV_WIN_HIDDEN));
    EXPECT_TRUE(window_saw(beta, UIEV_WIN_DEACTIVATED));
    EXPECT_EQ(window_menu(), "&Window{&Cascade|&Tile|&Arrange Icons|-|*&1. Alpha|&2. Gamma}");
    EXPECT_EQ(uiwnhi(context, beta), 0) << "hidden already";
    EXPECT_EQ(uimnzHandleCommand(context, 0x7005 + 2), 0) << "no third shown document";

    EXPECT_EQ(client_list(), "*0x7005 &1 Alpha|0x7006 &2 Gamma") << "the hidden document left out";

    for (ui_window *window : {alpha, beta, gamma})
        uiwnzCloseWindow(context, window);
    drain();
    EXPECT_EQ(window_menu(), "&Window{&Cascade|&Tile|&Arrange Icons}");
    EXPECT_EQ(client_list(), "");
}

// Cascading and tiling by the frame's client, by the headless rules of its arrangement.
TEST_F(Windows, ArrangementCommandsPlaceTheDocuments)
{
    install_menu();
    ui_window *a = document("A");
    ui_window *b = document("B");
    ui_window *c = document("C");
    struct rect { int x, y, w, h; };
    auto rect_of = [&](ui_window *window) {
        rect r{};
        win_get_rect(system_of(window), &r.x, &r.y, &r.w, &r.h);
        return r;
    };
    struct arrangement {
        const char *entry;
        uint32_t command;
        rect a, b, c;
    } cases[] = {
        // shown A, B, C: C is on top, A at the bottom
        {"&Cascade", 0, {0, 0, 592, 432}, {24, 24, 592, 432}, {48, 48, 592, 432}},
        {"&Tile", 0, {0, 320, 640, 160}, {0, 160, 640, 160}, {0, 0, 640, 160}},
        {nullptr, 0x7004, {426, 0, 214, 480}, {213, 0, 213, 480}, {0, 0, 213, 480}},
        {nullptr, 0x7003, {0, 320, 640, 160}, {0, 160, 640, 160}, {0, 0, 640, 160}},
    };
    for (const arrangement &arranged : cases) {
        if (arranged.entry)
            choose(arranged.entry);
        else
            EXPECT_EQ(uimnzHandleCommand(context, arranged.command), 1);
        for (auto [window, want] : {std::pair{a, arranged.a}, std::pair{b, arranged.b}, std::pair{c, arranged.c}}) {
            rect got = rect_of(window);
            EXPECT_EQ(got.x, want.x) << (arranged.entry ? arranged.entry : "tile");
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.w, want.w);
            EXPECT_EQ(got.h, want.h);
        }
    }
    EXPECT_EQ(uimnzHandleCommand(context, 0x7000), 1) << "no icons to arrange headless";
    for (ui_window *window : {a, b, c})
        uiwnzCloseWindow(context, window);
    drain();
}

// With ten documents the list holds nine and More Windows, whose dialog lists them all and
// brings the one picked to the top; Cancel changes nothing.
TEST_F(Windows, MoreWindowsBringsThePickedDocumentUp)
{
    install_menu();
    std::vector<ui_window *> documents;
    for (int i = 1; i <= 10; ++i)
        documents.push_back(document(("Doc " + std::to_string(i)).c_str()));
    std::string listed = window_menu();
    EXPECT_NE(listed.find("|&9. Doc 9|&More Windows...}"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Doc 10"), std::string::npos);

    win_script_dialog_text("3");
    choose("&More Windows...");
    char shown[2048];
    win_last_list_dialog(shown, sizeof shown);
    std::string expected = "Select Window";
    for (int i = 0; i < 10; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "\nDoc %d\t%ld", i + 1,
                      long(reinterpret_cast<intptr_t>(system_of(documents[size_t(i)]))));
        expected += line;
    }
    EXPECT_EQ(std::string(shown), expected);
    EXPECT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(documents[2])));

    win_script_dialog_text("");
    choose("&More Windows...");
    EXPECT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(documents[2]))) << "Cancel";
    for (ui_window *window : documents)
        uiwnzCloseWindow(context, window);
    drain();
}

// Sending a document to the back: behind its visible siblings, the visible one next below it
// raised and activated when asked; a hidden sibling is passed over, and the bottom-most
// visible document stays where it is.
TEST_F(Windows, ADocumentSentToTheBackRaisesTheNextVisibleOne)
{
    ui_window *first = document("First");
    ui_window *hidden = document("Hidden");
    ui_window *third = document("Third");
    ASSERT_EQ(uiwnhi(context, hidden), 0);
    drain();
    auto order = [&] {
        std::vector<win_window *> bottom_up;
        for (win_window *child = win_first_child(client()); child; child = win_next_sibling(child))
            if (win_is_visible(child))
                bottom_up.push_back(child);
        return bottom_up;
    };
    ASSERT_EQ(order(), (std::vector<win_window *>{system_of(first), system_of(third)}));
    ASSERT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(third)));
    uiwnzSendToBack(system_of(third), 1);
    drain();
    EXPECT_EQ(order(), (std::vector<win_window *>{system_of(third), system_of(first)}));
    EXPECT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(first)));
    EXPECT_TRUE(window_saw(first, UIEV_WIN_ACTIVATED));
    uiwnzSendToBack(system_of(third), 1);
    drain();
    EXPECT_EQ(order(), (std::vector<win_window *>{system_of(third), system_of(first)})) << "already at the back";
    EXPECT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(first)));
    for (ui_window *window : {first, hidden, third})
        uiwnzCloseWindow(context, window);
    drain();
}

// The menus' system keys: F4 closes by the kind of the active window, Control+F6 steps to the
// next document, Insert switches the typing mode, Alt with the platform's own keys passes on.
TEST_F(Windows, WindowKeysCloseStepAndToggle)
{
    install_menu();
    ui_window *first = document("First");
    ui_window *second = document("Second");
    auto key = [&](uint32_t code, uint32_t modifiers, uint32_t character = 0) {
        ui_key k{code, character, modifiers, 0};
        window_events.clear();
        ws_events.clear();
        int result = uimnzKeyCommand(context, &k);
        drain();
        return result;
    };
    EXPECT_EQ(key(0x75, UIKY_CONTROL), 1);
    EXPECT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(first))) << "Control+F6";
    EXPECT_EQ(key(0x73, UIKY_CONTROL), 1);
    EXPECT_TRUE(window_saw(first, UIEV_WIN_CLOSED)) << "Control+F4 closes the document";
    EXPECT_EQ(key(0x73, UIKY_ALT), 1);
    EXPECT_TRUE(ws_saw(UIEV_WS_QUIT)) << "Alt+F4 closes the frame";
    EXPECT_FALSE(window_saw(first, UIEV_WIN_CLOSED));
    EXPECT_EQ(key(0x73, 0), 2) << "F4 alone is no menu key";
    EXPECT_EQ(key(' ', UIKY_ALT, ' '), 4);
    EXPECT_EQ(key(9, UIKY_ALT), 4);

    EXPECT_EQ(key(0x2D, 0), 3);
    ASSERT_TRUE(ws_saw(UIEV_WS_TOGGLE));
    EXPECT_EQ(ws_events.back().word2, 0x20000u) << "typing mode overwrite";
    EXPECT_EQ(key(0x2D, 0), 3);
    EXPECT_EQ(ws_events.back().word2, 0u);

    ui_window *dialog = uiwnzCreateDialog(context, "Ask", 100, 50);
    uiwnzSetCallback(dialog, record_window, this);
    drain();
    EXPECT_EQ(key(0x73, UIKY_CONTROL), 2) << "a dialog closes only with Alt";
    EXPECT_EQ(key(0x73, UIKY_ALT), 1);
    EXPECT_TRUE(window_saw(dialog, UIEV_WIN_CLOSED));
    EXPECT_FALSE(ws_saw(UIEV_WS_QUIT));
    for (ui_window *window : {dialog, first, second})
        uiwnzCloseWindow(context, window);
    drain();
}

// A view's colours start as its parent's, and the window's own view takes the window's white
// and black; each index is resolved to a system colour through the window's palette, and an
// index the palette lacks is refused. Fonts come down from the parent, or by the window's kind.
TEST_F(Windows, ViewsResolveTheirColoursAndFontsThroughParentAndWindow)
{
    ui_view *top = uiwnzTopView(root);
    EXPECT_EQ(top->background_system, 0x00FFFFFFu) << "white as a plain value";
    EXPECT_EQ(top->foreground_system, 0x02000000u) << "black relative to the palette";
    ui_view_attrs attrs{};
    attrs.mask = 0x10;
    attrs.width = attrs.height = 10;
    ui_view *view = uivwc(context, uidnvc(), top, &attrs, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->background, top->background);
    EXPECT_EQ(view->background_system, 0x00FFFFFFu);
    EXPECT_EQ(view->font, top->font);

    ui_palette *palette = root->palette ? root->palette : gui::application(context)->default_palette;
    ui_colour red{};
    red.mask = UICLA_RGB;
    red.red = 0xFFFF;
    int32_t index = -1;
    ASSERT_EQ(uicoad(context, palette, &red, &index), 0);
    struct { uint32_t mask; int32_t index; int status; uint32_t system; } cases[] = {
        {0x8000, index, 0, 0x020000FFu},   // 8-bit channels of the 16-bit entry
        {0x8000, 250, 1, 0x020000FFu},     // an index the palette lacks changes nothing
        {0x4000, index, 0, 0x020000FFu},
    };
    for (const auto &c : cases) {
        attrs = ui_view_attrs{};
        attrs.mask = c.mask;
        attrs.foreground = attrs.background = c.index;
        EXPECT_EQ(uivws(context, view, &attrs), c.status) << c.index;
        EXPECT_EQ(c.mask == 0x8000 ? view->background_system : view->foreground_system, c.system) << c.index;
    }
    EXPECT_EQ(view->background, index);
    EXPECT_TRUE(view->flags & VW_EXPLICIT_COLOURS);

    ui_window *dialog = uiwnzCreateDialog(context, "Find", 100, 60);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(uiwnzTopView(dialog)->font, gui::application(context)->dialog_font);
    EXPECT_EQ(uiwnzContentView(dialog)->font, gui::application(context)->dialog_font);
    EXPECT_EQ(top->font, gui::application(context)->default_font);
    uiwnzCloseWindow(context, dialog);
}

// Modal windows stack up: each disables what is below it, hiding a lower one hides those above
// it too and ends their runs, and a seventeenth is refused.
TEST_F(Windows, ModalWindowsStackAndDisableWhatIsBelow)
{
    ui_window *plain = uiwnzCreatePopup(context, 5, "Palette", 50, 50);
    ASSERT_EQ(uiwnsh(context, plain), 0);
    ui_window *first = uiwnzCreateDialog(context, "First", 100, 60);
    ui_window *second = uiwnzCreateDialog(context, "Second", 100, 60);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(ssuiaptm_TopModal(context), second);
    EXPECT_FALSE(win_is_enabled(frame())) << "the frame waits behind the dialogs";
    EXPECT_FALSE(win_is_enabled(system_of(plain)));
    EXPECT_FALSE(win_is_enabled(system_of(first))) << "only the top dialog takes input";
    EXPECT_TRUE(win_is_enabled(system_of(second)));

    ui_window *late = uiwnzCreatePopup(context, 5, "Late", 50, 50);
    ui_window *tool = uiwnzCreatePopup(context, 7, "Tool", 50, 50);
    ASSERT_EQ(uiwnsh(context, late), 0);
    ASSERT_EQ(uiwnsh(context, tool), 0);
    EXPECT_FALSE(win_is_enabled(system_of(late))) << "a modeless window shown under a dialog";
    EXPECT_TRUE(win_is_enabled(system_of(tool))) << "kind 7 is left enabled";

    second->flags |= WN_MODAL;   // as in its run
    ASSERT_EQ(uiwnhi(context, first), 0);
    EXPECT_FALSE(second->flags & WN_SHOWN) << "hidden with the dialog below it";
    EXPECT_FALSE(second->flags & WN_MODAL) << "its run is over";
    EXPECT_EQ(ssuiaptm_TopModal(context), nullptr);
    EXPECT_TRUE(win_is_enabled(frame()));
    EXPECT_TRUE(win_is_enabled(system_of(plain)));
    EXPECT_TRUE(win_is_enabled(system_of(late)));

    std::vector<ui_window *> made;
    for (int i = 0; i < 16; ++i)
        made.push_back(uiwnzCreateDialog(context, "Nested", 40, 40));
    for (ui_window *window : made)
        ASSERT_NE(window, nullptr);
    ui_window *extra = uiwnzCreatePopup(context, 3, "One too many", 40, 40);
    EXPECT_EQ(uiwnsh(context, extra), 2);
    EXPECT_EQ(ssuiaptm_TopModal(context), made.back());
    uiwnzCloseWindow(context, made[5]);
    EXPECT_EQ(ssuiaptm_TopModal(context), made.back()) << "a closed dialog leaves the stack";
    for (ui_window *window : {first, second, plain, late, tool, extra})
        uiwnzCloseWindow(context, window);
    for (ui_window *window : made)
        if (window != made[5])
            uiwnzCloseWindow(context, window);
    EXPECT_EQ(ssuiaptm_TopModal(context), nullptr);
    EXPECT_TRUE(win_is_enabled(frame()));
}

// The platform minimises, maximises and restores a document: the window record follows with
// its marks and events, the content view takes the new client size, and a document hidden
// while maximised comes back maximised.
// Asked for its size limits, a window puts the room its bars take round its content limits:
// maximised, a document with a largest content size of its own stops there, its toolbar
// above it; one without keeps what the platform's maximum leaves for its content.
TEST_F(Windows, AMaximisedDocumentStopsAtItsLargestContentSize)
{
    ui_class_attrs plain{};
    plain.mask = UIVCA_NAME;
    plain.name = ui_string{const_cast<char *>("limitbar"), -1, 0};
    ui_view_class *strip = uivcc(context, &plain);
    ui_view_attrs tall{};
    tall.mask = 0x10;
    tall.width = 10;
    tall.height = 24;
    ui_window_attrs made{};
    made.mask = 0x1 | 0x20 | 0x40 | 0x80 | 0x200 | 0x80000000u;
    made.kind = 2;
    made.min_width = 50;
    made.min_height = 40;
    made.max_width = 200;
    made.max_height = 120;
    made.width = 100;
    made.height = 60;
    made.title = ui_string{const_cast<char *>("Limited"), -1, 0};
    made.mask2 = 0x8;
    made.horizontal_toolbar_kind = 2;
    made.horizontal_toolbar = {strip, &tall, nullptr};
    ui_window *doc = uiwnc(context, &made);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(uiwnsh(context, doc), 0);
    drain();
    ASSERT_NE(uiwnght(context, doc), nullptr);
    const int bar = uiwnght(context, doc)->height + ((doc->separators & 0x1) ? 1 : 0);
    ASSERT_GE(bar, 24);

    win_minmax_info info{};
    info.max_size[0] = info.max_size[1] = 1000;
    win_send(system_of(doc), WIN_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info));
    EXPECT_EQ(info.max_size[0], 200);
    EXPECT_EQ(info.max_size[1], 120 + bar);
    EXPECT_EQ(info.max_track[1], 120 + bar);
    EXPECT_EQ(info.min_track[0], 50);
    EXPECT_EQ(info.min_track[1], 40 + bar);

    win_show_as(system_of(doc), WIN_SW_SHOWMAXIMIZED);
    drain();
    int width = 0, height = 0;
    win_get_rect(system_of(doc), nullptr, nullptr, &width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 120 + bar);
    EXPECT_EQ(uiwnzContentView(doc)->width, 200) << "the content stops at its largest size";
    EXPECT_EQ(uiwnzContentView(doc)->height, 120) << "under its toolbar";

    ui_window *free_one = document("Free");
    win_show_as(system_of(free_one), WIN_SW_SHOWMAXIMIZED);
    drain();
    ui_window_attrs got{};
    got.mask = 0x80;
    ASSERT_EQ(uiwng(context, free_one, &got), 0);
    int client_width = 0, client_height = 0;
    win_get_rect(win_parent(system_of(free_one)), nullptr, nullptr, &client_width, &client_height);
    EXPECT_EQ(got.max_width, client_width) << "the platform's maximum, less no bars";
    EXPECT_EQ(got.max_height, client_height);
    uiwnf(context, &got);
    uiwnzCloseWindow(context, doc);
    uiwnzCloseWindow(context, free_one);
}

TEST_F(Windows, DocumentsFollowThePlatformsMinimiseAndMaximise)
{
    ui_window *doc = document("Doc");
    ui_view *content = uiwnzContentView(doc);
    window_events.clear();
    struct {
        int command;
        uint32_t marks;
        uint32_t event;
        int16_t width, height;
    } steps[] = {
        {WIN_SW_SHOWMAXIMIZED, WN_MAXIMISED, 0, 640, 480},
        {WIN_SW_SHOWMINIMIZED, WN_MAXIMISED | WN_MINIMISED, UIEV_WIN_MINIMISED, 640, 480},
        {WIN_SW_RESTORE, WN_MAXIMISED, UIEV_WIN_RESTORED, 640, 480},   // back maximised
        {WIN_SW_SHOWNORMAL, 0, 0, 200, 100},
        {WIN_SW_SHOWMINIMIZED, WN_MINIMISED, UIEV_WIN_MINIMISED, 200, 100},
        {WIN_SW_SHOWNORMAL, 0, UIEV_WIN_RESTORED, 200, 100},
    };
    for (const auto &step : steps) {
        window_events.clear();
        win_show_as(system_of(doc), step.command);
        drain();
        EXPECT_EQ(doc->flags & (WN_MINIMISED | WN_MAXIMISED), step.marks) << step.command;
        if (step.event) {
            EXPECT_TRUE(window_saw(doc, step.event)) << step.command;
        }
        EXPECT_EQ(content->width, step.width) << step.command;
        EXPECT_EQ(content->height, step.height) << step.command;
        EXPECT_EQ(doc->content_width, step.width) << step.command;
    }
    // A size set on a maximised window restores it first.
    win_show_as(system_of(doc), WIN_SW_SHOWMAXIMIZED);
    drain();
    ui_window_attrs size{};
    size.mask = 0x20;
    size.width = 150;
    size.height = 90;
    ASSERT_EQ(uiwns(context, doc, &size), 0);
    drain();
    EXPECT_FALSE(win_is_maximised(system_of(doc)));
    EXPECT_EQ(doc->flags & WN_MAXIMISED, 0u);
    EXPECT_EQ((std::vector<int>{content->width, content->height}), (std::vector<int>{150, 90}));
    win_show_as(system_of(doc), WIN_SW_SHOWMAXIMIZED);
    ASSERT_EQ(uiwnhi(context, doc), 0);
    EXPECT_TRUE(doc->flags & WN_SHOW_MAXIMISED);
    EXPECT_FALSE(win_is_maximised(system_of(doc)));
    ASSERT_EQ(uiwnsh(context, doc), 0);
    EXPECT_TRUE(win_is_maximised(system_of(doc))) << "comes back maximised";
    win_show_as(system_of(doc), WIN_SW_SHOWMINIMIZED);
    ASSERT_EQ(uiwnra(context, doc), 0);
    EXPECT_FALSE(win_is_minimised(system_of(doc))) << "raising restores a minimised window";
    uiwnzCloseWindow(context, doc);
}

// What uiwng says of a maximised and a minimised window: the state, and for a maximised one
// the content a display's later resize gives it while it stays maximised; the platform keeps
// the rectangle the window comes back to either way.
TEST_F(Windows, AMaximisedWindowResizedByTheDisplayStaysMaximised)
{
    ui_window *doc = document("Doc");
    int x = 0, y = 0, width = 0, height = 0;
    win_get_rect(system_of(doc), &x, &y, &width, &height);
    const std::vector<int> normal{x, y, width, height};
    const auto state = [&] {
        ui_window_attrs a{};
        a.mask = 0x20 | 0x80000000u;
        a.mask2 = 0x100 | 0x200;
        EXPECT_EQ(uiwng(context, doc, &a), 0);
        return std::vector<int>{int(a.maximised), int(a.minimised), a.width, a.height};
    };
    win_show_as(system_of(doc), WIN_SW_SHOWMAXIMIZED);
    drain();
    EXPECT_EQ(state(), (std::vector<int>{1, 0, 640, 480}));
    win_move(system_of(doc), 0, 0, 600, 400);
    drain();
    EXPECT_EQ(state(), (std::vector<int>{1, 0, 600, 400}));
    win_show_as(system_of(doc), WIN_SW_SHOWMINIMIZED);
    drain();
    EXPECT_EQ(state()[1], 1);
    win_get_normal_rect(system_of(doc), &x, &y, &width, &height);
    EXPECT_EQ((std::vector<int>{x, y, width, height}), normal);
    uiwnzCloseWindow(context, doc);
}

// The part layout puts a horizontal toolbar and a status bar round the content view, with the
// separator lines the window keeps; showing or hiding a bar lays the parts out again.
TEST_F(Windows, BarsTakeTheirRoomFromTheContentView)
{
    ui_window *doc = document("Bars");
    ui_class_attrs plain{};
    plain.mask = UIVCA_NAME;
    plain.name = ui_string{const_cast<char *>("strip"), -1, 0};
    ui_view_class *strip = uivcc(context, &plain);
    ui_view_attrs attrs{};
    attrs.mask = 0x10;
    attrs.width = 10;
    attrs.height = 24;
    ui_view *toolbar = uivwzCreate(context, strip, doc->top, &attrs, nullptr, 9);
    ui_view *status = uivwzCreate(context, strip, doc->top, nullptr, nullptr, 10);
    ui_view *side = uivwzCreate(context, strip, doc->top, nullptr, nullptr, 8);
    ASSERT_TRUE(toolbar && status && side);
    EXPECT_EQ(toolbar->role, 9);
    EXPECT_EQ((std::vector<int>{status->width, status->height}), (std::vector<int>{200, 20}))
        << "a status bar's default size";
    EXPECT_EQ((std::vector<int>{side->width, side->height}), (std::vector<int>{30, 100}));
    attrs.mask = 0x10;
    attrs.height = 18;
    ASSERT_EQ(uivws(context, status, &attrs), 0);
    EXPECT_EQ(status->height, 18) << "a bar takes the size it is given";
    ui_view_attrs request{};
    request.mask = 0x80000;
    EXPECT_EQ(uivru(context, &request), 0u) << "the border width is kept only while a bar is made";
    uivwmp(context, toolbar);
    uivwmp(context, status);
    ui_view *content = uiwnzContentView(doc);
    EXPECT_EQ((std::vector<int>{content->x, content->y, content->width, content->height}),
              (std::vector<int>{0, 25, 200, 100 - 24 - 18 - 2}));
    EXPECT_EQ((std::vector<int>{toolbar->x, toolbar->y, toolbar->width}), (std::vector<int>{0, 0, 200}));
    EXPECT_EQ((std::vector<int>{status->x, status->y, status->width}), (std::vector<int>{0, 82, 200}));
    // The system window fitted to a content size: the shown bars and their lines added, the
    // hidden vertical toolbar not, the place kept.
    int x = 0, y = 0, width = 0, height = 0;
    win_get_rect(system_of(doc), &x, &y, nullptr, nullptr);
    doc->content_width = 150;
    doc->content_height = 60;
    uiwnzFitSystemWindow(context, doc);
    int fitted_x = 0, fitted_y = 0;
    win_get_rect(system_of(doc), &fitted_x, &fitted_y, &width, &height);
    EXPECT_EQ((std::vector<int>{fitted_x, fitted_y, width, height}), (std::vector<int>{x, y, 150, 60 + 24 + 1 + 18 + 1}));
    ASSERT_EQ(uiwnzAdjustApiSize(context, doc), 0);
    EXPECT_EQ((std::vector<int>{content->width, content->height}), (std::vector<int>{150, 60}));
    uivwun(context, toolbar);
    EXPECT_EQ((std::vector<int>{content->y, content->height}), (std::vector<int>{0, 60 + 24 + 1}));
    uiwnzCloseWindow(context, doc);
}

// The parts a window's attributes ask for are made with it: a scroll-bar control (kind 2), a
// view of the class asked for (kind 3), and the toolbar and status bar of kind 2, each in its
// role; the layout then takes their room from the content.
TEST_F(Windows, AWindowIsMadeWithTheScrollBarsAndBarsItAsksFor)
{
    ui_class_attrs plain{};
    plain.mask = UIVCA_NAME;
    plain.name = ui_string{const_cast<char *>("strip2"), -1, 0};
    ui_view_class *strip = uivcc(context, &plain);
    ui_view_attrs tall{};
    tall.mask = 0x10;
    tall.width = 10;
    tall.height = 24;
    ui_window_attrs attrs{};
    attrs.mask = 0x1 | 0x20 | 0x800000 | 0x1000000 | 0x8000000 | 0x80000000u;
    attrs.kind = 2;
    attrs.width = 200;
    attrs.height = 100;
    attrs.vertical_bar_kind = 2;
    attrs.horizontal_bar_kind = 3;
    attrs.horizontal_bar = {strip, nullptr, nullptr};
    attrs.mask2 = 0x8 | 0x10 | 0x40;
    attrs.horizontal_toolbar_kind = 2;
    attrs.horizontal_toolbar = {strip, &tall, nullptr};
    attrs.status_bar_kind = 2;
    ui_window *doc = uiwnc(context, &attrs);
    ASSERT_NE(doc, nullptr);
    ui_view *vertical = uiwngv(context, doc), *horizontal = uiwngh(context, doc);
    ASSERT_TRUE(vertical && horizontal);
    EXPECT_EQ(vertical->view_class, uisbvc(context));
    EXPECT_EQ(horizontal->view_class, strip);
    EXPECT_EQ(vertical->role, 2);
    ui_view *toolbar = uiwnght(context, doc), *status = uiwngst(context, doc);
    ASSERT_TRUE(toolbar && status);
    EXPECT_EQ(toolbar->view_class, strip);
    EXPECT_EQ(toolbar->height, 24) << "with the attributes asked for";
    EXPECT_EQ(status->view_class, uidnvc()) << "no class asked for: a drawn view";
    EXPECT_EQ(uiwngvt(context, doc), nullptr) << "kind 1: no vertical toolbar";
    uiwnzCloseWindow(context, doc);
    // A part that cannot be made leaves no window behind.
    attrs.horizontal_bar = {strip, nullptr, nullptr};
    ui_view_attrs parented{};
    parented.mask = 0x2;
    attrs.horizontal_toolbar = {strip, &parented, nullptr};
    EXPECT_EQ(uiwnc(context, &attrs), nullptr);
}

// Children drawn inside their parent's window: the parent's child region covers the shown ones,
// follows their showing, hiding and moving, and a paint of the parent exposes them while its
// own drawing keeps off them.
TEST_F(Windows, WindowlessChildrenMakeTheirParentsChildRegion)
{
    ui_view *parent = add_view(root, 0);
    ui_view_attrs size{};
    size.mask = 0x10;
    size.width = 100;
    size.height = 60;
    ASSERT_EQ(uivws(context, parent, &size), 0);
    ui_class_attrs plain{};
    plain.mask = UIVCA_NAME;
    plain.name = ui_string{const_cast<char *>("badge"), -1, 0};
    ui_view_class *badge = uivcc(context, &plain);
    ASSERT_NE(badge, nullptr);
    ui_view *child = gui::uivwzNew(context, parent->window, parent, nullptr, badge);
    ASSERT_NE(child, nullptr);
    child->flags |= VW_WINDOWLESS | VW_TAKES_EVENTS;
    child->callback = record_view;
    child->user_data = this;
    ui_view_attrs place{};
    place.mask = 0x4 | 0x10;
    place.x = 10;
    place.y = 5;
    place.width = 20;
    place.height = 8;
    ASSERT_EQ(uivws(context, child, &place), 0);
    auto box = [&]() {
        int l = 0, t = 0, r = 0, b = 0;
        win_region_box(uivwzChildRegion(context, parent), &l, &t, &r, &b);
        return std::vector<int>{l, t, r, b};
    };
    EXPECT_EQ(box(), (std::vector<int>{0, 0, 0, 0})) << "a hidden child covers nothing";
    uivwmp(context, child);
    EXPECT_TRUE(child->flags & VW_SHOWN);
    EXPECT_TRUE(parent->flags & VW_CHILD_REGION_STALE);
    EXPECT_EQ(box(), (std::vector<int>{10, 5, 30, 13}));
    place.mask = 0x4;
    place.x = 40;
    ASSERT_EQ(uivws(context, child, &place), 0);
    EXPECT_EQ(box(), (std::vector<int>{40, 5, 60, 13})) << "rebuilt after the move";

    drain();
    view_events.clear();
    win_invalidate(system_of(parent));
    parent->flags |= VW_CHILD_REGION_STALE;
    drain();
    bool exposed = false;
    for (const view_event &e : view_events)
        exposed = exposed || (e.view == child && e.code == UIEV_EXPOSE);
    EXPECT_TRUE(exposed) << "the parent's paint exposes its windowless child";

    uivwun(context, child);
    EXPECT_EQ(box(), (std::vector<int>{0, 0, 0, 0}));
    gui::uivwzFree(context, child, 1);
}

// A bar attached under the frame's document client takes its room from the client, also when
// the frame changes size, and gives it back when taken away.
intptr_t bar_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_PAINT)
        win_validate(window);
    return win_default_proc(window, message, wparam, lparam);
}

TEST_F(Windows, AnAttachedBottomBarSharesTheFrameWithTheClient)
{
    win_register_class("test_bar", bar_proc);
    win_window *bar = win_create("test_bar", "", WIN_STYLE_CHILD, 0, 0, 640, 22, frame());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(ui0wash(context, bar), 0);
    EXPECT_TRUE(win_is_shown(bar));
    auto rect = [](win_window *window) {
        int x, y, width, height;
        win_get_rect(window, &x, &y, &width, &height);
        return std::vector<int>{x, y, width, height};
    };
    EXPECT_EQ(rect(client()), (std::vector<int>{0, 0, 640, 458}));
    EXPECT_EQ(rect(bar), (std::vector<int>{0, 458, 640, 22}));
    win_move(frame(), 0, 0, 500, 300);
    drain();
    EXPECT_EQ(rect(client()), (std::vector<int>{0, 0, 500, 278}));
    EXPECT_EQ(rect(bar), (std::vector<int>{0, 278, 500, 22}));
    ASSERT_EQ(ui0wahi(context, bar), 0);
    EXPECT_FALSE(win_is_shown(bar));
    EXPECT_EQ(rect(client()), (std::vector<int>{0, 0, 500, 300}));
    win_destroy(bar);
}

}  // namespace


// A window is placed and sized at once, or, while it is minimised, when it is restored; the
// attributes only creation takes are refused.
TEST_F(Windows, AMinimisedWindowIsPlacedAndSizedAtItsRestore)
{
    ui_window *doc = document("Doc");
    auto position = [&] {
        int x = -1, y = -1;
        win_get_rect(system_of(doc), &x, &y, nullptr, nullptr);
        return std::pair{x, y};
    };
    ui_window_attrs attrs{};
    attrs.mask = 0x10 | 0x20;
    attrs.x = 30;
    attrs.y = 20;
    attrs.width = 150;
    attrs.height = 90;
    ASSERT_EQ(uiwns(context, doc, &attrs), 0);
    drain();
    EXPECT_EQ(position(), (std::pair{30, 20}));
    EXPECT_EQ(doc->content_width, 150);
    EXPECT_EQ(doc->content_height, 90);

    win_show_as(system_of(doc), WIN_SW_SHOWMINIMIZED);
    drain();
    attrs.x = 60;
    attrs.y = 40;
    attrs.width = 220;
    attrs.height = 110;
    ASSERT_EQ(uiwns(context, doc, &attrs), 0);
    drain();
    EXPECT_EQ(position(), (std::pair{30, 20}));
    EXPECT_EQ(doc->flags & (WN_MOVE_PENDING | WN_RESIZE_PENDING), uint32_t(WN_MOVE_PENDING | WN_RESIZE_PENDING));
    window_events.clear();
    win_show_as(system_of(doc), WIN_SW_SHOWNORMAL);
    drain();
    EXPECT_TRUE(window_saw(doc, UIEV_WIN_RESTORED));
    EXPECT_EQ(position(), (std::pair{60, 40}));
    EXPECT_EQ(doc->content_width, 220);
    EXPECT_EQ(doc->content_height, 110);
    EXPECT_EQ(uiwnzContentView(doc)->width, 220);
    EXPECT_EQ(doc->flags & (WN_MOVE_PENDING | WN_RESIZE_PENDING | WN_MINIMISED), 0u);

    const struct {
        uint32_t mask;
        int status;
    } refused[] = {{0x1, 4}, {0x400, 4}, {0x100 | 0x8, 0}};
    for (const auto &r : refused) {
        ui_window_attrs one{};
        one.mask = r.mask;
        EXPECT_EQ(uiwns(context, doc, &one), r.status) << r.mask;
    }
    EXPECT_EQ(uiwns(context, doc, nullptr), 17);
    uiwnzCloseWindow(context, doc);
}

namespace {

// With right-to-left support a window's reading order marks its system window and the first
// item of the bar its window carries; an edit control's alignment toward the start or end of
// its reading order is the side that order gives. Without the support neither is done.
TEST(ReadingOrder, WindowsAndEditControlsTakeTheirReadingOrder)
{
    for (const char *language : {"13", "9"}) {
        SCOPED_TRACE(language);
        bool rtl = language[0] == '1';
        setenv("WIN_USER_LANGUAGE", language, 1);
        win_use_manual_clock();
        ut_context *context = utcnc();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ASSERT_EQ(uiwsst(context, nullptr), 0);
        ui_window *root = nullptr;
        ASSERT_EQ(uiwsgr(context, &root), 0);
        win_menu *bar = win_menu_create();
        ASSERT_EQ(win_menu_insert(bar, -1, 0, 7, nullptr, "File"), 0);
        win_menu *old = nullptr;
        ASSERT_EQ(win_set_menu(root->system, bar, &old), 0);
        ui_view_attrs attrs{};
        attrs.mask = 0x10;
        attrs.width = 50;
        attrs.height = 20;
        ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
        ASSERT_NE(view, nullptr);
        auto *edit = reinterpret_cast<win_window *>(ui0mgvh(context, view));
        ASSERT_NE(edit, nullptr);

        ui_window_attrs order{};
        order.mask = 0x80000000u;
        order.mask2 = 0x400;
        const uint32_t marks = WIN_EXSTYLE_RTLREADING | WIN_EXSTYLE_RIGHT;
        for (uint32_t reading : {2u, 1u}) {
            order.reading_order = reading;
            int draws = win_menu_bar_draws(root->system);
            ASSERT_EQ(uiwns(context, root, &order), 0);
            uint32_t flags = 0;
            ASSERT_TRUE(win_menu_entry(bar, 0, &flags, nullptr, nullptr, nullptr));
            bool marked = rtl && reading == 2;
            EXPECT_EQ(win_get_ex_style(root->system) & marks, marked ? marks : 0u) << reading;
            EXPECT_EQ(flags & WIN_MFT_RIGHTORDER, marked ? uint32_t(WIN_MFT_RIGHTORDER) : 0u) << reading;
            EXPECT_EQ(win_menu_bar_draws(root->system), draws + (rtl ? 1 : 0)) << reading;
        }

        const uint32_t sides = WIN_ES_CENTER | WIN_ES_RIGHT;
        struct {
            int32_t reading_order, alignment;
            uint32_t side;
        } cases[] = {
            {2, 3, WIN_ES_RIGHT}, {2, 4, 0}, {1, 3, 0}, {1, 4, WIN_ES_RIGHT},
            {2, 0, WIN_ES_CENTER}, {2, 2, WIN_ES_RIGHT}, {2, 1, 0}, {1, 9, 0},
        };
        for (const auto &c : cases) {
            view->reading_order = c.reading_order;
            win_set_style(edit, win_get_style(edit) | sides);
            ASSERT_EQ(uivwzSetReadingOrder(context, view, c.alignment), rtl ? 0 : 4);
            if (!rtl)
                break;
            EXPECT_EQ(win_get_style(edit) & sides, c.side) << c.reading_order << " " << c.alignment;
            EXPECT_EQ(win_get_ex_style(edit) & WIN_EXSTYLE_RTLREADING,
                      c.reading_order == 2 ? uint32_t(WIN_EXSTYLE_RTLREADING) : 0u);
        }
        ASSERT_EQ(win_set_menu(root->system, old, &bar), 0);
        win_menu_destroy(bar);
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
        unsetenv("WIN_USER_LANGUAGE");
    }
}

}  // namespace

namespace {

// A document's system menu steps to the next document and closes as the close box does (the
// document stays for the application to destroy); keys typed while the frame's document client
// holds the focus reach the active window's key chain.
TEST_F(Windows, TheDocumentsSystemMenuAndTheClientsKeysReachTheToolkit)
{
    ui_window *first = document("First");
    ui_window *second = document("Second");
    ASSERT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(second)));
    win_send(system_of(second), WIN_SYSCOMMAND, WIN_SC_NEXTWINDOW, 0);
    drain();
    EXPECT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(first)));
    EXPECT_EQ(win_first_child(client()), system_of(second)) << "the one left goes to the back";

    window_events.clear();
    win_send(system_of(first), WIN_SYSCOMMAND, WIN_SC_CLOSE, 0);
    drain();
    EXPECT_TRUE(window_saw(first, UIEV_WIN_CLOSED));
    EXPECT_EQ(uiwnid(context, first), 0);

    window_events.clear();
    win_set_focus(client());
    win_key_input(WIN_KEYDOWN, 'A', 'a');
    win_key_input(WIN_KEYUP, 'A', 0);
    drain();
    EXPECT_TRUE(window_saw(first, UIEV_WIN_KEY)) << "typed into the document client, taken by no view";

    // A dialog's system menu closes it the same way.
    ui_window *dialog = uiwnzCreateDialog(context, "Ask", 100, 50);
    uiwnzSetCallback(dialog, record_window, this);
    drain();
    window_events.clear();
    win_send(system_of(dialog), WIN_SYSCOMMAND, WIN_SC_CLOSE, 0);
    drain();
    EXPECT_TRUE(window_saw(dialog, UIEV_WIN_CLOSED));
    uiwnzCloseWindow(context, dialog);
    for (ui_window *window : {first, second})
        uiwnzCloseWindow(context, window);
    drain();
}

// Moving through the frame's bar tells the application of each entry of its menu (event 17
// with the item's id) and of the end of the last one (18), also when the menu closes.
TEST_F(Windows, HighlightedEntriesOfTheApplicationMenuAreTold)
{
    install_menu();
    drain();
    int edit = -1;
    for (int i = 0; i < win_menu_count(bar()); ++i) {
        const char *text = nullptr;
        win_menu_entry(bar(), i, nullptr, nullptr, nullptr, &text);
        if (text && std::string(text).find("Edit") != std::string::npos)
            edit = i;
    }
    ASSERT_GE(edit, 0);
    win_menu *pull_down = nullptr;
    ASSERT_TRUE(win_menu_entry(bar(), edit, nullptr, nullptr, &pull_down, nullptr));
    uint32_t first_id = 0;
    ASSERT_TRUE(win_menu_entry(pull_down, 0, nullptr, &first_id, nullptr, nullptr));
    ws_events.clear();
    // As the user's moves come: while the loop runs.
    win_post(frame(), WIN_MENUSELECT, uintptr_t(WIN_MF_POPUP) << 16 | uintptr_t(edit), intptr_t(bar()));
    win_post(frame(), WIN_MENUSELECT, first_id, intptr_t(pull_down));
    win_post(frame(), WIN_MENUSELECT, 0xFFFF0000u, 0);
    drain();
    std::vector<uint32_t> codes;
    for (const auto &e : ws_events)
        if (e.code == UIEV_WS_MENU_ITEM || e.code == UIEV_WS_MENU_CLOSED)
            codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{UIEV_WS_MENU_ITEM, UIEV_WS_MENU_CLOSED, UIEV_WS_MENU_ITEM,
                                            UIEV_WS_MENU_CLOSED}));
    std::vector<uintptr_t> ids;
    for (const auto &e : ws_events)
        if (e.code == UIEV_WS_MENU_ITEM)
            ids.push_back(reinterpret_cast<uintptr_t>(e.target));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], 0x8003u) << "the command's entry is told by the item's own id";
}

// When the toolkit itself restores a maximised document (a new size asked for it), the
// activation and the stacking of the documents stay as they were.
TEST_F(Windows, TheToolkitsOwnRestoreLeavesActivationAndStackingAlone)
{
    ui_window *first = document("First");
    ui_window *second = document("Second");
    win_show_as(system_of(first), WIN_SW_SHOWMAXIMIZED);
    drain();
    auto stacking = [&] {
        std::vector<win_window *> bottom_up;
        for (win_window *child = win_first_child(client()); child; child = win_next_sibling(child))
            bottom_up.push_back(child);
        return bottom_up;
    };
    const std::vector<win_window *> before = stacking();
    const intptr_t active = win_send(client(), WIN_MDIGETACTIVE, 0, 0);
    window_events.clear();
    ui_window_attrs size{};
    size.mask = 0x20;
    size.width = 150;
    size.height = 90;
    ASSERT_EQ(uiwns(context, first, &size), 0);
    drain();
    EXPECT_FALSE(win_is_maximised(system_of(first)));
    EXPECT_EQ(stacking(), before);
    EXPECT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), active);
    for (ui_window *window : {first, second}) {
        EXPECT_FALSE(window_saw(window, UIEV_WIN_ACTIVATED));
        EXPECT_FALSE(window_saw(window, UIEV_WIN_DEACTIVATED));
    }
    for (ui_window *window : {first, second})
        uiwnzCloseWindow(context, window);
    drain();
}

// A minimised document paints the application's icon at its corner and leaves the rest of
// what it shows alone: no face, no parts.
TEST_F(Windows, AMinimisedDocumentPaintsItsIconAndNothingElse)
{
    ui_window *doc = document("Doc");
    win_show_as(system_of(doc), WIN_SW_SHOWMINIMIZED);
    drain();
    ASSERT_TRUE(doc->flags & WN_MINIMISED);
    constexpr uint32_t kMark = 0x123456;
    win_dc *dc = win_get_dc(system_of(doc));
    ASSERT_NE(dc, nullptr);
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, kMark);
    win_dc_rectangle(dc, 0, 0, 201, 101);
    win_release_dc(system_of(doc), dc);
    win_send(system_of(doc), WIN_PAINT, 0, 0);
    const win_icon *icon = win_load_system_icon(WIN_IDI_APPLICATION);
    win_dc *expected = win_dc_create(win_icon_width(icon), win_icon_height(icon));
    win_dc_set_pen(expected, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(expected, 0xFFFFFF);
    win_dc_rectangle(expected, 0, 0, win_icon_width(icon) + 1, win_icon_height(icon) + 1);
    win_draw_icon(expected, 0, 0, icon);
    dc = win_get_dc(system_of(doc));
    int differing = 0;
    for (int y = 0; y < win_icon_height(icon); ++y)
        for (int x = 0; x < win_icon_width(icon); ++x)
            differing += win_dc_get_pixel(dc, x, y) != win_dc_get_pixel(expected, x, y);
    EXPECT_EQ(differing, 0) << "the icon at the corner";
    EXPECT_EQ(win_dc_get_pixel(dc, 100, 60), kMark) << "nothing else painted";
    EXPECT_EQ(win_dc_get_pixel(dc, win_icon_width(icon) + 2, 2), kMark);
    win_release_dc(system_of(doc), dc);
    win_dc_destroy(expected);
    uiwnzCloseWindow(context, doc);
    drain();
}

// Hiding the active document raises the next visible one below it, passing over a hidden one.
TEST_F(Windows, HidingTheActiveDocumentRaisesTheNextVisibleOne)
{
    ui_window *first = document("First");
    ui_window *hidden = document("Hidden");
    ui_window *third = document("Third");
    ASSERT_EQ(uiwnhi(context, hidden), 0);
    win_send(client(), WIN_MDIACTIVATE, reinterpret_cast<uintptr_t>(system_of(third)), 0);
    drain();
    ASSERT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(third)));
    window_events.clear();
    ASSERT_EQ(uiwnhi(context, third), 0);
    drain();
    EXPECT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(first)));
    EXPECT_TRUE(window_saw(first, UIEV_WIN_ACTIVATED));
    EXPECT_FALSE(win_is_visible(system_of(hidden)));
    for (ui_window *window : {first, hidden, third})
        uiwnzCloseWindow(context, window);
    drain();
}

// The number of pull-downs tracked so far, when the window heard of its activation.
int g_tracked_at_activation = -1;
int note_activation(ut_context *, ui_event *event, void *)
{
    if (event->word[0] == UIEV_WIN_ACTIVATED)
        g_tracked_at_activation = win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr);
    return 0;
}

// A press on the frame's bar while the document stepped to is still to be told of its
// activation waits for it: the frame's procedure holds the press back, and once the document
// has heard it, the press is replayed on the bar, whose entry under it opens. A press with no
// activation to wait for opens at once, the first one too.
TEST_F(Windows, APressOnTheBarWaitsForTheActivationItFollows)
{
    install_menu();
    ui_window *first = document("First");
    ui_window *second = document("Second");
    ui_window *third = document("Third");
    ASSERT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(third)));
    for (ui_window *window : {first, second, third})
        uiwnzSetCallback(window, note_activation, nullptr);
    win_menu *pull_down = nullptr;
    int x = 0, y = 0;
    win_get_rect(frame(), &x, &y, nullptr, nullptr);
    const intptr_t on_first_entry = intptr_t(uint32_t(y + 5) << 16 | uint32_t(x + 5));
    auto press = [&] {
        EXPECT_EQ(win_send(frame(), WIN_NCHITTEST, 0, on_first_entry), WIN_HTMENU);
        win_menu_script_popup(0);
        win_send(frame(), WIN_NCLBUTTONDOWN, WIN_HTMENU, on_first_entry);
    };
    auto tracked = [] { return win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr); };

    // The press with the activation of the first document still queued.
    win_send(client(), WIN_MDIACTIVATE, reinterpret_cast<uintptr_t>(system_of(first)), 0);
    const int before = tracked();
    g_tracked_at_activation = -1;
    press();
    EXPECT_EQ(tracked(), before) << "held back";
    EXPECT_TRUE(root->flags & WN_PENDING_CLICK);
    drain();
    EXPECT_EQ(g_tracked_at_activation, before) << "the document hears of its activation first";
    EXPECT_EQ(tracked(), before + 1) << "then the press opens the entry";
    win_menu *shown = nullptr;
    win_menu_last_popup(&shown, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(win_menu_entry(bar(), 0, nullptr, nullptr, &pull_down, nullptr), 1);
    EXPECT_EQ(shown, pull_down) << "the first entry of the bar the activation left";
    EXPECT_FALSE(root->flags & WN_PENDING_CLICK);

    // Pressed again with the same document active, the entry opens at once; so it does with
    // another document active whose activation was told already.
    press();
    EXPECT_EQ(tracked(), before + 2);
    win_send(client(), WIN_MDIACTIVATE, reinterpret_cast<uintptr_t>(system_of(second)), 0);
    drain();
    press();
    EXPECT_EQ(tracked(), before + 3) << "no activation is left to replay it";
    EXPECT_FALSE(root->flags & WN_PENDING_CLICK);
    for (ui_window *window : {first, second, third})
        uiwnzCloseWindow(context, window);
    drain();
}

}  // namespace

// An application of a multi-byte set (Shift JIS): keys a window's own system window hears are
// handled there rather than by the run loop, so they are that window's and not the active one's.
class ShiftJisWindows : public Windows {
protected:
    void SetUp() override
    {
        language = "AMERICAN_AMERICA.JA16SJIS";
        Windows::SetUp();
    }
};

TEST_F(ShiftJisWindows, KeysAWindowHearsAreItsOwnAndAltWithNoMnemonicGoesToTheSystem)
{
    ui_window *first = document("First");
    ui_window *second = document("Second");
    ASSERT_EQ(win_send(client(), WIN_MDIGETACTIVE, 0, 0), intptr_t(system_of(second)));
    window_events.clear();
    view_events.clear();

    win_send(system_of(first), WIN_CHAR, 'k', 0);
    drain();
    EXPECT_TRUE(window_saw(first, UIEV_WIN_KEY)) << "the window that heard it";
    EXPECT_FALSE(window_saw(second, UIEV_WIN_KEY)) << "not the active one";

    // Alt and a character that no entry of the bar marks is the system's, no toolkit key.
    window_events.clear();
    const intptr_t with_alt = intptr_t(1) << 29;
    win_send(system_of(first), WIN_SYSCHAR, 'z', with_alt);
    drain();
    EXPECT_FALSE(window_saw(first, UIEV_WIN_KEY));
    EXPECT_FALSE(window_saw(second, UIEV_WIN_KEY));

    // The help key is a help request of the active window, not a key.
    window_events.clear();
    win_send(system_of(first), WIN_KEYDOWN, 0x70, 0);
    drain();
    EXPECT_TRUE(window_saw(second, UIEV_WIN_HELP));
    EXPECT_FALSE(window_saw(first, UIEV_WIN_KEY));
    EXPECT_EQ(gui::application(context)->help_key, 0);

    for (ui_window *window : {first, second})
        uiwnzCloseWindow(context, window);
    drain();
}

// With no document up, a key the frame hears is its own event, and Alt with no mnemonic of
// its bar is left to the system.
TEST_F(ShiftJisWindows, TheFramesOwnKeysAreItsEvents)
{
    uiwnzSetCallback(root, record_window, this);
    window_events.clear();
    win_send(frame(), WIN_CHAR, 'q', 0);
    drain();
    EXPECT_TRUE(window_saw(root, UIEV_WIN_KEY)) << "the frame that heard it";
    window_events.clear();
    win_send(frame(), WIN_SYSCHAR, 'z', intptr_t(1) << 29);
    drain();
    EXPECT_FALSE(window_saw(root, UIEV_WIN_KEY)) << "the system's";
}
