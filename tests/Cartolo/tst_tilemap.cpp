// The tile map: projection and view, hit lists of overlapping objects, and tiles from a loopback
// HTTP server.

#include "geomappixmapobject.h"
#include "geomappolygonobject.h"
#include "geomappolylineobject.h"
#include "loopbackhttpserver.h"
#include "maptestsupport.h"
#include "tilemap.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QtTest>
#include "testsupport.h"

using namespace MapTest;

// Drives a TileMap directly, without a scene or a view: a test sets size, zoom and centre, then
// reads back coordinates, hit lists, tile counters or a picture painted into an image. Tests that
// fetch tiles prepare the answers on a loopback server first, because setting the URL template
// starts the requests at once, and wait for the pending count to fall to zero before they judge
// the cache. Functions ending in _data supply the rows for the test of the same name. Each test
// builds its own map and server, so neither cache nor view carries over from one test to the next.
class TestTileMap : public QObject
{
    Q_OBJECT
private slots:
    void projection_data();
    void projection();
    void viewport_data();
    void viewport();
    void panAndZoomLimits();
    void hitListOrder();
    void lineAndPolygonHits_data();
    void lineAndPolygonHits();
    void tilesFromServer();
    void missingTileAskedAgain();
    void fileTemplateRefused();
    void emptyTemplateDrawsObjects();
    void tilesLeavingViewAborted();
    void cacheBound();
    void tileSizeBounds_data();
    void tileSizeBounds();
    void cacheBoundInBytes();

private:
    static QImage render(TileMap *map);
};

// Calls paint() with null option and widget, so the map's painting must not depend on either. The
// image takes its size from the map, which therefore has to be resized first. What the map leaves
// unpainted stays black.
QImage TestTileMap::render(TileMap *map)
{
    QImage image(map->size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    map->paint(&painter, nullptr, nullptr);
    return image;
}

void TestTileMap::projection_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<QPointF>("screen");
    // The world is 256 * 2^zoom pixels wide, so one pixel at zoom 18 spans 360 / 67108864, about
    // 0.0000054 degrees. The rows that use it show whether single pixels survive the arithmetic at
    // the deepest zoom.
    const double pixel18 = 360.0 / (256.0 * (1 << 18));
    QTest::newRow("centre at zoom 0") << 0 << 0.0 << 0.0 << QPointF(128, 128);
    // Longitude -180 has to come back as -180 and not as +180, though both name the same meridian:
    // the test also converts the screen position back.
    QTest::newRow("north-west corner of the world at zoom 0") << 0 << 85.05112877980659 << -180.0 << QPointF(0, 0);
    // At zoom 3 the world is 2048 pixels wide, so 90 degrees are 512 pixels, added to the centre
    // of the view at 128.
    QTest::newRow("a quarter east at zoom 3") << 3 << 0.0 << 90.0 << QPointF(128 + 512, 128);
    // This latitude lies an eighth of the world's height above the equator: 2048 / 8 = 256 pixels,
    // and north is towards smaller y. The target is outside the 256 pixel view, so positions must
    // not be clipped to it.
    QTest::newRow("a mercator latitude at zoom 3") << 3 << 40.97989806962013 << 0.0 << QPointF(128, 128 - 256);
    QTest::newRow("one pixel east at zoom 18") << 18 << 0.0 << pixel18 << QPointF(129, 128);
    QTest::newRow("ten pixels west at zoom 18") << 18 << 0.0 << -10 * pixel18 << QPointF(118, 128);
}

void TestTileMap::projection()
{
    QFETCH(int, zoom);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(QPointF, screen);
    TileMap map;
    map.resize(256, 256);
    map.setZoomLevel(zoom);
    map.setCenter(QGeoCoordinate(0, 0));
    const QPointF p = map.coordinateToScreenPosition(QGeoCoordinate(lat, lon));
    // The expected positions are relative to a 256 by 256 view centred on 0,0, whose middle is
    // 128,128. The failure text prints nine decimals, enough to see a deviation near the limit of
    // a millionth of a pixel.
    QVERIFY2(qAbs(p.x() - screen.x()) < 1e-6 && qAbs(p.y() - screen.y()) < 1e-6,
             qPrintable(QStringLiteral("%1,%2").arg(p.x(), 0, 'f', 9).arg(p.y(), 0, 'f', 9)));
    const QGeoCoordinate back = map.screenPositionToCoordinate(screen);
    // The limit of 1e-9 degrees is far below a pixel even at zoom 18, where a pixel is about
    // 5.4e-6 degrees wide.
    QVERIFY(qAbs(back.latitude() - lat) < 1e-9);
    QVERIFY(qAbs(back.longitude() - lon) < 1e-9);
}

void TestTileMap::viewport_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QGeoCoordinate>("center");
    QTest::addColumn<QGeoCoordinate>("topLeft");
    QTest::addColumn<QGeoCoordinate>("bottomRight");
    // World and view are both 512 pixels wide here. The left edge must read -180 and the right
    // edge +180; wrapping both to the same value would give a rectangle without width.
    QTest::newRow("the whole world at zoom 1")
        << 1 << QSizeF(512, 512) << QGeoCoordinate(0, 0) << QGeoCoordinate(85.05112877980659, -180)
        << QGeoCoordinate(-85.05112877980659, 180);
    QTest::newRow("a quarter of the world's width at zoom 2")
        << 2 << QSizeF(256, 256) << QGeoCoordinate(0, 0) << QGeoCoordinate(40.97989806962013, -45)
        << QGeoCoordinate(-40.97989806962013, 45);
    // 512 of 2048 pixels are 90 degrees, so a centre at 45 east gives edges at 0 and 90. The
    // height of 256 pixels reaches a sixteenth of the world, 128 pixels, to either side of the
    // equator.
    QTest::newRow("a wide strip at zoom 3")
        << 3 << QSizeF(512, 256) << QGeoCoordinate(0, 45) << QGeoCoordinate(21.943045533438177, 0)
        << QGeoCoordinate(-21.943045533438177, 90);
}

void TestTileMap::viewport()
{
    QFETCH(int, zoom);
    QFETCH(QSizeF, size);
    QFETCH(QGeoCoordinate, center);
    QFETCH(QGeoCoordinate, topLeft);
    QFETCH(QGeoCoordinate, bottomRight);
    TileMap map;
    map.resize(size);
    map.setZoomLevel(zoom);
    map.setCenter(center);
    const QGeoRectangle view = map.viewport();
    QVERIFY2(qAbs(view.topLeft().latitude() - topLeft.latitude()) < 1e-9, qPrintable(view.toString()));
    QVERIFY2(qAbs(view.topLeft().longitude() - topLeft.longitude()) < 1e-9, qPrintable(view.toString()));
    QVERIFY2(qAbs(view.bottomRight().latitude() - bottomRight.latitude()) < 1e-9, qPrintable(view.toString()));
    QVERIFY2(qAbs(view.bottomRight().longitude() - bottomRight.longitude()) < 1e-9, qPrintable(view.toString()));
}

void TestTileMap::panAndZoomLimits()
{
    TileMap map;
    map.resize(256, 256);
    map.setZoomLevel(2);
    map.setCenter(QGeoCoordinate(0, 0));
    // The spy starts after the set-up calls, so the counts below cover the pans alone.
    QSignalSpy changed(&map, &TileMap::viewChanged);
    // At zoom 2 the world is 1024 pixels wide: 256 pixels to the right move the centre 90 degrees
    // east.
    map.pan(256, 0);
    QCOMPARE(changed.count(), 1);
    QVERIFY(qAbs(map.center().longitude() - 90.0) < 1e-9);
    QVERIFY(qAbs(map.center().latitude()) < 1e-9);
    // Panning east across the date line comes back from the west.
    map.pan(512, 0);
    QVERIFY(qAbs(map.center().longitude() + 90.0) < 1e-9);
    // The poles are not reachable in this projection: the centre stops at the edge of the world.
    map.pan(0, -100000);
    QVERIFY(qAbs(map.center().latitude() - 85.05112877980659) < 1e-9);
    // A pan by nothing must not signal a change: the count stays at three, one for each of the
    // pans before it. A needless signal would make listeners work for an unchanged view.
    map.pan(0, 0);
    QCOMPARE(changed.count(), 3);

    // Levels outside the range are clamped, not ignored: 25 becomes 18, and -3 becomes 0.
    map.setZoomLevel(25);
    QCOMPARE(map.zoomLevel(), map.maximumZoomLevel());
    QCOMPARE(map.maximumZoomLevel(), 18);
    map.setZoomLevel(-3);
    QCOMPARE(map.zoomLevel(), map.minimumZoomLevel());
    QCOMPARE(map.minimumZoomLevel(), 0);
    // An invalid coordinate must not replace the centre, since the projection would have nothing
    // to compute from.
    map.setCenter(QGeoCoordinate());
    QVERIFY(map.center().isValid());
}

