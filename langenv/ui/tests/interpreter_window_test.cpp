// The interpreter window on a headless toolkit, loaded from the environment's resource file
// with a stand-alone session: lines typed into its console run in the interpreter and their
// output shows there, the source pane shows a unit behind its gutter, a double click on a line
// sets or deletes a breakpoint through the interpreter, and a run stopped at it shows the
// "=>" marker and the debug prompt, with the debugger's menu items enabled only then.
#include "deu.h"
#include "dea.h"
#include "dei.h"
#include "deud.h"
#include "deue.h"
#include "deo.h"
#include "kolvane_controls.h"
#include "rem_ui.h"
#include "ui_host.h"
#include "win_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *kSumTo = "PROCEDURE sum_to(n NUMBER) IS\n"
                     "  total NUMBER := 0;\n"
                     "  i NUMBER := 1;\n"
                     "BEGIN\n"
                     "  WHILE i <= n LOOP\n"
                     "    total := total + i;\n"
                     "    i := i + 1;\n"
                     "  END LOOP;\n"
                     "  TEXT_IO.PUT_LINE('total ' || TO_CHAR(total));\n"
                     "END;\n";

depcx_request *stand_alone()
{
    static depcx_request r;
    r = depcx_request{};
    r.mask0 = 1u << 26;
    r.host_lookup = 1;
    return &r;
}

class InterpreterWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(ui, nullptr);
        dedioregistericds(host.model->session);
    }
    bool directory_set = (setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1), true);
    UiHost host{stand_alone()};
    ut_context *t = host.toolkit;
    ca_context *c = host.c;
    deu_context *ui = host.ui;

    static std::string text_of(ut_context *t, ui_view *v)
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(t, v, &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(t, &a);
        return s;
    }
    ui_view *pane(ui_window *w, uint32_t bit)
    {
        deuiw_request r{};
        r.mask = bit;
        EXPECT_EQ(deuiwget(t, w, &r), 0u);
        return bit == 0x1 ? r.command_pane : r.source_pane;
    }
    std::string line_of(const std::string &text, int n)
    {
        size_t at = 0;
        for (int i = 1; i < n && at != std::string::npos; ++i)
            at = text.find('\n', at) == std::string::npos ? std::string::npos : text.find('\n', at) + 1;
        return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    }
    void double_click(ui_view *source, int line)
    {
        deuis_request caret{};
        caret.mask = 0x20;
        caret.line = line;
        caret.column = 3;
        ASSERT_EQ(deuisset(t, source, &caret), 0u);
        ui_event e{};
        e.word[0] = UIEV_BUTTON_DOWN;
        e.word[1] = reinterpret_cast<uintptr_t>(source);
        e.word[4] = 1;
        e.word[5] = 2;
        deuvwedeliver(t, source, &e);
    }
    // A menu item chosen as a user chooses it: a greyed one refuses (18), an enabled one
    // sends the window its menu command event.
    int choose(ui_window *w, uint16_t id)
    {
        ui_menu_item_record r{};
        r.mask = 0x100;
        if (uiwngi(t, w, id, &r) != 0)
            return 17;
        if (!r.enabled)
            return 18;
        ui_event e{};
        e.word[0] = 8205;
        e.word[1] = reinterpret_cast<uintptr_t>(w);
        e.word[2] = id;
        uiedwn(t, w, &e);
        int quit = 0;
        uiwsrnb(t, &quit);
        return 0;
    }
    bool ends_with(const std::string &s, const std::string &end)
    {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    }
};

TEST_F(InterpreterWindow, TheConsoleRunsLinesAndASecondOpenShowsTheSameWindow)
{
    ui_window *w = deuiwopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    ui_view *console = pane(w, 0x1);
    EXPECT_EQ(text_of(t, console), "Quarro> ");
    EXPECT_EQ(deuiwfactive(ui), w);
    // A line run from a menu or a dialog is typed into the console and runs there.
    ASSERT_EQ(deucxinterpret(ui, "BEGIN TEXT_IO.PUT_LINE('hello'); END;"), 0u) << std::hex << caxercode(c);
    EXPECT_EQ(text_of(t, console), "Quarro> BEGIN TEXT_IO.PUT_LINE('hello'); END;\nhello\nQuarro> ");
    // The debugger's items are greyed outside a debug stop: the menu refuses them.
    EXPECT_EQ(choose(w, 24625), 18);
    EXPECT_EQ(choose(w, 24694), 18);
    // Hidden and asked for again, the same window comes back; shown, it is not duplicated.
    ASSERT_EQ(deuiwhide(t, w), 0u);
    EXPECT_EQ(deuiwfactive(ui), nullptr);
    EXPECT_EQ(deuiwopen(ui, nullptr), w);
    int32_t position = 0, count = 0;
    for (ui_window *x = deucxwtraverse(ui, "deuiw", 0, &position); x; x = deucxwtraverse(ui, "deuiw", 1, &position))
        ++count;
    EXPECT_EQ(count, 1);
    // The main menu's interpreter command, chosen twice, shows that one window.
    EXPECT_EQ(deumneventproc(c, ui, 24660, nullptr, 0), 0u);
    EXPECT_EQ(deumneventproc(c, ui, 24660, nullptr, 0), 0u);
    position = count = 0;
    for (ui_window *x = deucxwtraverse(ui, "deuiw", 0, &position); x; x = deucxwtraverse(ui, "deuiw", 1, &position))
        ++count;
    EXPECT_EQ(count, 1);
    deuiw_request shown{};
    shown.mask = 0x200000;
    ASSERT_EQ(deuiwget(t, w, &shown), 0u);
    EXPECT_EQ(shown.shown, 1);
    EXPECT_EQ(deuiwdestroy(t, w), 0u);
    EXPECT_EQ(deucxwfind(ui, "deuiw", nullptr, 0), nullptr);
}

