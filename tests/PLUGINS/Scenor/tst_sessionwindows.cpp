// The windows of a GUI session against the host simulator on loopback: main and window-type
// displays replacing each other, the parts of each window (menus, docks, tool bars, host actions),
// titles, the status bar's labels and indicators, closing a window, the language switch and the
// break messages with their dialog.

#include "jobstate.h"
#include "breakmessagedialog.h"
#include "breakmessagedialogentry.h"
#include "beepsink.h"
#include "breakmessagestatusbarentry.h"
#include "comguises.h"
#include "configdialog.h"
#include "demohost.h"
#include "hostsimulator.h"
#include "defaultcominstance.h"
#include "dockkeyboard.h"
#include "dockmenu.h"
#include "dynamicdisplay.h"
#include "mdecontroldialog.h"
#include "duravo.h"
#include "logdisplay.h"
#include "logmodule.h"
#include "navigationtoolbar.h"
#include "objectsettings.h"
#include "scenor.h"
#include "screenhost.h"
#include "sessionhost.h"
#include "widgetstorage.h"
#include "zavcombreakmessage.h"
#include "zavconfig.h"
#include "zavguiinstance.h"
#include "zavaction.h"
#include "zavbuttonarea.h"
#include "zavlabel.h"
#include "zavmenuview.h"
#include "zavprogramfolder.h"
#include "zavstatusbar.h"
#include "zavsubdisplay.h"
#include "zavcontextmenu.h"
#include "zavdynamicpanel.h"
#include "zavtableview.h"
#include "zavxml.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavtreeview.h"
#include "zavtranslator.h"
#include "webaccess.h"

#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QProcess>
#include <QPageLayout>
#include <QPrinter>
#include <QDomDocument>
#include <QXmlAttributes>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <sys/stat.h>
#include <QCompleter>
#include <QVBoxLayout>
#include "testsupport.h"

using ZavHostSim::ScreenAnswer;
using ZavHostSim::ScreenHost;
using ZavHostSim::ScreenRequest;
using ZavHostSim::SessionHost;
using ZavHostSim::SessionReply;

namespace {

// Builds the payload of a display without contents. The three values go in as raw XML, so a caller
// writes entities itself, as printedDisplay does with "&amp;". The extra text follows the user
// attribute directly and therefore starts with a blank. Because user="USER" is fixed here, a
// second user attribute in it would make the document malformed; withBody covers that case. Tests
// later find the display under dds and fmt joined: "LGDSP835" and "MENU" become the window name
// "LGDSP835MENU".
QByteArray display(const QString &dds, const QString &fmt, const QString &extra = QString())
{
    return ScreenHost::document(
        QStringLiteral("<SubDisplay Name=\"D\" dds=\"%1\" fmt=\"%2\" user=\"USER\"%3/>").arg(dds, fmt, extra).toUtf8());
}

// The text is escaped, so markup in it travels as characters and comes back unchanged from the XML
// parser: "<b>" is sent as "&lt;b&gt;". The user goes in as it stands and must hold no XML
// characters. Session "OTHER1" and the date are fixed, since breakMessagesAreCollected compares
// the dialog's entries with exactly these values.
QByteArray breakMessage(const QString &text, const QString &user)
{
    return ScreenHost::document(QStringLiteral("<BreakMessage message=\"%1\" sendUser=\"%2\" sendSessionID=\"OTHER1\" "
                                               "sendDateTime=\"2026-03-04T05:06:07\"/>")
                                    .arg(text.toHtmlEscaped(), user)
                                    .toUtf8());
}

// The list holds guarded pointers, so a menu deleted meanwhile turns up as "(gone)" in the
// comparison and the test fails with a readable list instead of crashing.
QStringList namesOf(const QList<QPointer<QMenu>> &menus)
{
    QStringList names;
    for (const QPointer<QMenu> &menu : menus)
        names << (menu ? menu->objectName() : QStringLiteral("(gone)"));
    return names;
}

// Separators become "-", so that one list comparison covers the order of the actions and their
// grouping. The actions must be alive; unlike namesOf this takes plain pointers.
QStringList actionNames(const QList<QAction *> &actions)
{
    QStringList names;
    for (QAction *action : actions)
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

// Runs check on the first modal dialog or message box that opens, from within its own loop.
void onNextModal(std::function<void(QWidget *)> check)
{
    // The timer polls every 10 ms and has no parent: it deletes itself after the first visible
    // modal widget. Arm it before the call that opens the dialog, because a modal dialog runs its
    // own event loop inside that call and the timer is what gets a turn there. The check is called
    // once, for whichever modal comes first, so the callers test its type with qobject_cast.
    auto *timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, check]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the check runs: the check may close the dialog or spin the event loop,
        // and another timeout would then call it a second time. Deletion is deferred because this
        // lambda, with the check it holds, belongs to the timer's connection and is still running.
        timer->stop();
        timer->deleteLater();
        check(modal);
    });
    timer->start();
}

// Records the sounds asked for.
class RecordingBeeps : public BeepSink
{
public:
    // The sound types in the order they were asked for; errorKey looks for Duravo::Hand among
    // them.
    QList<int> played;
    void play(int type) override { played << type; }
};

// The display's user is "USER" unless the extra attributes name one (an attribute appears once).
QByteArray withBody(const QString &dds, const QString &fmt, const QString &body, const QString &extra = QString())
{
    // The search text starts with a blank, so that an attribute whose name merely ends in "user"
    // does not count. With the extra text ' user="ANNA"' the default is left out and the element
    // carries ANNA alone; without it the element gets USER. Two user attributes would not be
    // well-formed XML.
    const QString user = extra.contains(QLatin1String(" user=")) ? QString() : QStringLiteral(" user=\"USER\"");
    // The body is placed between the tags unchanged and has to be well-formed by itself. The
    // multi-argument arg() replaces the five places in one pass, so a percent sign with a digit
    // inside a value is not taken for another place.
    return ScreenHost::document(QStringLiteral("<SubDisplay Name=\"D\" dds=\"%1\" fmt=\"%2\"%3%4>%5</SubDisplay>")
                                    .arg(dds, fmt, user, extra, body)
                                    .toUtf8());
}

// Lists the keys in the order the bar holds them and passes over actions that are not a ZAVAction,
// so a test can compare the function keys without naming the bar's other actions.
QStringList keyNames(NavigationToolBar *bar)
{
    QStringList names;
    for (QAction *action : bar->actions()) {
        if (qobject_cast<ZAVAction *>(action))
            names << action->objectName();
    }
    return names;
}

// A sender of host traffic, as a session object or a service object is one.
class TrafficSender : public QObject
{
    Q_OBJECT

signals:
    // The receiving slot keeps count by sender: 0 puts the sender among the transmitting ones, 1
    // and 2 take it out again. transmissionTable walks through the combinations with two of these
    // objects.
    void signalTransmissionStateChanged(int state);
};

} // namespace

// The tests share one plug-in, one simulated host and two configurations, made once in
// initTestCase. init() resets the scripted answers of the host before a test, and cleanup() ends
// the sessions the test started and waits until they are gone. What a test changes beyond that,
// such as single settings, the log level or the host's screen responder, it has to put back
// itself, since the next test in declaration order meets the same objects.
class tst_SessionWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void dynamicPanelsOfASuperUser();
    void startActionAddsAChartPanelToTheFocusedTable();
    void cleanup();

    void displaysReplaceEachOther_data();
    void displaysReplaceEachOther();
    void mobileSessionsNeverOpenASecondWindow();
    void mainWindowParts_data();
    void mainWindowParts();
    void windowTypeDisplayParts();
    void titleAndSessionProperties();
    void keyboardRequestsOfADisplay_data();
    void keyboardRequestsOfADisplay();
    void statusBarLabels_data();
    void statusBarLabels();
    void displaysOwnStatusBar();
    void statusBarIndicators_data();
    void statusBarIndicators();
    void indicatorsMoveToTheLastFilledStatusBar();
    void statusBarKeepsItsWidthWithTheMarks();
    void focusOfMenuAndOtherDisplays();
    void objectsOfADisplaySendReturnDataOnce();
    void functionKeysInTheNavigationBar();
    void mobileFunctionKeys();
    void errorKey_data();
    void errorKey();
    void popUpAfterTheWindow();
    void closingAWindowTypeDisplaySendsItsCancelKey();
    void languageSwitch();
    void closingAWindow_data();
    void closingAWindow();
    void fatalErrorClosesTheLastWindow_data();
    void fatalErrorClosesTheLastWindow();
    void breakMessagesAreCollected();
    void breakMessageWhileTheDialogIsOpen();
    void breakMessageTextIsPlain();
    void breakMessageHandsTheKeyboardBack_data();
    void breakMessageHandsTheKeyboardBack();
    void treeContextMenuFromItsButtonArea();
    void menuTreeInTheDockSendsItsMenuRequest();

    void transmissionTable();
    void clipboardPerWidgetType_data();
    void clipboardPerWidgetType();

    void demoHostRound();
    void demoHostRounds();
    void keyboardLayoutFromTheHostsFileServer_data();
    void keyboardLayoutFromTheHostsFileServer();
    void styleForTheHost_data();
    void styleForTheHost();
    void languageChangeRetitlesMenusAndActions();
    void sessionParametersOfMobileStartTypes();
    void settingsDialogFromASession();
    void helpAddress_data();
    void helpAddress();
    void helpBrowserArguments_data();
    void helpBrowserArguments();
    void externalHelpBrowserGetsItsArguments();
    void printedDisplay();
    void displayInformation_data();
    void displayInformation();

    void breakDialogEntries();
    void breakDialogEntryKeepsItsPartsApart();
    void breakDialogReadAllAndGarbage();
    void breakDialogUnreadAgainStays();
    void breakDialogLabelClick();

private:
    // Without a first display the session opens with LGDSP835 in format MENU, which many tests
    // take as the main window "LGDSP835MENU". Returns when that window is on the stack.
    ZAVGUIInstance *startInstance(const QString &startType = QStringLiteral("KRT"),
                                  const QByteArray &first = QByteArray());
    void push(ZAVGUIInstance *instance, const QByteArray &payload);

    // Holds the two configuration files, the profile path given to the plug-in and the files
    // single tests write; QTemporaryDir removes it with the test object.
    QTemporaryDir mDir;
    // The host's responders keep pointing at the demonstration hosts installed in it: they live as
    // long as the host, so a late telegram of an ended test never reaches a freed one.
    std::vector<std::unique_ptr<ZavHostSim::DemoHost>> mDemoHosts;
    // Stands after mDemoHosts on purpose: members are destroyed in reverse order, so the host goes
    // before the demonstration hosts its responders point at.
    SessionHost mHost;
    // The plug-in gets these two configurations as plain pointers, so they have to outlive it;
    // cleanupTestCase deletes the plug-in while both still exist. Changing a value here changes
    // what the running instances read next.
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    // Owned by this object: created in initTestCase and deleted in cleanupTestCase.
    Scenor *mPlugin = nullptr;
    // Instances a test has started or created. The pointers are guarded because an instance that
    // finishes can be gone before cleanup() looks at it. A test that calls createInstance itself
    // has to append the result here too.
    QList<QPointer<ZAVGUIInstance>> mInstances;
};

// Prepares what the tests share. The order counts: the host must be listening before its port can
// be written to the configuration, and the plug-in needs both configurations before init().
void tst_SessionWindows::initTestCase()
{
    // Signal arguments of these types are stored as QVariant by QSignalSpy, which needs them
    // registered. fatalErrorClosesTheLastWindow reads the session states back out of a spy this
    // way.
    qRegisterMetaType<COMGUISES::SessionStates>("COMGUISES::SessionStates");
    qRegisterMetaType<WidgetStorage *>("WidgetStorage*");
    qRegisterMetaType<BreakMessageDialogEntry::MessageState>("BreakMessageDialogEntry::MessageState");
    // Test mode moves the writable standard locations away from the user's real ones, so a run
    // neither reads nor changes the settings and data of the person running it.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    ZAVTranslator::setLanguageChangeEventTime(0);
    // A fixed address in place of the machine's own ones makes the tests independent of the
    // network interfaces present. cleanupTestCase takes the source away again.
    Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.5.10"))}; });
    QVERIFY(mHost.start(0, true));
    // Until a test or a demonstration host installs its own responder, screen requests are refused
    // with an error. The demonstration tests put this same responder back at their end, because
    // init() does not reset it.
    mHost.screenHost()->setResponder([](const ScreenRequest &) {
        return ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("unknown"));
    });
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mGlobal->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    // The port is asked of the running host rather than fixed, so the tests do not depend on a
    // certain port being free. helpAddress overwrites this setting and the host name above and
    // restores both.
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost.port()));
    mGlobal->setValue(QStringLiteral("KeepAlive"), QStringLiteral("20"));
    mGlobal->setValue(QStringLiteral("LoginGuardTimer"), QStringLiteral("20"));
    mGlobal->setValue(QStringLiteral("KillSession"), 5);
    mGlobal->setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    mInstance->setValue(QStringLiteral("SessionIDAutomatic"), 0);
    mInstance->setValue(QStringLiteral("SessionID"), QStringLiteral("WIN"));
    // The configurations have to be set before init() runs. The profile name given there, "Lager",
    // comes back in the window titles: titleAndSessionProperties expects the suffix "[KRT@Lager]".
    mPlugin = new Scenor();
    mPlugin->setConfig(mGlobal.get(), mInstance.get());
    mPlugin->setPluginPath(mDir.path());
    mPlugin->init({{QStringLiteral("ProfilePath"), mDir.path()},
                   {QStringLiteral("Caller"), QStringLiteral("Marvolt")},
                   {QStringLiteral("ProfileName"), QStringLiteral("Lager")},
                   {QStringLiteral("Version"), QStringLiteral("KRT")}});
}

// The plug-in goes first, while the configurations it points to and the host its sessions talk to
// are still there; then the host stops and the address source is cleared.
void tst_SessionWindows::cleanupTestCase()
{
    delete mPlugin;
    mHost.stop();
    Duravo::setLocalAddressSource({});
}

// Gives a test a host without history and without scripted replies, so an answer prepared by one
// test does not serve the next. closingAWindow, for example, waits for a login count of exactly 1.
// The start type and the SSL switch are removed because tests set them in the shared
// configurations.
void tst_SessionWindows::init()
{
    mHost.clear();
    mHost.setLoginAnswers({});
    mHost.setLoginResponder({});
    mHost.setTelegramResponder({});
    mInstance->remove(QStringLiteral("StartType"));
    mGlobal->remove(QStringLiteral("UseSSL"));
}

// Runs after a test whether it passed or failed. It ends the sessions still open and then lets the
// event loop run until the plug-in has no instance left. An instance without a session is passed
// over here, which is why tests that create one without starting it call shutdown() themselves;
// otherwise the wait below would run out.
void tst_SessionWindows::cleanup()
{
    for (const QPointer<ZAVGUIInstance> &instance : qAsConst(mInstances)) {
        if (instance && instance->getState() != ZAVInstanceInterface::Finished && instance->getSession())
            instance->getSession()->slotTerminateSession();
    }
    // Emptied before the waits, so that the next test starts with its own list even when one of
    // them fails and leaves this function early.
    mInstances.clear();
    // There may be no usage timer, hence the test for null.
    if (mPlugin->getUsageTimer())
        mPlugin->getUsageTimer()->stop();
    // Ending a session takes turns of the event loop, so both conditions are waited for. The
    // argument false asks for the break-message dialog without creating one. The dialog is shared
    // by the sessions, and messages left in it would otherwise be counted in the next test.
    ZAV_TRY_VERIFY(mPlugin->getInstances().isEmpty());
    ZAV_TRY_VERIFY(!ZAVGUIInstance::breakMessageDialog(false));
    // The demo host's answers end with an "Exit" telegram; the other tests' host hangs up.
    mHost.screenHost()->setExitBeforeClose(false);
}

// The start type is written before createInstance, as the instance takes it from the
// configuration, and the login answer is queued before startInstance, as the session logs in from
// there. The login is answered with the first display, which becomes the one window on the stack.
ZAVGUIInstance *tst_SessionWindows::startInstance(const QString &startType, const QByteArray &first)
{
    mInstance->setValue(QStringLiteral("StartType"), startType);
    mHost.setLoginAnswers({SessionReply::display(first.isEmpty() ? display(QStringLiteral("LGDSP835"), QStringLiteral("MENU"))
                                                                 : first)});
    auto *instance = qobject_cast<ZAVGUIInstance *>(
        mPlugin->createInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                 {QStringLiteral("Password"), QStringLiteral("Geheim1")}}));
    // Registered before it starts, so that cleanup() ends the session even if the first window
    // fails to appear.
    mInstances.append(instance);
    instance->startInstance();
    // The wait stands in a lambda called on the spot because Qt's checking macros leave with a
    // plain return, which a function returning a pointer cannot contain. A failed wait is recorded
    // but leaves the lambda alone: the instance is still returned, and the test goes on with it.
    [&]() { ZAV_TRY_VERIFY(instance->getWidgetStack().size() == 1); }();
    return instance;
}

// A display or message that the host sends on its own; returns once it has been handled.
void tst_SessionWindows::push(ZAVGUIInstance *instance, const QByteArray &payload)
{
    // The spy is set up before sending, so the signal cannot come too early to be seen. Only a
    // payload with a SubDisplay is waited for, up to ten seconds; for other payloads the function
    // returns directly after sending. As the check returns from this function alone, the calling
    // test continues after a failure.
    QSignalSpy handled(instance->getSession(), &COMGUISES::changeWidget);
    mHost.sendToSessions(payload);
    if (payload.contains("<SubDisplay"))
        QVERIFY(handled.wait(10000));
}