// Makes a red square of 20 pixels whose offset of -10,-10 puts its middle on the coordinate, so it
// covers about 10 pixels to each side at any zoom. The caller owns it until it is added to a map.
static GeoMapPixmapObject *square(const QGeoCoordinate &at, int z)
{
    auto *o = new GeoMapPixmapObject;
    QPixmap p(20, 20);
    p.fill(Qt::red);
    o->setPixmap(p);
    o->setOffset(QPoint(-10, -10));
    o->setCoordinate(at);
    o->setZValue(z);
    return o;
}

void TestTileMap::hitListOrder()
{
    TileMap map;
    map.resize(256, 256);
    map.setZoomLevel(5);
    map.setCenter(QGeoCoordinate(50, 7));
    const QGeoCoordinate c(50, 7);

    GeoMapPixmapObject *top = square(c, 50);
    GeoMapPixmapObject *upper = square(c, 50);
    auto *area = new GeoMapPolygonObject;
    // At zoom 5 a degree of longitude is 8192 / 360, about 22.8 pixels. The polygon reaches 2
    // degrees, some 45 pixels, to either side of the centre, so the point 30 pixels to the right
    // is still inside it while the squares end at 10.
    area->setPath({QGeoCoordinate(52, 5), QGeoCoordinate(52, 9), QGeoCoordinate(48, 9), QGeoCoordinate(48, 5)});
    area->setZValue(10);
    auto *line = new GeoMapPolylineObject;
    line->setPen(QPen(Qt::blue, 6));
    line->setPath({QGeoCoordinate(50, 0), QGeoCoordinate(50, 14)});
    line->setZValue(30);
    // The highest z value of all, so a hit list that forgot to check visibility would show it at
    // the end.
    GeoMapPixmapObject *hidden = square(c, 60);
    hidden->setVisible(false);

    // Added out of z order on purpose: the list is ordered by z value, then by insertion.
    map.addMapObject(top);
    map.addMapObject(line);
    map.addMapObject(area);
    map.addMapObject(upper);
    map.addMapObject(hidden);
    // The object list keeps the order of insertion and includes the invisible object; z values
    // matter for the hit list alone.
    QCOMPARE(map.mapObjects(), (QList<GeoMapObject *>{top, line, area, upper, hidden}));

    const QPointF at = map.coordinateToScreenPosition(c);
    // Lowest z value first: 10, 30, then the two squares at 50 in the order they were added. A
    // caller that wants the topmost object has to take the last entry.
    QCOMPARE(map.mapObjectsAtScreenPosition(at), (QList<GeoMapObject *>{area, line, top, upper}));
    // Outside the pictures only the polygon and the line are left.
    QCOMPARE(map.mapObjectsAtScreenPosition(at + QPointF(30, 0)), (QList<GeoMapObject *>{area, line}));

    // Removing gives the object back; deleting takes it off the map.
    map.removeMapObject(top);
    QVERIFY(!top->mapView());
    delete top;
    // Deleted while still on the map: the object must leave the map's list by itself, or the list
    // would keep a dangling pointer.
    delete upper;
    QCOMPARE(map.mapObjects(), (QList<GeoMapObject *>{line, area, hidden}));
    // The guard turns null when the line is destroyed. It is read without returning to the event
    // loop, so clearing has to delete the objects at once and not later.
    QPointer<GeoMapObject> guard(line);
    map.clearMapObjects();
    QVERIFY(guard.isNull());
    QVERIFY(map.mapObjects().isEmpty());
}

void TestTileMap::lineAndPolygonHits_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<int>("hits");
    // The line runs east-west through the centre with a pen of 10 pixels: 5 + 3 pixels reach.
    QTest::newRow("on the line") << QPointF(0, 0) << 2;
    QTest::newRow("8 pixels beside the line") << QPointF(0, 8) << 2;
    QTest::newRow("9 pixels beside the line, inside the polygon") << QPointF(0, 9) << 1;
    // The line starts at x = 78 and the point is at 128 - 60 = 68. That is 10 pixels before the
    // end, more than the reach of 8.
    QTest::newRow("beyond the end of the line, inside the polygon") << QPointF(-60, 0) << 1;
    // The polygon ends 100 pixels below the centre, so 120 is outside it.
    QTest::newRow("outside both") << QPointF(0, 120) << 0;
}

void TestTileMap::lineAndPolygonHits()
{
    QFETCH(QPointF, offset);
    QFETCH(int, hits);
    TileMap map;
    map.resize(256, 256);
    map.setZoomLevel(0);
    map.setCenter(QGeoCoordinate(0, 0));
    auto *line = new GeoMapPolylineObject;
    line->setPen(QPen(Qt::blue, 10));
    // The paths are given as screen positions converted to coordinates, which keeps the distances
    // in the rows exact pixels. Size, zoom and centre must be set before, because the conversion
    // uses them.
    line->setPath({map.screenPositionToCoordinate(QPointF(78, 128)), map.screenPositionToCoordinate(QPointF(178, 128))});
    auto *area = new GeoMapPolygonObject;
    area->setPath({map.screenPositionToCoordinate(QPointF(28, 28)), map.screenPositionToCoordinate(QPointF(228, 28)),
                   map.screenPositionToCoordinate(QPointF(228, 228)), map.screenPositionToCoordinate(QPointF(28, 228))});
    map.addMapObject(line);
    map.addMapObject(area);
    QCOMPARE(map.mapObjectsAtScreenPosition(QPointF(128, 128) + offset).size(), hits);
}

