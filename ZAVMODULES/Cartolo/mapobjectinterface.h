#pragma once
// What every object the host places on a map shares: the name the host selects it by and builds
// lines through, the information text of the info bar (lines separated by "|"), the layer that
// decides its visibility, its kind, its picture and its selection. Mixed into map objects.

#include <QMetaType>
#include <QPixmap>
#include <QString>

#include <memory>

class MapObjectInterfacePrivate;

class MapObjectInterface
{
public:
    enum ObjectType { AllObjects = 0, MarkerObject = 1, LineObject = 2, PolygonObject = 3 };

    MapObjectInterface();
    virtual ~MapObjectInterface();
    MapObjectInterface(const MapObjectInterface &) = delete;
    MapObjectInterface &operator=(const MapObjectInterface &) = delete;

    QString name() const;
    void setName(const QString &name);
    QString text() const;
    void setText(const QString &text);
    QString layer() const;
    void setLayer(const QString &layer);

    virtual ObjectType objectType() const = 0;
    virtual QPixmap pixmap() const = 0;
    virtual void select() = 0;
    virtual void unselect() = 0;

private:
    const std::unique_ptr<MapObjectInterfacePrivate> d;
};

Q_DECLARE_METATYPE(MapObjectInterface::ObjectType)

namespace MapKit {
// Makes the map pictures of this library reachable as ":/IMAGES/<name>".
void initResources();
} // namespace MapKit
