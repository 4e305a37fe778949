/*
 * Keeps a line as two parallel vectors, longitude and latitude in one and projected world points
 * in the other, with the bounds of the latter. Each change of the path updates both vectors, then
 * the bounds, then asks for a repaint. Painting and hit tests first compare the bounds with the
 * clip or the position, and only then go through the points.
 */
#include "geomappolylineobject.h"

#include "tilemap.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Projects p onto the line through a and b and limits the foot to the segment. For a (0, 0), b
// (10, 0) and p (13, 4), t is 1.3, cut to 1, so the distance is measured from b and is 5. If a and
// b coincide, t stays 0 and the distance is that to a.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    double t = 0.0;
    if (len2 > 0)
        t = std::max(0.0, std::min(1.0, QPointF::dotProduct(p - a, ab) / len2));
    const QPointF c = a + ab * t;
    return std::hypot(p.x() - c.x(), p.y() - c.y());
}

} // namespace

GeoMapPolylineObject::GeoMapPolylineObject(QObject *parent) : GeoMapObject(parent) {}

QList<QGeoCoordinate> GeoMapPolylineObject::path() const
{
    QList<QGeoCoordinate> result;
    result.reserve(mLonLat.size());
    // Points are stored as x = longitude, y = latitude, while QGeoCoordinate takes the latitude
    // first.
    for (const QPointF &p : mLonLat)
        result.append(QGeoCoordinate(p.y(), p.x()));
    return result;
}

void GeoMapPolylineObject::setPath(const QList<QGeoCoordinate> &path)
{
    mLonLat.clear();
    mWorld.clear();
    mLonLat.reserve(path.size());
    mWorld.reserve(path.size());
    for (const QGeoCoordinate &c : path) {
        mLonLat.append(QPointF(c.longitude(), c.latitude()));
        mWorld.append(TileMap::worldPosition(c.latitude(), c.longitude()));
    }
    updateBounds();
    changed();
}

void GeoMapPolylineObject::addToPath(const QGeoCoordinate &coordinate)
{
    mLonLat.append(QPointF(coordinate.longitude(), coordinate.latitude()));
    mWorld.append(TileMap::worldPosition(coordinate.latitude(), coordinate.longitude()));
    updateBounds();
    changed();
}

void GeoMapPolylineObject::setProjectedPath(const QVector<QPointF> &lonLat, const QVector<QPointF> &world)
{
    // Vectors of different length are refused and the old path stays, since index i must mean the
    // same point in both.
    if (lonLat.size() != world.size())
        return;
    mLonLat = lonLat;
    mWorld = world;
    updateBounds();
    changed();
}

int GeoMapPolylineObject::pathSize() const
{
    return mLonLat.size();
}

QPen GeoMapPolylineObject::pen() const
{
    return mPen;
}

void GeoMapPolylineObject::setPen(const QPen &pen)
{
    mPen = pen;
    changed();
}

void GeoMapPolylineObject::updateBounds()
{
    if (mWorld.isEmpty()) {
        mWorldBounds = QRectF();
        return;
    }
    double x0 = mWorld.first().x(), x1 = x0, y0 = mWorld.first().y(), y1 = y0;
    for (const QPointF &p : qAsConst(mWorld)) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    // A horizontal, vertical or single-point path gives bounds without area, so users must widen
    // them before testing.
    mWorldBounds = QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

QGeoRectangle GeoMapPolylineObject::boundingBox() const
{
    if (mLonLat.isEmpty())
        return QGeoRectangle();
    double w = mLonLat.first().x(), e = w, s = mLonLat.first().y(), n = s;
    for (const QPointF &p : mLonLat) {
        w = std::min(w, p.x());
        e = std::max(e, p.x());
        s = std::min(s, p.y());
        n = std::max(n, p.y());
    }
    return QGeoRectangle(QGeoCoordinate(n, w), QGeoCoordinate(s, e));
}

bool GeoMapPolylineObject::contains(const QPointF &screenPosition) const
{
    const TileMap *map = mapView();
    if (!map || mWorld.isEmpty())
        return false;
    // In pixels, whatever the zoom: a pen of width 6 gives a reach of 6.
    const double reach = mPen.widthF() / 2.0 + 3.0;
    const double scale = map->scale();
    const QPointF origin = map->worldToScreen(QPointF(0, 0));
    const QRectF bounds(mWorldBounds.topLeft() * scale + origin, mWorldBounds.size() * scale);
    if (!bounds.adjusted(-reach, -reach, reach, reach).contains(screenPosition))
        return false;
    QPointF previous = mWorld.first() * scale + origin;
    // A single point has no segment for the loop below, so it is tested by its own distance.
    if (mWorld.size() == 1)
        return std::hypot(previous.x() - screenPosition.x(), previous.y() - screenPosition.y()) <= reach;
    for (int i = 1; i < mWorld.size(); ++i) {
        const QPointF current = mWorld.at(i) * scale + origin;
        if (distanceToSegment(screenPosition, previous, current) <= reach)
            return true;
        previous = current;
    }
    return false;
}

void GeoMapPolylineObject::paint(QPainter *painter) const
{
    const TileMap *map = mapView();
    if (!map || mWorld.size() < 2)
        return;
    const double scale = map->scale();
    const QPointF origin = map->worldToScreen(QPointF(0, 0));
    const double reach = mPen.widthF() + 1.0;
    const QRectF bounds(mWorldBounds.topLeft() * scale + origin, mWorldBounds.size() * scale);
    // As the clip decides what is drawn, the painter must have one set. The widening lets a flat
    // line intersect at all.
    if (!painter->clipBoundingRect().intersects(bounds.adjusted(-reach, -reach, reach, reach)))
        return;
    QPolygonF line(mWorld.size());
    // The polygon already has its full size, so the points are written in place.
    QPointF *out = line.data();
    for (const QPointF &p : mWorld)
        *out++ = p * scale + origin;
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(line);
}
