// The map element from screen XML through the object parser, and what users do on it with the
// pointer and the tool bar.

#include "cartolo.h"
#include "cartoloplugin.h"
#include "cartolotestsupport.h"
#include "geomappolylineobject.h"
#include "mapinfobar.h"
#include "mapitem.h"
#include "maplabellayer.h"
#include "mapline.h"
#include "mapmarker.h"
#include "mappolygon.h"
#include "mapscale.h"
#include "maptestsupport.h"
#include "mapwhitelayer.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include "testsupport.h"

using namespace MapTest;

// Builds the map element from screen markup, drives it with synthetic mouse and wheel events and
// tool button clicks, and checks the resulting view, objects and signals. A test passes attributes
// and child elements to parseMap or shownMap, which wrap them in a screen and return the parsed
// Cartolo. Tests that need pixels go through shownMap, which keeps the map in mMap and exposes its
// window, because mouse() sends its events to that map's viewport. Expected positions are computed
// with the map item's own conversions between pixels and coordinates. initTestCase has to register
// the creator before the first parse.
class TestCartolo : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in declaration order, with initTestCase first. A slot whose
    // name ends in _data fills the table for the test of the same name, which then runs once per
    // row.
    void initTestCase();
    void attributes_data();
    void attributes();
    void markers_data();
    void markers();
    void linesByFirstMatchingRule();
    void startViewOnceAndPlacement();
    void wheelZoom_data();
    void wheelZoom();
    void drags_data();
    void drags();
    void markerPress_data();
    void markerPress();
    void zoomRectangle_data();
    void zoomRectangle();
    void drawAndFindModes();
    void clicksOnObjects();
    void contextMenu();
    void selectionBeforeAndAfterFirstShow();
    void layers_data();
    void layers();
    void clearingForgetsObjects();

private:
    // Replaces the map held in mMap, so a pointer from an earlier call dangles after the next one.
    // Returns null when parsing fails or the window isn't exposed in time, so callers check it
    // with QVERIFY.
    Cartolo *shownMap(const QString &attributes, const QString &children = QString());
    // Needs a map in mMap. The position is in viewport pixels, not in scene or item coordinates.
    void mouse(QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons buttons);

    // Kept as a member for the whole run, because the parser is handed only its raw address.
    std::unique_ptr<CartoloPlugin> mCreator;
    ObjectSettings mSettings;
    // The settings are given the address of this hash, so it has to be a member and not a local of
    // initTestCase.
    QHash<QString, QVariant> mParams;
    // Declared last and therefore destroyed first, while the settings and the creator still exist.
    std::unique_ptr<Cartolo> mMap;
};

void TestCartolo::initTestCase()
{
    // The creator of this executable serves the prefix, so the test reaches the element's classes.
    mCreator.reset(new CartoloPlugin);
    // The prefix has to equal the one parseScreen writes on the root element. Elements written
    // with the prefix Other have no creator registered here, which the rows and lines with that
    // prefix rely on.
    ObjectParser::addObjectCreateInterface(mCreator.get(), QStringLiteral("Cartolo"));
    mSettings.setGlobalParams(&mParams);
}

// Gives null both when the markup can't be parsed and when the root object isn't a Cartolo, so one
// check covers both. The caller owns the result.
static Cartolo *parseMap(ObjectSettings *settings, const QString &attributes, const QString &children = QString())
{
    return dynamic_cast<Cartolo *>(parseScreen(settings, attributes, children));
}

Cartolo *TestCartolo::shownMap(const QString &attributes, const QString &children)
{
    // Deletes the map of the previous test or data row before the new one is shown.
    mMap.reset(parseMap(&mSettings, attributes, children));
    if (!mMap)
        return nullptr;
    // The tests press at fixed pixels, for example a box from 180,160 to 280,240 in zoomRectangle,
    // and expect zoom levels that depend on the room in the view. Another size can change those
    // results.
    mMap->resize(402, 330);
    mMap->show();
    // The start view and the final sizes of the view are settled by showing the map, so the tests
    // may measure and press only after the window is exposed.
    if (!QTest::qWaitForWindowExposed(mMap.get(), ZavTest::hangBoundMs()))
        return nullptr;
    return mMap.get();
}

// Follows Qt's distinction between the button that caused the event and the buttons held after it:
// a press passes the left button for both, a move passes NoButton with left held, and a release
// passes left with none held.
void TestCartolo::mouse(QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWidget *viewport = mMap->view()->viewport();
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so a test can compare the map's state directly after
    // the call without running the event loop.
    QApplication::sendEvent(viewport, &event);
}

