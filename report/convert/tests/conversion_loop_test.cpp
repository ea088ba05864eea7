// The conversion loop: the round trip text file -> database -> binary file -> text file
// through the program on SQLite and PostgreSQL (rows counted with sqlite3 and psql, files
// compared with diff, one log line per module), the rules of the loop as a table, the
// overwrite question and its cancel, and the userid's password kept out of every output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fstream>
#include <sstream>

#include "dunmarr_fixture.h"
#include "kolvane.h"
#include "odbc_sources.h"
#include "temporary_folder.h"

namespace {

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count_lines_starting(const std::string &text, const std::string &start)
{
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) ++n;
    return n;
}

// Runs the program in `dir` with no terminal on its standard input; its exit status, and
// what it wrote on both outputs into `out`.
int dunmarr(const std::string &dir, const std::string &args, std::string *out = nullptr)
{
    int status = -1;
    std::string text = run_command("cd '" + dir + "' && '" + std::string(DUNMARR) + "' " + args + " </dev/null 2>&1", &status);
    if (out) *out = text;
    return status;
}

class ConverterRoundTrip : public ConverterStore {
protected:
    TemporaryFolder folder{"dunmarr"};
};

TEST_P(ConverterRoundTrip, TextDatabaseBinaryTextThroughTheProgram)
{
    const std::string dir = folder.str();
    ASSERT_TRUE(write_small_report(run, dir + "/payroll.rex", "PAYROLL", user().c_str())) << run.all();
    const std::string userid = "USERID='" + logon + "'";
    std::string out;
    ASSERT_EQ(dunmarr(dir, userid + " STYPE=ReportFile SOURCE=payroll.rex DTYPE=Database DEST=PAYROLL "
                                    "LOGFILE=conv.log BATCH=YES", &out), 0) << out;
    EXPECT_EQ(tool("select count(*) from GUQ2_FRAME where OWNER = '" + user() + "'"), "1");
    EXPECT_EQ(tool("select count(*) from GUQ2_FIELD where OWNER = '" + user() + "'"), "2");
    ASSERT_EQ(dunmarr(dir, userid + " STYPE=Database SOURCE=PAYROLL DTYPE=ReportBinary DEST=payroll.rdf "
                                    "LOGFILE=conv.log BATCH=YES", &out), 0) << out;
    mkdir((dir + "/back").c_str(), 0700);
    // Between files the converter needs no logon.
    ASSERT_EQ(dunmarr(dir, "STYPE=ReportBinary SOURCE=payroll.rdf DTYPE=ReportFile DEST=back/payroll.rex "
                           "LOGFILE=conv.log BATCH=YES", &out), 0) << out;
    int status = -1;
    std::string diff = run_command("diff -I MOD_DATE '" + dir + "/payroll.rex' '" + dir + "/back/payroll.rex'", &status);
    EXPECT_EQ(status, 0) << diff;
    EXPECT_NE(read_all(dir + "/back/payroll.rex").find("F_SAL"), std::string::npos);
    const std::string log = read_all(dir + "/conv.log");
    EXPECT_EQ(count_lines_starting(log, "Converting "), 3) << log;
    EXPECT_NE(log.find("Converting payroll.rex to PAYROLL."), std::string::npos) << log;
    // The password of the userid is in no output of the runs.
    EXPECT_EQ(log.find("tiger"), std::string::npos);
    EXPECT_EQ(read_all(dir + "/tarvex.log").find("tiger"), std::string::npos);
}

// A text definition file is read in lines of any length, over files larger than what is read
// from them at a time: a query text of one line longer than the line reader's buffer, one
// longer than the whole read-ahead, and one of many short lines, each comes into the database
// whole and goes back out as the file it came from (but for the owner the database records).
TEST_P(ConverterRoundTrip, LongLinesAndLargeFilesComeInWhole)
{
    const std::string dir = folder.str();
    const std::string userid = "USERID='" + logon + "'";
    auto many_lines = [] {
        std::string text;
        for (int i = 0; text.size() < 100000; i++) text += "select ename from emp where empno = " + std::to_string(i) + "\n";
        return text + "select 'last' from dual";
    };
    const struct {
        const char *module;
        std::string query;
    } cases[] = {
        {"ONE_PIECE_MORE", "select '" + std::string(1500, 'a') + "' from dual"},
        {"PAST_READ_AHEAD", "select '" + std::string(70000, 'b') + "' from dual"},
        {"MANY_LINES", many_lines()},
    };
    ASSERT_EQ(mkdir((dir + "/back").c_str(), 0700), 0);
    for (const auto &c : cases) {
        const std::string name = c.module;
        ASSERT_TRUE(write_small_report(run, dir + "/" + name + ".rex", c.module, user().c_str(), c.query.c_str()))
            << run.all();
        std::string out;
        ASSERT_EQ(dunmarr(dir, userid + " STYPE=ReportFile SOURCE=" + name + ".rex DTYPE=Database DEST=" + name +
                                   " LOGFILE=conv.log BATCH=YES", &out), 0) << name << "\n" << out;
        const std::string module_id = "(select MODID from TOOL_MODULE where MODNAME = '" + name + "')";
        EXPECT_EQ(tool("select max(LFLEN) || ' ' || sum(DATALEN) from TOOL_LTEXT where MODID = " + module_id),
                  std::to_string(c.query.size()) + " " + std::to_string(c.query.size())) << name;
        ASSERT_EQ(dunmarr(dir, userid + " STYPE=Database SOURCE=" + name + " DTYPE=ReportFile DEST=back/" + name +
                                   ".rex LOGFILE=conv.log BATCH=YES", &out), 0) << name << "\n" << out;
        int status = -1;
        // The database records the module's owner.
        const std::string diff = run_command("diff -I MOD_DATE -I '^ *OWNER  *= [0-9]*$' -I '^ *<<\"[A-Z]*\">>$' '" + dir +
                                                 "/" + name + ".rex' '" + dir + "/back/" + name + ".rex'", &status);
        EXPECT_EQ(status, 0) << name << "\n" << diff.substr(0, 2000);
    }
}

