#pragma once
// Undoable move of one item to another row or parent of the same tree model.

#include "zavtreemodeltypes.h"
#include "zavvog_export.h"

#include <QPointer>
#include <QUndoCommand>

class ZAVTreeItem;
class ZAVTreeModel;

class ZAVVOG_EXPORT MoveTreeItemCmd : public QUndoCommand
{
public:
    MoveTreeItemCmd(ZAVTreeModel *model, ZAVTreeItem *newParent, ZAVTreeItem *item, int row,
                    ZAVTreeModelTypes::ActionOptions options, QUndoCommand *parentCommand = nullptr);

    void undo() override;
    void redo() override;

private:
    QPointer<ZAVTreeModel> mModel;
    QPointer<ZAVTreeItem> mNewParent;
    QPointer<ZAVTreeItem> mOldParent;
    QPointer<ZAVTreeItem> mItem;
    int mNewRow;
    int mOldRow;
    ZAVTreeModelTypes::ActionOptions mOptions;
    bool mFirstRedo = true;
};
