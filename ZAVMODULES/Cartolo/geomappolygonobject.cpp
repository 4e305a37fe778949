/*
 * Keeps an outline both as coordinates and as projected world points, which setPath() must always
 * replace together. Painting and hit tests scale and shift the world points to the screen, so
 * panning and zooming need no new projection. The coordinates serve path() and boundingBox().
 */
#include "geomappolygonobject.h"

#include "tilemap.h"

#include <QPainter>

#include <algorithm>

GeoMapPolygonObject::GeoMapPolygonObject(QObject *parent) : GeoMapObject(parent) {}

QList<QGeoCoordinate> GeoMapPolygonObject::path() const
{
    return mPath;
}

void GeoMapPolygonObject::setPath(const QList<QGeoCoordinate> &path)
{
    mPath = path;
    mWorld.clear();
    mWorld.reserve(path.size());
    for (const QGeoCoordinate &c : path)
        mWorld.append(TileMap::worldPosition(c.latitude(), c.longitude()));
    // Kept so that paint() can reject an area off the screen without converting its points.
    mWorldBounds = mWorld.boundingRect();
    changed();
}

QPen GeoMapPolygonObject::pen() const
{
    return mPen;
}

void GeoMapPolygonObject::setPen(const QPen &pen)
{
    mPen = pen;
    changed();
}

QBrush GeoMapPolygonObject::brush() const
{
    return mBrush;
}

void GeoMapPolygonObject::setBrush(const QBrush &brush)
{
    mBrush = brush;
    changed();
}

QPolygonF GeoMapPolygonObject::screenPolygon() const
{
    const TileMap *map = mapView();
    QPolygonF polygon;
    if (!map)
        return polygon;
    // The view's shift once, not per point (the same sums as worldToScreen).
    const double scale = map->scale();
    const QPointF origin = map->worldToScreen(QPointF(0, 0));
    polygon.reserve(mWorld.size());
    for (const QPointF &p : mWorld)
        polygon.append(p * scale + origin);
    return polygon;
}

QGeoRectangle GeoMapPolygonObject::boundingBox() const
{
    if (mPath.isEmpty())
        return QGeoRectangle();
    double w = mPath.first().longitude(), e = w, s = mPath.first().latitude(), n = s;
    for (const QGeoCoordinate &c : mPath) {
        w = std::min(w, c.longitude());
        e = std::max(e, c.longitude());
        s = std::min(s, c.latitude());
        n = std::max(n, c.latitude());
    }
    // The corners are north-west and south-east, in the order QGeoRectangle expects.
    return QGeoRectangle(QGeoCoordinate(n, w), QGeoCoordinate(s, e));
}

bool GeoMapPolygonObject::contains(const QPointF &screenPosition) const
{
    if (mWorld.size() < 3)
        return false;
    // The same fill rule as drawPolygon() uses by default, so places left unfilled where the
    // outline crosses itself are not hit either.
    return screenPolygon().containsPoint(screenPosition, Qt::OddEvenFill);
}

void GeoMapPolygonObject::paint(QPainter *painter) const
{
    if (mWorld.size() < 2)
        return;
    painter->setPen(mPen);
    painter->setBrush(mBrush);
    // An area wholly outside the map's rectangle, its outline included, paints nothing there.
    if (const TileMap *map = mapView()) {
        const double scale = map->scale();
        const QRectF onScreen(mWorldBounds.topLeft() * scale + map->worldToScreen(QPointF(0, 0)),
                              mWorldBounds.size() * scale);
        // Leaves room for the outline: a pen of width 3 gives a margin of 4. The margin also keeps
        // a flat area from having an empty rectangle, which would intersect nothing.
        const double margin = mPen.style() == Qt::NoPen ? 1.0 : std::max(mPen.widthF(), 1.0) + 1.0;
        if (!onScreen.adjusted(-margin, -margin, margin, margin).intersects(QRectF(QPointF(0, 0), map->size())))
            return;
    }
    painter->drawPolygon(screenPolygon());
}
