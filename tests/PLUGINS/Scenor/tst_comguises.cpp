// The GUI session's plug-in object, instance and host session against the host simulator on
// loopback: session ids and numbers, the channel's connection string and header, the login
// record as the host reads it, the profile answer, keep-alives, the logon dialog, the login
// time-out, a second session of the process, the Kerberos logon, the session's end (the host
// closing the connection on the exit request, profile requests of ended sessions, a session
// ended while its channel connects) and the super-user mark of a late profile.

#include "comguises.h"
#include "configdialog.h"
#include "dockmenu.h"
#include "commultiserver.h"
#include "defaultcominstance.h"
#include "droppinghost.h"
#include "duravo.h"
#include "jobstate.h"
#include "kerberosticketprovider.h"
#include "logmodule.h"
#include "logondialog.h"
#include "lostconnectiondialog.h"
#include "mdecontroldialog.h"
#include "logontestsupport.h"
#include "comuixml.h"
#include "multicomuixml.h"
#include "hostsimcodec.h"
#include "scenor.h"
#include "tableprofile.h"
#include "userprofile.h"
#include "sessionhost.h"
#include "zavconfig.h"
#include "zavguiinstance.h"
#include "zavkeyboardbuffer.h"
#include "widgetstorage.h"
#include "zavlabel.h"
#include "zavtokenhandler.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QDomDocument>
#include <QHostAddress>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeView>
#include <QScopeGuard>
#include <QStatusBar>
#include <QtTest>

#include <atomic>

#include <pthread.h>
#include "testsupport.h"

// The version texts state the build's word size.
#if QT_POINTER_SIZE == 8
#define ZAV_TEST_WORD_SIZE "64-bit"
#else
#define ZAV_TEST_WORD_SIZE "32-bit"
#endif

using LogonTest::Driver;
using ZavHostSim::LoginRecord;
using ZavHostSim::ScreenAnswer;
using ZavHostSim::ScreenHost;
using ZavHostSim::ScreenRequest;
using ZavHostSim::SessionHost;
using ZavHostSim::SessionReply;

// Makes the state usable inside a QVariant. The spies on changedState keep their arguments that
// way, and the tests read them back with value<State>().
Q_DECLARE_METATYPE(ZAVInstanceInterface::State)

namespace {

// The token the simulated host hands out for a ticket. Its 32 characters count towards the length
// of the Kerberos login record, so another length would change the 205 checked there.
const QString kToken = QStringLiteral("T0K3N-0123456789abcdef0123456789");

// Answers any service name at once with the same ticket, so the Kerberos logon needs no ticket
// system on the test machine. It is installed as the default provider in initTestCase().
class FakeTicket : public KerberosTicketProvider
{
public:
    Result requestTicket(const QString &) override
    {
        Result r;
        r.ok = true;
        r.ticket = QByteArray("kerberos-ticket");
        return r;
    }
};

QString pad(const QString &text, int width)
{
    // Builds one fixed-width column of the login record: "bob" in a width of 10 gets seven blanks,
    // and a longer text is cut, because the last argument allows it. Either way the columns behind
    // it keep their places.
    return text.leftJustified(width, QLatin1Char(' '), true);
}

// While it lives, the process starts no new thread, as one at its limits would not: every new
// thread asks for a stack larger than any address space.
class NoNewThreads
{
public:
    NoNewThreads()
    {
        // The process-wide defaults are saved before they are changed. Without a saved copy the
        // destructor would have nothing valid to put back, hence the flag.
        mSaved = pthread_getattr_default_np(&mDefaults) == 0;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        // Two to the power of 62 bytes cannot be reserved, so starting a thread with the default
        // attributes fails from here on, in the whole process and not just for the tested class.
        pthread_attr_setstacksize(&attr, std::size_t(1) << 62);
        mSet = pthread_setattr_default_np(&attr) == 0;
        pthread_attr_destroy(&attr);
    }
    ~NoNewThreads()
    {
        // Restores and frees the saved attributes only if they were read, since mDefaults is
        // otherwise uninitialised.
        if (mSaved) {
            pthread_setattr_default_np(&mDefaults);
            pthread_attr_destroy(&mDefaults);
        }
    }
    // True only if the defaults were saved and the huge stack was accepted. A test checks it
    // first, because otherwise threads would still start and the test would prove nothing.
    bool active() const { return mSaved && mSet; }

private:
    pthread_attr_t mDefaults;
    bool mSaved = false;
    bool mSet = false;
};

} // namespace

// The tests share one simulated host, one plug-in object and two configurations; init() and
// cleanup() bring them back to a known state. Qt Test runs the slots in the order of declaration,
// which matters for the usage timer: usageTimeoutEndsEverySessionAtOnce() sets a plug-in flag that
// neither of them clears, so usageTimerRestartsOnInput(), which expects it unset, has to stay
// ahead of it.
class tst_COMGUISES : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pluginIdentity();
    void sessionIdBase_data();
    void sessionIdBase();
    void instanceLabel();
    void sessionNumbers();
    void connectionString_data();
    void connectionString();
    void sessionIdValidity_data();
    void sessionIdValidity();
    void automaticLogonRecordProfileKeepAliveAndExit();
    void credentialsThatDoNotFitAreRefused_data();
    void credentialsThatDoNotFitAreRefused();
    void logonDialogThenSecondSession();
    void loginTimeoutShowsTheDialogAndLogsOnAgain();
    void hostRefusalAsksAgain();
    void brokenAnswerToALoginIsNoDisplay_data();
    void brokenAnswerToALoginIsNoDisplay();
    void kerberosLogon();
    void numericLogonFormAndCancel();
    void numericLogonFormShowsTheKeyboard_data();
    void numericLogonFormShowsTheKeyboard();
    void configureInstanceRunsTheSettingsDialog();
    void actionsOfStartTypes_data();
    void actionsOfStartTypes();
    void sessionStatesDriveTheInstance();
    void sessionEndsBeforeItsChannelThreadRuns();
    void closingTheDialogBeforeALoginKeepsTheSession();
    void exitRequestEndsTheSession_data();
    void exitRequestEndsTheSession();
    void endedSessionsWithdrawTheirProfileRequests();
    void endingWhileConnectingKeepsTheWindowResponsive();
    void superUserMarkFollowsALateProfile();
    void usageTimerRestartsOnInput_data();
    void usageTimerRestartsOnInput();
    void usageTimeoutEndsEverySessionAtOnce();
    void profileTelegramsReachTheHost();
    void lostConnectionNoticeIsReused();
    void menuDockFollowsItsSettings();

private:
    ZAVGUIInstance *newInstance(const QHash<QString, QVariant> &parameters);
    void finish(ZAVGUIInstance *instance);
    QWidget *dialogOf(ZAVGUIInstance *instance) const;
    QString expectedTail() const;

    QTemporaryDir mDir;
    SessionHost mHost;
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    Scenor *mPlugin = nullptr;
    // The responder keeps its own copies of these pointers and reads the values when a request
    // arrives, so a test can change the profile answer at any time. They are atomic because the
    // host may answer on another thread.
    std::shared_ptr<std::atomic<int>> mInactMinutes = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> mSuperUser = std::make_shared<std::atomic<int>>(0);
    // The host keeps profile requests unanswered, their connections open.
    std::shared_ptr<std::atomic<bool>> mHoldProfile = std::make_shared<std::atomic<bool>>(false);
    // Instances may delete themselves once they are finished; a QPointer then turns null, which
    // cleanup() tests before it touches one.
    QList<QPointer<ZAVGUIInstance>> mInstances;
};

void tst_COMGUISES::initTestCase()
{
    // Moves the standard settings and data folders to test locations, so a run does not read or
    // change those of the user.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    LogonDialog::setSlideDuration(30);
    // A fixed machine address makes the session ids that are built from it predictable;
    // sessionIdBase_data() relies on its octets.
    Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.5.10"))}; });
    KerberosTicketProvider::setDefaultProvider(std::make_shared<FakeTicket>());
    // The first variable ends up in the login record: the Device setting "%ZAVTESTDEV%X" expands
    // to DEV7X. The second is used by the session id rows and has a dot, a character that ids do
    // not keep.
    qputenv("ZAVTESTDEV", "DEV7");
    qputenv("ZAVTESTUSER", "x.y");

    // Port 0 lets the system pick a free one. The host therefore has to run before the
    // configuration is written below, as MLTSRVPORT1 takes the port it got.
    QVERIFY(mHost.start(0, true));
    auto inact = mInactMinutes;
    auto super = mSuperUser;
    auto hold = mHoldProfile;
    mHost.screenHost()->setResponder([inact, super, hold](const ScreenRequest &request) {
        // Requests are told apart by program and format. The profile answer is one row with the
        // inactivity minutes and the super-user mark, both read at the moment of the request;
        // while the hold is on, the request stays open without an answer.
        if (request.program == QLatin1String("LGPGM2745") && request.format == QLatin1String("GETPRF_CTL")) {
            if (hold->load())
                return ScreenAnswer::silent();
            return ScreenAnswer::screen(ScreenHost::document(ScreenHost::subServiceXml(
                QStringLiteral("PRF"),
                ScreenHost::dataContainerXml(QStringLiteral("GETPRF_CTL"), {QStringLiteral("USRINACT"), QStringLiteral("UPSUSO")},
                                             {{QString::number(inact->load()), QString::number(super->load())}}))));
        }
        // Trades the Kerberos ticket for a token. The user name given here, and no name from the
        // client, is what the later login record has to contain.
        if (request.program == QLatin1String("LGPGM2745") && request.format == QLatin1String("CRTTKN_CTL")) {
            return ScreenAnswer::screen(ScreenHost::document(ScreenHost::subServiceXml(
                QStringLiteral("TKN"),
                ScreenHost::dataContainerXml(QStringLiteral("CRTTKN_CTL"),
                                             {QStringLiteral("TOKEN"), QStringLiteral("USERNAME"), QStringLiteral("DEVICETYPE"),
                                              QStringLiteral("MAXSPAN"), QStringLiteral("ALIVESPAN")},
                                             {{kToken, QStringLiteral("KRBUSER"), QStringLiteral("VK"), QStringLiteral("480"),
                                               QStringLiteral("0")}}))));
        }
        // Any other request gets an error control, so a request nobody planned for does not pass
        // as an empty screen.
        return ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("unknown"));
    });

    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mGlobal->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost.port()));
    // One second, so keep-alives arrive within a test; the channel turns it into 1000 ms.
    mGlobal->setValue(QStringLiteral("KeepAlive"), QStringLiteral("1"));
    // One second as well: a login without a display brings up the dialog after this time, which
    // the time-out tests wait for.
    mGlobal->setValue(QStringLiteral("LoginGuardTimer"), QStringLiteral("1"));
    mGlobal->setValue(QStringLiteral("KillSession"), 5);
    mGlobal->setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
    mGlobal->setValue(QStringLiteral("General/Device"), QStringLiteral("%ZAVTESTDEV%X"));
    mGlobal->setValue(QStringLiteral("Profilname"), QStringLiteral("PROF1"));
    mGlobal->setValue(QStringLiteral("Version"), QStringLiteral("KRT"));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    // With the automatic id switched off, the configured ABC is the base and the session number is
    // appended, giving ABC0, ABC1 and so on.
    mInstance->setValue(QStringLiteral("SessionIDAutomatic"), 0);
    mInstance->setValue(QStringLiteral("SessionID"), QStringLiteral("ABC"));

    mPlugin = new Scenor();
    // The plug-in gets its configurations and its path before init(), and keeps plain pointers to
    // configurations owned by this class, so it is deleted before they go.
    mPlugin->setConfig(mGlobal.get(), mInstance.get());
    mPlugin->setPluginPath(mDir.path());
    mPlugin->init({{QStringLiteral("ProfilePath"), mDir.path()},
                   {QStringLiteral("Caller"), QStringLiteral("Marvolt")},
                   {QStringLiteral("ProfileName"), QStringLiteral("Lager")},
                   {QStringLiteral("Version"), QStringLiteral("KRT")},
                   {QStringLiteral("VodevEvererID"), QStringLiteral("{11111111-2222-3333-4444-555555555555}")}});
    // init() must have set up the process-wide request queue; profile and token requests go
    // through it.
    QVERIFY(GetDefaultComInstance()->getMultiCOMUIXML());
}

