#pragma once
// An area inside a closed outline through coordinates, drawn with a pen and a brush. Hits lie
// inside the outline.

#include "geomapobject.h"

#include <QBrush>
#include <QGeoCoordinate>
#include <QList>
#include <QPen>
#include <QPolygonF>
#include <QRectF>

class GeoMapPolygonObject : public GeoMapObject
{
    Q_OBJECT
public:
    explicit GeoMapPolygonObject(QObject *parent = nullptr);

    Type type() const override { return PolygonType; }

    QList<QGeoCoordinate> path() const;
    void setPath(const QList<QGeoCoordinate> &path);
    QPen pen() const;
    void setPen(const QPen &pen);
    QBrush brush() const;
    void setBrush(const QBrush &brush);

    QGeoRectangle boundingBox() const override;
    bool contains(const QPointF &screenPosition) const override;
    void paint(QPainter *painter) const override;

private:
    QPolygonF screenPolygon() const;
    QList<QGeoCoordinate> mPath;
    QPolygonF mWorld;
    QRectF mWorldBounds;
    QPen mPen;
    QBrush mBrush;
};
