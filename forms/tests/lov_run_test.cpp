// Lists of values in a running form: LIST_VALUES on an item shows its record group's rows (the
// group made from the list's query), the chosen row's columns go to the items the list maps,
// a cancelled list leaves them, and the choice is recorded as an LOV statement with the shown
// columns' texts that picks the same row again on replay. On an X display the list opens as
// the cursor enters its item and the operator picks a row with the keyboard.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "xvfb_server.h"

extern char **environ;

namespace {

std::string contents(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value a field shows in the last state-log entry that names it ("" when it has none).
std::string last_value(const std::string &log, const std::string &field)
{
    const size_t at = log.rfind("    FIELD " + field + "\n");
    if (at == std::string::npos) return "<no field>";
    const size_t end = log.find("\n    FIELD ", at + 1);
    const std::string part = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t v = part.find("VALUE      ");
    if (v == std::string::npos) return "";
    return part.substr(v + 11, part.find('\n', v) - v - 11);
}

struct ListOfValues : ::testing::Test {
    forms_scratch scratch;
    std::string module, db;
    void SetUp() override
    {
        db = scratch.path("people.db");
        ASSERT_EQ(forms_shell("sqlite3 " + db +
                              " \"create table people (id integer, name varchar(20));"
                              " insert into people values (1, 'Smith'), (2, 'Jones'), (3, 'Smythe');\" && echo ok"),
                  "ok");
        form_spec spec;
        spec.name = "PEOPLE";
        form_block_spec block;
        block.name = "CONTROL";
        form_item_spec code, name;
        code.name = "CODE";
        code.datatype = 3;
        code.width = 6;
        name.name = "NAME";
        name.width = 4;  // shorter than the names: a chosen value is cut to it
        block.items = {code, name};
        spec.blocks = {block};
        form_lov_spec lov;
        lov.name = "PEOPLE_LOV";
        lov.title = "People";
        lov.flags = 0x40 | flags;
        lov.group = "PEOPLE_GROUP";
        lov.query = "select id, name from people order by name";
        lov.item = "CONTROL.CODE";
        lov.mappings = {{"ID", 5, "Id", "CONTROL.CODE"}, {"NAME", 20, "Name", "CONTROL.NAME"}};
        spec.lovs = {lov};
        module = module_writer().form(spec).write(scratch.path("people.fmx"));
    }
    uint32_t flags = 0;
    int run(const std::string &script, const std::string &extra = "")
    {
        std::ofstream(scratch.path("in.play")) << script;
        const std::string command = std::string(AMBERVIK_PATH) + " " + module + " USERID=scott/tiger@" + db +
                                    " PLAY=" + scratch.path("in.play") + " LOG=" + scratch.path("state.log") + extra +
                                    " >" + scratch.path("out") + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(ListOfValues, TheChosenRowFillsTheMappedItemsAndIsRecorded)
{
    const std::string record = scratch.path("again.play");
    EXPECT_EQ(run("KEY List_values\nLOV 3 Smythe\nKEY Exit\nALERT No\n", " RECORD=" + record), 0) << contents(scratch.path("out"));
    const std::string log = contents(scratch.path("state.log"));
    EXPECT_EQ(last_value(log, "CODE"), "3") << log;
    EXPECT_EQ(last_value(log, "NAME"), "Smyt") << log;
    EXPECT_NE(contents(scratch.path("out")).find("The value of item NAME was truncated."), std::string::npos);
    // Recorded as the shown columns' texts, which choose the same row when played.
    const std::string recorded = contents(record);
    EXPECT_NE(recorded.find("LOV"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("3 Smythe"), std::string::npos) << recorded;
    EXPECT_EQ(run(recorded), 0) << contents(scratch.path("out"));
    EXPECT_EQ(last_value(contents(scratch.path("state.log")), "CODE"), "3");
}

TEST_F(ListOfValues, ACancelledListStoresNothing)
{
    EXPECT_EQ(run("VALUE PEOPLE CONTROL CODE 1 7\nKEY List_values\nLOV\nKEY Exit\nALERT No\n"), 0) << contents(scratch.path("out"));
    const std::string log = contents(scratch.path("state.log"));
    EXPECT_EQ(last_value(log, "CODE"), "7") << log;
    EXPECT_EQ(last_value(log, "NAME"), "") << log;
}

TEST_F(ListOfValues, AnItemWithoutAListSaysSo)
{
    EXPECT_EQ(run("KEY Next_item\nKEY List_values\nKEY Exit\n"), 0) << contents(scratch.path("out"));
    // Engine message 10 names the missing list.
    const std::string out = contents(scratch.path("out"));
    EXPECT_NE(out.find("List of values not available for this field."), std::string::npos) << out;
}

struct ListOfValuesOnEntry : ListOfValues {
    void SetUp() override
    {
        flags = 0x1;
        ListOfValues::SetUp();
    }
};

// On the display: the list opens as the form starts in its item; typing "jo" leaves Jones, and
// Return takes it into the items (the record file holds the choice).
TEST_F(ListOfValuesOnEntry, TheOperatorPicksARowOnTheDisplay)
{
    ASSERT_EQ(test_display().error, "");
    const std::string record = scratch.path("typed.play");
    std::string program = AMBERVIK_PATH;
    const std::string user = "USERID=scott/tiger@" + db, rec = "RECORD=" + record;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(user.c_str()),
                    const_cast<char *>(rec.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    std::string id;
    for (int tries = 0; tries < 200 && id.empty(); ++tries) {
        id = forms_shell("xdotool search --onlyvisible --name '^People$' 2>/dev/null | head -1");
        if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(id.empty()) << "no list window";
    forms_shell("sleep 0.5");
    const std::string shot = scratch.path("list.png");
    forms_shell("import -window " + id + " " + shot);
    forms_shell("cp " + shot + " /tmp/fscreen/list.png 2>/dev/null");
    EXPECT_GT(std::atoi(forms_shell("convert " + shot + " -format %k info:").c_str()), 1);
    forms_shell("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool type --delay 100 jo; sleep 0.3; "
                "xdotool key Return");
    std::string recorded;
    for (int tries = 0; tries < 100; ++tries) {
        recorded = contents(record);
        if (recorded.find("LOV") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(recorded.find("2 Jones"), std::string::npos) << recorded;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace
