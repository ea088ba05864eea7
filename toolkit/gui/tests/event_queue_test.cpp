// The event queue's rules: client codes, derived events and their ranges, resize
// coalescing, drops for dying targets, the key chain up to the window system, callback
// records, and events that another thread posts waking the loop.
#include "toolkit_fixture.h"

#include <thread>

namespace {

// The three words a key event carries in words 3, 4 and 5, copied inside the callback so that a
// test can compare them once dispatch is over.
struct key_seen {
    uintptr_t code, character, modifiers;
};

// What one view's callback was given. Each event adds one entry to codes and one to word2, but
// keys grows only for UIEV_KEY, so an index into keys does not match an index into the other two.
struct view_log {
    std::vector<uint32_t> codes;
    std::vector<uintptr_t> word2;
    std::vector<key_seen> keys;
    // While this is nonzero, log_view marks each key event as taken.
    int claim_keys = 0;
};

int log_view(ut_context *, ui_event *event, void *user)
{
    auto *log = static_cast<view_log *>(user);
    log->codes.push_back(uint32_t(event->word[0]));
    log->word2.push_back(event->word[2]);
    if (event->word[0] == UIEV_KEY)
        log->keys.push_back({event->word[3], event->word[4], event->word[5]});
    // Word 7 is how a callback claims a key. Left at zero, the key goes on to the parent view and
    // in the end to the window system.
    if (event->word[0] == UIEV_KEY && log->claim_keys)
        event->word[7] = 1;
    return 0;
}

class EventQueue : public Toolkit {
protected:
    view_log log;
    // Makes a view of 50 by 20 at the parent's origin, with log_view as its callback. Events for
    // the view land in the log that into points to, so views with separate logs can be told apart.
    ui_view *make_view(ui_view *parent, view_log *into)
    {
        ui_view_attrs attrs{};
        attrs.mask = 0x1 | 0x10;
        attrs.callback = log_view;
        attrs.user_data = into;
        attrs.width = 50;
        attrs.height = 20;
        return uivwc(context, uidnvc(), parent, &attrs, nullptr);
    }
};

TEST_F(EventQueue, ClientEventCodesNeedTheClientBit)
{
    // 0x7FFF is the highest code without the bit 0x8000 and 0x8000 the lowest with it, so the pair
    // stands on both sides of the limit. Codes without the bit are refused with status 8.
    struct { uint32_t code; int status; } cases[] = {{0x7FFF, 8}, {0x8000, 0}, {0x8123, 0}, {12, 8}};
    for (auto c : cases) {
        ui_event event{};
        event.word[0] = c.code;
        // Both ways of queueing, posted and deferred, apply the same check, so every accepted code
        // is queued twice here.
        EXPECT_EQ(uieqws(context, &event, sizeof event), c.status) << c.code;
        EXPECT_EQ(uieqwsd(context, &event, sizeof event), c.status) << c.code;
    }
    // A status of 0 says only that the event was queued. Draining shows that the accepted codes
    // are also dispatched to the window system.
    drain();
    EXPECT_TRUE(ws_saw(0x8000));
    EXPECT_TRUE(ws_saw(0x8123));
}

TEST_F(EventQueue, DerivedEventsAreClassifiedByRange)
{
    // Two of the codes fall in no accepted range and are refused with 17. Only the returned status
    // is checked here, not what a dispatch does with the events.
    struct { uint32_t code; int status; } cases[] = {
        {0x3001, 17}, {0x0800, 17}, {0x1001, 0}, {0x2001, 0}, {0x0013, 0}};
    ui_view *view = make_view(uiwnzTopView(root), &log);
    for (auto c : cases) {
        ui_event event{};
        event.word[0] = c.code;
        // The mask 0x7F00 picks the kind of target: 0x1001 gives 0x1000 and needs a view, 0x2001
        // gives 0x2000 and needs a window, and 0x0013 gives 0 and goes without a target.
        event.word[1] = (c.code & 0x7F00) == 0x1000 ? reinterpret_cast<uintptr_t>(view)
                        : (c.code & 0x7F00) == 0x2000 ? reinterpret_cast<uintptr_t>(root) : 0;
        EXPECT_EQ(uiezEnqueueDerived(context, &event), c.status) << c.code;
    }
}

TEST_F(EventQueue, ResizeIsQueuedOnceUntilDispatched)
{
    ui_view *view = make_view(uiwnzTopView(root), &log);
    // Events left over from making the view must be out of the way, or they would mix with those
    // the test counts.
    drain();
    log.codes.clear();
    EXPECT_EQ(uiezEnqueueResize(context, view), 0);
    // The second request also returns 0 although it adds no event, so a caller cannot tell from
    // the status that its request was merged with a waiting one.
    EXPECT_EQ(uiezEnqueueResize(context, view), 0);
    drain();
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), uint32_t(UIEV_RESIZE)), 1);
    // Word 2 packs the height side above the width side. The view lies at 0, 0, so the value is 20
    // * 65536 + 50 = 1310770.
    EXPECT_EQ(log.word2.back(), (20u << 16) | 50u) << "x + width, y + height of the view";
    // Once the first resize has been dispatched a new request counts again, even though the view's
    // size has not changed. The log was not cleared, so the total becomes 2.
    EXPECT_EQ(uiezEnqueueResize(context, view), 0);
    drain();
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), uint32_t(UIEV_RESIZE)), 2);
}

