// The application's menu bar: a description built into the platform menus of the root window
// (labels with their mnemonics and accelerators, the standard File, Window and Help
// pull-downs), commands chosen from the bar reaching the application as events, items read,
// changed and run by their ids, and descriptions handed out that build the same bar again.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <cstdlib>

#include "gui_internal.h"
#include "menu_builder.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "toolkit_fixture.h"
#include "win_dc.h"
#include "win_menu.h"

namespace {

std::vector<item_def> sample_menu()
{
    return {
        {L | S, 0, "File", 0, 'F', 0, 0, {{L | I, 1, "Open"}, {L | I | M, 2, "Save", 0, 'v'}, {I, 0x800B, nullptr}}},
        {L | S, 0, "Edit", 0, 0, 0, 0,
         {{I, 0x8003, nullptr}, {I, 0x8004, nullptr}, {T, 0, nullptr, 3}, {T, 0, nullptr, 3},
          {I, 0x8006, nullptr}, {I, 0x8007, nullptr}, {I, 0x8008, nullptr}, {T, 0, nullptr, 3}}},
        {L | S, 0, "View", 0, 0, 0, 0,
         {{L | I | T, 11, "Ruler", 1}, {L | I | T | G, 12, "Small", 2, 0, 0, 1}, {L | I | T, 13, "Large", 2},
          {L | I | T | G, 14, "Huge", 2, 0, 0, 1}}},
        {L | I | M, 5, "Tools & Dyes", 0, 'o'},
        {L | I | H, 6, "Secret", 0, 0, 1},
        {I | S, 0x8001, nullptr, 0, 0, 0, 0, {{L | I, 9, "Contents"}, {I, 0x8002, nullptr}}},
    };
}

class Menus : public Toolkit {
protected:
    win_window *frame() { return static_cast<win_window *>(ui0mgwh(context, root)); }
    win_menu *bar() { return win_get_menu(frame()); }

    // Chooses an entry of the bar by its text and runs the loop; the events the application
    // got from it.
    std::vector<recorded_event> choose(const std::string &text)
    {
        uint32_t id = command_of(bar(), text);
        EXPECT_NE(id, 0u) << text;
        ws_events.clear();
        EXPECT_EQ(win_menu_choose(frame(), id), 1) << text;
        drain();
        std::vector<recorded_event> menu_events;
        for (const recorded_event &e : ws_events)
            if (e.code == 3 || e.code == 5 || e.code == 7)
                menu_events.push_back(e);
        return menu_events;
    }
};

const char kSampleBar[] =
    "&File{&Open|Sa&ve|E&xit}|"
    "&Edit{Cu&t\tControl+X|&Copy\tControl+C|-|Cl&ear\tDelete|&Font...}|"
    "&View{&Ruler|&Small|&Large|&Huge}|"
    "T&ools && Dyes|"
    "&Window{&Cascade|&Tile|&Arrange Icons}|"
    "&Help{&Contents|-|&About ";

TEST_F(Menus, TheApplicationMenuBecomesTheFramesBar)
{
    size_t menus_before = win_menu_live();
    MenuBuilder builder;
    ui_menu_description description = builder.build(sample_menu());
    ASSERT_EQ(uiwssm(context, &description), 0);
    ASSERT_NE(bar(), nullptr);
    std::string shown = menu_text(bar());
    EXPECT_EQ(shown.substr(0, std::strlen(kSampleBar)), kSampleBar) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "...}") << "About names the application";
    EXPECT_GE(win_menu_bar_draws(frame()), 1);

    // An empty description takes the bar down and leaves no platform menu behind.
    ui_menu_description none{0, nullptr};
    ASSERT_EQ(uiwssm(context, &none), 0);
    EXPECT_EQ(bar(), nullptr);
    EXPECT_EQ(win_menu_live(), menus_before);
    ui_menu_description got{};
    ASSERT_EQ(uiwsgm(context, &got), 0);
    EXPECT_EQ(got.nitems, 0);
}

// Where the first pull-down does not end with Exit, a File pull-down is made for it; without
// top-level items there is no Window pull-down.
TEST_F(Menus, StandardPullDownsFollowTheMenusItems)
{
    struct bar_case {
        std::vector<item_def> items;
        const char *bar;
    } cases[] = {
        {{{I, 0x800B, nullptr}}, "&File{E&xit}"},
        {{{L | S, 0, "Go", 0, 0, 0, 0, {{L | I, 1, "Home"}}}, {I, 0x800B, nullptr}},
         "&Go{&Home|-|E&xit}|&Window{&Cascade|&Tile|&Arrange Icons}"},
        {{{I | L, 0x8001, "Assistance"}}, "&Assistance{}"},
        {{{I | L, 0x800F, "Panes"}, {I | L, 7, "Run"}}, "&Run|&Panes{&Cascade|&Tile|&Arrange Icons}"},
    };
    for (const bar_case &c : cases) {
        MenuBuilder builder;
        ui_menu_description description = builder.build(c.items);
        ASSERT_EQ(uiwssm(context, &description), 0);
        EXPECT_EQ(menu_text(bar()), c.bar);
    }
}

