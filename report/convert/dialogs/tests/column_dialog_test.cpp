// The column dialog over a query made from SELECT text on SQLite and PostgreSQL: the sources a
// summary may take, its check (a Date summed, a source deleted meanwhile, a null value that is
// no number) and apply (function, source, reset group, the datatype a count gets), the widths
// of Long and computed columns, and the product orders of a cross product.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../tests/dunmarr_fixture.h"
#include "datamodel.h"
#include "db.h"
#include "db_fixture.h"
#include "dmd_dialogs.h"

namespace {

// Each test gets its own module NEWREP with one query of two groups: groups(query)[0] holds the
// dragged DNAME, groups(query)[1] the other four columns. The context in run borrows the address
// of db.lda; members are destroyed in reverse order, so run goes before db.
class ColumnDialog : public DbTest {
protected:
    Session db;
    ConverterRun run;
    defhandle *module = nullptr;
    dme_state *state = nullptr;
    defhandle *query = nullptr;

    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        db.exec("CREATE TABLE dept (dept_id integer, name varchar(20))");
        db.exec("CREATE TABLE emp (emp_id integer, name varchar(30), job varchar(12), salary numeric, dept_id integer, "
                "hired date)");
        ASSERT_EQ(upicom(&db.lda), 0);
        run.rc->database = &db.lda;
        ASSERT_EQ(msg_init(run.rc), 1);
        module = defmod_new(run.rc, "NEWREP", 1);
        ASSERT_NE(module, nullptr);
        run.rc->current_module = module;
        state = new dme_state;
        state->rc = run.rc;
        state->module = module;
        dme_object *box = nullptr;
        ASSERT_EQ(dme_create_query_from_text(state,
                                             "select d.name dname, e.job, e.name ename, e.salary, e.hired "
                                             "from dept d, emp e where e.dept_id = d.dept_id",
                                             {2048, 8192, 0, 0}, &box),
                  0)
            << run.all();
        query = static_cast<dme_query_record *>(box->record)->definition;
        // DNAME dragged above its group: the break group of the departments.
        dme_object *g1 = group_box(0);
        // DNAME is row 0 because it comes first in the select list. The drop ends at y 1000, well
        // above the box, which was placed at y 8192.
        dme_select_column_row(state, g1, 0, 0);
        dme_move_columns_command move;
        ASSERT_EQ(dme_colmove_drop(state, g1, {g1->rect.x + 2000, g1->rect.y + 1555 + DME_DEFAULT_LINE / 2},
                                   {g1->rect.x + 30000, 1000}, &move),
                  33)
            << run.all();
        ASSERT_EQ(groups(query).size(), 2u);
    }
    void TearDown() override
    {
        // The editor is closed while its module still exists, and the context lets go of the
        // module and the login before the module is freed.
        dme_close_editor(run.rc, state);
        run.rc->current_module = nullptr;
        run.rc->database = nullptr;
        defmod_free(run.rc, module);
        DbTest::TearDown();
    }
    std::vector<defhandle *> list(ca_list *l)
    {
        // A null list gives an empty vector, so callers need no check of their own.
        std::vector<defhandle *> out;
        for (int32_t i = 0; l && i < calpnitems(run.rc->ca, l); ++i)
            out.push_back(reinterpret_cast<defhandle *>(calpitem(run.rc->ca, l, i)));
        return out;
    }
    std::vector<defhandle *> groups(defhandle *q)
    {
        // The list pointer is taken under the lock and walked after the unlock. The vector is a
        // snapshot: after a change to the groups a test has to ask again.
        auto *o = static_cast<defobj_query *>(defmem_lock(run.rc, q));
        ca_list *l = o->groups;
        defmem_unlock(run.rc, q);
        return list(l);
    }
    dme_object *group_box(size_t i) { return dme_find_box_by_item_id(state, dme_item_id(run.rc, groups(query)[i])); }
    std::string name(defhandle *h)
    {
        auto *o = static_cast<defobj_header *>(defmem_lock(run.rc, h));
        // The text is copied into a string before the unlock, so the result does not depend on the
        // lock.
        std::string s = defmem_text(run.rc, o->name);
        defmem_unlock(run.rc, h);
        return s;
    }
    defhandle *column(const char *n) { return defobj_find_by_name(run.rc, module, DEFK_COLUMN, n); }
    template <typename F> auto with_column(defhandle *c, F f)
    {
        // f runs while the column is locked, and its result is copied before the unlock. It must
        // return a value, not void and not a pointer into the column; this is why a lambda that
        // only sets a field returns the assignment.
        auto *o = static_cast<defobj_column *>(defmem_lock(run.rc, c));
        auto value = f(o);
        defmem_unlock(run.rc, c);
        return value;
    }
    uint32_t pending()
    {
        // Reading also clears the flag, the code and the messages, so each check sees only what
        // the call just before it raised. 0 means nothing was pending.
        const uint32_t code = (run.rc->pending_flags & ERR_PENDING_SET) ? run.rc->pending_code : 0;
        run.rc->pending_flags = 0;
        run.rc->pending_code = 0;
        run.clear_messages();
        return code;
    }
    // A summary made with the summary tool in the department group.
    defhandle *new_summary()
    {
        dme_new_column_record record;
        // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value;
        // the caller checks the handle for null instead.
        EXPECT_EQ(dme_new_group_column(state, 32, group_box(0), &record), 0) << run.all();
        return record.column;
    }
};

