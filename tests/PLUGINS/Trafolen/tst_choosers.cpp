// The quadrant editor and the quadrant and company choosers of the transport window.
#include "addstockplacedialog.h"
#include "choosecompanydialog.h"
#include "choosequadrantdialog.h"
#include "choosewaypointsdialog.h"
#include "editquadrantdialog.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"

#include <QMessageBox>

#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

using namespace TrafolenTest;

// Fills a store with small hand-made data, opens one dialog at a time and works it as a user
// would, through its fields, its tables and accept() or reject(). The outcome is then read from
// the dialog's result code, the plugin config and the store. The dialogs get no store passed in,
// so init() has to build the configs and the store before a test constructs a dialog. The _data
// slots supply the rows for the slot of the same name, and init() and cleanup() run around each
// row, so no row sees what another one stored.
class tst_Choosers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void editQuadrant();
    void chooseQuadrant_data();
    void chooseQuadrant();
    void chooseCompany_data();
    void chooseCompany();
    void chooseWaypoints_data();
    void chooseWaypoints();
    void chooseStockPlaces();
    void stockPlacesWithoutCompany();

private:
    Company *company(const QString &key, const QString &description);

    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
};

void tst_Choosers::init()
{
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
}

// The hooks go first, because chooseWaypoints() installs a box runner that holds a reference to a
// list on its own stack. The rest is released in the reverse order of init().
void tst_Choosers::cleanup()
{
    TrafolenHooks::reset();
    mStore.reset();
    mConfigs.reset();
}

// Hands the new company to the store and returns the same pointer, so that a test can go on adding
// quadrants or stock places to it. The tests don't delete it and use it only while mStore exists.
Company *tst_Choosers::company(const QString &key, const QString &description)
{
    auto *c = new Company;
    c->setKey(key);
    c->setDescription(description);
    mStore->addCompany(c);
    return c;
}

void tst_Choosers::editQuadrant()
{
    // Declared before the dialog so that it is destroyed after it. The dialog is given a pointer,
    // and accept() writes the edited description straight into this object.
    Quadrant q;
    q.setKey(QStringLiteral("Q001"));
    q.setDescription(QStringLiteral("Nord"));
    EditQuadrantDialog dialog;
    dialog.setQuadrant(&q);
    dialog.show();
    auto *key = dialog.findChild<QLineEdit *>(QStringLiteral("lineKey"));
    auto *description = dialog.findChild<QLineEdit *>(QStringLiteral("lineDescription"));
    QCOMPARE(key->text(), QStringLiteral("Q001"));
    QVERIFY(!key->isEnabled());
    QCOMPARE(description->text(), QStringLiteral("Nord"));
    // Cancel keeps the quadrant as it was.
    description->setText(QStringLiteral("Süd"));
    dialog.reject();
    QCOMPARE(q.description(), QStringLiteral("Nord"));
    // 25 characters can be typed, a 26th not; an empty description is taken as it is.
    dialog.setQuadrant(&q);
    dialog.show();
    description->clear();
    // Real key events are used so that the input passes the limit of the field: 26 typed
    // characters leave 25 in it.
    QTest::keyClicks(description, QString(26, QLatin1Char('x')));
    QCOMPARE(description->text().size(), 25);
    description->clear();
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // A null QString compares equal to an empty one, so this holds whichever of the two the dialog
    // writes.
    QCOMPARE(q.description(), QString());
}

void tst_Choosers::chooseQuadrant_data()
{
    QTest::addColumn<bool>("withCompany");
    QTest::addColumn<QString>("how"); // "ok", "none" (Ok without a row), "double"
    QTest::newRow("a row chosen with Ok") << true << "ok";
    QTest::newRow("Ok without a row rejects") << true << "none";
    QTest::newRow("a double click chooses") << true << "double";
    QTest::newRow("no company: empty, Ok rejects") << false << "none";
}

