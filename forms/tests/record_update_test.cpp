// A queried row changed and committed as ambervik runs it from a play file with nothing set but
// the headless window system, over SQLite and PostgreSQL: a block of no key mode of its own finds
// its row by the row's own id, whatever the other columns hold, and only that row changes (read
// back with sqlite3 and psql); a row committed once is found again by the same run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "forms/form_code_compiler.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "ifkzqn.h"
#include "postgres_server.h"

namespace {

struct change_case {
    const char *item;     // the item typed into
    const char *typed;    // what is typed
    const char *stored;   // the second part's row afterwards
};

// A table without a key of its own, three parts; the second is changed.
constexpr const char *kTable =
    "create table parts (code varchar(8), name varchar(20), made date, price numeric(8,2)); "
    "insert into parts values ('A1', 'bolt', '2026-09-05', 1.25); "
    "insert into parts values ('B2', 'nut', '2026-09-05', 0.5); "
    "insert into parts values ('C3', 'washer', '2026-03-01', 0.1);";

constexpr const char *kRows =
    "select code, name, substr(cast(made as text), 1, 10), cast(round(price * 100) as integer) from parts "
    "order by code";

// The parts table on SQLite or in a schema of its own on PostgreSQL: the user ambervik logs on
// as, the environment it runs in, the command that reads the table back and, on PostgreSQL, the
// server's log of every statement.
struct parts_database {
    forms_scratch &scratch;
    std::string user, environment, query, schema, psql, server_log;
    parts_database(forms_scratch &s, const std::string &kind) : scratch(s)
    {
        if (kind == "sqlite") {
            const std::string db = scratch.path("parts.db");
            user = "scott/tiger@" + db;
            query = "sqlite3 -separator , '" + db + "' ";
            EXPECT_EQ(forms_shell(query + "\"" + kTable + "\" && echo ok"), "ok");
        } else {
            const char *pg = test_postgres();
            EXPECT_NE(pg, nullptr);
            if (!pg) return;
            schema = "forms_parts_" + std::to_string(::getpid());
            psql = "psql '" + std::string(pg) + "' -q -v ON_ERROR_STOP=1";
            environment = "PGOPTIONS='-c search_path=" + schema + " -c log_statement=all' ";
            user = "quendal/unused@pg:" + std::string(pg);
            query = environment + psql + " -At -F, -c ";
            const std::string p(pg);
            const size_t at = p.find("host=");
            server_log = p.substr(at + 5, p.find(' ', at) - at - 5) + "/server.log";
            EXPECT_EQ(forms_shell(psql + " -c 'create schema " + schema + "' && " + query + "\"" + kTable +
                                  "\" && echo ok"),
                      "ok");
        }
    }
    ~parts_database()
    {
        if (!schema.empty()) forms_shell(psql + " -c 'drop schema " + schema + " cascade' 2>/dev/null");
    }
    // ambervik on the form with the play file, as a user starts it; its output.
    std::string play(const std::string &module, const std::string &steps) const
    {
        std::ofstream(scratch.path("run.play")) << steps;
        return forms_shell("cd '" + scratch.folder + "' && env -i PATH=/usr/bin:/bin HOME='" + scratch.folder + "' " +
                           environment + "WIN_DISPLAY=headless " + AMBERVIK_PATH + " " + module + " 'USERID=" + user +
                           "' PLAY=" + scratch.path("run.play") + " LOG=" + scratch.path("state.log") + " 2>&1");
    }
    std::string rows() const { return forms_shell(query + "\"" + kRows + "\""); }
    size_t log_size() const { return std::stoul(forms_shell("stat -c %s '" + server_log + "'")); }
    // The statements the server logged from byte from on that asked for the address of the row
    // they wrote, one a line.
    std::string address_statements(size_t from) const
    {
        return forms_shell("tail -c +" + std::to_string(from + 1) + " '" + server_log +
                           "' | grep -B1 -P '^\\tRETURNING ctid$' | grep -o 'execute upi_p[0-9]*: .*'");
    }
};

struct ChangedRow : ::testing::TestWithParam<std::tuple<std::string, change_case>> {
    forms_scratch scratch;
    parts_database db{scratch, std::get<0>(GetParam())};
};

// The block PARTS over table parts, every column an item, no key mode set and no primary key
// (with `code_is_key`, CODE is the primary key and the block finds its rows by it); the Print
// key runs `on_print` when given, ON-LOCK runs `on_lock` instead of the row lock, and
// WHEN-NEW-FORM-INSTANCE runs `on_start`; with `names_query`, NAME has a list of values whose
// rows that query gives, the chosen row's NAME going to the item.
std::string parts_form(forms_scratch &scratch, const std::string &on_print = "", const std::string &on_lock = "",
                       const std::string &on_start = "", bool code_is_key = false,
                       const std::string &names_query = "")
{
    form_desc desc;
    if (!on_print.empty() || !on_start.empty()) {
        form_code_compiler compiler;
        if (!compiler.ready()) return {};
        compiler.block = "PARTS";
        desc.trigger_lists = {{"", "", {}}};
        const int32_t key_print = 35, on_lock_kind = 52, when_new_form = 100;
        for (const auto &[kind, text] : {std::pair{key_print, on_print}, std::pair{on_lock_kind, on_lock},
                                         std::pair{when_new_form, on_start}}) {
            if (text.empty()) continue;
            std::string errors;
            const std::vector<unsigned char> code = compiler.compile(text, &errors);
            EXPECT_FALSE(code.empty()) << errors;
            if (code.empty()) return {};
            desc.trigger_lists[0].triggers.push_back({kind, 0x02, "", {}, code});
        }
        desc.binds = compiler.binds;
    }
    desc.name = "PARTS";
    form_block_desc parts;
    parts.name = "PARTS", parts.table = "parts", parts.records_displayed = 3;
    form_item_desc code, name, made, price;
    code.name = "CODE", code.column = "code", code.datatype = ICT_CHAR, code.width = 8;
    name.name = "NAME", name.column = "name", name.datatype = ICT_CHAR, name.width = 20;
    made.name = "MADE", made.column = "made", made.datatype = ICT_DATE4, made.width = 11;
    price.name = "PRICE", price.column = "price", price.datatype = ICT_NUMBER, price.width = 8;
    for (form_item_desc *i : {&code, &name, &made, &price}) i->flags |= IFFI_BASE_TABLE;
    if (code_is_key) {
        parts.key_mode = 1;
        code.flags |= IFFI_PRIMARY_KEY;
    }
    parts.items = {code, name, made, price};
    desc.blocks = {parts};
    if (!names_query.empty()) {
        form_lov_desc names;
        names.name = "NAMES", names.title = "Names", names.group = "NAMES_GROUP";
        names.query = names_query, names.item = "PARTS.NAME";
        names.mappings = {{"NAME", 120, "Name", "PARTS.NAME"}};
        desc.lovs = {names};
    }
    return module_writer().form(desc).write(scratch.path("parts.fmx"));
}

TEST_P(ChangedRow, OnlyTheQueriedRowTakesTheChange)
{
    const change_case &t = std::get<1>(GetParam());
    const std::string output = db.play(parts_form(scratch), std::string("KEY Execute_query\nKEY Next_record\n") +
                                                                "VALUE PARTS PARTS " + t.item + " 2 " + t.typed +
                                                                "\nKEY Commit_form\nKEY Exit\n");
    EXPECT_NE(output.find("Transaction complete: 1 records applied and saved."), std::string::npos) << output;
    EXPECT_EQ(db.rows(), std::string("A1,bolt,2026-09-05,125\n") + t.stored + "\nC3,washer,2026-03-01,10") << output;
}

struct ChangedTwice : ::testing::TestWithParam<std::string> {
    forms_scratch scratch;
    parts_database db{scratch, GetParam()};
};

// A row committed in a run is found again by its row id when the same run changes it again
// (on PostgreSQL a row written lives at a new address): the second change lands on that row
// alone and the second commit says so, for a row the run inserted and then for one it queried.
TEST_P(ChangedTwice, TheSecondChangeFindsTheCommittedRow)
{
    const struct {
        const char *name, *first, *second, *stored;
    } cases[] = {
        {"inserted", "VALUE PARTS PARTS CODE 1 D4\nVALUE PARTS PARTS NAME 1 pin\n", "VALUE PARTS PARTS NAME 1 peg\n",
         "A1,bolt,2026-09-05,125\nB2,nut,2026-09-05,50\nC3,washer,2026-03-01,10\nD4,peg,,"},
        {"queried", "KEY Execute_query\nKEY Next_record\nVALUE PARTS PARTS NAME 2 pin\n",
         "VALUE PARTS PARTS NAME 2 peg\n",
         "A1,bolt,2026-09-05,125\nB2,peg,2026-09-05,50\nC3,washer,2026-03-01,10\nD4,peg,,"},
    };
    const std::string module = parts_form(scratch);
    const size_t logged = db.server_log.empty() ? 0 : db.log_size();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string output = db.play(module, std::string(k.first) + "KEY Commit_form\n" + k.second +
                                                       "KEY Commit_form\nKEY Exit\n");
        const std::string saved = "Transaction complete: 1 records applied and saved.";
        const size_t first = output.find(saved);
        EXPECT_NE(first, std::string::npos) << output;
        EXPECT_NE(output.find(saved, first + 1), std::string::npos) << output;
        EXPECT_EQ(db.rows(), k.stored) << output;
    }
    if (db.server_log.empty()) return;
    // The values typed travel as binds beside the statements that ask for the row's address.
    const std::string asked = db.address_statements(logged);
    EXPECT_NE(asked.find("INSERT INTO parts(code,name,made,price) VALUES ($1,$2,$3,$4)"), std::string::npos) << asked;
    EXPECT_NE(asked.find("UPDATE parts SET code=$1,name=$2,made=$3,price=$4 WHERE ctid=$5"), std::string::npos)
        << asked;
    EXPECT_EQ(asked.find('\''), std::string::npos) << asked;
}

