/*
 * Turns mouse, wheel and menu input on the tile map into view changes, object selection and
 * signals. Press, move and release form one gesture through the state in MapItemPrivate: press
 * decides what begins, move continues it, release finishes it and resets the flags. Line drawing,
 * the zoom rectangle and coordinate finding are modes that divert this gesture from plain panning
 * and clicking. Host objects are reached through MapObjectInterface, so lines drawn by hand, which
 * lack it, take no part in selection or layers. signalZoomed carries the zoom level, reportView()
 * the visible area and size.
 */
#include "mapitem.h"

#include "geomappolylineobject.h"
#include "mapline.h"
#include "mapmarker.h"
#include "mappolygon.h"

#include <QAction>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace {

// Null for an object without the host interface, such as a line drawn by hand; hostObjects() and
// hostObjectsAt() leave those out.
MapObjectInterface *hostObject(GeoMapObject *o)
{
    return dynamic_cast<MapObjectInterface *>(o);
}

// Casts sideways between two bases of one object. The pointers passed in this file all came from
// hostObject(), so the result is not null and callers use it unchecked.
GeoMapObject *mapObject(MapObjectInterface *o)
{
    return dynamic_cast<GeoMapObject *>(o);
}

} // namespace

class MapItemPrivate
{
public:
    bool pressed = false;
    bool moved = false;
    bool grabbed = false;
    bool markersMovable = false;
    // Guarded, since the object may be deleted between press and release. The pointer then reads
    // null and the drag pans the map.
    QPointer<GeoMapObject> grabbedObject;
    bool drawMode = false;
    QPointer<GeoMapPolylineObject> drawnLine;
    bool findMode = false;
    QPointer<MapMarker> foundMarker;
    bool zoomMode = false;
    // A graphics item is not a QObject, so QPointer cannot watch it. Delete it only through
    // dropZoomRect(), which also resets the pointer.
    QGraphicsRectItem *zoomRect = nullptr;

    void dropZoomRect()
    {
        delete zoomRect;
        zoomRect = nullptr;
    }
    void dropFoundMarker()
    {
        // The marker's base destructor takes it off the map, so no removeMapObject() is needed.
        delete foundMarker.data();
        foundMarker = nullptr;
    }
};

MapItem::MapItem(QGraphicsItem *parent) : TileMap(parent), d(new MapItemPrivate)
{
    setAcceptHoverEvents(true);
    setCursor(Qt::OpenHandCursor);
}

MapItem::~MapItem()
{
    d->dropZoomRect();
}

void MapItem::setMarkersMovable(bool movable)
{
    d->markersMovable = movable;
}

bool MapItem::markersMovable() const
{
    return d->markersMovable;
}

void MapItem::reportView()
{
    emit signalMapChanged(viewport(), size());
}

void MapItem::setCenterAndZoom(const QGeoCoordinate &center, int zoom)
{
    setCenter(center);
    setZoomLevel(zoom);
    reportView();
    emit signalZoomed(zoom);
}

void MapItem::refreshLines()
{
    for (GeoMapObject *o : mapObjects()) {
        if (auto *line = qobject_cast<MapLine *>(o))
            line->slotUpdateMarkers();
    }
}

QList<MapObjectInterface *> MapItem::hostObjects() const
{
    QList<MapObjectInterface *> result;
    for (GeoMapObject *o : mapObjects()) {
        if (MapObjectInterface *h = hostObject(o))
            result.append(h);
    }
    return result;
}

QList<MapObjectInterface *> MapItem::hostObjectsAt(const QPointF &position) const
{
    QList<MapObjectInterface *> result;
    for (GeoMapObject *o : mapObjectsAtScreenPosition(position)) {
        if (MapObjectInterface *h = hostObject(o))
            result.append(h);
    }
    return result;
}

// Hiding ignores the layer, showing respects it: with layer "A", objects on "A" or on no layer
// appear, while those on "B" stay as they are.
void MapItem::setObjectsVisible(MapObjectInterface::ObjectType type, bool visible, const QString &layer)
{
    for (MapObjectInterface *o : hostObjects()) {
        if (type != MapObjectInterface::AllObjects && o->objectType() != type)
            continue;
        if (!visible)
            mapObject(o)->setVisible(false);
        else if (o->layer().isEmpty() || o->layer() == layer)
            mapObject(o)->setVisible(true);
    }
}

void MapItem::showLayer(const QString &layer)
{
    if (layer.isEmpty())
        return;
    // Unlike setObjectsVisible(), this also hides the objects of other layers. Objects without a
    // layer are shown with every layer.
    for (MapObjectInterface *o : hostObjects())
        mapObject(o)->setVisible(o->layer().isEmpty() || o->layer() == layer);
}

