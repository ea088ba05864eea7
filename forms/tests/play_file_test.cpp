// Play files driving the runtime from a shell: the events of a play file are replayed as if
// typed and the state log says what changed after each; play errors end play with their
// ERROR statement; recording the same events again writes the same script.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "forms/form_code_compiler.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "rows_form.h"
#include "wait_until.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file without the lines that carry the date and time of the run.
std::string without_dates(const std::string &text)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("SYSDATE", 0) != 0 && line.rfind("# Created: ", 0) != 0) out += line + "\n";
    return out;
}

struct Play : ::testing::Test {
    forms_scratch scratch;
    std::string module;
    void SetUp() override
    {
        form_desc desc;
        desc.name = "ORDERS";
        form_block_desc block;
        block.name = "CONTROL";
        form_item_desc id, note;
        id.name = "ID";
        note.name = "NOTE";
        block.items = {id, note};
        desc.blocks = {block};
        module = module_writer().form(desc).write(scratch.path("orders.fmx"));
    }
    int run(const std::string &script, const std::string &extra = "")
    {
        std::ofstream(scratch.path("in.play")) << script;
        const std::string command = std::string(AMBERVIK_PATH) + " " + module + " PLAY=" + scratch.path("in.play") +
                                    " LOG=" + scratch.path("state.log") + extra + " >" + scratch.path("out") + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string log() { return read_file(scratch.path("state.log")); }
    std::string output() { return read_file(scratch.path("out")); }
};

TEST_F(Play, APlayFileTypesIntoTheFormAndTheStateLogFollows)
{
    EXPECT_EQ(run("# two values and a key\n"
                  "VALUE ORDERS CONTROL ID 1 \"four two\"\n"
                  "KEY Next_item\n"
                  "VALUE ORDERS CONTROL NOTE 1 \"a \\\"quoted\\\" note\" AUTO-SKIP\n"
                  "KEY Exit\n"),
              0)
        << output();
    EXPECT_EQ(without_dates(log()), read_file(std::string(QUENDAL_TEST_DIR) + "/tests/play_state.log")) << output();
}
}  // namespace

namespace {

TEST_F(Play, ErrorsInThePlayFileEndPlayWithTheirStatement)
{
    struct row {
        std::string script, error;
    } rows[] = {
        {"KEY Next_item\nPRESS Next_item\n", "ERROR CMD_UNKNOWN \"Play event 'PRESS' unknown, line 2\""},
        {"VALUE ORDERS CONTROL ID 1 x SKIP\n", "ERROR CMD_SYNTAX \"Play event 'VALUE' syntax error, line 1\""},
        {"WINDOW ORDERS WINDOW1 RESIZE 10\n", "ERROR CMD_SYNTAX \"Play event 'WINDOW' syntax error, line 1\""},
        {"VALUE ORDERS CONTROL NOTE 1 x\n", "ERROR EOF \"Premature EOF\""},
        {"VALUE ORDERS NOBLOCK NOTE 1 x\n",
         "ERROR LOC_INVALID \"Play event 'VALUE' has invalid location,  line 1\""},
    };
    for (const row &r : rows) {
        EXPECT_EQ(run(r.script), 0) << output();
        const std::string text = log();
        EXPECT_NE(text.find("\n" + r.error + "\n"), std::string::npos) << r.script << text;
    }
}

TEST_F(Play, RecordingThePlayedEventsWritesTheSameScript)
{
    const std::string script = "VALUE ORDERS CONTROL ID 1 \"with\ttab\"\nKEY Next_item\n"
                               "VALUE ORDERS CONTROL NOTE 1 \"back\\\\slash and \\\"quote\\\"\" AUTO-SKIP\nNOOP\nKEY Exit\n";
    ASSERT_EQ(run(script, " RECORD=" + scratch.path("first.play")), 0) << output();
    const std::string first = read_file(scratch.path("first.play"));
    EXPECT_EQ(first.rfind("# Merrow 4.5 Event File\n# Created: ", 0), 0u) << first;
    EXPECT_NE(first.find("\nVALUE ORDERS CONTROL ID 1 \"with\\ttab\"\n\n# 1 - ORDERS:CONTROL.ID\nKEY Next_item\n"),
              std::string::npos)
        << first;
    std::ofstream(scratch.path("again.play")) << first;
    const std::string command = std::string(AMBERVIK_PATH) + " " + module + " PLAY=" + scratch.path("again.play") +
                                " RECORD=" + scratch.path("second.play") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(without_dates(read_file(scratch.path("second.play"))), without_dates(first));
}

}  // namespace

namespace {

TEST_F(Play, StatisticsOfARunGoToTheTemporaryFolder)
{
    const std::string command = "TMP=" + scratch.folder + " " + std::string(AMBERVIK_PATH) + " " + module +
                                " STATISTICS=SUMMARY >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The form's entry and the begin and end of its run.
    EXPECT_EQ(read_file(scratch.path("orders.fmx.dat")).size(), 240u);
}

}  // namespace

namespace {

TEST_F(Play, ADefaultMenuCommandIsReplayedAndRecordedByItsLabels)
{
    form_desc desc;
    desc.name = "ORDERS";
    desc.menu_module = "default";
    form_block_desc block;
    block.name = "CONTROL";
    form_item_desc id, note;
    id.name = "ID";
    note.name = "NOTE";
    block.items = {id, note};
    desc.blocks = {block};
    module = module_writer().form(desc).write(scratch.path("menu.fmx"));
    EXPECT_EQ(run("MENU DEFAULT &Field &Next\nKEY Exit\n", " RECORD=" + scratch.path("rec.play")), 0) << output();
    EXPECT_NE(log().find("# 1 - ORDERS:CONTROL.NOTE - KEY\n"), std::string::npos) << log();
    EXPECT_NE(read_file(scratch.path("rec.play")).find("\nMENU DEFAULT &Field &Next\n"), std::string::npos)
        << read_file(scratch.path("rec.play"));
}

}  // namespace

