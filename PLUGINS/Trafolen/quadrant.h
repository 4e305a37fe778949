#pragma once
// One drawing area of a company's transport network with its background image: it owns its
// waypoints and its forward routes (each forward route owns its reverse route). Routes are held
// by the pair of their end waypoints' keys: a route's key (the two keys joined) is only its
// name, since "AB" to "C" and "A" to "BC" give the same text.

#include "tlsobject.h"

#include <QHash>
#include <QList>
#include <QPair>

class Route;
class Waypoint;

class Quadrant : public TLSObject
{
public:
    explicit Quadrant(TLSObject *parent = nullptr);
    ~Quadrant() override;
    Quadrant(const Quadrant &) = delete;
    Quadrant &operator=(const Quadrant &) = delete;

    // A route under key is removed and deleted; otherwise a waypoint under key; false for none.
    bool removeChild(const QString &key) override;

    Waypoint *waypoint(const QString &key) const { return mWaypoints.value(key); }
    // The route from the waypoint of key from to the waypoint of key to.
    Route *route(const QString &from, const QString &to) const { return mRoutes.value(qMakePair(from, to)); }
    // A route by its key (the joined keys of its ends), for keys shown to the user; with two
    // routes of the same key the first one found.
    Route *route(const QString &key) const;
    QList<Waypoint *> waypoints() const { return mWaypoints.values(); }
    QList<Route *> routes() const { return mRoutes.values(); }
    // The waypoints by key, without a copy (the map's own order, as waypoints()).
    const QHash<QString, Waypoint *> &waypointMap() const { return mWaypoints; }

    // False with KRT2003 when the key is taken (an earlier error text stays on success).
    bool addWaypoint(Waypoint *waypoint);
    // Moves the waypoint held under oldKey to newKey; false when none is held under oldKey. The
    // caller makes sure newKey is free.
    bool renameWaypoint(const QString &oldKey, const QString &newKey);
    // Gives the waypoint newKey: in the map when the quadrant holds it, else only the key (a new
    // waypoint not yet added). False with KRT2003, nothing changed, when another waypoint of
    // this quadrant holds newKey.
    bool renameWaypointTo(Waypoint *waypoint, const QString &newKey);
    // False with KRT0964 when a route between the same two waypoints (either direction) is held.
    bool addRoute(Route *route);
    bool removeWaypoint(const QString &key);
    bool removeRoute(const QString &key);
    // Take exactly this object out of the map (not deleted); false when it is not the one held
    // under its key, so another object of the same key is never touched.
    bool takeWaypoint(Waypoint *waypoint);
    bool takeRoute(Route *route);
    // The company removes and deletes this quadrant; the caller does not use it afterwards.
    bool removeFromParent();

    QString image() const { return mImage; }
    void setImage(const QString &fileName) { mImage = fileName; }

    // The pair a route is held under: the keys of its first and last point; a route without
    // points is held under its own key alone.
    static QPair<QString, QString> endsOf(const Route *route);

private:
    // Holds routes anew under the current keys of their points (after a waypoint's key changed).
    void rekeyRoutes();

    QHash<QString, Waypoint *> mWaypoints;
    QHash<QPair<QString, QString>, Route *> mRoutes;
    QString mImage;
};
