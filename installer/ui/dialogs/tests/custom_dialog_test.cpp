// The custom dialog run headless with scripted clicks: the button row its flags make, behaviour
// rules and their cascades, totals and alternates, and the values written back on OK; the help
// dialog and the rule every Help button follows.

#include "bexolm_internal.h"

#include "win_controls.h"
#include "win_dialog_manager.h"
#include "win_dialogs.h"
#include "win_dc.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCancel = 2, kOK = 1, kBack = 1001, kHelp = 1000;

// Records built the way the script side builds them, kept alive for one test.
class Records {
public:
    yvcu *make(uint16_t kind, int32_t number, uint16_t x = 0, uint16_t y = 0, uint16_t w = 80, uint16_t h = 14)
    {
        records_.emplace_back();
        yvcu *r = &records_.back();
        *r = yvcu{};
        r->kind = kind;
        r->number = number;
        r->top_level = 1;
        r->x = x;
        r->y = y;
        r->width = w;
        r->height = h;
        return r;
    }
    yvcule *list(const std::vector<yvcu *> &controls)
    {
        yvcule *first = nullptr, **next = &first;
        for (yvcu *control : controls) {
            elements_.emplace_back();
            yvcule *e = &elements_.back();
            *e = yvcule{0, control->number, control, nullptr};
            *next = e;
            next = &e->next;
        }
        return first;
    }
    yvculr *rule(yvcu *controller, const std::vector<yvcu *> &dependants, int16_t checked, int16_t unchecked,
                 int32_t cascade = 1)
    {
        rules_.emplace_back();
        yvculr *r = &rules_.back();
        *r = yvculr{int16_t(controller->number), checked, unchecked, YVCU_DISABLED, YVCU_HIDDEN, list(dependants),
                    cascade, nullptr};
        yvculr **at = controller->kind == UI_CHECKBOX ? &controller->u.checkbox.rules : &controller->u.radio.rules;
        while (*at)
            at = &(*at)->next;
        *at = r;
        return r;
    }
    yvcute *entry(int32_t button, int32_t value, bool literal = true)
    {
        entries_.emplace_back();
        yvcute *e = &entries_.back();
        *e = yvcute{};
        e->button = button;
        e->literal = literal;
        (literal ? e->value : e->group) = value;
        return e;
    }
    void group(yvcu *record, const std::vector<yvcute *> &entries, const char *label)
    {
        yvcute **next = &record->u.group.entries;
        for (yvcute *e : entries) {
            *next = e;
            next = &e->next;
        }
        record->u.group.label = const_cast<char *>(label);
    }

private:
    std::deque<yvcu> records_;
    std::deque<yvcule> elements_;
    std::deque<yvculr> rules_;
    std::deque<yvcute> entries_;
};

// What the dialog showed once it was made and after each click it handled.
class Observed : public CCustomDialog {
public:
    using CCustomDialog::CCustomDialog;
    std::vector<int> ids;
    struct State {
        bool enabled = false, shown = false;
        std::string text;
        yvui::Rect rect;
    };
    std::vector<std::map<int, State>> states;   // [0] after creation, then one per click
    yvui::Rect window;
    std::map<int, std::string> classes;
    std::vector<std::pair<int, int>> points;          // client pixels read at each look
    std::vector<std::vector<uint32_t>> colours;
    const char *class_of(int id) const { return classes.count(id) ? classes.at(id).c_str() : ""; }

protected:
    void look()
    {
        std::map<int, State> now;
        for (int id : ids)
            if (win_window *item = GetDlgItem(id)) {
                now[id] = {win_is_enabled(item) != 0, win_is_shown(item) != 0, win_get_text(item), ItemRect(id)};
                classes[id] = win_get_class(item);
            }
        states.push_back(now);
        std::vector<uint32_t> seen;
        for (auto [x, y] : points)
            seen.push_back(win_dc_get_pixel(win_window_raster(yvui::Dialog::window()), x, y));
        colours.push_back(seen);
    }
    bool OnInitDialog() override
    {
        bool answer = CCustomDialog::OnInitDialog();
        window = WindowRect();
        look();
        return answer;
    }
    bool OnCommand(int id, int notification) override
    {
        bool handled = CCustomDialog::OnCommand(id, notification);
        if (id >= 6000)
            look();
        return handled;
    }
};

class CustomDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUENDAL_INSTALLER_RESOURCES", QUENDAL_TEST_DIR, 1);
        ASSERT_EQ(LoadBexolmRes("us"), 0);
    }
    void TearDown() override
    {
        win_dialog_script_clear();
        FreeBexolmRes();
    }
    static void clicks(const std::vector<int> &ids)
    {
        win_dialog_script_clear();
        for (int id : ids)
            win_dialog_script_click(id);
    }
    Records r;
};

TEST_F(CustomDialog, TheButtonRowFollowsTheFlags)
{
    struct Case {
        const char *help;
        int32_t back, no_cancel;
        int end;
        int expected;
        std::vector<std::pair<int, int>> lefts;   // button, left edge from the right (width - x)
    } cases[] = {
        {"", 0, 0, kOK, 0, {{kOK, 192}, {kCancel, 96}}},
        {"", 1, 1, kBack, 2, {{kOK, 96}, {kBack, 192}}},
        {"help", 1, 0, kCancel, 1, {{kBack, 288}, {kOK, 192}, {kCancel, 96}}},
    };
    for (const Case &c : cases) {
        Observed dialog;
        dialog.ids = {kOK, kCancel, kBack, kHelp};
        dialog.Setup(nullptr, "Empty", c.help, c.back, c.no_cancel, 0);
        clicks({c.end});
        ASSERT_EQ(dialog.DoModal(), c.end);
        int n = 1 + (*c.help ? 1 : 0) + c.back + (c.no_cancel ? 0 : 1);
        // Only the button row: (n × 96 + 21) by 73.
        EXPECT_EQ(dialog.window.width, n * 96 + 21) << n;
        EXPECT_EQ(dialog.window.height, 73);
        const auto &shown = dialog.states.at(0);
        for (auto [id, from_right] : c.lefts) {
            ASSERT_TRUE(shown.count(id)) << id;
            EXPECT_EQ(dialog.window.width - shown.at(id).rect.x, from_right) << id;
            EXPECT_EQ(shown.at(id).rect.y, 10);
        }
        EXPECT_EQ(shown.count(kHelp), *c.help ? 1u : 0u);
        EXPECT_EQ(shown.count(kCancel), c.no_cancel ? 0u : 1u);
        if (*c.help) {
            EXPECT_EQ(shown.at(kHelp).rect.x, 21);
        }
    }
    // Through the flat entry the same endings are 0, 1 and 2.
    clicks({kOK});
    EXPECT_EQ(yvdlgct(nullptr, nullptr, "", "", 0, 0, 0), 0);
    clicks({kCancel});
    EXPECT_EQ(yvdlgct(nullptr, nullptr, "", "", 0, 0, 0), 1);
    clicks({kBack});
    EXPECT_EQ(yvdlgct(nullptr, nullptr, "", "", 1, 0, 0), 2);
}

