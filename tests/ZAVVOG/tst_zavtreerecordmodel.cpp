// The record model: construction and headers, the pairing with the object model of the same
// display, the removal veto, and the lookups over a record tree built from a description that
// carries every element and attribute of the record section.

#include "recordfixtures.h"
#include "zavtreeobjectmodel.h"
#include "zavtreerecordmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

using R = ZAVTreeRecordItem;
// Registers the flag type with QVariant's type system. The macro needs global scope and the full
// type name. The data tables below still carry kinds as plain int and the tests cast them back.
Q_DECLARE_METATYPE(ZAVTreeRecordItem::RecordType)

class TestZAVTreeRecordModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newModel();
    void modelTesterOverTheTree();
    void pairsWithTheObjectModel();
    void vetoHoldsOverTheDirectConnection();
    void lookups_data();
    void lookups();
    void subDisplayOfItems();
    void showSubDisplay();
    void newFormatName_data();
    void newFormatName();
    void insertRow_data();
    void insertRow();
    void nameInUseAsksNothing();
    void promptOfTheModel();

private:
    // The parsed description that mModel is built from. It is filled once in initTestCase and kept
    // as long as the model.
    QDomDocument mDocument;
    // The shared tree that the lookup tests and subDisplayOfItems read and pairsWithTheObjectModel
    // takes one field from. A test that inserts, removes or switches the sub-display builds its
    // own model, so the data rows here can run in any order. Keep it that way, because a changed
    // tree would alter the expected lists of later rows.
    std::unique_ptr<ZAVTreeRecordModel> mModel;
};

// Qt Test runs this slot before the others and skips them all if it fails, so nothing below has to
// check that mModel exists.
void TestZAVTreeRecordModel::initTestCase()
{
    mDocument = RecordFixtures::description();
    // Without a document element the Records lookup would give a null element, and the failures
    // would show up later as missing records instead of here.
    QVERIFY(!mDocument.documentElement().isNull());
    mModel.reset(new ZAVTreeRecordModel);
    RecordFixtures::buildTree(mModel.get(), mDocument.documentElement().firstChildElement("Records"));
    // This has to follow buildTree, since the sub-display is looked up in the finished tree. The
    // row "control format of the shown sub-display" and the root check in subDisplayOfItems both
    // rely on MAIN being shown.
    mModel->setDisplayRootItem(mModel->findSubDisplayItem("MAIN"));
}

// Pins the state of a model before anything is loaded: a root item that already exists, no rows,
// and no sub-display shown. Code that fills the model can therefore count on the root but must
// choose the display root itself.
void TestZAVTreeRecordModel::newModel()
{
    ZAVTreeRecordModel model;
    QCOMPARE(QString::fromLatin1(model.metaObject()->className()), QStringLiteral("ZAVTreeRecordModel"));
    QCOMPARE(model.columnCount(), 13);
    QCOMPARE(model.rowCount(), 0);
    QStringList headers;
    QList<int> widths;
    // The height is the same for all 13 columns and is checked in place. Titles and widths are
    // collected first and compared as whole lists, so a swapped pair of columns fails as surely as
    // a wrong value.
    for (int c = 0; c < 13; ++c) {
        headers << model.headerData(c, Qt::Horizontal).toString();
        const QSize hint = model.headerData(c, Qt::Horizontal, Qt::SizeHintRole).toSize();
        QCOMPARE(hint.height(), 25);
        widths << hint.width();
    }
    QCOMPARE(headers, QStringList({"Name", "Size", "Dec.", "Out", "In", "Type", "IO", "Reference", "Table", "Field",
                                   "Simulation", "Comment", "LevelCheck"}));
    QCOMPARE(widths, QList<int>({110, 40, 40, 40, 40, 120, 40, 125, 100, 100, 75, 120, 120}));
    R *root = model.getRecordRootItem();
    QVERIFY(root);
    QCOMPARE(root, model.getRootItem());
    // The expected value is wrapped in RecordType because the getter returns the flags type, not a
    // single enumerator.
    QCOMPARE(root->getRecordType(), R::RecordType(R::Header));
    QCOMPARE(root->getModel(), &model);
    QVERIFY(root->getDomElement().isNull());
    QVERIFY(!model.getDisplayRootItem());
    QVERIFY(model.getDisplayName().isEmpty());
    // A record model never holds reference items; its drags are those of the record items.
    QCOMPARE(root->getItemKind(), int(ZAVTreeItem::RecordItem));
    // Views over it accept only references dropped from a reference tree.
    QCOMPARE(model.mimeTypes(), QStringList({"ZAVTreeReferenceItem"}));

    // The decoration batch is a 100 ms single shot of the model.
    const QList<QTimer *> timers = model.findChildren<QTimer *>();
    // findChildren searches the whole object tree below the model, so a second timer owned by any
    // child would also break this count.
    QCOMPARE(timers.size(), 1);
    QVERIFY(timers.first()->isSingleShot());
    QCOMPARE(timers.first()->interval(), 100);
}

