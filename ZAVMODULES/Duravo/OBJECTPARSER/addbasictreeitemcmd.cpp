#include "addbasictreeitemcmd.h"

#include "zavbasictreeitem.h"

#include <QObject>
#include <QPointer>

class AddBasicTreeItemCmdPrivate
{
public:
    QPointer<ZAVBasicTreeModel> model;
    QPointer<ZAVBasicTreeItem> parentItem;
    QPointer<ZAVBasicTreeItem> item;
    int row = 0;
    ZAVBasicTreeModel::ActionOptions options;
    bool firstExecution = true;
    // Executed by the model ahead of the push; the push's own redo then does nothing.
    bool executedAhead = false;
    // The first execution was refused: the command never acts.
    bool dead = false;
    bool inEffect = false;
    bool detachedByUndo = false;
    // The item's structural serial when this command last left it detached.
    quint32 serial = 0;
};

AddBasicTreeItemCmd::AddBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *parentItem,
                                         ZAVBasicTreeItem *item, int row, ZAVBasicTreeModel::ActionOptions options,
                                         QUndoCommand *parent)
    : QUndoCommand(parent)
    , d(new AddBasicTreeItemCmdPrivate)
{
    d->model = model;
    d->parentItem = parentItem;
    d->item = item;
    d->row = row;
    d->options = options;
    setText(QObject::tr("Add ZAVBasicTreeItem"));
}

AddBasicTreeItemCmd::~AddBasicTreeItemCmd()
{
    // Only an item this command itself left detached, untouched since, is the command's to free.
    ZAVBasicTreeItem *item = d->item.data();
    if (!item || !d->detachedByUndo || d->inEffect || item->parentItem() || item->isReleased()
        || item->structureSerial() != d->serial)
        return;
    if (d->model) {
        d->model->deleteItem(item);
    } else {
        item->markReleased();
        item->deleteLater();
    }
}

bool AddBasicTreeItemCmd::apply(ZAVBasicTreeModel::ActionOptions options)
{
    if (!d->model || !d->item || !d->parentItem)
        return false;
    if (!d->model->addItem(d->parentItem, d->item, d->row, options))
        return false;
    d->inEffect = true;
    d->detachedByUndo = false;
    return true;
}

bool AddBasicTreeItemCmd::execute()
{
    d->firstExecution = false;
    d->executedAhead = true;
    d->dead = !apply(d->options);
    return !d->dead;
}

void AddBasicTreeItemCmd::redo()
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
    // An undo that was refused left the insertion in effect.
    if (d->dead || d->inEffect)
        return;
    apply(d->options | ZAVBasicTreeModel::FromUndoRedo);
}

void AddBasicTreeItemCmd::undo()
{
    // Removed by other means meanwhile: nothing to take back.
    if (d->dead || !d->inEffect || !d->model || !d->item || !d->item->parentItem())
        return;
    if (!d->model->detachItem(d->parentItem, d->item, d->options | ZAVBasicTreeModel::FromUndoRedo))
        return;
    d->inEffect = false;
    d->detachedByUndo = true;
    d->serial = d->item->structureSerial();
}
