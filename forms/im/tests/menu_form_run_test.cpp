// A form that names a menu module, run by the forms runtime with USERID on SQLite and on
// PostgreSQL: the runtime logs on as the form is entered, and the module's application row is
// read on that session, so the module loads (before, its row was asked for with no session).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "forms/form_code_compiler.h"
#include "forms/menu_module_writer.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "iffix.h"
#include "sif.h"

namespace {

struct MenuFormRun : ::testing::TestWithParam<std::string> {
    forms_scratch scratch;
    std::string user, environment, shell, query, schema, psql;
    void SetUp() override
    {
        const std::string samples = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms/orders.sql";
        if (GetParam() == "sqlite") {
            const std::string db = scratch.path("objects.db");
            user = "scott/tiger@" + db;
            shell = "sqlite3 " + db + " ";
            query = "sqlite3 -separator , " + db + " ";
            ASSERT_EQ(forms_shell("sqlite3 " + db + " < " + samples + " && echo ok"), "ok");
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            schema = "menu_form_" + std::to_string(::getpid());
            psql = "psql '" + std::string(pg) + "' -q -v ON_ERROR_STOP=1";
            ASSERT_EQ(forms_shell(psql + " -c 'drop schema if exists " + schema + " cascade' -c 'create schema " +
                                  schema + "' 2>/dev/null && echo ok"),
                      "ok");
            environment = "PGOPTIONS='-c search_path=" + schema + "' ";
            user = "quendal/unused@pg:" + std::string(pg);
            shell = environment + psql + " -c ";
            query = environment + psql + " -At -F, -c ";
            ASSERT_EQ(forms_shell(environment + psql + " -f " + samples + " 2>/dev/null && echo ok"), "ok");
        }
        // The application row of the menu module: its directory is the scratch folder.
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

TEST_P(MenuFormRun, TheMenuModuleLoadsOnTheSessionTheRuntimeOpened)
{
    menu_module_desc s;
    menu_desc bar;
    bar.name = "ORDERS";
    menu_entry_desc query;
    query.name = "RUN", query.label = "Run query", query.command = "1012", query.command_kind = 1;
    bar.entries = {query};
    s.menus = {bar};
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    form_desc desc;
    form_block_desc control;
    control.name = "CONTROL";
    form_item_desc item;
    item.name = "NOTE";
    control.items = {item};
    desc.blocks = {control};
    desc.menu_module = "orders";
    desc.menu_type = 3;  // pull-down
    const std::string module = module_writer().form(desc).write(scratch.path("menu_form.fmx"));
    const std::string script = scratch.path("leave.play");
    forms_shell("printf 'KEY Exit\\n' > " + script);
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + script + " 2>&1");
    EXPECT_EQ(output.find("cannot be loaded"), std::string::npos) << output;
    EXPECT_EQ(output.find("not connected"), std::string::npos) << output;
}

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

// The menu module's query entry, chosen from a key script (MENU CUSTOM, the entry's menu and
// name), runs the query: the block then walks the rows the database gives; recording the run
// writes the choice again.
TEST_P(MenuFormRun, TheMenusQueryEntryFillsTheBlockWithTheDatabasesRows)
{
    menu_module_desc s;
    menu_desc bar;
    bar.name = "ORDERS";
    menu_entry_desc open;
    open.name = "QUERY", open.label = "Query", open.command_kind = 6, open.submenu = "QUERYM";
    bar.entries = {open};
    menu_desc queries;
    queries.name = "QUERYM";
    menu_entry_desc run;
    // The engine's key function Execute_query (77) as a menu's engine command names it.
    run.name = "RUN", run.label = "Run query", run.command = "10017", run.command_kind = 1;
    queries.entries = {run};
    s.menus = {bar, queries};
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    const uint32_t base = form_item_desc{}.flags | IFFI_BASE_TABLE;
    form_desc desc;
    form_block_desc customers;
    customers.name = "CUSTOMERS";
    customers.table = "customers";
    customers.order_by = "customer_id";
    form_item_desc id;
    id.name = "CUSTOMER_ID", id.datatype = ICT_NUMBER, id.flags = base | IFFI_PRIMARY_KEY, id.width = 6;
    id.column = "customer_id";
    form_item_desc name;
    name.name = "NAME", name.datatype = ICT_CHAR, name.flags = base, name.width = 30, name.column = "name";
    customers.items = {id, name};
    desc.blocks = {customers};
    desc.menu_module = "orders";
    desc.menu_type = 3;
    const std::string module = module_writer().form(desc).write(scratch.path("menu_form.fmx"));
    const std::string script = scratch.path("query.play"), log = scratch.path("state.log");
    forms_shell("printf 'MENU CUSTOM QUERYM RUN\\nKEY Next_record\\nKEY Next_record\\nKEY Exit\\n' > " + script);
    const std::string again = scratch.path("again.play");
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + script + " LOG=" + log + " RECORD=" + again + " 2>&1");
    EXPECT_EQ(output.find("cannot be loaded"), std::string::npos) << output;
    // Recorded again, the choice is the same statement.
    EXPECT_NE(forms_shell("cat " + again).find("MENU CUSTOM QUERYM RUN"), std::string::npos) << forms_shell("cat " + again);
    const std::string expected =
        forms_shell(query + "'select customer_id, name from customers order by customer_id limit 3'") + "\n";
    EXPECT_EQ(logged_customers(forms_shell("cat " + log)), expected) << output << forms_shell("cat " + log);
}

// Code entries of the menu module: their command code, compiled by the project's compiler and
// stored in the module, runs in the menu's session when the entry is chosen; code that ends
// with an exception it does not handle says so on the menu's message line.
TEST_P(MenuFormRun, ACodeEntrysStoredCodeRunsWhenItIsChosen)
{
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    std::string errors;
    menu_entry_desc says;
    says.name = "SAYS", says.label = "Says", says.command_kind = 7;
    says.code = compiler.compile("BEGIN MERROW40.MESSAGE('from the menu''s code ' || TO_CHAR(6 * 7)); END;", &errors);
    ASSERT_FALSE(says.code.empty()) << errors;
    menu_entry_desc fails;
    fails.name = "FAILS", fails.label = "Fails", fails.command_kind = 7;
    fails.code = compiler.compile("DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT (e, -123);\nBEGIN RAISE e; END;", &errors);
    ASSERT_FALSE(fails.code.empty()) << errors;
    // Menu code binds the form's globals and system variables through the module's table.
    menu_entry_desc binds;
    binds.name = "BINDS", binds.label = "Binds", binds.command_kind = 7;
    binds.code = compiler.compile("BEGIN :GLOBAL.PICKED := 'yes';\n"
                                  "MERROW40.MESSAGE('picked ' || :GLOBAL.PICKED || ' in ' || :SYSTEM.CURRENT_FORM); END;",
                                  &errors);
    ASSERT_FALSE(binds.code.empty()) << errors;
    // A program unit of the menu module, called by an entry's code.
    const std::vector<unsigned char> shout =
        compiler.compile("PROCEDURE SHOUT(t VARCHAR2) IS BEGIN MERROW40.MESSAGE('shouted ' || UPPER(t)); END;", &errors);
    ASSERT_FALSE(shout.empty()) << errors;
    menu_entry_desc calls;
    calls.name = "CALLS", calls.label = "Calls", calls.command_kind = 7;
    calls.code = compiler.compile("BEGIN SHOUT('quietly'); END;", &errors);
    ASSERT_FALSE(calls.code.empty()) << errors;
    menu_module_desc s;
    menu_desc bar;
    bar.name = "ORDERS";
    bar.entries = {says, fails, binds, calls};
    s.menus = {bar};
    s.binds = compiler.binds;
    s.units = {{"SHOUT", shout}};
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    form_desc desc;
    form_block_desc control;
    control.name = "CONTROL";
    form_item_desc note;
    note.name = "NOTE";
    control.items = {note};
    desc.blocks = {control};
    desc.menu_module = "orders";
    desc.menu_type = 3;
    const std::string module = module_writer().form(desc).write(scratch.path("code_menu.fmx"));
    const std::string script = scratch.path("code.play");
    forms_shell("printf 'MENU CUSTOM ORDERS SAYS\\nMENU CUSTOM ORDERS FAILS\\nMENU CUSTOM ORDERS BINDS\\nMENU CUSTOM ORDERS CALLS\\nKEY Exit\\n' > " +
                script);
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + script + " 2>&1");
    const size_t said = output.find("from the menu's code 42");
    EXPECT_NE(said, std::string::npos) << output;
    EXPECT_NE(output.find("The menu's code raised an exception it did not handle: ZQN-00123", said == std::string::npos ? 0 : said),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("picked yes in ORDERS"), std::string::npos) << output;
    EXPECT_NE(output.find("shouted QUIETLY"), std::string::npos) << "the module's own unit" << output;
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
}

