#include "movebasictreeitemcmd.h"

#include "zavbasictreeitem.h"

#include <QObject>
#include <QPointer>

class MoveBasicTreeItemCmdPrivate
{
public:
    QPointer<ZAVBasicTreeModel> model;
    QPointer<ZAVBasicTreeItem> newParentItem;
    QPointer<ZAVBasicTreeItem> item;
    int row = 0;
    QPointer<ZAVBasicTreeItem> oldParentItem;
    int oldRow = -1;
    ZAVBasicTreeModel::ActionOptions options;
    bool firstExecution = true;
    bool executedAhead = false;
    bool dead = false;
    bool inEffect = false;
};

MoveBasicTreeItemCmd::MoveBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *newParentItem,
                                           ZAVBasicTreeItem *item, int row, ZAVBasicTreeModel::ActionOptions options,
                                           QUndoCommand *parent)
    : QUndoCommand(parent)
    , d(new MoveBasicTreeItemCmdPrivate)
{
    d->model = model;
    d->newParentItem = newParentItem;
    d->item = item;
    d->row = row;
    d->oldParentItem = item ? item->parentItem() : nullptr;
    d->oldRow = item ? item->row() : -1;
    d->options = options;
    setText(QObject::tr("Move ZAVBasicTreeItem"));
}

MoveBasicTreeItemCmd::~MoveBasicTreeItemCmd() = default;

bool MoveBasicTreeItemCmd::apply(ZAVBasicTreeModel::ActionOptions options)
{
    if (!d->model || !d->item || !d->newParentItem)
        return false;
    // Taken when the move runs, for the same reason as with removals.
    if (d->item->parentItem()) {
        d->oldParentItem = d->item->parentItem();
        d->oldRow = d->item->row();
    }
    if (!d->model->swapItem(d->item, d->newParentItem, d->row, options))
        return false;
    d->inEffect = true;
    return true;
}

bool MoveBasicTreeItemCmd::execute()
{
    d->firstExecution = false;
    d->executedAhead = true;
    d->dead = !apply(d->options);
    return !d->dead;
}

void MoveBasicTreeItemCmd::redo()
{
    if (d->executedAhead) {
        d->executedAhead = false;
        return;
    }
    if (d->firstExecution) {
        d->firstExecution = false;
        d->dead = !apply(d->options);
        if (d->dead)
            setObsolete(true);
        return;
    }
    if (d->dead || d->inEffect)
        return;
    apply(d->options | ZAVBasicTreeModel::FromUndoRedo);
}

void MoveBasicTreeItemCmd::undo()
{
    if (d->dead || !d->inEffect || !d->model || !d->item || !d->oldParentItem)
        return;
    if (d->model->swapItem(d->item, d->oldParentItem, d->oldRow, d->options | ZAVBasicTreeModel::FromUndoRedo))
        d->inEffect = false;
}
