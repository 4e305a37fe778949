#pragma once
// The sort, filter and search proxy between a table's ZAVDataModel (cell mode) and its view. It
// sorts by a list of sort columns, each with its own direction, optionally first by a per-row
// sort-group key, with empty values last in either direction; it filters rows by texts per
// column or in any visible column; it searches a text in one column or in all, forwards or
// backwards, with wrap-around; and it hands the data model's header, footer and cell items to
// the views.
//
// It sorts and filters only when told: dynamic sorting and filtering are off, so an edited row
// stays where the user edits it.

#include "zavwidgetparser_export.h"

#include <QMap>
#include <QPair>
#include <QSortFilterProxyModel>

#include <memory>

class ZAVDataItem;
class ZAVProxyModelPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using SortColumn = QPair<int, Qt::SortOrder>;
    using SortColumnList = QList<SortColumn>;

    explicit ZAVProxyModel(const QString &nodeName, QObject *parent = nullptr);
    ~ZAVProxyModel() override;

    QString getNodeName() const;
    void setNodeName(const QString &nodeName);
    bool isEmptyAsLast() const;
    void setEmptyAsLast(bool emptyAsLast);
    Qt::SortOrder getSortGroupOrder() const;
    void setSortGroupOrder(Qt::SortOrder order);
    bool isSortGroupActive() const;
    void setSortGroupActive(bool active);
    void setSortByRowIndex(bool byRowIndex);
    void setSortFunctionEnabled(bool enabled);
    void setHideFirstRow(bool hide);
    const QMap<int, QString> &getFilterColumnMap() const;
    const QMap<int, QString> &getSearchColumnMap() const;
    const QList<int> &getHiddenColumns() const;
    const SortColumnList &getSortColumns() const;
    bool hasFilter() const;

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void sort(int column, Qt::SortOrder order, bool add);
    void changeSortPriority(int column, bool up);
    void removeSortColumn(int column);
    void setSortColumns(const SortColumnList &columns);
    // Puts the rows in the order of the sort list as it stands: rows that arrived after the sort
    // was asked for are not sorted as they arrive.
    void sortBySortColumns();
    bool toggleSortOrder(int column);
    bool isSortColumn(int column) const;
    int getSortPriority(int column) const;
    Qt::SortOrder getSortOrder(int column) const;

    void addHiddenColumn(int column);

signals:
    void footerDataChanged(Qt::Orientation orientation, int first, int last);
    void rowsFiltered(int rowCount);

public slots:
    QVariant footerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    ZAVDataItem *getHeaderItem(int section, Qt::Orientation orientation) const;
    ZAVDataItem *getFooterItem(int section, Qt::Orientation orientation) const;
    ZAVDataItem *getItem(const QModelIndex &index) const;
    void _q_sourceFooterDataChanged(Qt::Orientation orientation, int first, int last);
    void setFilterColumnMap(const QMap<int, QString> &map);
    void setSearchColumnMap(const QMap<int, QString> &map);
    QModelIndex searchinColumn(const QString &text, int column, bool forward, const QModelIndex &start,
                               const QModelIndex &second = QModelIndex());
    QModelIndex nextIndex(const QModelIndex &from, int column, bool forward) const;
    QModelIndex nextVisibleIndex(const QModelIndex &from, int column, bool forward) const;

public:
    void setSourceModel(QAbstractItemModel *sourceModel) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    std::unique_ptr<ZAVProxyModelPrivate> d;
    friend class ZAVProxyModelPrivate;
};
