// The tree model: index arithmetic under a model tester, the four workers' steps and signal
// order per option set, refusing hooks, moves, row and column edits.

#include "treefixtures.h"
#include "zavitemroles.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

// Drives a tree model through its edits and checks what it tells the outside, in which order, and
// what the tree looks like afterwards. The fixture model keeps a log into which hooks and signals
// write their names, the hooks with the options they were given in hexadecimal. buildSample(n)
// gives an item a with n children, listed in aChildren in their first order, and an item b without
// any. Because aChildren keeps that order, tests compare it with getChildItems() to see what
// moved. Each test builds its own model, and some add a model tester or a view that follows the
// signals live.
class TstZAVTreeModel : public QObject
{
    Q_OBJECT

private slots:
    void testerAcceptsEveryWorker();
    void workerSteps_data();
    void workerSteps();
    void refusedBeforeHookLeavesModelConsistent_data();
    void refusedBeforeHookLeavesModelConsistent();
    void indexesAndItems();
    void insertRowClamped_data();
    void insertRowClamped();
    void insertingAChildAgainMovesIt();
    void itemOfAnotherParentIsRefused();
    void moveWithinParent();
    void moveUpAndDownLimits();
    void changeRefusedByItemStillCallsAfterHook();
    void unchangedValueAsksNoHook();
    void removeRowsDeletesWithoutStack();
    void readOnlySwitch();
    void headerData();
    void columnsInsertedThroughTheTree();
    void resetAndDisplayRoot();
    void languageAndLookups();
};

