// Lists of values in a running form: LIST_VALUES on an item shows its record group's rows (the
// group made from the list's query), the chosen row's columns go to the items the list maps,
// a cancelled list leaves them, and the choice is recorded as an LOV statement with the shown
// columns' texts that picks the same row again on replay. On an X display the list opens as
// the cursor enters its item and the operator picks a row with the keyboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "forms/module_writer.h"
#include "ict.h"
#include "forms/test_host.h"
#include "process_end.h"
#include "wait_until.h"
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
    std::string module, db, user, environment;
    void SetUp() override
    {
        if (user.empty()) {
            db = scratch.path("people.db");
            user = "scott/tiger@" + db;
            ASSERT_EQ(forms_shell("sqlite3 " + db +
                                  " \"create table people (id integer, name varchar(20));"
                                  " insert into people values (1, 'Smith'), (2, 'Jones'), (3, 'Smythe');\" && echo ok"),
                      "ok");
        }
        form_desc desc;
        desc.name = "PEOPLE";
        form_block_desc block;
        block.name = "CONTROL";
        form_item_desc code, name;
        code.name = "CODE";
        code.datatype = ICT_NUMBER;
        code.width = 6;
        code.flags = code_flags;
        name.name = "NAME";
        name.width = validated ? 20 : 4;  // shorter than the names: a chosen value is cut to it
        if (validated) name.type_flags = 0x1000;
        block.items = {code, name};
        desc.blocks = {block};
        form_lov_desc lov;
        lov.name = "PEOPLE_LOV";
        lov.title = "People";
        lov.flags = 0x40 | flags;
        lov.group = "PEOPLE_GROUP";
        lov.query = "select id, name from " + table + " order by name";
        lov.item = "CONTROL.CODE";
        lov.width = list_width;
        lov.mappings = {{"ID", 40, "Id", "CONTROL.CODE"}, {"NAME", name_width, "Name", "CONTROL.NAME"}};
        if (name_first) lov.mappings = {lov.mappings[1], lov.mappings[0]};
        if (validated) {
            lov.item = "CONTROL.NAME";
            lov.mappings = {{"NAME", 120, "Name", "CONTROL.NAME"}, {"ID", 40, "Id", "CONTROL.CODE"}};
        }
        desc.lovs = {lov};
        module = module_writer().form(desc).write(scratch.path("people.fmx"));
    }
    uint32_t flags = 0;
    uint32_t code_flags = form_item_desc().flags;
    bool validated = false;
    bool name_first = false;  // the list's Name column before its Id
    uint32_t name_width = 120;  // the Name column's width in the list
    uint32_t list_width = 0;    // the list's width; 0: as wide as its columns
    std::string table = "people";
    // Starts the program on the form, its choice recorded in `record`, and returns the list
    // window's id once it shows (empty if it never does).
    std::string open_list(const std::string &record, pid_t *pid)
    {
        std::string program = AMBERVIK_PATH;
        const std::string logon = "USERID=" + user, rec = "RECORD=" + record;
        char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(logon.c_str()),
                        const_cast<char *>(rec.c_str()), nullptr};
        if (posix_spawn(pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            return "";
        const std::string id = forms_shell("timeout 20 xdotool search --sync --onlyvisible --name '^People$' | head -1");
        if (!id.empty()) keyboard_on(id);
        return id;
    }
    // open_list, the list's window then made the active one once the program has dealt with
    // what came before.
    std::string open_active_list(const std::string &record, pid_t *pid)
    {
        const std::string id = open_list(record, pid);
        if (!id.empty()) {
            const std::string idle = idle_on(id);
            forms_shell(idle + "xdotool windowactivate --sync " + id + " 2>/dev/null; " + idle);
        }
        return id;
    }
    // The shell step that waits until the program has dealt with what the list's window took.
    static std::string idle_on(const std::string &id) { return std::string(QUENDAL_WAIT_IDLE) + " " + id + "; "; }
    // Waits until the list's window has the keyboard: what is typed before goes to the form's.
    static void keyboard_on(const std::string &id)
    {
        EXPECT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == id; }, 30, 50))
            << "the list's window did not take the keyboard";
    }
    // What the program recorded once it has recorded the list's choice (or after thirty seconds).
    static std::string recorded_choice(const std::string &record)
    {
        std::string recorded;
        wait_until([&] { return (recorded = contents(record)).find("LOV") != std::string::npos; }, 30, 100);
        return recorded;
    }
    // Ends the program started by open_list.
    static void end_program(pid_t pid) { EXPECT_TRUE(end_child(pid)) << "the runtime did not end on SIGTERM"; }
    int run(const std::string &script, const std::string &extra = "")
    {
        std::ofstream(scratch.path("in.play")) << script;
        const std::string command = environment + std::string(AMBERVIK_PATH) + " " + module + " 'USERID=" + user + "'" +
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

// A list that names an item the form does not have is a damaged module: the form is refused.
TEST_F(ListOfValues, AListOfAnUnknownItemRefusesTheModule)
{
    form_desc desc;
    form_block_desc block;
    block.name = "CONTROL";
    form_item_desc code;
    code.name = "CODE";
    block.items = {code};
    desc.blocks = {block};
    form_lov_desc lov;
    lov.name = "L";
    lov.query = "select id from people";
    lov.item = "CONTROL.NOPE";
    lov.mappings = {{"ID", 40, "", "CONTROL.CODE"}};
    desc.lovs = {lov};
    module = module_writer().form(desc).write(scratch.path("damaged.fmx"));
    EXPECT_NE(run("KEY Exit\n"), 0);
    EXPECT_NE(contents(scratch.path("out")).find("cannot be run"), std::string::npos) << contents(scratch.path("out"));
    lov.item = "CONTROL.CODE";
    desc.lovs = {lov};
    module = module_writer().form(desc).write(scratch.path("whole.fmx"));
    EXPECT_EQ(run("KEY Exit\n"), 0) << contents(scratch.path("out"));
}

// The list that opens by itself as the cursor enters its item stays shut on an item the record
// cannot take a value in (CODE with inserts not allowed): the form starts there, and the first
// Next_item leaves it for NAME with nothing chosen.
struct ListOfValuesOnFixedItem : ListOfValues {
    void SetUp() override
    {
        flags = 0x1;
        code_flags &= ~0x4000000u;
        ListOfValues::SetUp();
    }
};

TEST_F(ListOfValuesOnFixedItem, TheListDoesNotOpenOnEntry)
{
    const std::string record = scratch.path("typed.play");
    ASSERT_EQ(run("KEY Next_item\nKEY Exit\n", " RECORD=" + record), 0) << contents(scratch.path("out"));
    const std::string recorded = contents(record);
    EXPECT_EQ(recorded.find("LOV"), std::string::npos) << recorded;
    const std::string log = contents(scratch.path("state.log"));
    EXPECT_EQ(last_value(log, "CODE"), "") << log;
    EXPECT_NE(log.find("PEOPLE:CONTROL.NAME"), std::string::npos) << log;
}

// The list opens as the form starts in its item. Its key column is the first shown one: with
// Id first, typing "3" leaves Smythe, and "sm", which no Id begins with, leaves the rows and the
// current one (Jones, the first by name) as they were; with Name first, "sm" leaves Smith and
// Smythe and "smy" Smythe alone. Return takes the current row into the items, and the record
// file holds the choice.
struct typed_choice {
    bool name_first;
    const char *typed, *recorded;
};

struct ListOfValuesOnEntry : ListOfValues, ::testing::WithParamInterface<typed_choice> {
    void SetUp() override
    {
        flags = 0x1;
        name_first = GetParam().name_first;
        ListOfValues::SetUp();
    }
};

TEST_P(ListOfValuesOnEntry, TheOperatorPicksARowOnTheDisplay)
{
    ASSERT_EQ(test_display().error, "");
    const std::string record = scratch.path("typed.play");
    std::string program = AMBERVIK_PATH;
    const std::string logon = "USERID=" + user, rec = "RECORD=" + record;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(logon.c_str()),
                    const_cast<char *>(rec.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    std::string id;
    wait_until([&] {
        return !(id = forms_shell("xdotool search --onlyvisible --name '^People$' 2>/dev/null | head -1")).empty();
    }, 60, 100);
    ASSERT_FALSE(id.empty()) << "no list window";
    // The list's window is drawn once the runtime has dealt with what opened it.
    keyboard_on(id);
    forms_shell(std::string(QUENDAL_WAIT_IDLE) + " " + id);
    if (!GetParam().name_first) {
        const std::string shot = scratch.path("list.png");
        forms_shell("import -window " + id + " " + shot);
        // The search text, the column titles and the rows in the query's order, the first one
        // current, as the reviewed picture shows them.
        EXPECT_EQ(forms_shell("compare -metric AE " + shot + " " + std::string(QUENDAL_SOURCE_DIR) +
                              "/forms/tests/list_of_values.png null: 2>&1"),
                  "0")
            << shot;
    }
    forms_shell("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool type --delay 100 " +
                std::string(GetParam().typed) + "; " + std::string(QUENDAL_WAIT_IDLE) + " " + id + "; xdotool key Return");
    const std::string recorded = recorded_choice(record);
    EXPECT_NE(recorded.find(std::string("LOV ") + GetParam().recorded + "\n"), std::string::npos) << recorded;
    end_program(pid);
}

INSTANTIATE_TEST_SUITE_P(KeyColumn, ListOfValuesOnEntry,
                         ::testing::Values(typed_choice{false, "3", "3 Smythe"}, typed_choice{false, "sm", "2 Jones"},
                                           typed_choice{true, "sm", "Smith 1"}, typed_choice{true, "smy", "Smythe 3"}));

// The search field above the list: the operator moves to it with Tab, types a criteria with
// wildcards and finds it with Return or the Find button. The criteria is matched against each
// row's shown texts joined (Id then Name: "2Jones", "1Smith", "3Smythe"), so "%m%" leaves Smith
// and Smythe, and Return in the list then takes Smith, not Jones, the first row before; a
// criteria one row answers takes that row at once (the list's auto-select), as does one that
// only the key column answers. The record file holds the choice.
struct found_choice {
    const char *criteria;
    bool by_button;
    const char *recorded;
};

struct ListOfValuesFind : ListOfValues, ::testing::WithParamInterface<found_choice> {
    void SetUp() override
    {
        flags = 0x1;
        ListOfValues::SetUp();
    }
};

// Where a word the window shows stands on the screen, read by tesseract from a screenshot:
// "X Y" of the middle of its lowest showing (the search field's label also reads Find: the
// button is under the list), "" when it is not there. The list's small text is read from the
// shot enlarged `scale` times. The window's words are read as scattered text: the scroll bars'
// boxes beside the rows would otherwise be taken for the page's layout.
std::string word_on_screen(const std::string &id, const std::string &word, const std::string &shot, int scale = 1)
{
    forms_shell("import -window " + id + " " + shot);
    const std::string read = scale > 1 ? shot + ".large.png" : shot;
    if (scale > 1) forms_shell("convert " + shot + " -resize " + std::to_string(100 * scale) + "% " + read);
    const std::string box = forms_shell("tesseract " + read + " - --psm 11 tsv 2>/dev/null | awk -F'\t' '$12 == \"" + word +
                                        "\" && $8 >= y {y = $8; at = ($7 + int($9 / 2)) \" \" ($8 + int($10 / 2))}"
                                        " END {print at}'");
    if (box.empty()) return "";
    const std::string origin = forms_shell("xdotool getwindowgeometry --shell " + id +
                                           " | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}'");
    int ox = 0, oy = 0, bx = 0, by = 0;
    if (std::sscanf(origin.c_str(), "%d %d", &ox, &oy) != 2 || std::sscanf(box.c_str(), "%d %d", &bx, &by) != 2) return "";
    return std::to_string(ox + bx / scale) + " " + std::to_string(oy + by / scale);
}

TEST_P(ListOfValuesFind, TheOperatorFindsACriteriaTypedInTheSearchField)
{
    ASSERT_EQ(test_display().error, "");
    const std::string record = scratch.path("found.play");
    pid_t pid = -1;
    const std::string id = open_list(record, &pid);
    ASSERT_FALSE(id.empty()) << "no list window";
    const std::string idle = std::string(QUENDAL_WAIT_IDLE) + " " + id + "; ";
    forms_shell(idle + "xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool key Tab; " + idle +
                "xdotool key End BackSpace; " + idle + "xdotool type --delay 50 '" + GetParam().criteria + "'; " + idle);
    if (GetParam().by_button) {
        const std::string find = word_on_screen(id, "Find", scratch.path("find.png"));
        ASSERT_FALSE(find.empty()) << "no Find button on the screen";
        forms_shell("xdotool mousemove " + find + " click 1; " + idle);
        const std::string ok = word_on_screen(id, "OK", scratch.path("ok.png"));
        ASSERT_FALSE(ok.empty()) << "no OK button on the screen";
        forms_shell("xdotool mousemove " + ok + " click 1");
    } else {
        forms_shell("xdotool key Return; " + idle);
        // A criteria that leaves one row has taken it; otherwise the list takes its first row.
        if (!forms_shell("xdotool search --onlyvisible --name '^People$' 2>/dev/null | head -1").empty())
            forms_shell("xdotool key Tab; " + idle + "xdotool key Return");
    }
    const std::string recorded = recorded_choice(record);
    EXPECT_NE(recorded.find(std::string("LOV ") + GetParam().recorded + "\n"), std::string::npos) << recorded;
    end_program(pid);
}

INSTANTIATE_TEST_SUITE_P(Criteria, ListOfValuesFind,
                         ::testing::Values(found_choice{"%m%", false, "1 Smith"}, found_choice{"%yt%", false, "3 Smythe"},
                                           found_choice{"1%", false, "1 Smith"}, found_choice{"_j%", false, "2 Jones"},
                                           found_choice{"%m%", true, "1 Smith"}));

// The operator makes the list's window larger: the list fills it, and the buttons stand under
// it along the new bottom edge, where a click on OK takes the current row (Jones, the first by
// name). Read from the screenshot by tesseract and ImageMagick, and from the record file.
struct ListOfValuesResized : ListOfValues {
    void SetUp() override
    {
        flags = 0x1;
        ListOfValues::SetUp();
    }
};

TEST_F(ListOfValuesResized, TheListAndItsButtonsFollowTheWindowsSize)
{
    ASSERT_EQ(test_display().error, "");
    const std::string record = scratch.path("resized.play");
    pid_t pid = -1;
    const std::string id = open_list(record, &pid);
    ASSERT_FALSE(id.empty()) << "no list window";
    const std::string idle = std::string(QUENDAL_WAIT_IDLE) + " " + id + "; ";
    forms_shell(idle);
    const auto size = [&] {
        return forms_shell("xdotool getwindowgeometry --shell " + id + " | awk -F= '/^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print w, h}'");
    };
    int before_w = 0, before_h = 0;
    ASSERT_EQ(std::sscanf(size().c_str(), "%d %d", &before_w, &before_h), 2);
    const int wide = before_w + 240, high = before_h + 200;
    forms_shell("xdotool windowsize --sync " + id + " " + std::to_string(wide) + " " + std::to_string(high) + "; " + idle);
    ASSERT_EQ(size(), std::to_string(wide) + " " + std::to_string(high));
    const std::string shot = scratch.path("resized.png");
    const std::string origin = forms_shell("xdotool getwindowgeometry --shell " + id +
                                           " | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}'");
    int ox = 0, oy = 0;
    ASSERT_EQ(std::sscanf(origin.c_str(), "%d %d", &ox, &oy), 2);
    // Each button's middle, in the window: all three below where the old window ended, Cancel
    // near the new right edge.
    int at[3][2] = {};
    const char *words[3] = {"Find", "OK", "Cancel"};
    for (int k = 0; k < 3; ++k) {
        const std::string where = word_on_screen(id, words[k], shot);
        ASSERT_EQ(std::sscanf(where.c_str(), "%d %d", &at[k][0], &at[k][1]), 2) << words[k] << " not on the screen: " << shot;
        at[k][0] -= ox, at[k][1] -= oy;
        EXPECT_GT(at[k][1], before_h) << words[k] << " " << shot;
        EXPECT_LT(at[k][1], high) << words[k] << " " << shot;
    }
    EXPECT_LT(at[0][0], at[1][0]);
    EXPECT_LT(at[1][0], at[2][0]);
    EXPECT_GT(at[2][0], before_w) << shot;
    // The list's white reaches down to its horizontal bar just above the buttons and across to
    // its vertical bar, which stands at the new width's edge.
    const auto pixel = [&](int x, int y) {
        return forms_shell("convert " + shot + " -format '%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                           "}.intensity)]' info:");
    };
    EXPECT_EQ(pixel(wide - 40, at[1][1] - 60), "255") << shot;
    EXPECT_NE(pixel(wide - 17, at[1][1] - 60), "255") << shot;
    forms_shell("xdotool mousemove " + std::to_string(ox + at[1][0]) + " " + std::to_string(oy + at[1][1]) + " click 1");
    const std::string recorded = recorded_choice(record);
    EXPECT_NE(recorded.find("LOV 2 Jones\n"), std::string::npos) << recorded;
    end_program(pid);
}

