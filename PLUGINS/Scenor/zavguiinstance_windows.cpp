// The windows of a GUI session: the display change, window creation and closing, the status bar
// with its indicators, function keys and button areas, the menu dock, dynamic panels and the
// break messages.

#include "zavguiinstance.h"
#include "zavguiinstance_p.h"

#include "breakmessagedialog.h"
#include "breakmessagestatusbarentry.h"
#include "configdialog.h"
#include "dockkeyboard.h"
#include "dockmenu.h"
#include "duravo.h"
#include "dynamicdisplay.h"
#include "infodialog.h"
#include "jobstate.h"
#include "logdisplay.h"
#include "logmodule.h"
#include "logtime.h"
#include "lostconnectiondialog.h"
#include "mdecontroldialog.h"
#include "navigationtoolbar.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "scenor.h"
#include "testmanager.h"
#include "testmanagertoolbar.h"
#include "widgetstorage.h"
#include "zavcombreakmessage.h"
#include "zavconfig.h"
#include "zavcontextmenu.h"
#include "zavdynamicpanel.h"
#include "zavkeyboardbuffer.h"
#include "zavaction.h"
#include "zavbuttonarea.h"
#include "zavlabel.h"
#include "zavpixmap.h"
#include "zavmenuview.h"
#include "zavpopup.h"
#include "zavprogramfolder.h"
#include "zavstatusbar.h"
#include "zavserviceobject.h"
#include "zavsubdisplay.h"
#include "zavtableframe.h"
#include "zavtableview.h"
#include "zavtreeview.h"
#include "zavtranslator.h"
#include "userprofile.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QClipboard>
#include <QLabel>
#include <QColorDialog>
#include <QProxyStyle>
#include <QLineEdit>
#include <QMenu>
#include <QMainWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

// Puts the session id into each message, so it can be used only where the private data d is in
// scope, not in the free functions below.
#define WINDOWLOG(level) ZAVLOG(level, d->sessionId)

namespace {

// These two start types take the mobile path: displays do not open as separate windows, the menus
// move into one application menu, and the function keys go to the control dialog when there is
// one.
bool isMobileSession(const QString &startType)
{
    return startType == QLatin1String("MDE") || startType == QLatin1String("ONT");
}

// A null display counts as an ordinary one, so callers may pass the result of a failed cast.
bool isWindowDisplay(const ZAVSubDisplay *display)
{
    return display && display->testHeaderFlag(ZAVSubDisplay::WindowFlag);
}

// Returns the first navigation bar in the window's list, or null. The list holds QPointers, so a
// bar that has been deleted reads as null and is passed over by the cast.
NavigationToolBar *navigationBarOf(WidgetStorage *window)
{
    if (!window)
        return nullptr;
    for (const QPointer<QToolBar> &bar : window->getToolBars()) {
        if (auto *navigation = qobject_cast<NavigationToolBar *>(bar.data()))
            return navigation;
    }
    return nullptr;
}

// Several actions may share one object name, and occurrence picks among them from zero. With
// occurrence 1 the first match compares 1 with 0, fails and leaves 0; the second match compares 0
// with 0 and is returned. The counter moves only on a matching name, because the name is tested
// first.
QAction *findInstanceAction(const QList<QAction *> &actions, const QString &name, int occurrence = 0)
{
    for (QAction *action : actions) {
        if (action->objectName() == name && occurrence-- == 0)
            return action;
    }
    return nullptr;
}

// Objects that can ask for a display request declare this signal (actions, widgets, the display).
const char kDisplayRequestSignal[] = "triggerDisplayRequest(ZAVCommonObject::RequestType)";

// The signature has to be written exactly as Qt normalizes it, without extra blanks, or
// indexOfSignal() does not find it.
bool hasDisplayRequestSignal(const QObject *object)
{
    return object->metaObject()->indexOfSignal(kDisplayRequestSignal) >= 0;
}

// The senders share the signal but no common class that declares it, hence the connection by
// signature. The test beforehand avoids Qt's runtime warning for objects without the signal, and
// the unique connection keeps a repeated tool-bar update from sending one request twice.
void connectDisplayRequest(QObject *sender, COMGUISES *session)
{
    if (!sender || !session || !hasDisplayRequestSignal(sender))
        return;
    QObject::connect(sender, SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)), session,
                     SLOT(sendReturnData(ZAVCommonObject::RequestType)), Qt::UniqueConnection);
}

// "a|b", or "b" alone when a is empty.
QString joinedPair(const QString &first, const QString &second)
{
    return first.isEmpty() ? second : first + QLatin1Char('|') + second;
}

// The global parameters of the object settings have the first word: a false stored there wins over
// a true in the session's parameters. The session's parameters are read only when the settings,
// their globals or the key are absent, and then a missing key means false.
bool sessionIsSuperUser(COMGUISES *session)
{
    if (!session)
        return false;
    if (ObjectSettings *settings = session->getObjectSettings()) {
        if (QHash<QString, QVariant> *globals = settings->getGlobalParams()) {
            if (globals->contains(QStringLiteral("IsSuperUser")))
                return globals->value(QStringLiteral("IsSuperUser")).toBool();
        }
    }
    return session->getParameters().value(QStringLiteral("IsSuperUser"), false).toBool();
}

// One dialog pointer serves all instances of the process. Being a QPointer it turns null by itself
// when the dialog is deleted, so the next request with create set makes a new one.
QPointer<BreakMessageDialog> &processBreakMessageDialog()
{
    static QPointer<BreakMessageDialog> dialog;
    return dialog;
}


} // namespace

// ---------------------------------------------------------------------------------------------
// Accessors

QList<WidgetStorage *> ZAVGUIInstance::getWidgetStack() const
{
    return d->windows;
}

QMenu *ZAVGUIInstance::getFileMenu() const { return d->fileMenu.data(); }
QMenu *ZAVGUIInstance::getEditMenu() const { return d->editMenu.data(); }
QMenu *ZAVGUIInstance::getViewMenu() const { return d->viewMenu.data(); }
QMenu *ZAVGUIInstance::getApplicationMenu() const { return d->applicationMenu.data(); }
LogDisplay *ZAVGUIInstance::getLogDisplay() const { return d->logDisplay.data(); }
BreakMessageStatusBarEntry *ZAVGUIInstance::getBreakMessageEntry() const { return d->breakMessageEntry.data(); }
QList<ZAVCOMBreakMessage *> ZAVGUIInstance::getPendingBreakMessages() const { return d->pendingBreakMessages; }

QTimer *ZAVGUIInstance::getBreakMessageTimer() const
{
    return d->breakMessageTimer;
}

// With create false this is a mere look and may return null. The dialog is made without a parent,
// so no window of a session takes it along when it closes.
BreakMessageDialog *ZAVGUIInstance::breakMessageDialog(bool create)
{
    QPointer<BreakMessageDialog> &dialog = processBreakMessageDialog();
    if (!dialog && create)
        dialog = new BreakMessageDialog(nullptr);
    return dialog.data();
}

// Drops the shared pointer but does not delete the dialog; whoever calls this has to see to the
// object itself.
void ZAVGUIInstance::forgetBreakMessageDialog()
{
    processBreakMessageDialog().clear();
}

// ---------------------------------------------------------------------------------------------
// Display change

