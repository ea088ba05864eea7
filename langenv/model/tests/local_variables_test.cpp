// The debugger's views of a stopped run: the parameters and variables visible at the line a
// run stopped at, printed with their values (read back against the databases' own tools),
// stack-frame lines, dotted names and the walk over damaged or deep trees.
#include "db_fixture.h"
#include "host_session.h"
#include "quarro_engine.h"
#include "run_command.h"
#include "tree/syntax_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The interpreter's lines since the last call (the interpreter keeps every line it is given).
std::vector<std::string> printed(HostSession &h)
{
    static std::map<dep_session *, int32_t> taken;
    std::vector<std::string> out;
    ca_list *lines = deiinoutput(h.session);
    int32_t &from = taken[h.session];
    if (from > calpnitems(h.context, lines))
        from = 0;
    for (; from < calpnitems(h.context, lines); ++from)
        out.emplace_back(reinterpret_cast<const char *>(calpitem(h.context, lines, from)));
    return out;
}

// What a walk reported: name, type code, parameter flag, mode, offset, record's name.
struct Seen {
    std::string name;
    int32_t type, parameter, mode, offset, components, index;
    std::string record;
    bool operator==(const Seen &) const = default;
};
std::ostream &operator<<(std::ostream &o, const Seen &s)
{
    return o << s.name << " t" << s.type << " p" << s.parameter << " m" << s.mode << " @" << s.offset << " c"
             << s.components << " i" << s.index << " in " << s.record;
}

struct Walk {
    std::vector<Seen> seen;
    std::vector<deplv_variable> kept;
};
uint32_t collect(ca_context *, dep_session *, deplv_variable *v, void *data)
{
    auto *w = static_cast<Walk *>(data);
    w->seen.push_back({v->name ? v->name : "", v->type, v->parameter, v->mode, v->offset, v->components, v->index,
                       v->record && v->record->name ? v->record->name : ""});
    return 0;
}

// The session's line hook stops the run each time it reaches the line.
dep_execution *hooked_run = nullptr;
int32_t stop_line = 0;
ca_context *hook_context = nullptr;
void stop_at_line(ca_context *, dep_session *, dep_progunit *, int32_t line)
{
    if (line == stop_line && hooked_run)
        depxcsuspend(hook_context, hooked_run, 1);
}

class StoppedRun : public DbTest {
protected:
    Session db;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        // SQLite keeps 38 digits only as text (its NUMERIC columns make them a REAL).
        db.exec(std::string("CREATE TABLE items (id INTEGER, amount ") +
                (GetParam() == Kind::sqlite ? "TEXT" : "NUMERIC") + ")");
        db.exec("INSERT INTO items VALUES (1, '-1234.5')");
        db.exec("INSERT INTO items VALUES (2, '0.5')");
        db.exec("INSERT INTO items VALUES (3, '1234567890123456789012345678.9012345678')");
        ASSERT_EQ(upicom(&db.lda), 0);
    }
    std::string tool(const std::string &sql)
    {
        if (GetParam() == Kind::sqlite)
            return run_command("sqlite3 -batch '" + (dir_ / "test.db").string() + "' \"" + sql + "\"");
        return run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -At -c \"" + sql + "\"");
    }
};

const char *const kUnit = "PROCEDURE main IS\n"                                          // 1
                          " d DATE := TO_DATE('29-02-2024', 'DD-MM-YYYY');\n"            // 2
                          " c CHAR(20);\n"                                               // 3
                          " PROCEDURE p (a IN NUMBER, d IN OUT DATE, c OUT CHAR) IS\n"   // 4
                          " BEGIN\n"                                                     // 5
                          "  c := 'out text';\n"                                         // 6
                          "  DECLARE\n"                                                  // 7
                          "   x NUMBER;\n"                                               // 8
                          "   t CHAR(40) := 'fixed  text  ';\n"                          // 9
                          "   shown CHAR(20) := TO_CHAR(d);\n"                           // 10
                          "   n QRO_INTEGER := -7;\n"                                    // 11
                          "  BEGIN\n"                                                    // 12
                          "   FOR k IN 1..3 LOOP\n"                                      // 13
                          "    SELECT amount INTO x FROM items WHERE id = k;\n"          // 14
                          "    n := n + 1;\n"                                            // 15
                          "   END LOOP;\n"                                               // 16
                          "  END;\n"                                                     // 17
                          " END;\n"                                                      // 18
                          "BEGIN\n"                                                      // 19
                          " p(NULL, d, c);\n"                                            // 20
                          "END;\n";
