// The waypoint dialog with its rack editor, intersection-point join and copy: the form per type
// and state, the checks of Ok, Cancel taking back what the dialog changed, the immediate host
// deletes, and the rack lists typed into the stock-place table.
#include "addstockplacedialog.h"
#include "addtransportmdialog.h"
#include "copytabledialog.h"
#include "hostsimulator.h"
#include "intersectionpointdialog.h"
#include "stocktableitemdelegate.h"
#include "tlsdataloader.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"
#include "transporthost.h"
#include "waypointdialog.h"
#include "zavtranslator.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QTableWidget>
#include <QtTest>

using namespace TrafolenTest;
using ZavHostSim::TransportHost;
using Row = TransportHost::Row;

namespace {

// Adds the two fields that the table rows have in common under the table's own prefix, so "QU"
// gives QUKONZ = L1 and QUFIRM = L2. The row comes in by value, so callers can pass a braced list
// and get the completed row back.
Row lt(const QString &prefix, Row row)
{
    row.insert(prefix + QStringLiteral("KONZ"), QStringLiteral("L1"));
    row.insert(prefix + QStringLiteral("FIRM"), QStringLiteral("L2"));
    return row;
}

// The rack rows of the stock-place table: "key|rack|from|to".
QStringList stockRows(const QTableWidget *table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        // Only the first four columns are read. A cell without an item becomes an empty text
        // instead of being dropped, so the values keep their places between the bars.
        for (int column = 0; column < 4; ++column)
            cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

// Tests of the waypoint dialog against an in-memory company, and for the immediate deletes against
// a simulated host. QtTest runs init() and cleanup() around every test and every data row, so each
// run starts with a new store, company and dialog. Nested dialogs and message boxes are answered
// through TrafolenHooks, which lets a test click through a modal flow without a user and then
// compare the waypoint, the form and the host rows.
class tst_WaypointDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fillPerTypeAndState_data();
    void fillPerTypeAndState();
    void typeChange();
    void validation_data();
    void validation();
    void acceptWritesAndMoves();
    void cancelRestores();
    void hostDeletesStayAfterCancel();
    void intersectionJoinDeletesOnHost();
    void chooseImage();
    void rackValidator_data();
    void rackValidator();
    void rackValidatorAnswersAtOnce();
    void rackRebuild_data();
    void rackRebuild();
    void rackEditorMessages();
    void freshStockPlaceRackReplaced();
    void intersectionJoin();
    void intersectionJoinRefusedKey();
    void intersectionIds_data();
    void intersectionIds();
    void keyFieldWordsInEnglish();
    void copyWaypoint();

private:
    // Finds the quadrant of that key in mCompany or creates it, so tests can name quadrants
    // without caring which call comes first.
    Quadrant *quadrant(const QString &key);
    // Swaps the dialog of init() for one built on data loaded from the host, and returns waypoint
    // A of Q1. Null means that a step of the load failed.
    Waypoint *loadFromHost();
    QWidget *child(const char *name) const { return mDialog->findChild<QWidget *>(QLatin1String(name)); }
    // Looks the field up by its object name in the form, so the name has to match letter by
    // letter, as in lineYcoodrinate. An unknown name gives null, which the callers do not check.
    QLineEdit *edit(const char *name) const { return mDialog->findChild<QLineEdit *>(QLatin1String(name)); }
    QTableWidget *stockTable() const { return mDialog->findChild<QTableWidget *>(QStringLiteral("tableStockPlaces")); }
    void editCell(int row, int column, const QString &text);

    // The order of these members counts: members are destroyed in reverse, so the dialog would go
    // before the store and the store before the settings, the same order that cleanup() uses.
    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<WaypointDialog> mDialog;
    // The company that init() hands to the store; the tests do not delete it. After loadFromHost()
    // they go through mStore->currentCompany() instead of this pointer.
    Company *mCompany = nullptr;
    // The texts of the message boxes in the order they came up. An empty list at the end of a test
    // proves that the dialog raised no complaint.
    QStringList mBoxes;
};

// Builds the settings first, then the store with its current company, and the dialog last, when
// both are in place and the hooks are set.
void tst_WaypointDialog::init()
{
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    mCompany = new Company;
    // The key has to be set before the company is added and made current, because
    // setCurrentCompany() selects by key.
    mCompany->setKey(QStringLiteral("K01F01"));
    mStore->addCompany(mCompany);
    mStore->setCurrentCompany(mCompany->key());
    mBoxes.clear();
    // Host deletes without a host fail at once instead of waiting between their attempts.
    TLSDataLoader::setPause([](int) {});
    // Each box is recorded and answered with Ok on the spot. A real modal box would wait for a
    // user and stop the test run.
    TrafolenHooks::setBoxRunner([this](QMessageBox &box) {
        mBoxes << box.text();
        return int(QMessageBox::Ok);
    });
    mDialog = std::make_unique<WaypointDialog>();
}

// Takes things down in the reverse order of init(): the dialog still refers to objects of the
// store, so it goes first.
void tst_WaypointDialog::cleanup()
{
    mDialog.reset();
    // Some tests install hooks that capture their local variables by reference. They must be
    // dropped here, before another test could call them.
    TrafolenHooks::reset();
    TLSDataLoader::setPause({});
    mStore.reset();
    mConfigs.reset();
}

Quadrant *tst_WaypointDialog::quadrant(const QString &key)
{
    if (Quadrant *q = mCompany->quadrant(key))
        return q;
    // The new quadrant is added to the company before it is returned, so a second call with the
    // same key finds this object and adds no duplicate.
    auto *q = new Quadrant;
    q->setKey(key);
    q->setDescription(key + QStringLiteral(" desc"));
    mCompany->addQuadrant(q);
    return q;
}

// The item must exist, since it is used without a check. setText() emits the change signal before
// it returns, so the dialog has already reacted, and perhaps rebuilt the rows, when the next line
// of a test runs. Item pointers taken before the call should not be used after it.
void tst_WaypointDialog::editCell(int row, int column, const QString &text)
{
    // As an editor commits: the item's text changes and the table reports the change.
    stockTable()->item(row, column)->setText(text);
}

// Each row pairs a waypoint type (0 graphics, 1 stock, 2 buffer) and its state with the radio
// button that must be checked and the seven widgets that must be enabled. The seven values follow
// the order of the names array in fillPerTypeAndState().
void tst_WaypointDialog::fillPerTypeAndState_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<bool>("intersection");
    QTest::addColumn<QString>("checked");
    // Enabled: key, type box, description, stock table, means table, copy button, check box.
    QTest::addColumn<QList<bool>>("enabled");

