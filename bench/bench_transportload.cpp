// The table loaders on large prepared replies (no channel): 100,000 PTLSTRE rows, and for
// 50 quadrants x 2,000 waypoints 5 PWPSTAM and 2 PWPSUB1 rows each. The reference is one
// QXmlStreamReader pass over the same bytes that reads every element's text. The model is
// rebuilt outside the timing before each iteration. Counters: rows/s and MB/s; the peak memory of
// the process (VmHWM) is printed at the end.
#include "company.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "pairratios.h"
#include "quadrant.h"
#include "tlsdataloader.h"
#include "tlsdatastore.h"
#include "waypoint.h"
#include "zavconfig.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

// Together these give 100,000 waypoints, hence 500,000 stock rows and 200,000 mean rows.
constexpr int kQuadrants = 50;
constexpr int kWaypoints = 2000;
// This must stay below kWaypoints: route r leads from waypoint r to r + 1, so the last one ends at
// waypoint 1000, which rebuild() also creates.
constexpr int kRoutesPerQuadrant = 1000; // a route row and a mean row each: 100,000 rows

// The value is not escaped, so it must not contain markup characters; none of the values used here
// do. An empty value still yields an element, with no text.
QByteArray field(const char *name, const QString &value)
{
    return QByteArray("<") + name + ">" + value.toUtf8() + "</" + name + ">";
}

// The replies and rebuild() both take their waypoint keys from here, so they must keep using it to
// match. The quadrant number is part of the key, as in W3_17, so keys do not repeat between
// quadrants.
QString wp(int q, int w)
{
    return QStringLiteral("W%1_%2").arg(q).arg(w);
}

QByteArray routeReply(int *rows)
{
    QByteArray out = "<Response>";
    *rows = 0;
    for (int q = 0; q < kQuadrants; ++q) {
        const QString quadrant = QStringLiteral("Q%1").arg(q, 3, 10, QLatin1Char('0'));
        for (int r = 0; r < kRoutesPerQuadrant; ++r) {
            // Each route gives two records that differ only in TSTPMI, which is empty in the first
            // and STAP in the second.
            for (const char *mean : {"", "STAP"}) {
                out += "<OUTPUT-RECORD>" + field("TSSID1", quadrant) + field("TSSID2", QString())
                       + field("TSVWP", wp(q, r)) + field("TSNWP", wp(q, r + 1)) + field("TSIAKZ", QString())
                       + field("TSWSTR", QStringLiteral("12.500")) + field("TSTPMI", QLatin1String(mean))
                       + field("TSBEM", QStringLiteral("Gang")) + field("TSOFFS", QStringLiteral("100"))
                       + field("TSBEWE", QStringLiteral("90")) + "</OUTPUT-RECORD>";
                ++*rows;
            }
        }
    }
    return out + "</Response>";
}

QByteArray stockReply(int *rows)
{
    QByteArray out = "<Response>";
    *rows = 0;
    for (int q = 0; q < kQuadrants; ++q) {
        const QString quadrant = QStringLiteral("Q%1").arg(q, 3, 10, QLatin1Char('0'));
        for (int w = 0; w < kWaypoints; ++w) {
            // The five records of a waypoint differ only in WPREG, which runs from 1 to 5.
            for (int r = 0; r < 5; ++r) {
                out += "<OUTPUT-RECORD>" + field("WPWPID1", quadrant) + field("WPWP", wp(q, w))
                       + field("WPBILD", QStringLiteral("wp.png")) + field("WPORT", QStringLiteral("L1"))
                       + field("WPBER", QStringLiteral("B1")) + field("WPREG", QString::number(r + 1))
                       + field("WPVHOR", QStringLiteral("1")) + field("WPNHOR", QStringLiteral("9"))
                       + "</OUTPUT-RECORD>";
                ++*rows;
            }
        }
    }
    return out + "</Response>";
}

