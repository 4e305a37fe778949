/*
 * Drives one host session for the plug-in loader, from construction to its reported end. The
 * constructor settles the id, start type and parameters and builds the session object;
 * startInstance wires its signals and, unless a login token is still awaited, builds the docks and
 * actions and starts the traffic. From then on the session's state flags move the instance state.
 * Ending a connected session takes two passes through shutdown: the first asks for the disconnect,
 * the second, on the Terminated flag, tears everything down. The instances share a process-wide
 * list, which tells when the last one goes.
 */
#include "zavguiinstance.h"
#include "zavguiinstance_p.h"

#include "breakmessagedialog.h"
#include "breakmessagestatusbarentry.h"
#include "dockkeyboard.h"
#include "keyboardhandback.h"
#include "logdisplay.h"
#include "zavcombreakmessage.h"
#include "dockmenu.h"
#include "duravo.h"
#include "jobstate.h"
#include "logmodule.h"
#include "lostconnectiondialog.h"
#include "mdecontroldialog.h"
#include "objectparser.h"
#include "scenor.h"
#include "testmanager.h"
#include "widgetstorage.h"
#include "zavconfig.h"
#include "zavkeyboardbuffer.h"
#include "zavtokenhandler.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QDockWidget>
#include <QKeySequence>
#include <QPainter>
#include <QRegExp>
#include <QTimer>

// Logs under the session's current id. It needs d in scope, so it works inside the methods of the
// instance but not in the free functions below.
#define INSTANCELOG(level) ZAVLOG(level, d->sessionId)

namespace {

// A function-local static is built on first use, so the list does not depend on the order of
// static initialisation. An instance that is destroyed leaves a null entry rather than a dangling
// pointer, and readers have to skip those.
QList<QPointer<ZAVGUIInstance>> &processInstances()
{
    static QList<QPointer<ZAVGUIInstance>> list;
    return list;
}

// The fallback also covers the case that the plug-in has no instance settings object.
QVariant instanceSetting(const QString &key, const QVariant &fallback)
{
    ZAVConfig *config = Scenor::instanceConfig();
    return config ? config->valueDefault(key, fallback) : fallback;
}

bool isMobileStartType(const QString &startType)
{
    return startType == QLatin1String("MDE") || startType == QLatin1String("ONT");
}

} // namespace