// A query whose source is "DB:" and a query module's name takes the module's text when the
// converter reads the report with its database store open.
TEST_P(ConverterRoundTrip, AQueryTakesTheTextOfTheStoredQueryModuleItNames)
{
    const std::string dir = folder.str();
    // The query module EMPQ, stored by the user (the catalogue lists it).
    Session connection;
    ASSERT_EQ(connection.logon(logon), 0);
    ros_options c{};
    c.mask = rosOPT_FLAGS | rosOPT_LOGON;
    c.flags = rosBE_DATABASE;
    c.logon = logon.c_str();
    c.password = "";
    ros_store *st = rosopn(run.ctx, &c);
    ASSERT_NE(st, nullptr);
    run.rc->store = st;
    run.rc->database = &connection.lda;
    run.rc->connect_string = logon.c_str();
    defhandle *empq = defmod_new(run.rc, "EMPQ", 2);
    auto *m = static_cast<defobj_module *>(defmem_lock(run.rc, empq));
    auto *q = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, m->kind_lists[DEFK_QUERY], 0));
    static_cast<defobj_query *>(defmem_lock(run.rc, q))->query_text =
        defmem_strdup(run.rc, "select ename from emp where deptno = 10");
    defmem_unlock(run.rc, q);
    defmem_unlock(run.rc, empq);
    ASSERT_EQ(defmod_save(run.rc, empq, DEFDB_DATABASE, "EMPQ"), 1) << run.all();
    const uint32_t id = static_cast<defobj_module *>(defmem_lock(run.rc, empq))->modid;
    defmem_unlock(run.rc, empq);
    defdb_prune_save_list(run.rc, id, run.rc->database_modules);
    defmod_free(run.rc, empq);
    connection.exec("commit");
    run.rc->store = nullptr;
    run.rc->database = nullptr;
    run.rc->connect_string = nullptr;
    roscls(run.ctx, st);

    // A report whose query names it, converted into the database and back into a file.
    defhandle *report = small_report(run.rc, "EXTQ", user().c_str());
    m = static_cast<defobj_module *>(defmem_lock(run.rc, report));
    q = reinterpret_cast<defhandle *>(calpitem(run.rc->ca, m->kind_lists[DEFK_QUERY], 0));
    static_cast<defobj_query *>(defmem_lock(run.rc, q))->ext_query = defmem_strdup(run.rc, "DB:EMPQ");
    defmem_unlock(run.rc, q);
    defmem_unlock(run.rc, report);
    ASSERT_EQ(defmod_save(run.rc, report, DEFDB_TEXT_FILE, (dir + "/extq.rex").c_str()), 1) << run.all();
    defmod_free(run.rc, report);
    const std::string userid = "USERID='" + logon + "'";
    std::string out;
    ASSERT_EQ(dunmarr(dir, userid + " STYPE=ReportFile SOURCE=extq.rex DTYPE=Database DEST=EXTQ BATCH=YES", &out), 0)
        << out;
    ASSERT_EQ(dunmarr(dir, userid + " STYPE=Database SOURCE=EXTQ DTYPE=ReportFile DEST=back.rex BATCH=YES", &out), 0)
        << out;
    EXPECT_EQ(out.find("1062"), std::string::npos) << out;
    const std::string back = read_all(dir + "/back.rex");
    EXPECT_NE(back.find("select ename from emp where deptno = 10"), std::string::npos) << back;
    EXPECT_EQ(back.find("select ename, sal from emp"), std::string::npos) << back;
}

TEST_P(ConverterRoundTrip, DatabaseSourceWithoutUseridConvertsNothing)
{
    const std::string dir = folder.str();
    std::string out;
    EXPECT_NE(dunmarr(dir, "STYPE=Database SOURCE=PAYROLL DTYPE=ReportBinary DEST=payroll.rdf BATCH=YES", &out), 0);
    EXPECT_NE(access((dir + "/payroll.rdf").c_str(), F_OK), 0);
    // A failed logon names no password either.
    EXPECT_NE(dunmarr(dir, "USERID=nobody/s3cret@" + folder.str() + "/missing/x.db STYPE=Database SOURCE=PAYROLL "
                           "DTYPE=ReportBinary DEST=payroll.rdf BATCH=YES", &out), 0);
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
    EXPECT_EQ(read_all(dir + "/tarvex.log").find("s3cret"), std::string::npos);
}

// A database that lacks a table of the language environment (its tables made by hand, or
// before that table was among them) takes no library, and the converter says which table is
// missing before it says that the library was not converted.
TEST_P(ConverterRoundTrip, ALibraryForADatabaseWithoutTheAttachedLibrariesTableNamesTheTable)
{
    const std::string dir = folder.str();
    tool("drop table DE_ATTACHED_LIBS");
    std::ofstream(dir + "/tally.txt") << "FUNCTION seven RETURN NUMBER IS\nBEGIN\n  RETURN 7;\nEND;\n";
    std::string out;
    ASSERT_EQ(dunmarr(dir, "STYPE=LibraryText SOURCE=tally.txt DTYPE=LibraryFile DEST=tally.doz BATCH=YES", &out), 0)
        << out;
    const std::string userid = "USERID='" + logon + "'";
    EXPECT_NE(dunmarr(dir, userid + " STYPE=LibraryFile SOURCE=tally.doz DTYPE=LibraryDatabase DEST=TALLY BATCH=YES",
                      &out), 0)
        << out;
    EXPECT_NE(out.find("DE_ATTACHED_LIBS"), std::string::npos) << out;
    EXPECT_NE(out.find("The library tally.doz could not be converted to TALLY."), std::string::npos) << out;
}