TEST_F(InterpreterWindow, DebuggingAUnitMarksItsBreakpointAndTheStopLine)
{
    ui_window *w = deuiwopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    ui_view *console = pane(w, 0x1), *source = pane(w, 0x4);
    ASSERT_EQ(deucxinterpret(ui, kSumTo), 0u) << std::hex << caxercode(c);
    dep_progunit *unit = deppufind(host.model->session, "SUM_TO", 0xFFFFFFFFu);
    ASSERT_NE(unit, nullptr);
    deuiw_request show{};
    show.mask = 0x10000;
    show.unit = unit;
    ASSERT_EQ(deuiwset(t, w, &show), 0u);
    std::string text = text_of(t, source);
    EXPECT_EQ(line_of(text, 1), "    1  PROCEDURE sum_to(n NUMBER) IS");
    EXPECT_EQ(line_of(text, 10), "   10  END;");
    // A caret inside the gutter is column 0, right behind it column 1.
    deuis_request caret{};
    caret.mask = 0x20;
    caret.line = 6;
    caret.column = 0;
    ASSERT_EQ(deuisset(t, source, &caret), 0u);
    deuis_request got{};
    got.mask = 0x20;
    ASSERT_EQ(deuisget(t, source, &got), 0u);
    EXPECT_EQ(got.line, 6);
    EXPECT_EQ(got.column, 1);

    double_click(source, 6);
    text = text_of(t, source);
    EXPECT_EQ(line_of(text, 6), "B( 1)      total := total + i;");
    EXPECT_NE(text_of(t, console).find("Breakpoint 1 is set at line 6 of SUM_TO"), std::string::npos)
        << text_of(t, console);

    ASSERT_EQ(deucxinterpret(ui, "BEGIN sum_to(4); END;"), 0u) << std::hex << caxercode(c);
    EXPECT_TRUE(ends_with(text_of(t, console), "(debug 1)Quarro> ")) << text_of(t, console);
    text = text_of(t, source);
    EXPECT_EQ(line_of(text, 6), "B( 1)=>    total := total + i;");
    EXPECT_EQ(choose(w, 24694), 0) << "a step is offered at a stop";
    // The step moved the marker one line on.
    text = text_of(t, source);
    EXPECT_EQ(line_of(text, 6), "B( 1)      total := total + i;");
    EXPECT_EQ(line_of(text, 7), "    7=>    i := i + 1;") << text_of(t, console);

    // A second double click deletes the breakpoint, and go runs the unit to its end.
    double_click(source, 6);
    EXPECT_EQ(line_of(text_of(t, source), 6), "    6      total := total + i;");
    EXPECT_EQ(choose(w, 24625), 0);
    EXPECT_NE(text_of(t, console).find("total 10"), std::string::npos) << text_of(t, console);
    EXPECT_TRUE(ends_with(text_of(t, console), "\nQuarro> ")) << text_of(t, console);
    EXPECT_EQ(line_of(text_of(t, source), 7), "    7      i := i + 1;");
    EXPECT_EQ(choose(w, 24625), 18);
    EXPECT_EQ(deuiwdestroy(t, w), 0u);
}

}  // namespace

namespace {

TEST_F(InterpreterWindow, QuitTypedIntoTheConsoleRemovesEveryWindow)
{
    ui_window *w = deuiwopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    // The window's activation settles, as it has before anyone types into it.
    int pending = 0;
    uiwsrnb(t, &pending);
    // Outside an event loop the end of the loop cannot be asked for: only that is refused.
    deucxinterpret(ui, ".quit");
    EXPECT_EQ(deucxwfind(ui, "deuiw", nullptr, 0), nullptr);
}

}  // namespace

