// The worker program against a loopback peer playing the print manager, with the scripted
// formatter: the token first, exit codes, the answer to every command, keep-alive frames while a
// job is formatted or the formatter starts, and records that do not decode.
#include "../workerpeer.h"
#include "comdata.h"
#include "comdatachannel.h"
#include "ipccmd.h"
#include "reservedport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QDirIterator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include "testsupport.h"

namespace {
const QByteArray kToken = QByteArray(64, 'a');
const int kNoAnswer = -1;
const int kStillRunning = 1000;
}

class tst_Setterly : public QObject
{
    Q_OBJECT

private slots:
    void exitCodes_data();
    void exitCodes();
    void commands_data();
    void commands();
    void secondInitAnsweredAtOnce();
    void keepAliveFramesWhileFormatting();
    void slowFormatterStart_data();
    void slowFormatterStart();
    void brokenRecordIgnored();
    void watchdogRestartedByKeepAlive();
    void logLevelFollowsCommands();

private:
    std::unique_ptr<QProcess> startWorker(int port, const QStringList &extra, bool withHost = true);
    bool initialise(WorkerPeer &peer, QProcess &worker);
    static int exitOf(QProcess &process, int ms = 20000);
};

std::unique_ptr<QProcess> tst_Setterly::startWorker(int port, const QStringList &extra, bool withHost)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZAV_WORKER_TOKEN"), QString::fromLatin1(kToken));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments;
    if (withHost)
        arguments << QStringLiteral("-IPCHost=127.0.0.1");
    arguments << QStringLiteral("-IPCPort=%1").arg(port) << QStringLiteral("-FOPID=7")
              << QStringLiteral("-FOPGeneration=2") << extra;
    process->start(QStringLiteral(FAKE_SETTERLY), arguments);
    return process;
}

int tst_Setterly::exitOf(QProcess &process, int ms)
{
    if (!process.waitForFinished(ms))
        return kStillRunning;
    // Linux passes the low 8 bits; read them back as the signed code the worker gave.
    const int code = process.exitCode();
    return code > 127 ? code - 256 : code;
}

bool tst_Setterly::initialise(WorkerPeer &peer, QProcess &worker)
{
    if (!worker.waitForStarted(10000) || !peer.waitForToken(20000))
        return false;
    IpcCmd init;
    init.setCommand(IpcCmd::Init);
    init.setJobName(QStringLiteral("Init and Setup command"));
    IpcCmd answer;
    return peer.exchange(init, answer, 20000) && answer.getCommand() == IpcCmd::InitDone
           && answer.getFopId() == 7 && answer.getResultData() == "Setup Setterly done...";
}

void tst_Setterly::exitCodes_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("code");
    QTest::newRow("no host and a port out of range: -1 before the banner") << QStringLiteral("nohost") << -1;
    QTest::newRow("the print manager refuses the connection: -2") << QStringLiteral("refused") << -2;
    QTest::newRow("the peer closes the channel: 1") << QStringLiteral("peercloses") << 1;
    QTest::newRow("Close: 0") << QStringLiteral("close") << 0;
    QTest::newRow("Reconnect: 1") << QStringLiteral("reconnect") << 1;
    QTest::newRow("no command before the watchdog runs out: 1") << QStringLiteral("watchdog") << 1;
    QTest::newRow("the formatter does not start: its code, no InitDone") << QStringLiteral("initfails") << -4;
}

void tst_Setterly::exitCodes()
{
    QFETCH(QString, situation);
    QFETCH(int, code);
    WorkerPeer peer;
    std::unique_ptr<QProcess> worker;
    if (situation == QLatin1String("nohost")) {
        worker = startWorker(70000, {}, false);
    } else if (situation == QLatin1String("refused")) {
        ZavTest::ReservedPort closed;
        QVERIFY(closed.port());
        worker = startWorker(closed.port(), {QStringLiteral("-FakeReconnect=60000")});
    } else {
        QStringList extra{QStringLiteral("-FakeReconnect=100")};
        if (situation == QLatin1String("watchdog"))
            extra << QStringLiteral("-FakeWatchdog=300");
        if (situation == QLatin1String("initfails"))
            extra << QStringLiteral("-FakeInitExit=-4");
        worker = startWorker(peer.port(), extra);
        QVERIFY(peer.waitForToken(20000));
        QCOMPARE(peer.token(), kToken);
        IpcCmd cmd;
        if (situation == QLatin1String("peercloses")) {
            peer.closeChannel();
        } else if (situation == QLatin1String("close")) {
            cmd.setCommand(IpcCmd::Close);
            peer.send(cmd);
        } else if (situation == QLatin1String("reconnect")) {
            cmd.setCommand(IpcCmd::Reconnect);
            peer.send(cmd);
        } else if (situation == QLatin1String("initfails")) {
            cmd.setCommand(IpcCmd::Init);
            cmd.setJobName(QStringLiteral("Init and Setup command"));
            peer.send(cmd);
        }
    }
    QCOMPARE(exitOf(*worker), code);
    if (situation == QLatin1String("initfails"))
        QVERIFY(peer.frames().isEmpty());
}