TEST_F(CustomDialog, RulesCascadeThroughTheirDependants)
{
    // A controls check box B and entry E (with a browse button); B controls entry C.
    yvcu *a = r.make(UI_CHECKBOX, 3, 0, 0);
    a->u.checkbox.text = const_cast<char *>("A");
    yvcu *e = r.make(UI_ENTRY, 4, 0, 20);
    e->u.entry.browse = 1;
    yvcu *b = r.make(UI_CHECKBOX, 5, 0, 40);
    b->u.checkbox.text = const_cast<char *>("B");
    b->u.checkbox.checked = 1;
    yvcu *c = r.make(UI_ENTRY, 6, 0, 60);
    std::strcpy(c->u.entry.text, "c");
    r.rule(a, {e, b}, YVCU_ENABLED, YVCU_DISABLED);
    r.rule(b, {c}, YVCU_ENABLED, YVCU_DISABLED);
    Observed dialog;
    dialog.ids = {6003, 4, 5000, 6005, 6};
    dialog.Setup(r.list({a}), "Rules", "", 0, 0, 0);
    clicks({6003, 6003, kOK});
    ASSERT_EQ(dialog.DoModal(), kOK);
    ASSERT_EQ(dialog.states.size(), 3u);
    // A unchecked: E, its browse button and B disabled; B checked but disabled passes first its
    // checked code (enable) and then its disabled code on to C.
    const auto &start = dialog.states[0];
    for (int id : {4, 5000, 6005, 6})
        EXPECT_FALSE(start.at(id).enabled) << id;
    EXPECT_TRUE(start.at(6003).enabled);
    for (int id : {4, 5000, 6005, 6}) {
        EXPECT_TRUE(dialog.states[1].at(id).enabled) << "A checked: " << id;
        EXPECT_TRUE(dialog.states[1].at(id).shown) << id;
        EXPECT_FALSE(dialog.states[2].at(id).enabled) << "A unchecked again: " << id;
    }
    // The dependants sit right of the picture area, at their own y; the browse button 10 right
    // of its field, as large as its up picture (what `file` reports of it).
    EXPECT_EQ(start.at(4).rect.y, 20);
    EXPECT_EQ(start.at(5000).rect.x, start.at(4).rect.x + start.at(4).rect.width + 10);
    std::string reported = run_command("file -b " + std::string(QUENDAL_TEST_DIR) + "/fopenu.bmp");
    EXPECT_NE(reported.find(std::to_string(start.at(5000).rect.width) + " x " +
                            std::to_string(start.at(5000).rect.height) + " x "),
              std::string::npos)
        << reported;
    EXPECT_STREQ(dialog.class_of(5000), "yvbitmapbutton");
    EXPECT_EQ(a->u.checkbox.checked, 0);
    EXPECT_EQ(b->u.checkbox.checked, 1);
    EXPECT_STREQ(c->u.entry.text, "c");
}

TEST_F(CustomDialog, TotalsAndAlternatesFollowTheClicks)
{
    yvcu *boxes[3];
    const char *names[3] = {"ten", "twenty", "forty"};
    for (int i = 0; i < 3; ++i) {
        boxes[i] = r.make(UI_CHECKBOX, 11 + i, 0, uint16_t(i * 20));
        boxes[i]->u.checkbox.text = const_cast<char *>(names[i]);
        boxes[i]->u.checkbox.checked = 1;
    }
    yvcu *total = r.make(UI_TOTALGROUP, 20, 100, 0);
    r.group(total, {r.entry(11, 10), r.entry(12, 20), r.entry(13, 40)}, "label");
    // Radio buttons 31..33 in group 30, an alternate over them, and a total that counts the
    // alternate's choice while box 11 is checked.
    yvcu *radios[3];
    for (int i = 0; i < 3; ++i) {
        radios[i] = r.make(UI_RADIOBUTTON, 31 + i, 0, uint16_t(80 + i * 20));
        radios[i]->u.radio.text = const_cast<char *>(names[i]);
    }
    radios[0]->u.radio.selected = 1;
    yvcu *group = r.make(UI_RADIOGROUP, 30, 0, 80);
    group->u.radiogroup.members = r.list({radios[0], radios[1], radios[2]});
    yvcu *alternate = r.make(UI_ALTGROUP, 21, 100, 80);
    r.group(alternate, {r.entry(31, 1), r.entry(32, 2), r.entry(33, 3)}, "MB");
    yvcu *follows = r.make(UI_TOTALGROUP, 22, 100, 120);
    r.group(follows, {r.entry(11, 21, false), r.entry(12, 100)}, "KB");

    Observed dialog;
    dialog.ids = {20, 21, 22, 6031, 6032, 6033};
    dialog.Setup(r.list({boxes[0], boxes[1], boxes[2], total, group, alternate, follows}), "", "", 0, 0, 0);
    clicks({6032, 6011, 6012, 6013, kOK});
    ASSERT_EQ(dialog.DoModal(), kOK);
    ASSERT_EQ(dialog.states.size(), 5u);
    EXPECT_EQ(dialog.states[0].at(20).text, "70 label");
    EXPECT_EQ(dialog.states[0].at(21).text, "1 MB");
    EXPECT_EQ(dialog.states[0].at(22).text, "101 KB");
    // One click on the second radio button: the alternate and the total that counts it follow.
    EXPECT_EQ(dialog.states[1].at(21).text, "2 MB");
    EXPECT_EQ(dialog.states[1].at(22).text, "102 KB");
    EXPECT_EQ(dialog.states[4].at(20).text, "0 label");
    EXPECT_EQ(dialog.states[4].at(22).text, "0 KB");
    EXPECT_EQ(total->u.group.value, 0);
    EXPECT_EQ(alternate->u.group.value, 2);
    EXPECT_EQ(radios[0]->u.radio.selected, 0);
    EXPECT_EQ(radios[1]->u.radio.selected, 1);
    for (yvcu *box : boxes)
        EXPECT_EQ(box->u.checkbox.checked, 0);
}

