// Timers on the stopped platform clock: the run loop dispatches their events on the owning
// thread, the shared system timer is re-armed for the earliest one, long waits are bridged.
#include "../../gui/tests/toolkit_fixture.h"

#include <string>

namespace {

// Drives timers on a clock that moves only when a test advances it. A timer made here carries a
// pointer to its own letter; when its event is dispatched, the callback appends that letter to a
// shared string, so the string shows both which timers fired and in what order.
class Timers : public Toolkit {
protected:
    std::string fired;

    static int record(ut_context *, ui_event *event, void *user)
    {
        EXPECT_EQ(event->word[0], uintptr_t(UIEV_TIMER));
        auto *pair = static_cast<std::pair<Timers *, char> *>(user);
        pair->first->fired += pair->second;
        return 0;
    }

    // Timers keep the addresses of these pairs as user data, so the array has to stay in place as
    // long as they can fire.
    std::pair<Timers *, char> names[4] = {{this, 'a'}, {this, 'b'}, {this, 'c'}, {this, 'd'}};

    ui_timer *make(int index)
    {
        ui_timer_attrs attrs{};
        attrs.mask = UITMA_CALLBACK;
        attrs.callback = record;
        attrs.user_data = &names[index];
        ui_timer *timer = uitmc(context, &attrs);
        // A fatal assertion cannot be used in a function that returns a value, so a failed
        // creation is only reported here.
        EXPECT_NE(timer, nullptr);
        return timer;
    }

