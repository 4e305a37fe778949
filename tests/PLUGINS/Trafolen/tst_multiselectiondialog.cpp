// The multi-selection dialog against the host simulator: the listed routes and end points,
// route parameters for both directions, entries on routes, reverse routes and end waypoints,
// and a save error in the middle of the list.
#include "hostsimulator.h"
#include "multiselectiondialog.h"
#include "tlsmanagementdialog.h"
#include "tlsdataloader.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"
#include "transporthost.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>
#include "testsupport.h"

using namespace TrafolenTest;
using ZavHostSim::TransportHost;
using Row = TransportHost::Row;

namespace {

// Tests the dialog from the selection in the window down to the rows the host ends up with. init()
// fills the simulated host's tables, with lt() adding the two prefixed fields that hold L1 and L2,
// and then loads them into the store over the connection. A test passes routes to
// routesSelected(), fills in fields, calls updateRouteParameters() or
// setRouteWaypointTransportMeans(), and compares the host's rows, the routes in the store and the
// recorded box texts. The host tables must be complete before the store loads, and the dialog is
// made last.
Row lt(const QString &prefix, Row row)
{
    row.insert(prefix + QStringLiteral("KONZ"), QStringLiteral("L1"));
    row.insert(prefix + QStringLiteral("FIRM"), QStringLiteral("L2"));
    return row;
}

// Sorted, so that a comparison doesn't depend on the row order of the table; duplicates are kept.
// Each row needs an item in the column, because the item is used without a null check.
QStringList texts(const QTableWidget *table, int column)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << table->item(row, column)->text();
    out.sort();
    return out;
}

} // namespace

class tst_MultiSelectionDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsRoutesAndEnds();
    void routeParameters_data();
    void routeParameters();
    void entries();
    void saveErrorInTheMiddle();
    void missingReverseIsInserted_data();
    void missingReverseIsInserted();
    void deletedRoutesAreForgotten();
    void reloadClosesTheDialog();

private:
    // Looks the route up afresh on each call instead of keeping a pointer, since routes disappear
    // when they are deleted or loaded again. The key is the start and the end point joined, such
    // as AB, and the result is null for a deleted route. A current company with the quadrant Q001
    // must be there.
    Route *route(const QString &key) const
    {
        return mStore->currentCompany()->quadrant(QStringLiteral("Q001"))->route(key);
    }
    Waypoint *point(const QString &key) const
    {
        return mStore->currentCompany()->quadrant(QStringLiteral("Q001"))->waypoint(key);
    }
    // Finds a field by its object name. A name that doesn't exist gives a null pointer, and the
    // tests use the result unchecked.
    QLineEdit *edit(const char *name) const { return mDialog->findChild<QLineEdit *>(QLatin1String(name)); }
    QList<Row> routeRows(const QString &from, const QString &to) const;

    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<TransportHost> mHost;
    std::unique_ptr<ZavHostSim::HostSimulator> mSim;
    std::unique_ptr<MultiSelectionDialog> mDialog;
    // Texts of the boxes raised since init() or since the last clear(), in the order they came up.
    QStringList mBoxes;
};

