/*
 * Shows a tiled map under a tool bar and fills it with markers, lines and polygons, read from XML
 * attributes or added by calls. The constructor builds the widgets and overlays, but the map item
 * is created when the Cartolo:Cartolo element is applied, so that element must come before its
 * children: until then the add methods return null and the slots that need the map do nothing.
 * Buttons drive the map through signals, and the map reports back the same way. resizeEvent sets
 * sizes and overlay positions, the first showEvent the start position.
 */
#include "cartolo.h"

#include "duravo.h"
#include "logmodule.h"
#include "mapinfobar.h"
#include "mapitem.h"
#include "maplabellayer.h"
#include "mapline.h"
#include "mapmarker.h"
#include "mappolygon.h"
#include "mapscale.h"
#include "mapview.h"
#include "mapwhitelayer.h"
#include "zavxml.h"

#include <QAction>
#include <QDate>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QResizeEvent>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlAttributes>

// QXmlAttributes belongs to Qt's deprecated SAX classes, so deprecation warnings stay off until
// the matching pop at the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class CartoloPrivate
{
public:
    QGraphicsScene *scene = nullptr;
    // Null until applyMapAttributes has run; code that uses it has to check first.
    MapItem *map = nullptr;
    MapInfoBar *infoBar = nullptr;
    // Set once the info bar is embedded in the scene. The destructor reads it to tell who owns the
    // bar.
    QGraphicsProxyWidget *infoBarProxy = nullptr;
    MapWhiteLayer *whiteLayer = nullptr;
    // Stays null when the map element names no label URL.
    MapLabelLayer *labelLayer = nullptr;
    MapScale *scale = nullptr;
    QGraphicsSimpleTextItem *attribution = nullptr;
    QVBoxLayout *layout = nullptr;
    QToolBar *toolBar = nullptr;
    QSlider *slider = nullptr;
    QHash<QString, QToolButton *> buttons;
    // The tool bar shows and hides an embedded widget through the action that addWidget returned,
    // not through the button, hence the two actions kept here.
    QAction *pinAction = nullptr;
    QAction *labelsAction = nullptr;
    MapView *view = nullptr;
    // The layer last chosen by slotSetLayer; it also goes along when the "lines" button shows or
    // hides objects.
    QString currentLayer;
    // Start position in degrees. The map element can replace these values, and showEvent uses them
    // once.
    double startLon = 7.5602;
    double startLat = 50.2057;
    int startZoom = 3;
    // Cleared by the first show event, so hiding and showing the widget later keeps the position
    // the user has moved to.
    bool firstShowPending = true;
    bool mapAttributesApplied = false;
};

