// An output-queue connection against the host simulator: connection string and header, the
// LOGIN per kind, logon answers, retries and give-up, socket loss, watchdog, closing, and the
// intake of jobs with confirmations, errors and print-server senders. Built twice: as a console
// and as a GUI process, which differ where a refused first logon is concerned.
#include "commultiserver.h"
#include "handlingjobdata.h"
#include "logfolder.h"
#include "outqhost.h"
#include "logfilethread.h"
#include "logmodule.h"
#include "outqconnection.h"
#include "testsupport.h"
#include "threadprtjoblist.h"
#include "typhorctrl.h"
#include "zavconfig.h"

#include <QApplication>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace ZavHostSim;

namespace {

// The owner that a connection reports to; a print manager's own connection hands it its data.
class Owner : public QObject
{
    Q_OBJECT
public:
    // A guarded pointer, because a connection can be deleted while data for it are still queued.
    // It turns null then, and incomingData drops what arrives late.
    QPointer<OutqConnection> connection;
    // Tests wait on this count to learn that the logon has been decided, whether it was accepted
    // or refused.
    int changes = 0;
public slots:
    void slotConnectionChanged() { ++changes; }
    // Takes the main channel's data in openConnection and passes them on, so the connection
    // receives them by a call from its owner.
    void incomingData(COMDataContainer::DataStates states, COMData data)
    {
        if (connection)
            connection->incomingData(states, data);
    }
};

// Records the order of what the intake does.
class RecordingConnection : public OutqConnection
{
    Q_OBJECT
public:
    using OutqConnection::OutqConnection;
    // Not owned. It is null until openConnection sets it, and without it the class behaves like
    // its base.
    QStringList *events = nullptr;
    // Notes the confirmation before it is sent, so its place in the list shows where the intake
    // decided to confirm, even if sending fails.
    bool sendConfirmation() override
    {
        if (events)
            events->append(QStringLiteral("confirm"));
        return OutqConnection::sendConfirmation();
    }
};

// The status is inserted unescaped, so a test can pass markup such as "&#52;" and the host sends
// exactly those bytes.
QByteArray loginAnswer(const QByteArray &status, bool endTag = true)
{
    return "<RESPONSE><LOGINSTATUS><STATUS>" + status + (endTag ? "</STATUS></LOGINSTATUS>" : "") + "</RESPONSE>";
}

// Builds a job that is complete by default. Extra settings go in behind OUTPUT, and the sections
// can be replaced: failedData leaves out the XSL part that way. The values return in the checks,
// for example INV, Q1 and 5 as "INV-Q1-ID5" in the feedback.
QByteArray jobDocument(const QByteArray &extra = QByteArray(), const QByteArray &sections = "<XSL>s</XSL><XML>d</XML>")
{
    return "<PRTJOB><SETTINGS><OUTQ>Q1</OUTQ><PRINTER>P1</PRINTER><LFDN>5</LFDN><LAYOUT>INV</LAYOUT>"
           "<OUTPUT>PDF</OUTPUT>" +
           extra + "</SETTINGS>" + sections + "</PRTJOB>";
}

// Tells the two builds apart at run time: the GUI build runs under a QApplication, the console
// build under a plain QCoreApplication, for which the cast gives null.
bool isGui()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

// Each row gets its own host, owner and configuration from init(), and cleanup() takes them down
// again. A test sets mStatus, mAnswer or mAnswerLogin first, because openConnection() turns them
// into the host's reply before it creates the connection.
class tst_OutqConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connectionString_data();
    void connectionString();
    void loginPerKind_data();
    void loginPerKind();
    void logonAnswers_data();
    void logonAnswers();
    void refusedFirstLogon_data();
    void refusedFirstLogon();
    void outqGivesUpAfterTenFailures();
    void unansweredLogin();
    void socketLoss_data();
    void socketLoss();
    void watchdogExpiry();
    void closeInStates();
    void keepAlives_data();
    void keepAlives();
    void keepAlivesAtAnInterval();
    void keepAliveAfterTheCloseIsNotConfirmed();
    void jobIntake_data();
    void jobIntake();
    void invalidSettingsAndNoJob();
    void failedData();
    void channelErrorJob();
    void channelErrorDataMaskedOnOneLine_data();
    void channelErrorDataMaskedOnOneLine();
    void secretCutByAReadStaysMaskedInTheNext_data();
    void secretCutByAReadStaysMaskedInTheNext();
    void errorJobsOfTwoThreads();
    void printServerSender();
    void jobReachesTheJobList();
    void printServerClientEndToEnd();
    void multiServerGoesWhereNoLoopRunsAnyMore();

private:
    RecordingConnection *openConnection(int kind, const QString &name = QStringLiteral("MGR"),
                                 const QByteArray &outq = QByteArray("Q1"));
    QList<Telegram> logins() const;
    int confirmations() const;
    void push(const QByteArray &payload, bool zipped = false) { mHost->pushJob(payload, zipped); }
    QString logText();

    QTemporaryDir mDir;
    ZavTest::LogFolder mLogs;
    // Both configurations are handed to TyphorCTRL as plain pointers, so they must stay alive
    // until cleanup() has replaced those pointers with null.
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    std::unique_ptr<OutqHost> mHost;
    std::unique_ptr<Owner> mOwner;
    // Guarded, since the connection is a child of mOwner and some tests delete it themselves.
    // Deleting the null pointer in cleanup() then does nothing.
    QPointer<RecordingConnection> mConnection;
    // Either a single status character or one of the words "noend" and "comment", which select
    // special replies in openConnection().
    QByteArray mStatus;
    // A complete answer in place of one built from mStatus. As long as it is empty, mStatus
    // decides.
    QByteArray mAnswer;
    // False keeps the host silent after a LOGIN, whatever mStatus and mAnswer hold.
    bool mAnswerLogin = true;
    QStringList mEvents;
};

void tst_OutqConnection::initTestCase()
{
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
    // The signals carry a PrtJob, and QSignalSpy can store the argument only if its type is known
    // to the meta type system.
    qRegisterMetaType<PrtJob>("PrtJob");
}

