#pragma once
// Undoable removal of one item from a tree model. The removed item stays alive as a child object
// of the model, so that undo can put it back at its old row under its old parent.

#include "zavtreemodeltypes.h"
#include "zavvog_export.h"

#include <QPointer>
#include <QUndoCommand>

class ZAVTreeItem;
class ZAVTreeModel;

class ZAVVOG_EXPORT RemoveTreeItemCmd : public QUndoCommand
{
public:
    RemoveTreeItemCmd(ZAVTreeModel *model, ZAVTreeItem *item, ZAVTreeModelTypes::ActionOptions options,
                      QUndoCommand *parentCommand = nullptr);

    void undo() override;
    void redo() override;

private:
    QPointer<ZAVTreeModel> mModel;
    QPointer<ZAVTreeItem> mItem;
    QPointer<ZAVTreeItem> mParent;
    int mRow;
    ZAVTreeModelTypes::ActionOptions mOptions;
    bool mFirstRedo = true;
};
