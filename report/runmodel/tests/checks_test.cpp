// The checks before a run: page geometry and the page-size option, the layout walk with its
// messages, and the data model check with the group hierarchy and its ordering.
#include <gtest/gtest.h>

#include <functional>

#include "runmodel_fixture.h"
#include "k25_messages.h"

namespace {

// Internal layout units to the inch.
constexpr int32_t kInch = 8192;

int32_t geometry(ModelRun &run, DefBuilder &d, int32_t bitmap = 1, int32_t ow = 0, int32_t oh = 0,
                 rtm_page_size *out = nullptr)
{
    rtm_page_size s;
    return rtm_check_page_geometry(run.rc, d.def, bitmap, ow, oh, out ? out : &s);
}

// The cases sit on both sides of each limit: a page and body of one unit pass, as does a body
// exactly as wide as the page, while one unit more or a count of 0 fails. A passing case must also
// leave no message, hence the empty text.
TEST(PageGeometry, PageBodyAndPanelCountsBelowOneAndBodiesLargerThanThePage)
{
    struct Case {
        const char *what;
        std::function<void(rtm_layout_view &)> change;
        int32_t expected;
        const char *text;
    } cases[] = {
        {"one by one", [](rtm_layout_view &l) { l.page_wid = l.page_hgt = l.body_wid = l.body_hgt = 1; }, 0, ""},
        {"body as wide as the page", [](rtm_layout_view &l) { l.body_wid = l.page_wid; }, 0, ""},
        {"body one unit wider", [](rtm_layout_view &l) { l.body_wid = l.page_wid + 1; },
         K25_BODY_OF_REPORT_DOES_NOT_FIT, "KVX-1226: The body of the report does not fit on its page."},
        {"page height 0", [](rtm_layout_view &l) { l.page_hgt = 0; }, K25_REPORTS_PAGE_SIZE_IS_NOT_VALID,
         "KVX-1223: The report's page size is not valid."},
        {"body width 0", [](rtm_layout_view &l) { l.body_wid = 0; }, K25_BODY_OF_REPORTS_PAGE_MUST_BE,
         "KVX-1222: The body of the report's page must be at least one unit wide and tall."},
        {"no panel down", [](rtm_layout_view &l) { l.y_panels = 0; }, K25_REPORT_NEEDS_AT_LEAST_ONE_PANEL,
         "KVX-1225: The report needs at least one panel across and down."},
    };
    // Each case gets its own run and definition, so that neither a message nor a changed size
    // carries over to the next.
    for (const Case &c : cases) {
        ModelRun run;
        DefBuilder d;
        c.change(d.def.layout);
        EXPECT_EQ(geometry(run, d), c.expected) << c.what;
        EXPECT_EQ(run.shown(), c.text) << c.what;
    }
}

TEST(PageGeometry, PageSizeOptionInCharacterModeTruncatesAndScalesByTheCellGrid)
{
    ModelRun run;
    DefBuilder d;
    // 9999 ten-thousandths of a cell truncate to no cell at all.
    EXPECT_EQ(geometry(run, d, 0, 9999, 9999), 1223);
    // The cell grid gives the option its scale: 40 of 80 cells across is half the page width, and
    // 33 of 66 lines is half the height.
    d.def.layout.char_wid = 80;
    d.def.layout.char_hgt = 66;
    rtm_page_size s;
    EXPECT_EQ(geometry(run, d, 0, 40 * 10000, 33 * 10000, &s), 0);
    EXPECT_EQ(s.page_wid, d.def.layout.page_wid / 2);
    EXPECT_EQ(s.page_hgt, d.def.layout.page_hgt / 2);
    // The body loses the same absolute amount as the page, not the same share, so the margins keep
    // their size: a page cut from 8 to 4 inches takes a body of 7 inches to 3. At 8 cells the page
    // is 0.8 inches wide, 7.2 less than before, which would leave the body a negative width; that
    // is why the next call expects 1222.
    EXPECT_EQ(s.body_wid, d.def.layout.body_wid - d.def.layout.page_wid / 2);
    // The body shrinks with the page; a page the body no longer fits on is refused.
    EXPECT_EQ(geometry(run, d, 0, 8 * 10000, 6 * 10000, &s), 1222);
}

// 5120001 is one ten-thousandth of an inch over 512. That excess is about 0.8 of an internal unit,
// so a conversion that truncates before the comparison would lose it. With two panels across the
// limit applies to the sum: twice 256.0001 inches is again too wide.
TEST(PageGeometry, PageSizeOptionInBitmapModeIsBoundedBy512Inches)
{
    ModelRun run;
    DefBuilder d;
    rtm_page_size s;
    EXPECT_EQ(geometry(run, d, 1, 85000, 110000, &s), 0);
    EXPECT_EQ(s.page_wid, defunit_to_internal(DEFUNIT_INCH, 85000, 4));
    EXPECT_EQ(geometry(run, d, 1, 5120001, 110000, &s), 1223);
    d.def.layout.x_panels = 2;
    EXPECT_EQ(geometry(run, d, 1, 2560001, 110000, &s), 1223);
}

// The 512-inch bound applies to the printed width (panels across) and height (panels down).
TEST(PageGeometry, PrintedHeightCountsThePanelsDown)
{
    ModelRun run;
    run.rc->mode_value = 1;
    DefBuilder d;
    rtm_layout_view &l = d.def.layout;
    l.page_wid = 100 * 8192;
    l.page_hgt = 200 * 8192;
    // The page is taller than wide so that mixed-up panel counts show. Three panels across print
    // 300 inches wide and 200 tall, which fits; three panels down print 600 inches tall, which
    // does not. Multiplying the height by the panels across would refuse the first layout.
    l.x_panels = 3;
    l.y_panels = 1;
    EXPECT_EQ(geometry(run, d), 0);
    l.x_panels = 1;
    l.y_panels = 3;
    EXPECT_EQ(geometry(run, d), 1223);
    // The same with the page-size option in bitmap mode: 200 inches down fit once, not three times.
    l.page_hgt = 11 * 8192;
    l.x_panels = 3;
    l.y_panels = 1;
    EXPECT_EQ(geometry(run, d, 1, 85000, 2000000), 0);
    l.x_panels = 1;
    l.y_panels = 3;
    EXPECT_EQ(geometry(run, d, 1, 85000, 2000000), 1223);
}

// Hands the layout check the definition's own page and body sizes, as they stand when no page-size
// option changes them.
int32_t layout_check(ModelRun &run, DefBuilder &d)
{
    const rtm_layout_view &l = d.def.layout;
    return laycheck_validate_layout(run.rc, d.def, l.page_wid, l.page_hgt, l.body_wid, l.body_hgt);
}

// Each case is built to hold one fault, with the rest of its objects valid, because the check
// returns a single code and a second fault could hide the one meant. When adding a case, give the
// object whatever the other checks ask for.
TEST(LayoutCheck, EachFaultGivesItsMessageNamingTheObject)
{
    struct Case {
        const char *what;
        std::function<void(DefBuilder &)> build;
        int32_t expected;
        const char *text;
    } cases[] = {
        {"line of width 0",
         [](DefBuilder &d) { d.layout(DEFK_BOILERPLATE, "B_LINE", 0, 0, 0, kInch).num["TYPE"] = 2; }, 0, ""},
        {"text of width 0",
         [](DefBuilder &d) {
             rtm_defobj &b = d.layout(DEFK_BOILERPLATE, "B_TEXT", 0, 0, 0, kInch);
             // The segment is needed so that the zero width is what fails; without it the
             // boilerplate would also have no text, which is the next case.
             b.parts.push_back(d.obj(DEFK_TEXT_SEGMENT, "").item_id);
         },
         K25_OBJECT_MUST_BE_WIDER_AND_TALLER, "KVX-1219: Object B_TEXT must be wider and taller than zero."},
        {"text without segments", [](DefBuilder &d) { d.layout(DEFK_BOILERPLATE, "B_EMPTY", 0, 0, kInch, kInch); },
         K25_BOILERPLATE_HAS_NO_TEXT, "KVX-1300: Boilerplate B_EMPTY has no text."},
        {"field of a deleted column",
         [](DefBuilder &d) {
             rtm_defobj &c = d.obj(DEFK_COLUMN, "SAL");
             // A column with state 0x04 is still in the definition, and the field still holds its
             // id, but the check treats it as deleted. Finding the id is therefore not enough to
             // accept a source.
             c.state = 0x04;
             d.layout(DEFK_FIELD, "F_SAL", 0, 0, kInch, kInch).num["SOURCE_ID"] = c.item_id;
         },
         K25_FIELD_HAS_NO_SOURCE_COLUMN_OR,
         "KVX-1203: Field F_SAL has no source column, or its source column was deleted."},
        {"anchor to itself",
         [](DefBuilder &d) {
             rtm_defobj &f = d.layout(DEFK_FRAME, "M_1", 0, 0, kInch, kInch);
             // Assigning the whole map replaces the position and size that layout() was given, so
             // the anchor carries just its two ends. Both ends have valid edges, which leaves the
             // shared object as the fault.
             d.layout(DEFK_ANCHOR, "", 0, 0, 0, 0).num = {{"HEAD_ID", f.item_id}, {"HEAD_EDGE", 4}, {"TAIL_ID", f.item_id},
                                                         {"TAIL_EDGE", 3}};
         },
         K25_ANCHOR_CANNOT_JOIN_OBJECT_TO_ITSELF, "KVX-0744: An anchor cannot join an object to itself."},
        {"anchor at edge 0",
         [](DefBuilder &d) {
             rtm_defobj &f = d.layout(DEFK_FRAME, "M_1", 0, 0, kInch, kInch);
             rtm_defobj &g = d.layout(DEFK_FRAME, "M_2", 0, 2 * kInch, kInch, kInch);
             // Two different frames are joined, so the self-join check does not apply, and edge 0
             // at the head is the one invalid value.
             d.layout(DEFK_ANCHOR, "", 0, 0, 0, 0).num = {{"HEAD_ID", f.item_id}, {"HEAD_EDGE", 0}, {"TAIL_ID", g.item_id},
                                                         {"TAIL_EDGE", 3}};
         },
         K25_ANCHOR_MUST_JOIN_TWO_OBJECTS_OF,
         "KVX-1240: An anchor must join two objects of the layout at a valid edge and position."},
        {"repeating frame of a cross-product group",
         [](DefBuilder &d) {
             rtm_defobj &x = d.cross_group("G_CROSS");
             rtm_defobj &r = d.layout(DEFK_FRAME, "R_CROSS", 0, 0, kInch, kInch);
             // The direction is what makes this a repeating frame; its group is then looked up and
             // refused for its kind.
             r.num["DIRECTION"] = 1;
             r.num["GROUP_ID"] = x.item_id;
         },
         K25_REPEATING_FRAME_NEEDS_GROUP_THAT_IS,
         "KVX-1204: Repeating frame R_CROSS needs a group that is not a cross-product group."},
        {"wrap value 5",
         [](DefBuilder &d) {
             rtm_defobj &f = d.layout(DEFK_FIELD, "F_PAGE", 0, 0, kInch, kInch);
             // Source 3 is accepted without a column object, as the header page test also relies
             // on, so the wrap value is the fault that remains.
             f.num["SOURCE_ID"] = 3;
             f.num["TEXT_WRAP"] = 5;
         },
         K25_FIELD_OR_TEXT_HAS_LINE_WRAPPING,
         "KVX-1231: Field or text F_PAGE has a line-wrapping value that is not valid."},
    };
    for (const Case &c : cases) {
        ModelRun run;
        DefBuilder d;
        c.build(d);
        EXPECT_EQ(layout_check(run, d), c.expected) << c.what;
        EXPECT_EQ(run.shown(), c.text) << c.what;
    }
}

// The check also writes the page counts back into the layout. The title starts one page height
// down and is one page high, so its bottom edge lies at two page heights; an edge exactly on the
// boundary counts the page after it, giving 2 + 1 = 3. The trailer field ends 1 inch down its
// first page, so the count there is 1.
TEST(LayoutCheck, HeaderPagesCountFromTheLowestObjectPlacedOnThem)
{
    ModelRun run;
    DefBuilder d;
    const int32_t page = d.def.layout.page_hgt;
    rtm_defobj &f = d.layout(DEFK_FIELD, "F_TITLE", 0, page, kInch, page);
    f.num["SOURCE_ID"] = 3;
    f.num["FORMATFLAG"] = DEF_PLACE_HEADER;
    rtm_defobj &t = d.layout(DEFK_FIELD, "F_END", 0, 0, kInch, kInch);
    t.num["SOURCE_ID"] = 3;
    t.num["FORMATFLAG"] = DEF_PLACE_TRAILER;
    EXPECT_EQ(layout_check(run, d), 0);
    EXPECT_EQ(d.def.layout.headers, 3);
    EXPECT_EQ(d.def.layout.trailers, 1);
}

TEST(LayoutCheck, PanelOriginsMustLeaveTheBodyOnThePage)
{
    ModelRun run;
    DefBuilder d;
    const rtm_layout_view &l = d.def.layout;
    // The largest valid origin is the page width less the body width, 1 inch for a body of 7 on a
    // page of 8. There the body's right edge meets the page's, and one unit more pushes it off.
    d.def.layout.panel_origins = {{0, 0}, {l.page_wid - l.body_wid, 0}};
    EXPECT_EQ(layout_check(run, d), 0);
    d.def.layout.panel_origins[1].first += 1;
    EXPECT_EQ(layout_check(run, d), 1226);
}

// A matrix over a down frame and an across frame of one cross product.
struct Matrix {
    DefBuilder d;
    rtm_defobj *down, *across, *matrix;
    Matrix()
    {
        rtm_defobj &q = d.query("Q", "select a, b from t", {"a", "b"});
        rtm_defobj &x = d.cross_group("G_X");
        rtm_defobj &ga = d.group(q, "G_A");
        rtm_defobj &gb = d.group(q, "G_B");
        // Both frames' groups name the same cross product, which ties the two frames together for
        // the matrix.
        ga.num["PRODUCT_ID"] = gb.num["PRODUCT_ID"] = x.item_id;
        down = &d.layout(DEFK_FRAME, "R_DOWN", 0, kInch, kInch, 4 * kInch);
        down->num["DIRECTION"] = 1;
        down->num["GROUP_ID"] = ga.item_id;
        across = &d.layout(DEFK_FRAME, "R_ACROSS", kInch, 0, 3 * kInch, 6 * kInch);
        across->num["DIRECTION"] = 4;
        across->num["GROUP_ID"] = gb.item_id;
        // The down frame is as wide as the page body so that the across frame lies within it.
        down->num["WD"] = 5 * kInch;
        down->num["X"] = 0;
        // This is the overlap of the two frames in inches. Across, 0 to 5 meets 1 to 4, giving X 1
        // and width 3; down, 1 to 5 meets 0 to 6, giving Y 1 and height 4. Moving or resizing
        // either frame means working this box out again.
        matrix = &d.layout(DEFK_MATRIX, "X_1", kInch, kInch, 3 * kInch, 4 * kInch);
        matrix->num["DOWN_ID"] = down->item_id;
        matrix->num["ACROSS_ID"] = across->item_id;
    }
};

// A matrix one unit too narrow is refused, so the match is exact and has no tolerance. The later
// blocks leave the boxes alone and break the frames' relation instead: first both frames repeat in
// direction 1, then the across frame is placed on the header pages while the down frame and matrix
// are not.
TEST(LayoutCheck, MatrixMustCoverExactlyWhereItsFramesCross)
{
    {
        ModelRun run;
        Matrix m;
        EXPECT_EQ(layout_check(run, m.d), 0) << run.shown();
    }
    {
        ModelRun run;
        Matrix m;
        m.matrix->num["WD"] -= 1;
        EXPECT_EQ(layout_check(run, m.d), K25_MATRIX_MUST_COVER_EXACTLY_WHERE_ITS);
        EXPECT_EQ(run.shown(), "KVX-1234: Matrix X_1 must cover exactly where its two repeating frames cross.");
    }
    {
        ModelRun run;
        Matrix m;
        m.across->num["DIRECTION"] = 1;
        EXPECT_EQ(layout_check(run, m.d), 1232);
    }
    {
        ModelRun run;
        Matrix m;
        m.across->num["FORMATFLAG"] = DEF_PLACE_HEADER;
        EXPECT_EQ(layout_check(run, m.d), 1253);
    }
}

// ---- Data model check ----------------------------------------------------------------------

TEST(DataModelCheck, GroupWithoutColumnsFailsTheFullCheckOnly)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &q = d.query("Q_EMP", "select ename from emp", {"ename"});
    d.group(q, "G_EMPTY");
    EXPECT_EQ(dmcheck_validate_data_model(run.rc, d.def, 0), 0);
    EXPECT_EQ(dmcheck_validate_data_model(run.rc, d.def, 1), K25_GROUP_HAS_NO_COLUMNS);
    EXPECT_EQ(run.shown(), "KVX-1258: Group G_EMPTY has no columns.");
}

