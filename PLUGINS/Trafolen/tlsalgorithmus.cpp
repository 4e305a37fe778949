/*
 * Turns the current company's network into a square matrix of connections for one transport mean.
 * calculate first runs prepareCalculation, which numbers the waypoints and then enters the active
 * routes, and afterwards the derived class's startCalculation, which can improve cells through
 * replaceCell. The waypoints must be collected first, because the matrix size and the lookup of
 * route ends depend on them. The collecting and building loops let events through and return early
 * on a stop, which leaves the data partial.
 */
#include "tlsalgorithmus.h"

#include "company.h"
#include "logmodule.h"
#include "quadrant.h"
#include "route.h"
#include "tlsdatalogger.h"
#include "tlsdatastore.h"
#include "trafolenhooks.h"
#include "transportmean.h"
#include "waypoint.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMessageBox>

#include <algorithm>
#include <utility>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

TLSAlgorithmus::TLSAlgorithmus(QObject *parent)
    : QObject(parent)
    , mDataStore(TLSDataStore::instance())
{
}

TLSAlgorithmus::~TLSAlgorithmus() = default;

void TLSAlgorithmus::reset()
{
    // A matrix still held is released here rather than lost.
    mMatrix.clear();
    mCells = nullptr;
    mWaypointCount = 0;
    mProgress = 0;
    mProgressEnabled = false;
    mStopRequested.store(false, std::memory_order_release);
}

bool TLSAlgorithmus::stopRequested() const
{
    // The acquire pairs with the release in requestStop, so a request made in another thread is
    // seen here.
    return mStopRequested.load(std::memory_order_acquire) || (mDataStore && mDataStore->isEnding());
}