void TstZAVTreeModel::testerAcceptsEveryWorker()
{
    TestTreeModel model;
    // Attached before the first edit, so the tester checks the model at each change signal and
    // reports a broken index or row count as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTreeView view;
    view.setModel(&model);
    view.expandAll();
    model.buildSample(4);
    ZAVTreeItem *x = TestTreeModel::makeItem(QStringLiteral("x"));
    // The children are now a0, a1, x, a2, a3.
    QVERIFY(model.insertItem(model.a, x, 2, ZAVTreeModelTypes::UserEdit));
    // x leaves a for b, so a is back to its four children in their first order.
    QVERIFY(model.moveItem(x, model.b, 0, ZAVTreeModelTypes::UserEdit));
    // A move downwards within one parent gives a1, a2, a3, a0. The target is the row the item has
    // afterwards.
    QVERIFY(model.moveItem(model.aChildren[0], model.a, 3, ZAVTreeModelTypes::UserEdit));
    // a3 stands at row 2 by now and moves up to the front: a3, a1, a2, a0.
    QVERIFY(model.moveItem(model.aChildren[3], model.a, 0, ZAVTreeModelTypes::UserEdit));
    QVERIFY(model.setData(x, 1, QStringLiteral("v"), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QVERIFY(model.removeItem(model.aChildren[1], ZAVTreeModelTypes::DeleteEdit));
    QVERIFY(model.insertRows(0, 2, model.index(model.b, 0)));
    // b holds two new rows followed by x; removing rows 1 and 2 takes the second new row and x,
    // and leaves one.
    QVERIFY(model.removeRows(1, 2, model.index(model.b, 0)));
    // The model starts with two columns, so position 2 appends a third, which the next call takes
    // away again.
    QVERIFY(model.insertColumns(2, 1));
    QVERIFY(model.removeColumns(2, 1));
    model.clearItems();
    QCOMPARE(model.rowCount(), 0);
}

// The options are a bit set, and the rows isolate single bits. 0x08 brings the model's own item
// signals and "modified", 0x10 brings the simulation trigger, and 0x20 alone leaves just the
// signals the views need. The hooks show up in the rows that carry 0x02 and 0x04, while adding
// 0x01 or 0x80 changes only the number the hooks hear.
void TstZAVTreeModel::workerSteps_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("expected");

    const QStringList rows{"rowsAboutToBeInserted", "rowsInserted"};
    const QStringList removal{"rowsAboutToBeRemoved", "rowsRemoved"};
    const QStringList move{"rowsAboutToBeMoved", "rowsMoved"};

    // The simulation trigger comes after the row is in and before the after-hook, and itemInserted
    // and "modified" follow that hook.
    QTest::newRow("insert 0x1F") << "insert" << 0x1F
                                 << (QStringList{"before-insert:1f"} + rows
                                     + QStringList{"simulation", "after-insert:1f", "itemInserted", "modified"});
    QTest::newRow("insert 0x1E") << "insert" << 0x1E
                                 << (QStringList{"before-insert:1e"} + rows
                                     + QStringList{"simulation", "after-insert:1e", "itemInserted", "modified"});
    QTest::newRow("insert 0x20") << "insert" << 0x20 << rows;
    QTest::newRow("insert 0x3E") << "insert" << 0x3E
                                 << (QStringList{"before-insert:3e"} + rows
                                     + QStringList{"simulation", "after-insert:3e", "itemInserted", "modified"});
    QTest::newRow("insert 0x08") << "insert" << 0x08 << (rows + QStringList{"itemInserted", "modified"});
    QTest::newRow("insert 0x10") << "insert" << 0x10 << (rows + QStringList{"simulation"});
    QTest::newRow("insert 0x9F") << "insert" << 0x9F
                                 << (QStringList{"before-insert:9f"} + rows
                                     + QStringList{"simulation", "after-insert:9f", "itemInserted", "modified"});

    // The before-hook hears 1e although 1f was asked for: bit 0x01 is cleared for it, while the
    // after-hook gets the full set. The 0x9F row shows the same as 9e and 9f. Unlike an insertion,
    // a removal triggers the simulation last.
    QTest::newRow("remove 0x1F") << "remove" << 0x1F
                                 << (QStringList{"aboutToBeRemoved", "before-remove:1e"} + removal
                                     + QStringList{"after-remove:1f", "itemRemoved", "modified", "simulation"});
    QTest::newRow("remove 0x1E") << "remove" << 0x1E
                                 << (QStringList{"aboutToBeRemoved", "before-remove:1e"} + removal
                                     + QStringList{"after-remove:1e", "itemRemoved", "modified", "simulation"});
    // The early aboutToBeRemoved is missing here and present for 0x08, so it belongs to the item
    // signals and not to the row signals.
    QTest::newRow("remove 0x20") << "remove" << 0x20 << removal;
    QTest::newRow("remove 0x08") << "remove" << 0x08
                                 << (QStringList{"aboutToBeRemoved"} + removal + QStringList{"itemRemoved", "modified"});
    QTest::newRow("remove 0x10") << "remove" << 0x10 << (removal + QStringList{"simulation"});
    QTest::newRow("remove 0x9F") << "remove" << 0x9F
                                 << (QStringList{"aboutToBeRemoved", "before-remove:9e"} + removal
                                     + QStringList{"after-remove:9f", "itemRemoved", "modified", "simulation"});

    // A move has no hooks of its own and asks the insert hooks. Here the after-hook runs last,
    // behind the item signal and the simulation trigger.
    QTest::newRow("move 0x1F") << "move" << 0x1F
                               << (QStringList{"before-insert:1f"} + move
                                   + QStringList{"itemMoved", "modified", "simulation", "after-insert:1f"});
    QTest::newRow("move 0x20") << "move" << 0x20 << move;
    QTest::newRow("move 0x08") << "move" << 0x08 << (move + QStringList{"itemMoved", "modified"});
    QTest::newRow("move 0x10") << "move" << 0x10 << (move + QStringList{"simulation"});

    // "modified" comes ahead of dataChanged, so a listener to it runs before the views have been
    // told.
    QTest::newRow("change 0x1F") << "change" << 0x1F
                                 << QStringList{"before-set:1f", "modified", "dataChanged", "itemChanged",
                                                "simulation", "after-set:1f"};
    QTest::newRow("change 0x3E") << "change" << 0x3E
                                 << QStringList{"before-set:3e", "modified", "dataChanged", "itemChanged",
                                                "simulation", "after-set:3e"};
    // dataChanged depends on no option bit, because views would otherwise go on showing the old
    // value.
    QTest::newRow("change 0x20 still tells the views") << "change" << 0x20 << QStringList{"dataChanged"};
    QTest::newRow("change 0x08") << "change" << 0x08 << QStringList{"modified", "dataChanged", "itemChanged"};
    QTest::newRow("change 0x10") << "change" << 0x10 << QStringList{"dataChanged", "simulation"};
}

void TstZAVTreeModel::workerSteps()
{
    QFETCH(QString, edit);
    QFETCH(int, options);
    QFETCH(QStringList, expected);

    TestTreeModel model;
    // The log is compared as a whole below, so building the sample must leave nothing in it.
    model.buildSample(3);
    const ZAVTreeModelTypes::ActionOptions o(options);
    // Starts as false so that only an edit that reports success can pass the check after the
    // branches.
    bool ok = false;
    if (edit == "insert")
        ok = model.insertItem(model.a, TestTreeModel::makeItem("x"), 1, o);
    else if (edit == "remove")
        ok = model.removeItem(model.aChildren[1], o);
    else if (edit == "move")
        ok = model.moveItem(model.aChildren[0], model.a, 2, o);
    else
        ok = model.setData(model.aChildren[0], 1, QStringLiteral("new"), Qt::EditRole, o);
    QVERIFY(ok);
    // Comparing the full list catches a missing step, an extra one and a changed order alike.
    QCOMPARE(model.log, expected);

    // The switch silences the simulation trigger, whatever the options say.
    model.setSimulationEnabled(false);
    model.log.clear();
    // The last child is used because none of the four edits removes or changes it, so it is still
    // in the tree with its old value.
    model.setData(model.aChildren[2], 1, QStringLiteral("other"), Qt::EditRole, o);
    QVERIFY(!model.log.contains("simulation"));
}

void TstZAVTreeModel::refusedBeforeHookLeavesModelConsistent_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("insert") << "insert" << QStringList{"before-insert:1f"};
    // Listeners can hear aboutToBeRemoved for an item that then stays, so they must not treat it
    // as proof of a removal.
    QTest::newRow("remove announces before it asks") << "remove" << QStringList{"aboutToBeRemoved", "before-remove:1e"};
    QTest::newRow("move") << "move" << QStringList{"before-insert:1f"};
    QTest::newRow("change") << "change" << QStringList{"before-set:1f"};
}

