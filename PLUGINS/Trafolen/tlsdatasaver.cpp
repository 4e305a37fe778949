#include "tlsdatasaver.h"

#include "tlsdatastore.h"

TLSDataSaver::TLSDataSaver(TLSDataStore *store)
    : QObject(nullptr)
    , mStore(store)
{
}

TLSDataSaver::~TLSDataSaver() = default;

void TLSDataSaver::saveQuadrant(Quadrant *)
{
    clearError();
}

void TLSDataSaver::saveWaypoint(Waypoint *)
{
    clearError();
}

void TLSDataSaver::saveRoute(Route *)
{
    clearError();
}

void TLSDataSaver::deleteQuadrant(Quadrant *)
{
    clearError();
}

void TLSDataSaver::deleteWaypoint(Waypoint *)
{
    clearError();
}

void TLSDataSaver::deleteRoute(Route *)
{
    clearError();
}

void TLSDataSaver::deleteWaypointTransportMean(Waypoint *, TransportMean *)
{
    clearError();
}

void TLSDataSaver::deleteWaypointStockPlace(Waypoint *, StockPlace *, int)
{
    clearError();
}

void TLSDataSaver::deleteRouteTransportMean(Route *, TransportMean *)
{
    clearError();
}

QString TLSDataSaver::takeErrorMessage()
{
    QString text;
    text.swap(mErrorMessage);
    return text;
}

void TLSDataSaver::clearError()
{
    mError = false;
    mErrorMessage.clear();
}

void TLSDataSaver::setError(const QString &text)
{
    mError = true;
    mErrorMessage = text;
}
