// Each program that takes a password on its command line, run as its user runs it on a SQLite
// database of the test's own: the password is blanked before any library's initialiser (the
// program's pre-initialisation array calls the blanking, read with readelf and nm), so no sample
// of /proc/PID/cmdline shows it once one has not, and no file the run leaves holds it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmdline_watch.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

struct ProgramCase {
    const char *program;
    std::vector<std::string> arguments;   // "PW" stands for the password, "DIR" for the folder
    int status;
    std::vector<std::string> environment;  // added to the test's own
};

// In order: the definition tables are made in d.db before the converter stores a report there.
const ProgramCase kCases[] = {
    {DEFINITION_TABLES, {"userid=scott/PW@DIR/d.db"}, 0, {}},
    {DUNMARR, {"userid=scott/PW@DIR/d.db", "stype=reportfile", "source=DIR/demo.rex", "dtype=database",
               "dest=demo", "batch=yes"}, 0, {}},
    {DUNMARR, {"scott/PW@DIR/d.db", "stype=reportfile", "source=DIR/demo.rex", "dtype=reportbinary",
               "dest=DIR/demo.rdf", "batch=yes"}, 0, {}},
    {DWYRFMT, {"-tables", "DIR/trace_tables.sql", "scott/PW@DIR/t.db"}, 0, {}},
    {ORVESK, {"iname=p", "userid=scott/PW@DIR/d.db"}, 0, {}},
    {ORVESK, {"iname=p", "u=scott/PW@DIR/d.db"}, 0, {}},
    // The form is not there: the runtime logs on and says so (status 2).
    {AMBERVIK, {"MODULE=none", "USERID=scott/PW@DIR/d.db"}, 2, {}},
    {AMBERVIK, {"none", "scott/PW@DIR/d.db"}, 2, {}},
    {AMBERVIK, {"-u", "scott/PW@DIR/d.db", "none"}, 2, {}},
    // The gateway's command-line run, on a server that no name reaches: it says so (status 3).
    {SARKWELL, {"report=DIR/demo.rex", "userid=scott/PW@DIR/d.db", "server=nowhere", "errfile=DIR/sarkwell.err"}, 3, {}},
    // Without a display (neither the X server nor the test build's headless one) the designer
    // says it cannot show its windows and ends (status 1).
    {DESIGNER, {"userid=scott/PW@DIR/d.db"}, 1, {"DISPLAY=", "WIN_DISPLAY="}},
};

std::string filled(std::string text, const std::string &password, const std::string &folder)
{
    for (const auto &[mark, value] : {std::pair<std::string, std::string>{"PW", password}, {"DIR", folder}})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    return text;
}

TEST(ProgramPasswords, EachProgramBlanksItsPasswordBeforeAnyLibraryStarts)
{
    TemporaryFolder folder("program-passwords");
    const std::string dir = folder.str();
    std::filesystem::copy_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex", dir + "/demo.rex");
    std::filesystem::copy_file(std::string(QUENDAL_SOURCE_DIR) + "/tracing/format/trace_tables.sql",
                               dir + "/trace_tables.sql");
    std::ofstream(dir + "/p.sql") << "exit\n";
    int round = 0;
    for (const ProgramCase &c : kCases) {
        // A password of this run alone: nothing else on the machine shows it.
        const std::string secret = "Pw" + std::to_string(++round) + "sEcReT" + std::to_string(getpid());
        std::vector<std::string> arguments;
        for (const std::string &a : c.arguments)
            arguments.push_back(filled(a, secret, dir));
        SCOPED_TRACE(std::string(c.program) + " " + filled(c.arguments.front(), "PW", dir));
        EXPECT_TRUE(preinit_calls(c.program, "upi_blank_at_start_entry"));
        const CmdlineWatch w = watch_cmdline(c.program, arguments, dir, c.environment, secret);
        EXPECT_EQ(w.status, c.status);
        EXPECT_GT(w.samples, 0);
        EXPECT_EQ(w.again, 0);
        EXPECT_LT(w.showing, w.samples);
        std::printf("%s: password visible for the first %.2f ms of %.2f (%d of %d samples)\n",
                    std::filesystem::path(c.program).filename().c_str(), w.window_ms, w.run_ms, w.showing,
                    w.samples);
        EXPECT_EQ(run_command("grep -rl -- '" + secret + "' '" + dir + "'"), "");
    }
    // The work was done: the report is stored in the database the converter was given.
    EXPECT_EQ(run_command("sqlite3 '" + dir + "/d.db' \"select count(*) from TOOL_MODULE\""), "1\n");
    EXPECT_TRUE(std::filesystem::exists(dir + "/demo.rdf"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/p.plb"));
}

}  // namespace