bool TLSAlgorithmus::letEventsThrough()
{
    if (mDataStore) {
        if (!mDataStore->letEventsThrough())
            return false;
    } else {
        // Without a store user input stays queued, so no click can start something in the middle
        // of a calculation.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Asked again because the events just handled may have requested the stop.
    return !stopRequested();
}

int TLSAlgorithmus::iterationCount(QStringList)
{
    return -1;
}

TLSAlgorithmus *TLSAlgorithmus::newInstance(QObject *) const
{
    return nullptr;
}

void TLSAlgorithmus::logLine(const QString &text)
{
    // Keeping takes precedence over a logger, so a worker thread does not write to it; with
    // neither, the line is dropped.
    if (mKeepLogLines)
        mLogLines << text;
    else if (mLogger)
        mLogger->writeLine(text);
}

QStringList TLSAlgorithmus::takeLogLines()
{
    // Hands the lines over and leaves an empty list, so a second call returns only what was logged
    // since.
    return std::exchange(mLogLines, QStringList());
}

void TLSAlgorithmus::advanceProgress(int steps)
{
    if (!mProgressEnabled)
        return;
    mProgress += steps;
    // The signal carries the running total, not the step: at 5, advancing by 3 emits 8.
    emit signalIteration(mProgress);
}

void TLSAlgorithmus::calculate()
{
    prepareCalculation();
    // Reached also after a stop or with no waypoints, so an implementation of startCalculation
    // must cope with both.
    startCalculation();
}

void TLSAlgorithmus::prepareCalculation()
{
    TLSLOG(INFO) << QDateTime::currentDateTime().toString(Qt::ISODate) << " Set marker points";
    logLine(QStringLiteral("    Setting waypoints."));
    collectWaypoints();
    logLine(QStringLiteral("    Result waypoints: %1").arg(mWaypointCount));
    TLSLOG(INFO) << QDateTime::currentDateTime().toString(Qt::ISODate) << " Set matrix of transport paths";
    logLine(QStringLiteral("    Setting matrix for transport paths."));
    buildRouteMatrix();
    // Tested before the count: a stopped collection can leave zero waypoints too, and that must
    // not bring up the box.
    if (stopRequested()) {
        logLine(QStringLiteral("    The calculation was stopped."));
        return;
    }
    if (mWaypointCount == 0) {
        QMessageBox box(QMessageBox::NoIcon, QString(), QCoreApplication::translate("ZAV", "KRT0028"));
        TrafolenHooks::runBox(box);
    }
}

// A waypoint's index is its position in mWaypoints and runs on across the quadrants: three
// waypoints in the first get 0 to 2, the next quadrant starts at 3. A key met twice gets two
// entries, but the hash keeps the later index, so routes are entered only there.
void TLSAlgorithmus::collectWaypoints()
{
    mWaypointCount = 0;
    mWaypoints.clear();
    mWaypointIndex.clear();
    Company *company = mDataStore ? mDataStore->currentCompany() : nullptr;
    if (!company)
        return;
    for (Quadrant *quadrant : company->quadrants()) {
        // The events let through may end the session: nothing of the network is read after that.
        if (!letEventsThrough())
            return;
        for (Waypoint *waypoint : quadrant->waypoints()) {
            MatrixWaypoint entry;
            entry.key = waypoint->key();
            entry.carriesMean = waypoint->hasTransportMean(mTransportMeanKey);
            if (entry.carriesMean) {
                const TransportMean *mean = waypoint->transportMean(mTransportMeanKey);
                entry.transshipmentConstant = mean->transshipConstant();
                entry.groupFlag = mean->groupLimit();
            }
            entry.slstyp2 = waypoint->value(QStringLiteral("SLSTYP")).toInt() == 2;
            mWaypoints.append(entry);
            mWaypointIndex.insert(entry.key, mWaypointCount);
            ++mWaypointCount;
        }
    }
    mWaypoints.squeeze();
    mWaypointIndex.squeeze();
}

void TLSAlgorithmus::buildRouteMatrix()
{
    const int n = mWaypointCount;
    mMatrix.clear();
    // Resizing from empty gives each cell its default values, -1 for no connection.
    mMatrix.resize(n * n);
    // Taken after the resize, which may move the cells. cell() uses mWaypointCount as the row
    // width, so with 5 waypoints cell(2, 1) is mCells[11]; neither the size nor the count may
    // change while the matrix is in use.
    mCells = mMatrix.data();
    if (stopRequested())
        return;
    for (int i = n - 1; i >= 0; --i) {
        if (!letEventsThrough())
            return;
        for (int j = 0; j < n; ++j) {
            RouteMatrixCell &c = cell(i, j);
            c.row = i;
            c.column = j;
        }
        RouteMatrixCell &d = cell(i, i);
        // A waypoint reaches itself at no cost, whether or not it has an entry for the mean.
        d.rating = d.meanRating = d.offset = d.meanOffset = d.length = 0.0;
        d.via = 0;
        d.carriesMean = true;
    }
    Company *company = mDataStore ? mDataStore->currentCompany() : nullptr;
    if (company) {
        for (Quadrant *quadrant : company->quadrants()) {
            if (!letEventsThrough())
                return;
            for (Route *route : quadrant->routes()) {
                const QList<Waypoint *> points = route->waypoints();
                // Fewer than two points and an end that was not collected both give -1 and share
                // the skip below.
                const int from = points.size() < 2 ? -1 : mWaypointIndex.value(points.first()->key(), -1);
                const int to = points.size() < 2 ? -1 : mWaypointIndex.value(points.last()->key(), -1);
                if (from < 0 || to < 0) {
                    const QString text = QStringLiteral("Route %1 of quadrant %2 skipped: start or end is no "
                                                        "waypoint of the company")
                                             .arg(route->key(), quadrant->key());
                    TLSLOG(WARNING) << text;
                    logLine(QStringLiteral("    ") + text);
                    continue;
                }
                if (route->isActive())
                    setRouteCell(from, to, route);
                Route *reverse = route->reverseRoute();
                if (reverse->isActive())
                    setRouteCell(to, from, reverse);
            }
        }
    }
    // Only the lookup of route ends needs the index.
    mWaypointIndex.clear();
}

// Enters a direct connection for one direction. via, handover and path are not touched, so in a
// freshly built matrix they keep -1, -1 and empty; a later route between the same two waypoints
// overwrites the earlier one.
void TLSAlgorithmus::setRouteCell(int a, int b, Route *route)
{
    RouteMatrixCell &c = cell(a, b);
    c.row = a;
    c.column = b;
    c.length = route->length();
    c.offset = route->offset();
    c.rating = route->rating();
    c.meanOffset = route->meanOffset(mTransportMeanKey);
    c.meanRating = route->meanRating(mTransportMeanKey);
    c.carriesMean = route->hasTransportMean(mTransportMeanKey);
}

// Makes the connection from a to b run through c. With path(a, c) = [4], path(c, b) = [7, 2] and c
// = 5 the new path is [4, 7, 2, 5]. handover is not among the values, so it stays as it was unless
// the caller sets it.
void TLSAlgorithmus::replaceCell(int a, int b, int c, double rating, double meanRating, double offset,
                                 double meanOffset, bool carriesMean, int via, double length)
{
    const QVector<int> &first = cell(a, c).path;
    const QVector<int> &second = cell(c, b).path;
    RouteMatrixCell &target = cell(a, b);
    // Made in one piece: path(a, c), then path(c, b), then c. The cell's own list is refilled in
    // place where it is not one of the two parts, which saves an allocation per replacement.
    const int size = first.size() + second.size() + 1;
    if (&target.path != &first && &target.path != &second) {
        target.path.resize(size);
        int *end = std::copy(first.cbegin(), first.cend(), target.path.begin());
        end = std::copy(second.cbegin(), second.cend(), end);
        *end = c;
    } else {
        // Reached when c equals a or b: the target is then one of the two parts, and resizing it
        // in place would change a list still to be read.
        QVector<int> path(size);
        int *end = std::copy(first.cbegin(), first.cend(), path.begin());
        end = std::copy(second.cbegin(), second.cend(), end);
        *end = c;
        target.path = std::move(path);
    }
    target.rating = rating;
    target.meanRating = meanRating;
    target.offset = offset;
    target.meanOffset = meanOffset;
    target.carriesMean = carriesMean;
    target.via = via;
    target.length = length;
}

void TLSAlgorithmus::removeMatrix()
{
    if (!mMatrix.isEmpty()) {
        if (LogModule::getCurrentLevel() >= DEBUG)
            TLSLOG(DEBUG) << "Remove the old route matrix: " << mWaypointCount;
        mMatrix.clear();
        // clear alone may keep the allocation; squeeze gives the memory back.
        mMatrix.squeeze();
        mCells = nullptr;
    }
    mWaypointCount = 0;
    mWaypoints.clear();
    mWaypointIndex.clear();
}