void tst_COMGUISES::cleanupTestCase()
{
    for (const QPointer<ZAVGUIInstance> &instance : qAsConst(mInstances)) {
        // Catches sessions that a failed test left open. The direct termination does not wait for
        // the host.
        if (instance && instance->getState() != ZAVInstanceInterface::Finished) {
            instance->getSession()->slotTerminateSession();
        }
    }
    // Gives the event loop time to carry out the deletions just asked for before the plug-in
    // object goes.
    QTest::qWait(50);
    delete mPlugin;
    mHost.stop();
    Duravo::setLocalAddressSource({});
    KerberosTicketProvider::setDefaultProvider({});
}

void tst_COMGUISES::init()
{
    // Also releases the hold for tests that switched it on, which do not have to do so themselves.
    mHoldProfile->store(false);
    mHost.clear();
    mHost.setLoginAnswers({});
    // The logon data of the last login is shared by the process. Left in place, a session without
    // credentials would log on with it and the dialog a test waits for would not appear.
    COMGUISES::setLastLogonData(QString(), QString());
}

void tst_COMGUISES::cleanup()
{
    for (const QPointer<ZAVGUIInstance> &instance : qAsConst(mInstances)) {
        // Ends what the test left running, including a test that failed half-way. A finished
        // instance or one without a session is left alone.
        if (instance && instance->getState() != ZAVInstanceInterface::Finished && instance->getSession())
            instance->getSession()->slotTerminateSession();
    }
    mInstances.clear();
    // Stops a timer started by a profile with inactivity minutes, which could otherwise run out
    // during a later test.
    if (mPlugin->getUsageTimer())
        mPlugin->getUsageTimer()->stop();
    // Session numbers are freed when instances go, and the next test expects to start again with
    // ABC0, so the wait lasts until the plug-in lists none.
    ZAV_TRY_VERIFY(mPlugin->getInstances().isEmpty());
}

ZAVGUIInstance *tst_COMGUISES::newInstance(const QHash<QString, QVariant> &parameters)
{
    // Creating an instance already assigns its session number and reads settings such as
    // StartType; it does not log on. The caller may therefore change settings before this call and
    // restore them right after it.
    auto *instance = qobject_cast<ZAVGUIInstance *>(mPlugin->createInstance(parameters));
    mInstances.append(instance);
    return instance;
}

void tst_COMGUISES::finish(ZAVGUIInstance *instance)
{
    // The instance may be deleted between two looks of the wait below, so a vanished instance
    // counts as finished and its state is not read.
    QPointer<ZAVGUIInstance> guard(instance);
    instance->shutdown();
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
}

QWidget *tst_COMGUISES::dialogOf(ZAVGUIInstance *instance) const
{
    // Null while the instance, its session or the dialog does not exist, which lets a driver ask
    // again and again while the dialog is still to come or already gone.
    return instance && instance->getSession() ? instance->getSession()->getLogonDialog() : nullptr;
}

// The fields behind the language field that every login of these tests shares.
QString tst_COMGUISES::expectedTail() const
{
    // Ten blanks, one character for the log level, twelve for the version and its blank, two zeros
    // and ten for the device: 35 characters in total. The level is asked for at run time, because
    // the plug-in does not set it in these tests.
    return pad(QString(), 10) + pad(QString::number(LogModule::getCurrentLevel()), 1) + QStringLiteral("02.06.10.24 ")
           + QStringLiteral("0") + QStringLiteral("0") + pad(QStringLiteral("DEV7X"), 10);
}

void tst_COMGUISES::pluginIdentity()
{
    QCOMPARE(mPlugin->getPluginName(), QStringLiteral("Viskor"));
    QCOMPARE(mPlugin->getPluginInternalName(), QStringLiteral("Scenor"));
    QCOMPARE(mPlugin->getPluginVersion(), QStringLiteral("2.6.10.24 F " ZAV_TEST_WORD_SIZE " (Rev. 15603)"));
    QCOMPARE(mPlugin->getPluginVersionNumber(), QStringLiteral("2.6.10.24"));
    QCOMPARE(mPlugin->getPluginInternalVersion(), QStringLiteral("02.06.10.24"));
    QCOMPARE(mPlugin->getPluginInfo(), QStringLiteral("=#TR#PGM2981##"));
    QCOMPARE(mPlugin->getPluginType(), ZAVPluginInterface::PluginTypes(ZAVPluginInterface::GUIPlugin));
    QCOMPARE(mPlugin->getRequestedInstanceNumber(), 1);
    QCOMPARE(mPlugin->getMaxInstanceNumber(), 9999);
    QCOMPARE(mPlugin->getPluginConfig(), mInstance.get());
    QCOMPARE(mPlugin->getPluginPath(), mDir.path());
    const QHash<QString, QVariant> settings = Scenor::getSettings();
    // Settings are looked up by upper-case names here, though init() got ProfileName and Version.
    // The plug-in's properties in contrast keep ProfilePath as it was passed.
    QCOMPARE(settings.value(QStringLiteral("PROFILENAME")).toString(), QStringLiteral("Lager"));
    QCOMPARE(settings.value(QStringLiteral("VERSION")).toString(), QStringLiteral("KRT"));
    QCOMPARE(mPlugin->getPluginProperties().value(QStringLiteral("ProfilePath")).toString(), mDir.path());
    // Started by the start centre, the plug-in leaves the logging set-up to it.
    QVERIFY(!settings.contains(QStringLiteral("logLevel")));
}

void tst_COMGUISES::sessionIdBase_data()
{
    // The mode decides where the base comes from: 0 takes the configured text, 1 the machine's
    // address, 2 the configured text with names between percent signs replaced.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a configured id is cut to nine characters and upper case")
        << 0 << "abcdefghijkl" << "ABCDEFGHI";
    // Traced: AB stays, the hyphen becomes an underscore, c becomes C, and the variable's x.y
    // turns into X_Y, which joins to AB_CX_Y.
    QTest::newRow("mode 2 expands an environment variable, other characters become underscores")
        << 2 << "AB-c%ZAVTESTUSER%" << "AB_CX_Y";
    QTest::newRow("mode 2 drops a name that is neither setting nor variable")
        << 2 << "A%ZAVNOSUCHVARIABLE%B" << "AB";
    // ProfileName was given to init() as "Lager", and the result is that text in upper case.
    QTest::newRow("mode 2 takes a plug-in setting before the environment") << 2 << "%ProfileName%" << "LAGER";
    // The last three octets 168, 5 and 10 are A8, 5 and A in hexadecimal; padded to two digits
    // each they give A8050A. Behind the three letters of the version this makes nine characters.
    QTest::newRow("mode 1 builds the id from the machine's address, octets padded on the left")
        << 1 << "ignored" << "KRTA8050A";
    // An id cannot be empty, so mode 0 falls back to the same address as mode 1.
    QTest::newRow("an empty configured id is built from the address too") << 0 << "" << "KRTA8050A";
}

void tst_COMGUISES::sessionIdBase()
{
    QFETCH(int, mode);
    QFETCH(QString, configured);
    QFETCH(QString, expected);
    QCOMPARE(Scenor::buildSessionIdBase(mode, QStringLiteral("KRT"), configured), expected);
}

void tst_COMGUISES::instanceLabel()
{
    // The label is read between setting and restoring the two entries, and compared after that. A
    // failed comparison leaves the function, and the changed settings would then reach the
    // following tests.
    mInstance->setValue(QStringLiteral("StartType"), QStringLiteral("MFS"));
    mInstance->setValue(QStringLiteral("SessionID"), QStringLiteral("abc"));
    const QString label = mPlugin->getInstanceLabel({{QStringLiteral("Version"), QStringLiteral("KRT")}});
    mInstance->remove(QStringLiteral("StartType"));
    mInstance->setValue(QStringLiteral("SessionID"), QStringLiteral("ABC"));
    // The label shows the id in upper case with the number a new session would get, 0 while none
    // is open.
    QCOMPARE(label, QStringLiteral("#TR#PGM2982## - ABC0"));
}