TEST_F(EventQueue, EventsForADyingViewAreDropped)
{
    ui_view *view = make_view(uiwnzTopView(root), &log);
    drain();
    log.codes.clear();
    // The destruction is only requested here and waits for a dispatch. The event below is
    // therefore posted to a view that is dying but not yet gone.
    ASSERT_EQ(uivwd(context, view), 0);
    ui_event event{};
    event.word[0] = 0x1050;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    // The event is accepted with 0 and dropped later. The loss shows only in the log, where 0x1050
    // never appears and the destroy is the last thing the view hears.
    EXPECT_EQ(uiezEnqueueDerived(context, &event), 0);
    drain();
    EXPECT_EQ(log.codes.back(), uint32_t(UIEV_DESTROY));
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), 0x1050u), 0);
}

// Many views made and some of them freed in a scattered order: each view still there gets its
// event once, and none of the freed ones is taken for a live view.
TEST_F(EventQueue, AmongManyViewsOnlyTheFreedOnesLoseTheirEvents)
{
    constexpr int kViews = 1000;
    std::vector<ui_view *> views;
    for (int i = 0; i < kViews; ++i)
        views.push_back(make_view(uiwnzTopView(root), &log));
    drain();
    std::vector<bool> freed(kViews, false);
    for (int i = 0; i < kViews; ++i) {
        // 7919 and 1000 share no factor, so k takes each value from 0 to 999 exactly once, in the
        // order 0, 919, 838, 757 and so on. The largest product, 999 * 7919, still fits an int.
        const int k = (i * 7919) % kViews;
        // This picks 334 multiples of 3 and 200 of 5, less the 67 counted twice, so 467 views are
        // freed and 533 stay.
        if (k % 3 == 0 || k % 5 == 0) {
            ASSERT_EQ(uivwd(context, views[size_t(k)]), 0);
            freed[size_t(k)] = true;
            // Draining inside the loop completes each destruction before the next one is
            // requested, so the views go one at a time and not in one batch.
            drain();
        }
    }
    log.codes.clear();
    log.word2.clear();
    for (int i = 0; i < kViews; ++i) {
        ui_event event{};
        event.word[0] = 0x1050;
        // The addresses of freed views are posted too, and the queue must accept them with 0. The
        // test makes no view after the freeing, so none of these addresses is handed to a newer
        // view of its own.
        event.word[1] = reinterpret_cast<uintptr_t>(views[size_t(i)]);
        // The index travels in word 2, which lets the log tell which view an event was meant for
        // although all the views share one log.
        event.word[2] = uintptr_t(i);
        ASSERT_EQ(uiezEnqueueDerived(context, &event), 0);
    }
    drain();
    std::vector<uintptr_t> expected;
    for (int i = 0; i < kViews; ++i)
        if (!freed[size_t(i)])
            expected.push_back(uintptr_t(i));
    // Comparing the whole list catches a missing event, a doubled one, a wrong order and an event
    // for a freed view. It begins 1, 2, 4, 7, 8, 11.
    EXPECT_EQ(log.word2, expected);
}