// The order matters here: the parameters are completed first, then the test manager may change
// them, and what results goes to the session object. The start type is settled before the control
// dialog depends on it.
ZAVGUIInstance::ZAVGUIInstance(int sessionNumber, QString sessionIdBase, QString version, Scenor *plugin,
                               QHash<QString, QVariant> parameters)
    : d(std::make_unique<Private>())
{
    d->sessionNumber = sessionNumber;
    d->sessionIdBase = sessionIdBase;
    // Base and number are joined without a separator: "ABC" and 3 give "ABC3".
    d->sessionId = sessionIdBase + QString::number(sessionNumber);
    d->version = version;
    d->plugin = plugin;
    d->parameters = parameters;
    d->startType = instanceSetting(QStringLiteral("StartType"), Scenor::getDefaultStartType()).toString();
    d->language = Scenor::getSettings().value(QStringLiteral("Language")).toString();
    // The colour is stored per session number, so session 3 reads "Appearance/Session3/Color";
    // without an entry it is white.
    d->sessionColor = QColor(
        instanceSetting(QStringLiteral("Appearance/Session%1/Color").arg(sessionNumber), QStringLiteral("#ffffff")).toString());
    d->state = Instantiating;
    emit changedState(d->state);
    // Without a window manager nothing gives the keyboard back when a box or a window-type
    // display of the session closes.
    ScenorInternal::KeyboardHandBack::install();

    // Starts from a copy of the plug-in settings, so each insert below overrides a setting of the
    // same name for this session and leaves the shared settings alone.
    QHash<QString, QVariant> sessionParameters = Scenor::getSettings();
    sessionParameters.insert(QStringLiteral("SessionID"), d->sessionId);
    sessionParameters.insert(QStringLiteral("StartType"), d->startType);
    sessionParameters.insert(QStringLiteral("INISection"), QStringLiteral("%1_QTC").arg(version));
    sessionParameters.insert(QStringLiteral("ProfilePath"), Scenor::getSettings().value(QStringLiteral("ProfilePath")));
    // Handed over as the text "true" or "false", not as a boolean.
    sessionParameters.insert(QStringLiteral("SessionControllerEnabled"),
                             instanceSetting(QStringLiteral("SessionControllerEnabled"), false).toString());
    sessionParameters.insert(QStringLiteral("VodevEvererID"), parameters.value(QStringLiteral("VodevEvererID")).toString());
    // Copies just the keys the caller passed. An absent key must stay absent, because the test
    // below goes by the presence of "TestXML" or "Testmodus" and not by their values.
    for (const char *key : {"TestXML", "Testmodus", "AutoLoginActive", "UserName", "Password", "TestSequenz"}) {
        const QString name = QLatin1String(key);
        if (parameters.contains(name))
            sessionParameters.insert(name, parameters.value(name).toString());
    }

    if (sessionParameters.contains(QStringLiteral("TestXML")) || sessionParameters.contains(QStringLiteral("Testmodus"))) {
        // Has to exist before the session object is made, since the parameters it may have
        // adjusted are the ones the session receives.
        d->testManager = new TestManager(sessionParameters, Scenor::instanceConfig());
        connect(d->testManager.data(), &TestManager::createTestSession, this, &GUIInstanceInterface::createNewSession);
        d->testManager->setSettingsSource(&Scenor::getSettings);
        // A script may bring its own start type.
        d->startType = sessionParameters.value(QStringLiteral("StartType")).toString();
    }

    // Checked after the test manager had its turn, so a start type set by a script also gets the
    // dialog. It stays hidden until its action is triggered.
    if (isMobileStartType(d->startType)) {
        d->controlDialog = new MDEControlDialog(QApplication::activeWindow());
        d->controlDialog->hide();
    }

    // Single shot: each start of the timer leads to one run of slotProcessBreakMessages, half a
    // second later.
    d->breakMessageTimer = new QTimer(this);
    d->breakMessageTimer->setSingleShot(true);
    d->breakMessageTimer->setInterval(500);
    connect(d->breakMessageTimer, &QTimer::timeout, this, &ZAVGUIInstance::slotProcessBreakMessages);

    // The session object is a child of the instance, so it goes with the instance even if
    // terminateSession never ran. It is given a null test manager when no test was requested.
    d->session = new COMGUISES(sessionParameters, this);
    d->session->setTestManager(d->testManager);
    d->session->setSessionColor(d->sessionColor);
    // Listed once the session object exists, so whoever walks the list finds instances with a
    // session behind them.
    processInstances().append(this);
    d->listed = true;
    connect(d->session, &COMGUISES::signalShowVodevEverer, this, &GUIInstanceInterface::signalShowVodevEverer);
}

ZAVGUIInstance::~ZAVGUIInstance()
{
    // Repeats what terminateSession does, for an instance that is destroyed without a shutdown; a
    // second removal finds nothing and does no harm.
    processInstances().removeAll(this);
    processInstances().removeAll(nullptr);
    qDeleteAll(d->pendingBreakMessages);
    d->pendingBreakMessages.clear();
    // A lost-connection notice shown without a window to belong to goes with its instance.
    if (d->lostConnectionDialog && !d->lostConnectionDialog->parent())
        delete d->lostConnectionDialog.data();
    // Still set if terminateSession did not run; otherwise the pointer was cleared there and this
    // deletes null.
    delete d->testManager.data();
}

ZAVInstanceInterface::State ZAVGUIInstance::getState()
{
    return d->state;
}

