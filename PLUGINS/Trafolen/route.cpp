/*
 * Draws a route as a line through its waypoints, with colour and arrowheads taken from its own
 * active flag and that of its reverse route. Changes of the flag or the transport means go through
 * updatePen(), which ends in updatePath(); it asks reverseRoute(), so drawing makes a reverse if
 * none exists. The destructor does not take the route off its waypoints, so that has to happen
 * before a route is deleted.
 */
#include "route.h"

#include "quadrant.h"
#include "tlscolors.h"
#include "tlsdatastore.h"
#include "trafolenhooks.h"
#include "transportmean.h"
#include "waypoint.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QMenu>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QTransform>

Route::Route(TLSObject *parent, bool isReverse)
    : TLSObject(parent)
    , mIsReverse(isReverse)
{
    setZValue(1.0);
    // A granularity above 0 makes boundingRegion() follow the drawn line instead of its bounding
    // rectangle; mousePressEvent() relies on this.
    setBoundingRegionGranularity(0.25);
    setFlag(QGraphicsItem::ItemIsSelectable);
    setBrush(Qt::NoBrush);
}

Route::~Route()
{
    if (TLSDataStore *store = TLSDataStore::instance())
        store->forgetRoute(this);
    qDeleteAll(mTransportMeans);
    mTransportMeans.clear();
    delete mReverse;
    mReverse = nullptr;
}

void Route::setActive(bool active)
{
    mActive = active;
    updatePen();
}

void Route::setWaypoints(const QList<Waypoint *> &points)
{
    mPoints = points;
    for (Waypoint *point : points)
        point->addRoute(this);
    updatePath();
}

Route *Route::reverseRoute()
{
    if (!mReverse)
        mReverse = new Route(parent(), true);
    // A reverse made before the points were set has no key yet, so a later call fills it: points
    // A, B, C give C's key followed by A's.
    if (mReverse->key().isEmpty() && !mPoints.isEmpty())
        mReverse->setKey(mPoints.last()->key() + mPoints.first()->key());
    return mReverse;
}

void Route::createReverseFrom(Route *other)
{
    if (!other)
        return;
    auto *reverse = new Route(parent(), true);
    // The loader has no other use for a reverse route it replaces: nothing lists it.
    if (mReverse && mReverse != other) {
        // The destructor leaves the points alone, so the old reverse route is taken off them
        // first; otherwise they would keep a dangling pointer.
        const QList<Waypoint *> points = mReverse->mPoints;
        for (Waypoint *point : points)
            point->removeRoute(mReverse);
        delete mReverse;
    }
    mReverse = reverse;
    reverse->setLength(other->length());
    reverse->setState(other->state());
    reverse->setOffset(other->offset());
    reverse->setRating(other->rating());
    reverse->mActive = other->isActive();
    reverse->updatePen();
    reverse->setDescription(other->description());
    QList<Waypoint *> points = mPoints;
    if (points.size() >= 2) {
        Waypoint *first = points.takeFirst();
        Waypoint *last = points.takeLast();
        points.prepend(last);
        points.append(first);
    }
    reverse->setWaypoints(points);
    updatePen();
}

// Stores a copy, so source stays with the caller. A different entry of the same key is replaced
// and deleted, which invalidates earlier pointers to it; replacing an Unchanged one without isNew
// gives Modified.
void Route::addTransportMean(TransportMean *source, bool isNew)
{
    if (!source)
        return;
    auto *entry = new TransportMean;
    TransportMean *old = mTransportMeans.value(source->key());
    if (isNew)
        entry->setState(TLSObject::New);
    else if (old && old->state() != TLSObject::New)
        entry->setState(TLSObject::Modified);
    else
        entry->setState(source->state());
    entry->setKey(source->key());
    entry->setRating(source->rating());
    entry->setOffset(source->offset());
    entry->setComment(source->comment());
    entry->setParent(this);
    mTransportMeans.insert(entry->key(), entry);
    if (old && old != source)
        delete old;
    updatePen();
}

void Route::removeTransportMean(const QString &key)
{
    delete mTransportMeans.take(key);
    updatePen();
}

