#pragma once
// One GUI session, as the plug-in loader drives it: its session number and id, the host session
// (COMGUISES) it owns, its windows, keyboard buffer, actions and docks, and the instance state
// that follows the session's state from the start to the end. Made by the plug-in object only.

#include "comguises.h"
#include "guiinstanceinterface.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class DockMenu;
class JobState;
class LostConnectionDialog;
class MDEControlDialog;
class QAction;
class QDockWidget;
class Scenor;
class ZAVKeyboardBuffer;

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
    void slotOnSignalTransmissionStateChanged(int state);
    // The connection broke while the display was current: the notice covers its window.
    void slotLostConnection(QWidget *display);
    // The next display arrived or the session gives up: the notice goes away (it is kept).
    void hideLostConnectionDialog();
    // The host refused the session recovery: the user is told, then this session ends.
    void slotAbortSession(QWidget *display, QString text);

private:
    void startCommunication();

    class Private;
    const std::unique_ptr<Private> d;
};