TEST_F(CustomDialog, ValuesGoBackIntoTheRecordsOnOK)
{
    yvcu *lines = r.make(UI_ENTRY, 1, 0, 0, 120, 40);
    lines->u.entry.multiline = 1;
    yvcu *secret = r.make(UI_ENTRY, 2, 0, 50);
    secret->u.entry.secure = 1;
    const char *items[] = {"Alpha", "Beta", "Gamma"};
    yvcu *pulldown = r.make(UI_PULLDOWN, 3, 0, 70);
    pulldown->u.pulldown.items = const_cast<char **>(items);
    pulldown->u.pulldown.count = 3;
    pulldown->u.pulldown.editable = 1;
    std::strcpy(pulldown->u.pulldown.text, "Beta");
    const char *single_selection[] = {"gam"};
    yvcu *single = r.make(UI_LISTBOX, 4, 0, 100, 80, 50);
    single->u.listbox.items = const_cast<char **>(items);
    single->u.listbox.count = 3;
    single->u.listbox.selection = const_cast<char **>(single_selection);
    single->u.listbox.selected = 1;
    const char *none[] = {"zeta"};
    yvcu *empty = r.make(UI_LISTBOX, 5, 100, 100, 80, 50);
    empty->u.listbox.items = const_cast<char **>(items);
    empty->u.listbox.count = 3;
    empty->u.listbox.selection = const_cast<char **>(none);
    empty->u.listbox.selected = 0;
    const char *several[] = {"alpha", "GAMMA"};
    yvcu *multiple = r.make(UI_LISTBOX, 6, 200, 100, 80, 50);
    multiple->u.listbox.items = const_cast<char **>(items);
    multiple->u.listbox.count = 3;
    multiple->u.listbox.selection = const_cast<char **>(several);
    multiple->u.listbox.selected = 2;
    multiple->u.listbox.multiple = 1;
    yvcu *odd = r.make(11, 7);   // no such kind: neither made nor read back

    win_dialog_script_clear();
    win_dialog_script_type(1, "one\r\ntwo\r\nthree");
    win_dialog_script_type(2, "Se Cret");
    win_dialog_script_click(kOK);
    ASSERT_EQ(yvdlgct(nullptr, r.list({lines, secret, pulldown, single, empty, multiple, odd}), "Values", "", 0, 0, 0),
              0);
    EXPECT_STREQ(lines->u.entry.text, "one\ntwo\nthree");
    EXPECT_STREQ(secret->u.entry.text, "Se Cret");
    EXPECT_STREQ(pulldown->u.pulldown.text, "Beta");
    ASSERT_EQ(single->u.listbox.allocated, 1);
    ASSERT_EQ(single->u.listbox.selected, 1);
    EXPECT_STREQ(single->u.listbox.selection[0], "Gamma");
    // Single selection with nothing selected: the count becomes 1, the list stays.
    EXPECT_EQ(empty->u.listbox.selected, 1);
    EXPECT_EQ(empty->u.listbox.allocated, 0);
    EXPECT_EQ(empty->u.listbox.selection, const_cast<char **>(none));
    ASSERT_EQ(multiple->u.listbox.allocated, 1);
    ASSERT_EQ(multiple->u.listbox.selected, 2);
    EXPECT_STREQ(multiple->u.listbox.selection[0], "Alpha");
    EXPECT_STREQ(multiple->u.listbox.selection[1], "Gamma");
    for (yvcu *list : {single, multiple}) {
        for (uint16_t i = 0; i < list->u.listbox.selected; ++i)
            yvdlgfm(list->u.listbox.selection[i]);
        yvdlgfm(list->u.listbox.selection);
    }
}

} // namespace