// Both values are percentages: an entry rating of 80 on a route rated 150 gives 80 * 150 / 100 =
// 120.
double Route::meanRating(const QString &key) const
{
    const TransportMean *entry = mTransportMeans.value(key);
    if (!entry)
        return -1.0;
    // In double: the product of two ratings may exceed the int range.
    return (double(entry->rating()) * mRating) / 100.0;
}

double Route::meanOffset(const QString &key) const
{
    const TransportMean *entry = mTransportMeans.value(key);
    if (!entry)
        return -1.0;
    return (double(entry->offset()) * mOffset) / 100.0;
}

void Route::updatePath()
{
    if (mPoints.isEmpty())
        return;
    const bool reverseActive = reverseRoute()->isActive();
    QPainterPath path;
    QPolygonF polygon;
    const int count = mPoints.size();
    for (int i = 0; i < count; ++i) {
        const QPointF at = mPoints.at(i)->pos();
        polygon << at;
        if (count > 1) {
            // The first point is where the reverse direction ends, so its arrowhead depends on the
            // reverse route's flag.
            if (i == 0 && reverseActive)
                path.addPolygon(arrowHead(at, mPoints.at(1)->pos()));
            if (i == count - 1 && mActive)
                path.addPolygon(arrowHead(at, mPoints.at(count - 2)->pos()));
        }
    }
    path.addPolygon(polygon);
    setPath(path);
}

void Route::updatePen()
{
    QPen pen = this->pen();
    pen.setWidth(3);
    const bool reverseActive = reverseRoute()->isActive();
    if (mActive && reverseActive)
        pen.setColor(colorDarkGreen);
    else if (mActive || reverseActive)
        pen.setColor(colorOrange);
    else
        pen.setColor(colorRed);
    pen.setCapStyle(Qt::RoundCap);
    setPen(pen);
    updatePath();
}

// The template has its tip at the origin and points left. QTransform applies the later rotate()
// first, so the head turns about its tip and is then moved. A line from (0, 0) to (100, 0) has
// angle 0: the head turns by 180 degrees and its wings end at x = 85.
QPolygonF Route::arrowHead(const QPointF &tip, const QPointF &from)
{
    QPolygonF head;
    head << QPointF(15, 2.5) << QPointF(0, 0) << QPointF(15, -2.5);
    const qreal angle = QLineF(from, tip).angle();
    QTransform transform;
    transform.translate(tip.x(), tip.y());
    transform.rotate(180.0 - angle);
    return transform.map(head);
}

void Route::unregister()
{
    const QList<Waypoint *> points = mPoints;
    for (Waypoint *point : points)
        point->removeRoute(this);
    // A reverse route stops here, so the call does not go on into a reverse of its own.
    if (!mIsReverse && mReverse)
        mReverse->unregister();
    mPoints.clear();
    updatePen();
}

// Even on false the route has lost its points; on true the object is gone and must not be touched.
bool Route::removeFromParent()
{
    unregister();
    auto *quadrant = static_cast<Quadrant *>(parent());
    if (mIsReverse || !quadrant || !quadrant->takeRoute(this))
        return false;
    delete this;
    return true;
}

void Route::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The identity transform leaves the region in item coordinates, and it is compared with a
    // scene position, so the item must stay unmoved in the scene.
    const QRegion region = boundingRegion(QTransform());
    if (!region.contains(event->scenePos().toPoint())) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::RightButton) {
        QPen pen = this->pen();
        pen.setColor(Qt::red);
        pen.setCapStyle(Qt::RoundCap);
        setPen(pen);
        TLSDataStore *store = TLSDataStore::instance();
        if (store)
            store->setCurrentRoute(this);
        QMenu menu;
        QAction *edit = menu.addAction(QCoreApplication::translate("ZAV", "PGM2812"));
        QAction *del = menu.addAction(QCoreApplication::translate("ZAV", "PGM2813"));
        if (store) {
            QObject::connect(edit, &QAction::triggered, store, &TLSDataStore::editRoute);
            // Queued: the slot may delete this route, which must not happen inside its handler.
            QObject::connect(del, &QAction::triggered, store, &TLSDataStore::delRoute, Qt::QueuedConnection);
        }
        TrafolenHooks::runMenu(menu, event->screenPos());
        // Takes back the red menu colour, using the flags as they are after a possible edit.
        updatePen();
    }
    event->accept();
}
