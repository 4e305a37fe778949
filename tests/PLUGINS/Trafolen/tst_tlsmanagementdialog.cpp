// The network-management dialog against the host simulator: the three tables, the colouring
// between them, and adding, editing and deleting quadrants, waypoints and routes with their
// immediate writes, host errors, Cancel and refusals.
#include "editquadrantdialog.h"
#include "hostsimulator.h"
#include "routedialog.h"
#include "tlsdataloader.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "tlsmanagementdialog.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"
#include "transporthost.h"
#include "waypointdialog.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace TrafolenTest;
using ZavHostSim::TransportHost;
using Row = TransportHost::Row;

namespace {

// Takes the row by value, so the caller's row stays as it was, and adds the two key fields under
// the table's own prefix: lt("QU", ...) gives QUKONZ = L1 and QUFIRM = L2. These match FSKOLT and
// FSFILT of the company row in init(); a row with other values would not belong to that company.
Row lt(const QString &prefix, Row row)
{
    row.insert(prefix + QStringLiteral("KONZ"), QStringLiteral("L1"));
    row.insert(prefix + QStringLiteral("FIRM"), QStringLiteral("L2"));
    return row;
}

// Sorted, so a comparison does not depend on the order in which the host keeps its rows.
// Duplicates stay in the list, which lets a test count rows as well as name them.
QStringList column(const QList<Row> &rows, const QString &field)
{
    QStringList out;
    for (const Row &row : rows)
        out << row.value(field);
    out.sort();
    return out;
}

// Reads the colouring back as sorted cell texts, one entry per green cell, so three green cells of
// the same text give that text three times. A cell without an item yields a null pointer and is
// skipped.
QStringList green(const QTableWidget *table)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->item(row, c) && table->item(row, c)->background().color() == QColor(Qt::green))
                out << table->item(row, c)->text();
    out.sort();
    return out;
}

} // namespace

// Qt Test calls init() and cleanup() around each test slot, so every test starts from the same
// host rows, a fresh store and a new dialog, and may change all of them freely.
class tst_TLSManagementDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tablesAndColouring();
    void quadrants();
    void waypoints();
    void routes();
    void forgottenAfterReload();
    void deletedWaypointLeavesTheRouteBeingDrawn();

private:
    // Finds a table by its object name. An unknown name gives a null pointer, which the callers
    // use unchecked, so renaming a table in the dialog breaks these tests at run time and not at
    // compile time.
    QTableWidget *table(const char *name) const { return mDialog->findChild<QTableWidget *>(QLatin1String(name)); }
    void select(const char *tableName, int column, const QString &text);
    // Looks the quadrant up anew on each call, so after a delete it gives null and not a stale
    // pointer.
    Quadrant *q(const QString &key) const { return mStore->currentCompany()->quadrant(key); }

    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<TransportHost> mHost;
    std::unique_ptr<ZavHostSim::HostSimulator> mSim;
    std::unique_ptr<TLSManagementDialog> mDialog;
    // The texts of the message boxes in the order they came up. Several tests check the exact list
    // or its size, so a test that provokes a box on purpose clears the list before it expects
    // none.
    QStringList mBoxes;
    // What the nested dialog runs do: called with the dialog, returns its result.
    std::function<int(QDialog &)> mRun;
};

