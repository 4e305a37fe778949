/*
 * Shows a sheet as a scrollable, zoomable scene and hands the choices of its context menu to the
 * data store. The shortcuts and Ctrl plus wheel scale the same view transform, but just the
 * shortcut steps go through mZoomFactor and mPendingStep. A zoom or scroll by the user sets
 * mUserMoved, and from then on showing or resizing the view no longer centres the network.
 */
#include "view.h"

#include "sheet.h"
#include "tlsdatastore.h"
#include "trafolenhooks.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QShowEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

View::View(Sheet *sheet, QWidget *parent)
    : QGraphicsView(sheet, parent)
    , mSheet(sheet)
{
    setMinimumSize(400, 400);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    mZoomInAction = new QAction(this);
    mZoomInAction->setShortcut(QKeySequence::ZoomIn);
    connect(mZoomInAction, &QAction::triggered, this, &View::zoomIn);
    addAction(mZoomInAction);
    mZoomOutAction = new QAction(this);
    mZoomOutAction->setShortcut(QKeySequence::ZoomOut);
    connect(mZoomOutAction, &QAction::triggered, this, &View::zoomOut);
    addAction(mZoomOutAction);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The user's scrolling keeps the place chosen: the network is no longer centred for them.
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()})
        connect(bar, &QScrollBar::actionTriggered, this, [this] { mUserMoved = true; });
}

// The factor compounds: each step scales the current transform by the running factor.
void View::zoomIn()
{
    // A change of direction first takes back the steps made the other way, so the factor restarts
    // at 1.0. After two zoom-outs it is 0.8 with -0.2 pending; zooming in restores 1.0, steps to
    // 1.1 and scales by that.
    if (mPendingStep < 0) {
        mZoomFactor -= mPendingStep;
        mPendingStep = 0.0;
    }
    if (mZoomFactor <= 3.0) {
        mZoomFactor += 0.1;
        mPendingStep += 0.1;
        mUserMoved = true;
        scale(mZoomFactor, mZoomFactor);
    }
}

void View::zoomOut()
{
    if (mPendingStep > 0) {
        mZoomFactor -= mPendingStep;
        mPendingStep = 0.0;
    }
    // Tested before the step, so the factor ends near 0.1 at the lowest and scale() is not called
    // with zero.
    if (mZoomFactor >= 0.2) {
        mZoomFactor -= 0.1;
        mPendingStep -= 0.1;
        mUserMoved = true;
        scale(mZoomFactor, mZoomFactor);
    }
}

void View::newWaypoint()
{
    if (TLSDataStore *store = TLSDataStore::instance())
        store->addWaypoint(mContextPoint);
}

void View::newRoute()
{
    if (TLSDataStore *store = TLSDataStore::instance())
        store->addRoute();
}

void View::contextMenuEvent(QContextMenuEvent *event)
{
    // Stored before the menu runs, because newWaypoint takes no argument and reads the clicked
    // scene point from here.
    mContextPoint = mapToScene(event->pos()).toPoint();
    QMenu menu;
    QAction *waypoint = menu.addAction(tr("PGM2837"));
    connect(waypoint, &QAction::triggered, this, &View::newWaypoint);
    QAction *route = menu.addAction(tr("PGM2838"));
    connect(route, &QAction::triggered, this, &View::newRoute);
    TrafolenHooks::runMenu(menu, event->globalPos());
}

void View::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() != Qt::ControlModifier) {
        event->ignore();
        return;
    }
    mUserMoved = true;
    centerOn(mapToScene(event->position().toPoint()));
    // A usual wheel notch of 120 gives 2^(1/3), about 1.26, so three notches double the scale.
    const double s = std::pow(2.0, event->angleDelta().y() / 360.0);
    // transform() returns a copy, so the new scale is tried out first: width is what one scene
    // unit would measure in the view, and a step leaving 0.07 to 100 is dropped.
    const double width = transform().scale(s, s).mapRect(QRectF(0, 0, 1, 1)).width();
    if (width >= 0.07 && width <= 100.0)
        scale(s, s);
}

void View::centreNetwork()
{
    if (!scene() || mUserMoved)
        return;
    const QRectF network = scene()->itemsBoundingRect();
    if (network.isEmpty())
        return;
    centerOn(network.center());
}

void View::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    centreNetwork();
}

void View::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    centreNetwork();
}
