// The breakpoint, debug trigger and step dialogs on a real program stopped under the debugger:
// a new breakpoint starts at the stop place, OK replaces the breakpoint edited and the run
// stops at the new one, steps move the stop place, a long trigger body arrives whole, the
// dialogs follow their action (disabled, deleted) and the run's end, and a dialog's window
// can go before its action does.
#include "deo.h"
#include "dialog_host.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

const char *kWalk = "PROCEDURE walk(n NUMBER) IS\n"      // 1
                    "  total NUMBER := 0;\n"              // 2
                    "  i NUMBER := 1;\n"                  // 3
                    "BEGIN\n"                             // 4
                    "  WHILE i <= n LOOP\n"               // 5
                    "    total := total + i;\n"           // 6
                    "    i := i + 1;\n"                   // 7
                    "  END LOOP;\n"                       // 8
                    "  total := total * 2;\n"             // 9
                    "  total := total + 1;\n"             // 10
                    "  total := total - 1;\n"             // 11
                    "  total := total + 3;\n"             // 12
                    "  total := total - 3;\n"             // 13
                    "  total := total + 5;\n"             // 14
                    "  total := total - 5;\n"             // 15
                    "  TEXT_IO.PUT_LINE('total ' || TO_CHAR(total));\n"  // 16
                    "END;\n";                             // 17

// View numbers, one enum per dialog. The same number means a different view in another dialog, so
// the prefix must match the window passed with it.
enum { BK_NUMBER = 1, BK_ENABLED = 2, BK_UNIT = 4, BK_LINE = 6, BK_TRIGGER = 8, BK_OK = 9, BK_CANCEL = 10 };
enum { TR_NUMBER = 1, TR_ENABLED = 2, TR_PLACE = 4, TR_UNIT = 6, TR_LINE = 8, TR_BODY = 10, TR_OK = 11 };
enum { ST_INTO = 1, ST_OVER = 2, ST_OUT = 3, ST_TO = 4, ST_UNIT = 6, ST_LINE = 8, ST_COUNT = 10, ST_APPLY = 11,
       ST_OK = 12 };

class DebugDialogs : public DialogHost, public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the breakpoint needs the procedure to exist, and the run needs the
        // breakpoint in order to stop.
        ASSERT_EQ(console(kWalk), 0u) << error_texts;
        ASSERT_EQ(console(".break procedure walk line 12"), 0u) << error_texts;
        ASSERT_EQ(console("BEGIN walk(3); END;"), 0u) << error_texts;
        ASSERT_EQ(stop_line(), 12);
    }
    // A line typed at the console: shown and logged as typed input is.
    uint32_t console(const std::string &line)
    {
        const uint32_t result = deiininterpret(c, interpreter(), (line + "\n").c_str(), 1);
        // On a failure the errors are collected into the host's texts. The pointer travels as an
        // integer, so it is first converted to DialogHost; with two base classes the address could
        // otherwise be that of another part of the object.
        if (result == 1)
            keep_errors(c, ui, reinterpret_cast<uintptr_t>(static_cast<DialogHost *>(this)), 1);
        return result == 1 ? 1u : 0u;
    }
    // Gives 0 when no program is stopped, which the tests use to see that the run has ended.
    int32_t stop_line()
    {
        deiin_request r{};
        r.mask = 0x2000;
        deiinget(c, interpreter(), &r);
        return r.stop_unit ? r.stop_line : 0;
    }
    // Looks the action up anew on each call. A pointer from an earlier call must not be used once
    // that action has been deleted.
    dea_action *action(int32_t number) { return deaacfind(c, dea_of(session), number); }
    // The numbers of one kind of action in list order: the tests use kind 0 for breakpoints and 1
    // for triggers.
    std::vector<int32_t> numbers(int32_t kind)
    {
        std::vector<int32_t> out;
        ca_list *all = dea_of(session)->actions;
        for (int32_t i = 0; i < calpnitems(c, all); ++i) {
            auto *a = reinterpret_cast<dea_action *>(calpitem(c, all, i));
            if (a->kind == kind)
                out.push_back(a->number);
        }
        return out;
    }
    void put_body(ui_window *w, uint32_t i, const std::string &body)
    {
        ui_view *v = V(w, i);
        ui_tedit_attrs a{};
        a.mask = 0x20;
        // The attribute points into body and carries its length, so body has to live until uites
        // returns.
        a.value = ui_string{const_cast<char *>(body.c_str()), int32_t(body.size()), 0};
        uites(t, v, &a);
    }
    // Sets the list's value and then sends the event a user's choice raises, so the view and the
    // dialog's handler agree on the index.
    void choose_place(ui_window *w, int32_t index)
    {
        ui_poplist_attrs a{};
        a.mask = 0x2;
        a.valueindex = index;
        uipls(t, V(w, TR_PLACE), &a);
        send(w, TR_PLACE, UIEV_POPLIST_VALUE, uintptr_t(intptr_t(index)));
    }
    // Works like choose_place: the radio button is set first, then the dialog is told that it was
    // checked.
    void choose_step(ui_window *w, uint32_t radio)
    {
        ui_radio_attrs a{};
        a.mask = 0x2;
        a.value = 1;
        uirds(t, V(w, radio), &a);
        send(w, radio, UIEV_RADIO_CHECKED);
    }
};