void TstZAVTreeModel::refusedBeforeHookLeavesModelConsistent()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, expected);

    TestTreeModel model;
    // The tester would notice a begin signal without its end, which is the likely damage when an
    // edit is given up halfway.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTreeView view;
    view.setModel(&model);
    model.buildSample(3);
    view.expandAll();
    // Switched on after the sample is built, so that the edit under test is the one that meets the
    // refusal.
    model.refuseBefore = true;
    ZAVTreeItem *x = TestTreeModel::makeItem("x");
    // Starts as true, the opposite of the expected result, so that it has to be set by a refused
    // edit.
    bool ok = true;
    if (edit == "insert")
        ok = model.insertItem(model.a, x, 1, ZAVTreeModelTypes::UserEdit);
    else if (edit == "remove")
        ok = model.removeItem(model.aChildren[1], ZAVTreeModelTypes::UserEdit);
    else if (edit == "move")
        ok = model.moveItem(model.aChildren[0], model.b, 0, ZAVTreeModelTypes::UserEdit);
    else
        ok = model.setData(model.aChildren[0], 1, QStringLiteral("new"), Qt::EditRole, ZAVTreeModelTypes::UserEdit);
    QVERIFY(!ok);
    // No row or data signal appears in the expected lists: the hook is asked before the model
    // begins the change.
    QCOMPARE(model.log, expected);
    QCOMPARE(model.a->getChildItems(), model.aChildren);
    QCOMPARE(model.rowCount(model.index(model.a, 0)), 3);
    QCOMPARE(model.rowCount(model.index(model.b, 0)), 0);
    // Column 1 of a sample child starts without a value, so an invalid variant shows that "new"
    // was not stored.
    QCOMPARE(model.aChildren[0]->data(1, Qt::EditRole), QVariant());
    QCOMPARE(view.model()->rowCount(view.model()->index(0, 0)), 3);
    // A refused insertion leaves x with the caller, and in the other three cases it was never
    // handed over, so deleting it here is right each time.
    delete x;
}

