// Library conversion: the interpreter commands it gives the language environment, the
// names it refuses, and the text copy through a temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "bridge.h"
#include "conv_fixture.h"
#include "libraries.h"
#include "temporary_folder.h"

namespace {

// Runs library conversions against a fake interpreter and a fake language environment, so the
// tests check the exact commands, messages and open handles rather than a converted library. Each
// test calls convert, which hands a destination name to conv_convert_library; that call reports
// back through Recorder (command texts and their contexts) and Environment (libraries opened and
// still held). Both keep their records in static members, which SetUp clears before each test and
// some tests clear again between conversions. Text-to-text copies work on real files in a
// temporary folder and are checked by content and inode.
struct Recorder {
    static std::vector<std::string> commands;
    static inline std::vector<dep_session *> contexts;   // the language context of each command
    // Counted from 0 in commands, so clearing that list restarts the count: with 0, the first
    // command after a clear fails.
    static int32_t fail_at;  // the command number that fails, -1 none
    static int32_t interpret(run_context *, dep_session *context, const char *command)
    {
        commands.push_back(command);
        contexts.push_back(context);
        // The command is already in the list, so size() - 1 is its own number. It is at least 0,
        // which is why a fail_at of -1 matches no command.
        return (int32_t)commands.size() - 1 == fail_at ? 1 : 0;
    }
};
std::vector<std::string> Recorder::commands;
int32_t Recorder::fail_at = -1;

// A language environment that opens every library it is given and remembers what it holds.
struct Environment {
    static inline std::vector<std::string> opened;
    // Handles attached and not yet detached. Empty after a conversion means that everything it
    // opened was released.
    static inline std::vector<uintptr_t> held;
    static uint32_t attach(run_context *, const char *found, int32_t in_database, uintptr_t *handle, ca_list *, uint8_t[7])
    {
        // Pushed before the handle is computed, so the first handle of a test is 101, the next
        // 102, and no two are equal while the list only grows.
        opened.push_back((in_database ? "DB:" : "") + std::string(found));
        *handle = 100 + opened.size();
        held.push_back(*handle);
        return 0;
    }
    static uint32_t detach(run_context *, uintptr_t h)
    {
        // The handle must be one that attach gave out and that is still held: find would otherwise
        // return end(), which erase may not be given.
        held.erase(std::find(held.begin(), held.end(), h));
        return 0;
    }
};
// Filled by position: attach is the first entry and detach the third. The entries left null must
// not be needed by the conversions tested here.
const qrolib_environment kEnvironment = {Environment::attach, nullptr, Environment::detach, nullptr, nullptr, nullptr,
                                         nullptr,             nullptr, nullptr, nullptr, nullptr};

// The definition store holds one library, PAYLIB.
int32_t store_has_paylib(run_context *, const char *name, uint32_t) { return strcasecmp(name, "paylib") == 0; }

// Reads in binary so that contents compare byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a run whose interpreter, library environment and store lookup are the fakes
// above, and a folder of its own for the files.
class LibraryConversion : public testing::Test {
protected:
    ConvRun run;
    TemporaryFolder folder{"library-conversion"};
    run_dialog_services dialogs{};
    void SetUp() override
    {
        // The records are static and outlive the fixture object, so without these resets a test
        // would see the commands and the fail_at of the one before it.
        Recorder::commands.clear();
        Recorder::contexts.clear();
        Recorder::fail_at = -1;
        dialogs.interpret = Recorder::interpret;
        run.rc->dialogs = &dialogs;
        Environment::opened.clear();
        Environment::held.clear();
        run.rc->libraries = &kEnvironment;
        run.rc->store_lookup = store_has_paylib;
    }
    std::string dir() { return folder.str(); }
    // The destination goes in by the address of a pointer, so it is first copied into the run's
    // memory; whatever pointer d holds after the call is released with rmem_free. Existing
    // destinations are accepted because CONV_OVERWRITE is passed with each call.
    int32_t convert(int32_t from, const std::string &source, int32_t to, const std::string &destination)
    {
        char *d = rmem_strdup(run.rc, destination.c_str());
        int32_t r = conv_convert_library(run.rc, from, source.c_str(), to, &d, CONV_OVERWRITE, nullptr);
        rmem_free(run.rc, d);
        return r;
    }
};

// Compares whole command lists, so a missing, extra or reordered command fails as surely as a
// wrong text.
TEST_F(LibraryConversion, CommandTextsOfEveryPair)
{
    // These two sources have to exist, because a missing text or library file is refused before a
    // command runs. The case that reads lib/paylib.doz makes no such file: there the .OPEN command
    // is what would find it missing.
    const std::string text = dir() + "/pay.pld", library = dir() + "/paylib.doz";
    { std::ofstream(text) << "procedure p is begin null; end;\n"; }
    { std::ofstream(library) << "library"; }
    // The name in a command comes from the file name without folder and extension: paylib.doz is
    // exported as /PAYLIB and saved as "paylib". After a save under another name the close must
    // use the new one, so saving to copy.doz ends with .CLOSE LIBRARY "copy".
    struct Case {
        int32_t from;
        std::string source;
        int32_t to;
        std::string destination;
        std::vector<std::string> commands;
    } cases[] = {
        {CONV_LIBRARY_DB, "paylib", CONV_LIBRARY_TEXT, dir() + "/out.pld",
         {".EXPORT LIBRARY /\"paylib\" FILE " + dir() + "/out.pld"}},
        {CONV_LIBRARY_FILE, library, CONV_LIBRARY_TEXT, dir() + "/out.pld",
         {".EXPORT LIBRARY /PAYLIB FILE " + dir() + "/out.pld"}},
        {CONV_LIBRARY_TEXT, text, CONV_LIBRARY_DB, "paylib",
         {".CREATE LIBRARY \"paylib\" DB SOURCE " + text + " NOCOMPILE NOCONFIRM", ".COMPILE LIBRARY /\"paylib\"",
          ".SAVE LIBRARY \"paylib\"", ".CLOSE LIBRARY \"paylib\" DISCARD"}},
        {CONV_LIBRARY_TEXT, text, CONV_LIBRARY_FILE, dir() + "/paylib.doz",
         {".CREATE LIBRARY \"" + dir() + "/paylib.doz\" FILESYSTEM SOURCE " + text + " NOCONFIRM NOCOMPILE",
          ".SAVE LIBRARY \"paylib\"", ".CLOSE LIBRARY \"paylib\" DISCARD"}},
        {CONV_LIBRARY_FILE, "lib/paylib.doz", CONV_LIBRARY_DB, "newlib",
         {".OPEN LIBRARY \"lib/paylib.doz\" FILESYSTEM NAMESPACE /", ".SAVE LIBRARY \"paylib\" AS \"newlib\" DB NOCONFIRM",
          ".CLOSE LIBRARY \"newlib\" DISCARD"}},
        {CONV_LIBRARY_DB, "paylib", CONV_LIBRARY_FILE, dir() + "/copy.doz",
         {".OPEN LIBRARY \"paylib\" DB NAMESPACE /",
          ".SAVE LIBRARY \"paylib\" AS \"" + dir() + "/copy.doz\" FILESYSTEM NOCONFIRM", ".CLOSE LIBRARY \"copy\" DISCARD"}},
    };
    for (const Case &c : cases) {
        Recorder::commands.clear();
        EXPECT_EQ(convert(c.from, c.source, c.to, c.destination), CONV_CONVERTED) << testing::PrintToString(run.messages());
        EXPECT_EQ(Recorder::commands, c.commands);
    }
    // The same library file to itself: nothing to do, nothing said.
    Recorder::commands.clear();
    // Messages of the earlier cases are still in the run, so silence is checked by an unchanged
    // count and not by an empty list.
    size_t said = run.messages().size();
    EXPECT_EQ(convert(CONV_LIBRARY_FILE, "a.doz", CONV_LIBRARY_FILE, "a.doz"), CONV_NOT_CONVERTED);
    EXPECT_TRUE(Recorder::commands.empty());
    EXPECT_EQ(run.messages().size(), said);
}

// An export needs the library attached while its command runs. The test follows that handle
// through success, a failed command and a library that is not there.
TEST_F(LibraryConversion, ExportOpensTheLibraryFirstAndReleasesIt)
{
    const std::string library = dir() + "/paylib.doz";
    { std::ofstream(library) << "library"; }
    EXPECT_EQ(convert(CONV_LIBRARY_DB, "paylib", CONV_LIBRARY_TEXT, dir() + "/a.pld"), CONV_CONVERTED);
    EXPECT_EQ(convert(CONV_LIBRARY_FILE, library, CONV_LIBRARY_TEXT, dir() + "/b.pld"), CONV_CONVERTED);
    // Shows the order of the two conversions and where each library was looked for: the DB: prefix
    // stands for a nonzero in_database, and the file is opened by its full path.
    EXPECT_EQ(Environment::opened, (std::vector<std::string>{"DB:paylib", library}));
    EXPECT_TRUE(Environment::held.empty());
    // A failed export command still releases the library.
    Recorder::commands.clear();
    // Set after the list is cleared, so it hits the export command itself, which comes after the
    // library has been attached.
    Recorder::fail_at = 0;
    EXPECT_EQ(convert(CONV_LIBRARY_DB, "paylib", CONV_LIBRARY_TEXT, dir() + "/c.pld"), CONV_NOT_CONVERTED);
    EXPECT_TRUE(Environment::held.empty());
    // Put back so that the refusals below cannot be due to a failing command.
    Recorder::fail_at = -1;

    // A library the store or the search path does not have is said as such; no export
    // command runs and the run is left without a pending error.
    Recorder::commands.clear();
    // The fake environment would open this name too, so the refusal has to come from the store
    // lookup, which returns 0 for anything but paylib.
    EXPECT_EQ(convert(CONV_LIBRARY_DB, "otherlib", CONV_LIBRARY_TEXT, dir() + "/d.pld"), CONV_NOT_CONVERTED);
    EXPECT_EQ(run.last(), "KVX-0756: Library DB:otherlib is not found.");
    EXPECT_EQ(convert(CONV_LIBRARY_FILE, dir() + "/none.doz", CONV_LIBRARY_TEXT, dir() + "/d.pld"), CONV_NOT_CONVERTED);
    EXPECT_EQ(run.last(), "KVX-0756: Library " + dir() + "/none.doz is not found.");
    EXPECT_TRUE(Recorder::commands.empty()) << testing::PrintToString(Recorder::commands);
    EXPECT_EQ(run.rc->pending_flags, 0u);
    // A nonzero result from access means that the refused exports left no output file behind.
    EXPECT_NE(access((dir() + "/d.pld").c_str(), F_OK), 0);
}

// Names are placed between double quotes in a command. With the first one, .CREATE LIBRARY "pay"
// DB NOCONFIRM" would end the name early and turn the rest into options; the second would start a
// command of its own on a new line. A plain blank is refused as well.
TEST_F(LibraryConversion, NamesThatWouldChangeACommandAreRefused)
{
    const std::string text = dir() + "/pay.pld";
    { std::ofstream(text) << "x"; }
    for (const std::string &name : {std::string("pay\" DB NOCONFIRM"), std::string("pay\n.CLOSE LIBRARY X"),
                                    std::string("pay lib")}) {
        Recorder::commands.clear();
        // Tried as destination here and as source on the next line, since a name enters the
        // commands from both sides. Neither attempt may reach the interpreter.
        EXPECT_EQ(convert(CONV_LIBRARY_TEXT, text, CONV_LIBRARY_DB, name), CONV_NOT_CONVERTED);
        EXPECT_EQ(convert(CONV_LIBRARY_DB, name, CONV_LIBRARY_TEXT, dir() + "/o.pld"), CONV_NOT_CONVERTED);
        EXPECT_TRUE(Recorder::commands.empty()) << testing::PrintToString(Recorder::commands);
    }
}

TEST_F(LibraryConversion, FailedCreateReportsAndLeavesTheDestination)
{
    const std::string text = dir() + "/pay.pld";
    { std::ofstream(text) << "x"; }
    // The first command of a conversion from text is .CREATE LIBRARY, so that is the one that
    // fails.
    Recorder::fail_at = 0;
    EXPECT_EQ(convert(CONV_LIBRARY_TEXT, text, CONV_LIBRARY_FILE, dir() + "/p.doz"), CONV_NOT_CONVERTED);
    EXPECT_EQ(run.last(), "KVX-25206: The library " + text + " could not be converted to " + dir() + "/p.doz.");
    // The list is not cleared, so a command sent now would be number 1 or higher and succeed. What
    // stops this conversion is the missing source, and the message changes from 25206 to 0756
    // accordingly.
    EXPECT_EQ(convert(CONV_LIBRARY_TEXT, dir() + "/none.pld", CONV_LIBRARY_FILE, dir() + "/p.doz"), CONV_NOT_CONVERTED);
    EXPECT_EQ(run.last(), "KVX-0756: Library " + dir() + "/none.pld is not found.");
}

// Creating from text and saving under another name run in a language context of their own,
// made with the built-in packages and gone afterwards; the run's context, its namespaces and
// its current namespace are as they were. An export runs in the run's own context.
TEST_F(LibraryConversion, StoreConversionsWorkInAFreshLanguageContext)
{
    ASSERT_EQ(qroenv_init_runtime(run.rc), 0u) << testing::PrintToString(run.messages());
    qro_bridge *b = run.rc->bridge;
    // Plain copies of the three pointers, taken before the first conversion and compared after
    // each one.
    const struct {
        dep_session *session;
        dep_namespace *default_namespace, *current_namespace;
    } before{b->session, b->default_namespace, b->current_namespace};
    // With a null session, the check that a fresh context differs from it would prove nothing.
    ASSERT_NE(before.session, nullptr);
    const std::string text = dir() + "/pay.pld";
    { std::ofstream(text) << "procedure p is begin null; end;\n"; }
    const struct {
        int32_t from;
        std::string source;
        int32_t to;
        std::string destination;
        bool fresh;
    } cases[] = {
        {CONV_LIBRARY_TEXT, text, CONV_LIBRARY_DB, "paylib", true},
        {CONV_LIBRARY_TEXT, text, CONV_LIBRARY_FILE, dir() + "/paylib.doz", true},
        {CONV_LIBRARY_DB, "paylib", CONV_LIBRARY_FILE, dir() + "/copy.doz", true},
        {CONV_LIBRARY_DB, "paylib", CONV_LIBRARY_TEXT, dir() + "/out.pld", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination);
        Recorder::commands.clear();
        Recorder::contexts.clear();
        ASSERT_EQ(convert(c.from, c.source, c.to, c.destination), CONV_CONVERTED) << testing::PrintToString(run.messages());
        // Without this, a conversion that sent no command would pass the loop below unchecked.
        ASSERT_FALSE(Recorder::contexts.empty());
        for (dep_session *context : Recorder::contexts) {
            EXPECT_EQ(context, Recorder::contexts[0]) << "every command of one conversion in one context";
            if (c.fresh) {
                EXPECT_NE(context, before.session);
                // Null also differs from the run's session, so it needs a check of its own.
                EXPECT_NE(context, nullptr);
            } else {
                EXPECT_EQ(context, before.session);
            }
        }
        // Checked inside the loop, so a context that is not put back is reported under the
        // conversion that caused it.
        EXPECT_EQ(b->session, before.session);
        EXPECT_EQ(b->default_namespace, before.default_namespace);
        EXPECT_EQ(b->current_namespace, before.current_namespace);
    }
    qro_bridge_destroy(run.rc);
}

TEST_F(LibraryConversion, TextToTextReplacesTheFileThroughATemporaryCopy)
{
    const std::string source = dir() + "/new.pld", target = dir() + "/old.pld";
    { std::ofstream(source) << std::string(700, 'n'); }
    { std::ofstream(target) << "old text"; }
    ino_t before = 0;
    struct stat s;
    ASSERT_EQ(stat(target.c_str(), &s), 0);
    before = s.st_ino;
    EXPECT_EQ(convert(CONV_LIBRARY_TEXT, source, CONV_LIBRARY_TEXT, target), CONV_CONVERTED);
    EXPECT_EQ(read_all(target), std::string(700, 'n'));
    // Replaced by a new file, never written in place.
    ASSERT_EQ(stat(target.c_str(), &s), 0);
    // The new file is made while the old one still exists, so the two cannot share an inode
    // number. Writing in place would have kept the number.
    EXPECT_NE(s.st_ino, before);
    EXPECT_TRUE(Recorder::commands.empty());

    // A copy that fails (the source cannot be read) leaves the old file as it was.
    { std::ofstream(target) << "old text"; }
    // The process's own memory file exists but gives a read error at its first byte.
    const std::string unreadable = "/proc/self/mem";
    EXPECT_EQ(convert(CONV_LIBRARY_TEXT, unreadable, CONV_LIBRARY_TEXT, target), CONV_NOT_CONVERTED);
    EXPECT_EQ(read_all(target), "old text");
    // The first ten characters are the message code with its colon; the rest of the text is not
    // compared here.
    EXPECT_EQ(run.last().substr(0, 10), "KVX-25206:");
    // The two entries are new.pld and old.pld, so the failed copy has left no temporary file in
    // the listing.
    EXPECT_EQ(run_command("ls '" + dir() + "' | wc -l"), "2\n");
}

// Calls the copy directly: null means success, and a failure gives back the error entry instead of
// a message. The test then clears the error stack itself, as the copy leaves that to its caller.
TEST_F(LibraryConversion, CopyReportsTheEntryThatStoppedIt)
{
    const std::string source = dir() + "/a.pld";
    { std::ofstream(source) << "abc"; }
    EXPECT_EQ(conv_copy_text_file(run.rc, source.c_str(), (dir() + "/b.pld").c_str()), nullptr);
    EXPECT_EQ(read_all(dir() + "/b.pld"), "abc");
    ca_error_entry *e = conv_copy_text_file(run.rc, (dir() + "/missing").c_str(), (dir() + "/c.pld").c_str());
    ASSERT_NE(e, nullptr);
    caxerclear(run.rc->ca);
}

}  // namespace
