// The compile message pane over real compiles: program units with errors, their messages
// stepped through, clicked and located as the message window and the compile window do, and
// the pane following its units when they are compiled again or destroyed.
#include "deu.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "ui_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test compiles small units, hands them to the message pane and checks which unit and line
// the pane reports as the selection moves. The pane calls chosen for a selection, and chosen
// appends to the Chosen record whose address SetUp passed as callback data. Navigation is thus
// checked twice, by the status a call returns and by the last recorded pair. TearDown destroys the
// pane before the window that holds it.
struct Chosen {
    std::vector<std::pair<dep_progunit *, int32_t>> calls;  // unit and the message's line
};

void chosen(ca_context *c, uintptr_t data, ui_view *, dep_progunit *unit, dep_message *message)
{
    depmg_request r{};
    r.mask = 0x4;
    if (message)
        depmgget(c, message, &r);
    reinterpret_cast<Chosen *>(data)->calls.push_back({unit, message ? r.line : 0});
}

class CompileMessages : public testing::Test {
protected:
    // The pointers below are copied from host while the fixture is constructed, so host must stay
    // declared before them.
    UiHost host;
    ut_context *toolkit = host.toolkit;
    ca_context *c = host.c;
    deu_context *ui = host.ui;
    ModelSession *model = host.model;
    ui_window *window = nullptr;
    ui_view *pane = nullptr;
    Chosen picks;

    void SetUp() override
    {
        ASSERT_NE(ui, nullptr);
        window = host.window(400, 300);
        ui_view_attrs va{};
        va.mask = 0x4 | 0x10;
        va.width = 400;
        va.height = 300;
        ui_drawn_attrs d{};
        deubp_request b{};
        b.mask = 0x1 | 0x2;
        b.select = chosen;
        b.selection_data = reinterpret_cast<uintptr_t>(&picks);
        pane = deubpcreate(ui, uiwngc(toolkit, window), &va, &d, &b);
        ASSERT_NE(pane, nullptr) << caxercode(c);
    }
    void TearDown() override
    {
        EXPECT_EQ(deubpdestroy(toolkit, pane), 0u);
        uiwnd(toolkit, window);
    }
    // The sources are often wrong on purpose, so the compile result is ignored and the errors it
    // leaves on the context are cleared. Without that, the later check for zero errors would count
    // them.
    dep_progunit *compiled(const std::string &source)
    {
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(source.c_str());
        r.main_length = uint32_t(source.size());
        dep_progunit *u = deppucreate(c, model->session, &r);
        EXPECT_NE(u, nullptr);
        deppucompile(c, u);
        caxerclear(c);
        return u;
    }
    int32_t messages(dep_progunit *u)
    {
        deppu_request r{};
        r.mask1 = 0x20;
        deppuget(c, u, &r);
        // A unit may have no message list at all, which counts as zero messages.
        return r.messages ? calpnitems(c, r.messages) : 0;
    }
    // Replaces the pane's units, keeping the order of the vector. The list is destroyed as soon as
    // it is set, so the tests also rely on the pane working without it.
    void show(std::vector<dep_progunit *> units)
    {
        ca_list *list = calpcreate(c, 0, nullptr);
        for (dep_progunit *u : units)
            calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(u));
        deubp_request r{};
        r.mask = 0x4;
        r.units = list;
        ASSERT_EQ(deubpset(toolkit, pane, &r), 0u) << caxercode(c);
        calpdestroy(c, list);
    }
};

TEST_F(CompileMessages, NextAndPreviousStepThroughTheMessagesOfEveryUnit)
{
    dep_progunit *bad = compiled("PROCEDURE bad IS\nBEGIN\n  x := 1;\n  y := 2;\n  z := 3;\nEND;");
    dep_progunit *good = compiled("PROCEDURE good IS\nBEGIN\n  NULL;\nEND;");
    dep_progunit *worse = compiled("PROCEDURE worse IS\nBEGIN\n  w := 1;\nEND;");
    // Only a minimum is required, because one faulty statement may give more than one message; the
    // steps below are counted from the real numbers.
    ASSERT_GE(messages(bad), 3);
    ASSERT_EQ(messages(good), 0);
    ASSERT_GE(messages(worse), 1);
    show({bad, good, worse});
    // The unit good adds nothing here, yet it sits between the other two so that stepping has to
    // pass over it.
    const int32_t total = messages(bad) + messages(worse);
    // Nothing selected: next takes the first message; then each next the following one.
    for (int32_t i = 0; i < total; ++i)
        ASSERT_EQ(deubpnextmsg(toolkit, pane), 0u) << i;
    EXPECT_EQ(deubpnextmsg(toolkit, pane), 0x19281783u) << "past the last message";
    // The failed step past the end must not call chosen, so the number of calls equals the number
    // of messages.
    ASSERT_EQ(picks.calls.size(), size_t(total));
    EXPECT_EQ(picks.calls[0].first, bad);
    EXPECT_EQ(picks.calls[0].second, 3);
    EXPECT_EQ(picks.calls.back().first, worse) << "a unit without messages shows no rows";
    for (size_t i = 1; i < size_t(messages(bad)); ++i)
        EXPECT_GE(picks.calls[i].second, picks.calls[i - 1].second);
    // Back over the unit border, then the previous unit's messages; at the first, not found.
    picks.calls.clear();
    ASSERT_EQ(deubppprogunit(toolkit, pane), 0u);
    EXPECT_EQ(picks.calls.back().first, bad);
    EXPECT_EQ(deubppprogunit(toolkit, pane), 0x19281783u) << "the backward scan stops at row 0";
    // Moving forward from bad lands on worse, again passing the unit without messages.
    ASSERT_EQ(deubpnprogunit(toolkit, pane), 0u);
    EXPECT_EQ(picks.calls.back().first, worse);
    while (deubpprevmsg(toolkit, pane) == 0) {
    }
    EXPECT_EQ(picks.calls.back().first, bad);
    EXPECT_EQ(picks.calls.back().second, 3);
    EXPECT_EQ(deubpprevmsg(toolkit, pane), 0x19281783u);
    // Drawn with the selection inverted, headless.
    uivwmp(toolkit, pane);
    ASSERT_EQ(uiwnsh(toolkit, window), 0);
    int quit = 0;
    // A few turns of the event loop give the pane the chance to draw after the window is shown.
    for (int i = 0; i < 5; ++i)
        uiwsrnb(toolkit, &quit);
    EXPECT_EQ(caxernerrors(c), 0);
}

