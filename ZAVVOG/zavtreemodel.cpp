/*
 * Shows a tree of items to Qt views and carries out edits to it. An index holds the pointer of its
 * item, and the root stands for the invalid index: its children are the top-level rows and its
 * columns the header texts. insertItem, removeItem, moveItem and setData push a command when
 * RecordUndo is set and an undo stack exists; otherwise they go straight to addItem, detachItem,
 * swapItem or changeData. Those four ask the hooks, change the items and notify views and
 * listeners as the action options say.
 */
#include "zavtreemodel.h"

#include "addtreeitemcmd.h"
#include "changetreeitemcmd.h"
#include "logmodule.h"
#include "movetreeitemcmd.h"
#include "removetreeitemcmd.h"
#include "duravo.h"
#include "zavtreeattributeitem.h"
#include "zavtreeitem.h"
#include "zavtreemultiattributeitem.h"

#include <QDataStream>
#include <QMimeData>
#include <QPointer>
#include <QUndoStack>

// State behind the model. The root is owned, while the undo stack and the display root are merely
// pointed to.
class ZAVTreeModelPrivate
{
public:
    ZAVTreeItem *root = nullptr;
    // Model-wide switch for triggerSimulation; emitSimulation needs this as well as the option of
    // the single edit.
    bool simulation = true;
    QUuid uuid;
    QString language = QStringLiteral("DEU");
    bool readOnly = false;
    // A QPointer turns null when the stack is destroyed elsewhere; from then on edits run
    // directly, without being recorded.
    QPointer<QUndoStack> undoStack;
    // Text of the macro now open on the undo stack, empty when there is none. It doubles as the
    // key by which endCommandMacro recognises its macro.
    QString openMacro;
    // The item announced as the one to show. Indexes and row counts do not depend on it; they
    // start from the root.
    ZAVTreeItem *displayRoot = nullptr;
};

namespace {

// Clears the RecordUndo bit and keeps all others. detachItem hands the result to the hook and to
// the parent item, so that edits they make with these options are carried out directly and do not
// push further commands while a removal is under way.
ZAVTreeModelTypes::ActionOptions withoutRecording(ZAVTreeModelTypes::ActionOptions options)
{
    return options & ~ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::RecordUndo);
}

const ZAVTreeModelTypes::ActionOptions kUserEdit(ZAVTreeModelTypes::UserEdit);
const ZAVTreeModelTypes::ActionOptions kDeleteEdit(ZAVTreeModelTypes::DeleteEdit);

} // namespace

ZAVTreeModel::ZAVTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , d(new ZAVTreeModelPrivate)
{
}

// Deletes the root that is set at this moment; a root replaced earlier is not touched here.
ZAVTreeModel::~ZAVTreeModel()
{
    delete d->root;
    d->root = nullptr;
}

// Ties the root to this model, without which index() would treat its items as foreign. No reset is
// signalled here; slotReset makes attached views read the tree again.
void ZAVTreeModel::setRootItem(ZAVTreeItem *root)
{
    d->root = root;
    if (root)
        root->setModel(this);
}

ZAVTreeItem *ZAVTreeModel::getRootItem() const
{
    return d->root;
}

ZAVTreeItem *ZAVTreeModel::getDisplayRootItem() const
{
    return d->displayRoot;
}

// Falls back to the root for an invalid index, for one of another model and for one without a
// pointer. Callers rely on this to treat the top level like any other parent, and get null only
// while no root is set.
ZAVTreeItem *ZAVTreeModel::getItem(const QModelIndex &index) const
{
    if (index.isValid() && index.model() == this && index.internalPointer())
        return static_cast<ZAVTreeItem *>(index.internalPointer());
    return d->root;
}

QModelIndex ZAVTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex asks rowCount and columnCount, so an out-of-range cell or a parent outside column 0
    // ends here.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    ZAVTreeItem *parentItem = getItem(parent);
    ZAVTreeItem *child = parentItem ? parentItem->child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

// Builds the index from the item's current row, so it must be fetched again after a change of
// structure. Null, the root and items of another model give an invalid index; callers that accept
// the root as a parent have to test for it separately. The column is checked for being negative,
// not against the column count.
QModelIndex ZAVTreeModel::index(ZAVTreeItem *item, int column) const
{
    if (!item || item == d->root || item->getModel() != this)
        return QModelIndex();
    const int r = item->row();
    if (r < 0 || column < 0)
        return QModelIndex();
    return createIndex(r, column, item);
}