Cartolo::Cartolo(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags), d(new CartoloPrivate)
{
    MapKit::initResources();
    d->layout = new QVBoxLayout(this);
    d->layout->setSpacing(0);
    d->layout->setContentsMargins(0, 0, 0, 0);
    d->toolBar = new QToolBar(this);
    d->scene = new QGraphicsScene(this);
    d->view = new MapView(d->scene, this);
    d->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->layout->addWidget(d->toolBar);
    d->layout->addWidget(d->view);

    // Registers the button under its name, which is both the object name and the key for later
    // lookups, and returns the tool bar's action for it rather than the button.
    auto button = [this](const QString &name, const QString &icon, bool checkable) {
        auto *b = new QToolButton(d->toolBar);
        b->setObjectName(name);
        b->setIcon(GetDuravo()->createIcon(icon, QString()));
        b->setCheckable(checkable);
        d->buttons.insert(name, b);
        return d->toolBar->addWidget(b);
    };
    button(QStringLiteral("zoomIn"), QStringLiteral("zoom_in.png"), false);
    button(QStringLiteral("zoomOut"), QStringLiteral("zoom_out.png"), false);
    button(QStringLiteral("zoomSelection"), QStringLiteral("zoom_selection.png"), true);
    d->toolBar->addSeparator();
    d->slider = new QSlider(Qt::Horizontal, d->toolBar);
    d->slider->setRange(0, 255);
    d->slider->setMinimumWidth(50);
    d->slider->setMaximumWidth(50);
    d->toolBar->addWidget(d->slider);
    d->toolBar->addSeparator();
    button(QStringLiteral("lines"), QStringLiteral("lines.png"), true);
    // The toggled signals are connected in applyMapAttributes, so setting the initial check marks
    // here triggers nothing on the map.
    d->buttons.value(QStringLiteral("lines"))->setChecked(true);
    d->labelsAction = button(QStringLiteral("labels"), QStringLiteral("labels.png"), true);
    d->buttons.value(QStringLiteral("labels"))->setChecked(true);
    // Hidden until a label layer exists for the button to switch.
    d->labelsAction->setVisible(false);
    d->toolBar->addSeparator();
    button(QStringLiteral("pencil"), QStringLiteral("pencil.png"), true);
    button(QStringLiteral("eraser"), QStringLiteral("eraser.png"), false);
    d->toolBar->addSeparator();
    d->pinAction = button(QStringLiteral("pin"), QStringLiteral("location_pin.png"), true);

    // This layer and its slider work before there is a map, since Cartolo::update checks for it.
    d->whiteLayer = new MapWhiteLayer(this);
    connect(d->whiteLayer, &MapWhiteLayer::signalOpacityChanged, this, &Cartolo::update);
    connect(d->slider, &QSlider::valueChanged, d->whiteLayer, &MapWhiteLayer::slotSetOpacity);

    // Created without a parent because QGraphicsScene::addWidget takes only top-level widgets.
    // Until it is embedded, the destructor has to delete it.
    d->infoBar = new MapInfoBar;
    d->infoBar->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 100); color: #FFFFFF;"));
    d->scale = new MapScale;
    d->attribution = new QGraphicsSimpleTextItem;

    // The rules are put in front of any existing style sheet, so that existing rules of equal
    // specificity come later and win.
    d->toolBar->setStyleSheet(
        QStringLiteral("QToolBar { padding: 0 1px; border-radius: 0px; border-top: 1px solid #CCC; "
                       "border-left: 1px solid #CCC; border-right: 1px solid #CCC; border-bottom: none; "
                       "icon-size: 16px 16px; background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 5, "
                       "stop: 0 white, stop: 1 #1F6A7C); } "
                       "QToolBar::separator { width: 0px; border: none; background: none; "
                       "border-left: 2px groove #DBDBDB; margin: 3px; } "
                       "QToolBar QToolButton { height: 20px; } ")
        + d->toolBar->styleSheet());
}

Cartolo::~Cartolo()
{
    // The scene deletes its items; the overlays and the info bar must not outlive the map.
    if (d->map)
        d->map->clearMapObjects();
    // Once embedded, the bar belongs to its proxy and goes with the scene; otherwise nothing else
    // would delete it.
    if (!d->infoBarProxy)
        delete d->infoBar;
    // The scale and the attribution text have no QObject parent. If they never entered the scene,
    // they must be deleted here.
    if (!d->scale->scene())
        delete d->scale;
    if (!d->attribution->scene())
        delete d->attribution;
}

