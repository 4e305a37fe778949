#pragma once
// The tiled map that host screens show: a graphics widget in spherical Web Mercator with 256-pixel
// tiles and integer zoom levels 0 to 18. Tiles come over HTTP from a URL template with the tokens
// {z}, {x} and {y}; they are kept in a bounded cache, asked for when the view changes and dropped
// from the network when they leave the view. Map objects (markers, lines, polygons) and overlays
// are painted over the tiles. The map item of the map element derives from it.

#include <QGeoCoordinate>
#include <QGeoRectangle>
#include <QGraphicsWidget>
#include <QList>

#include <memory>

class GeoMapObject;
class GeoMapOverlay;
class TileMapPrivate;

class TileMap : public QGraphicsWidget
{
    Q_OBJECT
public:
    static constexpr int TileSize = 256;
    static constexpr int MinimumZoomLevel = 0;
    static constexpr int MaximumZoomLevel = 18;
    // Tiles kept in memory; older ones are dropped first. A tile counts at least as one of
    // TileSize by TileSize in 32-bit colour, so the cache holds at most TileCacheBytes.
    static constexpr int TileCacheCapacity = 512;
    static constexpr qint64 TileCacheBytes = qint64(TileCacheCapacity) * TileSize * TileSize * 4;
    // A tile answer longer than this is not read; a picture wider or higher than MaximumTileSide
    // is not decoded; one larger than TileSize is scaled down to TileSize before it is kept.
    static constexpr qint64 MaximumTileBytes = 4 * 1024 * 1024;
    static constexpr int MaximumTileSide = 4 * TileSize;

    explicit TileMap(QGraphicsItem *parent = nullptr);
    ~TileMap() override;

    // An empty template draws the background only; a template that is not http or https fetches
    // nothing and logs one warning.
    void setTileUrlTemplate(const QString &urlTemplate);
    QString tileUrlTemplate() const;

    int zoomLevel() const;
    int minimumZoomLevel() const;
    int maximumZoomLevel() const;
    void setZoomLevel(int zoomLevel);

    QGeoCoordinate center() const;
    void setCenter(const QGeoCoordinate &center);
    // Moves the centre by this many pixels; positive dx shows more of the east, positive dy more of
    // the south.
    void pan(int dx, int dy);
    // The area the widget shows.
    QGeoRectangle viewport() const;

    QGeoCoordinate screenPositionToCoordinate(const QPointF &screenPosition) const;
    QPointF coordinateToScreenPosition(const QGeoCoordinate &coordinate) const;

    // Objects in the order they were added.
    QList<GeoMapObject *> mapObjects() const;
    // Visible objects under the position, by z value and then by the order they were added: the
    // last one is the topmost.
    QList<GeoMapObject *> mapObjectsAtScreenPosition(const QPointF &screenPosition) const;
    // The map takes ownership; an object on another map moves here.
    void addMapObject(GeoMapObject *object);
    // Gives ownership back to the caller.
    void removeMapObject(GeoMapObject *object);
    // Removes and deletes every object.
    void clearMapObjects();

    // Overlays stay owned by their creator and leave the map when they are deleted.
    void addMapOverlay(GeoMapOverlay *overlay);
    void removeMapOverlay(GeoMapOverlay *overlay);
    QList<GeoMapOverlay *> mapOverlays() const;

    // Projection helpers for map objects: the position of a coordinate on the world at zoom 0
    // (256 by 256 pixels), and that position on screen at the current view.
    static QPointF worldPosition(double latitude, double longitude);
    QPointF worldToScreen(const QPointF &worldPosition) const;
    // 2 to the power of the zoom level.
    double scale() const;

    // Tiles held in memory, the bytes of their pictures, and tile requests still running.
    int cachedTileCount() const;
    qint64 cachedTileBytes() const;
    int pendingTileCount() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    // The zoom level, the centre or the size changed.
    void viewChanged();

protected:
    void resizeEvent(QGraphicsSceneResizeEvent *event) override;

private:
    friend class TileMapPrivate;
    friend class GeoMapObject;
    void objectChanged(GeoMapObject *object);
    const std::unique_ptr<TileMapPrivate> d;
};