TEST_F(CompileMessages, CursorClicksAndLocatingFollowTheRows)
{
    dep_progunit *bad = compiled("PROCEDURE bad IS\nBEGIN\n  x := 1;\n  y := 2;\n  z := 3;\nEND;");
    show({bad});
    ASSERT_EQ(deubplast(toolkit, pane), 0u);
    EXPECT_EQ(deubpdown(toolkit, pane), 0u) << "the cursor may rest past the last row";
    // One step past the last row is allowed, the next is refused with its own status, and in that
    // resting place there is no current message.
    EXPECT_EQ(deubpdown(toolkit, pane), 0x19281785u);
    EXPECT_EQ(deubpcurrentmsg(toolkit, pane), 0x19281783u);
    // A click on the second row (the first message's header) selects that message.
    ui_view_attrs a{};
    a.mask = 0x20000;
    uivwg(toolkit, pane, &a);
    ui_font_metrics m{};
    m.mask = 0x40;
    // A view without a font of its own falls back to the one uisfgs returns, so that the row
    // height is measured with a usable font.
    uifngm(toolkit, a.font ? static_cast<ui_font *>(a.font) : uisfgs(toolkit, nullptr, 0), &m);
    const int16_t line = m.line_spacing > 0 ? m.line_spacing : m.height;
    // Row 0 is the unit header, so one pixel beyond a full row height falls in row 1: with a
    // height of 16, y is 17.
    ASSERT_EQ(deubpxyselectmsg(toolkit, pane, 5, int16_t(line + 1)), 0u);
    EXPECT_EQ(picks.calls.back(), std::make_pair(bad, 3));
    EXPECT_EQ(deubpxyselectmsg(toolkit, pane, 5, 30000), 0x19281783u) << "below the last row";
    // The unit header is located with no message.
    ASSERT_EQ(deubplocatemsg(toolkit, pane, bad, nullptr), 0u);
    EXPECT_EQ(picks.calls.back(), std::make_pair(bad, 0));
    // Repeating the call shows that a refused move leaves the cursor where it was.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(deubpup(toolkit, pane), 0x19281784u) << "the located header is row 0";
}

TEST_F(CompileMessages, TheEmptyTextAndTheUnitsEndFollowThePane)
{
    deubp_request text{};
    text.mask = 0x40;
    text.empty_text = const_cast<char *>("No messages");
    ASSERT_EQ(deubpset(toolkit, pane, &text), 0u);
    deubp_request length{};
    length.mask = 0x80;
    ASSERT_EQ(deubpget(toolkit, pane, &length), 0u);
    // The length leaves out the terminator: "No messages" has 11 characters.
    EXPECT_EQ(length.empty_length, 11u);
    dep_progunit *bad = compiled("PROCEDURE bad IS\nBEGIN\n  x := 1;\nEND;");
    show({bad});
    // Selecting a message first means the unit is destroyed while the pane's selection lies in it.
    ASSERT_EQ(deubpnextmsg(toolkit, pane), 0u);
    // Destroying the unit takes it out of the pane.
    deppudestroy(c, bad);
    deubp_request units{};
    units.mask = 0x4;
    ASSERT_EQ(deubpget(toolkit, pane, &units), 0u);
    EXPECT_EQ(calpnitems(c, units.units), 0);
    // With the unit gone there is no row left to step to, so the search reports not found instead
    // of using the old selection.
    EXPECT_EQ(deubpnextmsg(toolkit, pane), 0x19281783u);
}

}  // namespace
