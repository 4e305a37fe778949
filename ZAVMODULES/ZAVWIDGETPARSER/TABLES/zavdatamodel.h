#pragma once
// The item model behind the table view and the tree widget. It arranges ZAVDataItems under one
// invisible root item. In cell mode (mode 1, tables) every row is an item under the root and
// every cell of the row its own child item, which answers for its own column; header and footer
// entries are items in lists per orientation. In tree mode (any other mode, the tree widget) an
// index points at the row item and its column selects the item's column; header data live in
// the root's columns.
//
// Removed rows are not deleted at once: an editor or a pending event may still refer to them.
// They are freed once control is back in the event loop (or with the model).

#include "zavwidgetparser_export.h"

#include <QAbstractItemModel>
#include <QList>

#include <memory>

class ZAVDataItem;
class ZAVDataModelPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVDataModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Mode { TreeMode = 0, CellMode = 1 };

    ZAVDataModel(int mode, const QString &name, QObject *parent = nullptr);
    ~ZAVDataModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QVariant footerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const;
    void setupCells(int rows, int columns, bool withFooter, bool withVerticalHeader);
    void insertVerticalHeaderItems(int row, int count);

    int getMode() const;
    ZAVDataItem *getRootItem() const;
    ZAVDataItem *itemFromIndex(const QModelIndex &index) const;
    ZAVDataItem *getItem(int row, int column, const QModelIndex &parent = QModelIndex()) const;
    ZAVDataItem *getHeaderItem(int section, Qt::Orientation orientation) const;
    ZAVDataItem *getFooterItem(int section, Qt::Orientation orientation) const;
    bool hasInputRow() const;
    void setInputRow(bool inputRow);
    // Rows taken out by removeRows and not yet freed.
    int removedItemCount() const;

signals:
    void footerDataChanged(Qt::Orientation orientation, int first, int last);

public slots:
    void cleanupRemoveList();

private:
    std::unique_ptr<ZAVDataModelPrivate> d;
};
