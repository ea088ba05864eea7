// Pop-up menus: items limited to the fields pop-ups use and shown without mnemonics or
// accelerators, the chosen item reaching the view with the value given before the call
// returns, the button that picks, items read back and set again, and the standard edit items
// following the active window.
#include <string>
#include <vector>

#include "menu_builder.h"
#include "toolkit_fixture.h"
#include "win_menu.h"

namespace {

struct chosen_event {
    ui_view *view;
    uintptr_t id, checked, value;
};

class Popups : public Toolkit {
protected:
    std::vector<chosen_event> chosen;
    ui_view *view = nullptr;

    static int record_view(ut_context *, ui_event *event, void *user)
    {
        auto *self = static_cast<Popups *>(user);
        if (event->word[0] == UIEV_POPUP_CHOSEN)
            self->chosen.push_back({reinterpret_cast<ui_view *>(event->word[1]), event->word[2], event->word[3],
                                    event->word[4]});
        return 0;
    }

    void SetUp() override
    {
        Toolkit::SetUp();
        ui_view_attrs attrs{};
        attrs.mask = 0x1 | 0x4 | 0x10;
        attrs.callback = record_view;
        attrs.user_data = this;
        attrs.x = 30;
        attrs.y = 20;
        attrs.width = 100;
        attrs.height = 50;
        view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
        ASSERT_NE(view, nullptr);
        uivwmt(context, view);
        uivwmp(context, uiwnzTopView(root));
        drain();
    }

    void TearDown() override
    {
        uivwd(context, view);
        drain();
        Toolkit::TearDown();
    }

    win_window *view_window() { return static_cast<win_window *>(ui0mgvh(context, view)); }

    // The items of the pop-up as the platform shows them.
    std::string shown(ui_popup *popup)
    {
        ui_popup_record got{};
        got.mask = 0x1;
        EXPECT_EQ(uipug(context, popup, &got), 0);
        std::string text;
        for (int32_t i = 0; i < got.menu.nitems; ++i) {
            text += i ? "|" : "";
            text += got.menu.items[i]->label.text ? got.menu.items[i]->label.text : "-";
        }
        uipuf(context, &got);
        return text;
    }

    ui_popup *make(MenuBuilder &builder, const std::vector<item_def> &items, int32_t button = 0)
    {
        ui_popup_record record{};
        record.mask = 0x1 | (button ? 0x2 : 0);
        record.menu = builder.build(items);
        record.button = button;
        return uipuc(context, &record);
    }
};

// What the platform showed last: its entries as text, and the command id of one of them.
win_menu *last_tracked()
{
    win_menu *menu = nullptr;
    win_menu_last_popup(&menu, nullptr, nullptr, nullptr, nullptr);
    return menu;
}

// The items show without mnemonics or accelerators; the pick reaches the view with the item's
// id, its new check state and the value given, before uipupop returns.
TEST_F(Popups, TheChosenItemReachesTheViewWithItsValue)
{
    size_t menus_before = win_menu_live();
    MenuBuilder builder;
    item_def print{L | I | M | 0x40, 21, "Print", 0, 'P'};
    print.accelerator = ui_key{0, 'P', UIKY_CONTROL, 0};
    ui_popup *popup = make(builder, {{L | I | T, 20, "Ruler", 1}, print, {T, 0, nullptr, 3}, {L | I, 22, "Close"}});
    ASSERT_NE(popup, nullptr);

    int tracked_before = win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(uipupop(context, popup, view, 5, 6, 77), 0);
    EXPECT_TRUE(chosen.empty()) << "dismissed without a pick";
    uint32_t flags = 0;
    int x = 0, y = 0;
    win_window *owner = nullptr;
    EXPECT_EQ(win_menu_last_popup(nullptr, &flags, &x, &y, &owner), tracked_before + 1);
    EXPECT_EQ(flags, uint32_t(WIN_TPM_RIGHTBUTTON)) << "the right button picks unless set";
    EXPECT_EQ(owner, view_window());
    int sx = 5, sy = 6;
    win_client_to_screen(view_window(), &sx, &sy);
    EXPECT_EQ(x, sx);
    EXPECT_EQ(y, sy);
    EXPECT_EQ(menu_text(last_tracked()), "Ruler|Print|-|Close") << "no mnemonic and no accelerator added";

    uint32_t ruler = command_of(last_tracked(), "Ruler");
    ASSERT_NE(ruler, 0u);
    EXPECT_EQ(ruler & 0x8000, 0u) << "not an application-menu command";
    win_menu_script_popup(ruler);
    ASSERT_EQ(uipupop(context, popup, view, 5, 6, 77), 0);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].view, view);
    EXPECT_EQ(chosen[0].id, 20u);
    EXPECT_EQ(chosen[0].checked, 1u);
    EXPECT_EQ(chosen[0].value, 77u);
    EXPECT_EQ(menu_text(last_tracked()), "*Ruler|Print|-|Close") << "checked in the shown menu";
    win_menu_script_popup(command_of(last_tracked(), "Ruler"));
    ASSERT_EQ(uipupop(context, popup, view, 0, 0, -3), 0);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].checked, 0u) << "a check item toggles";
    EXPECT_EQ(intptr_t(chosen[1].value), -3);

    // The left button, once set.
    ui_popup_record left{};
    left.mask = 0x2;
    left.button = 1;
    ASSERT_EQ(uipus(context, popup, &left), 0);
    ASSERT_EQ(uipupop(context, popup, view, 0, 0, 0), 0);
    win_menu_last_popup(nullptr, &flags, nullptr, nullptr, nullptr);
    EXPECT_EQ(flags, uint32_t(WIN_TPM_LEFTBUTTON));
    uipud(context, popup);
    EXPECT_EQ(win_menu_live(), menus_before) << "the holder and the items' menus are gone";
}

