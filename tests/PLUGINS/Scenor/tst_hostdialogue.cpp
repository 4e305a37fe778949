// The host dialogue of a GUI session against the host simulator on loopback: status answers,
// display telegrams with and without the client-side transformation, control telegrams and break
// messages, the session states through login, recovery, exit and fatal errors, return data, the
// outgoing control telegrams, refresh and resend.

#include "comguises.h"
#include "dynamicdisplay.h"
#include "hostreplyextremes.h"
#include "atoncetimer.h"
#include "commultiserver.h"
#include "comuixmldata.h"
#include "defaultcominstance.h"
#include "duravo.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "logontestsupport.h"
#include "testsupport.h"
#include "multicomuixml.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "reservedport.h"
#include "scenor.h"
#include "screenhost.h"
#include "sessionhost.h"
#include "tableprofile.h"
#include "userprofile.h"
#include "widgetstorage.h"
#include "zavclientaction.h"
#include "zavcombreakmessage.h"
#include "zavdatacontainer.h"
#include "zavconfig.h"
#include "zavdynamicpanel.h"
#include "zavfiledownloaderinterface.h"
#include "zavguiinstance.h"
#include "zavpushbutton.h"
#include "zavsubdisplay.h"
#include "zavxmlreader.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QDomDocument>
#include <QHostAddress>
#include <QLineEdit>
#include <QValidator>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <QToolBar>
#include <QXmlStreamReader>
#include <QtTest>

QT_WARNING_DISABLE_DEPRECATED

using ZavHostSim::ScreenHost;
using ZavHostSim::SessionHost;
using ZavHostSim::SessionReply;
using ZavHostSim::SessionTelegram;

// Logs the session on and waits until its first display is handed over.
#define ESTABLISH(session)                                                                                  \
    do {                                                                                                     \
        (session)->startSession();                                                                           \
        ZAV_TRY_VERIFY((session)->getSessionState().testFlag(COMGUISES::Established)               \
                           && !(session)->getSessionState().testFlag(COMGUISES::Transmitting));                                                                     \
    } while (false)

namespace {

QByteArray displayXml(const QString &dds, const QString &fmt, const QString &extra = QString(),
                      const QString &body = QString())
{
    return ScreenHost::document(QStringLiteral("<SubDisplay Name=\"D\" dds=\"%1\" fmt=\"%2\" user=\"USER\"%3>%4</SubDisplay>")
                                    .arg(dds, fmt, extra, body)
                                    .toUtf8());
}

// The document with its attributes sorted: the order of attributes carries no meaning.
QString canonical(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    QString out;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            QStringList attributes;
            for (const QXmlStreamAttribute &a : reader.attributes()) {
                if (a.name() != QLatin1String("time"))
                    attributes << a.name().toString() + QStringLiteral("=\"") + a.value().toString() + QLatin1Char('"');
            }
            attributes.sort();
            out += QLatin1Char('<') + reader.name().toString()
                   + (attributes.isEmpty() ? QString() : QLatin1Char(' ') + attributes.join(QLatin1Char(' '))) + QLatin1Char('>');
        } else if (reader.isEndElement()) {
            out += QStringLiteral("</") + reader.name().toString() + QLatin1Char('>');
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            out += reader.text().toString();
        }
    }
    return reader.hasError() ? QStringLiteral("broken: ") + reader.errorString() : out;
}

// Picture requests that are answered only when the test says so.
class HeldDownloader : public ZAVFileDownloaderInterface
{
public:
    QList<QUuid> requests;
    std::function<void()> onRequest;
    QUuid requestFileWithFileDownloader(const RequestType &, QString, QString) override { return QUuid(); }
    QUuid requestFileWithWebAccess(const RequestType &, const QString &, const QString &,
                                   const QNetworkRequest::CacheLoadControl &) override
    {
        requests << QUuid::createUuid();
        if (onRequest)
            onRequest();
        return requests.last();
    }
};

} // namespace

class tst_HostDialogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void statusAnswersOfALogin_data();
    void statusAnswersOfALogin();
    void statusAnswersOfARecovery_data();
    void statusAnswersOfARecovery();
    void sessionControllerAnswers_data();
    void sessionControllerAnswers();
    void statusCodeAfterTheLoginIsADisplay();
    void sessionTelegramsReachNoScreenConnection();
    void displayTelegramParts();
    void partsAreFoundByTheirBytes_data();
    void partsAreFoundByTheirBytes();
    void partsReachingOverTheDisplayAreRefused_data();
    void partsReachingOverTheDisplayAreRefused();
    void runTimeInformationBehindTheObjects();
    void nulBytesInThePartsAreKept_data();
    void nulBytesInThePartsAreKept();
    void runTimeInformationFoundByItsBytes_data();
    void runTimeInformationFoundByItsBytes();
    void aTestSeesOnlyItsOwnSessionsTelegrams();
    void dynamicDisplayOfASuperUser();
    void dynamicDisplayKeyOfTheDisplay_data();
    void dynamicDisplayKeyOfTheDisplay();
    void dynamicDisplayRefusedByTheHost_data();
    void dynamicDisplayRefusedByTheHost();
    void dynamicDisplayLoadedFromTheHost();
    void clientTransformation();
    void failedTransformationReportsAndStaysBusy_data();
    void failedTransformationReportsAndStaysBusy();
    void withoutClientTransformationThePayloadIsParsed();
    void controlTelegrams_data();
    void controlTelegrams();
    void failedTestExit();
    void breakMessage();
    void extremeTelegramsAreRefusedOrReadInTime_data();
    void extremeTelegramsAreRefusedOrReadInTime();
    void displays_data();
    void displays();
    void displayIsHandedOverWhenReady_data();
    void displayIsHandedOverWhenReady();
    void secretsAreMaskedInLogTexts();
    void parseErrorIsReported();
    void transmissionStateFollowsTransmitting();
    void connectionDroppedMidRequestResendsAfterRecovery();
    void sendGuardStartsRecoveryAndTheHostShowsTheNextDisplay();
    void connectionErrorDuringLoginStartsAgain();
    void droppedConnectionEndsTheLoginAtOnce_data();
    void droppedConnectionEndsTheLoginAtOnce();
    void killTimerAndFatalError();
    void recoveryRejectedEndsTheInstance();
    void returnDataDocument();
    void functionCallAndMenuRequest();
    void functionCallStopsClientActionTimers_data();
    void functionCallStopsClientActionTimers();
    void enterActionSenderAnalysis_data();
    void enterActionSenderAnalysis();
    void secondRequestWhileTransmittingIsDropped();
    void outgoingControlTelegrams();
    void controlTelegramNotSentWhileLoggingIn();
    void refreshAndResend_data();
    void refreshAndResend();
    void telegramsDuringAModalDialogWait();
    void temporaryDataIsCleaned_data();
    void temporaryDataIsCleaned();
    void profileOfAScreenIsCached_data();
    void profileOfAScreenIsCached();
    void temporaryDataGoesAheadOfTheReturnData();
    void refusedProfileTelegramDropsTheProfile();
    void faultyDataIsLoggedMaskedOnOneLineAndBounded();
    void faultyDataCutInsideASecretIsMasked();
    void receivedTelegramsLoggedMaskedOnOneLine_data();
    void receivedTelegramsLoggedMaskedOnOneLine();
    void receivedBytesLoggedWithoutTheirSecrets_data();
    void receivedBytesLoggedWithoutTheirSecrets();

private:
    COMGUISES *newSession();
    void endSessions();
    void ownShownDisplays(COMGUISES *session);
    QList<SessionTelegram> telegramsOf(const QString &type) const;
    void noLogonDialog(COMGUISES *session);

    QTemporaryDir mDir;
    QTemporaryDir mLogs;
    SessionHost mHost;
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    Scenor *mPlugin = nullptr;
    QList<QPointer<COMGUISES>> mSessions;
    // Displays handed to a receiver of this fixture; the fixture owns them, as the session's
    // window would.
    QList<QPointer<QWidget>> mShownDisplays;
};

void tst_HostDialogue::initTestCase()
{
    qRegisterMetaType<COMGUISES::SessionStates>("COMGUISES::SessionStates");
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.5.10"))}; });
    QVERIFY(mHost.start(0, true));
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mGlobal->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost.port()));
    mGlobal->setValue(QStringLiteral("KeepAlive"), QStringLiteral("20"));
    mGlobal->setValue(QStringLiteral("LoginGuardTimer"), QStringLiteral("20"));
    mGlobal->setValue(QStringLiteral("SessionRecoveryTimer"), 60);
    mGlobal->setValue(QStringLiteral("KillSession"), 1);
    mGlobal->setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    mInstance->setValue(QStringLiteral("SessionIDAutomatic"), 0);
    mInstance->setValue(QStringLiteral("SessionID"), QStringLiteral("HD"));
    mPlugin = new Scenor();
    mPlugin->setConfig(mGlobal.get(), mInstance.get());
    mPlugin->setPluginPath(mDir.path());
    mPlugin->init({{QStringLiteral("ProfilePath"), mDir.path()},
                   {QStringLiteral("Caller"), QStringLiteral("Marvolt")},
                   {QStringLiteral("ProfileName"), QStringLiteral("Lager")},
                   {QStringLiteral("Version"), QStringLiteral("KRT")}});
    mHost.screenHost()->setResponder([](const ZavHostSim::ScreenRequest &) {
        return ZavHostSim::ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("unknown"));
    });
}

void tst_HostDialogue::cleanupTestCase()
{
    // The log writer's thread ends before its folder goes.
    LogModule::deInit(true);
    delete mPlugin;
    mHost.stop();
    Duravo::setLocalAddressSource({});
}

void tst_HostDialogue::init()
{
    mHost.clear();
    mHost.setLoginAnswers({});
    mHost.setLoginResponder({});
    mHost.setTelegramResponder({});
    mHost.setLoginGate({});
    COMGUISES::setLastLogonData(QString(), QString());
}

void tst_HostDialogue::cleanup()
{
    endSessions();
    for (const QPointer<QWidget> &display : qAsConst(mShownDisplays)) {
        if (display && !display->parent())
            delete display.data();
    }
    mShownDisplays.clear();
    mGlobal->remove(QStringLiteral("SendGuardTimer"));
    mInstance->remove(QStringLiteral("EnableLocalXSLTransform"));
    // No display outlives the test: each went with its session or with the fixture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int displaysLeft = 0;
    for (QWidget *widget : QApplication::allWidgets())
        displaysLeft += qobject_cast<ZAVSubDisplay *>(widget) ? 1 : 0;
    QCOMPARE(displaysLeft, 0);
}

// The test's sessions end, and the host has read everything they sent before they went: a
// telegram the last of them sent as it ended is the host's record of this test, never one of the
// next test's (the host reads in a thread of its own, late on a busy machine).
void tst_HostDialogue::endSessions()
{
    for (const QPointer<COMGUISES> &session : qAsConst(mSessions))
        delete session.data();
    mSessions.clear();
    ZAV_TRY_COMPARE(mHost.openConnections(), 0);
}

COMGUISES *tst_HostDialogue::newSession()
{
    auto *session = new COMGUISES({{QStringLiteral("SessionID"), QStringLiteral("HD0")},
                                   {QStringLiteral("StartType"), QStringLiteral("KRT")},
                                   {QStringLiteral("UserName"), QStringLiteral("anna")},
                                   {QStringLiteral("Password"), QStringLiteral("secret1")},
                                   {QStringLiteral("ProfilePath"), mDir.path()}},
                                  nullptr);
    mSessions.append(session);
    return session;
}

// A spy on the display change counts as its receiver, and a session with a receiver leaves the
// displays it replaces to it: the fixture takes them, as the session's window does. The window
// would hold the display shown before the spy came as well.
void tst_HostDialogue::ownShownDisplays(COMGUISES *session)
{
    if (QWidget *shown = session->getCurrentDisplay()) {
        if (!mShownDisplays.contains(shown))
            mShownDisplays.append(shown);
    }
    connect(session, &COMGUISES::changeWidget, this, [this](QWidget *display) {
        if (display && !mShownDisplays.contains(display))
            mShownDisplays.append(display);
    });
}

QList<SessionTelegram> tst_HostDialogue::telegramsOf(const QString &type) const
{
    QList<SessionTelegram> list;
    for (const SessionTelegram &t : mHost.telegrams()) {
        if (t.controlType == type)
            list << t;
    }
    return list;
}

// A refused login would ask the user; these tests watch the request instead.
void tst_HostDialogue::noLogonDialog(COMGUISES *session)
{
    QObject::disconnect(session, &COMGUISES::signalStartSession, session, &COMGUISES::slotStartSession);
}

// --- status answers ----------------------------------------------------------------------------

void tst_HostDialogue::statusAnswersOfALogin_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("newChannel");
    QTest::addColumn<QString>("message");
    const QString message = QStringLiteral("Nachricht für dich");
    QTest::newRow("AUTH_MAXSES keeps the channel") << "AUTH_MAXSES" << false << message;
    QTest::newRow("AUTH_FAIL replaces it") << "AUTH_FAIL" << true << message;
    QTest::newRow("any AUTH code replaces it") << "AUTH_LOCKED" << true << message;
    QTest::newRow("RECOERROR replaces it") << "RECOERROR12" << true << message;
    QTest::newRow("a NUL byte in the message is kept with what follows it")
        << "AUTH_FAIL" << true << QStringLiteral("Nachricht") + QChar(0) + QStringLiteral(" für dich");
    // Read with all its bytes the code is no "AUTH_MAXSES": the channel is not kept.
    QTest::newRow("a NUL byte in the code is kept with what follows it")
        << QStringLiteral("AUTH_MAXSES") + QChar(0) + QStringLiteral("X") << true << message;
}

void tst_HostDialogue::statusAnswersOfALogin()
{
    QFETCH(QString, code);
    QFETCH(bool, newChannel);
    QFETCH(QString, message);
    mHost.setLoginAnswers({SessionReply::status(code, message)});
    COMGUISES *session = newSession();
    noLogonDialog(session);
    QSignalSpy start(session, &COMGUISES::signalStartSession);
    QSignalSpy states(session, &COMGUISES::changeSessionStates);
    session->slotStartSession();
    QPointer<COMMultiServer> first = session->getChannel();
    ZAV_TRY_COMPARE(start.size(), 1);
    QCOMPARE(states.last().at(0).value<COMGUISES::SessionStates>(), COMGUISES::SessionStates());
    QCOMPARE(session->getLastHostMessage(), message);
    QCOMPARE(session->getLastHostAnswerCode(), code);
    QCOMPARE(session->getChannel() != first.data(), newChannel);
}

void tst_HostDialogue::statusAnswersOfARecovery_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("newChannel");
    QTest::addColumn<bool>("retry");
    QTest::newRow("AUTH_ALREADYUSED: new channel, retry later") << "AUTH_ALREADYUSED" << true << true;
    QTest::newRow("AUTH_FAIL: same channel, retry later") << "AUTH_FAIL" << false << true;
    QTest::newRow("AUTH_MAXSES aborts") << "AUTH_MAXSES" << false << false;
    QTest::newRow("any other AUTH code aborts") << "AUTH_X" << false << false;
}

void tst_HostDialogue::statusAnswersOfARecovery()
{
    QFETCH(QString, code);
    QFETCH(bool, newChannel);
    QFETCH(bool, retry);
    mHost.setLoginAnswers({SessionReply::display(), SessionReply::status(code, QStringLiteral("Gone"))});
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy abort(session, &COMGUISES::signalAbortSession);
    QSignalSpy lost(session, &COMGUISES::signalLostConnection);
    QWidget *display = session->getCurrentDisplay();
    QVERIFY(display);
    // The channel of the re-login.
    QPointer<COMMultiServer> channel;
    connect(session, &COMGUISES::signalLostConnection, this, [&channel, session] { channel = session->getChannel(); });
    mHost.dropSessions();
    ZAV_TRY_COMPARE(mHost.loginCount(), 2);
    QCOMPARE(lost.size(), 1);
    QVERIFY(!display->isEnabled());
    ZAV_TRY_VERIFY(!session->getLastHostAnswerCode().isEmpty());
    QCOMPARE(session->getLastHostAnswerCode(), code);
    QCOMPARE(!channel || session->getChannel() != channel.data(), newChannel);
    QCOMPARE(session->getRecoveryTimer()->isActive(), retry);
    if (retry) {
        QVERIFY(session->getSessionState().testFlag(COMGUISES::Recovering));
        QCOMPARE(abort.size(), 0);
    } else {
        QCOMPARE(session->getSessionState(), COMGUISES::SessionStates(COMGUISES::RecoveryRejected));
        QCOMPARE(abort.size(), 1);
        QCOMPARE(abort.at(0).at(0).value<QWidget *>(), display);
        QCOMPARE(abort.at(0).at(1).toString(), QStringLiteral("Errorcode %1: Gone").arg(code));
    }
}

void tst_HostDialogue::sessionControllerAnswers_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("state");
    QTest::newRow("active") << "SCC:ACTIVE" << 1;
    QTest::newRow("inactive") << "SCC:INACTIVE" << 0;
    QTest::newRow("error") << "SCC:ERROR" << 2;
    QTest::newRow("other code only keeps the message") << "SCC:OTHER" << 7;
}

