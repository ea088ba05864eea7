// The benchmarks' ratio reporter.
#include "bench_ratio.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &r : runs) {
        if (r.run_type != Run::RT_Iteration || r.iterations == 0 || r.error_occurred)
            continue;
        double t = r.GetAdjustedRealTime();
        auto [at, fresh] = times_.emplace(r.run_name.function_name, t);
        if (!fresh && t < at->second)
            at->second = t;
    }
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::time(const std::string &name) const
{
    auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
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
