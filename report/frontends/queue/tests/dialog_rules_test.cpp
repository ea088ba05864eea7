// What the queue manager's dialogs accept and refuse: the schedule dialog's start and repeat,
// the server status dialog's engine counts, and the preferences sheet's pages.
#include <gtest/gtest.h>

#include <ctime>

#include "dialog_rules.h"
#include "win.h"
#include "win_dialogs.h"

namespace {

// Runs the dialogs' rules on plain data members, so most cases need no window. The schedule cases
// build one fixed current time with local() and pass it to both Load, which fills the controls,
// and Accept, which checks them and writes the values back, so no result depends on the clock. A
// refusal carries a message number, 0 when the input is accepted, and for a range refusal the two
// bounds. The help case reads back the last call the help layer recorded, so that record is
// cleared before a new expectation on it.
std::time_t local(int year, int month, int day, int hour, int minute)
{
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 2031 and March are stored as 131 and 2.
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
    tm.tm_hour = hour, tm.tm_min = minute;
    // A negative value makes mktime work out daylight saving itself; 0 would claim standard time
    // and could shift the hour on a summer date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(ScheduleDialog, LoadsTheMembersIntoItsControls)
{
    const std::time_t now = local(2031, 3, 5, 9, 5);
    // unit is the stored code and index the place in the dialog's list. Codes 2 and 5 land on 1
    // and 4, one less than the code, while 0 and the unknown 9 fall back to index 0.
    struct row {
        int32_t count, unit;
        int64_t count_shown;
        int index;
        bool once;
    } rows[] = {
        {7, 0, 1, 0, true},     // no repeat: one, the first unit
        {3, 2, 3, 1, false},    // every 3 hours
        {2, 5, 2, 4, false},    // every 2 months
        {4, 1, 4, 0, false},    // minutes come out as the first unit too
        {4, 9, 4, 0, false},
    };
    for (const row &r : rows) {
        CScheduleDlg d;
        d.values.repeat_count = r.count;
        d.values.repeat_unit = r.unit;
        // With start_now false Load shows the stored start; the dialog after the loop sets it to
        // true and gets the current time instead.
        d.values.start_now = false;
        d.values.hour = 14, d.values.minute = 30, d.values.day = 9, d.values.month = 3, d.values.year = 2032;
        d.Load(now);
        EXPECT_EQ(d.count_edit, r.count_shown) << r.unit;
        EXPECT_EQ(d.unit_index, r.index) << r.unit;
        EXPECT_EQ(d.once, r.once) << r.unit;
        EXPECT_EQ(d.hour * 100 + d.minute, 1430);
        EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20320309);
    }
    CScheduleDlg d;
    d.values.start_now = true;
    d.Load(now);
    EXPECT_TRUE(d.start_now);
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20310305) << "starting now shows the current time";
    EXPECT_EQ(d.hour * 100 + d.minute, 905);
}

TEST(ScheduleDialog, RefusesAPassedStartAndACountOutOfRange)
{
    const std::time_t now = local(2031, 3, 5, 9, 5);
    // The dialog is set for 9:minute on the day of now, which is 9:05, so minute 4 has just passed
    // and minute 30 is still ahead. Load comes first because it fills the same controls that the
    // assignments then override.
    auto dialog = [&](bool start_now, int minute, int64_t count, bool once) {
        CScheduleDlg d;
        d.Load(now);
        d.start_now = start_now;
        d.hour = 9, d.minute = minute, d.day = 5, d.month = 3, d.year = 2031;
        d.count_edit = count;
        d.once = once;
        d.unit_index = 1;
        return d;
    };
    CScheduleDlg past = dialog(false, 4, 1, true);
    EXPECT_EQ(past.Accept(now).number, 59442u) << "a minute in the past";
    CScheduleDlg now_chosen = dialog(true, 4, 1, true);
    EXPECT_EQ(now_chosen.Accept(now).number, 0u) << "starting now makes no time check";
    // These are the nearest counts outside 1 to 999. The start at 9:30 is valid and once is false,
    // so only the count can be refused.
    for (int64_t count : {0, 1000}) {
        CScheduleDlg d = dialog(false, 30, count, false);
        const dialog_refusal r = d.Accept(now);
        EXPECT_EQ(r.number, kRangeMessage) << count;
        EXPECT_EQ(r.low, 1);
        EXPECT_EQ(r.high, 999);
    }
    CScheduleDlg later = dialog(false, 30, 2, false);
    // A refusal tests as false when the input was accepted, which is why success is asserted with
    // ASSERT_FALSE.
    ASSERT_FALSE(later.Accept(now));
    EXPECT_FALSE(later.values.start_now);
    EXPECT_EQ(later.values.repeat_count, 2);
    EXPECT_EQ(later.values.repeat_unit, 2) << "index 1 is hours, code 2";
    EXPECT_EQ(ScheduleText(later.values), "every_2_hour_from_9:30_march_5,2031");
    CScheduleDlg once = dialog(false, 30, 5, true);
    ASSERT_FALSE(once.Accept(now));
    // Choosing once drops the repeat although the controls still hold 5 and hours: the unit
    // becomes 0 and the text has no "every" part.
    EXPECT_EQ(once.values.repeat_unit, 0);
    EXPECT_EQ(ScheduleText(once.values), "9:30_march_5,2031");
}

