/*
 * Keeps two lists, the new values and those the model returned at construction, and writes one or
 * the other back through changeData(). Both constructors fill them through record(), which has to
 * happen before the first redo overwrites the old values. Items deleted in the meantime are
 * skipped.
 */
#include "changetreeitemcmd.h"

#include "zavtreeitem.h"
#include "zavtreemodel.h"

ChangeTreeItemCmd::ChangeTreeItemCmd(ZAVTreeModel *model, ZAVTreeItem *item, int column, const QVariant &value,
                                     int role, ZAVTreeModelTypes::ActionOptions options, QUndoCommand *parentCommand)
    : QUndoCommand(parentCommand)
    , mModel(model)
    , mColumn(column)
    , mRole(role)
    , mOptions(options)
{
    record(item, value);
    if (item)
        setText(QObject::tr("Change") + QLatin1Char(' ') + item->getTypeName() + QLatin1Char('(') + item->getName()
                + QLatin1Char(')'));
}

ChangeTreeItemCmd::ChangeTreeItemCmd(ZAVTreeModel *model, const QMap<ZAVTreeItem *, QVariant> &values, int column,
                                     int role, int changeKind, ZAVTreeModelTypes::ActionOptions options,
                                     QUndoCommand *parentCommand)
    : QUndoCommand(parentCommand)
    , mModel(model)
    , mColumn(column)
    , mRole(role)
    , mOptions(options)
{
    QString names;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!it.key())
            continue;
        record(it.key(), it.value());
        // Names already covered (also as part of a longer one, in any case) are left out.
        const QString name = it.key()->getName();
        // After "Field10" the name "field1" is left out, being part of it; in the opposite order
        // both appear. An empty name is contained in any text and is skipped too.
        if (names.contains(name, Qt::CaseInsensitive))
            continue;
        if (!names.isEmpty())
            names += QStringLiteral(", ");
        names += name;
    }
    QString text = QObject::tr("Change") + QLatin1Char(' ');
    if (changeKind == PositionChange)
        text += QObject::tr("Position") + QLatin1Char(' ');
    else if (changeKind == SizeChange)
        text += QObject::tr("Size") + QLatin1Char(' ');
    // Two moved items A and B give "Change Position (A, B)"; with OtherChange it is "Change (A,
    // B)".
    setText(text + QLatin1Char('(') + names + QLatin1Char(')'));
}

void ChangeTreeItemCmd::record(ZAVTreeItem *item, const QVariant &value)
{
    if (!item)
        return;
    mNewValues.append(Entry(item, value));
    // Reads with the same column and role that undo() writes, so both members must be set before
    // this runs.
    const QVariant old = mModel ? mModel->data(mModel->index(item, mColumn), mRole) : QVariant();
    mOldValues.append(Entry(item, old));
}

void ChangeTreeItemCmd::redo()
{
    if (!mModel)
        return;
    ZAVTreeModelTypes::ActionOptions options = mOptions;
    if (!mFirstRedo)
        options |= ZAVTreeModelTypes::FromUndoRedo;
    mFirstRedo = false;
    for (const Entry &e : qAsConst(mNewValues)) {
        if (e.first)
            mModel->changeData(e.first, mColumn, e.second, mRole, options);
    }
}

void ChangeTreeItemCmd::undo()
{
    if (!mModel)
        return;
    for (const Entry &e : qAsConst(mOldValues)) {
        if (e.first)
            mModel->changeData(e.first, mColumn, e.second, mRole, mOptions | ZAVTreeModelTypes::FromUndoRedo);
    }
}

int ChangeTreeItemCmd::id() const
{
    // QUndoStack offers a command for merging only if its id equals that of the previous one and
    // is not -1. As mergeWith() refuses, each pushed change stays a separate command.
    return 10;
}

bool ChangeTreeItemCmd::mergeWith(const QUndoCommand *)
{
    return false;
}