// A list longer than its window: the arrows move the current row a row at a time and the page
// keys a page (held to the first and last rows), the list scrolling to keep it in view; a
// double click takes the row clicked. The rows by name: Jones, seventeen names from Nancy to
// Norton (ids 10 to 26), Smith, Smythe. Return takes the current row; the record file holds the choice.
struct moved_choice {
    const char *keys;  // pressed in the list, then Return; none: a double click on Nash
    const char *recorded;
};

struct ListOfValuesLong : ListOfValues {
    void SetUp() override
    {
        flags = 0x1;
        ListOfValues::SetUp();
        static const char *const names[17] = {"Nancy", "Nash",   "Neal",  "Ned",  "Nell", "Nelson", "Nero",  "Ness",  "Newton",
                                              "Nico",  "Niles", "Nina",  "Noah", "Noel", "Nolan",  "Nora", "Norton"};
        std::string rows;
        for (int k = 1; k <= 17; ++k)
            rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(9 + k) + ", '" + names[k - 1] + "')";
        ASSERT_EQ(forms_shell("sqlite3 " + db + " \"insert into people values " + rows + "\" && echo ok"), "ok");
    }
};

struct ListOfValuesMoves : ListOfValuesLong, ::testing::WithParamInterface<moved_choice> {};

TEST_P(ListOfValuesMoves, TheKeysAndTheMouseMoveThroughALongList)
{
    ASSERT_EQ(test_display().error, "");
    const std::string record = scratch.path("moved.play");
    pid_t pid = -1;
    const std::string id = open_active_list(record, &pid);
    ASSERT_FALSE(id.empty()) << "no list window";
    const std::string idle = idle_on(id);
    if (*GetParam().keys) {
        forms_shell("xdotool key --delay 50 " + std::string(GetParam().keys) + "; " + idle + "xdotool key Return");
    } else {
        const std::string at = word_on_screen(id, "Nash", scratch.path("rows.png"), 3);
        ASSERT_FALSE(at.empty()) << "Nash not on the screen: "
                                 << forms_shell("tesseract " + scratch.path("rows.png.large.png") + " - --psm 11 2>/dev/null");
        forms_shell("xdotool mousemove " + at + " click --repeat 2 --delay 80 1");
    }
    const std::string recorded = recorded_choice(record);
    EXPECT_NE(recorded.find(std::string("LOV ") + GetParam().recorded + "\n"), std::string::npos) << recorded;
    end_program(pid);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ListOfValuesMoves,
    ::testing::Values(moved_choice{"Down Down Down", "12 Neal"},
                      moved_choice{"Down Down Down Down Down Down Down Down Down Down Down Down", "21 Nina"},
                      moved_choice{"Down Up Up", "2 Jones"}, moved_choice{"Next Prior Down", "10 Nancy"},
                      moved_choice{"Next Next Next Next Next Next Next Up", "1 Smith"}, moved_choice{"", "11 Nash"}));

