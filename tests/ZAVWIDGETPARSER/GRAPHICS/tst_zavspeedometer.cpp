// Speedometers from screen XML: the scale's ends and major intervals, the zone colours by their
// pixels, the needle's colour and direction, a value past the scale's end, the dial without texts,
// a scale whose ends coincide, and one paint per update.

#include "widgettestsupport.h"

#include "zavspeedometer.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QtMath>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Builds a screen with one Speedometer element named S and gives the widget found under that name
// a fixed 300 x 300 size, so that the pixel tests have a known geometry. Returns null when the XML
// does not parse or the widget is not found, so callers check the pointer before using it. The
// attributes are pasted into the tag as they are and must be valid XML.
ZAVSpeedometer *parseSpeedometer(Screen &screen, const QString &attributes)
{
    if (!screen.parse(QStringLiteral("<SubDisplay><Speedometer Name=\"S\" %1/></SubDisplay>").arg(attributes)))
        return nullptr;
    auto *speedometer = screen.find<ZAVSpeedometer>(QStringLiteral("S"));
    if (speedometer)
        speedometer->resize(300, 300);
    return speedometer;
}

// Grabbing the viewport makes it paint without being shown, and keeps pixel positions in the same
// coordinates as the dial, which a scroll area paints on its viewport. The conversion drops the
// alpha channel, leaving plain colours to compare.
QImage paintedImage(ZAVSpeedometer *speedometer)
{
    return speedometer->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixel at the given screen angle (Qt arc degrees: counter-clockwise from 3 o'clock) and
// distance from the dial's centre, as a fraction of the dial's side.
QColor pixelAtArc(const QImage &image, ZAVSpeedometer *speedometer, double degrees, double radius)
{
    const QPointF c = speedometer->dialCenter();
    const double s = speedometer->dialSize();
    const double rad = qDegreesToRadians(degrees);
    // The sine is subtracted because image rows grow downward while arc degrees turn
    // counter-clockwise: 90 degrees with radius 0.45 lies 0.45 of the side above the centre.
    return image.pixelColor(qRound(c.x() + radius * s * std::cos(rad)), qRound(c.y() - radius * s * std::sin(rad)));
}

// The tolerance applies to each channel separately, which absorbs the rounding of lighter(),
// darker() and the painting but still keeps the zone colours apart.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of the painter's window-text colour (black) in a rectangle relative to the dial.
int darkPixels(const QImage &image, ZAVSpeedometer *speedometer, const QRectF &relative)
{
    const QPointF c = speedometer->dialCenter();
    const double s = speedometer->dialSize();
    // The rectangle is given from the dial's centre in fractions of its side, with y growing
    // downward, and is cut to the image because reading a pixel outside it is invalid. An empty
    // intersection gives a count of 0.
    const QRect r = QRectF(c.x() + relative.x() * s, c.y() + relative.y() * s, relative.width() * s,
                           relative.height() * s)
                        .toRect()
                        .intersected(image.rect());
    // QRect's right() and bottom() are the last pixels inside, hence <= in both loops. Grey below
    // 60 counts as text; the default needle, painted in greys of about 107 and 98, stays above
    // that.
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 60)
                ++count;
    return count;
}

// Counts the paint events of the object it is installed on. The test resets the count itself, once
// the paints caused by showing the window are over.
class PaintCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the event go on to the widget, so the counted paint still takes place.
        return false;
    }
};

// The advances of the digits 0 to 9 in font, as the user sees them drawn.
QVector<qreal> digitAdvances(const QFont &font)
{
    // Ten advances in digit order, so the list is never empty and callers may use first() without
    // a check.
    const QFontMetricsF metrics(font);
    QVector<qreal> advances;
    for (char digit = '0'; digit <= '9'; ++digit)
        advances << metrics.horizontalAdvance(QLatin1Char(digit));
    return advances;
}

// Joins the advances for the failure message in fontFitting.
QString listed(const QVector<qreal> &values)
{
    QStringList texts;
    for (qreal value : values)
        texts << QString::number(value);
    return texts.join(QLatin1Char(' '));
}

// A family of this machine whose digits differ in width; empty when it has none.
QString familyWithUnevenDigits()
{
    const QStringList families = QFontDatabase().families();
    for (const QString &family : families) {
        QFont font(family);
        // Measured at 36 pixels, the size that fontFitting expects for its wide rectangle, since
        // rounded advances can differ at one size and agree at another.
        font.setPixelSize(36);
        const QVector<qreal> advances = digitAdvances(font);
        // Counting the entries equal to the first finds any uneven digit: if the count is below
        // ten, at least one digit has another width.
        if (advances.count(advances.first()) != advances.size()) // a substitute names no foundry
            return family.section(QStringLiteral(" ["), 0, 0);
    }
    return QString();
}

} // namespace

