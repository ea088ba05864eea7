// The toolbar: attributes and their refusals, buttons from menu item records (the standard
// kinds among them), the layout of rows and columns, presses and releases turned into menu
// commands, toolbar commands and button states, and the tool tip on a stopped clock. The
// buttons' icons are ".ico" files that ImageMagick makes for the run.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "kolvane.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "toolbar_internal.h"
#include "ut_context.h"
#include "win.h"
#include "win_controls.h"
#include "win_dc.h"
#include "win_module.h"

namespace {

struct heard {
    uint32_t code;
    uintptr_t words[6];
};

class Toolbar : public ::testing::Test {
protected:
    static inline TemporaryFolder *icons = nullptr;
    ut_context *context = nullptr;
    ui_window *root = nullptr;
    ui_view *panel = nullptr;
    std::vector<heard> events;
    std::vector<ui_menu_item_record> records;

    // Medium and large icons of three buttons; "NONE" has no file.
    static void SetUpTestSuite()
    {
        icons = new TemporaryFolder{"toolbar-icons"};
        std::string script;
        for (const char *name : {"OPENM", "SAVEM", "FINDM", "OPENL", "SAVEL", "FINDL", "CUTM", "CUTL", "PRINTM"})
            script += "convert -size 16x16 xc:'#ff0000' '" + icons->file(std::string(name) + ".ico") + "' && ";
        script += "convert -size 16x16 xc:none -fill '#ff0000' -draw 'rectangle 2,2 7,7' '" + icons->file("HOLEM.ico") +
                  "' && ";
        script += "convert -size 32x32 xc:'#0000ff' '" + icons->file("WIDEM.ico") + "' 2>&1";
        int status = -1;
        std::string made = run_command(script, &status);
        ASSERT_EQ(status, 0) << made << " (ImageMagick comes from scripts/setup)";
    }
    static void TearDownTestSuite()
    {
        delete icons;
        icons = nullptr;
    }

    static int record(ut_context *, ui_event *event, void *user)
    {
        auto *self = static_cast<Toolbar *>(user);
        heard h{uint32_t(event->word[0]), {}};
        for (int i = 0; i < 6; ++i)
            h.words[i] = event->word[2 + i];
        self->events.push_back(h);
        return 0;
    }

    void SetUp() override
    {
        ::setenv("QDL_ZM23_ICON", icons->str().c_str(), 1);
        win_use_manual_clock();
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        start();
    }

    void start()
    {
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ui_ws_attrs ws{};
        ws.mask = 0x1;
        ws.callback = record;
        ws.user_data = this;
        ASSERT_EQ(uiwsst(context, &ws), 0);
        ASSERT_EQ(uiwsgr(context, &root), 0);
        ui_view_attrs attrs{};
        attrs.mask = 0x4 | 0x10 | 0x80000000u;
        attrs.width = 1024;
        attrs.height = 768;
        attrs.mask2 = 0x1;
        attrs.mapped = 1;
        panel = uivwc(context, uidnvc(), root->content, &attrs, nullptr);
        ASSERT_NE(panel, nullptr);
        drain();
    }

    // The application again, started after the given preparation.
    template <class Preparation>
    void restart(Preparation prepare)
    {
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        prepare();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        start();
    }

    void TearDown() override
    {
        drain();
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
        ::unsetenv("QDL_ZM23_ICON");
    }

    void drain()
    {
        int quit = 0;
        ASSERT_EQ(uiwsrnb(context, &quit), 0);
    }

    void advance(uint32_t ms)
    {
        win_advance_clock(ms);
        drain();
    }

    static ui_string text(const char *t)
    {
        return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0};
    }

    // A button record: type, id, icon base name and label (null: none).
    static ui_menu_item_record button(int32_t type, uint16_t id, const char *icon, const char *label = nullptr)
    {
        ui_menu_item_record r{};
        r.mask = UIMIA_TYPE | UIMIA_ID;
        r.type = type;
        r.id = id;
        if (icon) {
            r.mask |= UIMIA_ICON;
            r.icon = text(icon);
        }
        if (label) {
            r.mask |= UIMIA_LABEL | UIMIA_HELP;
            r.label = text(label);
            r.help = text(label);
        }
        return r;
    }

    // A shown toolbar at (x, y) of the panel, sized by its own preference unless given.
    ui_view *toolbar(std::vector<ui_menu_item_record> buttons, int x = 0, int y = 0, int32_t label_mode = 1,
                     int32_t role = -1, int width = 0, int height = 0)
    {
        records = std::move(buttons);
        std::vector<ui_menu_item_record *> list;
        for (auto &r : records)
            list.push_back(&r);
        ui_toolbar_attrs attrs{};
        attrs.mask = UITBA_MENU | UITBA_SHOWLABELS;
        attrs.menu = ui_menu_description{int32_t(list.size()), list.data()};
        attrs.showlabels = label_mode;
        ui_view_attrs view{};
        view.mask = 0x1 | 0x4 | 0x40000000 | 0x80000000u;
        view.callback = record;
        view.user_data = this;
        view.x = int16_t(x);
        view.y = int16_t(y);
        view.event_mask = 0xF;
        view.mask2 = 0x1;
        view.mapped = 1;
        if (role >= 0) {
            view.mask |= 0x1000000;
            view.role = role;
        }
        if (width) {
            view.mask |= 0x8;
            view.inner_width = uint16_t(width);
            view.inner_height = uint16_t(height);
        }
        ui_view *made = uitbc(context, panel, &view, &attrs);
        drain();
        return made;
    }

    tb::layout *layout_of(ui_view *view)
    {
        return tb::data_of(view)->placed;
    }

