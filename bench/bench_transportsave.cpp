// The saver against the host simulator on loopback: a new route with 200 via points and 20
// transport-mean entries (and its reverse route through the same points), and a new waypoint with
// 50 racks. The reference sends the same number of empty request documents through the same
// channel to the same host: the floor that one synchronous request per table row sets. Counters:
// requests/s of wall time; the time per save is the iteration time (wall time: the saver waits
// for the host). The host's tables are emptied and the
// states set back to new outside the timing.
#include "comservicerequest.h"
#include "company.h"
#include "hostsimulator.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "pairratios.h"
#include "quadrant.h"
#include "route.h"
#include "stockplace.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "transporthost.h"
#include "transportmean.h"
#include "waypoint.h"
#include "zavconfig.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The two end points come on top of these, so the route runs through 202 waypoints.
constexpr int kViaPoints = 200;
constexpr int kEntries = 20;
constexpr int kRacks = 50;

// State shared by all four cases. The host is declared before the simulator and so outlives it,
// which matters because the simulator holds the host's responder. The raw pointers refer to
// objects placed in the store's network and are not deleted here.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<ZAVConfig> general;
    std::unique_ptr<ZAVConfig> plugin;
    ZavHostSim::TransportHost host;
    std::unique_ptr<ZavHostSim::HostSimulator> sim;
    std::unique_ptr<TLSDataStore> store;
    Quadrant *quadrant = nullptr;
    Route *route = nullptr;
    Waypoint *rackPoint = nullptr;
    // Requests that one save makes, kept for the reference case. 0 means not counted yet.
    int routeRequests = 0;
    int waypointRequests = 0;

    // The simulator must be started before its port is read, and the port must be in the
    // configuration before connectToServer(). The network is built afterwards, directly in memory.
    Fixture()
    {
        general = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("g.xml")));
        plugin = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("p.xml")));
        KRTTLSSes::setConfigs(general.get(), plugin.get());
        ZavHostSim::Options options;
        options.family = ZavHostSim::Family::Envelope;
        options.envelope.jobType = QStringLiteral("CLD");
        sim = std::make_unique<ZavHostSim::HostSimulator>(options);
        sim->setReplyResponder(host.replyResponder());
        // A failed start is only reported. Construction goes on, so look for this message first
        // when the figures make no sense.
        if (!sim->start(0, true))
            std::fprintf(stderr, "The host simulator did not start.\n");
        general->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
        general->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(sim->port()));
        store = std::make_unique<TLSDataStore>();
        store->connectToServer();

        auto *company = new Company;
        company->setKey(QStringLiteral("001001"));
        company->setValue(QStringLiteral("FSKOLT"), QStringLiteral("L1"));
        company->setValue(QStringLiteral("FSFILT"), QStringLiteral("L2"));
        store->addCompany(company);
        store->setCurrentCompany(company->key());
        quadrant = company->createQuadrant();
        QList<Waypoint *> points;
        for (int i = 0; i < kViaPoints + 2; ++i) {
            auto *w = new Waypoint;
            w->setKey(QStringLiteral("W%1").arg(i));
            // Only the two ends, i = 0 and i = 201, are stock points. The 200 between them are the
            // via points.
            w->setType(i == 0 || i == kViaPoints + 1 ? int(WaypointType::Stock) : int(WaypointType::Graphics));
            quadrant->addWaypoint(w);
            points << w;
        }
        route = new Route(quadrant);
        // The key is made of both end keys, here W0W201.
        route->setKey(points.first()->key() + points.last()->key());
        route->setWaypoints(points);
        // A copy is reversed, so the list given to the forward route keeps its order.
        QList<Waypoint *> back = points;
        std::reverse(back.begin(), back.end());
        route->reverseRoute()->setWaypoints(back);
        quadrant->addRoute(route);
        for (int i = 0; i < kEntries; ++i) {
            TransportMean mean;
            mean.setKey(QStringLiteral("TM%1").arg(i));
            mean.setComment(QStringLiteral("Gang"));
            route->addTransportMean(&mean, true);
        }
        rackPoint = new Waypoint;
        rackPoint->setKey(QStringLiteral("RACKS"));
        quadrant->addWaypoint(rackPoint);
        StockPlace place;
        place.setKey(QStringLiteral("L1 B1"));
        place.setLocation(QStringLiteral("L1"));
        place.setArea(QStringLiteral("B1"));
        // Racks are numbered from 1, so the keys run from 1 to 50, each with positions 1 to 9.
        for (int r = 1; r <= kRacks; ++r) {
            auto *shelf = new Shelf;
            shelf->setRack(r);
            shelf->setKey(QString::number(r));
            shelf->setFromPosition(1);
            shelf->setToPosition(9);
            place.addShelf(shelf);
        }
        // The place is handed over only once all its shelves are in it.
        rackPoint->addStockPlace(&place);
    }

    // Puts both directions and all their entries back to new. Without this a later save would
    // start from whatever states the previous one left, and its number of requests could differ
    // from the count taken beforehand.
    void resetRoute()
    {
        host.clearTables();
        for (Route *r : {route, route->reverseRoute()}) {
            r->setState(TLSObject::New);
            for (TransportMean *entry : r->transportMeans())
                entry->setState(TLSObject::New);
        }
    }

    // The counterpart for the rack waypoint; only the waypoint's own state is set back.
    void resetWaypoint()
    {
        host.clearTables();
        rackPoint->setState(TLSObject::New);
    }
};