    QTest::newRow("a new stock point can change key, type and intersection")
        << 1 << true << false << "radioStock" << QList<bool>{true, true, false, true, true, true, true};
    QTest::newRow("a stored stock point keeps key and type")
        << 1 << false << false << "radioStock" << QList<bool>{false, false, false, true, true, true, true};
    QTest::newRow("a stored graphics point stays one, without entries")
        << 0 << false << false << "radioGraphics" << QList<bool>{false, false, false, false, false, true, false};
    QTest::newRow("a new buffer point has a description and no racks")
        << 2 << true << false << "radioPuffer" << QList<bool>{true, true, true, false, true, true, true};
    // Compared with the plain stored stock point only the sixth value differs: the copy button is
    // off. The type box is off for both because they are stored.
    QTest::newRow("a stored intersection point locks its copy and type box")
        << 1 << false << true << "radioStock" << QList<bool>{false, false, false, true, true, false, true};
}

// Fills the form once from a waypoint and compares what it shows and enables. Nothing is accepted,
// so the waypoint itself must keep its type.
void tst_WaypointDialog::fillPerTypeAndState()
{
    QFETCH(int, type);
    QFETCH(bool, isNew);
    QFETCH(bool, intersection);
    QFETCH(QString, checked);
    QFETCH(QList<bool>, enabled);
    Quadrant *q = quadrant(QStringLiteral("Q1"));
    Waypoint *w = waypoint(isNew ? nullptr : q, QStringLiteral("A"), type, QPointF(12.7, 30.2));
    // A new waypoint is created without a quadrant and only gets Q1 as its parent. The quadrant
    // label must read Q1 all the same.
    if (isNew)
        w->setParent(q);
    w->setState(isNew ? TLSObject::New : TLSObject::Unchanged);
    // The intersection id has to be set before the waypoint is passed to the dialog, as the
    // enabled widgets are checked for the form filled from it.
    if (intersection)
        w->setIntersectionPointId(QStringLiteral("S001"));
    if (isNew)
        mDialog->setNewWaypoint(w);
    else
        mDialog->setWaypoint(w);
    mDialog->show();
    QVERIFY(mDialog->findChild<QRadioButton *>(checked)->isChecked());
    // Checking the radio button while the form is filled must not write another type back to the
    // waypoint.
    QCOMPARE(w->waypointType(), type);
    QCOMPARE(edit("lineKey")->text(), QStringLiteral("A"));
    // Coordinates are shown as rounded whole numbers: 12.7 becomes 13, while 30.2 becomes 30.
    QCOMPARE(edit("lineXcoordinate")->text(), QStringLiteral("13"));
    QCOMPARE(edit("lineYcoodrinate")->text(), QStringLiteral("30"));
    QCOMPARE(mDialog->findChild<QLabel *>(QStringLiteral("labelQuadrant"))->text(), QStringLiteral("Q1"));
    const char *names[] = {"lineKey", "waypointTypeBox", "lineDescription", "tableStockPlaces",
                           "tableTransportmeans", "copyButton", "checkSpkz"};
    // The loop bound has to match both the names array and the lists of the data rows. The
    // widget's name is the failure message, so a failing row tells which of the seven is wrong.
    for (int i = 0; i < 7; ++i)
        QVERIFY2(child(names[i])->isEnabled() == enabled.at(i), names[i]);
    // Only Q1 holds a waypoint A here, so a stored waypoint lists one quadrant.
    if (!isNew)
        QCOMPARE(mDialog->findChild<QTableWidget *>(QStringLiteral("tableQuadrants"))->rowCount(), 1);
    // The stored waypoint belongs to Q1 and must not be deleted here. For it the expression gives
    // null, and deleting null does nothing.
    delete (isNew ? w : nullptr);
}

// A click on a type button changes the waypoint at once, before Ok. This is why Cancel has to
// restore the type, which cancelRestores() checks.
void tst_WaypointDialog::typeChange()
{
    Quadrant *q = quadrant(QStringLiteral("Q1"));
    auto *w = new Waypoint;
    w->setParent(q);
    mDialog->setNewWaypoint(w);
    mDialog->show();
    auto *graphics = mDialog->findChild<QRadioButton *>(QStringLiteral("radioGraphics"));
    graphics->click();
    QCOMPARE(w->waypointType(), 0);
    QVERIFY(!child("tableStockPlaces")->isEnabled());
    QVERIFY(!child("checkSpkz")->isEnabled());
    // A graphics point needs no stock places and no description.
    edit("lineKey")->setText(QStringLiteral("g1"));
    mDialog->accept();
    QCOMPARE(mDialog->result(), int(QDialog::Accepted));
    // The key typed as "g1" is stored as "G1".
    QCOMPARE(w->key(), QStringLiteral("G1"));
    QVERIFY(mBoxes.isEmpty());
    delete w;
}

// An empty message means that the dialog must accept the input. Otherwise the text is the id that
// the single message box has to start with.
void tst_WaypointDialog::validation_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("withRack");
    QTest::addColumn<QString>("intersection");
    QTest::addColumn<QString>("message");

    // The rack added in this row is also held by waypoint B, yet only KRT2037 may appear: the
    // missing key is found first and ends the checks.
    QTest::newRow("no key") << "" << 1 << "" << true << "" << "KRT2037";
    QTest::newRow("a stock point without stock places") << "N1" << 1 << "" << false << "" << "KRT2039";
    QTest::newRow("a buffer point without description") << "N1" << 2 << "" << false << "" << "KRT0302";
    // The typed "b" has to collide with the stored "B" of Q2, so the key is compared in upper
    // case. The description is filled in so that the check for it cannot fail first.
    QTest::newRow("a key another quadrant holds") << "b" << 2 << "Puffer" << false << "" << "KRT2003";
    // The same key as in the row above, but with an intersection id the clash with Q2 is allowed.
    QTest::newRow("an intersection point may share its key") << "B" << 2 << "Puffer" << false << "S001" << "";
    // Rack 7 of L1 B1 is given to both B and the new waypoint, so the key and type are fine and
    // only the rack clashes.
    QTest::newRow("a rack another waypoint holds") << "N1" << 1 << "" << true << "" << "KRT2046";
    QTest::newRow("a lower-case key is stored in upper case") << "n1" << 2 << "Puffer" << false << "" << "";
}

