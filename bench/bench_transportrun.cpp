// The main window's calculation run for two transport means on a generated grid of 300
// waypoints, writing to the host simulator on loopback, beside the same calculation plus the
// PTPSTRE record formatting of every reachable pair without window and channel; the calculation
// with the writing but without the window splits the difference.
#include "addtransportmdialog.h"
#include "company.h"
#include "hostsimulator.h"
#include "jovalgorithmus.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "mainwindow.h"
#include "pairratios.h"
#include "quadrant.h"
#include "recordlayout.h"
#include "route.h"
#include "tlsalgorithmusdbfill.h"
#include "tlsdatastore.h"
#include "trafolenhooks.h"
#include "transporthost.h"
#include "transportmean.h"
#include "waypoint.h"
#include "zavconfig.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// With 300 waypoints the grid is 18 wide: 16 full rows and a last row of 12. That gives 283 links
// to the right and 282 downwards, 565 routes in all.
constexpr int kWaypoints = 300;
const QStringList kMeans{QStringLiteral("M0"), QStringLiteral("M1")};

// Everything a run needs, built once and shared by the cases. Each member uses the ones declared
// above it, so keep this order.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<ZAVConfig> general;
    std::unique_ptr<ZAVConfig> plugin;
    std::unique_ptr<ZavHostSim::TransportHost> host;
    std::unique_ptr<ZavHostSim::HostSimulator> sim;
    std::unique_ptr<TLSDataStore> store;
    std::unique_ptr<MainWindow> window;

    // The order of the steps matters. The configurations are installed before the store is made,
    // the simulator has to be running before its port can be read, and host and port must be in
    // the general configuration before connectToServer(). The window comes last, when the network
    // is filled and the hooks are in place.
    Fixture()
    {
        qputenv("USERNAME", "bench");
        general = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("g.xml")));
        plugin = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("p.xml")));
        KRTTLSSes::setConfigs(general.get(), plugin.get());
        host = std::make_unique<ZavHostSim::TransportHost>();
        ZavHostSim::Options options;
        options.family = ZavHostSim::Family::Envelope;
        options.envelope.jobType = QStringLiteral("CLD");
        sim = std::make_unique<ZavHostSim::HostSimulator>(options);
        sim->setReplyResponder(host->replyResponder());
        sim->start(0, true);
        general->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
        general->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(sim->port()));
        store = std::make_unique<TLSDataStore>();
        store->connectToServer();
        store->setAlgorithm(new JOVAlgorithmus(store.get()));
        build();
        // Nobody is there to answer a message box during a benchmark, so each one handed to the
        // hook is answered with Ok without being shown.
        TrafolenHooks::setBoxRunner([](QMessageBox &) { return int(QMessageBox::Ok); });
        // The transport mean dialog is the only one accepted. Other dialogs are rejected at once,
        // so an unexpected one cannot hold up the run.
        TrafolenHooks::setDialogRunner([](QDialog &dialog) {
            auto *choice = qobject_cast<AddTransportMDialog *>(&dialog);
            if (!choice)
                return int(QDialog::Rejected);
            dialog.show();
            // Selecting the whole table puts every mean it lists into the run, so the window works
            // on the same means as the loops over kMeans in the other two cases.
            choice->table()->selectAll();
            dialog.accept();
            return int(QDialog::Accepted);
        });
        window = std::make_unique<MainWindow>();
        window->setupLayout();
    }

    // A grid with links both ways; every waypoint and link carries both means.
    void build()
    {
        auto *company = new Company;
        company->setKey(QStringLiteral("001001"));
        for (const QString &key : kMeans) {
            auto *mean = new TransportMean;
            mean->setKey(key);
            company->addTransportMean(mean);
        }
        store->addCompany(company);
        store->setCurrentCompany(company->key());
        Quadrant *quadrant = company->createQuadrant();
        QVector<Waypoint *> points;
        for (int i = 0; i < kWaypoints; ++i) {
            auto *w = new Waypoint;
            // The number is padded to five digits, so waypoint 7 becomes W00007. The sample keys
            // in BM_CalculateAndFormat have the same length.
            w->setKey(QStringLiteral("W%1").arg(i, 5, 10, QLatin1Char('0')));
            for (const QString &key : kMeans) {
                // This object lives on the stack for one pass only, unlike the company's means
                // above, which are allocated with new.
                TransportMean mean;
                mean.setKey(key);
                w->addTransportMean(&mean);
            }
            quadrant->addWaypoint(w);
            points << w;
        }
        // The square root of 300 is about 17.3, rounded up to 18, so the square always has room
        // for every waypoint.
        const int side = int(std::ceil(std::sqrt(double(kWaypoints))));
        int k = 0;
        // Adds one route between two waypoints given by index. The counter k is captured by
        // reference and numbers the routes R0, R1 and so on across all calls.
        auto link = [&](int a, int b) {
            auto *r = new Route(quadrant);
            r->setKey(QStringLiteral("R%1").arg(k++));
            r->setWaypoints({points[a], points[b]});
            r->setLength(2.5);
            for (const QString &key : kMeans) {
                TransportMean mean;
                mean.setKey(key);
                r->addTransportMean(&mean, true);
            }
            quadrant->addRoute(r);
        };
        for (int i = 0; i < kWaypoints; ++i) {
            // The first test stops at the right edge: for i = 17, 18 % 18 is 0 and no link wraps
            // round to the next row. The second stops at the last waypoint, 299, which ends a
            // short row.
            if ((i + 1) % side != 0 && i + 1 < kWaypoints)
                link(i, i + 1);
            // The neighbour below is one row width further on. Waypoint 281 still links to 299;
            // from 282 on there is none.
            if (i + side < kWaypoints)
                link(i, i + side);
        }
    }
};