TEST_P(ColumnDialog, ASummaryOffersEveryOtherColumnByNameAndSumsSalaryPerDepartment)
{
    defhandle *summary = new_summary();
    ASSERT_NE(summary, nullptr);
    // found starts at 1 so that the 0 expected below must have been written by the call: a new
    // summary has no source yet.
    int32_t selected = -1, count = 0, found = 1;
    const auto sources = dmd_col_source_choices(run.rc, summary, 0, &selected, &count, &found);
    // The list comes sorted by name, not in select order, and leaves out the summary CS_1 itself.
    EXPECT_EQ(sources, (std::vector<std::string>{"DNAME", "ENAME", "HIRED", "JOB", "SALARY"}));
    EXPECT_EQ(found, 0);
    dmd_column_fields fields;
    dmd_column_dialog_open(run.rc, summary, DMD_COL_SUMMARY, &fields);
    EXPECT_EQ(fields.name, "CS_1");
    EXPECT_EQ(fields.function, 0);
    EXPECT_EQ(fields.reset, 0);
    ASSERT_GE(fields.reset_choices.size(), 3u);
    EXPECT_EQ(fields.reset_choices[0], "Report");
    EXPECT_EQ(fields.reset_choices[1], "Page");
    const std::string department_group = name(groups(query)[0]);
    // The group's name is generated and its place in the list is not assumed, so it is searched
    // for; the iterator becomes the reset index further down.
    const auto at = std::find(fields.reset_choices.begin(), fields.reset_choices.end(), department_group);
    ASSERT_NE(at, fields.reset_choices.end());

    // Total (function 1) of a Date is refused with 567 and nothing changes.
    fields.name = "CS_SALARY";
    // fields.function is still the 0 that the open gave, the same sum that is applied to SALARY
    // below and stored as OPERATOR 1.
    fields.source = "HIRED";
    fields.datatype = 2;
    fields.width = "10";
    // The last argument 1 asks for the check, 0 for the write. The new name CS_SALARY is already
    // in the fields, so the old name CS_1 afterwards shows that nothing was written.
    EXPECT_EQ(dmd_col_apply(run.rc, summary, &fields, 1), 0);
    EXPECT_EQ(pending(), 567u);
    EXPECT_EQ(name(summary), "CS_1");
    // A count of it passes and is a Number.
    fields.function = 4;
    ASSERT_EQ(dmd_col_apply(run.rc, summary, &fields, 1), 1) << run.all();
    ASSERT_EQ(dmd_col_apply(run.rc, summary, &fields, 0), 1) << run.all();
    // The dialog and the stored column number the datatypes differently: Number is 2 in the fields
    // and 1 in data_type. The source is still the Date HIRED, so the type comes from counting, not
    // from the source.
    EXPECT_EQ(with_column(summary, [](defobj_column *c) { return c->data_type; }), 1);
    // The function is a position in the dialog's list, not the stored code: 4 is stored as 6, and
    // 0 as 1.
    EXPECT_EQ(dme_stored(run.rc, summary, "OPERATOR"), 6u);

    // Sum of SALARY reset at the department group.
    fields.function = 0;
    fields.source = "SALARY";
    // reset is an index into reset_choices, while the column stores the item id of the group, as
    // RESET_ID below shows.
    fields.reset = static_cast<int32_t>(at - fields.reset_choices.begin());
    ASSERT_EQ(dmd_col_apply(run.rc, summary, &fields, 1), 1) << run.all();
    ASSERT_EQ(dmd_col_apply(run.rc, summary, &fields, 0), 1) << run.all();
    EXPECT_EQ(name(summary), "CS_SALARY");
    EXPECT_EQ(dme_stored(run.rc, summary, "SOURCE_ID"), dme_item_id(run.rc, column("SALARY")));
    EXPECT_EQ(dme_stored(run.rc, summary, "RESET_ID"), dme_item_id(run.rc, groups(query)[0]));
    EXPECT_EQ(dme_stored(run.rc, summary, "OPERATOR"), 1u);
    dmd_column_fields again;
    // A second, fresh set of fields proves that the stored ids and codes turn back into the same
    // name and indexes.
    dmd_column_dialog_open(run.rc, summary, DMD_COL_SUMMARY, &again);
    EXPECT_EQ(again.source, "SALARY");
    EXPECT_EQ(again.reset, fields.reset);
    EXPECT_EQ(again.function, 0);

    // The source column deleted while the dialog is open: refused with 567.
    defobj_attach(run.rc, module, column("SALARY"), 1);
    EXPECT_EQ(dmd_col_apply(run.rc, summary, &again, 1), 0);
    EXPECT_EQ(pending(), 567u);
    // SALARY is put back first, so that the taken name is the only thing wrong in the next check.
    defobj_attach(run.rc, module, column("SALARY"), 0);
    // A name another column has is refused.
    again.name = "JOB";
    EXPECT_EQ(dmd_col_apply(run.rc, summary, &again, 1), 0);
    // The messages must be looked at before pending() runs, because it clears them. A refusal may
    // be told either way, so one of the two is enough.
    const bool told = !run.messages().empty();
    EXPECT_TRUE(pending() != 0 || told) << "the refusal is told";
    EXPECT_EQ(name(summary), "CS_SALARY");
}