constexpr int32_t kStopLine = 15;

// A run of kUnit stopped by the line hook each time it reaches kStopLine.
struct Stopped {
    HostSession h;
    dep_progunit *u = nullptr;
    dep_execution *e = nullptr;
    uint32_t tree = 0;
    explicit Stopped(upi_logon_area *lda) : h(lda)
    {
        hook_context = h.context;
        depcx_request hook{};
        hook.mask0 = 1u << 22;
        hook.line_hook = stop_at_line;
        EXPECT_EQ(depcxset(h.session, &hook), 0u);
        u = h.unit(kUnit);
        EXPECT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
        deppu_request r{};
        r.mask1 = 0x10;
        EXPECT_EQ(deppuget(h.context, u, &r), 0u);
        tree = r.compiled && r.compiled->root ? r.compiled->root : 0;
        e = depxccreate(h.context, h.session, nullptr);
        EXPECT_EQ(depxcinit(h.context, e, u), 0u);
        hooked_run = e;
        stop_line = kStopLine;
    }
    ~Stopped()
    {
        hooked_run = nullptr;
        depxcreset(h.context, e);
        depxcdestroy(h.context, e);
    }
    void *top()
    {
        depxc_request r{};
        r.mask = 0x40 | 0x80;
        EXPECT_EQ(depxcget(h.context, e, &r), 0u);
        return r.frame;
    }
    std::vector<Seen> walk(uint32_t line, int32_t direction)
    {
        Walk w;
        EXPECT_EQ(deplvtraverse(h.context, h.session, tree, line, direction, collect, &w), 0u) << h.stack();
        return w.seen;
    }
    // Each variable visible at the line printed from the frame.
    std::vector<std::string> values(void *frame, uint32_t line)
    {
        struct Keep {
            dep_execution *e;
            void *frame;
        } keep{e, frame};
        auto print_one = [](ca_context *c, dep_session *, deplv_variable *v, void *data) -> uint32_t {
            auto *k = static_cast<Keep *>(data);
            return deplvprint(c, k->e, v, k->frame, 0, nullptr);
        };
        printed(h);
        EXPECT_EQ(deplvtraverse(h.context, h.session, tree, line, 1, print_one, &keep), 0u) << h.stack();
        return printed(h);
    }
};

std::vector<std::string> names(const std::vector<Seen> &seen)
{
    std::vector<std::string> out;
    for (const Seen &s : seen)
        out.push_back(s.name);
    return out;
}

// Stopped inside a FOR loop of a block of a procedure: the loop index, the block's variables,
// then the parameters; each value as the database and TO_CHAR give it.
TEST_P(StoppedRun, ShowsWhatIsVisibleAtTheStoppedLineWithItsValues)
{
    Stopped s(&db.lda);
    ASSERT_NE(s.tree, 0u);
    for (int32_t row = 1; row <= 3; ++row) {
        ASSERT_EQ(depxcrun(s.h.context, s.e), 1u) << s.h.stack();
        void *frame = s.top();
        depfr_request f{};
        f.mask = 0x04 | 0x40;
        ASSERT_EQ(depfrget(s.h.context, s.e, frame, &f), 0u);
        ASSERT_EQ(f.line, kStopLine);
        const std::vector<Seen> inward = s.walk(kStopLine, 1);
        EXPECT_EQ(names(inward), (std::vector<std::string>{"K", "X", "T", "SHOWN", "N", "A", "D", "C"}));
        // From the outside in: the scopes reversed, each in its declaration order.
        EXPECT_EQ(names(s.walk(kStopLine, 0)), (std::vector<std::string>{"A", "D", "C", "X", "T", "SHOWN", "N", "K"}));
        EXPECT_EQ(f.locals, static_cast<int32_t>(inward.size()));
        // Parameters by mode, variables IN OUT.
        EXPECT_EQ(inward[5], (Seen{"A", 3, 1, DEP_MODE_IN, 0, 0, 0, ""}));
        EXPECT_EQ(inward[6].mode, DEP_MODE_IN_OUT);
        EXPECT_EQ(inward[7].mode, DEP_MODE_OUT);

        std::string number = tool("SELECT amount FROM items WHERE id = " + std::to_string(row));
        number.pop_back();
        std::string date = s.values(frame, kStopLine)[3];
        const std::vector<std::string> expected = {
            "K = " + std::to_string(row) + "\n",
            "X = " + number + "\n",
            "T = 'fixed  text  '\n",
            date,
            "N = " + std::to_string(-7 + row - 1) + "\n",
            "A is null\n",
            "D = 29-FEB-24\n",
            "C = 'out text'\n",
        };
        EXPECT_EQ(s.values(frame, kStopLine), expected) << row;
        EXPECT_EQ(date, "SHOWN = '29-FEB-24'\n");
    }
    EXPECT_EQ(depxcrun(s.h.context, s.e), 0u) << s.h.stack();
}