namespace {

// What the help dialog selected and showed once it was made.
class ObservedHelp : public CHelpDialog {
public:
    using CHelpDialog::CHelpDialog;
    int selected = -2, top = -2;
    std::string first, text;

protected:
    bool OnInitDialog() override
    {
        bool answer = CHelpDialog::OnInitDialog();
        win_window *list = GetDlgItem(1003);
        selected = int(win_send(list, WIN_LB_GETCURSEL, 0, 0));
        top = int(win_send(list, WIN_LB_GETTOPINDEX, 0, 0));
        char buffer[256] = {};
        win_send(list, WIN_LB_GETTEXT, 0, reinterpret_cast<intptr_t>(buffer));
        first = buffer;
        text = GetDlgItemText(1010);
        return answer;
    }
};

class Help : public CustomDialog {};

TEST_F(Help, TopicsFollowTheCallersTopicAndText)
{
    struct Case {
        const char *title, *text;
        int selected;
        const char *first, *shown;
    } cases[] = {
        {"", "", 0, "Installing products",
         "Choose the products to install, then choose OK. The installer copies their files,\r\nregisters them and "
         "makes their program items."},
        {"Setup", "Own help\nsecond line", 0, "Setup", "Own help\r\nsecond line"},
        {"disk", "", 4, "Installing products",
         "The installer checks the free space of every volume it writes to before it copies\r\nanything. A volume "
         "that is short is named with what it lacks."},
        {"Nothing like it", "", -1, "Nothing like it", ""},
    };
    for (const Case &c : cases) {
        ObservedHelp help(c.title, c.text, nullptr);
        clicks({kOK});
        EXPECT_EQ(help.DoModal(), kOK) << c.title;
        EXPECT_EQ(help.selected, c.selected) << c.title;
        // a built-in topic found by its title's start is scrolled to the top of the list
        EXPECT_EQ(help.top, std::max(c.selected, 0)) << c.title;
        EXPECT_EQ(help.first, c.first) << c.title;
        EXPECT_EQ(help.text, c.shown) << c.title;
    }
}

TEST_F(Help, AHelpFileGoesToTheViewerAndAnyOtherHelpToTheHelpDialog)
{
    int32_t answer = -1;
    // With a help file the click on Help opens the viewer and the question is still there for Yes.
    win_forget_help();
    clicks({kHelp, 6});
    EXPECT_EQ(yvdlgyn(nullptr, "Go on?", "Setup", "setup.hlp", 0, 0, 0, &answer), 0);
    EXPECT_EQ(answer, 1);
    char file[64] = {};
    uint32_t command = 0;
    ASSERT_EQ(win_last_help(file, sizeof file, &command), 1);
    EXPECT_STREQ(file, "setup.hlp");
    EXPECT_EQ(command, uint32_t(WIN_HELP_CONTENTS));
    // Any other help is the help dialog's, which takes the next steps: its OK, then Yes.
    win_forget_help();
    clicks({kHelp, kOK, 6});
    EXPECT_EQ(yvdlgyn(nullptr, "Go on?", "Setup", "Plain words of help", 0, 0, 0, &answer), 0);
    EXPECT_EQ(win_last_help(file, sizeof file, &command), 0);
    // The help dialog left open until no step is left takes the Yes with it.
    clicks({kHelp, 6});
    EXPECT_EQ(yvdlgyn(nullptr, "Go on?", "Setup", "Plain words of help", 0, 0, 0, &answer), 1);
    // The custom dialog's Help follows the same rule.
    clicks({kHelp, kOK});
    EXPECT_EQ(yvdlgct(nullptr, nullptr, "Custom", "custom.hlp", 0, 0, 0), 0);
    ASSERT_EQ(win_last_help(file, sizeof file, &command), 1);
    EXPECT_STREQ(file, "custom.hlp");
}

} // namespace

