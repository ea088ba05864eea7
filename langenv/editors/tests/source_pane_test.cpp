// The source pane over real program units and compiles: typed text reaches the compile
// through the edit copy, apply writes the committed unit, revert reloads, the caret reads and
// moves by line and column in characters; and the unit list pane shows a unit created later.
#include "deue.h"
#include "editor_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Adds one to the int whose address arrives in `client`, for each notification with bit 1 set. The
// address travels as an integer, so the counter has to stay alive as long as the observer is
// registered; the fixture passes a member of its own.
uint32_t count_first_changes(ca_context *, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    if (events & 1)
        ++*reinterpret_cast<int *>(client);
    return 0;
}

class SourcePane : public testing::Test {
protected:
    // Order matters here: members are built top down, so `utf8` exists before `host` and outlives
    // it, and `t`, `c` and `ui` are read out of `host` and must stay below it.
    Utf8Language utf8;
    UiHost host;
    ut_context *t = host.toolkit;
    ca_context *c = host.c;
    deu_context *ui = host.ui;
    ui_window *window = nullptr;
    ui_view *pane = nullptr;
    int first_changes = 0;

    void SetUp() override
    {
        ASSERT_NE(ui, nullptr);
        window = host.window(400, 300);
        ui_view_attrs va{};
        va.mask = 0x4 | 0x10;
        va.width = 400;
        va.height = 300;
        ui_tedit_attrs te{};
        pane = deupfcreate(ui, uiwngc(t, window), &va, &te, nullptr);
        ASSERT_NE(pane, nullptr) << caxercode(c);
        // The pane hands out its observer list through the same request type that sets it; the
        // mask tells which field is wanted. The subscription has to be in place before a test
        // types anything, or the first change goes uncounted.
        deupf_request r{};
        r.mask = 0x100;
        ASSERT_EQ(deupfget(t, pane, &r), 0u);
        // Filled by position, so the values must follow the order of the struct's fields. The
        // event value 1 is the bit that count_first_changes tests.
        caob_attributes a{CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT, 1,
                          count_first_changes, 1, reinterpret_cast<uintptr_t>(&first_changes)};
        ASSERT_EQ(caobappend(c, r.observers, &a), 0u);
    }
    // The pane goes before the window that holds it.
    void TearDown() override
    {
        deupfdestroy(t, pane);
        uiwnd(t, window);
    }
    // Runs what is queued. Tests that look at the result of a posted change must call this first:
    // the unit list, for one, still shows 0 items until it runs.
    void pump()
    {
        int quit = 0;
        uiwsrnb(t, &quit);
    }
    // Only the main text is given, by pointer and byte length; the request borrows the buffer of
    // `source`, so the string must live through the call.
    dep_progunit *unit(const std::string &source)
    {
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(source.c_str());
        r.main_length = uint32_t(source.size());
        return deppucreate(c, host.model->session, &r);
    }
    // Reads the main text of any unit, committed or edit copy. The text is copied into the string
    // before the request is freed, and a null text reads as empty.
    static std::string source(ca_context *c, dep_progunit *u)
    {
        deppu_request r{};
        r.mask1 = 0x1;
        deppuget(c, u, &r);
        std::string s = r.main_text ? r.main_text : "";
        deppufreerequest(c, &r);
        return s;
    }
    std::string text()
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(t, pane, &a);
        // The length comes from the view and not from a terminator, and the copy is made before
        // uitef releases the value.
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(t, &a);
        return s;
    }
    // Types as a user would: the text replaced at the end, and the change signalled.
    void type(const std::string &more)
    {
        const std::string now = text();
        // The view counts characters, not bytes, so UTF-8 continuation bytes (10xxxxxx) are left
        // out: the three bytes E2 82 AC add 1, not 3.
        int32_t chars = 0;
        for (char ch : now)
            chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
        ui_string s{const_cast<char *>(more.c_str()), -1, 0};
        // Equal start and end offsets replace nothing, so this inserts at the end.
        ASSERT_EQ(uitere(t, pane, chars, chars, &s), 0);
        ASSERT_EQ(uiteno(t, pane), 0);
        pump();
    }
    // Gives the pane a unit to edit. It succeeds only while the pane has no copy, so a test calls
    // it once or cancels in between. A failed ASSERT leaves just this helper; the test itself goes
    // on.
    void edit(dep_progunit *u)
    {
        deupf_request r{};
        r.mask = 0x1;
        r.unit = u;
        ASSERT_EQ(deupfset(t, pane, &r), 0u) << std::hex << caxercode(c);
    }
};

