/*
 * Makes an insertion into the tree undoable. The shared core decides when a run is due and calls
 * back into apply, which does the insertion through the model; undo detaches the item. Both report
 * success to the core, which lets the destructor tell whether the item was left detached and has
 * to be released.
 */
#include "addbasictreeitemcmd.h"

#include "treeitemcmdcore.h"
#include "zavbasictreeitem.h"

#include <QObject>
#include <QPointer>

using namespace ZAVBasicTreeModelInternal;

class AddBasicTreeItemCmdPrivate : public TreeItemCmdCore
{
public:
    using TreeItemCmdCore::TreeItemCmdCore;

    // Becomes null when the parent item is deleted; apply then refuses the insertion.
    QPointer<ZAVBasicTreeItem> parentItem;
    int row = 0;
};

AddBasicTreeItemCmd::AddBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *parentItem,
                                         ZAVBasicTreeItem *item, int row, ZAVBasicTreeModel::ActionOptions options,
                                         QUndoCommand *parent)
    : QUndoCommand(parent)
    , d(new AddBasicTreeItemCmdPrivate(this, model, item, options,
                                       [this](ZAVBasicTreeModel::ActionOptions runOptions) { return apply(runOptions); }))
{
    d->parentItem = parentItem;
    d->row = row;
    d->lendItemBookkeeping({&ZAVBasicTreeItem::structureSerial, &ZAVBasicTreeItem::isReleased,
                            &ZAVBasicTreeItem::markReleased});
    setText(QObject::tr("Add ZAVBasicTreeItem"));
}

AddBasicTreeItemCmd::~AddBasicTreeItemCmd()
{
    d->releaseIfLeftDetached();
}

bool AddBasicTreeItemCmd::apply(ZAVBasicTreeModel::ActionOptions options)
{
    if (!d->parentItem || !d->model->addItem(d->parentItem, d->item, d->row, options))
        return false;
    // Reached only after a successful insertion, so a refused one leaves the core's record
    // unchanged.
    d->reattached();
    return true;
}

bool AddBasicTreeItemCmd::execute()
{
    return d->execute();
}

void AddBasicTreeItemCmd::redo()
{
    d->redo();
}

void AddBasicTreeItemCmd::undo()
{
    // Removed by other means meanwhile: nothing to take back.
    if (!d->mayUndo() || !d->item->parentItem())
        return;
    // If the model refuses, the item stays in the tree and must not be recorded as detached.
    if (!d->model->detachItem(d->parentItem, d->item, d->undoRedoOptions()))
        return;
    d->undone();
    d->leftDetached();
}
