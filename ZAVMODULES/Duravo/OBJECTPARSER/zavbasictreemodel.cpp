/*
 * Turns requests to edit a tree of items into checked changes that reach views, hooks, signals and
 * the undo stack in a fixed order. A public edit that asks for undo, with a stack present, builds
 * a command, executes it and pushes it only on success; without a stack it goes straight to a core
 * operation. The structural core operations check the request, ask the before hook, change the
 * items between Qt's begin and end calls, then run the after hook and signals. The private object
 * holds what they share: the root, the column count, the current stack and the open macro's name.
 * Columns must be inserted before nested items, since a parent gets an index only when column 0
 * exists.
 */
#include "zavbasictreemodel.h"

#include <climits>

#include "addbasictreeitemcmd.h"
#include "changebasictreeitemcmd.h"
#include "movebasictreeitemcmd.h"
#include "removebasictreeitemcmd.h"
#include "zavbasictreeitem.h"

#include <QPointer>
#include <QUndoStack>

#include <algorithm>
#include <atomic>

namespace ZAVBasicTreeModelInternal {

// Shared by all models, but read only while one is constructed, so a new value affects later
// models and leaves existing stacks alone.
std::atomic<int> defaultUndoLimit{1000};

// Header sections beyond this are refused; negative sections fail the same test.
constexpr quint32 maxHeaderSection = 4000000;

// Name of the dynamic property that changeData sets to true on an item while a change is replayed,
// so the item's setData and signal listeners can tell a replay from a fresh edit.
const char fromUndoProperty[] = "ZAVBasicTreeModel::FromUndo";

} // namespace ZAVBasicTreeModelInternal

using namespace ZAVBasicTreeModelInternal;

// State shared by the model's methods; the model creates it in its constructor and fills in the
// root and the stack there.
class ZAVBasicTreeModelPrivate
{
public:
    // Set once in the constructor and cleared in the destructor. Its children are the top-level
    // items, and getItem falls back on it for an invalid index.
    ZAVBasicTreeItem *root = nullptr;
    // Stays alive until the model's destructor even after setUndoStack has chosen another stack,
    // because its commands may still hold items.
    std::unique_ptr<QUndoStack> ownStack;
    // The stack in use, own or foreign. As a QPointer it turns null when a foreign stack is
    // destroyed, and edits then run without undo.
    QPointer<QUndoStack> stack;
    // Empty means that no macro is open; otherwise it is the name that the text form of
    // endCommandMacro must match.
    QString macroText;
    // One count for the whole tree, changed only by insertColumns and removeColumns. While it is
    // 0, no item can have an index.
    int columnCount = 0;
};

ZAVBasicTreeModel::ZAVBasicTreeModel(QObject *parent) : QAbstractItemModel(parent), d(new ZAVBasicTreeModelPrivate)
{
    d->root = new ZAVBasicTreeItem;
    d->ownStack.reset(new QUndoStack);
    d->ownStack->setUndoLimit(defaultUndoLimit.load());
    d->stack = d->ownStack.get();
}

ZAVBasicTreeModel::~ZAVBasicTreeModel()
{
    // The own stack goes first: its commands free the items they hold detached, and must find
    // the tree still standing while they look at them.
    d->ownStack.reset();
    delete d->root;
    d->root = nullptr;
}

// --- addressing -----------------------------------------------------------------------------

ZAVBasicTreeItem *ZAVBasicTreeModel::getItem(const QModelIndex &index) const
{
    // The internal pointer is the item's address and is used as it stands, so an index must come
    // from this model and must not outlive its item.
    if (index.isValid()) {
        if (auto *item = static_cast<ZAVBasicTreeItem *>(index.internalPointer()))
            return item;
    }
    return d->root;
}

ZAVBasicTreeItem *ZAVBasicTreeModel::getRootItem() const
{
    return d->root;
}

bool ZAVBasicTreeModel::isInTree(const ZAVBasicTreeItem *item) const
{
    // Iterative: hosts can nest deeply.
    while (item) {
        // Reaching the root proves membership. A negative row on the way up means that the item is
        // not listed under its parent, even if it still names one.
        if (item == d->root)
            return true;
        if (item->row() < 0)
            return false;
        item = item->parentItem();
    }
    return false;
}

