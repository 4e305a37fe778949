// The route-matrix calculation (waypoints collected, matrix built from the routes, relaxed until a
// pass changes nothing) on generated networks of N waypoints: a grid with links both ways and a
// random sparse network (three links out of every waypoint, fixed seed), N = 100, 300, 600, with
// one or three transport means. The reference is a plain Floyd-Warshall over the same N x N
// ratings without paths or handover points: the floor of one all-pairs pass. Counter "passes":
// passes of the last mean. Three means at N = 600 calculated side by side as the main window
// runs them, beside one mean alone. The peak memory of the process (VmHWM) is printed at the end. Second
// pair: 1,000,000 PTPSTRE records through the record layout beside snprintf of the same 28
// fields.
#include "calculationrun.h"
#include "company.h"
#include "jovalgorithmus.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "pairratios.h"
#include "quadrant.h"
#include "recordlayout.h"
#include "route.h"
#include "tlsalgorithmusdbfill.h"
#include "tlsdatastore.h"
#include "transportmean.h"
#include "waypoint.h"
#include "zavconfig.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct Network
{
    int n = 0;
    QList<QPair<int, int>> links; // directed, each with the mean
    std::vector<double> ratings;  // N x N, infinity for none
};

Network makeNetwork(int n, bool grid)
{
    Network net;
    net.n = n;
    if (grid) {
        const int side = int(std::ceil(std::sqrt(double(n))));
        for (int i = 0; i < n; ++i) {
            if ((i + 1) % side != 0 && i + 1 < n)
                net.links << qMakePair(i, i + 1) << qMakePair(i + 1, i);
            if (i + side < n)
                net.links << qMakePair(i, i + side) << qMakePair(i + side, i);
        }
    } else {
        QRandomGenerator random(42);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                const int j = int(random.bounded(n));
                if (j != i)
                    net.links << qMakePair(i, j);
            }
    }
    net.ratings.assign(size_t(n) * n, std::numeric_limits<double>::infinity());
    for (int i = 0; i < n; ++i)
        net.ratings[size_t(i) * n + i] = 0;
    for (const auto &l : net.links)
        net.ratings[size_t(l.first) * n + l.second] = 100;
    return net;
}

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<ZAVConfig> general;
    std::unique_ptr<ZAVConfig> plugin;
    std::unique_ptr<TLSDataStore> store;

    Fixture()
    {
        general = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("g.xml")));
        plugin = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("p.xml")));
        KRTTLSSes::setConfigs(general.get(), plugin.get());
        store = std::make_unique<TLSDataStore>();
    }

    // The company with one quadrant holding the network; every link carries all three means.
    void build(const Network &net)
    {
        store->clearCompanies();
        auto *company = new Company;
        company->setKey(QStringLiteral("001001"));
        store->addCompany(company);
        store->setCurrentCompany(company->key());
        Quadrant *quadrant = company->createQuadrant();
        QVector<Waypoint *> points;
        for (int i = 0; i < net.n; ++i) {
            auto *w = new Waypoint;
            w->setKey(QStringLiteral("W%1").arg(i, 5, 10, QLatin1Char('0')));
            quadrant->addWaypoint(w);
            points << w;
        }
        int k = 0;
        for (const auto &l : net.links) {
            auto *r = new Route(quadrant);
            r->setKey(QStringLiteral("R%1").arg(k++));
            r->setWaypoints({points[l.first], points[l.second]});
            r->setLength(2.5);
            for (const char *key : {"M0", "M1", "M2"}) {
                TransportMean mean;
                mean.setKey(QLatin1String(key));
                r->addTransportMean(&mean, true);
            }
            r->reverseRoute()->setActive(false);
            quadrant->addRoute(r);
        }
    }
};

// Made on first use and ended by main: its temporary folder goes with it.
std::unique_ptr<Fixture> &fixtureSlot()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture *fixture()
{
    std::unique_ptr<Fixture> &f = fixtureSlot();
    if (!f)
        f = std::make_unique<Fixture>();
    return f.get();
}

void BM_Calculate(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool grid = state.range(1) == 0;
    const int means = int(state.range(2));
    const Network net = makeNetwork(n, grid);
    Fixture *f = fixture();
    f->build(net);
    JOVAlgorithmus algorithm;
    algorithm.setLogger(nullptr);
    int passes = 0;
    for (auto _ : state) {
        for (int m = 0; m < means; ++m) {
            algorithm.setTransportMeanKey(QStringLiteral("M%1").arg(m));
            algorithm.calculate();
            benchmark::DoNotOptimize(algorithm.cell(0, n - 1).meanRating);
            passes = algorithm.passes();
            algorithm.removeMatrix();
        }
    }
    state.counters["means"] = means;
    state.counters["passes"] = passes;
}

