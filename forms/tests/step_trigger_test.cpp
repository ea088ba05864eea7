// Old-style step triggers on a SQLite file and on the PostgreSQL server named by QUENDAL_PG:
// success and failure labels, the reverse flag, statements refused outside commit time,
// numbering from a sequence at commit time, and "#" commands reaching a user exit. What the
// steps wrote is checked with sqlite3 or psql.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "forms/test_host.h"
#include "iccd.h"
#include "ickds.h"
#include "ifksql.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"
#include "sif.h"

namespace {


// Steps chained in order (labels and flags as given).
struct trigger_steps {
    std::vector<iftsdf> steps;
    ifzmac_trigger_entry entry{};
    explicit trigger_steps(std::vector<iftsdf> list, int32_t kind = 41) : steps(std::move(list))
    {
        for (size_t k = 0; k + 1 < steps.size(); ++k) steps[k].next = &steps[k + 1];
        entry.kind = kind;
        entry.steps = steps.data();
    }
};

iftsdf sql(const char *text, uint8_t flags = 0, const char *label = nullptr, const char *success = nullptr,
              const char *failure = nullptr, const char *message = nullptr)
{
    return iftsdf{nullptr, uint8_t(flags | IFTS_SQL), text, message, label, success, failure};
}

struct StepTriggers : ::testing::TestWithParam<std::string> {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        c->current_run = &f.run;
        std::string database;
        if (GetParam() == "sqlite") {
            database = "sqlite:" + scratch.path("steps.db");
            check = "sqlite3 " + scratch.path("steps.db") + " ";
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            check = "psql \"" + std::string(pg) + "\" -qAtc ";
            database = "pg:" + std::string(pg);
        }
        const std::string user = "quendal@" + database;
        ASSERT_EQ(upilon(&lda, user.c_str(), -1, "", 0, 0), 0);
        c->common->connection = &lda;
        icgc_set_flags(c->common, ICGC_CONNECTED);
        c->common->connection_identity = 1;
        char banner[256];
        upivsn(&lda, banner, sizeof banner);
        ickds_detect_db_kind(c->common, banner, nullptr);
        ASSERT_EQ(ifzmac_init_frames(c), 0);
        table = "forms_s" + std::to_string(getpid());
        sequence = table + "_seq";
        run_sql("drop table if exists " + table);
        run_sql("create table " + table + " (id integer, name varchar(20))");
        run_sql("insert into " + table + " values (1, 'one')");
        if (GetParam() == "pg") run_sql("drop sequence if exists " + sequence);
        run_sql("create sequence " + sequence);
        ASSERT_EQ(upicom(&lda), 0);
    }
    void TearDown() override
    {
        if (!lda.connection) return;
        ifzmac_pop_all_frames(c);
        upirol(&lda);
        run_sql("drop table if exists " + table);
        run_sql("drop sequence " + sequence);
        upicom(&lda);
        ifkdb_free_state(c);
        upilof(&lda);
        c->common->connection = nullptr;
    }
    void run_sql(const std::string &text)
    {
        ifkzqn_node node{};
        int32_t error = 0;
        ifkzqn_run_statement(c, &node, text.c_str(), int32_t(text.size()), nullptr, nullptr, nullptr, nullptr,
                             nullptr, &error, IFKZ_KIND_OTHER);
        ifkzqn_cursor_reset(c, &node, 2, 1);
    }
    // Runs a trigger's steps in a frame of a kind: the frame's final status.
    int32_t fire(trigger_steps &t, int32_t frame_kind)
    {
        ifmc *frame = ifdff_push_frame(c, frame_kind, &t.entry, nullptr, 0);
        EXPECT_NE(frame, nullptr);
        int32_t reported = 0;
        EXPECT_EQ(ifzexe_run_step_trigger(c, frame, &reported), 0);
        const int32_t status = frame->status;
        ifbkf_finish_pending_action(c);
        return status;
    }
    std::string global(const char *name) { return forms_global(c, name); }
    std::string count() { return forms_shell(check + "\"select count(*) from " + table + "\""); }

    forms_contexts f;
    forms_scratch scratch;
    pifgc c = nullptr;
    upi_logon_area lda{};
    std::string check, table, sequence;
};

