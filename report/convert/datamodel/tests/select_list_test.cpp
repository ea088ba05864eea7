// A query made from its SELECT text on SQLite and PostgreSQL: the described select list gives
// one group and one column per item in select-list order, typed from the description; edits
// of the text keep, rename or remove columns; bind references make user parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "../../tests/dunmarr_fixture.h"
#include "datamodel.h"
#include "db.h"
#include "db_fixture.h"
#include "query_description.h"
#include "dmd_dialogs.h"

namespace {

// Fixture with one database per parameter value, a converter run on its session, an empty report
// module and the editor state that draws its diagram. The helpers below read definition objects by
// locking a handle, copying what they need and unlocking it again.
class SelectList : public DbTest {
protected:
    // The same session makes the tables and serves the converter, which gets its lda through
    // run.rc->database.
    Session db;
    ConverterRun run;
    defhandle *module = nullptr;
    dme_state *state = nullptr;

    // The order matters: the logon comes before the DDL, the module before the state that points
    // to it. Success is 0 for logon and upicom but 1 for msg_init, so each check names its own
    // value.
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        // Both dept and emp have a column called name, so a join that selects the two needs
        // aliases to tell them apart.
        db.exec("CREATE TABLE dept (dept_id integer, name varchar(20))");
        db.exec("CREATE TABLE emp (emp_id integer, name varchar(30), job varchar(12), salary numeric, dept_id integer, "
                "hired date)");
        // The view renames emp_id to id and hired to placed_on, so tests on it see a number, a
        // text and a date column under names the base table lacks.
        db.exec("CREATE VIEW orders_v AS SELECT emp_id id, name, hired placed_on FROM emp");
        ASSERT_EQ(upicom(&db.lda), 0);
        run.rc->database = &db.lda;
        ASSERT_EQ(msg_init(run.rc), 1);
        module = defmod_new(run.rc, "NEWREP", 1);
        ASSERT_NE(module, nullptr);
        run.rc->current_module = module;
        // No delete matches this new in the fixture; TearDown hands the state to dme_close_editor.
        state = new dme_state;
        state->rc = run.rc;
        state->module = module;
    }
    void TearDown() override
    {
        // The editor goes first, while the module its state points to still exists. The pointers
        // in run.rc are cleared before the module is freed and the base class takes the database
        // down.
        dme_close_editor(run.rc, state);
        run.rc->current_module = nullptr;
        run.rc->database = nullptr;
        defmod_free(run.rc, module);
        DbTest::TearDown();
    }
    // PostgreSQL folds unquoted names to lower case and SQLite keeps them as typed, so tests
    // compare in upper case. The cast to unsigned char is needed because toupper is undefined for
    // negative char values.
    static std::string upper_of(std::string s)
    {
        for (char &c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    // The text is copied into a std::string while the object is locked, so the result does not
    // depend on the lock.
    std::string name(defhandle *h)
    {
        auto *o = static_cast<defobj_header *>(defmem_lock(run.rc, h));
        std::string s = defmem_text(run.rc, o->name);
        defmem_unlock(run.rc, h);
        return s;
    }
    // A null list gives an empty vector, since the loop condition tests the pointer before asking
    // for the count. The result is a snapshot: after an edit of the query it must be read again.
    std::vector<defhandle *> list(ca_list *l)
    {
        std::vector<defhandle *> out;
        for (int32_t i = 0; l && i < calpnitems(run.rc->ca, l); ++i)
            out.push_back(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, l, i)));
        return out;
    }
    // Groups come back in list order. The tests rely on it: index 0 is the single group of a new
    // query, and later the break group dragged above it.
    std::vector<defhandle *> groups(defhandle *query)
    {
        auto *q = static_cast<defobj_query *>(defmem_lock(run.rc, query));
        ca_list *l = q->groups;
        defmem_unlock(run.rc, query);
        return list(l);
    }
    std::vector<defhandle *> columns(defhandle *group)
    {
        auto *g = static_cast<defobj_group *>(defmem_lock(run.rc, group));
        ca_list *l = g->columns;
        defmem_unlock(run.rc, group);
        return list(l);
    }
    std::vector<std::string> names(const std::vector<defhandle *> &objects)
    {
        std::vector<std::string> out;
        for (defhandle *h : objects)
            out.push_back(name(h));
        return out;
    }
    // Valid for the box of a query only, because the record is cast without a look at the box's
    // class.
    defhandle *definition(dme_object *box) { return static_cast<dme_query_record *>(box->record)->definition; }
    // Does what an edit of the SELECT text does: describes the new text on the database, then
    // syncs the query's columns with that description. It returns the result of the sync, 0 when
    // it worked, or -1 when the scan gave no description. EXPECT is used because a gtest ASSERT
    // needs a function returning void.
    int32_t apply(defhandle *query, const std::string &text)
    {
        std::unique_ptr<qexec_description> d;
        const uint32_t status = qexec_scan_query_text(run.rc, text.c_str(), &db.lda, &d);
        EXPECT_EQ(status, 0u) << text;
        // The box is looked up by item id at each call, so a caller needs the query's handle and
        // no box pointer.
        return d ? dmd_query_sync_columns(run.rc, query, d.get(), nullptr, text.c_str(), state,
                                          dme_find_box_by_item_id(state, dme_item_id(run.rc, query)))
                 : -1;
    }
};