void TestCartolo::attributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("opacity");
    QTest::addColumn<bool>("movable");
    QTest::addColumn<bool>("labels");
    QTest::addColumn<QString>("labelTemplate");
    QTest::addColumn<bool>("pin");
    QTest::addColumn<QString>("holder");
    QTest::newRow("defaults") << "" << 0 << false << false << "" << false << "";
    // The blanks around the label address have to be trimmed off. Its %1 reaches the map intact
    // because parseScreen inserts attributes and children with one two-argument arg call, which
    // doesn't replace placeholders inside the inserted text.
    QTest::newRow("everything set") << "mvm=\"1\" opcty=\"120\" labelurl=\" http://l/%1 \" cprit=\"Zavhaus\" coordFinder=\"true\""
                                    << 120 << true << true << "http://l/%1" << true << "Zavhaus";
    QTest::newRow("opacity 300 stops at 255") << "opcty=\"300\"" << 255 << false << false << "" << false << "";
    QTest::newRow("a labelurl of blanks makes a layer without a template") << "labelurl=\"   \"" << 0 << false << true << ""
                                                                           << false << "";
    // Together with the row above that uses "true", this fixes that coordFinder accepts both the
    // word and the number, while a 0 for mvm reads as off.
    QTest::newRow("mvm 0 and coordFinder 1 as a number") << "mvm=\"0\" coordFinder=\"1\"" << 0 << false << false << ""
                                                         << true << "";
    // A value that isn't a number must not stop the parse: the map is still created, with opacity
    // 0 and markers fixed.
    QTest::newRow("unreadable numbers keep the defaults") << "mvm=\"x\" opcty=\"y\" strtzoom=\"z\"" << 0 << false << false
                                                          << "" << false << "";
}

void TestCartolo::attributes()
{
    QFETCH(QString, attributes);
    QFETCH(int, opacity);
    QFETCH(bool, movable);
    QFETCH(bool, labels);
    QFETCH(QString, labelTemplate);
    QFETCH(bool, pin);
    QFETCH(QString, holder);
    std::unique_ptr<Cartolo> map(parseMap(&mSettings, attributes));
    QVERIFY(map);
    QCOMPARE(map->getSessionID(), QStringLiteral("S1"));
    QCOMPARE(map->opacitySlider()->value(), opacity);
    QCOMPARE(map->whiteLayer()->opacity(), opacity);
    QCOMPARE(map->mapItem()->markersMovable(), movable);
    QCOMPARE(map->labelLayer() != nullptr, labels);
    // The size passed is 5 by 6 and the expected address ends in 5, so the first placeholder takes
    // the width. A layer made from a blank address exists but yields an empty address.
    if (labels)
        QCOMPARE(map->labelLayer()->urlFor(QGeoRectangle(QGeoCoordinate(1, 0), QGeoCoordinate(0, 1)), QSizeF(5, 6)),
                 labelTemplate.isEmpty() ? QString() : QStringLiteral("http://l/5"));
    // A widget reports isVisible as true only when its window is shown, so the button checks below
    // would fail for pin and labels on a map that is merely parsed.
    map->resize(300, 300);
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map.get(), ZavTest::hangBoundMs()));
    QCOMPARE(map->toolButton(QStringLiteral("pin"))->isVisible(), pin);
    QCOMPARE(map->toolButton(QStringLiteral("labels"))->isVisible(), labels);
    QCOMPARE(map->toolButton(QStringLiteral("lines"))->isChecked(), true);
    // Without a cprit attribute the holder is empty and the text still ends in the blank after the
    // year.
    QCOMPARE(map->attributionText(), QStringLiteral("\u00A9 %1 %2").arg(QDate::currentDate().year()).arg(holder));
    QCOMPARE(map->getObjectNodeNames(), (QSet<QString>{QStringLiteral("MapLine"), QStringLiteral("MapMarker")}));
}

// The offset is where the picture is drawn relative to the coordinate and depends on the type: 2
// gives -5,-30 and 4 gives -23,-45. Rows that expect no marker leave it at a default that
// markers() doesn't read.
void TestCartolo::markers_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QPoint>("lastOffset");
    QTest::newRow("a complete marker") << "<Cartolo:MapMarker lat=\"50\" lon=\"7\" Name=\"a\" type=\"2\" txt=\"A|x\" layer=\"L\"/>"
                                       << QStringList{"a"} << QPoint(-5, -30);
    QTest::newRow("without lat") << "<Cartolo:MapMarker lon=\"7\" Name=\"a\"/>" << QStringList{} << QPoint();
    QTest::newRow("without lon") << "<Cartolo:MapMarker lat=\"50\" Name=\"a\"/>" << QStringList{} << QPoint();
    QTest::newRow("without Name") << "<Cartolo:MapMarker lat=\"50\" lon=\"7\"/>" << QStringList{} << QPoint();
    QTest::newRow("lat not a number") << "<Cartolo:MapMarker lat=\"north\" lon=\"7\" Name=\"a\"/>" << QStringList{} << QPoint();
    QTest::newRow("type 7 shows the yellow flag at the coordinate")
        << "<Cartolo:MapMarker lat=\"50\" lon=\"7\" Name=\"a\" type=\"7\"/>" << QStringList{"a"} << QPoint(0, 0);
    QTest::newRow("another prefix adds nothing") << "<Other:MapMarker lat=\"50\" lon=\"7\" Name=\"a\"/>" << QStringList{}
                                                 << QPoint();
    // Markers may share a name: both are kept, and the expected offset belongs to type 4, so the
    // lookup by name has to return the second one.
    QTest::newRow("two markers of one name")
        << "<Cartolo:MapMarker lat=\"50\" lon=\"7\" Name=\"a\"/><Cartolo:MapMarker lat=\"51\" lon=\"8\" Name=\"a\" type=\"4\"/>"
        << QStringList{"a", "a"} << QPoint(-23, -45);
}

