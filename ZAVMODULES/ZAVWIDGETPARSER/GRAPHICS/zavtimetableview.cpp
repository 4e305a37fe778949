/*
 * Shows the scene and connects it to the model and to the user's zooming. Model signals become
 * create, remove and update calls on the scene, chosen by the depth of the row. The zoom factors
 * live in the shared scale object and the view's transform has to match them, so a zoom step
 * checks its limits, changes both, signals the change, recentres and reports the visible area. The
 * zoom helpers leave the bars as they were; the slots and the wheel handler call updateItems()
 * afterwards.
 */
#include "zavtimetableview.h"

#include "zavtimetablegroupitem.h"
#include "zavtimetableitem.h"
#include "zavtimetablescale.h"
#include "zavtimetablescene.h"
#include "zavtimetabletextitem.h"

#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <cmath>

class ZAVTimeTableViewPrivate
{
public:
    // The scene and the scale are used without null checks and not deleted here, so both must
    // outlive every call into the view.
    ZAVTimeTableScene *scene = nullptr;
    ZAVTimeTableScale *scale = nullptr;
    // Becomes null when the model is destroyed, so setModel() never disconnects from a dead
    // object.
    QPointer<QAbstractItemModel> model;
};

ZAVTimeTableView::ZAVTimeTableView(ZAVTimeTableScene *scene, ZAVTimeTableScale *scale, QWidget *parent)
    : QGraphicsView(parent), d(new ZAVTimeTableViewPrivate)
{
    d->scene = scene;
    d->scale = scale;
    // ZAVTimeTableTextItem::paint() looks for this exact value on the widget it paints on; without
    // it the bar texts would not appear.
    viewport()->setProperty("objectType", QStringLiteral("TimeTableView"));
    setInteractive(true);
    setOptimizationFlag(QGraphicsView::DontSavePainterState, true);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

ZAVTimeTableView::~ZAVTimeTableView() = default;

// The base hint grows with the scene, so the width is capped at 40 average characters, for example
// 280 pixels at 7 pixels each.
QSize ZAVTimeTableView::sizeHint() const
{
    QSize hint = QGraphicsView::sizeHint();
    hint.setWidth(qMin(hint.width(), fontMetrics().averageCharWidth() * 40));
    return hint;
}

// Only follows later changes of the model; rows it already holds get no graphics here.
void ZAVTimeTableView::setModel(QAbstractItemModel *model)
{
    if (d->model) {
        disconnect(d->model, &QAbstractItemModel::dataChanged, this, &ZAVTimeTableView::dataChanged);
        disconnect(d->model, &QAbstractItemModel::rowsInserted, this, &ZAVTimeTableView::rowsInserted);
        disconnect(d->model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                   &ZAVTimeTableView::rowsAboutToBeRemoved);
    }
    d->model = model;
    if (model) {
        connect(model, &QAbstractItemModel::dataChanged, this, &ZAVTimeTableView::dataChanged);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ZAVTimeTableView::rowsInserted);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ZAVTimeTableView::rowsAboutToBeRemoved);
    }
}

QAbstractItemModel *ZAVTimeTableView::model() const
{
    return d->model;
}

// Once a view has its own scene rectangle it no longer follows the scene's, so this has to be
// called again when the time range changes.
void ZAVTimeTableView::updateSceneRect()
{
    setSceneRect(d->scene->sceneRect());
}

void ZAVTimeTableView::rowsInserted(const QModelIndex &parent, int first, int last)
{
    if (!d->model)
        return;
    // Siblings share one depth, so it is worked out once from the parent: rows under a top-level
    // row (level 1) are at level 2.
    const int level = d->scene->indexLevel(parent) + 1;
    for (int row = first; row <= last; ++row) {
        const QPersistentModelIndex index(d->model->index(row, 0, parent));
        if (level == d->scene->itemLevel())
            d->scene->createItem(index);
        else if (level == d->scene->groupLevel())
            d->scene->createGroupItem(index);
    }
}

// Runs while the rows still exist, because the scene finds their graphics by index and the indexes
// could not be built after the removal.
void ZAVTimeTableView::rowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (!d->model)
        return;
    const int level = d->scene->indexLevel(parent) + 1;
    for (int row = first; row <= last; ++row) {
        const QPersistentModelIndex index(d->model->index(row, 0, parent));
        if (level == d->scene->itemLevel())
            d->scene->removeItemByIndex(index);
        else if (level == d->scene->groupLevel())
            d->scene->removeGroupItemByIndex(index);
    }
}