// A library goes from its text into a library file under the destination's own name and
// folder, from that file into the database and back into a file, and each step says it
// converted only when the destination is there.
TEST_P(ConverterRoundTrip, ALibraryGoesFromTextToAFileTheDatabaseAndBack)
{
    const std::string dir = folder.str();
    std::ofstream(dir + "/tally.txt") << "FUNCTION seven RETURN NUMBER IS\nBEGIN\n  RETURN 7;\nEND;\n";
    mkdir((dir + "/sub").c_str(), 0700);
    std::string out;
    ASSERT_EQ(dunmarr(dir, "STYPE=LibraryText SOURCE=tally.txt DTYPE=LibraryFile DEST=sub/tally.doz BATCH=YES", &out), 0)
        << out;
    EXPECT_EQ(access((dir + "/sub/tally.doz").c_str(), F_OK), 0) << out;
    EXPECT_NE(access((dir + "/TALLY.qrl").c_str(), F_OK), 0) << out;
    // The interpreter's messages are lines of the batch output, each of its own.
    EXPECT_EQ(count_lines_starting(out, "Creating library tally in file "), 1) << out;
    for (const char *line : {"Inserted SEVEN into library tally", "Saving library tally", "Closing library tally"})
        EXPECT_NE(("\n" + out).find("\n" + std::string(line) + "\n"), std::string::npos) << line << out;

    const std::string userid = "USERID='" + logon + "'";
    ASSERT_EQ(dunmarr(dir, userid + " STYPE=LibraryFile SOURCE=sub/tally.doz DTYPE=LibraryDatabase DEST=TALLY BATCH=YES",
                      &out), 0)
        << out;
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE where MODNAME = 'TALLY'"), "1") << out;
    ASSERT_EQ(dunmarr(dir, userid + " STYPE=LibraryDatabase SOURCE=TALLY DTYPE=LibraryFile DEST=back.doz BATCH=YES", &out),
              0)
        << out;
    EXPECT_EQ(access((dir + "/back.doz").c_str(), F_OK), 0) << out;
    // The first file and the one back from the database write the same text.
    ASSERT_EQ(dunmarr(dir, "STYPE=LibraryFile SOURCE=sub/tally.doz DTYPE=LibraryText DEST=first.txt BATCH=YES", &out), 0)
        << out;
    ASSERT_EQ(dunmarr(dir, "STYPE=LibraryFile SOURCE=back.doz DTYPE=LibraryText DEST=last.txt BATCH=YES", &out), 0) << out;
    // A library text's destination takes the kind's own extension.
    int status = -1;
    EXPECT_NE(read_all(dir + "/first.pld").find("RETURN 7;"), std::string::npos) << read_all(dir + "/first.pld");
    const std::string diff = run_command("cmp '" + dir + "/first.pld' '" + dir + "/last.pld'", &status);
    EXPECT_EQ(status, 0) << diff;
    // The database's library goes to text in one step, the same text again.
    ASSERT_EQ(dunmarr(dir, userid + " STYPE=LibraryDatabase SOURCE=TALLY DTYPE=LibraryText DEST=direct.txt BATCH=YES",
                      &out),
              0)
        << out;
    const std::string direct = run_command("cmp '" + dir + "/first.pld' '" + dir + "/direct.pld'", &status);
    EXPECT_EQ(status, 0) << direct << out;
}

// The definition store keeps nothing on an ODBC data source: the logon through the data
// source succeeds, the store refuses the connection and the converter says so; a password,
// in the user part or in a DSN-less text, is in no output of the run.
TEST(ConverterOverOdbc, StoreOnAnOdbcDataSourceIsRefused)
{
    TemporaryFolder folder{"dunmarr-odbc"};
    const std::string dir = folder.str();
    OdbcSources &sources = OdbcSources::shared();
    const std::string source = sources.fresh_name("store_source");
    sources.sqlite(source, dir + "/store.db");
    const std::string adapter = "LD_LIBRARY_PATH=" + std::string(ODBC_ADAPTER_DIR) + " ";
    for (const std::string &userid : {"scott/s3cret@ODBC:" + source, "scott@ODBC:DSN=" + source + ";PWD=s3cret"}) {
        SCOPED_TRACE(userid);
        std::string out;
        int status = -1;
        out = run_command("cd '" + dir + "' && " + adapter + "'" + std::string(DUNMARR) + "' 'USERID=" + userid +
                              "' STYPE=Database SOURCE=PAYROLL DTYPE=ReportBinary DEST=payroll.rdf LOGFILE=conv.log "
                              "BATCH=YES </dev/null 2>&1",
                          &status);
        EXPECT_EQ(status, 3) << out;
        EXPECT_NE((out + read_all(dir + "/conv.log") + read_all(dir + "/tarvex.log"))
                      .find("No database connection is suitable for this module."),
                  std::string::npos)
            << out;
        EXPECT_EQ(access((dir + "/payroll.rdf").c_str(), F_OK), -1);
        EXPECT_EQ((out + read_all(dir + "/conv.log") + read_all(dir + "/tarvex.log")).find("s3cret"), std::string::npos);
    }
}

// The converter's own example on a database that has only the demo's tables: the
// installation step makes the definition tables (a second run changes nothing), and the demo
// report converted to a binary file, a run-only file and into the database (and from there to
// a binary file) runs in each form to the same text as its text definition, read by pdftotext,
// with the report total the database sums. The run-only file keeps its units' compiled code
// and not their source (strings finds no line of it), so its formula runs from that code.
class DemoForms : public DbTest {
protected:
    TemporaryFolder folder{"demo-forms"};

    // The command that reads SQL text on its input into the test's database.
    std::string load() const
    {
        return GetParam() == Kind::sqlite ? "sqlite3 -bail '" + database_.substr(7) + "'"
                                          : "psql -X -q -At -v ON_ERROR_STOP=1 '" + base_ + " dbname=" + pgdb_ + "'";
    }

