// The compile progress window over a real compile job of 20 program units, two of which do
// not compile: one unit per idle update, a percentage that only rises to 100, Pause holding
// after the current unit and Resume going on, Stop leaving the rest uncompiled, each unit with
// messages listed once, and the interpreter's quiet setting as before once the window closes.
#include "deo.h"
#include "dialog_host.h"
#include "temporary_folder.h"

#include <fstream>

#include <gtest/gtest.h>

namespace {

// View numbers that the label, enabled, press and send helpers take for this window.
enum { V_STATUS = 0, V_PAUSE = 8, V_RESUME = 9, V_CLOSE = 10, V_STOP = 11, V_GOTO = 12 };

// The window's callbacks are static functions, so what they observe is kept in this object, which
// they find again through the host data of the dialog context.
class CompileProgress : public DialogHost, public testing::Test {
protected:
    // In creation order, so units[6] and units[13] are the two that do not compile.
    std::vector<dep_progunit *> units;
    ca_list *list = nullptr;
    dep_compile_cursor *job = nullptr;
    std::vector<int32_t> percentages;
    std::vector<std::string> statuses;
    std::vector<int32_t> reasons;
    int steps = 0, updates = 0;
    // Step counts at which the step callback presses Pause or Stop. Steps are counted from 1, so
    // -1 matches none of them.
    int pause_after = -1, stop_after = -1;
    // Null until deuicinstantiate has returned; count_updates tests for that.
    ui_window *window = nullptr;

    void SetUp() override
    {
        list = calpcreate(c, 0, nullptr);
        for (int i = 0; i < 20; ++i) {
            const std::string name = "unit" + std::to_string(i);
            // Units 6 and 13 call a procedure that does not exist, which leaves 18 of the 20 able
            // to compile.
            const bool broken = i == 6 || i == 13;
            const std::string text = "PROCEDURE " + name + " IS\nBEGIN\n  " + (broken ? "no_such_call" : "NULL") + ";\nEND;";
            deppu_request r{};
            r.mask1 = 0x1 | 0x80000000u;
            // The request only points into text, so text has to stay alive until deppucreate
            // returns.
            r.main_text = const_cast<char *>(text.c_str());
            r.main_length = uint32_t(text.size());
            dep_progunit *u = deppucreate(c, session, &r);
            // A fatal failure in SetUp skips the test body, but TearDown still runs; the list is
            // therefore created before anything that can fail here.
            ASSERT_NE(u, nullptr);
            units.push_back(u);
            calpinsert(c, list, calpnitems(c, list), reinterpret_cast<uintptr_t>(u));
        }
        deplc_request j{};
        j.mask = 0x20 | 0x40;
        j.units = list;
        j.compile_only = 1;
        job = deplccreate(c, session, &j);
        ASSERT_NE(job, nullptr);
    }
    // The job was given this list in SetUp, so the list has to last through the whole test body.
    // It goes here, before the DialogHost base that supplies c is destroyed.
    void TearDown() override { calpdestroy(c, list); }