// Sets up waypoint B on Q2 with rack 7 as the possible conflict, fills the form for a new waypoint
// on Q1 and presses Ok. A refusal shows one box and leaves the dialog open; success shows none and
// closes it.
void tst_WaypointDialog::validation()
{
    QFETCH(QString, key);
    QFETCH(int, type);
    QFETCH(QString, description);
    QFETCH(bool, withRack);
    QFETCH(QString, intersection);
    QFETCH(QString, message);
    // With this translator the messages begin with their ids, so the comparison does not depend on
    // any wording.
    QTranslator *translator = new IdTranslator;
    QCoreApplication::installTranslator(translator);
    Quadrant *q1 = quadrant(QStringLiteral("Q1"));
    Quadrant *q2 = quadrant(QStringLiteral("Q2"));
    Waypoint *other = waypoint(q2, QStringLiteral("B"), 1);
    StockPlace *taken = stockPlace(QStringLiteral("L1"), QStringLiteral("B1"), {{7, 1, 2}});
    other->addStockPlace(taken);
    // The object made by the helper is deleted right after it was added. The rack clash below
    // therefore rests on what the waypoint holds itself, not on this object.
    delete taken;
    auto *w = new Waypoint;
    w->setParent(q1);
    w->setType(type);
    // An empty id stands for a waypoint that is no intersection point.
    w->setIntersectionPointId(intersection);
    if (withRack) {
        StockPlace *place = stockPlace(QStringLiteral("L1"), QStringLiteral("B1"), {{7, 1, 2}});
        w->addStockPlace(place);
        delete place;
    }
    mDialog->setNewWaypoint(w);
    mDialog->show();
    edit("lineKey")->setText(key);
    edit("lineDescription")->setText(description);
    mDialog->accept();
    // The translator is taken out before the first comparison. A failing QCOMPARE returns from the
    // function at once and would otherwise leave it installed for the following tests.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QCOMPARE(mBoxes.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QVERIFY2(mBoxes.first().startsWith(message), qPrintable(mBoxes.first()));
    QCOMPARE(mDialog->isVisible(), !message.isEmpty());
    if (message.isEmpty())
        QCOMPARE(w->key(), key.toUpper());
    delete w;
}

// The typed values reach a stored waypoint on Ok, the position included, which moves from (10, 20)
// to (40, 55).
void tst_WaypointDialog::acceptWritesAndMoves()
{
    Quadrant *q = quadrant(QStringLiteral("Q1"));
    Waypoint *w = waypoint(q, QStringLiteral("P1"), 2, QPointF(10, 20));
    w->setDescription(QStringLiteral("alt"));
    w->setState(TLSObject::Unchanged);
    mDialog->setWaypoint(w);
    mDialog->show();
    edit("lineDescription")->setText(QStringLiteral("neu"));
    edit("lineXcoordinate")->setText(QStringLiteral("40"));
    edit("lineYcoodrinate")->setText(QStringLiteral("55"));
    QCOMPARE(edit("lineXcoordinate")->validator()->inherits("QIntValidator"), true);
    // validate() takes its text and position by reference and may change them, so it needs
    // variables instead of literals.
    int pos = 0;
    QString negative = QStringLiteral("-1");
    QString big = QStringLiteral("100000");
    QCOMPARE(edit("lineXcoordinate")->validator()->validate(negative, pos), QValidator::Invalid);
    // A number above the range only has to be not acceptable, since QIntValidator may rate such a
    // text Intermediate instead of Invalid. The minus sign, in contrast, must be refused while
    // typing.
    QVERIFY(edit("lineXcoordinate")->validator()->validate(big, pos) != QValidator::Acceptable);
    mDialog->accept();
    QCOMPARE(mDialog->result(), int(QDialog::Accepted));
    QCOMPARE(w->description(), QStringLiteral("neu"));
    QCOMPARE(w->pos(), QPointF(40, 55));
    // The hide emptied the form for the next waypoint.
    QCOMPARE(edit("lineDescription")->text(), QString());
}

// Changes a waypoint in three ways through the dialog (a new transport mean, an intersection join
// and another type) and checks that each one takes effect at once. Then reject() has to bring back
// the key, description, type, position and intersection id and drop the added mean.
void tst_WaypointDialog::cancelRestores()
{
    Quadrant *q = quadrant(QStringLiteral("Q1"));
    Quadrant *q2 = quadrant(QStringLiteral("Q2"));
    Waypoint *source = waypoint(q2, QStringLiteral("X"), 1);
    source->setIntersectionPointId(QStringLiteral("S004"));
    source->setDescription(QStringLiteral("Kreuzung"));
    Waypoint *w = waypoint(q, QStringLiteral("A"), 1, QPointF(5, 6));
    w->setDescription(QStringLiteral("alt"));
    w->setState(TLSObject::Modified);
    auto *mean = new TransportMean;
    // This mean is known to the company only, so the selection dialog has something to offer that
    // the waypoint does not hold yet.
    mean->setKey(QStringLiteral("STAP"));
    mCompany->addTransportMean(mean);
    TransportMean stored;
    stored.setKey(QStringLiteral("FORK"));
    stored.setState(TLSObject::Unchanged);
    // The address of a local object is passed, so the waypoint must not keep this pointer: it
    // outlives the function's locals.
    w->addTransportMean(&stored);

    // Stands in for running the nested dialogs. It picks the first row in whichever of the two
    // dialogs was opened, accepts it and returns the result, as a user's choice and Ok would.
    TrafolenHooks::setDialogRunner([](QDialog &dialog) {
        dialog.show();
        if (auto *choice = qobject_cast<AddTransportMDialog *>(&dialog))
            choice->table()->selectRow(0);
        if (auto *join = qobject_cast<IntersectionPointDialog *>(&dialog))
            join->table()->selectRow(0);
        QMetaObject::invokeMethod(&dialog, "accept");
        return dialog.result();
    });
    mDialog->setWaypoint(w);
    mDialog->show();
    mDialog->addTransportM();
    QVERIFY(w->transportMean(QStringLiteral("STAP")));
    // A mean added through the dialog starts with a rating of 100.
    QCOMPARE(w->transportMean(QStringLiteral("STAP"))->rating(), 100);
    // Joining the intersection point renames the waypoint and takes over the point's values.
    mDialog->findChild<QCheckBox *>(QStringLiteral("checkSpkz"))->click();
    // The waypoint must be found in its quadrant under the new key, and it has to be the same
    // object: the join renames it and does not replace it.
    QCOMPARE(q->waypoint(QStringLiteral("X")), w);
    QCOMPARE(edit("lineKey")->text(), QStringLiteral("X"));
    QCOMPARE(w->intersectionPointId(), QStringLiteral("S004"));
    // setChecked() emits toggled but not clicked, so the dialog's handler for the type is called
    // by hand in the next step.
    mDialog->findChild<QRadioButton *>(QStringLiteral("radioPuffer"))->setChecked(true);
    mDialog->waypointTypeChange();
    QCOMPARE(w->waypointType(), 2);
    mDialog->reject();

    // Setting the key back is not enough. The quadrant must find the waypoint under A again and no
    // longer under X.
    QCOMPARE(q->waypoint(QStringLiteral("A")), w);
    QVERIFY(!q->waypoint(QStringLiteral("X")));
    QCOMPARE(w->key(), QStringLiteral("A"));
    QCOMPARE(w->description(), QStringLiteral("alt"));
    QCOMPARE(w->waypointType(), 1);
    QCOMPARE(w->intersectionPointId(), QString());
    QCOMPARE(w->pos(), QPointF(5, 6));
    QVERIFY(!w->transportMean(QStringLiteral("STAP")));
}

