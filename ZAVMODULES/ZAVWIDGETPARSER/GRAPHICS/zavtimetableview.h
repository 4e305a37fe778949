#pragma once
// The board of a time table: the graphics view of its scene. It zooms time and lanes in fixed
// steps within limits (the zoom state lives in the shared time scale, the scene re-lays its bars
// after each step), keeps the scene's bars in step with the rows of the model, passes the lane
// table's selection to the scene and reports every change of the part of the scene it shows.
//
// Keys (through the time table's shortcuts) zoom both directions by 1.5 or 0.75 between the scales
// 0.2 and 4. Ctrl+wheel zooms lanes and time, Ctrl+Shift+wheel time only; time zooms in up to 32
// and out until the whole range fills the board.

#include "zavwidgetparser_export.h"

#include <QGraphicsView>
#include <QItemSelection>
#include <QModelIndex>

#include <memory>

class QAbstractItemModel;
class ZAVTimeTableScale;
class ZAVTimeTableScene;
class ZAVTimeTableViewPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVTimeTableView : public QGraphicsView
{
    Q_OBJECT

public:
    ZAVTimeTableView(ZAVTimeTableScene *scene, ZAVTimeTableScale *scale, QWidget *parent = nullptr);
    ~ZAVTimeTableView() override;

    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const;

    // The view's scene rectangle becomes the scene's current one.
    void updateSceneRect();
    // Fits the area of a rubber band (its bounding rectangle, the visible height kept).
    void fitInPolygon(const QPolygonF &polygon);

    // Guarded zoom steps around a scene point: both directions, lanes only, time only.
    void zoomAt(qreal factor, const QPointF &point);
    void zoomYAt(qreal factor, const QPointF &point);
    void zoomXAt(qreal factor, const QPointF &point);
    // The viewport's centre in viewport coordinates.
    QPoint viewportCentre() const;
    // The horizontal and vertical scale of the view transform.
    double horizontalScale() const;
    double verticalScale() const;

    // The board scrolls through the day: it asks for the width of some forty characters, not for
    // the whole scene (which would make its screen wider than most windows).
    QSize sizeHint() const override;

signals:
    void signalZoomXChanged(qreal factor);
    void signalZoomYChanged(qreal factor);
    void signalZoomReset();
    void signalNoItemSelected();
    void signalViewportRectChanged(QPointF topLeft, QPointF bottomRight);

public slots:
    void slotLayoutChanged();
    void slotZoomIn();
    void slotZoomOut();
    void slotZoomReset();
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void rowsInserted(const QModelIndex &parent, int first, int last);
    void rowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void applyZoomTransform();
    double horizontalScaleAfter(qreal factor) const;
    double verticalScaleAfter(qreal factor) const;
    void zoomBy(qreal factor);
    void zoomYBy(qreal factor);
    void zoomXBy(qreal factor);
    double fitSceneWidth();
    void emitViewportRect();

    const std::unique_ptr<ZAVTimeTableViewPrivate> d;
};