void tst_COMGUISES::sessionNumbers()
{
    ZAVGUIInstance *a = newInstance({});
    ZAVGUIInstance *b = newInstance({});
    ZAVGUIInstance *c = newInstance({});
    // A new session takes the lowest free number, so three in a row get 0, 1 and 2.
    QCOMPARE(a->getSessionID(), QStringLiteral("ABC0"));
    QCOMPARE(b->getSessionID(), QStringLiteral("ABC1"));
    QCOMPARE(c->getSessionID(), QStringLiteral("ABC2"));
    QCOMPARE(a->getSessionInfoList(), QStringList({"ABC0", "ABC1", "ABC2"}));
    QCOMPARE(a->getState(), ZAVInstanceInterface::Instantiating);

    // Never started: the session has no state, so it ends at once.
    QSignalSpy states(b, &ZAVInstanceInterface::changedState);
    b->shutdown();
    // Both states arrive before shutdown() returns, since there is no host to wait for. Number 1
    // is then free again.
    QCOMPARE(states.size(), 2);
    QCOMPARE(states.at(0).at(0).value<ZAVInstanceInterface::State>(), ZAVInstanceInterface::Shuttingdown);
    QCOMPARE(states.at(1).at(0).value<ZAVInstanceInterface::State>(), ZAVInstanceInterface::Finished);
    QCOMPARE(mPlugin->getUsedSessionNumbers(), QList<int>({0, 2}));

    ZAVGUIInstance *d = newInstance({});
    // The freed 1 is used before 3, while the session list keeps the order of creation, which puts
    // ABC1 behind ABC2.
    QCOMPARE(d->getSessionID(), QStringLiteral("ABC1"));
    QCOMPARE(a->getSessionInfoList(), QStringList({"ABC0", "ABC2", "ABC1"}));
    // These were not started either, so they end at once and need no wait.
    for (ZAVGUIInstance *instance : {a, c, d})
        instance->shutdown();
}

void tst_COMGUISES::connectionString_data()
{
    // An invalid value means that the setting is removed, which is not the same as a setting of 0:
    // the first gives the default of 20 seconds, the second switches the keep-alive off.
    QTest::addColumn<QVariant>("keepAlive");
    QTest::addColumn<bool>("ssl");
    // The part of the connection string between the port and NOAUTOCONNECT. The port varies from
    // run to run, so the test puts it in front.
    QTest::addColumn<QString>("middle");
    QTest::addColumn<int>("interval");

    QTest::newRow("without a keep-alive setting 20 seconds, no SSL")
        << QVariant() << false << " MLTUSRTLG TLGLEN=-1 SENDZIPPED SESSION=S1 KEEPALIVETIMEOUT=20000" << 20000;
    QTest::newRow("a keep-alive of 0 seconds gives 0")
        << QVariant(QStringLiteral("0")) << false << " MLTUSRTLG TLGLEN=-1 SENDZIPPED SESSION=S1 KEEPALIVETIMEOUT=0"
        << 0;
    QTest::newRow("SSL stands between the port and the telegram kind")
        << QVariant(QStringLiteral("7")) << true << " SSL MLTUSRTLG TLGLEN=-1 SENDZIPPED SESSION=S1 KEEPALIVETIMEOUT=7000"
        << 7000;
}

void tst_COMGUISES::connectionString()
{
    QFETCH(QVariant, keepAlive);
    QFETCH(bool, ssl);
    QFETCH(QString, middle);
    QFETCH(int, interval);

    if (keepAlive.isValid())
        mGlobal->setValue(QStringLiteral("KeepAlive"), keepAlive);
    else
        mGlobal->remove(QStringLiteral("KeepAlive"));
    mGlobal->setValue(QStringLiteral("UseSSL"), ssl);
    // The constructor builds the connection string and its channel from the settings, so these
    // must be in place before it, and can go back to the shared values right after it, ahead of
    // the first check.
    COMGUISES session({{QStringLiteral("SessionID"), QStringLiteral("S1")}}, nullptr);
    mGlobal->setValue(QStringLiteral("KeepAlive"), QStringLiteral("1"));
    mGlobal->remove(QStringLiteral("UseSSL"));

    const QString expected = QStringLiteral(" HOST=127.0.0.1 PORT=%1").arg(mHost.port()) + middle + QStringLiteral(" NOAUTOCONNECT");
    QCOMPARE(session.getConnectionString(), expected);
    COMMultiServer *channel = session.getChannel();
    QVERIFY(channel);
    QCOMPARE(channel->getConnectionString(), expected);
    // Zero and negative intervals both count as switched off, so they are brought to 0 before the
    // comparison.
    QCOMPARE(channel->getKeepAliveInterval() <= 0 ? 0 : channel->getKeepAliveInterval(), interval);
    QVERIFY(channel->getSendZipped());
    QVERIFY(!channel->getAutoConnect());
    QCOMPARE(channel->getSsl(), ssl);
    // The header has fixed columns: ten characters each for KRTUI and VK, nine for the version and
    // ten for UIXML, 39 in total. The Kerberos logon changes the second of them.
    QCOMPARE(channel->getTelegram(), QStringLiteral("KRTUI     VK        V01R01M01UIXML     "));
    // Both counters start at 1 although no telegram has gone in or out.
    QCOMPARE(session.getTelegramCountIn(), 1);
    QCOMPARE(session.getTelegramCountOut(), 1);
    QCOMPARE(session.getAllowedChars(), QString());
    // No state is set: creating the session and its channel is not yet a login.
    QCOMPARE(session.getSessionState(), COMGUISES::SessionStates());
}

void tst_COMGUISES::sessionIdValidity_data()
{
    // The rows walk along the borders of the rule: a letter first, then letters, digits or
    // underscores, ten characters at most. Ten are accepted and eleven refused, as the id column
    // of the login record is ten wide.
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::newRow("one letter") << "A" << true;
    QTest::newRow("a letter, digits and underscores") << "a1_2" << true;
    QTest::newRow("ten letters") << "ABCDEFGHIJ" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading digit") << "1AB" << false;
    QTest::newRow("hyphen") << "AB-C" << false;
    QTest::newRow("eleven letters") << "ABCDEFGHIJK" << false;
}

void tst_COMGUISES::sessionIdValidity()
{
    QFETCH(QString, id);
    QFETCH(bool, valid);
    COMGUISES session({{QStringLiteral("SessionID"), QStringLiteral("S1")}}, nullptr);
    QCOMPARE(session.isSessionIDValid(id), valid);
}

void tst_COMGUISES::automaticLogonRecordProfileKeepAliveAndExit()
{
    // Set before the start, because the session asks for the profile by itself once it is logged
    // on.
    mInactMinutes->store(2);
    mSuperUser->store(1);
    // QUuid writes braces around the text, 38 characters in all. The login record takes the 36
    // between them, hence mid(1, 36) below.
    const QString uuid = QUuid::createUuid().toString();
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")},
                                            {QStringLiteral("VodevEvererID"), uuid}});
    QSignalSpy states(instance, &ZAVInstanceInterface::changedState);
    instance->startInstance();
    QVERIFY(instance->getKeyboardBuffer());

    ZAV_TRY_COMPARE(mHost.loginCount(), 1);
    const LoginRecord login = mHost.logins().first();
    QCOMPARE(login.header, QByteArray("KRTUI     VK        V01R01M01UIXML     "));
    QVERIFY(login.headerOk);
    QVERIFY(login.compressed);
    QVERIFY(login.lengthOk);
    // Rebuilds the whole record column by column: 101 characters up to the language, 35 of the
    // shared tail and 36 of the id make the 172 checked below. A shift in one column shows as a
    // difference in the text.
    const QString expected = pad(QStringLiteral("127.0.0.1"), 15) + pad(QStringLiteral("ABC0"), 10) + QStringLiteral("KRT")
                             + pad(QStringLiteral("anna"), 10) + pad(QStringLiteral("Geheim1"), 20)
                             + pad(QStringLiteral("PROF1"), 15) + pad(QString::number(mHost.port()), 5)
                             + pad(QStringLiteral("AS400"), 10) + pad(QStringLiteral("KRT_QTC"), 10) + QStringLiteral("ENU")
                             + expectedTail() + uuid.mid(1, 36);
    // The record has one byte per character in Latin-1, so its byte count equals its character
    // count.
    QCOMPARE(QString::fromLatin1(login.record), expected);
    QCOMPARE(login.record.size(), 172);

    // The first display establishes the session.
    ZAV_TRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    QVERIFY(instance->getSession()->getSessionState().testFlag(COMGUISES::Established));

    // The profile request went through the shared queue to the same port.
    ZAV_TRY_VERIFY(mPlugin->getUsageTimer() && mPlugin->getUsageTimer()->isActive());
    // The profile gives minutes and the timer counts milliseconds: 2 minutes are 120 * 1000.
    QCOMPARE(mPlugin->getUsageTimer()->interval(), 120 * 1000);
    ZAV_TRY_VERIFY(instance->getSession()->getParameters().value(QStringLiteral("IsSuperUser")).toBool());
    bool sawProfile = false;
    for (const ScreenRequest &request : mHost.screenHost()->requests()) {
        if (request.program == QLatin1String("LGPGM2745") && request.format == QLatin1String("GETPRF_CTL")) {
            sawProfile = true;
            // The profile request carries the user name in upper case, while the login record
            // above sent it as typed.
            QCOMPARE(request.fields.value(QStringLiteral("UPUSER")), QStringLiteral("ANNA"));
            QVERIFY(request.session.startsWith(QLatin1String("ABC")));
        }
    }
    QVERIFY(sawProfile);

    // Keep-alives at the configured interval (1 s here, the channel's own: they began before any
    // look of the test's), uncompressed, with the time filled in.
    QCOMPARE(instance->getSession()->getChannel()->getKeepAliveInterval(), 1000);
    // Two of them prove that the interval repeats; a single one could be a telegram of the login.
    ZAV_TRY_VERIFY(mHost.keepAliveCount() >= 2);
    QByteArray keepAlive;
    // Keeps the payload of the last keep-alive. It is parsed below as it arrived, which works only
    // because it was not compressed.
    for (const ZavHostSim::Telegram &t : mHost.screenHost()->simulator()->telegrams()) {
        if (t.keepAlive)
            keepAlive = t.payload;
    }
    QDomDocument document;
    QVERIFY(document.setContent(keepAlive));
    const QDomElement control = document.documentElement();
    QCOMPARE(control.tagName(), QStringLiteral("Control"));
    QCOMPARE(control.attribute(QStringLiteral("type")), QStringLiteral("KeepAlive"));
    QCOMPARE(control.attribute(QStringLiteral("direction")), QStringLiteral("CLI2SRV"));
    QVERIFY(QDateTime::fromString(control.attribute(QStringLiteral("time")), Qt::ISODate).isValid());

    // Shutting down asks the host, whose exit ends the session.
    instance->shutdown();
    // Still shutting down: unlike an instance that was not started, this one has to wait for the
    // host's answer to its exit request.
    QCOMPARE(instance->getState(), ZAVInstanceInterface::Shuttingdown);
    QPointer<ZAVGUIInstance> guard(instance);
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
    QList<ZAVInstanceInterface::State> seen;
    for (const QList<QVariant> &arguments : qAsConst(states))
        seen << arguments.at(0).value<ZAVInstanceInterface::State>();
    // The complete list is compared, so a state reported twice or an extra one in between would
    // fail.
    QCOMPARE(seen, QList<ZAVInstanceInterface::State>({ZAVInstanceInterface::Instantiated, ZAVInstanceInterface::Shuttingdown,
                                                      ZAVInstanceInterface::Finished}));
    bool sawExit = false;
    for (const ZavHostSim::SessionTelegram &t : mHost.telegrams()) {
        // The exit request is a menu request with a reserved menu name. It travels compressed like
        // the login, unlike the keep-alives.
        if (t.controlType == QLatin1String("MenuRequest")) {
            sawExit = true;
            QVERIFY(t.compressed);
            QCOMPARE(t.attributes.value(QStringLiteral("mnu")), QStringLiteral("--EXITSESSION--"));
            QCOMPARE(t.attributes.value(QStringLiteral("direction")), QStringLiteral("CLI2SRV"));
        }
    }
    QVERIFY(sawExit);
    // Back to the values of a plain profile, since init() does not reset these two.
    mInactMinutes->store(0);
    mSuperUser->store(0);
}

