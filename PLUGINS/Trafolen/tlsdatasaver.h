#pragma once
// Writes changes of the transport network to the host: one insert ("WRITEPGM"), update
// ("UPDPGM") or delete ("DELPGM") request per table row, sent synchronously through the store's
// service-request channel and retried while the reply is an error or empty, then checked for the
// host's error text. The save and delete operations return nothing: the caller reads hasError
// right after and shows takeErrorMessage when it is set. Each operation starts with a clean
// error state; the texts of every failed step of it are collected. An object whose write failed
// keeps its state (New or Modified), so the next save tries again; the saver never removes
// model objects.

#include "comsrvdata.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class Company;
class TLSDataStore;
class Quadrant;
class Route;
class StockPlace;
class TransportMean;
class Waypoint;

class TLSDataSaver
{
public:
    // One host table row: field name to value text.
    using FieldMap = QHash<QString, QString>;
    // Sends a request and waits for the reply (default: the store's channel).
    using Sender = std::function<COMSRVData(COMSRVData request, int timeoutMs)>;

    explicit TLSDataSaver(TLSDataStore *store);
    virtual ~TLSDataSaver();
    TLSDataSaver(const TLSDataSaver &) = delete;
    TLSDataSaver &operator=(const TLSDataSaver &) = delete;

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
    // The error text; empty afterwards (the flag stays).
    QString takeErrorMessage();

    COMSRVData buildWriteRequest(const QString &table, const QString &options, const FieldMap &fields) const;
    COMSRVData buildUpdateRequest(const QString &table, const QString &options, const FieldMap &fields) const;
    COMSRVData buildDeleteRequest(const QString &table, const FieldMap &keys) const;
    // False when the reply reports a host error, or failed in transport (then the channel's
    // message is the error text); a "... RECORDS ALTOGETHER" report counts as success.
    bool checkReturnXML(COMSRVData &reply);
    void logResult(COMSRVData &reply) const;
    static QString konzValue(const Company *company, const QString &suffix);
    static QString firmValue(const Company *company, const QString &suffix);
    QStringList updatableFields(const QString &table) const { return mUpdatable.value(table); }

    void setSender(Sender sender) { mSender = std::move(sender); }

protected:
    void clearError();
    // Clears flag and text: the start of every operation called from outside.
    void startOperation();
    void setError(const QString &text);
    TLSDataStore *store() const { return mStore; }
    // Sends with retries (10 s each, at most 11 sends) and returns the last reply.
    COMSRVData sendCycle(const COMSRVData &request);
    // Sends once, without retries and without the result log.
    COMSRVData sendOnce(const COMSRVData &request);
    // Sends (cycle or once) and checks the reply: true when the host took the write.
    bool write(const COMSRVData &request, bool once = false);

private:
    void saveWaypointRows(Waypoint *waypoint, Quadrant *quadrant, Company *company);
    void deleteWaypointRows(Waypoint *waypoint, Quadrant *quadrant, Company *company);
    void saveRouteRows(Route *route);
    void deleteRouteRows(Route *route);
    void deleteRouteMeanRow(Route *route, TransportMean *mean);
    // The host text the last check added to the error text; the text is set back to before.
    QString takeNewText(const QString &before, bool flagBefore);

    QHash<QString, QStringList> mUpdatable;
    bool mError = false;
    QString mErrorMessage;
    TLSDataStore *mStore;
    Sender mSender;
};
