// A form that names a menu module in pull-down style, run by the forms runtime on a private X
// server with a logon on SQLite and on PostgreSQL, used as a person uses it: Alt and the Query
// entry's access key open its pull-down on the form's own window, Down and Return choose the
// entry that runs the query, and the block then holds the rows the database's own client
// returns, the bar being the reviewed picture; the operator's choices are recorded as menu
// statements.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "forms/menu_module_writer.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "iffix.h"
#include "process_end.h"
#include "sif.h"
#include "wait_until.h"
#include "xvfb_server.h"

extern char **environ;

namespace {

// The customer ids and names the state log shows, in the order it shows them.
std::string logged_customers(const std::string &log)
{
    std::string out, field, id;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        if (line.rfind("    FIELD ", 0) == 0) field = line.substr(10);
        if (line.rfind("      VALUE ", 0) != 0) continue;
        std::string value = line.substr(12);
        value.erase(0, value.find_first_not_of(' '));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (field == "CUSTOMER_ID") id = value;
        if (field == "NAME" && !id.empty()) out += id + "," + value + "\n";
    }
    return out;
}

struct MenuFormOnADisplay : ::testing::TestWithParam<std::string> {
    forms_scratch scratch;
    std::string user, shell, query, schema, psql, search_path;
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        const std::string samples = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms/orders.sql";
        std::string environment;
        if (GetParam() == "sqlite") {
            const std::string db = scratch.path("objects.db");
            user = "scott/tiger@" + db;
            shell = "sqlite3 " + db + " ";
            query = "sqlite3 -separator , " + db + " ";
            ASSERT_EQ(forms_shell("sqlite3 " + db + " < " + samples + " && echo ok"), "ok");
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            schema = "menu_display_" + std::to_string(::getpid());
            psql = "psql '" + std::string(pg) + "' -q -v ON_ERROR_STOP=1";
            ASSERT_EQ(forms_shell(psql + " -c 'drop schema if exists " + schema + " cascade' -c 'create schema " +
                                  schema + "' 2>/dev/null && echo ok"),
                      "ok");
            search_path = "-c search_path=" + schema;
            environment = "PGOPTIONS='" + search_path + "' ";
            user = "quendal/unused@pg:" + std::string(pg);
            shell = environment + psql + " -c ";
            query = environment + psql + " -At -F, -c ";
            ASSERT_EQ(forms_shell(environment + psql + " -f " + samples + " 2>/dev/null && echo ok"), "ok");
        }
        const std::string row = "1=1431 = " + std::to_string(scratch.folder.size()) + "|" + scratch.folder +
                                "1=1428 = 6|Orders1=1434 = 10|orders.mmx";
        ASSERT_EQ(forms_shell(shell + "\"create table BVN45_OBJECT (NAME varchar(30), OBJECTTYPE integer, MODID "
                                      "integer, SCOPE2 integer, TEXTDATA1 varchar(255), TEXTDATA2 varchar(255), "
                                      "TEXTDATA3 varchar(255), TEXTDATA4 varchar(255))\" && " +
                              shell + "\"create table BVN45_ENABLED_ROLES (ROLE varchar(30), FLAG integer)\" && " +
                              shell + "\"insert into BVN45_OBJECT values ('ORDERS', 17, 1, null, '" + row +
                              "', null, null, null)\" && echo ok"),
                  "ok");
    }
    void TearDown() override
    {
        if (!schema.empty()) forms_shell(psql + " -c 'drop schema " + schema + " cascade' 2>/dev/null");
    }
};

// The shell step that returns once the runtime has dealt with every key and click sent to the
// window before, and with what they made it draw.
std::string idle(const std::string &window)
{
    return std::string(QUENDAL_WAIT_IDLE) + " " + window;
}