// --- display change -----------------------------------------------------------------------------

// --- dynamic display ------------------------------------------------------------------------------

void tst_SessionWindows::dynamicPanelsOfASuperUser()
{
    // Walks a dynamic panel through its life: it arrives inside a display, its attributes are
    // edited through its signals, the edited document is laid over the display, and finally it is
    // deleted on the host.
    ZAVGUIInstance *instance = startInstance(QStringLiteral("KRT"));
    COMGUISES *session = instance->getSession();
    // The right is set directly in the session's global parameters, without a user profile from
    // the host.
    session->getObjectSettings()->getGlobalParams()->insert(QStringLiteral("IsSuperUser"), true);
    // The DynDisplay part carries a second, small document that is merged into the display: the
    // panel DP1 goes before the label L1 and takes it in. The folder "DEVICE" is not used on the
    // screen here, but it has to come back in the delete request further down.
    push(instance, ScreenHost::document(
                       "<SubDisplay Name=\"D\" dds=\"DYN1\" fmt=\"F\" user=\"USER\"><Label Name=\"L1\" T=\"x\"/>"
                       "<DynDisplay folder=\"DEVICE\"><SubDisplay Name=\"D\"><DynamicPanel Name=\"DP1\" "
                       "insertBefore=\"L1\" includeObject=\"L1\"/></SubDisplay></DynDisplay></SubDisplay>"));
    ZAV_TRY_VERIFY(session->getCurrentDisplay()
                && session->getCurrentDisplay()->findChild<ZAVDynamicPanel *>(QStringLiteral("DP1")));
    auto *panel = session->getCurrentDisplay()->findChild<ZAVDynamicPanel *>(QStringLiteral("DP1"));
    // The session's dynamic display holds the tree that the panel's signals read and change. The
    // emit expressions below have values because the signals are answered by a directly connected
    // slot.
    DynamicDisplay *dynamic = session->getDynamicDisplay();

    // The panel's questions are answered at once, its edits reach the dynamic display's tree.
    QCOMPARE(emit panel->signalGetNewItemName(QStringLiteral("DiagrelEditor")), QStringLiteral("DiagrelEditor001"));
    QCOMPARE(emit panel->signalGetModelModified(), false);
    // Item name, attribute and value, in this order: the element of DP1 in the tree then has
    // fullscreen="L1". The modified mark was false just before and is true afterwards, so it
    // follows this one edit.
    emit panel->signalChangeToModel(QStringLiteral("DP1"), QStringLiteral("fullscreen"), QStringLiteral("L1"));
    QVERIFY(dynamic->getModel()->findObjectItem(QStringLiteral("DP1")));
    QCOMPARE(dynamic->getModel()->findObjectItem(QStringLiteral("DP1"))->getDomElement().attribute(
                 QStringLiteral("fullscreen")),
             QStringLiteral("L1"));
    QCOMPARE(emit panel->signalGetModelModified(), true);
    // A refresh lays the edited document over the display.
    emit panel->signalRefreshDynDSP();
    QVERIFY(session->getDynamicDocument().contains("fullscreen=\"L1\""));

    // Removing it asks, deletes it on the host and shows the display without it.
    DynamicDisplay::setQuestionRunner([](QMessageBox &box) { box.button(QMessageBox::Yes)->click(); });
    // The runner set above presses Yes on the box without running it, so this call does not stop
    // to wait for a user.
    instance->removeDynDSP();
    // Put back before the checks below: a failing check leaves the test at once, and later tests
    // would then answer their questions with Yes.
    DynamicDisplay::setQuestionRunner(nullptr);
    // The request travels to the host and is waited for. It names the action DELETE and the folder
    // of the document, taken from the display sent at the beginning.
    ZAV_TRY_VERIFY(!mHost.telegrams().isEmpty() && mHost.telegrams().last().controlType == QLatin1String("DynDisplay"));
    QCOMPARE(mHost.telegrams().last().attributes.value(QStringLiteral("action")), QStringLiteral("DELETE"));
    QCOMPARE(mHost.telegrams().last().attributes.value(QStringLiteral("folder")), QStringLiteral("DEVICE"));
    ZAV_TRY_VERIFY(session->getCurrentDisplay()
                && !session->getCurrentDisplay()->findChild<ZAVDynamicPanel *>(QStringLiteral("DP1")));
    // After the removal no dynamic document is left, so a later start would begin with a new one.
    QVERIFY(dynamic->getDocument().isNull());
}

