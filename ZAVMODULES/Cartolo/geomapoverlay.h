#pragma once
// Something painted over the whole map after its tiles and objects (the veil, the labels). The
// creator keeps ownership; deleting an overlay takes it off its map.

#include <QPointer>

class QPainter;
class TileMap;

class GeoMapOverlay
{
public:
    GeoMapOverlay();
    virtual ~GeoMapOverlay();
    GeoMapOverlay(const GeoMapOverlay &) = delete;
    GeoMapOverlay &operator=(const GeoMapOverlay &) = delete;

    TileMap *mapView() const;
    // Paints in the screen coordinates of the map.
    virtual void paint(QPainter *painter) = 0;

private:
    friend class TileMap;
    QPointer<TileMap> mMap;
};
