#pragma once
// The one store of the transport-control plug-in: it holds the loaded companies with their
// networks, knows the current company, owns the loader and the saver, holds the service-request
// channel to the host and offers the slots the sheet's menus and the main window trigger
// (forwarding to the management dialog, building a route by clicks, filtering by transport
// mean). It also runs the two checks the waypoint dialog makes before it saves a waypoint.

#include "comdatacontainer.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <utility>
#include <vector>

class COMServiceRequest;
class Company;
class QGraphicsItem;
class TLSAlgorithmus;
class TLSDataLoader;
class TLSDataSaver;
class TLSManagementDialog;
class Waypoint;
class Route;
class Shelf;
class ZAVConfig;

class TLSDataStore : public QObject
{
    Q_OBJECT

public:
    TLSDataStore();
    ~TLSDataStore() override;

    static TLSDataStore *instance();

    Company *currentCompany() const;
    void setCurrentCompany(const QString &key);
    QList<Company *> companies() const { return mCompanies.values(); }
    // Holds the company under its key; a company held there before is deleted.
    void addCompany(Company *company);
    // Deletes every company. While a calculation reads the network (beginCalculation) the
    // companies stay until it has ended; they are deleted then.
    void clearCompanies();

    // A calculation reads the network between these two calls (they nest).
    void beginCalculation();
    void endCalculation();
    bool isCalculating() const { return mCalculations > 0; }
    // The session ends: a running calculation stops at its next step and starts no further write
    // to the host. Stays set for the store's life; read from any thread.
    void requestEnd();
    bool isEnding() const { return mEnding.load(std::memory_order_acquire); }
    // Lets waiting events through (no user input), as the long steps of a calculation do so that
    // the window keeps painting. False once the session or the application is ending (the
    // application's event loops were told to exit, which is taken as the end as well): the
    // caller stops then. Whether the application is ending is looked at every few milliseconds,
    // or at once with lookNow (before a step that must not follow the application's end).
    bool letEventsThrough(bool lookNow = false);

    void connectToServer();
    COMServiceRequest *serviceRequest() const { return mServiceRequest; }
    TLSDataLoader *dataLoader() const { return mLoader; }
    TLSDataSaver *dataSaver() const { return mSaver; }
    // Replace the loader or the saver (the store takes ownership); tests put fakes here.
    void setDataLoader(TLSDataLoader *loader);
    void setDataSaver(TLSDataSaver *saver);

    void setManagementDialog(TLSManagementDialog *dialog);
    TLSManagementDialog *managementDialog() const;
    void setAlgorithm(TLSAlgorithmus *algorithm) { mAlgorithm = algorithm; }
    TLSAlgorithmus *algorithm() const { return mAlgorithm; }
    void setCurrentWaypoint(Waypoint *waypoint);
    void setCurrentRoute(Route *route);

    void loadAll();
    Waypoint *findDuplicateWaypoint(Waypoint *waypoint) const;
    QString checkStockPlaceAssignment(Waypoint *waypoint) const;
    QList<QGraphicsItem *> graphicsItems() const;
    // The points of the route being built by clicks.
    QList<Waypoint *> routePoints() const { return mRoutePoints; }

    // Shows a critical box through the management dialog (or without parent).
    void showCritical(const QString &text);

    // Called by a waypoint or route that is being deleted: the route being built forgets the
    // point, and holders of model pointers hear of it.
    void forgetWaypoint(Waypoint *waypoint);
    void forgetRoute(Route *route);

public slots:
    bool loadCompanies();
    void addWaypoint(QPoint point);
    void editWaypoint();
    void delWaypoint();
    void addRoute();
    void editRoute();
    void delRoute();
    void addRouteStart();
    void addRouteInterPoint();
    void addRouteEnd();
    void showOnlyItemsWithTransportMeans(QStringList means);
    void showAllItems();
    void serviceRequestInfo(COMDataContainer::InfoState state, QString text);
    void serviceRequestSocketStateChanged(QAbstractSocket::SocketState state);

signals:
    void setStatusBarInfo();
    // Before the companies (and every object below them) are deleted: holders of model
    // pointers forget them.
    void companiesAboutToBeCleared();
    // One object is being deleted (its destructor runs): holders forget the pointer.
    void waypointAboutToBeDeleted(Waypoint *waypoint);
    void routeAboutToBeDeleted(Route *route);
    // requestEnd was called the first time.
    void endRequested();
    // The last running calculation ended (endCalculation).
    void calculationEnded();

private:
    // The racks of a company's waypoints by storage location, for the collision check: per
    // location the racks sorted by number, then in the order the check meets their waypoints
    // (quadrant by quadrant, each quadrant's waypoint map in its own order). Built at the second
    // check with the network's structure unchanged (the first one walks the network); the
    // racks' levels are read live.
    struct RackEntry
    {
        int rack;  // the number the rack is held under
        int order; // of its waypoint in owners
        const Shelf *shelf;
    };
    struct RackIndex
    {
        const Company *company = nullptr;
        quint64 revision = 0;
        bool valid = false;
        const Company *seenCompany = nullptr; // and revision of the last check without the index
        quint64 seenRevision = 0;
        QHash<QString, std::vector<RackEntry>> racks;
        std::vector<std::pair<QString, const Waypoint *>> owners; // key in its quadrant, waypoint
    };
    // Null where the check walks the network instead.
    const RackIndex *rackIndex(const Company *company) const;

    Waypoint *currentWaypoint() const;
    void closeServiceRequest();

    TLSDataLoader *mLoader = nullptr;
    TLSDataSaver *mSaver = nullptr;
    COMServiceRequest *mServiceRequest = nullptr;
    QHash<QString, Company *> mCompanies;
    QPointer<TLSManagementDialog> mManagementDialog;
    TLSAlgorithmus *mAlgorithm = nullptr;
    QList<Waypoint *> mRoutePoints;
    QPointer<ZAVConfig> mPluginConfig;
    mutable RackIndex mRackIndex;
    int mCalculations = 0;
    bool mClearPending = false;
    std::atomic<bool> mEnding{false};
    // Since the last look whether the application is ending (window's thread only).
    QElapsedTimer mExitCheck;
};
