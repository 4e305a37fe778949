/*
 * Keeps the waypoints and routes of one quadrant in two hash maps and deletes what is left in them
 * at its end. Waypoints are held by their key, routes by the pair of end keys that endsOf() reads
 * from the route's points. A changed waypoint key therefore affects both maps, and
 * renameWaypoint() brings them in line again. The take methods only release an object, while the
 * remove methods also delete it.
 */
#include "quadrant.h"

#include "company.h"
#include "route.h"
#include "waypoint.h"

#include <QCoreApplication>

Quadrant::Quadrant(TLSObject *parent)
    : TLSObject(parent)
{
}

Quadrant::~Quadrant()
{
    // Each map is emptied before its objects are deleted, so a lookup during their destruction
    // finds none of them. The waypoints go while the routes still exist.
    structureChanged();
    const QList<Waypoint *> waypoints = mWaypoints.values();
    mWaypoints.clear();
    qDeleteAll(waypoints);
    const QList<Route *> routes = mRoutes.values();
    mRoutes.clear();
    qDeleteAll(routes);
}

QPair<QString, QString> Quadrant::endsOf(const Route *route)
{
    const QList<Waypoint *> points = route->waypoints();
    // The null second string marks a route without usable ends; addRoute() tests for it.
    if (points.isEmpty() || !points.first() || !points.last())
        return qMakePair(route->key(), QString());
    return qMakePair(points.first()->key(), points.last()->key());
}

// The map is not ordered by this key, so the search goes through the routes one by one.
Route *Quadrant::route(const QString &key) const
{
    for (auto it = mRoutes.cbegin(); it != mRoutes.cend(); ++it) {
        if (it.value()->key() == key)
            return it.value();
    }
    return nullptr;
}

// The routes are copied out first, then inserted under their present ends. Two routes with equal
// ends would replace one another, which a free new key prevents.
void Quadrant::rekeyRoutes()
{
    const QList<Route *> routes = mRoutes.values();
    mRoutes.clear();
    for (Route *route : routes)
        mRoutes.insert(endsOf(route), route);
}

bool Quadrant::removeChild(const QString &key)
{
    if (Route *route = this->route(key)) {
        takeRoute(route);
        delete route;
        return true;
    }
    if (Waypoint *waypoint = mWaypoints.take(key)) {
        structureChanged();
        delete waypoint;
        return true;
    }
    return false;
}

// The quadrant owns the waypoint only after true; when it refuses, the waypoint stays with the
// caller.
bool Quadrant::addWaypoint(Waypoint *waypoint)
{
    if (!waypoint)
        return false;
    if (mWaypoints.contains(waypoint->key())) {
        setErrorMessage(QCoreApplication::translate("ZAV", "KRT2003"));
        return false;
    }
    structureChanged();
    waypoint->setParent(this);
    mWaypoints.insert(waypoint->key(), waypoint);
    return true;
}

bool Quadrant::renameWaypoint(const QString &oldKey, const QString &newKey)
{
    Waypoint *waypoint = mWaypoints.take(oldKey);
    if (!waypoint)
        return false;
    // The key must change before rekeyRoutes(), which reads it from the points. With A renamed to
    // X, a route held under (A, B) moves to (X, B).
    structureChanged();
    waypoint->setKey(newKey);
    mWaypoints.insert(newKey, waypoint);
    if (!waypoint->routes().isEmpty())
        rekeyRoutes();
    return true;
}

bool Quadrant::renameWaypointTo(Waypoint *waypoint, const QString &newKey)
{
    if (!waypoint)
        return false;
    Waypoint *holder = mWaypoints.value(newKey);
    if (holder && holder != waypoint) {
        setErrorMessage(QCoreApplication::translate("ZAV", "KRT2003"));
        return false;
    }
    // Compares the object, not just the key: a waypoint not yet added may bear the key of one that
    // is held.
    if (mWaypoints.value(waypoint->key()) == waypoint)
        return renameWaypoint(waypoint->key(), newKey);
    waypoint->setKey(newKey);
    return true;
}

bool Quadrant::addRoute(Route *route)
{
    setErrorMessage(QString());
    if (!route)
        return false;
    // Made here as before: a held route always has its reverse route.
    route->reverseRoute();
    const QPair<QString, QString> ends = endsOf(route);
    const bool withPoints = !ends.second.isNull();
    // With (A, B) held, a route from B to A is refused too. A route without points has no opposite
    // pair to look for.
    if (mRoutes.contains(ends) || (withPoints && mRoutes.contains(qMakePair(ends.second, ends.first)))) {
        setErrorMessage(QCoreApplication::translate("ZAV", "KRT0964").arg(route->key()));
        return false;
    }
    route->setParent(this);
    mRoutes.insert(ends, route);
    return true;
}

bool Quadrant::removeWaypoint(const QString &key)
{
    Waypoint *waypoint = mWaypoints.take(key);
    if (!waypoint) {
        setErrorMessage(QCoreApplication::translate("ZAV", "KRT2004").arg(key, this->key()));
        return false;
    }
    structureChanged();
    delete waypoint;
    return true;
}

bool Quadrant::removeRoute(const QString &key)
{
    // The route is taken out before it is deleted, since takeRoute() still reads its points.
    Route *route = this->route(key);
    if (route)
        takeRoute(route);
    if (!route) {
        setErrorMessage(QCoreApplication::translate("ZAV", "KRT2005").arg(key, this->key()));
        return false;
    }
    delete route;
    return true;
}

bool Quadrant::takeWaypoint(Waypoint *waypoint)
{
    if (!waypoint || mWaypoints.value(waypoint->key()) != waypoint)
        return false;
    structureChanged();
    mWaypoints.remove(waypoint->key());
    return true;
}

bool Quadrant::takeRoute(Route *route)
{
    if (!route)
        return false;
    const auto held = mRoutes.find(endsOf(route));
    if (held != mRoutes.end() && held.value() == route) {
        mRoutes.erase(held);
        return true;
    }
    // Found by the object as well: its points may have changed since it was added.
    for (auto it = mRoutes.begin(); it != mRoutes.end(); ++it) {
        if (it.value() == route) {
            mRoutes.erase(it);
            return true;
        }
    }
    return false;
}

bool Quadrant::removeFromParent()
{
    auto *company = static_cast<Company *>(parent());
    // Nothing of this object may be used after the delete, so the result is a constant.
    if (!company || !company->takeQuadrant(this))
        return false;
    delete this;
    return true;
}