void tst_HostDialogue::sessionControllerAnswers()
{
    QFETCH(QString, code);
    QFETCH(int, state);
    SessionReply reply = SessionReply::status(code, QStringLiteral("controller says"));
    reply.payloads << displayXml(QStringLiteral("LGDSP100"), QStringLiteral("F1"));
    mHost.setLoginAnswers({reply});
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QCOMPARE(session->getSessionControllerMessage(), QStringLiteral("controller says"));
    QCOMPARE(session->getSessionControllerState(), state == 7 ? 0 : state);
    // The display after it logs the session on as usual.
    QCOMPARE(session->getSessionState(), COMGUISES::SessionStates(COMGUISES::Established));
}

void tst_HostDialogue::statusCodeAfterTheLoginIsADisplay()
{
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy start(session, &COMGUISES::signalStartSession);
    const int errors = telegramsOf(QStringLiteral("Error")).size();
    mHost.sendToSessions(QByteArray("AUTH_FAIL       refused"));
    // Not a status answer: it goes to the parser, which reports it.
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Error")).size(), errors + 1);
    QCOMPARE(telegramsOf(QStringLiteral("Error")).last().attributes.value(QStringLiteral("id")), QStringLiteral("KRT2154"));
    QCOMPARE(start.size(), 0);
    QVERIFY(session->getSessionState().testFlag(COMGUISES::Established));
}

// The host writes a session's telegrams to the session's connection only: a screen request's
// connection open meanwhile (the session's user-profile request, say) reads its own answer and
// nothing else, or its reader would build the display a second time.
void tst_HostDialogue::sessionTelegramsReachNoScreenConnection()
{
    const int connectionsBefore = mHost.screenHost()->connectionCount();
    QTcpSocket screen;
    screen.connectToHost(QHostAddress::LocalHost, mHost.port());
    QVERIFY(screen.waitForConnected(10000));
    ZAV_TRY_COMPARE(mHost.screenHost()->connectionCount(), connectionsBefore + 1);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    ownShownDisplays(session);
    mHost.sendToSessions(displayXml(QStringLiteral("ONLY1"), QStringLiteral("F")));
    ZAV_TRY_VERIFY(session->getCurrentDisplay()
                && qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay())->getDisplayFileName()
                       == QLatin1String("ONLY1"));
    // The screen request now: its answer comes behind whatever was written to its connection
    // before, and the host closes the connection after it.
    screen.write(ZavHostSim::Codec::initial(ZavHostSim::Codec::header(QStringLiteral("KRTSV"), QStringLiteral("RQ"),
                                                                      QStringLiteral("V01R01M01"), QStringLiteral("UIXML")),
                                            "<ROOT><DataIn/></ROOT>"));
    QByteArray received;
    QObject reading;
    connect(&screen, &QIODevice::readyRead, &reading, [&] { received += screen.readAll(); });
    ZAV_TRY_COMPARE(screen.state(), QAbstractSocket::UnconnectedState);
    received += screen.readAll();
    QVERIFY(received.contains("Error"));
    QVERIFY(!received.contains("ONLY1"));
}

// --- display telegram parts --------------------------------------------------------------------

void tst_HostDialogue::displayTelegramParts()
{
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy chars(session, &COMGUISES::signalNewAllowedChars);
    const QByteArray telegram =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><SubDisplay Name=\"D\" dds=\"LGDSP200\" fmt=\"F2\" user=\"U\">"
        "<USRPRF><Table name=\"T1\"/></USRPRF>"
        "<RUNTIMEINFO><dateFormatLong>TT.MM.JJJJ</dateFormatLong><dateFormatShort>DD.MM.YY</dateFormatShort>"
        "<jobCharSet>AB&amp;c&lt;</jobCharSet></RUNTIMEINFO>"
        "<DynDisplay folder=\"USER\"><Panel Name=\"P\"/></DynDisplay></SubDisplay>";
    mHost.sendToSessions(telegram);
    ZAV_TRY_COMPARE(chars.size(), 1);
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    QCOMPARE(session->getUserProfileData(), QByteArray("<USRPRF><Table name=\"T1\"/></USRPRF>"));
    QCOMPARE(session->getObjectSettings()->getRunTimeDateFormatLong(), QStringLiteral("dd.MM.yyyy"));
    QCOMPARE(session->getObjectSettings()->getRunTimeDateFormatShort(), QStringLiteral("dd.MM.yy"));
    QCOMPARE(session->getAllowedChars(), QStringLiteral("AB&c<\n"));
    QCOMPARE(chars.at(0).at(0).toString(), QStringLiteral("AB&c<\n"));
    QCOMPARE(session->getDynamicDisplayFolder(), QStringLiteral("USER"));
    QCOMPARE(session->getDynamicDisplayData(), QByteArray("<Panel Name=\"P\"/>"));
    QCOMPARE(qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay())->getDisplayFileName(), QStringLiteral("LGDSP200"));
    // The object-attribute catalogue is not dumped into the working folder for a display.
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("tempObjects.xml"))));

    // A telegram without those parts clears the user-profile and dynamic data.
    mHost.sendToSessions(displayXml(QStringLiteral("LGDSP201"), QStringLiteral("F2")));
    ZAV_TRY_COMPARE(qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay())->getDisplayFileName(), QStringLiteral("LGDSP201"));
    QVERIFY(session->getUserProfileData().isEmpty());
    QVERIFY(session->getDynamicDisplayData().isEmpty());
    QCOMPARE(session->getAllowedChars(), QStringLiteral("AB&c<\n"));
}

// The parts beside the display are found in the bytes of the telegram, as the format agreed with
// the host places them: the first occurrence counts, in a comment or a CDATA section too, and a
// telegram in UTF-16 holds none that a search of its bytes finds.
void tst_HostDialogue::partsAreFoundByTheirBytes_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<QString>("display");      // display file name of the display shown; empty: none, an error
    QTest::addColumn<QString>("longFormat");   // runtime long date format; null: unchanged
    QTest::addColumn<QString>("folder");       // dynamic-display folder
    QTest::addColumn<QByteArray>("dynamic");   // dynamic-display data

    const QByteArray sheet =
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/DataOut\"><SubDisplay Name=\"X\" dds=\"{@d}\" fmt=\"{@f}\"/></xsl:template>"
        "</xsl:stylesheet>";
    const QByteArray fakeSheet =
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/DataOut\"><SubDisplay Name=\"X\" dds=\"FAKE\" fmt=\"F\"/></xsl:template>"
        "</xsl:stylesheet>";
    auto display = [](const char *dds, const QByteArray &body) {
        return "<SubDisplay Name=\"D\" dds=\"" + QByteArray(dds) + "\" fmt=\"F\" user=\"USER\">" + body + "</SubDisplay>";
    };
    const QByteArray fakeInfo = "<RUNTIMEINFO><dateFormatLong>JJJJ</dateFormatLong></RUNTIMEINFO>";
    const QByteArray fakeDynamic = "<DynDisplay folder=\"FAKE\"><Panel Name=\"F\"/></DynDisplay>";

    QTest::newRow("runtime information in a comment before the real one")
        << display("RT1", "<!--" + fakeInfo + "--><RUNTIMEINFO><dateFormatLong>TT.MM.JJJJ</dateFormatLong></RUNTIMEINFO>")
        << "RT1" << "yyyy" << "" << QByteArray();
    QTest::newRow("runtime information in a CDATA section only")
        << display("RT2", "<Label Name=\"L\"><![CDATA[" + fakeInfo + "]]></Label>") << "RT2" << "yyyy" << ""
        << QByteArray();
    QTest::newRow("dynamic display in a comment before the real one")
        << display("DD1", "<!--" + fakeDynamic + "--><DynDisplay folder=\"USER\"><Panel Name=\"P\"/></DynDisplay>")
        << "DD1" << QString() << "FAKE" << QByteArray("<Panel Name=\"F\"/>");
    QTest::newRow("dynamic display in a CDATA section only")
        << display("DD2", "<Label Name=\"L\"><![CDATA[" + fakeDynamic + "]]></Label>") << "DD2" << QString() << "FAKE"
        << QByteArray("<Panel Name=\"F\"/>");
    QTest::newRow("DataOut in a comment before the real one")
        << QByteArray("<KRT><!--<DataOut d=\"FAKE\" f=\"F\"></DataOut>--><DataOut d=\"XDSP5\" f=\"XF\"></DataOut>"
                      "<fileXSLtoTC>" + sheet + "</fileXSLtoTC></KRT>")
        << "FAKE" << QString() << "" << QByteArray();
    QTest::newRow("style sheet in a comment behind DataOut, the real one after it")
        << QByteArray("<KRT><DataOut d=\"XDSP6\" f=\"XF\"></DataOut><!--<fileXSLtoTC>" + fakeSheet
                      + "</fileXSLtoTC>--><fileXSLtoTC>" + sheet + "</fileXSLtoTC></KRT>")
        << "FAKE" << QString() << "" << QByteArray();
    QTest::newRow("an element whose name begins with DataOut, no DataOut")
        << display("DO8", "<DataOutline/>") << "" << QString() << "" << QByteArray();
    // A telegram in UTF-16 holds no "<DataOut" in its bytes: it is read as it is, not transformed.
    const QString wide = QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                                           + display("U16", "<DataOut d=\"XDSP8\" f=\"XF\"></DataOut><fileXSLtoTC>"
                                                                + sheet + "</fileXSLtoTC>"));
    QByteArray utf16("\xff\xfe", 2);
    utf16.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    QTest::newRow("DataOut of a telegram in UTF-16") << utf16 << "U16" << QString() << "" << QByteArray();
    QTest::newRow("DataOut in a CDATA section of a display, no style sheet")
        << display("CD7", "<Label Name=\"L\"><![CDATA[<DataOut d=\"FAKE\" f=\"F\"></DataOut>]]></Label>") << ""
        << QString() << "" << QByteArray();
}

void tst_HostDialogue::partsAreFoundByTheirBytes()
{
    QFETCH(QByteArray, telegram);
    QFETCH(QString, display);
    QFETCH(QString, longFormat);
    QFETCH(QString, folder);
    QFETCH(QByteArray, dynamic);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    const QString formatBefore = session->getObjectSettings()->getRunTimeDateFormatLong();
    // A document in UTF-16 goes as it is.
    mHost.sendToSessions(telegram.startsWith("\xff\xfe") ? telegram : ScreenHost::document(telegram));
    if (display.isEmpty()) {
        // Data to transform without a style sheet: the transformation fails and is reported; the
        // session waits for the host's next telegram.
        ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Error")).size(), 1);
        QCOMPARE(telegramsOf(QStringLiteral("Error")).first().attributes.value(QStringLiteral("id")),
                 QStringLiteral("KRT2154"));
        QVERIFY(session->getSessionState().testFlag(COMGUISES::Transmitting));
        QCOMPARE(widgets.size(), 0);
        return;
    }
    ZAV_TRY_COMPARE(widgets.size(), 1);
    auto *shown = qobject_cast<ZAVSubDisplay *>(widgets.at(0).at(0).value<QWidget *>());
    QVERIFY(shown);
    QCOMPARE(shown->getDisplayFileName(), display);
    QCOMPARE(session->getObjectSettings()->getRunTimeDateFormatLong(), longFormat.isNull() ? formatBefore : longFormat);
    QCOMPARE(session->getDynamicDisplayFolder(), folder);
    QCOMPARE(session->getDynamicDisplayData(), dynamic);
    QVERIFY(telegramsOf(QStringLiteral("Error")).isEmpty());
}

// A start tag of the user profile or of the dynamic display in a comment in front of the objects,
// with the real element behind them: the first start tag counts, so the part found in the bytes
// reaches over the whole display to the real element's end tag. It is not well-formed and is
// refused with a warning that names it before anything builds a tree of it: the user profile
// reports no document of its own, no dynamic display is stored for the display. The display is
// shown and the telegram's other parts are taken as ever.
void tst_HostDialogue::partsReachingOverTheDisplayAreRefused_data()
{
    QTest::addColumn<QByteArray>("front");    // in front of the objects
    QTest::addColumn<QStringList>("refused"); // the parts refused
    QTest::addColumn<QByteArray>("profile");  // the user-profile data kept
    QTest::addColumn<QByteArray>("dynamic");  // the dynamic-display data kept
    QTest::addColumn<QString>("folder");      // the dynamic-display folder
    const QByteArray profile = "<USRPRF><TABLEPROFILE name=\"C\" sfl=\"S\"/></USRPRF>";
    const QByteArray dynamic = "<DynDisplay folder=\"COMMENT\"><Panel Name=\"C\"/></DynDisplay>";
    QTest::newRow("a start tag of the user profile in a comment in front")
        << QByteArray("<!--<USRPRF>-->") << QStringList{"USRPRF"} << QByteArray()
        << QByteArray("<Panel Name=\"P\"/>") << "USER";
    QTest::newRow("a start tag of the dynamic display in a comment in front")
        << QByteArray("<!--<DynDisplay folder=\"F\">-->") << QStringList{"DynDisplay"}
        << QByteArray("<USRPRF><TABLEPROFILE name=\"T\" sfl=\"S\"/></USRPRF>") << QByteArray() << "";
    QTest::newRow("start tags of both in a comment in front")
        << QByteArray("<!--<USRPRF><DynDisplay folder=\"F\">-->") << QStringList{"USRPRF", "DynDisplay"}
        << QByteArray() << QByteArray() << "";
    // The first occurrence still counts when it reads as a document of its own.
    QTest::newRow("whole elements of both in a comment in front")
        << QByteArray("<!--" + profile + dynamic + "-->") << QStringList() << profile
        << QByteArray("<Panel Name=\"C\"/>") << "COMMENT";
}

void tst_HostDialogue::partsReachingOverTheDisplayAreRefused()
{
    QFETCH(QByteArray, front);
    QFETCH(QStringList, refused);
    QFETCH(QByteArray, profile);
    QFETCH(QByteArray, dynamic);
    QFETCH(QString, folder);
    // The warnings are read from the product log, written into the fixture's log folder while
    // this test runs; the log writer takes Qt's messages meanwhile and gives them back at its end.
    const ZavTest::LogCapture log(mLogs.path(), WARNING);
    auto count = [&log](const QString &needle) {
        const QString all = log.text();
        return all.isNull() ? -1 : all.count(needle);
    };
    auto warning = [](const QString &name) {
        return QStringLiteral("WARNING|The %1 part of the received data is not well-formed and is not used").arg(name);
    };
    const QString profileRead = QStringLiteral("XML data for userprofile not valid!");
    const int profileReadBefore = count(profileRead);
    const int usrprfBefore = count(warning(QStringLiteral("USRPRF")));
    const int dynDisplayBefore = count(warning(QStringLiteral("DynDisplay")));
    QVERIFY(profileReadBefore >= 0);

    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    QString objects;
    for (int i = 0; i < 50; ++i)
        objects += QStringLiteral("<Label Name=\"L%1\" T=\"text\"/>").arg(i);
    const QByteArray behind = "<USRPRF><TABLEPROFILE name=\"T\" sfl=\"S\"/></USRPRF>"
                              "<RUNTIMEINFO><jobCharSet>AB</jobCharSet></RUNTIMEINFO>"
                              "<DynDisplay folder=\"USER\"><Panel Name=\"P\"/></DynDisplay>";
    mHost.sendToSessions(displayXml(QStringLiteral("SPAN1"), QStringLiteral("F"), QString(),
                                    QString::fromUtf8(front) + objects + QString::fromUtf8(behind)));
    ZAV_TRY_COMPARE(widgets.size(), 1);
    auto *shown = qobject_cast<ZAVSubDisplay *>(widgets.at(0).at(0).value<QWidget *>());
    QVERIFY(shown);
    QCOMPARE(shown->getDisplayFileName(), QStringLiteral("SPAN1"));
    QVERIFY(shown->findChild<QWidget *>(QStringLiteral("L49")));
    QCOMPARE(session->getAllowedChars(), QStringLiteral("AB\n"));

    QCOMPARE(count(warning(QStringLiteral("USRPRF"))) - usrprfBefore, refused.contains(QStringLiteral("USRPRF")) ? 1 : 0);
    QCOMPARE(count(warning(QStringLiteral("DynDisplay"))) - dynDisplayBefore,
             refused.contains(QStringLiteral("DynDisplay")) ? 1 : 0);
    // The user profile never read a refused part: it would have found it broken at its end.
    QCOMPARE(count(profileRead), profileReadBefore);
    QCOMPARE(session->getUserProfileData(), profile);
    QCOMPARE(session->getDynamicDisplayData(), dynamic);
    QCOMPARE(session->getDynamicDisplayFolder(), folder);
    // A refused dynamic display is not stored for the display, and nothing is laid over it.
    const bool dynamicRefused = refused.contains(QStringLiteral("DynDisplay"));
    QCOMPARE(session->getDynamicDisplay()->isCached(QStringLiteral("SPAN1"), QStringLiteral("F")), !dynamicRefused);
    QCOMPARE(session->getDynamicDocument().isEmpty(), dynamicRefused);
    QVERIFY(telegramsOf(QStringLiteral("Error")).isEmpty());
    QVERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
}

