#pragma once
// The chart view of the chart widget. It owns the widget's chart and adds zooming by dragging a
// rubber band over the plot area (the right button cancels it), zoom and scroll keys, and value
// balloons for the points of an XY series: the balloon follows the hovered point, a click on the
// point pins it, a click on a pinned balloon removes it.

#include <QtCharts/QChartView>

class Callout;
class QRubberBand;
class ZoomChart;

class ChartGraphicsView : public QtCharts::QChartView
{
    Q_OBJECT

public:
    explicit ChartGraphicsView(QWidget *parent = nullptr);
    ~ChartGraphicsView() override;

    ZoomChart *chart() const;
    QRubberBand *rubberBandWidget() const;
    // The balloon that follows the hovered point; null when none.
    Callout *hoverCallout() const;
    // Every balloon on the chart, the hover balloon included.
    QList<Callout *> callouts() const;

signals:
    void signalCreateAxesAndResize();

public slots:
    void keepCallout();
    void dropCallouts();
    void dropCallout();
    void tooltip(QPointF point, bool state);
    void setUpCallout(bool on);
    void setUpCallout();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool inPlotArea(const QPoint &viewPosition) const;

    ZoomChart *mChart;
    Callout *mHoverCallout = nullptr;
    QRubberBand *mRubberBand;
    QPoint mBandOrigin;
};