void ZAVGUIInstance::incomingDisplay(QWidget *widget)
{
    // A new display passes through these stages: obsolete windows leave the stack, the display
    // enters the top window or a new one, the window's bars, menus and focus are brought up to
    // date, the window is announced, and the replaced objects are thrown away. They live until
    // then because the steps in between still reach them; updateToolBar, for one, takes the former
    // display's keys off the bar. A widget that is no ZAVSubDisplay is ignored.
    auto *display = qobject_cast<ZAVSubDisplay *>(widget);
    if (!display)
        return;
    hideLostConnectionDialog();
    WINDOWLOG(DEBUG) << "New incoming display was signaled: " << display->getDisplayName() << " "
                     << display->getFormatName();
    const bool mobile = isMobileSession(d->startType);
    // Has to come before the window type is read below, because clearing the flag is what makes a
    // mobile display replace the main one.
    if (mobile)
        display->setWindowFlag(false);
    const bool windowType = isWindowDisplay(display);
    LogTime *watch = GetLogTime(d->sessionId);

    // Windows and widgets that this change makes obsolete; thrown away at its end.
    QList<QPointer<QObject>> garbage;
    // The first window is never taken off here. With a stack of main, A and B, an arriving
    // window-type display A removes B and stops at A, while an ordinary display removes both. The
    // receivers of the signal still get a living object, since deletion waits for the end of the
    // change.
    while (d->windows.size() > 1) {
        WidgetStorage *top = d->windows.last();
        if (windowType && top->getName() == display->getDisplayName())
            break;
        d->windows.removeLast();
        emit removeWidgetStorage(top);
        garbage << top;
    }
    watch->stamp(QStringLiteral("Search widget stack"));

    WidgetStorage *window = nullptr;
    bool created = false;
    if (!d->windows.isEmpty()) {
        WidgetStorage *first = d->windows.first();
        WidgetStorage *top = d->windows.last();
        // At this point either at most one window is left or the top one carries this display's
        // name. A window-type display with another name gets a window of its own and becomes a
        // child of the main window's widget; in the other cases the top window is used again. The
        // comparison with display keeps a widget from becoming its own parent.
        if (windowType && display->getDisplayName() != top->getName()) {
            if (first->getWidget() && first->getWidget() != display)
                display->setParent(first->getWidget());
        } else {
            window = top;
        }
    }
    if (!window) {
        window = createWidgetStorage(display);
        d->windows.append(window);
        created = true;
        watch->stamp(QStringLiteral("Create widget storage"));
    } else {
        QWidget *old = window->getWidget();
        window->setWidget(display);
        // The display shown is handed over again after a tool-bar refresh: it stays.
        if (old && old != display)
            garbage << old;
        watch->stamp(QStringLiteral("Replace widget inside widget stack"));
    }

    display->setWindow(window);
    display->setSessionColor(d->sessionColor);
    window->getStates() |= WidgetStorage::WidgetResizable;
    // The number is Qt's upper limit for a widget's size, so this lifts a maximum the display may
    // have brought along and lets it fill the window.
    display->setMaximumSize(16777215, 16777215);

    NavigationToolBar *navigation = navigationBarOf(window);
    // An ordinary display fills the main window with its tabs and, except in mobile sessions, its
    // tool bar. A window-type display becomes a modal window with nothing but a title and a close
    // button, and the states that belong to a main window are taken from it. A reused window may
    // come from either kind, which is why states are both set and cleared.
    if (!windowType) {
        window->setWindowState(Qt::WindowMaximized);
        window->setSubWindowState(Qt::WindowMaximized);
        window->setSizeHint(display->sizeHint());
        window->getStates() |= WidgetStorage::TabbedView;
        if (mobile)
            window->getStates() &= ~WidgetStorage::States(WidgetStorage::WindowToolBar);
        else
            window->getStates() |= WidgetStorage::WindowToolBar;
        window->setGroupId(QStringLiteral("Instance"));
    } else {
        if (navigation)
            navigation->setDirectLineVisible(false);
        const Qt::WindowFlags closeOnly = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        window->setWindowFlags(closeOnly);
        window->setWindowState(Qt::WindowNoState);
        window->setSubWindowFlags(closeOnly);
        window->setSubWindowState(Qt::WindowMaximized);
        window->setWindowModality(Qt::WindowModal);
        window->setSizeHint(display->sizeHint());
        window->getStates() &= ~WidgetStorage::States(WidgetStorage::Menus | WidgetStorage::MainLabel
                                                      | WidgetStorage::SaveWindowSettings
                                                      | WidgetStorage::WindowToolBar);
        window->getStates() |= WidgetStorage::FitWindow;
        window->setGroupId(QStringLiteral("Window"));
        WidgetStorage *first = d->windows.first();
        // A window above the main one hangs below the main window's group. When it is itself the
        // first on the stack there is no such window, and the fixed group name takes its place.
        window->setGroupIdParent(first != window ? first->getGroupId() : QStringLiteral("Instance"));
    }
    // This name is what the next incoming display is compared with to decide which windows go and
    // whether one is reused, so it has to follow each change of the widget.
    window->setName(display->getDisplayName());

    QString title = display->getTitle();
    // Session numbers count from zero, the title from one: session 0 shows a 1.
    if (title.isEmpty())
        title = tr("PGM2975") + QLatin1Char(' ') + QString::number(d->sessionNumber + 1);
    const QHash<QString, QVariant> settings = Scenor::getSettings();
    // The settings may carry a key as written or in capitals. The spelling as written wins, and a
    // key found in neither form gives an empty text.
    auto setting = [&settings](const char *key) {
        const QString name = QLatin1String(key);
        return settings.contains(name) ? settings.value(name).toString() : settings.value(name.toUpper()).toString();
    };
    window->setTitleSuffix(QStringLiteral("[") + setting("Version") + QLatin1Char('@') + setting("ProfileName")
                           + QLatin1Char(']'));
    display->setWindowTitle(title);
    display->setProperty("SessionLabel", d->sessionId);
    display->setProperty("SessionColor", d->sessionColor.name());

    const QString language = display->getLanguage();
    // The pending flag starts as true, so the first display with a language runs this block even
    // when its language equals the one already stored. Clearing the dock's pages makes
    // updateDockWidgets further down fill the dock again from this display, now with texts in the
    // new language.
    if (!language.isEmpty() && (language != d->language || d->languagePending)) {
        d->languagePending = false;
        d->language = language;
        // The plug-in set up its configured language at its start: the first display of that
        // language only brings the windows' texts up to date, the translator has nothing to switch.
        if (GetZAVTranslator()->getLanguage() != language)
            GetZAVTranslator()->setupLanguage(language, QStringLiteral("Scenor"));
        slotLanguageChanged();
        if (d->menuDock)
            d->menuDock->clearPages();
        if (navigation && navigation->getDirectLine()) {
            navigation->getDirectLine()->setPlaceholderText(d->startType == QLatin1String("KRT")
                                                                ? tr("PGM3792") + QStringLiteral(": Alt+D")
                                                                : QStringLiteral("Alt+D"));
        }
    }

    // The order matters. updateContextMenus binds button areas and menus to the tables before the
    // frames ask for them, and updateToolBar has to fill the navigation bar before
    // updateButtonAreas, which in a mobile session takes the keys from that bar into the control
    // dialog.
    updateContextMenus(display, window);
    updateStatusBar(display, window);
    slotUpdateDynPanel(display, window);
    updateToolBar(display, window);
    updateButtonAreas(display, window);
    // The tables' frames take the button areas and context menus now bound to their tables.
    for (ZAVTableFrame *frame : display->findChildren<ZAVTableFrame *>())
        frame->updateToolBar();

    if (d->session)
        display->restoreObjectSettings(d->session->getObjectSettings(), display->getDisplayFileName(),
                                       display->getFormatName());

    for (const QPointer<QDockWidget> &dock : window->getDockWidgets()) {
        auto *keyboard = qobject_cast<DockKeyboard *>(dock.data());
        if (!keyboard)
            continue;
        // Kind 1 is the alphabetic keyboard, any other kind the numeric one. Mode 1 asks for the
        // keyboard to be shown and 2 for it to be hidden; with any other value it stays as the
        // user left it.
        const int mode = keyboard->getKind() == 1 ? display->getKeyboardAlphaMode() : display->getKeyboardNumericMode();
        if (mode == 1 || mode == 2) {
            keyboard->setProperty("Visible", mode == 1);
            window->getChangedStates() |= WidgetStorage::DockWidgets;
        }
    }

    updateHelp(display, window);
    watch->stamp(QStringLiteral("Update toolbars, tableview, contextmenu"));

    const bool atMenu = d->session && d->session->getSessionState().testFlag(COMGUISES::AtMenu);
    // On the menu the cursor goes to the direct line, so that a menu entry can be typed at once.
    // Window-type displays and mobile sessions keep the focus inside the display.
    if (!mobile && atMenu && navigation && !windowType) {
        navigation->setDirectLineVisible(true);
        window->setFocusWidget(navigation->getDirectLine());
        window->setFocusReason(Qt::TabFocusReason);
    } else {
        QWidget *focus = nullptr;
        Qt::FocusReason reason = Qt::TabFocusReason;
        display->findFocusWidget(focus, reason);
        // findFocusWidget() may leave the pointer null. The display itself then takes the focus,
        // so the window does not keep a pointer into the former display.
        window->setFocusWidget(focus ? focus : display);
        window->setFocusReason(reason);
    }
    window->getChangedStates() |= WidgetStorage::FocusWidget;

    // The message pop-up of a display is the first child of its kind.
    ZAVPopUp *popup = nullptr;
    for (QObject *child : display->children()) {
        if ((popup = qobject_cast<ZAVPopUp *>(child)))
            break;
    }

    // False means that the test script has ended on this display. The consequence is drawn only
    // further down, after the window has been announced, so that the last display is still
    // completely set up.
    const bool scriptGoesOn = !d->testManager || incomingDisplayTestManager(window, display, popup);

    if (created) {
        WINDOWLOG(DEBUG) << "Add new main window: " << window->getName();
        window->setProperty("StartType", d->startType);
        // The receivers build the visible window from this storage, so the bars, menus, states and
        // start type have to be in place before the signal.
        emit addWidgetStorage(window);
        // The window is on the screen now, with the keyboards its last session kept.
        for (const QPointer<QDockWidget> &dock : window->getDockWidgets()) {
            if (auto *keyboard = qobject_cast<DockKeyboard *>(dock.data())) {
                DockKeyboard::placeKeptLayout(qobject_cast<QMainWindow *>(keyboard->parentWidget()));
                break;
            }
        }
    } else {
        WINDOWLOG(DEBUG) << "Change main window: " << window->getName();
        // The changed states gathered during the update tell the receivers what to renew, so the
        // signal has to follow the steps that set them.
        window->getChangedStates() |= WidgetStorage::States(0x518);
        emit changedWidgetStorage(window);
    }
    // Comes after the window has been announced because it judges the focus by what is visible and
    // enabled on the screen.
    updateDockWidgets(display, window);
    watch->stamp(QStringLiteral("Change or add widget"));
    if (popup)
        slotShowPopup(popup);

    // The script has run out: the sequence goes on in a new session, this one ends when the
    // script came with it.
    if (!scriptGoesOn && d->testManager) {
        d->testManager->startTestSequence();
        if (d->testManager && d->testManager->isSessionToEnd() && d->session) {
            d->session->setTestExit(true);
            d->session->disconnectSession();
        }
    }

    watch->stop(QStringLiteral("Incoming display finished"));
    // The stop above has to come first: the elapsed time and the text of the single steps are kept
    // with the display, where showDisplayInfo reads them.
    display->setBuildTime(watch->getElapsed());
    display->setBuildTimeText(watch->getText());

    // The session can be left only from its main window; while a window-type display lies above
    // it, the exit action is disabled.
    if (QAction *exitAction = findInstanceAction(getActions(), QStringLiteral("fileExitAction")))
        exitAction->setEnabled(d->windows.size() <= 1);

    // An entry may have been deleted in the meantime and then reads as null. Widgets are hidden at
    // once, since deleteLater() acts only when control returns to the event loop and the old
    // widget would remain visible until then.
    for (const QPointer<QObject> &object : qAsConst(garbage)) {
        if (!object || object == display)
            continue;
        if (object->isWidgetType())
            static_cast<QWidget *>(object.data())->hide();
        if (auto *storage = qobject_cast<WidgetStorage *>(object.data()))
            storage->deleteLater();
        else
            object->deleteLater();
    }

    // Keys typed ahead are replayed only now, after the new focus widget has been named and the
    // window announced; earlier they could reach the former display.
    if (d->keyboardBuffer) {
        d->keyboardBuffer->resetSendKey();
        d->keyboardBuffer->slotProcessKeyboardBufferDelayed(100);
    }
}

// Input typed ahead is dropped before the message appears, so that a buffered key cannot answer it
// unseen. The buffer is off only while the box is being set up and is switched on again on both
// ways out; a new early return has to do the same.
void ZAVGUIInstance::slotShowPopup(ZAVPopUp *popup)
{
    if (!popup)
        return;
    popup->hide();
    if (d->keyboardBuffer) {
        d->keyboardBuffer->setEnabled(false);
        d->keyboardBuffer->clearKeyBoardBuffer();
    }
    QApplication::restoreOverrideCursor();
    const int testState = d->testManager ? d->testManager->getState() : TestManager::IdleState;
    // While recording, the message text goes into the script, where the replay can compare it with
    // the message that comes then.
    if (testState == TestManager::RecordingState)
        d->testManager->addPopUp(popup->getPlainText());
    // A script running on its own answers for itself: no box waits for a user.
    if (testState == TestManager::AutoMode || testState == TestManager::AutoMessageMode) {
        if (d->keyboardBuffer)
            d->keyboardBuffer->setEnabled(true);
        return;
    }
    // Shown without waiting: the session goes on while the user reads it.
    QMessageBox *box = popup->createMessageBox(QApplication::activeWindow());
    box->setObjectName(QStringLiteral("PopUpMessageBox"));
    // Nobody waits for the box or keeps a pointer to it, so it has to delete itself when it is
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(true);
    box->show();
    if (d->keyboardBuffer)
        d->keyboardBuffer->setEnabled(true);
}

// Lets the test manager work on the new display: recording prepares its shortcuts, replay executes
// the next step and checks the result. The return value is false only when the script has come to
// its end; without a manager, and while recording, it is true and the session goes on as usual.
bool ZAVGUIInstance::incomingDisplayTestManager(WidgetStorage *window, ZAVSubDisplay *display, ZAVPopUp *popup)
{
    Q_UNUSED(popup)
    TestManager *manager = d->testManager.data();
    if (!manager || !display)
        return true;
    const bool atMenu = d->session && d->session->getSessionState().testFlag(COMGUISES::AtMenu);
    manager->setCurrentWindow(window);
    manager->connectDisplayObjects(display);
    manager->setAtMenu(atMenu);
    const int state = manager->getState();
    if (state == TestManager::RecordingState) {
        // The wait commands are offered only where the host's refresh key is there to wait with.
        for (ZAVAction *action : display->findChildren<ZAVAction *>()) {
            if (action->objectName().contains(QLatin1String("F5"))) {
                manager->setF5Display(true);
                break;
            }
        }
        manager->createShortCuts();
    }
    // In these three states a script is being replayed. Step mode waits for the user between
    // steps, the two automatic modes trigger the next step themselves at the end of this method.
    const bool replaying =
        state == TestManager::StepMode || state == TestManager::AutoMode || state == TestManager::AutoMessageMode;
    if (state == TestManager::AutoMode && window)
        window->getStates() |= WidgetStorage::Hidden;
    // The report gets a header for each ordinary display during replay. A window-type display lies
    // above one whose header has already been written and gets none.
    if (replaying && !isWindowDisplay(display)) {
        manager->writeReportHeader(display->getHost(), display->getUser(), display->getLanguage(),
                                   display->getHolding() + QLatin1Char('|') + display->getHoldingName(),
                                   display->getFirm() + QLatin1Char('|') + display->getFirmName(), d->sessionId,
                                   d->plugin ? d->plugin->getPluginName() : QString(),
                                   d->plugin ? d->plugin->getPluginVersion() : QString());
    }
    // The start action ends up enabled on the menu and in step mode, and disabled on other
    // ordinary displays. A window-type display leaves it as it was.
    if (!isWindowDisplay(display)) {
        manager->setStartActionDisabled(false);
        if (!atMenu && state != TestManager::StepMode)
            manager->setStartActionDisabled(true);
    }
    if (!replaying)
        return true;

    // The replay: the next step of the script on this display, the checks, the prepared control.
    manager->setSessionReady(d->session && d->session->getSessionState().testFlag(COMGUISES::AtMainMenu));
    QString action;
    // The marker is the script's own end. endTestScript takes over the result and the report, and
    // false tells incomingDisplay to go on with the test sequence.
    if (manager->executeUserInput(action) == QLatin1String("--EXITSESSION--")) {
        endTestScript();
        return false;
    }
    // checkDisplay() reports a failure with true, the opposite sense of checkPopUp(). When the
    // message already fails, the display is not checked at all because the condition stops there.
    // A display without a message passes the first test.
    const bool popUpPassed = !popup || manager->checkPopUp(popup->getPlainText());
    const bool failed = !popUpPassed || manager->checkDisplay();
    if (failed || manager->getCurrentResultCode() != TestManager::ResultOk) {
        // After a failure the test case may be continued or given up. When it continues, the
        // script's next input is executed here, and that may again be the end marker.
        if (!manager->reportContinueTestCase()) {
            endTestScript();
            return false;
        }
        if (manager->executeUserInput(action) == QLatin1String("--EXITSESSION--")) {
            endTestScript();
            return false;
        }
    }
    manager->performNextAction(false);
    manager->checkFieldValues(false);
    // The state is read again instead of using the copy from above, because the steps just
    // executed may have changed the mode.
    if (manager->getState() == TestManager::AutoMode || manager->getState() == TestManager::AutoMessageMode)
        manager->scheduleTrigger();
    return true;
}