// How often a text stands in another.
size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The current fields the state log names, in order.
std::vector<std::string> current_fields(const std::string &log)
{
    std::vector<std::string> out;
    const std::string tag = "  CURFIELD   ";
    for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1)) {
        const size_t from = at + tag.size();
        out.push_back(log.substr(from, log.find('\n', from) - from));
    }
    return out;
}

// Code that calls a built-in which queues an engine command waits there while the engine
// carries the command out, and then goes on to its end with the same execution context: a
// menu entry's code moves to the next field and then shows its message, and chosen again it
// runs again (its context is free once it ended); a push button's trigger goes to the other
// block and then shows its message.
TEST_P(MenuFormRun, CodeThatQueuedAnEngineCommandGoesOnAfterTheEngineCarriedItOut)
{
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    std::string errors;
    menu_entry_desc waits;
    waits.name = "WAITS", waits.label = "Waits", waits.command_kind = 7;
    waits.code = compiler.compile("BEGIN MERROW40.NEXT_FIELD; MERROW40.MESSAGE('after the wait'); END;", &errors);
    ASSERT_FALSE(waits.code.empty()) << errors;
    // Two queued commands in a row: the code waits twice.
    menu_entry_desc twice;
    twice.name = "TWICE", twice.label = "Twice", twice.command_kind = 7;
    twice.code = compiler.compile("BEGIN MERROW40.NEXT_FIELD; MERROW40.MESSAGE('first wait');\n"
                                  "MERROW40.PREVIOUS_FIELD; MERROW40.MESSAGE('second wait'); END;",
                                  &errors);
    ASSERT_FALSE(twice.code.empty()) << errors;
    menu_module_desc s;
    menu_desc bar;
    bar.name = "ORDERS";
    bar.entries = {waits, twice};
    s.menus = {bar};
    s.binds = compiler.binds;
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);

    form_code_compiler trigger_compiler;
    ASSERT_TRUE(trigger_compiler.ready());
    const std::vector<unsigned char> pressed = trigger_compiler.compile(
        "BEGIN MERROW40.GO_BLOCK('OTHER'); MERROW40.MESSAGE('pressed in ' || :SYSTEM.CURSOR_BLOCK); END;", &errors);
    ASSERT_FALSE(pressed.empty()) << errors;
    form_desc desc;
    // The button is pressed through its widget, on the form's window.
    desc.windows = {{"ROOT_WINDOW", "Waits", 0x800 | 0x2000, 0, 0, 300, 160}};
    desc.canvases = {{"MAIN", 0x2, 300, 160, 1}};
    const auto placed = [](const char *name, uint32_t y) {
        form_item_desc i;
        i.name = name, i.canvas = "MAIN", i.x = 10, i.y = y, i.display_width = 120, i.display_height = 24;
        return i;
    };
    form_block_desc control;
    control.name = "CONTROL";
    form_item_desc go = placed("GO", 70);
    go.kind = IFFI_BUTTON, go.label = "Go", go.width = 4;
    control.items = {placed("ID", 10), placed("NOTE", 40), go};
    form_block_desc other;
    other.name = "OTHER";
    other.items = {placed("REMARK", 100)};
    desc.blocks = {control, other};
    const int32_t when_button_pressed = 90;
    desc.trigger_lists = {{"CONTROL", "GO", {{when_button_pressed, 0x02, "", {}, pressed}}}};
    desc.binds = trigger_compiler.binds;
    desc.menu_module = "orders";
    desc.menu_type = 3;
    const std::string module = module_writer().form(desc).write(scratch.path("waits.fmx"));
    const std::string script = scratch.path("waits.play"), log = scratch.path("state.log");
    forms_shell("printf 'MENU CUSTOM ORDERS WAITS\\nMENU CUSTOM ORDERS WAITS\\nMENU CUSTOM ORDERS TWICE\\n"
                "CLICK ORDERS CONTROL GO 1\\nKEY Exit\\n' > " +
                script);
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + script + " LOG=" + log + " 2>&1");
    EXPECT_EQ(count_of(output, "after the wait"), 2u) << output;
    const size_t first = output.find("first wait");
    EXPECT_NE(first, std::string::npos) << output;
    EXPECT_NE(output.find("second wait", first == std::string::npos ? 0 : first), std::string::npos) << output;
    EXPECT_NE(output.find("pressed in OTHER"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << "nothing of the waiting code is left behind" << output;
    // The log shows the cursor before each event: the first two choices moved it from ID to
    // NOTE and on to GO, the third went on and came back, the button took it to the other block.
    const std::vector<std::string> fields = current_fields(forms_shell("cat " + log));
    EXPECT_EQ(fields, (std::vector<std::string>{"ID", "NOTE", "GO", "REMARK"})) << forms_shell("cat " + log);
}

// The built-ins that queue an engine command with an argument, from menu code and from a
// trigger: DO_KEY presses the key the name gives, GO_FIELD goes to the item, EXECUTE_TRIGGER
// runs the named trigger (a name no trigger has says so and fails), ERASE removes a global,
// which is then unknown. Each call's code goes on once the engine carried the command out.
TEST_P(MenuFormRun, QueuedBuiltInsWithAnArgumentAreCarriedOutByTheEngine)
{
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    std::string errors;
    struct entry_case {
        const char *name, *code;
    };
    const entry_case cases[] = {
        {"DOKEY", "BEGIN MERROW40.DO_KEY('NEXT_ITEM'); MERROW40.MESSAGE('do_key went on'); END;"},
        {"GOFIELD", "BEGIN MERROW40.GO_FIELD('B.X'); MERROW40.MESSAGE('go_field went on'); END;"},
        {"ERASE", "BEGIN :GLOBAL.G := 'set'; MERROW40.MESSAGE('g is ' || :GLOBAL.G); MERROW40.ERASE('GLOBAL.G');\n"
                  "IF :GLOBAL.G IS NULL THEN MERROW40.MESSAGE('g is unknown'); END IF; END;"},
        {"NOSUCH", "BEGIN MERROW40.EXECUTE_TRIGGER('NO_SUCH');\n"
                   "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('no_such failed'); END IF; END;"},
    };
    menu_desc bar;
    bar.name = "ORDERS";
    for (const entry_case &k : cases) {
        menu_entry_desc e;
        e.name = k.name, e.label = k.name, e.command_kind = 7;
        e.code = compiler.compile(k.code, &errors);
        ASSERT_FALSE(e.code.empty()) << k.name << errors;
        bar.entries.push_back(e);
    }
    menu_module_desc s;
    s.menus = {bar};
    s.binds = compiler.binds;
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);

    form_code_compiler trigger_compiler;
    ASSERT_TRUE(trigger_compiler.ready());
    const std::vector<unsigned char> pressed = trigger_compiler.compile(
        "BEGIN MERROW40.EXECUTE_TRIGGER('MY_TRIG'); MERROW40.MESSAGE('after my_trig'); END;", &errors);
    ASSERT_FALSE(pressed.empty()) << errors;
    const std::vector<unsigned char> mine =
        trigger_compiler.compile("BEGIN MERROW40.MESSAGE('my_trig ran in ' || :SYSTEM.CURSOR_ITEM); END;", &errors);
    ASSERT_FALSE(mine.empty()) << errors;
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Queued", 0x800 | 0x2000, 0, 0, 300, 200}};
    desc.canvases = {{"MAIN", 0x2, 300, 200, 1}};
    const auto placed = [](const char *name, uint32_t y) {
        form_item_desc i;
        i.name = name, i.canvas = "MAIN", i.x = 10, i.y = y, i.display_width = 120, i.display_height = 24;
        return i;
    };
    form_block_desc control;
    control.name = "CONTROL";
    form_item_desc go = placed("GO", 70);
    go.kind = IFFI_BUTTON, go.label = "Go", go.width = 4;
    control.items = {placed("ID", 10), placed("NOTE", 40), go};
    form_block_desc b;
    b.name = "B";
    b.items = {placed("X", 100), placed("Y", 130)};
    desc.blocks = {control, b};
    const int32_t when_button_pressed = 90;
    desc.user_triggers = {"MY_TRIG"};
    desc.trigger_lists = {{"CONTROL", "GO", {{when_button_pressed, 0x02, "", {}, pressed}}},
                          {"", "", {{-1, 0x02, "", {}, mine}}}};
    desc.binds = trigger_compiler.binds;
    desc.menu_module = "orders";
    desc.menu_type = 3;
    const std::string module = module_writer().form(desc).write(scratch.path("queued.fmx"));
    const std::string script = scratch.path("queued.play"), log = scratch.path("state.log");
    forms_shell("printf 'MENU CUSTOM ORDERS DOKEY\\nMENU CUSTOM ORDERS GOFIELD\\nCLICK ORDERS CONTROL GO 1\\n"
                "MENU CUSTOM ORDERS ERASE\\nMENU CUSTOM ORDERS NOSUCH\\nKEY Exit\\n' > " +
                script);
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + script + " LOG=" + log + " 2>&1");
    for (const char *said : {"do_key went on", "go_field went on", "g is set", "g is unknown", "no_such failed"})
        EXPECT_NE(output.find(said), std::string::npos) << said << "\n" << output;
    const size_t ran = output.find("my_trig ran in CONTROL.GO");
    EXPECT_NE(ran, std::string::npos) << output;
    EXPECT_NE(output.find("after my_trig", ran == std::string::npos ? 0 : ran), std::string::npos) << output;
    EXPECT_NE(output.find("There is no NO_SUCH trigger to run."), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    // The cursor as it changed: DO_KEY moved it from ID to NOTE, GO_FIELD to B.X, the click
    // to the button, where the rest leave it.
    const std::vector<std::string> fields = current_fields(forms_shell("cat " + log));
    EXPECT_EQ(fields, (std::vector<std::string>{"ID", "NOTE", "X", "GO"})) << forms_shell("cat " + log);
}