namespace {

struct ScrollPlay : ::testing::TestWithParam<std::pair<const char *, int>> {
    forms_scratch scratch;
    const rows_form rows = make_rows_form(scratch);
};

// The scroll statements of a play file move the block's window and the cursor as the bar
// moved them: the value typed after them lands in the record they went to, as sqlite3 reads.
// The bar spans the records fetched (four, one window) and one window more; a record still in
// the window keeps the cursor.
TEST_P(ScrollPlay, TheValueTypedAfterTheScrollsLandsInTheRecordTheyWentTo)
{
    ASSERT_FALSE(rows.module.empty());
    const auto &[scrolls, record] = GetParam();
    std::ofstream(scratch.path("in.play")) << "KEY Execute_query\n" << scrolls << "VALUE ROWS T M " << record
                                           << " \"moved\"\nKEY Commit_form\nKEY Exit\n";
    const std::string command = std::string(AMBERVIK_PATH) + " " + rows.module + " USERID=scott/tiger@" + rows.db +
                                " PLAY=" + scratch.path("in.play") + " LOG=" + scratch.path("state.log") + " >" +
                                scratch.path("out") + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(scratch.path("out"));
    EXPECT_EQ(forms_shell("sqlite3 " + rows.db + " \"select group_concat(n) from t where m = 'moved'\""),
              std::to_string(record))
        << read_file(scratch.path("out")) << read_file(scratch.path("state.log"));
    EXPECT_EQ(forms_shell("sqlite3 " + rows.db + " 'select count(*) from t'"), "12");
}

INSTANTIATE_TEST_SUITE_P(
    Statements, ScrollPlay,
    ::testing::Values(std::pair{"", 1}, std::pair{"SCROLL ROWS T UP ONE\nSCROLL ROWS T UP ONE\n", 3},
                      std::pair{"SCROLL ROWS T UP ONE\nSCROLL ROWS T UP ONE\nSCROLL ROWS T DOWN ONE\n", 3},
                      std::pair{"SCROLL ROWS T UP PAGE\n", 4}, std::pair{"SCROLL ROWS T TO RECORD 5\n", 5},
                      std::pair{"SCROLL ROWS T TO RECORD 9\n", 5},
                      std::pair{"SCROLL ROWS T TO RECORD 5\nSCROLL ROWS T TO TOP\n", 1},
                      std::pair{"SCROLL ROWS T TO BOTTOM\n", 4}, std::pair{"SCROLL ROWS T UP PAGE\nSCROLL ROWS T DOWN PAGE\n", 4}));

}  // namespace

#include <unistd.h>

#include "postgres_server.h"

namespace {

// The sample: its database on both servers, and its form walked by its key script.
TEST(Sample, TheOrdersDatabaseLoadsIntoSqliteAndPostgres)
{
    forms_scratch scratch;
    const std::string sql = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms/orders.sql";
    const std::string query = "select count(*), sum(amount), count(distinct customer_id), "
                              "(select count(*) from customers where lower(name) like '%ab%'), "
                              "(select next_id from order_ids) from orders";
    EXPECT_EQ(forms_shell("sqlite3 " + scratch.path("orders.db") + " < " + sql + " && sqlite3 -csv " +
                          scratch.path("orders.db") + " \"" + query + "\""),
              "200,104759.0,20,5,201");
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string schema = "forms_sample_" + std::to_string(::getpid());
    const std::string psql = "psql '" + std::string(pg) + "' -q -v ON_ERROR_STOP=1";
    forms_shell(psql + " -c 'create schema " + schema + "'");
    EXPECT_EQ(forms_shell("PGOPTIONS='-c search_path=" + schema + "' " + psql + " -f " + sql + " && PGOPTIONS='-c search_path=" +
                          schema + "' " + psql + " -At -F, -c \"" + query + "\""),
              "200,104759.00,20,5,201");
    forms_shell(psql + " -c 'drop schema " + schema + " cascade'");
}

TEST(Sample, TheWalkScriptGivesTheGoldenStateLog)
{
    forms_scratch scratch;
    const std::string dir = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms";
    const std::string command = std::string(AMBERVIK_PATH) + " " + dir + "/orders.fmx PLAY=" + dir +
                                "/walk.play LOG=" + scratch.path("state.log") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(without_dates(read_file(scratch.path("state.log"))), read_file(dir + "/walk.log"));
}

}  // namespace