// What is declared on a line is visible from the next one on.
TEST_P(StoppedRun, ADeclarationIsVisibleFromTheLineAfterIt)
{
    Stopped s(&db.lda);
    EXPECT_EQ(names(s.walk(9, 1)), (std::vector<std::string>{"X", "A", "D", "C"}));
    EXPECT_EQ(names(s.walk(10, 0)), (std::vector<std::string>{"A", "D", "C", "X", "T"}));
    // The subprogram around a line is the unit's own, counted from the tree's root.
    const char *name = nullptr;
    uint32_t kind = 0;
    ASSERT_EQ(deplvenclosing(s.h.context, s.h.session, s.tree, kStopLine, &name, &kind), 0u);
    EXPECT_STREQ(name, "MAIN");
    EXPECT_EQ(kind, DEP_KIND_PROCEDURE_BODY);
    dep_progunit *f = s.h.unit("FUNCTION twice (n QRO_INTEGER) RETURN QRO_INTEGER IS\nBEGIN\n RETURN n * 2;\nEND;\n");
    ASSERT_EQ(deppucompile(s.h.context, f), 0u) << s.h.messages(f);
    deppu_request r{};
    r.mask1 = 0x10;
    ASSERT_EQ(deppuget(s.h.context, f, &r), 0u);
    ASSERT_EQ(deplvenclosing(s.h.context, s.h.session, r.compiled->root, 3, &name, &kind), 0u);
    EXPECT_STREQ(name, "TWICE");
    EXPECT_EQ(kind, DEP_KIND_FUNCTION_BODY);
}

// The stack trace of the stopped run, one line a frame from the top outwards.
TEST_P(StoppedRun, PrintsEachFrameAsOneLine)
{
    Stopped s(&db.lda);
    ASSERT_EQ(depxcrun(s.h.context, s.e), 1u) << s.h.stack();
    printed(s.h);
    void *top = s.top();
    ASSERT_EQ(depfrprint(s.h.context, s.e, top, 1), 0u);
    EXPECT_EQ(printed(s.h), (std::vector<std::string>{"#1 MAIN, line 15\n", "#0 MAIN, line 20\n"}));
    ASSERT_EQ(depfrprint(s.h.context, s.e, top, 0), 0u);
    EXPECT_EQ(printed(s.h), (std::vector<std::string>{"#1 MAIN, line 15\n"}));
    // The outermost frame has nothing visible at its line; the count agrees with the walk.
    depfr_request f{};
    f.mask = 0x01;
    ASSERT_EQ(depfrget(s.h.context, s.e, top, &f), 0u);
    depfr_request outer{};
    outer.mask = 0x04 | 0x40;
    ASSERT_EQ(depfrget(s.h.context, s.e, f.caller, &outer), 0u);
    EXPECT_EQ(outer.locals, static_cast<int32_t>(s.walk(static_cast<uint32_t>(outer.line), 1).size()));
}