    void advance(uint32_t ms)
    {
        // Reaching the due time only posts an event; the callback runs when the queue is drained.
        win_advance_clock(ms);
        drain();
    }
};

TEST_F(Timers, ShortStartFiresOnTheNextDispatchWithoutWaiting)
{
    ui_timer *t = make(0);
    // Starts of 10 ms or less post their event directly, so no clock step is needed.
    ASSERT_EQ(uitmsc(context, t, 5), 0);
    drain();
    EXPECT_EQ(fired, "a");
    drain();
    EXPECT_EQ(fired, "a") << "a timer fires once per start";
    EXPECT_EQ(uitmd(context, t), 0);
}

TEST_F(Timers, FiresWhenDueAndNotBefore)
{
    ui_timer *t = make(0);
    ASSERT_EQ(uitmsc(context, t, 50), 0);
    advance(49);
    EXPECT_EQ(fired, "");
    // The result is the clock minus the due time: 49 - 50 = -1 here, and 1050 - 50 = 1000 at the
    // end.
    EXPECT_EQ(uitmex(context, t), -1);
    advance(1);
    EXPECT_EQ(fired, "a");
    advance(1000);
    EXPECT_EQ(fired, "a");
    EXPECT_EQ(uitmex(context, t), 1000);
}

TEST_F(Timers, EqualDueTimesFireNewestStartFirstAndEarlierOnesBeforeLater)
{
    ui_timer *a = make(0), *b = make(1), *c = make(2), *d = make(3);
    ASSERT_EQ(uitmsc(context, c, 300), 0);
    ASSERT_EQ(uitmsc(context, a, 100), 0);
    // Insertion stops at the first timer not due earlier, so b goes ahead of a and the armed list
    // ends as b, a, d, c.
    ASSERT_EQ(uitmsc(context, b, 100), 0);
    ASSERT_EQ(uitmsc(context, d, 200), 0);
    advance(100);
    EXPECT_EQ(fired, "ba");
    advance(100);
    EXPECT_EQ(fired, "bad");
    advance(100);
    EXPECT_EQ(fired, "badc");
}

TEST_F(Timers, LongWaitIsBridgedByRearmingTheSystemTimer)
{
    ui_timer *t = make(0);
    ASSERT_EQ(uitmsc(context, t, 100000), 0);
    // One system wait is capped at 65535 ms. That firing finds nothing due and re-arms for the
    // remaining 34465, so the next step stops 1 ms short.
    advance(65535);
    EXPECT_EQ(fired, "");
    advance(34464);
    EXPECT_EQ(fired, "");
    advance(1);
    EXPECT_EQ(fired, "a");
}

TEST_F(Timers, CancelDropsAQueuedButUndispatchedEvent)
{
    ui_timer *t = make(0);
    ASSERT_EQ(uitmsc(context, t, 5), 0);   // queued, not yet dispatched
    // The event is already in the queue and the timer idle, so cancelling has to remove the event
    // itself.
    ASSERT_EQ(uitmca(context, t), 0);
    drain();
    EXPECT_EQ(fired, "");

    ASSERT_EQ(uitmsc(context, t, 40), 0);
    ASSERT_EQ(uitmca(context, t), 0);
    advance(100);
    EXPECT_EQ(fired, "") << "a cancelled armed timer does not fire";
}

TEST_F(Timers, RestartPushesTheDueTimeBack)
{
    ui_timer *t = make(0);
    ASSERT_EQ(uitmsc(context, t, 50), 0);
    advance(30);
    // The due time moves from 50 to 80: nothing fires at 60, and the last step reaches 80.
    ASSERT_EQ(uitmsc(context, t, 50), 0);
    advance(30);
    EXPECT_EQ(fired, "");
    advance(20);
    EXPECT_EQ(fired, "a");
}

TEST_F(Timers, NeverStartedTimerReportsTheMarker)
{
    ui_timer *t = make(0);
    // The due time stays zero until a first start, and zero yields the marker.
    EXPECT_EQ(uitmex(context, t), UITM_NEVER_STARTED);
}

TEST_F(Timers, SuspendedTimersWaitAndResumeFiresTheOverdueOnes)
{
    ui_timer *t = make(0);
    ASSERT_EQ(uitmsc(context, t, 20), 0);
    uitmzSuspend(context);
    advance(500);
    EXPECT_EQ(fired, "");
    uitmzResume(context);
    // The timer is 480 ms overdue on resume, but arming waits at least 10 ms, so it fires at 510
    // and not at 509.
    advance(9);
    EXPECT_EQ(fired, "");
    advance(1);
    EXPECT_EQ(fired, "a");
}

TEST_F(Timers, AttributesReplaceTheCallbackAndRestrictToOneBit)
{
    ui_timer *t = make(0);
    ui_timer_attrs attrs{};
    // The mask selects what is read back, so it must be set before the call.
    attrs.mask = UITMA_CALLBACK;
    ASSERT_EQ(uitmg(context, t, &attrs), 0);
    EXPECT_EQ(attrs.user_data, &names[0]);
    attrs.user_data = &names[1];
    ASSERT_EQ(uitms(context, t, &attrs), 0);
    ASSERT_EQ(uitmsc(context, t, 1), 0);
    drain();
    EXPECT_EQ(fired, "b");
    attrs.mask = 0xFFFFFFFF;
    uitmu(context, &attrs);
    EXPECT_EQ(attrs.mask, 0x1u);

    attrs.callback = nullptr;
    ASSERT_EQ(uitms(context, t, &attrs), 0);
    // The start still succeeds and posts an event; there is just no callback to run.
    ASSERT_EQ(uitmsc(context, t, 1), 0);
    drain();
    EXPECT_EQ(fired, "b") << "a timer without a callback fires nothing";
}

TEST_F(Timers, ACallbackRestartingItsTimerRepeats)
{
    struct repeat {
        ui_timer *timer;
        int count;
    } state{nullptr, 0};
    ui_timer_attrs attrs{};
    attrs.mask = UITMA_CALLBACK;
    attrs.callback = [](ut_context *ctx, ui_event *event, void *user) {
        auto *s = static_cast<repeat *>(user);
        EXPECT_EQ(reinterpret_cast<ui_timer *>(event->word[1]), s->timer);
        // The timer is already idle when its event is dispatched, so it can be started again from
        // here. The third call does not restart it, and the last two of the five steps add
        // nothing.
        if (++s->count < 3)
            uitmsc(ctx, s->timer, 100);
        return 0;
    };
    attrs.user_data = &state;
    state.timer = uitmc(context, &attrs);
    ASSERT_EQ(uitmsc(context, state.timer, 100), 0);
    for (int i = 0; i < 5; ++i)
        advance(100);
    EXPECT_EQ(state.count, 3);
}

TEST_F(Timers, ShutdownEndsArmedAndIdleTimers)
{
    // One idle and one armed timer make the shutdown empty both lists.
    make(0);
    ui_timer *armed = make(1);
    ASSERT_EQ(uitmsc(context, armed, 1000), 0);
    // The fixture's shut-down frees both; the sanitizer build reports any left behind.
}

}  // namespace
