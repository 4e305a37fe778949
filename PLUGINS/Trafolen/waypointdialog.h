#pragma once
// Edits one waypoint of the transport network: key and description, type, intersection point,
// position, image, transport-mean entries and the racks of its stock places (edited in place as
// lists and ranges of rack numbers). It works on the model object while open; only deletes of
// entries and racks go to the host at once. Cancel takes back the new entries and stock places
// and the waypoint's own values as they were when the dialog was given the waypoint.

#include "tlsverwdlg.h"

#include <QPointF>
#include <QString>

class AddStockPlaceDialog;
class AddTransportMDialog;
class CopyTableDialog;
class IntersectionPointDialog;
class QCheckBox;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTableWidgetItem;
class Waypoint;

class WaypointDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    explicit WaypointDialog(QWidget *parent = nullptr);
    ~WaypointDialog() override;

    void setWaypoint(Waypoint *waypoint);
    void setNewWaypoint(Waypoint *waypoint);
    Waypoint *waypoint() const { return mWaypoint; }

    AddTransportMDialog *addTransportMDialog() const { return mAddTransportMDialog; }
    AddStockPlaceDialog *addStockPlaceDialog() const { return mAddStockPlaceDialog; }
    IntersectionPointDialog *intersectionPointDialog() const { return mIntersectionPointDialog; }
    CopyTableDialog *copyTableDialog() const { return mCopyTableDialog; }

    void fillStockPlaceTable();

public slots:
    void fillFromModel() override;
    void accept() override;
    void reject() override;
    void addTransportM();
    void editTransportM();
    void delTransportM();
    void addStockPlace();
    void delStockPlace();
    void copyWaypoint();
    void waypointTypeChange();
    void intersectionPointClicked();
    void stockPlaceDataChanged(QTableWidgetItem *item);
    void chooseImage();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Snapshot
    {
        QString key;
        QString description;
        int type = 0;
        QString intersectionPointId;
        QPointF position;
    };

    void buildForm();
    void retranslate();
    bool validateInput();
    void fillRouteTable();
    void fillQuadrantTable();
    void fillTransportMeanTable();
    void setEntryButtonsEnabled(bool on);
    void restoreSnapshot();

    Waypoint *mWaypoint = nullptr;
    bool mKeyLocked = true;
    Snapshot mShown;
    AddTransportMDialog *mAddTransportMDialog = nullptr;
    AddStockPlaceDialog *mAddStockPlaceDialog = nullptr;
    IntersectionPointDialog *mIntersectionPointDialog = nullptr;
    CopyTableDialog *mCopyTableDialog = nullptr;

    QLabel *mKeyLabel, *mQuadrantLabel, *mDescriptionLabel, *mIntersectionLabel, *mTypeLabel;
    QLabel *mPositionLabel, *mPositionLabel2, *mXLabel, *mYLabel, *mStockLabel, *mMeansLabel;
    QLabel *mRoutesLabel, *mQuadrantsLabel;
    QLineEdit *mKey, *mDescription, *mIntersectionKey, *mX, *mY;
    QCheckBox *mSpkz;
    QGroupBox *mTypeBox, *mPositionBox;
    QRadioButton *mStock, *mBuffer, *mGraphics;
    QPushButton *mImageButton, *mAddStockPlace, *mDelStockPlace, *mEditMean, *mAddMean, *mDelMean;
    QPushButton *mExtended, *mCopy;
    QTableWidget *mStockPlaces, *mMeans, *mRoutes, *mQuadrants;
    QWidget *mExtendedWidget;
};
