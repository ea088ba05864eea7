// Outliners and tab controls through the resource manager: saved into a node tree by its
// view-tree writer and created again by its loader, as a layout file holding them would be;
// and tab controls sharing one parent's handler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dostrim.h"
#include "kolvane.h"
#include "rem.h"
#include "rem_ui.h"
#include "temporary_folder.h"
#include "win.h"

namespace {

// Saves outliners and tab controls into a tree of resource nodes, creates them again from it, and
// compares the two. SetUp starts the window system, then the resource manager and its view part,
// and makes an empty node tree and a dialog; TearDown closes the dialog first, then releases the
// tree and the managers. Some tests go through the view-tree writer and loader, others call the
// outliner's own save and load functions. The last test leaves resources aside and follows a
// parent's event handler through two tab controls.
class ResourceForm : public ::testing::Test {
protected:
    ut_context *ctx = nullptr;
    ui_window *window = nullptr;
    rem_node *root = nullptr;

    void SetUp() override
    {
        win_use_manual_clock();
        ctx = utcnc();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(ctx, nullptr), 0);
        ASSERT_EQ(uiwsst(ctx, nullptr), 0);
        rem_startup s{};
        s.mask = 0x08;
        s.name_mode = 0;   // views are named in the resource manager's own registry
        ASSERT_EQ(remsu(ctx, &s), 0);
        ASSERT_EQ(remusu(ctx), 0);
        ASSERT_EQ(remucsi(ctx), 0);
        root = remncr(ctx);
        window = uiwnzCreateDialog(ctx, "forms", 500, 400);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        if (window)
            uiwnd(ctx, window);
        drain();
        // The empty path stands for the root node itself, so the whole tree goes, whatever a test
        // left in it.
        remndy(ctx, root, "");
        remusd(ctx);
        remsd(ctx);
        uiwssh(ctx);
        uiapsh(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }

    void drain()
    {
        int quit = 0;
        uiwsrnb(ctx, &quit);
    }

    ui_view *content() { return uiwngc(ctx, window); }

    static ui_view_attrs placed(int x, int y, int w, int h, const char *name = nullptr, bool shown = true)
    {
        ui_view_attrs a{};
        a.mask = 0x4 | 0x10 | 0x80000000u;
        a.x = int16_t(x);
        a.y = int16_t(y);
        a.width = int16_t(w);
        a.height = int16_t(h);
        a.mask2 = 0x1;
        a.mapped = shown ? 1 : 0;
        if (name) {
            // The name bit is set only when a name is given. The string is borrowed from the
            // caller, not copied here.
            a.mask2 |= 0x40;
            a.name = ui_string{const_cast<char *>(name), int32_t(std::strlen(name)), 0};
        }
        return a;
    }