// The objects of a display are built with its runtime information, wherever it stands: an input
// field before it checks the allowed characters it brings.
void tst_HostDialogue::runTimeInformationBehindTheObjects()
{
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    QVERIFY(session->getAllowedChars().isEmpty());
    mHost.sendToSessions(displayXml(QStringLiteral("RT3"), QStringLiteral("F"), QString(),
                                    QStringLiteral("<LineEdit Name=\"E\" ft=\"10\" sz=\"8\"/>"
                                                   "<RUNTIMEINFO><jobCharSet>AB</jobCharSet></RUNTIMEINFO>")));
    ZAV_TRY_COMPARE(widgets.size(), 1);
    auto *edit = widgets.at(0).at(0).value<QWidget *>()->findChild<QLineEdit *>(QStringLiteral("E"));
    QVERIFY(edit);
    QVERIFY(edit->validator());
    QString typed = QStringLiteral("C");
    int position = 1;
    QCOMPARE(edit->validator()->validate(typed, position), QValidator::Invalid);
    QCOMPARE(session->getAllowedChars(), QStringLiteral("AB\n"));
}

// The parts beside the display are decoded with all their bytes: a NUL byte is a character of the
// value like any other, and what stands behind it is kept (the character set keeps its line feed).
// The runtime information's children are not read as XML.
void tst_HostDialogue::nulBytesInThePartsAreKept_data()
{
    QTest::addColumn<QByteArray>("parts");
    QTest::addColumn<QString>("allowed");    // allowed characters afterwards
    QTest::addColumn<QString>("longFormat"); // runtime long date format; null: unchanged
    QTest::addColumn<QString>("folder");     // dynamic-display folder
    const QChar nul(0);
    const QByteArray nulByte(1, '\0');
    QTest::newRow("character set")
        << QByteArray("<RUNTIMEINFO><jobCharSet>AB" + nulByte + "CD</jobCharSet></RUNTIMEINFO>")
        << QStringLiteral("AB") + nul + QStringLiteral("CD\n") << "" << "";
    QTest::newRow("date format")
        << QByteArray("<RUNTIMEINFO><dateFormatLong>TT.MM" + nulByte + "JJJJ</dateFormatLong></RUNTIMEINFO>")
        << "\n" << QStringLiteral("dd.MM") + nul + QStringLiteral("yyyy") << "";
    // No NUL byte reaches the folder: an element that holds one is not well-formed and is refused
    // as a whole.
    QTest::newRow("dynamic display")
        << QByteArray("<DynDisplay folder=\"US" + nulByte + "ER\"><Panel Name=\"P\"/></DynDisplay>") << "" << QString()
        << "";
}

void tst_HostDialogue::nulBytesInThePartsAreKept()
{
    QFETCH(QByteArray, parts);
    QFETCH(QString, allowed);
    QFETCH(QString, longFormat);
    QFETCH(QString, folder);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    ownShownDisplays(session);
    QVERIFY(session->getAllowedChars().isEmpty());
    const QString formatBefore = session->getObjectSettings()->getRunTimeDateFormatLong();
    const int in = session->getTelegramCountIn();
    // The parts are taken from the bytes before the telegram is read, whatever its reading says
    // of the NUL byte.
    mHost.sendToSessions("<SubDisplay Name=\"D\" dds=\"NUL1\" fmt=\"F\" user=\"USER\"><Label Name=\"L\" T=\"x\"/>"
                         + parts + "</SubDisplay>");
    ZAV_TRY_COMPARE(session->getTelegramCountIn(), in + 1);
    QCOMPARE(session->getAllowedChars(), allowed);
    QCOMPARE(session->getObjectSettings()->getRunTimeDateFormatLong(), longFormat.isNull() ? formatBefore : longFormat);
    QCOMPARE(session->getDynamicDisplayFolder(), folder);
}

// The objects of a display are built once, with the runtime information of their telegram,
// wherever it stands: one reading of the telegram, one picture request for the button's icon. The
// runtime information is the first one the bytes of the telegram hold, in a comment or a CDATA
// section too; one of a telegram in UTF-16 is none.
void tst_HostDialogue::runTimeInformationFoundByItsBytes_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<QString>("allowed"); // allowed characters afterwards; empty: none came
    const QString info = QStringLiteral("<RUNTIMEINFO><jobCharSet>AB</jobCharSet></RUNTIMEINFO>");
    const QString edit = QStringLiteral("<LineEdit Name=\"E\" ft=\"10\" sz=\"8\"/>");
    // Its icon is asked for from the host each time the button is built.
    const QString button = QStringLiteral("<Button Name=\"P\" fld=\"P\" type=\"CF\" ic=\"p.png\"/>");
    auto display = [](const QString &attributes, const QString &body) {
        return QStringLiteral("<SubDisplay Name=\"D\" dds=\"RT9\" fmt=\"F\" user=\"USER\"%1>%2</SubDisplay>")
            .arg(attributes, body);
    };
    auto utf8 = [](const QString &text) { return ScreenHost::document(text.toUtf8()); };
    auto utf16 = [](const QString &text) {
        const QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + text;
        QByteArray bytes("\xff\xfe", 2);
        bytes.append(reinterpret_cast<const char *>(document.utf16()), document.size() * 2);
        return bytes;
    };
    const QString objects = edit + button;
    QTest::newRow("before the objects") << utf8(display(QString(), info + objects)) << "AB\n";
    QTest::newRow("among the objects") << utf8(display(QString(), edit + info + button)) << "AB\n";
    QTest::newRow("behind the objects") << utf8(display(QString(), objects + info)) << "AB\n";
    QTest::newRow("inside an object")
        << utf8(display(QString(), edit + "<Panel Name=\"Q\">" + button + info + "</Panel>")) << "AB\n";
    QTest::newRow("UTF-16, before the objects") << utf16(display(QString(), info + objects)) << "";
    QTest::newRow("UTF-16, among the objects") << utf16(display(QString(), edit + info + button)) << "";
    QTest::newRow("UTF-16, behind the objects") << utf16(display(QString(), objects + info)) << "";
    QTest::newRow("UTF-16, none") << utf16(display(QString(), objects)) << "";
    QTest::newRow("none") << utf8(display(QString(), objects)) << "";
    QTest::newRow("in a comment") << utf8(display(QString(), "<!--" + info + "-->" + objects)) << "AB\n";
    QTest::newRow("in a comment behind the objects") << utf8(display(QString(), objects + "<!--" + info + "-->"))
                                                     << "AB\n";
    QTest::newRow("in a CDATA section")
        << utf8(display(QString(), "<Label Name=\"L\"><![CDATA[" + info + "]]></Label>" + objects)) << "AB\n";
    QTest::newRow("in an attribute value, escaped")
        << utf8(display(QStringLiteral(" hint=\"&lt;RUNTIMEINFO>&lt;jobCharSet>AB&lt;/jobCharSet>&lt;/RUNTIMEINFO>\""),
                        objects))
        << "";
    QTest::newRow("in a comment, another one behind the objects")
        << utf8(display(QString(), "<!--<RUNTIMEINFO><jobCharSet>XY</jobCharSet></RUNTIMEINFO>-->" + objects + info))
        << "XY\n";
    QTest::newRow("entities of its children resolved")
        << utf8(display(QString(), objects + "<RUNTIMEINFO><jobCharSet>A&amp;B&lt;</jobCharSet></RUNTIMEINFO>"))
        << "A&B<\n";
    // Nothing of it is read as XML: 300 levels without the character set leave a line feed alone.
    QString deep = QStringLiteral("<RUNTIMEINFO>");
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("<a>");
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("</a>");
    deep += QStringLiteral("</RUNTIMEINFO>");
    QTest::newRow("300 levels deep behind the objects, no character set")
        << utf8(display(QString(), objects + "<Label Name=\"L\"/>" + deep)) << "\n";
}

void tst_HostDialogue::runTimeInformationFoundByItsBytes()
{
    QFETCH(QByteArray, telegram);
    QFETCH(QString, allowed);
    HeldDownloader downloader;
    ZAVFileDownloaderInterface::setProcessDownloader(&downloader);
    struct Restore
    {
        ~Restore() { ZAVFileDownloaderInterface::setProcessDownloader(nullptr); }
    } restore;
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    QSignalSpy chars(session, &COMGUISES::signalNewAllowedChars);
    ownShownDisplays(session);
    QVERIFY(session->getAllowedChars().isEmpty());
    // The readings from the start of the telegram's handling to the button's request: one call,
    // which nothing else that arrives meanwhile (the host's answers to the session's own
    // telegrams) can enter.
    qint64 handlingFrom = -1;
    QList<qint64> readings;
    QObject listening;
    connect(session, &COMGUISES::changeSessionStates, &listening, [&handlingFrom](COMGUISES::SessionStates states) {
        if (states.testFlag(COMGUISES::Transmitting))
            handlingFrom = ZAVXmlReader::readingsByThisThread();
    });
    downloader.onRequest = [&] { readings << ZAVXmlReader::readingsByThisThread() - handlingFrom; };
    mHost.sendToSessions(telegram);
    ZAV_TRY_VERIFY(!downloader.requests.isEmpty());
    // The telegram was handled at once: a second build would have asked again meanwhile.
    auto current = [session] {
        auto *display = qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay());
        return display ? display->getDisplayFileName() : QString();
    };
    ZAV_TRY_COMPARE(current(), QStringLiteral("RT9"));
    QCOMPARE(downloader.requests.size(), 1);
    QPixmap picture(4, 4);
    picture.fill(Qt::red);
    emit downloader.signalReceivedPixmap(downloader.requests.first(), picture);
    ZAV_TRY_COMPARE(widgets.size(), 1);
    QCOMPARE(readings, QList<qint64>({1}));
    QCOMPARE(downloader.requests.size(), 1);
    auto *shown = qobject_cast<ZAVSubDisplay *>(widgets.at(0).at(0).value<QWidget *>());
    QVERIFY(shown);
    QCOMPARE(shown->getDisplayFileName(), QStringLiteral("RT9"));
    auto *edit = shown->findChild<QLineEdit *>(QStringLiteral("E"));
    QVERIFY(edit);
    QCOMPARE(session->getAllowedChars(), allowed);
    QCOMPARE(chars.size(), allowed.isEmpty() ? 0 : 1);
    // The input field checks the characters the telegram allows, wherever it brought them.
    QVERIFY(allowed.isEmpty() || edit->validator());
    for (const QString &letter : {QStringLiteral("A"), QStringLiteral("C")}) {
        QString typed = letter;
        int position = 1;
        const bool refused = edit->validator() && edit->validator()->validate(typed, position) == QValidator::Invalid;
        QCOMPARE(refused, !allowed.isEmpty() && !allowed.contains(letter));
    }
    QVERIFY(telegramsOf(QStringLiteral("Error")).isEmpty());
}

// A session that sends a telegram as its test ends (an "Error" for a telegram it could not read,
// say) while the host is busy elsewhere: the host reads it late, and it belongs to that test. The
// next test begins with a host that has forgotten it, and sees its own sessions' telegrams only.
void tst_HostDialogue::aTestSeesOnlyItsOwnSessionsTelegrams()
{
    COMGUISES *earlier = newSession();
    ESTABLISH(earlier);
    // The host's thread held in another session's login until the test lets it go on.
    QSemaphore held;
    QAtomicInt holding(0);
    mHost.setLoginGate([&held, &holding](const ZavHostSim::LoginRecord &) {
        holding.storeRelease(1);
        held.tryAcquire(1, ZavTest::hangBoundMs());
    });
    struct LetGo
    {
        QSemaphore &held;
        ZavHostSim::SessionHost &host;
        ~LetGo()
        {
            held.release();
            host.setLoginGate({});
        }
    } letGo{held, mHost};
    COMGUISES *another = newSession();
    another->startSession();
    ZAV_TRY_VERIFY(holding.loadAcquire() == 1);
    earlier->sendErrorMessage(QStringLiteral("KRT2154"), QStringLiteral("the last word of the test before"));
    // The host goes on once the program runs its event loop again.
    QTimer::singleShot(0, this, [&held] { held.release(); });
    endSessions();

    // The next test.
    mHost.clear();
    mHost.setLoginGate({});
    COMGUISES *session = newSession();
    ESTABLISH(session);
    // Everything the ended sessions sent has reached the host by now.
    ZAV_TRY_COMPARE(mHost.openConnections(), 1);
    QCOMPARE(mHost.loginCount(), 1);
    QVERIFY(telegramsOf(QStringLiteral("Error")).isEmpty());
}

void tst_HostDialogue::dynamicDisplayOfASuperUser()
{
    mHost.setUserProfile(QStringLiteral("anna"), true);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    session->getObjectSettings()->getGlobalParams()->insert(QStringLiteral("IsSuperUser"), true);
    const QByteArray telegram =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><SubDisplay Name=\"D\" dds=\"LGDSP300\" fmt=\"F3\" user=\"anna\">"
        "<Label Name=\"L1\" T=\"x\"/>"
        "<DynDisplay folder=\"device\"><SubDisplay Name=\"D\"><DynamicPanel Name=\"DP1\" insertBefore=\"L1\" "
        "includeObject=\"L1\"/></SubDisplay></DynDisplay></SubDisplay>";
    mHost.sendToSessions(telegram);
    ZAV_TRY_VERIFY(session->getCurrentDisplay()
                && qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay())->getDisplayFileName()
                       == QLatin1String("LGDSP300"));
    // The dynamic display was laid over the display: the panel took the label in.
    auto *panel = session->getCurrentDisplay()->findChild<ZAVDynamicPanel *>(QStringLiteral("DP1"));
    QVERIFY(panel);
    QVERIFY(panel->findChild<QWidget *>(QStringLiteral("L1")));
    DynamicDisplay *dynamic = session->getDynamicDisplay();
    QCOMPARE(dynamic->getDisplayFileName(), QStringLiteral("LGDSP300"));
    QCOMPARE(dynamic->getFolder(), QStringLiteral("device"));

    QVERIFY(dynamic->changeToModel(QStringLiteral("DP1"), QStringLiteral("layout"), QStringLiteral("hs")));
    // A super user's save reaches the host.
    QVERIFY(dynamic->sendSave(QString()));
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("DynDisplay")).size(), 1);
    const QHash<QString, QString> saved = telegramsOf(QStringLiteral("DynDisplay")).last().attributes;
    QCOMPARE(saved.value(QStringLiteral("action")), QStringLiteral("CREATE"));
    QCOMPARE(saved.value(QStringLiteral("folder")), QStringLiteral("DEVICE"));
    QCOMPARE(saved.value(QStringLiteral("display")), QStringLiteral("LGDSP300"));
    QCOMPARE(saved.value(QStringLiteral("format")), QStringLiteral("F3"));
    QCOMPARE(saved.value(QStringLiteral("user")), QStringLiteral("ANNA"));
    QVERIFY(!dynamic->slotGetModelModified());
    QVERIFY(telegramsOf(QStringLiteral("DynDisplay")).first().payload.contains("<DynDSP>"));
    // The host keeps the edited document under the user's key.
    ZAV_TRY_COMPARE(mHost.dynDisplayRequests().size(), 1);
    QVERIFY2(mHost.dynDisplayRequests().first().accepted, qPrintable(mHost.dynDisplayRequests().first().reason));
    QCOMPARE(mHost.dynDisplays().size(), 1);
    const ZavHostSim::StoredDynDisplay stored = mHost.dynDisplays().first();
    QCOMPARE(stored.user + QLatin1Char('/') + stored.folder + QLatin1Char('/') + stored.display + QLatin1Char('-') + stored.format,
             QStringLiteral("ANNA/DEVICE/LGDSP300-F3"));
    QCOMPARE(stored.device, dynamic->getDeviceName().toUpper());
    QDomDocument storedDocument;
    QVERIFY(storedDocument.setContent(stored.document));
    QVERIFY(stored.document.contains("layout=\"hs\""));

    // A refresh lays the edited document over the same display.
    session->slotRefreshDynDSP();
    QVERIFY(session->getDynamicDocument().contains("layout=\"hs\""));

    // Deleting it, after the user said yes, goes to the host; the display comes back without it.
    DynamicDisplay::setQuestionRunner([](QMessageBox &box) { box.button(QMessageBox::Yes)->click(); });
    QVERIFY(session->removeDynamicDisplay());
    DynamicDisplay::setQuestionRunner(nullptr);
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("DynDisplay")).size(), 2);
    QCOMPARE(telegramsOf(QStringLiteral("DynDisplay")).last().attributes.value(QStringLiteral("action")),
             QStringLiteral("DELETE"));
    ZAV_TRY_COMPARE(mHost.dynDisplayRequests().size(), 2);
    QVERIFY(mHost.dynDisplayRequests().last().accepted);
    QVERIFY(mHost.dynDisplays().isEmpty());
    ZAV_TRY_VERIFY(session->getCurrentDisplay()
                && !session->getCurrentDisplay()->findChild<ZAVDynamicPanel *>(QStringLiteral("DP1")));

    // A session without connection drops the save: the changes stay.
    COMGUISES *offline = newSession();
    offline->getObjectSettings()->getGlobalParams()->insert(QStringLiteral("IsSuperUser"), true);
    DynamicDisplay *kept = offline->getDynamicDisplay();
    kept->processIncomingDisplay(telegram, QByteArray("<DynDisplay><SubDisplay Name=\"D\"/></DynDisplay>"), QString());
    kept->setModified();
    QVERIFY(!kept->sendSave(QString()));
    QVERIFY(kept->slotGetModelModified());
    QCOMPARE(telegramsOf(QStringLiteral("DynDisplay")).size(), 2);
}