namespace {

class ObservedAbout : public CInstallAbout {
public:
    using CInstallAbout::CInstallAbout;
    std::string format, company, location;

protected:
    bool OnInitDialog() override
    {
        bool answer = CInstallAbout::OnInitDialog();
        format = GetDlgItemText(1031);
        company = GetDlgItemText(1034);
        location = GetDlgItemText(1032);
        return answer;
    }
};

TEST_F(Help, TheAboutBoxShowsTheRegisteredBlock)
{
    CInstallAbout::m_aboutInfo = nullptr;
    {
        ObservedAbout before(nullptr);
        clicks({kOK});
        EXPECT_EQ(before.DoModal(), kOK);
        EXPECT_EQ(before.format, "Quendal Installer for Windows ");
        EXPECT_EQ(before.company, "");
        EXPECT_EQ(before.location, "");
    }
    void *context = yvdlggc(nullptr);
    ASSERT_NE(context, nullptr);
    yvuiabdlg *block = static_cast<bexolm::DialogContext *>(context)->about;
    std::strcpy(block->company, "Acme Tools");
    std::strcpy(block->location, "C:\\Program Files\\Quendal\\BIN");
    std::strcpy(block->platform, "NT");
    {
        ObservedAbout registered(block, nullptr);
        clicks({kOK});
        EXPECT_EQ(registered.DoModal(), kOK);
        EXPECT_EQ(registered.format, "Quendal Installer for Windows NT");
        EXPECT_EQ(registered.company, "Installation of Acme Tools");
        EXPECT_EQ(registered.location, "c:\\program files\\quendal\\bin") << "lower-cased, not shortened";
    }
    EXPECT_EQ(CInstallAbout::m_aboutInfo, block);
    // A box from a parent alone, or with a null block, shows the registered texts and keeps
    // the registration; a location wider than the company line is shortened around "...".
    std::string deep = "D:\\Installers";
    for (int i = 0; i < 12; ++i)
        deep += "\\Level" + std::to_string(i);
    deep += "\\Setup\\Bin";
    std::strcpy(block->location, deep.c_str());
    for (int with_null = 0; with_null < 2; ++with_null) {
        std::unique_ptr<ObservedAbout> box(with_null ? new ObservedAbout(nullptr, nullptr) : new ObservedAbout(nullptr));
        clicks({kOK});
        EXPECT_EQ(box->DoModal(), kOK);
        EXPECT_EQ(box->company, "Installation of Acme Tools");
        EXPECT_EQ(box->location.rfind("d:\\installers\\", 0), 0u) << box->location;
        EXPECT_NE(box->location.find("\\...\\"), std::string::npos) << box->location;
        EXPECT_EQ(box->location.substr(box->location.size() - 10), "\\setup\\bin") << box->location;
        EXPECT_LT(box->location.size(), deep.size());
        EXPECT_EQ(CInstallAbout::m_aboutInfo, block);
    }
    // The help dialog's About opens the same box: its OK, then the help's own.
    clicks({1002, kOK, kOK});
    EXPECT_EQ(DoHelpModal(nullptr, "", "", nullptr), kOK);
    // The block goes with its context, and with it the registration.
    yvdlgdc(context);
    EXPECT_EQ(CInstallAbout::m_aboutInfo, nullptr);
}

} // namespace

namespace {

TEST_F(Help, BrowsingForADirectoryFillsTheFieldWithoutTheFileName)
{
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The directory entry's Browse starts in the initial directory (it exists here).
    win_dialog_script_clear();
    win_dialog_script_click(1046);
    win_script_dialog_text("sub");
    win_dialog_script_click(kOK);
    char *chosen = nullptr;
    ASSERT_EQ(yvdlgcd(nullptr, "Where?", "Folder", "", here, 0, 0, &chosen), 0);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen), std::string(here) + "/sub");
    yvdlgfm(chosen);
    // An initial directory that cannot be read is not handed on; Cancel leaves the field.
    CDirectory missing(1, nullptr, nullptr, 0, nullptr, nullptr, "", "", "", "/no/such/folder", 0, 0);
    EXPECT_EQ(missing.InitialDirectory(), "");
    win_dialog_script_clear();
    win_script_dialog_text("D:\\Tools\\");
    ASSERT_EQ(missing.DoModal(), kOK);
    EXPECT_EQ(missing.PathName(), "D:\\Tools\\Junk");
    EXPECT_EQ(DirectoryOf(missing), "D:\\Tools");
    win_dialog_script_clear();
    win_dialog_script_click(1046);
    win_script_dialog_text("");
    win_dialog_script_click(kOK);
    ASSERT_EQ(yvdlgcd(nullptr, "Where?", "Folder", "", "C:\\kept", 0, 0, &chosen), 0);
    EXPECT_STREQ(chosen, "C:\\kept");
    yvdlgfm(chosen);

    // A custom dialog's entry with a directory browse button takes the directory chosen.
    yvcu *entry = r.make(UI_ENTRY, 3);
    entry->u.entry.browse = 1;
    std::strcpy(entry->u.entry.text, here);
    win_dialog_script_clear();
    win_dialog_script_click(5000);
    win_script_dialog_text("E:\\Data");
    win_dialog_script_click(kOK);
    ASSERT_EQ(yvdlgct(nullptr, r.list({entry}), "", "", 0, 0, 0), 0);
    EXPECT_STREQ(entry->u.entry.text, "E:\\Data");
}

} // namespace

