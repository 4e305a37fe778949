#pragma once
// One node of a ZAVBasicTreeModel: its children in row order and its values per column and role.
// An item is the QObject parent of its children and destroys them with itself. Being a QObject
// gives items dynamic properties (the undo replay marker) and deleteLater.
//
// Values: a read of the display role returns the edit-role value of the column; writing the
// display role is refused. FlagsRole holds a column's item flags; without it a column is
// selectable, enabled and a drop target, but not editable.

#include "duravo_export.h"
#include "zavbasictreemodel.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <memory>

class ZAVBasicTreeItemPrivate;

class DURAVO_EXPORT ZAVBasicTreeItem : public QObject
{
public:
    enum Role {
        // Item flags of a column as an int; the system's Qt 4 role 52.
        FlagsRole = Qt::UserRole + (52 - 32)
    };

    // The parent item stays null: only insertion into a parent or setParentItem sets it.
    explicit ZAVBasicTreeItem(QObject *parent = nullptr);
    ~ZAVBasicTreeItem() override;

    virtual Qt::ItemFlags flags(int column) const;
    virtual void setFlags(int column, Qt::ItemFlags flags);
    // Lists child at row (clamped to the child list) and becomes its QObject parent and parent
    // item. False for a null child or this item itself.
    virtual bool insertChild(int row, ZAVBasicTreeItem *child, ZAVBasicTreeModel::ActionOptions options);
    // Unlists child and clears its QObject parent and parent item; a child not listed is left alone.
    virtual void removeChild(ZAVBasicTreeItem *child, ZAVBasicTreeModel::ActionOptions options);

    // Invalid when nothing is stored.
    QVariant data(int column, int role) const;
    // The values of the roles firstRole to lastRole of a column in one look-up: out[role -
    // firstRole] points at the stored value or is null. The pointers hold until the item changes.
    void storedValues(int column, int firstRole, int lastRole, const QVariant **out) const;
    // False for the display role. An invalid value removes what was stored.
    bool setData(int column, const QVariant &value, int role);
    ZAVBasicTreeItem *parentItem() const;
    // Sets the QObject parent and the parent item (also to null) without listing this item there.
    void setParentItem(ZAVBasicTreeItem *item);
    ZAVBasicTreeItem *child(int row) const;
    int childCount() const;
    // Index in the parent's child list; -1 without parent item or when the parent does not list it.
    int row() const;
    QList<ZAVBasicTreeItem *> childItems() const;
    // Values of columns at or after position move count columns on, in this item and all below.
    bool insertColumns(int position, int count);
    // Values of the count columns from position go; later columns move back, here and below.
    bool removeColumns(int position, int count);

    // Every (column, role) that holds a value, in column then role order.
    QList<QPair<int, int>> storedKeys() const;

    // Moves on with every change of the stored values. No two items, nor two states of one item,
    // share a number: a copy tells whether what was computed from the values still holds.
    quint64 valueSerial() const;
    // A text a model computed from this item's values for a column and a slot of its own (a
    // display text, say), kept until the values change. The stamp names whatever else the text
    // depends on: a text kept under another stamp is not given back.
    bool keptText(int column, int slot, quint64 stamp, QString &text) const;
    void keepText(int column, int slot, quint64 stamp, const QString &text) const;

private:
    friend class ZAVBasicTreeModel;
    friend class AddBasicTreeItemCmd;
    friend class RemoveBasicTreeItemCmd;

    // Structural serial: moved on by every insertion or removal through the model, so that an
    // undo command can tell whether the item is still in the state the command left it in.
    quint32 structureSerial() const;
    void bumpStructureSerial();
    // Set once the item is handed to deleteLater: it must not go back into a tree.
    bool isReleased() const;
    void markReleased();
    int indexOfChild(const ZAVBasicTreeItem *child) const;

    const std::unique_ptr<ZAVBasicTreeItemPrivate> d;
};