void tst_SessionWindows::startActionAddsAChartPanelToTheFocusedTable()
{
    // The start action works on the table that has the focus. The test therefore brings up a
    // display with a table, gives it the focus and provides the template and the catalogue of
    // object types from which the new document is made.
    ZAVGUIInstance *instance = startInstance(QStringLiteral("KRT"));
    COMGUISES *session = instance->getSession();
    push(instance, ScreenHost::document("<SubDisplay Name=\"D\" dds=\"DYN2\" fmt=\"F\" user=\"USER\">"
                                        "<Table Name=\"T\" rows=\"1\" cols=\"2\" header=\"1\"><H C=\"1\" T=\"A\"/>"
                                        "<H C=\"2\" T=\"B\"/></Table></SubDisplay>"));
    ZAV_TRY_VERIFY(session->getCurrentDisplay() && session->getCurrentDisplay()->findChild<ZAVTableView *>(QStringLiteral("T")));
    auto *table = session->getCurrentDisplay()->findChild<ZAVTableView *>(QStringLiteral("T"));
    QWidget *window = table->window();
    // QApplication::focusWidget() belongs to the active window, so the window is shown and made
    // active first. The wait makes sure that the focus has really arrived before the action looks
    // for it.
    window->show();
    QApplication::setActiveWindow(window);
    table->setFocus();
    ZAV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(table));
    DynamicDisplay *dynamic = session->getDynamicDisplay();
    // The template folder is the test's own, with one small template. The text "#SubDSPXXX#" in it
    // is a marker within the name, not the name of a display.
    QTemporaryDir templates;
    QFile file(templates.filePath(QStringLiteral("templateDynDSP.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<DynDisplay><SubDisplay Name=\"#SubDSPXXX#\"/></DynDisplay>");
    // Closed before anything reads it, so that the buffered text is in the file. The catalogue
    // below is closed for the same reason.
    file.close();
    dynamic->setTemplateFolder(templates.path());
    // The object tree knows the types of its catalogue (read from the plug-in folder at start).
    QFile catalogue(templates.filePath(QStringLiteral("objects.xml")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("<ROOT><ObjectAttributes>"
                    "<SubDisplay><Groups><General><Attribute name=\"Name\" type=\"string\"/></General></Groups></SubDisplay>"
                    "<DynamicPanel><Groups><General><Attribute name=\"Name\" type=\"string\"/>"
                    "<Attribute name=\"layout\" type=\"string\"/><Attribute name=\"insertBefore\" type=\"string\"/>"
                    "<Attribute name=\"includeObject\" type=\"string\"/></General></Groups></DynamicPanel>"
                    "</ObjectAttributes></ROOT>");
    catalogue.close();
    // The catalogue is a static of the process and used by other tests as well. The copy keeps the
    // former tree alive, the static gets an empty document to be filled from the test's folder,
    // and the guard puts the former one back on whichever way the test is left.
    const QDomDocument before = ZAVXml::sDocObjectAttributes;
    ZAVXml::sDocObjectAttributes = QDomDocument();
    QVERIFY(!ZAVXml::readObjectAttributesFromFiles(templates.path()).isNull());
    auto restore = qScopeGuard([before] { ZAVXml::sDocObjectAttributes = before; });

    // Without the super-user right the action does nothing.
    instance->startDynDSP();
    // No model means that no document was begun at all, so the call without the right leaves
    // nothing behind that the next call could trip over.
    QVERIFY(!dynamic->getModel());

    session->getObjectSettings()->getGlobalParams()->insert(QStringLiteral("IsSuperUser"), true);
    instance->startDynDSP();
    QVERIFY(dynamic->getModel());
    // The new document counts as modified straight away, since it exists in the session and has
    // not been saved on the host.
    QVERIFY(dynamic->slotGetModelModified());
    // The file is named after the display's dds alone; the format "F" of the display sent above is
    // not part of it.
    QCOMPARE(dynamic->getDisplayFileName(), QStringLiteral("DYN2"));
    const QDomNodeList panels = dynamic->getDocument().elementsByTagName(QStringLiteral("DynamicPanel"));
    // On failure the whole document is printed, which shows what the template and the catalogue
    // were turned into.
    QVERIFY2(panels.size() == 1, dynamic->getDocument().toByteArray(1).constData());
    const QDomElement panel = panels.at(0).toElement();
    QCOMPARE(panel.attribute(QStringLiteral("includeObject")), QStringLiteral("T"));
    // The refresh laid it over the display: the panel takes the table in.
    ZAV_TRY_VERIFY(session->getCurrentDisplay()
                && session->getCurrentDisplay()->findChild<ZAVDynamicPanel *>(panel.attribute(QStringLiteral("Name"))));
    auto *shown = session->getCurrentDisplay()->findChild<ZAVDynamicPanel *>(panel.attribute(QStringLiteral("Name")));
    // The table is looked for below the panel, not below the display, which proves that it was
    // moved into the panel. It is fetched again by name, as the refreshed display need not hold
    // the widget found at the start.
    QVERIFY(shown->findChild<ZAVTableView *>(QStringLiteral("T")));
}

// A row gives the displays pushed one after the other and what must be true at the end: the names
// on the window stack and how many windows were added, removed or changed on the way. The first
// display of the session is LGDSP835MENU and is not counted, since the spies are set up after it.
void tst_SessionWindows::displaysReplaceEachOther_data()
{
    QTest::addColumn<QStringList>("sequence"); // "name" for a main display, "*name" for a window-type one
    QTest::addColumn<QStringList>("stack");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("changed");
    // The exit action is enabled while the main window is alone and disabled while a window-type
    // display lies above it.
    QTest::addColumn<bool>("exitEnabled");

    QTest::newRow("a main display replaces the main window's content")
        << QStringList{"NEXT"} << QStringList{"LGDSP835NEXT"} << 0 << 0 << 1 << true;
    QTest::newRow("a window-type display opens a second window")
        << QStringList{"*POPUP"} << QStringList{"LGDSP835MENU", "LGDSP835POPUP"} << 1 << 0 << 0 << false;
    QTest::newRow("the same window-type display replaces the upper window's content")
        << QStringList{"*POPUP", "*POPUP"} << QStringList{"LGDSP835MENU", "LGDSP835POPUP"} << 1 << 0 << 1 << false;
    // POPUP opens a window (one added). OTHER has a different name, so the upper window is removed
    // and a new one opened: two added and one removed in total. The main window's content stays,
    // hence no change.
    QTest::newRow("another window-type display replaces the upper window")
        << QStringList{"*POPUP", "*OTHER"} << QStringList{"LGDSP835MENU", "LGDSP835OTHER"} << 2 << 1 << 0 << false;
    // POPUP is added and then removed by the main display, which afterwards changes the content of
    // the main window: one of each. The exit action is free again because a single window is left.
    QTest::newRow("a main display closes the upper window first")
        << QStringList{"*POPUP", "NEXT"} << QStringList{"LGDSP835NEXT"} << 1 << 1 << 1 << true;
    // The name decides before the window mark does: "MENU" gives LGDSP835MENU, the name of the
    // main window, so the content is replaced there although the display asks for a window of its
    // own.
    QTest::newRow("a window-type display named like the main window replaces its content")
        << QStringList{"*MENU"} << QStringList{"LGDSP835MENU"} << 0 << 0 << 1 << true;
}

// Pushes the displays of the row, then compares the stack, the counts of the three signals and the
// exit action. Since push waits for the display to be handled, a step has taken effect before the
// next one is sent.
void tst_SessionWindows::displaysReplaceEachOther()
{
    QFETCH(QStringList, sequence);
    QFETCH(QStringList, stack);
    QFETCH(int, added);
    QFETCH(int, removed);
    QFETCH(int, changed);
    QFETCH(bool, exitEnabled);

    ZAVGUIInstance *instance = startInstance();
    // Kept to show that the main window's storage is the same object to the end: a new main
    // display changes its content and does not replace it.
    WidgetStorage *main = instance->getWidgetStack().first();
    QSignalSpy addSpy(instance, &GUIInstanceInterface::addWidgetStorage);
    QSignalSpy removeSpy(instance, &GUIInstanceInterface::removeWidgetStorage);
    QSignalSpy changeSpy(instance, &GUIInstanceInterface::changedWidgetStorage);
    QList<QPointer<QWidget>> shown;
    for (const QString &step : sequence) {
        const bool window = step.startsWith(QLatin1Char('*'));
        // A step with the star loses it and gets window="1": "*POPUP" becomes the format POPUP as
        // a window, "NEXT" stays a main display.
        push(instance, display(QStringLiteral("LGDSP835"), window ? step.mid(1) : step,
                               window ? QStringLiteral(" window=\"1\"") : QString()));
        // The guarded pointer turns null if the widget is deleted, which the check after the
        // deferred deletions relies on.
        shown << instance->getWidgetStack().last()->getWidget();
    }
    QStringList names;
    for (WidgetStorage *window : instance->getWidgetStack())
        names << window->getName();
    QCOMPARE(names, stack);
    QCOMPARE(instance->getWidgetStack().first(), main);
    QCOMPARE(addSpy.size(), added);
    QCOMPARE(removeSpy.size(), removed);
    QCOMPARE(changeSpy.size(), changed);
    QAction *exitAction = nullptr;
    for (QAction *action : instance->getActions()) {
        if (action->objectName() == QLatin1String("fileExitAction"))
            exitAction = action;
    }
    QVERIFY(exitAction);
    QCOMPARE(exitAction->isEnabled(), exitEnabled);
    // The display shown stays; every window's widget is the display it names.
    QTest::qWait(0);
    // Widgets given to deleteLater() are destroyed here and now. A display still in use that had
    // been marked for deletion by mistake would be gone afterwards, and its pointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(shown.last());
    for (WidgetStorage *window : instance->getWidgetStack()) {
        auto *widget = qobject_cast<ZAVSubDisplay *>(window->getWidget());
        QVERIFY(widget);
        // The link holds in both directions: the storage knows its display and the display knows
        // its window. This has to be right for upper and lower windows alike.
        QCOMPARE(widget->getWindow(), window);
    }
    // Rows that end with a content change must have all bits of the mask set in the last window;
    // further bits may be set as well. In rows with two windows the last one is the upper.
    if (changed) {
        const WidgetStorage::States expected(0x518);
        QVERIFY((instance->getWidgetStack().last()->getChangedStates() & expected) == expected);
    }
}

// Mobile sessions show one window. A display that asks for its own window lands in it, and the
// menus are gathered in one application menu that owns them.
void tst_SessionWindows::mobileSessionsNeverOpenASecondWindow()
{
    ZAVGUIInstance *instance = startInstance(QStringLiteral("MDE"));
    push(instance, display(QStringLiteral("LGDSP835"), QStringLiteral("POPUP"), QStringLiteral(" window=\"1\"")));
    QCOMPARE(instance->getWidgetStack().size(), 1);
    QCOMPARE(instance->getWidgetStack().first()->getName(), QStringLiteral("LGDSP835POPUP"));
    // The re-sent tool-bar request hands the display shown over again: it is never thrown away.
    QPointer<QWidget> current = instance->getWidgetStack().first()->getWidget();
    // The request passes the current display through the same code as a newly arrived one. Code
    // that throws away the old display has to notice that old and new are the same object; the
    // next lines carry out deferred deletions to bring a mistake to light.
    instance->getSession()->slotUpdateToolBar();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(current);
    QCOMPARE(instance->getWidgetStack().first()->getWidget(), current.data());

    // The menus moved into the application menu are no longer the window's: they go with it.
    QMenu *application = instance->getApplicationMenu();
    QVERIFY(application);
    QList<QPointer<QMenu>> menus;
    for (QMenu *menu : {instance->getFileMenu(), instance->getEditMenu(), instance->getViewMenu()}) {
        QVERIFY(menu);
        QCOMPARE(menu->parent(), application);
        // Giving a widget a new parent resets its window flags unless they are passed along. A
        // menu that lost the popup flag would be drawn as a part of its parent instead of opening
        // by itself.
        QVERIFY(menu->windowFlags().testFlag(Qt::Popup));
        menus << menu;
    }
    // The three menus are children of the application menu, so Qt deletes them with it. The
    // guarded pointers prove that nothing else holds them back.
    delete application;
    for (const QPointer<QMenu> &menu : qAsConst(menus))
        QVERIFY(menu.isNull());
}

// The last two columns are sets of bits for the actions a window wants in its tool bar and its
// menus. The menu set is the same for the three start types; the tool-bar set is smaller for MFS.
// MDE differs in its list of menus, which is empty for the window.
void tst_SessionWindows::mainWindowParts_data()
{
    QTest::addColumn<QString>("startType");
    QTest::addColumn<QStringList>("menus");
    QTest::addColumn<int>("toolBarActions");
    QTest::addColumn<int>("menuActions");

    const int allMenu = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x40 | 0x80 | 0x2000 | 0x400 | 0x800 | 0x10000;
    QTest::newRow("KRT") << "KRT" << QStringList{"mFileMenu", "mEditMenu", "mViewMenu"}
                         << (0x1 | 0x400 | 0x10000 | 0x4 | 0x8 | 0x10 | 0x200 | 0x2000) << allMenu;
    QTest::newRow("MFS asks only for new instance, help and wiki help in the tool bar")
        << "MFS" << QStringList{"mFileMenu", "mEditMenu", "mViewMenu"} << (0x1 | 0x400 | 0x10000) << allMenu;
    QTest::newRow("MDE keeps its menus in the application menu")
        << "MDE" << QStringList{} << (0x1 | 0x400 | 0x10000 | 0x4 | 0x8 | 0x10 | 0x200 | 0x2000) << allMenu;
}

// Compares the parts of the first window with what the start type asks for. Lists are compared
// whole, so an added, missing or moved part shows.
void tst_SessionWindows::mainWindowParts()
{
    QFETCH(QString, startType);
    QFETCH(QStringList, menus);
    QFETCH(int, toolBarActions);
    QFETCH(int, menuActions);

    ZAVGUIInstance *instance = startInstance(startType);
    WidgetStorage *window = instance->getWidgetStack().first();
    QCOMPARE(namesOf(window->getMenues()), menus);
    QCOMPARE(int(window->getToolBarActions()), toolBarActions);
    QCOMPARE(int(window->getMenuActions()), menuActions);

    QVERIFY(instance->getEditMenu());
    QCOMPARE(actionNames(instance->getEditMenu()->actions()),
             QStringList({"editCcutAction", "editCopyAction", "editPasteAction", "-", "displayInfoAction", "printPreview",
                          "editColorAction", "editConfigAction"}));
    QList<QDockWidget *> docks;
    for (const QPointer<QDockWidget> &dock : window->getDockWidgets())
        docks << dock.data();
    // The docks are compared as pointers: the window must hold the instance's own docks in this
    // order, not others that happen to look alike. The first display brings no menu, and the menu
    // dock cannot be switched on from its toggle action.
    QCOMPARE(docks, QList<QDockWidget *>({instance->getMenuDock(), instance->getNumericKeyboardDock(),
                                          instance->getAlphaKeyboardDock()}));
    QVERIFY(!instance->getMenuDock()->toggleViewAction()->isEnabled());

    QStringList bars;
    for (const QPointer<QToolBar> &bar : window->getToolBars())
        bars << bar->objectName();
    // Other tests depend on this order: they take the first tool bar as the navigation bar and
    // index 1 as the edit bar.
    QCOMPARE(bars, QStringList({"navigationToolBar", "editToolBar", "KeyboardToolBar"}));
    QToolBar *edit = window->getToolBars().at(1);
    QCOMPARE(actionNames(edit->actions()),
             QStringList({"editCcutAction", "editCopyAction", "editPasteAction", "editColorAction", "-", "editConfigAction"}));
    QCOMPARE(edit->property("PGTID").toString(), QStringLiteral("PGM2706"));
    QVERIFY(!edit->isFloatable());
    // The keyboard bar has no actions of its own. It offers the toggle actions of the two keyboard
    // docks, so a dock closed by other means also changes the button.
    QCOMPARE(window->getToolBars().at(2)->actions(),
             QList<QAction *>({instance->getNumericKeyboardDock()->toggleViewAction(),
                               instance->getAlphaKeyboardDock()->toggleViewAction()}));
    QCOMPARE(window->getGroupId(), QStringLiteral("Instance"));
    QVERIFY(window->getStates().testFlag(WidgetStorage::WidgetResizable));
    QVERIFY(window->getStates().testFlag(WidgetStorage::TabbedView));
    // Mobile windows do without the window's tool bar; the other start types have it.
    QCOMPARE(window->getStates().testFlag(WidgetStorage::WindowToolBar), startType != QLatin1String("MDE"));
    QCOMPARE(window->property("StartType").toString(), startType);

    auto *navigation = qobject_cast<NavigationToolBar *>(window->getToolBars().first().data());
    QVERIFY(navigation);
    if (startType == QLatin1String("MDE")) {
        QVERIFY(instance->getApplicationMenu());
        QCOMPARE(instance->getApplicationMenu()->objectName(), QStringLiteral("applicationMenu"));
        // The application menu lists the menus' own actions as its entries, in the order file,
        // edit, view. In a mobile session the direct-input line is hidden as well, even though the
        // first display is a menu display.
        QCOMPARE(instance->getApplicationMenu()->actions(),
                 QList<QAction *>({instance->getFileMenu()->menuAction(), instance->getEditMenu()->menuAction(),
                                   instance->getViewMenu()->menuAction()}));
        QVERIFY(!navigation->getDirectLineAction()->isVisible());
    } else {
        QVERIFY(!instance->getApplicationMenu());
    }
}

// A window-type display gets a reduced set of parts: no menus, keyboard docks of its own, the
// short edit bar, and a group that ties it to the main window.
void tst_SessionWindows::windowTypeDisplayParts()
{
    ZAVGUIInstance *instance = startInstance();
    // Shown before the second window opens, because the new window copies this state: its own
    // alpha dock starts visible while the numeric one does not.
    instance->getAlphaKeyboardDock()->show();
    push(instance, display(QStringLiteral("LGDSP835"), QStringLiteral("POPUP"), QStringLiteral(" window=\"1\"")));
    WidgetStorage *window = instance->getWidgetStack().last();
    QVERIFY(window->getMenues().isEmpty());
    QCOMPARE(int(window->getToolBarActions()), 0);
    QCOMPARE(int(window->getMenuActions()), 0);
    QStringList docks;
    for (const QPointer<QDockWidget> &dock : window->getDockWidgets())
        docks << dock->objectName();
    QCOMPARE(docks, QStringList({"WindowDockNumericKeyboard", "WindowDockAlphaKeyboard"}));
    QCOMPARE(window->getDockWidgets().at(1)->property("Visible"), QVariant(true));
    // toBool() accepts a property that is false as well as one that was not set, while the check
    // on the alpha dock above demands a real true.
    QVERIFY(!window->getDockWidgets().at(0)->property("Visible").toBool());
    QVERIFY(window->getDockWidgets().at(0)->property("InitDockOutState").toBool());
    QStringList edit;
    for (QAction *action : window->getToolBars().at(1)->actions())
        edit << action->objectName();
    // Compared with the main window's edit bar, the colour action, the separator and the settings
    // action are missing.
    QCOMPARE(edit, QStringList({"editCcutAction", "editCopyAction", "editPasteAction"}));
    QCOMPARE(window->getGroupId(), QStringLiteral("Window"));
    // The parent group is the group id of the main window, which mainWindowParts checks as
    // "Instance". Together with the window modality it makes the new window block the one it
    // belongs to.
    QCOMPARE(window->getGroupIdParent(), QStringLiteral("Instance"));
    QCOMPARE(window->getWindowModality(), Qt::WindowModal);
    QVERIFY(window->getStates().testFlag(WidgetStorage::FitWindow));
    QVERIFY(!window->getStates().testFlag(WidgetStorage::SaveWindowSettings));
    // The window's keyboard toggles sit in the main window's View menu while it is open.
    QVERIFY(instance->getViewMenu()->actions().contains(window->getDockWidgets().at(1)->toggleViewAction()));
    // Its status bar carries no log indicator, no break-message entry and no job state.
    QStatusBar *bar = window->getStatusBar();
    // These parts exist once per instance and stay in the main window's bar, whereas the SCCPixmap
    // label is made for both kinds of window.
    QVERIFY(!bar->findChild<LogDisplay *>());
    QVERIFY(!bar->findChild<BreakMessageStatusBarEntry *>());
    QVERIFY(bar->findChild<ZAVLabel *>(QStringLiteral("SCCPixmap")));
}

void tst_SessionWindows::titleAndSessionProperties()
{
    ZAVGUIInstance *instance = startInstance();
    auto *first = qobject_cast<ZAVSubDisplay *>(instance->getWidgetStack().first()->getWidget());
    // A display without a T attribute is titled with a text id and the session's number. The
    // number counts from zero internally, so session 0 is shown as "PGM2975 1".
    QCOMPARE(first->windowTitle(), QStringLiteral("PGM2975 %1").arg(instance->getSessionNumber() + 1));
    QCOMPARE(instance->getWidgetStack().first()->getTitleSuffix(), QStringLiteral("[KRT@Lager]"));
    QCOMPARE(first->property("SessionLabel").toString(), instance->getSessionID());
    QCOMPARE(first->property("SessionColor").toString(), instance->getSessionColor().name());
    // With a T attribute the title is that text alone, without the number.
    push(instance, display(QStringLiteral("LGDSP100"), QStringLiteral("FMT"), QStringLiteral(" T=\"Stock list\"")));
    QCOMPARE(instance->getWidgetStack().first()->getWidget()->windowTitle(), QStringLiteral("Stock list"));
}

// The requests are 0 for no change, 1 for show and 2 for hide. An invalid QVariant in the alpha
// and numeric columns means that the dock's "Visible" property must still be unset after the
// display. The last column tells whether the window reports its docks as changed.
void tst_SessionWindows::keyboardRequestsOfADisplay_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QVariant>("alpha");
    QTest::addColumn<QVariant>("numeric");
    QTest::addColumn<bool>("docksChanged");
    QTest::newRow("0 leaves both alone") << " keyboardAlpha=\"0\" keyboardNumeric=\"0\"" << QVariant() << QVariant() << false;
    QTest::newRow("numeric 2 hides the numeric dock") << " keyboardNumeric=\"2\"" << QVariant() << QVariant(false) << true;
    QTest::newRow("alpha 1 shows the alpha dock") << " keyboardAlpha=\"1\"" << QVariant(true) << QVariant() << true;
    QTest::newRow("a number out of range counts as 0") << " keyboardAlpha=\"7\"" << QVariant() << QVariant() << false;
}

void tst_SessionWindows::keyboardRequestsOfADisplay()
{
    QFETCH(QString, attributes);
    QFETCH(QVariant, alpha);
    QFETCH(QVariant, numeric);
    QFETCH(bool, docksChanged);
    ZAVGUIInstance *instance = startInstance();
    // The first display may have left its marks, so the properties and the changed states are
    // cleared. What is found after the push then comes from that one display.
    instance->getAlphaKeyboardDock()->setProperty("Visible", QVariant());
    instance->getNumericKeyboardDock()->setProperty("Visible", QVariant());
    instance->getWidgetStack().first()->setChangedStates(WidgetStorage::States());
    QSignalSpy changed(instance, &GUIInstanceInterface::changedWidgetStorage);
    push(instance, display(QStringLiteral("LGDSP100"), QStringLiteral("FMT"), attributes));
    QCOMPARE(instance->getAlphaKeyboardDock()->property("Visible"), alpha);
    QCOMPARE(instance->getNumericKeyboardDock()->property("Visible"), numeric);
    // The display change is reported once, also when a dock changes with it; the dock shows up as
    // an additional bit in the changed states, not as a second signal.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(instance->getWidgetStack().first()->getChangedStates().testFlag(WidgetStorage::DockWidgets), docksChanged);
}

// --- status bar ---------------------------------------------------------------------------------

void tst_SessionWindows::statusBarLabels_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::newRow("user") << " user=\"ANNA\"" << "UserNameLabel" << "ANNA";
    QTest::newRow("holding with number") << " konzNr=\"01\" konz=\"Zentral\"" << "HoldingLabel" << "01|Zentral";
    QTest::newRow("holding without number has no bar") << " konz=\"Zentral\"" << "HoldingLabel" << "Zentral";
    QTest::newRow("holding under its second name") << " holding=\"Nord\"" << "HoldingLabel" << "Nord";
    QTest::newRow("company") << " firmNr=\"7\" firm=\"Lager GmbH\"" << "CompanyLabel" << "7|Lager GmbH";
    QTest::newRow("display and format") << "" << "DisplayLabel" << "LGDSP100|FMT";
    QTest::newRow("host") << " host=\"AS1\"" << "HostNameLabel" << "AS1";
    QTest::newRow("server date and time") << " ServerDate=\"01.02.2026\" ServerTime=\"10:11\"" << "DateTimeLabel"
                                          << "01.02.2026|10:11";
    QTest::newRow("language") << " language=\"ENU\"" << "LanguageLabel" << "ENU";
}

void tst_SessionWindows::statusBarLabels()
{
    QFETCH(QString, attributes);
    QFETCH(QString, label);
    QFETCH(QString, text);
    ZAVGUIInstance *instance = startInstance();
    QPointer<QStatusBar> before = instance->getWidgetStack().first()->getStatusBar();
    // The element is written out here instead of calling display(), which sets a user attribute
    // itself: the first row's user="ANNA" would then be there twice.
    push(instance, ScreenHost::document(
                       QStringLiteral("<SubDisplay Name=\"D\" dds=\"LGDSP100\" fmt=\"FMT\"%1/>").arg(attributes).toUtf8()));
    WidgetStorage *window = instance->getWidgetStack().first();
    QStatusBar *bar = window->getStatusBar();
    QVERIFY(bar);
    // A new display brings a new status bar, and the window marks it as changed so that the frame
    // around it takes the new one. The old bar is deleted later, which the last line waits for;
    // pointers into a bar must therefore be fetched again after a push.
    QVERIFY(bar != before.data());
    QVERIFY(window->getChangedStates().testFlag(WidgetStorage::StatusBar));
    auto *target = bar->findChild<ZAVLabel *>(label);
    QVERIFY(target);
    QCOMPARE(target->text(), text);
    // The session label does not depend on the display's attributes and is filled in each row.
    QCOMPARE(bar->findChild<ZAVLabel *>(QStringLiteral("SessionLabel"))->text(), instance->getSessionID());
    ZAV_TRY_VERIFY(!before);
}

void tst_SessionWindows::displaysOwnStatusBar()
{
    ZAVGUIInstance *instance = startInstance();
    // The header says ANNA while the bar's own user label has another text. That text has to
    // survive, which shows that labels brought by the host are not filled from the header.
    push(instance, withBody(QStringLiteral("LGDSP100"), QStringLiteral("FMT"),
                            QStringLiteral("<StatusBar><Label Name=\"UserNameLabel\" T=\"as the host says\"/></StatusBar>"),
                            QStringLiteral(" user=\"ANNA\"")));
    WidgetStorage *window = instance->getWidgetStack().first();
    QStatusBar *bar = window->getStatusBar();
    // The display's bar is taken as it is: its labels keep their texts, the indicators join it.
    QCOMPARE(bar, static_cast<QStatusBar *>(window->getWidget()->findChild<ZAVStatusBar *>()));
    QCOMPARE(bar->findChild<ZAVLabel *>(QStringLiteral("UserNameLabel"))->text(), QStringLiteral("as the host says"));
    QVERIFY(bar->findChild<ZAVLabel *>(QStringLiteral("SCCPixmap")));
    QVERIFY(bar->findChild<LogDisplay *>());
}

// Log level 4 shows the hint with the tool tip "PGM3050 : Debug" and level 2 hides it. The SSL
// column chooses between the open and the closed lock.
void tst_SessionWindows::statusBarIndicators_data()
{
    QTest::addColumn<int>("logLevel");
    QTest::addColumn<bool>("ssl");
    QTest::addColumn<bool>("logHintShown");
    QTest::addColumn<QString>("sslImage");
    QTest::newRow("debug level shows the log hint, no SSL") << 4 << false << true << "lock_opened.png";
    QTest::newRow("warning level hides it, SSL") << 2 << true << false << "lock_closed.png";
}

void tst_SessionWindows::statusBarIndicators()
{
    QFETCH(int, logLevel);
    QFETCH(bool, ssl);
    QFETCH(bool, logHintShown);
    QFETCH(QString, sslImage);
    // Skipped in both rows, as the SSL mark is compared in either of them.
    if (!Duravo::supportsSSL())
        QSKIP("no SSL on this platform");
    ZAVGUIInstance *instance = startInstance();
    // The indicators follow the state at the time of each display.
    const int level = LogModule::getCurrentLevel();
    // Level and SSL switch are set for the time of the push and put back right after it, before
    // any check can leave the test. The connection was made before the switch is set, so the lock
    // picture follows the setting and not the connection.
    LogModule::setCurrentLevel(LOGLEVEL(logLevel));
    mGlobal->setValue(QStringLiteral("UseSSL"), ssl);
    push(instance, display(QStringLiteral("LGDSP100"), QStringLiteral("FMT")));
    LogModule::setCurrentLevel(LOGLEVEL(level));
    mGlobal->remove(QStringLiteral("UseSSL"));
    QStatusBar *bar = instance->getWidgetStack().first()->getStatusBar();
    auto *hint = bar->findChild<ZAVLabel *>(QStringLiteral("LogLevelTooHighPixmap"));
    // The bar is not on the screen in this test, so isVisible() would be false for any label.
    // isVisibleTo() tells whether the label would be seen once the bar is shown.
    QCOMPARE(hint->isVisibleTo(bar), logHintShown);
    if (logHintShown)
        QCOMPARE(hint->toolTip(), QStringLiteral("PGM3050 : Debug"));
    QCOMPARE(bar->findChild<ZAVLabel *>(QStringLiteral("UseSSL"))->property("ImageName").toString(), sslImage);
    QCOMPARE(bar->findChild<ZAVLabel *>(QStringLiteral("SCCPixmap"))->property("ImageName").toString(),
             QStringLiteral("scc_inactive.png"));
    // Client-side transformation is on by default; the super-user mark waits for the profile.
    QVERIFY(bar->findChild<ZAVLabel *>(QStringLiteral("TransformLabel"))->isVisibleTo(bar));
    QVERIFY(!bar->findChild<ZAVLabel *>(QStringLiteral("SuperUserLabel"))->isVisibleTo(bar));
    QVERIFY(bar->findChild<LogDisplay *>(QStringLiteral("LogDisplay")));
    QVERIFY(bar->findChild<BreakMessageStatusBarEntry *>(QStringLiteral("BreakMessageStatusBarEntry")));
}

void tst_SessionWindows::indicatorsMoveToTheLastFilledStatusBar()
{
    ZAVGUIInstance *instance = startInstance();
    // The log display and the break-message entry exist once per instance. The test keeps their
    // addresses to show that the same two objects are moved into the new display's bar; if they
    // were created anew, their contents would be lost with each display.
    LogDisplay *log = instance->getLogDisplay();
    BreakMessageStatusBarEntry *entry = instance->getBreakMessageEntry();
    QVERIFY(log && entry);
    push(instance, display(QStringLiteral("LGDSP100"), QStringLiteral("FMT")));
    QStatusBar *bar = instance->getWidgetStack().first()->getStatusBar();
    QVERIFY(bar->isAncestorOf(log));
    QVERIFY(bar->isAncestorOf(entry));
    QCOMPARE(instance->getLogDisplay(), log);
    QCOMPARE(instance->getBreakMessageEntry(), entry);
}

void tst_SessionWindows::statusBarKeepsItsWidthWithTheMarks()
{
    // The status bar's fields decide the session window's least width: the super-user mark that
    // comes with the next display takes the room kept for it, and the window keeps its width.
    ZAVGUIInstance *instance = startInstance();
    push(instance, display(QStringLiteral("LGDSP100"), QStringLiteral("FMT")));
    QStatusBar *bar = instance->getWidgetStack().first()->getStatusBar();
    QVERIFY(!bar->findChild<ZAVLabel *>(QStringLiteral("SuperUserLabel"))->isVisibleTo(bar));
    // Shown as the window shows it, so that its layout holds the fields shown.
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar, ZavTest::hangBoundMs()));
    // The first measure is taken with the super-user label still hidden and the layout active.
    const int before = bar->minimumSizeHint().width();
    bar->hide();
    instance->getSession()->getObjectSettings()->getGlobalParams()->insert(QStringLiteral("IsSuperUser"), true);
    push(instance, display(QStringLiteral("LGDSP100"), QStringLiteral("FMT")));
    // Fetched again: the second display came with its own bar, and the pointer from before belongs
    // to the old one.
    bar = instance->getWidgetStack().first()->getStatusBar();
    QVERIFY(bar->findChild<ZAVLabel *>(QStringLiteral("SuperUserLabel"))->isVisibleTo(bar));
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar, ZavTest::hangBoundMs()));
    // Equal widths mean that the bar reserves the label's room while it is hidden. If the width
    // grew with the label, a session window at its least width would jump when the right arrives.
    QCOMPARE(bar->minimumSizeHint().width(), before);
    // The log button reads "..." in the least width.
    auto *button = bar->findChild<QPushButton *>(QStringLiteral("logButton"));
    QVERIFY(button);
    // The text's width in the button's own font plus four pixels is the least that shows the text
    // in full. It is measured instead of fixed, because fonts differ between machines.
    QVERIFY(button->minimumWidth() >= button->fontMetrics().horizontalAdvance(button->text()) + 4);
}