// A commit whose second update the database refuses (a price past the column's precision)
// takes the first one back too; the row that update had moved is where it was before, and the
// next commit, with the price mended, finds it and writes both.
TEST(RefusedCommit, TheNextCommitFindsTheRowsAgain)
{
    forms_scratch scratch;
    parts_database db{scratch, "postgres"};
    const std::string output =
        db.play(parts_form(scratch), "KEY Execute_query\nKEY Next_record\nVALUE PARTS PARTS NAME 2 pin\n"
                                     "KEY Next_record\nVALUE PARTS PARTS PRICE 3 99999999\nKEY Commit_form\n"
                                     "VALUE PARTS PARTS PRICE 3 7\nKEY Commit_form\nKEY Exit\n");
    EXPECT_NE(output.find("Transaction complete: 2 records applied and saved."), std::string::npos) << output;
    EXPECT_EQ(db.rows(), "A1,bolt,2026-09-05,125\nB2,pin,2026-09-05,50\nC3,washer,2026-03-01,700") << output;
}

// A change the database refuses only at the commit's end (a name its deferred unique rule finds
// twice), posted by that commit or before it by POST from the Print key, is taken back with the
// transaction and the run shows the database's refusal; its record finds its row where it was
// before, and the next commit, with the name mended, writes it as its own.
TEST(RefusedCommit, ARowRefusedAtTheCommitsEndIsWrittenByTheNext)
{
    const struct {
        const char *name, *post;
    } cases[] = {{"by the commit", ""}, {"posted before", "KEY Print\n"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        forms_scratch scratch;
        parts_database db{scratch, "postgres"};
        ASSERT_EQ(forms_shell(db.query +
                              "\"alter table parts add constraint one_name unique (name) deferrable initially "
                              "deferred\" && echo ok"),
                  "ok");
        const std::string module = parts_form(scratch, "BEGIN\nMERROW40.POST;\nEND;");
        ASSERT_FALSE(module.empty());
        const std::string output =
            db.play(module, "KEY Execute_query\nKEY Next_record\nVALUE PARTS PARTS NAME 2 bolt\n" +
                                std::string(k.post) +
                                "KEY Commit_form\nVALUE PARTS PARTS NAME 2 pin\nKEY Commit_form\nKEY Exit\n");
        EXPECT_NE(output.find("Transaction complete: 1 records applied and saved."), std::string::npos) << output;
        EXPECT_EQ(db.rows(), "A1,bolt,2026-09-05,125\nB2,pin,2026-09-05,50\nC3,washer,2026-03-01,10") << output;
        // The refused commit said why, in the database's own words, before the next one saved.
        const size_t refused = output.find("duplicate key value violates unique constraint \"one_name\"");
        EXPECT_NE(refused, std::string::npos) << output;
        EXPECT_LT(refused, output.find("Transaction complete")) << output;
    }
}

// A row another session deletes, or on PostgreSQL changes (its address moves), after the run
// changed or deleted it and before its commit, in a form whose ON-LOCK takes no row lock: the
// commit's UPDATE or DELETE finds no row, the run says the record is gone and saves nothing; the other session's
// write stands.
TEST(RefusedCommit, ARowGoneBeforeTheCommitIsNotReportedSaved)
{
    const char *change = "VALUE PARTS PARTS NAME 2 pin\n", *removal = "KEY Delete_record\n";
    const struct {
        const char *kind, *write, *step, *stored;
    } cases[] = {
        {"sqlite", "delete from parts where code = 'B2'", change, "A1,bolt,2026-09-05,125\nC3,washer,2026-03-01,10"},
        {"postgres", "delete from parts where code = 'B2'", change, "A1,bolt,2026-09-05,125\nC3,washer,2026-03-01,10"},
        {"postgres", "update parts set price = 9 where code = 'B2'", change,
         "A1,bolt,2026-09-05,125\nB2,nut,2026-09-05,900\nC3,washer,2026-03-01,10"},
        {"postgres", "update parts set price = 9 where code = 'B2'", removal,
         "A1,bolt,2026-09-05,125\nB2,nut,2026-09-05,900\nC3,washer,2026-03-01,10"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.kind) + ": " + k.write + ", then " + k.step);
        forms_scratch scratch;
        parts_database db{scratch, k.kind};
        // The other session, started by the Print key.
        std::ofstream(scratch.path("other.sh")) << db.query << "\"" << k.write << "\"\n";
        const std::string other = "timeout 20 sh " + scratch.path("other.sh");
        const std::string on_print = "BEGIN\nMERROW40.HOST('" + other + "', MERROW40.NO_SCREEN);\nEND;";
        const std::string module = parts_form(scratch, on_print, "BEGIN\nNULL;\nEND;");
        ASSERT_FALSE(module.empty());
        const std::string output = db.play(module, std::string("KEY Execute_query\nKEY Next_record\n") + k.step +
                                                        "KEY Print\nKEY Commit_form\nKEY Exit\n");
        EXPECT_NE(output.find("The record was deleted by another user."), std::string::npos) << output;
        EXPECT_EQ(output.find("Transaction complete"), std::string::npos) << output;
        EXPECT_EQ(db.rows(), k.stored) << output;
    }
}

