#pragma once
// The view on the sheet inside the main window: zoom by shortcuts (in steps) and by Ctrl plus
// the mouse wheel, and a context menu on the sheet that starts a new waypoint at the clicked
// point or a new route.

#include <QGraphicsView>
#include <QPoint>

class QAction;
class QContextMenuEvent;
class QWheelEvent;
class Sheet;

class View : public QGraphicsView
{
    Q_OBJECT

public:
    explicit View(Sheet *sheet, QWidget *parent = nullptr);

    double zoomFactor() const { return mZoomFactor; }
    QPoint contextPoint() const { return mContextPoint; }

public slots:
    void zoomIn();
    void zoomOut();
    void newWaypoint();
    void newRoute();
    // Puts the middle of the network (the sheet's items) in the middle of the view, until the
    // user scrolls or zooms.
    void centreNetwork();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPoint mContextPoint;
    double mZoomFactor = 1.0;
    double mPendingStep = 0.0;
    bool mUserMoved = false;
    QAction *mZoomInAction;
    QAction *mZoomOutAction;
    Sheet *mSheet;
};