// A second bar built from a document's menu beside the one on display: refused a Window
// pull-down, borrowing the Exit item's place in the first pull-down, and released with nothing
// of its own left and nothing taken from the bar on display; a pull-down's platform menu leads
// back to its item at any depth.
TEST_F(Menus, BarsAreBuiltAndReleasedBesideTheOneOnDisplay)
{
    MenuBuilder builder;
    ui_menu_description application = builder.build(sample_menu());
    ASSERT_EQ(uiwssm(context, &application), 0);
    const std::string shown = menu_text(bar());
    ui_window *doc = uiwnzCreatePopup(context, 2, "Doc", 200, 100);
    ASSERT_NE(doc, nullptr);
    ui_menu_description own = builder.build(
        {{L | S, 0, "Go", 0, 0, 0, 0, {{L | I, 1, "Home"}, {L | S, 30, "Places", 0, 0, 0, 0, {{L | I, 31, "Near"}}}}},
         {I, 0x800B, nullptr}});
    ASSERT_EQ(uiwnsm(context, doc, &own), 0);
    size_t live = win_menu_live();

    win_menu *built = nullptr, *window_pull_down = nullptr;
    ASSERT_EQ(uimnzBuildMenuBar(context, nullptr, &built, &window_pull_down, 0, 0, 1), 0);
    EXPECT_EQ(built, nullptr) << "the application menu takes part only when merged";
    ASSERT_EQ(uimnzBuildMenuBar(context, doc->menu, &built, &window_pull_down, 1, 1, 1), 0);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(window_pull_down, nullptr);
    EXPECT_EQ(menu_text(built), "&Go{&Home|&Places{&Near}|-|E&xit}");
    EXPECT_EQ(menu_text(bar()), shown);

    win_menu *go = nullptr, *places = nullptr;
    ASSERT_TRUE(win_menu_entry(built, 0, nullptr, nullptr, &go, nullptr));
    ASSERT_TRUE(win_menu_entry(go, 1, nullptr, nullptr, &places, nullptr));
    ui_event values{};
    win_menu *file = nullptr;
    ASSERT_TRUE(win_menu_entry(bar(), 0, nullptr, nullptr, &file, nullptr));
    EXPECT_EQ(uimnzItemValues(context, 0, file, &values), 1) << "the application's File pull-down";
    EXPECT_EQ(uimnzItemValues(context, 0, places, &values), 0) << "a document's pull-down is not the application's";

    uimnzReleaseMenuBar(context, nullptr, doc->menu, built, 0, 0);
    EXPECT_EQ(menu_text(go), "&Home|&Places{&Near}") << "the borrowed Exit item is given back";
    EXPECT_EQ(win_menu_live(), live);
    EXPECT_EQ(menu_text(bar()), shown);
    ASSERT_EQ(uiwnsh(context, doc), 0);
    ASSERT_EQ(uiwnra(context, doc), 0);
    drain();
    EXPECT_EQ(menu_text(bar()).substr(0, 34), "&Go{&Home|&Places{&Near}|-|E&xit}|") << menu_text(bar());
    uiwnzCloseWindow(context, doc);
}

TEST_F(Menus, ChosenCommandsReachTheApplication)
{
    MenuBuilder builder;
    ui_menu_description description = builder.build(sample_menu());
    ASSERT_EQ(uiwssm(context, &description), 0);

    auto events = choose("T&ools && Dyes");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 7u);
    EXPECT_EQ(events[0].word2, 5u) << "the item's own id";
    EXPECT_EQ(events[0].word3, 0u);
    events = choose("E&xit");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 5u);

    // A check item's mark turns before the event carries it.
    for (uintptr_t checked : {1u, 0u}) {
        events = choose("&Ruler");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].word2, 11u);
        EXPECT_EQ(events[0].word3, checked);
    }
    EXPECT_NE(menu_text(bar()).find("&View{&Ruler|"), std::string::npos);

    // Radio items: choosing one unchecks its group, which ends where the next group starts;
    // choosing the checked one again sends nothing.
    choose("&Huge");
    events = choose("&Large");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].word3, 1u);
    EXPECT_NE(menu_text(bar()).find("&View{&Ruler|&Small|*&Large|*&Huge}"), std::string::npos) << menu_text(bar());
    choose("&Small");
    EXPECT_NE(menu_text(bar()).find("&View{&Ruler|*&Small|&Large|*&Huge}"), std::string::npos) << menu_text(bar());
    EXPECT_TRUE(choose("&Small").empty());
}

