// The program unit dialog loaded from the environment's resource file over real units and
// compiles: the wrapper switch making statements a function that other code calls, the type
// pop-up's masks, prefix and suffix edits with and without the switch, and one dialog per unit
// kept for the next one after OK or Cancel.
#include "deue.h"
#include "editor_host.h"

#include <gtest/gtest.h>

namespace {

// The helpers that take a view number go through V(), so they act on the dialog shown last. Those
// that take a window can reach an earlier dialog.
class UnitDialog : public EditorHost, public testing::Test {
protected:
    // Bare statements have no heading to take a name from. The default name supplies it, and the
    // wrapper puts it into the heading it writes.
    dep_progunit *named(const char *name, const std::string &text)
    {
        deppu_request r{};
        r.mask1 = 0x1 | 0x80000000u;
        r.main_text = const_cast<char *>(text.c_str());
        r.main_length = uint32_t(text.size());
        r.mask2 = 0x20;
        r.default_name = const_cast<char *>(name);
        r.default_name_length = uint32_t(std::strlen(name));
        return deppucreate(c, host.model->session, &r);
    }
    ui_window *show(dep_progunit *u)
    {
        deupu_request r{};
        r.mask = 0x01;
        r.unit = u;
        last = deupuopen(ui, &r);
        pump();
        return last;
    }
    // Sends no change event, unlike edit_field: the tests count on compile and save finding the
    // box's new value themselves.
    void set_check(uint32_t v, bool on)
    {
        ui_checkbox_attrs a{};
        a.mask = 0x2;
        a.value = on ? 1 : 0;
        uicbs(t, V(v), &a);
    }
    // Typed into a field: its text and the text-changed event the field sends.
    void edit_field(uint32_t v, const char *text)
    {
        ui_field_attrs a{};
        a.mask = 0x20;
        a.value = ui_string{const_cast<char *>(text), -1, 0};
        uifis(t, V(v), &a);
        // The event is what marks the field for saving, so setting the text alone is not enough.
        // It follows the text so that its handler finds the new value.
        ui_event e{};
        e.word[0] = 4201;
        e.word[1] = reinterpret_cast<uintptr_t>(V(v));
        uivrce(t, V(v), &e);
        pump();
    }
    std::string field(uint32_t v)
    {
        ui_field_attrs a{};
        a.mask = 0x20;
        uifig(t, V(v), &a);
        // Copied before uifif takes the attributes back. A null text or a length of zero or less
        // gives an empty string.
        std::string s(a.value.text ? a.value.text : "", a.value.text && a.value.length > 0 ? size_t(a.value.length) : 0);
        uifif(t, &a);
        return s;
    }
    void choose_type(int32_t index)
    {
        ui_poplist_attrs a{};
        a.mask = 0x2;
        a.valueindex = index;
        uipls(t, V(10), &a);
    }
    int32_t shown_type()
    {
        ui_poplist_attrs a{};
        a.mask = 0x2;
        uiplg(t, V(10), &a);
        return a.valueindex;
    }
    // The caller must pass the result to deppufreerequest, and only after it has finished with
    // head_text and tail_text.
    deppu_request attributes(dep_progunit *u)
    {
        deppu_request r{};
        r.mask1 = 0x80000000u | 0x100 | 0x400 | 0x10000;
        r.mask2 = 0x100000;
        deppuget(c, u, &r);
        return r;
    }
    int32_t shown_flag(ui_window *w)
    {
        deupu_request g{};
        g.mask = 0x10;
        deupuget(t, w, &g);
        return g.shown;
    }
};

TEST_F(UnitDialog, WrappedStatementsCompileAsACharFunctionThatOtherCodeCalls)
{
    dep_progunit *u = named("GREET", "RETURN 'hi';");
    ui_window *w = show(u);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    set_check(9, true);
    EXPECT_EQ(deupucompile(t, w), 0u) << std::hex << caxercode(c);
    // Prefix, source and suffix join into "FUNCTION GREET RETURN CHAR IS BEGIN RETURN 'hi'; END;",
    // which is what gets compiled.
    EXPECT_EQ(field(5), "FUNCTION GREET RETURN CHAR IS BEGIN ");
    EXPECT_EQ(field(7), " END;");
    press(w, 15);
    EXPECT_EQ(shown_flag(w), 0) << "OK ends the copy, and with it the dialog's binding";
    // Read from u itself: OK has carried the compiled copy's kind over to the original unit.
    deppu_request r = attributes(u);
    EXPECT_EQ(r.kind, uint32_t(DEP_KIND_FUNCTION_BODY));
    deppufreerequest(c, &r);
    dep_progunit *caller = unit("PROCEDURE CALLER IS V VARCHAR2(5); BEGIN V := GREET; END;");
    EXPECT_EQ(deppucompile(c, caller), 0u) << "the wrapped unit is a function returning CHAR";
    caxerclear(c);
}

TEST_F(UnitDialog, TheWrapperGivesEachKindOfSourceItsOwnHeading)
{
    // Bare statements need both BEGIN and END. A block that opens with BEGIN brings its own, so
    // its heading stops at IS and the suffix stays empty. Source that already has a heading gets
    // nothing. The fourth row shows that a leading comment and lower case do not hide a DECLARE.
    const struct {
        const char *source, *prefix, *suffix;
    } cases[] = {
        {"NULL; RETURN 'a';", "FUNCTION W RETURN CHAR IS BEGIN ", " END;"},
        {"BEGIN RETURN 'b'; END;", "FUNCTION W RETURN CHAR IS ", ""},
        // A function's declarations take no DECLARE: such a block is nested in the body.
        {"DECLARE X NUMBER; BEGIN RETURN 'c'; END;", "FUNCTION W RETURN CHAR IS BEGIN ", " END;"},
        {"-- note\n declare x number; begin return 'd'; end;", "FUNCTION W RETURN CHAR IS BEGIN ", " END;"},
        {"PROCEDURE W IS BEGIN NULL; END;", "", ""},
    };
    for (const auto &k : cases) {
        dep_progunit *u = named("W", k.source);
        ui_window *w = show(u);
        ASSERT_NE(w, nullptr);
        set_check(9, true);
        EXPECT_EQ(deupucompile(t, w), 0u) << k.source;
        EXPECT_EQ(field(5), k.prefix) << k.source;
        EXPECT_EQ(field(7), k.suffix) << k.source;
        // Cancel comes first so that the dialog lets go of the unit before it is destroyed. Each
        // row then starts with no earlier W left.
        EXPECT_EQ(deupucancel(t, w), 0u);
        pump();
        deppudestroy(c, u);
        caxerclear(c);
    }
}

TEST_F(UnitDialog, TypeIndexStoresItsMaskAndAnUnlistedMaskShowsNone)
{
    // Rows 1 to 5 each store one kind. Row 0, like no row at all, stores 254, which is
    // 2+4+8+16+32+64+128. The bits 16 and 64 are in that sum but have no row of their own, which
    // the second loop relies on.
    const struct {
        int32_t index;
        uint32_t mask;
    } cases[] = {{1, 128}, {2, 32}, {3, 4}, {4, 8}, {5, 2}, {0, 254}, {-1, 254}};
    dep_progunit *u = unit("PROCEDURE P IS BEGIN NULL; END;");
    ui_window *w = show(u);
    ASSERT_NE(w, nullptr);
    for (const auto &k : cases) {
        choose_type(k.index);
        ASSERT_EQ(deupusave(t, w), 0u) << std::hex << caxercode(c);
        // Read from u without an OK: saving alone is enough to put the mask on the unit.
        deppu_request r = attributes(u);
        EXPECT_EQ(r.allowed_kinds, k.mask) << "index " << k.index;
        deppufreerequest(c, &r);
    }
    deupucancel(t, w);
    pump();
    // 16 and 64 match no row and fall back to row 0, while 128 is row 1. The mask is set before
    // the dialog opens, since opening is what fills the pop-up from the unit.
    for (uint32_t mask : {16u, 64u, 128u}) {
        dep_progunit *v = unit("PROCEDURE Q IS BEGIN NULL; END;");
        deppu_request s{};
        s.mask1 = 0x80000000u;
        s.mask2 = 0x100000;
        s.allowed_kinds = mask;
        deppuset(c, v, &s);
        ASSERT_EQ(show(v), w) << "the unbound dialog is reused";
        EXPECT_EQ(shown_type(), mask == 128u ? 1 : 0) << mask;
        deupucancel(t, w);
        pump();
    }
}

TEST_F(UnitDialog, PrefixEditsAreStoredOnlyWithoutTheWrapper)
{
    dep_progunit *u = named("PRE", "NULL;");
    ui_window *w = show(u);
    ASSERT_NE(w, nullptr);
    // With the switch off, the typed parts and the source make "PROCEDURE PRE IS BEGIN NULL;
    // END;", so the saved unit becomes a procedure body.
    edit_field(5, "PROCEDURE PRE IS BEGIN ");
    edit_field(7, " END;");
    ASSERT_EQ(deupusave(t, w), 0u) << std::hex << caxercode(c);
    deupu_request g{};
    g.mask = 0x01;
    deupuget(t, w, &g);
    // g.unit is the copy the dialog works on. Prefix and suffix are checked there because OK has
    // not been pressed.
    deppu_request r = attributes(g.unit);
    EXPECT_STREQ(r.head_text, "PROCEDURE PRE IS BEGIN ");
    EXPECT_STREQ(r.tail_text, " END;");
    EXPECT_EQ(r.kind, uint32_t(DEP_KIND_PROCEDURE_BODY));
    deppufreerequest(c, &r);
    set_check(9, true);
    // With the switch on, saving builds the heading from the source and the name, so the typed
    // prefix reaches neither the unit nor the field.
    edit_field(5, "ignored");
    ASSERT_EQ(deupusave(t, w), 0u);
    EXPECT_EQ(field(5), "FUNCTION PRE RETURN CHAR IS BEGIN ") << "the field is refilled from the unit";
    deppu_request again = attributes(g.unit);
    EXPECT_STREQ(again.head_text, "FUNCTION PRE RETURN CHAR IS BEGIN ");
    deppufreerequest(c, &again);
    edit_field(1, "RENAMED");
    ASSERT_EQ(deupusave(t, w), 0u);
    deppu_request n{};
    n.mask1 = 0x80000000u;
    n.mask2 = 0x20;
    // Read from u and not from g.unit: a saved name is on the original unit without waiting for
    // OK.
    deppuget(c, u, &n);
    EXPECT_STREQ(n.default_name, "RENAMED") << "the name goes to the chain's first unit";
    deppufreerequest(c, &n);
    deupucancel(t, w);
    pump();
    caxerclear(c);
}

// The navigator opens the dialog on a new empty unit when none is selected: cancelling it takes
// the unit with its copy, and nothing reads the unit afterwards.
TEST_F(UnitDialog, CancelOnANewEmptyUnitDropsTheUnitWithItsCopy)
{
    auto count = [&] {
        depcx_request all{};
        all.mask0 = 0x10;
        // -1 keeps a failed read apart from an empty list.
        return depcxget(host.model->session, &all) == 0 ? calpnitems(c, all.units) : -1;
    };
    const int32_t before = count();
    deppu_request empty{};
    dep_progunit *u = deppucreate(c, host.model->session, &empty);
    ASSERT_NE(u, nullptr);
    ui_window *w = show(u);
    ASSERT_NE(w, nullptr) << std::hex << caxercode(c);
    // Only an increase is asked for, which leaves open whether the dialog's copy is listed beside
    // the unit.
    EXPECT_GT(count(), before);
    // Cancel destroys the unit as well, so u is dangling from here on and only the count and the
    // window may be looked at.
    press(w, 16);
    EXPECT_EQ(shown_flag(w), 0);
    EXPECT_EQ(count(), before) << "the unit went with its copy";
    caxerclear(c);
}

TEST_F(UnitDialog, OneDialogPerUnitAndCancelUnbindsItForTheNext)
{
    dep_progunit *a = unit("PROCEDURE A IS BEGIN NULL; END;");
    dep_progunit *b = unit("PROCEDURE B IS BEGIN NULL; END;");
    ui_window *w = show(a);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(shown_flag(w), 1);
    EXPECT_EQ(show(a), w) << "a second open raises the same dialog";
    EXPECT_EQ(deupufind(ui, a), w);
    ui_window *other = show(b);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, w) << "another unit while the first is bound gets its own dialog";
    // Goes to w explicitly, because last and V() now mean the dialog on B.
    press(w, 16);
    EXPECT_EQ(shown_flag(w), 0);
    EXPECT_EQ(deupufind(ui, a), nullptr);
    // A null unit looks for an unbound dialog. The other one still holds B, so only w can be
    // found, and D is then shown in it.
    EXPECT_EQ(deupufind(ui, nullptr), w);
    dep_progunit *d = unit("PROCEDURE D IS BEGIN NULL; END;");
    EXPECT_EQ(show(d), w) << "the unbound dialog is reused";
    EXPECT_EQ(source(a), "PROCEDURE A IS BEGIN NULL; END;");
    deupucancel(t, w);
    deupucancel(t, other);
    pump();
    caxerclear(c);
}

}  // namespace