TEST(DataModelCheck, FaultsOfQueriesGroupsColumnsAndLinks)
{
    struct Case {
        const char *what;
        std::function<void(DefBuilder &)> build;
        int32_t expected;
        const char *text;
    } cases[] = {
        {"a sound report", [](DefBuilder &d) { d.emp_report(); }, 0, ""},
        {"query without text",
         [](DefBuilder &d) {
             d.emp_report();
             d.def.find(d.def.queries[0])->text.clear();
         },
         K25_QUERY_HAS_NO_SELECT_STATEMENT, "KVX-1201: Query Q_EMP has no SELECT statement."},
        {"outer group without break column",
         [](DefBuilder &d) {
             // G_A is created first and is therefore the outer group. It has a column, but none
             // marked as a break; the inner group G_B has no break column either, and the message
             // names G_A.
             rtm_defobj &q = d.query("Q", "select a, b from t", {"a", "b"});
             d.db_column(d.group(q, "G_A"), "a");
             d.db_column(d.group(q, "G_B"), "b");
         },
         K25_GROUP_NEEDS_BREAK_COLUMN, "KVX-1259: Group G_A needs a break column."},
        {"link inside one query",
         [](DefBuilder &d) {
             rtm_defobj &q = d.query("Q", "select a, b from t", {"a", "b"});
             rtm_defobj &ga = d.group(q, "G_A");
             // The last argument marks the break column, which the outer group needs; without it
             // this case would stop at the missing break column instead of the link.
             rtm_defobj &a = d.db_column(ga, "a", 1, 10, true);
             rtm_defobj &gb = d.group(q, "G_B");
             rtm_defobj &b = d.db_column(gb, "b");
             d.link(ga, a, gb, b);
         },
         K25_DATA_LINK_JOINS_TWO_GROUPS_OF, "KVX-1260: Data link joins two groups of one query."},
        {"count typed as character",
         [](DefBuilder &d) {
             d.emp_report();
             rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
             uint32_t ename = g.parts[1];
             // Function 6 is the count and the final 0 gives the summary the character type. The
             // source column is itself character data, which a count accepts, so the result type
             // is what is wrong.
             d.summary(&g, "CS_NAME", ename, 6, 1, 0);
         },
         K25_DATA_TYPE_OF_SUMMARY_DOES_NOT,
         "KVX-1290: The data type of summary CS_NAME does not fit its function or its source column."},
        {"summary of OPERATOR 3",
         [](DefBuilder &d) {
             d.emp_report();
             rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
             d.summary(&g, "CS_BAD", g.parts[2], 3, 1);
         },
         K25_COLUMN_HAS_SUMMARY_FUNCTION_THAT_IS, "KVX-1243: Column CS_BAD has a summary function that is not valid."},
        {"report summary resetting at a group",
         [](DefBuilder &d) {
             d.emp_report();
             rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
             // With no owning group the summary belongs to the report. Its reset group lies inside
             // the report instead of around it, so it cannot enclose the summary; the other
             // summaries here reset at 1.
             d.summary(nullptr, "CS_ALL", g.parts[2], 1, g.item_id);
         },
         K25_RESET_GROUP_OF_COLUMN_DOES_NOT, "KVX-1291: The reset group of column CS_ALL does not enclose its group."},
        {"summary of a column in no group in use",
         [](DefBuilder &d) {
             d.emp_report();
             rtm_defobj &stray = d.obj(DEFK_COLUMN, "STRAY");
             // No group has this id, so the column exists but hangs from nothing that runs. Its
             // data type is set so that the summary's type check has no reason to fail first.
             stray.num["GROUP_ID"] = 9999;
             stray.num["DATA_TYPE"] = 1;
             d.summary(nullptr, "CS_STRAY", stray.item_id, 1, 1);
         },
         K25_OBJECT_IS_USED_BY_REPORT_BUT,
         "KVX-1200: An object is used by the report but belongs to nothing that the report runs."},
    };
    for (const Case &c : cases) {
        ModelRun run;
        DefBuilder d;
        c.build(d);
        EXPECT_EQ(dmcheck_validate_data_model(run.rc, d.def, 1), c.expected) << c.what;
        EXPECT_EQ(run.shown(), c.text) << c.what;
    }
}