void TstZAVTreeModel::indexesAndItems()
{
    TestTreeModel model;
    model.buildSample(2);
    // The invalid index and the root item stand for each other in both directions, which is how Qt
    // views address the top level.
    QCOMPARE(model.getItem(QModelIndex()), model.getRootItem());
    QCOMPARE(model.index(model.getRootItem(), 0), QModelIndex());
    QCOMPARE(model.index(nullptr, 0), QModelIndex());
    const QModelIndex a = model.index(model.a, 0);
    QCOMPARE(a.row(), 0);
    QCOMPARE(a.parent(), QModelIndex());
    // The row comes from the item's place in its parent and the column from the argument, giving
    // row 1 and column 1.
    const QModelIndex a1 = model.index(model.aChildren[1], 1);
    QCOMPARE(a1.row(), 1);
    QCOMPARE(a1.column(), 1);
    // The parent index lies in column 0 even though the child index is in column 1, as Qt's tree
    // views expect.
    QCOMPARE(a1.parent(), a);
    QCOMPARE(model.getItem(a1), model.aChildren[1]);
    // An item of no model, or of another model, has no index here.
    TestTreeModel other;
    other.buildSample(0);
    // The foreign item also sits in a sample tree, so its position alone would not reveal that it
    // belongs elsewhere; the model has to compare the owner.
    QCOMPARE(model.index(other.a, 0), QModelIndex());
    ZAVTreeItem loose;
    QCOMPARE(model.index(&loose, 0), QModelIndex());
    // Item a has two children, yet its index in column 1 reports none: rows hang below column 0
    // only.
    QCOMPARE(model.rowCount(model.index(model.a, 1)), 0);
}

void TstZAVTreeModel::insertRowClamped_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expectedRow");
    QTest::newRow("-1 inserts first") << -1 << 0;
    // With three children 9 is cut to 3, the position behind the last one.
    QTest::newRow("beyond the end inserts last") << 9 << 3;
    QTest::newRow("in between") << 1 << 1;
}

void TstZAVTreeModel::insertRowClamped()
{
    QFETCH(int, row);
    QFETCH(int, expectedRow);
    TestTreeModel model;
    model.buildSample(3);
    ZAVTreeItem *x = TestTreeModel::makeItem("x");
    QVERIFY(model.insertItem(model.a, x, row, ZAVTreeModelTypes::UserEdit));
    // The row is read from the item itself, so this checks where it really ended up and not what
    // was asked.
    QCOMPARE(x->row(), expectedRow);
    // The after-hook hears the row as asked.
    QVERIFY(model.log.contains(QStringLiteral("after-insert:1f")));
}

void TstZAVTreeModel::insertingAChildAgainMovesIt()
{
    TestTreeModel model;
    // The child to insert already belongs to the same parent, which is the case that turns into a
    // move; a child of another parent is refused, as itemOfAnotherParentIsRefused shows.
    model.buildSample(3);
    // Asked for no steps at all, the call becomes a user move with every step.
    QVERIFY(model.insertItem(model.a, model.aChildren[0], 2, ZAVTreeModelTypes::NoAction));
    // The order is now a1, a2, a0.
    QCOMPARE(model.aChildren[0]->row(), 2);
    // The hooks hear 1f although NoAction was passed, so a caller cannot silence a repeated
    // insertion this way.
    QCOMPARE(model.log, (QStringList{"before-insert:1f", "rowsAboutToBeMoved", "rowsMoved", "itemMoved", "modified",
                                     "simulation", "after-insert:1f"}));
}