void tst_Choosers::chooseQuadrant()
{
    QFETCH(bool, withCompany);
    QFETCH(QString, how);
    // A value that matches none of the keys, so that a rejected dialog can be told from one that
    // stored a choice.
    mConfigs->plugin->setValue(QStringLiteral("quadrant"), QStringLiteral("BEFORE"));
    if (withCompany) {
        Company *c = company(QStringLiteral("001002"), QStringLiteral("Lager"));
        // Added out of order on purpose: row 0 must show Q001 and row 2 must show Q003, which
        // holds only if the table is sorted by key.
        for (const char *key : {"Q003", "Q001", "Q002"}) {
            auto *q = new Quadrant;
            q->setKey(QLatin1String(key));
            q->setDescription(QStringLiteral("Halle ") + QLatin1String(key));
            QVERIFY(c->addQuadrant(q));
        }
        mStore->setCurrentCompany(c->key());
    }
    ChooseQuadrantDialog dialog;
    dialog.show();
    QTableWidget *table = dialog.table();
    QCOMPARE(table->rowCount(), withCompany ? 3 : 0);
    if (withCompany) {
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Q001"));
        QCOMPARE(table->item(2, 1)->text(), QStringLiteral("Halle Q003"));
    }
    if (how == QLatin1String("ok")) {
        table->setCurrentCell(1, 0);
        dialog.accept();
    } else if (how == QLatin1String("double")) {
        const QRect cell = table->visualItemRect(table->item(2, 0));
        // The item rectangle is in viewport coordinates, so the events go to the viewport and not
        // to the table. The single click comes first, as it does with a real mouse.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    } else {
        // Takes away any current cell, so that accept() finds no row. Without a company the table
        // is empty and this changes nothing.
        table->setCurrentCell(-1, -1);
        dialog.accept();
    }
    const bool chosen = how != QLatin1String("none");
    QCOMPARE(dialog.result(), chosen ? int(QDialog::Accepted) : int(QDialog::Rejected));
    const QString stored = mConfigs->plugin->value(QStringLiteral("quadrant")).toString();
    // After sorting, row 1 is Q002 (the Ok case) and row 2 is Q003 (the double click). A rejected
    // dialog must leave BEFORE in the config.
    QCOMPARE(stored, !chosen ? QStringLiteral("BEFORE") : how == QLatin1String("ok") ? QStringLiteral("Q002")
                                                                                       : QStringLiteral("Q003"));
    // Hidden, the table is empty again.
    QCOMPARE(table->rowCount(), 0);
}

void tst_Choosers::chooseCompany_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("firm");
    // The two codes are the first three and the last three characters of the key. With 12345 both
    // contain the 3, and with ABCDEFGH the D and E are not shown at all, so the key can't be put
    // together again from the two columns.
    QTest::newRow("six characters") << "001002" << "001" << "002";
    QTest::newRow("five characters: the shown codes overlap") << "12345" << "123" << "345";
    QTest::newRow("eight characters") << "ABCDEFGH" << "ABC" << "FGH";
}

void tst_Choosers::chooseCompany()
{
    QFETCH(QString, key);
    QFETCH(QString, group);
    QFETCH(QString, firm);
    company(key, QStringLiteral("Gesucht"));
    // A second company makes the test search for its row by description instead of relying on the
    // sort order.
    company(QStringLiteral("999999"), QStringLiteral("Andere"));
    ChooseCompanyDialog dialog;
    dialog.show();
    QTableWidget *table = dialog.table();
    QCOMPARE(table->rowCount(), 2);
    int row = -1;
    for (int r = 0; r < 2; ++r)
        if (table->item(r, 2)->text() == QLatin1String("Gesucht"))
            row = r;
    QVERIFY(row >= 0);
    QCOMPARE(table->item(row, 0)->text(), group);
    QCOMPARE(table->item(row, 1)->text(), firm);
    // Ok without a row keeps the stored choice.
    table->setCurrentCell(-1, -1);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(mConfigs->plugin->value(QStringLiteral("konzern")).toString().isEmpty());
    // The same dialog is opened again and the row number found before is reused, which works
    // because the companies haven't changed in between.
    dialog.show();
    table->setCurrentCell(row, 2);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The company is chosen by the key it was loaded with.
    QCOMPARE(mStore->currentCompany() ? mStore->currentCompany()->key() : QString(), key);
}

void tst_Choosers::chooseWaypoints_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("box"); // empty: accepted
    QTest::newRow("a new pair") << "A" << "C" << "";
    QTest::newRow("the same point at both ends") << "A" << "A" << "KRT0959";
    QTest::newRow("a pair a route connects, either way") << "B" << "A" << "KRT0964 AB";
}

