// Logging throughput: one million lines in the system's line format into its log files, from 1
// and from 8 threads, timed until every line is on disk; beside it the same lines through
// spdlog's asynchronous file logger.

#include "logfilethread.h"
#include "logmodule.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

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

void BM_SystemLog(benchmark::State &state)
{
    const int threads = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        LogModule::init({{QStringLiteral("InstanceLogPath"), dir.path()},
                         {QStringLiteral("logLevel"), 2},
                         {QStringLiteral("maxFileSize"), 1024}});
        const QString module = QStringLiteral("BENCH");
        runThreads(threads, [&module](int t, int i) {
            ZAVLOG(WARNING, module) << "processing order " << i << " of batch " << "ABC" << t;
        });
        LogFileThread::getInstance()->waitForFlushed(600000);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_SpdlogAsync(benchmark::State &state)
{
    const int threads = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(
            (dir.path() + QStringLiteral("/spd.log")).toStdString());
        auto logger = std::make_shared<spdlog::async_logger>("bench", sink, pool);
        logger->set_pattern("%Y-%m-%d %H:%M:%S,%e|%-7l|%v");
        runThreads(threads, [&logger](int t, int i) {
            logger->warn("processing order {} of batch {}{} | file: bench_logging.cpp(60)", i, "ABC", t);
        });
        logger->flush();
        logger.reset();
        sink.reset();
        pool.reset(); // joins the worker after the queue is drained
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

BENCHMARK(BM_SystemLog)->Arg(1)->Arg(8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpdlogAsync)->Arg(1)->Arg(8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    LogModule::deInit(true);
    return 0;
}