// Asked for, the views' destructions are dispatched ahead of the rest: the view and its child
// hear their destroy at once, while another view's posted event stays queued for the loop.
TEST_F(EventQueue, ViewDestructionsAreDispatchedOnRequest)
{
    view_log other, child_log;
    ui_view *view = make_view(uiwnzTopView(root), &log);
    make_view(view, &child_log);
    ui_view *bystander = make_view(uiwnzTopView(root), &other);
    drain();
    log.codes.clear();
    child_log.codes.clear();
    other.codes.clear();
    ui_event event{};
    event.word[0] = 0x1050;
    event.word[1] = reinterpret_cast<uintptr_t>(bystander);
    // The bystander's event is queued before the destruction is requested, so a dispatch in order
    // of arrival would deliver it first.
    ASSERT_EQ(uiezEnqueueDerived(context, &event), 0);
    ASSERT_EQ(uivwd(context, view), 0);
    // uivwd by itself does not call the view's callback. The destroy is heard only once something
    // dispatches it.
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), uint32_t(UIEV_DESTROY)), 0);
    // The result is the number of destroys dispatched: one for the view and one for the child that
    // goes with it.
    EXPECT_EQ(uiezDispatchViewDestroys(context), 2);
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), uint32_t(UIEV_DESTROY)), 1);
    EXPECT_EQ(std::count(child_log.codes.begin(), child_log.codes.end(), uint32_t(UIEV_DESTROY)), 1);
    EXPECT_TRUE(other.codes.empty()) << "the bystander's event waits for the loop";
    // With nothing left to destroy the call returns 0 and still leaves the bystander's event
    // alone.
    EXPECT_EQ(uiezDispatchViewDestroys(context), 0);
    drain();
    EXPECT_EQ(std::count(other.codes.begin(), other.codes.end(), 0x1050u), 1);
}

TEST_F(EventQueue, AKeyNoViewTakesReachesTheWindowSystem)
{
    view_log outer_log, inner_log;
    ui_view *outer = make_view(uiwnzTopView(root), &outer_log);
    ui_view *inner = make_view(outer, &inner_log);
    ui_event key{};
    key.word[0] = UIEV_KEY;
    // The key is aimed at the inner view, so it has to climb through the outer one before the
    // window system can get it.
    key.word[1] = reinterpret_cast<uintptr_t>(inner);
    key.word[3] = 'Q';
    key.word[4] = 'q';
    key.word[5] = UIKY_CONTROL;
    ASSERT_EQ(uiezEnqueueDerived(context, &key), 0);
    drain();
    EXPECT_EQ(std::count(inner_log.codes.begin(), inner_log.codes.end(), uint32_t(UIEV_KEY)), 1);
    EXPECT_EQ(std::count(outer_log.codes.begin(), outer_log.codes.end(), uint32_t(UIEV_KEY)), 1)
        << "an ordinary view passes an unclaimed key to its parent";
    ASSERT_TRUE(ws_saw(UIEV_WS_KEY));
    // The window system gets the key under another code and with its words moved down by one:
    // words 3, 4 and 5 of the key arrive as words 2, 3 and 4.
    const recorded_event &seen = ws_events.back();
    EXPECT_EQ(seen.word2, uintptr_t('Q'));
    EXPECT_EQ(seen.word3, uintptr_t('q'));
    EXPECT_EQ(seen.word4, uintptr_t(UIKY_CONTROL));

    // The first key left a UIEV_WS_KEY in the record, which would hide whether the second one also
    // got through.
    ws_events.clear();
    // The parent claims the key and not the view it was aimed at, so the key climbs one level and
    // ends there.
    outer_log.claim_keys = 1;
    ASSERT_EQ(uiezEnqueueDerived(context, &key), 0);
    drain();
    EXPECT_FALSE(ws_saw(UIEV_WS_KEY)) << "a claimed key stops in the chain";
}

// Adds word 2 of the event to the int behind user, so that a sum shows which events arrived and
// how often.
int count_callback(ut_context *, ui_event *event, void *user)
{
    *static_cast<int *>(user) += int(event->word[2]);
    return 0;
}

