// Listener lists: which fire reaches which listener, in registration order, the stop at the
// first failing listener, and withdrawing one subscriber's listeners.
#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

// The data each listener is registered with. Listeners in a test share one log, so its order is
// the order they were called in; name tells their entries apart.
struct heard {
    std::vector<std::string> *log;
    const char *name;
    bool fail;
};

// Logs before it fails, so a failing listener still leaves its entry: name "first" with event 3
// gives "first:3". The failure is reported only through the run's pending error, since the
// callback returns nothing.
void plain(run_context *rc, void *data, int32_t event, void *)
{
    auto *h = static_cast<heard *>(data);
    h->log->push_back(std::string(h->name) + ":" + std::to_string(event));
    if (h->fail)
        err_set_pending(rc, 4, 3022);
}

// Adapts plain to the signature that takes a mask. The mask is dropped, so the log shows that the
// listener was reached but not with which mask.
void masked(run_context *rc, void *data, int32_t event, void *argument, uint32_t)
{
    plain(rc, data, event, argument);
}

class Listeners : public ShellRun {
protected:
    std::vector<std::string> log;
    shell_listener_list *list = nullptr;
    void SetUp() override
    {
        // The base goes first because it fills in rc, which creating the list needs.
        ShellRun::SetUp();
        list = shell_listeners_create(rc);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        // The list goes while the run still exists; the base's TearDown ends it.
        shell_listeners_destroy(rc, list);
        ShellRun::TearDown();
    }
};

TEST_F(Listeners, EachFireReachesOnlyItsLayoutEventAndMask)
{
    shell_listener_registry *r = shell_listener_registry_create(rc);
    // These records are locals passed by address, so they must outlive every fire that can reach
    // them.
    heard zero{&log, "c", false}, one{&log, "a", false}, two{&log, "b", false};
    ASSERT_EQ(shell_listeners_add_c(rc, list, r, plain, &zero, 28), 0u);
    ASSERT_EQ(shell_listeners_add(rc, list, r, masked, &one, 28, 2), 0u);
    ASSERT_EQ(shell_listeners_add_b(rc, list, r, plain, &two, 28), 0u);
    struct Case {
        int which;  // 0 fire, 1 fire_arg, 2 fire_b
        int32_t event;
        uint32_t mask;
        std::vector<std::string> expected;
    };
    // All three listeners are registered for 28, so a single entry per row shows the lists are
    // separate. Listener "a" has mask 2: firing with 1 shares no bit (1 & 2 = 0), while 3 does (3
    // & 2 = 2). For 284, 284 - 256 = 28 matches, yet the listener is handed the full 284.
    const Case cases[] = {
        {0, 28, 0, {"c:28"}}, {2, 28, 0, {"b:28"}}, {1, 28, 1, {}}, {1, 28, 3, {"a:28"}},
        {0, 27, 0, {}},
        // The event byte: 284 is 28 again.
        {0, 284, 0, {"c:284"}},
    };
    for (const Case &c : cases) {
        log.clear();
        const uint32_t result = c.which == 0   ? shell_listeners_fire(rc, list, c.event, nullptr)
                                : c.which == 1 ? shell_listeners_fire_arg(rc, list, c.event, nullptr, c.mask)
                                               : shell_listeners_fire_b(rc, list, c.event, nullptr);
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(log, c.expected) << c.which << " " << c.event << " " << c.mask;
    }
    EXPECT_EQ(shell_listeners_remove(rc, list, r), 0u);
}

TEST_F(Listeners, SubscribersHearInOrderAndAFailureStopsTheFire)
{
    shell_listener_registry *first = shell_listener_registry_create(rc);
    shell_listener_registry *second = shell_listener_registry_create(rc);
    heard a{&log, "first", true}, b{&log, "second", false};
    shell_listeners_add_c(rc, list, first, plain, &a, 3);
    shell_listeners_add_c(rc, list, second, plain, &b, 3);
    // The fire returns the code that the first listener left pending.
    EXPECT_EQ(shell_listeners_fire(rc, list, 3, nullptr), 3022u);
    EXPECT_EQ(log, (std::vector<std::string>{"first:3"}));
    // Resets the pending error so the later calls start without it.
    clear_pending();
    log.clear();
    // Withdrawing the first subscriber leaves the second's listener in place.
    EXPECT_EQ(shell_listeners_remove(rc, list, first), 0u);
    EXPECT_EQ(shell_listeners_fire(rc, list, 3, nullptr), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"second:3"}));
    EXPECT_EQ(shell_listeners_remove(rc, list, second), 0u);
    log.clear();
    EXPECT_EQ(shell_listeners_fire(rc, list, 3, nullptr), 0u);
    EXPECT_TRUE(log.empty());
}

}  // namespace