void tst_COMGUISES::credentialsThatDoNotFitAreRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");

    // The limits are the column widths of the login record, 10 for the user and 20 for the
    // password. The rows go one character beyond each, and cutting the text would log on with
    // wrong data.
    QTest::newRow("a user name of eleven characters") << "abcdefghijk" << "pw" << "user name is longer";
    QTest::newRow("a password of 21 characters") << "anna" << QString(21, QLatin1Char('p')) << "password is longer";
    // The record is written in Latin-1, one byte per character. The first letter of this name and
    // the euro sign in the next row have no place there.
    QTest::newRow("a user name outside Latin-1") << QString::fromUtf8("Łukasz") << "pw" << "user name holds";
    QTest::newRow("a password outside Latin-1") << "anna" << QString::fromUtf8("pass€") << "password holds";
}

void tst_COMGUISES::credentialsThatDoNotFitAreRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, reason);

    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), user}, {QStringLiteral("Password"), password}});
    QPointer<ZAVGUIInstance> guard(instance);
    QString message;
    Driver driver;
    // The driver is set up before the start, since it has to act from inside the modal dialog. Its
    // first function says when the dialog is there, the second what to do then.
    driver.whenModal([this, guard] { return dialogOf(guard); },
                     [guard, &message] {
                         // Read while the dialog is open: rejecting it ends the session, and the
                         // instance may be gone by the time the driver is done.
                         message = guard->getSession()->getLastHostMessage();
                         // A second start while the dialog waits returns at once.
                         guard->getSession()->startSession();
                         QCOMPARE(QApplication::activeModalWidget(), guard->getSession()->getLogonDialog());
                         guard->getSession()->getLogonDialog()->reject();
                     });
    instance->startInstance();
    ZAV_TRY_VERIFY(driver.done());
    QVERIFY2(message.contains(reason), qPrintable(message));
    // Cancelled: nothing went to the host and the session ended.
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
    // The refusal happens before a login is sent, so the host has seen none.
    QCOMPARE(mHost.loginCount(), 0);
}

void tst_COMGUISES::logonDialogThenSecondSession()
{
    // A start type longer than three characters selects by its first three.
    mInstance->setValue(QStringLiteral("StartType"), QStringLiteral("MFSX"));
    ZAVGUIInstance *first = newInstance({});
    mInstance->remove(QStringLiteral("StartType"));
    QPointer<ZAVGUIInstance> guard(first);
    QSignalSpy parameters(first->getSession(), &COMGUISES::changedSessionParameters);
    int accepted = 0;
    // Looks the field up by name at each use instead of keeping a pointer, as both steps of the
    // driver need it and the dialog is reached through the guarded instance.
    auto edit = [guard](const char *name) { return guard->getSession()->getLogonDialog()->findChild<QLineEdit *>(QLatin1String(name)); };
    auto types = [guard] {
        return guard->getSession()->getLogonDialog()->findChild<QComboBox *>(QStringLiteral("LogonDialogStartTypeComboBox"));
    };
    QStringList itemData;
    QString firstSelection;
    Driver driver;
    driver
        .whenModal([this, guard] { return dialogOf(guard); },
                   [&] {
                       // Counts how often the dialog was confirmed. The second step needs this to
                       // tell the repeated question from the first one, because the same dialog is
                       // open in both cases.
                       connect(guard->getSession()->getLogonDialog(), &QDialog::accepted, this, [&accepted] { ++accepted; });
                       QCOMPARE(edit("LogonDialogSessionIdLineEdit")->text(), QStringLiteral("ABC0"));
                       for (int i = 0; i < types()->count(); ++i)
                           itemData << types()->itemData(i).toString();
                       firstSelection = types()->currentData().toString();
                       // An id with a leading digit breaks the rule checked in
                       // sessionIdValidity(), so confirming it must lead back to the dialog and
                       // not to the host.
                       edit("LogonDialogSessionIdLineEdit")->setText(QStringLiteral("1AB"));
                       types()->setCurrentIndex(types()->findData(QStringLiteral("MDE")));
                       edit("lineStdUser")->setText(QStringLiteral("bob"));
                       edit("lineStdPassword")->setText(QStringLiteral("pw1"));
                       QTest::keyClick(edit("lineStdPassword"), Qt::Key_Return);
                   })
        .when([&] {
                  // True once the dialog was confirmed and asks again as the active window.
                  // Without the counter this would already hold during the first step.
                  return accepted >= 1 && guard->getSession()->getLogonDialog()->isAsking()
                         && QApplication::activeModalWidget() == dialogOf(guard);
              },
              [&] {
                  // Refused for the leading digit and asked again.
                  QCOMPARE(mHost.loginCount(), 0);
                  // The id, user and password are entered again, while the start type chosen in
                  // the first round is kept: the login below carries MDE.
                  edit("LogonDialogSessionIdLineEdit")->setText(QStringLiteral("XYZ_9"));
                  edit("lineStdUser")->setText(QStringLiteral("bob"));
                  edit("lineStdPassword")->setText(QStringLiteral("pw1"));
                  QTest::keyClick(edit("lineStdPassword"), Qt::Key_Return);
              });
    first->startInstance();
    ZAV_TRY_VERIFY(driver.done());
    // The list offers the five start types, and MFSX from the settings preselected MFS by its
    // first three characters.
    QCOMPARE(itemData, QStringList({"KRT", "MFS", "MDE", "ONT", "DEM"}));
    QCOMPARE(firstSelection, QStringLiteral("MFS"));

    ZAV_TRY_COMPARE(mHost.loginCount(), 1);
    LoginRecord login = mHost.logins().first();
    QCOMPARE(login.sessionId, QStringLiteral("XYZ_9     "));
    QCOMPARE(login.startType, QStringLiteral("MDE"));
    QCOMPARE(login.userName, pad(QStringLiteral("bob"), 10));
    QCOMPARE(login.password, pad(QStringLiteral("pw1"), 20));
    // One signal for two confirmations: the refused id was not announced, only the one that went
    // to the host.
    QCOMPARE(parameters.size(), 1);
    QCOMPARE(parameters.at(0).at(0).toString(), QStringLiteral("XYZ_9"));
    QCOMPARE(parameters.at(0).at(1).toString(), QStringLiteral("MDE"));
    ZAV_TRY_COMPARE(first->getState(), ZAVInstanceInterface::Instantiated);
    // The first display hides the waiting dialog.
    ZAV_TRY_VERIFY(!dialogOf(guard)->isVisible());

    // A second session of the process logs on with the same data, without a dialog.
    ZAVGUIInstance *second = newInstance({});
    // The first session keeps number 0 although its user renamed it to XYZ_9, so the second gets
    // number 1 and the configured base, ABC1.
    QCOMPARE(second->getSessionNumber(), 1);
    QCOMPARE(second->getSessionID(), QStringLiteral("ABC1"));
    second->startInstance();
    ZAV_TRY_COMPARE(mHost.loginCount(), 2);
    login = mHost.logins().at(1);
    QCOMPARE(login.sessionId, QStringLiteral("ABC1      "));
    QCOMPARE(login.userName, pad(QStringLiteral("bob"), 10));
    QCOMPARE(login.password, pad(QStringLiteral("pw1"), 20));
    // Sessions do not share a connection; each login arrives on its own.
    QVERIFY(login.connection != mHost.logins().at(0).connection);
    ZAV_TRY_COMPARE(second->getState(), ZAVInstanceInterface::Instantiated);
    QVERIFY(!dialogOf(second) || !dialogOf(second)->isVisible());

    finish(second);
    finish(first);
}

