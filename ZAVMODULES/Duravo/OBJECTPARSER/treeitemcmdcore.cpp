/*
 * Decides for an undo command when its edit runs, when it may be taken back and whether it frees
 * its item. execute and redo both go through run, which calls the stored edit and notes success in
 * inEffect; a refused first run sets dead, which blocks later redos and undos.
 */
#include "treeitemcmdcore.h"

#include "zavbasictreeitem.h"

#include <QUndoCommand>

#include <utility>

namespace ZAVBasicTreeModelInternal {

TreeItemCmdCore::TreeItemCmdCore(QUndoCommand *command, ZAVBasicTreeModel *model, ZAVBasicTreeItem *item,
                                 ZAVBasicTreeModel::ActionOptions options, Apply apply)
    : model(model)
    , item(item)
    , options(options)
    , command(command)
    , apply(std::move(apply))
{
}

bool TreeItemCmdCore::run(ZAVBasicTreeModel::ActionOptions runOptions)
{
    // A model or item that has been destroyed counts as a refusal, so the edit is not called with
    // either of them null.
    if (!model || !item || !apply(runOptions))
        return false;
    inEffect = true;
    return true;
}

bool TreeItemCmdCore::execute()
{
    firstExecution = false;
    executedAhead = true;
    dead = !run(options);
    return !dead;
}

void TreeItemCmdCore::redo()
{
    // The flag is good for one redo. After execute, push and undo, the next redo gets past this
    // and replays the edit.
    if (executedAhead) {
        executedAhead = false;
        return;
    }
    if (firstExecution) {
        firstExecution = false;
        dead = !run(options);
        // QUndoStack deletes a command that is obsolete after the redo of its push, so a refused
        // edit leaves no step behind.
        if (dead)
            command->setObsolete(true);
        return;
    }
    if (dead || inEffect)
        return;
    run(undoRedoOptions());
}

bool TreeItemCmdCore::mayUndo() const
{
    return !dead && inEffect && model && item;
}

void TreeItemCmdCore::undone()
{
    inEffect = false;
}

ZAVBasicTreeModel::ActionOptions TreeItemCmdCore::undoRedoOptions() const
{
    return options | ZAVBasicTreeModel::FromUndoRedo;
}

void TreeItemCmdCore::lendItemBookkeeping(const ItemBookkeeping &lent)
{
    bookkeeping = lent;
}

void TreeItemCmdCore::leftDetached()
{
    if (!item || !bookkeeping.structureSerial)
        return;
    ownsDetached = true;
    serial = (item.data()->*bookkeeping.structureSerial)();
}

void TreeItemCmdCore::reattached()
{
    ownsDetached = false;
}

void TreeItemCmdCore::releaseIfLeftDetached()
{
    ZAVBasicTreeItem *detached = item.data();
    // A serial that differs from the noted one, say 7 against 5, means the item was moved since,
    // so it is left alone.
    if (!detached || !ownsDetached || detached->parentItem() || (detached->*bookkeeping.isReleased)()
        || (detached->*bookkeeping.structureSerial)() != serial)
        return;
    if (model) {
        // Marked before deleteLater because the item lives on until the event loop runs; another
        // command holding it then sees isReleased and does not free it again.
        model->deleteItem(detached);
    } else {
        (detached->*bookkeeping.markReleased)();
        detached->deleteLater();
    }
}

} // namespace ZAVBasicTreeModelInternal
