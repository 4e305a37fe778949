// Dial gauges from screen XML: the skin and needle geometry chosen by "Type", the scale and value
// attributes, the overlay switch, the needle angle, every shipped skin, and by pixels the needle's
// direction, the centred skin and the pixmap cache over repaints and resizes.

#include "widgettestsupport.h"

#include "qtsvgpixmapcache.h"
#include "zavsvgdialgauge.h"

#include <QImage>
#include <QSvgRenderer>
#include <QTest>
#include <QtMath>
#include <QPainter>

using namespace WidgetTest;

namespace {

// Builds a screen with one Gauge element and returns its widget, or null when parsing fails. The
// size is left alone, so tests that look at pixels or pixmaps call resize() before they grab.
ZAVSvgDialGauge *parseGauge(Screen &screen, const QString &attributes)
{
    if (!screen.parse(QStringLiteral("<SubDisplay><Gauge Name=\"G\" %1/></SubDisplay>").arg(attributes)))
        return nullptr;
    return screen.find<ZAVSvgDialGauge>(QStringLiteral("G"));
}

// A square test canvas of 100 x 100: a filled square, or a bar from the pivot (50, 50) upward.
QByteArray squareSvg(const char *colour)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
                          "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"%1\"/></svg>")
        .arg(QLatin1String(colour))
        .toUtf8();
}

// The bar is 6 units wide and reaches 45 units up from the pivot. On a 200 x 200 gauge these
// double to 12 and 90 pixels, so samples at radius 30, 60 and 80 lie well inside it.
QByteArray barNeedleSvg()
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
                             "<rect x=\"47\" y=\"5\" width=\"6\" height=\"45\" fill=\"#0000ff\"/></svg>");
}

// The test skin on a gauge without a shipped skin: white face, blue bar needle, no shadow or overlay.
void loadTestSkin(ZAVSvgDialGauge *gauge)
{
    // Call this after parsing, since choosing a skin by Type loads pictures of its own. The
    // needle's origin is not touched here; callers set it to the middle of the canvas, where the
    // bar begins.
    gauge->background()->load(squareSvg("#ffffff"));
    gauge->needle()->load(barNeedleSvg());
    gauge->needleShadow()->load(QByteArray());
    gauge->overlay()->load(QByteArray());
}

// The pixel at distance radius from the pivot, turned clockwise by angle from straight up.
QColor pixelAlong(const QImage &image, QPointF pivot, double angle, double radius)
{
    const double rad = qDegreesToRadians(angle);
    // Sine drives x and cosine y because the angle starts at straight up and turns clockwise. With
    // pivot (100, 100), 60 degrees and radius 60 give pixel (152, 70).
    return image.pixelColor(qRound(pivot.x() + radius * std::sin(rad)), qRound(pivot.y() - radius * std::cos(rad)));
}

} // namespace

// Tests ending in _data supply the rows for the slot of the same name. Most tests reach the gauge
// through screen XML; a few use QtSvgDialGauge or QtSvgPixmapCache directly to check behaviour
// that needs no screen.
class TestZAVSvgDialGauge : public QObject
{
    Q_OBJECT

private slots:
    void constructionDefaults();
    void type_data();
    void type();
    void needleAngle_data();
    void needleAngle();
    void minimumAndMaximumMoveTheValue();
    void lowerCaseValueFirst();
    void showOverlay_data();
    void showOverlay();
    void otherElementIgnored();
    void shippedSkins_data();
    void shippedSkins();
    void needleDirectionByPixels_data();
    void needleDirectionByPixels();
    void wideWidgetCentresTheSkin();
    void pixmapCacheKeptOverRepaints();
    void equalMinimumAndMaximumPaints();
    void pixmapCacheOfInvalidData();
};