    std::vector<heard> heard_of(uint32_t code)
    {
        std::vector<heard> found;
        for (const heard &h : events)
            if (h.code == code)
                found.push_back(h);
        return found;
    }

    ui_menu_item_record read(ui_view *view, uint16_t id, uint32_t mask)
    {
        ui_menu_item_record r{};
        r.mask = mask;
        EXPECT_EQ(uitbgi(context, view, id, &r), 0);
        return r;
    }

    std::string string_of(const ui_string &s)
    {
        return s.text ? std::string(s.text, size_t(s.length)) : std::string();
    }

    // The centre of a shown button.
    std::pair<int, int> centre(ui_view *view, int index)
    {
        const tb::entry &e = layout_of(view)->entries[index];
        return {e.x + e.width / 2, e.y + e.height / 2};
    }

    void click(ui_view *view, int index)
    {
        auto [x, y] = centre(view, index);
        win_mouse_input(view->system, WIN_LBUTTONDOWN, x, y);
        win_mouse_input(view->system, WIN_LBUTTONUP, x, y);
        drain();
    }

    void hover(ui_view *view, int index)
    {
        auto [x, y] = centre(view, index);
        win_mouse_input(view->system, WIN_MOUSEMOVE, x, y);
        drain();
    }

    tb::tips *tips()
    {
        return gui::application(context)->toolbar_tips;
    }

    bool tip_shown()
    {
        return tips() && tips()->window && win_is_shown(tips()->window->system);
    }
};