QModelIndex ZAVTreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid() || !index.internalPointer())
        return QModelIndex();
    ZAVTreeItem *item = static_cast<ZAVTreeItem *>(index.internalPointer());
    ZAVTreeItem *parentItem = item->parentItem();
    // A top-level item has the root as parent, and the root is represented by the invalid index.
    if (!parentItem || parentItem == d->root)
        return QModelIndex();
    // Parents are always given in column 0, matching rowCount, which reports children for that
    // column alone. Mixed columns would make views see different parents for one item.
    return createIndex(parentItem->row(), 0, parentItem);
}

int ZAVTreeModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention children hang on the first column; without this each cell of a row would
    // seem to have its own subtree.
    if (parent.column() > 0)
        return 0;
    ZAVTreeItem *item = getItem(parent);
    return item ? item->childCount() : 0;
}

int ZAVTreeModel::columnCount(const QModelIndex &parent) const
{
    ZAVTreeItem *item = getItem(parent);
    return item ? item->columnCount() : 0;
}

bool ZAVTreeModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant ZAVTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return getItem(index)->data(index.column(), role);
}

bool ZAVTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return setData(getItem(index), index.column(), value, role, kUserEdit);
}

QVariant ZAVTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers stay empty: there are no row titles.
    if (orientation != Qt::Horizontal || !d->root)
        return QVariant();
    return d->root->data(section, role);
}

bool ZAVTreeModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (!d->root)
        return false;
    // A header text is no name: the root keeps its object name, by which no lookup may find it.
    const QString rootName = d->root->objectName();
    const bool ok = d->root->setData(section, value, role);
    d->root->setObjectName(rootName);
    if (ok)
        emit headerDataChanged(orientation, section, section);
    return ok;
}

QStringList ZAVTreeModel::mimeTypes() const
{
    // With no type listed, Qt's default drop handling accepts nothing; applyRecordDrop is a
    // separate way in for dropped record data.
    return QStringList();
}

QMimeData *ZAVTreeModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    // The first index alone decides what is dragged, even when several rows or several cells of
    // one row are selected. The caller receives the object that the item created.
    ZAVTreeItem *item = getItem(indexes.first());
    return item ? item->mimeData() : nullptr;
}

Qt::DropActions ZAVTreeModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

// Adds blank rows one by one at the same position. Each goes through insertItem as a user edit, so
// hooks can refuse a single row while the others are still added.
bool ZAVTreeModel::insertRows(int row, int count, const QModelIndex &parent)
{
    ZAVTreeItem *parentItem = getItem(parent);
    if (!parentItem)
        return false;
    for (int i = 0; i < count; ++i) {
        auto *item = new ZAVTreeItem(nullptr, Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
        // The header is made of the root's columns, so a new row gets just as many.
        item->setColumnCount(d->root->columnCount());
        // A row that a hook refused must not linger unowned in the parent's object tree.
        if (!insertItem(parentItem, item, row, kUserEdit) && !item->parentItem())
            delete item;
    }
    return true;
}

// Checks the whole range first, so a request reaching past the last row removes nothing. With five
// rows, row 3 and count 2 pass, while row 3 and count 3 are refused.
bool ZAVTreeModel::removeRows(int row, int count, const QModelIndex &parent)
{
    ZAVTreeItem *parentItem = getItem(parent);
    if (!parentItem || count < 1 || row < 0 || row + count > rowCount(parent))
        return false;
    beginCommandMacro(tr("Remove rows(%1-%2)").arg(row).arg(row + count));
    QList<ZAVTreeItem *> removed;
    for (int i = 0; i < count; ++i) {
        // The row number stays the same on purpose: once a child is gone, the next one moves up
        // into its place.
        ZAVTreeItem *child = parentItem->child(row);
        if (child && removeItem(child, kUserEdit))
            removed.append(child);
    }
    if (d->undoStack && !d->openMacro.isEmpty()) {
        d->undoStack->endMacro();
        d->openMacro.clear();
    }
    // With an undo stack the items are kept, because undoing a recorded removal needs them.
    // Without one nobody can bring them back, and they are deleted once control returns to the
    // event loop.
    if (!d->undoStack) {
        for (ZAVTreeItem *child : qAsConst(removed)) {
            // A refused removal leaves the child in place; only detached children go.
            if (!child->parentItem())
                child->deleteLater();
        }
    }
    return true;
}

bool ZAVTreeModel::insertColumns(int column, int count, const QModelIndex &parent)
{
    if (!d->root)
        return false;
    beginInsertColumns(parent, column, column + count - 1);
    const bool ok = d->root->insertColumns(column, count);
    endInsertColumns();
    if (ok) {
        if (d->simulation)
            emit triggerSimulation();
        emit signalModified(true);
    }
    return ok;
}

bool ZAVTreeModel::removeColumns(int column, int count, const QModelIndex &parent)
{
    if (!d->root || count < 1 || column < 0 || column + count > d->root->columnCount())
        return false;
    beginRemoveColumns(parent, column, column + count - 1);
    const bool ok = d->root->removeColumns(column, count);
    endRemoveColumns();
    // Rows without columns cannot be shown or reached by an index, so losing the last column takes
    // the top-level rows along, through removeRows and its hooks.
    if (d->root->columnCount() == 0 && rowCount() > 0)
        removeRows(0, rowCount(), QModelIndex());
    return ok;
}

Qt::ItemFlags ZAVTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Read-only mode takes away just the editable flag, so items can still be selected, expanded
    // or dragged as their own flags allow.
    Qt::ItemFlags f = getItem(index)->flags(index.column());
    if (d->readOnly)
        f &= ~Qt::ItemIsEditable;
    return f;
}

