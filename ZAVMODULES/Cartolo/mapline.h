#pragma once
// A route on the map: either through markers already on the map (it follows them when they move)
// or through the points of a WKB LineString, thinned by zoom level so that long lines stay fast.
// Its pen grows with the zoom level.

#include "geomappolylineobject.h"
#include "mapobjectinterface.h"

#include <QList>
#include <memory>

class MapMarker;
class MapLinePrivate;

class MapLine : public GeoMapPolylineObject, public MapObjectInterface
{
    Q_OBJECT
public:
    // An empty colour string gives the default colour.
    explicit MapLine(const QString &color);
    ~MapLine() override;

    ObjectType objectType() const override { return LineObject; }
    QPixmap pixmap() const override;
    void select() override;
    void unselect() override;

    void setMarkers(const QList<MapMarker *> &markers);
    // Markers still on a map, in order.
    QList<MapMarker *> markers() const;
    void readWkb(const QByteArray &bytes);
    // Every point read from the WKB data, as (longitude, latitude).
    QVector<QPointF> coordinates() const;

public slots:
    void slotUpdateMarkers();
    void slotUpdateDetailLevel(int zoomLevel);
    void slotUpdateLineWidth(int zoomLevel);

private:
    const std::unique_ptr<MapLinePrivate> d;
};