void TestTileMap::tilesFromServer()
{
    LoopbackHttpServer server;
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    // The index runs through the columns first: i = 2 gives x = 0, y = 1, so blue is the lower
    // left tile. The four tiles fill the 512 by 512 view exactly at zoom 1.
    for (int i = 0; i < 4; ++i)
        server.setAnswer(QStringLiteral("/tiles/1/%1/%2.png").arg(i % 2).arg(i / 2), 200, solidPng(colors[i]));
    TileMap map;
    map.resize(512, 512);
    map.setZoomLevel(1);
    map.setCenter(QGeoCoordinate(0, 0));
    map.setTileUrlTemplate(server.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png"));
    ZAV_TRY_COMPARE(map.cachedTileCount(), 4);
    QCOMPARE(map.pendingTileCount(), 0);
    const QImage image = render(&map);
    QVERIFY(near(image.pixelColor(128, 128), Qt::red));
    QVERIFY(near(image.pixelColor(384, 128), Qt::green));
    QVERIFY(near(image.pixelColor(128, 384), Qt::blue));
    QVERIFY(near(image.pixelColor(384, 384), Qt::yellow));
    // Tiles sit exactly on their pixel grid.
    QVERIFY(near(image.pixelColor(255, 255), Qt::red));
    QVERIFY(near(image.pixelColor(256, 256), Qt::yellow));

    // Moving by half a tile shifts the pictures with the view; no tile is fetched twice.
    map.pan(128, 0);
    const QImage moved = render(&map);
    // After the pan the left edge shows world pixel 128, still in the red tile; x = 200 shows
    // pixel 328, which lies in the green one starting at 256.
    QVERIFY(near(moved.pixelColor(0, 10), Qt::red));
    QVERIFY(near(moved.pixelColor(200, 10), Qt::green));
    ZAV_TRY_COMPARE(map.pendingTileCount(), 0);
    QCOMPARE(server.requestLines().filter(QStringLiteral("/tiles/1/0/0.png")).size(), 1);
}

void TestTileMap::missingTileAskedAgain()
{
    LogReader log;
    LoopbackHttpServer server;
    server.setAnswer(QStringLiteral("/t/1/0/0.png"), 200, solidPng(Qt::red));
    // Status 200 with a body that cannot be decoded: it has to count as a missing tile just like
    // the 404.
    server.setAnswer(QStringLiteral("/t/1/1/0.png"), 200, "this is no picture");
    server.setAnswer(QStringLiteral("/t/1/0/1.png"), 200, solidPng(Qt::blue));
    // 1/1/1 is not served: 404.
    TileMap map;
    map.resize(512, 512);
    map.setZoomLevel(1);
    map.setCenter(QGeoCoordinate(0, 0));
    // Painted before there is a template, this is the reference for places without a tile,
    // whatever background the map draws.
    const QImage empty = render(&map);
    map.setTileUrlTemplate(server.baseUrl() + QStringLiteral("/t/{z}/{x}/{y}.png"));
    // Waits for the four requests first and for their end second. The cache count alone would not
    // show that the two failing answers have been dealt with.
    ZAV_TRY_COMPARE(server.requestLines().size(), 4);
    ZAV_TRY_COMPARE(map.pendingTileCount(), 0);
    QCOMPARE(map.cachedTileCount(), 2);
    const QImage image = render(&map);
    QVERIFY(near(image.pixelColor(128, 128), Qt::red));
    QCOMPARE(image.pixelColor(384, 128), empty.pixelColor(384, 128));
    QCOMPARE(image.pixelColor(384, 384), empty.pixelColor(384, 384));

    // The next change of view asks for the two missing tiles again, not for the others.
    server.setAnswer(QStringLiteral("/t/1/1/1.png"), 200, solidPng(Qt::yellow));
    // One pixel is enough: the same four tiles stay in view, and the change itself triggers the
    // new requests for those not in the cache.
    map.pan(1, 0);
    ZAV_TRY_COMPARE(map.cachedTileCount(), 3);
    ZAV_TRY_COMPARE(map.pendingTileCount(), 0);
    // Two requests for each failed tile, one per view, and still one for the cached tile: failures
    // are neither remembered for good nor repeated without a change of view.
    QCOMPARE(server.requestLines().filter(QStringLiteral("/t/1/1/1.png")).size(), 2);
    QCOMPARE(server.requestLines().filter(QStringLiteral("/t/1/1/0.png")).size(), 2);
    QCOMPARE(server.requestLines().filter(QStringLiteral("/t/1/0/0.png")).size(), 1);
    QVERIFY(near(render(&map).pixelColor(384, 384), Qt::yellow));
}

void TestTileMap::fileTemplateRefused()
{
    LogReader log;
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/1/0"));
    QVERIFY(solidPng(Qt::red).size() > 0);
    // The picture really exists where the template points, so a map that read local files would
    // show red instead of passing by chance.
    ZavTest::writeFile(dir.path() + QStringLiteral("/1/0/0.png"), solidPng(Qt::red));
    TileMap map;
    map.resize(512, 512);
    map.setZoomLevel(1);
    const QImage empty = render(&map);
    map.setTileUrlTemplate(QStringLiteral("file://") + dir.path() + QStringLiteral("/{z}/{x}/{y}.png"));
    QCOMPARE(map.pendingTileCount(), 0);
    map.pan(10, 10);
    map.setZoomLevel(2);
    QCOMPARE(map.pendingTileCount(), 0);
    QCOMPARE(map.cachedTileCount(), 0);
    // This does not restore the first centre: 10 pixels at zoom 2 are half as many degrees as at
    // zoom 1. The comparison below therefore also needs a background that does not depend on the
    // position.
    map.pan(-10, -10);
    map.setZoomLevel(1);
    QCOMPARE(render(&map), empty);
    // The refusal is logged once when the template is set; the pans and zooms after it must not
    // repeat the warning.
    QCOMPARE(log.count(QStringLiteral("WARNING")), 1);
    QCOMPARE(log.count(QStringLiteral("over http or https only")), 1);
}

void TestTileMap::emptyTemplateDrawsObjects()
{
    TileMap map;
    map.resize(256, 256);
    map.setZoomLevel(3);
    map.setTileUrlTemplate(QString());
    const QImage empty = render(&map);
    // No centre is set in this test, so the square at 0,0 appears in the middle of the view
    // because a new map starts there.
    map.addMapObject(square(QGeoCoordinate(0, 0), 1));
    const QImage image = render(&map);
    QCOMPARE(map.pendingTileCount(), 0);
    QVERIFY(near(image.pixelColor(128, 128), Qt::red));
    QCOMPARE(image.pixelColor(10, 10), empty.pixelColor(10, 10));
}

void TestTileMap::tilesLeavingViewAborted()
{
    LoopbackHttpServer server;
    for (int i = 0; i < 4; ++i)
        server.setAnswer(QStringLiteral("/slow/1/%1/%2.png").arg(i % 2).arg(i / 2), 200, solidPng(Qt::red), -1);
    TileMap map;
    map.resize(512, 512);
    map.setZoomLevel(1);
    map.setTileUrlTemplate(server.baseUrl() + QStringLiteral("/slow/{z}/{x}/{y}.png"));
    // Checked without waiting: requests count as pending from the moment the template is set.
    QCOMPARE(map.pendingTileCount(), 4);
    // The requests must have reached the server before the zoom changes, so that running transfers
    // are given up and not merely queued ones.
    ZAV_TRY_COMPARE(server.requestLines().size(), 4);
    // At zoom 10 none of the four is visible: their requests go, the new ones end with 404.
    map.setZoomLevel(10);
    ZAV_TRY_COMPARE(map.pendingTileCount(), 0);
    // Zero also shows that none of the four red pictures was kept after its tile left the view.
    QCOMPARE(map.cachedTileCount(), 0);
}

void TestTileMap::cacheBound()
{
    LoopbackHttpServer server;
    const QByteArray png = solidPng(Qt::green, 8, 8);
    for (int x = 0; x < 32; ++x) {
        for (int y = 0; y < 32; ++y)
            server.setAnswer(QStringLiteral("/c/5/%1/%2.png").arg(x).arg(y), 200, png);
    }
    TileMap map;
    // 32 by 18 tiles: more than the cache holds.
    map.resize(32 * 256, 18 * 256);
    map.setZoomLevel(5);
    map.setCenter(QGeoCoordinate(0, 0));
    map.setTileUrlTemplate(server.baseUrl() + QStringLiteral("/c/{z}/{x}/{y}.png"));
    QCOMPARE(map.pendingTileCount(), 32 * 18);
    ZAV_TRY_COMPARE(map.pendingTileCount(), 0);
    // One request for each of the 576 tiles: a tile dropped from the full cache while still in
    // view must not be fetched again, or the map would load without end.
    QCOMPARE(server.requestLines().size(), 32 * 18);
    // Exactly the capacity, neither more nor less: the cache drops tiles one for one and is not
    // emptied when it is full.
    QCOMPARE(map.cachedTileCount(), int(TileMap::TileCacheCapacity));
}

void TestTileMap::tileSizeBounds_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("bytes"); // of the cached picture; 0: refused
    QTest::addColumn<QString>("warning");
    // A cached picture is counted at 4 bytes per pixel: 256 * 256 * 4 = 262144. Rows with larger
    // pictures expect the same number, because they are scaled down before they are stored.
    const qint64 tile = qint64(TileMap::TileSize) * TileMap::TileSize * 4;
    const int side = TileMap::MaximumTileSide;
    QTest::newRow("a tile of the tile size") << solidPng(Qt::red) << tile << QString();
    QTest::newRow("one pixel larger: scaled down") << solidPng(Qt::red, 257, 257) << tile << QString();
    QTest::newRow("the largest picture: scaled down") << solidPng(Qt::red, side, side) << tile << QString();
    // The width alone is over the limit; at 16 pixels high the picture has a small area, so
    // checking the area would let it pass.
    QTest::newRow("one pixel wider than the largest")
        << solidPng(Qt::red, side + 1, 16) << qint64(0) << QStringLiteral("larger than %1 x %1").arg(side);
    // Decoded, 8000 * 8000 pixels at 4 bytes would take 256 million bytes. The answer itself is
    // short, so the limit on its length does not catch it; the picture's dimensions must.
    QFile huge(QFINDTESTDATA("data/tile-8000x8000.png"));
    QVERIFY(huge.open(QIODevice::ReadOnly));
    QTest::newRow("8000 by 8000 pixels in a quarter megabyte")
        << huge.readAll() << qint64(0) << QStringLiteral("a picture of 8000 x 8000 pixels");
    // Bytes after the picture's end are not read by the decoder.
    QByteArray atBound = solidPng(Qt::red);
    atBound.append(int(TileMap::MaximumTileBytes - atBound.size()), '\0');
    QTest::newRow("an answer of the largest length") << atBound << tile << QString();
    // A single char is added, which appends one zero byte. The string literal "\0" would append
    // nothing, and this row would repeat the one before.
    QTest::newRow("an answer one byte longer")
        << atBound + '\0' << qint64(0) << QStringLiteral("larger than %1 bytes").arg(TileMap::MaximumTileBytes);
}