void ZAVTreeModel::setDisplayRootItem(ZAVTreeItem *item)
{
    d->displayRoot = item;
    emit rootItemReplaced(item);
}

// Swaps places with the sibling above. The first row and top-level items are refused; the latter
// because their parent, the root, has no index, which swapItem needs.
bool ZAVTreeModel::moveItemUp(const QModelIndex &index)
{
    if (!index.isValid() || !index.parent().isValid() || index.row() <= 0)
        return false;
    ZAVTreeItem *item = getItem(index);
    return moveItem(item, item->parentItem(), index.row() - 1, kUserEdit);
}

bool ZAVTreeModel::moveItemDown(const QModelIndex &index)
{
    if (!index.isValid() || !index.parent().isValid())
        return false;
    ZAVTreeItem *item = getItem(index);
    ZAVTreeItem *parentItem = item->parentItem();
    if (!parentItem || index.row() >= parentItem->childCount() - 1)
        return false;
    // The row passed on is the final position, not Qt's insertion point; swapItem converts it. Row
    // 2 moves to row 3, for which Qt is told 4.
    return moveItem(item, parentItem, index.row() + 1, kUserEdit);
}

bool ZAVTreeModel::removeRow(int row, const QModelIndex &parent)
{
    return removeRows(row, 1, parent);
}

// The before hooks can veto an edit by returning false, and the default allows it. This one is
// asked for moves too, and then the item still sits under its old parent.
bool ZAVTreeModel::beforeInsertItem(ZAVTreeItem *, ZAVTreeItem *, int, ActionOptions)
{
    return true;
}

// The after hooks run once the step has been carried out, and their result is not looked at.
bool ZAVTreeModel::afterInsertItem(ZAVTreeItem *, ZAVTreeItem *, int, ActionOptions)
{
    return true;
}

bool ZAVTreeModel::beforeRemoveItem(ZAVTreeItem *, ActionOptions)
{
    return true;
}

bool ZAVTreeModel::afterRemoveItem(ZAVTreeItem *, ZAVTreeItem *, ActionOptions)
{
    return true;
}

bool ZAVTreeModel::beforeSetData(ZAVTreeItem *, int, const QVariant &, int, ActionOptions)
{
    return true;
}

bool ZAVTreeModel::afterSetData(ZAVTreeItem *, int, const QVariant &, int, ActionOptions)
{
    return true;
}

// QUndoStack runs a command's redo as it is pushed, so the edit takes place during this call. With
// recording, true means that the command was pushed; without it, true is the answer of addItem.
bool ZAVTreeModel::insertItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options)
{
    if (options.testFlag(RecordUndo) && d->undoStack) {
        d->undoStack->push(new AddTreeItemCmd(this, parent, item, row, options));
        return true;
    }
    return addItem(parent, item, row, options);
}

bool ZAVTreeModel::removeItem(ZAVTreeItem *item, ActionOptions options)
{
    if (!item)
        return false;
    if (options.testFlag(RecordUndo) && d->undoStack) {
        d->undoStack->push(new RemoveTreeItemCmd(this, item, options));
        return true;
    }
    return detachItem(item->parentItem(), item, options);
}

bool ZAVTreeModel::moveItem(ZAVTreeItem *item, ZAVTreeItem *newParent, int row, ActionOptions options)
{
    // A negative row is turned down before recording, so that no command with an impossible target
    // reaches the stack.
    if (!item || !newParent || row < 0)
        return false;
    if (options.testFlag(RecordUndo) && d->undoStack) {
        d->undoStack->push(new MoveTreeItemCmd(this, newParent, item, row, options));
        return true;
    }
    return swapItem(item, newParent, row, options);
}

bool ZAVTreeModel::moveItem(const QModelIndex &parent, int row, const QModelIndex &index)
{
    if (!parent.isValid() || !index.isValid())
        return false;
    return moveItem(getItem(index), getItem(parent), row, kUserEdit);
}