// The long list's vertical scroll bar, found on the screenshot as the run of its track's
// light grey across the row where Nelson stands. A click on the track under the thumb shows the
// next page (Nico comes into view), a drag of the thumb to the bar's end the last page (Norton);
// the bar leaves the current row as it was, so OK takes Jones unless the operator clicked a
// row brought into view first. The record file holds the choice.
struct scrolled_choice {
    bool drag;          // else a click under the thumb
    const char *shown;  // the row brought into view, clicked before OK; "" none
    const char *recorded;
};

struct ListOfValuesScrolled : ListOfValuesLong, ::testing::WithParamInterface<scrolled_choice> {};

// Runs of a colour along one line of a picture: (start, length) of each, x along a row or y
// down a column.
std::vector<std::pair<int, int>> runs_of(const std::string &shot, bool row, int at, int intensity)
{
    const std::string line = forms_shell("convert " + shot + " -crop " + (row ? "x1+0+" : "1x+") + std::to_string(at) +
                                         (row ? "" : "+0") + " +repage -colorspace gray -depth 8 txt:- | awk -F'[ ,:()]+' "
                                         "'NR > 1 {print (" + (row ? "$1" : "$2") + "), $4}'");
    std::vector<std::pair<int, int>> runs;
    std::istringstream in(line);
    int where = 0, value = 0;
    while (in >> where >> value) {
        if (value != intensity) continue;
        if (!runs.empty() && runs.back().first + runs.back().second == where) ++runs.back().second;
        else runs.push_back({where, 1});
    }
    return runs;
}

