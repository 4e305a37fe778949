#include "removebasictreeitemcmd.h"

#include "zavbasictreeitem.h"

#include <QObject>
#include <QPointer>

class RemoveBasicTreeItemCmdPrivate
{
public:
    QPointer<ZAVBasicTreeModel> model;
    QPointer<ZAVBasicTreeItem> item;
    QPointer<ZAVBasicTreeItem> parentItem;
    int row = -1;
    ZAVBasicTreeModel::ActionOptions options;
    bool firstExecution = true;
    bool executedAhead = false;
    bool dead = false;
    bool inEffect = false;
    // The item's structural serial when this command detached it.
    quint32 serial = 0;
};

RemoveBasicTreeItemCmd::RemoveBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *item,
                                               ZAVBasicTreeModel::ActionOptions options, QUndoCommand *parent)
    : QUndoCommand(parent)
    , d(new RemoveBasicTreeItemCmdPrivate)
{
    d->model = model;
    d->item = item;
    d->parentItem = item ? item->parentItem() : nullptr;
    d->row = item ? item->row() : -1;
    d->options = options;
    setText(QObject::tr("Remove ZAVBasicTreeItem"));
}

RemoveBasicTreeItemCmd::~RemoveBasicTreeItemCmd()
{
    // The removal is in effect and nothing touched the item since: nobody else holds it.
    ZAVBasicTreeItem *item = d->item.data();
    if (!item || !d->inEffect || item->parentItem() || item->isReleased() || item->structureSerial() != d->serial)
        return;
    if (d->model) {
        d->model->deleteItem(item);
    } else {
        item->markReleased();
        item->deleteLater();
    }
}

bool RemoveBasicTreeItemCmd::apply(ZAVBasicTreeModel::ActionOptions options)
{
    if (!d->model || !d->item)
        return false;
    // The position is taken when the removal runs: inside a macro earlier removals have moved
    // the item up since the command was built, and undo must put it back exactly there.
    if (d->item->parentItem()) {
        d->parentItem = d->item->parentItem();
        d->row = d->item->row();
    }
    if (!d->model->detachItem(d->parentItem, d->item, options))
        return false;
    d->inEffect = true;
    d->serial = d->item->structureSerial();
    return true;
}

bool RemoveBasicTreeItemCmd::execute()
{
    d->firstExecution = false;
    d->executedAhead = true;
    d->dead = !apply(d->options);
    return !d->dead;
}

void RemoveBasicTreeItemCmd::redo()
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

void RemoveBasicTreeItemCmd::undo()
{
    if (d->dead || !d->inEffect || !d->model || !d->item || !d->parentItem)
        return;
    if (d->model->addItem(d->parentItem, d->item, d->row, d->options | ZAVBasicTreeModel::FromUndoRedo))
        d->inEffect = false;
}