bool ZAVTreeModel::setData(ZAVTreeItem *item, int column, const QVariant &value, int role, ActionOptions options)
{
    if (!item)
        return false;
    // A row of several objects passes the edit on to each attribute it stands for, once each
    // even when it lists one twice; its own value column stays as it is.
    if (auto *multi = qobject_cast<ZAVTreeMultiAttributeItem *>(item)) {
        QList<ZAVTreeAttributeItem *> targets;
        for (ZAVTreeAttributeItem *target : multi->getAttributeItems()) {
            if (target && target != item && !targets.contains(target))
                targets.append(target);
        }
        // A row that stands for no attribute at all has changed nothing and reports failure.
        bool ok = !targets.isEmpty();
        for (ZAVTreeAttributeItem *target : qAsConst(targets))
            ok = setData(target, column, value, role, options) && ok;
        return ok;
    }
    // An edit that changes nothing leaves no undo step, calls no hook and sends no signal.
    if (!item->differsFromData(column, value, role))
        return false;
    if (options.testFlag(RecordUndo) && d->undoStack) {
        d->undoStack->push(new ChangeTreeItemCmd(this, item, column, value, role, options));
        return true;
    }
    return changeData(item, column, value, role, options);
}

// Sets one column of many items, with a value for each. When recorded, all real changes share one
// command and are undone in one step; otherwise they are applied one after another. Null keys and
// unchanged values are skipped, and if nothing is left the result is true, unlike the single-item
// setData. changeKind matters to the recorded command alone.
bool ZAVTreeModel::setData(const QMap<ZAVTreeItem *, QVariant> &values, int column, int changeKind, int role,
                           ActionOptions options)
{
    const bool record = options.testFlag(RecordUndo) && d->undoStack;
    QMap<ZAVTreeItem *, QVariant> collected;
    bool ok = true;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!it.key() || !it.key()->differsFromData(column, it.value(), role))
            continue;
        if (record)
            collected.insert(it.key(), it.value());
        else
            ok = changeData(it.key(), column, it.value(), role, options) && ok;
    }
    if (!collected.isEmpty()) {
        d->undoStack->push(new ChangeTreeItemCmd(this, collected, column, role, changeKind, options));
        return true;
    }
    return ok;
}

bool ZAVTreeModel::appendItem(ZAVTreeItem *item, ZAVTreeItem *parent)
{
    if (!parent)
        return false;
    // The child count is the position just behind the last child.
    return insertItem(parent, item, parent->childCount(), ActionOptions(QuietAppend));
}

// Detaches the item, then deletes it when the event loop runs again, so receivers of the removal
// signals can still use the pointer. If a hook refuses the removal the item stays alive in its
// place; an item without a parent is deleted straight away in the same deferred manner.
bool ZAVTreeModel::deleteItem(ZAVTreeItem *item)
{
    if (!item)
        return false;
    if (item->parentItem() && !removeItem(item, kDeleteEdit))
        return false;
    item->deleteLater();
    return true;
}

void ZAVTreeModel::clearItems()
{
    if (!d->root)
        return;
    // Works on a copy of the list, since each removal changes the root's own one. Children whose
    // removal is refused stay.
    const QList<ZAVTreeItem *> children = d->root->getChildItems();
    for (ZAVTreeItem *child : children) {
        if (!child->parentItem()) {
            child->deleteLater();
        } else if (removeItem(child, kDeleteEdit)) {
            child->deleteLater();
        }
    }
}

bool ZAVTreeModel::insertItems(ZAVTreeItem *parent, const QList<ZAVTreeItem *> &items, int row,
                               ActionOptions options)
{
    if (items.isEmpty())
        return false;
    // A single item needs no group and keeps the text of its own command.
    if (items.size() == 1)
        return insertItem(parent, items.first(), row, options);
    const bool record = options.testFlag(RecordUndo) && d->undoStack;
    if (record) {
        auto *group = new QUndoCommand;
        // Each command attaches itself to the group, which owns it. Pushing the group runs them in
        // this order, and one undo takes all of them back.
        for (ZAVTreeItem *item : items)
            new AddTreeItemCmd(this, parent, item, row, options, group);
        group->setText(tr("Add") + QStringLiteral(" %1 items").arg(group->childCount()));
        d->undoStack->push(group);
        return true;
    }
    bool ok = true;
    for (ZAVTreeItem *item : items)
        ok = addItem(parent, item, row, options) && ok;
    return ok;
}

bool ZAVTreeModel::removeItems(const QList<ZAVTreeItem *> &items, ActionOptions options)
{
    if (items.isEmpty())
        return false;
    if (items.size() == 1)
        return removeItem(items.first(), options);
    const bool record = options.testFlag(RecordUndo) && d->undoStack;
    if (record) {
        auto *group = new QUndoCommand;
        for (ZAVTreeItem *item : items) {
            // Null entries get no command and are not counted: a list of three with one null is
            // titled with 2 items.
            if (item)
                new RemoveTreeItemCmd(this, item, options, group);
        }
        group->setText(tr("Remove") + QStringLiteral(" %1 items").arg(group->childCount()));
        d->undoStack->push(group);
        return true;
    }
    for (ZAVTreeItem *item : items) {
        if (item)
            detachItem(item->parentItem(), item, options);
    }
    return true;
}

void ZAVTreeModel::emitSimulation(ActionOptions options)
{
    if (options.testFlag(EmitSimulation) && d->simulation)
        emit triggerSimulation();
}

// Carries out an insertion. The item must be free or already under this parent; the caller keeps
// ownership of an item that is refused.
bool ZAVTreeModel::addItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options)
{
    if (!parent || !item || item == parent)
        return false;
    // An item already under this parent is moved, as a second insertion would list it twice.
    if (item->parentItem() == parent)
        return swapItem(item, parent, row, kUserEdit);
    // An item still in another place of a tree would end up in two child lists.
    if (item->parentItem())
        return false;
    if (options.testFlag(CallBeforeHook) && !beforeInsertItem(parent, item, row, options))
        return false;
    // Looked up after the hook, which may have changed the tree and with it the parent's row. An
    // invalid index is acceptable for the root alone; any other parent without one is not part of
    // this model.
    const QModelIndex parentIndex = index(parent, 0);
    if (!parentIndex.isValid() && parent != d->root)
        return false;
    // Rows out of range are pulled to the nearest end: with five children, 9 becomes 5 and -1
    // becomes 0. The hooks receive the row as requested.
    const int at = qBound(0, row, parent->childCount());
    beginInsertRows(parentIndex, at, at);
    const bool inserted = parent->insertChild(at, item, options);
    endInsertRows();
    if (!inserted)
        return false;
    emitSimulation(options);
    if (options.testFlag(CallAfterHook))
        afterInsertItem(parent, item, row, options);
    if (options.testFlag(EmitItemSignals)) {
        emit itemInserted(item);
        emit signalModified(true);
    }
    return true;
}

// Carries out a removal and leaves the detached item alive; deleting it is up to the caller. The
// given parent must be the item's actual one.
bool ZAVTreeModel::detachItem(ZAVTreeItem *parent, ZAVTreeItem *item, ActionOptions options)
{
    if (!parent || !item || item->parentItem() != parent)
        return false;
    // Sent while the item still has a valid index, so receivers can look up its place. This comes
    // before the hook is asked.
    if (options.testFlag(EmitItemSignals))
        emit signalItemAboutToBeRemoved(index(item, 0));
    if (options.testFlag(CallBeforeHook) && !beforeRemoveItem(item, withoutRecording(options)))
        return false;
    // Read after the hook, which may have shifted the rows; Qt must be told the row that really
    // disappears.
    const int r = item->row();
    beginRemoveRows(index(parent, 0), r, r);
    parent->removeChild(item, withoutRecording(options));
    endRemoveRows();
    if (options.testFlag(CallAfterHook))
        afterRemoveItem(parent, item, options);
    if (options.testFlag(EmitItemSignals)) {
        emit itemRemoved(item);
        emit signalModified(true);
    }
    emitSimulation(options);
    return true;
}

// Carries out a move as one step for the views, so selections and persistent indexes follow the
// item. The given row is the position the item has afterwards.
bool ZAVTreeModel::swapItem(ZAVTreeItem *item, ZAVTreeItem *newParent, int row, ActionOptions options)
{
    if (!item || !newParent)
        return false;
    ZAVTreeItem *oldParent = item->parentItem();
    const QModelIndex itemIndex = index(item, 0);
    const QModelIndex oldParentIndex = index(oldParent, 0);
    const QModelIndex newParentIndex = index(newParent, 0);
    // The root has no index, so a move from, to or within the top level is refused, as is one
    // involving an item of another model.
    if (!itemIndex.isValid() || !oldParentIndex.isValid() || !newParentIndex.isValid())
        return false;
    const int oldRow = item->row();
    int target = row;
    if (oldParent == newParent && row < oldRow)
        ; // an upward move keeps the row
    else if (oldParent == newParent && row > oldRow)
        target = row + 1;
    if (target > newParent->childCount() || target < 0)
        return false;
    // Already in place: success without hooks or signals. Qt would reject such a move.
    if (oldParent == newParent && row == oldRow)
        return true;
    if (options.testFlag(CallBeforeHook) && !beforeInsertItem(newParent, item, row, options))
        return false;
    // Qt returns false when an item would be moved beneath itself or one of its descendants. The
    // tree has not been touched at this point.
    if (!beginMoveRows(oldParentIndex, oldRow, oldRow, newParentIndex, target))
        return false;
    oldParent->removeChild(item, options);
    // Uses the final row, not the adjusted target, since the item has been taken out by now and
    // the siblings behind it have moved up.
    newParent->insertChild(row, item, options);
    endMoveRows();
    if (options.testFlag(EmitItemSignals)) {
        emit itemMoved(item);
        emit signalModified(true);
    }
    emitSimulation(options);
    if (options.testFlag(CallAfterHook))
        afterInsertItem(newParent, item, row, options);
    return true;
}

