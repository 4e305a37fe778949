#pragma once
// Chooses the two end points of a new route: a quadrant of the current company, then a start and
// an end waypoint of it (graphics points are not offered). The same point at both ends and a pair
// that a route already connects are refused.

#include "tlsverwdlg.h"

class QTableWidget;
class Quadrant;
class Waypoint;

class ChooseWaypointsDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    explicit ChooseWaypointsDialog(QWidget *parent = nullptr);
    void fillFromModel() override;

    Quadrant *quadrant() const { return mQuadrant; }
    Waypoint *fromWaypoint() const { return mFrom; }
    Waypoint *toWaypoint() const { return mTo; }
    QTableWidget *quadrantTable() const { return mQuadrants; }
    QTableWidget *fromTable() const { return mFromTable; }
    QTableWidget *toTable() const { return mToTable; }

public slots:
    void accept() override;
    void slotSelectionChanged();

private:
    Quadrant *mQuadrant = nullptr;
    Waypoint *mFrom = nullptr;
    Waypoint *mTo = nullptr;
    QTableWidget *mQuadrants;
    QTableWidget *mFromTable;
    QTableWidget *mToTable;
};