std::string window_named(const std::string &name)
{
    for (int tries = 0; tries < 200; ++tries) {
        const std::string id = forms_shell("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null | head -1");
        if (!id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

TEST_P(MenuFormOnADisplay, AltQDownReturnRunsTheQueryAndTheBlockHoldsTheDatabasesRows)
{
    menu_module_desc s;
    menu_desc bar;
    bar.name = "ORDERS";
    menu_entry_desc open;
    open.name = "QUERY", open.label = "Query", open.command_kind = 6, open.submenu = "QUERYM";
    open.access_key = 'Q';
    menu_entry_desc stock;
    stock.name = "STOCK", stock.label = "Stock", stock.command_kind = 6, stock.submenu = "STOCKM";
    stock.access_key = 'S';
    bar.entries = {open, stock};
    menu_desc stocks;
    stocks.name = "STOCKM";
    menu_entry_desc list;
    list.name = "LIST", list.label = "List", list.command = "10017", list.command_kind = 1;
    stocks.entries = {list};
    menu_desc queries;
    queries.name = "QUERYM";
    menu_entry_desc run;
    // The engine's key functions Execute_query (77) and Next_record (67) as a menu's engine
    // commands name them, and Exit (32).
    run.name = "RUN", run.label = "Run query", run.command = "10017", run.command_kind = 1;
    menu_entry_desc next;
    next.name = "NEXT", next.label = "Next", next.command = "10007", next.command_kind = 1;
    menu_entry_desc leave;
    leave.name = "LEAVE", leave.label = "Leave", leave.command = "32", leave.command_kind = 1;
    queries.entries = {run, next, leave};
    s.menus = {bar, queries, stocks};
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);

    const uint32_t base = form_item_desc{}.flags | IFFI_BASE_TABLE;
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Menu Orders", 0x800 | 0x2000, 0, 0, 400, 200}};
    desc.canvases = {{"MAIN", 0x2, 400, 200, 1}};
    form_block_desc customers;
    customers.name = "CUSTOMERS";
    customers.table = "customers";
    customers.order_by = "customer_id";
    form_item_desc id;
    id.name = "CUSTOMER_ID", id.datatype = ICT_NUMBER, id.flags = base | IFFI_PRIMARY_KEY, id.width = 6;
    id.column = "customer_id", id.canvas = "MAIN", id.x = 10, id.y = 10, id.display_width = 80, id.display_height = 24;
    form_item_desc name;
    name.name = "NAME", name.datatype = ICT_CHAR, name.flags = base, name.width = 30, name.column = "name";
    name.canvas = "MAIN", name.x = 100, name.y = 10, name.display_width = 200, name.display_height = 24;
    customers.items = {id, name};
    desc.blocks = {customers};
    desc.menu_module = "orders";
    desc.menu_type = 3;  // pull-down
    const std::string module = module_writer().form(desc).write(scratch.path("menu_orders.fmx"));

    const std::string log = scratch.path("state.log"), recorded = scratch.path("person.play");
    std::string program = AMBERVIK_PATH;
    const std::string user_word = "USERID=" + user, log_word = "LOG=" + log, record_word = "RECORD=" + recorded;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(user_word.c_str()),
                    const_cast<char *>(record_word.c_str()), const_cast<char *>(log_word.c_str()), nullptr};
    if (!search_path.empty()) ::setenv("PGOPTIONS", search_path.c_str(), 1);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    ::unsetenv("PGOPTIONS");
    ASSERT_EQ(spawned, 0);
    const std::string window = window_named("Menu Orders");
    EXPECT_FALSE(window.empty()) << "no form window appeared";
    if (!window.empty()) {
        // Once the window has settled, a person presses Alt+Q, Down and Return.
        const std::string shot = scratch.path("settled.png");
        std::string previous;
        for (int tries = 0; tries < 50; ++tries) {
            forms_shell(idle(window) + "; import -window " + window + " " + shot);
            const std::string sum = forms_shell("md5sum < " + shot);
            if (sum == previous) break;
            previous = sum;
        }
        // The bar across the top of the form's window draws the module's entries as the menu
        // runtime's reviewed bar does (that one, the application's bar of the headless frame,
        // also carries the toolkit's Window menu after them, which a form's own window has not).
        const std::string bar_strip = scratch.path("bar.png"), reviewed = scratch.path("reviewed.png");
        forms_shell("convert " + shot + " -crop 95x20+0+0 +repage " + bar_strip);
        forms_shell("convert " + std::string(REFERENCES) + "/orders_bar.png -crop 95x20+0+0 +repage " + reviewed);
        EXPECT_EQ(forms_shell("compare -metric AE " + bar_strip + " " + reviewed + " null: 2>&1"), "0");
        // Down from the opened pull-down reaches its first entry.
        const std::string then = "; " + idle(window) + "; ";
        const std::string choose = idle(window) + "; xdotool key alt+q" + then + "xdotool key Down" + then;
        forms_shell("xdotool windowactivate --sync " + window + " 2>/dev/null; " + choose + "xdotool key Return");
        // The query's first row is on the screen: the window's picture changes from the empty one.
        std::string shown;
        wait_until([&] {
            forms_shell("import -window " + window + " " + shot);
            return (shown = forms_shell("md5sum < " + shot)) != previous;
        }, 60, 200);
        EXPECT_NE(shown, previous) << "the query changed nothing on the screen";
        // Next twice, then Leave, each chosen through the bar.
        for (int i = 0; i < 2; ++i)
            forms_shell(choose + "xdotool key Down" + then + "xdotool key Return" + then);
        forms_shell(choose + "xdotool key Down" + then + "xdotool key Down" + then + "xdotool key Return");
    }
    int status = 0;
    const bool ended = wait_for_process_end(pid, 60000) && waitpid(pid, &status, WNOHANG) != 0;
    EXPECT_TRUE(ended) << "Leave did not end the run";
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    // The block walked the rows the database's own client gives, in its order.
    const std::string seen = logged_customers(forms_shell("cat " + log + " 2>/dev/null"));
    EXPECT_EQ(seen, forms_shell(query + "'select customer_id, name from customers order by customer_id limit 3'") + "\n")
        << forms_shell("cat " + log + " 2>/dev/null");
    // The operator's choices are recorded as entries of the module's menu.
    const std::string choices = forms_shell("grep '^MENU' " + recorded + " 2>/dev/null");
    EXPECT_EQ(choices, "MENU CUSTOM QUERYM RUN\nMENU CUSTOM QUERYM NEXT\nMENU CUSTOM QUERYM NEXT\nMENU CUSTOM QUERYM LEAVE")
        << forms_shell("cat " + recorded + " 2>/dev/null");
}
// The same form with its menu module in the full-screen style: the menu runtime's window, named
// by the menu, comes up beside the form's with the entries numbered; the number a person types
// after clicking its prompt goes into the choice field, 2 and Return run the query (the block
// then holds the database's first row) and 3 and Return leave the form.
TEST_P(MenuFormOnADisplay, TheFullScreenListBesideTheFormTakesTheTypedNumber)
{
    menu_module_desc s;
    menu_desc orders;
    orders.name = "ORDERS";
    menu_entry_desc count, run, leave;
    count.name = "COUNT", count.label = "Count", count.command = "10018", count.command_kind = 1;
    run.name = "RUN", run.label = "Run query", run.command = "10017", run.command_kind = 1;
    leave.name = "LEAVE", leave.label = "Leave", leave.command = "32", leave.command_kind = 1;
    orders.entries = {count, run, leave};
    s.menus = {orders};
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    const uint32_t base = form_item_desc{}.flags | IFFI_BASE_TABLE;
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Listed Orders", 0x800 | 0x2000, 0, 0, 400, 200}};
    desc.canvases = {{"MAIN", 0x2, 400, 200, 1}};
    form_block_desc customers;
    customers.name = "CUSTOMERS";
    customers.table = "customers";
    customers.order_by = "customer_id";
    form_item_desc id;
    id.name = "CUSTOMER_ID", id.datatype = ICT_NUMBER, id.flags = base | IFFI_PRIMARY_KEY, id.width = 6;
    id.column = "customer_id", id.canvas = "MAIN", id.x = 10, id.y = 10, id.display_width = 80, id.display_height = 24;
    form_item_desc name;
    name.name = "NAME", name.datatype = ICT_CHAR, name.flags = base, name.width = 30, name.column = "name";
    name.canvas = "MAIN", name.x = 100, name.y = 10, name.display_width = 200, name.display_height = 24;
    customers.items = {id, name};
    desc.blocks = {customers};
    desc.menu_module = "orders";
    desc.menu_type = 2;  // full screen
    const std::string module = module_writer().form(desc).write(scratch.path("listed.fmx"));
    const std::string log = scratch.path("listed.log"), recorded = scratch.path("listed.play");
    std::string program = AMBERVIK_PATH;
    const std::string user_word = "USERID=" + user, log_word = "LOG=" + log, record_word = "RECORD=" + recorded;
    char *argv[] = {program.data(), const_cast<char *>(module.c_str()), const_cast<char *>(user_word.c_str()),
                    const_cast<char *>(record_word.c_str()), const_cast<char *>(log_word.c_str()), nullptr};
    if (!search_path.empty()) ::setenv("PGOPTIONS", search_path.c_str(), 1);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    ::unsetenv("PGOPTIONS");
    ASSERT_EQ(spawned, 0);
    const std::string form = window_named("Listed Orders"), list = window_named("ORDERS");
    EXPECT_FALSE(form.empty()) << "no form window appeared";
    EXPECT_FALSE(list.empty()) << "no full-screen window appeared";
    // A person clicks the prompt's field, clears it and types a number.
    const auto type_choice = [&](const std::string &number) {
        // (a pointer already where it is sent never reports the move: it goes elsewhere first)
        forms_shell("xdotool mousemove --sync --window " + list + " 5 5; xdotool mousemove --sync --window " + list +
                    " 270 122 click 1; " + idle(list) + "; xdotool key End BackSpace BackSpace; xdotool type " + number +
                    "; " + idle(list));
    };
    if (!list.empty()) {
        const std::string shot = scratch.path("list.png");
        forms_shell(idle(list));
        type_choice("3");
        forms_shell(idle(list) + "; import -window " + list + " " + shot);
        // Three numbered lines on white, and the choice field holding the typed 3 in black.
        const std::string field = forms_shell("convert " + shot + " -crop 60x16+252+116 +repage -format %[fx:minima.r] info:");
        EXPECT_EQ(field, "0") << "the typed number is not in the choice field";
        for (int line = 0; line < 3; ++line)
            EXPECT_EQ(forms_shell("convert " + shot + " -crop 120x14+44+" + std::to_string(30 + 20 * line) +
                                  " +repage -format %[fx:minima.r] info:"),
                      "0")
                << "entry line " << line + 1;
        // The second entry runs the query: the form's window shows its first row.
        const std::string before = scratch.path("before.png"), after = scratch.path("after.png");
        forms_shell("import -window " + form + " " + before);
        type_choice("2");
        forms_shell("xdotool key Return");
        std::string changed;
        wait_until([&] {
            forms_shell("import -window " + form + " " + after);
            return (changed = forms_shell("compare -metric AE " + before + " " + after + " null: 2>&1")) != "0";
        }, 60, 200);
        EXPECT_NE(changed, "0") << "2 and Return changed nothing on the form";
        // The third leaves.
        type_choice("3");
        forms_shell("xdotool key Return");
    }
    int status = 0;
    const bool ended = wait_for_process_end(pid, 60000) && waitpid(pid, &status, WNOHANG) != 0;
    EXPECT_TRUE(ended) << "3 and Return (Leave) did not end the run";
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    // The block holds the first row the database's own client gives.
    EXPECT_EQ(logged_customers(forms_shell("cat " + log + " 2>/dev/null")),
              forms_shell(query + "'select customer_id, name from customers order by customer_id limit 1'") + "\n")
        << forms_shell("cat " + log + " 2>/dev/null");
    // The choices typed are recorded as entries of the module's menu.
    EXPECT_EQ(forms_shell("grep '^MENU' " + recorded + " 2>/dev/null"), "MENU CUSTOM ORDERS RUN\nMENU CUSTOM ORDERS LEAVE")
        << forms_shell("cat " + recorded + " 2>/dev/null");
}

INSTANTIATE_TEST_SUITE_P(Databases, MenuFormOnADisplay, ::testing::Values("sqlite", "postgres"));

}  // namespace
