// The start centre's profile tree with 50 profiles of 10 plug-ins each: building it once and
// refreshing it (all rows made anew), beside a QTreeWidget of the same rows made of plain labels,
// in the same run. The labels are filled from the same profiles: each profile's name and version
// read once from the same configuration, each plug-in's name and instance label from its record.

#include "pairratios.h"

#include "mainctrldlg.h"
#include "marvolt.h"
#include "plugin.h"
#include "profile.h"
#include "zavconfig.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

const int kTreeProfiles = 50;
const int kTreePlugins = 10;

struct TreeInstallation
{
    // The order matters: folders and the global configuration come first, then the information
    // runner, and only then profiles and plug-ins, which are set up on top of them.
    TreeInstallation()
    {
        const QString program = dir.path() + QStringLiteral("/bin");
        QDir().mkpath(program + QStringLiteral("/PLUGINS"));
        Marvolt::setProgramFolder(program);
        config = std::make_unique<ZAVConfig>(program + QStringLiteral("/Marvolt_CFG.xml"));
        Marvolt::setGlobalConfig(config.get());
        Profile::setProfilesFolder(dir.path() + QStringLiteral("/PROFILES/"));
        // Plug-in details are derived from the file name, Plugin3.so giving the name Plugin3, so
        // the files made below can stay empty. The runner is installed before the first addPlugin.
        Plugin::setInformationRunner([](const QString &filePath, Profile *) {
            const QString name = QFileInfo(filePath).completeBaseName();
            return QHash<QString, QVariant>{{"Name", name}, {"InternalName", name}, {"Version", "1.0"}};
        });
        // A pixmap needs a running QApplication, so the installation must not be created before
        // main has made one.
        QPixmap icon(32, 32);
        icon.fill(Qt::darkGreen);
        QStringList files;
        for (int p = 0; p < kTreePlugins; ++p) {
            const QString name = QStringLiteral("Plugin%1").arg(p);
            QDir().mkpath(program + QStringLiteral("/PLUGINS/") + name);
            const QString file = program + QStringLiteral("/PLUGINS/") + name + QLatin1Char('/') + name + ".so";
            QFile out(file);
            // Opening for writing is enough to create the file; nothing is written to it.
            out.open(QIODevice::WriteOnly);
            files << file;
        }
        for (int i = 0; i < kTreeProfiles; ++i) {
            auto *profile = new Profile(QStringLiteral("P%1").arg(i), nullptr);
            // The profile is registered first and gets its name and version afterwards.
            Profile::addProfile(profile);
            profile->setProfileName(QStringLiteral("Lager %1").arg(i));
            profile->setVersion(QStringLiteral("2.6"));
            for (const QString &file : qAsConst(files)) {
                // addPlugin may return null; such a plug-in gets no icon or label.
                if (Plugin *plugin = profile->addPlugin(file, false)) {
                    plugin->setIcon(icon);
                    plugin->setInstanceLabel(QStringLiteral("Lane 1"));
                }
            }
        }
    }

    // Members are destroyed in reverse order, so the configuration goes before the folder that
    // holds its file.
    QTemporaryDir dir;
    std::unique_ptr<ZAVConfig> config;
};

// Created on the first call and shared by all four benchmarks. Each calls it ahead of its loop, so
// the setup is not timed.
TreeInstallation &treeInstallation()
{
    static TreeInstallation installation;
    return installation;
}

// Builds one row as an icon label beside a column of two text labels. The icon label stays empty.
// All parts hang below the row widget and are deleted with it.
QWidget *labelRow(const QString &name, const QString &info, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(row);
    layout->addWidget(icon);
    auto *text = new QWidget(row);
    auto *column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(name, text));
    column->addWidget(new QLabel(info, text));
    layout->addWidget(text);
    return row;
}

