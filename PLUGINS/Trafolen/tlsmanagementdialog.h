#pragma once
// The network-management dialog: it keeps the current waypoint and route (the ones the user
// right-clicked on the sheet) and runs the add, edit and delete commands that the sheet's menus
// forward through the store.

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QStringList>

class Route;
class Waypoint;

class TLSManagementDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TLSManagementDialog(QWidget *parent = nullptr);
    ~TLSManagementDialog() override;

    Waypoint *currentWaypoint() const { return mCurrentWaypoint; }
    void setCurrentWaypoint(Waypoint *waypoint) { mCurrentWaypoint = waypoint; }
    Route *currentRoute() const { return mCurrentRoute; }
    void setCurrentRoute(Route *route) { mCurrentRoute = route; }

    // A critical box titled KRT2053 with this dialog as parent.
    void showCritical(const QString &text);

    // The commands that reached the dialog, in order ("addRoute:W01,W02", "delWaypoint", ...).
    QStringList calls() const { return mCalls; }

public slots:
    void addWaypoint(QPoint point);
    void editWaypoint();
    void delWaypoint();
    void addRoute(QList<Waypoint *> points);
    void editRoute();
    void delRoute();

signals:
    void graphicsUpdateSignal();

private:
    Waypoint *mCurrentWaypoint = nullptr;
    Route *mCurrentRoute = nullptr;
    QStringList mCalls;
};