// Carries out a change of one cell. Comparing with the old value is the business of the setData
// overloads; here the item's own setData decides whether something changed.
bool ZAVTreeModel::changeData(ZAVTreeItem *item, int column, const QVariant &value, int role, ActionOptions options)
{
    if (options.testFlag(CallBeforeHook) && !beforeSetData(item, column, value, role, options))
        return false;
    bool result = false;
    if (item) {
        const bool fromUndo = options.testFlag(FromUndoRedo);
        // Marks the item while an undo or redo writes to it, so that its setData and the receivers
        // of the signals below can tell this from a fresh edit. The mark is taken back after the
        // signals have been sent.
        if (fromUndo)
            item->setProperty("ZAVTreeModel::FromUndo", true);
        result = item->setData(column, value, role);
        if (result) {
            if (options.testFlag(EmitItemSignals))
                emit signalModified(true);
            // Views learn of every change of a cell, whatever the options say.
            const QModelIndex cell = index(item, column);
            // The root has no index; its changes reach the views through headerDataChanged
            // instead.
            if (cell.isValid())
                emit dataChanged(cell, cell);
            if (options.testFlag(EmitItemSignals))
                emit itemChanged(item);
            emitSimulation(options);
        }
        if (fromUndo)
            item->setProperty("ZAVTreeModel::FromUndo", false);
    }
    // Runs even when the item did not take the value, unlike the signals above.
    if (options.testFlag(CallAfterHook))
        afterSetData(item, column, value, role, options);
    return result;
}

void ZAVTreeModel::setUndoStack(QUndoStack *stack)
{
    d->undoStack = stack;
}

QUndoStack *ZAVTreeModel::getUndoStack() const
{
    return d->undoStack;
}

// Takes ownership in either case: without a stack the command is deleted unexecuted, so the caller
// must not use the pointer afterwards.
bool ZAVTreeModel::addCommandToStack(QUndoCommand *command)
{
    if (!d->undoStack) {
        delete command;
        return false;
    }
    d->undoStack->push(command);
    return true;
}

// Opens a macro that gathers the following commands into one undo step. Macros do not nest here:
// while one is open, further calls are ignored. After begin "A" and begin "B", end "B" does
// nothing and end "A" closes the macro.
void ZAVTreeModel::beginCommandMacro(QString text)
{
    if (!d->undoStack)
        return;
    if (text.isEmpty())
        text = QStringLiteral("CommandMacro");
    if (!d->openMacro.isEmpty())
        return;
    d->openMacro = text;
    d->undoStack->beginMacro(text);
}

void ZAVTreeModel::endCommandMacro(const QString &text)
{
    if (!d->undoStack || d->openMacro.isEmpty() || text != d->openMacro)
        return;
    d->undoStack->endMacro();
    d->openMacro.clear();
}

// Closes the open macro whatever its text. With keep false its edits are also taken back; they
// remain on the stack as a step that can be redone until another command is pushed.
void ZAVTreeModel::closeCommandMacro(bool keep)
{
    if (!d->undoStack || d->openMacro.isEmpty())
        return;
    // Must come before undo, because QUndoStack refuses to undo while a macro is being composed.
    d->undoStack->endMacro();
    if (!keep)
        d->undoStack->undo();
    d->openMacro.clear();
}

QString ZAVTreeModel::getOpenMacroText() const
{
    return d->openMacro;
}

QUuid ZAVTreeModel::getUuid() const
{
    return d->uuid;
}

void ZAVTreeModel::setUuid(const QUuid &uuid)
{
    d->uuid = uuid;
}

QString ZAVTreeModel::getLanguage() const
{
    // An empty language can arrive through slotRefreshLanguageLabel; the default is then stored as
    // well as returned.
    if (d->language.isEmpty())
        d->language = QStringLiteral("DEU");
    return d->language;
}

bool ZAVTreeModel::isReadOnly() const
{
    return d->readOnly;
}

void ZAVTreeModel::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
}

bool ZAVTreeModel::isSimulationEnabled() const
{
    return d->simulation;
}

void ZAVTreeModel::setSimulationEnabled(bool enabled)
{
    d->simulation = enabled;
}