// The host simulator with the transport tables of one quadrant Q1 holding waypoint A (two racks,
// two transport means) and, on Q2, intersection point K of id S001 (one rack, one mean).
struct HostFixture
{
    // Starts the simulator, points the settings at its port and fills the host tables. It has to
    // exist before loadFromHost(), which connects with these settings.
    explicit HostFixture(Configs *configs)
    {
        ZavHostSim::Options options;
        options.family = ZavHostSim::Family::Envelope;
        options.envelope.jobType = QStringLiteral("CLD");
        sim = std::make_unique<ZavHostSim::HostSimulator>(options);
        // Replies are made from the tables in host, so a delete sent by the dialog shows up in
        // host.rows() and can be checked there.
        sim->setReplyResponder(host.replyResponder());
        // The result is kept for the test to check, as a failed QVERIFY in here would only leave
        // the constructor and not the test.
        started = sim->start(0, true);
        TrafolenHooks::setSplashObserver([](TrafolenHooks::SplashEvent, const QString &) {});
        configs->general->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
        // The port is known only once the simulator has started, so this must follow start().
        configs->general->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(sim->port()));
        // Two fields of three characters each, filled up with blanks: "1" and "20", the same
        // values as FSKONZ and FSFIRM in the row below.
        configs->plugin->setValue(QStringLiteral("konzern"), QStringLiteral("1  20 "));
        // FSKOLT and FSFILT carry L1 and L2, the values that lt() writes into the rows of the
        // other tables.
        host.setRows(QStringLiteral("PFISTAM"), {Row{{"FSKONZ", "1"}, {"FSFIRM", "20"}, {"FSKOSL", "S1"},
                                                     {"FSFISL", "S2"}, {"FSKOLT", "L1"}, {"FSFILT", "L2"}}});
        host.setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}}), lt("QU", {{"QUQU", "Q2"}})});
        // Only the row of K has a QUSPID, which makes K the one intersection point the join dialog
        // can list.
        host.setRows(QStringLiteral("PQUSUB1"), {lt("QU", {{"QUQU", "Q1"}, {"QUWP", "A"}, {"QUARWP", "N"}}),
                                                 lt("QU", {{"QUQU", "Q2"}, {"QUWP", "K"}, {"QUARWP", "N"},
                                                           {"QUSPID", "S001"}})});
        // One transport mean of a waypoint. The quadrant is part of the row because the same
        // waypoint key may occur on several quadrants.
        auto mean = [](const QString &waypoint, const QString &quadrant, const QString &key) {
            return lt("WP", {{"WPWP", waypoint}, {"WPWPID1", quadrant}, {"WPTPMI", key}});
        };
        host.setRows(QStringLiteral("PWPSUB1"), {mean("A", "Q1", "STAP"), mean("A", "Q1", "FORK"),
                                                 mean("K", "Q2", "AGV")});
        // Racks differ only in their number and owner. The positions are fixed at 1 to 4, so rack
        // 3 of A appears in the table as "L1 B1|3|1|4".
        auto rack = [](const QString &waypoint, const QString &quadrant, const QString &number) {
            return lt("WP", {{"WPWP", waypoint}, {"WPWPID1", quadrant}, {"WPTTLS", "1"}, {"WPREG", number},
                             {"WPORT", "L1"}, {"WPBER", "B1"}, {"WPVHOR", "1"}, {"WPNHOR", "4"}, {"WPTRES", "0"},
                             {"WPTCON", "0"}, {"WPTYM", "0"}});
        };
        host.setRows(QStringLiteral("PWPSTAM"), {rack("A", "Q1", "3"), rack("A", "Q1", "4"), rack("K", "Q2", "9")});
    }
    ~HostFixture() { sim->stop(); }

    // Gives one "waypoint:value" text per host row, for example "A:3". The list is sorted, so the
    // comparisons do not depend on the order of the host's rows. The quadrant is left out, so
    // equal keys on two quadrants look the same.
    QStringList column(const QString &table, const QString &field) const
    {
        QStringList out;
        for (const Row &row : host.rows(table))
            out << row.value(QStringLiteral("WPWP")) + QLatin1Char(':') + row.value(field);
        out.sort();
        return out;
    }

    // Declared before sim and therefore destroyed after it, because the simulator answers through
    // this object's responder.
    TransportHost host;
    std::unique_ptr<ZavHostSim::HostSimulator> sim;
    bool started = false;
};

// The dialog from init() was built before the host data was loaded, so it is dropped first and a
// new one is made after the load. A HostFixture must be alive at this point, or there is no host
// to connect to.
Waypoint *tst_WaypointDialog::loadFromHost()
{
    mDialog.reset();
    mStore->connectToServer();
    if (!mStore->loadCompanies() || !mStore->currentCompany())
        return nullptr;
    mDialog = std::make_unique<WaypointDialog>();
    Quadrant *q = mStore->currentCompany()->quadrant(QStringLiteral("Q1"));
    return q ? q->waypoint(QStringLiteral("A")) : nullptr;
}