// The last argument chooses between ids, 0, and names, 1. Parsing keeps the order of the text, not
// the order of creation, so G_B comes first. Names match without regard to case and extra blanks
// are passed over, while formatting writes the stored names with a single blank between them.
TEST(DataModelCheck, ProductOrderTextListsGroupsByIdAndSkipsUnknownIds)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &q = d.query("Q", "select a from t", {"a"});
    rtm_defobj &a = d.group(q, "G_A");
    rtm_defobj &b = d.group(q, "G_B");
    const std::string text = std::to_string(b.item_id) + " 99999 " + std::to_string(a.item_id);
    EXPECT_EQ(defid_parse_list(run.rc, d.def, text.c_str(), 0), (std::vector<uint32_t>{b.item_id, a.item_id}));
    EXPECT_EQ(defid_parse_list(run.rc, d.def, "g_b  G_A", 1), (std::vector<uint32_t>{b.item_id, a.item_id}));
    EXPECT_EQ(defid_format_list(d.def, {b.item_id, a.item_id}, 1), "G_B G_A");
}

// ---- Group hierarchy -------------------------------------------------------------------------

TEST(GroupHierarchy, LinkedQueriesHangUnderTheirParentGroupsAndSiblingsSortByPosition)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &qd = d.query("Q_DEPT", "select deptno from dept", {"deptno"});
    rtm_defobj &gd = d.group(qd, "G_DEPT", 0, 0);
    rtm_defobj &dn = d.db_column(gd, "deptno");
    // Three detail queries: two at the same X, told apart by Y, and one to the left of them.
    std::vector<uint32_t> kids;
    for (auto [name, x, y] : {std::tuple{"Q_B", 50, 20}, std::tuple{"Q_A", 50, 10}, std::tuple{"Q_C", 10, 90}}) {
        rtm_defobj &q = d.query(name, "select deptno from emp", {"deptno"});
        // The pointer moves past the two characters of "Q_", so Q_B yields the group G_B.
        rtm_defobj &g = d.group(q, std::string("G_") + (name + 2), x, y);
        d.link(gd, dn, g, d.db_column(g, "deptno"));
        kids.push_back(g.item_id);
    }
    // A second top-level query left of the first.
    rtm_defobj &qs = d.query("Q_SUM", "select 1 x from dual", {"x"});
    rtm_defobj &gs = d.group(qs, "G_SUM", -10, 0);
    d.db_column(gs, "x");
    ASSERT_EQ(dm_build_group_hierarchy(run.rc, d.def, 1), 0) << run.shown();
    std::vector<std::string> names;
    // The walk starts at 0, above the top-level groups, and gives a parent before its children. It
    // reads the hierarchy the build stored, so the build has to succeed first; hence the ASSERT.
    for (uint32_t g : dm_walk_group_tree(d.def, 0))
        names.push_back(d.def.find(g)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"G_SUM", "G_DEPT", "G_C", "G_A", "G_B"}));
    EXPECT_EQ(d.def.hierarchy[kids[0]].parent, gd.item_id);
}