// Display_error (from the Print key) after a commit the database refused at its end, with a
// reason of two lines (a deferred rule's own words): the message line shows the first, the
// error window both.
TEST(RefusedCommit, DisplayErrorShowsTheDatabasesWholeRefusal)
{
    forms_scratch scratch;
    parts_database db{scratch, "postgres"};
    std::ofstream(scratch.path("rule.sql"))
        << "create function taken() returns trigger language plpgsql as $$ begin if new.name = 'bolt' then "
           "raise exception E'the name bolt is taken\\nchoose another name'; end if; return new; end $$;\n"
           "create constraint trigger one_name after update on parts deferrable initially deferred "
           "for each row execute function taken();\n";
    ASSERT_EQ(forms_shell(db.environment + db.psql + " -f " + scratch.path("rule.sql") + " && echo ok"), "ok");
    const std::string module = parts_form(scratch, "BEGIN\nMERROW40.DISPLAY_ERROR;\nEND;");
    ASSERT_FALSE(module.empty());
    const std::string output = db.play(module, "KEY Execute_query\nKEY Next_record\nVALUE PARTS PARTS NAME 2 bolt\n"
                                               "KEY Commit_form\nKEY Print\nKEY Exit\n");
    const size_t box = output.find("Database Error\nError: ");
    ASSERT_NE(box, std::string::npos) << output;
    EXPECT_NE(output.find("the name bolt is taken\nchoose another name\n", box), std::string::npos) << output;
    const std::string message_line = output.substr(0, box);
    EXPECT_NE(message_line.find("the name bolt is taken"), std::string::npos) << output;
    EXPECT_EQ(message_line.find("choose another name"), std::string::npos) << output;
    EXPECT_EQ(db.rows(), "A1,bolt,2026-09-05,125\nB2,nut,2026-09-05,50\nC3,washer,2026-03-01,10") << output;
}