QModelIndex ZAVBasicTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex compares with rowCount and columnCount, which refuses negative or too large numbers
    // before child() is asked.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    ZAVBasicTreeItem *child = getItem(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex ZAVBasicTreeModel::index(ZAVBasicTreeItem *item, int column) const
{
    // An index is made only for an item that hangs in this tree: an item below a detached
    // ancestor would otherwise get the row of some unrelated top-level item.
    if (!item || item == d->root || column < 0 || column >= d->columnCount || !isInTree(item))
        return QModelIndex();
    return createIndex(item->row(), column, item);
}

QModelIndex ZAVBasicTreeModel::parentIndexOf(ZAVBasicTreeItem *parent) const
{
    // An invalid result has two meanings: the parent is the root, or it lies outside the tree.
    // Callers compare with the root to tell them apart.
    return parent == d->root ? QModelIndex() : index(parent, 0);
}

QModelIndex ZAVBasicTreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    ZAVBasicTreeItem *parentItem = getItem(index)->parentItem();
    if (!parentItem || parentItem == d->root)
        return QModelIndex();
    const int row = parentItem->row();
    // A parent is reported in column 0 whichever column the child index has, because only column 0
    // carries children here.
    return row < 0 ? QModelIndex() : createIndex(row, 0, parentItem);
}

int ZAVBasicTreeModel::rowCount(const QModelIndex &parent) const
{
    // Cells beside column 0 have no children. An invalid index has column -1, passes this test and
    // yields the top-level rows.
    if (parent.column() > 0)
        return 0;
    ZAVBasicTreeItem *item = getItem(parent);
    return item ? item->childCount() : 0;
}

int ZAVBasicTreeModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return d->columnCount;
}

bool ZAVBasicTreeModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant ZAVBasicTreeModel::data(const QModelIndex &index, int role) const
{
    // getItem would resolve an invalid index to the root, whose data are the header values and not
    // those of a cell.
    if (!index.isValid())
        return QVariant();
    return getItem(index)->data(index.column(), role);
}

Qt::ItemFlags ZAVBasicTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return getItem(index)->flags(index.column());
}

QVariant ZAVBasicTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!d->root || orientation != Qt::Horizontal)
        return QVariant();
    return d->root->data(section, role);
}

bool ZAVBasicTreeModel::setHeaderData(int section, const QVariant &value, Qt::Orientation orientation, int role)
{
    // The cast folds both limits into one test: section -1 becomes 4294967295 and is refused like
    // any section above the maximum.
    if (!d->root || quint32(section) > maxHeaderSection)
        return false;
    // A section beyond the current columns is still stored: with no columns yet, section 2 can
    // return true although no signal is sent.
    const bool ok = d->root->setData(section, value, role);
    // Only a section that exists is announced: proxies index their section tables with it.
    const int sections = orientation == Qt::Horizontal ? d->columnCount : rowCount(QModelIndex());
    if (ok && section < sections)
        emit headerDataChanged(orientation, section, section);
    return ok;
}

// --- undo stack and macros ------------------------------------------------------------------

QUndoStack *ZAVBasicTreeModel::getUndoStack() const
{
    return d->stack.data();
}

void ZAVBasicTreeModel::setUndoStack(QUndoStack *stack)
{
    // Ownership does not pass to the model. Change stacks only while no macro is open, because
    // closing a macro acts on the stack that is current then. Null switches recording off.
    d->stack = stack;
}

bool ZAVBasicTreeModel::setUndoLimit(int limit)
{
    // QUndoStack accepts a limit only while it is empty, and count() includes undone commands that
    // could still be redone.
    if (!d->stack || d->stack->count() > 0 || limit < 0)
        return false;
    d->stack->setUndoLimit(limit);
    return true;
}

void ZAVBasicTreeModel::setDefaultUndoLimit(int limit)
{
    // A negative limit is stored as 0, which QUndoStack takes as unbounded, whereas setUndoLimit
    // refuses it.
    defaultUndoLimit.store(qMax(0, limit));
}