void TestCartolo::markers()
{
    QFETCH(QString, children);
    QFETCH(QStringList, names);
    QFETCH(QPoint, lastOffset);
    std::unique_ptr<Cartolo> map(parseMap(&mSettings, QString(), children));
    QVERIFY(map);
    QStringList found;
    for (MapObjectInterface *o : map->mapItem()->hostObjects())
        found << o->name();
    // Comparing lists and not sets also fixes that the objects keep the order of their elements in
    // the screen.
    QCOMPARE(found, names);
    if (names.isEmpty())
        return;
    MapMarker *last = map->mapItem()->findMarker(QStringLiteral("a"));
    QCOMPARE(last->offset(), lastOffset);
    // Markers lie above the lines at 30 and the polygons at 10, which linesByFirstMatchingRule
    // checks, and below the found marker at 100.
    QCOMPARE(last->zValue(), 50);
    QCOMPARE(last, static_cast<MapMarker *>(map->mapItem()->mapObjects().last()));
}

// Encodes the points in little-endian order with a matching count. Type 2 is the LineString the
// map accepts; another type can be passed to provoke a refusal. Base64 contains no character that
// would need escaping in an XML attribute.
static QString wkbAttribute(const QVector<QPointF> &points, qint32 type = 2)
{
    return QString::fromLatin1(wkb(false, type, quint32(points.size()), points).toBase64());
}

// An element may carry several sources for its shape, and the first matching rule decides: fill
// makes a polygon from the WKB points even with mkrs present, then mkrs makes a line through
// markers and ignores the WKB, and the WKB alone makes a line of its points.
void TestCartolo::linesByFirstMatchingRule()
{
    // Has to be made before the parse, because the reader skips what the log holds at its
    // construction and the messages counted below are written during parsing.
    LogReader log;
    const QString line = wkbAttribute(straightPoints(500));
    const QString children =
        QStringLiteral("<Cartolo:MapMarker lat=\"50\" lon=\"7\" Name=\"a\"/>"
                       "<Cartolo:MapMarker lat=\"51\" lon=\"8\" Name=\"b\"/>"
                       "<Cartolo:MapMarker lat=\"52\" lon=\"9\" Name=\"b\"/>"
                       "<Cartolo:MapLine Name=\"area\" fill=\"true\" mkrs=\"a|b\" wkb=\"%1\" color=\"#FF0000\"/>"
                       "<Cartolo:MapLine Name=\"route\" mkrs=\"a|nowhere|b\" wkb=\"%1\" sel=\"true\"/>"
                       "<Cartolo:MapLine Name=\"track\" wkb=\"%1\" txt=\"T\"/>"
                       "<Cartolo:MapLine Name=\"polygonType\" wkb=\"%2\"/>"
                       "<Other:MapLine Name=\"other\" wkb=\"%1\"/>")
            .arg(line, wkbAttribute(straightPoints(4), 3));
    std::unique_ptr<Cartolo> map(parseMap(&mSettings, QString(), children));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    // Three markers and four lines or polygons. The line with the refused WKB type still counts as
    // an object, and the one with the other prefix doesn't.
    QCOMPARE(item->hostObjects().size(), 7);

    MapPolygon *area = item->findPolygon(QStringLiteral("area"));
    QVERIFY(area);
    QCOMPARE(area->path().size(), 500);
    QCOMPARE(area->zValue(), 10);

    MapLine *route = item->findLine(QStringLiteral("route"));
    QVERIFY(route);
    // The last marker of a name wins; the unknown one is logged and skipped.
    QCOMPARE(route->path(), (QList<QGeoCoordinate>{QGeoCoordinate(50, 7), QGeoCoordinate(52, 9)}));
    // One entry for "nowhere": the line is still built from the two names that were found.
    QCOMPARE(log.count(QStringLiteral("Couldn't add coordinate from not existing marker to line.")), 1);
    QCOMPARE(route->pen().style(), Qt::SolidLine);
    // The element also carries a WKB string, but the marker names came first, so none of its 500
    // points are stored.
    QVERIFY(route->coordinates().isEmpty());

    MapLine *track = item->findLine(QStringLiteral("track"));
    QVERIFY(track);
    QCOMPARE(track->coordinates().size(), 500);
    // At the zoom after parsing the drawn path has 5 of the 500 points. The full list stays in
    // coordinates(), which is what lets the path grow back to 500 at zoom 16 below.
    QCOMPARE(track->pathSize(), 5);
    QCOMPARE(track->zValue(), 30);
    QCOMPARE(log.count(QStringLiteral("Got type '3' instead of '2' (LineString).")), 1);
    QVERIFY(!item->findLine(QStringLiteral("other")));

    // Zoom changes thin the WKB line and widen both lines.
    item->setCenterAndZoom(QGeoCoordinate(50, 7), 16);
    QCOMPARE(track->pathSize(), 500);
    QCOMPARE(track->pen().width(), 11);
    QCOMPARE(route->pen().width(), 11);
    // Thinning applies to WKB points; a line through markers keeps its corners at both zooms.
    QCOMPARE(route->pathSize(), 2);
}

