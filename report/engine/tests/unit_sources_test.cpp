// Program-unit sources between the language environment and the definition stores: what the
// user edits in a unit is what a save writes, to the database's tables and to a text
// definition file, and what the units are made from when the module is opened again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge.h"
#include "definition.h"
#include "store_fixture.h"
#include "temporary_folder.h"

namespace {

class UnitSources : public DefStoreTest {
protected:
    // The run's own connection, on which the save locks the tables it writes.
    Session connection;
    run_options options{};

    void SetUp() override
    {
        DefStoreTest::SetUp();
        install_tables(*this, ctx, st);
        ASSERT_EQ(connection.logon(logon), 0);
        run.rc->database = &connection.lda;
        // The store works on the run's connection, so that the row lock of the module being
        // edited is the writer's own (SQLite lets one connection write at a time).
        roscls(ctx, st);
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_CONNECTION;
        o.flags = rosBE_DATABASE;
        o.connection = &connection.lda;
        st = rosopn(ctx, &o);
        ASSERT_NE(st, nullptr);
        run.rc->store_context = ctx;
        run.rc->store = st;
        run.rc->connect_string = logon.c_str();
        run.rc->options = &options;
        ASSERT_EQ(qroenv_init_runtime(run.rc), 0u) << testing::PrintToString(run.messages());
        run.rc->current_module = run.module;
    }
    void TearDown() override
    {
        qroenv_destroy_context(run.rc);
        run.rc->current_module = nullptr;
        defmod_free(run.rc, run.module);
        run.module = nullptr;
        qro_bridge_destroy(run.rc);
        run.rc->options = nullptr;
        run.rc->database = nullptr;
        if (upilgn(&connection.lda))
            upilof(&connection.lda);
        DefStoreTest::TearDown();
    }

