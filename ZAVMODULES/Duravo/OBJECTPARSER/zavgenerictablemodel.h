#pragma once
// A flat table of host fields: rows of cells (ZAVGenericTableItem), read and written by item role
// (ZAVGenericTableItem::Role) and found by field name. Data containers and parameter objects of a
// screen are such models; widgets, service objects and request builders read them by field name.
// Cells are created on first write; an empty cell reads as an invalid variant.

#include "duravo_export.h"
#include "zavgenerictableitem.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QVector>

class DURAVO_EXPORT ZAVGenericTableModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit ZAVGenericTableModel(QObject *parent = nullptr);
    ~ZAVGenericTableModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The length of the first row.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // On an empty model both create the first row.
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;

    void addRow();
    QVariant data(int row, int column, int role) const;
    bool setData(int row, int column, const QVariant &value, int role);

    // The first cell of the row whose field name is fieldName (exact comparison); null when the
    // row does not exist or holds no such field.
    QPointer<ZAVGenericTableItem> getItemByFieldName(const QString &fieldName, int row) const;
    bool checkFieldName(const QString &fieldName, int row) const;
    // The raw text of that cell, or an invalid variant.
    QVariant getTextValueByFieldName(const QString &fieldName, int row) const;
    // The column (from 0) of that cell, or -1.
    int mapFieldNameToColumnIndex(const QString &fieldName, int row) const;

protected:
    // Removes every row and deletes the cells.
    void clearModel();
    // The cell at row and column, created when empty; null outside the table. Nothing is
    // signalled: the caller reports the change.
    ZAVGenericTableItem *cellItem(int row, int column)
    {
        if (row < 0 || row >= mRowCount || column < 0 || column >= mColumnCount)
            return nullptr;
        const int place = row * mColumnCount + column;
        ZAVGenericTableItem *item = mCells.at(place);
        return item ? item : makeItem(place);
    }

private:
    friend class ZAVGenericTableItem;

    ZAVGenericTableItem *itemAt(int row, int column) const;
    // A new item for the empty cell at place (counted row after row), the model its parent.
    ZAVGenericTableItem *makeItem(int place);
    // Called by a cell item that goes: its place becomes an empty cell.
    void forgetItem(ZAVGenericTableItem *item);
    // Tells the items from place on where they are after cells were inserted before them.
    void renumber(int place);

    // The cells row after row, every row as long as the first; a null pointer is an empty cell.
    // A cell item guards its place itself: deleted, whoever its parent is by then, it leaves an
    // empty cell behind.
    QVector<ZAVGenericTableItem *> mCells;
    int mRowCount = 0;
    int mColumnCount = 0;
};
