// The property inspector over an outliner in the headless window system: one inspector per
// outliner, the name column, the key table's shared buckets, sheets built from descriptions,
// rows read and changed, the value column lined up across levels and what the owner hears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dostrim.h"
#include "property_inspector_internal.h"
#include "win.h"

namespace {

// Builds an inspector on an outliner view and checks it through its row, key and selection calls.
// SetUp starts the window system and makes a panel; a test then calls open() for the outliner and
// its inspector, which report to owner() and so fill reasons. Rows are described by ucpi_row_desc
// records whose mask says which fields count, and are hung below a top row that ucpisr makes the
// root. TearDown destroys the outliner before its panel and pumps before the systems shut down.
class Inspector : public ::testing::Test {
protected:
    ut_context *ctx = nullptr;
    ui_window *root = nullptr;
    ui_view *panel = nullptr, *view = nullptr;
    ucpi_inspector *inspector = nullptr;
    std::vector<int32_t> reasons;

    static int owner(ut_context *, ucpi_note *note, intptr_t data)
    {
        // The note data is the fixture's address passed as an integer, set in open().
        reinterpret_cast<Inspector *>(data)->reasons.push_back(note->reason);
        return 0;
    }

    void SetUp() override
    {
        win_use_manual_clock();
        ctx = utcnc();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(ctx, nullptr), 0);
        ASSERT_EQ(uiwsst(ctx, nullptr), 0);
        ASSERT_EQ(uiwsgr(ctx, &root), 0);
        ui_view_attrs a = placed(0, 0, 600, 400);
        panel = uivwc(ctx, uidnvc(), uiwnzContentView(root), &a, nullptr);
        ASSERT_NE(panel, nullptr);
    }

    void TearDown() override
    {
        if (view)
            uivwd(ctx, view);
        uivwd(ctx, panel);
        pump();
        EXPECT_EQ(uiwssh(ctx), 0);
        EXPECT_EQ(uiapsh(ctx), 0);
        EXPECT_EQ(utcnd(ctx), 0);
    }

    static ui_view_attrs placed(int x, int y, int w, int h)
    {
        ui_view_attrs a{};
        a.mask = 0x4 | 0x10 | 0x80000000u;
        a.x = int16_t(x);
        a.y = int16_t(y);
        a.width = int16_t(w);
        a.height = int16_t(h);
        a.mask2 = 0x1;
        a.mapped = 1;
        return a;
    }

    void pump()
    {
        int quit = 0;
        uiwsrnb(ctx, &quit);
    }

    // Kept out of SetUp because the width is the test's choice: the name column depends on it.
    void open(int width = 300)
    {
        ui_view_attrs a = placed(0, 0, width, 300);
        view = vuskc(ctx, panel, &a, nullptr);
        ASSERT_NE(view, nullptr);
        ucpi_attrs i{};
        i.mask = 0x8 | 0x10;
        i.owner = owner;
        i.owner_data = reinterpret_cast<intptr_t>(this);
        inspector = ucpic(ctx, view, &i);
        ASSERT_NE(inspector, nullptr);
    }

    static ucpi_row_desc category(const char *name, int32_t key = 0)
    {
        ucpi_row_desc d{};
        // The value bit 0x10 is left out, so a category is described without a value.
        d.mask = 0x1 | 0x4 | 0x8;
        d.kind = 1;
        d.name = name;
        d.key = key;
        return d;
    }

    // Sets the value and editor bits as well; a caller with no text to give has to replace the
    // mask, as the pop list test does.
    static ucpi_row_desc property(const char *name, const char *value, int32_t key = 0)
    {
        ucpi_row_desc d{};
        d.mask = 0x1 | 0x4 | 0x8 | 0x10 | 0x40;
        d.kind = 2;
        d.name = name;
        d.key = key;
        d.value = value;
        d.editor = 1;
        return d;
    }