    defhandle *unit_object(defhandle *module, const char *name, uint8_t type, uint32_t owner, const char *body)
    {
        defhandle *h = nullptr;
        defobj_create(run.rc, module, DEFK_PROGRAM_UNIT, &h);
        auto *u = static_cast<defobj_text *>(defmem_lock(run.rc, h));
        u->h.name = defmem_strdup(run.rc, name);
        u->text = defmem_strdup(run.rc, body);
        u->type = type;
        u->object_id = owner;
        defmem_unlock(run.rc, h);
        return h;
    }
    dep_progunit *live(defhandle *object)
    {
        auto *u = static_cast<defobj_text *>(defmem_lock(run.rc, object));
        auto *unit = reinterpret_cast<dep_progunit *>(u->live);
        defmem_unlock(run.rc, object);
        return unit;
    }
    std::string object_text(defhandle *object)
    {
        auto *u = static_cast<defobj_text *>(defmem_lock(run.rc, object));
        defhandle *text = u->text;
        defmem_unlock(run.rc, object);
        return text ? defmem_text(run.rc, text) : "(none)";
    }
    // The unit's whole source: its header, body and tail.
    std::string unit_text(dep_progunit *unit)
    {
        deppu_request q{};
        q.mask1 = 0x1 | 0x100 | 0x400;
        if (deppuget(run.rc->ca, unit, &q))
            return "(unreadable)";
        std::string t;
        for (auto [text, length] : {std::pair{q.head_text, q.head_length}, std::pair{q.main_text, q.main_length},
                                    std::pair{q.tail_text, q.tail_length}})
            if (text)
                t.append(text, length);
        depcxtfree(run.rc->ca, 0, q.head_text);
        depcxtfree(run.rc->ca, 0, q.main_text);
        depcxtfree(run.rc->ca, 0, q.tail_text);
        return t;
    }
    // An edit as the program-unit editor makes it: the text set on an open copy of the unit,
    // which is then accepted into the unit.
    void edit(dep_progunit *unit, const std::string &text)
    {
        dep_progunit *copy = deppuopen(run.rc->ca, unit);
        ASSERT_NE(copy, nullptr);
        deppu_request r{};
        r.mask1 = 0x1 | 0x2;
        r.main_text = const_cast<char *>(text.c_str());
        r.main_length = static_cast<uint32_t>(text.size());
        ASSERT_EQ(deppuset(run.rc->ca, copy, &r), 0u);
        ASSERT_EQ(deppuaccept(run.rc->ca, copy), 0u);
    }
    std::string stored_source(uint32_t modid, const std::string &name)
    {
        const std::vector<std::string> rows =
            tool("select DATA from TOOL_LTEXT where MODID = " + std::to_string(modid) +
                 " and ID = (select QROLFID_ST from TOOL_QUARRO where MODID = " + std::to_string(modid) +
                 " and NAME = '" + name + "')");
        std::string text;
        for (const std::string &row : rows)
            text += (text.empty() ? "" : "\n") + row;
        return text;
    }
};

const char kFormulaHeader[] = "function CF_PAYFormula return number is\nbegin\n\n return (";

// A formula's body and a unit of the report's own, edited in the language environment after
// the module was stored, are saved again into the database (the save writing only what
// changed) and into a text definition file; each store holds the new texts, the formula's as
// its body alone, and opening the module again makes the units from them.
TEST_P(UnitSources, EditedUnitsAreWhatTheSaveStores)
{
    defhandle *column = run.create(DEFK_COLUMN, "CF_PAY");
    defhandle *formula = unit_object(run.module, "CF_PAYFORMULA", DEFPU_COLUMN_FORMULA, 0, "2 * 21");
    auto *c = run.at<defobj_column>(column);
    c->data_type = 1;
    c->formula = formula;
    const uint32_t column_id = c->h.item_id;
    defmem_unlock(run.rc, column);
    run.at<defobj_text>(formula)->object_id = column_id;
    defmem_unlock(run.rc, formula);
    defhandle *step = unit_object(run.module, "pay_step", 0, 0, "procedure pay_step is begin null; end;");
    defobj_attach(run.rc, run.module, column, 0);
    defobj_attach(run.rc, run.module, step, 0);
    ASSERT_NE(live(formula), nullptr);
    ASSERT_NE(live(step), nullptr);
    ASSERT_EQ(unit_text(live(formula)), kFormulaHeader + std::string("2 * 21);\nend;"));

    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_DATABASE, "PAYROLL"), 1) << testing::PrintToString(run.messages());
    const uint32_t id = run.at<defobj_module>(run.module)->modid;
    defmem_unlock(run.rc, run.module);
    EXPECT_EQ(stored_source(id, "CF_PAYFORMULA"), "2 * 21");

    const std::string new_step = "procedure pay_step is n number; begin n := 7; end;";
    edit(live(formula), "6 * 7");
    edit(live(step), new_step);
    ASSERT_EQ(unit_text(live(formula)), kFormulaHeader + std::string("6 * 7);\nend;"));
    ASSERT_EQ(defmod_write_store(run.rc, run.module), 1) << testing::PrintToString(run.messages());
    EXPECT_EQ(stored_source(id, "CF_PAYFORMULA"), "6 * 7");
    EXPECT_EQ(stored_source(id, "pay_step"), new_step);

    TemporaryFolder folder{"unit-sources"};
    const std::string file = folder.str() + "/payroll.rex";
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_TEXT_FILE, file.c_str()), 1)
        << testing::PrintToString(run.messages());

    struct Opened {
        const char *store;
        int32_t kind;
        std::string name;
        uint32_t modid;
    };
    for (const Opened &o : {Opened{"database", DEFDB_DATABASE, "PAYROLL", id}, Opened{"text file", DEFDB_TEXT_FILE, file, 0}}) {
        SCOPED_TRACE(o.store);
        defhandle *back = defmod_open(run.rc, o.kind, o.name.c_str(), o.modid, 1);
        ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
        defhandle *f = defobj_find_by_name(run.rc, back, DEFK_PROGRAM_UNIT, "CF_PAYFORMULA");
        defhandle *s = defobj_find_by_name(run.rc, back, DEFK_PROGRAM_UNIT, "pay_step");
        ASSERT_NE(f, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(object_text(f), "6 * 7");
        EXPECT_EQ(object_text(s), new_step);
        ASSERT_NE(live(f), nullptr);
        ASSERT_NE(live(s), nullptr);
        EXPECT_EQ(unit_text(live(f)), kFormulaHeader + std::string("6 * 7);\nend;"));
        EXPECT_EQ(unit_text(live(s)), new_step);
        if (o.kind == DEFDB_DATABASE)
            defdb_rollback_module(run.rc, back);
        defmod_free(run.rc, back);
    }
}

