// The sample form in an operator's hands on a private X server: ambervik started as a newcomer
// starts it (no setting but the display), driven with the keys of its default key map through
// xdotool, with what it did read from the database by sqlite3 and psql and from the files it
// writes (its event file and state log). Every wait is for an event: a window, a line of the
// event file, the end of the process.
#include "operator_run.h"

#include "forms/module_writer.h"
#include "postgres_objects.h"
#include "postgres_server.h"
#include "rows_form.h"

// F2, a criterion typed into NAME, F3: the rows the form shows are those sqlite3 finds with the
// same pattern (the name is matched in any letter case, as sqlite3's like does), and a criterion
// that would be SQL if it were pasted into the statement finds nothing and changes nothing.
TEST(OperatorDisplay, ACriterionTypedIntoNameFindsTheRowsSqliteFinds)
{
    ASSERT_EQ(test_display().error, "");
    for (const std::string criterion : {"_ab%", "abb%", "%TREE%", "x' or '1'='1"}) {
        SCOPED_TRACE(criterion);
        forms_scratch scratch;
        const std::string db = sample_database(scratch);
        std::string doubled = criterion;
        for (size_t at = 0; (at = doubled.find('\'', at)) != std::string::npos; at += 2) doubled.insert(at, "'");
        const std::string expected = forms_shell("sqlite3 " + db + " \"select name from customers where name like '" +
                                                 doubled + "' order by customer_id\"");
        const std::string before = forms_shell("sqlite3 " + db + " .dump | md5sum");
        operator_run run(scratch, "scott/tiger@" + db);
        ASSERT_FALSE(run.window.empty());
        ASSERT_TRUE(run.query(criterion));
        // Each further record is shown by Next_record; then the operator leaves.
        const int rows = expected.empty() ? 0 : int(std::count(expected.begin(), expected.end(), '\n')) + 1;
        for (int k = 1; k < rows; ++k) ASSERT_TRUE(run.press("F5", "Next_record"));
        ASSERT_TRUE(run.leave(rows));
        EXPECT_EQ(run.names_shown(), expected);
        EXPECT_EQ(forms_shell("sqlite3 " + db + " .dump | md5sum"), before) << "no table changed";
    }
}

// The same on PostgreSQL: the server's statement log shows the criterion only as a quoted
// literal or a bound value, so that the criterion that would be SQL finds no customer.
TEST(OperatorDisplay, ACriterionReachesPostgreSQLAsALiteralOrABind)
{
    ASSERT_EQ(test_display().error, "");
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string connect = pg, server = "psql '" + connect + "' -q -v ON_ERROR_STOP=1";
    PostgresObjects made(pg);
    const std::string database = made.database("operator_query_" + std::to_string(::getpid()));
    // The server logs every statement of the form's database.
    ASSERT_EQ(forms_shell(server + " -c 'drop database if exists " + database + "' -c 'create database " + database +
                          "' -c \"alter database " + database + " set log_statement = 'all'\" && echo ok"),
              "ok");
    std::string own = connect;
    const size_t name_at = own.find("dbname=");
    own = (name_at == std::string::npos ? own + " " : own.substr(0, name_at)) + "dbname=" + database;
    const std::string psql = "psql '" + own + "' -q -At -v ON_ERROR_STOP=1";
    ASSERT_EQ(forms_shell(psql + " -f " + kSamples + "/orders.sql >/dev/null && echo ok"), "ok");
    const std::string host = connect.substr(connect.find("host=") + 5, connect.find(' ', connect.find("host=")) - connect.find("host=") - 5);
    for (const std::string criterion : {"_ab%", "x' or '1'='1"}) {
        SCOPED_TRACE(criterion);
        forms_scratch scratch;
        const std::string from = forms_shell("stat -c %s " + host + "/server.log");
        const std::string before = forms_shell(psql + " -c 'select count(*), sum(customer_id) from customers'");
        operator_run run(scratch, "quendal/unused@pg:" + own);
        ASSERT_FALSE(run.window.empty());
        ASSERT_TRUE(run.query(criterion));
        ASSERT_TRUE(run.leave(criterion == "_ab%"));
        const std::string statements =
            forms_shell("tail -c +" + std::to_string(std::atol(from.c_str()) + 1) + " " + host + "/server.log | grep -i 'from customers'");
        // The criterion is inside one quoted literal (its quotes doubled) of the customers' query.
        std::string doubled = criterion;
        for (size_t at = 0; (at = doubled.find('\'', at)) != std::string::npos; at += 2) doubled.insert(at, "'");
        std::string upper = doubled;
        for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(statements.find("'" + upper + "'"), std::string::npos) << statements;
        EXPECT_EQ(statements.find("or '1'='1'"), std::string::npos) << statements;
        EXPECT_EQ(forms_shell(psql + " -c 'select count(*), sum(customer_id) from customers'"), before);
        if (criterion == "_ab%") EXPECT_EQ(run.names_shown(), "Jabberwock Toys") << "the first of the rows found";
        else EXPECT_EQ(run.names_shown(), "");
    }
}

