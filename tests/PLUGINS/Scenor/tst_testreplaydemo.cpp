// A tester records a dialogue with the demonstration host by keys, in windows placed as the start
// centre places them, and the recorded script runs again: on its own (with and without the end
// message), against a host whose answer changed, step by step with Return and Escape, and as a
// sequence of two scripts that hand a value of the host on through the test clipboard.

#include "breakmessagedialog.h"
#include "comguises.h"
#include "defaultcominstance.h"
#include "demohost.h"
#include "duravo.h"
#include "navigationtoolbar.h"
#include "scenor.h"
#include "sessionhost.h"
#include "testmanager.h"
#include "testmanagerrunner.h"
#include "testmanagertoolbar.h"
#include "testexecutiondialog.h"
#include "teststartrecdialog.h"
#include "widgetstorage.h"
#include "zavaction.h"
#include "zavcombobox.h"
#include "zavconfig.h"
#include "zavguiinstance.h"
#include "zavlineedit.h"
#include "zavmdiarea.h"
#include "zavmdisubwindow.h"
#include "zavwindowtemplate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include "testsupport.h"

using ZavHostSim::DemoHost;
using ZavHostSim::SessionHost;
using ZavHostSim::SessionTelegram;
using Parameters = QHash<QString, QVariant>;

namespace {

// Places the windows of a session as the start centre does: a main window per window group with
// the description in a sub-window, changes applied as the description names them, the window
// raised and activated.
class WindowHost : public QObject
{
public:
    // The class does without Q_OBJECT, because attach() connects through member pointers and a
    // lambda and needs no slots of its own. The plugin is only passed on to the windows created in
    // add().
    explicit WindowHost(ZAVPluginInterface *plugin)
        : mPlugin(plugin)
    {
    }
    // A window that was already deleted through remove() has left a null QPointer, and deleting
    // null does nothing. cleanupTestCase() runs this destructor before it deletes the plugin whose
    // pointer the windows were given.
    ~WindowHost() override
    {
        for (const QPointer<ZAVWindowTemplate> &window : qAsConst(mWindows))
            delete window.data();
    }

    // Has to run before the instance is started, or the first display would be announced with
    // nobody listening; newInstance() sees to that. The signal for a new storage carries the
    // storage alone, so the lambda adds the instance that add() also needs.
    void attach(GUIInstanceInterface *instance)
    {
        connect(instance, &GUIInstanceInterface::addWidgetStorage, this,
                [this, instance](WidgetStorage *storage) { add(storage, instance); });
        connect(instance, &GUIInstanceInterface::changedWidgetStorage, this, &WindowHost::changed);
        connect(instance, &GUIInstanceInterface::removeWidgetStorage, this, &WindowHost::remove);
    }

private:
    void add(WidgetStorage *storage, GUIInstanceInterface *instance)
    {
        // The two searches below dereference the entries without a check, so entries whose window
        // has been deleted since are dropped first. A deleted window's QPointer compares equal to
        // an empty one.
        mWindows.removeAll(QPointer<ZAVWindowTemplate>());
        ZAVWindowTemplate *window = nullptr;
        // Searched from the newest window back, so if two windows carried the same group, the
        // later one would take the storage.
        for (auto it = mWindows.crbegin(); it != mWindows.crend() && !window; ++it) {
            if ((*it)->getGroupId() == storage->getGroupId())
                window = it->data();
        }
        // A storage of an unknown group gets a window of its own. Only a modal one looks for a
        // parent, the newest window whose group is the storage's parent group; for other
        // modalities the loop runs through without a match and the window stays without a parent.
        if (!window) {
            QWidget *parent = nullptr;
            const Qt::WindowModality modality = storage->getWindowModality();
            for (auto it = mWindows.crbegin(); it != mWindows.crend() && !parent; ++it) {
                if ((modality == Qt::WindowModal || modality == Qt::ApplicationModal)
                    && (*it)->getGroupId() == storage->getGroupIdParent())
                    parent = it->data();
            }
            window = new ZAVWindowTemplate(instance, mPlugin, storage, parent, nullptr, storage->getWindowFlags());
            window->setGroupId(storage->getGroupId());
            // Qt applies a changed modality only when a window is next shown, so it is set ahead
            // of the setHidden() call below.
            window->setWindowModality(modality);
            // Appending keeps the list in order of creation, and remove() relies on that when it
            // takes the last entry as the window to activate next.
            mWindows.append(window);
        }
        // The entry is the only way changed() and remove() find the sub-window again. If
        // addSubWindow() returns null, nothing is entered and later signals for this storage are
        // ignored.
        if (ZAVMdiSubWindow *sub = window->addSubWindow(storage, instance))
            mSubWindows.insert(storage, sub);
        // Without the Hidden state this call shows the window. The activation after it matters to
        // the tests: waitForActiveWindow() waits for exactly this, and key() sends to the window
        // that has the focus.
        window->setHidden(storage->getStates().testFlag(WidgetStorage::Hidden));
        QApplication::setActiveWindow(window);
        window->activateWindow();
        window->raise();
    }

    // A storage that was never entered, or whose sub-window is gone, yields a null pointer here
    // and the signal has no effect.
    void changed(WidgetStorage *storage)
    {
        ZAVMdiSubWindow *sub = mSubWindows.value(storage).data();
        if (!sub)
            return;
        // Only a change flagged as Content reaches the sub-window; other changed states still go
        // on to the check for the utility widgets below.
        const WidgetStorage::States changes = storage->getChangedStates();
        if (changes.testFlag(WidgetStorage::Content))
            sub->updateWidgetStorage(storage);
        auto *window = dynamic_cast<ZAVWindowTemplate *>(sub->window());
        // The utility widgets belong to the window as a whole and are refreshed for the current
        // sub-window only, so a change in one behind it does not put its widgets in place of those
        // on view.
        if (window && sub->mdiArea() && sub->mdiArea()->currentSubWindow() == sub)
            window->changedUtilityWidgets(sub);
    }

