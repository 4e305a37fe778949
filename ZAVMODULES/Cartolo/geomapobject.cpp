/*
 * Holds the state shared by map objects and tells the map through changed() only when a value
 * really differs.
 */
#include "geomapobject.h"

#include "tilemap.h"

GeoMapObject::GeoMapObject(QObject *parent) : QObject(parent) {}

GeoMapObject::~GeoMapObject()
{
    // The derived part is already destroyed here, so removeMapObject() must not call the object's
    // virtual methods.
    if (mMap)
        mMap->removeMapObject(this);
}

TileMap *GeoMapObject::mapView() const
{
    return mMap.data();
}

bool GeoMapObject::isVisible() const
{
    return mVisible;
}

void GeoMapObject::setVisible(bool visible)
{
    if (mVisible == visible)
        return;
    mVisible = visible;
    changed();
}

int GeoMapObject::zValue() const
{
    return mZValue;
}

void GeoMapObject::setZValue(int zValue)
{
    if (mZValue == zValue)
        return;
    mZValue = zValue;
    changed();
}

void GeoMapObject::changed()
{
    if (mMap)
        mMap->objectChanged(this);
}