// An amount changed on screen, then the Exit key: the save question comes up as a dialog of
// its own; Yes commits the new amount, No leaves the old one, and Cancel keeps the form open
// with the change, which the operator then drops with No.
TEST(OperatorDisplay, ExitAsksWhetherToSaveTheChanges)
{
    ASSERT_EQ(test_display().error, "");
    struct answer_case {
        const char *keys;
        const char *amount;
        bool stays;
    };
    for (const answer_case k : {answer_case{"Return", "7.77", false}, answer_case{"Tab Return", "603.8", false},
                                answer_case{"Tab Tab Return", "603.8", true}}) {
        SCOPED_TRACE(k.keys);
        forms_scratch scratch;
        const std::string db = sample_database(scratch);
        operator_run run(scratch, "scott/tiger@" + db);
        ASSERT_FALSE(run.window.empty());
        const std::string question = run.change_amount_and_exit("abb%", "7.77");
        ASSERT_FALSE(question.empty()) << "the save question";
        // Its title names the product, not one of its buttons.
        EXPECT_EQ(forms_shell("xdotool getwindowname " + question), "Quendal Merrow");
        const std::string shot = scratch.path("question.png");
        forms_shell("import -window " + question + " " + shot);
        EXPECT_NE(forms_shell("convert " + shot + " -format %k info:"), "1") << shot;
        // The form's hint line names the question's keys from the default key map, its words
        // read from a screenshot by tesseract.
        const std::string form_shot = scratch.path("form.png"), line = scratch.path("hint.png");
        const auto hint = [&] {
            forms_shell("import -window " + run.window + " " + form_shot + " && convert " + form_shot +
                        " -gravity south -crop 0x34+0+0 +repage -filter Lanczos -resize 400% " + line);
            return forms_shell("tesseract " + line + " - 2>/dev/null");
        };
        EXPECT_TRUE(wait_until([&] {
            return hint().find("Press Tab to move between the answers, Enter to choose one.") != std::string::npos;
        })) << hint();
        forms_shell("xdotool key --delay 60 " + std::string(k.keys));
        ASSERT_TRUE(wait_until([&] { return run.count("^ALERT ") > 0; }));
        if (k.stays) {
            EXPECT_EQ(forms_shell("grep '^ALERT' " + run.events), "ALERT Cancel");
            EXPECT_TRUE(run.running()) << "the form stays";
            EXPECT_EQ(forms_shell("xdotool search --onlyvisible --name " + quoted("^" + alert_title() + "$") +
                                  " 2>/dev/null"),
                      "");
            ASSERT_TRUE(run.press("F9", "Exit"));
            ASSERT_FALSE(run.question().empty());
            forms_shell("xdotool key --delay 60 Tab Return");
        }
        ASSERT_TRUE(run.ended());
        EXPECT_EQ(forms_shell("sqlite3 " + db + " 'select amount from orders where order_id = 20'"), k.amount);
    }
}

// The customers block shows one record: Next_record brings the next customer onto the screen
// and Create_record an empty one, so what the operator types goes into the record the screen
// shows (where it went into the first customer, which the screen still showed).
TEST(OperatorDisplay, AOneRecordBlockShowsTheRecordTheCursorGoesTo)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = sample_database(scratch);
    const std::string before = forms_shell("sqlite3 " + db + " 'select * from customers where customer_id > 2'");
    operator_run run(scratch, "scott/tiger@" + db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.press("F5", "Next_record"));
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    forms_shell("xdotool key --delay 60 End BackSpace BackSpace BackSpace BackSpace BackSpace");
    run.type("Works");
    ASSERT_TRUE(run.press("F7", "Create_record"));
    run.type("21");
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    run.type("Zed Ltd");
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    run.type("LEEDS");
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    ASSERT_TRUE(wait_until([&] {
        return forms_shell("sqlite3 " + db + " 'select count(*) from customers where customer_id = 21'") == "1";
    }));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(forms_shell("sqlite3 " + db + " 'select * from customers where customer_id in (1, 2, 21)'"),
              "1|Abbott & Sons|YORK\n2|Baker Works|BATH\n21|Zed Ltd|LEEDS");
    EXPECT_EQ(forms_shell("sqlite3 " + db + " 'select * from customers where customer_id > 2 and customer_id <> 21'"),
              before);
}