TEST_F(EventQueue, CallbackRecordsGetTheirEvents)
{
    int total = 0;
    // A timer's record holds the callback in its first slot and the user data in its second. Word
    // 1 of the event points to the record and not to a view.
    void *timer_record[2] = {reinterpret_cast<void *>(count_callback), &total};
    ui_event expiry{};
    expiry.word[0] = UIEV_TIMER;
    expiry.word[1] = reinterpret_cast<uintptr_t>(timer_record);
    expiry.word[2] = 5;
    ASSERT_EQ(uiezPostTimer(context, 0, &expiry), 0);
    // The record of a 0x4101 event has another layout: the callback stands in slot 5 and its user
    // data in slot 6.
    void *record[7] = {};
    record[5] = reinterpret_cast<void *>(count_callback);
    record[6] = &total;
    ui_event derived{};
    derived.word[0] = 0x4101;
    derived.word[1] = reinterpret_cast<uintptr_t>(record);
    derived.word[2] = 100;
    ASSERT_EQ(uiezEnqueueDerived(context, &derived), 0);
    drain();
    // 5 from the timer and 100 from the derived event. The amounts differ so that a fault can be
    // read from the sum: a timer delivered twice would give 110, a lost one 100.
    EXPECT_EQ(total, 105);
}

// Stops the loop on 0x8042 alone, so other events that reach the window system's callback do not
// end the test early.
int quit_on_client(ut_context *context, ui_event *event, void *user)
{
    if (event->word[0] == 0x8042) {
        *static_cast<int *>(user) = 1;
        uiwsqu(context);
    }
    return 0;
}

TEST_F(EventQueue, AnEventFromAnotherThreadWakesTheBlockingLoop)
{
    int seen = 0;
    ui_ws_attrs attrs{};
    attrs.mask = 0x1;
    attrs.callback = quit_on_client;
    attrs.user_data = &seen;
    ASSERT_EQ(uiwss(context, &attrs), 0);
    drain();
    // The id is read here, on the thread that will run the loop. Read inside the lambda it would
    // name the posting thread.
    uint32_t owner = win_thread_id();
    std::thread other([this, owner] {
        ui_event event{};
        event.word[0] = 0x8042;
        EXPECT_EQ(uiezPostTimer(context, owner, &event), 0);
    });
    // This blocks until the callback asks to quit. The event may be posted before or after the
    // loop starts to wait, and both must work; a lost wake-up would show as a hang and not as a
    // failed check.
    EXPECT_EQ(uiwsru(context), 0);
    // The thread uses the fixture and its context, so it must end before the test does. Destroying
    // a std::thread that was not joined would also end the whole process.
    other.join();
    EXPECT_EQ(seen, 1);
}

TEST_F(EventQueue, PostedEventsGoBeforeDeferredOnes)
{
    drain();
    ws_events.clear();
    ui_event event{};
    event.word[0] = 0x8001;
    // The deferred event is queued first, so the order checked below cannot come from arrival. The
    // same ui_event is then refilled for the second call, which relies on the queue having kept a
    // copy.
    ASSERT_EQ(uieqwsd(context, &event, sizeof event), 0);
    event.word[0] = 0x8002;
    ASSERT_EQ(uieqws(context, &event, sizeof event), 0);
    drain();
    ASSERT_EQ(ws_events.size(), 2u);
    EXPECT_EQ(ws_events[0].code, 0x8002u) << "the posted list goes first";
    EXPECT_EQ(ws_events[1].code, 0x8001u);
}

}  // namespace

namespace {

TEST_F(EventQueue, DamageOfAChildIsPaintedBeforeItsParentAndMerged)
{
    view_log parent_log, child_log;
    ui_view *parent = make_view(uiwnzTopView(root), &parent_log);
    ui_view *child = make_view(parent, &child_log);
    drain();
    ui_rect first{0, 0, 5, 5}, second{10, 2, 5, 5};
    // The parent is damaged before the child, so the child coming first below is the queue's
    // choice and not the order of the calls.
    ASSERT_EQ(uiezDamageRegion(context, parent, 1, &first), 0);
    ASSERT_EQ(uiezDamageRegion(context, child, 1, &first), 0);
    // This joins the child's waiting damage, so three requests make only two events to dispatch.
    ASSERT_EQ(uiezDamageRegion(context, child, 1, &second), 0);
    ASSERT_EQ(uiezDispatchFirst(context, UIEQ_DAMAGE), 1);
    ASSERT_EQ(child_log.codes.back(), uint32_t(UIEV_DAMAGE)) << "the child's damage goes first";
    EXPECT_EQ(std::count(child_log.codes.begin(), child_log.codes.end(), uint32_t(UIEV_DAMAGE)), 1)
        << "one node per view";
    ASSERT_EQ(uiezDispatchFirst(context, UIEQ_DAMAGE), 1);
    EXPECT_EQ(parent_log.codes.back(), uint32_t(UIEV_DAMAGE));
    // The queue is empty after one event for the child and one for the parent, and the dispatch
    // reports that with 0.
    EXPECT_EQ(uiezDispatchFirst(context, UIEQ_DAMAGE), 0);
}

}  // namespace