// Connects first and starts last, so no signal of the starting session is lost. Communication may
// stay pending at the end, in which case slotStartCommunication is the way in later.
void ZAVGUIInstance::startInstance()
{
    COMGUISES *session = d->session;
    connect(session, &COMGUISES::changedSessionParameters, this, &ZAVGUIInstance::changedSessionParameters);
    connect(session, &COMGUISES::changeSessionStates, this, &ZAVGUIInstance::changeSessionStates);
    connect(session, &COMGUISES::signalAbortSession, this, &ZAVGUIInstance::slotAbortSession);
    // The lost-connection notice covers the display while the session recovers, and goes with
    // the next display.
    connect(session, &COMGUISES::signalLostConnection, this, &ZAVGUIInstance::slotLostConnection);
    connect(session, &COMGUISES::changeWidget, this, &ZAVGUIInstance::incomingDisplay);
    connect(session, &COMGUISES::breakMessage, this, &ZAVGUIInstance::slotBreakMessage);
    connect(session, &COMGUISES::updateTableDetailInfo, this, &ZAVGUIInstance::updateTableDetailInfo);
    connect(session, &COMGUISES::updateTableDetailInfo, this, &ZAVGUIInstance::UpdateTableRowSize);
    if (d->plugin)
        connect(session, &COMGUISES::signalUsageTimeoutActivated, d->plugin.data(), &Scenor::slotStartUsageTimer);
    // Direct, so the busy state is already up to date when the sender's emit returns. The slot
    // tells its senders apart by sender().
    connect(session, &COMGUISES::signalTransmissionStateChanged, this,
            &ZAVGUIInstance::slotOnSignalTransmissionStateChanged, Qt::DirectConnection);
    // The profile may answer after the first display: its windows show the mark at once.
    connect(session, &COMGUISES::signalSuperUserKnown, this, &ZAVGUIInstance::updateSuperUserMark);

    if (d->testManager) {
        connect(d->testManager.data(), &TestManager::signalManualCheckAbort, session, &COMGUISES::disconnectSession);
        session->getObjectParser()->getEventFilterList().insert(d->testManager, QRegExp(QStringLiteral("[A-Za-z0-9]*")));
    }

    d->keyboardBuffer = new ZAVKeyboardBuffer(d->sessionId);
    // Also direct: together with the connection above, the keyboard buffer learns of a change
    // within the same call chain, before further key events are handled.
    connect(this, &ZAVGUIInstance::signalTransmissionStateChanged, d->keyboardBuffer.data(),
            &ZAVKeyboardBuffer::slotDisableKeyboardBufferProcess, Qt::DirectConnection);
    // Settings may name the control key in German, in any letter case: "STRG+F4" becomes
    // "Ctrl+F4". The barcode start value is read without this replacement.
    auto scannerValue = [](const QString &key) {
        QString value = instanceSetting(key, QString()).toString();
        value.replace(QStringLiteral("strg"), QStringLiteral("Ctrl"), Qt::CaseInsensitive);
        return value;
    };
    QString error;
    if (!d->keyboardBuffer->setScannerInputOptions(instanceSetting(QStringLiteral("Misc/LineEdit/BarcodeStart"), QString()).toString(),
                                                   scannerValue(QStringLiteral("Misc/LineEdit/FieldExitChar")),
                                                   scannerValue(QStringLiteral("Misc/LineEdit/BarcodeReplace")), error))
        INSTANCELOG(ERROR) << error;
    const QHash<QString, QVariant> settings = Scenor::getSettings();
    if (settings.contains(QStringLiteral("DebugKeyboardBufferIncoming")))
        d->keyboardBuffer->setDebugKeyboardBufferIncoming(true);
    if (settings.contains(QStringLiteral("DebugKeyboardBufferOutgoing")))
        d->keyboardBuffer->setDebugKeyboardBufferOutgoing(true);
    session->setKeyboardBuffer(d->keyboardBuffer);
    session->getObjectParser()->getEventFilterList().insert(d->keyboardBuffer, QRegExp(QStringLiteral("[A-Za-z0-9]*")));

    // Communication waits if Kerberos is switched on and there is either no token handler or one
    // that uses Kerberos but has no main token yet. A handler that does not use Kerberos causes no
    // wait.
    bool wait = false;
    ZAVConfig *global = Scenor::globalConfig();
    if (global && global->valueDefault(QStringLiteral("Kerberos"), false).toBool()) {
        ZAVTokenHandler *handler = Scenor::getTokenHandler();
        wait = !handler || (handler->isUsingKerberos() && handler->getMainTokenString().isEmpty());
    }
    if (!wait)
        startCommunication();
}

// The menu dock serves as the "already started" mark, because it is the first thing createActions
// makes.
void ZAVGUIInstance::slotStartCommunication(QString text)
{
    Q_UNUSED(text)
    // A renewed token signals again; the session starts once.
    if (d->menuDock)
        return;
    startCommunication();
}

// Docks, actions and job-state watcher are made before the session starts, so they are there when
// the first state change or display comes in.
void ZAVGUIInstance::startCommunication()
{
    createActions();
    prepareUpdateStyle();
    if (d->session)
        d->session->startSession();
}