// The orders block shows five of the first customer's ten orders and has fetched seven when
// the cursor reaches the seventh: Delete_record there goes on to the query's next row, so the
// amount typed next is the eighth order's (where the cursor went back to the sixth).
TEST(OperatorDisplay, DeletingTheLastFetchedRecordGoesOnToTheNextRow)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = sample_database(scratch);
    const auto amounts = [&] {
        return forms_shell("sqlite3 " + db + " 'select group_concat(order_id || \":\" || amount) from orders " +
                           "where customer_id = 1 and order_id between 120 and 160'");
    };
    ASSERT_EQ(amounts(), "120:602.8,140:206.6,160:800.4");
    operator_run run(scratch, "scott/tiger@" + db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.press("F4", "Next_block"));
    ASSERT_TRUE(run.press("F5 F5 F5 F5 F5 F5", "Next_record"));
    ASSERT_TRUE(wait_until([&] { return run.count("^KEY Next_record$") == 6; }));
    ASSERT_TRUE(run.press("F6", "Delete_record"));
    ASSERT_TRUE(run.press("Tab Tab Tab", "Next_item"));
    forms_shell("xdotool key --delay 60 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    run.type("1.23");
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    ASSERT_TRUE(wait_until([&] {
        return forms_shell("sqlite3 " + db + " 'select count(*) from orders where order_id = 140'") == "0";
    }));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(amounts(), "120:602.8,160:1.23");
}

// With no key file set, Tab moves to the next item and F3 executes the query: the default key
// map comes with the install, and Control+F1 shows the key list.
TEST(OperatorDisplay, TheDefaultKeyMapWorksWithNoSetting)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = sample_database(scratch);
    operator_run run(scratch, "scott/tiger@" + db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    // The key list comes up as its own window and goes with the map's Exit key.
    forms_shell("xdotool key control+F1");
    const std::string keys = find_window("^Keys$", 30000);
    ASSERT_FALSE(keys.empty()) << "the key list";
    ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == keys; }));
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(keys)))) << "the key list did not settle";
    // Its function column is 30 characters wide: the names are written out past their first
    // letters (ink over more than a hundredth of a band well inside the column).
    const std::string shot = scratch.path("keys.png");
    forms_shell("import -window " + keys + " " + shot);
    EXPECT_EQ(forms_shell("convert " + shot + " -crop 90x100+60+45 +repage -format '%[fx:mean<0.99]' info:"), "1") << shot;
    forms_shell("xdotool key F9");
    ASSERT_TRUE(wait_until_none_named("^Keys$"));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    // The first customer was shown and the cursor went on from the first item to the name.
    EXPECT_NE(forms_shell("cat " + run.log).find("CURFIELD   NAME"), std::string::npos);
    EXPECT_EQ(run.names_shown(1), "Abbott & Sons");
}

// A criterion that is a bind reference (":n") makes Execute_query ask for the query's extra
// condition in the text-entry dialog; the condition, with the reference standing for the
// item's column, narrows the query. One condition passes, never a second statement.
TEST(OperatorDisplay, TheQueryWhereDialogAsksForTheExtraCondition)
{
    ASSERT_EQ(test_display().error, "");
    struct where_case {
        const char *condition;
        const char *names;
    };
    for (const where_case k : {where_case{"upper(:n) like '%TREE%'", "Crabtree Ltd"},
                               where_case{"1=1; delete from customers", ""}}) {
        SCOPED_TRACE(k.condition);
        forms_scratch scratch;
        const std::string db = sample_database(scratch);
        const std::string before = forms_shell("sqlite3 " + db + " .dump | md5sum");
        operator_run run(scratch, "scott/tiger@" + db);
        ASSERT_FALSE(run.window.empty());
        ASSERT_TRUE(run.press("F2", "Enter_query"));
        ASSERT_TRUE(run.press("Tab", "Next_item"));
        run.type(":n");
        forms_shell("xdotool key F3");
        const std::string dialog =
            find_window("^Enter Text$", 30000);
        ASSERT_FALSE(dialog.empty()) << "the query-where dialog";
        ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == dialog; }));
        run.type(k.condition);
        // F8 accepts the text and the query runs; the refused condition leaves the form in
        // enter-query mode.
        forms_shell("xdotool key F8");
        ASSERT_TRUE(wait_until_none_named("^Enter Text$"));
        ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == run.window; }));
        ASSERT_TRUE(run.leave(*k.names != 0));
        EXPECT_EQ(run.names_shown(), k.names);
        EXPECT_EQ(forms_shell("sqlite3 " + db + " .dump | md5sum"), before) << "no table changed";
    }
}