// With duplicate names the last match in the map's list wins, whereas findObject() returns the
// first.
MapMarker *MapItem::findMarker(const QString &name) const
{
    MapMarker *found = nullptr;
    for (GeoMapObject *o : mapObjects()) {
        auto *m = qobject_cast<MapMarker *>(o);
        if (m && m->name() == name)
            found = m;
    }
    return found;
}

MapLine *MapItem::findLine(const QString &name) const
{
    MapLine *found = nullptr;
    for (GeoMapObject *o : mapObjects()) {
        auto *l = qobject_cast<MapLine *>(o);
        if (l && l->name() == name)
            found = l;
    }
    return found;
}

MapPolygon *MapItem::findPolygon(const QString &name) const
{
    MapPolygon *found = nullptr;
    for (GeoMapObject *o : mapObjects()) {
        auto *p = qobject_cast<MapPolygon *>(o);
        if (p && p->name() == name)
            found = p;
    }
    return found;
}

MapObjectInterface *MapItem::findObject(const QString &name) const
{
    for (MapObjectInterface *o : hostObjects()) {
        if (o->name() == name)
            return o;
    }
    return nullptr;
}

// Acts on every host object of that name, not just the first. With centre set, a marker only moves
// the centre, while other objects may also change the zoom.
void MapItem::selectItem(const QString &name, bool selected, bool centre)
{
    for (MapObjectInterface *o : hostObjects()) {
        if (o->name() != name)
            continue;
        if (!selected) {
            o->unselect();
            continue;
        }
        o->select();
        emit signalObjectClicked(o->text(), o->pixmap());
        if (!centre)
            continue;
        if (o->objectType() == MapObjectInterface::MarkerObject) {
            // The static cast relies on the rule that an object reporting MarkerObject is a
            // MapMarker.
            setCenter(static_cast<MapMarker *>(o)->coordinate());
        } else {
            const QGeoRectangle box = mapObject(o)->boundingBox();
            if (box.isValid()) {
                setCenter(box.center());
                // Only zooms out: from level 12, an object that first fits at 10 takes two steps,
                // and one that already fits keeps the level. The minimum level ends the loop even
                // if the box is still too large.
                while (!viewport().contains(box) && zoomLevel() > minimumZoomLevel())
                    setZoomLevel(zoomLevel() - 1);
            }
            emit signalZoomed(zoomLevel());
        }
        reportView();
    }
}

void MapItem::fitToObjects()
{
    const QList<GeoMapObject *> objects = mapObjects();
    if (objects.isEmpty())
        return;
    if (objects.size() == 1) {
        if (auto *m = qobject_cast<MapMarker *>(objects.first())) {
            setCenter(m->coordinate());
            setZoomLevel(9);
        }
    } else {
        // Starting at the maximum makes the result independent of the zoom before: the loop below
        // stops at the closest level that shows all boxes. With a maximum of 18 and a fit at 12 it
        // takes six steps.
        setZoomLevel(maximumZoomLevel());
        QGeoRectangle all;
        for (GeoMapObject *o : objects) {
            const QGeoRectangle box = o->boundingBox();
            // Objects without a usable position, such as an empty line, must not spoil the union.
            if (!box.isValid())
                continue;
            all = all.isValid() ? all.united(box) : box;
        }
        if (all.isValid()) {
            setCenter(all.center());
            while (!viewport().contains(all) && zoomLevel() > minimumZoomLevel())
                setZoomLevel(zoomLevel() - 1);
        }
    }
    emit signalZoomed(zoomLevel());
}

bool MapItem::drawLineMode() const
{
    return d->drawMode;
}

bool MapItem::findCoordinateMode() const
{
    return d->findMode;
}

bool MapItem::zoomMode() const
{
    return d->zoomMode;
}

MapMarker *MapItem::foundMarker() const
{
    return d->foundMarker.data();
}

GeoMapPolylineObject *MapItem::drawnLine() const
{
    return d->drawnLine.data();
}

void MapItem::slotZoomIn()
{
    if (zoomLevel() < maximumZoomLevel())
        setZoomLevel(zoomLevel() + 1);
    // Sent at the maximum level too, where the zoom itself stays unchanged.
    emit signalZoomed(zoomLevel());
    reportView();
}

void MapItem::slotZoomOut()
{
    if (zoomLevel() > minimumZoomLevel())
        setZoomLevel(zoomLevel() - 1);
    emit signalZoomed(zoomLevel());
    reportView();
}

void MapItem::slotZoomMode(bool on)
{
    if (d->zoomMode == on)
        return;
    d->zoomMode = on;
    if (!on)
        d->dropZoomRect();
}