void tst_MultiSelectionDialog::init()
{
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    mHost = std::make_unique<TransportHost>();
    ZavHostSim::Options options;
    options.family = ZavHostSim::Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    mSim = std::make_unique<ZavHostSim::HostSimulator>(options);
    // The simulator answers through mHost, so mHost has to stay alive until the simulator has
    // stopped.
    mSim->setReplyResponder(mHost->replyResponder());
    QVERIFY(mSim->start(0, true));
    // Replaces the loader's pause with a function that returns at once, so that the tests don't
    // spend time waiting.
    TLSDataLoader::setPause([](int) {});
    TrafolenHooks::setSplashObserver([](TrafolenHooks::SplashEvent, const QString &) {});
    mBoxes.clear();
    TrafolenHooks::setBoxRunner([this](QMessageBox &box) {
        mBoxes << box.text();
        return int(QMessageBox::Ok);
    });
    mConfigs->general->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    // Read after start(), so that the config names the port the simulator is really listening on.
    mConfigs->general->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mSim->port()));
    // Group and firm stand in one string, each padded to three characters: "1" and "20" give "1
    // 20 ". They match FSKONZ and FSFIRM of the row set next.
    mConfigs->plugin->setValue(QStringLiteral("konzern"), QStringLiteral("1  20 "));
    // Ties the company to the pairs S1/S2 and L1/L2. The transport means below are stored under
    // S1/S2, the quadrant, points and routes under L1/L2.
    mHost->setRows(QStringLiteral("PFISTAM"), {Row{{"FSKONZ", "1"}, {"FSFIRM", "20"}, {"FSKOSL", "S1"},
                                                   {"FSFISL", "S2"}, {"FSKOLT", "L1"}, {"FSFILT", "L2"}}});
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q001"}})});
    QList<Row> placements;
    for (const auto &p : QList<QStringList>{{"A", "N"}, {"B", "N"}, {"C", "P"}, {"D", "N"}, {"G", "G"}})
        placements << lt("QU", {{"QUQU", "Q001"}, {"QUWP", p.at(0)}, {"QUARWP", p.at(1)}});
    mHost->setRows(QStringLiteral("PQUSUB1"), placements);
    mHost->setRows(QStringLiteral("PTMSTAM"),
                   {Row{{"TMKONZ", "S1"}, {"TMFIRM", "S2"}, {"TMTPMI", "STAP"}, {"TMTYP", "STAP"}, {"TMBEZ", "Stapler"}},
                    Row{{"TMKONZ", "S1"}, {"TMFIRM", "S2"}, {"TMTPMI", "FORK"}, {"TMTYP", "FORK"}, {"TMBEZ", "Gabel"}}});
    QList<Row> routes;
    // Each pair is written in both directions, so three pairs give six rows. An empty TSTPMI marks
    // the route's own row.
    for (const auto &r : QList<QStringList>{{"A", "B"}, {"B", "C"}, {"C", "G"}})
        for (const auto &side : {QStringList{r.at(0), r.at(1)}, QStringList{r.at(1), r.at(0)}})
            routes << lt("TS", {{"TSSID1", "Q001"}, {"TSVWP", side.at(0)}, {"TSNWP", side.at(1)}, {"TSTPMI", ""},
                                {"TSBEWE", "50"}, {"TSOFFS", "60"}, {"TSWSTR", "7.000"}});
    // Same ends as the route A to B, but with a TSTPMI: an entry for the mean STAP on that route.
    // B to A has no such entry, so the tests meet a direction that has the entry and one that
    // lacks it.
    routes << lt("TS", {{"TSSID1", "Q001"}, {"TSVWP", "A"}, {"TSNWP", "B"}, {"TSTPMI", "STAP"}, {"TSBEWE", "10"},
                        {"TSOFFS", "20"}});
    // A to D through G: the host holds no way back.
    routes << lt("TS", {{"TSSID1", "Q001"}, {"TSVWP", "A"}, {"TSNWP", "D"}, {"TSTPMI", ""}, {"TSBEWE", "50"},
                        {"TSOFFS", "60"}, {"TSWSTR", "4.000"}});
    // The point in between is kept in a table of its own, tied to the route by the quadrant and
    // both ends.
    mHost->setRows(QStringLiteral("PTLSUB1"), {lt("TS", {{"TSSID1", "Q001"}, {"TSVWP", "A"}, {"TSNWP", "D"},
                                                         {"TSVIAP", "G"}, {"TSTSNR", "1"}})});
    mHost->setRows(QStringLiteral("PTLSTRE"), routes);
    mStore->connectToServer();
    QVERIFY(mStore->loadCompanies());
    // The tests go through the current company without checking it, so a failed load has to stop
    // here.
    QVERIFY(mStore->currentCompany());
    mDialog = std::make_unique<MultiSelectionDialog>();
}

// The order matters. The dialog refers to routes and points of the store, so it goes first; the
// store was connected to the simulator, and the simulator answers through mHost, so they follow in
// that order. An empty function takes back the pause that init() installed.
void tst_MultiSelectionDialog::cleanup()
{
    mDialog.reset();
    TrafolenHooks::reset();
    TLSDataLoader::setPause({});
    mStore.reset();
    if (mSim)
        mSim->stop();
    mSim.reset();
    mHost.reset();
    mConfigs.reset();
}