// The means calculated side by side as the main window's run does it (matrices built one after
// the other, relaxed on the pool), beside one mean alone on the same network.
void BM_CalculateSideBySide(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int means = int(state.range(2));
    const Network net = makeNetwork(n, state.range(1) == 0);
    Fixture *f = fixture();
    f->build(net);
    JOVAlgorithmus prototype;
    QStringList keys;
    for (int m = 0; m < means; ++m)
        keys << QStringLiteral("M%1").arg(m);
    for (auto _ : state) {
        CalculationRun run(&prototype, keys);
        run.start();
        for (int m = 0; m < means; ++m) {
            benchmark::DoNotOptimize(run.waitFor(m)->cell(0, n - 1).meanRating);
            run.release(m);
        }
    }
    state.counters["means"] = means;
}

void BM_CalculateOneMean(benchmark::State &state)
{
    const int n = int(state.range(0));
    const Network net = makeNetwork(n, state.range(1) == 0);
    Fixture *f = fixture();
    f->build(net);
    JOVAlgorithmus algorithm;
    for (auto _ : state) {
        algorithm.setTransportMeanKey(QStringLiteral("M0"));
        algorithm.calculate();
        benchmark::DoNotOptimize(algorithm.cell(0, n - 1).meanRating);
        algorithm.removeMatrix();
    }
    state.counters["means"] = 1;
}

void BM_FloydWarshall(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool grid = state.range(1) == 0;
    const int means = int(state.range(2));
    const Network net = makeNetwork(n, grid);
    for (auto _ : state) {
        for (int m = 0; m < means; ++m) {
            std::vector<double> d = net.ratings;
            for (int c = 0; c < n; ++c)
                for (int a = 0; a < n; ++a) {
                    const double ac = d[size_t(a) * n + c];
                    if (std::isinf(ac))
                        continue;
                    for (int b = 0; b < n; ++b) {
                        const double s = ac + d[size_t(c) * n + b];
                        if (s < d[size_t(a) * n + b])
                            d[size_t(a) * n + b] = s;
                    }
                }
            benchmark::DoNotOptimize(d[n - 1]);
        }
    }
    state.counters["means"] = means;
}

constexpr int kRecords = 1000000;

void BM_FormatRecords(benchmark::State &state)
{
    JOVAlgorithmus algorithm;
    TLSAlgorithmusDBFill fill(&algorithm);
    const RecordLayout &layout = fill.layout();
    // The values in field order, as the writer hands them over.
    QVector<QVariant> values{"L1",     "L2", "STAP", QVariant(), "W00001", "W00002", 250,       12.5, 200, 50,
                             QVariant(), QVariant(), "W00003", QVariant(), 1, "0", "0", "0", "TESTER",
                             QVariant(), QVariant(), 20, 26, 12, 14, 9, 5, 7};
    for (auto _ : state) {
        qint64 total = 0;
        for (int i = 0; i < kRecords; ++i) {
            values[8] = i % 100000;
            total += layout.formatRow(values).size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SnprintfRecords(benchmark::State &state)
{
    char buffer[256];
    for (auto _ : state) {
        qint64 total = 0;
        for (int i = 0; i < kRecords; ++i) {
            total += std::snprintf(buffer, sizeof buffer,
                                   "%-3.3s%-3.3s%-5.5s%-1.1s%-10.10s%-10.10s%07d%07d%03d%05d%05d%-4.4s%-10.10s"
                                   "%-10.10s%-25.25s%01d%-1.1s%-1.1s%-1.1s%-10.10s%-10.10s%-10.10s%02d%02d%02d%02d"
                                   "%02d%02d%02d",
                                   "L1", "L2", "STAP", "", "W00001", "W00002", 250, 12, 500, i % 100000, 50, "", "",
                                   "W00003", "", 1, "0", "0", "0", "TESTER", "", "", 20, 26, 12, 14, 9, 5, 7);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

void networkArgs(benchmark::internal::Benchmark *b)
{
    for (int n : {100, 300, 600})
        for (int kind : {0, 1})
            for (int means : {1, 3})
                b->Args({n, kind, means});
}

} // namespace

BENCHMARK(BM_Calculate)->Apply(networkArgs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FloydWarshall)->Apply(networkArgs)->Unit(benchmark::kMillisecond)->Iterations(1);
void sideBySideArgs(benchmark::internal::Benchmark *b)
{
    for (int kind : {0, 1})
        b->Args({600, kind, 3});
}

BENCHMARK(BM_CalculateSideBySide)->Apply(sideBySideArgs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CalculateOneMean)->Apply(sideBySideArgs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FormatRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SnprintfRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    const int result = BenchPairs::run(argc, argv,
                                       {{"BM_Calculate", "BM_FloydWarshall", ""},
                                        {"BM_CalculateSideBySide", "BM_CalculateOneMean", ""},
                                        {"BM_FormatRecords", "BM_SnprintfRecords", ""}});
    fixtureSlot().reset();
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM"))
                std::printf("Peak memory of the process: %s\n", line.mid(6).trimmed().constData());
    }
    return result;
}