void tst_COMGUISES::loginTimeoutShowsTheDialogAndLogsOnAgain()
{
    // The host swallows the first login. The list covers one login, so the second gets the normal
    // answer.
    mHost.setLoginAnswers({SessionReply::silent()});
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("carl")},
                                            {QStringLiteral("Password"), QStringLiteral("pw2")}});
    QPointer<ZAVGUIInstance> guard(instance);
    QString message;
    // The driver needs more patience here, since the dialog comes only after the login guard has
    // run out.
    Driver driver(15000);
    driver.whenModal([this, guard] { return dialogOf(guard); },
                     [&] {
                         message = guard->getSession()->getLastHostMessage();
                         auto *dialog = guard->getSession()->getLogonDialog();
                         dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser"))->setText(QStringLiteral("carl"));
                         auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
                         password->setText(QStringLiteral("pw2"));
                         QTest::keyClick(password, Qt::Key_Return);
                     });
    QElapsedTimer clock;
    clock.start();
    instance->startInstance();
    ZAV_TRY_COMPARE(mHost.loginCount(), 1);
    // The login record never reaches the channel's log.
    QVERIFY(instance->getSession()->getChannel()->getBlockDataLogging());
    ZAV_TRY_VERIFY(driver.done());
    // The guard is set to one second; checking for 900 ms leaves room for the tolerance of timers.
    // A dialog that came at once would fail.
    QVERIFY2(clock.elapsed() >= 900, "the login guard fired before its interval");
    // The message number the session gives when a login brought no display in time. The broken
    // answers further down lead to the same one.
    QCOMPARE(message, QStringLiteral("KRT2048"));
    ZAV_TRY_COMPARE(mHost.loginCount(), 2);
    // The timed-out connection was dropped; the new login came on a fresh one.
    QVERIFY(mHost.logins().at(1).connection != mHost.logins().at(0).connection);
    ZAV_TRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    // Logging of the channel's data is blocked from the login on and allowed again once the
    // session is established.
    QVERIFY(!instance->getSession()->getChannel()->getBlockDataLogging());
    finish(instance);
}

void tst_COMGUISES::hostRefusalAsksAgain()
{
    // With logon data in place the session logs on without asking, so the dialog that appears
    // later can only come from the refusal.
    COMGUISES::setLastLogonData(QStringLiteral("dora"), QStringLiteral("pw3"));
    // Refuses the first login with a text of its own, which must reach the user unchanged as the
    // last host message.
    mHost.setLoginAnswers({SessionReply::status(QStringLiteral("AUTH_FAIL"), QStringLiteral("User unknown"))});
    ZAVGUIInstance *instance = newInstance({});
    QPointer<ZAVGUIInstance> guard(instance);
    QString message;
    Driver driver;
    driver.whenModal([this, guard] { return dialogOf(guard); },
                     [&] {
                         message = guard->getSession()->getLastHostMessage();
                         auto *dialog = guard->getSession()->getLogonDialog();
                         auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
                         // Only the password is typed. The user name must still be there from the
                         // refused login, which the second record shows with "dora".
                         password->setText(QStringLiteral("pw4"));
                         QTest::keyClick(password, Qt::Key_Return);
                     });
    instance->startInstance();
    // The first login re-used the last logon data without a dialog; the refusal shows it.
    ZAV_TRY_VERIFY(driver.done());
    QCOMPARE(message, QStringLiteral("User unknown"));
    ZAV_TRY_COMPARE(mHost.loginCount(), 2);
    QCOMPARE(mHost.logins().at(0).password, pad(QStringLiteral("pw3"), 20));
    QCOMPARE(mHost.logins().at(1).userName, pad(QStringLiteral("dora"), 10));
    QCOMPARE(mHost.logins().at(1).password, pad(QStringLiteral("pw4"), 20));
    ZAV_TRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    finish(instance);
}

// An answer to the login that shows nothing, unreadable or a readable document without a display:
// the login still waits for its screen.
void tst_COMGUISES::brokenAnswerToALoginIsNoDisplay_data()
{
    // The first answer cannot be parsed at all; the second is well-formed but has no display in
    // it. Neither may count as the screen that completes a login.
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("unreadable") << QByteArray("\x01\x02<<< not a display");
    QTest::newRow("noDisplay") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT><Nothing/></ROOT>");
}

void tst_COMGUISES::brokenAnswerToALoginIsNoDisplay()
{
    QFETCH(QByteArray, answer);
    SessionReply broken;
    // The bytes go out as they are, as the only payload of the answer to the login.
    broken.payloads << answer;
    mHost.setLoginAnswers({broken});
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("fred")},
                                            {QStringLiteral("Password"), QStringLiteral("pw6")}});
    QPointer<ZAVGUIInstance> guard(instance);
    QString message;
    Driver driver(15000);
    driver.whenModal([this, guard] { return dialogOf(guard); },
                     [&] {
                         message = guard->getSession()->getLastHostMessage();
                         guard->getSession()->getLogonDialog()->reject();
                     });
    instance->startInstance();
    ZAV_TRY_COMPARE(mHost.loginCount(), 1);
    // The login still waits: the guard runs out and the user is asked.
    ZAV_TRY_VERIFY(driver.done());
    // The same message as for a host that said nothing: the broken answer neither stopped the
    // login guard nor established the session.
    QCOMPARE(message, QStringLiteral("KRT2048"));
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
}

void tst_COMGUISES::kerberosLogon()
{
    // Set before the instance is created, because the token handler has to exist by the time the
    // session starts; it is checked right after the creation.
    mGlobal->setValue(QStringLiteral("Kerberos"), true);
    mGlobal->setValue(QStringLiteral("KerberosServiceName"), QStringLiteral("HTTP/wms.example"));
    ZAVGUIInstance *instance = newInstance({});
    QVERIFY(Scenor::getTokenHandler());
    QVERIFY(Scenor::getTokenHandler()->isUsingKerberos());
    instance->startInstance();
    // Nothing happens before the token arrives; then the session starts with it.
    ZAV_TRY_COMPARE(mHost.loginCount(), 1);
    const LoginRecord login = mHost.logins().first();
    // Removed once the login has arrived and before the first comparison, so a failure does not
    // leave the following tests on Kerberos.
    mGlobal->remove(QStringLiteral("Kerberos"));
    // TOKEN stands inside the second ten-character column, behind VK, so the header keeps its
    // length and the version its place.
    QCOMPARE(login.header, QByteArray("KRTUI     VKTOKEN   V01R01M01UIXML     "));
    QVERIFY(login.headerOk);
    QVERIFY(login.lengthOk);
    // The 172 characters of an ordinary record, one blank and the 32 of the token.
    QCOMPARE(login.record.size(), 205);
    // The user name is the one that came with the token. The password column is blank, and so is
    // the 36-character id, because this instance was given none.
    const QString expected = pad(QStringLiteral("127.0.0.1"), 15) + pad(QStringLiteral("ABC0"), 10) + QStringLiteral("KRT")
                             + pad(QStringLiteral("KRBUSER"), 10) + QString(20, QLatin1Char(' '))
                             + pad(QStringLiteral("PROF1"), 15) + pad(QString::number(mHost.port()), 5)
                             + pad(QStringLiteral("AS400"), 10) + pad(QStringLiteral("KRT_QTC"), 10) + QStringLiteral("ENU")
                             + expectedTail() + QString(36, QLatin1Char(' ')) + QLatin1Char(' ') + kToken;
    QCOMPARE(QString::fromLatin1(login.record), expected);
    ZAV_TRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    finish(instance);
}

void tst_COMGUISES::numericLogonFormAndCancel()
{
    mInstance->setValue(QStringLiteral("Logon/Dialog"), QStringLiteral("Numeric"));
    // Without a plug-in instance around it: the logon form is chosen by the session from the
    // settings.
    COMGUISES session({{QStringLiteral("SessionID"), QStringLiteral("S1")}}, nullptr);
    QSignalSpy states(&session, &COMGUISES::changeSessionStates);
    int type = -1;
    Driver driver;
    driver.whenModal([&session] { return session.getLogonDialog(); },
                     [&session, &type] {
                         type = session.getLogonDialog()->getLogonType();
                         session.getLogonDialog()->reject();
                     });
    // The call runs the dialog and returns when the driver has rejected it, so the result can be
    // checked directly afterwards.
    const bool accepted = session.requestUserAndPassword(QString(), QString(), QStringList(), false);
    mInstance->remove(QStringLiteral("Logon/Dialog"));
    QVERIFY(driver.done());
    QVERIFY(!accepted);
    QCOMPARE(type, int(LogonDialog::Numeric));
    // Cancelling reports one change, and Terminated is the whole state: the session was not
    // logging in before.
    QCOMPARE(states.size(), 1);
    QCOMPARE(session.getSessionState(), COMGUISES::SessionStates(COMGUISES::Terminated));
    QCOMPARE(mHost.loginCount(), 0);
}

void tst_COMGUISES::numericLogonFormShowsTheKeyboard_data()
{
    QTest::addColumn<bool>("useKeyboard");
    QTest::newRow("keyboard asked for: the built-in keypad below the fields") << true;
    QTest::newRow("no keyboard asked for") << false;
}

void tst_COMGUISES::numericLogonFormShowsTheKeyboard()
{
    QFETCH(bool, useKeyboard);
    mInstance->setValue(QStringLiteral("Logon/Dialog"), QStringLiteral("Numeric"));
    mInstance->setValue(QStringLiteral("Logon/UseKeyboard"), useKeyboard);
    // No host path set: the built-in keypad.
    mInstance->setValue(QStringLiteral("Logon/KeyboardPath"), QString());
    // Removes the three settings on any way out of the function, a failed check included. They
    // have to stay until the session has opened its dialog, so they cannot be restored earlier.
    auto restore = qScopeGuard([this] {
        for (const char *key : {"Logon/Dialog", "Logon/UseKeyboard", "Logon/KeyboardPath"})
            mInstance->remove(QLatin1String(key));
    });
    COMGUISES session({{QStringLiteral("SessionID"), QStringLiteral("S1")}}, nullptr);
    int keys = -1;
    Driver driver;
    driver.whenModal([&session] { return session.getLogonDialog(); },
                     [&session, &keys] {
                         // One key of the keypad stands for all of it: it is found once when the
                         // keypad was built and not at all otherwise. Counted before the
                         // rejection, while the form is still up.
                         keys = session.getLogonDialog()->findChildren<QWidget *>(QStringLiteral("Key_06_01")).size();
                         session.getLogonDialog()->reject();
                     });
    QVERIFY(!session.requestUserAndPassword(QString(), QString(), QStringList(), false));
    QVERIFY(driver.done());
    QCOMPARE(keys, useKeyboard ? 1 : 0);
}

