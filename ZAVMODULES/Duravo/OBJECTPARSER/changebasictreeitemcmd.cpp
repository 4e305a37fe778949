#include "changebasictreeitemcmd.h"

#include "zavbasictreeitem.h"

#include <QObject>
#include <QPointer>

class ChangeBasicTreeItemCmdPrivate
{
public:
    QPointer<ZAVBasicTreeModel> model;
    // Guards the keys of the maps below, which are only compared, never followed, once gone.
    QPointer<ZAVBasicTreeItem> item;
    int column = 0;
    int role = 0;
    QMap<ZAVBasicTreeItem *, QVariant> newValues;
    QMap<ZAVBasicTreeItem *, QVariant> oldValues;
    ZAVBasicTreeModel::ActionOptions options;
    bool firstExecution = true;
    bool executedAhead = false;
    bool dead = false;
    bool inEffect = false;
};

ChangeBasicTreeItemCmd::ChangeBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *item, int column,
                                               const QVariant &value, int role,
                                               ZAVBasicTreeModel::ActionOptions options, QUndoCommand *parent)
    : QUndoCommand(parent)
    , d(new ChangeBasicTreeItemCmdPrivate)
{
    d->model = model;
    d->item = item;
    d->column = column;
    d->role = role;
    d->options = options;
    setText(QObject::tr("Change ZAVBasicTreeItem"));
    if (item) {
        d->newValues.insert(item, value);
        d->oldValues.insert(item, model ? model->valueForUndo(item, column, role) : QVariant());
    }
}

ChangeBasicTreeItemCmd::~ChangeBasicTreeItemCmd() = default;

int ChangeBasicTreeItemCmd::id() const
{
    return 10;
}

bool ChangeBasicTreeItemCmd::mergeWith(const QUndoCommand *other)
{
    Q_UNUSED(other)
    return false;
}

bool ChangeBasicTreeItemCmd::apply(const QMap<ZAVBasicTreeItem *, QVariant> &values,
                                   ZAVBasicTreeModel::ActionOptions options)
{
    if (!d->model || !d->item)
        return false;
    bool ok = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // An item that has been destroyed is skipped, never followed.
        if (it.key() != d->item.data())
            continue;
        ok = d->model->changeData(it.key(), d->column, it.value(), d->role, options) && ok;
    }
    return ok;
}

bool ChangeBasicTreeItemCmd::execute()
{
    d->firstExecution = false;
    d->executedAhead = true;
    d->dead = !apply(d->newValues, d->options);
    d->inEffect = !d->dead;
    return !d->dead;
}

void ChangeBasicTreeItemCmd::redo()
{
    if (d->executedAhead) {
        d->executedAhead = false;
        return;
    }
    if (d->firstExecution) {
        d->firstExecution = false;
        d->dead = !apply(d->newValues, d->options);
        d->inEffect = !d->dead;
        if (d->dead)
            setObsolete(true);
        return;
    }
    if (d->dead || d->inEffect)
        return;
    d->inEffect = apply(d->newValues, d->options | ZAVBasicTreeModel::FromUndoRedo);
}

void ChangeBasicTreeItemCmd::undo()
{
    if (d->dead || !d->inEffect)
        return;
    if (apply(d->oldValues, d->options | ZAVBasicTreeModel::FromUndoRedo))
        d->inEffect = false;
}