void TestZAVSvgDialGauge::constructionDefaults()
{
    // A bare gauge, without XML, has angles equal to its range, 0 to 100; the angles of the real
    // dials come with the skin type.
    QtSvgDialGauge gauge;
    QCOMPARE(gauge.minimum(), 0.0);
    QCOMPARE(gauge.maximum(), 100.0);
    QCOMPARE(gauge.startAngle(), 0.0);
    QCOMPARE(gauge.endAngle(), 100.0);
    QCOMPARE(gauge.needleOriginX(), 0.5);
    QVERIFY(gauge.showOverlay());
    QCOMPARE(gauge.sizeHint(), QSize(400, 400));
    QCOMPARE(gauge.minimumSizeHint(), QSize(100, 100));
    QCOMPARE(gauge.sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    // Each coordinate of the origin is a fraction of the canvas and is held within 0 to 1, so -1
    // becomes 0 and 3 becomes 1.
    gauge.setNeedleOrigin(-1, 3);
    QCOMPARE(gauge.needleOriginX(), 0.0);
    QCOMPARE(gauge.needleOriginY(), 1.0);
    gauge.setMaximum(50.9);
    // A QVariant holding the double 50.9 would round to 51 in toInt(), so 50 shows that the
    // property hands out an integer with the fraction cut off.
    QCOMPARE(gauge.property("maximum").toInt(), 50);
}

void TestZAVSvgDialGauge::type_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("skin");
    QTest::addColumn<double>("originX");
    QTest::addColumn<double>("originY");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<bool>("loaded");
    // Without a Type the gauge uses the Tachometer skin and its geometry.
    QTest::newRow("absent") << "" << "Tachometer" << 0.486 << 0.466 << -130.0 << 133.0 << true;
    QTest::newRow("thermometer") << "Type=\"Thermometer\"" << "Thermometer" << 0.456 << 0.459 << -90.0 << 150.0
                                 << true;
    // The pivot is low on the canvas, at about 0.836 of its height, and the sweep is symmetrical
    // about straight up.
    QTest::newRow("amperemeter 1") << "Type=\"AmperemeterType1\"" << "AmperemeterType1" << 0.5 << 0.8359659
                                   << -42.0 << 42.0 << true;
    QTest::newRow("tachometer 3") << "Type=\"TachometerType3\"" << "TachometerType3" << 0.486 << 0.466 << -130.0
                                  << 133.0 << true;
    // Geometry and pictures are chosen separately: the prefix Thermometer is enough for the pivot
    // and angles, but no pictures exist under this full name, so nothing is loaded.
    QTest::newRow("thermometer prefix") << "Type=\"ThermometerBig\"" << "ThermometerBig" << 0.456 << 0.459
                                        << -90.0 << 150.0 << false;
    // The lower-case name does not match the amperemeter's geometry and falls back to the
    // tachometer's, again without pictures.
    QTest::newRow("case matters") << "Type=\"amperemeter\"" << "amperemeter" << 0.486 << 0.466 << -130.0 << 133.0
                                  << false;
}

void TestZAVSvgDialGauge::type()
{
    QFETCH(QString, attributes);
    QFETCH(QString, skin);
    QFETCH(double, originX);
    QFETCH(double, originY);
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(bool, loaded);
    Screen screen;
    ZAVSvgDialGauge *gauge = parseGauge(screen, attributes);
    QVERIFY(gauge);
    QCOMPARE(gauge->skin(), skin);
    QCOMPARE(gauge->needleOriginX(), originX);
    QCOMPARE(gauge->needleOriginY(), originY);
    QCOMPARE(gauge->startAngle(), start);
    QCOMPARE(gauge->endAngle(), end);
    QCOMPARE(gauge->background()->isValid(), loaded);
    QCOMPARE(gauge->needle()->isValid(), loaded);
    // A paint without pictures draws nothing and survives.
    QVERIFY(!gauge->grab().isNull());
}

void TestZAVSvgDialGauge::needleAngle_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<double>("angle");
    QTest::newRow("default at 0") << "" << -130.0;
    QTest::newRow("default at 100") << "value=\"100\"" << 133.0;
    // The angle runs linearly from start to end: half of the 263 degrees between -130 and 133 is
    // 131.5, which gives 1.5.
    QTest::newRow("default at 50") << "value=\"50\"" << 1.5;
    // Values outside the range are held at its ends, so the needle never leaves the scale; -5 in
    // the next row stops at the start in the same way.
    QTest::newRow("clamped above") << "value=\"250\"" << 133.0;
    QTest::newRow("clamped below") << "value=\"-5\"" << -130.0;
    // 10 lies halfway between -20 and 40, so the needle stands at -90 + 240 / 2 = 30.
    QTest::newRow("thermometer") << "Type=\"Thermometer\" MinValue=\"-20\" MaxValue=\"40\" Value=\"10\"" << 30.0;
    QTest::newRow("amperemeter middle") << "Type=\"Amperemeter\" MinValue=\"0\" MaxValue=\"10\" Value=\"5\"" << 0.0;
    // Text that is no number counts as 0, which is the minimum here.
    QTest::newRow("not a number") << "value=\"abc\"" << -130.0;
    // An empty range has no fraction to compute, so the needle takes the start angle.
    QTest::newRow("minimum equals maximum") << "MinValue=\"0\" MaxValue=\"0\" value=\"7\"" << -130.0;
}