void tst_Setterly::commands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("output");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("goodChecksums");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("exitCode");

    const int run = kStillRunning;
    QTest::newRow("a job with output 30 is formatted: 12")
        << int(IpcCmd::PrintJob) << 30 << QByteArray("<doc/>") << true << int(IpcCmd::PrintJobDone)
        << QByteArray("%PDF-1.4 fake <doc/>") << run;
    QTest::newRow("a job with another output is sent back as it came: 11")
        << int(IpcCmd::PrintJob) << 31 << QByteArray("<doc/>") << true << int(IpcCmd::PrintJob) << QByteArray()
        << run;
    QTest::newRow("a checksum mismatch: 18, then 1")
        << int(IpcCmd::PrintJob) << 30 << QByteArray("<doc/>") << false << int(IpcCmd::ChecksumError)
        << QByteArray("CHECKSUM-ERROR: XML/XSL-Data does not match") << 1;
    QTest::newRow("a formatter error: 13 with its text")
        << int(IpcCmd::PrintJob) << 30 << QByteArray("<fake-error/>") << true << int(IpcCmd::PrintJobFailed)
        << QByteArray("ERROR fake formatter failure") << run;
    QTest::newRow("out of memory: 13, then 1")
        << int(IpcCmd::PrintJob) << 30 << QByteArray("<fake-oom/>") << true << int(IpcCmd::PrintJobFailed)
        << QByteArray("ERROR java.lang.OutOfMemoryError: Java heap space") << 1;
    QTest::newRow("no result: 13 answered first, then 1")
        << int(IpcCmd::PrintJob) << 30 << QByteArray("<fake-null/>") << true << int(IpcCmd::PrintJobFailed)
        << QByteArray("Transformation failed: Undefined return code! Restarting Setterly.") << 1;
    QTest::newRow("an empty result: 13")
        << int(IpcCmd::PrintJob) << 30 << QByteArray("<fake-empty/>") << true << int(IpcCmd::PrintJobFailed)
        << QByteArray("Transformation failed: Result is empty.") << run;
    QTest::newRow("a keep-alive: 17") << int(IpcCmd::KeepAlive) << 30 << QByteArray() << true
                                      << int(IpcCmd::KeepAliveAnswer) << QByteArray("") << run;
    QTest::newRow("a keep-alive answer: nothing") << int(IpcCmd::KeepAliveAnswer) << 30 << QByteArray() << true
                                                  << kNoAnswer << QByteArray() << run;
    QTest::newRow("Nop: nothing") << int(IpcCmd::Nop) << 30 << QByteArray() << true << kNoAnswer << QByteArray() << run;
    QTest::newRow("an answer code sent to the worker: nothing")
        << int(IpcCmd::PrintJobDone) << 30 << QByteArray() << true << kNoAnswer << QByteArray() << run;
    QTest::newRow("an unknown code: nothing") << 99 << 30 << QByteArray() << true << kNoAnswer << QByteArray() << run;
}

void tst_Setterly::commands()
{
    QFETCH(int, command);
    QFETCH(int, output);
    QFETCH(QByteArray, xml);
    QFETCH(bool, goodChecksums);
    QFETCH(int, answer);
    QFETCH(QByteArray, result);
    QFETCH(int, exitCode);

    WorkerPeer peer;
    auto worker = startWorker(peer.port(), {QStringLiteral("-FakeReconnect=100"), QStringLiteral("-FakeChecksumPause=50")});
    QVERIFY(initialise(peer, *worker));

    IpcCmd cmd;
    cmd.setCommand(command);
    cmd.setJobName(command == IpcCmd::KeepAlive ? QStringLiteral("KeepAlive") : QStringLiteral("LAYOUT-OUTQ-ID3 "));
    cmd.setOutput(output);
    cmd.setJobNumber(42);
    cmd.setXmlData(xml);
    cmd.setXslData("<xsl/>");
    cmd.setXmlChecksum(qint16(IpcCmd::checksum(xml) + (goodChecksums ? 0 : 1)));
    cmd.setXslChecksum(qint16(IpcCmd::checksum("<xsl/>")));
    cmd.setTransferKeepAlive(2000);

    if (answer == kNoAnswer) {
        peer.send(cmd);
        // The next answer belongs to the keep-alive sent behind it: nothing came in between.
        IpcCmd keepAlive;
        keepAlive.setCommand(IpcCmd::KeepAlive);
        keepAlive.setJobName(QStringLiteral("KeepAlive"));
        IpcCmd reply;
        QVERIFY(peer.exchange(keepAlive, reply, 20000));
        QCOMPARE(reply.getCommand(), int(IpcCmd::KeepAliveAnswer));
    } else {
        IpcCmd reply;
        QVERIFY(peer.exchange(cmd, reply, 20000));
        QCOMPARE(reply.getCommand(), answer);
        QCOMPARE(reply.getJobName(), cmd.getJobName());
        QCOMPARE(reply.getJobNumber(), qint64(42));
        QCOMPARE(reply.getFopId(), 7);
        QVERIFY(reply.getXmlData().isNull());
        QVERIFY(reply.getXslData().isNull());
        QCOMPARE(reply.getXmlChecksum(), qint16(0));
        QCOMPARE(reply.getResultChecksum(), qint16(IpcCmd::checksum(reply.getResultData())));
        QCOMPARE(reply.getResultData(), result);
    }
    if (exitCode == kStillRunning) {
        QCOMPARE(worker->state(), QProcess::Running);
        IpcCmd close;
        close.setCommand(IpcCmd::Close);
        peer.send(close);
        QCOMPARE(exitOf(*worker), 0);
    } else {
        QCOMPARE(exitOf(*worker), exitCode);
    }
}