// The built-ins that copy, default and read a named value, run a step-language macro or a shell
// command, call a form, open the item's editor, read and set application properties, and those
// that check their arguments first: each from menu code, with what the form then says. The form
// has no code of its own: the menu's code still waits for the engine to carry out what it
// queued, and then goes on. DEFAULT_VALUE takes the destination first and fills only one that
// holds no value; a value too long for its variable raises VALUE_ERROR; a mode no constant
// names is refused with message 1311 and nothing is queued; a property without a selector
// fails, and its reported failure is fatal.
TEST_P(MenuFormRun, ValueAndCommandBuiltInsDoTheirWork)
{
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    std::string errors;
    const std::string shown = scratch.path("ohost_screen.txt"), quiet = scratch.path("ohost_quiet.txt");
    struct entry_case {
        std::string name, code;
    };
    const entry_case cases[] = {
        {"MACRO", "BEGIN MERROW40.MACRO('copy ''mac'' INTO global.m;');\n"
                  "MERROW40.MESSAGE('macro gave ' || :GLOBAL.M); END;"},
        {"OHOST", "BEGIN MERROW40.OHOST('echo screen > " + shown + "');\nMERROW40.OHOST('echo quiet > " + quiet +
                      "', MERROW40.NO_SCREEN);\nMERROW40.MESSAGE('ohost went on'); END;"},
        {"CALLNONE", "BEGIN MERROW40.CALL('nowhere', MERROW40.HIDE, MERROW40.NO_REPLACE);\n"
                     "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('call failed'); END IF; END;"},
        {"COPY", "BEGIN MERROW40.COPY('copied', 'CONTROL.NOTE');\n"
                 "MERROW40.MESSAGE('note is ' || MERROW40.NAME_IN('CONTROL.NOTE')); END;"},
        {"DEFAULTS", "BEGIN :GLOBAL.D := 'kept'; MERROW40.DEFAULT_VALUE('GLOBAL.D', 'new');\n"
                     "MERROW40.DEFAULT_VALUE('GLOBAL.E', 'filled');\n"
                     "MERROW40.MESSAGE('defaults ' || :GLOBAL.D || ' ' || :GLOBAL.E); END;"},
        {"SHORT", "DECLARE V VARCHAR2(3); BEGIN :GLOBAL.L := 'longer'; V := MERROW40.NAME_IN('GLOBAL.L');\n"
                  "MERROW40.MESSAGE('not cut'); EXCEPTION WHEN VALUE_ERROR THEN MERROW40.MESSAGE('name_in too long');"
                  " END;"},
        {"APPLICATION", "BEGIN MERROW40.MESSAGE('form ' || MERROW40.GET_APPLICATION_PROPERTY(MERROW40.CURRENT_FORM_NAME)"
                        " || ' user ' || MERROW40.GET_APPLICATION_PROPERTY(MERROW40.USERNAME));\n"
                        "MERROW40.SET_APPLICATION_PROPERTY(MERROW40.CURSOR_STYLE, 'busy');\n"
                        "MERROW40.MESSAGE('cursor ' || MERROW40.GET_APPLICATION_PROPERTY(MERROW40.CURSOR_STYLE)); END;"},
        {"NOSELECTOR", "DECLARE V VARCHAR2(80); BEGIN\n"
                       "V := MERROW40.GET_APPLICATION_PROPERTY(MERROW40.CALLING_FORM_NAME);\n"
                       "IF MERROW40.FORM_FATAL THEN MERROW40.MESSAGE('no calling form name'); END IF;\n"
                       "MERROW40.SET_APPLICATION_PROPERTY(MERROW40.USERNAME, 'someone');\n"
                       "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('user name kept'); END IF; END;"},
        {"LISTBAD", "BEGIN MERROW40.LIST_VALUES(7);\n"
                    "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('list_values refused'); END IF; END;"},
        {"NOLIST", "BEGIN MERROW40.LIST_VALUES(MERROW40.RESTRICT); MERROW40.MESSAGE('list_values went on'); END;"},
        {"EDITBAD", "BEGIN MERROW40.EDIT_FIELD(-1, 0, 10, 10);\n"
                    "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('edit_field refused'); END IF; END;"},
        {"EDITS", "BEGIN MERROW40.GO_FIELD('CONTROL.NOTE'); MERROW40.EDIT_FIELD(1, 1, 20, 5);\n"
                  "MERROW40.MESSAGE('edit_field went on with ' || MERROW40.NAME_IN('CONTROL.NOTE')); END;"},
        {"NEWBAD", "BEGIN MERROW40.NEW_FORM('nowhere', 7);\n"
                   "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('new_form refused'); END IF; END;"},
    };
    menu_desc bar;
    bar.name = "ORDERS";
    std::string script;
    for (const entry_case &k : cases) {
        menu_entry_desc e;
        e.name = k.name, e.label = k.name, e.command_kind = 7;
        e.code = compiler.compile(k.code, &errors);
        ASSERT_FALSE(e.code.empty()) << k.name << errors;
        bar.entries.push_back(e);
        script += "MENU CUSTOM ORDERS " + k.name + "\\n";
    }
    menu_module_desc s;
    s.menus = {bar};
    s.binds = compiler.binds;
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Values", 0x800 | 0x2000, 0, 0, 300, 200}};
    desc.canvases = {{"MAIN", 0x2, 300, 200, 1}};
    const auto placed = [](const char *name, uint32_t y) {
        form_item_desc i;
        i.name = name, i.canvas = "MAIN", i.x = 10, i.y = y, i.display_width = 120, i.display_height = 24;
        return i;
    };
    form_block_desc control;
    control.name = "CONTROL";
    control.items = {placed("ID", 10), placed("NOTE", 40)};
    desc.blocks = {control};
    desc.menu_module = "orders";
    desc.menu_type = 3;
    const std::string module = module_writer().form(desc).write(scratch.path("values.fmx"));
    const std::string play = scratch.path("values.play");
    forms_shell("printf '" + script + "KEY Exit\\n' > " + play);
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + play + " 2>&1");
    for (const char *said : {"note is copied", "defaults kept filled", "name_in too long", "list_values refused",
                             "new_form refused", "macro gave mac", "ohost went on", "call failed",
                             "cursor BUSY", "no calling form name", "GET_APPLICATION_PROPERTY failed.",
                             "user name kept",
                             "An argument of LIST_VALUES is not one of its accepted values.",
                             "An argument of NEW_FORM is not one of its accepted values.", "edit_field refused",
                             "An argument of EDIT_FIELD is not one of its accepted values.",
                             "edit_field went on with copied", "list_values went on",
                             "List of values not available for this field."})
        EXPECT_NE(output.find(said), std::string::npos) << said << "\n" << output;
    EXPECT_EQ(output.find("not cut"), std::string::npos) << output;
    const std::string connected = GetParam() == "sqlite" ? "scott" : "quendal";
    EXPECT_NE(output.find("form ORDERS user " + connected), std::string::npos) << output;
    EXPECT_EQ(forms_shell("cat " + shown), "screen");
    EXPECT_EQ(forms_shell("cat " + quiet), "quiet");
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

