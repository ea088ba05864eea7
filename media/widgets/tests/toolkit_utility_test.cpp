// The toolkit utility layer on the headless window system: a window saved as a resource by
// the resource manager and loaded again (the dialogs' pop lists emptied, the others kept),
// and the control calls read back through the toolkit.
#include "widget_support.h"

#include "kolvane_controls.h"
#include "win.h"
#include "win_dialogs.h"

using mwtest::WidgetHost;

namespace {

// Drives the toolkit helper calls against a window built afresh for each test and checks their
// results through the toolkit's own getters. SetUp starts the widget layer, opens a titled window
// and keeps its content view, into which the tests put their controls; TearDown takes these down
// in reverse. One test sends the window through a resource file and back, another sets and reads
// controls, and the rest script the file and question dialogs ahead of the call that opens them.
// Strings handed back by a getter are the caller's to free.
class ToolkitUtility : public WidgetHost {
protected:
    void SetUp() override
    {
        WidgetHost::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(mmmwst(cx), 0);
        ui_window_attrs w{};
        w.mask = 0x20 | 0x200;
        w.width = 300;
        w.height = 200;
        w.title = ut_tkstring{const_cast<char *>("Sound Import"), -1, 0};
        window = uiwnc(cx, &w);
        ASSERT_NE(window, nullptr);
        content = uiwnzContentView(window);
    }
    void TearDown() override
    {
        // The window goes before the layer that made it. If SetUp stopped early, window is still
        // null, which this call accepts.
        mmtuqw_quitwindow(cx, &window);
        mmmwsd(cx);
        WidgetHost::TearDown();
    }
    // Both mask bits belong to the four fields filled here: 0x10 goes with the size and 0x4 with
    // the position. Coordinates are narrowed to 16 bits, so they must stay within 32767.
    ui_view_attrs at(int x, int y, int width = 100, int height = 24)
    {
        ui_view_attrs a{};
        a.mask = 0x4 | 0x10;
        a.x = int16_t(x);
        a.y = int16_t(y);
        a.width = int16_t(width);
        a.height = int16_t(height);
        return a;
    }
    // The items come by value so that data() gives a writable pointer, and the vector lives until
    // uiplc has returned. The name matters: the resource test finds the list by it after loading.
    ui_view *pop_list(const char *name, int y, std::vector<ut_tkstring> items)
    {
        ui_poplist_attrs p{};
        p.mask = UIPLA_ITEMS;
        p.itemcnt = int32_t(items.size());
        p.items = items.data();
        ui_view_attrs a = at(10, y);
        a.mask |= 0x80000000u;
        a.mask2 = 0x40;
        a.name = text(name);
        ui_view *v = uiplc(cx, content, &a, &p);
        // A function that returns a value cannot use ASSERT_NE, so a failure is recorded and the
        // null is returned.
        EXPECT_NE(v, nullptr);
        return v;
    }
    static ut_tkstring text(const char *t) { return ut_tkstring{const_cast<char *>(t), -1, 0}; }
    int32_t count_of(ui_view *list)
    {
        ui_poplist_attrs p{};
        p.mask = UIPLA_ITEMS;
        EXPECT_EQ(uiplg(cx, list, &p), 0);
        // The count is taken out before uiplf releases what uiplg filled in.
        const int32_t n = p.itemcnt;
        uiplf(cx, &p);
        return n;
    }

