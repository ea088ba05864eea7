// Shadowed commits survive a writer killed at any moment: a child process commits step after
// step until SIGKILL stops it; the parent reopens the file, which must hold exactly the last
// acknowledged step or the one after it, never a mixture, and never refuse to open.
//
// The kill points are counts, not times: the writer counts every page write and every sync
// the store makes and kills itself just before the one its round chose, so where the kill
// lands in the commit sequence does not depend on how busy the machine is.
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>

#include "store_fixture.h"

namespace {

// The write or sync before which the writer kills itself (0: never), and how many it made.
long kill_at = 0;
long writes_and_syncs = 0;

void count_write_or_sync()
{
    if (kill_at > 0 && ++writes_and_syncs >= kill_at)
        raise(SIGKILL);
}

template <typename F> F next_definition(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The store's own writes and syncs come through these; outside the writer child they only
// pass the call on.
extern "C" ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset)
{
    static auto real = next_definition<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    count_write_or_sync();
    return real(fd, buf, n, offset);
}

extern "C" int fdatasync(int fd)
{
    static auto real = next_definition<int (*)(int)>("fdatasync");
    count_write_or_sync();
    return real(fd);
}

extern "C" int fsync(int fd)
{
    static auto real = next_definition<int (*)(int)>("fsync");
    count_write_or_sync();
    return real(fd);
}

namespace {

struct Row {
    int32_t key;
    int32_t step;
    char *note;
};
rosFldD row_fields[] = {
    {"key", offsetof(Row, key), rosTYPE_SB4, 0, 4, 0, 1},
    {"step", offsetof(Row, step), rosTYPE_SB4, 0, 4, 0, 0},
    {"note", offsetof(Row, note), rosTYPE_TEXTP, 0, 300, 0, 0},
};
rosStrcD row_bind = {"ROW", 3, sizeof(Row), row_fields};
rosStrcD key_bind = {"ROW", 1, sizeof(Row), row_fields};

constexpr int PER_STEP = 40;
// A step makes some 20 to 90 writes and syncs: kill points up to 100 land in every part of
// the first few commits of a round.
constexpr unsigned KILL_RANGE = 100;

// Step k inserts keys 40k .. 40k + 39 and deletes those of step k - 3, so the state after
// step c holds the keys of steps c - 2 .. c.
std::set<int32_t> state_after(int c)
{
    std::set<int32_t> keys;
    for (int k = std::max(1, c - 2); k <= c; k++)
        for (int j = 0; j < PER_STEP; j++) keys.insert(k * PER_STEP + j);
    return keys;
}

void one(ut_context *ctx, ros_store *st, int32_t key, int32_t step, bool insert)
{
    std::string note(100 + key % 150, 'a' + key % 26);
    Row r{key, step, note.data()};
    struct { long count; void *rec; } arr{1, &r};
    if (insert) rosins(ctx, st, "ROW", reinterpret_cast<rosRArr *>(&arr), &row_bind);
    else rosdel(ctx, st, "ROW", reinterpret_cast<rosRArr *>(&arr), &key_bind, nullptr);
}

[[noreturn]] void writer(const std::string &file, int from, int ack, long kill_point)
{
    ut_context *ctx = utcnc();
    ros_options o{};
    o.mask = rosOPT_FLAGS;
    o.flags = rosBE_FILE;
    rosini(ctx, &o);
    o.mask = rosOPT_FLAGS | rosOPT_FILENAME;
    o.filename = file.c_str();
    ros_store *st = rosopn(ctx, &o);
    if (!st) _exit(3);
    int ready = 0;
    if (write(ack, &ready, sizeof ready) != sizeof ready) _exit(5);
    kill_at = kill_point;
    for (int k = from + 1;; k++) {
        for (int j = 0; j < PER_STEP; j++) one(ctx, st, k * PER_STEP + j, k, true);
        if (k > 3)
            for (int j = 0; j < PER_STEP; j++) one(ctx, st, (k - 3) * PER_STEP + j, k - 3, false);
        if (roscmt(ctx, st) != 1) _exit(4);
        if (write(ack, &k, sizeof k) != sizeof k) _exit(5);
    }
}

TEST_F(StoreTest, KilledCommitsReopenToTheLastOrTheNewState)
{
    std::string f = path("crash.ros");
    ASSERT_EQ(create(f), 1);
    {
        ros_store *st = open(f);
        ASSERT_GT(rorssc(ctx, st->pfs, "ROW", "", nullptr), 0);
        ASSERT_EQ(roscmt(ctx, st), 1);
        roscls(ctx, st);
    }
    std::mt19937 rng(42);
    int committed = 0, recovered = 0, advanced = 0;
    for (int round = 0; round < 200; round++) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        long kill_point = 1 + static_cast<long>(rng() % KILL_RANGE);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            writer(f, committed, fds[1], kill_point);
        }
        close(fds[1]);
        int k, last = committed;
        ASSERT_EQ(read(fds[0], &k, sizeof k), (ssize_t)sizeof k) << "the writer did not open the store";
        int status;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended with " << WEXITSTATUS(status);
        while (read(fds[0], &k, sizeof k) == sizeof k) last = k;
        close(fds[0]);
        struct stat js;
        bool journal = stat((f + "-rsj").c_str(), &js) == 0 && js.st_size > 0;

        ros_options o{};
        ros_store *st = open(f, "r", "TS", &o);
        ASSERT_NE(st, nullptr) << "round " << round << " detail " << o.detail;
        rosQDesc all{0, 0, nullptr};
        rosRArr *arr = nullptr;
        int32_t r = rosfet(ctx, st, "ROW", &arr, &row_bind, &all);
        ASSERT_TRUE(r == 1 || (r == rosNOTFOUND && last == 0)) << r;
        std::set<int32_t> keys;
        int top = 0;
        for (long i = 0; arr && i < arr->count; i++) {
            auto *row = static_cast<Row *>(arr->recP[i]);
            keys.insert(row->key);
            ASSERT_EQ(row->step, row->key / PER_STEP);
            ASSERT_EQ(std::string(row->note), std::string(100 + row->key % 150, 'a' + row->key % 26));
            top = std::max(top, row->step);
        }
        if (arr) rosmaf(ctx, st, arr, &row_bind);
        roscls(ctx, st);
        ASSERT_TRUE(top == last || top == last + 1) << "round " << round << ": acknowledged " << last << ", found " << top;
        ASSERT_EQ(keys, state_after(top)) << "round " << round;
        recovered += journal && top == last + 1;
        advanced += top > committed;
        committed = top;
    }
    EXPECT_GT(advanced, 50);
    EXPECT_GT(recovered, 0) << "no kill fell between a commit's journal and its copy";
    std::printf("commits: %d, rounds that advanced: %d, opens that finished an interrupted commit: %d\n", committed,
                advanced, recovered);
}

}  // namespace