TEST_P(SelectList, TheFirstSelectMakesOneGroupWithAColumnPerItemInOrder)
{
    dme_object *box = nullptr;
    // The select list mixes aliased and plain items from two tables, so the expected names show
    // both rules: the alias where there is one, otherwise the column's own name, in upper case.
    ASSERT_EQ(dme_create_query_from_text(state,
                                         "select d.name dname, e.job, e.name ename, e.salary from dept d, emp e "
                                         "where e.dept_id = d.dept_id",
                                         {2048, 8192, 0, 0}, &box),
              0)
        << run.all();
    ASSERT_NE(box, nullptr);
    defhandle *query = definition(box);
    EXPECT_EQ(name(query), "Q_1");
    const auto g = groups(query);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(name(g[0]), "G_1");
    EXPECT_EQ(names(columns(g[0])), (std::vector<std::string>{"DNAME", "JOB", "ENAME", "SALARY"}));
    for (defhandle *c : columns(g[0])) {
        // Columns read from the database have source 0, where the parameters made from bind
        // references further down have 3. SOURCE_ID has to lead to an object that exists in the
        // module.
        EXPECT_EQ(dme_stored(run.rc, c, "SOURCE"), 0u);
        EXPECT_NE(defobj_find_by_id(run.rc, module, dme_stored(run.rc, c, "SOURCE_ID")), nullptr);
    }
    // A NUMBER without precision and scale gets 38.
    EXPECT_EQ(dme_stored(run.rc, columns(g[0])[3], "PRECISION"), 38u);
    // The diagram shows the query and its group hung below it.
    dme_object *group_box = dme_find_box_by_item_id(state, dme_item_id(run.rc, g[0]));
    // The pointer is checked before the next lines read through it; a group without a box would
    // otherwise end the test run with a crash.
    ASSERT_NE(group_box, nullptr);
    // The gap between the two boxes is 4096. With a query box at y 8192 and of height h, the group
    // starts at 12288 + h.
    EXPECT_EQ(group_box->rect.y, box->rect.y + box->rect.h + 4096);
    EXPECT_EQ(static_cast<dme_group_record *>(group_box->record)->column_count, 4);
}

TEST_P(SelectList, EditsKeepRenameAndRemoveColumns)
{
    dme_object *box = nullptr;
    ASSERT_EQ(dme_create_query_from_text(state, "select id, name, placed_on from orders_v", {0, 0, 0, 0}, &box), 0)
        << run.all();
    defhandle *query = definition(box);
    defhandle *group = groups(query)[0];
    // These handles are kept to compare with the list after the edit, which tells a renamed column
    // from one that was removed and made again.
    auto before = columns(group);
    ASSERT_EQ(names(before), (std::vector<std::string>{"ID", "NAME", "PLACED_ON"}));
    // A DATE item is 9 wide.
    EXPECT_EQ(static_cast<defobj_column *>(defmem_lock(run.rc, before[2]))->width, 9u);
    // Pairs with the lock taken inside the expectation above.
    defmem_unlock(run.rc, before[2]);
    // A new alias keeps the column, found by its expression, under the new name.
    ASSERT_EQ(apply(query, "select id, name customer, placed_on from orders_v"), 0) << run.all();
    auto after = columns(group);
    ASSERT_EQ(after.size(), 3u);
    // The same handle under a new name: the column object survived, so whatever refers to it by
    // handle still finds it.
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(name(after[1]), "CUSTOMER");
    // An item taken out takes its column with it.
    ASSERT_EQ(apply(query, "select id, placed_on from orders_v"), 0) << run.all();
    // The group handle was read before both edits, so this also shows that the group itself was
    // kept and not rebuilt.
    EXPECT_EQ(names(columns(group)), (std::vector<std::string>{"ID", "PLACED_ON"}));
    EXPECT_EQ(groups(query).size(), 1u);
}

