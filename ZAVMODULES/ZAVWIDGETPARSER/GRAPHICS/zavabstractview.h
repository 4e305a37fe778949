#pragma once
// The common base of the two painted views of a chart element: the pie view and the bar, line and
// dot view. It keeps the display switches that the chart's tool buttons and attributes set, and
// the layout (margins, chart area) and running totals that both views compute. Neither view edits
// or hit-tests items: clicks select nothing, the arrow keys only move the current index.
//
// Model contract: one row per entry under the root index; column 0 holds the caption (display)
// and the entry's colour (decoration), column 1 the display value (display), the value as text
// (ZAVDataItemRoles::ChartValueRole, C locale) and the history value (tool tip).

#include "zavwidgetparser_export.h"

#include <QAbstractItemView>
#include <QColor>

class ZAVWIDGETPARSER_EXPORT ZAVAbstractView : public QAbstractItemView
{
    Q_OBJECT

public:
    enum ChartType { BarChart = 0, PieChart = 1, LineChart = 2, DotChart = 3 };

    explicit ZAVAbstractView(QWidget *parent = nullptr);
    ~ZAVAbstractView() override;

    virtual void setShowYOnlyInteger(bool on);
    virtual void set3DMode(bool on);
    virtual void setShowValues(bool on);
    virtual void setBrightValues(bool on);
    virtual void setShowGrid(bool on);

    void setChartType(int type);
    void set3DFrameTransparent(bool on);
    void setNoBackground(bool on);

    int getChartType() const { return mChartType; }
    bool isShowYOnlyInteger() const { return mShowYOnlyInteger; }
    bool is3DMode() const { return m3DMode; }
    bool isShowValues() const { return mShowValues; }
    bool isBrightValues() const { return mBrightValues; }
    bool isShowGrid() const { return mShowGrid; }
    bool is3DFrameTransparent() const { return m3DFrameTransparent; }
    bool isNoBackground() const { return mNoBackground; }

    int getMarginLeft() const { return mMarginLeft; }
    int getMarginRight() const { return mMarginRight; }
    int getMarginTop() const { return mMarginTop; }
    int getMarginBottom() const { return mMarginBottom; }
    int getViewWidth() const { return mViewWidth; }
    int getDrawingHeight() const { return mDrawingHeight; }
    int getChartAreaWidth() const { return mChartAreaWidth; }
    int getChartAreaHeight() const { return mChartAreaHeight; }
    int getItemCount() const { return mItemCount; }
    double getTotal() const { return mTotal; }

    // The value of a cell's text as a number in the C locale; text that is no finite number
    // counts as 0.
    static double toNumber(const QVariant &value);

    // Neither view has item geometry or hidden items; the views override what differs.
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

protected:
    // Value (column 1, value role) of row under the root index.
    double rowValue(int row) const;
    // Row brush colour: the decoration of column 0.
    QColor rowColor(int row) const;
    int rowCount() const;
    // The background of the paint event's rectangle: nothing with no background set, else the
    // white to light-blue gradient.
    void paintBackground(QPainter &painter, const QRect &rect) const;

    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    int mMarginLeft = 0;
    int mMarginRight = 0;
    int mMarginTop = 0;
    int mMarginBottom = 0;
    int mViewWidth = 0;
    int mDrawingHeight = 0;
    int mChartAreaWidth = 0;
    int mChartAreaHeight = 0;
    int mItemCount = 0;
    double mTotal = 0.0;
    bool mShowValues = false;
    bool mBrightValues = false;
    bool mShowGrid = false;
    bool m3DMode = false;
    bool m3DFrameTransparent = false;
    bool mNoBackground = false;
    int mChartType = BarChart;
    bool mShowYOnlyInteger = false;
    // Depth of the bar view's three-dimensional drawing.
    double mDepthX = 0.0;
    double mDepthY = 0.0;
};
