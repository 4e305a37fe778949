// Logging throughput: one million lines in the system's line format into its log files, from 1
// and from 8 threads, timed until every line is on disk; beside it the same lines through
// spdlog's asynchronous file logger. Every run counts the lines on disk afterwards, so that a
// lost line fails the run instead of making it look faster. Ours and the reference alternate
// (random interleaving, several repetitions); the summary at the end gives the medians and the
// ratio for each thread count, and peak_growth_MiB the memory the run added at its peak.

#include "logfilethread.h"
#include "logmodule.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLines = 1000000;

template<typename Fn>
void runThreads(int threads, Fn fn)
{
    std::vector<std::thread> pool;
    const int perThread = kLines / threads;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([=] {
            for (int i = 0; i < perThread; ++i)
                fn(t, i);
        });
    for (auto &th : pool)
        th.join();
}

// Lines in every file below the folder (the "_current" link is not a second file).
qint64 linesOnDisk(const QString &folder)
{
    qint64 lines = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray chunk;
        while (!(chunk = f.read(1 << 20)).isEmpty())
            lines += chunk.count('\n');
    }
    return lines;
}

// Peak resident memory of the process, in MiB, since the last reset.
double peakRssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Starts a new peak measurement: writing 5 to clear_refs resets the peak to the current size.
double resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    return peakRssMiB();
}

// False, with the run marked as failed, when not every line reached the disk.
bool checkLines(benchmark::State &state, const QString &folder)
{
    const qint64 lines = linesOnDisk(folder);
    if (lines == kLines)
        return true;
    state.SkipWithError(("lines on disk: " + std::to_string(lines)).c_str());
    return false;
}

void BM_SystemLog(benchmark::State &state)
{
    const int threads = int(state.range(0));
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        const double base = resetPeakRss();
        // Files and folders large enough for the whole run: no rotation, and the clean-up that
        // init schedules deletes nothing while lines are written.
        LogModule::init({{QStringLiteral("InstanceLogPath"), dir->path()},
                         {QStringLiteral("logLevel"), 2},
                         {QStringLiteral("maxFileSize"), 1024},
                         {QStringLiteral("maxDirSize"), 4096}});
        const QString module = QStringLiteral("BENCH");
        state.ResumeTiming();
        runThreads(threads, [&module](int t, int i) {
            ZAVLOG(WARNING, module) << "processing order " << i << " of batch " << "ABC" << t;
        });
        LogFileThread::getInstance()->waitForFlushed(600000);
        state.PauseTiming();
        growth = std::max(growth, peakRssMiB() - base);
        const bool complete = checkLines(state, dir->path());
        dir.reset();
        if (!complete)
            break;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    // How far the process grew above its size at the start of a run (thread stacks, queues).
    state.counters["peak_growth_MiB"] = growth;
}

void BM_SpdlogAsync(benchmark::State &state)
{
    const int threads = int(state.range(0));
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        const double base = resetPeakRss(); // the queue the pool allocates counts
        auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(
            (dir->path() + QStringLiteral("/spd.log")).toStdString());
        auto logger = std::make_shared<spdlog::async_logger>("bench", sink, pool);
        logger->set_pattern("%Y-%m-%d %H:%M:%S,%e|%-7l|%v");
        state.ResumeTiming();
        runThreads(threads, [&logger](int t, int i) {
            logger->warn("processing order {} of batch {}{} | file: bench_logging.cpp(60)", i, "ABC", t);
        });
        logger->flush();
        logger.reset();
        sink.reset();
        pool.reset(); // joins the worker after the queue is drained; the file is closed
        state.PauseTiming();
        growth = std::max(growth, peakRssMiB() - base);
        const bool complete = checkLines(state, dir->path());
        dir.reset();
        if (!complete)
            break;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    // How far the process grew above its size at the start of a run (thread stacks, queues).
    state.counters["peak_growth_MiB"] = growth;
}

// The console report, then ours against the reference: medians over the repetitions.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Single runs, or only the median when the aggregates alone are reported.
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration
                || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                times[run.run_name.function_name][run.run_name.args].push_back(run.GetAdjustedRealTime());
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto &ours = times["BM_SystemLog"];
        const auto &reference = times["BM_SpdlogAsync"];
        std::printf("\nthreads   ours (ms)   spdlog async (ms)   time ours/ref   speed ours/ref\n");
        for (const auto &entry : ours) {
            const auto other = reference.find(entry.first);
            if (other == reference.end())
                continue;
            const double a = median(entry.second);
            const double b = median(other->second);
            std::printf("%7s %11.1f %19.1f %15.2f %16.2fx\n", entry.first.c_str(), a, b, a / b, b / a);
        }
    }

private:
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::map<std::string, std::map<std::string, std::vector<double>>> times;
};

} // namespace

BENCHMARK(BM_SystemLog)->Arg(1)->Arg(8)->Iterations(1)->Repetitions(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpdlogAsync)->Arg(1)->Arg(8)->Iterations(1)->Repetitions(8)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Ours and the reference alternate unless the command line says otherwise.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(),
                     [](const char *a) { return std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0; }))
        args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    LogModule::deInit(true);
    return 0;
}
