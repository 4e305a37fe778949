#pragma once
// An area on the map: its outline from a WKB LineString of at least 3 points, or through markers.

#include "geomappolygonobject.h"
#include "mapobjectinterface.h"

#include <QList>
#include <memory>

class MapMarker;
class MapPolygonPrivate;

class MapPolygon : public GeoMapPolygonObject, public MapObjectInterface
{
    Q_OBJECT
public:
    MapPolygon();
    ~MapPolygon() override;

    void setColor(const QString &color);

    ObjectType objectType() const override { return PolygonObject; }
    QPixmap pixmap() const override;
    void select() override {}
    void unselect() override {}

    void readWkb(const QByteArray &bytes);
    void setMarkers(const QList<MapMarker *> &markers);

public slots:
    void slotUpdate();

private:
    const std::unique_ptr<MapPolygonPrivate> d;
};
