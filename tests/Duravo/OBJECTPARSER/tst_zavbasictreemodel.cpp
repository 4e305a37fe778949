// The editable tree model with undo: structural edits and value changes through the undo stack,
// macros, column operations, hooks that refuse, and who frees detached items. A model tester
// watches every model for inconsistent notifications.

#include "zavbasictreeitem.h"
#include "zavbasictreemodel.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include <climits>

#include <memory>

namespace {

// Records the hooks and can refuse each kind of edit.
class HookModel : public ZAVBasicTreeModel
{
public:
    // While these flags stay false the hooks let every edit through, so building the tree in
    // init() is not disturbed; a test sets a flag afterwards.
    bool refuseInsert = false;
    bool refuseRemove = false;
    bool refuseSetData = false;
    // One line for each insertion or removal hook call, in call order. Value changes are not
    // logged.
    QStringList calls;

protected:
    bool beforeInsertItem(ZAVBasicTreeItem *, ZAVBasicTreeItem *item, int row, ActionOptions options) override
    {
        // The row is logged as the hook receives it and the options in hexadecimal, so option bits
        // can be read directly from the text. The line is written before the answer is given, so a
        // refused call is logged too.
        calls << QStringLiteral("beforeInsert %1 %2 %3").arg(item->objectName()).arg(row).arg(int(options), 0, 16);
        return !refuseInsert;
    }
    bool beforeRemoveItem(ZAVBasicTreeItem *item, ActionOptions options) override
    {
        calls << QStringLiteral("beforeRemove %1 %2").arg(item->objectName()).arg(int(options), 0, 16);
        return !refuseRemove;
    }
    bool beforeSetData(ZAVBasicTreeItem *, int, const QVariant &, int, ActionOptions) override
    {
        return !refuseSetData;
    }
};

// The new item has no parent. Whoever calls this owns it until a model accepts it; after a refused
// insertion it is still the caller's to free.
ZAVBasicTreeItem *named(const QString &name)
{
    auto *item = new ZAVBasicTreeItem;
    item->setObjectName(name);
    return item;
}

// Lists the direct children in row order, so one comparison checks both which items are present
// and where they stand.
QStringList names(const ZAVBasicTreeItem *parent)
{
    QStringList out;
    for (ZAVBasicTreeItem *child : parent->childItems())
        out << child->objectName();
    return out;
}

// deleteLater() destroys an object only once its DeferredDelete event is delivered, and a running
// test function does not return to an event loop by itself. Sending those events here, for every
// receiver, lets a test check right afterwards who was freed.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Each test function, and each of its data rows, starts from a fresh model with one top-level item
// p that has the children a, b and c. The setup leaves the undo stack empty, so the tests can
// compare absolute command counts.
class TestZAVBasicTreeModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void insertClampsTheRowAndReplaysWithTheMarker_data();
    void insertClampsTheRowAndReplaysWithTheMarker();
    void insertingAnExistingChildMovesIt();
    void moveDownAnnouncesTheDestinationAndUndoes();
    void topLevelMovesUndoAndRedo_data();
    void topLevelMovesUndoAndRedo();
    void setDataGoesThroughTheStack_data();
    void setDataGoesThroughTheStack();
    void consecutiveChangesUndoOneByOneWithTheMarker();
    void headerDataLivesInTheRoot();
    void commandMacrosDoNotNest();
    void removeRowsIsOneUndoStep();
    void insertItemsAndTheirMacro();
    void undoOfSeveralRemovalsRestoresEveryPosition();
    void columnOperationsCarryValuesAndHeaders();
    void modelWithoutColumns();
    void cyclesAndDoublePlacesAreRefused();
    void refusingHooksChangeNothing_data();
    void refusingHooksChangeNothing();
    void refusedEditKeepsTheRedoHistory();
    void undoneAddIsFreedWhenDiscarded();
    void discardedRemoveFreesTheItem();
    void commandsFreeOnlyWhatTheyLeftDetached();
    void undoLimitDropsOldCommandsNotItems();
    void foreignStackOutlivesTheModel();

private:
    std::unique_ptr<HookModel> mModel;
    // Declared after the model, so it is also destroyed before it when cleanup() has not reset it.
    std::unique_ptr<QAbstractItemModelTester> mTester;
    // The tree owns this item, so the pointer is stale from cleanup() until the next init() sets
    // it again.
    ZAVBasicTreeItem *mParent = nullptr; // top-level item with children a, b, c
};

// Builds the common tree through appendRow(), which pushes no undo command: a test that then makes
// one recorded edit expects a stack count of exactly 1.
void TestZAVBasicTreeModel::init()
{
    mModel.reset(new HookModel);
    // Three columns make 0 to 2 the valid column numbers; the tests use 3 as the first one
    // outside.
    mModel->insertColumns(0, 3);
    // Attached before the rows are added, so the notifications of the setup are checked as well.
    // In this mode an inconsistency is reported as a failure of the running test.
    mTester.reset(new QAbstractItemModelTester(mModel.get(), QAbstractItemModelTester::FailureReportingMode::QtTest));
    mParent = named(QStringLiteral("p"));
    QVERIFY(mModel->appendRow(mParent, mModel->getRootItem()));
    for (const char *n : {"a", "b", "c"})
        QVERIFY(mModel->appendRow(named(QLatin1String(n)), mParent));
    // Drops whatever the setup logged, so a test compares only the hook calls of its own edits.
    mModel->calls.clear();
}