// Makes 50 profile rows with 10 plug-in rows each, 550 row widgets in all. Name and version are
// read once per profile.
void fillLabelTree(QTreeWidget &tree)
{
    const QList<Profile *> profiles = Profile::getProfiles();
    for (Profile *profile : profiles) {
        auto *item = new QTreeWidgetItem(&tree);
        tree.setItemWidget(item, 0,
                           labelRow(profile->getProfileName(), QStringLiteral("Version ") + profile->getVersion(), &tree));
        const QList<Plugin *> plugins = profile->getPlugins();
        for (Plugin *plugin : plugins) {
            auto *child = new QTreeWidgetItem(item);
            tree.setItemWidget(child, 0, labelRow(plugin->getName(), plugin->getInstanceLabel(), &tree));
        }
    }
    // Expanded first, because the column width is fitted to the items that are shown.
    tree.expandAll();
    tree.resizeColumnToContents(0);
}

// One row per profile plus its plug-ins: 50 * (1 + 10) = 550.
const double kTreeRows = kTreeProfiles * (1 + kTreePlugins);

void BM_ProfileTree_Build(benchmark::State &state)
{
    treeInstallation();
    quint64 reads = 0;
    for (auto _ : state) {
        // The read counter runs on for the whole process, so each pass adds just its own
        // difference.
        const quint64 before = Profile::settingsReadCount();
        MainCtrlDlg tree;
        tree.buildProfileView();
        reads += Profile::settingsReadCount() - before;
        benchmark::DoNotOptimize(tree.topLevelItemCount());
        // Delivers the posted events, such as layout requests, while the tree still exists;
        // otherwise it would be destroyed before that work was done and timed.
        QCoreApplication::sendPostedEvents();
    }
    // Averaged over passes and rows: 100 reads in one build would give 100 / 550, about 0.18.
    state.counters["settings_reads_per_row"] = double(reads) / double(state.iterations()) / kTreeRows;
}

void BM_LabelTree_Build(benchmark::State &state)
{
    treeInstallation();
    for (auto _ : state) {
        QTreeWidget tree;
        fillLabelTree(tree);
        benchmark::DoNotOptimize(tree.topLevelItemCount());
        QCoreApplication::sendPostedEvents();
    }
}

void BM_ProfileTree_Refresh(benchmark::State &state)
{
    treeInstallation();
    MainCtrlDlg tree;
    // The first build is neither timed nor counted, since the counter is first read inside the
    // loop.
    tree.buildProfileView();
    quint64 reads = 0;
    for (auto _ : state) {
        const quint64 before = Profile::settingsReadCount();
        tree.refreshProfileView();
        reads += Profile::settingsReadCount() - before;
        // What the event loop does after each turn: layout, polish and update requests, then the
        // deferred deletes (unprocessed, the queue would grow and every delete would scan it).
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["settings_reads_per_row"] = double(reads) / double(state.iterations()) / kTreeRows;
}

void BM_LabelTree_Refresh(benchmark::State &state)
{
    treeInstallation();
    QTreeWidget tree;
    fillLabelTree(tree);
    for (auto _ : state) {
        // Updates are switched off so that the tree isn't repainted between clearing and
        // refilling.
        tree.setUpdatesEnabled(false);
        tree.clear();
        fillLabelTree(tree);
        tree.setUpdatesEnabled(true);
        QCoreApplication::sendPostedEvents();
        // The row widgets of the cleared items are removed by deferred deletion, so they are
        // delivered here, as in the refresh of the profile tree, and don't gather over the passes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// Wall-clock time and three repetitions apply to all four, so the two sides of a pair are measured
// alike.
BENCHMARK(BM_ProfileTree_Build)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_LabelTree_Build)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ProfileTree_Refresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_LabelTree_Refresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Each entry sets a profile tree benchmark against its label tree counterpart; the strings
    // must match the function names registered above.
    return BenchPairs::run(argc, argv,
                           {{"BM_ProfileTree_Build", "BM_LabelTree_Build", ""},
                            {"BM_ProfileTree_Refresh", "BM_LabelTree_Refresh", ""}});
}