// A row another session changes after a commit the run's changes did not survive, and with
// them the row lock the run had taken: the whole transaction was rolled back (savepoints off,
// or the database refused the commit at its end), or the commit went back to its savepoint
// and the lock had been taken after it (delayed locking: the row changed by typing or by the
// form's code, or marked for writing by it, is locked by the commit). The next commit locks the
// row again, finds the other session's change and saves nothing, rather than writing the run's
// old values over it. In a file with a write-ahead log the block's query may still be open on
// rows not yet fetched when the row is locked again: the lock still sees the other session's
// change, not the file as the query found it.
TEST(RefusedCommit, ARowChangedAfterARolledBackLockIsNotWrittenOver)
{
    const char *unique = "create unique index one_name on parts (name)";
    // Twenty parts more than the block fetches at once, in a file with a write-ahead log.
    const std::string open_query = std::string(unique) +
                                   "; pragma journal_mode = wal; with recursive n(k) as (select 1 union all "
                                   "select k + 1 from n where k < 20) insert into parts select 'S' || k, "
                                   "'spare ' || k, '2026-01-01', 1 from n";
    const char *savepoints_off =
        "BEGIN\nMERROW40.SET_FORM_PROPERTY('PARTS', MERROW40.SAVEPOINT_MODE, MERROW40.PROPERTY_OFF);\nEND;";
    const char *typed = "VALUE PARTS PARTS NAME 2 pin\n", *by_code = "KEY Print\n";
    const char *chosen = "KEY Next_item\nKEY List_values\nLOV pin\n";
    const char *delayed = "BEGIN\nMERROW40.SET_BLOCK_PROPERTY(MERROW40.FIND_BLOCK('PARTS'), MERROW40.LOCKING_MODE, "
                          "MERROW40.DELAYED);\nEND;";
    const struct {
        const char *name, *kind, *rule, *on_start, *change;
        const char *rename = ":PARTS.NAME := 'pin';\n";  // how the Print key renames the second part
    } cases[] = {
        // A file with a rollback journal: a read the run left open on the locked row after the
        // rollback would keep the other session from writing.
        {"savepoints off", "sqlite", unique, savepoints_off, typed},
        {"savepoints off", "postgres", unique, savepoints_off, typed},
        {"savepoints off, the query still open", "sqlite", open_query.c_str(), savepoints_off, typed},
        {"refused at the commit's end", "postgres",
         "alter table parts add constraint one_name unique (name) deferrable initially deferred", "", typed},
        {"delayed locking", "postgres", unique, delayed, by_code},
        {"delayed locking, typed", "postgres", unique, delayed, typed},
        {"delayed locking, chosen from a list", "postgres", unique, delayed, chosen},
        {"delayed locking, column marked for writing", "postgres", unique, delayed, by_code,
         "MERROW40.SET_ITEM_PROPERTY(MERROW40.FIND_ITEM('PARTS.NAME'), MERROW40.UPDATE_COLUMN, NULL, "
         "MERROW40.PROPERTY_TRUE);\n:PARTS.NAME := 'pin';\n"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.kind) + ": " + k.name);
        forms_scratch scratch;
        parts_database db{scratch, k.kind};
        ASSERT_NE(forms_shell(db.query + "\"" + k.rule + "\" && echo ok").find("ok"), std::string::npos);
        // The Print key renames the second part while it stands as queried, and starts the
        // other session anywhere else.
        std::ofstream(scratch.path("other.sh")) << db.query << "\"update parts set price = 9 where code = 'B2'\"\n";
        const std::string on_print = "BEGIN\nIF :PARTS.NAME = 'nut' THEN\n" + std::string(k.rename) +
                                     "ELSE\nMERROW40.HOST('timeout 20 sh " +
                                     scratch.path("other.sh") + "', MERROW40.NO_SCREEN);\nEND IF;\nEND;";
        const std::string module =
            parts_form(scratch, on_print, "", k.on_start, true, k.change == chosen ? "select 'pin' as name" : "");
        ASSERT_FALSE(module.empty());
        // The third part takes the name the first has: the first commit is refused.
        const std::string output =
            db.play(module, std::string("KEY Execute_query\nKEY Next_record\n") + k.change +
                                "KEY Next_record\nVALUE PARTS PARTS NAME 3 bolt\nKEY Commit_form\nKEY Print\n"
                                "VALUE PARTS PARTS NAME 3 peg\nKEY Commit_form\nKEY Exit\n");
        EXPECT_NE(output.find("Record changed by another user: item PRICE differs."), std::string::npos) << output;
        EXPECT_EQ(output.find("Transaction complete"), std::string::npos) << output;
        EXPECT_EQ(forms_shell(db.query + "\"" + kRows + "\" | head -3"),
                  "A1,bolt,2026-09-05,125\nB2,nut,2026-09-05,900\nC3,washer,2026-03-01,10")
            << output;
    }
}