namespace {

// seen holds every code in the order of dispatch, nested ones included, while seen_inside holds
// just those that arrived during the nested run.
struct nested_run {
    std::vector<uint32_t> seen;
    std::vector<uint32_t> seen_inside;
};

int nest_on_first(ut_context *context, ui_event *event, void *user)
{
    auto *run = static_cast<nested_run *>(user);
    uint32_t code = uint32_t(event->word[0]);
    // The code is recorded before the nested run starts, so 0x8001 itself stays out of
    // seen_inside.
    run->seen.push_back(code);
    if (code == 0x8001) {
        // A nested, non-blocking level, as a modal run would make: the deferred event
        // must wait for the outermost level.
        int quit = 0;
        // A count is kept and not an iterator, because the nested run calls this function again
        // and its push_back may move the vector's storage.
        size_t before = run->seen.size();
        uiwsrnb(context, &quit);
        run->seen_inside.assign(run->seen.begin() + long(before), run->seen.end());
    }
    // 0x8003 is the last deferred event, so quitting on it lets everything queued before it be
    // dispatched first.
    if (code == 0x8003)
        uiwsqu(context);
    return 0;
}

TEST_F(EventQueue, DeferredEventsWaitWhileANestedLevelRuns)
{
    nested_run run;
    ui_ws_attrs attrs{};
    attrs.mask = 0x1;
    attrs.callback = nest_on_first;
    attrs.user_data = &run;
    ASSERT_EQ(uiwss(context, &attrs), 0);
    // 0x8002 and 0x8003 are deferred, 0x8001 and 0x8004 posted. The outer loop takes 0x8001, whose
    // callback runs a nested level that may take only 0x8004. Back in the outer loop 0x8002
    // follows, and 0x8003 ends it.
    ui_event event{};
    event.word[0] = 0x8002;
    ASSERT_EQ(uieqwsd(context, &event, sizeof event), 0);
    event.word[0] = 0x8001;
    ASSERT_EQ(uieqws(context, &event, sizeof event), 0);
    event.word[0] = 0x8004;
    ASSERT_EQ(uieqws(context, &event, sizeof event), 0);
    event.word[0] = 0x8003;
    ASSERT_EQ(uieqwsd(context, &event, sizeof event), 0);
    ASSERT_EQ(uiwsru(context), 0);
    EXPECT_EQ(run.seen_inside, (std::vector<uint32_t>{0x8004})) << "no deferred event inside";
    std::vector<uint32_t> client;
    // The callback may also hear the window system's own events, so only codes with the client bit
    // are compared.
    for (uint32_t code : run.seen)
        if (code & 0x8000)
            client.push_back(code);
    EXPECT_EQ(client, (std::vector<uint32_t>{0x8001, 0x8004, 0x8002, 0x8003}));
}

int count_destroys(ut_context *, ui_event *event, void *user)
{
    if (event->word[0] == UIEV_WIN_DESTROY)
        ++*static_cast<int *>(user);
    return 0;
}

TEST_F(EventQueue, ASecondWindowDestroyDoesNothing)
{
    int destroys = 0;
    uiwnzSetCallback(root, count_destroys, &destroys);
    ui_event destroy{};
    destroy.word[0] = UIEV_WIN_DESTROY;
    destroy.word[1] = reinterpret_cast<uintptr_t>(root);
    ASSERT_EQ(uiezEnqueueDerived(context, &destroy), 0);
    // Both destroys are accepted while the window still exists. The second finds it gone when its
    // turn comes and must not reach the callback.
    ASSERT_EQ(uiezEnqueueDerived(context, &destroy), 0);
    drain();
    EXPECT_EQ(destroys, 1);
    ui_window *gone = nullptr;
    // With the root window gone uiwsgr still returns 0, so a caller has to look at the pointer and
    // not only at the status.
    EXPECT_EQ(uiwsgr(context, &gone), 0);
    EXPECT_EQ(gone, nullptr);
}

}  // namespace

