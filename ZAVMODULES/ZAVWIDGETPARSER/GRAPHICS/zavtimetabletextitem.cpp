#include "zavtimetabletextitem.h"

#include <QWidget>

ZAVTimeTableTextItem::ZAVTimeTableTextItem(QGraphicsItem *parent) : QGraphicsSimpleTextItem(parent)
{
    // No geometry notifications: nothing listens to a text's moves, and a board moves thousands of them.
    setFlags(QGraphicsItem::GraphicsItemFlags());
}

void ZAVTimeTableTextItem::setViewZoom(double zoomX, double zoomY)
{
    if (zoomX <= 0 || zoomY <= 0 || (zoomX == mZoomX && zoomY == mZoomY && !transform().isIdentity()))
        return;
    mZoomX = zoomX;
    mZoomY = zoomY;
    setTransform(QTransform::fromScale(1.0 / zoomX, 1.0 / zoomY));
}

void ZAVTimeTableTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (widget && widget->property("objectType").toString() == QLatin1String("TimeTableView"))
        QGraphicsSimpleTextItem::paint(painter, option, widget);
}

int ZAVTimeTableTextItem::type() const
{
    return Type;
}