// Deleting a stored mean or rack goes to the host immediately. Cancel must therefore not bring it
// back in the waypoint, or the waypoint would show entries the host no longer has.
void tst_WaypointDialog::hostDeletesStayAfterCancel()
{
    HostFixture fixture(mConfigs.get());
    QVERIFY(fixture.started);
    Waypoint *w = loadFromHost();
    QVERIFY(w);
    mDialog->setWaypoint(w);
    mDialog->show();
    auto *means = mDialog->findChild<QTableWidget *>(QStringLiteral("tableTransportmeans"));
    QCOMPARE(means->rowCount(), 2);
    // The row is looked up by its text, so the test does not rely on the order in which the means
    // are listed.
    means->setCurrentCell(means->findItems(QStringLiteral("FORK"), Qt::MatchExactly).first()->row(), 0);
    mDialog->delTransportM();
    QCOMPARE(stockRows(stockTable()), (QStringList{"L1 B1|3|1|4", "L1 B1|4|1|4"}));
    // Row 1 is rack 4, as the comparison above shows, so rack 3 is the one that stays.
    stockTable()->setCurrentCell(1, 1);
    mDialog->delStockPlace();
    QCOMPARE(stockRows(stockTable()), QStringList{"L1 B1|3|1|4"});
    mDialog->reject();

    // The rows of K on Q2 must be untouched: the deletes are limited to waypoint A.
    QCOMPARE(fixture.column(QStringLiteral("PWPSUB1"), QStringLiteral("WPTPMI")), (QStringList{"A:STAP", "K:AGV"}));
    QCOMPARE(fixture.column(QStringLiteral("PWPSTAM"), QStringLiteral("WPREG")), (QStringList{"A:3", "K:9"}));
    QVERIFY(!w->transportMean(QStringLiteral("FORK")));
    QCOMPARE(w->stockPlace(QStringLiteral("L1 B1"))->racks().keys(), QList<int>{3});
    // The fixture stops the simulator when this function returns, which is before cleanup(). The
    // dialog and the store are released here while the host still answers.
    mDialog.reset();
    mStore.reset();
}

void tst_WaypointDialog::intersectionJoinDeletesOnHost()
{
    // The join dialog on its own: the waypoint dialog offers it only to waypoints without racks.
    HostFixture fixture(mConfigs.get());
    QVERIFY(fixture.started);
    Waypoint *w = loadFromHost();
    QVERIFY(w);
    IntersectionPointDialog join;
    join.setWaypoint(w);
    join.show();
    // Of the two loaded waypoints only K has an intersection id, so one row is listed.
    QCOMPARE(join.table()->rowCount(), 1);
    join.table()->selectRow(0);
    join.accept();
    QCOMPARE(join.result(), int(QDialog::Accepted));
    QVERIFY(!join.isNewIntersectionPoint());
    QCOMPARE(w->key(), QStringLiteral("K"));
    QCOMPARE(mStore->currentCompany()->quadrant(QStringLiteral("Q1"))->waypoint(QStringLiteral("K")), w);
    // A's own racks and means are gone on the host at once; the point's are copied as new.
    QCOMPARE(fixture.column(QStringLiteral("PWPSUB1"), QStringLiteral("WPTPMI")), QStringList{"K:AGV"});
    // K:9 appears once, and that is the row of Q2. Had the copy for Q1 been sent already, it would
    // be listed a second time.
    QCOMPARE(fixture.column(QStringLiteral("PWPSTAM"), QStringLiteral("WPREG")), QStringList{"K:9"});
    QCOMPARE(w->transportMeans().size(), 1);
    // State New marks the copied mean as an entry the host does not have yet for this waypoint.
    QCOMPARE(w->transportMean(QStringLiteral("AGV"))->state(), int(TLSObject::New));
    QCOMPARE(w->stockPlace(QStringLiteral("L1 B1"))->racks().keys(), QList<int>{9});
    mDialog.reset();
    mStore.reset();
}

// The file chooser is replaced by a function that records its arguments and returns a prepared
// answer, so no window opens.
void tst_WaypointDialog::chooseImage()
{
    Quadrant *q = quadrant(QStringLiteral("Q1"));
    Waypoint *w = waypoint(q, QStringLiteral("A"), 1);
    w->setImage(QStringLiteral("/old.png"));
    // Captured by reference: changing this variable later changes what the next call of the
    // chooser returns.
    QString answer = QStringLiteral("/srv/pics/lift.png");
    QStringList asked;
    TrafolenHooks::setOpenFileChooser([&](QWidget *parent, const QString &caption, const QString &dir,
                                          const QString &filter) {
        asked << QString::number(parent == mDialog.get()) << caption << dir << filter;
        return answer;
    });
    mDialog->setWaypoint(w);
    mDialog->show();
    mDialog->findChild<QPushButton *>(QStringLiteral("imageButton"))->click();
    // No translator is installed, so caption and filter arrive as their ids. The leading "1" says
    // that the waypoint dialog was passed as the parent.
    QCOMPARE(asked, (QStringList{"1", "PGM2811", QDir::currentPath(), "PGM2830"}));
    QCOMPARE(w->image(), answer);
    // An empty answer is what a cancelled chooser returns. The image chosen before must then stay.
    answer.clear();
    mDialog->chooseImage();
    QCOMPARE(w->image(), QStringLiteral("/srv/pics/lift.png"));
}

// Acceptable texts can be committed and Invalid ones cannot even be typed. Intermediate lies
// between the two: typing may go on, but the text is not complete.
void tst_WaypointDialog::rackValidator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    const int ok = QValidator::Acceptable;
    const int bad = QValidator::Invalid;
    QTest::newRow("one number") << "12" << ok;
    QTest::newRow("a range and a number with a comma") << "3-7,12" << ok;
    QTest::newRow("a range and a number with a comma and a blank") << "3-7, 12" << ok;
    QTest::newRow("numbers separated by a blank") << "3 7" << ok;
    // A list that ends in a separator counts as complete. rackRebuild() checks that the open end
    // adds no rack.
    QTest::newRow("a list ending in a comma and a blank") << "3, " << ok;
    QTest::newRow("four digits") << "9999" << ok;
    QTest::newRow("a leading zero") << "07" << bad;
    QTest::newRow("zero") << "0" << bad;
    QTest::newRow("five digits with four allowed") << "12345" << bad;
    QTest::newRow("a letter") << "3a" << bad;
    QTest::newRow("two blanks") << "3  7" << bad;
    // "3-" must not be Invalid, or a range such as "3-7" could never be typed character by
    // character.
    QTest::newRow("a range still being typed") << "3-" << int(QValidator::Intermediate);
}

void tst_WaypointDialog::rackValidator()
{
    QFETCH(QString, text);
    QFETCH(int, state);
    // The validator is created without a parent, so the unique_ptr has to own it. The 4 is the
    // greatest number of digits per rack.
    std::unique_ptr<QRegularExpressionValidator> validator(StockTableItemDelegate::createRackListValidator(4, nullptr));
    int pos = 0;
    QCOMPARE(int(validator->validate(text, pos)), state);
}

