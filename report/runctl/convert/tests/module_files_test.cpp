// Module open, save under a new name, run-only files and delete, on files and on SQLite and
// PostgreSQL, with the alerts answered by a script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "conv_fixture.h"
#include "runctl.h"
#include "temporary_folder.h"

namespace {

// Opens, saves, generates and deletes modules through the fe_ functions and checks their return
// codes, messages and database rows. Answers stands in for the alert dialog: a test queues button
// numbers in next, the function under test takes them one by one, and asked keeps the questions.
// ModuleFiles builds on ConvStore, so its tests run once on SQLite and once on PostgreSQL. A test
// that makes a module current has to reset that before it frees the module.
struct Answers {
    static std::vector<int32_t> next;
    static std::vector<std::string> asked;
    static int32_t alert(run_context *, int32_t, const char *text, const int32_t *, int32_t default_button)
    {
        asked.push_back(text);
        // With no answer queued the default button is taken, so an unexpected question does not
        // stop the test; it shows in asked.
        if (next.empty()) return default_button;
        int32_t a = next.front();
        next.erase(next.begin());
        return a;
    }
};
std::vector<int32_t> Answers::next;
std::vector<std::string> Answers::asked;

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ModuleFiles : public ConvStore {
protected:
    TemporaryFolder folder{"module-files"};
    run_dialog_services dialogs{};
    void SetUp() override
    {
        // This override hides the base version, so the store has to be set up by an explicit call.
        ConvStore::SetUp();
        Answers::next.clear();
        Answers::asked.clear();
        dialogs.alert = Answers::alert;
        run.rc->dialogs = &dialogs;
    }
    std::string dir() { return folder.str(); }
};

// The last two cases show that rex counts as type 1, like rdf, and that a name without an
// extension falls back to type 1.
TEST(ModuleFileTypes, ExtensionGivesTheModuleType)
{
    ConvRun run;
    struct {
        const char *name;
        int32_t type;
    } cases[] = {{"a.rdf", 1}, {"dir/b.sql", 2}, {"c.doz", 4}, {"d.rep", 5}, {"e.rex", 1}, {"noext", 1}};
    for (const auto &c : cases) EXPECT_EQ(fe_module_type_of_file(run.rc, c.name), c.type) << c.name;
}

TEST_P(ModuleFiles, RunOnlyFileOpensForEveryProgramTypeButDesignTime)
{
    defhandle *module = sample_report(run.rc, "EMP");
    run_set_current_module_parts(run.rc, module);
    const std::string rep = dir() + "/emp.rep";
    // A nonzero result is success here.
    EXPECT_NE(fe_generate_runonly_file(run.rc, rep.c_str(), nullptr, nullptr), 0) << testing::PrintToString(run.messages());
    EXPECT_NE(read_all(rep).find("RUNONLY"), std::string::npos);
    // The module is what it was.
    auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, module));
    // Generating must not alter the module in memory: it is still type 1, although the file it
    // wrote opens as type 5 below.
    EXPECT_EQ(m->module_type, 1);
    EXPECT_EQ(defmod_name_text(run.rc, module), "EMP");
    defmem_unlock(run.rc, module);
    run_set_current_module_parts(run.rc, nullptr);
    defmod_free(run.rc, module);
    for (int32_t type : {1, 2, 3, 4, 5, 6, 7}) {
        run.rc->program_type = type;
        defhandle *opened = nullptr;
        int32_t module_type = 0;
        int32_t ok = fe_open_module(run.rc, 2, rep.c_str(), &opened, &module_type);
        // Program type 1 is the one that is refused. No module is handed over in that case, so
        // there is nothing to free.
        if (type == 1) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(run.last(), "KVX-0607: Module " + rep + " is a run-only report and cannot be opened here.");
        } else {
            ASSERT_EQ(ok, 1) << type << testing::PrintToString(run.messages());
            EXPECT_EQ(module_type, 5);
            defmod_free(run.rc, opened);
        }
    }
}