// Matches one direction only, so A to B doesn't return the rows of B to A. The result holds the
// route's own row and one more for each transport mean: A to B starts with two, rated 50 and 10.
// Callers that take first() rely on the own row coming before the entries.
QList<Row> tst_MultiSelectionDialog::routeRows(const QString &from, const QString &to) const
{
    QList<Row> out;
    for (const Row &row : mHost->rows(QStringLiteral("PTLSTRE")))
        if (row.value(QStringLiteral("TSVWP")) == from && row.value(QStringLiteral("TSNWP")) == to)
            out << row;
    return out;
}

void tst_MultiSelectionDialog::listsRoutesAndEnds()
{
    mDialog->routesSelected({route(QStringLiteral("AB")), route(QStringLiteral("BC")), route(QStringLiteral("CG"))});
    QVERIFY(mDialog->isVisible());
    // B once; the graphics point G is kept for the entries but not listed.
    QCOMPARE(mDialog->selectedWaypoints(), (QList<Waypoint *>{point("A"), point("B"), point("C"), point("G")}));
    auto *waypoints = mDialog->findChild<QTableWidget *>(QStringLiteral("tableWaypoints"));
    QCOMPARE(texts(waypoints, 0), (QStringList{"A", "B", "C"}));
    auto *routes = mDialog->findChild<QTableWidget *>(QStringLiteral("tableRoutes"));
    // Column 0 holds the start point of each route, which is A, B and C for the three selected
    // ones.
    QCOMPARE(texts(routes, 0), (QStringList{"A", "B", "C"}));
    QCOMPARE(texts(mDialog->findChild<QTableWidget *>(QStringLiteral("tableTransportMeans")), 0),
             (QStringList{"FORK", "STAP"}));
    QCOMPARE(edit("lineRating")->text(), QStringLiteral("100"));
    // A new selection while open: the actions take it, the tables stay.
    mDialog->routesSelected({route(QStringLiteral("AB"))});
    QCOMPARE(mDialog->selectedRoutes().size(), 1);
    // Still three rows although only one route is selected now. An action must therefore go by
    // selectedRoutes() and not by what the table shows.
    QCOMPARE(routes->rowCount(), 3);
}

void tst_MultiSelectionDialog::routeParameters_data()
{
    QTest::addColumn<QString>("rating");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QStringList>("stored"); // TSBEWE, TSOFFS, TSWSTR on both directions
    // An empty field leaves the stored value alone: only TSBEWE goes from 50 to 80, while 60 and
    // 7.000 stay.
    QTest::newRow("rating only") << "80" << "" << "" << QStringList{"80", "60", "7.000"};
    QTest::newRow("length only") << "" << "" << "35" << QStringList{"50", "60", "35.000"};
    // The decimals of the length are cut off and not rounded, so 12.9 is stored as 12.000.
    QTest::newRow("offset empty, the others set") << "90" << "" << "12.9" << QStringList{"90", "60", "12.000"};
    QTest::newRow("all empty") << "" << "" << "" << QStringList{"50", "60", "7.000"};
    QTest::newRow("offset set") << "" << "75" << "" << QStringList{"50", "75", "7.000"};
}