    std::string name_of(vusk_node *row)
    {
        ucpi_row_desc d{};
        d.mask = 0x4;
        // A failed read and a null name both give "", since a std::string must not be built from a
        // null pointer.
        return ucpirg(ctx, inspector, row, &d) == 0 && d.name ? d.name : "";
    }
};

TEST_F(Inspector, AnOutlinerCarriesOneInspectorAndAViewIsNeeded)
{
    open();
    // The second inspector is refused, and the check on ucpigo shows that the first one still
    // holds the view.
    EXPECT_EQ(ucpic(ctx, view, nullptr), nullptr);
    EXPECT_EQ(ucpic(ctx, nullptr, nullptr), nullptr);
    EXPECT_EQ(ucpigo(ctx, inspector), view);
    vusk_attrs a{};
    a.mask = 0x1 | 0x40000;
    ASSERT_EQ(vuskg(ctx, view, &a), 0);
    // open() asks for none of these values, so they show what the outliner is given without the
    // test's help.
    EXPECT_EQ(a.direction, 6);
    EXPECT_EQ(a.mbase, 3000);
    EXPECT_EQ(a.mlast, 3099);
}

TEST_F(Inspector, TheNameColumnIsTwoThirdsOfTheViewWithinItsLimit)
{
    open(200);
    const int16_t indent = inspector->indent;
    // In a view 200 wide a limit of 300 does not bind and the column is 130; a limit of 100 is the
    // smaller and becomes the column itself.
    struct { int limit, column; } cases[] = {{300, 130}, {100, 100}};
    for (const auto &c : cases) {
        ucpi_attrs a{};
        a.mask = 0x20;
        // The inspector adds three indents to the width it is given, and reads back the sum. Were
        // the indent 10, a limit of 300 would be set as 270 and read as 300.
        a.name_width = int16_t(c.limit - 3 * indent);
        ASSERT_EQ(ucpis(ctx, inspector, &a), 0);
        EXPECT_EQ(inspector->name_width, c.column) << c.limit;
        ucpi_attrs got{};
        got.mask = 0x20;
        ASSERT_EQ(ucpig(ctx, inspector, &got), 0);
        EXPECT_EQ(got.name_width, c.limit);
    }
}

TEST_F(Inspector, KeysSharingABucketAreBothFoundAlsoAfterTheFirstGoes)
{
    open();
    ucpi_row_desc r{};
    r.mask = 0x1;
    // A row without a parent is not yet shown as the sheet; ucpisr makes it the root before rows
    // are added below.
    vusk_node *top = ucpirc(ctx, inspector, nullptr, 0, &r);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(ucpisr(ctx, inspector, top), 0);
    ucpi_row_desc one = property("one", "1", 1), four = property("four hundred", "400", 400);
    vusk_node *a = ucpirc(ctx, inspector, top, 1, &one);
    vusk_node *b = ucpirc(ctx, inspector, top, 1, &four);
    ASSERT_TRUE(a && b);
    // 1979 is 4 * 399 + 383. As 400 leaves 1 when divided by 399, key 400 falls into the same
    // bucket as key 1.
    EXPECT_EQ((1u * 1979u) % 399u, 383u);
    EXPECT_EQ((400u * 1979u) % 399u, 383u);
    EXPECT_EQ(ucpirfn(ctx, inspector, 1), a);
    EXPECT_EQ(ucpirfn(ctx, inspector, 400), b);
    EXPECT_EQ(ucpirfn(ctx, inspector, 0), nullptr);
    // Deleting one row has to unlink just its own entry; dropping the bucket's whole chain would
    // lose key 400 too.
    ucpird(ctx, inspector, a);
    EXPECT_EQ(ucpirfn(ctx, inspector, 1), nullptr);
    EXPECT_EQ(ucpirfn(ctx, inspector, 400), b);
    EXPECT_EQ(ucpirgn(ctx, inspector, b), 400);
}