namespace {

// The host's debugging mode: each run goes through deuiwrun with the modal window, which stands
// at the breakpoint in its own modal loop until go is chosen from its menu.
TEST_F(InterpreterWindow, ARunUnderTheModalWindowStopsAtTheBreakpointAndGoFinishesIt)
{
    ASSERT_EQ(deucxinterpret(ui, kSumTo), 0u) << std::hex << caxercode(c);
    ASSERT_EQ(deucxinterpret(ui, "PROCEDURE four IS\nBEGIN\n  sum_to(4);\nEND;"), 0u) << std::hex << caxercode(c);
    deuiw_request modal{};
    modal.mask = 0x100000;
    modal.modal = 1;
    ui_window *w = deuiwinstantiate(ui, &modal);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    dep_progunit *four = deppufind(host.model->session, "FOUR", 0xFFFFFFFFu);
    ASSERT_NE(four, nullptr);
    // Without a stop the run finishes at once and the window never runs modally.
    dep_execution *exec = depxccreate(c, host.model->session, nullptr);
    ASSERT_NE(exec, nullptr);
    ASSERT_EQ(depxcinit(c, exec, four), 0u);
    EXPECT_EQ(deuiwrun(t, w, exec), 0u);
    deuiw_request state{};
    state.mask = 0x200000 | 0x400000;
    ASSERT_EQ(deuiwget(t, w, &state), 0u);
    EXPECT_EQ(state.shown, 0);
    EXPECT_EQ(state.running, 0);
    depxcdestroy(c, exec);

    ASSERT_EQ(deucxinterpret(ui, ".break procedure sum_to line 9"), 0u) << std::hex << caxercode(c);
    exec = depxccreate(c, host.model->session, nullptr);
    ASSERT_NE(exec, nullptr);
    ASSERT_EQ(depxcinit(c, exec, four), 0u);
    // The toolbar's buttons follow the stop as the menu's items do: go and the steps only at
    // a stop, hide only outside one.
    ui_view *tools = remuvf(t, uiwnght(t, w), "deuiwv0");
    ASSERT_NE(tools, nullptr);
    auto enabled = [&](uint16_t id) {
        ui_menu_item_record m{};
        m.mask = 0x100;
        EXPECT_EQ(uitbgi(t, tools, id, &m), 0) << id;
        return m.enabled;
    };
    EXPECT_EQ(enabled(24625), 0);
    EXPECT_EQ(enabled(24694), 0);
    EXPECT_EQ(enabled(24693), 1);
    // The developer's choice of go: a client event waiting in the queue reaches the host's
    // handler chained into the window during its modal loop, which presses the toolbar's go.
    struct chooser {
        ui_window *window;
        ui_view *tools;
        int go_enabled = -1, hide_enabled = -1;
        static int on_event(ut_context *t, ui_event *event, void *data)
        {
            auto *self = static_cast<chooser *>(data);
            if (event->word[0] == 0x8100) {
                ui_menu_item_record m{};
                m.mask = 0x100;
                uitbgi(t, self->tools, 24625, &m);
                self->go_enabled = m.enabled;
                uitbgi(t, self->tools, 24693, &m);
                self->hide_enabled = m.enabled;
                ui_event go{};
                go.word[0] = UIEV_WIN_TOOLBAR_COMMAND;
                go.word[1] = reinterpret_cast<uintptr_t>(self->window);
                go.word[2] = 24625;
                uiedwn(t, self->window, &go);
            }
            return 0;
        }
    };
    chooser person{w, tools};
    deuiw_request chain{};
    chain.mask = 0x40000;
    chain.chained = chooser::on_event;
    chain.chained_data = reinterpret_cast<uintptr_t>(&person);
    ASSERT_EQ(deuiwset(t, w, &chain), 0u);
    ui_event later{};
    later.word[0] = 0x8100;
    later.word[1] = reinterpret_cast<uintptr_t>(w);
    ASSERT_EQ(uieqwn(t, w, &later, sizeof later), 0);
    EXPECT_EQ(deuiwrun(t, w, exec), 0u) << std::hex << caxercode(c);
    deuiw_request panes{};
    panes.mask = 0x1 | 0x4;
    ASSERT_EQ(deuiwget(t, w, &panes), 0u);
    const std::string console = text_of(t, panes.command_pane);
    EXPECT_NE(console.find("Breakpoint 1: line 9 of SUM_TO\n(debug 1)Quarro> .go\n"), std::string::npos) << console;
    depxc_request ran{};
    ran.mask = 0x200;
    ASSERT_EQ(depxcget(c, exec, &ran), 0u);
    EXPECT_EQ(ran.state, uint32_t(DEPXC_COMPLETED));
    EXPECT_EQ(text_of(t, panes.source_pane).find("=>"), std::string::npos);
    ASSERT_EQ(deuiwget(t, w, &state), 0u);
    EXPECT_EQ(state.running, 0);
    EXPECT_EQ(person.go_enabled, 1);
    EXPECT_EQ(person.hide_enabled, 0);
    EXPECT_EQ(enabled(24625), 0);
    EXPECT_EQ(enabled(24693), 1);
    depxcdestroy(c, exec);
    EXPECT_EQ(deuiwdestroy(t, w), 0u);
}

}  // namespace