void tst_COMGUISES::configureInstanceRunsTheSettingsDialog()
{
    QString group;
    Driver driver;
    // The dialog does not exist before its first use, so the pointer is tested before it is
    // compared with the active window.
    driver.when([this] { return mPlugin->getConfigDialog() && QApplication::activeModalWidget() == mPlugin->getConfigDialog(); },
                [this, &group] {
                    group = mPlugin->getConfigDialog()->getGroup();
                    mPlugin->getConfigDialog()->reject();
                });
    QVERIFY(mPlugin->configureInstance(QStringLiteral("B7"), QStringLiteral("CONFIG")));
    QVERIFY(driver.done());
    // The instance key becomes a group below Instances, which is where the dialog reads and
    // writes.
    QCOMPARE(group, QStringLiteral("Instances/B7"));
    // One dialog for the plug-in.
    QCOMPARE(mPlugin->getConfigDialog(), mPlugin->getConfigDialog());
}

void tst_COMGUISES::actionsOfStartTypes_data()
{
    QTest::addColumn<QString>("startType");
    QTest::addColumn<QStringList>("names");
    // The order matters, as actionsOfStartTypes() picks actions by position: 1 is cut, 4 and 5 are
    // the two dynamic-display actions, which share a name, and 10 is the first one that mobile
    // sessions add.
    const QStringList common{"fileExitAction", "editCcutAction", "editCopyAction", "editPasteAction", "DynDSPAction",
                             "DynDSPAction", "editColorAction", "editConfigAction", "displayInfoAction", "printPreview"};
    QTest::newRow("a KRT session has no display-control actions") << "KRT" << common;
    QTest::newRow("an MDE session adds the display control and the messages")
        << "MDE" << common + QStringList{"showDisplayControlDialog", "showMDEMessageDialog"};
    QTest::newRow("so does an ONT session") << "ONT" << common + QStringList{"showDisplayControlDialog", "showMDEMessageDialog"};
}

void tst_COMGUISES::actionsOfStartTypes()
{
    QFETCH(QString, startType);
    QFETCH(QStringList, names);
    // The start type is read when the instance is created, so the setting is needed just around
    // that call.
    mInstance->setValue(QStringLiteral("StartType"), startType);
    ZAVGUIInstance *instance = newInstance({});
    mInstance->remove(QStringLiteral("StartType"));
    // The actions are created without starting the instance, so no login happens in this test.
    instance->createActions();
    QStringList seen;
    for (QAction *action : instance->getActions())
        seen << action->objectName();
    QCOMPARE(seen, names);
    const QList<QAction *> actions = instance->getActions();
    // The two dynamic-display actions wait hidden for the table menus.
    QVERIFY(!actions.at(4)->isVisible() && !actions.at(5)->isVisible());
    QCOMPARE(actions.at(1)->shortcut(), QKeySequence(QKeySequence::Cut));
    // Ten names are common to all start types; more than ten means a session with the display
    // control. Without this test the access to position 10 would run past the end for KRT.
    if (names.size() > 10) {
        // Escape opens the display-control dialog of mobile sessions.
        QCOMPARE(actions.at(10)->shortcut(), QKeySequence(Qt::Key_Escape));
        QVERIFY(instance->getControlDialog());
        QVERIFY(!instance->getControlDialog()->isVisible());
        // The dialog opens beside the active window.
        QWidget active;
        active.show();
        QApplication::setActiveWindow(&active);
        QVERIFY(QTest::qWaitForWindowActive(&active, ZavTest::hangBoundMs()));
        actions.at(10)->trigger();
        QVERIFY(instance->getControlDialog()->isVisible());
    } else {
        QVERIFY(!instance->getControlDialog());
    }
    QCOMPARE(instance->getAlphaKeyboardDock()->objectName(), QStringLiteral("DockAlphaKeyboard"));
    QCOMPARE(instance->getNumericKeyboardDock()->objectName(), QStringLiteral("DockNumericKeyboard"));
    QCOMPARE(instance->getAlphaKeyboardDock()->allowedAreas(), Qt::DockWidgetAreas(Qt::BottomDockWidgetArea));
    QVERIFY(instance->getMenuDock());
    QCOMPARE(instance->getJobState()->getSessionId(), QStringLiteral("ABC0"));
    // Watches one action: it turns null when the instance takes its actions along.
    QPointer<QAction> exit = actions.first();
    instance->shutdown();
    // Never started: the session ends at once and takes its actions along.
    QCOMPARE(instance->getState(), ZAVInstanceInterface::Finished);
    ZAV_TRY_VERIFY(!exit);
}

void tst_COMGUISES::sessionStatesDriveTheInstance()
{
    ZAVGUIInstance *instance = newInstance({});
    QPointer<ZAVGUIInstance> guard(instance);
    instance->createActions();
    QSignalSpy states(instance, &ZAVInstanceInterface::changedState);
    // The states are fed in by hand, in place of the session's own signal, so the instance's
    // reaction is tested without a host.
    instance->changeSessionStates(COMGUISES::LoggingIn);
    QCOMPARE(instance->getJobState()->getCommunicationState(), 1);
    instance->changeSessionStates(COMGUISES::Established);
    // Reporting the same state again must not announce the instance a second time, hence one
    // signal.
    instance->changeSessionStates(COMGUISES::Established);
    QCOMPARE(states.size(), 1);
    QCOMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    QCOMPARE(instance->getJobState()->getCommunicationState(), 0);
    QCOMPARE(instance->getExitCode(), 1002);
    // FatalError next to Established changes the exit code from 1002 to -1.
    instance->changeSessionStates(COMGUISES::Established | COMGUISES::FatalError);
    QCOMPARE(instance->getExitCode(), -1);
    // The session never logged on, so the end comes without a host dialogue.
    instance->changeSessionStates(COMGUISES::Terminated);
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
    QCOMPARE(mHost.loginCount(), 0);
}

// The channel's thread is not running yet when the instance ends: closing the channel waits for
// the thread and runs the event loop meanwhile, which delivers the instance's own deferred
// deletion while the session (deleted first) is still in its destructor.
void tst_COMGUISES::sessionEndsBeforeItsChannelThreadRuns()
{
    ZAVGUIInstance *instance = newInstance({});
    QPointer<ZAVGUIInstance> guard(instance);
    QPointer<COMGUISES> session(instance->getSession());
    {
        // The block limits the thread shortage to the creation of the channel; afterwards threads
        // can start again, and the shutdown runs under normal conditions.
        NoNewThreads noThreads;
        QVERIFY(noThreads.active());
        // Qt reports the failed start as a critical message. Announcing it here keeps it out of
        // the log and also makes the test fail if it does not come, that is, if the thread did
        // start.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^QThread::start: Thread creation error")));
        session->createChannel();
    }
    QPointer<COMMultiServer> channel(session->getChannel());
    // The channel object exists although its thread does not run, the very state the shutdown has
    // to cope with.
    QVERIFY(channel);
    QVERIFY(!channel->isRunning());
    QSignalSpy transmission(session.data(), &COMGUISES::signalTransmissionStateChanged);
    instance->shutdown();
    // The instance is finished as soon as shutdown() returns; the objects themselves go with the
    // deferred deletions delivered below.
    QCOMPARE(instance->getState(), ZAVInstanceInterface::Finished);
    // The session's deletion was asked for before the instance's: the event loop delivers them in
    // that order.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!session);
    QVERIFY(!guard);
    // The session ended once.
    QCOMPARE(transmission.size(), 1);
    // One report with the value 2: had the destructor run the ending a second time, there would be
    // two.
    QCOMPARE(transmission.first().at(0).toInt(), 2);
    // A channel whose thread never ran cannot be closed; the session forgot it.
    delete channel.data();
}

void tst_COMGUISES::closingTheDialogBeforeALoginKeepsTheSession()
{
    COMGUISES session({{QStringLiteral("SessionID"), QStringLiteral("S1")}}, nullptr);
    QSignalSpy states(&session, &COMGUISES::changeSessionStates);
    // Closing the dialog normally cancels a login. With none begun there is nothing to cancel, so
    // the session reports no change and can still be used, as the termination after it shows.
    session.slotCloseLogonDialog();
    QCOMPARE(states.size(), 0);
    session.slotTerminateSession();
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.at(0).at(0).value<COMGUISES::SessionStates>(), COMGUISES::SessionStates(COMGUISES::Terminated));
}

void tst_COMGUISES::usageTimerRestartsOnInput_data()
{
    // The number selects the event built in the switch below: 0 key, 1 mouse button, 2 paint, and
    // anything else, here 3, focus.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("a key press") << 0 << true;
    QTest::newRow("a mouse press") << 1 << true;
    QTest::newRow("a paint event") << 2 << false;
    QTest::newRow("a focus event") << 3 << false;
}

void tst_COMGUISES::usageTimerRestartsOnInput()
{
    QFETCH(int, kind);
    QFETCH(bool, restarts);
    // 600 seconds are far longer than the test takes, so the timer cannot run out and set the
    // time-out flag. The interval is in milliseconds.
    mPlugin->slotStartUsageTimer(600);
    QTimer *timer = mPlugin->getUsageTimer();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 600 * 1000);
    QVERIFY(timer->isActive());
    // The timer is stopped on purpose: if it is active after the event, the event started it.
    timer->stop();
    QWidget widget;
    // The events go to a plain widget that has no tie to the plug-in, so the plug-in has to notice
    // input anywhere in the application. sendEvent() delivers at once, and the result can be read
    // straight after it.
    switch (kind) {
    case 0: {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&widget, &event);
        break;
    }
    case 1: {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
        break;
    }
    case 2: {
        QPaintEvent event(QRect(0, 0, 1, 1));
        QApplication::sendEvent(&widget, &event);
        break;
    }
    default: {
        QFocusEvent event(QEvent::FocusIn);
        QApplication::sendEvent(&widget, &event);
        break;
    }
    }
    QCOMPARE(timer->isActive(), restarts);
    timer->stop();
    QVERIFY(!mPlugin->isUsageTimeoutElapsed());
}

