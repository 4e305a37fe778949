#pragma once
// Undo command of a value change in a ZAVBasicTreeModel. It records the old value as the model
// reports it for undo when the command is built; redo stores the new value, undo the old one,
// both through the model's core operation. Successive changes never merge.

#include "duravo_export.h"
#include "zavbasictreemodel.h"

#include <QMap>
#include <QUndoCommand>
#include <QVariant>

#include <memory>

class ZAVBasicTreeItem;
class ChangeBasicTreeItemCmdPrivate;

class DURAVO_EXPORT ChangeBasicTreeItemCmd : public QUndoCommand
{
public:
    ChangeBasicTreeItemCmd(ZAVBasicTreeModel *model, ZAVBasicTreeItem *item, int column, const QVariant &value,
                           int role, ZAVBasicTreeModel::ActionOptions options, QUndoCommand *parent = nullptr);
    ~ChangeBasicTreeItemCmd() override;

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

private:
    friend class ZAVBasicTreeModel;
    bool execute();
    bool apply(const QMap<ZAVBasicTreeItem *, QVariant> &values, ZAVBasicTreeModel::ActionOptions options);

    const std::unique_ptr<ChangeBasicTreeItemCmdPrivate> d;
};
