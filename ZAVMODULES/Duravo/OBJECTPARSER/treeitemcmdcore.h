#pragma once
// State and bookkeeping shared by the undo commands of ZAVBasicTreeModel (AddBasicTreeItemCmd,
// RemoveBasicTreeItemCmd, MoveBasicTreeItemCmd, ChangeBasicTreeItemCmd): the guarded model and
// item, the run/undo state that lets the model execute a command ahead of its push, and the rule
// under which a command frees an item it left out of the tree. Each command's private class
// derives from it and adds what only that command needs.

#include "zavbasictreemodel.h"

#include <QPointer>

#include <functional>

class QUndoCommand;
class ZAVBasicTreeItem;

namespace ZAVBasicTreeModelInternal {

class TreeItemCmdCore
{
public:
    // The command's own edit, run with the options given; true when it took effect.
    using Apply = std::function<bool(ZAVBasicTreeModel::ActionOptions options)>;

    // The item's structural bookkeeping is private to the commands that may free a detached
    // item; they lend it here so that the ownership rule is kept in one place.
    struct ItemBookkeeping
    {
        quint32 (ZAVBasicTreeItem::*structureSerial)() const = nullptr;
        bool (ZAVBasicTreeItem::*isReleased)() const = nullptr;
        void (ZAVBasicTreeItem::*markReleased)() = nullptr;
    };

    TreeItemCmdCore(QUndoCommand *command, ZAVBasicTreeModel *model, ZAVBasicTreeItem *item,
                    ZAVBasicTreeModel::ActionOptions options, Apply apply);
    TreeItemCmdCore(const TreeItemCmdCore &) = delete;
    TreeItemCmdCore &operator=(const TreeItemCmdCore &) = delete;

    // The first execution, run by the model before the push so that a refused edit never
    // reaches the stack; the push's own redo then does nothing.
    bool execute();
    // A first execution refused here makes the command obsolete; a later one replays the edit
    // unless it is still in effect (an undo that was refused leaves it so).
    void redo();
    // True when an undo has something to take back; the command checks its own positions.
    bool mayUndo() const;
    // The command's undo succeeded.
    void undone();
    ZAVBasicTreeModel::ActionOptions undoRedoOptions() const;

    void lendItemBookkeeping(const ItemBookkeeping &bookkeeping);
    // The command has just left the item out of the tree: from now on it owns it, as long as
    // nothing else moves the item.
    void leftDetached();
    // The command has put the item back into the tree.
    void reattached();
    // Frees the item only if this command left it detached and nothing touched it since:
    // nobody else holds it then.
    void releaseIfLeftDetached();

    QPointer<ZAVBasicTreeModel> model;
    QPointer<ZAVBasicTreeItem> item;
    ZAVBasicTreeModel::ActionOptions options;

private:
    bool run(ZAVBasicTreeModel::ActionOptions runOptions);

    QUndoCommand *const command;
    const Apply apply;
    bool firstExecution = true;
    // Executed by the model ahead of the push; the push's own redo then does nothing.
    bool executedAhead = false;
    // The first execution was refused: the command never acts.
    bool dead = false;
    bool inEffect = false;

    ItemBookkeeping bookkeeping;
    bool ownsDetached = false;
    // The item's structural serial when this command last left it detached.
    quint32 serial = 0;
};

} // namespace ZAVBasicTreeModelInternal