    void remove(WidgetStorage *storage)
    {
        // take() removes the entry at once, so the storage pointer does not stay behind as a key
        // after the storage has been given up.
        ZAVMdiSubWindow *sub = mSubWindows.take(storage).data();
        if (!sub)
            return;
        // The window is looked up while the sub-window still sits in it, since it is needed after
        // the removal to see what is left in its area.
        auto *window = dynamic_cast<ZAVWindowTemplate *>(sub->window());
        if (!window)
            return;
        window->removeSubWindow(sub);
        if (!window->getMdiArea()->subWindowList().isEmpty())
            return;
        // An emptied window goes; the window below it becomes the active one again, as the
        // window manager would make it.
        mWindows.removeAll(QPointer<ZAVWindowTemplate>(window));
        // This runs inside a signal of the instance, so the deletion is left to the event loop.
        // The window was taken out of the list beforehand, and null entries are purged next, so
        // last() below is the window underneath and can be dereferenced.
        window->hide();
        window->deleteLater();
        mWindows.removeAll(QPointer<ZAVWindowTemplate>());
        if (!mWindows.isEmpty() && mWindows.last()->isVisible()) {
            QApplication::setActiveWindow(mWindows.last());
            mWindows.last()->activateWindow();
        }
    }

    ZAVPluginInterface *mPlugin;
    QList<QPointer<ZAVWindowTemplate>> mWindows;
    // Maps a storage to the sub-window that shows it. The storage pointers serve as keys and are
    // not dereferenced through this map; the sub-windows are held as QPointer because others may
    // delete them.
    QHash<WidgetStorage *, QPointer<ZAVMdiSubWindow>> mSubWindows;
};

// Closes the host's break messages as a reader does, once shown.
class BreakMessageReader : public QObject
{
protected:
    // Installed on the application, so it sees the events of all its widgets. The close is queued
    // because the Show event is still on its way to the dialog at this point. The event itself is
    // passed on, so the dialog really appears before it closes.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *dialog = qobject_cast<BreakMessageDialog *>(watched))
                QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

// A file that cannot be opened reads as an empty string, the same as an empty file. Where that
// matters, a check such as setContent() on the result fails.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Copies the files directly inside the folder; subfolders are not followed. It stops at the first
// file that cannot be copied and leaves those copied before it.
bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        // QFile::copy() refuses to overwrite an existing file, so a file of the same name is
        // removed first.
        QFile::remove(QDir(to).filePath(name));
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            return false;
    }
    return true;
}

} // namespace

// The functions share one plugin, one host and, through mScript, one recording. Qt Test runs the
// slots in the order of their declaration, so recordByKeys() normally supplies the script for
// those after it; haveRecording() lets each of them run alone as well.
class tst_TestReplayDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void recordByKeys();
    void replayTheRecording_data();
    void replayTheRecording();
    void stepByStepWithReturnAndEscape();
    void sequenceHandsTheHostsValueOn();
    void startExecutionFromTheToolBar();
    void recordingInsideAStepByStepReplay();

private:
    // Creates an instance with the tester's login and places its windows, but does not start it,
    // so a caller can connect its spies first. Returns null if the plugin gives none.
    ZAVGUIInstance *newInstance(const Parameters &parameters);
    WidgetStorage *topWindow(ZAVGUIInstance *instance) const;
    QWidget *display(ZAVGUIInstance *instance) const;
    bool waitForDisplay(ZAVGUIInstance *instance, const QString &name);
    bool waitUntilIdle(ZAVGUIInstance *instance);
    bool waitForActiveWindow(ZAVGUIInstance *instance);
    void key(ZAVGUIInstance *instance, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(ZAVGUIInstance *instance, const QString &text);
    // The form shown by the demo host offers this supplier and article (empty: as the demo ships
    // it).
    void setHostForm(const QString &supplier, const QString &article = QString());
    // Records the receipt by keys into mScript.
    bool recordReceipt();
    // The receipt recorded by an earlier function, or recorded now.
    bool haveRecording();
    bool record(const QString &script, const std::function<bool(ZAVGUIInstance *, TestManager *)> &atForm,
                bool transferClipboard);
    QStringList returnData(int from) const;

    // Holds the scripts, the configurations and the copied screens. Being declared first it is
    // destroyed last, after the configuration objects whose files lie in it.
    QTemporaryDir mDir;
    // The working copy of the demo screens, which setHostForm() rewrites; the folder the copy was
    // made from stays as it is.
    QString mDemo;
    SessionHost mHost;
    std::unique_ptr<DemoHost> mDemoHost;
    // The plugin gets plain pointers to both configurations, so they have to outlive it.
    // cleanupTestCase() deletes the plugin while these members still exist.
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    Scenor *mPlugin = nullptr;
    std::unique_ptr<WindowHost> mWindows;
    BreakMessageReader mBreaks;
    // The instances opened since the last cleanup(). They can be deleted during a test function,
    // hence the QPointer and the null check where the list is used.
    QList<QPointer<ZAVGUIInstance>> mInstances;
    // Empty until recordReceipt() sets it, which happens before the recording has succeeded. A
    // path here therefore does not prove that the file exists.
    QString mScript;
};

void tst_TestReplayDemo::initTestCase()
{
    // Sends the standard paths to Qt's test locations, so the run does not touch the user's own
    // settings and data.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    mDemo = mDir.filePath(QStringLiteral("demo"));
    QVERIFY(copyFolder(QStringLiteral(DEMO_SCREENS_DIR), mDemo));
    mDemoHost = std::make_unique<DemoHost>(mDemo);
    QString error;
    QVERIFY2(mDemoHost->load(&error), qPrintable(error));
    mDemoHost->install(&mHost);
    // A fixed address takes the place of the machine's own, so the result does not depend on the
    // network the test runs in. The source is global and is taken back in cleanupTestCase().
    Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.5.10"))}; });
    // The host has to be running before the configuration is filled, because its port is read from
    // it just below.
    QVERIFY(mHost.start(0, true));

    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mGlobal->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost.port()));
    mGlobal->setValue(QStringLiteral("KillSession"), 5);
    mGlobal->setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
    mGlobal->setValue(QStringLiteral("Profilname"), QStringLiteral("PROF1"));
    mGlobal->setValue(QStringLiteral("Version"), QStringLiteral("KRT"));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    mInstance->setValue(QStringLiteral("SessionIDAutomatic"), 0);
    mInstance->setValue(QStringLiteral("SessionID"), QStringLiteral("TST"));
    mInstance->setValue(QStringLiteral("StartType"), QStringLiteral("KRT"));
    // The same folder receives the scripts the tests record, all of which are named by full path.
    mInstance->setValue(QStringLiteral("TestManager/TestScriptPath"), mDir.path());

    mPlugin = new Scenor();
    mPlugin->setConfig(mGlobal.get(), mInstance.get());
    mPlugin->setPluginPath(mDir.path());
    mPlugin->init({{QStringLiteral("ProfilePath"), mDir.path()},
                   {QStringLiteral("Caller"), QStringLiteral("Marvolt")},
                   {QStringLiteral("ProfileName"), QStringLiteral("Lager")},
                   {QStringLiteral("Version"), QStringLiteral("KRT")}});
    // A failed check in initTestCase() keeps Qt Test from running the test functions, so a missing
    // interface shows here once and not as a timeout in each function.
    QVERIFY(GetDefaultComInstance()->getMultiCOMUIXML());
    mWindows = std::make_unique<WindowHost>(mPlugin);
    // Without the filter the break message that comes with the confirmation window would stay open
    // while record() sends its keys.
    qApp->installEventFilter(&mBreaks);
}

