#pragma once
// One cell of a host table (ZAVGenericTableModel): its values by item role. A cell keeps its
// text three ways: the raw text as the host sent it or as it was last set, the display text
// formatted with the cell's ZAVDataFormater, and the edit text unformatted from the display text.
// Every write marks the cell modified; a writer that wants it unmodified clears the flag last.

#include "duravo_export.h"
#include "zavitemroles.h"

#include <QObject>
#include <QString>
#include <QVariant>

class ZAVGenericTableModel;

// The item roles (ZAVGenericTableItem::Role) are the generic table set of zavitemroles.h.
class DURAVO_EXPORT ZAVGenericTableItem : public QObject, public ZAVGenericTableRoles
{
    Q_OBJECT

public:
    explicit ZAVGenericTableItem(QObject *parent = nullptr);
    ~ZAVGenericTableItem() override;

    QVariant data(int role) const;
    // False for a role that cannot be written; the cell reads as modified all the same.
    bool setData(int role, const QVariant &value);
    // A cell as a host table element gives it: the values writing row, column, field name,
    // format and edit text one after the other (then the modified flag) leave behind.
    void setHostCell(int row, int column, const QString &fieldName, const QVariant &format, const QString &text,
                     bool modified);

private:
    friend class ZAVGenericTableModel;

    // The roles a cell stores, one place each.
    enum Slot {
        DisplaySlot,
        FormatSlot,
        ColumnSlot,
        RowSlot,
        FieldNameSlot,
        ModifiedSlot,
        MappedFieldNameSlot,
        TriggerConditionSlot,
        RawTextSlot,
        SlotCount
    };
    static int slotOf(int role);

    void setRawText(const QString &text);
    QVariant stored(int role) const;
    bool contains(int role) const;
    void insert(int role, const QVariant &value);
    void put(int slot, QVariant &&value)
    {
        mValues[slot] = std::move(value);
        mStored |= 1u << slot;
    }
    // A host text whose format does not change by formatting is formatted when its display text
    // is first read (or before the cell is next written): most host cells are never shown.
    void formatPendingText() const;

    // A host table holds many thousand cells of a handful of values each: one place per role
    // and a mark of the places that hold a value (an empty place reads as no value at all).
    mutable QVariant mValues[SlotCount];
    unsigned mStored = 0;
    mutable bool mDisplayPending = false;
    // The model whose table holds the cell, and where: the item tells it when it goes, so that
    // the cell reads as empty afterwards (also when somebody else has become its parent).
    ZAVGenericTableModel *mHolder = nullptr;
    int mPlace = -1;
};