    // The demo's tables and rows made in the test's database; false when its script failed.
    bool load_demo() const
    {
        int status = -1;
        run_command(load() + " < '" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql' >/dev/null", &status);
        return status == 0;
    }
};

// A money amount as the demo's total fields show it: two decimals, thousands separated.
std::string shown_money(const std::string &amount)
{
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.2f", std::stod(amount));
    std::string whole(fixed, std::strchr(fixed, '.')), out;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    return out + std::strchr(fixed, '.');
}

TEST_P(DemoForms, EveryFormOfTheDemoRunsToTheSameText)
{
    const std::string source = QUENDAL_SOURCE_DIR;
    const std::string dir = folder.str();
    ASSERT_TRUE(load_demo());
    int status = -1;
    const std::string userid = "'USERID=" + connect() + "'";
    const std::string install = "cd '" + dir + "' && '" + std::string(DEFINITION_TABLES) + "' " + userid + " 2>&1";
    std::string said = run_command(install, &status);
    ASSERT_EQ(status, 0) << said;
    std::string out;
    const std::string demo = "SOURCE='" + source + "/samples/demo.rex'";
    for (const std::string &args :
         {"STYPE=ReportFile " + demo + " DTYPE=ReportBinary DEST=demo.rdf", "STYPE=ReportFile " + demo + " DTYPE=RunOnly DEST=demo.rep",
          userid + " STYPE=ReportFile " + demo + " DTYPE=Database DEST=DEMO",
          userid + " STYPE=Database SOURCE=DEMO DTYPE=ReportBinary DEST=stored.rdf"})
        ASSERT_EQ(dunmarr(dir, args + " LOGFILE=conv.log BATCH=YES", &out), 0) << args << "\n" << out;
    said = run_command(install, &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("nothing was changed"), std::string::npos) << said;
    auto text_of = [&](const std::string &report, const std::string &name) {
        const std::string pdf = dir + "/" + name + ".pdf";
        const std::string ran = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' 'report=" + report + "' " + userid +
                                                " destype=file desformat=PDF 'desname=" + pdf + "' batch=yes 2>&1",
                                            &status);
        EXPECT_EQ(status, 0) << report << ": " << ran;
        return run_command("pdftotext -layout '" + pdf + "' -");
    };
    const std::string expected = text_of(source + "/samples/demo.rex", "text");
    ASSERT_NE(expected.find("ACCOUNTING"), std::string::npos) << expected;
    const std::string total = run_command("echo 'select sum(salary + coalesce(bonus, 0)) from emp;' | " + load());
    EXPECT_NE(expected.find("report total"), std::string::npos) << expected;
    EXPECT_NE(expected.find(shown_money(total)), std::string::npos) << total << "\n" << expected;
    const std::string strings = run_command("strings '" + dir + "/demo.rep'");
    ASSERT_NE(strings.find("select dept_id"), std::string::npos) << strings;
    EXPECT_EQ(strings.find(":salary"), std::string::npos) << strings;
    EXPECT_EQ(strings.find("nvl(:bonus"), std::string::npos) << strings;
    for (const char *form : {"demo.rdf", "demo.rep", "stored.rdf"})
        EXPECT_EQ(text_of(form, form), expected) << form;
}

// A report whose formula does not compile: converted to a run-only file, it is not converted
// (message 1430, the program's failure status, no file); converted to a binary file, the
// conversion says its units have compilation errors (736) and goes on, and the file runs as
// its text form does, refused for the unit that is not compiled.
TEST_P(DemoForms, AReportWhoseUnitDoesNotCompileMakesNoRunOnlyFile)
{
    const std::string source = QUENDAL_SOURCE_DIR;
    const std::string dir = folder.str();
    ASSERT_TRUE(load_demo());
    int status = -1;
    std::string demo = read_all(source + "/samples/demo.rex");
    const std::string formula = "return :salary + nvl(:bonus, 0);";
    const size_t at = demo.find(formula);
    ASSERT_NE(at, std::string::npos);
    std::ofstream(dir + "/bad.rex") << demo.replace(at, formula.size(), "return :salary + ;");
    const std::string userid = "'USERID=" + connect() + "'";
    struct Case {
        const char *dtype, *dest;
        int status;
        const char *said;
        bool written;
    };
    for (const Case &c : {Case{"RunOnly", "bad.rep", 3,
                               "KVX-1430: The run-only file of bad.rex was not generated because of compilation errors.",
                               false},
                          Case{"ReportBinary", "bad.rdf", 0, "KVX-0736: Program units of the report have compilation errors.",
                               true}}) {
        SCOPED_TRACE(c.dtype);
        std::string out;
        EXPECT_EQ(dunmarr(dir, userid + " STYPE=ReportFile SOURCE=bad.rex DTYPE=" + c.dtype + " DEST=" + c.dest +
                                   " LOGFILE=" + c.dest + ".log BATCH=YES",
                          &out),
                  c.status)
            << out;
        EXPECT_NE(read_all(dir + "/" + c.dest + ".log").find(c.said), std::string::npos) << read_all(dir + "/" + c.dest + ".log");
        EXPECT_EQ(access((dir + "/" + c.dest).c_str(), F_OK) == 0, c.written);
    }
    auto run = [&](const std::string &report) {
        return run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' 'report=" + report + "' " + userid +
                               " destype=file desformat=PDF desname=bad.pdf batch=yes 2>&1",
                           &status);
    };
    const std::string text_said = run("bad.rex");
    EXPECT_EQ(status, 1) << text_said;
    EXPECT_NE(text_said.find("KVX-0733: The program unit is not compiled."), std::string::npos) << text_said;
    EXPECT_EQ(run("bad.rdf"), text_said);
    EXPECT_EQ(status, 1);
}

// A converter killed in the middle of a batch into the database: every module it committed
// is whole (each module's rows and its text back out of the database), the file passes
// SQLite's integrity check, and the temporary stores of the text files it read leave nothing
// in the temporary directory.
class KilledConversion : public ConverterStore {
protected:
    TemporaryFolder folder{"dunmarr-killed"};
};