TEST_F(Inspector, AChangedKeyMovesItsEntrySoNoneOutlivesItsRow)
{
    open();
    ucpi_row_desc r{};
    r.mask = 0x1;
    vusk_node *top = ucpirc(ctx, inspector, nullptr, 0, &r);
    ASSERT_EQ(ucpisr(ctx, inspector, top), 0);
    ucpi_row_desc p = property("width", "10", 7);
    vusk_node *row = ucpirc(ctx, inspector, top, 1, &p);
    ucpi_row_desc change{};
    // The mask names the key alone, so the row keeps its name and value.
    change.mask = 0x8;
    change.key = 8;
    ASSERT_EQ(ucpirs(ctx, inspector, row, &change), 0);
    EXPECT_EQ(ucpirfn(ctx, inspector, 7), nullptr);
    EXPECT_EQ(ucpirfn(ctx, inspector, 8), row);
    // Had the change left an entry under 7, the lookup of 7 would now return a freed row.
    ucpird(ctx, inspector, row);
    EXPECT_EQ(ucpirfn(ctx, inspector, 8), nullptr);
    EXPECT_EQ(ucpirfn(ctx, inspector, 7), nullptr);
}

TEST_F(Inspector, ASheetOfDescriptionsBuildsCategoriesHoldingTheirProperties)
{
    open();
    // The sheet is flat and gives no levels: a category opens a group and the properties after it
    // go into that group.
    const ucpi_row_desc sheet[] = {category("General"), property("Name", "EMP"), property("Width", "80"),
                                   category("Font"), property("Size", "10")};
    vusk_node *top = ucpirct(ctx, inspector, sheet, 5, 1);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(ucpisr(ctx, inspector, top), 0);
    EXPECT_EQ(ucpigr(ctx, inspector), top);
    std::vector<std::vector<std::string>> tree;
    // Step 0 goes to the first child and step 3 to the next sibling, so the two loops read the
    // sheet back as groups.
    for (vusk_node *c = ucpirgr(ctx, inspector, top, 0, 0); c; c = ucpirgr(ctx, inspector, c, 3, 0)) {
        tree.push_back({name_of(c)});
        for (vusk_node *q = ucpirgr(ctx, inspector, c, 0, 0); q; q = ucpirgr(ctx, inspector, q, 3, 0))
            tree.back().push_back(name_of(q));
    }
    EXPECT_EQ(tree, (std::vector<std::vector<std::string>>{{"General", "Name", "Width"}, {"Font", "Size"}}));
    // a category has no value
    vusk_node *general = ucpirgr(ctx, inspector, top, 0, 0);
    ucpi_row_desc d{};
    d.mask = 0x10;
    EXPECT_EQ(ucpirg(ctx, inspector, general, &d), 1);
    // The rows here were given key 0, which means no key, so they cannot be looked up by it.
    EXPECT_EQ(ucpirfn(ctx, inspector, 0), nullptr);
    // a property with level 1 after a category becomes its sibling, and later ones follow it
    ucpi_row_desc flat[] = {category("A"), property("a1", "x"), property("top", "y"), property("next", "z")};
    // Bit 0x2 makes the level count. Without it "top" would land below "A"; with level 1 it stands
    // beside "A", and "next", which gives no level, follows it there. "a1" stays below "A" and is
    // absent from the list.
    flat[2].mask |= 0x2;
    flat[2].level = 1;
    vusk_node *second = ucpirct(ctx, inspector, flat, 4, 0);
    ASSERT_EQ(ucpisr(ctx, inspector, second), 0);
    std::vector<std::string> level_one;
    for (vusk_node *c = ucpirgr(ctx, inspector, second, 0, 0); c; c = ucpirgr(ctx, inspector, c, 3, 0))
        level_one.push_back(name_of(c));
    EXPECT_EQ(level_one, (std::vector<std::string>{"A", "top", "next"}));
}