namespace {

TEST_F(CustomDialog, PicturesArePaintedUnstretchedFromTheirTopLeft)
{
    TemporaryFolder folder{"bexolm-custom-picture"};
    std::string picture = folder.file("p.bmp");
    // A 13 x 9 picture, red left of column 6 and blue from it, 8 bits with its colour table.
    run_command("convert -size 6x9 xc:'#ff0000' -size 7x9 xc:'#0000ff' +append -type palette BMP3:" + picture);
    yvcu *shown = r.make(UI_BITMAP, 1, 0, 0, 30, 20);
    shown->u.bitmap.file = picture.data();
    yvcu *missing = r.make(UI_BITMAP, 2, 40, 0, 13, 9);
    std::string none = folder.file("none.bmp");
    missing->u.bitmap.file = none.data();
    yvcu *box = r.make(UI_CHECKBOX, 3, 0, 40);
    box->u.checkbox.text = const_cast<char *>("x");
    Observed dialog;
    dialog.ids = {6003};
    dialog.points = {{21 + 2, 4}, {21 + 10, 4}, {21 + 12, 8}, {21 + 40 + 3, 3}};
    dialog.Setup(r.list({shown, missing, box}), "Pictures", "", 0, 0, 0);
    clicks({6003, kOK});
    ASSERT_EQ(dialog.DoModal(), kOK);
    ASSERT_EQ(dialog.colours.size(), 2u);
    const std::vector<uint32_t> &painted = dialog.colours[1];
    EXPECT_EQ(painted[0], 0x000000FFu) << "red, as 0x00BBGGRR";
    EXPECT_EQ(painted[1], 0x00FF0000u) << "blue";
    EXPECT_EQ(painted[2], 0x00FF0000u) << "the picture's last pixel at its own place";
    EXPECT_EQ(painted[3], uint32_t(WIN_COLOUR_FACE)) << "a picture that cannot be read is not painted";
}

} // namespace

namespace {

// The text of a static control against its left edge, in the middle, or against its right edge
// (the custom dialog's totals and right-aligned labels).
TEST(StaticText, KeepsItsAlignment)
{
    struct Case {
        uint32_t style;
    } cases[] = {{WIN_SS_LEFT}, {WIN_SS_CENTER}, {WIN_SS_RIGHT}};
    ASSERT_EQ(win_register_system_controls(), 0);
    int left_of[3] = {}, right_of[3] = {};
    for (int i = 0; i < 3; ++i) {
        win_window *label = win_create("static", "70 label", cases[i].style | WIN_STYLE_VISIBLE, 0, 0, 400, 20, nullptr);
        ASSERT_NE(label, nullptr);
        win_send(label, WIN_PAINT, 0, 0);
        win_dc *raster = win_window_raster(label);
        ASSERT_NE(raster, nullptr);
        int left = -1, right = -1;
        for (int x = 0; x < win_dc_width(raster); ++x)
            for (int y = 0; y < win_dc_height(raster); ++y)
                if (win_dc_get_pixel(raster, x, y) == WIN_COLOUR_TEXT) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
        win_destroy(label);
        ASSERT_GE(left, 0) << i;
        left_of[i] = left;
        right_of[i] = right;
    }
    EXPECT_LE(left_of[0], 2);
    EXPECT_GE(right_of[2], 396) << "against the right edge";
    EXPECT_EQ(right_of[2] - left_of[2], right_of[0] - left_of[0]) << "the same line, moved";
    EXPECT_NEAR(left_of[1], (left_of[0] + left_of[2]) / 2, 1) << "the middle";
}

} // namespace
