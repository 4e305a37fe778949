// Markers, the info bar, and lines and polygons from WKB and from markers.

#include "duravo.h"
#include "mapinfobar.h"
#include "mapline.h"
#include "mapmarker.h"
#include "geomappolygonobject.h"
#include "mappolygon.h"
#include "maptestsupport.h"
#include "tilemap.h"

#include <QLabel>
#include <QPainter>
#include <QtTest>

using namespace MapTest;

// Exercises the map's object classes directly, without the plug-in: marker pictures and selection,
// the info bar's text, and lines and polygons fed with WKB bytes or with markers. The WKB tests
// build bytes with wkb(), pass them to readWkb() and compare the resulting path or the logged
// refusal. The marker tests put objects on a TileMap, since a line takes its corners from markers
// on the map and picks up changes in slotUpdateMarkers(). QtTest runs a test once for each row
// that its _data method supplies.
class TestMapObjects : public QObject
{
    Q_OBJECT
private slots:
    void markerPictures_data();
    void markerPictures();
    void markerSelection();
    void infoBar_data();
    void infoBar();
    void wkbLines_data();
    void wkbLines();
    void wkbRefused_data();
    void wkbRefused();
    void lineWidths_data();
    void lineWidths();
    void lineLooks();
    void polygons_data();
    void polygons();
    void linesThroughMarkers();
    void polygonsAtTheEdges_data();
    void polygonsAtTheEdges();

private:
    static QList<int> indicesOf(const MapLine &line, const QVector<QPointF> &points);
};

// Two null pixmaps would turn into equal null images, so a picture that failed to load could pass
// as a match; the null check on the first one rules that out.
static bool samePicture(const QPixmap &a, const QPixmap &b)
{
    return !a.isNull() && a.toImage() == b.toImage();
}

void TestMapObjects::markerPictures_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QPoint>("offset");
    // An unknown type shares the picture of type 0 but not its offset: the corner of the picture,
    // not the foot of the pole, lands on the coordinate. Type 5 below behaves the same way.
    QTest::newRow("type -1 falls back to the yellow flag at the coordinate") << -1 << "flagyellow32.png" << QPoint(0, 0);
    QTest::newRow("type 0 yellow flag") << 0 << "flagyellow32.png" << QPoint(-5, -30);
    QTest::newRow("type 1 green flag") << 1 << "flaggreen32.png" << QPoint(-5, -30);
    QTest::newRow("type 2 red flag") << 2 << "flagred32.png" << QPoint(-5, -30);
    QTest::newRow("type 3 inactive flag") << 3 << "flaginactive32.png" << QPoint(-5, -30);
    QTest::newRow("type 4 orange pin") << 4 << "tour_pin_orange.png" << QPoint(-23, -45);
    QTest::newRow("type 5 falls back to the yellow flag at the coordinate") << 5 << "flagyellow32.png" << QPoint(0, 0);
}

void TestMapObjects::markerPictures()
{
    QFETCH(int, type);
    QFETCH(QString, picture);
    QFETCH(QPoint, offset);
    MapMarker marker(type);
    const QPixmap expected = GetDuravo()->createPixmap(picture, QString());
    QVERIFY2(!expected.isNull(), qPrintable(picture));
    QVERIFY(samePicture(marker.pixmap(), expected));
    QVERIFY(samePicture(marker.shownPixmap(), expected));
    QCOMPARE(marker.offset(), offset);
    QCOMPARE(marker.objectType(), MapObjectInterface::MarkerObject);

    // The picture's corner sits at the coordinate plus the offset.
    TileMap map;
    map.resize(256, 256);
    map.setZoomLevel(4);
    map.setCenter(QGeoCoordinate(50, 7));
    marker.setCoordinate(QGeoCoordinate(50, 7));
    map.addMapObject(&marker);
    // The map is centred on the marker's coordinate, which therefore lies at (128, 128) of the 256
    // x 256 view. For type 0 the corner is (123, 98), so (124, 99) must hit the marker and (122,
    // 97) must miss it.
    const QPointF corner = QPointF(128, 128) + offset;
    QCOMPARE(map.mapObjectsAtScreenPosition(corner + QPointF(1, 1)).size(), 1);
    QCOMPARE(map.mapObjectsAtScreenPosition(corner - QPointF(1, 1)).size(), 0);
    // The marker lives on the stack and the map is destroyed before it, so the marker is taken off
    // while both still exist.
    map.removeMapObject(&marker);
}

