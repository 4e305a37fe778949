#include "zavtimetabletextitem.h"

#include <QWidget>

ZAVTimeTableTextItem::ZAVTimeTableTextItem(QGraphicsItem *parent) : QGraphicsSimpleTextItem(parent)
{
    setFlags(QGraphicsItem::ItemSendsGeometryChanges);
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