void TestCartolo::startViewOnceAndPlacement()
{
    Cartolo *map = shownMap(QStringLiteral("strtlat=\"48.5\" strtlon=\"9.25\" strtzoom=\"7\" cprit=\"Z\""));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    QCOMPARE(item->zoomLevel(), 7);
    QVERIFY(qAbs(item->center().latitude() - 48.5) < 1e-9);
    QVERIFY(qAbs(item->center().longitude() - 9.25) < 1e-9);
    // The scale bar follows the view.
    QCOMPARE(map->scaleBar()->zoomLevel(), 7);

    // Moves the view away from the start values before hiding. If the second show applied them
    // again, the zoom would return to 7 and the comparison with 4 would fail.
    item->setCenterAndZoom(QGeoCoordinate(10, 10), 4);
    map->hide();
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map, ZavTest::hangBoundMs()));
    QCOMPARE(item->zoomLevel(), 4);

    const QRect g = map->view()->geometry();
    // The map item is 2 pixels smaller than the view in both directions, and the scale bar is
    // placed from that reduced size: in a view 400 wide its x is 400 - 2 - 110 = 288.
    QCOMPARE(item->size(), QSizeF(g.width() - 2, g.height() - 2));
    QCOMPARE(map->scaleBar()->pos(), QPointF(g.width() - 2 - 110, g.height() - 2 - 20));
    QCOMPARE(map->infoBar()->maximumWidth(), map->width() - 2);
    QCOMPARE(map->attributionPosition().x(), 5.0);
    QVERIFY(map->attributionPosition().y() > g.height() - 2 - 40);
    map->resize(600, 500);
    ZAV_TRY_COMPARE(map->scaleBar()->pos(), QPointF(map->view()->width() - 2 - 110, map->view()->height() - 2 - 20));
    QCOMPARE(item->size(), QSizeF(map->view()->width() - 2, map->view()->height() - 2));
}

void TestCartolo::wheelZoom_data()
{
    QTest::addColumn<int>("startZoom");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<int>("zoom");
    QTest::newRow("up zooms in") << 5 << QPoint(0, 120) << 6;
    QTest::newRow("down zooms out") << 5 << QPoint(0, -120) << 4;
    QTest::newRow("horizontal only counts when vertical is 0") << 5 << QPoint(120, 0) << 6;
    // An angle of -15 is an eighth of the usual wheel notch of 120 and still moves a whole level,
    // from 5 to 4. The sign decides, not the amount.
    QTest::newRow("vertical wins over horizontal") << 5 << QPoint(120, -15) << 4;
    // The range is 0 to 18. The two limit rows still expect one zoomed and one changed signal, so
    // listeners can't take a signal as proof of a new level.
    QTest::newRow("at the maximum the view stays") << 18 << QPoint(0, 120) << 18;
    QTest::newRow("at the minimum the view stays") << 0 << QPoint(0, -120) << 0;
}

void TestCartolo::wheelZoom()
{
    QFETCH(int, startZoom);
    QFETCH(QPoint, angle);
    QFETCH(int, zoom);
    Cartolo *map = shownMap(QStringLiteral("strtzoom=\"%1\" strtlat=\"20\" strtlon=\"10\"").arg(startZoom));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    QSignalSpy zoomed(item, &MapItem::signalZoomed);
    QSignalSpy changed(item, &MapItem::signalMapChanged);
    // Lies away from the centre on purpose: at the centre, a zoom that ignored the pointer would
    // pass as well.
    const QPoint at(60, 50);
    // Converts in two steps, from viewport to scene and from scene to item, because the map item
    // needn't have its origin at the scene's.
    const QPointF itemPos = item->mapFromScene(map->view()->mapToScene(at));
    const QGeoCoordinate before = item->screenPositionToCoordinate(itemPos);
    QWheelEvent wheel(at, map->view()->viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(map->view()->viewport(), &wheel);
    QCOMPARE(item->zoomLevel(), zoom);
    QCOMPARE(zoomed.count(), 1);
    QCOMPARE(zoomed.first().first().toInt(), zoom);
    QCOMPARE(changed.count(), 1);
    // The point under the pointer stays under it (within the pixel the pans are truncated to).
    // The world repeats from east to west: at zoom 0 the view is wider than the world.
    const double world = TileMap::TileSize * item->scale();
    const QPointF after = item->coordinateToScreenPosition(before);
    // Takes the distance modulo the width of the world and then the shorter way round. With a
    // world of 1000 pixels, a difference of 999.5 counts as a miss of 0.5. Latitude doesn't
    // repeat, so y is compared directly.
    const double dx = std::fmod(qAbs(after.x() - itemPos.x()), world);
    QVERIFY2(qMin(dx, world - dx) <= 1.01 && qAbs(after.y() - itemPos.y()) <= 1.01,
             qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(after.x()).arg(after.y()).arg(itemPos.x()).arg(itemPos.y())));
}

void TestCartolo::drags_data()
{
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<bool>("reported");
    QTest::newRow("only horizontal") << QPoint(10, 0) << true;
    QTest::newRow("only vertical") << QPoint(0, -10) << true;
    QTest::newRow("diagonal") << QPoint(7, 9) << true;
    // Move events without a change of position must not turn a click into a drag.
    QTest::newRow("no movement") << QPoint(0, 0) << false;
}