// Each bad value is refused with 8, and nothing after the bad field is applied.
TEST_F(Toolbar, BadAttributesAreRefusedBeforeAnythingAfterThemChanges)
{
    ui_view *bar = toolbar({button(0, 1, "OPEN")});
    ASSERT_NE(bar, nullptr);
    const struct {
        const char *what;
        uint32_t mask;
        int32_t iconsize, showlabels;
        int16_t bevel;
    } cases[] = {
        {"icon size 3", 0x2 | 0x8, 3, 0, 4},
        {"label mode 3", 0x4 | 0x2 | 0x8, 2, 3, 4},
        {"negative bevel", 0x8 | 0x1, 1, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui_toolbar_attrs attrs{};
        attrs.mask = c.mask;
        attrs.iconsize = c.iconsize;
        attrs.showlabels = c.showlabels;
        attrs.bevelwd = c.bevel;
        EXPECT_EQ(uitbs(context, bar, &attrs), 8);
        ui_toolbar_attrs got{};
        got.mask = UITBA_MENU | UITBA_ICONSIZE | UITBA_SHOWLABELS | UITBA_BEVELWD;
        ASSERT_EQ(uitbg(context, bar, &got), 0);
        EXPECT_EQ(got.iconsize, 1);
        EXPECT_EQ(got.showlabels, 1);
        EXPECT_EQ(got.bevelwd, 1);
        EXPECT_EQ(got.menu.nitems, 1);
        uitbf(context, &got);
    }
    ui_toolbar_attrs wide{};
    wide.mask = 0x10;
    EXPECT_EQ(uitbg(context, bar, &wide), 6);
    ui_toolbar_attrs plain{};
    plain.mask = UITBA_SHOWLABELS;
    EXPECT_EQ(uitbs(context, panel, &plain), 17) << "a view of another class is no toolbar";
    EXPECT_EQ(uitbg(context, panel, &plain), 17);
    ui_menu_item_record change = button(0, 2, nullptr);
    EXPECT_EQ(uitbsi(context, bar, 1, &change), 4) << "type and id are fixed";
    change.mask = UIMIA_ACCELERATOR;
    EXPECT_EQ(uitbsi(context, bar, 1, &change), 4) << "so is the accelerator";
    change.mask = UIMIA_LABEL;
    EXPECT_EQ(uitbsi(context, bar, 9, &change), 17);
    ui_menu_item_record none{};
    EXPECT_EQ(uitbgi(context, bar, 9, &none), 17);
    ui_menu_item_record got = read(bar, 1, 0x40 | 0x10);
    EXPECT_EQ(got.accelerator.charset, 351);
    EXPECT_EQ(string_of(got.icon), "OPEN") << "the icon name comes back without its size letter";
    uitbif(context, &got);
    ui_menu_item_record masked{};
    masked.mask = UIMIA_TYPE | UIMIA_ID | UIMIA_FONT | UIMIA_LABEL | UIMIA_ICON | UIMIA_MNEMONIC | UIMIA_ACCELERATOR |
                  UIMIA_HIDDEN | UIMIA_ENABLED | UIMIA_STATE | UIMIA_STARTGROUP | UIMIA_TEAROFF | UIMIA_SUBMENU |
                  UIMIA_OLECLIENTGROUP | UIMIA_HELP;
    uitbmniu(context, &masked);
    EXPECT_EQ(masked.mask, 0x479Fu);
}

// Large icons with a bevel of 1 given together: the bevel stays 1, the icons are the large
// ones ("L") and the separators 16 wide; the buttons 24 plus twice the bevel.
TEST_F(Toolbar, LargeIconsKeepABevelGivenWithThem)
{
    ui_view *bar = toolbar({button(0, 1, "OPEN"), button(3, 0, nullptr), button(0, 2, "SAVE")});
    ASSERT_NE(bar, nullptr);
    ui_toolbar_attrs attrs{};
    attrs.mask = UITBA_ICONSIZE | UITBA_BEVELWD;
    attrs.iconsize = 2;
    attrs.bevelwd = 1;
    ASSERT_EQ(uitbs(context, bar, &attrs), 0);
    ui_toolbar_attrs got{};
    got.mask = UITBA_ICONSIZE | UITBA_SHOWLABELS | UITBA_BEVELWD;
    ASSERT_EQ(uitbg(context, bar, &got), 0);
    EXPECT_EQ(got.iconsize, 2);
    EXPECT_EQ(got.bevelwd, 1);
    EXPECT_EQ(string_of(tb::data_of(bar)->items[0].icon), "OPENL");
    tb::layout *placed = layout_of(bar);
    ASSERT_EQ(placed->count, 3);
    EXPECT_EQ(placed->entries[0].width, 26);
    EXPECT_EQ(placed->entries[1].width, 16);
    EXPECT_EQ(placed->entries[1].height, 16);
    // x: 3, then 3 + 27 = 30 for the separator, 30 + 17 = 47 for the second button
    EXPECT_EQ(placed->entries[1].x, 30);
    EXPECT_EQ(placed->entries[2].x, 47);
}

// Standard kinds get their stock texts and icons; Help is hidden whatever the record says.
TEST_F(Toolbar, StandardButtonsTakeTheirStockTextsAndIcons)
{
    ui_menu_item_record help = button(0, 0x8001, nullptr);
    help.mask |= UIMIA_HIDDEN;
    help.hidden = 0;
    ui_view *bar = toolbar({help, button(0, 0x8003, nullptr), button(0, 0x800E, nullptr)});
    ASSERT_NE(bar, nullptr);
    ui_menu_item_record h = read(bar, 0x8001, 0x80);
    EXPECT_EQ(h.hidden, 1);
    ui_menu_item_record cut = read(bar, 0x8003, 0x8 | 0x10 | 0x4000 | 0x80);
    const char *stock = uizlmgt(gui::application(context), 9);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(string_of(cut.label), stock);
    EXPECT_EQ(string_of(cut.help), stock);
    EXPECT_EQ(string_of(cut.icon), "CUT");
    EXPECT_EQ(cut.hidden, 0);
    uitbif(context, &cut);
    EXPECT_EQ(string_of(tb::data_of(bar)->items[1].icon), "CUTM");
    EXPECT_EQ(layout_of(bar)->count, 2) << "Cut and Print are shown";
}

// A button whose icon does not exist is hidden for good and takes no place; the size asked of
// a row is the last frame's right plus 3 by the tallest frame plus 6.
TEST_F(Toolbar, AButtonWithoutItsIconTakesNoPlace)
{
    ui_view *bar = toolbar({button(0, 1, "OPEN"), button(0, 2, "NONE"), button(0, 3, "SAVE")});
    ASSERT_NE(bar, nullptr);
    tb::layout *placed = layout_of(bar);
    ASSERT_EQ(placed->count, 2);
    EXPECT_EQ(placed->entries[1].button->id, 3);
    EXPECT_EQ(read(bar, 2, 0x80).hidden, 1);
    // buttons of 18 + 2: x 3 and 24; frames from x - 1 to x + 21
    EXPECT_EQ(placed->entries[1].x, 24);
    ui_view_attrs size{};
    size.mask = 0x8;
    ASSERT_EQ(uivwg(context, bar, &size), 0);
    EXPECT_EQ(size.inner_width, placed->entries[1].right + 3);
    EXPECT_EQ(size.inner_width, 48);
    EXPECT_EQ(size.inner_height, 22 + 6);
    // showing it again through the record does not bring it back: the icon is still missing
    ui_menu_item_record shown{};
    shown.mask = UIMIA_HIDDEN;
    shown.hidden = 0;
    ASSERT_EQ(uitbsi(context, bar, 2, &shown), 0);
    EXPECT_EQ(layout_of(bar)->count, 2);
}

// Rows and columns as the layout places them.
TEST_F(Toolbar, LayoutsOfColumnsAndRowsWithLabels)
{
    // A column (narrower than high) with labels: each label 2 below its button, the column
    // longer by them.
    ui_view *column = toolbar({button(0, 1, "OPEN", "Open"), button(0, 2, "SAVE", "Save")}, 0, 0, 2, -1, 60, 200);
    ASSERT_NE(column, nullptr);
    tb::layout *placed = layout_of(column);
    ASSERT_EQ(placed->horizontal, 0);
    const tb::entry &first = placed->entries[0];
    const tb::entry &second = placed->entries[1];
    ASSERT_GT(first.label_height, 0);
    EXPECT_EQ(first.y, 3);
    EXPECT_EQ(second.y, 3 + 20 + 1 + 2 + first.label_height);
    EXPECT_EQ(first.label_y, 20 - first.box_y + 1) << "the baseline one unit below the button plus the ascent";
    EXPECT_EQ(first.x, (60 - 20) / 2);
    uivwd(context, column);
    drain();

    // A label wider than its button widens the slot and centres the button in it.
    ui_view *row = toolbar({button(0, 1, "OPEN", "A much longer label"), button(0, 2, "SAVE", "S")}, 0, 0, 2);
    ASSERT_NE(row, nullptr);
    placed = layout_of(row);
    ASSERT_EQ(placed->horizontal, 1);
    const tb::entry &wide = placed->entries[0];
    ASSERT_GT(wide.label_width, 21);
    EXPECT_EQ(wide.x, 3 + (wide.label_width - 21 + 1) / 2);
    EXPECT_EQ(placed->entries[1].x, 3 + wide.label_width + 2);
}

// Right to left (a Hebrew user's application): the first button at the right end.
TEST_F(Toolbar, RightToLeftPutsTheFirstButtonAtTheRightEnd)
{
    restart([] { ::setenv("WIN_USER_LANGUAGE", "13", 1); });
    ::unsetenv("WIN_USER_LANGUAGE");
    ui_view *bar = toolbar({button(0, 1, "OPEN"), button(0, 2, "SAVE")}, 0, 0, 1, -1, 200, 30);
    ASSERT_NE(bar, nullptr);
    ui_view_attrs rtl{};
    rtl.mask = 0x80000000u;
    rtl.mask2 = 0x2;
    rtl.reading_order = 2;
    ASSERT_EQ(uivws(context, bar, &rtl), 0);
    tb::layout *placed = layout_of(bar);
    EXPECT_EQ(placed->entries[0].x, 200 - 20 - 3);
    EXPECT_EQ(placed->entries[1].x, 200 - 20 - 24);
}

// A release on a button runs its command: the application menu's when it has the id, else
// the toolbar command; check buttons toggle, radio buttons check within their group only.
TEST_F(Toolbar, ReleasesRunCommandsAndKeepButtonStates)
{
    ui_menu_item_record find{};
    find.mask = UIMIA_TYPE | UIMIA_ID | UIMIA_LABEL;
    find.id = 7;
    find.label = text("&Find");
    ui_menu_item_record greyed = find;
    greyed.mask |= UIMIA_ENABLED;
    greyed.id = 10;
    greyed.label = text("&Replace");
    greyed.enabled = 0;
    ui_menu_item_record *pull_down_items[] = {&find, &greyed};
    ui_menu_item_record pull_down{};
    pull_down.mask = UIMIA_LABEL | UIMIA_SUBMENU;
    pull_down.label = text("&Edit");
    pull_down.submenu = ui_menu_description{2, pull_down_items};
    ui_menu_item_record *bar_items[] = {&pull_down};
    ui_menu_description menu{1, bar_items};
    ASSERT_EQ(uiwssm(context, &menu), 0);

    ui_menu_item_record first_radio = button(2, 21, "SAVE");
    ui_menu_item_record second_group = button(2, 23, "OPEN");
    second_group.mask |= UIMIA_STARTGROUP;
    second_group.startgroup = 1;
    ui_view *bar = toolbar({button(0, 7, "FIND"), button(0, 8, "OPEN"), button(1, 9, "SAVE"), first_radio,
                            button(2, 22, "FIND"), second_group, button(2, 24, "SAVE"), button(0, 10, "OPEN")});
    ASSERT_NE(bar, nullptr);
    // The menu's item chosen sends its own event 7; a toolbar command after it would be a second.
    const struct {
        int clicked;
        uint16_t heard;   // the id of the one event 7, or 0 for none
        int beeps;
    } commands[] = {{0, 7, 0}, {1, 8, 0}, {7, 0, 1}};
    for (const auto &c : commands) {
        events.clear();
        int beeps = win_beep_count();
        click(bar, c.clicked);
        auto heard = heard_of(UIEV_TOOLBAR_COMMAND);
        ASSERT_EQ(heard.size(), c.heard ? 1u : 0u) << "button " << c.clicked;
        if (c.heard) {
            EXPECT_EQ(heard[0].words[0], c.heard);
        }
        EXPECT_EQ(win_beep_count() - beeps, c.beeps) << "a disabled menu item beeps";
        EXPECT_EQ(heard_of(UIEV_STATUS_HELP).size(), 1u);
        EXPECT_EQ(heard_of(UIEV_STATUS_HELP_CLEAR).size(), 1u);
    }

    click(bar, 2);
    EXPECT_EQ(read(bar, 9, 0x200).state, 1);
    click(bar, 2);
    EXPECT_EQ(read(bar, 9, 0x200).state, 0);

    const struct {
        int clicked;
        std::vector<int> checked;   // states of ids 21 to 24
    } radios[] = {{3, {1, 0, 0, 0}}, {4, {0, 1, 0, 0}}, {6, {0, 1, 0, 1}}, {5, {0, 1, 1, 0}}};
    for (const auto &r : radios) {
        click(bar, r.clicked);
        std::vector<int> got;
        for (uint16_t id = 21; id <= 24; ++id)
            got.push_back(read(bar, id, 0x200).state);
        EXPECT_EQ(got, r.checked) << "after a click on button " << r.clicked;
    }
}

// A disabled button with the beeping disable style beeps and runs nothing; a press dragged
// off its button and released runs nothing either.
TEST_F(Toolbar, DisabledButtonsAndReleasesOutsideRunNothing)
{
    restart([] { win_module_add_text(0x400000, "TEXT", "uiToolbarDisableStyle", "uiTOOLBARDISABLESTYLE_BEEP"); });
    win_module_clear_texts(0x400000);
    ui_menu_item_record disabled = button(0, 1, "OPEN");
    disabled.mask |= UIMIA_ENABLED;
    disabled.enabled = 0;
    ui_view *bar = toolbar({disabled, button(0, 2, "SAVE")});
    ASSERT_NE(bar, nullptr);
    events.clear();
    int beeps = win_beep_count();
    click(bar, 0);
    EXPECT_EQ(win_beep_count(), beeps + 1);
    EXPECT_TRUE(heard_of(UIEV_TOOLBAR_COMMAND).empty());

    auto [x, y] = centre(bar, 1);
    win_mouse_input(bar->system, WIN_LBUTTONDOWN, x, y);
    win_mouse_input(bar->system, WIN_MOUSEMOVE, x + 40, y);
    drain();
    EXPECT_EQ(tb::data_of(bar)->pressed_look, 0) << "raised again once the pointer left the button";
    win_mouse_input(bar->system, WIN_LBUTTONUP, x + 40, y);
    drain();
    EXPECT_TRUE(heard_of(UIEV_TOOLBAR_COMMAND).empty());
    EXPECT_EQ(tb::data_of(bar)->armed, nullptr);
}

// The tip: 500 ms of rest show it under the button with the status help; the next button's
// shows at once; near the bottom of the screen it goes above the button; Alt held or labels
// drawn with the buttons show none, but the status help comes all the same.
TEST_F(Toolbar, TipsShowAfterTheDelayThenAtOnce)
{
    ui_view *bar = toolbar({button(0, 1, "OPEN", "Open"), button(0, 2, "SAVE", "Save")}, 100, 50);
    ASSERT_NE(bar, nullptr);
    events.clear();
    hover(bar, 0);
    advance(499);
    EXPECT_FALSE(tip_shown());
    advance(1);
    ASSERT_TRUE(tip_shown());
    auto help = heard_of(UIEV_STATUS_HELP);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].words[0], 1u);
    EXPECT_EQ(string_of(*reinterpret_cast<const ui_string *>(help[0].words[3])), "Open");
    int x = 0, y = 0, w = 0, h = 0;
    win_get_rect(tips()->window->system, &x, &y, &w, &h);
    const tb::entry &e = layout_of(bar)->entries[0];
    int sx = e.x, sy = e.y;
    win_client_to_screen(bar->system, &sx, &sy);
    EXPECT_EQ(y, sy + e.height + 3) << "below the button";
    EXPECT_EQ(x, sx + (e.width - w) / 2);
    EXPECT_EQ(w, e.box_width + 4);

    hover(bar, 1);
    EXPECT_TRUE(tip_shown()) << "tip mode: the next tip without the delay";
    EXPECT_EQ(tips()->current, &layout_of(bar)->entries[1]);

    // A system dialog takes the tip down before it opens.
    ui_colour_attrs colour{};
    colour.mask = 0x1;
    ui_colour_dialog *dialog = uicdc(context, &colour);
    ASSERT_NE(dialog, nullptr);
    int32_t cancelled = 0;
    ASSERT_EQ(uicdru(context, dialog, &cancelled), 0);
    EXPECT_FALSE(tip_shown());
    EXPECT_EQ(tips()->current, nullptr);
    EXPECT_EQ(uicdd(context, dialog), 0);
    hover(bar, 1);
    EXPECT_TRUE(tip_shown()) << "tip mode lasts";

    // The pointer leaves for the panel: the poll notices, the tip goes and tip mode ends.
    win_mouse_input(panel->system, WIN_MOUSEMOVE, 600, 600);
    advance(500);
    EXPECT_FALSE(tip_shown());
    EXPECT_EQ(tips()->tip_mode, 0);
    uivwd(context, bar);
    drain();

    // At the bottom of the screen the tip goes above the button.
    ui_view *low = toolbar({button(0, 1, "OPEN", "Open"), button(0, 2, "SAVE", "Save")}, 100, 768 - 26);
    ASSERT_NE(low, nullptr);
    hover(low, 0);
    advance(500);
    ASSERT_TRUE(tip_shown());
    win_get_rect(tips()->window->system, &x, &y, &w, &h);
    const tb::entry &b = layout_of(low)->entries[0];
    sx = b.x;
    sy = b.y;
    win_client_to_screen(low->system, &sx, &sy);
    EXPECT_EQ(y + h, sy - 3) << "it ends 3 units above the button";
    uivwd(context, low);
    drain();

    const struct {
        const char *what;
        int32_t label_mode;
        bool alt;
    } silent[] = {{"Alt held", 1, true}, {"labels drawn", 2, false}, {"no labels", 0, false}};
    for (const auto &c : silent) {
        SCOPED_TRACE(c.what);
        ui_view *quiet = toolbar({button(0, 5, "OPEN", "Open")}, 100, 50, c.label_mode);
        ASSERT_NE(quiet, nullptr);
        events.clear();
        if (c.alt)
            win_key_input(WIN_KEYDOWN, 18, 0);
        hover(quiet, 0);
        advance(500);
        EXPECT_FALSE(tip_shown());
        EXPECT_EQ(heard_of(UIEV_STATUS_HELP).size(), 1u);
        if (c.alt)
            win_key_input(WIN_KEYUP, 18, 0);
        uivwd(context, quiet);
        drain();
    }
}

