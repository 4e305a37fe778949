/*
 * Moves one tree item in a way that can be undone. The shared command core runs the work and calls
 * back into apply() with the options of that run. apply() notes where the item stands, then asks
 * the model for the move; undo() asks the same model function for the way back to the noted place.
 */
#include "movebasictreeitemcmd.h"

#include "treeitemcmdcore.h"
#include "zavbasictreeitem.h"

#include <QObject>
#include <QPointer>

using namespace ZAVBasicTreeModelInternal;

class MoveBasicTreeItemCmdPrivate : public TreeItemCmdCore
{
public:
    using TreeItemCmdCore::TreeItemCmdCore;

    QPointer<ZAVBasicTreeItem> newParentItem;
    int row = 0;
    QPointer<ZAVBasicTreeItem> oldParentItem;
    int oldRow = -1;
};

MoveBasicTreeItemCmd::MoveBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *newParentItem,
                                           ZAVBasicTreeItem *item, int row, ZAVBasicTreeModel::ActionOptions options,
                                           QUndoCommand *parent)
    : QUndoCommand(parent)
    , d(new MoveBasicTreeItemCmdPrivate(this, model, item, options,
                                        [this](ZAVBasicTreeModel::ActionOptions runOptions) { return apply(runOptions); }))
{
    d->newParentItem = newParentItem;
    d->row = row;
    d->oldParentItem = item ? item->parentItem() : nullptr;
    d->oldRow = item ? item->row() : -1;
    setText(QObject::tr("Move ZAVBasicTreeItem"));
}

MoveBasicTreeItemCmd::~MoveBasicTreeItemCmd() = default;

bool MoveBasicTreeItemCmd::apply(ZAVBasicTreeModel::ActionOptions options)
{
    if (!d->newParentItem)
        return false;
    // Taken when the move runs, for the same reason as with removals.
    if (d->item->parentItem()) {
        // Must be read before swapItem changes it. An item without a parent at this moment keeps
        // the place noted in the constructor.
        d->oldParentItem = d->item->parentItem();
        d->oldRow = d->item->row();
    }
    return d->model->swapItem(d->item, d->newParentItem, d->row, options);
}

bool MoveBasicTreeItemCmd::execute()
{
    return d->execute();
}

void MoveBasicTreeItemCmd::redo()
{
    d->redo();
}

void MoveBasicTreeItemCmd::undo()
{
    if (!d->mayUndo() || !d->oldParentItem)
        return;
    // The core is told of the undo only when the model reports that the move back succeeded.
    if (d->model->swapItem(d->item, d->oldParentItem, d->oldRow, d->undoRedoOptions()))
        d->undone();
}
