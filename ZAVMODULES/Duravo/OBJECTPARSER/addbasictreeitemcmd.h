#pragma once
// Undo command of an insertion into a ZAVBasicTreeModel. Redo inserts the item through the
// model's core operation (hooks, signals and view notifications as on a direct edit), undo detaches
// it again. While the insertion is undone the command owns the item: discarding the command then
// frees it. An item the command did not leave detached (still in the tree, or moved on by other
// edits since) is never touched.

#include "duravo_export.h"
#include "zavbasictreemodel.h"

#include <QUndoCommand>

#include <memory>

class ZAVBasicTreeItem;
class AddBasicTreeItemCmdPrivate;

class DURAVO_EXPORT AddBasicTreeItemCmd : public QUndoCommand
{
public:
    AddBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *parentItem, ZAVBasicTreeItem *item, int row,
                        ZAVBasicTreeModel::ActionOptions options, QUndoCommand *parent = nullptr);
    ~AddBasicTreeItemCmd() override;

    void undo() override;
    void redo() override;

private:
    friend class ZAVBasicTreeModel;
    // The first execution, run by the model before the push so that a refused edit never
    // reaches the stack; the push's own redo then does nothing.
    bool execute();
    bool apply(ZAVBasicTreeModel::ActionOptions options);

    const std::unique_ptr<AddBasicTreeItemCmdPrivate> d;
};