void TstZAVTreeModel::itemOfAnotherParentIsRefused()
{
    TestTreeModel model;
    model.buildSample(2);
    // insertItem does not take a child away from another parent; moveItem is the call for that,
    // and testerAcceptsEveryWorker uses it to bring x from a to b.
    QVERIFY(!model.insertItem(model.b, model.aChildren[0], 0, ZAVTreeModelTypes::UserEdit));
    // Both sides are checked, since a half-done transfer could leave the item in two lists or in
    // none.
    QCOMPARE(model.aChildren[0]->parentItem(), model.a);
    QCOMPARE(model.b->childCount(), 0);
    // A parent below the moved item would make a cycle.
    ZAVTreeItem *deep = TestTreeModel::makeItem("deep");
    model.appendItem(deep, model.aChildren[0]);
    // deep is a child of a0, so moving a0 below it would cut the branch off from the root and let
    // it contain itself.
    QVERIFY(!model.moveItem(model.aChildren[0], deep, 0, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(deep->parentItem(), model.aChildren[0]);
}

void TstZAVTreeModel::moveWithinParent()
{
    TestTreeModel model;
    model.buildSample(5);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsAboutToBeMoved);
    // Five children become a0, a2, a3, a1, a4.
    QVERIFY(model.moveItem(model.aChildren[1], model.a, 3, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(moves.count(), 1);
    // Argument 4 of the signal is the destination row, which Qt counts before the item is taken
    // out. For a move down within one parent that is the final row plus one, so 3 is announced as
    // 4. Passing 3 would name the wrong gap.
    QCOMPARE(moves.at(0).at(4).toInt(), 4);
    QCOMPARE(model.aChildren[1]->row(), 3);
    // To its own row: true, nothing emitted.
    model.log.clear();
    // The item is already at row 3. The model has to catch this before beginMoveRows, because Qt
    // rejects a move of a row onto itself.
    QVERIFY(model.moveItem(model.aChildren[1], model.a, 3, ZAVTreeModelTypes::UserEdit));
    QVERIFY(model.log.isEmpty());
    // Nothing moves directly below the root, nor to a row beyond the end.
    QVERIFY(!model.moveItem(model.a, model.getRootItem(), 1, ZAVTreeModelTypes::UserEdit));
    // b is empty, so 0 is the one row it can offer and 1 already lies beyond the end.
    QVERIFY(!model.moveItem(model.aChildren[0], model.b, 1, ZAVTreeModelTypes::UserEdit));
    // A negative row is refused here, whereas insertItem turns -1 into 0; the two calls do not
    // share the clamping.
    QVERIFY(!model.moveItem(model.aChildren[0], model.a, -1, ZAVTreeModelTypes::UserEdit));
}

void TstZAVTreeModel::moveUpAndDownLimits()
{
    TestTreeModel model;
    model.buildSample(3);
    // The first child has nothing above it, and the last child, tried further down, has nothing
    // below it.
    QVERIFY(!model.moveItemUp(model.index(model.aChildren[0], 0)));
    // Refusing b upwards and a downwards agrees with moveWithinParent, where a cannot be moved
    // directly below the root.
    QVERIFY(!model.moveItemUp(model.index(model.b, 0)));
    QVERIFY(!model.moveItemDown(model.index(model.a, 0)));
    QVERIFY(!model.moveItemDown(model.index(model.aChildren[2], 0)));
    // a0, a1, a2 becomes a1, a0, a2, and the move up that follows swaps the last two to give a1,
    // a2, a0.
    QVERIFY(model.moveItemDown(model.index(model.aChildren[0], 0)));
    QCOMPARE(model.a->getChildItems(), (QList<ZAVTreeItem *>{model.aChildren[1], model.aChildren[0], model.aChildren[2]}));
    QVERIFY(model.moveItemUp(model.index(model.aChildren[2], 0)));
    QCOMPARE(model.a->getChildItems(), (QList<ZAVTreeItem *>{model.aChildren[1], model.aChildren[2], model.aChildren[0]}));
}

void TstZAVTreeModel::changeRefusedByItemStillCallsAfterHook()
{
    TestTreeModel model;
    model.buildSample(1);
    // The item does not accept the default value through a role, so the refusal comes from the
    // item after the before-hook has agreed.
    QVERIFY(!model.changeData(model.aChildren[0], 0, 5, ZAVTreeRoles::DefaultValueRole, ZAVTreeModelTypes::UserEdit));
    // Neither "modified", dataChanged nor the simulation trigger follows, but the after-hook does
    // run. Code in that hook must therefore not assume that the value has changed.
    QCOMPARE(model.log, (QStringList{"before-set:1f", "after-set:1f"}));
}

void TstZAVTreeModel::unchangedValueAsksNoHook()
{
    TestTreeModel model;
    model.buildSample(1);
    // The child already shows "a0" in column 0. The comparison comes before the hook, so the log
    // stays empty, unlike a change that the item itself refuses.
    QVERIFY(!model.setData(model.aChildren[0], 0, QStringLiteral("a0"), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QVERIFY(model.log.isEmpty());
    // A null item is answered with false.
    QVERIFY(!model.setData(nullptr, 0, 1, Qt::EditRole, ZAVTreeModelTypes::UserEdit));
}

void TstZAVTreeModel::removeRowsDeletesWithoutStack()
{
    TestTreeModel model;
    model.buildSample(6);
    // QPointer turns null when its object is destroyed, which lets the test watch the three items
    // without touching freed memory.
    QList<QPointer<ZAVTreeItem>> gone{model.aChildren[2], model.aChildren[3], model.aChildren[4]};
    QVERIFY(model.removeRows(2, 3, model.index(model.a, 0)));
    // Rows 2 to 4 of six are gone, so a0, a1 and a5 remain.
    QCOMPARE(model.a->getChildItems(), (QList<ZAVTreeItem *>{model.aChildren[0], model.aChildren[1], model.aChildren[5]}));
    // The items have left the tree but still exist, because their deletion is deferred to the
    // event loop.
    QVERIFY(gone[0]);
    // No event loop runs inside the test, so the pending deletions have to be delivered by hand
    // before the pointers can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!gone[0] && !gone[1] && !gone[2]);
    // Three children are left, rows 0 to 2. Removing two from row 2 would need row 3, so the
    // request is refused as a whole.
    QVERIFY(!model.removeRows(2, 2, model.index(model.a, 0)));
    // A count of zero is refused too, and does not pass as a removal of nothing.
    QVERIFY(!model.removeRows(0, 0, model.index(model.a, 0)));
}

void TstZAVTreeModel::readOnlySwitch()
{
    TestTreeModel model;
    model.buildSample(1);
    const QModelIndex i = model.index(model.aChildren[0], 1);
    QVERIFY(model.flags(i).testFlag(Qt::ItemIsEditable));
    model.setReadOnly(true);
    QVERIFY(!model.flags(i).testFlag(Qt::ItemIsEditable));
    // Read-only takes away the edit flag alone; the cell stays enabled in the views.
    QVERIFY(model.flags(i).testFlag(Qt::ItemIsEnabled));
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
}

void TstZAVTreeModel::headerData()
{
    // QSignalSpy records the signal's arguments as variants and needs the orientation type
    // registered for that.
    qRegisterMetaType<Qt::Orientation>();
    TestTreeModel model;
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    // Only the horizontal header has texts; a vertical one answers an empty variant.
    QCOMPARE(model.headerData(1, Qt::Vertical), QVariant());
    QSignalSpy spy(&model, &QAbstractItemModel::headerDataChanged);
    // The role is named because setHeaderData defaults to the edit role, while headerData reads
    // the display role by default.
    QVERIFY(model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Wert"), Qt::DisplayRole));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Wert"));
}

void TstZAVTreeModel::columnsInsertedThroughTheTree()
{
    TestTreeModel model;
    model.buildSample(2);
    QSignalSpy modified(&model, &ZAVTreeModel::signalModified);
    QSignalSpy simulation(&model, &ZAVTreeModel::triggerSimulation);
    // With two columns, position 2 appends one, and the children must follow the root to three
    // columns.
    QVERIFY(model.insertColumns(2, 1));
    QCOMPARE(model.aChildren[1]->columnCount(), 3);
    // One call gives one signal of each kind, however many items got the new column.
    QCOMPARE(modified.count(), 1);
    QCOMPARE(simulation.count(), 1);
    // All three columns go at once, and a model without columns must report no rows either.
    QVERIFY(model.removeColumns(0, 3));
    QCOMPARE(model.rowCount(), 0);
}

void TstZAVTreeModel::resetAndDisplayRoot()
{
    TestTreeModel model;
    model.buildSample(1);
    QSignalSpy replaced(&model, &ZAVTreeModel::rootItemReplaced);
    // Without a display root of its own the model names the real root item in the signal.
    model.slotReset();
    // Only the last emission is read, so the test does not fix how often the signal is sent.
    QCOMPARE(replaced.last().at(0).value<ZAVTreeItem *>(), model.getRootItem());
    model.setDisplayRootItem(model.a);
    QCOMPARE(replaced.last().at(0).value<ZAVTreeItem *>(), model.a);
    // A reset keeps the chosen display root, so the signal must name a again and not fall back to
    // the real root.
    model.slotReset();
    QCOMPARE(replaced.last().at(0).value<ZAVTreeItem *>(), model.a);
    QCOMPARE(model.getDisplayRootItem(), model.a);
}

void TstZAVTreeModel::languageAndLookups()
{
    TestTreeModel model;
    QCOMPARE(model.getLanguage(), QStringLiteral("DEU"));
    // The code is passed in lower case and comes back in upper case, the form the phrase keys
    // below use as well.
    model.slotRefreshLanguageLabel(QStringLiteral("eng"));
    QCOMPARE(model.getLanguage(), QStringLiteral("ENG"));
    QVERIFY(model.getUuid().isNull());

    // PHR-LANG names the language of the text in PHR-TXT, and other keys carry their language
    // after the prefix. This phrase therefore gives ENG with "Stock" and DEU with "Bestand".
    QHash<QString, QString> phrase{{"PHR-LANG", "ENG"}, {"PHR-TXT", "Stock"}, {"PHR-DEU", "Bestand"}};
    QCOMPARE(ZAVTreeModel::phraseTranslations(phrase),
             (QHash<QString, QString>{{"ENG", "Stock"}, {"DEU", "Bestand"}}));
    // Here both PHR-TXT and PHR-DEU claim DEU, and PHR-TXT wins. QHash has no fixed iteration
    // order, so this precedence must not depend on which key is met first.
    phrase = {{"PHR-LANG", "DEU"}, {"PHR-TXT", "Lager"}, {"PHR-DEU", "ignored"}};
    QCOMPARE(ZAVTreeModel::phraseTranslations(phrase), (QHash<QString, QString>{{"DEU", "Lager"}}));

    model.buildSample(2);
    // The results are collected in a list owned by the caller, which starts out empty.
    QList<ZAVTreeItem *> found;
    model.findItems(QStringLiteral("A1"), QModelIndex(), &found);
    // Plain items are no objects: nothing to report.
    QVERIFY(found.isEmpty());
    QCOMPARE(ZAVTreeModel::getObjectName(model.aChildren[0]), QString());
}

// The tests that open a QTreeView need a widget application object, which this main sets up first.
QTEST_MAIN(TstZAVTreeModel)
#include "tst_zavtreemodel.moc"