// The buttons as drawn, read back by ImageMagick: a raised button shows its icon inside the
// bevel from the corner, a checked (sunken) one a unit further right and down; each has an
// outline one unit outside it.
TEST_F(Toolbar, ButtonsAreDrawnRaisedAndSunken)
{
    ui_menu_item_record checked = button(1, 2, "SAVE");
    checked.mask |= UIMIA_STATE;
    checked.state = 1;
    ui_view *bar = toolbar({button(0, 1, "OPEN"), checked}, 10, 10);
    ASSERT_NE(bar, nullptr);
    TemporaryFolder folder("toolbar-pixels");
    const std::string png = folder.file("screen.png");
    win_window *top = bar->system;
    while (win_parent(top))
        top = win_parent(top);
    ASSERT_EQ(win_dc_write_png(win_window_raster(top), png.c_str()), 0);
    auto pixels = read_png(png, "80x60+0+0");
    int ox = 0, oy = 0;
    win_client_to_screen(bar->system, &ox, &oy);
    int tx = 0, ty = 0;
    win_client_to_screen(top, &tx, &ty);
    ox -= tx;
    oy -= ty;
    const tb::entry &raised = layout_of(bar)->entries[0];
    const tb::entry &sunken = layout_of(bar)->entries[1];
    auto at = [&](int x, int y) { return pixels[{ox + x, oy + y}]; };
    EXPECT_EQ(at(raised.x + 1, raised.y + 1), 0xFF0000u) << "the icon from the inside's corner";
    EXPECT_EQ(at(raised.x + 16, raised.y + 16), 0xFF0000u);
    EXPECT_EQ(at(raised.x - 1, raised.y - 1), 0x000000u) << "the outline";
    EXPECT_NE(at(sunken.x + 1, sunken.y + 1), 0xFF0000u) << "the sunken icon moved off the corner";
    EXPECT_EQ(at(sunken.x + 2, sunken.y + 2), 0xFF0000u);
    EXPECT_EQ(at(sunken.x - 1, sunken.y + 5), 0x000000u);
}