void tst_OutqConnection::init()
{
    // Intake only: complete jobs stay with the job list, no transformation thread takes them.
    ThreadPrtJobList::setTransformFactory([](const QByteArray &, ThreadPrtJobList *) -> QThread * { return nullptr; });
    // The temporary folder lasts for the whole run, so a running number gives each row a plugin
    // folder and configuration files of its own.
    static int number = 0;
    ++number;
    // The timings are static and outlive a row. Setting them here each time undoes what
    // unansweredLogin and keepAlivesAtAnInterval change, and the small values let retries and
    // timeouts happen within the tests' waits.
    OutqConnection::Timings t;
    t.watchdog = 400;
    t.reconnect = 100;
    t.closeRetry = 50;
    t.loginRetry = 20;
    t.loginAnswer = 400;
    OutqConnection::setTimings(t);
    const QString plugin = mDir.filePath(QStringLiteral("plugin%1").arg(number));
    QDir().mkpath(plugin);
    TyphorCTRL ctrl;
    ctrl.setPluginPath(plugin);
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global%1.xml").arg(number)));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance%1.xml").arg(number)));
    // The last part of the prefix, PRT1, is the name that loginPerKind expects as the user of the
    // LOGIN.
    mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/PRT1"));
    ctrl.setConfig(mGlobal.get(), mInstance.get());

    mHost = std::make_unique<OutqHost>();
    mStatus = "4";
    mAnswer.clear();
    mAnswerLogin = true;
    // The host has to run before its port is read for the configuration below, and the
    // configuration has to be filled before a connection is built from it.
    QVERIFY(mHost->start());
    mGlobal->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost->port()));
    mGlobal->setValue(QStringLiteral("Version"), QStringLiteral("V9"));
    mOwner = std::make_unique<Owner>();
    mEvents.clear();
}

void tst_OutqConnection::cleanup()
{
    ThreadPrtJobList::setTransformFactory({});
    // The connection goes first, while its owner, the host and the configuration still exist. Its
    // destructor may have to close a channel that is in the middle of a logon.
    delete mConnection.data();
    mOwner.reset();
    mHost->stop();
    mHost.reset();
    TyphorCTRL ctrl;
    // Clears the shared pointers before the two configurations are destroyed, otherwise they would
    // point to freed objects.
    ctrl.setConfig(nullptr, nullptr);
    mInstance.reset();
    mGlobal.reset();
}

QString tst_OutqConnection::logText()
{
    // The log is written by a thread of its own, so its pending lines must reach the files before
    // they are read. If that does not happen, the result is an empty text.
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    // Collects the log files of all subfolders. The folder is shared by the whole run, so the text
    // also holds lines of earlier rows, and callers that count must take the state from before
    // their own action.
    QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += QString::fromUtf8(ZavTest::readFile(it.next()));
    return all;
}

// Prepares the host's reply, creates the connection and starts the logon, without waiting for its
// outcome. Callers wait for the state or the owner's count.
RecordingConnection *tst_OutqConnection::openConnection(int kind, const QString &name, const QByteArray &outq)
{
    // Static because the connection keeps a pointer to it beyond this call. Taking a job must not
    // advance it: jobIntake expects the number 100 in each of its rows.
    static qint64 counter = 100;
    // The order decides: silence wins over a complete answer, and a complete answer wins over the
    // status.
    if (!mAnswerLogin)
        mHost->setLoginReply(OutqHost::LoginReply::Silence);
    else if (!mAnswer.isEmpty())
        mHost->setLoginAnswer(mAnswer);
    else if (mStatus == "noend")
        mHost->setLoginReply(OutqHost::LoginReply::MissingEndTag, '4');
    else if (mStatus == "comment")
        mHost->setLoginReply(OutqHost::LoginReply::CommentedStatus, '4');
    else
        mHost->setLoginReply(OutqHost::LoginReply::Status, mStatus.at(0));
    RecordingConnection *c = nullptr;
    // The print manager's own connection is built without a name or an output queue; the name goes
    // to createMultiServer below instead.
    if (kind == OutqConnection::PrtMngConnection)
        c = new RecordingConnection(&counter, mOwner.get());
    else
        c = new RecordingConnection(kind, name, outq, &counter, mOwner.get());
    c->events = &mEvents;
    mOwner->connection = c;
    mConnection = c;
    // Connected before the logon starts, so that no event is missed. Signals of the connection's
    // own thread call these lambdas directly, which makes the order in mEvents the order of
    // emission.
    QObject::connect(c, &OutqConnection::signPreparePrtJob, this, [this] { mEvents << QStringLiteral("prepare"); });
    QObject::connect(c, &OutqConnection::signFinishedPrtJob, this, [this] { mEvents << QStringLiteral("finished"); });
    QObject::connect(c, &OutqConnection::signChangePrtJobStatus, this, [this] { mEvents << QStringLiteral("status"); });
    if (kind == OutqConnection::PrtMngConnection) {
        // The job list creates the main channel itself and starts it through the connection.
        COMMultiServer *channel = c->createMultiServer(OutqConnection::PrtMngConnection, name, name.toLatin1());
        // Queued like the two connections below, so the slots run from this thread's event loop
        // and not inside the channel's call. The data take the way through the owner, info and
        // socket state go straight to the connection.
        QObject::connect(channel, &COMMultiServer::signalReceiveData, mOwner.get(), &Owner::incomingData,
                         Qt::QueuedConnection);
        QObject::connect(channel, &COMMultiServer::signalInfo, c, &OutqConnection::comInfo, Qt::QueuedConnection);
        QObject::connect(channel, &COMMultiServer::signalSocketStateChanged, c, &OutqConnection::stateChanged,
                         Qt::QueuedConnection);
        c->startMultiServer();
    } else {
        c->establishConnection();
    }
    return c;
}

QList<Telegram> tst_OutqConnection::logins() const
{
    return mHost->logins();
}

int tst_OutqConnection::confirmations() const
{
    return mHost->confirmationCount();
}

// ---------------------------------------------------------------------------------------------

void tst_OutqConnection::connectionString_data()
{
    QTest::addColumn<bool>("ssl");
    QTest::addColumn<bool>("missing");
    QTest::newRow("plain") << false << false;
    QTest::newRow("ssl") << true << false;
    QTest::newRow("settings missing") << false << true;
}

