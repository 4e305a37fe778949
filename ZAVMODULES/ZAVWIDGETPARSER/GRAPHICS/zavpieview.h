#pragma once
// The pie view of a chart element: one slice per entry with a value above 0, flat or as twenty
// stacked layers that give it a three-dimensional look, each slice labelled with its caption and
// display value on a leader line. It keeps the count and the total of the positive values, and
// remembers for good that it has seen a negative value (a pie cannot show one; the chart then
// refuses the pie type).

#include "zavwidgetparser_export.h"

#include "zavabstractview.h"

class ZAVWIDGETPARSER_EXPORT ZAVPieView : public ZAVAbstractView
{
    Q_OBJECT

public:
    explicit ZAVPieView(QWidget *parent = nullptr);
    ~ZAVPieView() override;

    void set3DMode(bool on) override;
    void setShowValues(bool on) override;

    bool hasNegativeValues() const { return mNegative; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

protected slots:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    // View width, drawing height, margins and chart area from the current size.
    void layoutChart();
    void countRow(int row, int sign);
    void drawLabel(QPainter &painter, double start, double angle, int pieWidth, int pieHeight,
                   const QString &label) const;

    bool mNegative = false;
};