namespace {

// The sample against a real database: its key script queries the customers matching "_ab%",
// walks to their orders, changes an amount, deletes an order, inserts one (its id taken by the
// PRE-INSERT step trigger from ORDER_IDS) and commits.
struct SampleDatabase : ::testing::TestWithParam<std::string> {
    forms_scratch scratch;
    std::string dir = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms";
    std::string user, environment, query, schema, psql, load;
    void SetUp() override
    {
        if (GetParam() == "sqlite") {
            const std::string db = scratch.path("orders.db");
            user = "scott/tiger@" + db;
            query = "sqlite3 -csv " + db + " ";
            load = "rm -f " + db + " && sqlite3 " + db + " < " + dir + "/orders.sql";
        } else {
            const char *pg = test_postgres();
            ASSERT_NE(pg, nullptr);
            schema = "forms_orders_" + std::to_string(::getpid());
            psql = "psql '" + std::string(pg) + "' -q -v ON_ERROR_STOP=1";
            environment = "PGOPTIONS='-c search_path=" + schema + "' ";
            load = psql + " -c 'drop schema if exists " + schema + " cascade' -c 'create schema " + schema + "' && " +
                   environment + psql + " -f " + dir + "/orders.sql 2>/dev/null";
            user = "quendal/unused@pg:" + std::string(pg);
            query = environment + psql + " -At -F, -c ";
        }
        ASSERT_EQ(forms_shell(load + " && echo ok"), "ok");
    }
    void TearDown() override
    {
        if (!schema.empty()) forms_shell(psql + " -c 'drop schema " + schema + " cascade' 2>/dev/null");
    }
    // Plays a script with a state log (and a record file when asked); the output of the run.
    std::string module = dir + "/orders.fmx";
    std::string play(const std::string &script, const std::string &record = "", const char *launcher = AMBERVIK_PATH)
    {
        const std::string command = environment + launcher + " " + module + " 'USERID=" + user + "' PLAY=" +
                                    script + " LOG=" + scratch.path("state.log") +
                                    (record.empty() ? "" : " RECORD=" + record) + " 2>&1";
        return forms_shell(command);
    }
    // The rows of customer 10's orders (the first the sample's criterion finds) and the next
    // id, the same text on both databases.
    std::string rows()
    {
        return forms_shell(query + "\"select order_id, substr(cast(order_date as text), 1, 10), "
                                   "cast(round(amount * 100) as integer), status from orders where customer_id = 10 "
                                   "order by order_id\"") +
               "\n" + forms_shell(query + "\"select next_id from order_ids\"");
    }
    // Order 20's amount changed to 7.77 among the orders the criterion "Abb%" finds, then the
    // keys `asking`, which ask whether to save the change, answered by the script's ALERT with
    // Yes and then No, and the keys `after`: Yes commits the amount, No leaves the row as it was
    // (read from the database after each). `also` checks more after each answer.
    void change_answered(const std::string &name, const std::string &asking, const std::string &after,
                         const std::function<void()> &also = nullptr)
    {
        const std::string amount =
            query + "\"select cast(round(amount * 100) as integer) from orders where order_id = 20\"";
        for (const auto &[answer, expected] : {std::pair<std::string, std::string>{"Yes", "777"}, {"No", "60380"}}) {
            SCOPED_TRACE(answer);
            ASSERT_EQ(forms_shell(load + " && echo ok"), "ok");
            const std::string script = scratch.path(name);
            std::ofstream(script) << "KEY Enter_query\nVALUE ORDERS CUSTOMERS NAME 1 Abb%\nKEY Execute_query\n"
                                     "KEY Next_block\nVALUE ORDERS ORDERS AMOUNT 1 7.77\n"
                                  << asking << "ALERT " << answer << "\n" << after;
            const std::string output = play(script);
            EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
            EXPECT_EQ(forms_shell(amount), expected) << output;
            if (also)
                also();
        }
    }
};

TEST_P(SampleDatabase, TheKeyScriptChangesInsertsDeletesAndCommits)
{
    const std::string before = rows();
    EXPECT_NE(play(dir + "/orders.play").find("Transaction complete: 3 records applied"), std::string::npos);
    std::string expected = before;
    // Order 7's amount changed, order 27 deleted, order 201 inserted with the next id.
    expected.replace(expected.find("7,2026-08-22,56433,O"), 20, "7,2026-08-22,123450,O");
    expected.erase(expected.find("27,2026-04-26,16813,C\n"), 22);
    expected.replace(expected.find("187,2026-08-02,95853,O\n201"), 26, "187,2026-08-02,95853,O\n201,2026-12-30,1025,O\n202");
    EXPECT_EQ(rows(), expected);
    // The state log is the same golden file on both databases.
    EXPECT_EQ(without_dates(read_file(scratch.path("state.log"))), read_file(dir + "/orders.log"));
    // Recording the played events writes the committed script again.
    ASSERT_EQ(forms_shell(load + " && echo ok"), "ok");
    play(dir + "/orders.play", scratch.path("again.play"));
    EXPECT_EQ(without_dates(read_file(scratch.path("again.play"))), without_dates(read_file(dir + "/orders.play")));
    EXPECT_EQ(rows(), expected);
}

// A commit with nothing to save leaves the blank record new: typed into, it takes no lock (there
// is no row to lock, so a lock would find it "deleted by another user") and is inserted at the
// next commit.
TEST_P(SampleDatabase, ACommitWithNothingToSaveLeavesTheBlankRecordNew)
{
    const std::string script = scratch.path("blank.play");
    std::ofstream(script) << "KEY Commit_form\nVALUE ORDERS CUSTOMERS CUSTOMER_ID 1 21\n"
                             "VALUE ORDERS CUSTOMERS NAME 1 ab\nVALUE ORDERS CUSTOMERS CITY 1 BATH\n"
                             "KEY Commit_form\nKEY Exit\n";
    const std::string output = play(script);
    EXPECT_NE(output.find("No changes to save."), std::string::npos) << output;
    EXPECT_EQ(output.find("deleted by another user"), std::string::npos) << output;
    EXPECT_NE(output.find("Transaction complete: 1 records applied"), std::string::npos) << output;
    EXPECT_EQ(forms_shell(query + "\"select customer_id, name, city from customers where customer_id > 20\""),
              "21,ab,BATH");
}

// The sample's two step triggers rewritten as Quarro triggers, compiled against the sample
// database and stored in the module: the key script gives the same rows and state log, and the
// status is refused with the same message.
TEST_P(SampleDatabase, QuarroTriggersReplayTheKeyScriptToTheSameRowsAndLog)
{
    module = scratch.path("quarro.fmx");
    ASSERT_EQ(forms_shell(environment + BUILD_ORDERS_FORM + " --quarro " + module + " '" + user + "' && echo ok"), "ok");
    const std::string before = rows();
    const std::string output = play(dir + "/orders.play");
    EXPECT_NE(output.find("Transaction complete: 3 records applied"), std::string::npos) << output;
    // The code's cursors went with the logoff, before the form closed.
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    std::string expected = before;
    expected.replace(expected.find("7,2026-08-22,56433,O"), 20, "7,2026-08-22,123450,O");
    expected.erase(expected.find("27,2026-04-26,16813,C\n"), 22);
    expected.replace(expected.find("187,2026-08-02,95853,O\n201"), 26, "187,2026-08-02,95853,O\n201,2026-12-30,1025,O\n202");
    EXPECT_EQ(rows(), expected) << "the PRE-INSERT code took the id and moved it on";
    EXPECT_EQ(without_dates(read_file(scratch.path("state.log"))), read_file(dir + "/orders.log"));
    ASSERT_EQ(forms_shell(load + " && echo ok"), "ok");
    EXPECT_NE(play(dir + "/checks.play").find("Status must be O (open) or C (closed)."), std::string::npos);
    EXPECT_EQ(rows(), before);
}

// Exit with a changed amount asks whether to save it, and the script's ALERT statement
// answers: Yes commits the amount, No leaves the row as it was.
TEST_P(SampleDatabase, ExitAsksBeforeItDropsAChange)
{
    change_answered("exit.play", "KEY Exit\n", "", [&] {
        EXPECT_NE(read_file(scratch.path("state.log")).find("- ALERT\n"), std::string::npos);
    });
}

// Execute_query in the orders with a changed amount asks whether to save it before the query
// replaces the records: Yes commits the amount, No lets the query drop it.
TEST_P(SampleDatabase, AQueryAsksBeforeItDropsAChange)
{
    change_answered("requery.play", "KEY Execute_query\n", "KEY Exit\n");
}

// Errors in the script: an empty required amount keeps the cursor on the item with its
// message; an amount that is no number never reaches a row (SQLite would keep it as text).
TEST_P(SampleDatabase, ErrorsInTheScriptChangeNoRow)
{
    const std::string before = rows();
    const std::string output = play(dir + "/errors.play");
    EXPECT_NE(output.find("Field must be entered."), std::string::npos) << output;
    EXPECT_NE(output.find("Unable to update the record."), std::string::npos) << output;
    EXPECT_EQ(output.find("Transaction complete"), std::string::npos) << output;
    EXPECT_EQ(rows(), before);
    // The Next_item after the empty amount left the cursor where it was.
    const std::string log = read_file(scratch.path("state.log"));
    EXPECT_NE(log.find("# 8 - ORDERS:ORDERS.AMOUNT - KEY\nEND\n\n# 9 - ORDERS:ORDERS.AMOUNT - VALUE\n"), std::string::npos)
        << log;
    if (GetParam() == "sqlite") {
        EXPECT_EQ(forms_shell(query + "\"select typeof(amount) from orders where order_id = 20\""), "real");
    }
}

// The text items check the values as the cursor leaves them: '12..5' in the amount is no
// number and is refused, an empty amount is required, and the
// status's step trigger refuses 'X' with its message; each time the cursor stays on the item,
// and no row changes.
TEST_P(SampleDatabase, TypedValuesAreCheckedWhereTheyAreTyped)
{
    const std::string before = rows();
    const std::string output = play(dir + "/checks.play");
    const std::string log = read_file(scratch.path("state.log"));
    EXPECT_NE(output.find("Only one decimal character is allowed in a number."), std::string::npos) << output;
    const size_t required = output.find("Field must be entered.");
    const size_t status = output.find("Status must be O (open) or C (closed).");
    EXPECT_NE(required, std::string::npos) << output;
    EXPECT_NE(status, std::string::npos) << output;
    EXPECT_LT(required, status);
    // Each Next_item after a refused value left the cursor on the item.
    for (const char *entry : {"# 8 - ORDERS:ORDERS.AMOUNT - KEY\nEND\n\n# 9 - ORDERS:ORDERS.AMOUNT - VALUE",
                              "# 10 - ORDERS:ORDERS.AMOUNT - KEY\nEND\n\n# 11 - ORDERS:ORDERS.AMOUNT - VALUE",
                              "# 14 - ORDERS:ORDERS.STATUS - KEY\nEND\n\n# 15 - ORDERS:ORDERS.STATUS - KEY"})
        EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
    EXPECT_EQ(rows(), before);
}

// Locking on PostgreSQL: another session's change to the queried row, made through HOST by the
// test variant's KEY-NXTKEY trigger, stops the form's change with message 25 naming the item;
// a session holding the row FOR UPDATE brings the keep-waiting question after the 2nd and the
// 4th attempt, answered by the play file's ALERT statements.
TEST_P(SampleDatabase, AnotherSessionsChangeOrLockStopsTheFormsChange)
{
    if (GetParam() != "pg") GTEST_SKIP() << "a second session cannot write while the form's SQLite session reads";
    const std::string variant = scratch.path("locking.fmx");
    const std::string update = "psql \"" + std::string(test_postgres()) + "\" -qc \"update orders set amount = 1 where order_id = 20\"";
    ASSERT_EQ(forms_shell(std::string(BUILD_ORDERS_FORM) + " " + variant + " '" + update + "' && echo ok"), "ok");
    const std::string changed = forms_shell(environment + AMBERVIK_PATH + " " + variant + " 'USERID=" + user +
                                            "' PLAY=" + dir + "/locking.play 2>&1");
    EXPECT_NE(changed.find("Record changed by another user: item AMOUNT differs."), std::string::npos) << changed;
    EXPECT_NE(changed.find("No changes to save."), std::string::npos) << changed;
    EXPECT_EQ(forms_shell(query + "\"select amount from orders where order_id = 20\""), "1.00");

    // The row held FOR UPDATE by another session while the form tries to lock it.
    const std::string held = environment + psql + " -c begin -c \"select 1 from orders where order_id = 20 for update\"" +
                             " -c \"select pg_sleep(3)\" -c commit >/dev/null 2>&1 &";
    std::system(held.c_str());
    ASSERT_TRUE(wait_until([&] {
        return forms_shell(psql + " -Atc \"select count(*) from pg_locks l join pg_class c on c.oid = l.relation "
                                  "where c.relname = 'orders' and l.mode = 'RowShareLock'\"") != "0";
    })) << "the other session never held the row";
    const std::string waited = play(dir + "/waiting.play");
    EXPECT_NE(waited.find("Unable to reserve the record for update or delete."), std::string::npos) << waited;
    // Both answers were taken by questions: none was left over as an event.
    EXPECT_EQ(read_file(scratch.path("state.log")).find("ERROR"), std::string::npos);
    EXPECT_EQ(forms_shell(query + "\"select amount from orders where order_id = 20\""), "1.00");
}

INSTANTIATE_TEST_SUITE_P(Databases, SampleDatabase, ::testing::Values("sqlite", "pg"));

// The savepoint name a trigger reads while the form rolls back: a called form stands on the
// savepoint its call took (FM_1); clearing it back to that savepoint names it, clearing it with
// a full rollback names none, since no savepoint is gone back to.
struct SavepointName : ::testing::TestWithParam<std::pair<const char *, const char *>> {};

std::vector<unsigned char> compiled(const std::string &source)
{
    form_code_compiler compiler;
    if (!compiler.ready())
        return {};
    compiler.block = "CONTROL";
    std::string errors;
    std::vector<unsigned char> code = compiler.compile(source, &errors);
    EXPECT_FALSE(code.empty()) << errors;
    return code;
}

std::string control_form(forms_scratch &scratch, const std::string &name, std::vector<form_trigger_desc> triggers)
{
    form_desc desc;
    desc.name = name;
    form_block_desc block;
    block.name = "CONTROL";
    form_item_desc note;
    note.name = "NOTE";
    block.items = {note};
    desc.blocks = {block};
    desc.trigger_lists = {{"", "", std::move(triggers)}};
    return module_writer().form(desc).write(scratch.path(name + ".fmx"));
}

TEST_P(SavepointName, ARollbackTriggerReadsTheSavepointGoneBackTo)
{
    forms_scratch scratch;
    const std::string db = scratch.path("saves.db");
    ASSERT_EQ(forms_shell("sqlite3 '" + db + "' 'create table t (n integer)' && echo ok"), "ok");
    const int32_t key_next_key = 30, on_rollback = 57;
    const std::string called = control_form(
        scratch, "CALLED",
        {{key_next_key,
          0x02,
          "",
          {},
          compiled(
              std::string("BEGIN MERROW40.MESSAGE('clearing'); MERROW40.CLEAR_FORM(MERROW40.NO_COMMIT, MERROW40.") +
              GetParam().first + "); END;")},
         {on_rollback,
          0x02,
          "",
          {},
          compiled("BEGIN MERROW40.MESSAGE('rolling back to [' || "
                   "MERROW40.GET_APPLICATION_PROPERTY(MERROW40.SAVEPOINT_NAME) || ']'); END;")}});
    ASSERT_FALSE(called.empty());
    const std::string caller =
        control_form(scratch, "CALLER",
                     {{key_next_key,
                       0x02,
                       "",
                       {},
                       compiled("BEGIN MERROW40.CALL_FORM('" + called +
                                "', MERROW40.NO_HIDE, MERROW40.NO_REPLACE, MERROW40.NO_QUERY_ONLY, NULL); END;")}});
    ASSERT_FALSE(caller.empty());
    std::ofstream(scratch.path("run.play")) << "KEY Next_key\nKEY Next_key\nKEY Exit\nKEY Exit\n";
    const std::string output =
        forms_shell("cd '" + scratch.folder + "' && " + std::string(AMBERVIK_PATH) + " " + caller +
                    " 'USERID=scott/tiger@" + db + "' PLAY=" + scratch.path("run.play") + " 2>&1");
    const size_t clearing = output.find("clearing");
    ASSERT_NE(clearing, std::string::npos) << output;
    const size_t shown = output.find("rolling back to [", clearing);
    ASSERT_NE(shown, std::string::npos) << output;
    EXPECT_EQ(output.substr(shown, output.find('\n', shown) - shown),
              std::string("rolling back to [") + GetParam().second + "]")
        << output;
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Clear, SavepointName,
                         ::testing::Values(std::make_pair("TO_SAVEPOINT", "FM_1"),
                                           std::make_pair("FULL_ROLLBACK", "")));

// The property readers as form code reads them: a form of a master block, its detail and a
// control block, queried from SQLite by the play file, whose KEY-NXTKEY trigger writes each
// property on the message line as "label=value".
struct property_case {
    const char *label, *call, *expected;
};

// A module's own settings: its language setting text (empty: none), its stored direction word
// and its character cell (0 by 0: none).
struct module_settings {
    std::string language = "ENGLISH_UNITED KINGDOM.WE8ISO8859P1";
    uint32_t direction = 0, cell_width = 7, cell_height = 15;
};

std::string property_form(forms_scratch &scratch, const std::vector<property_case> &cases, const std::string &before,
                          const module_settings &settings)
{
    std::string code = "DECLARE o QRO_INTEGER := MERROW40.FIND_BLOCK('ORDERS');\n"
                       "  l QRO_INTEGER := MERROW40.FIND_BLOCK('LINES');\n"
                       "  c QRO_INTEGER := MERROW40.FIND_BLOCK('CONTROL');\n"
                       "  f QRO_INTEGER := MERROW40.FIND_FORM('SHOP');\nBEGIN\n" +
                       before;
    for (const property_case &k : cases)
        code += std::string("MERROW40.MESSAGE('") + k.label + "=' || " + k.call + ");\n";
    code += "END;";
    form_code_compiler compiler;
    if (!compiler.ready()) return {};
    compiler.block = "CONTROL";
    std::string errors;
    const std::vector<unsigned char> compiled_code = compiler.compile(code, &errors);
    EXPECT_FALSE(compiled_code.empty()) << errors;
    form_desc desc;
    desc.name = "SHOP";
    desc.charset = settings.language;
    form_block_desc orders, lines, control;
    orders.name = "ORDERS", orders.table = "orders", orders.records_displayed = 4;
    form_item_desc id;
    id.name = "ORDER_ID", id.column = "order_id", id.datatype = 2, id.width = 6;
    id.flags |= IFFI_BASE_TABLE | IFFI_PRIMARY_KEY;
    orders.items = {id};
    orders.relations = {{"ORDERS_LINES", "LINES"}};
    lines.name = "LINES", lines.table = "lines", lines.records_displayed = 3;
    form_item_desc line_order = id;
    line_order.name = "LINE_ORDER", line_order.column = "order_id";
    line_order.flags &= ~IFFI_PRIMARY_KEY;
    lines.items = {line_order};
    control.name = "CONTROL";
    form_item_desc note;
    note.name = "NOTE";
    control.items = {note};
    desc.blocks = {orders, lines, control};
    const int32_t key_next_key = 30;
    desc.trigger_lists = {{"", "", {{key_next_key, 0x02, "", {}, compiled_code}}}};
    desc.binds = compiler.binds;
    module_writer writer;
    writer.form(desc);
    writer.put_word(1, 0xB0 + 0x10, settings.cell_width);
    writer.put_word(1, 0xB0 + 0x14, settings.cell_height);
    writer.put_word(1, 0xB0 + 0x3C, settings.direction);
    return writer.write(scratch.path("shop.fmx"));
}

// Each case's answer as the run wrote it, in the cases' order; the whole output when one is missing.
void expect_answers(const std::string &output, const std::vector<property_case> &cases)
{
    size_t from = 0;
    for (const property_case &k : cases) {
        const std::string label = std::string(k.label) + "=";
        const size_t at = output.find(label, from);
        ASSERT_NE(at, std::string::npos) << k.label << "\n" << output;
        const size_t end = output.find('\n', at);
        EXPECT_EQ(output.substr(at + label.size(), end - at - label.size()), k.expected) << k.label;
        from = end;
    }
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
}

std::string run_property_form(forms_scratch &scratch, const std::vector<property_case> &cases,
                              const std::string &before = "", const module_settings &settings = {})
{
    const std::string db = scratch.path("shop.db");
    if (forms_shell("sqlite3 '" + db + "' 'create table orders (order_id integer primary key); "
                    "create table lines (order_id integer); insert into orders values (1), (2), (3); "
                    "insert into lines values (1)' && echo ok") != "ok")
        return "no database";
    const std::string form = property_form(scratch, cases, before, settings);
    if (form.empty()) return "no form";
    std::ofstream(scratch.path("run.play")) << "KEY Execute_query\nKEY Next_key\nKEY Exit\n";
    return forms_shell("cd '" + scratch.folder + "' && " + std::string(AMBERVIK_PATH) + " " + form + " 'USERID=scott/tiger@" +
                       db + "' PLAY=" + scratch.path("run.play") + " 2>&1");
}

TEST(PropertyReaders, BlockPropertiesAnswerAsTheFormStands)
{
    forms_scratch scratch;
    const std::vector<property_case> cases = {
        {"previous of first", "MERROW40.GET_BLOCK_PROPERTY(o, MERROW40.PREVIOUSBLOCK)", ""},
        {"previous of lines", "MERROW40.GET_BLOCK_PROPERTY(l, MERROW40.PREVIOUSBLOCK)", "ORDERS"},
        {"previous of control", "MERROW40.GET_BLOCK_PROPERTY(c, MERROW40.PREVIOUSBLOCK)", "LINES"},
        {"displayed orders", "MERROW40.GET_BLOCK_PROPERTY(o, MERROW40.RECORDS_DISPLAYED)", "4"},
        {"displayed lines", "MERROW40.GET_BLOCK_PROPERTY(l, MERROW40.RECORDS_DISPLAYED)", "3"},
        {"displayed control", "MERROW40.GET_BLOCK_PROPERTY(c, MERROW40.RECORDS_DISPLAYED)", "1"},
        // A plain query has no options; the engine fetches a row more than the block shows.
        {"options", "MERROW40.GET_BLOCK_PROPERTY(o, MERROW40.QUERY_OPTIONS)", ""},
        {"to fetch orders", "MERROW40.GET_BLOCK_PROPERTY(o, MERROW40.RECORDS_TO_FETCH)", "5"},
        {"to fetch control", "MERROW40.GET_BLOCK_PROPERTY(c, MERROW40.RECORDS_TO_FETCH)", "1"},
        {"status orders", "MERROW40.GET_BLOCK_PROPERTY(o, MERROW40.STATUS)", "QUERY"},
        {"status control", "MERROW40.GET_BLOCK_PROPERTY(c, MERROW40.STATUS)", "NEW"},
        {"master relation", "MERROW40.GET_BLOCK_PROPERTY(o, MERROW40.FIRST_MASTER_RELATION)", "ORDERS_LINES"},
        {"master relation of lines", "MERROW40.GET_BLOCK_PROPERTY(l, MERROW40.FIRST_MASTER_RELATION)", ""},
        // The queried block holds its query's records; the detail, never queried, holds none.
        {"coordination orders", "MERROW40.GET_BLOCK_PROPERTY(o, MERROW40.COORDINATION_STATUS)", "COORDINATED"},
        {"coordination lines", "MERROW40.GET_BLOCK_PROPERTY(l, MERROW40.COORDINATION_STATUS)", "NON_COORDINATED"},
        {"coordination set", "MERROW40.GET_BLOCK_PROPERTY(c, MERROW40.COORDINATION_STATUS)", "COORDINATED"},
        {"primary key", "MERROW40.GET_BLOCK_PROPERTY(o, MERROW40.PRIMARY_KEY)", "TRUE"},
        {"no primary key", "MERROW40.GET_BLOCK_PROPERTY(l, MERROW40.PRIMARY_KEY)", "FALSE"},
        {"detail relation", "MERROW40.GET_BLOCK_PROPERTY(l, MERROW40.FIRST_DETAIL_RELATION)", "ORDERS_LINES"},
        {"detail relation of orders", "MERROW40.GET_BLOCK_PROPERTY(o, MERROW40.FIRST_DETAIL_RELATION)", ""},
        {"query allowed", "MERROW40.GET_BLOCK_PROPERTY(o, MERROW40.QUERY_ALLOWED)", "TRUE"},
        {"query refused", "MERROW40.GET_BLOCK_PROPERTY(l, MERROW40.QUERY_ALLOWED)", "FALSE"},
        {"attribute", "MERROW40.GET_BLOCK_PROPERTY(o, MERROW40.CURRENT_RECORD_ATTRIBUTE)", "DEFAULT"},
    };
    expect_answers(run_property_form(scratch, cases,
                                     "MERROW40.SET_BLOCK_PROPERTY(l, MERROW40.QUERY_ALLOWED, MERROW40.PROPERTY_OFF);\n"
                                     "MERROW40.SET_BLOCK_PROPERTY(c, MERROW40.COORDINATION_STATUS, MERROW40.COORDINATED);\n"
                                     "MERROW40.SET_BLOCK_PROPERTY(o, MERROW40.PRIMARY_KEY, MERROW40.PROPERTY_ON);\n"),
                   cases);
}

TEST(PropertyReaders, FormPropertiesAnswerAsTheFormStands)
{
    forms_scratch scratch;
    const std::vector<property_case> cases = {
        {"cursor", "MERROW40.GET_FORM_PROPERTY('SHOP', MERROW40.CURSOR_MODE)", "OPEN_AT_COMMIT"},
        {"savepoints", "MERROW40.GET_FORM_PROPERTY('SHOP', MERROW40.SAVEPOINT_MODE)", "PROPERTY_ON"},
        {"set", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.MODULE_NLS_CHARACTER_SET)", "WE8ISO8859P1"},
        {"setting", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.MODULE_NLS_LANG)", "ENGLISH_UNITED KINGDOM.WE8ISO8859P1"},
        {"language", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.MODULE_NLS_LANGUAGE)", "ENGLISH"},
        {"territory", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.MODULE_NLS_TERRITORY)", "UNITED KINGDOM"},
        {"notification", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.ERROR_NOTIFICATION)", "NO_EXCEPTION"},
        {"validation", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.VALIDATION)", "TRUE"},
        {"deferred", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.DEFER_REQUIRED_ENFORCEMENT)", "FALSE"},
        {"coordinates", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.COORDINATE_SYSTEM)", "PIXELS"},
        {"cell width", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.CHARACTER_CELL_WIDTH)", "7"},
        {"cell height", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.CHARACTER_CELL_HEIGHT)", "15"},
        {"direction", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.DIRECTION)", "DEFAULT"},
    };
    expect_answers(run_property_form(scratch, cases), cases);
}

TEST(PropertyReaders, AFormWithoutSettingsOfItsOwnAnswersEmptyOrItsStoredDirection)
{
    forms_scratch scratch;
    const std::vector<property_case> cases = {
        {"setting", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.MODULE_NLS_LANG)", ""},
        {"set", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.MODULE_NLS_CHARACTER_SET)", ""},
        {"language", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.MODULE_NLS_LANGUAGE)", ""},
        {"territory", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.MODULE_NLS_TERRITORY)", ""},
        {"cell width", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.CHARACTER_CELL_WIDTH)", ""},
        {"direction", "MERROW40.GET_FORM_PROPERTY(f, MERROW40.DIRECTION)", "RIGHT_TO_LEFT"},
    };
    module_settings settings;
    settings.language.clear();
    settings.direction = 2, settings.cell_width = settings.cell_height = 0;
    expect_answers(run_property_form(scratch, cases, "", settings), cases);
}

// By the form's name only its first and last block and its cursor and savepoint modes are
// read (the name in any case); every other property is refused with the built-in's failure
// message and no answer, where the form's id reads it.
TEST(PropertyReaders, ByNameAFormAnswersOnlyItsBlocksAndModes)
{
    forms_scratch scratch;
    std::vector<property_case> cases = {
        {"first block", "MERROW40.GET_FORM_PROPERTY('shop', MERROW40.FIRST_BLOCK)", "ORDERS"},
        {"last block", "MERROW40.GET_FORM_PROPERTY('SHOP', MERROW40.LAST_BLOCK)", "CONTROL"},
        {"cursor", "MERROW40.GET_FORM_PROPERTY('Shop', MERROW40.CURSOR_MODE)", "OPEN_AT_COMMIT"},
        {"savepoints", "MERROW40.GET_FORM_PROPERTY('SHOP', MERROW40.SAVEPOINT_MODE)", "PROPERTY_ON"},
    };
    struct refused {
        const char *property, *by_id;
    };
    const refused others[] = {
        {"VALIDATION_UNIT", "ITEM_SCOPE"},        {"FIRST_NAVIGATION_BLOCK", ""},
        {"FORM_NAME", "SHOP"},                   {"MODULE_NLS_LANG", "ENGLISH_UNITED KINGDOM.WE8ISO8859P1"},
        {"ERROR_NOTIFICATION", "NO_EXCEPTION"},  {"VALIDATION", "TRUE"},
        {"COORDINATE_SYSTEM", "PIXELS"},         {"CURRENT_RECORD_ATTRIBUTE", "DEFAULT"},
        {"DIRECTION", "DEFAULT"},
    };
    std::vector<std::string> texts;
    for (const refused &r : others) {
        texts.push_back(std::string(r.property) + " by name");
        texts.push_back("NVL(MERROW40.GET_FORM_PROPERTY('SHOP', MERROW40." + std::string(r.property) + "), 'none')");
        texts.push_back(std::string(r.property) + " by id");
        texts.push_back("MERROW40.GET_FORM_PROPERTY(f, MERROW40." + std::string(r.property) + ")");
    }
    for (size_t k = 0; k < std::size(others); ++k) {
        cases.push_back({texts[4 * k].c_str(), texts[4 * k + 1].c_str(), "none"});
        cases.push_back({texts[4 * k + 2].c_str(), texts[4 * k + 3].c_str(), others[k].by_id});
    }
    const std::string output = run_property_form(scratch, cases);
    expect_answers(output, cases);
    size_t failures = 0;
    for (size_t at = 0; (at = output.find("GET_FORM_PROPERTY/FORM_CHARACTERISTIC failed.", at)) != std::string::npos; ++at)
        ++failures;
    EXPECT_EQ(failures, std::size(others)) << output;
}

}  // namespace