// A disabled button as each disable style draws it, read back by ImageMagick and compared
// with an enabled button of the same icon (a small red square in a transparent corner): the
// embossed style (the default) draws the icon's shape in white and, one unit up and left over
// it, in mid grey, so grey stands where the shape does moved up and left, white shows along
// its lower and right edges and the icon's own red nowhere; the plain and beeping styles draw
// the icon as it is.
TEST_F(Toolbar, DisabledButtonsAreEmbossedOnlyInTheEmbossedStyle)
{
    const struct {
        const char *style;   // the resource's text, null for none
        bool embossed;
    } cases[] = {
        {nullptr, true},
        {"uiTOOLBARDISABLESTYLE_EMBOSS", true},
        {"uiTOOLBARDISABLESTYLE_PLAIN", false},
        {"uiTOOLBARDISABLESTYLE_BEEP", false},
    };
    TemporaryFolder folder("toolbar-embossed");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.style ? c.style : "no resource");
        restart([&] {
            if (c.style)
                win_module_add_text(0x400000, "TEXT", "uiToolbarDisableStyle", c.style);
        });
        win_module_clear_texts(0x400000);
        ui_menu_item_record disabled = button(0, 1, "HOLE");
        disabled.mask |= UIMIA_ENABLED;
        disabled.enabled = 0;
        ui_view *bar = toolbar({disabled, button(0, 2, "HOLE")}, 10, 10);
        ASSERT_NE(bar, nullptr);
        const std::string png = folder.file("screen.png");
        win_window *top = bar->system;
        while (win_parent(top))
            top = win_parent(top);
        ASSERT_EQ(win_dc_write_png(win_window_raster(top), png.c_str()), 0);
        auto pixels = read_png(png, "100x60+0+0");
        int ox = 0, oy = 0, tx = 0, ty = 0;
        win_client_to_screen(bar->system, &ox, &oy);
        win_client_to_screen(top, &tx, &ty);
        auto at = [&](int x, int y) { return pixels[{ox - tx + x, oy - ty + y}]; };
        const tb::entry &off = layout_of(bar)->entries[0];
        const tb::entry &on = layout_of(bar)->entries[1];
        ASSERT_EQ(off.width, on.width);
        // the inside of a button, one unit in from its edges
        const int inside = off.width - 2;
        auto covered = [&](int dx, int dy) {
            return dx >= 0 && dy >= 0 && dx < inside && dy < inside && at(on.x + 1 + dx, on.y + 1 + dy) == 0xFF0000u;
        };
        int reds = 0, greys = 0, whites = 0;
        for (int dy = 0; dy < inside; ++dy)
            for (int dx = 0; dx < inside; ++dx) {
                const uint32_t got = at(off.x + 1 + dx, off.y + 1 + dy);
                reds += covered(dx, dy);
                if (!c.embossed) {
                    EXPECT_EQ(got, at(on.x + 1 + dx, on.y + 1 + dy)) << dx << "," << dy;
                    continue;
                }
                const uint32_t expected = covered(dx + 1, dy + 1) ? 0x7F7F7Fu
                                          : covered(dx, dy)       ? 0xFFFFFFu
                                                                  : at(on.x + 1 + dx, on.y + 1 + dy);
                EXPECT_EQ(got, expected) << dx << "," << dy;
                greys += got == 0x7F7F7Fu;
                whites += got == 0xFFFFFFu && covered(dx, dy);
            }
        EXPECT_GT(reds, 16) << "the enabled button shows the icon's square";
        if (c.embossed) {
            EXPECT_GT(greys, 16);
            EXPECT_GT(whites, 4);
        }
        uivwd(context, bar);
        drain();
    }
}