// The order counts: the windows go before the plugin they were created with, and the plugin goes
// before the host its sessions talk to. The configurations follow later as members.
void tst_TestReplayDemo::cleanupTestCase()
{
    qApp->removeEventFilter(&mBreaks);
    mWindows.reset();
    delete mPlugin;
    mHost.stop();
    Duravo::setLocalAddressSource({});
}

// Empty arguments write the form as shipped. Otherwise the supplier Contoso from the last row of
// the replay test would still be offered in the next function.
void tst_TestReplayDemo::init()
{
    setHostForm(QString());
}

// Also runs after a failed check, which leaves a test function early, so it cannot count on
// dialogs being answered or sessions being closed.
void tst_TestReplayDemo::cleanup()
{
    // The handlers are global, and some of them hold references to local variables of the function
    // that just ended, such as the list of shown messages. They must be gone before the sessions
    // are ended below.
    TestManagerInternal::setDialogRunner({});
    ZAVLineEdit::setQuestionHandler({});
    for (const QPointer<ZAVGUIInstance> &instance : qAsConst(mInstances)) {
        // Instances that are deleted, finished or without a session have nothing left to end.
        if (instance && instance->getState() != ZAVInstanceInterface::Finished && instance->getSession())
            instance->getSession()->slotTerminateSession();
    }
    mInstances.clear();
    // Waits for the plugin to let go of its instances before the host is cleared, so that what an
    // ending session still sends is not left over for the next function.
    ZAV_TRY_VERIFY(mPlugin->getInstances().isEmpty());
    mHost.clear();
}

ZAVGUIInstance *tst_TestReplayDemo::newInstance(const Parameters &parameters)
{
    // Works on a copy, in which insert() replaces a user name or password already present. That
    // lets the sequence test pass in the parameters handed over by the first session unchanged.
    Parameters all = parameters;
    all.insert(QStringLiteral("UserName"), QStringLiteral("demo"));
    all.insert(QStringLiteral("Password"), QStringLiteral("Demo-pw1"));
    auto *instance = qobject_cast<ZAVGUIInstance *>(mPlugin->createInstance(all));
    if (instance) {
        mInstances.append(instance);
        // The list keeps the instance for cleanup(), and the windows are attached before any
        // caller can start it.
        mWindows->attach(instance);
    }
    return instance;
}

// The last entry of the stack is the display on top. The stack is empty until the first display
// has arrived, which callers see as null.
WidgetStorage *tst_TestReplayDemo::topWindow(ZAVGUIInstance *instance) const
{
    const QList<WidgetStorage *> stack = instance->getWidgetStack();
    return stack.isEmpty() ? nullptr : stack.last();
}

// Null in two cases: there is no display yet, or the top storage has no widget.
QWidget *tst_TestReplayDemo::display(ZAVGUIInstance *instance) const
{
    WidgetStorage *window = topWindow(instance);
    return window ? window->getWidget() : nullptr;
}

// Needs both the name on top and a session that has stopped transmitting. The name is the
// storage's, such as LGDSP975MAINMENU, written without the bar that the script puts between its
// two parts.
bool tst_TestReplayDemo::waitForDisplay(ZAVGUIInstance *instance, const QString &name)
{
    QElapsedTimer bound;
    bound.start();
    while (bound.elapsed() < 20000) {
        WidgetStorage *window = topWindow(instance);
        if (window && window->getName() == name && waitUntilIdle(instance))
            return true;
        // qWait() runs the event loop, without which the host's answer could not arrive while this
        // loop waits.
        QTest::qWait(5);
    }
    // Naming the display that is on top instead tells a missing answer from a wrong one.
    qWarning("display %s not shown (top: %s)", qPrintable(name),
             topWindow(instance) ? qPrintable(topWindow(instance)->getName()) : "none");
    return false;
}

// The instance must have a session, as its pointer is fetched once and used in each poll. Without
// this wait the tests would send keys while an exchange with the host is still running.
bool tst_TestReplayDemo::waitUntilIdle(ZAVGUIInstance *instance)
{
    COMGUISES *session = instance->getSession();
    return QTest::qWaitFor([session] { return !session->getSessionState().testFlag(COMGUISES::Transmitting); }, 20000);
}

// Watches the widget that is on top at the time of the call, so it belongs after waitForDisplay().
// Returns false at once if nothing is displayed.
bool tst_TestReplayDemo::waitForActiveWindow(ZAVGUIInstance *instance)
{
    QWidget *shown = display(instance);
    return shown && QTest::qWaitFor([shown] { return shown->window()->isActiveWindow() && shown->isVisible(); }, 20000);
}

void tst_TestReplayDemo::key(ZAVGUIInstance *instance, int key, Qt::KeyboardModifiers modifiers)
{
    // Through the window system, as a keyboard's keys come.
    QWidget *focus = QApplication::focusWidget();
    // Directly after a window change no widget may have the focus; the key then goes to the window
    // of the top display. That window has to have been shown, because windowHandle() is null
    // before.
    if (!focus)
        focus = display(instance);
    QTest::keyClick(focus->window()->windowHandle(), Qt::Key(key), modifiers);
}

// For digits only: the 7 in 4711 has the digit value 7 and becomes Key_0 + 7, which is Key_7.
// Other characters have the digit value -1 and would send a wrong key.
void tst_TestReplayDemo::type(ZAVGUIInstance *instance, const QString &text)
{
    for (const QChar c : text)
        key(instance, Qt::Key_0 + c.digitValue());
}

