/*
 * Provides a movable rectangle item whose size is kept in its own fields, from which the bounding
 * rectangle and the shape are derived. Painting and the hover cursor depend on which widget the
 * scene is being shown in.
 */
#include "zavtimetableviewportrect.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QWidget>

namespace {

// False for a null widget, which Qt may pass when painting outside a view.
bool isMapWidget(const QWidget *widget)
{
    return widget && widget->property("objectType").toString() == QLatin1String("ViewportMap");
}

} // namespace

ZAVTimeTableViewportRect::ZAVTimeTableViewportRect(QGraphicsItem *parent) : QGraphicsRectItem(parent)
{
    setAcceptHoverEvents(true);
    setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemStacksBehindParent);
}

// Runs whoever deletes the item, so an owner that deletes it itself clears the handler first.
ZAVTimeTableViewportRect::~ZAVTimeTableViewportRect()
{
    if (mDestroyed)
        mDestroyed();
}

void ZAVTimeTableViewportRect::setSize(double width, double height)
{
    // Has to come before the fields change, because the scene still needs the old boundingRect()
    // to update its index and repaint the old area.
    prepareGeometryChange();
    mWidth = width;
    mHeight = height;
    setRect(0, 0, width, height);
}

double ZAVTimeTableViewportRect::frameWidth() const
{
    return mWidth;
}

double ZAVTimeTableViewportRect::frameHeight() const
{
    return mHeight;
}

void ZAVTimeTableViewportRect::setDestroyedHandler(std::function<void()> handler)
{
    mDestroyed = std::move(handler);
}

QRectF ZAVTimeTableViewportRect::boundingRect() const
{
    return QRectF(0, 0, mWidth, mHeight);
}

QPainterPath ZAVTimeTableViewportRect::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void ZAVTimeTableViewportRect::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (isMapWidget(widget))
        QGraphicsRectItem::paint(painter, option, widget);
}

int ZAVTimeTableViewportRect::type() const
{
    return Type;
}

void ZAVTimeTableViewportRect::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    // An item has one cursor for all views, so it is chosen again on each entry.
    if (isMapWidget(event->widget())) {
        setCursor(Qt::OpenHandCursor);
        QGraphicsRectItem::hoverEnterEvent(event);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}