// The tip window draws with its own colour record: its background the system's info-background
// colour, its text the info-text colour, whatever the application's colours are.
TEST_F(Toolbar, TheTipDrawsInItsOwnColours)
{
    ui_view *bar = toolbar({button(0, 1, "OPEN", "Open the file")}, 100, 50);
    ASSERT_NE(bar, nullptr);
    hover(bar, 0);
    advance(500);
    ASSERT_TRUE(tip_shown());
    win_window *system = tips()->window->system;
    int x = 0, y = 0, w = 0, h = 0;
    win_get_rect(system, &x, &y, &w, &h);
    TemporaryFolder folder("toolbar-tip");
    const std::string png = folder.file("tip.png");
    ASSERT_EQ(win_dc_write_png(win_window_raster(system), png.c_str()), 0);
    auto pixels = read_png(png);
    const uint32_t back = ((WIN_COLOUR_INFO_BACK & 0xFF) << 16) | (WIN_COLOUR_INFO_BACK & 0xFF00) |
                          ((WIN_COLOUR_INFO_BACK >> 16) & 0xFF);
    ASSERT_NE(back, 0xFFFFFFu) << "the info background must differ from the default white";
    std::map<uint32_t, int> counts;
    for (int py = 1; py < h - 1; ++py)
        for (int px = 1; px < w - 1; ++px)
            ++counts[pixels[{px, py}]];
    EXPECT_GT(counts[back], (w - 2) * (h - 2) / 2) << "the background in the info-background colour";
    EXPECT_GT(counts[WIN_COLOUR_INFO_TEXT & 0xFFFFFF], 10) << "the text in the info-text colour";
    EXPECT_EQ(counts[0xFFFFFFu], 0) << "no colour of the application's default record";
}