// One instance for all cases, so a count taken by a save case is still there when its reference
// case runs. It is first called inside a benchmark, after the QApplication has been made.
Fixture *fixture()
{
    static Fixture *f = new Fixture;
    return f;
}

// The rate counter multiplies the requests of one iteration by the number of iterations and
// divides by the time: 200 requests, 5 iterations and 2 s give 500 requests/s. The second counter
// is the plain number per save.
void report(benchmark::State &state, int requests)
{
    state.counters["requests/s"] =
        benchmark::Counter(double(requests), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["requests"] = requests;
}

// Saves once outside the timing to learn how many requests one save makes.
int countRequests(Fixture *f, const std::function<void()> &reset, const std::function<void()> &save)
{
    // The reset comes first so that the counted save does the same work as the timed ones. The
    // result is a difference, since the host has already answered other requests: 40 before and
    // 265 after give 225. A failed save is reported on stderr, but its count is still returned.
    reset();
    const int before = f->host.requestCount();
    save();
    if (f->store->dataSaver()->hasError())
        std::fprintf(stderr, "Save failed: %s\n", qPrintable(f->store->dataSaver()->takeErrorMessage()));
    return f->host.requestCount() - before;
}

// Sends the given number of requests one after the other over the store's own channel. Each
// request is built anew inside the loop, so building it is part of the floor.
void emptyRequests(Fixture *f, int count)
{
    COMServiceRequest *channel = f->store->serviceRequest();
    for (int i = 0; i < count; ++i) {
        COMSRVData request;
        request.createRequest(QStringLiteral("LGPGM0000"), QStringLiteral("NOOP"), QStringLiteral("V01R01M01"),
                              QString(), QString(), QString(), QString(), QString(), QString(),
                              QStringLiteral("utf-8"));
        benchmark::DoNotOptimize(channel->sendData(request, 10000));
    }
}

void BM_SaveRoute(benchmark::State &state)
{
    Fixture *f = fixture();
    auto reset = [f] { f->resetRoute(); };
    auto save = [f] { f->store->dataSaver()->saveRoute(f->route); };
    // Taken on every call of this function. The library may call it several times while it looks
    // for an iteration count that fills the minimum time.
    f->routeRequests = countRequests(f, reset, save);
    for (auto _ : state) {
        // Emptying the tables and resetting the states is kept out of the time, so that only the
        // save is measured.
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        save();
    }
    report(state, f->routeRequests);
}

void BM_EmptyRequestsRoute(benchmark::State &state)
{
    Fixture *f = fixture();
    // When a filter on the command line leaves out the save case, no count exists yet and it is
    // taken here.
    if (f->routeRequests == 0)
        f->routeRequests = countRequests(f, [f] { f->resetRoute(); }, [f] { f->store->dataSaver()->saveRoute(f->route); });
    for (auto _ : state)
        emptyRequests(f, f->routeRequests);
    report(state, f->routeRequests);
}

void BM_SaveWaypoint(benchmark::State &state)
{
    Fixture *f = fixture();
    auto reset = [f] { f->resetWaypoint(); };
    auto save = [f] { f->store->dataSaver()->saveWaypoint(f->rackPoint); };
    // Stored in a field of its own, because a waypoint save and a route save need not make the
    // same number of requests.
    f->waypointRequests = countRequests(f, reset, save);
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        save();
    }
    report(state, f->waypointRequests);
}

void BM_EmptyRequestsWaypoint(benchmark::State &state)
{
    Fixture *f = fixture();
    // As for the route: counts only if the save case has not run before.
    if (f->waypointRequests == 0)
        f->waypointRequests = countRequests(f, [f] { f->resetWaypoint(); },
                                            [f] { f->store->dataSaver()->saveWaypoint(f->rackPoint); });
    for (auto _ : state)
        emptyRequests(f, f->waypointRequests);
    report(state, f->waypointRequests);
}

} // namespace

// The number of iterations is left to the library, which aims at one second of wall time per case.
BENCHMARK(BM_SaveRoute)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_EmptyRequestsRoute)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_SaveWaypoint)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_EmptyRequestsWaypoint)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

int main(int argc, char **argv)
{
    // Has to precede the QApplication, whose constructor reads it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // Each save is set against the empty requests of the same count, so a ratio near 1 means that
    // the round trips make up nearly all of the cost.
    return BenchPairs::run(argc, argv,
                           {{"BM_SaveRoute", "BM_EmptyRequestsRoute", ""},
                            {"BM_SaveWaypoint", "BM_EmptyRequestsWaypoint", ""}});
}