void tst_Setterly::secondInitAnsweredAtOnce()
{
    WorkerPeer peer;
    // A formatter start that takes long: the second Init must not start it again.
    auto worker = startWorker(peer.port(), {QStringLiteral("-FakeInitDelay=1500")});
    QVERIFY(initialise(peer, *worker));
    IpcCmd init;
    init.setCommand(IpcCmd::Init);
    init.setJobName(QStringLiteral("Init and Setup command"));
    IpcCmd answer;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(peer.exchange(init, answer, 20000));
    QVERIFY(timer.elapsed() < 1500);
    QCOMPARE(answer.getCommand(), int(IpcCmd::InitDone));
    IpcCmd close;
    close.setCommand(IpcCmd::Close);
    peer.send(close);
    QCOMPARE(exitOf(*worker), 0);
}

void tst_Setterly::keepAliveFramesWhileFormatting()
{
    WorkerPeer peer;
    auto worker = startWorker(peer.port(), {});
    QVERIFY(initialise(peer, *worker));
    IpcCmd job;
    job.setJobName(QStringLiteral("slow"));
    job.setXmlData("<fake-delay ms=\"2000\"/>");
    job.setXmlChecksum(qint16(IpcCmd::checksum(job.getXmlData())));
    job.setTransferKeepAlive(100);
    const int before = peer.keepAliveFrames();
    IpcCmd reply;
    // The job takes twice the wait; the exchange ends well only because a keep-alive every 100 ms renews it.
    // The wait is ten keep-alive periods so that a loaded machine does not starve it.
    QVERIFY(peer.exchange(job, reply, 1000));
    QCOMPARE(reply.getCommand(), int(IpcCmd::PrintJobDone));
    ZAV_TRY_VERIFY(peer.keepAliveFrames() - before >= 3);
    // None after the answer.
    const int after = peer.keepAliveFrames();
    IpcCmd keepAlive;
    keepAlive.setCommand(IpcCmd::KeepAlive);
    keepAlive.setJobName(QStringLiteral("KeepAlive"));
    QVERIFY(peer.exchange(keepAlive, reply, 20000));
    QVERIFY(peer.keepAliveFrames() - after <= 1);
    IpcCmd close;
    close.setCommand(IpcCmd::Close);
    peer.send(close);
    QCOMPARE(exitOf(*worker), 0);
}

void tst_Setterly::slowFormatterStart_data()
{
    QTest::addColumn<bool>("peerWaits");
    QTest::newRow("keep-alive frames carry the print manager's wait over a slow start") << true;
    QTest::newRow("the print manager gave up: the late answer opens no second connection") << false;
}

