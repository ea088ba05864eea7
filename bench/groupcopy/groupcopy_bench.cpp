// A group copy onto a home: 20,000 components (1 GB, mostly small files and twenty large ones)
// of a plain distribution copied by the model's `yvsicp` with the installation log open, in one
// run of file actions as a script's copy of a group makes it, against
// `cp -r` and `rsync -a` of the same tree onto the same file system in the same run, and against
// `cp -r --preserve=timestamps`, which like the group copy gives each copy its source's times
// (the fair peer). The tree lies in memory (/dev/shm) unless QUENDAL_BENCH_DIR names a folder.
// Each side starts once the machine's dirty pages are written out (on a disk the last side's
// gigabyte would otherwise still be on its way while this one runs) and removes its copy when
// done; besides each side's time its CPU time (user and system, the copying process and its
// children) is compared ("ratio PEER-cpu"), the part of the copy that is the program's own.
#include "bench_ratio.h"
#include "held_folders.h"
#include "pendrax_model.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string source;       // relative to the distribution, backslashes
    std::string destination;  // the folder under %QUENDAL_HOME%
    uint32_t size;
};

std::string g_folder;
std::vector<Entry> g_entries;
uint64_t g_bytes = 0;

// Dirty and Writeback of /proc/meminfo together, in kB: what the kernel has still to write.
long long unwritten_kb()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long value = 0, total = 0;
    std::string unit;
    while (meminfo >> key >> value) {
        if (key == "Dirty:" || key == "Writeback:")
            total += value;
        std::getline(meminfo, unit);
    }
    return total;
}

// Each side starts from an empty target with nothing of the last side still being written,
// and each removes its copy when done: its gigabyte of cached pages goes with it, so that no
// side has to win its pages back from the ones before it (memory the kernel reclaims during a
// copy is system time of the copying process).
// sync returns once what was dirty when it was called is on disk; other programs go on
// writing meanwhile, so it is called again until little is left (a bounded number of times:
// a machine that never settles still runs the benchmark, and the log says how far it got).
void fresh(const std::string &target)
{
    std::system(("rm -rf '" + target + "'").c_str());
    constexpr long long kSettledKb = 64 << 10;
    long long left = 0;
    for (int i = 0; i < 10; ++i) {
        sync();
        if ((left = unwritten_kb()) < kSettledKb)
            break;
    }
    std::printf("%s: %lld kB still to write at the start\n", target.c_str(), left);
    std::fflush(stdout);
}

// CPU time (user and system) in ms of this process or of its waited-for children.
double cpu_ms(int who)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

std::map<std::string, double> g_cpu;