// Searches all levels below the parent for the first object item whose edit value equals the text
// exactly, including case. The column selects where to compare; the index returned is that of
// column 0.
QModelIndex ZAVTreeModel::findIndex(const QString &text, int column, const QModelIndex &parent) const
{
    ZAVTreeItem *start = getItem(parent);
    if (!start)
        return QModelIndex();
    const QList<ZAVTreeItem *> items = start->findChildItems(false);
    for (ZAVTreeItem *item : items) {
        if (item->isType(ZAVTreeItem::ObjectItem) && item->data(column, Qt::EditRole).toString() == text)
            return index(item, 0);
    }
    return QModelIndex();
}

namespace {

// Walks the subtree from the top down and compares the first two columns without regard to case. A
// hit is reported as the nearest object item, the item itself or an ancestor, which may lie above
// the starting point; hits outside any object are dropped. Objects are not made unique: one whose
// own text and two attributes match appears three times.
void collectMatches(ZAVTreeItem *item, const QString &text, QList<ZAVTreeItem *> *found)
{
    if (item->data(0, Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive)
        || item->data(1, Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive)) {
        ZAVTreeItem *object = item;
        while (object && !object->isType(ZAVTreeItem::ObjectItem))
            object = object->parentItem();
        if (object)
            found->append(object);
    }
    const QList<ZAVTreeItem *> children = item->getChildItems();
    for (ZAVTreeItem *c : children)
        collectMatches(c, text, found);
}

} // namespace

// Appends to the list and does not clear it first.
void ZAVTreeModel::findItems(const QString &text, const QModelIndex &parent, QList<ZAVTreeItem *> *found) const
{
    ZAVTreeItem *start = getItem(parent);
    if (!found || !start)
        return;
    collectMatches(start, text, found);
}

void ZAVTreeModel::findItems(const QString &text, const QModelIndex &parent, QModelIndexList *found) const
{
    if (!found)
        return;
    QList<ZAVTreeItem *> items;
    findItems(text, parent, &items);
    for (ZAVTreeItem *item : qAsConst(items))
        found->append(index(item, 0));
}

QString ZAVTreeModel::getObjectName(ZAVTreeItem *item)
{
    while (item && !item->isType(ZAVTreeItem::ObjectItem))
        item = item->parentItem();
    return item ? item->getItemProperty(QStringLiteral("objectName"), QString()).toString() : QString();
}

// Maps language codes to texts. A record with PHR-LANG "ENU" yields ENU with PHR-TXT and DEU with
// PHR-DEU.
QHash<QString, QString> ZAVTreeModel::phraseTranslations(const QHash<QString, QString> &values, const QVariant &)
{
    QHash<QString, QString> result;
    const QString language = values.value(QStringLiteral("PHR-LANG"));
    result.insert(language, values.value(QStringLiteral("PHR-TXT")));
    // For a German record the entry exists already, and a second insert would replace PHR-TXT with
    // PHR-DEU.
    if (language != QLatin1String("DEU"))
        result.insert(QStringLiteral("DEU"), values.value(QStringLiteral("PHR-DEU")));
    return result;
}

// Writes the text as a 4-byte count of bytes followed by UTF-16, so "AB" takes 8 bytes with a
// count of 4. The stream version is fixed and must equal the one the decoding methods set.
QByteArray ZAVTreeModel::encodeMimeText(const QString &text)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << text;
    return bytes;
}