// A cursor FOR loop's record: its fields follow one another from the record's offset, a field
// the loop adds up as a number slot, one it never uses as a text slot of 255 characters. A
// cycle below the loop (as a damaged image may hold one) ends the walk with an error.
TEST_P(StoppedRun, ACursorForLoopsRecordIsReportedWithItsFieldsAndACycleEndsTheWalk)
{
    HostSession h(&db.lda);
    dep_progunit *u = h.unit("PROCEDURE main IS\n"
                             " total NUMBER := 0;\n"
                             "BEGIN\n"
                             " FOR r IN (SELECT id, amount FROM items ORDER BY id) LOOP\n"
                             "  total := total + r.id;\n"
                             " END LOOP;\n"
                             "END;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    deppu_request r{};
    r.mask1 = 0x10;
    ASSERT_EQ(deppuget(h.context, u, &r), 0u);
    const uint32_t root = r.compiled->root;
    Walk w;
    ASSERT_EQ(deplvtraverse(h.context, h.session, root, 5, 1, collect, &w), 0u) << h.stack();
    ASSERT_EQ(w.seen.size(), 4u);
    const Seen &record = w.seen[0];
    EXPECT_EQ(record, (Seen{"R", 5, 0, DEP_MODE_IN_OUT, record.offset, 2, 0, ""}));
    EXPECT_GT(record.offset, 0);
    // A number slot of 36 bytes, then the text slot.
    EXPECT_EQ(w.seen[1], (Seen{"ID", 3, 0, DEP_MODE_IN_OUT, record.offset, 0, 0, "R"}));
    EXPECT_EQ(w.seen[2], (Seen{"AMOUNT", 4, 0, DEP_MODE_IN_OUT, record.offset + 9, 0, 1, "R"}));
    EXPECT_EQ(w.seen[3].name, "TOTAL");

    // The statement inside the loop made to lead back to the loop (the unit's only one).
    uint32_t assign = 0, loop = 0;
    for (uint32_t n = root & 0xFFFF0000u; n < (root | 0xFFFFu) && !(assign && loop); ++n)
        qro_guarded(h.session, false, [&] {
            if (trekin(h.session, n) == D_ASSIGN && tresln(h.session, n) == 5)
                assign = n;
            if (trekin(h.session, n) == D_LOOP)
                loop = n;
            return true;
        });
    ASSERT_NE(assign, 0u);
    ASSERT_NE(loop, 0u);
    tre_set_node(h.session, assign, loop, ptaa2b(A_EXP), A_EXP);
    w.seen.clear();
    EXPECT_EQ(deplvtraverse(h.context, h.session, root, 5, 1, collect, &w), DEPLV_ERR_TREE);
    caxerclear(h.context);
}

INSTANTIATE_TEST_SUITE_P(Databases, StoppedRun, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

} // namespace

namespace {

// The interface procedure pause: the running context stops at its return.
ca_context *pause_context = nullptr;
dep_execution *pausing = nullptr;
void pause(void *, uint32_t) { depxcsuspend(pause_context, pausing, 7); }
const depcd_row kPause[1] = {{pause, 0}};

// A debugger's observer: each stopped run goes onto the session's stack of suspended runs.
uint32_t stack_when_stopped(ca_context *, uintptr_t, uint32_t event, uintptr_t, uintptr_t session)
{
    if (event == DEPXC_EVENT_SUSPENDED)
        depcxsuspend(reinterpret_cast<dep_session *>(session), 0);
    return 0;
}

// Runs the unit until it pauses, stacked as a debugger stacks it: the run and its top frame.
std::pair<dep_execution *, void *> paused(HostSession &h, dep_progunit *u)
{
    dep_execution *run = depxccreate(h.context, h.session, nullptr);
    pausing = run;
    depxc_request r{};
    r.mask = 0x800;
    depxcget(h.context, run, &r);
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_CLIENT;
    watch.event_mask = DEPXC_EVENT_SUSPENDED;
    watch.callback = stack_when_stopped;
    watch.client = reinterpret_cast<uintptr_t>(h.session);
    EXPECT_EQ(caobappend(h.context, r.observers, &watch), 0u);
    EXPECT_EQ(depxcinit(h.context, run, u), 0u);
    EXPECT_EQ(depxcrun(h.context, run), 1u) << h.stack();
    depxc_request top{};
    top.mask = 0x40 | 0x80;
    EXPECT_EQ(depxcget(h.context, run, &top), 0u);
    return {run, top.frame};
}

// A record is reported before its components, each placed behind the ones before it; a
// record of records recurses and each component prints under its record.
TEST(LocalVariables, RecordsComeBeforeTheirComponentsAndPrintUnderThem)
{
    HostSession h(nullptr);
    pause_context = h.context;
    ASSERT_EQ(depcxregistericds(h.session, 4, kPause, 1), 0u);
    dep_progunit *u = h.unit("PROCEDURE main IS\n"                                               // 1
                             " PROCEDURE pause; PRAGMA INTERFACE (C, pause, 2049);\n"            // 2
                             " TYPE place IS RECORD (city CHAR(20), zip NUMBER(5));\n"           // 3
                             " TYPE person IS RECORD (id QRO_INTEGER, home place, born DATE);\n"  // 4
                             " e person;\n"                                                       // 5
                             " after QRO_INTEGER := 1;\n"                                         // 6
                             "BEGIN\n"                                                            // 7
                             " e.id := 42; e.home.city := 'Lyon'; e.home.zip := 69001;\n"         // 8
                             " e.born := TO_DATE('01-05-1990', 'DD-MM-YYYY');\n"                  // 9
                             " pause;\n"                                                          // 10
                             " after := 2;\n"                                                     // 11
                             "END;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    deppu_request r{};
    r.mask1 = 0x10;
    ASSERT_EQ(deppuget(h.context, u, &r), 0u);
    const uint32_t tree = r.compiled->root;

    struct Kept {
        std::vector<Seen> seen;
        std::vector<std::string> full_names;
    } kept;
    auto keep = [](ca_context *c, dep_session *, deplv_variable *v, void *data) -> uint32_t {
        auto *k = static_cast<Kept *>(data);
        k->seen.push_back({v->name, v->type, v->parameter, v->mode, v->offset, v->components, v->index,
                           v->record ? v->record->name : ""});
        char *name = deplvbuildname(c, v);
        k->full_names.emplace_back(name ? name : "<none>");
        c->free(c, name);
        return 0;
    };
    ASSERT_EQ(deplvtraverse(h.context, h.session, tree, 11, 1, keep, &kept), 0u) << h.stack();
    // Words: an integer 2, CHAR(20) 8, a NUMBER 9, a DATE 3.
    const int32_t e = kept.seen[0].offset;
    EXPECT_EQ(kept.seen, (std::vector<Seen>{{"E", 5, 0, 2, e, 3, 0, ""},
                                            {"ID", 0, 0, 2, e, 0, 0, "E"},
                                            {"HOME", 5, 0, 2, e + 2, 2, 1, "E"},
                                            {"CITY", 4, 0, 2, e + 2, 0, 0, "HOME"},
                                            {"ZIP", 3, 0, 2, e + 10, 0, 1, "HOME"},
                                            {"BORN", 2, 0, 2, e + 19, 0, 2, "E"},
                                            {"AFTER", 0, 0, 2, e + 22, 0, 0, ""}}));
    EXPECT_EQ(kept.full_names,
              (std::vector<std::string>{"E", "E.ID", "E.HOME", "E.HOME.CITY", "E.HOME.ZIP", "E.BORN", "AFTER"}));

    auto [run, frame] = paused(h, u);
    ASSERT_NE(frame, nullptr);
    depfr_request f{};
    f.mask = 0x04;
    ASSERT_EQ(depfrget(h.context, run, frame, &f), 0u);
    // Stacked, the run is where the debugger looks.
    uint32_t where_tree = 0, where_line = 0;
    dep_execution *where_run = nullptr;
    void *where_frame = nullptr;
    ASSERT_EQ(deplvcurlocation(h.context, h.session, &where_tree, &where_run, &where_frame, &where_line), 0u)
        << h.stack();
    EXPECT_EQ(where_tree, tree);
    EXPECT_EQ(where_run, run);
    EXPECT_EQ(where_frame, frame);
    EXPECT_EQ(where_line, static_cast<uint32_t>(f.line));
    struct Print {
        dep_execution *e;
        void *frame;
    } print{run, frame};
    auto print_one = [](ca_context *c, dep_session *, deplv_variable *v, void *data) -> uint32_t {
        auto *p = static_cast<Print *>(data);
        return deplvprint(c, p->e, v, p->frame, 0, nullptr);
    };
    printed(h);
    ASSERT_EQ(deplvtraverse(h.context, h.session, tree, static_cast<uint32_t>(f.line), 1, print_one, &print), 0u)
        << h.stack();
    EXPECT_EQ(printed(h), (std::vector<std::string>{"E (record)\n", "  ID = 42\n", "  HOME (record)\n",
                                                    "    CITY = 'Lyon'\n", "    ZIP = 69001\n",
                                                    "  BORN = 01-MAY-90\n", "AFTER = 1\n"}));
    depxcreset(h.context, run);
    depxcdestroy(h.context, run);
}

// Dotted names split at each full stop; a full stop at the end makes no empty last part.
TEST(LocalVariables, DottedNamesSplitAtEachFullStop)
{
    ModelSession m;
    struct Case {
        const char *text;
        std::vector<std::string> parts;
    } cases[] = {
        {"A.B.C", {"A", "B", "C"}},
        {"A.", {"A"}},
        {".A", {"", "A"}},
        {"A", {"A"}},
        {"", {}},
        {"ÉTÉ.ΔΕΛΤΑ.日本", {"ÉTÉ", "ΔΕΛΤΑ", "日本"}},
    };
    for (const Case &k : cases) {
        ca_list *list = deplvparsename(m.context, k.text);
        ASSERT_NE(list, nullptr) << k.text;
        std::vector<std::string> parts;
        for (int32_t i = 0; i < calpnitems(m.context, list); ++i)
            parts.emplace_back(reinterpret_cast<const char *>(calpitem(m.context, list, i)));
        EXPECT_EQ(parts, k.parts) << k.text;
        deplvfreename(m.context, list);
    }
}

// A tree 300 nodes deep below a statement (as an image may hold one: the parser itself
// refuses such nesting): the walk's path grows past its first 255 entries, the scopes above
// the chain are still found, and a node of no unit or a cycle in the chain ends the walk with
// an error.
TEST(LocalVariables, AWalkThroughADeepTreeKeepsItsWholePath)
{
    HostSession h(nullptr);
    dep_progunit *u = h.unit("PROCEDURE main IS\n v QRO_INTEGER;\nBEGIN\n v := 1;\nEND;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    deppu_request r{};
    r.mask1 = 0x10;
    ASSERT_EQ(deppuget(h.context, u, &r), 0u);
    const uint32_t root = r.compiled->root;
    const int32_t unit_slot = static_cast<int32_t>(root >> 16);
    // The assignment on line 4.
    uint32_t assign = 0;
    const int32_t value_slot = ptaa2b(A_EXP);
    for (uint32_t n = root & 0xFFFF0000u; n < (root | 0xFFFFu) && !assign; ++n)
        if (qro_guarded(h.session, false, [&] { return trekin(h.session, n) == D_ASSIGN && tresln(h.session, n) == 4; }))
            assign = n;
    ASSERT_NE(assign, 0u);
    uint32_t below = assign;
    uint32_t last = 0;
    for (int i = 0; i < 300; ++i) {
        last = tre_new_node(h.session, D_ASSIGN, unit_slot, i + 1 == 300 ? 9 : 4, 1);
        tre_set_node(h.session, below, last, value_slot, A_EXP);
        below = last;
    }
    Walk w;
    ASSERT_EQ(deplvtraverse(h.context, h.session, root, 9, 1, collect, &w), 0u) << h.stack();
    EXPECT_EQ(names(w.seen), std::vector<std::string>{"V"});
    // A handle of no unit at the bottom of the chain.
    tre_set_node(h.session, last, 0x7FFF0001u, value_slot, A_EXP);
    w.seen.clear();
    EXPECT_EQ(deplvtraverse(h.context, h.session, root, 10, 1, collect, &w), DEPLV_ERR_TREE);
    caxerclear(h.context);
    // A chain that leads back to its statement (an image's cycle) ends the walk too.
    tre_set_node(h.session, last, assign, value_slot, A_EXP);
    EXPECT_EQ(deplvtraverse(h.context, h.session, root, 10, 1, collect, &w), DEPLV_ERR_TREE);
    caxerclear(h.context);
}

// A frame whose code is no program unit's (a host's package) stands at line 0 and prints
// without a line, under the name the session gives an unnamed unit.
TEST(LocalVariables, AFrameOfNoProgramUnitPrintsWithoutItsLine)
{
    HostSession h(nullptr);
    pause_context = h.context;
    ASSERT_EQ(depcxregistericds(h.session, 4, kPause, 1), 0u);
    ASSERT_EQ(depcxpackage(h.session, "HOSTED",
                           "PACKAGE hosted IS\n PROCEDURE wait;\nEND;\n",
                           "PACKAGE BODY hosted IS\n PROCEDURE pause; PRAGMA INTERFACE (C, pause, 2049);\n"
                           " PROCEDURE wait IS\n BEGIN\n  pause;\n END;\nEND;\n"),
              0)
        << h.stack();
    dep_progunit *u = h.unit("PROCEDURE main IS\nBEGIN\n hosted.wait;\nEND;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    auto [run, frame] = paused(h, u);
    ASSERT_NE(frame, nullptr);
    depfr_request f{};
    f.mask = 0x02 | 0x04 | 0x40;
    ASSERT_EQ(depfrget(h.context, run, frame, &f), 0u);
    EXPECT_EQ(f.unit, nullptr);
    EXPECT_EQ(f.line, 0);
    EXPECT_EQ(f.locals, 0);
    uint32_t tree = 0, line = 0;
    dep_execution *where = nullptr;
    void *at = nullptr;
    EXPECT_EQ(deplvcurlocation(h.context, h.session, &tree, &where, &at, &line), DEPLV_ERR_NO_UNIT);
    caxerclear(h.context);
    printed(h);
    ASSERT_EQ(depfrprint(h.context, run, frame, 1), 0u);
    EXPECT_EQ(printed(h), (std::vector<std::string>{"#1 ???\n", "#0 MAIN, line 3\n"}));
    depxcreset(h.context, run);
    depxcdestroy(h.context, run);
}

} // namespace

namespace {

// A date whose bytes are no date (a damaged image claims a date where the frame holds two
// numbers) ends the print with the conversion's error and the database's text for it, and
// prints nothing of the line.
TEST(LocalVariables, ADateThatIsNoDateEndsThePrintWithTheDatabasesText)
{
    HostSession h(nullptr);
    hook_context = h.context;
    depcx_request hook{};
    hook.mask0 = 1u << 22;
    hook.line_hook = stop_at_line;
    ASSERT_EQ(depcxset(h.session, &hook), 0u);
    dep_progunit *u = h.unit("PROCEDURE main IS\n"
                             " z QRO_INTEGER := 0; m QRO_INTEGER := 99; y QRO_INTEGER := 99;\n"
                             "BEGIN\n"
                             " z := 0;\n"
                             "END;\n");
    ASSERT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
    deppu_request r{};
    r.mask1 = 0x10;
    ASSERT_EQ(deppuget(h.context, u, &r), 0u);
    ASSERT_TRUE(r.compiled && r.compiled->root);
    dep_execution *run = depxccreate(h.context, h.session, nullptr);
    ASSERT_EQ(depxcinit(h.context, run, u), 0u);
    hooked_run = run;
    stop_line = 4;
    ASSERT_EQ(depxcrun(h.context, run), 1u) << h.stack();
    depxc_request top{};
    top.mask = 0x40 | 0x80;
    ASSERT_EQ(depxcget(h.context, run, &top), 0u);

    auto first = [](ca_context *, dep_session *, deplv_variable *v, void *data) -> uint32_t {
        auto *keep = static_cast<deplv_variable *>(data);
        if (!keep->name) {
            *keep = *v;
            v->stop = 1;
        }
        return 0;
    };
    deplv_variable z{};
    ASSERT_EQ(deplvtraverse(h.context, h.session, r.compiled->root, 4, 0, first, &z), 0u) << h.stack();
    ASSERT_STREQ(z.name, "Z");
    // The number itself prints; read as a date its cells are an indicator of 0 and stray bytes.
    printed(h);
    ASSERT_EQ(deplvprint(h.context, run, &z, top.frame, 0, nullptr), 0u) << h.stack();
    EXPECT_EQ(printed(h), (std::vector<std::string>{"Z = 0\n"}));
    z.type = 2;
    z.record = nullptr;
    const int32_t before = caxernerrors(h.context);
    EXPECT_EQ(deplvprint(h.context, run, &z, top.frame, 0, nullptr), DEXDA_ERR_CONVERSION);
    EXPECT_TRUE(printed(h).empty());
    ASSERT_EQ(caxernerrors(h.context), before + 1) << h.stack();
    const std::string stack = h.stack();
    EXPECT_NE(stack.find(std::to_string(DEXDA_ERR_CONVERSION) + " ZQN-06502: "), std::string::npos) << stack;
    caxerclear(h.context);
    hooked_run = nullptr;
    depxcreset(h.context, run);
    depxcdestroy(h.context, run);
}

} // namespace