void Cartolo::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                                 const QString &sessionId)
{
    // The names are compared literally: a child written with another prefix adds nothing.
    if (nodeName == QLatin1String("Cartolo:Cartolo")) {
        // Creates the map that the other two branches add to.
        applyMapAttributes(attributes, settings, sessionId);
    } else if (nodeName == QLatin1String("Cartolo:MapMarker")) {
        double lat = 0, lon = 0;
        QString name;
        // Position and name are required: if one of them can't be read, no marker is added. The
        // attributes read further down are optional.
        if (!ZAVXml::getAttribute(QStringLiteral("lat"), attributes, lat)
            || !ZAVXml::getAttribute(QStringLiteral("lon"), attributes, lon)
            || !ZAVXml::getAttribute(QStringLiteral("Name"), attributes, name))
            return;
        int type = 0;
        QString text, layer;
        ZAVXml::getAttribute(QStringLiteral("type"), attributes, type);
        ZAVXml::getAttribute(QStringLiteral("txt"), attributes, text);
        ZAVXml::getAttribute(QStringLiteral("layer"), attributes, layer);
        addMarker(QGeoCoordinate(lat, lon), name, type, text, layer);
    } else if (nodeName == QLatin1String("Cartolo:MapLine")) {
        QString markers, wkbText, name, color, text, layer;
        bool fill = false, selected = false;
        ZAVXml::getAttribute(QStringLiteral("mkrs"), attributes, markers);
        ZAVXml::getAttribute(QStringLiteral("wkb"), attributes, wkbText);
        ZAVXml::getAttribute(QStringLiteral("Name"), attributes, name);
        ZAVXml::getAttribute(QStringLiteral("color"), attributes, color);
        ZAVXml::getAttribute(QStringLiteral("fill"), attributes, fill);
        ZAVXml::getAttribute(QStringLiteral("txt"), attributes, text);
        ZAVXml::getAttribute(QStringLiteral("sel"), attributes, selected);
        ZAVXml::getAttribute(QStringLiteral("layer"), attributes, layer);
        // The geometry comes as Base64 text; an absent attribute gives an empty array.
        const QByteArray wkb = QByteArray::fromBase64(wkbText.toLatin1());
        // The order of the tests decides between competing attributes. With fill set and mkrs
        // "A|B", the result is a polygon from wkb, and mkrs and sel are ignored. Without fill,
        // mkrs takes precedence over wkb.
        if (fill)
            addPolygon(name, color, wkb, text, layer);
        else if (!markers.isEmpty())
            addLineFromMarkers(name, color, markers, selected, text, layer);
        else
            addLine(name, color, wkb, selected, text, layer);
    }
}

