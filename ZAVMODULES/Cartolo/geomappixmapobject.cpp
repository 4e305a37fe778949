/*
 * Places a picture on the map by projecting its coordinate once and deriving the screen rectangle
 * on demand. Hit test and painting share screenRect(), so a click hits just where the picture is
 * drawn.
 */
#include "geomappixmapobject.h"

#include "tilemap.h"

#include <QPainter>

#include <cmath>

GeoMapPixmapObject::GeoMapPixmapObject(QObject *parent) : GeoMapObject(parent) {}

QGeoCoordinate GeoMapPixmapObject::coordinate() const
{
    return mCoordinate;
}

void GeoMapPixmapObject::setCoordinate(const QGeoCoordinate &coordinate)
{
    mCoordinate = coordinate;
    mWorld = TileMap::worldPosition(coordinate.latitude(), coordinate.longitude());
    changed();
}

QPixmap GeoMapPixmapObject::shownPixmap() const
{
    return mPixmap;
}

void GeoMapPixmapObject::setPixmap(const QPixmap &pixmap)
{
    mPixmap = pixmap;
    changed();
}

QPoint GeoMapPixmapObject::offset() const
{
    return mOffset;
}

void GeoMapPixmapObject::setOffset(const QPoint &offset)
{
    mOffset = offset;
    changed();
}

// Empty without a map, a valid coordinate or a picture. A position of (120.7, 80.2) with offset
// (-16, -32) gives the corner (104, 48), and a 64 pixel picture with ratio 2 covers 32.
QRectF GeoMapPixmapObject::screenRect() const
{
    const TileMap *map = mapView();
    if (!map || !mCoordinate.isValid() || mPixmap.isNull())
        return QRectF();
    const QPointF p = map->worldToScreen(mWorld);
    return QRectF(QPointF(std::floor(p.x()), std::floor(p.y())) + mOffset, QSizeF(mPixmap.size()) / mPixmap.devicePixelRatio());
}

QGeoRectangle GeoMapPixmapObject::boundingBox() const
{
    return mCoordinate.isValid() ? QGeoRectangle(mCoordinate, mCoordinate) : QGeoRectangle();
}

bool GeoMapPixmapObject::contains(const QPointF &screenPosition) const
{
    return screenRect().contains(screenPosition);
}

void GeoMapPixmapObject::paint(QPainter *painter) const
{
    const QRectF r = screenRect();
    // The painter needs a clip: without one clipBoundingRect() is empty and nothing is drawn.
    if (r.isEmpty() || !painter->clipBoundingRect().intersects(r))
        return;
    painter->drawPixmap(r.topLeft(), mPixmap);
}