// Builds the chain from the inside out: configuration, store, host data, running simulator, hooks,
// settings and rows, then the load and the dialog. A failed QVERIFY leaves the function at once,
// so the members further down stay unset.
void tst_TLSManagementDialog::init()
{
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    mHost = std::make_unique<TransportHost>();
    ZavHostSim::Options options;
    options.family = ZavHostSim::Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    mSim = std::make_unique<ZavHostSim::HostSimulator>(options);
    // The simulator answers from the tables in mHost. A test can therefore change rows or refuse
    // writes through mHost while the simulator is running, and read back there what the dialog has
    // written.
    mSim->setReplyResponder(mHost->replyResponder());
    // Has to run before the settings are written, because MLTSRVPORT1 takes its value from
    // mSim->port().
    QVERIFY(mSim->start(0, true));
    // An empty pause replaces the loader's own one, so the tests do not sit through waiting times.
    TLSDataLoader::setPause([](int) {});
    TrafolenHooks::setSplashObserver([](TrafolenHooks::SplashEvent, const QString &) {});
    mBoxes.clear();
    // Nobody is there to close a modal box, so the hook notes its text and answers Ok at once.
    TrafolenHooks::setBoxRunner([this](QMessageBox &box) {
        mBoxes << box.text();
        return int(QMessageBox::Ok);
    });
    // Cancel is the default answer. A test that wants a dialog accepted puts its own function into
    // mRun first.
    mRun = [](QDialog &dialog) {
        dialog.reject();
        return int(QDialog::Rejected);
    };
    // The runner reads mRun at the moment a dialog opens, so a test can exchange mRun between two
    // steps without installing the hook again.
    TrafolenHooks::setDialogRunner([this](QDialog &dialog) {
        dialog.show();
        return mRun(dialog);
    });
    mConfigs->general->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mConfigs->general->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mSim->port()));
    // The blank-padded 1 and 20 are the values of FSKONZ and FSFIRM in the company row below; that
    // row in turn leads to the L1 and L2 that lt() puts into the network rows.
    mConfigs->plugin->setValue(QStringLiteral("konzern"), QStringLiteral("1  20 "));
    mHost->setRows(QStringLiteral("PFISTAM"), {Row{{"FSKONZ", "1"}, {"FSFIRM", "20"}, {"FSKOSL", "S1"},
                                                   {"FSFISL", "S2"}, {"FSKOLT", "L1"}, {"FSFILT", "L2"}}});
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q001"}, {"QUBEZ", "Nord"}}),
                                               lt("QU", {{"QUQU", "Q002"}, {"QUBEZ", "Sued"}})});
    // Each triple is quadrant, point key and kind. The choice matters to the tests: A and B carry
    // the route, D is free of routes and can be deleted, G is a graphics point, and C lies in the
    // other quadrant.
    QList<Row> placements;
    for (const auto &p : QList<QStringList>{{"Q001", "A", "N"}, {"Q001", "B", "N"}, {"Q001", "D", "N"},
                                            {"Q001", "G", "G"}, {"Q002", "C", "P"}})
        placements << lt("QU", {{"QUQU", p.at(0)}, {"QUWP", p.at(1)}, {"QUARWP", p.at(2)}});
    mHost->setRows(QStringLiteral("PQUSUB1"), placements);
    // The buffer point's key entry, which holds its description.
    mHost->setRows(QStringLiteral("PSCHLUE"),
                   {Row{{"SLKONZ", "S1"}, {"SLKGRP", "S2"}, {"SLID", "E120"}, {"SLKEY", "C"}, {"SLSTYP", "0"},
                        {"SLFLD1", "0"}, {"SLFLD4", "0"}, {"SLTXT1", "Puffer TLS"}, {"SLTXT2", "Puffer"}}});
    // One row describes one direction. A to B and B to A together become a single route AB with
    // its reverse, which is why the route table starts with one line and not two.
    auto route = [](const QString &from, const QString &to) {
        return lt("TS", {{"TSSID1", "Q001"}, {"TSVWP", from}, {"TSNWP", to}, {"TSTPMI", ""}, {"TSBEWE", "100"},
                         {"TSOFFS", "100"}});
    };
    mHost->setRows(QStringLiteral("PTLSTRE"), {route("A", "B"), route("B", "A")});
    mStore->connectToServer();
    QVERIFY(mStore->loadCompanies());
    QVERIFY(mStore->currentCompany());
    // A static setting, so it does not go away with the store and is set again for each test. New
    // waypoints land in this quadrant.
    Company::setCurrentQuadrant(QStringLiteral("Q001"));
    mDialog = std::make_unique<TLSManagementDialog>();
    // The store needs the dialog for what starts on the sheet: addRouteStart() and addRouteEnd()
    // work with the waypoint that is current in the dialog.
    mStore->setManagementDialog(mDialog.get());
}

// Takes things down from the outside in: the dialog goes while its store still exists, and the
// store before the simulator stops. The hooks are reset because their functions capture this
// object. The check of mSim covers an init() that failed early.
void tst_TLSManagementDialog::cleanup()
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

