// The white veil, the label pictures of the visible area and the scale bar.

#include "loopbackhttpserver.h"
#include "maplabellayer.h"
#include "mapscale.h"
#include "maptestsupport.h"
#include "mapwhitelayer.h"
#include "tilemap.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QtTest>
#include "testsupport.h"

using namespace MapTest;

// Tests what is drawn over the map tiles: the veil that whitens the map, the label picture fetched
// for the visible area and the scale bar. Maps are painted straight into an image and single
// pixels compared, mostly against a rendering without the overlay. The label tests let a loopback
// HTTP server answer, wait for signalNewImage or for a log entry, and then look at the picture and
// its offset. The offset collects the panning since the last accepted picture.
class TestMapOverlays : public QObject
{
    Q_OBJECT
private slots:
    void veil_data();
    void veil();
    void overlayDeletedBeforeMap();
    void labelUrl_data();
    void labelUrl();
    void burstGivesOneRequest();
    void badAnswersKeepPicture_data();
    void badAnswersKeepPicture();
    void olderAnswerNeverWins();
    void panAndVisibility();
    void labelsOnlyOverHttp();
    void scaleBar_data();
    void scaleBar();
    void scaleBarPainting();

private:
    static QImage render(TileMap *map);
};

// Paints the map into an image of its own size, with no scene or view. The image is filled first
// because a new QImage holds undefined pixels, which would make comparisons between two renderings
// unreliable.
QImage TestMapOverlays::render(TileMap *map)
{
    QImage image(map->size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    map->paint(&painter, nullptr, nullptr);
    return image;
}

void TestMapOverlays::veil_data()
{
    QTest::addColumn<int>("opacity");
    QTest::newRow("opacity 0 shows the map unchanged") << 0;
    QTest::newRow("opacity 128 lightens the map") << 128;
    QTest::newRow("opacity 255 hides the map") << 255;
}

void TestMapOverlays::veil()
{
    QFETCH(int, opacity);
    TileMap map;
    map.resize(300, 200);
    const QImage plain = render(&map);
    MapWhiteLayer veil;
    map.addMapOverlay(&veil);
    QSignalSpy changed(&veil, &MapWhiteLayer::signalOpacityChanged);
    veil.slotSetOpacity(opacity);
    QCOMPARE(changed.count(), 1);
    const QImage veiled = render(&map);
    const QColor base = plain.pixelColor(150, 100);
    // The veil is white blended over the map: each channel becomes (base * (255 - opacity) + 255 *
    // opacity) / 255. A base of 229 at opacity 128 gives (229 * 127 + 255 * 128) / 255 = 242. The
    // comparison allows 2 for rounding.
    const QColor expected((base.red() * (255 - opacity) + 255 * opacity) / 255,
                          (base.green() * (255 - opacity) + 255 * opacity) / 255,
                          (base.blue() * (255 - opacity) + 255 * opacity) / 255);
    QVERIFY2(near(veiled.pixelColor(150, 100), expected, 2), qPrintable(veiled.pixelColor(150, 100).name()));
    QVERIFY(near(veiled.pixelColor(299, 199), expected, 2));
    // A veil of opacity 0 must leave the whole picture identical, not merely close at the two
    // sampled pixels.
    if (opacity == 0)
        QCOMPARE(veiled, plain);
}

void TestMapOverlays::overlayDeletedBeforeMap()
{
    TileMap map;
    map.resize(100, 100);
    auto *veil = new MapWhiteLayer;
    map.addMapOverlay(veil);
    QCOMPARE(map.mapOverlays().size(), 1);
    delete veil;
    QVERIFY(map.mapOverlays().isEmpty());
    // Painting after the deletion would reach a dangling pointer if the map still held the veil
    // anywhere.
    render(&map);
    // And the other way round: an overlay outliving its map forgets it.
    MapWhiteLayer survivor;
    {
        TileMap shortLived;
        shortLived.addMapOverlay(&survivor);
        QCOMPARE(survivor.mapView(), &shortLived);
    }
    QVERIFY(!survivor.mapView());
}

void TestMapOverlays::labelUrl_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("url");
    // The values are width, height, then west, south, east and north in metres. Longitude 7 times
    // about 111194.93 metres per degree gives 778364.49, and 8.5 gives 945156.88.
    QTest::newRow("placeholders in order")
        << "http://labels/l?w=%1&h=%2&bbox=%3,%4,%5,%6" << QSizeF(800, 600)
        << "http://labels/l?w=800&h=600&bbox=778364.486512,6439062.595101,945156.876479,6658176.834409";
    // QString::arg() fills the lowest-numbered placeholder first, wherever it stands in the text,
    // so %2 before %1 still gets the height. Sizes use the short number format, which turns 1e7
    // into 1e+07, while the box keeps six decimals.
    QTest::newRow("placeholders out of order are filled lowest first")
        << "http://labels/%3/%4/%5/%6?size=%2x%1" << QSizeF(1280.5, 1e7)
        << "http://labels/778364.486512/6439062.595101/945156.876479/6658176.834409?size=1e+07x1280.5";
}

