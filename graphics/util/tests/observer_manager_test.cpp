// The observer manager: start and shut-down counting, link blocks of ten recycled through the
// free chain, the removal rules, notification filters and the unobserved entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hasquel.h"
#include "ut_context.h"

namespace {

// Drives the observer manager through its public calls, with an allocator that counts blocks so
// that a test can see both how many were taken and whether all were given back. The fixture starts
// the manager once on a fresh context and registers a plain class; TearDown shuts it down until
// the start count is used up. Callbacks append to a heard, so a list of expected strings checks
// which observations were told, in what order and with which code. In those lists kind 1 is sent
// when an observation begins and kind 2 when it ends; kinds 3 and 9 are sent by the tests.
struct heard {
    std::vector<std::string> events;
};

// Writes an event as "kind:code", so beginning an observation of code 3 gives "1:3". The heard
// behind data must outlive the observation, because its end is reported here too.
void record(ut_context *, zom_event *event, void *data) {
    static_cast<heard *>(data)->events.push_back(std::to_string(event->kind) + ":" +
                                                 std::to_string(event->event_code));
}

class ObserverManager : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    // allocations only grows and measures what a call took; live falls again on release and shows
    // what is still held.
    int allocations = 0, live = 0;
    zom_start start{};
    zom_class *cls = nullptr;

    // The user pointer is the fixture itself. malloc promises no zeros, so the zeros expected of a
    // class data block have to be written by the library.
    static void *allocate(void *user, size_t size) {
        auto *self = static_cast<ObserverManager *>(user);
        ++self->allocations;
        ++self->live;
        return std::malloc(size);
    }
    static void release(void *user, void *block) {
        --static_cast<ObserverManager *>(user)->live;
        std::free(block);
    }
    void SetUp() override {
        context = utcnc();
        ASSERT_NE(context, nullptr);
        start = {1, this, allocate, nullptr, release};
        ASSERT_EQ(zomst(context, &start), 0);
        const zom_class_definition plain{0x10, nullptr, nullptr, nullptr, nullptr, 12};
        cls = zomclr(context, &plain);
        ASSERT_NE(cls, nullptr);
    }
    void TearDown() override {
        // zomsh returns the number of starts still open, so the loop undoes however many a test
        // left. It also returns 0 when no manager is running, which ends the loop at once.
        while (zomsh(context) != 0) {
        }
        EXPECT_EQ(context->slot[UT_SLOT_OBSERVERS], nullptr);
        EXPECT_EQ(utcnd(context), 0);
    }
};