TEST_P(KilledConversion, CommittedModulesStayWholeAndNothingIsLeftBehind)
{
    const std::string dir = folder.str();
    const std::string temp = dir + "/tmp";
    ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
    constexpr int kReports = 300;
    std::string sources, destinations;
    for (int i = 0; i < kReports; i++) {
        const std::string name = "R" + std::to_string(i);
        ASSERT_TRUE(write_small_report(run, dir + "/" + name + ".rex", name.c_str(), user().c_str())) << run.all();
        sources += (i ? "," : "") + name + ".rex";
        destinations += (i ? "," : "") + name;
    }
    const std::string args[] = {"USERID=" + logon, "STYPE=ReportFile", "SOURCE=(" + sources + ")", "DTYPE=Database",
                                "DEST=(" + destinations + ")", "LOGFILE=conv.log", "BATCH=YES"};
    std::vector<char *> argv{const_cast<char *>(DUNMARR)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"TARVEX25_TMP=" + temp};
    for (char **e = environ; *e; e++)
        if (std::strncmp(*e, "TARVEX25_TMP=", 13) != 0) env_text.push_back(*e);
    std::vector<char *> env;
    for (std::string &e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, DUNMARR, &actions, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Killed once a few modules are in, with the next one on its way.
    int stored = 0;
    for (int wait = 0; wait < 6000 && stored < 5; wait++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stored = std::atoi(tool("select count(*) from TOOL_MODULE").c_str());
    }
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << read_all(dir + "/out.txt");
    stored = std::atoi(tool("select count(*) from TOOL_MODULE").c_str());
    ASSERT_GE(stored, 5);
    ASSERT_LT(stored, kReports) << "the batch ended before it was killed";
    EXPECT_EQ(tool("pragma integrity_check"), "ok");
    for (const char *table : {"GUQ2_QUERY", "GUQ2_FRAME"})
        EXPECT_EQ(tool(std::string("select count(*) from ") + table), std::to_string(stored)) << table;
    EXPECT_EQ(tool("select count(*) from GUQ2_FIELD"), std::to_string(2 * stored));
    EXPECT_EQ(tool("select count(*) from TOOL_MODULE m where (select count(*) from GUQ2_FIELD f "
                   "where f.MODID = m.MODID) <> 2"), "0");
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    // The first and the last stored module come back out as the text they were read from,
    // but for the module's owner, which the database records.
    const std::string last = tool("select MODNAME from TOOL_MODULE order by MODID desc limit 1");
    ASSERT_EQ(mkdir((dir + "/back").c_str(), 0700), 0);
    for (const std::string &name : {std::string("R0"), last}) {
        std::string out;
        ASSERT_EQ(dunmarr(dir, "USERID=" + logon + " STYPE=Database SOURCE=" + name + " DTYPE=ReportFile DEST=back/" +
                                   name + ".rex LOGFILE=conv.log BATCH=YES", &out), 0) << out;
        int diff_status = -1;
        const std::string diff = run_command("diff -I MOD_DATE -I '^ *OWNER  *= [05]$' -I '^ *<<\"\\(SCOTT\\)\\?\">>$' '" +
                                             dir + "/" + name + ".rex' '" + dir + "/back/" + name + ".rex'", &diff_status);
        EXPECT_EQ(diff_status, 0) << name << "\n" << diff;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, KilledConversion, testing::Values(Kind::sqlite), kind_name);

INSTANTIATE_TEST_SUITE_P(Databases, DemoForms, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

INSTANTIATE_TEST_SUITE_P(Databases, ConverterRoundTrip, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// The loop over a request, in the test's process, on files.
class ConversionLoop : public testing::Test {
protected:
    ConverterRun run;
    TemporaryFolder folder{"dunmarr-loop"};
    std::string file(const std::string &name) { return folder.file(name); }

    conv_request request(int32_t from, std::vector<std::string> sources, int32_t to,
                         std::vector<std::string> destinations, int32_t overwrite = CONV_OVERWRITE)
    {
        conv_request r{};
        r.source_kind = from;
        r.destination_kind = to;
        r.overwrite = overwrite;
        r.sources = calpcreate(run.rc->ca, 0, nullptr);
        for (auto &s : sources) calpinsert(run.rc->ca, r.sources, -2, (uintptr_t)rmem_strdup(run.rc, s.c_str()));
        r.destinations = calpcreate(run.rc->ca, 0, nullptr);
        for (auto &d : destinations)
            calpinsert(run.rc->ca, r.destinations, -2, (uintptr_t)rmem_strdup(run.rc, d.c_str()));
        return r;
    }
    int32_t loop(conv_request r)
    {
        const int32_t result = conv_main_loop(run.rc, &r);
        conv_free_request(run.rc, &r);
        return result;
    }
};

TEST_F(ConversionLoop, RulesOfTheLoop)
{
    ASSERT_TRUE(write_small_report(run, file("a.rex"), "A"));
    ASSERT_TRUE(write_small_report(run, file("b.rex"), "B"));
    ASSERT_TRUE(write_small_report(run, file("old.rdf"), "OLD"));
    struct Case {
        const char *what;
        int32_t from;
        std::vector<std::string> sources;
        int32_t to;
        std::vector<std::string> destinations;
        int32_t overwrite;
        int32_t result;
        const char *last_message;   // "" none
        const char *converted;      // a destination that must exist afterwards, or ""
    } cases[] = {
        {"report file into a database library", CONV_REPORT_FILE, {file("a.rdf")}, CONV_LIBRARY_DB, {"A"},
         CONV_OVERWRITE, 1, "KVX-25207: These source and destination types cannot be converted into each other.", ""},
        {"run-only source", CONV_REPORT_RUNONLY, {file("a.rep")}, CONV_REPORT_FILE, {file("a.rdf")}, CONV_OVERWRITE, 1,
         "KVX-25207: These source and destination types cannot be converted into each other.", ""},
        {"text to binary without userid", CONV_REPORT_TEXT, {file("a.rex")}, CONV_REPORT_FILE, {file("a.rdf")},
         CONV_OVERWRITE, 0, "", "a.rdf"},
        {"database source without userid", CONV_REPORT_DB, {"A"}, CONV_REPORT_FILE, {file("c.rdf")}, CONV_OVERWRITE, 1,
         "", ""},
        {"kept destination, the next module converts", CONV_REPORT_TEXT, {file("a.rex"), file("b.rex")},
         CONV_REPORT_FILE, {file("old.rdf"), file("b.rdf")}, CONV_KEEP, 1, "", "b.rdf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run.clear_messages();
        EXPECT_EQ(loop(request(c.from, c.sources, c.to, c.destinations, c.overwrite)), c.result) << run.all();
        EXPECT_EQ(run.rc->database, nullptr);
        if (*c.last_message) {
            EXPECT_EQ(run.messages().back(), c.last_message);
        }
        if (*c.converted) {
            EXPECT_EQ(access(file(c.converted).c_str(), F_OK), 0) << run.all();
        }
    }
    // The kept destination is named with its module.
    const std::string all = run.all();
    EXPECT_NE(all.find("KVX-25201: " + file("a.rex") + " was not converted: its destination " + file("old.rdf") +
                       " exists and is kept."), std::string::npos) << all;
}

// Scripted answers of the overwrite question: 1 Yes, 2 No, 4 Cancel.
std::vector<int32_t> g_answers;
int32_t scripted_alert(run_context *, int32_t, const char *, const int32_t[3], int32_t)
{
    if (g_answers.empty()) return 2;
    const int32_t a = g_answers.front();
    g_answers.erase(g_answers.begin());
    return a;
}

TEST_F(ConversionLoop, CancelAtTheSecondQuestionStopsTheRunAsAFailure)
{
    for (const char *name : {"a", "b", "c"}) {
        ASSERT_TRUE(write_small_report(run, file(std::string(name) + ".rex"), name));
        std::ofstream(file(std::string(name) + ".rdf")) << "old";
    }
    run_dialog_services dialogs{};
    dialogs.alert = scripted_alert;
    run.rc->dialogs = &dialogs;
    g_answers = {1, 4};
    EXPECT_EQ(loop(request(CONV_REPORT_TEXT, {file("a.rex"), file("b.rex"), file("c.rex")}, CONV_REPORT_FILE,
                           {file("a.rdf"), file("b.rdf"), file("c.rdf")}, CONV_ASK)), 1) << run.all();
    run.rc->dialogs = nullptr;
    EXPECT_NE(read_all(file("a.rdf")), "old");
    EXPECT_EQ(read_all(file("b.rdf")), "old");
    EXPECT_EQ(read_all(file("c.rdf")), "old");
    EXPECT_TRUE(g_answers.empty());
    EXPECT_EQ(run.messages().back(), "KVX-25203: The conversion was cancelled at " + file("b.rex") +
                                         "; the remaining modules are not converted.");
}

// The interactive road: the conversion dialog comes up while the application runs its event
// loop and its result is the run's; without a dialog among the run's services the batch loop
// converts the request's modules.
int32_t g_active_in_dialog = -1;
bool g_shell_in_dialog = false;
TEST_F(ConversionLoop, TheInteractiveRoadShowsTheDialogWhileTheApplicationRuns)
{
    ASSERT_TRUE(write_small_report(run, file("a.rex"), "A"));
    run_dialog_services dialogs{};
    dialogs.report_creation = [](run_context *rc) -> int32_t {
        g_active_in_dialog = rc->toolkit_active;
        g_shell_in_dialog = rc->shell && rc->shell->open_windows && rc->shell->file_dialog;
        return 1;
    };
    run.rc->dialogs = &dialogs;
    conv_request r = request(CONV_REPORT_TEXT, {file("a.rex")}, CONV_REPORT_FILE, {file("a.rdf")});
    EXPECT_EQ(conv_ui_startup(run.rc, &r), 1) << run.all();
    EXPECT_EQ(g_active_in_dialog, 1);
    EXPECT_TRUE(g_shell_in_dialog);
    EXPECT_EQ(run.rc->toolkit_active, 0);
    EXPECT_EQ(run.rc->shell, nullptr);
    EXPECT_NE(access(file("a.rdf").c_str(), F_OK), 0);
    run.rc->dialogs = nullptr;
    EXPECT_EQ(conv_ui_startup(run.rc, &r), 0) << run.all();
    conv_free_request(run.rc, &r);
    EXPECT_EQ(access(file("a.rdf").c_str(), F_OK), 0);
}

// Windows of the shell that show a changed object hear of it, the last opened first; the
// shell's window callback runs for them in the order they were opened.
std::vector<std::string> g_heard;
TEST_F(ConversionLoop, WindowsShowingAnObjectAreToldAndFound)
{
    ut_context *tk = run.ctx;
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(tk, nullptr), 0);
    ASSERT_EQ(uiwsst(tk, nullptr), 0);
    defhandle *a = defmem_strdup(run.rc, "a"), *b = defmem_strdup(run.rc, "b");
    run_shell shell{};
    shell.open_windows = calpcreate(run.rc->ca, 0, nullptr);
    std::vector<run_shell_window> entries = {{1, a, nullptr, 0}, {2, b, nullptr, 0}, {3, a, nullptr, 0}};
    static const char *const kNames[] = {"first", "second", "third"};
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].window = uiwnzCreateDialog(tk, kNames[i], 100, 100);
        ASSERT_NE(entries[i].window, nullptr);
        uiwnzSetCallback(entries[i].window, [](ut_context *, ui_event *e, void *name) -> int {
            if (e->word[0] == 8199)
                g_heard.push_back(static_cast<const char *>(name));
            return 0;
        }, const_cast<char *>(kNames[i]));
        calpinsert(run.rc->ca, shell.open_windows, -2, reinterpret_cast<uintptr_t>(&entries[i]));
    }
    run.rc->shell = &shell;
    conv_notify_object_windows(run.rc, a);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"third", "first"}));
    g_heard.clear();
    shell.window_callback = [](run_context *, run_shell *, run_shell_window *entry, int32_t) {
        g_heard.push_back(std::to_string(entry->kind));
    };
    conv_find_window_for_object(run.rc, a);
    conv_find_window_for_object(run.rc, nullptr);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"1", "3"}));
    run.rc->shell = nullptr;
    calpdestroy(run.rc->ca, shell.open_windows);
    defmem_free(run.rc, a);
    defmem_free(run.rc, b);
    uiwsda(tk);
    uiwssh(tk);
    uiapsh(tk);
}