void Cartolo::applyMapAttributes(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &sessionId)
{
    // Runs for each call, ahead of the guard, so the base class attributes can be applied again
    // while the map's own cannot.
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    // A second run would create another map item and connect the buttons to both.
    if (d->mapAttributesApplied) {
        ZAVLOG(WARNING, QStringLiteral("Cartolo")) << QStringLiteral("The map's own attributes are applied once only.");
        return;
    }
    d->mapAttributesApplied = true;
    int movable = 0, opacity = 0;
    QString mapUrl, labelUrl, holder;
    bool coordFinder = false;
    ZAVXml::getAttribute(QStringLiteral("mvm"), attributes, movable);
    ZAVXml::getAttribute(QStringLiteral("opcty"), attributes, opacity);
    ZAVXml::getAttribute(QStringLiteral("mapurl"), attributes, mapUrl);
    ZAVXml::getAttribute(QStringLiteral("labelurl"), attributes, labelUrl);
    ZAVXml::getAttribute(QStringLiteral("cprit"), attributes, holder);
    ZAVXml::getAttribute(QStringLiteral("strtlon"), attributes, d->startLon);
    ZAVXml::getAttribute(QStringLiteral("strtlat"), attributes, d->startLat);
    ZAVXml::getAttribute(QStringLiteral("strtzoom"), attributes, d->startZoom);
    ZAVXml::getAttribute(QStringLiteral("coordFinder"), attributes, coordFinder);

    d->map = new MapItem;
    d->map->setTileUrlTemplate(mapUrl.trimmed());
    d->map->setMarkersMovable(movable != 0);
    d->view->setMapItem(d->map);
    connect(d->map, &MapItem::signalMarkerMoved, this, &Cartolo::signalMarkerMoved);
    connect(d->map, &MapItem::signalmarkerMovedLat, this, &Cartolo::signalMarkerMovedLat);
    connect(d->map, &MapItem::signalmarkerMovedLon, this, &Cartolo::signalMarkerMovedLon);
    connect(d->map, &MapItem::signalItemClicked, this, &Cartolo::signalItemClicked);

    // The scene takes ownership of the map here.
    d->scene->addItem(d->map);
    d->map->setPos(0, 0);
    d->pinAction->setVisible(coordFinder);

    auto *b = &d->buttons;
    connect(b->value(QStringLiteral("zoomIn")), &QToolButton::clicked, d->map, &MapItem::slotZoomIn);
    connect(b->value(QStringLiteral("zoomOut")), &QToolButton::clicked, d->map, &MapItem::slotZoomOut);
    connect(b->value(QStringLiteral("zoomSelection")), &QToolButton::toggled, d->map, &MapItem::slotZoomMode);
    connect(b->value(QStringLiteral("lines")), &QToolButton::toggled, this, &Cartolo::slotSetVisibleMarkersLines);
    connect(b->value(QStringLiteral("pencil")), &QToolButton::toggled, d->map, &MapItem::slotDrawLineMode);
    connect(b->value(QStringLiteral("eraser")), &QToolButton::clicked, d->map, &MapItem::slotClearDrawnLines);
    // The pencil and pin buttons are linked with the map in both directions, so a mode that the
    // map ends itself also releases its button. This doesn't loop, because setChecked emits
    // toggled only when the state changes.
    connect(d->map, &MapItem::signalDrawLineModeChanged, b->value(QStringLiteral("pencil")), &QToolButton::setChecked);
    connect(d->map, &MapItem::signalFindCoordinateModeChanged, b->value(QStringLiteral("pin")), &QToolButton::setChecked);
    connect(b->value(QStringLiteral("pin")), &QToolButton::toggled, d->map, &MapItem::slotFindCoordinateMode);
    connect(d->map, &MapItem::signalFoundCoordinates, this, &Cartolo::slotEmitFoundCoordinate);

    // From here on the scene owns the info bar through the proxy.
    d->infoBarProxy = d->scene->addWidget(d->infoBar);
    d->infoBarProxy->setPos(0, 0);
    d->infoBarProxy->setZValue(10);
    d->infoBar->setMinimumWidth(100);
    // A provisional width; resizeEvent replaces it with the widget's width less 2.
    d->infoBar->setMaximumWidth(100);
    // slotShow is overloaded, so the version taking a text and a pixmap has to be named.
    connect(d->map, &MapItem::signalObjectClicked, d->infoBar,
            qOverload<const QString &, const QPixmap &>(&MapInfoBar::slotShow));
    connect(d->map, &MapItem::signalMapClicked, d->infoBar, &MapInfoBar::slotHide);

    d->scene->addItem(d->scale);
    d->scale->setZValue(10);
    connect(d->map, &MapItem::signalMapChanged, this, &Cartolo::slotUpdateScale);
    connect(d->map, &MapItem::signalMapPanned, this, &Cartolo::slotUpdateScale);
    connect(d->map, &TileMap::viewChanged, this, &Cartolo::slotUpdateScale);

    // The holder is inserted last, so a place marker such as "%1" inside it is left as it is. The
    // year is the one in which the map is set up.
    d->attribution->setText(QStringLiteral("\u00A9 %1 %2").arg(QDate::currentDate().year()).arg(holder));
    d->scene->addItem(d->attribution);
    d->attribution->setZValue(10);

    d->map->addMapOverlay(d->whiteLayer);
    // The slider passes the value on to the white layer and clamps it to its range: 300 becomes
    // 255. It starts at 0, so a value of 0 emits no signal.
    d->slider->setValue(opacity);

    // Without a label URL there is no label layer, and the "labels" button stays hidden.
    if (!labelUrl.isEmpty()) {
        d->labelLayer = new MapLabelLayer(this);
        d->labelLayer->setUrl(labelUrl.trimmed());
        d->map->addMapOverlay(d->labelLayer);
        connect(d->map, &MapItem::signalMapChanged, d->labelLayer, &MapLabelLayer::slotDownloadImage);
        connect(d->map, &MapItem::signalMapPanned, d->labelLayer, &MapLabelLayer::slotPan);
        connect(d->labelLayer, &MapLabelLayer::signalNewImage, this, &Cartolo::update);
        connect(b->value(QStringLiteral("labels")), &QToolButton::toggled, d->labelLayer, &MapLabelLayer::slotSetVisible);
        d->labelsAction->setVisible(true);
    }
    // The view may have its size already, with no resize event to follow, so the layout is done
    // now for the new map. The null event tells resizeEvent to leave out the base class call.
    if (d->view->width() > 0)
        resizeEvent(nullptr);
}

// Map data comes in attributes alone, so text between tags is ignored.
void Cartolo::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool Cartolo::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void Cartolo::finishElement(const QString &, ObjectSettings *, const QString &) {}

QSet<QString> Cartolo::getObjectNodeNames()
{
    // Names of the child elements without the prefix, whereas applyXMLAttributes compares them
    // with it. Both places must change together when a kind of object is added.
    return {QStringLiteral("MapLine"), QStringLiteral("MapMarker")};
}