TEST_F(SourcePane, TypedTextReachesCompileApplyWritesTheUnitRevertReloads)
{
    dep_progunit *u = unit("PROCEDURE P IS BEGIN NULL; END;");
    edit(u);
    EXPECT_EQ(text(), "PROCEDURE P IS BEGIN NULL; END;");
    type("\n");
    type("-- x");
    EXPECT_EQ(first_changes, 1) << "only the first change since the last store is reported";
    EXPECT_EQ(deupfcompile(t, pane), 0u) << std::hex << caxercode(c);
    // The unit read back is the pane's edit copy, a different handle from `u`; the compile stored
    // the typed text there, while `modified` stays 1 because nothing was applied yet.
    deupf_request g{};
    g.mask = 0x2 | 0x80;
    ASSERT_EQ(deupfget(t, pane, &g), 0u);
    EXPECT_EQ(source(c, g.unit), "PROCEDURE P IS BEGIN NULL; END;\n-- x") << "the compile read the typed text";
    EXPECT_EQ(g.modified, 1);
    EXPECT_EQ(source(c, u), "PROCEDURE P IS BEGIN NULL; END;") << "the committed unit is untouched";
    type("!");
    EXPECT_EQ(first_changes, 2) << "after a store the next keystroke reports again";
    EXPECT_EQ(deupfapply(t, pane), 0u);
    EXPECT_EQ(source(c, u), "PROCEDURE P IS BEGIN NULL; END;\n-- x!");
    // Typed after the apply, so the revert has to drop it and come back to the applied text with
    // "-- x!", not to the text the unit was created with.
    type("zzz");
    ASSERT_EQ(deupfrvert(t, pane), 0u);
    EXPECT_EQ(text(), "PROCEDURE P IS BEGIN NULL; END;\n-- x!");
    ASSERT_EQ(deupfcancel(t, pane), 0u);
    // After the cancel the pane holds no copy, and the request reports that as a null unit.
    g.mask = 0x2;
    ASSERT_EQ(deupfget(t, pane, &g), 0u);
    EXPECT_EQ(g.unit, nullptr);
    deupf_request again{};
    again.mask = 0x1;
    again.unit = u;
    EXPECT_EQ(deupfset(t, pane, &again), 0u) << "a pane without a copy takes a unit again";
    EXPECT_EQ(deupfset(t, pane, &again), DEUPF_ERR_HAS_COPY);
    // The refused second set is expected; its error is cleared so that it doesn't stay in the
    // context.
    caxerclear(c);
}

TEST_F(SourcePane, CaretByLineAndColumnCountsCharacters)
{
    // The first line is 10 characters but 14 bytes, so a byte count would show up in the offsets.
    // The literal is split before "e" because a hex escape would otherwise take that letter as
    // another digit.
    edit(unit("-- Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\nPROCEDURE P IS BEGIN NULL; END;"));
    struct Case {
        int32_t line, column, offset, read_line, read_column;
    } cases[] = {{0, 0, 0, 1, 1}, {1, 1, 0, 1, 1}, {1, 6, 5, 1, 6}, {1, 10, 9, 1, 10},
                 {2, 1, 11, 2, 1}, {2, 3, 13, 2, 3}, {9, 1, 42, 2, 32}};
    for (const Case &k : cases) {
        deupf_request r{};
        r.mask = 0x40;
        r.line = k.line;
        r.column = k.column;
        ASSERT_EQ(deupfset(t, pane, &r), 0u);
        ui_tedit_attrs a{};
        a.mask = 0x4;
        uiteg(t, pane, &a);
        EXPECT_EQ(a.cursorpos, k.offset) << k.line << ":" << k.column;
        deupf_request g{};
        g.mask = 0x40;
        ASSERT_EQ(deupfget(t, pane, &g), 0u);
        EXPECT_EQ(g.line, k.read_line) << k.line << ":" << k.column;
        EXPECT_EQ(g.column, k.read_column) << k.line << ":" << k.column;
    }
}

TEST_F(SourcePane, ASecondCopyMakesTheFirstPaneReadOnlyUntilItGoes)
{
    dep_progunit *u = unit("PROCEDURE P IS BEGIN NULL; END;");
    edit(u);
    deupf_request g{};
    g.mask = 0x2;
    ASSERT_EQ(deupfget(t, pane, &g), 0u);
    // The second copy is opened from the pane's own copy, not from the committed unit, and the
    // pane turns read-only without the queue being run.
    dep_progunit *newer = deppuopen(c, g.unit);
    ASSERT_NE(newer, nullptr);
    ui_tedit_attrs a{};
    a.mask = 0x8;
    uiteg(t, pane, &a);
    EXPECT_EQ(a.editable, 0);
    ASSERT_EQ(deppucancel(c, newer), 0u);
    uiteg(t, pane, &a);
    EXPECT_EQ(a.editable, 1);
}

// Has the source pane's fixture under its own suite name; the list is put into the same window,
// beside the pane.
class UnitListPane : public SourcePane {};

TEST_F(UnitListPane, AUnitCreatedLaterIsShownAtTheNextRebuildAndSoIsTheOneAfter)
{
    ui_view_attrs va{};
    va.mask = 0x4 | 0x10;
    va.width = 200;
    va.height = 200;
    ui_tlist_attrs la{};
    ui_view *list = deuplcreate(ui, uiwngc(t, window), &va, &la, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(deuplupdate(t, list, nullptr), 0u);
    EXPECT_EQ(uitlgc(t, list), 0);
    // B is created before A, so finding A at index 0 later shows sorting and not the order of
    // creation.
    unit("PROCEDURE B IS BEGIN NULL; END;");
    deupl_request r{};
    r.mask = 0x1;
    ASSERT_EQ(deuplget(t, list, &r), 0u);
    EXPECT_EQ(calpnitems(c, r.units), 1) << "in the pane's list at once";
    EXPECT_EQ(uitlgc(t, list), 0) << "shown at the rebuild";
    pump();
    EXPECT_EQ(uitlgc(t, list), 1) << "the posted rebuild reaches the pane";
    // A pending mark left set by the first rebuild would keep this unit from being posted, and the
    // count would stay at 1.
    unit("PROCEDURE A IS BEGIN NULL; END;");
    pump();
    ASSERT_EQ(uitlgc(t, list), 2) << "the rebuild cleared its pending mark";
    ui_string first{}, second{};
    uitlgi(t, list, 0, &first);
    uitlgi(t, list, 1, &second);
    const std::string a(first.text, size_t(first.length)), b(second.text, size_t(second.length));
    EXPECT_NE(a.find('A'), std::string::npos) << "sorted by name: " << a << " / " << b;
    EXPECT_NE(b.find('B'), std::string::npos) << a << " / " << b;
    // Destroyed here because TearDown knows only the source pane, and it must happen before the
    // window closes.
    deupldestroy(t, list);
}

}  // namespace
