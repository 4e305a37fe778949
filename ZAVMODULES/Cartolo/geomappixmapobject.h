#pragma once
// A picture fixed to a coordinate; its top-left corner sits at the coordinate's screen position
// plus the offset.

#include "geomapobject.h"

#include <QGeoCoordinate>
#include <QPixmap>
#include <QPoint>

class GeoMapPixmapObject : public GeoMapObject
{
    Q_OBJECT
public:
    explicit GeoMapPixmapObject(QObject *parent = nullptr);

    Type type() const override { return PixmapType; }

    QGeoCoordinate coordinate() const;
    void setCoordinate(const QGeoCoordinate &coordinate);
    QPixmap shownPixmap() const;
    void setPixmap(const QPixmap &pixmap);
    QPoint offset() const;
    void setOffset(const QPoint &offset);

    QGeoRectangle boundingBox() const override;
    bool contains(const QPointF &screenPosition) const override;
    void paint(QPainter *painter) const override;

private:
    QRectF screenRect() const;
    QGeoCoordinate mCoordinate;
    QPointF mWorld;
    QPixmap mPixmap;
    QPoint mOffset;
};