namespace {

TEST_F(EventQueue, AKeyOfTheTableReportsOnceAndItsCharacterIsDropped)
{
    ui_view *view = make_view(uiwnzTopView(root), &log);
    uivwmp(context, view);
    ASSERT_EQ(uifst(context, view), 0);
    drain();
    log.codes.clear();
    win_key_input(WIN_KEYDOWN, 13, '\r');   // Enter: the key-down names it, its character follows
    win_key_input(WIN_KEYUP, 13, 0);
    win_key_input(WIN_KEYDOWN, 'K', 'k');
    drain();
    // A third event would mean that the character following Enter's key-down was reported as a key
    // of its own.
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), uint32_t(UIEV_KEY)), 2)
        << "one event for Enter, one for k";
}

}  // namespace

namespace {

TEST_F(EventQueue, ControlAltAndReleasedAltKeysAreTranslated)
{
    ui_view *view = make_view(uiwnzTopView(root), &log);
    uivwmp(context, view);
    ASSERT_EQ(uifst(context, view), 0);
    drain();
    // The system's own window behind the view is needed to post a character message with no
    // key-down before it.
    win_window *system = reinterpret_cast<win_window *>(ui0mgvh(context, view));
    ASSERT_NE(system, nullptr);
    // One key press with its held modifiers. The system's character may differ from the one
    // expected: Control+A makes 0x01 but the view must see 'a' with UIKY_CONTROL, and a 0 means
    // the press is given no character.
    struct key_case {
        const char *what;
        std::vector<uint32_t> held;   // modifier keys held down during the key
        uint32_t key, character;      // the key pressed and the character message it makes
        uint32_t expected_character, expected_modifiers;
    } cases[] = {
        {"Control+A gives the letter, not the control character", {17}, 'A', 0x01, 'a', UIKY_CONTROL},
        {"Control+1 gives the digit at its key-down", {17}, '1', 0, '1', UIKY_CONTROL},
        {"Control+Shift+2 gives the digit, Shift spent on it", {17, 16}, '2', 0, '@', UIKY_CONTROL},
        {"a plain letter", {}, 'B', 'b', 'b', 0},
    };
    for (const key_case &k : cases) {
        SCOPED_TRACE(k.what);
        log.keys.clear();
        for (uint32_t m : k.held)
            win_key_input(WIN_KEYDOWN, m, 0);
        win_key_input(WIN_KEYDOWN, k.key, k.character);
        // The modifiers must still be down when the key is translated, so the loop runs before any
        // key is released.
        drain();
        win_key_input(WIN_KEYUP, k.key, 0);
        // Releasing the modifiers lets the next case start with none held.
        for (uint32_t m : k.held)
            win_key_input(WIN_KEYUP, m, 0);
        drain();
        // A size of 1 also shows that pressing and releasing Control or Shift makes no key event
        // of its own.
        ASSERT_EQ(log.keys.size(), 1u);
        EXPECT_EQ(log.keys[0].code, 0u);
        EXPECT_EQ(log.keys[0].character, k.expected_character);
        EXPECT_EQ(log.keys[0].modifiers, k.expected_modifiers);
    }
    // a character typed while Alt was held arrives after Alt's release and ends the sequence
    log.keys.clear();
    win_key_input(WIN_KEYDOWN, 18, 0);
    win_key_input(WIN_KEYUP, 18, 0);
    win_post(system, WIN_CHAR, 0xE9, 0);
    drain();
    ASSERT_EQ(log.keys.size(), 1u);
    EXPECT_EQ(log.keys[0].character, 0xE9u);
}

}  // namespace

