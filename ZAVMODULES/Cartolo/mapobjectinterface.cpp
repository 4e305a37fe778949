/*
 * Stores the name, text and layer of a map object and makes sure the library's pictures are
 * registered as soon as the first such object is constructed.
 */
#include "mapobjectinterface.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must not be used inside a namespace, hence this global function that
// MapKit::initResources calls.
static void initCartoloImages()
{
    Q_INIT_RESOURCE(cartolo);
}

namespace MapKit {
void initResources()
{
    // The initialiser of a local static runs once, so later calls cost next to nothing.
    static const bool done = (initCartoloImages(), true);
    Q_UNUSED(done)
}
} // namespace MapKit

class MapObjectInterfacePrivate
{
public:
    QString name;
    QString text;
    QString layer;
};

MapObjectInterface::MapObjectInterface() : d(new MapObjectInterfacePrivate)
{
    MapKit::initResources();
}

MapObjectInterface::~MapObjectInterface() = default;

QString MapObjectInterface::name() const
{
    return d->name;
}

void MapObjectInterface::setName(const QString &name)
{
    d->name = name;
}

QString MapObjectInterface::text() const
{
    return d->text;
}

void MapObjectInterface::setText(const QString &text)
{
    d->text = text;
}

QString MapObjectInterface::layer() const
{
    return d->layer;
}

void MapObjectInterface::setLayer(const QString &layer)
{
    d->layer = layer;
}
