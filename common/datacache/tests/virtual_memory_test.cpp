// Virtual memory: capacities, lock limits, arenas and their free lists, the page file's
// holes, compaction and limit, scramble mode, and a randomised run of allocate, lock,
// unlock, purge, reallocate and free checked against a reference map with paging on.
#include "ca_context.h"
#include "datacache/ca_vm.h"
#include "datacache/vm_engine.h"
#include "sosd/sca_leftovers.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct VirtualMemory : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    TemporaryFolder folder{"ostwick-vm"};
    fs::path dir = folder.path();
    std::string tmp;
    VirtualMemory()
    {
        tmp = dir.string() + "/";
    }
    ~VirtualMemory() override
    {
        caxdestroy(c);
    }
    ca_virtual_memory *make(bool paging, uint32_t extra_mask = 0, cav_attributes extra = {})
    {
        cav_attributes a = extra;
        a.mask = CAV_ATTR_TMPDIR | extra_mask | (paging ? CAV_ATTR_PAGING : 0);
        a.tmpdir = tmp.c_str();
        a.paging = paging;
        return cavcreate(c, &a);
    }
    size_t files() { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }
};

TEST_F(VirtualMemory, CapacitiesRoundUpToEightBytes)
{
    for (bool paging : {false, true}) {
        ca_virtual_memory *vm = make(paging);
        ASSERT_NE(vm, nullptr);
        const struct { uint32_t size, capacity; } cases[] = {{1, 8}, {8, 8}, {9, 16}, {100, 104}};
        for (auto k : cases) {
            ca_memory_handle *h = cavalloc(vm, k.size);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->capacity, k.capacity);
            EXPECT_EQ(h->state, 0x80);
            cavfree(vm, h);
        }
        EXPECT_EQ(cavdestroy(vm), 0u);
    }
}

TEST_F(VirtualMemory, ArenaSizeBoundsEveryRequestWithPaging)
{
    ca_virtual_memory *vm = make(true);
    EXPECT_EQ(cavalloc(vm, 65520), nullptr);
    EXPECT_EQ(caxercode(c), CAV_ERR_TOO_LARGE);
    caxerclear(c);
    ca_memory_handle *whole = cavalloc(vm, 65512);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(vm->arenas[0].free_head, nullptr);
    cavfree(vm, whole);
    EXPECT_EQ(cavalloc(vm, 65513), nullptr);
    EXPECT_EQ(caxercode(c), CAV_ERR_MEMORY);
    bool no_run = false;
    for (int32_t i = 0; i < caxernerrors(c); ++i)
        no_run |= caxerget(c, i)->code == CAV_ERR_NO_RUN;
    EXPECT_TRUE(no_run);
    cavdestroy(vm);
}

TEST_F(VirtualMemory, LockCountStopsAt127)
{
    ca_virtual_memory *vm = make(true);
    ca_memory_handle *h = cavalloc(vm, 16);
    for (int i = 0; i < 127; ++i)
        ASSERT_NE(cavlock(vm, h), nullptr);
    EXPECT_EQ(cavlock(vm, h), nullptr);
    EXPECT_EQ(caxercode(c), CAV_ERR_LOCK_LIMIT);
    EXPECT_EQ(cavrealloc(vm, h, 64), nullptr);
    EXPECT_EQ(caxercode(c), CAV_ERR_LOCKED);
    EXPECT_EQ(h->capacity, 16u);
    for (int i = 0; i < 127; ++i)
        cavunlock(vm, h);
    caxerclear(c);
    EXPECT_EQ(cavunlock(vm, h), CAV_ERR_NOT_LOCKED);
    EXPECT_EQ(caxercode(c), CAV_ERR_NOT_LOCKED);
    cavdestroy(vm);
}

