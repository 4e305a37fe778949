#pragma once
// The small main window of a running print-manager instance in a process with a user interface:
// which kind of print manager runs (bound by name, print session, print server), under which
// name, printer or port, and in which state (a coloured icon, a status-bar text). Its tool bar
// opens the configuration, stops the print manager and shows the about box. Closing the window
// only minimises it; the print manager runs on until it is stopped.

#include "threadprtjoblist.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenuBar;
class QSpacerItem;
class QStatusBar;
class QScrollArea;
class QToolBar;

class ControlDialogForm
{
public:
    QAction *mExitAction = nullptr;
    QAction *mConfigAction = nullptr;
    QAction *mAboutAction = nullptr;
    QWidget *centralwidget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    // The info text scrolls where the window is too small to show it whole.
    QScrollArea *scrollInfo = nullptr;
    QLabel *labelInfo = nullptr;
    QSpacerItem *spacer = nullptr;
    QLabel *pixmapState = nullptr;
    QMenuBar *menubar = nullptr;
    QStatusBar *statusbar = nullptr;
    QToolBar *toolBar = nullptr;

    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);
};

class ControlDialog : public QMainWindow
{
    Q_OBJECT

public:
    ControlDialog(const QString &instanceKey, ThreadPrtJobList *jobList, QWidget *parent = nullptr);
    ~ControlDialog() override;

    const ControlDialogForm &form() const { return *mForm; }
    // The job list of a later start of the same instance; the window shows it from now on.
    void setJobList(ThreadPrtJobList *jobList);
    // The build's version as the about box shows it.
    static QString buildVersionText();

signals:
    void start();
    void stop();
    void exit();

public slots:
    // Shows the state; the error of the last print job that failed (none: empty) is named in the
    // status bar. Below the info text: where printed documents go and the one written last, and
    // the print jobs of the run that failed (the latest ones, each with its errors), the window
    // growing to hold them.
    void updateState(ThreadPrtJobList::State state, QString lastJobError = QString());
    void updateText();
    void setInfo(QString text);
    void config();
    void showAboutKRT();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The info text with the documents and the failed jobs below it; the window grows until the
    // label holds it.
    void showInfo();

    ControlDialogForm *mForm;
    QPointer<ThreadPrtJobList> mJobList;
    QString mInstanceKey;
    QString mVersionProfile;
    QString mInfo;
    QString mLastJobError;
    // The height the window had before a long text made it grow (0: it has not grown), and the
    // height it grew to.
    int mGrownFrom = 0;
    int mGrownTo = 0;
};
