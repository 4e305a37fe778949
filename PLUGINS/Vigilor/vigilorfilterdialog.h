#pragma once
// The modal dialog that edits a trace filter: five level buttons, the time range (from a start
// to an end, or from a start up to now) and an optional filter text. It writes the filter back
// only when the input makes sense; an impossible range is reported and the dialog stays open.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class VigilorFilterConf;

class VigilorFilterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit VigilorFilterDialog(VigilorFilterConf *conf, QWidget *parent = nullptr);
    ~VigilorFilterDialog() override;

    // Runs the dialog on conf; 1 when the user confirmed and conf was written, 0 when cancelled.
    static int execFilterDialog(VigilorFilterConf *conf);

public slots:
    void checkConf();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    VigilorFilterConf *mConf;
    QToolButton *mFatal;
    QToolButton *mError;
    QToolButton *mWarning;
    QToolButton *mInformation;
    QToolButton *mDebug;
    QDateTimeEdit *mFrom;
    QDateTimeEdit *mTo;
    QRadioButton *mRbtnTo;
    QRadioButton *mRbtnCurrent;
    QButtonGroup *mButtonGroup;
    QCheckBox *mFilterTextCheck;
    QLineEdit *mFilterText;
    QPushButton *mFilterButton;
    QPushButton *mCancelButton;
    class QGroupBox *mLevelGroup;
    class QGroupBox *mRangeGroup;
    class QLabel *mFromLabel;
};
