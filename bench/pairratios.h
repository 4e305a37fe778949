#pragma once
// Ours beside the reference from one run: a console reporter that keeps the time per iteration of
// every repetition and ends the output with a table of medians and ratios, one line per pair and
// argument. Pairs alternate when the run interleaves repetitions at random, which main() turns on
// unless the command line says otherwise.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace BenchPairs {

struct Pair
{
    std::string ours;      // benchmark function of the system's code
    std::string reference; // benchmark function of the reference
    std::string counter;   // empty: time per iteration; else this counter (lower is better)
};

class Reporter : public benchmark::ConsoleReporter
{
public:
    explicit Reporter(std::vector<Pair> pairs)
        : mPairs(std::move(pairs))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            for (const Pair &pair : mPairs) {
                if (run.run_name.function_name != pair.ours && run.run_name.function_name != pair.reference)
                    continue;
                double value = run.GetAdjustedRealTime();
                if (!pair.counter.empty()) {
                    const auto it = run.counters.find(pair.counter);
                    if (it == run.counters.end())
                        continue;
                    value = it->second.value;
                }
                // Keyed by the measure too: one pair of functions may be compared on time and on
                // a counter.
                mValues[run.run_name.function_name + "/" + run.run_name.args + "#" + pair.counter].push_back(value);
                mUnits[run.run_name.function_name + "#" + pair.counter] =
                    pair.counter.empty() ? benchmark::GetTimeUnitString(run.time_unit) : pair.counter.c_str();
                if (std::find(mArgs.begin(), mArgs.end(), run.run_name.args) == mArgs.end())
                    mArgs.push_back(run.run_name.args);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        std::ostream &out = GetOutputStream();
        out << "\nMedians over the repetitions (ours beside the reference):\n";
        for (const Pair &pair : mPairs) {
            for (const std::string &args : mArgs) {
                const double ours = median(pair.ours + "/" + args + "#" + pair.counter);
                const double reference = median(pair.reference + "/" + args + "#" + pair.counter);
                if (ours <= 0 || reference <= 0)
                    continue;
                char line[512];
                std::snprintf(line, sizeof line, "%-44s %-10s ours %12.2f  reference %12.2f %-6s  ours/reference %.2fx\n",
                              (pair.ours + " : " + pair.reference).c_str(), args.c_str(), ours, reference,
                              mUnits[pair.ours + "#" + pair.counter].c_str(), ours / reference);
                out << line;
            }
        }
        ConsoleReporter::Finalize();
    }

private:
    double median(const std::string &key)
    {
        auto it = mValues.find(key);
        if (it == mValues.end() || it->second.empty())
            return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

    std::vector<Pair> mPairs;
    std::vector<std::string> mArgs;
    std::map<std::string, std::vector<double>> mValues;
    std::map<std::string, std::string> mUnits;
};

// Runs the benchmarks with the reporter; repetitions interleave at random unless the command
// line chooses.
inline int run(int argc, char **argv, std::vector<Pair> pairs)
{
    std::vector<char *> args(argv, argv + argc);
    bool chosen = false;
    for (int i = 1; i < argc; ++i)
        chosen = chosen || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!chosen)
        args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    Reporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchPairs
