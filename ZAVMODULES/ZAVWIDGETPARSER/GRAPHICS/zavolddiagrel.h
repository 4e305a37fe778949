#pragma once
// The bar, line and dot view of a chart element, flat or with a three-dimensional look: a value
// axis with ticks and optional grid lines, one slot of twice the entry width per entry with its
// bar or point, value label and caption. When the entries do not fit at their minimum width the
// view grows wider than its viewport and scrolls horizontally; it never scrolls vertically.
//
// The value axis runs from the smallest to the largest value or history value seen (both
// always include 0), stretched to the scale limits the host gives, in whole steps of 1, 2 or 5
// times a power of ten.

#include "zavwidgetparser_export.h"

#include "zavabstractview.h"

#include <QHash>
#include <QList>

class ZAVWIDGETPARSER_EXPORT ZAVOldDiagrel : public ZAVAbstractView
{
    Q_OBJECT

public:
    // Where captions and value labels go.
    enum Align { AlignAbove = 0, AlignBeside = 1, AlignBelow = 2 };
    // Keys of the scale limits.
    enum ScaleLimit { MinimumLimit = 0, MaximumLimit = 1 };

    // The value axis of one paint.
    struct Scale
    {
        double top = 0.0;
        double bottom = 0.0;
        qint64 step = 0;
        QList<double> positiveTicks;
        QList<double> negativeTicks;
    };
    // The axis for the data extremes, the scale limits and the scaling mode (1: the axis ends at
    // the extremes; otherwise at a whole step). Extremes beyond +/-4e18 are cut to it.
    static Scale computeScale(double maximum, double minimum, const QHash<int, double> &limits, int scaling);
    // The chart-area width that gives rows entries at least minimumEntryWidth wide, grown from
    // width in steps of 10; the entry width comes back in entryWidth.
    static int widenedWidth(int width, int rows, int minimumEntryWidth, int &entryWidth);

    explicit ZAVOldDiagrel(QWidget *parent = nullptr);
    ~ZAVOldDiagrel() override;

    void setChartType(int type);
    void setBarValueAlign(int align);
    void setBarDescriptionAlign(int align);
    void setScaleLimit(int key, double value);
    void removeScaleLimit(int key);
    void setMinEntryWidth(int width) { mMinEntryWidth = width; }
    void setScaling(int scaling) { mScaling = scaling; }

    void setShowYOnlyInteger(bool on) override;
    void set3DMode(bool on) override;
    void setShowValues(bool on) override;
    void setBrightValues(bool on) override;
    void setShowGrid(bool on) override;

    bool getShowValues() const { return mShowValues; }
    bool getBrightValues() const { return mBrightValues; }
    bool isGridShown() const { return mGrid; }
    int getBarValueAlign() const { return mBarValueAlign; }
    int getBarDescriptionAlign() const { return mBarDescriptionAlign; }
    int getMinEntryWidth() const { return mMinEntryWidth; }
    int getScaling() const { return mScaling; }
    QHash<int, double> getScaleLimits() const { return mScaleLimits; }
    double getMaximum() const { return mMaximum; }
    double getMinimum() const { return mMinimum; }
    double getEntryWidth() const { return mEntryWidth; }

    // Item geometry is not kept: empty for every index.
    QRect itemRect(const QModelIndex &index) const;
    QRegion itemRegion(const QModelIndex &index) const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

protected slots:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    void layoutChart();
    void accumulate(int row);
    double historyValue(int row) const;

    double mMaximum = 0.0;
    double mMinimum = 0.0;
    double mEntryWidth = 0.0;
    int mMinEntryWidth = 25;
    bool mGrid = true;
    int mScaling = 0;
    int mBarDescriptionAlign = AlignBelow;
    int mBarValueAlign = AlignBeside;
    QHash<int, double> mScaleLimits;
};