TEST_P(ColumnDialog, WidthsAndNullValuesFollowTheDatatype)
{
    // A Long database column: an empty width stores 0, 70000 is taken.
    defhandle *job = column("JOB");
    // The type is set straight in the column, as neither SELECT yields a Long. Stored code 4 shows
    // as 3 in the dialog.
    with_column(job, [](defobj_column *c) { return c->data_type = 4; });
    dmd_column_fields fields;
    dmd_column_dialog_open(run.rc, job, DMD_COL_DATABASE, &fields);
    EXPECT_EQ(fields.datatype, 3);
    fields.width = "";
    ASSERT_EQ(dmd_col_apply(run.rc, job, &fields, 1), 1) << run.all();
    ASSERT_EQ(dmd_col_apply(run.rc, job, &fields, 0), 1) << run.all();
    EXPECT_EQ(with_column(job, [](defobj_column *c) { return c->width; }), 0u);
    // 70000 lies above 65535, the most a Char column takes, so it shows that the Long has a wider
    // range and that the stored width is not cut to 16 bits.
    fields.width = "70000";
    ASSERT_EQ(dmd_col_apply(run.rc, job, &fields, 0), 1) << run.all();
    EXPECT_EQ(with_column(job, [](defobj_column *c) { return c->width; }), 70000u);

    // A database column's null value must be a value of its datatype.
    defhandle *salary = column("SALARY");
    dmd_column_dialog_open(run.rc, salary, DMD_COL_DATABASE, &fields);
    EXPECT_EQ(fields.datatype, 2);
    fields.value = "none";
    EXPECT_EQ(dmd_col_apply(run.rc, salary, &fields, 1), 0);
    EXPECT_EQ(pending(), 568u);
    // The blanks around the value are accepted and dropped: " 0 " is stored as "0".
    fields.value = " 0 ";
    ASSERT_EQ(dmd_col_apply(run.rc, salary, &fields, 1), 1) << run.all();
    ASSERT_EQ(dmd_col_apply(run.rc, salary, &fields, 0), 1) << run.all();
    EXPECT_EQ(with_column(salary, [&](defobj_column *c) { return defmem_text(run.rc, c->null_value); }), "0");

    // A placeholder of Char goes through the width parser: empty and "10,2" are refused.
    dme_new_column_record record;
    // Tool code 36 makes a placeholder where 32 made a summary, and it goes into the second group.
    ASSERT_EQ(dme_new_group_column(state, 36, group_box(1), &record), 0) << run.all();
    dmd_column_dialog_open(run.rc, record.column, DMD_COL_PLACEHOLDER, &fields);
    fields.datatype = 0;
    // "10,2" fails because a Char has no scale, and "0" because a width starts at 1. The empty
    // width that the Long column took above is refused here too.
    for (const char *width : {"", "10,2", "0"}) {
        fields.width = width;
        EXPECT_EQ(dmd_col_apply(run.rc, record.column, &fields, 1), 0) << width;
        EXPECT_EQ(pending(), 505u) << width;
    }
    fields.datatype = 2;
    fields.width = "10,2";
    ASSERT_EQ(dmd_col_apply(run.rc, record.column, &fields, 1), 1) << run.all();
    ASSERT_EQ(dmd_col_apply(run.rc, record.column, &fields, 0), 1) << run.all();
    // The display width is the precision plus 2, here 10 + 2 = 12; the 2 is not the scale, since
    // "8,0" gives 10 in the same way.
    EXPECT_EQ(with_column(record.column, [](defobj_column *c) { return c->width; }), 12u);
    EXPECT_EQ(dme_stored(run.rc, record.column, "PRECISION"), 10u);
    EXPECT_EQ(dme_stored(run.rc, record.column, "SCALE"), 2u);
    EXPECT_EQ(with_column(record.column, [](defobj_column *c) { return c->source; }), 4);
    dmd_column_dialog_open(run.rc, record.column, DMD_COL_PLACEHOLDER, &fields);
    // The text shows precision and scale again, not the display width 12.
    EXPECT_EQ(fields.width, "10,2");
    // As a formula it needs a program unit.
    fields.variety = DMD_COL_FORMULA;
    EXPECT_EQ(dmd_col_apply(run.rc, record.column, &fields, 1), 0);
    EXPECT_EQ(pending(), 588u);
}