// The Block_menu key lists the blocks that may be entered in a list of its own; the one chosen
// there with Return is where the cursor goes.
TEST(OperatorDisplay, TheBlockMenuTakesTheCursorToTheBlockChosen)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = sample_database(scratch);
    operator_run run(scratch, "scott/tiger@" + db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F12", "Block_menu"));
    const std::string list = find_window("^Blocklist$", 30000);
    ASSERT_FALSE(list.empty()) << "the block list";
    ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == list; }));
    forms_shell("xdotool key Return");
    ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == run.window; }));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(forms_shell("grep CURBLOCK " + run.log + " | tail -1"), "  CURBLOCK   ORDERS");
}

// A block of twelve rows showing four, with its scroll bar: seven clicks on the bar's lower
// arrow move its window down a row each, and the cursor with it, to record 8 of 12; the event
// file writes each as the scroll it made.
TEST(OperatorDisplay, TheBlocksScrollBarMovesThroughItsRecords)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const rows_form rows = make_rows_form(scratch);
    ASSERT_FALSE(rows.module.empty());
    const std::string &db = rows.db, &module = rows.module;
    operator_run run(scratch, "scott/tiger@" + db, module, "Rows");
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    const std::string shot = scratch.path("rows.png");
    // Each click is written to the event file as the scroll it made.
    forms_shell("xdotool mousemove --sync --window " + run.window + " " + std::to_string(kRowsBarX + 8) + " " +
                std::to_string(10 + kRowsBarHeight - 4));
    for (int k = 1; k <= 7; ++k) {
        forms_shell("xdotool click 1");
        ASSERT_TRUE(wait_until([&] { return run.count("^SCROLL ROWS T UP ONE$") >= k; })) << k;
    }
    forms_shell("import -window " + run.window + " " + shot);
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    // The window shows records 8 to 11, and the cursor is in record 8, whose value is 8.
    const std::string state = forms_shell("sed -n '/- KEY$/h; /- KEY$/!H; ${x;p}' " + run.log);
    EXPECT_NE(state.find("RECCOUNT   1"), std::string::npos) << state;
    EXPECT_NE(state.find("TOPREC     8"), std::string::npos) << state;
    EXPECT_NE(state.find("FIELD N\n      VALUE      8\n"), std::string::npos) << state;
    EXPECT_EQ(forms_shell("sqlite3 " + db + " 'select count(*) from t'"), "12");
}

// The event file of those clicks played again on the screen: the played scrolls go through the
// bar on the window, and the value typed after them is written into record 8, as sqlite3 reads.
TEST(OperatorDisplay, PlayedScrollsMoveTheBlocksBarOnTheScreen)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const rows_form rows = make_rows_form(scratch);
    ASSERT_FALSE(rows.module.empty());
    const std::string &db = rows.db, &module = rows.module;
    std::string script = "KEY Execute_query\n";
    for (int k = 1; k <= 7; ++k) script += "SCROLL ROWS T UP ONE\n";
    script += "VALUE ROWS T M 8 \"moved\"\nKEY Commit_form\nKEY Exit\n";
    forms_shell("printf '%s' " + ::quoted(script) + " > " + scratch.path("in.play"));
    const std::string out = forms_shell("DISPLAY=" + test_display().name + " PATH=/usr/bin:/bin " +
                                        std::string(AMBERVIK_PATH) + " " + module + " USERID=scott/tiger@" + db +
                                        " PLAY=" + scratch.path("in.play") + " LOG=" + scratch.path("state.log") +
                                        " 2>&1; echo status $?");
    EXPECT_NE(out.find("status 0"), std::string::npos) << out;
    EXPECT_EQ(forms_shell("sqlite3 " + db + " \"select group_concat(n) from t where m = 'moved'\""), "8")
        << forms_shell("cat " + scratch.path("state.log"));
    EXPECT_NE(forms_shell("cat " + scratch.path("state.log")).find("TOPREC     8"), std::string::npos);
}