// Picks a line the way a user would, by the text in one column. The first match wins. QFAIL leaves
// this helper alone; the calling test runs on, already marked as failed.
void tst_TLSManagementDialog::select(const char *tableName, int column, const QString &text)
{
    QTableWidget *t = table(tableName);
    // findItems() searches all columns, so the column has to be compared afterwards; otherwise a
    // text that also occurs elsewhere in the table could select the wrong line.
    const QList<QTableWidgetItem *> found = t->findItems(text, Qt::MatchExactly);
    for (QTableWidgetItem *item : found) {
        if (item->column() == column) {
            t->setCurrentCell(item->row(), 0);
            t->selectRow(item->row());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row %1 in %2").arg(text, QLatin1String(tableName))));
}

// Follows one selection after another through the three tables. The tables are filled once the
// dialog is shown and are empty again after close().
void tst_TLSManagementDialog::tablesAndColouring()
{
    mDialog->show();
    QCOMPARE(table("tableQuadrants")->rowCount(), 2);
    // The graphics point G is not listed.
    QCOMPARE(table("tableWaypoints")->rowCount(), 4);
    QCOMPARE(table("tableRoutes")->rowCount(), 1);
    select("tableQuadrants", 0, QStringLiteral("Q001"));
    QCOMPARE(mDialog->currentQuadrant(), q(QStringLiteral("Q001")));
    // Q001 holds the listed points A, B and D, so its key is green three times; the line of C,
    // which belongs to Q002, stays plain.
    QCOMPARE(green(table("tableWaypoints")), (QStringList{"Q001", "Q001", "Q001"}));
    QCOMPARE(green(table("tableRoutes")), QStringList{"Q001"});
    select("tableWaypoints", 1, QStringLiteral("A"));
    QCOMPARE(mDialog->currentWaypoint(), q(QStringLiteral("Q001"))->waypoint(QStringLiteral("A")));
    // Earlier colours are cleared first.
    QCOMPARE(green(table("tableWaypoints")), QStringList());
    QCOMPARE(green(table("tableQuadrants")), QStringList{"Q001"});
    // The waypoint marks the routes it belongs to by their key cell, while a quadrant marks them
    // by their quadrant cell.
    QCOMPARE(green(table("tableRoutes")), QStringList{"AB"});
    select("tableRoutes", 1, QStringLiteral("AB"));
    QCOMPARE(green(table("tableWaypoints")), (QStringList{"A", "B"}));
    mDialog->close();
    QCOMPARE(table("tableRoutes")->rowCount(), 0);
}

// The steps build on each other: the quadrant added first is still there when the later counts are
// checked.
void tst_TLSManagementDialog::quadrants()
{
    mDialog->show();
    // Cancel withdraws the new quadrant.
    mDialog->addQuadrant();
    QCOMPARE(mStore->currentCompany()->quadrants().size(), 2);
    // Returning dialog.result() and not a fixed Accepted matters: if accept() turns the input
    // down, the caller sees Rejected.
    mRun = [](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("lineDescription"))->setText(QStringLiteral("West"));
        QMetaObject::invokeMethod(&dialog, "accept");
        return dialog.result();
    };
    mDialog->addQuadrant();
    QVERIFY(mBoxes.isEmpty());
    // The new key is one above the highest number, Q002. The row is on the host already, without a
    // separate save step.
    QCOMPARE(column(mHost->rows(QStringLiteral("PQUSTAM")), QStringLiteral("QUQU")),
             (QStringList{"Q001", "Q002", "Q003"}));
    QCOMPARE(table("tableQuadrants")->rowCount(), 3);

    // No quadrant is current at this point, so the edit ends in a message.
    mDialog->editQuadrant();
    QCOMPARE(mBoxes, QStringList{"KRT2041"});
    select("tableQuadrants", 0, QStringLiteral("Q002"));
    mDialog->editQuadrant();
    QCOMPARE(q(QStringLiteral("Q002"))->description(), QStringLiteral("West"));
    // mRun still types West, so Q002 changes from Sued to West and joins the new Q003, which got
    // the same text.
    QCOMPARE(column(mHost->rows(QStringLiteral("PQUSTAM")), QStringLiteral("QUBEZ")),
             (QStringList{"Nord", "West", "West"}));

    // A refused delete is shown, and the quadrant leaves the model all the same.
    mHost->refuseWrites(QStringLiteral("PQUSTAM"), Row{{"QUQU", "Q002"}}, QStringLiteral("Q002 gesperrt"));
    select("tableQuadrants", 0, QStringLiteral("Q002"));
    mDialog->delQuadrant();
    // The first box is the KRT2041 from the edit without a selection, so this delete adds exactly
    // one.
    QCOMPARE(mBoxes.size(), 2);
    QVERIFY2(mBoxes.last().contains(QStringLiteral("Q002 gesperrt")), qPrintable(mBoxes.last()));
    QVERIFY(!q(QStringLiteral("Q002")));
    QVERIFY(!mDialog->currentQuadrant());
    QCOMPARE(table("tableQuadrants")->rowCount(), 2);
}

// Covers adding, deleting and editing in one run. The update counter is never reset, so each
// expected count includes the signals of the steps before.
void tst_TLSManagementDialog::waypoints()
{
    mDialog->show();
    QSignalSpy updates(mDialog.get(), &TLSManagementDialog::graphicsUpdateSignal);
    // A new intersection point may pass the waypoint dialog with a key its quadrant holds; the
    // quadrant refuses it and nothing is saved.
    mRun = [](QDialog &dialog) {
        // The cast gives access to the waypoint being edited, which the general QDialog does not
        // offer.
        auto *waypointDialog = qobject_cast<WaypointDialog *>(&dialog);
        waypointDialog->waypoint()->setIntersectionPointId(QStringLiteral("S001"));
        dialog.findChild<QRadioButton *>(QStringLiteral("radioGraphics"))->click();
        dialog.findChild<QLineEdit *>(QStringLiteral("lineKey"))->setText(QStringLiteral("A"));
        waypointDialog->accept();
        return dialog.result();
    };
    const int placements = mHost->rows(QStringLiteral("PQUSUB1")).size();
    mDialog->addWaypoint(QPoint(30, 40));
    QCOMPARE(mBoxes, QStringList{"KRT2003"});
    // A refused point leaves no trace: no host row and, as the next check shows, no signal to the
    // sheet.
    QCOMPARE(mHost->rows(QStringLiteral("PQUSUB1")).size(), placements);
    QCOMPARE(updates.count(), 0);
    mBoxes.clear();

    // A new graphics point: saved, not listed, the sheet told.
    mRun = [](QDialog &dialog) {
        dialog.findChild<QRadioButton *>(QStringLiteral("radioGraphics"))->click();
        dialog.findChild<QLineEdit *>(QStringLiteral("lineKey"))->setText(QStringLiteral("x1"));
        QMetaObject::invokeMethod(&dialog, "accept");
        return dialog.result();
    };
    mDialog->addWaypoint(QPoint(30, 40));
    QVERIFY2(mBoxes.isEmpty(), qPrintable(mBoxes.join('|')));
    // Typed as x1 but stored as X1, so the lookup has to use the upper-case key.
    Waypoint *x1 = q(QStringLiteral("Q001"))->waypoint(QStringLiteral("X1"));
    QVERIFY(x1);
    QCOMPARE(x1->pos(), QPointF(30, 40));
    QCOMPARE(mHost->rows(QStringLiteral("PQUSUB1")).size(), placements + 1);
    QCOMPARE(table("tableWaypoints")->rowCount(), 4);
    QCOMPARE(updates.count(), 1);

    // Delete: refused while routes hang on it, shown but done when the host refuses.
    select("tableWaypoints", 1, QStringLiteral("A"));
    mDialog->delWaypoint();
    // A lies on the route AB, so it stays in the model. That is why the table later drops from
    // four lines to three, for D alone.
    QCOMPARE(mBoxes, QStringList{"KRT2043"});
    mHost->refuseWrites(QStringLiteral("PQUSUB1"), Row{{"QUWP", "D"}}, QStringLiteral("D gesperrt"));
    select("tableWaypoints", 1, QStringLiteral("D"));
    mDialog->delWaypoint();
    QCOMPARE(mBoxes.size(), 2);
    QVERIFY(!q(QStringLiteral("Q001"))->waypoint(QStringLiteral("D")));
    QVERIFY(!mDialog->currentWaypoint());
    QCOMPARE(table("tableWaypoints")->rowCount(), 3);
    // Still the one signal from adding X1; neither of the two delete attempts has sent another.
    QCOMPARE(updates.count(), 1);

    // Edit: saved as modified; a refused save is shown and the model keeps the edit.
    mBoxes.clear();
    mRun = [](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("lineDescription"))->setText(QStringLiteral("Puffer neu"));
        QMetaObject::invokeMethod(&dialog, "accept");
        return dialog.result();
    };
    // C lies in Q002 although Q001 is the current quadrant: an edit follows the selected waypoint,
    // not the quadrant set in init().
    select("tableWaypoints", 1, QStringLiteral("C"));
    mDialog->editWaypoint();
    QVERIFY2(mBoxes.isEmpty(), qPrintable(mBoxes.join('|')));
    Waypoint *c = q(QStringLiteral("Q002"))->waypoint(QStringLiteral("C"));
    QCOMPARE(c->description(), QStringLiteral("Puffer neu"));
    // A successful save sets the state back to Unchanged.
    QCOMPARE(c->state(), int(TLSObject::Unchanged));
    QCOMPARE(updates.count(), 2);
    mHost->refuseWrites(QStringLiteral("PQUSUB1"), Row{{"QUWP", "C"}}, QStringLiteral("C gesperrt"));
    mRun = [](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("lineDescription"))->setText(QStringLiteral("wieder"));
        QMetaObject::invokeMethod(&dialog, "accept");
        return dialog.result();
    };
    // No new selection is needed, because C is still the current waypoint after the first save.
    mDialog->editWaypoint();
    QCOMPARE(mBoxes.size(), 1);
    QVERIFY2(mBoxes.first().contains(QStringLiteral("C gesperrt")), qPrintable(mBoxes.first()));
    QCOMPARE(c->description(), QStringLiteral("wieder"));
}

