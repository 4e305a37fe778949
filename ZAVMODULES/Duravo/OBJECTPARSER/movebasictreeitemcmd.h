#pragma once
// Undo command of a move inside a ZAVBasicTreeModel. Redo moves the item to the new parent and
// row, undo moves it back to where it stood just before that redo.

#include "duravo_export.h"
#include "zavbasictreemodel.h"

#include <QUndoCommand>

#include <memory>

class ZAVBasicTreeItem;
class MoveBasicTreeItemCmdPrivate;

class DURAVO_EXPORT MoveBasicTreeItemCmd : public QUndoCommand
{
public:
    MoveBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *newParentItem, ZAVBasicTreeItem *item, int row,
                         ZAVBasicTreeModel::ActionOptions options, QUndoCommand *parent = nullptr);
    ~MoveBasicTreeItemCmd() override;

    void undo() override;
    void redo() override;

private:
    friend class ZAVBasicTreeModel;
    bool execute();
    bool apply(ZAVBasicTreeModel::ActionOptions options);

    const std::unique_ptr<MoveBasicTreeItemCmdPrivate> d;
};