// A block on a table, from menu code: BLOCK_CHARACTERISTIC names its table, first and last
// items and key mode by the block's name in any case (a block or characteristic it does not
// know fails), and CHECK_RECORD_UNIQUENESS asks the database whether the current record's
// primary key is taken: a new record given an existing customer's key is refused with
// message 600, one given a key nobody has passes.
TEST_P(MenuFormRun, BlockCharacteristicsAndKeyUniquenessOfATableBlock)
{
    const std::string taken = forms_shell(query + "'select min(customer_id) from customers'");
    ASSERT_FALSE(taken.empty());
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    std::string errors;
    menu_desc bar;
    bar.name = "ORDERS";
    menu_entry_desc described;
    described.name = "DESCRIBED", described.label = "Described", described.command_kind = 7;
    described.code = compiler.compile(
        "BEGIN MERROW40.MESSAGE('table ' || MERROW40.BLOCK_CHARACTERISTIC('customers', MERROW40.BASE_TABLE) ||\n"
        "' first ' || MERROW40.BLOCK_CHARACTERISTIC('CUSTOMERS', MERROW40.FIRST_FIELD) ||\n"
        "' last ' || MERROW40.BLOCK_CHARACTERISTIC('CUSTOMERS', MERROW40.LAST_FIELD) ||\n"
        "' keys ' || MERROW40.BLOCK_CHARACTERISTIC('CUSTOMERS', MERROW40.KEY_MODE));\n"
        "IF MERROW40.BLOCK_CHARACTERISTIC('NO_SUCH', MERROW40.BASE_TABLE) IS NULL AND NOT MERROW40.FORM_SUCCESS\n"
        "THEN MERROW40.MESSAGE('no such block'); END IF;\n"
        "IF MERROW40.BLOCK_CHARACTERISTIC('CUSTOMERS', MERROW40.DISPLAYED) IS NULL AND NOT MERROW40.FORM_SUCCESS\n"
        "THEN MERROW40.MESSAGE('no such characteristic'); END IF; END;",
        &errors);
    ASSERT_FALSE(described.code.empty()) << errors;
    bar.entries.push_back(described);
    for (const auto &[name, key] : {std::pair<std::string, std::string>{"TAKEN", taken}, {"FREE", "987654"}}) {
        menu_entry_desc e;
        e.name = name, e.label = name, e.command_kind = 7;
        e.code = compiler.compile("BEGIN MERROW40.COPY('" + key + "', 'CUSTOMERS.CUSTOMER_ID');\n"
                                  "MERROW40.CHECK_RECORD_UNIQUENESS;\n"
                                  "IF MERROW40.FORM_SUCCESS THEN MERROW40.MESSAGE('" + name + " is unique');\n"
                                  "ELSE MERROW40.MESSAGE('" + name + " is not unique'); END IF; END;",
                                  &errors);
        ASSERT_FALSE(e.code.empty()) << name << errors;
        bar.entries.push_back(e);
    }
    menu_module_desc s;
    s.menus = {bar};
    s.binds = compiler.binds;
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    const uint32_t base = form_item_desc{}.flags | IFFI_BASE_TABLE;
    form_desc desc;
    form_block_desc customers;
    customers.name = "CUSTOMERS";
    customers.table = "customers";
    customers.key_mode = 1;
    form_item_desc id;
    id.name = "CUSTOMER_ID", id.datatype = ICT_NUMBER, id.flags = base | IFFI_PRIMARY_KEY, id.width = 6;
    id.column = "customer_id";
    form_item_desc name;
    name.name = "NAME", name.datatype = ICT_CHAR, name.flags = base, name.width = 30, name.column = "name";
    customers.items = {id, name};
    desc.blocks = {customers};
    desc.menu_module = "orders";
    desc.menu_type = 3;
    const std::string module = module_writer().form(desc).write(scratch.path("unique.fmx"));
    const std::string play = scratch.path("unique.play");
    forms_shell("printf 'MENU CUSTOM ORDERS DESCRIBED\\nMENU CUSTOM ORDERS TAKEN\\nMENU CUSTOM ORDERS FREE\\nKEY Exit\\nALERT No\\n' > " + play);
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + play + " 2>&1");
    const size_t refused = output.find("This record has the same primary key as one already in the table.");
    EXPECT_NE(refused, std::string::npos) << output;
    EXPECT_NE(output.find("TAKEN is not unique", refused == std::string::npos ? 0 : refused), std::string::npos)
        << output;
    EXPECT_NE(output.find("FREE is unique"), std::string::npos) << output;
    for (const char *said : {"table customers first CUSTOMER_ID last NAME keys UPDATEABLE_PRIMARY_KEY",
                             "no such block", "no such characteristic"})
        EXPECT_NE(output.find(said), std::string::npos) << said << "\n" << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