// The dynamic display of a display is the one of its first sub-display element as the bytes of
// the parse input hold it, from "<SubDisplay" to the first "</SubDisplay>" behind it, in a comment
// or a processing instruction too; each attribute the first double-quoted one of its name there.
// A display written with single quotes, or as one empty-element tag (the host's menus), names
// none: nothing is laid over it.
void tst_HostDialogue::dynamicDisplayKeyOfTheDisplay_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<QString>("key"); // display file-format/user of the dynamic display taken; "-/": none
    const QByteArray fake = "<SubDisplay Name=\"X\" dds=\"FAKE\" fmt=\"F\" user=\"FAKE\"></SubDisplay>";
    const QByteArray real =
        "<SubDisplay Name=\"D\" dds=\"REAL\" fmt=\"F\" user=\"REAL\"><Label Name=\"L1\" T=\"x\"/></SubDisplay>";
    const QByteArray self = "<SubDisplay Name=\"D\" dds=\"SELF\" fmt=\"F\" user=\"SELF\"/>";

    QTest::newRow("a sub-display in a comment before the display") << QByteArray("<!--" + fake + "-->" + real)
                                                                   << "FAKE-F/FAKE";
    QTest::newRow("a sub-display in a processing instruction before the display")
        << QByteArray("<?note " + fake + "?>" + real) << "FAKE-F/FAKE";
    QTest::newRow("single quotes")
        << QByteArray("<SubDisplay Name='D' dds='REAL' fmt='F' user='REAL'><Label Name='L1' T='x'/></SubDisplay>")
        << "-/";
    QTest::newRow("empty-element tag") << self << "-/";
    QTest::newRow("empty-element tag, an end tag in a comment behind it") << QByteArray(self + "<!--</SubDisplay>-->")
                                                                          << "SELF-F/SELF";
    QTest::newRow("empty-element tag over lines, behind a control-character reference")
        << QByteArray("<SubDisplay Name=\"D\" T=\"a&#29;b\"\r\n dds=\"SELF\" fmt=\"F\" user=\"SELF\"\r\n/>") << "-/";
    QTest::newRow("start and end tag with nothing between")
        << QByteArray("<SubDisplay Name=\"D\" dds=\"REAL\" fmt=\"F\" user=\"REAL\"></SubDisplay>") << "REAL-F/REAL";
    QTest::newRow("a sub-display inside the display")
        << QByteArray("<SubDisplay Name=\"D\" dds=\"REAL\" fmt=\"F\" user=\"REAL\">" + fake + "</SubDisplay>")
        << "REAL-F/REAL";
    // The key of the display a client-side transformation makes is found in its bytes.
    QTest::newRow("a sub-display in a comment before the transformed display")
        << QByteArray("<KRT><DataOut d=\"REAL\" f=\"F\"></DataOut><fileXSLtoTC>"
                      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                      "<xsl:template match=\"/DataOut\"><xsl:comment>"
                      "&lt;SubDisplay dds=\"FAKE\" fmt=\"F\" user=\"FAKE\"&gt;&lt;/SubDisplay&gt;</xsl:comment>"
                      "<SubDisplay Name=\"D\" dds=\"{@d}\" fmt=\"{@f}\" user=\"REAL\">"
                      "<Label Name=\"L1\" T=\"x\"/></SubDisplay></xsl:template></xsl:stylesheet></fileXSLtoTC></KRT>")
        << "FAKE-F/FAKE";
}

void tst_HostDialogue::dynamicDisplayKeyOfTheDisplay()
{
    QFETCH(QByteArray, telegram);
    QFETCH(QString, key);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    DynamicDisplay *dynamic = session->getDynamicDisplay();
    // The host's menu named no dynamic display; one is kept for every key the telegram holds.
    QCOMPARE(dynamic->getUser(), QString());
    for (const char *dds : {"REAL", "FAKE", "SELF"})
        QVERIFY(dynamic->insertDynDSPDocument("<DynDisplay><SubDisplay Name=\"D\"/></DynDisplay>", QLatin1String(dds),
                                              QStringLiteral("F"), QStringLiteral("USER")));
    auto taken = [dynamic] {
        return dynamic->getDisplayFileName() + QLatin1Char('-') + dynamic->getFormatName() + QLatin1Char('/')
               + dynamic->getUser();
    };
    mHost.sendToSessions(ScreenHost::document(telegram));
    ZAV_TRY_COMPARE(widgets.size(), 1);
    QCOMPARE(taken(), key);
    QCOMPARE(session->getDynamicDocument().isEmpty(), key == QLatin1String("-/"));
    // The refresh of the dynamic display goes by the same key.
    session->slotRefreshDynDSP();
    QCOMPARE(taken(), key);
    QVERIFY(telegramsOf(QStringLiteral("Error")).isEmpty());
}

// The host decides by the profile of the user who logged on, not by what the client believes
// nor by the user named in the telegram; broken saves are refused whoever sends them.
void tst_HostDialogue::dynamicDisplayRefusedByTheHost_data()
{
    QTest::addColumn<bool>("hostSuperUser");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");
    const QByteArray document = QByteArray("<DynDisplay><SubDisplay Name=\"D\"/></DynDisplay>").toBase64();
    QTest::newRow("profile without super user")
        << false << "CREATE" << "LGDSP300" << QByteArray("<DynDSP>" + document + "</DynDSP>") << "user is no super user";
    QTest::newRow("delete of a user without super user") << false << "DELETE" << "LGDSP300" << QByteArray()
                                                         << "user is no super user";
    QTest::newRow("data that is no Base64") << true << "CREATE" << "LGDSP300" << QByteArray("<DynDSP>@@@@</DynDSP>")
                                            << "data is no Base64";
    QTest::newRow("document that is no XML")
        << true << "CREATE" << "LGDSP300" << QByteArray("<DynDSP>" + QByteArray("<a><b></a>").toBase64() + "</DynDSP>")
        << "document is no XML";
    QTest::newRow("save without data") << true << "CREATE" << "LGDSP300" << QByteArray() << "no DynDSP element";
    QTest::newRow("no display") << true << "DELETE" << "" << QByteArray() << "incomplete key";
    QTest::newRow("unknown action") << true << "RENAME" << "LGDSP300" << QByteArray() << "unknown action";
    QTest::newRow("delete of nothing") << true << "DELETE" << "LGDSP999" << QByteArray() << "nothing stored";
}

void tst_HostDialogue::dynamicDisplayRefusedByTheHost()
{
    QFETCH(bool, hostSuperUser);
    QFETCH(QString, action);
    QFETCH(QString, display);
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    mHost.setUserProfile(QStringLiteral("anna"), hostSuperUser);
    ZavHostSim::StoredDynDisplay other;
    other.user = QStringLiteral("BERT");
    other.device = QStringLiteral("PC1");
    other.folder = QStringLiteral("USER");
    other.display = QStringLiteral("LGDSP300");
    other.format = QStringLiteral("F3");
    other.document = "<DynDisplay/>";
    mHost.storeDynDisplay(other);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    // The client believes it is a super user: its own check alone must not decide.
    session->getObjectSettings()->getGlobalParams()->insert(QStringLiteral("IsSuperUser"), true);
    // Sent as the client would, but with the user of another session in the telegram.
    QVERIFY(session->sendControlTelegram(QStringLiteral("DynDisplay"),
                                         {{QStringLiteral("action"), action},
                                          {QStringLiteral("user"), QStringLiteral("BERT")},
                                          {QStringLiteral("device"), QStringLiteral("PC1")},
                                          {QStringLiteral("folder"), QStringLiteral("USER")},
                                          {QStringLiteral("display"), display},
                                          {QStringLiteral("format"), QStringLiteral("F3")}},
                                         data));
    ZAV_TRY_COMPARE(mHost.dynDisplayRequests().size(), 1);
    const ZavHostSim::DynDisplayRequest request = mHost.dynDisplayRequests().first();
    QCOMPARE(request.loginUser, QStringLiteral("ANNA"));
    QVERIFY(!request.accepted);
    QCOMPARE(request.reason, reason);
    // What was stored before stays as it was.
    QCOMPARE(mHost.dynDisplays().size(), 1);
    QCOMPARE(mHost.dynDisplays().first().user, QStringLiteral("BERT"));
    QCOMPARE(mHost.dynDisplays().first().document, QByteArray("<DynDisplay/>"));
}

// A saved dynamic display comes back as the host's load answer in rows of Base64 pieces, the
// user's own before the device's and the default one.
void tst_HostDialogue::dynamicDisplayLoadedFromTheHost()
{
    mHost.setUserProfile(QStringLiteral("anna"), true);
    ZavHostSim::StoredDynDisplay fallback;
    fallback.user = QStringLiteral("BERT");
    fallback.device = QStringLiteral("PC9");
    fallback.folder = QStringLiteral("DEFAULT");
    fallback.display = QStringLiteral("LGDSP300");
    fallback.format = QStringLiteral("F3");
    fallback.document = "<DynDisplay><SubDisplay Name=\"D\"><DynamicPanel Name=\"DEF\"/></SubDisplay></DynDisplay>";
    mHost.storeDynDisplay(fallback);

    COMGUISES *session = newSession();
    ESTABLISH(session);
    session->getObjectSettings()->getGlobalParams()->insert(QStringLiteral("IsSuperUser"), true);
    const QByteArray telegram =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><SubDisplay Name=\"D\" dds=\"LGDSP300\" fmt=\"F3\" user=\"anna\">"
        "<Label Name=\"L1\" T=\"x\"/>"
        "<DynDisplay folder=\"USER\"><SubDisplay Name=\"D\"><DynamicPanel Name=\"DP1\" insertBefore=\"L1\" "
        "includeObject=\"L1\" T=\"" + QByteArray(3000, 'w') + "\"/></SubDisplay></DynDisplay></SubDisplay>";
    mHost.sendToSessions(telegram);
    ZAV_TRY_VERIFY(session->getCurrentDisplay()
                && session->getCurrentDisplay()->findChild<ZAVDynamicPanel *>(QStringLiteral("DP1")));
    DynamicDisplay *dynamic = session->getDynamicDisplay();
    const QString device = dynamic->getDeviceName();

    // Before the user saved, the default document is the host's choice.
    ZavHostSim::StoredDynDisplay chosen;
    QVERIFY(mHost.findDynDisplay(QStringLiteral("anna"), device, QStringLiteral("LGDSP300"), QStringLiteral("F3"), &chosen));
    QCOMPARE(chosen.folder, QStringLiteral("DEFAULT"));

    QVERIFY(dynamic->changeToModel(QStringLiteral("DP1"), QStringLiteral("layout"), QStringLiteral("vs")));
    QVERIFY(dynamic->sendSave(QString()));
    ZAV_TRY_COMPARE(mHost.dynDisplays().size(), 2);
    QVERIFY(mHost.findDynDisplay(QStringLiteral("ANNA"), device, QStringLiteral("LGDSP300"), QStringLiteral("F3"), &chosen));
    QCOMPARE(chosen.folder, QStringLiteral("USER"));
    const QByteArray saved = chosen.document;

    // The load request goes through the screen queue; the host answers in small rows.
    const QByteArray answer = mHost.dynDisplayLoadAnswer(QStringLiteral("anna"), device, QStringLiteral("LGDSP300"),
                                                         QStringLiteral("F3"), 1000);
    QVERIFY(answer.count("fld=\"B64_DATA\"") > 2);
    mHost.screenHost()->setResponder([answer](const ZavHostSim::ScreenRequest &request) {
        if (request.program == QLatin1String("DYNLOAD"))
            return ZavHostSim::ScreenAnswer::screen(answer);
        return ZavHostSim::ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("unknown"));
    });
    dynamic->clearDynDSP();
    QVERIFY(dynamic->getDocument().isNull());
    auto *request = new ZAVDataContainer(1, 1, nullptr);
    request->setFormat(QStringLiteral("GETDSP_CTL"));
    request->setObjectName(QStringLiteral("GETDSP_CTL"));
    request->setColumnData(0, 0, QStringLiteral("DISPLAY"), QStringLiteral("LGDSP300"), 10, true,
                           QFlags<ZAVDataFormater::FieldType>(10));
    MultiCOMUIXML *queue = GetDefaultComInstance()->getMultiCOMUIXML();
    QVERIFY(queue);
    const QUuid id = queue->requestCOMUIXML(
        COMUIXMLData(QStringLiteral("DYNLOAD"), QStringLiteral("GETDSP_CTL"), request, QStringLiteral("HD0"), QStringLiteral("anna")));
    QVERIFY(!id.isNull());
    dynamic->setLoadRequestId(id);
    ZAV_TRY_VERIFY(!dynamic->getDocument().isNull());
    mHost.screenHost()->setResponder([](const ZavHostSim::ScreenRequest &) {
        return ZavHostSim::ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("unknown"));
    });
    QCOMPARE(dynamic->getFolder(), QStringLiteral("USER"));
    QCOMPARE(dynamic->getDisplayFileName(), QStringLiteral("LGDSP300"));
    QCOMPARE(dynamic->getFormatName(), QStringLiteral("F3"));
    QDomDocument expected;
    QVERIFY(expected.setContent(saved));
    QCOMPARE(dynamic->getDocument().toByteArray(1), expected.toByteArray(1));
    QVERIFY(dynamic->getModel());
    QVERIFY(!dynamic->slotGetModelModified());
}

namespace {
const char kSheet[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/DataOut\"><SubDisplay Name=\"X\" dds=\"{@d}\" fmt=\"{@f}\"/></xsl:template>"
    "</xsl:stylesheet>";
}

void tst_HostDialogue::clientTransformation()
{
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    mHost.sendToSessions(QByteArray("<KRT><DataOut d=\"XDSP1\" f=\"XF1\"></DataOut><fileXSLtoTC>") + kSheet
                         + "</fileXSLtoTC><!--<USRPRF><T name=\"C\"/></USRPRF>--><USRPRF><T name=\"P\"/></USRPRF></KRT>");
    ZAV_TRY_COMPARE(widgets.size(), 1);
    // The profile of the payload, which the transformation does not pass on: the first one its
    // bytes hold.
    QCOMPARE(session->getUserProfileData(), QByteArray("<USRPRF><T name=\"C\"/></USRPRF>"));
    auto *display = qobject_cast<ZAVSubDisplay *>(widgets.at(0).at(0).value<QWidget *>());
    QVERIFY(display);
    QCOMPARE(display->getDisplayFileName(), QStringLiteral("XDSP1"));
    QCOMPARE(display->getFormatName(), QStringLiteral("XF1"));
    // The style sheet as the telegram's bytes hold it.
    QCOMPARE(session->getTransformationStylesheet(), QByteArray(kSheet));
    // The style sheet stays for a later telegram that brings none.
    mHost.sendToSessions(QByteArray("<KRT><DataOut d=\"XDSP2\" f=\"XF2\"></DataOut></KRT>"));
    ZAV_TRY_COMPARE(widgets.size(), 2);
    QCOMPARE(qobject_cast<ZAVSubDisplay *>(widgets.at(1).at(0).value<QWidget *>())->getDisplayFileName(),
             QStringLiteral("XDSP2"));
    QVERIFY(session->getUserProfileData().isEmpty());
    // A style sheet only in front of the data is none: the sheet is emptied, the transformation
    // fails and is reported.
    mHost.sendToSessions(QByteArray("<KRT><fileXSLtoTC>") + kSheet
                         + "</fileXSLtoTC><DataOut d=\"XDSP3\" f=\"XF3\"></DataOut></KRT>");
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Error")).size(), 1);
    QCOMPARE(telegramsOf(QStringLiteral("Error")).first().attributes.value(QStringLiteral("id")), QStringLiteral("KRT2154"));
    QVERIFY(session->getTransformationStylesheet().isEmpty());
    QCOMPARE(widgets.size(), 2);
}

// A telegram whose data cannot be transformed is reported and dropped; the session stays busy
// (Transmitting) until the host's next display or control telegram ends the exchange.
void tst_HostDialogue::failedTransformationReportsAndStaysBusy_data()
{
    QTest::addColumn<QByteArray>("next");
    QTest::addColumn<bool>("shown"); // the next telegram is a display that is shown
    QTest::newRow("the next display") << displayXml(QStringLiteral("LGDSP301"), QStringLiteral("F3")) << true;
    QTest::newRow("a control telegram without data")
        << ScreenHost::document(QByteArray("<Control type=\"NoData\"/>")) << false;
}

void tst_HostDialogue::failedTransformationReportsAndStaysBusy()
{
    QFETCH(QByteArray, next);
    QFETCH(bool, shown);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QWidget *before = session->getCurrentDisplay();
    QVERIFY(qobject_cast<ZAVSubDisplay *>(before));
    const QString beforeName = qobject_cast<ZAVSubDisplay *>(before)->getDisplayFileName();
    QSignalSpy states(session, &COMGUISES::changeSessionStates);
    const int in = session->getTelegramCountIn();
    mHost.sendToSessions(QByteArray("<KRT><DataOut d=\"A\"/><fileXSLtoTC><xsl:broken</fileXSLtoTC></KRT>"));
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Error")).size(), 1);
    const SessionTelegram error = telegramsOf(QStringLiteral("Error")).first();
    QCOMPARE(error.attributes.value(QStringLiteral("id")), QStringLiteral("KRT2154"));
    QVERIFY(error.attributes.value(QStringLiteral("detail"))
                .startsWith(QStringLiteral("The Viskor was unable to transform the incoming fileXSLtoTC; message: ")));
    ZAV_TRY_COMPARE(session->getTelegramCountIn(), in + 1);
    QVERIFY(session->getSessionState().testFlag(COMGUISES::Transmitting));
    for (const QList<QVariant> &change : qAsConst(states))
        QVERIFY(change.at(0).value<COMGUISES::SessionStates>().testFlag(COMGUISES::Transmitting));
    QCOMPARE(session->getCurrentDisplay(), before);

    mHost.sendToSessions(next);
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    auto *display = qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay());
    QVERIFY(display);
    QCOMPARE(display->getDisplayFileName(), shown ? QStringLiteral("LGDSP301") : beforeName);
    QCOMPARE(telegramsOf(QStringLiteral("Error")).size(), 1);
}