void tst_MultiSelectionDialog::routeParameters()
{
    QFETCH(QString, rating);
    QFETCH(QString, offset);
    QFETCH(QString, length);
    QFETCH(QStringList, stored);
    mDialog->routesSelected({route(QStringLiteral("AB")), route(QStringLiteral("BC"))});
    edit("lineRating")->setText(rating);
    edit("lineOffset")->setText(offset);
    edit("lineLength")->setText(length);
    mDialog->updateRouteParameters();
    // The texts of unexpected boxes are put into the failure message, as they usually tell why a
    // save went wrong.
    QVERIFY2(mBoxes.isEmpty(), qPrintable(mBoxes.join('|')));
    for (const auto &side : QList<QStringList>{{"A", "B"}, {"B", "A"}, {"B", "C"}, {"C", "B"}}) {
        for (const Row &row : routeRows(side.at(0), side.at(1))) {
            // Rows with a TSTPMI are entries for a transport mean and keep their own numbers, such
            // as 10 and 20 for STAP on A to B. The route parameters don't apply to them.
            if (!row.value(QStringLiteral("TSTPMI")).isEmpty())
                continue;
            QCOMPARE((QStringList{row.value("TSBEWE"), row.value("TSOFFS"), row.value("TSWSTR")}), stored);
        }
    }
    // A route that was saved goes back to Unchanged, so nothing is left pending for a later save.
    QCOMPARE(route(QStringLiteral("AB"))->state(), int(TLSObject::Unchanged));
    // The route outside the selection is untouched.
    QCOMPARE(routeRows(QStringLiteral("C"), QStringLiteral("G")).first().value(QStringLiteral("TSBEWE")),
             QStringLiteral("50"));
}

void tst_MultiSelectionDialog::entries()
{
    mDialog->routesSelected({route(QStringLiteral("AB")), route(QStringLiteral("BC"))});
    auto *means = mDialog->findChild<QTableWidget *>(QStringLiteral("tableTransportMeans"));
    // No mean chosen: nothing changes, everything is still saved.
    mDialog->setRouteWaypointTransportMeans();
    QVERIFY(mBoxes.isEmpty());
    for (int row = 0; row < means->rowCount(); ++row)
        means->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, 1), true);
    edit("lineComment")->setText(QStringLiteral("neu"));
    edit("lineTransshipConstant")->setText(QStringLiteral("250"));
    mDialog->findChild<QRadioButton *>(QStringLiteral("radioGroupLimit"))->setChecked(true);
    // The entries' rating and offset must not be 0 or empty.
    edit("lineRatingMean")->setText(QStringLiteral("0"));
    edit("lineOffsetMean")->setText(QStringLiteral("30"));
    mDialog->setRouteWaypointTransportMeans();
    QCOMPARE(mBoxes, QStringList{"KRT0948"});
    // The check comes before any change: with a rating of 0 no route gets an entry, not even in
    // the store.
    QVERIFY(!route(QStringLiteral("BC"))->transportMean(QStringLiteral("FORK")));
    // Emptied so that the check after the next call sees new boxes only.
    mBoxes.clear();
    edit("lineRatingMean")->setText(QStringLiteral("40"));
    mDialog->setRouteWaypointTransportMeans();
    QVERIFY2(mBoxes.isEmpty(), qPrintable(mBoxes.join('|')));
    for (const auto &side : QList<QStringList>{{"A", "B"}, {"B", "A"}, {"B", "C"}, {"C", "B"}}) {
        QStringList keys;
        for (const Row &row : routeRows(side.at(0), side.at(1))) {
            keys << row.value(QStringLiteral("TSTPMI"));
            // Holds for new entries and for the one that was there before: STAP on A to B had 10
            // and 20 and now has 40, 30 and the comment.
            if (!row.value(QStringLiteral("TSTPMI")).isEmpty())
                QCOMPARE((QStringList{row.value("TSBEWE"), row.value("TSOFFS"), row.value("TSBEM")}),
                         (QStringList{"40", "30", "neu"}));
        }
        keys.sort();
        // One own row and one row for each mean. STAP appears once on A to B as well, so the
        // existing entry was updated and not added a second time.
        QCOMPARE(keys, (QStringList{"", "FORK", "STAP"}));
    }
    QStringList waypointRows;
    // Puts each row into one string, so that A:FORK:250:1 stands for point, mean, the constant
    // typed above and WPGGNF. Three points and two means make six rows, and B, which both routes
    // share, isn't written twice.
    for (const Row &row : mHost->rows(QStringLiteral("PWPSUB1")))
        waypointRows << row.value("WPWP") + QLatin1Char(':') + row.value("WPTPMI") + QLatin1Char(':')
                            + row.value("WPUMKO") + QLatin1Char(':') + row.value("WPGGNF");
    waypointRows.sort();
    QCOMPARE(waypointRows, (QStringList{"A:FORK:250:1", "A:STAP:250:1", "B:FORK:250:1", "B:STAP:250:1",
                                        "C:FORK:250:1", "C:STAP:250:1"}));
}

