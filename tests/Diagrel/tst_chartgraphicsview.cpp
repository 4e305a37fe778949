// The chart's zooming and the chart view: pinch gestures, the rubber band over the plot area,
// the zoom and scroll keys, the value balloons of a hovered point, and a render of a chart.
#include "callout.h"
#include "chartgraphicsview.h"
#include "zoomchart.h"

#include <QGestureEvent>
#include <QPainter>
#include <QRubberBand>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>
#include "testsupport.h"

using namespace QtCharts;

namespace {

// A pointer move with the left button held, straight to the widget (moving the cursor sends
// nothing on a screen without windowing system).
void dragTo(QWidget *widget, const QPoint &position)
{
    // A drag move names no button of its own and carries the left one in the set of held buttons,
    // which is how Qt tells dragging from plain moving. The global position is derived from the
    // same point, so both describe one place.
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    // sendEvent runs the handler before it returns, so a caller can check the band's geometry
    // right after the call.
    QCoreApplication::sendEvent(widget, &move);
}

// A view showing one line series over value axes 0..10 both ways.
struct LineView
{
    // The series and both axes have to be in the chart before attachAxis links them, since Qt does
    // not attach an axis to a series that is outside the chart. The fixed ranges give the tests
    // known numbers to compare with after a zoom or scroll.
    LineView()
    {
        series = new QLineSeries;
        // The middle point (5, 5) lies at the centre of both ranges. The outer two are far enough
        // apart for the balloon test to hover them one after the other.
        series->append({{1, 2.5}, {5, 5}, {9, 7}});
        view.chart()->addSeries(series);
        axisX = new QValueAxis;
        axisY = new QValueAxis;
        axisX->setRange(0, 10);
        axisY->setRange(0, 10);
        view.chart()->addAxis(axisX, Qt::AlignBottom);
        view.chart()->addAxis(axisY, Qt::AlignLeft);
        series->attachAxis(axisX);
        series->attachAxis(axisY);
        view.resize(480, 360);
        view.show();
    }

    // The view position of a chart position.
    QPoint viewPoint(const QPointF &chartPosition) const
    {
        // Goes from chart to scene to view coordinates. mapFromScene yields viewport coordinates,
        // which is why the mouse events of the tests are sent to viewport() and not to the view
        // itself.
        return view.mapFromScene(view.chart()->mapToScene(chartPosition));
    }
    // Worked out anew at each call, so it still names the centre after a zoom has changed the
    // layout.
    QPoint plotCentre() const { return viewPoint(view.chart()->plotArea().center()); }

    ChartGraphicsView view;
    // The chart owns the series and the axes once they are added. These pointers just observe them
    // and end with the view.
    QLineSeries *series = nullptr;
    QValueAxis *axisX = nullptr;
    QValueAxis *axisY = nullptr;
};

} // namespace

// Tests that need a chart build their own LineView on the stack, so a zoom or a balloon left by
// one test does not reach the next and the ranges start at 0..10 again.
class TestChartGraphicsView : public QObject
{
    Q_OBJECT

private slots:
    void pinchZooms_data();
    void pinchZooms();
    void zoomSlotsReportZoom();
    void rubberBand();
    void rubberBandOnlyInPlotArea();
    void rubberBandCancelledByRightButton();
    void keys_data();
    void keys();
    void callouts();
    void calloutPointer();
    void renderSmoke();
};

void TestChartGraphicsView::pinchZooms_data()
{
    QTest::addColumn<bool>("scaleChanged");
    QTest::addColumn<bool>("rotationChanged");
    QTest::addColumn<bool>("zooms");

    QTest::newRow("a pinch that scales zooms") << true << false << true;
    QTest::newRow("a pinch that scales and turns zooms") << true << true << true;
    QTest::newRow("a pinch that only turns does not") << false << true << false;
}

// The gesture is built by hand and given straight to the chart's sceneEvent, so no touch device or
// gesture recognition is involved.
void TestChartGraphicsView::pinchZooms()
{
    QFETCH(bool, scaleChanged);
    QFETCH(bool, rotationChanged);
    QFETCH(bool, zooms);
    LineView line;
    QVERIFY(QTest::qWaitForWindowExposed(&line.view, ZavTest::hangBoundMs()));
    QSignalSpy zoomed(line.view.chart(), &ZoomChart::signalChartZoomed);

    QPinchGesture pinch;
    QPinchGesture::ChangeFlags flags;
    // The rows differ in the change flags alone. The scale factor stays 2.0 even in the row that
    // only turns, so that row passes only if the chart goes by the flag and not by the factor.
    if (scaleChanged)
        flags |= QPinchGesture::ScaleFactorChanged;
    if (rotationChanged)
        flags |= QPinchGesture::RotationAngleChanged;
    pinch.setChangeFlags(flags);
    pinch.setTotalChangeFlags(flags);
    pinch.setScaleFactor(2.0);
    pinch.setRotationAngle(30);
    QGestureEvent event({&pinch});
    // The event has to be reported as handled in each row, also where the pinch does not zoom.
    QVERIFY(line.view.chart()->sceneEvent(&event));

    QCOMPARE(zoomed.count(), zooms ? 1 : 0);
    if (zooms)
        QVERIFY(line.axisX->max() - line.axisX->min() < 10);
    else
        QCOMPARE(line.axisX->max() - line.axisX->min(), 10.0);
}