int ZAVBasicTreeModel::getDefaultUndoLimit()
{
    return defaultUndoLimit.load();
}

bool ZAVBasicTreeModel::addCommandToStack(QUndoCommand *command)
{
    if (!d->stack || !command)
        return false;
    // The stack takes ownership, drops the commands that could have been redone and calls redo().
    // The edits here have run their command by then, so its redo() must not apply the change a
    // second time.
    d->stack->push(command);
    return true;
}

void ZAVBasicTreeModel::beginCommandMacro(const QString &text)
{
    const QString name = text.isEmpty() ? QStringLiteral("CommandMacro") : text;
    // A second begin is ignored while a macro is open, so the first name stays valid and the first
    // matching end closes the whole group.
    if (name == d->macroText || !d->macroText.isEmpty() || !d->stack)
        return;
    d->macroText = name;
    d->stack->beginMacro(name);
}

void ZAVBasicTreeModel::endCommandMacro(bool keep)
{
    if (d->macroText.isEmpty())
        return;
    if (d->stack) {
        d->stack->endMacro();
        // The macro must be closed before it can be undone. Undoing only steps back over it, so it
        // remains available for redo.
        if (!keep)
            d->stack->undo();
    }
    d->macroText.clear();
}

void ZAVBasicTreeModel::endCommandMacro(const QString &text)
{
    if (d->macroText.isEmpty() || text != d->macroText)
        return;
    if (d->stack)
        d->stack->endMacro();
    d->macroText.clear();
}

// --- value changes --------------------------------------------------------------------------

bool ZAVBasicTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index == QModelIndex())
        return false;
    return setData(getItem(index), index.column(), value, role);
}

bool ZAVBasicTreeModel::setData(ZAVBasicTreeItem *item, int column, const QVariant &value, int role)
{
    if (!item || column < 0 || column >= d->columnCount)
        return false;
    // Without a stack the change is applied directly, with the same hooks and signals but no way
    // back.
    if (!d->stack)
        return changeData(item, column, value, role, AllActions);
    auto *command = new ChangeBasicTreeItemCmd(this, item, column, value, role, AllActions);
    // Run ahead of the push: a refused change must neither reach the stack nor cost the user
    // the commands that could still be redone.
    if (!command->execute()) {
        delete command;
        return false;
    }
    return addCommandToStack(command);
}

QVariant ZAVBasicTreeModel::valueForUndo(ZAVBasicTreeItem *item, int column, int role) const
{
    // The root has no index, so header values are read from it directly; for other items the
    // virtual data() decides what is recorded.
    if (item == d->root)
        return item->data(column, role);
    return data(index(item, column), role);
}

bool ZAVBasicTreeModel::changeData(ZAVBasicTreeItem *item, int column, const QVariant &value, int role,
                                   ActionOptions options)
{
    if (options.testFlag(CallBeforeHook) && !beforeSetData(item, column, value, role, options))
        return false;
    bool ok = false;
    if (item) {
        const bool replay = options.testFlag(FromUndoRedo);
        // Set before setData and reset only after the signals, so code running in between sees the
        // mark.
        if (replay)
            item->setProperty(fromUndoProperty, true);
        ok = item->setData(column, value, role);
        if (ok && options.testFlag(EmitItemSignals)) {
            const QModelIndex changed = index(item, column);
            emit signalModified(true);
            if (changed.isValid())
                emit dataChanged(changed, changed);
            emit itemChanged(item);
        }
        if (replay)
            item->setProperty(fromUndoProperty, false);
    }
    // Runs whether or not the item accepted the value, so an override must not take the call as
    // proof of a change.
    if (options.testFlag(CallAfterHook))
        afterSetData(item, column, value, role, options);
    return ok;
}

// --- structural edits -----------------------------------------------------------------------