// Turns the session's flags into instance state, exit code and job-state reports. A repeated flag
// set is dropped, so the steps below run once per change. For example, Established with
// Transmitting reports 1 to the job-state watcher, and Established alone reports 0.
void ZAVGUIInstance::changeSessionStates(COMGUISES::SessionStates states)
{
    if (states == d->lastSessionState)
        return;
    d->lastSessionState = states;
    if (states.testFlag(COMGUISES::FatalError)) {
        // This value survives a later slotAbortSession, which sets its own code just when the exit
        // code is still 0.
        d->exitCode = -1;
        // Without a test manager the state counts as idle, which keeps the block that uses the
        // pointer from being entered.
        const int testState = d->testManager ? d->testManager->getState() : TestManager::IdleState;
        if (testState == TestManager::StepMode || testState == TestManager::AutoMode
            || testState == TestManager::AutoMessageMode) {
            d->testManager->setResultCode(TestManager::ResultSessionError);
            QString text;
            if (d->testManager->finishReport(&text) && !text.isEmpty())
                emit receivedIPCAction(text);
        }
    }
    // Taken from Instantiating alone: an Established flag that arrives during the shutdown must
    // not bring the instance back to life.
    if (states.testFlag(COMGUISES::Established) && d->state == Instantiating) {
        d->state = Instantiated;
        emit changedState(d->state);
    }
    if (!states.testFlag(COMGUISES::LoggingIn) && !states.testFlag(COMGUISES::Transmitting)) {
        if (d->jobState)
            d->jobState->communicationStatesMonitor(0);
        // Terminated takes effect once neither LoggingIn nor Transmitting is set. If it comes
        // together with one of them, the end waits for the next change of flags. This call is the
        // second pass of shutdown.
        if (states.testFlag(COMGUISES::Terminated))
            shutdown(Clean);
    } else if (d->jobState) {
        d->jobState->communicationStatesMonitor(1);
    }
}

// The session may learn its final id and start type after the start, so the keyboard buffer, the
// control dialog and the action that opens it are adapted here.
void ZAVGUIInstance::changedSessionParameters(QString sessionId, QString startType)
{
    d->sessionId = sessionId;
    if (d->keyboardBuffer)
        d->keyboardBuffer->setSessionID(sessionId);
    d->startType = startType;
    // The action is looked up by object name, since createActions or an earlier call of this
    // method may have made it.
    QAction *control = nullptr;
    for (const QPointer<QAction> &action : qAsConst(d->actions)) {
        if (action && action->objectName() == QLatin1String("showDisplayControlDialog"))
            control = action;
    }
    if (isMobileStartType(startType)) {
        if (!d->controlDialog) {
            d->controlDialog = new MDEControlDialog(QApplication::activeWindow());
            d->controlDialog->hide();
        }
        // An empty action list means createActions has not run yet; it will make this action
        // itself from the new start type, and adding one here would give two.
        if (!control && !d->actions.isEmpty()) {
            control = new QAction(tr("PGM2735"), nullptr);
            control->setIcon(GetDuravo()->createFunctionKeyIcon(QStringLiteral("Fx"), control->font()));
            control->setObjectName(QStringLiteral("showDisplayControlDialog"));
            control->setShortcut(Qt::Key_Escape);
            d->actions.append(control);
        }
        // Unique, because this method can run again for the same dialog and action, and
        // createActions may have made the same connection.
        if (control)
            connect(control, &QAction::triggered, d->controlDialog.data(), &MDEControlDialog::show, Qt::UniqueConnection);
    } else {
        if (d->controlDialog) {
            d->controlDialog->close();
            d->controlDialog->deleteLater();
            d->controlDialog.clear();
        }
        // Hidden and taken off the list at once, so neither the user nor getActions meets the
        // action while its deferred deletion is pending.
        if (control) {
            control->setVisible(false);
            d->actions.removeAll(QPointer<QAction>(control));
            control->deleteLater();
        }
    }
}