void tst_SessionWindows::focusOfMenuAndOtherDisplays()
{
    ZAVGUIInstance *instance = startInstance();
    WidgetStorage *window = instance->getWidgetStack().first();
    auto *navigation = qobject_cast<NavigationToolBar *>(window->getToolBars().first().data());
    // A menu display: the direct-input line gets the focus.
    QCOMPARE(window->getFocusWidget(), navigation->getDirectLine());
    QVERIFY(navigation->getDirectLineAction()->isVisible());
    QVERIFY(window->getChangedStates().testFlag(WidgetStorage::FocusWidget));
    // Any other display: its own focus target, or the display itself.
    push(instance, display(QStringLiteral("LGDSP100"), QStringLiteral("FMT")));
    // This display has no contents and thus no object that could take the focus, so the display
    // itself is the target. The window is the same storage as before; its focus widget has been
    // replaced.
    QCOMPARE(window->getFocusWidget(), window->getWidget());
}

// Guards against connecting a display's objects twice: a second connection would send two requests
// for one click.
void tst_SessionWindows::objectsOfADisplaySendReturnDataOnce()
{
    // display() yields an element closed with "/>". Replacing that end turns it into an open
    // element with one button in it and a closing tag.
    const QByteArray form = display(QStringLiteral("LGDSP100"), QStringLiteral("FMT"), QStringLiteral(" T=\"Form\""))
                                .replace("/>", "><Button Name=\"Go\" T=\"Go\" fmt=\"FMT\"/></SubDisplay>");
    ZAVGUIInstance *instance = startInstance(QStringLiteral("KRT"), form);
    COMGUISES *session = instance->getSession();
    // The session has to be idle before the click, so that the click starts a request of its own
    // and the count begins at a known point.
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    int returnData = 0;
    // Counts the button's requests and answers with the same form. Other telegrams get no answer
    // and are not counted, so the session's own traffic cannot disturb the result.
    mHost.setTelegramResponder([&returnData, form](const ZavHostSim::SessionTelegram &telegram) {
        // The button's request: a function call (type code CA) or return data.
        const bool request = telegram.controlType == QLatin1String("FunctionCall")
                             || (telegram.controlType.isEmpty() && telegram.payload.contains("DataIn"));
        if (!request)
            return SessionReply::silent();
        ++returnData;
        return SessionReply::display(form);
    });
    // The button is looked up anew for each click, since the answer to the former click has
    // replaced the display. The wait at the end lets the request finish; a failed check inside
    // leaves the lambda alone.
    auto click = [instance, session]() {
        auto *button = instance->getWidgetStack().first()->getWidget()->findChild<QPushButton *>(QStringLiteral("Go"));
        QVERIFY(button);
        button->click();
        ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    };
    click();
    ZAV_TRY_COMPARE(returnData, 1);
    // The tool bar is rebuilt for the same display: its objects are not wired twice.
    session->slotUpdateToolBar();
    session->slotUpdateToolBar();
    click();
    ZAV_TRY_COMPARE(returnData, 2);
    // A second request from a double connection would arrive slightly later than the first, so the
    // count is checked again after 50 ms.
    QTest::qWait(50);
    QCOMPARE(returnData, 2);
}

void tst_SessionWindows::functionKeysInTheNavigationBar()
{
    // The keys are written in the order F1, F5, F3, F12, while the bar has to show F3, F12, F5,
    // F1: it sorts them by its own order. The area of type 1 gives its keys to the navigation bar
    // and is hidden; the area without a type keeps F7 to itself.
    const QByteArray form = withBody(
        QStringLiteral("LGDSP100"), QStringLiteral("FMT"),
        QStringLiteral("<ButtonArea Name=\"NAV\" type=\"1\"><Button Name=\"F1\" T=\"Help\" shortcut=\"F1\"/>"
                       "<Button Name=\"F5\" T=\"Refresh\" shortcut=\"F5\"/><Button Name=\"F3\" T=\"Exit\" shortcut=\"F3\"/>"
                       "<Button Name=\"F12\" T=\"Cancel\" shortcut=\"F12\"/></ButtonArea>"
                       "<ButtonArea Name=\"OWN\"><Button Name=\"F7\" T=\"Next\" shortcut=\"F7\"/></ButtonArea>"));
    ZAVGUIInstance *instance = startInstance(QStringLiteral("KRT"), form);
    WidgetStorage *window = instance->getWidgetStack().first();
    auto *navigation = qobject_cast<NavigationToolBar *>(window->getToolBars().first().data());
    QCOMPARE(keyNames(navigation), QStringList({"F3", "F12", "F5", "F1"}));
    auto *nav = window->getWidget()->findChild<ZAVButtonArea *>(QStringLiteral("NAV"));
    auto *own = window->getWidget()->findChild<ZAVButtonArea *>(QStringLiteral("OWN"));
    QVERIFY(nav->isHidden());
    // An area marked for the window goes to it; its keys stay in it and still send.
    QVERIFY(window->getButtonAreas().isEmpty());
    // The mark is set by hand and the areas are distributed again, so the same area is seen before
    // and after. The window lists it as a tool bar of its own, and F7 does not appear in the
    // navigation bar.
    own->setProperty("area", QStringLiteral("bottom"));
    instance->updateButtonAreas(qobject_cast<ZAVSubDisplay *>(window->getWidget()), window);
    QCOMPARE(window->getButtonAreas().size(), 1);
    QCOMPARE(window->getButtonAreas().first().data(), static_cast<QToolBar *>(own));
    QVERIFY(!keyNames(navigation).contains(QStringLiteral("F7")));
    COMGUISES *session = instance->getSession();
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    int requests = 0;
    mHost.setTelegramResponder([&requests, form](const ZavHostSim::SessionTelegram &telegram) {
        if (telegram.controlType == QLatin1String("FunctionCall")
            || (telegram.controlType.isEmpty() && telegram.payload.contains("DataIn"))) {
            ++requests;
            return SessionReply::display(form);
        }
        return SessionReply::silent();
    });
    // The area was moved to the window after its objects had been connected. Exactly one request
    // shows that the move neither cut the connection nor added another.
    own->findChild<ZAVAction *>(QStringLiteral("F7"))->trigger();
    ZAV_TRY_COMPARE(requests, 1);
    // The next display brings its own keys; the bar shows them in the same order again.
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    // The pointer to the navigation bar is still good although the display was replaced: the bar
    // belongs to the window and its keys are exchanged.
    QCOMPARE(keyNames(navigation), QStringList({"F3", "F12", "F5", "F1"}));
}

// Of the four keys F5 and F12 are taken out of the bar. The display-control dialog must therefore
// have actions, and the bar must have the action that opens it, or those keys could not be
// reached.
void tst_SessionWindows::mobileFunctionKeys()
{
    const QByteArray form = withBody(
        QStringLiteral("LGDSP100"), QStringLiteral("FMT"),
        QStringLiteral("<ButtonArea Name=\"NAV\" type=\"1\"><Button Name=\"F1\" T=\"Help\" shortcut=\"F1\"/>"
                       "<Button Name=\"F5\" T=\"Refresh\" shortcut=\"F5\"/><Button Name=\"F3\" T=\"Exit\" shortcut=\"F3\"/>"
                       "<Button Name=\"F12\" T=\"Cancel\" shortcut=\"F12\"/></ButtonArea>"));
    ZAVGUIInstance *instance = startInstance(QStringLiteral("MDE"), form);
    WidgetStorage *window = instance->getWidgetStack().first();
    auto *navigation = qobject_cast<NavigationToolBar *>(window->getToolBars().first().data());
    // F1 and F3 stay in the bar; the other keys go to the display-control dialog, whose action
    // the bar then offers.
    QCOMPARE(keyNames(navigation), QStringList({"F3", "F1"}));
    QVERIFY(instance->getControlDialog()->hasActions());
    bool controlInBar = false;
    for (QAction *action : navigation->actions())
        controlInBar = controlInBar || action->objectName() == QLatin1String("showDisplayControlDialog");
    QVERIFY(controlInBar);
}

// For MFS an area with a key in the error state turns red. The beep comes with it unless the key's
// text is K98 or K99; the second row shows that case and a trailing blank do not matter. For KRT
// neither happens.
void tst_SessionWindows::errorKey_data()
{
    QTest::addColumn<QString>("startType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("beep");
    QTest::addColumn<bool>("red");
    QTest::newRow("MFS, K99: no beep, red") << "MFS" << "K99" << false << true;
    QTest::newRow("MFS, k98 with a blank: no beep") << "MFS" << "k98 " << false << true;
    QTest::newRow("MFS, F4: beep") << "MFS" << "F4" << true << true;
    QTest::newRow("KRT: no effect") << "KRT" << "F4" << false << false;
}

void tst_SessionWindows::errorKey()
{
    QFETCH(QString, startType);
    QFETCH(QString, text);
    QFETCH(bool, beep);
    QFETCH(bool, red);
    RecordingBeeps beeps;
    // The recorder is in place before the display arrives, as the sound is asked for while the
    // display is being set up. It is a local object, so it is taken out again directly after the
    // start.
    BeepSink::setCurrent(&beeps);
    const QByteArray form = withBody(QStringLiteral("LGDSP100"), QStringLiteral("FMT"),
                                     QStringLiteral("<ButtonArea Name=\"KEYS\"><Button Name=\"F4\" T=\"%1\" state=\"error\" "
                                                    "shortcut=\"F4\"/></ButtonArea>")
                                         .arg(text));
    ZAVGUIInstance *instance = startInstance(startType, form);
    BeepSink::setCurrent(nullptr);
    // The sound is looked for among those played and not counted, so other sounds during the start
    // do not matter.
    QCOMPARE(beeps.played.contains(Duravo::Hand), beep);
    auto *area = instance->getWidgetStack().first()->getWidget()->findChild<ZAVButtonArea *>(QStringLiteral("KEYS"));
    QCOMPARE(area->styleSheet() == QLatin1String("background-color:red;"), red);
}

// The display's Popup element becomes a message box of its own, while its widget inside the
// display stays hidden. Type 2 gives the warning icon.
void tst_SessionWindows::popUpAfterTheWindow()
{
    ZAVGUIInstance *instance = startInstance(
        QStringLiteral("KRT"),
        withBody(QStringLiteral("LGDSP100"), QStringLiteral("FMT"),
                 QStringLiteral("<Popup Name=\"P\" title=\"Note\" T=\"Stock is low\" type=\"2\"/>")));
    QMessageBox *box = nullptr;
    // The box is not there when the first window is, so the search is repeated until a visible
    // top-level widget with that name exists. The assignment inside the condition hands over the
    // box once it is found.
    ZAV_TRY_VERIFY((box = qobject_cast<QMessageBox *>(
                     [] {
                         for (QWidget *widget : QApplication::topLevelWidgets()) {
                             if (widget->objectName() == QLatin1String("PopUpMessageBox") && widget->isVisible())
                                 return widget;
                         }
                         return static_cast<QWidget *>(nullptr);
                     }())));
    QCOMPARE(box->windowTitle(), QStringLiteral("Note"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QVERIFY(box->text().contains(QStringLiteral("Stock is low")));
    QVERIFY(instance->getWidgetStack().first()->getWidget()->findChild<QWidget *>(QStringLiteral("P"))->isHidden());
    box->close();
}

// Closing such a window by its frame means pressing its F12 key, because the host decides what
// comes next.
void tst_SessionWindows::closingAWindowTypeDisplaySendsItsCancelKey()
{
    ZAVGUIInstance *instance = startInstance();
    push(instance, withBody(QStringLiteral("LGDSP100"), QStringLiteral("POPUP"),
                            QStringLiteral("<ButtonArea Name=\"KEYS\"><Button Name=\"F12\" T=\"Cancel\" shortcut=\"F12\"/>"
                                           "</ButtonArea>"),
                            QStringLiteral(" window=\"1\"")));
    QCOMPARE(instance->getWidgetStack().size(), 2);
    COMGUISES *session = instance->getSession();
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    int calls = 0;
    mHost.setTelegramResponder([&calls](const ZavHostSim::SessionTelegram &telegram) {
        if (telegram.controlType == QLatin1String("FunctionCall")
            || (telegram.controlType.isEmpty() && telegram.payload.contains("DataIn")))
            ++calls;
        return SessionReply::silent();
    });
    // The result false tells the caller to keep the window. The request has been sent, and the
    // window goes when the host answers with another display. Here the host stays silent, so both
    // windows are still there at the end.
    QVERIFY(!instance->closeWidgetStorage(instance->getWidgetStack().last(), GUIInstanceInterface::CloseFlags()));
    ZAV_TRY_COMPARE(calls, 1);
    QCOMPARE(instance->getWidgetStack().size(), 2);
}

void tst_SessionWindows::languageSwitch()
{
    ZAVGUIInstance *instance = startInstance();
    QVERIFY(instance->getMenuDock());
    // Any widget can be a page; a label is enough to see whether the dock is emptied.
    auto *page = new QLabel(QStringLiteral("menu page"));
    instance->getMenuDock()->addPage(page);
    QVERIFY(instance->getMenuDock()->hasPages());
    // A display in another language switches the translations and empties the menu dock, which
    // the next menu display fills in the new language.
    push(instance, display(QStringLiteral("LGDSP100"), QStringLiteral("FMT"), QStringLiteral(" language=\"DEU\"")));
    QCOMPARE(GetZAVTranslator()->getLanguage(), QStringLiteral("DEU"));
    QVERIFY(!instance->getMenuDock()->hasPages());
    // The same language again changes nothing.
    instance->getMenuDock()->addPage(new QLabel(QStringLiteral("again")));
    push(instance, display(QStringLiteral("LGDSP100"), QStringLiteral("FMT2"), QStringLiteral(" language=\"DEU\"")));
    QVERIFY(instance->getMenuDock()->hasPages());
    // The translator is shared by the process, so the test goes back to English for those that
    // follow.
    push(instance, display(QStringLiteral("LGDSP100"), QStringLiteral("FMT3"), QStringLiteral(" language=\"ENU\"")));
    QCOMPARE(GetZAVTranslator()->getLanguage(), QStringLiteral("ENU"));
}

// --- closing ------------------------------------------------------------------------------------

void tst_SessionWindows::closingAWindow_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("established");
    QTest::addColumn<int>("answer"); // the button pressed on the question, 0 for none expected
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("exitRequested");

    QTest::newRow("established, without question: this session ends through the host")
        << int(GUIInstanceInterface::CloseWithoutQuestion) << true << 0 << false << true;
    QTest::newRow("established, Yes: this session ends through the host")
        << 0 << true << int(QMessageBox::Yes) << false << true;
    QTest::newRow("established, No changes nothing") << 0 << true << int(QMessageBox::No) << false << false;
    QTest::newRow("not established, without question: closes at once")
        << int(GUIInstanceInterface::CloseWithoutQuestion) << false << 0 << true << false;
    // False with no exit request means the same for the caller as in the established No row: the
    // window stays and nothing was sent.
    QTest::newRow("not established, No keeps the window") << 0 << false << int(QMessageBox::No) << false << false;
}

void tst_SessionWindows::closingAWindow()
{
    QFETCH(int, flags);
    QFETCH(bool, established);
    QFETCH(int, answer);
    QFETCH(bool, result);
    QFETCH(bool, exitRequested);

    ZAVGUIInstance *instance = nullptr;
    std::unique_ptr<WidgetStorage> loose;
    WidgetStorage *window = nullptr;
    if (established) {
        instance = startInstance();
        ZAV_TRY_VERIFY(!instance->getSession()->getSessionState().testFlag(COMGUISES::Transmitting));
        // The host answers nothing from here on. An exit request is recorded but not fulfilled,
        // which is why the window is still on the stack at the end.
        mHost.setTelegramResponder([](const ZavHostSim::SessionTelegram &) { return SessionReply::silent(); });
        window = instance->getWidgetStack().first();
    } else {
        // The host does not answer the login: the session is still logging in.
        mHost.setLoginAnswers({SessionReply::silent()});
        instance = qobject_cast<ZAVGUIInstance *>(
            mPlugin->createInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                     {QStringLiteral("Password"), QStringLiteral("Geheim1")}}));
        mInstances.append(instance);
        instance->startInstance();
        ZAV_TRY_COMPARE(mHost.loginCount(), 1);
        // Before the login is answered the instance has no window, so the test passes a storage of
        // its own. It is not on the instance's stack and is deleted by the smart pointer, which
        // makes the expected stack size 0 in these rows.
        loose = std::make_unique<WidgetStorage>();
        window = loose.get();
    }
    // Telegrams recorded so far belong to the login and the start. The search for the exit request
    // begins behind them.
    const int before = mHost.telegrams().size();
    bool asked = false;
    // Set up before closeWidgetStorage, because the question runs its own event loop inside that
    // call. With 0 nothing is armed, and a question that appeared all the same would leave the
    // call waiting.
    if (answer) {
        onNextModal([&asked, answer](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            asked = true;
            box->button(QMessageBox::StandardButton(answer))->click();
        });
    }
    const bool closed = instance->closeWidgetStorage(window, GUIInstanceInterface::CloseFlags(flags));
    QCOMPARE(closed, result);
    QCOMPARE(asked, answer != 0);
    // The request to end a session is recognised by its menu number "--EXITSESSION--".
    auto exitSent = [this, before]() {
        const QList<ZavHostSim::SessionTelegram> telegrams = mHost.telegrams();
        for (int i = before; i < telegrams.size(); ++i) {
            if (telegrams.at(i).attributes.value(QStringLiteral("mnu")) == QLatin1String("--EXITSESSION--"))
                return true;
        }
        return false;
    };
    // An expected telegram may need a moment and is waited for; the absence of one is checked at
    // once.
    if (exitRequested)
        ZAV_TRY_VERIFY(exitSent());
    else
        QVERIFY(!exitSent());
    QCOMPARE(instance->getWidgetStack().size(), established ? 1 : 0);
}

// Two origins with one result: the error set on the session itself, and the one that comes in
// through the job state's signal.
void tst_SessionWindows::fatalErrorClosesTheLastWindow_data()
{
    QTest::addColumn<bool>("fromJobState");
    QTest::newRow("the session ends with its fatal error") << false;
    QTest::newRow("the host reports the job ended in error") << true;
}

// A fatal error of the session ends it (its state FatalError | Terminated) with its windows,
// without a question: the instance finishes with exit code -1. The host's report that the
// session's job ended in error reaches the session through the job state's fatal error.
void tst_SessionWindows::fatalErrorClosesTheLastWindow()
{
    QFETCH(bool, fromJobState);
    ZAVGUIInstance *instance = startInstance();
    ZAV_TRY_VERIFY(!instance->getSession()->getSessionState().testFlag(COMGUISES::Transmitting));
    QVERIFY(instance->getSession()->getSessionState().testFlag(COMGUISES::Established));
    QPointer<ZAVGUIInstance> guard(instance);
    QList<WidgetStorage *> removed;
    // Collects the storages as they are removed, to check that it is one and the right one.
    connect(instance, &GUIInstanceInterface::removeWidgetStorage, this,
            [&removed](WidgetStorage *storage) { removed << storage; });
    QSignalSpy states(instance->getSession(), &COMGUISES::changeSessionStates);
    QPointer<WidgetStorage> window(instance->getWidgetStack().last());
    // The signal's slots run inside the emit, so the effects can be checked on the lines after it
    // without waiting.
    if (fromJobState)
        emit instance->getJobState()->signalFatalError(QStringLiteral("PGM3635"), QStringLiteral("Job ended abnormally"));
    else
        instance->getSession()->setErrorState(QStringLiteral("Host gone"), QString());
    // What the session reports, and what it does to the instance at once.
    QCOMPARE(states.size(), 1);
    // Both flags arrive in one change. Two separate changes would let a listener see a session
    // that has failed but has not ended.
    QCOMPARE(states.first().at(0).value<COMGUISES::SessionStates>(), COMGUISES::FatalError | COMGUISES::Terminated);
    QCOMPARE(instance->getExitCode(), -1);
    QCOMPARE(instance->getState(), ZAVInstanceInterface::Finished);
    QCOMPARE(removed.size(), 1);
    // The pointer still has a value here: the storage is taken off the stack and announced first
    // and deleted later, so receivers of the signal can still use it. The last line waits for the
    // deletion.
    QCOMPARE(removed.first(), window.data());
    // All of it without a question: nothing waited for an answer on the way.
    ZAV_TRY_VERIFY(!window);
}

// --- break messages -----------------------------------------------------------------------------

void tst_SessionWindows::breakMessagesAreCollected()
{
    // The entries' labels are translated texts: the session's language is set up, as after
    // languageSwitch, also when this test runs alone.
    if (GetZAVTranslator()->getLanguage() != QLatin1String("ENU"))
        GetZAVTranslator()->setupLanguage(QStringLiteral("ENU"));
    ZAVGUIInstance *instance = startInstance();
    QList<QStringList> seen;
    // The check runs inside the dialog's own loop: it notes the texts shown at that moment and
    // closes the dialog, so the messages must have been in it when it opened. Another modal widget
    // would be left alone and the test would fail at the wait.
    onNextModal([&seen](QWidget *modal) {
        auto *dialog = qobject_cast<BreakMessageDialog *>(modal);
        if (!dialog)
            return;
        QStringList texts;
        for (BreakMessageDialogEntry *entry : dialog->getEntries())
            texts << entry->getMessage();
        seen << texts;
        dialog->close();
    });
    // Started before the first message is sent, so the time measured is at least the time the
    // messages were held back.
    QElapsedTimer clock;
    clock.start();
    mHost.sendToSessions(breakMessage(QStringLiteral("one"), QStringLiteral("boss")));
    mHost.sendToSessions(breakMessage(QStringLiteral("two"), QStringLiteral("boss")));
    mHost.sendToSessions(breakMessage(QStringLiteral("three"), QStringLiteral("boss")));
    // The sum is 3 in both valid states: while the burst waits there are three pending and nothing
    // seen (3 + 0), and after the dialog has closed nothing is pending and one list was seen (0 +
    // 1 * 3). The wait therefore cannot miss the moment, however quickly the dialog opens.
    ZAV_TRY_COMPARE(instance->getPendingBreakMessages().size() + seen.size() * 3, 3);
    ZAV_TRY_COMPARE(seen.size(), 1);
    // The burst waits half a second; the timer is a coarse one, which Qt may fire 5 % early.
    QVERIFY2(clock.elapsed() >= 475, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(seen.first(), QStringList({"one", "two", "three"}));
    QVERIFY(instance->getPendingBreakMessages().isEmpty());
    // Asks for the existing dialog without creating one, so a null pointer would show that it was
    // thrown away when it closed.
    BreakMessageDialog *dialog = ZAVGUIInstance::breakMessageDialog(false);
    QVERIFY(dialog);
    BreakMessageDialogEntry *entry = dialog->getEntries().first();
    QCOMPARE(entry->getUser(), QStringLiteral("boss"));
    QCOMPARE(entry->getSessionId(), QStringLiteral("OTHER1"));
    QCOMPARE(entry->getTime(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    // The labels hold a text id with the value behind it; the session label has a colon in
    // between, the user label has none.
    QCOMPARE(entry->form().labelUser->text(), QStringLiteral("PGM2693 boss"));
    QCOMPARE(entry->form().labelSessionId->text(), QStringLiteral("PGM3022: OTHER1"));
    // Closing keeps the entries.
    QCOMPARE(dialog->getEntries().size(), 3);
}

void tst_SessionWindows::breakMessageWhileTheDialogIsOpen()
{
    ZAVGUIInstance *instance = startInstance();
    int loops = 0;
    int entriesAtEnd = 0;
    bool scrolledToEnd = false;
    // Created ahead of the first message, so that it can be made small and recognised by its
    // address. At this size eight entries do not fit, and the scroll bar has a range to move in.
    BreakMessageDialog *dialog = ZAVGUIInstance::breakMessageDialog(true);
    dialog->resize(300, 120);
    onNextModal([&, this](QWidget *modal) {
        if (modal != dialog)
            return;
        ++loops;
        // While the dialog is open a further burst joins it; no second modal loop starts.
        auto *inner = new QTimer(dialog);
        // Polls from inside the dialog's loop until the first message and the seven further ones
        // are there, 1 + 7 = 8, then notes whether the list has scrolled to its end and closes the
        // dialog. The timer is a child of the dialog and is deleted with it.
        connect(inner, &QTimer::timeout, dialog, [&, inner]() {
            if (dialog->getEntries().size() < 8)
                return;
            inner->stop();
            entriesAtEnd = dialog->getEntries().size();
            QScrollBar *bar = dialog->form().scrollArea->verticalScrollBar();
            scrolledToEnd = bar->value() == bar->maximum();
            dialog->close();
        });
        inner->start(10);
        for (int i = 0; i < 7; ++i)
            mHost.sendToSessions(breakMessage(QStringLiteral("more %1").arg(i), QStringLiteral("ops")));
    });
    connect(dialog, &QDialog::finished, this, [&loops]() { Q_UNUSED(loops) });
    mHost.sendToSessions(breakMessage(QStringLiteral("first"), QStringLiteral("boss")));
    // Set within the inner timer just before the dialog closes, so the value also shows that the
    // later messages arrived while it was open.
    ZAV_TRY_COMPARE(entriesAtEnd, 8);
    QCOMPARE(loops, 1);
    QVERIFY(scrolledToEnd);
    QCOMPARE(dialog->getEntries().last()->getMessage(), QStringLiteral("more 6"));
    Q_UNUSED(instance)
}

void tst_SessionWindows::breakMessageTextIsPlain()
{
    ZAVGUIInstance *instance = startInstance();
    onNextModal([](QWidget *modal) {
        if (qobject_cast<BreakMessageDialog *>(modal))
            modal->close();
    });
    // breakMessage escapes the text for the XML, so the tags reach the session as characters of
    // the message. The label must show them that way; in a rich-text label the text would turn
    // bold and the image would be looked up.
    mHost.sendToSessions(breakMessage(QStringLiteral("<b>bold</b> <img src=\"x\">"), QStringLiteral("eve")));
    ZAV_TRY_VERIFY(ZAVGUIInstance::breakMessageDialog(false)
                       && !ZAVGUIInstance::breakMessageDialog(false)->getEntries().isEmpty());
    BreakMessageDialogEntry *entry = ZAVGUIInstance::breakMessageDialog(false)->getEntries().first();
    QCOMPARE(entry->form().labelMessage->textFormat(), Qt::PlainText);
    QCOMPARE(entry->form().labelMessage->text(), QStringLiteral("<b>bold</b> <img src=\"x\">"));
    Q_UNUSED(instance)
}

// The break messages' dialog is a window of its own. Once the user has closed it, the session's
// window has the keyboard again, so that the next keys reach the screen, also where no window
// manager hands the keyboard back (the headless platform leaves the closed dialog active). A
// window that opened meanwhile and blocks the others (a window-type display) has it instead.
void tst_SessionWindows::breakMessageHandsTheKeyboardBack_data()
{
    QTest::addColumn<bool>("modalMeanwhile");
    QTest::newRow("the window it opened over") << false;
    QTest::newRow("a modal window opened meanwhile") << true;
}

// The active window is compared after the dialog has closed, once directly and once after 100 ms.
// A timer plays the user, because the test itself may be held up while the dialog is open.
void tst_SessionWindows::breakMessageHandsTheKeyboardBack()
{
    QFETCH(bool, modalMeanwhile);
    ZAVGUIInstance *instance = startInstance();
    // The window the user works in (the window frame of the program shows the session's).
    QWidget window;
    window.setObjectName(QStringLiteral("SessionWindow"));
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ZAV_TRY_COMPARE(QApplication::activeWindow(), &window);
    QWidget modal;
    modal.setObjectName(QStringLiteral("ModalWindow"));
    // Prepared here but shown only in the second row. Being application-modal it blocks the other
    // window, so giving the keyboard to that one would leave the user without a usable window.
    modal.setWindowModality(Qt::ApplicationModal);
    modal.resize(200, 100);
    // The user closes the dialog once it has the keyboard.
    bool closed = false;
    QTimer user;
    user.setInterval(10);
    // Closes the dialog only when it is both the modal widget and the active window. Closed
    // earlier, it would never have had the keyboard, and there would be nothing to give back. The
    // flag keeps a later timeout from closing it again.
    connect(&user, &QTimer::timeout, this, [&]() {
        auto *dialog = qobject_cast<BreakMessageDialog *>(QApplication::activeModalWidget());
        if (!closed && dialog && dialog->isVisible() && QApplication::activeWindow() == dialog) {
            closed = true;
            dialog->close();
        }
    });
    // Runs before the dialog is opened in either way, as it is the one that closes it.
    user.start();
    if (modalMeanwhile) {
        // The modal window shows as the dialog opens: the window system activates it, then the
        // dialog above it.
        modal.show();
        instance->slotShowBreakMessageDialog();
    } else {
        mHost.sendToSessions(breakMessage(QStringLiteral("dock 2"), QStringLiteral("boss")));
    }
    ZAV_TRY_VERIFY(closed);
    ZAV_TRY_VERIFY(!ZAVGUIInstance::breakMessageDialog(false)->isVisible());
    QWidget *const expected = modalMeanwhile ? &modal : &window;
    ZAV_TRY_COMPARE(QApplication::activeWindow(), expected);
    // Settled: nothing takes it away afterwards.
    QTest::qWait(100);
    QCOMPARE(QApplication::activeWindow(), expected);
    Q_UNUSED(instance)
}

// --- transmission state and clipboard -----------------------------------------------------------

void tst_SessionWindows::transmissionTable()
{
    // Created but not started: the table of senders works without a session or a window.
    auto *instance = qobject_cast<ZAVGUIInstance *>(mPlugin->createInstance({}));
    mInstances.append(instance);
    TrafficSender first;
    TrafficSender second;
    // Both senders are connected to the same slot, which can tell them apart only by who sent the
    // signal.
    for (TrafficSender *sender : {&first, &second})
        connect(sender, &TrafficSender::signalTransmissionStateChanged, instance,
                &ZAVGUIInstance::slotOnSignalTransmissionStateChanged);
    QSignalSpy busy(instance, &ZAVGUIInstance::signalTransmissionStateChanged);
    emit first.signalTransmissionStateChanged(0);
    QCOMPARE(busy.size(), 1);
    QCOMPARE(busy.last().at(0).toBool(), true);
    // The second sender was not transmitting, so its end changes nothing, and the first still is.
    emit second.signalTransmissionStateChanged(1);
    QCOMPARE(busy.size(), 1);
    // The second starts before the first ends: the transmitting senders go from {first} over
    // {first, second} to {second}. The set is not empty at any moment, so no signal is sent and an
    // indicator would not flicker.
    emit second.signalTransmissionStateChanged(0);
    emit first.signalTransmissionStateChanged(1);
    QCOMPARE(busy.size(), 1);
    QVERIFY(instance->isTransmitting());
    // The only transmitting sender ends: it is counted out before the comparison.
    emit second.signalTransmissionStateChanged(2);
    // With the last one gone the instance reports false, the second signal in the whole sequence:
    // one for the start and one for the end.
    QCOMPARE(busy.size(), 2);
    QCOMPARE(busy.last().at(0).toBool(), false);
    QVERIFY(!instance->isTransmitting());
    // A call without a sender changes nothing.
    instance->slotOnSignalTransmissionStateChanged(0);
    QVERIFY(!instance->isTransmitting());
    // cleanup() ends sessions, and this instance has none, so it has to be shut down here for the
    // plug-in to let go of it.
    instance->shutdown();
}

// The clipboard holds "before" when the action is triggered, so this value in the fourth column
// means that nothing was copied. The last column is the text of the label or line edit afterwards;
// it is not compared for the button.
void tst_SessionWindows::clipboardPerWidgetType_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::addColumn<QString>("textAfter");
    QTest::newRow("label: copy") << "label" << "editCopyAction" << false << "shown" << "shown";
    QTest::newRow("label: cut copies") << "label" << "editCcutAction" << false << "shown" << "shown";
    QTest::newRow("label: paste does nothing") << "label" << "editPasteAction" << false << "before" << "shown";
    QTest::newRow("line edit: cut") << "line" << "editCcutAction" << false << "typed" << "";
    QTest::newRow("read-only line edit: cut only copies") << "line" << "editCcutAction" << true << "typed" << "typed";
    QTest::newRow("line edit: paste") << "line" << "editPasteAction" << false << "before" << "typedbefore";
    QTest::newRow("another widget: nothing") << "button" << "editCopyAction" << false << "before" << "";
}

void tst_SessionWindows::clipboardPerWidgetType()
{
    QFETCH(QString, widget);
    QFETCH(QString, action);
    QFETCH(bool, readOnly);
    QFETCH(QString, clipboardAfter);
    QFETCH(QString, textAfter);
    auto *instance = qobject_cast<ZAVGUIInstance *>(mPlugin->createInstance({}));
    mInstances.append(instance);
    // An instance that is not started has no actions yet, so they are created here and the chosen
    // one is connected to clipboardAction by hand.
    instance->createActions();
    QAction *trigger = nullptr;
    for (QAction *a : instance->getActions()) {
        if (a->objectName() == action)
            trigger = a;
    }
    QVERIFY(trigger);
    connect(trigger, &QAction::triggered, instance, &ZAVGUIInstance::clipboardAction);

    QWidget window;
    QLabel label(QStringLiteral("shown"), &window);
    label.setFocusPolicy(Qt::StrongFocus);
    QLineEdit line(QStringLiteral("typed"), &window);
    line.setReadOnly(readOnly);
    line.selectAll();
    QPushButton button(&window);
    window.show();
    // The action looks for the widget with the focus, and a window that is not active has none, so
    // the window has to be active before the focus is set.
    QVERIFY(QTest::qWaitForWindowActive(&window, ZavTest::hangBoundMs()));
    QWidget *target = widget == QLatin1String("label") ? static_cast<QWidget *>(&label)
                      : widget == QLatin1String("line") ? static_cast<QWidget *>(&line)
                                                         : static_cast<QWidget *>(&button);
    target->setFocus();
    ZAV_TRY_COMPARE(QApplication::focusWidget(), target);
    // Placing the cursor at the end removes the selection. Paste then appends, "typed" and
    // "before" becoming "typedbefore"; with the text selected it would be replaced. For cut and
    // copy the selection is made again just below.
    if (widget == QLatin1String("line"))
        line.setCursorPosition(line.text().size());
    if (action != QLatin1String("editPasteAction"))
        line.selectAll();
    // Set right before the action, so the comparison cannot be satisfied by what an earlier test
    // or program left in the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    trigger->trigger();
    QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
    if (widget == QLatin1String("label"))
        QCOMPARE(label.text(), textAfter);
    else if (widget == QLatin1String("line"))
        QCOMPARE(line.text(), textAfter);
    instance->shutdown();
}

// --- help and display information --------------------------------------------------------------

namespace {

// A display with the header attributes given as name=value pairs.
std::unique_ptr<ZAVSubDisplay> headerDisplay(const QList<QPair<QString, QString>> &header)
{
    // Builds a display without host or session by feeding it attributes as the XML reader would.
    // The name is passed as both qualified and local name with no namespace, and "S1" is the
    // session id given along. The caller owns the result.
    auto display = std::make_unique<ZAVSubDisplay>();
    display->setNodeName(QStringLiteral("SubDisplay"));
    QXmlAttributes attributes;
    for (const auto &pair : header)
        attributes.append(pair.first, QString(), pair.first, pair.second);
    display->applyXMLAttributes(QStringLiteral("SubDisplay"), attributes, nullptr, QStringLiteral("S1"));
    return display;
}

} // namespace

void tst_SessionWindows::helpAddress_data()
{
    // The settings of a row are written into the instance's and the global configuration for one
    // call. The expected address puts together the base, the language in lower case without
    // blanks, and the display's dds and format: LGDSP100 and R01 give LGDSP100R01.
    QTest::addColumn<QVariantMap>("instanceSettings");
    QTest::addColumn<QVariantMap>("globalSettings");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");

    QTest::newRow("wiki, base with slash, language trimmed and lower-cased")
        << QVariantMap{} << QVariantMap{{"Server/KRTWIKI/Path", "http://wiki.example/base/"}} << " DE"
        << "http://wiki.example/base/de/doku.php?id=dsp:LGDSP100R01&do=export_html";
    // The base of this row lacks the slash at its end, and one is added before the language. The
    // port 8080 goes behind the host name, not behind the path.
    QTest::newRow("wiki, the second base gets a slash and the port")
        << QVariantMap{} << QVariantMap{{"Help/WikiUrl", "http://wiki.example/base"}, {"Server/WikiSrvPort", 8080}} << "ENU"
        << "http://wiki.example:8080/base/enu/doku.php?id=dsp:LGDSP100R01&do=export_html";
    QTest::newRow("wiki, port 0 leaves the base alone")
        << QVariantMap{} << QVariantMap{{"Help/WikiUrl", "http://wiki.example/"}, {"Server/WikiSrvPort", 0}} << "ENU"
        << "http://wiki.example/enu/doku.php?id=dsp:LGDSP100R01&do=export_html";
    QTest::newRow("static page on the host system")
        << QVariantMap{{"Help/UseWikiHelp", false}}
        << QVariantMap{{"MLTSRVHOST1", "as400.example"}, {"MLTSRVPORT1", 4711}} << "DE "
        << "http://as400.example:4711/KRT/de/LGDSP100R01.html";
    // The detail path "./hilfe" is relative to the base: its "./" disappears and "hilfe/enu/"
    // follows the base. The host name and port of the host system are not used when an own base is
    // switched on.
    QTest::newRow("static page under an own base")
        << QVariantMap{{"Help/UseWikiHelp", false}, {"Help/DetailUrl", "./hilfe"}}
        << QVariantMap{{"Help/OverridePath", true}, {"Help/BaseUrl", "https://docs.example/wms/"}} << "ENU"
        << "https://docs.example/wms/hilfe/enu/LGDSP100R01.html";
}

void tst_SessionWindows::helpAddress()
{
    QFETCH(QVariantMap, instanceSettings);
    QFETCH(QVariantMap, globalSettings);
    QFETCH(QString, language);
    QFETCH(QString, expected);
    for (auto it = instanceSettings.constBegin(); it != instanceSettings.constEnd(); ++it)
        mInstance->setValue(it.key(), it.value());
    for (auto it = globalSettings.constBegin(); it != globalSettings.constEnd(); ++it)
        mGlobal->setValue(it.key(), it.value());
    // The dds has a leading blank, which must not reach the address. The language comes from the
    // display's header as well, not from the program's setting.
    auto display = headerDisplay({{"dds", " LGDSP100"}, {"fmt", "R01"}, {"language", language}});
    const QUrl url = ZAVGUIInstance::helpUrl(display.get());
    // The settings are taken back before the comparison, so a failing row leaves the shared
    // configurations as they were.
    for (auto it = instanceSettings.constBegin(); it != instanceSettings.constEnd(); ++it)
        mInstance->remove(it.key());
    for (auto it = globalSettings.constBegin(); it != globalSettings.constEnd(); ++it)
        mGlobal->remove(it.key());
    // One row uses the keys of the test host for its own values, and the loop above has removed
    // them. Later tests need them to reach the simulator.
    mGlobal->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost.port()));
    QCOMPARE(url.toString(), expected);
}

// The expected text is the location, a question mark, the menu number, a comma, and dds and format
// joined by an underscore. A slash at the end of a file path is dropped, so "/srv/help/" gives the
// same location as "/srv/help", while the web address gets one before the question mark. "FMT01"
// is shortened to "01".
void tst_SessionWindows::helpBrowserArguments_data()
{
    QTest::addColumn<QString>("helpPath");
    QTest::addColumn<QString>("dds");
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file path with menu number and display")
        << "/srv/help" << "LGDSP100" << "R01" << "file:////srv/help?12,LGDSP100_R01";
    QTest::newRow("FMT is dropped from the format") << "/srv/help/" << "LGDSP100" << "FMT01" << "file:////srv/help?12,LGDSP100_01";
    QTest::newRow("https counts as an address") << "https://help.example/x" << "LGDSP100" << "R01"
                                               << "https://help.example/x/?12,LGDSP100_R01";
    QTest::newRow("the logon display gets the location alone") << "/srv/help" << "LGDSP_LOGIN" << "R01"
                                                               << "file:////srv/help";
}

void tst_SessionWindows::helpBrowserArguments()
{
    QFETCH(QString, helpPath);
    QFETCH(QString, dds);
    QFETCH(QString, fmt);
    QFETCH(QString, expected);
    auto display = headerDisplay({{"dds", dds}, {"fmt", fmt}});
    // The result is compared as a list with one element: the browser gets a single argument, with
    // nothing split off at the comma or the question mark.
    QCOMPARE(ZAVGUIInstance::helpBrowserArguments(helpPath, display.get(), QStringLiteral("12")), QStringList{expected});
}

void tst_SessionWindows::externalHelpBrowserGetsItsArguments()
{
    // The program started with the user's umask 022 and keeps its own files private; the browser
    // is the user's desktop program and gets 022 again, without what only our programs read.
    const QByteArray savedStart = qgetenv("ZAV_START_UMASK");
    // umask() returns the former value while setting the new one, so this line both saves and
    // sets. It applies to the whole process, and the guard below puts it back together with the
    // variable.
    const mode_t savedUmask = ::umask(022);
    auto restore = qScopeGuard([&] {
        ::umask(savedUmask);
        if (savedStart.isEmpty())
            qunsetenv("ZAV_START_UMASK");
        else
            qputenv("ZAV_START_UMASK", savedStart);
    });
    // With the variable gone, the 022 set above is the only start value that can be handed to the
    // browser.
    qunsetenv("ZAV_START_UMASK");
    ZAVProgramFolder::keepFilesPrivate();

    ZAVGUIInstance *instance = startInstance();
    // A stand-in browser that writes down what it was given, one argument a line, and beside it
    // its umask and the variable.
    const QString record = mDir.filePath(QStringLiteral("browser-arguments.txt"));
    const QString started = mDir.filePath(QStringLiteral("browser-start.txt"));
    const QString script = mDir.filePath(QStringLiteral("browser.sh"));
    {
        // The inner scope closes the file before the script is started, so its text is complete on
        // disk.
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script writes its umask and the variable first and the arguments last. The arguments
        // go to a temporary file that is then renamed, so the wait below finds the record either
        // complete or not at all, and the other file is finished by then. In the shell
        // "${NAME-none}" gives "none" only for an unset variable, not for an empty one.
        file.write(QStringLiteral("#!/bin/sh\n{ umask; echo \"handed:${ZAV_START_UMASK-none}\"; } > \"%2\"\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1.tmp\"\nmv \"%1.tmp\" \"%1\"\n")
                       .arg(record, started)
                       .toUtf8());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The blanks and the semicolon would break the path into several words and commands if a shell
    // read it. They must arrive in the argument unchanged.
    mInstance->setValue(QStringLiteral("Help/HelpPath"), QStringLiteral("/srv/help; rm -rf /tmp/x"));
    mInstance->setValue(QStringLiteral("Help/BrowserPath"), script);
    // Starts the browser for the first window. No menu number is known in this session, so the
    // argument has the comma directly behind the question mark, followed by LGDSP835_MENU.
    instance->startHelp(instance->getWidgetStack().first());
    ZAV_TRY_VERIFY(QFile::exists(record));
    // Removes the whole group, which takes away both settings made above.
    mInstance->remove(QStringLiteral("Help"));
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One argument, taken as it stands: nothing of it reaches a shell.
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("file:////srv/help; rm -rf /tmp/x?,LGDSP835_MENU\n"));
    QFile start(started);
    QVERIFY(start.open(QIODevice::ReadOnly));
    // The first line is the umask as the shell prints it, 0022, and the second shows that the
    // variable was not in the browser's environment.
    QCOMPARE(QString::fromUtf8(start.readAll()), QStringLiteral("0022\nhanded:none\n"));
    // The process object goes when the browser has ended.
    ZAV_TRY_VERIFY(instance->findChildren<QProcess *>().isEmpty());
}

void tst_SessionWindows::printedDisplay()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The text of the PDF is read with an external tool; without it the last part could not be
    // checked, so the test is skipped as a whole.
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    auto *idle = qobject_cast<ZAVGUIInstance *>(mPlugin->createInstance({}));
    mInstances.append(idle);
    // Without a display there is nothing to print, and the document is null instead of an empty
    // page.
    QVERIFY(idle->createPrintDocument().isNull());
    idle->shutdown();

    // display() puts the text into the XML as it is, so the ampersand is written as an entity
    // here. The title and heading below must contain it exactly once decoded: "Stock & list".
    ZAVGUIInstance *instance = startInstance(
        QStringLiteral("KRT"), display(QStringLiteral("LGDSP100"), QStringLiteral("FMT"), QStringLiteral(" T=\"Stock &amp; list\"")));
    // The document is an XHTML page with the display's title in its head and again as a centred
    // heading, the first element of the body.
    const QDomDocument document = instance->createPrintDocument();
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("xhtml"));
    QCOMPARE(root.attribute(QStringLiteral("xmlns")), QStringLiteral("http://www.w3.org/1999/xhtml"));
    const QDomElement head = root.firstChildElement(QStringLiteral("head"));
    QCOMPARE(head.firstChildElement().tagName(), QStringLiteral("meta"));
    QCOMPARE(head.firstChildElement(QStringLiteral("meta")).attribute(QStringLiteral("Content")), QStringLiteral("Text/html"));
    QCOMPARE(head.firstChildElement(QStringLiteral("title")).text(), QStringLiteral("Stock & list"));
    QCOMPARE(head.firstChildElement(QStringLiteral("style")).attribute(QStringLiteral("type")), QStringLiteral("text/css"));
    const QDomElement heading = root.firstChildElement(QStringLiteral("body")).firstChildElement();
    QCOMPARE(heading.tagName(), QStringLiteral("h1"));
    QCOMPARE(heading.attribute(QStringLiteral("align")), QStringLiteral("center"));
    QCOMPARE(heading.text(), QStringLiteral("Stock & list"));

    // The preview's page request lays the display out on the printer it is given: a PDF file here.
    const QString pdf = mDir.filePath(QStringLiteral("display.pdf"));
    // The printer writes to a file, so no real printer or print dialog is needed.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    instance->printPreviewWindow(&printer);
    // The margins are set by printPreviewWindow on the printer it was given. They are rounded
    // because page layouts are kept in points, and 15 mm does not come back as an exact number.
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    QCOMPARE(qRound(margins.left()), 15);
    QCOMPARE(qRound(margins.top()), 15);
    QProcess text;
    // The dash as output name makes the tool write the text to its standard output, where it is
    // read after the process has ended.
    text.start(pdftotext, {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    QCOMPARE(text.exitCode(), 0);
    QVERIFY2(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Stock & list")),
             "the printed page lacks the display title");
}

void tst_SessionWindows::displayInformation_data()
{
    // The gate opens for a certain user or for host names with a certain beginning, and upper or
    // lower case makes no difference for either: one of the two is enough, as the last two rows
    // show.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("gate");
    QTest::newRow("ordinary user and host") << "ANNA" << "AS1" << false;
    QTest::newRow("service user in lower case") << "quser" << "AS1" << true;
    QTest::newRow("service host prefix in lower case") << "ANNA" << "kabro01" << true;
}

void tst_SessionWindows::displayInformation()
{
    QFETCH(QString, user);
    QFETCH(QString, host);
    QFETCH(bool, gate);
    QCOMPARE(ZAVGUIInstance::displayInfoServiceGate(user, host), gate);
    // The header leaves out one half of each pair on purpose: konz without konzNr, firmNr without
    // firm and a date without a time. This gives the one-sided cells checked below. The "<b>" in
    // the name tests the escaping.
    auto display = headerDisplay({{"dds", "LGDSP100"}, {"fmt", "R01"}, {"user", user}, {"host", host},
                                  {"konz", "Nord<b>"}, {"firmNr", "7"}, {"ServerDate", "01.02.2026"}});
    // The session id and the user of the last logon are passed in, so the table can be built
    // without a running session.
    const QString html = ZAVGUIInstance::displayInfoTable(display.get(), QStringLiteral("S1"), QStringLiteral("LAST"));
    QVERIFY(html.startsWith(QStringLiteral("<table><tr><td width=\"100\">PGM3022:</td><td width=\"200\">S1</td></tr>")));
    QVERIFY(html.contains(QStringLiteral("<tr><td>PGM2693</td><td>") + user + QStringLiteral("</td></tr>")));
    QVERIFY(html.contains(QStringLiteral("<td>LGDSP100 | R01</td>")));
    // Values are escaped; an empty first value gives the second alone, an empty second the first and the bar.
    QVERIFY(html.contains(QStringLiteral("<td>Nord&lt;b&gt;</td>")));
    QVERIFY(html.contains(QStringLiteral("<td>7 | </td>")));
    QVERIFY(html.contains(QStringLiteral("<td>01.02.2026 | </td>")));
    QVERIFY(html.endsWith(QStringLiteral("</table>")));
    // A display without user shows the user of the last logon.
    auto anonymous = headerDisplay({{"dds", "LGDSP100"}});
    // The header has no user here, so "LAST" takes its place; in the table above the display's own
    // user won over it.
    QVERIFY(ZAVGUIInstance::displayInfoTable(anonymous.get(), QStringLiteral("S1"), QStringLiteral("LAST"))
                .contains(QStringLiteral("<tr><td>PGM2693</td><td>LAST</td></tr>")));
}

// --- appearance, session parameters and settings access -------------------------------------------

void tst_SessionWindows::styleForTheHost_data()
{
    QTest::addColumn<QString>("startType");
    QTest::addColumn<QVariant>("size");
    QTest::addColumn<QString>("sheet");
    // The first place is the button height and the second the icon size, four pixels less: 32
    // gives 28 and 33 gives 29. The texts are compared to the letter, including the blanks at both
    // ends.
    const QString toolBar = QStringLiteral(" QToolBar QToolButton { height: %1px; qproperty-iconSize: %2px %2px; } "
                                           "QToolBar { qproperty-iconSize: %2px %2px; } ");
    const QString dialog = QStringLiteral(" QDialog QPushButton { height: %1px; } QToolBar { qproperty-iconSize: %2px %2px; } ");
    QTest::newRow("-1: no tool-button style") << "KRT" << QVariant(-1) << QString();
    // 32 is the last size that leaves the dialogs alone; from 33 on the part for the dialog
    // buttons is appended behind the one for the tool bars.
    QTest::newRow("32: tool bars only") << "KRT" << QVariant(32) << toolBar.arg(32).arg(28);
    QTest::newRow("33: dialog buttons too") << "KRT" << QVariant(33) << toolBar.arg(33).arg(29) + dialog.arg(33).arg(29);
    QTest::newRow("MFS without a setting: 58") << "MFS" << QVariant() << toolBar.arg(58).arg(54) + dialog.arg(58).arg(54);
}

void tst_SessionWindows::styleForTheHost()
{
    QFETCH(QString, startType);
    QFETCH(QVariant, size);
    QFETCH(QString, sheet);
    mInstance->setValue(QStringLiteral("StartType"), startType);
    // An invalid value means that the setting is not written at all. This is the MFS row, where
    // the default of 58 has to come from the start type.
    if (size.isValid())
        mInstance->setValue(QStringLiteral("Appearance/ToolButtonSize"), size);
    auto *instance = qobject_cast<ZAVGUIInstance *>(mPlugin->createInstance({}));
    mInstances.append(instance);
    QSignalSpy style(instance, &GUIInstanceInterface::updateStyle);
    instance->prepareUpdateStyle();
    // The group is removed before the checks, so a failing one does not leave the size behind for
    // other tests.
    mInstance->remove(QStringLiteral("Appearance"));
    QCOMPARE(style.size(), 1);
    const QHash<QString, QVariant> hash = style.first().at(0).value<QHash<QString, QVariant>>();
    QVERIFY(hash.contains(QStringLiteral("ScrollBarExtent")));
    QCOMPARE(hash.value(QStringLiteral("StyleSheet")).toString(), sheet);
    // Without a style sheet there is no icon size in the hash either, so a receiver can tell
    // "leave as it is" from a size. The scroll-bar extent is there in both cases.
    QCOMPARE(hash.contains(QStringLiteral("ToolButtonIconSize")), !sheet.isEmpty());
    instance->shutdown();
}

void tst_SessionWindows::languageChangeRetitlesMenusAndActions()
{
    ZAVGUIInstance *instance = startInstance();
    // The texts are spoiled first. Otherwise the comparison would succeed even if the change of
    // language did nothing, as the language itself stays the same.
    instance->getFileMenu()->setTitle(QStringLiteral("old"));
    instance->getAlphaKeyboardDock()->toggleViewAction()->setText(QStringLiteral("old"));
    QAction *exitAction = nullptr;
    for (QAction *action : instance->getActions()) {
        if (action->objectName() == QLatin1String("fileExitAction"))
            exitAction = action;
    }
    exitAction->setText(QStringLiteral("old"));
    // The plug-in's signal reaches the instance, which sets the texts of its menus, docks and
    // actions again from their ids.
    emit mPlugin->languageChanged();
    QCOMPARE(instance->getFileMenu()->title(), QStringLiteral("PGM2889"));
    QCOMPARE(instance->getAlphaKeyboardDock()->toggleViewAction()->text(), QStringLiteral("PGM3762"));
    QCOMPARE(exitAction->text(), QStringLiteral("PGM2519"));
}

void tst_SessionWindows::sessionParametersOfMobileStartTypes()
{
    auto *instance = qobject_cast<ZAVGUIInstance *>(mPlugin->createInstance({}));
    mInstances.append(instance);
    instance->createActions();
    // Looks through the instance's current actions, so it also shows when the action has been
    // taken out of the list.
    auto control = [instance]() -> QAction * {
        for (QAction *action : instance->getActions()) {
            if (action->objectName() == QLatin1String("showDisplayControlDialog"))
                return action;
        }
        return nullptr;
    };
    instance->changedSessionParameters(QStringLiteral("WIN7"), QStringLiteral("MDE"));
    QCOMPARE(instance->getSessionID(), QStringLiteral("WIN7"));
    QVERIFY(instance->getControlDialog());
    // Guarded, because the action is to be deleted when the start type stops being a mobile one.
    QPointer<QAction> action = control();
    QVERIFY(action);
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_Escape));
    // From MDE to ONT both stay; to any other start type both go.
    instance->changedSessionParameters(QStringLiteral("WIN7"), QStringLiteral("ONT"));
    // The same object, not merely one with the same name: going from one mobile start type to
    // another must not build the action anew.
    QCOMPARE(control(), action.data());
    instance->changedSessionParameters(QStringLiteral("WIN7"), QStringLiteral("KRT"));
    QVERIFY(!control());
    QVERIFY(!instance->getControlDialog());
    // The action leaves the list at once but is deleted later, hence a direct check for the list
    // and a wait for the object.
    ZAV_TRY_VERIFY(!action);
    instance->shutdown();
}

void tst_SessionWindows::settingsDialogFromASession()
{
    ZAVGUIInstance *instance = startInstance();
    // The languages come from the cache: this host speaks no service requests.
    mInstance->setValue(QStringLiteral("Help/LanguageTooltipComboEntries"), QStringLiteral("ENU#SEP#"));
    // Without a stored settings password the dialog opens at once, without blocking.
    instance->openConfig();
    // The dialog belongs to the plug-in, not to the instance, so one dialog serves the sessions.
    ConfigDialog *dialog = mPlugin->getConfigDialog();
    QVERIFY(dialog->isVisible());
    // Set up after the dialog has opened, so that the one signal counted below comes from saving.
    QSignalSpy style(instance, &GUIInstanceInterface::updateStyle);
    dialog->validateSettings();
    // Saving reaches the instance: the tool-button slider counts as changed after loading.
    QCOMPARE(style.size(), 1);
    QVERIFY(!dialog->isVisible());
    mInstance->remove(QStringLiteral("Help"));
}

void tst_SessionWindows::treeContextMenuFromItsButtonArea()
{
    // The area holds two options with the values 4 and 5. The first tree names this area as the
    // source of its menu, and its column says that a chosen option goes into the field OPT. The
    // second tree names an area that does not exist.
    const QByteArray form = withBody(
        QStringLiteral("LGDSP100"), QStringLiteral("FMT"),
        QStringLiteral("<ButtonArea Name=\"OPTS\"><Button Name=\"OB4\" T=\"Delete\" type=\"OB\" aval=\"4\"/>"
                       "<Button Name=\"OB5\" T=\"Show\" type=\"OB\" aval=\"5\"/></ButtonArea>"
                       "<TreeView Name=\"T\" btnArea=\"OPTS\" fmt=\"TRF\"><H Col=\"1\" T=\"Name\" selCol=\"1\" fld=\"OPT\"/>"
                       "<TI Row=\"1\" T=\"Shelf\" Values=\"4#SEP#5\" sz=\"1\"/></TreeView>"
                       "<TreeView Name=\"U\" btnArea=\"NONE\"><TI Row=\"1\" T=\"Alone\"/></TreeView>"));
    ZAVGUIInstance *instance = startInstance(QStringLiteral("KRT"), form);
    WidgetStorage *window = instance->getWidgetStack().first();
    auto *display = qobject_cast<ZAVSubDisplay *>(window->getWidget());
    auto *tree = display->findChild<ZAVTreeView *>(QStringLiteral("T"));
    auto *alone = display->findChild<ZAVTreeView *>(QStringLiteral("U"));
    QVERIFY(tree && alone);
    // The area's actions, a separator and the session's copy action; an unknown area gives the
    // last two only. The area stays where it is.
    QPointer<ZAVContextMenu> first = tree->getContextMenu();
    QVERIFY(first);
    QCOMPARE(actionNames(first->actions()), QStringList({"OB4", "OB5", "-", "editCopyAction"}));
    QVERIFY(alone->getContextMenu());
    QCOMPARE(actionNames(alone->getContextMenu()->actions()), QStringList({"-", "editCopyAction"}));
    QVERIFY(!display->findChild<ZAVButtonArea *>(QStringLiteral("OPTS"))->isHidden());

    // Every call builds a new menu; the former one goes.
    instance->updateContextMenus(display, window);
    QVERIFY(tree->getContextMenu() && tree->getContextMenu() != first.data());
    QCOMPARE(actionNames(tree->getContextMenu()->actions()), QStringList({"OB4", "OB5", "-", "editCopyAction"}));
    ZAV_TRY_VERIFY(!first);

    // The copy entry copies the current row's text while the tree has the focus.
    tree->setCurrentIndex(tree->model()->index(0, 0));
    // The copy action works on the widget with the focus, so the window has to be active and the
    // tree focused before the menu's last entry, the copy action, is triggered.
    display->window()->show();
    QVERIFY(QTest::qWaitForWindowActive(display->window(), ZavTest::hangBoundMs()));
    tree->setFocus();
    ZAV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tree));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    tree->getContextMenu()->actions().last()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Shelf"));

    // An option of the menu goes to the host with the row it was put on.
    COMGUISES *session = instance->getSession();
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    QByteArray sent;
    // Keeps the payload of the return data; a type of telegram other than this is passed over.
    mHost.setTelegramResponder([&sent](const ZavHostSim::SessionTelegram &telegram) {
        if (telegram.controlType.isEmpty() && telegram.payload.contains("DataIn"))
            sent = telegram.payload;
        return SessionReply::silent();
    });
    tree->setCurrentIndex(tree->model()->index(0, 0));
    tree->getContextMenu()->actions().first()->trigger();
    ZAV_TRY_VERIFY(!sent.isEmpty());
    // Line breaks and indentation between the elements are removed, so the comparison does not
    // depend on how the document is laid out.
    const QByteArray compact = sent.simplified().replace("> <", "><");
    // The tree's format TRF names the outer element, R="1" is the row that was current, OPT is the
    // field of the option column and 4 is the value of the first button.
    QVERIFY2(compact.contains("<TRF><Record R=\"1\"><OPT>4</OPT></Record></TRF>"), sent.constData());
}

void tst_SessionWindows::menuTreeInTheDockSendsItsMenuRequest()
{
    // Rows with level 1 become children of the row before them at the upper level. "Goods" is thus
    // a parent with two entries: 1234 at child index 0 and 1240 at child index 1.
    const QByteArray menu = withBody(QStringLiteral("LGDSP975"), QStringLiteral("MAINMENU"),
                                     QStringLiteral("<TreeView Name=\"TreeView\" isMenu=\"1\" tT=\"Menu\">"
                                                    "<TI Row=\"1\" T=\"Goods\"/>"
                                                    "<TI Row=\"2\" level=\"1\" T=\"1234 Receipt\"/>"
                                                    "<TI Row=\"3\" level=\"1\" T=\"1240 Issue\"/></TreeView>"));
    ZAVGUIInstance *instance = startInstance(QStringLiteral("KRT"), menu);
    DockMenu *dock = instance->getMenuDock();
    QVERIFY(dock && dock->hasPages());
    auto *tree = dock->findChild<ZAVTreeView *>(QStringLiteral("TreeView"));
    QVERIFY(tree);
    QVERIFY(tree->isMenu());
    COMGUISES *session = instance->getSession();
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    QStringList menuNumbers;
    // Records the menu numbers in the order they arrive, without the blanks around them.
    mHost.setTelegramResponder([&menuNumbers](const ZavHostSim::SessionTelegram &telegram) {
        if (telegram.controlType == QLatin1String("MenuRequest"))
            menuNumbers << telegram.attributes.value(QStringLiteral("mnu")).trimmed();
        return SessionReply::silent();
    });
    // A double click on a parent row only opens it; on a leaf it chooses the entry.
    const QModelIndex parent = tree->model()->index(0, 0);
    emit tree->doubleClicked(parent);
    // Child index 1 is "1240 Issue", and the number at the beginning of its text is what is sent.
    // The exact list in the next line also shows that the double click on the parent sent nothing.
    emit tree->doubleClicked(tree->model()->index(1, 0, parent));
    ZAV_TRY_COMPARE(menuNumbers, QStringList({"1240"}));
}

// --- the demonstration host ---------------------------------------------------------------------

void tst_SessionWindows::demoHostRound()
{
    // Kept in the member list and not in a local variable, because the host may still call its
    // responders after this function has ended.
    mDemoHosts.push_back(std::make_unique<ZavHostSim::DemoHost>(QStringLiteral(DEMO_SCREENS_DIR)));
    ZavHostSim::DemoHost &demo = *mDemoHosts.back();
    QString error;
    // The screens are loaded before the demonstration host is installed, so a missing or broken
    // file is reported here by its own message and not as a login that gets no answer.
    QVERIFY2(demo.load(&error), qPrintable(error));
    QCOMPARE(demo.phrases().value(QStringLiteral("PGM2889")), QStringLiteral("File"));
    demo.install(&mHost);
    mInstance->setValue(QStringLiteral("StartType"), QStringLiteral("KRT"));
    // The instance is created by hand: startInstance() would queue its own login answer, and the
    // demonstration host is to give the first display.
    auto *instance = qobject_cast<ZAVGUIInstance *>(
        mPlugin->createInstance({{QStringLiteral("UserName"), QStringLiteral("demo")},
                                 {QStringLiteral("Password"), QStringLiteral("demo")}}));
    mInstances.append(instance);
    instance->startInstance();
    COMGUISES *session = instance->getSession();
    // Reads the stack afresh with each call, so it can be used in waits. idle below does the same
    // with the session's state and is waited for before each new request.
    auto names = [instance]() {
        QStringList list;
        for (WidgetStorage *window : instance->getWidgetStack())
            list << window->getName();
        return list;
    };
    auto idle = [session]() { return !session->getSessionState().testFlag(COMGUISES::Transmitting); };
    ZAV_TRY_COMPARE(names(), QStringList({"LGDSP975MAINMENU"}));
    QCOMPARE(instance->getWidgetStack().first()->getWidget()->windowTitle(), QStringLiteral("Main menu"));
    // The display's menu goes into the menu dock and feeds the direct-input line's completer.
    DockMenu *dock = instance->getMenuDock();
    QVERIFY(dock && dock->hasPages());
    auto *menuView = dock->findChild<ZAVMenuView *>();
    QVERIFY(menuView);
    NavigationToolBar *navigation = nullptr;
    // Takes the first bar that is a navigation bar and keeps it; the nested condition skips the
    // rest.
    for (const QPointer<QToolBar> &bar : instance->getWidgetStack().first()->getToolBars())
        navigation = navigation ? navigation : qobject_cast<NavigationToolBar *>(bar.data());
    QVERIFY(navigation);
    auto *completer = navigation->findChild<QCompleter *>();
    QVERIFY(completer && completer->model());
    // The completer offers as many entries as the menu has, so the two are filled from the same
    // source. The demonstration menu has six.
    QCOMPARE(completer->model()->rowCount(), menuView->getMenuModel()->rowCount());
    QCOMPARE(completer->model()->rowCount(), 6);
    ZAV_TRY_VERIFY(idle());
    // A menu choice goes to the host as a menu request with its number.
    auto *choice = menuView->findChild<ZAVAction *>(QStringLiteral("1"));
    QVERIFY(choice);
    choice->trigger();
    ZAV_TRY_COMPARE(names(), QStringList({"LGDSP100RECEIPT"}));
    // The host has recorded the login and other telegrams too, so the list is searched for one
    // menu request with the number 1.
    bool menuRequest = false;
    for (const auto &telegram : mHost.telegrams())
        menuRequest = menuRequest
            || (telegram.controlType == QLatin1String("MenuRequest")
                && telegram.attributes.value(QStringLiteral("mnu")).trimmed() == QLatin1String("1"));
    QVERIFY(menuRequest);
    ZAV_TRY_VERIFY(idle());
    // Armed before the return data is sent: the answer brings a second window and a break message,
    // and the dialog has to be closed from within its own loop.
    int breakDialogs = 0;
    onNextModal([&breakDialogs](QWidget *modal) {
        if (auto *dialog = qobject_cast<BreakMessageDialog *>(modal)) {
            ++breakDialogs;
            dialog->close();
        }
    });
    session->sendReturnData();
    ZAV_TRY_COMPARE(names(), QStringList({"LGDSP100RECEIPT", "LGDSP100CONFIRM"}));
    ZAV_TRY_COMPARE(breakDialogs, 1);
    ZAV_TRY_VERIFY(idle());
    session->sendReturnData();
    ZAV_TRY_COMPARE(names(), QStringList({"LGDSP100RECEIPT"}));
    // Puts the refusing responder of initTestCase back, since init() leaves the screen responder
    // as it is.
    mHost.screenHost()->setResponder([](const ScreenRequest &) {
        return ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("unknown"));
    });
}

namespace {

// Whether a grab of the widget shows anything but one flat colour.
bool paintsSomething(QWidget *widget)
{
    // An empty widget gives a null image and counts as not painted. Otherwise every second pixel
    // in both directions is compared with the one in the top left corner, a quarter of the
    // picture, and the first difference ends the search.
    const QImage image = widget->grab().toImage();
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

} // namespace

// Rounds of menu, form, window (with its break message), form and F3 against the demo host, then
// every other screen of the menu and F3: every display is shown and painted, and the host
// answers to the last round. CTest runs a few
// rounds with the session tests and a hundred under the label "soak" (ZAV_SOAK_ROUNDS).
void tst_SessionWindows::demoHostRounds()
{
    bool given = false;
    // A variable that is missing or not a number leaves "given" false; together with zero or a
    // negative value this results in three rounds.
    const int wanted = qEnvironmentVariableIntValue("ZAV_SOAK_ROUNDS", &given);
    const int rounds = given && wanted > 0 ? wanted : 3;
    mDemoHosts.push_back(std::make_unique<ZavHostSim::DemoHost>(QStringLiteral(DEMO_SCREENS_DIR)));
    ZavHostSim::DemoHost &demo = *mDemoHosts.back();
    QString error;
    QVERIFY2(demo.load(&error), qPrintable(error));
    demo.install(&mHost);
    mInstance->setValue(QStringLiteral("StartType"), QStringLiteral("KRT"));
    auto *instance = qobject_cast<ZAVGUIInstance *>(
        mPlugin->createInstance({{QStringLiteral("UserName"), QStringLiteral("demo")},
                                 {QStringLiteral("Password"), QStringLiteral("demo")}}));
    mInstances.append(instance);
    instance->startInstance();
    COMGUISES *session = instance->getSession();
    auto names = [instance]() {
        QStringList list;
        for (WidgetStorage *window : instance->getWidgetStack())
            list << window->getName();
        return list;
    };
    auto idle = [session]() { return !session->getSessionState().testFlag(COMGUISES::Transmitting); };
    auto top = [instance]() { return instance->getWidgetStack().last()->getWidget(); };
    const QStringList menu{QStringLiteral("LGDSP975MAINMENU")};
    const QStringList form{QStringLiteral("LGDSP100RECEIPT")};
    const QStringList window{QStringLiteral("LGDSP100RECEIPT"), QStringLiteral("LGDSP100CONFIRM")};
    ZAV_TRY_COMPARE(names(), menu);
    int breakDialogs = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Names the round in the message of a failed check, as the same line runs many times.
        const QByteArray where = QByteArray("round ") + QByteArray::number(round);
        ZAV_TRY_VERIFY(idle());
        QVERIFY2(paintsSomething(top()), where.constData());
        // Looked up in each round, because a menu display fills the dock anew and the former view
        // may be gone.
        auto *menuView = instance->getMenuDock()->findChild<ZAVMenuView *>();
        QVERIFY2(menuView, where.constData());
        auto *choice = menuView->findChild<ZAVAction *>(QStringLiteral("1"));
        QVERIFY2(choice, where.constData());
        choice->trigger();
        ZAV_TRY_COMPARE(names(), form);
        ZAV_TRY_VERIFY(idle());
        QVERIFY2(paintsSomething(top()), where.constData());

        // onNextModal serves one dialog and is then used up, so each round arms it again. The
        // count must equal the number of the round afterwards: exactly one message a round.
        onNextModal([&breakDialogs](QWidget *modal) {
            if (auto *dialog = qobject_cast<BreakMessageDialog *>(modal)) {
                ++breakDialogs;
                dialog->close();
            }
        });
        session->sendReturnData();
        ZAV_TRY_COMPARE(names(), window);
        ZAV_TRY_COMPARE(breakDialogs, round);
        ZAV_TRY_VERIFY(idle());
        QVERIFY2(paintsSomething(top()), where.constData());

        session->sendReturnData();
        ZAV_TRY_COMPARE(names(), form);
        ZAV_TRY_VERIFY(idle());
        QVERIFY2(paintsSomething(top()), where.constData());

        // F3 is searched for in the display on top, where the form has it, and leads back to the
        // main menu.
        auto *back = top()->findChild<ZAVAction *>(QStringLiteral("F3"));
        QVERIFY2(back, where.constData());
        back->trigger();
        ZAV_TRY_COMPARE(names(), menu);

        // The other screens of the menu, each shown and painted, and F3 back to the menu.
        const QList<QPair<QString, QString>> screens{{QStringLiteral("2"), QStringLiteral("LGDSP200STOCK")},
                                                     {QStringLiteral("3"), QStringLiteral("LGDSP300PICKING")},
                                                     {QStringLiteral("4"), QStringLiteral("LGDSP400DEVICES")},
                                                     {QStringLiteral("5"), QStringLiteral("LGDSP500DESCR")}};
        for (const auto &screen : screens) {
            const QByteArray here = where + ", menu entry " + screen.first.toLatin1();
            ZAV_TRY_VERIFY(idle());
            auto *entry = instance->getMenuDock()->findChild<ZAVMenuView *>()->findChild<ZAVAction *>(screen.first);
            QVERIFY2(entry, here.constData());
            entry->trigger();
            ZAV_TRY_COMPARE(names(), QStringList{screen.second});
            ZAV_TRY_VERIFY(idle());
            QVERIFY2(paintsSomething(top()), here.constData());
            auto *f3 = top()->findChild<ZAVAction *>(QStringLiteral("F3"));
            QVERIFY2(f3, here.constData());
            f3->trigger();
            ZAV_TRY_COMPARE(names(), menu);
        }
    }
    // The last F3 has been answered and the menu is on the screen, so a session that lost its
    // connection during the rounds would be found out here.
    ZAV_TRY_VERIFY(idle());
    QVERIFY(paintsSomething(top()));
    QCOMPARE(session->getSessionState().testFlag(COMGUISES::Established), true);
    mHost.screenHost()->setResponder([](const ScreenRequest &) {
        return ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("unknown"));
    });
}

// Kind 1 is the alphanumeric keyboard and kind 0 the numeric one. The file names in the test
// follow from this.
void tst_SessionWindows::keyboardLayoutFromTheHostsFileServer_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hostHasIt");
    QTest::newRow("the host's alphanumeric layout") << 1 << true;
    QTest::newRow("a host without the numeric layout: the built-in one, at once") << 0 << false;
}

void tst_SessionWindows::keyboardLayoutFromTheHostsFileServer()
{
    QFETCH(int, kind);
    QFETCH(bool, hostHasIt);
    const QString file = kind == 0 ? QStringLiteral("Keyboard_num.xml") : QStringLiteral("Keyboard_alpha.xml");
    const QByteArray hostLayout = "<GroupBox Name=\"HostKeys\"><KeyboardButton Name=\"Key_01_01\"/></GroupBox>";
    // A host of its own: the process remembers per host which layouts it lacks.
    ZavHostSim::HostSimulator host;
    QVERIFY(host.start(0, true));
    // In the other row no file is set, so the simulator answers the request with "not found".
    if (hostHasIt)
        host.setHttpFile(QStringLiteral("/KEYBOARD/") + file, hostLayout);
    WebAccess *web = GetDefaultComInstance()->getWebAccess();
    QVERIFY(web);
    // The web access belongs to the default communication instance and is shared, so its address
    // and the blocking timeout are saved, changed for one call and put back before the checks.
    const QUrl before = web->getDefaultUrl();
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(QStringLiteral("127.0.0.1"));
    base.setPort(host.port());
    web->setDefaultUrl(base);
    // A loaded machine may take a while; an answer that never came shows as a cancelled fetch.
    const int timeout = WebAccess::getBlockingTimeout();
    WebAccess::setBlockingTimeout(60000);
    QHash<int, QByteArray> cache;
    const QByteArray layout = DockKeyboard::keyboardDescription(kind, &cache);
    WebAccess::setBlockingTimeout(timeout);
    web->setDefaultUrl(before);
    // One request is enough in both rows: a missing file is not asked for a second time.
    QCOMPARE(host.httpRequests().size(), 1);
    QVERIFY2(host.httpRequests().first().startsWith(QStringLiteral("GET /KEYBOARD/") + file), qPrintable(host.httpRequests().first()));
    // The layout is stored under its kind whether it came from the host or is the built-in one, so
    // the next call with this cache has it at hand.
    QCOMPARE(cache.value(kind), layout);
    if (hostHasIt) {
        QCOMPARE(layout, hostLayout);
    } else {
        // The error must be the missing file. A timeout or a refused connection would also lead to
        // the built-in layout, but not for the reason tested here.
        QCOMPARE(web->getNetworkError(), QNetworkReply::ContentNotFoundError);
        QFile builtIn(QStringLiteral(":/XML/") + file);
        QVERIFY(builtIn.open(QIODevice::ReadOnly));
        QCOMPARE(layout, builtIn.readAll());
    }
}

// --- the dialog on its own ----------------------------------------------------------------------

namespace {

// Makes messages m0, m1 and so on without a parent. They are handed to addBreakMessages, which
// takes over their deletion, as breakDialogEntries proves; a caller must not use or delete them
// after that.
QList<ZAVCOMBreakMessage *> messages(int count)
{
    QList<ZAVCOMBreakMessage *> list;
    for (int i = 0; i < count; ++i) {
        auto *message = new ZAVCOMBreakMessage();
        message->setMessage(QStringLiteral("m%1").arg(i));
        message->setSendUser(QStringLiteral("u"));
        message->setSendSessionID(QStringLiteral("S1"));
        message->setSendDateTime(QDateTime::currentDateTime());
        list << message;
    }
    return list;
}

} // namespace

void tst_SessionWindows::breakDialogEntries()
{
    BreakMessageDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("BreakMessageDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("KRT2085"));
    QCOMPARE(dialog.form().pushButtonReadAll->text(), QStringLiteral("PGM3809"));
    QCOMPARE(dialog.form().pbtnClose->text(), QStringLiteral("PGM2773"));
    // Guarded pointers to the messages, to see later that the dialog has deleted them.
    QList<QPointer<ZAVCOMBreakMessage>> sent;
    const QList<ZAVCOMBreakMessage *> list = messages(160);
    for (ZAVCOMBreakMessage *message : list)
        sent << message;
    dialog.addBreakMessages(list);
    const QList<BreakMessageDialogEntry *> entries = dialog.getEntries();
    QCOMPARE(entries.size(), 160);
    QCOMPARE(entries.first()->getMessage(), QStringLiteral("m0"));
    QCOMPARE(entries.last()->getMessage(), QStringLiteral("m159"));
    // Every entry is followed by its separator; the spacer stays last.
    auto *layout = qobject_cast<QVBoxLayout *>(dialog.form().scrollAreaWidgetContents->layout());
    // 160 entries with a separator each make 320 items, and the spacer is one more: 321. Entries
    // therefore have even positions from 0 to 318, separators odd ones, and the spacer has
    // position 320.
    QCOMPARE(layout->count(), 321);
    // An entry remembers its separator in this property, so that the two can be removed together.
    QCOMPARE(layout->itemAt(1)->widget(), entries.first()->property("CorrespondingFrame").value<QWidget *>());
    QVERIFY(layout->itemAt(320)->spacerItem());
    QVERIFY(entries.first()->isUnread());
    // The messages go once their entries hold the data.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<ZAVCOMBreakMessage> &message : qAsConst(sent))
        QVERIFY(!message);
}

void tst_SessionWindows::breakDialogEntryKeepsItsPartsApart()
{
    BreakMessageDialogEntry entry;
    entry.setMessageData(QStringLiteral("DSP0102031"), QStringLiteral("DISPATCH"), QStringLiteral("Dock 2 is free"),
                         QDateTime(QDate(2026, 12, 13), QTime(8, 2)));
    // A fixed, rather small size with long values for sender and session makes the labels compete
    // for room.
    entry.resize(406, 57);
    entry.show();
    // The layout is worked out when this request is handled, so without it the positions below
    // would not yet match the texts and the size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const Ui_BreakMessageDialogEntry &form = entry.form();
    // right() is the last pixel inside a rectangle, so the comparison demands that the next label
    // starts after it: the labels must not overlap.
    QVERIFY2(form.labelUser->geometry().right() < form.labelSessionId->geometry().left(),
             "sender and session touch");
    QVERIFY2(form.labelSessionId->geometry().right() < form.labelTime->geometry().left(), "session and time touch");
    // The state button shows what it is for, with or without the installation's pictures.
    QVERIFY(!form.pushButtonMarkStatus->icon().isNull() || !form.pushButtonMarkStatus->text().isEmpty());
    entry.slotMarkAsRead();
    QVERIFY(!form.pushButtonMarkStatus->icon().isNull() || !form.pushButtonMarkStatus->text().isEmpty());
}

void tst_SessionWindows::breakDialogReadAllAndGarbage()
{
    // The times are static and hold for the dialogs of the whole process. 300 replaces 300000, so
    // that read entries are removed within the test; the last line puts the usual values back.
    BreakMessageDialog::setGarbageTimes(300, 20);
    BreakMessageDialog dialog;
    dialog.addBreakMessages(messages(3));
    QList<QPointer<BreakMessageDialogEntry>> entries;
    for (BreakMessageDialogEntry *entry : dialog.getEntries())
        entries << entry;
    // Taken while the entry still exists, because the property cannot be read after its removal.
    // The separator must go with its entry.
    QPointer<QWidget> separator = entries.at(1)->property("CorrespondingFrame").value<QWidget *>();
    // Read in advance, so that the button below meets one read and two unread entries.
    entries.at(0)->slotMarkAsRead();
    QSignalSpy changed(entries.at(2).data(), &BreakMessageDialogEntry::signalMessageStateChanged);
    // Read all marks only those still unread; two read at once share one removal time.
    dialog.form().pushButtonReadAll->click();
    QCOMPARE(changed.size(), 1);
    QVERIFY(!entries.at(1)->isUnread());
    // All three wait for removal: the entry marked by hand and the two marked by the button. A
    // single-shot timer serves them, not one timer for each.
    QCOMPARE(dialog.getGarbageCount(), 3);
    QVERIFY(dialog.getGarbageTimer()->isActive());
    QVERIFY(dialog.getGarbageTimer()->isSingleShot());
    ZAV_TRY_COMPARE(dialog.getEntries().size(), 0);
    ZAV_TRY_VERIFY(!entries.at(0) && !entries.at(1) && !entries.at(2) && !separator);
    // With nothing left to remove the timer must not be started again.
    QVERIFY(!dialog.getGarbageTimer()->isActive());
    BreakMessageDialog::setGarbageTimes(300000, 1000);
}

void tst_SessionWindows::breakDialogUnreadAgainStays()
{
    BreakMessageDialog::setGarbageTimes(200, 20);
    BreakMessageDialog dialog;
    dialog.addBreakMessages(messages(2));
    BreakMessageDialogEntry *kept = dialog.getEntries().at(0);
    BreakMessageDialogEntry *gone = dialog.getEntries().at(1);
    // The button on an entry switches between read and unread. This first click puts the entry on
    // the list for removal, and the second click, two lines further, takes it off again.
    kept->form().pushButtonMarkStatus->click();
    gone->slotMarkAsRead();
    kept->form().pushButtonMarkStatus->click();
    QVERIFY(kept->isUnread());
    // Of the two entries marked as read only "gone" is still on the list.
    QCOMPARE(dialog.getGarbageCount(), 1);
    // Exactly one entry is removed, and the one left must be the entry marked unread again,
    // although it had been read first.
    ZAV_TRY_COMPARE(dialog.getEntries().size(), 1);
    QCOMPARE(dialog.getEntries().first(), kept);
    // Unread again, read-all reaches it once more.
    dialog.form().pushButtonReadAll->click();
    QVERIFY(!kept->isUnread());
    BreakMessageDialog::setGarbageTimes(300000, 1000);
}

void tst_SessionWindows::breakDialogLabelClick()
{
    BreakMessageDialog dialog;
    dialog.addBreakMessages(messages(1));
    dialog.show();
    BreakMessageDialogEntry *entry = dialog.getEntries().first();
    QSignalSpy changed(entry, &BreakMessageDialogEntry::signalMessageStateChanged);
    // A click on the text of a message marks it as read, like the button does. The label does not
    // keep the click to itself: it reaches the entry.
    QTest::mouseClick(entry->form().labelMessage, Qt::LeftButton);
    QVERIFY(!entry->isUnread());
    QCOMPARE(changed.size(), 1);
    // A click on a read message changes nothing.
    QTest::mouseClick(entry->form().labelUser, Qt::LeftButton);
    QVERIFY(!entry->isUnread());
    QCOMPARE(changed.size(), 1);
    // The property follows isUnread(), so code that sees only the widget's properties gets the
    // same answer.
    QCOMPARE(entry->property("unread").toBool(), false);
}

// Provides main() with a QApplication, which the widgets need. The included moc file is there
// because classes with Q_OBJECT are defined in this source file, the test class and TrafficSender;
// without it their signals and slots would have no code.
QTEST_MAIN(tst_SessionWindows)
#include "tst_sessionwindows.moc"