// The results seen here are 2 when the save may go ahead, 1 when the dialog stays open and 0 when
// it is given up. Answering 2, 4 and 1 to the question leads to 1, 0 and 2 in that order.
TEST_P(ModuleFiles, SaveAsAsksBeforeOverwritingTheFullName)
{
    defhandle *module = sample_report(run.rc, "PAYLIB");
    // Type 4 makes the function add .doz, so the bare name paylib collides with the paylib.doz
    // written below.
    static_cast<defobj_module *>(defmem_lock(run.rc, module))->module_type = 4;
    defmem_unlock(run.rc, module);
    run_set_current_module_parts(run.rc, module);
    const std::string bare = dir() + "/paylib";
    { std::ofstream(bare + ".doz") << "x"; }
    Answers::next = {2};
    EXPECT_EQ(fe_save_as_file(run.rc, 2, bare.c_str(), nullptr, nullptr), 1);
    ASSERT_EQ(Answers::asked.size(), 1u);
    EXPECT_EQ(Answers::asked[0], bare + ".doz exists. Replace it?");
    Answers::next = {4};
    EXPECT_EQ(fe_save_as_file(run.rc, 2, bare.c_str(), nullptr, nullptr), 0);
    Answers::next = {1};
    EXPECT_EQ(fe_save_as_file(run.rc, 2, bare.c_str(), nullptr, nullptr), 2);
    // A name typed with its extension is not checked here.
    EXPECT_EQ(fe_save_as_file(run.rc, 2, (bare + ".doz").c_str(), nullptr, nullptr), 2);
    // Still three, one for each bare name above: the call with the typed extension asked nothing.
    EXPECT_EQ(Answers::asked.size(), 3u);
    // An invalid definition name stays refused, the dialog open.
    EXPECT_EQ(fe_save_as_file(run.rc, 2, (dir() + "/bad name").c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(run.last(), "KVX-0521: The module cannot be saved under the name " + dir() + "/bad name.");
    run_set_current_module_parts(run.rc, nullptr);
    defmod_free(run.rc, module);
}

// Follows one module through save, overwrite and delete, beside a module of another owner whose
// rows have to survive all of it.
TEST_P(ModuleFiles, DatabaseSaveAsAndDelete)
{
    defhandle *module = sample_report(run.rc, "PAYROLL");
    ASSERT_EQ(defmod_save(run.rc, module, DEFDB_DATABASE, "PAYROLL"), 1) << testing::PrintToString(run.messages());
    // The rollback does not take back the save: the count below still finds the module's row.
    defdb_rollback_module(run.rc, module);
    defmod_free(run.rc, module);
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE"), "1");
    // Another user's module of that name cannot be saved over.
    sql("insert into TOOL_MODULE (PRODUCT, MODTYPE, OWNER, MODNAME, MODID) values ('Dolbrin', 'REPORT', 'OTHER', 'PAY', 900)");
    // Gives the other user's module one long value, which is counted again after the delete at the
    // end.
    sql("insert into TOOL_LTEXT (owner, modid, id, lpageid, lflen, n, datalen) values ('OTHER', 900, 1, 0, 0, 0, 0)");
    defhandle *current = sample_report(run.rc, "EMP");
    run_set_current_module_parts(run.rc, current);
    EXPECT_EQ(fe_save_as_file(run.rc, 1, "OTHER.PAY", nullptr, nullptr), 1);
    EXPECT_EQ(run.last(), "KVX-0521: The module cannot be saved under the name OTHER.PAY.");
    // Over the user's own module: asked, and Yes clears its rows, its long values (the query
    // text) included; the save that follows writes the module under a fresh id.
    const std::string old_id = tool("select MODID from TOOL_MODULE where MODNAME = 'PAYROLL'");
    // Adds up the rows of both long value tables for one module id and returns the sum as text, so
    // "0" means that neither holds any.
    auto long_rows_of = [&](const std::string &id) {
        return tool("select (select count(*) from TOOL_LTEXT where modid = " + id +
                    ") + (select count(*) from TOOL_LRAW where modid = " + id + ")");
    };
    // Proves that there was something to clear; otherwise the zero after the overwrite would say
    // nothing.
    EXPECT_NE(long_rows_of(old_id), "0");
    Answers::next = {1};
    EXPECT_EQ(fe_save_as_file(run.rc, 1, "PAYROLL", nullptr, nullptr), 2) << testing::PrintToString(run.messages());
    // fe_save_as_file only clears the way: the field rows are gone and nothing is written until
    // defmod_save below.
    EXPECT_EQ(tool("select count(*) from GUQ2_FIELD"), "0");
    EXPECT_EQ(long_rows_of(old_id), "0");
    ASSERT_EQ(defmod_save(run.rc, current, DEFDB_DATABASE, "PAYROLL"), 1) << testing::PrintToString(run.messages());
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE where MODNAME = 'PAYROLL'"), "1");
    run_set_current_module_parts(run.rc, nullptr);
    defdb_rollback_module(run.rc, current);
    defmod_free(run.rc, current);

    int32_t type = 0;
    uint32_t modid = 0;
    // Button 4 turns the deletion down: the result is 0 and the module's row is still there.
    Answers::next = {4};
    EXPECT_EQ(fe_delete_module_from_db(run.rc, "PAYROLL", &type, nullptr, nullptr, &modid), 0);
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE where MODNAME = 'PAYROLL'"), "1");
    // The query text is a long value; the other user's module keeps its own.
    const std::string payroll_id = tool("select MODID from TOOL_MODULE where MODNAME = 'PAYROLL'");
    EXPECT_NE(payroll_id, old_id);
    EXPECT_NE(long_rows_of(payroll_id), "0");
    // Open modules of that id leave the run's list of database modules; others stay (on
    // PostgreSQL: a SQLite lock on another module would hold the whole file).
    defhandle *open_copy = defmod_new(run.rc, "PAYROLL", 1), *other = defmod_new(run.rc, "PAY", 1);
    for (auto [h, id] : {std::pair{open_copy, (uint32_t)std::stoul(payroll_id)}, std::pair{other, 900u}}) {
        static_cast<defobj_module *>(defmem_lock(run.rc, h))->modid = id;
        defmem_unlock(run.rc, h);
    }
    if (!run.rc->database_modules) run.rc->database_modules = calpcreate(run.rc->ca, 0, nullptr);
    // Emptied first, so that the count after the delete covers just the entries put in here.
    calpclear(run.rc->ca, run.rc->database_modules);
    const bool keeps_other = GetParam() == Kind::postgres;
    // The copy goes in twice, on both sides of the other module, so a delete that removed only the
    // first match would leave an entry behind.
    for (defhandle *h : {open_copy, other, open_copy})
        if (h != other || keeps_other) calpinsert(run.rc->ca, run.rc->database_modules, -2, (uintptr_t)h);
    Answers::next = {1};
    EXPECT_EQ(fe_delete_module_from_db(run.rc, "PAYROLL", &type, nullptr, nullptr, &modid), 1)
        << testing::PrintToString(run.messages());
    EXPECT_EQ(type, 1);
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE where MODNAME = 'PAYROLL'"), "0");
    EXPECT_EQ(long_rows_of(payroll_id), "0");
    EXPECT_EQ(tool("select count(*) from TOOL_LTEXT where modid = 900"), "1");
    // On PostgreSQL the other module's entry remains, so one is left; on SQLite it was not
    // inserted and the list ends empty.
    ASSERT_EQ(calpnitems(run.rc->ca, run.rc->database_modules), keeps_other ? 1 : 0);
    if (keeps_other) {
        EXPECT_EQ(calpitem(run.rc->ca, run.rc->database_modules, 0), (uintptr_t)other);
    }
    // The list holds bare handles, so it is emptied before the modules behind them are freed.
    calpclear(run.rc->ca, run.rc->database_modules);
    defmod_free(run.rc, open_copy);
    defmod_free(run.rc, other);
    // The module is already gone, so no answer is queued: the call fails with a message of its
    // own.
    EXPECT_EQ(fe_delete_module_from_db(run.rc, "PAYROLL", &type, nullptr, nullptr, &modid), 0);
    EXPECT_EQ(run.last(), "KVX-0535: Module PAYROLL is not found.");
    type = 2;
    EXPECT_EQ(fe_delete_module_from_db(run.rc, "OTHER.PAY", &type, nullptr, nullptr, &modid), 0);
    EXPECT_EQ(run.last(), "KVX-0536: Module OTHER.PAY belongs to another user.");
}

INSTANTIATE_TEST_SUITE_P(Databases, ModuleFiles, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