// The standard edit items of the application's menu and of the root window's role-9 toolbar
// follow the focused text field: its selection, whether it is editable, and the clipboard.
TEST_F(Toolbar, EditItemsFollowTheFocusedFieldsSelection)
{
    ui_menu_item_record kinds[4];
    ui_menu_item_record *items[4];
    for (int i = 0; i < 4; ++i) {
        kinds[i] = ui_menu_item_record{};
        kinds[i].mask = 0x2;
        kinds[i].id = uint16_t(0x8003 + i);
        items[i] = &kinds[i];
    }
    ui_menu_item_record edit{};
    edit.mask = UIMIA_LABEL | UIMIA_SUBMENU;
    edit.label = text("&Edit");
    edit.submenu = ui_menu_description{4, items};
    ui_menu_item_record *bar_items[] = {&edit};
    ui_menu_description menu{1, bar_items};
    ASSERT_EQ(uiwssm(context, &menu), 0);
    ui_view *bar = toolbar({button(0, 0x8003, nullptr), button(0, 0x8004, nullptr), button(0, 0x8005, nullptr)},
                           0, 0, 1, 9);
    ASSERT_NE(bar, nullptr);

    ui_field_attrs value{};
    value.mask = UIFIA_VALUE;
    value.value = text("hello");
    ui_view_attrs place{};
    place.mask = 0x4 | 0x10 | 0x80000000u;
    place.y = 40;
    place.width = 150;
    place.height = 24;
    place.mask2 = 0x1;
    place.mapped = 1;
    ui_view *field = uific(context, panel, &place, &value);
    ASSERT_NE(field, nullptr);
    ui_view *other = uific(context, panel, &place, &value);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(win_clipboard_open());
    win_clipboard_empty();
    win_clipboard_close();

    // Cut, Copy, Paste, Clear enabled in the menu; Cut, Copy, Paste on the toolbar.
    auto states = [&] {
        std::vector<int> got;
        for (uint16_t kind = 0x8003; kind <= 0x8006; ++kind) {
            ui_menu_item_record r{};
            r.mask = UIMIA_ENABLED;
            EXPECT_EQ(uiwsgi(context, kind, &r), 0);
            got.push_back(r.enabled);
        }
        for (uint16_t kind = 0x8003; kind <= 0x8005; ++kind)
            got.push_back(read(bar, kind, 0x100).enabled);
        return got;
    };
    auto select = [&](int32_t first, int32_t last) {
        ui_field_attrs range{};
        range.mask = UIFIA_SELECTION;
        range.fselect = first;
        range.lselect = last;
        ASSERT_EQ(uifis(context, field, &range), 0);
    };
    const struct {
        const char *what;
        bool editable, clipboard;
        int32_t first, last;
        std::vector<int> expected;
    } cases[] = {
        {"no selection, empty clipboard", true, false, 2, 2, {0, 0, 0, 0, 0, 0, 0}},
        {"no selection, text on the clipboard", true, true, 2, 2, {0, 0, 1, 0, 0, 0, 1}},
        {"a selection", true, true, 0, 3, {1, 1, 1, 1, 1, 1, 1}},
        {"a selection, empty clipboard", true, false, 0, 3, {1, 1, 0, 1, 1, 1, 0}},
        {"a selection of a field that is not editable", false, true, 0, 3, {0, 1, 0, 0, 0, 1, 0}},
        {"no selection, not editable", false, true, 1, 1, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(win_clipboard_open());
        win_clipboard_empty();
        if (c.clipboard)
            win_clipboard_set(WIN_CF_TEXT, "x", 2);
        win_clipboard_close();
        ui_field_attrs editable{};
        editable.mask = UIFIA_EDITABLE;
        editable.editable = c.editable ? 1 : 0;
        ASSERT_EQ(uifis(context, field, &editable), 0);
        ASSERT_EQ(uifst(context, other), 0);
        drain();
        ASSERT_EQ(uifst(context, field), 0);
        drain();
        select(c.first, c.last);
        EXPECT_EQ(states(), c.expected);
    }

    // A cut takes the selection: Cut, Copy and Clear go off.
    ui_field_attrs editable{};
    editable.mask = UIFIA_EDITABLE;
    editable.editable = 1;
    ASSERT_EQ(uifis(context, field, &editable), 0);
    select(0, 3);
    ASSERT_EQ(states()[0], 1);
    ui_event cut{};
    cut.word[0] = UIEV_EDIT_CUT;
    cut.word[1] = reinterpret_cast<uintptr_t>(field);
    ASSERT_EQ(uiezEnqueueDerived(context, &cut), 0);
    drain();
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 1, 0, 0, 0, 1}));
    ASSERT_TRUE(win_clipboard_open());
    win_clipboard_empty();
    win_clipboard_close();
}