// A block that refuses deletes still takes a name chosen from the list, as it takes a typed one.
TEST(ChosenValue, ABlockThatRefusesDeletesTakesTheChoice)
{
    forms_scratch scratch;
    parts_database db{scratch, "sqlite"};
    const std::string module = parts_form(scratch, "", "",
                                          "BEGIN\nMERROW40.SET_BLOCK_PROPERTY(MERROW40.FIND_BLOCK('PARTS'), "
                                          "MERROW40.DELETE_ALLOWED, MERROW40.PROPERTY_OFF);\nEND;",
                                          false, "select 'pin' as name");
    const std::string output = db.play(module, "KEY Execute_query\nKEY Next_record\nKEY Next_item\n"
                                               "KEY List_values\nLOV pin\nKEY Commit_form\nKEY Exit\n");
    EXPECT_NE(output.find("Transaction complete: 1 records applied and saved."), std::string::npos) << output;
    EXPECT_EQ(db.rows(), "A1,bolt,2026-09-05,125\nB2,pin,2026-09-05,50\nC3,washer,2026-03-01,10") << output;
}

// A file with a write-ahead log, the block's query still open on rows not yet fetched: another
// session changes the second part's price after the query. Renamed, the part is locked at once
// or (delayed locking) by the commit under the commit's savepoint, and the lock compares the
// row as the file holds it now: it finds the other session's change and saves nothing. A new
// part is written beside the other session's change.
TEST(OpenQuery, TheRunWritesTheFileAsAnotherSessionLeftIt)
{
    const std::string more_parts = "pragma journal_mode = wal; with recursive n(k) as (select 1 union all "
                                   "select k + 1 from n where k < 20) insert into parts select 'S' || k, "
                                   "'spare ' || k, '2026-01-01', 1 from n";
    const char *rename = "KEY Next_record\nVALUE PARTS PARTS NAME 2 pin\n";
    const struct {
        const char *name, *on_start, *change, *said, *second_part, *new_part;
    } cases[] = {
        {"locked at once", "", rename, "Record changed by another user: item PRICE differs.", "nut,9", ""},
        {"delayed locking",
         "BEGIN\nMERROW40.SET_BLOCK_PROPERTY(MERROW40.FIND_BLOCK('PARTS'), MERROW40.LOCKING_MODE, "
         "MERROW40.DELAYED);\nEND;",
         rename, "Record changed by another user: item PRICE differs.", "nut,9", ""},
        {"a new part", "", "KEY Create_record\nVALUE PARTS PARTS CODE 2 N9\nVALUE PARTS PARTS NAME 2 nail\n",
         "Transaction complete: 1 records applied and saved.", "nut,9", "nail,"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        forms_scratch scratch;
        parts_database db{scratch, "sqlite"};
        ASSERT_NE(forms_shell(db.query + "\"" + more_parts + "\" && echo ok").find("ok"), std::string::npos);
        std::ofstream(scratch.path("other.sh")) << db.query << "\"update parts set price = 9 where code = 'B2'\"\n";
        const std::string module = parts_form(
            scratch, "BEGIN\nMERROW40.HOST('timeout 20 sh " + scratch.path("other.sh") + "', MERROW40.NO_SCREEN);\nEND;",
            "", k.on_start, true);
        ASSERT_FALSE(module.empty());
        const std::string output =
            db.play(module, std::string("KEY Execute_query\nKEY Print\n") + k.change + "KEY Commit_form\nKEY Exit\n");
        EXPECT_NE(output.find(k.said), std::string::npos) << output;
        EXPECT_EQ(forms_shell(db.query + "\"select name, price from parts where code = 'B2'\""), k.second_part) << output;
        EXPECT_EQ(forms_shell(db.query + "\"select name, price from parts where code = 'N9'\""), k.new_part) << output;
    }
}

// A play file's KEY line naming no key function ("Commit" for "Commit_form") is a key the form
// does not have: the run says so, naming the key that shows the keys, and carries on; the
// change waits for the real Commit_form.
TEST(UnknownKey, AKeyNameThatIsNoFunctionIsNotAvailableAndTheRunGoesOn)
{
    forms_scratch scratch;
    parts_database db{scratch, "sqlite"};
    const std::string output = db.play(parts_form(scratch), "KEY Execute_query\nVALUE PARTS PARTS NAME 1 rivet\n"
                                                            "KEY Commit\nKEY Commit_form\nKEY Exit\n");
    EXPECT_NE(output.find("This function is not available here. Press "), std::string::npos) << output;
    EXPECT_EQ(output.find("query"), std::string::npos) << output;
    EXPECT_NE(output.find("Transaction complete: 1 records applied and saved."), std::string::npos) << output;
    EXPECT_EQ(forms_shell(db.query + "\"select name from parts where code = 'A1'\""), "rivet");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedRow,
    ::testing::Combine(::testing::Values("sqlite", "postgres"),
                       ::testing::Values(change_case{"NAME", "screw", "B2,screw,2026-09-05,50"},
                                         change_case{"MADE", "28-FEB-2026", "B2,nut,2026-02-28,50"},
                                         change_case{"PRICE", "7.75", "B2,nut,2026-09-05,775"})),
    [](const auto &info) { return std::get<0>(info.param) + "_" + std::get<1>(info.param).item; });

INSTANTIATE_TEST_SUITE_P(Databases, ChangedTwice, ::testing::Values("sqlite", "postgres"),
                         [](const auto &info) { return info.param; });

} // namespace
