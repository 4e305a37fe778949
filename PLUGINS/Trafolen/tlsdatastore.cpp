/*
 * Keeps the session's loaded companies and links the host channel, the loader and saver, a running
 * calculation and the management dialog. loadCompanies empties the store, has the loader fetch the
 * companies and then, through loadAll, the network of the configured one. A calculation brackets
 * its work with beginCalculation and endCalculation, which holds back clearing, and polls
 * letEventsThrough to learn when to stop. Clicked points gather in mRoutePoints until addRouteEnd
 * hands them to the dialog. The rack collision check walks the network or uses a cached index,
 * with the same result.
 */
#include "tlsdatastore.h"

#include "company.h"
#include "comservicerequest.h"
#include "duravo.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "quadrant.h"
#include "route.h"
#include "stockplace.h"
#include "tlsdataloader.h"
#include "tlsdatasaver.h"
#include "tlsmanagementdialog.h"
#include "trafolenhooks.h"
#include "waypoint.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

namespace {
// Set by the constructor and reset by the destructor of the same store, so instance() gives null
// before the first store exists and after it is gone.
TLSDataStore *sInstance = nullptr;
// How often a calculation that lets events through looks whether the application is ending.
constexpr qint64 kExitCheckIntervalMs = 5;
} // namespace

TLSDataStore::TLSDataStore()
    : QObject(nullptr)
{
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + QDir::separator()
                                     + QStringLiteral("plugins"));
    mLoader = new TLSDataLoader(this);
    mSaver = new TLSDataSaver(this);
    mPluginConfig = KRTTLSSes::pluginConfig();
    sInstance = this;
}

TLSDataStore::~TLSDataStore()
{
    // A store created later has taken over sInstance; the end of an older one must not reset it.
    if (sInstance == this)
        sInstance = nullptr;
    // With a count above zero clearCompanies would merely note the request and return, and the
    // companies would outlive the store.
    mCalculations = 0;
    clearCompanies();
    closeServiceRequest();
    // Deleted by hand because a loader or saver put in through the setters is not given this store
    // as parent there.
    delete mLoader;
    delete mSaver;
}

TLSDataStore *TLSDataStore::instance()
{
    return sInstance;
}

// Looks the company up by its configured key at each call instead of keeping a pointer, so nothing
// dangles after clearCompanies. Null without a configuration, without a key, or while no company
// is held under that key.
Company *TLSDataStore::currentCompany() const
{
    if (!mPluginConfig)
        return nullptr;
    const QString key = mPluginConfig->value(QStringLiteral("konzern"), QString()).toString();
    if (key.isEmpty())
        return nullptr;
    return mCompanies.value(key);
}

// Stores the key and loads nothing: currentCompany gives null until a company with this key is in
// the store.
void TLSDataStore::setCurrentCompany(const QString &key)
{
    if (mPluginConfig)
        mPluginConfig->setValue(QStringLiteral("konzern"), key);
}

void TLSDataStore::addCompany(Company *company)
{
    if (!company)
        return;
    // The new company takes the place in the map before the old one is deleted, so a look-up
    // during that deletion finds the new one. Adding the same object twice keeps it.
    Company *old = mCompanies.value(company->key());
    mCompanies.insert(company->key(), company);
    if (old && old != company)
        delete old;
}

void TLSDataStore::clearCompanies()
{
    if (mCalculations > 0) {
        // The calculation holds pointers into the network and lets events through: the
        // companies go once it has stopped.
        if (!mClearPending)
            TLSLOG(INFO) << "The companies are cleared once the running calculation has stopped.";
        mClearPending = true;
        return;
    }
    mClearPending = false;
    emit companiesAboutToBeCleared();
    mRoutePoints.clear();
    // The map is emptied before the objects go: a destructor that reaches currentCompany finds
    // null, not a half-deleted company.
    const QList<Company *> companies = mCompanies.values();
    mCompanies.clear();
    qDeleteAll(companies);
}

void TLSDataStore::beginCalculation()
{
    ++mCalculations;
}