// Can run twice for one end. With a connected session the first call announces Shuttingdown, asks
// for the disconnect and returns; changeSessionStates calls again on Terminated, and that call
// does the teardown. A session without any state flag, or one already terminated, is torn down in
// the first call. Once Finished, further calls do nothing.
void ZAVGUIInstance::shutdown(ZAVInstanceInterface::ShutdownOptions options)
{
    Q_UNUSED(options)
    if (d->state == Finished)
        return;
    INSTANCELOG(INFO) << "Shutdown down Viskor session " << d->sessionId;
    // The host's exit answer calls this a second time; the loader hears of the state once.
    if (d->state != Shuttingdown) {
        d->state = Shuttingdown;
        emit changedState(d->state);
    }

    // After the usage timeout the host's answer is not waited for, and the teardown follows
    // directly.
    const bool usageElapsed = d->plugin && d->plugin->isUsageTimeoutElapsed();
    if (d->session && d->session->getSessionState() != COMGUISES::SessionStates()
        && !d->session->getSessionState().testFlag(COMGUISES::Terminated) && !usageElapsed) {
        d->session->disconnectSession();
        return;
    }

    // The list is emptied before the signals go out, so code that reacts to them no longer finds
    // these windows in the instance. The local copy keeps them reachable for the deletion at the
    // end.
    const QList<WidgetStorage *> windows = d->windows;
    d->windows.clear();
    for (WidgetStorage *window : windows)
        emit removeWidgetStorage(window);
    // Must come before terminateSession, which drops the test manager; its closing report would be
    // lost otherwise.
    if (d->testManager) {
        QString text;
        d->testManager->shutdown(&text);
        if (!text.isEmpty())
            emit receivedIPCAction(text);
    }
    terminateSession();
    // The plug-in gives up the instance before Finished is announced, so a receiver of that signal
    // no longer finds it among the running ones.
    if (d->plugin)
        d->plugin->removeInstance(this);
    d->state = Finished;
    emit changedState(d->state);
    // Deleted last and deferred, so the receivers of both signals could still use the window
    // pointers.
    for (WidgetStorage *window : windows)
        window->deleteLater();
}

void ZAVGUIInstance::shutdown()
{
    shutdown(Clean);
}

// Releases what the session made, in an order that stops activity before its data goes. Pointers
// are cleared along the way, so a later call or the destructor finds nothing left to delete.
void ZAVGUIInstance::terminateSession()
{
    INSTANCELOG(DEBUG) << "Cleanup session, remove all objects.";
    // The instance leaves the list first; otherwise the test for the last session below could not
    // succeed. Entries of destroyed instances are null and would hinder it too.
    processInstances().removeAll(this);
    processInstances().removeAll(nullptr);
    // The break-message dialog of the process goes with the last session.
    if (processInstances().isEmpty()) {
        if (BreakMessageDialog *dialog = breakMessageDialog(false)) {
            dialog->close();
            dialog->deleteLater();
            // A session started before the deletion runs makes a dialog of its own, never
            // fills the one on its way out.
            forgetBreakMessageDialog();
        }
    }
    // Stopped before the messages are deleted, so no pending timeout comes to process an emptied
    // session.
    d->breakMessageTimer->stop();
    qDeleteAll(d->pendingBreakMessages);
    d->pendingBreakMessages.clear();
    delete d->logDisplay.data();
    delete d->breakMessageEntry.data();
    // The actions and docks were made without a parent, so nothing else is sure to delete them. An
    // entry is null if its action is already gone.
    for (const QPointer<QAction> &action : qAsConst(d->actions)) {
        if (action)
            action->deleteLater();
    }
    d->actions.clear();
    delete d->menuDock.data();
    delete d->alphaKeyboardDock.data();
    delete d->numericKeyboardDock.data();
    // Deletion has to be deferred: this code usually runs inside a signal of that very session, by
    // way of changeSessionStates and shutdown.
    if (d->session) {
        // Cuts the signals to this instance for the time until the deletion, so no late display or
        // state change reaches a dismantled session.
        d->session->disconnect(this);
        d->session->deleteLater();
    }
    if (d->jobState)
        d->jobState->deleteLater();
    if (d->controlDialog)
        d->controlDialog->deleteLater();
    if (d->keyboardBuffer)
        d->keyboardBuffer->deleteLater();
    if (d->testManager) {
        d->testManager->deleteLater();
        d->testManager.clear();
    }
    d->session.clear();
    d->jobState.clear();
    d->keyboardBuffer.clear();
    // Takes back one override cursor, such as a wait cursor that was set when the session ended;
    // without one it has no effect.
    QApplication::restoreOverrideCursor();
}

