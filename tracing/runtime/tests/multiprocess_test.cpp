// Many writers, one collection: forked processes and threads append to one ad hoc
// collection at once, each numbering its events; every record must come out whole, each
// writer's in its call order, and a writer killed mid-run must leave no torn record.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <thread>

#include "trace_fixture.h"

using namespace tracetest;

namespace {

constexpr int kEvents = 3000;

// One writer: registers, joins the collection, logs numbered point events, leaves.
bool write_events(const std::string &path, const std::string &fdf, int32_t writer, int count)
{
    if (const int32_t rc = vur_init(0, kVendor, kFacility, kVersion, nullptr, nullptr, nullptr, 8, 0)) {
        std::fprintf(stderr, "writer %d: vur_init %d\n", writer, rc);
        return false;
    }
    if (const int32_t rc = vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), fdf.c_str(), nullptr, 0)) {
        std::fprintf(stderr, "writer %d: vur_collect %d\n", writer, rc);
        return false;
    }
    bool ok = true;
    for (int32_t i = 0; count < 0 || i < count; ++i) {
        const int32_t item[4] = {writer, i, writer * 7, ~i};
        ok = ok && vur_event(0, kVendor, kFacility, 1 + i % 8, 0, const_cast<int32_t *>(item), 16, 0, nullptr, nullptr) == 0;
        if (i % 97 == 0)
            ok = ok && vur_flush() == 0;
    }
    ok = ok && vur_cancel(0, kVendor, kFacility, kVersion, path.c_str(), nullptr) == 0;
    const uint64_t dropped = vur_dropped_events();
    if (!ok || dropped != 0)
        std::fprintf(stderr, "writer %d: events failed, %llu dropped\n", writer, (unsigned long long)dropped);
    vur_exit_handler();
    ss_trc_thread_detach();
    return ok && dropped == 0;
}

// Reads the data file to its end: the events of each writer in file order, or fails on a
// record that is not whole.
std::map<int32_t, std::vector<int32_t>> read_events(const std::string &dat, size_t *total)
{
    const std::vector<uint8_t> b = read_bytes(dat);
    std::map<int32_t, std::vector<int32_t>> by_writer;
    size_t at = 35;
    *total = 0;
    while (at < b.size()) {
        EXPECT_LE(at + 4, b.size());
        if (at + 4 > b.size())
            break;
        const uint32_t n = le32(b, at);
        EXPECT_EQ(n, 48u) << "at " << at;
        if (n != 48 || at + 4 + n > b.size())
            break;
        EXPECT_EQ(le32(b, at + 4), 30u);
        const int32_t writer = int32_t(le32(b, at + 4 + 32));
        const int32_t seq = int32_t(le32(b, at + 4 + 36));
        EXPECT_EQ(le32(b, at + 4 + 40), uint32_t(writer) * 7u);  // unsigned: a torn record holds any value
        EXPECT_EQ(int32_t(le32(b, at + 4 + 44)), ~seq);
        by_writer[writer].push_back(seq);
        ++*total;
        at += 4 + n;
    }
    EXPECT_EQ(at, b.size());
    return by_writer;
}

class ManyWriters : public TraceHome {
protected:
    // The first writer's vur_collect makes the files; the others then append to them.
    void make_collection()
    {
        ASSERT_EQ(vur_init(0, kVendor, kFacility, kVersion, nullptr, nullptr, nullptr, 8, 0), 0);
        ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path_.c_str(), fdf_.c_str(), nullptr, 0), 0);
        ASSERT_EQ(vur_cancel(0, kVendor, kFacility, kVersion, path_.c_str(), nullptr), 0);
        vur_exit_handler();
        // Children start with registries and thread state of their own.
        epcst_free(epccol_close(&epcgcolcxt));
        epcst_free(epcpro_close(&epcgprocxt));
        epcst_free(epcrid_close(&epcgridcxt));
        ss_trc_thread_detach();
    }
    std::string path_ = collection("shared");
};

} // namespace

