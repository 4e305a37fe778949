// Showing the quadrant chooser and the transport-mean selection on a large company, and one
// selection change with the cell marking, beside the floor: the same table filled by a bare
// QTableWidget::setItem loop and coloured cell by cell; and the floor that also sorts by the key
// column and sizes it, as the selection must.
#include "pairratios.h"

#include "addtransportmdialog.h"
#include "choosequadrantdialog.h"
#include "company.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "quadrant.h"
#include "tlsdatastore.h"
#include "transportmean.h"
#include "zavconfig.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kQuadrants = 50;
constexpr int kMeans = 500;

struct Fixture
{
    Fixture()
    {
        general = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("general.xml")));
        plugin = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("plugin.xml")));
        KRTTLSSes::setConfigs(general.get(), plugin.get());
        store = std::make_unique<TLSDataStore>();
        auto *company = new Company;
        company->setKey(QStringLiteral("K01F01"));
        for (int i = 0; i < kQuadrants; ++i) {
            auto *quadrant = new Quadrant;
            quadrant->setKey(QStringLiteral("Q%1").arg(i, 3, 10, QLatin1Char('0')));
            quadrant->setDescription(QStringLiteral("Quadrant %1").arg(i));
            company->addQuadrant(quadrant);
            quadrantRows << QStringList{quadrant->key(), quadrant->description()};
        }
        for (int i = 0; i < kMeans; ++i) {
            auto *mean = new TransportMean;
            mean->setKey(QStringLiteral("TM%1").arg(i, 4, 10, QLatin1Char('0')));
            mean->setDescription(QStringLiteral("Transport mean %1").arg(i));
            company->addTransportMean(mean);
            meanRows << QStringList{mean->key(), mean->description()};
        }
        store->addCompany(company);
        store->setCurrentCompany(company->key());
    }
    ~Fixture()
    {
        store.reset();
        KRTTLSSes::setConfigs(nullptr, nullptr);
    }

    QTemporaryDir dir;
    std::unique_ptr<ZAVConfig> general;
    std::unique_ptr<ZAVConfig> plugin;
    std::unique_ptr<TLSDataStore> store;
    QList<QStringList> quadrantRows;
    QList<QStringList> meanRows;
};

Fixture *sFixture = nullptr;

Fixture *fixture()
{
    return sFixture;
}

// One selection change as the dialogs make it: every cell back to white, the chosen key green.
template<typename Dialog>
void showAndSelect(benchmark::State &state, Dialog &dialog, QTableWidget *table, const QString &key)
{
    for (auto _ : state) {
        dialog.show();
        table->selectRow(table->rowCount() / 2);
        dialog.clearTableColours();
        dialog.markItems(key, table);
        state.PauseTiming();
        dialog.hide();
        state.ResumeTiming();
    }
}

// asShown: the table also ends as the transport-mean selection must show it, sorted by its key
// column with that column sized to its contents, the visible work the floor otherwise leaves out.
void bareTable(benchmark::State &state, const QList<QStringList> &rows, const QString &key, bool asShown = false)
{
    for (auto _ : state) {
        QTableWidget table(0, 2);
        table.setRowCount(rows.size());
        for (int row = 0; row < rows.size(); ++row)
            for (int column = 0; column < 2; ++column)
                table.setItem(row, column, new QTableWidgetItem(rows.at(row).at(column)));
        table.selectRow(rows.size() / 2);
        for (int row = 0; row < rows.size(); ++row)
            for (int column = 0; column < 2; ++column) {
                QTableWidgetItem *item = table.item(row, column);
                item->setBackground(QBrush(QColor(item->text() == key ? Qt::green : Qt::white)));
            }
        // After the colours: a colour set in place after a sort makes the table search for the item.
        if (asShown) {
            table.sortItems(0, Qt::AscendingOrder);
            table.resizeColumnToContents(0);
        }
        state.PauseTiming();
        table.setRowCount(0);
        state.ResumeTiming();
    }
}

void BM_QuadrantChooser(benchmark::State &state)
{
    Fixture *f = fixture();
    ChooseQuadrantDialog dialog;
    showAndSelect(state, dialog, dialog.findChild<QTableWidget *>(), f->quadrantRows.at(kQuadrants / 2).first());
}

void BM_QuadrantTableBare(benchmark::State &state)
{
    Fixture *f = fixture();
    bareTable(state, f->quadrantRows, f->quadrantRows.at(kQuadrants / 2).first());
}

void BM_MeanSelection(benchmark::State &state)
{
    Fixture *f = fixture();
    AddTransportMDialog dialog;
    dialog.prepareMeanSelection();
    showAndSelect(state, dialog, dialog.table(), f->meanRows.at(kMeans / 2).first());
}

void BM_MeanTableBare(benchmark::State &state)
{
    Fixture *f = fixture();
    bareTable(state, f->meanRows, f->meanRows.at(kMeans / 2).first());
}

void BM_MeanTableBareSized(benchmark::State &state)
{
    Fixture *f = fixture();
    bareTable(state, f->meanRows, f->meanRows.at(kMeans / 2).first(), true);
}

} // namespace

BENCHMARK(BM_QuadrantChooser)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_QuadrantTableBare)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_MeanSelection)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_MeanTableBare)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_MeanTableBareSized)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // Built and dropped while the application lives.
    auto f = std::make_unique<Fixture>();
    sFixture = f.get();
    const int result = BenchPairs::run(argc, argv,
                                       {{"BM_QuadrantChooser", "BM_QuadrantTableBare", ""},
                                        {"BM_MeanSelection", "BM_MeanTableBare", ""},
                                        {"BM_MeanSelection", "BM_MeanTableBareSized", ""}});
    sFixture = nullptr;
    return result;
}