// Runs Qt's own consistency checks while a tree is built and then cut, which covers the insert and
// remove notifications and not just the final shape.
void TestZAVTreeRecordModel::modelTesterOverTheTree()
{
    ZAVTreeRecordModel model;
    // The tester is attached while the model is still empty. It watches the signals as they
    // arrive, so attaching it after buildTree would leave the insertions unchecked.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QDomDocument document = RecordFixtures::description();
    RecordFixtures::buildTree(&model, document.documentElement().firstChildElement("Records"));
    QCOMPARE(model.rowCount(), 2);
    // Row 0 at the top is MAIN, whose records are CTL01, SFL01 and FMT01 in that order, so row 1
    // below it is SFL01.
    const QModelIndex sfl = model.index(1, 0, model.index(0, 0));
    QCOMPARE(model.data(sfl).toString(), QStringLiteral("SFL01"));
    QCOMPARE(model.rowCount(sfl), 4);
    // Takes the first of the four values away, leaving three. The plain index sfl can be used
    // again afterwards because only rows below it have moved.
    QVERIFY(model.removeItem(model.getItem(model.index(0, 0, sfl)), ZAVTreeModelTypes::NoAction));
    QCOMPARE(model.rowCount(sfl), 3);
}

// Checks the wiring made by connectObjectModel, one table row per connection. Six rows run from
// the record model to the object model and three run back. Each row emits its signal with real
// arguments, then takes its own connection down, so the rows work through the wiring in order and
// later rows run with fewer connections.
void TestZAVTreeRecordModel::pairsWithTheObjectModel()
{
    ZAVTreeRecordModel records;
    ZAVTreeObjectModel objects;
    records.connectObjectModel(&objects);
    // The field is borrowed from the shared tree because the record model under test is empty. It
    // only serves as a signal argument.
    R *field = qobject_cast<R *>(mModel->findRecordItem("FMT01")->child(0));
    QVERIFY(field);

    // One connection to check. The name is used for failure messages, spy returns a new object
    // that the caller must delete or null for no spy, and disconnectIt reports whether the
    // connection was there.
    struct Pair
    {
        const char *name;
        std::function<QSignalSpy *()> spy;
        std::function<void()> emitIt;
        std::function<bool()> disconnectIt;
    };
    using O = ZAVTreeObjectModel;
    using M = ZAVTreeRecordModel;
    const ZAVTreeModel::ActionOptions options(ZAVTreeModelTypes::UserEdit);
    const QList<Pair> pairs{
        {"signalRecordValueChanged", [&] { return new QSignalSpy(&records, &M::signalRecordValueChanged); },
         [&] { emit records.signalRecordValueChanged("{$FMT01-TEXT}", field, false, options); },
         [&] { return QObject::disconnect(&records, &M::signalRecordValueChanged, &objects, &O::slotRecordDataChanged); }},
        {"signalRecordValueAboutToBeRemoved", [] { return nullptr; },
         [&] {
             // The fourth argument is a reference that a receiver may clear. This row has no spy;
             // what counts is that allow is still true after the emission, so the empty object
             // model raises no objection.
             bool allow = true;
             emit records.signalRecordValueAboutToBeRemoved("{$FMT01-TEXT}", "FMT01", "TEXT", allow, options);
             // A failing QVERIFY inside a lambda returns from the lambda only. The test is marked
             // as failed, yet the loop below goes on with the disconnect.
             QVERIFY(allow);
         },
         [&] {
             return QObject::disconnect(&records, &M::signalRecordValueAboutToBeRemoved, &objects,
                                        &O::slotRecordValueAboutToBeRemoved);
         }},
        {"signalRecordValueRemoved", [&] { return new QSignalSpy(&records, &M::signalRecordValueRemoved); },
         [&] { emit records.signalRecordValueRemoved(true); },
         [&] { return QObject::disconnect(&records, &M::signalRecordValueRemoved, &objects, &O::slotRecordValueRemoved); }},
        {"signalCreateSubdisplayObjectItem",
         [&] { return new QSignalSpy(&records, &M::signalCreateSubdisplayObjectItem); },
         [&] { emit records.signalCreateSubdisplayObjectItem("MAIN", "CTL01", "DSP01"); },
         [&] {
             return QObject::disconnect(&records, &M::signalCreateSubdisplayObjectItem, &objects,
                                        &O::slotCreateSubdisplayObjectItem);
         }},
        {"signalAddCTLObjectItem", [&] { return new QSignalSpy(&records, &M::signalAddCTLObjectItem); },
         [&] { emit records.signalAddCTLObjectItem(nullptr); },
         [&] { return QObject::disconnect(&records, &M::signalAddCTLObjectItem, &objects, &O::slotAddCTLObjectItem); }},
        {"signalRenameSubdisplay (record to object)", [&] { return new QSignalSpy(&records, &M::signalRenameSubdisplay); },
         [&] { emit records.signalRenameSubdisplay("POPUP", "POPUP2"); },
         [&] { return QObject::disconnect(&records, &M::signalRenameSubdisplay, &objects, &O::slotRenameSubdisplay); }},
        {"signalRenameSubdisplay (object to record)", [&] { return new QSignalSpy(&objects, &O::signalRenameSubdisplay); },
         [&] { emit objects.signalRenameSubdisplay("POPUP", "POPUP2"); },
         [&] { return QObject::disconnect(&objects, &O::signalRenameSubdisplay, &records, &M::slotRenameSubdisplay); }},
        {"signalDeleteField", [&] { return new QSignalSpy(&objects, &O::signalDeleteField); },
         [&] { emit objects.signalDeleteField({"{$FMT01-NOTHING}"}); },
         [&] { return QObject::disconnect(&objects, &O::signalDeleteField, &records, &M::slotDeleteItems); }},
        {"signalAssignmentChanged", [&] { return new QSignalSpy(&objects, &O::signalAssignmentChanged); },
         [&] { emit objects.signalAssignmentChanged("{$FMT01-TEXT}", Qt::red); },
         [&] { return QObject::disconnect(&objects, &O::signalAssignmentChanged, &records, &M::recordTextColoring); }},
    };
    // A spy counts emissions even if nobody is connected, so the count alone says nothing about
    // the receiver. The wiring is proved by disconnectIt, which returns true only if a connection
    // from that signal to that slot existed.
    for (const Pair &pair : pairs) {
        // The spy must exist before the emission or it would miss it. Its own connection is not
        // touched by disconnectIt, which names the other model as receiver, and it ends with the
        // iteration.
        std::unique_ptr<QSignalSpy> spy(pair.spy());
        // Exactly one emission also rules out an echo. In the record-to-object rename row the
        // reverse connection is still in place, so a rename sent back and emitted again would be
        // counted twice.
        pair.emitIt();
        if (spy)
            QVERIFY2(spy->count() == 1, pair.name);
        // Exactly one connection of the pair: the first disconnect finds it, the second none.
        QVERIFY2(pair.disconnectIt(), pair.name);
        QVERIFY2(!pair.disconnectIt(), pair.name);
    }
    // Ties the table to the number of connections it is meant to cover, so a row dropped by
    // accident is noticed.
    QCOMPARE(pairs.size(), 9);
}

