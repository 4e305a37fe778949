// The rack-collision check that the waypoint dialog runs before it saves a stock waypoint, on a
// company of 50 quadrants x 200 waypoints with 5 racks each, where nothing collides (every
// waypoint is visited). The floor: one pass over the same racks, gathered beforehand into one
// list per storage location sorted by rack number. Second pair: the check right after a rack was
// added to and taken from a waypoint, as after an edit, when the check first gathers the racks
// anew, beside the same floor.
#include "company.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "pairratios.h"
#include "quadrant.h"
#include "stockplace.h"
#include "tlsdatastore.h"
#include "waypoint.h"
#include "zavconfig.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

constexpr int kQuadrants = 50;
constexpr int kWaypoints = 200;
constexpr int kRacks = 5;

struct RackRow
{
    int rack;
    int from;
    int to;
    const Waypoint *owner;
};

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<ZAVConfig> general;
    std::unique_ptr<ZAVConfig> plugin;
    std::unique_ptr<TLSDataStore> store;
    Waypoint *checked = nullptr;
    // The floor's input: per storage location, every rack of every waypoint, by rack number.
    QHash<QString, std::vector<RackRow>> gathered;

    Fixture()
    {
        general = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("g.xml")));
        plugin = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("p.xml")));
        KRTTLSSes::setConfigs(general.get(), plugin.get());
        store = std::make_unique<TLSDataStore>();
        auto *company = new Company;
        company->setKey(QStringLiteral("001001"));
        store->addCompany(company);
        store->setCurrentCompany(company->key());
        int number = 0;
        for (int q = 0; q < kQuadrants; ++q) {
            Quadrant *quadrant = company->createQuadrant();
            for (int w = 0; w < kWaypoints; ++w) {
                auto *waypoint = new Waypoint;
                waypoint->setKey(QStringLiteral("W%1").arg(number++, 6, 10, QLatin1Char('0')));
                waypoint->setType(1);
                quadrant->addWaypoint(waypoint);
                addRacks(waypoint, number * kRacks);
            }
        }
        checked = new Waypoint;
        checked->setKey(QStringLiteral("CHECKED"));
        checked->setType(1);
        addRacks(checked, (number + 1) * kRacks);
        company->quadrants().first()->addWaypoint(checked);
        for (auto &rows : gathered)
            std::sort(rows.begin(), rows.end(), [](const RackRow &a, const RackRow &b) { return a.rack < b.rack; });
    }

    void addRacks(Waypoint *waypoint, int firstRack)
    {
        StockPlace place;
        place.setLocation(QStringLiteral("L1"));
        place.setArea(QStringLiteral("B1"));
        place.setKey(QStringLiteral("L1 B1"));
        for (int r = 0; r < kRacks; ++r) {
            auto *shelf = new Shelf;
            shelf->setRack(firstRack + r);
            shelf->setKey(QString::number(firstRack + r));
            shelf->setFromPosition(1);
            shelf->setToPosition(9);
            place.addShelf(shelf);
            gathered[place.key()].push_back({firstRack + r, 1, 9, waypoint});
        }
        waypoint->addStockPlace(&place);
    }
};

Fixture *fixture()
{
    static Fixture *f = new Fixture;
    return f;
}

void BM_CheckStockPlaceAssignment(benchmark::State &state)
{
    Fixture *f = fixture();
    for (auto _ : state) {
        QString result = f->store->checkStockPlaceAssignment(f->checked);
        benchmark::DoNotOptimize(result);
    }
}

void BM_CheckAfterChange(benchmark::State &state)
{
    Fixture *f = fixture();
    Waypoint *edited = f->store->currentCompany()->quadrants().last()->waypoints().last();
    StockPlace *place = edited->stockPlaces().first();
    for (auto _ : state) {
        auto *shelf = new Shelf;
        shelf->setRack(-1);
        place->addShelf(shelf);
        place->removeShelf(-1);
        QString result = f->store->checkStockPlaceAssignment(f->checked);
        benchmark::DoNotOptimize(result);
    }
}

void BM_GatheredRackPass(benchmark::State &state)
{
    Fixture *f = fixture();
    for (auto _ : state) {
        bool collides = false;
        for (const StockPlace *place : f->checked->stockPlaces()) {
            const std::vector<RackRow> &rows = f->gathered.value(place->key());
            for (const RackRow &q : rows) {
                if (q.owner == f->checked)
                    continue;
                const Shelf *r = place->racks().value(q.rack);
                if (r && (q.from >= r->fromPosition() || q.to >= r->fromPosition())
                    && (q.from <= r->toPosition() || q.to <= r->toPosition()))
                    collides = true;
            }
        }
        benchmark::DoNotOptimize(collides);
    }
}

} // namespace

BENCHMARK(BM_CheckStockPlaceAssignment)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckAfterChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GatheredRackPass)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv, {{"BM_CheckStockPlaceAssignment", "BM_GatheredRackPass", ""},
                                        {"BM_CheckAfterChange", "BM_GatheredRackPass", ""}});
}