TEST_F(Menus, ItemsAreReadChangedAndRunByTheirIds)
{
    MenuBuilder builder;
    ui_menu_description description = builder.build(sample_menu());
    ASSERT_EQ(uiwssm(context, &description), 0);

    ui_menu_item_record record{};
    record.mask = UIMIA_LABEL | UIMIA_MNEMONIC | UIMIA_ACCELERATOR | UIMIA_ENABLED | UIMIA_TEAROFF | UIMIA_SUBMENU;
    ASSERT_EQ(uiwsgi(context, 2, &record), 0);
    EXPECT_EQ(record.mask, 0x8u | 0x20 | 0x100) << "no accelerator, no sub-menu, never tear-off";
    EXPECT_STREQ(uizutStringText(context, &record.label), "Save");
    EXPECT_EQ(record.mnemonic, 'v');
    EXPECT_EQ(record.enabled, 1);
    uimnif(context, &record);
    record.mask = UIMIA_LABEL;
    ASSERT_EQ(uiwsgi(context, 5, &record), 0);
    EXPECT_STREQ(uizutStringText(context, &record.label), "Tools & Dyes");
    uimnif(context, &record);
    EXPECT_EQ(uiwsgi(context, 99, &record), 1);

    // Disabling greys the entry and refuses its command; hiding takes it off the bar; a new
    // label and mnemonic show at once.
    ui_menu_item_record change{};
    change.mask = UIMIA_ENABLED;
    change.enabled = 0;
    ASSERT_EQ(uiwssi(context, 2, &change), 0);
    EXPECT_NE(menu_text(bar()).find("~Sa&ve"), std::string::npos) << menu_text(bar());
    EXPECT_EQ(win_menu_choose(frame(), command_of(bar(), "Sa&ve")), 0);
    struct run_case { uint16_t id; int status; } runs[] = {{2, 18}, {99, 17}, {1, 0}, {6, 18}};
    for (const run_case &r : runs)
        EXPECT_EQ(uiwsmno(context, r.id), r.status) << r.id;
    change.mask = UIMIA_LABEL | UIMIA_MNEMONIC;
    change.label = ui_string{const_cast<char *>("Gadgets"), 7, 0};
    change.mnemonic = 'd';
    ASSERT_EQ(uiwssi(context, 5, &change), 0);
    EXPECT_NE(menu_text(bar()).find("|Ga&dgets|"), std::string::npos) << menu_text(bar());
    change.mask = UIMIA_HIDDEN;
    change.hidden = 1;
    ASSERT_EQ(uiwssi(context, 5, &change), 0);
    EXPECT_EQ(menu_text(bar()).find("Gadgets"), std::string::npos);
    EXPECT_EQ(uiwssi(context, 99, &change), 1);
}

// A description handed out builds the same bar again; a bar item that cannot stand in a bar
// is refused and the old bar stays.
TEST_F(Menus, AHandedOutDescriptionBuildsTheSameBar)
{
    MenuBuilder builder;
    ui_menu_description description = builder.build(sample_menu());
    ASSERT_EQ(uiwssm(context, &description), 0);
    std::string first = menu_text(bar());

    ui_ws_attrs attrs{};
    attrs.mask = 0x4;
    ASSERT_EQ(uiwsg(context, &attrs), 0);
    ASSERT_EQ(attrs.menu.nitems, 6);
    EXPECT_EQ(attrs.menu.items[0]->submenu.nitems, 3);
    EXPECT_EQ(attrs.menu.items[1]->submenu.items[0]->accelerator.character, uint32_t('X'));
    for (int i = 0; i < attrs.menu.nitems; ++i)
        EXPECT_FALSE(attrs.menu.items[i]->mask & 0x800);
    ASSERT_EQ(uiwss(context, &attrs), 0);
    EXPECT_EQ(menu_text(bar()), first);
    uiwsf(context, &attrs);
    EXPECT_EQ(attrs.menu.nitems, 0);

    for (uint32_t bad_mask : {T, I}) {
        item_def bad{bad_mask | L, 0x8007, "x", 3};
        ui_menu_description refused = builder.build({bad});
        EXPECT_EQ(uiwssm(context, &refused), 4118);
        EXPECT_EQ(menu_text(bar()), first);
    }
}

std::vector<uint32_t> g_view_keys;

int log_view_keys(ut_context *, ui_event *event, void *)
{
    if (event->word[0] == UIEV_KEY)
        g_view_keys.push_back(uint32_t(event->word[3] ? event->word[3] : event->word[4]));
    return 0;
}

// An accelerator of the application menu carries out its item's command and the view never
// sees the key; a disabled item's accelerator swallows the key, except Delete, which then
// reaches the view.
TEST_F(Menus, AcceleratorsRunTheirCommandsOrSwallowTheKey)
{
    MenuBuilder builder;
    item_def go{L | I | 0x40, 5, "Go"};
    go.accelerator = ui_key{0, 'G', UIKY_CONTROL, 0};
    ui_menu_description description = builder.build({{L | S, 0, "Edit", 0, 0, 0, 0, {{I, 0x8006, nullptr}, go}}});
    ASSERT_EQ(uiwssm(context, &description), 0);
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x10;
    attrs.callback = log_view_keys;
    attrs.width = 20;
    attrs.height = 10;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    ASSERT_NE(view, nullptr);
    uivwmt(context, view);
    uivwmp(context, uiwnzTopView(root));
    drain();
    win_set_focus(static_cast<win_window *>(ui0mgvh(context, view)));
    drain();

    auto type = [&](std::vector<std::pair<uint32_t, uint32_t>> keys, uint32_t character) {
        ws_events.clear();
        g_view_keys.clear();
        for (size_t i = 0; i < keys.size(); ++i) {
            win_key_input(keys[i].first, keys[i].second, keys[i].first == WIN_KEYDOWN ? character : 0);
            drain();
        }
        for (const recorded_event &e : ws_events)
            if (e.code == 7)
                return int(e.word2);
        return 0;
    };
    const std::vector<std::pair<uint32_t, uint32_t>> control_g = {
        {WIN_KEYDOWN, 17}, {WIN_KEYDOWN, 'G'}, {WIN_KEYUP, 'G'}, {WIN_KEYUP, 17}};
    const std::vector<std::pair<uint32_t, uint32_t>> del = {{WIN_KEYDOWN, 46}, {WIN_KEYUP, 46}};

    EXPECT_EQ(type(control_g, 7), 5) << "the command's event names the item";
    EXPECT_TRUE(g_view_keys.empty());
    EXPECT_EQ(type(del, 0), 0);
    EXPECT_TRUE(g_view_keys.empty()) << "Clear took the Delete key";

    ui_menu_item_record off{};
    off.mask = UIMIA_ENABLED;
    off.enabled = 0;
    ASSERT_EQ(uiwssi(context, 5, &off), 0);
    ASSERT_EQ(uiwssi(context, 0x8006, &off), 0);
    EXPECT_EQ(type(control_g, 7), 0);
    EXPECT_TRUE(g_view_keys.empty()) << "a disabled item's accelerator is swallowed";
    type(del, 0);
    EXPECT_EQ(g_view_keys, std::vector<uint32_t>{46}) << "Delete reaches the view";
    uivwd(context, view);
    drain();
}