TEST_F(ManyWriters, ProcessesAndThreadsInterleaveWholeRecordsInCallOrder)
{
    make_collection();
    std::vector<pid_t> children;
    for (int32_t w = 0; w < 8; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(write_events(path_, fdf_, w, kEvents) ? 0 : 1);
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    std::vector<int> results(4, 0);
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { results[size_t(t)] = write_events(path_, fdf_, 100 + t, kEvents); });
    for (std::thread &t : threads)
        t.join();
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    for (int r : results)
        EXPECT_EQ(r, 1);
    size_t total = 0;
    const auto by_writer = read_events(path_ + ".dat", &total);
    EXPECT_EQ(total, size_t(12 * kEvents));
    ASSERT_EQ(by_writer.size(), 12u);
    for (const auto &[writer, seqs] : by_writer) {
        ASSERT_EQ(seqs.size(), size_t(kEvents)) << writer;
        for (int32_t i = 0; i < kEvents; ++i)
            ASSERT_EQ(seqs[size_t(i)], i) << writer;
    }
    // Every writer joined and left: twelve process records and twelve ends in the definition.
    const std::vector<uint8_t> cdf = read_bytes(path_ + ".cdf");
    size_t processes = 0, ends = 0;
    for (size_t at = 0; at + 4 <= cdf.size();) {
        const int32_t type = int32_t(be32(cdf, at));
        const int32_t length = epccdf_file_length(type);
        ASSERT_GT(length, 0) << "at " << at;
        processes += type == CDF_PROCESS;
        ends += type == CDF_PROCESS_END;
        at += size_t(length);
    }
    EXPECT_EQ(processes, 13u);  // the one that made the collection too
    EXPECT_EQ(ends, 13u);
    // All process records are gone from the registry again.
    uint8_t *record = nullptr;
    int used = 0;
    while (epcst_take(epcpro_next_used(&epcgprocxt, &record)) == 0)
        ++used;
    EXPECT_EQ(used, 0);
}

TEST_F(ManyWriters, KilledWriterLeavesNoTornRecord)
{
    make_collection();
    const pid_t victim = fork();
    ASSERT_GE(victim, 0);
    if (victim == 0)
        _exit(write_events(path_, fdf_, 1, -1) ? 0 : 1);
    const pid_t survivor = fork();
    if (survivor == 0)
        _exit(write_events(path_, fdf_, 2, kEvents) ? 0 : 1);
    // Wait until the victim has written, then kill it in the middle of its run.
    for (int i = 0; i < 2000 && std::filesystem::file_size(path_ + ".dat") < 200000; ++i)
        usleep(1000);
    kill(victim, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(victim, &status, 0), victim);
    EXPECT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(waitpid(survivor, &status, 0), survivor);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    size_t total = 0;
    const auto by_writer = read_events(path_ + ".dat", &total);
    ASSERT_EQ(by_writer.count(2), 1u);
    EXPECT_EQ(by_writer.at(2).size(), size_t(kEvents));
    ASSERT_EQ(by_writer.count(1), 1u);
    const auto &killed = by_writer.at(1);
    for (size_t i = 0; i < killed.size(); ++i)
        ASSERT_EQ(killed[i], int32_t(i));
}

// A writer killed before another process's first append: the newcomer has no mark of where
// whole records ended, and its batch must still not land behind the torn one.
TEST_F(ManyWriters, AWritersFirstBatchDoesNotLandBehindATornRecord)
{
    make_collection();
    const pid_t whole = fork();
    ASSERT_GE(whole, 0);
    if (whole == 0)
        _exit(write_events(path_, fdf_, 1, 200) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(whole, &status, 0), whole);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto size_before = std::filesystem::file_size(path_ + ".dat");
    {
        // What a write cut short by SIGKILL leaves: a record's length and part of its body.
        std::FILE *f = std::fopen((path_ + ".dat").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        const uint8_t torn[24] = {48, 0, 0, 0, 30, 0, 0, 0};
        ASSERT_EQ(std::fwrite(torn, 1, sizeof torn, f), sizeof torn);
        std::fclose(f);
    }
    const pid_t late = fork();
    ASSERT_GE(late, 0);
    if (late == 0)
        _exit(write_events(path_, fdf_, 2, kEvents) ? 0 : 1);
    ASSERT_EQ(waitpid(late, &status, 0), late);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    size_t total = 0;
    const auto by_writer = read_events(path_ + ".dat", &total);
    EXPECT_GT(std::filesystem::file_size(path_ + ".dat"), size_before);
    ASSERT_EQ(by_writer.count(1), 1u);
    EXPECT_EQ(by_writer.at(1).size(), 200u);
    ASSERT_EQ(by_writer.count(2), 1u);
    EXPECT_EQ(by_writer.at(2).size(), size_t(kEvents));
}