// Builds a channel without starting it, so the connection stays unconnected, and checks the
// settings twice: on the channel itself and in the log line that names them.
void tst_OutqConnection::connectionString()
{
    QFETCH(bool, ssl);
    QFETCH(bool, missing);
    if (ssl)
        mGlobal->setValue(QStringLiteral("UseSSL"), true);
    // Empties the global settings. Host, port and customer then appear without a value, while the
    // session name still comes from the constructor's argument.
    if (missing)
        mGlobal->remove(QString());
    qint64 counter = 0;
    OutqConnection c(1, QStringLiteral("MGR"), QByteArray("Q1"), &counter, mOwner.get());
    COMMultiServer *channel = c.createMultiServer(OutqConnection::PrtMngOutq, QStringLiteral("MGR"), "Q1");
    QVERIFY(channel);
    QCOMPARE(c.getConState(), int(OutqConnection::ConNotConnected));
    QCOMPARE(channel->getSsl(), ssl);
    QCOMPARE(channel->getConnectionTimeout(), 5000);
    QCOMPARE(channel->getTransferTimeout(), 5000);
    QVERIFY(channel->getDeleteZipFlag());
    QCOMPARE(channel->getUrl().host(), missing ? QString() : QStringLiteral("127.0.0.1"));
    // With the settings missing the expected text ends behind "CUSTOMER=", since the check looks
    // for a part of the log and the start of the line is enough.
    const QString expected = missing ? QStringLiteral("Start multiserver connection: HOST= PORT= SESSION=MGR CUSTOMER= ")
                                     : QStringLiteral("Start multiserver connection: HOST=127.0.0.1 PORT=%1 SESSION=MGR "
                                                      "CUSTOMER=V9 CONNECTIONTIMEOUT=5000 TRANSFERTIMEOUT=5000 SRVUSRJOB "
                                                      "DELZIPFLAG%2")
                                           .arg(mHost->port())
                                           .arg(ssl ? QStringLiteral(" SSL") : QString());
    QVERIFY2(logText().contains(expected), qPrintable(expected));
}

// The session attribute names the print manager for kind 0 and the output queue for kinds 1 and 2.
// OUTQID is empty for kind 0.
void tst_OutqConnection::loginPerKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("outq");
    QTest::addColumn<QByteArray>("login");
    const QByteArray head = "<KRTSRVRQS jobtype=\"USR\" zip=\"0\" user=\"PRT1\" session=\"";
    QTest::newRow("print manager") << 0 << "MGR" << QByteArray()
                                   << head + "MGR\" date=\"2009\"><REQUEST><LOGIN><TYP>0</TYP><PRTMNG>MGR</PRTMNG>"
                                             "<OUTQID></OUTQID></LOGIN></REQUEST></KRTSRVRQS>";
    QTest::newRow("output queue") << 1 << "MGR" << QByteArray("Q1")
                                  << head + "Q1\" date=\"2009\"><REQUEST><LOGIN><TYP>1</TYP><PRTMNG>MGR</PRTMNG>"
                                            "<OUTQID>Q1</OUTQID></LOGIN></REQUEST></KRTSRVRQS>";
    // The name passed in must not reach the host: for this kind the output queue SQ fills the
    // session, PRTMNG and OUTQID alike.
    QTest::newRow("print session") << 2 << "IGNORED" << QByteArray("SQ")
                                   << head + "SQ\" date=\"2009\"><REQUEST><LOGIN><TYP>2</TYP><PRTMNG>SQ</PRTMNG>"
                                             "<OUTQID>SQ</OUTQID></LOGIN></REQUEST></KRTSRVRQS>";
    // Both names go into attributes and elements, so the characters that XML reserves must be
    // replaced: Q"<1 becomes Q&quot;&lt;1, and M&G becomes M&amp;G.
    QTest::newRow("names escaped") << 1 << "M&G" << QByteArray("Q\"<1")
                                   << head + "Q&quot;&lt;1\" date=\"2009\"><REQUEST><LOGIN><TYP>1</TYP>"
                                             "<PRTMNG>M&amp;G</PRTMNG><OUTQID>Q&quot;&lt;1</OUTQID></LOGIN>"
                                             "</REQUEST></KRTSRVRQS>";
}

void tst_OutqConnection::loginPerKind()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QByteArray, outq);
    QFETCH(QByteArray, login);
    openConnection(kind, name, outq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    const QList<Telegram> sent = logins();
    // One logon must send exactly one LOGIN. A second telegram would mean that the connection had
    // already tried again.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().header, Codec::header("KRTPRT", "PRTMNG", "V01R01M01", "PRTOUTQ"));
    QVERIFY(mHost->headersValid());
    QCOMPARE(sent.first().payload, login);
}

void tst_OutqConnection::logonAnswers_data()
{
    // The answer's status is found by its bytes: the byte behind the first "<LOGINSTATUS><STATUS>"
    // wherever it stands, with "</STATUS></LOGINSTATUS>" somewhere in the answer; "0" or no start
    // tag refuses the logon. The answer is not read as XML.
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("state");
    // A bit set: 1 stands for feedback and 2 for confirmations. Status 2 gives 1, status 3 gives 2
    // and status 4 gives 3.
    QTest::addColumn<int>("features");
    // An empty answer makes openConnection fall back to the status column.
    const QByteArray none;
    QTest::newRow("status 0 fails") << QByteArray("0") << none << int(OutqConnection::ConNotConnected) << 0;
    QTest::newRow("status 1: no features") << QByteArray("1") << none << int(OutqConnection::ConConnected) << 0;
    QTest::newRow("status 2: feedback") << QByteArray("2") << none << int(OutqConnection::ConConnected) << 1;
    QTest::newRow("status 3: confirmations") << QByteArray("3") << none << int(OutqConnection::ConConnected) << 2;
    QTest::newRow("status 4: both") << QByteArray("4") << none << int(OutqConnection::ConConnected) << 3;
    // The features come out as 3 although the logon is refused: they are taken from the status
    // byte, and the absence of the end tag does not take them back.
    QTest::newRow("missing end tag fails") << QByteArray("noend") << none << int(OutqConnection::ConNotConnected)
                                           << 3;
    // The first occurrence counts, also inside a comment.
    QTest::newRow("status 4 behind a comment holding status 0")
        << QByteArray("comment") << none << int(OutqConnection::ConNotConnected) << 0;
    QTest::newRow("indented answer: no start tag")
        << none << QByteArray("<RESPONSE>\n <LOGINSTATUS>\n  <STATUS>2</STATUS>\n </LOGINSTATUS>\n</RESPONSE>")
        << int(OutqConnection::ConNotConnected) << 0;
    QTest::newRow("an element behind STATUS: no end tag")
        << none << QByteArray("<RESPONSE><LOGINSTATUS><STATUS>3</STATUS><TEXT>ok</TEXT></LOGINSTATUS></RESPONSE>")
        << int(OutqConnection::ConNotConnected) << 2;
    // The byte behind the start tag is here the "<" of the end tag. It is not "0", so the logon
    // succeeds, and it is none of 2, 3 and 4, so no feature is switched on.
    QTest::newRow("empty STATUS: status character <") << none << loginAnswer("") << int(OutqConnection::ConConnected)
                                                       << 0;
    QTest::newRow("character reference: status character &")
        << none << loginAnswer("&#52;") << int(OutqConnection::ConConnected) << 0;
    QTest::newRow("CDATA: status character <") << none << loginAnswer("<![CDATA[3]]>")
                                               << int(OutqConnection::ConConnected) << 0;
    QTest::newRow("another character: no features") << none << loginAnswer("x") << int(OutqConnection::ConConnected)
                                                     << 0;
    // The status is one byte, so "42" counts as 4 and yields both features.
    QTest::newRow("two characters: the first counts") << none << loginAnswer("42")
                                                      << int(OutqConnection::ConConnected) << 3;
    // Logged masked and on one line: a password that a NUL byte cuts off, the host's line end.
    QTest::newRow("no status; a line end, a password cut off by a NUL byte")
        << none << QByteArray("<RESPONSE>\r\n<MAILAUTHPWD>mailpw\0x", 33) << int(OutqConnection::ConNotConnected) << 0;
}