void TestZAVSvgDialGauge::needleAngle()
{
    QFETCH(QString, attributes);
    QFETCH(double, angle);
    Screen screen;
    ZAVSvgDialGauge *gauge = parseGauge(screen, attributes);
    QVERIFY(gauge);
    // The difference is compared with a fixed bound because QCOMPARE's tolerance for doubles is
    // relative and leaves no room around an expected 0, as in the amperemeter row.
    QVERIFY(qAbs(gauge->needleAngle() - angle) < 1e-9);
}

void TestZAVSvgDialGauge::minimumAndMaximumMoveTheValue()
{
    Screen screen;
    ZAVSvgDialGauge *gauge = parseGauge(screen, QStringLiteral("MinValue=\"50\""));
    QVERIFY(gauge);
    // No value is given, so the default of 0 is lifted to the new minimum of 50.
    QCOMPARE(gauge->value(), 50.0);
    // Data is accepted as well as the gauge's own element. The new maximum of 40 is below the
    // earlier minimum of 50, and the value follows the maximum down.
    gauge->applyXMLAttributes(QStringLiteral("Data"),
                              ScreenTest::attributes({{QStringLiteral("MaxValue"), QStringLiteral("40")}}),
                              &screen.settings, QString());
    QCOMPARE(gauge->maximum(), 40.0);
    QCOMPARE(gauge->value(), 40.0);
    // A decimal number in the C locale.
    gauge->applyXMLAttributes(QStringLiteral("Data"),
                              ScreenTest::attributes({{QStringLiteral("MinValue"), QStringLiteral("-2.5")},
                                                      {QStringLiteral("value"), QStringLiteral("1.25")}}),
                              &screen.settings, QString());
    QCOMPARE(gauge->minimum(), -2.5);
    // 1.25 is below the minimum of 50 set at the start, so it survives only if the new minimum is
    // in force when the value is limited.
    QCOMPARE(gauge->value(), 1.25);
}

void TestZAVSvgDialGauge::lowerCaseValueFirst()
{
    Screen screen;
    // Both spellings are given with the capital one first in the XML, so the result 20 comes from
    // the spelling and not from the order.
    ZAVSvgDialGauge *gauge = parseGauge(screen, QStringLiteral("Value=\"80\" value=\"20\""));
    QVERIFY(gauge);
    QCOMPARE(gauge->value(), 20.0);
}

void TestZAVSvgDialGauge::showOverlay_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("shown");
    QTest::newRow("absent") << "" << true;
    QTest::newRow("false") << "showOverlay=\"false\"" << false;
    QTest::newRow("0") << "showOverlay=\"0\"" << false;
    QTest::newRow("1") << "showOverlay=\"1\"" << true;
    QTest::newRow("True is not true") << "showOverlay=\"True\"" << false;
}

void TestZAVSvgDialGauge::showOverlay()
{
    QFETCH(QString, attributes);
    QFETCH(bool, shown);
    Screen screen;
    ZAVSvgDialGauge *gauge = parseGauge(screen, attributes);
    QVERIFY(gauge);
    QCOMPARE(gauge->showOverlay(), shown);
    gauge->resize(200, 200);
    // Grabbing forces a paint, and with it the creation of the pixmaps that are drawn.
    gauge->grab();
    // The overlay's pixmap is made only when the overlay is drawn.
    QCOMPARE(!gauge->overlay()->pixmap().isNull(), shown);
}

