/*
 * Keeps a network point's data and its drawing in one object, so that moving the item moves the
 * data. Stock places and transport means are taken in as copies that the waypoint owns and
 * deletes, while routes are plain pointers whose paths are recomputed on each move. A mouse press
 * paints the disc red, a drag moves the point, and the release saves it through the store's data
 * saver; setType then brings the normal colour back. The right-click menu names this waypoint to
 * the store before any of the store's slots can run.
 */
#include "waypoint.h"

#include "quadrant.h"
#include "route.h"
#include "stockplace.h"
#include "tlscolors.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "trafolenhooks.h"
#include "transportmean.h"

#include <QCoreApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QMenu>
#include <QMessageBox>
#include <QPen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

Waypoint::Waypoint(TLSObject *parent)
    : TLSObject(parent)
{
    // Puts the waypoint in front of sheet items with a lower z value.
    setZValue(2.0);
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    // The group draws nothing itself (it is never selected, so no selection frame either): the
    // circle and the label draw the waypoint, and a frame of the sheet skips the group's own
    // paint and its device cache.
    setFlag(QGraphicsItem::ItemHasNoContents);
    mLabel = new QGraphicsTextItem(this);
    mLabel->setDefaultTextColor(Qt::red);
    mLabel->setPos(0, 0);
    // The disc is centred on the item's origin, so pos() is the middle of the circle and the label
    // starts there.
    mCircle = new QGraphicsEllipseItem(-4, -4, 8, 8, this);
}

Waypoint::~Waypoint()
{
    // The store may already be gone at shutdown, hence the test.
    if (TLSDataStore *store = TLSDataStore::instance())
        store->forgetWaypoint(this);
    qDeleteAll(mStockPlaces);
    mStockPlaces.clear();
    qDeleteAll(mTransportMeans);
    mTransportMeans.clear();
    // Children still in the group go with it; ones that were taken out are ours to delete.
    if (mLabel && mLabel->parentItem() != this)
        delete mLabel;
    if (mCircle && mCircle->parentItem() != this)
        delete mCircle;
}

void Waypoint::setType(int type)
{
    mType = type;
    if (type == static_cast<int>(WaypointType::Graphics))
        mCircle->setBrush(QBrush(colorGreen));
    else if (type == static_cast<int>(WaypointType::Stock) || type == static_cast<int>(WaypointType::Buffer))
        mCircle->setBrush(QBrush(colorBlue));
    // The outline depends on the intersection id, and setIntersectionPointId only stores that id.
    // Set the id first and call setType afterwards to have the outline drawn.
    if (isIntersectionPoint())
        mCircle->setPen(QPen(QBrush(Qt::red), 2));
}

void Waypoint::setTypeFromCode(const QString &code)
{
    if (code == QLatin1String("P"))
        setType(static_cast<int>(WaypointType::Buffer));
    else if (code == QLatin1String("G"))
        setType(static_cast<int>(WaypointType::Graphics));
    else
        setType(static_cast<int>(WaypointType::Stock));
}

void Waypoint::updateLabel()
{
    mLabel->setPlainText(key());
    // The label is drawn again with every frame of the sheet: its lines keep their shaped glyphs
    // instead of shaping the key anew each time.
    for (QTextBlock block = mLabel->document()->begin(); block.isValid(); block = block.next())
        if (QTextLayout *layout = block.layout())
            layout->setCacheEnabled(true);
}

void Waypoint::moveToXY(qreal x, qreal y)
{
    setPos(x, y);
    // A copy is walked, so a change to mRoutes during updatePath cannot disturb the loop.
    const QList<Route *> routes = mRoutes;
    for (Route *route : routes)
        route->updatePath();
}

void Waypoint::moveTo(const QPointF &point)
{
    moveToXY(point.x(), point.y());
}

void Waypoint::addRoute(Route *route)
{
    if (!route || route->key().isEmpty() || mRoutes.contains(route))
        return;
    mRoutes.append(route);
}

void Waypoint::removeRoute(Route *route)
{
    if (!route)
        return;
    mRoutes.removeAll(route);
    if (Route *reverse = route->existingReverseRoute())
        mRoutes.removeAll(reverse);
}

void Waypoint::addTransportMean(TransportMean *source)
{
    if (!source)
        return;
    auto *entry = new TransportMean;
    // An entry replacing one that is not New becomes Modified. Otherwise the copy is Unchanged if
    // the source is, and New in the remaining cases; reject() of the waypoint dialog later removes
    // entries by that New state.
    TransportMean *old = mTransportMeans.value(source->key());
    if (old && old->state() != TLSObject::New)
        entry->setState(TLSObject::Modified);
    else
        entry->setState(source->state() == TLSObject::Unchanged ? TLSObject::Unchanged : TLSObject::New);
    entry->setKey(source->key());
    entry->setGroupLimit(source->groupLimit());
    entry->setTransshipConstant(source->transshipConstant());
    entry->setParent(this);
    mTransportMeans.insert(entry->key(), entry);
    // The insert above replaced the pointer without deleting the object behind it. The source is
    // spared, even if it was the held entry itself.
    if (old && old != source)
        delete old;
}