// Built on first use, which must come after main() has made the QApplication, because the fixture
// creates widgets. It is never deleted, so no window or connection is torn down after the
// application object has gone.
Fixture *fixture()
{
    static Fixture *f = new Fixture;
    return f;
}

// Times the run as the user starts it, through the window. The host's tables are emptied before
// each pass, so the rows counter shows what the last run wrote and not a sum.
void BM_CalculationRun(benchmark::State &state)
{
    Fixture *f = fixture();
    for (auto _ : state) {
        f->host->clearTables();
        f->window->startCalculation();
    }
    state.counters["rows"] = f->host->rows(QStringLiteral("PTPSTRE")).size();
}

void BM_CalculateAndFormat(benchmark::State &state)
{
    // The fixture is fetched only so that the configurations and the store exist before the
    // algorithm is made. Nothing is sent to its host here.
    Fixture *f = fixture();
    JOVAlgorithmus algorithm;
    // In this case the filler only supplies the record layout; fillDatabase() is not called.
    TLSAlgorithmusDBFill fill(&algorithm);
    const RecordLayout &layout = fill.layout();
    // One sample record. Only slots 4, 5 and 8 (the two waypoint keys and the rating) change from
    // pair to pair.
    QVector<QVariant> values{"L1",     "L2", "M0", QVariant(), "W00001", "W00002", 250,       12.5, 200, 50,
                             QVariant(), QVariant(), "W00003", QVariant(), 1, "0", "0", "0", "BENCH",
                             QVariant(), QVariant(), 20, 26, 12, 14, 9, 5, 7};
    qint64 rows = 0;
    for (auto _ : state) {
        // Reset in each pass, so that the counter reports the rows of one pass.
        rows = 0;
        for (const QString &key : kMeans) {
            algorithm.setTransportMeanKey(key);
            algorithm.calculate();
            const int n = algorithm.waypointCount();
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    // A waypoint is not paired with itself, but both directions of a pair count:
                    // 300 waypoints give 300 * 299 = 89,700 rows per mean and 179,400 for the two.
                    if (a == b)
                        continue;
                    values[4] = algorithm.waypoints().at(a).key;
                    values[5] = algorithm.waypoints().at(b).key;
                    values[8] = algorithm.cell(a, b).meanRating;
                    // Adds 1 for each row that is not empty. Using the size also keeps the
                    // formatting from being dropped as unused work.
                    rows += layout.formatRow(values).size() > 0;
                }
            // The matrix is released only after its last cell has been read, and before the next
            // mean is calculated.
            algorithm.removeMatrix();
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    Q_UNUSED(f);
}

// The calculation and the writing to the host simulator without the window: splits the run's cost
// between channel and window.
void BM_CalculateAndWrite(benchmark::State &state)
{
    Fixture *f = fixture();
    JOVAlgorithmus algorithm;
    TLSAlgorithmusDBFill fill(&algorithm);
    for (auto _ : state) {
        f->host->clearTables();
        for (const QString &key : kMeans) {
            algorithm.setTransportMeanKey(key);
            algorithm.calculate();
            // The filler works on the algorithm it was constructed with, so it has to run after
            // calculate() and before removeMatrix().
            fill.fillDatabase();
            algorithm.removeMatrix();
        }
    }
    state.counters["rows"] = f->host->rows(QStringLiteral("PTPSTRE")).size();
}

} // namespace

// Wall time: the run calculates its means on worker threads.
BENCHMARK(BM_CalculateAndWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
// One pass per repetition and three repetitions, so a case costs three full calculations.
BENCHMARK(BM_CalculationRun)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_CalculateAndFormat)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while the QApplication is constructed, so this must be set
    // first. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // Each entry names the measured case and then its reference. The formatting case is the
    // reference for both, so the two ratios can be compared directly.
    return BenchPairs::run(argc, argv, {{"BM_CalculationRun", "BM_CalculateAndFormat", ""},
                                        {"BM_CalculateAndWrite", "BM_CalculateAndFormat", ""}});
}