TEST_F(VirtualMemory, FreeListIsSortedAndNeighboursMerge)
{
    ca_virtual_memory *vm = make(true);
    // Blocks of 64, 32 and 128 bytes (capacities 56, 24, 120) with locked guards between.
    std::vector<ca_memory_handle *> hs;
    for (uint32_t cap : {56u, 8u, 24u, 8u, 120u, 8u})
        hs.push_back(cavalloc(vm, cap));
    for (int i : {1, 3, 5})
        cavlock(vm, hs[i]);
    cavfree(vm, hs[0]);
    cavfree(vm, hs[2]);
    cavfree(vm, hs[4]);
    cav_arena &a = vm->arenas[0];
    std::vector<int32_t> sizes;
    for (cav_block *b = a.free_head; b; b = b->word ? reinterpret_cast<cav_block *>(a.base + b->word - 1) : nullptr)
        sizes.push_back(-b->size);
    ASSERT_GE(sizes.size(), 3u);
    EXPECT_EQ(sizes[0], 32);
    EXPECT_EQ(sizes[1], 64);
    EXPECT_EQ(sizes[2], 128);
    // A 40-byte block takes the 64-byte one and gives back a 24-byte tail.
    ca_memory_handle *h = cavalloc(vm, 32);
    EXPECT_EQ(h->location, reinterpret_cast<uintptr_t>(a.base + 8));
    sizes.clear();
    for (cav_block *b = a.free_head; b; b = b->word ? reinterpret_cast<cav_block *>(a.base + b->word - 1) : nullptr)
        sizes.push_back(-b->size);
    EXPECT_EQ(sizes[0], 24);
    EXPECT_EQ(sizes[1], 32);
    // Freeing two neighbours leaves one block of their combined size.
    cavunlock(vm, hs[1]);
    cavfree(vm, hs[1]);
    cavfree(vm, h);
    sizes.clear();
    for (cav_block *b = a.free_head; b; b = b->word ? reinterpret_cast<cav_block *>(a.base + b->word - 1) : nullptr)
        sizes.push_back(-b->size);
    EXPECT_EQ(sizes[0], 64 + 16 + 32);
    EXPECT_EQ(sizes[1], 128);
    cavdestroy(vm);
}

TEST_F(VirtualMemory, PurgedHandleComesBackWithItsBytesAndFreesItsHole)
{
    ca_virtual_memory *vm = make(true);
    ca_memory_handle *h = cavsdup(vm, "movable memory keeps its bytes");
    ASSERT_NE(h, nullptr);
    cavhpurge(vm, h);
    EXPECT_EQ(h->state, 0);
    EXPECT_EQ(h->location, 9u);  // block written at position 1, data 8 bytes later
    EXPECT_EQ(vm->file_end, 1u + 40);
    EXPECT_STREQ(static_cast<char *>(cavderef(vm, h)), "movable memory keeps its bytes");
    EXPECT_EQ(vm->free_region_position, 9u);
    EXPECT_EQ(vm->free_region_size, 32u);
    // Freeing a written-out handle reads it back; the next allocation reuses the handle.
    cavhpurge(vm, h);
    cavfree(vm, h);
    EXPECT_EQ(vm->free_handles, h);
    EXPECT_EQ(cavalloc(vm, 8), h);
    cavdestroy(vm);
}

// Page files name their process, so that what a stopped or killed process paged out does not
// stay behind: a stopping signal removes this process's (the runner's handlers), and the next
// process's first paging memory of the folder removes those of processes that no longer run
// (a process reads the folder once, not for every paging memory it makes).
TEST_F(VirtualMemory, PageFilesOfStoppedAndKilledProcessesDoNotStay)
{
    // More than the page pool holds, so that the page file is made.
    auto page_out = [&] {
        ca_virtual_memory *vm = make(true);
        for (int i = 0; vm && i < 64; ++i) {
            ca_memory_handle *h = cavalloc(vm, 60000);
            if (!h)
                return static_cast<ca_virtual_memory *>(nullptr);
            cavhpurge(vm, h);
        }
        return vm;
    };
    ca_virtual_memory *vm = page_out();
    ASSERT_NE(vm, nullptr);
    ASSERT_EQ(files(), 1u);
    const std::string own = "quendal-vm." + std::to_string(getpid()) + ".";
    EXPECT_EQ(fs::directory_iterator(dir)->path().filename().string().rfind(own, 0), 0u);
    cavdestroy(vm);
    EXPECT_EQ(files(), 0u);

    for (int stop : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(stop));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            scab_leftover_signals("stopped", nullptr);
            freopen("/dev/null", "w", stderr);
            if (page_out())
                raise(stop);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop);
        EXPECT_EQ(files(), stop == SIGKILL ? 1u : 0u);
    }
    // This process swept the folder with its first paging memory: the killed one's file stays
    // for the next process, and goes with that one's first paging memory of the folder.
    vm = make(true);
    EXPECT_EQ(files(), 1u);
    cavdestroy(vm);
    const pid_t next = fork();
    ASSERT_GE(next, 0);
    if (next == 0) {
        ca_virtual_memory *fresh = make(true);
        _exit(fresh ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(next, &status, 0), next);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(files(), 0u);
}