void tst_WaypointDialog::rackValidatorAnswersAtOnce()
{
    // A long run of digits that fails at its end is refused in linear time; a pattern that can
    // split the run in many ways would not finish here.
    std::unique_ptr<QRegularExpressionValidator> validator(StockTableItemDelegate::createRackListValidator(4, nullptr));
    QString text = QString(40, QLatin1Char('1')) + QLatin1Char('x');
    int pos = 0;
    QCOMPARE(validator->validate(text, pos), QValidator::Invalid);
    // The valid counterpart is 50 times 19 characters, 950 in all, and ends in a comma and a
    // blank.
    text = QStringLiteral("1111 1111, 1-9999, ").repeated(50);
    QCOMPARE(validator->validate(text, pos), QValidator::Acceptable);
}

// The edited row is rack 5 with positions 2 to 6. Each rack in the new list takes over these
// positions: "3-5, 8" expands to 3, 4, 5 and 8, each with 2 and 6.
void tst_WaypointDialog::rackRebuild_data()
{
    QTest::addColumn<QString>("racks");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("a range and a number give four rows")
        << "3-5, 8" << QStringList{"L1 B1|3|2|6", "L1 B1|4|2|6", "L1 B1|5|2|6", "L1 B1|8|2|6"};
    QTest::newRow("numbers separated by blanks") << "9 11" << QStringList{"L1 B1|9|2|6", "L1 B1|11|2|6"};
    QTest::newRow("a trailing comma and blank add no rack 0") << "6, " << QStringList{"L1 B1|6|2|6"};
    // The range from 7 down to 3 contains no number, so the old rack 5 goes and no row takes its
    // place.
    QTest::newRow("a reversed range assigns nothing") << "7-3" << QStringList{};
}

// Typing a list into the rack cell replaces the row's rack by the racks of the list, in the
// waypoint as well as in the table.
void tst_WaypointDialog::rackRebuild()
{
    QFETCH(QString, racks);
    QFETCH(QStringList, rows);
    Quadrant *q = quadrant(QStringLiteral("Q1"));
    Waypoint *w = waypoint(q, QStringLiteral("A"), 1);
    StockPlace *place = stockPlace(QStringLiteral("L1"), QStringLiteral("B1"), {{5, 2, 6}});
    w->addStockPlace(place);
    delete place;
    mDialog->setWaypoint(w);
    mDialog->show();
    QCOMPARE(stockRows(stockTable()), QStringList{"L1 B1|5|2|6"});
    // The key in column 0 is read-only; only rack and positions can be typed.
    QVERIFY(!(stockTable()->item(0, 0)->flags() & Qt::ItemIsEditable));
    // The length limits travel with the items under MaxLengthRole: four digits for a rack, three
    // for a position.
    QCOMPARE(stockTable()->item(0, 1)->data(StockTableRoles::MaxLengthRole).toInt(), 4);
    QCOMPARE(stockTable()->item(0, 2)->data(StockTableRoles::MaxLengthRole).toInt(), 3);
    editCell(0, 1, racks);
    QCOMPARE(stockRows(stockTable()), rows);
    QVERIFY(mBoxes.isEmpty());
    // Every rack left after the edit must count as new, even rack 5 when it is in the list again.
    // For "7-3" the loop has nothing to visit, but the stock place itself must still exist, since
    // it is used without a check.
    for (const Shelf *shelf : w->stockPlace(QStringLiteral("L1 B1"))->racks())
        QCOMPARE(shelf->state(), int(TLSObject::New));
    if (!rows.isEmpty())
        QCOMPARE(stockTable()->currentRow(), 0);
}

