#pragma once
// The network-management dialog: lists the quadrants, waypoints and routes of the current
// company side by side and adds, edits and deletes them, each edited in its own dialog and
// written to the host at once. The sheet's context menus reach the same commands through the
// store, after the store made the clicked waypoint or route the current one. Its current
// objects are forgotten when the store clears its companies, so they never outlive the model.

#include "tlsverwdlg.h"

#include <QList>
#include <QPoint>

class EditQuadrantDialog;
class QEvent;
class QLabel;
class QPushButton;
class QTableWidget;
class Quadrant;
class Route;
class RouteDialog;
class Waypoint;
class WaypointDialog;

class TLSManagementDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    enum RefreshMode { AllTables = 0, WaypointTable = 1, RouteTable = 2, QuadrantTable = 3 };

    explicit TLSManagementDialog(QWidget *parent = nullptr);
    ~TLSManagementDialog() override;

    Quadrant *currentQuadrant() const { return mCurrentQuadrant; }
    Waypoint *currentWaypoint() const { return mCurrentWaypoint; }
    void setCurrentWaypoint(Waypoint *waypoint) { mCurrentWaypoint = waypoint; }
    Route *currentRoute() const { return mCurrentRoute; }
    void setCurrentRoute(Route *route) { mCurrentRoute = route; }

    EditQuadrantDialog *quadrantDialog() const { return mQuadrantDialog; }
    WaypointDialog *waypointDialog() const { return mWaypointDialog; }
    RouteDialog *routeDialog() const { return mRouteDialog; }

    void refreshTables(int mode);

signals:
    void graphicsUpdateSignal();

public slots:
    virtual void addWaypoint(QPoint point);
    void addWaypoint() { addWaypoint(QPoint(0, 0)); }
    virtual void editWaypoint();
    virtual void delWaypoint();
    virtual void addRoute(QList<Waypoint *> points);
    void addRoute() { addRoute(QList<Waypoint *>()); }
    virtual void editRoute();
    virtual void delRoute();
    void addQuadrant();
    void editQuadrant();
    void delQuadrant();
    void quadrantSelectionChanged();
    void waypointSelectionChanged();
    void routeSelectionChanged();
    void fillFromModel() override;
    // The store is about to delete its companies: nothing current may point into them.
    void forgetCurrentObjects();

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildColumn(QLabel *&caption, const char *captionName, QTableWidget *&table, const char *tableName,
                         int columns, QPushButton *(&buttons)[3], const char *const names[3]);
    void retranslate();
    void saveCheck();
    // Takes a route that is not (or no longer) held by its quadrant off its waypoints and
    // deletes it; a route of the same key held by the quadrant is not touched.
    static void withdrawRoute(Route *route);

    Quadrant *mCurrentQuadrant = nullptr;
    Waypoint *mCurrentWaypoint = nullptr;
    Route *mCurrentRoute = nullptr;
    EditQuadrantDialog *mQuadrantDialog = nullptr;
    WaypointDialog *mWaypointDialog = nullptr;
    RouteDialog *mRouteDialog = nullptr;
    QLabel *mQuadrantCaption = nullptr;
    QLabel *mWaypointCaption = nullptr;
    QLabel *mRouteCaption = nullptr;
    QTableWidget *mQuadrants = nullptr;
    QTableWidget *mWaypoints = nullptr;
    QTableWidget *mRoutes = nullptr;
    QPushButton *mQuadrantButtons[3] = {};
    QPushButton *mWaypointButtons[3] = {};
    QPushButton *mRouteButtons[3] = {};
    QPushButton *mClose = nullptr;
};