void TestMapOverlays::labelUrl()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QSizeF, size);
    QFETCH(QString, url);
    MapLabelLayer labels;
    labels.setUrl(urlTemplate);
    const QGeoRectangle box(QGeoCoordinate(51.25, 7.0), QGeoCoordinate(50.0, 8.5));
    QCOMPARE(labels.urlFor(box, size), url);
}

void TestMapOverlays::burstGivesOneRequest()
{
    LoopbackHttpServer server;
    server.setAnswer(QStringLiteral("/labels"), 200, solidPng(Qt::red, 40, 30));
    MapLabelLayer labels;
    labels.setUrl(server.baseUrl() + QStringLiteral("/labels?w=%1&h=%2&b=%3,%4,%5,%6"));
    QSignalSpy arrived(&labels, &MapLabelLayer::signalNewImage);
    const QGeoRectangle box(QGeoCoordinate(51, 7), QGeoCoordinate(50, 8));
    // The five calls run without returning to the event loop and differ in width, 40 to 44. The
    // single request must carry the last one, so w=44 proves that the newest view wins. The
    // picture is 40 wide regardless, since the server's answer is fixed.
    for (int i = 0; i < 5; ++i)
        labels.slotDownloadImage(box, QSizeF(40 + i, 30));
    QVERIFY(arrived.wait(ZavTest::hangBoundMs()));
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(server.requestLines().size(), 1);
    QVERIFY(server.requestLines().first().contains(QStringLiteral("w=44&h=30")));
    QCOMPARE(labels.image().size(), QSize(40, 30));
    QCOMPARE(labels.image().pixelColor(5, 5), QColor(Qt::red));
}

void TestMapOverlays::badAnswersKeepPicture_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("logged");
    // The body is a valid picture, so the status code alone has to cause the refusal.
    QTest::newRow("a server error with a PNG body") << 500 << solidPng(Qt::blue, 40, 30) << "HTTP status 500";
    QTest::newRow("an error page") << 200 << QByteArray("<html>busy</html>") << "no PNG picture";
    QTest::newRow("an empty answer") << 200 << QByteArray() << "no PNG picture";
    QTest::newRow("a JPEG is no PNG") << 200 << QByteArray() << "no PNG picture";
}

void TestMapOverlays::badAnswersKeepPicture()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, logged);
    // The JPEG row carries an empty body as a placeholder; the real bytes are produced here.
    // Without them it would repeat the empty answer row.
    if (QByteArray(QTest::currentDataTag()).contains("JPEG")) {
        QImage jpeg(40, 30, QImage::Format_RGB32);
        jpeg.fill(Qt::blue);
        QBuffer buffer(&body);
        buffer.open(QIODevice::WriteOnly);
        jpeg.save(&buffer, "JPG");
    }
    LogReader log;
    LoopbackHttpServer server;
    server.setAnswer(QStringLiteral("/good"), 200, solidPng(Qt::red, 40, 30));
    server.setAnswer(QStringLiteral("/bad"), status, body);
    MapLabelLayer labels;
    QSignalSpy arrived(&labels, &MapLabelLayer::signalNewImage);
    labels.setUrl(server.baseUrl() + QStringLiteral("/good?%1"));
    labels.slotStartDownload();
    QVERIFY(arrived.wait(ZavTest::hangBoundMs()));
    // Panning after the good picture gives an offset of (-3, -4). An accepted picture would reset
    // it to zero, so the final check shows that the bad answer changed neither picture nor offset.
    labels.slotPan(3, 4);
    labels.setUrl(server.baseUrl() + QStringLiteral("/bad?%1"));
    labels.slotStartDownload();
    // The log entry tells that the bad answer has been processed. Checking the signal count any
    // earlier would prove nothing.
    ZAV_TRY_COMPARE(log.count(logged), 1);
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(labels.image().pixelColor(5, 5), QColor(Qt::red));
    QCOMPARE(labels.offset(), QPointF(-3, -4));
}