TEST(ConverterProgram, WithoutATerminalTheQuestionAnswersCancelAtOnce)
{
    ConverterRun run;
    TemporaryFolder folder{"dunmarr-tty"};
    const std::string dir = folder.str();
    ASSERT_TRUE(write_small_report(run, dir + "/a.rex", "A"));
    std::ofstream(dir + "/a.rdf") << "old";
    std::string out;
    // Overwrite not given: the converter asks; standard input is no terminal.
    EXPECT_EQ(dunmarr(dir, "STYPE=ReportFile SOURCE=a.rex DTYPE=ReportBinary DEST=a.rdf LOGFILE=conv.log BATCH=YES",
                      &out), 3) << out;
    EXPECT_EQ(read_all(dir + "/a.rdf"), "old");
    const std::string log = read_all(dir + "/conv.log");
    EXPECT_NE(log.find("Converting a.rex to a.rdf."), std::string::npos) << log;
    EXPECT_NE(log.find("KVX-25203"), std::string::npos) << log;
}

TEST(ConverterProgram, ServiceNameAsFirstArgumentAndBadValues)
{
    ConverterRun run;
    TemporaryFolder folder{"dunmarr-service"};
    const std::string dir = folder.str();
    ASSERT_TRUE(write_small_report(run, dir + "/a.rex", "A"));
    std::string out;
    EXPECT_EQ(dunmarr(dir, "zqn_ym20_conb STYPE=ReportFile SOURCE=a.rex DTYPE=ReportBinary DEST=a.rdf BATCH=YES", &out),
              0) << out;
    EXPECT_EQ(access((dir + "/a.rdf").c_str(), F_OK), 0);
    EXPECT_EQ(dunmarr(dir, "STYPE=ReportFile SOURCE=a.rex DTYPE=ReportBinary DEST=a.rdf PAGESIZE=8.5y11 BATCH=YES",
                      &out), 3) << out;
    EXPECT_NE(out.find("PAGESIZE"), std::string::npos) << out;
}

