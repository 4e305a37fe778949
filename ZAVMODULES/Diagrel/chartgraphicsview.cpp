/*
 * Turns mouse and key input over a chart into zooming and scrolling, and shows the coordinates of
 * hovered points in balloons. A left press in the plot area starts the rubber band, moves stretch
 * it and the release maps it to chart coordinates for the zoom. mHoverCallout points at the one
 * balloon that follows the pointer; forgetting that pointer is what pins a balloon, which then
 * lives on as a child of the chart. setUpCallout has to run again after series are added, since it
 * connects the series present at the time.
 */
#include "chartgraphicsview.h"

#include "callout.h"
#include "zoomchart.h"

#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QtCharts/QLegend>
#include <QtCharts/QXYSeries>

using namespace QtCharts;

namespace {

// A band smaller than this is a click, not a drag.
const int kMinimumBandSize = 3;

} // namespace

ChartGraphicsView::ChartGraphicsView(QWidget *parent)
    : QChartView(parent), mChart(new ZoomChart), mRubberBand(new QRubberBand(QRubberBand::Rectangle, this))
{
    mChart->setContentsMargins(0, 0, 0, 0);
    mChart->legend()->setBorderColor(Qt::white);
    setContentsMargins(0, 0, 0, 0);
    // The view starts with a chart of its own; replacing it hands that one back to the caller.
    QChart *initial = QChartView::chart();
    setChart(mChart);
    delete initial;
    setRenderHint(QPainter::Antialiasing);
    // The enabled flag is the switch for zooming by drag: mousePressEvent starts no band while it
    // is off.
    mRubberBand->setEnabled(true);
    mRubberBand->hide();
}

ChartGraphicsView::~ChartGraphicsView() = default;

ZoomChart *ChartGraphicsView::chart() const
{
    return mChart;
}

QRubberBand *ChartGraphicsView::rubberBandWidget() const
{
    return mRubberBand;
}

Callout *ChartGraphicsView::hoverCallout() const
{
    return mHoverCallout;
}

QList<Callout *> ChartGraphicsView::callouts() const
{
    QList<Callout *> list;
    // Pinned balloons are kept in no list of their own, so the chart's child items are searched.
    for (QGraphicsItem *item : mChart->childItems()) {
        if (auto *callout = dynamic_cast<Callout *>(item))
            list << callout;
    }
    return list;
}

bool ChartGraphicsView::inPlotArea(const QPoint &viewPosition) const
{
    return mChart->plotArea().contains(mChart->mapFromScene(mapToScene(viewPosition)));
}

void ChartGraphicsView::mousePressEvent(QMouseEvent *event)
{
    if (!mRubberBand->isEnabled() || event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    // A balloon takes its own clicks and drags, also where it hangs over the chart's margin.
    if (dynamic_cast<Callout *>(itemAt(event->pos()))) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    if (!inPlotArea(event->pos())) {
        event->ignore();
        return;
    }
    // The points under the pointer still see the press, so a click on a point pins its balloon.
    QGraphicsView::mousePressEvent(event);
    mBandOrigin = event->pos();
    mRubberBand->setGeometry(QRect(mBandOrigin, QSize()));
    mRubberBand->show();
    event->accept();
}

void ChartGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    QChartView::mouseMoveEvent(event);
    // A QRect made from two points includes both corners. A drag from (10, 10) to (20, 20) thus
    // gives a band 10 wide, not 11; normalized allows drags up or to the left.
    if (mRubberBand->isVisible())
        mRubberBand->setGeometry(QRect(mBandOrigin, event->pos() - QPoint(1, 1)).normalized());
}

void ChartGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QGraphicsView::mouseReleaseEvent(event);
        if (mRubberBand->isVisible()) {
            mRubberBand->hide();
            const QRect band = mRubberBand->geometry();
            // Both sides must reach 3 pixels, so a band 40 wide and 2 high does not zoom.
            if (band.width() >= kMinimumBandSize && band.height() >= kMinimumBandSize) {
                const QRectF rectangle(mChart->mapFromScene(mapToScene(band.topLeft())),
                                       mChart->mapFromScene(mapToScene(band.bottomRight())));
                mChart->zoomIn(rectangle.normalized());
            }
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // Hiding the band while the left button is still down makes the later left release skip
        // the zoom.
        mRubberBand->hide();
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void ChartGraphicsView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
        mChart->zoomIn();
        break;
    case Qt::Key_Minus:
        mChart->zoomOut();
        break;
    case Qt::Key_Left:
        mChart->scroll(-10, 0);
        break;
    case Qt::Key_Right:
        mChart->scroll(10, 0);
        break;
    case Qt::Key_Up:
        mChart->scroll(0, 10);
        break;
    case Qt::Key_Down:
        mChart->scroll(0, -10);
        break;
    case Qt::Key_End:
        emit signalCreateAxesAndResize();
        QGraphicsView::keyPressEvent(event);
        break;
    default:
        QGraphicsView::keyPressEvent(event);
        break;
    }
}

void ChartGraphicsView::resizeEvent(QResizeEvent *event)
{
    if (scene()) {
        scene()->setSceneRect(QRectF(QPointF(0, 0), event->size()));
        mChart->resize(event->size());
    }
    QChartView::resizeEvent(event);
    // The view may not shrink below what the chart needs, and the scene then takes the geometry
    // the chart really got.
    setMinimumSize(mChart->minimumSize().toSize());
    if (scene())
        scene()->setSceneRect(mChart->geometry());
}

void ChartGraphicsView::setUpCallout(bool on)
{
    dropCallouts();
    const QList<QAbstractSeries *> seriesList = mChart->series();
    for (QAbstractSeries *series : seriesList) {
        auto *xy = qobject_cast<QXYSeries *>(series);
        if (!xy)
            continue;
        // Disconnecting first keeps repeated calls from stacking connections, which would run the
        // slots twice for one event.
        disconnect(xy, &QXYSeries::clicked, this, &ChartGraphicsView::keepCallout);
        disconnect(xy, &QXYSeries::hovered, this, &ChartGraphicsView::tooltip);
        if (on) {
            connect(xy, &QXYSeries::clicked, this, &ChartGraphicsView::keepCallout);
            connect(xy, &QXYSeries::hovered, this, &ChartGraphicsView::tooltip);
        }
    }
    if (on) {
        mChart->setAcceptHoverEvents(true);
        setRenderHint(QPainter::Antialiasing);
        setMouseTracking(true);
    }
}

void ChartGraphicsView::setUpCallout()
{
    setUpCallout(true);
}

void ChartGraphicsView::tooltip(QPointF point, bool state)
{
    // After a pin the pointer is null, so the next hover makes a new balloon and leaves the pinned
    // one alone.
    if (!mHoverCallout) {
        mHoverCallout = new Callout(mChart);
        connect(mHoverCallout, &Callout::clicked, this, &ChartGraphicsView::dropCallout);
    }
    if (!state) {
        mHoverCallout->hide();
        return;
    }
    mHoverCallout->setText(QStringLiteral("X: %1 \nY: %2 ").arg(point.x()).arg(point.y()));
    // The series is taken from sender(), so this slot depends on being run by the series' own
    // signal.
    auto *series = qobject_cast<QAbstractSeries *>(sender());
    const QPointF position = mChart->mapToPosition(point, series);
    mHoverCallout->setAnchor(position);
    mHoverCallout->setPos(position + QPointF(10, -50));
    mHoverCallout->setZValue(11);
    mHoverCallout->show();
}

void ChartGraphicsView::keepCallout()
{
    mHoverCallout = nullptr;
}

void ChartGraphicsView::dropCallout()
{
    auto *callout = qobject_cast<Callout *>(sender());
    if (!callout)
        return;
    // A click on the balloon that still follows the pointer pins it; a second click finds it
    // pinned and removes it.
    if (callout == mHoverCallout) {
        mHoverCallout = nullptr;
        return;
    }
    disconnect(callout, &Callout::clicked, this, &ChartGraphicsView::dropCallout);
    // The balloon is still inside its own mouse handler.
    callout->deleteLater();
}

void ChartGraphicsView::dropCallouts()
{
    const QList<Callout *> list = callouts();
    for (Callout *callout : list)
        delete callout;
    mHoverCallout = nullptr;
}