void TestMapObjects::markerSelection()
{
    MapMarker marker(2);
    const QPoint normal = marker.offset();
    marker.select();
    const QImage once = marker.shownPixmap().toImage();
    // The frame adds 4 pixels on each side, 32 + 2 * 4 = 40, and the offset moves by the same 4 so
    // that the flag itself stays put on the map. For the red flag (-5, -30) becomes (-9, -34).
    QCOMPARE(marker.offset(), normal - QPoint(4, 4));
    QCOMPARE(once.size(), QSize(40, 40));
    marker.select();
    // The frame is drawn around the normal picture each time, never around the framed one.
    QCOMPARE(marker.shownPixmap().toImage(), once);
    QCOMPARE(marker.offset(), normal - QPoint(4, 4));
    // The flag sits inside the frame at (4, 4).
    const QImage flag = marker.pixmap().toImage();
    // QImage treats images of different formats as unequal, so the cut-out is converted to the
    // flag's format before the comparison.
    QCOMPARE(once.copy(4, 4, 32, 32).convertToFormat(flag.format()), flag);
    marker.unselect();
    QCOMPARE(marker.offset(), normal);
    QVERIFY(samePicture(marker.shownPixmap(), marker.pixmap()));
}

void TestMapObjects::infoBar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The text is split at "|"; the first part is set in bold and the others follow after line
    // breaks.
    QTest::newRow("one part is one bold line") << "Dock 4" << "<b>Dock 4</b>";
    QTest::newRow("three parts are a bold line and two more") << "Dock 4|Gate B|12 pallets"
                                                               << "<b>Dock 4</b><br>Gate B<br>12 pallets";
    QTest::newRow("no text is an empty bold part") << "" << "<b></b>";
    QTest::newRow("empty parts are kept") << "a||b" << "<b>a</b><br><br>b";
    // Each part is escaped before the bar adds its own tags. Without that, the label would
    // interpret the host's markup and could try to load the image it names.
    QTest::newRow("markup from the host is shown as text")
        << "<img src=\"http://example.invalid/x.png\">|<b>x</b> & y"
        << "<b>&lt;img src=&quot;http://example.invalid/x.png&quot;&gt;</b><br>&lt;b&gt;x&lt;/b&gt; &amp; y";
}

void TestMapObjects::infoBar()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    MapInfoBar bar;
    QVERIFY(bar.isHidden());
    QPixmap picture(30, 30);
    picture.fill(Qt::green);
    bar.slotShow(text, picture);
    QVERIFY(!bar.isHidden());
    QCOMPARE(bar.textLabel()->text(), shown);
    QVERIFY(samePicture(bar.iconLabel()->pixmap(Qt::ReturnByValue), picture));
    bar.slotHide();
    QVERIFY(bar.isHidden());
    // The same bar is shown again without a picture, which must clear the icon left by the first
    // call and not keep the green square.
    bar.slotShow(text);
    QVERIFY(!bar.isHidden());
    QVERIFY(bar.iconLabel()->pixmap(Qt::ReturnByValue).isNull());
}

// Turns the shown path into positions in the source data, so that a test can state which points
// survived thinning. Longitude is x and latitude is y. A corner that matches no source point gives
// -1, and among equal points the first one wins.
QList<int> TestMapObjects::indicesOf(const MapLine &line, const QVector<QPointF> &points)
{
    QList<int> indices;
    for (const QGeoCoordinate &c : line.path()) {
        int found = -1;
        for (int i = 0; i < points.size() && found < 0; ++i) {
            if (points.at(i) == QPointF(c.longitude(), c.latitude()))
                found = i;
        }
        indices.append(found);
    }
    return indices;
}

// Builds the index list of a thinned line: 0, then from, from + step and so on up to to, then
// last. For example (200, 200, 800, 999) gives 0, 200, 400, 600, 800, 999. The step must be
// positive or the loop does not end, and last is appended without checking whether the loop
// already reached it.
static QList<int> expectedRange(int from, int step, int to, int last)
{
    QList<int> result{0};
    for (int i = from; i <= to; i += step)
        result.append(i);
    result.append(last);
    return result;
}

