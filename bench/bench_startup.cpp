// Whole-process start-up: the plug-in loader Hostlet starting the demonstration GUI plug-in
// (one instance, one window painted once, then the instance ends and the loader exits) beside the least Qt
// program with a main window, an MDI area and one sub-window. Each iteration starts the program
// anew and waits for its exit; wall time per start and the peak resident memory are reported,
// and the closing table gives medians and ratios of both. Run headless: QT_QPA_PLATFORM=offscreen.

#include "pairratios.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
            "-TestFinishOnPaint=1"};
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

BENCHMARK(BM_Start_Hostlet)->UseManualTime()->Iterations(20)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Start_MinimalQtMdi)->UseManualTime()->Iterations(20)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return BenchPairs::run(argc, argv,
                           {{"BM_Start_Hostlet", "BM_Start_MinimalQtMdi", ""},
                            {"BM_Start_Hostlet", "BM_Start_MinimalQtMdi", "maxrss_MiB"}});
}