void tst_HostDialogue::withoutClientTransformationThePayloadIsParsed()
{
    mInstance->setValue(QStringLiteral("EnableLocalXSLTransform"), false);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    const QByteArray telegram = displayXml(QStringLiteral("LGDSP300"), QStringLiteral("F3"), QString(),
                                           QStringLiteral("<DataOut d=\"Q\"/>"));
    mHost.sendToSessions(telegram);
    ZAV_TRY_COMPARE(widgets.size(), 1);
    QCOMPARE(session->getParseInput(), telegram);
    QVERIFY(session->getTransformationStylesheet().isEmpty());
}

// --- incoming control telegrams and break messages -----------------------------------------------

void tst_HostDialogue::controlTelegrams_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("controllerState");
    QTest::addColumn<QString>("controllerMessage");
    // The login display is the menu LGDSP835.
    const int est = COMGUISES::Established | COMGUISES::Transmitting | COMGUISES::AtMenu;
    QTest::newRow("Exit terminates") << QByteArray("<Control type=\"Exit\"/>") << int(COMGUISES::Terminated) << 0 << "";
    QTest::newRow("NoData clears transmitting") << QByteArray("<Control type=\"NoData\"/>") << int(COMGUISES::Established | COMGUISES::AtMenu) << 0 << "";
    QTest::newRow("Warning is only logged") << QByteArray("<Control type=\"Warning\" message=\"w\" id=\"9\"/>") << est << 0 << "";
    QTest::newRow("Confirmation has no effect") << QByteArray("<Control type=\"Confirmation\"/>") << est << 0 << "";
    QTest::newRow("BreakMessage control has no effect") << QByteArray("<Control type=\"BreakMessage\"/>") << est << 0 << "";
    QTest::newRow("DisplayClose") << QByteArray("<Control type=\"DisplayClose\" display=\"D1\"/>") << est << 0 << "";
    QTest::newRow("SC ACTIVE") << QByteArray("<Control type=\"SC\" state=\"ACTIVE\" message=\"on\"/>") << est << 1 << "on";
    QTest::newRow("SC ERROR") << QByteArray("<Control type=\"SC\" state=\"ERROR\" message=\"bad\"/>") << est << 2 << "bad";
    QTest::newRow("SC SUCCESS leaves the state") << QByteArray("<Control type=\"SC\" state=\"SUCCESS\" message=\"ok\"/>") << est << 0 << "";
    QTest::newRow("unknown type") << QByteArray("<Control type=\"Strange\"/>") << est << 0 << "";
}

void tst_HostDialogue::controlTelegrams()
{
    QFETCH(QByteArray, telegram);
    QFETCH(int, state);
    QFETCH(int, controllerState);
    QFETCH(QString, controllerMessage);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    // Data on their way: the answer decides what remains of Transmitting.
    session->sendRefresh();
    QVERIFY(session->getSessionState().testFlag(COMGUISES::Transmitting));
    QSignalSpy states(session, &COMGUISES::changeSessionStates);
    QWidget *display = session->getCurrentDisplay();
    const int in = session->getTelegramCountIn();
    mHost.sendToSessions(ScreenHost::document(telegram));
    ZAV_TRY_COMPARE(session->getTelegramCountIn(), in + 1);
    QCOMPARE(int(session->getSessionState()), state);
    QCOMPARE(session->getSessionControllerState(), controllerState);
    QCOMPARE(session->getSessionControllerMessage(), controllerMessage);
    QCOMPARE(session->getCurrentDisplay(), display);
    QVERIFY(!session->getObjectParser()->getRootObject());
    if (state == COMGUISES::Terminated)
        QVERIFY(!session->getProgressTimer()->isActive());
}

void tst_HostDialogue::failedTestExit()
{
    COMGUISES *session = newSession();
    ESTABLISH(session);
    const QByteArray failed = ScreenHost::document("<Control type=\"MenuRequestError\" state=\"ExitSessionFailed\"/>");
    mHost.sendToSessions(failed);
    ZAV_TRY_COMPARE(session->getTelegramCountIn(), 3);
    QVERIFY(!session->getSessionState().testFlag(COMGUISES::Terminated));
    QCOMPARE(telegramsOf(QStringLiteral("TerminateSession")).size(), 0);

    session->setTestExit(true);
    mHost.sendToSessions(failed);
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("TerminateSession")).size(), 1);
    QCOMPARE(session->getSessionState(), COMGUISES::SessionStates(COMGUISES::Terminated));
    QVERIFY(!session->getTestExit());
    QVERIFY(!telegramsOf(QStringLiteral("TerminateSession")).first().attributes.value(QStringLiteral("message")).isEmpty());
}

void tst_HostDialogue::breakMessage()
{
    COMGUISES *session = newSession();
    ESTABLISH(session);
    session->sendRefresh();
    QList<QPointer<ZAVCOMBreakMessage>> messages;
    connect(session, &COMGUISES::breakMessage, this, [&messages](ZAVCOMBreakMessage *m) { messages << m; });
    QWidget *display = session->getCurrentDisplay();
    mHost.sendToSessions(ScreenHost::document("<BreakMessage message=\"Pause!\" sendUser=\"boss\"/>"));
    ZAV_TRY_COMPARE(messages.size(), 1);
    // The receiver owns the message: the parser does not delete it.
    QTest::qWait(20);
    QVERIFY(messages.at(0));
    std::unique_ptr<ZAVCOMBreakMessage> message(messages.at(0).data());
    QCOMPARE(message->getMessage(), QStringLiteral("Pause!"));
    QCOMPARE(message->getSendUser(), QStringLiteral("boss"));
    QCOMPARE(session->getSessionState(), COMGUISES::Established | COMGUISES::AtMenu);
    QCOMPARE(session->getCurrentDisplay(), display);
}

// --- displays -----------------------------------------------------------------------------------

void tst_HostDialogue::extremeTelegramsAreRefusedOrReadInTime_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("shown"); // a display of its own before the next one
    for (const ZavTest::HostReplyExtreme &extreme : ZavTest::hostReplyExtremes())
        QTest::newRow(extreme.name) << extreme.reply << extreme.refused << extreme.shownDisplay;
}

// Telegrams that crashed the session (the simple reader's stack) or held its thread for
// seconds and minutes are refused as unreadable, or read, at once; the display after them is
// shown as usual. The bound lies far below what any of them took.
void tst_HostDialogue::extremeTelegramsAreRefusedOrReadInTime()
{
    QFETCH(QByteArray, telegram);
    QFETCH(bool, refused);
    QFETCH(bool, shown);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    // The login's display is confirmed too: its confirmation must be in before they are counted,
    // or a late one stands in for the confirmation of the display after the telegram.
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Confirmation")).size(), 1);
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    const QString unreadable = QStringLiteral("The Viskor was unable to parse the incoming data; message: ");
    auto parseErrors = [&] {
        QList<SessionTelegram> errors;
        for (const SessionTelegram &error : telegramsOf(QStringLiteral("Error"))) {
            if (error.attributes.value(QStringLiteral("detail")).startsWith(unreadable))
                errors << error;
        }
        return errors;
    };
    const int errorsBefore = parseErrors().size();
    const int confirmations = telegramsOf(QStringLiteral("Confirmation")).size();
    ZavTest::AtOnceTimer timer;
    mHost.sendToSessions(telegram);
    mHost.sendToSessions(displayXml(QStringLiteral("LGDSP001"), QStringLiteral("F9")));
    ZAV_TRY_COMPARE(widgets.size(), shown ? 2 : 1);
    // The host and the session share this process: its processor time is the work of both.
    const bool inTime = timer.within(5);
    const QString took = timer.said();
    QCOMPARE(qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay())->getDisplayFileName(),
             QStringLiteral("LGDSP001"));
    // The session answers in order on one connection: an error about the first telegram comes
    // before the confirmation of the display after it.
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Confirmation")).size(), confirmations + (shown ? 2 : 1));
    const QList<SessionTelegram> errors = parseErrors();
    QCOMPARE(errors.size(), errorsBefore + (refused ? 1 : 0));
    if (refused) {
        QCOMPARE(errors.last().attributes.value(QStringLiteral("id")), QStringLiteral("KRT2154"));
        QVERIFY(errors.last().attributes.value(QStringLiteral("detail")).size() > unreadable.size());
    }
    QVERIFY2(inTime, qPrintable(QStringLiteral("the next display after %1").arg(took)));
}

void tst_HostDialogue::displays_data()
{
    QTest::addColumn<QString>("dds");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("details");
    QTest::newRow("main menu LGDSP975") << "LGDSP975" << "" << true << 0x032 << 0;
    QTest::newRow("menu LGDSP835") << "LGDSP835" << "" << true << 0x012 << 0;
    QTest::newRow("main-menu flag") << "LGDSP001" << " mainMenu=\"\"" << true << 0x032 << 0;
    QTest::newRow("other display") << "LGDSP001" << "" << true << 0x002 << 0;
    // Displays that are not shown leave the menu LGDSP835 of the login shown.
    QTest::newRow("exit display") << "MYEXITDSP" << "" << false << 0x080 << 0;
    QTest::newRow("confirmation keeps transmitting") << "LGDSP001" << " Confirm=\"false\"" << false << 0x01A << 0;
    QTest::newRow("no data clears transmitting") << "LGDSP001" << " NoData=\"1\"" << false << 0x012 << 0;
    QTest::newRow("incremental updates details") << "LGDSP001" << " incData=\"1\"" << false << 0x012 << 1;
    QTest::newRow("incData decides before incDisplay") << "LGDSP001" << " incData=\"false\" incDisplay=\"true\"" << true << 0x002 << 0;
}

void tst_HostDialogue::displays()
{
    QFETCH(QString, dds);
    QFETCH(QString, extra);
    QFETCH(bool, shown);
    QFETCH(int, state);
    QFETCH(int, details);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Confirmation")).size(), 1);
    session->sendRefresh();
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    QSignalSpy detailSpy(session, &COMGUISES::updateTableDetailInfo);
    QSignalSpy states(session, &COMGUISES::changeSessionStates);
    QWidget *before = session->getCurrentDisplay();
    const int confirmations = telegramsOf(QStringLiteral("Confirmation")).size();
    mHost.sendToSessions(displayXml(dds, QStringLiteral("F9"), extra));
    ZAV_TRY_VERIFY(!states.isEmpty());
    ZAV_TRY_COMPARE(int(session->getSessionState()), state);
    QCOMPARE(widgets.size(), shown ? 1 : 0);
    QCOMPARE(detailSpy.size(), details);
    if (shown) {
        QVERIFY(session->getCurrentDisplay() != before);
        // Before the hand-over the same state with Transmitting.
        QVERIFY(states.size() >= 3);
        QCOMPARE(states.at(1).at(0).value<COMGUISES::SessionStates>(), COMGUISES::SessionStates(state | 0x008));
        ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Confirmation")).size(), confirmations + 1);
        QCOMPARE(session->getLastDisplayFileName(), dds);
        // Handed over once, however often readiness is announced again.
        auto *display = qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay());
        display->setReadyToUse(display, true);
        session->slotEmitChangeWidget();
        QTest::qWait(20);
        QCOMPARE(widgets.size(), 1);
    } else {
        QCOMPARE(session->getCurrentDisplay(), before);
        QCOMPARE(telegramsOf(QStringLiteral("Confirmation")).size(), confirmations);
    }
}

void tst_HostDialogue::displayIsHandedOverWhenReady_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("bound");
    // The bound (seconds) of the answered case lies far beyond its run, however slow the
    // machine: the picture, not the bound, must bring the display.
    QTest::newRow("ready when its picture arrives") << true << 60;
    QTest::newRow("never ready: shown after the bound") << false << 1;
}

void tst_HostDialogue::displayIsHandedOverWhenReady()
{
    QFETCH(bool, answered);
    QFETCH(int, bound);
    HeldDownloader downloader;
    ZAVFileDownloaderInterface::setProcessDownloader(&downloader);
    mGlobal->setValue(QStringLiteral("DisplayReadyTimeout"), bound);
    COMGUISES *session = newSession();
    mGlobal->remove(QStringLiteral("DisplayReadyTimeout"));
    QCOMPARE(session->getDisplayReadyTimeout(), bound * 1000);
    ESTABLISH(session);
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    mHost.sendToSessions(displayXml(QStringLiteral("LGDSP600"), QStringLiteral("F6"), QString(),
                                    QStringLiteral("<Button Name=\"P\" fld=\"P\" type=\"CF\" ic=\"p.png\"/>")));
    ZAV_TRY_COMPARE(downloader.requests.size(), 1);
    ZAV_TRY_COMPARE(qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay())->getDisplayFileName(), QStringLiteral("LGDSP600"));
    QVERIFY(!static_cast<ZAVCommonObject *>(qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay()))->readyToUse());
    QCOMPARE(widgets.size(), 0);
    QVERIFY(session->getSessionState().testFlag(COMGUISES::Transmitting));
    if (answered) {
        QPixmap picture(4, 4);
        picture.fill(Qt::red);
        emit downloader.signalReceivedPixmap(downloader.requests.first(), picture);
        ZAV_TRY_COMPARE(widgets.size(), 1);
        QVERIFY(static_cast<ZAVCommonObject *>(qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay()))->readyToUse());
    } else {
        ZAV_TRY_COMPARE(widgets.size(), 1);
    }
    QCOMPARE(session->getSessionState(), COMGUISES::SessionStates(COMGUISES::Established));
    // Once per display: a later readiness or bound changes nothing.
    QTest::qWait(1200);
    QCOMPARE(widgets.size(), 1);
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
}

void tst_HostDialogue::secretsAreMaskedInLogTexts()
{
    COMGUISES *session = newSession();
    const QString text = session->maskForLog("<ROOT><DataIn><FMT><PASSWORD>geheim1</PASSWORD><USER>anna</USER></FMT></DataIn></ROOT>");
    QVERIFY(!text.contains(QStringLiteral("geheim1")));
    QVERIFY(text.contains(QStringLiteral("anna")));
    // A field of the display that hides its input is masked by its name, whatever the name says.
    mHost.setLoginAnswers({SessionReply::display(displayXml(
        QStringLiteral("PW1"), QStringLiteral("F"), QString(), QStringLiteral("<LineEdit Name=\"PIN\" ft=\"10\" sz=\"8\" pwd=\"1\"/>")))});
    ESTABLISH(session);
    QCOMPARE(session->maskForLog("<ROOT><PIN>1234</PIN><X PIN=\"5678\"/><USER>anna</USER></ROOT>"),
             QStringLiteral("<ROOT><PIN>********</PIN><X PIN=\"********\"/><USER>anna</USER></ROOT>"));
}

void tst_HostDialogue::parseErrorIsReported()
{
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QWidget *before = session->getCurrentDisplay();
    mHost.sendToSessions(QByteArray("<SubDisplay dds=\"A\" fmt=\"B\"><Label></SubDisplay>"));
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Error")).size(), 1);
    QVERIFY(telegramsOf(QStringLiteral("Error")).first().attributes.value(QStringLiteral("detail"))
                .startsWith(QStringLiteral("The Viskor was unable to parse the incoming data; message: ")));
    QCOMPARE(session->getCurrentDisplay(), before);
    QVERIFY(session->getSessionState().testFlag(COMGUISES::Transmitting));
}

void tst_HostDialogue::transmissionStateFollowsTransmitting()
{
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy transmission(session, &COMGUISES::signalTransmissionStateChanged);
    session->sendRefresh();
    session->updateProgress();
    session->updateProgress();
    QCOMPARE(transmission.size(), 1);
    QCOMPARE(transmission.at(0).at(0).toInt(), 0);
    mHost.sendToSessions(displayXml(QStringLiteral("LGDSP002"), QStringLiteral("F")));
    ZAV_TRY_COMPARE(transmission.size(), 2);
    QCOMPARE(transmission.at(1).at(0).toInt(), 1);
}

// --- states and recovery -------------------------------------------------------------------------

