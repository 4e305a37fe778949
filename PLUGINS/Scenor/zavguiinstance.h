#pragma once
// One GUI session, as the plug-in loader drives it: its session number and id, the host session
// (COMGUISES) it owns, its windows, keyboard buffer, actions and docks, and the instance state
// that follows the session's state from the start to the end. Made by the plug-in object only.

#include "comguises.h"
#include "duravo.h"
#include "guiinstanceinterface.h"

#include <QColor>
#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <QString>
#include <QVariant>

#include <memory>

class BreakMessageDialog;
class BreakMessageStatusBarEntry;
class DockMenu;
class JobState;
class LogDisplay;
class QMenu;
class QPrinter;
class QStatusBar;
class QTimer;
class WidgetStorage;
class ZAVCOMBreakMessage;
class ZAVPopUp;
class ZAVSubDisplay;
class LostConnectionDialog;
class MDEControlDialog;
class QAction;
class QDockWidget;
class Scenor;
class ZAVKeyboardBuffer;
class TestManager;

class ZAVGUIInstance : public GUIInstanceInterface
{
    Q_OBJECT

public:
    ZAVGUIInstance(int sessionNumber, QString sessionIdBase, QString version, Scenor *plugin,
                   QHash<QString, QVariant> parameters);
    ~ZAVGUIInstance() override;

    State getState() override;
    void startInstance() override;
    QStringList getSessionInfoList() override;

    int getSessionNumber() const;
    QString getStartType() const;
    COMGUISES *getSession() const;
    // The test manager of a session started with "TestXML" or "Testmodus", else null.
    TestManager *getTestManager() const;
    ZAVKeyboardBuffer *getKeyboardBuffer() const;
    JobState *getJobState() const;
    DockMenu *getMenuDock() const;
    QDockWidget *getAlphaKeyboardDock() const;
    QDockWidget *getNumericKeyboardDock() const;
    // The actions of the session's windows, in order of creation.
    QList<QAction *> getActions() const;
    QColor getSessionColor() const;
    // The display-control dialog of "MDE" and "ONT" sessions, null for others.
    MDEControlDialog *getControlDialog() const;
    // The notice shown while the host connection is re-established; null before the first loss.
    LostConnectionDialog *getLostConnectionDialog() const;

    // Makes the docks, the job-state watcher and the actions that every window of the session
    // shares.
    void createActions();
    // A dock of an on-screen keyboard: 0 numeric, 1 alphanumeric.
    QDockWidget *createKeyboardDock(int kind);

    // The windows of the session, bottom (main window) first; at most one window-type display
    // stands over the main window.
    QList<WidgetStorage *> getWidgetStack() const;
    QMenu *getFileMenu() const;
    QMenu *getEditMenu() const;
    QMenu *getViewMenu() const;
    QMenu *getApplicationMenu() const;
    LogDisplay *getLogDisplay() const;
    BreakMessageStatusBarEntry *getBreakMessageEntry() const;
    QList<ZAVCOMBreakMessage *> getPendingBreakMessages() const;
    QTimer *getBreakMessageTimer() const;
    // The break-message dialog that all sessions of the process share; made on first use when
    // create is true, and gone with the last instance.
    static BreakMessageDialog *breakMessageDialog(bool create);
    // Lets the next breakMessageDialog(true) make a new dialog (the current one is going).
    static void forgetBreakMessageDialog();
    // The descriptor of a new window for the display (menus, docks, tool bars, status bar).
    WidgetStorage *createWidgetStorage(ZAVSubDisplay *display);
    // Puts the session's indicators into a status bar.
    void setupStatusBar(QStatusBar *statusBar, bool windowType);
    // Whether any sender of host traffic of this session (session object, service objects) is
    // transmitting.
    bool isTransmitting() const;
    // The table of the display-information dialog; every value is escaped for its HTML.
    static QString displayInfoTable(ZAVSubDisplay *display, const QString &sessionId, const QString &fallbackUser);
    // Whether the dialog shows the timing details: for the service users and hosts of the
    // settings "DisplayInfo/ServiceUsers" and "DisplayInfo/ServiceHosts" (comma-separated).
    static bool displayInfoServiceGate(const QString &user, const QString &host);
    // The help address of a display (wiki page or static page, after the settings).
    static QUrl helpUrl(ZAVSubDisplay *display);
    // The argument list of the external help browser for a display.
    static QStringList helpBrowserArguments(const QString &helpPath, ZAVSubDisplay *display, const QString &menuNumber);
    // The XHTML document that printing the last display gives (null without a display).
    QDomDocument createPrintDocument();
    // Lays the print document out on a printer, with the margins the printer has.
    void printDocumentOn(QPrinter *printer);
    // The status bar with the session's information labels, as a new window gets it.
    static QStatusBar *createInformationStatusBar(bool windowType, const QString &sessionId);

signals:
    void signalStartSession();
    void signalFunctionIconRessourceChanged();
    void signalTransmissionStateChanged(bool busy);

public slots:
    void slotStartCommunication(QString text);
    void shutdown(ZAVInstanceInterface::ShutdownOptions options) override;
    void shutdown();
    void changeSessionStates(COMGUISES::SessionStates states);
    void changedSessionParameters(QString sessionId, QString startType);
    void slotLanguageChanged();
    void exitApplication();
    int getExitCode() override;
    void terminateSession();
    QString getSessionID();
    void prepareUpdateStyle();
    void changeSessionColor();
    void slotOnSignalTransmissionStateChanged(int state);
    // The connection broke while the display was current: the notice covers its window.
    void slotLostConnection(QWidget *display);
    // The next display arrived or the session gives up: the notice goes away (it is kept).
    void hideLostConnectionDialog();
    // The host refused the session recovery: the user is told, then this session ends.
    void slotAbortSession(QWidget *display, QString text);