// Starts from the shipped form on each call and not from the last one written, so changes do not
// add up. The check inside ends only this helper when it fails; the caller carries on with the
// failure already recorded.
void tst_TestReplayDemo::setHostForm(const QString &supplier, const QString &article)
{
    QString form = readAll(QStringLiteral(DEMO_SCREENS_DIR "/form.xml"));
    // Adds the attribute T behind the field's name, so R-100 appears as the field's text. If the
    // form does not contain the searched text, replace() changes nothing and reports nothing.
    if (!article.isEmpty())
        form.replace(QStringLiteral("<LineEdit Name=\"Article\""),
                     QStringLiteral("<LineEdit Name=\"Article\" T=\"%1\"").arg(article));
    // Swaps the shipped supplier Northwind, which the recorded check expects, for another one.
    if (!supplier.isEmpty())
        form.replace(QStringLiteral("fld=\"SUPPLIER\" T=\"Northwind\""), QStringLiteral("fld=\"SUPPLIER\" T=\"%1\"").arg(supplier));
    QFile file(QDir(mDemo).filePath(QStringLiteral("form.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(form.toUtf8());
}

// A step of the recording that did not come as expected.
static bool failed(int line)
{
    // The caller passes its own __LINE__, so the warning points at the step that stopped. The
    // constant false lets the caller warn and give up in one return statement.
    qWarning("recording stopped at line %d", line);
    return false;
}

// Turns what the host received from the given index on into short words that can be compared. A
// menu request with mnu 1 gives MenuRequest:1, a function call with fld Ok gives FunctionCall:Ok,
// and one with neither keeps only its type and the colon. Telegrams that have no control type and
// no DataIn are left out.
QStringList tst_TestReplayDemo::returnData(int from) const
{
    QStringList sent;
    const QList<SessionTelegram> telegrams = mHost.telegrams();
    for (int i = from; i < telegrams.size(); ++i) {
        const SessionTelegram &telegram = telegrams.at(i);
        if (!telegram.controlType.isEmpty())
            sent << telegram.controlType + QLatin1Char(':') + telegram.attributes.value(QStringLiteral("mnu")).trimmed()
                    + telegram.attributes.value(QStringLiteral("fld")).trimmed();
        else if (telegram.payload.contains("DataIn"))
            sent << QStringLiteral("DataIn");
    }
    return sent;
}

// Records the demo round by keys: menu 1 at the main menu, the form (with what atForm does
// there, then Return), Return in the window, and the stop back at the main menu.
bool tst_TestReplayDemo::record(const QString &script, const std::function<bool(ZAVGUIInstance *, TestManager *)> &atForm,
                                bool transferClipboard)
{
    // Without a script the test mode gives an idle manager that is ready to record, as
    // startExecutionFromTheToolBar() checks.
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("Testmodus"), QStringLiteral("1")}});
    TestManager *manager = instance ? instance->getTestManager() : nullptr;
    if (!manager)
        return failed(__LINE__);
    instance->startInstance();
    if (!waitForDisplay(instance, QStringLiteral("LGDSP975MAINMENU")) || !waitForActiveWindow(instance))
        return failed(__LINE__);
    // Stands in for the tester at the start dialog and must be set before the click that opens it.
    // It returns the dialog's own result after dialogAccept(), so input the dialog turns down does
    // not count as accepted. Any other dialog is rejected.
    TestManagerInternal::setDialogRunner([script, transferClipboard](QDialog *dialog) {
        auto *start = qobject_cast<TestStartRecDialog *>(dialog);
        if (!start)
            return int(QDialog::Rejected);
        start->findChild<QLineEdit *>(QStringLiteral("Filename"))->setText(script);
        start->findChild<QLineEdit *>(QStringLiteral("SessionID"))->setText(QStringLiteral("DMO"));
        start->findChild<QCheckBox *>(QStringLiteral("TransferClipboard"))->setChecked(transferClipboard);
        start->dialogAccept();
        return start->result();
    });
    // The click goes to the real button on the bar. A disabled button would ignore it, so its
    // state is checked first to stop at the actual cause.
    TestManagerToolBar *bar = manager->getToolBar();
    QWidget *startButton = bar ? bar->widgetForAction(bar->getStartRecordingAction()) : nullptr;
    if (!startButton || !startButton->isEnabled())
        return failed(__LINE__);
    QTest::mouseClick(startButton, Qt::LeftButton);
    // The dialog has been dealt with when mouseClick() returns. The runner is dropped so that it
    // does not answer dialogs that come up during the recording.
    TestManagerInternal::setDialogRunner({});
    if (manager->getState() != TestManager::RecordingState)
        return failed(__LINE__);

    // The main menu: the choice into the direct-input line, then Return.
    if (!waitForActiveWindow(instance))
        return failed(__LINE__);
    type(instance, QStringLiteral("1"));
    key(instance, Qt::Key_Return);
    if (!waitForDisplay(instance, QStringLiteral("LGDSP100RECEIPT")) || !waitForActiveWindow(instance))
        return failed(__LINE__);
    // At this point the form is on top, active and idle. The callback leaves it ready to send and
    // does not press Return itself.
    if (!atForm(instance, manager))
        return failed(__LINE__);
    key(instance, Qt::Key_Return);
    // The window (with the host's break message): Return presses its OK button, and the host
    // answers with the main menu.
    if (!waitForDisplay(instance, QStringLiteral("LGDSP100CONFIRM")) || !waitForActiveWindow(instance))
        return failed(__LINE__);
    key(instance, Qt::Key_Return);
    if (!waitForDisplay(instance, QStringLiteral("LGDSP975MAINMENU")) || !waitForActiveWindow(instance))
        return failed(__LINE__);
    // The display can be up before the manager counts the session as being at the menu, and the
    // recording is meant to stop there.
    if (!QTest::qWaitFor([manager] { return manager->isAtMenu(); }, 5000))
        return failed(__LINE__);
    if (!manager->testStopRecording())
        return failed(__LINE__);
    if (manager->getState() == TestManager::RecordingState)
        return failed(__LINE__);
    // Shutting down may delete the instance while the wait runs the event loop, so a deleted
    // instance counts as finished too.
    QPointer<ZAVGUIInstance> guard(instance);
    instance->shutdown();
    return QTest::qWaitFor([guard] { return !guard || guard->getState() == ZAVInstanceInterface::Finished; }, 20000);
}