TEST_P(StepTriggers, LabelsAndTheReverseFlagDecideTheNextStep)
{
    const std::string none = "select 1 from " + table + " where id = 99";
    const std::string mark = "select 'success' into :global.took from dual";
    const std::string skipped = "select 'skipped' into :global.skipped from dual";
    const std::string after = "select name into :global.after from " + table + " where id = :global.key";
    ickds_set_global(c, "KEY", 3, "1", 1);
    // A query that finds no row, reversed, succeeds and goes on at its success label.
    trigger_steps reversed({sql(none.c_str(), IFTS_REVERSE, nullptr, "done"), sql(skipped.c_str()),
                            sql(mark.c_str(), 0, "done")});
    EXPECT_EQ(fire(reversed, IFMC_INTERACTIVE), 0);
    EXPECT_EQ(global("TOOK"), "success");
    EXPECT_EQ(global("SKIPPED"), "<none>");

    // A failing step without failure label or end flag goes on with the next step, status 0.
    trigger_steps failing({sql(none.c_str()), sql(after.c_str())});
    EXPECT_EQ(fire(failing, IFMC_INTERACTIVE), 0);
    EXPECT_EQ(global("AFTER"), "one");

    // With a failure label it goes on there; with the end flag it ends failed, or succeeded
    // with the success flag too; its failure message is shown.
    trigger_steps jump({sql(none.c_str(), 0, nullptr, nullptr, "done"), sql(skipped.c_str()),
                        sql(mark.c_str(), 0, "done")});
    EXPECT_EQ(fire(jump, IFMC_INTERACTIVE), 0);
    EXPECT_EQ(global("SKIPPED"), "<none>");
    trigger_steps ending({sql(none.c_str(), IFTS_END_ON_FAILURE, nullptr, nullptr, nullptr, "no such row"),
                          sql(skipped.c_str())});
    EXPECT_EQ(fire(ending, IFMC_INTERACTIVE), 1);
    EXPECT_STREQ(c->display, "no such row");
    trigger_steps quiet({sql(none.c_str(), IFTS_END_ON_FAILURE | IFTS_END_AS_SUCCESS), sql(skipped.c_str())});
    EXPECT_EQ(fire(quiet, IFMC_INTERACTIVE), 0);
    EXPECT_EQ(global("SKIPPED"), "<none>");

    // A statement the database refuses is an error: message 504 once, the trigger ends.
    trigger_steps broken({sql("select nosuchcolumn from dual"), sql(skipped.c_str())});
    EXPECT_EQ(fire(broken, IFMC_INTERACTIVE), 2);
    EXPECT_EQ(ifzerm[c->last_issued].number, 504u);
    EXPECT_STREQ(c->failed_statement, "select nosuchcolumn from dual");
}

TEST_P(StepTriggers, ChangesRunOnlyAtCommitTime)
{
    const std::string insert = "insert into " + table + " values (:global.id, 'new')";
    const std::string number = "select " + sequence + ".nextval into :global.id from dual";
    trigger_steps outside({sql(insert.c_str())});
    ickds_set_global(c, "ID", 2, "5", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fire(outside, IFMC_INTERACTIVE), 2);
    const std::string shown = testing::internal::GetCapturedStderr();
    char text[256];
    EXPECT_NE(shown.find(ifgc_message_text(c, 705, text, sizeof text, nullptr)), std::string::npos) << shown;
    upicom(&lda);
    EXPECT_EQ(count(), "1");

    // At commit time each insert is numbered from the sequence.
    trigger_steps pre_insert({sql(number.c_str()), sql(insert.c_str())}, 63);
    EXPECT_EQ(fire(pre_insert, IFMC_COMMIT), 0);
    EXPECT_EQ(global("ID"), "1");
    EXPECT_EQ(fire(pre_insert, IFMC_COMMIT), 0);
    EXPECT_EQ(global("ID"), "2");
    ASSERT_EQ(upicom(&lda), 0);
    EXPECT_EQ(forms_shell(check + "\"select id from " + table + " where name = 'new' order by id\""), "1\n2");
}

// The test's user exit: "#stamp" answers 0 after keeping its command, "#fatal" 535, any
// other name 1.
std::string exit_command;
uintptr_t locate_exit(const char *name, size_t length, const ls_handle *)
{
    const std::string n(name, length);
    return n == "stamp" ? 1 : n == "fatal" ? 2 : n == "refuse" ? 3 : 0;
}
int32_t execute_exit(uintptr_t exit, const char *command, size_t length, const char *, size_t, int32_t)
{
    exit_command.assign(command, length);
    return exit == 1 ? 0 : exit == 2 ? 535 : 7;
}

TEST_P(StepTriggers, CommandStepsCallTheUserExit)
{
    c->common->user_exit_library = dlopen(nullptr, RTLD_NOW);
    c->common->user_exit_locate = reinterpret_cast<void *>(&locate_exit);
    c->user_exit_execute = execute_exit;
    // A failing exit ends the trigger only with the end flag; a fatal one always does.
    struct row {
        const char *command;
        uint8_t flags;
        int32_t status;
    } rows[] = {{"#stamp here", 0, 0}, {"#fatal", 0, 2}, {"#refuse", 0, 0}, {"#refuse", IFTS_END_ON_FAILURE, 1}};
    for (const row &r : rows) {
        trigger_steps t({iftsdf{nullptr, r.flags, r.command, nullptr, nullptr, nullptr, nullptr}});
        EXPECT_EQ(fire(t, IFMC_INTERACTIVE), r.status) << r.command;
    }
    EXPECT_EQ(exit_command, "refuse");
    trigger_steps stamp({iftsdf{nullptr, 0, "#stamp here", nullptr, nullptr, nullptr, nullptr}});
    fire(stamp, IFMC_INTERACTIVE);
    EXPECT_EQ(exit_command, "stamp here");
    sif_unload_user_exits(c->common);
    c->user_exit_execute = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Databases, StepTriggers, ::testing::Values("sqlite", "pg"));

}  // namespace