TEST_F(Inspector, ANewValueIndexOnAPopListShowsThatEntryAndValuesLineUpAcrossLevels)
{
    open();
    std::vector<ui_string> choices{ui_string{const_cast<char *>("left"), 4, 0},
                                   ui_string{const_cast<char *>("right"), 5, 0}};
    ucpi_row_desc align = property("Alignment", nullptr);
    // The mask is replaced, not extended, to drop the value bit: the text is to come from the
    // choices by index, and the value passed is null.
    align.mask = 0x1 | 0x4 | 0x40 | 0x200 | 0x400;
    align.editor = 2;
    align.values = choices.data();
    align.value_count = 2;
    align.value_index = 0;
    const ucpi_row_desc sheet[] = {property("Top", "1"), category("Box"), align};
    vusk_node *top = ucpirct(ctx, inspector, sheet, 3, 1);
    ASSERT_EQ(ucpisr(ctx, inspector, top), 0);
    // Step 1 gives the last child, here the category after "Top".
    vusk_node *box = ucpirgr(ctx, inspector, top, 1, 0);
    vusk_node *row = ucpirgr(ctx, inspector, box, 0, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(ucpirgv(ctx, inspector, row), "left");
    ucpi_row_desc change{};
    // Only the index is sent; the choices given at creation must still be there for "right" to be
    // found.
    change.mask = 0x400;
    change.value_index = 1;
    ASSERT_EQ(ucpirs(ctx, inspector, row, &change), 0);
    EXPECT_STREQ(ucpirgv(ctx, inspector, row), "right");
    ASSERT_EQ(ucpirse(ctx, inspector, box, 1), 0);
    EXPECT_EQ(ucpirge(ctx, inspector, box), 1);
    vuskrf(ctx, view, 1);
    // the value starts at one column for a property of level 1 and one of level 2
    vusk_node *first = ucpirgr(ctx, inspector, top, 0, 0);
    // An item's place is relative to its row, so the row's own x is added. A row at 10 with its
    // value at 90 and a deeper one at 20 with its value at 80 would both start at 100.
    const int32_t a = first->bounds.x + first->items[2].rel_x, b = row->bounds.x + row->items[2].rel_x;
    EXPECT_EQ(a, b);
    // Two positions never laid out could be equal at 0, which would prove nothing.
    EXPECT_GT(a, 0);
    ASSERT_EQ(ucpirsh(ctx, inspector, row, 1), 0);
    EXPECT_EQ(ucpirgh(ctx, inspector, row), 1);
}

TEST_F(Inspector, TheOwnerHearsFreedRowsAndRefusedCommands)
{
    open();
    const ucpi_row_desc sheet[] = {category("General"), property("Name", "EMP", 5)};
    vusk_node *top = ucpirct(ctx, inspector, sheet, 2, 0);
    ASSERT_EQ(ucpisr(ctx, inspector, top), 0);
    vusk_node *name = ucpirfn(ctx, inspector, 5);
    ASSERT_NE(name, nullptr);
    vusk_node *rows[1] = {name};
    // Selecting the row that is about to be freed lets the end of the test see that the selection
    // lets go of it.
    ASSERT_EQ(ucpiss(ctx, inspector, rows, 1), 0);
    // Notes from building and selecting are dropped, so a reason 3 found later comes from the
    // steps below.
    reasons.clear();
    // inserting and deleting are refused by the rows
    EXPECT_EQ(vuskesv(ctx, vusk::record_of(ctx, view), 0x802E, 0, 0, nullptr, 0), 1);
    EXPECT_NE(ucpirfn(ctx, inspector, 5), nullptr);
    ucpird(ctx, inspector, name);
    EXPECT_NE(std::find(reasons.begin(), reasons.end(), 3), reasons.end());
    vusk_node **selected = nullptr;
    // Starts at -1 so that the 0 expected below must have been written by ucpigs.
    int32_t count = -1;
    ASSERT_EQ(ucpigs(ctx, inspector, &selected, &count), 0);
    EXPECT_EQ(count, 0);
    ucpifs(ctx, inspector, selected);
}

}  // namespace