void Waypoint::removeTransportMean(const QString &key)
{
    // take() gives null for an unknown key, and deleting null does nothing.
    delete mTransportMeans.take(key);
}

void Waypoint::addStockPlace(StockPlace *source)
{
    if (!source)
        return;
    structureChanged();
    StockPlace *entry = mStockPlaces.value(source->key());
    if (!entry) {
        entry = new StockPlace;
        entry->setLocation(source->location());
        entry->setArea(source->area());
        entry->setKey(source->key());
        entry->setState(source->state());
        entry->setParent(this);
        mStockPlaces.insert(entry->key(), entry);
    } else {
        entry->setState(TLSObject::Modified);
    }
    // Merging an entry into itself would add copies of its own racks, so it stops after the state
    // change.
    if (entry == source)
        return;
    const QMap<int, Shelf *> racks = source->racks();
    for (const Shelf *rack : racks) {
        auto *copy = new Shelf;
        copy->setKey(rack->key());
        copy->setRack(rack->rack());
        copy->setFromPosition(rack->fromPosition());
        copy->setToPosition(rack->toPosition());
        copy->setRow(rack->row());
        // The copies belong to the held entry, not to the source, which the caller may delete
        // right after this call.
        copy->setParent(entry);
        entry->addShelf(copy);
    }
}

void Waypoint::removeStockPlace(const QString &key, int rack)
{
    StockPlace *entry = mStockPlaces.value(key);
    if (!entry)
        return;
    if (entry->racks().isEmpty() || rack == -1) {
        structureChanged();
        // Taken out of the map before the delete, so the map holds no dangling pointer.
        mStockPlaces.remove(key);
        delete entry;
        return;
    }
    // The entry stays in the map even when this was its last rack.
    entry->removeShelf(rack);
}

bool Waypoint::removeFromParent()
{
    // The parent is cast without a check: it must be a Quadrant or null.
    auto *quadrant = static_cast<Quadrant *>(parent());
    if (!quadrant || !quadrant->takeWaypoint(this))
        return false;
    // No member may be touched after this line, so the result is a constant.
    delete this;
    return true;
}

void Waypoint::attachChildItems()
{
    // Only a child that was taken out is added again; the destructor uses the same parent test to
    // decide what it must delete itself.
    if (mLabel->parentItem() != this)
        addToGroup(mLabel);
    if (mCircle->parentItem() != this)
        addToGroup(mCircle);
}

void Waypoint::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    mCircle->setBrush(QBrush(Qt::red));
    if (event->button() == Qt::RightButton) {
        TLSDataStore *store = TLSDataStore::instance();
        // The store's slots get no waypoint from the menu, so the store has to know the current
        // one before the menu runs.
        if (store)
            store->setCurrentWaypoint(this);
        QMenu menu;
        auto add = [&menu](const char *id) {
            return menu.addAction(QCoreApplication::translate("ZAV", id));
        };
        const bool graphics = mType == static_cast<int>(WaypointType::Graphics);
        QAction *edit = nullptr;
        QAction *start = nullptr;
        QAction *end = nullptr;
        QAction *inter = nullptr;
        if (!graphics)
            edit = add("PGM2832");
        QAction *del = add("PGM2833");
        menu.addSeparator();
        if (graphics) {
            inter = add("PGM2835");
        } else {
            start = add("PGM2834");
            end = add("PGM2836");
        }
        if (store) {
            if (edit)
                QObject::connect(edit, &QAction::triggered, store, &TLSDataStore::editWaypoint);
            // Queued: the slot may delete this waypoint, which must not happen inside its handler.
            QObject::connect(del, &QAction::triggered, store, &TLSDataStore::delWaypoint, Qt::QueuedConnection);
            if (start)
                QObject::connect(start, &QAction::triggered, store, &TLSDataStore::addRouteStart);
            if (end)
                QObject::connect(end, &QAction::triggered, store, &TLSDataStore::addRouteEnd);
            if (inter)
                QObject::connect(inter, &QAction::triggered, store, &TLSDataStore::addRouteInterPoint);
        }
        TrafolenHooks::runMenu(menu, event->screenPos());
        // Undoes the red of the press. The waypoint must still exist here, which the queued delete
        // above ensures.
        setType(mType);
    }
    // Accepting the press makes this item the mouse grabber, so the move and release events reach
    // it.
    event->accept();
}

void Waypoint::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    moveTo(event->scenePos());
    mDragged = true;
}

void Waypoint::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    Q_UNUSED(event)
    if (mDragged) {
        // Marked before the save, so the saver meets a changed waypoint. A plain click without a
        // move skips the save.
        setState(TLSObject::Modified);
        TLSDataStore *store = TLSDataStore::instance();
        TLSDataSaver *saver = store ? store->dataSaver() : nullptr;
        if (saver) {
            saver->saveWaypoint(this);
            // On an error the message is shown, but the waypoint is not moved back here.
            if (saver->hasError()) {
                QMessageBox box(QMessageBox::NoIcon, QString(), saver->takeErrorMessage(), QMessageBox::Ok);
                TrafolenHooks::runBox(box);
            }
        }
        mDragged = false;
    }
    setType(mType);
}