// Last: the plug-in's time-out flag is never reset.
void tst_COMGUISES::usageTimeoutEndsEverySessionAtOnce()
{
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("eve")},
                                            {QStringLiteral("Password"), QStringLiteral("pw5")}});
    QPointer<ZAVGUIInstance> guard(instance);
    instance->startInstance();
    ZAV_TRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    // Replaces the interval by one second instead of waiting for minutes from a profile.
    mPlugin->slotStartUsageTimer(1);
    ZAV_TRY_VERIFY(mPlugin->isUsageTimeoutElapsed());
    // Ended without the exit request to the host.
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
    // A regular shutdown would have sent the exit request, as the automatic logon test shows;
    // after the time-out none may appear.
    for (const ZavHostSim::SessionTelegram &t : mHost.telegrams())
        QVERIFY(t.controlType != QLatin1String("MenuRequest"));

    QString title;
    Driver driver(20000);
    // After a time-out deInit() shows a message box and waits for it, so the driver that closes it
    // must be ready before the call.
    driver.when([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; },
                [&title] {
                    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                    title = box->windowTitle();
                    box->accept();
                });
    QCOMPARE(mPlugin->deInit(), 1002);
    QVERIFY(driver.done());
    QCOMPARE(title, QStringLiteral("PGM3090"));
}

// The profile the host embeds comes back as "UserProfile" control telegrams, the view state of
// the tables as "TemporaryData".
void tst_COMGUISES::profileTelegramsReachTheHost()
{
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")}});
    instance->startInstance();
    ZAV_TRY_VERIFY(instance->getSession()->getSessionState().testFlag(COMGUISES::Established));
    UserProfile *profile = instance->getSession()->getUserProfile();
    QVERIFY(profile);
    // Puts a stored profile into the session as though it had come with a display, so the table
    // below starts with a sort column of 4.
    profile->setUserProfileData(QStringLiteral("ANNA"), QStringLiteral("LGDSP100"), QStringLiteral("CTL01"),
                                "<USRPRF><TABLEPROFILE name=\"list\" fmt=\"SFL01\"><COLSORT ovrDefSel=\"1\" defSel=\"4\"/>"
                                "</TABLEPROFILE></USRPRF>");
    TableProfile *table = profile->getTableProfile(QStringLiteral("ANNA"), QStringLiteral("LGDSP100"), QStringLiteral("CTL01"),
                                                   QStringLiteral("SFL01"), QStringLiteral("list"));
    // Three different ways to the host in a row: sendSettings() leads to a "set",
    // sendTemporaryData() to the view state and removeSettings() to a "delete".
    table->sendSettings();
    table->setLastRow(6);
    profile->sendTemporaryData(QStringLiteral("LGDSP100"));
    table->removeSettings();

    // Filters the telegrams received so far by their control type. It reads them anew at each
    // call, which the waits below need.
    auto controls = [this](const QString &type) {
        QList<ZavHostSim::SessionTelegram> found;
        for (const ZavHostSim::SessionTelegram &t : mHost.telegrams()) {
            if (t.controlType == type)
                found << t;
        }
        return found;
    };
    // Two profile telegrams are expected, the set and then the delete, and they are told apart
    // further down by their position.
    ZAV_TRY_COMPARE(controls(QStringLiteral("UserProfile")).size(), 2);
    ZAV_TRY_COMPARE(controls(QStringLiteral("TemporaryData")).size(), 1);
    const ZavHostSim::SessionTelegram set = controls(QStringLiteral("UserProfile")).at(0);
    QCOMPARE(set.attributes.value(QStringLiteral("action")), QStringLiteral("set"));
    QCOMPARE(set.attributes.value(QStringLiteral("display")), QStringLiteral("LGDSP100"));
    QCOMPARE(set.attributes.value(QStringLiteral("user")), QStringLiteral("ANNA"));
    QCOMPARE(set.attributes.value(QStringLiteral("fmt")), QStringLiteral("CTL01"));
    QDomDocument document;
    QVERIFY(document.setContent(set.payload));
    const QDomElement sent = document.documentElement().firstChildElement(QStringLiteral("USRPRF"))
                                 .firstChildElement(QStringLiteral("TABLEPROFILE"));
    QCOMPARE(sent.attribute(QStringLiteral("name")), QStringLiteral("list"));
    // The 4 from the stored profile comes back unchanged in the "set" telegram.
    QCOMPARE(sent.firstChildElement(QStringLiteral("COLSORT")).attribute(QStringLiteral("defSel")), QStringLiteral("4"));

    QCOMPARE(controls(QStringLiteral("UserProfile")).at(1).attributes.value(QStringLiteral("action")), QStringLiteral("delete"));

    QDomDocument temporary;
    QVERIFY(temporary.setContent(controls(QStringLiteral("TemporaryData")).at(0).payload));
    const QDomElement format = temporary.documentElement().firstChildElement(QStringLiteral("FormatData"));
    QCOMPARE(format.attribute(QStringLiteral("Name")), QStringLiteral("SFL01"));
    // Row 6 was set and 7 is sent: the telegram counts rows from 1, one more than the table does.
    QCOMPARE(format.attribute(QStringLiteral("lastRow")), QStringLiteral("7"));
    finish(instance);
}

// One notice per instance, shown over the window of the display that was current and kept
// when it hides.
void tst_COMGUISES::lostConnectionNoticeIsReused()
{
    ZAVGUIInstance *instance = newInstance({});
    QVERIFY(!instance->getLostConnectionDialog());
    QWidget first;
    // The display is a child of the window, so the notice has to look up the window around it; the
    // parent checked below is the window and not the display.
    auto *display = new QWidget(&first);
    first.show();
    instance->slotLostConnection(display);
    QPointer<LostConnectionDialog> notice = instance->getLostConnectionDialog();
    QVERIFY(notice);
    QCOMPARE(notice->parentWidget(), &first);
    QCOMPARE(notice->windowTitle(), QStringLiteral("Viskor"));
    QVERIFY(notice->isVisible());
    instance->hideLostConnectionDialog();
    // Hiding does not delete the notice. The next loss of the connection shows the same object
    // again.
    QVERIFY(notice && !notice->isVisible());

    QWidget second;
    auto *other = new QWidget(&second);
    second.show();
    instance->slotLostConnection(other);
    // The same notice, moved to the other window, rather than a second one.
    QCOMPARE(instance->getLostConnectionDialog(), notice.data());
    QCOMPARE(notice->parentWidget(), &second);
    QVERIFY(notice->isVisible());
    // Without a settings password the user may close it.
    QTest::keyClick(notice, Qt::Key_Escape);
    QVERIFY(!notice->isVisible());
    // The notice belongs to the local window by now, which would delete it on leaving the
    // function. It is taken out and deleted here, while the instance is still there.
    notice->setParent(nullptr);
    delete notice;
    finish(instance);
}

// The menu dock reads the instance settings: its visibility when a menu arrives, the tool-button
// style of tool-bar menus, the tree first, and the automatic show and hide with the menu trigger.
void tst_COMGUISES::menuDockFollowsItsSettings()
{
    // The settings are written before the dock is built, as it may read them in its constructor or
    // when a menu arrives.
    mInstance->setValue(QStringLiteral("Appearance/MenuDock/Visible"), false);
    mInstance->setValue(QStringLiteral("Styles/Objects/DockMenu/ToolButtonStyle"), int(Qt::ToolButtonIconOnly));
    mInstance->setValue(QStringLiteral("ToggleMenuAutomatically"), true);
    mInstance->setValue(QStringLiteral("ShowTreeMenu"), true);
    {
        DockMenu dock(QStringLiteral("ABC0"), nullptr);
        auto *bar = new QToolBar();
        auto *tree = new QTreeView();
        // The tool bar gets the icon-only style from the settings. The dock stays hidden although
        // it has a menu now, because its visibility setting is false.
        dock.addMenuWidget(bar);
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(dock.isHidden());
        QVERIFY(!dock.property("Visible").toBool());
        dock.addMenuWidget(tree);
        // The trigger shows the dock in spite of the visibility setting, and the tree is in front
        // because ShowTreeMenu is on.
        dock.showTrigger(true);
        QVERIFY(dock.isVisible());
        QCOMPARE(dock.getMenuStack()->currentWidget(), static_cast<QWidget *>(tree));
        // The property is polled because it may follow the dock with a delay, while the visibility
        // itself is right at once.
        ZAV_TRY_VERIFY(dock.property("Visible").toBool());
        dock.showTrigger(false);
        QVERIFY(dock.isHidden());
        ZAV_TRY_VERIFY(!dock.property("Visible").toBool());

        // Without the automatic toggle the trigger leaves the dock as it is.
        mInstance->setValue(QStringLiteral("ToggleMenuAutomatically"), false);
        // The setting was changed while the dock existed and still takes effect, so the dock reads
        // it at the trigger and not just when it is built.
        dock.showTrigger(true);
        QVERIFY(dock.isHidden());
    }
    for (const char *key : {"Appearance/MenuDock/Visible", "Styles/Objects/DockMenu/ToolButtonStyle",
                            "ToggleMenuAutomatically", "ShowTreeMenu"})
        mInstance->remove(QLatin1String(key));
}

void tst_COMGUISES::exitRequestEndsTheSession_data()
{
    QTest::addColumn<bool>("hostCloses");
    QTest::newRow("the host answers with its exit telegram") << false;
    QTest::newRow("the host closes the connection") << true;
}