// Turns drag data into one text: the payload of the first known format present, followed by tagged
// entries for the destination and the data type. The order of the formats decides when several are
// present.
QString ZAVTreeModel::decodeMimeData(const QMimeData *mime)
{
    if (!mime)
        return QString();
    static const char *const formats[] = {"ZAVTreeRecordItem",    "ZAVTreeReferenceItem", "ZAVTreeObjectItem",
                                          "ZAVTreeAttributeItem", "ZAVTreeCatalogItem",   "ZAVTreeTextItem",
                                          "Multi-ZAVTreeObjectItem", "CopyPasteMimeData"};
    QByteArray payload;
    QString format;
    for (const char *f : formats) {
        if (mime->hasFormat(QLatin1String(f))) {
            format = QLatin1String(f);
            payload = mime->data(format);
            break;
        }
    }
    QString text;
    // The size is checked before anything is decoded. Oversized data leaves the text empty, but
    // the entries below are still appended.
    if (payload.size() > MaxMimePayload) {
        ZAVLOG(WARNING, QStringLiteral("Scenor")) << QStringLiteral("Tree drag data \"%1\" of %2 bytes is above the bound of %3 bytes; ignored")
                                                         .arg(format)
                                                         .arg(payload.size())
                                                         .arg(MaxMimePayload);
    } else if (!payload.isEmpty()) {
        // One whole text: a byte count (0xFFFFFFFF for a null text) and exactly that many bytes
        // of UTF-16. Anything else is not tree drag data.
        QDataStream in(payload);
        in.setVersion(QDataStream::Qt_4_8);
        quint32 length = 0;
        in >> length;
        // The count is tested before a string is read by it. In a payload of 8 bytes 4 follow the
        // count, so 4 passes, 6 is too long and 3 is no whole number of UTF-16 units.
        const bool whole = in.status() == QDataStream::Ok
                           && (length == 0xFFFFFFFFu
                               || (length % 2 == 0 && qint64(length) <= qint64(payload.size()) - 4));
        if (whole) {
            // A fresh stream, since the first one has already consumed the count that reading a
            // QString expects.
            QDataStream reader(payload);
            reader.setVersion(QDataStream::Qt_4_8);
            reader >> text;
            if (reader.status() != QDataStream::Ok)
                text.clear();
        } else {
            ZAVLOG(WARNING, QStringLiteral("Scenor"))
                << QStringLiteral("Tree drag data \"%1\" does not hold a whole text; ignored").arg(format);
        }
    }
    const QVariant destination = mime->property("AttributeDestination");
    if (destination.isValid())
        text += QStringLiteral("#SEP#AttributeDestination#=#%1").arg(destination.toString());
    const QStringList present = mime->formats();
    if (!present.isEmpty())
        text += QStringLiteral("#SEP#MimeDataType#=#%1").arg(present.first());
    // Because of the added entries, the result can be non-empty without any usable payload. The
    // type named is the first one the data lists, which need not be the format decoded above.
    return text;
}

void ZAVTreeModel::slotRefreshLanguageLabel(QString language)
{
    // Upper case, to match codes such as "DEU" used as keys.
    d->language = language.toUpper();
}

void ZAVTreeModel::slotSignalDataChanged(QModelIndex topLeft, QModelIndex bottomRight)
{
    emit dataChanged(topLeft, bottomRight);
}

// Nothing changes between the two calls; they make views drop their indexes and read the tree
// anew. Listeners are then told the display root, or the root if none was chosen.
void ZAVTreeModel::slotReset()
{
    beginResetModel();
    endResetModel();
    emit rootItemReplaced(d->displayRoot ? d->displayRoot : d->root);
}

// Writes the dropped record field into the variable attribute of the object item whose first
// column holds the name of the given QObject. Returns false if the object, its variable or
// readable data is missing, and also when setData finds the value unchanged.
bool ZAVTreeModel::applyRecordDrop(QObject *item, const QMimeData *mime)
{
    if (!item || !mime)
        return false;
    const QModelIndex object = findIndex(item->objectName(), 0, QModelIndex());
    if (!object.isValid())
        return false;
    const QByteArray payload = mime->data(QStringLiteral("ZAVTreeRecordItem"));
    if (payload.size() > MaxMimePayload) {
        ZAVLOG(WARNING, QStringLiteral("Scenor"))
            << QStringLiteral("Record field drag data of %1 bytes is above the bound of %2 bytes; ignored")
                   .arg(payload.size())
                   .arg(MaxMimePayload);
        return false;
    }
    // Every whole text of the data in turn; the last one describes the field.
    QString last;
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_4_8);
    while (!in.atEnd()) {
        // Counts the bytes from the length field on, hence the 4 subtracted below. With "A" and
        // "BC" the payload has 14 bytes: first 14 are left for a length of 2, then 8 for a length
        // of 4, which just fits.
        const qint64 left = payload.size() - in.device()->pos();
        quint32 length = 0;
        in >> length;
        if (in.status() != QDataStream::Ok || (length != 0xFFFFFFFFu && (length % 2 != 0 || qint64(length) > left - 4))) {
            ZAVLOG(WARNING, QStringLiteral("Scenor")) << QStringLiteral("Record field drag data does not hold whole texts; ignored");
            // One broken text rejects the whole drop, even if those before it were complete.
            return false;
        }
        // Steps back over the length just examined, because reading the QString starts with it
        // again.
        in.device()->seek(in.device()->pos() - 4);
        QString text;
        in >> text;
        if (in.status() != QDataStream::Ok)
            return false;
        last = text;
    }
    const QHash<QString, QString> entries = GetDuravo()->convertToHash(last);
    ZAVTreeAttributeItem *variable =
        ZAVTreeAttributeItem::findAttributeByFlags(getItem(object), ZAVTreeAttributeItem::AttributeVariable);
    // The lookup also confirms that the attribute belongs to this model and still has a place in
    // its tree.
    const QModelIndex target = variable ? index(variable, 1) : QModelIndex();
    if (!target.isValid())
        return false;
    return setData(variable, 1, entries.value(QStringLiteral("SubStringOut")), Qt::EditRole, UserEdit);
}
