#pragma once
// The chart of every chart widget: zooms and scrolls by touch gestures and reports every zoom,
// so that the chart widget can keep its axes inside the data range.

#include <QtCharts/QChart>

class QGestureEvent;

class ZoomChart : public QtCharts::QChart
{
    Q_OBJECT

public:
    explicit ZoomChart(QGraphicsItem *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ZoomChart() override;

    void zoomIn(const QRectF &rectangle);
    void zoom(qreal factor);

    // Gesture events are handled here (pan scrolls, pinch zooms); public so the view can hand
    // them on.
    bool sceneEvent(QEvent *event) override;

signals:
    void signalChartZoomed();

public slots:
    void zoomIn();
    void zoomOut();

private:
    bool gestureEvent(QGestureEvent *event);
};