void TestZAVSvgDialGauge::otherElementIgnored()
{
    Screen screen;
    ZAVSvgDialGauge *gauge = parseGauge(screen, QStringLiteral("Type=\"Thermometer\" value=\"10\""));
    QVERIFY(gauge);
    gauge->applyXMLAttributes(QStringLiteral("Entry"),
                              ScreenTest::attributes({{QStringLiteral("value"), QStringLiteral("90")}}),
                              &screen.settings, QString());
    QCOMPARE(gauge->value(), 10.0);
    // An absent Type means Tachometer when a gauge is built, so the unchanged skin shows that this
    // element did not bring the default in.
    QCOMPARE(gauge->skin(), QStringLiteral("Thermometer"));
}

void TestZAVSvgDialGauge::shippedSkins_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QSize>("canvas");
    QTest::newRow("Thermometer") << "Thermometer" << QSize(330, 330);
    // The names are spelled as Type gives them, since the skin is looked up by its exact name.
    for (const char *name : {"Tachometer", "TachometerType1", "TachometerType2", "TachometerType3",
                             "TachometerType4", "TachometerType5"})
        QTest::newRow(name) << QString::fromLatin1(name) << QSize(210, 210);
    for (const char *name : {"Amperemeter", "AmperemeterType1", "AmperemeterType2"})
        QTest::newRow(name) << QString::fromLatin1(name) << QSize(226, 176);
}

void TestZAVSvgDialGauge::shippedSkins()
{
    QFETCH(QString, skin);
    QFETCH(QSize, canvas);
    QtSvgDialGauge gauge;
    gauge.setSkin(skin);
    QVERIFY(gauge.background()->isValid());
    QVERIFY(gauge.needleShadow()->isValid());
    QVERIFY(gauge.needle()->isValid());
    QVERIFY(gauge.overlay()->isValid());
    // The four pictures of a skin are layers of one gauge. A common canvas size keeps them aligned
    // when they are scaled, and lets one needle origin, given as a fraction, serve both needle and
    // shadow.
    QCOMPARE(gauge.background()->defaultSize(), canvas);
    QCOMPARE(gauge.needleShadow()->defaultSize(), canvas);
    QCOMPARE(gauge.needle()->defaultSize(), canvas);
    QCOMPARE(gauge.overlay()->defaultSize(), canvas);
}

void TestZAVSvgDialGauge::needleDirectionByPixels_data()
{
    QTest::addColumn<double>("angle");
    // None of the angles is 0 or 180, where a mirrored needle would look the same as a correct
    // one.
    QTest::newRow("60") << 60.0;
    QTest::newRow("-60") << -60.0;
    QTest::newRow("130") << 130.0;
    QTest::newRow("-42") << -42.0;
}

void TestZAVSvgDialGauge::needleDirectionByPixels()
{
    QFETCH(double, angle);
    Screen screen;
    ZAVSvgDialGauge *gauge = parseGauge(screen, QStringLiteral("Type=\"TestSkin\""));
    QVERIFY(gauge);
    loadTestSkin(gauge);
    // A type without known geometry gets the tachometer's pivot and angles, so these are replaced
    // after parsing to suit the test needle.
    gauge->setNeedleOrigin(0.5, 0.5);
    gauge->setStartAngle(angle);
    gauge->setEndAngle(angle + 100);
    // Value 0 is the minimum, which puts the needle exactly at the start angle; the end angle only
    // has to differ from it.
    gauge->setValue(0);
    gauge->resize(200, 200);
    const QImage image = gauge->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPointF pivot(100, 100);
    const QColor blue(0, 0, 255);
    for (double radius : {30.0, 60.0, 80.0})
        QCOMPARE(pixelAlong(image, pivot, angle, radius), blue);
    // Not mirrored, not turned the other way round.
    QCOMPARE(pixelAlong(image, pivot, -angle, 60.0), QColor(Qt::white));
    QCOMPARE(pixelAlong(image, pivot, angle + 180.0, 60.0), QColor(Qt::white));
}