// The private slots are run by Qt Test. A slot ending in _data fills the table for the slot of the
// same name, and the names in QFETCH must match its columns. Each test parses its own Screen, so
// no widget state passes from one to the next; fontFitting changes font substitutions of the whole
// process and puts them back.
class TestZAVSpeedometer : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void scale_data();
    void scale();
    void attributes();
    void otherElementIgnored();
    void zoneOrderByPixels_data();
    void zoneOrderByPixels();
    void needleColourAndDirection_data();
    void needleColourAndDirection();
    void valuePastTheScale();
    void displayNoText();
    void scaleWithoutExtentPaints();
    void onePaintPerUpdate();
    void fontFitting_data();
    void fontFitting();
};

void TestZAVSpeedometer::defaults()
{
    Screen screen;
    ZAVSpeedometer *s = parseSpeedometer(screen, QString());
    QVERIFY(s);
    QCOMPARE(s->minimum(), 0);
    QCOMPARE(s->maximum(), 100);
    QCOMPARE(s->lowerLimit(), 50);
    QCOMPARE(s->upperLimit(), 80);
    QCOMPARE(s->value(), 0.0);
    QVERIFY(s->isFixedNeedleColor());
    QCOMPARE(s->zoneColor(0), QColor(QStringLiteral("#12C605")));
    QCOMPARE(s->zoneColor(2), QColor(QStringLiteral("#DB0024")));
    // A maximum of 0 on both bars means that the dial cannot be scrolled inside its viewport.
    QCOMPARE(s->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(s->verticalScrollBar()->maximum(), 0);
    QCOMPARE(s->frameShape(), QFrame::NoFrame);
}

void TestZAVSpeedometer::scale_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("intervals");
    // The ends move outward to multiples of ten: 3 goes down to 0 and 97 up to 100, while ends
    // already on a multiple, such as 0 and 150, stay.
    QTest::newRow("3..97") << "MinValue=\"3\" MaxValue=\"97\"" << 0 << 100 << 10;
    QTest::newRow("0..150") << "MinValue=\"0\" MaxValue=\"150\"" << 0 << 150 << 2;
    QTest::newRow("0..100") << "" << 0 << 100 << 10;
    QTest::newRow("small range") << "MinValue=\"20\" MaxValue=\"28\"" << 20 << 30 << 10;
    QTest::newRow("0..1000") << "MaxValue=\"1000\"" << 0 << 1000 << 10;
    // Both ends move: 15 down to 10 and 1234 up to 1240.
    QTest::newRow("15..1234") << "MinValue=\"15\" MaxValue=\"1234\"" << 10 << 1240 << 2;
    // Fractions do not disturb the rounding: 12.7 still gives 10 and 49.9 gives 50, and four
    // intervals of ten fill the range.
    QTest::newRow("decimal cut") << "MinValue=\"12.7\" MaxValue=\"49.9\"" << 10 << 50 << 4;
}

void TestZAVSpeedometer::scale()
{
    QFETCH(QString, attributes);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, intervals);
    Screen screen;
    ZAVSpeedometer *s = parseSpeedometer(screen, attributes);
    QVERIFY(s);
    QCOMPARE(s->lowerScaleEnd(), lower);
    QCOMPARE(s->upperScaleEnd(), upper);
    QCOMPARE(s->majorIntervals(), intervals);
}

void TestZAVSpeedometer::attributes()
{
    Screen screen;
    // The values differ from those checked in defaults(), so an attribute that is not read shows
    // up as a failure. "yes" does not count as true, so FixedNeedleColor becomes false although
    // its default is true.
    ZAVSpeedometer *s = parseSpeedometer(
        screen, QStringLiteral("MinLimit=\"20\" MaxLimit=\"70\" MinValue=\"-5\" MaxValue=\"95\" Value=\"42.5\" "
                               "ColorOrder=\"RYG\" FixedNeedleColor=\"yes\" DisplayNoText=\"1\""));
    QVERIFY(s);
    QCOMPARE(s->lowerLimit(), 20);
    QCOMPARE(s->upperLimit(), 70);
    QCOMPARE(s->minimum(), -5);
    QCOMPARE(s->maximum(), 95);
    QCOMPARE(s->value(), 42.5);
    QCOMPARE(s->zoneColor(0), QColor(QStringLiteral("#DB0024")));
    QCOMPARE(s->zoneColor(1), QColor(QStringLiteral("#FFD800")));
    QCOMPARE(s->zoneColor(2), QColor(QStringLiteral("#12C605")));
    QVERIFY(!s->isFixedNeedleColor());
    QVERIFY(s->isDisplayNoText());
    // A value that is no number gives 0; any other colour order the default one.
    s->applyXMLAttributes(s->getNodeName(),
                          ScreenTest::attributes({{QStringLiteral("Value"), QStringLiteral("abc")},
                                                  {QStringLiteral("ColorOrder"), QStringLiteral("ryg")}}),
                          &screen.settings, QString());
    QCOMPARE(s->value(), 0.0);
    QCOMPARE(s->zoneColor(0), QColor(QStringLiteral("#12C605")));
}

