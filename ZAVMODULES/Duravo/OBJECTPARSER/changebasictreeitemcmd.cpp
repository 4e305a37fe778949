/*
 * Makes one value change on a tree item undoable. The constructor stores the new and the old value
 * in two maps keyed by the item, and apply() writes either map to the model through changeData().
 * undo() passes it the old values directly, while the core reaches it with the new ones through
 * the callback it is given.
 */
#include "changebasictreeitemcmd.h"

#include "treeitemcmdcore.h"
#include "zavbasictreeitem.h"

#include <QObject>

using namespace ZAVBasicTreeModelInternal;

class ChangeBasicTreeItemCmdPrivate : public TreeItemCmdCore
{
public:
    using TreeItemCmdCore::TreeItemCmdCore;

    // The guarded item guards the keys of the maps below, which are only compared, never
    // followed, once gone.
    int column = 0;
    int role = 0;
    QMap<ZAVBasicTreeItem *, QVariant> newValues;
    QMap<ZAVBasicTreeItem *, QVariant> oldValues;
};

ChangeBasicTreeItemCmd::ChangeBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *item, int column,
                                               const QVariant &value, int role,
                                               ZAVBasicTreeModel::ActionOptions options, QUndoCommand *parent)
    : QUndoCommand(parent)
    , d(new ChangeBasicTreeItemCmdPrivate(this, model, item, options,
                                          [this](ZAVBasicTreeModel::ActionOptions runOptions) {
                                              // The callback reads d when it runs, so it must not
                                              // run before the constructor has set d and filled
                                              // newValues.
                                              return apply(d->newValues, runOptions);
                                          }))
{
    d->column = column;
    d->role = role;
    setText(QObject::tr("Change ZAVBasicTreeItem"));
    // Without an item both maps stay empty, and apply() then returns true without touching the
    // model.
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
    // QUndoStack asks this for neighbouring commands with the same id; refusing keeps them as
    // separate steps.
    Q_UNUSED(other)
    return false;
}

bool ChangeBasicTreeItemCmd::apply(const QMap<ZAVBasicTreeItem *, QVariant> &values,
                                   ZAVBasicTreeModel::ActionOptions options)
{
    // Starts true, so a pass that skips a destroyed item counts as success and undo() goes on to
    // undone().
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
    return d->execute();
}

void ChangeBasicTreeItemCmd::redo()
{
    d->redo();
}

void ChangeBasicTreeItemCmd::undo()
{
    if (!d->mayUndo())
        return;
    if (apply(d->oldValues, d->undoRedoOptions()))
        d->undone();
}