bool tst_TestReplayDemo::haveRecording()
{
    // The path alone is not enough, since it is set before the recording has run; the file has to
    // be there as well.
    if (!mScript.isEmpty() && QFile::exists(mScript))
        return true;
    const bool recorded = recordReceipt();
    // What the recording left with the host is not the replay's.
    mHost.clear();
    return recorded;
}

bool tst_TestReplayDemo::recordReceipt()
{
    // Set first, so the path is known to the callback's recording and to later functions even when
    // a step fails.
    mScript = mDir.filePath(QStringLiteral("receipt.xml"));
    // At the form: the supplier the host offers is checked (Ctrl+Alt+I on the field), an article
    // is typed into its field.
    return record(
        mScript,
        [this](ZAVGUIInstance *instance, TestManager *) {
            QWidget *form = QApplication::activeWindow();
            auto *supplier = form ? form->findChild<ZAVComboBox *>(QStringLiteral("Supplier")) : nullptr;
            auto *article = form ? form->findChild<ZAVLineEdit *>(QStringLiteral("Article")) : nullptr;
            if (!supplier || !article)
                return false;
            // Setting the focus does not take effect reliably at once, and key() sends to whatever
            // holds the focus. Each field is therefore waited for before its keys follow.
            supplier->setFocus(Qt::TabFocusReason);
            if (!QTest::qWaitFor([supplier] { return supplier->hasFocus(); }, 5000))
                return false;
            key(instance, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
            article->setFocus(Qt::TabFocusReason);
            if (!QTest::qWaitFor([article] { return article->hasFocus(); }, 5000))
                return false;
            type(instance, QStringLiteral("4711"));
            return true;
        },
        false);
}

void tst_TestReplayDemo::recordByKeys()
{
    QVERIFY(recordReceipt());

    // What the keys left in the script: the menu request, the form with its check and the article,
    // and the window's OK button.
    QDomDocument document;
    // A script that was not written reads as an empty string, and setContent() fails on that, so
    // the checks below work on a real document.
    QVERIFY(document.setContent(readAll(mScript)));
    const QDomElement root = document.documentElement();
    const QDomElement menu = root.firstChildElement(QStringLiteral("UserInput_000001"));
    // The script separates the two parts of the display name with a bar, unlike the storage name
    // used by waitForDisplay().
    QCOMPARE(menu.attribute(QStringLiteral("display")), QStringLiteral("LGDSP975|MAINMENU"));
    QCOMPARE(menu.firstChildElement(QStringLiteral("Control")).attribute(QStringLiteral("mnu")), QStringLiteral("1"));
    const QDomElement form = root.firstChildElement(QStringLiteral("UserInput_000002"));
    QCOMPARE(form.attribute(QStringLiteral("display")), QStringLiteral("LGDSP100|RECEIPT"));
    // The checked supplier is stored under the name of its widget, while the typed article is
    // found below DataIn under its return field ART.
    QCOMPARE(form.firstChildElement(QStringLiteral("Supplier")).text(), QStringLiteral("Northwind"));
    QCOMPARE(form.firstChildElement(QStringLiteral("Supplier")).attribute(QStringLiteral("check")), QStringLiteral("2"));
    QCOMPARE(form.firstChildElement(QStringLiteral("DataIn")).firstChildElement(QStringLiteral("RECEIPT"))
                 .firstChildElement(QStringLiteral("ART")).text(),
             QStringLiteral("4711"));
    QCOMPARE(root.firstChildElement(QStringLiteral("UserInput_000003")).attribute(QStringLiteral("display")),
             QStringLiteral("LGDSP100|CONFIRM"));
    QCOMPARE(root.firstChildElement(QStringLiteral("UserInput_000003")).firstChildElement(QStringLiteral("Control"))
                 .attribute(QStringLiteral("fld")),
             QStringLiteral("Ok"));
    // The script is a plain file, so the password the session was opened with must not appear in
    // it.
    QVERIFY(!readAll(mScript).contains(QStringLiteral("Demo-pw1")));
}

void tst_TestReplayDemo::replayTheRecording_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("supplier"); // what the host's form offers
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messages");
    // An empty supplier leaves the shipped Northwind in the form, which matches the recorded
    // check, so this row and the next end with exit code 0. They differ in the message box, which
    // is expected in mode 2 only.
    QTest::newRow("mode 1") << "1" << QString() << 0 << QStringList{};
    QTest::newRow("mode 2, with the end message")
        << "2" << QString() << 0 << QStringList{"The test has ended: every check passed."};
    // The recorded check expects Northwind, so the replay must end with -2002. In mode 1 no
    // message is expected for a failure either.
    QTest::newRow("mode 1, the host offers another supplier") << "1" << "Contoso" << -2002 << QStringList{};
}