// Four calls have to give exactly four signals. A zoom function that called another reporting one
// would push the count above 4, and one that kept silent would leave it below.
void TestChartGraphicsView::zoomSlotsReportZoom()
{
    LineView line;
    QSignalSpy zoomed(line.view.chart(), &ZoomChart::signalChartZoomed);
    line.view.chart()->zoomIn();
    line.view.chart()->zoomOut();
    line.view.chart()->zoom(1.5);
    line.view.chart()->zoomIn(QRectF(line.view.chart()->plotArea().topLeft(), QSizeF(40, 40)));
    QCOMPARE(zoomed.count(), 4);
}

void TestChartGraphicsView::rubberBand()
{
    LineView line;
    QVERIFY(QTest::qWaitForWindowExposed(&line.view, ZavTest::hangBoundMs()));
    QSignalSpy zoomed(line.view.chart(), &ZoomChart::signalChartZoomed);
    // The band reaches 40 pixels to either side and 30 up and down from the centre, so it measures
    // 80 by 60. Both corners are fixed before the press, while the axes are still unzoomed.
    const QPoint start = line.plotCentre() - QPoint(40, 30);
    const QPoint end = line.plotCentre() + QPoint(40, 30);

    QTest::mousePress(line.view.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QVERIFY(line.view.rubberBandWidget()->isVisible());
    dragTo(line.view.viewport(), end);
    // QRect takes its second point as the last pixel inside, so one pixel is taken off the end to
    // get a width of 80 and a height of 60, the distance dragged.
    QCOMPARE(line.view.rubberBandWidget()->geometry(), QRect(start, end - QPoint(1, 1)));
    QTest::mouseRelease(line.view.viewport(), Qt::LeftButton, Qt::NoModifier, end);
    QVERIFY(!line.view.rubberBandWidget()->isVisible());
    QCOMPARE(zoomed.count(), 1);
    // The axes now span the band's part of the old range.
    QVERIFY(line.axisX->min() > 0 && line.axisX->max() < 10);
    QVERIFY(line.axisY->min() > 0 && line.axisY->max() < 10);

    // A click without drag zooms nothing.
    QTest::mouseClick(line.view.viewport(), Qt::LeftButton, Qt::NoModifier, line.plotCentre());
    QVERIFY(!line.view.rubberBandWidget()->isVisible());
    // The count is still the 1 from the drag above: press and release at one point leave the
    // ranges alone.
    QCOMPARE(zoomed.count(), 1);
}

void TestChartGraphicsView::rubberBandOnlyInPlotArea()
{
    LineView line;
    QVERIFY(QTest::qWaitForWindowExposed(&line.view, ZavTest::hangBoundMs()));
    QSignalSpy zoomed(line.view.chart(), &ZoomChart::signalChartZoomed);
    // This spy shows that the view passes a press on to the chart's items as well as opening the
    // band with it.
    QSignalSpy pressed(line.series, &QXYSeries::pressed);
    const QPoint outside(2, 2);
    // Precondition of the test: if the plot area reached this corner, the press below would
    // rightly open a band.
    QVERIFY(!line.view.chart()->plotArea().contains(outside));
    QTest::mousePress(line.view.viewport(), Qt::LeftButton, Qt::NoModifier, outside);
    QVERIFY(!line.view.rubberBandWidget()->isVisible());
    // Dragging into the plot area with the button held must not open a band halfway. What counts
    // is where the press happened.
    dragTo(line.view.viewport(), line.plotCentre());
    QTest::mouseRelease(line.view.viewport(), Qt::LeftButton, Qt::NoModifier, line.plotCentre());
    QCOMPARE(zoomed.count(), 0);
    QCOMPARE(line.axisX->min(), 0.0);

    // Inside, a press on a point still reaches the series.
    QTest::mousePress(line.view.viewport(), Qt::LeftButton, Qt::NoModifier, line.viewPoint(line.view.chart()->mapToPosition({5, 5}, line.series)));
    QCOMPARE(pressed.count(), 1);
    QVERIFY(line.view.rubberBandWidget()->isVisible());
}

void TestChartGraphicsView::rubberBandCancelledByRightButton()
{
    LineView line;
    QVERIFY(QTest::qWaitForWindowExposed(&line.view, ZavTest::hangBoundMs()));
    QSignalSpy zoomed(line.view.chart(), &ZoomChart::signalChartZoomed);
    const QPoint start = line.plotCentre() - QPoint(40, 30);
    QTest::mousePress(line.view.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    dragTo(line.view.viewport(), start + QPoint(60, 60));
    QVERIFY(line.view.rubberBandWidget()->isVisible());
    // The right button is released while the left one is still down. That alone has to drop the
    // band.
    QTest::mouseRelease(line.view.viewport(), Qt::RightButton, Qt::NoModifier, start + QPoint(60, 60));
    QVERIFY(!line.view.rubberBandWidget()->isVisible());
    // The late release of the left button finds no band any more, so it must not zoom to the area
    // dragged before.
    QTest::mouseRelease(line.view.viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(60, 60));
    QCOMPARE(zoomed.count(), 0);
    QCOMPARE(line.axisX->min(), 0.0);
    QCOMPARE(line.axisX->max(), 10.0);
}

// xShift and yShift are the signs expected of the axis minimums after the key. As both ranges
// start at 0, scrolling right makes the x minimum positive (1) and scrolling down makes the y
// minimum negative (-1).
void TestChartGraphicsView::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("zooms");
    QTest::addColumn<int>("rebuilds");
    QTest::addColumn<int>("xShift");
    QTest::addColumn<int>("yShift");

    QTest::newRow("plus zooms in") << int(Qt::Key_Plus) << 1 << 0 << 0 << 0;
    QTest::newRow("minus zooms out") << int(Qt::Key_Minus) << 1 << 0 << 0 << 0;
    QTest::newRow("left scrolls left") << int(Qt::Key_Left) << 0 << 0 << -1 << 0;
    QTest::newRow("right scrolls right") << int(Qt::Key_Right) << 0 << 0 << 1 << 0;
    QTest::newRow("up scrolls up") << int(Qt::Key_Up) << 0 << 0 << 0 << 1;
    QTest::newRow("down scrolls down") << int(Qt::Key_Down) << 0 << 0 << 0 << -1;
    QTest::newRow("end rebuilds the axes") << int(Qt::Key_End) << 0 << 1 << 0 << 0;
    QTest::newRow("another key does nothing") << int(Qt::Key_A) << 0 << 0 << 0 << 0;
}

void TestChartGraphicsView::keys()
{
    QFETCH(int, key);
    QFETCH(int, zooms);
    QFETCH(int, rebuilds);
    QFETCH(int, xShift);
    QFETCH(int, yShift);
    LineView line;
    QVERIFY(QTest::qWaitForWindowExposed(&line.view, ZavTest::hangBoundMs()));
    QSignalSpy zoomed(line.view.chart(), &ZoomChart::signalChartZoomed);
    QSignalSpy rebuilt(&line.view, &ChartGraphicsView::signalCreateAxesAndResize);
    // Plus and minus carry the text a keyboard sends with them. The other rows, the letter key
    // included, go without text.
    const QString text = key == Qt::Key_Plus ? QStringLiteral("+") : key == Qt::Key_Minus ? QStringLiteral("-") : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&line.view, &press);

    QCOMPARE(zoomed.count(), zooms);
    QCOMPARE(rebuilt.count(), rebuilds);
    // Scrolling calculates in floating point, so anything within 1e-9 of zero counts as not moved:
    // 0.5 gives 1, -0.5 gives -1 and 1e-12 gives 0.
    const auto sign = [](double v) { return v > 1e-9 ? 1 : v < -1e-9 ? -1 : 0; };
    if (zooms == 0) {
        QCOMPARE(sign(line.axisX->min()), xShift);
        QCOMPARE(sign(line.axisY->min()), yShift);
    } else {
        // Plus narrows the span and minus widens it, so the two rows share the check that it is no
        // longer 10.
        QVERIFY(line.axisX->max() - line.axisX->min() != 10.0);
    }
}

