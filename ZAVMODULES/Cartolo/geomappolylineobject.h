#pragma once
// A line through coordinates, drawn with a pen. Hits lie within half the pen width plus 3 pixels
// of a segment. The projected points are kept, so a view change costs no projection.

#include "geomapobject.h"

#include <QGeoCoordinate>
#include <QList>
#include <QPen>
#include <QRectF>
#include <QVector>

class GeoMapPolylineObject : public GeoMapObject
{
    Q_OBJECT
public:
    explicit GeoMapPolylineObject(QObject *parent = nullptr);

    Type type() const override { return PolylineType; }

    QList<QGeoCoordinate> path() const;
    void setPath(const QList<QGeoCoordinate> &path);
    void addToPath(const QGeoCoordinate &coordinate);
    // Points as (longitude, latitude) with their world positions at zoom 0, as TileMap::worldPosition
    // gives them; both vectors have the same length.
    void setProjectedPath(const QVector<QPointF> &lonLat, const QVector<QPointF> &world);
    int pathSize() const;

    QPen pen() const;
    void setPen(const QPen &pen);

    QGeoRectangle boundingBox() const override;
    bool contains(const QPointF &screenPosition) const override;
    void paint(QPainter *painter) const override;

private:
    void updateBounds();
    QVector<QPointF> mLonLat;
    QVector<QPointF> mWorld;
    QRectF mWorldBounds;
    QPen mPen;
};