void TestZAVBasicTreeModel::cleanup()
{
    // The tester goes first because it observes the model. The flush at the end delivers deletions
    // still pending, so none of them reaches into the next test.
    mTester.reset();
    mModel.reset();
    flushDeletes();
}

void TestZAVBasicTreeModel::insertClampsTheRowAndReplaysWithTheMarker_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a negative row inserts first") << -5 << QStringList{"n", "a", "b", "c"};
    QTest::newRow("a row far beyond the end appends") << 99 << QStringList{"a", "b", "c", "n"};
}

// Inserts with a row outside 0 to 3 and follows the command through undo and redo. The row is
// clamped for the tree, but the command keeps the row it was given and clamps it again on redo.
void TestZAVBasicTreeModel::insertClampsTheRowAndReplaysWithTheMarker()
{
    QFETCH(int, row);
    QFETCH(QStringList, expected);
    QSignalSpy inserted(mModel.get(), &ZAVBasicTreeModel::itemInserted);
    // A QPointer turns null when its object is destroyed, so the check after the undo proves that
    // the item was detached and not deleted.
    QPointer<ZAVBasicTreeItem> item = named(QStringLiteral("n"));

    QVERIFY(mModel->insertItem(mParent, item, row, ZAVBasicTreeModel::AllActions));
    QCOMPARE(names(mParent), expected);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(mModel->getUndoStack()->count(), 1);

    mModel->getUndoStack()->undo();
    QCOMPARE(names(mParent), (QStringList{"a", "b", "c"}));
    QVERIFY(item && !item->parentItem());
    mModel->getUndoStack()->redo();
    QCOMPARE(names(mParent), expected);
    // The push is the user's edit; undo and redo replay it with the marker (0x40).
    QCOMPARE(mModel->calls, (QStringList{QStringLiteral("beforeInsert n %1 f").arg(row), "beforeRemove n 4e",
                                         QStringLiteral("beforeInsert n %1 4f").arg(row)}));
}

void TestZAVBasicTreeModel::insertingAnExistingChildMovesIt()
{
    ZAVBasicTreeItem *a = mParent->child(0);
    QSignalSpy moved(mModel.get(), &QAbstractItemModel::rowsMoved);
    // The item already is a child of this parent, so the call counts as a move. Row 2 is the
    // position it has afterwards: a leaves row 0, b and c close up, and a ends behind them.
    QVERIFY(mModel->insertItem(mParent, a, 2, ZAVBasicTreeModel::NoAction));
    QCOMPARE(names(mParent), (QStringList{"b", "c", "a"}));
    // One rowsMoved signal shows that the views see a real move and not a removal followed by an
    // insertion.
    QCOMPARE(moved.count(), 1);
    // The same below the invisible root.
    ZAVBasicTreeItem *q = named(QStringLiteral("q"));
    QVERIFY(mModel->appendRow(q, mModel->getRootItem()));
    moved.clear();
    QVERIFY(mModel->insertItem(mModel->getRootItem(), q, 0, ZAVBasicTreeModel::NoAction));
    QCOMPARE(names(mModel->getRootItem()), (QStringList{"q", "p"}));
    QCOMPARE(moved.count(), 1);
}

void TestZAVBasicTreeModel::topLevelMovesUndoAndRedo_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("newParent"); // empty: the invisible root
    // The row the item has after the move, counted among the children of the new parent. Moving p
    // to 2 in p, q, r therefore gives q, r, p.
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("topLevel");
    QTest::addColumn<QStringList>("belowP");

    const QStringList abc{"a", "b", "c"};
    QTest::newRow("the first top-level item moves to the end") << "p" << "" << 2 << QStringList{"q", "r", "p"} << abc;
    QTest::newRow("the last top-level item moves to the front") << "r" << "" << 0 << QStringList{"r", "p", "q"} << abc;
    QTest::newRow("a top-level item moves one down") << "q" << "" << 2 << QStringList{"p", "r", "q"} << abc;
    // With a change of parent the row is a plain insertion position: q goes to 1 in a, b, c and
    // gives a, q, b, c, while the top level closes up to p, r.
    QTest::newRow("a top-level item moves below another item")
        << "q" << "p" << 1 << QStringList{"p", "r"} << QStringList{"a", "q", "b", "c"};
    QTest::newRow("a child moves to the top level")
        << "b" << "" << 1 << QStringList{"p", "b", "q", "r"} << QStringList{"a", "c"};
}

