/*
 * Hands a wheel turn to the map item, with the cursor's position in the item's own coordinates,
 * and leaves it to the plain graphics view while there is no map item.
 */
#include "mapview.h"

#include "mapitem.h"

#include <QWheelEvent>

MapView::MapView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent) {}

void MapView::setMapItem(MapItem *map)
{
    mMap = map;
}

void MapView::wheelEvent(QWheelEvent *event)
{
    if (!mMap) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    const QPointF itemPos = mMap->mapFromScene(mapToScene(event->position().toPoint()));
    mMap->wheelZoom(itemPos, delta);
    event->accept();
}