// VALIDATE from menu code validates the unit its scope names as leaving it would: at record
// scope the block's WHEN-VALIDATE-RECORD trigger runs, and its refusal fails the built-in;
// form scope validates every block's records; a scope no constant names is item scope, which
// runs no record trigger. The code goes on after each, and a command that failed does not
// keep the next choice's commands from running.
TEST_P(MenuFormRun, ValidateChecksTheUnitItsScopeNames)
{
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    std::string errors;
    struct entry_case {
        const char *name, *code;
    };
    const entry_case cases[] = {
        {"RECORD", "BEGIN MERROW40.COPY('x', 'CONTROL.NOTE'); MERROW40.VALIDATE(MERROW40.RECORD_SCOPE);\n"
                   "IF MERROW40.FORM_SUCCESS THEN MERROW40.MESSAGE('record passed'); END IF; END;"},
        {"REFUSED", "BEGIN :GLOBAL.REFUSE := 'yes'; MERROW40.COPY('y', 'CONTROL.NOTE');\n"
                    "MERROW40.VALIDATE(MERROW40.RECORD_SCOPE);\n"
                    "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('record refused'); END IF; END;"},
        {"WHOLE", "BEGIN MERROW40.COPY('z', 'CONTROL.NOTE'); MERROW40.VALIDATE(MERROW40.FORM_SCOPE);\n"
                  "IF MERROW40.FORM_SUCCESS THEN MERROW40.MESSAGE('form passed'); END IF; END;"},
        {"UNNAMED", "BEGIN MERROW40.COPY('w', 'CONTROL.NOTE'); MERROW40.VALIDATE(12345);\n"
                    "IF MERROW40.FORM_SUCCESS THEN MERROW40.MESSAGE('item passed'); END IF; END;"},
    };
    menu_desc bar;
    bar.name = "ORDERS";
    std::string script;
    for (const entry_case &k : cases) {
        menu_entry_desc e;
        e.name = k.name, e.label = k.name, e.command_kind = 7;
        e.code = compiler.compile(k.code, &errors);
        ASSERT_FALSE(e.code.empty()) << k.name << errors;
        bar.entries.push_back(e);
        script += std::string("MENU CUSTOM ORDERS ") + k.name + "\\n";
    }
    menu_module_desc s;
    s.menus = {bar};
    s.binds = compiler.binds;
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);

    form_code_compiler trigger_compiler;
    ASSERT_TRUE(trigger_compiler.ready());
    const std::vector<unsigned char> check = trigger_compiler.compile(
        "BEGIN IF :GLOBAL.REFUSE = 'yes' THEN :GLOBAL.REFUSE := 'no'; MERROW40.MESSAGE('refusing the record');\n"
        "RAISE MERROW40.FORM_TRIGGER_FAILURE; END IF; MERROW40.MESSAGE('record trigger ran'); END;",
        &errors);
    ASSERT_FALSE(check.empty()) << errors;
    form_desc desc;
    desc.windows = {{"ROOT_WINDOW", "Validate", 0x800 | 0x2000, 0, 0, 300, 200}};
    desc.canvases = {{"MAIN", 0x2, 300, 200, 1}};
    const auto placed = [](const char *name, uint32_t y) {
        form_item_desc i;
        i.name = name, i.canvas = "MAIN", i.x = 10, i.y = y, i.display_width = 120, i.display_height = 24;
        return i;
    };
    form_block_desc control;
    control.name = "CONTROL";
    control.items = {placed("ID", 10), placed("NOTE", 40)};
    desc.blocks = {control};
    const int32_t when_validate_record = 109;
    desc.trigger_lists = {{"CONTROL", "", {{when_validate_record, 0x02, "", {}, check}}}};
    desc.binds = trigger_compiler.binds;
    desc.menu_module = "orders";
    desc.menu_type = 3;
    const std::string module = module_writer().form(desc).write(scratch.path("validate.fmx"));
    const std::string play = scratch.path("validate.play");
    forms_shell("printf '" + script + "KEY Exit\\n' > " + play);
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + play + " 2>&1");
    size_t at = 0;
    for (const char *said : {"record trigger ran", "record passed", "refusing the record", "record refused",
                             "record trigger ran", "form passed", "item passed"}) {
        const size_t found = output.find(said, at);
        EXPECT_NE(found, std::string::npos) << said << "\n" << output;
        if (found != std::string::npos) at = found + 1;
    }
    // Item scope ran no record trigger: the next one is leaving the form's changed record.
    const size_t item = output.find("item passed"), next = output.find("record trigger ran", output.find("form passed"));
    EXPECT_TRUE(item != std::string::npos && (next == std::string::npos || next > item)) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