// Items with a font of their own are drawn by their owner: the frame measures each from its
// label in its font and paints it in its place, the selected one in the highlight colour, a
// checked one with its mark, nothing outside the item's place.
TEST_F(Menus, ItemsWithTheirOwnFontAreMeasuredAndPaintedByTheFrame)
{
    MenuBuilder builder;
    ui_menu_description description = builder.build(
        {{L | S, 0, "Style", 0, 0, 0, 0, {{L | I | T, 21, "Bold", 1}, {L | I, 22, "Plain"}, {L | I, 23, "Wide"}}}});
    ui_font_request big{};
    big.mask = UIFNR_FACE | UIFNR_SIZE;
    big.face = ui_string{const_cast<char *>("Liberation Sans"), -1, 0};
    big.size = 2000;
    ui_menu_item_record **style = description.items[0]->submenu.items;
    for (int i : {0, 2}) {
        style[i]->mask |= 0x4;
        style[i]->font = &big;
    }
    ASSERT_EQ(uiwssm(context, &description), 0);
    win_menu *pull_down = nullptr;
    ASSERT_EQ(win_menu_entry(bar(), 0, nullptr, nullptr, &pull_down, nullptr), 1);
    ASSERT_NE(pull_down, nullptr);
    uint32_t flags = 0, bold = 0;
    ASSERT_EQ(win_menu_entry(pull_down, 0, &flags, &bold, nullptr, nullptr), 1);
    EXPECT_TRUE(flags & WIN_MF_OWNERDRAW);
    ASSERT_EQ(win_menu_entry(pull_down, 1, &flags, nullptr, nullptr, nullptr), 1);
    EXPECT_FALSE(flags & WIN_MF_OWNERDRAW) << "an item in the menu's font is the platform's";
    ASSERT_EQ(win_menu_check(pull_down, bold, 1), 0);

    win_dc *dc = win_dc_create(200, 120);
    ASSERT_NE(dc, nullptr);
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, 0x00FFFFFF);
    win_dc_rectangle(dc, 0, 0, 201, 121);
    EXPECT_EQ(win_menu_render(pull_down, frame(), dc, 2), 2);
    // The first item: a 20-point label is taller than a plain line; it ends where the plain
    // line of 18 pixels begins.
    int first_bottom = 0;
    for (int y = 0; y < 120 && win_dc_get_pixel(dc, 1, y) == 0x00C0C0C0; ++y)
        first_bottom = y + 1;
    EXPECT_GT(first_bottom, 18) << "measured in its own font";
    EXPECT_EQ(win_dc_get_pixel(dc, 1, first_bottom), 0x00FFFFFFu) << "the plain line is left to the platform";
    int third_top = first_bottom + 18;
    EXPECT_EQ(win_dc_get_pixel(dc, 1, third_top + 1), 0x00800000u) << "the selected item in the highlight";
    // The check mark's bitmap in the check column (13 pixels from left + 8), the label's ink
    // after the column (32 + 8).
    int mark_ink = 0;
    for (int x = 8; x < 21; ++x)
        for (int y = 0; y < first_bottom; ++y)
            mark_ink += win_dc_get_pixel(dc, x, y) == 0x00000000u;
    EXPECT_GT(mark_ink, 5);
    EXPECT_EQ(win_dc_get_pixel(dc, 7, first_bottom / 2), 0x00C0C0C0u) << "nothing left of the mark";
    bool label_ink = false;
    for (int x = 40; x < 200 && !label_ink; ++x)
        for (int y = 0; y < first_bottom && !label_ink; ++y)
            label_ink = win_dc_get_pixel(dc, x, y) == 0x00000000u;
    EXPECT_TRUE(label_ink);
    int widest = 0;
    for (int x = 0; x < 200; ++x)
        if (win_dc_get_pixel(dc, x, 1) != 0x00FFFFFFu)
            widest = x + 1;
    EXPECT_EQ(win_dc_get_pixel(dc, widest, third_top + 1), 0x00FFFFFFu) << "nothing outside the item's place";
    win_dc_destroy(dc);
}

// Owner-drawn items as they are measured and painted, on a platform of the given version: a
// pull-down whose items all have their own font, rendered on a white device context.
class OwnerDrawnMenus : public Menus {
protected:
    ui_font_request font{};
    std::deque<MenuBuilder> builders;

