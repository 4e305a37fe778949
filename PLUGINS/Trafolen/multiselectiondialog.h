#pragma once
// Changes several routes and the waypoints at their ends in one step: the route parameters of
// all of them (both directions), and an entry per chosen transport mean on every route, reverse
// route and end waypoint. Each action saves every changed object at once. Opened with the
// routes the user marked on the sheet.

#include "tlsverwdlg.h"

#include <QList>

class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QTableWidget;
class Route;
class Waypoint;

class MultiSelectionDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    explicit MultiSelectionDialog(QWidget *parent = nullptr);
    ~MultiSelectionDialog() override;

    QList<Route *> selectedRoutes() const { return mRoutes; }
    QList<Waypoint *> selectedWaypoints() const { return mWaypoints; }

public slots:
    void routesSelected(QList<Route *> routes);
    void updateRouteParameters();
    void setRouteWaypointTransportMeans();
    void fillFromModel() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QStringList chosenKeys() const;
    // The routes and waypoints being deleted, or all of them on a reload, leave the dialog.
    void forgetRoute(Route *route);
    void forgetWaypoint(Waypoint *waypoint);
    void forgetAll();
    void refillLater();
    // The reverse route of a route; one the host does not hold yet gets the route's points in
    // reverse order and is written as new.
    static Route *reverseOf(Route *route);

    QList<Route *> mRoutes;
    QList<Waypoint *> mWaypoints;
    QList<QPair<QWidget *, const char *>> mTexts;
    QTableWidget *mWaypointTable;
    QTableWidget *mRouteTable;
    QTableWidget *mMeans;
    QGroupBox *mRouteBox;
    QGroupBox *mGroupBox;
    QLineEdit *mRating;
    QLineEdit *mOffset;
    QLineEdit *mLength;
    QLineEdit *mTransshipConstant;
    QLineEdit *mRatingMean;
    QLineEdit *mOffsetMean;
    QLineEdit *mComment;
    QRadioButton *mGroupLimit;
    QRadioButton *mNoGroupLimit;
};