// The veto travels back through a bool reference, so the receiver has to run before the emit
// statement returns. The test puts the receiver in another thread, where the default connection
// type would not do that, and checks both the answer and the thread it was given in.
void TestZAVTreeRecordModel::vetoHoldsOverTheDirectConnection()
{
    ZAVTreeRecordModel model;
    // The receiver lives in another thread: an automatic connection would queue the call and
    // the veto would come too late.
    QThread thread;
    // Created without a parent, because moveToThread refuses an object that has one. Deletion is
    // tied to the thread's finished signal instead.
    auto *receiver = new QObject;
    receiver->moveToThread(&thread);
    connect(&thread, &QThread::finished, receiver, &QObject::deleteLater);
    thread.start();
    QThread *ranIn = nullptr;
    model.connectRemovalVeto(receiver,
                             [&](QString assignment, QString, QString, bool &allow, ZAVTreeModel::ActionOptions) {
                                 // A plain local is enough here without a lock, as the functor is
                                 // expected to run in the emitting thread. The comparison after
                                 // the first emission confirms it.
                                 ranIn = QThread::currentThread();
                                 if (assignment == QLatin1String("{$FMT01-USED}"))
                                     allow = false;
                             });
    // The functor only ever clears the flag. It therefore has to start as true, and it is set
    // again before the second emission, which would otherwise inherit the first refusal.
    bool allow = true;
    emit model.signalRecordValueAboutToBeRemoved("{$FMT01-USED}", "FMT01", "USED", allow, ZAVTreeModelTypes::UserEdit);
    QVERIFY(!allow);
    QCOMPARE(ranIn, QThread::currentThread());
    allow = true;
    emit model.signalRecordValueAboutToBeRemoved("{$FMT01-FREE}", "FMT01", "FREE", allow, ZAVTreeModelTypes::UserEdit);
    QVERIFY(allow);
    // The thread must have ended before its QThread object leaves scope, since destroying a
    // running QThread aborts the program.
    thread.quit();
    QVERIFY(thread.wait());
}