void tst_OutqConnection::logonAnswers()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, answer);
    QFETCH(int, state);
    QFETCH(int, features);
    mStatus = status;
    mAnswer = answer;
    // Remembers the length of the log so that the checks below look at this row's lines and not at
    // those of earlier logons.
    const int logged = logText().size();
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_VERIFY(mOwner->changes >= 1);
    QCOMPARE(mConnection->getConState(), state);
    QCOMPARE(mConnection->getServerFeatures(), features);
    // The watchdog waits for confirmed traffic, so it may run only on a connection that is logged
    // on and has the confirmation bit. Status 2, with feedback alone, leaves it off.
    QCOMPARE(mConnection->isWatchdogActive(), state == OutqConnection::ConConnected && (features & 2));
    if (state == OutqConnection::ConConnected) {
        QCOMPARE(mOwner->changes, 1);
        QVERIFY(!mConnection->isReconnectPending());
        // One logon, one noted answer, however many containers brought it.
        QCOMPARE(logText().mid(logged).count(QStringLiteral("NOTICE |Receiving new incoming connection")), 1);
    } else {
        // A refused output queue tries again after the reconnect pause.
        ZAV_TRY_VERIFY(logins().size() >= 2);
    }
    // Read again after the wait, so a refused row is checked with its repeated logon included.
    // Neither the password nor a raw carriage return may appear.
    const QString since = logText().mid(logged);
    QVERIFY(!since.contains(QLatin1String("mailpw")));
    QVERIFY(!since.contains(QLatin1Char('\r')));
}

void tst_OutqConnection::refusedFirstLogon_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("print manager") << int(OutqConnection::PrtMngConnection);
    QTest::newRow("print session") << int(OutqConnection::PrintSessionOutq);
}

// Covers the kinds whose refused first logon depends on the process: a GUI hands the refusal to
// the user, a console process has nobody to ask and retries.
void tst_OutqConnection::refusedFirstLogon()
{
    QFETCH(int, kind);
    mStatus = "0";
    openConnection(kind);
    QSignalSpy telegrams(mConnection.data(), &OutqConnection::signSendErrorTelegram);
    ZAV_TRY_VERIFY(mOwner->changes >= 1);
    QCOMPARE(mConnection->getConState(), int(OutqConnection::ConNotConnected));
    if (isGui()) {
        // The user chooses another name; the connection does not retry by itself.
        ZAV_TRY_COMPARE(telegrams.count(), 1);
        // The telegram passes on the host's own answer, so the receiver can see the status that
        // refused the logon.
        QVERIFY(telegrams.at(0).at(0).toByteArray().contains("<LOGINSTATUS><STATUS>0"));
        QVERIFY(!mConnection->isReconnectPending());
    } else {
        QCOMPARE(telegrams.count(), 0);
        ZAV_TRY_VERIFY(logins().size() >= 2);
    }
}

// Each refused logon is followed by the reconnect pause and another attempt. After the tenth the
// output queue ends in ConRemoved, and no further attempt may be pending.
void tst_OutqConnection::outqGivesUpAfterTenFailures()
{
    mStatus = "0";
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConRemoved));
    QCOMPARE(logins().size(), 10);
    QVERIFY(!mConnection->isReconnectPending());
}

void tst_OutqConnection::unansweredLogin()
{
    OutqConnection::Timings t = OutqConnection::timings();
    // Moves the reconnect far beyond the end of the test, so a new logon cannot replace the
    // channel while the test waits for it to disappear.
    t.reconnect = 600000;
    OutqConnection::setTimings(t);
    mAnswerLogin = false;
    openConnection(OutqConnection::PrintSessionOutq);
    ZAV_TRY_COMPARE(logins().size(), 1);
    QCOMPARE(mConnection->getConState(), int(OutqConnection::ConConnecting));
    // A close during the logon waits; the unanswered logon ends it.
    mConnection->closeConnection();
    // The close must not pull the channel away during the logon. It is still there right after the
    // call and goes once the time for the login answer is over.
    QVERIFY(mConnection->getMultiServer());
    ZAV_TRY_VERIFY(!mConnection->getMultiServer());
    // The postponed close leaves ConNotConnected, unlike a close of an established connection,
    // which ends in ConDisconnected.
    QCOMPARE(mConnection->getConState(), int(OutqConnection::ConNotConnected));
}

void tst_OutqConnection::socketLoss_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("logins");
    QTest::newRow("print manager logs on again at once") << int(OutqConnection::PrtMngConnection)
                                                          << int(OutqConnection::ConConnected) << 2;
    QTest::newRow("output queue is given up") << int(OutqConnection::PrtMngOutq) << int(OutqConnection::ConRemoved)
                                              << 1;
    QTest::newRow("print session keeps its state and logs on again by its timer")
        << int(OutqConnection::PrintSessionOutq) << int(OutqConnection::ConConnected) << 2;
}

void tst_OutqConnection::socketLoss()
{
    QFETCH(int, kind);
    QFETCH(int, state);
    QFETCH(int, logins);
    // Status 1 brings no confirmations and therefore no watchdog, so a second logon can come only
    // from the lost socket.
    mStatus = "1";
    openConnection(kind);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    mHost->closeConnections();
    // An output queue does not come back: its state becomes ConRemoved and the first LOGIN remains
    // the only one. The checks for a second logon do not apply.
    if (state == OutqConnection::ConRemoved) {
        ZAV_TRY_COMPARE(mConnection->getConState(), state);
        QCOMPARE(this->logins().size(), 1);
        return;
    }
    // The number of logons is awaited first. A print session stays in ConConnected during the
    // loss, so its state alone would not show that anything had happened.
    ZAV_TRY_COMPARE(this->logins().size(), logins);
    ZAV_TRY_COMPARE(mConnection->getConState(), state);
    // Two connections at the host prove that the second LOGIN came over a new socket.
    QCOMPARE(mHost->connectionCount(), 2);
}