void TestZAVSpeedometer::otherElementIgnored()
{
    Screen screen;
    ZAVSpeedometer *s = parseSpeedometer(screen, QStringLiteral("Value=\"10\""));
    QVERIFY(s);
    // Data is not the speedometer's own element name, so neither 90 nor 500 may arrive. The test
    // attributes() makes the same call with getNodeName() and there the value does change.
    s->applyXMLAttributes(QStringLiteral("Data"),
                          ScreenTest::attributes({{QStringLiteral("Value"), QStringLiteral("90")},
                                                  {QStringLiteral("MaxValue"), QStringLiteral("500")}}),
                          &screen.settings, QString());
    QCOMPARE(s->value(), 10.0);
    QCOMPARE(s->maximum(), 100);
}

void TestZAVSpeedometer::zoneOrderByPixels_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<double>("radius");
    QTest::addColumn<QString>("colours");
    // Zone middles on the default scale 0..100 with limits 50 and 80: 157.5, 49.5 and -18 degrees.
    QTest::newRow("default order") << "" << 0.45 << "#12C605 #FFD800 #DB0024";
    QTest::newRow("RYG") << "ColorOrder=\"RYG\"" << 0.45 << "#DB0024 #FFD800 #12C605";
    // With the captions turned inward the colour band is looked for at 0.15 of the side instead of
    // 0.45.
    QTest::newRow("RYG near the hub") << "ColorOrder=\"RYG\" ColorCaptionOutward=\"false\"" << 0.15
                                      << "#DB0024 #FFD800 #12C605";
}

void TestZAVSpeedometer::zoneOrderByPixels()
{
    QFETCH(QString, attributes);
    QFETCH(double, radius);
    QFETCH(QString, colours);
    Screen screen;
    // Value 0 parks the needle at 225 degrees, away from the three sampled zone middles.
    ZAVSpeedometer *s = parseSpeedometer(screen, attributes + QStringLiteral(" Value=\"0\""));
    QVERIFY(s);
    const QImage image = paintedImage(s);
    const QStringList expected = colours.split(QLatin1Char(' '));
    const double middles[3] = {157.5, 49.5, -18.0};
    for (int i = 0; i < 3; ++i) {
        const QColor got = pixelAtArc(image, s, middles[i], radius);
        // lighter(120) is applied to the expected colour as well, because for bright colours such
        // as #FFD800 the brightness hits its ceiling and the saturation drops instead, which no
        // plain factor per channel would give.
        const QColor want = QColor(expected.at(i)).lighter(120);
        QVERIFY2(near(got, want), qPrintable(QStringLiteral("zone %1: %2, expected %3")
                                                 .arg(i)
                                                 .arg(got.name(), want.name())));
    }
}

void TestZAVSpeedometer::needleColourAndDirection_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QString>("colour");
    QTest::newRow("fixed at start") << "Value=\"0\"" << 0.0 << "#808080";
    QTest::newRow("fixed middle") << "Value=\"50\"" << 135.0 << "#808080";
    // On 0..100 the angle is 2.7 times the value: 30 gives 81, 50 gives 135 and 80 gives 216.
    QTest::newRow("zone 0") << "FixedNeedleColor=\"false\" Value=\"30\"" << 81.0 << "#12C605";
    // A value exactly on a limit belongs to the zone above it: 50 is already zone 1 and 80 is
    // already zone 2.
    QTest::newRow("zone 1 at its limit") << "FixedNeedleColor=\"false\" Value=\"50\"" << 135.0 << "#FFD800";
    QTest::newRow("zone 2 at its limit") << "FixedNeedleColor=\"false\" Value=\"80\"" << 216.0 << "#DB0024";
    QTest::newRow("RYG zone 0") << "FixedNeedleColor=\"false\" ColorOrder=\"RYG\" Value=\"10\"" << 27.0
                                << "#DB0024";
}