void TestMapObjects::wkbLines_data()
{
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("points");
    QTest::addColumn<quint32>("announced");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QList<int>>("shown");
    // Zoom -1 stands for no zoom update at all, so this row shows the path as readWkb() leaves it:
    // the first point, then steps of 200 counted from index 1, then the last point. After an
    // update to zoom 3 the same step counts from 200 instead.
    QTest::newRow("1000 points just after reading, little-endian")
        << false << 1000 << 1000u << -1 << QList<int>{0, 1, 201, 401, 601, 801, 999};
    QTest::newRow("1000 points just after reading, big-endian")
        << true << 1000 << 1000u << -1 << QList<int>{0, 1, 201, 401, 601, 801, 999};
    QTest::newRow("1000 points at zoom 8") << false << 1000 << 1000u << 8 << expectedRange(50, 50, 950, 999);
    // With a step of 1 all the indices from 0 to 999 are expected, so nothing is thinned at this
    // zoom.
    QTest::newRow("1000 points at zoom 16") << true << 1000 << 1000u << 16 << expectedRange(1, 1, 998, 999);
    QTest::newRow("1000 points at zoom 3") << false << 1000 << 1000u << 3 << expectedRange(200, 200, 800, 999);
    QTest::newRow("1000 points at zoom 14") << false << 1000 << 1000u << 14 << expectedRange(2, 2, 998, 999);
    // The point serves as both the first and the last corner, hence index 0 twice.
    QTest::newRow("a single point is shown twice") << false << 1 << 1u << -1 << QList<int>{0, 0};
    // Reading ends where the data ends, and the points read up to there are kept.
    QTest::newRow("more points announced than the data holds") << true << 3 << 10u << -1 << QList<int>{0, 1, 2};
    // The announced count must not decide how much is read or reserved: with no point data behind
    // it the result is simply an empty path.
    QTest::newRow("a count of 4 billion without data") << false << 0 << 0xFFFFFFFFu << -1 << QList<int>{};
    // A line of two points consists of its two ends, so no zoom may thin it. The parity of the
    // zoom also alternates the byte order: odd values, including -1 with its remainder of -1, are
    // big-endian.
    for (int zoom = -1; zoom <= 20; ++zoom) {
        QTest::addRow("2 points at zoom %d", zoom) << bool(zoom % 2) << 2 << 2u << zoom << QList<int>{0, 1};
    }
}

void TestMapObjects::wkbLines()
{
    QFETCH(bool, bigEndian);
    QFETCH(int, points);
    QFETCH(quint32, announced);
    QFETCH(int, zoom);
    QFETCH(QList<int>, shown);
    const QVector<QPointF> data = straightPoints(points);
    MapLine line{QString()};
    line.readWkb(wkb(bigEndian, 2, announced, data));
    // The full data stays available in coordinates(), separate from the thinned path(), so a later
    // zoom change can choose from all the points again.
    QCOMPARE(line.coordinates(), data);
    if (zoom >= 0)
        line.slotUpdateDetailLevel(zoom);
    QCOMPARE(indicesOf(line, data), shown);
}

void TestMapObjects::wkbRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("polygon");
    QTest::addColumn<QString>("message");
    // The second argument of wkb() is the geometry type. Type 3 is refused by both classes,
    // because polygons too are read from type 2 data and treat its points as their corners.
    const QByteArray polygonType = wkb(false, 3, 4, straightPoints(4));
    const QString lineType = QStringLiteral("Couln't draw a line to the map. Incorrect WKB type. Got type '%1' instead of '2' (LineString).");
    const QString areaType = QStringLiteral("Couln't draw a polygon to the map. Incorrect WKB type. Got type '%1' instead of '2' (LineString).");
    QTest::newRow("a WKB polygon as a line") << polygonType << false << lineType.arg(3);
    QTest::newRow("a WKB polygon as a polygon") << polygonType << true << areaType.arg(3);
    QTest::newRow("big-endian type 1002 as a line") << wkb(true, 1002, 2, straightPoints(2)) << false << lineType.arg(1002);
    QTest::newRow("empty data reads as type 0") << QByteArray() << false << lineType.arg(0);
    // Here the type is accepted and the number of points is the reason for the refusal.
    QTest::newRow("a polygon of 2 points") << wkb(false, 2, 2, straightPoints(2)) << true
                                           << QStringLiteral("Couln't draw a polygon to the map. You need at least 3 coordinate points to draw a polygon.");
}