// One table serves all lookups. The first column picks the method, the argument is a name or a
// "container/name" pair, and the mask is a record kind where the method takes one. Expected names
// are in tree order, and an empty list stands for a null result.
void TestZAVTreeRecordModel::lookups_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("expected");

    // All 32 bits set. It travels as an int column and is turned back through quint32 in lookups,
    // so the negative int value does no harm.
    const int all = int(0xFFFFFFFFu);
    QTest::newRow("sub-display names, a wrapper passed through") << "subDisplayNames" << "" << 0
                                                                 << QStringList{"MAIN", "POPUP"};
    QTest::newRow("record names of MAIN") << "recordNames" << "MAIN" << 0 << QStringList{"CTL01", "SFL01", "FMT01"};
    QTest::newRow("record names of nothing") << "recordNames" << "" << 0 << QStringList{};
    QTest::newRow("sub-display items") << "subDisplayItems" << "" << 0 << QStringList{"MAIN", "POPUP"};
    QTest::newRow("find sub-display POPUP") << "findSubDisplay" << "POPUP" << 0 << QStringList{"POPUP"};
    QTest::newRow("find sub-display is exact") << "findSubDisplay" << "popup" << 0 << QStringList{};
    QTest::newRow("find format in any sub-display") << "findRecord" << "FMT02" << 0 << QStringList{"FMT02"};
    // Guards against a prefix match: FMT100 is also in POPUP and begins with the same five
    // characters.
    QTest::newRow("FMT10 is not FMT100") << "findRecord" << "FMT10" << 0 << QStringList{"FMT10"};
    QTest::newRow("find record is exact") << "findRecord" << "fmt02" << 0 << QStringList{};
    QTest::newRow("a value is no record of a sub-display") << "findRecord" << "CUSTNO" << 0 << QStringList{};
    QTest::newRow("format in its sub-display") << "formatInSubDisplay" << "MAIN/SFL01" << 0 << QStringList{"SFL01"};
    QTest::newRow("format in another sub-display") << "formatInSubDisplay" << "POPUP/SFL01" << 0 << QStringList{};
    QTest::newRow("format lookup is case-sensitive") << "formatInSubDisplay" << "MAIN/fmt01" << 0 << QStringList{};
    // SFL01 is not a sub-display, so lookups passes the format item itself as the container.
    // CUSTNO is a child of it, and the result must still be empty because the container has the
    // wrong kind.
    QTest::newRow("a format is no sub-display") << "formatInSubDisplay" << "SFL01/CUSTNO" << 0 << QStringList{};
    QTest::newRow("value lookup ignores case") << "valueInFormat" << "SFL01/custno" << 0 << QStringList{"CUSTNO"};
    QTest::newRow("in01 finds IN-like names in any case") << "valueInFormat" << "FMT02/FIELD2" << 0
                                                          << QStringList{"field2"};
    QTest::newRow("a sub-display is no format") << "valueInFormat" << "MAIN/SFL01" << 0 << QStringList{};
    // A zero mask selects nothing in getFormatValues. In filterRecordChildren, tested in the last
    // row of this table, the same zero means no filter and gives all four children of SFL01.
    QTest::newRow("values of all kinds: none without a kind") << "formatValues" << "SFL01" << 0 << QStringList{};
    QTest::newRow("indicators of SFL01") << "formatValues" << "SFL01" << int(R::Indicator) << QStringList{"IN31"};
    // All bits of the mask must be present in an item. NOTE is a Variable too, as the filter row
    // below shows, so matching on any one bit would have listed it beside CUSTNO.
    QTest::newRow("numeric referenced fields") << "formatValues" << "SFL01" << int(R::Variable | R::Numeric | R::Referenced)
                                               << QStringList{"CUSTNO"};
    QTest::newRow("values of a format that is not there") << "formatValues" << "NOPE" << int(R::Variable)
                                                           << QStringList{};
    QTest::newRow("format names of every sub-display") << "formatNames" << "" << all
                                                       << QStringList{"CTL01", "SFL01", "FMT01", "FMT02", "FMT10",
                                                                      "FMT100"};
    QTest::newRow("format names of POPUP") << "formatNames" << "POPUP" << all
                                           << QStringList{"FMT02", "FMT10", "FMT100"};
    // Here one common bit is enough, unlike in getFormatValues. The full mask two rows up returns
    // plain formats such as FMT01 as well, which would be impossible if every bit had to match.
    QTest::newRow("subfile and control formats share a bit") << "formatNames" << "" << int(R::Sfl | R::Ctl)
                                                             << QStringList{"CTL01", "SFL01"};
    QTest::newRow("format names of no such sub-display") << "formatNames" << "NONE" << all << QStringList{};
    QTest::newRow("control format of MAIN") << "controlFormat" << "MAIN" << 0 << QStringList{"CTL01"};
    QTest::newRow("control format of the shown sub-display") << "controlFormat" << "" << 0 << QStringList{"CTL01"};
    // The method returns a string, which lookups wraps in a list. No control format is therefore a
    // list with one empty string, not an empty list.
    QTest::newRow("POPUP has no control format") << "controlFormat" << "POPUP" << 0 << QStringList{""};
    QTest::newRow("record children with a mask") << "filter" << "SFL01" << int(R::Variable)
                                                 << QStringList{"CUSTNO", "NOTE"};
    QTest::newRow("record children without a mask") << "filter" << "SFL01" << 0
                                                     << QStringList{"IN31", "CUSTNO", "NOTE", "DA01"};
}