void ZAVTimeTableView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (topLeft != bottomRight)
        return;
    const int level = d->scene->indexLevel(topLeft);
    const QPersistentModelIndex index(topLeft);
    if (level == d->scene->itemLevel()) {
        // The range grows first, so that the bar is laid out inside it.
        d->scene->extendRange(index);
        d->scene->updateItemByIndex(index);
    } else if (level == d->scene->groupLevel()) {
        d->scene->extendRange(index);
        d->scene->updateGroupItemByIndex(index);
    }
}

void ZAVTimeTableView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    d->scene->selectItems(selected.indexes(), deselected.indexes());
}

void ZAVTimeTableView::slotLayoutChanged()
{
    d->scene->updateItems();
}

QPoint ZAVTimeTableView::viewportCentre() const
{
    const QRect r = viewport()->rect();
    return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
}

void ZAVTimeTableView::slotZoomIn()
{
    // A step in and a step out do not cancel: 1.5 * 0.75 leaves 1.125 of the former zoom.
    zoomAt(1.5, mapToScene(viewportCentre()));
    d->scene->updateItems();
}

void ZAVTimeTableView::slotZoomOut()
{
    zoomAt(0.75, mapToScene(viewportCentre()));
    d->scene->updateItems();
}

void ZAVTimeTableView::slotZoomReset()
{
    // Taken before the transform changes, since the same pixel maps to another scene point
    // afterwards.
    const QPointF centre = mapToScene(viewportCentre());
    const QTransform current = transform();
    setTransform(QTransform::fromTranslate(current.dx(), current.dy()));
    d->scale->resetZoom();
    d->scene->updateItems();
    emit signalZoomReset();
    centerOn(centre);
    emitViewportRect();
}

double ZAVTimeTableView::horizontalScale() const
{
    return transform().mapRect(QRectF(0, 0, 1, 1)).width();
}

double ZAVTimeTableView::verticalScale() const
{
    return transform().mapRect(QRectF(0, 0, 1, 1)).height();
}

// Scales a copy of the transform, so a limit can be tested before the view changes.
double ZAVTimeTableView::horizontalScaleAfter(qreal factor) const
{
    return QTransform(transform()).scale(factor, factor).mapRect(QRectF(0, 0, 1, 1)).width();
}

double ZAVTimeTableView::verticalScaleAfter(qreal factor) const
{
    return QTransform(transform()).scale(factor, factor).mapRect(QRectF(0, 0, 1, 1)).height();
}

// Builds the scaling afresh from the scale object instead of multiplying the current transform, so
// the two cannot drift apart. The scale must therefore be changed first.
void ZAVTimeTableView::applyZoomTransform()
{
    const QTransform current = transform();
    QTransform next = QTransform::fromTranslate(current.dx(), current.dy());
    next.scale(d->scale->zoomX(), d->scale->zoomY());
    setTransform(next);
}

void ZAVTimeTableView::zoomBy(qreal factor)
{
    d->scale->multiplyZoomY(factor);
    d->scale->multiplyZoomX(factor);
    applyZoomTransform();
    updateSceneRect();
}

void ZAVTimeTableView::zoomYBy(qreal factor)
{
    d->scale->multiplyZoomY(factor);
    applyZoomTransform();
    updateSceneRect();
}

void ZAVTimeTableView::zoomXBy(qreal factor)
{
    d->scale->multiplyZoomX(factor);
    applyZoomTransform();
}

void ZAVTimeTableView::zoomAt(qreal factor, const QPointF &point)
{
    const double after = horizontalScaleAfter(factor);
    // A step beyond the limits is dropped, not shortened: at scale 3 a factor of 1.5 would give
    // 4.5, so nothing happens and no signal is sent.
    if (after > 4.0 || after < 0.2)
        return;
    zoomBy(factor);
    emit signalZoomYChanged(factor);
    emit signalZoomXChanged(factor);
    centerOn(point);
    emitViewportRect();
}

void ZAVTimeTableView::zoomYAt(qreal factor, const QPointF &point)
{
    const double after = verticalScaleAfter(factor);
    if (after > 4.0 || after < 0.2)
        return;
    zoomYBy(factor);
    emit signalZoomYChanged(factor);
    centerOn(point);
    emitViewportRect();
}