void tst_Setterly::slowFormatterStart()
{
    QFETCH(bool, peerWaits);
    WorkerPeer peer;
    // The formatter (the Java VM on a loaded machine) takes 2.5 times the print manager's wait.
    auto worker = startWorker(peer.port(), {QStringLiteral("-FakeInitDelay=2500"), QStringLiteral("-FakeInitKeepAlive=100"),
                                            QStringLiteral("-FakeReconnect=100")});
    QVERIFY(worker->waitForStarted(10000));
    QVERIFY(peer.waitForToken(20000));
    IpcCmd init;
    init.setCommand(IpcCmd::Init);
    init.setJobName(QStringLiteral("Init and Setup command"));
    if (peerWaits) {
        IpcCmd answer;
        QVERIFY(peer.exchange(init, answer, 1000));
        QCOMPARE(answer.getCommand(), int(IpcCmd::InitDone));
        QCOMPARE(answer.getJobName(), init.getJobName());
        ZAV_TRY_VERIFY(peer.keepAliveFrames() >= 3);
        IpcCmd close;
        close.setCommand(IpcCmd::Close);
        peer.send(close);
        QCOMPARE(exitOf(*worker), 0);
    } else {
        peer.send(init);
        peer.closeChannel();
        // A worker never connects again: it ends for a restart, its answer goes nowhere.
        QCOMPARE(exitOf(*worker), 1);
    }
    // A connection of our own queues behind any the worker made: once it is counted, all are.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(peer.port()));
    QVERIFY(probe.waitForConnected(5000));
    ZAV_TRY_VERIFY(peer.connections() >= 2);
    QCOMPARE(peer.connections(), 2);
}

void tst_Setterly::brokenRecordIgnored()
{
    WorkerPeer peer;
    // With a short watchdog: a broken record must not stop it (the worker would then live for good).
    auto worker = startWorker(peer.port(), {QStringLiteral("-FakeWatchdog=1500")});
    QVERIFY(initialise(peer, *worker));
    IpcCmd close;
    close.setCommand(IpcCmd::Close);
    QByteArray cut = close.encode();
    cut.chop(3);
    peer.channel()->sendData(COMData(cut, false));
    peer.channel()->sendData(COMData(QByteArray(3, '\0'), false));
    // Neither the cut Close nor the three bytes end the worker; its watchdog still runs.
    QCOMPARE(exitOf(*worker, 20000), 1);
    QVERIFY(peer.frames().isEmpty());
}

void tst_Setterly::watchdogRestartedByKeepAlive()
{
    WorkerPeer peer;
    auto worker = startWorker(peer.port(), {QStringLiteral("-FakeWatchdog=1500")});
    QVERIFY(initialise(peer, *worker));
    IpcCmd keepAlive;
    keepAlive.setCommand(IpcCmd::KeepAlive);
    keepAlive.setJobName(QStringLiteral("KeepAlive"));
    QElapsedTimer timer;
    timer.start();
    // Keep-alives well within the watchdog keep it alive past several watchdog periods.
    int answered = 0;
    QTimer ticker;
    ticker.setInterval(250);
    connect(&ticker, &QTimer::timeout, this, [&]() {
        IpcCmd reply;
        if (peer.exchange(keepAlive, reply, 5000) && reply.getCommand() == IpcCmd::KeepAliveAnswer)
            ++answered;
    });
    ticker.start();
    QVERIFY(QTest::qWaitFor([&]() { return timer.elapsed() > 4000 || worker->state() != QProcess::Running; }, 10000));
    ticker.stop();
    QVERIFY(answered >= 4);
    QCOMPARE(worker->state(), QProcess::Running);
    QCOMPARE(exitOf(*worker), 1);
}

void tst_Setterly::logLevelFollowsCommands()
{
    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    WorkerPeer peer;
    auto worker = startWorker(peer.port(), {QStringLiteral("-InstanceLogPath=%1").arg(logs.path()),
                                            QStringLiteral("-logLevel=2")});
    QVERIFY(initialise(peer, *worker));
    IpcCmd keepAlive;
    keepAlive.setCommand(IpcCmd::KeepAlive);
    keepAlive.setJobName(QStringLiteral("KeepAlive"));
    IpcCmd reply;
    // At WARNING the keep-alive's DEBUG line is not written; a command carrying DEBUG raises the
    // level for itself and what follows.
    QVERIFY(peer.exchange(keepAlive, reply, 20000));
    keepAlive.setLogLevel(4);
    QVERIFY(peer.exchange(keepAlive, reply, 20000));
    keepAlive.setLogLevel(-1);
    QVERIFY(peer.exchange(keepAlive, reply, 20000));
    IpcCmd close;
    close.setCommand(IpcCmd::Close);
    peer.send(close);
    QCOMPARE(exitOf(*worker), 0);

    QByteArray text;
    QStringList files;
    QDirIterator it(logs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
        QFile file(files.last());
        QVERIFY(file.open(QIODevice::ReadOnly));
        text += file.readAll();
    }
    QVERIFY2(text.contains("* Starting Setterly Version: 01.06.10.24 *"), text.left(2000).constData());
    // The worker's module of its generation names its log folder.
    QVERIFY2(files.filter(QStringLiteral("/Setterly_GEN2/")).size() == files.size(), qPrintable(files.join(QLatin1Char(' '))));
    QCOMPARE(text.count("Incoming keepalive"), 2);
    QVERIFY(!text.contains(kToken));
}

QTEST_GUILESS_MAIN(tst_Setterly)
#include "tst_setterly.moc"