namespace {

TEST_F(InterpreterWindow, TheViewMenuHidesAndShowsTheSourcePane)
{
    ui_window *w = deuiwopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    deuiw_request r{};
    r.mask = 0x2 | 0x8;
    ASSERT_EQ(deuiwget(t, w, &r), 0u);
    auto height = [&](ui_view *v) {
        ui_view_attrs a{};
        a.mask = 0x10;
        uivwg(t, v, &a);
        return int(a.height);
    };
    const int total = height(r.v5) + height(r.v9);
    auto view_item = [&](uint16_t id, int checked) {
        ui_event e{};
        e.word[0] = 8205;
        e.word[1] = reinterpret_cast<uintptr_t>(w);
        e.word[2] = id;
        e.word[3] = uintptr_t(checked);
        uiedwn(t, w, &e);
    };
    view_item(24673, 0);
    EXPECT_EQ(height(r.v5), 0);
    EXPECT_EQ(height(r.v9), total);
    view_item(24673, 1);
    EXPECT_EQ(height(r.v5), total / 2);
    EXPECT_EQ(height(r.v9), total - total / 2);
    EXPECT_EQ(deuiwdestroy(t, w), 0u);
}

// The navigator area between the source pane and the console: closed in a modeless window,
// it opens from the View menu with half of each pane's height and the session's objects in
// its outline, and closing it gives its height back, the odd pixel to the console.
TEST_F(InterpreterWindow, TheNavigatorAreaOpensWithTheSessionsObjectsAndGivesItsHeightBack)
{
    ui_window *w = deuiwopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    deuiw_request r{};
    r.mask = 0x2 | 0x8 | 0x10 | 0x20;
    ASSERT_EQ(deuiwget(t, w, &r), 0u);
    ASSERT_NE(r.outline, nullptr);
    ui_view *area = uivwgp(t, r.outline);
    ASSERT_NE(area, nullptr);
    auto attrs = [&](ui_view *v) {
        ui_view_attrs a{};
        a.mask = 0x4 | 0x10 | 0x80000000u;
        a.mask2 = 0x1;
        uivwg(t, v, &a);
        return a;
    };
    auto checked = [&](uint16_t id) {
        ui_menu_item_record m{};
        m.mask = 0x200;
        uiwngi(t, w, id, &m);
        return m.state;
    };
    auto view_item = [&](uint16_t id, int on) {
        ui_event e{};
        e.word[0] = 8205;
        e.word[1] = reinterpret_cast<uintptr_t>(w);
        e.word[2] = id;
        e.word[3] = uintptr_t(on);
        uiedwn(t, w, &e);
    };
    // The outline holds the session's headings as the navigator window shows them.
    vusk_node *root = vuskgr(t, r.outline);
    ASSERT_NE(root, nullptr);
    vusk_node *first = vuskngn(t, r.outline, root, 0);
    ASSERT_NE(first, nullptr);
    vusk_node_attrs na{};
    na.mask = 0x10;
    ASSERT_EQ(vusknga(t, r.outline, first, &na), 0);
    std::string heading;
    for (int32_t i = 0; i < na.item_count; ++i)
        if (na.items[i].kind == 1 && na.items[i].text.text)
            heading = na.items[i].text.text;
    EXPECT_EQ(heading, "Program Units");

    EXPECT_EQ(checked(24672), 0);
    EXPECT_EQ(attrs(area).mapped, 0);
    const int h5 = attrs(r.v5).height, h9 = attrs(r.v9).height, grip = attrs(r.v6).height;
    view_item(24672, 1);
    EXPECT_EQ(checked(24672), 1);
    EXPECT_NE(attrs(area).mapped, 0);
    EXPECT_EQ(attrs(r.v5).height, h5 - h5 / 2);
    EXPECT_EQ(attrs(r.v9).height, h9 - h9 / 2);
    EXPECT_EQ(attrs(area).height, h5 / 2 + h9 / 2);
    // Stacked top to bottom, and the outline fills its area.
    EXPECT_EQ(attrs(area).y, attrs(r.v5).height + grip);
    EXPECT_EQ(attrs(r.v9).y, attrs(area).y + attrs(area).height + grip);
    EXPECT_EQ(attrs(r.outline).height, attrs(area).height);
    EXPECT_EQ(attrs(r.outline).width, attrs(area).width);

    // An area of 101 pixels gives 50 to the source pane and 51 to the console.
    ui_view_attrs size{};
    size.mask = 0x10;
    size.width = attrs(area).width;
    size.height = 101;
    ASSERT_EQ(uivws(t, area, &size), 0);
    const int before5 = attrs(r.v5).height, before9 = attrs(r.v9).height;
    view_item(24672, 0);
    EXPECT_EQ(checked(24672), 0);
    EXPECT_EQ(attrs(area).mapped, 0);
    EXPECT_EQ(attrs(r.v5).height, before5 + 50);
    EXPECT_EQ(attrs(r.v9).height, before9 + 51);
    EXPECT_EQ(attrs(r.v9).y, attrs(r.v5).height + grip);
    EXPECT_EQ(checked(24673), 1);
    EXPECT_EQ(checked(24674), 1);

    // Dragging the lower bar up to the source pane gives the navigator's share to the console,
    // which closes the navigator and unchecks its item.
    view_item(24672, 1);
    ASSERT_EQ(checked(24672), 1);
    ui_view *v8 = remuvf(t, uiwngc(t, w), "deuiwv8");
    ASSERT_NE(v8, nullptr);
    auto pointer = [&](uint32_t code, int16_t y) {
        ui_event e{};
        e.word[0] = code;
        e.word[1] = reinterpret_cast<uintptr_t>(v8);
        e.word[2] = 10;
        e.word[3] = static_cast<uint16_t>(y);
        uivrce(t, v8, &e);
    };
    pointer(4122, 2);
    pointer(4124, -400);
    pointer(4123, -400);
    EXPECT_EQ(checked(24672), 0);
    EXPECT_EQ(attrs(area).mapped, 0);
    EXPECT_EQ(attrs(r.v9).y, attrs(r.v5).height + grip);

    // A hidden window lets its outline go; shown again it reads the session anew.
    EXPECT_EQ(deuiwhide(t, w), 0u);
    EXPECT_EQ(vuskgr(t, r.outline), nullptr);
    EXPECT_EQ(deuiwshow(t, w), 0u);
    EXPECT_NE(vuskgr(t, r.outline), nullptr);
    EXPECT_EQ(deuiwdestroy(t, w), 0u);
}

// The modal window keeps its navigator open, between the panes it was laid out with.
TEST_F(InterpreterWindow, TheModalWindowKeepsItsNavigatorOpen)
{
    deuiw_request modal{};
    modal.mask = 0x100000;
    modal.modal = 1;
    ui_window *w = deuiwinstantiate(ui, &modal);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    deuiw_request r{};
    r.mask = 0x20;
    ASSERT_EQ(deuiwget(t, w, &r), 0u);
    ASSERT_NE(r.outline, nullptr);
    ui_view_attrs a{};
    a.mask = 0x10 | 0x80000000u;
    a.mask2 = 0x1;
    uivwg(t, uivwgp(t, r.outline), &a);
    EXPECT_NE(a.mapped, 0);
    EXPECT_GT(a.height, 0);
    ui_menu_item_record m{};
    m.mask = 0x200;
    uiwngi(t, w, 24672, &m);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(deuiwdestroy(t, w), 0u);
}

}  // namespace

