#pragma once
// Copies the values of another waypoint or route of the current company into one target: in
// waypoint mode the intersection-point id (with the key that goes with it), the image and the
// transport-mean entries; in route mode description, active flag, offset, rating, length and
// entries. The copy changes the model only; the owner saves its object.

#include "tlsverwdlg.h"

class QEvent;
class QTableWidget;
class Route;
class Waypoint;

class CopyTableDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    enum Mode { WaypointMode = 0, RouteMode = 1 };

    explicit CopyTableDialog(QWidget *parent = nullptr);
    ~CopyTableDialog() override;

    // Fixed once after construction: hides the other mode's table.
    void setMode(int mode);
    int mode() const { return mMode; }
    void setTargetRoute(Route *route) { mTargetRoute = route; }
    void setTargetWaypoint(Waypoint *waypoint) { mTargetWaypoint = waypoint; }
    QTableWidget *waypointTable() const { return mWaypoints; }
    QTableWidget *routeTable() const { return mRoutes; }

public slots:
    void fillFromModel() override;
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    bool copyWaypointValues(const QString &quadrantKey, const QString &waypointKey);
    // The route of the row: by its two waypoints when the row names them, else by its key.
    void copyRouteValues(const QString &quadrantKey, const QString &routeKey, const QString &fromKey = QString(),
                         const QString &toKey = QString());

    int mMode = WaypointMode;
    Route *mTargetRoute = nullptr;
    Waypoint *mTargetWaypoint = nullptr;
    QTableWidget *mWaypoints;
    QTableWidget *mRoutes;
};
