#pragma once
// Base of everything drawn on a TileMap at geographic positions: visibility, z value, a hit test
// and painting in screen coordinates of the map it is on. Deleting an object takes it off its map.

#include <QGeoRectangle>
#include <QObject>
#include <QPointF>
#include <QPointer>

class QPainter;
class TileMap;

class GeoMapObject : public QObject
{
    Q_OBJECT
public:
    enum Type { PixmapType = 1, PolylineType = 2, PolygonType = 3 };

    ~GeoMapObject() override;

    virtual Type type() const = 0;
    // The map the object is on, or null.
    TileMap *mapView() const;

    bool isVisible() const;
    void setVisible(bool visible);
    int zValue() const;
    void setZValue(int zValue);

    virtual QGeoRectangle boundingBox() const = 0;
    // Whether the screen position of the map hits the object.
    virtual bool contains(const QPointF &screenPosition) const = 0;
    // Paints in the screen coordinates of the map.
    virtual void paint(QPainter *painter) const = 0;

protected:
    explicit GeoMapObject(QObject *parent = nullptr);
    // Asks the map to paint again.
    void changed();

private:
    friend class TileMap;
    friend class TileMapPrivate;
    QPointer<TileMap> mMap;
    quint64 mSerial = 0;
    int mZValue = 0;
    bool mVisible = true;
};