void tst_HostDialogue::connectionDroppedMidRequestResendsAfterRecovery()
{
    const QByteArray screen = displayXml(QStringLiteral("LGDSP400"), QStringLiteral("F4"), QString(),
                                         QStringLiteral("<Button Name=\"OK\" fld=\"OKFLD\" type=\"CF\" aval=\"Y\"/>"));
    mHost.setLoginAnswers({SessionReply::display(screen), SessionReply::display(screen)});
    std::atomic<int> dataIns{0};
    mHost.setTelegramResponder([&dataIns](const SessionTelegram &t) {
        if (t.payload.contains("<ROOT") && dataIns.fetch_add(1) == 0)
            return SessionReply::drop();
        if (t.payload.contains("<ROOT"))
            return SessionReply::display(displayXml(QStringLiteral("LGDSP401"), QStringLiteral("F5")));
        return SessionReply::silent();
    });
    COMGUISES *session = newSession();
    ESTABLISH(session);
    auto *button = session->getCurrentDisplay()->findChild<ZAVPushButton *>(QStringLiteral("OK"));
    QVERIFY(button);
    connect(button, qOverload<ZAVCommonObject::RequestType>(&ZAVPushButton::triggerDisplayRequest), session,
            qOverload<ZAVCommonObject::RequestType>(&COMGUISES::sendReturnData));
    QSignalSpy states(session, &COMGUISES::changeSessionStates);
    button->click();
    // The host drops the connection before answering: recovery with the data pending, then the
    // same display again, so the data go once more and are answered by the next display.
    ZAV_TRY_COMPARE(mHost.loginCount(), 2);
    ZAV_TRY_COMPARE(dataIns.load(), 2);
    ZAV_TRY_COMPARE(qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay())->getDisplayFileName(), QStringLiteral("LGDSP401"));
    bool sawPending = false;
    for (const QList<QVariant> &s : qAsConst(states))
        sawPending |= s.at(0).value<COMGUISES::SessionStates>() == (COMGUISES::Recovering | COMGUISES::DataPending);
    QVERIFY(sawPending);
    QList<QByteArray> sent;
    for (const SessionTelegram &t : mHost.telegrams()) {
        if (t.payload.contains("<ROOT"))
            sent << t.payload;
    }
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1), sent.at(0));
    QCOMPARE(session->getTelegramCountOut(), 2);
    ZAV_TRY_COMPARE(session->getSessionState(), COMGUISES::SessionStates(COMGUISES::Established));
}

void tst_HostDialogue::sendGuardStartsRecoveryAndTheHostShowsTheNextDisplay()
{
    mGlobal->setValue(QStringLiteral("SendGuardTimer"), QStringLiteral("1"));
    mHost.setLoginAnswers({SessionReply::display(displayXml(QStringLiteral("LGDSP500"), QStringLiteral("F"))),
                           SessionReply::display(displayXml(QStringLiteral("LGDSP501"), QStringLiteral("F")))});
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy states(session, &COMGUISES::changeSessionStates);
    session->sendRefresh();
    // The host keeps silent: the guard starts a recovery with pending data; the host answers the
    // re-login with another display, which is shown (nothing kept after a refresh to resend).
    ZAV_TRY_COMPARE(mHost.loginCount(), 2);
    ZAV_TRY_COMPARE(session->getSessionState(), COMGUISES::SessionStates(COMGUISES::Established));
    QCOMPARE(qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay())->getDisplayFileName(), QStringLiteral("LGDSP501"));
    QList<int> seen;
    for (const QList<QVariant> &s : qAsConst(states))
        seen << int(s.at(0).value<COMGUISES::SessionStates>());
    QVERIFY(seen.contains(0x104));
    QVERIFY(seen.lastIndexOf(0x00A) > seen.indexOf(0x104));
}

void tst_HostDialogue::connectionErrorDuringLoginStartsAgain()
{
    // A port nobody listens on.
    const QString port = mGlobal->value(QStringLiteral("MLTSRVPORT1")).toString();
    ZavTest::ReservedPort closed;
    QVERIFY(closed.port());
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(closed.port()));
    COMGUISES *session = newSession();
    noLogonDialog(session);
    QSignalSpy start(session, &COMGUISES::signalStartSession);
    session->slotStartSession();
    ZAV_TRY_COMPARE(start.size(), 1);
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), port);
    QCOMPARE(session->getSessionState(), COMGUISES::SessionStates());
    QCOMPARE(session->getLastHostMessage(), QStringLiteral("KRT2048"));
}

// The answer to a login that the session cannot frame: the host closes the connection in the
// middle of a telegram, or the session drops it itself over a length it will not take. Either
// way the login (or the recovery's re-login) ends at once, long before its guard would end it.
void tst_HostDialogue::droppedConnectionEndsTheLoginAtOnce_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("hostCloses");
    QTest::addColumn<bool>("recovery");
    const auto length = [](quint32 value) {
        QByteArray field(4, '\0');
        qToBigEndian(value, reinterpret_cast<uchar *>(field.data()));
        return field;
    };
    const QByteArray twenty("<SubDisplay dds=\"A\" ");
    // "<?xml" read as the whole telegram, " ver" as the next length: above the bound.
    const QByteArray shortThenXml = length(5) + SessionHost::displayXml();
    for (bool recovery : {false, true}) {
        const char *kind = recovery ? "recovery: " : "login: ";
        QTest::addRow("%sa length of 1,000, 20 bytes, then the host closes", kind)
            << length(1000) + twenty.left(20) << true << recovery;
        QTest::addRow("%sa length of 0x7fffffff", kind) << length(0x7fffffff) + twenty << false << recovery;
        QTest::addRow("%sa short length followed by XML", kind) << shortThenXml << false << recovery;
    }
}

void tst_HostDialogue::droppedConnectionEndsTheLoginAtOnce()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, hostCloses);
    QFETCH(bool, recovery);
    QVERIFY(SessionHost::displayXml().startsWith("<?xml ver"));
    const SessionReply broken = SessionReply::bytes(answer, hostCloses);
    mHost.setLoginAnswers(recovery ? QList<SessionReply>{SessionReply::display(), broken} : QList<SessionReply>{broken});
    COMGUISES *session = newSession();
    if (recovery) {
        ESTABLISH(session);
        // The login's display is confirmed before the host drops the session.
        ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Confirmation")).size(), 1);
    } else {
        noLogonDialog(session);
    }
    QSignalSpy start(session, &COMGUISES::signalStartSession);
    QSignalSpy guard(session->getLoginGuardTimer(), &QTimer::timeout);
    QPointer<COMMultiServer> first = session->getChannel();
    if (recovery)
        mHost.dropSessions();
    else
        session->slotStartSession();
    // Ended by the connection's end or, with nothing else, by the guard.
    const auto ended = [&] {
        return !guard.isEmpty() || (recovery ? session->getRecoveryTimer()->isActive() : !start.isEmpty());
    };
    ZAV_TRY_VERIFY(ended());
    QVERIFY2(guard.isEmpty(), "the login ended only when its guard ran out");
    QCOMPARE(mHost.loginCount(), recovery ? 2 : 1);
    if (recovery) {
        // Tried again when the recovery timer fires, as after any connection error.
        QVERIFY(session->getSessionState().testFlag(COMGUISES::Recovering));
        QCOMPARE(start.size(), 0);
    } else {
        // As a refused connection: idle, a new channel and the logon again with "KRT2048".
        QCOMPARE(start.size(), 1);
        QCOMPARE(session->getSessionState(), COMGUISES::SessionStates());
        QCOMPARE(session->getLastHostMessage(), QStringLiteral("KRT2048"));
        QVERIFY(session->getChannel() != first.data());
    }
    QVERIFY(!session->getLoginGuardTimer()->isActive());
}

void tst_HostDialogue::killTimerAndFatalError()
{
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    COMGUISES *session = newSession();
    ESTABLISH(session);
    session->sendRefresh();
    session->disconnectSession();
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("MenuRequest")).size(), 1);
    QCOMPARE(telegramsOf(QStringLiteral("MenuRequest")).first().attributes.value(QStringLiteral("mnu")),
             QStringLiteral("--EXITSESSION--"));
    // The host does not answer the exit: the kill timer ends the session, Transmitting or not.
    ZAV_TRY_COMPARE(session->getSessionState(), COMGUISES::SessionStates(COMGUISES::Terminated));
    QVERIFY(!session->getKillTimer()->isActive());

    COMGUISES *second = newSession();
    QSignalSpy states(second, &COMGUISES::changeSessionStates);
    second->setErrorState(QStringLiteral("boom"), QStringLiteral("ignored"));
    QCOMPARE(states.size(), 1);
    QCOMPARE(int(states.at(0).at(0).value<COMGUISES::SessionStates>()), 0x280);
}

void tst_HostDialogue::recoveryRejectedEndsTheInstance()
{
    mHost.setLoginAnswers({SessionReply::display(), SessionReply::status(QStringLiteral("AUTH_MAXSES"), QStringLiteral("Too many"))});
    auto *instance = qobject_cast<ZAVGUIInstance *>(mPlugin->createInstance(
        {{QStringLiteral("UserName"), QStringLiteral("anna")}, {QStringLiteral("Password"), QStringLiteral("secret1")}}));
    QPointer<ZAVGUIInstance> guard(instance);
    int exitCode = 0;
    connect(instance, &ZAVInstanceInterface::changedState, this, [&exitCode, guard](ZAVInstanceInterface::State state) {
        if (state == ZAVInstanceInterface::Finished && guard)
            exitCode = guard->getExitCode();
    });
    instance->startInstance();
    ZAV_TRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    QString text;
    LogonTest::Driver driver;
    driver.whenModal([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
                     [&text] {
                         auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                         if (box) {
                             text = box->text();
                             box->accept();
                         }
                     });
    mHost.dropSessions();
    ZAV_TRY_VERIFY(driver.done());
    QVERIFY(text.endsWith(QStringLiteral("Errorcode AUTH_MAXSES: Too many")));
    ZAV_TRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
    // Only the session ended; its exit code is not 0, also in the eight bits a process keeps.
    QVERIFY(mPlugin->getInstances().isEmpty());
    QVERIFY((exitCode & 0xFF) != 0);
}

// --- return data --------------------------------------------------------------------------------

void tst_HostDialogue::returnDataDocument()
{
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    const QString body = QStringLiteral(
        "<Button Name=\"B1\" fld=\"SEL\" fmt=\"FMTA\" rec=\"0\" type=\"CF\" aval=\"X\"/>"
        "<Button Name=\"B2\" fld=\"SEL\" fmt=\"FMTA\" rec=\"1\" type=\"AB\" pval=\"N\" retpval=\"1\"/>"
        "<Button Name=\"B3\" fld=\"OPT\" fmt=\"FMTB\" type=\"AB\" pval=\"0\" retpval=\"1\"/>"
        "<Button Name=\"B4\" fld=\"IGN\" type=\"OB\" aval=\"Z\"/>");
    mHost.setLoginAnswers({SessionReply::display(displayXml(QStringLiteral("DSP7"), QStringLiteral("MAIN"), QString(), body))});
    COMGUISES *session = newSession();
    ESTABLISH(session);
    auto *display = qobject_cast<ZAVSubDisplay *>(session->getCurrentDisplay());
    // A window with a button area whose button writes before the display's objects.
    WidgetStorage window;
    QToolBar area;
    auto *areaButton = new ZAVPushButton(&area);
    areaButton->setObjectName(QStringLiteral("AREA"));
    areaButton->setNodeName(QStringLiteral("Button"));
    QXmlAttributes attributes;
    attributes.append(QStringLiteral("fld"), QString(), QStringLiteral("fld"), QStringLiteral("FKEY"));
    attributes.append(QStringLiteral("type"), QString(), QStringLiteral("type"), QStringLiteral("AB"));
    attributes.append(QStringLiteral("pval"), QString(), QStringLiteral("pval"), QStringLiteral("F0"));
    attributes.append(QStringLiteral("retpval"), QString(), QStringLiteral("retpval"), QStringLiteral("1"));
    areaButton->applyXMLAttributes(QStringLiteral("Button"), attributes, session->getObjectSettings(), QStringLiteral("HD0"));
    window.getPtrButtonAreas()->append(&area);
    display->setWindow(&window);

    auto *button = display->findChild<ZAVPushButton *>(QStringLiteral("B1"));
    connect(button, qOverload<ZAVCommonObject::RequestType>(&ZAVPushButton::triggerDisplayRequest), session,
            qOverload<ZAVCommonObject::RequestType>(&COMGUISES::sendReturnData));
    button->click();
    ZAV_TRY_VERIFY(!session->getLastTelegramData().isEmpty());
    const QByteArray sent = session->getLastTelegramData();
    QVERIFY(sent.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT"));
    QCOMPARE(canonical(sent),
             QStringLiteral("<ROOT content=\"DataIn\"><DataIn dds=\"DSP7\" fmt=\"MAIN\" version=\"2\">"
                            "<FKEY>F0</FKEY><MAIN></MAIN>"
                            "<FMTA><Record R=\"0\"><SEL>X</SEL></Record><Record R=\"1\"><SEL>N</SEL></Record></FMTA>"
                            "<FMTB><OPT>0</OPT></FMTB>"
                            "</DataIn></ROOT>"));
    QVERIFY(QRegularExpression(QStringLiteral("time=\"\\d\\d:\\d\\d:\\d\\d\"")).match(QString::fromUtf8(sent)).hasMatch());
    // Indentation 2.
    QVERIFY(sent.contains("\n  <DataIn"));
    ZAV_TRY_VERIFY(!mHost.telegrams().isEmpty() && mHost.telegrams().last().payload == sent);
    QVERIFY(session->getSessionState().testFlag(COMGUISES::Transmitting));
    QVERIFY(session->getSendGuardTimer()->isActive());
    QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor, Qt::WaitCursor);
    session->resetDisplayBusy(display);
    display->setWindow(nullptr);
    window.getPtrButtonAreas()->clear();
}

void tst_HostDialogue::functionCallAndMenuRequest()
{
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    const QString body = QStringLiteral("<Button Name=\"CA1\" fld=\"F03\" type=\"CA\" aval=\"7\"/>"
                                        "<Button Name=\"CA2\" fld=\"F12\" fmt=\"OWN\" type=\"LN\" aval=\"1\"/>"
                                        "<Button Name=\"M\" fld=\"M\" type=\"CF\"/>");
    for (const char *name : {"CA1", "CA2", "M"}) {
        // The round before has ended, and the host has read all its session sent.
        endSessions();
        mHost.clear();
        mHost.setLoginAnswers({SessionReply::display(displayXml(QStringLiteral("DSP8"), QStringLiteral("FMT8"), QString(), body))});
        COMGUISES *session = newSession();
        ESTABLISH(session);
        auto *button = session->getCurrentDisplay()->findChild<ZAVPushButton *>(QLatin1String(name));
        QVERIFY(button);
        if (QLatin1String(name) == QLatin1String("M"))
            button->setMenuNumber(QStringLiteral("42"));
        connect(button, qOverload<ZAVCommonObject::RequestType>(&ZAVPushButton::triggerDisplayRequest), session,
                qOverload<ZAVCommonObject::RequestType>(&COMGUISES::sendReturnData));
        const int out = session->getTelegramCountOut();
        button->click();
        if (QLatin1String(name) == QLatin1String("M")) {
            ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("MenuRequest")).size(), 1);
            QCOMPARE(telegramsOf(QStringLiteral("MenuRequest")).first().attributes.value(QStringLiteral("mnu")), QStringLiteral("42"));
        } else {
            ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("FunctionCall")).size(), 1);
            const QHash<QString, QString> a = telegramsOf(QStringLiteral("FunctionCall")).first().attributes;
            QCOMPARE(a.value(QStringLiteral("op")), QStringLiteral("CA"));
            QCOMPARE(a.value(QStringLiteral("fld")), QLatin1String(name) == QLatin1String("CA1") ? QStringLiteral("F03") : QStringLiteral("F12"));
            QCOMPARE(a.value(QStringLiteral("fmt")), QLatin1String(name) == QLatin1String("CA1") ? QStringLiteral("FMT8") : QStringLiteral("OWN"));
            QCOMPARE(a.value(QStringLiteral("T")), QLatin1String(name) == QLatin1String("CA1") ? QStringLiteral("7") : QStringLiteral("1"));
        }
        QVERIFY(session->getLastTelegramData().isEmpty());
        QCOMPARE(session->getTelegramCountOut(), out + 1);
        QVERIFY(session->getSessionState().testFlag(COMGUISES::Transmitting));
        delete session;
    }
}

void tst_HostDialogue::functionCallStopsClientActionTimers_data()
{
    QTest::addColumn<bool>("refresh"); // the refresh's function call instead of a button's
    QTest::newRow("a button's function call") << false;
    QTest::newRow("a refresh") << true;
}