// The pointers fetched at the start serve for identity checks: after a refusal the same objects
// must still be in place, not equal ones under the same keys.
void tst_TLSManagementDialog::routes()
{
    mDialog->show();
    Quadrant *q1 = q(QStringLiteral("Q001"));
    Waypoint *a = q1->waypoint(QStringLiteral("A"));
    Waypoint *b = q1->waypoint(QStringLiteral("B"));
    Waypoint *d = q1->waypoint(QStringLiteral("D"));
    Route *ab = q1->route(QStringLiteral("AB"));
    QVERIFY(ab);
    // Fills rating and offset for both directions, then accepts.
    auto rate = [](QDialog &dialog) {
        for (const char *name : {"lineRating", "lineRating2", "lineOffset", "lineOffset2"})
            dialog.findChild<QLineEdit *>(QLatin1String(name))->setText(QStringLiteral("100"));
        QMetaObject::invokeMethod(&dialog, "accept");
        return dialog.result();
    };
    // Cancel of a new route withdraws it alone.
    mDialog->addRoute({a, d});
    // AB alone accounts for the one route at A; the cancelled route to D has been taken off both
    // of its ends.
    QCOMPARE(a->routes().size(), 1);
    QVERIFY(d->routes().isEmpty());
    // A route whose key is taken is refused; the existing route and its points stay.
    mRun = rate;
    mDialog->addRoute({a, b});
    QCOMPARE(mBoxes.size(), 1);
    QVERIFY2(mBoxes.first().startsWith(QStringLiteral("KRT0964")), qPrintable(mBoxes.first()));
    QCOMPARE(q1->route(QStringLiteral("AB")), ab);
    QCOMPARE(a->routes().size(), 1);
    QCOMPARE(ab->waypoints(), (QList<Waypoint *>{a, b}));
    mBoxes.clear();

    // Three points: key from the ends, the reverse through them backwards; written at once.
    QSignalSpy updates(mDialog.get(), &TLSManagementDialog::graphicsUpdateSignal);
    // The spy starts here, so the cancelled and the refused route above do not count.
    Waypoint *g = q1->waypoint(QStringLiteral("G"));
    mDialog->addRoute({a, g, d});
    QVERIFY2(mBoxes.isEmpty(), qPrintable(mBoxes.join('|')));
    Route *ad = q1->route(QStringLiteral("AD"));
    QVERIFY(ad);
    QCOMPARE(ad->reverseRoute()->key(), QStringLiteral("DA"));
    QCOMPARE(ad->reverseRoute()->waypoints(), (QList<Waypoint *>{d, g, a}));
    // Two directions were added to the two existing rows, giving the starts A (AB), B (BA), A (AD)
    // and D (DA). The point G in the middle appears as no start.
    QCOMPARE(column(mHost->rows(QStringLiteral("PTLSTRE")), QStringLiteral("TSVWP")),
             (QStringList{"A", "A", "B", "D"}));
    QCOMPARE(updates.count(), 1);
    QCOMPARE(table("tableRoutes")->rowCount(), 2);

    // Edit and delete; a reverse route picked on the sheet stands for its forward route.
    mStore->setCurrentRoute(ad->reverseRoute());
    mDialog->editRoute();
    QCOMPARE(mDialog->currentRoute(), ad);
    QCOMPARE(updates.count(), 2);
    // Both fields have to match. With TSVWP = A alone the rule would also cover the row from A to
    // B.
    mHost->refuseWrites(QStringLiteral("PTLSTRE"), Row{{"TSVWP", "A"}, {"TSNWP", "D"}}, QStringLiteral("AD gesperrt"));
    mDialog->delRoute();
    QCOMPARE(mBoxes.size(), 1);
    QVERIFY(!q1->route(QStringLiteral("AD")));
    QVERIFY(d->routes().isEmpty());
    QVERIFY(!mDialog->currentRoute());
    // With no current route left, a second delete ends in a message and touches nothing.
    mDialog->delRoute();
    QCOMPARE(mBoxes.last(), QStringLiteral("KRT2044"));
}

