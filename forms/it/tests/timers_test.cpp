// Named timers over the toolkit's timers on the window system's stopped clock: names per
// owner, the statuses of the timer list, the expiry ring taken oldest first, the current
// stack, and replay, during which no toolkit timer runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/test_host.h"
#include "iftm.h"
#include "ittl.h"
#include "kolvane.h"
#include "win.h"

namespace {

// The headless toolkit with its window system and nothing else, on the stopped clock.
struct bare_toolkit {
    // The clock is stopped before the context and the window system are made, so no timer here
    // ever counts real time. The chain in ready ends at the first call that fails; the fixture
    // must look at ready before it uses the context.
    bare_toolkit()
    {
        win_use_manual_clock();
        context = utcnc();
        ui_application_attrs app{};
        ui_ws_attrs ws{};
        ready = ssuiapst(0x400000, 0, 1) == 0 && uiapst(context, &app) == 0 && uiwsst(context, &ws) == 0;
    }
    // Goes down in the reverse order of the constructor: the window system, the application, then
    // the context both were started on.
    ~bare_toolkit()
    {
        uiwssh(context);
        uiapsh(context);
        utcnd(context);
    }
    ut_context *context = nullptr;
    bool ready = false;
};

struct Timers : ::testing::Test {
    forms_contexts f;
    bare_toolkit *tk = nullptr;
    ittl_list *list = nullptr;
    // Names in the order their callbacks ran. The list's own ring is separate: an entry stays
    // there until next() takes it, whatever is recorded here.
    std::vector<std::string> fired;

    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        tk = new bare_toolkit;
        ASSERT_TRUE(tk->ready);
        f.common->application = tk->context;
        ASSERT_EQ(ittl_create_timer_list(f.common, &list), 0);
    }
    // The list goes while its toolkit still exists, since its timers may hold toolkit timers. The
    // pointer is cleared last because f outlives this body and would otherwise keep a deleted
    // context.
    void TearDown() override
    {
        EXPECT_EQ(ittl_destroy_timer_list(list), 0);
        delete tk;
        f.common->application = nullptr;
    }
    // The data is the fixture that add() passed. The name is copied by its length, so the record
    // stays good after the timer is deleted.
    static void note(const ittla *expiry)
    {
        static_cast<Timers *>(expiry->data)->fired.emplace_back(expiry->name, expiry->name_length);
    }
    // One number carries both results: a positive id, or the status negated, so a used name gives
    // -ITTL_NAME_USED.
    int32_t add(const char *name, int32_t interval, int32_t owner = 1, uint32_t options = ITTL_ONCE)
    {
        const ittla a{name, uint32_t(std::strlen(name)), interval, options, note, this, owner};
        int32_t id = 0;
        const int32_t status = ittl_add_timer(list, &a, &id);
        return status ? -status : id;
    }
    // Moving the clock is followed by one run of the toolkit's loop, so the callbacks of timers
    // now due have run on return.
    void advance(uint32_t ms)
    {
        win_advance_clock(ms);
        int quit = 0;
        uiwsrnb(tk->context, &quit);
    }
    // Gives the name of the oldest expiry, or the status as decimal text. Success also puts that
    // timer on the current stack, so each name returned needs its own pop or reschedule.
    std::string next()
    {
        ittla e{};
        const int32_t status = ittl_next_expired(list, &e);
        return status ? std::to_string(status) : std::string(e.name, e.name_length);
    }
};

TEST_F(Timers, NamesAreUniquePerOwnerInAnyCase)
{
    ASSERT_GT(add("poll", 1000), 0);
    EXPECT_EQ(add("POLL", 1000), -ITTL_NAME_USED);
    EXPECT_GT(add("Poll", 1000, 2), 0);  // another owner may use it
    // 31 characters are refused; the next line's 30 are the longest name accepted.
    EXPECT_EQ(add("A23456789012345678901234567890X", 1000), -ITTL_NAME_TOO_LONG);
    EXPECT_GT(add("A23456789012345678901234567890", 1000), 0);
    EXPECT_EQ(add("", 1000), -ITTL_EMPTY_NAME);
    int32_t id = 0;
    EXPECT_EQ(ittl_find_timer(list, "pOlL", 4, 2, &id), 0);
    const char *name = nullptr;
    ASSERT_EQ(ittl_timer_name(list, id, &name), 0);
    // Added as "Poll", the name is kept in capitals.
    EXPECT_STREQ(name, "POLL");
    EXPECT_EQ(ittl_find_timer(list, "poll", 4, 3, &id), 1);
    EXPECT_EQ(id, 0);
}