void TLSDataStore::endCalculation()
{
    // A surplus end is ignored. Were the count to fall to -1, the next begin would raise it to 0
    // and clearCompanies would delete the network under a running calculation.
    if (mCalculations <= 0)
        return;
    // Two nested calculations count to 2: the first end leaves 1 and returns here, the second
    // reaches 0 and goes on to the pending clear.
    if (--mCalculations > 0)
        return;
    // The held-back clear runs before the signal, so a directly connected receiver of
    // calculationEnded already finds the companies gone.
    if (mClearPending)
        clearCompanies();
    emit calculationEnded();
}

void TLSDataStore::requestEnd()
{
    // exchange sets the flag and returns its former value in one step: of several threads calling
    // at once, one sees false and emits the signal.
    if (mEnding.exchange(true, std::memory_order_acq_rel))
        return;
    emit endRequested();
}

bool TLSDataStore::letEventsThrough(bool lookNow)
{
    if (isEnding())
        return false;
    // Keyboard and mouse events stay queued for later, but timers, repaints and posted calls run
    // here. Their handlers may call requestEnd or clearCompanies, so the flag is read again below.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // On another thread than the store's own, the flag alone decides: mExitCheck has no lock and
    // belongs to the store's thread.
    if (isEnding() || QThread::currentThread() != thread())
        return !isEnding();
    // Whether the application has been told to exit shows only to an event loop started after
    // that: it returns at once (-1). Such a loop costs many times a step of a small calculation,
    // so it is started only every few milliseconds.
    if (!lookNow && mExitCheck.isValid() && !mExitCheck.hasExpired(kExitCheckIntervalMs))
        return true;
    // The timer is invalid at the first call, so that call always looks. Afterwards a call 3 ms
    // after the last look returns true above, while one 6 ms after it starts a new loop.
    mExitCheck.start();
    QEventLoop loop;
    // The zero timer ends a healthy loop with 1 as soon as it runs. Any other result means the
    // loop was told to exit from outside, as with the -1 of an ending application.
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(1); });
    if (loop.exec(QEventLoop::ExcludeUserInputEvents) != 1) {
        TLSLOG(INFO) << "The application is ending; the running calculation stops.";
        // Turns the observation into the lasting flag, so later calls return false at once without
        // starting a loop.
        requestEnd();
    }
    return !isEnding();
}

// Takes the point out of the route being built, then tells the other holders. With A, B, C
// collected, losing B leaves A, C, while losing A empties the list. The pointer is compared and
// passed on here, not dereferenced, because the object is already being destroyed.
void TLSDataStore::forgetWaypoint(Waypoint *waypoint)
{
    // A route that lost its start is no route any more; a lost further point is left out.
    if (!mRoutePoints.isEmpty() && mRoutePoints.first() == waypoint)
        mRoutePoints.clear();
    else
        mRoutePoints.removeAll(waypoint);
    emit waypointAboutToBeDeleted(waypoint);
}

void TLSDataStore::forgetRoute(Route *route)
{
    emit routeAboutToBeDeleted(route);
}

void TLSDataStore::closeServiceRequest()
{
    if (!mServiceRequest)
        return;
    // The channel lives in its own thread: it is closed and joined here rather than left to an
    // event loop, which would destroy the thread from inside itself.
    mServiceRequest->closeChannel(1000, false);
    delete mServiceRequest;
    // Null makes a second call return at once and keeps serviceRequest() from handing out the
    // deleted channel.
    mServiceRequest = nullptr;
}

// Opens the host channel from the general configuration. An existing channel is closed first, so a
// further call works as a reconnect. Without a configuration the port is 3051, the host is empty
// and SSL is off.
void TLSDataStore::connectToServer()
{
    closeServiceRequest();
    const ZAVConfig *general = KRTTLSSes::generalConfig();
    const QString port =
        general ? general->valueDefault(QStringLiteral("MLTSRVPORT1"), QStringLiteral("3051")).toString()
                : QStringLiteral("3051");
    const QString host = general ? general->valueDefault(QStringLiteral("MLTSRVHOST1"), QString()).toString() : QString();
    const bool useSsl = general && general->valueDefault(QStringLiteral("UseSSL")).toBool();
    // Host h1 with the default port and SSL gives "HOST=h1 PORT=3051 SRVCLDJOB SSL".
    QString connection = QStringLiteral("HOST=%1 PORT=%2 SRVCLDJOB").arg(host, port);
    if (useSsl)
        connection += QStringLiteral(" SSL");
    // An empty host is logged but does not stop the method: the channel object is still created,
    // so serviceRequest() is not null afterwards.
    if (host.isEmpty())
        TLSLOG(ERROR) << "No host address under MLTSRVHOST1: every host request of the transport control will fail.";
    if (useSsl)
        TLSLOG(INFO) << "Host connection " << connection;
    else
        TLSLOG(WARNING) << "Host connection " << connection
                        << " is not encrypted: the logon password travels in the clear (set UseSSL).";
    // Created without a parent here; the store owns it until closeServiceRequest deletes it.
    mServiceRequest = new COMServiceRequest(COMChannel::COMOptions(COMChannel::ServiceRequest), connection);
    // Both signals are connected before start, so that nothing the channel reports while it comes
    // up is missed.
    connect(mServiceRequest, &COMMultiServer::signalInfo, this, &TLSDataStore::serviceRequestInfo);
    connect(mServiceRequest, &COMMultiServer::signalSocketStateChanged, this,
            &TLSDataStore::serviceRequestSocketStateChanged);
    mServiceRequest->start(QThread::InheritPriority);
}

// Null is refused, which keeps mLoader usable without a check in loadCompanies and loadAll. The
// present loader is refused too, since it would be deleted and then kept. Pointers obtained
// earlier from dataLoader() are invalid after a replacement.
void TLSDataStore::setDataLoader(TLSDataLoader *loader)
{
    if (!loader || loader == mLoader)
        return;
    delete mLoader;
    mLoader = loader;
}

// Follows the rules of setDataLoader: null and the present saver are ignored, otherwise the old
// saver is deleted and the store owns the new one.
void TLSDataStore::setDataSaver(TLSDataSaver *saver)
{
    if (!saver || saver == mSaver)
        return;
    delete mSaver;
    mSaver = saver;
}

void TLSDataStore::setManagementDialog(TLSManagementDialog *dialog)
{
    // The store does not own the dialog. The QPointer turns null when the dialog is destroyed,
    // which is why the forwarding methods test it before each use.
    mManagementDialog = dialog;
}

TLSManagementDialog *TLSDataStore::managementDialog() const
{
    return mManagementDialog.data();
}

void TLSDataStore::setCurrentWaypoint(Waypoint *waypoint)
{
    if (mManagementDialog)
        mManagementDialog->setCurrentWaypoint(waypoint);
}

void TLSDataStore::setCurrentRoute(Route *route)
{
    if (mManagementDialog)
        mManagementDialog->setCurrentRoute(route);
}

// The selected waypoint is kept by the dialog, not by the store: setCurrentWaypoint passes it
// there, and the three methods that build a route by clicks read it back here.
Waypoint *TLSDataStore::currentWaypoint() const
{
    return mManagementDialog ? mManagementDialog->currentWaypoint() : nullptr;
}

