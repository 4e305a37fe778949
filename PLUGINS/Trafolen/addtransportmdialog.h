#pragma once
// Chooses transport means of the current company or edits one transport-mean entry. The
// waypoint and route dialogs use it in add mode (new entries with the values typed in, taken
// over by the caller) and edit mode (the entry changed in place); the main window uses fresh
// instances for a bare choice of means, whose selected rows it reads after the run.

#include "tlsverwdlg.h"

#include <QList>

class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QShowEvent;
class QTableWidget;
class TransportMean;

class AddTransportMDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    explicit AddTransportMDialog(QWidget *parent = nullptr);
    ~AddTransportMDialog() override;

    // Only the table, with extended selection, kept after hiding for the caller to read.
    void prepareMeanSelection();
    void setEditMode(bool on);
    bool editMode() const { return mEditMode; }
    void setTransportMean(TransportMean *mean);
    // The entries made by the last acceptance in add mode; the caller owns them.
    QList<TransportMean *> chosenTransportMeans() const { return mChosen; }
    void clearChosenTransportMeans() { mChosen.clear(); }
    // The keys in column 0 of the selected rows, top to bottom.
    QStringList selectedKeys() const;

    QTableWidget *table() const { return mTable; }
    QWidget *chooseWidget() const { return mChooseWidget; }
    QWidget *editWidget() const { return mEditWidget; }
    QWidget *routeWidget() const { return mRouteWidget; }
    QWidget *waypointWidget() const { return mWaypointWidget; }

public slots:
    void accept() override;
    void reject() override;
    void fillFromModel() override;

protected:
    void showEvent(QShowEvent *event) override;
    // Return (or Enter) chooses the row it is pressed on when no row is chosen yet, as a click on
    // it does; then it does what OK does.
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    int readInt(const QLineEdit *edit) const;
    void writeInputs(TransportMean *mean) const;

    QList<TransportMean *> mChosen;
    TransportMean *mEdited = nullptr;
    bool mEditMode = false;

    QWidget *mChooseWidget;
    QLabel *mBoldLabel;
    QTableWidget *mTable;
    QWidget *mEditWidget;
    QLabel *mNameLabel;
    QLineEdit *mName;
    QWidget *mRouteWidget;
    QLabel *mRatingLabel;
    QLineEdit *mRating;
    QLabel *mOffsetLabel;
    QLineEdit *mOffset;
    QLabel *mCommentLabel;
    QLineEdit *mComment;
    QWidget *mWaypointWidget;
    QLabel *mTransshipLabel;
    QLineEdit *mTransshipConstant;
    QGroupBox *mGroupBox;
    QRadioButton *mGroupLimit;
    QRadioButton *mNoGroupLimit;
};