void TestZAVSpeedometer::needleColourAndDirection()
{
    QFETCH(QString, attributes);
    QFETCH(double, angle);
    QFETCH(QString, colour);
    Screen screen;
    ZAVSpeedometer *s = parseSpeedometer(screen, attributes);
    QVERIFY(s);
    QCOMPARE(s->needleAngle(), angle);
    QCOMPARE(s->needleColor(), QColor(colour));
    const QImage image = paintedImage(s);
    // The needle runs from the centre toward 225 degrees minus its angle; its two halves are
    // darkened by 120 and 130.
    const double direction = 225.0 - angle;
    const QColor dark120 = QColor(colour).darker(120);
    const QColor dark130 = QColor(colour).darker(130);
    for (double side : {-1.0, 1.0}) {
        // Steps off the needle's axis to hit one half at a time: 0.007 of the side at radius 0.3
        // is about 0.0233 radians, or 1.34 degrees. On the axis itself the two shades meet and the
        // pixel could be a mix.
        const double off = qRadiansToDegrees(side * 0.007 / 0.3);
        const QColor got = pixelAtArc(image, s, direction + off, 0.3);
        QVERIFY2(near(got, dark120) || near(got, dark130), qPrintable(got.name()));
    }
    // A quarter turn away there is no needle.
    const QColor away = pixelAtArc(image, s, direction + 90.0, 0.3);
    QVERIFY(!near(away, dark120) && !near(away, dark130));
}

void TestZAVSpeedometer::valuePastTheScale()
{
    Screen screen;
    ZAVSpeedometer *s = parseSpeedometer(screen, QStringLiteral("Value=\"150\""));
    QVERIFY(s);
    // The needle stops at the scale's end: 150 would give 405 degrees but is held at 270.
    QCOMPARE(s->needleAngle(), 270.0);
    const QImage image = paintedImage(s);
    // The end of the scale is at 225 - 270 = -45 degrees; 1.3 degrees beside it lies within one
    // half of the needle.
    const QColor got = pixelAtArc(image, s, -45.0 + 1.3, 0.3);
    QVERIFY2(near(got, QColor(Qt::darkGray).darker(120)) || near(got, QColor(Qt::darkGray).darker(130)),
             qPrintable(got.name()));

    // Below the scale the needle turns beyond the start.
    s->setValues(-20, 0, 100);
    // The lower side has no such stop: -20 times 2.7 is -54.
    QCOMPARE(s->needleAngle(), -54.0);
}

void TestZAVSpeedometer::displayNoText()
{
    // The pass with texts proves that the two rectangles really meet the value and the labels;
    // without it, counts of 0 in the other pass would say nothing.
    for (bool noText : {false, true}) {
        Screen screen;
        ZAVSpeedometer *s = parseSpeedometer(
            screen, QStringLiteral("Value=\"0\" DisplayNoText=\"%1\"").arg(noText ? "true" : "false"));
        QVERIFY(s);
        s->resize(600, 300);
        const QFont before = s->font();
        const QImage image = paintedImage(s);
        // The first rectangle lies above the centre, where the value is drawn. The second lies
        // below it, in the gap that the 270 degree sweep leaves at the bottom.
        const int valueText = darkPixels(image, s, QRectF(-0.25, -0.4, 0.5, 0.3));
        const int labels = darkPixels(image, s, QRectF(-0.3, 0.3, 0.6, 0.15));
        if (noText) {
            QCOMPARE(valueText, 0);
            QCOMPARE(labels, 0);
        } else {
            QVERIFY(valueText > 0);
            QVERIFY(labels > 0);
        }
        QCOMPARE(s->font(), before);
    }
}

void TestZAVSpeedometer::scaleWithoutExtentPaints()
{
    Screen screen;
    ZAVSpeedometer *s = parseSpeedometer(screen, QStringLiteral("MinValue=\"0\" MaxValue=\"0\" Value=\"30\""));
    QVERIFY(s);
    QCOMPARE(s->upperScaleEnd(), 0);
    QCOMPARE(s->majorIntervals(), 0);
    // With both ends at 0 there is no extent to divide by, so the needle stays at angle 0 despite
    // the value 30.
    QCOMPARE(s->needleAngle(), 0.0);
    const QImage image = paintedImage(s);
    // The whole band takes the colour of the zone above the upper limit; the needle stands at the start.
    QVERIFY(near(pixelAtArc(image, s, 90.0, 0.45), QColor(QStringLiteral("#DB0024")).lighter(120)));
    const QColor needle = pixelAtArc(image, s, 225.0 + 1.3, 0.3);
    QVERIFY2(near(needle, QColor(Qt::darkGray).darker(120)) || near(needle, QColor(Qt::darkGray).darker(130)),
             qPrintable(needle.name()));
}

