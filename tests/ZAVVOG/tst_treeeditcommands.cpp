// Undo and redo of tree edits on a test-owned undo stack: the options each step replays with,
// macros, command texts, and what becomes of items when the stack lets its commands go.

#include "changetreeitemcmd.h"
#include "treefixtures.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QUndoStack>
#include <QtTest>

// Runs edits against a small sample tree whose model pushes them on an undo stack, then compares
// tree, stack and replay log after undo, redo, macro closing and clearing. The fixture members are
// rebuilt by init() and torn down by cleanup() around each test, so counts and command indexes
// start at zero. Most tests edit through the model with UserEdit and then drive the stack
// directly. The tests on item lifetime watch an item through a QPointer and flush deferred
// deletions before they judge whether it survived.
class TstTreeEditCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addUndoRedo();
    void removeUndoRedo();
    void moveUndoRedo();
    void changeUndoRedoAndNoMerge();
    void fromUndoMarkDuringReplay();
    void commandTexts();
    void changeOfSeveralItemsNamesEachOnce();
    void macrosGroupEdits();
    void closeMacroWithoutKeepUndoesGroup();
    void removeRowsIsOneMacro();
    void insertAndRemoveSeveral();
    void clearingStackAfterAddKeepsItem();
    void clearingStackAfterUndoneAddFreesItem();
    void discardedUndoneAddFreesItem();

private:
    TestTreeModel *model = nullptr;
    QUndoStack *stack = nullptr;
    QAbstractItemModelTester *tester = nullptr;
};

void TstTreeEditCommands::init()
{
    stack = new QUndoStack;
    model = new TestTreeModel;
    // The tester is attached before the sample is built, so the row signals of building are
    // checked as well as those of the test.
    tester = new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->buildSample(4);
    // The stack is handed over only after the sample is built, so building leaves no command and a
    // test's first edit is command 0.
    model->setUndoStack(stack);
}

