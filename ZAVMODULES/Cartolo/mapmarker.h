#pragma once
// A marker: a picture of its type fixed to a coordinate. Selected, it shows the picture inside a
// frame that keeps the picture in place.

#include "geomappixmapobject.h"
#include "mapobjectinterface.h"

#include <memory>

class MapMarkerPrivate;

class MapMarker : public GeoMapPixmapObject, public MapObjectInterface
{
    Q_OBJECT
public:
    // Types 0 to 3 are flags (yellow, green, red, inactive), 4 the orange pin; any other type shows
    // the yellow flag with its top-left corner at the coordinate.
    explicit MapMarker(int type);
    ~MapMarker() override;

    int markerType() const;
    // The offset of the unselected picture.
    QPoint normalOffset() const;

    ObjectType objectType() const override { return MarkerObject; }
    QPixmap pixmap() const override;
    void select() override;
    void unselect() override;

private:
    const std::unique_ptr<MapMarkerPrivate> d;
};
