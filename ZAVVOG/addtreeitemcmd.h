#pragma once
// Undoable insertion of one item into a tree model. The first redo (inside the push) inserts with
// the recorded options; undo and later redos replay with FromUndoRedo added. A command that goes
// (stack cleared or trimmed) deletes its item only when the item is out of the tree by then, that
// is after an undo: an inserted item stays where it is.

#include "zavtreemodeltypes.h"
#include "zavvog_export.h"

#include <QPointer>
#include <QUndoCommand>

class ZAVTreeItem;
class ZAVTreeModel;

class ZAVVOG_EXPORT AddTreeItemCmd : public QUndoCommand
{
public:
    AddTreeItemCmd(ZAVTreeModel *model, ZAVTreeItem *parent, ZAVTreeItem *item, int row,
                   ZAVTreeModelTypes::ActionOptions options, QUndoCommand *parentCommand = nullptr);
    ~AddTreeItemCmd() override;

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