TEST_F(Timers, ExpiriesComeFromTheToolkitClockOldestFirst)
{
    add("LATE", 300);
    add("EARLY", 100);
    advance(99);
    EXPECT_EQ(next(), "8015");  // an empty ring
    // The clock reaches 100 and then 300, so both expiries are queued before the first is taken,
    // in due order although LATE was added first.
    advance(1);
    advance(200);
    EXPECT_EQ(fired, (std::vector<std::string>{"EARLY", "LATE"}));
    EXPECT_EQ(next(), "EARLY");
    const char *current = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(ittl_current_timer(list, &current, &length), 0);
    EXPECT_EQ(std::string(current, length), "EARLY");
    EXPECT_EQ(next(), "LATE");  // now on top of EARLY
    ASSERT_EQ(ittl_current_timer(list, &current, &length), 0);
    EXPECT_EQ(std::string(current, length), "LATE");
    EXPECT_EQ(ittl_pop_current_timer(list), 0);
    EXPECT_EQ(ittl_pop_current_timer(list), 0);
    EXPECT_EQ(ittl_pop_current_timer(list), ITTL_NO_TIMER);  // popping an empty stack
    EXPECT_EQ(ittl_current_timer(list, &current, &length), ITTL_NO_TIMER);
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(Timers, ARepeatingTimerIsScheduledAgainWhileCurrent)
{
    add("TICK", 50, 1, ITTL_ONCE | ITTL_REPEAT);
    advance(50);
    ASSERT_EQ(next(), "TICK");
    advance(500);  // a one-shot toolkit timer: nothing fires until it is scheduled again
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(ittl_reschedule_timer(list, 0, 1), 0);
    // The first call used up the current timer, so a second finds none.
    EXPECT_EQ(ittl_reschedule_timer(list, 0, 1), ITTL_NO_TIMER);
    advance(50);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(Timers, ABadIntervalLeavesTheTimerAsItWas)
{
    const int32_t id = add("T", 100);
    EXPECT_EQ(ittl_change_timer(list, id, 1, 0, 1, 1), ITTL_BAD_INTERVAL);
    uint32_t options = 0;
    ASSERT_EQ(ittl_timer_options(list, id, &options), 0);
    EXPECT_EQ(options, ITTL_ONCE | ITTL_REPEAT);  // the repeat option was applied before
    // The refused change did not restart the count either: the 100 still runs from the add.
    advance(100);
    EXPECT_EQ(fired.size(), 1u);  // still its old interval
    EXPECT_EQ(ittl_change_timer(list, id + 7, 1, 10, 0, 0), ITTL_NO_TIMER);
    EXPECT_EQ(ittl_timer_options(list, id + 7, &options), ITTL_NO_TIMER);
}

TEST_F(Timers, ChangingAQueuedTimerTakesItOutOfTheRingAndStartsItAgain)
{
    const int32_t id = add("T", 100);
    advance(100);
    ASSERT_EQ(fired.size(), 1u);
    // The callback has already run, so fired stays at 1; only the queued expiry is withdrawn. The
    // new 200 counts from here, from 100 to 300 on the clock.
    EXPECT_EQ(ittl_change_timer(list, id, 1, 200, 0, 0), 0);
    EXPECT_EQ(next(), "8015");
    advance(199);
    EXPECT_EQ(fired.size(), 1u);
    advance(1);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(Timers, DeletingTheCurrentTimerKeepsItUntilPopped)
{
    const int32_t id = add("ONCE", 20);
    advance(20);
    ASSERT_EQ(next(), "ONCE");
    EXPECT_EQ(ittl_delete_timer(list, id), 0);
    uint32_t options = 0;
    EXPECT_EQ(ittl_timer_options(list, id, &options), ITTL_NO_TIMER);
    const char *current = nullptr;
    // The length may be left out by passing null.
    ASSERT_EQ(ittl_current_timer(list, &current, nullptr), 0);
    EXPECT_STREQ(current, "ONCE");  // its trigger still names it
    EXPECT_EQ(ittl_pop_current_timer(list), 0);
    EXPECT_EQ(ittl_delete_timer(list, id), ITTL_NO_TIMER);
}

TEST_F(Timers, DuringReplayNoToolkitTimerRunsAndTheRecordedExpiryFires)
{
    // The flag has to be set before the add, which then makes the timer without a toolkit timer.
    f.engine->ifgc_flg |= IFGC_PLAYING;
    const int32_t id = add("POLL", 30, 4);
    ASSERT_GT(id, 0);
    EXPECT_EQ(list->first->toolkit, nullptr);
    advance(1000);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(ittl_replay_timer_event(list, 4, "nothing"), ITTL_NO_TIMER);
    EXPECT_EQ(ittl_replay_timer_event(list, 4, "poll"), 0);
    EXPECT_EQ(fired, std::vector<std::string>{"POLL"});
    EXPECT_EQ(next(), "POLL");
    EXPECT_EQ(ittl_pop_current_timer(list), 0);
    // When play ends the timers get their toolkit timers again.
    f.engine->ifgc_flg &= ~IFGC_PLAYING;
    EXPECT_EQ(ittl_restart_timers(list, list->first), 0);
    EXPECT_NE(list->first->toolkit, nullptr);
    // The 30 counts from the restart; the 1000 that passed during replay do not make it due. The
    // replayed expiry was the first of the two.
    advance(30);
    EXPECT_EQ(fired.size(), 2u);
}

}  // namespace
