#pragma once
// Undoable change of one column value, of one item or of several items at once (positions or
// sizes of several objects). Undo restores what the model showed for the column and role when
// the command was made. Change commands are never merged.

#include "zavtreemodeltypes.h"
#include "zavvog_export.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QUndoCommand>
#include <QVariant>

class ZAVTreeItem;
class ZAVTreeModel;

class ZAVVOG_EXPORT ChangeTreeItemCmd : public QUndoCommand
{
public:
    // Names of the change in the text of the several-items form.
    enum ChangeKind { OtherChange = 0, PositionChange = 1, SizeChange = 2 };

    ChangeTreeItemCmd(ZAVTreeModel *model, ZAVTreeItem *item, int column, const QVariant &value, int role,
                      ZAVTreeModelTypes::ActionOptions options, QUndoCommand *parentCommand = nullptr);
    ChangeTreeItemCmd(ZAVTreeModel *model, const QMap<ZAVTreeItem *, QVariant> &values, int column, int role,
                      int changeKind, ZAVTreeModelTypes::ActionOptions options, QUndoCommand *parentCommand = nullptr);

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

private:
    using Entry = QPair<QPointer<ZAVTreeItem>, QVariant>;
    void record(ZAVTreeItem *item, const QVariant &value);

    QPointer<ZAVTreeModel> mModel;
    QList<Entry> mNewValues;
    QList<Entry> mOldValues;
    int mColumn;
    int mRole;
    ZAVTreeModelTypes::ActionOptions mOptions;
    bool mFirstRedo = true;
};