void TestCartolo::drags()
{
    QFETCH(QPoint, step);
    QFETCH(bool, reported);
    Cartolo *map = shownMap(QStringLiteral("strtzoom=\"6\" labelurl=\"http://127.0.0.1:9/%1\""));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    // The bar is opened first so that the test can see whether the gesture closes it.
    map->infoBar()->slotShow(QStringLiteral("x"));
    QSignalSpy panned(item, &MapItem::signalMapPanned);
    QSignalSpy changed(item, &MapItem::signalMapChanged);
    QSignalSpy clicked(item, &MapItem::signalMapClicked);
    const QGeoCoordinate before = item->center();
    QPoint p(150, 150);
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    for (int i = 0; i < 3; ++i) {
        p += step;
        mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    }
    mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    // One pan signal per move event, even when the step is 0,0.
    QCOMPARE(panned.count(), 3);
    // The pan is reported against the pointer's direction: a step of 10,0 gives -10,0, because the
    // view travels west when the map is pulled east.
    QCOMPARE(panned.first().at(0).toReal(), qreal(-step.x()));
    QCOMPARE(panned.first().at(1).toReal(), qreal(-step.y()));
    // Three moves make one changed signal for the whole drag, so listeners of that signal aren't
    // run at each step.
    QCOMPARE(changed.count(), reported ? 1 : 0);
    QCOMPARE(clicked.count(), reported ? 0 : 1);
    // A real drag leaves the bar open. A press and release without movement is a click on the map,
    // and that closes it.
    QCOMPARE(map->infoBar()->isHidden(), !reported);
    // The map moved with the pointer.
    const QPointF moved = item->coordinateToScreenPosition(before) - QPointF(item->size().width() / 2, item->size().height() / 2);
    // The old centre was in the middle of the item, so its distance from the middle is the sum of
    // the steps: three steps of 7,9 give 21,27, with up to a pixel for rounding.
    QVERIFY(qAbs(moved.x() - 3 * step.x()) < 1.01 && qAbs(moved.y() - 3 * step.y()) < 1.01);
    // The labels moved with it until the next picture.
    QCOMPARE(map->labelLayer()->offset(), QPointF(3 * step.x(), 3 * step.y()));
}

void TestCartolo::markerPress_data()
{
    QTest::addColumn<bool>("movable");
    QTest::newRow("markers fixed") << false;
    QTest::newRow("markers movable") << true;
}

// Presses on a marker and drags by 20,10. In both rows the marker takes the press, so the map must
// not pan; whether the marker follows depends on mvm.
void TestCartolo::markerPress()
{
    QFETCH(bool, movable);
    Cartolo *map = shownMap(QStringLiteral("mvm=\"%1\" strtzoom=\"8\" strtlat=\"50\" strtlon=\"7\"").arg(movable ? 1 : 0),
                            QStringLiteral("<Cartolo:MapMarker lat=\"50\" lon=\"7\" Name=\"a\" type=\"-1\"/>"
                                           "<Cartolo:MapMarker lat=\"50.5\" lon=\"7.5\" Name=\"b\"/>"
                                           "<Cartolo:MapLine Name=\"r\" mkrs=\"a|b\"/>"));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    QSignalSpy moved(map, &Cartolo::signalMarkerMoved);
    QSignalSpy movedLat(map, &Cartolo::signalMarkerMovedLat);
    QSignalSpy movedLon(map, &Cartolo::signalMarkerMovedLon);
    QSignalSpy panned(item, &MapItem::signalMapPanned);
    const QGeoCoordinate centre = item->center();
    // Marker "a" of type -1 has its picture's corner at the coordinate: press inside it.
    const QPoint press = map->view()->mapFromScene(item->mapToScene(item->coordinateToScreenPosition(QGeoCoordinate(50, 7)) + QPointF(5, 5)));
    mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, press + QPoint(20, 10), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, press + QPoint(20, 10), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(panned.count(), 0);
    QCOMPARE(item->center(), centre);
    MapMarker *a = item->findMarker(QStringLiteral("a"));
    MapLine *route = item->findLine(QStringLiteral("r"));
    if (!movable) {
        QCOMPARE(moved.count(), 0);
        QCOMPARE(a->coordinate(), QGeoCoordinate(50, 7));
        return;
    }
    QCOMPARE(moved.count(), 1);
    QCOMPARE(movedLat.count(), 1);
    QCOMPARE(movedLon.count(), 1);
    // The marker's coordinate goes to the pointer itself, and the distance at which it was grabbed
    // isn't kept. Grabbed 5,5 inside the picture and dragged by 20,10, it ends about 25,15 from
    // its old place.
    const QGeoCoordinate expected =
        item->screenPositionToCoordinate(item->mapFromScene(map->view()->mapToScene(press + QPoint(20, 10))));
    QCOMPARE(moved.first().at(0).toReal(), expected.latitude());
    QCOMPARE(moved.first().at(1).toReal(), expected.longitude());
    QCOMPARE(movedLat.first().first().toReal(), expected.latitude());
    QCOMPARE(a->coordinate(), expected);
    // The line's corner followed.
    QCOMPARE(route->path().first(), expected);
}

