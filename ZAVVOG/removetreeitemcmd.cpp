/*
 * Captures parent and row when the command is built, because a detached item could no longer
 * supply them; redo() detaches the item and undo() inserts it again at that place.
 */
#include "removetreeitemcmd.h"

#include "zavtreeitem.h"
#include "zavtreemodel.h"

RemoveTreeItemCmd::RemoveTreeItemCmd(ZAVTreeModel *model, ZAVTreeItem *item, ZAVTreeModelTypes::ActionOptions options,
                                     QUndoCommand *parentCommand)
    : QUndoCommand(parentCommand)
    , mModel(model)
    , mItem(item)
    , mParent(item ? item->parentItem() : nullptr)
    , mRow(item ? item->row() : -1)
    , mOptions(options)
{
    if (item)
        setText(QObject::tr("Remove") + QLatin1Char(' ') + item->getTypeName() + QLatin1Char('(') + item->getName()
                + QLatin1Char(')'));
}

void RemoveTreeItemCmd::redo()
{
    if (!mModel || !mItem || !mParent)
        return;
    // QUndoStack runs redo() once when the command is pushed. That run is the user's own action,
    // so FromUndoRedo is added only from the second run on.
    ZAVTreeModelTypes::ActionOptions options = mOptions;
    if (!mFirstRedo)
        options |= ZAVTreeModelTypes::FromUndoRedo;
    mFirstRedo = false;
    mModel->detachItem(mParent, mItem, options);
}

void RemoveTreeItemCmd::undo()
{
    if (!mModel || !mItem || !mParent)
        return;
    mModel->addItem(mParent, mItem, mRow, mOptions | ZAVTreeModelTypes::FromUndoRedo);
}