void tst_HostDialogue::functionCallStopsClientActionTimers()
{
    // An automatic trigger must not fire behind a function call that is on its way.
    QFETCH(bool, refresh);
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    const QString body = QStringLiteral("<Button Name=\"CA1\" fld=\"F03\" type=\"CA\" aval=\"7\"/>"
                                        "<ButtonArea Name=\"AREA\"><ClientAction Name=\"AUTO\" type=\"AutoRefresh\" Timeout=\"3600\"/>"
                                        "</ButtonArea>");
    mHost.setLoginAnswers({SessionReply::display(displayXml(QStringLiteral("DSP8"), QStringLiteral("FMT8"), QString(), body))});
    COMGUISES *session = newSession();
    ESTABLISH(session);
    auto *action = session->getCurrentDisplay()->findChild<ZAVClientAction *>(QStringLiteral("AUTO"));
    QVERIFY(action);
    QVERIFY(action->getRefreshTimer() && action->getRefreshTimer()->isActive());
    if (refresh) {
        session->sendRefresh();
    } else {
        auto *button = session->getCurrentDisplay()->findChild<ZAVPushButton *>(QStringLiteral("CA1"));
        QVERIFY(button);
        connect(button, qOverload<ZAVCommonObject::RequestType>(&ZAVPushButton::triggerDisplayRequest), session,
                qOverload<ZAVCommonObject::RequestType>(&COMGUISES::sendReturnData));
        button->click();
    }
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("FunctionCall")).size(), 1);
    QVERIFY(!action->getRefreshTimer()->isActive());
    delete session;
}

void tst_HostDialogue::enterActionSenderAnalysis_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attribute");
    QTest::newRow("Enter on a focused CA button is its click") << "CA" << "FunctionCall" << "F03";
    QTest::newRow("Enter in the direct line sends its menu number") << "mDirectLine" << "MenuRequest" << "77";
    QTest::newRow("the action's menu number comes before the direct line's") << "action" << "MenuRequest" << "12";
}

void tst_HostDialogue::enterActionSenderAnalysis()
{
    QFETCH(QString, focus);
    QFETCH(QString, type);
    QFETCH(QString, attribute);
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    mHost.setLoginAnswers({SessionReply::display(displayXml(QStringLiteral("DSPE"), QStringLiteral("FE"), QString(),
                                                            QStringLiteral("<Button Name=\"CA\" fld=\"F03\" type=\"CA\" aval=\"3\"/>")))});
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QWidget *display = session->getCurrentDisplay();
    QWidget window;
    display->setParent(&window);
    auto *line = new QLineEdit(&window);
    line->setObjectName(QStringLiteral("mDirectLine"));
    line->setProperty("MenuNumber", QStringLiteral("77"));
    line->setText(QStringLiteral("77"));
    QAction enter(&window);
    enter.setObjectName(QStringLiteral("enterAction"));
    if (focus == QLatin1String("action"))
        enter.setProperty("MenuNumber", QStringLiteral("12"));
    connect(&enter, &QAction::triggered, session, qOverload<>(&COMGUISES::sendReturnData));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, ZavTest::hangBoundMs()));
    QWidget *target = focus == QLatin1String("CA") ? static_cast<QWidget *>(display->findChild<ZAVPushButton *>(QStringLiteral("CA")))
                                                   : line;
    target->setFocus();
    ZAV_TRY_COMPARE(QApplication::focusWidget(), target);
    enter.trigger();
    ZAV_TRY_COMPARE(telegramsOf(type).size(), 1);
    const QHash<QString, QString> a = telegramsOf(type).first().attributes;
    QCOMPARE(a.value(type == QLatin1String("MenuRequest") ? QStringLiteral("mnu") : QStringLiteral("fld")), attribute);
    if (focus == QLatin1String("mDirectLine"))
        QVERIFY(line->text().isEmpty());
    if (focus == QLatin1String("action")) {
        QVERIFY(enter.property("MenuNumber").toString().isEmpty());
        QCOMPARE(line->text(), QStringLiteral("77"));
    }
    display->setParent(nullptr);
}

void tst_HostDialogue::secondRequestWhileTransmittingIsDropped()
{
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    COMGUISES *session = newSession();
    ESTABLISH(session);
    session->sendReturnData();
    ZAV_TRY_COMPARE(mHost.telegrams().size() > 0 && mHost.telegrams().last().payload.contains("<ROOT"), true);
    const int count = mHost.telegrams().size();
    const int out = session->getTelegramCountOut();
    session->sendReturnData();
    session->sendReturnData(ZAVCommonObject::IncrementalRequest);
    QTest::qWait(100);
    QCOMPARE(mHost.telegrams().size(), count);
    QCOMPARE(session->getTelegramCountOut(), out);
}

// --- outgoing control telegrams --------------------------------------------------------------------

void tst_HostDialogue::outgoingControlTelegrams()
{
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    COMGUISES *session = newSession();
    ESTABLISH(session);
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Confirmation")).size(), 1);

    // The incremental request: a control telegram only, no state, no timer.
    session->sendReturnData(ZAVCommonObject::IncrementalRequest);
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("IncrementalRequest")).size(), 1);
    QVERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    QVERIFY(!session->getSendGuardTimer()->isActive());

    session->sendErrorMessage(QStringLiteral("KRT2154"), QStringLiteral("detail text"));
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Error")).size(), 1);
    QCOMPARE(telegramsOf(QStringLiteral("Error")).first().attributes.value(QStringLiteral("detail")), QStringLiteral("detail text"));

    // The log level goes only when it changed.
    const int logging = telegramsOf(QStringLiteral("Logging")).size();
    const LOGLEVEL before = LOGLEVEL(LogModule::getCurrentLevel());
    LogModule::setCurrentLevel(before == INFO ? WARNING : INFO);
    session->sendLogLevel();
    session->sendLogLevel();
    LogModule::setCurrentLevel(before);
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Logging")).size(), logging + 1);

    // Keys with slashes build child elements; a payload becomes the last child.
    session->sendControlTelegram(QStringLiteral("UserProfile"),
                                 {{QStringLiteral("Table/Column/width"), QStringLiteral("12")},
                                  {QStringLiteral("action"), QStringLiteral("save")}},
                                 QByteArray("<Data a=\"1\"/>"));
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("UserProfile")).size(), 1);
    QDomDocument document;
    QVERIFY(document.setContent(telegramsOf(QStringLiteral("UserProfile")).first().payload));
    const QDomElement root = document.documentElement();
    QCOMPARE(root.attribute(QStringLiteral("direction")), QStringLiteral("CLI2SRV"));
    QCOMPARE(root.attribute(QStringLiteral("action")), QStringLiteral("save"));
    QCOMPARE(root.firstChildElement(QStringLiteral("Table")).firstChildElement(QStringLiteral("Column")).attribute(QStringLiteral("width")),
             QStringLiteral("12"));
    QCOMPARE(root.lastChildElement().tagName(), QStringLiteral("Data"));

    // A user-profile telegram for the display whose data are on their way is not sent.
    const int profiles = telegramsOf(QStringLiteral("UserProfile")).size();
    session->getUserProfile(); // exists after the login
    session->sendReturnData();
    QVERIFY(!session->getDisplayInProgress().isEmpty());
    session->sendControlTelegram(QStringLiteral("UserProfile"), {{QStringLiteral("display"), session->getDisplayInProgress()}});
    session->sendErrorMessage(QStringLiteral("X"), QStringLiteral("fence"));
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Error")).size(), 2);
    QCOMPARE(telegramsOf(QStringLiteral("UserProfile")).size(), profiles);

    session->disconnectSession();
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("MenuRequest")).size(), 1);
    QCOMPARE(telegramsOf(QStringLiteral("MenuRequest")).first().attributes.value(QStringLiteral("mnu")), QStringLiteral("--EXITSESSION--"));
}

void tst_HostDialogue::controlTelegramNotSentWhileLoggingIn()
{
    mHost.setLoginAnswers({SessionReply::silent()});
    COMGUISES *session = newSession();
    session->startSession();
    ZAV_TRY_COMPARE(mHost.loginCount(), 1);
    QVERIFY(session->getSessionState().testFlag(COMGUISES::LoggingIn));
    const int out = session->getTelegramCountOut();
    session->sendControlTelegram(QStringLiteral("Error"), {{QStringLiteral("id"), QStringLiteral("1")}});
    session->disconnectSession();
    QTest::qWait(100);
    QCOMPARE(mHost.telegrams().size(), 0);
    // The exit request still counts and starts the kill timer.
    QCOMPARE(session->getTelegramCountOut(), out + 1);
    QVERIFY(session->getKillTimer()->isActive());
}

// --- refresh and resend ---------------------------------------------------------------------------

void tst_HostDialogue::refreshAndResend_data()
{
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("marker 17 becomes 1") << QByteArray("<ROOT TNr=\"17\" a=\"b\"/>") << QByteArray("<ROOT TNr=\"1\" a=\"b\"/>");
    QTest::newRow("without marker unchanged") << QByteArray("<ROOT a=\"b\"/>") << QByteArray("<ROOT a=\"b\"/>");
    QTest::newRow("nothing kept sends nothing") << QByteArray() << QByteArray();
}

void tst_HostDialogue::refreshAndResend()
{
    QFETCH(QByteArray, kept);
    QFETCH(QByteArray, expected);
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    const QString body = QStringLiteral("<Button Name=\"K\" fld=\"KEEP\" type=\"CF\" aval=\"%1\"/>");
    mHost.setLoginAnswers({SessionReply::display(displayXml(QStringLiteral("DSP9"), QStringLiteral("FMT9"), QString(),
                                                            body.arg(QString::fromUtf8(kept).toHtmlEscaped())))});
    COMGUISES *session = newSession();
    ESTABLISH(session);
    // A refresh goes even while data are on their way, and counts.
    session->sendReturnData();
    const int out = session->getTelegramCountOut();
    session->sendRefresh();
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("FunctionCall")).size(), 1);
    const QHash<QString, QString> a = telegramsOf(QStringLiteral("FunctionCall")).first().attributes;
    QCOMPARE(a.value(QStringLiteral("fld")), QStringLiteral("IN05"));
    QCOMPARE(a.value(QStringLiteral("fmt")), QStringLiteral("FMT9"));
    QCOMPARE(a.value(QStringLiteral("T")), QStringLiteral("1"));
    QCOMPARE(session->getTelegramCountOut(), out + 1);
    QVERIFY(session->getLastTelegramData().isEmpty());
    // A resend after a refresh has nothing kept: nothing goes.
    const int count = mHost.telegrams().size();
    session->repeatSendReturnData();
    QTest::qWait(50);
    QCOMPARE(mHost.telegrams().size(), count);

    if (kept.isEmpty())
        return;
    // The host answers; the kept document goes again with the telegram-number rule.
    mHost.sendToSessions(displayXml(QStringLiteral("DSP9"), QStringLiteral("FMT9"), QString(),
                                    body.arg(QString::fromUtf8(kept).toHtmlEscaped())));
    ZAV_TRY_VERIFY(!session->getSessionState().testFlag(COMGUISES::Transmitting));
    auto *button = session->getCurrentDisplay()->findChild<ZAVPushButton *>(QStringLiteral("K"));
    connect(button, qOverload<ZAVCommonObject::RequestType>(&ZAVPushButton::triggerDisplayRequest), session,
            qOverload<ZAVCommonObject::RequestType>(&COMGUISES::sendReturnData));
    button->click();
    ZAV_TRY_VERIFY(!session->getLastTelegramData().isEmpty());
    auto returnData = [this] {
        QList<QByteArray> list;
        for (const SessionTelegram &t : mHost.telegrams()) {
            if (t.payload.contains("<ROOT"))
                list << t.payload;
        }
        return list;
    };
    ZAV_TRY_COMPARE(returnData().size(), 2);
    session->repeatSendReturnData();
    ZAV_TRY_COMPARE(returnData().size(), 3);
    QCOMPARE(session->getTelegramCountOut(), 2);
    QDomDocument document;
    QVERIFY(document.setContent(returnData().last()));
    QCOMPARE(document.documentElement().firstChildElement(QStringLiteral("DataIn")).firstChildElement(QStringLiteral("KEEP")).text().toUtf8(),
             expected);
}

void tst_HostDialogue::telegramsDuringAModalDialogWait()
{
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    QList<QString> order;
    bool nested = false;
    // The first display opens a modal dialog while it is handled; the second arrives meanwhile.
    connect(session, &COMGUISES::changeWidget, this, [&](QWidget *w) {
        auto *display = qobject_cast<ZAVSubDisplay *>(w);
        order << display->getDisplayFileName();
        if (order.size() == 1) {
            QDialog dialog;
            QTimer::singleShot(0, &dialog, [this] {
                mHost.sendToSessions(displayXml(QStringLiteral("SECOND"), QStringLiteral("F")));
            });
            // Closed once the second telegram was delivered (the session's slot runs first).
            connect(session->getChannel(), &COMMultiServer::signalReceiveData, &dialog,
                    [&dialog] { QTimer::singleShot(0, &dialog, &QDialog::accept); });
            dialog.exec();
            nested = order.size() > 1;
        }
    });
    mHost.sendToSessions(displayXml(QStringLiteral("FIRST"), QStringLiteral("F")));
    ZAV_TRY_COMPARE(order.size(), 2);
    QCOMPARE(order, QList<QString>({QStringLiteral("FIRST"), QStringLiteral("SECOND")}));
    QVERIFY(!nested);
}

QTEST_MAIN(tst_HostDialogue)
// --- user profile ------------------------------------------------------------------------------

namespace {

// The "TABLEPROFILE" elements of the document the cache holds for one key, as "name:fmt".
QStringList cachedTables(UserProfile *profile, const QString &user, const QString &dds, const QString &fmt)
{
    QDomDocument document;
    if (!document.setContent(profile->profileDocument(UserProfile::profileKey(user, dds, fmt))))
        return {QStringLiteral("broken")};
    QStringList tables;
    for (QDomElement e = document.documentElement().firstChildElement(QStringLiteral("TABLEPROFILE")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("TABLEPROFILE")))
        tables << e.attribute(QStringLiteral("name")) + QLatin1Char(':') + e.attribute(QStringLiteral("fmt"));
    tables.sort();
    return tables;
}

} // namespace

void tst_HostDialogue::temporaryDataIsCleaned_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<bool>("firstCleaned");
    QTest::addColumn<bool>("secondCleaned");
    QTest::newRow("DisplayClose of the first display")
        << ScreenHost::document("<Control type=\"DisplayClose\" display=\"DSPA\"/>") << true << false;
    QTest::newRow("DisplayClose of another display")
        << ScreenHost::document("<Control type=\"DisplayClose\" display=\"DSPC\"/>") << false << false;
    QTest::newRow("main menu LGDSP975") << displayXml(QStringLiteral("LGDSP975"), QStringLiteral("F9")) << true << true;
    QTest::newRow("main-menu flag") << displayXml(QStringLiteral("LGDSP001"), QStringLiteral("F9"), QStringLiteral(" mainMenu=\"\""))
                                    << true << true;
    QTest::newRow("menu LGDSP835") << displayXml(QStringLiteral("LGDSP835"), QStringLiteral("F9")) << false << false;
    QTest::newRow("other display") << displayXml(QStringLiteral("LGDSP001"), QStringLiteral("F9")) << false << false;
}

void tst_HostDialogue::temporaryDataIsCleaned()
{
    QFETCH(QByteArray, telegram);
    QFETCH(bool, firstCleaned);
    QFETCH(bool, secondCleaned);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    UserProfile *profile = session->getUserProfile();
    QVERIFY(profile);
    TableProfile *first = profile->getTableProfile(QStringLiteral("USER"), QStringLiteral("DSPA"), QStringLiteral("FA"),
                                                   QStringLiteral("SFL1"), QStringLiteral("T"));
    TableProfile *second = profile->getTableProfile(QStringLiteral("USER"), QStringLiteral("DSPB"), QStringLiteral("FB"),
                                                    QStringLiteral("SFL1"), QStringLiteral("T"));
    first->setLastRow(4);
    second->setLastRow(7);
    const int in = session->getTelegramCountIn();
    mHost.sendToSessions(telegram);
    ZAV_TRY_COMPARE(session->getTelegramCountIn(), in + 1);
    QCOMPARE(first->getLastRow(), firstCleaned ? -1 : 4);
    QCOMPARE(second->getLastRow(), secondCleaned ? -1 : 7);
}

void tst_HostDialogue::profileOfAScreenIsCached_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("two tables") << QStringLiteral("<USRPRF><TABLEPROFILE name=\"A\" fmt=\"SFLA\"/>"
                                                  "<TABLEPROFILE name=\"B\" sfl=\"SFLB\"/></USRPRF>")
                                << QStringList{QStringLiteral("A:SFLA"), QStringLiteral("B:SFLB")};
    QTest::newRow("bare table profile") << QStringLiteral("<USRPRF name=\"A\" fmt=\"SFLA\"></USRPRF>")
                                        << QStringList{QStringLiteral("A:SFLA")};
    QTest::newRow("no profile") << QString() << QStringList();
    // A profile is the first one the bytes of the telegram hold, in a comment too; it is read
    // within the bounds of a DOM document: one of 30,000 levels (which once overflowed the DOM
    // parser's stack) or nested deeper than a DOM document may be is no profile.
    QTest::newRow("a profile of 30,000 levels in a comment")
        << QStringLiteral("<!--<USRPRF>%1</USRPRF>--><Label Name=\"L\"/>").arg(QString::fromLatin1(ZavTest::nested("a", 30000)))
        << QStringList();
    QTest::newRow("a profile in a comment before the real one")
        << QStringLiteral("<!--<USRPRF><TABLEPROFILE name=\"C\" fmt=\"SFLC\"/></USRPRF>-->"
                          "<USRPRF><TABLEPROFILE name=\"A\" fmt=\"SFLA\"/></USRPRF>")
        << QStringList{QStringLiteral("C:SFLC")};
    QTest::newRow("a profile nested deeper than a DOM document")
        << QStringLiteral("<USRPRF><TABLEPROFILE name=\"A\" fmt=\"SFLA\">%1</TABLEPROFILE></USRPRF>")
               .arg(QString::fromLatin1(ZavTest::nested("a", 300)))
        << QStringList();
    QTest::newRow("a profile at the DOM document's depth")
        << QStringLiteral("<USRPRF><TABLEPROFILE name=\"A\" fmt=\"SFLA\">%1</TABLEPROFILE></USRPRF>")
               .arg(QString::fromLatin1(ZavTest::nested("a", 254)))
        << QStringList{QStringLiteral("A:SFLA")};
}