// The manager's result becomes the exit code of the instance. The report is passed on as an IPC
// action only when it could be finished and has a text.
void ZAVGUIInstance::endTestScript()
{
    TestManager *manager = d->testManager.data();
    if (!manager)
        return;
    d->exitCode = manager->getResultCode();
    QString text;
    if (manager->finishReport(&text) && !text.isEmpty())
        emit receivedIPCAction(text);
}

// ---------------------------------------------------------------------------------------------
// Closing a window

bool ZAVGUIInstance::closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag)
{
    // The answer kept from the previous call is taken once and cleared at once. So one Yes serves
    // the next window that is closed without a second question, but not a later, separate attempt.
    // The value -1 means that nothing is stored. The method returns true when the window may close
    // now.
    const int stored = d->closeAnswer;
    d->closeAnswer = -1;

    QString sessions;
    for (const QString &id : getSessionInfoList()) {
        if (id.isEmpty())
            continue;
        if (!sessions.isEmpty())
            sessions += QStringLiteral(", ");
        sessions += id;
    }
    // The text names this session for %1 and the list of sessions for %2. NoButton as the default
    // leaves no button chosen in advance by this code.
    auto ask = [this, &sessions]() {
        return int(QMessageBox::question(QApplication::activeWindow(), tr("Viskor"),
                                         tr("PGM2922")
                                             .replace(QLatin1String("%1"), d->sessionId)
                                             .replace(QLatin1String("%2"), sessions),
                                         QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No,
                                         QMessageBox::NoButton));
    };
    // Without the plug-in the list holds this instance alone, so closing all sessions then means
    // closing this one.
    auto allInstances = [this]() {
        QList<ZAVGUIInstance *> list;
        if (d->plugin)
            list = d->plugin->getInstances();
        else
            list << this;
        return list;
    };
    const bool withoutQuestion = closeFlag.testFlag(CloseWithoutQuestion);

    if (d->session && d->session->getSessionState().testFlag(COMGUISES::Established)) {
        auto *display = qobject_cast<ZAVSubDisplay *>(widgetStorage ? widgetStorage->getWidget() : nullptr);
        if (!display) {
            WINDOWLOG(ERROR) << "Error closing widget storage: Widget pointer is no ZAVDisplay.";
            return false;
        }
        // A window-type display is left the way the host expects it, by its F12 action. The window
        // stays until the host answers with another display.
        if (isWindowDisplay(display)) {
            display->triggerAction(QStringLiteral("F12"));
            return false;
        }
        // Without a question the stored answer is taken even when it is -1, and the flags then
        // decide. With CloseAllSessions and -1 the first branch does not match and the second
        // disconnects all sessions; without that flag the first one disconnects this session
        // alone. A stored Yes still wins over CloseAllSessions.
        const int answer = withoutQuestion || stored != -1 ? stored : ask();
        if (answer == QMessageBox::Yes || (withoutQuestion && !closeFlag.testFlag(CloseAllSessions))) {
            WINDOWLOG(INFO) << "Close dialog: User decided to close the current session only.";
            d->session->disconnectSession();
        } else if (answer == QMessageBox::YesToAll || (withoutQuestion && closeFlag.testFlag(CloseAllSessions))) {
            WINDOWLOG(INFO) << "Close dialog: User decided to close all open sessions.";
            for (ZAVGUIInstance *instance : allInstances()) {
                if (instance && instance->getSession())
                    instance->getSession()->disconnectSession();
            }
        } else {
            WINDOWLOG(INFO) << "Close dialog: User canceled.";
        }
        // While the session is established the window is not closed directly, whatever the answer.
        // The branches above only ask for the disconnection, and the caller has to leave the
        // window open for now.
        return false;
    }

    if (withoutQuestion)
        return true;
    // No established session is left here, so the window may go at once. Yes and YesToAll are
    // stored for the next call, which then does not ask again; No stores nothing and keeps the
    // window.
    const int answer = stored != -1 ? stored : ask();
    if (answer == QMessageBox::Yes) {
        if (d->session)
            d->session->slotTerminateSession();
        d->closeAnswer = QMessageBox::Yes;
        return true;
    }
    if (answer == QMessageBox::YesToAll) {
        for (ZAVGUIInstance *instance : allInstances()) {
            if (instance && instance->getSession())
                instance->getSession()->slotTerminateSession();
        }
        d->closeAnswer = QMessageBox::YesToAll;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Window creation

QStatusBar *ZAVGUIInstance::createInformationStatusBar(bool windowType, const QString &sessionId)
{
    // Made without a parent; the window takes it over through setStatusBar(). The labels come from
    // here, the indicators are added by setupStatusBar.
    return ZAVStatusBar::createLabels(windowType, sessionId, nullptr);
}

// Puts together a window for the display: status bar, menus, keyboards, tool bars and the host
// actions it wants. The window is neither on the stack nor announced yet; incomingDisplay does
// both. Actions belong to the session and are shared by its windows, while the bars and menus made
// here are new.
WidgetStorage *ZAVGUIInstance::createWidgetStorage(ZAVSubDisplay *display)
{
    WINDOWLOG(INFO) << "Create new widget storage for display: " << (display ? display->getDisplayFileName() : QString());
    if (d->jobState && display)
        d->jobState->setJobData(display->getUser(), d->sessionId, false);
    const bool windowType = isWindowDisplay(display);
    const bool mobile = isMobileSession(d->startType);
    const QList<QAction *> actions = getActions();
    auto action = [&actions](const char *name, int occurrence = 0) {
        return findInstanceAction(actions, QLatin1String(name), occurrence);
    };

    auto *window = new WidgetStorage();
    window->setName(display ? display->getDisplayName() : QString());
    window->setWidget(display);

    QStatusBar *statusBar = createInformationStatusBar(windowType, d->sessionId);
    setupStatusBar(statusBar, windowType);
    window->setStatusBar(statusBar);

    QDockWidget *numericDock = nullptr;
    QDockWidget *alphaDock = nullptr;
    // The menus are made for the main window only, and the members then point to the latest set.
    // slotLanguageChanged reaches them through these members to renew their titles.
    if (!windowType) {
        d->fileMenu = new QMenu(tr("PGM2889"));
        d->fileMenu->setObjectName(QStringLiteral("mFileMenu"));
        if (QAction *message = action("showMDEMessageDialog"))
            d->fileMenu->addAction(message);
        if (QAction *exitAction = action("fileExitAction"))
            d->fileMenu->addAction(exitAction);
        window->getPtrMenues()->append(d->fileMenu.data());

        d->editMenu = new QMenu(tr("PGM2706"));
        d->editMenu->setObjectName(QStringLiteral("mEditMenu"));
        for (const char *name : {"editCcutAction", "editCopyAction", "editPasteAction"}) {
            if (QAction *edit = action(name)) {
                d->editMenu->addAction(edit);
                // The action is shared and this code runs again for each new main window. Without
                // the unique connection one click would later run the clipboard action several
                // times.
                connect(edit, &QAction::triggered, this, &ZAVGUIInstance::clipboardAction, Qt::UniqueConnection);
            }
        }
        d->editMenu->addSeparator();
        for (const char *name : {"displayInfoAction", "printPreview", "editColorAction", "editConfigAction"}) {
            if (QAction *edit = action(name))
                d->editMenu->addAction(edit);
        }
        // Two actions carry the same name; the first one in the list creates the dynamic panel,
        // the second removes it. Their order in getActions() therefore has to stay as it is.
        if (QAction *start = action("DynDSPAction", 0))
            connect(start, &QAction::triggered, this, &ZAVGUIInstance::startDynDSP, Qt::UniqueConnection);
        if (QAction *remove = action("DynDSPAction", 1))
            connect(remove, &QAction::triggered, this, &ZAVGUIInstance::removeDynDSP, Qt::UniqueConnection);
        window->getPtrMenues()->append(d->editMenu.data());

        d->viewMenu = new QMenu(tr("PGM2814"));
        d->viewMenu->setObjectName(QStringLiteral("mViewMenu"));
        window->getPtrMenues()->append(d->viewMenu.data());
        if (d->menuDock) {
            window->appendDockWidgetToList(d->menuDock);
            QAction *toggle = d->menuDock->toggleViewAction();
            d->viewMenu->addAction(toggle);
            toggle->setEnabled(false);
            toggle->setText(tr("MNU"));
        }
        numericDock = d->numericKeyboardDock.data();
        alphaDock = d->alphaKeyboardDock.data();
    } else {
        // A window-type display gets keyboards of its own, because the session's docks sit in the
        // main window, which is blocked while this one is open. Kind 1 is the alphabetic keyboard
        // and 0 the numeric one. They start visible when the session's keyboard of the same kind
        // is visible.
        alphaDock = createKeyboardDock(1);
        numericDock = createKeyboardDock(0);
        auto prepare = [](QDockWidget *dock, const char *name, QDockWidget *instanceDock) {
            if (!dock)
                return;
            dock->setObjectName(QLatin1String(name));
            dock->setProperty("InitDockOutState", true);
            if (instanceDock && instanceDock->isVisible())
                dock->setProperty("Visible", true);
        };
        prepare(alphaDock, "WindowDockAlphaKeyboard", d->alphaKeyboardDock.data());
        prepare(numericDock, "WindowDockNumericKeyboard", d->numericKeyboardDock.data());
    }

    QToolBar *keyboardBar = nullptr;
    if (numericDock || alphaDock) {
        keyboardBar = new QToolBar(tr("PGM3361"));
        keyboardBar->setObjectName(QStringLiteral("KeyboardToolBar"));
        keyboardBar->setFloatable(false);
        for (QDockWidget *dock : {numericDock, alphaDock}) {
            if (!dock)
                continue;
            if (dock == alphaDock)
                dock->toggleViewAction()->setIcon(GetDuravo()->createIcon(QStringLiteral("keyboard_alpha.png"), QString()));
            window->appendDockWidgetToList(dock);
            // The view menu is that of the main window, so the switches for the keyboards of a
            // window-type display are added there as well as to the window's own keyboard bar.
            if (d->viewMenu)
                d->viewMenu->addAction(dock->toggleViewAction());
            keyboardBar->addAction(dock->toggleViewAction());
        }
    }

    auto *navigation = new NavigationToolBar(d->startType, nullptr);
    // Hidden at first; incomingDisplay shows the direct line when the session is at the menu.
    navigation->setDirectLineVisible(false);
    if (d->keyboardBuffer)
        navigation->installDirectLineEventFilter(d->keyboardBuffer);
    // Enter in the direct line sends the data to the host. The allowed characters are applied once
    // for the present state and again whenever the session announces a new set, so the bar is
    // right even when the announcement came before the window.
    if (d->session) {
        connect(navigation->getEnterAction(), &QAction::triggered, d->session.data(),
                qOverload<>(&COMGUISES::sendReturnData));
        navigation->applyAllowedCharsToDirectLineEdit(d->session->getAllowedChars());
        connect(d->session.data(), &COMGUISES::signalNewAllowedChars, navigation,
                &NavigationToolBar::applyAllowedCharsToDirectLineEdit);
    }
    window->appendToolBarToList(navigation);

    // A mobile window offers one application menu instead of a menu bar. The three menus become
    // its submenus and leave the window's list, or they would also be handled as menus of the
    // window itself.
    if (mobile && !windowType) {
        d->applicationMenu = new QMenu(tr("SFT0058"), navigation);
        d->applicationMenu->setObjectName(QStringLiteral("applicationMenu"));
        navigation->setApplicationMenu(d->applicationMenu);
        for (QMenu *menu : {d->fileMenu.data(), d->editMenu.data(), d->viewMenu.data()}) {
            if (!menu)
                continue;
            // Out of the window's list the application menu owns it (a menu stays a pop-up).
            menu->setParent(d->applicationMenu, menu->windowFlags());
            d->applicationMenu->addMenu(menu);
            window->getPtrMenues()->removeAll(QPointer<QMenu>(menu));
        }
    }

    auto *editBar = new QToolBar(tr("PGM2706"));
    editBar->setObjectName(QStringLiteral("editToolBar"));
    editBar->setFloatable(false);
    editBar->setProperty("PGTID", QStringLiteral("PGM2706"));
    // The clipboard actions are offered in both kinds of window. Colour and settings belong to the
    // session and appear only in the bar of an ordinary window.
    for (const char *name : {"editCcutAction", "editCopyAction", "editPasteAction"}) {
        if (QAction *edit = action(name))
            editBar->addAction(edit);
    }
    if (!windowType) {
        if (QAction *color = action("editColorAction"))
            editBar->addAction(color);
        editBar->addSeparator();
        if (QAction *config = action("editConfigAction"))
            editBar->addAction(config);
    }
    window->appendToolBarToList(editBar);
    if (keyboardBar)
        window->appendToolBarToList(keyboardBar);
    if (!windowType && d->testManager)
        window->appendToolBarToList(d->testManager->createTestManagerToolBar());

    if (d->startType == QLatin1String("ONT"))
        navigation->setProperty("Visible", true);
    if (mobile)
        navigation->setDirectLineVisible(false);

    // The window asks for exactly the host actions below; a window-type display for none.
    window->getToolBarActions() = WidgetStorage::ActionFlags();
    window->getMenuActions() = WidgetStorage::ActionFlags();
    if (!windowType) {
        // The MFS start type gets the shorter tool bar: creating an instance, help and, if
        // configured, the wiki browser. Its menu set does not depend on the start type.
        const bool notMfs = d->startType != QLatin1String("MFS");
        const bool browser = Scenor::getSettings().value(QStringLiteral("WebbrowserEnabled"), false).toBool();
        ZAVConfig *config = Scenor::instanceConfig();
        // The wiki counts as switched on when there is no configuration or no entry, the same
        // default that helpUrl uses. The two have to agree, or the button would open the other
        // kind of help.
        const bool wiki = config ? config->valueDefault(QStringLiteral("Help/UseWikiHelp"), true).toBool() : true;
        using A = WidgetStorage::ActionFlag;
        const QList<QPair<A, bool>> toolBarFlags{
            {WidgetStorage::CreateInstance, true}, {WidgetStorage::HelpAction, true},
            {WidgetStorage::WikiWebBrowserAction, wiki}, {WidgetStorage::DockOut, notMfs},
            {WidgetStorage::DockIn, notMfs}, {WidgetStorage::ChangeActiveWindow, notMfs},
            {WidgetStorage::CreateScreenshot, notMfs}, {WidgetStorage::SearchAction, notMfs},
            {WidgetStorage::WebBrowserAction, notMfs && browser}};
        for (const auto &flag : toolBarFlags) {
            if (flag.second)
                window->appendToolBarActions(flag.first);
        }
        const QList<QPair<A, bool>> menuFlags{
            {WidgetStorage::CreateInstance, true}, {WidgetStorage::ActivateVodevEverer, true},
            {WidgetStorage::DockOut, true}, {WidgetStorage::ChangeActiveWindow, true},
            {WidgetStorage::Cascade, true}, {WidgetStorage::Tile, true},
            {WidgetStorage::ToggleView, true}, {WidgetStorage::SearchAction, true},
            {WidgetStorage::HelpAction, true}, {WidgetStorage::AboutAction, true},
            {WidgetStorage::WebBrowserAction, browser}, {WidgetStorage::WikiWebBrowserAction, wiki}};
        for (const auto &flag : menuFlags) {
            if (flag.second)
                window->appendMenuActions(flag.first);
        }
    }
    // A failed job must not stop a script running on its own with a modal dialog.
    if (d->testManager && d->jobState && display
        && (d->testManager->getState() == TestManager::AutoMode
            || d->testManager->getState() == TestManager::AutoMessageMode))
        d->jobState->setJobData(display->getUser(), d->sessionId, true);
    return window;
}

// ---------------------------------------------------------------------------------------------
// Status bar

namespace {

// Qt normally gives the room of a hidden widget to its neighbours; with this policy the layout
// keeps the space reserved.
void keepRoomWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace

// Adds the session's own fields to a bar and is called for each new one, from createWidgetStorage
// as well as from updateStatusBar. Labels and pictures are made anew, but the log display, the
// break message entry and the job state exist once per instance and move from the former bar into
// this one. The object names given here are what updateStatusBar looks for.
void ZAVGUIInstance::setupStatusBar(QStatusBar *statusBar, bool windowType)
{
    if (!statusBar)
        return;
    // The bar's fields take the window's whole width; the window's frame resizes it, so the bar
    // gives the room of a size grip to its fields.
    statusBar->setSizeGripEnabled(false);
    if (!windowType) {
        // Made once and reused, so the log lines collected so far survive a change of the status
        // bar.
        if (!d->logDisplay) {
            d->logDisplay = new LogDisplay(Scenor::instanceConfig(), nullptr);
            d->logDisplay->setObjectName(QStringLiteral("LogDisplay"));
        }
        statusBar->insertWidget(0, d->logDisplay, 10);
        // A widget is hidden when it gets another parent, so it has to be shown again after moving
        // into the new bar.
        d->logDisplay->show();
        if (!d->breakMessageEntry) {
            d->breakMessageEntry = new BreakMessageStatusBarEntry(nullptr);
            d->breakMessageEntry->setObjectName(QStringLiteral("BreakMessageStatusBarEntry"));
            // Makes sure that the shared dialog exists as soon as there is an entry to click on.
            breakMessageDialog(true);
            // The shared dialog opens once; a second click while it is open starts no second loop.
            connect(d->breakMessageEntry.data(), &BreakMessageStatusBarEntry::signalClicked, this,
                    &ZAVGUIInstance::slotShowBreakMessageDialog);
        }
        statusBar->insertPermanentWidget(1, d->breakMessageEntry, 0);
        d->breakMessageEntry->show();
    }
    // The marks start hidden. updateStatusBar decides from the state of the session which of them
    // appear.
    auto *transform = new ZAVLabel(statusBar);
    transform->setObjectName(QStringLiteral("TransformLabel"));
    transform->setText(QStringLiteral("T"));
    transform->setAlignment(Qt::AlignCenter);
    transform->setToolTip(tr("PGM2885"));
    statusBar->addPermanentWidget(transform);
    transform->hide();
    // The two marks come and go from one display to the next; their room stays, so that the
    // window does not change its width with them.
    keepRoomWhenHidden(transform);

    auto *superUser = new ZAVLabel(statusBar);
    superUser->setObjectName(QStringLiteral("SuperUserLabel"));
    superUser->setText(QStringLiteral("S"));
    superUser->setAlignment(Qt::AlignCenter);
    statusBar->addPermanentWidget(superUser);
    superUser->hide();
    keepRoomWhenHidden(superUser);

    auto *logLevel = new ZAVPixmap(statusBar);
    logLevel->setObjectName(QStringLiteral("LogLevelTooHighPixmap"));
    logLevel->setAlignment(Qt::AlignCenter);
    logLevel->setMinimumWidth(16);
    logLevel->setMaximumWidth(16);
    statusBar->addPermanentWidget(logLevel);
    logLevel->hide();

    // Without SSL support the lock is not created at all; updateStatusBar goes through the
    // indicators it finds and so needs no special case for it.
    if (Duravo::supportsSSL()) {
        auto *ssl = new ZAVPixmap(statusBar);
        ssl->setObjectName(QStringLiteral("UseSSL"));
        ssl->setAlignment(Qt::AlignCenter);
        ssl->setMinimumWidth(16);
        ssl->setMaximumWidth(16);
        statusBar->addPermanentWidget(ssl);
    }
    if (!windowType && d->jobState) {
        statusBar->addPermanentWidget(d->jobState);
        d->jobState->show();
    }
    auto *scc = new ZAVPixmap(statusBar);
    scc->setObjectName(QStringLiteral("SCCPixmap"));
    scc->setAlignment(Qt::AlignCenter);
    scc->setMinimumWidth(32);
    statusBar->addPermanentWidget(scc);
}

// Gives the window a status bar that fits the display: the one the display brought along, or a
// newly built one filled from the display's data. The session's indicators are then added and set,
// and only at the end does the new bar replace the old one.
void ZAVGUIInstance::updateStatusBar(ZAVSubDisplay *display, WidgetStorage *window)
{
    if (!display || !window || !window->getStatusBar())
        return;
    const bool windowType = isWindowDisplay(display);
    // A bar that comes with the display already has its texts, so the labels are filled only in
    // the branch that builds one.
    QStatusBar *bar = display->findChild<ZAVStatusBar *>();
    if (!bar) {
        bar = createInformationStatusBar(windowType, d->sessionId);
        const QRegularExpression names(QStringLiteral(
            "^(UserNameLabel|HoldingLabel|CompanyLabel|DisplayLabel|HostNameLabel|DateTimeLabel|SessionLabel|LanguageLabel)$"));
        for (ZAVLabel *label : bar->findChildren<ZAVLabel *>(names)) {
            const QString name = label->objectName();
            QString text;
            if (name == QLatin1String("UserNameLabel"))
                text = display->getUser();
            else if (name == QLatin1String("HoldingLabel"))
                text = joinedPair(display->getHolding(), display->getHoldingName());
            else if (name == QLatin1String("CompanyLabel"))
                text = joinedPair(display->getFirm(), display->getFirmName());
            else if (name == QLatin1String("DisplayLabel"))
                text = joinedPair(display->getDisplayFileName(), display->getFormatName());
            else if (name == QLatin1String("HostNameLabel"))
                text = display->getHost();
            else if (name == QLatin1String("DateTimeLabel"))
                text = joinedPair(display->getServerDate(), display->getServerTime());
            else if (name == QLatin1String("SessionLabel"))
                text = display->getSessionID();
            else if (name == QLatin1String("LanguageLabel"))
                text = display->getLanguage();
            label->setText(text);
        }
    }
    // Has to run before the search below, which finds the indicators by name among the children of
    // the bar. It also moves the instance's shared widgets out of the old bar.
    setupStatusBar(bar, windowType);

    const QRegularExpression indicators(
        QStringLiteral("^(ModifiedPixmap|SCCPixmap|LogLevelTooHighPixmap|UseSSL|TransformLabel|SuperUserLabel)$"));
    // Pictures are found as labels too. The cast tells them apart and gives null for a pure text
    // label, which is why each branch that sets a picture checks it first.
    for (ZAVLabel *label : bar->findChildren<ZAVLabel *>(indicators)) {
        const QString name = label->objectName();
        auto *image = qobject_cast<ZAVPixmap *>(label);
        auto showImage = [image](const QString &file) {
            // The indicator pictures ship with the program: no request to the host.
            image->slotSetPixmap(GetDuravo()->createPixmap(file, QString()));
            image->setProperty("ImageName", file);
        };
        if (name == QLatin1String("SCCPixmap")) {
            if (!image)
                continue;
            // State 1 shows the active picture, 2 the error picture, and any other value,
            // including the 0 used without a session, the inactive one.
            const int state = d->session ? d->session->getSessionControllerState() : 0;
            image->setToolTip(d->session ? d->session->getSessionControllerMessage().trimmed() : QString());
            showImage(state == 1 ? QStringLiteral("scc_active.png")
                                 : state == 2 ? QStringLiteral("scc_error.png") : QStringLiteral("scc_inactive.png"));
        } else if (name == QLatin1String("LogLevelTooHighPixmap")) {
            if (!image)
                continue;
            // The hint appears only at level 4, which the tooltip names Debug, and goes away again
            // when the level has been lowered before the next display.
            if (LogModule::getCurrentLevel() == 4) {
                showImage(QStringLiteral("log_hint.png"));
                image->setToolTip(tr("PGM3050") + QStringLiteral(" : Debug"));
                image->show();
            } else {
                image->hide();
            }
        } else if (name == QLatin1String("TransformLabel")) {
            label->setVisible(d->session && d->session->isClientTransformation());
            label->setToolTip(tr("PGM2885"));
        } else if (name == QLatin1String("SuperUserLabel")) {
            label->setVisible(sessionIsSuperUser(d->session));
        } else if (name == QLatin1String("UseSSL")) {
            if (!image)
                continue;
            ZAVConfig *global = Scenor::globalConfig();
            const bool ssl = global && global->valueDefault(QStringLiteral("UseSSL"), false).toBool();
            showImage(ssl ? QStringLiteral("lock_closed.png") : QStringLiteral("lock_opened.png"));
            image->setToolTip(ssl ? tr("PGM3824") : tr("PGM3825"));
        }
    }

    QStatusBar *old = window->getStatusBar();
    // The old bar may be deleted only because setupStatusBar has already moved the log display,
    // the break message entry and the job state into the new one; otherwise they would be
    // destroyed with it.
    if (old && old != bar)
        old->deleteLater();
    window->setStatusBar(bar);
    window->getChangedStates() |= WidgetStorage::StatusBar;
}

// Brings the mark up to date in all open windows without building their status bars again, for a
// right that changes while a display is shown.
void ZAVGUIInstance::updateSuperUserMark()
{
    const bool superUser = sessionIsSuperUser(d->session);
    for (WidgetStorage *window : qAsConst(d->windows)) {
        QStatusBar *bar = window ? window->getStatusBar() : nullptr;
        if (!bar)
            continue;
        for (ZAVLabel *label : bar->findChildren<ZAVLabel *>(QStringLiteral("SuperUserLabel")))
            label->setVisible(superUser);
    }
}

// Asks each table frame of the top window to renew its message in the status bar; windows further
// down the stack are left alone.
void ZAVGUIInstance::updateTableDetailInfo()
{
    if (d->windows.isEmpty())
        return;
    QWidget *display = d->windows.last()->getWidget();
    if (!display)
        return;
    for (ZAVTableFrame *frame : display->findChildren<ZAVTableFrame *>())
        frame->updateStatusBarMessage(-1, false);
}

// Fits the row heights of the tables in the top window to their contents. It does nothing while
// the session has no window or the window no widget.
void ZAVGUIInstance::UpdateTableRowSize()
{
    if (d->windows.isEmpty())
        return;
    QWidget *display = d->windows.last()->getWidget();
    if (!display)
        return;
    for (ZAVTableView *table : display->findChildren<ZAVTableView *>())
        table->resizeRowsToContents();
}

// ---------------------------------------------------------------------------------------------
// Function keys and button areas

void ZAVGUIInstance::updateToolBar()
{
    updateToolBar(nullptr, nullptr);
}

void ZAVGUIInstance::updateToolBar(ZAVSubDisplay *display)
{
    updateToolBar(display, nullptr);
}

// A missing window is replaced by the top one and a missing display by the widget of that window,
// so the shorter overloads simply pass null. The method can run repeatedly for one display: old
// keys are removed first and the connections are unique.
void ZAVGUIInstance::updateToolBar(ZAVSubDisplay *display, WidgetStorage *window)
{
    if (!window)
        window = d->windows.isEmpty() ? nullptr : d->windows.last();
    if (!window)
        return;
    if (!display)
        display = qobject_cast<ZAVSubDisplay *>(window->getWidget());
    if (!display)
        return;
    NavigationToolBar *navigation = navigationBarOf(window);
    if (!navigation)
        return;

    // The keys of the previous display leave the bar; those of the display shown stay alive.
    const QList<QAction *> previous = navigation->removeFunctionKeyActions();
    for (QAction *action : previous) {
        QObject *owner = action;
        while (owner && owner != display)
            owner = owner->parent();
        if (!owner)
            action->deleteLater();
    }

    const bool mobile = isMobileSession(d->startType);
    const bool errorMarking = mobile || d->startType == QLatin1String("MFS");
    QString usedKeys = QStringLiteral(" ");
    const QString internalKeys = QStringLiteral(" ");
    ZAVAction *errorKey = nullptr;
    // Matches K98 and K99 in either case, also with trailing blanks. Keys with such a text are
    // still marked as errors, but without a sound.
    const QRegularExpression silentError(QStringLiteral("^[Kk]9(9|8)\\s*$"));

    for (ZAVButtonArea *area : display->findChildren<ZAVButtonArea *>()) {
        QList<ZAVAction *> keys = area->findChildren<ZAVAction *>();
        auto named = [&keys](const char *name) -> ZAVAction * {
            for (ZAVAction *key : keys) {
                if (key->objectName() == QLatin1String(name))
                    return key;
            }
            return nullptr;
        };
        ZAVAction *f3 = named("F3");
        ZAVAction *f5 = named("F5");
        ZAVAction *f12 = mobile ? nullptr : named("F12");
        ZAVAction *f6 = mobile ? named("F6") : nullptr;
        if (errorMarking) {
            for (ZAVAction *key : keys) {
                // When several keys are in error, the last one visited is kept and gets the
                // marking at the end.
                if (key->getErrorState() != 1)
                    continue;
                errorKey = key;
                if (!silentError.match(key->text()).hasMatch())
                    Duravo::beep(Duravo::Hand);
            }
        }
        // Each key found is moved to the front in turn, so the last one in this list ends up
        // first. On a desktop F5, then F12, then F3 are put in front, which gives F3, F12, F5
        // before the rest; a mobile session ends with F3, F6, F5.
        for (ZAVAction *front : {f5, f6, f12, f3}) {
            if (!front)
                continue;
            keys.removeAll(front);
            keys.prepend(front);
        }
        // Keys of a navigation area move to the window's bar and the area itself is hidden. Other
        // areas keep their keys, which are connected and reported to the keyboard buffer all the
        // same.
        const bool inBar = area->getButtonAreaType() == ZAVButtonArea::NavigationArea;
        for (ZAVAction *key : keys) {
            if (inBar) {
                navigation->addAction(key);
                // Qt does not trigger a shortcut whose parent widget is hidden. Since the area
                // disappears, its shortcuts have to hang on the visible bar.
                for (QShortcut *shortcut : key->getShortcuts()) {
                    if (shortcut)
                        shortcut->setParent(navigation);
                }
                // The property sits on the action, while the bar makes a button of its own for it.
                // The mark is passed on to that button, which exists only after addAction().
                if (key->property("NoFixedBtn").toBool()) {
                    if (QWidget *button = navigation->widgetForAction(key))
                        button->setProperty("NoFixedBtn", true);
                }
                area->hide();
            }
            connectDisplayRequest(key, d->session);
            // Collects the keys as one text: after F3 and F5 it reads as a blank followed by "F3,
            // F5, ". The keyboard buffer gets it below and thereby learns which keys this display
            // uses.
            usedKeys += key->shortcut().toString(QKeySequence::PortableText) + QStringLiteral(", ");
        }
    }

    QList<QObject *> objects;
    const int inside = ZAVServiceObject::collectDisplayObjects(display, objects);
    if (inside != 0)
        WINDOWLOG(DEBUG) << "Display contains Service Object (" << inside << " Object(s) not part of the display)";
    // Service objects are left out here. For them it is the transmission state that is followed,
    // through the loop below.
    for (QObject *object : qAsConst(objects)) {
        if (qobject_cast<ZAVServiceObject *>(object))
            continue;
        connectDisplayRequest(object, d->session);
    }
    connectDisplayRequest(display, d->session);
    for (ZAVServiceObject *service : display->findChildren<ZAVServiceObject *>())
        connect(service, &ZAVServiceObject::signalTransmissionStateChanged, this,
                &ZAVGUIInstance::slotServiceTransmissionStateChanged, Qt::UniqueConnection);

    if (d->keyboardBuffer)
        d->keyboardBuffer->setUsedFHotKeys(usedKeys, internalKeys);

    // A mobile session puts the failed key at the end of its bar and highlights the bar, or takes
    // the highlight away when there is no error. An MFS session colours the widget that holds the
    // key.
    if (mobile) {
        if (errorKey)
            navigation->addAction(errorKey);
        navigation->setErrorHighlight(errorKey != nullptr);
        navigation->setDirectLineVisible(false);
    } else if (d->startType == QLatin1String("MFS") && errorKey) {
        if (auto *parent = qobject_cast<QWidget *>(errorKey->parent()))
            parent->setStyleSheet(QStringLiteral("background-color:red;"));
    }
}

// Renews the window's list of button areas and, in a mobile session, moves all keys into the
// control dialog. It relies on updateToolBar having run for the same display, because the keys
// taken from the navigation bar were put there by it.
void ZAVGUIInstance::updateButtonAreas(ZAVSubDisplay *display, WidgetStorage *window)
{
    if (!display || !window)
        return;
    QList<QPointer<QToolBar>> *areas = window->getPtrButtonAreas();
    if (areas) {
        for (const QPointer<QToolBar> &area : qAsConst(*areas)) {
            // Areas inside the present display are still in use when the same display is
            // refreshed; only those of a former one are deleted.
            if (area && !display->isAncestorOf(area))
                area->deleteLater();
        }
        areas->clear();
    }
    NavigationToolBar *navigation = navigationBarOf(window);
    MDEControlDialog *control = isMobileSession(d->startType) ? d->controlDialog.data() : nullptr;
    if (control) {
        // The dialog lives longer than a display, so the keys of the previous one have to leave
        // before new ones are added.
        control->clearButtons();
        if (navigation)
            control->addActions(navigation->takeFunctionKeyActions());
    }
    for (ZAVButtonArea *area : display->findChildren<ZAVButtonArea *>()) {
        // An area goes into the window's list only when it names a place in its "area" property;
        // the others stay where the display has laid them out.
        if (areas && !area->property("area").toString().isEmpty())
            areas->append(area);
        if (control) {
            QList<QAction *> keys;
            for (ZAVAction *key : area->findChildren<ZAVAction *>())
                keys << key;
            control->addActions(keys);
            area->hide();
        }
    }
    if (control) {
        control->updateLayout();
        QAction *show = findInstanceAction(getActions(), QStringLiteral("showDisplayControlDialog"));
        if (show && navigation) {
            // The action that opens the control dialog is in the bar only while the dialog has
            // something to offer, so an empty dialog cannot be opened from there.
            if (control->hasActions()) {
                navigation->addAction(show);
                show->setVisible(true);
            } else {
                navigation->removeAction(show);
                show->setVisible(false);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Menu dock, context menus, help and dynamic panels

void ZAVGUIInstance::updateDockWidgets(ZAVSubDisplay *display, WidgetStorage *window)
{
    // The dock is filled once, from the first display that brings a menu, and afterwards only its
    // trigger follows the session. It is filled again after its pages have been cleared, which
    // incomingDisplay does on a change of language.
    DockMenu *dock = d->menuDock.data();
    if (!display || !dock)
        return;
    if (dock->hasPages()) {
        // On the menu the trigger is shown and on another ordinary display hidden. A window-type
        // display changes nothing, since the display below it still decides.
        if (d->session && d->session->getSessionState().testFlag(COMGUISES::AtMenu))
            dock->showTrigger(true);
        else if (!isWindowDisplay(display))
            dock->showTrigger(false);
        return;
    }
    // The dock shows with its first page. Qt then hands the focus to a button of the page when
    // it once chose that button while the page lay hidden, and the first key typed on the screen
    // would go to that button, lost to the screen's field. The screen keeps the focus it had,
    // else gets the one it asks for.
    const QPointer<QWidget> screenFocus = QApplication::focusWidget();
    // The pages have the signal in common but are of different classes, so it is looked up by
    // signature and passed on as the instance's own signal.
    auto relay = [this](QWidget *view) {
        if (view->metaObject()->indexOfSignal("createNewSession(QHash<QString,QVariant>)") >= 0)
            connect(view, SIGNAL(createNewSession(QHash<QString,QVariant>)), this,
                    SIGNAL(createNewSession(QHash<QString,QVariant>)), Qt::UniqueConnection);
    };
    auto *menuView = qobject_cast<ZAVMenuView *>(display->findChild<QWidget *>(QStringLiteral("MenuView")));
    if (menuView) {
        dock->setWindowTitle(menuView->windowTitle());
        // The direct line completes its input from the same model the menu shows, so both offer
        // the same entries.
        if (NavigationToolBar *navigation = navigationBarOf(window))
            navigation->setCompleterModel(menuView->getMenuModel());
        dock->addPage(menuView);
        relay(menuView);
    }
    auto *tree = qobject_cast<ZAVTreeView *>(display->findChild<QWidget *>(QStringLiteral("TreeView")));
    // A tree may also be ordinary content of a display; only one that declares itself a menu moves
    // into the dock.
    if (tree && tree->isMenu()) {
        dock->setWindowTitle(tree->windowTitle());
        dock->addPage(tree);
        relay(tree);
        dock->showTrigger(true);
    }
    QWidget *now = QApplication::focusWidget();
    // Nothing is corrected unless the focus has really moved into the dock by the filling above.
    if (!now || now == screenFocus || !dock->isAncestorOf(now))
        return;
    QWidget *wanted = screenFocus ? screenFocus.data() : (window ? window->getFocusWidget() : nullptr);
    // A widget that held the focus before gets it back with a neutral reason. Otherwise the widget
    // chosen for the window gets it with the reason stored there, as if the window had set the
    // focus itself. A hidden or disabled widget cannot take it and is left out.
    if (wanted && wanted->isVisible() && wanted->isEnabled())
        wanted->setFocus(screenFocus || !window ? Qt::OtherFocusReason : window->getFocusReason());
}

// Gives the trees their menus and each table its profile settings, button area, menu and
// selection, in that order. The selection comes last because it builds on what the steps before
// have set.
void ZAVGUIInstance::updateContextMenus(ZAVSubDisplay *display, WidgetStorage *window)
{
    updateTreeContextMenus(display, window);
    if (!display)
        return;
    const QList<QAction *> actions = getActions();
    const QList<ZAVButtonArea *> areas = display->findChildren<ZAVButtonArea *>();
    UserProfile *userProfile = d->session ? d->session->getUserProfile() : nullptr;
    const bool superUser = sessionIsSuperUser(d->session);
    for (ZAVTableView *table : display->findChildren<ZAVTableView *>()) {
        // The user's settings of this list first: the default action chosen from the button area
        // below honours the choice the profile kept.
        if (userProfile)
            table->applyUserProfileSettings(userProfile->getTableProfile(display->getUser(),
                                                                         display->getDisplayFileName(),
                                                                         display->getFormatName(),
                                                                         table->getSubfileFormat(),
                                                                         table->objectName()));
        // The area the table names in "btnArea" holds its default action and option buttons.
        ZAVButtonArea *area = nullptr;
        // A table without an area name gets null here, which also removes an area bound earlier.
        const QString areaName = table->getButtonAreaName();
        for (ZAVButtonArea *candidate : areas) {
            if (!areaName.isEmpty() && candidate->objectName() == areaName) {
                area = candidate;
                break;
            }
        }
        table->setButtonArea(area);

        // The session's clipboard actions act on the table with the focus. The menu is also a
        // direct child of the table, where its frame looks for it.
        if (!table->getContextMenu()) {
            auto *menu = new ZAVContextMenu(table);
            menu->setObjectName(QStringLiteral("SessionTableMenu"));
            menu->addSeparator();
            for (const char *name : {"editCcutAction", "editCopyAction", "editPasteAction"}) {
                if (QAction *edit = findInstanceAction(actions, QLatin1String(name)))
                    menu->addAction(edit);
            }
            menu->addSeparator();
            if (superUser) {
                // Which of the two is shown follows the table's place (see slotUpdateDynPanel).
                for (int occurrence : {0, 1}) {
                    if (QAction *dynamic = findInstanceAction(actions, QStringLiteral("DynDSPAction"), occurrence))
                        menu->addAction(dynamic);
                }
            }
            table->setContextMenu(menu);
        }

        // The host's position, else the state the profile kept from the last display of the list.
        table->updateSelection();
        // A session started from a list cell is the start centre's business.
        connect(table, &ZAVTableView::triggerAction, this, &GUIInstanceInterface::receivedIPCAction,
                Qt::UniqueConnection);
    }
}

// Builds the address of the help page in one of two forms: a wiki page, which is the default, or a
// static page below a base address. Both are made from the display's language, file name and
// format name, and a missing configuration falls back to the defaults given here.
QUrl ZAVGUIInstance::helpUrl(ZAVSubDisplay *display)
{
    ZAVConfig *instance = Scenor::instanceConfig();
    ZAVConfig *global = Scenor::globalConfig();
    auto globalValue = [global](const char *key, const QVariant &fallback) {
        return global ? global->valueDefault(QLatin1String(key), fallback) : fallback;
    };
    const bool wiki = instance ? instance->valueDefault(QStringLiteral("Help/UseWikiHelp"), true).toBool() : true;
    const QString language = display->getLanguage().trimmed().toLower();
    if (wiki) {
        QString base = globalValue("Server/KRTWIKI/Path", QString()).toString();
        if (base.isEmpty())
            base = globalValue("Help/WikiUrl", QString()).toString();
        // resolved() replaces whatever follows the last slash of the base. Without the closing
        // slash the last part of the wiki's path would be lost.
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        QUrl baseUrl(base);
        const int port = globalValue("Server/WikiSrvPort", 0).toInt();
        // A port of 0 means that none is configured, and the one contained in the base address
        // stays.
        if (port > 0)
            baseUrl.setPort(port);
        // For language DE, file ABC and format FMT01 the relative part is
        // "de/doku.php?id=dsp:ABCFMT01&do=export_html".
        const QString page = language + QStringLiteral("/doku.php?id=dsp:") + display->getDisplayFileName().trimmed()
                             + display->getFormatName() + QStringLiteral("&do=export_html");
        return baseUrl.resolved(QUrl(page));
    }
    QUrl baseUrl;
    // The configured base replaces the address as a whole; otherwise it is put together from the
    // configured host and port.
    if (globalValue("Help/OverridePath", false).toBool()) {
        baseUrl = QUrl(globalValue("Help/BaseUrl", QString()).toString());
    } else {
        baseUrl.setScheme(QStringLiteral("http"));
        baseUrl.setHost(globalValue("MLTSRVHOST1", QString()).toString());
        baseUrl.setPort(globalValue("MLTSRVPORT1", 0).toInt());
    }
    const QString detail = instance ? instance->valueDefault(QStringLiteral("Help/DetailUrl"), QStringLiteral("./KRT")).toString()
                                    : QStringLiteral("./KRT");
    // With the default detail path, language DE, file ABC and format FMT01 this gives
    // "./KRT/de/ABCFMT01.html". The four values are put in with one call of arg(), so a percent
    // sign inside one of them is not taken for a placeholder.
    const QString page = QStringLiteral("%1/%2/%3%4.html")
                             .arg(detail, language, display->getDisplayFileName().trimmed(), display->getFormatName())
                             .trimmed();
    return baseUrl.resolved(QUrl(page));
}

void ZAVGUIInstance::updateHelp(ZAVSubDisplay *display, WidgetStorage *window)
{
    if (!display || !window)
        return;
    window->setHelpUrl(helpUrl(display));
}

// Makes the single argument for the help browser. With menu number 12, file ABC and format FMT01
// the address ends in "?12,ABC_01", since the letters FMT are removed from the format. The sign-on
// display has no such page and gets the bare location.
QStringList ZAVGUIInstance::helpBrowserArguments(const QString &helpPath, ZAVSubDisplay *display,
                                                 const QString &menuNumber)
{
    QString path = helpPath;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    const QString file = display->getDisplayFileName();
    QString format = display->getFormatName();
    format.remove(QStringLiteral("FMT"));
    const bool logon = file.startsWith(QLatin1String("LGDSP_LOGIN"));
    // The order of the two calls matters only where the native separator is not a slash: the
    // sign-on path then ends with native separators, the others with slashes, because cleanPath()
    // converts them back.
    auto clean = [logon](const QString &text) {
        return logon ? QDir::toNativeSeparators(QDir::cleanPath(text)) : QDir::cleanPath(QDir::toNativeSeparators(text));
    };
    // Three kinds of path are told apart by their beginning: a web address is used as it is, one
    // starting with two dots counts from the program's directory, and anything else is taken as a
    // complete local path.
    QString location;
    if (path.startsWith(QLatin1String("http")))
        location = path;
    else if (path.startsWith(QLatin1String("..")))
        location = QStringLiteral("file:///") + clean(QCoreApplication::applicationDirPath() + QLatin1Char('/') + path);
    else
        location = QStringLiteral("file:///") + clean(path);
    if (!logon)
        location += QLatin1Char('?') + menuNumber + QLatin1Char(',') + file + QLatin1Char('_') + format;
    return {location};
}

// Checks step by step what the start needs: help path, browser, display and program file. The
// first two produce an information box when they are missing, a wrong window ends silently, and a
// program that cannot be found takes the same error box as a failed start.
void ZAVGUIInstance::startHelp(WidgetStorage *widgetStorage)
{
    ZAVConfig *config = Scenor::instanceConfig();
    QString helpPath;
    QString browserPath;
    if (config) {
        // Values are read relative to the open group, so it has to be closed again before anyone
        // else uses this shared configuration.
        config->beginGroup(QStringLiteral("Help"));
        helpPath = config->value(QStringLiteral("HelpPath")).toString();
        browserPath = config->value(QStringLiteral("BrowserPath")).toString();
        config->endGroup();
    }
    // The box waits for the user, so the keyboard buffer is emptied and kept off until it has been
    // closed; keys typed meanwhile are not meant for the display.
    auto inform = [this](const char *missing) {
        if (d->keyboardBuffer) {
            d->keyboardBuffer->clearKeyBoardBuffer();
            d->keyboardBuffer->setEnabled(false);
        }
        QMessageBox box(QMessageBox::Information, tr("PGM2703"),
                        QStringLiteral("<b>") + tr(missing) + QStringLiteral("</b><br><br>") + tr("PGM2978")
                            + QLatin1Char('\n'),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.setObjectName(QStringLiteral("HelpMissingBox"));
        box.exec();
        if (d->keyboardBuffer)
            d->keyboardBuffer->setEnabled(true);
    };
    if (helpPath.isEmpty()) {
        inform("PGM2977");
        return;
    }
    if (browserPath.isEmpty()) {
        inform("PGM2979");
        return;
    }
    auto *display = qobject_cast<ZAVSubDisplay *>(widgetStorage ? widgetStorage->getWidget() : nullptr);
    if (!display)
        return;
    // The browser is a program with its own argument list: host values never become a command
    // line. It is a desktop program: it starts with the user's umask, not this program's private
    // one (what the user saves from it is theirs as they would have it), through a shell that
    // only sets that and becomes the browser; so a browser that is not there is found here.
    const QFileInfo named(browserPath);
    // A name with a slash has to be an executable file at that place. A bare name is searched for
    // in the user's program path. In both cases an empty result stands for not found.
    const QString program = browserPath.contains(QLatin1Char('/'))
                                ? (named.isFile() && named.isExecutable() ? named.absoluteFilePath() : QString())
                                : QStandardPaths::findExecutable(browserPath);
    if (program.isEmpty()) {
        WINDOWLOG(ERROR) << "The help browser cannot be started: " << browserPath;
        showHelpBrowserError(QProcess::FailedToStart);
        return;
    }
    // The process frees itself when it has ended or could not start.
    auto *browser = new QProcess(this);
    connect(browser, &QProcess::errorOccurred, this, &ZAVGUIInstance::showHelpBrowserError);
    // Qt does not emit finished() for a process that could not start, so this case needs its own
    // deletion. A crash is followed by finished(), which the next connection handles, and must not
    // delete the object here as well.
    connect(browser, &QProcess::errorOccurred, browser, [browser](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            browser->deleteLater();
    });
    connect(browser, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), browser, &QObject::deleteLater);
    const QStringList arguments =
        helpBrowserArguments(helpPath, display, d->session ? d->session->getLastMenuNumber() : QString());
    WINDOWLOG(DEBUG) << "Opening help browser with URL: \"" << browserPath << "\" \"" << arguments.join(QLatin1Char(' '))
                     << "\"";
    QStringList command = ZAVProgramFolder::desktopCommand(program, arguments);
    // The first entry of the command is the program and the rest are its arguments, so it has to
    // be taken off before the list is passed on.
    browser->setProgram(command.takeFirst());
    browser->setArguments(command);
    browser->start(QIODevice::ReadWrite);
}

// Called for a failed start, also directly by startHelp, and for any later error of the browser
// process. The two cases have texts of their own; input is held back while the box is open.
void ZAVGUIInstance::showHelpBrowserError(QProcess::ProcessError error)
{
    if (d->keyboardBuffer) {
        d->keyboardBuffer->clearKeyBoardBuffer();
        d->keyboardBuffer->setEnabled(false);
    }
    // The placeholder in the first text is replaced by the closing tag, so the part before it
    // appears in bold and the rest in normal type below.
    const QString text = error == QProcess::FailedToStart
                             ? QStringLiteral("<b>") + tr("KRT2055").replace(QLatin1String("%1"), QStringLiteral("</b><br><br>"))
                                   + QLatin1Char('\n')
                             : QStringLiteral("<b>") + tr("KRT2056") + QStringLiteral("</b>\n");
    QMessageBox box(QMessageBox::Warning, tr("KRT2050"), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("HelpBrowserErrorBox"));
    box.exec();
    if (d->keyboardBuffer)
        d->keyboardBuffer->setEnabled(true);
}

void ZAVGUIInstance::slotUpdateDynPanel()
{
    slotUpdateDynPanel(nullptr, nullptr);
}

void ZAVGUIInstance::slotUpdateDynPanel(ZAVSubDisplay *display)
{
    slotUpdateDynPanel(display, nullptr);
}

// Fills in a missing window or display in the same way as updateToolBar. For users without the
// special right it does nothing, so neither the two actions nor the panels are touched.
void ZAVGUIInstance::slotUpdateDynPanel(ZAVSubDisplay *display, WidgetStorage *window)
{
    if (!window)
        window = d->windows.isEmpty() ? nullptr : d->windows.last();
    if (!window)
        return;
    if (!display)
        display = qobject_cast<ZAVSubDisplay *>(window->getWidget());
    if (!display)
        return;
    if (sessionIsSuperUser(d->session)) {
        const QList<QAction *> actions = getActions();
        QAction *start = findInstanceAction(actions, QStringLiteral("DynDSPAction"), 0);
        QAction *remove = findInstanceAction(actions, QStringLiteral("DynDSPAction"), 1);
        for (ZAVTableView *table : display->findChildren<ZAVTableView *>()) {
            bool inPanel = false;
            // A table counts as part of a dynamic panel when the class name of any widget above it
            // contains the panel's name. For such a table the action to remove is shown, otherwise
            // the one to create.
            for (QWidget *ancestor = table->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
                if (QString::fromLatin1(ancestor->metaObject()->className()).contains(QLatin1String("ZAVDynamicPanel"),
                                                                                     Qt::CaseInsensitive)) {
                    inPanel = true;
                    break;
                }
            }
            if (start)
                start->setVisible(!inPanel);
            if (remove)
                remove->setVisible(inPanel);
        }
        connectDynamicPanels(display);
    }
}

// Ties the panels of a display to the session's dynamic model. Panels are new after each refresh
// and this runs again for them, while the connections are unique, so calling it repeatedly for the
// same panel adds nothing.
void ZAVGUIInstance::connectDynamicPanels(ZAVSubDisplay *display)
{
    if (!display || !d->session || !sessionIsSuperUser(d->session))
        return;
    DynamicDisplay *dynamic = d->session->getDynamicDisplay();
    if (!dynamic)
        return;
    const auto unique = Qt::UniqueConnection;
    // The panel needs the answers of the two questions and the rebuilt display at once.
    const auto direct = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    using Insert = void (DynamicDisplay::*)(const QString &, const QString &, const QString &, const QString &);
    // Changes made in a panel go to the model, requests for data or settings to the session, and
    // the model's modified state comes back to the panel.
    for (ZAVDynamicPanel *panel : display->findChildren<ZAVDynamicPanel *>()) {
        connect(panel, &ZAVDynamicPanel::signalInsertItem, dynamic, static_cast<Insert>(&DynamicDisplay::slotInsertToModel),
                unique);
        connect(panel, &ZAVDynamicPanel::signalChangeToModel, dynamic, &DynamicDisplay::slotChangeToModel, unique);
        connect(panel, &ZAVDynamicPanel::signalRemoveAttribute, dynamic, &DynamicDisplay::slotRemoveAttributeFromModel,
                unique);
        connect(panel, &ZAVDynamicPanel::signalMoveItem, dynamic, &DynamicDisplay::slotMoveInModel, unique);
        connect(panel, &ZAVDynamicPanel::signalRemoveItem, dynamic, &DynamicDisplay::slotRemoveFromModel, unique);
        connect(panel, &ZAVDynamicPanel::signalGetNewItemName, dynamic, &DynamicDisplay::slotGetNewItemName, direct);
        connect(panel, &ZAVDynamicPanel::signalGetModelModified, dynamic, &DynamicDisplay::slotGetModelModified, direct);
        connect(panel, &ZAVDynamicPanel::signalSaveDynDSP, dynamic, &DynamicDisplay::saveDynDSP, unique);
        connect(panel, &ZAVDynamicPanel::signalClearDynDSP, dynamic, &DynamicDisplay::clearDynDSP, unique);
        connect(panel, &ZAVDynamicPanel::signalSetModelModified, dynamic, qOverload<bool>(&DynamicDisplay::setModified),
                unique);
        connect(panel, &ZAVDynamicPanel::signalRefreshDynDSP, this, &ZAVGUIInstance::slotRefreshDynDSP, direct);
        // Clearing the panel asks the host for the display again, which brings the panel it keeps.
        connect(panel, &ZAVDynamicPanel::signalReload, d->session, qOverload<>(&COMGUISES::sendReturnData), unique);
        connect(panel, &ZAVDynamicPanel::signalSaveSetting, d->session, &COMGUISES::slotSafeObjectSettings, unique);
        connect(panel, &ZAVDynamicPanel::signalRestoreSetting, d->session, &COMGUISES::slotRestoreObjectSettings, unique);
        connect(dynamic, &DynamicDisplay::signalDynDSPModified, panel, &ZAVDynamicPanel::modelModified, unique);
        connect(dynamic, &DynamicDisplay::signalDynDSPModified, panel, &ZAVDynamicPanel::signalModifiedStatus, unique);
        // Tells the panel the present folder directly. It comes after the connections, so whatever
        // the panel does in response already reaches the model.
        emit panel->signalDynDSPCategory(dynamic->getFolder());
    }
}

// The refresh can bring new panels, which have no connections yet, so they are connected
// afterwards. If the current display is of another kind, the cast gives null and
// connectDynamicPanels returns at once.
void ZAVGUIInstance::slotRefreshDynDSP()
{
    if (!d->session)
        return;
    d->session->slotRefreshDynDSP();
    connectDynamicPanels(qobject_cast<ZAVSubDisplay *>(d->session->getCurrentDisplay()));
}

// Works on the table that has the focus when the action is triggered; anything else with the focus
// ends it. The model is first set up from the display and the table's name, then the display is
// refreshed, and at last the two actions are switched to match the new state.
void ZAVGUIInstance::startDynDSP()
{
    auto *table = qobject_cast<ZAVTableView *>(QApplication::focusWidget());
    if (d->windows.isEmpty() || !table || !d->windows.last()->getWidget() || !d->session
        || !sessionIsSuperUser(d->session))
        return;
    auto *display = qobject_cast<ZAVSubDisplay *>(d->windows.last()->getWidget());
    if (!display)
        return;
    d->session->getDynamicDisplay()->initFromDynamicPanel(display, table->objectName());
    slotRefreshDynDSP();
    slotUpdateDynPanel();
}

void ZAVGUIInstance::removeDynDSP()
{
    if (d->session)
        d->session->removeDynamicDisplay();
}

// Has to be reached through a signal, because sender() says which of the three actions was meant.
// The focus widget then decides how the action is carried out: labels and input lines directly
// here, other widgets through a method called by name.
void ZAVGUIInstance::clipboardAction()
{
    auto *action = qobject_cast<QAction *>(sender());
    QWidget *focus = QApplication::focusWidget();
    if (!action || !focus)
        return;
    enum Kind { Cut, Copy, Paste, None };
    const QString name = action->objectName();
    const Kind kind = name == QLatin1String("editCcutAction")    ? Cut
                      : name == QLatin1String("editCopyAction")  ? Copy
                      : name == QLatin1String("editPasteAction") ? Paste
                                                                 : None;
    if (kind == None)
        return;
    if (auto *label = qobject_cast<QLabel *>(focus)) {
        // The text of a label cannot be removed, so cutting acts like copying and pasting does
        // nothing.
        if (kind != Paste)
            QApplication::clipboard()->setText(label->text());
        return;
    }
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        // Cutting in a read-only line falls through to copying, so the user still gets the text
        // into the clipboard.
        if (kind == Cut && !line->isReadOnly())
            line->cut();
        else if (kind == Copy || kind == Cut)
            line->copy();
        else if (kind == Paste && focus->inherits("ZAVLineEdit")) {
            // Input fields take the clipboard text trimmed.
            if (!line->isReadOnly())
                line->insert(QApplication::clipboard()->text().trimmed());
        } else if (kind == Paste) {
            line->paste();
        }
        return;
    }
    // Tables, trees and text boxes carry their own clipboard operations.
    const char *method = nullptr;
    // Each class has its own method names. A tree can only be copied from; its null method for the
    // other actions ends the call without effect.
    if (focus->inherits("ZAVTableView"))
        method = kind == Cut ? "cutAction" : kind == Copy ? "copyAction" : "slotPasteFormatedText";
    else if (focus->inherits("ZAVTreeView"))
        method = kind == Copy ? "copyAction" : nullptr;
    else if (focus->inherits("ZAVTextBox"))
        method = kind == Cut ? "cut" : kind == Copy ? "copy" : "paste";
    // The method is looked up before the call because invokeMethod() would only write a warning
    // for an unknown one. A name such as "copyAction" becomes the signature "copyAction()" for
    // this.
    if (method && focus->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(
                      (QByteArray(method) + "()").constData())) >= 0) {
        const bool readOnly = focus->property("readOnly").toBool();
        // A read-only text box permits copying only. The other classes are called regardless and
        // have to observe their own state.
        if (focus->inherits("ZAVTextBox") && readOnly && kind != Copy)
            return;
        QMetaObject::invokeMethod(focus, method, Qt::DirectConnection);
    }
}

// ---------------------------------------------------------------------------------------------
// Break messages

void ZAVGUIInstance::slotBreakMessage(ZAVCOMBreakMessage *message)
{
    if (!message)
        return;
    // The message is detached from its former parent so that it is not deleted together with it
    // while it waits in the list. Starting a running timer begins its interval anew, so messages
    // that follow each other closely are gathered and shown together.
    message->setParent(nullptr);
    d->pendingBreakMessages.append(message);
    d->breakMessageTimer->start();
}

// Hands the waiting messages to the shared dialog and opens it. The dialog is disabled while it is
// being filled, so the user cannot act on a half-filled list.
void ZAVGUIInstance::slotProcessBreakMessages()
{
    QPointer<BreakMessageDialog> dialog = breakMessageDialog(true);
    dialog->setEnabled(false);
    // The list is copied and emptied before the messages are added. Messages that arrive while
    // events run there go into the emptied list and are neither lost nor handled twice.
    const QList<ZAVCOMBreakMessage *> messages = d->pendingBreakMessages;
    d->pendingBreakMessages.clear();
    // Adding runs events: the dialog may go with the last session meanwhile.
    dialog->addBreakMessages(messages);
    if (!dialog)
        return;
    dialog->setEnabled(true);
    slotShowBreakMessageDialog();
}

void ZAVGUIInstance::slotShowBreakMessageDialog()
{
    // One modal loop for the shared dialog: messages that arrive meanwhile join the open dialog.
    static bool running = false;
    // The flag is static and thus shared by all sessions, as is the dialog. A second call while
    // the dialog is open or visible returns without touching the keyboard buffer, which the first
    // call will switch on again.
    BreakMessageDialog *dialog = breakMessageDialog(true);
    if (running || dialog->isVisible())
        return;
    running = true;
    if (d->keyboardBuffer) {
        d->keyboardBuffer->clearKeyBoardBuffer();
        d->keyboardBuffer->setEnabled(false);
    }
    // The instance may be deleted while the dialog is open. The lines after exec() use only local
    // and static data until the guard has been checked.
    QPointer<ZAVGUIInstance> self(this);
    // Once the dialog has gone, the keyboard goes back to the window the user worked in
    // (KeyboardHandBack, as for every window of the session). The dialog is modal and comes while
    // the user types on: it is handed back here at once, before the next keys, to the window
    // that blocks the others (a window-type display opened meanwhile) or to the one active before.
    const QPointer<QWidget> before = QApplication::activeWindow();
    dialog->exec();
    running = false;
    QWidget *now = QApplication::activeWindow();
    // The focus is handed back only when no visible window other than the dialog is active. If the
    // user has already moved to another window, that choice stands. A modal window takes
    // precedence over the earlier one, which could not accept input.
    if (before && before != dialog && (!now || now == dialog || !now->isVisible())) {
        QWidget *modal = QApplication::activeModalWidget();
        QWidget *next = modal && modal != dialog && modal->isVisible() ? modal : before.data();
        if (next->isVisible())
            next->activateWindow();
    }
    if (self && d->keyboardBuffer)
        d->keyboardBuffer->setEnabled(true);
}

void ZAVGUIInstance::slotServiceTransmissionStateChanged(Duravo::TransmissionState state)
{
    // The state is passed on as a plain number to the handler that all senders of transmission
    // states can share.
    slotOnSignalTransmissionStateChanged(int(state));
}

// ---------------------------------------------------------------------------------------------
// Appearance and language

void ZAVGUIInstance::slotLanguageChanged()
{
    // Texts fetched with tr() are fixed at that moment and do not follow a new translator. Menus,
    // docks, actions and tool bars are therefore given their texts again here, after the
    // translator has been switched. Parts that do not exist yet are passed over.
    const QList<QAction *> actions = getActions();
    auto action = [&actions](const char *name) { return findInstanceAction(actions, QLatin1String(name)); };
    if (d->applicationMenu)
        d->applicationMenu->setTitle(tr("SFT0058"));
    if (QAction *control = action("showDisplayControlDialog"))
        control->setText(tr("PGM2735"));
    if (d->fileMenu)
        d->fileMenu->setTitle(tr("PGM2889"));
    if (d->editMenu)
        d->editMenu->setTitle(tr("PGM2706"));
    if (d->viewMenu) {
        d->viewMenu->setTitle(tr("PGM2814"));
        if (d->menuDock)
            d->menuDock->toggleViewAction()->setText(tr("MNU"));
        if (d->numericKeyboardDock) {
            // The dock's title is its own text, not the toggle action's.
            d->numericKeyboardDock->setWindowTitle(tr("PGM3763"));
            d->numericKeyboardDock->toggleViewAction()->setText(tr("PGM3763"));
            // The keyboards get the language as well as a new title, since a keyboard has its own
            // handling of it.
            if (auto *dock = qobject_cast<DockKeyboard *>(d->numericKeyboardDock.data()))
                dock->slotSetLanguage(d->language);
        }
        if (d->alphaKeyboardDock) {
            d->alphaKeyboardDock->setWindowTitle(tr("PGM3762"));
            d->alphaKeyboardDock->toggleViewAction()->setText(tr("PGM3762"));
            if (auto *dock = qobject_cast<DockKeyboard *>(d->alphaKeyboardDock.data()))
                dock->slotSetLanguage(d->language);
        }
    }
    // The exit action serves as the sign that the session's actions have been created; without it
    // there is nothing to rename.
    if (action("fileExitAction")) {
        const QList<QPair<const char *, QString>> texts{
            {"fileExitAction", tr("PGM2519")},   {"editCcutAction", tr("PGM2897")},
            {"editCopyAction", tr("PGM0229")},   {"editPasteAction", tr("PGM2902")},
            {"editConfigAction", tr("PGM2857")}, {"editColorAction", tr("PGM2905")},
            {"displayInfoAction", tr("PGM2804")}, {"printPreview", tr("#TR#PGM3038##...")}};
        for (const auto &text : texts) {
            if (QAction *named = action(text.first))
                named->setText(text.second);
        }
    }
    // Titles of the windows' tool bars follow too.
    for (WidgetStorage *window : qAsConst(d->windows)) {
        for (const QPointer<QToolBar> &bar : window->getToolBars()) {
            if (!bar)
                continue;
            if (bar->objectName() == QLatin1String("editToolBar"))
                bar->setWindowTitle(tr("PGM2706"));
            else if (bar->objectName() == QLatin1String("KeyboardToolBar"))
                bar->setWindowTitle(tr("PGM3361"));
        }
    }
}

// Gathers the sizes from the configuration and sends them out as one set of values; the style
// itself is applied by the receivers of the signal. Without a configuration the defaults are used.
void ZAVGUIInstance::prepareUpdateStyle()
{
    ZAVConfig *config = Scenor::instanceConfig();
    QHash<QString, QVariant> style;
    // Asks the underlying style for its scroll bar width, which serves as the default when none is
    // configured.
    QProxyStyle probe(static_cast<QStyle *>(nullptr));
    const int defaultExtent = probe.pixelMetric(QStyle::PM_ScrollBarExtent);
    const int extent = config ? config->valueDefault(QStringLiteral("Appearance/ScrollBarExtent"), defaultExtent).toInt()
                              : defaultExtent;
    style.insert(QStringLiteral("ScrollBarExtent"), extent);
    const int defaultSize = d->startType == QLatin1String("MFS") ? 58 : 32;
    const int size = config ? config->valueDefault(QStringLiteral("Appearance/ToolButtonSize"), defaultSize).toInt()
                            : defaultSize;
    // A size of -1 leaves the buttons to the style: neither a style sheet nor an icon size is
    // sent. Otherwise the icon is 4 pixels smaller than the button, so 32 gives 28 and the MFS
    // default of 58 gives 54.
    if (size != -1) {
        const QString icon = QString::number(size - 4);
        QString sheet = QStringLiteral(" QToolBar QToolButton { height: %1px; qproperty-iconSize: %2px %2px; } "
                                       "QToolBar { qproperty-iconSize: %2px %2px; } ")
                            .arg(QString::number(size), icon);
        // Only sizes above 32 also raise the push buttons in dialogs, so with the ordinary default
        // the dialogs keep their usual look.
        if (size > 32)
            sheet += QStringLiteral(" QDialog QPushButton { height: %1px; } QToolBar { qproperty-iconSize: %2px %2px; } ")
                         .arg(QString::number(size), icon);
        style.insert(QStringLiteral("StyleSheet"), sheet);
        style.insert(QStringLiteral("ToolButtonIconSize"), size);
    }
    emit updateStyle(style);
}

// An accepted colour is stored under the session's number, so that each session keeps its own, and
// then passed to the session and to the displays of all its windows. Cancelling changes nothing.
void ZAVGUIInstance::changeSessionColor()
{
    auto *dialog = new QColorDialog(d->sessionColor, QApplication::activeWindow());
    dialog->setModal(true);
    if (dialog->exec() == QDialog::Accepted) {
        d->sessionColor = dialog->currentColor();
        if (ZAVConfig *config = Scenor::instanceConfig())
            config->setDefaultValue(QStringLiteral("Appearance/Session%1/Color").arg(d->sessionNumber), d->sessionColor.name());
        if (d->session)
            d->session->setSessionColor(d->sessionColor);
        for (WidgetStorage *window : qAsConst(d->windows)) {
            if (auto *display = qobject_cast<ZAVSubDisplay *>(window->getWidget())) {
                display->setSessionColor(d->sessionColor);
                // Each window has to be marked and announced separately, because the signal alone
                // does not say that it is the label that needs renewing.
                window->getChangedStates() |= WidgetStorage::MainLabel;
                emit changedWidgetStorage(window);
            }
        }
    }
    dialog->deleteLater();
}

// ---------------------------------------------------------------------------------------------
// Display information

QString ZAVGUIInstance::displayInfoTable(ZAVSubDisplay *display, const QString &sessionId, const QString &fallbackUser)
{
    // Each label and value is escaped before it enters the table. Names from the host may contain
    // characters such as "<" that would otherwise be read as markup.
    auto escaped = [](const QString &text) { return text.toHtmlEscaped(); };
    // Some labels contain a placeholder for a value that has its own column here. From "Host %1"
    // arg() makes "Host FILLER", and removing the filler with its leading blank leaves "Host".
    auto withoutPlaceholder = [](const QString &label) {
        QString text = label;
        if (text.contains(QLatin1String("%1")))
            text = text.arg(QStringLiteral("FILLER"));
        return text.remove(QStringLiteral(" FILLER"));
    };
    auto pair = [](const QString &first, const QString &second) {
        return first.isEmpty() ? second : first + QStringLiteral(" | ") + second;
    };
    // The display's own user comes first; the fallback fills the row when the display names
    // nobody.
    const QString user = display->getUser().isEmpty() ? fallbackUser : display->getUser();
    const QList<QPair<QString, QString>> rows{
        {tr("PGM2693"), user},
        {withoutPlaceholder(tr("PGM2932")), display->getHost()},
        {withoutPlaceholder(tr("PGM2934")), pair(display->getServerDate(), display->getServerTime())},
        {tr("PGM2873:"), pair(display->getDisplayFileName(), display->getFormatName())},
        {tr("PGM2289:"), pair(display->getHolding(), display->getHoldingName())},
        {tr("PGM2288:"), pair(display->getFirm(), display->getFirmName())}};
    QString html = QStringLiteral("<table><tr><td width=\"100\">") + escaped(tr("PGM3022:"))
                   + QStringLiteral("</td><td width=\"200\">") + escaped(sessionId) + QStringLiteral("</td></tr>");
    for (const auto &row : rows)
        html += QStringLiteral("<tr><td>") + escaped(row.first) + QStringLiteral("</td><td>") + escaped(row.second)
                + QStringLiteral("</td></tr>");
    return html + QStringLiteral("</table>");
}

// Decides whether the time measurements are shown: the user has to be in one list or the host has
// to begin with an entry of the other. Either is enough, and upper and lower case make no
// difference.
bool ZAVGUIInstance::displayInfoServiceGate(const QString &user, const QString &host)
{
    ZAVConfig *config = Scenor::instanceConfig();
    const QStringList defaultUsers{QStringLiteral("DOKRAV"), QStringLiteral("TIWLOS"), QStringLiteral("QUSER")};
    const QStringList defaultHosts{QStringLiteral("KABRO"), QStringLiteral("NUDVEC")};
    auto list = [config](const QString &key, const QStringList &fallback) {
        if (!config)
            return fallback;
        const QVariant value = config->valueDefault(key, fallback);
        // An entry may be stored as a list or as one text with commas, so "A,B" gives two names.
        // An empty text gives an empty list and thereby switches that test off, while a missing
        // entry brings the defaults.
        return value.type() == QVariant::StringList ? value.toStringList()
                                                    : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    for (const QString &name : list(QStringLiteral("DisplayInfo/ServiceUsers"), defaultUsers)) {
        if (user.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const QString &prefix : list(QStringLiteral("DisplayInfo/ServiceHosts"), defaultHosts)) {
        // Every host name begins with an empty text, so a blank entry has to be skipped or it
        // would open the gate for all hosts.
        if (!prefix.trimmed().isEmpty() && host.startsWith(prefix.trimmed(), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Shows the data of the top window's display in a modal dialog. The keyboard buffer is emptied and
// switched off meanwhile and comes back on only if the instance still exists after the dialog has
// closed.
void ZAVGUIInstance::showDisplayInfo()
{
    if (d->windows.isEmpty() || !d->windows.last())
        return;
    auto *display = qobject_cast<ZAVSubDisplay *>(d->windows.last()->getWidget());
    if (!display)
        return;
    if (d->keyboardBuffer) {
        d->keyboardBuffer->setEnabled(false);
        d->keyboardBuffer->clearKeyBoardBuffer();
    }
    const QString fallbackUser = COMGUISES::getLastLogonUserName();
    const QString user = display->getUser().isEmpty() ? fallbackUser : display->getUser();
    InfoDialog dialog(tr("PGM2804"), QStringLiteral("Scenor"), nullptr);
    dialog.setObjectName(QStringLiteral("DisplayInfoDialog"));
    dialog.setTitle(QStringLiteral("<b>") + tr("PGM2804") + QStringLiteral("</b>"));
    dialog.setMessage(displayInfoTable(display, d->sessionId, fallbackUser));
    if (displayInfoServiceGate(user, display->getHost())) {
        // The build time text is placed inside the open table and therefore has to consist of
        // table rows. It is added after arg() has filled in the total, so percent signs in it are
        // left alone.
        dialog.setDetail(QStringLiteral("<b>Time measurements for last display action:</b>"
                                        "<br><table><tr><td align=\"right\"><b>Time elapsed : </b></td><td><b>Action:</b></td></tr>"
                                        "<tr><td align=\"right\"><b>%1 ms : </b></td><td><b>Total Time</b></td></tr>")
                                 .arg(display->getBuildTime())
                             + display->getBuildTimeText() + QStringLiteral("</table>"),
                         true);
        dialog.showDetails(true);
        dialog.resize(340, 550);
    }
    QPointer<ZAVGUIInstance> self(this);
    dialog.exec();
    if (self && d->keyboardBuffer)
        d->keyboardBuffer->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Settings access

void ZAVGUIInstance::openConfig()
{
    if (d->keyboardBuffer) {
        d->keyboardBuffer->setEnabled(false);
        d->keyboardBuffer->clearKeyBoardBuffer();
    }
    // The password is compared in its stored form; an empty stored password protects nothing.
    QPointer<ZAVGUIInstance> self(this);
    const bool allowed = LostConnectionDialog::checkSettingsPassword(Scenor::getSettings());
    // The password check can wait for the user, and the session may end in that time. After that
    // no member may be used, not even to switch the keyboard buffer on.
    if (!self)
        return;
    if (allowed && d->plugin) {
        ConfigDialog *dialog = d->plugin->getConfigDialog();
        ZAVConfig *config = Scenor::instanceConfig();
        dialog->openConfig(config ? config->getDefaultGroupPrefix() : QString());
        // The dialog comes from the plug-in and is used again for later calls, so these
        // connections have to be unique; otherwise saving once would apply the settings several
        // times.
        connect(dialog, &ConfigDialog::signalUpdateStyle, this, &ZAVGUIInstance::prepareUpdateStyle,
                Qt::UniqueConnection);
        connect(dialog, &ConfigDialog::signalFunctionIconRessourceChanged, this,
                &ZAVGUIInstance::signalFunctionIconRessourceChanged, Qt::UniqueConnection);
        if (d->session)
            connect(dialog, &ConfigDialog::signalSettingsSaved, d->session.data(), &COMGUISES::applyConfig,
                    Qt::UniqueConnection);
        connect(dialog, &ConfigDialog::signalSettingsSaved, d->plugin.data(), &ZAVPluginInterface::updatePluginInformation,
                Qt::UniqueConnection);
        // The navigation bars read their scanner shortcuts again, since these may differ after the
        // settings have been opened.
        for (WidgetStorage *window : qAsConst(d->windows)) {
            for (const QPointer<QToolBar> &bar : window->getToolBars()) {
                if (auto *navigation = qobject_cast<NavigationToolBar *>(bar.data()))
                    navigation->readScannerShortcuts();
            }
        }
    }
    // Reached with a refused password as well, so the keyboard works again in either case.
    if (d->keyboardBuffer)
        d->keyboardBuffer->setEnabled(true);
}