// The series' signals are emitted directly in place of moving a cursor. The test follows one
// balloon from hover through pinning to its removal, then switches balloons off.
void TestChartGraphicsView::callouts()
{
    LineView line;
    QVERIFY(QTest::qWaitForWindowExposed(&line.view, ZavTest::hangBoundMs()));
    line.view.setUpCallout(true);
    // Without mouse tracking Qt sends a widget move events only while a button is held, and no
    // hover would reach the series.
    QVERIFY(line.view.hasMouseTracking());

    emit line.series->hovered(QPointF(1, 2.5), true);
    Callout *first = line.view.hoverCallout();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->text(), QStringLiteral("X: 1 \nY: 2.5 "));
    QCOMPARE(first->anchor(), line.view.chart()->mapToPosition(QPointF(1, 2.5), line.series));
    // The balloon stands 10 to the right of its anchor and 50 above it, as y grows downwards.
    QCOMPARE(first->pos(), first->anchor() + QPointF(10, -50));

    // Leaving the point hides the balloon but keeps the object. It is read again here, and the
    // next hover shows the same one, which the click then pins.
    emit line.series->hovered(QPointF(1, 2.5), false);
    QVERIFY(!first->isVisible());

    // A click on the point pins the balloon; the next hover opens a second one.
    emit line.series->hovered(QPointF(1, 2.5), true);
    emit line.series->clicked(QPointF(1, 2.5));
    // Pinning takes the balloon out of the hover role. It stays in callouts(), which is why the
    // count below is 2.
    QVERIFY(!line.view.hoverCallout());
    emit line.series->hovered(QPointF(9, 7), true);
    Callout *second = line.view.hoverCallout();
    QVERIFY(second && second != first);
    QCOMPARE(line.view.callouts().size(), 2);

    // A click on the pinned balloon removes it.
    QPointer<Callout> pinned(first);
    const QPoint onBalloon = line.view.mapFromScene(first->mapToScene(first->boundingRect().center()));
    QTest::mouseClick(line.view.viewport(), Qt::LeftButton, Qt::NoModifier, onBalloon);
    // The QPointer turns null when the balloon is destroyed. Waiting for that allows the deletion
    // to come later than the click that asked for it.
    ZAV_TRY_VERIFY(pinned.isNull());
    QCOMPARE(line.view.callouts(), QList<Callout *>{second});

    // Switching balloons off drops every one and stops following the series.
    line.view.setUpCallout(false);
    QVERIFY(line.view.callouts().isEmpty());
    emit line.series->hovered(QPointF(1, 2.5), true);
    QVERIFY(!line.view.hoverCallout());
}

