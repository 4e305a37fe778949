#pragma once
// One cell of a host table (ZAVGenericTableModel): its values by item role. A cell keeps its
// text three ways: the raw text as the host sent it or as it was last set, the display text
// formatted with the cell's ZAVDataFormater, and the edit text unformatted from the display text.
// Every write marks the cell modified; a writer that wants it unmodified clears the flag last.

#include "duravo_export.h"

#include <QObject>
#include <QPair>
#include <QVariant>
#include <QVector>

class DURAVO_EXPORT ZAVGenericTableItem : public QObject
{
    Q_OBJECT

public:
    // The item roles of host tables, shared by every reader of these models. The numbers are
    // the system's Qt 4 ones, where Qt::UserRole was 32.
    enum Role {
        DisplayTextRole = Qt::DisplayRole,                // formatted text; cannot be written
        EditTextRole = Qt::EditRole,                      // unformatted text; writing sets the raw text
        FormatRole = Qt::UserRole + (33 - 32),            // ZAVDataFormater in a variant
        ColumnRole = Qt::UserRole + (34 - 32),            // counted from 1
        RowRole = Qt::UserRole + (35 - 32),               // counted from 1
        FieldNameRole = Qt::UserRole + (37 - 32),
        ModifiedRole = Qt::UserRole + (39 - 32),          // bool
        MappedFieldNameRole = Qt::UserRole + (40 - 32),   // parameter cells
        TriggerConditionRole = Qt::UserRole + (41 - 32),  // parameter cells
        RawTextRole = Qt::UserRole + (45 - 32)            // writing it is the same as EditTextRole
    };

    explicit ZAVGenericTableItem(QObject *parent = nullptr);
    ~ZAVGenericTableItem() override;

    QVariant data(int role) const;
    // False for a role that cannot be written; the cell reads as modified all the same.
    bool setData(int role, const QVariant &value);

private:
    void setRawText(const QString &text);
    QVariant stored(int role) const;
    bool contains(int role) const;
    void insert(int role, const QVariant &value);

    // Values by role. A cell holds a handful of roles and a table many thousand cells: a flat
    // list costs far less than a hash per cell.
    QVector<QPair<int, QVariant>> mValues;
};