    void SetUp() override
    {
        Menus::SetUp();
        font.mask = UIFNR_FACE | UIFNR_SIZE;
        font.face = ui_string{const_cast<char *>("Liberation Sans"), -1, 0};
        font.size = 1200;
    }

    void TearDown() override
    {
        use_version(4 * 256);
        Menus::TearDown();
    }

    void use_version(int version)
    {
        win_set_system_version(version);
        ASSERT_EQ(uimnzInitSystem(gui::application(context)), 0) << "the marks of that version";
    }

    // The pull-down of one top-level "Pick" item holding the items; edit may change the records.
    template <class Edit>
    win_menu *pull_down(const std::vector<item_def> &items, Edit edit)
    {
        ui_menu_description description = builders.emplace_back().build({{L | S, 0, "Pick", 0, 0, 0, 0, items}});
        ui_menu_item_record **records = description.items[0]->submenu.items;
        for (size_t i = 0; i < items.size(); ++i) {
            records[i]->mask |= 0x4;
            records[i]->font = &font;
            edit(i, records[i]);
        }
        EXPECT_EQ(uiwssm(context, &description), 0);
        win_menu *menu = nullptr;
        EXPECT_EQ(win_menu_entry(bar(), 0, nullptr, nullptr, &menu, nullptr), 1);
        return menu;
    }

    win_dc *render(win_menu *menu, int width = 240, int height = 160)
    {
        win_dc *dc = win_dc_create(width, height);
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_set_brush_solid(dc, 0x00FFFFFF);
        win_dc_rectangle(dc, 0, 0, width + 1, height + 1);
        EXPECT_GT(win_menu_render(menu, frame(), dc, -1), 0);
        return dc;
    }

    // Black pixels in a box of the context.
    static int ink(win_dc *dc, int left, int top, int right, int bottom, uint32_t colour = 0)
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += win_dc_get_pixel(dc, x, y) == colour;
        return n;
    }

    static int first_ink_x(win_dc *dc, int top, int bottom, int from, uint32_t colour = 0)
    {
        for (int x = from; x < win_dc_width(dc); ++x)
            if (ink(dc, x, top, x + 1, bottom, colour) > 0)
                return x;
        return -1;
    }

    // The rows of equal height the items take from the top: the painted area's bottom / count.
    static int row_height(win_dc *dc, int count)
    {
        int bottom = 0;
        while (bottom < win_dc_height(dc) && win_dc_get_pixel(dc, 1, bottom) == 0x00C0C0C0u)
            ++bottom;
        return bottom / count;
    }
};

// 13-pixel check and radio bitmaps make a 32-pixel check column: labels of a level with one
// start at left + 40. An unchecked radio item shows no mark from version 4, the empty radio
// cell before it; a checked one shows its mark on both.
TEST_F(OwnerDrawnMenus, RadioMarksAndTheCheckColumnFollowThePlatformsVersion)
{
    for (int version : {4 * 256, 3 * 256 + 51}) {
        use_version(version);
        win_menu *menu = pull_down({{L | I | T, 21, "One", 2}, {L | I | T, 22, "Two", 2}, {L | I, 23, "Plain"}},
                                   [](size_t i, ui_menu_item_record *record) {
                                       if (i == 1) {
                                           record->mask |= UIMIA_STATE;
                                           record->state = 1;
                                       }
                                   });
        ASSERT_NE(menu, nullptr);
        win_dc *dc = render(menu);
        int row = row_height(dc, 3);
        ASSERT_GT(row, 12);
        EXPECT_EQ(ink(dc, 8, 0, 21, row) > 0, version < 4 * 256) << "the unchecked radio item, version " << version;
        EXPECT_GT(ink(dc, 8, row, 21, 2 * row), 0) << "the checked radio item's mark";
        int label = first_ink_x(dc, 2 * row, 3 * row, 0);
        EXPECT_GE(label, 40) << "after the 32-pixel check column and 8";
        EXPECT_LE(label, 43);
        win_dc_destroy(dc);
    }
}