void tst_HostDialogue::profileOfAScreenIsCached()
{
    QFETCH(QString, body);
    QFETCH(QStringList, tables);
    COMGUISES *session = newSession();
    ESTABLISH(session);
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    ZavTest::AtOnceTimer timer;
    mHost.sendToSessions(displayXml(QStringLiteral("DSPP"), QStringLiteral("FMTP"), QString(), body));
    ZAV_TRY_COMPARE(widgets.size(), 1);
    QVERIFY2(timer.within(5), qPrintable(QStringLiteral("the display after %1").arg(timer.said())));
    // Filed under the display's user, file and format, not under the logon name.
    QCOMPARE(cachedTables(session->getUserProfile(), QStringLiteral("USER"), QStringLiteral("DSPP"), QStringLiteral("FMTP")),
             tables);
    QCOMPARE(cachedTables(session->getUserProfile(), QStringLiteral("anna"), QStringLiteral("DSPP"), QStringLiteral("FMTP")),
             QStringList());
}

void tst_HostDialogue::temporaryDataGoesAheadOfTheReturnData()
{
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    mHost.setLoginAnswers({SessionReply::display(displayXml(QStringLiteral("DSP7"), QStringLiteral("MAIN"), QString(),
                                                            QStringLiteral("<Button Name=\"B1\" fld=\"SEL\" type=\"CF\" aval=\"X\"/>")))});
    COMGUISES *session = newSession();
    ESTABLISH(session);
    UserProfile *profile = session->getUserProfile();
    profile->getTableProfile(QStringLiteral("USER"), QStringLiteral("DSP7"), QStringLiteral("MAIN"), QStringLiteral("SFL7"),
                             QStringLiteral("T"))
        ->setLastRow(2);
    // A table of another display keeps its state to itself.
    profile->getTableProfile(QStringLiteral("USER"), QStringLiteral("DSP8"), QStringLiteral("MAIN"), QStringLiteral("SFL8"),
                             QStringLiteral("T"))
        ->setLastRow(5);
    auto *button = session->getCurrentDisplay()->findChild<ZAVPushButton *>(QStringLiteral("B1"));
    QVERIFY(button);
    connect(button, qOverload<ZAVCommonObject::RequestType>(&ZAVPushButton::triggerDisplayRequest), session,
            qOverload<ZAVCommonObject::RequestType>(&COMGUISES::sendReturnData));
    button->click();
    ZAV_TRY_VERIFY(!session->getLastTelegramData().isEmpty());
    const QByteArray data = session->getLastTelegramData();
    ZAV_TRY_VERIFY(!mHost.telegrams().isEmpty() && mHost.telegrams().last().payload == data);
    const QList<SessionTelegram> sent = mHost.telegrams();
    QCOMPARE(telegramsOf(QStringLiteral("TemporaryData")).size(), 1);
    // The table's state goes right before the data (a keep-alive aside).
    int at = sent.size() - 2;
    while (at > 0 && sent.at(at).controlType == QLatin1String("KeepAlive"))
        --at;
    QVERIFY(at >= 0);
    const SessionTelegram temporary = sent.at(at);
    QCOMPARE(temporary.controlType, QStringLiteral("TemporaryData"));
    QDomDocument document;
    QVERIFY(document.setContent(temporary.payload));
    const QDomElement format = document.documentElement().firstChildElement(QStringLiteral("FormatData"));
    QCOMPARE(format.attribute(QStringLiteral("Name")), QStringLiteral("SFL7"));
    QCOMPARE(format.attribute(QStringLiteral("lastRow")), QStringLiteral("3"));
    QCOMPARE(session->getDisplayInProgress(), QStringLiteral("DSP7"));
}

void tst_HostDialogue::refusedProfileTelegramDropsTheProfile()
{
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    mHost.setLoginAnswers({SessionReply::display(displayXml(QStringLiteral("DSP9"), QStringLiteral("FMT9"), QString(),
                                                            QStringLiteral("<USRPRF><TABLEPROFILE name=\"T1\" fmt=\"OLD\"/></USRPRF>")))});
    COMGUISES *session = newSession();
    ESTABLISH(session);
    UserProfile *profile = session->getUserProfile();
    const QString user = QStringLiteral("USER"), dds = QStringLiteral("DSP9"), fmt = QStringLiteral("FMT9");
    QCOMPARE(cachedTables(profile, user, dds, fmt), QStringList{QStringLiteral("T1:OLD")});
    profile->getTableProfile(user, QStringLiteral("DSPX"), fmt, QStringLiteral("SFLX"), QStringLiteral("T1"));

    session->sendReturnData();
    QCOMPARE(session->getDisplayInProgress(), dds);
    // The table's changed settings for the display whose data are on their way.
    profile->requestSetUserProfile(profile->getTableProfile(user, dds, fmt, QStringLiteral("OLD"), QStringLiteral("T1")));
    session->sendErrorMessage(QStringLiteral("X"), QStringLiteral("fence"));
    ZAV_TRY_COMPARE(telegramsOf(QStringLiteral("Error")).size(), 1);
    QCOMPARE(telegramsOf(QStringLiteral("UserProfile")).size(), 0);
    QCOMPARE(cachedTables(profile, user, dds, fmt), QStringList());
    QCOMPARE(cachedTables(profile, user, QStringLiteral("DSPX"), fmt), QStringList{QStringLiteral("T1:SFLX")});

    // The next screen of the display brings the stored profile into a fresh entry.
    QSignalSpy widgets(session, &COMGUISES::changeWidget);
    ownShownDisplays(session);
    mHost.sendToSessions(displayXml(dds, fmt, QString(), QStringLiteral("<USRPRF><TABLEPROFILE name=\"T1\" fmt=\"NEW\"/></USRPRF>")));
    ZAV_TRY_COMPARE(widgets.size(), 1);
    QCOMPARE(cachedTables(profile, user, dds, fmt), QStringList{QStringLiteral("T1:NEW")});
}

// A telegram the channel could not read is logged with what came of it: its secrets masked, on
// one line (a binary length field and line ends as escapes), and cut to a log line's measure.
void tst_HostDialogue::faultyDataIsLoggedMaskedOnOneLineAndBounded()
{
    const ZavTest::LogCapture log(mLogs.path(), WARNING);
    auto faultyLines = [&log]() {
        QStringList found;
        for (const QString &line : log.text().split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("|Faulty data: START>")))
                found << line;
        return found;
    };
    const int before = faultyLines().size();

    COMGUISES *session = newSession();
    // A length field whose first byte is 0: the rest of the data is logged all the same.
    COMData data(QByteArray("\x00\x7f\x02\x03<ROOT>\n<PASSWORD>geheim1</PASSWORD>\t<USER>anna</USER>", 57)
                     + QByteArray(5000, 'x') + QByteArray("</ROOT>"),
                 false);
    data.setDataStates(COMDataContainer::DataError);
    data.setMessage(QStringLiteral("Data length isn't correct. Data Length: '2130706690' Host: (127.0.0.1:1) (Nr. 1)"));
    session->slotReceiveData(COMDataContainer::DataError, data);

    const QStringList lines = faultyLines();
    QCOMPARE(lines.size(), before + 1);
    const QString line = lines.last();
    QVERIFY2(line.contains(QStringLiteral("|Faulty data: START>\\x00\\x7f\\x02\\x03<ROOT>\\n<PASSWORD>********</PASSWORD>"
                                          "\\t<USER>anna</USER>xxx")),
             qPrintable(line.left(300)));
    QVERIFY(!line.contains(QStringLiteral("geheim1")));
    // Cut: the end of the data is not there, the line says how much was left out.
    QVERIFY2(line.contains(QRegularExpression(QStringLiteral("x\\.\\.\\. \\(\\d+ more characters\\)<<END \\| file: "))),
             qPrintable(line.right(200)));
    QVERIFY(!line.contains(QStringLiteral("</ROOT>")));
    QVERIFY2(line.size() < 1300, qPrintable(QString::number(line.size())));
}

// A login answer the session cannot frame whose bytes end inside a ticket: the line that shows
// what came has the ticket masked up to the end of what came, and no line holds any of it.
void tst_HostDialogue::faultyDataCutInsideASecretIsMasked()
{
    const ZavTest::LogCapture log(mLogs.path(), WARNING);
    auto faultyLine = [&log]() {
        for (const QString &line : log.text().split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("|Faulty data: START>")) && line.contains(QLatin1String("<ROOT><TICKET>")))
                return line;
        return QString();
    };
    QByteArray length(4, '\0');
    qToBigEndian(quint32(0x7fffffff), reinterpret_cast<uchar *>(length.data()));
    mHost.setLoginAnswers({SessionReply::bytes(length + "<ROOT><TICKET>T-4711-secr", false)});
    COMGUISES *session = newSession();
    noLogonDialog(session);
    session->slotStartSession();
    ZAV_TRY_VERIFY(!faultyLine().isEmpty());
    const QString line = faultyLine();
    QVERIFY2(line.contains(QStringLiteral("|Faulty data: START>\\x7f")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("<ROOT><TICKET>********<<END")), qPrintable(line));
    QVERIFY2(!log.text().contains(QStringLiteral("T-4711")), qPrintable(line));
}

// What the host sent, as the session logs it at the debug level and on a failed transformation:
// masked, each on one line and cut at the excerpt's bound.
void tst_HostDialogue::receivedTelegramsLoggedMaskedOnOneLine_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<QString>("marker");
    const QByteArray text = "first line\nsecond line\r\n" + QByteArray(3000, 'x');
    const QByteArray transformed =
        "<KRT><DataOut d=\"LOGDSP1\" f=\"LF1\"><Text>" + text + "</Text><PASSWORD>geheim9</PASSWORD></DataOut>"
        "<fileXSLtoTC><xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/DataOut\"><SubDisplay Name=\"X\" dds=\"{@d}\" fmt=\"{@f}\"><xsl:comment>"
        "<xsl:value-of select=\"Text\"/></xsl:comment></SubDisplay></xsl:template></xsl:stylesheet></fileXSLtoTC></KRT>";
    const QByteArray broken = "<KRT><DataOut d=\"A\"><Text>" + text + "</Text><PASSWORD>geheim9</PASSWORD></DataOut>"
                              "<fileXSLtoTC><xsl:broken\n" + text + "</fileXSLtoTC></KRT>";
    const QByteArray dynamic = "<SubDisplay Name=\"D\" dds=\"LOGDSP2\" fmt=\"LF2\" user=\"anna\"><Label Name=\"L1\" T=\"x\"/>"
                               "<DynDisplay folder=\"device\"><SubDisplay Name=\"D\"><!--" + text
                               + "--><PASSWORD>geheim9</PASSWORD></SubDisplay></DynDisplay></SubDisplay>";
    QTest::newRow("a display's data") << transformed << QStringLiteral("|Data received: START>>");
    QTest::newRow("the transformation's output") << transformed
                                                 << QStringLiteral("|Transformation succeeded. Output XML: START>>");
    QTest::newRow("the data of a failed transformation") << broken << QStringLiteral("|Faulty transformation XML: START>>");
    QTest::newRow("the style sheet of a failed transformation")
        << broken << QStringLiteral("|Faulty transformation XSL (KRT to Viskor): START>>");
    QTest::newRow("a dynamic display") << ScreenHost::document(dynamic)
                                       << QStringLiteral("|Received DynamicDisplay (KRT to Viskor): START>>");
}

void tst_HostDialogue::receivedTelegramsLoggedMaskedOnOneLine()
{
    QFETCH(QByteArray, telegram);
    QFETCH(QString, marker);
    const ZavTest::LogCapture log(mLogs.path(), DEBUG);
    auto markedLine = [&log, &marker]() {
        for (const QString &line : log.text().split(QLatin1Char('\n')))
            if (line.contains(marker) && line.contains(QLatin1String("first line")))
                return line;
        return QString();
    };
    COMGUISES *session = newSession();
    ESTABLISH(session);
    mHost.sendToSessions(telegram);
    ZAV_TRY_VERIFY(!markedLine().isEmpty());
    const QString line = markedLine();
    QVERIFY2(line.contains(QStringLiteral("first line\\nsecond line\\")), qPrintable(line.left(300)));
    QVERIFY2(line.contains(QRegularExpression(QStringLiteral("x\\.\\.\\. \\(\\d+ more characters\\)<<END"))),
             qPrintable(line.right(200)));
    QVERIFY2(line.size() < 1300, qPrintable(QString::number(line.size())));
    QVERIFY(!log.text().contains(QStringLiteral("geheim9")));
}

namespace {
QByteArray utf16le(const QByteArray &ascii)
{
    QByteArray bytes;
    for (const char c : ascii)
        bytes.append(c).append('\0');
    return bytes;
}
} // namespace

// What the host sent, as the session logs it: a secret cut by a read stays masked in the next
// read of the connection, 16-bit text is read as 16-bit text before it is masked.
void tst_HostDialogue::receivedBytesLoggedWithoutTheirSecrets_data()
{
    QTest::addColumn<QByteArrayList>("answer"); // the logon answer, in reads 300 ms apart
    QTest::addColumn<QByteArray>("display");    // then sent to the established session
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("secret"); // of this row only: the log folder holds the rows before

    const QByteArray broken("\xff\xff\xff\xfb"); // a length of -5
    QTest::newRow("a ticket cut over two reads")
        << QByteArrayList{broken + "<ROOT><TICKET>T-9181-secr", "et-S9181ND-and-more"} << QByteArray()
        << QStringLiteral("|Faulty data: START>********<<END")
        << QStringLiteral("9181");
    QTest::newRow("a ticket cut over two reads, its end tag in the second")
        << QByteArrayList{broken + "<ROOT><TICKET>T-9182-secr", "et-S9182ND</TICKET></ROOT>"} << QByteArray()
        << QStringLiteral("|Faulty data: START>********</TICKET></ROOT><<END")
        << QStringLiteral("9182");
    QTest::newRow("a token attribute cut over two reads")
        << QByteArrayList{broken + "<ROOT><LOGIN TOKEN=\"T-9183-secr", "et-S9183ND\" user=\"anna\"/></ROOT>"} << QByteArray()
        << QStringLiteral("|Faulty data: START>********\" user=\"anna\"/></ROOT><<END")
        << QStringLiteral("9183");
    QTest::newRow("a 16-bit answer at ERROR")
        << QByteArrayList{broken + utf16le("<ROOT><TICKET>T-9184-secret</TICKET><USER>anna</USER></ROOT>")}
        << QByteArray()
        << QStringLiteral("|Faulty data: START>\\xff\\xff\\xff\\xfb<ROOT><TICKET>********</TICKET><USER>anna</USER></ROOT><<END")
        << QStringLiteral("9184");
    QTest::newRow("a 16-bit display at DEBUG")
        << QByteArrayList() << utf16le("<KRT><DataOut><PASSWORD>T-9185-secret</PASSWORD><USER>anna</USER></DataOut></KRT>")
        << QStringLiteral("|Data received: START>><KRT><DataOut><PASSWORD>********</PASSWORD><USER>anna</USER>")
        << QStringLiteral("9185");
}

void tst_HostDialogue::receivedBytesLoggedWithoutTheirSecrets()
{
    QFETCH(QByteArrayList, answer);
    QFETCH(QByteArray, display);
    QFETCH(QString, shown);
    QFETCH(QString, secret);
    const ZavTest::LogCapture log(mLogs.path(), DEBUG);
    // One line for each read.
    const QString marker = shown.left(shown.indexOf(QLatin1String("START>")) + 6);
    int linesBefore = log.text().count(marker);
    ZavHostSim::HostSimulator *host = mHost.screenHost()->simulator();
    const ZavHostSim::Options before = host->options();
    const auto restore = qScopeGuard([host, before] { host->setOptions(before); });
    COMGUISES *session = newSession();
    if (!answer.isEmpty()) {
        ZavHostSim::Options pieces = before;
        pieces.chunkSize = answer.first().size();
        pieces.chunkDelayMs = 300;
        host->setOptions(pieces);
        mHost.setLoginAnswers({SessionReply::bytes(answer.join())});
        noLogonDialog(session);
        session->slotStartSession();
    } else {
        ESTABLISH(session);
        linesBefore = log.text().count(marker);
        mHost.sendToSessions(display);
    }
    ZAV_TRY_VERIFY(log.text().count(marker) >= linesBefore + qMax(1, answer.size()));
    const QString text = log.text();
    QVERIFY2(text.contains(shown), qPrintable(text.right(2000)));
    QVERIFY2(!text.contains(secret), qPrintable(text.right(2000)));
}

#include "tst_hostdialogue.moc"