void TestCartolo::zoomRectangle_data()
{
    QTest::addColumn<QPoint>("extent");
    QTest::addColumn<int>("zoom");
    QTest::newRow("zero size zooms to the maximum at the press point") << QPoint(0, 0) << 18;
    // Each level doubles the pixels. The box takes 200 by 160 at zoom 6 and would take 400 by 320
    // at zoom 7, more than this window is expected to show, so 6 is the highest level that fits.
    QTest::newRow("100 by 80 pixels at zoom 5 fits at zoom 6") << QPoint(100, 80) << 6;
    // The end lies above and left of the press, so the corners have to be put in order before the
    // size is used.
    QTest::newRow("dragged up and left") << QPoint(-100, -80) << 6;
}

void TestCartolo::zoomRectangle()
{
    QFETCH(QPoint, extent);
    QFETCH(int, zoom);
    Cartolo *map = shownMap(QStringLiteral("strtzoom=\"5\" strtlat=\"45\" strtlon=\"5\""));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    map->toolButton(QStringLiteral("zoomSelection"))->click();
    QVERIFY(item->zoomMode());
    QSignalSpy zoomed(item, &MapItem::signalZoomed);
    const QPoint press(180, 160);
    // These pixels are turned into coordinates before the drag, since the release changes the view
    // and the same pixels then mean other places.
    const QPointF pressItem = item->mapFromScene(map->view()->mapToScene(press));
    const QPointF endItem = item->mapFromScene(map->view()->mapToScene(press + extent));
    // The centre of the box in degrees (not the middle pixel, which Mercator puts elsewhere).
    const QGeoCoordinate pressAt = item->screenPositionToCoordinate(pressItem);
    const QGeoCoordinate endAt = item->screenPositionToCoordinate(endItem);
    const QGeoCoordinate middle((pressAt.latitude() + endAt.latitude()) / 2, (pressAt.longitude() + endAt.longitude()) / 2);
    mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, press + extent, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, press + extent, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(item->zoomLevel(), zoom);
    QCOMPARE(zoomed.count(), 1);
    QVERIFY(qAbs(item->center().latitude() - middle.latitude()) < 1e-6);
    QVERIFY(qAbs(item->center().longitude() - middle.longitude()) < 1e-6);
    // The mode stays on; the rectangle is gone.
    QVERIFY(item->zoomMode());
    QCOMPARE(item->childItems().size(), 0);
}

// The finder and the pencil exclude each other: switching one on has to switch the other off,
// including its button, or a press would have two meanings.
void TestCartolo::drawAndFindModes()
{
    Cartolo *map = shownMap(QStringLiteral("coordFinder=\"true\" strtzoom=\"6\" strtlat=\"50\" strtlon=\"7\""));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    QToolButton *pencil = map->toolButton(QStringLiteral("pencil"));
    QToolButton *pin = map->toolButton(QStringLiteral("pin"));
    QSignalSpy lat(map, &Cartolo::signalFoundCoordinateLat);
    QSignalSpy lon(map, &Cartolo::signalFoundCoordinateLon);

    pin->click();
    QVERIFY(item->findCoordinateMode());
    const QPoint at(120, 90);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    const QGeoCoordinate found = item->screenPositionToCoordinate(item->mapFromScene(map->view()->mapToScene(at)));
    QCOMPARE(lat.count(), 1);
    QCOMPARE(lat.first().first().toDouble(), found.latitude());
    QCOMPARE(lon.first().first().toDouble(), found.longitude());
    MapMarker *marker = item->foundMarker();
    QVERIFY(marker);
    QCOMPARE(marker->name(), QStringLiteral("foundCoordMarker"));
    QCOMPARE(marker->markerType(), 4);
    QCOMPARE(marker->zValue(), 100);
    // The text shows six significant digits, so 50.123456 reads 50.1235, while the two signals
    // carry the unrounded numbers.
    QCOMPARE(marker->text(), QStringLiteral("Latitude: %1\n Lonitude: %2")
                                 .arg(QString::number(found.latitude(), 'g', 6), QString::number(found.longitude(), 'g', 6)));
    // A second click moves the marker and keeps its text.
    const QString text = marker->text();
    mouse(QEvent::MouseButtonPress, at + QPoint(30, 0), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(item->foundMarker(), marker);
    QCOMPARE(marker->text(), text);
    QCOMPARE(lat.count(), 2);

    // The pencil switches the finder off, with the pin's button and the found marker.
    QPointer<MapMarker> guard(marker);
    // The guard is checked straight after the click without waiting, so the found marker has to be
    // deleted within it.
    pencil->click();
    QVERIFY(item->drawLineMode());
    QVERIFY(!item->findCoordinateMode());
    QVERIFY(!pin->isChecked());
    QVERIFY(guard.isNull());

    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPoint(20, 10), Qt::NoButton, Qt::LeftButton);
    GeoMapPolylineObject *drawn = item->drawnLine();
    QVERIFY(drawn);
    // A press and two moves give 2 points, not 3.
    QCOMPARE(drawn->pathSize(), 2);
    mouse(QEvent::MouseButtonRelease, at + QPoint(20, 10), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!item->drawnLine());
    // On release the line stops being the one in progress but stays on the map as an ordinary
    // object. It is the single one, since the found marker was removed with the finder.
    QCOMPARE(item->mapObjects().size(), 1);
    QCOMPARE(lat.count(), 2);

    // The pin switches the pencil off in turn.
    pin->click();
    QVERIFY(!pencil->isChecked());
    QVERIFY(!item->drawLineMode());
    QVERIFY(item->findCoordinateMode());
    // The pointer taken during drawing is still valid here because the finished line lives on in
    // the map's objects. The guard then shows that the eraser deletes it and doesn't merely hide
    // it.
    QPointer<GeoMapObject> line(drawn);
    map->toolButton(QStringLiteral("eraser"))->click();
    ZAV_TRY_VERIFY(line.isNull());
    QVERIFY(item->mapObjects().isEmpty());
}