TEST_F(ObserverManager, ASecondStartOnlyCountsAndKeepsTheFirstAllocator) {
    // This start has no allocator functions. Had it replaced the first one, the counters would not
    // move for the object created below.
    const zom_start other{0, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(zomst(context, &other), 0);
    const int before = allocations;
    void *object = zomnew(context, cls, nullptr, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(allocations, before + 2) << "object and its record from the first allocator";
    zomdsp(context, object);
    // Two starts are open, so the first shut-down leaves one and the manager stays in its slot;
    // the second one removes it.
    EXPECT_EQ(zomsh(context), 1);
    EXPECT_NE(context->slot[UT_SLOT_OBSERVERS], nullptr);
    EXPECT_EQ(zomsh(context), 0);
    EXPECT_EQ(live, 0) << "the class went with the last shut-down";
    EXPECT_EQ(zomst(context, &start), 0);
}

TEST_F(ObserverManager, ObservingCallsTheCallbackAtOnceAndLinksComeTenToABlock) {
    void *object = zomnew(context, cls, nullptr, nullptr, nullptr);
    zom_observer *observer = zomocr(context);
    heard h;
    // Taken after the object and the handle exist, so the differences below count link blocks
    // alone.
    const int before = allocations;
    ASSERT_EQ(zomobs(context, object, 3, observer, record, &h), 0);
    EXPECT_EQ(h.events, (std::vector<std::string>{"1:3"}));
    EXPECT_EQ(allocations, before + 1) << "one link block";
    for (int i = 1; i < 10; ++i)
        ASSERT_EQ(zomobs(context, object, 3, observer, record, &h), 0);
    EXPECT_EQ(allocations, before + 1);
    ASSERT_EQ(zomobs(context, object, 3, observer, record, &h), 0);
    EXPECT_EQ(allocations, before + 2) << "the eleventh link takes a second block";
    zomuob(context, object, 0, observer);
    // Equal observations are not merged: eleven of them gave eleven events of kind 1, and their
    // removal eleven of kind 2.
    EXPECT_EQ(h.events.size(), 22u);
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(zomobs(context, object, 4, observer, record, &h), 0);
    EXPECT_EQ(allocations, before + 2) << "removed links are used again";
    // A null object means every object this handle observes.
    zomuob(context, nullptr, 0, observer);
    zomods(context, observer);
    zomdsp(context, object);
}

TEST_F(ObserverManager, RemovalByObserverOrByObjectAndTheUnobservedEntry) {
    int unobserved_calls = 0;
    // Counts how often an object loses its last observer through a removal.
    auto unobserved = [](ut_context *, void *, void *data) { ++*static_cast<int *>(data); };
    void *a = zomnew(context, cls, nullptr, unobserved, &unobserved_calls);
    void *b = zomnew(context, cls, nullptr, unobserved, &unobserved_calls);
    zom_observer *one = zomocr(context), *two = zomocr(context);
    heard h1, h2;
    zomobs(context, a, 1, one, record, &h1);
    zomobs(context, b, 2, one, record, &h1);
    zomobs(context, a, 0, two, record, &h2);
    zomobs(context, b, 7, two, record, &h2);
    // The first observer leaves every object; b keeps the second observer, a too.
    zomuob(context, nullptr, 0, one);
    // The handle's word goes back to null once its last observation is gone.
    EXPECT_EQ(*one, nullptr);
    // The removal runs from the newest observation back: b with code 2 is told before a with code
    // 1. Code 0 in the call matched both codes.
    EXPECT_EQ(h1.events, (std::vector<std::string>{"1:1", "1:2", "2:2", "2:1"}));
    EXPECT_EQ(unobserved_calls, 0);
    // Every observation of a, whoever made it: a's last observer leaves.
    zomuob(context, a, 0, nullptr);
    EXPECT_EQ(unobserved_calls, 1);
    EXPECT_EQ(h2.events, (std::vector<std::string>{"1:0", "1:7", "2:0"}));
    // Destroying b tells its observer but does not call the unobserved entry.
    zomdsp(context, b);
    EXPECT_EQ(unobserved_calls, 1);
    EXPECT_EQ(h2.events.back(), "2:7");
    EXPECT_EQ(*two, nullptr);
    zomdsp(context, a);
    zomods(context, one);
    zomods(context, two);
}

// A handle destroyed while it still observes ends its observations, so destroying the object
// afterwards touches nothing freed (AddressSanitizer saw the walk read the freed handle).
TEST_F(ObserverManager, DestroyingAnObservingHandleEndsItsObservations) {
    void *object = zomnew(context, cls, nullptr, nullptr, nullptr);
    zom_observer *observer = zomocr(context), *other = zomocr(context);
    heard h, k;
    ASSERT_EQ(zomobs(context, object, 5, observer, record, &h), 0);
    ASSERT_EQ(zomobs(context, object, 6, other, record, &k), 0);
    // Destroying the handle tells its own callback first, hence the "2:5", and leaves the other
    // handle's observation in place.
    zomods(context, observer);
    EXPECT_EQ(h.events, (std::vector<std::string>{"1:5", "2:5"}));
    zom_event event{3, nullptr, 0, nullptr};
    zomntf(context, object, 0, &event);
    EXPECT_EQ(h.events.size(), 2u) << "the destroyed handle hears nothing more";
    // The notification was sent with code 0, yet the callback sees 6: the event delivered carries
    // the code of the observation, not that of the call.
    EXPECT_EQ(k.events, (std::vector<std::string>{"1:6", "3:6"}));
    zomdsp(context, object);
    EXPECT_EQ(k.events.back(), "2:6");
    zomods(context, other);
}

TEST_F(ObserverManager, NotifyingSelectsByEventCodeAndACallbackMayLeave) {
    void *object = zomnew(context, cls, nullptr, nullptr, nullptr);
    zom_observer *observer = zomocr(context);
    heard fives, all;
    struct leaver {
        zom_observer *observer;
        int calls = 0;
    } leave{observer};
    zomobs(context, object, 5, observer, record, &fives);
    zomobs(context, object, 0, observer, record, &all);
    zomobs(context, object, 6, observer,
           [](ut_context *c, zom_event *e, void *data) {
               auto *l = static_cast<leaver *>(data);
               // The callback also runs with kind 1 when the observation begins and with kind 2
               // from inside the removal below. Without the test for 9 it would leave at once and
               // count those calls as well.
               if (e->kind == 9 && ++l->calls == 1)
                   zomuob(c, e->object, 6, nullptr);
           },
           &leave);
    zom_event event{9, nullptr, 0, nullptr};
    zomntf(context, object, 5, &event);
    zomntf(context, object, 0, &event);
    zomntf(context, object, 6, &event);
    // Code 5 reaches the observations of 5 and of 0, code 0 reaches all of them, and code 6
    // reaches those of 6 and of 0. So fives hears two of the three notifications and all hears
    // three.
    EXPECT_EQ(fives.events, (std::vector<std::string>{"1:5", "9:5", "9:5"}));
    EXPECT_EQ(all.events, (std::vector<std::string>{"1:0", "9:0", "9:0", "9:0"}));
    EXPECT_EQ(leave.calls, 1) << "the observer of 6 left in its first call";
    zomuob(context, nullptr, 0, observer);
    zomods(context, observer);
    zomdsp(context, object);
}

TEST_F(ObserverManager, ClassesRefusedByTheirStartAndTheirDataBlocks) {
    // Static because the end entry receives only the context and a lambda without captures must
    // reach the counter. It is reset below in case the test runs more than once in a process.
    static int ended = 0;
    ended = 0;
    const zom_class_definition refusing{0x04, nullptr, nullptr, [](ut_context *) -> uint16_t { return 1; }, nullptr, 0};
    EXPECT_EQ(zomclr(context, &refusing), nullptr);
    const zom_class_definition ending{0x08, nullptr, nullptr, nullptr, [](ut_context *) { ++ended; }, 0};
    zom_class *other = zomclr(context, &ending);
    ASSERT_NE(other, nullptr);
    auto *data = static_cast<uint8_t *>(zomiad(context, cls, 7, 20));
    ASSERT_NE(data, nullptr);
    for (size_t i = sizeof(void *); i < sizeof(void *) + 16; ++i)
        EXPECT_EQ(data[i], 0) << "zero-filled after the key word";
    // Asking again with the same key returns the existing block; another key gets a block of its
    // own.
    EXPECT_EQ(zomiad(context, cls, 7, 20), data);
    EXPECT_NE(zomiad(context, cls, 8, 20), data);
    void *object = zomnew(context, cls, nullptr, nullptr, nullptr);
    // The lookup goes from the object to the data of its class, and a key never added gives null
    // instead of a new block.
    EXPECT_EQ(zomigt(context, object, 7), data);
    EXPECT_EQ(zomigt(context, object, 9), nullptr);
    zomdsp(context, object);
    // Only one start is open, so this shut-down is the last: it runs the end entry of the class
    // once and gives back classes and data blocks.
    EXPECT_EQ(zomsh(context), 0);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(zomst(context, &start), 0);
}

TEST_F(ObserverManager, ACreateEntryMayRefuseAndNothingWorksWithoutAManager) {
    // The third argument of zomnew arrives here as arg, so one class can both refuse (this) and
    // accept (nullptr).
    const zom_class_definition refusing{0x11, [](ut_context *, void *, void *arg) -> uint16_t { return arg ? 1 : 0; },
                                        nullptr, nullptr, nullptr, 4};
    zom_class *c = zomclr(context, &refusing);
    const int before = live;
    EXPECT_EQ(zomnew(context, c, this, nullptr, nullptr), nullptr);
    // A refused creation has to give back whatever it had taken by then.
    EXPECT_EQ(live, before);
    void *object = zomnew(context, c, nullptr, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    zomdsp(context, object);
    EXPECT_EQ(zomsh(context), 0);
    // One null word serves as both object and handle, since the calls below are expected to fail
    // for want of a manager.
    zom_observer word = nullptr;
    EXPECT_EQ(zomobs(context, &word, 1, &word, record, nullptr), 0xFFFF);
    EXPECT_EQ(zomclr(context, &refusing), nullptr);
    EXPECT_EQ(zomocr(context), nullptr);
    EXPECT_EQ(zomsh(context), 0);
    EXPECT_EQ(zomst(context, &start), 0);
}

} // namespace