void TestMapOverlays::olderAnswerNeverWins()
{
    LogReader log;
    LoopbackHttpServer server;
    server.setAnswer(QStringLiteral("/old"), 200, solidPng(Qt::red, 40, 30), 300);
    server.setAnswer(QStringLiteral("/new"), 200, solidPng(Qt::blue, 40, 30));
    MapLabelLayer labels;
    QSignalSpy arrived(&labels, &MapLabelLayer::signalNewImage);
    labels.setUrl(server.baseUrl() + QStringLiteral("/old?%1"));
    labels.slotStartDownload();
    // The second download starts while the first is still outstanding. The red answer is delayed
    // and comes last, yet it must not replace the blue one.
    labels.setUrl(server.baseUrl() + QStringLiteral("/new?%1"));
    labels.slotStartDownload();
    QVERIFY(arrived.wait(ZavTest::hangBoundMs()));
    // Waiting for this entry makes sure the late answer has come in before the count and colour
    // are checked.
    ZAV_TRY_COMPARE(log.count(QStringLiteral("Label picture of an older view dropped")), 1);
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(labels.image().pixelColor(5, 5), QColor(Qt::blue));
}

void TestMapOverlays::panAndVisibility()
{
    LoopbackHttpServer server;
    server.setAnswer(QStringLiteral("/l"), 200, solidPng(Qt::red, 40, 30));
    TileMap map;
    map.resize(100, 100);
    const QImage plain = render(&map);
    MapLabelLayer labels;
    map.addMapOverlay(&labels);
    labels.setUrl(server.baseUrl() + QStringLiteral("/l?%1"));
    QSignalSpy arrived(&labels, &MapLabelLayer::signalNewImage);
    labels.slotStartDownload();
    QVERIFY(arrived.wait(ZavTest::hangBoundMs()));
    QCOMPARE(labels.offset(), QPointF(0, 0));
    // Dragging moves the old picture with the map.
    labels.slotPan(-10, -5);
    labels.slotPan(-5, -5);
    // The offset is the negated sum of the pans: 10 + 5 = 15 across and 5 + 5 = 10 down.
    QCOMPARE(labels.offset(), QPointF(15, 10));
    QImage image = render(&map);
    // At offset (15, 10) the 40 x 30 picture covers x from 15 to 54 and y from 10 to 39. The four
    // pixels lie just inside and just outside two opposite corners.
    QCOMPARE(image.pixelColor(14, 9), plain.pixelColor(14, 9));
    QVERIFY(near(image.pixelColor(15, 10), Qt::red));
    QVERIFY(near(image.pixelColor(54, 39), Qt::red));
    QCOMPARE(image.pixelColor(55, 40), plain.pixelColor(55, 40));

    labels.slotSetVisible(false);
    // Hiding the labels emits signalNewImage as well, so the count rises from 1 to 2 without a
    // download.
    QCOMPARE(arrived.count(), 2);
    QCOMPARE(render(&map), plain);
    labels.slotSetVisible(true);
    // The picture and its offset survive being hidden, so the labels return in the same place
    // without a new request.
    QVERIFY(near(render(&map).pixelColor(15, 10), Qt::red));

    // A new picture starts again at the corner.
    labels.slotStartDownload();
    QVERIFY(arrived.wait(ZavTest::hangBoundMs()));
    QCOMPARE(labels.offset(), QPointF(0, 0));
}