// Turns each result, whether a string list, an item list, a single item or a name, into a list of
// names, so one comparison at the end covers them all. An unknown lookup name fails the row, which
// catches a typing error in the table.
void TestZAVTreeRecordModel::lookups()
{
    QFETCH(QString, lookup);
    QFETCH(QString, argument);
    QFETCH(int, mask);
    QFETCH(QStringList, expected);
    ZAVTreeRecordModel &m = *mModel;
    const R::RecordType type(static_cast<quint32>(mask));
    // For "MAIN/SFL01" this gives MAIN and SFL01. Without a slash the first part is the whole
    // argument and the second is empty.
    const QString first = argument.section('/', 0, 0);
    const QString second = argument.section('/', 1, 1);
    // Generic so that it accepts lists of record items as well as lists of the base type.
    const auto names = [](const auto &items) {
        QStringList list;
        for (ZAVTreeItem *item : items)
            list << item->getName();
        return list;
    };
    const auto nameOf = [](ZAVTreeItem *item) { return item ? QStringList{item->getName()} : QStringList{}; };

    QStringList found;
    if (lookup == QLatin1String("subDisplayNames"))
        found = m.getSubDisplayNames();
    else if (lookup == QLatin1String("recordNames"))
        found = ZAVTreeRecordModel::getRecordNames(argument.isEmpty() ? nullptr : m.findSubDisplayItem(argument));
    else if (lookup == QLatin1String("subDisplayItems"))
        found = names(m.getSubDisplayItems());
    else if (lookup == QLatin1String("findSubDisplay"))
        found = nameOf(m.findSubDisplayItem(argument));
    else if (lookup == QLatin1String("findRecord"))
        found = nameOf(m.findRecordItem(argument));
    else if (lookup == QLatin1String("formatInSubDisplay"))
        found = nameOf(ZAVTreeRecordModel::findFormatInSubDisplay(
            second, qobject_cast<R *>(m.findSubDisplayItem(first) ? m.findSubDisplayItem(first) : m.findRecordItem(first))));
    else if (lookup == QLatin1String("valueInFormat"))
        found = nameOf(ZAVTreeRecordModel::findValueInFormat(
            second, qobject_cast<R *>(m.findRecordItem(first) ? m.findRecordItem(first) : m.findSubDisplayItem(first))));
    else if (lookup == QLatin1String("formatValues"))
        found = names(m.getFormatValues(argument, type));
    else if (lookup == QLatin1String("formatNames"))
        found = m.getFormatNames(type, argument);
    else if (lookup == QLatin1String("controlFormat"))
        found = QStringList{m.getControlFormatName(argument.isEmpty() ? nullptr : m.findSubDisplayItem(argument))};
    else if (lookup == QLatin1String("filter"))
        found = names(ZAVTreeRecordModel::filterRecordChildren(m.findRecordItem(argument), type));
    else
        QFAIL("unknown lookup");
    // Compares order as well as content, so a lookup that finds the right items in another order
    // fails.
    QCOMPARE(found, expected);
}