bool ZAVBasicTreeModel::insertItem(ZAVBasicTreeItem *parent, ZAVBasicTreeItem *item, int row, ActionOptions options)
{
    if (options.testFlag(RecordUndo) && d->stack) {
        if (!parent || !item)
            return false;
        auto *command = new AddBasicTreeItemCmd(this, parent, item, row, options);
        if (!command->execute()) {
            delete command;
            return false;
        }
        return addCommandToStack(command);
    }
    // Reached without RecordUndo, and also with it when there is no stack: the item then goes in
    // but cannot be taken out by undo.
    return addItem(parent, item, row, options);
}

bool ZAVBasicTreeModel::addItem(ZAVBasicTreeItem *parent, ZAVBasicTreeItem *item, int row, ActionOptions options)
{
    // deleteItem and clearModel mark an item released before its deferred deletion; putting it
    // back would leave the tree with a pointer about to dangle.
    if (!parent || !item || item->isReleased())
        return false;
    // Already listed here: a move to the row instead.
    if (item->parentItem() == parent && parent->indexOfChild(item) >= 0)
        return swapItem(item, parent, row, AllActions);
    // An item listed under another parent would end up in two places, and one above the parent
    // would make the tree a cycle.
    if (item->parentItem() && item->parentItem()->indexOfChild(item) >= 0)
        return false;
    // The walk starts at the parent itself, so inserting an item into itself is refused as well as
    // inserting it below one of its descendants.
    for (const ZAVBasicTreeItem *up = parent; up; up = up->parentItem()) {
        if (up == item)
            return false;
    }
    if (options.testFlag(CallBeforeHook) && !beforeInsertItem(parent, item, row, options))
        return false;
    const QModelIndex parentIndex = parentIndexOf(parent);
    if (!parentIndex.isValid() && parent != d->root)
        return false;
    // The row is clamped, not refused: with 3 children, row 10 becomes 3 and row -1 becomes 0. The
    // before hook saw the requested row, the after hook gets the clamped one.
    row = qBound(0, row, parent->childCount());

    beginInsertRows(parentIndex, row, row);
    const bool inserted = parent->insertChild(row, item, options);
    endInsertRows();
    if (!inserted)
        return false;
    // Add, detach and move each bump this after changing the tree and before the after hook and
    // the item signals, which thus see the new value.
    item->bumpStructureSerial();

    if (options.testFlag(CallAfterHook))
        afterInsertItem(parent, item, row, options);
    if (options.testFlag(EmitItemSignals)) {
        emit itemInserted(item);
        emit signalModified(true);
    }
    return true;
}

bool ZAVBasicTreeModel::appendRow(ZAVBasicTreeItem *item, ZAVBasicTreeItem *parent)
{
    if (!parent)
        return false;
    return insertItem(parent, item, parent->childCount(), AppendRowOption);
}

bool ZAVBasicTreeModel::removeItem(ZAVBasicTreeItem *item, ActionOptions options)
{
    if (!item)
        return false;
    if (options.testFlag(RecordUndo) && d->stack) {
        auto *command = new RemoveBasicTreeItemCmd(this, item, options);
        if (!command->execute()) {
            delete command;
            return false;
        }
        return addCommandToStack(command);
    }
    return detachItem(item->parentItem(), item, options);
}

bool ZAVBasicTreeModel::detachItem(ZAVBasicTreeItem *parent, ZAVBasicTreeItem *item, ActionOptions options)
{
    if (!parent || !item)
        return false;
    const int row = parent->indexOfChild(item);
    if (row < 0)
        return false;
    // RecordUndo only steers the choice made in removeItem, so the hooks and removeChild get the
    // options without it.
    const ActionOptions passed = options & ~ActionOptions(RecordUndo);
    // Asked before anything is announced: a refusal leaves listeners with nothing to take back.
    if (options.testFlag(CallBeforeHook) && !beforeRemoveItem(item, passed))
        return false;

    const QModelIndex parentIndex = parentIndexOf(parent);
    if (parent == d->root || parentIndex.isValid()) {
        // Sent whatever the options say, and before the rows are announced, so that listeners can
        // still use the index to look at the item in its place.
        emit signalItemAboutToBeRemoved(index(item, 0));
        beginRemoveRows(parentIndex, row, row);
        parent->removeChild(item, passed);
        endRemoveRows();
    } else {
        // A parent the views cannot see (outside the tree) is no concern of theirs; announcing
        // its rows under an invalid index would tell them of top-level rows instead.
        parent->removeChild(item, passed);
    }
    item->bumpStructureSerial();

    if (options.testFlag(CallAfterHook))
        afterRemoveItem(item, passed);
    if (options.testFlag(EmitItemSignals)) {
        emit itemRemoved(item);
        emit signalModified(true);
    }
    return true;
}

