/*
 * Inserts an item into the tree through the model and detaches it again on undo, so that each redo
 * puts back the same object. Model, item and parent are held as QPointers, and a redo does nothing
 * once one of them has been deleted.
 */
#include "addtreeitemcmd.h"

#include "zavtreeitem.h"
#include "zavtreemodel.h"

AddTreeItemCmd::AddTreeItemCmd(ZAVTreeModel *model, ZAVTreeItem *parent, ZAVTreeItem *item, int row,
                               ZAVTreeModelTypes::ActionOptions options, QUndoCommand *parentCommand)
    : QUndoCommand(parentCommand)
    , mModel(model)
    , mItem(item)
    , mParent(parent)
    , mRow(row)
    , mOptions(options)
{
    if (item)
        setText(QObject::tr("Add") + QLatin1Char(' ') + item->getTypeName() + QLatin1Char('(') + item->getName()
                + QLatin1Char(')'));
}

AddTreeItemCmd::~AddTreeItemCmd()
{
    // Only a detached item is ours to free; a live object never leaves the tree this way.
    if (mModel && mItem && !mItem->parentItem() && mItem->getModel() == nullptr)
        mModel->deleteItem(mItem);
}

void AddTreeItemCmd::redo()
{
    if (!mModel || !mItem || !mParent)
        return;
    ZAVTreeModelTypes::ActionOptions options = mOptions;
    if (!mFirstRedo)
        options |= ZAVTreeModelTypes::FromUndoRedo;
    mFirstRedo = false;
    mModel->addItem(mParent, mItem, mRow, options);
}

void AddTreeItemCmd::undo()
{
    // An item without a parent is already out of the tree, so there is nothing to detach.
    if (!mModel || !mItem || !mItem->parentItem())
        return;
    mModel->detachItem(mParent, mItem, mOptions | ZAVTreeModelTypes::FromUndoRedo);
}
