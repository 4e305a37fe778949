#pragma once
// Makes the waypoint being edited an intersection point: it joins an existing point (and takes
// over the key, description, type, racks and transport means of that point's waypoint) or
// becomes a new point with the next free id. The waypoint dialog runs it from its check box.

#include "tlsverwdlg.h"

#include <QHash>

class QEvent;
class QLabel;
class QPushButton;
class QTableWidget;
class Waypoint;

class IntersectionPointDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    explicit IntersectionPointDialog(QWidget *parent = nullptr);
    ~IntersectionPointDialog() override;

    void setWaypoint(Waypoint *waypoint) { mWaypoint = waypoint; }
    bool isNewIntersectionPoint() const { return mNewPoint; }
    QTableWidget *table() const { return mTable; }
    // The id after the greatest one in use ("S001" when none is).
    static QString nextIntersectionPointId(QStringList ids);

public slots:
    void fillFromModel() override;
    void accept() override;
    void newIntersectionPoint();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QHash<QString, Waypoint *> mIntersectionPoints;
    Waypoint *mWaypoint = nullptr;
    bool mNewPoint = false;
    QLabel *mLabel;
    QTableWidget *mTable;
    QPushButton *mNewButton;
};