void tst_OutqConnection::watchdogExpiry()
{
    // Status 3 switches confirmations on and with them the watchdog. The host sends no keep-alive
    // here, so the time runs out.
    mStatus = "3";
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    QVERIFY(mConnection->isWatchdogActive());
    // Nothing confirmed arrives: the connection is built anew.
    ZAV_TRY_VERIFY(logins().size() >= 2);
    // A LOGIN repeated on the old socket would not be enough, so the host must also have seen a
    // second connection.
    ZAV_TRY_VERIFY(mHost->connectionCount() >= 2);
    QVERIFY(logText().contains(QStringLiteral("Warning: Timeout on connection to KRT for Outq Q1 detected.")));
}

// Goes through three situations with one connection each: closing after a logon, closing after a
// refusal, and destruction while the answer is still missing.
void tst_OutqConnection::closeInStates()
{
    mStatus = "1";
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    mConnection->closeConnection();
    QCOMPARE(mConnection->getConState(), int(OutqConnection::ConDisconnected));
    QVERIFY(!mConnection->getMultiServer());
    // Disconnected: no logon is tried.
    QVERIFY(!mConnection->tryConnection());
    // A second close finds no channel any more and has to leave the state as it is.
    mConnection->closeConnection();
    QCOMPARE(mConnection->getConState(), int(OutqConnection::ConDisconnected));

    // Not connected: the channel goes, the state stays for a later logon.
    mStatus = "0";
    // Removed by hand because openConnection overwrites mConnection, and the earlier connection
    // would live on as a child of the owner.
    delete mConnection.data();
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConNotConnected));
    mConnection->closeConnection();
    QVERIFY(!mConnection->getMultiServer());
    QCOMPARE(mConnection->getConState(), int(OutqConnection::ConNotConnected));

    // Destroyed while logging on: the channel is closed and dropped at once.
    mAnswerLogin = false;
    delete mConnection.data();
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnecting));
    // Taken before the connection is deleted, since afterwards the channel can be followed only
    // through a guarded pointer.
    QPointer<COMMultiServer> channel = mConnection->getMultiServer();
    delete mConnection.data();
    ZAV_TRY_VERIFY(!channel);
}

void tst_OutqConnection::keepAlives_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("confirmed");
    QTest::newRow("with confirmations") << QByteArray("3") << 1;
    QTest::newRow("without confirmations") << QByteArray("2") << 0;
}

// Sends a keep-alive and then a job. With confirmations on, both are confirmed, otherwise neither.
void tst_OutqConnection::keepAlives()
{
    QFETCH(QByteArray, status);
    QFETCH(int, confirmed);
    mStatus = status;
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    mHost->pushKeepAlive();
    // A job behind it marks the point by which the keep-alive was handled.
    push(jobDocument());
    ZAV_TRY_VERIFY(mEvents.contains(QStringLiteral("finished")));
    // One confirmation for the keep-alive and one for the job: 1 + 1 = 2 with status 3, and 0 + 0
    // with status 2.
    QCOMPARE(mEvents.count(QStringLiteral("confirm")), confirmed + confirmed);
    // The host counts what has arrived over the socket, which may be later than the local event,
    // so this count is awaited.
    ZAV_TRY_COMPARE(confirmations(), confirmed * 2);
}

// A keep-alive that the channel delivered just before the connection closed (the print manager
// ends) comes after the close: there is no channel left to confirm it on, and no error either.
void tst_OutqConnection::keepAliveAfterTheCloseIsNotConfirmed()
{
    mStatus = QByteArray("3");
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    mConnection->closeConnection();
    QCOMPARE(mConnection->getConState(), int(OutqConnection::ConDisconnected));
    mEvents.clear();
    // Called directly to stand for data that were already queued when the channel was closed. The
    // confirm event must be missing, which shows that sendConfirmation is not even entered.
    mConnection->incomingData(COMDataContainer::DataStates(COMDataContainer::DataKeepAlive), COMData());
    QVERIFY2(!mEvents.contains(QStringLiteral("confirm")), qPrintable(mEvents.join(QLatin1Char(' '))));
}

void tst_OutqConnection::keepAlivesAtAnInterval()
{
    OutqConnection::Timings t = OutqConnection::timings();
    // Longer than the pause between two keep-alives, but shorter than the whole test, so the
    // watchdog would expire if confirmed traffic did not start it anew.
    t.watchdog = 1500;
    OutqConnection::setTimings(t);
    mStatus = "3";
    // A queue name of its own, because the log of the whole run is searched below and
    // watchdogExpiry has already left the same warning for Q1.
    openConnection(OutqConnection::PrtMngOutq, QStringLiteral("MGR"), QByteArray("KAQ"));
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    // Confirmed keep-alives keep the watchdog from expiring.
    mHost->setKeepAliveInterval(100);
    // Thirty keep-alives at intervals of 100 take about 3000, twice the watchdog's 1500. Without a
    // restart of the watchdog a second logon would have happened by now.
    ZAV_TRY_VERIFY(confirmations() >= 30);
    // Stops the keep-alives before the counts are compared.
    mHost->setKeepAliveInterval(0);
    QCOMPARE(logins().size(), 1);
    QCOMPARE(mHost->connectionCount(), 1);
    QVERIFY(!logText().contains(QStringLiteral("Warning: Timeout on connection to KRT for Outq KAQ")));
}

void tst_OutqConnection::jobIntake_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("feedback");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("zipped");
    // The confirmation belongs between prepare and finished: the job is announced first, then
    // confirmed to the host, then handed over as complete. Without the confirmation bit that step
    // drops out and the order stays.
    QTest::newRow("confirmations and feedback") << QByteArray("4") << true
                                                << QStringList{"prepare", "confirm", "finished"} << false;
    QTest::newRow("feedback only") << QByteArray("2") << true << QStringList{"prepare", "finished"} << false;
    QTest::newRow("neither") << QByteArray("1") << false << QStringList{"prepare", "finished"} << false;
    QTest::newRow("zip-coded document") << QByteArray("4") << true << QStringList{"prepare", "confirm", "finished"}
                                        << true;
}