namespace {

// A host marks the modal window active around each run: hidden, it is still the window the
// interpreter's output goes to, and a modal one is found before a modeless one.
TEST_F(InterpreterWindow, AWindowAHostMadeActiveIsFoundEvenHidden)
{
    ui_window *plain = deuiwopen(ui, nullptr);
    ASSERT_NE(plain, nullptr) << std::hex << caxercode(c);
    deuiw_request modal{};
    modal.mask = 0x100000;
    modal.modal = 1;
    ui_window *m = deuiwinstantiate(ui, &modal);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(deuiwfactive(ui), plain);
    deuiw_request active{};
    active.mask = 0x800000;
    active.active = 0;  // the word is not read: the bit alone makes the window active
    ASSERT_EQ(deuiwset(t, m, &active), 0u);
    EXPECT_EQ(deuiwfactive(ui), m);
    ASSERT_EQ(deucxmessage(ui, "to the modal console"), 0u);
    deuiw_request panes{};
    panes.mask = 0x1;
    ASSERT_EQ(deuiwget(t, m, &panes), 0u);
    EXPECT_EQ(text_of(t, panes.command_pane), "to the modal console");
    EXPECT_EQ(deuiwdestroy(t, m), 0u);
    EXPECT_EQ(deuiwdestroy(t, plain), 0u);
}


// Close requests that come while the console runs a command: the system's removes the window
// once the command is done (instead of a new prompt), the window's own does nothing then.
struct close_while_running {
    ut_context *t;
    ui_window *window;
    uint32_t code;
    int sent = 0;
    bool present_after_request = false;
    deu_context *ui;
    static uint32_t on_end(ca_context *, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
    {
        auto *self = reinterpret_cast<close_while_running *>(client);
        if (!(events & 0x8000) || self->sent++)
            return 0;
        ui_event e{};
        e.word[0] = self->code;
        e.word[1] = reinterpret_cast<uintptr_t>(self->window);
        uiedwn(self->t, self->window, &e);
        self->present_after_request = deucxwfind(self->ui, "deuiw", nullptr, 0) == self->window;
        return 0;
    }
};

TEST_F(InterpreterWindow, ASystemCloseDuringACommandRemovesTheWindowOnlyOnceItIsDone)
{
    depcx_request list{};
    list.mask0 = 1u << 13;
    ASSERT_EQ(depcxget(host.model->session, &list), 0u);
    ASSERT_NE(list.observers, nullptr);
    for (uint32_t code : {uint32_t(DEU_EV_CLOSE), uint32_t(UIEV_WIN_CLOSED)}) {
        ui_window *w = deuiwopen(ui, nullptr);
        ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
        close_while_running probe{t, w, code, 0, false, ui};
        caob_attributes o{};
        o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
        o.event_mask = 0x8000;  // an execution context ended: the command is still running
        o.callback = close_while_running::on_end;
        o.key = reinterpret_cast<uintptr_t>(&probe);
        o.client = reinterpret_cast<uintptr_t>(&probe);
        ASSERT_EQ(caobappend(c, list.observers, &o), 0u);
        deucxinterpret(ui, "BEGIN TEXT_IO.PUT_LINE('still here'); END;");
        caobremove(c, list.observers, reinterpret_cast<uintptr_t>(&probe));
        int quit = 0;
        uiwsrnb(t, &quit);
        ASSERT_EQ(probe.sent, 1) << "the run ended inside the command";
        EXPECT_TRUE(probe.present_after_request) << "the request closes nothing while the command runs";
        if (code == DEU_EV_CLOSE) {
            EXPECT_EQ(deucxwfind(ui, "deuiw", nullptr, 0), nullptr) << "removed once the command is done";
        } else {
            ASSERT_EQ(deucxwfind(ui, "deuiw", nullptr, 0), w);
            ui_view *console = pane(w, 0x1);
            EXPECT_TRUE(ends_with(text_of(t, console), "still here\nQuarro> ")) << text_of(t, console);
            deuiw_request shown{};
            shown.mask = 0x200000;
            ASSERT_EQ(deuiwget(t, w, &shown), 0u);
            EXPECT_EQ(shown.shown, 1);
            EXPECT_EQ(deuiwdestroy(t, w), 0u);
        }
    }
}

}  // namespace

namespace {

// A line typed into the console that fails reports its errors there, not in an alert: the
// alert would have taken the headless Return and left the console without the text.
TEST_F(InterpreterWindow, TheErrorsOfATypedLinePrintInTheConsoleNotInAnAlert)
{
    ui_window *w = deuiwopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    ui_view *console = pane(w, 0x1);
    const std::string before = text_of(t, console);
    ui_tedit_attrs typed{};
    typed.mask = 0x20;
    const std::string line = before + "BEGIN RAISE VALUE_ERROR; END;\n";
    typed.value = ui_string{const_cast<char *>(line.c_str()), int32_t(line.size()), 0};
    ASSERT_EQ(uites(t, console, &typed), 0);
    ui_event e{};
    e.word[0] = 4202;  // the input is complete
    e.word[1] = reinterpret_cast<uintptr_t>(console);
    deuvwedeliver(t, console, &e);
    int quit = 0;
    uiwsrnb(t, &quit);
    const std::string after = text_of(t, console);
    EXPECT_EQ(caxernerrors(c), 0) << "reported and cleared";
    EXPECT_NE(after.find("6502", line.size()), std::string::npos) << after;
    EXPECT_TRUE(ends_with(after, "Quarro> ")) << after;
    EXPECT_EQ(deuiwdestroy(t, w), 0u);
}

}  // namespace

namespace {

// Edit Unit opens the program-unit editor on the shown unit with its caret where the source
// pane's was: the same line, the same column behind the gutter.
TEST_F(InterpreterWindow, EditUnitOpensTheEditorAtTheSourcePanesCaret)
{
    ui_window *w = deuiwopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    ASSERT_EQ(deucxinterpret(ui, kSumTo), 0u);
    deuiw_request show{};
    show.mask = 0x10000;
    show.unit = deppufind(host.model->session, "SUM_TO", 0xFFFFFFFFu);
    ASSERT_NE(show.unit, nullptr);
    ASSERT_EQ(deuiwset(t, w, &show), 0u);
    deuis_request caret{};
    caret.mask = 0x20;
    caret.line = 7;
    caret.column = 5;
    ASSERT_EQ(deuisset(t, pane(w, 0x4), &caret), 0u);
    deuis_request stood{};
    stood.mask = 0x20;
    ASSERT_EQ(deuisget(t, pane(w, 0x4), &stood), 0u);
    ASSERT_EQ(stood.line, 7);
    ASSERT_EQ(choose(w, 24665), 0);
    ui_window *editor = deupwfind(ui, 0, show.unit);
    ASSERT_NE(editor, nullptr) << std::hex << caxercode(c);
    deupw_request panes{};
    panes.mask = 0x1;
    ASSERT_EQ(deupwget(t, editor, &panes), 0u);
    deupf_request at{};
    at.mask = 0x40;
    ASSERT_EQ(deupfget(t, panes.source_pane, &at), 0u);
    EXPECT_EQ(at.line, stood.line);
    EXPECT_EQ(at.column, stood.column);
    EXPECT_GT(at.column, 1);
    deupwcancel(t, editor);
    int quit = 0;
    uiwsrnb(t, &quit);
    EXPECT_EQ(deuiwdestroy(t, w), 0u);
}

}  // namespace

namespace {

// The items of the last pop-up the platform tracked (the pane keeps it), greyed ones marked,
// and the platform command of one by its text.
std::vector<std::string> popup_items(uint32_t *command_of = nullptr, const char *text = nullptr)
{
    win_menu *menu = nullptr;
    win_menu_last_popup(&menu, nullptr, nullptr, nullptr, nullptr);
    std::vector<std::string> out;
    for (int i = 0; menu && i < win_menu_count(menu); ++i) {
        uint32_t flags = 0, id = 0;
        const char *label = nullptr;
        win_menu_entry(menu, i, &flags, &id, nullptr, &label);
        out.push_back(std::string(label ? label : "") + ((flags & WIN_MF_GRAYED) ? " (grey)" : ""));
        if (command_of && text && label && std::string(label) == text)
            *command_of = id;
    }
    return out;
}

// A context click in the console pops up its menu, whose Clear empties the console to a fresh
// prompt; in the source pane the menu's Edit Unit, greyed without a unit, opens the editor.
TEST_F(InterpreterWindow, TheConsoleAndTheSourcePanePopUpTheirMenus)
{
    ui_window *w = deuiwopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    ui_view *console = pane(w, 0x1), *source = pane(w, 0x4);
    ASSERT_EQ(deucxinterpret(ui, "BEGIN TEXT_IO.PUT_LINE('before'); END;"), 0u);
    auto context_click = [&](ui_view *v) {
        ui_event e{};
        e.word[0] = UIEV_CONTEXT_CLICK;
        e.word[1] = reinterpret_cast<uintptr_t>(v);
        e.word[2] = 10;
        e.word[3] = 10;
        deuvwedeliver(t, v, &e);
        int quit = 0;
        uiwsrnb(t, &quit);
    };
    context_click(console);  // dismissed
    uint32_t clear = 0;
    EXPECT_EQ(popup_items(&clear, "Clear"), (std::vector<std::string>{"New Prompt", "Clear"}));
    EXPECT_NE(text_of(t, console).find("before"), std::string::npos);
    ASSERT_NE(clear, 0u);
    win_menu_script_popup(clear);
    context_click(console);
    EXPECT_EQ(text_of(t, console), "Quarro> ");

    context_click(source);
    EXPECT_EQ(popup_items(), (std::vector<std::string>{"Edit Unit (grey)"})) << "no unit shown";
    ASSERT_EQ(deucxinterpret(ui, kSumTo), 0u);
    deuiw_request show{};
    show.mask = 0x10000;
    show.unit = deppufind(host.model->session, "SUM_TO", 0xFFFFFFFFu);
    ASSERT_EQ(deuiwset(t, w, &show), 0u);
    context_click(source);
    uint32_t edit = 0;
    EXPECT_EQ(popup_items(&edit, "Edit Unit"), (std::vector<std::string>{"Edit Unit"}));
    ASSERT_NE(edit, 0u);
    win_menu_script_popup(edit);
    context_click(source);
    ui_window *editor = deupwfind(ui, 0, show.unit);
    ASSERT_NE(editor, nullptr) << std::hex << caxercode(c);
    deupwcancel(t, editor);
    int quit = 0;
    uiwsrnb(t, &quit);
    EXPECT_EQ(deuiwdestroy(t, w), 0u);
}

}  // namespace

namespace {

// The interpreter's listing of a line shows the unit in the active window's source pane with
// the caret on the line.
TEST_F(InterpreterWindow, AListedLineShowsInTheSourcePane)
{
    ui_window *w = deuiwopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    ASSERT_EQ(deucxinterpret(ui, kSumTo), 0u);
    ASSERT_EQ(deucxinterpret(ui, ".list procedure sum_to line 7"), 0u) << text_of(t, pane(w, 0x1));
    ui_view *source = pane(w, 0x4);
    EXPECT_EQ(line_of(text_of(t, source), 7), "    7      i := i + 1;");
    deuis_request at{};
    at.mask = 0x1 | 0x20;
    ASSERT_EQ(deuisget(t, source, &at), 0u);
    EXPECT_EQ(at.unit, deppufind(host.model->session, "SUM_TO", 0xFFFFFFFFu));
    EXPECT_EQ(at.line, 7);
    EXPECT_EQ(deuiwdestroy(t, w), 0u);
}

}  // namespace

namespace {

// A session that outlives its UI context keeps no callback into it: a breakpoint without a
// position, asked for after the UI context went, finds no window to ask instead of a freed one.
TEST_F(InterpreterWindow, ASessionOutlivingItsUiContextKeepsNoCallbackIntoIt)
{
    ui_window *w = deuiwopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    ASSERT_EQ(deucxinterpret(ui, kSumTo), 0u);
    ASSERT_EQ(deucxdestroy(ui), 0u);
    host.ui = nullptr;
    depcx_request in{};
    in.mask0 = 1u << 12;
    ASSERT_EQ(depcxget(host.model->session, &in), 0u);
    deiininterpret(c, static_cast<dei_instance *>(in.interpreter), ".break here", 1);
    caxerclear(c);
    deiin_request r{};
    r.mask = 0x200 | 0x400;
    ASSERT_EQ(deiinget(c, static_cast<dei_instance *>(in.interpreter), &r), 0u);
    EXPECT_EQ(r.position, nullptr);
    EXPECT_EQ(r.user, 0u);
}

}  // namespace

// ---- Debugging a unit that reads the server, against PostgreSQL

#include "db_fixture.h"
#include "run_command.h"

#include <optional>

namespace {

const char *kPay = "PROCEDURE pay(k NUMBER) IS\n"
                   "  who VARCHAR2(20);\n"
                   "  amount NUMBER;\n"
                   "BEGIN\n"
                   "  SELECT name, salary INTO who, amount FROM staff WHERE id = k;\n"
                   "  amount := amount + 1;\n"
                   "  TEXT_IO.PUT_LINE(who || ' ' || TO_CHAR(amount));\n"
                   "END;\n";

class InterpreterWindowServer : public DbTest {
protected:
    std::optional<UiHost> host;
    ut_context *t = nullptr;
    deu_context *ui = nullptr;
    ui_window *w = nullptr;

    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        psql("CREATE TABLE staff (id integer, name varchar(20), salary numeric)");
        psql("INSERT INTO staff VALUES (1, 'Ames', 1250.5), (2, 'Borke', 2975), (3, 'Cole', 800)");
        setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
        host.emplace(stand_alone());
        t = host->toolkit;
        ui = host->ui;
        dedioregistericds(host->model->session);
        w = deuiwopen(ui, nullptr);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(deucxinterpret(ui, (".connect db \"" + connect() + "\"\n").c_str()), 0u);
    }
    void TearDown() override
    {
        if (host) {
            deucxinterpret(ui, ".disconnect\n");
            if (w)
                deuiwdestroy(t, w);
            host.reset();
        }
        unsetenv("ZQNDERESDIR");
        DbTest::TearDown();
    }
    std::string psql(const std::string &sql)
    {
        return run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -X -q -At -c \"" + sql + "\"");
    }
    static std::string text_of(ut_context *t, ui_view *v)
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(t, v, &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(t, &a);
        return s;
    }
    static std::string line_of(const std::string &text, int n)
    {
        size_t at = 0;
        for (int i = 1; i < n; ++i) {
            at = text.find('\n', at);
            if (at == std::string::npos)
                return "";
            ++at;
        }
        return text.substr(at, text.find('\n', at) - at);
    }
    bool enabled(uint16_t id)
    {
        ui_menu_item_record r{};
        r.mask = 0x100;
        return uiwngi(t, w, id, &r) == 0 && r.enabled;
    }
};