// The result for an item is itself if it is a sub-display, otherwise the sub-display above it at
// any depth. The root has none above it and gets the one currently shown.
void TestZAVTreeRecordModel::subDisplayOfItems()
{
    ZAVTreeRecordModel &m = *mModel;
    ZAVTreeItem *popup = m.findSubDisplayItem("POPUP");
    ZAVTreeItem *fmt02 = m.findRecordItem("FMT02");
    QCOMPARE(m.getSubDisplayItem(popup), popup);
    QCOMPARE(m.getSubDisplayItem(fmt02), popup);
    QCOMPARE(m.getSubDisplayItem(fmt02->child(0)), popup);
    // The root and items of no kind belong to the sub-display shown.
    QCOMPARE(m.getSubDisplayItem(m.getRootItem()), m.getDisplayRootItem());
    // The comparison above would also pass with null on both sides, so this makes sure that a
    // sub-display really is shown.
    QVERIFY(m.getDisplayRootItem());
    ZAVTreeItem plain;
    // A bare ZAVTreeItem outside the tree gives null, not the sub-display shown, and so does a
    // null pointer.
    QVERIFY(!m.getSubDisplayItem(&plain));
    QVERIFY(!m.getSubDisplayItem(nullptr));
}

// Switching to a known sub-display changes the display root and announces it once. An unknown name
// must leave the display as it was and stay silent, because a signal would make listeners react to
// a change that did not happen.
void TestZAVTreeRecordModel::showSubDisplay()
{
    ZAVTreeRecordModel model;
    QDomDocument document = RecordFixtures::description();
    RecordFixtures::buildTree(&model, document.documentElement().firstChildElement("Records"));
    // Connected after the tree is built, so that only signals caused by showSubDisplay are
    // counted.
    QSignalSpy replaced(&model, &ZAVTreeModel::rootItemReplaced);
    model.showSubDisplay("POPUP");
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(model.getDisplayRootItem(), model.findSubDisplayItem("POPUP"));
    // With no argument the method works on the sub-display shown, which is now POPUP and has no
    // control format.
    QVERIFY(model.getControlFormatName().isEmpty());
    model.showSubDisplay("NOWHERE");
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(model.getDisplayRootItem(), model.findSubDisplayItem("POPUP"));
}