    // Recovers the fixture from the host data that run() stores under the same mask bit 0x4. The
    // value went in as a CompileProgress pointer and must come out as that type, since a base
    // class part may lie at another address.
    static CompileProgress *self(deu_context *ui)
    {
        deucx_request r{};
        r.mask = 0x4;
        deucxget(ui, &r);
        return reinterpret_cast<CompileProgress *>(r.host_data);
    }
    // Passes the call on to deuicstatus and notes what came back. The percentage and the text are
    // outputs, so they are read after the call, and the text is copied out of the caller's buffer.
    static uint32_t status(deu_context *ui, ui_window *w, dep_compile_cursor *job, int32_t *percentage, char *text,
                           uint32_t room)
    {
        const uint32_t s = deuicstatus(ui, w, job, percentage, text, room);
        self(ui)->percentages.push_back(*percentage);
        self(ui)->statuses.emplace_back(text);
        return s;
    }
    // Compiles first, then counts, then presses a button if the count asks for it. With
    // pause_after = 5 the press comes when units 0 to 4 are done, while the window is still inside
    // its fifth step.
    static uint32_t step(deu_context *ui, ui_window *w, dep_compile_cursor *job)
    {
        CompileProgress *p = self(ui);
        const uint32_t s = deuicstep(ui, w, job);
        ++p->steps;
        if (p->steps == p->pause_after)
            p->send(w, V_PAUSE, UIEV_BUTTON_PRESSED);
        if (p->steps == p->stop_after)
            p->send(w, V_STOP, UIEV_BUTTON_PRESSED);
        return s;
    }
    // The reason is noted before deuicend is called. The tests expect 1 when Close is pressed on a
    // finished compile and 2 when the compile is stopped.
    static uint32_t end(deu_context *ui, ui_window *w, dep_compile_cursor *job, int32_t reason)
    {
        self(ui)->reasons.push_back(reason);
        return deuicend(ui, w, job, reason);
    }
    static int count_updates(ut_context *t, ui_event *e, void *data)
    {
        auto *p = static_cast<CompileProgress *>(data);
        auto *view = reinterpret_cast<ui_view *>(e->word[1]);
        // Only updates of this window's own content view count. The null test comes before uiwngc,
        // because events may arrive while deuicinstantiate is still running and window is not yet
        // set.
        if (e->word[0] == UIEV_UPDATE && p->window && view == uiwngc(t, p->window))
            ++p->updates;
        return 0;
    }
    // The host data must be set before the window exists, because status, step and end reach the
    // fixture through it. The counters and the pause or stop point belong to the fixture, so a
    // test sets them before calling this.
    ui_window *run()
    {
        deucx_request h{};
        h.mask = 0x4;
        h.host_data = reinterpret_cast<uintptr_t>(this);
        deucxset(ui, &h);
        deuic_request r{};
        r.mask = 0x1 | 0x10 | 0x20 | 0x40 | 0x80;
        r.chained = count_updates;
        r.chained_data = reinterpret_cast<uintptr_t>(this);
        r.job = job;
        r.status = status;
        r.step = step;
        r.end = end;
        window = deuicinstantiate(ui, &r);
        // ASSERT_NE needs a function returning void, so the check here is not fatal and the tests
        // assert on the returned window themselves.
        EXPECT_NE(window, nullptr);
        deuicshow(t, window);
        return window;
    }
    // Asks the units themselves rather than the window, so the result does not depend on what the
    // window reports.
    int compiled()
    {
        int n = 0;
        for (dep_progunit *u : units) {
            deppu_request r{};
            r.mask1 = 0x10;
            deppuget(c, u, &r);
            // The comparison adds 1 for a unit that has compiled code and 0 for one that has none.
            n += r.compiled != nullptr;
        }
        return n;
    }
    std::vector<dep_progunit *> with_messages(ui_window *w)
    {
        deuic_request g{};
        g.mask = 0x4000;
        deuicget(t, w, &g);
        std::vector<dep_progunit *> out;
        // A window without a unit list gives an empty vector. The list holds pointers as integers,
        // in the form SetUp inserted them.
        for (int32_t i = 0; g.units && i < calpnitems(c, g.units); ++i)
            out.push_back(reinterpret_cast<dep_progunit *>(calpitem(c, g.units, i)));
        return out;
    }
};

// A single pump() carries the job to its end here, as no pause or stop point is set.
TEST_F(CompileProgress, CompilesOneUnitPerUpdateUpToTheEnd)
{
    ui_window *w = run();
    ASSERT_NE(w, nullptr);
    pump();
    EXPECT_TRUE(shown(w)) << "finished, the window waits for Close";
    EXPECT_EQ(steps, 20);
    EXPECT_EQ(updates, 21) << "one update per unit, and the one that finds the job done";
    EXPECT_EQ(compiled(), 18);
    // Fatal, because front() and back() below need at least one recorded status.
    ASSERT_FALSE(percentages.empty());
    for (size_t i = 1; i < percentages.size(); ++i)
        EXPECT_LE(percentages[i - 1], percentages[i]);
    EXPECT_EQ(percentages.back(), 100);
    // The source says unit0 without quotes, and the status shows the name in upper case.
    EXPECT_NE(statuses.front().find("UNIT0"), std::string::npos) << statuses.front();
    EXPECT_EQ(label(w, V_STATUS), "Compilation finished with messages");
    EXPECT_TRUE(enabled(w, V_CLOSE));
    EXPECT_FALSE(enabled(w, V_STOP));
    EXPECT_TRUE(enabled(w, V_GOTO));
    // Comparing whole vectors also checks the order and that neither unit is listed twice.
    EXPECT_EQ(with_messages(w), (std::vector<dep_progunit *>{units[6], units[13]}));
    EXPECT_TRUE(quiet()) << "quiet while it runs";
    press(w, V_CLOSE);
    EXPECT_FALSE(shown(w));
    // One entry proves that the end callback ran once, on Close, and not a second time when the
    // last unit was done.
    EXPECT_EQ(reasons, std::vector<int32_t>{1});
    EXPECT_FALSE(quiet()) << "as it was before";
    job = nullptr;
}

TEST_F(CompileProgress, PauseHoldsAfterTheCurrentUnitAndResumeGoesOn)
{
    pause_after = 5;
    ui_window *w = run();
    ASSERT_NE(w, nullptr);
    // The further pumps give the paused window a chance to go on; the step count must still be 5
    // after them.
    for (int i = 0; i < 5; ++i)
        pump();
    EXPECT_EQ(steps, 5);
    // Units 0 to 4 all compile, since the first broken one is unit 6.
    EXPECT_EQ(compiled(), 5);
    // rfind with position 0 can match only at the start of the label, so 0 means that it begins
    // with this text.
    EXPECT_EQ(label(w, V_STATUS).rfind("Paused: ", 0), 0u) << label(w, V_STATUS);
    EXPECT_TRUE(enabled(w, V_RESUME));
    EXPECT_FALSE(enabled(w, V_PAUSE));
    press(w, V_RESUME);
    // The bound of 30 turns a compile that never resumes into a failed expectation instead of an
    // endless loop.
    for (int i = 0; i < 30 && steps < 20; ++i)
        pump();
    EXPECT_EQ(steps, 20);
    EXPECT_EQ(compiled(), 18);
    press(w, V_CLOSE);
    EXPECT_EQ(reasons, std::vector<int32_t>{1});
}

TEST_F(CompileProgress, StopLeavesTheRestUncompiledAndQuietStaysAsItWas)
{
    // Set before the window opens, so that the setting to be restored is quiet, the opposite of
    // the first test's case.
    set_quiet(true);
    stop_after = 3;
    ui_window *w = run();
    ASSERT_NE(w, nullptr);
    pump();
    EXPECT_FALSE(shown(w));
    EXPECT_EQ(reasons, std::vector<int32_t>{2});
    // Units 0 to 2 were done when Stop was pressed, and none of them is broken.
    EXPECT_EQ(compiled(), 3);
    EXPECT_TRUE(quiet()) << "quiet before, quiet after";
    // Opened again, the window starts empty and running.
    EXPECT_EQ(deuicfind(ui), w);
    EXPECT_EQ(label(w, V_STATUS), "");
    EXPECT_TRUE(with_messages(w).empty());
}

}  // namespace

