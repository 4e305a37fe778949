#pragma once
// The view of a host table through which a chart series and the chart kit's model mappers read
// it. Its columns ("sections") are the table's fields: section 0 is a row-number column of its
// own, sections 1 and up are the fields of the table's item cache, a cell that carries several
// fields giving one section for the whole cell and one per field. Rows are the table's rows, as
// the table view shows them, neither filtered nor sorted here. The display role reads the
// table's unformatted text.
//
// The proxy is flat: only top-level indexes exist, and every index it hands out is resolved
// through the section map, never through the base class's own index bookkeeping.

#include <QMap>
#include <QPair>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVector>

class ZAVDataItemCache;

class ProxyForAbstractSeries : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ProxyForAbstractSeries(QObject *parent = nullptr);
    ~ProxyForAbstractSeries() override;

    // Rebuilds the sections from the cell fields (item kind "I") the cache lists per column.
    void buildSectionMap(ZAVDataItemCache *cache);

    // Section -> (source column, field row); field row -1 is the whole cell.
    QMap<int, QPair<int, int>> getSectionMap() const;
    // The field name of each section: "#NUMERIC#" for section 0, "" for a whole multi-field cell.
    QStringList getSectionNames() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;

    // The numbers the chart kit's XY mappers make of the display role of the cells (first + i,
    // section) (Qt::Vertical) or (section, first + i) (Qt::Horizontal), for i = 0, 1, ... as long
    // as the cell exists and, with count not -1, i < count: a number as it is, a text as the
    // number it spells (0 when it spells none), no value as 0. Each cell is read once, straight
    // from the table's item where there is one.
    QVector<double> plottedValues(Qt::Orientation orientation, int section, int first, int count) const;

    // Where the roles of one cell are read.
    struct CellSource;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QModelIndex sourceIndex(int row, int column) const;
    bool findCell(int row, int column, CellSource *cell) const;

    QMap<int, QPair<int, int>> mSectionMap;
    QStringList mSectionNames;
};
