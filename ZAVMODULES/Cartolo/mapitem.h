#pragma once
// The map inside the map element: the tile map plus everything the user does with the pointer
// (wheel zoom around the pointer, dragging, zooming to a dragged rectangle, drawing free lines,
// finding a point's coordinate, dragging markers, clicking objects, the context menu of the
// objects under the pointer) and the selection, visibility and layer operations of the element's
// slots. Objects removed by the element leave no dangling reference here: the item only keeps
// guarded pointers.

#include "mapobjectinterface.h"
#include "tilemap.h"

#include <QPixmap>

#include <memory>

class GeoMapPolylineObject;
class MapLine;
class MapMarker;
class MapPolygon;
class QMenu;
class MapItemPrivate;

class MapItem : public TileMap
{
    Q_OBJECT
public:
    explicit MapItem(QGraphicsItem *parent = nullptr);
    ~MapItem() override;

    void setMarkersMovable(bool movable);
    bool markersMovable() const;
    void setCenterAndZoom(const QGeoCoordinate &center, int zoom);
    void refreshLines();
    void setObjectsVisible(MapObjectInterface::ObjectType type, bool visible, const QString &layer);
    void showLayer(const QString &layer);
    MapMarker *findMarker(const QString &name) const;
    MapLine *findLine(const QString &name) const;
    MapPolygon *findPolygon(const QString &name) const;
    MapObjectInterface *findObject(const QString &name) const;
    void selectItem(const QString &name, bool selected, bool centre);
    void fitToObjects();

    // Objects on the map that the host placed (markers, lines, polygons, the found marker).
    QList<MapObjectInterface *> hostObjects() const;
    QList<MapObjectInterface *> hostObjectsAt(const QPointF &position) const;

    bool drawLineMode() const;
    bool findCoordinateMode() const;
    bool zoomMode() const;
    MapMarker *foundMarker() const;
    GeoMapPolylineObject *drawnLine() const;
    // The menu of the objects under the position, or null when there are none; the caller owns it.
    QMenu *createContextMenu(const QPointF &position);
    // One wheel step at the position: delta above 0 zooms in, else out.
    void wheelZoom(const QPointF &position, int delta);
    // Emits signalMapChanged with the viewport and the size.
    void reportView();

signals:
    void signalMapPanned(qreal dx, qreal dy);
    void signalMarkerClicked(MapMarker *marker);
    void signalMapClicked();
    void signalFoundCoordinates(const QGeoCoordinate &coordinate);
    void signalMarkerMoved(qreal latitude, qreal longitude);
    void signalmarkerMovedLat(qreal latitude);
    void signalmarkerMovedLon(qreal longitude);
    void signalZoomed(int zoomLevel);
    void signalMapChanged(const QGeoRectangle &viewport, const QSizeF &size);
    void signalObjectClicked(const QString &text, const QPixmap &pixmap);
    void signalDrawLineModeChanged(bool on);
    void signalFindCoordinateModeChanged(bool on);
    void signalItemClicked(const QString &name, bool clicked);

public slots:
    void slotZoomIn();
    void slotZoomOut();
    void slotZoomMode(bool on);
    void slotDrawLineMode(bool on);
    void slotClearDrawnLines();
    void slotFindCoordinateMode(bool on);
    void contextMenuTriggered();

protected:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;

private:
    const std::unique_ptr<MapItemPrivate> d;
};