TEST_P(ListOfValuesScrolled, TheBarScrollsTheRowsAndLeavesTheCurrentRow)
{
    ASSERT_EQ(test_display().error, "");
    const std::string record = scratch.path("scrolled.play");
    pid_t pid = -1;
    const std::string id = open_active_list(record, &pid);
    ASSERT_FALSE(id.empty()) << "no list window";
    const std::string idle = idle_on(id);
    const std::string shot = scratch.path("before.png"), after = scratch.path("after.png");
    int ox = 0, oy = 0, nx = 0, ny = 0;
    ASSERT_EQ(std::sscanf(forms_shell("xdotool getwindowgeometry --shell " + id +
                                      " | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}'").c_str(), "%d %d", &ox, &oy), 2);
    ASSERT_EQ(std::sscanf(word_on_screen(id, "Nelson", shot, 3).c_str(), "%d %d", &nx, &ny), 2) << shot;
    if (*GetParam().shown) {
        ASSERT_EQ(word_on_screen(id, GetParam().shown, shot, 3), "") << shot;
    }
    // The track crosses Nelson's row at the list's right; along the middle of the bar, the
    // track lies under the thumb, which stands at the top.
    const auto across = runs_of(shot, true, ny - oy, 224);
    ASSERT_FALSE(across.empty()) << shot;
    ASSERT_GE(across.back().second, 10) << shot;
    const int bar_x = across.back().first + across.back().second / 2;
    const auto down = runs_of(shot, false, bar_x, 224);
    ASSERT_EQ(down.size(), 1u) << shot;
    const int track_top = down[0].first, track_bottom = down[0].first + down[0].second;
    const std::string x = std::to_string(ox + bar_x);
    if (GetParam().drag)
        forms_shell("xdotool mousemove " + x + " " + std::to_string(oy + track_top - 4) + " mousedown 1; " + idle +
                    "xdotool mousemove " + x + " " + std::to_string(oy + track_bottom + 40) + "; " + idle + "xdotool mouseup 1; " + idle);
    else
        forms_shell("xdotool mousemove " + x + " " + std::to_string(oy + (track_top + track_bottom) / 2) + " click 1; " + idle);
    if (*GetParam().shown) {
        const std::string at = word_on_screen(id, GetParam().shown, after, 3);
        ASSERT_FALSE(at.empty()) << GetParam().shown << " not brought into view: " << after;
        EXPECT_EQ(word_on_screen(id, "Jones", after, 3), "") << after;
        forms_shell("xdotool mousemove " + at + " click 1; " + idle);
    }
    const std::string ok = word_on_screen(id, "OK", after);
    ASSERT_FALSE(ok.empty()) << after;
    forms_shell("xdotool mousemove " + ok + " click 1");
    const std::string recorded = recorded_choice(record);
    EXPECT_NE(recorded.find(std::string("LOV ") + GetParam().recorded + "\n"), std::string::npos) << recorded;
    end_program(pid);
}