TEST_P(SelectList, BindReferencesMakeUserParameters8192Apart)
{
    // A report-level column already standing at the first place pushes the first parameter on.
    defhandle *existing = nullptr;
    defobj_create(run.rc, module, DEFK_COLUMN, &existing);
    ASSERT_NE(existing, nullptr);
    auto *c = static_cast<defobj_column *>(defmem_lock(run.rc, existing));
    // Group id 1 marks the report level; the parameters made below are expected to carry the same
    // id.
    c->group_id = 1;
    // (40960, 8192) is the place the first parameter would take. With it occupied, the parameters
    // move down in steps of 8192: 8192 + 8192 = 16384 for the first and 24576 for the second.
    c->h.x = 40960;
    c->h.y = 8192;
    defmem_unlock(run.rc, existing);
    auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
    auto *dm = static_cast<defobj_data_model *>(defmem_lock(run.rc, m->data_model));
    // The column is put by hand into the data model's list 3. The module stays locked while its
    // data model handle is used, and the locks are released in reverse order.
    calpinsert(run.rc->ca, dm->lists[3], -2, reinterpret_cast<uintptr_t>(existing));
    defmem_unlock(run.rc, m->data_model);
    defmem_unlock(run.rc, module);

    // The last argument may be null when the caller has no use for the new box.
    ASSERT_EQ(dme_create_query_from_text(state, "select name from emp where dept_id = :p_dept and salary > :p_min",
                                         {0, 0, 0, 0}, nullptr),
              0)
        << run.all();
    // The bind names :p_dept and :p_min become column names in upper case, without the colon.
    defhandle *dept = defobj_find_by_name(run.rc, module, DEFK_COLUMN, "P_DEPT");
    defhandle *min = defobj_find_by_name(run.rc, module, DEFK_COLUMN, "P_MIN");
    ASSERT_NE(dept, nullptr);
    ASSERT_NE(min, nullptr);
    // Collects source, group, x, y, width and height in that order, so one comparison checks the
    // whole placement.
    auto geometry = [&](defhandle *h) {
        auto *o = static_cast<defobj_column *>(defmem_lock(run.rc, h));
        std::vector<int64_t> g{o->source, o->group_id, o->h.x, o->h.y, o->h.wd, o->h.ht};
        defmem_unlock(run.rc, h);
        return g;
    };
    EXPECT_EQ(geometry(dept), (std::vector<int64_t>{3, 1, 40960, 16384, 6553, 1638}));
    EXPECT_EQ(geometry(min), (std::vector<int64_t>{3, 1, 40960, 24576, 6553, 1638}));
    // The column made by hand went into the data model but got no box in the diagram, so two
    // parameter boxes are expected although three columns stand at report level.
    int parameter_boxes = 0;
    for (auto &o : state->objects)
        parameter_boxes += o->cls == DME_PARAMETER;
    EXPECT_EQ(parameter_boxes, 2);
}

// Instantiation is by suite and resolved when the program starts, so it also covers the SelectList
// test defined further down, after this line.
INSTANTIATE_TEST_SUITE_P(Databases, SelectList, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace

namespace {

// A report made from nothing: a query typed as SELECT text, its department column dragged out
// into a break group, the default tabular layout, saved as a text definition; the batch runner
// runs the file to PDF with each department once and its employees below it.
class NewReportRun : public SelectList {};

// The rows are chosen so that the order by employee differs from the order by department number:
// ADAMS is in RESEARCH (20), BLAKE and CLARK are in SALES (10). RESEARCH must therefore be printed
// first.
TEST_P(NewReportRun, AQueryFromSelectTextRunsFromItsSavedFile)
{
    db.exec("insert into dept values (10, 'SALES')");
    db.exec("insert into dept values (20, 'RESEARCH')");
    // No employee has department 30, so the join drops it and its name must not show up in the
    // PDF.
    db.exec("insert into dept values (30, 'LOGISTICS')");
    db.exec("insert into emp values (1, 'ADAMS', 'CLERK', 1100.5, 20, null)");
    db.exec("insert into emp values (2, 'BLAKE', 'MANAGER', 2850, 10, null)");
    db.exec("insert into emp values (3, 'CLARK', 'CLERK', 1300.25, 10, null)");
    // The batch runner is a separate process with its own connection and sees committed rows only.
    db.exec("commit");
    ASSERT_EQ(dme_create_query_from_text(state,
                                         "select d.name dname, e.job, e.name ename, e.salary from dept d, emp e "
                                         "where e.dept_id = d.dept_id order by e.name",
                                         {2048, 8192, 0, 0}, nullptr),
              0)
        << run.all();
    // DNAME dragged above its group makes a break group of the departments.
    {
        defhandle *q1 = defobj_find_by_name(run.rc, module, DEFK_QUERY, "Q_1");
        dme_object *g1 = dme_find_box_by_item_id(state, dme_item_id(run.rc, groups(q1)[0]));
        ASSERT_NE(g1, nullptr);
        // Row 0 of the group is DNAME, the first item of the select list. The start point lies
        // half a line into that row, and the drop at y 1000 is far above the group's box.
        dme_select_column_row(state, g1, 0, 0);
        const dme_point start{g1->rect.x + 2000, g1->rect.y + 1555 + DME_DEFAULT_LINE / 2};
        dme_move_columns_command move;
        ASSERT_EQ(dme_colmove_drop(state, g1, start, {g1->rect.x + 30000, 1000}, &move), 33) << run.all();
        // The new break group comes first in the list, so from here on index 0 is the departments
        // and index 1 the employees.
        ASSERT_EQ(groups(q1).size(), 2u);
        EXPECT_EQ(names(columns(groups(q1)[0])), (std::vector<std::string>{"DNAME"}));
        EXPECT_EQ(names(columns(groups(q1)[1])), (std::vector<std::string>{"JOB", "ENAME", "SALARY"}));
    }
    defhandle *query = defobj_find_by_name(run.rc, module, DEFK_QUERY, "Q_1");
    ASSERT_NE(query, nullptr);
    // The summary tool in the department group and the column dialog: the sum of SALARY reset
    // at that group; and a report-level sum of SALARY.
    {
        defhandle *departments = groups(query)[0];
        dme_new_column_record record;
        ASSERT_EQ(dme_new_group_column(state, 32, dme_find_box_by_item_id(state, dme_item_id(run.rc, departments)),
                                       &record),
                  0)
            << run.all();
        defhandle *report_sum = nullptr;
        // This sum belongs to the module and not to a group, so the loop over the groups' columns
        // further down does not reach it; its label and size are set separately.
        ASSERT_EQ(dme_new_report_column(run.rc, module, 38, &report_sum), 0) << run.all();
        // Each summary goes through the dialog's own path: open fills the fields, the test changes
        // some, and dmd_col_apply must return 1 with a last argument of 1 and then of 0.
        for (defhandle *summary : {record.column, report_sum}) {
            dmd_column_fields fields;
            dmd_column_dialog_open(run.rc, summary, DMD_COL_SUMMARY, &fields);
            fields.source = "SALARY";
            fields.width = "10,2";
            fields.name = summary == report_sum ? "CS_TOTAL" : "CS_DEPT";
            // The report-level sum keeps the reset the dialog opened with, which ends up as
            // RESET_ID 1, the report level.
            if (summary != report_sum) {
                const auto at = std::find(fields.reset_choices.begin(), fields.reset_choices.end(), name(departments));
                ASSERT_NE(at, fields.reset_choices.end());
                // The field holds a position in reset_choices and not an item id; the id is
                // checked after the loop through RESET_ID.
                fields.reset = static_cast<int32_t>(at - fields.reset_choices.begin());
            }
            ASSERT_EQ(dmd_col_apply(run.rc, summary, &fields, 1), 1) << run.all();
            ASSERT_EQ(dmd_col_apply(run.rc, summary, &fields, 0), 1) << run.all();
        }
        EXPECT_EQ(dme_stored(run.rc, record.column, "RESET_ID"), dme_item_id(run.rc, departments));
        EXPECT_EQ(dme_stored(run.rc, report_sum, "RESET_ID"), 1u);
        auto *co = static_cast<defobj_column *>(defmem_lock(run.rc, report_sum));
        co->flags |= 0x20;
        // The label is what the search for printed sums looks for later, so the two must change
        // together.
        co->dflt_lbl = defmem_strdup(run.rc, "Total");
        defobj_stored_int_set(run.rc, &co->h, "DFLT_WID", 120000);
        defobj_stored_int_set(run.rc, &co->h, "DFLT_HGT", 10000);
        defmem_unlock(run.rc, report_sum);
    }
    // The default-layout dialog's choice: the group, down the page, with all its columns under
    // their names as labels, each as wide as its values.
    for (defhandle *g : groups(query)) {
        static_cast<defobj_group *>(defmem_lock(run.rc, g))->dflt_dir = 0x8001;
        defmem_unlock(run.rc, g);
        for (defhandle *c : columns(g)) {
            auto *co = static_cast<defobj_column *>(defmem_lock(run.rc, c));
            co->flags |= 0x20;
            std::string label = defmem_text(run.rc, co->h.name);
            // Keeps the first letter and lowers the rest: DNAME becomes "Dname" and CS_DEPT
            // becomes "Cs_dept", the spellings searched for in the PDF text.
            for (size_t i = 1; i < label.size(); ++i)
                label[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(label[i])));
            co->dflt_lbl = defmem_strdup(run.rc, label.c_str());
            // A width of 0 counts as 10, and the result is held between 8 and 20 before it is
            // multiplied by 10000. JOB with 12 gives 120000, ENAME with 30 is cut to 20 and gives
            // 200000, and a width of 5 would be raised to 8.
            const uint32_t width = std::max<uint32_t>(std::min<uint32_t>(co->width ? co->width : 10, 20), 8);
            defobj_stored_int_set(run.rc, &co->h, "DFLT_WID", width * 10000);
            defobj_stored_int_set(run.rc, &co->h, "DFLT_HGT", 10000);
            defmem_unlock(run.rc, c);
        }
    }
    dflt_rect rect{0, 0, DFLT_OPEN, DFLT_OPEN};
    run.rc->display = 1;
    defhandle *tag = defobj_default_display_tag(run.rc, module, DEFK_FRAME);
    ASSERT_EQ(dflt_generate(run.rc, DFLT_TABULAR, &rect, 0, tag, 819, 1365, nullptr, nullptr), 1) << run.all();
    // The diagram is stored before defmod_save, so that what it puts into the module is in the
    // file as well.
    ASSERT_EQ(dme_store_diagram(state), 0);
    TemporaryFolder folder("dme-new-report");
    const std::string dir = folder.path().string();
    ASSERT_EQ(defmod_save(run.rc, module, DEFDB_TEXT_FILE, (dir + "/new.rex").c_str()), 1) << run.all();
    int status = -1;
    // The runner starts inside the folder, so report and output can be given by bare file names.
    // Its error output is joined to the log, which the assertion prints on failure.
    const std::string log = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' report=new.rex 'userid=" + connect() +
                                            "' destype=file desformat=PDF desname=out.pdf batch=yes 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << log;
    // The -layout option keeps what stands on one printed line on one text line, which the
    // searches for job and name depend on. The final dash sends the text to standard output.
    const std::string text = run_command("pdftotext -layout '" + dir + "/out.pdf' - 2>&1", &status);
    ASSERT_EQ(status, 0) << text;
    // With DME_KEEP set to a path, the folder with the report and the PDF is copied there for a
    // look by hand.
    if (const char *keep = std::getenv("DME_KEEP"))
        run_command("cp -r '" + dir + "' " + keep);
    // Each department once, its employees below it, departments in the order of their first
    // employee.
    size_t at = text.find("Dname");
    ASSERT_NE(at, std::string::npos) << text;
    // From the heading on, the variable at is a cursor that moves forward only, so each search
    // starts behind the last match and a wrong order fails the test.
    std::string department;
    // The subquery sorts departments by their first employee. Here that gives RESEARCH with ADAMS,
    // then SALES with BLAKE and CLARK.
    for (auto &row : db.rows("select d.name, e.job, e.name from dept d, emp e where e.dept_id = d.dept_id "
                             "order by (select min(e2.name) from emp e2 where e2.dept_id = d.dept_id), e.name")) {
        std::smatch m;
        const std::string rest = text.substr(at);
        // The department name is looked for when it changes and not for every employee, because
        // the break group prints it once.
        if (row[0] != department) {
            ASSERT_TRUE(std::regex_search(rest, m, std::regex(row[0]))) << text;
            at += static_cast<size_t>(m.position(0)) + row[0].size();
            department = row[0];
        }
        const std::string after = text.substr(at);
        ASSERT_TRUE(std::regex_search(after, m, std::regex(row[1] + "\\s+" + row[2]))) << text;
        // The match position counts from the cursor, so it is added to it. One more character is
        // enough to keep the next search from finding the same row again.
        at += static_cast<size_t>(m.position(0)) + 1;
    }
    // Each department's sum, in the order it is printed, and the grand total, against the
    // database's own sums; a department without employees is not printed.
    auto two_places = [](const std::string &number) {
        // Brings numbers to two decimals so they compare as text: "2850" becomes "2850.00".
        char out[64];
        std::snprintf(out, sizeof out, "%.2f", std::stod(number));
        return std::string(out);
    };
    std::vector<std::string> printed;
    // Takes both kinds of sum in one pass, so the order in which they are printed is compared too.
    // The second capture is the number.
    const std::regex sum_line("(Cs_dept|Total)\\s+(-?[0-9.]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), sum_line); it != std::sregex_iterator(); ++it)
        printed.push_back(two_places((*it)[2]));
    // The two databases format numbers with different functions; both expressions give two
    // decimals.
    const std::string sum = GetParam() == Kind::sqlite ? "printf('%.2f', sum(e.salary))" : "to_char(sum(e.salary), 'FM999990.00')";
    std::vector<std::string> expected;
    // Expected values for the rows above: 1100.50 for RESEARCH, 2850 + 1300.25 = 4150.25 for
    // SALES, and 5250.75 in total.
    for (auto &row : db.rows("select " + sum + " from dept d, emp e where e.dept_id = d.dept_id group by d.name "
                             "order by min(e.name)"))
        expected.push_back(row[0]);
    // Summing emp without the join gives the report's total because every employee inserted here
    // has an existing department.
    expected.push_back(db.rows("select " + sum + " from emp e")[0][0]);
    EXPECT_EQ(printed, expected) << text;
    EXPECT_EQ(text.find("LOGISTICS"), std::string::npos) << text;
}

// A derived fixture is a suite of its own in gtest: it needs its own instantiation, and the tests
// of SelectList are not run again under it.
INSTANTIATE_TEST_SUITE_P(Databases, NewReportRun, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace

namespace {

// The dictionary lists on the store connection, against what the databases' own tools show.
class Dictionary : public SelectList {
protected:
    // Opened in SetUp and closed in TearDown; run.rc->store only borrows it.
    ros_store *st = nullptr;
    void SetUp() override
    {
        SelectList::SetUp();
        // The quoted name holds an apostrophe, which would end a string literal if it were pasted
        // into a dictionary query.
        db.exec("CREATE TABLE \"o'brien\" (a integer, b varchar(10))");
        // The store opened below is a second connection, so the new table has to be committed
        // before it can be seen there.
        ASSERT_EQ(upicom(&db.lda), 0);
        logon = connect();
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_LOGON;
        o.flags = rosBE_DATABASE;
        o.logon = logon.c_str();
        o.password = "";
        st = rosopn(run.ctx, &o);
        ASSERT_NE(st, nullptr);
        run.rc->store = st;
        run.rc->connect_string = logon.c_str();
    }
    void TearDown() override
    {
        // The borrowed pointers are cleared before the store is closed, because the base TearDown
        // still works with run.rc.
        run.rc->store = nullptr;
        run.rc->connect_string = nullptr;
        // The store is null when SetUp stopped before or at the opening.
        if (st)
            roscls(run.ctx, st);
        SelectList::TearDown();
    }
    // Both the store options and run.rc->connect_string point into this string, so it is a member
    // and must not change while they are in use.
    std::string logon;
    // What the database's own tool lists as the user's tables and views, upper case.
    std::vector<std::string> tool_objects()
    {
        std::string out;
        if (GetParam() == Kind::sqlite) {
            out = run_command("sqlite3 -batch '" + (dir_ / "test.db").string() +
                              "' \"select name from sqlite_master where type in ('table','view') order by name\"");
        } else {
            // With -At and the bar as separator, psql prints bare rows of schema, name, type and
            // owner, so the second field is the name. Tables and views need one command each.
            const std::string conn = base_ + " dbname=" + pgdb_;
            out = run_command("psql '" + conn + "' -At -F '|' -c '\\dt' | cut -d'|' -f2; psql '" + conn +
                              "' -At -F '|' -c '\\dv' | cut -d'|' -f2");
        }
        std::vector<std::string> names;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) {
                for (char &c : line)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                names.push_back(line);
            }
        // Sorted after the change to upper case, since the tools order by the original spelling
        // and psql gives two lists in a row. Callers must prepare their own list the same way.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_P(Dictionary, TheObjectListIsWhatTheDatabasesToolShows)
{
    std::vector<std::string> objects;
    ASSERT_EQ(dbb_list_objects(run.rc, 0x0B, &objects), 1) << run.all();
    // Upper case first, then the sort, to match how tool_objects prepares its list.
    for (std::string &o : objects)
        for (char &c : o)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(objects, tool_objects());
}

TEST_P(Dictionary, NamesAreBoundValuesSoQuotesListColumnsAndInjectionsNothing)
{
    std::vector<std::string> objects;
    ASSERT_EQ(dbb_list_objects(run.rc, 0x0B, &objects), 1) << run.all();
    std::string obrien;
    // The name is taken from the list as the database spells it, so the column lookup gets exactly
    // what a user would pick.
    for (const std::string &o : objects)
        if (o.find('\'') != std::string::npos)
            obrien = o;
    ASSERT_FALSE(obrien.empty());
    std::vector<std::string> columns;
    ASSERT_EQ(dbb_list_table_columns(run.rc, obrien.c_str(), &columns), 1) << run.all();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(upper_of(columns[0]), "A");
    EXPECT_EQ(upper_of(columns[1]), "B");
    run.clear_messages();
    // The whole text is compared as one table name, and no table is called that. The result is 0
    // with code 603, and the vector, which still held the two columns of the previous call, is
    // emptied.
    EXPECT_EQ(dbb_list_table_columns(run.rc, "x' or '1'='1", &columns), 0);
    EXPECT_TRUE(columns.empty());
    EXPECT_EQ(run.rc->pending_code, 603u);
    run.rc->pending_flags = 0;
    // A table's columns in their order.
    std::string emp;
    // Looks for EMP without regard to case but passes on the spelling found in the list, so the
    // lookup does not depend on how a database folds names.
    for (const std::string &o : objects)
        if (upper_of(o) == "EMP")
            emp = o;
    ASSERT_EQ(dbb_list_table_columns(run.rc, emp.c_str(), &columns), 1) << run.all();
    EXPECT_EQ(columns.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Databases, Dictionary, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace

namespace {

// Links from the database's foreign keys: a two-column key joins two column pairs; asked
// again, the links already there are not made twice.
TEST_P(Dictionary, ATwoColumnForeignKeyGivesTwoLinksOnceOnly)
{
    db.exec("CREATE TABLE parent_t (a integer, b integer, label varchar(10), PRIMARY KEY (a, b))");
    db.exec("CREATE TABLE child_t (x integer, y integer, z integer, FOREIGN KEY (x, y) REFERENCES parent_t (a, b))");
    // The foreign key is read from the dictionary on the store connection, so the new tables must
    // be committed.
    ASSERT_EQ(upicom(&db.lda), 0);
    dme_object *parent_box = nullptr, *child_box = nullptr;
    ASSERT_EQ(dme_create_query_from_text(state, "select a, b, label from parent_t", {0, 0, 0, 0}, &parent_box), 0)
        << run.all();
    ASSERT_EQ(dme_create_query_from_text(state, "select x, y, z from child_t", {20000, 0, 0, 0}, &child_box), 0)
        << run.all();
    defhandle *parent = definition(parent_box), *child = definition(child_box);
    std::vector<defhandle *> links;
    ASSERT_EQ(dme_links_from_foreign_keys(run.rc, parent, child, &links), 0) << run.all();
    // One link per column pair: (x, y) referencing (a, b) gives A with X and B with Y, while label
    // and z are in no key and get none.
    ASSERT_EQ(links.size(), 2u);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (defhandle *l : links)
        pairs.emplace_back(name(defobj_find_by_id(run.rc, module, dme_stored(run.rc, l, "P_COLUMN"))),
                           name(defobj_find_by_id(run.rc, module, dme_stored(run.rc, l, "C_COLUMN"))));
    // The order of the links is not part of what is tested, so the pairs are sorted first.
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"A", "X"}, {"B", "Y"}}));
    // Both ends of a link name groups and not queries; the columns are held separately in P_COLUMN
    // and C_COLUMN.
    EXPECT_EQ(dme_stored(run.rc, links[0], "CHILD_ID"), dme_item_id(run.rc, groups(child)[0]));
    EXPECT_EQ(dme_stored(run.rc, links[0], "PARENT_ID"), dme_item_id(run.rc, groups(parent)[0]));
    std::vector<defhandle *> again;
    ASSERT_EQ(dme_links_from_foreign_keys(run.rc, parent, child, &again), 0);
    EXPECT_TRUE(again.empty());
    // The other way round no key leads.
    ASSERT_EQ(dme_links_from_foreign_keys(run.rc, child, parent, &again), 0);
    EXPECT_TRUE(again.empty());
}

}  // namespace

#include "dmd_dialogs.h"

namespace {

TEST_P(SelectList, TheQueryDialogChecksRowsAndDescribesAChangedSelect)
{
    dme_object *box = nullptr;
    ASSERT_EQ(dme_create_query_from_text(state, "select id, name from orders_v", {0, 0, 0, 0}, &box), 0) << run.all();
    defhandle *query = definition(box);
    dmd_query_fields fields;
    dmd_query_dialog_open(run.rc, query, &fields);
    EXPECT_EQ(fields.name, "Q_1");
    EXPECT_EQ(fields.max_rows, "");
    EXPECT_EQ(fields.select, "select id, name from orders_v");
    // Reads the pending error, or 0 when none is set, and clears it, so that each check sees the
    // error of its own call.
    auto code = [&] {
        const uint32_t c = (run.rc->pending_flags & ERR_PENDING_SET) ? run.rc->pending_code : 0;
        run.rc->pending_flags = 0;
        return c;
    };
    // The values just outside the accepted range on either side; both are refused with 500.
    for (const char *rows : {"0", "32768"}) {
        fields.max_rows = rows;
        EXPECT_EQ(dmd_query_apply(run.rc, query, &fields, state, 1), 0) << rows;
        EXPECT_EQ(code(), 500u) << rows;
    }
    fields.max_rows = "250";
    fields.select = "select id, name, placed_on from orders_v";
    // The new text is taken up when this flag is set; changing the string alone does not announce
    // a change.
    fields.select_changed = true;
    ASSERT_EQ(dmd_query_apply(run.rc, query, &fields, state, 1), 1) << run.all();
    ASSERT_EQ(dmd_query_apply(run.rc, query, &fields, state, 0), 1) << run.all();
    EXPECT_EQ(dme_stored(run.rc, query, "MAX_ROWS"), 250u);
    // PLACED_ON joins the group that was already there, at its place in the select list.
    EXPECT_EQ(names(columns(groups(query)[0])), (std::vector<std::string>{"ID", "NAME", "PLACED_ON"}));
    // A lexical reference that is no valid name: 306 from the expansion, then 583.
    run.clear_messages();
    fields.select = "select id from orders_v &A_LEXICAL_REFERENCE_FAR_TOO_LONG_TO_NAME";
    EXPECT_EQ(dmd_query_apply(run.rc, query, &fields, state, 1), 0);
    // The pending code is the last error, 583. The earlier 306 can be found in the collected
    // messages only, which is why they were cleared before this step.
    EXPECT_EQ(code(), 583u);
    EXPECT_NE(run.all().find("306"), std::string::npos) << run.all();
    // Empty maximum rows is no limit.
    fields.max_rows = "";
    // The select field still holds the text that was just refused. With the flag off it is left
    // alone, and the apply succeeds.
    fields.select_changed = false;
    ASSERT_EQ(dmd_query_apply(run.rc, query, &fields, state, 0), 1) << run.all();
    // No limit is stored as 0, although a typed "0" is refused.
    EXPECT_EQ(dme_stored(run.rc, query, "MAX_ROWS"), 0u);
}

}  // namespace

namespace {

// The query builder over the store connection: its table list is the database tool's, a table's
// columns come after "*", and the chosen names go into the SELECT text of the query dialog open.
TEST_P(Dictionary, TheQueryBuilderPutsASelectOfTheChosenColumnsIntoTheOpenQuery)
{
    db.exec("CREATE TABLE t (a integer, b integer, c integer)");
    ASSERT_EQ(upicom(&db.lda), 0);
    // Not logged on: 824 and no builder.
    run.rc->store = nullptr;
    EXPECT_EQ(qb_open(run.rc, {}), nullptr);
    EXPECT_EQ(run.rc->pending_code, 824u);
    run.rc->pending_flags = 0;
    // The rest of the test needs the connection back.
    run.rc->store = st;

    // The builder gets pointers to these fields and writes into them directly, so they must
    // outlive it.
    dmd_query_fields first, second;
    first.name = "Q_1";
    second.name = "Q_2";
    qb_builder *builder = qb_open(run.rc, {&first});
    ASSERT_NE(builder, nullptr) << run.all();
    // A copy is changed and sorted, because the builder's own order must stay: tables are chosen
    // by their position in builder->objects.
    std::vector<std::string> objects = builder->objects;
    for (std::string &o : objects)
        o = upper_of(o);
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(objects, tool_objects());
    EXPECT_FALSE(builder->select_from_enabled || builder->table_enabled || builder->columns_enabled);
    const auto t = std::find_if(builder->objects.begin(), builder->objects.end(),
                                [](const std::string &o) { return upper_of(o) == "T"; });
    ASSERT_NE(t, builder->objects.end());
    ASSERT_EQ(qb_table_selected(run.rc, builder, static_cast<int32_t>(t - builder->objects.begin())), 1) << run.all();
    // "*" plus the three columns of T, so column positions are shifted by one: 1 is A, 2 is B and
    // 3 is C.
    ASSERT_EQ(builder->columns.size(), 4u);
    EXPECT_EQ(builder->columns[0], "*");
    EXPECT_TRUE(builder->table_enabled);
    // A chosen table can be inserted by name at once, but a whole SELECT needs chosen columns too.
    EXPECT_FALSE(builder->select_from_enabled);

    // A and B of T into the empty text.
    qb_column_selected(run.rc, builder, {1, 2});
    EXPECT_TRUE(builder->select_from_enabled);
    ASSERT_EQ(qb_insert_select(run.rc, builder), 1);
    EXPECT_EQ(upper_of(first.select), "SELECT A, B FROM T");
    EXPECT_TRUE(first.select_changed);
    // "*" with two columns is "*" alone; over a selection the text replaces it.
    qb_column_selected(run.rc, builder, {2, 0, 3});
    EXPECT_EQ(builder->selected_columns, (std::vector<int32_t>{0}));
    // In "SELECT A, B FROM T" the characters from 7 up to but not including 11 are "A, B", so the
    // star takes the place of exactly the column list.
    first.selection_start = 7;
    first.selection_end = 11;
    ASSERT_EQ(qb_insert_columns(run.rc, builder), 1);
    EXPECT_EQ(upper_of(first.select), "SELECT * FROM T");
    // At the caret with no selection.
    first.caret = first.select.size();
    qb_column_selected(run.rc, builder, {3});
    // The name goes in as it is, without a space, so "T" at the end followed by "C" reads "TC". It
    // lands at the end, so the earlier insert left no selection behind.
    ASSERT_EQ(qb_insert_columns(run.rc, builder), 1);
    EXPECT_EQ(upper_of(first.select), "SELECT * FROM TC");
    // A text that takes nothing: 616.
    first.select_editable = false;
    EXPECT_EQ(qb_insert_table(run.rc, builder), 0);
    EXPECT_EQ(run.rc->pending_code, 616u);
    run.rc->pending_flags = 0;
    qb_close_dialog(run.rc, builder);

    // Two query dialogs open: the chooser asks, stays without a choice, inserts into the one chosen.
    builder = qb_open(run.rc, {&first, &second});
    ASSERT_NE(builder, nullptr);
    ASSERT_EQ(qb_table_selected(run.rc, builder, static_cast<int32_t>(
                                                     std::find_if(builder->objects.begin(), builder->objects.end(),
                                                                  [](const std::string &o) { return upper_of(o) == "T"; }) -
                                                     builder->objects.begin())),
              1);
    // With two dialogs open the call succeeds but inserts nothing yet; it opens the chooser, and
    // the text goes in with qb_choose_insert.
    ASSERT_EQ(qb_insert_table(run.rc, builder), 1);
    ASSERT_NE(builder->chooser, nullptr);
    EXPECT_EQ(builder->chooser->names, (std::vector<std::string>{"Q_1", "Q_2"}));
    // A position of -1 means nothing was chosen: the result is 0 and the chooser stays open for
    // another try.
    EXPECT_EQ(qb_choose_insert(run.rc, builder, -1), 0);
    ASSERT_NE(builder->chooser, nullptr);
    // Names are listed in the order given to qb_open, so position 1 is Q_2 and the text lands in
    // second.
    ASSERT_EQ(qb_choose_insert(run.rc, builder, 1), 1);
    EXPECT_EQ(builder->chooser, nullptr);
    EXPECT_EQ(upper_of(second.select), "T");
    // Unchecking every kind and every owner class keeps tables of the user's own.
    EXPECT_EQ(qb_filter_changed(run.rc, builder, 0), 0) << run.all();
    EXPECT_EQ(builder->filter, QB_TABLES | QB_OWN);
    // A change of the filter drops the chosen table, since its position belonged to the old list.
    EXPECT_EQ(builder->table, -1);
    qb_close_dialog(run.rc, builder);
    // No query dialog open: nothing to insert into.
    builder = qb_open(run.rc, {});
    ASSERT_NE(builder, nullptr);
    qb_table_selected(run.rc, builder, 0);
    qb_column_selected(run.rc, builder, {0});
    // Choosing a table and its star is not enough here: without a target the three inserts stay
    // disabled, and calling one anyway returns 0.
    EXPECT_FALSE(builder->select_from_enabled || builder->table_enabled || builder->columns_enabled);
    EXPECT_EQ(qb_insert_select(run.rc, builder), 0);
    qb_close_dialog(run.rc, builder);
}

}  // namespace
