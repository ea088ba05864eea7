// The benchmarks' reporter: prints Google Benchmark's console table as it goes, keeps each
// benchmark's time per iteration by its name (the median of its repetitions: the machine is
// shared, so neither one lucky nor one disturbed repetition may decide), and prints the closing
// "ratio NAME: X" lines (X the peer's time divided by ours, above 1 when we are faster).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Every benchmark program runs each benchmark at least this often, so that a median exists.
    static constexpr int repetitions = 5;

    // The median of some times (0 when there are none), for programs that time parts of one
    // benchmark themselves.
    static double median(std::vector<double> times);

    // benchmark::Initialize with `repetitions` as the default of --benchmark_repetitions (a
    // flag on the command line still wins); leaves in argv what the library did not take.
    static void initialise(int *argc, char **argv);

    // Without colour: a colour reset left in front of the closing lines would hide them from
    // anything that reads them by their first word.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override;

    // The median time per iteration of a benchmark's repetitions by its function name (without
    // arguments such as "/iterations:10"); 0 when it did not run or failed.
    double time(const std::string &name) const;
    // Prints "ratio LABEL: X" with X = peer / ours to `places` decimals, 0 when either is
    // missing.
    static void ratio(const char *label, double peer, double ours, int places = 2);
    // The same for two benchmarks by name.
    void ratio(const char *label, const std::string &peer, const std::string &ours, int places = 2) const;

private:
    std::map<std::string, std::vector<double>> times_;
};