// Drives one complete job from the host to signFinishedPrtJob and looks at the order of events as
// well as at the job handed over. The zip-coded row must give the same result as the plain one.
void tst_OutqConnection::jobIntake()
{
    QFETCH(QByteArray, status);
    QFETCH(bool, feedback);
    QFETCH(QStringList, events);
    QFETCH(bool, zipped);
    mStatus = status;
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    // Set up before the push, so the signal cannot come before the spy listens.
    QSignalSpy finished(mConnection.data(), &OutqConnection::signFinishedPrtJob);
    push(jobDocument(), zipped);
    QVERIFY(finished.wait(10000));
    QCOMPARE(mEvents, events);
    const PrtJob job = finished.at(0).at(0).value<PrtJob>();
    QCOMPARE(job.getOutq(), QByteArray("Q1"));
    QCOMPARE(job.getJobNumber(), quint64(100));
    QCOMPARE(job.getXslData().data(), QByteArray("s"));
    QCOMPARE(job.getFeedbackActive(), feedback);
    // The connection passes the job on while it is still in Downloading. The job list moves it to
    // WaitForHandling, as jobReachesTheJobList shows.
    QCOMPARE(job.getState(), int(PrtJob::Downloading));
    QVERIFY(mConnection->isPrtJobReceived());
    QCOMPARE(mConnection->getPrtJobOutq(), QByteArray("Q1"));
}

// Sends a telegram without a job and then a job whose settings are refused. Both are confirmed,
// since the host waits for that whatever the content was, but neither reaches the finished signal.
void tst_OutqConnection::invalidSettingsAndNoJob()
{
    mStatus = "3";
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    QSignalSpy prepared(mConnection.data(), &OutqConnection::signPreparePrtJob);
    push("<NOJOB/>");
    push("<PRTJOB><SETTINGS><OUTQ>Q1</OUTQ><PRINTER>P</PRINTER><LFDN>0</LFDN></SETTINGS></PRTJOB>");
    QVERIFY(prepared.wait(10000));
    ZAV_TRY_COMPARE(confirmations(), 2);
    // The first confirm answers the telegram without a job, which emits nothing else. The refused
    // job follows with prepare and its own confirm.
    QCOMPARE(mEvents, (QStringList{"confirm", "prepare", "confirm"}));
    const PrtJob job = prepared.at(0).at(0).value<PrtJob>();
    QCOMPARE(job.getState(), int(PrtJob::FinishedWithError));
    // The number 0 in LFDN makes the settings invalid, so the job is announced already finished
    // with an error.
    QCOMPARE(job.getErrorTypes(), int(PrtJob::SettingsError));
    QCOMPARE(mConnection->getReceiveState(), 1);
}

void tst_OutqConnection::failedData()
{
    mStatus = "1";
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    QSignalSpy status(mConnection.data(), &OutqConnection::signChangePrtJobStatus);
    // Without an XSL section the settings are still valid, so the job is prepared normally and
    // fails at its data afterwards.
    push(jobDocument(QByteArray(), "<XML>d</XML>"));
    QVERIFY(status.wait(10000));
    // The failure is reported as a status change of the job already announced, in place of the
    // finished signal.
    QCOMPARE(mEvents, (QStringList{"prepare", "status"}));
    QCOMPARE(status.at(0).at(0).value<PrtJob>().getState(), int(PrtJob::FinishedWithError));
    QCOMPARE(mConnection->getReceiveState(), 4);
}

// A broken container has no job of its own, so the connection makes one that carries the error to
// the list and keeps the received bytes in its log file.
void tst_OutqConnection::channelErrorJob()
{
    mStatus = "1";
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    QSignalSpy prepared(mConnection.data(), &OutqConnection::signPreparePrtJob);
    // A NUL byte in what came ends neither the dump nor the masking behind it.
    COMData error(QByteArray("<broken\0<MAILAUTHPWD>pw1</MAILAUTHPWD>\0tail", 43), false);
    error.setDataStates(COMDataContainer::DataError);
    error.setMessage(QStringLiteral("wrong telegram format"));
    mConnection->incomingData(COMDataContainer::DataError, error);
    // Counted without a wait, because the call above handles the data and emits the signal before
    // it returns.
    QCOMPARE(prepared.count(), 1);
    const PrtJob job = prepared.at(0).at(0).value<PrtJob>();
    QCOMPARE(job.getLayout(), QByteArray("ERROR"));
    // The queue comes from the connection, since the received bytes contain no usable settings.
    QCOMPARE(job.getOutq(), QByteArray("Q1"));
    QCOMPARE(job.getErrorTypes(), int(PrtJob::DownloadError));
    QCOMPARE(job.getLastError(), QStringLiteral("Error: wrong telegram format"));
    const QByteArray log = ZavTest::readFile(job.getLogFileName());
    // The mask is always eight characters and does not show the password's length: 3 bytes become
    // 8, so the 43 bytes received turn into 48.
    QVERIFY(log.contains("### ERROR : Communication failed \nError : wrong telegram format\n### DATA START\n"
                         + QByteArray("<broken\0<MAILAUTHPWD>********</MAILAUTHPWD>\0tail", 48)
                         + "\n### DATA  END\n"));
    QVERIFY(!log.contains("pw1"));
    QVERIFY(!logText().contains(QStringLiteral("pw1")));
}

// What a broken container brought, as the rest of one read of the socket: in the print manager's
// log one line, masked and bounded, whatever came; in the job's log every byte, masked. A read
// that ends inside the mail password shows none of it in either.
void tst_OutqConnection::channelErrorDataMaskedOnOneLine_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("dumped");
    // No end tag came with this read, so everything behind the start tag counts as password and is
    // masked to the end.
    QTest::newRow("a job whose first read ends inside the mail password")
        << QByteArray("00000000x1<PRTJOB><SETTINGS><MAILAUTHPWD>mailpw")
        << QByteArray("00000000x1<PRTJOB><SETTINGS><MAILAUTHPWD>********");
    // 19 bytes repeated 15,000 times give 285,000. The length is passed explicitly because the
    // text contains a NUL byte.
    const QByteArray lines = QByteArray("<XML>line\r\n\0\x07</XML>", 19).repeated(15000);
    QTest::newRow("300 KB with the host's line ends, NUL bytes and control characters")
        << QByteArray("<PRTJOB><SETTINGS><MAILAUTHPWD>mailpw</MAILAUTHPWD>") + lines
        << QByteArray("<PRTJOB><SETTINGS><MAILAUTHPWD>********</MAILAUTHPWD>") + lines;
}

