/*
 * Passes zoom calls on to QChart and emits signalChartZoomed afterwards, so a listener sees the
 * new scale. Touch gestures arrive through sceneEvent: a pan scrolls without the signal, while a
 * pinch goes through zoom() and is reported.
 */
#include "zoomchart.h"

#include <QGesture>
#include <QGestureEvent>

ZoomChart::ZoomChart(QGraphicsItem *parent, Qt::WindowFlags flags) : QChart(parent, flags)
{
    grabGesture(Qt::PanGesture);
    grabGesture(Qt::PinchGesture);
}

ZoomChart::~ZoomChart() = default;

// QChart's zoom methods are not virtual: a call through a QChart pointer bypasses these and sends
// no signal.
void ZoomChart::zoomIn()
{
    QChart::zoomIn();
    emit signalChartZoomed();
}

void ZoomChart::zoomOut()
{
    QChart::zoomOut();
    emit signalChartZoomed();
}

void ZoomChart::zoomIn(const QRectF &rectangle)
{
    QChart::zoomIn(rectangle);
    emit signalChartZoomed();
}

void ZoomChart::zoom(qreal factor)
{
    QChart::zoom(factor);
    emit signalChartZoomed();
}

bool ZoomChart::sceneEvent(QEvent *event)
{
    if (event->type() == QEvent::Gesture)
        return gestureEvent(static_cast<QGestureEvent *>(event));
    return QChart::sceneEvent(event);
}

bool ZoomChart::gestureEvent(QGestureEvent *event)
{
    if (auto *pan = static_cast<QPanGesture *>(event->gesture(Qt::PanGesture))) {
        // delta() is the movement since the previous gesture event, so successive scrolls add up
        // to the whole pan.
        const QPointF delta = pan->delta();
        scroll(delta.x(), delta.y());
    }
    if (auto *pinch = static_cast<QPinchGesture *>(event->gesture(Qt::PinchGesture))) {
        // A pinch that only turns leaves the scale alone. Like every other zoom it is reported,
        // so the axes are fitted to the data again.
        if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
            zoom(pinch->scaleFactor());
    }
    return true;
}