uint64_t bytes_under(const std::string &folder)
{
    uint64_t total = 0;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

void Ours(benchmark::State &state)
{
    std::string home = g_folder + "/home";
    std::string dist = g_folder + "/dist";
    fresh(home);
    fs::create_directories(home);
    const double cpu = cpu_ms(RUSAGE_SELF);
    for (auto _ : state) {
        yvinsession session{};
        session.context = yvmmst();
        yvmmctx *context = session.context;
        if (yvininit(&session, nullptr) != 0) {
            state.SkipWithError("no interpreter record");
            break;
        }
        yvnsspace *scope = yvingp(context, session.record);
        yvinssv(context, session.record, scope, "QUENDAL_HOME", home.c_str());
        yvflow(&session.record->log, "", g_folder.c_str(), "install", "log");
        session.logging = 1;
        void *drive = yvsgmk(context, "");
        void *directory = yvsgmk(context, dist.c_str());
        int32_t failed = 0;
        // One run of file actions, as a script's copy of a group makes.
        HollvardFolderRun run;
        for (const Entry &entry : g_entries) {
            void *component = yvcmmd(context, yvsgmk(context, ""), yvsgmk(context, entry.source.c_str()),
                                     yvsgmk(context, entry.destination.c_str()), yvnmmk(context, entry.size));
            failed |= yvsicp(context, &session, scope, component, drive, directory, nullptr, 1, 0, 0, 0, 1, 1);
            yvcmds(context, component);
        }
        yvsgds(context, drive);
        yvsgds(context, directory);
        yvinds(context, session.record);
        yvmmds(context);
        if (failed)
            state.SkipWithError("a component was not copied");
    }
    g_cpu["ours"] = cpu_ms(RUSAGE_SELF) - cpu;
    if (bytes_under(home) != g_bytes)
        state.SkipWithError("the home does not hold every byte");
    fs::remove_all(home);
}

void Peer(benchmark::State &state, const char *name, const std::string &command)
{
    std::string target = g_folder + "/" + name;
    fresh(target);
    const double cpu = cpu_ms(RUSAGE_CHILDREN);
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the peer failed");
    g_cpu[name] = cpu_ms(RUSAGE_CHILDREN) - cpu;
    if (bytes_under(target) != g_bytes)
        state.SkipWithError("the peer's copy does not hold every byte");
    fs::remove_all(target);
}

void Cp(benchmark::State &state) { Peer(state, "cp", "cp -r '" + g_folder + "/dist' '" + g_folder + "/cp'"); }
void CpTimes(benchmark::State &state)
{
    Peer(state, "cp_times", "cp -r --preserve=timestamps '" + g_folder + "/dist' '" + g_folder + "/cp_times'");
}
void Rsync(benchmark::State &state)
{
    Peer(state, "rsync", "rsync -a '" + g_folder + "/dist/' '" + g_folder + "/rsync/'");
}

BENCHMARK(Ours)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Cp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CpTimes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Rsync)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    // In memory unless told otherwise: on a disk that other programs share, what the file
    // system's allocator and journal meet (the inodes of files deleted in the last minutes are
    // passed over one by one, each a look at its inode block) moved either side by half its
    // time from one run to the next, more than the copies differ.
    const char *base = std::getenv("QUENDAL_BENCH_DIR");
    if (!base || !*base)
        base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/bench-groupcopy.XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (!mkdtemp(dir.data()))
        return 1;
    g_folder = dir.data();
    // 50 folders of 20 folders of 20 files: 19,980 small files of 0 to 52 KB and twenty of 24 MB.
    std::string block((24u << 20) + 4096, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char('a' + (i * 7 + i / 4096) % 26);
    int n = 0;
    for (int a = 0; a < 50; ++a)
        for (int b = 0; b < 20; ++b) {
            std::string folder = "d" + std::to_string(a) + "\\e" + std::to_string(b);
            std::string local = g_folder + "/dist/d" + std::to_string(a) + "/e" + std::to_string(b);
            fs::create_directories(local);
            for (int c = 0; c < 20; ++c, ++n) {
                uint32_t size = n % 1000 == 999 ? uint32_t(24u << 20) : uint32_t(n * 2654435761u % 53248u);
                std::string name = "f" + std::to_string(c) + (c % 3 ? ".dll" : ".txt");
                std::ofstream(local + "/" + name, std::ios::binary).write(block.data() + n % 4096, size);
                g_entries.push_back({folder + "\\" + name, "%QUENDAL_HOME%\\" + folder + "\\", size});
                g_bytes += size;
            }
        }
    std::printf("%zu files, %llu bytes\n", g_entries.size(), static_cast<unsigned long long>(g_bytes));
    // The four copies take turns, so that a load on the machine meets each of them alike.
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    args.push_back(nullptr);
    argc = int(args.size()) - 1;
    argv = args.data();
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("cp", "Cp", "Ours");
    reporter.ratio("cp-preserve-timestamps", "CpTimes", "Ours");
    reporter.ratio("rsync", "Rsync", "Ours");
    for (const auto &[name, ms] : g_cpu)
        std::printf("%s: %.0f ms of CPU\n", name.c_str(), ms);
    RatioReporter::ratio("cp-cpu", g_cpu["cp"], g_cpu["ours"]);
    RatioReporter::ratio("cp-preserve-timestamps-cpu", g_cpu["cp_times"], g_cpu["ours"]);
    RatioReporter::ratio("rsync-cpu", g_cpu["rsync"], g_cpu["ours"]);
    std::system(("rm -rf '" + g_folder + "'").c_str());
    return 0;
}