bool ZAVBasicTreeModel::moveItem(ZAVBasicTreeItem *item, ZAVBasicTreeItem *newParent, int row, ActionOptions options)
{
    // A negative row is refused here, while addItem would clamp it to 0.
    if (!item || !newParent || row < 0)
        return false;
    if (options.testFlag(RecordUndo) && d->stack) {
        auto *command = new MoveBasicTreeItemCmd(this, newParent, item, row, options);
        if (!command->execute()) {
            delete command;
            return false;
        }
        return addCommandToStack(command);
    }
    return swapItem(item, newParent, row, options);
}

bool ZAVBasicTreeModel::moveRow(QModelIndex source, int row, const QModelIndex &newParent)
{
    // An invalid index would mean the root, so this call cannot name the top level as target;
    // swapItem itself accepts the root item as new parent.
    if (!source.isValid() || !newParent.isValid() || !newParent.internalPointer())
        return false;
    return moveItem(getItem(source), getItem(newParent), row, AllActions);
}

bool ZAVBasicTreeModel::swapItem(ZAVBasicTreeItem *item, ZAVBasicTreeItem *newParent, int row, ActionOptions options)
{
    if (!item || !newParent)
        return false;
    // A valid index also proves that the item hangs in this tree and is not the root, so neither a
    // detached item nor the root can be moved.
    const QModelIndex itemIndex = index(item, 0);
    ZAVBasicTreeItem *oldParent = item->parentItem();
    if (!itemIndex.isValid() || !oldParent)
        return false;
    // The invisible root has no index of its own; its children are moved like any others.
    const QModelIndex oldParentIndex = parentIndexOf(oldParent);
    const QModelIndex newParentIndex = parentIndexOf(newParent);
    if ((oldParent != d->root && !oldParentIndex.isValid()) || (newParent != d->root && !newParentIndex.isValid()))
        return false;
    // Into its own subtree would cut the item off the tree.
    for (const ZAVBasicTreeItem *up = newParent; up; up = up->parentItem()) {
        if (up == item)
            return false;
    }
    const int oldRow = item->row();
    // The row is the final position, counted without the moved item, but Qt wants the position
    // counted before the move. In a parent with 5 children, moving row 1 to row 3 gives target 4;
    // moving row 3 to row 1 keeps target 1.
    const int target = (newParent == oldParent && row > oldRow) ? row + 1 : row;
    if (target < 0 || target > newParent->childCount())
        return false;
    // Asked before the views hear of the move, so that a refusal changes nothing anywhere.
    if (options.testFlag(CallBeforeHook) && !beforeInsertItem(newParent, item, row, options))
        return false;
    // Qt refuses a move onto the item's own place, for example row 2 to row 2 in the same parent.
    // No item has been touched at this point.
    if (!beginMoveRows(oldParentIndex, oldRow, oldRow, newParentIndex, target))
        return false;
    oldParent->removeChild(item, options);
    // The plain row fits here, not the target, because the item has already left its old place and
    // later siblings have moved up.
    newParent->insertChild(row, item, options);
    endMoveRows();
    item->bumpStructureSerial();

    if (options.testFlag(EmitItemSignals))
        emit itemMoved(item);
    // A move is reported to the insert hooks with the new parent and never to the remove hooks, so
    // an override of those cannot tell it from an insertion by the call alone.
    if (options.testFlag(CallAfterHook))
        afterInsertItem(newParent, item, row, options);
    return true;
}