    ui_window *window = nullptr;
    ui_view *content = nullptr;
};

TEST_F(ToolkitUtility, AWindowFromItsResourceHasTheDialogsPopListsEmptied)
{
    pop_list("rate_pl", 10, {text("8000"), text("11025"), text("22050")});
    pop_list("other_pl", 40, {text("one"), text("two")});
    // The window is saved into a node tree under the child "c", and that tree is then written to
    // the file as the "window" resource "mmsndimp".
    rem_node *root = remncr(cx);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(remnct(cx, root, "c"), nullptr);
    ASSERT_EQ(remuwsv(cx, window, root, "c"), 0);
    const std::string file = path("dialogs.res");
    rem_file_request create{0x11, const_cast<char *>(file.c_str()), 0, nullptr, nullptr, 0};
    rem_resource_file *out = remfcr(cx, &create);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(remrcr(cx, out, "mmsndimp", "window"), 0);
    ASSERT_EQ(remrsc(cx, out, "mmsndimp", "window", root, "c"), 0);
    ASSERT_EQ(remfco(cx, out), 0);
    // The file is closed and the tree destroyed before the file is opened again, so the loaded
    // window is built from what was written.
    remfcl(cx, out);
    remndy(cx, root, nullptr);

    rem_file_request open{0x1, const_cast<char *>(file.c_str()), 0, nullptr, nullptr, 0};
    rem_resource_file *in = remfop(cx, &open);
    ASSERT_NE(in, nullptr);
    ui_window_attrs attrs{};
    ASSERT_EQ(mmtuga_getwinattr(cx, in, "mmsndimp", &attrs), 0);
    EXPECT_STREQ(attrs.title.text, "Sound Import");
    remuwfr(cx, &attrs);
    ui_window *loaded = nullptr;
    // An unknown resource name gives 1, not a failure of the whole test file.
    EXPECT_EQ(mmtugw_getwindow(cx, in, "nosuch", &loaded, nullptr, nullptr), 1);
    ASSERT_EQ(mmtugw_getwindow(cx, in, "mmsndimp", &loaded, nullptr, nullptr), 0);
    ASSERT_NE(loaded, nullptr);
    // The lookup starts at the loaded window's content view, because the first window is still
    // open and holds lists of the same names.
    ui_view *rate = remuvf(cx, uiwngc(cx, loaded), "rate_pl");
    ui_view *other = remuvf(cx, uiwngc(cx, loaded), "other_pl");
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(count_of(rate), 0) << "filled by the dialog at run time";
    EXPECT_EQ(count_of(other), 2);
    EXPECT_EQ(mmtuqw_quitwindow(cx, &loaded), 0);
    EXPECT_EQ(loaded, nullptr);
    remfcl(cx, in);
}

TEST_F(ToolkitUtility, ControlsAreSetAndReadBackInOneGroup)
{
    ui_view_attrs a = at(10, 10);
    ui_field_attrs f{};
    ui_view *field = uific(cx, content, &a, &f);
    ASSERT_NE(field, nullptr);
    ut_tkstring name = text("take one.wav");
    ASSERT_EQ(mmtufs_fieldset(cx, field, &name), 0);
    ut_tkstring copy{};
    ASSERT_EQ(mmtufg_fieldget(cx, field, &copy), 0);
    EXPECT_STREQ(copy.text, "take one.wav");
    // The text must come back in storage of its own; a getter returning the pointer it was given
    // would pass the comparison above but not this one.
    EXPECT_NE(copy.text, name.text);
    uiapcfr(cx, copy.text);

    a = at(10, 40);
    ui_checkbox_attrs c{};
    ui_view *box = uicbc(cx, content, &a, &c);
    ASSERT_NE(box, nullptr);
    // Starting from -1 shows that the getter really wrote the 1.
    int32_t value = -1;
    ASSERT_EQ(mmtucs_cboxset(cx, box, 1), 0);
    ASSERT_EQ(mmtucg_cboxget(cx, box, &value), 0);
    EXPECT_EQ(value, 1);

    ui_view *rates = pop_list("rate_pl", 70, {});
    std::vector<ut_tkstring> items{text("8000"), text("11025"), text("22050")};
    // Index 1 counts from 0, so of the three items "11025" is the chosen one.
    ASSERT_EQ(mmtups_poplistset(cx, rates, 3, items.data(), 1), 0);
    // The call takes no buffer length, so the buffer must be big enough for the item: "11025"
    // needs 6 of the 16 bytes.
    char chosen[16] = "";
    ASSERT_EQ(mmtupgs_poplistgetstr(cx, rates, chosen), 0);
    EXPECT_STREQ(chosen, "11025");
    ASSERT_EQ(mmtupsi_poplistsetindex(cx, rates, 2), 0);
    ASSERT_EQ(mmtupg_poplistget(cx, rates, &value), 0);
    EXPECT_EQ(value, 2);

    a = at(10, 100, 120, 80);
    ui_tlist_attrs t{};
    ui_view *list = uitlc(cx, content, &a, &t);
    ASSERT_NE(list, nullptr);
    std::vector<ut_tkstring> lines{text("first"), text("second"), text("third")};
    ASSERT_EQ(mmtuts_tlistset(cx, list, 3, lines.data()), 0);
    // 7 is neither a row of this list nor the -1 expected, so an untouched variable fails the
    // check.
    int32_t selected = 7;
    ASSERT_EQ(mmtutg1_tlistgetone(cx, list, &selected), 0);
    EXPECT_EQ(selected, -1) << "nothing selected";
    ut_tkstring changed = text("changed");
    EXPECT_EQ(mmtutci_tlistchangeitem(cx, list, &changed), 1) << "no selected item to replace";
    // Row 1 is "second". Replacing it must leave the row selected and "third" in place at row 2.
    ASSERT_EQ(uitlse(cx, list, 1), 0);
    ASSERT_EQ(mmtutci_tlistchangeitem(cx, list, &changed), 0);
    ASSERT_EQ(mmtutg1_tlistgetone(cx, list, &selected), 0);
    EXPECT_EQ(selected, 1);
    ui_string item{};
    ASSERT_EQ(uitlgi(cx, list, 1, &item), 0);
    EXPECT_STREQ(item.text, "changed");
    uiapcfr(cx, item.text);
    ASSERT_EQ(uitlgi(cx, list, 2, &item), 0);
    EXPECT_STREQ(item.text, "third");
    uiapcfr(cx, item.text);

    EXPECT_EQ(mmtuwt_windowtitle(cx, window, "Renamed"), 0);
    ui_window_attrs w{};
    w.mask = 0x200;
    ASSERT_EQ(uiwng(cx, window, &w), 0);
    EXPECT_STREQ(w.title.text, "Renamed");
    uiwnf(cx, &w);
    EXPECT_EQ(mmtuve_viewenable(cx, box, 0), 0);
    ui_view_attrs enabled{};
    enabled.mask = 0x1000;
    ASSERT_EQ(uivwg(cx, box, &enabled), 0);
    EXPECT_EQ(enabled.enabled, 0);
    EXPECT_EQ(mmtubc_busycursor(cx), 0);
    EXPECT_EQ(mmtudc_defaultcursor(cx), 0);
}

TEST_F(ToolkitUtility, AFileChosenIsCopiedOutAndACancelGives1001)
{
    ut_tkstring out{const_cast<char *>("untouched"), -1, 0};
    win_script_dialog_text("");   // the person cancels
    EXPECT_EQ(mmtugf_getfile(cx, 1, 0, nullptr, "Open a sound", &out), 1001);
    EXPECT_STREQ(out.text, "untouched");
    win_script_dialog_text("take.wav");
    ASSERT_EQ(mmtugf_getfile(cx, 1, 0, nullptr, nullptr, &out), 0);
    ASSERT_NE(out.text, nullptr);
    const std::string chosen = out.text;
    // The length is checked first because size() - 8 on a shorter string would wrap round and make
    // substr throw. The tail is compared so that a directory in front of the name is accepted.
    ASSERT_GE(chosen.size(), 8u);
    EXPECT_EQ(chosen.substr(chosen.size() - 8), "take.wav") << chosen;
    // After success out.text is an allocated string to free; after the cancel it still pointed at
    // the literal, which must not be freed.
    uiapcfr(cx, out.text);
}

TEST_F(ToolkitUtility, TheQuitQueryIsYesOnlyForTheFirstButton)
{
    win_script_dialog_answer(1);
    EXPECT_EQ(mmtuqq_quitquery(cx), 1);
    win_script_dialog_answer(2);
    EXPECT_EQ(mmtuqq_quitquery(cx), 0);
}

// Both forms of no window, a null address and the address of a null pointer, return 0. TearDown
// relies on the second.
TEST_F(ToolkitUtility, QuittingNoWindowDoesNothing)
{
    EXPECT_EQ(mmtuqw_quitwindow(cx, nullptr), 0);
    ui_window *none = nullptr;
    EXPECT_EQ(mmtuqw_quitwindow(cx, &none), 0);
}

} // namespace