void ZAVTimeTableView::zoomXAt(qreal factor, const QPointF &point)
{
    const double after = horizontalScaleAfter(factor);
    // One scene unit is a minute, so a day of 1440 units at a scale of 0.5 needs 720 pixels and
    // would leave a 1000 pixel viewport partly empty.
    if (d->scene->sceneRect().width() * after < viewport()->width()) {
        // The whole range would not fill the board: fit it instead.
        d->scale->multiplyZoomX(fitSceneWidth());
        emit signalZoomXChanged(d->scale->zoomX());
        emitViewportRect();
        return;
    }
    if (after > 32)
        return;
    zoomXBy(factor);
    emit signalZoomXChanged(factor);
    centerOn(point);
    emitViewportRect();
}

// Fits the full time range into the width and returns the new horizontal scale divided by the old,
// which the caller must multiply into the scale object. The vertical scale and position stay, so
// only X needs carrying over.
double ZAVTimeTableView::fitSceneWidth()
{
    const QRect vr = viewport()->rect();
    const double top2 = mapToScene(QPoint(vr.left(), vr.top() + 2)).y();
    const double h = mapToScene(QPoint(0, viewport()->height())).y() - mapToScene(QPoint(0, vr.top())).y();
    const double before = horizontalScale();
    const QRectF scene = d->scene->sceneRect();
    // fitInView() keeps a margin of 2 pixels on each side, hence the top 2 pixels down and the
    // height 4 pixels less. With 600 pixels at zoom 2, h is 300; the remaining 298 units go into
    // 596 pixels, which is 2 again.
    fitInView(QRectF(scene.x(), top2, scene.width(), h - 4.0 / d->scale->zoomY()), Qt::IgnoreAspectRatio);
    return before > 0 ? horizontalScale() / before : 1.0;
}

// Takes the horizontal extent from the polygon but keeps roughly the visible height, with the
// polygon's top at the upper edge.
void ZAVTimeTableView::fitInPolygon(const QPolygonF &polygon)
{
    const QRectF r = polygon.boundingRect();
    const QRect vr = viewport()->rect();
    const double h = mapToScene(vr.bottomLeft()).y() - mapToScene(vr.topLeft()).y();
    const double beforeX = horizontalScale();
    const double beforeY = verticalScale();
    fitInView(QRectF(r.x(), r.y(), r.width(), h), Qt::IgnoreAspectRatio);
    const double ratioX = beforeX > 0 ? horizontalScale() / beforeX : 1.0;
    // The margins of fitInView() shift the vertical scale slightly, for example to 596/599 for 600
    // pixels at zoom 1, so this ratio goes into the scale object too.
    const double ratioY = beforeY > 0 ? verticalScale() / beforeY : 1.0;
    d->scale->multiplyZoomX(ratioX);
    d->scale->multiplyZoomY(ratioY);
    emit signalZoomYChanged(ratioY);
    emit signalZoomXChanged(d->scale->zoomX());
    centerOn(QPointF(r.x() + r.width() / 2, r.y() + h / 2));
    emitViewportRect();
    d->scene->updateItems();
}

// Has to follow centerOn(), or the corners reported would be those from before the scrolling.
void ZAVTimeTableView::emitViewportRect()
{
    const QRect g = viewport()->geometry();
    emit signalViewportRectChanged(mapToScene(g.topLeft()), mapToScene(g.bottomRight()));
}

void ZAVTimeTableView::wheelEvent(QWheelEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    if (!ctrl) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    // A usual wheel notch of 120 gives the square root of 2, about 1.41, and two notches double
    // the zoom. Exponents add up, so equal turns forth and back cancel unless a limit intervenes.
    const double factor = std::pow(2.0, delta / 240.0);
    const QPoint at = event->position().toPoint();
    if (mods.testFlag(Qt::ShiftModifier)) {
        zoomXAt(factor, mapToScene(at));
    } else {
        zoomYAt(factor, mapToScene(at));
        // The position is mapped again because zoomYAt() may have scaled and recentred the view.
        // Each axis has its own limits, so one can stop while the other goes on.
        zoomXAt(factor, mapToScene(at));
    }
    d->scene->updateItems();
    event->accept();
}

void ZAVTimeTableView::mousePressEvent(QMouseEvent *event)
{
    QGraphicsItem *item = itemAt(event->pos());
    // A click on a bar's text hits the text item, so it counts like the bar. Presses elsewhere,
    // headings included, do not reach the base class and only emit the signal.
    if (item && (item->type() == ZAVTimeTableItem::Type || item->type() == ZAVTimeTableTextItem::Type)) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    emit signalNoItemSelected();
}