namespace {

// What answer() gives to the question: 1 for yes, 2 for no.
int32_t g_answer = 0;
int g_asked = 0;

// The confirm callback of the dialog context. The choice goes back through out, while the return
// value 0 reports that asking worked.
uint32_t answer(ca_context *, deu_context *, uintptr_t, uint32_t message, int32_t, const char *const *, int32_t *out)
{
    ++g_asked;
    EXPECT_EQ(message, DEUIC_CONFIRM_STOP);
    *out = g_answer;
    return 0;
}

// Picking a message while the compile runs asks first: no keeps it running, yes stops it.
TEST_F(CompileProgress, PickingAMessageWhileRunningAsksFirst)
{
    deucx_request q{};
    q.mask = 0x20;
    q.confirm = answer;
    deucxset(ui, &q);
    // Eight steps compile units 0 to 7, which takes in broken unit 6 but not 13, so exactly one
    // unit is listed.
    pause_after = 8;
    ui_window *w = run();
    ASSERT_NE(w, nullptr);
    pump();
    ASSERT_EQ(steps, 8);
    ASSERT_EQ(with_messages(w), std::vector<dep_progunit *>{units[6]});
    const auto descriptor = reinterpret_cast<uintptr_t>(deuwnearg(t, w));
    g_answer = 2;
    // No message is passed here, only the unit; the second pick below passes a message as well.
    deuicmsgselect(c, descriptor, nullptr, units[6], nullptr);
    EXPECT_EQ(g_asked, 1);
    EXPECT_TRUE(shown(w)) << "answered no: the compile goes on";
    EXPECT_TRUE(reasons.empty());
    g_answer = 1;
    deppu_request m{};
    m.mask1 = 0x20;
    ASSERT_EQ(deppuget(c, units[6], &m), 0u);
    // Item 0 is read next, so the list must not be empty.
    ASSERT_GT(calpnitems(c, m.messages), 0);
    auto *first = reinterpret_cast<dep_message *>(calpitem(c, m.messages, 0));
    deuicmsgselect(c, descriptor, nullptr, units[6], first);
    EXPECT_EQ(g_asked, 2);
    EXPECT_FALSE(shown(w));
    // A single reason shows that the refused first pick ended nothing.
    EXPECT_EQ(reasons, std::vector<int32_t>{2});
    // The message window goes on with the units that had messages.
    int32_t position = 0;
    ui_window *messages = deucxwtraverse(ui, "deubw", 0, &position);
    ASSERT_NE(messages, nullptr);
    deubw_request g{};
    g.mask = 0x100 | 0x8;
    ASSERT_EQ(deubwget(t, messages, &g), 0u);
    EXPECT_EQ(g.shown, 1u);
    ASSERT_NE(g.units, nullptr);
    ASSERT_EQ(calpnitems(c, g.units), 1);
    EXPECT_EQ(calpitem(c, g.units, 0), reinterpret_cast<uintptr_t>(units[6]));
}

}  // namespace