// CALL runs another form and the code goes on once it has ended; NEW_FORM leaves the form
// for the other one. The other form says where it runs as it starts, and leaves at once.
TEST_P(MenuFormRun, CallAndNewFormRunTheOtherForm)
{
    const std::string second = scratch.path("second");
    form_code_compiler trigger_compiler;
    ASSERT_TRUE(trigger_compiler.ready());
    std::string errors;
    const std::vector<unsigned char> starts = trigger_compiler.compile(
        "BEGIN MERROW40.MESSAGE('running ' || MERROW40.GET_APPLICATION_PROPERTY(MERROW40.CURRENT_FORM_NAME));\n"
        "MERROW40.EXIT_FORM(MERROW40.NO_COMMIT); END;",
        &errors);
    ASSERT_FALSE(starts.empty()) << errors;
    form_desc other;
    other.name = "SECOND";
    form_block_desc b;
    b.name = "B";
    form_item_desc x;
    x.name = "X";
    b.items = {x};
    other.blocks = {b};
    const int32_t when_new_form_instance = 100;
    other.trigger_lists = {{"", "", {{when_new_form_instance, 0x02, "", {}, starts}}}};
    other.binds = trigger_compiler.binds;
    module_writer().form(other).write(second + ".fmx");

    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    menu_desc bar;
    bar.name = "ORDERS";
    struct entry_case {
        std::string name, code;
    };
    for (const entry_case &k :
         {entry_case{"CALLS", "BEGIN MERROW40.CALL('" + second + "', MERROW40.HIDE, MERROW40.NO_REPLACE);\n"
                              "MERROW40.MESSAGE('back in ' || MERROW40.GET_APPLICATION_PROPERTY(MERROW40.CURRENT_FORM_NAME));"
                              " END;"},
          entry_case{"LEAVES", "BEGIN MERROW40.NEW_FORM('" + second + "', MERROW40.TO_SAVEPOINT); END;"}}) {
        menu_entry_desc e;
        e.name = k.name, e.label = k.name, e.command_kind = 7;
        e.code = compiler.compile(k.code, &errors);
        ASSERT_FALSE(e.code.empty()) << k.name << errors;
        bar.entries.push_back(e);
    }
    menu_module_desc s;
    s.menus = {bar};
    s.binds = compiler.binds;
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    form_desc desc;
    form_block_desc control;
    control.name = "CONTROL";
    form_item_desc id;
    id.name = "ID";
    control.items = {id};
    desc.blocks = {control};
    desc.menu_module = "orders";
    desc.menu_type = 3;
    const std::string module = module_writer().form(desc).write(scratch.path("first.fmx"));
    const std::string play = scratch.path("first.play");
    forms_shell("printf 'MENU CUSTOM ORDERS CALLS\\nMENU CUSTOM ORDERS LEAVES\\nKEY Exit\\n' > " + play);
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + play + " 2>&1");
    const size_t called = output.find("running SECOND"), back = output.find("back in ORDERS");
    EXPECT_NE(called, std::string::npos) << output;
    EXPECT_TRUE(back != std::string::npos && back > called) << output;
    EXPECT_NE(output.find("running SECOND", back == std::string::npos ? 0 : back), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

// EXIT_FORM from a trigger ends the run with a changed record: DO_COMMIT commits without
// asking, NO_COMMIT rolls back without asking, and without modes the operator's answer to the
// save question decides. What the database then holds shows which; a menu choice after the
// exit never runs.
TEST_P(MenuFormRun, ExitFormEndsTheRunWithItsCommitMode)
{
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    std::string errors;
    menu_entry_desc says;
    says.name = "SAYS", says.label = "Says", says.command_kind = 7;
    says.code = compiler.compile("BEGIN MERROW40.MESSAGE('still running'); END;", &errors);
    ASSERT_FALSE(says.code.empty()) << errors;
    menu_module_desc s;
    menu_desc bar;
    bar.name = "ORDERS";
    bar.entries = {says};
    s.menus = {bar};
    s.binds = compiler.binds;
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    const std::string first = "'select name from customers order by customer_id limit 1'";
    const std::string original = forms_shell(query + first);
    ASSERT_FALSE(original.empty());
    struct exit_case {
        const char *call, *answer;
        bool committed;
    };
    for (const exit_case &k : {exit_case{"EXIT_FORM(MERROW40.NO_COMMIT, MERROW40.FULL_ROLLBACK)", "", false},
                               exit_case{"EXIT_FORM", "ALERT No\\n", false}, exit_case{"EXIT_FORM", "ALERT Yes\\n", true},
                               exit_case{"EXIT_FORM(MERROW40.DO_COMMIT)", "", true}}) {
        form_code_compiler trigger_compiler;
        ASSERT_TRUE(trigger_compiler.ready());
        const std::vector<unsigned char> exits =
            trigger_compiler.compile(std::string("BEGIN MERROW40.") + k.call + "; END;", &errors);
        ASSERT_FALSE(exits.empty()) << k.call << errors;
        const uint32_t base = form_item_desc{}.flags | IFFI_BASE_TABLE;
        form_desc desc;
        form_block_desc customers;
        customers.name = "CUSTOMERS";
        customers.table = "customers";
        customers.order_by = "customer_id";
        customers.key_mode = 1;  // updated by its primary key
        form_item_desc id;
        id.name = "CUSTOMER_ID", id.datatype = ICT_NUMBER, id.flags = base | IFFI_PRIMARY_KEY, id.width = 6;
        id.column = "customer_id";
        form_item_desc name;
        name.name = "NAME", name.datatype = ICT_CHAR, name.flags = base, name.width = 30, name.column = "name";
        customers.items = {id, name};
        desc.blocks = {customers};
        const int32_t key_commit = 3;
        desc.trigger_lists = {{"", "", {{key_commit, 0x02, "", {}, exits}}}};
        desc.binds = trigger_compiler.binds;
        desc.menu_module = "orders";
        desc.menu_type = 3;
        const std::string module = module_writer().form(desc).write(scratch.path("exits.fmx"));
        const std::string script = scratch.path("exit.play");
        forms_shell(std::string("printf 'KEY Execute_query\\nKEY Next_item\\nVALUE ORDERS CUSTOMERS NAME 1 Changed\\n"
                                "KEY Next_item\\nKEY Commit_form\\n") +
                    k.answer + "MENU CUSTOM ORDERS SAYS\\nKEY Exit\\nALERT No\\n' > " + script);
        const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module +
                                               " 'USERID=" + user + "' PLAY=" + script + " 2>&1; echo exit $?");
        EXPECT_NE(output.find("exit 0"), std::string::npos) << k.call << k.answer << output;
        EXPECT_EQ(output.find("still running"), std::string::npos) << k.call << k.answer << output;
        EXPECT_EQ(forms_shell(query + first), k.committed ? "Changed" : original) << k.call << k.answer << output;
        forms_shell(shell + "\"update customers set name = '" + original + "' where name = 'Changed'\"");
    }
}