// An icon before a label, in a level without a check column: the label starts at the multiple
// of 8 at or below 8 + the icon's width + 11 (an icon file comes out at the system's 32 pixels:
// left + 48).
TEST_F(OwnerDrawnMenus, AnIconsLabelStartsAtTheNextEighthAfterIt)
{
    TemporaryFolder icons("menu-icons");
    int status = -1;
    run_command("convert -size 16x16 xc:'#ff0000' '" + icons.file("DISK.ico") + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << "ImageMagick's convert (scripts/setup)";
    ::setenv("QDL_ZM23_ICON", icons.str().c_str(), 1);
    win_menu *menu = pull_down({{L | I, 31, "Save"}}, [](size_t, ui_menu_item_record *record) {
        record->mask = (record->mask & ~uint32_t(0x4)) | 0x10;
        record->icon = ui_string{const_cast<char *>("DISK"), -1, 0};
    });
    ASSERT_NE(menu, nullptr);
    win_dc *dc = render(menu);
    int row = row_height(dc, 1);
    EXPECT_EQ(first_ink_x(dc, 0, row, 0, 0x000000FFu), 8) << "the red icon at left + 8";
    int label = first_ink_x(dc, 0, row, 8 + 32);
    EXPECT_GE(label, 48);
    EXPECT_LE(label, 51);
    EXPECT_EQ(ink(dc, 8 + 32, 0, 48, row), 0) << "nothing between the icon and the label";
    win_dc_destroy(dc);
    ::unsetenv("QDL_ZM23_ICON");
}

// Cut's stock Control+X is no accelerator of the record: owner-drawn, it shows no text for it;
// one the record gives is shown at the level's accelerator column.
TEST_F(OwnerDrawnMenus, OnlyAnAcceleratorTheRecordGivesIsShown)
{
    win_menu *menu = pull_down({{I, 0x8003, nullptr}, {L | I, 41, "Sum"}}, [](size_t i, ui_menu_item_record *record) {
        if (i == 1) {
            record->mask |= UIMIA_ACCELERATOR;
            record->accelerator = ui_key{0, 'S', 0x4, 0};
        }
    });
    ASSERT_NE(menu, nullptr);
    win_dc *dc = render(menu);
    int row = row_height(dc, 2);
    int cut_end = 0, sum_end = 0;
    for (int x = 0; x < win_dc_width(dc); ++x) {
        if (ink(dc, x, 0, x + 1, row) > 0)
            cut_end = x;
        if (ink(dc, x, row, x + 1, 2 * row) > 0)
            sum_end = x;
    }
    int cut_label = first_ink_x(dc, 0, row, 0);
    EXPECT_LT(cut_end - cut_label, 40) << "\"Cut\" alone, no \"Ctrl+X\"";
    EXPECT_GT(sum_end, cut_end + 20) << "\"Sum\" with its accelerator text after it";
    win_dc_destroy(dc);
}

// A disabled owner-drawn item holds no pixel of the text colour, on either version (ImageMagick
// reads the colours of its area).
TEST_F(OwnerDrawnMenus, ADisabledItemHoldsNoPixelOfTheTextColour)
{
    TemporaryFolder folder("menu-grey");
    for (int version : {4 * 256, 3 * 256 + 51}) {
        use_version(version);
        win_menu *menu = pull_down({{L | I | T | M, 51, "Gone", 1, 'G'}}, [](size_t, ui_menu_item_record *record) {
            record->mask |= UIMIA_ENABLED | UIMIA_STATE;
            record->enabled = 0;
            record->state = 1;
        });
        ASSERT_NE(menu, nullptr);
        win_dc *dc = render(menu);
        int row = row_height(dc, 1);
        std::string png = folder.file("item" + std::to_string(version) + ".png");
        win_dc *item = win_dc_create(240, row);
        win_dc_blt(item, 0, 0, 240, row, dc, 0, 0, 13);
        ASSERT_EQ(win_dc_write_png(item, png.c_str()), 0);
        int status = -1;
        std::string colours = run_command("convert '" + png + "' -format %c histogram:info:- 2>&1", &status);
        ASSERT_EQ(status, 0) << colours;
        EXPECT_EQ(colours.find("#000000"), std::string::npos) << version << ":\n" << colours;
        EXPECT_NE(colours.find("#808080"), std::string::npos) << "grey text and marks";
        win_dc_destroy(item);
        win_dc_destroy(dc);
    }
}

// A start of the menu system that runs out of memory at any of its bitmaps, on either
// version, answers 1 and leaves no bitmap and no menu system behind; the next start works.
TEST_F(OwnerDrawnMenus, AFailedStartFreesEveryBitmapItMade)
{
    ui_application *app = gui::application(context);
    for (int version : {4 * 256, 3 * 256 + 51}) {
        win_set_system_version(version);
        uimnzShutdown(app);
        const size_t contexts = win_dc_live(), menus = win_menu_live();
        int refused = 0;
        for (int made = 0; made < 10; ++made) {
            win_dc_refuse_after(made);
            const int status = uimnzInitSystem(app);
            win_dc_refuse_after(-1);
            if (status == 0)
                break;
            ++refused;
            EXPECT_EQ(status, 1) << version << " after " << made;
            EXPECT_EQ(app->menus, nullptr);
            EXPECT_EQ(win_dc_live(), contexts) << version << " after " << made;
            EXPECT_EQ(win_menu_live(), menus);
        }
        EXPECT_GE(refused, 3) << "the check, the arrow and a radio mark";
        ASSERT_NE(app->menus, nullptr) << "a start with memory enough works";
    }
}

// A window-system start that fails after the menu system was made (here its first window is
// refused) leaves no menu system, bitmap or menu behind, and a later start works.
TEST(WindowSystemStart, AStartThatFailsLeavesNoMenuSystemBehind)
{
    ut_context *context = utcnc();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    const size_t contexts = win_dc_live(), menus = win_menu_live();
    win_refuse_creations(1);
    EXPECT_NE(uiwsst(context, nullptr), 0);
    win_refuse_creations(0);
    EXPECT_EQ(gui::application(context)->menus, nullptr);
    EXPECT_EQ(gui::application(context)->empty_menu, nullptr);
    EXPECT_EQ(win_dc_live(), contexts);
    EXPECT_EQ(win_menu_live(), menus);
    ASSERT_EQ(uiwsst(context, nullptr), 0) << "a later start works";
    EXPECT_EQ(uiwssh(context), 0);
    EXPECT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
}

// A character typed in an open menu that no plain entry takes asks the frame: an owner-drawn
// item's mnemonic answers MNC_EXECUTE with its place among the shown items, either case; the
// system menu's answer is 0.
TEST_F(OwnerDrawnMenus, ATypedMnemonicFindsAnOwnerDrawnItem)
{
    win_menu *menu = pull_down({{L | I, 61, "Open"}, {L | I | M, 62, "Save", 0, 'v'}}, [](size_t, ui_menu_item_record *) {});
    ASSERT_NE(menu, nullptr);
    for (uint32_t typed : {uint32_t('v'), uint32_t('V')})
        EXPECT_EQ(win_menu_type(frame(), menu, typed, 0), intptr_t((WIN_MNC_EXECUTE << 16) | 1)) << char(typed);
    EXPECT_EQ(win_menu_type(frame(), menu, 'q', 0), 0);
    EXPECT_EQ(win_menu_type(frame(), menu, 'v', 1), 0) << "the system menu";
}

}  // namespace