namespace {

TEST(Utf8Keys, WideCharactersReachViewsAsTheirUtf8Bytes)
{
    win_use_manual_clock();
    ut_context *context = utcnc();
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ui_application_attrs app{};
    app.mask = 0x8000;
    // The character set after the dot decides the form of the characters. type_dead_keys starts
    // without this setting and gets é as the single value 0xE9.
    app.language = ui_string{const_cast<char *>("AMERICAN_AMERICA.UTF8"), -1, 0};
    ASSERT_EQ(uiapst(context, &app), 0);
    ASSERT_EQ(uiwsst(context, nullptr), 0);
    ui_window *root = nullptr;
    ASSERT_EQ(uiwsgr(context, &root), 0);
    view_log log;
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x10;
    attrs.callback = log_view;
    attrs.user_data = &log;
    attrs.width = 50;
    attrs.height = 20;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    ASSERT_NE(view, nullptr);
    uivwmp(context, view);
    ASSERT_EQ(uifst(context, view), 0);
    int quit = 0;
    ASSERT_EQ(uiwsrnb(context, &quit), 0);
    // 0x20AC splits into the bit groups 0010, 000010 and 101100, which give the bytes E2, 82 and
    // AC.
    win_post(reinterpret_cast<win_window *>(ui0mgvh(context, view)), WIN_CHAR, 0x20AC, 0);
    ASSERT_EQ(uiwsrnb(context, &quit), 0);
    ASSERT_EQ(log.keys.size(), 1u);
    EXPECT_EQ(log.keys[0].character, 0xE282ACu) << "the euro sign's three bytes, the first one highest";
    // A character beyond the sixteen bits comes as two messages: the first is held back and
    // the pair reaches the view as one character, its four bytes.
    log.keys.clear();
    auto *system = reinterpret_cast<win_window *>(ui0mgvh(context, view));
    win_post(system, WIN_CHAR, 0xD83D, 0);
    // The loop runs between the two halves, so the first half has to be kept from one run to the
    // next.
    ASSERT_EQ(uiwsrnb(context, &quit), 0);
    EXPECT_TRUE(log.keys.empty());
    // Together the halves make 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, whose UTF-8 bytes are F0
    // 9F 98 80.
    win_post(system, WIN_CHAR, 0xDE00, 0);
    // An ordinary character right after the pair shows that no half is still held back.
    win_post(system, WIN_CHAR, 'x', 0);
    ASSERT_EQ(uiwsrnb(context, &quit), 0);
    ASSERT_EQ(log.keys.size(), 2u);
    EXPECT_EQ(log.keys[0].character, 0xF09F9880u);
    EXPECT_EQ(log.keys[1].character, uint32_t('x'));
    // The Applications key goes on to the system, which asks for the view's context menu.
    log.keys.clear();
    win_key_input(WIN_KEYDOWN, WIN_VK_APPS, 0);
    win_key_input(WIN_KEYUP, WIN_VK_APPS, 0);
    ASSERT_EQ(uiwsrnb(context, &quit), 0);
    EXPECT_TRUE(log.keys.empty());
    // This test does not use the fixture, so it undoes its own start, in reverse: the window
    // system, then the application, then the context.
    EXPECT_EQ(uiwssh(context), 0);
    EXPECT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
}

}  // namespace