void tst_MultiSelectionDialog::saveErrorInTheMiddle()
{
    // Only the row from B to C is refused; the host still takes the way back from C to B and the
    // rows of the other routes.
    mHost->refuseWrites(QStringLiteral("PTLSTRE"), Row{{"TSVWP", "B"}, {"TSNWP", "C"}}, QStringLiteral("BC gesperrt"));
    mDialog->routesSelected({route(QStringLiteral("AB")), route(QStringLiteral("BC")), route(QStringLiteral("CG"))});
    edit("lineRating")->setText(QStringLiteral("77"));
    mDialog->updateRouteParameters();
    // One box for the whole run. AB comes before the refused route and CG after it, and both must
    // reach the host, so an error doesn't end the loop.
    QCOMPARE(mBoxes.size(), 1);
    QVERIFY2(mBoxes.first().contains(QStringLiteral("BC gesperrt")), qPrintable(mBoxes.first()));
    QCOMPARE(routeRows(QStringLiteral("A"), QStringLiteral("B")).first().value(QStringLiteral("TSBEWE")),
             QStringLiteral("77"));
    QCOMPARE(routeRows(QStringLiteral("C"), QStringLiteral("G")).first().value(QStringLiteral("TSBEWE")),
             QStringLiteral("77"));
    QCOMPARE(routeRows(QStringLiteral("B"), QStringLiteral("C")).first().value(QStringLiteral("TSBEWE")),
             QStringLiteral("50"));
    // The model keeps what was set.
    QCOMPARE(route(QStringLiteral("BC"))->rating(), 77);
}

void tst_MultiSelectionDialog::missingReverseIsInserted_data()
{
    QTest::addColumn<bool>("mean"); // choose a transport mean instead of setting parameters
    QTest::newRow("route parameters") << false;
    QTest::newRow("a transport mean") << true;
}

void tst_MultiSelectionDialog::missingReverseIsInserted()
{
    QFETCH(bool, mean);
    Route *ad = route(QStringLiteral("AD"));
    QVERIFY(ad);
    // The test means something only as long as the host starts without a way back from D to A.
    QVERIFY(routeRows(QStringLiteral("D"), QStringLiteral("A")).isEmpty());
    mDialog->routesSelected({ad});
    if (mean) {
        auto *means = mDialog->findChild<QTableWidget *>(QStringLiteral("tableTransportMeans"));
        const QList<QTableWidgetItem *> stap = means->findItems(QStringLiteral("STAP"), Qt::MatchExactly);
        QCOMPARE(stap.size(), 1);
        // Chooses the row of STAP alone, so that FORK must not turn up on the new way back.
        means->setRangeSelected(QTableWidgetSelectionRange(stap.first()->row(), 0, stap.first()->row(), 1), true);
        edit("lineRatingMean")->setText(QStringLiteral("40"));
        edit("lineOffsetMean")->setText(QStringLiteral("30"));
        mDialog->setRouteWaypointTransportMeans();
    } else {
        edit("lineRating")->setText(QStringLiteral("80"));
        mDialog->updateRouteParameters();
    }
    QVERIFY2(mBoxes.isEmpty(), qPrintable(mBoxes.join('|')));
    // The way back is made of the route's points turned round and inserted.
    QStringList rows;
    for (const Row &row : routeRows(QStringLiteral("D"), QStringLiteral("A")))
        rows << row.value(QStringLiteral("TSTPMI")) + QLatin1Char(':') + row.value(QStringLiteral("TSBEWE"));
    rows.sort();
    // With parameters, the new row takes the typed 80. With a mean, the way back needs a row of
    // its own first; that row gets 100 and not the 50 stored for A to D, and the entry STAP:40
    // comes on top.
    QCOMPARE(rows, mean ? (QStringList{":100", "STAP:40"}) : (QStringList{":80"}));
    QStringList vias;
    for (const Row &row : mHost->rows(QStringLiteral("PTLSUB1")))
        vias << row.value("TSVWP") + row.value("TSNWP") + QLatin1Char(':') + row.value("TSVIAP");
    vias.sort();
    // The way back has its own row for the point in between, next to the one that was loaded for A
    // to D.
    QCOMPARE(vias, (QStringList{"AD:G", "DA:G"}));
    Route *da = ad->existingReverseRoute();
    QCOMPARE(da->waypoints(), (QList<Waypoint *>{point("D"), point("G"), point("A")}));
    QCOMPARE(da->state(), int(TLSObject::Unchanged));
    // A second change updates the row now held.
    edit("lineRating")->setText(QStringLiteral("70"));
    mDialog->updateRouteParameters();
    // The row count is the same as after the first save, so the way back is now known as stored
    // and is updated instead of being inserted again.
    QCOMPARE(routeRows(QStringLiteral("D"), QStringLiteral("A")).size(), mean ? 2 : 1);
    for (const Row &row : routeRows(QStringLiteral("D"), QStringLiteral("A")))
        if (row.value(QStringLiteral("TSTPMI")).isEmpty())
            QCOMPARE(row.value(QStringLiteral("TSBEWE")), QStringLiteral("70"));
    QVERIFY2(mBoxes.isEmpty(), qPrintable(mBoxes.join('|')));
}

