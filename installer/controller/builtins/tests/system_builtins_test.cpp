// The system built-ins run from scripts of a real session: the registry checked in its SQLite
// store with the sqlite3 tool, initialization files against crudini, the start-up batch file,
// the log and its state reports, the exit code and the database helpers.
#include "vantrel_builtins.h"
#include "bexolm.h"
#include "pendrax_model.h"
#include "win_dialog_manager.h"

#include "drives.h"
#include "shell.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Path of the SQLite file behind the registry. It is empty until RegistryStore::SetUp fills it, so
// sql() gives meaningful answers only once the tests are running, not during static
// initialization.
std::string g_registry;
// What record mode writes in place of a password.
constexpr const char *kMarkerForTests = "'PASSWORD_NOT_RECORDED";

// One registry store for the whole program, in a folder of its own.
class RegistryStore : public ::testing::Environment {
public:
    // GoogleTest calls this once, before the first test. The two variables must be set before a
    // built-in touches the registry; the machine name gives the file its name, so "builtins" leads
    // to builtins.sqlite. Since the tests share this one store, rows written by one are still
    // there for the next. That is why the tests work under key names of their own, such as
    // Software\T1 and Software\T2, and why some delete what they made.
    void SetUp() override
    {
        setenv("QUENDAL_REGISTRY_DIR", folder_.str().c_str(), 1);
        setenv("QUENDAL_MACHINE", "builtins", 1);
        g_registry = folder_.file("builtins.sqlite");
    }

private:
    // Lives as long as the environment object, so the store outlasts the per-test folders of the
    // fixture.
    TemporaryFolder folder_{"vantrel-registry"};
};
// Registration has to happen before RUN_ALL_TESTS, and initializing a namespace-scope variable
// does that without a main of our own. GoogleTest takes ownership of the environment and deletes
// it, so nothing here may.
const auto *g_store = ::testing::AddGlobalTestEnvironment(new RegistryStore);

// Runs the command through the shell and returns its standard output. The exit status is dropped
// and standard error is not captured unless the command says 2>&1. A command that fails silently
// therefore looks the same as one that printed nothing, which matters wherever a test expects an
// empty answer.
std::string output_of(const std::string &command)
{
    std::string out;
    if (std::FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, got);
        pclose(pipe);
    }
    // Tools end their output with a newline, so "vb\n" becomes "vb" and can be compared directly.
    // Newlines between rows stay, so a query that returns one row too many still fails an equality
    // check.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The query is placed inside shell double quotes, so SQL literals must use single quotes, and a
// double quote, a dollar sign or a backtick in the query would be taken by the shell. A backslash
// before a letter passes unchanged, which lets registry paths such as Software\T1 be written as
// they are. Columns come back separated by "|".
std::string sql(const std::string &query) { return output_of("sqlite3 '" + g_registry + "' \"" + query + "\""); }

// The list maker of the script language, which the controller's own table holds, for the
// scripts of these tests.
yvvl list_builtin(yvmmctx *context, yvpsparser *, yvnsspace *space, yvflstream *, int32_t, yvfnfunction *,
                  int32_t count, yvvl *arguments)
{
    void *first = yvlsmk(context);
    yvnsao(context, space, yvvlml(context, first));
    // Every new cell goes onto the list that first points to, and that pointer is what gets
    // returned, so the arguments keep their order. With a count of 0 the loop is skipped and the
    // script's list() gives an empty list, which several tests below rely on.
    for (int32_t i = 0; i < count; ++i)
        yvnsao(context, space, yvvlml(context, yvlsad(context, yvvlcp(context, space, arguments[i]), first)));
    return yvvlml(context, first);
}

// Builds the function table of a session. The fixture hands it to yvininit, and
// ServiceNamesAreAbsentOnWindows95 calls it directly. Which names are added depends on
// QUENDAL_SYSTEM_VERSION at the moment of the call, so changing that variable later does not alter
// a table already built.
yvnsspace *builtins(yvmmctx *context)
{
    yvnsspace *table = yvnsmk(context, nullptr, 251);
    vantrel_add_system_builtins(context, table);
    yvfnfunction *list = yvfnmk(context, list_builtin, "list");
    yvfnaa(context, list, yvvlmy(context));
    yvfnaa(context, list, yvvlmo(context));
    yvnsbn(context, table, yvvrmk(context, table, "list"), list);
    return table;
}