namespace {

int record_menu_help(ut_context *, ui_event *event, void *user)
{
    if (event->word[0] == UIEV_MENU_ITEM || event->word[0] == UIEV_MENU_HELP_END)
        static_cast<std::vector<recorded_event> *>(user)->push_back(
            {uint32_t(event->word[0]), reinterpret_cast<void *>(event->word[1]), event->word[2], event->word[3],
             event->word[4], event->word[5]});
    return 0;
}

}  // namespace

// Moving through the menus tells a view of each item of the application's menu it reaches,
// pull-downs by their place, commands by their id, and of the end of the last item's help
// before the next one or the menu's closing.
TEST_F(Menus, AViewHearsOfTheItemsTheMenuMovesOnto)
{
    MenuBuilder builder;
    ui_menu_description description = builder.build(sample_menu());
    ASSERT_EQ(uiwssm(context, &description), 0);
    std::vector<recorded_event> heard;
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x10;
    attrs.callback = record_menu_help;
    attrs.user_data = &heard;
    attrs.width = attrs.height = 20;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    ASSERT_NE(view, nullptr);
    auto *system = reinterpret_cast<win_window *>(ui0mgvh(context, view));
    win_menu *file = nullptr;
    ASSERT_TRUE(win_menu_entry(bar(), 0, nullptr, nullptr, &file, nullptr));

    win_menu_select(system, bar(), 0);
    win_menu_select(system, file, 1);
    win_menu_select(system, nullptr, -1);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].code, uint32_t(UIEV_MENU_ITEM));
    EXPECT_EQ(heard[0].target, view);
    EXPECT_EQ(heard[0].word2, 0u) << "the File pull-down, by its place";
    EXPECT_EQ(heard[0].word4, 1u) << "enabled";
    EXPECT_EQ(heard[1].code, uint32_t(UIEV_MENU_HELP_END));
    EXPECT_EQ(heard[2].code, uint32_t(UIEV_MENU_ITEM));
    EXPECT_EQ(heard[2].word2, 2u) << "Save";
    EXPECT_EQ(heard[2].word5, 0u) << "not checked";
    EXPECT_EQ(heard[3].code, uint32_t(UIEV_MENU_HELP_END)) << "the menu closed";
    uivwd(context, view);
}

namespace {

// A document's own menu: set on a document not on display it shows only once that document
// is activated; its items are read and run by id like the application's; it leaves the bar
// with its window.
TEST_F(Menus, ADocumentsOwnMenuShowsWhileItIsActive)
{
    MenuBuilder builder;
    ui_menu_description application = builder.build(sample_menu());
    ASSERT_EQ(uiwssm(context, &application), 0);
    ui_window *ledger = uiwnzCreatePopup(context, 2, "Ledger", 200, 100);
    ui_window *journal = uiwnzCreatePopup(context, 2, "Journal", 200, 100);
    ASSERT_NE(ledger, nullptr);
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(uiwnsh(context, ledger), 0);
    ASSERT_EQ(uiwnsh(context, journal), 0);
    drain();
    const std::string before = menu_text(bar());

    ui_menu_description own = builder.build(
        {{L | S, 0, "Books", 0, 0, 0, 0, {{L | I, 40, "Post"}, {L | I | H, 41, "Audit", 0, 0, 1}}}});
    ASSERT_EQ(uiwnsm(context, ledger, &own), 0);
    drain();
    EXPECT_EQ(menu_text(bar()), before) << "the ledger is not the active document";
    ASSERT_EQ(uiwnra(context, ledger), 0);
    drain();
    EXPECT_NE(menu_text(bar()).find("&Books{&Post}"), std::string::npos) << menu_text(bar());

    struct run_case { ui_window *window; uint16_t id; int status; } runs[] = {
        {ledger, 41, 18}, {ledger, 99, 17}, {journal, 40, 17},
    };
    for (const run_case &r : runs)
        EXPECT_EQ(uiwnmno(context, r.window, r.id), r.status) << r.id;
    ui_menu_item_record record{};
    record.mask = UIMIA_LABEL;
    ASSERT_EQ(uiwngi(context, ledger, 40, &record), 0);
    EXPECT_STREQ(uizutStringText(context, &record.label), "Post");
    uimnif(context, &record);
    EXPECT_EQ(uiwngi(context, journal, 40, &record), 1);
    ui_menu_description described{};
    ASSERT_EQ(uiwngm(context, ledger, &described), 0);
    EXPECT_EQ(described.nitems, 1);
    uimnf(context, &described);
    ASSERT_EQ(uiwngm(context, journal, &described), 0);
    EXPECT_EQ(described.nitems, 0);

    // The menu on display is replaced at once; a dialog has no menu of its own to replace.
    ui_menu_description other = builder.build({{L | S, 0, "Sheets", 0, 0, 0, 0, {{L | I, 42, "Sum"}}}});
    ASSERT_EQ(uiwnsm(context, ledger, &other), 0);
    EXPECT_NE(menu_text(bar()).find("&Sheets{&Sum}"), std::string::npos) << menu_text(bar());
    ui_window *dialog = uiwnzCreatePopup(context, 3, "Dialog", 100, 50);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(uiwnsm(context, dialog, &other), 0);
    EXPECT_EQ(uiwnmno(context, dialog, 42), 17);
    uiwnzCloseWindow(context, dialog);

    ASSERT_EQ(uiwnd(context, ledger), 0);
    drain();
    EXPECT_EQ(menu_text(bar()).find("Sheets"), std::string::npos) << menu_text(bar());
    uiwnzCloseWindow(context, journal);
}

}  // namespace

