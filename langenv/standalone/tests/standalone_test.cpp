// The stand-alone program run as its users run it: a script piped in, the same script typed
// into a terminal under tmux, command files in line mode and in batch, each checked against
// what the program must print.
#include "db_fixture.h"
#include "odbc_sources.h"
#include "postgres_server.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

std::string shell_quoted(const std::string &text)
{
    std::string out = "'";
    for (char ch : text)
        out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

class Standalone : public testing::Test {
protected:
    fs::path dir_;
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("qdenv-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The program in the test's directory, its output and error output together.
    std::string run(const std::string &arguments, const std::string &input, int *status)
    {
        write(dir_ / "input", input);
        return run_command("cd " + shell_quoted(dir_.string()) + " && " + QDENV_PATH + " " + arguments + " < input 2>&1",
                           status);
    }
    static std::string golden(const std::string &name) { return read(fs::path(GOLDEN_DIR) / name); }
};

TEST_F(Standalone, APipedScriptCreatesAProcedureRunsItAndQuits)
{
    int status = -1;
    const std::string out = run("mode=line", golden("greet.qrd"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, golden("greet.piped"));
}

// The same script typed into a terminal: tmux runs the program in a pane, send-keys types
// each line, capture-pane reads the screen once the program has ended.
// The program in a terminal of its own under tmux, in the test's directory: lines typed one at
// a time, each when the program has asked for it, and what the terminal shows at the end.
class TypedInATerminal {
public:
    explicit TypedInATerminal(const fs::path &dir)
    {
        int status = -1;
        run_command(tmux_ + "new-session -d -x 90 -y 30 " +
                        shell_quoted("cd " + shell_quoted(dir.string()) + " && " + QDENV_PATH + " mode=line"),
                    &status);
        started_ = status == 0;
        run_command(tmux_ + "set-option -g remain-on-exit on");
    }
    ~TypedInATerminal() { run_command(tmux_ + "kill-server"); }
    bool started() const { return started_; }
    // Keys typed before the program asks for them would be echoed ahead of its prompt, so
    // each line waits for the prompt or question it answers (the screen keeps no trailing
    // blanks).
    void type(const std::string &line)
    {
        for (int i = 0; i < 200 && asked() <= typed_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A last ";" would end tmux's own command: it is written "\;".
        std::string keys = line;
        if (!keys.empty() && keys.back() == ';')
            keys = keys.substr(0, keys.size() - 1) + "\\;";
        run_command(tmux_ + "send-keys -l -- " + shell_quoted(keys));
        run_command(tmux_ + "send-keys Enter");
        ++typed_;
    }
    // Once the program has ended: the rows it left, without tmux's own at the end (blank rows
    // and the dead pane's notice, which moves the screen up a row into the pane's history).
    std::string shown(bool *ended)
    {
        std::string dead;
        for (int i = 0; i < 200 && (dead = run_command(tmux_ + "display -p '#{pane_dead}'")) != "1\n"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        *ended = dead == "1\n";
        std::istringstream rows(screen());
        std::vector<std::string> kept;
        for (std::string row; std::getline(rows, row);)
            if (row.rfind("Pane is dead", 0) != 0)
                kept.push_back(row);
        while (!kept.empty() && kept.back().empty())
            kept.pop_back();
        std::string text;
        for (const std::string &row : kept)
            text += row + "\n";
        return text;
    }

private:
    std::string screen() { return run_command(tmux_ + "capture-pane -p -S -"); }
    int asked()
    {
        std::istringstream rows(screen());
        int n = 0;
        for (std::string row; std::getline(rows, row);)
            n += row.rfind("Quarro>", 0) == 0 || row.rfind("     +>", 0) == 0 ||
                 row.find("? [y/n]:") != std::string::npos;
        return n;
    }
    std::string tmux_ = "tmux -L qdenv-" + std::to_string(getpid()) + " -f /dev/null ";
    bool started_ = false;
    int typed_ = 0;
};

TEST_F(Standalone, TheScriptTypedInATerminalShowsThePromptsAndTheLinesItPrints)
{
    if (run_command("command -v tmux").empty())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    TypedInATerminal terminal(dir_);
    ASSERT_TRUE(terminal.started());
    std::istringstream lines(golden("greet.qrd"));
    for (std::string line; std::getline(lines, line);)
        terminal.type(line);
    bool ended = false;
    const std::string shown = terminal.shown(&ended);
    EXPECT_TRUE(ended) << shown;
    EXPECT_EQ(shown, golden("greet.screen"));
}

// Typed, a question stands on a row of its own after the message before it, and the answer
// typed after it ends its row.
TEST_F(Standalone, AQuestionInATerminalStandsOnItsOwnRow)
{
    if (run_command("command -v tmux").empty())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    TypedInATerminal terminal(dir_);
    ASSERT_TRUE(terminal.started());
    for (const char *line : {".create library mylib", ".close library mylib", "n", ".quit noconfirm"})
        terminal.type(line);
    bool ended = false;
    const std::string shown = terminal.shown(&ended);
    EXPECT_TRUE(ended) << shown;
    EXPECT_NE(shown.find("Quarro> .close library mylib\nClosing library MYLIB\n"
                         "Save the changes of library mylib? [y/n]: n\nQuarro> .quit noconfirm\n"),
              std::string::npos)
        << shown;
}

TEST_F(Standalone, AFileEndingInQuitSkipsThePromptAndEndsWithStatusZero)
{
    write(dir_ / "run.qrd", "BEGIN TEXT_IO.PUT_LINE('from the file'); END;\n.quit noconfirm\n");
    int status = -1;
    const std::string out = run("run mode=line", "BEGIN TEXT_IO.PUT_LINE('typed'); END;\n", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("from the file\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("typed"), std::string::npos) << out;
    EXPECT_EQ(out.find("Quarro> "), std::string::npos) << out;
}

TEST_F(Standalone, EndOfInputInsideAStatementRunsNothing)
{
    int status = -1;
    const std::string out = run("mode=line", "BEGIN\n  TEXT_IO.PUT_LINE('never');\n", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.find("never\n"), std::string::npos) << out;
    EXPECT_NE(out.find("     +> "), std::string::npos) << out;
}

TEST_F(Standalone, BatchRunsItsFilesQuietAndAnswersQuestionsWithoutAsking)
{
    auto writes = [](const char *line) {
        return std::string("DECLARE f TEXT_IO.FILE_TYPE; BEGIN f := TEXT_IO.FOPEN('out.txt', 'a'); ") +
               "TEXT_IO.PUT_LINE(f, '" + line + "'); TEXT_IO.FCLOSE(f); END;\n";
    };
    write(dir_ / "first.qrd", "BEGIN TEXT_IO.PUT_LINE('not shown'); END;\n" + writes("first"));
    write(dir_ / "second.qrd", writes("second") + ".quit\n" + writes("after quit"));
    int status = -1;
    // An answer the program would read if it asked whether to quit.
    const std::string out = run("'files=(first,second)' mode=batch", "n\n", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(read(dir_ / "out.txt"), "first\nsecond\n");
}

// A newcomer's database: the installation's tables are all a library needs to be saved there
// by a command file, and sqlite3 reads the library and its unit back. A database whose tables
// were made without the attachment table gets it from a second installation.
TEST_F(Standalone, ALibrarySavesIntoADatabaseWhoseTablesTheInstallationMade)
{
    int status = -1;
    const std::string install =
        "cd " + shell_quoted(dir_.string()) + " && " + DEFINITION_TABLES + " userid=scott/tiger@sqlite:d.db 2>&1";
    std::string said = run_command(install, &status);
    ASSERT_EQ(status, 0) << said;
    write(dir_ / "make.qrd", "FUNCTION twice(n NUMBER) RETURN NUMBER IS\nBEGIN\n  RETURN n * 2;\nEND;\n");
    const std::string out = run("mode=line",
                                ".connect db \"scott/tiger@sqlite:d.db\"\n"
                                ".create library tools filesystem source make\n"
                                ".save library tools as dbtools db noconfirm\n"
                                ".close library dbtools\n.quit noconfirm\n",
                                &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("DEPLI-"), std::string::npos) << out;
    const std::string db = shell_quoted((dir_ / "d.db").string());
    EXPECT_EQ(run_command("sqlite3 " + db + " 'select upper(MODNAME) from TOOL_MODULE; select NAME from TOOL_QUARRO'"),
              "DBTOOLS\nTWICE\n")
        << out;

    run_command("sqlite3 " + db + " 'drop table DE_ATTACHED_LIBS'");
    said = run_command(install, &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("DE_ATTACHED_LIBS is made"), std::string::npos) << said;
    EXPECT_EQ(run_command("sqlite3 " + db + " 'select count(*) from DE_ATTACHED_LIBS'"), "0\n");
    said = run_command(install, &status);
    EXPECT_NE(said.find("nothing was changed"), std::string::npos) << said;
}

// A quit that does not ask still saves what changed; an untitled library has nowhere to go, so
// the quit fails, the session goes on, and its end at the end of the input frees the library
// (the sanitized build's leak check would fail the status).
TEST_F(Standalone, AQuitWithoutAskingKeepsTheSessionWhenAnUntitledLibraryHasNoPlace)
{
    int status = -1;
    const std::string out =
        run("mode=line", ".create library\n.quit noconfirm\nBEGIN TEXT_IO.PUT_LINE('still here'); END;\n", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("DEPOL-00008: Library LIB_"), std::string::npos) << out;
    EXPECT_NE(out.find(" has no place to be saved in\n"), std::string::npos) << out;
    EXPECT_NE(out.find("still here\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << out;
}

// Piped in, a question starts a line of its own after the message before it, its answer is the
// whole next line however long, and what follows is the next command, on a line of its own.
TEST_F(Standalone, APipedAnswerIsOneWholeLineAndTheQuestionALineOfItsOwn)
{
    int status = -1;
    const std::string out = run("mode=line",
                                ".create library mylib\n.close library mylib\n"
                                "no, and this answer is longer than twenty bytes\n"
                                "BEGIN TEXT_IO.PUT_LINE('after'); END;\n.quit noconfirm\n",
                                &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Quarro> Closing library MYLIB\nSave the changes of library mylib? [y/n]: \nQuarro> after\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("+>"), std::string::npos) << out;
}

TEST_F(Standalone, WithoutAModeTheGraphicalEnvironmentIsRefusedWithStatusThree)
{
    int status = -1;
    run("", "", &status);
    EXPECT_EQ(status, 3);
    run("mode=sideways", "", &status);
    EXPECT_EQ(status, 3);
}

// A keyword the program does not have is named in the message and ends the run with status 3,
// leaving nothing behind that the sanitizer's leak check would report at exit.
TEST_F(Standalone, AnOptionItDoesNotHaveIsNamedAndNothingIsLeft)
{
    int status = -1;
    const std::string out = run("userid=scott/tiger mode=line", "", &status);
    EXPECT_EQ(status, 3) << out;
    EXPECT_NE(out.find("DEMCL-00002"), std::string::npos) << out;
    EXPECT_NE(out.find("userid"), std::string::npos) << out;
    EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << out;
}

// A line longer than one read of standard input is one command, never two.
TEST_F(Standalone, ALongLineIsReadWhole)
{
    const std::string word(700, 'w');
    int status = -1;
    const std::string out = run("mode=line", "BEGIN TEXT_IO.PUT_LINE('" + word + "'); END;\n.quit noconfirm\n", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find(word + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
}

// What a connect line carries of a password never reaches the log or the screen.
TEST_F(Standalone, AConnectLineIsLoggedAndShownWithItsPasswordBlanked)
{
    write(dir_ / "setup.qrd", ".log file session\n");
    int status = -1;
    const std::string out =
        run("setup mode=line", ".connect db scott/tiger@db1\n.log close\n.quit noconfirm\n", &status);
    EXPECT_EQ(status, 0);
    const std::string log = read(dir_ / "session.log");
    EXPECT_NE(log.find(".connect db scott/********@db1"), std::string::npos) << log;
    EXPECT_EQ(log.find("tiger"), std::string::npos) << log;
    EXPECT_EQ(out.find("tiger"), std::string::npos) << out;
}

// Statements typed alone run as blocks of their own: an insert and a commit typed at the prompt
// are in the database when the program has quit, an insert after the commit is not.
TEST_F(Standalone, ATypedCommitCommitsWhatWasTypedBeforeIt)
{
    int status = -1;
    run_command("sqlite3 " + shell_quoted((dir_ / "d.db").string()) + " 'CREATE TABLE t (x INTEGER);'", &status);
    ASSERT_EQ(status, 0);
    const std::string out = run("mode=line",
                                ".connect db \"scott/tiger@sqlite:d.db\"\n"
                                "null;\n"
                                "insert into t values (1);\n"
                                "commit;\n"
                                "insert into t values (2);\n"
                                ".quit noconfirm\n",
                                &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("Check #"), std::string::npos) << out;
    EXPECT_EQ(run_command("sqlite3 " + shell_quoted((dir_ / "d.db").string()) + " 'SELECT x FROM t'"), "1\n");
}

// A typed block that ends with an unhandled exception says so and where it was raised; no
// message of something else (a built-in package's compile) stands in for the run's own.
TEST_F(Standalone, AnUnhandledExceptionSaysWhereItWasRaised)
{
    int status = -1;
    const std::string out = run("mode=line", "begin raise no_data_found; end;\n.quit noconfirm\n", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("unhandled exception 1403"), std::string::npos) << out;
    EXPECT_NE(out.find("raised in a statement starting at line 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("could not be compiled"), std::string::npos) << out;
}

// STPROC over an ODBC data source of SQLite: the values bound through the driver are the
// row sqlite3 reads.
TEST_F(Standalone, StprocInsertsThroughAnOdbcSource)
{
    int status = -1;
    const fs::path db = dir_ / "o.db";
    run_command("sqlite3 " + shell_quoted(db.string()) + " 'CREATE TABLE t (n INTEGER, s VARCHAR(10));'", &status);
    ASSERT_EQ(status, 0);
    const std::string out = run("mode=line",
                                ".connect db \"scott/tiger@ODBC:DRIVER=SQLite3;DATABASE=" + db.string() + "\"\n"
                                "BEGIN\n STPROC.INIT('insert into t values (:1, :2)');\n"
                                " STPROC.BIND_I(7);\n STPROC.BIND_I('seven');\n STPROC.EXECUTE;\n COMMIT;\nEND;\n"
                                ".quit noconfirm\n",
                                &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(run_command("sqlite3 " + shell_quoted(db.string()) + " 'SELECT n, s FROM t'"), "7|seven\n") << out;
}

// The rows a script printed as "row VALUE", in the order printed.
std::vector<std::string> printed_rows(const std::string &out)
{
    std::vector<std::string> rows;
    for (size_t at = out.find("row "); at != std::string::npos; at = out.find("row ", at + 4))
        rows.push_back(out.substr(at + 4, out.find('\n', at) - at - 4));
    return rows;
}

// A procedure's query kept open and parsed between two calls: between them sqlite3 drops its
// table and makes it again with the column nullable, holding a null. The second call sorts the
// null last, as a fresh run of the procedure on that table does and as PostgreSQL does, not
// first as the text chosen while the column was NOT NULL would on SQLite.
TEST_F(Standalone, AKeptQueryWhoseTableIsMadeAgainNullableSortsItsNullsLast)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    int status = -1;
    const std::string db = shell_quoted((dir_ / "d.db").string());
    run_command("sqlite3 " + db + " 'CREATE TABLE t (k INTEGER NOT NULL); INSERT INTO t VALUES (2), (1);'", &status);
    ASSERT_EQ(status, 0);
    const std::string connect = ".connect db \"scott/tiger@sqlite:d.db\"\n",
                      procedure = "PROCEDURE show IS\nBEGIN\n  FOR r IN (SELECT k FROM t ORDER BY 1) LOOP\n"
                                  "    TEXT_IO.PUT_LINE('row ' || NVL(TO_CHAR(r.k), 'null'));\n  END LOOP;\n"
                                  "  TEXT_IO.PUT_LINE('shown');\nEND;\n",
                      call = "BEGIN\n  show;\nEND;\n", quit = ".quit noconfirm\n";
    write(dir_ / "first", connect + procedure + call);
    write(dir_ / "second", call + quit);
    // The second call is typed once the first has printed its rows and the table is made again.
    run_command("cd " + shell_quoted(dir_.string()) + " && ( cat first; timeout 60 sh -c 'until grep -q ^shown out; do "
                "sleep 0.05; done'; sqlite3 d.db 'DROP TABLE t; CREATE TABLE t (k INTEGER); INSERT INTO t VALUES (2), "
                "(NULL), (1);'; cat second ) | " + QDENV_PATH + " mode=line >out 2>&1",
                &status);
    const std::string out = read(dir_ / "out");
    EXPECT_EQ(status, 0) << out;
    const std::vector<std::string> rows = printed_rows(out);
    ASSERT_EQ(rows.size(), 5u) << out;
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 2), (std::vector<std::string>{"1", "2"})) << out;
    const std::vector<std::string> kept(rows.begin() + 2, rows.end());
    const std::string fresh = run("mode=line", connect + procedure + call + quit, &status);
    EXPECT_EQ(printed_rows(fresh), kept) << fresh;
    std::istringstream server(run_command("psql -X -q -At -d '" + std::string(pg) +
                                          "' -c \"SELECT coalesce(k::text, 'null') FROM (VALUES (2), (NULL), (1)) v (k) "
                                          "ORDER BY k\""));
    std::vector<std::string> ordered;
    for (std::string line; std::getline(server, line);)
        ordered.push_back(line);
    EXPECT_EQ(ordered, kept) << out;
}

} // namespace

// Code typed at the environment asks the data dictionary through ZQN_DE, which the environment
// carries: a table and a view that the database's own tool made are found, a missing one not.
TEST_F(Standalone, ScriptAsksTheDictionaryThroughZqnDe)
{
    int status = -1;
    run_command("sqlite3 " + shell_quoted((dir_ / "d.db").string()) +
                    " 'CREATE TABLE emp (ename VARCHAR(10)); CREATE VIEW emp_names AS SELECT ename FROM emp;'",
                &status);
    ASSERT_EQ(status, 0);
    const std::string out = run("mode=line",
                                ".connect db \"scott/tiger@sqlite:d.db\"\n"
                                "DECLARE\n  r ZQN_DE.LIST_HANDLE;\n"
                                "  PROCEDURE say(t VARCHAR2) IS BEGIN TEXT_IO.PUT_LINE(t || ' ' || TO_CHAR(r.HANDLE)); END;\n"
                                "BEGIN\n"
                                "  ZQN_DE.TABLE_EXISTS('SCOTT', 'EMP', r); say('table EMP');\n"
                                "  ZQN_DE.TABLE_EXISTS('SCOTT', 'DEPT', r); say('table DEPT');\n"
                                "  ZQN_DE.VIEW_EXISTS('SCOTT', 'EMP_NAMES', r); say('view EMP_NAMES');\n"
                                "  ZQN_DE.VIEW_EXISTS('SCOTT', 'EMP', r); say('view EMP');\n"
                                "END;\n"
                                ".quit noconfirm\n",
                                &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("table EMP 1\ntable DEPT 0\nview EMP_NAMES 1\nview EMP 0\n"), std::string::npos) << out;
}

namespace {

class StandaloneOnServer : public DbTest {
protected:
    // What psql says of the case's database.
    std::string psql(const std::string &sql)
    {
        return run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -X -q -At -c " + shell_quoted(sql) + " 2>&1");
    }
    // qdenv in line mode on the input, run in a folder of its own: its output and error output.
    std::string line_mode(const std::string &input, int *status)
    {
        const fs::path dir = fs::temp_directory_path() / ("qdenv-server-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "input") << input;
        const std::string out =
            run_command("cd " + shell_quoted(dir.string()) + " && " + QDENV_PATH + " mode=line < input 2>&1", status);
        fs::remove_all(dir);
        return out;
    }
};

// A function the server's own tool made comes in with its RETURN clause: loaded, it compiles
// and runs; stored back unchanged, the server keeps it with its result type and it still
// computes (psql's \sf and a call).
TEST_P(StandaloneOnServer, AStoredFunctionLoadsRunsAndIsStoredBack)
{
    psql("CREATE FUNCTION add_one(x int) RETURNS int LANGUAGE plpgsql AS $$ BEGIN RETURN x + 1; END $$");
    int status = -1;
    const std::string out = line_mode(".connect db \"" + connect() + "\"\n.load stored function " + user() +
                                          ".add_one\nbegin text_io.put_line('got ' || to_char(add_one(41))); end;\n"
                                          ".store function add_one\ny\n.quit noconfirm\n",
                                      &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("QRO-"), std::string::npos) << out;
    EXPECT_NE(out.find("got 42"), std::string::npos) << out;
    EXPECT_NE(psql("\\sf add_one").find("RETURNS integer"), std::string::npos) << psql("\\sf add_one");
    EXPECT_EQ(psql("SELECT add_one(1)"), "2\n");
}

// A library granted and renamed at the prompt is granted and renamed on the server once the
// program has quit: the server's own tool reads the access list and the new name.
TEST_P(StandaloneOnServer, AGrantAndARenameTypedAtThePromptAreOnTheServerAfterQuit)
{
    int status = -1;
    const std::string said =
        run_command(std::string(DEFINITION_TABLES) + " userid=" + shell_quoted(connect()) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << said;
    const fs::path dir = fs::temp_directory_path() / ("qdenv-grant-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "make.qrd") << "FUNCTION twice(n NUMBER) RETURN NUMBER IS\nBEGIN\n  RETURN n * 2;\nEND;\n";
    std::ofstream(dir / "input") << ".connect db \"" << connect() << "\"\n"
                                 << ".create library tools filesystem source make\n"
                                    ".save library tools as dbtools db noconfirm\n"
                                    ".close library dbtools\n"
                                    ".grant library dbtools user scott\n"
                                    ".rename library dbtools to newtools\n"
                                    ".quit noconfirm\n";
    const std::string out =
        run_command("cd " + shell_quoted(dir.string()) + " && " + QDENV_PATH + " mode=line < input 2>&1", &status);
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(psql("SELECT upper(GRANTEE) FROM TOOL_ACCESS"), "SCOTT\n") << out;
    EXPECT_EQ(psql("SELECT upper(MODNAME) FROM TOOL_MODULE"), "NEWTOOLS\n") << out;
}

// A SQL-language function made with psql is listed as a block of SQL statements the
// interpreter takes as one unit; the listing typed back with a statement changed is stored as
// the same SQL function with the new statement (psql's \sf and a call).
TEST_P(StandaloneOnServer, ASqlLanguageFunctionIsListedAndStoredBackAsSql)
{
    psql("CREATE FUNCTION add_one(x int) RETURNS int LANGUAGE sql AS 'select x+1'");
    int status = -1;
    const std::string out = line_mode(".connect db \"" + connect() + "\"\n"
                                      "select text from all_source where name = 'ADD_ONE' order by line;\n"
                                      "create or replace\nfunction add_one(x in number) return number is\n"
                                      "BEGIN ATOMIC\nselect x+2;\nEND;\ncommit;\n.quit noconfirm\n",
                                      &status);
    EXPECT_EQ(status, 0) << out;
    // The query's rows are padded to the column's width.
    std::string rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        rows += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    EXPECT_NE(rows.find("\nfunction add_one(x in number) return number is\nBEGIN ATOMIC\nselect x+1;\nEND;\n4 rows\n"),
              std::string::npos) << out;
    EXPECT_EQ(out.find("QRO-"), std::string::npos) << out;
    const std::string sf = psql("\\sf add_one");
    EXPECT_NE(sf.find(" LANGUAGE sql\nAS $function$select x+2;$function$"), std::string::npos) << sf;
    EXPECT_EQ(psql("SELECT add_one(40)"), "42\n");
}

// STPROC over an ODBC data source of the server: the IN OUT argument of a procedure and the
// result of a function come back through the driver, and what the block then inserts with them
// is in the table psql reads.
TEST_P(StandaloneOnServer, StprocOverAnOdbcSourceReadsBackWhatTheServersRoutinesGive)
{
    psql("CREATE PROCEDURE twice(INOUT v int) LANGUAGE plpgsql AS $$ BEGIN v := v * 2; END $$");
    psql("CREATE FUNCTION add_one(x int) RETURNS int LANGUAGE sql AS 'SELECT x + 1'");
    psql("CREATE TABLE stp_out (n int, m int)");
    const size_t at = base_.find("port=");
    ASSERT_NE(at, std::string::npos) << base_;
    const std::string port = base_.substr(at + 5, base_.find(' ', at) - at - 5);
    const fs::path dir = fs::temp_directory_path() / ("qdenv-odbc-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "input")
        << ".connect db \"quendal/tiger@ODBC:DRIVER=PostgreSQL;SERVERNAME=127.0.0.1;PORT=" << port
        << ";DATABASE=" << pgdb_ << "\"\n"
        << "DECLARE t NUMBER := 21; r NUMBER;\nBEGIN\n"
        << " STPROC.INIT('begin twice(:1); end;');\n STPROC.BIND_IO(t);\n STPROC.EXECUTE;\n STPROC.RETRIEVE(1, t);\n"
        << " STPROC.INIT('begin :1 := add_one(:2); end;');\n STPROC.BIND_O(r);\n STPROC.BIND_I(t);\n"
        << " STPROC.EXECUTE;\n STPROC.RETRIEVE(1, r);\n"
        << " STPROC.INIT('insert into stp_out values (:1, :2)');\n STPROC.BIND_I(t);\n STPROC.BIND_I(r);\n"
        << " STPROC.EXECUTE;\n COMMIT;\nEND;\n"
        << ".quit noconfirm\n";
    int status = -1;
    const std::string out = run_command("cd " + shell_quoted(dir.string()) + " && " +
                                            OdbcSources::shared().leak_options() + " " + QDENV_PATH +
                                            " mode=line < input 2>&1",
                                        &status);
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(psql("SELECT n, m FROM stp_out"), "42|43\n") << out;
}

INSTANTIATE_TEST_SUITE_P(Server, StandaloneOnServer, testing::Values(Kind::postgres), kind_name);

}  // namespace