void TestZAVSvgDialGauge::wideWidgetCentresTheSkin()
{
    Screen screen;
    ZAVSvgDialGauge *gauge = parseGauge(screen, QStringLiteral("Type=\"TestSkin\""));
    QVERIFY(gauge);
    gauge->background()->load(squareSvg("#ff0000"));
    // The largest square in 400 x 200 has a side of 200 and, centred, covers x from 100 to 299.
    // The samples at 101 and 298 lie just inside, those at 98 and 302 just outside.
    gauge->resize(400, 200);
    const QImage image = gauge->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor red(255, 0, 0);
    QCOMPARE(image.pixelColor(101, 100), red);
    QCOMPARE(image.pixelColor(298, 100), red);
    QCOMPARE(image.pixelColor(200, 1), red);
    QCOMPARE(image.pixelColor(200, 198), red);
    QVERIFY(image.pixelColor(98, 100) != red);
    QVERIFY(image.pixelColor(302, 100) != red);
    QCOMPARE(gauge->background()->pixmap().size(), QSize(200, 200));
}

void TestZAVSvgDialGauge::pixmapCacheKeptOverRepaints()
{
    Screen screen;
    ZAVSvgDialGauge *gauge = parseGauge(screen, QStringLiteral("value=\"30\""));
    QVERIFY(gauge);
    gauge->resize(200, 200);
    gauge->grab();
    // A pixmap's cache key changes when its content is made anew, so equal keys mean that the SVG
    // was not rendered again.
    const qint64 background = gauge->background()->pixmap().cacheKey();
    const qint64 shadow = gauge->needleShadow()->pixmap().cacheKey();
    const qint64 overlay = gauge->overlay()->pixmap().cacheKey();
    QVERIFY(!gauge->background()->pixmap().isNull());
    // A new value moves only the needle, so the pictures compared below must stay as they are.
    gauge->setValue(70);
    gauge->grab();
    gauge->grab();
    QCOMPARE(gauge->background()->pixmap().cacheKey(), background);
    QCOMPARE(gauge->needleShadow()->pixmap().cacheKey(), shadow);
    QCOMPARE(gauge->overlay()->pixmap().cacheKey(), overlay);

    // A new size makes the stored pixmaps useless. They are rendered once at 300 x 300 and then
    // kept again, as the last grab checks.
    gauge->resize(300, 300);
    gauge->grab();
    const qint64 resized = gauge->background()->pixmap().cacheKey();
    QVERIFY(resized != background);
    QVERIFY(gauge->overlay()->pixmap().cacheKey() != overlay);
    QCOMPARE(gauge->background()->pixmap().size(), QSize(300, 300));
    gauge->grab();
    QCOMPARE(gauge->background()->pixmap().cacheKey(), resized);
}

void TestZAVSvgDialGauge::equalMinimumAndMaximumPaints()
{
    Screen screen;
    ZAVSvgDialGauge *gauge = parseGauge(screen, QStringLiteral("Type=\"TestSkin\" MinValue=\"5\" MaxValue=\"5\""));
    QVERIFY(gauge);
    loadTestSkin(gauge);
    gauge->setNeedleOrigin(0.5, 0.5);
    gauge->setStartAngle(90);
    // The range holds just 5, so 12 becomes 5, and the needle stands at the start angle of 90
    // degrees, pointing right.
    gauge->setValue(12);
    QCOMPARE(gauge->value(), 5.0);
    QCOMPARE(gauge->needleAngle(), 90.0);
    gauge->resize(200, 200);
    const QImage image = gauge->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(pixelAlong(image, QPointF(100, 100), 90.0, 60.0), QColor(0, 0, 255));
}

void TestZAVSvgDialGauge::pixmapCacheOfInvalidData()
{
    QtSvgPixmapCache cache;
    // A failed load is reported by the return value and leaves the cache invalid; drawing it must
    // then neither make a pixmap nor touch the target.
    QVERIFY(!cache.load(QByteArrayLiteral("no picture")));
    QVERIFY(!cache.isValid());
    QPixmap target(50, 50);
    target.fill(Qt::white);
    {
        // The inner scope ends the painter before the target is read back.
        QPainter painter(&target);
        cache.draw(&painter, QRectF(0, 0, 50, 50));
    }
    QVERIFY(cache.pixmap().isNull());
    QCOMPARE(target.toImage().pixelColor(25, 25), QColor(Qt::white));
}

QTEST_MAIN(TestZAVSvgDialGauge)
#include "tst_zavsvgdialgauge.moc"