void TLSDataStore::showCritical(const QString &text)
{
    if (mManagementDialog) {
        mManagementDialog->showCritical(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, tr("KRT2053"), text, QMessageBox::Ok);
    TrafolenHooks::runBox(box);
}

// Replaces the companies held with a fresh load. True means that the list of companies was loaded;
// a step failing later in loadAll is logged there and does not change the result.
bool TLSDataStore::loadCompanies()
{
    // While a calculation runs, clearCompanies would merely be put off: the load would mix with
    // the old companies, and the pending clear would then delete the fresh ones as well.
    if (mCalculations > 0 || isEnding()) {
        TLSLOG(WARNING) << "The companies are not reloaded while a calculation runs or the session ends.";
        return false;
    }
    clearCompanies();
    if (mLoader->loadPFISTAM()) {
        loadAll();
        emit setStatusBarInfo();
        return true;
    }
    // On the first start no company is stored yet: the caller opens the chooser instead.
    if (!mPluginConfig || mPluginConfig->value(QStringLiteral("konzern")).isNull())
        return false;
    // A company is configured, so failing to load is a real error here, unlike on a first start.
    showCritical(tr("KRT2045"));
    return false;
}

// Loads the network of the current company in fixed steps, showing each on the splash screen. The
// outcome is not returned: a failed step is logged, and what was loaded before it stays.
void TLSDataStore::loadAll()
{
    Company *company = currentCompany();
    // A company that already has quadrants counts as loaded; running the steps again would load
    // its network a second time.
    if (!company || !company->quadrants().isEmpty())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TrafolenHooks::splashBegin(Duravo::getInstance()->createPixmap(QStringLiteral("zavlogo.jpg"), QString()));
    TLSDataLoader *loader = mLoader;
    // Each step runs after the ones above it have succeeded, and within a step && skips the second
    // load when the first fails. If loadPQUSTAM fails, the steps PGM2842 to PGM2845 do not run.
    const QList<QPair<const char *, std::function<bool()>>> steps{
        {"PGM2839", [loader] { return loader->loadTransportMeans() && loader->loadPTMSUB1(); }},
        {"PGM2840", [loader] { return loader->loadPLOSTAM(); }},
        {"PGM2841", [loader] { return loader->loadPQUSTAM(); }},
        {"PGM2842", [loader] { return loader->loadPQUSUB1(); }},
        {"PGM2843", [loader] { return loader->loadPSCHLUE(); }},
        {"PGM2844",
         [loader] {
             if (!loader->loadPTLSTRE())
                 return false;
             // Routes without their via points are still routes.
             loader->loadPTLSUB1();
             return true;
         }},
        {"PGM2845", [loader] { return loader->loadPWPSTAM() && loader->loadPWPSUB1(); }},
    };
    for (const auto &step : steps) {
        TrafolenHooks::splashMessage(QStringLiteral("TLS: ") + tr(step.first));
        if (!step.second()) {
            TLSLOG(WARNING) << "Loading the transport network stopped at " << step.first;
            break;
        }
    }
    // Reached after a failed step too, since the loop is left with break and not return. Qt stacks
    // override cursors, so the wait cursor set above needs exactly one restore.
    TrafolenHooks::splashEnd();
    QGuiApplication::restoreOverrideCursor();
}

// This slot and the ones down to delRoute pass the command to the management dialog and do nothing
// while there is none.
void TLSDataStore::addWaypoint(QPoint point)
{
    if (mManagementDialog)
        mManagementDialog->addWaypoint(point);
}

void TLSDataStore::editWaypoint()
{
    if (mManagementDialog)
        mManagementDialog->editWaypoint();
}

void TLSDataStore::delWaypoint()
{
    if (mManagementDialog)
        mManagementDialog->delWaypoint();
}

void TLSDataStore::addRoute()
{
    if (mManagementDialog)
        mManagementDialog->addRoute(QList<Waypoint *>());
}

void TLSDataStore::editRoute()
{
    if (mManagementDialog)
        mManagementDialog->editRoute();
}

void TLSDataStore::delRoute()
{
    if (mManagementDialog)
        mManagementDialog->delRoute();
}

// Starts a route at the selected waypoint and drops the points of one begun before. Graphics
// points are refused as start and end but accepted in between by addRouteInterPoint.
void TLSDataStore::addRouteStart()
{
    Waypoint *waypoint = currentWaypoint();
    if (!waypoint)
        return;
    if (waypoint->waypointType() == static_cast<int>(WaypointType::Graphics)) {
        showCritical(tr("Transport path start need not to be a graphics point!"));
        return;
    }
    mRoutePoints = {waypoint};
}

void TLSDataStore::addRouteInterPoint()
{
    Waypoint *waypoint = currentWaypoint();
    if (!waypoint)
        return;
    if (mRoutePoints.isEmpty()) {
        showCritical(tr("KRT2047"));
        return;
    }
    // The parent of a waypoint is its quadrant. A refused point leaves the points collected so far
    // unchanged, so the user can go on with another one.
    if (waypoint->parent() != mRoutePoints.first()->parent()) {
        showCritical(tr("Transport path points must lie in the quadrant of the start point!"));
        return;
    }
    mRoutePoints.append(waypoint);
}

// Checks the selected waypoint as end point and passes the whole route to the dialog. Each refusal
// keeps the points collected, so another end can be tried.
void TLSDataStore::addRouteEnd()
{
    Waypoint *waypoint = currentWaypoint();
    if (!waypoint)
        return;
    if (mRoutePoints.isEmpty()) {
        showCritical(tr("KRT2047"));
        return;
    }
    if (waypoint->waypointType() == static_cast<int>(WaypointType::Graphics)) {
        showCritical(tr("End marker point need not to be a graphics point!"));
        return;
    }
    if (waypoint == mRoutePoints.first()) {
        showCritical(tr("KRT0959"));
        return;
    }
    // A route lies in one quadrant: the saver would store it there with a point of another one,
    // and the next load would drop it while its rows stay on the host.
    if (waypoint->parent() != mRoutePoints.first()->parent()) {
        showCritical(tr("End marker point must lie in the quadrant of the start point!"));
        return;
    }
    mRoutePoints.append(waypoint);
    // The list is copied and emptied before the dialog runs: start A, further point B and end C
    // arrive there as A, B, C. A cancelled dialog does not bring the points back; the next route
    // needs a new start.
    const QList<Waypoint *> points = mRoutePoints;
    mRoutePoints.clear();
    if (mManagementDialog)
        mManagementDialog->addRoute(points);
}

// Searches all quadrants of the current company for another waypoint with the same key, with one
// look-up per quadrant. The waypoint itself does not count, so one that is edited under its old
// key is not reported as its own duplicate.
Waypoint *TLSDataStore::findDuplicateWaypoint(Waypoint *waypoint) const
{
    Company *company = currentCompany();
    if (!company || !waypoint)
        return nullptr;
    const QList<Quadrant *> quadrants = company->quadrants();
    for (Quadrant *quadrant : quadrants) {
        Waypoint *other = quadrant->waypoint(waypoint->key());
        if (other && other != waypoint)
            return other;
    }
    return nullptr;
}

// Returns the index if it fits the company and the structure revision, or builds it. At revision 7
// the first check gets null, the second builds the index and the third reuses it; an edit that
// raises the revision to 8 starts this over.
const TLSDataStore::RackIndex *TLSDataStore::rackIndex(const Company *company) const
{
    RackIndex &index = mRackIndex;
    const quint64 revision = TLSObject::structureRevision();
    if (index.valid && index.company == company && index.revision == revision)
        return &index;
    // The first check after a change walks the network instead: gathering every rack costs
    // about two walks, which pays once the network stays as it is for another check.
    if (index.seenCompany != company || index.seenRevision != revision) {
        index.seenCompany = company;
        index.seenRevision = revision;
        return nullptr;
    }
    // The lists keep their memory from one build to the next: a build follows every edit.
    for (std::vector<RackEntry> &entries : index.racks)
        entries.clear();
    index.owners.clear();
    // Neighbouring waypoints often share a storage location: while the key stays the same, the
    // hash look-up is saved. last is fetched anew with each racks[] call, because an insert may
    // move the lists.
    const QString *lastKey = nullptr;
    std::vector<RackEntry> *last = nullptr;
    for (const Quadrant *quadrant : company->quadrants()) {
        const QHash<QString, Waypoint *> &waypoints = quadrant->waypointMap();
        for (auto it = waypoints.cbegin(); it != waypoints.cend(); ++it) {
            const Waypoint *waypoint = it.value();
            if (!waypoint->hasStockPlaces())
                continue;
            // The position the waypoint is about to take in owners, so owners[order] leads back
            // from a rack to its waypoint.
            const int order = int(index.owners.size());
            index.owners.emplace_back(it.key(), waypoint);
            const QHash<QString, StockPlace *> &places = waypoint->stockPlaceMap();
            for (auto place = places.cbegin(); place != places.cend(); ++place) {
                if (!lastKey || *lastKey != place.key()) {
                    lastKey = &place.key();
                    last = &index.racks[place.key()];
                }
                const QMap<int, Shelf *> &racks = place.value()->racks();
                for (auto rack = racks.cbegin(); rack != racks.cend(); ++rack)
                    last->push_back({rack.key(), order, rack.value()});
            }
        }
    }
    // A waypoint holds one rack per number and location: (number, order) tells every two apart.
    for (std::vector<RackEntry> &entries : index.racks)
        std::sort(entries.begin(), entries.end(), [](const RackEntry &x, const RackEntry &y) {
            return x.rack < y.rack || (x.rack == y.rack && x.order < y.order);
        });
    index.company = company;
    index.revision = revision;
    index.valid = true;
    return &index;
}

// Returns the text of the first objection, or an empty string if there is none. A waypoint without
// any storage location is itself an objection; then its racks are compared with those of the
// company's other waypoints.
QString TLSDataStore::checkStockPlaceAssignment(Waypoint *waypoint) const
{
    if (!waypoint)
        return QString();
    const QList<StockPlace *> places = waypoint->stockPlaces();
    if (places.isEmpty())
        return tr("KRT2039");
    Company *company = currentCompany();
    if (!company)
        return QString();
    const QString &ownKey = waypoint->key();
    // Tests whether two position ranges overlap, ends included. With r from 5 to 8, a q from 1 to
    // 5 collides because both hold position 5, while a q from 1 to 4 fails the first condition.
    auto collides = [](const Shelf *q, const Shelf *r) {
        return (q->fromPosition() >= r->fromPosition() || q->toPosition() >= r->fromPosition())
               && (q->fromPosition() <= r->toPosition() || q->toPosition() <= r->toPosition());
    };
    const RackIndex *gathered = rackIndex(company);
    if (!gathered) {
        const QList<Quadrant *> quadrants = company->quadrants();
        for (Quadrant *quadrant : quadrants) {
            const QHash<QString, Waypoint *> &others = quadrant->waypointMap();
            for (auto it = others.cbegin(); it != others.cend(); ++it) {
                const Waypoint *other = it.value();
                // The waypoint's own entry is left out by key rather than by pointer, as the
                // indexed branch below does too.
                if (!other->hasStockPlaces() || it.key() == ownKey)
                    continue;
                for (const StockPlace *place : places) {
                    const StockPlace *otherPlace = other->stockPlace(place->key());
                    if (!otherPlace)
                        continue;
                    // Racks collide only under the same number, and a map holds one rack per
                    // number: a look-up finds the only candidate, in the order a full comparison
                    // of both rack lists would meet it.
                    const QMap<int, Shelf *> &theirs = otherPlace->racks();
                    const QMap<int, Shelf *> &ours = place->racks();
                    // Both lists are sorted by number: lists that do not overlap share none.
                    if (theirs.isEmpty() || ours.isEmpty() || theirs.lastKey() < ours.firstKey()
                        || theirs.firstKey() > ours.lastKey())
                        continue;
                    for (const Shelf *r : ours) {
                        const Shelf *q = theirs.value(r->rack());
                        if (!q)
                            continue;
                        if (collides(q, r))
                            return tr("KRT2046")
                                .arg(place->key(), QString::number(q->rack()), QString::number(q->fromPosition()),
                                     QString::number(q->toPosition()), other->key());
                    }
                }
            }
        }
        return QString();
    }
    const RackIndex &index = *gathered;
    // The collision reported is the first one met walking the other waypoints in their order,
    // for each the storage locations in this waypoint's order, for each this waypoint's racks
    // by number: the least (waypoint, location, rack) among all. Racks collide only under the
    // same number, where another waypoint holds one rack at most per location.
    int bestOrder = int(index.owners.size());
    const StockPlace *bestPlace = nullptr;
    const Shelf *bestRack = nullptr;
    for (const StockPlace *place : places) {
        const auto found = index.racks.constFind(place->key());
        if (found == index.racks.cend())
            continue;
        const std::vector<RackEntry> &entries = *found;
        for (const Shelf *r : place->racks()) {
            // Needs the sorting done by rackIndex. With entries numbered 1, 2, 2, 4 and rack 2
            // sought, the search lands on the first 2 and the loop ends at the 4.
            auto it = std::lower_bound(entries.cbegin(), entries.cend(), r->rack(),
                                       [](const RackEntry &entry, int rack) { return entry.rack < rack; });
            // Within one number the racks come in waypoint order: the first collision is the
            // least; one of a later waypoint than the best so far would be met after it.
            for (; it != entries.cend() && it->rack == r->rack() && it->order < bestOrder; ++it) {
                if (index.owners[size_t(it->order)].first == ownKey)
                    continue;
                const Shelf *q = it->shelf;
                if (collides(q, r)) {
                    bestOrder = it->order;
                    bestPlace = place;
                    bestRack = q;
                    break;
                }
            }
        }
    }
    if (!bestRack)
        return QString();
    // The same values in the same order as in the walk above, so the user sees one text whichever
    // branch found the collision.
    return tr("KRT2046").arg(bestPlace->key(), QString::number(bestRack->rack()),
                             QString::number(bestRack->fromPosition()), QString::number(bestRack->toPosition()),
                             index.owners[size_t(bestOrder)].second->key());
}

QList<QGraphicsItem *> TLSDataStore::graphicsItems() const
{
    QList<QGraphicsItem *> items;
    Company *company = currentCompany();
    Quadrant *quadrant = company ? company->currentQuadrant() : nullptr;
    if (!quadrant)
        return items;
    const QList<Waypoint *> waypoints = quadrant->waypoints();
    for (Waypoint *waypoint : waypoints) {
        // The child items are attached before the waypoint is handed out, so the caller receives
        // it complete.
        waypoint->attachChildItems();
        items << waypoint;
    }
    const QList<Route *> routes = quadrant->routes();
    for (Route *route : routes)
        items << route;
    return items;
}

void TLSDataStore::showAllItems()
{
    Company *company = currentCompany();
    Quadrant *quadrant = company ? company->currentQuadrant() : nullptr;
    if (!quadrant)
        return;
    for (Waypoint *waypoint : quadrant->waypoints())
        waypoint->setVisible(true);
    for (Route *route : quadrant->routes())
        route->setVisible(true);
}

// Shows the waypoints and routes of the current quadrant that serve at least one of the given
// transport means and hides the others. An empty list hides them all, since no mean can match.
void TLSDataStore::showOnlyItemsWithTransportMeans(QStringList means)
{
    showAllItems();
    Company *company = currentCompany();
    Quadrant *quadrant = company ? company->currentQuadrant() : nullptr;
    if (!quadrant)
        return;
    for (Waypoint *waypoint : quadrant->waypoints()) {
        bool served = false;
        for (const QString &mean : means)
            served = served || waypoint->hasTransportMean(mean);
        waypoint->setVisible(served);
    }
    for (Route *route : quadrant->routes()) {
        Route *reverse = route->reverseRoute();
        bool used = false;
        for (const QString &mean : means) {
            // One item on the sheet stands for both directions: it stays visible if either side is
            // active and carries the mean. A mean on an inactive side does not count.
            used = used || (route->isActive() && route->hasTransportMean(mean))
                   || (reverse->isActive() && reverse->hasTransportMean(mean));
        }
        route->setVisible(used);
    }
}

void TLSDataStore::serviceRequestInfo(COMDataContainer::InfoState state, QString text)
{
    const int number = static_cast<int>(state);
    // The state's number is taken as log level if it lies between FATAL and INFO; anything outside
    // that range is logged as DEBUG.
    const LOGLEVEL level = (number >= FATAL && number <= INFO) ? static_cast<LOGLEVEL>(number) : DEBUG;
    if (LogModule::getCurrentLevel() >= level)
        zavGlobalLogInternal(level, QStringLiteral("Trafolen"), QStringLiteral("tlsdatastore"), __LINE__, false) << text;
}

void TLSDataStore::serviceRequestSocketStateChanged(QAbstractSocket::SocketState state)
{
    // Logs the number of Qt's enumeration, where 0 is unconnected and 3 is connected.
    TLSLOG(DEBUG) << "socketState changed to : " << static_cast<int>(state);
}
