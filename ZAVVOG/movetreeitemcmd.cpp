/*
 * Moves a tree item through the model's swapItem() and moves it back on undo. The old parent and
 * row are read in the constructor, so the command has to be created while the item is still in its
 * old place. The pointers are guarded: once the model, the item or the target parent has been
 * deleted, the step does nothing.
 */
#include "movetreeitemcmd.h"

#include "zavtreeitem.h"
#include "zavtreemodel.h"

MoveTreeItemCmd::MoveTreeItemCmd(ZAVTreeModel *model, ZAVTreeItem *newParent, ZAVTreeItem *item, int row,
                                 ZAVTreeModelTypes::ActionOptions options, QUndoCommand *parentCommand)
    : QUndoCommand(parentCommand)
    , mModel(model)
    , mNewParent(newParent)
    , mOldParent(item ? item->parentItem() : nullptr)
    , mItem(item)
    , mNewRow(row)
    , mOldRow(item ? item->row() : -1)
    , mOptions(options)
{
    if (item)
        setText(QObject::tr("Move") + QLatin1Char(' ') + item->getTypeName() + QLatin1Char('(') + item->getName()
                + QLatin1Char(')'));
}

void MoveTreeItemCmd::redo()
{
    if (!mModel || !mItem || !mNewParent)
        return;
    // QUndoStack runs redo() once when the command is pushed. That first run passes the caller's
    // options unchanged; later ones add the flag that tells the model the move comes from the undo
    // history.
    ZAVTreeModelTypes::ActionOptions options = mOptions;
    if (!mFirstRedo)
        options |= ZAVTreeModelTypes::FromUndoRedo;
    mFirstRedo = false;
    mModel->swapItem(mItem, mNewParent, mNewRow, options);
}

void MoveTreeItemCmd::undo()
{
    if (!mModel || !mItem || !mOldParent)
        return;
    mModel->swapItem(mItem, mOldParent, mOldRow, mOptions | ZAVTreeModelTypes::FromUndoRedo);
}