INSTANTIATE_TEST_SUITE_P(Bar, ListOfValuesScrolled,
                         ::testing::Values(scrolled_choice{false, "Nico", "19 Nico"}, scrolled_choice{true, "Norton", "26 Norton"},
                                           scrolled_choice{false, "", "2 Jones"}));

// A list of 40,000 rows, more than the toolkit's bars count: the vertical bar counts them in
// blocks, so that a drag of its thumb to the bar's end shows the last row (Zoe, after Row00001
// to Row39999 by name; its Id 40000 read from the screen) and leaves the current row, the
// first, for OK; End makes the last row
// current, and Page Down from a few rows above it stops there. The record file holds the choice.
struct crowd_choice {
    const char *keys;  // pressed in the list, then Return; none: the thumb dragged to the end, then OK
    const char *recorded;
};

struct ListOfValuesCrowd : ListOfValues, ::testing::WithParamInterface<crowd_choice> {
    void SetUp() override
    {
        flags = 0x1;
        table = "crowd";
        ListOfValues::SetUp();
        ASSERT_EQ(forms_shell("sqlite3 " + db + " \"create table crowd (id integer, name varchar(20));"
                              " with recursive n(x) as (select 1 union all select x + 1 from n where x < 39999)"
                              " insert into crowd select x, printf('Row%05d', x) from n;"
                              " insert into crowd values (40000, 'Zoe');\" && echo ok"),
                  "ok");
    }
};