// A source that is not there, or that names nothing, is named between quotes, so that an empty
// name reads as one. A file that is not there is tried and reported as not converted; an empty
// name is no source at all and is said once, with nothing tried.
TEST(ConverterProgram, AMissingSourceIsNamedEvenWhenItsNameIsEmpty)
{
    TemporaryFolder folder{"dunmarr-missing"};
    const std::string dir = folder.str();
    for (const auto &[source, said] : std::vector<std::pair<std::string, std::string>>{
             {"SOURCE=none.rex", "KVX-1950: The source module \"none.rex\" does not exist.\n"
                                 "KVX-25202: none.rex was not converted.\n"},
             {"SOURCE=", "KVX-1950: The source module \"\" does not exist.\n"},
             {"SOURCE='\"\"'", "KVX-1950: The source module \"\" does not exist.\n"},
             {"", "KVX-1950: The source module \"\" does not exist.\n"}}) {
        std::string out;
        EXPECT_EQ(dunmarr(dir, "STYPE=ReportFile " + source + " DTYPE=ReportBinary DEST=a.rdf BATCH=YES", &out), 3);
        EXPECT_EQ(out, said) << source;
        EXPECT_NE(access((dir + "/a.rdf").c_str(), F_OK), 0) << source;
    }
}

// A definition file whose header is damaged (the first byte of its format tag, its byte-order
// mark) is refused by the store's open: the file is named as one that could not be opened, with
// the store's message below, nothing is written and the run fails. The file as made converts.
TEST(ConverterProgram, AFileWhoseHeaderIsDamagedIsNotConverted)
{
    TemporaryFolder folder{"dunmarr-damaged"};
    const std::string dir = folder.str();
    std::string out;
    ASSERT_EQ(dunmarr(dir, "STYPE=ReportFile SOURCE=" + std::string(QUENDAL_SOURCE_DIR) +
                               "/samples/demo.rex DTYPE=ReportBinary DEST=demo.rdf BATCH=YES", &out), 0) << out;
    const std::string image = read_all(dir + "/demo.rdf");
    ASSERT_GT(image.size(), 4096u);
    ASSERT_EQ(dunmarr(dir, "STYPE=ReportBinary SOURCE=demo.rdf DTYPE=ReportFile DEST=sound.rex BATCH=YES", &out), 0)
        << out;
    for (const auto &[what, at] : std::vector<std::pair<std::string, size_t>>{{"tag", 0}, {"byte order", 36}}) {
        SCOPED_TRACE(what);
        std::string damaged = image;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
        std::ofstream(dir + "/damaged.rdf", std::ios::binary) << damaged;
        EXPECT_EQ(dunmarr(dir, "STYPE=ReportBinary SOURCE=damaged.rdf DTYPE=ReportFile DEST=out.rex BATCH=YES", &out), 3);
        EXPECT_EQ(out, "KVX-0110: Report or file damaged.rdf could not be opened.\n"
                       "KVX-1070: Object store error.\n"
                       "KVX-25202: damaged.rdf was not converted.\n");
        EXPECT_NE(access((dir + "/out.rex").c_str(), F_OK), 0);
    }
}