// The new name is FMT plus the lowest free number, padded to two digits. Reserved names count as
// taken: with 01, 02 and 04 in the tree and FMT03 reserved, the result is FMT05.
void TestZAVTreeRecordModel::newFormatName_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QStringList>("reserved");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing taken") << QStringList{} << QStringList{} << "FMT01";
    QTest::newRow("a gap") << QStringList{"FMT01", "FMT02", "FMT04"} << QStringList{} << "FMT03";
    QTest::newRow("a reserved name fills the gap") << QStringList{"FMT01", "FMT02", "FMT04"} << QStringList{"FMT03"}
                                                   << "FMT05";
    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine << QStringLiteral("FMT0%1").arg(i);
    QTest::newRow("past nine") << nine << QStringList{} << "FMT10";
    QStringList ninetyNine;
    // Pads to two digits, so 7 becomes FMT07 and 99 stays FMT99. The next number simply gets
    // longer, giving FMT100.
    for (int i = 1; i <= 99; ++i)
        ninetyNine << QStringLiteral("FMT%1").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("past ninety-nine") << ninetyNine << QStringList{} << "FMT100";
    // Neither fmt01 nor FMT1 blocks FMT01, as case and padding both matter.
    QTest::newRow("the comparison is exact") << QStringList{"fmt01", "FMT1"} << QStringList{} << "FMT01";
}

void TestZAVTreeRecordModel::newFormatName()
{
    QFETCH(QStringList, formats);
    QFETCH(QStringList, reserved);
    QFETCH(QString, expected);
    ZAVTreeRecordModel model;
    // Spread over two sub-displays: every sub-display counts.
    for (const char *name : {"A", "B"}) {
        auto *subDisplay = new R;
        subDisplay->setRecordType(R::SubDisplay);
        subDisplay->setData(0, QString::fromLatin1(name), Qt::EditRole);
        QVERIFY(model.insertItem(model.getRootItem(), subDisplay, 0, ZAVTreeModelTypes::QuietAppend));
    }
    // Names as a description holds them, whatever their case.
    QDomDocument document;
    // Formats go to the two sub-displays in turn. In the gap row one of them holds FMT01 and FMT04
    // and the other FMT02. A search in a single sub-display would then offer FMT02 or FMT01, while
    // only a search over both gives FMT03.
    for (int i = 0; i < formats.size(); ++i) {
        auto *format = new R;
        format->setRecordType(R::Format);
        QDomElement element = document.createElement(QStringLiteral("Format"));
        element.setAttribute(QStringLiteral("Name"), formats.at(i));
        // The format gets its name through the element alone. There is no setData call for it,
        // unlike for the sub-displays above.
        format->setDomElement(element);
        QVERIFY(model.insertItem(model.getRootItem()->child(i % 2), format, 0, ZAVTreeModelTypes::QuietAppend));
    }
    QCOMPARE(model.getNewFormatName(reserved), expected);
}

// The rows describe one order inside a format: functions, then indicators, then fields. An
// indicator goes behind the last indicator whatever row is asked for. A function or field keeps
// the requested row if that lies within or beyond its own group's start, and is otherwise moved to
// the border of the group.
void TestZAVTreeRecordModel::insertRow_data()
{
    QTest::addColumn<QString>("children"); // F function, I indicator, V field, - null-free kindless
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expected");
    const int f = int(R::Function);
    const int i = int(R::Indicator);
    const int v = int(R::Variable);
    // The two functions take rows 0 and 1, so the indicator lands on 2, between them and the
    // field, for each of the four requested rows.
    for (int row = 0; row <= 3; ++row)
        QTest::addRow("indicator at row %d after two functions and a field", row) << "FFV" << i << row << 2;
    QTest::newRow("field at row 0 goes after the functions") << "FFV" << v << 0 << 2;
    QTest::newRow("function at row 3 goes after the functions") << "FFV" << f << 3 << 2;
    QTest::newRow("function at row 0 stays first") << "FFV" << f << 0 << 0;
    // A negative row is handed back unchanged, so the caller still sees its own value.
    QTest::newRow("function at a negative row keeps it") << "FFV" << f << -1 << -1;
    QTest::newRow("function behind only fields goes first") << "VV" << f << 2 << 0;
    // One function and two indicators come first, 1 + 2 = 3, so the requested 4 is pulled back in
    // front of the field.
    QTest::newRow("indicator after other indicators") << "FIIV" << i << 4 << 3;
    QTest::newRow("indicator into an empty format") << "" << i << 0 << 0;
    QTest::newRow("field behind indicators goes to the end") << "FII" << v << 0 << 3;
    QTest::newRow("field in the middle of fields stays") << "IVV" << v << 2 << 2;
    // The format has two children, yet 5 is returned as it is. The method does not limit a field's
    // row to the child count.
    QTest::newRow("field past the end keeps its row") << "IV" << v << 5 << 5;
    // The X child carries both bits but is counted once, which gives row 1. Counting it as a
    // function and again as an indicator would give 2.
    QTest::newRow("a function-indicator is a function") << "XV" << i << 0 << 1;
}