// Looks up the item and the target by name, moves the item as a recorded edit, and checks both
// affected child lists after the move, the undo and the redo. Both lists matter because a move
// between parents changes each of them.
void TestZAVBasicTreeModel::topLevelMovesUndoAndRedo()
{
    QFETCH(QString, item);
    QFETCH(QString, newParent);
    QFETCH(int, row);
    QFETCH(QStringList, topLevel);
    QFETCH(QStringList, belowP);

    ZAVBasicTreeItem *root = mModel->getRootItem();
    QVERIFY(mModel->appendRow(named(QStringLiteral("q")), root));
    QVERIFY(mModel->appendRow(named(QStringLiteral("r")), root));
    ZAVBasicTreeItem *moving = nullptr;
    // The moving item may stand at the top level or below p, so both lists are searched. The names
    // are unique across them.
    for (ZAVBasicTreeItem *candidate : root->childItems() + mParent->childItems()) {
        if (candidate->objectName() == item)
            moving = candidate;
    }
    // An empty name selects the root. Otherwise the target stays null until the loop finds the
    // name, so a wrong name in a data row fails at the check below and does not move anything.
    ZAVBasicTreeItem *target = newParent.isEmpty() ? root : nullptr;
    for (ZAVBasicTreeItem *candidate : root->childItems()) {
        if (candidate->objectName() == newParent)
            target = candidate;
    }
    QVERIFY(moving && target);
    const QStringList topBefore = names(root);
    const QStringList belowBefore = names(mParent);
    const int stackBefore = mModel->getUndoStack()->count();
    QSignalSpy itemMoved(mModel.get(), &ZAVBasicTreeModel::itemMoved);

    QVERIFY(mModel->moveItem(moving, target, row, ZAVBasicTreeModel::AllActions));
    QCOMPARE(names(root), topLevel);
    QCOMPARE(names(mParent), belowP);
    QCOMPARE(itemMoved.count(), 1);
    QCOMPARE(mModel->getUndoStack()->count(), stackBefore + 1);
    // The model's index must agree with the row the item itself reports, otherwise views would
    // address the wrong line after the move.
    QCOMPARE(mModel->index(moving, 0).row(), moving->row());

    mModel->getUndoStack()->undo();
    QCOMPARE(names(root), topBefore);
    QCOMPARE(names(mParent), belowBefore);
    mModel->getUndoStack()->redo();
    QCOMPARE(names(root), topLevel);
    QCOMPARE(names(mParent), belowP);
}

// Moves a from row 0 to row 2 of the same parent. The caller gives the final row, but Qt expects
// the row in front of which the item goes, counted while it is still in its old place: 2 + 1 = 3.
// Passing 2 to Qt would announce a position before c.
void TestZAVBasicTreeModel::moveDownAnnouncesTheDestinationAndUndoes()
{
    ZAVBasicTreeItem *a = mParent->child(0);
    QSignalSpy aboutToMove(mModel.get(), &QAbstractItemModel::rowsAboutToBeMoved);
    QSignalSpy itemMoved(mModel.get(), &ZAVBasicTreeModel::itemMoved);

    QVERIFY(mModel->moveItem(a, mParent, 2, ZAVBasicTreeModel::AllActions));
    QCOMPARE(aboutToMove.count(), 1);
    QCOMPARE(aboutToMove.at(0).at(4).toInt(), 3); // Qt's destination: before old row 3
    QCOMPARE(names(mParent), (QStringList{"b", "c", "a"}));
    QCOMPARE(itemMoved.count(), 1);

    mModel->getUndoStack()->undo();
    QCOMPARE(names(mParent), (QStringList{"a", "b", "c"}));
    mModel->getUndoStack()->redo();
    QCOMPARE(names(mParent), (QStringList{"b", "c", "a"}));

    // Valid final rows for three children are 0 to 2. Both calls are refused and push nothing, so
    // the count below is still the one command of the first move.
    QVERIFY(!mModel->moveItem(a, mParent, -1, ZAVBasicTreeModel::AllActions));
    QVERIFY(!mModel->moveItem(a, mParent, 3, ZAVBasicTreeModel::AllActions)); // target 4 of 3
    QCOMPARE(mModel->getUndoStack()->count(), 1);
}

void TestZAVBasicTreeModel::setDataGoesThroughTheStack_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("accepted");
    // Writing with the display role is refused, although reading with it returns the value stored
    // under the edit role, as the checks in the test show.
    QTest::newRow("the display role is refused and nothing is pushed") << 2 << int(Qt::DisplayRole) << false;
    QTest::newRow("the edit role is stored and pushed") << 2 << int(Qt::EditRole) << true;
    // The model has the columns 0 to 2, so 3 is the first number past the end.
    QTest::newRow("a column outside the model is refused") << 3 << int(Qt::EditRole) << false;
    QTest::newRow("a negative column is refused") << -1 << int(Qt::EditRole) << false;
}