void MapItem::slotDrawLineMode(bool on)
{
    // Drawing and finding exclude each other. The signal tells listeners that the other mode ended
    // without their doing; slotFindCoordinateMode() does the same in reverse.
    if (d->findMode) {
        d->findMode = false;
        d->dropFoundMarker();
        emit signalFindCoordinateModeChanged(false);
    }
    d->drawMode = on;
}

void MapItem::slotClearDrawnLines()
{
    for (GeoMapObject *o : mapObjects()) {
        // The property is set in mousePressEvent() and is the only mark that tells a hand-drawn
        // line from other objects.
        if (o->property("objectType").toString() == QLatin1String("drawnline")) {
            removeMapObject(o);
            // The line is off the map at once; the object itself is freed later by the event loop.
            o->deleteLater();
        }
    }
}

void MapItem::slotFindCoordinateMode(bool on)
{
    if (d->drawMode) {
        d->drawMode = false;
        emit signalDrawLineModeChanged(false);
    }
    d->findMode = on;
    if (!on)
        d->dropFoundMarker();
}

void MapItem::contextMenuTriggered()
{
    // Works only as a slot of a menu action, since the object's name is read from the sender.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    MapObjectInterface *o = findObject(action->property("mapObjectName").toString());
    if (!o)
        return;
    emit signalItemClicked(o->name(), true);
    emit signalObjectClicked(o->text(), o->pixmap());
}

// Zooms around the pointer by making its place the centre, zooming, and shifting back. On an 800
// by 600 map with the pointer at (600, 200) it pans by (200, -100) and afterwards by (-200, 100).
// At a zoom limit the two pans cancel out.
void MapItem::wheelZoom(const QPointF &position, int delta)
{
    const double dx = position.x() - size().width() / 2.0;
    const double dy = position.y() - size().height() / 2.0;
    pan(int(dx), int(dy));
    if (delta > 0 && zoomLevel() < maximumZoomLevel())
        setZoomLevel(zoomLevel() + 1);
    else if (delta <= 0 && zoomLevel() > minimumZoomLevel())
        setZoomLevel(zoomLevel() - 1);
    pan(int(-dx), int(-dy));
    emit signalZoomed(zoomLevel());
    reportView();
}

// Returns null when no host object is hit; otherwise the caller owns the menu.
QMenu *MapItem::createContextMenu(const QPointF &position)
{
    const QList<MapObjectInterface *> hits = hostObjectsAt(position);
    if (hits.isEmpty())
        return nullptr;
    auto *menu = new QMenu;
    for (MapObjectInterface *o : hits) {
        QAction *action = menu->addAction(QIcon(o->pixmap()), o->text().replace(QLatin1Char('|'), QLatin1String(", ")));
        action->setProperty("mapObjectName", o->name());
        connect(action, &QAction::triggered, this, &MapItem::contextMenuTriggered);
    }
    return menu;
}

void MapItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    // Shapes that TileMap fills get no outline unless it sets a pen itself.
    painter->setPen(Qt::NoPen);
    TileMap::paint(painter, option, widget);
}

void MapItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // The menu acts by name, so objects removed while it is open are simply not found.
    std::unique_ptr<QMenu> menu(createContextMenu(event->pos()));
    if (menu)
        menu->exec(event->screenPos());
}

void MapItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    if (d->drawMode || d->findMode || d->zoomMode)
        setCursor(Qt::CrossCursor);
    else if (!hostObjectsAt(event->pos()).isEmpty())
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::OpenHandCursor);
}

void MapItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (d->drawMode) {
        // The second test keeps a line in progress from being replaced by a further press.
        if (event->button() == Qt::LeftButton && !d->drawnLine) {
            auto *line = new GeoMapPolylineObject;
            QColor color(QStringLiteral("#CC0000"));
            color.setAlpha(170);
            line->setPen(QPen(QBrush(color), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            line->setProperty("objectType", QStringLiteral("drawnline"));
            line->setZValue(20);
            addMapObject(line);
            d->drawnLine = line;
        }
    } else if (d->zoomMode) {
        d->dropZoomRect();
        d->zoomRect = new QGraphicsRectItem(this);
        d->zoomRect->setPen(QPen(QColor(QStringLiteral("#3465A4"))));
        QColor fill(QStringLiteral("#729FCF"));
        fill.setAlpha(50);
        d->zoomRect->setBrush(fill);
        // The item's origin is the pressed point, so the rectangle drawn later is relative to it.
        d->zoomRect->setPos(event->pos());
        d->zoomRect->setRect(QRectF());
    } else {
        d->pressed = true;
        d->grabbed = false;
        d->grabbedObject = nullptr;
        // Each hit replaces the one before, so the last in the list is grabbed.
        for (MapObjectInterface *o : hostObjectsAt(event->pos())) {
            d->grabbedObject = mapObject(o);
            d->grabbed = true;
        }
        if (!d->grabbed)
            setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void MapItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    MapMarker *marker = qobject_cast<MapMarker *>(d->grabbedObject.data());
    if (d->drawMode && d->drawnLine) {
        // No button test is needed, as drawnLine is set only from the press until the release.
        d->drawnLine->addToPath(screenPositionToCoordinate(event->pos()));
    } else if (d->zoomMode && d->zoomRect) {
        // Normalizing allows a drag in any direction. Pressed at (100, 100) and moved to (60,
        // 150), the corner is (-40, 50) and the rectangle runs from (-40, 0) to (0, 50).
        const QPointF corner = d->zoomRect->mapFromScene(event->scenePos());
        d->zoomRect->setRect(QRectF(QPointF(0, 0), corner).normalized());
    } else if (d->pressed && (!d->grabbed || !marker)) {
        // Last minus current position, so the map follows the pointer: moving 10 pixels right pans
        // by -10. Drags that begin on a line or polygon end up here too; only a grabbed marker
        // prevents panning.
        const QPointF delta = event->lastPos() - event->pos();
        pan(int(delta.x()), int(delta.y()));
        emit signalMapPanned(delta.x(), delta.y());
        // A drag along one axis counts as well.
        if (delta.x() != 0 || delta.y() != 0)
            d->moved = true;
    } else if (d->pressed && marker && d->markersMovable) {
        const QGeoCoordinate c = screenPositionToCoordinate(event->pos());
        marker->setCoordinate(c);
        // Comes after the marker has its new coordinate, because the lines are told to update from
        // here.
        refreshLines();
        emit signalMarkerMoved(c.latitude(), c.longitude());
        emit signalmarkerMovedLat(c.latitude());
        emit signalmarkerMovedLon(c.longitude());
    }
    event->accept();
}

void MapItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (d->drawMode && d->drawnLine) {
        // Only the reference is dropped. The line stays on the map, and the next press starts a
        // new one.
        d->drawnLine = nullptr;
    } else if (d->zoomMode && d->zoomRect) {
        // Adding the item's position turns the relative corners back into map positions; (-40, 0)
        // with origin (100, 100) becomes (60, 100).
        const QPointF topLeft = d->zoomRect->pos() + d->zoomRect->rect().topLeft();
        const QPointF bottomRight = d->zoomRect->pos() + d->zoomRect->rect().bottomRight();
        const QGeoRectangle box(screenPositionToCoordinate(topLeft), screenPositionToCoordinate(bottomRight));
        d->dropZoomRect();
        setCenter(box.center());
        // Remembered because the search below starts from the maximum level. signalZoomed is sent
        // only if the final level differs, but the centre has changed anyway, so reportView()
        // always runs.
        const int before = zoomLevel();
        setZoomLevel(maximumZoomLevel());
        while (!viewport().contains(box) && zoomLevel() > minimumZoomLevel())
            setZoomLevel(zoomLevel() - 1);
        if (zoomLevel() != before)
            emit signalZoomed(zoomLevel());
        reportView();
    } else if (d->moved) {
        // Tested before the find mode and the clicks, so that letting go after panning neither
        // places a marker nor selects an object.
        reportView();
    } else if (d->findMode) {
        const QGeoCoordinate c = screenPositionToCoordinate(event->pos());
        // One marker serves the whole find mode: later clicks only move it, until
        // dropFoundMarker() deletes it.
        if (!d->foundMarker) {
            auto *marker = new MapMarker(4);
            marker->setName(QStringLiteral("foundCoordMarker"));
            marker->setText(QStringLiteral("Latitude: %1\n Lonitude: %2")
                                .arg(QString::number(c.latitude(), 'g', 6), QString::number(c.longitude(), 'g', 6)));
            marker->setZValue(100);
            addMapObject(marker);
            d->foundMarker = marker;
        }
        d->foundMarker->setCoordinate(c);
        emit signalFoundCoordinates(c);
    } else if (event->button() == Qt::LeftButton && d->grabbed) {
        // A click needs press and release on the same object, so the hits are looked up again at
        // the release position.
        for (MapObjectInterface *o : hostObjectsAt(event->pos())) {
            if (mapObject(o) == d->grabbedObject.data()) {
                emit signalItemClicked(o->name(), true);
                emit signalObjectClicked(o->text(), o->pixmap());
                break;
            }
        }
        d->grabbed = false;
    } else {
        emit signalMapClicked();
    }
    d->pressed = false;
    d->moved = false;
    // Corrected by the next hover move if the pointer rests on an object.
    if (!d->drawMode && !d->findMode && !d->zoomMode)
        setCursor(Qt::OpenHandCursor);
    event->accept();
}

void MapItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    wheelZoom(event->pos(), event->delta());
    event->accept();
}