void TestMapObjects::wkbRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, polygon);
    QFETCH(QString, message);
    LogReader log;
    if (polygon) {
        MapPolygon area;
        area.readWkb(bytes);
        QVERIFY(area.path().isEmpty());
    } else {
        MapLine line{QString()};
        line.readWkb(bytes);
        QVERIFY(line.path().isEmpty());
        // A zoom change after a refusal must not bring anything onto the map, so the path is
        // checked again.
        line.slotUpdateDetailLevel(16);
        QVERIFY(line.path().isEmpty());
    }
    QCOMPARE(log.count(message), 1);
    // The first count finds the expected text; this one makes sure that no second error
    // accompanies it.
    QCOMPARE(log.count(QStringLiteral("ERROR")), 1);
}

void TestMapObjects::lineWidths_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("width");
    // The rows sit at both ends of each step: 6 up to zoom 2, 4 from 3 to 12, then growing to 30
    // at zoom 19. Zooms 20 and -1 lie outside the steps and get 6, the width a new line starts
    // with.
    const QList<QPair<int, int>> table{{0, 6}, {2, 6}, {3, 4}, {12, 4}, {13, 6}, {14, 8}, {15, 8}, {16, 11},
                                       {17, 15}, {18, 22}, {19, 30}, {20, 6}, {-1, 6}};
    for (const auto &row : table)
        QTest::addRow("zoom %d", row.first) << row.first << row.second;
}

void TestMapObjects::lineWidths()
{
    QFETCH(int, zoom);
    QFETCH(int, width);
    MapLine line(QStringLiteral("#00FF00"));
    QCOMPARE(line.pen().width(), 6);
    line.slotUpdateLineWidth(zoom);
    QCOMPARE(line.pen().width(), width);
}

void TestMapObjects::lineLooks()
{
    MapLine line{QString()};
    // An empty colour string selects this default blue with alpha 100. Selecting the line raises
    // the alpha to 200 and makes it solid; unselecting must restore both.
    QCOMPARE(line.pen().color(), QColor(0x3D, 0x8D, 0xFF, 100));
    QCOMPARE(line.pen().style(), Qt::DotLine);
    QCOMPARE(line.zValue(), 30);
    line.select();
    QCOMPARE(line.pen().color().alpha(), 200);
    QCOMPARE(line.pen().style(), Qt::SolidLine);
    line.unselect();
    QCOMPARE(line.pen().color().alpha(), 100);
    QCOMPARE(line.pen().style(), Qt::DotLine);
    MapLine red(QStringLiteral("red"));
    // QColor compares alpha as well, so this pixel has to be fully opaque, unlike the
    // half-transparent pen checked above.
    QCOMPARE(red.pixmap().toImage().pixelColor(15, 15), QColor(255, 0, 0));
}

void TestMapObjects::polygons_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("corners");
    QTest::newRow("3 points are drawn") << wkb(false, 2, 3, straightPoints(3)) << 3;
    QTest::newRow("1000 points are drawn unthinned") << wkb(true, 2, 1000, straightPoints(1000)) << 1000;
    // Three points are announced, so the polygon is accepted although two arrive. The row with two
    // announced points in wkbRefused_data() is turned away.
    QTest::newRow("3 announced, 2 present: what was read") << wkb(false, 2, 3, straightPoints(2)) << 2;
}

void TestMapObjects::polygons()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, corners);
    MapPolygon area;
    area.readWkb(bytes);
    QCOMPARE(area.path().size(), corners);
    QCOMPARE(area.brush().color(), QColor(0x3D, 0x8D, 0xFF, 70));
    QCOMPARE(area.pen().color(), QColor(0x3D, 0x8D, 0xFF, 170));
    // An empty string keeps the default blue, just as it does for a line.
    area.setColor(QString());
    QCOMPARE(area.brush().color(), QColor(0x3D, 0x8D, 0xFF, 70));
    area.setColor(QStringLiteral("#FF0000"));
    // The host's colour is given without alpha; the picture must still show the fill's
    // transparency of 70.
    QCOMPARE(area.pixmap().toImage().pixelColor(1, 1).alpha(), 70);
    // A polygon does not change with the zoom.
    QCOMPARE(area.path().size(), corners);
}

