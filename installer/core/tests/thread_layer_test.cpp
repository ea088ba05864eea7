// The thread layer: a fresh lock record raced by two threads makes one mutex, the hooked
// lock's hook, per-thread values and their destructors after the thread ends, start and join.
#include "slts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// State for one round. Each round builds a new Race, so the lock record starts zeroed and its
// creation is contested again; inside counts the threads between lock and unlock.
struct Race {
    sltsslock lock{};
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> ready{0};
    void *seen[2] = {};
};

void race_body(Race *r, int which)
{
    // Both threads spin here until the count reaches 2, so neither goes for the lock before the
    // other is running.
    r->ready.fetch_add(1);
    while (r->ready.load() < 2) {
    }
    sltsStaticLock(&r->lock);
    // fetch_add gives the old count: 0 for a lone holder, 1 if the other thread is still between
    // its lock and unlock.
    if (r->inside.fetch_add(1) != 0)
        r->overlaps.fetch_add(1);
    r->seen[which] = r->lock.mutex;
    // Holding the lock for 20 ms gives the other thread time to arrive while inside is still 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The count must drop before the unlock, or the next holder could still read 1 and record an
    // overlap that never happened.
    r->inside.fetch_sub(1);
    sltsStaticUnlock(&r->lock);
}

TEST(ThreadLayer, FreshRecordRacedByTwoThreadsMakesOneMutex)
{
    for (int round = 0; round < 20; ++round) {
        Race r;
        std::thread a(race_body, &r, 0), b(race_body, &r, 1);
        a.join();
        b.join();
        EXPECT_EQ(r.overlaps.load(), 0);
        ASSERT_NE(r.seen[0], nullptr);
        EXPECT_EQ(r.seen[0], r.seen[1]) << "both threads took the same mutex";
    }
}

TEST(ThreadLayer, TryLockMakesAndHoldsAFreshLock)
{
    static sltsslock lock;   // static storage, all zero
    EXPECT_EQ(sltsStaticTryLock(&lock), 0);
    int other = 1;
    // The try needs a second thread: the mutex is recursive, so a repeated try from this thread
    // would succeed.
    std::thread([&] { other = sltsStaticTryLock(&lock); }).join();
    EXPECT_EQ(other, -1) << "held by this thread";
    sltsStaticUnlock(&lock);
    // Lock and unlock stay in one thread, because a recursive mutex may be unlocked only by its
    // owner.
    std::thread([&] {
        other = sltsStaticTryLock(&lock);
        sltsStaticUnlock(&lock);
    }).join();
    EXPECT_EQ(other, 0);
}

int g_hook_calls = 0;
int32_t hook(uint32_t argument)
{
    g_hook_calls += int(argument);
    return 7;
}

TEST(ThreadLayer, HookedLockCallsItsHookWhileHeld)
{
    sltsmx m{};
    ASSERT_EQ(sltsMutexInit(nullptr, &m, hook, 10), 0);
    EXPECT_EQ(sltsMutexEnterHook(nullptr, &m), 7);
    int tried = 0;
    // A refused try returns before the hook, so the count gets 10 from entering and 10 from
    // leaving, 20 in all.
    std::thread([&] { tried = sltsMutexTryHook(nullptr, &m); }).join();
    EXPECT_EQ(tried, -1);
    EXPECT_EQ(sltsMutexLeaveHook(nullptr, &m), 0);
    EXPECT_EQ(g_hook_calls, 20);
    EXPECT_EQ(sltsMutexTry(nullptr, &m), 0);
    EXPECT_EQ(sltsMutexLeave(nullptr, &m), 0);
    EXPECT_EQ(g_hook_calls, 20);
    EXPECT_EQ(sltsMutexDestroy(nullptr, &m), 0);
}

std::atomic<int> g_destroyed{0};
void destroy(void *value) { g_destroyed.fetch_add(*static_cast<int *>(value)); }

TEST(ThreadLayer, PerThreadValuesAndTheirDestructors)
{
    sltskey key{};
    ASSERT_EQ(sltsKeyInit(nullptr, &key, destroy), 0);
    // A non-null start shows that sltsKeyGet really wrote the null expected below.
    void *value = &key;
    EXPECT_EQ(sltsKeyGet(nullptr, &key, &value), 0);
    EXPECT_EQ(value, nullptr);
    // Static, because the watcher's thread reads the value through destroy after the thread that
    // set it has ended.
    static int five = 5;
    std::thread([&] {
        EXPECT_EQ(sltsKeySet(nullptr, &key, &five), 0);
        void *got = nullptr;
        sltsKeyGet(nullptr, &key, &got);
        EXPECT_EQ(got, &five);
    }).join();
    // A null value still gets an entry and a watcher; only the destructor call is left out.
    std::thread([&] { EXPECT_EQ(sltsKeySet(nullptr, &key, nullptr), 0); }).join();
    // Joining the setters does not wait for the detached watchers, so the list is polled for about
    // a second at least. An entry leaves the list after its destructor has returned, so an empty
    // list means the sum is final.
    for (int i = 0; i < 200 && key.head; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(key.head, nullptr) << "both entries leave the list once their threads end";
    EXPECT_EQ(g_destroyed.load(), 5) << "the value 0 has no destructor call";
    sltsKeyGet(nullptr, &key, &value);
    EXPECT_EQ(value, nullptr) << "another thread's value is not this one's";
}

void count_up(void *argument) { static_cast<std::atomic<int> *>(argument)->fetch_add(1); }

TEST(ThreadLayer, StartJoinAndClose)
{
    std::atomic<int> runs{0};
    uint32_t id = 0;
    sltsthread thread = nullptr;
    ASSERT_EQ(sltsThreadCreate(nullptr, count_up, &runs, &id, &thread), 0);
    EXPECT_NE(id, 0u);
    uint32_t mine = 0;
    sltsThreadId(nullptr, &mine);
    EXPECT_NE(id, mine);
    EXPECT_EQ(sltsThreadJoin(nullptr, &thread), 0);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(sltsThreadClose(nullptr, &thread), 0);
    EXPECT_EQ(sltsThreadClose(nullptr, nullptr), 0);
    sltsthread none = nullptr;
    EXPECT_EQ(sltsThreadJoin(nullptr, &none), -2);
    EXPECT_EQ(sltsThreadJoin(nullptr, nullptr), -2);
    ASSERT_EQ(sltsThreadCreate(nullptr, count_up, &runs, nullptr, nullptr), 0) << "no place for the handle";
    // Without a handle the thread is detached and cannot be joined, so its effect is polled for.
    for (int i = 0; i < 200 && runs.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(runs.load(), 2);
    // A local whose address is taken may live on the sanitizer's own stack of frames (its check
    // of use after return), so the frame's address stands for this stack.
    char *mark = static_cast<char *>(sltsStackMark());
    EXPECT_LT(std::abs(mark - static_cast<char *>(__builtin_frame_address(0))), 4096) << "inside this stack";
}

}  // namespace