void tst_TestReplayDemo::replayTheRecording()
{
    QFETCH(QString, mode);
    QFETCH(QString, supplier);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messages);
    // Comes before setHostForm(): a recording made now has to be taken from the shipped form. Made
    // after it, the third row would record Contoso and its check would pass.
    QVERIFY(haveRecording());
    setHostForm(supplier);
    QStringList shown;
    // Notes the text of message boxes and answers them with Ok, so the replay does not stop at its
    // end message. In the rows for mode 1 the list has to stay empty.
    TestManagerInternal::setDialogRunner([&shown](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            shown << box->text();
        return int(QMessageBox::Ok);
    });
    // The index of the first telegram that can belong to the replay; all later checks on the
    // host's side start from it.
    const int before = mHost.telegrams().size();
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("TestXML"), mScript}, {QStringLiteral("Testmodus"), mode}});
    QVERIFY(instance);
    TestManager *manager = instance->getTestManager();
    // The report is already open before the instance is started, which is why its name can be
    // fetched here, while the manager surely exists.
    QVERIFY(manager && manager->isReportOpen());
    const QString report = manager->getReportFileName();
    QSignalSpy ipc(instance, &GUIInstanceInterface::receivedIPCAction);
    // Starts at 1, which no row expects, so a signal that never came cannot pass as exit code 0.
    // The code is read while the signal is being sent, because the instance may be gone
    // afterwards.
    int exitSeen = 1;
    connect(instance, &GUIInstanceInterface::receivedIPCAction, this,
            [&exitSeen, instance] { exitSeen = instance->getExitCode(); });
    // The session the script came with ends with it, flagged as a test's end.
    bool testExit = false;
    COMGUISES *session = instance->getSession();
    // The flag is collected at each change of state and stays true once seen, since the session
    // may no longer exist when it is checked at the end.
    connect(session, &COMGUISES::changeSessionStates, this,
            [&testExit, session] { testExit = testExit || session->getTestExit(); });
    QPointer<ZAVGUIInstance> guard(instance);
    instance->startInstance();
    ZAV_TRY_COMPARE(ipc.count(), 1);
    // The ending is added to the report's name according to the outcome, and the message to the
    // caller has to name that finished file.
    const QString ending = exitCode == 0 ? QStringLiteral("_OK.html") : QStringLiteral("_FAILED.html");
    QCOMPARE(ipc.first().first().toString(), QStringLiteral("WRITE=STDOUT=") + report + ending);
    QCOMPARE(exitSeen, exitCode);
    const QString text = readAll(report + ending);
    QVERIFY(text.endsWith(QStringLiteral("| <b>Testscript finished</b></div>\n</body>")));
    // Compares two truth values: the line for the passed supplier check must be there when the
    // script succeeds and must be missing when it fails.
    QCOMPARE(text.contains(QStringLiteral("| <b>Field check: </b><span>Supplier=Northwind - OK")), exitCode == 0);
    QVERIFY(!text.contains(QStringLiteral("Demo-pw1")));
    QCOMPARE(shown, messages);
    // The host got the round as recorded; a failed check of the form ends the script at the
    // next display.
    const QStringList round{"MenuRequest:1", "DataIn", "FunctionCall:Ok"};
    QStringList sent = returnData(before);
    // Confirmations and the request that ends the session are not among the recorded inputs, so
    // they are taken out before the comparison.
    sent.removeAll(QStringLiteral("Confirmation:"));
    sent.removeAll(QStringLiteral("MenuRequest:--EXITSESSION--"));
    // With another supplier the round is cut to MenuRequest:1 and DataIn: the form is still sent,
    // but the OK button of the next window is no longer pressed.
    QCOMPARE(sent, exitCode == 0 ? round : QStringList(round.mid(0, 2)));
    // The form went with the recorded article, though its field is named other than its return
    // field.
    bool article = false;
    for (const SessionTelegram &telegram : mHost.telegrams().mid(before))
        article = article || (telegram.payload.contains("DataIn") && telegram.payload.contains("<ART>4711</ART>"));
    QVERIFY(article);
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
    QVERIFY(testExit);
}

void tst_TestReplayDemo::stepByStepWithReturnAndEscape()
{
    QVERIFY(haveRecording());
    const int before = mHost.telegrams().size();
    // Mode 0 is the step-by-step replay; the state check below confirms it before anything is
    // started.
    ZAVGUIInstance *instance =
        newInstance({{QStringLiteral("TestXML"), mScript}, {QStringLiteral("Testmodus"), QStringLiteral("0")}});
    QVERIFY(instance);
    // The manager is used again after Escape has ended the session, when it may have been deleted,
    // so it is held as a QPointer.
    QPointer<TestManager> manager = instance->getTestManager();
    QVERIFY(manager);
    QCOMPARE(manager->getState(), TestManager::StepMode);
    const QString report = manager->getReportFileName();
    QPointer<ZAVGUIInstance> guard(instance);
    instance->startInstance();
    QVERIFY(waitForDisplay(instance, QStringLiteral("LGDSP975MAINMENU")));
    QVERIFY(waitForActiveWindow(instance));
    // The menu request is prepared and waits for the tester: nothing is armed, nothing sent.
    ZAV_TRY_VERIFY(manager->getNextActionObject());
    QCOMPARE(manager->getNextActionObject()->objectName(), QStringLiteral("enterAction"));
    QVERIFY(!manager->isTriggerPending());
    QVERIFY(!returnData(before).contains(QStringLiteral("MenuRequest:1")));
    // The tester's Return releases the prepared step; only after it may the host see the menu
    // request.
    key(instance, Qt::Key_Return);
    QVERIFY(waitForDisplay(instance, QStringLiteral("LGDSP100RECEIPT")));
    QVERIFY(waitForActiveWindow(instance));
    QVERIFY(returnData(before).contains(QStringLiteral("MenuRequest:1")));
    // The form: filled from the record and waiting; its fields are closed to the tester.
    ZAV_TRY_VERIFY(manager->getNextActionObject());
    // Input 2 is the record UserInput_000002, the form, as checked in recordByKeys().
    QCOMPARE(manager->getCurrentInputNumber(), 2);
    auto *article = display(instance)->findChild<ZAVLineEdit *>(QStringLiteral("Article"));
    QVERIFY(article);
    QCOMPARE(article->text(), QStringLiteral("4711"));
    QVERIFY(!article->isEnabled());
    // Escape ends the replay with its report, and the session with it.
    key(instance, Qt::Key_Escape);
    // Ending early does not count as a failure: no check has failed, so the report gets the ending
    // for success.
    ZAV_TRY_VERIFY(QFile::exists(report + QStringLiteral("_OK.html")));
    QVERIFY(!manager || manager->getState() != TestManager::StepMode);
    // The form was filled from the record, but the tester did not release it, so it must not have
    // been sent.
    QVERIFY(!returnData(before).contains(QStringLiteral("DataIn")));
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
}