TEST_P(ListOfValuesCrowd, TheBarAndTheKeysReachTheLastOfFortyThousandRows)
{
    ASSERT_EQ(test_display().error, "");
    const std::string record = scratch.path("crowd.play");
    pid_t pid = -1;
    const std::string id = open_active_list(record, &pid);
    ASSERT_FALSE(id.empty()) << "no list window";
    const std::string idle = idle_on(id);
    if (*GetParam().keys) {
        forms_shell("xdotool key --delay 50 " + std::string(GetParam().keys) + "; " + idle + "xdotool key Return");
    } else {
        const std::string shot = scratch.path("before.png"), after = scratch.path("after.png");
        int ox = 0, oy = 0, height = 0;
        ASSERT_EQ(std::sscanf(forms_shell("xdotool getwindowgeometry --shell " + id +
                                          " | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^HEIGHT=/{h=$2} END{print x, y, h}'").c_str(),
                              "%d %d %d", &ox, &oy, &height),
                  3);
        forms_shell("import -window " + id + " " + shot);
        // Across the middle of the rows the vertical bar's track is the one run of its light
        // grey; along the bar, the track lies under the thumb, which stands at the top.
        const auto across = runs_of(shot, true, height / 2, 224);
        ASSERT_EQ(across.size(), 1u) << shot;
        const int bar_x = across[0].first + across[0].second / 2;
        const auto down = runs_of(shot, false, bar_x, 224);
        ASSERT_EQ(down.size(), 1u) << shot;
        const std::string x = std::to_string(ox + bar_x);
        forms_shell("xdotool mousemove " + x + " " + std::to_string(oy + down[0].first - 4) + " mousedown 1; " + idle +
                    "xdotool mousemove " + x + " " + std::to_string(oy + down[0].first + down[0].second + 40) + "; " + idle +
                    "xdotool mouseup 1; " + idle);
        ASSERT_FALSE(word_on_screen(id, "40000", after, 3).empty()) << "the last row not brought into view: " << after;
        const std::string ok = word_on_screen(id, "OK", after);
        ASSERT_FALSE(ok.empty()) << after;
        forms_shell("xdotool mousemove " + ok + " click 1");
    }
    const std::string recorded = recorded_choice(record);
    EXPECT_NE(recorded.find(std::string("LOV ") + GetParam().recorded + "\n"), std::string::npos) << recorded;
    end_program(pid);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ListOfValuesCrowd,
                         ::testing::Values(crowd_choice{"", "1 Row00001"}, crowd_choice{"End", "40000 Zoe"},
                                           crowd_choice{"End Up Up Up Next", "40000 Zoe"}));

