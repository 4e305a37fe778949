#pragma once
// A directed transport path inside one quadrant, from a start waypoint through graphics points
// to an end waypoint, with its rating, offset, length, active flag, comment and one entry per
// transport mean that may use it. A forward route owns its reverse route and draws the pair: a
// polyline with an arrowhead at each end whose direction is active, in a pen colour that tells
// how many directions are active. Its right-click menu reaches the store's edit and delete slots.

#include "tlsobject.h"

#include <QGraphicsPathItem>
#include <QHash>
#include <QList>
#include <QPolygonF>

class TransportMean;
class Waypoint;

class Route : public TLSObject, public QGraphicsPathItem
{
public:
    explicit Route(TLSObject *parent = nullptr, bool isReverse = false);
    ~Route() override;

    int offset() const { return mOffset; }
    void setOffset(int offset) { mOffset = offset; }
    int rating() const { return mRating; }
    void setRating(int rating) { mRating = rating; }
    double length() const { return mLength; }
    void setLength(double length) { mLength = length; }
    // The route's own active flag (not the graphics item's activation).
    bool isActive() const { return mActive; }
    void setActive(bool active);
    QString viaNumber() const { return mViaNumber; }
    void setViaNumber(const QString &number) { mViaNumber = number; }
    bool isReverse() const { return mIsReverse; }

    QList<Waypoint *> waypoints() const { return mPoints; }
    void setWaypoints(const QList<Waypoint *> &points);

    // The reverse route, made on first use; it gets the key "last point, first point" while it
    // has none.
    Route *reverseRoute();
    // The reverse route if one was made, without making one.
    Route *existingReverseRoute() const { return mReverse; }
    // A new reverse route with other's values and this route's points turned round.
    void createReverseFrom(Route *other);

    TransportMean *transportMean(const QString &key) const { return mTransportMeans.value(key); }
    bool hasTransportMean(const QString &key) const { return mTransportMeans.contains(key); }
    QList<TransportMean *> transportMeans() const { return mTransportMeans.values(); }
    void addTransportMean(TransportMean *source, bool isNew);
    void removeTransportMean(const QString &key);
    // The route's rating and offset for one transport mean; -1 without an entry.
    double meanRating(const QString &key) const;
    double meanOffset(const QString &key) const;

    void updatePath();
    void updatePen();
    static QPolygonF arrowHead(const QPointF &tip, const QPointF &from);

    // Unregisters the route and its reverse route from their points, then the quadrant takes
    // exactly this route out and deletes it (with its reverse): true. False when the quadrant
    // does not hold this object (a route refused by addRoute, or a reverse route): nothing is
    // deleted and the caller still owns it; another route of the same key is never touched.
    bool removeFromParent();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void unregister();

    Route *mReverse = nullptr;
    QList<Waypoint *> mPoints;
    QHash<QString, TransportMean *> mTransportMeans;
    int mOffset = 100;
    double mLength = 0.0;
    int mRating = 100;
    bool mActive = true;
    QString mViaNumber;
    bool mIsReverse = false;
};