namespace {

// The navigator's compile of an open library runs in the compile progress window: the
// library's units made without code are compiled one by one, and the title names the library.
class NavigatorCompile : public DialogHost, public testing::Test {
protected:
    // The items array is local and the node's text is copied into a string before it goes. A
    // failed query gives "?" and a node without text gives "", so neither passes for a label such
    // as "Libraries".
    std::string text_of(ui_view *o, vusk_node *n)
    {
        vusk_item items[VUSK_ITEMS];
        vusk_node_attrs a{};
        a.mask = 0x10;
        a.items = items;
        if (vusknga(t, o, n, &a) != 0)
            return "?";
        // Runs from the last item to the first, so the last text item decides when there are
        // several.
        for (int32_t i = a.item_count - 1; i >= 0; --i)
            if (a.items[i].kind == 1)
                return a.items[i].text.text ? std::string(a.items[i].text.text) : "";
        return "";
    }
    // Compares the whole text and looks only at the direct children of n; null when none matches.
    vusk_node *child(ui_view *o, vusk_node *n, const std::string &text)
    {
        for (vusk_node *k = vuskngn(t, o, n, 0); k; k = vuskngn(t, o, k, 3))
            if (text_of(o, k) == text)
                return k;
        return nullptr;
    }
};

TEST_F(NavigatorCompile, AnOpenLibrarysUnitsCompileInTheProgressWindow)
{
    TemporaryFolder folder("deuicnav");
    const std::string script = folder.file("units.qrd");
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the library is created from it.
    std::ofstream(script) << "PROCEDURE lib_one IS BEGIN NULL; END;\nPROCEDURE lib_two IS BEGIN NULL; END;\n";
    ui_window *navigator = deuowopen(ui, nullptr);
    ASSERT_NE(navigator, nullptr) << std::hex << caxercode(c);
    ui_view *outliner = deuowoutliner(t, navigator);
    // With nocompile the two procedures enter the library without code, which leaves them for the
    // navigator's compile to do.
    const std::string create = ".create library " + folder.file("clib") + " source " + script + " nocompile\n";
    ASSERT_EQ(deiininterpret(c, interpreter(), create.c_str(), 1), 0u) << std::hex << caxercode(c);
    vusk_node *libraries = child(outliner, vuskgr(t, outliner), "Libraries");
    ASSERT_NE(libraries, nullptr);
    vusk_node *library = vuskngn(t, outliner, libraries, 0);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(deoolcompile(c, ui, outliner, library, 1), 0u) << error_texts;
    pump();
    ui_window *w = deuicfind(ui);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(shown(w));
    EXPECT_EQ(label(w, V_STATUS), "Compilation finished");
    ui_window_attrs title{};
    title.mask = 0x200;
    uiwng(t, w, &title);
    // Copies the title by its length, or takes an empty string if there is none, before uiwnf
    // releases the attributes.
    const std::string name(title.title.text ? title.title.text : "", title.title.text ? size_t(title.title.length) : 0);
    uiwnf(t, &title);
    EXPECT_NE(name.find("(clib)"), std::string::npos) << name;
    press(w, V_CLOSE);
    EXPECT_FALSE(shown(w));
    // Closed while the session still has its toolkit (the test host takes it away first).
    EXPECT_EQ(deiininterpret(c, interpreter(), ".close library clib discard\n", 1), 0u) << std::hex << caxercode(c);
    deuowhide(t, navigator);
}

}  // namespace