// A reload replaces the objects of the model while the dialog is open. The dialog hands out plain
// pointers into that model, so it has to drop all three, or the next edit would work on objects
// that are gone.
void tst_TLSManagementDialog::forgottenAfterReload()
{
    mDialog->show();
    select("tableQuadrants", 0, QStringLiteral("Q001"));
    select("tableWaypoints", 1, QStringLiteral("A"));
    select("tableRoutes", 1, QStringLiteral("AB"));
    // Makes sure something was selected, since the checks after the reload would otherwise pass
    // without proving anything.
    QVERIFY(mDialog->currentQuadrant() && mDialog->currentWaypoint() && mDialog->currentRoute());
    QVERIFY(mStore->loadCompanies());
    QVERIFY(!mDialog->currentQuadrant());
    QVERIFY(!mDialog->currentWaypoint());
    QVERIFY(!mDialog->currentRoute());
    mDialog->editWaypoint();
    QCOMPARE(mBoxes, QStringList{"KRT2042"});
}

void tst_TLSManagementDialog::deletedWaypointLeavesTheRouteBeingDrawn()
{
    // Start a route at D on the sheet, delete D in the dialog, end the route at B: no route is
    // made of the deleted point; the end asks for a start instead.
    mDialog->show();
    Quadrant *q1 = q(QStringLiteral("Q001"));
    // Every dialog is accepted here. With the default Cancel a route wrongly built from D would be
    // withdrawn again, and the count at the end would not show it.
    mRun = [](QDialog &dialog) {
        QMetaObject::invokeMethod(&dialog, "accept");
        return dialog.result();
    };
    mDialog->setCurrentWaypoint(q1->waypoint(QStringLiteral("D")));
    mStore->addRouteStart();
    QCOMPARE(mStore->routePoints().size(), 1);
    // D has no stored route, so the delete goes through; a route that is still being drawn does
    // not hold it back.
    mDialog->delWaypoint();
    QVERIFY(!q1->waypoint(QStringLiteral("D")));
    QVERIFY(mStore->routePoints().isEmpty());
    mDialog->setCurrentWaypoint(q1->waypoint(QStringLiteral("B")));
    mStore->addRouteEnd();
    QCOMPARE(mBoxes, QStringList{"KRT2047"});
    // The one route is the loaded AB.
    QCOMPARE(q1->routes().size(), 1);
    // A reload forgets a route being drawn as well.
    mDialog->setCurrentWaypoint(q1->waypoint(QStringLiteral("A")));
    mStore->addRouteStart();
    QVERIFY(mStore->loadCompanies());
    QVERIFY(mStore->routePoints().isEmpty());
}

// The class with Q_OBJECT stands in a .cpp file, so the generated moc code has to be included
// after it.
QTEST_MAIN(tst_TLSManagementDialog)
#include "tst_tlsmanagementdialog.moc"