bool ZAVBasicTreeModel::deleteItem(ZAVBasicTreeItem *item)
{
    if (!item)
        return false;
    // An item without a parent has nothing to be detached from. If the removal is refused, the
    // item stays where it is and is not deleted.
    if (item->parentItem() && !removeItem(item, AllButUndo))
        return false;
    // Marked first because deleteLater leaves the object alive until the event loop runs;
    // meanwhile addItem refuses it.
    item->markReleased();
    item->deleteLater();
    return true;
}

void ZAVBasicTreeModel::clearModel()
{
    if (!d->root)
        return;
    // A list of its own, since each removal changes the root's children during the loop.
    const QList<ZAVBasicTreeItem *> children = d->root->childItems();
    for (ZAVBasicTreeItem *child : children) {
        if (child->parentItem()) {
            // A child whose removal a hook refuses stays in the tree and is not deleted.
            if (removeItem(child, AllButUndo)) {
                child->markReleased();
                child->deleteLater();
            }
        } else {
            child->markReleased();
            child->deleteLater();
        }
    }
}

// --- several items --------------------------------------------------------------------------

bool ZAVBasicTreeModel::insertItems(ZAVBasicTreeItem *parent, const QList<ZAVBasicTreeItem *> &items, int row,
                                   ActionOptions options)
{
    if (items.isEmpty())
        return false;
    if (items.size() == 1)
        return insertItem(parent, items.first(), row, options);

    if (!options.testFlag(RecordUndo) || !d->stack) {
        bool all = true;
        // addItem stands before the && so that it runs for the remaining items even after one was
        // refused.
        for (ZAVBasicTreeItem *item : items)
            all = addItem(parent, item, row, options) && all;
        return all;
    }
    auto *macro = new QUndoCommand;
    int done = 0;
    for (ZAVBasicTreeItem *item : items) {
        // Being built as a child of the macro makes the command part of one undo step and gives
        // the macro ownership, so deleting the macro deletes it too.
        auto *command = new AddBasicTreeItemCmd(this, parent, item, row, options, macro);
        if (command->execute())
            ++done;
    }
    if (done == 0) {
        delete macro;
        return false;
    }
    macro->setText(tr("Add") + QStringLiteral(" %1 items").arg(macro->childCount()));
    addCommandToStack(macro);
    // False can also mean partial success: if 2 of 3 items went in, the step is on the stack and
    // the result is false.
    return done == items.size();
}

bool ZAVBasicTreeModel::removeItems(const QList<ZAVBasicTreeItem *> &items, ActionOptions options)
{
    if (items.isEmpty())
        return false;
    if (items.size() == 1)
        return removeItem(items.first(), options);

    QList<ZAVBasicTreeItem *> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    if (!options.testFlag(RecordUndo) || !d->stack) {
        bool all = true;
        for (ZAVBasicTreeItem *item : qAsConst(sorted))
            all = (item && detachItem(item->parentItem(), item, options)) && all;
        return all;
    }
    auto *macro = new QUndoCommand;
    int done = 0;
    for (ZAVBasicTreeItem *item : qAsConst(sorted)) {
        if (!item)
            continue;
        auto *command = new RemoveBasicTreeItemCmd(this, item, options, macro);
        if (command->execute())
            ++done;
    }
    if (done == 0) {
        delete macro;
        return false;
    }
    macro->setText(tr("Remove") + QStringLiteral(" %1 items").arg(macro->childCount()));
    addCommandToStack(macro);
    // Null entries were skipped but still count in the size, so a list containing one returns
    // false even if the other items were removed.
    return done == sorted.size();
}

// --- Qt's row and column operations ---------------------------------------------------------

bool ZAVBasicTreeModel::insertRows(int row, int count, const QModelIndex &parent)
{
    ZAVBasicTreeItem *parentItem = getItem(parent);
    if (!parentItem)
        return false;
    bool all = true;
    for (int i = 0; i < count; ++i) {
        auto *item = new ZAVBasicTreeItem(parentItem);
        // Each row is an undo step of its own unless the caller has opened a macro. A refused item
        // still belongs to this method and is deleted here.
        if (!insertItem(parentItem, item, row, AllActions)) {
            delete item;
            all = false;
        }
    }
    return all;
}