// A Name column wider than the list: the horizontal bar under the rows, found on the screenshot
// as the long run of its track's light grey right of its thumb, shows the next part of the
// columns when that run is clicked: the Ids and the Name title go out at the left. The current
// row stays Jones, which Return takes.
struct ListOfValuesWide : ListOfValues {
    void SetUp() override
    {
        flags = 0x1;
        name_width = 600;
        list_width = 240;
        ListOfValues::SetUp();
    }
};

TEST_F(ListOfValuesWide, TheHorizontalBarScrollsTheColumns)
{
    ASSERT_EQ(test_display().error, "");
    const std::string record = scratch.path("wide.play");
    pid_t pid = -1;
    const std::string id = open_active_list(record, &pid);
    ASSERT_FALSE(id.empty()) << "no list window";
    const std::string idle = idle_on(id);
    const std::string shot = scratch.path("before.png"), after = scratch.path("after.png");
    ASSERT_FALSE(word_on_screen(id, "Name", shot, 3).empty()) << shot;
    int ox = 0, oy = 0, height = 0;
    ASSERT_EQ(std::sscanf(forms_shell("xdotool getwindowgeometry --shell " + id +
                                      " | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^HEIGHT=/{h=$2} END{print x, y, h}'").c_str(),
                          "%d %d %d", &ox, &oy, &height),
              3);
    int bar_y = -1, bar_x = -1, longest = 30;
    for (int y = 0; y < height; ++y)
        for (const auto &run : runs_of(shot, true, y, 224))
            if (run.second > longest) longest = run.second, bar_y = y, bar_x = run.first + run.second / 2;
    ASSERT_GE(bar_y, 0) << "no horizontal bar: " << shot;
    forms_shell("xdotool mousemove " + std::to_string(ox + bar_x) + " " + std::to_string(oy + bar_y) + " click 1; " + idle);
    EXPECT_EQ(word_on_screen(id, "Name", after, 3), "") << after;
    forms_shell("xdotool key Return");
    const std::string recorded = recorded_choice(record);
    EXPECT_NE(recorded.find("LOV 2 Jones\n"), std::string::npos) << recorded;
    end_program(pid);
}

