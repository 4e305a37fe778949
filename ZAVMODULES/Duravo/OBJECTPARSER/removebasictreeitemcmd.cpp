/*
 * Takes an item out of a tree model and puts it back on undo. The shared core decides whether a
 * run is due and calls back into apply, which records the parent and row that undo later inserts
 * at. A successful detach makes the command the item's owner, a successful undo ends that, and the
 * destructor lets the core free an item still left out.
 */
#include "removebasictreeitemcmd.h"

#include "treeitemcmdcore.h"
#include "zavbasictreeitem.h"

#include <QObject>
#include <QPointer>

using namespace ZAVBasicTreeModelInternal;

class RemoveBasicTreeItemCmdPrivate : public TreeItemCmdCore
{
public:
    using TreeItemCmdCore::TreeItemCmdCore;

    QPointer<ZAVBasicTreeItem> parentItem;
    int row = -1;
};

RemoveBasicTreeItemCmd::RemoveBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *item,
                                               ZAVBasicTreeModel::ActionOptions options, QUndoCommand *parent)
    : QUndoCommand(parent)
    , d(new RemoveBasicTreeItemCmdPrivate(this, model, item, options,
                                          [this](ZAVBasicTreeModel::ActionOptions runOptions) { return apply(runOptions); }))
{
    d->parentItem = item ? item->parentItem() : nullptr;
    d->row = item ? item->row() : -1;
    // Without these member pointers the core's leftDetached returns early, and the command would
    // never free the item.
    d->lendItemBookkeeping({&ZAVBasicTreeItem::structureSerial, &ZAVBasicTreeItem::isReleased,
                            &ZAVBasicTreeItem::markReleased});
    setText(QObject::tr("Remove ZAVBasicTreeItem"));
}

RemoveBasicTreeItemCmd::~RemoveBasicTreeItemCmd()
{
    d->releaseIfLeftDetached();
}

bool RemoveBasicTreeItemCmd::apply(ZAVBasicTreeModel::ActionOptions options)
{
    // The position is taken when the removal runs: inside a macro earlier removals have moved
    // the item up since the command was built, and undo must put it back exactly there.
    if (d->item->parentItem()) {
        d->parentItem = d->item->parentItem();
        d->row = d->item->row();
    }
    if (!d->model->detachItem(d->parentItem, d->item, options))
        return false;
    d->leftDetached();
    return true;
}

bool RemoveBasicTreeItemCmd::execute()
{
    return d->execute();
}

void RemoveBasicTreeItemCmd::redo()
{
    d->redo();
}

void RemoveBasicTreeItemCmd::undo()
{
    if (!d->mayUndo() || !d->parentItem)
        return;
    // When the model refuses, the state stays as it was: the removal still counts as in effect and
    // the command keeps its claim on the item.
    if (!d->model->addItem(d->parentItem, d->item, d->row, d->undoRedoOptions()))
        return;
    d->undone();
    d->reattached();
}
