// Layout preparation: sources at another record level fail with 1336, page-number fields bind
// nothing, static marks follow sizing and format triggers, page-condition marks follow the
// margin and the print-on kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ca_context.h"
#include "format.h"
#include "run_model.h"

namespace {

// The destructor also runs when an ASSERT leaves a test early, so the context is released on
// failure too. Declare it before any object that works through the context.
struct Prep {
    run_context *rc = run_context_create(2);
    ~Prep() { run_context_destroy(rc); }
};

// The frame keeps a pointer into the caller's vector and doesn't copy it. The vector must outlive
// the frame and must not grow after this call, or the children pointer dangles.
fmt_lobj frame(std::vector<fmt_lobj *> &children, uint16_t sizing = SIZE_FIXED)
{
    fmt_lobj f{};
    f.kind = LOBJ_FRAME;
    f.name = "M_FRAME";
    // One sizing serves both directions. With the default the frame is fixed both ways, so it
    // gives no reason of its own against a static mark.
    f.horizontal = f.vertical = sizing;
    f.children = children.data();
    f.child_count = static_cast<uint16_t>(children.size());
    return f;
}

TEST(LayoutPrep, SourcesAtAnotherRecordLevelFail)
{
    Prep t;
    rtm_group outer, inner;
    outer.name = "G_DEPT";
    inner.name = "G_EMP";
    inner.parent = &outer;
    rtm_column salary;
    salary.name = "SAL";
    salary.group = &inner;
    fmt_lobj field{}, page{};
    field.kind = page.kind = LOBJ_FIELD;
    field.name = "F_SAL";
    field.source_kind = SRC_COLUMN;
    // SAL belongs to G_EMP while the field is placed in G_DEPT, its parent. One G_DEPT record can
    // have many G_EMP rows, so there is no single salary to show at that level.
    field.source = &salary;
    field.group = &outer;
    page.name = "F_PAGE";
    page.source_kind = SRC_PAGE_NUMBER;
    // The page-number field comes first and has neither a source nor a group. The walk has to get
    // past it without an error before it reaches F_SAL.
    std::vector<fmt_lobj *> children = {&page, &field};
    fmt_lobj root = frame(children);
    fmt_name_table names{children.data(), 2};
    EXPECT_EQ(laybind_object_tree(t.rc, &root, &names), 1336u);
    // The code is both returned and left on the context's error stack, and the two must agree.
    EXPECT_EQ(caxercode(t.rc->ca), 1336u);
    // The stack keeps its error until it is cleared, so the second bind starts from an empty one.
    caxerclear(t.rc->ca);
    // With the field moved into the column's own group, the same tree binds with 0. This also
    // shows that the page field beside it raises nothing.
    field.group = &inner;
    EXPECT_EQ(laybind_object_tree(t.rc, &root, &names), 0u);
}

// A format trigger may read columns its object's record level supplies (the report's, the
// object's group's and its enclosing groups'); a page-level or cross-product summary fails with
// 1275 and a column of a group below with 1314, each naming the object and the column.
TEST(LayoutPrep, FormatTriggerColumnsAreBoundForTheObjectsGroup)
{
    rtm_group outer, inner;
    outer.name = "G_DEPT";
    inner.name = "G_EMP";
    inner.parent = &outer;
    // A null message means that just the code is checked. F_DNAME sits in G_DEPT, so DNAME is at
    // its level and ENAME, one group below, gives 1314. CROSS_SUM belongs to G_DEPT as well and
    // still gives 1275, because its kind rules it out whatever its level.
    struct Case {
        const char *column;
        uint8_t owner, kind;
        rtm_group *group;
        uint32_t code;
        const char *message;
    } cases[] = {
        {"TITLE", RTM_OWNER_REPORT, RTM_COL_DATABASE, nullptr, 0, nullptr},
        {"DNAME", RTM_OWNER_GROUP, RTM_COL_DATABASE, &outer, 0, nullptr},
        {"ENAME", RTM_OWNER_GROUP, RTM_COL_DATABASE, &inner, 1314,
         "The format trigger or action of F_DNAME reads ENAME, which no group at its record level supplies."},
        {"PAGE_SUM", RTM_OWNER_PAGE, RTM_COL_PAGE, nullptr, 1275,
         "The format trigger of F_DNAME reads PAGE_SUM, a page-level or cross-product summary."},
        {"CROSS_SUM", RTM_OWNER_GROUP, RTM_COL_CROSS_SUMMARY, &outer, 1275, nullptr},
    };
    // The message hook is a lambda without captures, so it can't reach a local vector. A static
    // one is visible to it, but it survives from case to case and has to be emptied at the start
    // of each.
    static std::vector<std::string> shown;
    for (const Case &c : cases) {
        Prep t;
        shown.clear();
        t.rc->message_hook = [](run_context *, const char *m) { shown.emplace_back(m); };
        t.rc->hook_active = 1;
        rtm_column read;
        read.name = c.column;
        read.owner_class = c.owner;
        read.kind = c.kind;
        read.group = c.group;
        rtm_column *reads[] = {&read};
        fmt_lobj field{};
        field.kind = LOBJ_FIELD;
        field.name = "F_DNAME";
        field.group = &outer;
        field.has_format_trigger = 1;
        field.trigger_columns = reads;
        field.trigger_column_count = 1;
        std::vector<fmt_lobj *> children = {&field};
        fmt_lobj root = frame(children);
        fmt_name_table names{children.data(), 1};
        EXPECT_EQ(laybind_object_tree(t.rc, &root, &names), c.code) << c.column;
        if (!c.code)
            continue;
        EXPECT_EQ(caxercode(t.rc->ca), c.code) << c.column;
        if (c.message) {
            // Binding leaves the error on the stack, and this call turns it into text and sends it
            // to the hook. The hook is therefore set before the bind, and one error must give
            // exactly one message.
            fmt_report_error_stack(t.rc, 0);
            ASSERT_EQ(shown.size(), 1u) << c.column;
            // The text is searched for as a part of the message, so anything written around it
            // doesn't fail the test.
            EXPECT_NE(shown[0].find(c.message), std::string::npos) << shown[0];
        }
    }
}

// A button's action unit reads columns as a format trigger does (1314, 1275), its source column
// must be supplied at its record level (1346); a graphics display's parameter columns are bound
// for its own group and each group's mapped columns for that group (1268).
TEST(LayoutPrep, ButtonAndDisplayColumnsAreBoundForTheirGroups)
{
    rtm_group outer, inner;
    outer.name = "G_DEPT";
    inner.name = "G_EMP";
    inner.parent = &outer;
    rtm_column dname, ename, page_sum;
    dname.name = "DNAME";
    dname.group = &outer;
    ename.name = "ENAME";
    ename.group = &inner;
    page_sum.name = "PAGE_SUM";
    page_sum.owner_class = RTM_OWNER_PAGE;
    page_sum.kind = RTM_COL_PAGE;
    // PAGE_SUM is left out because it has already been given the page as its owner.
    for (rtm_column *c : {&dname, &ename})
        c->owner_class = RTM_OWNER_GROUP;
    // The object always sits in G_DEPT, so DNAME is at its level and ENAME is below it. The last
    // two rows use the same column and differ in the pass: ENAME is accepted for a pass over G_EMP
    // and refused with 1268 for a pass over G_DEPT.
    struct Case {
        const char *what;
        uint16_t kind, action, source_kind;
        rtm_column *column;     // the unit's column, the source, or the parameter
        rtm_group *pass_group;  // a display's pass of `column` (null: a parameter)
        uint32_t code;
        const char *message;
    } cases[] = {
        {"unit reads its own level", LOBJ_BUTTON, BUTTON_ACTION_UNIT, 0, &dname, nullptr, 0, nullptr},
        {"unit reads below", LOBJ_BUTTON, BUTTON_ACTION_UNIT, 0, &ename, nullptr, 1314,
         "The format trigger or action of B_OBJECT reads ENAME, which no group at its record level supplies."},
        {"unit reads a page summary", LOBJ_BUTTON, BUTTON_ACTION_UNIT, 0, &page_sum, nullptr, 1275, nullptr},
        {"source at its level", LOBJ_BUTTON, 2, BUTTON_SOURCE_COLUMN, &dname, nullptr, 0, nullptr},
        {"source below", LOBJ_BUTTON, 2, BUTTON_SOURCE_COLUMN, &ename, nullptr, 1346,
         "Button B_OBJECT plays column ENAME, which no group at its record level supplies."},
        {"file name, no column", LOBJ_BUTTON, 2, 0, &ename, nullptr, 0, nullptr},
        {"parameter at its level", LOBJ_DISPLAY, 0, 0, &dname, nullptr, 0, nullptr},
        {"parameter below", LOBJ_DISPLAY, 0, 0, &ename, nullptr, 1268,
         "Column ENAME of graphics document B_OBJECT belongs to a group that none of its frames shows."},
        {"rows of the group below", LOBJ_DISPLAY, 0, 0, &ename, &inner, 0, nullptr},
        {"rows of its own group", LOBJ_DISPLAY, 0, 0, &ename, &outer, 1268, nullptr},
    };
    static std::vector<std::string> shown;
    for (const Case &c : cases) {
        Prep t;
        shown.clear();
        t.rc->message_hook = [](run_context *, const char *m) { shown.emplace_back(m); };
        t.rc->hook_active = 1;
        rtm_column *columns[] = {c.column};
        // The pass points at the columns array and the object points at the pass, so both are
        // declared in the loop body and live until the bind and its checks are done.
        const fmt_display_pass pass{c.pass_group, columns, 1};
        fmt_lobj object{};
        object.kind = c.kind;
        object.name = "B_OBJECT";
        object.group = &outer;
        object.action = c.action;
        object.source_kind = c.source_kind;
        // A display gets its column through a pass when the case names a group, and as a parameter
        // otherwise. Filling just one of the two lists shows which rule gave the code.
        if (c.kind == LOBJ_DISPLAY && c.pass_group) {
            object.display_passes = &pass;
            object.display_pass_count = 1;
        } else if (c.kind == LOBJ_DISPLAY) {
            object.display_columns = columns;
            object.display_column_count = 1;
        } else {
            // A button gets the column both as its unit's column and as its source; action and
            // source_kind decide which is looked at. In the "file name, no column" row neither
            // applies, so ENAME is accepted although it is below the button's level.
            object.action_columns = columns;
            object.action_column_count = 1;
            object.source = c.column;
        }
        std::vector<fmt_lobj *> children = {&object};
        fmt_lobj root = frame(children);
        fmt_name_table names{children.data(), 1};
        EXPECT_EQ(laybind_object_tree(t.rc, &root, &names), c.code) << c.what;
        if (!c.code)
            continue;
        EXPECT_EQ(caxercode(t.rc->ca), c.code) << c.what;
        if (c.message) {
            fmt_report_error_stack(t.rc, 0);
            ASSERT_EQ(shown.size(), 1u) << c.what;
            EXPECT_NE(shown[0].find(c.message), std::string::npos) << shown[0];
        }
    }
}

TEST(LayoutPrep, StaticMarks)
{
    Prep t;
    fmt_lobj a{}, b{};
    a.kind = b.kind = LOBJ_FIELD;
    a.horizontal = a.vertical = b.horizontal = b.vertical = SIZE_FIXED;
    // Expanding in one direction is enough to lose the mark. The fixed frame beside it and the
    // field inside that frame keep theirs.
    b.vertical = SIZE_EXPAND;
    std::vector<fmt_lobj *> inner_children = {&a};
    fmt_lobj inner = frame(inner_children);
    std::vector<fmt_lobj *> outer_children = {&inner, &b};
    fmt_lobj outer = frame(outer_children);
    int32_t result = 0;
    ASSERT_EQ(laybind_mark_static(t.rc, &outer, 1, &result), 0u);
    EXPECT_EQ(inner.is_static, 1);
    EXPECT_EQ(a.is_static, 1);
    EXPECT_EQ(b.is_static, 0);
    // The trigger is put on the frame alone, yet field a, which is unchanged, must lose its mark
    // with it. Both were marked 1 by the first run, so the second must also take old marks back.
    inner.has_format_trigger = 1;
    ASSERT_EQ(laybind_mark_static(t.rc, &outer, 1, &result), 0u);
    EXPECT_EQ(inner.is_static, 0);
    EXPECT_EQ(a.is_static, 0);
}

TEST(LayoutPrep, PageConditionMarks)
{
    Prep t;
    fmt_lobj a{}, b{}, c{}, d{};
    a.kind = b.kind = c.kind = d.kind = LOBJ_FIELD;
    // Within a body whose own mark is 0, print_on 2 gives mark 1, 5 gives 2 and 3 gives 0.
    a.print_on = 2;
    b.print_on = 5;
    c.print_on = 3;
    d.print_on = 5;
    std::vector<fmt_lobj *> body_children = {&a, &b, &c};
    fmt_lobj body = frame(body_children);
    ASSERT_EQ(laybind_mark_print_condition(t.rc, &body), 0u);
    EXPECT_EQ(a.page_mark, 1);
    EXPECT_EQ(b.page_mark, 2);
    EXPECT_EQ(c.page_mark, 0);
    std::vector<fmt_lobj *> margin_children = {&d};
    fmt_lobj margin = frame(margin_children);
    // The frame is marked before the call, and its child follows that mark: d has the same
    // print_on 5 as b, but gets 1 where b got 2.
    margin.page_mark = 1;
    ASSERT_EQ(laybind_mark_print_condition(t.rc, &margin), 0u);
    EXPECT_EQ(d.page_mark, 1);
}

} // namespace