MapMarker *Cartolo::addMarker(const QGeoCoordinate &coordinate, const QString &name, int type, const QString &text,
                              const QString &layer)
{
    if (!d->map)
        return nullptr;
    auto *marker = new MapMarker(type);
    marker->setName(name);
    marker->setCoordinate(coordinate);
    marker->setText(text);
    marker->setLayer(layer);
    d->map->addMapObject(marker);
    // Markers get 50, lines from wkb 30 and polygons 10, so that markers stay on top and filled
    // areas lie beneath.
    marker->setZValue(50);
    return marker;
}

MapPolygon *Cartolo::addPolygon(const QString &name, const QString &color, const QByteArray &wkb, const QString &text,
                                const QString &layer)
{
    if (!d->map)
        return nullptr;
    auto *polygon = new MapPolygon;
    polygon->setName(name);
    polygon->setColor(color);
    polygon->readWkb(wkb);
    polygon->setText(text);
    polygon->setLayer(layer);
    d->map->addMapObject(polygon);
    polygon->setZValue(10);
    return polygon;
}

// Joins existing markers in the order of their names, so the markers must be added before the
// line. Unknown names are logged and left out: "A|X|B" without a marker X gives a line from A to
// B.
MapLine *Cartolo::addLineFromMarkers(const QString &name, const QString &color, const QString &markers,
                                     bool selected, const QString &text, const QString &layer)
{
    if (!d->map)
        return nullptr;
    QList<MapMarker *> found;
    for (const QString &markerName : markers.split(QLatin1Char('|'))) {
        if (MapMarker *m = d->map->findMarker(markerName))
            found.append(m);
        else
            ZAVLOG(ERROR, QStringLiteral("Cartolo"))
                << QStringLiteral("Couldn't add coordinate from not existing marker to line.");
    }
    auto *line = new MapLine(color);
    line->setName(name);
    line->setMarkers(found);
    line->setText(text);
    line->setLayer(layer);
    if (selected)
        line->select();
    d->map->addMapObject(line);
    // Follows the zoom with its width only, while a line from wkb also adapts its level of detail.
    connect(d->map, &MapItem::signalZoomed, line, &MapLine::slotUpdateLineWidth);
    return line;
}

MapLine *Cartolo::addLine(const QString &name, const QString &color, const QByteArray &wkb, bool selected,
                          const QString &text, const QString &layer)
{
    if (!d->map)
        return nullptr;
    auto *line = new MapLine(color);
    line->setName(name);
    line->setText(text);
    line->setLayer(layer);
    line->readWkb(wkb);
    if (selected)
        line->select();
    d->map->addMapObject(line);
    line->setZValue(30);
    // Slots run in the order of connection, so the detail level is updated before the line width.
    connect(d->map, &MapItem::signalZoomed, line, &MapLine::slotUpdateDetailLevel);
    connect(d->map, &MapItem::signalZoomed, line, &MapLine::slotUpdateLineWidth);
    return line;
}

MapItem *Cartolo::mapItem() const
{
    return d->map;
}

QGraphicsView *Cartolo::view() const
{
    return d->view;
}

MapInfoBar *Cartolo::infoBar() const
{
    return d->infoBar;
}

MapScale *Cartolo::scaleBar() const
{
    return d->scale;
}

MapWhiteLayer *Cartolo::whiteLayer() const
{
    return d->whiteLayer;
}

MapLabelLayer *Cartolo::labelLayer() const
{
    return d->labelLayer;
}

QSlider *Cartolo::opacitySlider() const
{
    return d->slider;
}

QToolButton *Cartolo::toolButton(const QString &name) const
{
    // Gives null for a name that was not registered in the constructor.
    return d->buttons.value(name);
}

QString Cartolo::attributionText() const
{
    return d->attribution->text();
}

QPointF Cartolo::attributionPosition() const
{
    return d->attribution->pos();
}

QString Cartolo::currentLayer() const
{
    return d->currentLayer;
}

int Cartolo::markerCount() const
{
    int count = 0;
    if (d->map) {
        for (MapObjectInterface *o : d->map->hostObjects())
            count += o->objectType() == MapObjectInterface::MarkerObject ? 1 : 0;
    }
    return count;
}