TEST_F(VirtualMemory, WriteReusesTheNewestHoleOnlyWhenItFits)
{
    ca_virtual_memory *vm = make(true);
    ca_memory_handle *small = cavalloc(vm, 56);  // 64-byte block, 56-byte hole when back
    ca_memory_handle *big = cavalloc(vm, 64);    // 72-byte block
    ca_memory_handle *fits = cavalloc(vm, 40);   // 48-byte block
    cavhpurge(vm, small);
    cavderef(vm, small);
    EXPECT_EQ(vm->free_region_size, 56u);
    uint32_t end = vm->file_end;
    cavhpurge(vm, big);
    EXPECT_EQ(big->location, end + 8);
    cavhpurge(vm, fits);
    EXPECT_EQ(fits->location, small->location == 0 ? 0u : 9u + 8);
    EXPECT_EQ(vm->free_region_size, 0u);
    cavdestroy(vm);
}

TEST_F(VirtualMemory, CompactionKeepsDataAndHalvesASparseLimit)
{
    cav_attributes extra{};
    extra.limit = 0x40000;
    ca_virtual_memory *vm = make(true, CAV_ATTR_LIMIT, extra);
    std::vector<ca_memory_handle *> hs;
    for (int i = 0; i < 8; ++i) {
        ca_memory_handle *h = cavalloc(vm, 30000);
        ASSERT_NE(h, nullptr);
        std::memset(cavderef(vm, h), 'a' + i, 30000);
        hs.push_back(h);
    }
    // Write each out and bring it back repeatedly until the file passes its limit.
    for (int round = 0; round < 12; ++round)
        for (auto *h : hs) {
            cavhpurge(vm, h);
            ASSERT_NE(cavderef(vm, h), nullptr);
        }
    EXPECT_LE(vm->file_end, 0x40000u);
    EXPECT_LT(vm->file_limit, 0x40000u);
    for (int i = 0; i < 8; ++i) {
        auto *p = static_cast<unsigned char *>(cavderef(vm, hs[i]));
        EXPECT_EQ(p[0], 'a' + i);
        EXPECT_EQ(p[29999], 'a' + i);
    }
    EXPECT_EQ(files(), 1u);
    cavdestroy(vm);
    EXPECT_EQ(files(), 0u);
}

TEST_F(VirtualMemory, ScrambleWritesOutEveryUnlockedBlock)
{
    cav_attributes extra{};
    extra.scramble = 1;
    ca_virtual_memory *vm = make(true, CAV_ATTR_SCRAMBLE, extra);
    ca_memory_handle *first = cavsdup(vm, "first");
    ca_memory_handle *second = cavalloc(vm, 8);
    EXPECT_EQ(first->state & 0x80, 0);
    EXPECT_EQ(second->state & 0x80, 0x80);
    EXPECT_STREQ(static_cast<char *>(cavderef(vm, first)), "first");
    cavdestroy(vm);
}

