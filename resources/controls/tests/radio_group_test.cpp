// The radio group: its preferred size and grid, the selection rules, what a click tells the
// owner, and its resource form, where a group without a selection keeps none.
#include <set>

#include "control_fixture.h"
#include "win.h"

namespace {

// Creates groups of radio buttons and checks them from three sides: the group's own record, the
// state of its child buttons, and the events its owner hears. group() makes and sizes the view,
// buttons() lists the children in index order, and click() sends mouse input through the window
// system. Tests compare selection() with checked() because the group and its buttons each report
// the choice.
class RadioGroup : public ControlFixture {
protected:
    // Backs the labels pointer handed to the group, and is refilled by each call of group().
    std::vector<ui_string> labels;

    // The default of -2 leaves the selection out of the mask altogether, whereas -1 is passed on
    // as an explicit request for none.
    ui_view *group(std::vector<const char *> names, int32_t horizontal = 0, uint32_t columns = 0,
                   int32_t selected = -2)
    {
        labels.clear();
        for (const char *n : names)
            labels.push_back(text(n));
        ucrg_attrs a{};
        a.mask = 0x2 | 0x4 | (selected != -2 ? 0x1 : 0);
        a.button_count = uint32_t(labels.size());
        a.labels = labels.data();
        a.horizontal = horizontal;
        a.columns = columns;
        a.selected = selected;
        ui_view_attrs v = owned();
        ui_view *g = ucrgc(ctx, content(), &v, &a);
        EXPECT_NE(g, nullptr);
        if (g)
            uivwmp(ctx, g);
        return g;
    }

    std::vector<ui_view *> buttons(ui_view *g)
    {
        std::vector<ui_view *> out;
        for (ui_view *b = uivwgz(ctx, g); b; b = uivwga(ctx, b))
            out.push_back(b);
        return out;
    }

    int32_t checked(ui_view *button)
    {
        ui_radio_attrs r{};
        r.mask = 0x2;
        uirdg(ctx, button, &r);
        return r.value;
    }

    int32_t selection(ui_view *g)
    {
        ucrg_attrs a{};
        a.mask = 0x1;
        EXPECT_EQ(ucrgg(ctx, g, &a), 0);
        return a.selected;
    }

    // Press and release land on the same point inside the button, and drain() runs before the
    // caller looks at the events.
    void click(ui_view *button)
    {
        auto *system = static_cast<win_window *>(ui0mgvh(ctx, button));
        win_mouse_input(system, WIN_LBUTTONDOWN, 4, 4);
        win_mouse_input(system, WIN_LBUTTONUP, 4, 4);
        drain();
    }
};

TEST_F(RadioGroup, AVerticalGroupAsksForItsButtonsAndTheirGaps)
{
    ui_view *g = group({"one", "two", "three"});
    ui_size_request q{};
    ASSERT_EQ(uivwgr(ctx, buttons(g)[2], &q), 0);
    const int h = q.answer[3];
    ASSERT_GT(h, 0);
    // Each button takes 4h/3 and the gap after the last one is taken off again. The division
    // truncates per button: for h = 20 that is 3 * 26 - 6 = 72.
    EXPECT_EQ(inner(g).second, 3 * (4 * h / 3) - h / 3) << "button height " << h;
    if (h == 20) {
        EXPECT_EQ(inner(g).second, 72);
    }
}

TEST_F(RadioGroup, FiveButtonsInTwoColumnsMakeThreeRows)
{
    ui_view *g = group({"a", "b", "c", "d", "e"}, 1, 2);
    // Distinct y positions count the rows.
    std::set<int> rows;
    std::vector<ui_view *> all = buttons(g);
    ASSERT_EQ(all.size(), 5u);
    for (ui_view *b : all)
        rows.insert(geometry(b).y);
    EXPECT_EQ(rows.size(), 3u);
    // The buttons fill row by row, a b, c d, e, so the fifth is back in the first column. Filling
    // down the columns would also give three rows but put it in the second.
    EXPECT_EQ(geometry(all[4]).x, 0);
    EXPECT_NE(geometry(all[3]).x, 0);
}

TEST_F(RadioGroup, ASelectionOutsideTheButtonsIsNone)
{
    // Starts with a valid selection so that the bad index has something to undo: 7 becomes -1, is
    // not clamped to the last button, and unchecks button 1.
    ui_view *g = group({"a", "b", "c"}, 0, 0, 1);
    EXPECT_EQ(checked(buttons(g)[1]), 1);
    ucrg_attrs a{};
    a.mask = 0x1;
    a.selected = 7;
    ASSERT_EQ(ucrgs(ctx, g, &a), 0);
    EXPECT_EQ(selection(g), -1);
    EXPECT_EQ(checked(buttons(g)[1]), 0);
}

TEST_F(RadioGroup, ClicksTellTheOwnerOnlyOfANewSelection)
{
    ui_view *g = group({"a", "b", "c"}, 0, 0, 0);
    // Forgets the events of creation, so what follows comes from the clicks.
    events.clear();
    click(buttons(g)[0]);
    EXPECT_TRUE(heard_of(UCRG_SELECTION_CHANGED).empty());
    click(buttons(g)[2]);
    auto changed = heard_of(UCRG_SELECTION_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].view, g);
    // The first word carries the index of the newly selected button.
    EXPECT_EQ(changed[0].words[0], 2u);
    EXPECT_EQ(selection(g), 2);
}

TEST_F(RadioGroup, NoSelectionIsSavedAsNoKeyAndLoadsAsNone)
{
    ASSERT_EQ(ucrgreg(ctx), 0);
    for (int32_t selected : {-1, 1}) {
        SCOPED_TRACE(selected);
        ui_view *g = group({"a", "b"}, 0, 0, selected);
        // Removes the node of the previous pass, whose keys could otherwise be mistaken for newly
        // saved ones.
        remndy(ctx, root, "group");
        ASSERT_EQ(remuvsv(ctx, g, root, "group"), 0);
        uint16_t stored = 0;
        // Reading the key must succeed for 1 and fail for -1.
        EXPECT_EQ(remnguw(ctx, root, "group.attrs.selected", &stored) == 0, selected >= 0);
        ui_view *loaded = nullptr;
        ASSERT_EQ(remuvld(ctx, &loaded, content(), root, "group"), 0);
        EXPECT_EQ(selection(loaded), selected);
        EXPECT_EQ(buttons(loaded).size(), 2u);
    }
}

TEST_F(RadioGroup, CStringItemsLoadAsLabelsOfSetZero)
{
    ASSERT_EQ(ucrgreg(ctx), 0);
    ui_view *g = group({"x"});
    ASSERT_EQ(remuvsv(ctx, g, root, "group"), 0);
    // The saved items are replaced by a fresh node holding one plain string, while the rest of the
    // saved group stays as it was.
    remndy(ctx, root, "group.attrs.items");
    rem_node *items = remncl(ctx, root, "group.attrs.items");
    ASSERT_NE(remnsc(ctx, items, "@tail", "north"), nullptr);
    ui_view *loaded = nullptr;
    ASSERT_EQ(remuvld(ctx, &loaded, content(), root, "group"), 0);
    ucrg_attrs a{};
    a.mask = 0x2;
    ASSERT_EQ(ucrgg(ctx, loaded, &a), 0);
    ASSERT_EQ(a.button_count, 1u);
    EXPECT_EQ(std::string(a.labels[0].text, size_t(a.labels[0].length)), "north");
    // Comes last because the label compared above belongs to the record being released.
    ucrgf(ctx, &a);
}

}  // namespace
