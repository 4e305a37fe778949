// Process start to shown window: the start centre in a scratch installation with 1 and 50
// profiles of 10 plug-ins each (no automatic start, so it shows its window with the profile
// tree), beside a bare QApplication showing an empty QMainWindow. Each iteration starts the
// program anew; the time runs until the program writes a byte on the first turn after its window
// is shown and built (its end is waited for, not counted). Wall time per start and the peak
// resident memory are reported.
// Run headless: QT_QPA_PLATFORM=offscreen.

#include "pairratios.h"

#include "zavconfig.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const int kStartPlugins = 10;

struct StartRun
{
    double seconds = 0;
    double maxRssMiB = 0;
    bool ok = false;
};

// Wall time from the spawn to the program's byte on standard output (its window shown), then
// waits for its end.
StartRun spawnAndWait(const std::string &program)
{
    std::vector<char *> argv{const_cast<char *>(program.c_str()), nullptr};
    StartRun run;
    int shown[2];
    if (pipe(shown) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, shown[1], 1);
    posix_spawn_file_actions_addclose(&actions, shown[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    close(shown[1]);
    if (spawned) {
        char byte = 0;
        const bool sawByte = read(shown[0], &byte, 1) == 1 && byte == 'S';
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.ok = sawByte && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.maxRssMiB = double(usage.ru_maxrss) / 1024.0;
        }
    }
    close(shown[0]);
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// An installation "<tmp>/RUVERE" with the start-centre program, its plug-in folders, the
// profiles folder and a settings file holding the profiles with complete plug-in entries (so no
// loader is asked for plug-in information). The first profile is the default one; its host is a
// closed loopback port.
class StartInstallation
{
public:
    explicit StartInstallation(int profiles)
    {
        const QString program = mDir.path() + QStringLiteral("/RUVERE");
        QDir().mkpath(program + QStringLiteral("/LANG"));
        QDir().mkpath(program + QStringLiteral("/CONFIGS"));
        QDir().mkpath(mDir.path() + QStringLiteral("/PROFILES"));
        mProgram = program + QStringLiteral("/Marvolt");
        QFile::copy(QStringLiteral(ZAV_STARTWINDOW_MARVOLT), mProgram);
        QFile::setPermissions(mProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ZAVConfig config(program + QStringLiteral("/CONFIGS/Marvolt_CFG.xml"));
        config.setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
        config.setValue(QStringLiteral("General/UUID"), QStringLiteral("00000000-0000-0000-0000-000000000001"));
        config.setValue(QStringLiteral("General/Device"), QStringLiteral("bench"));
        for (int p = 0; p < kStartPlugins; ++p) {
            const QString name = QStringLiteral("Plugin%1").arg(p);
            QDir().mkpath(program + QStringLiteral("/PLUGINS/") + name);
            QFile file(program + QStringLiteral("/PLUGINS/") + name + QLatin1Char('/') + name + QStringLiteral(".so"));
            file.open(QIODevice::WriteOnly);
        }
        for (int i = 0; i < profiles; ++i) {
            const QString key = QStringLiteral("Profiles/P%1/").arg(i, 3, 10, QLatin1Char('0'));
            config.setValue(key + QStringLiteral("Profilname"), QStringLiteral("Lager %1").arg(i));
            config.setValue(key + QStringLiteral("Version"), QStringLiteral("2.6"));
            config.setValue(key + QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
            config.setValue(key + QStringLiteral("MLTSRVPORT1"), QStringLiteral("1"));
            if (i == 0)
                config.setValue(key + QStringLiteral("DefaultProfile"), true);
            for (int p = 0; p < kStartPlugins; ++p) {
                const QString name = QStringLiteral("Plugin%1").arg(p);
                const QString entry = key + QStringLiteral("Plugins/") + name + QStringLiteral("01/");
                config.setValue(entry + QStringLiteral("FilePath"),
                                QStringLiteral("PLUGINS/") + name + QLatin1Char('/') + name + QStringLiteral(".so"));
                config.setValue(entry + QStringLiteral("Name"), name);
                config.setValue(entry + QStringLiteral("InternalName"), name);
                config.setValue(entry + QStringLiteral("Version"), QStringLiteral("1.0"));
                config.setValue(entry + QStringLiteral("InternalVersion"), QStringLiteral("01.00.00.00"));
                config.setValue(entry + QStringLiteral("PluginInfo"), QStringLiteral("Info"));
                config.setValue(entry + QStringLiteral("InstanceLabel"), QStringLiteral("Lane 1"));
                config.setValue(entry + QStringLiteral("PluginIcon"), QByteArray());
            }
        }
        config.sync();
    }

    std::string program() const { return mProgram.toStdString(); }

private:
    QTemporaryDir mDir;
    QString mProgram;
};

StartInstallation &installation(int profiles)
{
    static std::map<int, std::unique_ptr<StartInstallation>> installations;
    auto &slot = installations[profiles];
    if (!slot)
        slot = std::make_unique<StartInstallation>(profiles);
    return *slot;
}

void measureStart(benchmark::State &state, const std::string &program)
{
    double rss = 0;
    for (auto _ : state) {
        const StartRun run = spawnAndWait(program);
        if (!run.ok) {
            state.SkipWithError("the program did not end with exit code 0");
            return;
        }
        state.SetIterationTime(run.seconds);
        rss = std::max(rss, run.maxRssMiB);
    }
    state.counters["maxrss_MiB"] = rss;
}

void BM_StartWindow_Marvolt(benchmark::State &state)
{
    measureStart(state, installation(int(state.range(0))).program());
}

// The profile count means nothing to the reference; it is there to pair the rows.
void BM_StartWindow_BareMainWindow(benchmark::State &state)
{
    measureStart(state, ZAV_STARTWINDOW_BARE);
}

BENCHMARK(BM_StartWindow_Marvolt)->Arg(1)->Arg(50)->UseManualTime()->Iterations(10)->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartWindow_BareMainWindow)->Arg(1)->Arg(50)->UseManualTime()->Iterations(10)->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    // The start centre's instance lock lives in the runtime folder: a private one for the run.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    return BenchPairs::run(argc, argv,
                           {{"BM_StartWindow_Marvolt", "BM_StartWindow_BareMainWindow", ""},
                            {"BM_StartWindow_Marvolt", "BM_StartWindow_BareMainWindow", "maxrss_MiB"}});
}