#ifdef CARDOVIX_PATH
#include <csignal>
#include <spawn.h>

#include "forms/form_code_compiler.h"
#include "net.h"

extern char **environ;

namespace {

// A form module whose KEY-NXTKEY trigger is Quarro code running the demo report through
// RUN_PRODUCT, played by the real runtime program against a started report server: the PDF has
// the pages and totals of the runner's own run, and neither the password nor the report's
// arguments show on the server's command line (they travel in the tools-integration call).
TEST(RunProduct, AFormsTriggerRunsTheDemoReportThroughTheReportServer)
{
    forms_scratch scratch;
    const std::string db = scratch.path("demo.db"), pdf = scratch.path("demo.pdf");
    ASSERT_EQ(forms_shell(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null && echo ok"), "ok");
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    compiler.block = "CONTROL";
    std::string errors;
    const std::vector<unsigned char> code = compiler.compile(
        "DECLARE l QRO_INTEGER;\nBEGIN\n"
        "l := MERROW40.CREATE_PARAMETER_LIST('pdf');\n"
        "MERROW40.ADD_PARAMETER(l, 'DESTYPE', MERROW40.TEXT_PARAMETER, 'FILE');\n"
        "MERROW40.ADD_PARAMETER(l, 'DESFORMAT', MERROW40.TEXT_PARAMETER, 'PDF');\n"
        "MERROW40.ADD_PARAMETER(l, 'DESNAME', MERROW40.TEXT_PARAMETER, '" + pdf + "');\n"
        "MERROW40.RUN_PRODUCT(MERROW40.TARVEX, '" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex',\n"
        "  MERROW40.SYNCHRONOUS, MERROW40.BATCH, MERROW40.FILESYSTEM, l, NULL);\n"
        "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('report failed'); ELSE MERROW40.MESSAGE('report ran'); END IF;\n"
        "MERROW40.DESTROY_PARAMETER_LIST(l);\n"
        "END;",
        &errors);
    ASSERT_FALSE(code.empty()) << errors;
    form_desc desc;
    desc.name = "REPORTS";
    form_block_desc block;
    block.name = "CONTROL";
    form_item_desc note;
    note.name = "NOTE";
    block.items = {note};
    desc.blocks = {block};
    const int32_t key_next_key = 30;
    form_trigger_desc run{key_next_key, 0x02, "", {}, code};
    desc.trigger_lists = {{"", "", {run}}};
    desc.binds = compiler.binds;
    const std::string module = module_writer().form(desc).write(scratch.path("reports.fmx"));
    ASSERT_FALSE(module.empty());

    const std::string sockets = scratch.path("sockets");
    setenv("QUENDAL_NET_DIR", sockets.c_str(), 1);
    struct server_process {
        pid_t pid = -1;
        ~server_process()
        {
            if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
        }
    } started;
    char *server_argv[] = {const_cast<char *>(CARDOVIX_PATH), nullptr};
    ASSERT_EQ(posix_spawn(&started.pid, CARDOVIX_PATH, nullptr, nullptr, server_argv, environ), 0);
    // The form runs once the server listens.
    int probe = -1;
    for (; net_connect("cardovix", &probe) != NET_OK; usleep(2000)) ASSERT_EQ(waitpid(started.pid, nullptr, WNOHANG), 0);
    close(probe);
    std::ofstream(scratch.path("run.play")) << "KEY Next_key\nKEY Exit\n";
    const std::string output =
        forms_shell("cd '" + scratch.folder + "' && " + std::string(AMBERVIK_PATH) + " " + module +
                    " 'USERID=scott/s3cret-tiger@" + db + "' PLAY=" + scratch.path("run.play") + " 2>&1");
    EXPECT_NE(output.find("report ran"), std::string::npos) << output;
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;

    EXPECT_NE(forms_shell("pdfinfo '" + pdf + "' 2>&1").find("Pages:"), std::string::npos);
    const std::string text = forms_shell("pdftotext -layout '" + pdf + "' - 2>&1");
    const std::string runner = forms_shell("cd '" + scratch.folder + "' && '" + std::string(BRISOLT) +
                                           "' batch=yes destype=file desformat=PDF desname=runner.pdf report=" +
                                           std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex userid=scott@'" + db +
                                           "' >/dev/null 2>&1 && pdftotext -layout runner.pdf -");
    EXPECT_NE(text.find("department total"), std::string::npos) << text;
    EXPECT_EQ(text, runner) << "the same pages and totals as the runner's own run";
    const std::string command_line = forms_shell("tr '\\0' ' ' < /proc/" + std::to_string(started.pid) + "/cmdline");
    EXPECT_NE(command_line.find("cardovix"), std::string::npos) << command_line;
    EXPECT_EQ(command_line.find("s3cret"), std::string::npos) << command_line;
    EXPECT_EQ(command_line.find("REPORT="), std::string::npos) << command_line;
    unsetenv("QUENDAL_NET_DIR");
}

}  // namespace
#endif