// Builds the children from the letters and asks for the row. No model is needed, since
// getInsertRow is static and works on the format item alone.
void TestZAVTreeRecordModel::insertRow()
{
    QFETCH(QString, children);
    QFETCH(int, kind);
    QFETCH(int, row);
    QFETCH(int, expected);
    R format;
    format.setRecordType(R::Format);
    for (const QChar c : children) {
        auto *child = new R;
        if (c == 'F')
            child->setRecordType(R::Function);
        else if (c == 'I')
            child->setRecordType(R::Indicator);
        else if (c == 'X')
            child->setRecordType(R::Function | R::Indicator);
        else
            child->setRecordType(R::Variable | R::Alpha);
        QVERIFY(format.insertChild(format.childCount(), child, ZAVTreeModelTypes::QuietAppend));
    }
    QCOMPARE(ZAVTreeRecordModel::getInsertRow(&format, R::RecordType(static_cast<quint32>(kind)), row), expected);
}

// The check looks at the direct children of the given parent, compares names exactly and never
// talks to the user. POPUP is found below the root, but FMT02 is not, as it lies one level deeper.
// A null parent means the name is free.
void TestZAVTreeRecordModel::nameInUseAsksNothing()
{
    ZAVTreeRecordModel model;
    RecordingPrompt prompt;
    // Set before the tree is built, so a question raised while building would be recorded as well.
    model.setPrompt(&prompt);
    QDomDocument document = RecordFixtures::description();
    RecordFixtures::buildTree(&model, document.documentElement().firstChildElement("Records"));
    ZAVTreeItem *sfl = model.findRecordItem("SFL01");
    QVERIFY(ZAVTreeRecordModel::isNameInUse(sfl, "CUSTNO"));
    QVERIFY(!ZAVTreeRecordModel::isNameInUse(sfl, "custno"));
    QVERIFY(ZAVTreeRecordModel::isNameInUse(model.getRootItem(), "POPUP"));
    QVERIFY(!ZAVTreeRecordModel::isNameInUse(model.getRootItem(), "FMT02"));
    QVERIFY(!ZAVTreeRecordModel::isNameInUse(nullptr, "FMT02"));
    QVERIFY(prompt.titles.isEmpty());
}

// Follows how an item finds its prompt. Outside a model it gets the shared message boxes, and
// inside one it gets the prompt of that model.
void TestZAVTreeRecordModel::promptOfTheModel()
{
    ZAVTreeRecordModel model;
    QVERIFY(model.getPrompt());
    QCOMPARE(model.getPrompt(), ZAVTreePrompt::messageBoxes());
    RecordingPrompt prompt;
    model.setPrompt(&prompt);
    QCOMPARE(model.getPrompt(), &prompt);
    auto *item = new R;
    QCOMPARE(ZAVTreeRecordModel::promptFor(item), ZAVTreePrompt::messageBoxes());
    QVERIFY(model.insertItem(model.getRootItem(), item, 0, ZAVTreeModelTypes::QuietAppend));
    QCOMPARE(ZAVTreeRecordModel::promptFor(item), &prompt);
    // Null restores the default. The item already in the tree follows at once, which shows that
    // the prompt is looked up at each call and not stored in the item on insertion.
    model.setPrompt(nullptr);
    QCOMPARE(ZAVTreeRecordModel::promptFor(item), ZAVTreePrompt::messageBoxes());
}

// Supplies main for this test program. The moc output is included after it because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestZAVTreeRecordModel)
#include "tst_zavtreerecordmodel.moc"