// Goes through the special cases of the rack editor on one stock place. The steps build on each
// other, since each edit works on the rows the previous one left.
void tst_WaypointDialog::rackEditorMessages()
{
    QTranslator *translator = new IdTranslator;
    Quadrant *q = quadrant(QStringLiteral("Q1"));
    Waypoint *w = waypoint(q, QStringLiteral("A"), 1);
    // Each rack has other positions, so the rows show afterwards which racks kept theirs and which
    // took them from the edited row.
    StockPlace *place = stockPlace(QStringLiteral("L1"), QStringLiteral("B1"), {{2, 1, 1}, {3, 7, 7}, {4, 8, 8}});
    w->addStockPlace(place);
    delete place;
    mDialog->setWaypoint(w);
    mDialog->show();
    QCoreApplication::installTranslator(translator);
    // Racks 3 and 4 already have rows: they are reported as one run and keep their positions.
    editCell(0, 1, QStringLiteral("1-4"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QCOMPARE(mBoxes, QStringList{"KRT0504\nPGM0749: L1 B1 / PGM2797: 3-4"});
    // The edited row was rack 2 with positions 1 and 1. Rack 2 is its own and causes no conflict,
    // rack 1 is new and takes 1 and 1, and racks 3 and 4 stay at 7 and 8.
    QCOMPARE(stockRows(stockTable()), (QStringList{"L1 B1|1|1|1", "L1 B1|2|1|1", "L1 B1|3|7|7", "L1 B1|4|8|8"}));

    // Only the positions changed: the same rack, new positions, new entry.
    editCell(3, 3, QStringLiteral("9"));
    QCOMPARE(stockRows(stockTable()).last(), QStringLiteral("L1 B1|4|8|9"));
    QCOMPARE(w->stockPlace(QStringLiteral("L1 B1"))->racks().value(4)->state(), int(TLSObject::New));

    // An emptied rack cell takes the rack away and leaves the row; editing it again finds no rack.
    mBoxes.clear();
    editCell(0, 1, QString());
    QCOMPARE(stockTable()->rowCount(), 4);
    QVERIFY(!w->stockPlace(QStringLiteral("L1 B1"))->racks().contains(1));
    // Row 0 still stands in the table but has no rack number, so the new position cannot be
    // assigned to any rack and the message appears.
    editCell(0, 2, QStringLiteral("5"));
    QCOMPARE(mBoxes, QStringList{"Internal error - Rack assignment failed!"});
}

// A stock place added through the dialog starts with a row for rack 0, which the first typed list
// has to replace completely.
void tst_WaypointDialog::freshStockPlaceRackReplaced()
{
    Quadrant *q = quadrant(QStringLiteral("Q1"));
    // The company's entry is what the selection dialog offers. Its key is the location and the
    // area joined by a blank.
    auto *master = new StockPlace;
    master->setLocation(QStringLiteral("L1"));
    master->setArea(QStringLiteral("B1"));
    master->setKey(QStringLiteral("L1 B1"));
    mCompany->addStockPlace(master);
    auto *w = new Waypoint;
    w->setParent(q);
    TrafolenHooks::setDialogRunner([](QDialog &dialog) {
        dialog.show();
        if (auto *choice = qobject_cast<AddStockPlaceDialog *>(&dialog))
            choice->table()->selectRow(0);
        QMetaObject::invokeMethod(&dialog, "accept");
        return dialog.result();
    });
    mDialog->setNewWaypoint(w);
    mDialog->show();
    mDialog->addStockPlace();
    // Rack 0 with positions 1 to 1 is the starting row before the user has typed a rack.
    QCOMPARE(stockRows(stockTable()), QStringList{"L1 B1|0|1|1"});
    QVERIFY(!mDialog->findChild<QCheckBox *>(QStringLiteral("checkSpkz"))->isChecked());
    editCell(0, 1, QStringLiteral("12, 14"));
    // Both racks take positions 1 and 1 from the starting row, and rack 0 is gone.
    QCOMPARE(stockRows(stockTable()), (QStringList{"L1 B1|12|1|1", "L1 B1|14|1|1"}));
    // Cancel removes the new stock place whole.
    mDialog->reject();
    QVERIFY(!w->hasStockPlaces());
    delete w;
}

// Joins a new waypoint to an intersection point of another quadrant and checks that the point's
// key, description, type, id, mean and rack are taken over, after which the form is locked against
// edits that would make the two differ.
void tst_WaypointDialog::intersectionJoin()
{
    Quadrant *q1 = quadrant(QStringLiteral("Q1"));
    Quadrant *q2 = quadrant(QStringLiteral("Q2"));
    Waypoint *source = waypoint(q2, QStringLiteral("K7"), 2);
    source->setIntersectionPointId(QStringLiteral("S002"));
    source->setDescription(QStringLiteral("Kreuz"));
    TransportMean entry;
    entry.setKey(QStringLiteral("AGV"));
    entry.setTransshipConstant(40);
    entry.setGroupLimit(true);
    source->addTransportMean(&entry);
    StockPlace *sourcePlace = stockPlace(QStringLiteral("L9"), QStringLiteral("B9"), {{11, 2, 3}});
    source->addStockPlace(sourcePlace);
    delete sourcePlace;
    auto *w = new Waypoint;
    w->setParent(q1);
    w->setKey(QStringLiteral("NEU"));
    TrafolenHooks::setDialogRunner([](QDialog &dialog) {
        dialog.show();
        auto *join = qobject_cast<IntersectionPointDialog *>(&dialog);
        // A row is selected only when exactly one point is listed, which also ties the test to K7
        // being the only candidate.
        if (join && join->table()->rowCount() == 1)
            join->table()->selectRow(0);
        QMetaObject::invokeMethod(&dialog, "accept");
        return dialog.result();
    });
    mDialog->setNewWaypoint(w);
    mDialog->show();
    mDialog->findChild<QCheckBox *>(QStringLiteral("checkSpkz"))->click();
    QCOMPARE(w->key(), QStringLiteral("K7"));
    QCOMPARE(w->description(), QStringLiteral("Kreuz"));
    QCOMPARE(w->waypointType(), 2);
    QCOMPARE(w->intersectionPointId(), QStringLiteral("S002"));
    QVERIFY(w->transportMean(QStringLiteral("AGV"))->groupLimit());
    QCOMPARE(w->stockPlace(QStringLiteral("L9 B9"))->racks().keys(), QList<int>{11});
    QCOMPARE(edit("lineKey")->text(), QStringLiteral("K7"));
    QCOMPARE(edit("lineIntersectionPointKey")->text(), QStringLiteral("S002"));
    for (const char *name : {"addStockPlaceB", "addTransportmeanB", "copyButton", "waypointTypeBox", "checkSpkz"})
        QVERIFY2(!child(name)->isEnabled(), name);
    // The intersection point may share its key with the other quadrant's waypoint.
    mDialog->accept();
    QCOMPARE(mDialog->result(), int(QDialog::Accepted));
    QVERIFY(mBoxes.isEmpty());
    // The waypoint was only given Q1 as its parent and never added to it by the test, so the test
    // deletes it.
    delete w;
}

// Joining would rename A to K7, but Q1 already has a K7. The join must be refused before anything
// is changed, so key, id and transport mean stay as they were.
void tst_WaypointDialog::intersectionJoinRefusedKey()
{
    QTranslator *translator = new IdTranslator;
    Quadrant *q1 = quadrant(QStringLiteral("Q1"));
    Quadrant *q2 = quadrant(QStringLiteral("Q2"));
    Waypoint *source = waypoint(q2, QStringLiteral("K7"), 1);
    source->setIntersectionPointId(QStringLiteral("S002"));
    waypoint(q1, QStringLiteral("K7"), 1); // takes the key in the edited waypoint's quadrant
    Waypoint *w = waypoint(q1, QStringLiteral("A"), 1);
    TransportMean entry;
    entry.setKey(QStringLiteral("FORK"));
    w->addTransportMean(&entry);
    w->setState(TLSObject::Modified);
    bool cancelled = false;
    TrafolenHooks::setDialogRunner([&](QDialog &dialog) {
        dialog.show();
        auto *join = qobject_cast<IntersectionPointDialog *>(&dialog);
        // The row is searched by the intersection id, so the selection does not depend on the
        // order of the list.
        join->table()->selectRow(join->table()->findItems(QStringLiteral("S002"), Qt::MatchExactly).first()->row());
        join->accept();
        // Still being visible after accept() means that the join dialog refused. The reject() that
        // follows closes it, so that the click on the check box can return.
        cancelled = dialog.isVisible();
        join->reject();
        return dialog.result();
    });
    mDialog->setWaypoint(w);
    mDialog->show();
    QCoreApplication::installTranslator(translator);
    mDialog->findChild<QCheckBox *>(QStringLiteral("checkSpkz"))->click();
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QVERIFY(cancelled);
    QCOMPARE(mBoxes, QStringList{"KRT2003"});
    QCOMPARE(q1->waypoint(QStringLiteral("A")), w);
    QCOMPARE(w->intersectionPointId(), QString());
    QVERIFY(w->transportMean(QStringLiteral("FORK")));
    // The click had checked the box. After the cancelled join it must go back, or the form would
    // claim an intersection point that the waypoint does not have.
    QVERIFY(!mDialog->findChild<QCheckBox *>(QStringLiteral("checkSpkz"))->isChecked());
}

// The next id is the greatest number in use plus one, written with at least three digits: S009
// gives S010, and an empty list gives S001.
void tst_WaypointDialog::intersectionIds_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("next");
    QTest::newRow("none in use") << QStringList{} << "S001";
    QTest::newRow("the greatest of three") << QStringList{"S001", "S007", "S012"} << "S013";
    QTest::newRow("one id") << QStringList{"S009"} << "S010";
    // As text "S999" sorts after "S1000" and would lead to S1000 a second time. Compared as
    // numbers, 1000 is the greatest and the next id is S1001.
    QTest::newRow("beyond 999 stays unique") << QStringList{"S999", "S1000"} << "S1001";
}

void tst_WaypointDialog::intersectionIds()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, next);
    QCOMPARE(IntersectionPointDialog::nextIntersectionPointId(ids), next);

    // Through the dialog: each id is listed once, and a new point takes the next id.
    Quadrant *q = quadrant(QStringLiteral("Q1"));
    Quadrant *q2 = quadrant(QStringLiteral("Q2"));
    // Each id is put on both quadrants, so three ids make six waypoints but must give three rows.
    // The added "a" keeps their keys apart from the edited waypoint A.
    for (const QString &id : ids) {
        waypoint(q, id + QStringLiteral("a"), 1)->setIntersectionPointId(id);
        waypoint(q2, id + QStringLiteral("a"), 1)->setIntersectionPointId(id);
    }
    Waypoint *w = waypoint(q, QStringLiteral("A"), 1);
    IntersectionPointDialog dialog;
    dialog.setWaypoint(w);
    dialog.show();
    QCOMPARE(dialog.table()->rowCount(), ids.size());
    dialog.newIntersectionPoint();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.isNewIntersectionPoint());
    QCOMPARE(w->intersectionPointId(), next);
    // A new intersection point leaves the waypoint's key alone, unlike joining an existing one,
    // which renames it.
    QCOMPARE(w->key(), QStringLiteral("A"));
}

