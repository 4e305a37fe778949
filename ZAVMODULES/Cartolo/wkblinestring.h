#pragma once
// Reading of a Well-Known Binary LineString: byte order, type, point count and points as
// (x longitude, y latitude). Points are read while data remains, at most the announced count;
// no memory is taken on the count's word alone.

#include <QByteArray>
#include <QPointF>
#include <QVector>

namespace MapKit {

struct WkbLineString
{
    // The geometry type as read; 0 when the data ends before it.
    qint32 type = 0;
    // The announced number of points (0 when the data ends before it).
    quint32 announced = 0;
    // Points read, x the longitude and y the latitude; only for type 2.
    QVector<QPointF> points;
};

WkbLineString readWkbLineString(const QByteArray &bytes);

} // namespace MapKit