void tst_Choosers::chooseWaypoints()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, box);
    IdTranslator translator;
    QCoreApplication::installTranslator(&translator);
    Company *c = company(QStringLiteral("001002"), QStringLiteral("Lager"));
    auto *q = new Quadrant;
    q->setKey(QStringLiteral("Q1"));
    QVERIFY(c->addQuadrant(q));
    mStore->setCurrentCompany(c->key());
    waypoint(q, QStringLiteral("A"));
    waypoint(q, QStringLiteral("B"));
    waypoint(q, QStringLiteral("C"));
    waypoint(q, QStringLiteral("G"), int(WaypointType::Graphics));
    // The only route runs from A through G to B. That makes A and B a connected pair, also when
    // chosen as B and A, and leaves A and C free for a new one.
    QVERIFY(route(q, {q->waypoint("A"), q->waypoint("G"), q->waypoint("B")}));
    QStringList boxes;
    // Stands in for the user: it records the text and answers Ok, so that no box waits for a
    // click.
    TrafolenHooks::setBoxRunner([&boxes](QMessageBox &b) {
        boxes << b.text();
        return int(QMessageBox::Ok);
    });
    ChooseWaypointsDialog dialog;
    dialog.show();
    QCOMPARE(dialog.quadrant(), q);
    // Graphics points are no end points.
    QCOMPARE(dialog.fromTable()->rowCount(), 3);
    QVERIFY(dialog.fromTable()->findItems(QStringLiteral("G"), Qt::MatchExactly).isEmpty());
    // Without a chosen pair Ok does nothing.
    dialog.accept();
    QVERIFY(dialog.isVisible());
    // value(0) gives a null pointer when no item matches, so a missing point shows up in the
    // checks below instead of reading past the end of the list.
    dialog.fromTable()->setCurrentItem(dialog.fromTable()->findItems(from, Qt::MatchExactly).value(0));
    dialog.toTable()->setCurrentItem(dialog.toTable()->findItems(to, Qt::MatchExactly).value(0));
    dialog.accept();
    QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList{box});
    // A refused pair leaves the dialog open for another choice; only an accepted one closes it.
    QCOMPARE(dialog.isVisible(), !box.isEmpty());
    if (box.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.fromWaypoint(), q->waypoint(from));
        QCOMPARE(dialog.toWaypoint(), q->waypoint(to));
    }
    QCoreApplication::removeTranslator(&translator);
}

void tst_Choosers::chooseStockPlaces()
{
    Company *c = company(QStringLiteral("001002"), QStringLiteral("Lager"));
    mStore->setCurrentCompany(c->key());
    for (const char *code : {"L3", "L1", "L2"}) {
        auto *place = new StockPlace;
        place->setLocation(QLatin1String(code));
        place->setArea(QStringLiteral("B"));
        // The key is built from location and area: L1 and B give "L1 B". The chosen rows are
        // expected to lead back to their places by this key.
        place->setKey(place->location() + QStringLiteral(" B"));
        place->setDescription(QStringLiteral("Halle ") + QLatin1String(code));
        c->addStockPlace(place);
    }
    // A place whose key is not its location and area: its row names no place.
    auto *odd = new StockPlace;
    odd->setKey(QStringLiteral("ODD"));
    odd->setLocation(QStringLiteral("L9"));
    odd->setArea(QStringLiteral("B"));
    c->addStockPlace(odd);
    AddStockPlaceDialog dialog;
    dialog.show();
    QTableWidget *table = dialog.table();
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("L1"));
    // Ok without a selection rejects.
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.chosenStockPlaces().isEmpty());
    dialog.show();
    // Selects all four rows, the one for L9 included.
    table->setRangeSelected(QTableWidgetSelectionRange(0, 0, 3, 2), true);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QList<StockPlace *> chosen = dialog.chosenStockPlaces();
    QStringList keys;
    for (StockPlace *place : chosen)
        keys << place->key();
    // Three places come back for four selected rows. The row L9 with area B would need the key "L9
    // B", but that place is stored as ODD, so it is dropped without an error.
    QCOMPARE(keys, (QStringList{"L1 B", "L2 B", "L3 B"}));
    for (StockPlace *place : chosen) {
        // What the dialog returns are new objects and not the company's own places. Each is in
        // state New and has one rack with key 0 that covers position 1 only.
        QCOMPARE(place->state(), int(TLSObject::New));
        QCOMPARE(place->racks().keys(), QList<int>{0});
        const Shelf *rack = place->racks().value(0);
        QCOMPARE(rack->key(), QStringLiteral("0"));
        QCOMPARE(rack->fromPosition(), 1);
        QCOMPARE(rack->toPosition(), 1);
        QCOMPARE(rack->state(), int(TLSObject::New));
        QVERIFY(place != c->stockPlace(place->key()));
    }
    // Changing the returned place must not reach the one in the company, which would happen if the
    // two shared their data.
    chosen.first()->setDescription(QStringLiteral("geändert"));
    QCOMPARE(c->stockPlace(QStringLiteral("L1 B"))->description(), QStringLiteral("Halle L1"));
    // The chosen places belong to the caller, who has to delete them.
    qDeleteAll(chosen);
}

void tst_Choosers::stockPlacesWithoutCompany()
{
    AddStockPlaceDialog dialog;
    dialog.show();
    // With no current company in the store, show() itself ends with the dialog hidden and
    // rejected, so a caller has to look at the result and can't count on an open window.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

QTEST_MAIN(tst_Choosers)
#include "tst_choosers.moc"
