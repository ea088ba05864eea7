// Times 10,000,000 point events with four 32-bit items, from the first event until the data
// is complete on disk, written by the tracing library into one ad hoc collection and by
// LTTng-UST tracepoints with the same payload into a session of a session daemon on the same
// file system (blocking channels, so that no event is discarded). Ends with
// "ratio lttng: X".
//
// The program starts the session daemon, then runs itself again as the traced program, so
// that its LTTng-UST library registers with the daemon as it loads; at the end it stops the
// daemon it started.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "bench_tp.h"
#include "rastoke.h"
#include "facility_file.h"

namespace {

// Both benchmarks log this many events, and their closing size checks derive the expected bytes
// from it.
constexpr int64_t EVENTS = 10000000;
std::string g_dir;

// Opens each regular file afresh, read-only. fdatasync works on the file rather than on one
// descriptor, so data written through other descriptors or by other processes is flushed as well.
// A file that cannot be opened is passed over.
void sync_tree(const std::string &dir)
{
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) {
            const int fd = ::open(entry.path().c_str(), O_RDONLY);
            if (fd >= 0) {
                ::fdatasync(fd);
                ::close(fd);
            }
        }
}

// Returns the raw status of std::system, so callers may only compare it with 0, which means that
// the shell ran the command and it succeeded.
int run(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

void BM_rastoke(benchmark::State &state)
{
    const std::string home = g_dir + "/rastoke";
    std::filesystem::create_directories(home + "/admin/cdf");
    setenv("rastoke", home.c_str(), 1);
    for (epcstatus *st : {epccol_create(), epcpro_create(), epcrid_create()})
        epcst_free(st);
    const std::string fdf = home + "/bench.fdf";
    tracetest::write_facility(fdf, 8);
    int32_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The counter gives each iteration a path of its own: run0, run1 and so on.
        const std::string path = home + "/run" + std::to_string(n++);
        vur_init(0, tracetest::kVendor, tracetest::kFacility, tracetest::kVersion, nullptr, nullptr, nullptr, 8, 0);
        if (vur_collect(0, tracetest::kVendor, tracetest::kFacility, tracetest::kVersion, nullptr, path.c_str(),
                        fdf.c_str(), nullptr, 0) != 0) {
            state.SkipWithError("vur_collect failed");
            break;
        }
        state.ResumeTiming();
        // Four int32_t make the 16 bytes passed to vur_event. For i = 5 the items are 5, 6, 7 and
        // 8.
        int32_t items[4];
        for (int64_t i = 0; i < EVENTS; ++i) {
            items[0] = int32_t(i);
            items[1] = int32_t(i + 1);
            items[2] = int32_t(i + 2);
            items[3] = int32_t(i + 3);
            vur_event(0, tracetest::kVendor, tracetest::kFacility, 1, 0, items, 16, 0, nullptr, nullptr);
        }
        // The cancel and the sync stay inside the timed span, because the measurement runs until
        // the data is on disk and not just until the last event call returns.
        vur_cancel(0, tracetest::kVendor, tracetest::kFacility, tracetest::kVersion, path.c_str(), nullptr);
        sync_tree(home);
        state.PauseTiming();
        vur_exit_handler();
        const auto size = std::filesystem::file_size(path + ".dat");
        // 35 bytes plus 52 for each event, 16 of them the items: 520,000,035 bytes for 10,000,000
        // events. The test is for equality, so a surplus fails it as a shortage does.
        if (size != uint64_t(35 + EVENTS * 52))
            state.SkipWithError("the data file does not hold every event");
        // sync_tree walks the whole home directory, so files left here would be synced again in
        // the timed part of a later iteration.
        std::filesystem::remove(path + ".dat");
        std::filesystem::remove(path + ".cdf");
        state.ResumeTiming();
    }
}

void BM_lttng(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string out = g_dir + "/lttng" + std::to_string(n++);
        // n has already been incremented here, so the first iteration writes to lttng0 under the
        // session name quendal_bench1.
        const std::string session = "quendal_bench" + std::to_string(n);
        // The order matters: the channel needs the session, the event rule needs the channel, and
        // recording starts last. The chain stops at the first command that fails. The infinite
        // blocking timeout takes effect only because main puts LTTNG_UST_ALLOW_BLOCKING into the
        // traced program's environment.
        if (run("lttng create " + session + " --output=" + out) != 0 ||
            run("lttng enable-channel -u -s " + session +
                " --blocking-timeout=inf --subbuf-size=1M --num-subbuf=8 ch") != 0 ||
            run("lttng enable-event -u -s " + session + " -c ch quendal_bench:point") != 0 ||
            run("lttng start " + session) != 0) {
            state.SkipWithError("lttng session set-up failed");
            break;
        }
        state.ResumeTiming();
        for (int64_t i = 0; i < EVENTS; ++i)
            lttng_ust_tracepoint(quendal_bench, point, int(i), int(i + 1), int(i + 2), int(i + 3));
        run("lttng stop " + session);
        sync_tree(out);
        state.PauseTiming();
        // Blocking channels discard nothing: the trace holds at least every event's payload.
        uint64_t bytes = 0;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(out))
            if (entry.is_regular_file())
                bytes += entry.file_size();
        // A lower bound, 160,000,000 bytes, since event headers, packet headers and metadata come
        // on top of the payload.
        if (bytes < uint64_t(EVENTS) * 16)
            state.SkipWithError("the trace does not hold every event");
        run("lttng destroy " + session);
        std::filesystem::remove_all(out);
        state.ResumeTiming();
    }
}

// Wall-clock time is needed because waiting for the disk, and the work LTTng does in its own
// processes, would not appear in this process's CPU time.
BENCHMARK(BM_rastoke)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_lttng)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QUENDAL_BENCH_TRACED")) {
        char pattern[] = "/tmp/quendal-bench-tracing-XXXXXX";
        if (!mkdtemp(pattern))
            return 1;
        // Set before the daemon starts, so that the daemon, the lttng commands and the traced
        // child inherit the same home.
        setenv("LTTNG_HOME", pattern, 1);
        if (run("lttng-sessiond --daemonize --no-kernel") != 0) {
            std::fprintf(stderr, "bench_tracing: lttng-sessiond does not start\n");
            return 1;
        }
        const std::string pidfile = geteuid() == 0 ? "/var/run/lttng/lttng-sessiond.pid"
                                                  : std::string(pattern) + "/.lttng/lttng-sessiond.pid";
        // Stays 0 when no pid can be read, and the test before kill then skips the signal; kill
        // with pid 0 would reach this program's own process group.
        pid_t daemon = 0;
        std::ifstream(pidfile) >> daemon;
        // Serves twice: its presence tells the second run that it is the traced program, and its
        // value hands over the working directory.
        setenv("QUENDAL_BENCH_TRACED", pattern, 1);
        setenv("LTTNG_UST_ALLOW_BLOCKING", "1", 1);
        const pid_t child = fork();
        if (child == 0) {
            // Passing argv on keeps the benchmark options given on the command line. _exit is
            // reached only if execv fails.
            execv("/proc/self/exe", argv);
            _exit(127);
        }
        // Read as a wait status, 1 is not a normal exit, so main returns 1 if waitpid never fills
        // it in.
        int status = 1;
        waitpid(child, &status, 0);
        if (daemon > 0)
            kill(daemon, SIGTERM);
        std::filesystem::remove_all(pattern);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    g_dir = std::getenv("QUENDAL_BENCH_TRACED");
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("lttng", "BM_lttng", "BM_rastoke");
    benchmark::Shutdown();
    return 0;
}