// An item placed 70000 form units along its canvas keeps that place (it is not cut to the
// place's low 16 bits; on the screen it is held inside the canvas): Tab enters it, what is
// typed there is saved by Yes to the save question, and F9 ends the run.
TEST(OperatorDisplay, AnItemFarAlongItsCanvasIsReachedAndExitEndsTheRun)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const rows_form rows = make_rows_form(scratch, 70000);
    ASSERT_FALSE(rows.module.empty());
    operator_run run(scratch, "scott/tiger@" + rows.db, rows.module, "Rows");
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    EXPECT_NE(forms_shell("grep GEOMETRY " + run.log).find("70000,10:100,22"), std::string::npos)
        << forms_shell("grep GEOMETRY " + run.log);
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    run.type("far");
    ASSERT_TRUE(run.press("F9", "Exit"));
    EXPECT_EQ(run.count("^VALUE ROWS T M 1 far$"), 1) << forms_shell("cat " + run.events);
    ASSERT_FALSE(run.question().empty()) << "the save question";
    forms_shell("xdotool key Return");
    ASSERT_TRUE(run.ended());
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_EQ(forms_shell("sqlite3 " + rows.db + " \"select group_concat(n) from t where m = 'far'\""), "1");
}

// A form whose menu is the default one has it as the bar of its window: Query > Execute runs
// the query, and Help > About shows the about text (the runtime's line first, then the
// components') in an alert of its own, which Return closes.
TEST(OperatorDisplay, TheDefaultMenuIsOnTheWindowAndHelpShowsTheAbout)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = scratch.path("rows.db");
    ASSERT_EQ(forms_shell("sqlite3 " + db + " 'create table t (n integer primary key)' && sqlite3 " + db +
                          " 'insert into t values (7)' && echo ok"),
              "ok");
    form_desc desc;
    desc.name = "MENUS";
    desc.windows = {{"ROOT_WINDOW", "Menus", 0x800 | 0x2000, 0, 0, 400, 140}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 400, 140, 1}};
    form_block_desc b;
    b.name = "T", b.table = "t";
    form_item_desc n;
    n.name = "N", n.column = "N", n.canvas = "MAIN", n.x = 10, n.y = 10, n.display_width = 100;
    n.flags |= 0x1 | 0x8000;
    n.display_height = 22;
    b.items = {n};
    desc.blocks = {b};
    desc.menu_module = "default";
    const std::string module = module_writer().form(desc).write(scratch.path("menus.fmx"));
    // The bar lies above the canvas: the item is 20 pixels further down.
    operator_run run(scratch, "scott/tiger@" + db, module, "Menus", {}, 40, 40);
    ASSERT_FALSE(run.window.empty());
    // A choice: the bar's label clicked, the pull-down (a window of its own) waited for, the
    // entry clicked there.
    const auto windows = [] { return forms_shell("xdotool search --onlyvisible --name '' 2>/dev/null | wc -l"); };
    const auto choose = [&](int bar_x, int entry_x, int entry_y, const std::string &statement) {
        const int before = run.count(statement);
        const int shown = std::atoi(windows().c_str());
        run.click(bar_x, 9);
        if (!wait_until([&] { return std::atoi(windows().c_str()) > shown; })) return false;
        run.click(entry_x, entry_y);
        return wait_until([&] { return run.count(statement) > before; });
    };
    ASSERT_TRUE(choose(242, 258, 49, "^MENU DEFAULT &Query E&xecute$"));
    ASSERT_TRUE(choose(285, 305, 129, "^MENU MAGIC MAGIC ABOUT$"));
    const std::string about = run.question();
    ASSERT_FALSE(about.empty()) << "the about box";
    // Many lines of text: the box is taller than the form's window, and its text is drawn.
    const std::string shot = scratch.path("about.png");
    forms_shell("import -window " + about + " " + shot);
    EXPECT_GT(std::atoi(forms_shell("identify -format %h " + shot).c_str()), 300) << shot;
    EXPECT_EQ(forms_shell("convert " + shot + " -crop 200x100+80+10 +repage -format '%[fx:minima]' info:"), "0") << shot;
    forms_shell("xdotool key Return");
    ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == run.window; }));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    // The query showed the one row.
    EXPECT_NE(forms_shell("cat " + run.log).find("FIELD N\n      VALUE      7\n"), std::string::npos);
}
