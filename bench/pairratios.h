#pragma once
// Ours beside the reference from one run: a console reporter that keeps the time per iteration of
// every repetition and ends the output with a table of medians and ratios, one line per pair and
// argument. Pairs alternate when the run interleaves repetitions at random, which main() turns on
// unless the command line says otherwise.
//
// Where threads or processes take part, the figures depend on the cores they run on: the output
// starts with the cores the program may use, and cases that start threads name where each ran
// (placementLabel).

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace BenchPairs {

// Where the threads of the cases ran, case by case: every placement seen and how often. The
// reporter prints it at the end, also when only aggregates are reported (they carry no labels).
inline std::map<std::string, std::map<std::string, int>> &placements()
{
    static std::map<std::string, std::map<std::string, int>> seen;
    return seen;
}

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
            // With --benchmark_report_aggregates_only the repetitions come only as aggregates:
            // their median stands for them.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred)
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
                const std::string key = run.run_name.function_name + "/" + run.run_name.args + "#" + pair.counter;
                (median ? mMedians : mValues)[key].push_back(value);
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
        if (!placements().empty()) {
            out << "\nWhere the threads ran (placement: repetitions):\n";
            for (const auto &entry : placements()) {
                out << entry.first << '\n';
                for (const auto &placement : entry.second)
                    out << "    " << placement.first << ": " << placement.second << '\n';
            }
        }
        ConsoleReporter::Finalize();
    }

private:
    double median(const std::string &key)
    {
        auto it = mValues.find(key);
        if (it == mValues.end() || it->second.empty()) {
            it = mMedians.find(key);
            if (it == mMedians.end() || it->second.empty())
                return 0;
        }
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

    std::vector<Pair> mPairs;
    std::vector<std::string> mArgs;
    std::map<std::string, std::vector<double>> mValues;
    std::map<std::string, std::vector<double>> mMedians; // medians reported as aggregates
    std::map<std::string, std::string> mUnits;
};

// The cores in a set, as "0-3,6".
inline std::string cpuList(const cpu_set_t &set)
{
    std::string text;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set))
            continue;
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
            ++last;
        if (!text.empty())
            text += ',';
        text += std::to_string(cpu);
        if (last > cpu)
            text += '-' + std::to_string(last);
        cpu = last;
    }
    return text.empty() ? std::string("none") : text;
}

// The cores the calling thread may run on.
inline std::string allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return "unknown";
    return cpuList(set);
}

// The core the calling thread runs on now, or -1.
inline int currentCpu()
{
    return sched_getcpu();
}

// Binds the calling thread to one core (cpu < 0: back to every core the process started with).
// False when the system refused.
inline bool pinThisThread(int cpu)
{
    static const cpu_set_t start = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        return set;
    }();
    cpu_set_t set;
    if (cpu < 0) {
        set = start;
    } else {
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
    }
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// The n-th core (from 0) of those the process may use, wrapping round; -1 without any.
inline int nthAllowedCpu(int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) == 0)
        return -1;
    n %= CPU_COUNT(&set);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set) && n-- == 0)
            return cpu;
    }
    return -1;
}

// A label for a case that names where its threads ran: "caller cpu 2, peer cpu 5".
inline std::string placementLabel(const std::vector<std::pair<std::string, int>> &threads)
{
    std::string text;
    for (const auto &thread : threads) {
        if (!text.empty())
            text += ", ";
        text += thread.first + " cpu " + (thread.second < 0 ? std::string("?") : std::to_string(thread.second));
    }
    return text;
}

// Labels a case with where its threads ran and notes it for the end of the output.
inline void reportPlacement(benchmark::State &state, const std::string &caseName,
                            const std::vector<std::pair<std::string, int>> &threads)
{
    const std::string text = placementLabel(threads);
    state.SetLabel(text);
    ++placements()[caseName][text];
}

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
    benchmark::AddCustomContext("allowed_cpus", allowedCpus());
    benchmark::AddCustomContext("online_cpus", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    Reporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchPairs
