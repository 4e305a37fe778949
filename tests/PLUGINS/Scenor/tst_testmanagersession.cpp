// A GUI session started for testing against the host simulator on loopback: the instance makes
// its test manager from "Testmodus" or "TestXML", hands it to its session object and its object
// parser's event filters, relays its session requests, lets an aborted step-by-step replay end
// the host session, takes the start type of the script and hands the finished report to the
// start centre when it shuts down.

#include "comguises.h"
#include "defaultcominstance.h"
#include "duravo.h"
#include "objectparser.h"
#include "scenor.h"
#include "sessionhost.h"
#include "testmanager.h"
#include "testmanagerrunner.h"
#include "testmanagertoolbar.h"
#include "teststartrecdialog.h"
#include "widgetstorage.h"
#include "zavaction.h"
#include "zavcheckbox.h"
#include "zavcombobox.h"
#include "zavconfig.h"
#include "zavguiinstance.h"
#include "zavlineedit.h"
#include "zavpushbutton.h"
#include "zavtableview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QTextEdit>
#include <QToolBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include "testsupport.h"

using ZavHostSim::ScreenHost;
using ZavHostSim::SessionHost;
using ZavHostSim::SessionReply;
using ZavHostSim::SessionTelegram;
using Parameters = QHash<QString, QVariant>;

// QVariant can hold this enum once it is declared here. Signal spies and data tables store their
// values as QVariant.
Q_DECLARE_METATYPE(ZAVInstanceInterface::State)

namespace {

// Builds one display answer: the body goes between the SubDisplay tags and the finished text is
// sent as UTF-8. The format and user are fixed, so a script names such a display "LGDSP100|FMT"
// and the report header shows "USER". The extra text lands inside the opening tag straight after a
// quote, so it has to begin with a space, as in ' window="1"'.
QByteArray screen(const QString &dds, const QString &body, const QString &extra = QString())
{
    // The three texts go into one arg() call, which fills the markers in a single pass. With
    // chained calls, a "%1" inside the body would be replaced as well.
    return ScreenHost::document(QStringLiteral("<SubDisplay Name=\"D\" dds=\"%1\" fmt=\"FMT\" user=\"USER\"%2>%3</SubDisplay>")
                                    .arg(dds, extra, body)
                                    .toUtf8());
}

// The goods-in form the recording runs over: every widget kind the recorder binds, a password
// field, the refresh key and a button of each kind.
const char *const kForm =
    R"(<ButtonArea Name="KEYS"><Button Name="F5" T="Refresh" shortcut="F5"/></ButtonArea>)"
    R"(<LineEdit Name="ART" fld="ART" fmt="FMT" type="10" sz="8"/>)"
    R"(<LineEdit Name="PWD" fld="PWD" fmt="FMT" type="10" sz="8" pwd="1"/>)"
    R"(<CheckBox Name="URG" fld="URG" fmt="FMT" cD="J" uD="N" D="N" T="Urgent"/>)"
    R"(<ComboBox Name="DOCK" fld="DOCK" fmt="FMT" T="Dock 1"><VE value="Dock 1"/><VE value="Dock 2"/></ComboBox>)"
    R"(<Table Name="T" rows="1" cols="2"><H C="1" sz="3" T="Art"/><H C="2" sz="3" T="Qty"/>)"
    R"(<I R="1" C="1" fmt="F" fld="TART" type="8" sz="4" T="a1"/><I R="1" C="2" fmt="F" fld="TQTY" type="8" sz="5" T="7"/></Table>)"
    R"(<Button Name="OK" fld="OKFLD" fmt="FMT" type="CF" aval="Y"/>)";

// The note pairs a pop-up with a button of type CA. Pressing BACK makes the session send a
// function call, while the form's OK button of type CF makes it send return data with a ROOT
// element; the responders below tell the two apart that way.
const char *const kNote =
    R"(<Popup Name="P" title="Note" T="Stock is low" type="2"/>)"
    R"(<Button Name="BACK" fld="BACKFLD" fmt="FMT" type="CA" aval="X"/>)";

// Gives null as long as no such box is on screen, so a test can poll it until the host's pop-up
// appears. Visibility is checked as well as the name, because a closed box may still be among the
// top-level widgets.
QMessageBox *visibleMessageBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("PopUpMessageBox") && widget->isVisible())
            return qobject_cast<QMessageBox *>(widget);
    }
    return nullptr;
}

// Compares by address, not by name. The window keeps guarded pointers, so the entry of a deleted
// bar reads as null and would match a null argument; check the bar for null before calling this.
bool hasToolBar(WidgetStorage *window, QToolBar *bar)
{
    for (const QPointer<QToolBar> &entry : window->getToolBars()) {
        if (entry == bar)
            return true;
    }
    return false;
}

} // namespace

// One plugin and one simulated host serve the whole run. Each test sets the host's answers first,
// gets its sessions from newInstance() and leaves the ending of leftovers to cleanup(), which
// QtTest also calls after a failed test. Slots ending in _data feed the test of the same name,
// which then runs once per row.
class tst_TestManagerSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void instanceWithAndWithoutTestMode_data();
    void instanceWithAndWithoutTestMode();
    void scriptStartTypeAndReportAtShutdown();
    void recordingFollowsTheSession();
    void refusedLoginEndsATestRun();
    void fatalErrorReachesTheReportOfAReplay_data();
    void fatalErrorReachesTheReportOfAReplay();
    void reportHeaderFromTheFirstDisplay();

    void replayAgainstTheHost_data();
    void replayAgainstTheHost();
    void stepByStepReplayWithReturnAndEscape();
    void sequenceHandsTheClipboardOn();
    void scriptGroupNamesTheSessionId();

private:
    ZAVGUIInstance *newInstance(const QHash<QString, QVariant> &parameters);
    void finish(ZAVGUIInstance *instance);

    // Declared first and therefore destroyed last, after the two configurations whose files lie in
    // it. The scripts written by the tests go here too.
    QTemporaryDir mDir;
    SessionHost mHost;
    // Both configurations are owned here, while the plugin receives bare pointers to them. The
    // plugin therefore has to be deleted before these members go, which cleanupTestCase() does.
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    // Created in initTestCase() and deleted in cleanupTestCase(). If the setup fails before the
    // creation it stays null, and deleting null does nothing.
    Scenor *mPlugin = nullptr;
    // Instances may be destroyed while a test is still waiting for them. A guarded pointer then
    // turns null and the loops over this list skip it.
    QList<QPointer<ZAVGUIInstance>> mInstances;
};

// The order matters: the host has to be listening before its port can be written to the
// configuration, and the configuration has to be filled before the plugin receives it. If a check
// fails here, QtTest runs no test but still calls cleanupTestCase().
void tst_TestManagerSession::initTestCase()
{
    // Sends the standard locations to test directories, so a run does not touch the settings of
    // the user who starts it. This has to come before any code asks for such a path.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    // A fixed address makes the outcome independent of the network adapters of the machine. The
    // source is static and not tied to this object, so cleanupTestCase() takes it away again.
    Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.5.10"))}; });
    QVERIFY(mHost.start(0, true));

    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mGlobal->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    // The port is read back from the running host, so it need not be known beforehand and no
    // number is fixed in the test.
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost.port()));
    mGlobal->setValue(QStringLiteral("KillSession"), 5);
    mGlobal->setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
    mGlobal->setValue(QStringLiteral("Profilname"), QStringLiteral("PROF1"));
    mGlobal->setValue(QStringLiteral("Version"), QStringLiteral("KRT"));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    mInstance->setValue(QStringLiteral("SessionIDAutomatic"), 0);
    mInstance->setValue(QStringLiteral("SessionID"), QStringLiteral("TST"));
    mInstance->setValue(QStringLiteral("TestManager/TestScriptPath"), mDir.path());

    mPlugin = new Scenor();
    mPlugin->setConfig(mGlobal.get(), mInstance.get());
    mPlugin->setPluginPath(mDir.path());
    mPlugin->init({{QStringLiteral("ProfilePath"), mDir.path()},
                   {QStringLiteral("Caller"), QStringLiteral("Marvolt")},
                   {QStringLiteral("ProfileName"), QStringLiteral("Lager")},
                   {QStringLiteral("Version"), QStringLiteral("KRT")}});
    // Setup fails unless the default COM instance reports this mode, so no test runs without it.
    QVERIFY(GetDefaultComInstance()->getMultiCOMUIXML());
}

void tst_TestManagerSession::cleanupTestCase()
{
    for (const QPointer<ZAVGUIInstance> &instance : qAsConst(mInstances)) {
        if (instance && instance->getState() != ZAVInstanceInterface::Finished && instance->getSession())
            instance->getSession()->slotTerminateSession();
    }
    // The plugin goes while the host still runs and the configurations still exist, because it
    // holds pointers to the latter. The host is stopped only afterwards.
    delete mPlugin;
    mHost.stop();
    Duravo::setLocalAddressSource({});
}

// Puts the shared objects back to a known state after each test, including one that a failed check
// left early with a session still open.
void tst_TestManagerSession::cleanup()
{
    for (const QPointer<ZAVGUIInstance> &instance : qAsConst(mInstances)) {
        // Three cases need no ending: the instance is already destroyed, it has finished, or it
        // has no session. The order of the conditions matters, since the later ones use the
        // pointer tested first.
        if (instance && instance->getState() != ZAVInstanceInterface::Finished && instance->getSession())
            instance->getSession()->slotTerminateSession();
    }
    mInstances.clear();
    // The usage timer belongs to the plugin, which lives on between tests, so it is stopped here
    // instead of running on into the next one.
    if (mPlugin->getUsageTimer())
        mPlugin->getUsageTimer()->stop();
    // Waits until the plugin has let go of its instances before the host's records are cleared.
    // The other way round, a late telegram of this test could be counted in the next.
    ZAV_TRY_VERIFY(mPlugin->getInstances().isEmpty());
    // Tests compare loginCount() with 1 and search the list of telegrams, so both have to begin
    // empty for each test.
    mHost.clear();
    // Answers set by one test do not reach the next.
    mHost.setLoginAnswers({});
    mHost.setTelegramResponder({});
}

// Creates an instance without starting it, which gives a test time to attach spies, read the
// report name or force a state first. The instance is entered in mInstances so that cleanup() can
// end it; tests do not delete it themselves.
ZAVGUIInstance *tst_TestManagerSession::newInstance(const QHash<QString, QVariant> &parameters)
{
    auto *instance = qobject_cast<ZAVGUIInstance *>(mPlugin->createInstance(parameters));
    mInstances.append(instance);
    return instance;
}

// Ends a session in the regular way and waits for it. The guard is taken before shutdown() because
// the instance may be destroyed while the wait runs the event loop; a null guard then counts as
// finished.
void tst_TestManagerSession::finish(ZAVGUIInstance *instance)
{
    QPointer<ZAVGUIInstance> guard(instance);
    instance->shutdown();
    // The host's exit answer ends it; a loaded machine may take a while.
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
}

// Both rows leave out "TestXML". Without "Testmodus" no manager is expected; with "1" and no
// script there is one, but it idles. Together with a script the same "1" starts an automatic
// replay, as the tests further down show.
void tst_TestManagerSession::instanceWithAndWithoutTestMode_data()
{
    QTest::addColumn<Parameters>("parameters");
    QTest::addColumn<bool>("withManager");
    QTest::newRow("a plain session has none") << Parameters{{"UserName", "anna"}, {"Password", "pw1"}}
                                              << false;
    QTest::newRow("a session for recording has an idle one")
        << Parameters{{"UserName", "anna"}, {"Password", "pw1"}, {"Testmodus", "1"}} << true;
}

// Checks the manager in three stages: directly after creation, when instance and session must name
// the same one; after the start, when it must be among the parser's filters; and at the end, when
// its abort signal must take the session and then the manager itself down.
void tst_TestManagerSession::instanceWithAndWithoutTestMode()
{
    // The alias is needed here: the comma in the hash type would split the macro's arguments.
    QFETCH(Parameters, parameters);
    QFETCH(bool, withManager);
    ZAVGUIInstance *instance = newInstance(parameters);
    // Held as a guarded pointer because the last check of the test waits for the manager to be
    // destroyed.
    QPointer<TestManager> manager = instance->getTestManager();
    QCOMPARE(!manager.isNull(), withManager);
    // Holds in both rows: a plain session has to report null as well.
    QCOMPARE(instance->getSession()->getTestManager(), manager.data());
    instance->startInstance();
    ZAV_TRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    const QHash<QObject *, QRegExp> filters = instance->getSession()->getObjectParser()->getEventFilterList();
    // Counts the managers in the whole list, so a second one would be noticed too. The contains()
    // check further down only proves that the right one is present.
    int managers = 0;
    for (QObject *filter : filters.keys())
        managers += qobject_cast<TestManager *>(filter) ? 1 : 0;
    QCOMPARE(managers, withManager ? 1 : 0);
    if (!withManager) {
        // A plain session has nothing further to check, so it is ended here; the rest of the test
        // uses the manager and would fail on null.
        finish(instance);
        return;
    }
    QCOMPARE(manager->getState(), TestManager::IdleState);
    QCOMPARE(manager->getSessionId(), instance->getSessionID());
    QVERIFY(filters.contains(manager));
    QCOMPARE(filters.value(manager).pattern(), QStringLiteral("[A-Za-z0-9]*"));
    QCOMPARE(filters.value(manager).caseSensitivity(), Qt::CaseSensitive);

    // A further session asked for by the manager goes to the loader as it is.
    QSignalSpy sessions(instance, &GUIInstanceInterface::createNewSession);
    // The test emits the signal in the manager's place. The spy is read straight afterwards
    // without running the event loop, so the relay has to be a direct one.
    emit manager->createTestSession({{QStringLiteral("TestXML"), QStringLiteral("next.xml")}});
    QCOMPARE(sessions.count(), 1);
    QCOMPARE(sessions.first().first().toHash().value(QStringLiteral("TestXML")).toString(), QStringLiteral("next.xml"));

    // An aborted step-by-step replay ends the host session too.
    QVERIFY(!instance->getSession()->getKillTimer()->isActive());
    // As above, the effect is checked before the event loop runs: the signal itself has to start
    // the kill timer. The wait below then shows that the session really ends.
    emit manager->signalManualCheckAbort();
    QVERIFY(instance->getSession()->getKillTimer()->isActive());
    QPointer<ZAVGUIInstance> guard(instance);
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
    // The manager goes with its instance.
    ZAV_TRY_VERIFY(manager.isNull());
}

// Follows one script through a whole session: its start type has to appear in the login record,
// the first display uses up its single empty record, and the report name leaves as an IPC action
// when the instance shuts down.
void tst_TestManagerSession::scriptStartTypeAndReportAtShutdown()
{
    const QString script = mDir.filePath(QStringLiteral("login.xml"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The start type MFS differs from the version KRT in the configuration, so finding it in the
    // login shows that it came from the script.
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>"
               "<StartType>MFS</StartType><TransferClipboard>0</TransferClipboard>"
               "<UserInput_000001 display=\"LGDSP1|F\"/></Root>");
    file.close();
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")},
                                            {QStringLiteral("TestXML"), script},
                                            {QStringLiteral("Testmodus"), QStringLiteral("1")}});
    TestManager *manager = instance->getTestManager();
    QVERIFY(manager);
    // State and report exist as soon as the instance is created. The report is open before the
    // login, so even a failing login can be written to it.
    QCOMPARE(manager->getState(), TestManager::AutoMode);
    QVERIFY(manager->isReportOpen());
    QSignalSpy ipc(instance, &GUIInstanceInterface::receivedIPCAction);
    // Report name and session file path are copied now, because the manager may be gone with its
    // instance by the time they are compared.
    const QString report = manager->getReportFileName();
    const QString sessionFile = manager->sessionFilePath();
    QPointer<ZAVGUIInstance> guard(instance);
    instance->startInstance();
    ZAV_TRY_COMPARE(mHost.loginCount(), 1);
    // The script's start type is the session's.
    QCOMPARE(QString::fromLatin1(mHost.logins().first().record.mid(25, 3)), QStringLiteral("MFS"));
    // Its one record sends nothing: the first display ends the script and its report, and the
    // session the script came with ends too.
    ZAV_TRY_COMPARE(ipc.count(), 1);
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
    // Counted again after the instance has finished: the shutdown must not hand over the same
    // report a second time.
    QCOMPARE(ipc.count(), 1);
    // The name read before the start has no ending. Closing the report adds "_OK.html" or
    // "_FAILED.html", so the expected name is put together from the saved one.
    QCOMPARE(ipc.first().first().toString(), QStringLiteral("WRITE=STDOUT=") + report + QStringLiteral("_OK.html"));
    QVERIFY(QFile::exists(report + QStringLiteral("_OK.html")));
    // No credential reaches the report or the session file.
    // (An empty clipboard leaves no session file to look into.)
    for (const QString &name : {report + QStringLiteral("_OK.html"), sessionFile}) {
        if (name == sessionFile && !QFile::exists(name))
            continue;
        QFile written(name);
        QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(name));
        const QByteArray content = written.readAll();
        QVERIFY(!content.contains("Geheim1"));
        QVERIFY(!content.contains("anna"));
    }
}

// A tester records a host dialogue: the tool bar of the main window starts the recording; each
// display binds the recorder to its widgets and offers or withholds the start; what the session
// sends (return data, a function call) closes a record, with the password field recorded empty;
// a pop-up of the host and the refresh key of a display are noted in the record.
void tst_TestManagerSession::recordingFollowsTheSession()
{
    const QString script = mDir.filePath(QStringLiteral("recorded.xml"));
    QFile::remove(script);
    // The empty display LGDSP835 serves as the menu: with it on screen isAtMenu() is true, with
    // LGDSP100 it is false.
    mHost.setLoginAnswers({SessionReply::display(screen(QStringLiteral("LGDSP835"), QString()))});
    // The host answers the form with the note, the note's function call with the menu.
    mHost.setTelegramResponder([](const SessionTelegram &telegram) {
        // Both conditions are needed: ROOT marks return data, and the display name ties it to the
        // form rather than to another display.
        if (telegram.payload.contains("<ROOT") && telegram.payload.contains("LGDSP100"))
            return SessionReply::display(screen(QStringLiteral("LGDSP101"), QLatin1String(kNote)));
        if (telegram.controlType == QLatin1String("FunctionCall"))
            return SessionReply::display(screen(QStringLiteral("LGDSP835"), QString()));
        // finish() at the end of the test waits for the host's exit answer, so this responder has
        // to give it.
        if (telegram.controlType == QLatin1String("MenuRequest")
            && telegram.attributes.value(QStringLiteral("mnu")) == QLatin1String("--EXITSESSION--"))
            return SessionReply::control(QStringLiteral("Exit"));
        return SessionReply::silent();
    });
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")},
                                            {QStringLiteral("Testmodus"), QStringLiteral("1")}});
    TestManager *manager = instance->getTestManager();
    QVERIFY(manager);
    instance->startInstance();
    ZAV_TRY_VERIFY(instance->getWidgetStack().size() == 1);
    COMGUISES *session = instance->getSession();
    // A display can be up while the session is still busy with the exchange that brought it. The
    // test goes on only when the Transmitting flag is gone, here and after the later displays.
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    // The same main window carries the menu, the form and the note, so this pointer is used to the
    // end. The widget inside it changes with each display and has to be fetched anew.
    WidgetStorage *main = instance->getWidgetStack().first();

    // The manager's tool bar sits in the main window, once; at the menu it may start.
    TestManagerToolBar *bar = manager->getToolBar();
    QVERIFY(bar);
    QVERIFY(hasToolBar(main, bar));
    QCOMPARE(bar->property("Area").toInt(), 4);
    QVERIFY(bar->getStartRecordingAction()->isEnabled());
    QCOMPARE(manager->getCurrentWindow(), main);
    QVERIFY(manager->isAtMenu());

    // Takes the place of showing the dialog, which would otherwise wait for a person. It fills in
    // the file name and session id, accepts through the dialog's own method and returns its
    // result; a dialog of another kind is turned down.
    TestManagerInternal::setDialogRunner([script](QDialog *dialog) {
        auto *start = qobject_cast<TestStartRecDialog *>(dialog);
        if (!start)
            return int(QDialog::Rejected);
        start->findChild<QLineEdit *>(QStringLiteral("Filename"))->setText(script);
        start->findChild<QLineEdit *>(QStringLiteral("SessionID"))->setText(QStringLiteral("GI1"));
        start->dialogAccept();
        return start->result();
    });
    bar->getStartRecordingAction()->trigger();
    // The runner can be removed at once because trigger() returns only after the dialog has been
    // dealt with. The state check that follows needs no wait for the same reason.
    TestManagerInternal::setDialogRunner({});
    QCOMPARE(manager->getState(), TestManager::RecordingState);

    // The form: every widget is bound, the table shows its field names, the refresh key is noted;
    // away from the menu the start stays disabled.
    QSignalSpy shown(session, &COMGUISES::changeWidget);
    // The host sends the form without being asked, so the change of display is the only thing to
    // wait for. The spy is attached before sending so that the change cannot be missed.
    mHost.sendToSessions(screen(QStringLiteral("LGDSP100"), QLatin1String(kForm)));
    QVERIFY(shown.wait(10000));
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    // Belongs to this display only. The pointers found in it below are not used once the note has
    // taken its place.
    QWidget *form = main->getWidget();
    QVERIFY(form);
    QCOMPARE(manager->getCurrentDisplay(), form);
    QVERIFY(!manager->isAtMenu());
    auto *article = form->findChild<ZAVLineEdit *>(QStringLiteral("ART"));
    auto *password = form->findChild<ZAVLineEdit *>(QStringLiteral("PWD"));
    auto *urgent = form->findChild<ZAVCheckBox *>(QStringLiteral("URG"));
    auto *dock = form->findChild<ZAVComboBox *>(QStringLiteral("DOCK"));
    auto *table = form->findChild<ZAVTableView *>(QStringLiteral("T"));
    auto *ok = form->findChild<ZAVPushButton *>(QStringLiteral("OK"));
    QVERIFY(article && password && urgent && dock && table && ok);
    QCOMPARE(article->getTestManager(), manager);
    QCOMPARE(urgent->getTestManager(), manager);
    QCOMPARE(dock->getTestManager(), manager);
    QCOMPARE(table->getTestManager(), manager);
    // Single cells have to be selectable while recording, not whole rows.
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectItems);
    // Columns count from 0 here but from 1 in the display text, so section 1 is the cell with
    // C="2" and its field TQTY.
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("TQTY"));
    // The flag comes from the button with the shortcut F5 in the form's button area.
    QVERIFY(manager->getF5Display());
    QVERIFY(!bar->getStartRecordingAction()->isEnabled());

    // As typed: the fields count as changed.
    article->setText(QStringLiteral("4711"));
    // QLineEdit::setText() clears the modified flag, so the flag has to be set after the text and
    // not before it.
    article->setModified(true);
    password->setText(QStringLiteral("S3CRET"));
    password->setModified(true);
    // Notes a value to be checked for ART. It is stored directly under the record, apart from the
    // sent data under DataIn and FMT; the two places are compared separately below.
    manager->setTestValue(QStringLiteral("ART"), QStringLiteral("4711"), 2, 0, QString());
    shown.clear();
    // Remembers how many telegrams there were, so the search below sees just those sent after the
    // click.
    const int before = mHost.telegrams().size();
    ok->click();
    QVERIFY(shown.wait(10000));
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));

    // The host got the password; the record did not. The next record has begun.
    QByteArray sent;
    for (const SessionTelegram &telegram : mHost.telegrams().mid(before)) {
        if (telegram.payload.contains("<ROOT"))
            sent = telegram.payload;
    }
    QVERIFY(sent.contains("S3CRET"));
    QDomElement first = manager->getRecordRoot().firstChildElement(QStringLiteral("UserInput_000001"));
    QVERIFY(!first.isNull());
    // The display of a record is written as name and format joined by a bar, which is how the
    // replay scripts below name it too.
    QCOMPARE(first.attribute(QStringLiteral("display")), QStringLiteral("LGDSP100|FMT"));
    QCOMPARE(first.firstChildElement(QStringLiteral("ART")).text(), QStringLiteral("4711"));
    const QDomElement record = first.firstChildElement(QStringLiteral("DataIn")).firstChildElement(QStringLiteral("FMT"));
    QCOMPARE(record.firstChildElement(QStringLiteral("ART")).text(), QStringLiteral("4711"));
    // Both checks are needed: the text of a missing element is empty too, so the next line alone
    // would also pass if the field had been left out.
    QVERIFY(!record.firstChildElement(QStringLiteral("PWD")).isNull());
    QCOMPARE(record.firstChildElement(QStringLiteral("PWD")).text(), QString());
    // Sending closes a record and opens the next: the first one has just been closed, so number 2
    // is current while the note is on screen.
    QCOMPARE(manager->getCurrentInputNumber(), 2);
    // The note has no refresh key: the flag cleared with the record stays cleared.
    QVERIFY(!manager->getF5Display());

    // The host's pop-up is noted in the new record and still shown to the tester.
    QMessageBox *box = nullptr;
    // The assignment inside the condition keeps the box that ended the wait, so it can be closed
    // without a second search.
    ZAV_TRY_VERIFY((box = visibleMessageBox()));
    box->close();
    // A QDomElement refers to the node in the recorder's document and is not a copy. The control
    // element added by the next click can therefore be read through this same variable.
    const QDomElement second = manager->getRecordRoot().firstChildElement(QStringLiteral("UserInput_000002"));
    QCOMPARE(second.firstChildElement(QStringLiteral("PopUp")).text(), QStringLiteral("Stock is low"));

    // A function call closes the record with the whole control telegram.
    auto *back = main->getWidget()->findChild<ZAVPushButton *>(QStringLiteral("BACK"));
    QVERIFY(back);
    shown.clear();
    back->click();
    QVERIFY(shown.wait(10000));
    const QDomElement call = second.firstChildElement(QStringLiteral("Control"));
    // The kind of telegram and its field become attributes of the Control element. A record closed
    // by return data has a DataIn element instead.
    QCOMPARE(call.attribute(QStringLiteral("type")), QStringLiteral("FunctionCall"));
    QCOMPARE(call.attribute(QStringLiteral("fld")), QStringLiteral("BACKFLD"));
    QCOMPARE(second.attribute(QStringLiteral("display")), QStringLiteral("LGDSP101|FMT"));
    QCOMPARE(manager->getCurrentInputNumber(), 3);

    // Back at the menu the stop is offered; the tool bar is still the main window's only.
    ZAV_TRY_VERIFY(manager->isAtMenu());
    // Stopping has to come before the file is read: the checks below look at the script on disk,
    // not at the recorder's tree in memory.
    QVERIFY(manager->testStopRecording());
    QString value;
    // The path leads from the root element downwards, one element name for each step.
    QVERIFY(TestManager::readTestScriptValue(script, QStringLiteral("UserInput_000001/DataIn/FMT/ART"), &value));
    QCOMPARE(value, QStringLiteral("4711"));
    QFile written(script);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The password was already missing from the tree; this makes sure it is not written to the
    // file by another way either.
    QVERIFY(!written.readAll().contains("S3CRET"));

    // A window-type display gets no tool bar of its own.
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    shown.clear();
    // The window attribute opens the display in a second window instead of replacing the one in
    // the main window, so the stack grows from 1 to 2 and its last entry is the new window.
    mHost.sendToSessions(screen(QStringLiteral("LGDSP102"), QString(), QStringLiteral(" window=\"1\"")));
    QVERIFY(shown.wait(10000));
    ZAV_TRY_COMPARE(instance->getWidgetStack().size(), 2);
    QVERIFY(!hasToolBar(instance->getWidgetStack().last(), bar));
    QVERIFY(hasToolBar(main, bar));
    finish(instance);
}

namespace {

// Writes a script whose one record waits 3600000 ms, an hour, before it sends. The replay
// therefore does not reach its end on its own during a test, and whatever closes the report is the
// event under test. Returns the path for use as "TestXML", or a null string if the file cannot be
// opened.
QString writeScript(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>"
               "<StartType>KRT</StartType><TransferClipboard>0</TransferClipboard>"
               "<UserInput_000001 display=\"LGDSP835|FMT\"><DisplayWait>3600000</DisplayWait><DataIn><FMT/></DataIn>"
               "</UserInput_000001></Root>");
    return path;
}

// Reads without text mode, so line ends stay as written and can be compared. A file that cannot be
// opened gives an empty string, on which a check for missing text passes; pair such a check with
// one for text that has to be there.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// A test run asks nobody for credentials: the host's refusal ends the session with -2007 and its
// text in the report.
void tst_TestManagerSession::refusedLoginEndsATestRun()
{
    const QString script = writeScript(mDir.filePath(QStringLiteral("refused.xml")));
    // The refusal text holds angle brackets and an ampersand, so the report also has to show that
    // it escapes what the host sends.
    mHost.setLoginAnswers({SessionReply::status(QStringLiteral("AUTH_FAIL"), QStringLiteral("User <anna> & gone"))});
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")},
                                            {QStringLiteral("TestXML"), script},
                                            {QStringLiteral("Testmodus"), QStringLiteral("1")}});
    QPointer<TestManager> manager = instance->getTestManager();
    QVERIFY(manager);
    int codeAtTheEnd = 0;
    // The manager is the context object, so the connection ends with it. The lambda refers to a
    // local variable of this test, which outlives the wait below.
    connect(instance->getSession(), &COMGUISES::changeSessionStates, manager.data(),
            [&codeAtTheEnd, manager](COMGUISES::SessionStates states) {
                // Compares the complete set of flags: Terminated has to stand alone. A testFlag()
                // call would also accept it together with others.
                if (states == COMGUISES::SessionStates(COMGUISES::Terminated) && manager)
                    codeAtTheEnd = manager->getResultCode();
            });
    QSignalSpy ipc(instance, &GUIInstanceInterface::receivedIPCAction);
    instance->startInstance();
    QPointer<ZAVGUIInstance> guard(instance);
    ZAV_TRY_COMPARE(codeAtTheEnd, int(TestManager::ResultSessionError));
    // One login in total: the refusal is not followed by a second attempt with the same
    // credentials.
    QCOMPARE(mHost.loginCount(), 1);
    // The ended session shuts its instance down, which closes the report.
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
    QCOMPARE(ipc.count(), 1);
    // The action text begins with "WRITE=STDOUT=", which is 13 characters long; the file name
    // follows.
    const QString report = ipc.first().first().toString().mid(13);
    QVERIFY2(report.endsWith(QLatin1String("_FAILED.html")), qPrintable(report));
    const QString text = readAll(report);
    QVERIFY(text.contains(QStringLiteral("| <b>Info: </b><span>User &lt;anna&gt; &amp; gone</span></div>")));
    QVERIFY(!text.contains(QStringLiteral("Geheim1")));
}

// Automatic and step-by-step replay are expected to report the error. A recording is not, although
// the instance in that row is made from the same script and has an open report.
void tst_TestManagerSession::fatalErrorReachesTheReportOfAReplay_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("reported");
    QTest::newRow("during a replay") << int(TestManager::AutoMode) << true;
    QTest::newRow("during a step-by-step replay") << int(TestManager::StepMode) << true;
    QTest::newRow("not while recording") << int(TestManager::RecordingState) << false;
}

// The instance is not started: the test forces the state, sets the error on the session and passes
// the new session state on by hand. This keeps the host out of it, and the results can be read
// without waiting.
void tst_TestManagerSession::fatalErrorReachesTheReportOfAReplay()
{
    QFETCH(int, state);
    QFETCH(bool, reported);
    const QString script = writeScript(mDir.filePath(QStringLiteral("fatal.xml")));
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")},
                                            {QStringLiteral("TestXML"), script},
                                            {QStringLiteral("Testmodus"), QStringLiteral("1")}});
    TestManager *manager = instance->getTestManager();
    QVERIFY(manager && manager->isReportOpen());
    const QString report = manager->getReportFileName();
    // The instance is made for an automatic replay in each row, so the report is open; only then
    // is the state of the row set. Setting it earlier is not possible, as the manager comes with
    // the instance.
    manager->setState(state);
    QSignalSpy ipc(instance, &GUIInstanceInterface::receivedIPCAction);
    instance->getSession()->setErrorState(QStringLiteral("Host <gone>"), QString());
    // The instance hears of the new state as a started one does.
    instance->changeSessionStates(instance->getSession()->getSessionState());
    // Brings the written lines into the file. In the recording row the report is still open, and
    // its content could otherwise not be read from disk yet.
    manager->flushReport();
    // A replay ends there: its report is finished as failed with the session's error code.
    const QString finished = reported ? report + QStringLiteral("_FAILED.html") : report;
    QCOMPARE(readAll(finished).contains(QStringLiteral("<b>Info: </b><span>Host &lt;gone&gt;</span>")), reported);
    if (reported) {
        QCOMPARE(ipc.count(), 1);
        QCOMPARE(ipc.first().first().toString(), QStringLiteral("WRITE=STDOUT=") + finished);
        QCOMPARE(manager->getResultCode(), int(TestManager::ResultSessionError));
        QVERIFY(readAll(finished).endsWith(QStringLiteral("| <b>Testscript finished</b></div>\n</body>")));
    }
    finish(instance);
}

// A replay's report gets its header tables from the first display, once.
void tst_TestManagerSession::reportHeaderFromTheFirstDisplay()
{
    const QString script = writeScript(mDir.filePath(QStringLiteral("header.xml")));
    // The attributes of the display from which the header values are taken. Number and name are
    // joined by a bar: "01" and "Demo" become "01|Demo", "100" and "Lager" become "100|Lager".
    const QString extra = QStringLiteral(" host=\"HOSTA\" language=\"ENU\" konzNr=\"01\" konz=\"Demo\" firmNr=\"100\" "
                                         "firm=\"Lager\"");
    mHost.setLoginAnswers({SessionReply::display(screen(QStringLiteral("LGDSP835"), QString(), extra))});
    mHost.setTelegramResponder([](const SessionTelegram &telegram) {
        if (telegram.controlType == QLatin1String("MenuRequest")
            && telegram.attributes.value(QStringLiteral("mnu")) == QLatin1String("--EXITSESSION--"))
            return SessionReply::control(QStringLiteral("Exit"));
        return SessionReply::silent();
    });
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")},
                                            {QStringLiteral("TestXML"), script},
                                            {QStringLiteral("Testmodus"), QStringLiteral("1")}});
    TestManager *manager = instance->getTestManager();
    QVERIFY(manager);
    const QString report = manager->getReportFileName();
    instance->startInstance();
    ZAV_TRY_VERIFY(instance->getWidgetStack().size() == 1);
    // The first five values come from the display, with "USER" being the fixed user of screen().
    // The session id and the plugin's name and version are added from this side.
    QCOMPARE(manager->getReportHeaderValues(),
             (QStringList{"HOSTA", "USER", "ENU", "01|Demo", "100|Lager", instance->getSessionID(),
                          mPlugin->getPluginName(), mPlugin->getPluginVersion()}));
    COMGUISES *session = instance->getSession();
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    QSignalSpy shown(session, &COMGUISES::changeWidget);
    // The same display again (the script's one record waits for an hour before it sends).
    mHost.sendToSessions(screen(QStringLiteral("LGDSP835"), QString(), QStringLiteral(" host=\"HOSTB\"")));
    QVERIFY(shown.wait(10000));
    // The report stays open because the script is still waiting, so its lines have to be flushed
    // before the file is read.
    manager->flushReport();
    const QString text = readAll(report);
    // The timestamp line belongs to the header, so a count of 1 after two displays shows that the
    // header was not written again.
    QCOMPARE(text.count(QStringLiteral("<b>Timestamp:</b>")), 1);
    QVERIFY(text.contains(QStringLiteral("<tr><td><b>System:</b></td><td>HOSTA/") + instance->getSessionID()));
    QVERIFY(text.contains(QStringLiteral("<tr><td><b>Holding:</b></td><td>01|Demo</td></tr>")));
    // The manager's values follow the latest display and now name HOSTB, while the table in the
    // report keeps HOSTA from the first one.
    QCOMPARE(manager->getReportHeaderValues().first(), QStringLiteral("HOSTB"));
    finish(instance);
}

// --- Replay against the host ---------------------------------------------------------------------

namespace {

// A script as the recorder writes it for the dialogue below: the menu request at the menu, the
// form sent with its OK button (the article checked, or kept in the test clipboard), the note's
// back button as a function call, and the menu again, where the script ends.
QString replayScript(const QString &formEntries, bool transferClipboard = false)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>"
                          "<SessionID>RPL</SessionID><StartType>KRT</StartType><TestCaseContinue/>"
                          "<TransferClipboard>%1</TransferClipboard>"
                          "<UserInput_000001 display=\"LGDSP835|FMT\"><Control type=\"MenuRequest\" mnu=\"100\"/></UserInput_000001>"
                          "<UserInput_000002 display=\"LGDSP100|FMT\">%2"
                          "<DataIn><FMT><ART>4711</ART><OKFLD>Y</OKFLD></FMT></DataIn></UserInput_000002>"
                          "<UserInput_000003 display=\"LGDSP101|FMT\"><PopUp>Stock is low</PopUp>"
                          "<Control type=\"FunctionCall\" fld=\"BACKFLD\" T=\"X\"/></UserInput_000003>"
                          "<UserInput_000004 display=\"LGDSP835|FMT\"/></Root>")
        .arg(transferClipboard ? QStringLiteral("1") : QStringLiteral("0"), formEntries);
}

// The host of that dialogue: the menu, the form for menu 100 with the article preset, the note
// for the form, the menu for the note's function call, and the end of the session.
std::function<SessionReply(const SessionTelegram &)> replayHost(const QString *article)
{
    return [article](const SessionTelegram &telegram) {
        if (telegram.controlType == QLatin1String("MenuRequest")) {
            const QString menu = telegram.attributes.value(QStringLiteral("mnu"));
            if (menu == QLatin1String("--EXITSESSION--"))
                return SessionReply::control(QStringLiteral("Exit"));
            // Puts the article into the form as a T attribute: with 4711, the line edit starts
            // 'Name="ART" T="4711" fld="ART"'. The text searched for has to match the beginning of
            // that element in kForm exactly; if kForm changes and this does not, the field stays
            // empty without any error.
            if (menu == QLatin1String("100"))
                return SessionReply::display(screen(QStringLiteral("LGDSP100"),
                                                    QString::fromLatin1(kForm).replace(
                                                        QStringLiteral("<LineEdit Name=\"ART\" fld=\"ART\""),
                                                        QStringLiteral("<LineEdit Name=\"ART\" T=\"%1\" fld=\"ART\"").arg(*article))));
        }
        if (telegram.payload.contains("<ROOT") && telegram.payload.contains("LGDSP100"))
            return SessionReply::display(screen(QStringLiteral("LGDSP101"), QLatin1String(kNote)));
        if (telegram.controlType == QLatin1String("FunctionCall"))
            return SessionReply::display(screen(QStringLiteral("LGDSP835"), QString()));
        return SessionReply::silent();
    };
}

} // namespace

// The rows differ in mode and in what the host shows. The script expects 4711, so a form with 4712
// fails the field check and ends with -2002. Mode 2 differs from mode 1 in the message shown at
// the end.
void tst_TestManagerSession::replayAgainstTheHost_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("article"); // what the host's form shows
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("mode 1: every check passes") << "1" << "4711" << 0 << QStringList{};
    QTest::newRow("mode 2: every check passes, with the end message") << "2" << "4711" << 0 << QStringList{"PGM3318"};
    QTest::newRow("mode 1: a changed answer fails the field check") << "1" << "4712" << -2002 << QStringList{};
}

// Runs the whole dialogue without a tester and compares what is visible from outside: the name and
// content of the report, the exit code, the messages shown and the telegrams the host received.
void tst_TestManagerSession::replayAgainstTheHost()
{
    QFETCH(QString, mode);
    QFETCH(QString, article);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messages);
    const QString script = mDir.filePath(QStringLiteral("replay.xml"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(replayScript(QStringLiteral("<ART check=\"2\">4711</ART>")).toUtf8());
    file.close();
    QStringList shown;
    // Collects the text of each message box and answers it with Ok. The runner refers to a local
    // list, so it is removed again at the end of the test.
    TestManagerInternal::setDialogRunner([&shown](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            shown << box->text();
        return int(QMessageBox::Ok);
    });
    mHost.setLoginAnswers({SessionReply::display(screen(QStringLiteral("LGDSP835"), QString()))});
    mHost.setTelegramResponder(replayHost(&article));
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")},
                                            {QStringLiteral("TestXML"), script},
                                            {QStringLiteral("Testmodus"), mode}});
    // The script names its session id.
    QVERIFY(instance->getSessionID().startsWith(QStringLiteral("RPL")));
    TestManager *manager = instance->getTestManager();
    QVERIFY(manager && manager->isReportOpen());
    const QString report = manager->getReportFileName();
    QSignalSpy ipc(instance, &GUIInstanceInterface::receivedIPCAction);
    // The exit code as the report line leaves (the instance goes soon after).
    int exitSeen = 1;
    // The lambda runs while the signal is being emitted, when the instance still exists. Reading
    // the code after the wait could be too late.
    connect(instance, &GUIInstanceInterface::receivedIPCAction, this,
            [&exitSeen, instance] { exitSeen = instance->getExitCode(); });
    QPointer<ZAVGUIInstance> guard(instance);
    instance->startInstance();
    // Menu, form, note, menu: the script ends there, and so does the session it came with.
    ZAV_TRY_COMPARE(ipc.count(), 1);
    const QString ending = exitCode == 0 ? QStringLiteral("_OK.html") : QStringLiteral("_FAILED.html");
    QCOMPARE(ipc.first().first().toString(), QStringLiteral("WRITE=STDOUT=") + report + ending);
    QCOMPARE(exitSeen, exitCode);
    const QString text = readAll(report + ending);
    // The line is written whether the check passes or fails, so it is expected in each row; the
    // ending of the file tells the result.
    QVERIFY(text.contains(QStringLiteral("| <b>Field check: </b><span>ART=4711 - ")));
    QVERIFY(text.endsWith(QStringLiteral("| <b>Testscript finished</b></div>\n</body>")));
    QVERIFY(!text.contains(QStringLiteral("Geheim1")));
    QCOMPARE(shown, messages);
    // The host got the form as the script recorded it, and the note's function call.
    bool form = false;
    bool call = false;
    for (const SessionTelegram &telegram : mHost.telegrams()) {
        form = form || (telegram.payload.contains("<ROOT") && telegram.payload.contains("LGDSP100"));
        call = call || (telegram.controlType == QLatin1String("FunctionCall")
                        && telegram.attributes.value(QStringLiteral("fld")) == QLatin1String("BACKFLD"));
    }
    QVERIFY(form);
    // In the failing row the form is still sent, but the replay ends before the note's button is
    // pressed. The host must then not have received a function call.
    QCOMPARE(call, exitCode == 0);
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
    TestManagerInternal::setDialogRunner({});
}

// The same dialogue with mode "0", where each prepared action waits for a key. Return lets the
// menu request go out; Escape at the form ends the replay before anything is sent from it.
void tst_TestManagerSession::stepByStepReplayWithReturnAndEscape()
{
    const QString script = mDir.filePath(QStringLiteral("steps.xml"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(replayScript(QString()).toUtf8());
    file.close();
    const QString article = QStringLiteral("4711");
    mHost.setLoginAnswers({SessionReply::display(screen(QStringLiteral("LGDSP835"), QString()))});
    mHost.setTelegramResponder(replayHost(&article));
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")},
                                            {QStringLiteral("TestXML"), script},
                                            {QStringLiteral("Testmodus"), QStringLiteral("0")}});
    TestManager *manager = instance->getTestManager();
    QVERIFY(manager);
    QCOMPARE(manager->getState(), TestManager::StepMode);
    const QString report = manager->getReportFileName();
    QPointer<ZAVGUIInstance> guard(instance);
    instance->startInstance();
    ZAV_TRY_VERIFY(instance->getWidgetStack().size() == 1);
    COMGUISES *session = instance->getSession();
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    // The menu request waits for the tester.
    ZAV_TRY_VERIFY(manager->getNextActionObject());
    QCOMPARE(manager->getNextActionObject()->objectName(), QStringLiteral("enterAction"));
    // Nothing is scheduled to carry out the action by itself, so the replay stays here until the
    // key comes.
    QVERIFY(!manager->isTriggerPending());
    QWidget *menu = instance->getWidgetStack().first()->getWidget();
    QSignalSpy shown(session, &COMGUISES::changeWidget);
    // The key as the manager's filter on the display receives it (the keyboard buffer's own
    // delivery is left out: it depends on the window having the focus).
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The filter is called directly with the display as the watched object. True means that it
    // used the key up, so the display does not handle it a second time.
    QVERIFY(manager->eventFilter(menu, &enter));
    QVERIFY(shown.wait(10000));
    // The form: its OK button is prepared and waits.
    ZAV_TRY_VERIFY(manager->getNextActionObject()
                && manager->getNextActionObject()->objectName() == QLatin1String("OK"));
    QCOMPARE(manager->getCurrentInputNumber(), 2);
    // Fetched again, since the form has replaced the menu in the window.
    QWidget *form = instance->getWidgetStack().first()->getWidget();
    auto *field = form->findChild<ZAVLineEdit *>(QStringLiteral("ART"));
    // Input fields are locked while the step waits. The check after Escape shows that they are
    // given back.
    QVERIFY(field && !field->isEnabled());
    // Escape ends the replay with its report, and the session with it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QVERIFY(manager->eventFilter(form, &escape));
    // This and the next two checks run before control returns to the event loop, while the manager
    // and the field still exist. The end of the session is awaited only after them.
    QCOMPARE(manager->getState(), TestManager::IdleState);
    // Escape is not counted as a failure: no check has failed up to here, so the report ends as
    // OK.
    QVERIFY(QFile::exists(report + QStringLiteral("_OK.html")));
    QVERIFY(field->isEnabled());
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
}

// Runs two scripts in two sessions. The first keeps the article from the form under the name
// ORDER, and its manager asks for a session for the second, which puts ORDER into the empty field.
// The test plays the loader and creates that second session itself.
void tst_TestManagerSession::sequenceHandsTheClipboardOn()
{
    const QString first = mDir.filePath(QStringLiteral("seq1.xml"));
    const QString second = mDir.filePath(QStringLiteral("seq2.xml"));
    // The scripts mirror each other: ClipboardInput stores the field's value under ORDER,
    // ClipboardOutput writes it back to the field. The second also has TransferClipboard set to 1,
    // so it takes over the clipboard of the one before.
    for (const auto &entry : {qMakePair(first, replayScript(QStringLiteral("<ClipboardInput><ART>ORDER</ART></ClipboardInput>"))),
                              qMakePair(second, replayScript(QStringLiteral("<ClipboardOutput><ART>ORDER</ART></ClipboardOutput>"), true))}) {
        QFile file(entry.first);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(entry.second.toUtf8());
    }
    QString article = QStringLiteral("4711");
    // One menu for each of the two logins.
    mHost.setLoginAnswers({SessionReply::display(screen(QStringLiteral("LGDSP835"), QString())),
                           SessionReply::display(screen(QStringLiteral("LGDSP835"), QString()))});
    mHost.setTelegramResponder(replayHost(&article));
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")},
                                            {QStringLiteral("TestXML"), first + QLatin1Char(';') + second},
                                            {QStringLiteral("Testmodus"), QStringLiteral("1")}});
    QSignalSpy next(instance, &GUIInstanceInterface::createNewSession);
    instance->startInstance();
    // The first script keeps the article the host showed and asks for a session for the second.
    ZAV_TRY_COMPARE(next.count(), 1);
    QHash<QString, QVariant> parameters = next.first().first().toHash();
    QCOMPARE(parameters.value(QStringLiteral("TestXML")).toString(), second);
    QCOMPARE(parameters.value(QStringLiteral("Testmodus")).toInt(), 1);
    // After the first script only one is left, so the request names it in TestXML and carries no
    // sequence.
    QVERIFY(!parameters.contains(QStringLiteral("TestSequenz")));

    // The second session: the host's form comes empty, the replay fills it from the clipboard.
    article.clear();
    // The credentials are set here for the new session; insert() replaces a value that is already
    // there.
    parameters.insert(QStringLiteral("UserName"), QStringLiteral("anna"));
    parameters.insert(QStringLiteral("Password"), QStringLiteral("Geheim1"));
    // The first session has sent a form as well. Counting from here keeps its telegram out of the
    // search below.
    const int before = mHost.telegrams().size();
    ZAVGUIInstance *following = newInstance(parameters);
    TestManager *manager = following->getTestManager();
    QVERIFY(manager);
    // The clipboard is already filled when the instance has been created, before its session
    // starts.
    QCOMPARE(manager->getClipboard().value(QStringLiteral("ORDER")), QStringLiteral("4711"));
    QSignalSpy ipc(following, &GUIInstanceInterface::receivedIPCAction);
    following->startInstance();
    ZAV_TRY_COMPARE(ipc.count(), 1);
    QVERIFY(ipc.first().first().toString().endsWith(QStringLiteral("_OK.html")));
    QByteArray sent;
    for (const SessionTelegram &telegram : mHost.telegrams().mid(before)) {
        if (telegram.payload.contains("<ROOT") && telegram.payload.contains("LGDSP100"))
            sent = telegram.payload;
    }
    QVERIFY(sent.contains("<ART>4711</ART>"));
}

// "folder/prefix*" names the scripts from the first with that prefix on; the first one's session
// id becomes the session's.
void tst_TestManagerSession::scriptGroupNamesTheSessionId()
{
    const QString folder = mDir.filePath(QStringLiteral("group"));
    QVERIFY(QDir().mkpath(folder));
    // The file a1.xml sorts before the prefix g and has to be left out; g1.xml and g2.xml make up
    // the group.
    for (const QString &name : {QStringLiteral("a1.xml"), QStringLiteral("g1.xml"), QStringLiteral("g2.xml")}) {
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each script gets a session id of its own, made from its file name: g1.xml holds "GRPg1",
        // g2.xml "GRPg2". The id of the session then shows which script was read first.
        file.write(replayScript(QString()).replace(QStringLiteral("RPL"), QStringLiteral("GRP") + name.left(2)).toUtf8());
    }
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")},
                                            {QStringLiteral("TestXML"), folder + QStringLiteral("/g*")},
                                            {QStringLiteral("Testmodus"), QStringLiteral("1")}});
    TestManager *manager = instance->getTestManager();
    QVERIFY(manager);
    // The manager lists the scripts by canonical path, joined by semicolons as in a sequence given
    // by hand. The expected paths are made canonical too, since the temporary directory may be
    // reached through a symbolic link.
    QCOMPARE(manager->getTestXml(), QFileInfo(folder + QStringLiteral("/g1.xml")).canonicalFilePath() + QLatin1Char(';')
                                        + QFileInfo(folder + QStringLiteral("/g2.xml")).canonicalFilePath());
    QVERIFY(manager->isReportOpen());
    // (The session id is shown in capitals.)
    QVERIFY2(instance->getSessionID().startsWith(QStringLiteral("GRPG1")), qPrintable(instance->getSessionID()));
    finish(instance);
}

// QTEST_MAIN supplies the application object that the widgets need. The test class has Q_OBJECT
// but is defined in this source and not in a header, so its moc output has to be included after
// it.
QTEST_MAIN(tst_TestManagerSession)
#include "tst_testmanagersession.moc"