TEST(GroupHierarchy, CrossProductMembersOfOneQueryGoUnderTheCrossProductGroup)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &q = d.query("Q", "select dept, job, sal from emp", {"dept", "job", "sal"});
    rtm_defobj &x = d.cross_group("G_MATRIX");
    rtm_defobj &gd = d.group(q, "G_DEPT");
    d.db_column(gd, "dept", 0, 10, true);
    rtm_defobj &gj = d.group(q, "G_JOB");
    d.db_column(gj, "job", 0, 10, true);
    rtm_defobj &gs = d.group(q, "G_CELL");
    d.db_column(gs, "sal");
    // Membership is recorded on both sides, as the product id in each member and as the group list
    // in the cross product; a change to one needs the other.
    gd.num["PRODUCT_ID"] = gj.num["PRODUCT_ID"] = x.item_id;
    x.groups = {gd.item_id, gj.item_id};
    ASSERT_EQ(dm_build_group_hierarchy(run.rc, d.def, 1), 0) << run.shown();
    std::vector<std::string> names;
    for (uint32_t g : dm_walk_group_tree(d.def, 0))
        names.push_back(d.def.find(g)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"G_MATRIX", "G_DEPT", "G_JOB", "G_CELL"}));
    // The members have the cross product as parent but are not its first child: that is G_CELL,
    // the query's remaining group. The walk lists the members ahead of it.
    EXPECT_EQ(d.def.hierarchy[x.item_id].first_child, gs.item_id);
    EXPECT_EQ(d.def.hierarchy[gj.item_id].parent, x.item_id);
}

// Both sides of the membership agree here, so the count of one member is the fault, and the build
// reports it instead of making a hierarchy.
TEST(GroupHierarchy, CrossProductOfOneGroupIsRefused)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &q = d.query("Q", "select dept from emp", {"dept"});
    rtm_defobj &x = d.cross_group("G_MATRIX");
    rtm_defobj &gd = d.group(q, "G_DEPT");
    d.db_column(gd, "dept");
    gd.num["PRODUCT_ID"] = x.item_id;
    x.groups = {gd.item_id};
    EXPECT_EQ(dm_build_group_hierarchy(run.rc, d.def, 1), K25_CROSS_PRODUCT_GROUP_NEEDS_AT_LEAST);
    EXPECT_EQ(run.shown(), "KVX-1263: Cross-product group G_MATRIX needs at least two groups.");
}

}  // namespace