void TestTileMap::tileSizeBounds()
{
    QFETCH(QByteArray, answer);
    QFETCH(qint64, bytes);
    QFETCH(QString, warning);
    LogReader log;
    // Warnings are counted from here, so lines that are already in the log do not matter.
    const int warningsBefore = log.count(QStringLiteral("WARNING"));
    LoopbackHttpServer server;
    server.setAnswer(QStringLiteral("/b/0/0/0.png"), 200, answer);
    TileMap map;
    map.resize(256, 256);
    map.setZoomLevel(0);
    map.setCenter(QGeoCoordinate(0, 0));
    map.setTileUrlTemplate(server.baseUrl() + QStringLiteral("/b/{z}/{x}/{y}.png"));
    // At zoom 0 the world is the single tile 0/0/0, which fills the view.
    QCOMPARE(map.pendingTileCount(), 1);
    ZAV_TRY_COMPARE(map.pendingTileCount(), 0);
    QCOMPARE(map.cachedTileCount(), bytes > 0 ? 1 : 0);
    QCOMPARE(map.cachedTileBytes(), bytes);
    if (bytes > 0) {
        // The corner pixel is red only if the picture, scaled or not, covers the tile to its last
        // row and column.
        QVERIFY(near(render(&map).pixelColor(255, 255), Qt::red));
        QCOMPARE(log.count(QStringLiteral("WARNING")), warningsBefore);
    } else {
        // A refused answer gives exactly one warning, and the text must name the limit that was
        // hit, so a refusal for another reason does not pass.
        QCOMPARE(log.count(QStringLiteral("WARNING")), warningsBefore + 1);
        QCOMPARE(log.count(warning), 1);
    }
}