// Two scripts recorded in one session: the first keeps the article the host shows in the test
// clipboard (Ctrl+Alt+H, an id asked for), the second takes the clipboard over and puts that
// entry into the empty article field (Ctrl+Alt+1). Replayed as a sequence, the second session
// sends what the host showed the first one this time, not what was recorded.
void tst_TestReplayDemo::sequenceHandsTheHostsValueOn()
{
    const QString take = mDir.filePath(QStringLiteral("take.xml"));
    const QString give = mDir.filePath(QStringLiteral("give.xml"));
    // Answers the question for an id that Ctrl+Alt+H raises. Setting ok to true stands for the
    // confirmed input; cleanup() takes the handler back.
    ZAVLineEdit::setQuestionHandler([](const QString &, const QString &, const QString &, bool *ok) {
        *ok = true;
        return QStringLiteral("ORDER");
    });
    // Returns false if the active window has no article field or the field does not get the focus.
    // The pointer is handed out through the parameter because the return value is taken up by the
    // result.
    auto focusArticle = [](ZAVLineEdit **found) {
        QWidget *form = QApplication::activeWindow();
        auto *article = form ? form->findChild<ZAVLineEdit *>(QStringLiteral("Article")) : nullptr;
        if (!article)
            return false;
        article->setFocus(Qt::TabFocusReason);
        *found = article;
        return QTest::qWaitFor([article] { return article->hasFocus(); }, 5000);
    };
    // The field shows R-100 while the first script is recorded, so the entry ORDER must hold R-100
    // right after the key.
    setHostForm(QString(), QStringLiteral("R-100"));
    QVERIFY(record(take,
                   [this, focusArticle](ZAVGUIInstance *instance, TestManager *manager) {
                       ZAVLineEdit *article = nullptr;
                       if (!focusArticle(&article))
                           return false;
                       key(instance, Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
                       return manager->getClipboard().value(QStringLiteral("ORDER")) == QLatin1String("R-100");
                   },
                   false));
    // The form is emptied before the second recording. An R-100 in its field can then only come
    // from the clipboard, which this recording takes over by the true passed as last argument.
    setHostForm(QString());
    QVERIFY(record(give,
                   [this, focusArticle](ZAVGUIInstance *instance, TestManager *) {
                       ZAVLineEdit *article = nullptr;
                       if (!focusArticle(&article))
                           return false;
                       key(instance, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
                       return article->text() == QLatin1String("R-100");
                   },
                   true));
    QString value;
    // Both scripts store the id ORDER for the article field, not the text R-100. That is what lets
    // a replay put in whatever the host shows at that time.
    QVERIFY(TestManager::readTestScriptValue(take, QStringLiteral("UserInput_000002/ClipboardInput/Article"), &value));
    QCOMPARE(value, QStringLiteral("ORDER"));
    QVERIFY(TestManager::readTestScriptValue(give, QStringLiteral("UserInput_000002/ClipboardOutput/Article"), &value));
    QCOMPARE(value, QStringLiteral("ORDER"));

    // This time the host shows another article.
    setHostForm(QString(), QStringLiteral("R-200"));
    // A semicolon separates the scripts of a sequence. The first session replays the first one and
    // announces a new session for the rest.
    ZAVGUIInstance *first = newInstance({{QStringLiteral("TestXML"), take + QLatin1Char(';') + give},
                                         {QStringLiteral("Testmodus"), QStringLiteral("1")}});
    QVERIFY(first);
    // Connected before the start, so the announcement cannot be missed.
    QSignalSpy next(first, &GUIInstanceInterface::createNewSession);
    first->startInstance();
    ZAV_TRY_COMPARE(next.count(), 1);
    // The parameters for the second session come with the signal, and its script list has shrunk
    // to the second script. They are passed on as received, because the clipboard has to reach the
    // next session with them.
    Parameters parameters = next.first().first().toHash();
    QCOMPARE(parameters.value(QStringLiteral("TestXML")).toString(), give);

    // The second session, as the start centre opens it; its form comes empty.
    setHostForm(QString());
    // Counted after the first session has run, since that one also worked on a form showing R-200
    // and its telegrams must not be taken for those of the second.
    const int before = mHost.telegrams().size();
    ZAVGUIInstance *second = newInstance(parameters);
    QVERIFY(second);
    QSignalSpy ipc(second, &GUIInstanceInterface::receivedIPCAction);
    second->startInstance();
    ZAV_TRY_COMPARE(ipc.count(), 1);
    QVERIFY2(ipc.first().first().toString().endsWith(QStringLiteral("_OK.html")), qPrintable(ipc.first().first().toString()));
    QByteArray sent;
    // Keeps the last form telegram that carries an article. If there is none, the array stays
    // empty and the check below fails.
    for (const SessionTelegram &telegram : mHost.telegrams().mid(before)) {
        if (telegram.payload.contains("DataIn") && telegram.payload.contains("<ART>"))
            sent = telegram.payload;
    }
    QVERIFY2(sent.contains("<ART>R-200</ART>"), sent.constData());
}

// A tester's session (started for recording, not with a script) starts a step-by-step replay of
// the recorded script through the tool bar's start-execution button, here in this session.
void tst_TestReplayDemo::startExecutionFromTheToolBar()
{
    QVERIFY(haveRecording());
    const int before = mHost.telegrams().size();
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("Testmodus"), QStringLiteral("1")}});
    QVERIFY(instance);
    QPointer<TestManager> manager = instance->getTestManager();
    QVERIFY(manager);
    // Without a script the manager waits in the idle state; the same instance has to change to
    // step mode later on.
    QCOMPARE(manager->getState(), TestManager::IdleState);
    QPointer<ZAVGUIInstance> guard(instance);
    instance->startInstance();
    QVERIFY(waitForDisplay(instance, QStringLiteral("LGDSP975MAINMENU")));
    QVERIFY(waitForActiveWindow(instance));
    QStringList asked;
    // Notes the class of each dialog, so that the check after the click shows that exactly one
    // came and that it was the expected one.
    TestManagerInternal::setDialogRunner([this, &asked](QDialog *dialog) {
        asked << QString::fromLatin1(dialog->metaObject()->className());
        auto *execution = qobject_cast<TestExecutionDialog *>(dialog);
        if (!execution)
            return int(QDialog::Rejected);
        execution->findChild<QLineEdit *>(QStringLiteral("objFilename"))->setText(mScript);
        auto *type = execution->findChild<QComboBox *>(QStringLiteral("objStarttyp"));
        // The entries are picked by their data and not by their text, which keeps the choice
        // independent of the language. As with Testmodus, 0 stands for step by step; in the other
        // box 1 keeps the replay in this session.
        type->setCurrentIndex(type->findData(QStringLiteral("0")));
        auto *here = execution->findChild<QComboBox *>(QStringLiteral("objStartSession"));
        here->setCurrentIndex(here->findData(QStringLiteral("1")));
        return int(QDialog::Accepted);
    });
    TestManagerToolBar *bar = manager->getToolBar();
    QVERIFY(bar);
    QWidget *button = bar->widgetForAction(bar->getTestManagerAction());
    QVERIFY(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    TestManagerInternal::setDialogRunner({});
    QCOMPARE(asked, QStringList{"TestExecutionDialog"});
    // The replay waits at the menu request for the tester's Return.
    QCOMPARE(manager->getState(), TestManager::StepMode);
    // Checked without waiting: the main menu is already on display, so the first step is prepared
    // by the time the click returns.
    QVERIFY(manager->getNextActionObject());
    QVERIFY(manager->isReportOpen());
    QVERIFY(bar->actions().contains(bar->getInformationAction()));
    key(instance, Qt::Key_Return);
    QVERIFY(waitForDisplay(instance, QStringLiteral("LGDSP100RECEIPT")));
    QVERIFY(returnData(before).contains(QStringLiteral("MenuRequest:1")));
    ZAV_TRY_VERIFY(manager->getNextActionObject());
    auto *article = display(instance)->findChild<ZAVLineEdit *>(QStringLiteral("Article"));
    QVERIFY(article);
    QCOMPARE(article->text(), QStringLiteral("4711"));
    QVERIFY(waitForActiveWindow(instance));
    // The form was only looked at, so Escape ends the replay and the session here, before the
    // article is sent.
    key(instance, Qt::Key_Escape);
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
}