// A formula's unit comes back from its stored code with the header it was saved with; when
// its column was renamed since, opening the module gives the unit the header of the column's
// new name and the object the unit's name.
TEST_P(UnitSources, OpeningFollowsARenamedOwner)
{
    defhandle *column = run.create(DEFK_COLUMN, "CF_PAY");
    defhandle *formula = unit_object(run.module, "CF_PAYFORMULA", DEFPU_COLUMN_FORMULA, 0, "2 * 21");
    auto *c = run.at<defobj_column>(column);
    c->data_type = 1;
    c->formula = formula;
    const uint32_t column_id = c->h.item_id;
    defmem_unlock(run.rc, column);
    run.at<defobj_text>(formula)->object_id = column_id;
    defmem_unlock(run.rc, formula);
    defobj_attach(run.rc, run.module, column, 0);
    ASSERT_EQ(defmod_save(run.rc, run.module, DEFDB_DATABASE, "PAYROLL"), 1) << testing::PrintToString(run.messages());
    const uint32_t id = run.at<defobj_module>(run.module)->modid;
    defmem_unlock(run.rc, run.module);

    // The column alone is renamed and written: the unit's stored code keeps the old header.
    defobj_mark_modified(run.rc, column);
    c = run.at<defobj_column>(column);
    defmem_free(run.rc, c->h.name);
    c->h.name = defmem_strdup(run.rc, "CF_NET");
    defmem_unlock(run.rc, column);
    ASSERT_EQ(defmod_write_store(run.rc, run.module), 1) << testing::PrintToString(run.messages());
    defobj_attach(run.rc, run.module, column, 1);

    defhandle *back = defmod_open(run.rc, DEFDB_DATABASE, "PAYROLL", id, 1);
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
    defhandle *f = defobj_find_by_name(run.rc, back, DEFK_PROGRAM_UNIT, "cf_netformula");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(live(f), nullptr);
    EXPECT_EQ(unit_text(live(f)), "function CF_NETFormula return number is\nbegin\n\n return (2 * 21);\nend;");
    EXPECT_EQ(object_text(f), "2 * 21");
    defdb_rollback_module(run.rc, back);
    defmod_free(run.rc, back);
}

// A run-only report, and a report saved to a binary file, keep their units' compiled code: a
// unit never compiled is compiled by the save, and comes back compiled from the file.
TEST_P(UnitSources, ABinaryOrRunOnlyReportIsCompiledWhenSaved)
{
    for (const int32_t type : {1, 5}) {
        SCOPED_TRACE(type);
        defhandle *module = defmod_new(run.rc, "PAYRUN", type);
        run.rc->current_module = module;
        defhandle *step = unit_object(module, "pay_step", 0, 0, "procedure pay_step is n number; begin n := 7; end;");
        defobj_attach(run.rc, module, step, 0);
        ASSERT_NE(live(step), nullptr);
        auto compiled = [&](dep_progunit *u) {
            deppu_request q{};
            q.mask1 = 0x10;
            return deppuget(run.rc->ca, u, &q) == 0 && q.compiled != nullptr;
        };
        ASSERT_FALSE(compiled(live(step)));
        TemporaryFolder folder{"unit-sources"};
        const std::string file = folder.str() + "/payrun";
        ASSERT_EQ(defmod_save(run.rc, module, DEFDB_BINARY_FILE, file.c_str()), 1)
            << testing::PrintToString(run.messages());
        EXPECT_TRUE(compiled(live(step)));
        defhandle *back = defmod_open(run.rc, DEFDB_BINARY_FILE, file.c_str(), 0, type);
        ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages());
        defhandle *s = defobj_find_by_name(run.rc, back, DEFK_PROGRAM_UNIT, "pay_step");
        ASSERT_NE(s, nullptr);
        ASSERT_NE(live(s), nullptr);
        EXPECT_TRUE(compiled(live(s)));
        defmod_free(run.rc, back);
        run.rc->current_module = run.module;
        defmod_free(run.rc, module);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, UnitSources, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