QByteArray meanReply(int *rows)
{
    QByteArray out = "<Response>";
    *rows = 0;
    for (int q = 0; q < kQuadrants; ++q) {
        for (int w = 0; w < kWaypoints; ++w) {
            for (const char *mean : {"STAP", "FORK"}) {
                // These records carry no quadrant field, so the waypoint key alone has to identify
                // the waypoint across all quadrants.
                out += "<OUTPUT-RECORD>" + field("WPWP", wp(q, w)) + field("WPTPMI", QLatin1String(mean))
                       + field("WPUMKO", QStringLiteral("5")) + field("WPGGNF", QStringLiteral("1"))
                       + "</OUTPUT-RECORD>";
                ++*rows;
            }
        }
    }
    return out + "</Response>";
}

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<ZAVConfig> general;
    std::unique_ptr<ZAVConfig> plugin;
    std::unique_ptr<TLSDataStore> store;
    QByteArray routes;
    QByteArray stock;
    QByteArray means;
    int routeRows = 0;
    int stockRows = 0;
    int meanRows = 0;
    // The reply that the sender below returns, whatever was requested. It must be set before each
    // loader call, or the loader gets the previous table's rows.
    QByteArray next;

    Fixture()
    {
        general = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("g.xml")));
        plugin = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("p.xml")));
        KRTTLSSes::setConfigs(general.get(), plugin.get());
        store = std::make_unique<TLSDataStore>();
        // The lambda keeps a pointer to this fixture and reads next at the time of the call, so
        // the fixture must stay at its address while the store is in use.
        store->dataLoader()->setSender([this](COMSRVData, int) { return COMSRVData(COMData(next)); });
        routes = routeReply(&routeRows);
        stock = stockReply(&stockRows);
        means = meanReply(&meanRows);
    }

    // A fresh company with its quadrants and waypoints.
    void rebuild()
    {
        // Dropping the old companies first gives each iteration the same starting point, without
        // what an earlier load put into the model.
        store->clearCompanies();
        auto *company = new Company;
        company->setKey(QStringLiteral("001001"));
        store->addCompany(company);
        store->setCurrentCompany(company->key());
        for (int q = 0; q < kQuadrants; ++q) {
            Quadrant *quadrant = company->createQuadrant();
            for (int w = 0; w < kWaypoints; ++w) {
                auto *waypoint = new Waypoint;
                waypoint->setKey(wp(q, w));
                waypoint->setType(1);
                quadrant->addWaypoint(waypoint);
            }
        }
    }
};

Fixture *fixture()
{
    // Built on the first call, when main has already created the application, and never deleted.
    // The benchmarks share it, so the large replies are generated only once.
    static Fixture *f = new Fixture;
    return f;
}

void report(benchmark::State &state, qint64 bytes, qint64 rows)
{
    // The library multiplies this kind of counter by the iterations and divides by the time, so
    // callers pass the amounts of a single iteration: 100,000 rows, 2 iterations and 0.5 s give
    // 400,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LoadRoutes(benchmark::State &state)
{
    Fixture *f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f->rebuild();
        // QByteArray shares its data on assignment, so this does not copy the reply; the same
        // holds for the two assignments that are timed in BM_LoadWaypointAssignments.
        f->next = f->routes;
        state.ResumeTiming();
        benchmark::DoNotOptimize(f->store->dataLoader()->loadPTLSTRE());
    }
    report(state, f->routes.size(), f->routeRows);
}

void BM_LoadWaypointAssignments(benchmark::State &state)
{
    Fixture *f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f->rebuild();
        state.ResumeTiming();
        f->next = f->stock;
        // Both loads work on the same rebuilt model, and their times are summed into one figure,
        // as are the bytes and rows given to report().
        benchmark::DoNotOptimize(f->store->dataLoader()->loadPWPSTAM());
        f->next = f->means;
        benchmark::DoNotOptimize(f->store->dataLoader()->loadPWPSUB1());
    }
    report(state, f->stock.size() + f->means.size(), f->stockRows + f->meanRows);
}

int readerPass(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    int texts = 0;
    while (!reader.atEnd()) {
        // The two container elements are skipped because readElementText() raises an error when it
        // meets a child element. For the others it reads up to the closing tag; the first route
        // record adds 27 characters. A parse error also makes atEnd() true, so the loop ends.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() != QLatin1String("Response")
            && reader.name() != QLatin1String("OUTPUT-RECORD"))
            texts += reader.readElementText().size();
    }
    return texts;
}

void BM_ReaderPassRoutes(benchmark::State &state)
{
    Fixture *f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(readerPass(f->routes));
    report(state, f->routes.size(), f->routeRows);
}

void BM_ReaderPassWaypointAssignments(benchmark::State &state)
{
    Fixture *f = fixture();
    for (auto _ : state) {
        // Reads the same two replies as the loaders, so both sides of the pair report equal rows
        // and bytes and differ only in time.
        benchmark::DoNotOptimize(readerPass(f->stock));
        benchmark::DoNotOptimize(readerPass(f->means));
    }
    report(state, f->stock.size() + f->means.size(), f->stockRows + f->meanRows);
}

} // namespace

// Two fixed iterations limit how often the 100,000 waypoints are rebuilt, which costs real time
// although it is not measured.
BENCHMARK(BM_LoadRoutes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReaderPassRoutes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadWaypointAssignments)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReaderPassWaypointAssignments)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    const int result = BenchPairs::run(argc, argv,
                                       {{"BM_LoadRoutes", "BM_ReaderPassRoutes", ""},
                                        {"BM_LoadWaypointAssignments", "BM_ReaderPassWaypointAssignments", ""}});
    // Read after all benchmarks have run. The peak is never reset here, so it covers the whole
    // process, including the prepared replies and the rebuilt models. If the file cannot be
    // opened, nothing is printed and the exit code stays that of the run.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM"))
                std::printf("Peak memory of the process: %s\n", line.mid(6).trimmed().constData());
    }
    return result;
}