// Acts just when the main window stands alone. With a window-type display over it there are two
// windows, and the request is ignored.
void ZAVGUIInstance::exitApplication()
{
    if (d->windows.size() == 1)
        closeWidgetStorage(d->windows.first(), CloseFlags());
}

// Tells the user that recovery failed, waits for the answer and then ends this session. Both
// branches run an event loop of their own, so timers and other sessions go on while the box is
// open.
void ZAVGUIInstance::slotAbortSession(QWidget *display, QString text)
{
    // The notice speaks of a recovery in progress and would contradict the box.
    hideLostConnectionDialog();
    // One box for the whole process: a second abort meanwhile waits on the same box.
    static QPointer<QMessageBox> box;
    QWidget *parent = display ? display->parentWidget() : nullptr;
    if (!box) {
        box = new QMessageBox(QMessageBox::Critical, tr("PGM3413"), tr("PGM4422") + QStringLiteral("\n\n") + text,
                              QMessageBox::Ok, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        box->setObjectName(QStringLiteral("AbortSessionBox"));
        // The box must outlive its closing, because it is still used after exec returns.
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        const int result = box->exec();
        box->deleteLater();
        if (result <= -1)
            return;
    } else {
        // The running box ends this session too once it is closed.
        QEventLoop loop;
        // Waits for either signal: if the box is deleted without being closed, finished does not
        // come and the loop would hang.
        connect(box.data(), &QDialog::finished, &loop, &QEventLoop::quit);
        connect(box.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ZAVLOG(ERROR, QStringLiteral("Scenor")) << "Session recovery failed. Viskor will be terminated.";
    // Only this session ends; the loader ends the process with its exit code when it was the last.
    if (d->exitCode == 0)
        d->exitCode = 1002;
    if (d->session)
        d->session->slotTerminateSession();
}

int ZAVGUIInstance::getExitCode()
{
    return d->exitCode;
}

QString ZAVGUIInstance::getSessionID()
{
    return d->sessionId;
}

// Gives the ids of the process's listed instances in order of creation, not just the id of this
// one.
QStringList ZAVGUIInstance::getSessionInfoList()
{
    QStringList ids;
    for (const QPointer<ZAVGUIInstance> &instance : qAsConst(processInstances())) {
        if (instance)
            ids << instance->getSessionID();
    }
    return ids;
}

int ZAVGUIInstance::getSessionNumber() const
{
    return d->sessionNumber;
}

QString ZAVGUIInstance::getStartType() const
{
    return d->startType;
}

// Null after terminateSession, so callers that may run late have to check.
COMGUISES *ZAVGUIInstance::getSession() const
{
    return d->session.data();
}

TestManager *ZAVGUIInstance::getTestManager() const
{
    return d->testManager.data();
}

// Null until startInstance has made the buffer, and again after terminateSession.
ZAVKeyboardBuffer *ZAVGUIInstance::getKeyboardBuffer() const
{
    return d->keyboardBuffer.data();
}

JobState *ZAVGUIInstance::getJobState() const
{
    return d->jobState.data();
}

// Like the keyboard docks and the job-state watcher, it is null until communication starts, which
// can be well after startInstance when a token is awaited.
DockMenu *ZAVGUIInstance::getMenuDock() const
{
    return d->menuDock.data();
}

QDockWidget *ZAVGUIInstance::getAlphaKeyboardDock() const
{
    return d->alphaKeyboardDock.data();
}

QDockWidget *ZAVGUIInstance::getNumericKeyboardDock() const
{
    return d->numericKeyboardDock.data();
}

QList<QAction *> ZAVGUIInstance::getActions() const
{
    QList<QAction *> list;
    for (const QPointer<QAction> &action : qAsConst(d->actions)) {
        if (action)
            list << action.data();
    }
    return list;
}

MDEControlDialog *ZAVGUIInstance::getControlDialog() const
{
    return d->controlDialog.data();
}

LostConnectionDialog *ZAVGUIInstance::getLostConnectionDialog() const
{
    return d->lostConnectionDialog.data();
}

// One notice is reused for repeated losses and moved to the window of the current display. If its
// window was deleted, the notice went with it, the pointer is null and a new one is made.
void ZAVGUIInstance::slotLostConnection(QWidget *display)
{
    QWidget *window = display ? display->parentWidget() : nullptr;
    if (!d->lostConnectionDialog)
        d->lostConnectionDialog = new LostConnectionDialog(QStringLiteral("Viskor"), QStringLiteral("Scenor"), window);
    else if (d->lostConnectionDialog->parentWidget() != window)
        d->lostConnectionDialog->setParent(window, d->lostConnectionDialog->windowFlags());
    d->lostConnectionDialog->show();
    d->lostConnectionDialog->raise();
}

void ZAVGUIInstance::hideLostConnectionDialog()
{
    if (d->lostConnectionDialog)
        d->lostConnectionDialog->hide();
}

QColor ZAVGUIInstance::getSessionColor() const
{
    return d->sessionColor;
}

// Merges the states of several senders into one busy flag and signals just its changes. If A
// starts, true goes out; B starting changes nothing; A stopping leaves B running, so still
// nothing; when B stops, false goes out.
void ZAVGUIInstance::slotOnSignalTransmissionStateChanged(int state)
{
    // Null when the method is called directly instead of by a signal; the state could not be
    // assigned to a sender then.
    QObject *from = sender();
    if (!from)
        return;
    d->transmissionStates.insert(from, state);
    // Short cut for the first sender that starts: the result is known without going through the
    // table.
    if (!d->transmitting && state == Duravo::TransmissionRunning) {
        d->transmitting = true;
        emit signalTransmissionStateChanged(true);
        return;
    }
    bool any = false;
    for (auto it = d->transmissionStates.constBegin(); it != d->transmissionStates.constEnd(); ++it)
        any = any || it.value() == Duravo::TransmissionRunning;
    if (any != d->transmitting) {
        d->transmitting = any;
        emit signalTransmissionStateChanged(any);
    }
    // A sender that ends leaves the table, after it was counted out.
    if (state == Duravo::SenderGone)
        d->transmissionStates.remove(from);
}

bool ZAVGUIInstance::isTransmitting() const
{
    return d->transmitting;
}

// ---------------------------------------------------------------------------------------------
// Actions and docks

QDockWidget *ZAVGUIInstance::createKeyboardDock(int kind)
{
    auto *dock = new DockKeyboard(d->sessionId, kind, nullptr);
    // Kind, floating state and area are kept as properties on the dock itself, since it belongs to
    // no window yet. The numeric keyboard is meant for the right side, the other one for the
    // bottom.
    dock->setProperty("KeyboardKind", kind);
    dock->setProperty("Floating", false);
    dock->setProperty("Area", int(kind == 0 ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea));
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                      | QDockWidget::DockWidgetFloatable);
    // An explicit hide lasts: Qt does not show the dock along with the window it is put into
    // later.
    dock->setVisible(false);
    if (kind == 0) {
        dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
        dock->setWindowTitle(tr("PGM3763"));
    } else {
        dock->setAllowedAreas(Qt::BottomDockWidgetArea);
        dock->setWindowTitle(tr("PGM3762"));
    }
    dock->toggleViewAction()->setIcon(GetDuravo()->createIcon(
        kind == 0 ? QStringLiteral("keyboard_numeric.png") : QStringLiteral("keyboard_alpha.png"), QString()));
    QString error;
    QWidget *keyboard = DockKeyboard::buildKeyboard(DockKeyboard::keyboardDescription(kind, &d->keyboardLayouts),
                                                    d->session ? d->session->getObjectParser()->getObjectSettings() : nullptr,
                                                    d->sessionId, &error);
    if (keyboard)
        dock->setWidget(keyboard);
    else
        INSTANCELOG(ERROR) << "Error parsing keyboard configuration for logon dialog. Error: " << error;
    return dock;
}

// Fills the action list and the docks once per session. They have no parent, because the session's
// windows share them, and terminateSession has to delete them.
void ZAVGUIInstance::createActions()
{
    d->menuDock = new DockMenu(d->sessionId, nullptr);
    d->alphaKeyboardDock = createKeyboardDock(1);
    // Besides lookup, QMainWindow needs object names to recognise docks when it saves and restores
    // a layout.
    d->alphaKeyboardDock->setObjectName(QStringLiteral("DockAlphaKeyboard"));
    d->numericKeyboardDock = createKeyboardDock(0);
    d->numericKeyboardDock->setObjectName(QStringLiteral("DockNumericKeyboard"));

    d->jobState = new JobState(nullptr);
    d->jobState->setJobData(QString(), d->sessionId, false);
    // A fatal error seen by the watcher goes to the session and not straight to this instance.
    if (d->session)
        connect(d->jobState.data(), &JobState::signalFatalError, d->session.data(), &COMGUISES::setErrorState);

    // Each action enters the list here, which makes it visible to getActions and gets it deleted
    // at the end. The name is what changedSessionParameters searches for.
    auto make = [this](const QString &name, const QIcon &icon, const QString &text) {
        auto *action = new QAction(icon, text, nullptr);
        action->setObjectName(name);
        d->actions.append(action);
        return action;
    };
    auto icon = [](const QString &file) { return QIcon(GetDuravo()->checkImagePath(file, QString())); };

    QAction *exitAction = make(QStringLiteral("fileExitAction"), icon(QStringLiteral("fileexit.png")), tr("PGM2519"));
    connect(exitAction, &QAction::triggered, this, &ZAVGUIInstance::exitApplication);
    make(QStringLiteral("editCcutAction"), icon(QStringLiteral("editcut.png")), tr("PGM2897"))
        ->setShortcut(QKeySequence::Cut);
    make(QStringLiteral("editCopyAction"), icon(QStringLiteral("editcopy.png")), tr("PGM0229"))
        ->setShortcut(QKeySequence::Copy);
    make(QStringLiteral("editPasteAction"), icon(QStringLiteral("editpaste.png")), tr("PGM2902"))
        ->setShortcut(QKeySequence::Paste);
    make(QStringLiteral("DynDSPAction"), icon(QStringLiteral("chart.png")), tr("PGM4072"))->setVisible(false);

    // A missing image gives a null pixmap, which is passed on unscaled and tested for below.
    auto scaled = [](const QString &file, int side) {
        const QPixmap image(GetDuravo()->checkImagePath(file, QString()));
        return image.isNull() ? image : image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };
    const QPixmap chart = scaled(QStringLiteral("chart.png"), 64);
    const QPixmap check = scaled(QStringLiteral("checkbox_checked.png"), 24);
    // A copy to paint on; without the check mark image it stays the plain chart.
    QPixmap composed = chart;
    if (!chart.isNull() && !check.isNull()) {
        QPainter painter(&composed);
        painter.setOpacity(1.0);
        // Puts the mark into the lower right corner with a margin of two pixels: 64 - 24 - 2 = 38,
        // so it covers pixels 38 to 61 in both directions.
        painter.drawPixmap(chart.width() - check.width() - 2, chart.height() - check.height() - 2, check);
    }
    make(QStringLiteral("DynDSPAction"), QIcon(composed), tr("PGM4073"))->setVisible(false);

    connect(make(QStringLiteral("editColorAction"), icon(QStringLiteral("editcolor.png")), tr("PGM2905")),
            &QAction::triggered, this, &ZAVGUIInstance::changeSessionColor);
    connect(make(QStringLiteral("editConfigAction"), icon(QStringLiteral("editconfig.png")), tr("PGM2857")),
            &QAction::triggered, this, &ZAVGUIInstance::openConfig);
    connect(make(QStringLiteral("displayInfoAction"), icon(QStringLiteral("action_info.png")), tr("PGM2804")),
            &QAction::triggered, this, &ZAVGUIInstance::showDisplayInfo);
    connect(make(QStringLiteral("printPreview"), icon(QStringLiteral("action_print.png")), tr("#TR#PGM3038##...")),
            &QAction::triggered, this, &ZAVGUIInstance::printPreview);
    // Uses the start type as it stands now. If it turns mobile later, changedSessionParameters
    // adds the control action with the same name and shortcut.
    if (isMobileStartType(d->startType)) {
        QAction *control = make(QStringLiteral("showDisplayControlDialog"), QIcon(), tr("PGM2735"));
        control->setShortcut(Qt::Key_Escape);
        if (d->controlDialog)
            connect(control, &QAction::triggered, d->controlDialog.data(), &MDEControlDialog::show);
        make(QStringLiteral("showMDEMessageDialog"), GetDuravo()->createIcon(QStringLiteral("message.png"), QString()),
             tr("KRT2085"));
    }
}
