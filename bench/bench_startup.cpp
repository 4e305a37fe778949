// Whole-process start-up: the plug-in loader Hostlet starting the demonstration GUI plug-in
// (one instance, one window, then the instance ends and the loader exits) beside the least Qt
// program with a main window, an MDI area and one sub-window. Each iteration starts the program
// anew and waits for its exit; wall time per start and the peak resident memory are reported,
// and a last line gives the ratios. Run headless: QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct ProcessRun
{
    double seconds = 0;
    double maxRssMiB = 0;
    bool ok = false;
};

ProcessRun runProgram(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.maxRssMiB = double(usage.ru_maxrss) / 1024.0;
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

std::string work()
{
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/zavstartupXXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
    }
    return folder;
}

std::vector<std::string> hostletCommand()
{
    const std::string w = work();
    return {ZAV_HOSTLET_BINARY,
            "-PluginFileName=tstguiplugin",
            std::string("-RUVEREPluginPath=") + ZAV_STARTUP_PLUGIN_DIR,
            "-InstanceKey=A",
            "-StartMode=INSTANCE",
            "-GlobalConfigFile=" + w + "/Marvolt_CFG.xml",
            "-GlobalConfigKey=Profile1",
            "-InstanceConfigPath=" + w,
            "-InstanceLogPath=" + w + "/log",
            "-ProfilePath=" + w,
            "-ConfigPrefix=Bench",
            "-Language=ENU",
            "-TestFinishInStart=1"};
}

void measure(benchmark::State &state, const std::vector<std::string> &command)
{
    double rss = 0;
    for (auto _ : state) {
        const ProcessRun run = runProgram(command);
        if (!run.ok) {
            state.SkipWithError("the program did not end with exit code 0");
            return;
        }
        state.SetIterationTime(run.seconds);
        rss = std::max(rss, run.maxRssMiB);
    }
    state.counters["maxrss_MiB"] = rss;
}

void BM_Start_Hostlet(benchmark::State &state)
{
    measure(state, hostletCommand());
}

void BM_Start_MinimalQtMdi(benchmark::State &state)
{
    measure(state, {ZAV_MINIMAL_BINARY});
}

BENCHMARK(BM_Start_Hostlet)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Start_MinimalQtMdi)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Keeps the mean time and memory of each benchmark for the closing ratio line.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run> &runs) override
    {
        for (const auto &run : runs) {
            if (run.error_occurred || run.run_type != benchmark::BenchmarkReporter::Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            Sample &sample = samples[name.substr(0, name.find('/'))];
            sample.ms += run.GetAdjustedRealTime();
            const auto rss = run.counters.find("maxrss_MiB");
            if (rss != run.counters.end())
                sample.rss = std::max(sample.rss, double(rss->second));
            ++sample.count;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        const auto ours = samples.find("BM_Start_Hostlet");
        const auto reference = samples.find("BM_Start_MinimalQtMdi");
        if (ours == samples.end() || reference == samples.end() || !reference->second.count)
            return;
        const double oursMs = ours->second.ms / ours->second.count;
        const double referenceMs = reference->second.ms / reference->second.count;
        std::printf("start-up: Hostlet %.1f ms, %.1f MiB; minimal Qt MDI program %.1f ms, %.1f MiB; "
                    "ratio time %.2fx, memory %.2fx\n",
                    oursMs, ours->second.rss, referenceMs, reference->second.rss, oursMs / referenceMs,
                    ours->second.rss / reference->second.rss);
    }

private:
    struct Sample
    {
        double ms = 0;
        double rss = 0;
        int count = 0;
    };
    std::map<std::string, Sample> samples;
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