TEST(ServerStatusDialog, KeepsTheEngineCountsInOrder)
{
    uint16_t minimum = 2, maximum = 5;
    minimum = 7;
    // The first argument tells which count was moved, true for the minimum; the other one gives
    // way. Here 7 against 5 lifts the maximum to 7.
    CoupleEngineCounts(true, &minimum, &maximum);
    EXPECT_EQ(maximum, 7) << "the maximum follows a minimum moved past it";
    maximum = 1;
    CoupleEngineCounts(false, &minimum, &maximum);
    EXPECT_EQ(minimum, 1) << "dragging the maximum below the minimum pulls it down";
    maximum = 4;
    CoupleEngineCounts(true, &minimum, &maximum);
    EXPECT_EQ(maximum, 4) << "no change while in order";

    struct row {
        int64_t minimum, maximum, third, cache;
        uint32_t number;
        int32_t high;
    } rows[] = {
        {1, 4, 10, 100, 0, 0},       {3, 2, 10, 100, 59414, 0},  {1, 4, 0, 100, kRangeMessage, 1000},
        {1, 4, 10, 10001, kRangeMessage, 10000}, {1, 9, 10, 100, kRangeMessage, 8},
        {0, 8, 1000, 10000, 0, 0},   {-1, 4, 10, 100, kRangeMessage, 8},
    };
    for (const row &r : rows) {
        // The last argument is the highest engine count allowed: a maximum of 9 is refused with
        // high 8, while 0 and 8 pass. A minimum of 3 over a maximum of 2 has both in range, so it
        // gets a number of its own.
        const dialog_refusal got = AcceptServerLoad(r.minimum, r.maximum, r.third, r.cache, 8);
        EXPECT_EQ(got.number, r.number) << r.minimum << " " << r.maximum << " " << r.third << " " << r.cache;
        if (r.number == kRangeMessage) {
            EXPECT_EQ(got.high, r.high);
        }
    }
}

TEST(PreferencesSheet, RefusesANamedQueueWithoutANameAndRestartsOnlyForANewInterval)
{
    queue_preferences p;
    // Mode 2 is the one that needs a queue name, and the name is still unset here.
    p.startup_mode = 2;
    EXPECT_EQ(AcceptPreferences(p).number, 59416u);
    p.initial_name = "q1";
    EXPECT_FALSE(AcceptPreferences(p));
    p.startup_mode = 0;
    p.past_mode = 0;
    p.past_days = 0;   // a disabled field still holds a valid number
    EXPECT_EQ(AcceptPreferences(p).number, kRangeMessage);
    p.past_days = 10;
    p.polling_interval = 10001;
    // Both number fields share the range message, so the upper bound shows which one was refused.
    // past_days was put right first, or it could be the one refused.
    EXPECT_EQ(AcceptPreferences(p).high, 10000);

    queue_preferences before, after;
    after.warn_current = false;
    after.warn_scheduled = false;
    EXPECT_FALSE(PollingIntervalChanged(before, after)) << "only the warnings changed";
    // This holds only while the default interval is something other than 30.
    after.polling_interval = 30;
    EXPECT_TRUE(PollingIntervalChanged(before, after));
}

TEST(DialogMessages, TheRangeMessageNamesItsBounds)
{
    // The final 0 leaves a WIN_DISPLAY that is already set as it is.
    setenv("WIN_DISPLAY", "headless", 0);
    EXPECT_EQ(RefusalText(RangeCheck(0, 1, 999)), "Enter a whole number from 1 to 999.");
    EXPECT_EQ(RefusalText(dialog_refusal{59416, 0, 0}), "Enter the name of the queue to open at start-up.");
}

// Help goes to the help file's contents, a dialog's context menu with its table, and a
// control's topic only for the dialog or a window inside it.
TEST(QueueHelp, CallsTheHelpEngineForTheContentsAndForAControlOfTheDialog)
{
    setenv("WIN_DISPLAY", "headless", 0);
    // The pair of zeros ends the table, since the help functions get a pointer and no length. The
    // table's own address is compared further down.
    static const queue_help_pair table[] = {{1050, 66586}, {1052, 66588}, {0, 0}};
    win_forget_help();
    ShowHelpFinder(nullptr);
    uint32_t command = 0;
    char file[512] = {};
    ASSERT_EQ(win_last_help(file, sizeof file, &command), 1);
    EXPECT_EQ(command, 11u);
    EXPECT_NE(std::string(file).find(".hlp"), std::string::npos) << file;
    ShowHelpContextMenu(nullptr, table);
    win_last_help(nullptr, 0, &command);
    EXPECT_EQ(command, 10u);
    EXPECT_EQ(win_last_help_data(), reinterpret_cast<uintptr_t>(table));

    win_register_class("queue-help-test", win_default_proc);
    win_window *dialog = win_create("queue-help-test", "d", 0, 0, 0, 100, 100, nullptr);
    win_window *inside = win_create("queue-help-test", "c", 0, 0, 0, 10, 10, dialog);
    win_window *other = win_create("queue-help-test", "o", 0, 0, 0, 100, 100, nullptr);
    ASSERT_NE(inside, nullptr);
    // Clearing the record lets the next check prove that a refused control made no help call at
    // all, not just a different one.
    win_forget_help();
    EXPECT_FALSE(ShowHelpForControl(dialog, other, table)) << "a window outside the dialog";
    EXPECT_EQ(win_last_help(nullptr, 0, nullptr), 0);
    EXPECT_TRUE(ShowHelpForControl(dialog, inside, table));
    win_last_help(nullptr, 0, &command);
    EXPECT_EQ(command, 12u);
    EXPECT_TRUE(ShowHelpForControl(dialog, dialog, table));
    win_destroy(other);
    win_destroy(dialog);
}

}  // namespace