TEST_F(VirtualMemory, AllLockedLeavesNoRun)
{
    cav_attributes extra{};
    extra.arena_count = 1;
    extra.arena_size = 4096 - 8;
    ca_virtual_memory *vm = make(true, CAV_ATTR_ARENA_COUNT | CAV_ATTR_ARENA_SIZE, extra);
    std::vector<ca_memory_handle *> hs;
    for (;;) {
        ca_memory_handle *h = cavalloc(vm, 1000);
        if (!h)
            break;
        cavlock(vm, h);
        hs.push_back(h);
    }
    EXPECT_EQ(hs.size(), 4u);
    bool no_run = false;
    for (int32_t i = 0; i < caxernerrors(c); ++i)
        no_run |= caxerget(c, i)->code == CAV_ERR_NO_RUN;
    EXPECT_TRUE(no_run);
    cavdestroy(vm);
}

TEST_F(VirtualMemory, CopiesAndComparisons)
{
    ca_virtual_memory *vm = make(true);
    ca_memory_handle *a = cavsdup(vm, "abc");
    ca_memory_handle *b = cavsdup(vm, "abd");
    EXPECT_LT(cavscmp(vm, a, b), 0);
    EXPECT_EQ(cavmcmp(vm, a, b, 2), 0);
    EXPECT_EQ(cavmcmp(vm, a, b, 3), -1);
    EXPECT_EQ(cavmcmp(vm, b, a, 3), 1);
    ca_memory_handle *d = cavhdup(vm, a);
    EXPECT_STREQ(static_cast<char *>(cavderef(vm, d)), "abc");
    // "abc" has room for 8 bytes: "abcabd" fits, a further "abd" does not and is refused.
    EXPECT_EQ(cavscat(vm, d, b), d);
    EXPECT_STREQ(static_cast<char *>(cavderef(vm, d)), "abcabd");
    EXPECT_EQ(cavscat(vm, d, b), nullptr);
    EXPECT_STREQ(static_cast<char *>(cavderef(vm, d)), "abcabd");
    EXPECT_EQ(a->state & 0x7f, 0);
    cavdestroy(vm);
}

TEST_F(VirtualMemory, DestroyRefusesABadRecord)
{
    ca_virtual_memory *vm = make(true);
    EXPECT_EQ(files(), 0u);
    ASSERT_NE(scafvfile(c, vm->view), nullptr);
    vm->magic = 0;
    EXPECT_EQ(cavdestroy(vm), CAV_ERR_MEMORY);
    EXPECT_EQ(files(), 1u);
    vm->magic = CAV_MAGIC;
    EXPECT_EQ(cavdestroy(vm), 0u);
    EXPECT_EQ(cavdestroy(nullptr), CAV_ERR_MEMORY);
    EXPECT_EQ(cavcreate(c, nullptr), nullptr);
}

// Handle blocks come from the context's allocator, which need not clear them: every handle
// of a new block must still read as free (no capacity, location, state, uses or arena) with
// its own number, since the purge and compaction scans read every handle of every block.
void *dirty_allocate(ca_context *, size_t size)
{
    void *block = std::malloc(size);
    if (block)
        std::memset(block, 0xA5, size);
    return block;
}
void *plain_free(ca_context *, void *block)
{
    std::free(block);
    return nullptr;
}
void *plain_reallocate(ca_context *, void *block, size_t size)
{
    return std::realloc(block, size);
}