void tst_MultiSelectionDialog::deletedRoutesAreForgotten()
{
    // A route deleted from the sheet while the dialog is open: both buttons work on the rest.
    TLSManagementDialog management;
    // The store keeps a pointer to a dialog on this function's stack. It is taken back at the end,
    // because the store lives on until cleanup().
    mStore->setManagementDialog(&management);
    mDialog->routesSelected({route(QStringLiteral("AB")), route(QStringLiteral("AD"))});
    // delRoute() takes no argument; the route to delete is the one set as current in the
    // management dialog.
    management.setCurrentRoute(route(QStringLiteral("AD")));
    mStore->delRoute();
    QVERIFY(!route(QStringLiteral("AD")));
    // The selection must lose the deleted route at once. A pointer left in it would be used by the
    // two calls below.
    QCOMPARE(mDialog->selectedRoutes(), QList<Route *>{route(QStringLiteral("AB"))});
    edit("lineRating")->setText(QStringLiteral("66"));
    mDialog->updateRouteParameters();
    mDialog->setRouteWaypointTransportMeans();
    QVERIFY2(mBoxes.isEmpty(), qPrintable(mBoxes.join('|')));
    QCOMPARE(routeRows(QStringLiteral("A"), QStringLiteral("B")).first().value(QStringLiteral("TSBEWE")),
             QStringLiteral("66"));
    // The save of the remaining route must not bring the deleted one back, in either direction.
    QVERIFY(routeRows(QStringLiteral("A"), QStringLiteral("D")).isEmpty());
    QVERIFY(routeRows(QStringLiteral("D"), QStringLiteral("A")).isEmpty());
    // The table follows once the event loop has run.
    auto *routes = mDialog->findChild<QTableWidget *>(QStringLiteral("tableRoutes"));
    ZAV_TRY_COMPARE(routes->rowCount(), 1);
    mStore->setManagementDialog(nullptr);
}

void tst_MultiSelectionDialog::reloadClosesTheDialog()
{
    mDialog->routesSelected({route(QStringLiteral("AB")), route(QStringLiteral("AD"))});
    QVERIFY(mDialog->isVisible());
    // Loading again replaces what the dialog was opened on. It has to close and drop its routes
    // and points, since pointers from before the load can't be relied on afterwards.
    QVERIFY(mStore->loadCompanies());
    QVERIFY(!mDialog->isVisible());
    QVERIFY(mDialog->selectedRoutes().isEmpty());
    QVERIFY(mDialog->selectedWaypoints().isEmpty());
    // Taken after the load, which sends requests itself. The same count after both actions shows
    // that an empty selection sends nothing to the host.
    const int requests = mHost->requestCount();
    mDialog->updateRouteParameters();
    mDialog->setRouteWaypointTransportMeans();
    QCOMPARE(mHost->requestCount(), requests);
    QVERIFY(mBoxes.isEmpty());
}

QTEST_MAIN(tst_MultiSelectionDialog)
#include "tst_multiselectiondialog.moc"
