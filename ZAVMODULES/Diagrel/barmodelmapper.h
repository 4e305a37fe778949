#pragma once
// Fills a bar series of the chart kit (any of the six bar kinds) from a table model, the bar
// series' proxy: one value section becomes one bar set (or, with grouping, a group of up to 20
// bar sets, one per value a category has), the axis section gives the categories (texts,
// numbers or dates), percent kinds get a "No Data" bar where a category has no value, grouped
// bar sets get the system's colours. Every change of series, model, value sections, axis
// section or grouping reads the table again.

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QStringList>

namespace QtCharts {
class QAbstractBarSeries;
class QBarCategoryAxis;
class QBarSet;
}
class QAbstractItemModel;
class BarModelMapperPrivate;

class BarModelMapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QtCharts::QAbstractBarSeries *series READ series WRITE setSeries NOTIFY seriesReplaced)
    Q_PROPERTY(QAbstractItemModel *model READ model WRITE setModel NOTIFY modelReplaced)

public:
    explicit BarModelMapper(QObject *parent = nullptr);
    ~BarModelMapper() override;

    QtCharts::QAbstractBarSeries *series() const;
    void setSeries(QtCharts::QAbstractBarSeries *series);
    QAbstractItemModel *model() const;
    void setModel(QAbstractItemModel *model);

    BarModelMapperPrivate *d() const;

signals:
    void seriesReplaced();
    void modelReplaced();

private:
    BarModelMapperPrivate *const mD;
};

class BarModelMapperPrivate : public QObject
{
    Q_OBJECT

public:
    explicit BarModelMapperPrivate(BarModelMapper *mapper);
    ~BarModelMapperPrivate() override;

    QList<int> getSections() const;
    int getAxisXSection() const;
    Qt::Orientation getOrientation() const;
    int getFirst() const;
    void setGrouping(bool grouping);
    bool isGrouping() const;
    void setLabelsVisible(bool visible);
    bool isLabelsVisible() const;
    // A new axis of the category texts (the caller owns it); empty while something is missing.
    QtCharts::QBarCategoryAxis *createCategoryAxis() const;
    // The category texts: per row in row order, else sorted by value (numbers, dates, texts).
    QStringList categoryTexts(bool perRow) const;
    QList<QtCharts::QBarSet *> getBarSets() const;

    // The largest number of bar sets one value section makes when grouping is on.
    static constexpr int kMaximumGroupSize = 20;

public slots:
    void setSections(const QList<int> &sections);
    void setOrientation(Qt::Orientation orientation);
    void setFirst(int first);
    void setAxisXSection(int section);
    void initializeBarFromModel();

private:
    friend class BarModelMapper;
    QModelIndex cell(int section, int position) const;
    // The category texts per row, and sorted by value when sortedTexts is given.
    void readCategoryTexts(QStringList &rowTexts, QStringList *sortedTexts) const;
    // Each text once in first-seen order, as the kit's category axis keeps them.
    static QStringList uniqueCategories(const QStringList &texts);
    bool appendBarSet(QtCharts::QBarSet *set, int categoryCount);
    void applyBarSetColors(const QList<QtCharts::QBarSet *> &sets);

    QAbstractItemModel *mModel = nullptr;
    QtCharts::QAbstractBarSeries *mSeries = nullptr;
    int mFirst = 0;
    int mAxisSection = -1;
    Qt::Orientation mOrientation = Qt::Vertical;
    QList<QtCharts::QBarSet *> mBarSets;
    QList<int> mSections;
    bool mGrouping = false;
    bool mLabels = false;
};