// A call without options is recorded for undo. An accepted change gives exactly one command and
// one dataChanged signal, a refused one gives neither.
void TestZAVBasicTreeModel::setDataGoesThroughTheStack()
{
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(bool, accepted);
    ZAVBasicTreeItem *b = mParent->child(1);
    QSignalSpy changed(mModel.get(), &QAbstractItemModel::dataChanged);

    QCOMPARE(mModel->setData(b, column, QStringLiteral("v"), role), accepted);
    QCOMPARE(mModel->getUndoStack()->count(), accepted ? 1 : 0);
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    if (accepted) {
        const QModelIndex cell = mModel->index(b, column);
        QCOMPARE(mModel->data(cell, Qt::DisplayRole).toString(), QStringLiteral("v"));
        QCOMPARE(mModel->data(cell, Qt::EditRole).toString(), QStringLiteral("v"));
        // The first argument of dataChanged is the top left index, which has to be the changed
        // cell itself.
        QCOMPARE(changed.at(0).at(0).toModelIndex(), cell);
    }
}

// Changes one cell twice and undoes both steps. The slot reads the marker property while
// itemChanged is being delivered, because afterwards it reads as false again and could no longer
// be told from a user's edit.
void TestZAVBasicTreeModel::consecutiveChangesUndoOneByOneWithTheMarker()
{
    ZAVBasicTreeItem *a = mParent->child(0);
    QList<QVariant> markerDuringSignal;
    connect(mModel.get(), &ZAVBasicTreeModel::itemChanged, this,
            [&](ZAVBasicTreeItem *item) { markerDuringSignal << item->property("ZAVBasicTreeModel::FromUndo"); });

    QVERIFY(mModel->setData(mModel->index(a, 1), QStringLiteral("one"), Qt::EditRole));
    QVERIFY(mModel->setData(mModel->index(a, 1), QStringLiteral("two"), Qt::EditRole));
    // Two changes of the same cell stay two commands. If they were merged, the first undo would
    // skip the value "one".
    QCOMPARE(mModel->getUndoStack()->count(), 2);

    mModel->getUndoStack()->undo();
    QCOMPARE(a->data(1, Qt::EditRole).toString(), QStringLiteral("one"));
    QCOMPARE(a->property("ZAVBasicTreeModel::FromUndo").toBool(), false);
    mModel->getUndoStack()->undo();
    // The cell had no value before the first change, and undo brings back exactly that, an invalid
    // QVariant and not an empty text.
    QVERIFY(!a->data(1, Qt::EditRole).isValid());
    // Four signals arrived: two from the pushes, when the property had not been set yet, and two
    // from the undos, when it was true.
    QCOMPARE(markerDuringSignal, (QList<QVariant>{QVariant(), QVariant(), true, true}));
}