// Once its exit request went out, the session ends with the connection's end: it neither
// recovers nor logs on again, and the instance goes without waiting for the kill timer.
void tst_COMGUISES::exitRequestEndsTheSession()
{
    QFETCH(bool, hostCloses);
    if (hostCloses) {
        // Answers the exit request by dropping the connection and leaves any other telegram to the
        // default reply.
        mHost.setTelegramResponder([](const ZavHostSim::SessionTelegram &t) {
            if (t.controlType == QLatin1String("MenuRequest")
                && t.attributes.value(QStringLiteral("mnu")) == QLatin1String("--EXITSESSION--"))
                return SessionReply::drop();
            return SessionReply();
        });
    }
    // The responder belongs to the shared host and would drop the connections of later tests too,
    // so it is taken out on any way out of the function.
    const auto responder = qScopeGuard([this] { mHost.setTelegramResponder({}); });
    // A kill timer beyond the hang bound: only the host's answer can end the session in time.
    mGlobal->setValue(QStringLiteral("KillSession"), 600);
    // Puts back the 5 seconds from initTestCase() even if a check fails.
    const auto killTimer = qScopeGuard([this] { mGlobal->setValue(QStringLiteral("KillSession"), 5); });
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("otto")},
                                            {QStringLiteral("Password"), QStringLiteral("pw7")}});
    QPointer<ZAVGUIInstance> guard(instance);
    instance->startInstance();
    ZAV_TRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    // The spies start after the login, so they hold what the shutdown causes and nothing from the
    // logon.
    QSignalSpy states(instance->getSession(), &COMGUISES::changeSessionStates);
    QSignalSpy lost(instance->getSession(), &COMGUISES::signalLostConnection);
    instance->shutdown();
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
    // Still the one login from the start: the lost connection was taken as the end and led neither
    // to a new login nor to the notice of a lost connection.
    QCOMPARE(mHost.loginCount(), 1);
    QCOMPARE(lost.size(), 0);
    QVERIFY(!states.isEmpty());
    for (const QList<QVariant> &state : qAsConst(states))
        QVERIFY2(!state.at(0).value<COMGUISES::SessionStates>().testFlag(COMGUISES::Recovering),
                 "the session recovered after its exit request");
    QCOMPARE(states.last().at(0).value<COMGUISES::SessionStates>(), COMGUISES::SessionStates(COMGUISES::Terminated));
}

// The profile requests of sessions that ended go with them: the host sees their connections
// closed, nobody gets an answer for them, and the next session's request has the pool to itself.
void tst_COMGUISES::endedSessionsWithdrawTheirProfileRequests()
{
    MultiCOMUIXML *queue = GetDefaultComInstance()->getMultiCOMUIXML();
    QVERIFY(queue);
    QSet<QUuid> ended;
    int answersForEnded = 0;
    // Counts answers that belong to a request of an ended session. The lambda refers to locals, so
    // the guard below cuts the connection before they go.
    QMetaObject::Connection answers =
        connect(queue, &MultiCOMUIXML::responseCOMUIXML, this, [&ended, &answersForEnded](COMUIXMLData response) {
            if (ended.contains(response.getUuid()))
                ++answersForEnded;
        });
    const auto disconnect = qScopeGuard([answers] { QObject::disconnect(answers); });
    auto profileRequests = [this] {
        int count = 0;
        for (const ScreenRequest &request : mHost.screenHost()->requests())
            count += request.format == QLatin1String("GETPRF_CTL") ? 1 : 0;
        return count;
    };

    // As many sessions as the pool has conversations, each leaving its request unanswered.
    mHoldProfile->store(true);
    // The number of requests the queue can have open at once. Sessions that left theirs behind
    // would fill it completely, and the session at the end would find no free conversation.
    const int pool = queue->getConversations().size();
    QVERIFY(pool > 0);
    for (int i = 0; i < pool; ++i) {
        ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("slow%1").arg(i)},
                                                {QStringLiteral("Password"), QStringLiteral("pw")}});
        instance->startInstance();
        ZAV_TRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
        // Waits until this session's request is with the host before going on, so each one really
        // occupies a conversation and is not just queued.
        ZAV_TRY_COMPARE(profileRequests(), i + 1);
        // The id has to be read before finish(), since the session is gone afterwards. It lets the
        // lambda above recognise a late answer.
        ended.insert(QUuid(instance->getSession()->getPendingProfileRequest()));
        finish(instance);
    }
    QCOMPARE(ended.size(), pool);
    // The connections the host kept open for the requests were closed by the workstation.
    QSet<int> held;
    for (const ScreenRequest &request : mHost.screenHost()->requests()) {
        if (request.format == QLatin1String("GETPRF_CTL"))
            held.insert(request.connection);
    }
    // As many different connections as requests: none of them shared a conversation.
    QCOMPARE(held.size(), pool);
    // The host held these open, so if none is left, it was the client's side that closed them.
    ZAV_TRY_VERIFY(!mHost.screenHost()->simulator()->openConnections().intersects(held));
    for (COMUIXML *conversation : queue->getConversations())
        ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);
    QCOMPARE(answersForEnded, 0);

    mHoldProfile->store(false);
    mSuperUser->store(1);
    const auto superUser = qScopeGuard([this] { mSuperUser->store(0); });
    ZAVGUIInstance *live = newInstance({{QStringLiteral("UserName"), QStringLiteral("quick")},
                                        {QStringLiteral("Password"), QStringLiteral("pw")}});
    live->startInstance();
    // The new session gets its answer, which is possible only if a conversation was free again.
    ZAV_TRY_VERIFY(live->getSession()->getParameters().value(QStringLiteral("IsSuperUser")).toBool());
    // One more than before: the withdrawn requests were not sent again when the host began to
    // answer.
    QCOMPARE(profileRequests(), pool + 1);
    QCOMPARE(answersForEnded, 0);
    finish(live);
}

// A session deleted while its channel connects to a host that never answers the attempt: the
// GUI thread goes on with its events, its timer never held up for long.
void tst_COMGUISES::endingWhileConnectingKeepsTheWindowResponsive()
{
    DroppingHost host;
    QVERIFY(host.port() != 0);
    // The host has to be in its silent state before the session connects, or the attempt would
    // simply succeed.
    ZAV_TRY_VERIFY(host.dropping());
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(host.port()));
    const auto port = qScopeGuard([this] { mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost.port())); });
    // Created with new because the timer below deletes it in the middle of the test. It has no
    // parent.
    auto *session = new COMGUISES({{QStringLiteral("SessionID"), QStringLiteral("DROP")},
                                   {QStringLiteral("UserName"), QStringLiteral("anna")},
                                   {QStringLiteral("Password"), QStringLiteral("pw")}},
                                  nullptr);
    QPointer<COMMultiServer> channel(session->getChannel());
    session->sendLogin();
    // Makes sure that the deletion hits an attempt in progress; after a quick failure there would
    // be nothing to wait for.
    ZAV_TRY_COMPARE(channel->getSocketState(), QAbstractSocket::ConnectingState);

    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    QTimer ticks;
    ticks.setInterval(10);
    connect(&ticks, &QTimer::timeout, this, [&] {
        const qint64 now = clock.elapsed();
        // Measures the longest pause between two ticks. Ticks come every 10 ms while the event
        // loop runs; if one comes at 40 and the next at 190, the thread was held up and the gap is
        // 150, above the limit of 100.
        if (lastTick >= 0)
            longestGap = qMax(longestGap, now - lastTick);
        lastTick = now;
    });
    clock.start();
    ticks.start();
    // Deletes the session from inside the event loop, after the ticks have begun, so that the time
    // its destructor takes falls between two ticks.
    QTimer::singleShot(30, this, [session] { delete session; });
    // The channel goes once its thread has given the attempt up.
    ZAV_TRY_VERIFY(!channel);
    // A gap is only recorded by the tick that ends it. Waiting for one more tick counts a hold-up
    // that lasted until the channel went.
    const qint64 lastBefore = lastTick;
    ZAV_TRY_VERIFY(lastTick > lastBefore);
    ticks.stop();
    QVERIFY2(longestGap <= 100, qPrintable(QStringLiteral("the GUI thread was held up for %1 ms").arg(longestGap)));
}

// The profile answers after the first display: the display's status bar shows the mark as soon
// as the profile says super user.
void tst_COMGUISES::superUserMarkFollowsALateProfile()
{
    // The request stays open until the test answers it by hand; init() releases the hold before
    // the next test.
    mHoldProfile->store(true);
    mSuperUser->store(1);
    const auto superUser = qScopeGuard([this] { mSuperUser->store(0); });
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("late")},
                                            {QStringLiteral("Password"), QStringLiteral("pw")}});
    instance->startInstance();
    ZAV_TRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    int connection = -1;
    // The lambda is called on the spot, so each look of the wait goes through the requests again.
    // It leaves the connection in the variable above, which is needed to answer on it.
    ZAV_TRY_VERIFY([&] {
        for (const ScreenRequest &request : mHost.screenHost()->requests()) {
            if (request.format == QLatin1String("GETPRF_CTL"))
                connection = request.connection;
        }
        return connection >= 0;
    }());
    ZAV_TRY_VERIFY(!instance->getWidgetStack().isEmpty() && instance->getWidgetStack().last()->getStatusBar());
    QStatusBar *bar = instance->getWidgetStack().last()->getStatusBar();
    auto *mark = bar->findChild<ZAVLabel *>(QStringLiteral("SuperUserLabel"));
    QVERIFY(mark);
    // isVisibleTo() asks whether the mark would show if the bar did, so the result does not depend
    // on the window being on the screen.
    QVERIFY(!mark->isVisibleTo(bar));

    // The same kind of document the responder would have sent: no inactivity limit and the
    // super-user mark set.
    const QByteArray answer = ScreenHost::document(ScreenHost::subServiceXml(
        QStringLiteral("PRF"), ScreenHost::dataContainerXml(QStringLiteral("GETPRF_CTL"),
                                                            {QStringLiteral("USRINACT"), QStringLiteral("UPSUSO")},
                                                            {{QStringLiteral("0"), QStringLiteral("1")}})));
    // Sent on the very connection that asked, as the client waits for its answer there.
    mHost.screenHost()->simulator()->sendTo({connection}, ZavHostSim::Codec::multiServer(answer, -1, false));
    ZAV_TRY_VERIFY(instance->getSession()->getParameters().value(QStringLiteral("IsSuperUser")).toBool());
    QVERIFY(mark->isVisibleTo(bar));
    finish(instance);
}

QTEST_MAIN(tst_COMGUISES)
#include "tst_comguises.moc"