// In single-document mode a document's own menu is that document's bar: set on its own system
// window (where the platform draws it), moved off when another document takes one, and gone
// with the document; the application's bar has no frame to show on there.
TEST(SingleDocumentMenus, ADocumentsOwnMenuIsItsOwnBar)
{
    win_use_manual_clock();
    ut_context *context = utcnc();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    ui_ws_attrs start{};
    start.mask = 0x10;
    start.single_document = 1;
    ASSERT_EQ(uiwsst(context, &start), 0);
    {
        MenuBuilder builder;
        ui_menu_description application = builder.build(sample_menu());
        EXPECT_EQ(uiwssm(context, &application), 0);
        ui_window *ledger = uiwnzCreatePopup(context, 2, "Ledger", 200, 100);
        ui_window *journal = uiwnzCreatePopup(context, 2, "Journal", 200, 100);
        ASSERT_NE(ledger, nullptr);
        ASSERT_NE(journal, nullptr);
        auto system = [&](ui_window *w) { return static_cast<win_window *>(ui0mgwh(context, w)); };
        EXPECT_EQ(win_get_menu(system(ledger)), nullptr) << "the application's bar has no frame";
        ui_menu_description own = builder.build({{L | S, 0, "Books", 0, 0, 0, 0, {{L | I, 40, "Post"}}}});
        ASSERT_EQ(uiwnsm(context, ledger, &own), 0);
        ASSERT_NE(win_get_menu(system(ledger)), nullptr);
        EXPECT_NE(menu_text(win_get_menu(system(ledger))).find("&Books{&Post}"), std::string::npos)
            << menu_text(win_get_menu(system(ledger)));
        EXPECT_EQ(win_get_menu(system(journal)), nullptr);
        // Greying an item makes the pull-downs again; the bar on the document shows the new
        // ones, not the ones that went.
        ui_menu_item_record grey{};
        grey.mask = UIMIA_ENABLED;
        grey.enabled = 0;
        ASSERT_EQ(uiwnsi(context, ledger, 40, &grey), 0);
        ASSERT_NE(win_get_menu(system(ledger)), nullptr);
        EXPECT_NE(menu_text(win_get_menu(system(ledger))).find("&Books{~&Post}"), std::string::npos)
            << menu_text(win_get_menu(system(ledger)));
        ui_menu_description other = builder.build({{L | S, 0, "Sheets", 0, 0, 0, 0, {{L | I, 42, "Sum"}}}});
        ASSERT_EQ(uiwnsm(context, journal, &other), 0);
        ASSERT_NE(win_get_menu(system(journal)), nullptr);
        EXPECT_NE(menu_text(win_get_menu(system(journal))).find("&Sheets{&Sum}"), std::string::npos);
        EXPECT_EQ(win_get_menu(system(ledger)), nullptr) << "one bar is shown at a time";
        // made active, a document takes its own bar back from the one that had it
        ASSERT_EQ(uiwnsh(context, journal), 0);
        ASSERT_EQ(uiwnsh(context, ledger), 0);
        ASSERT_EQ(uiwnra(context, ledger), 0);
        for (int i = 0, quit = 0; i < 5; ++i)
            uiwsrnb(context, &quit);
        ASSERT_NE(win_get_menu(system(ledger)), nullptr);
        EXPECT_NE(menu_text(win_get_menu(system(ledger))).find("&Books{~&Post}"), std::string::npos)
            << menu_text(win_get_menu(system(ledger)));
        EXPECT_EQ(win_get_menu(system(journal)), nullptr);
        uiwnzCloseWindow(context, journal);
        // The shown bar went with its document; another one can be set afterwards.
        ASSERT_EQ(uiwnsm(context, ledger, &own), 0);
        EXPECT_NE(win_get_menu(system(ledger)), nullptr);
        uiwnzCloseWindow(context, ledger);
    }
    ASSERT_EQ(uiwssh(context), 0);
    ASSERT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
}