INSTANTIATE_TEST_SUITE_P(Server, InterpreterWindowServer, testing::Values(Kind::postgres), kind_name);

// The breakpoint set by a double click on line 6, a run typed into the console that stops
// there after the query, the variables it fetched as the server holds them, a step, and go.
// (The query's own line is no place for a breakpoint: the interpreter sets none there.)
TEST_P(InterpreterWindowServer, AStopsVariablesHoldWhatTheServerHasAndGoEndsTheRun)
{
    deuiw_request panes{};
    panes.mask = 0x1 | 0x4;
    ASSERT_EQ(deuiwget(t, w, &panes), 0u);
    ui_view *console = panes.command_pane, *source = panes.source_pane;
    ASSERT_EQ(deucxinterpret(ui, kPay), 0u);
    deuiw_request show{};
    show.mask = 0x10000;
    show.unit = deppufind(host->model->session, "PAY", 0xFFFFFFFFu);
    ASSERT_NE(show.unit, nullptr);
    ASSERT_EQ(deuiwset(t, w, &show), 0u);
    EXPECT_EQ(line_of(text_of(t, source), 6), "    6    amount := amount + 1;");
    deuis_request caret{};
    caret.mask = 0x20;
    caret.line = 6;
    caret.column = 3;
    ASSERT_EQ(deuisset(t, source, &caret), 0u);
    ui_event e{};
    e.word[0] = UIEV_BUTTON_DOWN;
    e.word[1] = reinterpret_cast<uintptr_t>(source);
    e.word[4] = 1;
    e.word[5] = 2;
    deuvwedeliver(t, source, &e);
    EXPECT_EQ(line_of(text_of(t, source), 6), "B( 1)    amount := amount + 1;") << text_of(t, console);
    EXPECT_FALSE(enabled(24625));

    ASSERT_EQ(deucxinterpret(ui, "BEGIN pay(2); END;"), 0u);
    std::string out = text_of(t, console);
    EXPECT_EQ(out.substr(out.size() - 17), "(debug 1)Quarro> ") << out;
    EXPECT_EQ(line_of(text_of(t, source), 6), "B( 1)=>  amount := amount + 1;");
    for (uint16_t id : {24625, 24626, 24694, 24695, 24696})
        EXPECT_TRUE(enabled(id)) << id;
    const std::string row = psql("SELECT name, salary FROM staff WHERE id = 2");  // "Borke|2975"
    const std::string name = row.substr(0, row.find('|'));
    const std::string salary = row.substr(row.find('|') + 1, row.find('\n') - row.find('|') - 1);
    auto items = [&] {
        const size_t before = text_of(t, console).size();
        EXPECT_EQ(deucxinterpret(ui, ".show items"), 0u);
        return text_of(t, console).substr(before);
    };
    std::string shown = items();
    EXPECT_NE(shown.find("WHO = '" + name + "'\n"), std::string::npos) << shown;  // a string shown quoted
    EXPECT_NE(shown.find("AMOUNT = " + salary + "\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("K = 2\n"), std::string::npos) << shown;
    ASSERT_EQ(deucxinterpret(ui, ".step"), 0u);
    EXPECT_EQ(line_of(text_of(t, source), 6), "B( 1)    amount := amount + 1;");
    EXPECT_EQ(line_of(text_of(t, source), 7).substr(5, 2), "=>");
    shown = items();
    EXPECT_NE(shown.find("AMOUNT = " + psql("SELECT salary + 1 FROM staff WHERE id = 2").substr(0, salary.size()) +
                         "\n"),
              std::string::npos)
        << shown;

    ASSERT_EQ(deucxinterpret(ui, ".go"), 0u);
    out = text_of(t, console);
    EXPECT_NE(out.find(name + " " + std::to_string(std::stoi(salary) + 1) + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 9), "\nQuarro> ");
    EXPECT_EQ(line_of(text_of(t, source), 7).substr(5, 2), "  ");
    for (uint16_t id : {24625, 24626, 24694, 24695, 24696})
        EXPECT_FALSE(enabled(id)) << id;
}

}  // namespace

namespace {

// The navigator's commands that need a connection follow the session's: a disconnect greys
// them, a connect enables them again.
TEST_P(InterpreterWindowServer, TheNavigatorsConnectionCommandsFollowTheSession)
{
    ui_window *navigator = deuowopen(ui, nullptr);
    ASSERT_NE(navigator, nullptr);
    auto enabled_in = [&](ui_window *window, uint16_t id) {
        ui_menu_item_record r{};
        r.mask = 0x100;
        return uiwngi(t, window, id, &r) == 0 && r.enabled;
    };
    ASSERT_EQ(deucxinterpret(ui, ".disconnect\n"), 0u);
    for (uint16_t id : {24662, 24643, 24644})
        EXPECT_FALSE(enabled_in(navigator, id)) << id;
    ASSERT_EQ(deucxinterpret(ui, (".connect db \"" + connect() + "\"\n").c_str()), 0u);
    for (uint16_t id : {24662, 24643, 24644})
        EXPECT_TRUE(enabled_in(navigator, id)) << id;
    EXPECT_EQ(deuowdestroy(t, navigator), 0u);
}

}  // namespace