// Items read back set the same items again; a set that cannot be built keeps the old items;
// a pop-up without items cannot show.
TEST_F(Popups, ItemsRoundTripAndABadSetKeepsThem)
{
    MenuBuilder builder;
    item_def open{L | I | 0x4000, 1, "Open"};
    ui_popup *popup = make(builder, {open, {L | I | S, 0, "More", 0, 0, 0, 0, {{L | I, 2, "Inner"}}},
                                     {L | I | H, 3, "Hidden", 0, 0, 1}});
    ASSERT_NE(popup, nullptr);
    ui_popup_record got{};
    got.mask = 0x1 | 0x2;
    ASSERT_EQ(uipug(context, popup, &got), 0);
    EXPECT_EQ(got.button, 4);
    ASSERT_EQ(got.menu.nitems, 3);
    ASSERT_EQ(uipupop(context, popup, view, 0, 0, 0), 0);
    std::string before = menu_text(last_tracked());
    EXPECT_EQ(before, "Open|More{Inner}");

    ui_popup *again = uipuc(context, &got);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(uipupop(context, again, view, 0, 0, 0), 0);
    EXPECT_EQ(menu_text(last_tracked()), before);
    uipuf(context, &got);
    uipud(context, again);

    ui_popup_record broken{};
    broken.mask = 0x1;
    ui_menu_item_record *missing[1] = {nullptr};
    broken.menu = ui_menu_description{1, missing};
    EXPECT_NE(uipus(context, popup, &broken), 0);
    ASSERT_EQ(uipupop(context, popup, view, 0, 0, 0), 0);
    EXPECT_EQ(menu_text(last_tracked()), before) << "the old items stay";
    ui_menu_item_record item{};
    item.mask = UIMIA_LABEL;
    EXPECT_EQ(uipugi(context, popup, 2, &item), 0);
    EXPECT_STREQ(item.label.text, "Inner");
    uipuif(context, &item);
    EXPECT_EQ(uipugi(context, popup, 99, &item), 1);

    uint32_t mask = 0xFFFF;
    uipumniu(context, &mask);
    EXPECT_EQ(mask, 0x578Bu);

    ui_popup_record none{};
    none.mask = 0x1;
    ASSERT_EQ(uipus(context, popup, &none), 0);
    EXPECT_EQ(uipupop(context, popup, view, 0, 0, 0), 4099);
    EXPECT_EQ(uipusi(context, popup, 1, &item), 1) << "no items";
    uipud(context, popup);
}

// Cut, Copy, Clear and Paste: all enabled with no active window; with an active window that
// has no focus view or paste view, disabled.
TEST_F(Popups, EditItemsFollowTheActiveWindow)
{
    MenuBuilder builder;
    ui_popup *popup = make(builder, {{I, 0x8003, nullptr}, {I, 0x8004, nullptr}, {I, 0x8006, nullptr},
                                     {I, 0x8005, nullptr}, {L | I, 7, "Other"}});
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(uipupop(context, popup, view, 0, 0, 0), 0);
    EXPECT_EQ(menu_text(last_tracked()), "Cut\tControl+X|Copy\tControl+C|Clear\tDelete|Paste\tControl+V|Other")
        << "no mnemonics in a pop-up";

    ui_window *dialog = uiwnzCreateDialog(context, "Active", 100, 50);
    ASSERT_NE(dialog, nullptr);
    drain();
    ASSERT_EQ(uipupop(context, popup, view, 0, 0, 0), 0);
    EXPECT_EQ(menu_text(last_tracked()),
              "~Cut\tControl+X|~Copy\tControl+C|~Clear\tDelete|~Paste\tControl+V|Other");
    uiwnzCloseWindow(context, dialog);
    drain();
    uipud(context, popup);
}

}  // namespace