void TestCartolo::clicksOnObjects()
{
    Cartolo *map = shownMap(QStringLiteral("strtzoom=\"8\" strtlat=\"50\" strtlon=\"7\""),
                            QStringLiteral("<Cartolo:MapMarker lat=\"50\" lon=\"7\" Name=\"a\" type=\"-1\" txt=\"Dock|&lt;b&gt;\"/>"));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    QSignalSpy items(map, &Cartolo::signalItemClicked);
    QSignalSpy mapClicks(item, &MapItem::signalMapClicked);
    const QPoint on = map->view()->mapFromScene(item->mapToScene(item->coordinateToScreenPosition(QGeoCoordinate(50, 7)) + QPointF(5, 5)));
    mouse(QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(items.count(), 1);
    QCOMPARE(items.first().at(0).toString(), QStringLiteral("a"));
    QCOMPARE(items.first().at(1).toBool(), true);
    QVERIFY(!map->infoBar()->isHidden());
    // The part before the bar is set in bold and the next one follows on its own line. The
    // entities in the screen decode to a literal <b>, which has to be escaped again or the label
    // would read it as formatting.
    QCOMPARE(map->infoBar()->textLabel()->text(), QStringLiteral("<b>Dock</b><br>&lt;b&gt;"));

    // A press elsewhere released on the marker grabs nothing: a click on the map.
    mouse(QEvent::MouseButtonPress, on + QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    // No move event is sent in between, so the map counts this as a click although the release is
    // 100 pixels away from the press.
    mouse(QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(items.count(), 1);
    QCOMPARE(mapClicks.count(), 1);
    QVERIFY(map->infoBar()->isHidden());
}

void TestCartolo::contextMenu()
{
    Cartolo *map = shownMap(QStringLiteral("strtzoom=\"8\" strtlat=\"50\" strtlon=\"7\""),
                            QStringLiteral("<Cartolo:MapMarker lat=\"50\" lon=\"7\" Name=\"a\" type=\"-1\" txt=\"A|1\"/>"
                                           "<Cartolo:MapMarker lat=\"50\" lon=\"7\" Name=\"b\" type=\"-1\" txt=\"B\"/>"));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    const QPointF on = item->coordinateToScreenPosition(QGeoCoordinate(50, 7)) + QPointF(5, 5);
    // Null means that no object lies at the position. Otherwise the caller owns the menu.
    QVERIFY(!item->createContextMenu(on + QPointF(100, 100)));
    std::unique_ptr<QMenu> menu(item->createContextMenu(on));
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    // Both markers lie on the same spot, and the menu lists each of them in the order of the
    // screen, so a covered one can still be reached.
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("A, 1"));
    QCOMPARE(actions.at(0)->property("mapObjectName").toString(), QStringLiteral("a"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("B"));
    QSignalSpy items(map, &Cartolo::signalItemClicked);
    actions.at(1)->trigger();
    QCOMPARE(items.count(), 1);
    QCOMPARE(items.first().first().toString(), QStringLiteral("b"));
    QCOMPARE(map->infoBar()->textLabel()->text(), QStringLiteral("<b>B</b>"));
    // The menu acts by name: an object removed meanwhile is not found.
    map->slotClearObjects();
    // The menu outlives the objects it was made from. Its actions hold names and not pointers,
    // which is why triggering one after the clear does nothing.
    actions.at(0)->trigger();
    QCOMPARE(items.count(), 1);
}

void TestCartolo::selectionBeforeAndAfterFirstShow()
{
    // The second marker has an empty Name, which is accepted, whereas a marker without the
    // attribute is dropped in markers().
    const QString children = QStringLiteral("<Cartolo:MapMarker lat=\"10\" lon=\"10\" Name=\"a\"/>"
                                            "<Cartolo:MapMarker lat=\"20\" lon=\"20\" Name=\"\"/>"
                                            "<Cartolo:MapMarker lat=\"30\" lon=\"30\" Name=\"b\"/>");
    std::unique_ptr<Cartolo> map(parseMap(&mSettings, QStringLiteral("strtzoom=\"4\""), children));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    QSignalSpy shown(item, &MapItem::signalObjectClicked);
    const QGeoCoordinate before = item->center();
    // The separator splits this into "a", an empty name and "b". The empty part isn't skipped: it
    // selects the marker with the empty name, which gives three signals.
    map->slotSelectionItem(QStringLiteral("a#SEP##SEP#b"), true);
    QCOMPARE(shown.count(), 3);
    QCOMPARE(item->center(), before);
    // Selecting moves the picture by -4,-4 from the normal -5,-30, and deselecting below restores
    // it.
    QCOMPARE(item->findMarker(QStringLiteral("a"))->offset(), QPoint(-9, -34));
    map->slotSelectionItem(QStringLiteral("a"), false);
    QCOMPARE(item->findMarker(QStringLiteral("a"))->offset(), QPoint(-5, -30));
    map->slotSelectionItem(QStringLiteral("nobody"), true);
    // Still 3: neither deselecting nor an unknown name emits the signal.
    QCOMPARE(shown.count(), 3);

    // Hands over ownership without creating a new map, so item and the signal spy stay valid.
    mMap = std::move(map);
    mMap->resize(300, 300);
    mMap->show();
    QVERIFY(QTest::qWaitForWindowExposed(mMap.get(), ZavTest::hangBoundMs()));
    // After the first show a selection centres on the last object selected.
    mMap->slotSelectionItem(QStringLiteral("a#SEP#b"), true);
    // The list ended in "b" at 30,30, so that marker and not "a" sets the centre.
    QVERIFY(qAbs(item->center().latitude() - 30) < 1e-9);
    QVERIFY(qAbs(item->center().longitude() - 30) < 1e-9);
}

void TestCartolo::layers_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("visible");
    // Objects: "p" without layer, "q" on L1, "r" on L2. The current layer starts as L1.
    QTest::newRow("another layer") << "L2" << true << "pr";
    QTest::newRow("the current layer changes nothing") << "L1" << true << "pq";
    QTest::newRow("an empty name changes nothing") << "" << true << "pq";
    QTest::newRow("the flag false changes nothing") << "L2" << false << "pq";
}

void TestCartolo::layers()
{
    QFETCH(QString, layer);
    QFETCH(bool, on);
    QFETCH(QString, visible);
    std::unique_ptr<Cartolo> map(parseMap(&mSettings, QString(),
                                          QStringLiteral("<Cartolo:MapMarker lat=\"1\" lon=\"1\" Name=\"p\"/>"
                                                         "<Cartolo:MapMarker lat=\"1\" lon=\"1\" Name=\"q\" layer=\"L1\"/>"
                                                         "<Cartolo:MapMarker lat=\"1\" lon=\"1\" Name=\"r\" layer=\"L2\"/>")));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    // Joins the names of the visible objects in screen order, so "pr" means p and r are visible
    // and q is hidden. It works although this map is never shown.
    auto shownNames = [item] {
        QString names;
        for (MapObjectInterface *o : item->hostObjects())
            names += dynamic_cast<GeoMapObject *>(o)->isVisible() ? o->name() : QString();
        return names;
    };
    map->slotSetLayer(QStringLiteral("L1"), true);
    QCOMPARE(shownNames(), QStringLiteral("pq"));
    // Unchecking the button hides the objects of any layer, so a later change of visibility can
    // only come from the layer call.
    map->toolButton(QStringLiteral("lines"))->setChecked(false);
    QCOMPARE(shownNames(), QString());
    map->slotSetLayer(layer, on);
    const bool changes = visible != QLatin1String("pq");
    // An effective layer change checks the button again and shows the objects. A call that changes
    // nothing leaves the button off and the objects hidden, which is why the names are compared
    // only in the first case.
    QCOMPARE(map->toolButton(QStringLiteral("lines"))->isChecked(), changes);
    if (changes)
        QCOMPARE(shownNames(), visible);
    // Showing all again shows the objects of no layer and of the current one.
    map->slotSetVisibleMarkersLines(true);
    QCOMPARE(shownNames(), changes ? visible : QStringLiteral("pq"));
}

void TestCartolo::clearingForgetsObjects()
{
    Cartolo *map = shownMap(QStringLiteral("coordFinder=\"1\" strtzoom=\"6\""),
                            QStringLiteral("<Cartolo:MapMarker lat=\"1\" lon=\"1\" Name=\"p\"/>"
                                           "<Cartolo:MapLine Name=\"l\" mkrs=\"p\"/>"));
    QVERIFY(map);
    MapItem *item = map->mapItem();
    map->toolButton(QStringLiteral("pin"))->click();
    mouse(QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(50, 50), Qt::LeftButton, Qt::NoButton);
    QVERIFY(item->foundMarker());
    // Removes one kind of object: the line survives although the marker it was built from is gone.
    map->slotClearObjects(MapObjectInterface::MarkerObject);
    MapLine *line = item->findLine(QStringLiteral("l"));
    QVERIFY(line);
    QCOMPARE(item->hostObjects().size(), 1);
    // The line looks its markers up again by name. With "p" gone none is found, and the path
    // becomes empty instead of keeping the old corner.
    line->slotUpdateMarkers();
    QVERIFY(line->path().isEmpty());
    QVERIFY(!item->findMarker(QStringLiteral("p")));
    // The found marker went with the markers; the next click makes a new one.
    ZAV_TRY_VERIFY(!item->foundMarker());
    mouse(QEvent::MouseButtonPress, QPoint(60, 50), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(60, 50), Qt::LeftButton, Qt::NoButton);
    QVERIFY(item->foundMarker());
    // Without an argument the call removes lines as well as markers, and the found marker has to
    // be forgotten at once.
    map->slotClearObjects();
    QVERIFY(!item->foundMarker());
    QVERIFY(item->mapObjects().isEmpty());
}

// Creates the QApplication that the widgets need and runs the slots. The class is declared in a
// source file, so its moc code has to be included after it.
QTEST_MAIN(TestCartolo)
#include "tst_cartolo.moc"