TEST_F(DebugDialogs, ANewBreakpointStartsAtTheStopPlaceAndOkStopsTheRunThere)
{
    ui_window *w = deubkopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    EXPECT_EQ(text(w, BK_UNIT), "WALK");
    EXPECT_EQ(text(w, BK_LINE), "12");
    EXPECT_TRUE(checked(w, BK_ENABLED));
    EXPECT_EQ(label(w, BK_NUMBER), "New");
    put(w, BK_LINE, "14");
    press(w, BK_OK);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_FALSE(shown(w)) << "the new breakpoint's creation closes the dialog";
    EXPECT_EQ(numbers(0), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(action(2)->line, 14);
    ASSERT_EQ(console(".go"), 0u) << error_texts;
    EXPECT_EQ(stop_line(), 14);
}

// Over an interpreter window the dialogs' commands are typed into its console, so they show
// there and go to the interpreter's log exactly as typed lines do.
TEST_F(DebugDialogs, OverAnInterpreterWindowTheirCommandsAreLoggedAsTyped)
{
    TemporaryFolder folder{"deubk"};
    ui_window *iw = deuiwopen(ui, nullptr);
    ASSERT_NE(iw, nullptr) << std::hex << caxercode(c);
    ASSERT_EQ(console(".log file " + folder.file("debug")), 0u) << error_texts;
    // The window's Breakpoints command opens a new breakpoint at the stop place.
    ui_event e{};
    e.word[0] = 8205;
    e.word[1] = reinterpret_cast<uintptr_t>(iw);
    e.word[2] = 24629;
    uiedwn(t, iw, &e);
    pump();
    int32_t position = 0;
    // The window was opened by the command, not by the test, so it is looked up by its class name.
    ui_window *w = deucxwtraverse(ui, "deubk", 0, &position);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(shown(w));
    EXPECT_EQ(text(w, BK_UNIT), "WALK");
    EXPECT_EQ(text(w, BK_LINE), "12");
    put(w, BK_LINE, "14");
    press(w, BK_OK);
    EXPECT_TRUE(reported.empty()) << error_texts;
    // Editing the first breakpoint deletes it, then breaks at its new line.
    deubk_request r{};
    r.mask = 0x1;
    // Valid until OK is pressed, which deletes this breakpoint; r is not used after that.
    r.action = action(1);
    w = deubkopen(ui, &r);
    ASSERT_NE(w, nullptr);
    put(w, BK_LINE, "15");
    press(w, BK_OK);
    EXPECT_TRUE(reported.empty()) << error_texts;
    // The step dialog over two lines.
    ui_window *st = deustopen(ui, nullptr);
    ASSERT_NE(st, nullptr);
    pump();
    choose_step(st, ST_OVER);
    put(st, ST_COUNT, "2");
    press(st, ST_APPLY);
    EXPECT_EQ(stop_line(), 14);
    // The window's source pane marks the new stop line.
    deuiw_request panes{};
    panes.mask = 0x4;
    ASSERT_EQ(deuiwget(t, iw, &panes), 0u);
    ui_tedit_attrs a{};
    a.mask = 0x20;
    uiteg(t, panes.source_pane, &a);
    // The text is copied out by its length before uitef releases the attributes.
    const std::string source(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
    uitef(t, &a);
    size_t at = 0;
    for (int line = 1; line < 14 && at != std::string::npos; ++line)
        at = source.find('\n', at) == std::string::npos ? std::string::npos : source.find('\n', at) + 1;
    ASSERT_NE(at, std::string::npos) << source;
    // The margin shows breakpoint 2 and the arrow of the stop place in front of the source line.
    EXPECT_EQ(source.substr(at, source.find('\n', at) - at), "B( 2)=>  total := total + 5;") << source;
    // Logging ends before the file is read, and the expected text accordingly ends with the prompt
    // after the step.
    ASSERT_EQ(console(".disable logging"), 0u) << error_texts;
    std::ifstream in(folder.file("debug") + ".log");
    std::stringstream log;
    log << in.rdbuf();
    // Hides the helper text() from here on, so the dialogs' fields have to be read above this
    // point.
    const std::string text = log.str();
    const size_t first = text.find('\n');
    // The first line names the log file, whose path differs from run to run, so it is compared
    // apart from the fixed rest.
    EXPECT_EQ(text.substr(0, first), "Logging to " + folder.file("debug") + ".log");
    // Each command is followed by its reply and a prompt. The edited breakpoint comes back as 3,
    // although 1 is free, because breakpoint 2 still exists.
    EXPECT_EQ(text.substr(first + 1), ".break PROGRAMUNIT WALK LINE 14 ON\n"
                                      "Breakpoint 2 is set at line 14 of WALK\n"
                                      "(debug 1)Quarro> \n"
                                      ".delete TRIGGER 1\n"
                                      "Deleting debug action 1\n"
                                      "(debug 1)Quarro> \n"
                                      ".break PROGRAMUNIT WALK LINE 15 ON\n"
                                      "Breakpoint 3 is set at line 15 of WALK\n"
                                      "(debug 1)Quarro> \n"
                                      ".step OVER COUNT 2\n"
                                      "Breakpoint 2: line 14 of WALK\n"
                                      "(debug 1)Quarro> ");
    EXPECT_EQ(deuiwdestroy(t, iw), 0u);
}

TEST_F(DebugDialogs, EditingABreakpointDeletesItThenBreaksAtTheNewPlace)
{
    deubk_request r{};
    r.mask = 0x1;
    r.action = action(1);
    ui_window *w = deubkopen(ui, &r);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(label(w, BK_NUMBER), "1");
    EXPECT_EQ(text(w, BK_LINE), "12");
    EXPECT_EQ(deubkopen(ui, &r), w) << "one dialog per breakpoint";
    put(w, BK_LINE, "15");
    check(w, BK_ENABLED, false);
    press(w, BK_OK);
    EXPECT_TRUE(reported.empty()) << error_texts;
    // The old breakpoint went first, so the new one takes its free number.
    ASSERT_EQ(numbers(0), std::vector<int32_t>{1});
    EXPECT_EQ(action(1)->line, 15);
    EXPECT_EQ(action(1)->enabled, 0);
    EXPECT_FALSE(shown(w));
}

TEST_F(DebugDialogs, EmptyFieldsAndAnUnfinishedTriggerAreRefused)
{
    ui_window *w = deubkopen(ui, nullptr);
    ASSERT_NE(w, nullptr);
    struct {
        const char *unit, *line, *trigger;
        // The code expected for each case. The first two leave out the unit or the line, and the
        // third has both but a trigger body without its END.
        uint32_t code;
    } cases[] = {{"", "12", "", DEUBK_ERR_NO_UNIT},
                 {"walk", "", "", DEUBK_ERR_NO_LINE},
                 {"walk", "13", "BEGIN NULL;", DEUBK_ERR_INCOMPLETE}};
    for (const auto &k : cases) {
        reported.clear();
        // The dialog stays open after a refusal, so all three fields are written again to clear
        // what the case before left in them.
        put(w, BK_UNIT, k.unit);
        put(w, BK_LINE, k.line);
        put_body(w, BK_TRIGGER, k.trigger);
        press(w, BK_OK);
        EXPECT_TRUE(reported_code(k.code)) << k.unit << "/" << k.line;
        EXPECT_TRUE(shown(w));
    }
    // Only the breakpoint from SetUp is left, so none of the refused cases created one.
    EXPECT_EQ(numbers(0), std::vector<int32_t>{1});
}

TEST_F(DebugDialogs, TheBreakpointDialogFollowsItsBreakpoint)
{
    deubk_request r{};
    r.mask = 0x1;
    r.action = action(1);
    ui_window *w = deubkopen(ui, &r);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(checked(w, BK_ENABLED));
    // The changes are made at the console, so the dialog can learn of them only from the action
    // itself.
    ASSERT_EQ(console(".disable breakpoint 1"), 0u) << error_texts;
    EXPECT_FALSE(checked(w, BK_ENABLED));
    ASSERT_EQ(console(".enable breakpoint 1"), 0u) << error_texts;
    EXPECT_TRUE(checked(w, BK_ENABLED));
    ASSERT_EQ(console(".delete breakpoint 1"), 0u) << error_texts;
    EXPECT_FALSE(shown(w));
    deubk_request g{};
    g.mask = 0x1;
    deubkget(t, w, &g);
    // The dialog has let go of the deleted breakpoint instead of keeping a pointer to it.
    EXPECT_EQ(g.action, nullptr);
}

TEST_F(DebugDialogs, StepsMoveTheStopPlace)
{
    ui_window *w = deustopen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    pump();
    EXPECT_EQ(text(w, ST_COUNT), "1");
    EXPECT_FALSE(enabled(w, ST_UNIT));
    // The stop place moves from 12 over two lines to 14, then with an empty count by one line to
    // 15.
    choose_step(w, ST_OVER);
    put(w, ST_COUNT, "2");
    press(w, ST_APPLY);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_EQ(stop_line(), 14);
    EXPECT_TRUE(shown(w)) << "Apply leaves the dialog open";
    put(w, ST_COUNT, "");
    choose_step(w, ST_INTO);
    press(w, ST_APPLY);
    EXPECT_EQ(stop_line(), 15) << "no count: one step";
    // Only this kind of step has a target, so the unit and line fields are enabled for it;
    // choosing another kind disables them again.
    choose_step(w, ST_TO);
    EXPECT_TRUE(enabled(w, ST_UNIT));
    choose_step(w, ST_OUT);
    EXPECT_FALSE(enabled(w, ST_LINE));
    EXPECT_EQ(text(w, ST_LINE), "");
    // The run ends under the last step: the dialog closes with it.
    choose_step(w, ST_OVER);
    put(w, ST_COUNT, "5");
    press(w, ST_OK);
    EXPECT_EQ(stop_line(), 0);
    EXPECT_FALSE(shown(w));
}

TEST_F(DebugDialogs, TheStepDialogClosesWhenTheRunEnds)
{
    ui_window *w = deustopen(ui, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(shown(w));
    ASSERT_EQ(console(".reset"), 0u) << error_texts;
    EXPECT_FALSE(shown(w));
    // Without a run the dialog does not show.
    EXPECT_NE(deustopen(ui, nullptr), nullptr);
    EXPECT_FALSE(shown(w));
}

TEST_F(DebugDialogs, ATriggerIsCreatedAndEditedWithItsLongBodyWhole)
{
    ui_window *w = deutropen(ui, nullptr);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    EXPECT_EQ(text(w, TR_UNIT), "WALK");
    EXPECT_EQ(text(w, TR_LINE), "12");
    EXPECT_TRUE(checked(w, TR_ENABLED));
    std::string body = "BEGIN\n";
    // The body starts with 6 characters and grows by 8 a line: 37 lines bring it to 302, and
    // "END;" makes 306.
    while (body.size() < 300)
        body += "  NULL;\n";
    body += "END;";
    put(w, TR_LINE, "13");
    put_body(w, TR_BODY, body);
    press(w, TR_OK);
    EXPECT_TRUE(reported.empty()) << error_texts;
    EXPECT_FALSE(shown(w));
    // Fatal, because the first element is read on the next line.
    ASSERT_EQ(numbers(1).size(), 1u);
    dea_action *made = action(numbers(1)[0]);
    ASSERT_NE(made->text, nullptr);
    // The command is carried on a single line, so the line breaks of the body are expected as
    // blanks in the stored trigger.
    std::string one_line = body;
    for (char &ch : one_line)
        if (ch == '\n')
            ch = ' ';
    // The search leaves out the last character, the semicolon after END, and so covers the body
    // from its BEGIN to that END.
    EXPECT_NE(std::string(made->text).find(one_line.substr(0, one_line.size() - 1)), std::string::npos)
        << made->text;
    EXPECT_EQ(made->line, 13);

    deutr_request r{};
    r.mask = 0x1;
    r.action = made;
    // Kept as a number because pressing OK deletes the action that made points to.
    const int32_t old_number = made->number;
    ui_window *edit = deutropen(ui, &r);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(label(edit, TR_NUMBER), std::to_string(old_number));
    EXPECT_EQ(text(edit, TR_LINE), "13");
    // Entry 2 of the list stands for every line, which needs no unit or line. The trigger made
    // from it has location_kind 0, so the list index and the stored kind are not the same number.
    choose_place(edit, 2);
    EXPECT_EQ(text(edit, TR_LINE), "");
    EXPECT_FALSE(enabled(edit, TR_UNIT));
    put_body(edit, TR_BODY, "BEGIN NULL; END;");
    press(edit, TR_OK);
    EXPECT_TRUE(reported.empty()) << error_texts;
    // The new trigger can have the old number only if that number was free by the time it was
    // created.
    ASSERT_EQ(numbers(1), std::vector<int32_t>{old_number}) << "the old trigger is deleted first";
    EXPECT_EQ(action(old_number)->location_kind, 0) << "every line";
    // The leading blank and the final newline come from the command line and are kept as part of
    // the code.
    EXPECT_STREQ(action(old_number)->text, " BEGIN NULL; END;\n") << "the code as the command line carried it";
}

TEST_F(DebugDialogs, ADialogsWindowGoesBeforeItsAction)
{
    deubk_request r{};
    r.mask = 0x1;
    r.action = action(1);
    ui_window *bk = deubkopen(ui, &r);
    ASSERT_EQ(console(".trigger procedure walk line 13 code BEGIN NULL; END;"), 0u) << error_texts;
    deutr_request q{};
    q.mask = 0x1;
    q.action = action(numbers(1)[0]);
    ui_window *tr = deutropen(ui, &q);
    ui_window *st = deustopen(ui, nullptr);
    // The windows are closed below, so all three must exist first.
    ASSERT_TRUE(bk && tr && st);
    // Hidden, the breakpoint dialog stays bound to its breakpoint until its window goes.
    ASSERT_EQ(deubkhide(t, bk), 0u);
    deubkdestroy(t, bk);
    deutrdestroy(t, tr);
    deustdestroy(t, st);
    // Lets events still waiting for the destroyed windows be handled before the actions change.
    pump();
    // Under AddressSanitizer: nothing of the windows is reached any more.
    ASSERT_EQ(console(".disable breakpoint 1"), 0u) << error_texts;
    ASSERT_EQ(console(".delete breakpoint 1"), 0u) << error_texts;
    // The number is read while the trigger still exists: the command string is complete before the
    // delete runs. Destroying the trigger's dialog did not remove the trigger itself.
    ASSERT_EQ(console(".delete trigger " + std::to_string(q.action->number)), 0u) << error_texts;
    // Ends the run, the event that a step dialog would have followed.
    ASSERT_EQ(console(".reset"), 0u) << error_texts;
}

}  // namespace

namespace {

// In the navigator, the icon of a debug action's node opens that action's dialog: the
// breakpoint dialog for a breakpoint, the trigger dialog for a trigger.
class NavigatorActions : public DialogHost, public testing::Test {};

TEST_F(NavigatorActions, AnActionsIconOpensItsDialog)
{
    // The procedure is only defined here and not run, so the actions are made without a stop
    // place.
    ASSERT_EQ(deiininterpret(c, interpreter(), kWalk, 1), 0u);
    ui_window *navigator = deuowopen(ui, nullptr);
    ASSERT_NE(navigator, nullptr) << std::hex << caxercode(c);
    ui_view *outliner = deuowoutliner(t, navigator);
    ASSERT_EQ(deiininterpret(c, interpreter(), ".break procedure walk line 12\n", 1), 0u);
    ASSERT_EQ(deiininterpret(c, interpreter(), ".trigger procedure walk line 13 code BEGIN NULL; END;\n", 1), 0u);
    vusk_node *actions = nullptr;
    // Looks through the top nodes for the one whose text item reads "Debug Actions"; a node that
    // cannot be queried is passed over.
    for (vusk_node *n = vuskngn(t, outliner, vuskgr(t, outliner), 0); n; n = vuskngn(t, outliner, n, 3)) {
        vusk_item items[VUSK_ITEMS];
        vusk_node_attrs a{};
        a.mask = 0x10;
        a.items = items;
        if (vusknga(t, outliner, n, &a) == 0)
            for (int32_t i = 0; i < a.item_count; ++i)
                if (a.items[i].kind == 1 && a.items[i].text.text && std::string(a.items[i].text.text) == "Debug Actions")
                    actions = n;
    }
    ASSERT_NE(actions, nullptr);
    // One pass for the breakpoint's node and one for the trigger's. Which comes first does not
    // matter, as the dialogs are looked up by action below.
    for (int32_t k = 0; k < 2; ++k) {
        vusk_node *node = vuskngn(t, outliner, actions, k);
        ASSERT_NE(node, nullptr);
        vuskese(t, outliner, node, 0x8047, 0, 0, 0, nullptr, 0, nullptr);
        pump();
    }
    // Breakpoints and triggers share one numbering, so the trigger created second is action 2.
    // These calls look for a dialog that is already there, which shows that the icon opened it.
    ui_window *bk = deubkfind(ui, deaacfind(c, dea_of(session), 1));
    ui_window *tr = deutrfind(ui, deaacfind(c, dea_of(session), 2));
    ASSERT_TRUE(bk && tr) << error_texts;
    EXPECT_TRUE(shown(bk));
    EXPECT_TRUE(shown(tr));
    EXPECT_EQ(text(bk, BK_LINE), "12");
    EXPECT_EQ(text(tr, TR_LINE), "13");
    deuowhide(t, navigator);
}

}  // namespace