// Inside a step-by-step replay the tester starts a recording at the form: the form is released
// for input. At the stop the tester goes on at the form's record of the replayed script: the
// merged script is saved and the replay goes on with it at once.
void tst_TestReplayDemo::recordingInsideAStepByStepReplay()
{
    QVERIFY(haveRecording());
    // The merged script gets its own file, so the recording shared by the test functions is not
    // the one written to.
    const QString merged = mDir.filePath(QStringLiteral("merged.xml"));
    const int before = mHost.telegrams().size();
    ZAVGUIInstance *instance =
        newInstance({{QStringLiteral("TestXML"), mScript}, {QStringLiteral("Testmodus"), QStringLiteral("0")}});
    QVERIFY(instance);
    QPointer<TestManager> manager = instance->getTestManager();
    QVERIFY(manager);
    QPointer<ZAVGUIInstance> guard(instance);
    instance->startInstance();
    QVERIFY(waitForDisplay(instance, QStringLiteral("LGDSP975MAINMENU")));
    QVERIFY(waitForActiveWindow(instance));
    ZAV_TRY_VERIFY(manager->getNextActionObject());
    key(instance, Qt::Key_Return);
    QVERIFY(waitForDisplay(instance, QStringLiteral("LGDSP100RECEIPT")));
    QVERIFY(waitForActiveWindow(instance));
    ZAV_TRY_VERIFY(manager->getNextActionObject());
    // This number is the place where the recording will be inserted, and the same 2 is given as
    // the answer at the stop.
    QCOMPARE(manager->getCurrentInputNumber(), 2);
    auto *article = display(instance)->findChild<ZAVLineEdit *>(QStringLiteral("Article"));
    QVERIFY(article);
    QVERIFY(!article->isEnabled());

    QStringList asked;
    // Serves both dialogs of this function, the one at the start of the recording and the question
    // at its stop. In the start dialog only the file name is set; the other fields keep what they
    // were opened with.
    TestManagerInternal::setDialogRunner([merged, &asked](QDialog *dialog) {
        asked << QString::fromLatin1(dialog->metaObject()->className());
        if (auto *start = qobject_cast<TestStartRecDialog *>(dialog)) {
            start->findChild<QLineEdit *>(QStringLiteral("Filename"))->setText(merged);
            start->dialogAccept();
            return start->result();
        }
        // The stop asks where the replayed script goes on: at the form's record.
        if (auto *question = qobject_cast<QInputDialog *>(dialog)) {
            question->setIntValue(2);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    TestManagerToolBar *bar = manager->getToolBar();
    QVERIFY(bar);
    QTest::mouseClick(bar->widgetForAction(bar->getStartRecordingAction()), Qt::LeftButton);
    QCOMPARE(manager->getState(), TestManager::RecordingState);
    // The insert position is the record the replay had reached, the form's.
    QCOMPARE(manager->getRecordInsertNumber(), 2);
    // The form is the tester's now: its field takes input, no replay step waits.
    QVERIFY(article->isEnabled());
    QVERIFY(!manager->getNextActionObject());

    // Stopped without any input in between. Going on at record 2 then leaves the three replayed
    // records: the menu, the form and the confirmation.
    QTest::mouseClick(bar->widgetForAction(bar->getStopRecordingAction()), Qt::LeftButton);
    TestManagerInternal::setDialogRunner({});
    QCOMPARE(asked, (QStringList{"TestStartRecDialog", "QInputDialog"}));
    QCOMPARE(manager->getState(), TestManager::StepMode);
    // The merged script holds the replayed records, and the replay stands at the form again.
    QDomDocument document;
    QVERIFY(document.setContent(readAll(merged)));
    for (int k = 1; k <= 3; ++k)
        QVERIFY(!document.documentElement().firstChildElement(TestManager::userInputName(k)).isNull());
    // The manager's script is now the merged one, and its second record must be the form again for
    // the replay to continue with the display that is open.
    QCOMPARE(manager->getScriptRoot().firstChildElement(TestManager::userInputName(2)).attribute(QStringLiteral("display")),
             QStringLiteral("LGDSP100|RECEIPT"));
    QVERIFY(manager->getNextActionObject());
    // The field the recording had opened is closed again and filled from the record, as it was
    // before the recording began.
    QVERIFY(!article->isEnabled());
    QCOMPARE(article->text(), QStringLiteral("4711"));
    // Return goes on as the replayed script did: the form goes with its article.
    QVERIFY(waitForActiveWindow(instance));
    key(instance, Qt::Key_Return);
    QVERIFY(waitForDisplay(instance, QStringLiteral("LGDSP100CONFIRM")));
    bool sent = false;
    // Looks for the recorded article among the telegrams sent since this function began; the form
    // has been released only once, by the Return above.
    for (const SessionTelegram &telegram : mHost.telegrams().mid(before))
        sent = sent || (telegram.payload.contains("DataIn") && telegram.payload.contains("<ART>4711</ART>"));
    QVERIFY(sent);
    QVERIFY(waitForActiveWindow(instance));
    key(instance, Qt::Key_Escape);
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_TestReplayDemo)
#include "tst_testreplaydemo.moc"