void TestMapOverlays::labelsOnlyOverHttp()
{
    LogReader log;
    MapLabelLayer labels;
    QSignalSpy arrived(&labels, &MapLabelLayer::signalNewImage);
    QTemporaryDir dir;
    // The file holds a valid PNG, so the refusal can only come from the scheme of the address.
    ZavTest::writeFile(dir.path() + QStringLiteral("/l.png"), solidPng(Qt::red, 40, 30));
    labels.setUrl(QStringLiteral("file://") + dir.path() + QStringLiteral("/l.png?%1"));
    labels.slotStartDownload();
    QCOMPARE(log.count(QStringLiteral("Labels are fetched over http or https only")), 1);
    QCOMPARE(arrived.count(), 0);
    QVERIFY(labels.image().isNull());
}

void TestMapOverlays::scaleBar_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("length");
    // At the equator one pixel spans about 156543 / 2^13 = 19.11 metres at zoom 13, so 1000 metres
    // take 52.33 pixels. Zoom 14 halves both the span and the label, which leaves the same length.
    QTest::newRow("zoom 13") << 13 << 0.0 << "1 km" << 52.330658186717294;
    QTest::newRow("zoom 14") << 14 << 0.0 << "500 m" << 52.330658186717294;
    QTest::newRow("zoom 18") << 18 << 0.0 << "25 m" << 41.86452654937384;
    QTest::newRow("zoom 23") << 23 << 0.0 << "1 m" << 53.58659398319851;
    // Zooms 0 and 24 fall outside the label table and get 1 km, but the length still follows the
    // real zoom: far below a pixel here, over 100000 pixels at 24.
    QTest::newRow("zoom 0 falls back to 1 km") << 0 << 0.0 << "1 km" << 0.006388019798183263;
    QTest::newRow("zoom 24 falls back to 1 km") << 24 << 0.0 << "1 km" << 107173.18796639702;
    // The ground covered by a pixel shrinks with the cosine of the latitude; cos 60° is 0.5, so
    // the bar doubles.
    QTest::newRow("zoom 13 at latitude 60 is twice as long") << 13 << 60.0 << "1 km" << 104.66131637343457;
    QTest::newRow("zoom 7 shares 50 km with zoom 8") << 7 << 0.0 << "50 km" << 40.88332670837289;
    QTest::newRow("zoom 8") << 8 << 0.0 << "50 km" << 81.76665341674578;
}

void TestMapOverlays::scaleBar()
{
    QFETCH(int, zoom);
    QFETCH(double, latitude);
    QFETCH(QString, label);
    QFETCH(double, length);
    MapScale scale;
    QCOMPARE(scale.boundingRect(), QRectF(0, 0, 100, 14));
    scale.setScale(zoom, latitude);
    QCOMPARE(scale.label(), label);
    // The tolerance is relative for lengths above 1 and absolute below, so the tiny bar of zoom 0
    // and the huge one of zoom 24 can share one check.
    QVERIFY2(qAbs(scale.barLength() - length) < 1e-6 * qMax(1.0, length), qPrintable(QString::number(scale.barLength(), 'g', 17)));
}

void TestMapOverlays::scaleBarPainting()
{
    // Zoom 13 at the equator: 52 pixels, five blocks of 10 pixels ending at the right edge.
    MapScale scale;
    scale.setScale(13, 0.0);
    QImage image(100, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scale.paint(&painter, nullptr, nullptr);
    painter.end();
    const int blackAlpha = QColor(0, 0, 0, 150).alpha();
    // Blocks alternate from the right edge: dark at 90 to 99, light at 80 to 89, dark at 70 to 79,
    // light at 60 to 69, dark at 50 to 59. The samples at 95, 85, 75 and 55 sit in the middle of
    // their blocks.
    QCOMPARE(image.pixelColor(95, 12).alpha(), blackAlpha);
    QCOMPARE(image.pixelColor(95, 12).red(), 0);
    QVERIFY(image.pixelColor(85, 12).red() > 200);
    QCOMPARE(image.pixelColor(75, 12).red(), 0);
    QCOMPARE(image.pixelColor(55, 12).red(), 0);
    QCOMPARE(image.pixelColor(45, 12).alpha(), 0);
    // Pixel 49 is just left of the fifth block. It must stay empty although the 52.33 pixel length
    // would reach it, because whole 10 pixel blocks are drawn.
    QCOMPARE(image.pixelColor(49, 12).alpha(), 0);
}

QTEST_MAIN(TestMapOverlays)
#include "tst_mapoverlays.moc"