int Cartolo::opacity() const
{
    return d->whiteLayer->opacity();
}

void Cartolo::slotEmitFoundCoordinate(const QGeoCoordinate &coordinate)
{
    // One coordinate leaves as two signals, latitude first; a receiver of both has the complete
    // position only after the longitude.
    emit signalFoundCoordinateLat(coordinate.latitude());
    emit signalFoundCoordinateLon(coordinate.longitude());
}

// The scale depends on the latitude of the centre as well as on the zoom level, so it's also
// connected to panning.
void Cartolo::slotUpdateScale()
{
    if (!d->map)
        return;
    d->scale->setScale(d->map->zoomLevel(), d->map->center().latitude());
}

// Hides QWidget::update, which isn't virtual: a call through a QWidget pointer repaints the widget
// without asking the map item to update.
void Cartolo::update()
{
    if (d->map)
        d->map->update();
    QWidget::update();
}

void Cartolo::slotClearObjects(MapObjectInterface::ObjectType type)
{
    if (!d->map)
        return;
    // Guarded pointers in the map item and in the lines let removed objects go without a trace.
    if (type == MapObjectInterface::AllObjects) {
        d->map->clearMapObjects();
        return;
    }
    for (MapObjectInterface *o : d->map->hostObjects()) {
        if (o->objectType() != type)
            continue;
        auto *object = dynamic_cast<GeoMapObject *>(o);
        d->map->removeMapObject(object);
        // Deletion waits for the event loop, so an object whose own signal led here can still
        // finish its work.
        object->deleteLater();
    }
}

void Cartolo::slotClearObjects()
{
    slotClearObjects(MapObjectInterface::AllObjects);
}

void Cartolo::slotSetVisibleMarkersLines(bool visible)
{
    // Applies to polygons too, not just to markers and lines, and hands over the current layer.
    if (d->map)
        d->map->setObjectsVisible(MapObjectInterface::AllObjects, visible, d->currentLayer);
}

void Cartolo::slotSelectionItem(const QString &names, bool selected)
{
    if (!d->map)
        return;
    // Several names arrive in one string: "A#SEP#B" handles A, then B. The last argument is false
    // until the first show event, which sets centre and zoom itself.
    for (const QString &name : names.split(QStringLiteral("#SEP#")))
        d->map->selectItem(name, selected, !d->firstShowPending);
}

void Cartolo::slotSetLayer(const QString &layer, bool on)
{
    // Switching a layer off is ignored, as is choosing the current one again; a change happens
    // only when another named layer is switched on.
    if (!d->map || !on || layer.isEmpty() || layer == d->currentLayer)
        return;
    d->currentLayer = layer;
    d->map->showLayer(layer);
    // If the button was off, this runs slotSetVisibleMarkersLines, which reads currentLayer, so
    // the new layer must be stored before.
    d->buttons.value(QStringLiteral("lines"))->setChecked(true);
}

void Cartolo::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (d->firstShowPending && d->map)
        d->map->setCenterAndZoom(QGeoCoordinate(d->startLat, d->startLon), d->startZoom);
    d->firstShowPending = false;
}

void Cartolo::resizeEvent(QResizeEvent *event)
{
    // applyMapAttributes calls this with a null event, which the base class must not receive.
    if (event)
        QWidget::resizeEvent(event);
    if (!d->map)
        return;
    const QRect g = d->view->geometry();
    // A view of 402 by 302 gives a scene of 400 by 300. The scale then goes to (290, 280), and an
    // attribution text 15 high to (5, 280).
    const QRectF sceneRect(0, 0, g.width() - 2, g.height() - 2);
    d->scene->setSceneRect(sceneRect);
    d->map->resize(sceneRect.size());
    d->infoBar->setMinimumWidth(width() - 2);
    d->infoBar->setMaximumWidth(width() - 2);
    d->scale->setPos(sceneRect.width() - 110, sceneRect.height() - 20);
    d->attribution->setPos(5, sceneRect.height() - d->attribution->boundingRect().height() - 5);
    // The labels are an image for one view and size, so a new one is requested, after the map has
    // been resized because both values are read from it.
    if (d->labelLayer)
        d->labelLayer->slotDownloadImage(d->map->viewport(), d->map->size());
}

QT_WARNING_POP