// An item validated from its list: the typed text reduces the list's query (any letter case);
// a single row is taken without a window, several are shown, none refuses the value.
struct ListOfValuesValidation : ListOfValues {
    void SetUp() override
    {
        validated = true;
        flags = 0x10;
        ListOfValues::SetUp();
    }
    std::string play_name(const std::string &typed, const std::string &then)
    {
        EXPECT_EQ(run("KEY Next_item\nVALUE PEOPLE CONTROL NAME 1 " + typed + "\nKEY Next_item\n" + then +
                      "KEY Exit\nALERT No\n"),
                  0)
            << contents(scratch.path("out"));
        const std::string log = contents(scratch.path("state.log"));
        return last_value(log, "NAME") + "/" + last_value(log, "CODE");
    }
};

// A value taken from the list during validation lets the cursor go on: the item the list
// filled (a number) is left again by the next Next_item, round the record to NAME.
TEST_F(ListOfValuesValidation, TheCursorMovesOnAfterTheListFilledTheRecord)
{
    ASSERT_EQ(run("KEY Next_item\nVALUE PEOPLE CONTROL NAME 1 jO\nKEY Next_item\nKEY Next_item\nKEY Exit\nALERT No\n"), 0)
        << contents(scratch.path("out"));
    const std::string log = contents(scratch.path("state.log"));
    EXPECT_EQ(last_value(log, "CODE"), "2") << log;
    EXPECT_NE(log.find("# 4 - PEOPLE:CONTROL.NAME - KEY"), std::string::npos) << log;
}

TEST_F(ListOfValuesValidation, TheTypedTextReducesTheList)
{
    EXPECT_EQ(play_name("jO", ""), "Jones/2");
    EXPECT_EQ(play_name("SM", "LOV Smythe 3\n"), "Smythe/3");
    // No row starts with "zz": the cursor stays in the item with the value refused.
    run("KEY Next_item\nVALUE PEOPLE CONTROL NAME 1 zz\nKEY Next_item\nKEY Exit\nALERT No\n");
    const std::string log = contents(scratch.path("state.log"));
    EXPECT_EQ(last_value(log, "NAME") + "/" + last_value(log, "CODE"), "zz/");
    EXPECT_NE(log.rfind("PEOPLE:CONTROL.NAME - KEY"), std::string::npos) << log;
    EXPECT_NE(contents(scratch.path("out")).find("Invalid value for field NAME."), std::string::npos)
        << contents(scratch.path("out"));
}

// On PostgreSQL with every statement logged: the list's group is queried once while the list
// does not refresh, and at each display when it does.
struct ListOfValuesOnPostgreSQL : ListOfValues, ::testing::WithParamInterface<uint32_t> {
    std::string psql, server_log;
    void SetUp() override
    {
        const char *pg = std::getenv("QUENDAL_PG");
        if (!pg) GTEST_SKIP() << "QUENDAL_PG is not set";
        table = "lov_people_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam());
        psql = "psql '" + std::string(pg) + "' -q -v ON_ERROR_STOP=1 -c ";
        ASSERT_EQ(forms_shell(psql + "'create table " + table + " (id integer, name varchar(20))' " + "-c \"insert into " +
                              table + " values (1, 'Smith'), (2, 'Jones'), (3, 'Smythe')\" && echo ok"),
                  "ok");
        user = "quendal/unused@pg:" + std::string(pg);
        environment = "PGOPTIONS='-c log_statement=all' ";
        const std::string p(pg);
        const size_t at = p.find("host=");
        server_log = p.substr(at + 5, p.find(' ', at) - at - 5) + "/server.log";
        flags = GetParam();
        ListOfValues::SetUp();
    }
    void TearDown() override
    {
        if (!psql.empty()) forms_shell(psql + "'drop table if exists " + table + "'");
    }
    size_t queries()
    {
        const std::string log = contents(server_log), wanted = "from " + table + " order by name";
        size_t n = 0;
        for (size_t at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1)) ++n;
        return n;
    }
};

TEST_P(ListOfValuesOnPostgreSQL, TheGroupIsQueriedAgainOnlyWhenTheListRefreshes)
{
    const size_t before = queries();
    EXPECT_EQ(run("KEY List_values\nLOV 3 Smythe\nKEY List_values\nLOV 2 Jones\nKEY Exit\nALERT No\n"), 0)
        << contents(scratch.path("out"));
    EXPECT_EQ(last_value(contents(scratch.path("state.log")), "CODE"), "2");
    EXPECT_EQ(queries() - before, GetParam() & 0x80 ? 2u : 1u) << contents(server_log);
}

INSTANTIATE_TEST_SUITE_P(Refresh, ListOfValuesOnPostgreSQL, ::testing::Values(0u, 0x80u));

}  // namespace