// The same with the default entry, which hands handle blocks out uncleared (in the debug
// build full of the fill pattern), and with the blocks a destroyed memory's handles left behind
// reused by the next one's.
TEST(VirtualMemoryHandles, HandlesOfANewBlockAreFreeWhateverTheAllocatorLeft)
{
    ca_context_attributes attributes{};
    attributes.mask = CAX_ATTR_ALLOC | CAX_ATTR_FREE | CAX_ATTR_REALLOC;
    attributes.allocate = dirty_allocate;
    attributes.free = plain_free;
    attributes.reallocate = plain_reallocate;
    ca_context *contexts[] = {caxcreate(&attributes), caxcreate(nullptr)};
    for (ca_context *dirty : contexts)
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(testing::Message()
                         << (dirty == contexts[0] ? "dirty entry" : "default entry") << " " << round);
            ASSERT_NE(dirty, nullptr);
            cav_attributes a{};
            a.mask = CAV_ATTR_HANDLES;
            a.handles_per_block = 16;
            ca_virtual_memory *vm = cavcreate(dirty, &a);
            ASSERT_NE(vm, nullptr);
            std::vector<ca_memory_handle *> taken;
            for (int i = 0; i < 40; ++i) {
                ca_memory_handle *h = cavalloc(vm, 24);
                ASSERT_NE(h, nullptr) << i;
                std::memset(cavderef(vm, h), 0x5A, 24);
                taken.push_back(h);
            }
            ASSERT_EQ(vm->block_count, 3u);
            uint32_t number = 1;
            int blocks = 0;
            for (cav_handle_block *b = vm->first_block; b; b = b->next, ++blocks)
                for (int i = 0; i < 16; ++i, ++number) {
                    const ca_memory_handle &h = b->handles[i];
                    EXPECT_EQ(h.number, number);
                    if (number <= 40)
                        continue;
                    EXPECT_EQ(h.capacity, 0u) << number;
                    EXPECT_EQ(h.location, 0u) << number;
                    EXPECT_EQ(h.state, 0) << number;
                    EXPECT_EQ(h.use_count, 0) << number;
                    EXPECT_EQ(h.arena, 0) << number;
                }
            EXPECT_EQ(blocks, 3);
            for (ca_memory_handle *h : taken)
                EXPECT_EQ(cavfree(vm, h), 0u);
            EXPECT_EQ(cavdestroy(vm), 0u);
        }
    for (ca_context *c : contexts)
        caxdestroy(c);
}

TEST_F(VirtualMemory, RandomisedRunMatchesAReferenceMap)
{
    cav_attributes extra{};
    extra.arena_count = 2;
    extra.arena_size = 8192 - 8;
    extra.handles_per_block = 16;
    extra.limit = 0x10000;
    ca_virtual_memory *vm =
        make(true, CAV_ATTR_ARENA_COUNT | CAV_ATTR_ARENA_SIZE | CAV_ATTR_HANDLES | CAV_ATTR_LIMIT, extra);
    ASSERT_NE(vm, nullptr);
    // The live handles in the order the run made them (a freed one's place taken by the last),
    // so that which one a step picks follows the seed alone, never where the heap put them.
    struct Model { ca_memory_handle *handle; std::string bytes; int locks = 0; };
    std::vector<Model> model;
    std::mt19937 rng(20261217);
    auto pick = [&]() { return model.begin() + static_cast<std::ptrdiff_t>(rng() % model.size()); };
    for (int step = 0; step < 20000; ++step) {
        unsigned op = rng() % 10;
        if (model.empty() || op < 3) {
            uint32_t size = 1 + rng() % 900;
            ca_memory_handle *h = cavalloc(vm, size);
            if (!h) {
                caxerclear(c);
                continue;
            }
            std::string bytes(size, '\0');
            for (auto &ch : bytes)
                ch = static_cast<char>(rng());
            std::memcpy(cavderef(vm, h), bytes.data(), size);
            for (const Model &m : model)
                ASSERT_NE(m.handle, h);
            model.push_back({h, bytes, 0});
        } else if (op == 3) {
            auto it = pick();
            if (it->locks < 3 && cavlock(vm, it->handle))
                it->locks++;
        } else if (op == 4) {
            auto it = pick();
            if (it->locks) {
                cavunlock(vm, it->handle);
                it->locks--;
            }
        } else if (op == 5) {
            cavhpurge(vm, pick()->handle);
        } else if (op == 6) {
            auto it = pick();
            if (!it->locks) {
                uint32_t size = 1 + rng() % 900;
                if (cavrealloc(vm, it->handle, size)) {
                    it->bytes.resize(std::min<size_t>(it->bytes.size(), size));
                } else {
                    caxerclear(c);
                }
            }
        } else if (op == 7) {
            auto it = pick();
            if (!it->locks) {
                cavfree(vm, it->handle);
                *it = model.back();
                model.pop_back();
            }
        } else {
            auto it = pick();
            auto *p = static_cast<const char *>(cavderef(vm, it->handle));
            if (!p) {
                caxerclear(c);
                continue;
            }
            ASSERT_EQ(std::string(p, it->bytes.size()), it->bytes) << "step " << step;
        }
        // A locked handle never moves.
        for (const Model &m : model) {
            if (m.locks) {
                ASSERT_TRUE(m.handle->state & 0x80);
            }
        }
    }
    for (Model &m : model) {
        while (m.locks--)
            cavunlock(vm, m.handle);
        auto *p = static_cast<const char *>(cavderef(vm, m.handle));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p, m.bytes.size()), m.bytes);
        cavfree(vm, m.handle);
    }
    EXPECT_EQ(cavdestroy(vm), 0u);
}