void TestZAVSpeedometer::onePaintPerUpdate()
{
    Screen screen;
    ZAVSpeedometer *s = parseSpeedometer(screen, QStringLiteral("Value=\"33\""));
    QVERIFY(s);
    // The font before the first paint: painting must not change it, since a font change
    // schedules the next paint.
    const QFont before = s->font();
    PaintCounter counter;
    // The filter goes on the viewport because a scroll area's paint events are delivered there,
    // and before show() so that the first paint is counted too.
    s->viewport()->installEventFilter(&counter);
    screen.rootWidget()->resize(320, 320);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // Showing a window may take more than one paint, so at least one is enough here; the exact
    // count starts after the reset.
    ZAV_TRY_VERIFY(counter.count >= 1);
    QCOMPARE(s->font(), before);
    counter.count = 0;
    s->viewport()->update();
    ZAV_TRY_COMPARE(counter.count, 1);
    // Whatever the paint scheduled is delivered now: nothing may follow.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QCOMPARE(counter.count, 1);
    QCOMPARE(s->font(), before);
}

void TestZAVSpeedometer::fontFitting_data()
{
    QTest::addColumn<bool>("unevenFallback");
    QTest::newRow("the machine's fonts") << false;
    QTest::newRow("\"Lucida Console\" given as a family with digits of different widths") << true;
}

void TestZAVSpeedometer::fontFitting()
{
    QFETCH(bool, unevenFallback);
    const QString lucida = QStringLiteral("Lucida Console");
    const QStringList substitutes = QFont::substitutes(lucida);
    // Font substitutions are global to the process. The guard restores them on every way out,
    // including a failed check or QSKIP, both of which return early. The strings it refers to are
    // declared before it and so outlive it.
    const auto restore = qScopeGuard([&] {
        QFont::removeSubstitutions(lucida);
        QFont::insertSubstitutions(lucida, substitutes);
    });
    if (unevenFallback) {
        const QString uneven = familyWithUnevenDigits();
        if (uneven.isEmpty())
            QSKIP("No family on this machine has digits of different widths");
        QFont::removeSubstitutions(lucida);
        // The uneven family goes first in the list so that it is preferred over the earlier
        // substitutes, which stay behind it.
        QFont::insertSubstitutions(lucida, QStringList(uneven) + substitutes);
    }

    const QFont base;
    const QFont wide = ZAVSpeedometer::calcOptimalFontSize(QStringLiteral(" 100 % "), QRectF(0, 0, 400, 40), base);
    // The width of 400 is ample for this text, so the height of 40 decides the size.
    QCOMPARE(wide.pixelSize(), 36);
    // Every digit takes one width: a changing value keeps its place.
    const QVector<qreal> advances = digitAdvances(wide);
    QVERIFY2(advances.count(advances.first()) == advances.size(),
             qPrintable(QFontInfo(wide).family() + QLatin1String(": ") + listed(advances)));
    // At the same height the width of 40 is now the tighter limit, and the size has to fall until
    // the text fits.
    const QFont narrow = ZAVSpeedometer::calcOptimalFontSize(QStringLiteral("100 %"), QRectF(0, 0, 40, 40), base);
    QVERIFY(narrow.pixelSize() < 36);
    QVERIFY(QFontMetricsF(narrow).horizontalAdvance(QStringLiteral("100 %")) <= 40);
    // A rectangle with a negative height has no fitting size, and the base font comes back
    // unchanged.
    const QFont untouched = ZAVSpeedometer::calcOptimalFontSize(QStringLiteral("100 %"), QRectF(0, 0, 40, -30), base);
    QCOMPARE(untouched, base);
    // Text that fits its rectangle passes through without an ellipsis.
    QCOMPARE(ZAVSpeedometer::elideText(QStringLiteral("100 %"), QRectF(0, 0, 400, 40), wide), QStringLiteral("100 %"));
}

// The test class with Q_OBJECT is defined in this source, so the output of moc has to be included
// after it.
QTEST_MAIN(TestZAVSpeedometer)
#include "tst_zavspeedometer.moc"
