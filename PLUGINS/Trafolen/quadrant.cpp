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
    const QList<Waypoint *> waypoints = mWaypoints.values();
    mWaypoints.clear();
    qDeleteAll(waypoints);
    const QList<Route *> routes = mRoutes.values();
    mRoutes.clear();
    qDeleteAll(routes);
}

bool Quadrant::removeChild(const QString &key)
{
    if (Route *route = mRoutes.take(key)) {
        delete route;
        return true;
    }
    if (Waypoint *waypoint = mWaypoints.take(key)) {
        delete waypoint;
        return true;
    }
    return false;
}

bool Quadrant::addWaypoint(Waypoint *waypoint)
{
    if (!waypoint)
        return false;
    if (mWaypoints.contains(waypoint->key())) {
        setErrorMessage(QCoreApplication::translate("ZAV", "KRT2003"));
        return false;
    }
    waypoint->setParent(this);
    mWaypoints.insert(waypoint->key(), waypoint);
    return true;
}

bool Quadrant::renameWaypoint(const QString &oldKey, const QString &newKey)
{
    Waypoint *waypoint = mWaypoints.take(oldKey);
    if (!waypoint)
        return false;
    waypoint->setKey(newKey);
    mWaypoints.insert(newKey, waypoint);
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
    if (mRoutes.contains(route->key()) || mRoutes.contains(route->reverseRoute()->key())) {
        setErrorMessage(QCoreApplication::translate("ZAV", "KRT0964").arg(route->key()));
        return false;
    }
    route->setParent(this);
    mRoutes.insert(route->key(), route);
    return true;
}

bool Quadrant::removeWaypoint(const QString &key)
{
    Waypoint *waypoint = mWaypoints.take(key);
    if (!waypoint) {
        setErrorMessage(QCoreApplication::translate("ZAV", "KRT2004").arg(key, this->key()));
        return false;
    }
    delete waypoint;
    return true;
}

bool Quadrant::removeRoute(const QString &key)
{
    Route *route = mRoutes.take(key);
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
    mWaypoints.remove(waypoint->key());
    return true;
}

bool Quadrant::takeRoute(Route *route)
{
    if (!route || mRoutes.value(route->key()) != route)
        return false;
    mRoutes.remove(route->key());
    return true;
}

bool Quadrant::removeFromParent()
{
    auto *company = static_cast<Company *>(parent());
    if (!company || !company->takeQuadrant(this))
        return false;
    delete this;
    return true;
}