void TestZAVBasicTreeModel::headerDataLivesInTheRoot()
{
    // The signal carries a Qt::Orientation, and QSignalSpy can record an argument only if its type
    // is registered, so this has to come before the spy.
    qRegisterMetaType<Qt::Orientation>();
    QSignalSpy header(mModel.get(), &QAbstractItemModel::headerDataChanged);
    // Stored as the header of column 0 whatever the orientation, announced as given.
    QVERIFY(mModel->setHeaderData(0, QStringLiteral("Zero"), Qt::Vertical, Qt::EditRole));
    QCOMPARE(header.count(), 1);
    QCOMPARE(header.at(0).at(0).value<Qt::Orientation>(), Qt::Vertical);
    // Headers can be read back horizontally only, although this one was written with the vertical
    // orientation.
    QVERIFY(!mModel->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    QCOMPARE(mModel->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Zero"));
    // A section beyond the columns is stored for later but not announced.
    QVERIFY(mModel->setHeaderData(5, QStringLiteral("Five"), Qt::Horizontal, Qt::EditRole));
    // Still the one signal from before: section 5 lies outside the columns 0 to 2.
    QCOMPARE(header.count(), 1);
    QCOMPARE(mModel->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Five"));

    // The highest accepted section is 4000000. The next number and a negative one are refused.
    QVERIFY(mModel->setHeaderData(4000000, QStringLiteral("x"), Qt::Horizontal, Qt::EditRole));
    QVERIFY(!mModel->setHeaderData(4000001, QStringLiteral("x"), Qt::Horizontal, Qt::EditRole));
    QVERIFY(!mModel->setHeaderData(-1, QStringLiteral("x"), Qt::Horizontal, Qt::EditRole));
}

// While a macro is open, a second begin has no effect and an end with another name is passed over.
// Both value changes therefore land in the first macro, which is one command on the stack.
void TestZAVBasicTreeModel::commandMacrosDoNotNest()
{
    QUndoStack *stack = mModel->getUndoStack();
    ZAVBasicTreeItem *a = mParent->child(0);
    mModel->beginCommandMacro(QString());
    mModel->beginCommandMacro(QStringLiteral("Other"));
    QVERIFY(mModel->setData(a, 0, QStringLiteral("x"), Qt::EditRole));
    mModel->endCommandMacro(QStringLiteral("Other")); // not the open one: stays open
    QVERIFY(mModel->setData(a, 1, QStringLiteral("y"), Qt::EditRole));
    // QUndoStack answers canUndo() with false while a macro is being composed, so this shows that
    // the end with the other name closed nothing.
    QVERIFY(!stack->canUndo()); // still inside the macro

    // Ending with false closes the open macro and takes its edits back, as the two invalid values
    // below show. The macro begun with QString() carries the text CommandMacro.
    mModel->endCommandMacro(false);
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QStringLiteral("CommandMacro"));
    QVERIFY(!a->data(0, Qt::EditRole).isValid());
    QVERIFY(!a->data(1, Qt::EditRole).isValid());

    mModel->beginCommandMacro(QStringLiteral("Kept"));
    QVERIFY(mModel->setData(a, 0, QStringLiteral("z"), Qt::EditRole));
    mModel->endCommandMacro(QStringLiteral("Kept"));
    // The last entry is read, so the check does not depend on whether the macro taken back before
    // is still on the stack.
    QCOMPARE(stack->text(stack->count() - 1), QStringLiteral("Kept"));
    QCOMPARE(a->data(0, Qt::EditRole).toString(), QStringLiteral("z"));
}

// Removes b and c from a, b, c, d with one call. The views get one rowsRemoved signal for each
// row, while the user gets a single undo step.
void TestZAVBasicTreeModel::removeRowsIsOneUndoStep()
{
    mModel->appendRow(named(QStringLiteral("d")), mParent);
    const QModelIndex parentIndex = mModel->index(mParent, 0);
    QSignalSpy removed(mModel.get(), &QAbstractItemModel::rowsRemoved);

    QVERIFY(mModel->removeRows(1, 2, parentIndex));
    QCOMPARE(names(mParent), (QStringList{"a", "d"}));
    QCOMPARE(removed.count(), 2);
    QCOMPARE(mModel->getUndoStack()->count(), 1);
    // The second number is the end and is exclusive: start 1 plus count 2 gives 3, and the rows
    // removed are 1 and 2.
    QCOMPARE(mModel->getUndoStack()->text(0), QStringLiteral("Remove rows(1-3)"));

    mModel->getUndoStack()->undo();
    QCOMPARE(names(mParent), (QStringList{"a", "b", "c", "d"}));
    QVERIFY(!mModel->removeRows(5, 1, parentIndex)); // nothing there: reported, not hidden
    QVERIFY(!mModel->removeRows(0, 0, parentIndex));

    // A macro the caller opened survives removeRows.
    mModel->beginCommandMacro(QStringLiteral("Mine"));
    // With a macro already open, removeRow() must neither start nor end one of its own. If it
    // closed the open one, the value change that follows would become a separate command, and the
    // single undo below would restore only part of the edit.
    QVERIFY(mModel->removeRow(0, parentIndex));
    QVERIFY(mModel->setData(mParent, 0, QStringLiteral("x"), Qt::EditRole));
    mModel->endCommandMacro(QStringLiteral("Mine"));
    QCOMPARE(mModel->getUndoStack()->text(mModel->getUndoStack()->count() - 1), QStringLiteral("Mine"));
    mModel->getUndoStack()->undo();
    QCOMPARE(names(mParent), (QStringList{"a", "b", "c", "d"}));
    QVERIFY(!mParent->data(0, Qt::EditRole).isValid());
}

void TestZAVBasicTreeModel::insertItemsAndTheirMacro()
{
    ZAVBasicTreeItem *b = mParent->child(1);
    // Each item is inserted at the same row, so every new one pushes the earlier ones down: x,
    // then y, x, then z, y, x. Without actions nothing reaches the undo stack.
    QVERIFY(mModel->insertItems(b, {named("x"), named("y"), named("z")}, 0, ZAVBasicTreeModel::NoAction));
    QCOMPARE(names(b), (QStringList{"z", "y", "x"}));
    QCOMPARE(mModel->getUndoStack()->count(), 0);

    ZAVBasicTreeItem *c = mParent->child(2);
    QVERIFY(mModel->insertItems(c, {named("x"), named("y"), named("z")}, 0, ZAVBasicTreeModel::AllActions));
    QCOMPARE(names(c), (QStringList{"z", "y", "x"}));
    // The three insertions are grouped into one command, so one undo empties c again.
    QCOMPARE(mModel->getUndoStack()->count(), 1);
    QCOMPARE(mModel->getUndoStack()->text(0), QStringLiteral("Add 3 items"));
    mModel->getUndoStack()->undo();
    QCOMPARE(c->childCount(), 0);
    // An empty list is reported as a failure.
    QVERIFY(!mModel->insertItems(c, {}, 0, ZAVBasicTreeModel::AllActions));
}

void TestZAVBasicTreeModel::undoOfSeveralRemovalsRestoresEveryPosition()
{
    for (const char *n : {"d", "e", "f"})
        mModel->appendRow(named(QLatin1String(n)), mParent);
    const QStringList all{"a", "b", "c", "d", "e", "f"};
    // These are b, c, d and f. The pointers are collected before anything is removed, because each
    // removal shifts the rows behind it.
    QList<ZAVBasicTreeItem *> doomed{mParent->child(1), mParent->child(2), mParent->child(3), mParent->child(5)};

    QVERIFY(mModel->removeItems(doomed, ZAVBasicTreeModel::AllActions));
    QCOMPARE(names(mParent), (QStringList{"a", "e"}));
    QCOMPARE(mModel->getUndoStack()->text(0), QStringLiteral("Remove 4 items"));
    // Whatever order the removals ran in, undo puts each item back where it stood.
    mModel->getUndoStack()->undo();
    QCOMPARE(names(mParent), all);
    mModel->getUndoStack()->redo();
    QCOMPARE(names(mParent), (QStringList{"a", "e"}));
    // The second undo runs on what the redo left behind, so it shows that the positions are still
    // right after a full round.
    mModel->getUndoStack()->undo();
    QCOMPARE(names(mParent), all);
}

// Moves columns back and forth and checks that values of different roles, values of nested items
// and the headers all travel with their column.
void TestZAVBasicTreeModel::columnOperationsCarryValuesAndHeaders()
{
    ZAVBasicTreeItem *a = mParent->child(0);
    auto *grandChild = named(QStringLiteral("g"));
    mModel->appendRow(grandChild, a);
    for (int column = 0; column < 3; ++column) {
        mModel->setHeaderData(column, QStringLiteral("H%1").arg(column), Qt::Horizontal, Qt::EditRole);
        // Set on the item itself and not through the model. The grandchild's values use the tool
        // tip role, so the test does not depend on the edit role alone.
        a->setData(column, QStringLiteral("a%1").arg(column), Qt::EditRole);
        grandChild->setData(column, column, Qt::ToolTipRole);
    }
    // Two new columns before column 1 turn the old 1 into 3 and the old 2 into 4. The new column 1
    // is empty.
    QVERIFY(mModel->insertColumns(1, 2));
    QCOMPARE(mModel->columnCount(), 5);
    QCOMPARE(a->data(3, Qt::EditRole).toString(), QStringLiteral("a1"));
    QCOMPARE(a->data(4, Qt::EditRole).toString(), QStringLiteral("a2"));
    QVERIFY(!a->data(1, Qt::EditRole).isValid());
    QCOMPARE(grandChild->data(4, Qt::ToolTipRole).toInt(), 2);
    QCOMPARE(mModel->headerData(3, Qt::Horizontal).toString(), QStringLiteral("H1"));

    // With five columns, 5 would still append; 6 leaves a gap and is refused.
    QVERIFY(!mModel->insertColumns(6, 1));
    // A count whose last column number would pass the int range is refused, nothing changes.
    QVERIFY(!mModel->insertColumns(5, INT_MAX));
    QCOMPARE(mModel->columnCount(), 5);
    // Columns 4 and 5 are asked for, but 4 is the last one. The whole call is refused and column 4
    // is not removed either.
    QVERIFY(!mModel->removeColumns(4, 2));
    // Takes away the old column 0 and one empty column, so a1 moves from 3 to 1 and H2 from 4 to
    // 2.
    QVERIFY(mModel->removeColumns(0, 2));
    QCOMPARE(a->data(1, Qt::EditRole).toString(), QStringLiteral("a1"));
    QCOMPARE(mModel->headerData(2, Qt::Horizontal).toString(), QStringLiteral("H2"));
    // Removing the last columns leaves no top-level rows. This differs from a model that never had
    // columns, which does accept a row.
    QVERIFY(mModel->removeColumns(0, 3));
    QCOMPARE(mModel->rowCount(), 0);
}

// A row can be added and is counted before any column exists, but no valid index can be formed for
// it, because an index needs a column.
void TestZAVBasicTreeModel::modelWithoutColumns()
{
    mTester.reset();
    ZAVBasicTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.appendRow(named(QStringLiteral("x")), model.getRootItem()));
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.index(0, 0).isValid());
    // An item outside the tree is only scheduled for deletion.
    QPointer<ZAVBasicTreeItem> loose = named(QStringLiteral("loose"));
    QVERIFY(model.deleteItem(loose));
    // Still alive here, since the deletion is deferred; the item goes when the posted events are
    // delivered.
    QVERIFY(loose);
    flushDeletes();
    QVERIFY(!loose);
}