// Copies twice into the same waypoint: first from a plain one, which leaves the key and clears the
// intersection id, then from an intersection point, which hands over both its key and its id.
void tst_WaypointDialog::copyWaypoint()
{
    Quadrant *q1 = quadrant(QStringLiteral("Q1"));
    Quadrant *q2 = quadrant(QStringLiteral("Q2"));
    Waypoint *plain = waypoint(q2, QStringLiteral("P"), 1);
    plain->setImage(QStringLiteral("/pics/p.png"));
    TransportMean stap;
    stap.setKey(QStringLiteral("STAP"));
    stap.setTransshipConstant(77);
    plain->addTransportMean(&stap);
    Waypoint *crossing = waypoint(q2, QStringLiteral("KR"), 2);
    crossing->setIntersectionPointId(QStringLiteral("S005"));
    waypoint(q2, QStringLiteral("G"), 0);
    Waypoint *w = waypoint(q1, QStringLiteral("A"), 1);
    // The target starts as an intersection point itself, so the first copy has an id to clear. The
    // slot is called directly and does not depend on the copy button being enabled.
    w->setIntersectionPointId(QStringLiteral("S003"));
    w->setState(TLSObject::Modified);
    TransportMean own;
    own.setKey(QStringLiteral("FORK"));
    w->addTransportMean(&own);
    QString pick;
    QStringList listed;
    // The lambda reads pick and fills listed by reference, so one runner serves both copies. The
    // entries are sorted because the order of the table is not under test.
    TrafolenHooks::setDialogRunner([&](QDialog &dialog) {
        dialog.show();
        auto *copy = qobject_cast<CopyTableDialog *>(&dialog);
        QTableWidget *table = copy->waypointTable();
        listed.clear();
        for (int row = 0; row < table->rowCount(); ++row)
            listed << table->item(row, 0)->text() + QLatin1Char('/') + table->item(row, 1)->text();
        listed.sort();
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 1)->text() == pick)
                table->selectRow(row);
        copy->accept();
        return dialog.result();
    });
    mDialog->setWaypoint(w);
    mDialog->show();
    pick = QStringLiteral("P");
    mDialog->copyWaypoint();
    // Graphics points are not listed; the target itself is.
    QCOMPARE(listed, (QStringList{"Q1/A", "Q2/KR", "Q2/P"}));
    QCOMPARE(w->key(), QStringLiteral("A"));
    QCOMPARE(w->intersectionPointId(), QString());
    QCOMPARE(w->image(), QStringLiteral("/pics/p.png"));
    QCOMPARE(w->transportMean(QStringLiteral("STAP"))->transshipConstant(), 77);
    // The target's own mean stays beside the copied one: copying adds to the list and does not
    // replace it.
    QVERIFY(w->transportMean(QStringLiteral("FORK")));
    pick = QStringLiteral("KR");
    mDialog->copyWaypoint();
    // The waypoint is now found in Q1 under the copied key, and it is still the same object.
    QCOMPARE(q1->waypoint(QStringLiteral("KR")), w);
    QCOMPARE(edit("lineKey")->text(), QStringLiteral("KR"));
    QCOMPARE(w->intersectionPointId(), QStringLiteral("S005"));
}

// In the installation's English the waypoint's key field is labelled as its key, beside its
// description.
void tst_WaypointDialog::keyFieldWordsInEnglish()
{
    ZAVTranslator *translator = ZAVTranslator::getInstance();
    // The translations are read from the source tree, so the test does not need an installation.
    translator->setBasePath(QStringLiteral(ZAV_SOURCE_DIR));
    ZAVTranslator::setLanguageChangeEventTime(0);
    translator->setupLanguage(QStringLiteral("ENU"));
    // The guard removes the translator even when a check below returns early. Tests such as
    // chooseImage() compare bare ids and would fail with English texts.
    auto restore = qScopeGuard([translator] { QCoreApplication::removeTranslator(translator); });
    // A dialog of its own, because mDialog was built in init() before the language was set up.
    WaypointDialog dialog;
    auto *key = dialog.findChild<QLabel *>(QStringLiteral("label"));
    auto *description = dialog.findChild<QLabel *>(QStringLiteral("label_2"));
    QVERIFY(key);
    QVERIFY(description);
    QCOMPARE(key->text(), QStringLiteral("Key:"));
    QCOMPARE(description->text(), QStringLiteral("Description:"));
}

// Supplies main() with an application object and runs the private slots in the order of their
// declaration. The moc file is included below because a class with Q_OBJECT that is defined in a
// source file needs its generated code in the same unit.
QTEST_MAIN(tst_WaypointDialog)
#include "tst_waypointdialog.moc"