void tst_OutqConnection::channelErrorDataMaskedOnOneLine()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, dumped);
    mStatus = "1";
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    QSignalSpy prepared(mConnection.data(), &OutqConnection::signPreparePrtJob);
    // Splits the log at line ends, so a dump that broke over several lines would not be found
    // whole and the checks on its content would fail.
    const auto receivedLines = [this] {
        QStringList found;
        for (const QString &line : logText().split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("Data received: >")))
                found << line;
        return found;
    };
    // Other tests write such lines into the same log, so what counts is that exactly one is added.
    const int before = receivedLines().size();
    COMData error(payload, false);
    error.setDataStates(COMDataContainer::DataError);
    error.setMessage(QStringLiteral("Data length isn't correct."));
    mConnection->incomingData(COMDataContainer::DataError, error);
    QCOMPARE(prepared.count(), 1);
    const QByteArray jobLog = ZavTest::readFile(prepared.at(0).at(0).value<PrtJob>().getLogFileName());
    // The job's own log gets the complete data with their real line ends and NUL bytes; only the
    // password is replaced.
    QVERIFY(jobLog.contains("\n### DATA START\n" + dumped + "\n### DATA  END\n"));
    QVERIFY(!jobLog.contains("mailpw"));
    const QStringList lines = receivedLines();
    QCOMPARE(lines.size(), before + 1);
    const QString line = lines.last();
    // 1,000 characters of what came, none wider than its escape "\x00", and the line's frame.
    QVERIFY2(line.size() < 4 * 1000 + 300, qPrintable(QString::number(line.size())));
    QVERIFY2(line.contains(QLatin1String("<MAILAUTHPWD>********")), qPrintable(line.left(300)));
    // Applies to the second row only. Line ends and control characters must appear as visible
    // escapes, which is what keeps the dump on one line.
    if (payload.contains('\r'))
        QVERIFY2(line.contains(QLatin1String("<XML>line\\r\\n\\x00\\x07</XML><XML>line")), qPrintable(line.left(300)));
    QVERIFY(!logText().contains(QStringLiteral("mailpw")));
}

// Two reads of the socket, each a broken container: the second continues the first, and a secret
// open at the end of the first stays masked at the start of the second, in the print manager's
// log and in the error job's log alike.
void tst_OutqConnection::secretCutByAReadStaysMaskedInTheNext_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("dumped"); // the second as the job's log keeps it
    QTest::newRow("inside the mail password")
        << QByteArray("00000000x1<PRTJOB><SETTINGS><MAILAUTHPWD>mailpw")
        << QByteArray("SECRET</MAILAUTHPWD><MAILTO>a@b</MAILTO></SETTINGS>")
        << QByteArray("********</MAILAUTHPWD><MAILTO>a@b</MAILTO></SETTINGS>");
    // The tag's name itself is split, so MAILAUTH from the first read must be joined with PWD>
    // from the second to recognise it. No end tag follows, so "and more" is masked as well.
    QTest::newRow("inside its start tag's name")
        << QByteArray("00000000x1<PRTJOB><SETTINGS><MAILAUTH") << QByteArray("PWD>mailpwSECRET and more")
        << QByteArray("PWD>********");
    // In an attribute the secret ends at the closing quote, so n="1" and the element behind it
    // stay readable.
    QTest::newRow("inside a token attribute")
        << QByteArray("00000000x1<PRTJOB><SETTINGS TOKEN=\"mailpw") << QByteArray("SECRET\" n=\"1\"><OUTQ>Q1</OUTQ>")
        << QByteArray("********\" n=\"1\"><OUTQ>Q1</OUTQ>");
}

void tst_OutqConnection::secretCutByAReadStaysMaskedInTheNext()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, dumped);
    mStatus = "1";
    openConnection(OutqConnection::PrtMngOutq);
    ZAV_TRY_COMPARE(mConnection->getConState(), int(OutqConnection::ConConnected));
    QSignalSpy prepared(mConnection.data(), &OutqConnection::signPreparePrtJob);
    // Both reads go to the same connection, because it is the connection that has to remember
    // across two calls that a secret was still open.
    for (const QByteArray &read : {first, second}) {
        COMData error(read, false);
        error.setDataStates(COMDataContainer::DataError);
        error.setMessage(QStringLiteral("Data length isn't correct."));
        mConnection->incomingData(COMDataContainer::DataError, error);
    }
    // Each broken read makes an error job of its own, so the continuation is found in the log of
    // the second one.
    QCOMPARE(prepared.count(), 2);
    const QByteArray jobLog = ZavTest::readFile(prepared.at(1).at(0).value<PrtJob>().getLogFileName());
    QVERIFY2(jobLog.contains("\n### DATA START\n" + dumped + "\n### DATA  END\n"), jobLog.constData());
    QVERIFY(!jobLog.contains("SECRET"));
    const QString text = logText();
    // The print manager's log puts the data between ">" and "<", so this proves that the masked
    // text is the whole of what was logged.
    QVERIFY2(text.contains(QLatin1String("Data received: >") + QString::fromLatin1(dumped) + QLatin1Char('<')),
             qPrintable(text.right(1000)));
    QVERIFY(!text.contains(QLatin1String("SECRET")));
}

// Two connections in two threads each make an error job at about the same time. Their numbers must
// come from a source that both share and that hands out each number once.
void tst_OutqConnection::errorJobsOfTwoThreads()
{
    QList<quint64> numbers;
    QMutex mutex;
    auto run = [&] {
        // Both threads start with a private counter of 0, so differing numbers cannot stem from
        // it.
        qint64 counter = 0;
        OutqConnection c(1, QStringLiteral("MGR"), QByteArray("QT"), &counter, nullptr);
        // Without a receiver object the lambda runs in the thread that emits the signal, so the
        // list needs the mutex.
        QObject::connect(&c, &OutqConnection::signPreparePrtJob, [&](PrtJob job) {
            QMutexLocker lock(&mutex);
            numbers << job.getJobNumber();
        });
        COMData error(QByteArray("x"), false);
        error.setDataStates(COMDataContainer::DataError);
        c.incomingData(COMDataContainer::DataError, error);
    };
    std::unique_ptr<QThread> a(QThread::create(run));
    std::unique_ptr<QThread> b(QThread::create(run));
    a->start();
    b->start();
    QVERIFY(a->wait(20000) && b->wait(20000));
    // Read without the mutex, as both threads have ended by now.
    QCOMPARE(numbers.size(), 2);
    // Which thread comes first is open, so the numbers are sorted before they are checked to
    // follow each other directly.
    std::sort(numbers.begin(), numbers.end());
    QCOMPARE(numbers.at(1), numbers.at(0) + 1);
}

