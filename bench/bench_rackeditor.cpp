// The rack cell's validator answering a digit run that fails at its end ("111…1x"), beside the
// reference: a pattern whose items may follow each other without a separator, run by QRegExp,
// which tries every way of splitting the run. And one rack list "1-9999" turned into rows.
#include "pairratios.h"

#include "company.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "quadrant.h"
#include "stockplace.h"
#include "stocktableitemdelegate.h"
#include "tlsdatastore.h"
#include "trafolenhooks.h"
#include "waypoint.h"
#include "waypointdialog.h"
#include "zavconfig.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegExp>
#include <QRegExpValidator>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// With digits 3 this gives "111x". The pattern in the two backtracking cases has no place for the
// x, so a match over the whole text can fail only after the digits have been taken, and the engine
// then goes back to divide them differently.
QString failingRun(int digits)
{
    return QString(digits, QLatin1Char('1')) + QLatin1Char('x');
}

void BM_RackValidator(benchmark::State &state)
{
    // Built once before the loop, so only validate() is timed; the unique_ptr deletes it when the
    // function ends.
    std::unique_ptr<QRegularExpressionValidator> validator(StockTableItemDelegate::createRackListValidator(4, nullptr));
    QString text = failingRun(int(state.range(0)));
    for (auto _ : state) {
        int pos = 0;
        benchmark::DoNotOptimize(validator->validate(text, pos));
    }
}

void BM_BacktrackingPattern(benchmark::State &state)
{
    // arg(3) fills every %1, so a number has one to four digits and no leading zero. Comma and
    // blank are both optional, which lets numbers touch: "1111" can be read in 8 ways, from one
    // item 1111 to four items 1.
    const QString pattern = QStringLiteral("(([1-9][0-9]{0,%1}-[1-9][0-9]{0,%1}|[1-9][0-9]{0,%1}),? ?)*").arg(3);
    QRegExpValidator validator(QRegExp(pattern, Qt::CaseSensitive));
    QString text = failingRun(int(state.range(0)));
    for (auto _ : state) {
        int pos = 0;
        benchmark::DoNotOptimize(validator.validate(text, pos));
    }
}

// The same pattern through the validator class the cell uses (PCRE2), for comparison.
void BM_BacktrackingPatternPcre(benchmark::State &state)
{
    const QString pattern = QStringLiteral("(([1-9][0-9]{0,%1}-[1-9][0-9]{0,%1}|[1-9][0-9]{0,%1}),? ?)*").arg(3);
    // The braces are needed: with round brackets this line would declare a function that takes a
    // QRegularExpression named pattern.
    QRegularExpressionValidator validator{QRegularExpression(pattern)};
    QString text = failingRun(int(state.range(0)));
    for (auto _ : state) {
        int pos = 0;
        benchmark::DoNotOptimize(validator.validate(text, pos));
    }
}

void BM_RefillAfterFullRange(benchmark::State &state)
{
    QTemporaryDir dir;
    ZAVConfig general(dir.filePath(QStringLiteral("general.xml")));
    ZAVConfig plugin(dir.filePath(QStringLiteral("plugin.xml")));
    // The configs are locals handed over by address, so they are taken back with null pointers at
    // the end, before they go out of scope. The directory is declared first and therefore outlives
    // both.
    KRTTLSSes::setConfigs(&general, &plugin);
    TLSDataStore store;
    auto *company = new Company;
    company->setKey(QStringLiteral("K"));
    auto *quadrant = new Quadrant;
    quadrant->setKey(QStringLiteral("Q1"));
    company->addQuadrant(quadrant);
    store.addCompany(company);
    store.setCurrentCompany(company->key());
    // A message box would wait for a click that nobody makes here; the runner answers Ok at once
    // without showing it.
    TrafolenHooks::setBoxRunner([](QMessageBox &) { return int(QMessageBox::Ok); });
    WaypointDialog dialog;
    QTableWidget *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableStockPlaces"));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *waypoint = new Waypoint;
        // The counter gives every pass a key of its own: W0, W1 and so on.
        waypoint->setKey(QStringLiteral("W%1").arg(n++));
        quadrant->addWaypoint(waypoint);
        StockPlace place;
        place.setKey(QStringLiteral("L1 B1"));
        auto *shelf = new Shelf;
        shelf->setRack(5);
        shelf->setKey(QStringLiteral("5"));
        place.addShelf(shelf);
        waypoint->addStockPlace(&place);
        dialog.setWaypoint(waypoint);
        state.ResumeTiming();
        // The row count is checked straight afterwards with no event loop in between, so the
        // refill has to run inside setText(). That call is the work this case times.
        table->item(0, 1)->setText(QStringLiteral("1-9999"));
        state.PauseTiming();
        if (table->rowCount() != 9999)
            state.SkipWithError("the range did not give 9999 rows");
        quadrant->removeWaypoint(waypoint->key());
        state.ResumeTiming();
    }
    TrafolenHooks::reset();
    KRTTLSSes::setConfigs(nullptr, nullptr);
}

} // namespace

BENCHMARK(BM_RackValidator)->Arg(20)->Arg(30)->Arg(40)->Unit(benchmark::kMicrosecond);
// Each further digit nearly doubles the number of ways to split the run, so the range ends at 26
// here while the rack validator goes up to 40.
BENCHMARK(BM_BacktrackingPattern)->DenseRange(20, 26, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BacktrackingPatternPcre)->DenseRange(20, 26, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefillAfterFullRange)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv, {{"BM_RackValidator", "BM_BacktrackingPattern", ""}});
}