void TstTreeEditCommands::cleanup()
{
    // The tester watches the model and has to go before it.
    delete tester;
    // The stack goes first while the model still lives, as a host keeps them.
    delete stack;
    delete model;
    // Items released with deleteLater() are destroyed here instead of during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstTreeEditCommands::addUndoRedo()
{
    ZAVTreeItem *x = TestTreeModel::makeItem("x");
    QVERIFY(model->insertItem(model->a, x, 1, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(stack->count(), 1);
    QCOMPARE(x->row(), 1);
    QVERIFY(model->log.contains("after-insert:1f"));
    // The log is emptied before each replay, because contains() would also match entries left by
    // an earlier step.
    model->log.clear();
    stack->undo();
    QCOMPARE(x->parentItem(), nullptr);
    // An undone add takes the item out of the tree but leaves the model as its QObject parent, so
    // parentItem() and parent() differ here.
    QCOMPARE(x->parent(), model);
    QVERIFY(model->log.contains("after-remove:5f"));
    model->log.clear();
    stack->redo();
    QCOMPARE(x->row(), 1);
    // Replays run with 5f where the first insert ran with 1f: as hexadecimal masks they differ by
    // one bit, 0x40.
    QVERIFY(model->log.contains("after-insert:5f"));
}

void TstTreeEditCommands::removeUndoRedo()
{
    ZAVTreeItem *victim = model->aChildren[2];
    QVERIFY(model->removeItem(victim, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(model->a->childCount(), 3);
    stack->undo();
    QCOMPARE(victim->parentItem(), model->a);
    // The same item object comes back, and at its old row 2 rather than at the end of the list.
    QCOMPARE(victim->row(), 2);
    stack->redo();
    QCOMPARE(victim->parentItem(), nullptr);
}

void TstTreeEditCommands::moveUndoRedo()
{
    ZAVTreeItem *moved = model->aChildren[1];
    QVERIFY(model->moveItem(moved, model->a, 3, ZAVTreeModelTypes::UserEdit));
    // The target row counts as the final position: moved from row 1 to 3, a1 ends last of the
    // four, after a0, a2 and a3. Reading 3 as "before the old row 3" would give row 2.
    QCOMPARE(moved->row(), 3);
    stack->undo();
    QCOMPARE(moved->row(), 1);
    QCOMPARE(model->a->getChildItems(), model->aChildren);
    // Pushing this move discards the undone one before it, so the later redo can only replay the
    // move to b.
    QVERIFY(model->moveItem(moved, model->b, 0, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(moved->parentItem(), model->b);
    stack->undo();
    QCOMPARE(model->a->getChildItems(), model->aChildren);
    stack->redo();
    QCOMPARE(moved->parentItem(), model->b);
}

void TstTreeEditCommands::changeUndoRedoAndNoMerge()
{
    ZAVTreeItem *item = model->aChildren[0];
    // Writing on the item itself bypasses the model and its stack, so this starting value is not
    // counted among the two commands below.
    item->setData(1, QStringLiteral("old"), Qt::EditRole);
    QVERIFY(model->setData(item, 1, QStringLiteral("one"), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QVERIFY(model->setData(item, 1, QStringLiteral("two"), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    // Two edits of the same cell stay two steps. If they merged, the first undo would jump from
    // "two" straight to "old" and lose "one".
    QCOMPARE(stack->count(), 2);
    stack->undo();
    QCOMPARE(item->data(1, Qt::EditRole).toString(), QStringLiteral("one"));
    stack->undo();
    QCOMPARE(item->data(1, Qt::EditRole).toString(), QStringLiteral("old"));
    stack->redo();
    stack->redo();
    QCOMPARE(item->data(1, Qt::EditRole).toString(), QStringLiteral("two"));
    // Unchanged values make no command.
    QVERIFY(!model->setData(item, 1, QStringLiteral("two"), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(stack->count(), 2);
}

// Records whether the item carried the undo mark while its value was written.
class MarkWatchingItem : public ZAVTreeItem
{
public:
    // Holds one entry per write, in the order of the writes.
    QList<bool> marks;
    bool setData(int column, const QVariant &value, int role) override
    {
        // The mark is read before the base class stores the value. An item without the property
        // yields an invalid QVariant, which reads as false.
        marks << property("ZAVTreeModel::FromUndo").toBool();
        return ZAVTreeItem::setData(column, value, role);
    }
};

void TstTreeEditCommands::fromUndoMarkDuringReplay()
{
    auto *item = new MarkWatchingItem;
    item->setColumnCount(2);
    model->appendItem(item, model->b);
    QVERIFY(model->setData(item, 1, 5, Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    stack->undo();
    stack->redo();
    // The three writes are the edit itself, unmarked, then the undo and the redo, both marked.
    QCOMPARE(item->marks, (QList<bool>{false, true, true}));
    // The mark has to be gone after the replay, or a later ordinary write would look like part of
    // an undo.
    QCOMPARE(item->property("ZAVTreeModel::FromUndo").toBool(), false);
}

void TstTreeEditCommands::commandTexts()
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("Label"));
    e.setAttribute(QStringLiteral("Name"), QStringLiteral("Label1"));
    ZAVTreeItem *x = TestTreeModel::makeItem("x");
    // The element is attached before the first command is pushed, so the add text can already use
    // its tag and Name attribute.
    x->setDomElement(e);
    model->insertItem(model->a, x, 0, ZAVTreeModelTypes::UserEdit);
    model->setData(x, 1, 3, Qt::EditRole, ZAVTreeModelTypes::UserEdit);
    model->moveItem(x, model->a, 2, ZAVTreeModelTypes::UserEdit);
    model->removeItem(model->aChildren[0], ZAVTreeModelTypes::UserEdit);
    QCOMPARE(stack->text(0), QStringLiteral("Add Label(Label1)"));
    QCOMPARE(stack->text(1), QStringLiteral("Change Label(Label1)"));
    QCOMPARE(stack->text(2), QStringLiteral("Move Label(Label1)"));
    // Here the text falls back to the class name and the item's own text, where the label's
    // commands show tag and Name.
    QCOMPARE(stack->text(3), QStringLiteral("Remove ZAVTreeItem(a0)"));
}

void TstTreeEditCommands::changeOfSeveralItemsNamesEachOnce()
{
    ZAVTreeItem *one = model->aChildren[0];
    ZAVTreeItem *two = model->aChildren[1];
    // The second item is renamed to differ from "a0" in case alone. Names are compared without
    // case, so the two count as one name in the text.
    two->setData(0, QStringLiteral("A0"), Qt::DisplayRole);
    ZAVTreeItem *three = model->aChildren[2];
    QMap<ZAVTreeItem *, QVariant> values{{one, 10}, {two, 20}, {three, 30}};
    QVERIFY(model->setData(values, 1, ChangeTreeItemCmd::PositionChange, Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(stack->count(), 1);
    // Map order is pointer order; the text names every distinct name once.
    const QString text = stack->text(0);
    QVERIFY2(text.startsWith(QStringLiteral("Change Position (")), qPrintable(text));
    // Which spelling survives depends on the pointer order of the map, so the count ignores case
    // too.
    QCOMPARE(text.count(QStringLiteral("a0"), Qt::CaseInsensitive), 1);
    QVERIFY(text.contains(QStringLiteral("a2")));
    QCOMPARE(three->data(1, Qt::EditRole).toInt(), 30);
    stack->undo();
    // Undo brings back the invalid QVariant of a cell that was never set, not a zero.
    QCOMPARE(one->data(1, Qt::EditRole), QVariant());
    QCOMPARE(three->data(1, Qt::EditRole), QVariant());

    // This command is never pushed, so the stack does not run it; only its text and id are looked
    // at. With 7 as the change kind, no word such as "Position" follows "Change".
    ChangeTreeItemCmd plain(model, QMap<ZAVTreeItem *, QVariant>{{one, 1}}, 1, Qt::EditRole, 7,
                            ZAVTreeModelTypes::UserEdit);
    QCOMPARE(plain.text(), QStringLiteral("Change (a0)"));
    QCOMPARE(plain.id(), 10);
}

void TstTreeEditCommands::macrosGroupEdits()
{
    // An empty name is replaced by "CommandMacro", and that is the name the macro must be ended
    // with.
    model->beginCommandMacro(QString());
    QCOMPARE(model->getOpenMacroText(), QStringLiteral("CommandMacro"));
    // A begin inside an open macro neither nests nor renames it, and ending with "second" leaves
    // the outer macro open.
    model->beginCommandMacro(QStringLiteral("second"));
    QCOMPARE(model->getOpenMacroText(), QStringLiteral("CommandMacro"));
    model->setData(model->aChildren[0], 1, 1, Qt::EditRole, ZAVTreeModelTypes::UserEdit);
    model->removeItem(model->aChildren[1], ZAVTreeModelTypes::UserEdit);
    model->endCommandMacro(QStringLiteral("second"));
    QCOMPARE(model->getOpenMacroText(), QStringLiteral("CommandMacro"));
    model->endCommandMacro(QStringLiteral("CommandMacro"));
    QCOMPARE(model->getOpenMacroText(), QString());
    // Both edits landed in one stack entry, so a single undo takes back the removal and the value
    // together.
    QCOMPARE(stack->count(), 1);
    stack->undo();
    QCOMPARE(model->a->getChildItems(), model->aChildren);
    QCOMPARE(model->aChildren[0]->data(1, Qt::EditRole), QVariant());
    stack->redo();
    QCOMPARE(model->a->childCount(), 3);
}

void TstTreeEditCommands::closeMacroWithoutKeepUndoesGroup()
{
    model->beginCommandMacro(QStringLiteral("paste"));
    ZAVTreeItem *x = TestTreeModel::makeItem("x");
    model->insertItem(model->b, x, 0, ZAVTreeModelTypes::UserEdit);
    model->setData(model->aChildren[0], 1, 1, Qt::EditRole, ZAVTreeModelTypes::UserEdit);
    // Closing with false ends the macro and takes back the edits made since it began.
    model->closeCommandMacro(false);
    QCOMPARE(model->b->childCount(), 0);
    QCOMPARE(model->aChildren[0]->data(1, Qt::EditRole), QVariant());
    QCOMPARE(model->getOpenMacroText(), QString());
    // The index is the stack's current position; 0 means nothing is left to undo.
    QCOMPARE(stack->index(), 0);
}

void TstTreeEditCommands::removeRowsIsOneMacro()
{
    QVERIFY(model->removeRows(1, 2, model->index(model->a, 0)));
    QCOMPARE(stack->count(), 1);
    // The second number is the first row plus the count, 1 + 2 = 3, while the rows removed are 1
    // and 2.
    QCOMPARE(stack->text(0), QStringLiteral("Remove rows(1-3)"));
    // With a stack the removed rows stay alive for the commands.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    stack->undo();
    // The comparison is by pointer, so undo must restore the very items that were removed, in
    // their old order.
    QCOMPARE(model->a->getChildItems(), model->aChildren);
}

void TstTreeEditCommands::insertAndRemoveSeveral()
{
    ZAVTreeItem *x = TestTreeModel::makeItem("x");
    ZAVTreeItem *y = TestTreeModel::makeItem("y");
    QVERIFY(model->insertItems(model->b, {x, y}, 0, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(stack->text(0), QStringLiteral("Add 2 items"));
    // Each goes to the same row: reverse order.
    QCOMPARE(model->b->getChildItems(), (QList<ZAVTreeItem *>{y, x}));
    // The list is given as x, y although the rows stand as y, x; undo must restore the order of
    // the rows, not of the list.
    QVERIFY(model->removeItems({x, y}, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(stack->text(1), QStringLiteral("Remove 2 items"));
    QCOMPARE(model->b->childCount(), 0);
    stack->undo();
    QCOMPARE(model->b->getChildItems(), (QList<ZAVTreeItem *>{y, x}));
    stack->undo();
    QCOMPARE(model->b->childCount(), 0);
}

void TstTreeEditCommands::clearingStackAfterAddKeepsItem()
{
    QPointer<ZAVTreeItem> x = TestTreeModel::makeItem("x");
    model->insertItem(model->a, x, 0, ZAVTreeModelTypes::UserEdit);
    // Clearing deletes the add command while its item is in the tree. The command must not free
    // the item then, since the tree still uses it.
    stack->clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(x);
    QCOMPARE(x->parentItem(), model->a);
    // The sample's four children plus x make five rows.
    QCOMPARE(model->rowCount(model->index(model->a, 0)), 5);
}

void TstTreeEditCommands::clearingStackAfterUndoneAddFreesItem()
{
    QPointer<ZAVTreeItem> x = TestTreeModel::makeItem("x");
    model->insertItem(model->a, x, 0, ZAVTreeModelTypes::UserEdit);
    stack->undo();
    stack->clear();
    // The item outlives the clear itself: it is released through a deferred deletion and goes when
    // the posted events are delivered.
    QVERIFY(x);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!x);
    QCOMPARE(model->a->getChildItems(), model->aChildren);
}

void TstTreeEditCommands::discardedUndoneAddFreesItem()
{
    QPointer<ZAVTreeItem> x = TestTreeModel::makeItem("x");
    model->insertItem(model->a, x, 0, ZAVTreeModelTypes::UserEdit);
    stack->undo();
    // A new command drops the undone one from the stack.
    model->setData(model->aChildren[0], 1, 1, Qt::EditRole, ZAVTreeModelTypes::UserEdit);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!x);
    // A trimmed stack lets go of an add that is still in the tree without touching it.
    stack->setUndoLimit(0);
    QPointer<ZAVTreeItem> y = TestTreeModel::makeItem("y");
    // QUndoStack takes a new limit only while it is empty, so the stack is cleared before the
    // limit becomes 1.
    stack->clear();
    stack->setUndoLimit(1);
    model->insertItem(model->a, y, 0, ZAVTreeModelTypes::UserEdit);
    // With a limit of 1, this second command pushes the add of y off the stack while y is still in
    // the tree.
    model->setData(model->aChildren[1], 1, 1, Qt::EditRole, ZAVTreeModelTypes::UserEdit);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(y);
    QCOMPARE(y->parentItem(), model->a);
}

QTEST_MAIN(TstTreeEditCommands)
#include "tst_treeeditcommands.moc"