// An edit-style pop list keeps the same edit items in step with its field: on focus, after
// keys and when it is made editable or read-only while it has the focus.
TEST_F(Toolbar, EditItemsFollowAnEditStylePopListsField)
{
    ui_menu_item_record kinds[4];
    ui_menu_item_record *items[4];
    for (int i = 0; i < 4; ++i) {
        kinds[i] = ui_menu_item_record{};
        kinds[i].mask = 0x2;
        kinds[i].id = uint16_t(0x8003 + i);
        items[i] = &kinds[i];
    }
    ui_menu_item_record edit{};
    edit.mask = UIMIA_LABEL | UIMIA_SUBMENU;
    edit.label = text("&Edit");
    edit.submenu = ui_menu_description{4, items};
    ui_menu_item_record *bar_items[] = {&edit};
    ui_menu_description menu{1, bar_items};
    ASSERT_EQ(uiwssm(context, &menu), 0);
    ui_view *bar = toolbar({button(0, 0x8003, nullptr), button(0, 0x8004, nullptr), button(0, 0x8005, nullptr)},
                           0, 0, 1, 9);
    ASSERT_NE(bar, nullptr);

    ui_poplist_attrs attrs{};
    attrs.mask = UIPLA_STYLE | UIPLA_USERITEM;
    attrs.style = 1;
    attrs.useritem = text("hello");
    ui_view_attrs place{};
    place.mask = 0x4 | 0x10 | 0x80000000u;
    place.y = 40;
    place.width = 150;
    place.height = 24;
    place.mask2 = 0x1;
    place.mapped = 1;
    ui_view *pop = uiplc(context, panel, &place, &attrs);
    ASSERT_NE(pop, nullptr);
    place.y = 80;
    ui_field_attrs value{};
    ui_view *other = uific(context, panel, &place, &value);
    ASSERT_NE(other, nullptr);
    win_window *field = win_first_child(pop->system);
    ASSERT_NE(field, nullptr) << "the edit style's field";
    ASSERT_TRUE(win_clipboard_open());
    win_clipboard_empty();
    win_clipboard_set(WIN_CF_TEXT, "x", 2);
    win_clipboard_close();

    auto states = [&] {
        std::vector<int> got;
        for (uint16_t kind = 0x8003; kind <= 0x8006; ++kind) {
            ui_menu_item_record r{};
            r.mask = UIMIA_ENABLED;
            EXPECT_EQ(uiwsgi(context, kind, &r), 0);
            got.push_back(r.enabled);
        }
        for (uint16_t kind = 0x8003; kind <= 0x8005; ++kind)
            got.push_back(read(bar, kind, 0x100).enabled);
        return got;
    };
    auto set_editable = [&](bool editable) {
        ui_poplist_attrs change{};
        change.mask = UIPLA_EDITABLE;
        change.editable = editable ? 1 : 0;
        ASSERT_EQ(uipls(context, pop, &change), 0);
    };
    auto focus_with = [&](int32_t first, int32_t last) {
        ASSERT_EQ(uifst(context, other), 0);
        drain();
        win_send(field, WIN_EM_SETSEL, uintptr_t(first), last);
        ASSERT_EQ(uifst(context, pop), 0);
        drain();
    };
    const struct {
        const char *what;
        bool editable;
        int32_t first, last;
        std::vector<int> expected;
    } cases[] = {
        {"no selection", true, 2, 2, {0, 0, 1, 0, 0, 0, 1}},
        {"a selection", true, 0, 3, {1, 1, 1, 1, 1, 1, 1}},
        {"a selection of a read-only field", false, 0, 3, {0, 1, 0, 0, 0, 1, 0}},
        {"no selection, read-only", false, 1, 1, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        set_editable(c.editable);
        focus_with(c.first, c.last);
        EXPECT_EQ(states(), c.expected);
    }
    // Made editable while it has the focus, with text selected: all on.
    focus_with(0, 3);
    set_editable(true);
    EXPECT_EQ(states(), (std::vector<int>{1, 1, 1, 1, 1, 1, 1}));
    // End moves the caret to the end of the text: nothing selected any more.
    win_key_input(WIN_KEYDOWN, 35, 0);
    win_key_input(WIN_KEYUP, 35, 0);
    drain();
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 1, 0, 0, 0, 1}));
    ASSERT_TRUE(win_clipboard_open());
    win_clipboard_empty();
    win_clipboard_close();
}

// In a window of its own the toolbar notifies the window, not the application.
TEST_F(Toolbar, AToolbarOfAnotherWindowNotifiesThatWindow)
{
    ui_window *dialog = uiwnzCreateDialog(context, "Tools", 300, 100);
    ASSERT_NE(dialog, nullptr);
    uiwnzSetCallback(dialog, record, this);
    std::vector<ui_menu_item_record> buttons = {button(0, 4, "OPEN", "Open")};
    records = buttons;
    ui_menu_item_record *list[] = {&records[0]};
    ui_toolbar_attrs attrs{};
    attrs.mask = UITBA_MENU;
    attrs.menu = ui_menu_description{1, list};
    ui_view_attrs view{};
    view.mask = 0x80000000u;
    view.mask2 = 0x1;
    view.mapped = 1;
    ui_view *bar = uitbc(context, uiwnzContentView(dialog), &view, &attrs);
    ASSERT_NE(bar, nullptr);
    drain();
    events.clear();
    click(bar, 0);
    auto commands = heard_of(UIEV_WIN_TOOLBAR_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].words[0], 4u);
    EXPECT_FALSE(heard_of(UIEV_WIN_STATUS_HELP).empty());
    EXPECT_TRUE(heard_of(UIEV_TOOLBAR_COMMAND).empty());
    uiwnzCloseWindow(context, dialog);
}

}  // namespace