bool ZAVBasicTreeModel::removeRows(int row, int count, const QModelIndex &parent)
{
    ZAVBasicTreeItem *parentItem = getItem(parent);
    // Nothing at the row: no empty undo step either.
    if (!parentItem || count < 1 || !parentItem->child(row))
        return false;
    // Serves both as the undo text and as the key for closing the macro, so begin and end must get
    // the same string.
    const QString text = tr("Remove rows(%1-%2)").arg(row).arg(row + count);
    // A macro the caller opened stays the caller's: only our own one is closed here.
    const bool ownMacro = d->macroText.isEmpty() && d->stack;
    if (ownMacro)
        beginCommandMacro(text);
    bool all = true;
    for (int i = 0; i < count; ++i) {
        // The row number stays the same because each removal moves the next child up: row 2 with
        // count 2 takes the former rows 2 and 3. Past the last child the result becomes false, but
        // earlier removals stand.
        ZAVBasicTreeItem *child = parentItem->child(row);
        all = (child && removeItem(child, AllActions)) && all;
    }
    if (ownMacro)
        endCommandMacro(text);
    return all;
}

bool ZAVBasicTreeModel::removeRow(int row, const QModelIndex &parent)
{
    return removeRows(row, 1, parent);
}

bool ZAVBasicTreeModel::insertColumns(int column, int count, const QModelIndex &parent)
{
    // The column numbers must stay within int: a count that would pass its end is refused.
    if (column < 0 || column > d->columnCount || count < 1 || count > INT_MAX - d->columnCount)
        return false;
    // Qt expects the last new column, not the one after it: column 1 with count 2 announces 1 to
    // 2.
    beginInsertColumns(parent, column, column + count - 1);
    const bool ok = d->root->insertColumns(column, count);
    // The count grows even if the root reports failure, because the views have been told of the
    // columns; ok decides only the signal and the result.
    d->columnCount += count;
    endInsertColumns();
    if (ok)
        emit signalModified(true);
    return ok;
}

bool ZAVBasicTreeModel::removeColumns(int column, int count, const QModelIndex &parent)
{
    if (column < 0 || count < 1 || column + count > d->columnCount)
        return false;
    beginRemoveColumns(parent, column, column + count - 1);
    const bool ok = d->root->removeColumns(column, count);
    d->columnCount -= count;
    endRemoveColumns();
    // Without columns no item can have an index, so the top-level rows are removed too. They go
    // through removeRows and can be recorded for undo, unlike the column change itself.
    if (d->columnCount == 0)
        removeRows(0, rowCount(QModelIndex()), QModelIndex());
    return ok;
}

// --- hooks ----------------------------------------------------------------------------------

bool ZAVBasicTreeModel::beforeInsertItem(ZAVBasicTreeItem *, ZAVBasicTreeItem *, int, ActionOptions)
{
    // The default accepts. An override is also asked about moves and gets the row as requested,
    // before addItem clamps it.
    return true;
}

// The core operations ignore what the after hooks return: the edit is done by then and cannot be
// refused.
bool ZAVBasicTreeModel::afterInsertItem(ZAVBasicTreeItem *, ZAVBasicTreeItem *, int, ActionOptions)
{
    return true;
}

// Called while the item is still listed under its parent, so an override can look at its place
// before deciding.
bool ZAVBasicTreeModel::beforeRemoveItem(ZAVBasicTreeItem *, ActionOptions)
{
    return true;
}

// The item is already detached but still alive, and itemRemoved has not been sent yet.
bool ZAVBasicTreeModel::afterRemoveItem(ZAVBasicTreeItem *, ActionOptions)
{
    return true;
}

// Called before the item is written, so an override can still read the old value; returning false
// also keeps afterSetData from running.
bool ZAVBasicTreeModel::beforeSetData(ZAVBasicTreeItem *, int, const QVariant &, int, ActionOptions)
{
    return true;
}

bool ZAVBasicTreeModel::afterSetData(ZAVBasicTreeItem *, int, const QVariant &, int, ActionOptions)
{
    return true;
}
