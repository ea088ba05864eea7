// The benchmarks' ratio reporter.
#include "bench_ratio.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

void RatioReporter::initialise(int *argc, char **argv)
{
    // The default goes first, so that the caller's own flag, parsed after it, overrides it.
    static std::string flag = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::vector<char *> args;
    args.push_back(argv[0]);
    args.push_back(flag.data());
    args.insert(args.end(), argv + 1, argv + *argc);
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    std::copy(args.begin(), args.begin() + n, argv);
    argv[n] = nullptr;
    *argc = n;
}

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &r : runs) {
        if (r.run_type != Run::RT_Iteration || r.iterations == 0 || r.error_occurred)
            continue;
        times_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::median(std::vector<double> times)
{
    if (times.empty())
        return 0.0;
    std::sort(times.begin(), times.end());
    size_t m = times.size() / 2;
    return times.size() % 2 ? times[m] : (times[m - 1] + times[m]) / 2;
}

double RatioReporter::time(const std::string &name) const
{
    auto it = times_.find(name);
    return it == times_.end() ? 0.0 : median(it->second);
}

void RatioReporter::ratio(const char *label, double peer, double ours, int places)
{
    std::printf("ratio %s: %.*f\n", label, places, peer > 0 && ours > 0 ? peer / ours : 0.0);
    std::fflush(stdout);
}

void RatioReporter::ratio(const char *label, const std::string &peer, const std::string &ours, int places) const
{
    ratio(label, time(peer), time(ours), places);
}
