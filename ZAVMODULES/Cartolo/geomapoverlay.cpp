/*
 * Takes a dying overlay off its map, if that still exists.
 */
#include "geomapoverlay.h"

#include "tilemap.h"

GeoMapOverlay::GeoMapOverlay() = default;

GeoMapOverlay::~GeoMapOverlay()
{
    if (mMap)
        mMap->removeMapOverlay(this);
}

TileMap *GeoMapOverlay::mapView() const
{
    return mMap.data();
}