// A menu module's startup code runs once, as the form that names the module starts, in the
// menu's session: it shows its message a single time however many menu choices follow.
TEST_P(MenuFormRun, TheMenuModulesStartupCodeRunsOnce)
{
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    std::string errors;
    menu_entry_desc says;
    says.name = "SAYS", says.label = "Says", says.command_kind = 7;
    says.code = compiler.compile("BEGIN MERROW40.MESSAGE('chosen ' || :GLOBAL.STARTED); END;", &errors);
    ASSERT_FALSE(says.code.empty()) << errors;
    menu_module_desc s;
    menu_desc bar;
    bar.name = "ORDERS";
    bar.entries = {says};
    s.menus = {bar};
    s.startup = compiler.compile("BEGIN :GLOBAL.STARTED := 'after startup'; MERROW40.MESSAGE('menu started'); END;",
                                 &errors);
    ASSERT_FALSE(s.startup.empty()) << errors;
    s.binds = compiler.binds;
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    form_desc desc;
    form_block_desc control;
    control.name = "CONTROL";
    form_item_desc note;
    note.name = "NOTE";
    control.items = {note};
    desc.blocks = {control};
    desc.menu_module = "orders";
    desc.menu_type = 3;
    const std::string module = module_writer().form(desc).write(scratch.path("starts.fmx"));
    const std::string script = scratch.path("starts.play");
    forms_shell("printf 'MENU CUSTOM ORDERS SAYS\\nMENU CUSTOM ORDERS SAYS\\nKEY Exit\\n' > " + script);
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + script + " 2>&1");
    EXPECT_EQ(count_of(output, "menu started"), 1u) << output;
    EXPECT_EQ(count_of(output, "chosen after startup"), 2u) << "the startup code ran before the first choice" << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