// A cross product of A1 and A2 (one query, in that order) and B (another query) offers each
// query's groups together and in order; with the members of one query every ordering.
TEST_P(ColumnDialog, ProductOrdersKeepEachQuerysGroupsTogetherInOrder)
{
    dme_object *other = nullptr;
    // The second query has a single group and gives the cross product a member from outside the
    // first query.
    ASSERT_EQ(dme_create_query_from_text(state, "select dept_id from dept", {60000, 8192, 0, 0}, &other), 0)
        << run.all();
    defhandle *a1 = groups(query)[0], *a2 = groups(query)[1];
    defhandle *b = groups(static_cast<dme_query_record *>(other->record)->definition)[0];
    // Builds the cross product directly in the module, without the editor: a group with CROSS_PROD
    // set to 1 and the given groups as members, in the order passed.
    auto cross_of = [&](std::vector<defhandle *> members) {
        defhandle *g = nullptr;
        defobj_create(run.rc, module, DEFK_GROUP, &g);
        auto *o = static_cast<defobj_group *>(defmem_lock(run.rc, g));
        defobj_stored_int_set(run.rc, &o->h, "CROSS_PROD", 1);
        // A group may come without a member list, so one is made before the first insert.
        if (!o->members)
            o->members = calpcreate(run.rc->ca, 0, nullptr);
        for (defhandle *m : members)
            calpinsert(run.rc->ca, o->members, -2, reinterpret_cast<uintptr_t>(m));
        defmem_unlock(run.rc, g);
        return g;
    };
    const std::string A1 = name(a1), A2 = name(a2), B = name(b);
    defhandle *cross = cross_of({a1, a2, b});
    int32_t count = 0, selected = -1;
    // The current order is passed as item ids parted by blanks, while the choices that come back
    // are made of names.
    const std::string order = std::to_string(dme_item_id(run.rc, b)) + " " + std::to_string(dme_item_id(run.rc, a1)) +
                              " " + std::to_string(dme_item_id(run.rc, a2));
    auto orders = dmd_col_product_choices(run.rc, dme_item_id(run.rc, cross), order.c_str(), &count, &selected);
    // Every choice of members counts, not only all three: 2 orders of three, 5 of two and 3 single
    // groups make 10. Orders with A2 before A1, and A1 B A2, which splits the first query, are
    // absent.
    std::vector<std::string> expected{A1 + " " + A2 + " " + B, B + " " + A1 + " " + A2, A1 + " " + A2, A1 + " " + B,
                                      B + " " + A1, A2 + " " + B, B + " " + A2, A1, A2, B};
    // The choices come sorted, and the group names are known only at run time, so the expected
    // list is sorted here.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(orders, expected);
    // The fatal check stops the test before selected is used as an index into a list of the wrong
    // length.
    ASSERT_EQ(count, 10);
    EXPECT_EQ(orders[static_cast<size_t>(selected)], B + " " + A1 + " " + A2);
    defhandle *one_query = cross_of({a1, a2});
    orders = dmd_col_product_choices(run.rc, dme_item_id(run.rc, one_query), "", &count, &selected);
    // The four are A1, A2, A1 A2 and A2 A1; the last is allowed only because all members belong to
    // one query.
    EXPECT_EQ(count, 4);
    EXPECT_NE(std::find(orders.begin(), orders.end(), A2 + " " + A1), orders.end());
    // A group that is no cross product offers none.
    EXPECT_TRUE(dmd_col_product_choices(run.rc, dme_item_id(run.rc, a1), "", &count, &selected).empty());
    EXPECT_EQ(count, 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, ColumnDialog, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
