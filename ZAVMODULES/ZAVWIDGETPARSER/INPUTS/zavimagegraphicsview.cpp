/*
 * Adds a double-click signal and optional wheel zooming to a graphics view; zooming is off until
 * setZoomable(true) is called.
 */
#include "zavimagegraphicsview.h"

#include <QWheelEvent>

ZAVImageGraphicsView::ZAVImageGraphicsView(QWidget *parent) : QGraphicsView(parent) {}

ZAVImageGraphicsView::ZAVImageGraphicsView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent) {}

ZAVImageGraphicsView::~ZAVImageGraphicsView() = default;

bool ZAVImageGraphicsView::isZoomable() const
{
    return mZoomable;
}

void ZAVImageGraphicsView::setZoomable(bool zoomable)
{
    mZoomable = zoomable;
}

void ZAVImageGraphicsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    emit signalDoubleClicked();
}

void ZAVImageGraphicsView::wheelEvent(QWheelEvent *event)
{
    if (!mZoomable || event->modifiers() != Qt::ControlModifier) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // One notch is 120 units, and the division drops fractions: 240 gives factor 1.2, while 60
    // gives no step and no zoom, though the event is still accepted.
    const int steps = event->angleDelta().y() / 120;
    const double factor = qMax(0.1, 1.0 + 0.1 * steps);
    if (steps != 0)
        scale(factor, factor);
    event->accept();
}