// A batch conversion appends its progress lines and its messages to its LOGFILE and its
// messages to the run log, run after run; a LOGFILE that cannot be opened is given up and the
// run log still has every message.
TEST(ConverterProgram, LogfileAndRunLogAreAppendedToAndAnUnopenableLogfileIsGivenUp)
{
    const std::string said = "KVX-1950: The source module \"none.rex\" does not exist.\n"
                             "KVX-25202: none.rex was not converted.\n";
    struct Case {
        const char *logfile;
        bool folder; // the name is an existing folder
        bool written;
    };
    const Case cases[] = {{"conv.log", false, true}, {"missing/conv.log", false, false}, {"logdir", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logfile);
        TemporaryFolder folder{"dunmarr-logfile"};
        const std::string dir = folder.str();
        if (c.folder) {
            ASSERT_EQ(mkdir((dir + "/" + c.logfile).c_str(), 0700), 0);
        }
        for (int run = 1; run <= 2; ++run) {
            int status = -1;
            const std::string out = run_command("cd '" + dir + "' && env -i PATH=/usr/bin:/bin '" +
                                                    std::string(DUNMARR) +
                                                    "' STYPE=ReportFile SOURCE=none.rex DTYPE=ReportBinary DEST=a.rdf "
                                                    "BATCH=YES LOGFILE=" + c.logfile + " </dev/null 2>&1",
                                                &status);
            EXPECT_EQ(status, 3) << out;
            EXPECT_EQ(out, said);
        }
        EXPECT_EQ(read_all(dir + "/tarvex.log"), said + said);
        struct stat st{};
        const bool there = stat((dir + "/" + c.logfile).c_str(), &st) == 0;
        if (c.written)
            EXPECT_EQ(read_all(dir + "/" + c.logfile),
                      "Converting none.rex to a.rdf.\n" + said + "Converting none.rex to a.rdf.\n" + said);
        else if (c.folder)
            EXPECT_TRUE(there && S_ISDIR(st.st_mode));
        else
            EXPECT_FALSE(there);
    }
}

// Reading and writing text definition files leaves nothing in the store's trace file.
TEST(ConverterProgram, TextDefinitionsInAndOutLeaveNoWarningInTheTrace)
{
    ConverterRun run;
    TemporaryFolder folder{"dunmarr-trace"};
    const std::string dir = folder.str();
    ASSERT_TRUE(write_small_report(run, dir + "/a.rex", "A"));
    std::string out;
    EXPECT_EQ(dunmarr(dir, "STYPE=ReportFile SOURCE=a.rex DTYPE=ReportFile DEST=b.rex BATCH=YES", &out), 0) << out;
    EXPECT_EQ(access((dir + "/b.rex").c_str(), F_OK), 0);
    std::ifstream trace(dir + "/ros.log");
    std::stringstream text;
    text << trace.rdbuf();
    EXPECT_EQ(text.str(), "");
}

// The converter asked for nothing, or for help, prints its keywords and ends with exit 1.
TEST(ConverterProgram, NoArgumentsOrAHelpRequestPrintTheKeywords)
{
    TemporaryFolder folder{"dunmarr-help"};
    for (const char *args : {"", "HELP=YES", "--help", "?"}) {
        std::string out;
        EXPECT_EQ(dunmarr(folder.str(), args, &out), 1) << args;
        EXPECT_EQ(out.rfind("Usage: dunmarr [USERID=]", 0), 0u) << args << ": " << out;
        for (const char *keyword : {"\nSTYPE=", "\nSOURCE=", "\nDTYPE=", "\nDEST=", "\nOVERWRITE=", "\nMIRROR="})
            EXPECT_NE(out.find(keyword), std::string::npos) << args << ": " << keyword;
    }
}

} // namespace

namespace {

// The command line read into the request: the value words of each keyword by their codes.
TEST(ConversionRequest, ValueWordsGiveTheirCodes)
{
    struct Case {
        std::vector<std::string> args;
        int32_t source, destination, unit, overwrite, batch, page_width, page_height;
    } cases[] = {
        {{"STYPE=ReportFile", "DTYPE=ReportBinary"}, 3, 2, 0, 3, 0, 0, 0},
        {{"STYPE=ReportBinary", "DTYPE=Database", "OVERWRITE=Yes", "BATCH=YES"}, 2, 1, 0, 1, 1, 0, 0},
        {{"STYPE=Database", "DTYPE=RunOnly", "OVERWRITE=No", "DUNIT=inch", "PAGESIZE=8.5x11"}, 1, 4, 1, 2, 0, 85000,
         110000},
        {{"STYPE=LibraryDatabase", "DTYPE=LibraryText", "OVERWRITE=Never", "DUNIT=centimeter"}, 5, 7, 2, 4, 0, 0, 0},
        {{"STYPE=LibraryFile", "DTYPE=LibraryFile", "OVERWRITE=Prompt", "DUNIT=point"}, 6, 6, 4, 3, 0, 0, 0},
        {{"STYPE=LibraryText", "DUNIT=character"}, 7, 4, 3, 3, 0, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<std::string> words{"dunmarr", "SOURCE=a", "DEST=b"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(words.back());
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        run_context *rc = nullptr;
        ASSERT_EQ(run_init(nullptr, nullptr, 3, 1, nullptr, 0, (int32_t)argv.size(), argv.data(), &rc), 1);
        conv_request r{};
        EXPECT_EQ(conv_read_request(rc, &r), 1);
        EXPECT_EQ(r.source_kind, c.source);
        EXPECT_EQ(r.destination_kind, c.destination);
        EXPECT_EQ(r.unit, c.unit);
        EXPECT_EQ(r.overwrite, c.overwrite);
        EXPECT_EQ(r.batch, c.batch);
        EXPECT_EQ(r.page_width, c.page_width);
        EXPECT_EQ(r.page_height, c.page_height);
        ASSERT_NE(r.sources, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char *>(calpitem(rc->ca, r.sources, 0)), "a");
        conv_free_request(rc, &r);
        run_cleanup(rc, nullptr, 0);
    }
}

} // namespace