// Gives each test a fresh session, script namespace and folder, while the registry store, the
// environment variables and the simulated drives and shell belong to the whole process. A test
// that changes one of those has to put it back itself, because TearDown releases just what hangs
// on the session.
class Builtins : public ::testing::Test {
protected:
    // The context comes first because the session is set up inside it. Logging starts switched on,
    // so a create_log in a test leaves an open log; the log test sets the flag to 0 to get the
    // opposite.
    void SetUp() override
    {
        session.context = yvmmst();
        std::strcpy(session.language, "AMERICAN_AMERICA.US7ASCII");
        session.logging = 1;
        ASSERT_EQ(yvininit(&session, builtins), 0);
    }
    // The order matters: the log is closed while the record still exists, then the signals, the
    // session and the groups are released, and the context goes last because every one of these
    // calls needs it.
    void TearDown() override
    {
        // The log is null when a test opened none or ended with logging off. After closing, the
        // pointer is cleared so that releasing the session does not meet a log that is already
        // closed.
        if (session.record->log)
            yvflcl(session.record->log);
        session.record->log = nullptr;
        for (yvvl outcome : outcomes)
            yvsnds(session.context, outcome, [](yvmmctx *c, void *v) { yvvlds(c, v); });
        yvinds(session.context, session.record);
        // groups made here outlive the scope that held them as values
        for (void *group : groups)
            yvgpds(session.context, group);
        yvmmds(session.context);
    }
    // Groups made directly by a test rather than by a script. A test must push each one exactly
    // once, since TearDown releases every entry, and must not release the group itself.
    std::vector<void *> groups;
    yvnsspace *scope() { return yvingp(session.context, session.record); }
    // Runs the statements as a script; VOID, or the signal or FAILURE it ended with.
    yvvl run(const std::string &statements)
    {
        // The same file is overwritten by each run, but the namespace is the same for the whole
        // test. Variables set by one run can therefore be read by the next, as the custom dialog
        // test does with its controls and rules.
        std::string path = folder.file("t.ins");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the interpreter opens it. Keeping the stream in a named variable would
        // leave the script possibly unwritten when it is read.
        std::ofstream(path, std::ios::binary) << "{\n" << statements << "\n}\n";
        yvvl outcome = yvinevp(&session, scope(), path.c_str(), nullptr, 1, 0, 0, nullptr);
        // Signals are kept so that tests can still ask for their name and message after further
        // runs; TearDown releases them. Other outcomes are returned without being recorded.
        if (yvvltp(outcome) == YVVL_SIGNAL)
            outcomes.push_back(outcome);
        return outcome;
    }
    yvvl variable(const char *name) { return yvnslu(session.context, scope(), yvvrmk(session.context, scope(), name)); }
    std::string text(yvvl value) { return yvsgrd(session.context, yvvlgd(session.context, value)); }
    std::string text(const char *name) { return text(variable(name)); }
    // Reads through the value's pointer without checking its kind, so the variable must hold a
    // NUMBER. Where the kind is itself in question, check yvvltp first, as
    // VariablesReadAsNumbersOrTexts does.
    uint32_t number(const char *name) { return *yvnmrd(session.context, yvvlgd(session.context, variable(name))); }
    // A boolean sits in the value's data word itself instead of being pointed to, hence the cast
    // to an integer where number() dereferences.
    bool truth(const char *name) { return yvblit(session.context, uintptr_t(yvvlgd(session.context, variable(name)))); }
    // An outcome that is no signal gives "", so a comparison with an expected name fails with a
    // readable difference instead of reading signal fields from something else.
    std::string signal_name(yvvl outcome)
    {
        if (yvvltp(outcome) != YVVL_SIGNAL)
            return "";
        return yvsgrd(session.context, yvsnga(session.context, outcome));
    }
    // A message of 0 is a legitimate answer: a signal raised by the function table's own argument
    // check carries no number, as two of the service cases expect.
    uint32_t message(yvvl outcome) { return yvsngm(session.context, outcome); }
    // Each statement run alone ends with the signal of that name and message.
    struct Expected {
        std::string statement;
        const char *signal;
        uint32_t message;
    };
    // The rows run in order within one session, so a row sees what earlier rows changed. The
    // checks do not stop at a failure, and each prints its statement, so one run shows all the
    // rows that are off.
    void expect_signals(std::initializer_list<Expected> cases)
    {
        for (const Expected &row : cases) {
            yvvl outcome = run(row.statement);
            EXPECT_EQ(signal_name(outcome), row.signal) << row.statement;
            EXPECT_EQ(message(outcome), row.message) << row.statement;
        }
    }
    // Reads a file of the test's folder whole; the name may contain subfolders. A missing file
    // gives "", so a check that some text is absent says something only beside another that finds
    // expected text in the same file.
    std::string file(const std::string &name)
    {
        std::ifstream in(folder.file(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The list's elements as texts, a nested list as "(a b)".
    std::string listed(yvvl value)
    {
        // Walks the cells until the empty one and calls itself for nested lists. The list ((B vb)
        // (A va)) gives "(B vb) (A va)", and an empty list gives "". Elements that are not lists
        // are read as texts, so a list of numbers cannot be passed here.
        std::string out;
        for (void *cell = yvvlgd(session.context, value); !yvlsmt(session.context, cell);
             cell = yvlscd(session.context, cell)) {
            yvvl element = yvlsca(session.context, cell);
            if (!out.empty())
                out += " ";
            out += yvvltp(element) == YVVL_LIST ? "(" + listed(element) + ")" : text(element);
        }
        return out;
    }
    // GoogleTest builds a new fixture object for each test, so file names such as app.ini can be
    // reused freely. The folder is destroyed after TearDown, by which time the log inside it has
    // been closed.
    TemporaryFolder folder{"vantrel-builtins"};
    // Value-initialized, so the pointers start null and the flags and text buffers zero. Tests
    // count on this: with no response destination set, the recording built-ins end with message
    // 1640.
    yvinsession session{};
    std::vector<yvvl> outcomes;  // signals, freed with the session
};

TEST_F(Builtins, RegistryValuesRoundTripThroughTheStore)
{
    // All the statements form one script, so a VOID outcome shows that none of them raised a
    // signal. The script language takes a backslash in a string literally: after the C++ escapes
    // are resolved the script says Software\T1, and that is also the path the store holds.
    ASSERT_EQ(yvvltp(run("nt_set_value(\"HKEY_CURRENT_USER\", \"Software\\T1\", \"d\", 5);\n"
                         "n = win32_get_value(\"HKEY_CURRENT_USER\", \"Software\\T1\", \"d\");\n"
                         "nt_set_value(\"HKEY_CURRENT_USER\", \"Software\\T1\", \"s\", \"text\", 'EXPAND);\n"
                         "s = nt_get_value(\"HKEY_CURRENT_USER\", \"Software\\T1\", \"s\");\n"
                         "there = win32_key_exists(\"HKEY_CURRENT_USER\", \"Software\\T1\");\n"
                         "missing = win32_key_exists(\"HKEY_CURRENT_USER\", \"Software\\None\");\n")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(number("n"), 5u);
    EXPECT_EQ(text("s"), "text");
    EXPECT_TRUE(truth("there"));
    EXPECT_FALSE(truth("missing"));
    // A DWORD is four bytes, lowest first; EXPAND gives the expandable text kind.
    EXPECT_EQ(sql("select kind, hex(data) from registry_values where path='Software\\T1' and name='d'"), "4|05000000");
    // The stored text includes its closing zero: 74 65 78 74 is "text" and 00 ends it. The read
    // above gives the text without that zero.
    EXPECT_EQ(sql("select kind, hex(data) from registry_values where path='Software\\T1' and name='s'"),
              "2|7465787400");
}

TEST_F(Builtins, MultiTextAndBinaryValuesReadBack)
{
    // A multi-text value stored by another program: "a", "b", and the closing zero.
    run("nt_create_key(\"HKEY_CURRENT_USER\", \"Software\\T2\");");
    // Written past the library, under a key the script has just created. The bytes are a, zero, b,
    // zero and two more zeros; reading must stop at the first empty text and yield two elements,
    // not add empty ones for the zeros left over.
    sql("insert or replace into registry_values values (1, 'Software\\T2', 'm', 7, x'610062000000')");
    // Binary data with a zero in the middle: 41 42 00 43. Read back as a text it ends at that
    // zero, so the script sees "AB" and the last byte is not reached.
    sql("insert or replace into registry_values values (1, 'Software\\T2', 'b', 3, x'41420043')");
    ASSERT_EQ(yvvltp(run("m = win32_get_value(\"HKEY_CURRENT_USER\", \"Software\\T2\", \"m\");\n"
                         "b = win32_get_value(\"HKEY_CURRENT_USER\", \"Software\\T2\", \"b\");\n"
                         "nt_set_value(\"HKEY_CURRENT_USER\", \"Software\\T2\", \"copy\", m);\n"
                         "names = win32_enumerate_values(\"HKEY_CURRENT_USER\", \"Software\\T2\");\n")),
              uint32_t(YVVL_VOID));
    ASSERT_EQ(yvvltp(variable("m")), uint32_t(YVVL_LIST));
    EXPECT_EQ(listed(variable("m")), "a b");
    EXPECT_EQ(text("b"), "AB");
    // Giving a list as the value is enough to select the multi-text kind 7; no kind was named in
    // the script. The list is written as a, zero, b, zero and one closing zero, five bytes where
    // the original had six.
    EXPECT_EQ(sql("select kind, hex(data) from registry_values where path='Software\\T2' and name='copy'"),
              "7|61006200" "00");
    // The three names are m and b, inserted directly, and copy, written by the script.
    EXPECT_EQ(yvlsln(session.context, yvvlgd(session.context, variable("names"))), 3u);
}

TEST_F(Builtins, EmptyTextDeletesUnlessKept)
{
    run("nt_set_value(\"HKEY_CURRENT_USER\", \"Software\\T3\", \"gone\", \"x\");\n"
        "nt_set_value(\"HKEY_CURRENT_USER\", \"Software\\T3\", \"kept\", \"x\");\n"
        "nt_set_value(\"HKEY_CURRENT_USER\", \"Software\\T3\", \"gone\", \"\");\n"
        "win32_set_value(\"HKEY_CURRENT_USER\", \"Software\\T3\", \"kept\", \"\", 'NODELETE);\n");
    // Both values were first set to "x", so the missing row for "gone" shows a deletion and not a
    // value that was never written. With NODELETE the empty text is stored as a plain text
    // consisting of its closing zero alone.
    EXPECT_EQ(sql("select name, kind, hex(data) from registry_values where path='Software\\T3' order by name"),
              "kept|1|00");
}

TEST_F(Builtins, RegistryErrorsAreTheirSignals)
{
    // Two different faults share message 1971, an unknown root key and a missing key, so the
    // signal's name is what tells them apart. The short form HKLM is not accepted as a root; the
    // full names are needed.
    expect_signals({
        {"win32_get_value(\"HKLM\", \"Software\", \"x\");", "INVALID_KEY", 1971},
        {"win32_get_value(\"HKEY_CURRENT_USER\", \"Software\\Missing\", \"x\");", "FILE_NOT_FOUND", 1971},
        {"win32_delete_key(\"HKEY_CURRENT_USER\", \"Software\\T4\", 'OTHER);", "TYPE_MISMATCH", 1703},
        {"nt_set_value(\"HKEY_CURRENT_USER\", \"Software\\T4\", \"v\", true);", "TYPE_MISMATCH", 1701},
        {"win32_register_map_variable(\"never_bound\");", "UNBOUND_VARIABLE", 2720},
    });
}

TEST_F(Builtins, KeysAreCopiedOverAndDeletedAsTrees)
{
    run("nt_set_value(\"HKEY_CURRENT_USER\", \"Software\\Src\\Sub\", \"v\", \"new\");\n"
        "nt_set_value(\"HKEY_CURRENT_USER\", \"Software\\Dst\\Old\", \"w\", \"old\");\n"
        "nt_set_value(\"HKEY_CURRENT_USER\", \"Software\\Dst\", \"z\", \"old\");\n"
        "win32_copy_key(\"HKEY_CURRENT_USER\", \"Software\\Src\", \"HKEY_CURRENT_USER\", \"Software\\Dst\");\n");
    // Copying replaces the target instead of merging into it. Dst held a value z and a subkey Old
    // before the copy, and afterwards only Sub with its value v, taken from Src, remains. The next
    // query checks the key table too, so Old has not stayed behind as an empty key.
    EXPECT_EQ(sql("select path || ':' || name from registry_values where path like 'Software\\Dst%' order by 1"),
              "Software\\Dst\\Sub:v");
    EXPECT_EQ(sql("select count(*) from registry_keys where path like 'Software\\Dst\\Old%'"), "0");
    // Dst still has the subkey Sub, so a plain delete is refused with 1974 and changes nothing.
    // The same call with RECURSIVE then removes the key and what lies below it.
    yvvl plain = run("win32_delete_key(\"HKEY_CURRENT_USER\", \"Software\\Dst\");");
    EXPECT_EQ(yvvltp(plain), uint32_t(YVVL_SIGNAL));
    EXPECT_EQ(message(plain), 1974u);
    EXPECT_EQ(yvvltp(run("win32_delete_key(\"HKEY_CURRENT_USER\", \"Software\\Dst\", 'RECURSIVE);")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(sql("select count(*) from registry_keys where path like 'Software\\Dst%'"), "0");
}

TEST_F(Builtins, ExpandIsPlainTextOnWindows95)
{
    // The version is changed just for this run and unset straight after, since an environment
    // variable would otherwise carry over into the following tests. EXPAND is asked for here too,
    // but the stored kind is 1, where RegistryValuesRoundTripThroughTheStore gets 2.
    setenv("QUENDAL_SYSTEM_VERSION", "win95 4.0", 1);
    run("nt_set_value(\"HKEY_CURRENT_USER\", \"Software\\T5\", \"s\", \"x\", 'EXPAND);");
    unsetenv("QUENDAL_SYSTEM_VERSION");
    EXPECT_EQ(sql("select kind from registry_values where path='Software\\T5'"), "1");
}

TEST_F(Builtins, RegisteredKeysGoToTheProductBackup)
{
    // current_product decides which key below Backup receives the records, so it must be set
    // before anything is registered. HOME_PATH must be bound as well: registering an unbound map
    // variable ends with UNBOUND_VARIABLE.
    yvinssv(session.context, session.record, scope(), "current_product", "reports");
    yvinssv(session.context, session.record, scope(), "HOME_PATH", "C:\\Q");
    ASSERT_EQ(yvvltp(run("win32_register_key(\"$QUENDAL\", \"Software\\A\", \"v\", 'REPLICATE);\n"
                         "win32_register_key(\"HKEY_CURRENT_USER\", \"Software\\B\");\n"
                         "win32_register_map_variable(\"HOME_PATH\");\n")),
              uint32_t(YVVL_VOID));
    const std::string backup = "SOFTWARE\\QUENDAL\\Backup\\reports";
    // A location starting with $QUENDAL is filed under "Quendal locations", any other under
    // "Outside locations". The record is a comma-separated line: the first call gives
    // $QUENDAL,Software\A,v,1,1, and the second, with neither value name nor REPLICATE, gives an
    // empty name field and two zeros. The data column holds bytes, hence the cast to text before
    // searching.
    EXPECT_NE(sql("select cast(data as text) from registry_values where path='" + backup +
                  "\\Registry Backup\\Quendal locations'")
                  .find("$QUENDAL,Software\\A,v,1,1"),
              std::string::npos);
    EXPECT_NE(sql("select cast(data as text) from registry_values where path='" + backup +
                  "\\Registry Backup\\Outside locations'")
                  .find("HKEY_CURRENT_USER,Software\\B,,0,0"),
              std::string::npos);
    EXPECT_NE(sql("select cast(data as text) from registry_values where path='" + backup + "\\Map Vars'").find("C:\\Q"),
              std::string::npos);
}


TEST_F(Builtins, SectionsAgreeWithCrudini)
{
    std::string ini = folder.file("app.ini");
    // The file is made by crudini and not by the built-ins, so reading it tests their
    // understanding of the format and not just agreement with their own writer.
    output_of("crudini --set '" + ini + "' Setup A va && crudini --set '" + ini + "' Setup B vb && crudini --set '" +
              ini + "' Other C vc");
    ASSERT_EQ(yvvltp(run("pairs = windows_translate_section(\"Setup\", \"" + ini + "\");\n"
                         "names = windows_initialization_file_sections(\"" + ini + "\");\n"
                         "windows_modify_section(\"Setup\", list(list(\"A\", \"new\"), list(\"D\", \"vd\")), \"" +
                         ini + "\");\n")),
              uint32_t(YVVL_VOID));
    // Both lists come back with the last entry first: the file has A before B and Setup before
    // Other.
    EXPECT_EQ(listed(variable("pairs")), "(B vb) (A va)");
    EXPECT_EQ(listed(variable("names")), "Other Setup");
    // Modifying a section merges: A is replaced, D is added, and B, which the list does not
    // mention, stays. An empty list is the exception, since the call further down removes the
    // whole section with it.
    EXPECT_EQ(output_of("crudini --get '" + ini + "' Setup A"), "new");
    EXPECT_EQ(output_of("crudini --get '" + ini + "' Setup D"), "vd");
    EXPECT_EQ(output_of("crudini --get '" + ini + "' Setup B"), "vb");
    ASSERT_EQ(yvvltp(run("windows_modify_section(\"Setup\", list(), \"" + ini + "\");")), uint32_t(YVVL_VOID));
    // Asked without a section, crudini lists the section names. Standard error is included so that
    // an error message would also break the comparison.
    EXPECT_EQ(output_of("crudini --get '" + ini + "' 2>&1"), "Other");
}

TEST_F(Builtins, SectionArgumentsAreCheckedBeforeTheFileIsTouched)
{
    std::string ini = folder.file("app.ini");
    output_of("crudini --set '" + ini + "' Setup A va");
    // A message of 0 marks the row that is checked by signal name instead. In the first row a
    // valid pair comes before the bad element, so a built-in that wrote pairs while checking them
    // would already have changed A to "x". The final comparison with "va" would catch that.
    const struct {
        std::string statement;
        uint32_t message;
    } cases[] = {
        {"windows_modify_section(\"Setup\", list(list(\"A\", \"x\"), \"bad\"), \"" + ini + "\");", 2017},
        {"windows_modify_section(\"Setup\", list(list(5, \"x\")), \"" + ini + "\");", 2018},
        {"windows_modify_section(\"Setup\", list(list(\"A\")), \"" + ini + "\");", 2019},
        {"windows_translate_section(\"Missing\", \"" + ini + "\");", 0},
    };
    for (const auto &row : cases) {
        yvvl outcome = run(row.statement);
        // Stops the test here if the outcome is no signal, because the message is read from it
        // next.
        ASSERT_EQ(yvvltp(outcome), uint32_t(YVVL_SIGNAL)) << row.statement;
        if (row.message)
            EXPECT_EQ(message(outcome), row.message) << row.statement;
        else
            EXPECT_EQ(signal_name(outcome), "UNBOUND_ENVIRONMENT_VARIABLE");
    }
    EXPECT_EQ(output_of("crudini --get '" + ini + "' Setup A"), "va");
}

TEST_F(Builtins, SecretKeysOfAModifiedFileStayOutOfTheLog)
{
    std::string ini = folder.file("db.ini"), log = folder.file("install.log");
    output_of("crudini --set '" + ini + "' Setup DBA_PASSWORD hunter2 && crudini --set '" + ini + "' Setup Home C");
    ASSERT_EQ(yvvltp(run("create_log(\"" + log + "\", false);\n"
                         "windows_modify_section(\"Setup\", list(list(\"Home\", \"D\")), \"" + ini + "\");\n")),
              uint32_t(YVVL_VOID));
    // The log is still open and buffered, and file() reads it from disk through a separate stream.
    // Without this flush the last lines could be missing. The other tests that read a log while it
    // is open flush it for the same reason.
    yvflfl(session.record->log);
    std::string written = file("install.log");
    EXPECT_NE(written.find("-- original file --"), std::string::npos);
    // The log shows the original file line by line with secret values replaced by dots. That line
    // keeps the "key = value" spacing crudini wrote, while the changed line is in the built-in's
    // own form without spaces, "Home=D".
    EXPECT_NE(written.find("DBA_PASSWORD = ..."), std::string::npos);
    EXPECT_NE(written.find("Home=D"), std::string::npos);
    EXPECT_EQ(written.find("hunter2"), std::string::npos);
}

TEST_F(Builtins, StartupBatchVariables)
{
    std::string bat = folder.file("AUTOEXEC.BAT");
    // The second line refers to the first through %PATH%, so the value has to be built up in file
    // order: C:\DOS, then C:\DOS;C:\BIN. The lines end in CR LF as in a DOS batch file, which the
    // binary mode preserves.
    std::ofstream(bat, std::ios::binary) << "SET PATH=C:\\DOS\r\nSET PATH=%PATH%;C:\\BIN\r\n";
    ASSERT_EQ(yvvltp(run("path = windows_autoexec_get_value(\"path\", \"" + bat + "\");\n"
                         "has = windows_autoexec_contains_fragment(\"PATH\", \"c:\\bin\", \"" + bat + "\");\n"
                         "windows_autoexec_remove_fragment(\"PATH\", \"C:\\BIN\", \"" + bat + "\");\n"
                         "after = windows_autoexec_get_value(\"PATH\", \"" + bat + "\");\n"
                         "windows_autoexec_add_fragment(\"TEMP\", \"C:\\TMP\", \"" + bat + "\");\n"
                         "temp = windows_autoexec_get_value(\"TEMP\", \"" + bat + "\");\n")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(text("path"), "C:\\DOS;C:\\BIN");
    // Variable names and fragments are compared without regard to case: "path" finds PATH above,
    // and c:\bin matches C:\BIN.
    EXPECT_TRUE(truth("has"));
    EXPECT_EQ(text("after"), "C:\\DOS");
    EXPECT_EQ(text("temp"), "C:\\TMP");
    EXPECT_NE(file("AUTOEXEC.BAT").find("TEMP C:\\TMP"), std::string::npos);
    // Removing a fragment rewrites the variable with its resolved value, so the reference to
    // %PATH% is gone from the file along with the fragment.
    EXPECT_EQ(file("AUTOEXEC.BAT").find("%PATH%"), std::string::npos);
}

TEST_F(Builtins, FileVersionsAgreeWithPefileAndWrestool)
{
    std::ofstream(folder.file("v.rc"))
        << "1 VERSIONINFO\nFILEVERSION 3,51,1057,1\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n"
        << "  BLOCK \"040904b0\"\n  BEGIN\n   VALUE \"FileVersion\", \"3.51.1057.1\"\n  END\n END\n"
        << " BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", 0x409, 1200\n END\nEND\n";
    std::ofstream(folder.file("v.c")) << "int demo_entry(void) { return 1; }\n";
    std::string d = folder.file("v");
    // Builds a real DLL carrying a version resource; the test needs the mingw cross tools, pefile
    // and wrestool on the machine. The version is written in two places, the fixed numbers and the
    // FileVersion text, and each is compared with what an independent reader finds there.
    ASSERT_EQ(std::system(("x86_64-w64-mingw32-windres " + d + ".rc -O coff -o " + d + ".res.o && " +
                           "x86_64-w64-mingw32-gcc -shared -o " + d + ".dll " + d + ".c " + d + ".res.o")
                              .c_str()),
              0);
    std::string pefile = output_of(
        "/usr/bin/python3 -c \"import pefile,sys; pe=pefile.PE(sys.argv[1]); "
        "print([e for fi in pe.FileInfo[0] if fi.Key==b'StringFileInfo' for t in fi.StringTable "
        "for k,e in t.entries.items() if k==b'FileVersion'][0].decode())\" " + d + ".dll");
    ASSERT_EQ(yvvltp(run("v = windows_file_version(\"" + d + ".dll\");\n"
                         "older = windows_earlier_version(\"" + d + ".dll\", \"4.0\");\n"
                         "same = windows_earlier_version(\"" + d + ".dll\", \"3.51.1057.1\");\n")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(text("v"), pefile);
    // wrestool's raw version resource: the fixed file version after its signature 0xFEEF04BD.
    std::ofstream(folder.file("fixed.py"))
        << "import sys, struct\nb = sys.stdin.buffer.read()\ni = b.find(bytes([0xbd, 0x04, 0xef, 0xfe]))\n"
        << "ms, ls = struct.unpack_from('<II', b, i + 8)\n"
        << "print('%d.%d.%d.%d' % (ms >> 16, ms & 0xffff, ls >> 16, ls & 0xffff))\n";
    // The script looks for the signature bytes in little-endian order and skips eight bytes, the
    // signature and the structure's own version, to reach two 32-bit words. The upper and lower
    // halves of the first are 3 and 51, those of the second 1057 and 1, which prints as
    // 3.51.1057.1.
    EXPECT_EQ(text("v"),
              output_of("wrestool -x --raw --type=version " + d + ".dll | /usr/bin/python3 " + folder.file("fixed.py")));
    // The comparison is strict: 3.51.1057.1 is earlier than 4.0 but not earlier than itself.
    EXPECT_TRUE(truth("older"));
    EXPECT_FALSE(truth("same"));
    // A C source file has no version resource, so asking for its version ends with a signal and
    // not with an empty text.
    yvvl missing = run("windows_file_version(\"" + folder.file("v.c") + "\");");
    EXPECT_EQ(message(missing), 2029u);
}

TEST_F(Builtins, LogIsNamedOnceAndMovesBetweenOnAndOff)
{
    EXPECT_EQ(signal_name(run("resume_logging();")), "NO_LOG_FILE");
    // With logging off, create_log still writes the opening and closing lines but does not leave
    // the log open, which is why the record's log is null below.
    session.logging = 0;
    std::string log = folder.file("first.log");
    // The second create_log in the script is accepted without a signal but has no effect: the
    // first name stays, and second.log is never created.
    ASSERT_EQ(yvvltp(run("create_log(\"" + log + "\", false);\ncreate_log(\"" + folder.file("second.log") +
                         "\", false);")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(session.record->log, nullptr);
    std::string written = file("first.log");
    // rfind with a start position of 0 can match only at the beginning, so this says that the file
    // starts with the heading.
    EXPECT_EQ(written.rfind("$s$>>>>> Quendal Installer Log File ,", 0), 0u);
    EXPECT_NE(written.find(", Logging Off\n$s$>>>>> Logging Ends \n"), std::string::npos);
    EXPECT_FALSE(std::ifstream(folder.file("second.log")).good());
    yvvl off = run("suspend_logging();");
    EXPECT_EQ(signal_name(off), "LOGGING_ALREADY_OFF");
    EXPECT_EQ(message(off), 2362u);
    // Resuming reopens the file named earlier and adds to it. From here the record has an open log
    // again, and a second resume is refused.
    ASSERT_EQ(yvvltp(run("resume_logging();\nlog_state();")), uint32_t(YVVL_VOID));
    EXPECT_EQ(signal_name(run("resume_logging();")), "LOGGING_ALREADY_ON");
    yvflfl(session.record->log);
    written = file("first.log");
    EXPECT_NE(written.find(">>>>> Logging Begins at Level"), std::string::npos);
    EXPECT_NE(written.find("Installer version number = 3.2.2.0.0"), std::string::npos);
    EXPECT_NE(written.find("Quendal Home Directory:  Not yet defined"), std::string::npos);
    EXPECT_NE(written.find("Logging File: \"first.log\""), std::string::npos);
}

TEST_F(Builtins, StateReportsHideSecretValues)
{
    // Variables are placed in both sources the reports read, the process environment and the
    // Environment key of the registry, with a secret and a plain one in each. The plain ones prove
    // that the report was written, so the absence of the password text further down means
    // something.
    setenv("INSTALL_DBA_PASSWORD", "hunter2", 1);
    setenv("INSTALL_PLAIN", "visible", 1);
    run("nt_set_value(\"HKEY_CURRENT_USER\", \"Environment\", \"API_TOKEN\", \"hunter2\");\n"
        "nt_set_value(\"HKEY_CURRENT_USER\", \"Environment\", \"EDITOR\", \"vi\");\n");
    std::string log = folder.file("state.log");
    ASSERT_EQ(yvvltp(run("create_log(\"" + log + "\", false);\ndos_log_state();\nwin32_log_state();")),
              uint32_t(YVVL_VOID));
    unsetenv("INSTALL_DBA_PASSWORD");
    unsetenv("INSTALL_PLAIN");
    yvflfl(session.record->log);
    std::string written = file("state.log");
    EXPECT_NE(written.find("INSTALL_PLAIN=visible"), std::string::npos);
    EXPECT_NE(written.find("INSTALL_DBA_PASSWORD=..."), std::string::npos);
    EXPECT_NE(written.find("API_TOKEN=..."), std::string::npos);
    EXPECT_NE(written.find("EDITOR=vi"), std::string::npos);
    EXPECT_NE(written.find("-- Hardware Information --"), std::string::npos);
    // Compared with the number of processors online on the test machine, not a fixed count, so the
    // test passes on different hardware.
    EXPECT_NE(written.find("Number of Processors=" + std::to_string(sysconf(_SC_NPROCESSORS_ONLN))), std::string::npos);
    EXPECT_EQ(written.find("hunter2"), std::string::npos);
}

TEST_F(Builtins, ExitCodeAndDatabaseHelpers)
{
    ASSERT_EQ(yvvltp(run("set_exit_code(7);")), uint32_t(YVVL_VOID));
    EXPECT_EQ(session.exit_status, 7);
    // 2147483648 is one more than the largest signed 32-bit number, 2147483647. The call is
    // refused before anything is stored, so the exit status keeps the 7 set just before.
    yvvl overflow = run("set_exit_code(2147483648);");
    EXPECT_EQ(signal_name(overflow), "OVERFLOW");
    EXPECT_EQ(message(overflow), 2127u);
    EXPECT_EQ(session.exit_status, 7);
    yvinsbv(session.context, session.record, scope(), "permit_retry_operations", 0);
    ASSERT_EQ(yvvltp(run("create_log(\"" + folder.file("db.log") + "\", false);")), uint32_t(YVVL_VOID));
    // Several of these calls are given a password that then has to be missing from the log. The
    // log is opened beforehand so that the failing calls are recorded, and the search for
    // check_dba_password below shows that they were.
    expect_signals({
        {"set_dba_password(\"a\", \"b\");", "ARGUMENT_MISMATCH", 2135},
        {"set_dba_password(\"hunter2\");", "OS_ERROR", 2223},
        {"startup_database();", "OS_ERROR", 2223},
        {"check_dba_password(\"hunter2\");", "OS_ERROR", 2221},
        {"delete_dba_password(\"sys\", \"hunter2\");", "OS_ERROR", 2220},
        {"execute_sql(\"c\", \"\", \"out.log\");", "INVALID_FILE_NAME", 2222},
        {"execute_sql(\"c\", \"a.sql\", \"out.log\");", "OS_ERROR", 2223},
    });
    // Unlike startup_database, which signals OS_ERROR above, shutting down ends in VOID here.
    EXPECT_EQ(yvvltp(run("shutdown_database();")), uint32_t(YVVL_VOID));
    yvflfl(session.record->log);
    EXPECT_NE(file("db.log").find("check_dba_password"), std::string::npos);
    EXPECT_EQ(file("db.log").find("hunter2"), std::string::npos);
}

TEST_F(Builtins, VariablesReadAsNumbersOrTexts)
{
    std::string ini = folder.file("vars.ini");
    output_of("crudini --set '" + ini + "' Quendal ANSWER 42 && crudini --set '" + ini + "' Quendal RATIO 4.2");
    setenv("VANTREL_PLAIN", "7", 1);
    // A text that is a whole number comes back as a NUMBER and anything else as a STRING: "42"
    // gives 42, while "4.2" stays a text. The same holds for the environment through v7_translate,
    // and v6_translate replaces the %name% inside a longer text, so a%VANTREL_PLAIN%b gives "a7b".
    ASSERT_EQ(yvvltp(run("n = translate(\"ANSWER\", \"" + ini + "\", \"Quendal\");\n"
                         "r = translate(\"RATIO\", \"" + ini + "\", \"Quendal\");\n"
                         "modify(\"RATIO\", \"5\", \"" + ini + "\", \"Quendal\");\n"
                         "e = v7_translate(\"VANTREL_PLAIN\");\n"
                         "x = v6_translate(\"a%VANTREL_PLAIN%b\");\n")),
              uint32_t(YVVL_VOID));
    unsetenv("VANTREL_PLAIN");
    // The kinds are checked first because number() and text() read the value without testing it.
    EXPECT_EQ(yvvltp(variable("n")), uint32_t(YVVL_NUMBER));
    EXPECT_EQ(number("n"), 42u);
    EXPECT_EQ(yvvltp(variable("r")), uint32_t(YVVL_STRING));
    EXPECT_EQ(text("r"), "4.2");
    EXPECT_EQ(number("e"), 7u);
    EXPECT_EQ(text("x"), "a7b");
    EXPECT_EQ(output_of("crudini --get '" + ini + "' Quendal RATIO"), "5");
    expect_signals({
        {"translate(\"ANSWER\", \"" + ini + "\", \"Quendal\", 'OTHER);", "TYPE_MISMATCH", 2122},
        {"translate(\"ANSWER\", 5);", "TYPE_MISMATCH", 2120},
        {"modify(\"A\", \"1\", \"" + ini + "\", \"Quendal\", 'OTHER);", "ARGUMENT_MISMATCH", 2160},
        {"create_password_file(\"a\", \"b\", 1);", "OS_ERROR", 2218},
        {"spawn(\"true\", 5);", "TYPE_MISMATCH", 2131},
    });
    EXPECT_EQ(signal_name(run("v7_translate(\"VANTREL_NEVER_SET\");")), "UNBOUND_ENVIRONMENT_VARIABLE");
}

TEST_F(Builtins, ModifyLogsTheKeyNotTheFile)
{
    std::string ini = folder.file("secret.ini"), log = folder.file("modify.log");
    output_of("crudini --set '" + ini + "' Quendal DBA_PWD hunter2");
    ASSERT_EQ(yvvltp(run("create_log(\"" + log + "\", false);\nmodify(\"HOME\", \"C:\\Q\", \"" + ini +
                         "\", \"Quendal\");")),
              uint32_t(YVVL_VOID));
    yvflfl(session.record->log);
    std::string written = file("modify.log");
    // modify writes a single line with the key and the file, where windows_modify_section copies
    // the original file into the log. The secret elsewhere in the file therefore has no way into
    // the log here.
    EXPECT_NE(written.find("-- modified HOME in "), std::string::npos);
    EXPECT_EQ(written.find("hunter2"), std::string::npos);
    EXPECT_EQ(output_of("crudini --get '" + ini + "' Quendal HOME"), "C:\\Q");
}

TEST_F(Builtins, SpawnGivesZeroAndLogsTheProgramsCode)
{
    std::ofstream(folder.file("hi.sh")) << "echo hi\nexit 3\n";
    std::string log = folder.file("spawn.log");
    ASSERT_EQ(yvvltp(run("create_log(\"" + log + "\", false);\nr = spawn(\"sh " + folder.file("hi.sh") + "\", \"" +
                         folder.file("out.txt") + "\");")),
              uint32_t(YVVL_VOID));
    // The script gets 0 although the program exits with 3; the program's own code appears only in
    // the log. Its standard output goes to the file named by the second argument.
    EXPECT_EQ(number("r"), 0u);
    EXPECT_EQ(file("out.txt"), "hi\n");
    yvflfl(session.record->log);
    EXPECT_NE(file("spawn.log").find("-- program ended with code 3 --"), std::string::npos);
}

TEST_F(Builtins, CustomerAndAdministratorNamesLiveInTheMakersKey)
{
    // Depends on no other test having saved a customer name, since the store is shared. The name
    // of this signal is in lower case, unlike most others.
    EXPECT_EQ(signal_name(run("customer_name();")), "unknown_customer");
    ASSERT_EQ(yvvltp(run("save_customer_name(\"Acme\");\nsave_administrator_username(\"root\", \"unused\");\n"
                         "c = customer_name();\na = administrator_username();\n"
                         "set_default_language(\"FRENCH_FRANCE.WE8ISO8859P1\");")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(text("c"), "Acme");
    EXPECT_EQ(text("a"), "root");
    EXPECT_STREQ(session.language, "FRENCH_FRANCE.WE8ISO8859P1");
    // The administrator's name is stored under CLIENTNAME in the ZCSM key, not under a name that
    // suggests an administrator.
    EXPECT_EQ(sql("select cast(data as text) from registry_values where path='SOFTWARE\\QUENDAL\\ZCSM' and "
                  "name='CLIENTNAME'"),
              "root");
    // A refused language ends in FAILURE, which is not a signal, so the outcome's kind is tested
    // directly; signal_name() would just give "". The session keeps the language set before.
    EXPECT_EQ(yvvltp(run("set_default_language(\"" + std::string(40, 'x') + "\");")), uint32_t(YVVL_FAILURE));
    EXPECT_STREQ(session.language, "FRENCH_FRANCE.WE8ISO8859P1");
}

TEST_F(Builtins, ResponseFilesAreChosenReadAndWritten)
{
    std::string source = folder.file("in.rsp"), other = folder.file("other.rsp"), out = folder.file("out.rsp");
    std::ofstream(source) << "p.k=\"answer\"\n";
    std::ofstream(other) << "p.k=\"other\"\n";
    // Both the current and the default source are set. Calling set_source_response_file() without
    // an argument goes back to the default, which is why c reads "answer" again after b has read
    // "other".
    std::strcpy(session.response_source, source.c_str());
    std::strcpy(session.default_response_source, source.c_str());
    EXPECT_EQ(message(run("resume_recording();")), 1640u);
    EXPECT_EQ(message(run("modify_response(\"k\", \"v\", \"p\");")), 1640u);
    yvvl all = nullptr;
    // The outcome is assigned inside the assertion so that the failure text can print the signal
    // and its message. GoogleTest evaluates the streamed part only when the check fails, so
    // nothing asks a VOID outcome for a signal.
    ASSERT_EQ(yvvltp(all = run("a = translate_response(\"k\", \"p\");\n"
                         "set_source_response_file(\"" + other + "\");\n"
                         "b = translate_response(\"k\", \"p\");\n"
                         "set_source_response_file();\n"
                         "c = translate_response(\"k\", \"p\");\n"
                         "set_destination_response_file(\"" + out + "\");\n"
                         "modify_response(\"flag\", true, \"p\");\n"
                         "resume_recording();\n")),
              uint32_t(YVVL_VOID))
        << signal_name(all) << " " << message(all);
    EXPECT_EQ(text("a"), "answer");
    EXPECT_EQ(text("b"), "other");
    EXPECT_EQ(text("c"), "answer");
    EXPECT_EQ(session.recording, 1u);
    EXPECT_NE(file("out.rsp").find("p.flag"), std::string::npos);
    // Taken before the failing calls. modify_response with a number is refused, and the later
    // comparison shows that it left no partial entry in the destination file.
    std::string before = file("out.rsp");
    // The destination needs an existing folder, and a bare name without a folder is refused as
    // well. After these failures the session must still hold the earlier source and destination,
    // which the next checks confirm.
    expect_signals({
        {"set_source_response_file(\"" + folder.file("missing.rsp") + "\");", "FILE_NOT_FOUND", 1638},
        {"set_destination_response_file(\"" + folder.file("none/x.rsp") + "\");", "INVALID_FILE_NAME", 1639},
        {"set_destination_response_file(\"bare.rsp\");", "INVALID_FILE_NAME", 1639},
        {"modify_response(\"n\", 5, \"p\");", "OS_ERROR", 1644},
        {"translate_response(\"none\", \"p\");", "UNBOUND_VARIABLE", 1642},
        {"resume_recording();", "RECORD_MODE_ALREADY_ON", 1646},
    });
    EXPECT_STREQ(session.response_source, source.c_str());
    EXPECT_STREQ(session.response_destination, out.c_str());
    EXPECT_EQ(file("out.rsp"), before);
    ASSERT_EQ(yvvltp(run("suspend_recording();")), uint32_t(YVVL_VOID));
    EXPECT_EQ(signal_name(run("suspend_recording();")), "RECORD_MODE_ALREADY_OFF");
}

TEST_F(Builtins, ServicesPassThroughTheirStates)
{
    ASSERT_EQ(yvvltp(run("nt_create_service(\"/bin/true\", \"vantrel_svc\");\n"
                         "nt_start_service(\"vantrel_svc\");\n"
                         "state = nt_query_service_status(\"vantrel_svc\");\n")),
              uint32_t(YVVL_VOID));
    // 4 is the Windows service state "running"; RecordedServicesAreRemovedAndMadeAgain below
    // expects 1, "stopped".
    EXPECT_EQ(number("state"), 4u);
    // These cases rely on the service made above being there and running. The test ends by
    // stopping and deleting it, since the service would otherwise still exist for tests that
    // follow.
    expect_signals({
        {"nt_start_service(\"vantrel_svc\");", "SERVICE_ALREADY_RUNNING", 1977},
        {"nt_create_service(\"/bin/true\", \"vantrel_svc\");", "SERVICE_ALREADY_EXIST", 1975},
        {"nt_create_service(\"/bin/true\", \"x\", 1);", "ARGUMENT_MISMATCH", 1951},
        // The prototype takes two STRINGs first, so a NUMBER name is refused before the entry
        // runs: the table's TYPE_MISMATCH names the argument, with no message number.
        {"nt_create_service(\"/bin/true\", 5);", "TYPE_MISMATCH", 0},
        {"winnt_create_service(\"/bin/true\", 5);", "TYPE_MISMATCH", 0},
        {"winnt_register_service(\"/bin/true\", \"x\", 1, 2, 3, 4, \"a\", 5);", "TYPE_MISMATCH", 2709},
        {"nt_query_service_status(\"vantrel_none\");", "SERVICE_DOES_NOT_EXIST", 1979},
    });
    ASSERT_EQ(yvvltp(run("nt_stop_service(\"vantrel_svc\");")), uint32_t(YVVL_VOID));
    EXPECT_EQ(signal_name(run("nt_stop_service(\"vantrel_svc\");")), "SERVICE_NOT_ACTIVE");
    ASSERT_EQ(yvvltp(run("nt_delete_service(\"vantrel_svc\");")), uint32_t(YVVL_VOID));
    EXPECT_EQ(signal_name(run("nt_delete_service(\"vantrel_svc\");")), "SERVICE_DOES_NOT_EXIST");
}

TEST_F(Builtins, RecordedServicesAreRemovedAndMadeAgain)
{
    yvinssv(session.context, session.record, scope(), "current_product", "svcprod");
    // Registering stores the service's description under the product, and nt_create_service makes
    // the service itself. Removing by product name then deletes it, and restoring creates it from
    // the stored description in the stopped state.
    ASSERT_EQ(yvvltp(run("winnt_register_service(\"/bin/true\", \"vantrel_rec\", 983551, 16, 3, 1, \"svc\", "
                         "\"svc-pw-42\");\n"
                         "nt_create_service(\"/bin/true\", \"vantrel_rec\");\n"
                         "winnt_remove_services(\"svcprod\");\n")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(signal_name(run("nt_query_service_status(\"vantrel_rec\");")), "SERVICE_DOES_NOT_EXIST");
    ASSERT_EQ(yvvltp(run("winnt_restore_services(\"svcprod\");\ns = nt_query_service_status(\"vantrel_rec\");")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(number("s"), 1u);
    // The account's password is kept sealed in the backup, never as it was given.
    EXPECT_EQ(sql("select count(*) from registry_values where cast(data as text) like '%svc-pw-42%'"), "0");
    run("nt_delete_service(\"vantrel_rec\");");
}

TEST_F(Builtins, SelfRegisteringLibrariesRunTheirEntry)
{
    std::string marker = folder.file("registered");
    // The path of the marker file is compiled into the library, so the file can exist only if
    // DllRegisterServer was really called. The second library loads equally well but has no such
    // entry, which leads to message 1990.
    std::ofstream(folder.file("with.c")) << "#include <stdio.h>\nlong DllRegisterServer(void) { FILE *f = fopen(\""
                                         << marker << "\", \"w\"); if (f) fclose(f); return 0; }\n";
    std::ofstream(folder.file("without.c")) << "int nothing(void) { return 0; }\n";
    for (const char *name : {"with", "without"})
        ASSERT_EQ(std::system(("cc -shared -fPIC -o " + folder.file(std::string(name) + ".so") + " " +
                               folder.file(std::string(name) + ".c"))
                                  .c_str()),
                  0);
    ASSERT_EQ(yvvltp(run("win32_ocx_register(\"" + folder.file("with.so") + "\");")), uint32_t(YVVL_VOID));
    EXPECT_TRUE(std::ifstream(marker).good());
    yvvl missing = run("win32_ocx_register(\"" + folder.file("without.so") + "\");");
    EXPECT_EQ(signal_name(missing), "OS_ERROR");
    EXPECT_EQ(message(missing), 1990u);
}

TEST_F(Builtins, ServiceNamesAreAbsentOnWindows95)
{
    setenv("QUENDAL_SYSTEM_VERSION", "win95 4.0", 1);
    // A second table, built while the version variable is set; the fixture's own table was made
    // earlier and keeps its service names. It does not belong to the session and is released at
    // the end of the test.
    yvnsspace *table = builtins(session.context);
    unsetenv("QUENDAL_SYSTEM_VERSION");
    EXPECT_EQ(yvfnlu(session.context, table, "nt_start_service"), nullptr);
    EXPECT_NE(yvfnlu(session.context, table, "win32_ocx_register"), nullptr);
    yvfntd(session.context, table);
}

TEST_F(Builtins, DrivesVolumesAndShares)
{
    // H gets a folder but is not mapped as a drive; it serves as the target of the share. The
    // other four become fixed drives.
    for (char letter : std::string("ACDEH"))
        std::filesystem::create_directories(folder.file(std::string(1, letter)));
    for (char letter : std::string("ACDE"))
        sys_drive_map(letter, folder.file(std::string(1, letter)).c_str(), SYS_DRIVE_FIXED);
    sys_drive_set_label('E', "Disk1");
    sys_share_add("srv", "pub", folder.file("H").c_str());
    sys_share_connect('H', "\\\\srv\\pub");
    // The share is already connected as H, and the script gets that letter back. The connection is
    // dropped right after so that H does not show up in the list of mapped drives.
    ASSERT_EQ(yvvltp(run("h = win32_nw_add_connection(\"srv\", \"pub\");")), uint32_t(YVVL_VOID));
    // The free letters are tried from z down, as the network layer names them.
    EXPECT_TRUE(text("h") == "H:\\" || text("h") == "h:\\") << text("h");
    sys_share_disconnect('H');
    ASSERT_EQ(yvvltp(run("drives = dos_mapped_drives();\n"
                         "e = dos_volume_to_drive(\"DISK1\");\n"
                         "groups = dos_network_groups(\"srv\");\n"
                         "name = win32_get_computer_name();\n")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(listed(variable("drives")), "A C D E");
    // The volume label was set as "Disk1" and is found as "DISK1", so labels are matched without
    // regard to case.
    EXPECT_EQ(text("e"), "E:\\");
    EXPECT_EQ(listed(variable("groups")), "");
    EXPECT_EQ(text("name"), output_of("hostname"));
    EXPECT_EQ(signal_name(run("dos_volume_to_drive(\"NOWHERE\");")), "INVALID_VOLUME");
    // The drive map belongs to the process and not to the session, so the letters are unmapped by
    // hand; otherwise they would point into a folder that is about to disappear.
    for (char letter : std::string("ACDE"))
        sys_drive_map(letter, nullptr, 0);
}

TEST_F(Builtins, ClientsAndConfigurationsOfTheSharedHome)
{
    std::string home = folder.file("shared");
    std::filesystem::create_directories(home + "/zqninst");
    std::filesystem::create_directories(folder.file("clients"));
    run("nt_set_value(\"HKEY_LOCAL_MACHINE\", \"SOFTWARE\\QUENDAL\", \"SHARED_QUENDAL_HOME\", \"" + home + "\");\n"
        "nt_set_value(\"HKEY_LOCAL_MACHINE\", \"SOFTWARE\\QUENDAL\", \"CLIENTS_DIR\", \"" + folder.file("clients") +
        "\");");
    std::ofstream(home + "/zqninst/clients.INI")
        << "[alpha]\nNUMCONFL=2\nCONFL1=base\nCONFL2=extra\nROLE=USER\nEXE_HOME=LOCAL\n[beta]\nNUMCONFL=1\nCONFL1=base\n";
    std::ofstream(home + "/zqninst/groups.INI")
        << "[base]\nNUMPRODL=2\nPRODUCTL1=runner\nPRODUCTL2=server\nSELECTION=MANDATORY\n"
        << "[extra]\nNUMPRODL=1\nPRODUCTL1=graphics\nSELECTION=OPTIONAL\n[New Clients]\nNUMPRODL=0\n";
    std::ofstream(folder.file("clients/newclnts.INI")) << "[gamma]\nTIMESTAMP=x\n[beta]\nTIMESTAMP=y\n";
    ASSERT_EQ(yvvltp(run("all = get_all_clients();\n"
                         "confs = get_client_configurations(\"alpha\");\n"
                         "every = get_all_configurations();\n"
                         "role = get_current_role(\"alpha\");\n"
                         "needed = get_client_products(\"alpha\", 'MANDATORY);\n"
                         "any = get_client_products(\"alpha\");\n"
                         "base = get_configuration_products(\"base\");\n")),
              uint32_t(YVVL_VOID));
    std::string all = listed(variable("all"));
    // Without a host of the shared home only the clients file is read, in its order.
    EXPECT_EQ(all, "alpha beta");
    // Configurations and products are listed last first: alpha names base and then extra, and the
    // group base names runner and then server. The section "New Clients" of the groups file is not
    // reported as a configuration.
    EXPECT_EQ(listed(variable("confs")), "extra base");
    EXPECT_EQ(listed(variable("every")), "extra base");
    EXPECT_EQ(text("role"), "USER");
    // alpha gets graphics only through extra, whose selection is OPTIONAL. With 'MANDATORY the
    // product is left out, and without a selection it is included.
    EXPECT_EQ(listed(variable("needed")).find("graphics"), std::string::npos);
    EXPECT_NE(listed(variable("any")).find("graphics"), std::string::npos);
    EXPECT_EQ(listed(variable("base")), "server runner");
    yvvl other = run("get_client_products(\"alpha\", 'SOMETIMES);");
    EXPECT_EQ(message(other), 1703u);
}

TEST_F(Builtins, ProductRecordsOfTheClientSoftwareManager)
{
    yvinssv(session.context, session.record, scope(), "current_product", "zprod");
    yvinssv(session.context, session.record, scope(), "BIN", "C:\\Q\\BIN");
    // BIN has to be registered as a map variable of the product before %BIN% in a path can be
    // replaced by its value.
    ASSERT_EQ(yvvltp(run("win32_register_map_variable(\"BIN\");\n"
                         "paths = win32_zcsm_instantiate_paths(\"zprod\", list(\"%BIN%\\a.exe\"));\n"
                         "win32_register_zcsm_product();\n"
                         "none = win32_zcsm_get_groups(\"zprod\", 'MAXMODE);\n")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(listed(variable("paths")), "C:\\Q\\BIN\\a.exe");
    EXPECT_EQ(listed(variable("none")), "");
    EXPECT_EQ(sql("select cast(data as text) from registry_values where path='SOFTWARE\\QUENDAL\\Backup\\zprod' and "
                  "name='Shareable'"),
              std::string("TRUE"));
    EXPECT_EQ(message(run("win32_zcsm_get_groups(\"zprod\", 'HUGE);")), 1961u);
    // Removing the key twice in one script checks that the second call, which finds nothing left,
    // is no error.
    ASSERT_EQ(yvvltp(run("win32_remove_zcsm_key();\nwin32_remove_zcsm_key();")), uint32_t(YVVL_VOID));
    EXPECT_EQ(sql("select count(*) from registry_keys where path like 'SOFTWARE\\QUENDAL\\Backup\\zprod%'"), "0");
}

TEST_F(Builtins, AHomeIsBackedUpAndRestoredFromAScript)
{
    const char *machine = "HKEY_LOCAL_MACHINE", *user = "HKEY_CURRENT_USER";
    std::string home = folder.file("bhome");
    std::filesystem::create_directories(home + "/zqninst");
    std::filesystem::create_directories(home + "/conf");
    std::ofstream(home + "/conf/a.ini") << "alpha\n";
    ASSERT_EQ(yvsdtck(machine, "SOFTWARE\\QUENDAL"), 0);
    ASSERT_EQ(yvsdtssv(machine, "SOFTWARE\\QUENDAL", "QUENDAL_HOME", home.c_str()), 0);
    ASSERT_EQ(yvsdtssv(machine, "SOFTWARE\\QUENDAL", "SHARED_QUENDAL_HOME", home.c_str()), 0);
    // One product in the home: a kept file of its group and a registry value outside the home.
    setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
    ASSERT_EQ(yvdxin(), 0);
    char *said = nullptr;
    yvdxrhandle *products = yvdxrl(home.c_str(), "nt", nullptr, &said);
    yvdxfm(said);
    if (!products)
        products = yvdxrl(home.c_str(), "nt", nullptr, &said);
    ASSERT_NE(products, nullptr);
    ASSERT_EQ(yvdxri(products, "A", "1", "root", "a", "1.0", "A", "1", "01/02/26 03:04:05 PM", "0", &said), 0);
    ASSERT_EQ(yvdxrs(products, &said), 0);
    yvdxrr(products, &said);
    yvdxds();
    // The product's map lists the file under the group "files", the same name the group made below
    // carries. Its size field, 6, is the length of "alpha" with its newline.
    std::ofstream(home + "/zqninst/a.map")
        << "#Name Subgroup Source Destination Size Instantiate? Append? Compress? StartDisk TotalDisks Icon Group "
           "Item Command\n\n"
        << "files \"\" \"conf\\a.ini\" \"%QUENDAL_HOME%\\conf\\\" 6 false false false 1 1 0 \"\" \"\" \"\"\n";
    yvinssv(session.context, session.record, scope(), "current_product", "A");
    void *name = yvsgmk(session.context, "files");
    groups.push_back(yvgpmk(session.context, name, nullptr, nullptr, nullptr));
    ASSERT_EQ(yvbrrmg(&session, scope(), groups.back(), nullptr), 0);
    ASSERT_EQ(yvbrrk(&session, scope(), user, "Software\\Tool", "Path", 0), 0);
    ASSERT_EQ(yvsdtck(user, "Software\\Tool"), 0);
    ASSERT_EQ(yvsdtssv(user, "Software\\Tool", "Path", "C:\\tool"), 0);
    auto value = [&]() {
        char buffer[1025] = {};
        return yvsdtgsv(nullptr, user, "Software\\Tool", "Path", buffer) == 0 ? std::string(buffer) : "<none>";
    };

    // A backup moves things and does not just copy them: the file is found under Backup/A, and the
    // registry value is gone from its live place until the restore brings it back.
    ASSERT_EQ(yvvltp(run("win32_home_backup(\"" + home + "\");")), uint32_t(YVVL_VOID));
    EXPECT_EQ(file("bhome/Backup/A/conf/a.ini"), "alpha\n");
    EXPECT_EQ(value(), "<none>");
    ASSERT_EQ(yvvltp(run("win32_home_restore(\"" + home + "\");")), uint32_t(YVVL_VOID));
    EXPECT_EQ(value(), "C:\\tool");
    // A walk that fails is the script's WRITE_ERROR: a live value gone, then the saved ones.
    ASSERT_EQ(yvsdtdv(user, "Software\\Tool", "Path"), 0);
    expect_signals({{"win32_home_backup(\"" + home + "\");", "WRITE_ERROR", 2718}});
    // The value is put back so that another backup can succeed. Only with a complete backup in
    // place does deleting its saved values make the restore the step that fails, with 2719 instead
    // of 2718.
    ASSERT_EQ(yvsdtssv(user, "Software\\Tool", "Path", "C:\\tool"), 0);
    ASSERT_EQ(yvvltp(run("win32_home_backup(\"" + home + "\");")), uint32_t(YVVL_VOID));
    ASSERT_EQ(yvsdtdkr(machine, "SOFTWARE\\QUENDAL\\Backup\\A\\Registry Backup\\Outside values"), 0);
    expect_signals({{"win32_home_restore(\"" + home + "\");", "WRITE_ERROR", 2719}});
    // The name was made here and is released here, while the group goes with the others in
    // TearDown. The home values are removed from the shared store because another test expects the
    // home directory to be undefined.
    yvsgds(session.context, name);
    yvsdtdv(machine, "SOFTWARE\\QUENDAL", "QUENDAL_HOME");
    yvsdtdv(machine, "SOFTWARE\\QUENDAL", "SHARED_QUENDAL_HOME");
    unsetenv("ZQNINST");
}

TEST_F(Builtins, ClientGroupsAreRecordedByDownloadMode)
{
    yvinssv(session.context, session.record, scope(), "current_product", "zgrp");
    void *name = yvsgmk(session.context, "g");
    groups.push_back(yvgpmk(session.context, name, nullptr, nullptr, nullptr));
    yvnsbn(session.context, scope(), yvvrmk(session.context, scope(), "g"), yvvlmg(session.context, groups.back()));
    // Without a mode the group is recorded under "Run From Server"; MAXMODE records it under "Full
    // Download". The extra text is appended after a colon, giving "g:x".
    ASSERT_EQ(yvvltp(run("win32_register_ZCSM_group(g);\nwin32_register_ZCSM_group(g, \"x\", 'MAXMODE);")),
              uint32_t(YVVL_VOID));
    auto recorded = [&](const char *mode) {
        return sql(std::string("select cast(data as text) from registry_values where path="
                               "'SOFTWARE\\QUENDAL\\Backup\\zgrp\\ZCSM Groups' and name='") + mode + "'");
    };
    EXPECT_EQ(recorded("Run From Server"), "g");
    EXPECT_EQ(recorded("Full Download"), "g:x");
    expect_signals({{"win32_register_ZCSM_group(g, 'HUGE);", "ARGUMENT_MISMATCH", 2713}});
    yvsgds(session.context, name);
}

TEST_F(Builtins, AStubOfATwoCharacterExtensionIsRefused)
{
    yvmmctx *context = session.context;
    // The stub's name goes into the namespace that yvingg returns and not into the one scripts run
    // in, like silent_mode in the dialog tests.
    yvinssv(context, session.record, yvingg(context, session.record), "dos_stub_name", "stub.exe");
    void *name = yvsgmk(context, "tools");
    void *group = yvgpmk(context, name, yvsgmk(context, ""), yvsgmk(context, folder.str().c_str()), nullptr);
    groups.push_back(group);
    // The extension "ex" has two characters, which is the point of this case; the second group
    // below has "run.exe" instead.
    std::string installed = folder.file("run.ex");
    yvgpac(context, scope(), group,
           yvcmmk(context, yvsgmk(context, ""), yvsgmk(context, "run.ex"), yvsgmk(context, installed.c_str()),
                  yvnmmk(context, 1), 0, 0, 0, 0, nullptr));
    yvnsbn(context, scope(), yvvrmk(context, scope(), "g"), yvvlmg(context, group));
    yvvl refused = run("dos_stubify(\"RUN\", g);");
    // The error of code 29, the stub refused for its two-character extension.
    EXPECT_EQ(message(refused), 1874u);
    EXPECT_EQ(signal_name(refused), "OS_ERROR");
    // A three-character one gets past that check, to the missing launcher.
    void *other = yvgpmk(context, yvsgmk(context, "other"), yvsgmk(context, ""), yvsgmk(context, folder.str().c_str()),
                         nullptr);
    groups.push_back(other);
    yvgpac(context, scope(), other,
           yvcmmk(context, yvsgmk(context, ""), yvsgmk(context, "run.exe"), yvsgmk(context, folder.file("run.exe").c_str()),
                  yvnmmk(context, 1), 0, 0, 0, 0, nullptr));
    yvnsbn(context, scope(), yvvrmk(context, scope(), "h"), yvvlmg(context, other));
    // Only shows that the extension check was passed. The call may still end in another signal, so
    // no particular name is required.
    EXPECT_NE(signal_name(run("dos_stubify(\"RUN\", h);")), "OS_ERROR");
    yvsgds(context, yvgpgn(context, other));
    yvsgds(context, name);
}

TEST_F(Builtins, SilentDialogsTakeTheirDefaults)
{
    yvinsbv(session.context, session.record, yvingg(session.context, session.record), "silent_mode", 1);
    std::ofstream(folder.file("big.txt")) << std::string(32768, 'x');
    // With no default given the answer is yes, and an explicit false is honoured. The ui_ calls
    // have no answer to give but must also pass without a window.
    ASSERT_EQ(yvvltp(run("yes = yesno_dialog(\"Go on?\");\n"
                         "no = yesno_dialog(\"Go on?\", false, \"Caption\", \"Help\", 'NOCANCEL);\n"
                         "t = text_dialog(\"Name?\", \"default name\", \"NAME\");\n"
                         "ui_phase(\"Copying\");\nui_product(\"Runner\");\nui_action(\"a.exe\");\n")),
              uint32_t(YVVL_VOID));
    EXPECT_TRUE(truth("yes"));
    EXPECT_FALSE(truth("no"));
    EXPECT_EQ(text("t"), "default name");
    // Silent mode does not skip the reading of the file: one of 32768 characters ends in
    // READ_ERROR even though nothing would be shown.
    yvvl big = run("display_file_dialog(\"" + folder.file("big.txt") + "\");");
    EXPECT_EQ(signal_name(big), "READ_ERROR");
    EXPECT_EQ(message(big), 1604u);
    EXPECT_EQ(message(run("yesno_dialog(\"a\", true, \"b\", \"c\", \"d\", 'NOCANCEL);")), 1601u);
}

TEST_F(Builtins, SelectionsDirectoriesAndPicturesThroughTheDialogs)
{
    setenv("QUENDAL_INSTALLER_RESOURCES", QUENDAL_DIALOG_RESOURCES, 1);
    ASSERT_EQ(LoadBexolmRes("us"), 0);
    session.dialogs = yvdlggc(nullptr);
    // Queues the clicks for the next dialog. Clearing first keeps clicks that an earlier dialog
    // did not use from answering this one. The number 1 is OK and 2 is Cancel, as usual in Windows
    // dialogs.
    auto clicks = [](std::initializer_list<int> ids) {
        win_dialog_script_clear();
        for (int id : ids)
            win_dialog_script_click(id);
    };
    clicks({1019, 1});
    ASSERT_EQ(yvvltp(run("s = single_selection_dialog(\"Pick\", list(\"a\", \"b\", \"c\"));")), uint32_t(YVVL_VOID));
    EXPECT_EQ(text("s"), "b");
    // Cancel ends the script with the cancel signal of message 5001 (from the installer's
    // message file); Back, past the first dialog, with the signal {GB2}.
    setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
    yvnlhandle *messages = yvnlsmk();
    ASSERT_EQ(yvnlinw(messages), 0);
    session.messages = messages;
    yvinsm(session.context, session.record, 2);
    clicks({1001});
    EXPECT_EQ(signal_name(run("y = yesno_dialog(\"Go on?\", true);")), "{GB2}");
    clicks({2});
    yvvl cancelled = run("y = yesno_dialog(\"Go on?\", true);");
    EXPECT_EQ(signal_name(cancelled), "cancel");
    // The expected text is read from the same message file the signal uses, so the test does not
    // depend on its wording.
    char *expected = nullptr;
    ASSERT_EQ(yvnlgst(messages, 5001, &expected), 0);
    EXPECT_EQ(text(yvsngv(session.context, cancelled)), expected) << "the signal says message 5001";
    yvsdfm(expected);
    // The session must drop the pointer before the messages are shut down, since later runs in
    // this test go on using the session.
    session.messages = nullptr;
    yvnlsh_Shutdown(messages);
    unsetenv("ZQNINST");
    yvinsm(session.context, session.record, 0);
    // NOCANCEL and NORADIO: the list shows the default, and the hidden Cancel cannot be clicked
    clicks({1019, 2, 1});
    ASSERT_EQ(yvvltp(run("s = single_selection_dialog(\"Pick\", list(\"a\", \"b\", \"c\"), \"c\", 'NOCANCEL, "
                         "'NORADIO);")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(text("s"), "c");
    // b comes chosen from the defaults, a is clicked: the answer lists the last chosen first
    clicks({1026, 1});
    ASSERT_EQ(yvvltp(run("m = multiple_selection_dialog(\"Pick\", list(\"a\", \"b\", \"c\"), list(\"b\"));")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(listed(variable("m")), "b a");
    clicks({1});
    ASSERT_EQ(yvvltp(run("d = choose_directory_dialog(\"Where?\", \"C:\\Q\");\n")), uint32_t(YVVL_VOID));
    EXPECT_EQ(text("d"), "C:\\Q");
    // with two STRINGs after the prompt they are caption and help; the default is the current directory
    clicks({1});
    ASSERT_EQ(yvvltp(run("d = choose_directory_dialog(\"Where?\", \"Caption\", \"Help\");\n")), uint32_t(YVVL_VOID));
    EXPECT_EQ(text("d"), std::filesystem::current_path().string());
    expect_signals({
        {"single_selection_dialog(\"Pick\", list());", "EMPTY_LIST", 1621},
        {"multiple_selection_dialog(\"Pick\", list());", "EMPTY_LIST", 1631},
        {"ui_graphics(\"" + folder.file("none.bmp") + "\");", "FILE_NOT_FOUND", 1603},
    });
    // Without a file name the call succeeds and needs no picture, unlike the missing file in the
    // cases above.
    EXPECT_EQ(yvvltp(run("ui_graphics();")), uint32_t(YVVL_VOID));
    std::ofstream(folder.file("shown.bmp")) << "BM";
    EXPECT_EQ(yvvltp(run("ui_graphics(\"" + folder.file("shown.bmp") + "\");")), uint32_t(YVVL_VOID));
    EXPECT_EQ(yvumgr(&session, nullptr), 0) << "the picture window was open";

    // a form of a plain field bound to a variable, a masked one and a drop-down list
    win_dialog_script_clear();
    win_dialog_script_type(1011, "s3cret");
    win_dialog_script_click(1);
    ASSERT_EQ(yvvltp(run("f = multiple_text_dialog(\"Fill in\", list(list('label, \"Name\", 'default, \"bob\", 'who),\n"
                         "    list('secure, 'prompt, \"a password\"), list('popdown, list(\"x\", \"y\"), 'default, \"y\")));")),
              uint32_t(YVVL_VOID));
    // The answers of a form come in the order of its fields, not last first. The field marked 'who
    // also binds its answer to that variable, and the drop-down list answers with its default.
    EXPECT_EQ(listed(variable("f")), "bob s3cret y");
    EXPECT_EQ(text("who"), "bob");
    // 201 fields, the same one each time: a list longer than a call's arguments, made here
    ASSERT_EQ(yvvltp(run("e = list('default, \"v\");")), uint32_t(YVVL_VOID));
    void *many = yvlsmk(session.context);
    yvnsao(session.context, scope(), yvvlml(session.context, many));
    for (int i = 0; i < 201; ++i)
        yvnsao(session.context, scope(), yvvlml(session.context, yvlsad(session.context, variable("e"), many)));
    yvnsbn(session.context, scope(), yvvrmk(session.context, scope(), "entries"), yvvlml(session.context, many));
    clicks({1});
    ASSERT_EQ(yvvltp(run("m = multiple_text_dialog(\"Many\", entries);")), uint32_t(YVVL_VOID));
    EXPECT_EQ(yvlsln(session.context, yvvlgd(session.context, variable("m"))), 200u) << "only the first 200 are shown";
    expect_signals({{"multiple_text_dialog(\"Fill in\", list());", "EMPTY_LIST", 1616},
                    {"multiple_text_dialog(\"Fill in\", list(\"x\"));", "TYPE_MISMATCH", 1617}});

    yvinsbv(session.context, session.record, yvingg(session.context, session.record), "silent_mode", 1);
    ASSERT_EQ(yvvltp(run("s = single_selection_dialog(\"Pick\", list(\"a\", \"b\"), \"b\", 'NOCANCEL);\n"
                         "m = multiple_selection_dialog(\"Pick\", list(\"a\", \"b\", \"c\"), list(\"c\", \"a\"));")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(text("s"), "b");
    // In silent mode the defaults are returned in the order the script gave them, c before a, and
    // not in the order of the choices. A default that is not among the choices cannot answer the
    // dialog, so the next call is refused with 4010.
    EXPECT_EQ(listed(variable("m")), "c a");
    yvvl refused = run("single_selection_dialog(\"Pick\", list(\"a\", \"b\"), \"z\", 'NOCANCEL);");
    EXPECT_EQ(signal_name(refused), "SILENT_MODE_NOT_POSSIBLE");
    EXPECT_EQ(message(refused), 4010u);
    win_dialog_script_clear();
    yvdlgdc(session.dialogs);
    session.dialogs = nullptr;
    FreeBexolmRes();
}

TEST_F(Builtins, CustomDialogsAnswerThroughTheDialogLibrary)
{
    setenv("QUENDAL_INSTALLER_RESOURCES", QUENDAL_DIALOG_RESOURCES, 1);
    ASSERT_EQ(LoadBexolmRes("us"), 0);
    session.dialogs = yvdlggc(nullptr);
    // The rule ties control 5 to the checkbox 3: disabled while it is clear, enabled once it is
    // ticked. Both variables stay bound in the scope, so the later runs of this test use them
    // without defining them again.
    ASSERT_EQ(yvvltp(run("controls = list(list(3, list('UI_CHECKBOX, list(0, 0, 80, 14), \"A\")),\n"
                         "                list(5, list('UI_ENTRY, list(0, 20, 80, 14), \"five\")));\n"
                         "rules = list(list(3, list(5), 'DISABLED, 'ENABLED));\n")),
              uint32_t(YVVL_VOID));
    // A ticked, which enables the entry, then typed into: the result feeds get_UI_value.
    win_dialog_script_clear();
    // The checkbox described as control 3 is clicked through 6003, while the entry takes its text
    // under its own number 5. The click must come first, because the entry accepts typing only
    // once the rule has enabled it.
    win_dialog_script_click(6003);
    win_dialog_script_type(5, "typed");
    win_dialog_script_click(1);
    ASSERT_EQ(yvvltp(run("r = custom_dialog(controls, rules, \"Custom\");\n"
                         "a = get_UI_value(r, 3, 'UI_CHECKBOX);\ne = get_UI_value(r, 5, 'UI_ENTRY);\n")),
              uint32_t(YVVL_VOID));
    EXPECT_TRUE(truth("a"));
    EXPECT_EQ(text("e"), "typed");
    // Defaults set the values; NOCANCEL and NOICON as the last two, the Cancel click is lost.
    win_dialog_script_clear();
    win_dialog_script_click(2);
    win_dialog_script_click(1);
    ASSERT_EQ(yvvltp(run("r = custom_dialog(controls, rules, list(list(5, list('UI_ENTRY, \"given\"))), \"Custom\", "
                         "'NOICON, 'NOCANCEL);\ne = get_UI_value(r, 5, 'UI_ENTRY);\n")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(text("e"), "given");
    // Cancel and Back (past the first dialog) are the script's signals, as for every dialog.
    setenv("ZQNINST", ULSMERE_MSG_DIR, 1);
    yvnlhandle *messages = yvnlsmk();
    ASSERT_EQ(yvnlinw(messages), 0);
    session.messages = messages;
    yvinsm(session.context, session.record, 2);
    win_dialog_script_clear();
    win_dialog_script_click(2);
    EXPECT_EQ(signal_name(run("custom_dialog(controls, rules, \"Custom\");")), "cancel");
    win_dialog_script_clear();
    win_dialog_script_click(1001);
    EXPECT_EQ(signal_name(run("custom_dialog(controls, rules, \"Custom\");")), "{GB2}");
    session.messages = nullptr;
    yvnlsh_Shutdown(messages);
    unsetenv("ZQNINST");
    yvinsm(session.context, session.record, 0);
    // Not a list: no controls and no rules, so only the malformed description is refused.
    win_dialog_script_clear();
    win_dialog_script_click(1);
    ASSERT_EQ(yvvltp(run("r = custom_dialog(controls, \"none\");")), uint32_t(YVVL_VOID));
    expect_signals({
        {"custom_dialog(controls);", "ARGUMENT_MISMATCH", 1651},
        {"custom_dialog(list(\"x\"), rules);", "LEXICAL_ERROR", 703},
        {"custom_dialog(controls, list(\"x\"));", "LEXICAL_ERROR", 705},
    });
    // Silent: the values as the defaults set them, no dialog shown.
    yvinsbv(session.context, session.record, yvingg(session.context, session.record), "silent_mode", 1);
    // The defaults replace the value from the description, so the entry gives "quiet" and not
    // "five", and the result has the same form as that of a dialog that was shown.
    ASSERT_EQ(yvvltp(run("r = custom_dialog(controls, rules, list(list(5, list('UI_ENTRY, \"quiet\"))));\n"
                         "e = get_UI_value(r, 5, 'UI_ENTRY);\n")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(text("e"), "quiet");
    win_dialog_script_clear();
    yvdlgdc(session.dialogs);
    session.dialogs = nullptr;
    FreeBexolmRes();
}

TEST_F(Builtins, PasswordsAreNeitherRecordedNorReplayed)
{
    std::string destination = folder.file("answers.rsp");
    session.recording = 1;
    // Recording is on but no destination has been set, so the dialog ends with 1640 instead of
    // losing the answer.
    EXPECT_EQ(message(run("text_dialog(\"Name?\", \"n\", \"NAME\");")), 1640u);
    std::strcpy(session.response_destination, destination.c_str());
    yvinsbv(session.context, session.record, yvingg(session.context, session.record), "silent_mode", 1);
    ASSERT_EQ(yvvltp(run("t = text_dialog(\"Name?\", \"hunter1\", \"NAME\");\n"
                         "p = password_dialog(\"Password?\", \"DBA_PASSWORD\");\n")),
              uint32_t(YVVL_VOID));
    std::string answers = file("answers.rsp");
    EXPECT_NE(answers.find("#Prompt_for_t.NAME=\"Name?\""), std::string::npos) << answers;
    EXPECT_NE(answers.find("#Help_for_t.NAME=\"Not Available\""), std::string::npos) << answers;
    EXPECT_NE(answers.find("t.NAME"), std::string::npos);
    // The default of an ordinary text dialog is recorded as it stands. The password dialog writes
    // the marker in place of an answer, so the two lines differ in kind as well as in content.
    EXPECT_NE(answers.find("hunter1"), std::string::npos);
    EXPECT_NE(answers.find("t.DBA_PASSWORD=" + std::string(kMarkerForTests)), std::string::npos) << answers;
    // A silent run that meets the marker stops instead of answering with a password.
    session.recording = 0;
    // The file just recorded becomes the source, so the marker read here is the one the built-in
    // itself wrote.
    std::strcpy(session.response_source, destination.c_str());
    EXPECT_EQ(signal_name(run("p = password_dialog(\"Password?\", \"DBA_PASSWORD\");")), "SILENT_MODE_NOT_POSSIBLE");
}

TEST_F(Builtins, ControlValuesOfACustomDialogsResult)
{
    // The result of a custom dialog is a plain list of numbers and typed values, so it can be
    // written by hand without showing a dialog. The number 1 occurs twice, and the first entry
    // wins. A label has no value to give, so the answer is VOID and not an error.
    ASSERT_EQ(yvvltp(run("r = list(list(1, list('UI_ENTRY, \"first\")), list(2, list('UI_LABEL, \"text\")),\n"
                         "         list(1, list('UI_ENTRY, \"second\")));\n"
                         "v = get_UI_value(r, 1, 'UI_ENTRY);\n"
                         "l = get_UI_value(r, 2, 'UI_LABEL);\n")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(text("v"), "first");
    EXPECT_EQ(yvvltp(variable("l")), uint32_t(YVVL_VOID));
    expect_signals({
        {"get_UI_value(r, 9, 'UI_ENTRY);", "MISSING_ELEMENT_ID", 702},
        {"get_UI_value(r, 1, 'UI_CHECKBOX);", "TYPE_MISMATCH", 701},
    });
}

TEST_F(Builtins, ProgramItemsOfAGroupsInstalledFiles)
{
    yvmmctx *context = session.context;
    std::filesystem::create_directories(folder.file("groups"));
    setenv("QUENDAL_PROGRAM_GROUPS", folder.file("groups").c_str(), 1);
    std::ofstream(folder.file("run.exe")) << "x";
    void *name = yvsgmk(context, "tools");
    void *group = yvgpmk(context, name, yvsgmk(context, ""), yvsgmk(context, folder.str().c_str()), nullptr);
    std::string installed = folder.file("run.exe");
    // Two items for the same installed file, differing in subgroup and title, "Run docs" and "Run
    // other". The title alone shows which subgroup a request came from.
    for (const char *subgroup : {"docs", "other"}) {
        std::string item = std::string("Run ") + subgroup;
        void *system = yvscmk(context, yvnmmk(context, 1), yvnmmk(context, 1), yvnmmk(context, 0),
                              yvsgmk(context, "Tools"), yvsgmk(context, item.c_str()), yvsgmk(context, installed.c_str()));
        yvgpac(context, scope(), group,
               yvcmmk(context, yvsgmk(context, subgroup), yvsgmk(context, "run.exe"), yvsgmk(context, installed.c_str()),
                      yvnmmk(context, 1), 0, 0, 0, 0, system));
    }
    yvvl value = yvvlmg(context, group);
    yvnsbn(context, scope(), yvvrmk(context, scope(), "g"), value);
    sys_shell_forget();
    ASSERT_EQ(yvvltp(run("windows_create_icons(g, \"docs\", false);")), uint32_t(YVVL_VOID));
    std::string added;
    char recorded[2048];
    // Reads the recorded shell requests until the index runs past the last one. The comparison
    // covers the nine characters of "[AddItem(", so requests that create or show groups are left
    // out.
    for (size_t i = 0; sys_shell_recorded(i, recorded, sizeof recorded) == 0; ++i)
        if (!std::strncmp(recorded, "[AddItem(", 9))
            added += recorded;
    EXPECT_NE(added.find("Run docs"), std::string::npos) << added;
    EXPECT_EQ(added.find("Run other"), std::string::npos) << added;
    expect_signals({{"windows_create_icons(g, 5);", "ARGUMENT_MISMATCH", 2005},
                    {"windows_create_icons(g, \"docs\", true, false, true);", "ARGUMENT_MISMATCH", 2005}});
    // Returns the recorded requests and then clears them, so each call covers only what happened
    // since the previous one. That is also why it is called once with its result ignored before
    // the first deletion.
    auto sent = [] {
        std::string all;
        char line[2048];
        for (size_t i = 0; sys_shell_recorded(i, line, sizeof line) == 0; ++i)
            all += std::string(line) + "\n";
        sys_shell_forget();
        return all;
    };
    // The program groups are kept as .desktop files in the folder set above, so this shows the
    // lasting result, while sent() shows the requests. After a deletion it must be empty again.
    auto entries = [&] {
        return output_of("cd '" + folder.file("groups") + "' && find . -name '*.desktop' | sort");
    };
    std::string made = entries();
    EXPECT_NE(made, "");

    // Removing the items of the same subgroup takes away what was made, and only that.
    sent();
    ASSERT_EQ(yvvltp(run("windows_delete_icons(g, \"docs\");")), uint32_t(YVVL_VOID));
    std::string removed = sent();
    EXPECT_NE(removed.find("[DeleteItem(Run docs)]"), std::string::npos) << removed;
    EXPECT_EQ(removed.find("Run other"), std::string::npos) << removed;
    EXPECT_EQ(entries(), "");

    // One true boolean: the items of the "Shared " groups, as the shared-prefix flag made them.
    ASSERT_EQ(yvvltp(run("windows_create_icons(g, \"docs\", false, true);")), uint32_t(YVVL_VOID));
    EXPECT_NE(sent().find("Shared Tools"), std::string::npos);
    ASSERT_EQ(yvvltp(run("windows_delete_icons(g, \"docs\", false);")), uint32_t(YVVL_VOID));
    removed = sent();
    EXPECT_NE(removed.find("Shared Tools"), std::string::npos) << removed;
    EXPECT_NE(removed.find("[DeleteItem(Run docs)]"), std::string::npos) << removed;
    EXPECT_EQ(entries(), "");
    // Each position has its own message number, from 2007 for the subgroup up to 2010 for a call
    // with too many booleans.
    expect_signals({{"windows_delete_icons(g, 5);", "TYPE_MISMATCH", 2007},
                    {"windows_delete_icons(g, \"docs\", 5);", "TYPE_MISMATCH", 2008},
                    {"windows_delete_icons(g, \"docs\", true, 5);", "TYPE_MISMATCH", 2009},
                    {"windows_delete_icons(g, true, true, true);", "TYPE_MISMATCH", 2010}});

    // The client software manager's variant instantiates the items in the product's map
    // variables, the calling namespace behind them.
    ASSERT_EQ(yvvltp(run("win32_zcsm_create_icons(\"P\", g, \"other\");")), uint32_t(YVVL_VOID));
    std::string added_again = sent();
    EXPECT_NE(added_again.find("Run other"), std::string::npos) << added_again;
    EXPECT_EQ(added_again.find("Run docs"), std::string::npos) << added_again;
    expect_signals({{"win32_zcsm_create_icons(\"P\", g, \"docs\", 5);", "ARGUMENT_MISMATCH", 2005}});
    unsetenv("QUENDAL_PROGRAM_GROUPS");
    sys_shell_forget();
    // From here on TearDown owns the group. The variable g still refers to it when the session is
    // released, and the group goes after that.
    groups.push_back(group);
    yvsgds(context, name);
}

TEST_F(Builtins, AProgramItemIsRemovedWithItsEmptiedGroup)
{
    std::filesystem::create_directories(folder.file("groups"));
    setenv("QUENDAL_PROGRAM_GROUPS", folder.file("groups").c_str(), 1);
    sys_shell_forget();
    // Kept as std::string and not as literals because the form takes pointers to writable
    // characters, which data() provides. The strings must outlive the call that uses the form.
    std::string group = "Tools", item = "Run", command = "c:\\t\\run.exe";
    int32_t icon = 0;
    yvsd_read_form form{0, 0, &icon, group.data(), item.data(), command.data()};
    ASSERT_EQ(yvsdia(nullptr, &form), 0);
    char answer[256];
    // The group answers before the deletion and gives -1 afterwards. Asking both times shows that
    // the group existed and was removed, not that it was missing all along.
    ASSERT_EQ(sys_shell_request("Tools", answer, sizeof answer), 0);
    ASSERT_EQ(yvvltp(run("windows_delete_icon(\"Tools\", \"Run\", \"c:\\t\\run.exe\");")), uint32_t(YVVL_VOID));
    std::vector<std::string> sent;
    char recorded[512];
    for (size_t i = 0; sys_shell_recorded(i, recorded, sizeof recorded) == 0; ++i)
        sent.emplace_back(recorded);
    // Guards the index below: size() is unsigned, so with fewer than two entries size() - 2 would
    // wrap around to a huge number.
    ASSERT_GE(sent.size(), 3u);
    // The item has to go first. Once it is gone the group is empty, and the request to delete the
    // group follows as the last one.
    EXPECT_EQ(sent[sent.size() - 2], "[DeleteItem(Run)]");
    EXPECT_EQ(sent.back(), "[DeleteGroup(Tools)]");
    EXPECT_EQ(sys_shell_request("Tools", answer, sizeof answer), -1);
    unsetenv("QUENDAL_PROGRAM_GROUPS");
}

}  // namespace