void TestTileMap::cacheBoundInBytes()
{
    // Pictures of 16 bits per channel take twice the room of a plain tile: half as many fit.
    QImage deep(TileMap::TileSize, TileMap::TileSize, QImage::Format_RGBA64);
    deep.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(deep.save(&buffer, "PNG"));
    LoopbackHttpServer server;
    for (int x = 0; x < 32; ++x) {
        // The view is 16 rows high around the boundary between rows 15 and 16, so it needs rows 8
        // to 23, hence the 8 added to y.
        for (int y = 0; y < 16; ++y)
            server.setAnswer(QStringLiteral("/d/5/%1/%2.png").arg(x).arg(y + 8), 200, png);
    }
    TileMap map;
    map.resize(32 * 256, 16 * 256);
    map.setZoomLevel(5);
    map.setCenter(QGeoCoordinate(0, 0));
    map.setTileUrlTemplate(server.baseUrl() + QStringLiteral("/d/{z}/{x}/{y}.png"));
    QCOMPARE(map.pendingTileCount(), 32 * 16);
    ZAV_TRY_COMPARE(map.pendingTileCount(), 0);
    // A picture takes 256 * 256 * 8 = 524288 bytes here, so the limit in bytes is reached at half
    // the count. The 512 tiles in view are more than that.
    QCOMPARE(map.cachedTileCount(), int(TileMap::TileCacheCapacity / 2));
    // Half the capacity at double size fills the limit to the last byte, which ties the constants
    // together: changing the capacity without the bytes makes this fail.
    QCOMPARE(map.cachedTileBytes(), TileMap::TileCacheBytes);
}

// The tests use QPixmap, which needs a GUI application object, so the main function must not be
// the guiless one.
QTEST_MAIN(TestTileMap)
#include "tst_tilemap.moc"