void TestChartGraphicsView::calloutPointer()
{
    Callout callout;
    callout.setText(QStringLiteral("X: 1 \nY: 2"));
    // The size depends on the font, so the rectangle is measured here and the checks below are
    // relative to it.
    const QRectF balloon = callout.balloonPath().boundingRect();
    // Anchor inside: the balloon alone.
    callout.setAnchor(balloon.center());
    QCOMPARE(callout.balloonPath().boundingRect(), balloon);
    // Anchor to the lower right: the pointer reaches it from the bottom-right corner.
    const QPointF anchor = balloon.bottomRight() + QPointF(30, 30);
    callout.setAnchor(anchor);
    const QRectF withPointer = callout.balloonPath().boundingRect();
    QVERIFY(withPointer.contains(balloon));
    QCOMPARE(withPointer.bottomRight(), anchor);
    // The bounding rectangle has to include the pointer, because a graphics view repaints an item
    // within that rectangle and would cut off or leave behind what lies outside.
    QCOMPARE(callout.boundingRect().bottomRight(), anchor);

    // A text wider than the layout box is not wrapped: the balloon follows the text's width.
    Callout wide;
    wide.setText(QString(60, QLatin1Char('W')));
    QVERIFY(wide.balloonPath().boundingRect().width() > 150);
}

void TestChartGraphicsView::renderSmoke()
{
    LineView line;
    QVERIFY(QTest::qWaitForWindowExposed(&line.view, ZavTest::hangBoundMs()));
    line.view.setUpCallout(true);
    emit line.series->hovered(QPointF(5, 5), true);
    QImage image(line.view.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents. Black gives a known background, and a pixel of another
    // colour must have been painted.
    image.fill(Qt::black);
    QPainter painter(&image);
    line.view.render(&painter);
    painter.end();
    // The chart was drawn over most of the image.
    int drawn = 0;
    // Samples each fourth pixel both ways. For a view of 480 by 360 that makes 120 * 90 = 10800
    // samples, of which more than 5400 must differ from black.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            drawn += image.pixelColor(x, y) != QColor(Qt::black) ? 1 : 0;
    }
    QVERIFY2(drawn > (image.width() / 4) * (image.height() / 4) / 2, qPrintable(QString::number(drawn)));
}

QTEST_MAIN(TestChartGraphicsView)
#include "tst_chartgraphicsview.moc"
