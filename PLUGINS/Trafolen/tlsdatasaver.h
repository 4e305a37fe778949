#pragma once
// Writes changes of the transport network to the host, object by object according to each
// object's save state. The operations return nothing: the caller reads hasError right after and
// shows takeErrorMessage when it is set.

#include <QObject>
#include <QString>

class TLSDataStore;
class Quadrant;
class Route;
class StockPlace;
class TransportMean;
class Waypoint;

class TLSDataSaver : public QObject
{
    Q_OBJECT

public:
    explicit TLSDataSaver(TLSDataStore *store);
    ~TLSDataSaver() override;

    virtual void saveQuadrant(Quadrant *quadrant);
    virtual void saveWaypoint(Waypoint *waypoint);
    virtual void saveRoute(Route *route);
    virtual void deleteQuadrant(Quadrant *quadrant);
    virtual void deleteWaypoint(Waypoint *waypoint);
    virtual void deleteRoute(Route *route);
    virtual void deleteWaypointTransportMean(Waypoint *waypoint, TransportMean *mean);
    virtual void deleteWaypointStockPlace(Waypoint *waypoint, StockPlace *place, int rack);
    virtual void deleteRouteTransportMean(Route *route, TransportMean *mean);

    bool hasError() const { return mError; }
    // The error text; empty afterwards.
    QString takeErrorMessage();

protected:
    void clearError();
    void setError(const QString &text);
    TLSDataStore *store() const { return mStore; }

private:
    TLSDataStore *mStore;
    bool mError = false;
    QString mErrorMessage;
};