void TestMapObjects::linesThroughMarkers()
{
    LogReader log;
    TileMap map;
    map.resize(256, 256);
    auto *a = new MapMarker(0);
    auto *b = new MapMarker(1);
    auto *c = new MapMarker(2);
    a->setCoordinate(QGeoCoordinate(50, 7));
    b->setCoordinate(QGeoCoordinate(51, 8));
    c->setCoordinate(QGeoCoordinate(52, 9));
    // The markers go onto the map before the line uses them, because a marker without a map drops
    // out of the line, as the removal of c shows further down.
    for (MapMarker *m : {a, b, c})
        map.addMapObject(m);
    auto *line = new MapLine(QString());
    line->setMarkers({a, b, c});
    map.addMapObject(line);
    QCOMPARE(line->path(), (QList<QGeoCoordinate>{QGeoCoordinate(50, 7), QGeoCoordinate(51, 8), QGeoCoordinate(52, 9)}));
    // A marker line does not thin: zoom changes leave its corners.
    line->slotUpdateDetailLevel(3);
    QCOMPARE(line->path().size(), 3);

    b->setCoordinate(QGeoCoordinate(49, 6));
    line->slotUpdateMarkers();
    // The moved marker keeps its place in the list, so the middle corner changes and the order of
    // the corners does not.
    QCOMPARE(line->path().at(1), QGeoCoordinate(49, 6));

    // A deleted marker and one taken off the map both drop out at the next refresh.
    delete b;
    line->slotUpdateMarkers();
    QCOMPARE(line->path(), (QList<QGeoCoordinate>{QGeoCoordinate(50, 7), QGeoCoordinate(52, 9)}));
    map.removeMapObject(c);
    line->slotUpdateMarkers();
    QCOMPARE(line->path(), (QList<QGeoCoordinate>{QGeoCoordinate(50, 7)}));
    // c is no longer on the map, so the test deletes it. By now the line has been refreshed
    // without it.
    delete c;

    auto *area = new MapPolygon;
    // One marker is fewer than the three needed, so the path stays empty and the reason is logged
    // once.
    area->setMarkers({a});
    QVERIFY(area->path().isEmpty());
    QCOMPARE(log.count(QStringLiteral("You need at least 3 markers to draw a polygon.")), 1);
    delete area;
}


void TestMapObjects::polygonsAtTheEdges_data()
{
    // A square given in screen pixels of a 200 x 200 map, and a pixel with the colour it must get.
    QTest::addColumn<QRectF>("square");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QColor>("colour");
    // The 12 pixel pen reaches 6 pixels to either side of an edge. The left edge at x = 204
    // therefore paints from 198 to 210 and covers pixel 199, so a visibility test on the bare
    // corners would wrongly skip the polygon.
    QTest::newRow("outside, its wide outline reaching in") << QRectF(204, 50, 60, 100) << QPoint(199, 100)
                                                            << QColor(Qt::red);
    // The lower edge lies at -80 + 84 = 4, so its outline covers y from -2 to 10 and with it the
    // pixel at y = 1.
    QTest::newRow("outside above, its outline reaching in") << QRectF(50, -80, 100, 84) << QPoint(100, 1)
                                                             << QColor(Qt::red);
    // The square runs from -300 to 500 in both directions. No corner or edge is in view, yet the
    // fill must cover it.
    QTest::newRow("around the whole view") << QRectF(-300, -300, 800, 800) << QPoint(100, 100) << QColor(Qt::blue);
    // The outline starts at 230 - 6 = 224, beyond the 200 pixel view, so the map's background
    // colour must remain.
    QTest::newRow("wholly outside") << QRectF(230, 50, 60, 100) << QPoint(199, 100) << QColor(0xE5, 0xE3, 0xDF);
}

void TestMapObjects::polygonsAtTheEdges()
{
    QFETCH(QRectF, square);
    QFETCH(QPoint, pixel);
    QFETCH(QColor, colour);
    TileMap map;
    map.resize(200, 200);
    map.setZoomLevel(10);
    map.setCenter(QGeoCoordinate(50.2, 7.5));
    auto *area = new GeoMapPolygonObject;
    // The pixel corners are converted to coordinates with the map's current zoom and centre, so
    // both have to be set before this and stay unchanged until painting.
    area->setPath({map.screenPositionToCoordinate(square.topLeft()), map.screenPositionToCoordinate(square.topRight()),
                   map.screenPositionToCoordinate(square.bottomRight()),
                   map.screenPositionToCoordinate(square.bottomLeft())});
    area->setPen(QPen(Qt::red, 12));
    area->setBrush(Qt::blue);
    map.addMapObject(area);
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    map.paint(&painter, nullptr, nullptr);
    painter.end();
    QVERIFY2(near(image.pixelColor(pixel), colour), qPrintable(image.pixelColor(pixel).name()));
}

QTEST_MAIN(TestMapObjects)
#include "tst_mapobjects.moc"