// A sender to the print server delivers one document without a logon, after which the connection
// deletes itself. No channel is needed here, because the data are handed in directly.
void tst_OutqConnection::printServerSender()
{
    qint64 counter = 7;
    QPointer<OutqConnection> c = new OutqConnection(static_cast<COMMultiServer *>(nullptr), &counter, mOwner.get());
    QSignalSpy prepared(c.data(), &OutqConnection::signPreparePrtJob);
    QSignalSpy finished(c.data(), &OutqConnection::signFinishedPrtJob);
    const auto complete = COMDataContainer::DataStates(COMDataContainer::DataComplete);
    c->incomingData(complete, COMData(QByteArray("close connection"), false));
    // Carries out a deferred delete right away if one is pending. The connection is still there
    // afterwards, so the text "close connection" neither ends it nor counts as a job.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(c);
    QCOMPARE(prepared.count(), 0);
    // The document has no PRTJOB element: the settings stand in front and the printer data follow
    // directly behind them.
    c->incomingData(complete, COMData(QByteArray("<SETTINGS><PRINTER>\\\\srv\\q</PRINTER><LFDN>3</LFDN>"
                                                 "<OUTPUT>P-LANG</OUTPUT></SETTINGS>^XA^XZ"),
                                      false));
    QCOMPARE(prepared.count(), 1);
    QCOMPARE(finished.count(), 1);
    const PrtJob job = finished.at(0).at(0).value<PrtJob>();
    // The queue is derived from the printer's path: the leading backslashes go and the inner one
    // becomes an underscore, so \\srv\q gives srv_q.
    QCOMPARE(job.getOutq(), QByteArray("srv_q"));
    QCOMPARE(job.getJobNumber(), quint64(7));
    // The deletion is deferred until the event loop runs, so it has to be awaited.
    ZAV_TRY_VERIFY(!c);
}

void tst_OutqConnection::jobReachesTheJobList()
{
    // Set at the host directly, since the job list opens its connection itself and openConnection
    // is not used.
    mHost->setLoginReply(OutqHost::LoginReply::Status, '4');
    // A print session takes its queue and printer from the instance's settings, which must
    // therefore stand before the list is created.
    mInstance->setDefaultValue(QStringLiteral("PRTSESSOutq"), QStringLiteral("Q1"));
    mInstance->setDefaultValue(QStringLiteral("PRTSESSPrinterName"), QStringLiteral("PRN"));
    ThreadPrtJobList list(ThreadPrtJobList::PRTSESSION, QStringLiteral("/jre"));
    list.createOutqConnections();
    OutqConnection *session = list.getMainConnection();
    QVERIFY(session);
    ZAV_TRY_COMPARE(session->getConState(), int(OutqConnection::ConConnected));
    ZAV_TRY_COMPARE(list.getCurrentState(), ThreadPrtJobList::Running);
    push(jobDocument());
    ZAV_TRY_VERIFY(list.getPrtJob("Q1", 0));
    QCOMPARE(list.getPrtJob("Q1", 0)->getState(), int(PrtJob::WaitForHandling));
    // The session's own printer replaces the P1 that the document names.
    QCOMPARE(list.getPrtJob("Q1", 0)->getPrinter(), QStringLiteral("PRN"));
    QCOMPARE(list.getJobCounter(), 1);
    // The finished job's status feedback travels back on the session's channel.
    PrtJob done(*list.getPrtJob("Q1", 0));
    done.addFeedbackEntry(0, QStringLiteral("Print job was successfully finished."));
    done.setState(PrtJob::Finished);
    list.setCurrentPrtJobStatus(done);
    ZAV_TRY_COMPARE(mHost->feedback().size(), 1);
    const QByteArray feedback = mHost->feedback().first();
    QVERIFY(feedback.contains("<GLOBALSTATE>0</GLOBALSTATE>"));
    // The text was not added here, so the list must have noted it at the intake. Its prefix is
    // built from layout, queue and number of the document.
    QVERIFY(feedback.contains("INV-Q1-ID5: Print job was successfully received. Output type is PDF."));
    // Stopping the list also takes its main connection away, which is checked without a wait.
    list.slotSetState(ThreadPrtJobList::Stop);
    QVERIFY(!list.getMainConnection());
}

// The same document as a sender would bring it, this time over a real socket to a listening print
// server and on into the job list.
void tst_OutqConnection::printServerClientEndToEnd()
{
    ThreadPrtJobList list(ThreadPrtJobList::PRTSVR, QStringLiteral("/jre"));
    list.createPrintServer(0);
    QVERIFY(list.getPrintServer());
    QTcpSocket client;
    // The port is asked from the list, since the server was created with 0.
    client.connectToHost(QHostAddress::LocalHost, quint16(list.getPort()));
    QVERIFY(client.waitForConnected(10000));
    const QByteArray doc = "<SETTINGS><PRINTER>\\\\srv\\q</PRINTER><LFDN>3</LFDN><LAYOUT>RAW</LAYOUT>"
                           "<OUTPUT>P-LANG</OUTPUT></SETTINGS>^XA^XZ";
    client.write(Codec::multiServer(doc, 7, true));
    ZAV_TRY_VERIFY(list.getPrtJob("srv_q", 0));
    const PrtJob *job = list.getPrtJob("srv_q", 0);
    // This way has no logon, so the job must carry the mark that tells later steps that its sender
    // is unknown.
    QVERIFY(job->isUnauthenticated());
    // The whole document is kept as data, settings included, and not just the part behind them.
    QCOMPARE(job->getXmlData().data(), doc);
    QCOMPARE(job->getState(), int(PrtJob::WaitForHandling));
    // One job per sender: the connection ends itself.
    ZAV_TRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
}

void tst_OutqConnection::multiServerGoesWhereNoLoopRunsAnyMore()
{
    // The multi-server belongs to a thread that has ended: a deferred delete would never run.
    QThread home;
    home.start();
    auto *server = new COMMultiServer();
    // Moved while it still lives in the current thread, because an object can be moved only from
    // the thread it belongs to.
    server->moveToThread(&home);
    home.quit();
    // From here on the thread has ended, and with it the loop that could have carried out a
    // deferred delete.
    QVERIFY(home.wait(30000));
    QPointer<COMMultiServer> guard(server);
    qint64 counter = 0;
    {
        OutqConnection connection(server, &counter, nullptr);
    }
    // No event is processed between the end of the block and this check, so the connection's
    // destructor must have deleted the server itself.
    QVERIFY(guard.isNull());

    // In a thread with a loop ahead the delete stays deferred and happens there.
    auto *deferred = new COMMultiServer();
    QPointer<COMMultiServer> later(deferred);
    {
        OutqConnection connection(deferred, &counter, nullptr);
    }
    // Now the server belongs to the current thread, whose loop runs during this wait and carries
    // out the delete.
    ZAV_TRY_VERIFY(later.isNull());
}

#ifdef OUTQ_GUI
// With widgets this main creates a QApplication, which is what isGui() looks for. The other build
// gets a QCoreApplication and needs no display.
QTEST_MAIN(tst_OutqConnection)
#else
QTEST_GUILESS_MAIN(tst_OutqConnection)
#endif
#include "tst_outqconnection.moc"
