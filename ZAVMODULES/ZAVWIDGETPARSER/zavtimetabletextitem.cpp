/*
 * Draws a bar's text only when the painting widget carries the dynamic property objectType with
 * the value "TimeTableView"; without a widget, as when a scene is rendered elsewhere, nothing is
 * drawn.
 */
#include "zavtimetabletextitem.h"

#include <QWidget>

ZAVTimeTableTextItem::ZAVTimeTableTextItem(QGraphicsItem *parent) : QGraphicsSimpleTextItem(parent)
{
    setFlags(QGraphicsItem::ItemIgnoresTransformations | QGraphicsItem::ItemSendsGeometryChanges);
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
