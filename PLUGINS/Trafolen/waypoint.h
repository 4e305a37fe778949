#pragma once
// A point of the transport network inside one quadrant, and at once the item that draws it: a
// small disc coloured by type with the key written beside it. It holds the transport means that
// serve it, the storage locations and racks assigned to it, and the routes that start, end or
// pass there (not owned). Dragging it moves its routes along and saves the new position; its
// right-click menu reaches the store's edit, delete and route-building slots.

#include "tlsobject.h"

#include <QGraphicsItemGroup>
#include <QHash>
#include <QList>

class QGraphicsEllipseItem;
class QGraphicsTextItem;
class Route;
class StockPlace;
class TransportMean;

enum class WaypointType { Graphics = 0, Stock = 1, Buffer = 2 };

class Waypoint : public TLSObject, public QGraphicsItemGroup
{
public:
    explicit Waypoint(TLSObject *parent = nullptr);
    ~Waypoint() override;

    // The kind of point (a WaypointType value). Deliberately not the graphics item's type():
    // that one keeps answering the item group's, which Qt's item casts rely on.
    int type() { return mType; }
    int waypointType() const { return mType; }
    void setType(int type);
    // "P" buffer, "G" graphics point, anything else a stock waypoint.
    void setTypeFromCode(const QString &code);
    void updateLabel();

    QString intersectionPointId() const { return mIntersectionPointId; }
    void setIntersectionPointId(const QString &id) { mIntersectionPointId = id; }
    bool isIntersectionPoint() const { return !mIntersectionPointId.isEmpty(); }
    QString image() const { return mImage; }
    void setImage(const QString &fileName) { mImage = fileName; }

    void moveToXY(qreal x, qreal y);
    void moveTo(const QPointF &point);

    QList<Route *> routes() const { return mRoutes; }
    // Registers a route once, and only when it has a key.
    void addRoute(Route *route);
    // Unregisters exactly this route and its own reverse route, found by pointer.
    void removeRoute(Route *route);

    TransportMean *transportMean(const QString &key) const { return mTransportMeans.value(key); }
    bool hasTransportMean(const QString &key) const { return mTransportMeans.contains(key); }
    QList<TransportMean *> transportMeans() const { return mTransportMeans.values(); }
    // Adds a copy of the entry (key, group limit, transshipment constant).
    void addTransportMean(TransportMean *source);
    void removeTransportMean(const QString &key);

    StockPlace *stockPlace(const QString &key) const { return mStockPlaces.value(key); }
    bool hasStockPlace(const QString &key) const { return mStockPlaces.contains(key); }
    QList<StockPlace *> stockPlaces() const { return mStockPlaces.values(); }
    const QHash<QString, StockPlace *> &stockPlaceMap() const { return mStockPlaces; }
    bool hasStockPlaces() const { return !mStockPlaces.isEmpty(); }
    // Merges a copy of the storage location and its racks.
    void addStockPlace(StockPlace *source);
    // rack -1 (or an entry without racks) removes the whole entry, otherwise that one rack.
    void removeStockPlace(const QString &key, int rack);

    // The quadrant takes exactly this waypoint out and deletes it; false (nothing deleted) when
    // the quadrant does not hold it. The caller does not use it after a true result.
    bool removeFromParent();
    void attachChildItems();

    QGraphicsEllipseItem *circle() const { return mCircle; }
    QGraphicsTextItem *label() const { return mLabel; }
    bool isDragged() const { return mDragged; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    int mType = static_cast<int>(WaypointType::Stock);
    bool mDragged = false;
    QList<Route *> mRoutes;
    QHash<QString, TransportMean *> mTransportMeans;
    QHash<QString, StockPlace *> mStockPlaces;
    QString mIntersectionPointId;
    QGraphicsEllipseItem *mCircle = nullptr;
    QGraphicsTextItem *mLabel = nullptr;
    QString mImage;
};