    static bool mapped(ut_context *ctx, ui_view *v)
    {
        ui_view_attrs a{};
        // This bit goes along wherever mask2 is used in these helpers; mask2 then picks the one
        // attribute to read.
        a.mask = 0x80000000u;
        a.mask2 = 0x1;
        uivwg(ctx, v, &a);
        return a.mapped != 0;
    }
};

TEST_F(ResourceForm, ASavedOutlinerHoldsOnlyItsLayoutRowsAndLoadsWithTheOtherDefaults)
{
    // Comes before the writer and loader meet an outliner; the tests that call vuskrsa and vuskrla
    // directly do without it.
    ASSERT_EQ(vuskrr(ctx), 0);
    vusk_attrs set{};
    // The values meant to be left out differ from what a loaded outliner shows below, for example
    // casefold 5 against 3, so one that was saved after all would be noticed.
    set.mask = 0x1 | 0x8 | 0x40 | 0x1000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 | 0x400000;
    set.direction = 2;
    set.displaylevel = 3;
    set.inspwd = 14;
    set.inspht = 22;
    set.indent = 31;
    set.splitmode = 1;
    set.ascend = 0;
    set.context = 1;
    set.kbase = 100;
    set.mbase = 200;
    set.mlast = 210;
    set.casefold = 5;
    ui_view_attrs where = placed(10, 10, 300, 200);
    ui_view *outliner = vuskc(ctx, content(), &where, &set);
    ASSERT_NE(outliner, nullptr);
    ASSERT_EQ(remuvsv(ctx, outliner, root, "tree"), 0);
    rem_node *attrs = remnfd(ctx, root, "tree.attrs");
    ASSERT_NE(attrs, nullptr);
    // Some of these, such as rootalign and xordrag, were not set above: the layout group is
    // written whole, not just the attributes the caller chose.
    for (const char *kept : {"direction", "rootalign", "inverted", "displaylevel", "hlrecurive", "inspwd", "inspht",
                             "topleftx", "toplefty", "botxright", "botyright", "xordrag", "hsbincrement",
                             "vsbincrement"})
        EXPECT_NE(remnfd(ctx, attrs, kept), nullptr) << kept;
    for (const char *left : {"indent", "splitmode", "ascend", "context", "casefold", "kbase", "mbase"})
        EXPECT_EQ(remnfd(ctx, attrs, left), nullptr) << left;

    ui_view *loaded = nullptr;
    ASSERT_EQ(remuvld(ctx, &loaded, content(), root, "tree"), 0);
    ASSERT_NE(loaded, nullptr);
    // the indent a fresh outliner takes from its fonts
    ui_view *fresh = vuskc(ctx, content(), &where, nullptr);
    ASSERT_NE(fresh, nullptr);
    vusk_attrs plain{};
    plain.mask = 0x1000;
    ASSERT_EQ(vuskg(ctx, fresh, &plain), 0);
    vusk_attrs got{};
    got.mask = 0x1 | 0x8 | 0x40 | 0x1000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 | 0x400000;
    ASSERT_EQ(vuskg(ctx, loaded, &got), 0);
    EXPECT_EQ(got.direction, 2);
    EXPECT_EQ(got.displaylevel, 3);
    EXPECT_EQ(got.inspwd, 14);
    EXPECT_EQ(got.inspht, 22);
    EXPECT_NE(got.indent, 31);
    EXPECT_EQ(got.splitmode, 0);
    EXPECT_EQ(got.ascend, 1);
    EXPECT_EQ(got.context, 0);
    EXPECT_EQ(got.kbase, 0);
    EXPECT_EQ(got.mbase, 0);
    EXPECT_EQ(got.casefold, 3);
    // Releases what vuskg handed out in got, so it comes after the last look at the fields.
    vuskf(ctx, &got);
}

TEST_F(ResourceForm, OutlinerAttributesRoundTripAndPairsLoadOnlyWhole)
{
    vusk_attrs all{};
    // Bit 0x40, the inspwd and inspht pair, is left out on purpose, so that half of the pair can
    // be added by hand further down.
    all.mask = 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x1000 | 0x4000 | 0x8000 |
               0x10000 | 0x20000 | 0x40000 | 0x400000;
    all.direction = 5;
    all.rootalign = 2;
    all.inverted = 1;
    all.displaylevel = 255;
    all.hlrecurive = 1;
    // A negative length checks that the sign survives being stored in an unsigned node value.
    all.topleftx = -3;
    all.toplefty = 4;
    all.botxright = 5;
    all.botyright = 6;
    all.xordrag = 0;
    all.hsbincrement = 7;
    all.vsbincrement = 8;
    all.indent = 12;
    all.splitmode = 1;
    all.ascend = 0;
    all.context = 1;
    all.kbase = 40;
    all.mbase = 3000;
    all.casefold = 65535;
    ASSERT_EQ(vuskrsa(ctx, nullptr, &all, root, "o"), 0);
    vusk_attrs back{};
    // Stale on purpose: loading must overwrite it, and the check below finds 0.
    back.mlast = 99;
    ASSERT_EQ(vuskrla(ctx, nullptr, &back, root, "o"), 0);
    // The loader sets a bit for what it found, so equal masks mean that nothing was lost and
    // nothing added.
    EXPECT_EQ(back.mask, all.mask);
    EXPECT_EQ(back.direction, 5);
    EXPECT_EQ(back.rootalign, 2);
    EXPECT_EQ(back.displaylevel, 255);
    EXPECT_EQ(back.topleftx, -3);
    EXPECT_EQ(back.botyright, 6);
    EXPECT_EQ(back.vsbincrement, 8);
    EXPECT_EQ(back.indent, 12);
    EXPECT_EQ(back.mbase, 3000);
    EXPECT_EQ(back.mlast, 0);
    EXPECT_EQ(back.casefold, 65535);

    // "inspwd" without "inspht" loads neither
    const uint32_t width[2] = {0, 40};
    ASSERT_NE(remnsl(ctx, root, "o.attrs.inspwd", width), nullptr);
    vusk_attrs half{};
    ASSERT_EQ(vuskrla(ctx, nullptr, &half, root, "o"), 0);
    EXPECT_EQ(half.mask & 0x40, 0u);
    EXPECT_EQ(half.inspwd, 0);
    // no "attrs" child: nothing to load
    EXPECT_EQ(vuskrla(ctx, nullptr, &half, root, "missing"), 1);
}

TEST_F(ResourceForm, LengthsStoredInAnotherUnitAreConvertedAlongTheirAxis)
{
    // The stored numbers are worked out from 40 pixels on each axis, so the test does not depend
    // on the screen's resolution.
    int32_t stored_h = 0, stored_v = 0;
    ASSERT_EQ(remukfh(ctx, 40, 1, &stored_h), 0);
    ASSERT_EQ(remukfv(ctx, 40, 1, &stored_v), 0);
    // The low byte is the unit and bit 8 marks the vertical axis: the horizontal word is 1, the
    // vertical one 1 + 256 = 257.
    const uint32_t h[2] = {1u, uint32_t(stored_h)}, v[2] = {1u | 1u << 8, uint32_t(stored_v)};
    vusk_attrs none{};
    // Saving with an empty mask still makes the "attrs" node, which gives the lengths below a
    // place to go.
    ASSERT_EQ(vuskrsa(ctx, nullptr, &none, root, "o"), 0);
    rem_node *attrs = remnfd(ctx, root, "o.attrs");
    ASSERT_NE(attrs, nullptr);
    ASSERT_NE(remnsl(ctx, attrs, "indent", h), nullptr);
    ASSERT_NE(remnsl(ctx, attrs, "topleftx", h), nullptr);
    ASSERT_NE(remnsl(ctx, attrs, "toplefty", v), nullptr);
    vusk_attrs a{};
    ASSERT_EQ(vuskrla(ctx, nullptr, &a, root, "o"), 0);
    int16_t expected_h = 0, expected_v = 0;
    // Going to the unit and back may round, so the exact checks use the same conversion and the
    // one against 40 allows a pixel either way.
    remukth(ctx, stored_h, 1, &expected_h);
    remuktv(ctx, stored_v, 1, &expected_v);
    EXPECT_EQ(a.indent, expected_h);
    EXPECT_EQ(a.topleftx, expected_h);
    EXPECT_EQ(a.toplefty, expected_v);
    EXPECT_NEAR(a.indent, 40, 1);
}

TEST_F(ResourceForm, ATabControlWithPagesSavesAndLoadsShowingExactlyItsSecondPage)
{
    ASSERT_NE(uctcvc(ctx), nullptr);
    ASSERT_EQ(vuskrr(ctx), 0);
    ui_view_attrs form_at = placed(0, 0, 480, 360);
    ui_view *form = uivwc(ctx, uidnvc(), content(), &form_at, nullptr);
    ASSERT_NE(form, nullptr);
    // The pages share one place and are made before the tab control, which finds them by these
    // names and leaves one showing.
    for (const char *name : {"A", "B", "C"}) {
        ui_view_attrs page_at = placed(10, 50, 300, 200);
        ui_view *page = uivwc(ctx, uidnvc(), form, &page_at, nullptr);
        ASSERT_NE(page, nullptr);
        remuvsn(ctx, page, name);
    }
    vusk_attrs tree{};
    tree.mask = 0x1;
    tree.direction = 6;
    ui_view_attrs tree_at = placed(10, 260, 300, 90);
    ui_view *outliner = vuskc(ctx, form, &tree_at, &tree);
    ASSERT_NE(outliner, nullptr);
    remuvsn(ctx, outliner, "tree");
    std::vector<ui_string> names;
    for (const char *t : {"A", "B", "C"})
        names.push_back(ui_string{const_cast<char *>(t), 1, 0});
    uc_tab_attrs t{};
    t.mask = 0x1 | 0x2 | 0x4;
    t.item_count = t.page_count = 3;
    // One array serves as labels and as page names, so the tab labelled "B" shows the page named
    // "B".
    t.items = t.pages = names.data();
    t.value_index = 1;
    ui_view_attrs tab_at = placed(0, 0, 480, 40);
    ui_view *tabs_made = uctcc(ctx, form, &tab_at, &t);
    ASSERT_NE(tabs_made, nullptr);
    remuvsn(ctx, tabs_made, "tabs");
    drain();
    EXPECT_TRUE(mapped(ctx, remuvf(ctx, form, "B")));
    EXPECT_FALSE(mapped(ctx, remuvf(ctx, form, "A")));
    ASSERT_EQ(remuvsv(ctx, form, root, "form"), 0);
    // Three pages, the outliner and the tab control.
    ASSERT_EQ(remnnc(ctx, root, "form.subviews"), 5);
    // Takes the form as its argument, so it has to run before the form is destroyed.
    remuvdp(ctx, form);
    uivwd(ctx, form);
    drain();
    // through a resource file on disk and back
    TemporaryFolder folder("tabs");
    const std::string path = folder.file("form.res");
    rem_file_request create{0x01, path.c_str(), 0, nullptr, nullptr, 0};
    rem_resource_file *file = remfcr(ctx, &create);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(remrcr(ctx, file, "form", "view"), 0);
    ASSERT_EQ(remrsc(ctx, file, "form", "view", root, "form"), 0);
    ASSERT_EQ(remfco(ctx, file), 0);
    remfcl(ctx, file);
    // The tree's copy is removed so that what is loaded below can have come only from the file.
    remndy(ctx, root, "form");
    rem_file_request reopen{0x03, path.c_str(), 0, nullptr, nullptr, 0};
    file = remfop(ctx, &reopen);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(remrgc(ctx, file, "form", "view", root, "form"), 0);
    remfcl(ctx, file);

    ui_view *loaded = nullptr;
    ASSERT_EQ(remuvld(ctx, &loaded, content(), root, "form"), 0);
    ASSERT_NE(loaded, nullptr);
    drain();
    ui_view *tabs = remuvf(ctx, loaded, "tabs");
    ASSERT_NE(tabs, nullptr);
    // The index was saved with the control: 1 is the second tab, hence page "B" below.
    EXPECT_EQ(uctcgi(ctx, tabs), 1);
    uc_tab_attrs got{};
    got.mask = 0x1 | 0x4;
    ASSERT_EQ(uctcg(ctx, tabs, &got), 0);
    ASSERT_EQ(got.item_count, 3);
    ASSERT_EQ(got.page_count, 3);
    EXPECT_STREQ(got.items[2].text, "C");
    EXPECT_STREQ(got.pages[0].text, "A");
    // The texts compared above belong to got and are gone after this call.
    uctcf(ctx, &got);
    ui_view *loaded_tree = remuvf(ctx, loaded, "tree");
    ASSERT_NE(loaded_tree, nullptr);
    vusk_attrs kind{};
    kind.mask = 0x1;
    ASSERT_EQ(vuskg(ctx, loaded_tree, &kind), 0);
    EXPECT_EQ(kind.direction, 6);
    ui_view *a = remuvf(ctx, loaded, "A"), *b = remuvf(ctx, loaded, "B"), *c = remuvf(ctx, loaded, "C");
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(mapped(ctx, a));
    EXPECT_TRUE(mapped(ctx, b));
    EXPECT_FALSE(mapped(ctx, c));
    // the page is found by the name it was loaded under
    EXPECT_EQ(uctcnp(ctx, tabs, c), 0);
    EXPECT_EQ(uctcgi(ctx, tabs), 2);
    drain();
    EXPECT_TRUE(mapped(ctx, c));
    EXPECT_FALSE(mapped(ctx, b));
}

// A global, because parent_paints ignores its user pointer; the test sets it to 0 before each
// count.
int g_parent_calls = 0;
int parent_paints(ut_context *, ui_event *event, void *)
{
    if (event->word[0] == UIEV_EXPOSE)
        ++g_parent_calls;
    return 0;
}

// Each control puts its handler in front of the parent's and passes events on to the one it found.
// If the first took over again without noticing it was already in the chain, it would pass to the
// second and the second back to it, and an event would go round without end.
TEST_F(ResourceForm, TwoTabControlsTakingOverOneParentTwiceKeepTheChainFreeOfCycles)
{
    ui_view_attrs form_at = placed(0, 0, 480, 360);
    form_at.mask |= 0x1;
    form_at.callback = parent_paints;
    ui_view *form = uivwc(ctx, uidnvc(), content(), &form_at, nullptr);
    ASSERT_NE(form, nullptr);
    std::vector<ui_string> names{ui_string{const_cast<char *>("A"), 1, 0}};
    uc_tab_attrs t{};
    t.mask = 0x1;
    t.item_count = 1;
    t.items = names.data();
    ui_view_attrs first_at = placed(0, 0, 200, 40), second_at = placed(0, 200, 200, 40);
    ui_view *first = uctcc(ctx, form, &first_at, &t);
    ui_view *second = uctcc(ctx, form, &second_at, &t);
    ASSERT_TRUE(first && second);
    drain();
    // the first control takes the parent over again, as a size query makes it do
    ui_size_request size{};
    ui_event query{};
    query.word[0] = UIEV_SIZE_QUERY;
    query.word[1] = reinterpret_cast<uintptr_t>(first);
    // The query carries the address of size, which therefore has to stay alive during the call.
    query.word[2] = reinterpret_cast<uintptr_t>(&size);
    uiedvw(ctx, first, &query);
    ui_view_attrs handler{};
    handler.mask = 0x1;
    ASSERT_EQ(uivwg(ctx, form, &handler), 0);
    g_parent_calls = 0;
    ui_event paint{};
    paint.word[0] = UIEV_EXPOSE;
    paint.word[1] = reinterpret_cast<uintptr_t>(form);
    // The handler now installed on the form is called directly, so the count shows the chain
    // alone: 0 would mean it is broken, 2 that the parent is reached twice.
    handler.callback(ctx, &paint, handler.user_data);
    EXPECT_EQ(g_parent_calls, 1);
    // the control behind the other one goes, and the chain still reaches the parent once
    uivwd(ctx, second);
    drain();
    // Read again, as removing a control may have changed which handler stands in front.
    ASSERT_EQ(uivwg(ctx, form, &handler), 0);
    g_parent_calls = 0;
    handler.callback(ctx, &paint, handler.user_data);
    EXPECT_EQ(g_parent_calls, 1);
    uivwd(ctx, first);
    drain();
    ASSERT_EQ(uivwg(ctx, form, &handler), 0);
    // With both controls gone, the form has its own handler back and nothing in between.
    EXPECT_EQ(handler.callback, parent_paints);
}

}  // namespace