// A purge of a share writes out what a walk of every handle from the table's start would,
// however the handles came back into memory or were unlocked since the last one.
TEST_F(VirtualMemory, PurgeOfAShareMatchesAWalkFromTheStart)
{
    cav_attributes extra{};
    extra.arena_count = 1;
    extra.arena_size = 16384 - 8;
    extra.handles_per_block = 8;
    ca_virtual_memory *vm = make(true, CAV_ATTR_ARENA_COUNT | CAV_ATTR_ARENA_SIZE | CAV_ATTR_HANDLES, extra);
    ASSERT_NE(vm, nullptr);
    std::vector<ca_memory_handle *> handles;
    std::vector<int> locks;
    std::mt19937 rng(20261230);
    for (int i = 0; i < 40; ++i) {
        handles.push_back(cavalloc(vm, 8 + rng() % 120));
        ASSERT_NE(handles.back(), nullptr);
        locks.push_back(0);
    }
    auto in_memory = [](const ca_memory_handle *h) { return (h->state & 0x80) != 0; };
    for (int step = 0; step < 3000; ++step) {
        const size_t k = rng() % handles.size();
        switch (rng() % 5) {
        case 0:
            ASSERT_NE(cavderef(vm, handles[k]), nullptr);
            break;
        case 1:
            if (locks[k] < 2 && cavlock(vm, handles[k]))
                ++locks[k];
            break;
        case 2:
            if (locks[k]) {
                cavunlock(vm, handles[k]);
                --locks[k];
            }
            break;
        case 3:
            if (!locks[k]) {
                ASSERT_NE(cavrealloc(vm, handles[k], 8 + rng() % 120), nullptr);
            }
            break;
        default: {
            // The handles the walk from the first one purges, in table order, until the budget
            // of 10 percent of the arena is spent.
            std::vector<bool> expected(handles.size());
            int64_t budget = 10 * ((int64_t(1) * vm->arena_size) / 100);
            std::vector<ca_memory_handle *> order = handles;
            std::sort(order.begin(), order.end(),
                      [](const ca_memory_handle *a, const ca_memory_handle *b) { return a->number < b->number; });
            for (ca_memory_handle *h : order) {
                if (budget <= 0)
                    break;
                if (in_memory(h) && !(h->state & 0x7f)) {
                    budget -= h->capacity;
                    expected[std::find(handles.begin(), handles.end(), h) - handles.begin()] = true;
                }
            }
            std::vector<bool> before(handles.size());
            for (size_t i = 0; i < handles.size(); ++i)
                before[i] = in_memory(handles[i]);
            ASSERT_EQ(cavplpurge(vm), 0u);
            for (size_t i = 0; i < handles.size(); ++i)
                ASSERT_EQ(before[i] && !in_memory(handles[i]), bool(expected[i])) << "step " << step << " handle " << i;
        }
        }
    }
    for (size_t i = 0; i < handles.size(); ++i) {
        while (locks[i]--)
            cavunlock(vm, handles[i]);
        cavfree(vm, handles[i]);
    }
    EXPECT_EQ(cavdestroy(vm), 0u);
}

}  // namespace