// MERROW_DDL runs its statement on the form's session: the table it makes is there for the
// database's own client afterwards, and the same statement again fails.
TEST_P(MenuFormRun, MerrowDdlRunsItsStatementOnTheFormsSession)
{
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    std::string errors;
    menu_entry_desc ddl;
    ddl.name = "DDL", ddl.label = "Ddl", ddl.command_kind = 7;
    ddl.code = compiler.compile("BEGIN MERROW40.MERROW_DDL('create table ddl_made (n integer)');\n"
                                "IF MERROW40.FORM_SUCCESS THEN MERROW40.MESSAGE('ddl ran'); ELSE\n"
                                "MERROW40.MESSAGE('ddl failed'); END IF; END;",
                                &errors);
    ASSERT_FALSE(ddl.code.empty()) << errors;
    menu_module_desc s;
    menu_desc bar;
    bar.name = "ORDERS";
    bar.entries = {ddl};
    s.menus = {bar};
    s.binds = compiler.binds;
    menu_module(s).write(scratch.path("orders.mmx"), SIF_MENU);
    form_desc desc;
    form_block_desc control;
    control.name = "CONTROL";
    form_item_desc note;
    note.name = "NOTE";
    control.items = {note};
    desc.blocks = {control};
    desc.menu_module = "orders";
    desc.menu_type = 3;
    const std::string module = module_writer().form(desc).write(scratch.path("ddl.fmx"));
    const std::string script = scratch.path("ddl.play");
    forms_shell("printf 'MENU CUSTOM ORDERS DDL\\nMENU CUSTOM ORDERS DDL\\nKEY Exit\\n' > " + script);
    const std::string output = forms_shell(environment + AMBERVIK_PATH + std::string(" ") + module + " 'USERID=" +
                                           user + "' PLAY=" + script + " 2>&1");
    const size_t ran = output.find("ddl ran");
    EXPECT_NE(ran, std::string::npos) << output;
    EXPECT_NE(output.find("ddl failed", ran == std::string::npos ? 0 : ran), std::string::npos) << output;
    EXPECT_EQ(forms_shell(query + "'select count(*) from ddl_made'"), "0") << output;
}

INSTANTIATE_TEST_SUITE_P(Databases, MenuFormRun, ::testing::Values("sqlite", "postgres"));

}  // namespace
