// A value typed into a date item that does not read as a date, as ambervik reports it in a play
// run with nothing set but the headless window system: the message names the mask the value was
// read with, the item's own or its datatype's, and no row takes the value; a good date is
// committed (read back with sqlite3).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ifkzqn.h"
#include "ict.h"

namespace {

// ambervik on `module` over the SQLite database `db` with the play file, from an empty
// environment; what it wrote.
std::string play(forms_scratch &scratch, const std::string &module, const std::string &db, const std::string &script)
{
    std::ofstream(scratch.path("run.play")) << script;
    return forms_shell("cd '" + scratch.folder + "' && env -i PATH=/usr/bin:/bin HOME='" + scratch.folder +
                       "' WIN_DISPLAY=headless " + AMBERVIK_PATH + " " + module + " 'USERID=scott/tiger@" + db +
                       "' PLAY=" + scratch.path("run.play") + " LOG=" + scratch.path("state.log"));
}

struct date_case {
    const char *typed;
    const char *message;  // what the run says; empty for a date that is taken
    const char *stored;   // the row's date afterwards
};

// The sample's ORDER_DATE has its own mask DD-MM-YYYY: a day, month or year that is no date is
// told against that mask. Order 20 is the first of the orders the criterion finds.
struct OwnMask : ::testing::TestWithParam<date_case> {};

TEST_P(OwnMask, AnUnreadableDateIsToldAgainstTheItemsMask)
{
    const date_case &t = GetParam();
    forms_scratch scratch;
    const std::string dir = std::string(QUENDAL_SOURCE_DIR) + "/samples/forms";
    const std::string db = scratch.path("orders.db");
    ASSERT_EQ(forms_shell("sqlite3 '" + db + "' < " + dir + "/orders.sql && echo ok"), "ok");
    const bool taken = !*t.message;
    const std::string output =
        play(scratch, dir + "/orders.fmx", db,
             "KEY Enter_query\nVALUE ORDERS CUSTOMERS NAME 1 Abb%\nKEY Execute_query\nKEY Next_block\n"
             "KEY Next_item\nKEY Next_item\nVALUE ORDERS ORDERS ORDER_DATE 1 " +
                 std::string(t.typed) + "\nKEY Next_item\nKEY Commit_form\n" + (taken ? "KEY Exit\n" : ""));
    if (taken) {
        EXPECT_NE(output.find("Transaction complete: 1 records applied and saved."), std::string::npos) << output;
    } else {
        EXPECT_NE(output.find(t.message), std::string::npos) << output;
        EXPECT_EQ(output.find("Transaction complete"), std::string::npos) << output;
    }
    EXPECT_EQ(output.find("must be of form ."), std::string::npos) << output;
    EXPECT_EQ(forms_shell("sqlite3 '" + db + "' 'select substr(order_date, 1, 10) from orders where order_id = 20'"), t.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, OwnMask,
    ::testing::Values(date_case{"31-02-2026", "The date must be of form DD-MM-YYYY.", "2026-09-05"},
                      date_case{"30-13-2026", "The date must be of form DD-MM-YYYY.", "2026-09-05"},
                      date_case{"00-00-0000", "The date must be of form DD-MM-YYYY.", "2026-09-05"},
                      date_case{"28-02-2026", "", "2026-02-28"}));

// A date item of no mask of its own reads with its datatype's default masks: a text they cannot
// read names the first of them, and a day out of range gives its own text (the conversion
// services' number, whose text is theirs, not the engine's commit message of that number). The
// good date is written and committed.
struct DefaultMask : ::testing::TestWithParam<date_case> {};

TEST_P(DefaultMask, AnUnreadableDateGivesItsOwnReason)
{
    const date_case &t = GetParam();
    forms_scratch scratch;
    const std::string db = scratch.path("days.db");
    ASSERT_EQ(forms_shell("sqlite3 '" + db +
                          "' \"create table days (id integer primary key, day date); "
                          "insert into days values (1, '2026-09-05')\" && echo ok"),
              "ok");
    form_desc desc;
    desc.name = "DAYS";
    form_block_desc days;
    days.name = "DAYS", days.table = "days", days.key_mode = 1;
    form_item_desc id, day;
    id.name = "ID", id.column = "id", id.datatype = ICT_NUMBER, id.width = 6;
    id.flags |= IFFI_BASE_TABLE | IFFI_PRIMARY_KEY;
    day.name = "DAY", day.column = "day", day.datatype = ICT_DATE4, day.width = 11;
    day.flags |= IFFI_BASE_TABLE;
    days.items = {id, day};
    desc.blocks = {days};
    const std::string module = module_writer().form(desc).write(scratch.path("days.fmx"));
    const bool taken = !*t.message;
    const std::string output = play(scratch, module, db,
                                    "KEY Execute_query\nKEY Next_item\nVALUE DAYS DAYS DAY 1 " + std::string(t.typed) +
                                        "\nKEY Next_item\nKEY Commit_form\n" + (taken ? "KEY Exit\n" : ""));
    if (taken) {
        EXPECT_NE(output.find("Transaction complete: 1 records applied and saved."), std::string::npos) << output;
    } else {
        EXPECT_NE(output.find(t.message), std::string::npos) << output;
        EXPECT_EQ(output.find("Transaction complete"), std::string::npos) << output;
    }
    EXPECT_EQ(output.find("Changes"), std::string::npos) << output;
    EXPECT_EQ(output.find("Commit cancelled"), std::string::npos) << output;
    EXPECT_EQ(forms_shell("sqlite3 '" + db + "' 'select substr(day, 1, 10) from days'"), t.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DefaultMask,
    ::testing::Values(date_case{"31-FEB-2026", "Invalid day in the date.", "2026-09-05"},
                      date_case{"30-XYZ-2026", "The date must be of form DD-MON-YYYY.", "2026-09-05"},
                      date_case{"\"no date\"", "The date must be of form DD-MON-YYYY.", "2026-09-05"},
                      date_case{"28-FEB-2026", "", "2026-02-28"}));

} // namespace