// An item may stand in one place only and never below itself. Each refused call must leave the
// tree, the loose items and the undo stack as they were.
void TestZAVBasicTreeModel::cyclesAndDoublePlacesAreRefused()
{
    ZAVBasicTreeItem *a = mParent->child(0);
    ZAVBasicTreeItem *b = mParent->child(1);
    auto *under = named(QStringLiteral("u"));
    mModel->appendRow(under, a);
    // Into its own subtree, and a second place for an item that has one.
    QVERIFY(!mModel->moveItem(a, under, 0, ZAVBasicTreeModel::AllActions));
    // insertItem() turns into a move only when the item already is a child of the given parent.
    // Here u stands below a and the parent is b, so the call is refused.
    QVERIFY(!mModel->insertItem(b, under, 0, ZAVBasicTreeModel::AllActions));
    std::unique_ptr<ZAVBasicTreeItem> loose(named(QStringLiteral("l")));
    auto *looseChild = named(QStringLiteral("lc"));
    loose->insertChild(0, looseChild, ZAVBasicTreeModel::NoAction);
    // The cycle check also covers items outside the model: loose would become a child of its own
    // child.
    QVERIFY(!mModel->insertItem(looseChild, loose.get(), 0, ZAVBasicTreeModel::NoAction));
    QCOMPARE(names(a), QStringList{"u"});
    QCOMPARE(b->childCount(), 0);
    QCOMPARE(mModel->getUndoStack()->count(), 0);
}