    // A display of the host: into its window, with everything around it brought up to date.
    void incomingDisplay(QWidget *widget);
    bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag) override;
    // A message pop-up that came with a display.
    void slotShowPopup(ZAVPopUp *popup);
    // The test manager's part of a display change: it is bound to the display's objects and its
    // tool bar follows the display. False when the running test script has ended.
    bool incomingDisplayTestManager(WidgetStorage *window, ZAVSubDisplay *display, ZAVPopUp *popup);
    // A test script has ended: its result code becomes the exit code, its report is finished.
    void endTestScript();
    void updateStatusBar(ZAVSubDisplay *display, WidgetStorage *window);
    // The super-user mark of every window's status bar follows the session's flag.
    void updateSuperUserMark();
    void updateTableDetailInfo();
    void UpdateTableRowSize();
    void updateToolBar(ZAVSubDisplay *display, WidgetStorage *window);
    void updateToolBar(ZAVSubDisplay *display);
    void updateToolBar();
    void updateButtonAreas(ZAVSubDisplay *display, WidgetStorage *window);
    void updateDockWidgets(ZAVSubDisplay *display, WidgetStorage *window);
    void updateContextMenus(ZAVSubDisplay *display, WidgetStorage *window);
    void updateTreeContextMenus(ZAVSubDisplay *display, WidgetStorage *window);
    void updateHelp(ZAVSubDisplay *display, WidgetStorage *window);
    void slotUpdateDynPanel(ZAVSubDisplay *display, WidgetStorage *window);
    void slotUpdateDynPanel(ZAVSubDisplay *display);
    void slotUpdateDynPanel();
    // A chart panel beside the table that has the focus, for super users.
    void startDynDSP();
    // Deletes the dynamic display of the current display on the host, after asking.
    void removeDynDSP();
    // Lays the edited dynamic display over the current display and binds its new panels.
    void slotRefreshDynDSP();
    // Binds the dynamic panels of the display to the session's dynamic display (super users).
    void connectDynamicPanels(ZAVSubDisplay *display);
    void clipboardAction();
    void showDisplayInfo();
    // The plug-in's settings dialog, behind the settings password when one is stored.
    void openConfig();
    // The external help browser for the display of the window.
    void startHelp(WidgetStorage *widgetStorage) override;
    void showHelpBrowserError(QProcess::ProcessError error);
    void printDefaultPrinter();
    void printChoosePrinter();
    void printPreview();
    void printPreviewWindow(QPrinter *printer);
    void slotBreakMessage(ZAVCOMBreakMessage *message);
    void slotProcessBreakMessages();
    void slotShowBreakMessageDialog();
    // A service object of the display reports its host traffic.
    void slotServiceTransmissionStateChanged(Duravo::TransmissionState state);

private:
    void startCommunication();

    class Private;
    const std::unique_ptr<Private> d;
};
