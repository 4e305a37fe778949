#pragma once
// Undo command of a removal from a ZAVBasicTreeModel. Redo detaches the item, undo puts it back
// where it stood just before that redo. While the removal is in effect the command owns the
// detached item: discarding the command then frees it.

#include "duravo_export.h"
#include "zavbasictreemodel.h"

#include <QUndoCommand>

#include <memory>

class ZAVBasicTreeItem;
class RemoveBasicTreeItemCmdPrivate;

class DURAVO_EXPORT RemoveBasicTreeItemCmd : public QUndoCommand
{
public:
    RemoveBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *item, ZAVBasicTreeModel::ActionOptions options,
                           QUndoCommand *parent = nullptr);
    ~RemoveBasicTreeItemCmd() override;

    void undo() override;
    void redo() override;

private:
    friend class ZAVBasicTreeModel;
    bool execute();
    bool apply(ZAVBasicTreeModel::ActionOptions options);

    const std::unique_ptr<RemoveBasicTreeItemCmdPrivate> d;
};