void TestZAVBasicTreeModel::refusingHooksChangeNothing_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("a refused insertion") << "insert";
    QTest::newRow("a refused move is refused before the views hear of it") << "move";
    QTest::newRow("a refused removal announces nothing") << "remove";
    QTest::newRow("a refused value change") << "set";
}

void TestZAVBasicTreeModel::refusingHooksChangeNothing()
{
    QFETCH(QString, edit);
    // Set after init(), so the tree could still be built. All three refusals are active, and each
    // data row tries one kind of edit against them.
    mModel->refuseInsert = mModel->refuseRemove = mModel->refuseSetData = true;
    // The signals sent before a change are watched, because a refusal that came after one of them
    // would leave the views waiting for a change that never happens.
    QSignalSpy inserted(mModel.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy moved(mModel.get(), &QAbstractItemModel::rowsAboutToBeMoved);
    QSignalSpy removed(mModel.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy aboutToRemove(mModel.get(), &ZAVBasicTreeModel::signalItemAboutToBeRemoved);
    QSignalSpy changed(mModel.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy modified(mModel.get(), &ZAVBasicTreeModel::signalModified);
    ZAVBasicTreeItem *a = mParent->child(0);
    // A refused insertion does not take the item, so the test keeps ownership and frees it at the
    // end.
    std::unique_ptr<ZAVBasicTreeItem> fresh(named(QStringLiteral("n")));

    // Starts as true, so the check below passes only if the chosen edit really answered false.
    bool result = true;
    if (edit == QLatin1String("insert"))
        result = mModel->insertItem(mParent, fresh.get(), 0, ZAVBasicTreeModel::AllActions);
    else if (edit == QLatin1String("move"))
        result = mModel->moveItem(a, mParent, 2, ZAVBasicTreeModel::AllActions);
    else if (edit == QLatin1String("remove"))
        result = mModel->removeItem(a, ZAVBasicTreeModel::AllActions);
    else
        result = mModel->setData(a, 0, QStringLiteral("v"), Qt::EditRole);

    QVERIFY(!result);
    QCOMPARE(names(mParent), (QStringList{"a", "b", "c"}));
    QVERIFY(!fresh->parentItem()); // still the caller's
    QVERIFY(!a->data(0, Qt::EditRole).isValid());
    QCOMPARE(inserted.count() + moved.count() + removed.count() + aboutToRemove.count(), 0);
    QCOMPARE(changed.count() + modified.count(), 0);
    QCOMPARE(mModel->getUndoStack()->count(), 0);
}

// QUndoStack::push() discards all undone commands. The hook must therefore be asked before
// anything is pushed, or a refused edit would cost the user the redo history.
void TestZAVBasicTreeModel::refusedEditKeepsTheRedoHistory()
{
    ZAVBasicTreeItem *a = mParent->child(0);
    QVERIFY(mModel->setData(a, 0, QStringLiteral("v"), Qt::EditRole));
    mModel->getUndoStack()->undo();
    mModel->refuseSetData = true;
    QVERIFY(!mModel->setData(a, 0, QStringLiteral("w"), Qt::EditRole));
    QVERIFY(mModel->getUndoStack()->canRedo());
    mModel->refuseSetData = false;
    mModel->getUndoStack()->redo();
    QCOMPARE(a->data(0, Qt::EditRole).toString(), QStringLiteral("v"));
}

// After the undo nothing but the command holds the item. Pushing another command makes the stack
// destroy the undone one, which then has to free the item, as no tree will.
void TestZAVBasicTreeModel::undoneAddIsFreedWhenDiscarded()
{
    QPointer<ZAVBasicTreeItem> added = named(QStringLiteral("n"));
    QVERIFY(mModel->insertItem(mParent, added, 0, ZAVBasicTreeModel::AllActions));
    mModel->getUndoStack()->undo();
    // Any new command discards the undone add, and with it the item it holds.
    QVERIFY(mModel->setData(mParent, 0, QStringLiteral("v"), Qt::EditRole));
    flushDeletes();
    QVERIFY(!added);
}

void TestZAVBasicTreeModel::discardedRemoveFreesTheItem()
{
    QPointer<ZAVBasicTreeItem> b = mParent->child(1);
    QPointer<ZAVBasicTreeItem> bChild = named(QStringLiteral("bc"));
    // The child hangs below the removed item and has to be freed together with it.
    mModel->appendRow(bChild, b);
    QVERIFY(mModel->removeItem(b, ZAVBasicTreeModel::AllActions));
    // Clearing destroys the removal command while its item is detached, so the item is freed and
    // not left without an owner.
    mModel->getUndoStack()->clear();
    flushDeletes();
    QVERIFY(!b);
    QVERIFY(!bChild);
    QCOMPARE(names(mParent), (QStringList{"a", "c"}));
}

// A command may free its item only if the command itself left it detached. The four cases end with
// an item that is in a tree again or was detached by someone else, and destroying the commands
// must touch none of them.
void TestZAVBasicTreeModel::commandsFreeOnlyWhatTheyLeftDetached()
{
    QUndoStack *stack = mModel->getUndoStack();
    QPointer<ZAVBasicTreeItem> a = mParent->child(0);
    QPointer<ZAVBasicTreeItem> b = mParent->child(1);
    QPointer<ZAVBasicTreeItem> c = mParent->child(2);

    // A removal that was undone: the item is back in the tree.
    QVERIFY(mModel->removeItem(a, ZAVBasicTreeModel::AllActions));
    // The next push destroys this undone command, at a moment when a is in the tree again.
    stack->undo();
    // A removal whose item went back by other means.
    QVERIFY(mModel->removeItem(b, ZAVBasicTreeModel::AllActions));
    // The append is not recorded, so the removal command still counts as done although b has a
    // parent again.
    QVERIFY(mModel->appendRow(b, mParent));
    // An insertion in effect: the item belongs to the tree.
    QPointer<ZAVBasicTreeItem> added = named(QStringLiteral("n"));
    QVERIFY(mModel->insertItem(c, added, 0, ZAVBasicTreeModel::AllActions));
    // A removal whose item someone detached and kept.
    QVERIFY(mModel->removeItem(c, ZAVBasicTreeModel::AllActions));
    QVERIFY(mModel->appendRow(c, mParent));
    // This second removal is not recorded. c is detached now, but by the caller and not by the
    // recorded command.
    QVERIFY(mModel->removeItem(c, ZAVBasicTreeModel::NoAction));

    // Destroys the remaining commands; the flush makes a wrongly scheduled deletion visible to the
    // QPointer checks.
    stack->clear();
    flushDeletes();
    QVERIFY(a && b && c && added);
    QCOMPARE(names(mParent), (QStringList{"a", "b"}));
    QCOMPARE(added->parentItem(), c.data());
    // c was detached outside the undo stack, so the test owns it and has to free it.
    delete c;
}

void TestZAVBasicTreeModel::undoLimitDropsOldCommandsNotItems()
{
    // Accepted because the stack is still empty.
    QVERIFY(mModel->setUndoLimit(2));
    QList<QPointer<ZAVBasicTreeItem>> added;
    for (int i = 0; i < 4; ++i) {
        added << named(QStringLiteral("n%1").arg(i));
        QVERIFY(mModel->insertItem(mParent, added.last(), 3 + i, ZAVBasicTreeModel::AllActions));
    }
    // Four insertions with a limit of 2 drop the commands for n0 and n1. Their items stand in the
    // tree and must survive, which the names below confirm.
    QCOMPARE(mModel->getUndoStack()->count(), 2);
    flushDeletes();
    QCOMPARE(names(mParent), (QStringList{"a", "b", "c", "n0", "n1", "n2", "n3"}));
    QVERIFY(!mModel->setUndoLimit(5)); // only an empty stack takes a new limit

    // The default is static and is taken over by models constructed afterwards.
    ZAVBasicTreeModel::setDefaultUndoLimit(7);
    ZAVBasicTreeModel other;
    QCOMPARE(other.getUndoStack()->undoLimit(), 7);
    // The setting outlasts this test and would reach the models of the following ones, so it must
    // not stay at 7.
    ZAVBasicTreeModel::setDefaultUndoLimit(1000);
}

void TestZAVBasicTreeModel::foreignStackOutlivesTheModel()
{
    mTester.reset();
    // Declared outside the inner block, so the stack and its commands live longer than the model
    // they refer to.
    QUndoStack stack;
    QPointer<ZAVBasicTreeItem> removed;
    QPointer<ZAVBasicTreeItem> kept;
    {
        ZAVBasicTreeModel model;
        model.insertColumns(0, 1);
        model.setUndoStack(&stack);
        auto *p = named(QStringLiteral("p"));
        model.appendRow(p, model.getRootItem());
        removed = named(QStringLiteral("r"));
        kept = named(QStringLiteral("k"));
        QVERIFY(model.insertItem(p, removed, 0, ZAVBasicTreeModel::AllActions));
        QVERIFY(model.insertItem(p, kept, 0, ZAVBasicTreeModel::AllActions));
        // Two commands now refer to r, its insertion and its removal. The item is detached and
        // held by the stack, while k stays in the tree.
        QVERIFY(model.removeItem(removed, ZAVBasicTreeModel::AllActions));
        QVERIFY(model.setData(kept, 0, QStringLiteral("v"), Qt::EditRole));
        QCOMPARE(stack.count(), 4);
    }
    QVERIFY(!kept); // went with the tree
    QVERIFY(removed);
    // Undo and redo of a dead model do nothing; clearing frees what the commands held.
    stack.undo();
    stack.undo();
    stack.redo();
    stack.clear();
    flushDeletes();
    // r was detached when the model died, so it did not go with the tree and is freed only when
    // its commands are.
    QVERIFY(!removed);
}

QTEST_MAIN(TestZAVBasicTreeModel)
#include "tst_zavbasictreemodel.moc"