namespace {

// With dead keys: under Control or Alt a dead key is no key at all, a key that is dead only
// with Shift gives nothing under Control and Shift, and a composed character arrives whole.
// A thread reads its keyboard layouts once, at its first key, so each test types on a thread
// of its own with the layouts it names.
void on_own_thread(void (*typing)())
{
    // Waiting for the thread keeps the environment changes made in typing from overlapping with
    // another test. A fatal assertion there returns from typing alone.
    std::thread typist(typing);
    typist.join();
}

void type_dead_keys()
{
    setenv("WIN_KEYBOARD_LAYOUTS", "00020409", 1);
    win_use_manual_clock();
    ut_context *context = utcnc();
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    ASSERT_EQ(uiwsst(context, nullptr), 0);
    ui_window *root = nullptr;
    ASSERT_EQ(uiwsgr(context, &root), 0);
    view_log log;
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x10;
    attrs.callback = log_view;
    attrs.user_data = &log;
    attrs.width = 50;
    attrs.height = 20;
    ui_view *view = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    ASSERT_NE(view, nullptr);
    uivwmp(context, view);
    ASSERT_EQ(uifst(context, view), 0);
    int quit = 0;
    ASSERT_EQ(uiwsrnb(context, &quit), 0);
    struct key_case {
        const char *what;
        std::vector<uint32_t> held;
        uint32_t key, character;
        // An empty list means that the press must make no key event at all, which is different
        // from an event with character 0.
        std::vector<uint32_t> expected;   // the characters of the key events
    } cases[] = {
        {"Control and the apostrophe", {17}, 222, 0, {}},
        {"Control, Alt and the apostrophe", {17, 18}, 222, 0, {}},
        {"Control, Shift and 6, dead with Shift only", {17, 16}, '6', 0, {}},
        {"Control and 6 give the digit", {17}, '6', 0, {'6'}},
    };
    for (const key_case &k : cases) {
        SCOPED_TRACE(k.what);
        log.keys.clear();
        for (uint32_t m : k.held)
            win_key_input(WIN_KEYDOWN, m, 0);
        win_key_input(WIN_KEYDOWN, k.key, k.character);
        ASSERT_EQ(uiwsrnb(context, &quit), 0);   // the modifiers are read as the key-down is
        win_key_input(WIN_KEYUP, k.key, 0);
        for (uint32_t m : k.held)
            win_key_input(WIN_KEYUP, m, 0);
        ASSERT_EQ(uiwsrnb(context, &quit), 0);
        std::vector<uint32_t> got;
        for (const auto &key : log.keys)
            got.push_back(key.character);
        EXPECT_EQ(got, k.expected);
    }
    log.keys.clear();
    // The dead apostrophe reports nothing by itself. It waits for the E, and the two arrive as one
    // event with 0xE9.
    win_key_input(WIN_KEYDOWN, 222, '\'');
    win_key_input(WIN_KEYUP, 222, 0);
    win_key_input(WIN_KEYDOWN, 'E', 'e');
    win_key_input(WIN_KEYUP, 'E', 0);
    ASSERT_EQ(uiwsrnb(context, &quit), 0);
    ASSERT_EQ(log.keys.size(), 1u);
    EXPECT_EQ(log.keys[0].character, 0xE9u);
    EXPECT_EQ(uiwssh(context), 0);
    EXPECT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
    // The environment belongs to the whole process, so the setting is removed before later tests
    // run.
    unsetenv("WIN_KEYBOARD_LAYOUTS");
}

TEST(KeyboardLayouts, DeadKeysUnderControlTypeNothingAndComposedCharactersArriveWhole)
{
    on_own_thread(type_dead_keys);
}

void focus_brings_layouts()
{
    setenv("WIN_USER_LANGUAGE", "13", 1);
    setenv("WIN_KEYBOARD_LAYOUTS", "0409,040D", 1);
    win_use_manual_clock();
    ut_context *context = utcnc();
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(context, nullptr), 0);
    ASSERT_EQ(uiwsst(context, nullptr), 0);
    ui_window *root = nullptr;
    ASSERT_EQ(uiwsgr(context, &root), 0);
    view_log log;
    ui_view_attrs attrs{};
    attrs.mask = 0x1 | 0x10;
    attrs.callback = log_view;
    attrs.user_data = &log;
    attrs.width = 50;
    attrs.height = 20;
    ui_view *hebrew = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    // The first view has already been made from these attributes, so the extra bits and the
    // direction apply only to the second.
    attrs.mask |= 0x80000000u;
    attrs.mask2 = 0x10;
    attrs.keyboard_direction = 1;
    ui_view *latin = uivwc(context, uidnvc(), uiwnzTopView(root), &attrs, nullptr);
    ASSERT_NE(hebrew, nullptr);
    ASSERT_NE(latin, nullptr);
    int quit = 0;
    // Before either view has the focus, the first layout of the list is active.
    EXPECT_EQ(win_keyboard_layout(), 0x0409u);
    ASSERT_EQ(uifst(context, hebrew), 0);
    // The layout is checked only after the loop has run, since the focus change may still be
    // waiting in the queue.
    ASSERT_EQ(uiwsrnb(context, &quit), 0);
    EXPECT_EQ(win_keyboard_layout(), 0x040Du) << "the view reads right to left";
    ASSERT_EQ(uifst(context, latin), 0);
    ASSERT_EQ(uiwsrnb(context, &quit), 0);
    // The second view's own direction brings the first layout back although the user's language is
    // unchanged.
    EXPECT_EQ(win_keyboard_layout(), 0x0409u);
    EXPECT_EQ(uiwssh(context), 0);
    EXPECT_EQ(uiapsh(context), 0);
    EXPECT_EQ(utcnd(context), 0);
    unsetenv("WIN_USER_LANGUAGE");
    unsetenv("WIN_KEYBOARD_LAYOUTS");
}

TEST(KeyboardLayouts, AViewTakingTheFocusBringsTheLayoutOfItsDirection)
{
    on_own_thread(focus_brings_layouts);
}

}  // namespace
